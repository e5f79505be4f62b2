// The drive side of the library (libburn drives, not the image recorder), run on
// libburn pseudo-drives ("stdio:" files) that the test adds to the drive list,
// as this machine has no optical writer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "burnlib_test_util.h"
#include "platform/burnlib/burnlib.h"
#include "platform/burnlib/dvdvideo_image.h"
#include "test_gate.h"

using namespace burntest;

namespace {

struct TSeen {
    std::vector<std::pair<BURNLIB_DEVICE_ADDRESS, std::string>> Devices;
    int64_t Done = -1, Total = -1;
    // When set, the first report of data written holds the burn there.
    std::atomic<TTestGate*> HoldWriting{nullptr};
};

void Callback(int32_t Kind, void* Context, void* S1, void* S2) {
    auto* seen = static_cast<TSeen*>(Context);
    if (Kind == BURNLIB_CB_DEVICE_FOUND)
        seen->Devices.push_back({*static_cast<BURNLIB_DEVICE_ADDRESS*>(S1), static_cast<const char*>(S2)});
    if (Kind == BURNLIB_CB_PROGRESS) {
        seen->Total = *static_cast<int64_t*>(S1);
        seen->Done = *static_cast<int64_t*>(S2);
        if (seen->Done > 0)
            if (TTestGate* Hold = seen->HoldWriting.exchange(nullptr)) Hold->Pass();
    }
}

#define ERRARGS text, sizeof text, &sys, &failure

class PseudoDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        disc = dir.Path() + "/disc.img";
        setenv("TESSARO_BURNLIB_TEST_DRIVES", ("stdio:" + disc + ",stdio:" + dir.Path() + "/no/such/dir/x.img").c_str(),
               1);
        ASSERT_EQ(BurnLib_UpStartEx(), 1);
        BurnLib_FindDevice(5, 0, Callback, &seen);
        ASSERT_GE(seen.Devices.size(), 3u);
        // The folder a burn writes.
        vts = dir.Path() + "/DVD/VIDEO_TS";
        int rc;
        RunTool("mkdir -p " + Quote(vts), rc);
        WriteFile(vts + "/VIDEO_TS.IFO", Pattern(6144, 1));
        WriteFile(vts + "/VIDEO_TS.BUP", Pattern(6144, 1));
        WriteFile(vts + "/VTS_01_0.IFO", Pattern(8192, 2));
        WriteFile(vts + "/VTS_01_1.VOB", Pattern(3 << 20, 3));
        WriteFile(vts + "/VTS_01_0.BUP", Pattern(8192, 2));
        name = seen.Devices[seen.Devices.size() - 2].second;  // our pseudo-drive
        broken = seen.Devices.back().second;
    }
    void TearDown() override {
        if (drive) BurnLib_Destroy(drive);
        unsetenv("TESSARO_BURNLIB_TEST_DRIVES");
    }

    TempDir dir;
    std::string disc, name, broken, vts;
    TSeen seen;
    BURNLIB_HANDLE drive = 0;
    char text[BURNLIB_EXCEPTION_TEXT_SIZE] = "";
    uint32_t sys = 0;
    BURNLIB_FAILURE_INFO failure{};
};

