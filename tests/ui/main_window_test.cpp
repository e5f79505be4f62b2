// The program's start, the main window's layout, actions, locking and
// language switch, and the settings, about and log dialogs, on the headless
// screen with a program folder made by each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "burning/burn_engine.h"
#include "core/globals.h"
#include "core/ui_texts.h"
#include "controls/golden_png.h"
#include "pipeline/progress_dialogs.h"
#include "pipeline/redirect.h"
#include "platform/classlib/pngimage.h"
#include "platform/classlib/testhooks.h"
#include "platform/classlib/threads.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/sysutils.h"
#include "platform/commctl/commctrl.h"
#include "platform/commctl/shlobj_dialogs.h"
#include "platform/screen/headless.h"
#include "platform/win/winscreen.h"
#include "skin/skin_data.h"
#include "unicode/unicodestartup.h"
#include "unicode/uniforms.h"
#include "unicode/widestrings.h"
#include "imaging/views/ieimageview.h"
#include "ui/about_wnd.h"
#include "ui/log_wnd.h"
#include "ui/main_form.h"
#include "ui/program.h"
#include "ui/settings_wnd.h"
#include "temp_folder.h"
#include "tests/require_tool.h"

namespace {

// Drives the whole program from its start in a scratch folder, through its main window and
// dialogs, and on to its shutdown, all on the headless screen. Tests act as a user would, with
// commands, clicks, key presses and posted pipeline-step messages, and then read back controls,
// globals such as Options and NoMenuDvd, and the ini files the program writes. The MainWindow
// fixture owns the folder and the start; its TearDown shuts the program down only after a
// successful start, then requires every thread to end. Many tests swap frmMain->WindowProc for a
// lambda that counts or swallows one message and hands the rest to the saved procedure, and
// restore the saved one before their locals go away. TestHooks scripts the answers to message
// boxes and modal windows before the action that raises them, and records what was shown.
std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// Creates or truncates the file; binary mode keeps the \r\n line ends of the ini texts exactly as
// they are written here.
void WriteFile(const std::string& Path, const std::string& Text) {
    std::ofstream Out(Path, std::ios::binary);
    Out << Text;
}

std::string IniValue(const std::string& File, const std::string& Section, const std::string& Key) {
    TIniFile Ini(File);
    return Ini.ReadString(Section, Key, "<none>");
}

// A fresh program folder (with its language folder unless told otherwise),
// the application objects and the program started in it.
class MainWindow : public ::testing::Test {
protected:
    // Root ends in a slash, so AppFolder and every path the tests build are plain concatenations;
    // TestHooks::Start runs only after the XDG folders point into the scratch folder.
    void SetUp() override {
        Root = Scratch.Slashed();
        AppFolder = Root + "app/";
        ForceDirectories(AppFolder);
        // Keep the temporary folder the options make out of the user's home.
        setenv("XDG_DATA_HOME", (Root + "data").c_str(), 1);
        // Config goes under the scratch folder too, so nothing the program reads or writes there
        // touches the user's own settings.
        setenv("XDG_CONFIG_HOME", (Root + "config").c_str(), 1);
        TestHooks::Start();
    }
    // ProgramShutdown runs only if a start succeeded; tests that shut down themselves clear
    // Started so it is not run twice. The thread wait comes after the shutdown and fails the test
    // after five seconds instead of letting it hang.
    void TearDown() override {
        if (Started) ProgramShutdown();
        EXPECT_TRUE(TThread::WaitForAllEnded(5000));
        TestHooks::Stop();
    }
    // The error_code overload keeps a missing tree or a failed removal from throwing; the outcome
    // is ignored.
    static void DeleteTree(const std::string& Path) {
        std::error_code Ec;
        std::filesystem::remove_all(Path, Ec);
    }
    // The langs folder is made by default because the start ends without it. Started is stored
    // before the assertions, so TearDown still shuts down a start that returned true even if
    // frmMain is then found null.
    void Start(bool WithLangs = true) {
        if (WithLangs) ForceDirectories(AppFolder + "langs");
        Started = ProgramStartup(AppFolder);
        ASSERT_TRUE(Started);
        ASSERT_NE(frmMain, nullptr);
    }
    // Show does not make the window visible at once: pumping until Showing (three seconds at
    // most), taking the foreground and draining pending messages lets later clicks and key presses
    // reach it.
    void ShowMain() {
        frmMain->Show();
        ASSERT_TRUE(TestHooks::PumpUntil([] { return frmMain->Showing(); }, 3000, "the main window to show"));
        SetForegroundWindow(frmMain->Handle());
        TestHooks::PumpPending();
    }
    // Each fixture instance gets its own temporary folder with this prefix; Root, AppFolder and
    // every file the tests write live under it.
    TTempFolder Scratch{"tessaro_ui"};
    std::string Root, AppFolder;
    bool Started = false;
};

TEST_F(MainWindow, StartsInAnEmptyProgramFolder) {
    // The folder holds only an empty langs folder, so everything checked below comes from the
    // start itself: config.ini, English.ini, titles, dialog owners and the first state of the
    // no-menu box.
    Start();
    // config.ini gets the default title; the English file is written from memory.
    EXPECT_EQ(IniValue(AppFolder + "config.ini", "VideoAPP_Form", "AppTitle"), "Tessaro");
    EXPECT_TRUE(FileExists(AppFolder + "langs/English.ini"));
    EXPECT_EQ(CurrentLanguageFile, AppFolder + "langs/English.ini");
    EXPECT_EQ(Application->MainForm(), frmMain);
    EXPECT_EQ(frmMain->Caption(), "Tessaro");
    EXPECT_EQ(Application->Title(), "Tessaro");
    // Start-up made the hidden application window; it carries the title.
    ASSERT_NE(Application->ApplicationWindow(), nullptr);
    // The buffer is zeroed, so the compare stays defined even if no text is copied into it.
    char AppText[32]{};
    GetWindowTextA(Application->ApplicationWindow(), AppText, sizeof AppText);
    EXPECT_STREQ(AppText, "Tessaro");
    EXPECT_EQ(ProductTitle, "Tessaro");
    // The dialogs are made, owned by the main window.
    ASSERT_NE(frmSettings, nullptr);
    ASSERT_NE(frmAbout, nullptr);
    ASSERT_NE(frmLog, nullptr);
    EXPECT_EQ(frmSettings->Owner(), frmMain);
    EXPECT_EQ(frmAbout->Owner(), frmMain);
    EXPECT_EQ(frmLog->Owner(), frmMain);
    ASSERT_NE(frmProgress, nullptr);
    ASSERT_NE(frmProgressOther, nullptr);
    EXPECT_EQ(frmProgress->Owner(), frmMain);
    EXPECT_EQ(frmProgressOther->Owner(), frmMain);
    // The form stores the no-menu box checked; the start clears it through its
    // click handler: the run starts with menus, unlocked.
    EXPECT_FALSE(frmMain->chkCreateNoMenuDVD->Checked());
    EXPECT_FALSE(NoMenuDvd);
    EXPECT_EQ(frmMain->chkCreateNoMenuDVD->Caption(), IDS_Main_chk_CreateNoMenuDVD);
    EXPECT_EQ(frmMain->chkCreateNoMenuDVD->Hint, IDS_Main_chk_CreateNoMenuDVDHint);
    EXPECT_TRUE(frmMain->chkCreateNoMenuDVD->ShowHint);
    EXPECT_TRUE(frmMain->actChoosetemplate->Enabled());
    EXPECT_TRUE(frmMain->actBurn->Enabled());
    EXPECT_TRUE(frmMain->lsvFiles->Enabled());
    // The Languages menu lists the one file, checked.
    ASSERT_EQ(frmMain->mniSettingsLanguage->Count(), 1);
    EXPECT_EQ(frmMain->mniSettingsLanguage->Items(0)->Caption(), "English");
    EXPECT_TRUE(frmMain->mniSettingsLanguage->Items(0)->Checked());
    // The skin stored with the main window is parsed at the start.
    auto* Skin = frmMain->Find<TSkinData>("SkinData");
    ASSERT_NE(Skin, nullptr);
    EXPECT_FALSE(Skin->SkinEmpty);
}

TEST_F(MainWindow, TheStartReadsTheUnicodeLayersValuesAndTheEndStopsIt) {
    // Both globals are reset before the start, so the checks below prove that the start itself set
    // them.
    IsUnicodePlatform = false;
    DefaultCodePage = 0;
    Start();
    EXPECT_TRUE(UnicodeLayerStarted());
    EXPECT_TRUE(IsUnicodePlatform);
    EXPECT_EQ(DefaultCodePage, 3u);
    EXPECT_TRUE(WideCharHookInstalled());
    ASSERT_NE(UniApplication, nullptr);
    // The first message the hook sees puts the idle control on the main window, once.
    auto idleControls = [] {
        int n = 0;
        for (int i = 0; i < frmMain->ControlCount(); ++i)
            if (dynamic_cast<TUniAppIdleEventControl*>(frmMain->Controls(i))) ++n;
        return n;
    };
    // Two rounds: after the second posted message the count is still one, so the hook adds the
    // idle control a single time.
    for (int round = 0; round < 2; ++round) {
        PostMessageW(frmMain->Handle(), WM_NULL, 0, 0);
        TestHooks::PumpPending();
        EXPECT_EQ(idleControls(), 1);
    }
    // Shutting down here, and clearing Started so TearDown does not do it again, lets the test see
    // the layer stopped, the hook removed and UniApplication back to null.
    ProgramShutdown();
    Started = false;
    EXPECT_FALSE(UnicodeLayerStarted());
    EXPECT_FALSE(WideCharHookInstalled());
    EXPECT_EQ(UniApplication, nullptr);
}

TEST_F(MainWindow, WithoutALanguageFolderTheStartEndsAfterConfigIni) {
    // No Start(): the langs folder is never made. One scripted OK answers the one box the start
    // shows before it fails, and config.ini already holds the title by then.
    TestHooks::ScriptMessageBoxes({IDOK});
    EXPECT_FALSE(ProgramStartup(AppFolder));
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(IniValue(AppFolder + "config.ini", "VideoAPP_Form", "AppTitle"), "Tessaro");
    ASSERT_EQ(TestHooks::MessageBoxesShown().size(), 1u);
}

TEST_F(MainWindow, DiscLabelBoxShowsTheLanguageDefaultAndTheBurnerTheSavedLabel) {
    // options.ini holds a saved label, yet after the start both the box and Options show the
    // language's default label: the start replaces the stored DVDLabel.
    WriteFile(AppFolder + "options.ini", "[QZOptions]\r\nDVDLabel=HOLIDAY\r\n");
    Start();
    EXPECT_EQ(frmMain->txtDiscLabel->Text(), IDS_Main_DVDLabel);
    EXPECT_EQ(Options.DVDLabel, IDS_Main_DVDLabel);
    ASSERT_NE(frmMain->Burner, nullptr);
}

TEST_F(MainWindow, ComponentsStandWhereTheyArePlaced) {
    Start();
    // The client size, border, colour and font are fixed values that the placements below are
    // measured against.
    EXPECT_EQ(frmMain->ClientWidth(), 742);
    EXPECT_EQ(frmMain->ClientHeight(), 520);
    EXPECT_EQ(frmMain->BorderStyle(), bsSingle);
    EXPECT_EQ(frmMain->Color(), clWhite);
    EXPECT_EQ(frmMain->Font().Name(), "Tahoma");
    struct Place {
        const char* Name;
        int L, T, W, H;
    };
    // Each row is a control's name, left, top, width and height in its parent's coordinates.
    // Controls are looked up by name, so a renamed control fails with its name in the message.
    const Place Places[] = {
        {"PanelTop", 0, 0, 742, 41},      {"lsvFiles", 2, 41, 436, 236},  {"pnlLeft", 448, 41, 297, 284},
        {"pnlSizebar", 2, 281, 438, 42},  {"pnlBurner", 1, 326, 440, 174}, {"btnAdd", 8, 6, 110, 27},
        {"btnRemove", 124, 6, 110, 27},   {"btnUp", 239, 6, 130, 27},     {"btnDown", 372, 6, 130, 27},
        {"btnSettings", 509, 6, 120, 27}, {"btnHelp", 635, 6, 96, 27},    {"btnBurn", 544, 364, 98, 69},
        {"btnChooseAnotherTemplate", 38, 5, 220, 34}, {"imgSizeBar", 0, 0, 438, 36}, {"prgSize", 10, 9, 0, 11},
        {"chkCreateNoMenuDVD", 474, 326, 161, 19},
    };
    // The size meter's bar starts on the scale's zero tick and runs between its
    // short ticks and its labels, as wide as the estimate: nothing with an empty list.
    for (const Place& P : Places) {
        TControl* C = TestHooks::FindControlByName(frmMain, P.Name);
        ASSERT_NE(C, nullptr) << P.Name;
        EXPECT_EQ(C->Left(), P.L) << P.Name;
        EXPECT_EQ(C->Top(), P.T) << P.Name;
        EXPECT_EQ(C->Width(), P.W) << P.Name;
        EXPECT_EQ(C->Height(), P.H) << P.Name;
    }
    // The status bar takes the bottom at the height its font asks.
    EXPECT_EQ(frmMain->StatusBar->Align(), alBottom);
    // The bar's bottom edge sits on the client height of 520, whatever height the font gives the
    // bar.
    EXPECT_EQ(frmMain->StatusBar->Top() + frmMain->StatusBar->Height(), 520);
    EXPECT_EQ(frmMain->StatusBar->Width(), 742);
    // Bound to their actions; the help button follows the right edge.
    EXPECT_EQ(frmMain->btnAdd->Action(), frmMain->actAdd);
    EXPECT_EQ(frmMain->btnBurn->Action(), frmMain->actBurn);
    EXPECT_EQ(frmMain->btnChooseAnotherTemplate->Action(), frmMain->actChoosetemplate);
    EXPECT_TRUE(frmMain->btnHelp->Anchors().Contains(akRight));
    EXPECT_FALSE(frmMain->lblShowLog->Visible());
    ASSERT_EQ(frmMain->lsvFiles->Columns().Count(), 2);
    EXPECT_EQ(frmMain->lsvFiles->Columns().Items(0)->Caption(), "File Name");
    EXPECT_EQ(frmMain->lsvFiles->Columns().Items(0)->Width(), 300);
    EXPECT_EQ(frmMain->lsvFiles->Columns().Items(1)->Width(), 100);
    EXPECT_TRUE(frmMain->lsvFiles->MultiSelect());
    EXPECT_TRUE(frmMain->lsvFiles->RowSelect());
    EXPECT_EQ(frmMain->lsvFiles->ViewStyle(), vsReport);
    EXPECT_EQ(frmMain->lsvFiles->PopupMenu(), frmMain->mnuListView);
    EXPECT_EQ(frmMain->lsvFiles->SmallImages(), frmMain->ImgListIcon);
    EXPECT_EQ(frmMain->ImgListIcon->Width(), 20);
    EXPECT_EQ(frmMain->ImgListIcon->Height(), 18);
    ASSERT_EQ(frmMain->StatusBar->Panels().Count(), 2);
    EXPECT_EQ(frmMain->StatusBar->Panels().Items(0)->Width(), 440);
    EXPECT_EQ(frmMain->StatusBar->Panels().Items(1)->Width(), 50);
    // The menus in their order, separators included.
    auto Captions = [](TMenuItem* M) {
        std::string S;
        for (int I = 0; I < M->Count(); ++I) S += (I ? "|" : "") + M->Items(I)->Caption();
        return S;
    };
    EXPECT_EQ(Captions(frmMain->mniFile), "Add|Delete|-|Up|Down|-|Burn|-|Exit");
    EXPECT_EQ(Captions(frmMain->mniSettings), "Settings...|Erase|Burn VIDEO_TS|-|Language");
    // Item 3 is the separator in front of Language, and it is hidden.
    EXPECT_FALSE(frmMain->mniSettings->Items(3)->Visible());
    EXPECT_EQ(Captions(frmMain->mniHelp),
              "Help Contents|Quick Start...|-|Online Resources...|Contact Technical Support...|-|About...");
    EXPECT_EQ(Captions(frmMain->mnuListView->Items()), "Add|Delete|-|Up|Down|-|Clear");
}

TEST_F(MainWindow, ScreenshotMatchesTheGoldenPicture) {
    // Compares a capture of the shown window with the stored picture under ui/; any change of
    // layout, font, colour or skin shows up as a mismatch.
    Start();
    ShowMain();
    ExpectWindowMatchesGolden(frmMain->Handle(), "ui/main_window.png");
}

TEST_F(MainWindow, EachActionRunsFromItsMenuItemAndShortcut) {
    Start();
    ShowMain();
    struct Row {
        TAction* Action;
        TMenuItem* Item;
        TMenuItem* Popup;
        const char* Shortcut;
    };
    TfrmMain* F = frmMain;
    // A middle item selected: the list's own update leaves every list action on.
    for (const char* N : {"a.avi", "b.avi", "c.avi"}) F->lsvFiles->Items().Add()->SetCaption(N);
    F->lsvFiles->Items()[1]->SetSelected(true);
    // Each row holds the action, its main-menu item, its list popup item and its shortcut text; a
    // nullptr or an empty text means the action has no item or key of that kind.
    const Row Rows[] = {
        {F->actAdd, F->mniFileAdd, F->mniAdd, "Ctrl+O"},
        {F->actRemove, F->mniFileDelete, F->mniDelete, "Del"},
        {F->actClear, nullptr, F->mniClear, "Shift+Del"},
        {F->actUp, F->mniFileUp, F->mniUp, "Ctrl+U"},
        {F->actDown, F->mniFileDown, F->mniDown, "Ctrl+D"},
        {F->actBurn, F->mniFileBurn, nullptr, "F9"},
        {F->actExit, F->mniFileExit, nullptr, ""},
        {F->actHelp, F->mniHelpContents, nullptr, "F1"},
        {F->actSettings, F->mniSettingsSettings, nullptr, "F2"},
        {F->actAbout, F->mniHelpAbout, nullptr, ""},
        {F->actQuickStart, F->mniHelpQuickStart, nullptr, ""},
        {F->actOnlineResources, F->mniHelpOnlineResources, nullptr, ""},
        {F->actContactTechnicalSupport, F->mniHelpTechnicalSupport, nullptr, ""},
        {F->ActErase, F->mniSettingsErase, nullptr, ""},
        {F->actBurnVideoTS, F->mniSettingsBurnVideoTS, nullptr, ""},
    };
    // The buttons run their actions when clicked.
    const std::pair<TQemButton*, TAction*> Buttons[] = {
        {F->btnAdd, F->actAdd},           {F->btnRemove, F->actRemove}, {F->btnUp, F->actUp},
        {F->btnDown, F->actDown},         {F->btnSettings, F->actSettings}, {F->btnHelp, F->actHelp},
        {F->btnChooseAnotherTemplate, F->actChoosetemplate}, {F->btnBurn, F->actBurn},
    };
    // OnExecute is replaced by a counter, so the real handlers never run. A click goes through the
    // message queue, so the count is awaited by pumping instead of read at once.
    for (auto [Button, Action] : Buttons) {
        SCOPED_TRACE(Button->Name());
        int Runs = 0;
        Action->OnExecute = [&Runs](TObject*) { ++Runs; };
        TestHooks::Click(Button);
        EXPECT_TRUE(TestHooks::PumpUntil([&] { return Runs == 1; }, 2000, Button->Name()));
        Action->OnExecute = nullptr;
    }
    for (const Row& R : Rows) {
        ASSERT_NE(R.Action, nullptr);
        SCOPED_TRACE(R.Action->Name());
        int Runs = 0;
        R.Action->OnExecute = [&Runs](TObject*) { ++Runs; };
        // Enabled is forced on, so the menu command and the key press are not ignored because the
        // action happens to be disabled.
        R.Action->SetEnabled(true);
        EXPECT_EQ(ShortCutToText(R.Action->ShortCut()), R.Shortcut);
        if (R.Item) {
            EXPECT_EQ(R.Item->Action(), R.Action);
            // The WM_COMMAND carrying the item's command id is what choosing the item sends;
            // SendMessage handles it before returning, so Runs is checked at once.
            SendMessageA(F->Handle(), WM_COMMAND, R.Item->Command(), 0);
            EXPECT_EQ(Runs, 1) << "menu item";
        }
        if (R.Popup) {
            EXPECT_EQ(R.Popup->Action(), R.Action);
            R.Popup->Click();
            // Runs counts across the whole row: with a main-menu item present, the popup click is
            // the second run, otherwise the first.
            EXPECT_EQ(Runs, R.Item ? 2 : 1) << "popup item";
        }
        if (*R.Shortcut) {
            const int Before = Runs;
            const TShortCut S = R.Action->ShortCut();
            // The TShortCut holds the virtual key in its low byte and the modifiers as flag bits;
            // the press is split into those parts, and the key goes through the queue, hence the
            // wait.
            TestHooks::PressKey(S & 0xFF, S & scShift, S & scCtrl, S & scAlt);
            EXPECT_TRUE(TestHooks::PumpUntil([&] { return Runs == Before + 1; }, 2000, R.Shortcut)) << R.Shortcut;
        }
        R.Action->OnExecute = nullptr;
    }
}

TEST_F(MainWindow, RunningStateLocksExactlyTheListedControls) {
    Start();
    TfrmMain* F = frmMain;
    // Locked lists the actions that SetRunningState(true) must turn off; Free lists those it must
    // leave on, and the drive panel's controls must stay enabled too.
    const std::vector<TAction*> Locked = {F->actAdd,      F->actRemove,      F->actClear,  F->actUp,
                                          F->actDown,     F->actExit,        F->actSettings, F->actBurnVideoTS,
                                          F->ActErase,    F->actBurn,        F->actChoosetemplate};
    const std::vector<TAction*> Free = {F->actHelp,          F->actQuickStart, F->actOnlineResources,
                                        F->actContactTechnicalSupport, F->actAbout, F->actPlaySource};
    const std::vector<TControl*> FreeControls = {F->cmbDevice,      F->cmbModes,    F->cmbBurnSpeed,
                                                 F->txtDiscLabel,   F->btnRefresh,  F->pnlBurner,
                                                 F->chkBufferProtect, F->ckbCloseDisc, F->chkEjectAfter,
                                                 F->chkTestMode,    F->ckbCDROMXA,  F->ckbSOPC};
    F->SetRunningState(true);
    for (TAction* A : Locked) EXPECT_FALSE(A->Enabled()) << A->Name();
    EXPECT_FALSE(F->lsvFiles->Enabled());
    EXPECT_FALSE(F->chkCreateNoMenuDVD->Enabled());
    for (TAction* A : Free) EXPECT_TRUE(A->Enabled()) << A->Name();
    for (TControl* C : FreeControls) EXPECT_TRUE(C->Enabled()) << C->Name();
    EXPECT_TRUE(F->mniSettingsLanguage->Enabled());
    // The end of a run turns every locked action back on and enables the list and the no-menu box
    // again.
    F->SetRunningState(false);
    for (TAction* A : Locked) EXPECT_TRUE(A->Enabled()) << A->Name();
    EXPECT_TRUE(F->lsvFiles->Enabled());
    EXPECT_TRUE(F->chkCreateNoMenuDVD->Enabled());
    // Without menus the template stays unchosen after the run.
    F->chkCreateNoMenuDVD->SetChecked(true);
    EXPECT_TRUE(NoMenuDvd);
    EXPECT_FALSE(F->actChoosetemplate->Enabled());
    F->SetRunningState(true);
    F->SetRunningState(false);
    EXPECT_FALSE(F->actChoosetemplate->Enabled());
    F->chkCreateNoMenuDVD->SetChecked(false);
    EXPECT_FALSE(NoMenuDvd);
    EXPECT_TRUE(F->actChoosetemplate->Enabled());
}

TEST_F(MainWindow, BackgroundAndPanelsDragTheWindow) {
    Start();
    ShowMain();
    TfrmMain* F = frmMain;
    int Moves = 0;
    auto Old = F->WindowProc;
    // The move loop itself is the window layer's; here only the request counts.
    F->WindowProc = [&](TMessage& M) {
        // Only that system command is swallowed and counted; every other message still reaches the
        // saved procedure, so the click itself is handled as usual.
        if (M.Msg == WM_SYSCOMMAND && M.WParam == 0xF012) {
            ++Moves;
            return;
        }
        Old(M);
    };
    struct Spot {
        TControl* Where;
        POINT P;  // client point of Where
    };
    // Points on the bare background of the form and of each panel, away from child controls, given
    // in that control's client coordinates.
    const Spot Spots[] = {
        {F, {700, 480}},          {F->PanelTop, {4, 4}},     {F->pnlLeft, {200, 120}},
        {F->pnlSizebar, {10, 41}}, {F->pnlBurner, {420, 165}}, {F->pnlChooseButton, {5, 5}},
    };
    for (const Spot& S : Spots) {
        SCOPED_TRACE(S.Where->Name());
        const int Before = Moves;
        // ClientToScreen turns each point into a screen point; the click is queued, so each spot
        // waits for exactly one more move request.
        TestHooks::Click(S.Where->ClientToScreen(S.P));
        EXPECT_TRUE(TestHooks::PumpUntil([&] { return Moves == Before + 1; }, 2000, "the move request"));
    }
    F->WindowProc = Old;
}

// The template preview shows the ordinary arrow, not the image views' own cross.
TEST_F(MainWindow, ThePreviewShowsTheDefaultCursor) {
    Start();
    ShowMain();
    // Moving over the centre of imgViewer and pumping lets the cursor change take place before
    // GetCursor reads it.
    WinHeadlessScreen()->MouseMove(TestHooks::ControlCenter(frmMain->imgViewer));
    TestHooks::PumpPending();
    EXPECT_NE(GetCursor(), Screen->Cursors(crIEDefault));
    EXPECT_EQ(WinCursorStandardId(GetCursor()), 32512);  // IDC_ARROW
}

TEST_F(MainWindow, AStartThatWaitsForThePaintScansAndShowsThePreviewAfterIt) {
    // The test is skipped when ffmpeg is missing. ffmpeg writes one 64x48 blue JPEG as
    // preview/1.jpg, so a bitmap width of 64 tells the preview apart from whatever imgViewer held
    // before.
    REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
    ForceDirectories(AppFolder + "preview");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -f lavfi -i color=c=blue:s=64x48 -frames:v 1 '" + AppFolder +
                           "preview/1.jpg'")
                              .c_str()),
              0)
        << "ffmpeg could not make a preview";
    ForceDirectories(AppFolder + "langs");
    // AfterFirstPaint holds the drive scan and the preview load back until the window has painted;
    // Start() would do them during FormCreate.
    Started = ProgramStartup(AppFolder, TStartWork::AfterFirstPaint);
    ASSERT_TRUE(Started);
    TfrmMain* F = frmMain;
    // The window is made with everything else of FormCreate, but not scanned yet.
    EXPECT_TRUE(F->StartWorkPending);
    EXPECT_EQ(F->cmbDevice->Items().Count(), 0);
    EXPECT_NE(F->imgViewer->IEBitmap()->Width(), 64);
    EXPECT_EQ(F->Caption(), "Tessaro");
    EXPECT_EQ(F->txtDiscLabel->Text(), IDS_Main_DVDLabel);
    EXPECT_FALSE(F->chkCreateNoMenuDVD->Checked());
    // What the window went through: its paints, and its input closed and opened
    // again around the scan, with what it held each time.
    // The recorder stays in the chain (the skin subclasses the form after it),
    // and stops recording once the start work is done.
    auto Record = std::make_shared<bool>(true);
    // Shared pointers keep the flag and the record alive for as long as the lambda stays in the
    // window's chain, which is longer than this test's locals.
    auto SeenBox = std::make_shared<std::vector<std::string>>();
    const TWndMethod Old = F->WindowProc;
    F->WindowProc = [F, Old, Record, SeenBox](TMessage& M) {
        std::vector<std::string>& Seen = *SeenBox;
        if (*Record) {
            const std::string Held = "(" + std::to_string(F->cmbDevice->Items().Count()) + " drives, " +
                                     (F->imgViewer->IEBitmap()->Width() == 64 ? "preview" : "no preview") + ")";
            // Paints in a row are merged into one entry, so the record reads paint, disabled,
            // enabled even if several WM_PAINT messages arrive together.
            if (M.Msg == WM_PAINT && (Seen.empty() || Seen.back().rfind("paint", 0) != 0))
                Seen.push_back("paint" + Held);
            if (M.Msg == WM_ENABLE) Seen.push_back((M.WParam ? "enabled" : "disabled") + Held);
        }
        Old(M);
    };
    ShowMain();
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return !F->StartWorkPending; }, 10000, "the start work"));
    *Record = false;
    const std::vector<std::string> Seen = *SeenBox;
    ASSERT_GE(Seen.size(), 3u);
    // The window painted before anything was scanned, had its input off while the scan ran, and
    // was enabled again with the drives found but still without the preview; the preview is only
    // loaded after input comes back.
    EXPECT_EQ(Seen[0], "paint(0 drives, no preview)");
    EXPECT_EQ(Seen[1], "disabled(0 drives, no preview)");
    const int Drives = F->cmbDevice->Items().Count();
    EXPECT_EQ(Seen[2], "enabled(" + std::to_string(Drives) + " drives, no preview)");
    // The scan's outcome is the one of a start that scans in FormCreate.
    ASSERT_GE(Drives, 1);
    EXPECT_EQ(F->DeviceNumber, Drives);
    EXPECT_EQ(F->cmbDevice->ItemIndex(), Drives - 1);
    EXPECT_EQ(F->cmbBurnSpeed->Items().Count(), F->Burner->WriteSpeeds->Count());
    EXPECT_EQ(F->StatusBar->Panels().Items(1)->Text().rfind(
                  DiscTypeName(static_cast<DISC_TYPE>(F->SelectedDiscType)) + ", Used Space:", 0),
              0u);
    // The scan's status texts went to the log only, as before the window was up.
    EXPECT_NE(F->StatusBar->Panels().Items(0)->Text(), IDS_Main_Info_RefreshDevice);
    EXPECT_TRUE(IsWindowEnabled(F->Handle()));
    EXPECT_EQ(GetActiveWindow(), F->Handle());
    EXPECT_EQ(F->imgViewer->IEBitmap()->Width(), 64);
    // Later activations load the preview again, as always.
    DeleteFile(AppFolder + "preview/1.jpg");
    F->FormActivate(F);
    EXPECT_LE(F->imgViewer->IEBitmap()->Width(), 1);
    EXPECT_TRUE(TestHooks::MessageBoxesShown().empty());
}

