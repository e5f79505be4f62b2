// One whole Burn as a user makes it, for whole_burn_bench.sh: the program
// started as main() starts it, on the X display of $DISPLAY, the clips named
// on the command line put in its list. Once the start's drive scan has ended
// it says "ready" and goes on as the program does until F9 (the script presses
// it with xdotool) has made the run and the finished box has come. Every other
// box is answered with its OK (or first) button at once; the finished box is
// left on the screen until a connection of the driver's own to the X server
// has seen it mapped, as a user sees it, and is then closed with its OK.
// Lines on standard output, times in seconds on the monotonic clock (the
// timeline's clock):
//   ready <monotonic> <realtime>   the window is up, the clips listed; the two
//                          clocks read together, so that the script can put
//                          the moment it pressed F9 on the monotonic clock
//   burn <seconds>         the Burn action starts (F9 has arrived)
//   finished <seconds>     the finished box's loop starts
//   seen <seconds>         the X server has mapped the finished box
//   box <text>             any other box, answered: the run failed
// Ends the program after the run: exit 0 when the finished box came, 1 when
// not, 2 on bad arguments.
//   whole_burn_driver <app folder> <clip...>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bench/ui/map_watch.h"

#include "core/globals.h"
#include "core/ui_texts.h"
#include "pipeline/progress_dialogs.h"
#include "pipeline/redirect.h"
#include "platform/classlib/actnlist.h"
#include "platform/classlib/threads.h"
#include "platform/commctl/testhooks.h"
#include "platform/system/termination_signals.h"
#include "platform/win/winscreen.h"
#include "platform/win/winuser.h"
#include "ui/main_form.h"
#include "ui/program.h"

namespace {

double ClockSeconds(clockid_t Clock) {
    timespec Now{};
    clock_gettime(Clock, &Now);
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

double MonotonicSeconds() { return ClockSeconds(CLOCK_MONOTONIC); }

void Say(const std::string& Line) {
    std::printf("%s\n", Line.c_str());
    std::fflush(stdout);
}

void SayAt(const char* What, double At) {
    std::printf("%s %.6f\n", What, At);
    std::fflush(stdout);
}

void Pump() {
    Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
}

bool RunEnded() {
    if (!frmMain->actBurn->Enabled() || !frmMain->lsvFiles->Enabled()) return false;
    if (frmProgress && frmProgress->Visible()) return false;
    if (frmProgressOther && frmProgressOther->Visible()) return false;
    if (frmMain->RunningConversions() > 0 || frmMain->RunningMenuPages() > 0) return false;
    return !(frmMain->AuthorRedirector && frmMain->AuthorRedirector->Running());
}

}  // namespace

int main(int argc, char** argv) {
    CatchTerminationSignals();
    if (argc < 3) {
        std::fprintf(stderr, "usage: whole_burn_driver <app folder> <clip...>\n");
        return 2;
    }
    std::string Why;
    if (!WinOpenScreen(Why)) {
        std::fprintf(stderr, "whole_burn_driver: %s\n", Why.c_str());
        return 2;
    }
    if (!ProgramStartup(argv[1], TStartWork::AfterFirstPaint)) return 2;
    frmMain->Show();
    while (!frmMain->Showing() || frmMain->StartWorkPending || !IsWindowEnabled(frmMain->Handle())) Pump();

    std::atomic<bool> Burning = false;
    bool Finished = false, Failed = false;
    // The finished box is closed with its OK once its loop has started and
    // the X server has mapped it, whichever comes last, as the user's click
    // would close it. Its map may come before its loop starts.
    std::mutex SeenLock;
    HWND FinishedBox = nullptr;
    bool Seen = false;
    const std::string BoxCaption = IDS_main_MSG_Hint;
    auto CloseWhenBoth = [&] {  // SeenLock held
        if (FinishedBox && Seen) PostMessageA(std::exchange(FinishedBox, nullptr), WM_COMMAND, IDOK, 0);
    };
    TMapWatch Watch([&](const std::string& Name, double At) {
        std::lock_guard<std::mutex> Hold(SeenLock);
        if (Name != BoxCaption || !Burning || Seen) return;
        SayAt("seen", At);
        Seen = true;
        CloseWhenBoth();
    });
    if (!Watch.Watching()) {
        std::fprintf(stderr, "whole_burn_driver: cannot open the display a second time\n");
        return 2;
    }
    TestHookSetModalWindowHook([&](HWND Box) {
        std::string Text;
        for (HWND C = GetWindow(Box, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
            char Buf[4096] = {};
            GetWindowTextA(C, Buf, sizeof Buf);
            if (*Buf) Text += std::string(Text.empty() ? "" : " | ") + Buf;
        }
        if (Burning && !Finished && Text.find(IDS_Main_MSG_Finished) != std::string::npos) {
            SayAt("finished", MonotonicSeconds());
            Finished = true;
            // Left up until the watch has seen it on the screen.
            std::lock_guard<std::mutex> Hold(SeenLock);
            FinishedBox = Box;
            CloseWhenBoth();
            return;
        }
        Say("box " + Text);
        Failed = true;
        for (int Id : {IDOK, IDYES, IDRETRY, IDABORT, IDCANCEL})
            if (GetDlgItem(Box, Id)) {
                EndDialog(Box, Id);
                return;
            }
        EndDialog(Box, IDOK);
    });
    for (int I = 2; I < argc; ++I) frmMain->AddMediaFile(argv[I]);
    const TNotifyEvent Burn = frmMain->actBurn->OnExecute;
    frmMain->actBurn->OnExecute = [&Burning, Burn](TObject* Sender) {
        SayAt("burn", MonotonicSeconds());
        Burning = true;
        if (Burn) Burn(Sender);
    };
    std::printf("ready %.6f %.6f\n", MonotonicSeconds(), ClockSeconds(CLOCK_REALTIME));
    std::fflush(stdout);
    while (!Burning || !RunEnded()) Pump();

    TestHookSetModalWindowHook(nullptr);
    ProgramShutdown();
    TThread::WaitForAllEnded(5000);
    return Finished && !Failed ? 0 : 1;
}
