#include "platform/media/av_calls.h"

#include "platform/rtl/shared_library.h"

namespace media {

namespace {

const TAvCalls* LoadAvCalls() {
    static TSharedLibrary Util("video decoding", TESSARO_SONAME_LIBAVUTIL);
    static TSharedLibrary Codec("video decoding", TESSARO_SONAME_LIBAVCODEC);
    static TSharedLibrary Format("video decoding", TESSARO_SONAME_LIBAVFORMAT);
    static TSharedLibrary Scale("video decoding", TESSARO_SONAME_LIBSWSCALE);
    static TAvCalls Calls;
    for (TSharedLibrary* L : {&Util, &Codec, &Format, &Scale}) {
        if (!L->Open()) {
            L->ReportError();
            return nullptr;
        }
    }
    bool ok = true;
#define TESSARO_AV_BIND(Library, Name) ok = ok && Library.Bind(Calls.Name, #Name);
    TESSARO_AV_CALLS(TESSARO_AV_BIND)
#undef TESSARO_AV_BIND
    if (!ok) {
        for (TSharedLibrary* L : {&Util, &Codec, &Format, &Scale}) L->ReportError();
        return nullptr;
    }
    return &Calls;
}

}  // namespace

const TAvCalls* AvCalls() {
    static const TAvCalls* Calls = LoadAvCalls();
    return Calls;
}

const TAvCalls* QuietAvCalls(std::string& Error) {
    const TAvCalls* A = AvCalls();
    if (!A) {
        Error = "the video libraries cannot be loaded";
        return nullptr;
    }
    A->av_log_set_level(AV_LOG_QUIET);
    return A;
}

}  // namespace media
