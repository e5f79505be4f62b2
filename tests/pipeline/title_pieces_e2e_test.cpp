// A title converted in pieces side by side and joined must be the title the
// one line makes, and both the source's picture at the disc's rate: the same
// frames, each the source frame shown at its time, the sound in step with the
// picture across every join, a stream ffmpeg decodes without an error and
// whose length a DVD reader reads as the source's; a source whose pieces
// could not be shown to hold those frames is made in one line. The pieces',
// the sound's, the join's and the one line's batches run through the
// program's command processor and converter launcher on the real ffmpeg.
#include <dvdnav/dvdnav.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "pipeline/conversion.h"
#include "pipeline/line_building.h"
#include "pipeline/video_buffer.h"
#include "platform/media/stream_times.h"
#include "require_tool.h"
#include "temp_folder.h"

namespace {

int64_t FileSizeOf(const std::string& Path) {
    struct stat St{};
    return ::stat(Path.c_str(), &St) == 0 ? static_cast<int64_t>(St.st_size) : -1;
}

std::string ReadFileBytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// What a command writes on its standard output; Ok false when it failed.
std::string CommandOutput(const std::string& Cmd, bool& Ok) {
    std::string Out;
    FILE* P = popen(Cmd.c_str(), "r");
    if (!P) {
        Ok = false;
        return Out;
    }
    char Buf[4096];
    for (size_t N; (N = fread(Buf, 1, sizeof Buf, P)) > 0;) Out.append(Buf, N);
    Ok = pclose(P) == 0;
    return Out;
}

class TitlePieces : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
        REQUIRE_PROGRAM("ffprobe", "ffmpeg");
        Saved = Options;
        Options.ConverterFile = std::string(TESSARO_APP_DIR) + "/moxilon.dll";
        Options.RunDir = Tmp.Slashed();
        Options.UseDirectShow = false;
        Options.VideoFormat = 0;
        Options.VideoAspect = 0;
        Options.Quality = 6400;
        SavedExtensions = std::move(AvsExtList);
        AvsExtList = std::make_unique<TStringList>();
    }
    void TearDown() override {
        Options = Saved;
        AvsExtList = std::move(SavedExtensions);
    }

    // Runs a batch file through the command processor; "" when it succeeded, else its output.
    std::string RunBatch(const std::string& Batch) {
        const std::string Log = Batch + ".log";
        const std::string Cmd = "'" + std::string(TESSARO_APP_DIR) + "/tessaro-cmd' '" + Batch + "' >'" + Log + "' 2>&1";
        return std::system(Cmd.c_str()) == 0 ? std::string() : ReadFileBytes(Batch) + ReadFileBytes(Log);
    }

    // Job as the run sets up title Number of Clip, in Count pieces as the run
    // cuts it from its packets' times (read, as the run reads them, only for a
    // title it would cut); why not, or "".
    static std::string CutAsTheRunDoes(TConvertJob& Job, const std::string& Clip, int Number, int Count) {
        Job.Number = Number;
        Job.Source = Job.ToolSource = Clip;
        Job.Threads = 2;
        if (Count < 2) return {};
        media::TStreamTimes Times;
        std::string Unread;
        if (!media::ReadStreamTimes(Clip, Times, Unread)) return "packets not read: " + Unread;
        Job.Clock = TitleClock(Times);
        Job.Pieces = CutTitle(Times, Count);
        return {};
    }

    // Reads the output a batch of Job wrote as the run reads it (Piece: one
    // of its pieces' batches).
    static void ReadLog(TConvertJob& Job, const std::string& Batch, TConvertPiece* Piece) {
        const std::string Log = ReadFileBytes(Batch + ".log");
        std::string Pending;
        for (const TOutputLine& L : BuildOutputLines(Log.data(), static_cast<int>(Log.size()), true, Pending))
            ParseConverterLine(Job, L.Line, L.Predecessor, 0, Piece);
    }

    // The frames that tell a piece apart: ", frame <n> at <place> of <place>", ...
    static std::string Told(const TConvertPiece& Piece) {
        std::string Out;
        for (const auto& F : Piece.Told)
            Out += ", frame " + std::to_string(F.Frame) + " at " + std::to_string(F.ShownPos) + " of " +
                   std::to_string(F.Pos);
        return Out;
    }

    // What of a piece is not what it was to make.
    static std::string OffPiece(const TConvertJob& Job, const TConvertPiece& Piece) {
        const std::string File = PieceOutputFile(Job.Number, Piece);
        if (Piece.Index == TConvertPiece::Sound)
            return "sound: from " + std::to_string(Piece.ShownFromUs) + " us of " + std::to_string(Piece.FromUs) +
                   ", " + std::to_string(SoundPlayTimeUs(File)) + " us long of " + std::to_string(Piece.ToUs) + "\n";
        return std::to_string(Piece.Index) + ": " + std::to_string(CountPictures(File)) + " frames of " +
               std::to_string(Piece.Frames) + ", first at " + std::to_string(Piece.ShownFirstPos) + " of " +
               std::to_string(Piece.FirstPos) + ", last at " + std::to_string(Piece.ShownLastPos) + " of " +
               std::to_string(Piece.LastPos) + Told(Piece) + "\n";
    }

    // Converts Clip as title Number in Count pieces as the run cuts it (1, or
    // a source the pieces cannot be shown to hold: the one line): its batches
    // written as the run writes them (a piece's then changed by Edit) and
    // run, their lines read as the run reads them; Off names the pieces that
    // are not what they were to make.
    std::string Convert(const std::string& Clip, int Number, int Count,
                        const std::function<std::string(std::string)>& Edit = {}) {
        TConvertJob Job;
        if (std::string Unread = CutAsTheRunDoes(Job, Clip, Number, Count); !Unread.empty()) return Unread;
        WriteConvertBatch(Job);
        Off.clear();
        for (const auto& Piece : Job.Pieces) {
            const std::string Batch = PieceBatchFile(Number, *Piece);
            if (Edit) {
                const std::string Line = Edit(ReadFileBytes(Batch));
                std::ofstream(Batch, std::ios::binary) << Line;
            }
            const std::string Failed = RunBatch(Batch);
            if (!Failed.empty()) return Failed;
            if (FileSizeOf(PieceOutputFile(Number, *Piece)) <= 0)
                return "the piece " + PieceOutputFile(Number, *Piece) + " is empty";
            ReadLog(Job, Batch, Piece.get());
            if (PieceIsOff(Job, *Piece)) Off += OffPiece(Job, *Piece);
        }
        const std::string Failed = RunBatch(ConvertBatchFile(Number, TBatchPart::Title));
        Pictures.clear();
        Sound.clear();
        Cut = Job.Pieces.size();
        for (const auto& Piece : Job.Pieces)
            (Piece->Index == TConvertPiece::Sound ? Sound : Pictures) += ReadFileBytes(PieceOutputFile(Number, *Piece));
        DeleteConvertFiles(Job);
        return Failed;
    }

    // Each frame's mean brightness (0-255) as ffmpeg decodes the title, with its time.
    static std::vector<std::pair<double, double>> Brightness(const std::string& File) {
        bool Ok = false;
        const std::string Out = CommandOutput(
            "ffprobe -v error -f lavfi -i \"movie='" + File +
                "',signalstats\" -show_entries frame=pts_time:frame_tags=lavfi.signalstats.YAVG -of csv=p=0",
            Ok);
        std::vector<std::pair<double, double>> Frames;
        std::istringstream In(Out);
        for (std::string Line; std::getline(In, Line);) {
            const size_t Comma = Line.find(',');
            if (Comma != std::string::npos) Frames.emplace_back(std::stod(Line), std::stod(Line.substr(Comma + 1)));
        }
        return Ok ? Frames : decltype(Frames){};
    }

    // The times at which a beep starts in the title's sound, on the title's clock.
    static std::vector<double> Beeps(const std::string& File) {
        bool Ok = false;
        const std::string Start = CommandOutput(
            "ffprobe -v error -select_streams a -show_entries stream=start_time -of csv=p=0 '" + File + "'", Ok);
        const double Offset = Ok ? std::atof(Start.c_str()) : 0;
        // Laid by their times, as a player lays them: a gap in them stays a gap
        // (but one frame off, as the reader of an MPEG program stream puts an
        // AC-3 packet whose time it fills in).
        const std::string Raw =
            CommandOutput("ffmpeg -nostdin -v quiet -i '" + File +
                              "' -vn -af aresample=async=1:min_hard_comp=0.033 -ac 1 -ar 48000 -f s16le -",
                          Ok);
        std::vector<double> Out;
        int64_t Last = -48000;
        for (size_t I = 0; I + 1 < Raw.size(); I += 2) {
            const int16_t S = static_cast<int16_t>(static_cast<uint8_t>(Raw[I]) | static_cast<uint8_t>(Raw[I + 1]) << 8);
            const int64_t At = static_cast<int64_t>(I / 2);
            if (std::abs(S) < 3000) continue;
            if (At - Last > 24000) Out.push_back(Offset + static_cast<double>(At) / 48000);
            Last = At;
        }
        return Out;
    }

    // The last title in pieces: its pictures' pieces one after another, and
    // its sound; how many pieces it had (0: the one line), those that were off.
    std::string Pictures, Sound, Off;
    size_t Cut = 0;
    // The first title's length in seconds as a DVD player's navigation reads
    // the authored folder Disc; negative when it cannot.
    static double NavigationLength(const std::string& Disc) {
        dvdnav_t* Nav = nullptr;
        if (dvdnav_open(&Nav, Disc.c_str()) != DVDNAV_STATUS_OK) return -1;
        uint64_t* Times = nullptr;
        uint64_t Duration = 0;  // 90 kHz
        const uint32_t Chapters = dvdnav_describe_title_chapters(Nav, 1, &Times, &Duration);
        free(Times);
        dvdnav_close(Nav);
        return Chapters > 0 ? static_cast<double>(Duration) / 90000 : -1;
    }

    TTempFolder Tmp{"title-pieces"};
    TOptions Saved;
    std::unique_ptr<TStringList> SavedExtensions;
};

