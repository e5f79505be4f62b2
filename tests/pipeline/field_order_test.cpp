// Whether a source is interlaced and which field comes first: from what its
// pictures carry (the decoded frames' flags, else ffmpeg's idet counts), the
// probe's word where they agree with it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "pipeline/field_order.h"
#include "pipeline/source_list.h"
#include "platform/classlib/threads.h"
#include "platform/media/frame_flags.h"
#include "tests/held_read.h"
#include "tests/require_tool.h"
#include "tests/process_freezer.h"
#include "tests/process_state.h"
#include "tests/temp_folder.h"

void PrintTo(TFieldOrder Fields, std::ostream* Out) {
    const char* Names[] = {"unknown", "progressive", "top first", "bottom first"};
    *Out << Names[static_cast<int>(Fields)];
}

namespace {

TFileItem Probed(const char* ScanType, const char* ScanOrder, const char* VideoCount = "1") {
    TFileItem Item;
    Item.VideoCount = VideoCount;
    Item.ScanType = ScanType;
    Item.ScanOrder = ScanOrder;
    return Item;
}

TEST(FieldOrder, TheScanTypeAndOrderSayTheFields) {
    const auto U = TFieldOrder::Unknown, P = TFieldOrder::Progressive, T = TFieldOrder::TopFirst,
               B = TFieldOrder::BottomFirst;
    const struct {
        const char* ScanType;
        const char* ScanOrder;
        TFieldOrder Fields;
    } Cases[] = {
        {"Interlaced", "TFF", T},            // an HDV or AVCHD camera
        {"Interlaced", "BFF", B},            // DV
        {"MBAFF", "TFF", T},                 // H.264 coding fields and frames in one picture
        {"Progressive", "", P},              // a phone
        {"Progressive", "2:3 Pulldown", P},  // film flagged for NTSC: whole pictures
        {"Progressive", "TFF", T},           // fields in their order, whatever the scan type says
        {" Interlaced ", " BFF ", B},        // blanks round them
        {"Interlaced", "", T},               // fields without their order: top first
        {"Mixed", "", T},
        {"", "", U},
        {"", "BFF", B},
    };
    for (const auto& C : Cases) {
        const TFileItem Item = Probed(C.ScanType, C.ScanOrder);
        EXPECT_EQ(SourceFieldOrder(Item), C.Fields) << C.ScanType << "/" << C.ScanOrder;
        // The pictures of every video are read, whatever the probe said.
        EXPECT_TRUE(FieldsToBeRead(Item)) << C.ScanType << "/" << C.ScanOrder;
    }
    // Sound alone asks nothing of its pictures.
    EXPECT_FALSE(FieldsToBeRead(Probed("", "", "")));
    EXPECT_FALSE(FieldsToBeRead(Probed("", "", "0")));
}

TEST(FieldOrder, ThePicturesFlagsAndElseIdetDecideTheFields) {
    // The decoded frames' flags as showinfo tells them (a frame's line, then
    // its colours'), then idet's counts.
    const char* Output =
        "Input #0, avi, from 'a.avi':\n"
        "[Parsed_showinfo_0 @ 0x55d0] config in time_base: 1/25, frame_rate: 25/1\n"
        "[Parsed_showinfo_0 @ 0x55d0] n:   0 pts:      0 pts_time:0       pos:     5720 fmt:yuv420p sar:16/15 "
        "s:720x576 i:B iskey:1 type:I checksum:B707B182 plane_checksum:[F6CB99C7 88788BD6 88788BD6]\n"
        "[Parsed_showinfo_0 @ 0x55d0] color_range:unknown color_space:unknown color_primaries:unknown\n"
        // As the read asks for it, without its checksums.
        "[Parsed_showinfo_0 @ 0x55d0] n:   1 pts:      1 pts_time:0.04    pos:   150008 fmt:yuv420p sar:16/15 "
        "s:720x576 i:B iskey:1 type:I \n"
        "[Parsed_showinfo_0 @ 0x55d0] n:   2 pts:      2 pts_time:0.08    pos:   294296 fmt:yuv420p sar:16/15 "
        "s:720x576 i:T iskey:1 type:I checksum:E01C9A5D\n"
        "[Parsed_showinfo_0 @ 0x55d0] n:   3 pts:      3 pts_time:0.12    pos:   438584 fmt:yuv420p sar:16/15 "
        "s:720x576 i:P iskey:1 type:I checksum:E01C9A5E\n"
        "[Parsed_idet_1 @ 0x55d0] Repeated Fields: Neither:    50 Top:     0 Bottom:     0\n"
        "[Parsed_idet_1 @ 0x55d0] Single frame detection: TFF:    30 BFF:     1 Progressive:     9 Undetermined:    "
        "10\n"
        "[Parsed_idet_1 @ 0x55d0] Multi frame detection: TFF:    44 BFF:     2 Progressive:     4 Undetermined:     "
        "0\n";
    TFieldCounts Counts;
    ASSERT_TRUE(ReadFieldCounts(Output, Counts, /*Idet=*/true));
    EXPECT_EQ(Counts.Tff, 44);
    EXPECT_EQ(Counts.Bff, 2);
    EXPECT_EQ(Counts.Progressive, 4);
    EXPECT_EQ(Counts.FlaggedBff, 2);
    EXPECT_EQ(Counts.FlaggedTff, 1);
    EXPECT_EQ(Counts.FlaggedProgressive, 1);
    EXPECT_EQ(Counts.Frames, 4);
    // Read without idet, the frames' flags alone.
    TFieldCounts Flags;
    ASSERT_TRUE(ReadFieldCounts(std::string(Output).substr(0, std::string(Output).find("[Parsed_idet")), Flags,
                                /*Idet=*/false));
    EXPECT_EQ(Flags.FlaggedBff, 2);
    EXPECT_EQ(Flags.Frames, 4);
    EXPECT_EQ(Flags.Tff + Flags.Bff + Flags.Progressive, 0);
    for (const char* Bad : {"", "Conversion failed!\n", "Multi frame detection: TFF: x BFF: 1 Progressive: 2\n",
                            "Multi frame detection: TFF: -3 BFF: 1 Progressive: 2\n"}) {
        TFieldCounts Left{7, 8, 9};
        EXPECT_FALSE(ReadFieldCounts(Bad, Left, /*Idet=*/true)) << Bad;
        EXPECT_FALSE(ReadFieldCounts(Bad, Left, /*Idet=*/false)) << Bad;
        EXPECT_EQ(Left.Tff, 7) << Bad;
    }

    // {idet's TFF, BFF, progressive, the frames flagged TFF, BFF, progressive}
    const struct {
        const char* Name;
        const char* ScanType;  // as probed
        const char* ScanOrder;
        TFieldCounts Counts;
        const char* NewType;
        const char* NewOrder;
    } Cases[] = {
        // The frames' flags win over the container's or the stream's word.
        {"DV in AVI, probed progressive", "Progressive", "", {0, 120, 0, 0, 120, 0}, "Interlaced", "BFF"},
        {"H.264 bottom first, its stream read as top first",
         "MBAFF",
         "TFF",
         {0, 118, 2, 0, 120, 0},
         "Interlaced",
         "BFF"},
        {"MPEG-2 top first", "Interlaced", "TFF", {110, 0, 10, 120, 0, 0}, "Interlaced", "TFF"},
        {"flags win over idet", "", "", {100, 0, 20, 0, 120, 0}, "Interlaced", "BFF"},
        {"most frames flagged bottom first", "", "", {0, 0, 120, 50, 70, 0}, "Interlaced", "BFF"},
        // Flagged progressive, the probe agreeing: progressive, whatever idet reads.
        {"a phone", "Progressive", "", {100, 0, 20, 0, 0, 120}, "Progressive", ""},
        {"film pulled down", "Progressive", "2:3 Pulldown", {0, 0, 120, 0, 0, 120}, "Progressive", "2:3 Pulldown"},
        // Flagged progressive, the probe saying nothing or fields: idet decides.
        {"VP9 fields", "", "", {44, 2, 4, 0, 0, 50}, "Interlaced", "TFF"},
        {"VP9 fields bottom first", "", "", {3, 40, 7, 0, 0, 50}, "Interlaced", "BFF"},
        {"VP9 frames", "", "", {5, 5, 40, 0, 0, 50}, "Progressive", ""},
        {"no more interlaced than progressive", "", "", {10, 10, 20, 0, 0, 40}, "Progressive", ""},
        {"fields probed, idet reads frames", "Interlaced", "TFF", {2, 1, 117, 0, 0, 120}, "Progressive", ""},
        {"fields probed, idet reads them bottom first",
         "Interlaced",
         "TFF",
         {0, 100, 20, 0, 0, 120},
         "Interlaced",
         "BFF"},
        {"fields without an order probed", "Interlaced", "", {30, 0, 20, 0, 0, 50}, "Interlaced", "TFF"},
        {"flags not told, idet reads fields", "", "", {0, 30, 20}, "Interlaced", "BFF"},
        // Nothing read: the probe's word stays.
        {"nothing read", "", "", {}, "", ""},
        {"nothing read of a probed order", "MBAFF", "TFF", {}, "MBAFF", "TFF"},
    };
    for (const auto& C : Cases) {
        TFileItem Item = Probed(C.ScanType, C.ScanOrder);
        ApplyFieldCounts(C.Counts, Item);
        EXPECT_EQ(Item.ScanType, C.NewType) << C.Name;
        EXPECT_EQ(Item.ScanOrder, C.NewOrder) << C.Name;
    }
}

TEST(FieldOrder, AConverterThatReadsNothingLeavesTheFieldsOpen) {
    const TOptions Saved = Options;
    for (const char* Converter : {"/nonexistent/moxilon.dll", "/bin/true", "/bin/false"}) {
        Options.ConverterFile = Converter;
        TFileItem Item = Probed("", "");
        DetectFieldOrder("/v/clip.webm", Item);
        EXPECT_EQ(Item.ScanType, "") << Converter;
        EXPECT_EQ(Item.ScanOrder, "") << Converter;
        EXPECT_EQ(SourceFieldOrder(Item), TFieldOrder::Unknown) << Converter;
    }
    Options = Saved;
}

// A showinfo line about frame N flagged Flag ('T', 'B', 'P'), as the read asks for it.
std::string FrameLine(int N, char Flag) {
    return "[Parsed_showinfo_0 @ 0x55d0] n:" + std::to_string(N) + " pts:" + std::to_string(N) +
           " pts_time:0 pos:-1 fmt:yuv420p sar:1/1 s:720x576 i:" + Flag + " iskey:0 type:P \n";
}

std::string IdetLine(int Tff, int Bff, int Progressive) {
    return "[Parsed_idet_1 @ 0x55d0] Multi frame detection: TFF: " + std::to_string(Tff) +
           " BFF: " + std::to_string(Bff) + " Progressive: " + std::to_string(Progressive) + " Undetermined: 0\n";
}

// Where the picture's size changes, the converter builds its filters again:
// the new showinfo counts from 0 again, each idet tells its own frames.
// Every frame counts in the order it came, up to the frames read.
TEST(FieldOrder, AGraphBuiltAgainMidReadCountsEveryFrameOnce) {
    std::string Output;
    for (int N = 0; N < 30; ++N) Output += FrameLine(N, 'B');
    Output += IdetLine(0, 25, 5);
    for (int N = 0; N < FieldDetectionFrames; ++N) Output += FrameLine(N, 'T');
    Output += IdetLine(80, 2, 10);
    TFieldCounts Counts;
    ASSERT_TRUE(ReadFieldCounts(Output, Counts, /*Idet=*/true));
    EXPECT_EQ(Counts.Frames, FieldDetectionFrames);
    EXPECT_EQ(Counts.FlaggedBff, 30);
    EXPECT_EQ(Counts.FlaggedTff, FieldDetectionFrames - 30);
    EXPECT_EQ(Counts.Tff, 80);
    EXPECT_EQ(Counts.Bff, 27);
    EXPECT_EQ(Counts.Progressive, 15);
}

// A read ends as soon as its first frames decide: whatever the frames after
// them carry and idet reads, what the fields become is what they make of
// them alone. Every sequence of flags of a short read, every place it could
// end, each probe.
TEST(FieldOrder, AReadEndedOnceDecidedGivesWhatTheWholeReadGives) {
    constexpr int Total = 5;
    const char Flags[] = {'T', 'B', 'P', '?'};
    const TFieldCounts IdetReads[] = {{0, 0, 0}, {4, 0, 1}, {0, 4, 1}, {1, 1, 3}, {2, 2, 1}};
    const auto Add = [](TFieldCounts& C, char Flag) {
        ++C.Frames;
        if (Flag == 'T') ++C.FlaggedTff;
        if (Flag == 'B') ++C.FlaggedBff;
        if (Flag == 'P') ++C.FlaggedProgressive;
    };
    const auto Fields = [](TFileItem Item, const TFieldCounts& C) {
        ApplyFieldCounts(C, Item);
        return Item.ScanType + "/" + Item.ScanOrder;
    };
    for (const TFileItem& Probe : {Probed("Progressive", ""), Probed("Interlaced", "TFF"), Probed("", "")}) {
        const bool Idet = FieldsReadWithIdet(Probe);
        int Ended = 0;
        for (int Sequence = 0; Sequence < 1 << (2 * Total); ++Sequence) {
            const auto FlagAt = [&](int I) { return Flags[(Sequence >> (2 * I)) & 3]; };
            TFieldCounts Whole;
            for (int I = 0; I < Total; ++I) Add(Whole, FlagAt(I));
            TFieldCounts Begun;
            for (int Read = 0; Read <= Total; ++Read) {
                if (FieldCountsDecided(Begun, Total, Idet)) {
                    ++Ended;
                    for (const TFieldCounts& IdetRead : IdetReads) {
                        TFieldCounts Later = Whole;
                        Later.Tff = IdetRead.Tff, Later.Bff = IdetRead.Bff, Later.Progressive = IdetRead.Progressive;
                        EXPECT_EQ(Fields(Probe, Begun), Fields(Probe, Later))
                            << Probe.ScanType << ": ended after " << Read << " frames of sequence " << Sequence;
                    }
                    break;
                }
                if (Read < Total) Add(Begun, FlagAt(Read));
            }
            // Without idet, the whole read gives what it gives with it.
            if (!Idet)
                for (const TFieldCounts& IdetRead : IdetReads) {
                    TFieldCounts Later = Whole;
                    Later.Tff = IdetRead.Tff, Later.Bff = IdetRead.Bff, Later.Progressive = IdetRead.Progressive;
                    EXPECT_EQ(Fields(Probe, Whole), Fields(Probe, Later)) << Probe.ScanType << " " << Sequence;
                }
        }
        EXPECT_GT(Ended, 0) << Probe.ScanType;
    }

    // Where the read ends early: a phone's first frames, a DV file's, and what must be read whole.
    const struct {
        const char* Name;
        bool Idet;
        TFieldCounts Counts;
        bool Decided;
    } Cases[] = {
        {"half flagged progressive, the probe agreeing", false, {0, 0, 0, 0, 0, 60, 60}, true},
        {"less than half flagged progressive", false, {0, 0, 0, 0, 0, 59, 59}, false},
        {"more than half flagged bottom first", true, {0, 0, 0, 0, 61, 0, 61}, true},
        {"more than half flagged top first", true, {0, 0, 0, 61, 0, 0, 61}, true},
        {"flagged progressive, idet to read", true, {0, 0, 0, 0, 0, 119, 119}, false},
        {"interlaced, its order still open", true, {0, 0, 0, 40, 30, 0, 70}, false},
        {"all read, idet's counts to come", true, {0, 0, 0, 0, 0, 120, 120}, false},
        {"all read without idet", false, {0, 0, 0, 0, 0, 120, 120}, true},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(FieldCountsDecided(C.Counts, FieldDetectionFrames, C.Idet), C.Decided) << C.Name;
}

// The flags decoded here, where no idet is asked, are those the converter's
// showinfo tells of the same frames: a phone's progressive H.264, H.264 and
// MPEG-2 coded as fields top or bottom first, and DV (bottom first); and the
// fields a read of them gives, the probe saying progressive.
TEST(FieldOrder, TheFlagsReadHereAreThoseTheConverterTells) {
    REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
    TTempFolder Tmp{"field-order-here"};
    const std::string Pictures = "-f lavfi -i testsrc=size=320x240:rate=25:duration=1.28 ";
    const struct {
        const char* Name;
        std::string Make;
        const char* Fields;
        int Frames;  // read by ReadFieldOrder
    } Cases[] = {
        {"phone.mp4", Pictures + "-c:v libx264 -preset ultrafast -pix_fmt yuv420p", "Progressive/", 12},
        {"top.mp4", Pictures + "-vf setfield=tff -c:v libx264 -preset ultrafast -pix_fmt yuv420p -flags +ildct+ilme",
         "Interlaced/TFF", 32},
        {"bottom.mp4", Pictures + "-vf setfield=bff -c:v libx264 -preset ultrafast -pix_fmt yuv420p -flags +ildct+ilme",
         "Interlaced/BFF", 32},
        {"top.mpg", Pictures + "-c:v mpeg2video -flags +ildct+ilme -top 1", "Interlaced/TFF", 32},
        {"dv.avi", "-f lavfi -i testsrc=size=720x576:rate=25:duration=1.28 -c:v dvvideo -pix_fmt yuv420p",
         "Interlaced/BFF", 32},
    };
    for (const auto& C : Cases) {
        const std::string Clip = Tmp / C.Name;
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y " + C.Make + " '" + Clip + "'").c_str()), 0)
            << C.Name;
        media::TFrameFlags Here;
        std::string Error;
        ASSERT_TRUE(media::ReadFrameFlags(Clip, FieldDetectionFrames, nullptr, nullptr, Here, Error))
            << C.Name << Error;
        std::string Told;
        if (FILE* Out = ::popen(("ffmpeg -nostdin -hide_banner -nostats -threads 1 -i '" + Clip +
                                 "' -map 0:v:0 -vf showinfo=checksum=0 -f null - 2>&1")
                                    .c_str(),
                                "r")) {
            char Buffer[4096];
            for (size_t Got; (Got = std::fread(Buffer, 1, sizeof Buffer, Out)) > 0;) Told.append(Buffer, Got);
            ::pclose(Out);
        }
        TFieldCounts Converter;
        ASSERT_TRUE(ReadFieldCounts(Told, Converter, /*Idet=*/false)) << C.Name << Told;
        EXPECT_EQ(Here.Frames, 32) << C.Name;
        EXPECT_EQ(Here.Frames, Converter.Frames) << C.Name;
        EXPECT_EQ(Here.TopFirst, Converter.FlaggedTff) << C.Name;
        EXPECT_EQ(Here.BottomFirst, Converter.FlaggedBff) << C.Name;
        EXPECT_EQ(Here.Progressive, Converter.FlaggedProgressive) << C.Name;
        TFileItem Item = Probed("Progressive", "");
        TFieldCounts Counts;
        ASSERT_TRUE(ReadFieldOrder(Clip, FieldsReadWithIdet(Item), Counts)) << C.Name;
        ApplyFieldCounts(Counts, Item);
        EXPECT_EQ(Item.ScanType + "/" + Item.ScanOrder, C.Fields) << C.Name;
        // A stream whose own parameters say whole pictures is read only as
        // far as its first second's frames confirm them; the others as far
        // as the whole read's decide.
        EXPECT_EQ(Counts.Frames, C.Frames) << C.Name;
    }
}

// A read here of a file whose open waits (a pipe nobody writes, as a file on
// a share that stopped answering): the read is given up as soon as it is
// stopped; its thread, left to end with the open, reads nothing more.
TEST(FieldOrder, AReadHereWhoseFileHangsIsGivenUpOnceStopped) {
    TTempFolder Tmp{"field-order-hangs"};
    const std::string Pipe = Tmp / "stalled.mp4";
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    int Asked = 0;
    TFieldCounts Counts{1, 2, 3};
    EXPECT_FALSE(ReadFieldOrder(Pipe, /*Idet=*/false, Counts, [&] { return ++Asked > 3; }));
    EXPECT_EQ(Asked, 4);
    EXPECT_EQ(Counts.Tff, 1);
    // The open let go: a writer comes and goes, and the read's thread ends on the pipe's end.
    int Writer = -1;
    for (int I = 0; I < 1000 && Writer < 0; ++I) {
        Writer = ::open(Pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (Writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(Writer, 0) << "the read's open was not waiting on the pipe";
    if (Writer >= 0) ::close(Writer);
}

// A converter that tells its frames and then goes on (a long decode, a
// stalled share): the read takes what its frames decided without waiting for
// its end, and a read they do not decide waits for idet's counts.
TEST(FieldOrder, AReadEndsWithoutTheConvertersEndOnceItsFramesDecide) {
    const TOptions Saved = Options;
    TTempFolder Tmp{"field-order-decided"};
    const struct {
        const char* Name;
        bool Idet;
        char Flag;
        bool ThenWaits;  // the stand-in then sleeps rather than ending
        bool Read;
        TFieldCounts Counts;
    } Cases[] = {
        {"a phone's frames", false, 'P', true, true, {0, 0, 0, 0, 0, 60, 60}},
        {"a DV file's frames", true, 'B', true, true, {0, 0, 0, 0, 61, 0, 61}},
        {"frames flagged progressive, no idet told", true, 'P', false, false, {}},
    };
    for (const auto& C : Cases) {
        Options.ConverterFile = Tmp / "converter";
        {
            std::ofstream Out(Options.ConverterFile);
            Out << "#!/bin/sh\n";
            for (int N = 0; N < 61; ++N) Out << "printf '%s' '" << FrameLine(N, C.Flag) << "' >&2\n";
            if (C.ThenWaits) Out << "exec sleep 3600\n";
        }
        ASSERT_EQ(::chmod(Options.ConverterFile.c_str(), 0755), 0);
        TFieldCounts Counts;
        ASSERT_EQ(ReadFieldOrder(Tmp / "clip.mp4", C.Idet, Counts), C.Read) << C.Name;
        if (!C.Read) continue;
        EXPECT_EQ(Counts.Frames, C.Counts.Frames) << C.Name;
        EXPECT_EQ(Counts.FlaggedBff, C.Counts.FlaggedBff) << C.Name;
        EXPECT_EQ(Counts.FlaggedProgressive, C.Counts.FlaggedProgressive) << C.Name;
    }
    Options = Saved;
}

// A read whose converter the kernel holds after its kill (a read from a hung
// mount, made here by freezing the converter): the read gives up on it, so
// that the file's conversion hears that nothing was read, and the reader's
// close, as the program ends, does not wait for it. The converter is still
// held when each returns; it is thawed only afterwards (or, should the read
// wait for it, after a minute, which fails the test instead of hanging it).
class HeldConverter : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Freezer.Available()) GTEST_SKIP() << "no writable freezer control group (version 1) here";
        Saved = Options;
        Arrivals = Tmp / "arrivals";
        Options.ConverterFile = Tmp / "moxilon.dll";
        std::ofstream(Options.ConverterFile) << "#!/bin/sh\necho $$ >> '" << Arrivals << "'\nexec sleep 3600\n";
        ASSERT_EQ(::chmod(Options.ConverterFile.c_str(), 0755), 0);
    }
    void TearDown() override {
        if (!Freezer.Available()) return;
        {
            std::lock_guard<std::mutex> G(Lock);
            Returned = true;
        }
        Ended.notify_all();
        if (Watch.joinable()) Watch.join();
        Options = Saved;
    }
    // The converter's process id once it has started; 0 until then.
    pid_t Arrived() const {
        std::ifstream In(Arrivals);
        long Pid = 0;
        In >> Pid;
        return static_cast<pid_t>(Pid);
    }
    // Freezes the converter once it has started; true when it is frozen.
    bool FreezeOnArrival() {
        for (int I = 0; I < 3000 && !Arrived(); ++I) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Held = Arrived();
        if (!Held || !Freezer.Freeze(Held)) return false;
        Watch = std::thread([this] {
            std::unique_lock<std::mutex> G(Lock);
            if (!Ended.wait_for(G, std::chrono::minutes(1), [this] { return Returned; })) Freezer.Thaw();
        });
        return true;
    }
    // The read has returned: the held converter is still held.
    void ExpectStillHeld() {
        {
            std::lock_guard<std::mutex> G(Lock);
            Returned = true;
        }
        Ended.notify_all();
        EXPECT_TRUE(ProcessAlive(Held)) << "the read waited until the converter was let go";
    }
    // Let go, the converter ends of its kill and its end is collected: no zombie stays.
    void ExpectCollectedOnceLetGo() {
        Freezer.Thaw();
        const std::string Entry = "/proc/" + std::to_string(Held);
        for (int I = 0; I < 3000 && ::access(Entry.c_str(), F_OK) == 0; ++I)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_NE(::access(Entry.c_str(), F_OK), 0) << "the converter's end was not collected";
    }

    TProcessFreezer Freezer;
    TTempFolder Tmp{"field-order-held"};
    TOptions Saved;
    std::string Arrivals;
    pid_t Held = 0;
    std::mutex Lock;
    std::condition_variable Ended;
    bool Returned = false;
    std::thread Watch;
};

TEST_F(HeldConverter, AStoppedReadGivesUpOnItAndReadsNothing) {
    bool Frozen = false;
    TFieldCounts Counts{1, 2, 3};
    const bool Read = ReadFieldOrder(Tmp / "clip.webm", /*Idet=*/true, Counts, [&] {
        if (!Frozen) Frozen = FreezeOnArrival();
        return Frozen;
    });
    ExpectStillHeld();
    ASSERT_TRUE(Frozen);
    EXPECT_FALSE(Read);
    EXPECT_EQ(Counts.Tff, 1);
    ExpectCollectedOnceLetGo();
}

TEST_F(HeldConverter, TheReadersCloseDoesNotWaitForIt) {
    std::atomic<int> Heard{0};
    auto Reader = std::make_unique<TFieldOrderReader>([&](int64_t, const TFieldCounts*) { ++Heard; });
    Reader->Add(Tmp / "clip.webm", /*Idet=*/true);
    ASSERT_TRUE(FreezeOnArrival());
    Reader.reset();
    ExpectStillHeld();
    EXPECT_EQ(Heard, 0);
    ExpectCollectedOnceLetGo();
}

// The reads beside the window: one at a time in the order the files were
// added; a read that hangs holds only its own file once it has held its lane
// past the bound; a title's read put first begins at once beside the one
// under way.
class FieldOrderReading : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetMainThread(); }
    static void TearDownTestSuite() { ShutdownThreadSynchronization(); }
    // Serves the reads' ends (this is the GUI thread) until Done holds.
    template <typename F>
    bool PumpUntil(F Done) {
        const auto End = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!Done()) {
            if (std::chrono::steady_clock::now() > End) return false;
            CheckSynchronize(20);
        }
        return true;
    }
    std::unique_ptr<TFieldOrderReader> Make(const THeldFieldsRead& Reads, int64_t HeldMs) {
        return std::make_unique<TFieldOrderReader>(
            [this](int64_t Ticket, const TFieldCounts* Counts) {
                Heard.push_back(Names[Ticket] + (Counts ? "" : "?"));
            },
            Reads.Call(), HeldMs);
    }
    int64_t Add(TFieldOrderReader& Reader, const std::string& Path) {
        const int64_t Ticket = Reader.Add(Path, /*Idet=*/true);
        Names[Ticket] = Path;
        return Ticket;
    }
    // A read of one frame flagged progressive, in place of the converter's.
    static bool OneFrame(const std::string&, bool, TFieldCounts& Counts, const std::function<bool()>&) {
        Counts.Frames = Counts.FlaggedProgressive = 1;
        return true;
    }
    static std::vector<std::string> Sorted(std::vector<std::string> V) {
        std::sort(V.begin(), V.end());
        return V;
    }
    std::map<int64_t, std::string> Names;
    std::vector<std::string> Heard;
};

