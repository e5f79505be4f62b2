// Step 2 of a run, as methods of the main window: the menu pictures composed
// by a worker under the step dialog, and the end of a run's steps dialog.
#include <algorithm>

#include "core/globals.h"
#include "core/qem_utils.h"
#include "core/ui_texts.h"
#include "pipeline/authoring.h"
#include "pipeline/conversion.h"
#include "pipeline/failure_cause.h"
#include "pipeline/menu_images.h"
#include "pipeline/progress_dialogs.h"
#include "pipeline/redirect.h"
#include "controls/extra/gp_controls.h"
#include "platform/classlib/comctrls.h"
#include "platform/classlib/threads.h"
#include "platform/commctl/commctrl.h"
#include "platform/system/process.h"
#include "platform/system/timeline.h"
#include "platform/rtl/scope.h"
#include "platform/rtl/sysutils.h"
#include "ui/main_form.h"

// Composes the menu pages off the GUI thread; its end handler reads Success.
// Ahead (while the titles still convert) it moves no bar, keeps the
// thumbnails and composes the titles counted as it starts.
class TBulidMenuImageThread : public TThread {
public:
    TBulidMenuImageThread(TfrmMain* AMainWindow, bool AAhead)
        : MainWindow(AMainWindow), Ahead(AAhead), TitleCount(Options.TitleCount) {
        FreeOnTerminate = !Ahead;
    }

    TfrmMain* MainWindow;
    const bool Ahead;
    const int TitleCount;
    bool Success = true;
    std::string Failure;  // the picture that failed and why

protected:
    void Execute() override {
        // The step's own work, on the run's timeline beside the tools'.
        timeline::Note("work-start menu-pictures");
        rtl::TScopeExit Noted([] { timeline::Note("work-end menu-pictures"); });
        std::function<void(int)> Progress;
        if (!Ahead)
            Progress = [this](int Percent) {
                if (!Terminated()) Queue([Percent] { SetStepBar(Percent); });
            };
        // Dropped, it stops between pages: its run waits for it before anything goes.
        Success =
            BuildMenuImages(Progress, &Failure, TitleCount, /*KeepThumbnails=*/Ahead, [this] { return Terminated(); });
    }
};

// ---- Steps 2 to 4's work ahead ------------------------------------------------------------
void TfrmMain::StartMenuWorkAhead() {
    if (!MenuWorkAhead || MenuAhead.Started || NoMenuDvd || !RunFolder || PipelineCancelled || ConvertStopped ||
        Options.HadError)
        return;
    // Every file started, none failed, each with its thumbnail.
    if (ConvertQueue->Count() > 0) return;
    for (const auto& Job : ConvertJobs) {
        if (!Job || Job->Failed || !Job->ThumbnailRun.Ended) return;
        if (!FileExists(Options.RunDir + IntToStr(Job->Number) + ".jpg")) return;
    }
    MenuAhead.Started = MenuAhead.Composing = true;
    // The structure files and the pages' batches need no picture: written
    // first, on the GUI thread (where Options.TitleCount is read safely), so
    // that the pages start the moment their pictures are there.
    try {
        WritePageXmls(ReadTemplateLayout(Options.TemplateDir + "dat.dat"));
        WriteMenuDvdXml();
        MenuAhead.FilesReady = true;
        PrepareMenuPages(MenuPageCount(Options.TitleCount));
        MenuAhead.BatchesReady = true;
    } catch (const std::exception&) {
        // Written again at step 3 or 4, which tells why it failed.
    }
    auto Worker = std::make_unique<TBulidMenuImageThread>(this, /*AAhead=*/true);
    Worker->OnTerminate = [this](TObject* Sender) {
        if (frmMain == this) MenuAheadPicturesDone(Sender);
    };
    Worker->Start();
    MenuAhead.Worker = std::move(Worker);
}

void TfrmMain::MenuAheadPicturesDone(TObject* Sender) {
    // Dropped meanwhile: what it wrote is written again at step 2.
    if (!MenuAhead.Composing || Sender != MenuAhead.Worker.get()) return;
    MenuAhead.Composing = false;
    auto* Worker = dynamic_cast<TBulidMenuImageThread*>(Sender);
    MenuAhead.PicturesReady = Worker && Worker->Success && !Worker->HasFatalException();
    if (MenuAhead.PicturesReady && MenuAhead.FilesReady && MenuAhead.BatchesReady) StartMenuVideosAhead();
    if (!MenuAhead.PicturesWanted) return;
    // Step 2 came first and waits.
    MenuAhead.PicturesWanted = false;
    if (MenuAhead.PicturesReady)
        TakeMenuPicturesAhead();
    else
        StartMenuPicturesWorker();
}

void TfrmMain::TakeMenuPicturesAhead() {
    DeleteThumbnails(Options.TitleCount);
    SetStepBar(100);
    PostMessageA(Handle(), WM_BUILD_MENU_XML, 0, 0);
}

void TfrmMain::DropMenuWorkAhead() {
    if (!MenuAhead.Started) return;
    // Still the run's own work, not yet taken by a step: it goes.
    const bool Unused = RunFolder && !MenuVideoStepReached;
    // Everything is taken out of the run before anything is waited for, so a
    // second drop finds nothing to drop. Chains step 4 has not taken end here,
    // unheard; the step's own stop ends those it has.
    std::unique_ptr<TThread> Worker = std::move(MenuAhead.Worker);
    std::vector<std::unique_ptr<TRedirector>> Chains;
    if (MenuAhead.VideosStarted && !MenuVideoStepReached && !MenuVideosStopped) {
        Chains = std::move(MenuRedirectors);
        MenuRedirectors.clear();
    }
    MenuAhead = TMenuAhead{};
    if (Worker) {
        // It writes into the run's folder: it has ended before anything there
        // is renamed, composed again or removed. It stops between pages; its
        // end, run while it is waited for, is no longer heard (it is not
        // MenuAhead's worker now), and nothing else runs meanwhile.
        Worker->Terminate();
        Worker->WaitForOwnCalls();
    }
    EndChains(Chains);
    if (!Unused) return;
    DeleteMenuFiles();
    DeleteMenuStructureFiles();
}