TEST_F(TitlePieces, TheJoinedTitleIsTheWholeTitleWithItsSoundInStep) {
    REQUIRE_PROGRAM("dvdauthor", "dvdauthor");
    REQUIRE_PROGRAM("lsdvd", "lsdvd");
    // 12 s at 25 frames a second: a white frame at every whole second, and a
    // beep of 20 ms at every whole second.
    const std::string Clip = Tmp / "flashes.mp4";
    const std::string Make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=black:s=320x240:r=25:d=12 -f lavfi -i "
        "\"aevalsrc='if(lt(mod(t,1),0.02),0.8*sin(2*PI*1000*t),0)':s=48000:d=12\" -filter_complex "
        "\"[0:v]geq=lum='if(eq(mod(N,25),0),235,16)':cb=128:cr=128[v]\" -map [v] -map 1:a -c:v libx264 "
        "-preset ultrafast -g 50 -pix_fmt yuv420p -c:a aac -shortest '" +
        Clip + "'";
    ASSERT_EQ(std::system(Make.c_str()), 0) << Make;

    ASSERT_EQ(Convert(Clip, 0, 1), "");  // the one converter's title
    ASSERT_EQ(Convert(Clip, 1, 3), "");  // three pieces: frames 0-99, 100-199, 200 on
    ASSERT_EQ(Cut, 4u);
    EXPECT_EQ(Off, "");
    const std::string Whole = Tmp / "0.mpg", Joined = Tmp / "1.mpg";

    // The join only multiplexes: the title's streams are the pieces' bytes,
    // nothing encoded a second time.
    const auto Stream = [&](const char* Map, const char* Format) {
        const std::string Out = Tmp / (std::string("back.") + Format);
        const std::string Cmd = std::string("ffmpeg -nostdin -v quiet -y -i '") + Joined + "' -map " + Map +
                                " -c copy -f " + Format + " '" + Out + "'";
        return std::system(Cmd.c_str()) == 0 ? ReadFileBytes(Out) : Cmd + " failed";
    };
    ASSERT_FALSE(Pictures.empty());
    EXPECT_TRUE(Stream("0:v", "mpeg2video") == Pictures) << "the join changed the pictures";
    EXPECT_TRUE(Stream("0:a", "ac3") == Sound) << "the join changed the sound";

    const auto WholeFrames = Brightness(Whole), JoinedFrames = Brightness(Joined);
    ASSERT_EQ(WholeFrames.size(), 300u);
    EXPECT_EQ(JoinedFrames.size(), WholeFrames.size()) << "frames lost or repeated";

    // Every flash and beep within a frame of each other, on both sides of each join.
    std::vector<double> Flashes;
    for (size_t I = 0; I < JoinedFrames.size(); ++I)
        if (JoinedFrames[I].second > 100 && (I == 0 || JoinedFrames[I - 1].second <= 100))
            Flashes.push_back(JoinedFrames[I].first);
    const std::vector<double> Sounds = Beeps(Joined);
    ASSERT_EQ(Flashes.size(), 12u);
    ASSERT_EQ(Sounds.size(), 12u);
    for (size_t I = 0; I < Flashes.size(); ++I)
        EXPECT_LE(std::abs(Flashes[I] - Sounds[I]), 0.040) << "second " << I << ": flash at " << Flashes[I]
                                                          << " s, beep at " << Sounds[I] << " s";

    // Decoded whole without an error. The null output's note that two of the
    // sound's times (rounded to the program stream's 90 kHz clock) are equal
    // comes for the one converter's title alike, at the same times: no error
    // of the title.
    const auto DecodeErrors = [](const std::string& File) {
        bool Ok = false;
        std::istringstream In(CommandOutput("ffmpeg -nostdin -v error -i '" + File + "' -f null - 2>&1", Ok));
        std::string Errors, Notes;
        for (std::string Line; std::getline(In, Line);)
            (Line.find("non monotonically increasing dts to muxer in stream") != std::string::npos ? Notes : Errors) +=
                Line.substr(Line.find(']') + 1) + "\n";
        return std::vector<std::string>{Ok ? "" : "ffmpeg failed\n", Errors, Notes};
    };
    const auto WholeDecode = DecodeErrors(Whole), JoinedDecode = DecodeErrors(Joined);
    EXPECT_EQ(JoinedDecode[0] + JoinedDecode[1], "");
    EXPECT_EQ(JoinedDecode[2], WholeDecode[2]);

    // A DVD reader reads the joined title as long as the source: as the one
    // converter's title, which holds a frame of the source's last 40 ms.
    const auto Length = [this](const std::string& Title, const std::string& Name) {
        const std::string Disc = Tmp / Name;
        const std::string Author = "VIDEO_FORMAT=PAL dvdauthor -o '" + Disc + "' -t '" + Title +
                                   "' >/dev/null 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o '" + Disc +
                                   "' -T >/dev/null 2>&1";
        bool Ok = std::system(Author.c_str()) == 0;
        const std::string Listing = Ok ? CommandOutput("lsdvd '" + Disc + "' 2>/dev/null", Ok) : "";
        const size_t At = Listing.find("Length: ");
        return At == std::string::npos ? Author + "\n" + Listing : Listing.substr(At + 8, 12);
    };
    const std::string WholeLength = Length(Whole, "disc0"), JoinedLength = Length(Joined, "disc1");
    EXPECT_EQ(JoinedLength, WholeLength);
    EXPECT_TRUE(JoinedLength == "00:00:12.000" || JoinedLength == "00:00:12.040") << JoinedLength;
    // And as a player's navigation reads it: the source's 12 s, within a frame.
    const double WholeNav = NavigationLength(Tmp / "disc0"), JoinedNav = NavigationLength(Tmp / "disc1");
    EXPECT_NEAR(JoinedNav, WholeNav, 0.001);
    EXPECT_NEAR(JoinedNav, 12.0, 0.041);
}

