// The checks before a run and a run whose first file cannot start: each shows
// its reason once and leaves the window unlocked, with no dialog shown.
#include "tests/ui/main_convert_fixture.h"

#include "core/ui_texts.h"
#include "pipeline/conversion.h"
#include "platform/help/htmlhelp.h"
#include "pipeline/failure_cause.h"
#include "pipeline/progress_dialogs.h"
#include "pipeline/redirect.h"

#include <sys/stat.h>

#include <cstring>

namespace {

TEST_F(MainConvert, EachFailedCheckShowsItsReasonAndUnlocks) {
    const std::string Dummy = Root + "converter.dll";
    WriteFileText(Dummy, "");
    WriteFileText(Root + "afile", "");
    struct Row {
        const char* What;
        std::string ConverterFile;
        bool WithEntry;
        std::string TempDir;
        int VideoFormat;
        std::string Text;
        UINT Icon;
    };
    const std::vector<Row> Rows = {
        {"converter missing", Root + "none/moxilon.dll", true, Temp, 0,
         Format(STR_MAIN_NoEncoder, {Root + "none/moxilon.dll"}), MB_ICONWARNING},
        {"empty list", Dummy, false, Temp, 0, STR_MAIN_NoFilesToEncode, MB_ICONWARNING},
        {"blank temp folder", Dummy, true, "   ", 0, STR_MAIN_DirEmpty, MB_ICONWARNING},
        {"temp folder under a file", Dummy, true, Root + "afile/sub/", 0,
         WithCause(STR_MAIN_FailToCreate,
                   "Cannot create folder \"" + Root + "afile\". " + std::string(std::strerror(ENOTDIR))),
         MB_ICONERROR},
        {"video format 2", Dummy, true, Temp, 2, "", MB_ICONWARNING},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.What);
        F->lsvFiles->Items().Clear();
        Items.clear();
        if (R.WithEntry) AddSource(Dummy);
        Options.ConverterFile = R.ConverterFile;
        Options.TempDir = R.TempDir;
        Options.VideoFormat = static_cast<uint8_t>(R.VideoFormat);
        TestHooks::ScriptMessageBoxes({IDOK});
        F->actBurn->Execute();
        TestHooks::PumpPending();
        const auto Boxes = TestHooks::MessageBoxesShown();
        ASSERT_EQ(Boxes.size(), 1u);
        if (!R.Text.empty())
            EXPECT_EQ(Boxes[0].Text, R.Text);
        else
            EXPECT_NE(Boxes[0].Text.find("PAL or NTSC"), std::string::npos) << Boxes[0].Text;
        EXPECT_EQ(Boxes[0].Caption, STR_Hint);
        EXPECT_EQ(Boxes[0].Flags & 0xF0u, R.Icon);
        EXPECT_TRUE(F->actBurn->Enabled());
        EXPECT_TRUE(F->lsvFiles->Enabled());
        EXPECT_FALSE(frmProgress->Visible());
        EXPECT_EQ(F->RunningConversions(), 0);
        EXPECT_FALSE(FileExists(Temp + "~convert-0.bat"));
    }
    // Nothing was converted into the temporary folder that passed.
    EXPECT_FALSE(FileExists(Temp + "0.mpg"));
}

// The script template of the language profile is missing: the run is reported
// and ends before the dialog, instead of waiting for a converter never started.
TEST_F(MainConvert, AMissingScriptTemplateEndsTheRunBeforeTheDialog) {
    WriteFileText(Root + "clip.avi", "x");
    AddSource(Root + "clip.avi");
    Options.UseDirectShow = true;
    ProfileDir = Root + "profile/";
    ForceDirectories(ProfileDir);
    int Modals = 0;
    TestHooks::OnNextModal([&](TCustomForm* Form) {
        ++Modals;
        Form->ModalResult = mrAbort;
    });
    TestHooks::ScriptMessageBoxes({IDOK});
    F->actBurn->Execute();
    TestHooks::PumpPending();
    const auto Boxes = TestHooks::MessageBoxesShown();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, STR_Error);
    EXPECT_EQ(Modals, 0);
    EXPECT_TRUE(F->actBurn->Enabled());
    EXPECT_TRUE(F->lsvFiles->Enabled());
    EXPECT_EQ(F->RunningConversions(), 0);
    EXPECT_FALSE(FileExists(Temp + "~convert-0.bat"));
    EXPECT_EQ(F->ConvertQueue->Count(), 0);
}

