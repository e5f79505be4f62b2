// A process that this test did not start, as far as the process tree tells: a
// copy of the system's sleep program under a name of the test's choosing,
// started through an intermediate that ends at once, so that it belongs to no
// process of the test (as a second copy of the program, started from another
// folder, would). The object ends it, through a pidfd, when it goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

class TStrangerProcess {
public:
    // Copies sleep to Path (its folder must exist) and starts it for an hour.
    explicit TStrangerProcess(const std::string& Path) {
        std::error_code Ec;
        std::filesystem::copy_file(SleepProgram(), Path, std::filesystem::copy_options::overwrite_existing, Ec);
        if (Ec || ::chmod(Path.c_str(), 0755) != 0) return;
        int P[2];
        if (::pipe2(P, O_CLOEXEC) != 0) return;
        const pid_t Middle = ::fork();
        if (Middle == 0) {
            // Only calls that are safe in the child of a threaded process.
            const pid_t Grandchild = ::fork();
            if (Grandchild == 0) {
                ::setsid();
                ::execl(Path.c_str(), Path.c_str(), "3600", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            (void)!::write(P[1], &Grandchild, sizeof Grandchild);
            ::_exit(0);
        }
        ::close(P[1]);
        pid_t Id = -1;
        if (Middle > 0) {
            if (::read(P[0], &Id, sizeof Id) != static_cast<ssize_t>(sizeof Id)) Id = -1;
            int Status;
            while (::waitpid(Middle, &Status, 0) < 0 && errno == EINTR) {}
        }
        ::close(P[0]);
        if (Id > 0) {
            FPidFd = static_cast<int>(::syscall(SYS_pidfd_open, Id, 0));
            FPid = Id;
        }
        // Running once its program file is the copy: before that it is the fork.
        // One that never gets there (a minute, only against a hang) counts as not
        // started, so the test fails on it rather than on a name it never had.
        const std::string Want = std::filesystem::canonical(Path, Ec).string();
        for (int I = 0; I < 60000 && Alive() && ExeOf(FPid) != Want; ++I) ::usleep(1000);
        if (Started() && ExeOf(FPid) != Want) {
            ::syscall(SYS_pidfd_send_signal, FPidFd, SIGKILL, nullptr, 0);
            ::close(FPidFd);
            FPidFd = -1;
        }
    }
    TStrangerProcess(const TStrangerProcess&) = delete;
    TStrangerProcess& operator=(const TStrangerProcess&) = delete;
    ~TStrangerProcess() {
        if (FPidFd < 0) return;
        ::syscall(SYS_pidfd_send_signal, FPidFd, SIGKILL, nullptr, 0);
        ::close(FPidFd);
    }

    bool Started() const { return FPidFd >= 0; }
    pid_t Pid() const { return FPid; }
    // Still running (the pidfd turns readable when the process ends).
    bool Alive() const {
        if (FPidFd < 0) return false;
        pollfd P{FPidFd, POLLIN, 0};
        return ::poll(&P, 1, 0) == 0;
    }

private:
    static std::string SleepProgram() {
        for (const char* Candidate : {"/usr/bin/sleep", "/bin/sleep"})
            if (::access(Candidate, X_OK) == 0) return Candidate;
        return "sleep";
    }
    static std::string ExeOf(pid_t Pid) {
        char Buf[4096];
        const ssize_t N = ::readlink(("/proc/" + std::to_string(Pid) + "/exe").c_str(), Buf, sizeof Buf - 1);
        return N > 0 ? std::string(Buf, static_cast<size_t>(N)) : std::string();
    }

    pid_t FPid = -1;
    int FPidFd = -1;
};
