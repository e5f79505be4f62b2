#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "pipeline/conversion.h"
#include "pipeline/line_building.h"
#include "pipeline/source_list.h"
#include "tests/require_tool.h"

namespace fs = std::filesystem;

namespace {

class Conversion : public ::testing::Test {
protected:
    void SetUp() override {
        saved = Options;
        savedProfile = ProfileDir;
        dir = fs::temp_directory_path() / ("conversion " + std::to_string(::getpid()));
        fs::create_directories(dir / "profile");
        Options.RunDir = dir.string() + "/";
        Options.ConverterFile = "/app/moxilon.dll";
        Options.VideoFormat = 0;
        Options.Quality = 6400;
        Options.VideoAspect = 0;
        Options.UseDirectShow = false;
        ProfileDir = (dir / "profile").string() + "/";
        AvsExtList = std::make_unique<TStringList>();
    }
    void TearDown() override {
        Options = saved;
        ProfileDir = savedProfile;
        AvsExtList.reset();
        fs::remove_all(dir);
    }
    std::string Read(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // A job as the conversion step makes it for Source as output Number.
    static TConvertJob Job(const std::string& Source, int Number, double Aspect = 0) {
        TConvertJob J;
        J.Number = Number;
        J.Source = Source;
        J.ToolSource = ToolSourceName(Source, Number);
        J.SourceAspect = Aspect;
        return J;
    }
    TOptions saved;
    std::string savedProfile;
    fs::path dir;
};

TEST(TitleThreads, FilesSideBySideShareTheProcessors) {
    const struct {
        int Processors, Files, Threads;
    } Cases[] = {
        {8, 1, 3},  // one file: what a converter puts to use, not a thread a processor
        {8, 3, 2}, {8, 2, 3}, {8, 8, 1},
        {16, 4, 3}, {16, 6, 2},
        {2, 1, 2},   // fewer processors than that: all of them
        {4, 16, 1},  // more files than processors: one each
        {1, 3, 1},
        {8, 0, 3},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TitleThreads(C.Processors, C.Files), C.Threads) << C.Processors << " " << C.Files;
}

TEST(TitlePieces, AProcessorAPieceOfAtLeast20SecondsOnTheFreePlaces) {
    const struct {
        int64_t LengthMs;
        int Processors, Free, Pieces;
        double Pixels = 0;
    } Cases[] = {
        {600000, 8, 8, 8},   // a film alone on eight processors
        {600000, 16, 8, 8},  // the places bound them
        {600000, 16, 3, 3},
        {90000, 8, 8, 4},    // 22.5 s each
        {90000, 8, 3, 3},    // five short files wait for the other places
        {39999, 8, 8, 1},    // two pieces would be shorter than 20 s
        {40000, 8, 8, 2},
        {600000, 6, 8, 6},
        {600000, 5, 8, 1},   // the converter alone keeps three busy: pieces gain too little
        {600000, 3, 8, 1},
        {600000, 8, 0, 1},   // no place free: still one
        {0, 8, 8, 1},        // length unknown: the cuts could not be placed
        // 4K at 30 frames a second, 4.98 times 1080p25's pixels: 99.5 s a piece.
        {60000, 8, 8, 1, 3840.0 * 2160 * 30},
        {600000, 8, 8, 6, 3840.0 * 2160 * 30},
        {600000, 8, 8, 8, 1920.0 * 1080 * 25},
        {600000, 8, 8, 8, 720.0 * 576 * 25},  // a lighter source: no shorter pieces
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TitlePieces(C.LengthMs, C.Processors, C.Free, C.Pixels), C.Pieces)
            << C.LengthMs << " " << C.Processors << " " << C.Free << " " << C.Pixels;
}

TEST(DecoderThreads, AHeavierSourceGetsMoreDecodingThreadsUpToItsShare) {
    const double Hd = 1920.0 * 1080 * 25, Uhd30 = 3840.0 * 2160 * 30;
    const struct {
        int Threads, Share;
        double Pixels;
        int Decoding;
    } Cases[] = {
        {3, 8, Hd, 3},         // what the threads were measured on
        {3, 8, 0, 3},          // unknown
        {3, 8, 720.0 * 576 * 25, 3},
        {3, 8, Uhd30, 8},      // 4.8 times the pixels: its share of the processors
        {3, 16, Uhd30, 15},
        {2, 2, Uhd30, 2},      // a piece with its pair of processors
        {1, 1, Uhd30, 1},
        {0, 8, Uhd30, 0},      // the converter's own choice stays
        {3, 8, Hd * 1.5, 5},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(DecoderThreads(C.Threads, C.Share, C.Pixels), C.Decoding) << C.Threads << " " << C.Share << " " << C.Pixels;
}

// A picture's packets on a clock of Base (90 kHz unless said): Frames frames
// of Ticks each from StartTicks, a key frame every KeyEvery frames, shown as
// decoded, frame I at (I + 1) * 1000 in the file; and a sound from the file's
// start, 0, to the picture's end.
media::TStreamTimes Packets(int64_t Frames, int64_t Ticks, int KeyEvery, bool Indexed, int64_t StartTicks = 0,
                            media::TTimeBase Base = {1, 90000}) {
    media::TStreamTimes T;
    T.VideoStreams = 1;
    T.Indexed = Indexed;
    T.HasSound = true;
    T.VideoBase = Base;
    T.SoundBase = {1, 90000};
    for (int64_t I = 0; I < Frames; ++I) {
        const int64_t At = StartTicks + I * Ticks;
        T.Video.push_back({At, At, Ticks, (I + 1) * 1000, I % KeyEvery == 0});
    }
    const int64_t SoundEnd = (StartTicks + Frames * Ticks) * Base.Num * 90000 / Base.Den;
    for (int64_t At = 0; At < SoundEnd; At += 1920) T.Sound.push_back({At, At, 1920, -1, true});
    return T;
}

// The same picture decoded Frames frames before it is shown (B-frames), in
// a container whose seek the converter starts LeadUs early.
media::TStreamTimes Reordered(media::TStreamTimes T, int Frames, int64_t LeadUs) {
    for (auto& P : T.Video) P.Dts = P.Pts - Frames * P.Duration;
    T.SeekLeadUs = LeadUs;
    return T;
}

constexpr int64_t Pal = 3600, Ntsc = 3003;  // a frame at 25 and 29.97 a second on a 90 kHz clock
constexpr int64_t Lead = 3 * 1000000 / 23;  // what the converter takes off a seek where pictures are reordered

// Writes File as the sound's line writes its piece: Seconds of AC-3 at 48 kHz
// from the title's zero, its times SoundPieceDelayUs late; false when ffmpeg
// failed.
bool WriteSoundPiece(const std::string& File, double Seconds) {
    const std::string Make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i anullsrc=r=48000:cl=stereo -t " +
                             std::to_string(Seconds) + " -c:a ac3 -output_ts_offset " + SecondsText(SoundPieceDelayUs) +
                             " -f nut '" + File + "'";
    return std::system(Make.c_str()) == 0;
}

// Each picture's piece as "<first frame>+<frames> <seek in us> <first source
// frame>-<last>", its source frames those of Times' packets (in file order)
// whose times its first and last told frames are to show, on a clock whose
// zero is the file's (-1: none).
std::string PiecesOf(const std::vector<std::unique_ptr<TConvertPiece>>& Pieces, const media::TStreamTimes& Times) {
    const auto Picture = [&](const TConvertPiece& P, int32_t Frame) {
        for (const auto& F : P.Told)
            for (size_t K = 0; F.Frame == Frame && K < Times.Video.size(); ++K)
                if (Times.Video[K].Pts == F.Pts) return static_cast<int64_t>(K);
        return int64_t{-1};
    };
    std::string Out;
    for (const auto& P : Pieces)
        if (P->Index != TConvertPiece::Sound)
            Out += (Out.empty() ? "" : ", ") + std::to_string(P->FirstFrame) + "+" + std::to_string(P->Frames) + " " +
                   std::to_string(P->SeekUs) + " " + std::to_string(Picture(*P, 0)) + "-" +
                   std::to_string(Picture(*P, P->Frames - 1));
    return Out;
}

TEST_F(Conversion, ATitleIsCutOnItsPicturesSpanEachSeekOnTheLastKeyFrameAtOrBeforeItsCut) {
    // A Matroska file of reordered pictures, its first decoding times missing.
    media::TStreamTimes Matroska = Reordered(Packets(250, Pal, 50, true), 2, Lead);
    Matroska.Video[0].Dts = Matroska.Video[1].Dts = media::NoPacketTime;
    // A recording cut out of a broadcast: its first 25 frames are the end of
    // a GOP whose key frame it lacks; its picture starts at 1 s.
    media::TStreamTimes MidGop = Packets(275, Pal, 50, false);
    for (size_t I = 0; I < MidGop.Video.size(); ++I) MidGop.Video[I].Key = I % 50 == 25;
    // An open GOP first: its key frame is shown third, after two pictures
    // that refer to one before the file, which no decoder shows.
    media::TStreamTimes OpenGop = Packets(250, Pal, 50, true);
    OpenGop.Video[0].Pts = 2 * Pal;
    OpenGop.Video[1].Pts = Pal;
    OpenGop.Video[2].Pts = 0;
    // An mp4 trimmed without encoding: its picture's edit list starts 1 s
    // into the title, ten pictures after the key frame its decoding starts
    // from, which its decoder drops.
    media::TStreamTimes Trimmed = Packets(260, Pal, 50, true, 54000);
    for (size_t I = 0; I < 10; ++I) Trimmed.Video[I].Discard = true;
    const std::string Lead2 = std::to_string(2000000 + Lead), Lead6 = std::to_string(6000000 + Lead);
    // 10 s at 25 a second unless said: 250 frames, cut at 83 and 166 (3.32 s and 6.64 s).
    const struct {
        const char* Name;
        int Format;
        media::TStreamTimes Times;
        std::string Pieces;
    } Cases[] = {
        {"an index: on the key frame's presentation time", 0, Packets(250, Pal, 50, true),
         "0+83 0 0-82, 83+83 2000000 83-165, 166+84 6000000 166-249"},
        // The converter searches a transport stream's decoding times.
        {"a search: on the key frame's decoding time, 3/23 s later", 0,
         Reordered(Packets(250, Pal, 50, false), 2, Lead),
         "0+83 0 0-82, 83+83 " + std::to_string(1920000 + Lead) + " 83-165, 166+84 " + std::to_string(5920000 + Lead) +
             " 166-249"},
        {"an index that takes 3/23 s off", 0, Matroska,
         "0+83 0 0-82, 83+83 " + Lead2 + " 83-165, 166+84 " + Lead6 + " 166-249"},
        {"a key frame on a cut is the one", 0, Packets(250, Pal, 83, true),
         "0+83 0 0-82, 83+83 3320000 83-165, 166+84 6640000 166-249"},
        {"a key frame just after a cut is not", 0, Packets(250, Pal, 84, true),
         "0+83 0 0-82, 83+83 0 83-165, 166+84 3360000 166-249"},
        // A picture that starts 5 s into the file: its first 125 frames repeat its first.
        {"the cuts share the picture's own span", 0, Packets(250, Pal, 50, true, 450000),
         "0+208 0 0-82, 208+83 7000000 83-165, 291+84 11000000 166-249"},
        {"an open GOP's pictures before its key frame left out", 0, OpenGop,
         "0+84 0 0-83, 84+83 2000000 84-166, 167+83 6000000 167-249"},
        {"a picture from its first key frame", 0, MidGop,
         "0+108 0 25-107, 108+83 3000000 108-190, 191+84 7000000 191-274"},
        {"a picture from its edit list's start", 0, Trimmed,
         "0+108 0 10-92, 108+83 2600000 93-175, 191+84 6600000 176-259"},
        // 29.97 on an NTSC disc: 299 frames.
        {"NTSC", 1, Packets(299, Ntsc, 30, true), "0+99 0 0-98, 99+100 3003000 99-198, 199+100 6006000 199-298"},
        // Sources that end on half a disc frame, where the converter's end
        // (on the stream's own clock) rounds up and microseconds fall short:
        // 1202 frames of 23.976 make 1502.5 NTSC frames, 2401 of 59.94 1200.5.
        {"23.976 on NTSC, 4k+2 frames", 1, Packets(1202, 1001, 48, true, 0, {1, 24000}),
         "0+501 0 0-400, 501+501 16016000 401-801, 1002+501 32032000 801-1201"},
        {"59.94 on NTSC, an odd count", 1, Packets(2401, 1001, 60, true, 0, {1, 60000}),
         "0+400 0 0-798, 400+400 13013000 800-1598, 800+401 26026000 1600-2400"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Options.VideoFormat = C.Format;
        const auto Pieces = CutTitle(C.Times, 3);
        ASSERT_EQ(Pieces.size(), 4u);
        EXPECT_EQ(PiecesOf(Pieces, C.Times), C.Pieces);
        // Each to the next one's first frame, the last to the picture's end.
        for (size_t I = 0; I < 3; ++I) EXPECT_EQ(Pieces[I]->EndFrame, I < 2 ? Pieces[I + 1]->FirstFrame : 0) << I;
        EXPECT_EQ(Pieces[3]->Index, TConvertPiece::Sound);
    }
}

// Every line of a title takes the streams the converter takes by itself,
// named, on one clock whose zero is the earliest start of those streams: a
// track the title does not take that starts first (or a second program's
// clock) adds no lead-in of a held first picture and silence. 250 frames of
// picture and its sound from 1 s into the file's clock, in two pieces.
TEST_F(Conversion, EveryLineOfATitleTakesItsStreamsOnTheClockOfTheirEarliestStart) {
    const struct {
        const char* Name;
        int64_t FileUs, VideoUs, SoundUs;  // the starts of the file and of the streams taken
        bool Sound;                        // whether the title has sound (stream 1)
        const char* Clock;                 // the one line's offset (the converter takes the file's start off)
        const char* PieceClock;            // the pieces', which keep the file's times
        int Cut;                           // the second piece's first frame
        const char* Maps;                  // of the one line
    } Cases[] = {
        {"an untaken track from 0 s", 0, 1000000, 1000000, true, "-itsoffset -1.000001 ", "-itsoffset -1.000001 ", 125,
         "-map 0:0 -map 0:2 "},
        {"the sound taken first", 400000, 1000000, 400000, true, "-itsoffset -0.000001 ", "-itsoffset -0.400001 ", 140,
         "-map 0:0 -map 0:2 "},
        {"a silent picture beside an untaken sound", 0, 1000000, media::NoPacketTime, false, "-itsoffset -1.000001 ",
         "-itsoffset -1.000001 ", 125, "-map 0:0 "},
        // Rounded to microseconds a stream may seem to start before the file.
        {"a start rounded below the file's", 1000001, 1000000, 1000000, true, "-itsoffset -0.000001 ",
         "-itsoffset -1.000002 ", 125, "-map 0:0 -map 0:2 "},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        media::TStreamTimes T = Packets(250, Pal, 50, true, 90000);
        T.StartUs = C.FileUs;
        T.VideoStream = 0;
        T.VideoStartUs = C.VideoUs;
        T.HasSound = C.Sound;
        T.Sound.clear();
        if (C.Sound) {
            T.SoundStream = 2;
            T.SoundStartUs = C.SoundUs;
            for (int64_t At = C.SoundUs * 9 / 100; At < 90000 + 250 * Pal; At += 1920) T.Sound.push_back({At, At, 1920, -1, true});
        }
        const TTitleClock Clock = TitleClock(T);
        const auto Pieces = CutTitle(T, 2);
        ASSERT_EQ(Pieces.size(), C.Sound ? 3u : 2u);
        EXPECT_EQ(Pieces[1]->FirstFrame, C.Cut);
        // The seek counts from the file's start, as the converter's does: the key frame of frame 100 at 5 s.
        EXPECT_EQ(Pieces[1]->SeekUs, 5000000 - C.FileUs);
        const std::string Piece = PieceBatchText("/v/rec.ts", 2, "/v/rec.ts", 0, TFieldOrder::Unknown, 2, *Pieces[1]);
        EXPECT_NE(
            Piece.find("-noaccurate_seek -copyts " + std::string(C.PieceClock) + "-i \"/v/rec.ts\" -map 0:0 -an "),
            std::string::npos)
            << Piece;
        if (C.Sound) {
            EXPECT_EQ(Pieces[2]->FromUs, C.SoundUs - std::min(C.VideoUs, C.SoundUs));
            const std::string Sound = PieceBatchText("/v/rec.ts", 2, "/v/rec.ts", 0, TFieldOrder::Unknown, 2, *Pieces[2]);
            EXPECT_NE(Sound.find("-copyts " + std::string(C.PieceClock) + "-i \"/v/rec.ts\" -map 0:2 -vn "),
                      std::string::npos)
                << Sound;
        }
        // The one line, made again or not cut, on the same clock and streams,
        // every stream of the file copied to nothing ahead of them, so that
        // each converter takes the file's start off.
        const std::string One = ConvertBatchText("/v/rec.ts", 2, "/v/rec.ts", 0, TFieldOrder::Unknown, 0, 0, Clock);
        EXPECT_NE(One.find(" -p 4702385 -reinit_filter:v 0 " + std::string(C.Clock) +
                           "-i \"/v/rec.ts\" -ignore_unknown -map 0 -c copy -f null - " + C.Maps + "-target pal-dvd "),
                  std::string::npos)
            << One;
    }
}

// An MPEG-2 picture as a DVD recorder codes it, on a 90 kHz clock: Frames
// frames at 25 a second in GOPs of 12 (I, then a P every third frame, two
// B-frames before each reference), in decoding order: a reference first, then
// the B-frames shown before it; each decoded a frame before the first is
// shown, frame I at (I + 1) * 1000 in the file; every time stamped.
media::TStreamTimes ProgramStream(int64_t Frames) {
    media::TStreamTimes T = Packets(Frames, Pal, 12, false, Pal);
    std::vector<int64_t> Order;  // the frames shown, in decoding order
    for (int64_t Reference = 0, Last = 0; Reference < Frames; Last = Reference, Reference += 3) {
        Order.push_back(Reference);
        for (int64_t B = Last + 1; B < Reference; ++B) Order.push_back(B);
        if (Reference + 3 >= Frames)
            for (int64_t B = Reference + 1; B < Frames; ++B) Order.push_back(B);
    }
    for (size_t K = 0; K < Order.size(); ++K) {
        media::TPacketTime& P = T.Video[K];
        P.Pts = Pal + Order[K] * Pal;
        P.Dts = static_cast<int64_t>(K) * Pal;
        P.Key = Order[K] % 12 == 0;
        P.PictureType = P.Key ? 'I' : Order[K] % 3 == 0 ? 'P' : 'B';
    }
    T.SeekLeadUs = Lead;
    return T;
}

// Pictures whose packets carry no time are shown when their decoder gives
// them out: a B-frame as it is decoded, an I- or P-frame as the next one is.
// Their title is cut as the same stream with every time stamped.
TEST_F(Conversion, ATitleWhosePicturesLackTimesIsCutOnTheTimesItsDecoderGivesThem) {
    const media::TStreamTimes Stamped = ProgramStream(250);
    const auto Without = [&](auto Which, bool Indexed = false) {
        media::TStreamTimes T = Stamped;
        T.Indexed = Indexed;
        for (size_t K = 0; K < T.Video.size(); ++K)
            if (Which(K, T.Video[K])) T.Video[K].Pts = media::NoPacketTime;
        return T;
    };
    const auto References = [](size_t, const media::TPacketTime& P) { return P.PictureType != 'B'; };
    const struct {
        const char* Name;
        media::TStreamTimes Times;
    } Cases[] = {
        {"some references' times",
         Without([](size_t K, const media::TPacketTime& P) { return P.PictureType == 'P' && K % 2 == 0; })},
        {"every reference's", Without(References)},
        {"every time", Without([](size_t, const media::TPacketTime&) { return true; })},
        // The last reference is decoded before the B-frames shown before it,
        // and shown as the decoder drains.
        {"the last reference's", Without([](size_t K, const media::TPacketTime&) { return K == 247; })},
        // An AVI's index holds decoding times: its seeks on them, as a search's.
        {"an index of decoding times", Without(References, true)},
    };
    Options.VideoFormat = 0;
    const std::string Expected = PiecesOf(CutTitle(Stamped, 3), Stamped);
    // Frame N shown at N + 1 frames, decoded at that time less a frame: cut
    // at 84 and 167, sought on the key frames at 72 and 156 (the 70th and
    // 154th packets). Each piece by its pictures in decoding order.
    ASSERT_EQ(Expected, "0+84 0 0-83, 84+83 " + std::to_string(2800000 + Lead) + " 84-163, 167+84 " +
                            std::to_string(6160000 + Lead) + " 167-247");
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(PiecesOf(CutTitle(C.Times, 3), Stamped), Expected);
    }
}

// The sound piece is to start and end where the title's sound does on the
// title's clock, whose zero is the file's start: a transport stream's sound
// 0.5 s after its picture starts 0.5 s in; one 0.8 s before it starts at 0.
TEST_F(Conversion, TheSoundPieceIsToStartAndEndAsTheTitlesSound) {
    const struct {
        const char* Name;
        int64_t PictureTicks, SoundTicks;  // where each starts, 1.4 s into the stream's clock and after
        int64_t FromUs, ToUs;
    } Cases[] = {
        {"sound after the picture", 126000, 171000, 500000, 10000000},
        {"sound before the picture", 198000, 126000, 0, 10800000},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        media::TStreamTimes T = Packets(250, Pal, 50, false, C.PictureTicks);
        T.StartUs = std::min(C.PictureTicks, C.SoundTicks) * 100 / 9;
        T.Sound.clear();
        const int64_t PictureEnd = C.PictureTicks + 250 * Pal;
        for (int64_t At = C.SoundTicks; At < PictureEnd; At += 1920) T.Sound.push_back({At, At, 1920, -1, true});
        const auto Pieces = CutTitle(T, 2);
        ASSERT_EQ(Pieces.size(), 3u);
        const TConvertPiece& Sound = *Pieces[2];
        EXPECT_EQ(Sound.FromUs, C.FromUs);
        EXPECT_EQ(std::llabs(Sound.ToUs - C.ToUs) <= 21333, true) << Sound.ToUs;
        EXPECT_EQ(Sound.SlackUs, 21333 + 1000);  // a packet's length, a decoder's leading samples dropped
        // The picture's cuts are on the same clock: its first frame at its own time.
        ASSERT_FALSE(Pieces[0]->Told.empty());
        EXPECT_EQ(Pieces[0]->Told.front().Frame, 0);
        EXPECT_EQ(Pieces[0]->Told.front().Pts, C.PictureTicks - std::min(C.PictureTicks, C.SoundTicks));
        EXPECT_EQ(Pieces[1]->FirstFrame, (C.PictureTicks - std::min(C.PictureTicks, C.SoundTicks)) / Pal + 125);
    }
}

TEST_F(Conversion, ATitleWhosePiecesCannotBeShownToHoldTheOneLinesFramesIsNotCut) {
    const auto Changed = [](auto Change) {
        media::TStreamTimes T = Packets(1000, Pal, 50, false);
        Change(T);
        return T;
    };
    // A program stream whose references carry no time, changed.
    const auto Unstamped = [](auto Change) {
        media::TStreamTimes T = ProgramStream(250);
        for (auto& P : T.Video)
            if (P.PictureType != 'B') P.Pts = media::NoPacketTime;
        Change(T);
        return T;
    };
    // Times from FromS on moved by ByS.
    const auto Shift = [](std::vector<media::TPacketTime>& Packets, int64_t FromS, int64_t ByS) {
        for (auto& P : Packets)
            if (P.Dts >= FromS * 90000) P.Pts += ByS * 90000, P.Dts += ByS * 90000;
    };
    const struct {
        const char* Name;
        media::TStreamTimes Times;
    } Cases[] = {
        {"no frames for 2.5 s", Changed([](auto& T) {
             std::erase_if(T.Video, [](const auto& P) { return P.Pts > 15 * 90000 && P.Pts < 17.5 * 90000; });
         })},
        {"a clock that jumps 15 s ahead", Changed([&](auto& T) {
             Shift(T.Video, 20, 15);
             Shift(T.Sound, 20, 15);
         })},
        {"a clock that jumps back", Changed([&](auto& T) {
             Shift(T.Video, 20, -30);
             Shift(T.Sound, 20, -30);
         })},
        {"a sound that stops for 3 s", Changed([](auto& T) {
             std::erase_if(T.Sound, [](const auto& P) { return P.Dts > 10 * 90000 && P.Dts < 13 * 90000; });
         })},
        {"key frames 16 s apart", Packets(1000, Pal, 400, true)},
        {"a frame without a time", Changed([](auto& T) { T.Video[500].Pts = media::NoPacketTime; })},
        {"two frames at one time", Changed([](auto& T) { T.Video[501].Pts = T.Video[500].Pts; })},
        {"a decoding time missing after the first", Changed([](auto& T) { T.Video[500].Dts = media::NoPacketTime; })},
        {"no key frame", Changed([](auto& T) {
             for (auto& P : T.Video) P.Key = false;
         })},
        {"a sound without times", Changed([](auto& T) {
             for (auto& P : T.Sound) P.Pts = P.Dts = media::NoPacketTime;
         })},
        // Its line would tell frames after each of them.
        {"a sound that lost a packet at 129 places", Changed([](auto& T) {
             for (size_t I = 129; I-- > 0;) T.Sound.erase(T.Sound.begin() + 10 + static_cast<ptrdiff_t>(I) * 10);
         })},
        {"two pictures", Changed([](auto& T) { T.VideoStreams = 2; })},
        {"fewer frames than pieces", Changed([](auto& T) { T.Video.resize(2); })},
        // Times missing, where the decoder's cannot be shown to be those its
        // rule gives.
        {"a picture of no known type", Unstamped([](auto& T) { T.Video[100].PictureType = 0; })},
        {"a repeated field", Unstamped([](auto& T) { T.Video[100].Duration = Pal * 3 / 2; })},
        {"a stamped time the rule would not give", Unstamped([](auto& T) { T.Video[97].Pts = 100 * Pal + Pal / 2; })},
        // The file starts at a GOP whose first B-frames refer to the one before it.
        {"an open GOP first", Unstamped([](auto& T) { T.Video.erase(T.Video.begin(), T.Video.begin() + 10); })},
    };
    for (const auto& C : Cases) EXPECT_TRUE(CutTitle(C.Times, 3).empty()) << C.Name;
    EXPECT_TRUE(CutTitle(Packets(1000, Pal, 50, true), 1).empty()) << "one piece";
    // A silent picture is cut as any other, without a sound's piece.
    media::TStreamTimes Silent = Packets(1000, Pal, 50, true);
    Silent.HasSound = false;
    Silent.Sound.clear();
    EXPECT_EQ(CutTitle(Silent, 3).size(), 3u);
}

TEST_F(Conversion, APiecesLineSeeksToItsKeyFrameAndKeepsEveryFrameDecodedFromThere) {
    const auto Pieces = CutTitle(Packets(250, Pal, 50, true), 3);
    ASSERT_EQ(Pieces.size(), 4u);
    // Every line on the title's clock, a microsecond before the file's start:
    // the file's own times kept (after a seek too) and moved by the whole
    // offset, as every converter moves them alike.
    const std::string Clock = "-copyts -itsoffset -0.000001 ";
    const std::string First = PieceBatchText("/src/a.mp4", 4, "/src/a.mp4", 0, TFieldOrder::Unknown, 2, *Pieces[0]);
    EXPECT_NE(First.find(" -reinit_filter:v 0 -threads 2 " + Clock + "-i \"/src/a.mp4\" "), std::string::npos) << First;
    // The first piece's frames from the zero, its first picture repeated back
    // to it. Its first and last frames told by their checksums, and the
    // frame whose frame before shows another picture (the first piece's
    // first frame cannot tell it late), each known by its time: nothing
    // counted from the first frame that reaches the filters, which the
    // converter may build anew mid-file; the pictures decoded at their
    // pictures' times, and the first decoded, told by theirs; each summed
    // at the size the filters were built for, then timed far on (a branch
    // waiting for its next told frame held back the encoder's frames on 7.x).
    EXPECT_NE(
        First.find("-vf split[p][d];[d]trim=end_pts=295201,select='eq(n,0)+eq(pts,0)+eq(pts,3600)+eq(pts,295200)',"
                   "scale=iw:ih,showinfo@decoded,setpts=PTS+1e6/TB,nullsink;"
                   "[p]fps=25:start_time=0,trim=start_pts=0:end_pts=83,setpts=PTS-0,split[o][c];"
                   "[c]select='eq(pts,0)+eq(pts,1)+eq(pts,82)',scale=iw:ih,showinfo@told,setpts=PTS+1e6/TB,nullsink;"
                   "[o]null "),
        std::string::npos)
        << First;
    const std::string Line = PieceBatchText("/src/a.mp4", 4, "/src/a.mp4", 0, TFieldOrder::Unknown, 2, *Pieces[1]);
    EXPECT_NE(Line.find(" -ss 2.000000 -noaccurate_seek " + Clock + "-i \"/src/a.mp4\" "), std::string::npos) << Line;
    EXPECT_NE(
        Line.find("-vf split[p][d];[d]trim=end_pts=594001,select='eq(n,0)+eq(pts,298800)+eq(pts,594000)',scale=iw:ih,"
                  "showinfo@decoded,setpts=PTS+1e6/TB,nullsink;"
                  "[p]fps=25,trim=start_pts=83:end_pts=166,setpts=PTS-83,split[o][c];"
                  "[c]select='eq(pts,0)+eq(pts,82)',scale=iw:ih,showinfo@told,setpts=PTS+1e6/TB,nullsink;[o]null "),
        std::string::npos)
        << Line;
    // A piece after the first assumes the video buffer holds what one frame's
    // time fills at 9 Mbit/s, and its GOP time codes go on from the title's
    // start (frame 83: 3 s 8 frames; on NTSC 30 numbers a second); the first
    // starts as the one line does.
    EXPECT_NE(Line.find(" -rc_init_occupancy 360000 -rc_max_vbv_use 1 -gop_timecode 00:00:03:08 "), std::string::npos)
        << Line;
    EXPECT_EQ(First.find("-rc_"), std::string::npos) << First;
    EXPECT_NE(First.find(" -gop_timecode 00:00:00:00 "), std::string::npos) << First;
    // The sound laid by its times from its first sample, a gap filled from
    // 33 ms, and written with them a second late; the frames decoded in its
    // stretches told, and those laid about them.
    const std::string Sound = PieceBatchText("/src/a.mp4", 4, "/src/a.mp4", 0, TFieldOrder::Unknown, 2, *Pieces[3]);
    EXPECT_NE(Sound.find("-p 4702385 " + Clock + "-i \"/src/a.mp4\" -vn "), std::string::npos) << Sound;
    EXPECT_NE(
        Sound.find(" -af asplit[o][c];[c]aselect='between(t,-0.001000,1.000000)+between(t,9.897667,9.985000)',"
                   "aformat=sample_fmts=flt:channel_layouts=stereo,ashowinfo@decoded,asetpts=PTS+1e6/TB,anullsink;"
                   "[o]aresample=async=1:min_hard_comp=0.033000,"
                   "asplit[l][t];[t]aselect='between(t,-0.501000,1.500000)+between(t,9.397667,10.485000)',"
                   "aformat=sample_fmts=flt:channel_layouts=stereo,ashowinfo@laid,asetpts=PTS+1e6/TB,anullsink;"
                   "[l]anull -output_ts_offset 1.000000 -f nut "),
        std::string::npos)
        << Sound;
    Options.VideoFormat = 1;
    const std::string Ntsc = PieceBatchText("/src/a.mp4", 4, "/src/a.mp4", 0, TFieldOrder::Unknown, 2, *Pieces[1]);
    EXPECT_NE(Ntsc.find(" -rc_init_occupancy 300300 -rc_max_vbv_use 1 -gop_timecode 00:00:02:23 "), std::string::npos)
        << Ntsc;
}

// A line of showinfo about a frame as each converter prints it: 5.1 with the
// frame's place in the file, 7.1 without, with its length and chroma place;
// Tap "told" or "decoded".
std::string ShowInfo(bool Seven, const char* Tap, int64_t Pts, bool Key, uint32_t Sum) {
    char Text[200];
    std::snprintf(Text, sizeof Text, "[showinfo@%s @ 0x5641244e5680] n:   3 pts:%7lld pts_time:3.28    %s", Tap,
                  static_cast<long long>(Pts),
                  Seven ? "duration:      0 duration_time:0       fmt:yuv420p cl:left sar:1/1"
                        : "pos:   997716 fmt:yuv420p sar:1/1");
    char Tail[200];
    std::snprintf(Tail, sizeof Tail,
                  " s:176x132 i:P iskey:%d type:%c checksum:%08X plane_checksum:[A8063C7D 9AE97942 E8D98423] "
                  "mean:[122 131 128] stdev:[56.7 76.1 80.4]",
                  Key ? 1 : 0, Key ? 'I' : 'P', Sum);
    return std::string(Text) + Tail;
}

// The checksum of picture K of a source: each its own.
uint32_t PictureSum(int64_t K) { return 0x84045DA4u + static_cast<uint32_t>(K); }

// A piece is checked by what its converter tells of its frames, not only by
// its count: a piece timed on another clock holds as many pictures, of other
// frames, and so does a piece a frame off; the sound by its first sample's
// time and its length.
TEST_F(Conversion, APieceIsOffUnlessItsToldFramesShowThePicturesOfTheirTimesAndItsCountIsRight) {
    TConvertJob J = Job("/v/clip.mp4", 3);
    J.Pieces = CutTitle(Packets(250, Pal, 50, true), 3);
    ASSERT_EQ(J.Pieces.size(), 4u);
    // The second piece is to show pictures 83 to 165 (at 83 and 165 frames of
    // 3600 ticks), seeking to the key frame of picture 50: its line tells
    // its first and last frames, and the pictures decoded at their times.
    TConvertPiece& Piece = *J.Pieces[1];
    const std::string Line = PieceBatchText("/v/clip.mp4", 3, "/v/clip.mp4", 0, TFieldOrder::Unknown, 2, Piece);
    EXPECT_NE(Line.find("select='eq(n,0)+eq(pts,298800)+eq(pts,594000)',scale=iw:ih,showinfo@decoded"),
              std::string::npos)
        << Line;
    EXPECT_NE(Line.find("select='eq(pts,0)+eq(pts,82)',scale=iw:ih,showinfo@told"), std::string::npos) << Line;
    // What its line tells: the first picture decoded (a key frame or not),
    // the pictures decoded at the two times, and the pictures its two frames show.
    struct TTold {
        int64_t First = 50;  // the picture decoded first, at its time
        bool FirstKey = true;
        int64_t At = 0;  // the two decoded pictures' times, moved by At ticks
        int64_t Shown[2] = {83, 165};
    };
    const auto Lines = [](bool Seven, const TTold& T) {
        std::vector<std::string> Out{ShowInfo(Seven, "decoded", T.First * Pal, T.FirstKey, PictureSum(T.First))};
        for (const int64_t K : {83, 165})
            Out.push_back(ShowInfo(Seven, "decoded", K * Pal + T.At, false, PictureSum(K)));
        Out.push_back(ShowInfo(Seven, "told", 0, false, PictureSum(T.Shown[0])));
        Out.push_back(ShowInfo(Seven, "told", 82, false, PictureSum(T.Shown[1])));
        return Out;
    };
    const struct {
        const char* Name;
        int Pictures;
        TTold Told;
        bool Off;
        bool Nothing = false;  // nothing told
    } Pictures[] = {
        {"as it was to make", 83, {}, false},
        {"a frame late, its count right", 83, {.Shown = {82, 164}}, true},
        {"its last frame early", 83, {.Shown = {83, 166}}, true},
        {"a frame short", 82, {}, true},
        {"nothing told", 83, {}, true, true},
        // Each picture known by its time on a clock moved by whole frames:
        // only the picture its seek landed on tells it.
        {"on a clock 20 frames late", 83, {.First = 70}, true},
        // A seek through an ASF file's index may land a key frame or more early.
        {"its seek landed on a key frame before", 83, {.First = 0}, false},
        // A decoder may not take a frame the container marks for a key frame.
        {"its first picture not told a key frame", 83, {.FirstKey = false}, false},
        {"on a clock 2 frames late, its first picture not told a key frame",
         83,
         {.First = 52, .FirstKey = false},
         true},
        // A decoder that shows the pictures coded after the key frame and
        // shown before it.
        {"a picture before its key frame decoded first", 83, {.First = 48, .FirstKey = false}, false},
        {"its pictures decoded a tick from their times", 83, {.At = 1}, true},
    };
    for (const bool Seven : {false, true})
        for (const auto& C : Pictures) {
            SCOPED_TRACE(std::string(C.Name) + (Seven ? ", 7.1" : ", 5.1"));
            Piece.Decoded.clear();
            for (auto& T : Piece.Told) T.Shown = false;
            std::string Stream;
            for (int I = 0; I < C.Pictures; ++I) Stream += std::string("\0\0\1\0", 4) + "slices";
            std::ofstream(PieceOutputFile(3, Piece), std::ios::binary) << Stream;
            if (!C.Nothing)
                for (const std::string& L : Lines(Seven, C.Told))
                    EXPECT_FALSE(ParseConverterLine(J, L, "", 10.0, &Piece).Error);
            EXPECT_EQ(PieceIsOff(J, Piece), C.Off);
        }
    EXPECT_EQ(PieceOffCause(*J.Pieces[1]), "the piece from 3.32 s does not hold the pictures it was to make");
    // 5.1 writes its progress and a filter's line as one, parted by a carriage return.
    Piece.Decoded.clear();
    for (auto& T : Piece.Told) T.Shown = false;
    for (std::string L : Lines(/*Seven=*/false, {})) {
        L = "frame=    1 fps=0.0 q=-0.0 size=N/A time=00:00:00.00 bitrate=N/A speed=   0x    " + L;
        EXPECT_FALSE(ParseConverterLine(J, L, "", 10.0, &Piece).Error);
    }
    EXPECT_FALSE(PieceIsOff(J, Piece));
    // 7.1 logs from a thread each, and showinfo writes a frame's line in
    // several calls: another thread's line comes between two of them, and
    // the rest of the frame's goes on in a line of its own under the
    // filter's name (captured in a Burn of a 300 s 1080p film in eight
    // pieces under load: the progress line before the last told frame's
    // checksum; and within the means). Only a cut before the checksum lost
    // the frame: the right piece was judged off, its title made again.
    const std::string Progress =
        "frame=  936 fps= 41 q=2.0 size=   14592KiB time=00:00:37.00 bitrate=3230.7kbits/s speed=1.61x    \r";
    const struct {
        const char* Name;
        const char* Before;  // where in each frame's line the other comes
        std::string Other;
        bool Lost = false;  // the frame's rest never comes
    } Cuts[] = {
        {"the progress line before the checksum", "checksum:", Progress},
        {"the progress line twice before the checksum", "checksum:", Progress + Progress},
        {"the encoder's line before the checksum", "checksum:", "rc buffer underflow\n"},
        {"the progress line within the plane checksums", " 9AE97942", Progress},
        {"the progress line within the means", " 131 128]", Progress},
        {"the progress line before the checksum, the rest lost", "checksum:", Progress, true},
    };
    for (const auto& C : Cuts) {
        SCOPED_TRACE(C.Name);
        Piece.Decoded.clear();
        for (auto& T : Piece.Told) T.Shown = false;
        Piece.BufferUnderflows = 0;
        std::string Output;
        for (const std::string& L : Lines(/*Seven=*/true, {})) {
            const size_t At = L.find(C.Before), Rest = L.find("] ") + 2;
            ASSERT_NE(At, std::string::npos);
            Output += L.substr(0, At) + C.Other;
            if (!C.Lost) Output += L.substr(0, Rest) + L.substr(At);
            Output += "\n";
        }
        std::string Pending;
        for (const TOutputLine& L :
             BuildOutputLines(Output.data(), static_cast<int>(Output.size()), /*Exited=*/true, Pending))
            EXPECT_FALSE(ParseConverterLine(J, L.Line, L.Predecessor, 10.0, &Piece).Error) << L.Line;
        EXPECT_EQ(PieceIsOff(J, Piece), C.Lost);
        EXPECT_EQ(Piece.BufferUnderflows, C.Other.find("underflow") != std::string::npos ? 5 : 0);
    }

    // The sound is to run from 0 to the picture's end at 10 s.
    REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
    const auto Started = [](int Samples) {
        return "[ashowinfo@decoded @ 0x55b8c11c5880] n:0 pts:" + std::to_string(Samples) +
               " pts_time:0 pos:5640 fmt:flt channels:1 chlayout:mono rate:48000 nb_samples:1152 checksum:1BB4E851 "
               "plane_checksums: [ 1BB4E851 ]";
    };
    const struct {
        const char* Name;
        std::string Line;
        double Seconds;  // its length; 0: no sound's piece
        bool Off;
    } Sounds[] = {
        {"as the title's", Started(256), 10, false},
        {"timed from another zero", Started(23519), 10, true},
        {"a second short", Started(256), 9, true},
        // As a sound laid again from the zero after its rate changed at 1 s.
        {"a second long", Started(256), 11, true},
        {"its start not told", "", 10, true},
        {"not a sound's piece", Started(256), 0, true},
    };
    const std::string File = PieceOutputFile(3, *J.Pieces[3]);
    for (const auto& C : Sounds) {
        SCOPED_TRACE(C.Name);
        TConvertPiece& Sound = *J.Pieces[3];
        Sound.ShownFromUs = media::NoPacketTime;
        Sound.ToldDecoded.clear();
        if (C.Seconds > 0)
            ASSERT_TRUE(WriteSoundPiece(File, C.Seconds));
        else
            std::ofstream(File, std::ios::binary) << std::string(10000, 'x');
        if (!C.Line.empty()) {
            EXPECT_FALSE(ParseConverterLine(J, C.Line, "", 10.0, &Sound).Error);
        }
        EXPECT_EQ(PieceIsOff(J, Sound), C.Off);
    }
    // Its end on the title's clock: 313 frames of 1536 samples, the first
    // 256 samples before the zero.
    ASSERT_TRUE(WriteSoundPiece(File, 10));
    EXPECT_EQ(SoundEndUs(File), 10010667);
    fs::remove(File);
    EXPECT_EQ(SoundEndUs(File), -1);
}

// A picture that starts after its sound: the first piece's rate filter
// repeats its first picture back to the title's zero (as the one line's
// does), so its frames up to its picture's second show the first, and only
// the first that shows another tells it late; a slower picture's frame
// before the next one's tells one early.
TEST_F(Conversion, AFirstPieceIsToldByTheFramesWhereItsPicturesChange) {
    // Picture K at 0.4 s (frame 10) and K frames of its own after.
    media::TStreamTimes Shared = Packets(250, Pal, 50, true, 10 * Pal);
    Shared.Video[1].Pts = Shared.Video[1].Dts = 10 * Pal + 1000;
    const struct {
        const char* Name;
        media::TStreamTimes Times;
        int Frames;
        std::string Told, Decoded, DecodedEnd;  // the decoded branch's end: after the last picture told
        struct {
            const char* Name;
            std::vector<std::pair<int, int64_t>> Shown;  // each told frame's picture
            bool Off;
        } Rows[3];
    } Sources[] = {
        // Frames 0 to 10 show picture 0, frame 92 picture 82.
        {"25 fps",
         Packets(250, Pal, 50, true, 10 * Pal),
         93,
         "eq(pts,0)+eq(pts,10)+eq(pts,11)+eq(pts,92)",
         "eq(n,0)+eq(pts,36000)+eq(pts,39600)+eq(pts,331200)",
         "331201",
         {{"as it was to make", {{0, 0}, {10, 0}, {11, 1}, {92, 82}}, false},
          {"a frame early: its second picture at its first's last frame", {{0, 0}, {10, 1}, {11, 2}, {92, 83}}, true},
          {"a frame late: its first picture a frame longer", {{0, 0}, {10, 0}, {11, 0}, {92, 81}}, true}}},
        // Picture 0 fills frames 10 and 11, picture 1 frames 12 and 13;
        // frames 49 and 50 show pictures 18 and 19.
        {"12 fps",
         Packets(60, 7500, 12, true, 10 * Pal),
         51,
         "eq(pts,0)+eq(pts,11)+eq(pts,12)+eq(pts,49)+eq(pts,50)",
         "eq(n,0)+eq(pts,36000)+eq(pts,43500)+eq(pts,171000)+eq(pts,178500)",
         "178501",
         {{"as it was to make", {{0, 0}, {11, 0}, {12, 1}, {49, 18}, {50, 19}}, false},
          {"a frame early: its second picture at its first's last frame",
           {{0, 0}, {11, 1}, {12, 1}, {49, 19}, {50, 19}},
           true},
          {"a frame late: its first picture a frame longer", {{0, 0}, {11, 0}, {12, 0}, {49, 18}, {50, 18}}, true}}},
        // Pictures 0 and 1 both at frame 10: the frames before it repeat the
        // first decoded, not the one shown there.
        {"two pictures at the first frame",
         Shared,
         93,
         "eq(pts,0)+eq(pts,9)+eq(pts,10)+eq(pts,92)",
         "eq(n,0)+eq(pts,36000)+eq(pts,37000)+eq(pts,331200)",
         "331201",
         {{"as it was to make", {{0, 0}, {9, 0}, {10, 1}, {92, 82}}, false},
          {"the picture shown at the first frame repeated", {{0, 1}, {9, 1}, {10, 1}, {92, 82}}, true},
          {"a frame late", {{0, 0}, {9, 0}, {10, 0}, {92, 81}}, true}}},
    };
    for (const auto& S : Sources) {
        SCOPED_TRACE(S.Name);
        TConvertJob J = Job("/v/clip.mp4", 3);
        J.Pieces = CutTitle(S.Times, 3);
        ASSERT_EQ(J.Pieces.size(), 4u);
        TConvertPiece& First = *J.Pieces[0];
        ASSERT_EQ(First.Frames, S.Frames);
        const std::string Line = PieceBatchText("/v/clip.mp4", 3, "/v/clip.mp4", 0, TFieldOrder::Unknown, 2, First);
        EXPECT_NE(Line.find("-vf split[p][d];[d]trim=end_pts=" + S.DecodedEnd + ",select='" + S.Decoded +
                            "',scale=iw:ih,showinfo@decoded,setpts=PTS+1e6/TB,nullsink;"
                            "[p]fps=25:start_time=0,trim=start_pts=0:end_pts=" +
                            std::to_string(S.Frames) + ",setpts=PTS-0,split[o][c];[c]select='" + S.Told +
                            "',scale=iw:ih,showinfo@told,setpts=PTS+1e6/TB,nullsink;[o]null "),
                  std::string::npos)
            << Line;
        std::string Stream;
        for (int I = 0; I < S.Frames; ++I) Stream += std::string("\0\0\1\0", 4) + "slices";
        std::ofstream(PieceOutputFile(3, First), std::ios::binary) << Stream;
        for (const auto& C : S.Rows) {
            SCOPED_TRACE(C.Name);
            First.Decoded.clear();
            for (auto& T : First.Told) T.Shown = false;
            // Decoded: every picture at the times its line asks for, the first first.
            std::vector<std::string> Lines{ShowInfo(/*Seven=*/true, "decoded", 10 * Pal, true, PictureSum(0))};
            for (const auto& T : First.Told)
                for (size_t K = 0; K < S.Times.Video.size(); ++K)
                    if (S.Times.Video[K].Pts == T.Pts)
                        Lines.push_back(ShowInfo(/*Seven=*/true, "decoded", T.Pts, false, PictureSum(K)));
            for (const auto& [Frame, Picture] : C.Shown)
                Lines.push_back(ShowInfo(/*Seven=*/true, "told", Frame, false, PictureSum(Picture)));
            for (const std::string& L : Lines) EXPECT_FALSE(ParseConverterLine(J, L, "", 10.0, &First).Error);
            EXPECT_EQ(PieceIsOff(J, First), C.Off);
        }
    }
}

// A piece whose pictures are coded otherwise than the one line codes the
// title's fields (setfield and interlaced coding, or none) is off, so that
// the title is made again in one line: every picture is read, by its coding
// extension, also where one lies across two of the reader's reads.
// A title started with the probe's fields and read to have others is made
// again exactly where its lines would differ: two orders give the same lines
// (SameFieldLines) where their picture options agree, on both norms and
// disc aspects, whatever the source's shape.
TEST_F(Conversion, FieldOrdersGiveTheSameLinesExactlyWhereTheirPictureOptionsAgree) {
    const TFieldOrder Orders[] = {TFieldOrder::Unknown, TFieldOrder::Progressive, TFieldOrder::TopFirst,
                                  TFieldOrder::BottomFirst};
    for (const int Format : {0, 1})
        for (const int Aspect : {0, 1})
            for (const double Source : {0.0, 4.0 / 3, 16.0 / 9, 2.35}) {
                Options.VideoFormat = static_cast<uint8_t>(Format);
                Options.VideoAspect = static_cast<uint8_t>(Aspect);
                for (const TFieldOrder A : Orders)
                    for (const TFieldOrder B : Orders)
                        EXPECT_EQ(SameFieldLines(A, B), PictureOptions(Source, A) == PictureOptions(Source, B))
                            << Format << " " << Aspect << " " << Source << ": " << static_cast<int>(A) << " and "
                            << static_cast<int>(B);
            }
}

TEST_F(Conversion, APieceIsOffWherePicturesAreCodedOtherwiseThanTheTitlesFields) {
    TConvertJob J = Job("/v/cam.avi", 3);
    J.Pieces = CutTitle(Packets(250, Pal, 50, true), 3);
    ASSERT_EQ(J.Pieces.size(), 4u);
    TConvertPiece& Piece = *J.Pieces[1];
    // The second piece told its first and last frames as it was to make them
    // (83 frames, pictures 83 and 165), from the key frame of picture 50.
    for (const std::string& Line : {ShowInfo(/*Seven=*/false, "decoded", 50 * Pal, true, PictureSum(50)),
                                    ShowInfo(/*Seven=*/false, "decoded", 83 * Pal, false, PictureSum(83)),
                                    ShowInfo(/*Seven=*/false, "decoded", 165 * Pal, false, PictureSum(165)),
                                    ShowInfo(/*Seven=*/false, "told", 0, false, PictureSum(83)),
                                    ShowInfo(/*Seven=*/false, "told", 82, false, PictureSum(165))})
        EXPECT_FALSE(ParseConverterLine(J, Line, "", 10.0, &Piece).Error);
    // A picture's header and its coding extension: its structure (3 a frame,
    // 1 a top field), top field first, progressive frame; none: as MPEG-1.
    enum TCoding { Bff, Tff, Frame, TopField, NoExtension };
    const auto Picture = [](TCoding C) {
        std::string P("\0\0\1\0\x00\x0f\xff\xf8", 8);
        if (C == NoExtension) return P;
        const unsigned char Structure = C == TopField ? 1 : 3;
        P += std::string("\0\0\1\xb5\x8f\xff", 6) + static_cast<char>(0xF0 | Structure) +
             static_cast<char>(C == Tff ? 0x80 : 0x00) + static_cast<char>(C == Frame ? 0x80 : 0x00);
        return P;
    };
    // 83 pictures, each as Coding gives it; Across: the second one's coding
    // extension lies across the reader's first two reads of 1 MiB.
    const auto Stream = [&](const std::function<TCoding(int)>& Coding, bool Across = false) {
        std::string S;
        for (int I = 0; I < 83; ++I) {
            S += Picture(Coding(I));
            // The second picture's extension's 0x01 at 1 MiB - 4: its flags in the second read.
            S += I == 0 && Across ? std::string((1 << 20) - 14 - S.size(), '\xff') : "slices";
        }
        return S;
    };
    const auto All = [](TCoding C) { return [C](int) { return C; }; };
    const auto OneOf = [](TCoding C, TCoding Other, int At) { return [=](int I) { return I == At ? Other : C; }; };
    const auto B = TFieldOrder::BottomFirst, T = TFieldOrder::TopFirst, P = TFieldOrder::Progressive;
    const struct {
        const char* Name;
        TFieldOrder Fields;
        std::string Stream;
        bool Off;
    } Cases[] = {
        {"bottom first, as the title", B, Stream(All(Bff)), false},
        {"top first, as the title", T, Stream(All(Tff)), false},
        {"progressive, as the title", P, Stream(All(Frame)), false},
        {"fields unknown: progressive, as the one line", TFieldOrder::Unknown, Stream(All(Frame)), false},
        {"MPEG-1 pictures of a progressive title", P, Stream(All(NoExtension)), false},
        {"top first where the title is bottom first", B, Stream(All(Tff)), true},
        {"progressive where the title is bottom first", B, Stream(All(Frame)), true},
        {"fields where the title is progressive", P, Stream(All(Bff)), true},
        {"one picture top first of a bottom first title", B, Stream(OneOf(Bff, Tff, 41)), true},
        {"the last picture progressive", T, Stream(OneOf(Tff, Frame, 82)), true},
        {"field pictures", T, Stream(All(TopField)), true},
        {"no coding extension where the title has fields", B, Stream(All(NoExtension)), true},
        {"bottom first, an extension across two reads", B, Stream(All(Bff), /*Across=*/true), false},
        {"fields in the picture read across two reads", P, Stream(OneOf(Frame, Bff, 1), /*Across=*/true), true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        J.Fields = C.Fields;
        std::ofstream(PieceOutputFile(3, Piece), std::ios::binary) << C.Stream;
        EXPECT_EQ(PieceIsOff(J, Piece), C.Off);
    }
}

// A sound that lost two packets at 5 s (a drop-out; the times of the rest
// kept) is to be laid with that gap: its line tells the frames it decoded
// around the gap and for a second after, and those it laid about them; a
// frame it decoded once and laid elsewhere than at its time is a sound out of
// step (a gap closed, an overlap kept), which its start and length need not show.
TEST_F(Conversion, ASoundPieceThatLaidAFrameElsewhereThanAtItsTimeIsOff) {
    media::TStreamTimes T = Packets(250, Pal, 50, true);
    T.Sound.erase(T.Sound.begin() + 235, T.Sound.begin() + 237);  // 5.013 to 5.056 s
    TConvertJob J = Job("/v/clip.mp4", 3);
    J.Pieces = CutTitle(T, 3);
    ASSERT_EQ(J.Pieces.size(), 4u);
    TConvertPiece& Sound = *J.Pieces[3];
    ASSERT_EQ(Sound.Index, TConvertPiece::Sound);
    const auto WindowsOf = [](const TConvertPiece& Piece) {
        std::string Out;
        for (const auto& [From, To] : Piece.SoundWindows) Out += std::to_string(From) + "-" + std::to_string(To) + " ";
        return Out;
    };
    // Its stretches: from the start for a second, from the packet before the
    // gap for a second after it, and the last four packets.
    EXPECT_EQ(WindowsOf(Sound), "-1000-1000000 4991000-6056000 9897667-9985000 ");
    // Matroska's millisecond clock rounds each packet's time and length (1024
    // samples at 44.1 kHz, 23.2 ms, are 23): no packet is more than a
    // millisecond from where the one before ends, however far that adds up.
    media::TStreamTimes Rounded = Packets(1000, Pal, 50, true);
    Rounded.SoundBase = {1, 1000};
    Rounded.Sound.clear();
    for (int64_t K = 0; K * 1024 * 1000 / 44100 < 40000; ++K) {
        const int64_t At = (K * 1024 * 1000 + 22050) / 44100;
        Rounded.Sound.push_back({At, At, 23, -1, true});
    }
    const auto Cut = CutTitle(Rounded, 3);
    ASSERT_EQ(Cut.size(), 4u);
    EXPECT_EQ(WindowsOf(*Cut[3]),
              "-1000-1000000 9984000-10078000 19991000-20086000 29976000-30071000 39891000-39986000 ");

    // A frame of 1024 samples at 48 kHz, as its line tells it: the decoded
    // by its packet's time, the laid by the time it was laid at.
    const auto Frame = [](const char* Tap, int64_t Samples, uint32_t Sum) {
        char Hex[16];
        std::snprintf(Hex, sizeof Hex, "%08X", Sum);
        return std::string("[ashowinfo@") + Tap + " @ 0x5578696d2d80] n:0 pts:" + std::to_string(Samples) +
               " pts_time:1 pos:-1 fmt:flt channels:2 chlayout:stereo rate:48000 nb_samples:1024 checksum:" + Hex +
               " plane_checksums: [ " + Hex + " ]";
    };
    // Decoded: the first packet, the one before the gap and ten after it.
    std::vector<int> Told{0, 234};
    for (int K = 237; K < 247; ++K) Told.push_back(K);
    // Laid: each frame Shift samples from its time, but the first after the
    // gap, laid with the gap's silence; Sum(K) the samples of packet K.
    const auto Laid = [&](int Shift, uint32_t (*Sum)(int)) {
        std::vector<std::string> Lines{Frame("laid", 0, Sum(0)), Frame("laid", 234 * 1024, Sum(234)),
                                       Frame("laid", 235 * 1024, 0)};
        for (int K = 238; K < 247; ++K) Lines.push_back(Frame("laid", K * 1024 + Shift, Sum(K)));
        return Lines;
    };
    uint32_t (*const Own)(int) = [](int K) { return static_cast<uint32_t>(0x1000 + K); };
    uint32_t (*const Silence)(int) = [](int) { return 0u; };
    const struct {
        const char* Name;
        uint32_t (*Sum)(int);  // the samples' checksum of each packet's frame
        std::vector<std::string> Laid;
        bool Off;
    } Cases[] = {
        {"laid at its times", Own, Laid(0, Own), false},
        {"laid 9 ms early, what the resampler leaves", Own, Laid(-432, Own), false},
        {"the gap closed", Own, Laid(-2048, Own), true},
        {"laid a frame late", Own, Laid(1024, Own), false},
        {"laid two frames late", Own, Laid(2048, Own), true},
        {"what came after the gap not laid near it",
         Own,
         {Frame("laid", 0, Own(0)), Frame("laid", 234 * 1024, Own(234))},
         true},
        // Silence that is only digital zeros cannot be told apart; its start and length are checked.
        {"digital silence, the gap closed", Silence, Laid(-2048, Silence), false},
    };
    REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
    ASSERT_TRUE(WriteSoundPiece(PieceOutputFile(3, Sound), 10));
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Sound.ShownFromUs = media::NoPacketTime;
        Sound.ToldDecoded.clear();
        Sound.ToldLaid.clear();
        for (const int K : Told)
            EXPECT_FALSE(ParseConverterLine(J, Frame("decoded", K * 1024, C.Sum(K)), "", 10.0, &Sound).Error);
        for (const std::string& Line : C.Laid) EXPECT_FALSE(ParseConverterLine(J, Line, "", 10.0, &Sound).Error);
        ASSERT_EQ(Sound.ToldDecoded.size(), Told.size());
        EXPECT_EQ(Sound.ShownFromUs, 0);
        EXPECT_EQ(PieceIsOff(J, Sound), C.Off);
    }
}

TEST(TitleThreads, EachTitleTakesItsShareOfTheFilesStillConvertingAtItsEnd) {
    // Lengths left in seconds (0: unknown) of the files not ended; the title
    // whose share is asked is the first.
    const struct {
        const char* Name;
        std::vector<int64_t> Lengths;
        int SideBySide, Files, Threads;
    } Cases[] = {
        {"a long title beside short ones ends alone", {90, 15, 15, 15, 15, 15}, 8, 1, 3},
        {"a short one ends among all six", {15, 90, 15, 15, 15, 15}, 8, 6, 1},
        {"one of two long ones ends beside the other", {90, 90, 15}, 8, 2, 3},
        {"the short one of three", {15, 90, 90}, 8, 3, 2},
        {"titles of one length share as before", {10, 10, 10}, 8, 3, 2},
        {"titles of near lengths end together", {5, 3, 4}, 8, 3, 2},
        {"one that ends before the other's half is gone by then", {9, 4}, 8, 1, 3},
        {"one that ends at the other's half is still there", {8, 4}, 8, 2, 3},
        {"an unknown length counts as the longest", {0, 15, 15}, 8, 1, 3},
        {"and among the others' too", {15, 0, 15}, 8, 3, 2},
        {"no more than run side by side", {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}, 8, 8, 1},
        {"a side-by-side bound of none is one", {15, 15}, 0, 1, 3},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::vector<int64_t> Ms;
        for (int64_t Seconds : C.Lengths) Ms.push_back(Seconds * 1000);
        const int Files = FilesAtTitleEnd(Ms.front(), Ms, C.SideBySide);
        EXPECT_EQ(Files, C.Files);
        EXPECT_EQ(TitleThreads(8, Files), C.Threads);
    }
}

TEST_F(Conversion, BatchLinesByteForByte) {
    const std::string T = Options.RunDir;
    WriteConvertBatch(Job("/v/my clip.avi", 0));
    EXPECT_EQ(Read("~convert-0.bat"),
              "\"/app/moxilon.dll\" -p 4702385 -reinit_filter:v 0 -i \"/v/my clip.avi\" -ignore_unknown -map 0 -c copy "
              "-f null - -target pal-dvd -b 6400k "
              "-aspect 4:3 -vf fps=25:start_time=0 -af aresample=async=1:min_hard_comp=0.033000 \"" +
                  T + "0.mpg\"\r\n");
    // The thumbnail's batch, run beside the title's, seeks after its input.
    EXPECT_EQ(Read("~thumbnail-0.bat"),
              "\"/app/moxilon.dll\" -p 4702385 -threads 1 -i \"/v/my clip.avi\"  -y -f image2 -ss 01.000 -frames:v 1 -s 150x114  \"" +
                  T + "0.jpg\"\r\n");
    // Beside other files, the title's decoder and encoder take their share of the processors.
    TConvertJob Shared = Job("/v/my clip.avi", 1);
    Shared.Threads = 2;
    WriteConvertBatch(Shared);
    EXPECT_EQ(Read("~convert-1.bat"),
              "\"/app/moxilon.dll\" -p 4702385 -reinit_filter:v 0 -threads 2 -i \"/v/my clip.avi\" -ignore_unknown "
              "-map 0 -c copy -f null - -target "
              "pal-dvd -b 6400k -aspect 4:3 -threads:v 2 -vf fps=25:start_time=0 -af "
              "aresample=async=1:min_hard_comp=0.033000 \"" +
                  T + "1.mpg\"\r\n");

    struct {
        int format, aspect;
        const char* options;
    } cases[] = {{1, 1, "-target ntsc-dvd -b 6400k -aspect 16:9 "},
                 {0, 1, "-target pal-dvd -b 6400k -aspect 16:9 "},
                 {2, 5, "-b 6400k "}};
    for (const auto& c : cases) {
        Options.VideoFormat = static_cast<uint8_t>(c.format);
        Options.VideoAspect = static_cast<uint8_t>(c.aspect);
        EXPECT_EQ(ConverterOptions(), c.options);
    }
}

TEST_F(Conversion, DirectShowScriptByExtensionOrSwitch) {
    std::ofstream(dir / "profile" / "DirectShow.avs", std::ios::binary)
        << "# made for <%INPUTFILE%>\nDirectShowSource(\"<%InputFile%>\")\n";
    AvsExtList->Add(".wmv");
    struct {
        const char* source;
        bool useDirectShow;
        bool script;
    } cases[] = {{"/v/a.wmv", false, true}, {"/v/a.WMV", false, false}, {"/v/a.avi", false, false}, {"/v/a.avi", true, true}};
    for (const auto& c : cases) {
        Options.UseDirectShow = c.useDirectShow;
        EXPECT_EQ(UsesDirectShowScript(c.source), c.script) << c.source;
    }
    Options.UseDirectShow = false;
    // Files converted side by side each have their batch and script: the
    // one's end leaves the other's in place.
    const TConvertJob Three = Job("/v/a b.wmv", 3), Four = Job("/v/c.wmv", 4);
    WriteConvertBatch(Three);
    WriteConvertBatch(Four);
    EXPECT_EQ(Read("DirectShow-3.avs"), "# made for /v/a b.wmv\r\nDirectShowSource(\"/v/a b.wmv\")\r\n");
    EXPECT_EQ(Read("DirectShow-4.avs"), "# made for /v/c.wmv\r\nDirectShowSource(\"/v/c.wmv\")\r\n");
    for (const char* Batch : {"~convert-", "~thumbnail-"}) {
        EXPECT_NE(Read(Batch + std::string("3.bat")).find("-i \"" + Options.RunDir + "DirectShow-3.avs\" "),
                  std::string::npos);
        EXPECT_NE(Read(Batch + std::string("4.bat")).find("-i \"" + Options.RunDir + "DirectShow-4.avs\" "),
                  std::string::npos);
    }
    DeleteConvertFiles(Three);
    for (const char* Name : {"DirectShow-3.avs", "~convert-3.bat", "~thumbnail-3.bat"})
        EXPECT_FALSE(fs::exists(dir / Name)) << Name;
    for (const char* Name : {"DirectShow-4.avs", "~convert-4.bat", "~thumbnail-4.bat"})
        EXPECT_TRUE(fs::exists(dir / Name)) << Name;

    fs::remove(dir / "profile" / "DirectShow.avs");
    EXPECT_THROW(WriteConvertBatch(Three), EFOpenError);
}

TEST_F(Conversion, OutputLinesDriveTheFilesState) {
    TConvertJob J = Job("/v/x.avs.mp4", 0);
    J.FileStartTime = 10.0;

    ParseConverterLine(J, "Input #0, avi, from '/v/clip.avi':", "", 10.0);
    EXPECT_EQ(J.InputName, "/v/clip.avi");
    ParseConverterLine(J, "Input #0, avs, from '/t/DirectShow-0.avs':", "", 10.0);
    EXPECT_EQ(J.InputName, J.Source);
    ParseConverterLine(J, "  Duration: N/A, start: 0", "", 10.0);
    EXPECT_EQ(J.DurationMs, 0);
    auto r = ParseConverterLine(J, "  Duration: 00:01:00.00, start: 0.000000, bitrate: 123 kb/s", "", 10.0);
    EXPECT_EQ(J.DurationMs, 60000);
    EXPECT_FALSE(r.Progress);
    EXPECT_FALSE(J.Progress);

    const double day = 1.0 / 86400;
    r = ParseConverterLine(J, "frame=  750 fps=25 q=2.0 size=  1024kB time=00:00:30.00 bitrate=6400kbits/s", "",
                           10.0 + 20 * day);
    EXPECT_EQ(J.PositionMs, 30000);
    EXPECT_TRUE(r.Progress);
    EXPECT_TRUE(J.Progress);
    EXPECT_EQ(J.FilePercent, 50);
    EXPECT_NEAR(J.FileRemaining, 20 * day, 1e-9);

    ParseConverterLine(J, "frame= 1 time=45.5 bitrate=1", "", 10.0 + 30 * day);
    EXPECT_EQ(J.PositionMs, 45500);
    ParseConverterLine(J, "frame= 1 time=N/A bitrate=1", "", 10.0 + 30 * day);
    EXPECT_EQ(J.PositionMs, 45500);
    ParseConverterLine(J, "frame= 1 time=99:00:00.00 bitrate=1", "", 10.0 + 30 * day);
    EXPECT_EQ(J.FilePercent, 100);

    EXPECT_FALSE(J.Failed);
    r = ParseConverterLine(J, "Error while opening encoder for output stream #0:0", "", 10.0);
    EXPECT_TRUE(r.Error);
    EXPECT_TRUE(J.Failed);
}

// The batch's figures over files converted side by side: ended files count
// whole, running ones by their percent, files not started yet not at all.
TEST_F(Conversion, TheBatchProgressCountsEveryFileOfTheBatch) {
    const double day = 1.0 / 86400;
    struct TFile {
        int64_t Bytes;
        int State;  // 0 not started, 1 running, 2 ended
        int Percent;
    };
    struct {
        const char* What;
        std::vector<TFile> Files;
        int64_t Done, Progress;
        bool Known;
        int Percent;
    } Cases[] = {
        {"nothing moved yet", {{1000, 1, 0}, {3000, 1, 0}}, 0, 0, false, 0},
        {"two running", {{1000, 1, 50}, {3000, 1, 50}}, 0, 2000, true, 50},
        {"the later one ended first", {{1000, 1, 50}, {3000, 2, 90}}, 3000, 3500, true, 88},  // 87.5 to even
        {"one ended, one not started", {{1000, 2, 100}, {3000, 0, 0}}, 1000, 1000, true, 25},
        {"all ended", {{1000, 2, 99}, {3000, 2, 97}}, 4000, 4000, true, 100},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        TConvertJobs Jobs;
        Options.BatchBytes = 0;
        for (const TFile& F : C.Files) {
            Options.BatchBytes += F.Bytes;
            if (F.State == 0) {
                Jobs.emplace_back();
                continue;
            }
            auto J = std::make_unique<TConvertJob>();
            J->FileBytes = F.Bytes;
            J->FilePercent = F.Percent;
            J->Ended = F.State == 2;
            Jobs.push_back(std::move(J));
        }
        Options.BatchStartTime = 10.0;
        Options.BatchPercent = -1;
        double Estimated = -1, Remaining = -1;
        EXPECT_EQ(MeasureBatchProgress(Jobs, 10.0 + 20 * day, Estimated, Remaining), C.Known);
        EXPECT_EQ(Options.BatchDoneBytes, C.Done);
        EXPECT_EQ(Options.BatchProgressBytes, C.Progress);
        if (!C.Known) continue;
        EXPECT_EQ(Options.BatchPercent, C.Percent);
        EXPECT_NEAR(Estimated, 4000.0 * 20 * day / C.Progress, 1e-9);
        EXPECT_NEAR(Remaining, Estimated - 20 * day, 1e-9);
    }
}

}  // namespace

namespace {
TEST_F(Conversion, TheThumbnailIsTakenAtOneSecondOrHalfWayThroughAShorterClip) {
    struct {
        int64_t PlayTimeMs;
        int32_t At;
        const char* Seek;
    } Cases[] = {{0, 1000, "01.000"},   {60040, 1000, "01.000"}, {2000, 1000, "01.000"}, {1040, 520, "00.520"},
                 {1000, 500, "00.500"}, {600, 300, "00.300"},    {1, 0, "00.000"}};
    for (const auto& C : Cases) {
        EXPECT_EQ(ThumbnailTimeMs(C.PlayTimeMs), C.At) << C.PlayTimeMs;
        TConvertJob J = Job("/v/short.mp4", 2);
        J.ThumbnailMs = ThumbnailTimeMs(C.PlayTimeMs);
        WriteConvertBatch(J);
        const std::string Batch = Read("~thumbnail-2.bat");
        EXPECT_NE(
            Batch.find(std::string(" -i \"/v/short.mp4\"  -y -f image2 -ss ") + C.Seek + " -frames:v 1 -s 150x114  \""),
            std::string::npos)
            << Batch;
    }
}

// The thumbnail's time comes from the picture's own length, not the file's
// (the sound may go on after it), and a picture of one frame is taken at that
// frame: half of it lies past the frame's start, where nothing is shown.
TEST_F(Conversion, TheThumbnailIsTakenWhereThePictureIs) {
    auto Probed = [](const char* File, const char* Video, const char* Rate) {
        TFileItem Item;
        Item.PlayTime = File;
        Item.VideoPlayTime = Video;
        Item.FrameRate = Rate;
        return Item;
    };
    const struct {
        const char* Name;
        TFileItem Item;
        int32_t At;
    } Cases[] = {
        {"0.52 s of picture under 10 s of sound", Probed("0:00:10.000", "0:00:00.520", "25.000"), 260},
        {"one frame at 25", Probed("0:00:00.040", "0:00:00.040", "25.000"), 0},
        {"two frames at 25", Probed("0:00:00.080", "0:00:00.080", "25.000"), 40},
        {"one frame at 10", Probed("0:00:00.100", "0:00:00.100", "10"), 0},
        {"one frame at 60000/1001", Probed("0:00:00.017", "0:00:00.017", "59.940"), 0},
        {"three frames at 60000/1001", Probed("0:00:00.050", "0:00:00.050", "59.940"), 25},
        {"no rate: frames of 25 a second", Probed("0:00:00.040", "0:00:00.040", ""), 0},
        {"no picture length: the file's", Probed("0:01:00.000", "", "25.000"), 1000},
        {"a long picture", Probed("0:01:00.000", "0:00:59.960", "25.000"), 1000},
    };
    for (const auto& C : Cases) EXPECT_EQ(ThumbnailTimeMs(C.Item), C.At) << C.Name;
}

// A file is converted only when its batch ended by itself with 0 and left a
// whole title and thumbnail; otherwise the cause says what went wrong.
TEST_F(Conversion, AFileFailsUnlessBothItsBatchesSucceededAndLeftAWholeTitleAndThumbnail) {
    const std::string T = Options.RunDir;
    const std::string Title(2048, 'x'), Stream = std::string("\0\0\1\xBA", 4) + std::string(2044, 'x');
    const std::string Jpeg = "\xFF\xD8" + std::string(100, 'j') + "\xFF\xD9";
    const int Killed = SIGKILL, Exit1 = 1 << 8, Exit137 = (128 + 9) << 8;
    // How one of the two batches ran: its status and its output.
    struct Batch {
        int Status = 0;
        std::vector<std::string> Lines;
        bool Ended = true;
    };
    struct Case {
        const char* Name;
        Batch TitleBatch, ThumbnailBatch;
        std::string Mpg, Jpg;  // "-": no file
        int PositionMs, DurationMs;
        std::string Cause;
    } Cases[] = {
        {"converted", {}, {}, Stream, Jpeg, 60000, 60000, ""},
        {"no thumbnail", {}, {}, Stream, "-", 500, 500, "no thumbnail written: " + T + "3.jpg"},
        {"empty thumbnail", {}, {}, Stream, "", 500, 500, "the thumbnail " + T + "3.jpg is empty"},
        {"thumbnail cut", {}, {}, Stream, "\xFF\xD8jjj", 500, 500, "the thumbnail " + T + "3.jpg is not whole"},
        {"no title", {}, {}, "-", Jpeg, 0, 0, "no title written: " + T + "3.mpg"},
        {"not a program stream", {}, {}, Title, Jpeg, 0, 0, "the title " + T + "3.mpg is not whole"},
        {"converter killed",
         {Exit137,
          {"frame=  918 fps=459 q=2.0 size=    8192kB time=00:00:36.80 bitrate=1823.6kbits/s speed=18.4x",
           "launcher: ffmpeg ended by signal 9 (Killed)",
           T + "~convert-3.bat:1: \"/app/moxilon.dll\" exited with code 137"}},
         {},
         Stream,
         Jpeg,
         36800,
         60000,
         "ffmpeg ended by signal 9 (Killed) after 36.8 s of 60.0 s"},
        // The title's failure is the story, whatever the thumbnail's batch did beside it.
        {"converter and thumbnail killed",
         {Exit137,
          {"launcher: ffmpeg ended by signal 9 (Killed)",
           T + "~convert-3.bat:1: \"/app/moxilon.dll\" exited with code 137"}},
         {Killed, {}},
         Stream,
         "-",
         1000,
         60000,
         "ffmpeg ended by signal 9 (Killed) after 1.0 s of 60.0 s"},
        {"thumbnail line killed",
         {},
         {Exit137,
          {"launcher: ffmpeg ended by signal 9 (Killed)",
           T + "~thumbnail-3.bat:1: \"/app/moxilon.dll\" exited with code 137"}},
         Stream,
         "-",
         60000,
         60000,
         "ffmpeg ended by signal 9 (Killed)"},
        {"thumbnail tool cannot start",
         {},
         {Exit1, {T + "~thumbnail-3.bat:1: cannot run \"/app/moxilon.dll\": Permission denied"}},
         Stream,
         "-",
         60000,
         60000,
         T + "~thumbnail-3.bat:1: cannot run \"/app/moxilon.dll\": Permission denied"},
        {"batch killed", {Killed, {}}, {}, Stream, Jpeg, 1000, 60000, "~convert-3.bat ended by signal 9 (Killed)"},
        {"thumbnail batch killed",
         {},
         {Killed, {}},
         Stream,
         Jpeg,
         60000,
         60000,
         "~thumbnail-3.bat ended by signal 9 (Killed)"},
        {"thumbnail batch still running",
         {},
         {0, {}, false},
         Stream,
         Jpeg,
         60000,
         60000,
         "~thumbnail-3.bat has not ended"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        for (const char* Ext : {".mpg", ".jpg"}) std::remove((T + "3" + Ext).c_str());
        if (C.Mpg != "-") std::ofstream(T + "3.mpg", std::ios::binary) << C.Mpg;
        if (C.Jpg != "-") std::ofstream(T + "3.jpg", std::ios::binary) << C.Jpg;
        TConvertJob J = Job("/v/clip.mp4", 3);
        J.Run.Name = "~convert-3.bat";
        J.ThumbnailRun.Name = "~thumbnail-3.bat";
        for (auto [Run, B] : {std::pair{&J.Run, &C.TitleBatch}, std::pair{&J.ThumbnailRun, &C.ThumbnailBatch}}) {
            for (const std::string& L : B->Lines) Run->Note(L);
            Run->Ended = B->Ended;
            Run->EndKnown = true;
            Run->EndStatus = B->Status;
        }
        J.PositionMs = C.PositionMs;
        J.DurationMs = C.DurationMs;
        EXPECT_EQ(ConversionFailure(J), C.Cause);
    }
    // The converter's own error line comes first, as the user is shown it.
    TConvertJob J = Job("/v/clip.mp4", 3);
    J.ErrorLine = "Error while opening encoder for output stream #0:0";
    J.Run.Ended = true;
    EXPECT_EQ(ConversionFailure(J), J.ErrorLine);
    // The outputs of a failed file go, so no later step finds a part of it.
    std::ofstream(T + "3.mpg", std::ios::binary) << Stream;
    std::ofstream(T + "3.jpg", std::ios::binary) << Jpeg;
    DeleteConvertedFile(3);
    EXPECT_FALSE(fs::exists(T + "3.mpg"));
    EXPECT_FALSE(fs::exists(T + "3.jpg"));
}

// A joined title whose video buffer runs dry is the title's failure, saying
// where and what found it; the lines that tell it are no error lines. A title
// in one line has nothing to fall back on: it is kept, and the user told of
// the pictures its encoder found too big (the multiplexer's lines count its
// packs, and a line of its about the sound is no picture's).
TEST_F(Conversion, AJoinThatUnderflowsTheVideoBufferFailsTheTitle) {
    const std::string T = Options.RunDir;
    std::ofstream(T + "3.mpg", std::ios::binary) << std::string("\0\0\1\xBA", 4) + std::string(2044, 'x');
    std::ofstream(T + "3.jpg", std::ios::binary) << "\xFF\xD8" + std::string(100, 'j') + "\xFF\xD9";
    const std::string Encoder = "[mpeg2video @ 0x5581f0c2a6c0] rc buffer underflow";
    const std::string Muxer = "[dvd @ 0x55b6ce166240] buffer underflow st=0 bufi=68811 size=147893";
    const std::string MuxerOfSound = "[dvd @ 0x55b6ce166240] buffer underflow st=1 bufi=1496 size=1792";
    constexpr int Join = -2, OneLine = -3;
    const struct {
        const char* Name;
        int From;  // the piece's Index, Join or OneLine
        std::string Line;
        std::string Cause;
        bool Told = false;  // the one line's note, of 2 pictures
    } Cases[] = {
        {"nothing ran dry", Join, "frame= 250 fps=0.0 q=-1.0 Lsize= 6000kB time=00:00:10.00", ""},
        // The first piece's too: its model then stays above the real buffer,
        // and the next piece starts from more than is there.
        {"the first piece's encoder", 0, Encoder,
         "the join underflows the video buffer at 0.00 s: the encoder of the piece from there found 2 pictures too big "
         "for it"},
        {"a later piece's encoder", 1, Encoder,
         "the join underflows the video buffer at 3.32 s: the encoder of the piece from there found 2 pictures too "
         "big for it"},
        {"the multiplexer joining", Join, Muxer,
         "the join underflows the video buffer: the multiplexer found it short 2 times"},
        {"the multiplexer joining, of the sound", Join, MuxerOfSound, ""},
        {"a title in one line, its multiplexer", OneLine, Muxer, ""},
        {"a title in one line, its multiplexer of the sound", OneLine, MuxerOfSound, ""},
        {"a title in one line, its encoder", OneLine, Encoder, "", true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TConvertJob J = Job("/v/clip.mp4", 3);
        if (C.From != OneLine) J.Pieces = CutTitle(Packets(250, Pal, 50, true), 3);
        // Every batch ended well and left its file.
        for (TToolRun* Run : {&J.Run, &J.ThumbnailRun}) Run->Ended = Run->EndKnown = true;
        for (const auto& Piece : J.Pieces) {
            Piece->Run.Ended = Piece->Run.EndKnown = true;
            std::ofstream(PieceOutputFile(3, *Piece), std::ios::binary) << "piece";
        }
        TConvertPiece* From = C.From >= 0 ? J.Pieces[static_cast<size_t>(C.From)].get() : nullptr;
        for (int I = 0; I < 2; ++I) EXPECT_FALSE(ParseConverterLine(J, C.Line, "", 10.0, From).Error);
        EXPECT_FALSE(J.Failed);
        EXPECT_EQ(JoinFailure(J), C.Cause);
        EXPECT_EQ(ConversionFailure(J), C.Cause);
        EXPECT_EQ(TitleBufferNote(J), !C.Told ? ""
                                              : "The title of \"/v/clip.mp4\" is kept, although 2 of its pictures "
                                                "are too big for the video buffer: a DVD player may pause a "
                                                "moment there.");
    }
    // Made again in one line after its join ran dry: no join, no join's failure.
    TConvertJob Again = Job("/v/clip.mp4", 3);
    Again.Pieces = CutTitle(Packets(250, Pal, 50, true), 3);
    ParseConverterLine(Again, Muxer, "", 10.0);
    ASSERT_NE(JoinFailure(Again), "");
    Again.Pieces.clear();
    EXPECT_EQ(JoinFailure(Again), "");
}

// A join whose read of one of its pieces fails mid-file: the converter takes
// it for that input's end, joins what it read and exits 0, and tells the
// failed read in its version's words ("concat:<pieces>: <reason>",
// "[in#0/mpegvideo @ 0x...] Error during demuxing: <reason>"; the sound's
// input #1). Its lines are read against the join's own inputs, so the join
// fails with the read's reason and the title is made again in one line.
TEST_F(Conversion, AJoinWhoseReadOfAPieceFailsFailsTheTitle) {
    REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
    const std::string T = Options.RunDir;
    TConvertJob J = Job("/v/clip.mp4", 3);
    for (const int Index : {0, 1, static_cast<int>(TConvertPiece::Sound)}) {
        J.Pieces.push_back(std::make_unique<TConvertPiece>());
        J.Pieces.back()->Index = Index;
    }
    // Two seconds of pictures each, as the pictures' lines write them, and the sound.
    for (const auto& Piece : J.Pieces) {
        if (Piece->Index == TConvertPiece::Sound) continue;
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=720x576:rate=25 "
                               "-t 2 -target pal-dvd -bf 0 -an -f mpeg2video '" +
                               PieceOutputFile(3, *Piece) + "'")
                                  .c_str()),
                  0);
    }
    ASSERT_TRUE(WriteSoundPiece(T + "3-sound.nut", 4));
    const std::string Line = JoinBatchText(3, J.Pieces);
    const TConverterNames Names = ConverterLineNames(J, nullptr, /*Thumbnail=*/false);
    // The names its lines are read against are its line's own inputs.
    ASSERT_EQ(Names.Inputs.size(), 3u);
    for (size_t I = 0; I < 2; ++I)
        EXPECT_NE(Line.find("-i \"" + Names.Inputs[I] + "\""), std::string::npos) << Names.Inputs[I] << "\n" << Line;
    EXPECT_EQ(Names.Output, T + "3.mpg");
    const std::string Head = "\"" + Options.ConverterFile + "\" -p " + ConverterAccessCode + " ";
    ASSERT_EQ(Line.rfind(Head, 0), 0u) << Line;
    const struct {
        const char* Name;
        const char* Failing;  // the file whose reads fail from its half on
        int Error;
        std::string Cause;
    } Cases[] = {
        {"every read whole", "", 0, ""},
        {"a picture's piece", "3-1.m2v", ESTALE, "concat:" + T + "3-0.m2v|" + T + "3-1.m2v: " + std::strerror(ESTALE)},
        {"the sound's piece", "3-sound.nut", EIO, T + "3-sound.nut: " + std::strerror(EIO)},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::remove((T + "3.mpg").c_str());
        const std::string Command = "FAILING_READS_OF='" + std::string(C.Failing) +
                                    "' FAILING_READS_ERRNO=" + std::to_string(C.Error) + " LD_PRELOAD='" +
                                    FAILING_READS_LIBRARY + "' ffmpeg -nostdin " +
                                    Line.substr(Head.size(), Line.size() - Head.size() - 2) + " 2>&1";
        FILE* Out = ::popen(Command.c_str(), "r");
        ASSERT_NE(Out, nullptr);
        std::string Text;
        char Buffer[4096];
        for (size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Out)) > 0;) Text.append(Buffer, N);
        const int Status = ::pclose(Out);
        // The converter ends well, whatever it could not read.
        ASSERT_EQ(Status, 0) << Text;
        J.JoinErrorLine.clear();
        std::string Pending;
        for (const TOutputLine& L : BuildOutputLines(Text.data(), static_cast<int>(Text.size()), true, Pending))
            if (ParseConverterLine(J, L.Line, L.Predecessor, 10.0).Error && J.JoinErrorLine.empty())
                J.JoinErrorLine = ShownConverterLine(J, Trim(L.Line));
        J.Run.Ended = J.Run.EndKnown = true;
        J.Run.EndStatus = 0;
        EXPECT_EQ(JoinRunFailure(J), C.Cause) << Text;
        EXPECT_FALSE(J.Failed);
    }
}

