// The burning library's calls on the image recorder: discovery, disc and speed
// queries, burning with progress, cancel from another thread, a disc too small,
// and the result codes and texts of failures.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdio>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "burnlib_test_util.h"
#include "test_gate.h"
#include "platform/burnlib/burnlib.h"
#include "platform/burnlib/burnlib_rules.h"
#include "platform/burnlib/dvdvideo_image.h"
#include "platform/system/registry.h"
#include "small_file_system.h"

using namespace burntest;

namespace {

// What the callback saw; the callback runs on the burning thread.
struct TSeen {
    std::mutex Lock;
    std::vector<int64_t> Percents;
    std::vector<int64_t> Buffers;
    std::vector<std::string> Ignored;
    std::vector<std::pair<BURNLIB_DEVICE_ADDRESS, std::string>> Devices;
    std::thread::id Thread;
    // Optional: holds the burn at its first real progress until opened.
    std::atomic<TTestGate*> HoldAtProgress{nullptr};
};

void Callback(int32_t Kind, void* Context, void* S1, void* S2) {
    auto* seen = static_cast<TSeen*>(Context);
    std::unique_lock<std::mutex> lock(seen->Lock);
    seen->Thread = std::this_thread::get_id();
    if (Kind == BURNLIB_CB_PROGRESS) {
        int64_t total = *static_cast<int64_t*>(S1), done = *static_cast<int64_t*>(S2);
        if (total) seen->Percents.push_back(done * 100 / total);
        if (done > 0)
            if (TTestGate* Hold = seen->HoldAtProgress.exchange(nullptr)) {
                lock.unlock();
                Hold->Pass();
            }
    } else if (Kind == BURNLIB_CB_BUFFER) {
        uint32_t size = *static_cast<uint32_t*>(S1), free = *static_cast<uint32_t*>(S2);
        if (size) seen->Buffers.push_back(100 - int64_t(free) * 100 / size);
    } else if (Kind == BURNLIB_CB_IGNORED_NAME) {
        seen->Ignored.push_back(static_cast<const char*>(S1));
    } else if (Kind == BURNLIB_CB_DEVICE_FOUND) {
        seen->Devices.push_back({*static_cast<BURNLIB_DEVICE_ADDRESS*>(S1), S2 ? static_cast<const char*>(S2) : ""});
    }
}

// The error arguments of one call.
struct TErr {
    char Text[BURNLIB_EXCEPTION_TEXT_SIZE];
    uint32_t System = 12345;
    BURNLIB_FAILURE_INFO Failure;
    TErr() {
        std::memset(Text, 'x', sizeof Text);
        std::memset(&Failure, 0xAB, sizeof Failure);
    }
    std::string text() const { return Text; }
};
#define ERR(e) (e).Text, BURNLIB_EXCEPTION_TEXT_SIZE, &(e).System, &(e).Failure

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        out = dir.Path() + "/out";
        setenv("TESSARO_RECORDER_DIR", out.c_str(), 1);
        unsetenv("TESSARO_RECORDER_CAPACITY");
        ASSERT_EQ(BurnLib_UpStartEx(), 1);
        TErr e;
        ASSERT_EQ(BurnLib_Recorder_CreateEx(&drive, ERR(e), "CDROM0", Callback, &seen, 0), BURNLIB_OK) << e.text();
        ASSERT_NE(drive, 0u);
        ASSERT_EQ(BurnLib_Recorder_Eject(drive, ERR(e)), BURNLIB_OK);  // a fresh empty disc
    }
    void TearDown() override {
        for (auto h : dvds) BurnLib_DVDVideo_Destroy(h);
        if (drive) BurnLib_Destroy(drive);
        unsetenv("TESSARO_RECORDER_DIR");
        unsetenv("TESSARO_RECORDER_CAPACITY");
    }

    // A VIDEO_TS folder of pattern files; Big adds that many MB of title data.
    std::string MakeFolder(const std::string& name, size_t bigMb = 0) {
        std::string vts = dir.Path() + "/" + name + "/VIDEO_TS";
        int rc;
        RunTool("mkdir -p " + Quote(vts), rc);
        WriteFile(vts + "/VIDEO_TS.IFO", Pattern(6144, 1));
        WriteFile(vts + "/VIDEO_TS.BUP", Pattern(6144, 1));
        WriteFile(vts + "/VTS_01_0.IFO", Pattern(12288, 2));
        WriteFile(vts + "/VTS_01_0.BUP", Pattern(12288, 2));
        WriteFile(vts + "/VTS_01_1.VOB", Pattern(300000 + bigMb * 1024 * 1024, 3));
        WriteFile(vts + "/readme.txt", Pattern(10, 4));
        return vts;
    }

    BURNLIB_HANDLE Tree(const std::string& folder, const char* label) {
        BURNLIB_HANDLE dvd = 0;
        TErr e;
        EXPECT_EQ(BurnLib_DVDVideo_Create(&dvd, folder.c_str(), 1, e.Text, BURNLIB_EXCEPTION_TEXT_SIZE, &e.System,
                                          label, "", "/usr/bin/tessaro", 2025, 6, 1, 12, 30, 15, 500),
                  BURNLIB_OK)
            << e.text();
        dvds.push_back(dvd);
        return BurnLib_DVDVideo_GetTreePointer(dvd);
    }

    uint8_t Burn(BURNLIB_HANDLE tree, TErr& e, int32_t testMode = 0) {
        return BurnLib_Recorder_TrackAtOnceFromTree(drive, ERR(e), tree, 0, testMode, 1, 1, 5);
    }

    std::vector<std::string> Images() {
        std::vector<std::string> v = ListDir(out);
        std::sort(v.begin(), v.end());
        return v;
    }

    TempDir dir;
    std::string out;
    BURNLIB_HANDLE drive = 0;
    std::vector<BURNLIB_HANDLE> dvds;
    TSeen seen;
};

