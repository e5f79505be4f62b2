// Whole runs with the real tools: three clips made here go from the Burn action
// through conversion, menu pages, menu videos and the DVD structure into
// DVD_DISC1 of the temporary folder, and are burnt onto the burning library's
// image recorder. The disc folder, copied as the burn starts, is read back with
// lsdvd and from its IFO and menu VOB, the image with lsdvd; the temporary
// folder keeps nothing of the run, the disc folder included; the steps' texts,
// the burn's statuses and the engine log are checked.
#include "tests/ui/production_fixture.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "burning/sb_logger.h"
#include "core/sb_eventer.h"
#include "core/ui_texts.h"
#include "pipeline/authoring.h"
#include "pipeline/conversion.h"
#include "pipeline/progress_dialogs.h"
#include "platform/commctl/commdlg.h"
#include "platform/screen/headless.h"
#include "platform/win/winscreen.h"
#include "platform/system/shell.h"
#include "tests/ui/burn_step_fixture.h"
#include "tests/ui/converter_gate.h"
#include "tests/ui/disc_reading.h"
#include "tests/window_change_log.h"

namespace fs = std::filesystem;

namespace {

using namespace disc_reading;

// Every path below Folder, relative, folders ending with '/'.
std::set<std::string> Listing(const std::string& Folder) {
    std::set<std::string> Out;
    std::error_code Ec;
    for (auto It = fs::recursive_directory_iterator(Folder, Ec); !Ec && It != fs::recursive_directory_iterator();
         It.increment(Ec)) {
        std::string Rel = fs::relative(It->path(), Folder).string();
        if (It->is_directory()) Rel += "/";
        Out.insert(Rel);
    }
    return Out;
}

struct TRunCase {
    const char* Name;
    uint8_t VideoFormat, VideoAspect;
    bool NoMenu, DirectShow;
    const char* Format;
    const char* Aspect;
};

const TRunCase RunCases[] = {
    {"PalWithMenus", 0, 0, false, false, "PAL", "4/3"},
    {"PalWithoutMenus", 0, 0, true, false, "PAL", "4/3"},
    {"NtscWideWithMenus", 1, 1, false, false, "NTSC", "16/9"},
    {"PalWithMenusThroughTheDirectShowScript", 0, 0, false, true, "PAL", "4/3"},
};

std::string ReadText(const std::string& Path) {
    const auto B = ReadBytes(Path);
    return std::string(B.begin(), B.end());
}

class ProductionE2E : public ProductionRun, public ::testing::WithParamInterface<TRunCase> {
protected:
    void SetUp() override {
        ProductionRun::SetUp();
        if (HasFatalFailure()) return;
        RequireRunTools();
        if (HasFatalFailure() || IsSkipped()) return;
        // The disc folder as the burn finds it; the run's end removes it.
        Old = F->WindowProc;
        F->WindowProc = [this](TMessage& M) {
            if (M.Msg == WM_BURN_DISC && DirectoryExists(Options.RunDir + "DVD_DISC1"))
                fs::copy(Options.RunDir + "DVD_DISC1", Root + "disc", fs::copy_options::recursive);
            Old(M);
        };
        // Every caption of the step dialog and every text of the status bar, as each is set.
        Shown = std::make_unique<TWindowChangeLog>();
        ASSERT_TRUE(Shown->Hooked());
        sbLogger->LogFile = Root + "tessaro.log";
        Statuses.Attach();
    }
    // The engine log is switched on in the registry store, as a user does.
    void BeforeStart() override { EnableEngineLog(); }
    std::vector<std::string> StatusTexts() { return Statuses.Texts(); }
    void TearDown() override {
        if (F && Old) F->WindowProc = Old;
        Shown.reset();
        ProductionRun::TearDown();
    }
    TWndMethod Old;
    std::vector<std::pair<std::string, std::string>> Batches;  // each file's batch and script
    std::unique_ptr<TWindowChangeLog> Shown;
    TStatusLog Statuses;  // the burning engine's
};

// A plain run of the production steps, with menus, burnt to the recorder.
class ProductionNames : public ProductionRun {
protected:
    void SetUp() override {
        ProductionRun::SetUp();
        if (HasFatalFailure()) return;
        RequireRunTools();
        if (HasFatalFailure() || IsSkipped()) return;
    }
    // The next Open dialog, in Folder: every file of its list selected, then
    // OK. A name the dialog refuses leaves it open: then it is closed, and the
    // names missing from the list fail the test.
    void ChooseEveryFileNextIn(const std::string& Folder) {
        // The language file's filter, as a user's names it.
        ASSERT_TRUE(FilterList);
        FilterList->Clear();
        FilterList->Add("Video Files=*.mp4");
        TestHooks::OnNextModalWindow([](HWND Dlg) {
            HWND List = GetDlgItem(Dlg, IDC_FD_FILES);
            SendMessageW(List, LB_SETSEL, TRUE, static_cast<LPARAM>(-1));
            SendMessageW(Dlg, WM_COMMAND, MAKEWPARAM(IDC_FD_FILES, LBN_SELCHANGE), reinterpret_cast<LPARAM>(List));
            SendMessageW(Dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            PostMessageW(Dlg, WM_CLOSE, 0, 0);
        });
        Options.LastOpenDir = Folder;
    }
};

// The texts of V that name a step of a run after the conversion, in order.
std::vector<std::string> StepsIn(const std::vector<std::string>& V) {
    const std::set<std::string> Names = {STR_PROCESSOTHER_BurnDVDStep2, STR_PROCESSOTHER_BurnDVDStep3,
                                         STR_PROCESSOTHER_BurnDVDStep4, STR_PROCESSOTHER_BurnDVDStep5,
                                         STR_PROCESSOTHER_BurnDVDStep6};
    std::vector<std::string> Out;
    std::copy_if(V.begin(), V.end(), std::back_inserter(Out), [&](const std::string& T) { return Names.count(T) > 0; });
    return Out;
}

std::string Joined(const std::vector<std::string>& V) {
    std::string S;
    for (const std::string& T : V) S += "\n  " + T;
    return S;
}

TEST_P(ProductionE2E, ThreeClipsBecomeADiscFolder) {
    const TRunCase& C = GetParam();
    const int Lengths[] = {2, 3, 4};
    for (int I = 0; I < 3; ++I) {
        const std::string Clip = Root + "src/clip " + std::to_string(I) + ".mp4";
        ASSERT_TRUE(MakeSmallClip(Clip, Lengths[I]));
        AddSource(Clip);
    }
    Options.VideoFormat = C.VideoFormat;
    Options.VideoAspect = C.VideoAspect;
    Options.UseDirectShow = C.DirectShow;
    // As the user does it: the box's click handler sets the menu switch.
    F->chkCreateNoMenuDVD->SetChecked(C.NoMenu);
    ASSERT_EQ(NoMenuDvd, C.NoMenu);
    // Every file's batch and script, read as the conversion dialog opens with
    // all three started and held at the gate (the end of a file deletes both).
    F->MaxSideBySide = 3;
    TConverterGate Gate;
    ASSERT_TRUE(Gate.Install(Root, Options.ConverterFile));
    TestHooks::OnNextModal([this, &Gate](TCustomForm*) {
        // Each starts as the look at its file, made beside the window, ends.
        TestHooks::PumpUntil([this] { return F->RunningConversions() == 3; }, 60000, "the three titles to start");
        for (int I = 0; I < 3; ++I)
            Batches.emplace_back(ReadText(Options.RunDir + "~convert-" + std::to_string(I) + ".bat"),
                                 ReadText(Options.RunDir + "DirectShow-" + std::to_string(I) + ".avs"));
        Gate.Open();
    });

    const TRunResult R = RunBurn();
    std::string Boxes;
    for (const std::string& B : R.Boxes) Boxes += "\n  " + B;
    std::printf("[ run ] %s: %.1f s, %zu boxes%s\n", C.Name, R.Seconds, R.Boxes.size(), Boxes.c_str());
    ASSERT_TRUE(R.Ended) << "boxes:" << Boxes;
    EXPECT_EQ(Options.DoneCount, 3) << Boxes;
    EXPECT_EQ(Options.FailedCount, 0) << Boxes;
    EXPECT_FALSE(F->PipelineCancelled);
    EXPECT_EQ(F->OutputFolder, Options.RunDir + "DVD_DISC1");
    EXPECT_EQ(fs::path(Options.RunDir).parent_path().parent_path().string() + "/", Temp)
        << "the run works in a folder of its own inside the temporary folder";
    EXPECT_FALSE(DirectoryExists(Options.RunDir + "DVD_DISC1")) << "the disc folder goes once the image is written";
    // Each file went to the converter directly or through its script.
    ASSERT_EQ(Batches.size(), 3u);
    for (int I = 0; I < 3; ++I) {
        const std::string Clip = Root + "src/clip " + std::to_string(I) + ".mp4";
        const auto& [Batch, Script] = Batches[I];
        if (C.DirectShow) {
            EXPECT_NE(Batch.find(" -i \"" + Options.RunDir + "DirectShow-" + std::to_string(I) + ".avs\" "),
                      std::string::npos)
                << Batch;
            EXPECT_NE(Script.find("DirectShowSource(\"" + Clip + "\")"), std::string::npos) << Script;
        } else {
            EXPECT_NE(Batch.find(" -i \"" + Clip + "\" "), std::string::npos) << Batch;
            EXPECT_EQ(Script, "");
        }
    }

    const std::string Disc = Root + "disc";
    ASSERT_TRUE(FileExists(Disc + "/VIDEO_TS/VIDEO_TS.IFO")) << "boxes:" << Boxes;
    std::string Raw;
    const auto Titles = LsdvdTitles(Disc, Raw);
    ASSERT_EQ(Titles.size(), 3u) << Raw;
    for (int I = 0; I < 3; ++I) {
        EXPECT_NEAR(Titles[I].Seconds, Lengths[I], 0.5) << "title " << I + 1 << "\n" << Raw;
        EXPECT_EQ(Titles[I].Format, C.Format) << Raw;
        EXPECT_EQ(Titles[I].Aspect, C.Aspect) << Raw;
    }

    // The main menu is in the titles' norm (the standard bits of its video
    // attributes: 0 NTSC, 1 PAL).
    const auto Vmg = ReadBytes(Disc + "/VIDEO_TS/VIDEO_TS.IFO");
    ASSERT_GT(Vmg.size(), 0x100u);
    EXPECT_EQ((static_cast<uint8_t>(Vmg[0x100]) >> 4) & 3, C.VideoFormat == 1 ? 0 : 1);

    // Two titles a page: the first page has both title buttons, the second
    // one; each has the three navigation buttons, where the template puts them.
    const std::string Vts = Disc + "/VIDEO_TS/VTS_01_0.IFO";
    if (C.NoMenu) {
        EXPECT_EQ(MenuPageCount(Vts), 0);
    } else {
        EXPECT_EQ(MenuPageCount(Vts), 2);
        const TTemplateLayout L = ReadTemplateLayout(Options.TemplateDir + "dat.dat");
        std::vector<std::vector<TButtonRect>> Pages;
        for (const auto& [Id, Buttons] : MenuButtons(Disc + "/VIDEO_TS/VTS_01_0.VOB")) Pages.push_back(Buttons);
        ASSERT_EQ(Pages.size(), 2u);
        const std::vector<TButtonRect> Page1 = PageButtons(L, 2), Page2 = PageButtons(L, 1);
        EXPECT_TRUE(Pages[0] == Page1) << ButtonsText(Pages[0]) << " want" << ButtonsText(Page1);
        EXPECT_TRUE(Pages[1] == Page2) << ButtonsText(Pages[1]) << " want" << ButtonsText(Page2);
    }

    // The steps in order, each once, in the dialog's caption and in the status
    // bar as they were set (without menus the XML step goes straight to the DVD
    // structure).
    std::vector<std::string> Steps = {STR_PROCESSOTHER_BurnDVDStep2, STR_PROCESSOTHER_BurnDVDStep3,
                                      STR_PROCESSOTHER_BurnDVDStep4, STR_PROCESSOTHER_BurnDVDStep5,
                                      STR_PROCESSOTHER_BurnDVDStep6};
    if (C.NoMenu) Steps = {STR_PROCESSOTHER_BurnDVDStep3, STR_PROCESSOTHER_BurnDVDStep5, STR_PROCESSOTHER_BurnDVDStep6};
    const std::vector<std::string> Captions = Shown->Texts("TfrmProgressOther");
    const std::vector<std::string> StepStatuses = Shown->PartTexts("TStatusBar", 0);
    std::printf("[ steps ] captions:%s\n[ steps ] statuses:%s\n", Joined(Captions).c_str(),
                Joined(StepStatuses).c_str());
    EXPECT_EQ(StepsIn(Captions), Steps) << Joined(Captions);
    EXPECT_EQ(StepsIn(StepStatuses), Steps) << Joined(StepStatuses);
    ASSERT_FALSE(Captions.empty());
    EXPECT_EQ(Captions.back(), STR_PROCESSOTHER_BurnDVDStep6);

    // The burn: the recorder's image holds the three titles; the statuses
    // went from the space figures through the burn to its end.
    std::vector<std::string> Images;
    for (const auto& E : fs::directory_iterator(RecorderDir)) Images.push_back(E.path().string());
    ASSERT_EQ(Images.size(), 1u);
    EXPECT_EQ(Images[0].substr(Images[0].size() - 4), ".iso");
    const auto OnImage = LsdvdTitles(Images[0], Raw);
    ASSERT_EQ(OnImage.size(), 3u) << Raw;
    for (int I = 0; I < 3; ++I) EXPECT_NEAR(OnImage[I].Seconds, Lengths[I], 0.5) << Raw;
    // The finished box names the image the recorder wrote.
    EXPECT_EQ(R.Boxes, std::vector<std::string>{IDS_main_MSG_Hint + ": " + IDS_Main_MSG_Finished + "\r\n\r\n" +
                                                Format(IDS_Main_MSG_ImageWritten, {Images[0]})});
    // The step dialog has gone before the last box.
    EXPECT_EQ(R.OverStepDialog, std::vector<bool>{false});
    const std::vector<std::string> S = StatusTexts();
    std::vector<std::string> Expected = {IDS_Main_Info_RefreshDevice, "Start to burn...!", "Closing Session!",
                                         IDS_Main_MSG_Finished};
    EXPECT_TRUE(InOrder(S, Expected)) << Joined(S);
    EXPECT_TRUE(std::any_of(S.begin(), S.end(), [](const std::string& T) { return T.rfind("Need Space: ", 0) == 0; }))
        << Joined(S);
    EXPECT_EQ(F->StatusBar->Panels().Items(0)->Text(), IDS_Main_MSG_Finished);
    for (const char* Line : {"BurnLib_Recorder_TestUnitReady", "BurnLib_DVDVideo_Create", "BurnLib_Recorder_CloseSession"})
        EXPECT_TRUE(LogHasLine(Root + "tessaro.log", Line)) << Line;

    // Nothing of the run stays: no batch, script, title, thumbnail or menu
    // file, and no disc folder.
    EXPECT_EQ(Listing(Temp), std::set<std::string>{});
    std::set<std::string> DiscFiles = {"VIDEO_TS/", "AUDIO_TS/"};
    for (const char* Ext : {".IFO", ".BUP", ".VOB"}) {
        DiscFiles.insert(std::string("VIDEO_TS/VIDEO_TS") + Ext);
        for (char N = '0'; N <= '9'; ++N) DiscFiles.insert(std::string("VIDEO_TS/VTS_01_") + N + Ext);
    }
    for (const std::string& P : Listing(Disc)) EXPECT_TRUE(DiscFiles.count(P)) << P;
}

TEST_F(ProductionNames, EveryKindOfNameReachesTheDisc) {
    // Names as Linux users have them: other scripts, an emoji above U+FFFF,
    // shell characters that must run nothing, a leading dash, 200 bytes.
    const std::vector<std::string> Names = {
        "é", "日本語", "Ελληνικά", "\xF0\x9F\x8E\xAC film", "$(touch x)", "a'b", "50%", ";&|", "-leading",
        std::string(196, 'n'),
    };
    // Made once under a plain name (the test's shell quotes with '), copied
    // under each name; two seconds, as the thumbnail is taken at one.
    const std::string Base = Root + "src/base.mp4";
    ASSERT_TRUE(MakeSmallClip(Base, 2));
    for (const std::string& N : Names) {
        const std::string Clip = Root + "src/" + N + ".mp4";
        fs::copy_file(Base, Clip);
        AddSource(Clip);
    }
    ASSERT_EQ(F->lsvFiles->Items().Count(), static_cast<int>(Names.size()));
    const TRunResult R = RunBurn(/*TimeoutMs=*/900000);  // ten conversions: allow for a slow, busy machine
    std::string Boxes;
    for (const std::string& B : R.Boxes) Boxes += "\n  " + B;
    ASSERT_TRUE(R.Ended) << "boxes:" << Boxes;
    EXPECT_EQ(Options.DoneCount, static_cast<int>(Names.size())) << Boxes;
    EXPECT_EQ(Options.FailedCount, 0) << Boxes;
    std::vector<std::string> Images;
    for (const auto& E : fs::directory_iterator(RecorderDir)) Images.push_back(E.path().string());
    ASSERT_EQ(Images.size(), 1u) << "boxes:" << Boxes;
    std::string Raw;
    const auto OnImage = LsdvdTitles(Images[0], Raw);
    ASSERT_EQ(OnImage.size(), Names.size()) << Raw;
    for (const auto& T : OnImage) EXPECT_NEAR(T.Seconds, 2, 0.5) << Raw;
    // Nothing in a name was run by a shell.
    for (const auto& E : fs::recursive_directory_iterator(Root))
        EXPECT_NE(E.path().filename().string(), "x") << E.path();
    EXPECT_FALSE(fs::exists("x"));
}

TEST_F(ProductionNames, NamesNoBatchCanHoldBurnThroughTheOpenDialogAndADrop) {
    // Four picked in the Open dialog (it lists them in this order), one dropped
    // on the window; each its own length, so the titles show their order. One
    // is named in Latin-1, as old media and archives hold names: not UTF-8.
    const std::string Dialog = Root + "src/picked/";
    ForceDirectories(Dialog);
    struct TClipName {
        std::string Path;
        int Seconds;
        bool Linked;  // the batch cannot hold the name
    };
    const std::vector<TClipName> Clips = {
        {Dialog + "$(touch x) \xC3\xA9.mp4", 2, false},
        {Dialog + "caf\xE9.mp4", 1, false},
        {Dialog + "say \"hi\".mp4", 3, true},
        {Dialog + "two\nlines.mp4", 4, true},
        {Root + "src/drop \"q\"\n$(touch x).mp4", 5, true},
    };
    for (const TClipName& C : Clips) {
        const std::string Plain = Root + "src/plain.mp4";
        ASSERT_TRUE(MakeSmallClip(Plain, C.Seconds));
        fs::rename(Plain, C.Path);
    }
    ChooseEveryFileNextIn(Dialog);
    if (HasFatalFailure()) return;
    F->actAddExecute(nullptr);
    const int Count = static_cast<int>(Clips.size());
    HDROP Drop = CreateDropFiles({Clips.back().Path}, POINT{5, 5});
    SendMessageA(F->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(Drop), 0);
    std::vector<std::string> Captions, Names;
    for (int I = 0; I < F->lsvFiles->Items().Count(); ++I) Captions.push_back(F->lsvFiles->Items().Item(I)->Caption());
    for (const TClipName& C : Clips) Names.push_back(C.Path);
    ASSERT_EQ(Captions, Names) << "every name is listed as it is";

    // Each file's batch, read as the conversion dialog opens with all
    // started and held at the gate: their fields read first, so that the
    // batches read are those the titles are made with (a title started
    // before its read has ended may be made again).
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->FieldOrderReads.empty(); }, 120000, "the fields' reading"));
    std::vector<std::string> Batches;
    F->MaxSideBySide = Count;
    TConverterGate Gate;
    ASSERT_TRUE(Gate.Install(Root, Options.ConverterFile));
    TestHooks::OnNextModal([&](TCustomForm*) {
        // Each starts as the look at its file, made beside the window, ends.
        TestHooks::PumpUntil(
            [&] {
                return std::all_of(F->ConvertJobs.begin(), F->ConvertJobs.end(),
                                   [](const auto& Job) { return Job && Job->Runner; });
            },
            60000, "every title to start");
        for (int I = 0; I < Count; ++I)
            Batches.push_back(ReadText(Options.RunDir + "~convert-" + std::to_string(I) + ".bat") +
                              ReadText(Options.RunDir + "~thumbnail-" + std::to_string(I) + ".bat"));
        Gate.Open();
    });
    // The label typed with an accent: the image is named by its UTF-8.
    F->txtDiscLabel->SetText("Lab\xC3\xA9");
    const TRunResult R = RunBurn(/*TimeoutMs=*/600000);
    std::string Boxes;
    for (const std::string& B : R.Boxes) Boxes += "\n  " + B;
    ASSERT_TRUE(R.Ended) << "boxes:" << Boxes;
    EXPECT_EQ(Options.DoneCount, Count) << Boxes;
    EXPECT_EQ(Options.FailedCount, 0) << Boxes;
    ASSERT_EQ(R.Boxes.size(), 1u) << Boxes;
    EXPECT_EQ(R.Boxes[0].rfind(IDS_main_MSG_Hint + ": " + IDS_Main_MSG_Finished, 0), 0u) << Boxes;
    // The converter was handed a link in the temporary folder where the batch
    // cannot hold the name, the name itself elsewhere.
    ASSERT_EQ(Batches.size(), Clips.size());
    for (int I = 0; I < Count; ++I) {
        const std::string& Batch = Batches[I];
        // The title's line and the thumbnail's, each naming the same input.
        EXPECT_EQ(std::count(Batch.begin(), Batch.end(), '\n'), 2) << Batch;
        const std::string Input =
            " -i \"" + (Clips[I].Linked ? Options.RunDir + "src-" + std::to_string(I) + ".mp4" : Clips[I].Path) + "\" ";
        const size_t First = Batch.find(Input);
        ASSERT_NE(First, std::string::npos) << Batch;
        EXPECT_NE(Batch.find(Input, First + 1), std::string::npos) << Batch;
    }
    // The dialog named the last file by its own name.
    EXPECT_EQ(frmProgress->lblWorking->Caption(),
              Format(STR_PROCESS_lblWorking, {Count, Count, ExtractFileName(Clips.back().Path)}));

    std::vector<std::string> Images;
    for (const auto& E : fs::directory_iterator(RecorderDir)) Images.push_back(E.path().string());
    ASSERT_EQ(Images.size(), 1u) << "boxes:" << Boxes;
    EXPECT_EQ(Images[0], RecorderDir + "Lab\xC3\xA9.iso");
    std::string Raw;
    const auto OnImage = LsdvdTitles(Images[0], Raw);
    ASSERT_EQ(OnImage.size(), Clips.size()) << Raw;
    for (size_t I = 0; I < Clips.size(); ++I) EXPECT_NEAR(OnImage[I].Seconds, Clips[I].Seconds, 0.5) << I << Raw;
    // Nothing in a name was run, and no link or other file of the run is left.
    for (const auto& E : fs::recursive_directory_iterator(Root))
        EXPECT_NE(E.path().filename().string(), "x") << E.path();
    EXPECT_EQ(Listing(Temp), std::set<std::string>{});
    for (const TClipName& C : Clips) EXPECT_TRUE(fs::exists(C.Path)) << C.Path;
}