TEST_F(MainWindow, OpenDialogTakesItsFilterFromTheLanguageFile) {
    ForceDirectories(AppFolder + "langs");
    WriteFile(AppFolder + "langs/English.ini", "[QZAPP_Filters]\r\nVideo Files=*.avi;*.mpg\r\n");
    Start();
    // The Filter is the language file's pairs joined with '|', with an All Files pair appended at
    // the end.
    EXPECT_EQ(frmMain->dlgOpen->Filter, "Video Files|*.avi;*.mpg|All Files|*.*");
    EXPECT_TRUE(frmMain->dlgOpen->Options.Contains(ofAllowMultiSelect));
    EXPECT_TRUE(frmMain->dlgOpen->Options.Contains(ofHideReadOnly));
    EXPECT_TRUE(frmMain->dlgOpen->Options.Contains(ofEnableSizing));
}

TEST_F(MainWindow, DrivePanelShowsTheWriterAndReadsTheOptionsBack) {
    Start();
    TfrmMain* F = frmMain;
    TsbBurner& B = *F->Burner;
    // The image recorder is always there: one DVD writer, chosen at start.
    ASSERT_GE(F->cmbDevice->Items().Count(), 1);
    EXPECT_EQ(F->DeviceNumber, F->cmbDevice->Items().Count());
    EXPECT_EQ(F->cmbDevice->ItemIndex(), F->DeviceNumber - 1);
    EXPECT_EQ(F->cmbBurnSpeed->Items().Count(), B.WriteSpeeds->Count());
    // The speed list mirrors the engine's WriteSpeeds; only when the engine reports speeds is the
    // first one checked to be chosen and to match the engine's text.
    if (B.WriteSpeeds->Count() > 0) {
        EXPECT_EQ(F->cmbBurnSpeed->ItemIndex(), 0);
        EXPECT_EQ(F->cmbBurnSpeed->Items()[0], B.WriteSpeeds->GetItem(0)->StrSpeed);
    }
    // A DVD lists Track-At-Once only.
    if (IsDvdMedia(static_cast<DISC_TYPE>(F->SelectedDiscType))) {
        ASSERT_EQ(F->cmbModes->Items().Count(), 1);
        EXPECT_EQ(F->cmbModes->Items()[0], IDS_Burn_Mode_TrackAtOnce);
        EXPECT_EQ(F->TaoModeIndex, 0);
        EXPECT_EQ(F->DaoRawModeIndex, -1);
        EXPECT_EQ(F->DaoPqModeIndex, -1);
        EXPECT_EQ(F->SaoModeIndex, -1);
    }
    const std::string Space = F->StatusBar->Panels().Items(1)->Text();
    EXPECT_EQ(Space.rfind(DiscTypeName(static_cast<DISC_TYPE>(F->SelectedDiscType)) + ", Used Space:", 0), 0u)
        << Space;
    // Read back: test mode switches the calibration off, the closing box ends sessions.
    F->chkTestMode->SetChecked(true);
    F->ckbSOPC->SetChecked(true);
    F->ckbSOPC->SetEnabled(false);
    F->ckbCloseDisc->SetChecked(true);
    F->chkEjectAfter->SetChecked(false);
    F->txtDiscLabel->SetText("TRIP");
    F->cmbModes->SetItemIndex(F->TaoModeIndex);
    // ApplyBurnOptions copies the panel into Burner->BurnOptions and Options.DVDLabel;
    // ShowBurnOptions below copies the engine's record back into the panel.
    F->ApplyBurnOptions();
    EXPECT_TRUE(B.BurnOptions.TestMode);
    EXPECT_FALSE(B.BurnOptions.OPC);
    EXPECT_FALSE(B.BurnOptions.NextSessionAllowed);
    EXPECT_FALSE(B.BurnOptions.EjectAfterBurn);
    // WriteMode is the engine's value for the Track-At-Once entry chosen above.
    EXPECT_EQ(B.BurnOptions.WriteMode, 7);
    EXPECT_EQ(Options.DVDLabel, "TRIP");
    // Shown again from the engine's record.
    F->ShowBurnOptions();
    EXPECT_TRUE(F->chkTestMode->Checked());
    EXPECT_FALSE(F->ckbSOPC->Enabled());
    EXPECT_TRUE(F->ckbCloseDisc->Checked());
    EXPECT_EQ(F->txtDiscLabel->Text(), "TRIP");
}

