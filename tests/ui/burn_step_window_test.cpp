// The main window's burn step against a scripted burning library: Burn
// VIDEO_TS from the folder picker to the last box, its early ends, a failed
// and a cancelled burn, a whole run's among them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../burning/fake_burnlib.h"
#include "controls/golden_png.h"
#include "skin/skin_manager.h"
#include "skin/skin_window.h"
#include "core/ui_texts.h"
#include "tests/ui/burn_step_fixture.h"

namespace {

void WriteFile(const std::string& Path, size_t Bytes) {
    std::ofstream Out(Path, std::ios::binary);
    Out << std::string(Bytes, 'x');
}

class BurnStepWindow : public BurnStepFixture {
public:
    // A complete title set, its folder named as given.
    std::string MakeVideoTs(const std::string& Name = "VIDEO_TS") {
        const std::string Folder = Root + "Trip/" + Name + "/";
        ForceDirectories(Folder);
        for (const char* File : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VIDEO_TS.VOB", "VTS_01_0.IFO", "VTS_01_0.BUP",
                                 "VTS_01_0.VOB", "VTS_01_1.VOB"})
            WriteFile(Folder + File, 4096);
        return Folder;
    }

protected:
    void BeforeStart() override { fakeburn::Install(); }
    void AfterShutdown() override { fakeburn::Remove(); }
};

}  // namespace

TEST_F(BurnStepWindow, AVideoTsFolderIsBurntAndTheRunEndsWithItsBox) {
    struct Case {
        bool TestMode;
        std::string Finished;
        int Ejects;  // the engine's own eject after the burn and the step's
    };
    for (const Case& C : {Case{false, IDS_Main_MSG_Finished, 2}, Case{true, IDS_Main_MSG_TestModeFinished, 0}}) {
        SCOPED_TRACE(C.TestMode);
        fakeburn::State().Calls.clear();
        TestHooks::ScriptMessageBoxes({});
        Statuses.Clear();
        // A folder picked in lower case is burnt as it is named on disk.
        const std::string Folder = MakeVideoTs("video_ts");
        F->chkTestMode->SetChecked(C.TestMode);
        F->chkEjectAfter->SetChecked(true);
        F->txtDiscLabel->SetText("HOLIDAY");
        // A cancel left over from an earlier conversion must not stop it.
        F->PipelineCancelled = true;
        BurnVideoTs(Folder, {IDOK});
        EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_TrackAtOnceFromTree"), 1);
        EXPECT_EQ(fakeburn::State().LastVideoTsFolder, ExcludeTrailingPathDelimiter(Folder));
        EXPECT_EQ(fakeburn::State().LastVolumeLabel, "HOLIDAY");
        EXPECT_EQ(Options.DVDLabel, "HOLIDAY");
        EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_Eject"), C.Ejects);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{C.Finished});
        // The space statuses come first, the end last; only the VIDEO_TS
        // folder counts (7 files of 4 KiB).
        std::vector<std::string> S = StatusTexts();
        ASSERT_GE(S.size(), 5u);
        EXPECT_NE(std::find(S.begin(), S.end(), "Need Space: 0.03 MB"), S.end());
        EXPECT_EQ(S.back(), C.Finished);
        EXPECT_EQ(F->StatusBar->Panels().Items(0)->Text(), C.Finished);
        ExpectStepEnded();
        // Once a burn has switched the elapsed time on, it stays on.
        EXPECT_TRUE(frmProgressOther->tmTime->Enabled());
        { std::error_code Ec; std::filesystem::remove_all(Root + "Trip", Ec); }
    }
}

// The main window's burning engine starts the library for itself once, as
// it is made, before any drive is looked for.
TEST_F(BurnStepWindow, TheMainWindowsEngineStartsTheLibraryOnce) {
    const std::vector<std::string> Calls = fakeburn::Calls();
    EXPECT_EQ(fakeburn::CountOf("BurnLib_UpStartEx"), 1);
    const auto Start = std::find(Calls.begin(), Calls.end(), "BurnLib_UpStartEx");
    const auto Find = std::find(Calls.begin(), Calls.end(), "BurnLib_FindDevice");
    EXPECT_LT(Start, Find);
}

