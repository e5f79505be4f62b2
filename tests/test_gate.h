// A gate a test holds another thread at: a worker (a stand-in drive call, a
// library's callback) passes it only once the test has opened it, so the test
// acts while the work is surely in flight, however fast or loaded the machine
// is. Arrivals are counted so that the test can wait for them. The bound only
// keeps a broken build from hanging: a gate still shut after it lets the
// worker go and fails the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

class TTestGate {
public:
    explicit TTestGate(std::string Name = "the gate", bool Open = false) : FName(std::move(Name)), FOpen(Open) {}

    // On the held thread: counts the arrival and waits until the gate is open.
    void Pass() {
        std::unique_lock<std::mutex> G(FLock);
        ++FArrivals;
        FChanged.notify_all();
        if (!FChanged.wait_for(G, Bound, [this] { return FOpen; }))
            ADD_FAILURE() << FName << " stayed shut; the held thread went on";
    }
    void Open() { Set(true); }
    void Shut() { Set(false); }
    bool IsOpen() {
        std::lock_guard<std::mutex> G(FLock);
        return FOpen;
    }
    int Arrivals() {
        std::lock_guard<std::mutex> G(FLock);
        return FArrivals;
    }
    // On a thread with no messages to handle meanwhile: waits until N threads
    // have arrived; false when the gate was opened first (the work ended
    // without arriving) or the bound ran out.
    bool WaitForArrivals(int N = 1) {
        std::unique_lock<std::mutex> G(FLock);
        FChanged.wait_for(G, Bound, [&] { return FArrivals >= N || FOpen; });
        return FArrivals >= N;
    }

    static constexpr std::chrono::seconds Bound{120};

private:
    void Set(bool Open) {
        {
            std::lock_guard<std::mutex> G(FLock);
            FOpen = Open;
        }
        FChanged.notify_all();
    }
    std::string FName;
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FOpen;
    int FArrivals = 0;
};