TEST_F(MainWindow, ListStateDrivesTheEditActions) {
    Start();
    TfrmMain* F = frmMain;
    ShowMain();
    struct Case {
        int Items;
        int Selected;  // -1: none
        bool Remove, Clear, Up, Down;
    };
    // Trace the last case: three items with item 2, the last, selected turns Remove, Clear and Up
    // on and Down off, because nothing follows it. With no selection only Clear is on, and an
    // empty list leaves all four off.
    const Case Cases[] = {
        {0, -1, false, false, false, false},
        {1, 0, true, true, false, false},  // the only item
        {3, -1, false, true, false, false},
        {3, 0, true, true, false, true},
        {3, 1, true, true, true, true},
        {3, 2, true, true, true, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Items << " items, selected " << C.Selected);
        F->lsvFiles->Items().Clear();
        for (int I = 0; I < C.Items; ++I) F->lsvFiles->Items().Add()->SetCaption("f" + IntToStr(I) + ".avi");
        F->lsvFiles->ClearSelection();
        if (C.Selected >= 0) F->lsvFiles->Items()[C.Selected]->SetSelected(true);
        // Handled starts true, so the expectation below shows that the update handler sets it to
        // false.
        bool Handled = true;
        // One update call for actRemove sets all four list actions together.
        F->aclMainUpdate(F->actRemove, Handled);
        EXPECT_FALSE(Handled);
        EXPECT_EQ(F->actRemove->Enabled(), C.Remove);
        EXPECT_EQ(F->actClear->Enabled(), C.Clear);
        EXPECT_EQ(F->actUp->Enabled(), C.Up);
        EXPECT_EQ(F->actDown->Enabled(), C.Down);
    }
}