TEST(BurnLibTest, VersionAndDiscoveryListTheRecorderFirst) {
    EXPECT_EQ(BurnLib_GetVersion(), 0x20080820u);
    EXPECT_EQ(BurnLib_UpStartEx(), 1);
    EXPECT_EQ(BurnLib_UpStartEx(), 1);  // once per engine object, any number of objects
    TSeen seen;
    int32_t n = BurnLib_FindDevice(5, 0, Callback, &seen);
    ASSERT_GE(n, 1);
    ASSERT_EQ(seen.Devices.size(), size_t(n));
    EXPECT_EQ(seen.Devices[0].second, "CDROM0");
    const BURNLIB_DEVICE_ADDRESS a = seen.Devices[0].first;
    EXPECT_EQ(a.Flag, 1);
    // The address opens the same drive as the name.
    TErr e;
    BURNLIB_HANDLE h = 0;
    ASSERT_EQ(BurnLib_Recorder_Create(&h, ERR(e), a.PortID, a.BusID, a.TargetID, a.LUN, nullptr, nullptr, 1),
              BURNLIB_OK);
    char vendor[1024], product[1024], revision[1024];
    uint32_t buffer = 0;
    EXPECT_EQ(BurnLib_Recorder_GetDeviceInformation(h, vendor, product, revision, &buffer), BURNLIB_OK);
    EXPECT_STREQ(product, "Image Recorder  ");
    char name[1024];
    EXPECT_EQ(BurnLib_GetDeviceNameByDeviceAddress(a.PortID, a.BusID, a.TargetID, a.LUN, name, sizeof name),
              BURNLIB_OK);
    EXPECT_EQ(std::string(name).substr(0, 4), "\\\\.\\");
    BurnLib_Destroy(h);
}

TEST(BurnLibTest, BadHandlesAndNamesFailWithTextsAndNoCrash) {
    TErr e;
    EXPECT_EQ(BurnLib_Recorder_TestUnitReady(0xDEAD0, ERR(e)), BURNLIB_ERROR_INVALID_HANDLE);
    EXPECT_NE(e.text().find("handle"), std::string::npos) << e.text();
    EXPECT_EQ(e.System, 0u);
    EXPECT_EQ(e.Failure.ExceptionNumber, BURNLIB_ERROR_INVALID_HANDLE);
    EXPECT_STREQ(e.Failure.Function, "BurnLib_Recorder_TestUnitReady");
    EXPECT_EQ(BurnLib_Recorder_GetImageFile(0xDEAD0, nullptr, 0), 0u);

    BURNLIB_HANDLE h = 77;
    EXPECT_EQ(BurnLib_Recorder_CreateEx(&h, ERR(e), "CDROM21", nullptr, nullptr, 1), BURNLIB_ERROR_NO_DRIVE);
    EXPECT_EQ(h, 0u);
    EXPECT_NE(e.text().find("CDROM21"), std::string::npos) << e.text();

    // A destroyed handle is detected, not used.
    ASSERT_EQ(BurnLib_Recorder_CreateEx(&h, ERR(e), "CDROM0", nullptr, nullptr, 1), BURNLIB_OK);
    BurnLib_Destroy(h);
    EXPECT_EQ(BurnLib_Recorder_Eject(h, ERR(e)), BURNLIB_ERROR_INVALID_HANDLE);
    BurnLib_Destroy(h);  // twice: harmless
    EXPECT_EQ(BurnLib_DVDVideo_GetTreePointer(h), 0u);

    // The text is cut to the buffer size given and stays terminated.
    char small[8];
    uint32_t sys = 0;
    EXPECT_EQ(BurnLib_Recorder_TestUnitReady(0xDEAD0, small, sizeof small, &sys, nullptr),
              BURNLIB_ERROR_INVALID_HANDLE);
    EXPECT_EQ(std::strlen(small), 7u);
}

