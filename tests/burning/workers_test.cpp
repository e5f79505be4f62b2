// The engine's workers against the scripted library, with the application's
// message processing on the GUI thread: burning (with the library callback on
// the worker), cancelling from the GUI thread while the burn waits, erasing
// with its progress timer, scanning drives, and workers joined before their
// engine goes.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "burning/burn_engine.h"
#include "core/globals.h"
#include "core/ui_texts.h"
#include "fake_burnlib.h"
#include "test_gate.h"
#include "platform/classlib/extctrls.h"
#include "platform/classlib/forms.h"
#include "platform/system/process.h"

namespace {

// Set up once for the whole test program: the headless screen is chosen before FormsStartup, and
// TearDown waits up to 5000 ms for all threads so that no worker outlives the forms layer.
class Env : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("TESSARO_SCREEN", "headless", 1);
        InitUITexts();
        FormsStartup();
    }
    void TearDown() override {
        EXPECT_TRUE(TThread::WaitForAllEnded(5000));
        FormsShutdown();
    }
};
// Registered during static initialisation; gtest takes ownership of the Env.
const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new Env);

// One status report as the eventer saw it: its text, its kind and whether it came on the GUI
// thread.
struct TStatus {
    std::string Text;
    int Kind;
    bool OnGui;
};

class WorkersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake library goes in before the burner is made, so OpenDevice opens CDROM0 through
        // it.
        fakeburn::Install();
        sbResetCallbackState();
        // The fixture thread's id, against which each status's OnGui is judged.
        Gui = GetCurrentThreadId();
        sbCallBackEventer = std::make_unique<TsbCallBackEventer>();
        // Status, progress, buffer and error reports may come from a worker, so they are stored
        // under Lock.
        sbCallBackEventer->OnMessage = [this](const std::string& Text, int Kind) {
            std::lock_guard<std::mutex> G(Lock);
            Statuses.push_back({Text, Kind, GetCurrentThreadId() == Gui});
        };
        sbCallBackEventer->OnProgress = [this](TObject*, int P) {
            std::lock_guard<std::mutex> G(Lock);
            Progress.push_back(P);
        };
        sbCallBackEventer->OnBuffer = [this](TObject*, int P) {
            std::lock_guard<std::mutex> G(Lock);
            Buffer.push_back(P);
        };
        // Erase reports are stored without the lock; the erase tests expect them on the GUI
        // thread.
        sbCallBackEventer->OnEraseProgress = [this](TObject*, int P) {
            EraseProgress.push_back(P);
            // Opens the gate once the bar has had exactly TicksBeforeBlankEnds reports. With the
            // default of 0 the size after a push is never 0, so nothing opens here.
            if (EraseProgress.size() == TicksBeforeBlankEnds) BlankHeld.Open();
        };
        sbCallBackEventer->OnEraseDone = [this](TObject*, bool S) { EraseDone.push_back(S); };
        sbCallBackEventer->OnError = [this](TObject*, const std::string& T) {
            std::lock_guard<std::mutex> G(Lock);
            Errors.push_back(T);
        };
        // Every test starts with an opened CDROM0 recorder and a video burn of kind 2 from a fixed
        // VIDEO_TS folder labelled TRIP.
        Burner = std::make_unique<TsbBurner>();
        Burner->TransportType = ttSpti;
        Burner->DeviceName = "CDROM0";
        Burner->OpenDevice();
        Burner->VideoBurnOptions.VideoKind = 2;
        Burner->VideoBurnOptions.VideoTsFolder = "/discs/Trip/VIDEO_TS";
        Burner->VideoBurnOptions.VolumeLabel = "TRIP";
    }
    void TearDown() override {
        BlankHeld.Open();  // a test that failed early leaves no erase held
        // The engine goes before the eventer it reports to, and the fake library goes last.
        Burner.reset();
        sbCallBackEventer.reset();
        fakeburn::Remove();
    }
    // Read without the lock, after the call under test has returned.
    std::vector<std::string> StatusTexts() {
        std::vector<std::string> R;
        for (const auto& S : Statuses) R.push_back(S.Text);
        return R;
    }

    DWORD Gui = 0;
    std::mutex Lock;
    std::vector<TStatus> Statuses;
    std::vector<int> Progress, Buffer, EraseProgress;
    // An erase held in Blank until the bar has had this many reports.
    TTestGate BlankHeld{"the erase held in Blank"};
    // Zero unless HoldBlankFor is called.
    size_t TicksBeforeBlankEnds = 0;
    void HoldBlankFor(size_t Reports) {
        TicksBeforeBlankEnds = Reports;
        // The fake library calls DuringBlank inside Blank, so Blank waits at the gate until enough
        // erase reports have come.
        fakeburn::Script().DuringBlank = [this] { BlankHeld.Pass(); };
    }
    std::vector<bool> EraseDone;
    std::vector<std::string> Errors;
    std::unique_ptr<TsbBurner> Burner;
};