TEST_F(PseudoDriveTest, QueriesAndATrackAtOnceBurnThroughLibburn) {
    ASSERT_EQ(BurnLib_Recorder_CreateEx(&drive, ERRARGS, name.c_str(), Callback, &seen, 0), BURNLIB_OK) << text;
    // The same drive answers at the address discovery reported.
    const BURNLIB_DEVICE_ADDRESS a = seen.Devices[seen.Devices.size() - 2].first;
    BURNLIB_HANDLE probe = 0;
    ASSERT_EQ(BurnLib_Recorder_Create(&probe, ERRARGS, a.PortID, a.BusID, a.TargetID, a.LUN, nullptr, nullptr, 1),
              BURNLIB_OK)
        << text;
    BurnLib_Destroy(probe);

    char vendor[1024], product[1024], revision[1024];
    uint32_t buffer = 0;
    EXPECT_EQ(BurnLib_Recorder_GetDeviceInformation(drive, vendor, product, revision, &buffer), BURNLIB_OK);
    EXPECT_EQ(BurnLib_Recorder_TestUnitReady(drive, ERRARGS), BURNLIB_OK) << text;
    BURNLIB_DISC_INFO info;
    ASSERT_EQ(BurnLib_Recorder_GetDiscInformation(drive, ERRARGS, &info), BURNLIB_OK) << text;
    EXPECT_EQ(int{info.DiscStatus}, 0) << "a new file is a blank disc";
    uint32_t count = 0;
    int64_t free = 0;
    ASSERT_EQ(BurnLib_Recorder_GetDiscFreeSpace(drive, 3, &count, &free), BURNLIB_OK);
    EXPECT_GT(free, 1 << 20);
    uint32_t cr, mr, cw, mw;
    EXPECT_EQ(BurnLib_Recorder_SetSpeeds(drive, ERRARGS, BURNLIB_SPEED_DEFAULT, 2770), BURNLIB_OK) << text;
    EXPECT_EQ(BurnLib_Recorder_GetSpeeds(drive, ERRARGS, &cr, &mr, &cw, &mw), BURNLIB_OK) << text;
    uint8_t enabled = 0, supported = 0;
    EXPECT_EQ(BurnLib_Recorder_GetBUP(drive, ERRARGS, &enabled, &supported), BURNLIB_OK);
    EXPECT_EQ(supported, 0) << "a file has no buffer to protect: not claimed";
    EXPECT_EQ(BurnLib_Recorder_SetBUP(drive, ERRARGS, 1), BURNLIB_OK);
    EXPECT_EQ(BurnLib_Recorder_SendOPC(drive, ERRARGS), BURNLIB_OK) << text;
    EXPECT_EQ(BurnLib_Recorder_LockMedium(drive, ERRARGS), BURNLIB_OK) << text;

    // Burn a folder: the drive's file holds exactly our image.
    BURNLIB_HANDLE dvd = 0;
    ASSERT_EQ(
        BurnLib_DVDVideo_Create(&dvd, vts.c_str(), 1, text, sizeof text, &sys, "Drive", "", "", 2025, 3, 4, 5, 6, 7, 8),
        BURNLIB_OK)
        << text;
    ASSERT_EQ(BurnLib_Recorder_TrackAtOnceFromTree(drive, ERRARGS, BurnLib_DVDVideo_GetTreePointer(dvd), 0, 0, 0, 1, 5),
              BURNLIB_OK)
        << text;
    BurnLib_DVDVideo_Destroy(dvd);
    EXPECT_EQ(seen.Done, seen.Total);
    EXPECT_EQ(BurnLib_Recorder_CloseSession(drive, ERRARGS), BURNLIB_OK) << text;
    burnlib::TDvdVideoImage reference(vts, "Drive", burnlib::TDiscTime{2025, 3, 4, 5, 6, 7, 8});
    reference.WriteToFile(dir.Path() + "/ref.iso");
    EXPECT_TRUE(ReadFile(disc) == ReadFile(dir.Path() + "/ref.iso"));

    // A file cannot be blanked: said so, nothing claimed.
    EXPECT_EQ(BurnLib_Recorder_Blank(drive, ERRARGS, ERASE_TYPE_BLANK_DISC_FAST), BURNLIB_ERROR_MEDIUM_NOT_WRITABLE);
    EXPECT_NE(std::string(text).find("erased"), std::string::npos) << text;
    EXPECT_EQ(BurnLib_Recorder_Eject(drive, ERRARGS), BURNLIB_OK) << text;
    EXPECT_EQ(BurnLib_Recorder_Load(drive, ERRARGS), BURNLIB_OK) << text;
    EXPECT_EQ(BurnLib_Recorder_ReleaseMedium(drive, ERRARGS), BURNLIB_OK) << text;
    EXPECT_EQ(BurnLib_Recorder_TestUnitReady(drive, ERRARGS), BURNLIB_OK) << text;  // grabbed again on use
}

