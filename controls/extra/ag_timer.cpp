/*
 * Calls a timer component's OnTimer handler, either from a worker thread or from a hidden window's
 * WM_TIMER messages. Every setter ends in Restart, which picks the source. In threaded mode it
 * destroys the window and passes the interval and on/off state to TTimerThread::Configure; in
 * windowed mode it parks the thread and arms a window timer. The thread and its controls share
 * FLock, FWake and a generation counter, so any change cuts a sleep short. Both sources end in
 * Tick, which checks Enabled, Destroying and the handler again before calling it.
 */
#include "controls/extra/ag_timer.h"

#include <chrono>

#include "platform/classlib/forms.h"
#include "platform/classlib/formload.h"
#include "platform/system/process.h"

namespace {
// Registered at most once per process; every windowed timer's hidden window uses this class.
constexpr const char* kTimerWindowClass = "TAgTimerWindow";
template <class C>
using TSetter = std::function<void(C&, const TFormValue&, TFormReader&)>;
}  // namespace

// ---- The timer thread ------------------------------------------------------------------

namespace {
class TSteadyClock : public TAgTimerClock {
public:
    TTime Now() override { return std::chrono::steady_clock::now(); }
    // wait_until with a predicate returns the predicate's value on exit, which is the Done()
    // result the interface asks for, whether it was woken early or timed out.
    bool WaitUntil(std::unique_lock<std::mutex>& L, std::condition_variable& Wake, TTime Due,
                   const std::function<bool()>& Done) override {
        return Wake.wait_until(L, Due, Done);
    }
};
}  // namespace

TAgTimerClock& SystemTimerClock() {
    static TSteadyClock Steady;
    return Steady;
}

void TTimerThread::SetClock(TAgTimerClock& Clock) {
    {
        std::lock_guard<std::mutex> L(FLock);
        FClock = &Clock;
        // Bumping the generation makes a running sleep's predicate true, so Execute drops that
        // sleep and measures a fresh one from the new clock's Now.
        ++FGeneration;
    }
    FWake.notify_all();
}

void TTimerThread::Configure(UINT Interval, bool Active) {
    {
        std::lock_guard<std::mutex> L(FLock);
        FInterval = Interval;
        FActive = Active;
        ++FGeneration;
    }
    FWake.notify_all();
}

void TTimerThread::Stop() {
    {
        std::lock_guard<std::mutex> L(FLock);
        FStop = true;
        FActive = false;
        ++FGeneration;
    }
    Terminate();
    FWake.notify_all();
}

// FLock is held except while ticking. Each round notes the generation, sleeps until Now plus the
// interval, and ticks only if the sleep ran out undisturbed.
void TTimerThread::Execute() {
    std::unique_lock<std::mutex> L(FLock);
    for (;;) {
        // Waits while switched off, as a suspended thread would.
        FWake.wait(L, [&] { return FStop || (FActive && FInterval > 0); });
        if (FStop) return;
        const uint64_t Gen = FGeneration;
        const auto Due = FClock->Now() + std::chrono::milliseconds(FInterval);
        // True means Stop, Configure or SetClock ended the sleep, so the loop starts over without
        // ticking. Example: an interval of 1000 changed to 200 after 700 ms gives the next tick
        // 200 ms after the change.
        if (FClock->WaitUntil(L, FWake, Due, [&] { return FStop || FGeneration != Gen; })) continue;
        if (Application && Application->Terminated()) continue;
        // The lock is dropped for the tick because the handler may call setters that reach
        // Configure, and Synchronize blocks until the GUI thread has run it; holding FLock here
        // would deadlock either case.
        L.unlock();
        if (FOwner->Enabled() && !FOwner->Destroying()) {
            if (FOwner->SyncEvent) {
                FOwner->Synchronize([this] { FOwner->Tick(); });
            } else {
                try {
                    FOwner->Tick();
                } catch (...) {
                    ReportException();
                }
            }
        }
        L.lock();
    }
}

// Must run inside a catch block: rethrowing the active exception lets the catch clauses sort it by
// type.
void TTimerThread::ReportException() {
    try {
        throw;
    } catch (const EAbort&) {
        // The silent exception: a handler that aborts wants nothing shown.
    } catch (...) {
        if (Application) Application->HandleException(/*Sender=*/nullptr, std::current_exception());
    }
}

// ---- The timer ----------------------------------------------------------------------------

TAgTimer::TAgTimer(TComponent* AOwner) : TComponent(AOwner), FThread(std::make_unique<TTimerThread>(this)) {
    FThread->Start();  // waits until the timer is switched on
}

TAgTimer::~TAgTimer() {
    // Set before Stop, so any tick still in flight, including one queued through Synchronize,
    // returns from Tick without calling the handler.
    FDestroying = true;
    FEnabled = false;
    FOnTimer = nullptr;
    // A tick the thread hands to the GUI thread meanwhile sees Destroying and
    // does nothing; WaitFor keeps such calls running.
    FThread->Stop();
    FThread->WaitFor();
    KillWindowTimer();
    if (FWindow) {
        // Clearing the stored pointer first makes WindowProc ignore any WM_TIMER still delivered
        // to this window.
        SetWindowLongPtrA(FWindow, GWLP_USERDATA, 0);
        DestroyWindow(FWindow);
    }
}