TEST_F(MainWindow, LanguagesMenuSwitchesTheLanguage) {
    ForceDirectories(AppFolder + "langs");
    // The German file defines only a few texts, so every other text must keep its English value
    // after the switch.
    WriteFile(AppFolder + "langs/Deutsch.ini",
              "[Quillmake]\r\nLanguageName=Deutsch\r\nSTR_MAIN_mnuFile=Datei\r\nSTR_MAIN_lblWriters=Brenner:\r\n"
              "STR_MAIN_mniFile_Exit=Beenden\r\nSTR_MAIN_lsvFiles_Captain=Dateiname\r\n"
              "IDS_Main_DVDLabel=MEINE_DVD\r\nIDS_Main_act_Erase=L\xC3\xB6schen\r\n");
    Start();
    TfrmMain* F = frmMain;
    ASSERT_EQ(F->mniSettingsLanguage->Count(), 2);
    TMenuItem* German = nullptr;
    TMenuItem* English = nullptr;
    for (int I = 0; I < 2; ++I) {
        TMenuItem* M = F->mniSettingsLanguage->Items(I);
        (M->Caption() == "Deutsch" ? German : English) = M;
    }
    ASSERT_NE(German, nullptr);
    ASSERT_NE(English, nullptr);
    EXPECT_TRUE(English->Checked());
    EXPECT_FALSE(German->Checked());
    // The WM_COMMAND runs the switch before SendMessage returns. The checks, config.ini, the
    // captions, the default label and the help and profile paths all follow the chosen file's base
    // name.
    SendMessageA(F->Handle(), WM_COMMAND, German->Command(), 0);
    EXPECT_TRUE(German->Checked());
    EXPECT_FALSE(English->Checked());
    EXPECT_EQ(IniValue(AppFolder + "config.ini", "VideoAPP_Form", "LanguageFile"), "Deutsch.ini");
    EXPECT_EQ(CurrentLanguageFile, AppFolder + "langs/Deutsch.ini");
    EXPECT_EQ(F->mniFile->Caption(), "Datei");
    EXPECT_EQ(F->mniFileExit->Caption(), "Beenden");
    EXPECT_EQ(F->lblWriters->Caption(), "Brenner:");
    EXPECT_EQ(F->lsvFiles->Columns().Items(0)->Caption(), "Dateiname");
    EXPECT_EQ(F->mniSettingsErase->Caption(), "L\xC3\xB6schen");
    EXPECT_EQ(Options.DVDLabel, "MEINE_DVD");
    EXPECT_EQ(HelpFile, AppFolder + "langs/Deutsch_help.html");
    EXPECT_EQ(ProfileDir, AppFolder + "langs/Deutsch_Profile/");
    // Back to English: the texts missing from the other file were kept, the
    // English file has them all.
    SendMessageA(F->Handle(), WM_COMMAND, English->Command(), 0);
    // The English file was written out whole at start, so switching back restores every caption,
    // including those the German file lacked.
    EXPECT_EQ(IniValue(AppFolder + "config.ini", "VideoAPP_Form", "LanguageFile"), "English.ini");
    EXPECT_EQ(F->mniFile->Caption(), "File");
    EXPECT_EQ(F->lblWriters->Caption(), "Writers:");
}

TEST_F(MainWindow, OfTwoLanguagesWithOneNameTheLaterIsTaken) {
    ForceDirectories(AppFolder + "langs");
    // Two files share one LanguageName, so the menu holds three items: English and the two Same
    // entries.
    for (const char* N : {"First.ini", "Second.ini"})
        WriteFile(AppFolder + "langs/" + N, "[Quillmake]\r\nLanguageName=Same\r\n");
    Start();
    TfrmMain* F = frmMain;
    ASSERT_EQ(F->mniSettingsLanguage->Count(), 3);
    int Later = -1;
    // Later ends as the highest index in Languages whose name is Same.
    for (int I = 0; I < F->Languages->GetCount(); ++I)
        if (F->Languages->GetLanguageName(I) == "Same") Later = I;
    ASSERT_GE(Later, 0);
    for (int I = 0; I < 3; ++I) {
        TMenuItem* Item = F->mniSettingsLanguage->Items(I);
        // Clicking either Same item selects the file at that later index, and it is the clicked
        // item that gets the check mark.
        if (Item->Caption() != "Same") continue;
        Item->Click();
        EXPECT_EQ(CurrentLanguageFile, F->Languages->GetFileName(Later));
        EXPECT_TRUE(Item->Checked());
    }
}

TEST_F(MainWindow, ExitSavesOptionsWithoutTheCloseHandling) {
    Start();
    TfrmMain* F = frmMain;
    ShowMain();
    // The label is typed into the box only, while Quality is set in Options directly, so the file
    // shows which of the two paths reached it.
    F->txtDiscLabel->SetText("EDITED");
    Options.Quality = 4321;
    // Exit saves options.ini directly from Options: the Quality set in memory reaches the file,
    // but the edited label does not, because FormClose, which copies the box into Options, is
    // skipped.
    SendMessageA(F->Handle(), WM_COMMAND, F->mniFileExit->Command(), 0);
    EXPECT_TRUE(Application->Terminated());
    ProgramRun();  // returns at once: the loop has ended
    ProgramShutdown();
    Started = false;
    MSG M;
    // Drains whatever the shutdown left in the queue, so nothing waits there for the next test on
    // this thread.
    while (PeekMessageA(&M, nullptr, 0, 0, PM_REMOVE)) {
    }
    const std::string Ini = AppFolder + "options.ini";
    ASSERT_TRUE(FileExists(Ini));
    EXPECT_EQ(IniValue(Ini, "QZOptions", "Quality"), "4321");
    // FormClose did not run: the edited label was not taken.
    EXPECT_EQ(IniValue(Ini, "QZOptions", "DVDLabel"), IDS_Main_DVDLabel);
}

TEST_F(MainWindow, ClosingTheWindowStoresTheDiscLabel) {
    Start();
    ShowMain();
    frmMain->txtDiscLabel->SetText("CLOSED");
    // Close goes through FormClose: the label typed into the box is stored, and the language
    // choice stays English.ini.
    frmMain->Close();
    TestHooks::PumpPending();
    ProgramShutdown();
    Started = false;
    MSG M;
    while (PeekMessageA(&M, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(IniValue(AppFolder + "options.ini", "QZOptions", "DVDLabel"), "CLOSED");
    EXPECT_EQ(IniValue(AppFolder + "config.ini", "VideoAPP_Form", "LanguageFile"), "English.ini");
}

// Another program destroys the main window's screen window (xdotool
// windowclose): the program ends as a close ends it, with the label stored.
TEST_F(MainWindow, AWindowDestroyedFromOutsideEndsTheProgramAsACloseDoes) {
    Start();
    ShowMain();
    frmMain->txtDiscLabel->SetText("LOST");
    // The window is destroyed from the screen's side, with no close sent through the form; the
    // program must still terminate and store the label as a close would.
    WinHeadlessScreen()->DestroyFromOutside(frmMain->Handle());
    EXPECT_TRUE(TestHooks::PumpUntil([] { return Application->Terminated(); }, 5000, "the program's end"));
    ProgramShutdown();
    Started = false;
    MSG M;
    while (PeekMessageA(&M, nullptr, 0, 0, PM_REMOVE)) {}
    EXPECT_EQ(IniValue(AppFolder + "options.ini", "QZOptions", "DVDLabel"), "LOST");
}

// ---- Steps 3 to 5 -------------------------------------------------------------------------------
// A stand-in for the DVD-structure builder: prints the lines the real one
// prints for two titles and makes the folder it was given.
void WriteFakeAuthorTool(const std::string& Path, const std::string& Temp) {
    // $2 is the output folder argument. The script makes VIDEO_TS there and prints one STAT line
    // to standard output and the other to standard error.
    WriteFile(Path, "#!/bin/sh\n"
                    "mkdir -p \"$2/VIDEO_TS\"\n"
                    "echo \"INFO: dvdauthor creating VTS\"\n"
                    "echo \"STAT: Processing " + Temp + "0.mpg...\"\n"
                    "echo \"STAT: Processing " + Temp + "1.mpg...\" 1>&2\n");
    // 0755 makes the script executable, so the run can start it as the tool.
    chmod(Path.c_str(), 0755);
}

TEST_F(MainWindow, WithoutMenusTheXmlStepGoesStraightToTheDvdStructure) {
    Start();
    ShowMain();
    TfrmMain* F = frmMain;
    const std::string Temp = Root + "work/";
    ForceDirectories(Temp);
    // Both folders point at the scratch work folder; TitleCount 2 matches the two title files the
    // script names.
    Options.TempDir = Options.RunDir = Temp;
    Options.TitleCount = 2;
    Options.AuthoringToolFile = AppFolder + "authora.dll";
    WriteFakeAuthorTool(Options.AuthoringToolFile, Temp);
    // NoMenuDvd is a global: it is set for this run and cleared at the end, so later tests start
    // with menus.
    NoMenuDvd = true;
    F->PipelineCancelled = false;
    F->SetRunningState(true);
    int BurnPosted = 0;
    auto Old = F->WindowProc;
    // The burn step itself is not part of this test.
    F->WindowProc = [&](TMessage& M) {
        if (M.Msg == WM_BURN_DISC) {
            ++BurnPosted;
            return;
        }
        Old(M);
    };
    // Posting the XML step starts the chain. Without menus it goes straight on to the DVD
    // structure step instead of the menu video step, and the run ends at the burn post.
    PostMessageA(F->Handle(), WM_BUILD_MENU_XML, 0, 0);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return BurnPosted == 1; }, 10000, "the burn step to be posted"));
    F->WindowProc = Old;
    // The builder wrote into the first numbered folder; its intermediates are gone.
    EXPECT_EQ(F->OutputFolder, Temp + "DVD_DISC1");
    EXPECT_TRUE(DirectoryExists(Temp + "DVD_DISC1/VIDEO_TS"));
    EXPECT_FALSE(FileExists(Temp + "dvd.xml"));
    EXPECT_EQ(F->StatusBar->Panels().Items(0)->Text(), STR_PROCESSOTHER_BurnDVDStep6);
    NoMenuDvd = false;
}

