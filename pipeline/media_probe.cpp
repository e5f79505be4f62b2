// Probing through the media-information library's C interface.
#include <unistd.h>

#include <cstddef>
#include <cwchar>
#include <memory>

#include <MediaInfoDLL/MediaInfoDLL_Static.h>

#include "imaging/bitmaps/iemisc.h"
#include "pipeline/source_list.h"
#include "platform/rtl/shared_library.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf_conversion.h"
#include "platform/system/locale_init.h"
#include "platform/system/owned_folder.h"

namespace {

// The library is opened on the first probe: the program starts without it.
#define TESSARO_MEDIAINFO_CALLS(X) \
    X(MediaInfoA_New) X(MediaInfoA_Open) X(MediaInfoA_Get) X(MediaInfoA_Close) X(MediaInfoA_Delete)

struct TMediaInfoCalls {
#define TESSARO_MEDIAINFO_FIELD(Name) decltype(&::Name) Name = nullptr;
    TESSARO_MEDIAINFO_CALLS(TESSARO_MEDIAINFO_FIELD)
#undef TESSARO_MEDIAINFO_FIELD
};

// Null when the library or an entry is missing; the reason went to the
// standard error stream once.
const TMediaInfoCalls* LoadMediaInfoCalls() {
    static TSharedLibrary Library("media probing", TESSARO_SONAME_MEDIAINFO);
    static TMediaInfoCalls Calls;
    bool ok = Library.Open();
#define TESSARO_MEDIAINFO_BIND(Name) ok = ok && Library.Bind(Calls.Name, #Name);
    TESSARO_MEDIAINFO_CALLS(TESSARO_MEDIAINFO_BIND)
#undef TESSARO_MEDIAINFO_BIND
    if (!ok) {
        Library.ReportError();
        return nullptr;
    }
    return &Calls;
}

// The library reads a name through its wide form, so a name that is not
// UTF-8 is probed through a link of a UTF-8 name to it, which keeps its
// extension (the library takes it as a hint); null when the name is UTF-8 or
// no link can be made (the probe then fails as the library fails).
std::unique_ptr<TOwnedFolder> LinkForProbe(const std::string& Path, std::string& Probed) {
    Probed = Path;
    if (ValidUtf8(Path) == Path) return nullptr;
    std::string Error;
    auto Folder = TOwnedFolder::Create(IETempFolder(), ProbeFolderPrefix, Error);
    if (!Folder) return nullptr;
    std::string Ext = ExtractFileExt(Path);
    if (ValidUtf8(Ext) != Ext) Ext.clear();
    const std::string Link = Folder->Path() + "probe" + Ext;
    if (::symlink(Path.c_str(), Link.c_str()) != 0) return nullptr;
    Probed = Link;
    return Folder;
}

}  // namespace

void ProbeMediaFile(const std::string& Path, TFileItem& Item) {
    // The library turns the name into its wide form through the C character
    // type: without UTF-8 there, every non-ASCII name fails to open.
    EnsureUtf8CharacterType();
    static const TMediaInfoCalls* Calls = LoadMediaInfoCalls();
    if (!Calls) return;
    const TMediaInfoCalls& M = *Calls;
    std::string Probed;
    const std::unique_ptr<TOwnedFolder> LinkFolder = LinkForProbe(Path, Probed);
    void* h = M.MediaInfoA_New();
    if (!h) return;
    M.MediaInfoA_Open(h, Probed.c_str());
    auto get = [h, &M](MediaInfo_stream_C kind, const char* parameter) {
        const char* v = M.MediaInfoA_Get(h, kind, 0, parameter, MediaInfo_Info_Text, MediaInfo_Info_Name);
        return std::string(v ? v : "");
    };
    Item.CompleteName = get(MediaInfo_Stream_General, "CompleteName");
    if (!Item.CompleteName.empty() && Probed != Path) Item.CompleteName = Path;
    Item.FileSize = get(MediaInfo_Stream_General, "FileSize");
    Item.Format = get(MediaInfo_Stream_General, "Format");
    Item.PlayTime = get(MediaInfo_Stream_General, "PlayTime/String3");
    Item.AudioCount = get(MediaInfo_Stream_General, "AudioCount");
    Item.VideoCount = get(MediaInfo_Stream_General, "VideoCount");
    Item.VideoPlayTime = get(MediaInfo_Stream_Video, "Duration/String3");
    Item.VideoCodec = get(MediaInfo_Stream_Video, "Codec/String");
    Item.Width = get(MediaInfo_Stream_Video, "Width");
    Item.Height = get(MediaInfo_Stream_Video, "Height");
    Item.VideoBitrate = get(MediaInfo_Stream_Video, "Bitrate");
    Item.AspectRatio = get(MediaInfo_Stream_Video, "AspectRatio");
    Item.FrameRate = get(MediaInfo_Stream_Video, "FrameRate");
    Item.Rotation = get(MediaInfo_Stream_Video, "Rotation");
    Item.PixelAspect = get(MediaInfo_Stream_Video, "PixelAspectRatio");
    Item.ScanType = get(MediaInfo_Stream_Video, "ScanType");
    Item.ScanOrder = get(MediaInfo_Stream_Video, "ScanOrder");
    Item.AudioCodec = get(MediaInfo_Stream_Audio, "Codec/String");
    Item.AudioBitRate = get(MediaInfo_Stream_Audio, "BitRate");
    Item.Channels = get(MediaInfo_Stream_Audio, "Channel(s)");
    Item.SamplingRate = get(MediaInfo_Stream_Audio, "SamplingRate");
    M.MediaInfoA_Close(h);
    M.MediaInfoA_Delete(h);
}
