// Steps 3 to 5 of a run, as methods of the main window: the subpicture and
// DVD-structure files, the menu videos (the pages' chains side by side) and
// the DVD structure.
#include <algorithm>
#include <atomic>

#include "core/globals.h"
#include "core/ui_texts.h"
#include "pipeline/authoring.h"
#include "pipeline/failure_cause.h"
#include "pipeline/line_building.h"
#include "pipeline/conversion.h"
#include "pipeline/progress_dialogs.h"
#include "pipeline/redirect.h"
#include "controls/extra/gp_controls.h"
#include "platform/classlib/comctrls.h"
#include "platform/classlib/threads.h"
#include "platform/commctl/commctrl.h"
#include "platform/system/process.h"
#include "ui/main_form.h"

namespace {

uint8_t ToolPriority(uint8_t ProcessPriority) {
    switch (ProcessPriority) {
        case 1:
            return 2;
        case 2:
            return 3;
        case 3:
            return 4;
        default:
            return 1;
    }
}

void SetStepPercent(int Percent) { SetStepBar(Percent); }

}  // namespace

namespace {
// The step dialog's bar, whichever bar class the dialog has.
[[maybe_unused]] void SetBar(TProgressBar* Bar, int Percent) {
    if (Bar) Bar->SetPosition(Percent);
}
[[maybe_unused]] void SetBar(TGpProgressBar* Bar, int Percent) {
    if (Bar) Bar->SetPercent(static_cast<int16_t>(Percent));
}
}  // namespace

void SetStepBar(int Percent) {
    if (frmProgressOther) SetBar(frmProgressOther->prgStatus, Percent);
}

uint8_t MenuToolPriority(uint8_t ProcessPriority) { return ToolPriority(ProcessPriority); }
uint8_t TitleToolPriority(uint8_t ProcessPriority, int FilesAtEnd) {
    // A title that ends alone is the run's longest path: it keeps the run's
    // class, or other programs' work and the shorter titles slow the whole
    // run down with it. The others a class below: normal gives below normal
    // (5), high normal, real time high; idle stays idle.
    if (FilesAtEnd <= 1) return ToolPriority(ProcessPriority);
    switch (ToolPriority(ProcessPriority)) {
        case 2: return 5;
        case 3: return 2;
        case 4: return 3;
        default: return 1;
    }
}
uint8_t AuthorToolPriority(uint8_t ProcessPriority) { return ToolPriority(ProcessPriority); }

// Writes every page's subpicture file and dvd.xml with menus, with the step's
// fixed progress values handed to the GUI thread as the files are written:
// 10 to 50 once the pages' files are, 60 to 100 once dvd.xml is. No pauses.
class TBulidXMLThread : public TThread {
protected:
    void Execute() override {
        Progress(0);
        const TTemplateLayout Layout = ReadTemplateLayout(Options.TemplateDir + "dat.dat");
        WritePageXmls(Layout);
        for (int P : {10, 20, 30, 40, 50}) Progress(P);
        WriteMenuDvdXml();
        for (int P : {60, 70, 80, 90, 100}) Progress(P);
    }

private:
    void Progress(int Percent) {
        if (Terminated()) return;
        Queue([Percent] { SetStepPercent(Percent); });
    }
};

void TfrmMain::EndRunWithError(const std::string& Text) {
    Application->MessageBox(Text, STR_Error, MB_OK | MB_ICONERROR);
    if (frmProgressOther && frmProgressOther->Visible()) frmProgressOther->Close();
    SetRunningState(false);
}

void TfrmMain::ForgetRunFailures() {
    ToolFailure.clear();
    AcceptedToolFailures.clear();
    LeftOutFiles.clear();
}

void TfrmMain::NoteToolFailure(const std::string& Line) {
    // The first one: what the later tools say follows from it.
    if (ToolFailure.empty() && IsToolFailureLine(Line)) ToolFailure = Trim(Line);
}

