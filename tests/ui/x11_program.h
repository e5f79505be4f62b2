// For tests that run the program on an X server of their own, with the
// settings of a new user.
#pragma once

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/classlib/forms.h"
#include "platform/commctl/testhooks.h"
#include "platform/classlib/threads.h"
#include "platform/rtl/sysutils.h"
#include "platform/screen/screen.h"
#include "platform/system/process.h"
#include "platform/win/winscreen.h"
#include "platform/win/winuser.h"
#include "temp_folder.h"
#include "tests/platform/xvfb_server.h"
#include "tests/ui/x11_root.h"
#include "ui/main_form.h"
#include "ui/program.h"

namespace xvfbtest {

// Handles messages until Done holds or Ms pass; true when Done held. The time
// only bounds a failure.
inline bool PumpUntil(const std::function<bool()>& Done, int Ms) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (!Done()) {
        if (std::chrono::steady_clock::now() >= End) return false;
        Application->ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// No message waits in the thread's queue but a timer's: a timer comes due
// again each interval (the skinned main window's 250 ms hover poll), and on a
// loaded machine a check that takes longer than that never finds the queue
// empty of it.
inline bool QueueEmpty() {
    MSG M;
    return !PeekMessageW(&M, nullptr, 0, WM_TIMER - 1, PM_NOREMOVE) &&
           !PeekMessageW(&M, nullptr, WM_TIMER + 1, ~0u, PM_NOREMOVE);
}

// The window is mapped and viewable on the server, so a pointer click lands
// on it (a shown window only says the window layer asked for the mapping).
inline bool OnScreen(HWND H) {
    std::vector<uint32_t> Pixels;
    int W = 0, Ht = 0;
    return IsWindowVisible(H) && X11ReadBack(WinCurrentScreen(), H, Pixels, W, Ht);
}

// Shown on the server (a managed window only once the manager maps it).
inline bool Viewable(unsigned long X) {
    return CommandOutput("xwininfo -id " + std::to_string(X) + " 2>/dev/null").find("IsViewable") != std::string::npos;
}

// What became of the screen's input in the window layer, by step and kind,
// counted by the layer's input hook while the object lives.
class TInputSeen {
public:
    TInputSeen() {
        WinSetInputHook(
            [this](TWinInputStep S, TWinInputKind K, HWND) { ++Counts[static_cast<int>(S)][static_cast<int>(K)]; });
    }
    ~TInputSeen() { WinSetInputHook(nullptr); }
    TInputSeen(const TInputSeen&) = delete;
    TInputSeen& operator=(const TInputSeen&) = delete;
    int Of(TWinInputStep S, TWinInputKind K) const { return Counts[static_cast<int>(S)][static_cast<int>(K)].load(); }
    // Delivered or dropped: the layer is done with it.
    int Routed(TWinInputKind K) const { return Of(TWinInputStep::Delivered, K) + Of(TWinInputStep::Dropped, K); }
    int KeyUpsArrived() const { return Of(TWinInputStep::Arrived, TWinInputKind::KeyUp); }
    // Expected key releases more than Before (a count of arrivals) reached
    // the program, every one has been routed, and no key message waits.
    bool KeyUpsRouted(int Before, int Expected) const {
        const int Arrived = KeyUpsArrived();
        MSG M;
        return Arrived >= Before + Expected && Routed(TWinInputKind::KeyUp) >= Arrived &&
               !PeekMessageW(&M, /*hWnd=*/nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE);
    }
    void Forget() {
        for (auto& Row : Counts)
            for (auto& C : Row) C = 0;
    }

private:
    std::array<std::array<std::atomic<int>, 6>, 3> Counts{};
};

// The server sends the keys to this window now (asked through a connection
// of the test's own: a tool's process for each question cost a poll some
// hundredths of a second of a processor).
inline bool XFocusOn(HWND H) {
    unsigned long Focus = 0;
    return ServerFocus(Focus) && Focus != 0 && Focus == X11WindowId(WinCurrentScreen(), H);
}

// Runs Act once, when a loop of this thread takes the key-down of Key from the
// queue: everything typed before that key has been handled then; or the
// window a shortcut opens or closes, with the key still held.
class TOnKeyDown {
public:
    TOnKeyDown(int Key, std::function<void()> Act) : FKey(Key), FAct(std::move(Act)) {
        Current = this;
        FHook = SetWindowsHookExW(WH_GETMESSAGE, Proc, /*hmod=*/nullptr, GetCurrentThreadId());
    }
    ~TOnKeyDown() {
        UnhookWindowsHookEx(FHook);
        Current = nullptr;
    }
    TOnKeyDown(const TOnKeyDown&) = delete;
    TOnKeyDown& operator=(const TOnKeyDown&) = delete;
    bool Acted() const { return FActed; }

private:
    static LRESULT CALLBACK Proc(int Code, WPARAM Removed, LPARAM L) {
        const auto* M = reinterpret_cast<const MSG*>(L);
        TOnKeyDown* Self = Current;
        if (Code == HC_ACTION && (Removed & PM_REMOVE) && Self && !Self->FActed &&
            (M->message == WM_KEYDOWN || M->message == WM_SYSKEYDOWN) && static_cast<int>(M->wParam) == Self->FKey) {
            Self->FActed = true;
            Self->FAct();
        }
        return CallNextHookEx(/*hhk=*/nullptr, Code, Removed, L);
    }
    static inline TOnKeyDown* Current = nullptr;
    int FKey;
    std::function<void()> FAct;
    HHOOK FHook = nullptr;
    bool FActed = false;
};

// Typing run on a thread of its own, so that the program goes on reading its
// input meanwhile, as it does while a user types; waited for with the object.
class TTypistOnItsOwn {
public:
    explicit TTypistOnItsOwn(std::function<int()> Type) : Thread([this, Type = std::move(Type)] { Status = Type(); }) {}
    ~TTypistOnItsOwn() { Thread.join(); }
    TTypistOnItsOwn(const TTypistOnItsOwn&) = delete;
    TTypistOnItsOwn& operator=(const TTypistOnItsOwn&) = delete;
    // The typist's exit status once it has ended; -2 before.
    int Ended() const { return Status.load(); }

private:
    std::atomic<int> Status{-2};
    std::thread Thread;
};

// xdotool as the typist.
class TXdotoolOnItsOwn : public TTypistOnItsOwn {
public:
    TXdotoolOnItsOwn(const std::string& Bin, std::vector<std::string> Args)
        : TTypistOnItsOwn([Bin, Args = std::move(Args)] { return RunXdotool(Bin, Args); }) {}
};

// Busy loops, two for each processor, in a process group of their own while
// the object lives: the load the program's own conversions make while the
// user works. The processors are those this process may run on (a run held to
// two of the machine's has two).
class TBusyProcessors {
public:
    TBusyProcessors() {
        cpu_set_t Allowed;
        CPU_ZERO(&Allowed);
        const long Processors = sched_getaffinity(0, sizeof Allowed, &Allowed) == 0
                                    ? std::max(1, CPU_COUNT(&Allowed))
                                    : std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
        char* Argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("while :; do :; done"),
                        nullptr};
        for (long I = 0; I < 2 * Processors; ++I) {
            posix_spawnattr_t Attr;
            posix_spawnattr_init(&Attr);
            posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&Attr, Group);  // 0: a group of the first one's own
            pid_t Pid = -1;
            const int Failed = posix_spawnp(&Pid, "sh", nullptr, &Attr, Argv, environ);
            posix_spawnattr_destroy(&Attr);
            if (Failed) break;
            if (!Group) Group = Pid;
            Pids.push_back(Pid);
        }
        Whole = static_cast<long>(Pids.size()) == 2 * Processors;
    }
    ~TBusyProcessors() {
        if (Group > 0) kill(-Group, SIGKILL);
        for (pid_t Pid : Pids) waitpid(Pid, nullptr, 0);
    }
    TBusyProcessors(const TBusyProcessors&) = delete;
    TBusyProcessors& operator=(const TBusyProcessors&) = delete;
    bool Started() const { return Whole; }

private:
    pid_t Group = 0;
    std::vector<pid_t> Pids;
    bool Whole = false;
};