// A clip's picture as the table below draws and reads it: each frame's number
// in its source in ten bands, black or white by its bits from the top, an
// eleventh white on the first frame of each whole second; its sound a beep of
// 20 ms at each whole second.
struct TFrame {
    double Time = 0;  // seconds from the file's start
    int Number = -1;
    bool Flash = false;
};

// A source's frames in the order they are shown, on its clock from the
// earliest start of the streams a title takes of it (its picture and its
// first sound: the one the converter takes of each source below), a jump of
// that clock over 10 s closed as the one-line converter closes it; or, at
// Rate, a title's frames one after another.
std::vector<TFrame> ReadFrames(const std::string& File, double Rate = 0) {
    bool Ok = false;
    const std::string Bands = CommandOutput("ffmpeg -nostdin -v error -i '" + File +
                                                "' -map 0:v:0 -vf scale=1:11:flags=area,format=gray -fps_mode passthrough "
                                                "-f rawvideo -",
                                            Ok);
    if (!Ok) return {};
    std::vector<TFrame> Frames(Bands.size() / 11);
    for (size_t I = 0; I < Frames.size(); ++I) {
        const auto White = [&](size_t K) { return static_cast<unsigned char>(Bands[11 * I + K]) > 128; };
        Frames[I].Number = 0;
        for (size_t K = 0; K < 10; ++K) Frames[I].Number |= White(K) << K;
        Frames[I].Flash = White(10);
        Frames[I].Time = Rate > 0 ? static_cast<double>(I) / Rate : 0;
    }
    if (Rate > 0) return Frames;
    double Start = INFINITY;
    for (const char* Stream : {"v:0", "a:0"}) {
        const std::string At = CommandOutput("ffprobe -v error -select_streams " + std::string(Stream) +
                                                 " -show_entries stream=start_time -of csv=p=0 '" + File + "'",
                                             Ok);
        if (Ok && !At.empty() && At.find("N/A") == std::string::npos) Start = std::min(Start, std::atof(At.c_str()));
    }
    if (!std::isfinite(Start)) return {};
    // Each frame's time as a decoder gives it where the file has none for
    // its picture (a program stream's, an AVI's); a last frame without one
    // (the decoder's drain) a frame after the one before.
    std::istringstream Times(
        CommandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                      "frame=best_effort_timestamp_time -of csv=p=0 '" +
                          File + "'",
                      Ok));
    std::vector<double> Pts;
    for (std::string Line; std::getline(Times, Line);) {
        if (Line.empty()) continue;
        if (Line.rfind("N/A", 0) == 0 && Pts.size() >= 2)
            Pts.push_back(2 * Pts.back() - Pts[Pts.size() - 2]);
        else
            Pts.push_back(std::atof(Line.c_str()) - Start);
    }
    if (!Ok || Pts.size() != Frames.size()) return {};
    double Closed = 0;
    for (size_t I = 0; I < Pts.size(); ++I) {
        if (I > 1 && Pts[I] - Pts[I - 1] > 10) Closed += Pts[I] - Pts[I - 1] - (Pts[I - 1] - Pts[I - 2]);
        Frames[I].Time = Pts[I] - Closed;
    }
    return Frames;
}

