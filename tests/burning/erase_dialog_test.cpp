// The erase dialog on the burning library's image recorder: a burnt disc is
// erased to empty with the progress reaching 100, the success box or the
// closing by itself, the failure box, a drive that reports write speed 0, and
// a writer that is gone when the list is refreshed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "burning/burn_engine.h"
#include "burning/burn_step.h"
#include "burning/erase_dialog.h"
#include "core/globals.h"
#include "core/ui_texts.h"
#include "controls/golden_png.h"
#include "platform/classlib/testhooks.h"
#include "platform/classlib/threads.h"
#include "platform/commctl/commctrl.h"
#include "temp_folder.h"
#include "test_gate.h"

namespace fs = std::filesystem;

namespace {

// The library's calls with the erase and the speed query changeable by a test.
TBurnLibCalls Calls;
// These flags are set by the test and read inside the library calls below. They are atomics
// because the erase can run on another thread.
std::atomic<bool> FailBlank{false}, ZeroWriteSpeed{false}, NoDrives{false};
std::atomic<int> BlankWaitsForPercent{-1};  // the erase holds until the bar shows this
std::unique_ptr<TTestGate> PercentShown;     // opened when the bar shows it
// The erase type the last blank call received; -1 until one happens.
std::atomic<int32_t> LastEraseType{-1};

// Records the erase type, then, when a percent is awaited, holds on the gate. A scripted failure
// fills the error text and status 5 and returns without erasing. Otherwise the call goes on to the
// recorder.
uint8_t TestBlank(BURNLIB_HANDLE Handle, BURNLIB_ERROR_ARGS, int32_t EraseType) {
    LastEraseType = EraseType;
    if (BlankWaitsForPercent >= 0) PercentShown->Pass();
    if (FailBlank) {
        std::snprintf(ExceptionText, ExceptionTextSize, "%s", "medium error");
        *SystemError = 5;
        return BURNLIB_ERROR_GENERAL;
    }
    return BurnLibEntryPoints().BurnLib_Recorder_Blank(Handle, ExceptionText, ExceptionTextSize, SystemError,
                                                       FailureInfo, EraseType);
}

// Calls the recorder first and only then zeroes the current write speed, so the other three values
// keep what the drive reported.
uint8_t TestGetSpeeds(BURNLIB_HANDLE Handle, BURNLIB_ERROR_ARGS, uint32_t* CurrentRead, uint32_t* MaximumRead,
                      uint32_t* CurrentWrite, uint32_t* MaximumWrite) {
    uint8_t R = BurnLibEntryPoints().BurnLib_Recorder_GetSpeeds(Handle, ExceptionText, ExceptionTextSize, SystemError,
                                                                FailureInfo, CurrentRead, MaximumRead, CurrentWrite,
                                                                MaximumWrite);
    if (ZeroWriteSpeed) *CurrentWrite = 0;
    return R;
}

// With NoDrives set, creation fails with NO_DRIVE before the recorder is reached, so every writer
// looks absent.
uint8_t TestCreateEx(BURNLIB_HANDLE* Handle, BURNLIB_ERROR_ARGS, const char* DeviceName, BURNLIB_CALLBACK Callback,
                     void* Context, int32_t ProbeOnly) {
    if (NoDrives) return BURNLIB_ERROR_NO_DRIVE;
    return BurnLibEntryPoints().BurnLib_Recorder_CreateEx(Handle, ExceptionText, ExceptionTextSize, SystemError,
                                                          FailureInfo, DeviceName, Callback, Context, ProbeOnly);
}

class EraseDialog : public ::testing::Test {
protected:
    // Images go to this test's folder and the capacity variable is cleared. The call table starts
    // as a copy of the entry points with three calls replaced. All flags and the gate are reset,
    // and messages are stored as "text|kind". UpStartEx must return 1 before any dialog is made.
    void SetUp() override {
        Dir = Scratch.Path();
        setenv("TESSARO_RECORDER_DIR", (Dir / "images").c_str(), 1);
        unsetenv("TESSARO_RECORDER_CAPACITY");
        TestHooks::Start();
        TestHooks::SetModalWatchdog(60000);
        InitUITexts();
        Calls = BurnLibEntryPoints();
        Calls.BurnLib_Recorder_Blank = TestBlank;
        Calls.BurnLib_Recorder_GetSpeeds = TestGetSpeeds;
        Calls.BurnLib_Recorder_CreateEx = TestCreateEx;
        SetBurnLibCalls(&Calls);
        FailBlank = false;
        ZeroWriteSpeed = false;
        NoDrives = false;
        BlankWaitsForPercent = -1;
        PercentShown = std::make_unique<TTestGate>("the erase waiting for the bar to move");
        LastEraseType = -1;
        sbCallBackEventer = std::make_unique<TsbCallBackEventer>();
        sbCallBackEventer->OnMessage = [this](const std::string& Text, int Kind) {
            Messages.push_back(Text + "|" + std::to_string(Kind));
        };
        ASSERT_EQ(BurnLibDll->BurnLib_UpStartEx(), 1);
    }
    void TearDown() override {
        // Opening the gate first lets a held erase finish, so the thread wait below cannot time
        // out on it. The call table is restored only after every thread has ended.
        PercentShown->Open();  // a test that failed early leaves no erase held
        if (Dialog) Dialog->Free();
        TestHooks::PumpPending();
        EXPECT_TRUE(TThread::WaitForAllEnded(5000));
        EXPECT_TRUE(TestHooks::Failures().empty()) << TestHooks::Failures().front();
        sbCallBackEventer.reset();
        SetBurnLibCalls(nullptr);
        TestHooks::SetModalWatchdog(0);
        TestHooks::Stop();
    }

