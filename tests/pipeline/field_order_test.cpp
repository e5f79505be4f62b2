// Whether a source is interlaced and which field comes first: from what the
// probe says, else from ffmpeg's idet counts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <ostream>
#include <thread>

#include "core/globals.h"
#include "pipeline/field_order.h"
#include "pipeline/source_list.h"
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

TEST(FieldOrder, TheProbesScanTypeAndOrderDecide) {
    const auto U = TFieldOrder::Unknown, P = TFieldOrder::Progressive, T = TFieldOrder::TopFirst,
               B = TFieldOrder::BottomFirst;
    const struct {
        const char* ScanType;
        const char* ScanOrder;
        TFieldOrder Fields;
        bool Open;  // idet is asked
    } Cases[] = {
        {"Interlaced", "TFF", T, false},            // an HDV or AVCHD camera
        {"Interlaced", "BFF", B, false},            // DV
        {"MBAFF", "TFF", T, false},                 // H.264 coding fields and frames in one picture
        {"Progressive", "", P, false},              // a phone
        {"Progressive", "2:3 Pulldown", P, false},  // film flagged for NTSC: whole pictures
        {"Progressive", "TFF", T, false},           // fields in their order, whatever the scan type says
        {" Interlaced ", " BFF ", B, false},        // blanks round them
        {"Interlaced", "", T, true},                // fields without their order: idet, else top first
        {"Mixed", "", T, true},
        {"", "", U, true},  // the probe says nothing: idet
        {"", "BFF", B, false},
    };
    for (const auto& C : Cases) {
        const TFileItem Item = Probed(C.ScanType, C.ScanOrder);
        EXPECT_EQ(SourceFieldOrder(Item), C.Fields) << C.ScanType << "/" << C.ScanOrder;
        EXPECT_EQ(FieldOrderOpen(Item), C.Open) << C.ScanType << "/" << C.ScanOrder;
    }
    // Sound alone asks nothing of its pictures.
    EXPECT_FALSE(FieldOrderOpen(Probed("", "", "")));
    EXPECT_FALSE(FieldOrderOpen(Probed("", "", "0")));
}

TEST(FieldOrder, IdetsCountsFillInWhatTheProbeLeftOpen) {
    const char* Output =
        "Input #0, matroska,webm, from 'a.webm':\n"
        "[Parsed_idet_0 @ 0x55d0] Repeated Fields: Neither:    50 Top:     0 Bottom:     0\n"
        "[Parsed_idet_0 @ 0x55d0] Single frame detection: TFF:    30 BFF:     1 Progressive:     9 Undetermined:    "
        "10\n"
        "[Parsed_idet_0 @ 0x55d0] Multi frame detection: TFF:    44 BFF:     2 Progressive:     4 Undetermined:     "
        "0\n";
    TFieldCounts Counts;
    ASSERT_TRUE(ReadFieldCounts(Output, Counts));
    EXPECT_EQ(Counts.Tff, 44);
    EXPECT_EQ(Counts.Bff, 2);
    EXPECT_EQ(Counts.Progressive, 4);
    for (const char* Bad : {"", "Conversion failed!\n", "Multi frame detection: TFF: x BFF: 1 Progressive: 2\n",
                            "Multi frame detection: TFF: -3 BFF: 1 Progressive: 2\n"}) {
        TFieldCounts Left{7, 8, 9};
        EXPECT_FALSE(ReadFieldCounts(Bad, Left)) << Bad;
        EXPECT_EQ(Left.Tff, 7) << Bad;
    }

    const struct {
        const char* ScanType;  // as probed
        TFieldCounts Counts;
        const char* NewType;
        const char* NewOrder;
    } Cases[] = {
        {"", {44, 2, 4}, "Interlaced", "TFF"},
        {"", {3, 40, 7}, "Interlaced", "BFF"},
        {"", {5, 5, 40}, "Progressive", ""},
        {"", {10, 10, 20}, "Progressive", ""},  // no more interlaced than progressive
        {"", {0, 0, 0}, "", ""},                // nothing read: still open
        {"Interlaced", {0, 30, 20}, "Interlaced", "BFF"},
        {"Interlaced", {2, 1, 47}, "Interlaced", "TFF"},  // the probe's fields stay; idet gives their order
        {"Interlaced", {0, 0, 50}, "Interlaced", ""},     // no order read: top first
    };
    for (const auto& C : Cases) {
        TFileItem Item = Probed(C.ScanType, "");
        ApplyFieldCounts(C.Counts, Item);
        EXPECT_EQ(Item.ScanType, C.NewType) << C.ScanType << " " << C.Counts.Tff << "/" << C.Counts.Bff;
        EXPECT_EQ(Item.ScanOrder, C.NewOrder) << C.ScanType << " " << C.Counts.Tff << "/" << C.Counts.Bff;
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
    const bool Read = ReadFieldOrder(Tmp / "clip.webm", Counts, [&] {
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
    Reader->Add(Tmp / "clip.webm");
    ASSERT_TRUE(FreezeOnArrival());
    Reader.reset();
    ExpectStillHeld();
    EXPECT_EQ(Heard, 0);
    ExpectCollectedOnceLetGo();
}

}  // namespace