TEST_F(TitlePieces, EachTitleInPiecesOrInOneLineHoldsTheSourcesFramesAtTheDiscsRateInStepWithItsSound) {
    // 176 x 132 clips (4:3, as the disc) of Seconds at Rate; the picture's
    // frames drawn as above, then moved by Picture; Options the converter's.
    const auto Make = [](const std::string& Rate, int Seconds, const std::string& Picture, const std::string& Sound,
                         const std::string& Options, const std::string& Clip) {
        const std::string S = std::to_string(Seconds);
        return "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=black:s=176x132:r=" + Rate + ":d=" + S +
               " -f lavfi -i \"aevalsrc='if(lt(mod(t,1),0.02),0.8*sin(2*PI*1000*t),0)':s=48000:d=" + S +
               "\" -filter_complex \"[0:v]geq=lum='if(lt(floor(Y/12),10),if(mod(floor(N/pow(2,floor(Y/12))),2),235,16),"
               "if(lt(mod(T+0.0001,1),1/(" +
               Rate + ")),235,16))':cb=128:cr=128" + Picture + "[v];[1:a]anull" + Sound +
               "[a]\" -map [v] -map [a] -pix_fmt yuv420p " + Options + " '" + Clip + "'";
    };
    const std::string Mp4 = "-c:v libx264 -preset ultrafast -g 50 -c:a aac";
    const std::string Ts = "-c:v libx264 -preset ultrafast -g 50 -c:a mp2 -f mpegts";
    const std::string Phone = "-c:v libx264 -preset ultrafast -g 60 -bf 2 -c:a aac -fps_mode vfr";
    const std::string Jitter = ",settb=1/90000,setpts='PTS+(random(0)-0.5)*0.016/TB'";
    const std::string Jump = ",setpts='if(gte(T,6),PTS+15/TB,PTS)'";
    const struct {
        const char* Name;
        int Format;  // the disc: 0 PAL, 1 NTSC
        const char* Rate;
        int Seconds;
        std::string Picture, Sound, Options, Extension;
        int Count;            // the pieces asked for
        bool Cut;             // whether it is cut
        bool MidGop = false;  // its first third cut off
        // Made by its options (of the format they name), then CopyFor seconds
        // of it from CopyFrom copied into the clip without encoding, as
        // trimming tools cut a recording.
        double CopyFrom = 0, CopyFor = 0;
        std::string Copied = {};  // then its streams copied into another file of these options
    } Cases[] = {
        {"a clean 25 fps clip", 0, "25", 12, "", "", Mp4, "mp4", 3, true},
        {"the same on an NTSC disc", 1, "25", 12, "", "", Mp4, "mp4", 3, true},
        {"a 29.97 fps phone clip with jitter", 0, "30000/1001", 12, Jitter, "", Phone, "mp4", 3, true},
        {"one too short to be cut", 0, "30000/1001", 6, Jitter, "", Phone, "mp4", 1, false},
        // No frame from 1.5 to 6.5 s: the cut at 4 s lies 2.5 s into it.
        {"a 5 s picture gap over a cut", 0, "25", 12, ",select='not(between(t,1.5,6.5))'", "", Mp4 + " -fps_mode vfr",
         "mp4", 3, false},
        {"an MPEG-TS whose clock jumps 15 s", 0, "25", 12, Jump, ",asetpts='if(gte(T,6),PTS+15/TB,PTS)'",
         "-c:v libx264 -preset ultrafast -g 50 -c:a mp2 -fps_mode passthrough -f mpegts", "ts", 3, false},
        // Cut at 4, 8 and 12 s: the last two pieces' key frames at 5 and 10 s.
        {"an MPEG-TS with a key frame every 5 s", 0, "25", 16, "", "",
         "-c:v libx264 -preset ultrafast -g 125 -keyint_min 125 -sc_threshold 0 -bf 2 -c:a mp2 -f mpegts", "ts", 4,
         true},
        {"an mp4 whose picture starts at 120 s", 0, "25", 12, "", "",
         "-c:v libx264 -preset veryfast -g 50 -c:a aac -output_ts_offset 120", "mp4", 3, true},
        // A transport stream is timed from the earliest start of the streams
        // a line of the converter keeps, unless the line says otherwise: a
        // sound's line from the sound, a picture's from the picture.
        {"an MPEG-TS whose sound starts 0.5 s after its picture", 0, "25", 8, "", ",atrim=start=0.5", Ts, "ts", 3,
         true},
        {"an MPEG-TS whose sound starts 0.8 s before its picture", 0, "25", 8, ",trim=start=0.8", "",
         Ts + " -fps_mode passthrough", "ts", 3, true},
        // Each ends on half a disc frame (122 frames of 23.976 are 152.5 NTSC
        // frames, 301 of 59.94 150.5), which the converter rounds up.
        {"a 23.976 fps clip of 4k+2 frames on NTSC", 1, "24000/1001", 6, "", "", Mp4 + " -frames:v 122 -shortest",
         "mp4", 3, true},
        {"a 59.94 fps clip of an odd frame count on NTSC", 1, "60000/1001", 6, "", "", Mp4 + " -frames:v 301 -shortest",
         "mp4", 3, true},
        // Its first packets carry no decoding time.
        {"an mkv with B-frames", 0, "25", 8, "", "", "-c:v libx264 -preset ultrafast -g 50 -bf 2 -c:a aac", "mkv", 3,
         true},
        // A recording cut out of a broadcast (its first third cut off by
        // bytes): its picture starts at its first key frame, not a flash of
        // the clip (frames 120, 160, ... from 4.8 s on; flashes every 25).
        {"an MPEG-TS that starts between key frames", 0, "25", 12, "", "", Ts + " -g 40 -sc_threshold 0", "ts", 3, true,
         true},
        // A broadcast's reception drop-outs: 43 ms of sound lost five times,
        // the times of what is left kept. The one line lays the sound by its
        // times, gaps and all.
        {"a TS whose sound lost 40 ms five times", 0, "25", 20, "",
         ",aselect='not(between(t,2.5,2.54)+between(t,6.5,6.54)+between(t,10.5,10.54)+between(t,14.5,14.54)+"
         "between(t,18.5,18.54))'",
         Ts, "ts", 3, true},
        // A program stream as a DVD recorder writes it: its I- and
        // P-pictures that do not open a packet carry no time.
        {"an MPEG program stream", 0, "25", 60, "", "", "-target pal-dvd -bf 2", "mpg", 3, true},
        {"an MPEG-TS copied from a program stream", 0, "25", 12, "", "", "-target pal-dvd -bf 2", "mpg", 3, true, false,
         0, 0, "-f mpegts"},
        // An AVI stamps no presentation times; its pictures are reordered.
        {"an AVI of MPEG-4 with B-frames", 0, "25", 12, "", "", "-c:v mpeg4 -bf 2 -vtag XVID -c:a mp3", "avi", 3, true},
        // Its pictures three to five a packet, none with a place of its own.
        {"a low-rate WMV", 0, "25", 12, "", "", "-c:v wmv2 -b:v 200k -g 50 -c:a mp3", "wmv", 3, true},
        // A clip that turns to heavy noise just before a cut: the test after this one.
        // Its title starts with the streams it takes: no lead-in of a held
        // first picture and silence from a track it does not take.
        {"an MPEG-TS whose picture and stereo sound start 1 s after an untaken mono track", 0, "25", 30,
         ",setpts=PTS+1/TB", ",pan=stereo|c0=c0|c1=c0,asetpts=PTS+1/TB", Ts + " -map 1:a", "ts", 3, true},
        // The converter takes the first of two mono tracks; the second, of a
        // higher bit rate and another sample rate, starts 0.5 s later and
        // beeps on the half seconds.
        {"an MPEG-TS with two sound tracks of other rates and starts", 0, "25", 20, "",
         "[s];[s]asplit[s1][s2];[s2]adelay=500,atrim=start=0.5,aresample=44100[b];[s1]anull",
         Ts + " -map [b] -b:a:0 128k -b:a:1 256k", "ts", 3, true},
        // Its sound's edit list starts inside its first packets, its picture at
        // the first key frame after the cut.
        {"an mp4 trimmed without encoding from 10.4 s", 0, "25", 51, "", "", Mp4 + " -f mpegts", "mp4", 3, true, false, 10.4, 40},
        {"the same of MP2 sound", 0, "25", 51, "", "", Ts, "mp4", 3, true, false, 10.4, 40},
        // Both edit lists start inside: its picture's from the key frame before.
        {"the same trimmed from an mp4", 0, "25", 51, "", "", Mp4 + " -f mp4", "mp4", 3, true, false, 10.4, 40},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Options.VideoFormat = C.Format;
        const double Rate = C.Format == 1 ? 30000.0 / 1001 : 25;
        const std::string Clip = Tmp / ("clip." + C.Extension);
        std::string Command = Make(C.Rate, C.Seconds, C.Picture, C.Sound, C.Options, Clip);
        if (C.MidGop)
            Command += " && tail -c +$(( $(stat -c %s '" + Clip + "') / 188 / 3 * 188 + 1 )) '" + Clip + "' > '" +
                       Clip + ".cut' && mv '" + Clip + ".cut' '" + Clip + "'";
        if (C.CopyFor > 0)
            Command = Make(C.Rate, C.Seconds, C.Picture, C.Sound, C.Options, Clip + ".src") +
                      " && ffmpeg -nostdin -loglevel error -y -ss " + std::to_string(C.CopyFrom) + " -i '" + Clip +
                      ".src' -t " + std::to_string(C.CopyFor) + " -c copy '" + Clip + "'";
        if (!C.Copied.empty())
            Command += " && ffmpeg -nostdin -loglevel error -y -i '" + Clip + "' -map 0:v -map 0:a -c copy " +
                       C.Copied + " '" + Clip + ".copy' && mv '" + Clip + ".copy' '" + Clip + "'";
        ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
        const std::vector<TFrame> Source = ReadFrames(Clip);
        ASSERT_FALSE(Source.empty());

        ASSERT_EQ(Convert(Clip, 0, 1), "");  // the one line
        ASSERT_EQ(Convert(Clip, 1, C.Count), "");
        EXPECT_EQ(Cut, C.Cut ? static_cast<size_t>(C.Count) + 1 : 0u) << "pieces and sound";
        EXPECT_EQ(Off, "");
        const std::string OneLine = Tmp / "0.mpg", Pieces = Tmp / "1.mpg";
        const auto OneLineFrames = ReadFrames(OneLine, Rate), PiecesFrames = ReadFrames(Pieces, Rate);

        // The pieces make the one line's frames.
        ASSERT_FALSE(OneLineFrames.empty());
        EXPECT_EQ(PiecesFrames.size(), OneLineFrames.size()) << "frames lost or repeated";
        int Differ = 0;
        for (size_t I = 0; I < std::min(PiecesFrames.size(), OneLineFrames.size()); ++I)
            if (PiecesFrames[I].Number != OneLineFrames[I].Number && Differ++ < 3)
                ADD_FAILURE() << "frame " << I << ": source frame " << PiecesFrames[I].Number << " in pieces, "
                              << OneLineFrames[I].Number << " in one line";

        for (const auto& [Title, Frames] : {std::pair{OneLine, OneLineFrames}, std::pair{Pieces, PiecesFrames}}) {
            SCOPED_TRACE(Title);
            // Frame by frame against the source: each the source frame shown
            // at its time (the last one within half a frame after it), give or
            // take one where two lie that close (the numbers drawn run to
            // 1023 and start again: compared with those neighbours only).
            const double End = Source.back().Time + (Source.back().Time - Source[Source.size() - 2].Time);
            EXPECT_NEAR(static_cast<double>(Frames.size()), std::round(End * Rate), 1.0) << "the picture's length";
            int Wrong = 0;
            for (size_t N = 0; N < Frames.size(); ++N) {
                size_t Expected = 0;
                while (Expected + 1 < Source.size() && std::lround(Source[Expected + 1].Time * Rate) <= static_cast<long>(N))
                    ++Expected;
                const int Number = Frames[N].Number;
                bool Near = false;
                for (size_t K = Expected > 0 ? Expected - 1 : 0; K <= Expected + 1 && K < Source.size(); ++K)
                    Near = Near || Source[K].Number == Number;
                if (!Near && Wrong++ < 3)
                    ADD_FAILURE() << "disc frame " << N << " (" << Frames[N].Time << " s) shows source frame " << Number
                                  << ", not " << Source[Expected].Number << " (" << Source[Expected].Time << " s)";
            }
            // Flash and beep: every flash of the source there, each within a frame
            // of its beep once the sound has started.
            const auto Flashes = [](const std::vector<TFrame>& F) {
                std::vector<double> Out;
                for (size_t I = 0; I < F.size(); ++I)
                    if (F[I].Flash && (I == 0 || !F[I - 1].Flash)) Out.push_back(F[I].Time);
                return Out;
            };
            const std::vector<double> Seen = Flashes(Frames);
            EXPECT_EQ(Seen.size(), Flashes(Source).size());
            bool Ok = false;
            const double PictureStart = std::atof(
                CommandOutput("ffprobe -v error -select_streams v -show_entries stream=start_time -of csv=p=0 '" + Title + "'",
                              Ok)
                    .c_str());
            std::vector<double> Heard = Beeps(Title);
            for (double& B : Heard) B -= PictureStart;
            ASSERT_FALSE(Heard.empty());
            for (const double F : Seen) {
                if (F < Heard.front() - 0.5) continue;  // the sound has not started: no beep to pair
                const double Near = *std::min_element(Heard.begin(), Heard.end(), [F](double A, double B) {
                    return std::abs(A - F) < std::abs(B - F);
                });
                EXPECT_LE(std::abs(Near - F), 1.0 / Rate) << "flash at " << F << " s, beep at " << Near << " s";
            }
        }
        std::remove(OneLine.c_str());
        std::remove(Pieces.c_str());
    }
}