// A later file cannot start while the first converts beside it: the batch
// ends there, the first file's converter with it, and nothing is left. The
// dialog may show while the first file is looked at beside the window; the
// failure closes it.
TEST_F(MainConvert, ALaterFileThatCannotStartEndsTheConversionsBesideIt) {
    // The first converter waits on a pipe nobody writes: only the run can end it.
    const std::string Feed = Root + "feed.mp4";
    ASSERT_EQ(mkfifo(Feed.c_str(), 0600), 0);
    // The second goes through the script, whose template is missing.
    for (const std::string& Source : {Feed, Root + "clip.avi"}) {
        auto Item = std::make_unique<TFileItem>();
        Item->FileSize = "1000";
        TListItem* Entry = F->lsvFiles->Items().Add();
        Entry->SetCaption(Source);
        Entry->Data = Item.get();
        Items.push_back(std::move(Item));
    }
    WriteFileText(Root + "clip.avi", "x");
    ProfileDir = Root + "profile/";
    ForceDirectories(ProfileDir);
    std::unique_ptr<TStringList> Saved = std::move(AvsExtList);
    AvsExtList = std::make_unique<TStringList>();
    AvsExtList->Add(".avi");
    F->MaxSideBySide = 2;
    int Modals = 0;
    TestHooks::OnNextModal([&](TCustomForm*) { ++Modals; });
    TestHooks::ScriptMessageBoxes({IDOK});
    F->actBurn->Execute();
    AvsExtList = std::move(Saved);
    ASSERT_TRUE(
        TestHooks::PumpUntil([&] { return F->RunningConversions() == 0; }, 10000, "the first converter to end"));
    TestHooks::PumpPending();
    const auto Boxes = TestHooks::MessageBoxesShown();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, STR_Error);
    EXPECT_LE(Modals, 1);
    EXPECT_FALSE(frmProgress->Visible());
    EXPECT_TRUE(F->actBurn->Enabled());
    EXPECT_EQ(F->ConvertQueue->Count(), 0);
    std::string Left;
    std::error_code Ec;
    for (const auto& E : std::filesystem::directory_iterator(Temp, Ec)) Left += E.path().filename().string() + " ";
    EXPECT_EQ(Left, "");
}

}  // namespace

namespace {

// The menu step with a thumbnail missing (its file failed to convert): the
// failure is reported, the step dialog closes, the window is unlocked and the
// temporary DVD folders go; the next step is never posted.
TEST_F(MainConvert, AFailedMenuPictureEndsTheRunAfterTheStepDialog) {
    ForceDirectories(Temp + "AUDIO_TS");
    Options.TitleCount = 1;
    F->SetRunningState(true);
    F->PipelineCancelled = false;
    int XmlPosted = 0;
    auto Old = F->WindowProc;
    F->WindowProc = [&](TMessage& M) {
        if (M.Msg == WM_BUILD_MENU_XML) ++XmlPosted;
        Old(M);
    };
    bool DialogShown = false;
    TestHooks::OnNextModal([&](TCustomForm* Form) { DialogShown = Form == frmProgressOther; });
    TestHooks::ScriptMessageBoxes({IDOK});
    PostMessageA(F->Handle(), WM_BUILD_MENU_IMAGES, 0, 0);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->actBurn->Enabled(); }, 30000, "the run to end"));
    F->WindowProc = Old;
    EXPECT_TRUE(DialogShown);
    EXPECT_FALSE(frmProgressOther->Visible());
    EXPECT_EQ(XmlPosted, 0);
    const auto Boxes = TestHooks::MessageBoxesShown();
    ASSERT_EQ(Boxes.size(), 1u);
    // It names the picture it could not read, and why.
    EXPECT_EQ(Boxes[0].Text, WithCause(IDS_main_MSG_BuildMenuImageError, "Cannot open file \"" + Temp + "0.jpg\". " +
                                                                             std::string(std::strerror(ENOENT))));
    EXPECT_EQ(Boxes[0].Caption, IDS_main_MSG_Error);
    EXPECT_EQ(Boxes[0].Flags & 0xF0u, static_cast<UINT>(MB_ICONERROR));
    EXPECT_FALSE(FileExists(Temp + "menu_0.jpg"));
    EXPECT_FALSE(DirectoryExists(Temp + "AUDIO_TS"));
    EXPECT_TRUE(F->lsvFiles->Enabled());
}

