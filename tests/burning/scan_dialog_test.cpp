// The drive-scan window: shown by FindDevices(true) on the image recorder while
// the scan runs, its strip animating; closed when the scan ends; its Cancel
// stops the scan from adding drives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "burning/burn_engine.h"
#include "burning/scan_dialog.h"
#include "core/globals.h"
#include "core/ui_texts.h"
#include "platform/classlib/extctrls.h"
#include "controls/golden_png.h"
#include "platform/classlib/testhooks.h"
#include "platform/classlib/threads.h"
#include "platform/win/winscreen.h"
#include "temp_folder.h"
#include "test_gate.h"

namespace fs = std::filesystem;

namespace {

// The library's calls with the drive probe held at a gate, so the test can act
// while the scan is running.
TBurnLibCalls GatedCalls;
// Made open in each SetUp. A test shuts it to hold the CDROM0 probe and reads Arrivals() to learn
// that the probe has reached it. TearDown opens it again so that a held worker can end.
std::unique_ptr<TTestGate> ProbeGate;

// Every argument is forwarded unchanged to the default entry point, so the gate only adds a wait,
// and drive names other than CDROM0 go straight through.
uint8_t GatedCreateEx(BURNLIB_HANDLE* Handle, BURNLIB_ERROR_ARGS, const char* DeviceName, BURNLIB_CALLBACK Callback,
                      void* Context, int32_t ProbeOnly) {
    if (std::string(DeviceName) == "CDROM0") ProbeGate->Pass();
    return BurnLibEntryPoints().BurnLib_Recorder_CreateEx(Handle, ExceptionText, ExceptionTextSize, SystemError,
                                                          FailureInfo, DeviceName, Callback, Context, ProbeOnly);
}

// Returns the first form on Screen of the dialog's class, or nullptr; the tests rely on nullptr
// after FindDevices returns to show the window no longer exists.
TfrmOperationProgress* FindScanDialog() {
    for (int I = 0; I < Screen->FormCount(); ++I)
        if (auto* F = dynamic_cast<TfrmOperationProgress*>(Screen->Forms(I))) return F;
    return nullptr;
}

class ScanDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder directory points into a per-test scratch folder and is set before the
        // library is started.
        Dir = Scratch.Path();
        setenv("TESSARO_RECORDER_DIR", (Dir / "images").c_str(), 1);
        TestHooks::Start();
        InitUITexts();
        // The table is a copy of the default entry points with only CreateEx swapped, so every
        // other library call stays real; SetBurnLibCalls takes its address before UpStartEx runs,
        // which is why the table is a global that outlives each test.
        GatedCalls = BurnLibEntryPoints();
        GatedCalls.BurnLib_Recorder_CreateEx = GatedCreateEx;
        SetBurnLibCalls(&GatedCalls);
        ProbeGate = std::make_unique<TTestGate>("the drive probe", /*Open=*/true);
        ASSERT_EQ(BurnLibDll->BurnLib_UpStartEx(), 1);
    }
    void TearDown() override {
        // Opening first lets a worker still held at the gate finish; otherwise WaitForAllEnded
        // would wait out its 5000 ms. The calls table is reset only after all threads have ended,
        // since a running worker may still call through it.
        ProbeGate->Open();
        EXPECT_TRUE(TThread::WaitForAllEnded(5000));
        SetBurnLibCalls(nullptr);
        TestHooks::Stop();
    }
    // Runs Step on the GUI thread every 20 ms while FindDevices waits.
    void ScanWith(TsbDeviceFinder& Finder, std::function<void()> Step) {
        // The timer lives on this call's stack and captures Step by reference, so it is disabled
        // before returning; it can only fire because FindDevices(true) serves GUI messages while
        // it waits.
        TTimer T(nullptr);
        T.SetInterval(20);
        T.SetOnTimer([&](TObject*) { Step(); });
        T.SetEnabled(true);
        Finder.FindDevices(true);
        T.SetEnabled(false);
    }
    // True when any listed device is named CDROM0, the one drive the gate holds.
    static bool HasRecorder(const TsbDeviceFinder& Finder) {
        for (int I = 0; I < Finder.Devices->Count(); ++I)
            if (Finder.Devices->GetItem(I)->DeviceName == "CDROM0") return true;
        return false;
    }
    TTempFolder Scratch{"scandlg"};
    fs::path Dir;
};

