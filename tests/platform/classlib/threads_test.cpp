// Threads, synchronised calls and events, with the GUI thread in a message loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/classlib/threads.h"
#include "platform/system/process.h"
#include "platform/win/winuser.h"

namespace {

// Global gtest environment: SetUp selects the headless screen through TESSARO_SCREEN and then
// calls SetMainThread on the thread that runs the tests, which is the thread every test below
// treats as the GUI thread.
class Env : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("TESSARO_SCREEN", "headless", 1);
        SetMainThread();
    }
    void TearDown() override {
        // Passes only if every TThread has ended within 5000 ms, so a test that leaves a worker
        // running fails here, before thread synchronization is shut down.
        EXPECT_TRUE(TThread::WaitForAllEnded(5000));
        ShutdownThreadSynchronization();
    }
};
// gtest takes ownership of the Env and runs its SetUp once before the first test and its TearDown
// after the last; the pointer exists only so the registration runs during static initialisation.
const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new Env);

// Dispatches messages until Done or 5 s.
bool Pump(const std::function<bool()>& Done) {
    auto End = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    MSG M;
    // Each round checks Done before the deadline, so a condition that already holds returns true
    // at once; then it drains every queued message and blocks for at most 10 ms on new input (zero
    // handles makes this a timed message wait), so Done is re-read at least every 10 ms plus
    // dispatch time.
    while (!Done()) {
        if (std::chrono::steady_clock::now() > End) return false;
        while (PeekMessageA(&M, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&M);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// Runs a caller-supplied body as Execute and passes the thread itself, so the body can call
// Synchronize (made public by the using declaration), Queue, Terminated and set ReturnValue.
class TLambdaThread : public TThread {
public:
    explicit TLambdaThread(std::function<void(TLambdaThread&)> Body) : FBody(std::move(Body)) {}
    using TThread::Synchronize;

protected:
    void Execute() override { FBody(*this); }

private:
    std::function<void(TLambdaThread&)> FBody;
};

// Both the synchronized call and OnTerminate must run on the GUI thread while it dispatches
// messages, and WaitFor must return the ReturnValue the body set.
TEST(Thread, SynchronizeRunsOnTheGuiThreadFromItsMessageLoopAndOnTerminateToo) {
    DWORD Gui = GetCurrentThreadId();
    DWORD SyncRanOn = 0, WorkerId = 0, TerminateRanOn = 0;
    std::atomic<bool> Ended{false};
    TLambdaThread T([&](TLambdaThread& Self) {
        WorkerId = GetCurrentThreadId();
        Self.Synchronize([&] { SyncRanOn = GetCurrentThreadId(); });
        Self.ReturnValue = 42;
    });
    T.OnTerminate = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &T);
        TerminateRanOn = GetCurrentThreadId();
        Ended = true;
    };
    T.Start();
    // OnTerminate runs inside Pump's dispatching, so Ended becomes true only after the worker's
    // Synchronize was served the same way.
    ASSERT_TRUE(Pump([&] { return Ended.load(); }));
    EXPECT_EQ(T.WaitFor(), 42);
    EXPECT_NE(WorkerId, Gui);
    EXPECT_EQ(SyncRanOn, Gui);
    EXPECT_EQ(TerminateRanOn, Gui);
    EXPECT_EQ(WaitForSingleObject(T.Handle(), 0), WAIT_OBJECT_0);
}

// No Pump here: WaitFor on the GUI thread must itself run both Synchronize calls and OnTerminate
// (Runs counts one each, 2 in all). An exception thrown inside a synchronized call is rethrown in
// the worker, and one escaping Execute is kept as FatalException rather than thrown by WaitFor.
TEST(Thread, WaitForOnTheGuiThreadServesSynchronizeAndExceptionsComeBack) {
    std::string Caught;
    int Runs = 0;
    TLambdaThread T([&](TLambdaThread& Self) {
        Self.Synchronize([&] { ++Runs; });
        try {
            Self.Synchronize([] { throw EInvalidOperation("from the GUI"); });
        } catch (const EInvalidOperation& E) {
            Caught = E.Message;
        }
        throw EAbort("worker failed");
    });
    T.OnTerminate = [&](TObject*) { ++Runs; };
    T.Start();
    T.WaitFor();  // would dead-lock if it did not serve the calls
    EXPECT_EQ(Runs, 2);
    EXPECT_EQ(Caught, "from the GUI");
    EXPECT_TRUE(T.HasFatalException());
    EXPECT_EQ(T.FatalException, "worker failed");
    EXPECT_TRUE(T.Finished());
}

// The shape the burning engine uses: the GUI waits in short waits that keep
// messages flowing while a self-freeing worker ends and clears a reference.
TEST(Thread, SelfFreeingThreadEndingWhileTheGuiWaitsIsJoinedWithoutARace) {
    // Twenty rounds, with the worker sleeping 0, 1 or 2 ms (Round % 3), so the worker ends at
    // different points relative to the GUI's 10 ms waits.
    for (int Round = 0; Round < 20; ++Round) {
        std::atomic<TThread*> Worker{nullptr};
        // Static because the local struct's destructor cannot capture locals; it is reset at the
        // start of each round.
        static std::atomic<int> Destroyed;
        Destroyed = 0;
        struct TWorker : TLambdaThread {
            using TLambdaThread::TLambdaThread;
            ~TWorker() override { ++Destroyed; }
        };
        auto* W = new TWorker([&](TLambdaThread& Self) {
            // Leaves a queued call pending, so the worker has GUI work outstanding while it ends.
            Self.Queue([] {});
            std::this_thread::sleep_for(std::chrono::milliseconds(Round % 3));
        });
        // The object deletes itself after ending; OnTerminate clears Worker, which is the
        // condition the pump below waits for.
        W->FreeOnTerminate = true;
        W->OnTerminate = [&](TObject*) { Worker = nullptr; };
        HANDLE H = nullptr;
        // A duplicate handle is independent of the object's own, so the test can still wait on the
        // thread after the self-freeing object is gone.
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), W->Handle(), GetCurrentProcess(), &H, 0, FALSE, 2));
        Worker = W;
        W->Start();
        ASSERT_TRUE(Pump([&] { return Worker.load() == nullptr; }));
        // The handle is signalled only once the object is gone.
        ASSERT_EQ(WaitForSingleObject(H, 5000), WAIT_OBJECT_0);
        // Exactly one destructor per round: the self-freeing path must neither skip the delete nor
        // run it twice.
        EXPECT_EQ(Destroyed.load(), 1);
        CloseHandle(H);
    }
    EXPECT_TRUE(TThread::WaitForAllEnded(5000));
}

