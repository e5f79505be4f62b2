// The program as main() starts and runs it, on the X display of $DISPLAY, for
// scripts that drive it as a user does (keys through xdotool) and need to know
// when it is ready for the next key. It takes no input of its own; it only
// says, on standard output, what a user would see:
//   ready                   the main window is up and takes input (the start's
//                           drive scan has ended)
//   files <n>               the source list holds n files
//   burn on | burn off      Burn can be pressed (no run is going on) or not;
//                           off as the Burn action starts, as the run may
//                           end before the program is next idle
//   modal <caption>: <text> a modal window's loop has started (a dialog or a
//                           box, ready for its keys), with its items' texts
//   ended                   the main window has closed and the program has
//                           shut down as main() does; the exit status is 0
//   user_run_driver <program folder>
#include <cstdio>
#include <string>

#include "core/globals.h"
#include "platform/classlib/actnlist.h"
#include "platform/commctl/testhooks.h"
#include "platform/system/code_mapping.h"
#include "platform/system/heap_init.h"
#include "platform/system/termination_signals.h"
#include "platform/win/winscreen.h"
#include "platform/win/winuser.h"
#include "ui/main_form.h"
#include "ui/program.h"

namespace {

void Say(const std::string& Line) {
    std::printf("%s\n", Line.c_str());
    std::fflush(stdout);
}

std::string WindowText(HWND Window) {
    char Buf[4096] = {};
    GetWindowTextA(Window, Buf, sizeof Buf);
    std::string Text = Buf;
    for (char& C : Text)
        if (C == '\r' || C == '\n') C = ' ';
    return Text;
}

}  // namespace

int main(int argc, char** argv) {
    CatchTerminationSignals();
    PrepareHeap();
    if (argc != 2) {
        std::fprintf(stderr, "usage: user_run_driver <program folder>\n");
        return 2;
    }
    std::string Why;
    if (!WinOpenScreen(Why)) {
        std::fprintf(stderr, "user_run_driver: %s\n", Why.c_str());
        return 1;
    }
    StartMappingCodeIn();
    if (!ProgramStartup(argv[1], TStartWork::AfterFirstPaint)) return 1;
    TestHookSetModalWindowHook([](HWND Window) {
        std::string Text;
        for (HWND C = GetWindow(Window, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
            const std::string Item = WindowText(C);
            if (!Item.empty()) Text += (Text.empty() ? "" : " | ") + Item;
        }
        Say("modal " + WindowText(Window) + ": " + Text);
    });
    // Looked at whenever the program has handled its messages.
    bool Ready = false;
    int Files = 0;
    int BurnOn = -1;
    Application->OnIdle = [&](TObject*, bool&) {
        if (!frmMain) return;
        if (!Ready && frmMain->Showing() && !frmMain->StartWorkPending && IsWindowEnabled(frmMain->Handle())) {
            Ready = true;
            Say("ready");
        }
        const int On = frmMain->actBurn->Enabled() && frmMain->lsvFiles->Enabled() ? 1 : 0;
        if (On != BurnOn) {
            BurnOn = On;
            Say(On ? "burn on" : "burn off");
        }
        const int Now = frmMain->lsvFiles->Items().Count();
        if (Now != Files) {
            Files = Now;
            Say("files " + std::to_string(Files));
        }
    };
    const TNotifyEvent Burn = frmMain->actBurn->OnExecute;
    frmMain->actBurn->OnExecute = [&BurnOn, Burn](TObject* Sender) {
        BurnOn = 0;
        Say("burn off");
        if (Burn) Burn(Sender);
    };
    ProgramRun();
    Application->OnIdle = nullptr;
    TestHookSetModalWindowHook(nullptr);
    HoldWhileEndingBySignal();
    ProgramShutdown();
    Say("ended");
    return 0;
}
