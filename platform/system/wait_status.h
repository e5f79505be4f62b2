// How a child process ended, in the words every part of a run uses for it: the
// tool launchers and the command processor write them on their error stream,
// and the program reads them back (pipeline/failure_cause.h) to say why a run
// failed. Header only: the launchers link nothing of the platform.
#pragma once

#include <sys/wait.h>

#include <cstring>
#include <string>

// "exited with code 1", "ended by signal 9 (Killed)"; "" for a status of 0.
inline std::string DescribeWaitStatus(int Status) {
    if (WIFEXITED(Status)) {
        if (WEXITSTATUS(Status) == 0) return {};
        return "exited with code " + std::to_string(WEXITSTATUS(Status));
    }
    if (WIFSIGNALED(Status)) {
        const int Signal = WTERMSIG(Status);
        const char* Name = strsignal(Signal);
        return "ended by signal " + std::to_string(Signal) + (Name ? std::string(" (") + Name + ")" : std::string());
    }
    return "ended with status " + std::to_string(Status);
}

// The two ways DescribeWaitStatus starts, as the readers look for them.
constexpr const char* WaitStatusExitedText = " exited with code ";
constexpr const char* WaitStatusSignalText = " ended by signal ";
