/*
 * Drives the GUI from tests on the headless screen. Start brings up the window layer and, if
 * needed, the forms layer, and hooks every modal loop; Stop undoes this and wipes all state.
 * Message box answers are scripted and logged through the commctl test hooks, and actions queued
 * for the next modal form are posted into its own modal loop. An optional watchdog aborts modal
 * forms left open too long. Input helpers go through the headless screen, and PumpUntil runs
 * messages and worker-thread calls until a condition holds. Watchdog firings and pump timeouts are
 * both recorded in Failures with a screenshot path.
 */
#include "platform/classlib/testhooks.h"

#include <chrono>
#include <cstdlib>
#include <deque>

#include <unistd.h>

#include "platform/classlib/stdctrls.h"
#include "platform/classlib/threads.h"
#include "platform/commctl/commctrl.h"
#include "platform/commctl/testhooks.h"
#include "platform/system/process.h"
#include "platform/win/winscreen.h"

namespace TestHooks {

namespace {

struct TState {
    // Answers queued by the last ScriptMessageBoxes; logged boxes beyond this count are the
    // unexpected ones.
    size_t Scripted = 0;
    // Rebuilt on every MessageBoxesShown call, so the returned reference stays valid only until
    // the next call or Stop.
    std::vector<TMessageBoxRecord> Shown;
    // First in, first out: each form that goes modal takes at most one action.
    std::deque<std::function<void(TCustomForm*)>> ModalActions;
    // Zero or less turns the watchdog off.
    int WatchdogMs = 0;
    std::vector<std::string> Failures;
    // True only when Start created the forms layer, so Stop shuts down only what it started.
    bool StartedForms = false;
    size_t ModalHookIndex = 0;
    // Keeps a repeated Start from registering ModalStarted twice.
    bool ModalHookInstalled = false;
};
TState& S() {
    static TState St;
    return St;
}

constexpr UINT WM_TESTHOOK_MODAL = WM_APP + 0x3F1;
constexpr UINT_PTR WatchdogTimerId = 0x7E57;

// The failure text names the form, the timeout and the screenshot path. mrAbort then ends the
// form's modal loop.
LRESULT WatchdogFired(TCustomForm* Form) {
    std::string Shot = Screenshot("modal_watchdog");
    S().Failures.push_back("modal form " + Form->Name() + " still open after " + IntToStr(S().WatchdogMs) +
                           " ms; screenshot " + Shot);
    Form->ModalResult = mrAbort;
    return 0;
}

// Runs for each form that goes modal. Every wrap below chains to the WindowProc that was there
// before it.
void ModalStarted(TCustomForm* Form) {
    auto& St = S();
    if (St.WatchdogMs > 0) {
        TCustomForm* F = Form;
        F->WindowProc = [F, Old = F->WindowProc](TMessage& M) {
            // The timer is killed first, so the watchdog fires at most once. A form that is no
            // longer modal records nothing.
            if (M.Msg == WM_TIMER && M.WParam == WatchdogTimerId) {
                KillTimer(F->Handle(), WatchdogTimerId);
                if (F->Modal()) WatchdogFired(F);
                return;
            }
            Old(M);
        };
        // With SetModalWatchdog(2000), the timer fires once, 2000 ms after the form went modal.
        SetTimer(Form->Handle(), WatchdogTimerId, static_cast<UINT>(St.WatchdogMs), /*lpTimerFunc=*/nullptr);
    }
    if (!St.ModalActions.empty()) {
        auto Action = std::move(St.ModalActions.front());
        St.ModalActions.pop_front();
        // Posted: it runs from inside the modal loop.
        auto* Heap = new std::function<void()>([Form, Action] { Action(Form); });
        // The message owns the closure: the handler below takes it into a unique_ptr and deletes
        // it once it has run.
        PostMessageA(Form->Handle(), WM_TESTHOOK_MODAL, 0, reinterpret_cast<LPARAM>(Heap));
        Form->WindowProc = [Old = Form->WindowProc](TMessage& M) {
            if (M.Msg == WM_TESTHOOK_MODAL) {
                std::unique_ptr<std::function<void()>> Run(reinterpret_cast<std::function<void()>*>(M.LParam));
                (*Run)();
                return;
            }
            Old(M);
        };
    }
}

}  // namespace

// The screen mode must be set in the environment before WinStartup reads it. Forms are started
// only when no Application exists yet.
void Start() {
    setenv("TESSARO_SCREEN", "headless", 1);
    WinStartup();
    auto& St = S();
    if (!Application) {
        FormsStartup();
        St.StartedForms = true;
    }
    TestHookClearMessageBoxAnswers();
    TestHookClearMessageBoxLog();
    if (!St.ModalHookInstalled) {
        ModalLoopHooks.push_back(ModalStarted);
        St.ModalHookInstalled = true;
    }
}

void Stop() {
    auto& St = S();
    TestHookClearMessageBoxAnswers();
    TestHookClearMessageBoxLog();
    TestHookSetModalWindowHook(nullptr);
    // This clears every modal-loop hook, not only ours.
    ModalLoopHooks.clear();
    St.ModalHookInstalled = false;
    if (St.StartedForms) FormsShutdown();
    St = TState{};
}

void ScriptMessageBoxes(const std::vector<int>& Answers) {
    auto& St = S();
    TestHookClearMessageBoxAnswers();
    TestHookClearMessageBoxLog();
    // The answers are used in order, one per message box.
    for (int A : Answers) TestHookQueueMessageBoxAnswer(A);
    St.Scripted = Answers.size();
}

const std::vector<TMessageBoxRecord>& MessageBoxesShown() {
    auto& St = S();
    St.Shown.clear();
    // Each record is copied into this namespace's own record type.
    for (const ::TMessageBoxRecord& R : TestHookMessageBoxLog()) St.Shown.push_back({R.Text, R.Caption, R.Type, R.Answer});
    return St.Shown;
}

int UnexpectedMessageBoxes() {
    size_t N = TestHookMessageBoxLog().size();
    // For example, 3 boxes logged with 2 scripted gives 1. Fewer logged than scripted gives 0, not
    // a negative count.
    return N > S().Scripted ? static_cast<int>(N - S().Scripted) : 0;
}

void OnNextModalWindow(std::function<void(HWND Window)> Action) {
    auto Shared = std::make_shared<std::function<void(HWND)>>(std::move(Action));
    TestHookSetModalWindowHook([Shared](HWND W) {
        // Run is copied first, because clearing the hook destroys the lambda that holds Shared,
        // which may be its last owner.
        auto Run = *Shared;
        TestHookSetModalWindowHook(nullptr);
        Run(W);
    });
}

void OnNextModal(std::function<void(TCustomForm*)> Action) { S().ModalActions.push_back(std::move(Action)); }
void SetModalWatchdog(int Ms) { S().WatchdogMs = Ms; }
const std::vector<std::string>& Failures() { return S().Failures; }

// FindComponent is tried first. Otherwise the tree of parented controls is searched depth-first
// with a case-insensitive name match, and the first hit wins.
TControl* FindControlByName(TCustomForm* Form, const std::string& Name) {
    if (!Form) return nullptr;
    if (auto* C = dynamic_cast<TControl*>(Form->FindComponent(Name))) return C;
    std::function<TControl*(TWinControl*)> Walk = [&](TWinControl* W) -> TControl* {
        for (int I = 0; I < W->ControlCount(); ++I) {
            TControl* C = W->Controls(I);
            if (SameText(C->Name(), Name)) return C;
            if (auto* Child = dynamic_cast<TWinControl*>(C))
                if (TControl* Found = Walk(Child)) return Found;
        }
        return nullptr;
    };
    return Walk(Form);
}

// An 80x24 control gives client point (40,12), which is then converted to screen coordinates.
POINT ControlCenter(TControl* Control) { return Control->ClientToScreen(POINT{Control->Width() / 2, Control->Height() / 2}); }

static THeadlessScreen& Headless() {
    THeadlessScreen* H = WinHeadlessScreen();
    // This throws when the headless screen is not active, for example when Start was never called.
    if (!H) throw EInvalidOperation("The test hooks need the headless screen");
    return *H;
}

void Click(POINT P) { Headless().Click(P); }
void Click(TControl* Control) { Click(ControlCenter(Control)); }
void RightClick(POINT P) { Headless().Click(P, TScreenButton::Right); }

void TypeText(TWinControl* Control, const std::string& Text) {
    Control->SetFocus();
    Headless().TypeText(Text);
}

void Choose(TWinControl* C, int Index) {
    HWND W = C->Handle();
    HWND Parent = GetParent(W);
    char Class[64] = {};
    GetClassNameA(W, Class, sizeof Class);
    bool Combo = dynamic_cast<TCustomComboBox*>(C) != nullptr;
    // Any control that is not a combo box is treated as a list box. The notification to the parent
    // makes the owner react as it would to a user's choice.
    SendMessageA(W, Combo ? CB_SETCURSEL : LB_SETCURSEL, Index, 0);
    SendMessageA(Parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(W), Combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(W));
}

// Modifiers go down in the order Shift, Ctrl, Alt and come up in reverse.
void PressKey(int VirtualKey, bool Shift, bool Ctrl, bool Alt) {
    auto& H = Headless();
    if (Shift) H.KeyDown(VK_SHIFT);
    if (Ctrl) H.KeyDown(VK_CONTROL);
    if (Alt) H.KeyDown(VK_MENU);
    H.KeyPress(VirtualKey);
    if (Alt) H.KeyUp(VK_MENU);
    if (Ctrl) H.KeyUp(VK_CONTROL);
    if (Shift) H.KeyUp(VK_SHIFT);
}

void PumpPending() {
    if (Application) {
        Application->ProcessMessages();
        // Idle work (action updates) runs once too, without waiting.
        if (Screen)
            for (int I = 0; I < Screen->FormCount(); ++I) Screen->Forms(I)->UpdateActions();
        // The second pass handles messages that UpdateActions posted.
        Application->ProcessMessages();
    } else {
        MSG M;
        while (PeekMessageA(&M, /*hWnd=*/nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&M);
            DispatchMessageA(&M);
        }
    }
}

TPumpResult PumpUntil(const std::function<bool()>& Done, int TimeoutMs, const std::string& What) {
    auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        PumpPending();
        // Done is checked at least once, even with a timeout of 0.
        if (Done()) return TPumpResult{true, ""};
        if (std::chrono::steady_clock::now() >= End) break;
        // Waiting at most 10 ms lets conditions that no message signals still be polled.
        MsgWaitForMultipleObjects(0, /*pHandles=*/nullptr, FALSE, 10, QS_ALLINPUT);
        CheckSynchronize(0);
    }
    std::string Shot = Screenshot("pump_timeout");
    std::string Text = "timed out after " + IntToStr(TimeoutMs) + " ms waiting for " + What + "; screenshot " + Shot;
    S().Failures.push_back(Text);
    return TPumpResult{false, Text};
}

std::string Screenshot(const std::string& Name) {
    const char* Tmp = getenv("TMPDIR");
    std::string Dir = Tmp && *Tmp ? Tmp : "/tmp";
    if (Dir.back() != '/') Dir += '/';
    // The process id keeps parallel test runs apart. For example, Name "pump_timeout" and pid 4321
    // end in "pump_timeout_4321.png".
    std::string Path = Dir + "tessaro_" + Name + "_" + IntToStr(getpid()) + ".png";
    THeadlessScreen* H = WinHeadlessScreen();
    if (!H || !H->SaveDesktopPng(Path)) return "(no screenshot)";
    return Path;
}

}  // namespace TestHooks