TEST_F(BurnStepWindow, EarlyEndsCloseTheDialogAndUnlockTheWindow) {
    struct Case {
        const char* Name;
        std::function<std::string(BurnStepWindow&)> Prepare;  // returns the folder to pick
        std::vector<int> Answers;
        std::vector<std::string> Boxes;
        std::string LastStatus;  // empty: not checked
    };
    const std::vector<Case> Cases = {
        {"a folder without its menu file, the question declined",
         [](BurnStepWindow& T) {
             std::string Folder = T.MakeVideoTs();
             DeleteFile(Folder + "VIDEO_TS.VOB");
             return Folder;
         },
         {IDCANCEL},
         {IDS_main_MSG_DVDFile},
         ""},
        {"an empty folder",
         [](BurnStepWindow& T) {
             std::string Folder = T.Root + "Trip/VIDEO_TS/";
             ForceDirectories(Folder);
             return Folder;
         },
         {IDOK, IDOK},
         {IDS_main_MSG_DVDFile, "Directory file is under the size of 0 byte!"},
         ""},
        {"no disc, then Cancel",
         [](BurnStepWindow& T) {
             fakeburn::Script().Drives[0].DiscType = DISC_TYPE_NO_MEDIA;
             return T.MakeVideoTs();
         },
         {IDOK, IDCANCEL},
         {IDS_Main_MSG_InsertDesDisc, IDS_main_MSG_PleaseCheckWriteDevice},
         IDS_Main_BurnCancel},
        {"a disc whose free space equals the need, then Cancel",
         [](BurnStepWindow& T) {
             fakeburn::Script().FreeBytes = 7 * 4096;
             fakeburn::Script().FreeCount = 7 * 2;
             return T.MakeVideoTs();
         },
         {IDOK, IDCANCEL},
         {IDS_Main_MSG_DiscSpaceNotEnough, IDS_main_MSG_PleaseCheckWriteDevice},
         IDS_Main_BurnCancel},
        {"a writer whose speed cannot be set",
         [](BurnStepWindow& T) {
             fakeburn::Script().Fail["BurnLib_Recorder_SetSpeeds"] = BURNLIB_ERROR_WRITE;
             return T.MakeVideoTs();
         },
         {},
         {},
         IDS_Main_SetSpeedFaile},
        {"a writer that cannot be opened",
         [](BurnStepWindow& T) {
             // The scan still sees the writer; opening it for the burn fails.
             fakeburn::Script().OnTestUnitReady = [] {
                 fakeburn::Script().Fail["BurnLib_Recorder_CreateEx"] = BURNLIB_ERROR_WRITE;
                 fakeburn::Script().Fail["BurnLib_Recorder_Create"] = BURNLIB_ERROR_WRITE;
             };
             return T.MakeVideoTs();
         },
         {IDOK},
         {},  // the failure text, checked below
         ""},
        {"no writer any more",
         [](BurnStepWindow& T) {
             fakeburn::Script().Drives.clear();
             return T.MakeVideoTs();
         },
         {IDOK},
         {IDS_Main_MSG_NoFindDevice},
         ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const fakeburn::TScript Saved = fakeburn::Script();
        fakeburn::State().Calls.clear();
        Statuses.Clear();
        const std::string Folder = C.Prepare(*this);
        BurnVideoTs(Folder, C.Answers);
        EXPECT_EQ(fakeburn::CountOf("BurnLib_DVDVideo_Create"), 0);
        if (std::string(C.Name) == "a writer that cannot be opened") {
            ASSERT_EQ(TestHooks::MessageBoxesShown().size(), 1u);
            EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Caption, IDS_main_MSG_Error);
            EXPECT_NE(TestHooks::MessageBoxesShown()[0].Text.find("BurnLib_Recorder_Create"), std::string::npos);
        } else {
            EXPECT_EQ(BoxTexts(), C.Boxes);
        }
        EXPECT_EQ(TestHooks::UnexpectedMessageBoxes(), 0);
        if (!C.LastStatus.empty()) {
            ASSERT_FALSE(StatusTexts().empty());
            EXPECT_EQ(StatusTexts().back(), C.LastStatus);
            // The tray is given back and closed.
            EXPECT_GE(fakeburn::CountOf("BurnLib_Recorder_ReleaseMedium"), 1);
            EXPECT_GE(fakeburn::CountOf("BurnLib_Recorder_Load"), 1);
        }
        ExpectStepEnded();
        fakeburn::Script() = Saved;
        { std::error_code Ec; std::filesystem::remove_all(Root + "Trip", Ec); }
    }
}

