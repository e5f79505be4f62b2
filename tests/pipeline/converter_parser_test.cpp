#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "core/globals.h"
#include "pipeline/conversion.h"
#include "pipeline/converter_parser.h"
#include "pipeline/field_order.h"
#include "pipeline/line_building.h"

namespace {

TEST(ConverterParser, DurationToMs) {
    struct {
        const char* text;
        int64_t ms;
    } cases[] = {
        {"00:01:00.00", 60000}, {"01:02:03.45", 3723450}, {"00:00:00.0005", 0}, {"00:00:00.0015", 2},
        {"x:01:00", 60000},     {"00:00", 0},             {"", 0},               {"00:00:02.50", 2500},
    };
    for (const auto& c : cases) EXPECT_EQ(DurationToMs(c.text), c.ms) << c.text;
}

TEST(ConverterParser, TextBetween) {
    struct {
        const char* text;
        const char* open;
        const char* close;
        const char* want;
    } cases[] = {
        {"Input #0, avi, from 'a b.avi':", "from '", "':", "a b.avi"},
        {"frame= 1 time=00:00:30.00 bitrate=1", " time=", " ", "00:00:30.00"},
        {"time= 12.5 x", " time=", " ", ""},  // a closing right after the opening is passed over
        {"x time=  3.0  y", " time=", " ", ""},
        {"no opening here", "from '", "':", ""},
        {"from 'unclosed", "from '", "':", ""},
        {"from '':", "from '", "':", ""},
        {"from 'x':", "from '", "':", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextBetween(c.text, c.open, c.close), c.want) << c.text;
}

TEST(ConverterParser, TimeValues) {
    struct {
        const char* text;
        bool ok;
        int64_t ms;
    } cases[] = {
        {"30.00", true, 30000},         {"00:00:30.00", true, 30000}, {"N/A", false, 0},
        {"10000000000.0", true, 0},     {"", false, 0},               {"1.0005", true, 1000},
        {"00:01:02.50", true, 62500},   {"abc", false, 0},
    };
    for (const auto& c : cases) {
        int64_t ms = -1;
        EXPECT_EQ(ReadTimeValue(c.text, ms), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ms, c.ms) << c.text;
        }
    }
}

// A file converted under the name "in clip.avi".
const TConverterNames Clip{{"in clip.avi"}, "/run/0.mpg"};

TEST(ConverterParser, ErrorRules) {
    struct {
        const char* line;
        const char* predecessor;
        bool error;
    } cases[] = {
        {"x: No audio or video streams available", "", true},
        {"av_interleaved_write_frame(): I/O error occured", "", true},
        {"Could not open file", "", true},
        {"Stream map '0:v:0' matches no streams.", "", true},
        {"To ignore this, add a trailing '?' to the map.", "Stream map '0' matches no streams.", false},
        {"Error while opening encoder", "", true},
        {"Error while decoding stream #0:0: Invalid data", "", false},
        {"  Error inside", "", false},
        {"error lower case", "", false},
        {"Conversion failed!", "  Stream #0:0 -> #0:0 (h264 -> mpeg2video)", true},
        {"[mpeg2video @ 0x55] too many threads", "  Stream #0:0 -> #0:0 (h264 -> mpeg2video)", false},
        {"Output #0, dvd, to 'out.mpg':", "  Stream #0:1 -> #0:1 (aac (native) -> ac3 (native))", false},
        {"  Stream #0:1 -> #0:1 (aac -> ac3)", "  Stream #0:0 -> #0:0 (h264 -> mpeg2video)", false},
        {"frame= 1 size= 0kB time=00:00:01.00", "  Stream #0:0 -> #0:0 (h264 -> mpeg2video)", false},
        {"Conversion failed!", "Stream mapping:", false},
        // A later version's line of its own after the mapping keeps its bracket.
        {"[vost#0:0/mpeg2video @ 0x55] Multiple -s options specified for stream 0",
         "  Stream #0:0 -> #0:0 (h264 -> mpeg2video)", false},
        // The output it cannot make or write, as 5.1 names it.
        {"/run/0.mpg: No such file or directory", "", true},
        // Later versions repeat an open's failure after the line that told
        // it, and once more after that: only the first tells.
        {"Error opening input file in clip.avi.", "[in#0 @ 0x55] Error opening input: Permission denied", false},
        {"Error opening input files: Permission denied", "Error opening input file in clip.avi.", false},
        {"Error opening output file /run/0.mpg.", "[out#0/dvd @ 0x55] Error opening output /run/0.mpg: Is a directory",
         false},
        // Where no line before told why, the first repetition does.
        {"Error opening output file /run/0.mpg.", "[out#0/dvd @ 0x55] Output file does not contain any stream", true},
        {"Error opening output files: Invalid argument", "Error opening output file /run/0.mpg.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsConverterErrorLine(c.line, c.predecessor, Clip), c.error) << c.line;
}

// What the converter says of the file it converts: the damage of a recording
// it goes on through, packet by packet, is kept for the log; anything else it
// says of the file fails it, whatever the reason: a read that fails mid-file
// (a share gone, a medium pulled out) ends its title there. Each version says
// it in its own words (5.1 "<source>: ...", 6.1 and 7.1 "[in#0/<format> @
// 0x...] ..."), read alike.
TEST(ConverterParser, LinesAboutTheSource) {
    enum Kind { None, Error, Warning };
    struct {
        const char* line;
        Kind kind;
    } cases[] = {
        {"in clip.avi: No such file or directory", Error},
        {"in clip.avi: Permission denied", Error},
        {"in clip.avi: Is a directory", Error},
        {"in clip.avi: Invalid data found when processing input", Error},  // empty, garbage, no index
        {"in clip.avi: could not find codec parameters", Error},
        {"in clip.avi: Input/output error", Error},
        {"in clip.avi: Stale file handle", Error},
        {"in clip.avi: Transport endpoint is not connected", Error},
        {"in clip.avi: No such device", Error},
        {"in clip.avi: Cannot allocate memory", Error},
        {"[in#0 @ 0x5555772d0fc0] Error opening input: No such file or directory", Error},
        {"[in#0/mpegts @ 0x555560d94fc0] Error during demuxing: Stale file handle", Error},
        {"[in#0/mpegts @ 0x555560d94fc0] Error retrieving a packet from demuxer: Stale file handle", Error},
        {"[in#0/mpeg @ 0x55557ddc8fc0] could not find codec parameters", Error},
        {"in clip.avi: corrupt input packet in stream 0", Warning},
        {"in clip.avi: corrupt input packet in stream 1", Warning},
        {"in clip.avi: corrupt decoded frame in stream 0", Warning},
        {"in clip.avi: could not seek to position 12.345", Warning},
        {"[in#0/mpegts @ 0x5555949bdfc0] corrupt input packet in stream 1", Warning},
        {"[in#0/mpegts @ 0x5555949bdfc0] could not seek to position 12.345", Warning},
        {"[vist#0:0/h264 @ 0x5555949bdfc0] corrupt decoded frame", Warning},
        {"[vist#0:0/h264 @ 0x5555949bdfc0] [dec:h264 @ 0x555594ad2bc0] corrupt decoded frame", Warning},
        {"[mpegts @ 0x558d47b75900] Packet corrupt (stream = 1, dts = 2287978).", Warning},
        {"Error while decoding stream #0:1: Invalid data found when processing input", Warning},
        {"[aist#0:1/mp2 @ 0x555594ae3a00] Error submitting packet to decoder: Invalid data found when processing input",
         Warning},
        {"[aist#0:1/mp2 @ 0x555594ae3a00] [dec:mp2 @ 0x555594ad2bc0] Error submitting packet to decoder: Invalid data "
         "found when processing input",
         Warning},
        {"[vist#0:0/h264 @ 0x555594ae3a00] Decoding error: Invalid data found when processing input", Warning},
        {"[dvd @ 0x55b6ce166240] Non-monotonous DTS in output stream 0:1; previous: 2700000, current: 2697120; "
         "changing to 2700001. This may result in incorrect timestamps in the output file.",
         Warning},
        {"other.avi: No such file or directory", None},
        {"in clip.avi.ts: No such file or directory", None},
        // An input the line does not have.
        {"[in#1/nut @ 0x55558c894bc0] Error during demuxing: Input/output error", None},
        {"[mpeg2video @ 0x5581f0c2a6c0] rc buffer underflow", None},
        {"frame= 1500 fps=545 q=2.0 Lsize=    5254kB time=00:01:00.00 bitrate= 717.3kbits/s speed=21.8x", None},
        {"[out#0/dvd @ 0x555594aecc40] video:2971KiB audio:1094KiB subtitle:0KiB other streams:0KiB global "
         "headers:0KiB muxing overhead: 3.924996%",
         None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsConverterErrorLine(c.line, "", Clip), c.kind == Error) << c.line;
        EXPECT_EQ(IsConverterWarningLine(c.line, Clip), c.kind == Warning) << c.line;
    }
}

// Later versions' lines in the first one's words, which name the input or the
// output where 5.1 did; lines that have none keep their brackets.
TEST(ConverterParser, LaterVersionsLinesInTheFirstOnesWords) {
    const TConverterNames Join{{"concat:/run/0-0.m2v|/run/0-1.m2v", "/run/0-sound.nut"}, "/run/0.mpg"};
    struct {
        const char* line;
        const char* plain;
    } cases[] = {
        {"[in#0 @ 0x55555902f080] Error opening input: No such file or directory",
         "concat:/run/0-0.m2v|/run/0-1.m2v: No such file or directory"},
        {"[in#0/mpegvideo @ 0x555579cec080] Error during demuxing: Stale file handle",
         "concat:/run/0-0.m2v|/run/0-1.m2v: Stale file handle"},
        {"[in#1/nut @ 0x55558c894bc0] Error during demuxing: Input/output error",
         "/run/0-sound.nut: Input/output error"},
        {"[aist#1:0/ac3 @ 0x1] [dec:ac3 @ 0x2] Error submitting EOF to decoder: Invalid data found when processing "
         "input",
         "Error while decoding stream #1:0: Invalid data found when processing input"},
        {"[vist#0:0/mpeg2video @ 0x1] corrupt decoded frame",
         "concat:/run/0-0.m2v|/run/0-1.m2v: corrupt decoded frame in stream 0"},
        // A write the output refused, as 5.1 tells it: no failure yet, which
        // the trailer's and the file's lines after it tell.
        {"[vost#0:0/copy @ 0x555583433a00] Error submitting a packet to the muxer: No space left on device",
         "av_interleaved_write_frame(): No space left on device"},
        {"[out#0/dvd @ 0x555583433200] Error writing trailer: No space left on device",
         "Error writing trailer of /run/0.mpg: No space left on device"},
        {"[out#0/dvd @ 0x555583433200] Error closing file: No space left on device",
         "Error closing file /run/0.mpg: No space left on device"},
        {"[out#0/dvd @ 0x555592494440] Error opening output /run/0.mpg: No such file or directory",
         "/run/0.mpg: No such file or directory"},
        {"[vost#0:0/mpeg2video @ 0x55558b70fb00] Error while opening encoder - maybe incorrect parameters such as "
         "bit_rate, rate, width or height.",
         "Error while opening encoder - maybe incorrect parameters such as bit_rate, rate, width or height."},
        // Lines that only follow one that told the failure.
        {"[out#0/dvd @ 0x555583433200] Error muxing a packet", nullptr},
        {"[vf#0:0 @ 0x55558b70e680] Error sending frames to consumers: Invalid argument", nullptr},
        {"[out#0/dvd @ 0x555583433200] Task finished with error code: -28 (No space left on device)", nullptr},
        // The converter's own notes, the libraries' lines, and what names none of its files.
        {"[out#0/dvd @ 0x1] Codec AVOption b (set bitrate (in bits/s)) has not been used for any stream.", nullptr},
        {"[mpegts @ 0x5555949be280] Packet corrupt (stream = 1, dts = 846929).", nullptr},
        {"[Parsed_idet_1 @ 0x7fc384003240] Multi frame detection: TFF:   100 BFF:     0 Progressive:     0", nullptr},
        {"[out_#0:0 @ 0x7fe79c01ddc0] 100 buffers queued in out_#0:0, something may be wrong.", nullptr},
        {"[in#2/nut @ 0x1] Error during demuxing: Input/output error", nullptr},
        {"[out#1/dvd @ 0x1] Error writing trailer: No space left on device", nullptr},
        {"[in#0 @ 0x55555902f080]Error opening input: No such file", nullptr},
        {"[in#0 @ nowhere] Error opening input: No such file", nullptr},
        {"concat:/run/0-0.m2v|/run/0-1.m2v: Stale file handle", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(PlainConverterLine(c.line, Join), c.plain ? c.plain : c.line) << c.line;
    // The title's one line writes its title as its second output, after every
    // stream copied to nothing: the title's lines name it, the copy's none.
    const TConverterNames OneLine{{"in clip.avi"}, "/run/0.mpg", 1};
    EXPECT_EQ(PlainConverterLine("[out#1/dvd @ 0x1] Error writing trailer: No space left on device", OneLine),
              "Error writing trailer of /run/0.mpg: No space left on device");
    const std::string Copy = "[out#0/null @ 0x1] Error writing trailer: Invalid argument";
    EXPECT_EQ(PlainConverterLine(Copy, OneLine), Copy);
}

std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(TESSARO_TEST_DATA) + "/pipeline/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fixture of captured lines: its rows by name ("=== <name> exit <status>").
std::map<std::string, std::string> CapturedRows(const char* File) {
    std::map<std::string, std::string> Rows;
    std::istringstream In(ReadFixture(File));
    std::string* Row = nullptr;
    for (std::string Line; std::getline(In, Line);) {
        if (Line.rfind("=== ", 0) == 0) {
            Row = &Rows[Line.substr(4, Line.find(' ', 4) - 4)];
        } else if (Row) {
            *Row += Line + "\n";
        }
    }
    return Rows;
}

// The job, piece or join a row's lines came from, as the program reads them.
struct TCapturedRow {
    const char* Name;
    const char* RunDir;
    int Number;
    const char* Source;
    enum { Title, Thumbnail, Piece, Sound, Join } From;
    int PieceIndex;  // a picture's piece's
    // The first line the user is shown of its failure, for 5.1, 6.1 and 7.1;
    // "" where the row does not fail.
    std::string Shown[3];
    // Every error line says the same: one box, or the same box again.
    bool OneReason;
};

class ConverterVersions : public ::testing::Test {
protected:
    void SetUp() override { Saved = Options; }
    void TearDown() override { Options = Saved; }
    TOptions Saved;
};

// The lines each version prints of the program's kinds of lines (a title in
// one line, a thumbnail, a picture's and the sound's piece, a join) on a good
// file, a read that fails mid-file (the converter takes it for the file's end
// and exits 0), a file missing, locked, not a video or without streams, a
// damaged recording, a full disk, a join whose read of a piece fails: read
// through the program's reading, each version's row fails or passes alike,
// and tells the user the same reason.
TEST_F(ConverterVersions, EachVersionsLinesAreReadAlike) {
    const std::string None, NoSpace = "No space left on device";
    const std::string Stale = "share recording.ts: Stale file handle",
                      Missing = "missing file.avi: No such file or directory", Locked = "locked.ts: Permission denied",
                      Garbage = "broken.mp4: Invalid data found when processing input",
                      NoStreams = "no streams.ts: could not find codec parameters",
                      NoneToMap = "Stream map '0' matches no streams.",
                      Full = "Error writing trailer of /full/0.mpg: " + NoSpace,
                      JoinPiece = "concat:6-0.m2v|6-1.m2v: Stale file handle",
                      JoinSound = "6-sound.nut: Input/output error";
    using Row = TCapturedRow;
    const TCapturedRow Rows[] = {
        {"convert_ok", "/run/", 0, "clip.mp4", Row::Title, 0, {None, None, None}, false},
        {"thumbnail_ok", "/run/", 0, "clip.mp4", Row::Thumbnail, 0, {None, None, None}, false},
        {"convert_stale_read", "/run/", 1, "share recording.ts", Row::Title, 0, {Stale, Stale, Stale}, true},
        {"convert_missing", "/run/", 2, "missing file.avi", Row::Title, 0, {Missing, Missing, Missing}, true},
        {"convert_permission_denied", "/run/", 2, "locked.ts", Row::Title, 0, {Locked, Locked, Locked}, true},
        {"convert_invalid_data", "/run/", 3, "broken.mp4", Row::Title, 0, {Garbage, Garbage, Garbage}, true},
        // 6.1 opens a program stream of no streams and finds none to map: it
        // tells so, then that the options of the copy to nothing failed.
        {"convert_no_codec_parameters",
         "/run/",
         4,
         "no streams.ts",
         Row::Title,
         0,
         {NoStreams, NoneToMap, NoStreams},
         false},
        {"convert_corrupt_packet", "/run/", 5, "damaged recording.ts", Row::Title, 0, {None, None, None}, false},
        // The refused write names no file and tells no failure, in each
        // version's words; the trailer's line after it does.
        {"convert_full_disk", "/full/", 0, "share recording.ts", Row::Title, 0, {Full, Full, Full}, false},
        {"piece_ok1", "/run/", 6, "clip.mp4", Row::Piece, 1, {None, None, None}, false},
        {"piece_damaged", "/run/", 5, "damaged recording.ts", Row::Piece, 1, {None, None, None}, false},
        // A piece's lines name the title, not the piece.
        {"piece_full_disk", "/full/", 0, "share recording.ts", Row::Piece, 0, {Full, Full, Full}, false},
        {"sound_ok", "/run/", 6, "clip.mp4", Row::Sound, 0, {None, None, None}, false},
        {"join_ok", "", 6, "clip.mp4", Row::Join, 0, {None, None, None}, false},
        {"join_piece_read_fails", "", 6, "clip.mp4", Row::Join, 0, {JoinPiece, JoinPiece, JoinPiece}, true},
        {"join_sound_read_fails", "", 6, "clip.mp4", Row::Join, 0, {JoinSound, JoinSound, JoinSound}, true},
        {"join_full_disk", "/full/", 0, "clip.mp4", Row::Join, 0, {Full, Full, Full}, false},
        // A thumbnail has no trailer: it fails by its end alone, and the
        // title's line stays the file's cause.
        {"thumbnail_full_disk", "/full/", 0, "clip.mp4", Row::Thumbnail, 0, {None, None, None}, false},
        {"convert_underflow", "/run/", 7, "noise", Row::Title, 0, {None, None, None}, false},
    };
    const char* Files[] = {"ffmpeg5_lines.txt", "ffmpeg6_lines.txt", "ffmpeg7_lines.txt"};
    for (int V = 0; V < 3; ++V) {
        SCOPED_TRACE(Files[V]);
        const std::map<std::string, std::string> Captured = CapturedRows(Files[V]);
        for (const TCapturedRow& R : Rows) {
            SCOPED_TRACE(R.Name);
            const auto Found = Captured.find(R.Name);
            ASSERT_NE(Found, Captured.end());
            Options.RunDir = R.RunDir;
            Options.VideoFormat = 0;
            TConvertJob Job;
            Job.Number = R.Number;
            Job.Source = R.Source;
            // The join's pieces: the two pictures' and the sound's.
            for (const int Index : {0, 1, static_cast<int>(TConvertPiece::Sound)})
                if (R.From == TCapturedRow::Join || (R.From == TCapturedRow::Piece && Index == R.PieceIndex) ||
                    (R.From == TCapturedRow::Sound && Index == TConvertPiece::Sound)) {
                    Job.Pieces.push_back(std::make_unique<TConvertPiece>());
                    Job.Pieces.back()->Index = Index;
                }
            const bool Thumbnail = R.From == TCapturedRow::Thumbnail;
            TConvertPiece* Piece =
                R.From == TCapturedRow::Piece || R.From == TCapturedRow::Sound ? Job.Pieces.front().get() : nullptr;
            const std::string& Text = Found->second;
            std::string Pending;
            std::vector<std::string> Errors;
            for (const TOutputLine& L : BuildOutputLines(Text.data(), static_cast<int>(Text.size()), true, Pending)) {
                const bool Error =
                    Thumbnail ? IsConverterErrorLine(L.Line, L.Predecessor, ConverterLineNames(Job, nullptr, Thumbnail))
                              : ParseConverterLine(Job, L.Line, L.Predecessor, 0, Piece).Error;
                if (Error) Errors.push_back(ShownConverterLine(Job, L.Line, Piece, Thumbnail));
            }
            const std::string& Want = R.Shown[V];
            if (Want.empty()) {
                EXPECT_TRUE(Errors.empty()) << ::testing::PrintToString(Errors);
                continue;
            }
            ASSERT_FALSE(Errors.empty());
            EXPECT_EQ(Errors.front(), Want);
            if (R.OneReason)
                for (const std::string& E : Errors) EXPECT_EQ(E, Want);
        }
    }
}

// What the rows tell beside failures, on every version: the header's length,
// the progress, the damage kept for the log in the first one's words, the
// encoder's notes of a buffer run dry, a picture's piece's frames, idet's
// counts.
TEST_F(ConverterVersions, HeaderProgressAndNotesAreReadAlike) {
    const char* Files[] = {"ffmpeg5_lines.txt", "ffmpeg6_lines.txt", "ffmpeg7_lines.txt"};
    auto Read = [](TConvertJob& Job, const std::string& Text, TConvertPiece* Piece) {
        std::string Pending;
        std::vector<std::string> Warnings;
        for (const TOutputLine& L : BuildOutputLines(Text.data(), static_cast<int>(Text.size()), true, Pending))
            if (ParseConverterLine(Job, L.Line, L.Predecessor, 0, Piece).Warning)
                Warnings.push_back(ShownConverterLine(Job, L.Line, Piece));
        return Warnings;
    };
    for (const char* File : Files) {
        SCOPED_TRACE(File);
        std::map<std::string, std::string> Captured = CapturedRows(File);
        Options.RunDir = "/run/";
        Options.VideoFormat = 0;
        {
            TConvertJob Job;
            Job.Number = 0;
            Job.Source = "clip.mp4";
            Read(Job, Captured["convert_ok"], nullptr);
            EXPECT_EQ(Job.InputName, "clip.mp4");
            EXPECT_EQ(Job.DurationMs, 3000);
            // 7.1's last progress line, with the copy to nothing beside the
            // title, tells 2.92 s of the 3.
            EXPECT_NEAR(Job.PositionMs, 3000, 100);
            EXPECT_GE(Job.FilePercent, 97);
        }
        {
            TConvertJob Job;
            Job.Number = 5;
            Job.Source = "damaged recording.ts";
            const std::vector<std::string> Warnings = Read(Job, Captured["convert_corrupt_packet"], nullptr);
            const auto Has = [&](const std::string& Line) {
                return std::find(Warnings.begin(), Warnings.end(), Line) != Warnings.end();
            };
            EXPECT_TRUE(Has("damaged recording.ts: corrupt input packet in stream 1"))
                << ::testing::PrintToString(Warnings);
            EXPECT_TRUE(Has("Error while decoding stream #0:1: Invalid data found when processing input"))
                << ::testing::PrintToString(Warnings);
            EXPECT_EQ(Job.DurationMs, 20010);
            EXPECT_FALSE(Job.Failed);
        }
        {
            TConvertJob Job;
            Job.Number = 7;
            Job.Source = "noise";
            Read(Job, Captured["convert_underflow"], nullptr);
            EXPECT_GE(Job.TitleUnderflows, 2);
        }
        // The time a piece that seeks tells lags behind its frames (7.1's
        // stays 0): it has come as far as the frames it made.
        for (const auto& [Row, Number, Frames] :
             {std::tuple{"piece_ok1", 6, 35}, std::tuple{"piece_damaged", 5, 185}}) {
            SCOPED_TRACE(Row);
            TConvertJob Job;
            Job.Number = Number;
            Job.Source = "clip.mp4";
            Job.Pieces.push_back(std::make_unique<TConvertPiece>());
            Job.Pieces.back()->Index = 1;
            Read(Job, Captured[Row], Job.Pieces.back().get());
            EXPECT_EQ(Job.Pieces.back()->PositionMs, Frames * 40);
            EXPECT_EQ(Job.PositionMs, Frames * 40);
        }
        TFieldCounts Counts;
        ASSERT_TRUE(ReadFieldCounts(Captured["fields_idet"], Counts, /*Idet=*/true));
        EXPECT_EQ(Counts.Tff, 100);
        EXPECT_EQ(Counts.Bff, 0);
        EXPECT_EQ(Counts.Progressive, 0);
    }
}

}  // namespace