TEST_F(ScanDialog, ShownWhileScanningWithItsStripMovingAndGoneAfter) {
    TsbDeviceFinder Finder;
    Finder.Transport = ttSpti;
    Finder.InfoText = IDS_Main_Info_FindDevice;
    ProbeGate->Shut();
    std::string Caption, Info;
    bool Visible = false, CancelShown = false, StayOnTop = false;
    int FirstFrame = -1, Frames = 0, Last = -1;
    // Step does nothing until the probe has reached the shut gate, so everything read belongs to
    // the window of a scan that is still running.
    ScanWith(Finder, [&] {
        TfrmOperationProgress* D = FindScanDialog();
        if (!D || ProbeGate->IsOpen() || ProbeGate->Arrivals() == 0) return;
        // The first sample records the captions and the style once and sets the starting frame.
        if (FirstFrame < 0) {
            Caption = D->Caption();
            Info = D->lblInfo->Caption();
            Visible = D->Visible() && D->Shown();
            CancelShown = D->btnCancel->Visible();
            StayOnTop = D->FormStyle == fsStayOnTop;
            FirstFrame = Last = D->gifPregress->FrameIndex();
        }
        // Each change of frame index counts once, however many frames passed between two 20 ms
        // ticks.
        if (D->gifPregress->FrameIndex() != Last) {
            Last = D->gifPregress->FrameIndex();
            ++Frames;
        }
        // Two frame changes show the strip animating; the scan may go on.
        if (Frames >= 2) ProbeGate->Open();
    });
    // The captions come from the texts loaded by InitUITexts; the info line is the
    // IDS_Main_Info_FindDevice text set on the finder.
    EXPECT_EQ(Caption, "Scanning Devices!");
    EXPECT_EQ(Info, "Finding DVD device to burn DVD!");
    EXPECT_TRUE(Visible);
    EXPECT_TRUE(CancelShown);
    EXPECT_TRUE(StayOnTop);
    EXPECT_GE(Frames, 2) << "the strip did not move while the scan waited";
    // Opening the gate lets the scan end, and FindDevices has closed the window by the time it
    // returns.
    EXPECT_EQ(FindScanDialog(), nullptr) << "the scan window outlived the scan";
    // The held probe was allowed to finish, so CDROM0 is listed.
    EXPECT_TRUE(HasRecorder(Finder));
}

TEST_F(ScanDialog, CancelShowsCancellingAndStopsAddingDrives) {
    TsbDeviceFinder Finder;
    Finder.Transport = ttSpti;
    ProbeGate->Shut();
    bool Clicked = false, CancellingShown = false, ButtonGreyed = false;
    ScanWith(Finder, [&] {
        TfrmOperationProgress* D = FindScanDialog();
        // Waiting for an arrival keeps the click inside the scan, while CDROM0 is held in its
        // probe.
        if (!D || Clicked || ProbeGate->Arrivals() == 0) return;
        // Taken before the pumping below, which may run this step again.
        Clicked = true;
        EXPECT_FALSE(D->lblCancelling->Visible());
        TestHooks::Click(D->btnCancel);
        // The wait fails after 3000 ms; the cancel flag is an atomic on the device list, read here
        // from the GUI thread.
        TestHooks::PumpUntil([&] { return Finder.Devices->Cancelled.load(); }, 3000, "the scan to be cancelled");
        CancellingShown = D->lblCancelling->Visible();
        ButtonGreyed = !D->btnCancel->Enabled();
        // The probe is released only after the cancel is seen, so its result arrives after Cancel
        // and must be dropped.
        ProbeGate->Open();
    });
    EXPECT_TRUE(Clicked);
    EXPECT_TRUE(CancellingShown);
    EXPECT_TRUE(ButtonGreyed);
    EXPECT_FALSE(HasRecorder(Finder)) << "a drive was added after Cancel";
    EXPECT_EQ(FindScanDialog(), nullptr);

    // The next scan starts afresh and finds the recorder again.
    Finder.FindDevices(true);
    // The gate stays open from the step, so this scan runs through and the cancel of the last scan
    // is not carried over.
    EXPECT_TRUE(HasRecorder(Finder));
}

