// The fixture of the tests of titles converted in pieces side by side and
// joined, which must be the title the one line makes, and both the source's
// picture at the disc's rate: the same frames, each the source frame shown at
// its time, the sound in step with the picture across every join, a stream
// ffmpeg decodes without an error and whose length a DVD reader reads as the
// source's; a source whose pieces could not be shown to hold those frames is
// made in one line. The pieces', the sound's, the join's and the one line's
// batches run through the program's command processor and converter launcher
// on the real ffmpeg. The table of sources is split by what its rows check,
// one test program each, so that they run side by side.
#pragma once

#include <dvdnav/dvdnav.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "pipeline/conversion.h"
#include "pipeline/line_building.h"
#include "pipeline/video_buffer.h"
#include "platform/media/stream_times.h"
#include "require_tool.h"
#include "temp_folder.h"

namespace titlepieces {

inline int64_t FileSizeOf(const std::string& Path) {
    struct stat St {};
    return ::stat(Path.c_str(), &St) == 0 ? static_cast<int64_t>(St.st_size) : -1;
}

inline std::string ReadFileBytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// What a command writes on its standard output; Ok false when it failed.
inline std::string CommandOutput(const std::string& Cmd, bool& Ok) {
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

// A clip's picture as the table of sources draws and reads it: each frame's number
// in its source in ten bands, black or white by its bits from the top, an
// eleventh white on the first frame of each whole second; its sound a beep of
// 20 ms at each whole second.
struct TFrame {
    double Time = 0;  // seconds from the file's start
    int Number = -1;
    bool Flash = false;
};

// What a file's streams say of its first picture and its first sound, all
// read by one probe (Ok: it read the file): where each starts (0 where it has
// none or its start is not known, Has... false), and, when counted (a read of
// the whole file), how many packets that sound has.
struct TStreamsRead {
    bool Ok = false;
    double PictureStart = 0, SoundStart = 0;
    bool HasPictureStart = false, HasSoundStart = false;
    double SoundPackets = 0;
};

inline TStreamsRead ReadStreams(const std::string& File, bool CountPackets = false) {
    bool Ok = false;
    std::istringstream Lines(CommandOutput(std::string("ffprobe -v error ") + (CountPackets ? "-count_packets " : "") +
                                               "-show_entries stream=codec_type,start_time,nb_read_packets -of "
                                               "csv=p=0 '" +
                                               File + "'",
                                           Ok));
    TStreamsRead Read;
    Read.Ok = Ok;
    bool Picture = false, Sound = false;
    for (std::string Line; std::getline(Lines, Line);) {
        std::istringstream Fields(Line);
        std::string Type, Start, Packets;
        std::getline(Fields, Type, ',');
        std::getline(Fields, Start, ',');
        std::getline(Fields, Packets, ',');
        const bool Known = !Start.empty() && Start.find("N/A") == std::string::npos;
        if (Type == "video" && !std::exchange(Picture, true)) {
            Read.PictureStart = std::atof(Start.c_str());
            Read.HasPictureStart = Ok && Known;
        } else if (Type == "audio" && !std::exchange(Sound, true)) {
            Read.SoundStart = std::atof(Start.c_str());
            Read.HasSoundStart = Ok && Known;
            Read.SoundPackets = std::atof(Packets.c_str());
        }
    }
    return Read;
}

// The converter's output options that give a picture's frames as ReadFrames
// reads them (a line of eleven bands each), and a title's sound as Beeps
// hears it: laid by its times, as a player lays them, so that a gap in them
// stays a gap (but one frame off, as the reader of an MPEG program stream
// puts an AC-3 packet whose time it fills in). Each writes to what follows it.
inline const std::string FrameBandsOutput =
    "-map 0:v:0 -vf scale=1:11:flags=area,format=gray -fps_mode passthrough -f rawvideo";
inline const std::string LaidSoundOutput = "-vn -af aresample=async=1:min_hard_comp=0.033 -ac 1 -ar 48000 -f s16le";

// The frames whose bands FrameBandsOutput gave, at Rate one after another
// (else their times still to be read).
inline std::vector<TFrame> FramesOfBands(const std::string& Bands, double Rate) {
    std::vector<TFrame> Frames(Bands.size() / 11);
    for (size_t I = 0; I < Frames.size(); ++I) {
        const auto White = [&](size_t K) { return static_cast<unsigned char>(Bands[11 * I + K]) > 128; };
        Frames[I].Number = 0;
        for (size_t K = 0; K < 10; ++K) Frames[I].Number |= White(K) << K;
        Frames[I].Flash = White(10);
        Frames[I].Time = Rate > 0 ? static_cast<double>(I) / Rate : 0;
    }
    return Frames;
}

// The times at which a beep starts in the sound LaidSoundOutput gave, its
// first sample at Offset.
inline std::vector<double> BeepsIn(const std::string& Raw, double Offset) {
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

// A source's frames in the order they are shown, on its clock from the
// earliest start of the streams a title takes of it (its picture and its
// first sound: the one the converter takes of each source below), a jump of
// that clock over 10 s closed as the one-line converter closes it; or, at
// Rate, a title's frames one after another.
inline std::vector<TFrame> ReadFrames(const std::string& File, double Rate = 0) {
    bool Ok = false;
    const std::string Bands =
        CommandOutput("ffmpeg -nostdin -v error -i '" + File + "' " + FrameBandsOutput + " -", Ok);
    if (!Ok) return {};
    std::vector<TFrame> Frames = FramesOfBands(Bands, Rate);
    if (Rate > 0) return Frames;
    const TStreamsRead Streams = ReadStreams(File);
    double Start = INFINITY;
    if (Streams.HasPictureStart) Start = Streams.PictureStart;
    if (Streams.HasSoundStart) Start = std::min(Start, Streams.SoundStart);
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

// A row of the table of sources: a 176 x 132 clip (4:3, as the disc) of
// Seconds at Rate, its picture's frames drawn as ReadFrames reads them, then
// moved by Picture, its sound moved by Sound; Options the converter's.
struct TSourceRow {
    const char* Name;
    int Format;  // the disc: 0 PAL, 1 NTSC
    const char* Rate;
    int Seconds;
    std::string Picture = {}, Sound = {};
    std::string Options, Extension;
    int Count;            // the pieces asked for
    bool Cut;             // whether it is cut
    bool MidGop = false;  // its first third cut off
    // Made by its options (of the format they name), then CopyFor seconds
    // of it from CopyFrom copied into the clip without encoding, as
    // trimming tools cut a recording.
    double CopyFrom = 0, CopyFor = 0;
    std::string Copied = {};  // then its streams copied into another file of these options
    // Then ThenFor seconds more made as the clip, of ThenOptions (its picture
    // and sound moved by ThenPicture and ThenSound, drawn from frame 0 again),
    // on the clock after it and joined to it byte by byte: a recording whose
    // picture or sound changes its format (the clip's options then start its
    // clock at zero: -muxdelay 0 -muxpreload 0).
    int ThenFor = 0;
    std::string ThenPicture = {}, ThenSound = {}, ThenOptions = {};
};

// A row as a test's parameter is told by its name.
inline void PrintTo(const TSourceRow& Row, std::ostream* Out) { *Out << Row.Name; }

// The converter's options of the rows' usual sources.
inline const std::string Mp4 = "-c:v libx264 -preset ultrafast -g 50 -c:a aac";
inline const std::string Ts = "-c:v libx264 -preset ultrafast -g 50 -c:a mp2 -f mpegts";
inline const std::string Phone = "-c:v libx264 -preset ultrafast -g 60 -bf 2 -c:a aac -fps_mode vfr";
inline const std::string Jitter = ",settb=1/90000,setpts='PTS+(random(0)-0.5)*0.016/TB'";

// The command that makes a row's clip before it is cut or copied. Each line
// of the picture is one shade across: it is drawn two pixels wide and
// stretched, the very pixels of the picture drawn whole at a fraction of the
// cost.
inline std::string MakeSource(const std::string& Rate, int Seconds, const std::string& Picture,
                              const std::string& Sound, const std::string& Options, const std::string& Clip) {
    const std::string S = std::to_string(Seconds);
    return "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=black:s=2x132:r=" + Rate + ":d=" + S +
           " -f lavfi -i \"aevalsrc='if(lt(mod(t,1),0.02),0.8*sin(2*PI*1000*t),0)':s=48000:d=" + S +
           "\" -filter_complex \"[0:v]geq=lum='if(lt(floor(Y/12),10),if(mod(floor(N/pow(2,floor(Y/12))),2),235,16),"
           "if(lt(mod(T+0.0001,1),1/(" +
           Rate + ")),235,16))':cb=128:cr=128,scale=176:132:flags=neighbor,setsar=1" + Picture + "[v];[1:a]anull" +
           Sound + "[a]\" -map [v] -map [a] -pix_fmt yuv420p " + Options + " '" + Clip + "'";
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
        const std::string Cmd =
            "'" + std::string(TESSARO_APP_DIR) + "/tessaro-cmd' '" + Batch + "' >'" + Log + "' 2>&1";
        return std::system(Cmd.c_str()) == 0 ? std::string() : ReadFileBytes(Batch) + ReadFileBytes(Log);
    }

    // Job as the run sets up title Number of Clip, in Count pieces as the run
    // cuts it from its packets' times (read, as the run reads them, only for a
    // title it would cut), else in one line on the clock of its streams'
    // starts as the run reads them from its header (a file that cannot be
    // read so left to the converter's own choice and zero); why not, or "".
    static std::string CutAsTheRunDoes(TConvertJob& Job, const std::string& Clip, int Number, int Count) {
        Job.Number = Number;
        Job.Source = Job.ToolSource = Clip;
        Job.Threads = 2;
        media::TStreamTimes Times;
        std::string Unread;
        if (Count < 2) {
            if (media::ReadStreamStarts(Clip, Times, Unread)) Job.Clock = TitleClock(Times);
            return {};
        }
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

    // What a piece's line told of its told frames: ", frame <n> <checksum> of <time> <checksum>", the
    // checksum of the picture decoded at the time it was to show ("-": none told), ...
    static std::string Told(const TConvertPiece& Piece) {
        const auto Hex = [](uint32_t Sum) {
            char Text[16];
            std::snprintf(Text, sizeof Text, "%08X", Sum);
            return std::string(Text);
        };
        std::string Out;
        for (const auto& F : Piece.Told) {
            const auto Picture = std::find_if(Piece.Decoded.begin(), Piece.Decoded.end(),
                                              [&](const TConvertPiece::TDecodedPicture& P) { return P.Pts == F.Pts; });
            Out += ", frame " + std::to_string(F.Frame) + " " + (F.Shown ? Hex(F.Sum) : "-") + " of " +
                   std::to_string(F.Pts) + " " + (Picture != Piece.Decoded.end() ? Hex(Picture->Sum) : "-");
        }
        return Out;
    }

    // What of a piece is not what it was to make: for a picture's, its count,
    // where its first picture decoded lies ("first decoded at <time> of
    // <time>"; -1: none told) and its told frames.
    static std::string OffPiece(const TConvertJob& Job, const TConvertPiece& Piece) {
        const std::string File = PieceOutputFile(Job.Number, Piece);
        if (Piece.Index == TConvertPiece::Sound)
            return "sound: from " + std::to_string(Piece.ShownFromUs) + " us of " + std::to_string(Piece.FromUs) +
                   ", to " + std::to_string(SoundEndUs(File)) + " us of " + std::to_string(Piece.ToUs) + "\n";
        return std::to_string(Piece.Index) + ": " + std::to_string(CountPictures(File)) + " frames of " +
               std::to_string(Piece.Frames) + ", first decoded at " +
               std::to_string(Piece.Decoded.empty() ? -1 : Piece.Decoded.front().Pts) + " of " +
               std::to_string(Piece.StartPts) + Told(Piece) + "\n";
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

    // The times at which a beep starts in the title's sound, on the title's
    // clock (Offset: where its first sound starts on it).
    static std::vector<double> Beeps(const std::string& File) {
        const TStreamsRead Streams = ReadStreams(File);
        return Beeps(File, Streams.Ok ? Streams.SoundStart : 0);
    }
    static std::vector<double> Beeps(const std::string& File, double Offset) {
        bool Ok = false;
        return BeepsIn(CommandOutput("ffmpeg -nostdin -v quiet -i '" + File + "' " + LaidSoundOutput + " -", Ok),
                       Offset);
    }

    // A title's frames at Rate as ReadFrames reads them and its beeps as
    // Beeps hears them, from one decode of the title; read apart where it
    // fails, so that each read fails as it fails alone.
    static std::pair<std::vector<TFrame>, std::vector<double>> FramesAndBeeps(const std::string& File, double Rate,
                                                                              double Offset) {
        const std::string Sound = File + ".sound";
        bool Ok = false;
        const std::string Bands = CommandOutput("ffmpeg -nostdin -v error -i '" + File + "' " + FrameBandsOutput +
                                                    " - " + LaidSoundOutput + " '" + Sound + "'",
                                                Ok);
        const std::string Raw = ReadFileBytes(Sound);
        std::remove(Sound.c_str());
        if (!Ok) return {ReadFrames(File, Rate), Beeps(File, Offset)};
        return {FramesOfBands(Bands, Rate), BeepsIn(Raw, Offset)};
    }

    // The last title in pieces: its pictures' pieces one after another, and
    // its sound's piece (the file as it was made: its AC-3 frames are read
    // only by the test that compares them); how many pieces it had (0: the
    // one line), those that were off.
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

    // Makes the row's clip, converts it in one line and in pieces, and
    // checks that each title in pieces or in one line holds the source's
    // frames at the disc's rate in step with its sound.
    void CheckSourceRow(const TSourceRow& C) {
        SCOPED_TRACE(C.Name);
        Options.VideoFormat = C.Format;
        const double Rate = C.Format == 1 ? 30000.0 / 1001 : 25;
        const std::string Clip = Tmp / ("clip." + C.Extension);
        std::string Command = MakeSource(C.Rate, C.Seconds, C.Picture, C.Sound, C.Options, Clip);
        if (C.MidGop)
            Command += " && tail -c +$(( $(stat -c %s '" + Clip + "') / 188 / 3 * 188 + 1 )) '" + Clip + "' > '" +
                       Clip + ".cut' && mv '" + Clip + ".cut' '" + Clip + "'";
        if (C.CopyFor > 0)
            Command = MakeSource(C.Rate, C.Seconds, C.Picture, C.Sound, C.Options, Clip + ".src") +
                      " && ffmpeg -nostdin -loglevel error -y -ss " + std::to_string(C.CopyFrom) + " -i '" + Clip +
                      ".src' -t " + std::to_string(C.CopyFor) + " -c copy '" + Clip + "'";
        if (!C.Copied.empty())
            Command += " && ffmpeg -nostdin -loglevel error -y -i '" + Clip + "' -map 0:v -map 0:a -c copy " +
                       C.Copied + " '" + Clip + ".copy' && mv '" + Clip + ".copy' '" + Clip + "'";
        if (C.ThenFor > 0)
            Command += " && " +
                       MakeSource(C.Rate, C.ThenFor, C.ThenPicture, C.ThenSound,
                                  C.ThenOptions + " -output_ts_offset " + std::to_string(C.Seconds), Clip + ".then") +
                       " && cat '" + Clip + ".then' >> '" + Clip + "'";
        ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
        const std::vector<TFrame> Source = ReadFrames(Clip);
        ASSERT_FALSE(Source.empty());

        ASSERT_EQ(Convert(Clip, 0, 1), "");  // the one line
        ASSERT_EQ(Convert(Clip, 1, C.Count), "");
        EXPECT_EQ(Cut, C.Cut ? static_cast<size_t>(C.Count) + 1 : 0u) << "pieces and sound";
        EXPECT_EQ(Off, "");
        const std::string OneLine = Tmp / "0.mpg", Pieces = Tmp / "1.mpg";
        // Each title's streams, then its picture and sound, each read once.
        const TStreamsRead OneLineStreams = ReadStreams(OneLine, /*CountPackets=*/true),
                           PiecesStreams = ReadStreams(Pieces, /*CountPackets=*/true);
        const auto [OneLineFrames, OneLineBeeps] =
            FramesAndBeeps(OneLine, Rate, OneLineStreams.Ok ? OneLineStreams.SoundStart : 0);
        const auto [PiecesFrames, PiecesBeeps] =
            FramesAndBeeps(Pieces, Rate, PiecesStreams.Ok ? PiecesStreams.SoundStart : 0);

        // The pieces make the one line's frames.
        ASSERT_FALSE(OneLineFrames.empty());
        EXPECT_EQ(PiecesFrames.size(), OneLineFrames.size()) << "frames lost or repeated";
        int Differ = 0;
        for (size_t I = 0; I < std::min(PiecesFrames.size(), OneLineFrames.size()); ++I)
            if (PiecesFrames[I].Number != OneLineFrames[I].Number && Differ++ < 3)
                ADD_FAILURE() << "frame " << I << ": source frame " << PiecesFrames[I].Number << " in pieces, "
                              << OneLineFrames[I].Number << " in one line";

        for (const auto& [Title, Frames, Streams, TitleBeeps] :
             {std::tuple{OneLine, OneLineFrames, OneLineStreams, OneLineBeeps},
              std::tuple{Pieces, PiecesFrames, PiecesStreams, PiecesBeeps}}) {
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
                while (Expected + 1 < Source.size() &&
                       std::lround(Source[Expected + 1].Time * Rate) <= static_cast<long>(N))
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
            std::vector<double> Heard = TitleBeeps;
            for (double& B : Heard) B -= Streams.PictureStart;
            ASSERT_FALSE(Heard.empty());
            for (const double F : Seen) {
                if (F < Heard.front() - 0.5) continue;  // the sound has not started: no beep to pair
                const double Near = *std::min_element(
                    Heard.begin(), Heard.end(), [F](double A, double B) { return std::abs(A - F) < std::abs(B - F); });
                EXPECT_LE(std::abs(Near - F), 1.0 / Rate) << "flash at " << F << " s, beep at " << Near << " s";
            }
            // Its sound laid once, no longer than its picture: laid again from
            // the zero where the converter built its filters anew, a sound
            // ran on for as long again, its frames crammed at one time.
            EXPECT_LE(Streams.SoundPackets * 0.032, static_cast<double>(Frames.size()) / Rate + 0.5)
                << "the sound's AC-3 frames of 32 ms";
        }
        std::remove(OneLine.c_str());
        std::remove(Pieces.c_str());
    }
};

// Each row of the table of sources is a test of its own (and a test entry of
// its own), so that the rows run side by side, each within its own bound.
class SourceRows : public TitlePieces, public ::testing::WithParamInterface<TSourceRow> {};

// A row's test name: its name in letters, digits and underscores.
inline std::string RowTestName(const ::testing::TestParamInfo<TSourceRow>& Info) {
    std::string Name;
    for (const char* C = Info.param.Name; *C; ++C) Name += std::isalnum(static_cast<unsigned char>(*C)) ? *C : '_';
    return Name;
}

}  // namespace titlepieces
