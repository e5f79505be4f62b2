#include "pipeline/read_lanes.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace {
using TClock = std::chrono::steady_clock;
}

struct TReadLanes::TShared {
    std::mutex Lock;
    std::condition_variable Changed;
    struct TQueued {
        int64_t Ticket = 0;
        std::function<void()> Work;
        bool First = false;  // starts whatever the lanes hold
    };
    std::deque<TQueued> Waiting;
    std::map<int64_t, TClock::time_point> Running;  // by ticket, as each started
    bool Closing = false;
    int Lanes = 1;
    std::chrono::milliseconds Held{0};
    bool Started = false;
};

TReadLanes::TReadLanes(int Lanes, int64_t HeldMs) : FShared(std::make_shared<TShared>()) {
    FShared->Lanes = std::max(1, Lanes);
    FShared->Held = std::chrono::milliseconds(std::max<int64_t>(0, HeldMs));
    try {
        // Never joined: it holds what it needs, and ends once the lanes close.
        std::thread([S = FShared] { Dispatch(S); }).detach();
        FShared->Started = true;
    } catch (const std::system_error&) {
        // No thread: nothing is read, and each owner treats its files as unreadable.
    }
}

TReadLanes::~TReadLanes() { CloseAndWait(0); }

bool TReadLanes::Started() const { return FShared->Started; }

void TReadLanes::Dispatch(const std::shared_ptr<TShared>& S) {
    std::unique_lock<std::mutex> G(S->Lock);
    for (;;) {
        if (S->Closing) return;
        const TClock::time_point Now = TClock::now();
        // A read past its bound holds its lane no longer.
        int Busy = 0;
        std::optional<TClock::time_point> Next;
        const auto Until = [&Next](TClock::time_point At) { Next = Next ? std::min(*Next, At) : At; };
        for (const auto& [Ticket, At] : S->Running)
            if (Now - At < S->Held) {
                ++Busy;
                Until(At + S->Held);
            }
        bool Again = false;
        for (auto It = S->Waiting.begin(); It != S->Waiting.end();) {
            if (!It->First && Busy >= S->Lanes) {
                ++It;
                continue;
            }
            const int64_t Ticket = It->Ticket;
            auto Read = [S, Ticket, Work = std::move(It->Work)] {
                try {
                    Work();
                } catch (const std::exception&) {
                    // A work tells its own failures; this only keeps its lane's count right.
                }
                std::lock_guard<std::mutex> Ended(S->Lock);
                S->Running.erase(Ticket);
                S->Changed.notify_all();
            };
            It = S->Waiting.erase(It);
            S->Running[Ticket] = Now;
            ++Busy;
            Until(Now + S->Held);
            try {
                std::thread(Read).detach();
            } catch (const std::system_error&) {
                // No thread for it: it is read here, the others waiting meanwhile.
                G.unlock();
                Read();
                G.lock();
                Again = true;
                break;
            }
        }
        if (Again) continue;
        if (Next)
            S->Changed.wait_until(G, *Next);
        else
            S->Changed.wait(G);
    }
}

void TReadLanes::Add(int64_t Ticket, std::function<void()> Work) {
    {
        std::lock_guard<std::mutex> G(FShared->Lock);
        if (FShared->Closing) return;
        FShared->Waiting.push_back({Ticket, std::move(Work), false});
    }
    FShared->Changed.notify_all();
}

void TReadLanes::PutFirst(int64_t Ticket) {
    {
        std::lock_guard<std::mutex> G(FShared->Lock);
        auto& W = FShared->Waiting;
        const auto It = std::find_if(W.begin(), W.end(), [Ticket](const auto& Q) { return Q.Ticket == Ticket; });
        if (It == W.end()) return;
        It->First = true;
    }
    FShared->Changed.notify_all();
}

bool TReadLanes::Remove(int64_t Ticket) {
    TShared::TQueued Gone;
    std::lock_guard<std::mutex> G(FShared->Lock);
    auto& W = FShared->Waiting;
    const auto It = std::find_if(W.begin(), W.end(), [Ticket](const auto& Q) { return Q.Ticket == Ticket; });
    if (It == W.end()) return false;
    Gone = std::move(*It);
    W.erase(It);
    return true;
}

bool TReadLanes::CloseAndWait(int64_t Ms) {
    std::deque<TShared::TQueued> Gone;
    std::unique_lock<std::mutex> G(FShared->Lock);
    FShared->Closing = true;
    Gone.swap(FShared->Waiting);
    FShared->Changed.notify_all();
    return FShared->Changed.wait_for(G, std::chrono::milliseconds(std::max<int64_t>(0, Ms)),
                                     [this] { return FShared->Running.empty(); });
}