// A probe of the same drive made and destroyed while a burn runs (as a look at
// the drives does) neither cancels that burn nor lets the drive go under it;
// the drive is let go once the burn's own handle is destroyed after it.
TEST_F(PseudoDriveTest, AProbeDestroyedMidBurnLeavesTheBurnAndTheDriveIsFreeAfterIt) {
    ASSERT_EQ(BurnLib_Recorder_CreateEx(&drive, ERRARGS, name.c_str(), Callback, &seen, 0), BURNLIB_OK) << text;
    BURNLIB_HANDLE dvd = 0;
    ASSERT_EQ(
        BurnLib_DVDVideo_Create(&dvd, vts.c_str(), 1, text, sizeof text, &sys, "Probe", "", "", 2025, 3, 4, 5, 6, 7, 8),
        BURNLIB_OK)
        << text;
    TTestGate writing("the burn held at its first data written");
    seen.HoldWriting = &writing;
    bool probed = false;
    std::thread prober([&] {
        if (!writing.WaitForArrivals(1)) return;
        char probeText[BURNLIB_EXCEPTION_TEXT_SIZE] = "";
        uint32_t probeSys = 0;
        BURNLIB_HANDLE probe = 0;
        probed = BurnLib_Recorder_CreateEx(&probe, probeText, sizeof probeText, &probeSys, nullptr, name.c_str(),
                                           nullptr, nullptr, 1) == BURNLIB_OK;
        BurnLib_Destroy(probe);
        writing.Open();
    });
    const uint8_t rc =
        BurnLib_Recorder_TrackAtOnceFromTree(drive, ERRARGS, BurnLib_DVDVideo_GetTreePointer(dvd), 0, 0, 0, 1, 5);
    writing.Open();  // a burn that never wrote lets the prober go
    prober.join();
    BurnLib_DVDVideo_Destroy(dvd);
    ASSERT_TRUE(probed) << "no probe was made during the burn";
    EXPECT_EQ(int{rc}, int{BURNLIB_OK}) << text;
    EXPECT_EQ(seen.Done, seen.Total);
    EXPECT_TRUE(burnlib::DriveHeld("stdio:" + disc)) << "the burn's handle lost its drive";
    BurnLib_Destroy(drive);
    drive = 0;
    EXPECT_FALSE(burnlib::DriveHeld("stdio:" + disc)) << "the drive is still held after every handle went";
}

const char* const WriteNeverStarted =
    "Writing the disc failed: libburn's writing thread did not start (the system may be out of threads or memory).";
const char* const EraseNeverStarted =
    "Erasing the disc failed: libburn's erasing thread did not start (the system may be out of threads or memory).";

// A write or an erase whose thread never started, as libburn leaves one it
// could not create a thread for: it fails with that reason within the bound.
uint8_t WriteOrEraseThatNeverStarts(bool Erase, BURNLIB_HANDLE Drive, const std::string& Folder, char* Text,
                                    uint32_t* Sys, BURNLIB_FAILURE_INFO* Failure) {
    burnlib::TWriteStartSeam seam;
    seam.NeverSpawns = true;
    seam.SpawnLimit = std::chrono::milliseconds(100);
    TSeamInUse inUse(seam);
    if (Erase)
        return BurnLib_Recorder_Blank(Drive, Text, BURNLIB_EXCEPTION_TEXT_SIZE, Sys, Failure,
                                      ERASE_TYPE_BLANK_DISC_FAST);
    BURNLIB_HANDLE dvd = 0;
    if (BurnLib_DVDVideo_Create(&dvd, Folder.c_str(), 1, Text, BURNLIB_EXCEPTION_TEXT_SIZE, Sys, "Never", "", "", 2025,
                                3, 4, 5, 6, 7, 8) != BURNLIB_OK)
        return 0xFF;
    const uint8_t rc = BurnLib_Recorder_TrackAtOnceFromTree(Drive, Text, BURNLIB_EXCEPTION_TEXT_SIZE, Sys, Failure,
                                                            BurnLib_DVDVideo_GetTreePointer(dvd), 0, 0, 0, 1, 5);
    BurnLib_DVDVideo_Destroy(dvd);
    return rc;
}

const struct {
    const char* Call;
    uint8_t (*Run)(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS);
} TrayCalls[] = {{"ReleaseMedium", BurnLib_Recorder_ReleaseMedium},
                 {"Eject", BurnLib_Recorder_Eject},
                 {"Load", BurnLib_Recorder_Load}};

// A write or an erase whose thread never started keeps its drive, as the
// thread might yet run: the drive is neither released, ejected nor loaded
// again, and stays held after its handle is gone.
TEST_F(PseudoDriveTest, ADriveWhoseWriteOrEraseThreadNeverStartedStaysHeld) {
    for (const bool erase : {false, true}) {
        SCOPED_TRACE(erase ? "an erase" : "a write");
        disc = dir.Path() + (erase ? "/erased.img" : "/written.img");
        setenv("TESSARO_BURNLIB_TEST_DRIVES", ("stdio:" + disc).c_str(), 1);
        const std::string only = "CDROM" + std::to_string(seen.Devices.size() - 2);
        ASSERT_EQ(BurnLib_Recorder_CreateEx(&drive, ERRARGS, only.c_str(), Callback, &seen, 0), BURNLIB_OK) << text;
        EXPECT_EQ(int{WriteOrEraseThatNeverStarts(erase, drive, vts, text, &sys, &failure)}, int{BURNLIB_ERROR_WRITE});
        EXPECT_STREQ(text, erase ? EraseNeverStarted : WriteNeverStarted);
        for (const auto& c : TrayCalls) {
            EXPECT_EQ(int{c.Run(drive, ERRARGS)}, int{BURNLIB_ERROR_BUSY}) << c.Call;
            EXPECT_STREQ(text, "The drive is busy with a burn or erase.") << c.Call;
        }
        BurnLib_Destroy(drive);
        drive = 0;
        EXPECT_TRUE(burnlib::DriveHeld("stdio:" + disc)) << "the drive was let go under a thread that might yet run";
    }
}

