#include "platform/media/stream_times.h"

#include "platform/media/av_calls.h"
#include "platform/rtl/scope.h"

#include <algorithm>

namespace media {

void ChooseStreams(const std::vector<TStreamChoice>& Streams, int& Video, int& Sound) {
    // The converter's own weights: a stream probed with packets first, then
    // the default one (that bonus taken off the winner again before it must
    // weigh above nothing), then pixels or channels; a cover picture weighs 1.
    const auto Choose = [&Streams](TStreamChoice::TKind Kind) {
        int Best = -1;
        int64_t BestScore = 0;
        for (size_t I = 0; I < Streams.size(); ++I) {
            const TStreamChoice& S = Streams[I];
            if (S.Kind != Kind) continue;
            int64_t Score = (Kind == TStreamChoice::TKind::Video ? S.Pixels : S.Channels) + 100000000 * S.Probed +
                            5000000 * S.Default;
            if (Kind == TStreamChoice::TKind::Video && S.Cover) Score = 1;
            if (Score > BestScore) {
                BestScore = Score;
                Best = static_cast<int>(I);
            }
        }
        if (Best >= 0 && !(Kind == TStreamChoice::TKind::Video && Streams[static_cast<size_t>(Best)].Cover))
            BestScore -= 5000000 * Streams[static_cast<size_t>(Best)].Default;
        return BestScore > 0 ? Best : -1;
    };
    Video = Choose(TStreamChoice::TKind::Video);
    Sound = Choose(TStreamChoice::TKind::Audio);
}

namespace {

// The sound's packets as its decoder gives them: one the container marks to be
// dropped (before an edit list's start) gives nothing; the samples a packet
// says to skip are taken off the start of what follows, across packets, and
// those it says to drop off its end; the time of what is left moves with it.
class TSoundDecoding {
public:
    TSoundDecoding(const TAvCalls& A, const AVStream* St) : A(A), Base(St->time_base), Rate(St->codecpar->sample_rate) {}
    // Whether Packet gives samples; T then holds their time and length.
    bool Heard(const AVPacket& Packet, TPacketTime& T) {
        int64_t Drop = 0;
        for (int I = 0; I < Packet.side_data_elems; ++I) {
            const AVPacketSideData& Side = Packet.side_data[I];
            if (Side.type != AV_PKT_DATA_SKIP_SAMPLES || Side.size < 10) continue;
            Skip = Le32(Side.data);
            Drop = Le32(Side.data + 4);
        }
        if (Rate <= 0 || T.Duration <= 0) return !(Packet.flags & AV_PKT_FLAG_DISCARD);
        const AVRational Samples{1, Rate};
        const int64_t Count = A.av_rescale_q(T.Duration, Base, Samples);
        if (Skip > 0) {
            if (Count <= Skip) {
                Skip -= Count;
                return false;
            }
            const int64_t Moved = A.av_rescale_q(Skip, Samples, Base);
            if (T.Pts != NoPacketTime) T.Pts += Moved;
            if (T.Dts != NoPacketTime) T.Dts += Moved;
            T.Duration -= Moved;
            Skip = 0;
        }
        if (Drop > 0) T.Duration = std::max<int64_t>(0, T.Duration - A.av_rescale_q(Drop, Samples, Base));
        return !(Packet.flags & AV_PKT_FLAG_DISCARD);
    }

private:
    static int64_t Le32(const uint8_t* P) {
        return static_cast<int64_t>(P[0]) | static_cast<int64_t>(P[1]) << 8 | static_cast<int64_t>(P[2]) << 16 |
               static_cast<int64_t>(P[3]) << 24;
    }
    const TAvCalls& A;
    AVRational Base;
    int Rate;
    int64_t Skip = 0;  // samples still to skip
};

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

// A file opened as the converter opens it, closed with its end.
struct TOpenedFile {
    const TAvCalls* A = nullptr;
    AVFormatContext* Fmt = nullptr;
    TOpenedFile() = default;
    TOpenedFile(const TOpenedFile&) = delete;
    TOpenedFile& operator=(const TOpenedFile&) = delete;
    ~TOpenedFile() {
        if (Fmt) A->avformat_close_input(&Fmt);
    }
};

// Opens File into Opened and fills Times as far as the file's header and the
// converter's probe of it tell (all but its packets); false, with Error,
// when it cannot be opened so.
bool ReadHeader(const std::string& File, TOpenedFile& Opened, TStreamTimes& Times, std::string& Error) {
    Times = {};
    const TAvCalls* Calls = QuietAvCalls(Error);
    if (!Calls) return false;
    const TAvCalls& A = *Calls;
    Opened.A = &A;
    AVFormatContext*& Fmt = Opened.Fmt;
    // The converter opens a transport stream with every program's table read:
    // its streams, and the file's start, are those it will meet.
    AVDictionary* Open = nullptr;
    if (A.av_dict_set(&Open, "scan_all_pmts", "1", 0) < 0) {
        Error = "out of memory";
        return false;
    }
    const int Result = A.avformat_open_input(&Fmt, File.c_str(), nullptr, &Open);
    A.av_dict_free(&Open);
    if (Result < 0) {
        Error = "the file cannot be opened as a video";
        return false;
    }
    if (A.avformat_find_stream_info(Fmt, nullptr) < 0) {
        Error = "the file's streams cannot be read";
        return false;
    }
    // The streams as the converter weighs them, probed as it probes them.
    std::vector<TStreamChoice> Choices(Fmt->nb_streams);
    for (unsigned I = 0; I < Fmt->nb_streams; ++I) {
        const AVStream* St = Fmt->streams[I];
        TStreamChoice& C = Choices[I];
        const AVMediaType Type = St->codecpar->codec_type;
        C.Kind = Type == AVMEDIA_TYPE_VIDEO   ? TStreamChoice::TKind::Video
                 : Type == AVMEDIA_TYPE_AUDIO ? TStreamChoice::TKind::Audio
                                              : TStreamChoice::TKind::Other;
        C.Pixels = static_cast<int64_t>(St->codecpar->width) * St->codecpar->height;
        C.Channels = St->codecpar->ch_layout.nb_channels;
        C.Default = (St->disposition & AV_DISPOSITION_DEFAULT) != 0;
        C.Cover = (St->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        C.Probed = (St->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS) != 0;
    }
    int Video = -1, Sound = -1;
    ChooseStreams(Choices, Video, Sound);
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
    Times.VideoStream = Video;
    Times.SoundStream = Sound;
    // Each stream's start as the converter moves it to microseconds.
    const auto StreamStartUs = [&](int Stream) {
        const AVStream* St = Fmt->streams[Stream];
        return St->start_time == AV_NOPTS_VALUE ? NoPacketTime
                                                : A.av_rescale_q(St->start_time, St->time_base, AV_TIME_BASE_Q);
    };
    Times.VideoStartUs = StreamStartUs(Video);
    if (Sound >= 0) Times.SoundStartUs = StreamStartUs(Sound);
    if (Reordered && !(Fmt->iformat->flags & AVFMT_SEEK_TO_PTS)) Times.SeekLeadUs = 3 * AV_TIME_BASE / 23;
    const auto Base = [&](int Stream) {
        const AVRational B = Fmt->streams[Stream]->time_base;
        return TTimeBase{B.num, B.den};
    };
    Times.VideoBase = Base(Video);
    if (Times.HasSound) Times.SoundBase = Base(Sound);
    return true;
}

}  // namespace

bool ReadStreamStarts(const std::string& File, TStreamTimes& Times, std::string& Error) {
    TOpenedFile Opened;
    return ReadHeader(File, Opened, Times, Error);
}

bool ReadStreamTimes(const std::string& File, TStreamTimes& Times, std::string& Error) {
    TOpenedFile Opened;
    if (!ReadHeader(File, Opened, Times, Error)) return false;
    const TAvCalls& A = *Opened.A;
    AVFormatContext* Fmt = Opened.Fmt;
    const int Video = Times.VideoStream, Sound = Times.SoundStream;
    AVPacket* Packet = A.av_packet_alloc();
    if (!Packet) {
        Error = "out of memory";
        return false;
    }
    rtl::TScopeExit FreePacket([&] { A.av_packet_free(&Packet); });
    const auto Stamp = [](int64_t T) { return T == AV_NOPTS_VALUE ? NoPacketTime : T; };
    TSoundDecoding Heard(A, Fmt->streams[Sound >= 0 ? Sound : Video]);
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
            T.Discard = (Packet->flags & AV_PKT_FLAG_DISCARD) != 0;
            if (Packet->stream_index == Video) {
                T.PictureType = PictureType(Fmt->streams[Video]->codecpar->codec_id, Packet->data, Packet->size);
                Times.Video.push_back(T);
            } else if (Heard.Heard(*Packet, T)) {
                Times.Sound.push_back(T);
            }
        }
        A.av_packet_unref(Packet);
    }
    return true;
}

