// A launcher says how its tool ended when not with 0, in the words the
// program reads back, and answers the tool's code (128 + signal when killed).
// The tool is a stand-in script found first on PATH.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_folder.h"

extern char** environ;

namespace {

struct TEnd {
    int Code = -1;
    std::string Err;
};

// Runs Program with Path as PATH; its error stream goes to a file read after.
TEnd RunLauncher(const std::string& Program, const std::string& Path, const std::string& ErrFile) {
    std::vector<std::string> Env = {"PATH=" + Path};
    std::vector<char*> Envp;
    for (auto& E : Env) Envp.push_back(E.data());
    Envp.push_back(nullptr);
    char* Argv[] = {const_cast<char*>(Program.c_str()), const_cast<char*>("-x"), nullptr};
    posix_spawn_file_actions_t Fa;
    posix_spawn_file_actions_init(&Fa);
    posix_spawn_file_actions_addopen(&Fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Fa, 2, ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t Pid;
    TEnd End;
    const int Rc = posix_spawn(&Pid, Program.c_str(), &Fa, nullptr, Argv, Envp.data());
    posix_spawn_file_actions_destroy(&Fa);
    if (Rc != 0) return End;
    int Status = 0;
    while (waitpid(Pid, &Status, 0) < 0) {}
    End.Code = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    std::ifstream In(ErrFile);
    std::stringstream S;
    S << In.rdbuf();
    End.Err = S.str();
    return End;
}

TEST(LauncherEnd, ALauncherSaysHowItsToolEndedWhenNotWithZero) {
    TTempFolder Dir("launcher_end");
    const std::string Bin = Dir / "bin";
    mkdir(Bin.c_str(), 0755);
    const std::string Launcher = std::string(TESSARO_APP_DIR) + "/authora.dll";
    const struct {
        const char* Name;
        const char* Script;  // "": no tool at all
        int Code;
        std::string Err;
    } Cases[] = {
        {"succeeds", "exit 0", 0, ""},
        {"fails", "echo 'ERR: no input' >&2; exit 3", 3, "ERR: no input\nlauncher: dvdauthor exited with code 3\n"},
        {"killed", "kill -9 $$", 137, "launcher: dvdauthor ended by signal 9 (" + std::string(strsignal(9)) + ")\n"},
        {"aborted", "kill -6 $$", 134, "launcher: dvdauthor ended by signal 6 (" + std::string(strsignal(6)) + ")\n"},
        // Told once, as a tool that cannot run, not again as its end.
        {"missing", "", 127, "launcher: cannot run dvdauthor: " + std::string(std::strerror(ENOENT)) + "\n"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Tool = Bin + "/dvdauthor";
        unlink(Tool.c_str());
        if (*C.Script) {
            std::ofstream(Tool) << "#!/bin/sh\n" << C.Script << "\n";
            chmod(Tool.c_str(), 0755);
        }
        const TEnd End = RunLauncher(Launcher, Bin, Dir / "err.txt");
        EXPECT_EQ(End.Code, C.Code);
        EXPECT_EQ(End.Err, C.Err);
    }
}

// Refuses pidfd_open with ENOSYS in the calling process and what it starts,
// as a kernel before 5.3 does. Only calls that are safe after a fork.
bool RefusePidFds() {
    sock_filter Filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog Program{static_cast<unsigned short>(sizeof Filter / sizeof Filter[0]), Filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &Program) == 0;
}

// A termination signal to a launcher reaches its tool, which ends as it
// chooses (here with 42), and the launcher says so: with a pidfd, and without
// one, where the launcher signals the tool by its id until it has collected it.
TEST(LauncherEnd, ALauncherPassesTerminationSignalsToItsTool) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the pidfd refusal is written for x86-64";
#endif
    TTempFolder Dir("launcher_end");
    const std::string Bin = Dir / "bin";
    mkdir(Bin.c_str(), 0755);
    const std::string Launcher = std::string(TESSARO_APP_DIR) + "/authora.dll";
    const std::string Ready = Dir / "ready", Err = Dir / "err.txt";
    {
        // Short sleeps in the foreground: the trap runs after the one under way,
        // and nothing of the tool outlives it (a background child killed before
        // its exec would keep the shell's trap and live on).
        std::ofstream(Bin + "/dvdauthor") << "#!/bin/sh\n"
                                             "trap 'exit 42' TERM INT HUP QUIT\n"
                                             ": > '" << Ready << "'\n"
                                             "while :; do sleep 0.2; done\n";
        chmod((Bin + "/dvdauthor").c_str(), 0755);
    }
    for (const bool PidFds : {true, false}) {
        for (const int Sig : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(PidFds ? "with pidfds, " : "without pidfds, ") + strsignal(Sig));
            unlink(Ready.c_str());
            const std::string Path = "PATH=" + Bin + ":/usr/bin:/bin";
            const int ErrFd = open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(ErrFd, 0);
            const pid_t Pid = fork();
            ASSERT_GE(Pid, 0);
            if (Pid == 0) {
                if (!PidFds && (!RefusePidFds() || syscall(SYS_pidfd_open, getpid(), 0) >= 0 || errno != ENOSYS))
                    _exit(90);
                dup2(ErrFd, 2);
                char* Argv[] = {const_cast<char*>(Launcher.c_str()), const_cast<char*>("-x"), nullptr};
                char* Envp[] = {const_cast<char*>(Path.c_str()), nullptr};
                execve(Launcher.c_str(), Argv, Envp);
                _exit(91);
            }
            close(ErrFd);
            // The tool is at work once it has written its mark.
            const auto End = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            int Status = 0;
            bool Ended = false;
            while (access(Ready.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < End)
                if ((Ended = waitpid(Pid, &Status, WNOHANG) == Pid)) break;
                else usleep(10000);
            ASSERT_FALSE(Ended) << "the launcher ended first, status " << Status;
            ASSERT_EQ(access(Ready.c_str(), F_OK), 0) << "the tool never started";
            kill(Pid, Sig);
            // Bound only against a hang: a signal lost leaves the tool looping.
            const auto Lost = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            bool Reaped = false;
            while (!(Reaped = waitpid(Pid, &Status, WNOHANG) == Pid) && std::chrono::steady_clock::now() < Lost)
                usleep(10000);
            if (!Reaped) {
                kill(Pid, SIGKILL);  // its tool dies with it
                waitpid(Pid, &Status, 0);
                ADD_FAILURE() << "the signal never reached the tool";
                continue;
            }
            EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 42) << "status " << Status;
            std::ifstream In(Err);
            std::stringstream S;
            S << In.rdbuf();
            EXPECT_EQ(S.str(), "launcher: dvdauthor exited with code 42\n");
        }
    }
}

}  // namespace