// The streams the packet read holds and every line of a title names are
// those the converter takes of the file by itself: its sound check would
// otherwise hold the sound piece to another track, and a one line could take
// another picture or sound than the pieces.
TEST_F(TitlePieces, ATitleTakesTheStreamsTheConverterTakesByItself) {
    const std::string V = "-f lavfi -i testsrc=s=176x144:r=25:d=2 ", Big = "-f lavfi -i testsrc=s=352x288:r=25:d=2 ";
    const auto Sine = [](const char* Layout, const char* Rate) {
        return std::string("-f lavfi -i \"sine=d=2:r=") + Rate + ",aformat=channel_layouts=" + Layout + "\" ";
    };
    const std::string H264 = "-c:v libx264 -preset ultrafast ";
    const struct {
        const char* Name;
        std::string Inputs, Maps, Options, Extension;
    } Cases[] = {
        {"a mono track before a stereo one", V + Sine("mono", "48000") + Sine("stereo", "48000"),
         "-map 0 -map 1 -map 2", H264 + "-c:a mp2", "ts"},
        {"two mono tracks, the second at a higher bit rate and another sample rate",
         V + Sine("mono", "48000") + Sine("mono", "44100"), "-map 0 -map 1 -map 2",
         H264 + "-c:a mp2 -b:a:0 128k -b:a:1 256k", "ts"},
        {"a stereo track before 5.1 and a stereo one", V + Sine("stereo", "48000") + Sine("5.1", "48000") +
                                                           Sine("stereo", "48000"),
         "-map 0 -map 1 -map 2 -map 3", H264 + "-c:a ac3", "ts"},
        {"the second of two stereo tracks the default", V + Sine("stereo", "48000") + Sine("stereo", "48000"),
         "-map 0 -map 1 -map 2", H264 + "-c:a aac -disposition:a:0 0 -disposition:a:1 default", "mkv"},
        {"a small default picture before a larger one", V + Big + Sine("stereo", "48000"), "-map 0 -map 1 -map 2",
         H264 + "-c:a aac", "mkv"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Clip = Tmp / ("streams." + C.Extension);
        const std::string Make =
            "ffmpeg -nostdin -loglevel error -y " + C.Inputs + C.Maps + " " + C.Options + " '" + Clip + "'";
        ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
        // The converter's own choice, as its mapping tells it.
        bool Ok = false;
        std::istringstream Told(CommandOutput("ffmpeg -nostdin -i '" + Clip + "' -target pal-dvd -t 0.2 -y '" +
                                                  Tmp / "streams.mpg" + "' 2>&1",
                                              Ok));
        ASSERT_TRUE(Ok);
        std::vector<int> Taken;
        for (std::string Line; std::getline(Told, Line);)
            if (int Stream = -1, End = 0;
                std::sscanf(Line.c_str(), "  Stream #0:%d -> #0:%n", &Stream, &End) == 1 && End > 0)
                Taken.push_back(Stream);
        ASSERT_EQ(Taken.size(), 2u);
        media::TStreamTimes Times;
        std::string Unread;
        ASSERT_TRUE(media::ReadStreamTimes(Clip, Times, Unread)) << Unread;
        EXPECT_EQ(Times.VideoStream, Taken[0]);
        EXPECT_EQ(Times.SoundStream, Taken[1]);
        const TTitleClock Clock = TitleClock(Times);
        EXPECT_EQ(StreamMaps(Clock, true, true),
                  "-map 0:" + std::to_string(Taken[0]) + " -map 0:" + std::to_string(Taken[1]) + " ");
    }
}

// Packed B-frames (a packet of a P- and a B-frame, then one of neither) are
// made in one line: the decoder tells the P-frame, shown after the B-frame,
// by the empty packet's place, so no piece could be checked by the places of
// its pictures. The same pictures one to a packet are cut.
TEST_F(TitlePieces, AnAviOfPackedBFramesIsMadeInOneLine) {
    const struct {
        const char* Encoder;
        size_t Pieces;
    } Cases[] = {
        {"libxvid", 0},
        {"mpeg4 -vtag XVID", 4},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Encoder);
        const std::string Clip = Tmp / "packed.avi";
        const std::string Make =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=176x144:r=25:d=12 -f lavfi "
            "-i sine=d=12 -c:v " +
            std::string(C.Encoder) + " -bf 2 -c:a mp3 '" + Clip + "'";
        ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
        TConvertJob Job;
        ASSERT_EQ(CutAsTheRunDoes(Job, Clip, 0, 3), "");
        EXPECT_EQ(Job.Pieces.size(), C.Pieces);
    }
}