TEST_F(ScanDialog, StripIsCentredBesideCancelAndAnimatesOnlyWhileShown) {
    // A form made directly, with no scan and so no cancel handler; the checks before Show are its
    // state as designed.
    auto* D = new TfrmOperationProgress(Application);
    EXPECT_EQ(D->ClientWidth(), 298);
    EXPECT_EQ(D->ClientHeight(), 73);
    EXPECT_EQ(D->lblInfo->Caption(), "");
    EXPECT_EQ(D->Caption(), "OperationProgress");
    // The strip from the form is stretched into the 217 x 13 control.
    EXPECT_EQ(D->gifPregress->Image().GetScreenWidth(), 220);
    EXPECT_EQ(D->gifPregress->Image().GetScreenHeight(), 13);
    EXPECT_EQ(D->gifPregress->Image().GetCount(), 22);
    EXPECT_EQ(D->gifPregress->Width(), 217);
    EXPECT_EQ(D->gifPregress->Height(), 13);
    EXPECT_TRUE(D->gifPregress->Stretch());
    EXPECT_FALSE(D->gifPregress->Transparent());
    EXPECT_FALSE(D->gifPregress->Animate());

    D->Show();
    EXPECT_TRUE(D->Shown());
    EXPECT_TRUE(D->gifPregress->Animate());
    // With Cancel shown, the strip is centred in the space left of the button.
    EXPECT_EQ(D->gifPregress->Left(), (D->btnCancel->Left() - 217) / 2);
    D->Hide();
    EXPECT_FALSE(D->Shown());
    EXPECT_FALSE(D->gifPregress->Animate());

    D->SetCancelVisible(false);
    D->Show();
    // Without Cancel the whole client width is used: (298 - 217) / 2 = 40 in integer division.
    EXPECT_EQ(D->gifPregress->Left(), (298 - 217) / 2);

    // Without a cancel handler the button does nothing.
    D->SetCancelVisible(true);
    // The click handler is called directly; with no handler set it neither shows the cancelling
    // label nor greys the button.
    D->btnCancelClick(D->btnCancel);
    EXPECT_FALSE(D->lblCancelling->Visible());
    EXPECT_TRUE(D->btnCancel->Enabled());
    D->Hide();
    // Freed here, so the FindScanDialog checks of later tests find no stray form.
    D->Free();
}

TEST_F(ScanDialog, DraggingTheInfoPanelMovesTheWindow) {
    auto* D = new TfrmOperationProgress(Application);
    D->Show();
    // The drag needs a window that is showing on screen, not only marked shown.
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return D->Showing(); }, 2000, "the scan window"));
    int L = D->Left(), T = D->Top();
    // A point inside the info label, in screen coordinates, so the drag starts on the label.
    POINT From = D->lblInfo->ClientToScreen(POINT{30, 20});
    // Moved 40 right and 25 down in five steps; the window must follow by exactly the same offset.
    WinHeadlessScreen()->Drag(From, POINT{From.x + 40, From.y + 25}, 5);
    EXPECT_TRUE(TestHooks::PumpUntil([&] { return D->Left() == L + 40 && D->Top() == T + 25; }, 3000, "the move"));
    D->Free();
}

TEST_F(ScanDialog, StripShowsTheStoredFramesEveryFiftyMilliseconds) {
    auto* D = new TfrmOperationProgress(Application);
    TAgGIFAnimator* G = D->gifPregress;
    // Every frame of the stored strip has delay 0, shown for 50 ms.
    for (int F = 0; F < G->Image().GetCount(); ++F) EXPECT_EQ(G->FrameDelay(F), 50u) << F;
    // Frames 0 and 11 each get a golden picture. Animation is stopped after Show, since Show
    // starts it, so the set frame stays while the pumped messages paint the window.
    for (int F : {0, 11}) {
        G->SetFrameIndex(F);
        D->Show();
        D->gifPregress->SetAnimate(false);
        TestHooks::PumpPending();
        ExpectWindowMatchesGolden(D->Handle(), "dialogs/scan_dialog_frame" + std::to_string(F) + ".png");
    }
    D->Free();
}

}  // namespace