TEST_F(BurnStepWindow, AFailedBurnSaysSoInItsModeAndWhy) {
    for (bool TestMode : {false, true}) {
        SCOPED_TRACE(TestMode);
        fakeburn::Script().Fail["BurnLib_Recorder_TrackAtOnceFromTree"] = BURNLIB_ERROR_WRITE;
        fakeburn::Script().FailText = "No space left on device: 9.00 MB needed, 4.00 MB free in /home/u/Videos";
        fakeburn::State().Calls.clear();
        F->chkTestMode->SetChecked(TestMode);
        const std::string Text = TestMode ? IDS_Main_MSG_TestModeFaile : IDS_Main_MSG_Faile;
        BurnVideoTs(MakeVideoTs(), {IDOK});
        // The library's reason comes after the step's own words, also when the
        // session was closed after the failed write (a real burn does).
        EXPECT_EQ(BoxTexts(),
                  std::vector<std::string>{
                      Text + "\n\nNo space left on device: 9.00 MB needed, 4.00 MB free in /home/u/Videos"});
        EXPECT_EQ(StatusTexts().back(), Text);
        // Only the engine's own eject after a real burn; a test burn never ejects.
        EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_Eject"), TestMode ? 0 : 1);
        EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_CloseSession"), TestMode ? 0 : 1);
        EXPECT_EQ(frmProgressOther->prgStatus->Percent(), 0);
        ExpectStepEnded();
        { std::error_code Ec; std::filesystem::remove_all(Root + "Trip", Ec); }
    }
}

TEST_F(BurnStepWindow, CancelInTheStepDialogEndsTheBurnAsCancelled) {
    fakeburn::Script().BurnWaitsForCancel = true;
    const std::string Folder = MakeVideoTs();
    // Once the library burns, the step dialog's Cancel is pressed and its
    // question answered Yes.
    TTimer Press(nullptr);
    Press.SetInterval(20);
    Press.SetOnTimer([&](TObject*) {
        if (!fakeburn::State().Burning) return;
        Press.SetEnabled(false);
        frmProgressOther->btnCancel->Click();
    });
    BurnVideoTs(Folder, {IDOK});
    Press.SetEnabled(false);
    EXPECT_TRUE(fakeburn::State().Cancelled);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{STR_PROCESSOTHER_AbortProc});
    std::vector<std::string> S = StatusTexts();
    ASSERT_FALSE(S.empty());
    EXPECT_EQ(S.back(), IDS_Main_BurnCancel);
    EXPECT_EQ(std::find(S.begin(), S.end(), IDS_Main_MSG_Faile), S.end());
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_Eject"), 0);
    ExpectStepEnded();
}

