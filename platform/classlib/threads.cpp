/*
 * Runs class-library threads and hands calls from worker threads to the GUI thread. Synchronize
 * and Queue append requests to one shared queue and post at most one wake message to a hidden
 * window that the GUI thread owns. Whatever message loop the GUI thread is running dispatches that
 * message to CheckSynchronize, which drains the queue. Synchronize then sleeps until its request
 * is marked done, while Queue returns at once. Each TThread signals its end through a shared
 * TThreadState registered as a kernel object, which outlives a self-deleting thread. A live count
 * lets shutdown wait for every thread; before SetMainThread, all calls run inline.
 */
#include "platform/classlib/threads.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>

#include "platform/system/process.h"
#include "platform/win/winuser.h"

// Zero means there is no GUI thread yet, and Synchronize and Queue run their calls on the calling
// thread.
std::atomic<DWORD> MainThreadID{0};
std::function<void(const std::exception_ptr&)> SyncExceptionHandler;

namespace {

constexpr UINT WM_SYNCHRONIZE = WM_USER + 0x7F0;
const char* const SyncWindowClass = "TThreadSyncWindow";

// Thread identifies the request's owner for RunCallsOf and RemoveQueuedEvents, and Waiting marks a
// Synchronize call. Done and Error are written under the queue's lock.
struct TSyncRequest {
    TThread* Thread = nullptr;
    std::function<void()> Method;
    bool Waiting = false;
    bool Done = false;
    std::exception_ptr Error;
};

// Lock guards List and every request's Done and Error. Arrived wakes a CheckSynchronize that is
// waiting with a timeout, and Done wakes Synchronize callers. WakePending keeps at most one wake
// message in flight.
struct TSyncQueue {
    std::mutex Lock;
    std::condition_variable Arrived, Done;
    std::deque<std::shared_ptr<TSyncRequest>> List;
    std::atomic<bool> WakePending{false};
    HWND Window = nullptr;
};
TSyncQueue& Sync() {
    static TSyncQueue Q;
    return Q;
}

struct TLiveThreads {
    std::mutex Lock;
    std::condition_variable Ended;
    int Count = 0;
};
TLiveThreads& Live() {
    static TLiveThreads L;
    return L;
}

// Set by Run for the span of Execute and DoTerminate.
thread_local TThread* CurrentThreadObject = nullptr;

bool OnMainThread() {
    DWORD Main = MainThreadID.load();
    return Main != 0 && Main == GetCurrentThreadId();
}

LRESULT SyncWindowProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
    if (Msg == WM_SYNCHRONIZE) {
        // The flag is cleared before draining, so a request that arrives while calls run posts a
        // fresh wake.
        Sync().WakePending = false;
        CheckSynchronize(0);
        return 0;
    }
    return DefWindowProcA(Wnd, Msg, W, L);
}

}  // namespace

// ---- Synchronised calls ------------------------------------------------------
void SetMainThread() {
    // A repeated call updates only the id when the window already exists.
    MainThreadID = GetCurrentThreadId();
    auto& Q = Sync();
    if (Q.Window && IsWindow(Q.Window)) return;
    WNDCLASSA WC{};
    WC.lpfnWndProc = SyncWindowProc;
    WC.lpszClassName = SyncWindowClass;
    RegisterClassA(&WC);
    Q.Window = CreateWindowExA(0, SyncWindowClass, "", WS_POPUP, 0, 0, 0, 0, /*hWndParent=*/nullptr, /*hMenu=*/nullptr,
                               /*hInstance=*/nullptr, /*lpParam=*/nullptr);
    // Requests may have come before the window existed.
    Q.WakePending = false;
    WakeMainThread();
}

void ShutdownThreadSynchronization() {
    auto& Q = Sync();
    if (Q.Window) DestroyWindow(Q.Window);
    Q.Window = nullptr;
}

void WakeMainThread() {
    auto& Q = Sync();
    // With exchange, concurrent wakers post only once. After a failed post the flag is cleared so
    // that a later call retries.
    if (Q.Window && !Q.WakePending.exchange(true)) {
        if (!PostMessageA(Q.Window, WM_SYNCHRONIZE, 0, 0)) Q.WakePending = false;
    }
}