TEST_F(RecorderTest, PresentsAnEmptyWritable47GbDvdWithSpeeds) {
    uint8_t formats[10], ex[6];
    ASSERT_EQ(BurnLib_Recorder_GetSupportedMediaFormats(drive, formats), BURNLIB_OK);
    EXPECT_EQ(formats[6], 1) << "flag 7: writes DVD";
    ASSERT_EQ(BurnLib_Recorder_GetSupportedMediaFormatsExEx(drive, ex), BURNLIB_OK);
    TErr e;
    EXPECT_EQ(BurnLib_Recorder_TestUnitReady(drive, ERR(e)), BURNLIB_OK);
    EXPECT_EQ(e.text(), "");
    EXPECT_EQ(e.System, 0u);
    EXPECT_EQ(BurnLib_Recorder_GetInsertedDiscType(drive), DISC_TYPE_DVDPLUSR);
    uint32_t count = 0;
    int64_t free = 0, used = -1;
    ASSERT_EQ(BurnLib_Recorder_GetDiscFreeSpace(drive, 3, &count, &free), BURNLIB_OK);
    EXPECT_EQ(free, 4700372992LL);
    EXPECT_EQ(count, 2295104u);
    ASSERT_EQ(BurnLib_Recorder_GetDiscUsedSpace(drive, ERR(e), &used), BURNLIB_OK);
    EXPECT_EQ(used, 0);
    BURNLIB_DISC_INFO di;
    ASSERT_EQ(BurnLib_Recorder_GetDiscInformation(drive, ERR(e), &di), BURNLIB_OK);
    EXPECT_EQ(int{di.DiscStatus}, 0);
    EXPECT_EQ(int32_t{di.DiscType}, DISC_TYPE_DVDPLUSR);
    uint8_t modes[4];
    ASSERT_EQ(BurnLib_Recorder_ProbeSupportedWriteModes(drive, ERR(e), modes), BURNLIB_OK);
    EXPECT_EQ(modes[0], 1) << "track-at-once";

    // The engine's DVD speed probe: set each table value, read back the current speed.
    const uint32_t table[] = {1385, 2770, 3324, 4155, 5540, 6925, 8310, 11080, 16620, 22160};
    std::vector<uint32_t> found;
    for (uint32_t t : table) {
        ASSERT_EQ(BurnLib_Recorder_SetSpeeds(drive, ERR(e), BURNLIB_SPEED_DEFAULT, t), BURNLIB_OK);
        uint32_t cr, mr, cw, mw;
        ASSERT_EQ(BurnLib_Recorder_GetSpeeds(drive, ERR(e), &cr, &mr, &cw, &mw), BURNLIB_OK);
        EXPECT_EQ(mw, 22160u);
        if (std::find(found.begin(), found.end(), cw) == found.end()) found.push_back(cw);
    }
    EXPECT_EQ(found, (std::vector<uint32_t>{1385, 2770, 5540, 11080, 22160}));
}

TEST(BurnLibRulesTest, SpeedChoiceAndProfiles) {
    const std::vector<uint32_t> s{1385, 2770, 5540};
    EXPECT_EQ(burnlib::ChooseSpeed(s, BURNLIB_SPEED_DEFAULT), 5540u);
    EXPECT_EQ(burnlib::ChooseSpeed(s, 0), 5540u);
    EXPECT_EQ(burnlib::ChooseSpeed(s, 4155), 2770u);
    EXPECT_EQ(burnlib::ChooseSpeed(s, 100), 1385u);  // below every speed: the slowest
    EXPECT_EQ(burnlib::ChooseSpeed({}, 100), 0u);
    const std::pair<int, DISC_TYPE> profiles[] = {
        {0x00, DISC_TYPE_NO_MEDIA}, {0x09, DISC_TYPE_CDR},         {0x11, DISC_TYPE_DVDR},
        {0x13, DISC_TYPE_DVDRWRO},  {0x14, DISC_TYPE_DVDRWSR},     {0x1A, DISC_TYPE_DVDPLUSRW},
        {0x1B, DISC_TYPE_DVDPLUSR}, {0x2B, DISC_TYPE_DVDPLUSR_DL}, {0x15, DISC_TYPE_DVDR_DL},
        {0x43, DISC_TYPE_BDRE},     {0x40, DISC_TYPE_UNKNOWN},     {0xFFFF, DISC_TYPE_UNKNOWN}};
    for (auto [p, t] : profiles) EXPECT_EQ(burnlib::DiscTypeOfProfile(p), t) << std::hex << p;
}

namespace {
// The recorder's answer for the image it wrote last.
std::string ImageFileOf(BURNLIB_HANDLE Drive) {
    const uint32_t Length = BurnLib_Recorder_GetImageFile(Drive, nullptr, 0);
    std::string Path(Length + 1, 'x');
    EXPECT_EQ(BurnLib_Recorder_GetImageFile(Drive, Path.data(), Length + 1), Length);
    EXPECT_EQ(Path[Length], '\0');
    Path.resize(Length);
    return Path;
}
}  // namespace