// Four clips chosen at once in the Open dialog, and F9 pressed as they are
// added (while the second is probed, the probe held at its seam meanwhile):
// the Burn waits for the last of them, takes all four, and tells one finished
// box for a disc of four titles.
TEST_F(ProductionNames, F9WhileTheChosenFilesAreAddedBurnsThemAll) {
    const std::string Dialog = Root + "src/chosen/";
    ForceDirectories(Dialog);
    std::vector<std::string> Clips;
    for (int Seconds = 1; Seconds <= 4; ++Seconds) {
        Clips.push_back(Dialog + "clip " + std::to_string(Seconds) + ".mp4");
        ASSERT_TRUE(MakeSmallClip(Root + "src/plain.mp4", Seconds));
        fs::rename(Root + "src/plain.mp4", Clips.back());
    }
    ChooseEveryFileNextIn(Dialog);
    if (HasFatalFailure()) return;
    int Probes = 0;
    const auto Probe = F->ProbeFileCall;
    F->ProbeFileCall = [&](const std::string& Path, TFileItem& Item) {
        if (++Probes == 2) WinHeadlessScreen()->KeyPress(VK_F9);
        Probe(Path, Item);
    };
    std::vector<std::string> ListedAtTheRun;
    int TitlesAtTheRun = -1;
    bool Started = false;
    TestHooks::OnNextModal([&](TCustomForm*) {
        Started = true;
        for (int I = 0; I < F->lsvFiles->Items().Count(); ++I)
            ListedAtTheRun.push_back(F->lsvFiles->Items().Item(I)->Caption());
        TitlesAtTheRun = Options.TitleCount;
    });
    F->SetFocus();
    F->actAddExecute(nullptr);
    const TRunResult R =
        RunBurn(600000, [&] { TestHooks::PumpUntil([&] { return Started; }, 60000, "F9 to start the run"); });
    F->ProbeFileCall = Probe;
    ASSERT_TRUE(R.Ended) << Joined(R.Boxes);
    EXPECT_EQ(Probes, 4);
    EXPECT_EQ(ListedAtTheRun, Clips);
    EXPECT_EQ(TitlesAtTheRun, 4);
    EXPECT_EQ(Options.DoneCount, 4);
    ASSERT_EQ(R.Boxes.size(), 1u) << Joined(R.Boxes);
    EXPECT_EQ(R.Boxes[0].rfind(IDS_main_MSG_Hint + ": " + IDS_Main_MSG_Finished, 0), 0u) << Joined(R.Boxes);
    std::vector<std::string> Images;
    for (const auto& E : fs::directory_iterator(RecorderDir)) Images.push_back(E.path().string());
    ASSERT_EQ(Images.size(), 1u);
    std::string Raw;
    const auto OnImage = LsdvdTitles(Images[0], Raw);
    ASSERT_EQ(OnImage.size(), Clips.size()) << Raw;
    for (size_t I = 0; I < Clips.size(); ++I) EXPECT_NEAR(OnImage[I].Seconds, static_cast<double>(I + 1), 0.5) << Raw;
}

