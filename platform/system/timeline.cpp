/*
 * Notes go to the file named by TESSARO_TIMELINE, read from the environment on every call, so
 * Enabled and NoteAt follow the variable as it stands at that moment. The file is opened once per
 * process, from the path seen at the first note, and is then kept open with O_APPEND so each line
 * lands at the end in a single write. Open and write errors share one once-flag, so only the first
 * is printed. EndText and ProgramName only format fields for the lines.
 */
#include "platform/system/timeline.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace timeline {

namespace {

// Fd stays -1 after a failed open, and Opened never retries, so every later note returns early.
struct TTimelineFile {
    std::once_flag Opened;
    int Fd = -1;
    std::once_flag Complained;
};

TTimelineFile& TimelineFile() {
    static TTimelineFile File;
    return File;
}

// An empty value counts as unset.
const char* TimelinePath() {
    const char* Path = std::getenv("TESSARO_TIMELINE");
    return Path && *Path ? Path : nullptr;
}

void ComplainAboutTimeline(const char* Path, int Error) {
    std::call_once(TimelineFile().Complained,
                   [Path, Error] { std::fprintf(stderr, "timeline %s: %s\n", Path, std::strerror(Error)); });
}

}  // namespace

bool Enabled() { return TimelinePath() != nullptr; }

// For example, tv_sec 12 and tv_nsec 500000000 give 12.5.
double Seconds() {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

void Note(const std::string& What) {
    if (Enabled()) NoteAt(Seconds(), What);
}

void NoteAt(double At, const std::string& What) {
    const char* Path = TimelinePath();
    if (!Path) return;
    TTimelineFile& File = TimelineFile();
    std::call_once(File.Opened, [&File, Path] {
        File.Fd = ::open(Path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (File.Fd < 0) ComplainAboutTimeline(Path, errno);
    });
    if (File.Fd < 0) return;
    char Stamp[32];
    // Six decimals keep microseconds: 12.5 becomes "12.500000 ". Length is not positive only on an
    // encoding error; the line then goes out without a stamp.
    const int Length = std::snprintf(Stamp, sizeof Stamp, "%.6f ", At);
    const std::string Line = std::string(Stamp, Length > 0 ? static_cast<size_t>(Length) : 0) + What + "\n";
    ssize_t Written;
    // Only EINTR is retried; the whole line stays in one write call so lines from other processes
    // never interleave with it.
    while ((Written = ::write(File.Fd, Line.data(), Line.size())) < 0 && errno == EINTR) {}
    if (Written < 0)
        ComplainAboutTimeline(Path, errno);
    else if (static_cast<size_t>(Written) != Line.size())
        ComplainAboutTimeline(Path, ENOSPC);  // a short append: the file system is full
}

// A child that exited with 3 gives "exit:3"; a status that is neither exit nor signal, such as a
// stop, gives "unknown".
std::string EndText(bool Known, int WaitStatus) {
    if (!Known) return "unknown";
    if (WIFEXITED(WaitStatus)) return "exit:" + std::to_string(WEXITSTATUS(WaitStatus));
    if (WIFSIGNALED(WaitStatus)) return "signal:" + std::to_string(WTERMSIG(WaitStatus));
    return "unknown";
}

// "/usr/bin/my tool" gives "my tool"; a path ending in '/' gives "".
std::string ProgramName(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

}  // namespace timeline