    // Burns a small VIDEO_TS folder onto the recorder's disc.
    void BurnSomething() {
        // Three 300000-byte files make a small VIDEO_TS folder.
        fs::path V = Dir / "dvd" / "VIDEO_TS";
        fs::create_directories(V);
        for (const char* N : {"VIDEO_TS.IFO", "VIDEO_TS.VOB", "VIDEO_TS.BUP"}) {
            std::ofstream F(V / N, std::ios::binary);
            F << std::string(300000, 'x');
        }
        // The burn uses the first device found, its first write speed and no eject after burning.
        TsbBurner B;
        B.DeviceFinder->Transport = ttSpti;
        B.DeviceFinder->FindDevices(false);
        ASSERT_GT(B.DeviceFinder->Devices->Count(), 0);
        TsbDeviceItem* E = B.DeviceFinder->Devices->GetItem(0);
        B.TransportType = E->TransportType;
        B.DeviceName = E->DeviceName;
        B.DiscType = E->DiscType;
        B.DiscSpace = B.DeviceFinder->GetDiscSpace(*E);
        B.OpenDevice();
        B.WriteSpeeds->FillWriteSpeeds(B);
        ASSERT_GT(B.WriteSpeeds->Count(), 0);
        B.BurnOptions.Speed = B.WriteSpeeds->GetItem(0)->SpeedInSize;
        // An ASSERT inside a helper returns only from the helper, so callers check HasFatalFailure
        // before going on.
        ASSERT_TRUE(PrepareBurner(B)) << B.LastError;
        B.VideoBurnOptions = DvdVideoBurnOptions(V.string(), "ERASE ME", Now());
        B.BurnOptions.EjectAfterBurn = false;
        B.Cancelled = false;
        B.BurnVideo();
        ASSERT_TRUE(B.Success) << B.LastError;
    }

    // A fresh finder reads the disc space. With no device it records a failure and returns an
    // empty space.
    TsbDiscSpace RecorderSpace() {
        TsbDeviceFinder F;
        F.Transport = ttSpti;
        F.FindDevices(false);
        EXPECT_GT(F.Devices->Count(), 0);
        return F.Devices->Count() ? F.GetDiscSpace(*F.Devices->GetItem(0)) : TsbDiscSpace{};
    }

    // Building the dialog already looks for devices: it sends "Refresh Device!" and, with no
    // writer, shows its box. The flags must therefore be set before this call. OnChange records
    // each percent and opens the gate once the awaited percent is reached.
    void MakeDialog() {
        Dialog = new TfrmEraseDisc(Application);
        Dialog->prgTotal->OnChange = [this](TObject*, int32_t P) {
            Progress.push_back(P);
            if (BlankWaitsForPercent >= 0 && P >= BlankWaitsForPercent) PercentShown->Open();
        };
    }

    // The six input controls are expected to be enabled or disabled together.
    void ExpectControlsEnabled(bool Enabled) {
        for (TControl* C : std::initializer_list<TControl*>{Dialog->cmbDevice, Dialog->cmbEraseSpeed, Dialog->btnRefresh,
                                                             Dialog->chkEjectAfterErase, Dialog->chkQuickErase,
                                                             Dialog->btnErase})
            EXPECT_EQ(C->Enabled(), Enabled) << C->Name();
    }