// Sends what a burn of 2 GB sends: a skipped name, progress, buffer fill.
void ScriptedBurnCallbacks(BURNLIB_CALLBACK Callback, void* Context) {
    // Thumbs.db is reported as a name the library skipped, in one tree node.
    char Name[] = "Thumbs.db";
    int32_t Nodes = 1;
    Callback(BURNLIB_CB_IGNORED_NAME, Context, Name, &Nodes);
    int64_t Total = 2'000'000'000LL;
    // Done over Total gives 0, 50, 50 and 100 percent across the four rounds.
    for (int64_t Done : {0LL, 1'000'000'000LL, 1'000'000'000LL, 2'000'000'000LL}) {
        Callback(BURNLIB_CB_PROGRESS, Context, &Total, &Done);
        // Each buffer report describes a 4 MiB buffer with 1 MiB free: (4194304 - 1048576) /
        // 4194304 is 75 percent in use.
        uint32_t Size = 4194304, Free = 1048576;
        Callback(BURNLIB_CB_BUFFER, Context, &Size, &Free);
    }
}

TEST_F(WorkersTest, BurnVideoRunsOnAWorkerAndFinishesTheDisc) {
    // The fake library runs these callbacks on the worker during the burn.
    fakeburn::Script().DuringBurn = ScriptedBurnCallbacks;
    Burner->BurnVideo();
    EXPECT_TRUE(Burner->Success);
    EXPECT_EQ(Burner->LastError, "");
    EXPECT_EQ(fakeburn::State().LastVideoTsFolder, "/discs/Trip/VIDEO_TS");
    EXPECT_EQ(fakeburn::State().LastVolumeLabel, "TRIP");
    // The skipped-name text sits between the start status and the closing ones.
    EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"Start to burn...!", "Ignoring name \"Thumbs.db\", tree node(s) 1",
                                                       "Closing Session!", "Eject!"}));
    // The worker's statuses come on the worker, the engine's own on the GUI thread.
    EXPECT_FALSE(Statuses[0].OnGui);
    EXPECT_FALSE(Statuses[1].OnGui);
    EXPECT_TRUE(Statuses[2].OnGui);
    EXPECT_EQ(Progress, (std::vector<int>{0, 50, 100, 100, 100}));
    // Four buffer reports, each 75 as traced above.
    EXPECT_EQ(Buffer, (std::vector<int>{75, 75, 75, 75}));
    EXPECT_EQ(fakeburn::CountOf("BurnLib_DVDVideo_Destroy"), 1);
    // The worker clears its pointer and its handle before BurnVideo returns.
    EXPECT_EQ(Burner->BurnThread.load(), nullptr);
    EXPECT_EQ(Burner->BurnThreadHandle, INVALID_HANDLE_VALUE);
}

TEST_F(WorkersTest, ATestBurnNeitherClosesNorEjects) {
    Burner->BurnOptions.TestMode = true;
    Burner->BurnVideo();
    EXPECT_TRUE(Burner->Success);
    // A test burn only releases the medium: no session is closed and nothing is ejected.
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_CloseSession"), 0);
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_Eject"), 0);
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_ReleaseMedium"), 1);
}

TEST_F(WorkersTest, AFailedBurnKeepsTheTextAndStillFinishes) {
    // Only the write call fails; the video object is still destroyed once afterwards.
    fakeburn::Script().Fail["BurnLib_Recorder_TrackAtOnceFromTree"] = BURNLIB_ERROR_WRITE;
    Burner->BurnVideo();
    EXPECT_FALSE(Burner->Success);
    // LastError carries the function name, the codes and the library's text.
    EXPECT_EQ(Burner->LastError,
              "BurnLib_Recorder_TrackAtOnceFromTree() failed, exception 8, status 5, text \"scripted failure\"");
    EXPECT_EQ(fakeburn::CountOf("BurnLib_DVDVideo_Destroy"), 1);
}

TEST_F(WorkersTest, VideoKindAboveTwoDoesNothing) {
    Burner->VideoBurnOptions.VideoKind = 3;
    // Kind 3 is refused before any library call or status.
    size_t Before = fakeburn::Calls().size();
    Burner->BurnVideo();
    EXPECT_EQ(fakeburn::Calls().size(), Before);
    EXPECT_TRUE(Statuses.empty());
    EXPECT_TRUE(Progress.empty());
}

