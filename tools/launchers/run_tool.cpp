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

namespace {

pid_t child = -1;
int childFd = -1;  // a pidfd: a signal after the tool was collected reaches nobody else

void Forward(int sig) {
    if (childFd >= 0) syscall(SYS_pidfd_send_signal, childFd, sig, nullptr, 0);
}

// Copies the tool's error output to ours until it ends, keeping its last line
// that is not empty (progress lines end in a carriage return).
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
                if (line.find_first_not_of(" \t") != std::string::npos) Last = line;
                line.clear();
            } else {
                line += buf[i];
            }
        }
    }
    if (line.find_first_not_of(" \t") != std::string::npos) Last = line;
}

}  // namespace

int RunTool(char* const* Argv, std::string* LastErrorLine) {
    // Started by the program or its command processor: we end with it.
    if (!TieToStarter(SIGKILL)) return 128 + SIGKILL;
    int errors[2] = {-1, -1};
    if (LastErrorLine && pipe2(errors, O_CLOEXEC) != 0) LastErrorLine = nullptr;
    pid_t parent = getpid();
    child = fork();
    if (child < 0) {
        std::fprintf(stderr, "launcher: cannot start %s: %s\n", Argv[0], std::strerror(errno));
        return 127;
    }
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(137);  // the launcher is already gone
        if (LastErrorLine) dup2(errors[1], 2);
        execvp(Argv[0], Argv);
        std::fprintf(stderr, "launcher: cannot run %s: %s\n", Argv[0], std::strerror(errno));
        _exit(127);
    }
    childFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    struct sigaction sa {};
    sa.sa_handler = Forward;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
    if (LastErrorLine) {
        close(errors[1]);
        PassErrors(errors[0], *LastErrorLine);
        close(errors[0]);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}
