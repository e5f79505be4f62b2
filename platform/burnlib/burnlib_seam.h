// Seams for the library's own tests: what happens between asking libburn to
// start a write's writer thread and the write's look at whether it started, an
// erase whose thread never starts, a handle's destroy during its burn, and what
// the library counts of writer threads and of the drives it holds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace burnlib {

struct TWriteStartSeam {
    // Runs on the burning thread, libburn's lock held, right after libburn was
    // asked to start the write. WaitForAnEnd holds it until libburn has
    // announced the end of a writer thread (false when none came within 30 s).
    std::function<void(const std::function<bool()>& WaitForAnEnd)> AfterStart;
    // libburn is not asked: the write or erase is left as a thread that could
    // not be created leaves it, its drive spawning for good and nothing
    // announced. An erase then skips the look at whether the disc can be erased
    // (a pseudo-drive's file cannot).
    bool NeverSpawns = false;
    // How long a write's or an erase's drive may stay spawning before it fails.
    std::chrono::milliseconds SpawnLimit = std::chrono::seconds(60);
};

// The seam of the writes and erases started from now on; TWriteStartSeam{} is
// the library's own.
void SetWriteStartSeam(TWriteStartSeam Seam);

struct TDestroySeam {
    // How long a destroy waits for its handle's burn after cancelling it.
    std::chrono::milliseconds BurnWait = std::chrono::seconds(30);
    // Runs on the destroying thread when a call of the handle's callback is in
    // progress on another thread, before the destroy waits for it to return.
    std::function<void()> WaitingForACall;
};

// The seam of the destroys from now on; TDestroySeam{} is the library's own.
void SetDestroySeam(TDestroySeam Seam);

// Writer threads over the program's life: started by writes, known ended, and
// writes or erases left waiting for a thread that never started, closed once
// libburn accepted a later one on their drive (or, for an erase, its drive
// read idle).
struct TWriterCounts {
    uint64_t Started = 0, Ended = 0, Closed = 0;
};
TWriterCounts WriterCounts();

// Whether the library still holds the drive of a device file ("stdio:/path"):
// grabbed for a handle or for a write.
bool DriveHeld(const std::string& DeviceFile);

}  // namespace burnlib