TEST_F(WorkersTest, CancelFromTheGuiThreadWhileBurnVideoWaits) {
    // The library holds the burn until it is cancelled; a timer on the GUI
    // thread, served by the wait loop, presses Cancel.
    fakeburn::Script().BurnWaitsForCancel = true;
    // BurnVideo's wait serves this timer, which fires every 30 ms until the fake reports Burning.
    TTimer Timer(nullptr);
    Timer.SetInterval(30);
    DWORD CancelledOn = 0;
    Timer.SetOnTimer([&](TObject*) {
        if (!fakeburn::State().Burning) return;
        // Disabled before cancelling, so CancelBurn runs once even if more ticks queue while it
        // works.
        Timer.SetEnabled(false);
        CancelledOn = GetCurrentThreadId();
        Burner->CancelBurn();
    });
    Burner->BurnVideo();
    Timer.SetEnabled(false);
    // The cancel came from the GUI thread, which shows that BurnVideo serves messages while it
    // waits.
    EXPECT_EQ(CancelledOn, Gui);
    EXPECT_FALSE(Burner->Success);
    // Cancelled is cleared again after the burn ends, and a cancel is not an error, so LastError
    // stays empty.
    EXPECT_FALSE(Burner->Cancelled);
    EXPECT_EQ(Burner->LastError, "");
    EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"Start to burn...!", "Burning Cancelled!"}));
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_CloseSession"), 0);
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_Eject"), 0);
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_ReleaseMedium"), 1);
}

TEST_F(WorkersTest, ACancelConfirmedAfterTheWriteEndedLeavesTheBurnFinished) {
    // The library holds the burn; the GUI thread lets it write the whole disc,
    // and only once the write has its result is the cancel confirmed (as when
    // the write ends under the cancel question).
    fakeburn::Script().BurnHeld = true;
    TTimer Timer(nullptr);
    Timer.SetInterval(30);
    // The burn is released and the tick spins until the fake has left Burning, so the write has
    // its result before CancelBurn is called.
    Timer.SetOnTimer([&](TObject*) {
        if (!fakeburn::State().Burning) return;
        Timer.SetEnabled(false);
        fakeburn::ReleaseBurn();
        while (fakeburn::State().Burning) std::this_thread::yield();
        Burner->CancelBurn();
    });
    Burner->BurnVideo();
    Timer.SetEnabled(false);
    // The library still gets its Cancel once, but the finished write counts: success, the session
    // closed and the disc ejected.
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_Cancel"), 1);
    EXPECT_TRUE(Burner->Success);
    EXPECT_FALSE(Burner->Cancelled);
    EXPECT_EQ(Burner->LastError, "");
    EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"Start to burn...!", "Closing Session!", "Eject!"}));
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_CloseSession"), 1);
}

TEST_F(WorkersTest, ACancelBeforeTheWorkerStartsBurnsNothing) {
    // Set before the worker starts; the worker checks it before creating the video object, so
    // nothing is burned.
    Burner->Cancelled = true;
    Burner->BurnVideo();
    EXPECT_FALSE(Burner->Success);
    EXPECT_EQ(fakeburn::CountOf("BurnLib_DVDVideo_Create"), 0);
    EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"Start to burn...!", "Burning Cancelled!"}));
}

TEST_F(WorkersTest, EraseTicksOnTheGuiThreadAndEndsAtHundred) {
    Burner->DiscType = DISC_TYPE_CDRW;
    Burner->EraseOptions.Speed = 9152;
    // 45 MiB at 9152 KB/s: a tick every 50 ms; the blank lasts three reports.
    HoldBlankFor(3);
    // The blank ends on the third erase report, so the list holds at least the start, one middle
    // tick and the end.
    Burner->Erase();
    EXPECT_TRUE(Burner->Success);
    EXPECT_EQ(fakeburn::State().LastBlankType, ERASE_TYPE_BLANK_DISC_FAST);
    ASSERT_GE(EraseProgress.size(), 3u);
    EXPECT_EQ(EraseProgress.front(), 0);
    EXPECT_EQ(EraseProgress.back(), 100);
    // Each middle report equals its own index: the bar moves one percent per tick, then jumps to
    // 100 when the erase ends.
    for (size_t I = 1; I + 1 < EraseProgress.size(); ++I) EXPECT_EQ(EraseProgress[I], static_cast<int>(I));
    EXPECT_EQ(EraseDone, std::vector<bool>{true});
}