// A whole run cancelled in its burn step, the one step of the step dialog that
// can be cancelled: the disc folder the run built, and every other file of the
// run, leave the temporary folder with the cancel.
TEST_F(BurnStepWindow, ARunCancelledWhileItBurnsLeavesNothingInTheTemporaryFolder) {
    const std::string Temp = Root + "work/";
    ForceDirectories(Temp);
    Options.TempDir = Options.RunDir = Temp;
    Options.TitleCount = 1;
    NoMenuDvd = true;
    // The structure builder writes a complete title set into the folder it is given.
    Options.AuthoringToolFile = AppFolder + "authora.dll";
    {
        std::ofstream Out(Options.AuthoringToolFile, std::ios::binary);
        Out << "#!/bin/sh\nmkdir -p \"$2/VIDEO_TS\"\n"
               "for f in VIDEO_TS.IFO VIDEO_TS.BUP VIDEO_TS.VOB VTS_01_0.IFO VTS_01_0.BUP VTS_01_0.VOB VTS_01_1.VOB; do\n"
               "  head -c 4096 /dev/zero > \"$2/VIDEO_TS/$f\"\ndone\n";
    }
    ASSERT_EQ(chmod(Options.AuthoringToolFile.c_str(), 0755), 0);
    WriteFile(Temp + "0.mpg", 4096);  // the converted title the run would hand the builder
    fakeburn::Script().BurnWaitsForCancel = true;
    bool DiscWhileBurning = false;
    TTimer Press(nullptr);
    Press.SetInterval(20);
    Press.SetOnTimer([&](TObject*) {
        if (!fakeburn::State().Burning) return;
        Press.SetEnabled(false);
        DiscWhileBurning = FileExists(Temp + "DVD_DISC1/VIDEO_TS/VTS_01_1.VOB");
        frmProgressOther->btnCancel->Click();
    });
    TestHooks::ScriptMessageBoxes({IDOK});  // yes, stop
    F->PipelineCancelled = false;
    F->SetRunningState(true);
    // The run's step dialog holds steps 2 to 6; without menus the structure
    // files and the builder follow at once, then the burn.
    SendMessageA(F->Handle(), WM_BUILD_MENU_IMAGES, 0, 0);
    Press.SetEnabled(false);
    EXPECT_TRUE(DiscWhileBurning);
    EXPECT_TRUE(fakeburn::State().Cancelled);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{STR_PROCESSOTHER_AbortProc});
    EXPECT_EQ(StatusTexts().back(), IDS_Main_BurnCancel);
    std::string Left;
    for (const auto& E : std::filesystem::directory_iterator(Temp)) Left += E.path().filename().string() + "\n";
    EXPECT_EQ(Left, "");
    ExpectStepEnded();
    NoMenuDvd = false;
}

TEST_F(BurnStepWindow, ACancelConfirmedAfterTheWriteEndedEndsTheStepAsFinished) {
    // The write ends while the cancel question is up: the library is let go
    // and its write has its result before Cancel is pressed and answered OK.
    fakeburn::Script().BurnHeld = true;
    const std::string Folder = MakeVideoTs();
    TTimer Press(nullptr);
    Press.SetInterval(20);
    Press.SetOnTimer([&](TObject*) {
        if (!fakeburn::State().Burning) return;
        Press.SetEnabled(false);
        fakeburn::ReleaseBurn();
        while (fakeburn::State().Burning) std::this_thread::yield();
        frmProgressOther->btnCancel->Click();
    });
    BurnVideoTs(Folder, {IDOK, IDOK});
    Press.SetEnabled(false);
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_Cancel"), 1);
    // What the user is told is what happened: the disc was written.
    ASSERT_EQ(BoxTexts(), (std::vector<std::string>{STR_PROCESSOTHER_AbortProc, IDS_Main_MSG_Finished}));
    std::vector<std::string> S = StatusTexts();
    ASSERT_FALSE(S.empty());
    EXPECT_EQ(S.back(), IDS_Main_MSG_Finished);
    EXPECT_EQ(std::find(S.begin(), S.end(), IDS_Main_BurnCancel), S.end());
    EXPECT_EQ(fakeburn::CountOf("BurnLib_Recorder_CloseSession"), 1);
    ExpectStepEnded();
}