// The XML worker's bar passes 0, 10, ..., 100 in order, and a value comes only
// after the files it stands for: 10 to 50 after every page's file, 60 to 100
// after dvd.xml. A file that cannot be written (a folder in its place) stops
// the bar where that file's values begin.
TEST_F(MainWindow, TheXmlWorkersBarMovesAsItsFilesAreWritten) {
    Start();
    ShowMain();
    TfrmMain* F = frmMain;
    const std::string Temp = Root + "work/", Template = Root + "template/";
    ForceDirectories(Template);
    // The template's two button places and its First area; with five titles the worker writes
    // 0.xml, 1.xml and 2.xml, the three page files counted below.
    WriteFile(Template + "dat.dat",
              "[Button1]\r\nx=110\r\ny=150\r\n[Button2]\r\nx=450\r\ny=150\r\n[First]\r\nx=198\r\n"
              "y=372\r\nwidth=96\r\nheight=44\r\n");
    Options.TemplateDir = Template;
    Options.TitleCount = 5;  // three pages
    NoMenuDvd = false;
    const std::vector<int> All = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    const struct {
        const char* Blocked;  // a folder where the worker writes this file, or ""
        std::vector<int> Values;
    } Cases[] = {
        {"", All},
        {"2.xml", {0}},
        {"dvd.xml", {0, 10, 20, 30, 40, 50}},
    };
    // Trace: nothing blocked gives all eleven values. A folder named 2.xml stops the bar at 0,
    // since the page files carry 10 to 50. A folder named dvd.xml lets the pages through, 0 to 50,
    // and stops before 60.
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string("blocked: ") + C.Blocked);
        DeleteTree(Temp);
        ForceDirectories(Temp);
        Options.TempDir = Options.RunDir = Temp;
        if (*C.Blocked) ForceDirectories(Temp + C.Blocked);
        F->PipelineCancelled = false;
        F->SetRunningState(true);
        frmProgressOther->prgStatus->SetPercent(7);  // so that 0 is a change
        struct TSeen {
            int Value;
            int PageFiles;
            bool DvdXml;
        };
        std::vector<TSeen> Seen;
        TGpProgressBar* Bar = frmProgressOther->prgStatus;
        const TProgressChangeEvent OldChange = Bar->OnChange;
        // Each change records the value together with how many page files and whether dvd.xml
        // existed at that moment, then calls the earlier handler so the dialog still updates.
        Bar->OnChange = [&](TObject* Sender, int32_t Value) {
            int Pages = 0;
            for (int P = 0; P < 3; ++P) Pages += FileExists(Temp + std::to_string(P) + ".xml") ? 1 : 0;
            Seen.push_back({Value, Pages, FileExists(Temp + "dvd.xml")});
            if (OldChange) OldChange(Sender, Value);
        };
        int VideoPosted = 0;
        auto Old = F->WindowProc;
        F->WindowProc = [&](TMessage& M) {
            if (M.Msg == WM_BUILD_MENU_VIDEO) {
                ++VideoPosted;
                return;
            }
            Old(M);
        };
        TestHooks::ScriptMessageBoxes({IDOK});
        PostMessageA(F->Handle(), WM_BUILD_MENU_XML, 0, 0);
        // A failing case ends with the run unlocked, shown by actBurn enabled, and one error box;
        // a passing case ends by posting the menu video step, which is swallowed.
        const bool Fails = *C.Blocked != 0;
        ASSERT_TRUE(TestHooks::PumpUntil([&] { return Fails ? F->actBurn->Enabled() : VideoPosted == 1; }, 10000,
                                         "the XML step to end"));
        TestHooks::PumpPending();
        F->WindowProc = Old;
        Bar->OnChange = OldChange;
        F->SetRunningState(false);
        std::vector<int> Values;
        for (const TSeen& S : Seen) Values.push_back(S.Value);
        EXPECT_EQ(Values, C.Values);
        for (const TSeen& S : Seen) {
            // A value of 10 or more requires all three pages, and 60 or more requires dvd.xml as
            // well: no value comes before its files.
            if (S.Value >= 10) {
                EXPECT_EQ(S.PageFiles, 3) << "at " << S.Value;
            }
            if (S.Value >= 60) {
                EXPECT_TRUE(S.DvdXml) << "at " << S.Value;
            }
        }
        EXPECT_EQ(VideoPosted, Fails ? 0 : 1);
        EXPECT_EQ(TestHooks::MessageBoxesShown().size(), Fails ? 1u : 0u);
    }
}

TEST_F(MainWindow, ACancelledRunTakesNoFurtherStep) {
    Start();
    TfrmMain* F = frmMain;
    const std::string Temp = Root + "work/";
    ForceDirectories(Temp);
    Options.TempDir = Options.RunDir = Temp;
    NoMenuDvd = true;
    // With PipelineCancelled set, each step message, sent and handled at once, returns without
    // writing dvd.xml, menu.bat or the disc folder.
    F->PipelineCancelled = true;
    for (UINT Msg : {WM_BUILD_MENU_XML, WM_BUILD_MENU_VIDEO, WM_AUTHOR_DVD}) SendMessageA(F->Handle(), Msg, 0, 0);
    TestHooks::PumpPending();
    EXPECT_FALSE(FileExists(Temp + "dvd.xml"));
    EXPECT_FALSE(FileExists(Temp + "menu.bat"));
    EXPECT_FALSE(DirectoryExists(Temp + "DVD_DISC1"));
    NoMenuDvd = false;
}

TEST_F(MainWindow, AFailedXmlWorkerEndsTheRunInsteadOfGoingOn) {
    Start();
    ShowMain();
    TfrmMain* F = frmMain;
    // The folder does not exist, so the XML worker cannot write its files. The run must end with
    // one error box, the list enabled and no menu video post. This intercept counts without
    // swallowing.
    Options.TempDir = Options.RunDir = Root + "missing/folder/";
    Options.TitleCount = 1;
    NoMenuDvd = false;
    F->PipelineCancelled = false;
    F->SetRunningState(true);
    int VideoPosted = 0;
    auto Old = F->WindowProc;
    F->WindowProc = [&](TMessage& M) {
        if (M.Msg == WM_BUILD_MENU_VIDEO) ++VideoPosted;
        Old(M);
    };
    TestHooks::ScriptMessageBoxes({IDOK});
    PostMessageA(F->Handle(), WM_BUILD_MENU_XML, 0, 0);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->actBurn->Enabled(); }, 10000, "the run to end"));
    F->WindowProc = Old;
    EXPECT_EQ(VideoPosted, 0);
    ASSERT_EQ(TestHooks::MessageBoxesShown().size(), 1u);
    EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Caption, STR_Error);
    EXPECT_TRUE(F->lsvFiles->Enabled());
}

TEST_F(MainWindow, ADvdStructureBuilderThatCannotStartEndsTheRunNamingItAndWhy) {
    Start();
    ShowMain();
    TfrmMain* F = frmMain;
    const std::string Temp = Root + "work/";
    ForceDirectories(Temp);
    Options.TempDir = Options.RunDir = Temp;
    Options.TitleCount = 1;
    // The tool sits in a folder that does not exist, so the process cannot start. The box carries
    // the start's error code and its text, after the tool's path.
    Options.AuthoringToolFile = Root + "none/authora.dll";
    NoMenuDvd = true;
    F->PipelineCancelled = false;
    F->SetRunningState(true);
    TestHooks::ScriptMessageBoxes({IDOK});
    PostMessageA(F->Handle(), WM_BUILD_MENU_XML, 0, 0);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->actBurn->Enabled(); }, 10000, "the run to end"));
    ASSERT_EQ(TestHooks::MessageBoxesShown().size(), 1u);
    const auto& Box = TestHooks::MessageBoxesShown()[0];
    EXPECT_EQ(Box.Text, "Error creating process : 2 (" + Root +
                            "none/authora.dll: The system cannot find the file "
                            "specified.)");
    EXPECT_EQ(Box.Caption, STR_Error);
    // 0xF0 keeps only the icon bits of the box's flags.
    EXPECT_EQ(Box.Flags & 0xF0u, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(F->lsvFiles->Enabled());
    NoMenuDvd = false;
}

// A tool of the menu or DVD-structure step fails and the run goes on, as it
// always has, to the burn step's check of the folder; the question there names
// the first line in which a tool said why.
TEST_F(MainWindow, TheUnusableFolderQuestionTellsWhichToolFailedAndWhy) {
    Start();
    ShowMain();
    TfrmMain* F = frmMain;
    const std::string Temp = Root + "work/";
    struct TCase {
        const char* What;
        UINT FirstStep;
        std::string Builder;  // the DVD-structure builder's script
        std::string Cause;
    };
    const std::string MakesAnEmptyFolder = "#!/bin/sh\nmkdir -p \"$2/VIDEO_TS\"\n";
    // First case: the still encoder's path points into a missing folder, so menu.bat's first line
    // cannot run, and the cause quotes that path with ENOENT's text. Second case: the builder
    // prints two ERR lines and exits 1, and only the first line is named.
    const TCase Cases[] = {
        {"a menu tool that cannot start", WM_BUILD_MENU_VIDEO, MakesAnEmptyFolder,
         Temp + "menu.bat:1: cannot run \"" + Root + "none/stillpress.dll\": " + std::strerror(ENOENT)},
        {"a builder that fails", WM_AUTHOR_DVD,
         MakesAnEmptyFolder + "echo \"INFO: dvdauthor creating VTS\"\n"
                              "echo \"ERR:  2 opening XML file \\\"$4\\\" -- No such file or directory\" 1>&2\n"
                              "echo \"ERR:  later complaint\" 1>&2\nexit 1\n",
         "ERR:  2 opening XML file \"" + Temp + "dvd.xml\" -- No such file or directory"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        std::error_code Ec;
        std::filesystem::remove_all(Temp, Ec);
        ForceDirectories(Temp);
        Options.TempDir = Options.RunDir = Temp;
        Options.TitleCount = 1;
        Options.VideoFormat = 0;
        // Each menu tool keeps its file name but moves into a missing folder, so whichever tool
        // runs first fails to start.
        for (std::string* Tool : {&Options.StillEncoderFile, &Options.VideoEncoderFile, &Options.MultiplexerFile,
                                  &Options.SubpictureMuxerFile})
            *Tool = Root + "none/" + ExtractFileName(*Tool);
        Options.AuthoringToolFile = AppFolder + "authora.dll";
        WriteFile(Options.AuthoringToolFile, C.Builder);
        chmod(Options.AuthoringToolFile.c_str(), 0755);
        F->PipelineCancelled = false;
        F->ToolFailure.clear();
        F->SetRunningState(true);
        frmProgressOther->Show();  // the run's step dialog, up as the earlier steps leave it
        // IDCANCEL answers the unusable-folder question, so the run ends there with one box shown.
        TestHooks::ScriptMessageBoxes({IDCANCEL});
        PostMessageA(F->Handle(), C.FirstStep, 0, 0);
        ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->actBurn->Enabled(); }, 20000, "the run to end"));
        ASSERT_EQ(TestHooks::MessageBoxesShown().size(), 1u);
        // The question is the fixed text, a blank line, and then the first cause.
        EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Text, IDS_main_MSG_DVDFile + "\n\n" + C.Cause);
    }
}