void TAgTimer::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    Restart();
}

void TAgTimer::SetInterval(UINT Value) {
    if (Value == FInterval) return;
    FInterval = Value;
    Restart();
}

void TAgTimer::SetThreaded(bool Value) {
    if (Value == FThreaded) return;
    FThreaded = Value;
    Restart();
}

void TAgTimer::SetThreadPriority(int Value) {
    if (Value == FThreadPriority) return;
    FThreadPriority = Value;
    if (FThreaded) Restart();
}

void TAgTimer::SetOnTimer(TNotifyEvent Value) {
    // Whether the timer runs depends only on a handler being present, so replacing one handler
    // with another just stores it.
    const bool Changed = static_cast<bool>(Value) != static_cast<bool>(FOnTimer);
    FOnTimer = std::move(Value);
    if (Changed) Restart();
}

void TAgTimer::KillWindowTimer() {
    if (FWindowTimer && FWindow) KillTimer(FWindow, 1);
    FWindowTimer = false;
}

void TAgTimer::Restart() {
    if (FDestroying) return;
    // A zero interval, a disabled timer or a missing handler leaves both sources idle; in windowed
    // mode the hidden window is still kept.
    const bool Run = FInterval != 0 && FEnabled && FOnTimer;
    if (FThreaded) {
        KillWindowTimer();
        if (FWindow) {
            SetWindowLongPtrA(FWindow, GWLP_USERDATA, 0);
            DestroyWindow(FWindow);
            FWindow = nullptr;
        }
        FThread->Configure(FInterval, Run);
        return;
    }
    FThread->Configure(FInterval, /*Active=*/false);
    KillWindowTimer();
    if (!FWindow) {
        WNDCLASSA Existing{};
        if (!GetClassInfoA(/*hInstance=*/nullptr, kTimerWindowClass, &Existing)) {
            WNDCLASSA WC{};
            WC.lpfnWndProc = WindowProc;
            WC.lpszClassName = kTimerWindowClass;
            RegisterClassA(&WC);
        }
        FWindow = CreateWindowExA(0, kTimerWindowClass, "", WS_POPUP, 0, 0, 0, 0, /*hWndParent=*/nullptr,
                                  /*hMenu=*/nullptr, /*hInstance=*/nullptr, /*lpParam=*/nullptr);
        SetWindowLongPtrA(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    if (Run) {
        // Id 1 is the id KillWindowTimer removes; if SetTimer fails it throws and FWindowTimer
        // stays false.
        if (!SetTimer(FWindow, 1, FInterval, /*lpTimerFunc=*/nullptr))
            throw EOutOfResources("Not enough timers available");
        FWindowTimer = true;
    }
}

void TAgTimer::Tick() {
    if (FEnabled && !FDestroying && FOnTimer) FOnTimer(this);
}

void TAgTimer::Synchronize(const std::function<void()>& Method) {
    // Off the GUI thread the caller is the timer thread itself, which is running.
    if (FThread && GetCurrentThreadId() != MainThreadID.load())
        TThread::Synchronize(FThread.get(), Method);
    else
        Method();
}

LRESULT CALLBACK TAgTimer::WindowProc(HWND W, UINT Msg, WPARAM WP, LPARAM LP) {
    if (Msg != WM_TIMER) return DefWindowProcA(W, Msg, WP, LP);
    if (auto* T = reinterpret_cast<TAgTimer*>(GetWindowLongPtrA(W, GWLP_USERDATA))) {
        try {
            T->Tick();
        } catch (...) {
            if (Application) Application->HandleException(T, std::current_exception());
        }
    }
    return 0;
}

TClassInfo& TAgTimer::StaticClassInfo() {
    // Every property except SyncEvent loads through its public setter, so a loaded value restarts
    // the timer just as it would at run time.
    static TClassInfo CI("TAgTimer", &TComponent::StaticClassInfo(), CreateComponentOf<TAgTimer>, [](TClassInfo& C) {
        using S = TSetter<TAgTimer>;
        C.Define<TAgTimer>("Enabled", S([](TAgTimer& O, const TFormValue& V, TFormReader& R) { O.SetEnabled(R.Bool(V)); }));
        C.Define<TAgTimer>("Interval", S([](TAgTimer& O, const TFormValue& V, TFormReader& R) {
                               O.SetInterval(static_cast<UINT>(R.Int(V)));
                           }));
        C.Define<TAgTimer>("SyncEvent", S([](TAgTimer& O, const TFormValue& V, TFormReader& R) { O.SyncEvent = R.Bool(V); }));
        C.Define<TAgTimer>("Threaded", S([](TAgTimer& O, const TFormValue& V, TFormReader& R) { O.SetThreaded(R.Bool(V)); }));
        C.Define<TAgTimer>("OnTimer", S([](TAgTimer& O, const TFormValue& V, TFormReader& R) {
                               O.SetOnTimer(R.Method<TNotifyEvent>(V));
                           }));
    });
    return CI;
}

void RegisterAgTimer() { RegisterClasses({&TAgTimer::StaticClassInfo()}); }