TEST_F(ProductionNames, ARunEndingAtTheBurnStepLeavesNothingBehind) {
    // The recorder's disc is far too small: the burn step ends without a disc,
    // after the disc folder has been built.
    setenv("TESSARO_RECORDER_CAPACITY", "1000000", 1);
    // VIDEO_TS and AUDIO_TS links in the temporary folder, as another user
    // sharing it could plant them: the run's end removes the links, and the
    // folder they point to keeps its files.
    ForceDirectories(Root + "theirs/inner");
    ForceDirectories(Temp);
    WriteFileText(Root + "theirs/keep.vob", "x");
    WriteFileText(Root + "theirs/inner/keep.ifo", "x");
    for (const char* Name : {"VIDEO_TS", "AUDIO_TS"})
        ASSERT_EQ(::symlink((Root + "theirs").c_str(), (Temp + Name).c_str()), 0) << Name;
    const std::string Clip = Root + "src/clip.mp4";
    ASSERT_TRUE(MakeSmallClip(Clip, 2));
    AddSource(Clip);
    bool DiscBuilt = false;
    const TWndMethod Old = F->WindowProc;
    F->WindowProc = [&](TMessage& M) {
        if (M.Msg == WM_BURN_DISC) DiscBuilt = FileExists(Options.RunDir + "DVD_DISC1/VIDEO_TS/VIDEO_TS.IFO");
        Old(M);
    };
    // Should the disc checks find it too small, the user gives up there.
    AnswerBox(IDS_main_MSG_PleaseCheckWriteDevice, IDCANCEL);
    const TRunResult R = RunBurn();
    F->WindowProc = Old;
    unsetenv("TESSARO_RECORDER_CAPACITY");
    std::string Boxes;
    for (const std::string& B : R.Boxes) Boxes += "\n  " + B;
    ASSERT_TRUE(R.Ended) << "boxes:" << Boxes;
    EXPECT_TRUE(DiscBuilt);
    EXPECT_TRUE(R.Shown(IDS_Main_MSG_DiscSpaceNotEnough) || R.Shown(IDS_Main_MSG_Faile)) << Boxes;
    EXPECT_FALSE(R.Shown(IDS_Main_MSG_Finished)) << Boxes;
    EXPECT_TRUE(fs::is_empty(RecorderDir));
    EXPECT_EQ(Listing(Temp), std::set<std::string>{});
    EXPECT_TRUE(fs::exists(Root + "theirs/keep.vob"));
    EXPECT_TRUE(fs::exists(Root + "theirs/inner/keep.ifo"));
}