// Each kind of tool failure is asked about once: after OK on a menu page's
// failure, the DVD structure's failure, or a folder the burn step finds
// unusable, asks again; after OK on the structure's own failure, the burn
// step's check of the same folder does not.
TEST_F(MainWindow, EachKindOfToolFailureIsAskedAboutOnce) {
    Start();
    ShowMain();
    TfrmMain* F = frmMain;
    const std::string Temp = Root + "work/";
    const std::string MenuCause =
        Temp + "menu.bat:1: cannot run \"" + Root + "none/stillpress.dll\": " + std::strerror(ENOENT);
    const std::string BuilderCause = "ERR:  cannot open the menu's video";
    // Makes the folder, prints one reason on standard error and exits with 1.
    const std::string Fails = "#!/bin/sh\nmkdir -p \"$2/VIDEO_TS\"\necho \"" + BuilderCause + "\" 1>&2\nexit 1\n";
    // Its information file, and nothing else a player needs.
    const std::string BuildsUnusable = "#!/bin/sh\nmkdir -p \"$2/VIDEO_TS\"\necho x > \"$2/VIDEO_TS/VIDEO_TS.IFO\"\n";
    struct TCase {
        const char* What;
        UINT FirstStep;
        std::string Builder;
        std::vector<int> Answers;
        std::vector<std::string> Boxes;
    };
    // Trace the third case: OK on the structure's failure records that kind as accepted, so the
    // burn step's folder check asks nothing and goes on to the folder-size box with 0. The first
    // two cases accept only the menu failure, so the next failure asks again, with no reason line
    // when the folder is merely unusable.
    const TCase Cases[] = {
        {"menu pages accepted, then the structure fails",
         WM_BUILD_MENU_VIDEO,
         Fails,
         {IDOK, IDCANCEL},
         {IDS_main_MSG_DVDFile + "\n\n" + MenuCause, IDS_main_MSG_DVDFile + "\n\n" + BuilderCause}},
        {"menu pages accepted, then the burn finds the folder unusable",
         WM_BUILD_MENU_VIDEO,
         BuildsUnusable,
         {IDOK, IDCANCEL},
         {IDS_main_MSG_DVDFile + "\n\n" + MenuCause, IDS_main_MSG_DVDFile}},
        {"the structure's failure accepted: the burn checks the folder no more",
         WM_AUTHOR_DVD,
         Fails,
         {IDOK, IDOK},
         {IDS_main_MSG_DVDFile + "\n\n" + BuilderCause, Format(IDS_Main_MSG_FolderSize0, {0})}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        std::error_code Ec;
        std::filesystem::remove_all(Temp, Ec);
        ForceDirectories(Temp);
        Options.TempDir = Options.RunDir = Temp;
        Options.TitleCount = 1;
        Options.VideoFormat = 0;
        for (std::string* Tool : {&Options.StillEncoderFile, &Options.VideoEncoderFile, &Options.MultiplexerFile,
                                  &Options.SubpictureMuxerFile})
            *Tool = Root + "none/" + ExtractFileName(*Tool);
        Options.AuthoringToolFile = AppFolder + "authora.dll";
        WriteFile(Options.AuthoringToolFile, C.Builder);
        chmod(Options.AuthoringToolFile.c_str(), 0755);
        F->PipelineCancelled = false;
        F->ToolFailure.clear();
        // Both records are cleared for each case; otherwise a kind accepted in the previous case
        // would silence this case's box.
        F->AcceptedToolFailures.clear();
        F->SetRunningState(true);
        frmProgressOther->Show();
        TestHooks::ScriptMessageBoxes(C.Answers);
        PostMessageA(F->Handle(), C.FirstStep, 0, 0);
        ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->actBurn->Enabled(); }, 20000, "the run to end"));
        TestHooks::PumpPending();
        std::vector<std::string> Boxes;
        for (const auto& B : TestHooks::MessageBoxesShown()) Boxes.push_back(B.Text);
        EXPECT_EQ(Boxes, C.Boxes);
    }
}

// The DVD structure's folder cannot be made (a dangling link holds its
// name): the run ends with that folder's reason, and the builder never runs.
TEST_F(MainWindow, ADiscFolderThatCannotBeMadeEndsTheRunWithItsReason) {
    Start();
    ShowMain();
    TfrmMain* F = frmMain;
    const std::string Temp = Root + "work/";
    ForceDirectories(Temp);
    // A symbolic link to a path that does not exist holds the name DVD_DISC1, so making the folder
    // fails with EEXIST. The builder would touch Ran if it ran.
    ASSERT_EQ(symlink((Root + "nowhere/at/all").c_str(), (Temp + "DVD_DISC1").c_str()), 0);
    Options.TempDir = Temp;
    Options.RunDir = Temp;
    Options.TitleCount = 1;
    const std::string Ran = Root + "builder-ran";
    Options.AuthoringToolFile = AppFolder + "authora.dll";
    WriteFile(Options.AuthoringToolFile, "#!/bin/sh\ntouch '" + Ran + "'\n");
    chmod(Options.AuthoringToolFile.c_str(), 0755);
    F->PipelineCancelled = false;
    F->SetRunningState(true);
    frmProgressOther->Show();
    TestHooks::ScriptMessageBoxes({IDOK});
    PostMessageA(F->Handle(), WM_AUTHOR_DVD, 0, 0);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->actBurn->Enabled(); }, 20000, "the run to end"));
    ASSERT_EQ(TestHooks::MessageBoxesShown().size(), 1u);
    EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Text,
              Format(IDS_main_MSG_CannotMakeDiscFolder, {Temp + "DVD_DISC1", std::string(std::strerror(EEXIST))}));
    EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Caption, STR_Error);
    // No redirector is running, the builder left no mark, and the step dialog is hidden again: the
    // run ended before the tool was started.
    EXPECT_FALSE(F->AuthorRedirector && F->AuthorRedirector->Running());
    TestHooks::PumpPending();
    EXPECT_FALSE(FileExists(Ran));
    EXPECT_FALSE(frmProgressOther->Visible());
}

// Burn VIDEO_TS keeps the window enabled (its dialog is modeless): the drive
// panel and the Languages menu must not be usable while the burn step runs.
TEST_F(MainWindow, BurnVideoTsLocksTheDrivePanelAndLanguagesWhileItBurns) {
    Start();
    ShowMain();
    TfrmMain* F = frmMain;
    const std::string Folder = Root + "Trip/video_ts";
    ForceDirectories(Folder);
    Options.LastOpenDir = Folder;
    F->PipelineCancelled = true;  // left over from a cancelled conversion
    // Each flag starts at the opposite of its expected value, so a burn or queued message that
    // never arrives fails the checks.
    struct Seen {
        int Burns = 0;
        bool Panel = true, Languages = true, List = true, Cancelled = true, Dialog = false;
        int Queued = 0;
        bool BurnFreeForQueued = true;
    } S;
    // Input that waited in the queue while the folder was chosen: handled
    // with the window already locked.
    constexpr UINT WM_QUEUED_INPUT = WM_APP + 77;
    auto Old = F->WindowProc;
    F->WindowProc = [&](TMessage& M) {
        if (M.Msg == WM_QUEUED_INPUT) {
            ++S.Queued;
            S.BurnFreeForQueued = F->actBurn->Enabled() || F->ActErase->Enabled();
        }
        if (M.Msg == WM_BURN_DISC) {
            ++S.Burns;
            S.Panel = F->pnlBurner->Enabled();
            S.Languages = F->mniSettingsLanguage->Enabled();
            S.List = F->lsvFiles->Enabled();
            S.Cancelled = F->PipelineCancelled;
            S.Dialog = frmProgressOther && frmProgressOther->Visible();
        }
        Old(M);
    };
    // Answers the folder picker with OK, then queues the input message behind that answer.
    TestHooks::OnNextModalWindow([&](HWND Window) {
        PostMessageA(Window, WM_COMMAND, IDOK, 0);
        PostMessageA(F->Handle(), WM_QUEUED_INPUT, 0, 0);
    });
    // Execute returns only after the modal picker and the burn step, so the intercept has seen
    // WM_BURN_DISC and the queued input before the checks below.
    F->actBurnVideoTS->Execute();
    F->WindowProc = Old;
    ASSERT_EQ(S.Burns, 1);
    ASSERT_EQ(S.Queued, 1);
    EXPECT_FALSE(S.BurnFreeForQueued);
    EXPECT_FALSE(S.Panel);
    EXPECT_FALSE(S.Languages);
    EXPECT_FALSE(S.List);
    EXPECT_FALSE(S.Cancelled);
    EXPECT_TRUE(S.Dialog);
    // The chosen VIDEO_TS folder's parent becomes OutputFolder, and LastOpenDir keeps the chosen
    // folder; the lowercase video_ts name is accepted.
    EXPECT_EQ(F->OutputFolder, Root + "Trip");
    EXPECT_EQ(Options.LastOpenDir, Folder);
    EXPECT_EQ(F->StatusBar->Panels().Items(0)->Text(), BurningDvdDiscStatus);
    // Once the burn step has returned, both are usable again, and the window is
    // not left locked.
    EXPECT_TRUE(F->pnlBurner->Enabled());
    EXPECT_TRUE(F->mniSettingsLanguage->Enabled());
    EXPECT_TRUE(F->actBurn->Enabled());
    EXPECT_TRUE(F->lsvFiles->Enabled());
    EXPECT_FALSE(frmProgressOther && frmProgressOther->Visible());
    if (frmProgressOther) frmProgressOther->Hide();
}

// A folder whose name is not UTF-8 (a Latin-1 "é", a cut sequence) opens in
// the picker and is burnt as the bytes it is.
TEST_F(MainWindow, BurnVideoTsTakesAFolderNamedInOtherBytes) {
    Start();
    ShowMain();
    TfrmMain* F = frmMain;
    // A lone Latin-1 byte and a cut UTF-8 sequence; each folder's parent must come back byte for
    // byte as OutputFolder.
    for (const std::string Name : {"Caf\xE9", "Trip \xE2\x82 \xFF"}) {
        SCOPED_TRACE(Name);
        const std::string Folder = Root + Name + "/VIDEO_TS";
        ForceDirectories(Folder);
        Options.LastOpenDir = Folder;
        int Burns = 0;
        std::string Output;
        auto Old = F->WindowProc;
        F->WindowProc = [&](TMessage& M) {
            if (M.Msg == WM_BURN_DISC) {
                ++Burns;
                Output = F->OutputFolder;
            }
            Old(M);
        };
        TestHooks::OnNextModalWindow([](HWND Window) { PostMessageA(Window, WM_COMMAND, IDOK, 0); });
        F->actBurnVideoTS->Execute();
        F->WindowProc = Old;
        // The step dialog is hidden in case the burn left it up, before the next folder is tried.
        if (frmProgressOther) frmProgressOther->Hide();
        EXPECT_EQ(Burns, 1);
        EXPECT_EQ(Output, Root + Name);
        EXPECT_EQ(Options.LastOpenDir, Folder);
        EXPECT_TRUE(F->actBurnVideoTS->Enabled());
    }
}

TEST_F(MainWindow, BurnVideoTsRefusesAFolderThatIsNoVideoTs) {
    Start();
    ShowMain();
    TfrmMain* F = frmMain;
    // A folder named other instead of VIDEO_TS: the hint box with the error icon, no burn, and the
    // run unlocked again.
    const std::string Folder = Root + "Trip/other";
    ForceDirectories(Folder);
    Options.LastOpenDir = Folder;
    int Burns = 0;
    auto Old = F->WindowProc;
    F->WindowProc = [&](TMessage& M) {
        if (M.Msg == WM_BURN_DISC) ++Burns;
        Old(M);
    };
    TestHooks::ScriptMessageBoxes({IDOK});
    TestHooks::OnNextModalWindow([](HWND Window) { PostMessageA(Window, WM_COMMAND, IDOK, 0); });
    F->actBurnVideoTS->Execute();
    F->WindowProc = Old;
    EXPECT_EQ(Burns, 0);
    ASSERT_EQ(TestHooks::MessageBoxesShown().size(), 1u);
    EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Text, SelectCorrectDvdFolderMessage);
    EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Caption, "Hint");
    EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Flags & 0xF0u, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(Options.LastOpenDir, Folder);
    EXPECT_TRUE(F->actBurn->Enabled());
}

TEST_F(MainWindow, BurnEventsFromAWorkerReachTheStatusBarOnTheGuiThread) {
    Start();
    ShowMain();
    TfrmMain* F = frmMain;
    // DoMessage runs on another thread; the text shows only after this thread pumps, so it is
    // passed to the GUI thread instead of being set from the worker.
    std::thread Worker([] {
        sbCallBackEventer->DoMessage("Setting speed is successful: 1385 kb/sec", sbMsgInfo);
    });
    Worker.join();
    ASSERT_TRUE(TestHooks::PumpUntil(
        [&] { return F->StatusBar->Panels().Items(0)->Text() == "Setting speed is successful: 1385 kb/sec"; }, 3000,
        "the status text"));
    // Above 97 % the closing hint follows the progress text; out of range is held.
    std::thread Progress([] { sbCallBackEventer->DoProgress(nullptr, 120); });
    Progress.join();
    ASSERT_TRUE(TestHooks::PumpUntil(
        [&] { return F->StatusBar->Panels().Items(0)->Text() == IDS_ERASEDISC_MSG_TimeHint; }, 3000,
        "the closing hint"));
    // Called on this thread with 40, the status shows the burning text at once, without any pump.
    sbCallBackEventer->DoProgress(nullptr, 40);
    EXPECT_EQ(F->StatusBar->Panels().Items(0)->Text(), STR_MAIN_Burning);
}