// openbox managing the test's X server; ended with the object.
class TOpenbox {
public:
    // False, with the reason, when it cannot start or does not begin to
    // manage the display (the program is not started yet: nothing to pump
    // meanwhile; the deadline only bounds a failure).
    bool Start(std::string& Why) {
        char* Argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
        if (posix_spawnp(&Pid, "openbox", nullptr, nullptr, Argv, environ) != 0) {
            Pid = -1;
            Why = "openbox could not be started";
            return false;
        }
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < Deadline) {
            // Managing once it has named itself on the root window.
            if (CommandOutput("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
                std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Why = "openbox did not start managing the display";
        return false;
    }
    // Stopped or let go on: a manager busy a moment, whose events wait for it.
    bool Pause(bool Paused) { return Pid > 0 && kill(Pid, Paused ? SIGSTOP : SIGCONT) == 0; }
    bool Running() const { return Pid > 0; }
    ~TOpenbox() {
        if (Pid > 0) {
            kill(Pid, SIGCONT);
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }

private:
    pid_t Pid = -1;
};

// The program started on a fresh Xvfb in a fresh folder; a missing Xvfb or
// xdotool fails naming its package. PrepareAppFolder runs before the start.
class TProgramOnX11 : public ::testing::Test {
protected:
    explicit TProgramOnX11(const char* TempPrefix) : Tmp(TempPrefix) {}
    void SetUp() override {
        std::string Why;
        REQUIRE_PROGRAM("xdotool", "xdotool");
        REQUIRE_PROGRAM("Xvfb", "xvfb");
        Xdotool = tooltest::ProgramPath("xdotool");
        ASSERT_TRUE(Xvfb.Start(Why, ScreenGeometry)) << Why;
        Root = Tmp.Slashed();
        AppFolder = Root + "app/";
        ForceDirectories(AppFolder + "langs");
        PrepareAppFolder();
        setenv("XDG_DATA_HOME", (Root + "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Root + "config").c_str(), 1);
        setenv("TESSARO_SCREEN", "x11", 1);
        // In main's order: the screen, with its input method, before the rest.
        ASSERT_TRUE(WinOpenScreen(Why)) << Why;
        ScreenOpened = true;
        Started = ProgramStartup(AppFolder);
        ASSERT_TRUE(Started);
        ASSERT_STREQ(WinCurrentScreen()->Name(), "x11");
    }
    void TearDown() override {
        if (Started) ProgramShutdown();
        TThread::WaitForAllEnded(5000);
        // The screen lets go of the X server before the server goes.
        if (ScreenOpened) WinShutdown();
        Xvfb.Stop();
    }
    virtual void PrepareAppFolder() {}
    // openbox managing the server from the program's start on (called from
    // PrepareAppFolder); a missing openbox fails, naming its package.
    void StartOpenbox() {
        REQUIRE_PROGRAM("openbox", "openbox");
        std::string Why;
        ASSERT_TRUE(Openbox.Start(Why)) << Why;
    }
    // Shows the main window; true once the server shows it and Also holds.
    bool ShowMainWindow(const std::function<bool()>& Also, int Ms = 20000) {
        frmMain->Show();
        return PumpUntil([&] { return OnScreen(frmMain->Handle()) && Also(); }, Ms);
    }
    // The X pointer to a point of the screen, once the server has it there.
    bool MovePointerTo(POINT P) { return MovePointer(Xdotool, P.x, P.y) == 0; }
    // The X pointer to a point of the screen, then a left click there.
    bool ClickAt(POINT P) { return MovePointerTo(P) && Run({"click", "1"}) == 0; }
    bool ClickOn(TControl* C) { return ClickAt(C->ClientToScreen(POINT{C->Width() / 2, C->Height() / 2})); }
    int Run(const std::vector<std::string>& Args) { return RunXdotool(Xdotool, Args); }

    std::string ScreenGeometry = "1280x1024x24";  // the Xvfb's screen, set before SetUp
    TXvfb Xvfb;
    TOpenbox Openbox;  // only when started
    TTempFolder Tmp;
    std::string Xdotool, Root, AppFolder;
    bool Started = false, ScreenOpened = false;
};

// A typing test's program on X: its main window has the keyboard's focus as
// each test begins, and the keys it takes are counted.
class TTypingOnX11 : public TProgramOnX11 {
protected:
    using TProgramOnX11::TProgramOnX11;
    void SetUp() override {
        TProgramOnX11::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!ShowMainWindow([] { return XFocusOn(frmMain->Handle()) && QueueEmpty(); })) {
            // Which condition was missing, so that a failure under load says why.
            MSG M{};
            const bool Waits = PeekMessageW(&M, /*hWnd=*/nullptr, 0, 0, PM_NOREMOVE);
            FAIL() << "the main window did not come up with the keyboard's focus: on screen "
                   << OnScreen(frmMain->Handle()) << ", the server's focus on it " << XFocusOn(frmMain->Handle())
                   << ", the focus " << CommandOutput("xdotool getwindowfocus 2>&1") << ", message waiting "
                   << (Waits ? static_cast<long>(M.message) : -1L);
        }
        Seen = std::make_unique<TInputSeen>();
    }
    void TearDown() override {
        Seen.reset();
        TestHookSetModalWindowHook(nullptr);
        TProgramOnX11::TearDown();
    }
    // A modal window a step waits on is ended when the time is up, so that a
    // failure ends the test instead of holding it.
    static bool EndedAsOverdue(std::chrono::steady_clock::time_point Deadline, const std::function<void()>& End) {
        if (std::chrono::steady_clock::now() < Deadline) return false;
        ADD_FAILURE() << "a window stayed open past the test's time";
        End();
        return true;
    }
    static std::chrono::steady_clock::time_point InAMinute() {
        return std::chrono::steady_clock::now() + std::chrono::seconds(60);
    }

    std::unique_ptr<TInputSeen> Seen;
};

// The text of a dialog's item, up to Most bytes.
inline std::string DialogItemText(HWND Dialog, int Id, int Most = 512) {
    std::string Buf(static_cast<size_t>(Most), '\0');
    Buf.resize(static_cast<size_t>(GetDlgItemTextA(Dialog, Id, Buf.data(), Most)));
    return Buf;
}

}  // namespace xvfbtest