// ffmpeg's field detection over the first Frames frames of a VOB: the
// frames it reads as top field first, bottom field first and progressive.
struct TFieldCounts {
    int Tff = -1, Bff = -1, Progressive = -1;
};
TFieldCounts FieldsOf(const std::string& Vob, int Frames) {
    const std::string Out = RunOutput("ffmpeg -nostdin -hide_banner -i '" + Vob + "' -an -vf 'select=lt(n\\," +
                                      std::to_string(Frames) + "),idet' -f null - 2>&1");
    TFieldCounts C;
    const size_t At = Out.rfind("Multi frame detection:");
    if (At != std::string::npos)
        std::sscanf(Out.c_str() + At, "Multi frame detection: TFF: %d BFF: %d Progressive: %d", &C.Tff, &C.Bff,
                    &C.Progressive);
    return C;
}

// One frame of a VOB (by number), cut to Crop and shrunk to 2 × 2 grey
// values: top left, top right, bottom left, bottom right.
std::string Quarters(const std::string& Vob, int Frame, const std::string& Crop) {
    return RunOutput("ffmpeg -nostdin -loglevel error -i '" + Vob + "' -an -vf 'select=eq(n\\," +
                     std::to_string(Frame) + ")," + Crop +
                     ",scale=2:2' -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null");
}

