#include "platform/media/stream_times.h"

#include "platform/media/av_calls.h"

namespace media {

namespace {

// The coding type of the picture in a packet of Codec (TPacketTime::PictureType).
char PictureType(AVCodecID Codec, const uint8_t* Data, int Size) {
    const bool Mpeg2 = Codec == AV_CODEC_ID_MPEG1VIDEO || Codec == AV_CODEC_ID_MPEG2VIDEO;
    if (!Data || (!Mpeg2 && Codec != AV_CODEC_ID_MPEG4)) return 0;
    char Type = 0;
    for (int I = 0; I + 5 < Size; ++I) {
        if (Data[I] != 0 || Data[I + 1] != 0 || Data[I + 2] != 1) continue;
        if (Mpeg2 && Data[I + 3] == 0x00) {
            // A picture's header: 10 bits of its place in its GOP, then its
            // type. The parser hands one picture a packet.
            static constexpr char Types[8] = {0, 'I', 'P', 'B', 0, 0, 0, 0};
            Type = Types[(Data[I + 5] >> 3) & 7];
            if (!Type) return 0;
            continue;
        }
        if (Mpeg2 && Type && Data[I + 3] == 0xB5 && (Data[I + 4] >> 4) == 8 && I + 6 < Size)
            // Its coding extension: a field picture's type is not a frame's.
            return (Data[I + 6] & 3) == 3 ? Type : 0;
        if (Mpeg2 && Type && Data[I + 3] >= 0x01 && Data[I + 3] <= 0xAF) return Type;  // a slice: MPEG-1
        if (!Mpeg2 && Data[I + 3] == 0xB6) {
            // A plane's header: its type in its first two bits (a sprite's
            // refers as a P's). Two in a packet: a P and a B packed together.
            static constexpr char Types[4] = {'I', 'P', 'B', 'P'};
            if (Type) return 0;
            Type = Types[Data[I + 4] >> 6];
        }
    }
    return Type;
}

}  // namespace

bool ReadStreamTimes(const std::string& File, TStreamTimes& Times, std::string& Error) {
    Times = {};
    if (!AvCalls()) {
        Error = "the video libraries cannot be loaded";
        return false;
    }
    const TAvCalls& A = Av();
    A.av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* Fmt = nullptr;
    // The converter opens a transport stream with every program's table read:
    // its streams, and the file's start, are those it will meet.
    AVDictionary* Open = nullptr;
    if (A.av_dict_set(&Open, "scan_all_pmts", "1", 0) < 0) {
        Error = "out of memory";
        return false;
    }
    const int Opened = A.avformat_open_input(&Fmt, File.c_str(), nullptr, &Open);
    A.av_dict_free(&Open);
    if (Opened < 0) {
        Error = "the file cannot be opened as a video";
        return false;
    }
    AVPacket* Packet = A.av_packet_alloc();
    struct TClose {
        const TAvCalls& A;
        AVFormatContext*& Fmt;
        AVPacket*& Packet;
        ~TClose() {
            A.av_packet_free(&Packet);
            A.avformat_close_input(&Fmt);
        }
    } Close{A, Fmt, Packet};
    if (!Packet || A.avformat_find_stream_info(Fmt, nullptr) < 0) {
        Error = "the file's streams cannot be read";
        return false;
    }
    const int Video = A.av_find_best_stream(Fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int Sound = A.av_find_best_stream(Fmt, AVMEDIA_TYPE_AUDIO, -1, Video, nullptr, 0);
    if (Video < 0) {
        Error = "the file holds no picture";
        return false;
    }
    bool Reordered = false;
    for (unsigned I = 0; I < Fmt->nb_streams; ++I) {
        const AVStream* St = Fmt->streams[I];
        if (St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(St->disposition & AV_DISPOSITION_ATTACHED_PIC))
            ++Times.VideoStreams;
        if (St->codecpar->video_delay > 0) Reordered = true;
        // Only the two streams' packets are wanted: the others are not assembled.
        if (static_cast<int>(I) != Video && static_cast<int>(I) != Sound) Fmt->streams[I]->discard = AVDISCARD_ALL;
    }
    Times.HasSound = Sound >= 0;
    Times.Indexed = !(Fmt->iformat->flags & AVFMT_TS_DISCONT) &&
                    A.avformat_index_get_entries_count(Fmt->streams[Video]) > 0;
    Times.StartUs = Fmt->start_time != AV_NOPTS_VALUE ? Fmt->start_time : 0;
    if (Reordered && !(Fmt->iformat->flags & AVFMT_SEEK_TO_PTS)) Times.SeekLeadUs = 3 * AV_TIME_BASE / 23;
    const auto Base = [&](int Stream) {
        const AVRational B = Fmt->streams[Stream]->time_base;
        return TTimeBase{B.num, B.den};
    };
    Times.VideoBase = Base(Video);
    if (Times.HasSound) Times.SoundBase = Base(Sound);
    const auto Stamp = [](int64_t T) { return T == AV_NOPTS_VALUE ? NoPacketTime : T; };
    for (;;) {
        const int R = A.av_read_frame(Fmt, Packet);
        if (R == AVERROR_EOF) break;
        if (R < 0) {
            Error = "the file cannot be read to its end";
            return false;
        }
        if (Packet->stream_index == Video || Packet->stream_index == Sound) {
            TPacketTime T;
            T.Pts = Stamp(Packet->pts);
            T.Dts = Stamp(Packet->dts);
            T.Duration = Packet->duration > 0 ? Packet->duration : 0;
            T.Pos = Packet->pos;
            T.Key = (Packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (Packet->stream_index == Video)
                T.PictureType = PictureType(Fmt->streams[Video]->codecpar->codec_id, Packet->data, Packet->size);
            (Packet->stream_index == Video ? Times.Video : Times.Sound).push_back(T);
        }
        A.av_packet_unref(Packet);
    }
    return true;
}

}  // namespace media