// What counting a piece's pictures cannot see: a transport stream read by
// lines that leave its zero to the converter (which takes the earliest start
// of the streams a line keeps) gives pieces of the right count, of pictures
// 0.8 s late where the sound starts first, and a sound timed from its own
// start where it starts last. Each such piece is off by the pictures it
// starts or ends with, or by its sound's start.
TEST_F(TitlePieces, APieceOnAnotherClockIsOffThoughItsCountIsRight) {
    const auto OwnZero = [](std::string Line) {
        const std::string Zero = "-itsoffset -0.000001 ";
        const size_t At = Line.find(Zero);
        return At == std::string::npos ? Line : Line.erase(At, Zero.size());
    };
    const struct {
        const char* Name;
        const char* Picture;  // the clip's picture and sound as they start
        const char* Sound;
    } Cases[] = {
        {"the sound first", ",trim=start=0.8", ""},
        {"the sound last", "", ",atrim=start=0.5"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Clip = Tmp / "clock.ts";
        const std::string Make =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=black:s=176x132:r=25:d=12 -f lavfi -i "
            "\"aevalsrc='if(lt(mod(t,1),0.02),0.8*sin(2*PI*1000*t),0)':s=48000:d=12\" -filter_complex "
            "\"[0:v]geq=lum='if(mod(N,25),16,235)':cb=128:cr=128" +
            std::string(C.Picture) + "[v];[1:a]anull" + C.Sound +
            "[a]\" -map [v] -map [a] -pix_fmt yuv420p -c:v libx264 -preset ultrafast -g 50 -c:a mp2 "
            "-fps_mode passthrough -f mpegts '" +
            Clip + "'";
        ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
        // On the title's clock every piece is what it was to make.
        ASSERT_EQ(Convert(Clip, 0, 3), "");
        EXPECT_EQ(Off, "");
        ASSERT_EQ(Convert(Clip, 1, 3, OwnZero), "");
        std::istringstream Lines(Off);
        std::vector<std::string> Offs;
        for (std::string Line; std::getline(Lines, Line);) Offs.push_back(Line);
        if (C.Picture[0]) {
            // Pieces 0 and 1 hold their counts, of other pictures.
            ASSERT_GE(Offs.size(), 2u) << Off;
            for (size_t I = 0; I < 2; ++I) {
                int Made = -1, Planned = -2;
                long long ShownFirst = 0, First = 0, ShownLast = 0, Last = 0;
                ASSERT_EQ(
                    std::sscanf(Offs[I].c_str(), "%*d: %d frames of %d, first at %lld of %lld, last at %lld of %lld",
                                &Made, &Planned, &ShownFirst, &First, &ShownLast, &Last),
                    6)
                    << Offs[I];
                EXPECT_EQ(Made, Planned) << Offs[I];
                EXPECT_NE(ShownLast, Last) << Offs[I];
            }
        } else {
            ASSERT_EQ(Offs.size(), 1u) << Off;
            EXPECT_EQ(Offs[0].rfind("sound: from ", 0), 0u) << Off;
        }
        std::remove((Tmp / "0.mpg").c_str());
        std::remove((Tmp / "1.mpg").c_str());
    }
}

// A low-rate WMV holds its pictures three to five a packet, each sharing its
// place with its neighbours. A middle piece a picture late (its cut a frame
// early at both ends) holds as many frames, most of the same places; the
// frames that tell it apart show other pictures.
TEST_F(TitlePieces, APieceAPictureLateAmongPicturesSharingPlacesIsOff) {
    const std::string Clip = Tmp / "shared.wmv";
    const std::string Make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=black:s=176x132:r=25:d=12 -f lavfi -i "
        "\"aevalsrc='if(lt(mod(t,1),0.02),0.8*sin(2*PI*1000*t),0)':s=48000:d=12\" -filter_complex "
        "\"[0:v]geq=lum='if(lt(floor(Y/12),10),if(mod(floor(N/pow(2,floor(Y/12))),2),235,16),235)':cb=128:cr=128[v]\" "
        "-map [v] -map 1:a -pix_fmt yuv420p -c:v wmv2 -b:v 200k -g 50 -c:a mp3 '" +
        Clip + "'";
    ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
    ASSERT_EQ(Convert(Clip, 0, 3), "");
    ASSERT_EQ(Cut, 4u);
    EXPECT_EQ(Off, "");
    // The middle piece (the one cut at both ends) made from the frames
    // before its own.
    const auto Late = [](std::string Line) {
        long long From = 0, To = 0;
        const size_t At = Line.find("trim=start_pts=");
        if (At == std::string::npos ||
            std::sscanf(Line.c_str() + At, "trim=start_pts=%lld:end_pts=%lld", &From, &To) != 2 || From == 0)
            return Line;
        return Line.replace(At, Line.find(',', At) - At,
                            "trim=start_pts=" + std::to_string(From - 1) + ":end_pts=" + std::to_string(To - 1));
    };
    ASSERT_EQ(Convert(Clip, 1, 3, Late), "");
    EXPECT_EQ(Off.rfind("1: 100 frames of 100, ", 0), 0u) << Off;
    EXPECT_EQ(Off.find('\n'), Off.size() - 1) << Off;
}

// Full-range noise: the encoder reaches its quantiser's ceiling and its
// pictures still do not fit the video buffer. The one line has nothing to
// fall back on: its title is whole and plays, and what its encoder said is
// what the user is told, not a failure: how many of its pictures were too big
// (the multiplexer's lines count its packs, many to a picture).
TEST_F(TitlePieces, AOneLineWhoseEncoderRunsTheBufferDryKeepsItsTitleAndSaysSo) {
    const std::string Clip = Tmp / "noise.mp4";
    const std::string Make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"nullsrc=s=720x576:r=25:d=1,geq=lum='random(1)*255':"
        "cb='random(2)*255':cr='random(3)*255',format=yuv420p\" -c:v libx264 -preset ultrafast -crf 20 '" +
        Clip + "'";
    ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
    TConvertJob Job;
    ASSERT_EQ(CutAsTheRunDoes(Job, Clip, 0, 1), "");
    ASSERT_TRUE(Job.Pieces.empty());
    WriteConvertBatch(Job);
    const std::string Batch = ConvertBatchFile(0, TBatchPart::Title);
    ASSERT_EQ(RunBatch(Batch), "");
    ReadLog(Job, Batch, nullptr);
    EXPECT_FALSE(Job.Failed);
    EXPECT_GT(Job.TitleUnderflows, 0);
    EXPECT_LE(Job.TitleUnderflows, 25);
    EXPECT_EQ(TitleBufferNote(Job).rfind("The title of \"" + Clip + "\" is kept", 0), 0u) << TitleBufferNote(Job);
    EXPECT_EQ(Brightness(Tmp / "0.mpg").size(), 25u) << "the title whole";
}

// A clip that turns to heavy noise 0.12 s before a cut. Each piece's encoder
// keeps its own model of the DVD's video buffer; where a piece assumed the
// buffer its encoder starts a title with, its first pictures took what the
// hard frames before the cut had left no room for. The joined stream must keep
// the buffer, its GOP time codes run on across the cuts, and a join that does
// not keep it is found by the multiplexer and is the title's failure.
TEST_F(TitlePieces, AHardSceneJustBeforeACutKeepsTheVideoBufferAtTheJoin) {
    const std::string Clip = Tmp / "noise.mp4";
    const std::string Make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"testsrc2=s=320x240:r=25:d=12,"
        "noise=alls=60:allf=t+u:enable='gte(t,3.88)'\" -f lavfi -i sine=d=12 -c:v libx264 -preset ultrafast -qp 12 "
        "-g 50 -pix_fmt yuv420p -c:a aac -shortest '" +
        Clip + "'";
    ASSERT_EQ(std::system(Make.c_str()), 0) << Make;

    // Converts the clip in three pieces (cut at 4 s and 8 s) as title Number,
    // each piece's line changed by Edit, and reads every batch's output as the
    // run reads it; then the buffer over the pieces' pictures one after another.
    const auto Convert = [this, &Clip](TConvertJob& Job, int Number,
                                       const std::function<std::string(std::string)>& Edit,
                                       TVideoBufferReport& Buffer) {
        if (std::string Unread = CutAsTheRunDoes(Job, Clip, Number, 3); !Unread.empty()) return Unread;
        if (Job.Pieces.size() != 4) return std::string("not cut in three pieces");
        WriteConvertBatch(Job);
        std::vector<std::string> Pictures;
        for (const auto& Piece : Job.Pieces) {
            const std::string Batch = PieceBatchFile(Number, *Piece);
            const std::string Line = Edit(ReadFileBytes(Batch));
            std::ofstream(Batch, std::ios::binary) << Line;
            const std::string Failed = RunBatch(Batch);
            if (!Failed.empty()) return Failed;
            ReadLog(Job, Batch, Piece.get());
            Piece->Run.Ended = Piece->Run.EndKnown = true;
            if (Piece->Index != TConvertPiece::Sound) Pictures.push_back(PieceOutputFile(Number, *Piece));
        }
        const std::string Join = ConvertBatchFile(Number, TBatchPart::Title);
        const std::string Failed = RunBatch(Join);
        ReadLog(Job, Join, nullptr);
        Job.Run.Ended = Job.Run.EndKnown = true;
        Buffer = ModelVideoBuffer(Pictures);
        return Failed;
    };

    TConvertJob Job;
    TVideoBufferReport Buffer;
    const auto AsWritten = [](std::string Line) { return Line; };
    ASSERT_EQ(Convert(Job, 1, AsWritten, Buffer), "");
    EXPECT_EQ(Buffer.Error, "");
    EXPECT_EQ(Buffer.Pictures, 300);
    EXPECT_EQ(Buffer.BufferBits, 1835008);
    EXPECT_EQ(Buffer.Underflows, 0) << "picture " << Buffer.First.Picture << " at " << Buffer.First.Seconds << " s, "
                                    << Buffer.First.Bits << " bits short";
    EXPECT_EQ(JoinFailure(Job), "");

    // Every GOP's time code (its header's hours, minutes, seconds, pictures)
    // is its first frame's place in the title, across the joins too.
    std::string Joined;
    for (int Index = 0; Index < 3; ++Index) Joined += ReadFileBytes(Tmp / ("1-" + std::to_string(Index) + ".m2v"));
    int Frame = 0;
    std::vector<int> Coded;
    for (size_t At = Joined.find(std::string("\0\0\1", 3)); At != std::string::npos && At + 8 <= Joined.size();
         At = Joined.find(std::string("\0\0\1", 3), At + 3)) {
        const auto Byte = [&](size_t I) { return static_cast<uint32_t>(static_cast<uint8_t>(Joined[At + I])); };
        if (Byte(3) == 0x00) ++Frame;
        if (Byte(3) != 0xB8) continue;
        const uint32_t Code = Byte(4) << 17 | Byte(5) << 9 | Byte(6) << 1 | Byte(7) >> 7;
        const int Time =
            static_cast<int>(((Code >> 19 & 31) * 3600 + (Code >> 13 & 63) * 60 + (Code >> 6 & 63)) * 25 + (Code & 63));
        EXPECT_EQ(Time, Frame) << "the GOP of frame " << Frame;
        Coded.push_back(Frame);
    }
    EXPECT_EQ(Frame, 300);
    for (const int Cut : {100, 200}) EXPECT_NE(std::find(Coded.begin(), Coded.end(), Cut), Coded.end()) << Cut;

    // The later pieces assuming the buffer their encoder starts a title with.
    const std::string Assumed = " -rc_init_occupancy 360000 -rc_max_vbv_use 1 ";
    const auto Fresh = [&Assumed](std::string Line) {
        const size_t At = Line.find(Assumed);
        return At == std::string::npos ? Line : Line.replace(At, Assumed.size(), " ");
    };
    ASSERT_NE(ReadFileBytes(Tmp / "~convert-1-1.bat").find(Assumed), std::string::npos);
    TConvertJob Short;
    ASSERT_EQ(Convert(Short, 2, Fresh, Buffer), "");
    EXPECT_GT(Buffer.Underflows, 0);
    EXPECT_EQ(Buffer.First.Picture, 100);
    const std::string Cause = JoinFailure(Short);
    EXPECT_EQ(Cause.rfind("the join underflows the video buffer", 0), 0u) << Cause;
    EXPECT_EQ(ConversionFailure(Short), Cause);
}
}  // namespace