TEST_F(WorkersTest, EraseWithoutAReportedSpeedStillProgressesAndEnds) {
    // A full erase of an empty disc on a drive that reports speed 0: the
    // timer ticks every millisecond and stops at 100.
    fakeburn::Script().WriteSpeedFor = [](uint32_t) -> uint32_t { return 0; };
    // The drive reports write speed 0 whatever is asked, and the blank is held for three reports.
    HoldBlankFor(3);
    Burner->EraseOptions.FullErase = true;
    Burner->DiscType = DISC_TYPE_DVDPLUSRW;
    Burner->Erase();
    EXPECT_EQ(fakeburn::State().LastBlankType, ERASE_TYPE_BLANK_DISC_FULL);
    ASSERT_GE(EraseProgress.size(), 3u);
    // Reports stay within 0 to 100 even with no speed to time them by.
    for (int P : EraseProgress) {
        EXPECT_GE(P, 0);
        EXPECT_LE(P, 100);
    }
    EXPECT_EQ(EraseProgress.back(), 100);
    EXPECT_EQ(EraseDone, std::vector<bool>{true});
}

// With no drive open the erase asks no speeds of the library: they would
// be calls on handle 0.
TEST_F(WorkersTest, AnEraseWithoutAnOpenDriveAsksNoSpeeds) {
    // The real handle is saved and put back after the erase, so the engine is freed later with its
    // open drive.
    const BURNLIB_HANDLE Open = Burner->GrabberHandle;
    const int Sets = fakeburn::CountOf("BurnLib_Recorder_SetSpeeds"),
              Gets = fakeburn::CountOf("BurnLib_Recorder_GetSpeeds");
    Burner->GrabberHandle = 0;
    // Progress display is off, so only the speed queries could reach the library with the empty
    // handle.
    Burner->EraseOptions.ShowEraseProgress = false;
    Burner->Erase();
    Burner->GrabberHandle = Open;
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_SetSpeeds"), Sets);
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_GetSpeeds"), Gets);
    // The erase still reports its end, once.
    EXPECT_EQ(EraseDone.size(), 1u);
}

TEST_F(WorkersTest, AFailedEraseReportsThroughOnErrorAndEraseDone) {
    fakeburn::Script().Fail["BurnLib_Recorder_Blank"] = BURNLIB_ERROR_MEDIUM_NOT_WRITABLE;
    Burner->EraseOptions.ShowEraseProgress = false;
    // The eject still happens after a failed blank.
    Burner->EraseOptions.EjectAfterErase = true;
    Burner->Erase();
    EXPECT_FALSE(Burner->Success);
    const std::string Text = "BurnLib_Recorder_Blank failed, exception 6, status 5, text \"scripted failure\"";
    EXPECT_EQ(Burner->LastError, Text);
    // The same text reaches OnError and LastError.
    EXPECT_EQ(Errors, std::vector<std::string>{Text});
    // There is a single 0 report even with progress display off.
    EXPECT_EQ(EraseProgress, std::vector<int>{0});
    EXPECT_EQ(EraseDone, std::vector<bool>{false});
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_Eject"), 1);
}

TEST_F(WorkersTest, EnginesGoRightAfterTheirWorkersWithoutRaces) {
    // Each worker frees itself; the wait joins it, so the engine can go at once.
    fakeburn::Script().DuringBurn = ScriptedBurnCallbacks;
    // Twenty engines: even rounds erase and odd rounds burn. Each engine is destroyed as soon as
    // its call returns, its worker already joined.
    for (int I = 0; I < 20; ++I) {
        auto B = std::make_unique<TsbBurner>();
        B->TransportType = ttSpti;
        B->DeviceName = "CDROM0";
        B->OpenDevice();
        B->VideoBurnOptions.VideoKind = 2;
        B->EraseOptions.ShowEraseProgress = false;
        if (I % 2)
            B->BurnVideo();
        else
            B->Erase();
        EXPECT_TRUE(B->Success);
    }
    EXPECT_TRUE(TThread::WaitForAllEnded(5000));
}