TEST_F(RecorderTest, BurnWritesTheImageWithProgressAndNumbersTheNextOne) {
    std::string folder = MakeFolder("a");
    BURNLIB_HANDLE tree = Tree(folder, "Summer 2025");
    TErr e;
    ASSERT_EQ(Burn(tree, e), BURNLIB_OK) << e.text();
    EXPECT_EQ(e.text(), "");
    ASSERT_EQ(Images(), std::vector<std::string>{"Summer 2025.iso"});
    EXPECT_EQ(ImageFileOf(drive), out + "/Summer 2025.iso");
    // A buffer too small for the path is left as it is.
    char Small[8] = "keep";
    EXPECT_EQ(BurnLib_Recorder_GetImageFile(drive, Small, sizeof Small), (out + "/Summer 2025.iso").size());
    EXPECT_STREQ(Small, "keep");

    // The bytes are our writer's image of that folder.
    burnlib::TDiscTime t{2025, 6, 1, 12, 30, 15, 500};
    burnlib::TDvdVideoImage reference(folder, "Summer 2025", t);
    std::string ref = dir.Path() + "/ref.iso";
    reference.WriteToFile(ref);
    EXPECT_TRUE(ReadFile(out + "/Summer 2025.iso") == ReadFile(ref));

    {
        std::lock_guard<std::mutex> lock(seen.Lock);
        ASSERT_FALSE(seen.Percents.empty());
        EXPECT_TRUE(std::is_sorted(seen.Percents.begin(), seen.Percents.end()));
        EXPECT_EQ(seen.Percents.back(), 100);
        for (int64_t b : seen.Buffers) {
            EXPECT_GE(b, 0);
            EXPECT_LE(b, 100);
        }
        EXPECT_EQ(seen.Ignored, std::vector<std::string>{"readme.txt"});
        EXPECT_EQ(seen.Thread, std::this_thread::get_id()) << "callbacks come on the burning thread";
    }

    // The disc now holds that image: no second burn on it, until it is ejected.
    int64_t used = 0;
    ASSERT_EQ(BurnLib_Recorder_GetDiscUsedSpace(drive, ERR(e), &used), BURNLIB_OK);
    EXPECT_EQ(used, reference.ByteSize());
    EXPECT_EQ(Burn(tree, e), BURNLIB_ERROR_MEDIUM_NOT_WRITABLE);
    EXPECT_NE(e.text().find("Eject"), std::string::npos) << e.text();
    ASSERT_EQ(BurnLib_Recorder_Eject(drive, ERR(e)), BURNLIB_OK);
    ASSERT_EQ(Burn(tree, e), BURNLIB_OK) << e.text();
    EXPECT_EQ(Images(), (std::vector<std::string>{"Summer 2025 (2).iso", "Summer 2025.iso"}));
    EXPECT_EQ(ImageFileOf(drive), out + "/Summer 2025 (2).iso");

    // Erasing empties the disc and keeps the images.
    ASSERT_EQ(BurnLib_Recorder_Blank(drive, ERR(e), ERASE_TYPE_BLANK_DISC_FAST), BURNLIB_OK);
    ASSERT_EQ(BurnLib_Recorder_GetDiscUsedSpace(drive, ERR(e), &used), BURNLIB_OK);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(Images().size(), 2u);
    EXPECT_EQ(ImageFileOf(drive), out + "/Summer 2025 (2).iso") << "the image stays, and so does its name";
}

TEST_F(RecorderTest, DiscTooSmallFailsBeforeWriting) {
    setenv("TESSARO_RECORDER_CAPACITY", "200000", 1);
    BURNLIB_HANDLE tree = Tree(MakeFolder("small"), "Small");
    int64_t free = 0;
    uint32_t count = 0;
    ASSERT_EQ(BurnLib_Recorder_GetDiscFreeSpace(drive, 3, &count, &free), BURNLIB_OK);
    EXPECT_EQ(free, 200000);
    TErr e;
    EXPECT_EQ(Burn(tree, e), BURNLIB_ERROR_MEDIUM_TOO_SMALL);
    EXPECT_NE(e.text().find("too small"), std::string::npos) << e.text();
    EXPECT_EQ(e.Failure.ExceptionNumber, BURNLIB_ERROR_MEDIUM_TOO_SMALL);
    EXPECT_TRUE(Images().empty());
    std::lock_guard<std::mutex> lock(seen.Lock);
    EXPECT_TRUE(seen.Percents.empty()) << "nothing was written, so no progress";
}