// Without menus no picture is made: the next step is posted at once and the
// step dialog hosts it; a cancelled run does nothing at all.
TEST_F(MainConvert, MenuStepWithoutMenusGoesOnAndACancelledRunStops) {
    Options.TitleCount = 1;
    for (bool Cancelled : {true, false}) {
        SCOPED_TRACE(Cancelled ? "cancelled" : "without menus");
        NoMenuDvd = true;
        F->SetRunningState(true);
        F->PipelineCancelled = Cancelled;
        int XmlPosted = 0, Modals = 0;
        auto Old = F->WindowProc;
        F->WindowProc = [&](TMessage& M) {
            if (M.Msg == WM_BUILD_MENU_XML) {
                ++XmlPosted;
                frmProgressOther->ModalResult = mrOk;
                return;
            }
            Old(M);
        };
        TestHooks::OnNextModal([&](TCustomForm*) { ++Modals; });
        TestHooks::ScriptMessageBoxes({});
        PostMessageA(F->Handle(), WM_BUILD_MENU_IMAGES, 0, 0);
        if (Cancelled)
            TestHooks::PumpPending();
        else
            EXPECT_TRUE(TestHooks::PumpUntil([&] { return XmlPosted == 1 && F->actBurn->Enabled(); }, 10000,
                                             "the step to pass"));
        F->WindowProc = Old;
        EXPECT_EQ(XmlPosted, Cancelled ? 0 : 1);
        EXPECT_EQ(Modals, Cancelled ? 0 : 1);
        EXPECT_EQ(F->actBurn->Enabled(), !Cancelled);
        EXPECT_FALSE(FileExists(Temp + "menu_0.jpg"));
        EXPECT_EQ(TestHooks::MessageBoxesShown().size(), 0u);
        NoMenuDvd = false;
    }
}

// The messages the port added are entries of the text table: a language file
// translates them like any other.
class TranslatedMessages : public MainConvert {
protected:
    void BeforeStart() override {
        WriteFileText(AppFolder + "langs/English.ini",
                      "[Quillmake]\r\n"
                      "IDS_Main_MSG_HelpFileMissing=Die Hilfe \"%s\" fehlt\r\n"
                      "IDS_Main_MSG_NoOpener=\"%s\": xdg-open fehlt\r\n"
                      "IDS_Main_MSG_NoViewerStarted=\"%s\": kein Browser\r\n"
                      "IDS_Main_MSG_CannotOpen=\"%s\": Fehler %d\r\n"
                      "IDS_main_MSG_UnknownVideoFormat=Die Norm %d ist weder PAL noch NTSC.\r\n"
                      "IDS_main_MSG_CannotLinkSource=Kein Verweis %s (%s)\r\n"
                      "[QZAPP_Filters]\r\nVideo=*.mp4\r\n");
    }
};

TEST_F(TranslatedMessages, ThePortsOwnMessagesComeFromTheLanguageFile) {
    const struct {
        DWORD Error;
        const char* Text;
    } Viewer[] = {
        {ERROR_FILE_NOT_FOUND, "Die Hilfe \"/x/h.html\" fehlt"},
        {ERROR_NO_ASSOCIATION, "\"/x/h.html\": xdg-open fehlt"},
        {ERROR_OPEN_FAILED, "\"/x/h.html\": kein Browser"},
        {ERROR_ACCESS_DENIED, "\"/x/h.html\": Fehler 5"},
    };
    for (const auto& V : Viewer) EXPECT_EQ(ViewerFailureText("/x/h.html", V.Error), V.Text);

    const std::string Dummy = Root + "converter.dll";
    WriteFileText(Dummy, "");
    AddSource(Dummy);
    Options.ConverterFile = Dummy;
    Options.VideoFormat = 2;
    TestHooks::ScriptMessageBoxes({IDOK});
    F->actBurn->Execute();
    ASSERT_EQ(TestHooks::MessageBoxesShown().size(), 1u);
    EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Text, "Die Norm 2 ist weder PAL noch NTSC.");
    Options.VideoFormat = 0;

    try {
        MakeSourceLink(Dummy, Root + "no folder/src-0.mp4");
        ADD_FAILURE() << "the link was made";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message, "Kein Verweis " + Root + "no folder/src-0.mp4 (No such file or directory)");
    }
}

}  // namespace