namespace {

// Runs one queued call with the queue's lock let go. A caller waiting for it
// gets its error; otherwise the error, if any, is handed back.
template <class TCall>
std::exception_ptr RunQueuedCall(const TCall& R, std::unique_lock<std::mutex>& G) {
    // The lock is dropped so the call can queue work and producers are not blocked. It is taken
    // again before R's fields are touched.
    G.unlock();
    std::exception_ptr Error;
    try {
        R->Method();
    } catch (...) {
        Error = std::current_exception();
    }
    G.lock();
    // A queued call has no waiter, so its error goes back to the loop that ran it.
    if (!R->Waiting) return Error;
    R->Error = Error;
    R->Done = true;
    // Several threads may wait on Done, and each one checks only its own request's flag.
    Sync().Done.notify_all();
    return nullptr;
}

void ReportQueuedCallError(std::exception_ptr Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "queued call failed: %s\n", E.what());
    } catch (...) {
        std::fprintf(stderr, "queued call failed\n");
    }
}

}  // namespace

// Off the GUI thread nothing runs and the result is false. Requests that arrive while draining are
// run in the same pass, in arrival order.
bool CheckSynchronize(int TimeoutMs) {
    if (!OnMainThread()) return false;
    auto& Q = Sync();
    std::unique_lock<std::mutex> G(Q.Lock);
    if (TimeoutMs > 0 && Q.List.empty())
        Q.Arrived.wait_for(G, std::chrono::milliseconds(TimeoutMs), [&] { return !Q.List.empty(); });
    bool Ran = false;
    while (!Q.List.empty()) {
        auto R = Q.List.front();
        Q.List.pop_front();
        Ran = true;
        if (std::exception_ptr Error = RunQueuedCall(R, G)) {
            // The handler runs unlocked because it may show a box and pump messages.
            G.unlock();
            if (SyncExceptionHandler)
                SyncExceptionHandler(Error);
            else
                ReportQueuedCallError(Error);
            G.lock();
        }
    }
    return Ran;
}