TEST(ToolPriority, FollowsTheOptionScale) {
    // Option, the tools' class, the class of a title's converter that ends
    // beside others (below normal is 5); one that ends alone has the tools'.
    const struct {
        // Options 0, 4 and 255 all map to class 1, so any value outside 1 to 3 falls back to it.
        // For option 1, a converter that ends beside others gets 5, while one that ends alone gets
        // the tools' class 2.
        int Option, Class, TitleClass;
    } Cases[] = {{0, 1, 1}, {1, 2, 5}, {2, 3, 2}, {3, 4, 3}, {4, 1, 1}, {255, 1, 1}};
    for (const auto& C : Cases) {
        const auto Option = static_cast<uint8_t>(C.Option);
        EXPECT_EQ(MenuToolPriority(Option), C.Class) << C.Option;
        EXPECT_EQ(AuthorToolPriority(Option), C.Class) << C.Option;
        // FilesAtEnd values of 2 and 6 both count as ending beside others; 1 counts as ending
        // alone.
        for (int FilesAtEnd : {2, 6}) EXPECT_EQ(TitleToolPriority(Option, FilesAtEnd), C.TitleClass) << C.Option;
        EXPECT_EQ(TitleToolPriority(Option, /*FilesAtEnd=*/1), C.Class) << C.Option;
    }
}

// ---- Settings dialog -------------------------------------------------------------------------
struct OptionsSnapshot {
    // Options fields read before and after a settings dialog; the defaulted == compares every
    // member, so a write to any one of them breaks the equality.
    int VideoFormat, Quality, VideoAspect, TemplateIndex;
    std::string LastOpenDir, TempDir, DVDLabel;
    bool ShowWindow, UseDirectShow;
    static OptionsSnapshot Take() {
        return {Options.VideoFormat, Options.Quality, Options.VideoAspect, Options.TemplateIndex,
                Options.LastOpenDir, Options.TempDir, Options.DVDLabel, Options.ShowWindow, Options.UseDirectShow};
    }
    bool operator==(const OptionsSnapshot&) const = default;
};

TEST_F(MainWindow, SettingsOkWritesTheEditedOptionsOnly) {
    Start();
    ShowMain();
    Options.VideoFormat = 0;
    Options.VideoAspect = 0;
    Options.UseDirectShow = false;
    Options.TempDir = "/tmp/somewhere/";
    Options.LastOpenDir = "/home/x/";
    // Expected is the present state with only the four edited fields changed; a write to any other
    // field makes the compare fail.
    OptionsSnapshot Expected = OptionsSnapshot::Take();
    Expected.VideoFormat = 1;
    Expected.VideoAspect = 1;
    Expected.UseDirectShow = true;
    Expected.Quality = 5000;
    // The hook runs while the dialog is modal: it checks the loaded values, compares the dialog
    // with its stored picture, makes the edits and clicks OK.
    TestHooks::OnNextModal([](TCustomForm* Form) {
        auto* S = dynamic_cast<TfrmSettings*>(Form);
        ASSERT_NE(S, nullptr);
        EXPECT_EQ(S->cmbVideoFormat->ItemIndex(), 0);
        EXPECT_EQ(S->txtTempDir->Text(), "/tmp/somewhere/");
        EXPECT_TRUE(S->txtTempDir->ReadOnly());
        EXPECT_EQ(S->TrackBarVideoQuality->Position(), 6400);
        EXPECT_EQ(S->TrackBarVideoQuality->Height(), 21);
        TestHooks::PumpPending();
        ExpectWindowMatchesGolden(S->Handle(), "ui/settings_dialog.png");
        TestHooks::Choose(S->cmbVideoFormat, 1);
        TestHooks::Choose(S->cmbVideoAspect, 1);
        S->TrackBarVideoQuality->SetPosition(5000);
        TestHooks::Click(S->chkDirectShow);
        TestHooks::PumpPending();
        TestHooks::Click(S->btnOK);
    });
    // The language choice is stored again on OK.
    WriteFile(AppFolder + "config.ini", "[VideoAPP_Form]\r\nAppTitle=Tessaro\r\n");
    // The modal dialog is entered through its menu command, and the hook above does the editing
    // before SendMessage returns.
    SendMessageA(frmMain->Handle(), WM_COMMAND, frmMain->mniSettingsSettings->Command(), 0);
    EXPECT_TRUE(OptionsSnapshot::Take() == Expected);
    EXPECT_EQ(Options.VideoFormat, 1);
    EXPECT_EQ(Options.VideoAspect, 1);
    EXPECT_TRUE(Options.UseDirectShow);
    EXPECT_EQ(IniValue(AppFolder + "config.ini", "VideoAPP_Form", "LanguageFile"), "English.ini");
    EXPECT_TRUE(TestHooks::Failures().empty());
}

TEST_F(MainWindow, SettingsCancelChangesNothing) {
    Start();
    ShowMain();
    const OptionsSnapshot Before = OptionsSnapshot::Take();
    TestHooks::OnNextModal([](TCustomForm* Form) {
        auto* S = dynamic_cast<TfrmSettings*>(Form);
        ASSERT_NE(S, nullptr);
        TestHooks::Choose(S->cmbVideoFormat, 1);
        // Edits made before Cancel, a typed folder among them, must leave Options exactly as it
        // was.
        S->txtTempDir->SetText("/elsewhere/");
        TestHooks::Click(S->btnCancel);
    });
    frmMain->actSettings->Execute();
    EXPECT_TRUE(OptionsSnapshot::Take() == Before);
}

TEST_F(MainWindow, SettingsBrowseFillsTheFolderBoxAndCancelStillChangesNothing) {
    Start();
    ShowMain();
    // A short folder, and one far beyond 260 bytes (CJK names take three each).
    std::string Long = Root;
    for (int I = 0; I < 6; ++I) {
        for (int K = 0; K < 40; ++K) Long += "\xE6\x96\x87";
        Long += "/";
    }
    Long += "temp";
    for (const std::string& Chosen : {Root + "chosen", Long}) {
        SCOPED_TRACE(Chosen.size());
        ForceDirectories(Chosen);
        const std::string Before = Options.TempDir;
        std::string Shown, Status;
        bool OkWithPath = false;
        TestHooks::OnNextModal([&](TCustomForm* Form) {
            auto* S = dynamic_cast<TfrmSettings*>(Form);
            ASSERT_NE(S, nullptr);
            // A nested hook: Browse in the settings dialog opens the folder browser, which this
            // selects the path in, reads the status line of and confirms with OK.
            TestHooks::OnNextModalWindow([&](HWND Window) {
                SendMessageA(Window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(Chosen.c_str()));
                // The browser shows the chosen folder's path and lets OK take it.
                std::vector<char> Text(PATH_MAX + 1);
                GetDlgItemTextA(Window, IDC_BFF_STATUS, Text.data(), static_cast<int>(Text.size()));
                Status = Text.data();
                OkWithPath = IsWindowEnabled(GetDlgItem(Window, IDOK));
                PostMessageA(Window, WM_COMMAND, IDOK, 0);
            });
            S->btnBrowse->Click();
            Shown = S->txtTempDir->Text();
            TestHooks::Click(S->btnCancel);
        });
        frmMain->actSettings->Execute();
        EXPECT_EQ(Status, Chosen);
        EXPECT_TRUE(OkWithPath);
        // The box shows the chosen folder with a trailing slash, and Cancel still leaves
        // Options.TempDir as it was.
        EXPECT_EQ(Shown, Chosen + "/");
        EXPECT_EQ(Options.TempDir, Before);
    }
}

// The folder box shows UTF-16: a folder name that is not UTF-8 shows changed,
// and OK stores the folder's own bytes unless the box names another folder.
TEST_F(MainWindow, SettingsKeepTheBytesOfAFolderName) {
    Start();
    ShowMain();
    // The folder browser lists names as text: the one chosen there is UTF-8.
    const std::string Latin1 = Root + "No\xEBl/", Other = Root + "Gr\xC3\xBC\xC3\x9F" + "e";
    ForceDirectories(Latin1);
    ForceDirectories(Other);
    enum TAction { None, Browse, Name };
    const struct {
        const char* Name;
        std::string Loaded;
        TAction Action;
        std::string Stored;
    } Cases[] = {
        {"not UTF-8, left alone", Latin1, None, Latin1},
        {"UTF-8, left alone", Root + "caf\xC3\xA9/", None, Root + "caf\xC3\xA9/"},
        {"not UTF-8, another chosen", Latin1, Browse, Other + "/"},
        {"not UTF-8, another named", Latin1, Name, "/tmp/elsewhere/"},
    };
    // Trace: a Latin-1 folder left alone is stored with its own bytes, although the box shows
    // other text; picking Other in the browser stores it with a trailing slash; typing a path
    // stores the typed path.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Options.TempDir = C.Loaded;
        std::string Shown;
        TestHooks::OnNextModal([&](TCustomForm* Form) {
            auto* S = dynamic_cast<TfrmSettings*>(Form);
            ASSERT_NE(S, nullptr);
            Shown = S->txtTempDir->Text();
            if (C.Action == Browse) {
                TestHooks::OnNextModalWindow([&](HWND Window) {
                    SendMessageA(Window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(Other.c_str()));
                    const bool Ok = IsWindowEnabled(GetDlgItem(Window, IDOK));
                    EXPECT_TRUE(Ok) << "the browser did not take the folder";
                    PostMessageA(Window, WM_COMMAND, Ok ? IDOK : IDCANCEL, 0);
                });
                S->btnBrowse->Click();
            } else if (C.Action == Name) {
                S->txtTempDir->SetText("/tmp/elsewhere/");
            }
            TestHooks::Click(S->btnOK);
        });
        frmMain->actSettings->Execute();
        EXPECT_EQ(Options.TempDir, C.Stored);
        if (C.Loaded == Latin1) {
            EXPECT_NE(Shown, Latin1);  // what the box could show is not the name
        }
    }
}

TEST_F(MainWindow, SettingsKeepAVideoFormatTheListCannotShow) {
    // Read from the file, such values become the defaults; set here, they
    // stand for what the list cannot show.
    WriteFile(AppFolder + "options.ini", "[QZOptions]\r\nVideoFormat=7\r\nVideoAspect=9\r\n");
    Start();
    ShowMain();
    EXPECT_EQ(Options.VideoFormat, 0);
    EXPECT_EQ(Options.VideoAspect, 0);
    Options.VideoFormat = 7;
    Options.VideoAspect = 9;
    TestHooks::OnNextModal([](TCustomForm* Form) {
        auto* S = dynamic_cast<TfrmSettings*>(Form);
        ASSERT_NE(S, nullptr);
        EXPECT_EQ(S->cmbVideoFormat->ItemIndex(), -1);
        TestHooks::Click(S->btnOK);
    });
    frmMain->actSettings->Execute();
    EXPECT_EQ(Options.VideoFormat, 7);
    EXPECT_EQ(Options.VideoAspect, 9);
}

TEST_F(MainWindow, SettingsHoldTheQualityWithinTheBar) {
    Start();
    ShowMain();
    // 10000 is above the bar's Max of 9600: the bar holds 9600, and OK stores the held value.
    Options.Quality = 10000;
    TestHooks::OnNextModal([](TCustomForm* Form) {
        auto* S = dynamic_cast<TfrmSettings*>(Form);
        ASSERT_NE(S, nullptr);
        EXPECT_EQ(S->TrackBarVideoQuality->Position(), 9600);
        TestHooks::Click(S->btnOK);
    });
    frmMain->actSettings->Execute();
    EXPECT_EQ(Options.Quality, 9600);
    EXPECT_EQ(frmSettings->TrackBarVideoQuality->Min(), 64);
    EXPECT_EQ(frmSettings->TrackBarVideoQuality->Max(), 9600);
}

