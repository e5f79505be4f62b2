// An Xvfb of a test's own, on the display number it picks itself; Start sets
// DISPLAY to it. For tests that need a real X server when none is given: a
// missing Xvfb is a missing tool (require_tool.h), one that does not start a
// failure.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/require_tool.h"

extern char** environ;

namespace xvfbtest {

// What a shell command prints on its standard output, without the last line end.
inline std::string CommandOutput(const std::string& Command) {
    std::string Out;
    if (FILE* P = popen(Command.c_str(), "r")) {
        char Buf[256];
        while (fgets(Buf, sizeof Buf, P)) Out += Buf;
        pclose(P);
    }
    while (!Out.empty() && (Out.back() == '\n' || Out.back() == '\r')) Out.pop_back();
    return Out;
}

// Runs xdotool (at Bin) with the arguments, without a shell; its exit status, or
// -1 when it could not run.
inline int RunXdotool(const std::string& Bin, const std::vector<std::string>& Args) {
    std::vector<std::string> Copy = Args;
    std::string Name = "xdotool";
    std::vector<char*> Argv{Name.data()};
    for (auto& A : Copy) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    pid_t Pid = 0;
    if (posix_spawn(&Pid, Bin.c_str(), nullptr, nullptr, Argv.data(), environ) != 0) return -1;
    int Status = 0;
    waitpid(Pid, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// Moves the X pointer to X, Y through xdotool (at Bin), returning once the
// server has it there; xdotool's exit status, or -1. xdotool's --sync waits
// for the pointer to leave the place it was at: asked for that same place, it
// waits out its bound of 15 s, so no move is sent where the pointer is.
inline int MovePointer(const std::string& Bin, int X, int Y) {
    const std::string At = CommandOutput("'" + Bin + "' getmouselocation --shell 2>/dev/null");
    if (At.rfind("X=" + std::to_string(X) + "\nY=" + std::to_string(Y) + "\n", 0) == 0) return 0;
    return RunXdotool(Bin, {"mousemove", "--sync", std::to_string(X), std::to_string(Y)});
}

class TXvfb {
public:
    // The keyboard does not repeat (-r): a typist starved of the processor
    // on a busy machine holds a key past the repeat delay, which is no user
    // holding it. A test of the repeat turns it on (SetKeyRepeat).
    bool Start(std::string& Why, const std::string& Size = "1280x1024x24") {
        std::string Bin = tooltest::ProgramPath("Xvfb");
        if (Bin.empty()) {
            Why = "Xvfb is not installed and DISPLAY is not set";
            return false;
        }
        // Not inherited by anything else this process starts meanwhile, so
        // that the server's end is the pipe's end of file.
        int Fds[2];
        if (pipe2(Fds, O_CLOEXEC) != 0) {
            Why = "no pipe";
            return false;
        }
        const pid_t Parent = getpid();
        Pid = fork();
        if (Pid == 0) {
            // The server ends with the test, also when the test dies without
            // reaching Stop (an abort, a sanitizer report, a timeout's kill).
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != Parent) _exit(127);
            close(Fds[0]);
            fcntl(Fds[1], F_SETFD, 0);  // the server writes its number here
            std::string Fd = std::to_string(Fds[1]);
            // Without -noreset the server resets whenever its last client
            // leaves, and drops a client that connects meanwhile (a poll with
            // xprop racing a window manager's start). No GLX: nothing the
            // tests start draws with GL, and loading its driver cost each
            // start a tenth of a second of a processor.
            execl(Bin.c_str(), "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", Size.c_str(), "-nolisten", "tcp",
                  "-noreset", "-extension", "GLX", "-r", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(Fds[1]);
        // Until the server has written its number or has ended, however long a
        // busy machine takes to start it (the test's own time limit bounds a
        // server that does neither).
        std::string Number;
        for (;;) {
            char C;
            const ssize_t Got = read(Fds[0], &C, 1);
            if (Got < 0 && errno == EINTR) continue;
            if (Got != 1 || C == '\n') break;
            Number.push_back(C);
        }
        close(Fds[0]);
        if (Number.empty()) {
            Why = "Xvfb did not start";
            Stop();
            return false;
        }
        setenv("DISPLAY", (":" + Number).c_str(), 1);
        return true;
    }
    void Stop() {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
            Pid = -1;
        }
    }
    ~TXvfb() { Stop(); }

private:
    pid_t Pid = -1;
};

}  // namespace xvfbtest