    // Shows the dialog, clicks Erase and waits for the box that ends the erase.
    void EraseAndWaitForBox() {
        // One scripted OK answers the box, and the pump waits up to 30 s for it to appear.
        TestHooks::ScriptMessageBoxes({IDOK});
        Dialog->Show();
        TestHooks::Click(Dialog->btnErase);
        auto R = TestHooks::PumpUntil([] { return !TestHooks::MessageBoxesShown().empty(); }, 30000,
                                      "the box at the end of the erase");
        ASSERT_TRUE(R) << R.What;
    }

    // The percents must never fall and must end at 100.
    static void ExpectRisesTo100(const std::vector<int32_t>& P) {
        ASSERT_FALSE(P.empty());
        EXPECT_EQ(P.back(), 100);
        for (size_t I = 1; I < P.size(); ++I) EXPECT_GE(P[I], P[I - 1]) << "at " << I;
    }

    TTempFolder Scratch{"erasedlg"};
    fs::path Dir;
    TfrmEraseDisc* Dialog = nullptr;
    std::vector<int32_t> Progress;
    std::vector<std::string> Messages;
};

// After a burn, the dialog defaults to the last device, the first speed and a quick erase. The
// erase uses the fast blank type, ends with the information box, leaves the dialog open and leaves
// the disc empty.
TEST_F(EraseDialog, ErasesABurntDiscToEmptyWithProgressTo100) {
    BurnSomething();
    if (HasFatalFailure()) return;
    TsbDiscSpace Burnt = RecorderSpace();
    ASSERT_GT(Burnt.UsedBytes, 0);

    Messages.clear();
    MakeDialog();
    EXPECT_EQ(Dialog->Caption(), "Erase Disc");
    EXPECT_EQ(Dialog->lblDevice->Caption(), "Driver:");
    EXPECT_EQ(Dialog->lblDescription->Caption(), IDS_ERASEDISC_LABEL_Description);
    EXPECT_EQ(Dialog->chkQuickErase->Caption(), "Quick erase");
    EXPECT_EQ(Dialog->chkEjectAfterErase->Caption(), "Eject after erasing");
    EXPECT_EQ(Dialog->btnErase->Caption(), "Erase");
    EXPECT_EQ(Dialog->lblStatus->Caption(), "");
    EXPECT_FALSE(Dialog->CloseOnSuccess);
    ASSERT_GE(Dialog->cmbDevice->Items().Count(), 1);
    // DeviceNumber equals the item count, and the selection is the last item.
    EXPECT_EQ(Dialog->DeviceNumber, Dialog->cmbDevice->Items().Count());
    EXPECT_EQ(Dialog->cmbDevice->ItemIndex(), Dialog->DeviceNumber - 1);
    EXPECT_EQ(Dialog->lblDiscSyteSource1->Caption(), DiscTypeName(Dialog->SelectedDiscType));
    EXPECT_EQ(Dialog->lblOnDiscSource1->Caption(), sbBytesToMBText(Burnt.UsedBytes) + " MB");
    EXPECT_EQ(Dialog->lblFreeSource1->Caption(), sbBytesToMBText(Burnt.FreeBytes) + " MB");
    EXPECT_GT(Dialog->cmbEraseSpeed->Items().Count(), 0);
    EXPECT_EQ(Dialog->cmbEraseSpeed->ItemIndex(), 0);
    EXPECT_TRUE(Dialog->chkQuickErase->Checked());
    EXPECT_EQ(Messages.front(), "Refresh Device!|0");

    EraseAndWaitForBox();
    EXPECT_FALSE(Dialog->Burner->EraseOptions.FullErase);
    EXPECT_EQ(LastEraseType.load(), ERASE_TYPE_BLANK_DISC_FAST);
    ExpectRisesTo100(Progress);
    EXPECT_EQ(Dialog->lblPencent->Caption(), "100%");
    EXPECT_EQ(Dialog->lblStatus->Caption(), "It may take few minutes to close disc, please wait....");
    const auto& Box = TestHooks::MessageBoxesShown().front();
    EXPECT_EQ(Box.Text, "Erasing completely!");
    EXPECT_EQ(Box.Caption, "Hint");
    // Masking with 0xF0 keeps only the icon bits of the box flags.
    EXPECT_EQ(Box.Flags & 0xF0, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(TestHooks::UnexpectedMessageBoxes(), 0);
    ExpectControlsEnabled(true);
    EXPECT_TRUE(Dialog->Visible()) << "the dialog stays open after an erase";

    TsbDiscSpace Erased = RecorderSpace();
    EXPECT_EQ(Erased.UsedBytes, 0);
    EXPECT_EQ(Erased.FreeBytes, Erased.TotalBytes);
}

// With CloseOnSuccess set no box is shown. The success text arrives as a kind-0 message, and
// ShowModal returns mrOk.
TEST_F(EraseDialog, FromTheBurnStepASuccessfulEraseClosesTheDialog) {
    BurnSomething();
    if (HasFatalFailure()) return;
    MakeDialog();
    Dialog->CloseOnSuccess = true;
    Dialog->chkEjectAfterErase->SetChecked(false);
    Dialog->chkEjectAfterErase->SetEnabled(false);
    // The click is queued for the modal loop, since ShowModal returns only once the dialog closes.
    TestHooks::OnNextModal([this](TCustomForm*) { TestHooks::Click(Dialog->btnErase); });
    Messages.clear();
    EXPECT_EQ(Dialog->ShowModal(), mrOk);
    EXPECT_TRUE(TestHooks::MessageBoxesShown().empty());
    EXPECT_EQ(Messages, std::vector<std::string>{"Erasing completely!|0"});
    ExpectRisesTo100(Progress);
    EXPECT_FALSE(Dialog->Burner->EraseOptions.EjectAfterErase);
    EXPECT_EQ(RecorderSpace().UsedBytes, 0);
}

// No burn happens first, and the blank call is scripted to fail. The box adds the library's text
// after a blank line, and LastError keeps that text too.
TEST_F(EraseDialog, AFailedEraseShowsTheErrorBoxWithItsReasonAndEnablesTheControls) {
    MakeDialog();
    FailBlank = true;
    EraseAndWaitForBox();
    const auto& Box = TestHooks::MessageBoxesShown().front();
    // With the library's reason after a blank line.
    EXPECT_EQ(Box.Text, "An error occurred when erasing disc!\n\nmedium error");
    EXPECT_EQ(Box.Caption, "Error");
    EXPECT_EQ(Box.Flags & 0xF0, static_cast<UINT>(MB_ICONERROR));
    EXPECT_NE(Dialog->Burner->LastError.find("medium error"), std::string::npos) << Dialog->Burner->LastError;
    EXPECT_TRUE(Progress.empty() || Progress.back() < 100) << "a failed erase does not report 100";
    EXPECT_NE(Dialog->lblPencent->Caption(), "100%");
    ExpectControlsEnabled(true);
    EXPECT_TRUE(Dialog->Visible());
}

// The speed query reports a current write speed of 0 throughout this test.
TEST_F(EraseDialog, WriteSpeedZeroKeepsTheProgressMoving) {
    ZeroWriteSpeed = true;
    MakeDialog();
    // The erase holds until the bar has moved on by itself: a stalled timer
    // would leave it at 0 until the erase gave up waiting.
    BlankWaitsForPercent = 1;
    EraseAndWaitForBox();
    EXPECT_EQ(TestHooks::MessageBoxesShown().front().Text, "Erasing completely!");
    bool Between = false;
    // At least one percent strictly between 0 and 100 must have been shown.
    for (int32_t P : Progress) Between |= P > 0 && P < 100;
    EXPECT_TRUE(Between) << "the bar did not move before the erase ended";
    ExpectRisesTo100(Progress);
    EXPECT_EQ(Dialog->lblPencent->Caption(), "100%");
}

// With no writer the box appears while the dialog is built, both lists stay empty, and the labels
// show "No media" and "0 MB".
TEST_F(EraseDialog, WithoutAWriterTheDialogSaysSoAndSelectsNothing) {
    NoDrives = true;
    TestHooks::ScriptMessageBoxes({IDOK});
    MakeDialog();
    ASSERT_EQ(TestHooks::MessageBoxesShown().size(), 1u);
    EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Text, "Find no writable device!");
    EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Caption, "Hint");
    EXPECT_EQ(Dialog->cmbDevice->Items().Count(), 0);
    EXPECT_EQ(Dialog->cmbEraseSpeed->Items().Count(), 0);
    EXPECT_EQ(Dialog->lblDiscSyteSource1->Caption(), "No media");
    EXPECT_EQ(Dialog->lblOnDiscSource1->Caption(), "0 MB");
    // The two skinned boxes in their stored look.
    Dialog->Show();
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Dialog->Showing(); }, 2000, "the dialog to show"));
    TestHooks::PumpPending();
    // The check box height is checked before the window is compared with the stored image.
    EXPECT_EQ(Dialog->chkQuickErase->Height(), 19);
    ExpectWindowMatchesGolden(Dialog->Handle(), "dialogs/erase_dialog_no_writer.png");
    // A writer plugged in later is found by Refresh.
    NoDrives = false;
    // Calling the handler directly runs a refresh without a click.
    Dialog->btnRefreshClick(nullptr);
    EXPECT_EQ(Dialog->cmbDevice->Items().Count(), 1);
    EXPECT_EQ(Dialog->DeviceNumber, 1);
    EXPECT_GT(Dialog->cmbEraseSpeed->Items().Count(), 0);
    EXPECT_EQ(TestHooks::UnexpectedMessageBoxes(), 0);
}