TEST_F(MainWindow, SettingsTextsFollowTheLanguageOfTheStart) {
    // No ShowMain: the dialog exists once the start is done, with its texts already loaded.
    Start();
    EXPECT_EQ(frmSettings->Caption(), STR_SETTINGS_Title);
    ASSERT_EQ(frmSettings->cmbVideoFormat->Items().Count(), 2);
    EXPECT_EQ(frmSettings->cmbVideoFormat->Items()[0], "PAL (720x576)");
    EXPECT_EQ(frmSettings->cmbVideoFormat->Items()[1], "NTSC (720x480)");
    ASSERT_EQ(frmSettings->cmbVideoAspect->Items().Count(), 2);
    EXPECT_EQ(frmSettings->cmbVideoAspect->Items()[1], "16:9");
    EXPECT_TRUE(frmSettings->btnOK->Default());
    EXPECT_EQ(frmSettings->btnOK->ModalResult, mrOk);
    EXPECT_EQ(frmSettings->btnCancel->ModalResult, mrCancel);
    EXPECT_EQ(frmSettings->ClientWidth(), 438);
    EXPECT_EQ(frmSettings->ClientHeight(), 324);
}

// ---- About box and log window ------------------------------------------------------------------
TEST_F(MainWindow, AboutShowsTheCurrentTextsEachTime) {
    Start();
    ShowMain();
    TestHooks::OnNextModal([](TCustomForm* Form) {
        auto* A = dynamic_cast<TfrmAbout*>(Form);
        ASSERT_NE(A, nullptr);
        EXPECT_EQ(A->Caption(), STR_ABOUT_Title);
        EXPECT_EQ(A->lblApplicationTitle->Caption(), ProductTitle);
        EXPECT_EQ(A->lblVersionText->Caption(), ProductVersion);
        EXPECT_EQ(A->btnOK->Caption(), STR_ABOUT_btnOK);
        TestHooks::Click(A->btnOK);
    });
    // The About box is modal; after OK it is hidden again and the main window goes on.
    SendMessageA(frmMain->Handle(), WM_COMMAND, frmMain->mniHelpAbout->Command(), 0);
    EXPECT_FALSE(frmAbout->Visible());
    // The About item carries the action's caption from the texts.
    EXPECT_EQ(frmMain->mniHelpAbout->Caption(), STR_ABOUT_Title);
    EXPECT_EQ(frmAbout->ClientWidth(), 459);
    EXPECT_EQ(frmAbout->ClientHeight(), 316);
}

TEST_F(MainWindow, LogWindowKeepsItsButtonsCentredAndSavesItsLines) {
    Start();
    TfrmLog* L = frmLog;
    EXPECT_EQ(L->Caption(), STR_LOG_Title);
    EXPECT_EQ(L->btnSave->Caption(), "Save Log...");
    // For each width, Pair spans from OK's left edge to Save's right edge. OK must start at half
    // the panel's width less half the pair, and Save 8 pixels after OK's right edge.
    for (int W : {400, 523, 640}) {
        L->SetClientWidth(W);
        TestHooks::PumpPending();
        const int Pair = L->btnSave->Left() + L->btnSave->Width() - L->btnOK->Left();
        EXPECT_EQ(L->btnSave->Left(), L->btnOK->Left() + L->btnOK->Width() + 8) << W;
        EXPECT_EQ(L->btnOK->Left(), L->pnlBottom->ClientWidth() / 2 - Pair / 2) << W;
    }
    L->mmoLog->Lines().Add("first");
    L->mmoLog->Lines().Add("second");
    const std::string File = Root + "log.txt";
    // SaveLogTo writes one line for each memo line, so reading the file back gives exactly the two
    // lines added.
    L->SaveLogTo(File);
    TStringList Read;
    Read.LoadFromFile(File);
    ASSERT_EQ(Read.Count(), 2);
    EXPECT_EQ(Read[0], "first");
    EXPECT_EQ(Read[1], "second");
}

}  // namespace

namespace {

// The Help menu with a stand-in xdg-open on PATH that notes each target it
// was asked to open and answers with the exit code in STANDIN_EXIT.
class HelpMenu : public MainWindow {
protected:
    // The xdg-open written here appends its first argument to Record and exits with STANDIN_EXIT,
    // or 0 when it is unset. Its folder goes first on PATH, so it is found before any other
    // xdg-open.
    void SetUp() override {
        MainWindow::SetUp();
        Record = Root + "opened.txt";
        const std::string Bin = Root + "bin/";
        ForceDirectories(Bin);
        WriteFile(Bin + "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + Record + "'\nexit ${STANDIN_EXIT:-0}\n");
        chmod((Bin + "xdg-open").c_str(), 0755);
        // getenv can return null, so an empty PATH is kept instead; TearDown puts the old value
        // back.
        OldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (Bin + ":" + OldPath).c_str(), 1);
        unsetenv("STANDIN_EXIT");
    }
    // PATH is restored before the base TearDown, so the shutdown runs with the usual PATH.
    void TearDown() override {
        setenv("PATH", OldPath.c_str(), 1);
        unsetenv("STANDIN_EXIT");
        MainWindow::TearDown();
    }
    // The help as the program installs it, beside the language file.
    void InstallHelp() {
        // Copies the help page and its folder from the program's langs into the test's langs,
        // where Contents and Quick Start look for it beside the language file.
        const std::string From = std::string(TESSARO_APP_DIR) + "/langs/";
        std::filesystem::copy(From + "English_help.html", AppFolder + "langs/English_help.html");
        std::filesystem::copy(From + "English_help", AppFolder + "langs/English_help",
                              std::filesystem::copy_options::recursive);
    }
    // A menu item chosen: its action runs, and what it raises goes to the
    // class library's error box, as the program's message loop sends it there.
    void Choose(TMenuItem* Item) {
        ASSERT_NE(Item->Action(), nullptr);
        try {
            Item->Action()->Execute();
        } catch (...) {
            Application->HandleException(frmMain);
        }
        TestHooks::PumpPending();
    }
    // One entry for each line the script appended; the vector is empty while Record does not
    // exist.
    std::vector<std::string> Opened() {
        std::vector<std::string> Lines;
        std::istringstream In(ReadFile(Record));
        for (std::string L; std::getline(In, L);) Lines.push_back(L);
        return Lines;
    }
    std::string Record;  // in the test's folder, made by SetUp
    std::string OldPath;
};

TEST_F(HelpMenu, HelpContentsAndQuickStartOpenTheHelpInTheBrowser) {
    Start();
    InstallHelp();
    ShowMain();
    // No answers are scripted: any box would show up in MessageBoxesShown, which must stay empty.
    TestHooks::ScriptMessageBoxes({});
    Choose(frmMain->mniHelpContents);
    Choose(frmMain->mniHelpQuickStart);
    const std::string Help = AppFolder + "langs/English_help.html";
    EXPECT_EQ(HelpFile, Help);
    Choose(frmMain->mniHelpOnlineResources);
    Choose(frmMain->mniHelpTechnicalSupport);
    // Contents and Quick Start both open the same help page; the other two items open the product
    // page and a mailto: address.
    EXPECT_EQ(Opened(), (std::vector<std::string>{Help, Help, ProductOnlinePage,
                                                  std::string("mailto:") + ProductSupportAddress}));
    EXPECT_TRUE(TestHooks::MessageBoxesShown().empty());

    // Every page the help links to is installed with it.
    const std::string Pages = AppFolder + "langs/";
    for (const std::string& Page : {std::string("English_help.html"), std::string("English_help/adding.html"),
                                   std::string("English_help/templates.html"), std::string("English_help/burning.html"),
                                   std::string("English_help/files.html"), std::string("English_help/trouble.html")}) {
        const std::string Text = ReadFile(Pages + Page);
        ASSERT_FALSE(Text.empty()) << Page;
        // Links resolve against the page's own folder: langs/ for the top page and
        // langs/English_help/ for the others.
        const std::string Folder = Pages + Page.substr(0, Page.rfind('/') + 1);
        int Links = 0;
        // Each href=" is followed by the text up to the next quote; targets with a colon, such as
        // mailto: or http:, are skipped.
        for (size_t At = Text.find("href=\""); At != std::string::npos; At = Text.find("href=\"", At + 1)) {
            const std::string Target = Text.substr(At + 6, Text.find('"', At + 6) - At - 6);
            if (Target.find(':') != std::string::npos) continue;  // not a page of ours
            ++Links;
            EXPECT_TRUE(std::filesystem::exists(Folder + Target)) << Page << " links to " << Target;
        }
        // A page without a single local link fails, so an empty or changed page does not pass
        // unnoticed.
        EXPECT_GT(Links, 0) << Page;
    }
}

TEST_F(HelpMenu, AMissingHelpOrABrowserThatCannotStartGivesTheErrorBox) {
    Start();
    ShowMain();
    const std::string Help = AppFolder + "langs/English_help.html";
    struct TCase {
        const char* Name;
        bool Installed;
        const char* Exit;
        TMenuItem* TfrmMain::*Item;
        std::string Text;
        size_t Opened;
    };
    // Exit codes 3 and 4 from xdg-open both mean that no program started. A missing help file is
    // reported without asking xdg-open, so nothing is opened.
    const TCase Cases[] = {
        {"no help file", false, "0", &TfrmMain::mniHelpContents,
         "The help file \"" + Help + "\" cannot be found.", 0},
        {"no help file, Quick Start", false, "0", &TfrmMain::mniHelpQuickStart,
         "The help file \"" + Help + "\" cannot be found.", 0},
        {"no browser starts", true, "3", &TfrmMain::mniHelpContents,
         "\"" + Help + "\" cannot be opened: no browser or mail program of the desktop started for it.", 1},
        {"no browser for the page", true, "4", &TfrmMain::mniHelpOnlineResources,
         "\"" + std::string(ProductOnlinePage) +
             "\" cannot be opened: no browser or mail program of the desktop started for it.",
         1},
        {"no mail program", true, "4", &TfrmMain::mniHelpTechnicalSupport,
         "\"mailto:" + std::string(ProductSupportAddress) +
             "\" cannot be opened: no browser or mail program of the desktop started for it.",
         1},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::error_code Ec;
        // Each case starts with no record and no help installed, and installs the help only when
        // the case needs it.
        std::filesystem::remove(Record, Ec);
        std::filesystem::remove_all(AppFolder + "langs/English_help", Ec);
        std::filesystem::remove(Help, Ec);
        if (C.Installed) InstallHelp();
        setenv("STANDIN_EXIT", C.Exit, 1);
        TestHooks::ScriptMessageBoxes({IDOK});
        const size_t Before = TestHooks::MessageBoxesShown().size();
        // The member pointer picks the case's item on the current frmMain.
        Choose(frmMain->*C.Item);
        ASSERT_EQ(TestHooks::MessageBoxesShown().size(), Before + 1);
        const auto& Box = TestHooks::MessageBoxesShown().back();
        EXPECT_EQ(Box.Text, C.Text);
        // The class library's own box: the program's title and the stop icon.
        EXPECT_EQ(Box.Caption, Application->Title());
        EXPECT_EQ(Box.Flags & 0xF0u, static_cast<UINT>(MB_ICONSTOP));
        EXPECT_EQ(Opened().size(), C.Opened);
    }
}

TEST_F(HelpMenu, ABrowserThatFailsAfterAWhileStillGivesTheBox) {
    // xdg-open still at work when the action returns (a busy machine), and
    // failing once the test lets it: the box comes then.
    Start();
    InstallHelp();
    ShowMain();
    // The new script waits until the go file appears, or until the test folder is gone, and then
    // exits with 3; the folder check keeps it from running on after a failed test.
    WriteFile(Root + "bin/xdg-open", "#!/bin/sh\nexec >/dev/null 2>&1\nwhile [ ! -e '" + Root + "go' ] && [ -d '" + Root + "' ]; do /bin/sleep 0.1; done\nexit 3\n");
    TestHooks::ScriptMessageBoxes({IDOK});
    Choose(frmMain->mniHelpContents);
    // The action has returned while xdg-open is still waiting, so no box has been shown yet.
    EXPECT_TRUE(TestHooks::MessageBoxesShown().empty());
    WriteFile(Root + "go", "");
    // The box appears only when the script exits, and it comes through the pumped queue.
    ASSERT_TRUE(TestHooks::PumpUntil([] { return !TestHooks::MessageBoxesShown().empty(); }, 10000, "the late box"));
    EXPECT_EQ(TestHooks::MessageBoxesShown().back().Text,
              "\"" + HelpFile + "\" cannot be opened: no browser or mail program of the desktop started for it.");
}

}  // namespace
