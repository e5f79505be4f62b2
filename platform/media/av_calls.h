// The libav calls of this module, reached through the libraries opened on
// first use: the program starts without them and their own dependencies.
// Included only by this module's own sources.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace media {

#define TESSARO_AV_CALLS(X) \
    X(Format, avformat_alloc_context) \
    X(Format, avformat_open_input) \
    X(Format, avformat_find_stream_info) \
    X(Format, av_find_best_stream) \
    X(Format, avformat_close_input) \
    X(Format, av_read_frame) \
    X(Format, av_seek_frame) \
    X(Format, avformat_seek_file) \
    X(Format, avformat_index_get_entries_count) \
    X(Codec, avcodec_alloc_context3) \
    X(Codec, avcodec_parameters_to_context) \
    X(Codec, avcodec_open2) \
    X(Codec, avcodec_free_context) \
    X(Codec, avcodec_send_packet) \
    X(Codec, avcodec_receive_frame) \
    X(Codec, avcodec_flush_buffers) \
    X(Codec, av_packet_alloc) \
    X(Codec, av_packet_free) \
    X(Codec, av_packet_unref) \
    X(Util, av_frame_alloc) \
    X(Util, av_frame_free) \
    X(Util, av_frame_unref) \
    X(Util, av_frame_move_ref) \
    X(Util, av_log_set_level) \
    X(Util, av_dict_set) \
    X(Util, av_dict_free) \
    X(Util, av_rescale) \
    X(Util, av_rescale_q) \
    X(Util, av_rescale_q_rnd) \
    X(Scale, sws_getCachedContext) \
    X(Scale, sws_scale) \
    X(Scale, sws_freeContext)

struct TAvCalls {
#define TESSARO_AV_FIELD(Library, Name) decltype(&::Name) Name = nullptr;
    TESSARO_AV_CALLS(TESSARO_AV_FIELD)
#undef TESSARO_AV_FIELD
};

// Null when a library or an entry is missing; the reason went to the standard
// error stream once.
const TAvCalls* AvCalls();
// Only used once AvCalls has answered the calls.
inline const TAvCalls& Av() { return *AvCalls(); }
// The calls for a read that prints nothing of its own (the libraries' log
// silenced); null, with Error, when the libraries cannot be loaded.
const TAvCalls* QuietAvCalls(std::string& Error);

}  // namespace media
