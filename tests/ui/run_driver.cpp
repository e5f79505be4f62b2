// The program for tests that end it from outside: it starts as main() starts
// it, on the headless screen, with the clips named on its command line in its
// list and its Burn pressed once the window is up. Every message box is
// answered with its OK (or first) button and written out. Lines on standard
// output tell the test where it is:
//   started <pid>           the main window is up (a start's clean-up is done)
//   converting <run folder> the conversion dialog has opened, its converters running
//   box <text>              a message box, answered
//   ended                   the run is over, the window unlocked
// With --gate the conversion dialog waits for a line on standard input before
// its loop goes on, so that a test can hold two copies converting at once.
// With --exit the program ends after the run; otherwise it stays until a
// signal ends it.
//   ui_run_driver <app folder> <tools folder> [--gate] [--exit] [clip...]
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/globals.h"
#include "pipeline/progress_dialogs.h"
#include "pipeline/redirect.h"
#include "platform/classlib/testhooks.h"
#include "platform/classlib/threads.h"
#include "platform/commctl/testhooks.h"
#include "platform/system/termination_signals.h"
#include "platform/win/winuser.h"
#include "ui/main_form.h"
#include "ui/program.h"

namespace {

void Say(const std::string& Line) {
    std::printf("%s\n", Line.c_str());
    std::fflush(stdout);
}

void WaitForLine() {
    char C = 0;
    while (::read(0, &C, 1) == 1 && C != '\n') {}
}

bool RunEnded() {
    if (!frmMain->actBurn->Enabled() || !frmMain->lsvFiles->Enabled()) return false;
    if (frmProgress && frmProgress->Visible()) return false;
    if (frmProgressOther && frmProgressOther->Visible()) return false;
    if (frmMain->RunningConversions() > 0 || frmMain->RunningMenuPages() > 0) return false;
    return !(frmMain->AuthorRedirector && frmMain->AuthorRedirector->Running());
}

void Pump() {
    Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
}

}  // namespace

int main(int argc, char** argv) {
    CatchTerminationSignals();
    if (argc < 3) {
        std::fprintf(stderr, "usage: ui_run_driver <app folder> <tools folder> [--gate] [--exit] [clip...]\n");
        return 2;
    }
    const std::string AppFolder = argv[1], Tools = argv[2];
    bool Gate = false, ExitAfter = false;
    std::vector<std::string> Clips;
    for (int I = 3; I < argc; ++I) {
        const std::string A = argv[I];
        if (A == "--gate")
            Gate = true;
        else if (A == "--exit")
            ExitAfter = true;
        else
            Clips.push_back(A);
    }
    TestHooks::Start();
    if (!ProgramStartup(AppFolder)) return 1;
    Options.ConverterFile = Tools + "moxilon.dll";
    Options.StillEncoderFile = Tools + "stillpress.dll";
    Options.VideoEncoderFile = Tools + "vidpack.dll";
    Options.MultiplexerFile = Tools + "plexora.dll";
    Options.SubpictureMuxerFile = Tools + "plexora2.dll";
    Options.AuthoringToolFile = Tools + "authora.dll";
    Options.ResourcesDir = Tools + "resources/";
    Options.TemplateDir = Tools + "template1/";
    // The program's default: tools at the lowest priority get next to no time
    // on a busy machine, their end included.
    Options.ProcessPriority = 1;
    frmMain->Show();
    while (!frmMain->Showing()) Pump();
    TestHookSetModalWindowHook([](HWND Box) {
        std::string Text;
        for (HWND C = GetWindow(Box, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
            char Buf[4096] = {};
            GetWindowTextA(C, Buf, sizeof Buf);
            if (*Buf) Text += std::string(Text.empty() ? "" : " | ") + Buf;
        }
        Say("box " + Text);
        for (int Id : {IDOK, IDYES, IDRETRY, IDABORT, IDCANCEL})
            if (GetDlgItem(Box, Id)) {
                EndDialog(Box, Id);
                return;
            }
        EndDialog(Box, IDOK);
    });
    Say("started " + std::to_string(::getpid()));
    if (!Clips.empty()) {
        for (const std::string& Clip : Clips) frmMain->AddMediaFile(Clip);
        TestHooks::OnNextModal([Gate](TCustomForm* Dialog) {
            // The dialog may come before its first file has started (its
            // packets still being read beside the window): the gate holds
            // converters at work.
            const auto Started = [] { return !frmMain->ConvertJobs.empty() && frmMain->ConvertJobs[0]; };
            while (!Started() && Dialog->Visible()) Pump();
            Say("converting " + Options.RunDir);
            if (Gate) WaitForLine();
        });
        frmMain->actBurn->Execute();
        while (!RunEnded()) Pump();
        Say("ended");
    }
    if (ExitAfter) {
        TestHookSetModalWindowHook(nullptr);
        ProgramShutdown();
        TThread::WaitForAllEnded(5000);
        TestHooks::Stop();
        return 0;
    }
    for (;;) Pump();
}