// A later converter's line is shown as 5.1 says it, with the source where
// the line names its link, and the title where it names a piece.
TEST_F(Conversion, ALaterConvertersLineIsShownInTheFirstOnesWords) {
    TConvertJob J = Job("/v/say \"hi\".ts", 2);
    ASSERT_NE(J.ToolSource, J.Source);
    TConvertPiece Piece;
    Piece.Index = 1;
    const std::string T = Options.RunDir;
    const std::string NoSpace = "No space left on device";
    const struct {
        const char* Line;
        bool OfPiece, Thumbnail;
        std::string Shown;
        bool Error;
    } Cases[] = {
        {"[in#0/mpegts @ 0x555560d94fc0] Error during demuxing: Stale file handle", false, false,
         J.Source + ": Stale file handle", true},
        {"[in#0 @ 0x5555772d0fc0] Error opening input: Permission denied", true, false,
         J.Source + ": Permission denied", true},
        {"[in#0/mpegts @ 0x5555949bdfc0] corrupt input packet in stream 1", true, false,
         J.Source + ": corrupt input packet in stream 1", false},
        // The write refused names no file; the trailer's line names the title.
        {"[vost#0:0/mpeg2video @ 0x5555928ce8c0] Error submitting a packet to the muxer: No space left on device",
         false, false, "av_interleaved_write_frame(): " + NoSpace, false},
        {"[out#0/mpeg2video @ 0x5555915aa3c0] Error writing trailer: No space left on device", true, false,
         "Error writing trailer of " + T + "2.mpg: " + NoSpace, true},
        {"[out#0/image2 @ 0x1] Error closing file: No space left on device", false, true,
         "Error closing file " + T + "2.jpg: " + NoSpace, true},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(ShownConverterLine(J, C.Line, C.OfPiece ? &Piece : nullptr, C.Thumbnail), C.Shown) << C.Line;
        const TConverterNames Names = ConverterLineNames(J, C.OfPiece ? &Piece : nullptr, C.Thumbnail);
        EXPECT_EQ(IsConverterErrorLine(C.Line, "", Names), C.Error) << C.Line;
    }
}
}  // namespace

