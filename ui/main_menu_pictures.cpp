// Step 2 of a run, as methods of the main window: the menu pictures composed
// by a worker under the step dialog, and the end of a run's steps dialog.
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
class TBulidMenuImageThread : public TThread {
public:
    explicit TBulidMenuImageThread(TfrmMain* AMainWindow) : MainWindow(AMainWindow) { FreeOnTerminate = true; }

    TfrmMain* MainWindow;
    bool Success = true;
    std::string Failure;  // the picture that failed and why

protected:
    void Execute() override {
        // The step's own work, on the run's timeline beside the tools'.
        timeline::Note("work-start menu-pictures");
        rtl::TScopeExit Noted([] { timeline::Note("work-end menu-pictures"); });
        Success = BuildMenuImages(
            [this](int Percent) {
                if (!Terminated()) Queue([Percent] { SetStepBar(Percent); });
            },
            &Failure);
    }
};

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
        auto* Worker = new TBulidMenuImageThread(this);
        // The end handler runs on the GUI thread; a window already gone hears nothing.
        Worker->OnTerminate = [this](TObject* Sender) {
            if (frmMain == this) MenuImageThreadDone(Sender);
        };
        Worker->Start();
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
