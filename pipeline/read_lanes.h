// Reads of source files beside the window, each on a thread of its own,
// started in the order asked on a few lanes. A read held past its bound (a
// stalled share, a disk spinning up) gives its lane to the next, so one file
// that hangs holds only itself; a read put first (a title whose turn has come)
// starts at once, whatever the lanes hold.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class TReadLanes {
public:
    // Lanes reads at once (at least one), each holding its lane for HeldMs at most.
    TReadLanes(int Lanes, int64_t HeldMs);
    // Nothing more starts; reads under way go on, unwaited, and their threads
    // end on their own with what their works hold.
    ~TReadLanes();
    TReadLanes(const TReadLanes&) = delete;
    TReadLanes& operator=(const TReadLanes&) = delete;

    // False when there is no thread to start reads from: Work never runs.
    bool Started() const;
    // Queues Work (run on a thread of its own) under Ticket, after those queued.
    void Add(int64_t Ticket, std::function<void()> Work);
    // Ticket's read, when queued, starts now; under way or unknown, nothing changes.
    void PutFirst(int64_t Ticket);
    // Ticket's read, when queued, goes (true); under way or unknown, false.
    bool Remove(int64_t Ticket);
    // Nothing more starts; true once no read is under way, false after Ms.
    bool CloseAndWait(int64_t Ms);

private:
    struct TShared;
    static void Dispatch(const std::shared_ptr<TShared>& S);
    std::shared_ptr<TShared> FShared;
};