bool TfrmMain::ContinueAfterToolFailure(TToolFailureKind Kind, const std::string& Cause) {
    // What follows from a failure the user went on after is not asked again;
    // a failure of another kind is news.
    if (AcceptedToolFailures.count(Kind)) return true;
    if (Application->MessageBox(WithCause(IDS_main_MSG_DVDFile, Cause), IDS_main_MSG_Hint,
                                MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) {
        AcceptedToolFailures.insert(Kind);
        return true;
    }
    if (frmProgressOther && frmProgressOther->Visible()) frmProgressOther->Close();
    SetRunningState(false);
    return false;
}

void TfrmMain::WMBuildMenuXml(TMessage&) {
    if (PipelineCancelled) return;
    if (frmProgressOther) frmProgressOther->SetupMenuXmlStep();
    SetStatusText(STR_PROCESSOTHER_BurnDVDStep3);
    Application->ProcessMessages();
    if (NoMenuDvd) {
        try {
            WriteNoMenuDvdXml();
        } catch (const std::exception& E) {
            EndRunWithError(E.what());
            return;
        }
        PostMessageA(Handle(), WM_AUTHOR_DVD, 0, 0);
        return;
    }
    if (MenuAhead.FilesReady) {
        SetStepPercent(100);
        PostMessageA(Handle(), WM_BUILD_MENU_VIDEO, 0, 0);
        return;
    }
    auto* Worker = new TBulidXMLThread();
    Worker->FreeOnTerminate = true;
    // The end handler runs on the GUI thread; a window already gone hears nothing.
    Worker->OnTerminate = [this](TObject* Sender) {
        if (frmMain == this) MenuXmlThreadDone(Sender);
    };
    Worker->Start();
}

void TfrmMain::MenuXmlThreadDone(TObject* Sender) {
    // A worker that failed must not hand half-written files to the menu step.
    auto* Worker = dynamic_cast<TThread*>(Sender);
    if (Worker && Worker->HasFatalException()) {
        EndRunWithError(Worker->FatalException);
        return;
    }
    PostMessageA(Handle(), WM_BUILD_MENU_VIDEO, 0, 0);
}

// The pages' chains of Pages pages made ready to start: menu.bat holds every
// page's lines; each page runs its own from a batch of its own.
void TfrmMain::PrepareMenuPages(int Pages) {
    WriteMenuBatch();
    WriteMenuPageBatches();
    auto OldChains = std::move(MenuRedirectors);
    MenuRedirectors.clear();
    EndChains(OldChains);
    MenuRedirectors.resize(static_cast<size_t>(Pages));
    MenuErrorPending.assign(static_cast<size_t>(Pages), std::string());
    MenuPageFailure.assign(static_cast<size_t>(Pages), std::string());
    MenuRuns.assign(static_cast<size_t>(Pages), TToolRun{});
    MenuPageStartedAhead.assign(static_cast<size_t>(Pages), false);
    for (TToolRun& Run : MenuRuns) Run.Name = "menu.bat";
    MenuPagesStarted = MenuPagesEnded = 0;
    MenuPagesAgain.clear();
}

void TfrmMain::StartMenuVideosAhead() {
    MenuAhead.VideosStarted = true;
    StartMenuPages();
}

bool TfrmMain::StartMenuPages() {
    // A cancelled run starts nothing more; its end drops what runs.
    if (MenuVideosStopped || PipelineCancelled) return true;
    // Called again as chains and titles end, so the pages take what is freed.
    const int Limit = MenuChainsAtOnce();
    const int Pages = static_cast<int>(MenuRedirectors.size());
    while (RunningMenuPages() < Limit) {
        int Page;
        if (MenuVideoStepReached && !MenuPagesAgain.empty()) {
            // What failed ahead is made again at the step, once, as the step makes it.
            Page = MenuPagesAgain.front();
            MenuPagesAgain.erase(MenuPagesAgain.begin());
        } else if (MenuPagesStarted < Pages && (MenuVideoStepReached || !MenuAhead.VideosStartFailed)) {
            Page = MenuPagesStarted++;
        } else {
            break;
        }
        if (!StartMenuPage(Page)) return false;
    }
    return true;
}

void TfrmMain::WMBuildMenuVideo(TMessage&) {
    if (PipelineCancelled) return;
    MenuVideoStepReached = true;
    const int Pages = MenuPageCount(Options.TitleCount);
    // Chains started ahead run on (the step waits for the rest of them);
    // otherwise they start now.
    const bool Ahead = MenuAhead.VideosStarted;
    if (!Ahead) {
        MenuVideosStopped = false;
        try {
            PrepareMenuPages(Pages);  // the last run's chains end before this run's start
        } catch (const std::exception& E) {
            EndRunWithError(E.what());
            return;
        }
        Options.PendingOutput.clear();
        // The pages side by side, as many as the machine has processors for.
        if (!StartMenuPages()) return;
    }
    if (frmProgressOther) {
        SetStepPercent(Pages > 0 ? 100 * MenuPagesEnded / Pages : 0);
        frmProgressOther->SetupMenuVideoStep();
    }
    SetStatusText(STR_PROCESSOTHER_BurnDVDStep4);
    // Ahead: the pages not started yet, and those that failed or could not
    // start, start now on the processors the titles have left.
    if (Ahead && !StartMenuPages()) return;
    if (MenuPagesEnded == Pages) {
        MenuBatchDone();
        return;
    }
    if (!Ahead) Application->ProcessMessages();
}

bool TfrmMain::StartMenuPage(int Page) {
    auto Runner = std::make_unique<TRedirector>();
    TRedirector* R = Runner.get();
    R->SetInititalPriority(MenuToolPriority(Options.ProcessPriority));
    R->SetDefaultErrorMode(true);
    // The chain's output is not shown; its error stream is read for the line
    // that says why a tool failed, should the disc folder turn out unusable.
    R->OnErrorData = [this, Page, R](TObject*, const char* Buffer, int32_t Size) {
        for (const TOutputLine& L :
             BuildOutputLines(Buffer, Size, R->Exited(), MenuErrorPending[static_cast<size_t>(Page)]))
            MenuRuns[static_cast<size_t>(Page)].Note(MenuBatchLine(L.Line, Page));
    };
    R->OnTerminated = [this, Page, R](TObject*) {
        MenuRuns[static_cast<size_t>(Page)].TakeEnd(*R);
        MenuPageDone(Page);
    };
    R->KillOnDestroy = true;
    R->SetCommandline("\"" + MenuPageBatchFile(Page) + "\"");
    // A page made again starts as the page's first try did.
    MenuErrorPending[static_cast<size_t>(Page)].clear();
    MenuRuns[static_cast<size_t>(Page)] = TToolRun{};
    MenuRuns[static_cast<size_t>(Page)].Name = "menu.bat";
    MenuPageStartedAhead[static_cast<size_t>(Page)] = !MenuVideoStepReached;
    // Never the runner whose end is running: a page is made again only after
    // its end was heard, from the step or another page's end.
    MenuRedirectors[static_cast<size_t>(Page)] = std::move(Runner);
    try {
        R->RunCommand();
    } catch (const std::exception& E) {
        // Ahead, the step starts it again in its turn and tells a failure of its own.
        if (!MenuVideoStepReached) {
            MenuAhead.VideosStartFailed = true;
            MenuPagesAgain.push_back(Page);
            return false;
        }
        if (RunningMenuPages() > 0) StopMenuVideos();
        EndRunWithError(E.what());
        return false;
    }
    return true;
}

void TfrmMain::MenuPageDone(int Page) {
    // The step was stopped: what its tools wrote until they ended goes.
    if (MenuVideosStopped) {
        ++MenuPagesEnded;
        DeleteRunLeftovers();
        return;
    }
    std::string Failure;
    if (Page >= 0 && Page < static_cast<int>(MenuRuns.size())) {
        const TToolOutput Video[] = {{Options.RunDir + "menu_final_" + IntToStr(Page) + ".mpg",
                                      TOutputKind::ProgramStream, UITextOrDefault(IDS_Cause_MenuVideo)}};
        Failure = ToolRunFailure(MenuRuns[static_cast<size_t>(Page)], Video, Options.RunDir);
    }
    // Started ahead and failed (a tool the system ended when memory was
    // short, say), before the step or after it began: made again once at the
    // step; only the step's own attempt is asked about.
    const bool Again = !Failure.empty() && Page < static_cast<int>(MenuPageStartedAhead.size()) &&
                       MenuPageStartedAhead[static_cast<size_t>(Page)];
    if (Again) {
        MenuPagesAgain.push_back(Page);
    } else {
        if (Page >= 0 && Page < static_cast<int>(MenuPageFailure.size()))
            MenuPageFailure[static_cast<size_t>(Page)] = Failure;
        ++MenuPagesEnded;
    }
    if (!frmProgressOther) return;
    if (Again && MenuVideoStepReached) {
        // Not from here: its runner, whose end this is, would be replaced
        // inside that end and wait for itself.
        PostMessageA(Handle(), WM_MENU_PAGES_AGAIN, 0, 0);
        return;
    }
    if (!StartMenuPages()) return;
    // Started ahead: the step goes on once it has been reached.
    if (MenuPagesEnded == static_cast<int>(MenuRedirectors.size()) && MenuVideoStepReached) MenuBatchDone();
}

void TfrmMain::WMMenuPagesAgain(TMessage&) {
    if (frmProgressOther) StartMenuPages();
}

void TfrmMain::MenuBatchDone() {
    SetStepPercent(100);
    DeleteMenuFiles();
    // The first page's failure, as the batch run page after page would have
    // named it first; the step fails here, before the structure is built on it.
    for (const std::string& Failure : MenuPageFailure)
        if (!Failure.empty()) {
            if (!ContinueAfterToolFailure(TToolFailureKind::MenuVideo, Failure)) return;
            break;
        }
    PostMessageA(Handle(), WM_AUTHOR_DVD, 0, 0);
}

void TfrmMain::StopMenuVideos() {
    MenuVideosStopped = true;
    for (const auto& R : MenuRedirectors)
        if (R && R->Running()) R->KillProcess(0);
    // Ending a chain ends the tools it started; leftovers are looked for among
    // this program's own processes only.
    for (const std::string* Tool :
         {&Options.StillEncoderFile, &Options.VideoEncoderFile, &Options.MultiplexerFile, &Options.SubpictureMuxerFile})
        KillProcessesByName(*Tool);
    DeleteMenuFiles();
}

int TfrmMain::RunningMenuPages() const {
    int Count = 0;
    for (const auto& R : MenuRedirectors)
        if (R && R->Running()) ++Count;
    return Count;
}

void TfrmMain::WMAuthorDvd(TMessage&) {
    if (PipelineCancelled) return;
    AuthorRedirector.reset();
    AuthorRedirector = std::make_unique<TRedirector>();
    AuthorRedirector->SetInititalPriority(AuthorToolPriority(Options.ProcessPriority));
    AuthorRedirector->SetDefaultErrorMode(true);
    AuthorRedirector->OnData = [this](TObject* Sender, const char* Buffer, int32_t Size) {
        AuthorOutput(Sender, Buffer, Size);
    };
    AuthorRedirector->OnErrorData = AuthorRedirector->OnData;
    AuthorRedirector->OnTerminated = [this](TObject* Sender) {
        if (auto* R = dynamic_cast<TRedirector*>(Sender)) AuthorRun.TakeEnd(*R);
        AuthorDone(Sender);
    };
    AuthorRun = TToolRun{};
    AuthorRun.Name = ExtractFileName(Options.AuthoringToolFile);
    AuthorRedirector->KillOnDestroy = true;
    Options.PendingOutput.clear();
    std::string Why;
    OutputFolder = NewDiscFolder(Options.RunDir, &Why);
    RunDiscFolder = OutputFolder;
    // Without its folder the builder would only say it cannot write: the
    // folder's own reason is the one to give.
    if (OutputFolder.empty()) {
        EndRunWithError(Why);
        return;
    }
    AuthorRedirector->SetCommandline(AuthorCommandLine(OutputFolder));
    try {
        AuthorRedirector->RunCommand();
    } catch (const std::exception& E) {
        EndRunWithError(E.what());
        return;
    }
    if (frmProgressOther) {
        SetStepPercent(0);
        frmProgressOther->SetupAuthoringStep();
    }
    SetStatusText(STR_PROCESSOTHER_BurnDVDStep5);
    Application->ProcessMessages();
}

void TfrmMain::AuthorOutput(TObject*, const char* Buffer, int32_t Size) {
    const bool Exited = AuthorRedirector && AuthorRedirector->Exited();
    for (const TOutputLine& L : BuildOutputLines(Buffer, Size, Exited, Options.PendingOutput)) {
        const int P = AuthorLineProgress(L.Line, Options.TitleCount);
        if (P >= 0) SetStepPercent(P);
        NoteToolFailure(L.Line);
        AuthorRun.Note(L.Line);
    }
}

void TfrmMain::AuthorDone(TObject*) {
    if (!frmProgressOther) return;
    SetStepPercent(100);
    // Ended by the run's own end (the step dialog gone): the burn step says so.
    // Judged before the titles go, so that a full disk is told as it was.
    std::string Cause;
    if (!AuthorRun.Killed && frmProgressOther->Visible()) {
        const TToolOutput Structure[] = {{IncludeTrailingPathDelimiter(OutputFolder) + "VIDEO_TS/VIDEO_TS.IFO",
                                          TOutputKind::File, UITextOrDefault(IDS_Cause_DvdStructure)}};
        Cause = ToolRunFailure(AuthorRun, Structure, Options.RunDir);
    }
    DeleteTitleFiles();
    if (!Cause.empty() && !ContinueAfterToolFailure(TToolFailureKind::DiscStructure, Cause)) return;
    frmProgressOther->SetupBurnStep();
    SetStatusText(STR_PROCESSOTHER_BurnDVDStep6);
    Application->ProcessMessages();
    PostMessageA(Handle(), WM_BURN_DISC, 0, 0);
}
