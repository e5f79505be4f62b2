#include "platform/media/frame_flags.h"

#include "platform/media/av_calls.h"

extern "C" {
#include <libavutil/version.h>
}

namespace media {

namespace {

// What a read holds, let go of whatever way it ends.
struct TFlagsRead {
    const TAvCalls& A;
    AVFormatContext* Fmt = nullptr;
    AVCodecContext* Codec = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    explicit TFlagsRead(const TAvCalls& Calls) : A(Calls) {}
    TFlagsRead(const TFlagsRead&) = delete;
    TFlagsRead& operator=(const TFlagsRead&) = delete;
    ~TFlagsRead() {
        if (Frame) A.av_frame_free(&Frame);
        if (Packet) A.av_packet_free(&Packet);
        if (Codec) A.avcodec_free_context(&Codec);
        if (Fmt) A.avformat_close_input(&Fmt);
    }
};

// The frame's own flags (in the frame's flags since libavutil 58.7).
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
bool Interlaced(const AVFrame& F) { return (F.flags & AV_FRAME_FLAG_INTERLACED) != 0; }
bool TopFieldFirst(const AVFrame& F) { return (F.flags & AV_FRAME_FLAG_TOP_FIELD_FIRST) != 0; }
#else
bool Interlaced(const AVFrame& F) { return F.interlaced_frame != 0; }
bool TopFieldFirst(const AVFrame& F) { return F.top_field_first != 0; }
#endif

int Interrupted(void* Stop) { return (*static_cast<const std::function<bool()>*>(Stop))() ? 1 : 0; }

}  // namespace

bool ReadFrameFlags(const std::string& Path, int Most, const std::function<bool(const TFrameFlags&)>& Enough,
                    const std::function<bool()>& Stop, TFrameFlags& Flags, std::string& Error) {
    Flags = {};
    const TAvCalls* Calls = QuietAvCalls(Error);
    if (!Calls) return false;
    const TAvCalls& A = *Calls;
    // Before what the read holds: the file's close may still ask it.
    const std::function<bool()> Never = [] { return false; };
    const std::function<bool()>& Stopped = Stop ? Stop : Never;
    TFlagsRead R(A);
    R.Fmt = A.avformat_alloc_context();
    if (!R.Fmt) {
        Error = "out of memory";
        return false;
    }
    R.Fmt->interrupt_callback.callback = Interrupted;
    R.Fmt->interrupt_callback.opaque = const_cast<std::function<bool()>*>(&Stopped);
    // Opened as the converter opens it: a transport stream with every program's table read.
    AVDictionary* Open = nullptr;
    if (A.av_dict_set(&Open, "scan_all_pmts", "1", 0) < 0) {
        Error = "out of memory";
        return false;
    }
    const int Opened = A.avformat_open_input(&R.Fmt, Path.c_str(), nullptr, &Open);
    A.av_dict_free(&Open);
    if (Opened < 0) {
        // The context goes with a failed open.
        R.Fmt = nullptr;
        Error = "the file cannot be opened as a video";
        return false;
    }
    if (A.avformat_find_stream_info(R.Fmt, nullptr) < 0) {
        Error = "the file's streams cannot be read";
        return false;
    }
    int Stream = -1;
    for (unsigned I = 0; I < R.Fmt->nb_streams && Stream < 0; ++I)
        if (R.Fmt->streams[I]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) Stream = static_cast<int>(I);
    const AVCodec* Decoder = nullptr;
    if (Stream < 0 || A.av_find_best_stream(R.Fmt, AVMEDIA_TYPE_VIDEO, Stream, -1, &Decoder, 0) != Stream || !Decoder) {
        Error = "the file holds no picture that can be decoded";
        return false;
    }
    for (unsigned I = 0; I < R.Fmt->nb_streams; ++I)
        if (static_cast<int>(I) != Stream) R.Fmt->streams[I]->discard = AVDISCARD_ALL;
    Flags.StreamProgressive = R.Fmt->streams[Stream]->codecpar->field_order == AV_FIELD_PROGRESSIVE;
    R.Codec = A.avcodec_alloc_context3(Decoder);
    if (!R.Codec || A.avcodec_parameters_to_context(R.Codec, R.Fmt->streams[Stream]->codecpar) < 0) {
        Error = "out of memory";
        return false;
    }
    // One thread, as the converter's read has: the flags are the same on any
    // number. The loop filter only smooths the pixels, which nothing looks at.
    R.Codec->thread_count = 1;
    R.Codec->skip_loop_filter = AVDISCARD_ALL;
    R.Packet = A.av_packet_alloc();
    R.Frame = A.av_frame_alloc();
    if (!R.Packet || !R.Frame) {
        Error = "out of memory";
        return false;
    }
    if (A.avcodec_open2(R.Codec, Decoder, nullptr) < 0) {
        Error = "the file's picture cannot be decoded";
        return false;
    }
    bool Ended = false, Done = false;
    while (!Done && !Stopped()) {
        if (!Ended) {
            const int Got = A.av_read_frame(R.Fmt, R.Packet);
            if (Got < 0) {
                Ended = true;
                A.avcodec_send_packet(R.Codec, nullptr);  // drain
            } else {
                if (R.Packet->stream_index == Stream) A.avcodec_send_packet(R.Codec, R.Packet);
                A.av_packet_unref(R.Packet);
            }
        }
        for (;;) {
            const int Got = A.avcodec_receive_frame(R.Codec, R.Frame);
            if (Got == AVERROR(EAGAIN)) break;
            if (Got < 0) {
                Done = true;  // drained: the file's pictures are all read
                break;
            }
            ++Flags.Frames;
            if (!Interlaced(*R.Frame))
                ++Flags.Progressive;
            else if (TopFieldFirst(*R.Frame))
                ++Flags.TopFirst;
            else
                ++Flags.BottomFirst;
            A.av_frame_unref(R.Frame);
            if (Flags.Frames >= Most || (Enough && Enough(Flags))) {
                Done = true;
                break;
            }
        }
    }
    if (Stopped()) {
        Error = "the read was stopped";
        return false;
    }
    if (Flags.Frames == 0) {
        Error = "no picture of the file could be decoded";
        return false;
    }
    return true;
}

}  // namespace media