TEST_F(RecorderTest, CancelFromAnotherThreadStopsTheBurnAndRemovesTheImage) {
    BURNLIB_HANDLE tree = Tree(MakeFolder("big", 48), "Big");
    TTestGate progressed("the burn held at its first progress");
    seen.HoldAtProgress = &progressed;
    bool cancelled = false;
    std::thread canceller([&] {
        if (!progressed.WaitForArrivals(1)) return;
        BurnLib_Recorder_Cancel(drive);
        cancelled = true;
        progressed.Open();
    });
    TErr e;
    uint8_t rc = Burn(tree, e);
    progressed.Open();  // a burn that never reported progress lets the canceller go
    canceller.join();
    ASSERT_TRUE(cancelled) << "the burn never reported progress";
    EXPECT_EQ(rc, BURNLIB_ERROR_CANCELLED) << e.text();
    EXPECT_NE(e.text().find("cancelled"), std::string::npos) << e.text();
    EXPECT_TRUE(Images().empty()) << "the partial image is left";
    {
        std::lock_guard<std::mutex> lock(seen.Lock);
        EXPECT_LT(seen.Percents.back(), 100);
        ASSERT_FALSE(seen.Buffers.empty()) << "no buffer report during a burn of 48 MB";
        for (int64_t b : seen.Buffers) {
            EXPECT_GE(b, 0);
            EXPECT_LE(b, 100);
        }
    }
    // The next burn is not affected by the old cancel.
    ASSERT_EQ(BurnLib_Recorder_LockMedium(drive, ERR(e)), BURNLIB_OK);
    seen.HoldAtProgress = nullptr;
    EXPECT_EQ(Burn(Tree(MakeFolder("after"), "After"), e), BURNLIB_OK) << e.text();
}

TEST_F(RecorderTest, CancelBeforeTheBurnStartsCancelsIt) {
    BURNLIB_HANDLE tree = Tree(MakeFolder("early"), "Early");
    BurnLib_Recorder_Cancel(drive);
    TErr e;
    EXPECT_EQ(Burn(tree, e), BURNLIB_ERROR_CANCELLED);
    EXPECT_TRUE(Images().empty());
    // A cancel left over from an earlier burn is dropped when the tray is locked.
    BurnLib_Recorder_Cancel(drive);
    ASSERT_EQ(BurnLib_Recorder_LockMedium(drive, ERR(e)), BURNLIB_OK);
    EXPECT_EQ(Burn(tree, e), BURNLIB_OK) << e.text();
}

// libburn's writer thread can write a small image and end before the write
// looks at whether it started (the burning thread descheduled for those
// milliseconds): that end is the write's own, and the writes after it still
// each wait for their own thread's end.
TEST_F(RecorderTest, AWriterThreadEndedBeforeItsStartIsLookedAtIsCountedAsThatWritesOwn) {
    BURNLIB_HANDLE tree = Tree(MakeFolder("quick"), "Quick");
    bool endSeen = false;
    burnlib::TWriteStartSeam seam;
    seam.AfterStart = [&](const std::function<bool()>& WaitForAnEnd) { endSeen = WaitForAnEnd(); };
    std::optional<TSeamInUse> inUse(std::in_place, seam);
    for (int write = 1; write <= 3; ++write) {
        const burnlib::TWriterCounts before = burnlib::WriterCounts();
        TErr e;
        ASSERT_EQ(Burn(tree, e), BURNLIB_OK) << "write " << write << ": " << e.text();
        const burnlib::TWriterCounts after = burnlib::WriterCounts();
        EXPECT_EQ(after.Started, before.Started + 1) << "write " << write;
        EXPECT_EQ(after.Ended, before.Ended + 1) << "write " << write << " returned before its thread's end";
        ASSERT_EQ(BurnLib_Recorder_Eject(drive, ERR(e)), BURNLIB_OK);
        if (write == 1) {
            EXPECT_TRUE(endSeen) << "the thread had not ended before the look";
            inUse.reset();  // the later writes as they come
        }
    }
}