bool ReadPacketSpan(const std::string& File, int64_t& FromUs, int64_t& ToUs, std::string& Error) {
    if (!AvCalls()) {
        Error = "the video libraries cannot be loaded";
        return false;
    }
    const TAvCalls& A = Av();
    A.av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* Fmt = nullptr;
    if (A.avformat_open_input(&Fmt, File.c_str(), nullptr, nullptr) < 0) {
        Error = "the file cannot be opened";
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
    if (!Packet) {
        Error = "out of memory";
        return false;
    }
    bool Timed = false;
    for (;;) {
        const int R = A.av_read_frame(Fmt, Packet);
        if (R == AVERROR_EOF) break;
        if (R < 0) {
            Error = "the file cannot be read to its end";
            return false;
        }
        const int64_t At = Packet->pts != AV_NOPTS_VALUE ? Packet->pts : Packet->dts;
        if (At != AV_NOPTS_VALUE) {
            const AVRational Base = Fmt->streams[Packet->stream_index]->time_base;
            const int64_t From = A.av_rescale_q(At, Base, AV_TIME_BASE_Q);
            const int64_t To = A.av_rescale_q(At + std::max<int64_t>(0, Packet->duration), Base, AV_TIME_BASE_Q);
            FromUs = Timed ? std::min(FromUs, From) : From;
            ToUs = Timed ? std::max(ToUs, To) : To;
            Timed = true;
        }
        A.av_packet_unref(Packet);
    }
    if (!Timed) Error = "the file holds no timed packet";
    return Timed;
}

}  // namespace media