namespace {
TEST_F(Conversion, TheShapeFilterLetterboxesWiderAndPillarboxesNarrowerSources) {
    // Sizes worked by hand: picture height = frame height × disc / source (or
    // width × source / disc), rounded to an even number, the rest split evenly.
    struct {
        int Format, Aspect;
        double Source;
        const char* Filter;
    } Cases[] = {
        {0, 0, 16.0 / 9, "-vf scale=720:432:interl=-1,pad=720:576:0:72 "},  // 16:9 on a 4:3 PAL disc
        {1, 0, 16.0 / 9, "-vf scale=720:360:interl=-1,pad=720:480:0:60 "},  // and NTSC
        {0, 1, 4.0 / 3, "-vf scale=540:576:interl=-1,pad=720:576:90:0 "},   // 4:3 on a 16:9 disc
        {1, 1, 4.0 / 3, "-vf scale=540:480:interl=-1,pad=720:480:90:0 "},
        {0, 1, 2.35, "-vf scale=720:436:interl=-1,pad=720:576:0:70 "},       // 576 × 1.7778 / 2.35 = 435.7
        {0, 1, 9.0 / 16, "-vf scale=228:576:interl=-1,pad=720:576:246:0 "},  // upright phone clip: 720 × 0.3164 = 227.8
        {0, 0, 1.41, "-vf scale=720:544:interl=-1,pad=720:576:0:16 "},       // 5.75 % wider: 576 / 1.0575 = 544.7
        {0, 0, 1.26, "-vf scale=680:576:interl=-1,pad=720:576:20:0 "},       // 5.5 % narrower: 720 × 0.945 = 680.4
        {0, 0, 1.39, ""},                                                    // 4.25 % wider: scaled as before
        {0, 0, 1.30, ""},                                                    // 2.5 % narrower
        {0, 1, 16.0 / 9, ""},
        {0, 0, 0, ""},         // nothing known of the source
        {2, 0, 16.0 / 9, ""},  // no frame size for the norm
        {0, 2, 16.0 / 9, ""},  // no disc aspect
    };
    for (const auto& C : Cases) {
        Options.VideoFormat = static_cast<uint8_t>(C.Format);
        Options.VideoAspect = static_cast<uint8_t>(C.Aspect);
        EXPECT_EQ(ShapeFilter(C.Source), C.Filter) << C.Format << " " << C.Aspect << " " << C.Source;
    }

    // On the conversion line it stands after the options, before the output.
    Options.VideoFormat = 0;
    Options.VideoAspect = 0;
    WriteConvertBatch(Job("/v/wide.mp4", 1, 16.0 / 9));
    EXPECT_EQ(Read("~convert-1.bat"),
              "\"/app/moxilon.dll\" -p 4702385 -reinit_filter:v 0 -i \"/v/wide.mp4\" -ignore_unknown -map 0 -c copy -f "
              "null - -target pal-dvd -b 6400k -aspect 4:3 "
              "-vf fps=25:start_time=0,scale=720:432:interl=-1,pad=720:576:0:72 -af "
              "aresample=async=1:min_hard_comp=0.033000 \"" +
                  Options.RunDir + "1.mpg\"\r\n");
    // The thumbnail is the source's frame as it is, at its own size.
    EXPECT_EQ(Read("~thumbnail-1.bat"),
              "\"/app/moxilon.dll\" -p 4702385 -threads 1 -i \"/v/wide.mp4\"  -y -f image2 -ss 01.000 -frames:v 1 -s 150x114  \"" +
                  Options.RunDir + "1.jpg\"\r\n");
}

TEST_F(Conversion, AnInterlacedSourceIsScaledAndEncodedFieldByFieldWhateverItsShape) {
    // The box as for ShapeFilter, its height and top a multiple of 4 lines.
    const auto T = TFieldOrder::TopFirst, B = TFieldOrder::BottomFirst;
    struct {
        int Format, Aspect;
        double Source;
        TFieldOrder Fields;
        const char* Options;
    } Cases[] = {
        // 1080i 16:9 on a 16:9 disc: the same shape, still scaled field by field.
        {0, 1, 16.0 / 9, T, "-vf setfield=tff,scale=720:576:interl=1 -flags +ilme+ildct "},
        {1, 1, 16.0 / 9, T, "-vf setfield=tff,scale=720:480:interl=1 -flags +ilme+ildct "},
        {0, 0, 1.30, B, "-vf setfield=bff,scale=720:576:interl=1 -flags +ilme+ildct "},  // within 5 %
        {0, 1, 0, T, "-vf setfield=tff,scale=720:576:interl=1 -flags +ilme+ildct "},     // shape unknown
        {0, 1, 16.0 / 9, TFieldOrder::Unknown, ""},  // nothing known of the fields: the converter's own scaler
        {0, 1, 16.0 / 9, TFieldOrder::Progressive, ""},
        // Letterbox and pillarbox.
        {0, 0, 16.0 / 9, B, "-vf setfield=bff,scale=720:432:interl=1,pad=720:576:0:72 -flags +ilme+ildct "},
        {1, 0, 16.0 / 9, T, "-vf setfield=tff,scale=720:360:interl=1,pad=720:480:0:60 -flags +ilme+ildct "},
        {0, 1, 4.0 / 3, T, "-vf setfield=tff,scale=540:576:interl=1,pad=720:576:90:0 -flags +ilme+ildct "},
        // 576 x 1.7778 / 2.35 = 435.7: 436 lines, the top bar 68 (70 would put
        // each field's colour rows in the other field's).
        {0, 1, 2.35, T, "-vf setfield=tff,scale=720:436:interl=1,pad=720:576:0:68 -flags +ilme+ildct "},
        // 480 / 1.3 = 369.2: 368 lines, bars of 56.
        {1, 0, 4.0 / 3 * 1.3, T, "-vf setfield=tff,scale=720:368:interl=1,pad=720:480:0:56 -flags +ilme+ildct "},
        {0, 0, 2.35, TFieldOrder::Progressive, "-vf scale=720:326:interl=-1,pad=720:576:0:124 "},
        {2, 1, 16.0 / 9, T, ""},  // no frame size for the norm
    };
    for (const auto& C : Cases) {
        Options.VideoFormat = static_cast<uint8_t>(C.Format);
        Options.VideoAspect = static_cast<uint8_t>(C.Aspect);
        EXPECT_EQ(PictureOptions(C.Source, C.Fields), C.Options)
            << C.Format << " " << C.Aspect << " " << C.Source << " " << static_cast<int>(C.Fields);
    }

    // On the conversion line they stand where the shape filter stood; the
    // thumbnail's line is not touched.
    Options.VideoFormat = 0;
    Options.VideoAspect = 1;
    TConvertJob J = Job("/v/cam.m2t", 4, 16.0 / 9);
    J.Fields = TFieldOrder::TopFirst;
    WriteConvertBatch(J);
    EXPECT_EQ(Read("~convert-4.bat"),
              "\"/app/moxilon.dll\" -p 4702385 -reinit_filter:v 0 -i \"/v/cam.m2t\" -ignore_unknown -map 0 -c copy -f "
              "null - -target pal-dvd -b 6400k -aspect 16:9 "
              "-vf fps=25:start_time=0,setfield=tff,scale=720:576:interl=1 -flags +ilme+ildct -af "
              "aresample=async=1:min_hard_comp=0.033000 \"" +
                  Options.RunDir + "4.mpg\"\r\n");
    EXPECT_EQ(Read("~thumbnail-4.bat"),
              "\"/app/moxilon.dll\" -p 4702385 -threads 1 -i \"/v/cam.m2t\"  -y -f image2 -ss 01.000 -frames:v 1 -s 150x114  \"" +
                  Options.RunDir + "4.jpg\"\r\n");
}

TEST_F(Conversion, TheDisplayAspectComesFromTheProbe) {
    struct {
        const char* Aspect;
        const char* Width;
        const char* Height;
        const char* Rotation;
        const char* PixelAspect;
        double Expected;
    } Cases[] = {
        {"1.778", "720", "576", "", "1.422", 1.778},  // anamorphic: the probe's aspect, not 720 / 576
        {"", "320", "240", "", "", 4.0 / 3},          // no aspect: the frame's
        {"x", "640", "360", "", "", 16.0 / 9},
        {"", "720", "576", "", "1.422", 720.0 / 576 * 1.422},  // no aspect: the frame's times its pixels'
        {"", "720", "480", "", "0.889", 720.0 / 480 * 0.889},
        {"", "720", "576", "90.000", "1.422", 576 / (720.0 * 1.422)},
        {"", "640", "480", "", "y", 4.0 / 3},  // a pixel shape that is no number counts as square
        {"1.778", "1920", "1080", "90.000", "", 1 / 1.778},
        {"1.778", "1920", "1080", "270.000", "", 1 / 1.778},
        {"1.333", "640", "480", "180.000", "", 1.333},
        {"", "", "", "", "", 0},
        {"0", "0", "480", "", "1", 0},
    };
    for (const auto& C : Cases) {
        TFileItem Item;
        Item.AspectRatio = C.Aspect;
        Item.Width = C.Width;
        Item.Height = C.Height;
        Item.Rotation = C.Rotation;
        Item.PixelAspect = C.PixelAspect;
        EXPECT_NEAR(SourceDisplayAspect(Item), C.Expected, 1e-9)
            << C.Aspect << " " << C.Width << "x" << C.Height << " " << C.PixelAspect;
    }
}

TEST_F(Conversion, ANameTheBatchCannotHoldReachesTheConverterThroughALink) {
    const std::string T = Options.RunDir;
    struct {
        std::string Source;
        std::string Tool;  // "" : the name itself
    } Cases[] = {
        {"/v/say \"hi\".avi", T + "src-2.avi"},
        {"/v/two\nlines.mp4", T + "src-2.mp4"},
        {"/v/cr\rhere.MKV", T + "src-2.MKV"},
        {"/v/quote\".dir/noext", T + "src-2"},
        {"/v/$(touch x) 'a' 50%.avi", ""},
        {"/v/é 日本.mp4", ""},
    };
    for (const auto& C : Cases) {
        const std::string Want = C.Tool.empty() ? C.Source : C.Tool;
        EXPECT_EQ(BatchCanHoldName(C.Source), C.Tool.empty()) << C.Source;
        EXPECT_EQ(ToolSourceName(C.Source, 2), Want) << C.Source;
    }

    // A real file with a quote and a line break: the batch names the link,
    // which leads to the file; the link goes with the batch.
    const std::string Source = (dir / "say \"hi\"\nnow.avi").string();
    std::ofstream(Source, std::ios::binary) << "RIFF";
    TConvertJob J = Job(Source, 2);
    WriteConvertBatch(J);
    const std::string Link = T + "src-2.avi";
    EXPECT_EQ(fs::read_symlink(Link).string(), Source);
    for (const char* Name : {"~convert-2.bat", "~thumbnail-2.bat"}) {
        const std::string Batch = Read(Name);
        EXPECT_NE(Batch.find(" -i \"" + Link + "\" "), std::string::npos) << Batch;
        EXPECT_EQ(Batch.find("say"), std::string::npos) << Batch;
        EXPECT_EQ(std::count(Batch.begin(), Batch.end(), '\n'), 1);
    }

    // The converter's lines name the link; the user is shown the file.
    ParseConverterLine(J, "Input #0, avi, from '" + Link + "':", "", 10.0);
    EXPECT_EQ(J.InputName, Source);
    const auto R = ParseConverterLine(J, Link + ": Invalid data found when processing input", "", 10.0);
    EXPECT_TRUE(R.Error);
    EXPECT_EQ(ShownConverterLine(J, Link + ": Invalid data found when processing input"),
              Source + ": Invalid data found when processing input");

    // Through the script the link is named as well.
    std::ofstream(dir / "profile" / "DirectShow.avs", std::ios::binary) << "DirectShowSource(\"<%InputFile%>\")\n";
    Options.UseDirectShow = true;
    WriteConvertBatch(J);
    EXPECT_EQ(Read("DirectShow-2.avs"), "DirectShowSource(\"" + Link + "\")\r\n");
    Options.UseDirectShow = false;

    DeleteConvertFiles(J);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Link)));
    EXPECT_TRUE(fs::exists(Source)) << "the file itself stays";
    // A file of ours under a link's name is no link and stays.
    std::ofstream(Link, std::ios::binary) << "mine";
    DeleteConvertFiles(J);
    EXPECT_TRUE(fs::exists(Link));
}
}  // namespace