void TfrmMain::EndChains(std::vector<std::unique_ptr<TRedirector>>& Chains) {
    // Ended before their runners go, so that no tool of theirs still writes
    // when the run's files are removed: all are killed first, then waited for
    // together, at most ChainEndWaitMs in all (a tool stuck on a hung mount
    // outlives its kill), the windows painted meanwhile.
    std::vector<HANDLE> Ending;
    for (const auto& R : Chains)
        if (R && R->Running()) {
            R->OnTerminated = nullptr;
            R->KillProcess(0);
            Ending.push_back(R->ProcessHandle());
        }
    if (!Ending.empty()) {
        if (OnChainsEndWait) OnChainsEndWait(true);
        const uint64_t Deadline = GetTickCount64() + ChainEndWaitMs;
        for (;;) {
            MSG Msg;
            while (PeekMessageA(&Msg, /*hWnd=*/nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&Msg);
            std::erase_if(Ending, [](HANDLE H) { return WaitForSingleObject(H, 0) != WAIT_TIMEOUT; });
            const uint64_t Now = GetTickCount64();
            if (Ending.empty() || Now >= Deadline) break;
            // Back at a paint or a chain's end, whichever comes first.
            MsgWaitForMultipleObjects(static_cast<DWORD>(std::min<size_t>(Ending.size(), 63)), Ending.data(),
                                      /*fWaitAll=*/FALSE, static_cast<DWORD>(Deadline - Now), QS_PAINT);
        }
        if (OnChainsEndWait) OnChainsEndWait(false);
    }
    Chains.clear();
}

// ---- Step 2: the menu pictures ------------------------------------------------------------
void TfrmMain::WMBuildMenuImages(TMessage&) {
    if (PipelineCancelled) return;
    if (frmProgress && frmProgress->Visible()) {
        frmProgress->Finished = true;
        if (frmProgress->Modal())
            frmProgress->ModalResult = mrOk;
        else
            frmProgress->Close();
    }
    if (NoMenuDvd) {
        PostMessageA(Handle(), WM_BUILD_MENU_XML, 0, 0);
    } else {
        if (frmProgressOther) frmProgressOther->SetupMenuImageStep();
        SetStatusText(STR_PROCESSOTHER_BurnDVDStep2);
        Application->ProcessMessages();
        if (MenuAhead.PicturesReady)
            TakeMenuPicturesAhead();
        else if (MenuAhead.Composing)
            MenuAhead.PicturesWanted = true;  // its end goes on
        else
            StartMenuPicturesWorker();
    }
    if (frmProgressOther) frmProgressOther->ShowModal();

    if (RunningMenuPages() > 0) StopMenuVideos();
    if (AuthorRedirector && AuthorRedirector->Running()) {
        AuthorRedirector->KillProcess(0);
        KillProcessesByName(Options.AuthoringToolFile);
        DeleteTitleFiles();
    }
    SetRunningState(false);
    DeleteTempDvdFolders();
    DeleteRunLeftovers();
}

void TfrmMain::StartMenuPicturesWorker() {
    auto* Worker = new TBulidMenuImageThread(this, /*AAhead=*/false);
    // The end handler runs on the GUI thread; a window already gone hears nothing.
    Worker->OnTerminate = [this](TObject* Sender) {
        if (frmMain == this) MenuImageThreadDone(Sender);
    };
    Worker->Start();
}

void TfrmMain::MenuImageThreadDone(TObject* Sender) {
    auto* Worker = dynamic_cast<TBulidMenuImageThread*>(Sender);
    if (Worker && Worker->Success && !Worker->HasFatalException()) {
        PostMessageA(Handle(), WM_BUILD_MENU_XML, 0, 0);
        return;
    }
    std::string Cause = Worker ? Worker->Failure : std::string();
    if (Worker && Worker->HasFatalException() && Cause.empty()) Cause = Worker->FatalException;
    Application->MessageBox(WithCause(IDS_main_MSG_BuildMenuImageError, Cause + FreeSpaceNote(Cause, Options.TempDir)),
                            IDS_main_MSG_Error, MB_OK | MB_ICONERROR);
    if (frmProgressOther && frmProgressOther->Visible()) frmProgressOther->Close();
}

void TfrmMain::DeleteRunLeftovers() {
    // Nothing below runs another handler of the run; should a later change
    // make one reach here again, the outer end finishes the work.
    if (RunEnding) return;
    RunEnding = true;
    rtl::TScopeExit Ended([this] { RunEnding = false; });
    DropMenuWorkAhead();
    DeleteRunFiles();
    for (const auto& Job : ConvertJobs)
        if (Job) DeleteConvertFiles(*Job);
    // A whole disc each time: left behind, every run would fill the disk with
    // copies the user never sees.
    if (!RunDiscFolder.empty() && DirectoryExists(RunDiscFolder)) DeleteFolderRecursive(RunDiscFolder);
    RunDiscFolder.clear();
    RunFolder.reset();
}

void TfrmMain::DeleteTempDvdFolders() {
    // A link of that name goes itself, never what it points to: the temporary
    // folder may be shared, and whoever else can write there could plant one.
    for (const char* Folder : {"VIDEO_TS", "AUDIO_TS"}) DeleteFolderRecursive(Options.TempDir + Folder);
}