TEST_F(FieldOrderReading, AReadThatHangsHoldsOnlyItsOwnFile) {
    THeldFieldsRead Reads(OneFrame, [](const std::string& File) { return File == "a"; });
    auto Reader = Make(Reads, /*HeldMs=*/20);
    for (const char* Path : {"a", "b", "c"}) Add(*Reader, Path);
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 2; })) << "the files after the one that hangs were not read";
    EXPECT_EQ(Sorted(Heard), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(Sorted(Reads.Ends()), (std::vector<std::string>{"b", "c"}));
    Reads.Open();
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 3; }));
    EXPECT_EQ(Heard.back(), "a");
}

TEST_F(FieldOrderReading, AReadPutFirstBeginsBesideTheOneUnderWay) {
    THeldFieldsRead Reads(OneFrame);
    auto Reader = Make(Reads, /*HeldMs=*/3600000);
    Add(*Reader, "a");
    Add(*Reader, "b");
    const int64_t C = Add(*Reader, "c");
    ASSERT_TRUE(Reads.WaitForArrivals(1));
    Reader->PutFirst(C);
    ASSERT_TRUE(Reads.WaitForArrivals(2));
    // B waits for the lane A holds.
    EXPECT_EQ(Reads.Arrivals(), (std::vector<std::string>{"a", "c"}));
    Reads.Open();
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 3; }));
    EXPECT_EQ(Reads.Arrivals(), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(Sorted(Heard), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
