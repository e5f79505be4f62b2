#include "run_tool.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/system/starter_tie.h"
#include "platform/system/wait_status.h"

namespace {

pid_t child = -1;
int childFd = -1;  // a pidfd: a signal after the tool was collected reaches nobody else
// Set once the tool's end is seen and before it is collected. Without a pidfd
// (kernels before 5.3) the tool is signalled by its id, which stays its own
// until we, its only reaper, collect it.
volatile sig_atomic_t childEnded = 0;

void Forward(int sig) {
    const int Saved = errno;
    if (childFd >= 0)
        syscall(SYS_pidfd_send_signal, childFd, sig, nullptr, 0);
    else if (!childEnded)
        kill(child, sig);
    errno = Saved;
}

// ffmpeg's last word on a failed run, which says nothing of why.
bool IsClosingSummary(const std::string& Line) { return Line == "Conversion failed!"; }

// Copies the tool's error output to ours until it ends, keeping its last line
// that is not empty (progress lines end in a carriage return) and not a
// closing summary.
void PassErrors(int From, std::string& Last) {
    std::string line;
    char buf[4096];
    for (;;) {
        ssize_t n = read(From, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(2, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += w;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '\n' || buf[i] == '\r') {
                if (line.find_first_not_of(" \t") != std::string::npos && !IsClosingSummary(line)) Last = line;
                line.clear();
            } else {
                line += buf[i];
            }
        }
    }
    if (line.find_first_not_of(" \t") != std::string::npos && !IsClosingSummary(line)) Last = line;
}

}  // namespace

int RunTool(char* const* Argv, std::string* LastErrorLine) {
    // Started by the program or its command processor: we end with it.
    if (!TieToStarter(SIGKILL)) return 128 + SIGKILL;
    int errors[2] = {-1, -1};
    if (LastErrorLine && pipe2(errors, O_CLOEXEC) != 0) LastErrorLine = nullptr;
    // Closed by a successful exec; a failed one writes its errno there first,
    // so that its end is not told a second time as the tool's.
    int started[2] = {-1, -1};
    if (pipe2(started, O_CLOEXEC) != 0) started[0] = started[1] = -1;
    pid_t parent = getpid();
    // Held from before the tool starts until they can be passed on to it: one
    // in between would end the launcher alone, and the tool unasked with it.
    sigset_t forwarded, before;
    sigemptyset(&forwarded);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&forwarded, sig);
    sigprocmask(SIG_BLOCK, &forwarded, &before);
    child = fork();
    if (child < 0) {
        std::fprintf(stderr, "launcher: cannot start %s: %s\n", Argv[0], std::strerror(errno));
        return 127;
    }
    if (child == 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(137);  // the launcher is already gone
        if (LastErrorLine) dup2(errors[1], 2);
        execvp(Argv[0], Argv);
        const int Error = errno;
        std::fprintf(stderr, "launcher: cannot run %s: %s\n", Argv[0], std::strerror(Error));
        if (started[1] >= 0 && write(started[1], &Error, sizeof Error) < 0) {
            // Nothing more to tell: the line above said it.
        }
        _exit(127);
    }
    childFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    struct sigaction sa {};
    sa.sa_handler = Forward;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    bool execFailed = false;
    if (started[1] >= 0) {
        close(started[1]);
        int Error = 0;
        ssize_t n;
        while ((n = read(started[0], &Error, sizeof Error)) < 0 && errno == EINTR) {}
        execFailed = n == static_cast<ssize_t>(sizeof Error);
        close(started[0]);
    }
    if (LastErrorLine) {
        close(errors[1]);
        PassErrors(errors[0], *LastErrorLine);
        close(errors[0]);
    }
    // Seen ended but not collected: a signal forwarded by id until here still
    // reaches the tool (or its remains), never a process that took over the id.
    siginfo_t info {};
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
    childEnded = 1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "launcher: cannot wait for %s: %s\n", Argv[0], std::strerror(errno));
            return 127;
        }
    }
    // How the tool ended, when not with 0: an exit code alone cannot tell a
    // signal from a code, nor which program of the chain it came from.
    const std::string How = DescribeWaitStatus(status);
    if (!How.empty() && !execFailed) std::fprintf(stderr, "launcher: %s %s\n", Argv[0], How.c_str());
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}