// libburn leaves a write's drive spawning for good when it cannot create the
// writer thread (the system out of threads or memory): the write ends within
// the bound, failed with that reason or cancelled, leaves no image, and keeps
// its objects; the next write is counted as its own.
TEST_F(RecorderTest, AWriterThreadThatNeverStartsEndsTheWriteWithinTheBound) {
    const struct {
        bool Cancel;
        uint8_t Result;
        const char* Text;
    } cases[] = {
        {false, BURNLIB_ERROR_WRITE,
         "Writing the disc failed: libburn's writing thread did not start (the system may be out of threads or "
         "memory)."},
        {true, BURNLIB_ERROR_CANCELLED, "The burn was cancelled."},
    };
    BURNLIB_HANDLE tree = Tree(MakeFolder("never"), "Never");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Cancel ? "cancelled while spawning" : "not cancelled");
        const burnlib::TWriterCounts before = burnlib::WriterCounts();
        {
            burnlib::TWriteStartSeam seam;
            seam.NeverSpawns = true;
            seam.SpawnLimit = std::chrono::milliseconds(100);
            if (c.Cancel) seam.AfterStart = [&](const std::function<bool()>&) { BurnLib_Recorder_Cancel(drive); };
            TSeamInUse inUse(seam);
            const std::vector<std::string> imagesBefore = Images();
            TErr e;
            EXPECT_EQ(Burn(tree, e), c.Result);
            EXPECT_EQ(e.text(), c.Text);
            EXPECT_EQ(e.Failure.ExceptionNumber, c.Result);
            EXPECT_EQ(Images(), imagesBefore) << "the image of a write that never started was left";
        }
        const burnlib::TWriterCounts after = burnlib::WriterCounts();
        EXPECT_EQ(after.Started, before.Started + 1);
        EXPECT_EQ(after.Ended, before.Ended) << "no thread ran, so none ended";
        TErr e;
        ASSERT_EQ(BurnLib_Recorder_LockMedium(drive, ERR(e)), BURNLIB_OK);
        ASSERT_EQ(Burn(tree, e), BURNLIB_OK) << e.text();
        const burnlib::TWriterCounts next = burnlib::WriterCounts();
        EXPECT_EQ(next.Started, after.Started + 1);
        EXPECT_EQ(next.Ended, after.Ended + 1) << "the next write was taken for the one that never started";
        ASSERT_EQ(BurnLib_Recorder_Eject(drive, ERR(e)), BURNLIB_OK);
    }
}

// The calls a burn's handle made to its callback around the handle's destroy.
struct TDestroyWatch {
    BURNLIB_HANDLE Handle = 0;
    bool FromTheCallback = false;  // the destroy is made inside the callback
    TTestGate* Hold = nullptr;     // else the call holds here, the destroy made meanwhile
    std::atomic<bool> Acted{false};
    std::atomic<bool> Returned{false};  // the destroy has returned
    std::atomic<int> Late{0};           // calls begun or still going on after that
};

void DestroyWatchCallback(int32_t Kind, void* Context, void*, void* S2) {
    auto* w = static_cast<TDestroyWatch*>(Context);
    if (w->Returned) ++w->Late;
    if (Kind != BURNLIB_CB_PROGRESS || *static_cast<int64_t*>(S2) <= 0 || w->Acted.exchange(true)) return;
    if (w->FromTheCallback) {
        BurnLib_Destroy(w->Handle);
        w->Returned = true;
        return;  // the call that destroyed goes on by its own choice
    }
    w->Hold->Pass();
    if (w->Returned) ++w->Late;
}

// Once the destroy of a burn's handle returned, no callback reaches its
// context, even when the burn outlives the destroy's wait for it: neither
// from a call then in progress on the burning thread (the destroy made on
// another thread) nor from the burn's later calls (the destroy made inside
// the callback, where waiting for the burn would wait for itself).
TEST_F(RecorderTest, NoCallbackComesAfterTheDestroyOfTheBurnsHandleReturned) {
    BURNLIB_HANDLE tree = Tree(MakeFolder("destroyed", 48), "Destroyed");
    for (const bool fromTheCallback : {false, true}) {
        SCOPED_TRACE(fromTheCallback ? "destroyed inside the callback" : "destroyed on another thread");
        TDestroyWatch watch;
        watch.FromTheCallback = fromTheCallback;
        TTestGate held("the burn's callback held at its first data written");
        watch.Hold = &held;
        TErr e;
        ASSERT_EQ(BurnLib_Recorder_CreateEx(&watch.Handle, ERR(e), "CDROM0", DestroyWatchCallback, &watch, 0),
                  BURNLIB_OK)
            << e.text();
        burnlib::TDestroySeam seam;
        seam.BurnWait = std::chrono::milliseconds(0);  // the burn outlives the wait
        seam.WaitingForACall = [&] { held.Open(); };
        burnlib::SetDestroySeam(seam);
        std::thread destroyer([&] {
            if (fromTheCallback || !held.WaitForArrivals(1)) return;
            BurnLib_Destroy(watch.Handle);
            watch.Returned = true;
            held.Open();
        });
        const uint8_t rc = BurnLib_Recorder_TrackAtOnceFromTree(watch.Handle, ERR(e), tree, 0, 0, 1, 1, 5);
        held.Open();  // a burn that never wrote lets the destroyer go
        destroyer.join();
        burnlib::SetDestroySeam({});
        ASSERT_TRUE(watch.Returned) << "the burn never reported data written";
        EXPECT_EQ(rc, BURNLIB_ERROR_CANCELLED) << e.text();
        EXPECT_EQ(watch.Late.load(), 0) << "callbacks reached the context after its handle's destroy returned";
        ASSERT_EQ(BurnLib_Recorder_Eject(drive, ERR(e)), BURNLIB_OK) << e.text();
    }
}