// A refresh with the writer gone must release the open handle and reset the selected disc. An
// erase then fails with the invalid-handle text, and the burnt data stays.
TEST_F(EraseDialog, AWriterGoneAtRefreshIsLetGoAndItsDiscIsNotErased) {
    BurnSomething();
    if (HasFatalFailure()) return;
    const TsbDiscSpace Burnt = RecorderSpace();
    ASSERT_GT(Burnt.UsedBytes, 0);
    MakeDialog();
    ASSERT_EQ(Dialog->cmbDevice->Items().Count(), 1);
    ASSERT_NE(Dialog->Burner->GrabberHandle.load(), 0u);

    // The writer is unplugged; Refresh finds none.
    NoDrives = true;
    TestHooks::ScriptMessageBoxes({IDOK});
    Dialog->btnRefreshClick(nullptr);
    ASSERT_EQ(TestHooks::MessageBoxesShown().size(), 1u);
    EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Text, "Find no writable device!");
    EXPECT_EQ(Dialog->cmbDevice->Items().Count(), 0);
    EXPECT_EQ(Dialog->Burner->GrabberHandle.load(), 0u) << "the dialog still holds the gone writer";
    EXPECT_EQ(Dialog->SelectedDiscType, DISC_TYPE_NO_MEDIA);
    EXPECT_EQ(Dialog->SelectedDiscSpace.UsedBytes, 0);
    EXPECT_EQ(Dialog->SelectedDiscSpace.TotalBytes, 0);
    EXPECT_EQ(Dialog->lblDiscSyteSource1->Caption(), "No media");
    EXPECT_EQ(Dialog->lblOnDiscSource1->Caption(), "0 MB");
    EXPECT_EQ(Dialog->lblFreeSource1->Caption(), "0 MB");

    // An erase now reaches no writer: it fails, saying why, and the disc keeps what was burnt.
    EraseAndWaitForBox();
    if (HasFatalFailure()) return;
    EXPECT_EQ(
        TestHooks::MessageBoxesShown().front().Text,
        "An error occurred when erasing disc!\n\nThe handle is not valid (it was never made or has been destroyed).");
    // The writer is made visible again only to measure the disc.
    NoDrives = false;
    EXPECT_EQ(RecorderSpace().UsedBytes, Burnt.UsedBytes);
}