// Five calls queued in order from the worker must run on the GUI thread in that order; the worker
// then spins until Terminated, which only the destructor at the end of the block sets.
TEST(Thread, QueuedCallsRunInOrderAndDeletingAThreadStopsIt) {
    std::vector<int> Order;
    {
        TLambdaThread T([&](TLambdaThread& Self) {
            for (int I = 0; I < 5; ++I) Self.Queue([&Order, I] { Order.push_back(I); });
            while (!Self.Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        T.Start();
        ASSERT_TRUE(Pump([&] { return Order.size() == 5; }));
    }  // the destructor terminates and waits
    EXPECT_EQ(Order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// A wait that tears something down runs the waited thread's own calls only,
// in order: another thread's call, queued before the wait, stays queued for
// the loop. A window that needs painting meanwhile is painted (the waited
// thread goes on only once it has been).
std::atomic<int> OwnCallsPaints{0};
// Counts WM_PAINT; BeginPaint and EndPaint validate the update region, so each invalidation yields
// one paint. All other messages go to the default procedure.
LRESULT CountPaints(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
    if (Msg != WM_PAINT) return DefWindowProcA(Wnd, Msg, W, L);
    PAINTSTRUCT Ps;
    BeginPaint(Wnd, &Ps);
    EndPaint(Wnd, &Ps);
    ++OwnCallsPaints;
    return 0;
}

TEST(Thread, WaitForOwnCallsRunsOnlyTheWaitedThreadsCallsAndPaints) {
    WNDCLASSA Class{};
    Class.lpfnWndProc = CountPaints;
    Class.lpszClassName = "OwnCallsPaint";
    RegisterClassA(&Class);
    HWND Wnd = CreateWindowExA(0, "OwnCallsPaint", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, /*hWndParent=*/nullptr,
                               /*hMenu=*/nullptr, /*hInstance=*/nullptr, /*lpParam=*/nullptr);
    ASSERT_NE(Wnd, nullptr);
    // Waits for the paint caused by showing the window, then resets the count so later paints come
    // only from the InvalidateRect inside call 3.
    ASSERT_TRUE(Pump([] { return OwnCallsPaints > 0; }));
    OwnCallsPaints = 0;

    std::atomic<bool> OtherQueued{false};
    bool OtherRan = false;
    TLambdaThread Other([&](TLambdaThread& Self) {
        Self.Queue([&] { OtherRan = true; });
        OtherQueued = true;
    });
    Other.Start();
    while (!OtherQueued) std::this_thread::yield();

    std::vector<int> Own;
    bool Painted = false;
    // Call 3 invalidates the window, and the worker then waits up to 10 s for a paint before its
    // last Synchronize. Painted is therefore true only if the GUI thread paints while blocked in
    // WaitForOwnCalls.
    TLambdaThread Waited([&](TLambdaThread& Self) {
        Self.Synchronize([&] { Own.push_back(1); });
        Self.Queue([&] { Own.push_back(2); });
        Self.Synchronize([&] {
            Own.push_back(3);
            InvalidateRect(Wnd, /*lpRect=*/nullptr, TRUE);
        });
        const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (OwnCallsPaints == 0 && std::chrono::steady_clock::now() < Until) std::this_thread::yield();
        Painted = OwnCallsPaints > 0;
        Self.Synchronize([&] { Own.push_back(4); });
    });
    Waited.Start();
    // Own reading 1, 2, 3, 4 shows that the queued call 2 runs between the synchronous calls, in
    // order.
    Waited.WaitForOwnCalls();
    EXPECT_EQ(Own, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(Painted) << "the window was not painted during the wait";
    EXPECT_FALSE(OtherRan) << "another thread's call ran inside the wait";
    // Other's call stayed queued through the wait; an ordinary message loop runs it.
    EXPECT_TRUE(Pump([&] { return OtherRan; }));
    Other.WaitFor();
    DestroyWindow(Wnd);
}

// The second Start throws EThread; WaitFor then lets the first run end before T is destroyed.
TEST(Thread, StartTwiceIsAnError) {
    TLambdaThread T([](TLambdaThread&) {});
    T.Start();
    EXPECT_THROW(T.Start(), EThread);
    T.WaitFor();
}

// The first event's signal is consumed by a single successful wait, so the next zero-timeout wait
// times out. The second stays signalled across waits until ResetEvent.
TEST(SyncObjects, EventsAndCriticalSections) {
    TEvent Auto(false, false);
    EXPECT_EQ(Auto.WaitFor(0), wrTimeout);
    Auto.SetEvent();
    EXPECT_EQ(WaitForSingleObject(Auto.Handle(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(Auto.WaitFor(0), wrTimeout);  // auto reset
    TEvent Manual(true, true);
    EXPECT_EQ(Manual.WaitFor(0), wrSignaled);
    EXPECT_EQ(Manual.WaitFor(0), wrSignaled);
    Manual.ResetEvent();
    EXPECT_EQ(Manual.WaitFor(10), wrTimeout);

    TCriticalSection CS;
    int Counter = 0;
    // 20000 is reached only if Enter/Leave on the worker and Acquire/Release on the test thread
    // exclude each other; a lost increment leaves the count short.
    TLambdaThread A([&](TLambdaThread&) {
        for (int I = 0; I < 10000; ++I) {
            CS.Enter();
            ++Counter;
            CS.Leave();
        }
    });
    A.Start();
    for (int I = 0; I < 10000; ++I) {
        CS.Acquire();
        ++Counter;
        CS.Release();
    }
    A.WaitFor();
    EXPECT_EQ(Counter, 20000);
}

}  // namespace