TEST_F(WorkersTest, ScanByNameProbesEveryDrive) {
    auto& S = fakeburn::Script();
    // A second scripted drive, CDROM3, a CD-RW burner.
    S.Drives.push_back(fakeburn::TDrive{"CDROM3"});
    S.Drives.back().DiscType = DISC_TYPE_CDRW;
    S.Drives.back().Product = "Burner3";
    S.Drives.back().MediaFormats[2] = 0;  // no region
    TsbDeviceFinder& F = *Burner->DeviceFinder;
    F.Transport = ttSpti;
    // CreateEx calls are counted from here, which leaves out the engine's own open in SetUp; 21 +
    // 2 = 23 calls are expected.
    size_t CreateBefore = fakeburn::CountOf("BurnLib_Recorder_CreateEx");
    // A scan without the window.
    F.FindDevices(false);
    // 21 names tried, then each found drive opened once more for its probe.
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_CreateEx") - CreateBefore, 21u + 2u);
    ASSERT_EQ(F.Devices->Count(), 2);
    TsbDeviceItem* A = F.Devices->GetItem(0);
    TsbDeviceItem* B = F.Devices->GetItem(1);
    EXPECT_EQ(A->DeviceName, "CDROM0");
    EXPECT_EQ(A->TransportType, ttSpti);
    EXPECT_EQ(A->Vendor, "Fake");
    EXPECT_EQ(A->DiscType, DISC_TYPE_DVDPLUSR);
    EXPECT_TRUE(A->WriteModes.TrackAtOnce);
    EXPECT_FALSE(A->WriteModes.SessionAtOnce);
    EXPECT_TRUE(A->DVDRPC.Present);
    EXPECT_EQ(A->DVDRPC.Values[1], "5");
    EXPECT_EQ(A->DriveLetter, "");
    EXPECT_EQ(B->DeviceName, "CDROM3");
    EXPECT_EQ(B->Product, "Burner3");
    EXPECT_EQ(B->DiscType, DISC_TYPE_CDRW);
    EXPECT_FALSE(B->DVDRPC.Present);
    EXPECT_EQ(F.Devices->LastError, "");
    // Every probe handle was freed again (the engine's own stays).
    EXPECT_EQ(fakeburn::State().OpenHandles.load(), 1);

    // FreeCount 2294921 matches the whole 2048-byte blocks in 4,700,000,000 bytes (2294921.875).
    TsbDiscSpace Space = F.GetDiscSpace(*A);
    EXPECT_EQ(Space.FreeBytes, 4700000000LL);
    EXPECT_EQ(Space.TotalBytes, 4700000000LL);
    EXPECT_EQ(Space.FreeCount, 2294921);
}

TEST_F(WorkersTest, ScanByAddressAndAFailedOpen) {
    auto& S = fakeburn::Script();
    // The default drive gets a scripted address for a scan on the ttAspi transport.
    S.Drives[0].Address = {1, 2, 0, 1, 0};
    TsbDeviceFinder& F = *Burner->DeviceFinder;
    F.Transport = ttAspi;
    F.FindDevices(false);
    ASSERT_EQ(F.Devices->Count(), 1);
    // Only the bus, port and target fields are checked.
    EXPECT_EQ(F.Devices->GetItem(0)->Address.BusID, 0);
    EXPECT_EQ(F.Devices->GetItem(0)->Address.PortID, 2);
    EXPECT_EQ(F.Devices->GetItem(0)->Address.TargetID, 1);
    EXPECT_EQ(F.Devices->GetItem(0)->TransportType, ttAspi);

    // A drive that cannot be opened keeps an entry with its address only and
    // reports a status of kind 1.
    S.Fail["BurnLib_Recorder_Create"] = BURNLIB_ERROR_NO_DRIVE;
    // A second scan replaces the list: it still holds one entry, now with no vendor read.
    F.FindDevices(false);
    ASSERT_EQ(F.Devices->Count(), 1);
    EXPECT_EQ(F.Devices->GetItem(0)->Vendor, "");
    ASSERT_FALSE(Statuses.empty());
    EXPECT_EQ(Statuses.back().Text,
              "BurnLib_Recorder_Create() failed, exception 4, status 5, text \"scripted failure\"");
    // Kind 1 marks the failed open; the text has the same form as the burn errors.
    EXPECT_EQ(Statuses.back().Kind, 1);
}

TEST_F(WorkersTest, CancellingAScanDropsTheEntryBeingProbed) {
    TsbDeviceFinder& F = *Burner->DeviceFinder;
    F.Transport = ttSpti;
    // The hook cancels the scan from inside the probe of CDROM0, so the drive being probed is
    // dropped and its disc type is never asked for.
    fakeburn::Script().OnTestUnitReady = [&F] { F.CancelScan(nullptr); };
    F.FindDevices(false);
    EXPECT_EQ(F.Devices->Count(), 0);
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_GetInsertedDiscType"), 0);
}

}  // namespace