// ApplyEraseOptions copies the dialog's choices into the burner. Quick erase off means FullErase,
// and the speed and factor come from the write-speed item at the chosen index.
TEST_F(EraseDialog, ChosenSpeedAndEraseKindGoToTheEngine) {
    MakeDialog();
    ASSERT_GT(Dialog->cmbEraseSpeed->Items().Count(), 0);
    int Last = Dialog->cmbEraseSpeed->Items().Count() - 1;
    Dialog->cmbEraseSpeed->SetItemIndex(Last);
    Dialog->chkQuickErase->SetChecked(false);
    Dialog->chkEjectAfterErase->SetChecked(true);
    Dialog->ApplyEraseOptions();
    const TsbEraseOptions& O = Dialog->Burner->EraseOptions;
    EXPECT_TRUE(O.FullErase);
    EXPECT_TRUE(O.EjectAfterErase);
    EXPECT_TRUE(O.ShowEraseProgress);
    EXPECT_EQ(O.Speed, Dialog->Burner->WriteSpeeds->GetItem(Last)->SpeedInSize);
    EXPECT_EQ(O.SpeedFactor, Dialog->Burner->WriteSpeeds->GetItem(Last)->SpeedInPoint);
    // The hub now drives this dialog.
    sbCallBackEventer->DoEraseProgress(nullptr, 42);
    EXPECT_EQ(Dialog->lblPencent->Caption(), "42%");
    EXPECT_EQ(Dialog->lblStatus->Caption(), "Erasing disc, please wait...");
    // A refresh keeps the chosen speed position while it is still in range.
    Dialog->btnRefreshClick(nullptr);
    EXPECT_EQ(Dialog->cmbEraseSpeed->ItemIndex(), Last);
    // Once the dialog is freed the hub no longer calls into it.
    Dialog->Free();
    Dialog = nullptr;
    EXPECT_FALSE(sbCallBackEventer->OnEraseProgress);
    EXPECT_FALSE(sbCallBackEventer->OnEraseDone);
    EXPECT_FALSE(sbCallBackEventer->OnError);
    sbCallBackEventer->DoEraseProgress(nullptr, 50);
}

}  // namespace