TEST_F(RecorderTest, TestModeWritesNothingAndLeavesTheDiscEmpty) {
    BURNLIB_HANDLE tree = Tree(MakeFolder("t"), "Test");
    TErr e;
    const std::string Before = ImageFileOf(drive);  // an earlier test's burn, or none
    ASSERT_EQ(Burn(tree, e, 1), BURNLIB_OK) << e.text();
    EXPECT_TRUE(Images().empty());
    EXPECT_EQ(ImageFileOf(drive), Before) << "a test burn writes no image";
    int64_t used = -1;
    ASSERT_EQ(BurnLib_Recorder_GetDiscUsedSpace(drive, ERR(e), &used), BURNLIB_OK);
    EXPECT_EQ(used, 0);
}

TEST_F(RecorderTest, UnwritableFolderFailsWithTheSystemsReason) {
    std::string blocker = dir.Path() + "/file";
    WriteFile(blocker, {1});
    setenv("TESSARO_RECORDER_DIR", (blocker + "/sub").c_str(), 1);  // a folder below a file
    BURNLIB_HANDLE tree = Tree(MakeFolder("w"), "W");
    TErr e;
    EXPECT_EQ(Burn(tree, e), BURNLIB_ERROR_WRITE);
    EXPECT_EQ(e.System, uint32_t(ENOTDIR)) << e.text();
    EXPECT_NE(e.text().find(std::strerror(ENOTDIR)), std::string::npos) << e.text();
}

// The image's folder is on a file system too small for it: the burn fails with
// the system's reason, what the image needs and has, and the folder, and leaves
// no partial image behind.
TEST_F(RecorderTest, AFolderOnAFullFileSystemFailsWithItsSizesAndLeavesNoImage) {
    int rc;
    RunTool("mkdir -p " + Quote(dir.Path() + "/videos"), rc);
    TSmallFileSystem small(dir.Path() + "/videos", 512);
    if (!small.Mounted()) GTEST_SKIP() << "this system lets no user mount a file system in a namespace of its own";
    setenv("TESSARO_RECORDER_DIR", small.Path().c_str(), 1);
    const std::string folder = MakeFolder("full", 1);
    BURNLIB_HANDLE tree = Tree(folder, "Full");
    burnlib::TDvdVideoImage reference(folder, "Full", burnlib::TDiscTime{2025, 6, 1, 12, 30, 15, 500});
    struct statvfs vs {};
    ASSERT_EQ(statvfs(small.Path().c_str(), &vs), 0);
    char expected[160];
    std::snprintf(expected, sizeof expected, "%s: %.2f MB needed, %.2f MB free in %s", std::strerror(ENOSPC),
                  double(reference.ByteSize()) / 1048576.0, double(vs.f_bavail * vs.f_frsize) / 1048576.0,
                  small.Path().c_str());
    TErr e;
    EXPECT_EQ(Burn(tree, e), BURNLIB_ERROR_WRITE);
    EXPECT_EQ(e.System, uint32_t(ENOSPC));
    EXPECT_EQ(e.text(), expected);
    EXPECT_TRUE(ListDir(small.Path()).empty()) << "a partial image was left";
}

// A write the system refuses part-way (here a file-size limit, as a quota or a
// file system that fills up while the image is written would): the system's
// reason, and no partial image. The burn runs in a child process that alone
// holds the limit and ignores the signal a write past it raises: libburn's
// writing thread blocks signals, so that signal stays pending on it while
// ignored and ends the process once the default action is back.
TEST_F(RecorderTest, AWriteRefusedPartWayFailsWithTheSystemsReasonAndLeavesNoImage) {
    BURNLIB_HANDLE tree = Tree(MakeFolder("limited", 2), "Limited");
    struct TChildBurn {
        uint8_t Result = 0xFF;
        char Text[BURNLIB_EXCEPTION_TEXT_SIZE] = {};
    } got;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0) << std::strerror(errno);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1024 * 1024;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        TErr e;
        TChildBurn out;
        out.Result = Burn(tree, e);
        std::memcpy(out.Text, e.Text, sizeof out.Text);
        out.Text[sizeof out.Text - 1] = 0;
        _exit(write(fds[1], &out, sizeof out) == static_cast<ssize_t>(sizeof out) ? 0 : 3);
    }
    close(fds[1]);
    ssize_t n;
    do n = read(fds[0], &got, sizeof got);
    while (n < 0 && errno == EINTR);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child) << std::strerror(errno);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the burning child ended with " << (WIFEXITED(status) ? "status " : "signal ")
        << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof got));
    EXPECT_EQ(got.Result, BURNLIB_ERROR_WRITE) << got.Text;
    EXPECT_NE(std::string(got.Text).find(std::strerror(EFBIG)), std::string::npos) << got.Text;
    EXPECT_TRUE(Images().empty()) << "a partial image was left";
}