namespace {

// Runs the waiting calls of Thread alone, in order; the others stay queued.
void RunCallsOf(TThread* Thread) {
    auto& Q = Sync();
    std::unique_lock<std::mutex> G(Q.Lock);
    for (;;) {
        // The search restarts from the front each time, so this thread's calls keep their order.
        auto It = std::find_if(Q.List.begin(), Q.List.end(), [Thread](const auto& R) { return R->Thread == Thread; });
        if (It == Q.List.end()) return;
        auto R = *It;
        Q.List.erase(It);
        // Told here, not through the handler: its box would pump messages
        // inside the wait, which takes no other thread's calls.
        if (std::exception_ptr Error = RunQueuedCall(R, G)) ReportQueuedCallError(Error);
    }
}

// The windows of the GUI thread that need it are painted; nothing else is read.
void PaintPending() {
    MSG Msg;
    while (PeekMessageA(&Msg, /*hWnd=*/nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&Msg);
}

}  // namespace

// ---- Thread state ---------------------------------------------------------------
struct TThreadState : TKernelObject {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Finished = false;
    int ReturnValue = 0;
    // The state is never reset, so once finished, every later wait succeeds at once.
    DWORD Wait(DWORD Milliseconds) override {
        std::unique_lock<std::mutex> G(Lock);
        if (Milliseconds == INFINITE) {
            Changed.wait(G, [&] { return Finished; });
            return WAIT_OBJECT_0;
        }
        return Changed.wait_for(G, std::chrono::milliseconds(Milliseconds), [&] { return Finished; })
                   ? WAIT_OBJECT_0
                   : WAIT_TIMEOUT;
    }
};

// The handle refers to the shared state, so waiters keep it alive apart from the TThread object.
TThread::TThread() : FState(std::make_shared<TThreadState>()) { FHandle = RegisterKernelObject(FState); }

TThread::~TThread() {
    if (FThread.joinable()) {
        // The destructor runs on the thread itself when Run deletes a self-freeing thread; that
        // thread cannot join itself.
        if (FThread.get_id() == std::this_thread::get_id()) {
            FThread.detach();
        } else {
            Terminate();
            WaitFor();
            FThread.join();
        }
    }
    // Only non-waiting calls are dropped, so a queued call never runs against a deleted object.
    RemoveQueuedEvents(this);
    if (FHandle) CloseHandle(FHandle);
}

void TThread::Start() {
    // A second Start throws, even after the thread has ended.
    if (FStarted.exchange(true)) throw EThread("Cannot call Start on a running or suspended thread");
    {
        std::lock_guard<std::mutex> G(Live().Lock);
        // The thread is counted before it exists, so WaitForAllEnded cannot miss it.
        ++Live().Count;
    }
    // Run waits for this lock, so FThread is set before the thread can touch it.
    std::lock_guard<std::mutex> G(FState->Lock);
    FThread = std::thread(&TThread::Run, this);
}

bool TThread::Finished() const {
    std::lock_guard<std::mutex> G(FState->Lock);
    return FState->Finished;
}

void TThread::Run(TThread* Self) {
    // This copy keeps the state alive after a self-freeing thread deletes itself below.
    std::shared_ptr<TThreadState> State = Self->FState;
    { std::lock_guard<std::mutex> G(State->Lock); }
    Self->FThreadID = GetCurrentThreadId();
    CurrentThreadObject = Self;
    try {
        Self->Execute();
    } catch (const std::exception& E) {
        // Only the text is kept; the exception does not leave the thread.
        Self->FatalException = E.what();
        Self->FHasFatalException = true;
    } catch (...) {
        Self->FatalException = "unknown exception";
        Self->FHasFatalException = true;
    }
    try {
        Self->DoTerminate();
    } catch (...) {
        // OnTerminate's own failure must not keep the thread from ending.
    }
    // ReturnValue is read before the object may be deleted.
    int Result = Self->ReturnValue;
    HANDLE OwnHandle = nullptr;
    if (Self->FreeOnTerminate) {
        // The object goes first; the handle is signalled only afterwards, so a
        // waiter never sees a half-deleted thread.
        OwnHandle = Self->FHandle;
        Self->FHandle = nullptr;
        // Detaching first makes the destructor skip its wait-and-join branch.
        Self->FThread.detach();
        delete Self;
    }
    CurrentThreadObject = nullptr;
    {
        std::lock_guard<std::mutex> G(State->Lock);
        State->ReturnValue = Result;
        State->Finished = true;
        State->Changed.notify_all();
    }
    if (OwnHandle) CloseHandle(OwnHandle);
    State.reset();
    // The count drops last, after the object and the state reference are gone.
    std::lock_guard<std::mutex> G(Live().Lock);
    --Live().Count;
    Live().Ended.notify_all();
}

int TThread::WaitFor() {
    std::shared_ptr<TThreadState> State = FState;
    // A thread that never started returns its ReturnValue member at once.
    if (!FStarted) return ReturnValue;
    if (CurrentThreadObject == this) throw EThread("A thread cannot wait for itself");
    // The GUI thread polls in 5 ms steps while running queued calls. Otherwise a Synchronize from
    // the thread, such as OnTerminate, would deadlock.
    if (OnMainThread()) {
        // The thread may be waiting for a synchronised call of ours.
        for (;;) {
            {
                std::lock_guard<std::mutex> G(State->Lock);
                if (State->Finished) break;
            }
            CheckSynchronize(5);
        }
    } else {
        State->Wait(INFINITE);
    }
    return State->ReturnValue;
}

int TThread::WaitForOwnCalls() {
    std::shared_ptr<TThreadState> State = FState;
    if (!FStarted) return ReturnValue;
    if (CurrentThreadObject == this) throw EThread("A thread cannot wait for itself");
    if (!OnMainThread()) return WaitFor();
    // Each round runs this thread's calls, waits up to 5 ms for the end, then repaints.
    for (;;) {
        RunCallsOf(this);
        if (State->Wait(5) == WAIT_OBJECT_0) break;
        PaintPending();
    }
    // A queued call of its last moments runs too, as it would have in the loop.
    RunCallsOf(this);
    return State->ReturnValue;
}

void TThread::DoTerminate() {
    // Run waits here until the GUI thread runs a loop that drains synchronised calls.
    if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::Synchronize(const std::function<void()>& Method) { Synchronize(this, Method); }

void TThread::Synchronize(TThread* Thread, const std::function<void()>& Method) {
    // On the GUI thread, or with no GUI thread at all, the call runs here.
    if (MainThreadID.load() == 0 || OnMainThread()) {
        Method();
        return;
    }
    auto R = std::make_shared<TSyncRequest>();
    R->Thread = Thread;
    R->Method = Method;
    R->Waiting = true;
    auto& Q = Sync();
    {
        std::lock_guard<std::mutex> G(Q.Lock);
        Q.List.push_back(R);
        Q.Arrived.notify_all();
    }
    WakeMainThread();
    // If the request finished before the lock was taken again, the predicate is already true.
    std::unique_lock<std::mutex> G(Q.Lock);
    Q.Done.wait(G, [&] { return R->Done; });
    if (R->Error) std::rethrow_exception(R->Error);
}

void TThread::Queue(std::function<void()> Method) { Queue(this, std::move(Method)); }

// Errors from the call go to SyncExceptionHandler, or to standard error, on the GUI thread.
void TThread::Queue(TThread* Thread, std::function<void()> Method) {
    if (MainThreadID.load() == 0 || OnMainThread()) {
        Method();
        return;
    }
    auto R = std::make_shared<TSyncRequest>();
    R->Thread = Thread;
    R->Method = std::move(Method);
    auto& Q = Sync();
    {
        std::lock_guard<std::mutex> G(Q.Lock);
        Q.List.push_back(R);
        Q.Arrived.notify_all();
    }
    WakeMainThread();
}

void TThread::RemoveQueuedEvents(TThread* Thread) {
    auto& Q = Sync();
    std::lock_guard<std::mutex> G(Q.Lock);
    for (auto It = Q.List.begin(); It != Q.List.end();) {
        // Synchronize requests stay, because a thread is blocked on each of them.
        if ((*It)->Thread == Thread && !(*It)->Waiting)
            It = Q.List.erase(It);
        else
            ++It;
    }
}

TThread* TThread::CurrentThread() { return CurrentThreadObject; }

bool TThread::WaitForAllEnded(DWORD Milliseconds) {
    auto& L = Live();
    std::unique_lock<std::mutex> G(L.Lock);
    // Returns true once the count reaches zero; false when the time runs out first.
    return L.Ended.wait_for(G, std::chrono::milliseconds(Milliseconds), [&] { return L.Count == 0; });
}

// ---- Events ---------------------------------------------------------------------------
struct TEventState : TKernelObject {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Signaled = false;
    bool Manual = true;
    DWORD Wait(DWORD Milliseconds) override {
        std::unique_lock<std::mutex> G(Lock);
        auto Ready = [&] { return Signaled; };
        bool Got = true;
        if (Milliseconds == INFINITE)
            Changed.wait(G, Ready);
        else
            Got = Changed.wait_for(G, std::chrono::milliseconds(Milliseconds), Ready);
        if (!Got) return WAIT_TIMEOUT;
        // An auto-reset event consumes the signal, so one waiter passes per SetEvent.
        if (!Manual) Signaled = false;
        return WAIT_OBJECT_0;
    }
};

TEvent::TEvent(bool ManualReset, bool InitialState) : FState(std::make_shared<TEventState>()) {
    FState->Manual = ManualReset;
    FState->Signaled = InitialState;
    FHandle = RegisterKernelObject(FState);
}

TEvent::~TEvent() {
    if (FHandle) CloseHandle(FHandle);
}

void TEvent::SetEvent() {
    std::lock_guard<std::mutex> G(FState->Lock);
    FState->Signaled = true;
    // All waiters wake. For an auto-reset event, the first to reacquire the lock clears the flag,
    // and the rest keep waiting.
    FState->Changed.notify_all();
}

void TEvent::ResetEvent() {
    std::lock_guard<std::mutex> G(FState->Lock);
    FState->Signaled = false;
}

TWaitResult TEvent::WaitFor(DWORD Timeout) {
    // wrAbandoned is never produced here.
    switch (FState->Wait(Timeout)) {
        case WAIT_OBJECT_0: return wrSignaled;
        case WAIT_TIMEOUT: return wrTimeout;
        default: return wrError;
    }
}
