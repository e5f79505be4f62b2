// The end of a program that started tools: its termination signals end its
// children's trees and remove the folders it holds before it ends by the
// signal; SIGKILL leaves no tool either (the command processor ends with its
// starter), only folders that a next start removes, a live copy's staying.
// Children keep running when the thread that started them ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/system/owned_folder.h"
#include "platform/system/process.h"
#include "platform/system/toolhelp.h"
#include "sys_test_util.h"

extern char** environ;

using namespace systest;
namespace fs = std::filesystem;

namespace {

const std::string kTool = SYS_TESTTOOL;
const std::string kStarter = SYS_STARTER;
using Clock = std::chrono::steady_clock;
// The claim: the tools are gone within this of the program's end.
constexpr int ToolsEndWithinMs = 3000;
// Bounds only against a hang.
constexpr int StepMs = 60000;

// sys_starter running a batch, its first output line read.
struct TStarter {
    TStarter(const std::string& Parent, const std::string& Batch, bool OwnGroup) {
        int Out[2];
        if (::pipe2(Out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t Fa;
        posix_spawn_file_actions_init(&Fa);
        posix_spawn_file_actions_adddup2(&Fa, Out[1], 1);
        posix_spawnattr_t At;
        posix_spawnattr_init(&At);
        if (OwnGroup) {
            posix_spawnattr_setflags(&At, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&At, 0);
        }
        const char* Argv[] = {kStarter.c_str(), Parent.c_str(), Batch.c_str(), nullptr};
        if (::posix_spawn(&Pid, kStarter.c_str(), &Fa, &At, const_cast<char**>(Argv), environ) != 0) Pid = -1;
        posix_spawn_file_actions_destroy(&Fa);
        posix_spawnattr_destroy(&At);
        ::close(Out[1]);
        if (Pid > 0) {
            PidFd = static_cast<int>(::syscall(SYS_pidfd_open, Pid, 0));
            char C;
            pollfd P{Out[0], POLLIN, 0};
            while (::poll(&P, 1, StepMs) > 0 && ::read(Out[0], &C, 1) == 1 && C != '\n') Folder += C;
        }
        ::close(Out[0]);
    }
    ~TStarter() {
        if (Pid > 0 && !Collected) {
            ::syscall(SYS_pidfd_send_signal, PidFd, SIGKILL, nullptr, 0);
            int St;
            ::waitpid(Pid, &St, 0);
        }
        if (PidFd >= 0) ::close(PidFd);
    }
    int WaitEnd() {
        pollfd P{PidFd, POLLIN, 0};
        if (::poll(&P, 1, StepMs) <= 0) return -1;
        int St = 0;
        if (::waitpid(Pid, &St, 0) != Pid) return -1;
        Collected = true;
        return St;
    }
    pid_t Pid = -1;
    int PidFd = -1;
    bool Collected = false;
    std::string Folder;
};

// Waits until at least Count processes run below Pid; their pidfds.
std::vector<int> HoldDescendants(pid_t Pid, size_t Count) {
    const auto End = Clock::now() + std::chrono::milliseconds(StepMs);
    std::vector<TProcessLink> Links;
    while (Clock::now() < End) {
        Links = DescendantProcesses(static_cast<DWORD>(Pid));
        if (Links.size() >= Count) break;
        ::usleep(10000);
    }
    std::vector<int> Fds;
    for (const TProcessLink& L : Links) {
        const int Fd = static_cast<int>(::syscall(SYS_pidfd_open, L.Pid, 0));
        if (Fd >= 0) Fds.push_back(Fd);
    }
    return Fds;
}

// How many of the held processes still run after waiting at most Ms for them.
int StillRunning(const std::vector<int>& Fds, int Ms) {
    const auto End = Clock::now() + std::chrono::milliseconds(Ms);
    int Running = 0;
    for (int Fd : Fds) {
        pollfd P{Fd, POLLIN, 0};
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - Clock::now()).count();
        if (::poll(&P, 1, static_cast<int>(Left > 0 ? Left : 0)) <= 0) ++Running;
    }
    return Running;
}

void CloseAll(std::vector<int>& Fds) {
    for (int Fd : Fds) ::close(Fd);
    Fds.clear();
}

struct TEndCase {
    const char* Name;
    int Signal;
    bool ToGroup;  // as a terminal's Ctrl+C: to the program's whole process group
};

TEST(ProgramEnd, ItsToolsEndWithItAndItsFoldersWithItsCleanEnd) {
    const TEndCase Cases[] = {{"SIGKILL", SIGKILL, false},
                              {"SIGINT", SIGINT, false},
                              {"SIGINT to the group", SIGINT, true},
                              {"SIGTERM", SIGTERM, false},
                              {"SIGHUP", SIGHUP, false}};
    for (const TEndCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTempDir Dir;
        // Tools in the command processor's group, as the program's batches run them.
        const std::string Batch = Dir.Path + "tools.bat";
        WriteText(Batch, "@echo off\r\n\"" + kTool + "\" sleep 600 | \"" + kTool + "\" cat\r\n");
        TStarter S(Dir.Path, Batch, C.ToGroup);
        ASSERT_GT(S.Pid, 0);
        ASSERT_NE(S.Folder, "") << "the starter did not start its batch";
        ASSERT_TRUE(IsFolder(S.Folder));
        WriteText(S.Folder + "title.mpg", "x");
        // The command processor and its two commands.
        std::vector<int> Tools = HoldDescendants(S.Pid, 3);
        ASSERT_EQ(Tools.size(), 3u);
        if (C.ToGroup)
            ::kill(-S.Pid, C.Signal);
        else
            ::syscall(SYS_pidfd_send_signal, S.PidFd, C.Signal, nullptr, 0);
        const int St = S.WaitEnd();
        ASSERT_NE(St, -1) << "the starter did not end";
        EXPECT_TRUE(WIFSIGNALED(St) && WTERMSIG(St) == C.Signal) << "wait status " << St;
        EXPECT_EQ(StillRunning(Tools, ToolsEndWithinMs), 0);
        CloseAll(Tools);
        if (C.Signal == SIGKILL) {
            EXPECT_TRUE(IsFolder(S.Folder)) << "nothing of the killed starter ran";
            EXPECT_EQ(RemoveDeadOwnedFolders(Dir.Path, "tessaro-run-"), 1);
        }
        EXPECT_FALSE(Exists(S.Folder));
    }
}

// A dead copy's folder goes, a live copy's (its lock held) stays, and so does
// whatever does not carry the prefix, is no folder, or is a link to one.
TEST(ProgramEnd, ANextStartRemovesOnlyDeadCopiesFolders) {
    TTempDir Dir;
    TTempDir Outside;
    const std::string Batch = Dir.Path + "tools.bat";
    WriteText(Batch, "@echo off\r\n\"" + kTool + "\" sleep 600\r\n");
    TStarter Live(Dir.Path, Batch, /*OwnGroup=*/false);
    TStarter Dead(Dir.Path, Batch, /*OwnGroup=*/false);
    ASSERT_NE(Live.Folder, "");
    ASSERT_NE(Dead.Folder, "");
    ::syscall(SYS_pidfd_send_signal, Dead.PidFd, SIGKILL, nullptr, 0);
    ASSERT_NE(Dead.WaitEnd(), -1);
    // Left by a copy that died before it held a lock at all.
    ASSERT_TRUE(fs::create_directory(Dir.Path + "tessaro-run-unlocked"));
    WriteText(Dir.Path + "tessaro-run-unlocked/0.mpg", "x");
    WriteText(Dir.Path + "tessaro-run-file", "x");
    ASSERT_TRUE(fs::create_directory(Dir.Path + "other-folder"));
    WriteText(Outside.Path + "keep.mpg", "x");
    fs::create_directory_symlink(Outside.Folder.Path(), Dir.Path + "tessaro-run-link");
    EXPECT_EQ(RemoveDeadOwnedFolders(Dir.Path, "tessaro-run-"), 2);
    EXPECT_FALSE(Exists(Dead.Folder));
    EXPECT_FALSE(Exists(Dir.Path + "tessaro-run-unlocked"));
    EXPECT_TRUE(IsFolder(Live.Folder));
    EXPECT_TRUE(Exists(Dir.Path + "tessaro-run-file"));
    EXPECT_TRUE(IsFolder(Dir.Path + "other-folder"));
    EXPECT_TRUE(Exists(Dir.Path + "tessaro-run-link"));
    EXPECT_TRUE(Exists(Outside.Path + "keep.mpg"));
    // This process's own folder is a live one too.
    std::string Error;
    auto Own = TOwnedFolder::Create(Dir.Path, "tessaro-run-", Error);
    ASSERT_TRUE(Own) << Error;
    EXPECT_EQ(RemoveDeadOwnedFolders(Dir.Path, "tessaro-run-"), 0);
    EXPECT_TRUE(IsFolder(Own->Path()));
}

// The folder goes with its object, with what it holds; a link in it is removed,
// never followed.
TEST(OwnedFolder, GoesWithItsObjectAndLeavesALinksTarget) {
    TTempDir Dir, Outside;
    WriteText(Outside.Path + "source.mp4", "x");
    std::string Error;
    auto Folder = TOwnedFolder::Create(Dir.Path, "tessaro-run-", Error);
    ASSERT_TRUE(Folder) << Error;
    const std::string Path = Folder->Path();
    EXPECT_EQ(Path.rfind(Dir.Path + "tessaro-run-", 0), 0u) << Path;
    EXPECT_EQ(Path.back(), '/');
    ASSERT_TRUE(fs::create_directories(Path + "DVD_DISC1/VIDEO_TS"));
    WriteText(Path + "DVD_DISC1/VIDEO_TS/VIDEO_TS.IFO", "x");
    fs::create_symlink(Outside.Path + "source.mp4", Path + "src-0.mp4");
    fs::create_directory_symlink(Outside.Folder.Path(), Path + "linked-folder");
    Folder.reset();
    EXPECT_FALSE(Exists(Path));
    EXPECT_TRUE(Exists(Outside.Path + "source.mp4"));
    // A parent that is no folder: the path and the reason.
    WriteText(Dir.Path + "a-file", "x");
    EXPECT_FALSE(TOwnedFolder::Create(Dir.Path + "a-file", "tessaro-run-", Error));
    EXPECT_NE(Error.find(Dir.Path + "a-file/tessaro-run-"), std::string::npos) << Error;
    EXPECT_NE(Error.find(std::strerror(ENOTDIR)), std::string::npos) << Error;
}

// Children are started on threads that live as long as the program, with a
// priority or without: the command processor ties itself to its starting
// thread, and the end of the thread that asked for the child must not end it.
TEST(ProgramEnd, AChildOutlivesTheThreadThatAskedForIt) {
    for (const DWORD Priority : {DWORD{0}, DWORD{BELOW_NORMAL_PRIORITY_CLASS}}) {
        SCOPED_TRACE(Priority ? "with a priority" : "without a priority");
        TTempDir Dir;
        // The command waits for its input to end, which the test holds.
        const std::string Batch = Dir.Path + "wait.bat";
        WriteText(Batch, "@echo off\r\n\"" + kTool + "\" cat\r\n");
        SECURITY_ATTRIBUTES Sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE InR = nullptr, InW = nullptr;
        ASSERT_TRUE(CreatePipe(&InR, &InW, &Sa, 0));
        PROCESS_INFORMATION Pi{};
        BOOL Started = FALSE;
        pid_t Tid = 0;
        std::mutex M;
        std::condition_variable Cv;
        bool MayEnd = false;
        std::thread Asker([&] {
            Tid = static_cast<pid_t>(::syscall(SYS_gettid));
            std::string Cmd = "\"" + Batch + "\"";
            STARTUPINFOA Si{};
            Si.cb = sizeof Si;
            Si.dwFlags = STARTF_USESTDHANDLES;
            Si.hStdInput = InR;
            Started = CreateProcessA(nullptr, Cmd.data(), nullptr, nullptr, TRUE, Priority, nullptr, nullptr, &Si, &Pi);
            std::unique_lock<std::mutex> G(M);
            Cv.wait(G, [&] { return MayEnd; });
        });
        // The command processor has tied itself once it runs its command.
        std::vector<int> Tree = HoldDescendants(static_cast<pid_t>(::getpid()), 2);
        {
            std::lock_guard<std::mutex> G(M);
            MayEnd = true;
        }
        Cv.notify_one();
        Asker.join();
        ASSERT_TRUE(Started);
        EXPECT_GE(Tree.size(), 2u);
        CloseAll(Tree);
        // Gone from the process's threads: its end, and any signal it sends, is over.
        const std::string Task = "/proc/self/task/" + std::to_string(Tid);
        const auto End = Clock::now() + std::chrono::milliseconds(StepMs);
        while (Exists(Task) && Clock::now() < End) ::usleep(1000);
        ASSERT_FALSE(Exists(Task));
        CloseHandle(InR);
        CloseHandle(InW);
        ASSERT_EQ(WaitForSingleObject(Pi.hProcess, StepMs), WAIT_OBJECT_0);
        DWORD Code = 99;
        ASSERT_TRUE(GetExitCodeProcess(Pi.hProcess, &Code));
        EXPECT_EQ(Code, 0u) << "the child was ended with its asking thread";
        CloseHandle(Pi.hProcess);
        CloseHandle(Pi.hThread);
    }
}

}  // namespace