// Restores environment variables at the end of a test.
class TEnvGuard {
public:
    explicit TEnvGuard(std::vector<std::string> names) {
        for (auto& n : names) {
            const char* v = std::getenv(n.c_str());
            saved.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
        }
    }
    ~TEnvGuard() {
        for (auto& [n, v] : saved) {
            if (v)
                setenv(n.c_str(), v->c_str(), 1);
            else
                unsetenv(n.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST(BurnLibRulesTest, RecorderFolderFromEnvironmentRegistryVideosOrHome) {
    TempDir dir;
    TEnvGuard guard({"TESSARO_RECORDER_DIR", "TESSARO_RECORDER_CAPACITY", "XDG_CONFIG_HOME", "XDG_VIDEOS_DIR", "HOME"});
    unsetenv("TESSARO_RECORDER_DIR");
    unsetenv("TESSARO_RECORDER_CAPACITY");
    setenv("XDG_CONFIG_HOME", (dir.Path() + "/config").c_str(), 1);  // an empty registry store
    setenv("HOME", dir.Path().c_str(), 1);
    setenv("XDG_VIDEOS_DIR", (dir.Path() + "/Vids").c_str(), 1);

    // No Videos folder yet: home. Then the Videos folder once it exists.
    EXPECT_EQ(burnlib::RecorderSettings().Folder, dir.Path() + "/");
    EXPECT_EQ(burnlib::RecorderSettings().Capacity, 4700372992LL);
    ASSERT_EQ(mkdir((dir.Path() + "/Vids").c_str(), 0755), 0);
    EXPECT_EQ(burnlib::RecorderSettings().Folder, dir.Path() + "/Vids/");

    // The registry value wins over both; the environment wins over the registry.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, burnlib::RecorderRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    std::string folder = dir.Path() + "/isos";
    RegSetValueExA(key, "Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()), DWORD(folder.size() + 1));
    uint32_t cap = 123456;
    RegSetValueExA(key, "Capacity", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&cap), 4);
    RegCloseKey(key);
    EXPECT_EQ(burnlib::RecorderSettings().Folder, folder + "/");
    EXPECT_EQ(burnlib::RecorderSettings().Capacity, 123456);
    setenv("TESSARO_RECORDER_DIR", "/somewhere/else", 1);
    EXPECT_EQ(burnlib::RecorderSettings().Folder, "/somewhere/else/");
}

TEST(BurnLibRulesTest, ImageNamesAreNumberedAndSafe) {
    TempDir dir;
    const std::string f = dir.Path() + "/new/sub";  // made when missing
    EXPECT_EQ(burnlib::ReserveImageFile(f, "Trip"), f + "/Trip.iso");
    EXPECT_EQ(burnlib::ReserveImageFile(f, "Trip"), f + "/Trip (2).iso");
    EXPECT_EQ(burnlib::ReserveImageFile(f, "Trip"), f + "/Trip (3).iso");
    EXPECT_EQ(burnlib::ReserveImageFile(f, "a/b\tc"), f + "/a_b_c.iso");
    EXPECT_EQ(burnlib::ReserveImageFile(f, "Q: \"why?\" <1|2>*"), f + "/Q_ _why__ _1_2__.iso");
    EXPECT_EQ(burnlib::ReserveImageFile(f, ".."), f + "/DVD.iso");
    EXPECT_EQ(burnlib::ReserveImageFile(f, ""), f + "/DVD (2).iso");
    // The label's text in UTF-8, never other bytes.
    EXPECT_EQ(burnlib::ReserveImageFile(f, "Lab\xC3\xA9"), f + "/Lab\xC3\xA9.iso");
    EXPECT_EQ(burnlib::ReserveImageFile(f, "Lab\xE9"), f + "/Lab\xEF\xBF\xBD.iso");
}

TEST(BurnLibTest, DvdVideoCreateReportsAFolderThatIsNoDvd) {
    TempDir dir;
    BURNLIB_HANDLE dvd = 99;
    char text[BURNLIB_EXCEPTION_TEXT_SIZE];
    uint32_t sys = 0;
    EXPECT_EQ(BurnLib_DVDVideo_Create(&dvd, dir.Path().c_str(), 1, text, sizeof text, &sys, "L", "", "", 2025, 1, 1, 0,
                                      0, 0, 0),
              BURNLIB_ERROR_SOURCE);
    EXPECT_EQ(dvd, 0u);
    EXPECT_NE(std::string(text).find("VIDEO_TS.IFO"), std::string::npos) << text;
    EXPECT_EQ(BurnLib_DVDVideo_Create(&dvd, (dir.Path() + "/none").c_str(), 1, text, sizeof text, &sys, "L", "", "",
                                      2025, 1, 1, 0, 0, 0, 0),
              BURNLIB_ERROR_SOURCE);
    EXPECT_EQ(sys, uint32_t(ENOENT));
}

}  // namespace