TEST_F(BurnStepWindow, ACancelBeforeTheStepStartsBurnsNothing) {
    // The run's dialog was cancelled while the burn step was still on its way.
    F->OutputFolder = ExcludeTrailingPathDelimiter(ExtractFilePath(ExcludeTrailingPathDelimiter(MakeVideoTs())));
    F->PipelineCancelled = false;
    F->SetRunningState(true);
    frmProgressOther->Hide();
    SendMessageA(F->Handle(), WM_BURN_DISC, 0, 0);
    EXPECT_EQ(fakeburn::CountOf("BurnLib_DVDVideo_Create"), 0);
    EXPECT_TRUE(BoxTexts().empty());
    ASSERT_FALSE(StatusTexts().empty());
    EXPECT_EQ(StatusTexts().back(), IDS_Main_BurnCancel);
    ExpectStepEnded();
}

TEST_F(BurnStepWindow, TheSpeedListShownIsTheOneTheBurnUsesAfterARescan) {
    TsbBurner& B = *F->Burner;
    const int Before = F->cmbBurnSpeed->Items().Count();
    ASSERT_GT(Before, 1);
    // The user picks the slowest speed; the disc put in then is slower: the
    // step's rescan finds fewer speeds.
    F->cmbBurnSpeed->SetItemIndex(Before - 1);
    fakeburn::Script().WriteSpeedFor = [](uint32_t Requested) { return std::min<uint32_t>(Requested, 5540); };
    BurnVideoTs(MakeVideoTs(), {IDOK});
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{IDS_Main_MSG_Finished});
    ASSERT_LT(B.WriteSpeeds->Count(), Before);
    ASSERT_EQ(F->cmbBurnSpeed->Items().Count(), B.WriteSpeeds->Count());
    for (int I = 0; I < B.WriteSpeeds->Count(); ++I)
        EXPECT_EQ(F->cmbBurnSpeed->Items()[I], B.WriteSpeeds->GetItem(I)->StrSpeed);
    const int Shown = F->cmbBurnSpeed->ItemIndex();
    ASSERT_GE(Shown, 0);
    EXPECT_EQ(fakeburn::State().LastSetWrite, B.WriteSpeeds->GetItem(Shown)->SpeedInSize);
}

TEST_F(BurnStepWindow, TheFinishedBoxNamesTheImageTheRecorderWrote) {
    // The image recorder stands in for a writer: its box tells where the image
    // is. A fixed name, so the picture is the same on every run.
    fakeburn::Script().ImageFile = "/home/user/Videos/My DVD (2).iso";
    const std::string Folder = MakeVideoTs();
    Options.LastOpenDir = ExcludeTrailingPathDelimiter(Folder);
    F->chkTestMode->SetChecked(false);
    F->chkEjectAfter->SetChecked(false);
    std::string Text;
    bool Seen = false;
    TestHooks::OnNextModalWindow([&](HWND Picker) {
        TestHooks::OnNextModalWindow([&](HWND Box) {
            Seen = true;
            EXPECT_TRUE(TestHooks::PumpUntil(
                [Box] {
                    TSkinnedWindow* S = SkinManager ? SkinManager->FindSkinForm(Box) : nullptr;
                    return S && S->State == 1;
                },
                5000, "the message box skinned"));
            TestHooks::PumpPending();
            for (HWND C = GetWindow(Box, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
                char Buf[1024] = {};
                GetWindowTextA(C, Buf, sizeof Buf);
                Text += std::string(Buf) + "\n";
            }
            ExpectWindowMatchesGolden(Box, "ui/finished_image_box.png");
            PostMessageA(Box, WM_COMMAND, IDOK, 0);
        });
        PostMessageA(Picker, WM_COMMAND, IDOK, 0);
    });
    F->actBurnVideoTS->Execute();
    ASSERT_TRUE(Seen);
    EXPECT_NE(Text.find("Finish burning.\r\n\r\nThe disc image was saved as:\r\n/home/user/Videos/My DVD (2).iso"),
              std::string::npos)
        << Text;
    ExpectStepEnded();

    // A test burn writes no image: its box keeps its own text.
    fakeburn::State().Calls.clear();
    F->chkTestMode->SetChecked(true);
    BurnVideoTs(Folder, {IDOK});
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), IDS_Main_MSG_TestModeFinished);
}