// Once libburn starts a later write on the drive, the write or erase left
// waiting there had no thread: the later write ends with its own thread's end
// (one more end, at once), the one left waiting is closed, and the drive can
// be released, ejected and loaded, and is let go with its handle.
TEST_F(PseudoDriveTest, AWriteAfterAnAbandonedOneOnTheSameDriveEndsWithItsOwnEnd) {
    const struct {
        const char* Name;
        bool NumberLearnt;  // a write ended on the drive before: its number is known
        bool Erase;
    } rows[] = {
        {"after a write, the drive's number learnt", true, false},
        {"after a write, the drive's number unknown", false, false},
        {"after an erase", false, true},
    };
    int row = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        disc = dir.Path() + "/disc" + std::to_string(++row) + ".img";
        setenv("TESSARO_BURNLIB_TEST_DRIVES", ("stdio:" + disc).c_str(), 1);
        const std::string only = "CDROM" + std::to_string(seen.Devices.size() - 2);
        ASSERT_EQ(BurnLib_Recorder_CreateEx(&drive, ERRARGS, only.c_str(), Callback, &seen, 0), BURNLIB_OK) << text;
        BURNLIB_HANDLE dvd = 0;
        ASSERT_EQ(BurnLib_DVDVideo_Create(&dvd, vts.c_str(), 1, text, sizeof text, &sys, "Later", "", "", 2025, 3, 4, 5,
                                          6, 7, 8),
                  BURNLIB_OK)
            << text;
        const BURNLIB_HANDLE tree = BurnLib_DVDVideo_GetTreePointer(dvd);
        if (r.NumberLearnt) {
            ASSERT_EQ(BurnLib_Recorder_TrackAtOnceFromTree(drive, ERRARGS, tree, 0, 0, 0, 1, 5), BURNLIB_OK) << text;
        }
        ASSERT_EQ(int{WriteOrEraseThatNeverStarts(r.Erase, drive, vts, text, &sys, &failure)},
                  int{BURNLIB_ERROR_WRITE});
        EXPECT_STREQ(text, r.Erase ? EraseNeverStarted : WriteNeverStarted);
        const burnlib::TWriterCounts before = burnlib::WriterCounts();
        EXPECT_EQ(BurnLib_Recorder_TrackAtOnceFromTree(drive, ERRARGS, tree, 0, 0, 0, 1, 5), BURNLIB_OK) << text;
        BurnLib_DVDVideo_Destroy(dvd);
        const burnlib::TWriterCounts after = burnlib::WriterCounts();
        EXPECT_EQ(after.Started, before.Started + 1);
        EXPECT_EQ(after.Ended, before.Ended + 1) << "the later write's end was not counted";
        EXPECT_EQ(after.Closed, before.Closed + 1) << "the one left waiting was not closed";
        for (const auto& c : TrayCalls)
            EXPECT_EQ(int{c.Run(drive, ERRARGS)}, int{BURNLIB_OK}) << c.Call << ": " << text;
        BurnLib_Destroy(drive);
        drive = 0;
        EXPECT_FALSE(burnlib::DriveHeld("stdio:" + disc)) << "the drive is still held after its handle went";
    }
}

TEST_F(PseudoDriveTest, ADriveThatCannotBeOpenedSaysSo) {
    EXPECT_EQ(BurnLib_Recorder_CreateEx(&drive, ERRARGS, broken.c_str(), nullptr, nullptr, 1), BURNLIB_ERROR_NO_DRIVE);
    EXPECT_EQ(drive, 0u);
    EXPECT_NE(std::string(text).find("cannot be opened"), std::string::npos) << text;
    EXPECT_EQ(failure.ExceptionNumber, BURNLIB_ERROR_NO_DRIVE);
    EXPECT_STREQ(failure.Function, "BurnLib_Recorder_CreateEx");
}

}  // namespace