// A 16:9 interlaced camera clip (720 × 576, fields from moments 1/50 s apart)
// and a phone clip stored on its side with a quarter turn to show it upright,
// burnt on a 4:3 PAL disc: the camera's title is letterboxed field by field
// (its fields stay apart: ffmpeg reads it as interlaced, not as progressive
// frames of mixed fields); the phone's title stands upright between bars.
TEST_F(ProductionNames, AnInterlacedCameraClipKeepsItsFieldsAndAPhoneClipIsBurntUpright) {
    const std::string Camera = Root + "src/camera.avi", Side = Root + "src/side.mp4", Phone = Root + "src/phone.mp4";
    const std::string MakeCamera =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=720x576:rate=50:duration=3 -f lavfi -i "
        "sine=duration=3:sample_rate=48000 -vf interlace=scan=tff:lowpass=0,setfield=tff -c:v dvvideo -pix_fmt "
        "yuv420p -aspect 16:9 -c:a pcm_s16le -ar 48000 -ac 2 -shortest '" +
        Camera + "'";
    ASSERT_EQ(std::system(MakeCamera.c_str()), 0) << MakeCamera;
    // Stored 320 × 180, white left, grey right; shown a quarter turn round:
    // 180 × 320, grey above white.
    const std::string MakeSide =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'color=c=white:size=160x180:rate=25:duration=3[l];"
        "color=c=0x808080:size=160x180:rate=25:duration=3[r];[l][r]hstack' -f lavfi -i sine=duration=3 -c:v mpeg4 "
        "-c:a aac -shortest '" +
        Side + "'";
    ASSERT_EQ(std::system(MakeSide.c_str()), 0) << MakeSide;
    // The turn as a phone writes it, a display matrix: from 6.0 on the
    // converter writes one only when told so on input; 5.1 only from the tag.
    const std::string Turn = "ffmpeg -nostdin -loglevel error -y -display_rotation 90 -i '" + Side + "' -c copy '" +
                             Phone + "' 2>/dev/null || ffmpeg -nostdin -loglevel error -y -i '" + Side +
                             "' -c copy -metadata:s:v:0 rotate=90 '" + Phone + "'";
    ASSERT_EQ(std::system(Turn.c_str()), 0) << Turn;
    AddSource(Camera);
    AddSource(Phone);
    ASSERT_EQ(std::abs(std::lround(StrToFloatDef(Items[1]->Rotation, 0))) % 180, 90)
        << "the probe sees the phone clip's turn: '" << Items[1]->Rotation << "'";
    Options.VideoFormat = 0;
    Options.VideoAspect = 0;
    F->chkCreateNoMenuDVD->SetChecked(true);
    const TWndMethod Old = F->WindowProc;
    F->WindowProc = [&](TMessage& M) {
        // The disc folder as the burn finds it; the run's end removes it.
        if (M.Msg == WM_BURN_DISC && DirectoryExists(Options.RunDir + "DVD_DISC1"))
            fs::copy(Options.RunDir + "DVD_DISC1", Root + "disc", fs::copy_options::recursive);
        Old(M);
    };
    const TRunResult R = RunBurn();
    F->WindowProc = Old;
    std::string Boxes;
    for (const std::string& B : R.Boxes) Boxes += "\n  " + B;
    ASSERT_TRUE(R.Ended) << "boxes:" << Boxes;
    EXPECT_EQ(Options.DoneCount, 2) << Boxes;
    EXPECT_TRUE(R.Shown(IDS_Main_MSG_Finished)) << Boxes;
    std::string Raw;
    const auto Titles = LsdvdTitles(Root + "disc", Raw);
    ASSERT_EQ(Titles.size(), 2u) << Raw;
    for (const auto& T : Titles) EXPECT_EQ(T.Aspect, "4/3") << Raw;

    // Both titles follow each other in the title set's first VOB: 75 frames
    // of the camera's, then the phone's.
    const std::string Vob = Root + "disc/VIDEO_TS/VTS_01_1.VOB";
    ASSERT_TRUE(FileExists(Vob));
    const TFieldCounts C = FieldsOf(Vob, 70);
    ASSERT_GE(C.Progressive, 0) << "no field detection read";
    std::printf("[ fields ] TFF %d, BFF %d, progressive %d\n", C.Tff, C.Bff, C.Progressive);
    EXPECT_GT(C.Tff + C.Bff, 50);
    EXPECT_LT(C.Progressive, 5);
    // The letterbox's bars: black above and below the picture's 432 lines.
    const std::string Bars = Quarters(Vob, 40, "crop=720:70:0:0");
    ASSERT_EQ(Bars.size(), 4u);
    for (unsigned char V : Bars) EXPECT_LT(V, 24);

    // The phone's picture: 304 columns in the middle (9:16 shown at 4:3:
    // 720 × 0.42), grey above white, and black on both sides.
    const std::string Picture = Quarters(Vob, 110, "crop=296:560:212:8");
    ASSERT_EQ(Picture.size(), 4u);
    const auto Grey = [](unsigned char V) { return V > 90 && V < 180; };
    const auto White = [](unsigned char V) { return V > 200; };
    EXPECT_TRUE(Grey(Picture[0]) && Grey(Picture[1])) << int(Picture[0]) << " " << int(Picture[1]);
    EXPECT_TRUE(White(Picture[2]) && White(Picture[3])) << int(Picture[2]) << " " << int(Picture[3]);
    for (const char* Edge : {"crop=200:576:0:0", "crop=200:576:520:0"}) {
        const std::string Bar = Quarters(Vob, 110, Edge);
        ASSERT_EQ(Bar.size(), 4u);
        for (unsigned char V : Bar) EXPECT_LT(V, 24) << Edge;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ProductionE2E, ::testing::ValuesIn(RunCases),
                         [](const ::testing::TestParamInfo<TRunCase>& I) { return std::string(I.param.Name); });

}  // namespace
