// A seam in the start of a write, for the library's own tests: what happens
// between asking libburn to start a write's writer thread and the write's look
// at whether it started, and what the library counts of writer threads and of
// the drives it holds.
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
    // libburn is not asked: the write is left as a writer thread that could not
    // be created leaves it, its drive spawning for good and nothing announced.
    bool NeverSpawns = false;
    // How long a write's drive may stay spawning before the write fails.
    std::chrono::milliseconds SpawnLimit = std::chrono::seconds(60);
};

// The seam of the writes started from now on; TWriteStartSeam{} is the library's own.
void SetWriteStartSeam(TWriteStartSeam Seam);

// Writer threads over the program's life: started by writes, and known ended.
struct TWriterCounts {
    uint64_t Started = 0, Ended = 0;
};
TWriterCounts WriterCounts();

// Whether the library still holds the drive of a device file ("stdio:/path"):
// grabbed for a handle or for a write.
bool DriveHeld(const std::string& DeviceFile);

}  // namespace burnlib
