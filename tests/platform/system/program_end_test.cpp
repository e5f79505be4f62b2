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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/system/folder_tree_removal.h"
#include "platform/system/owned_folder.h"
#include "platform/system/process_end.h"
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

// sys_starter running a batch, its first output line read. Ignored: signals it
// is started to ignore, as nohup and a shell's background job do before exec.
struct TStarter {
    TStarter(const std::string& Parent, const std::string& Batch, bool OwnGroup, std::vector<int> Ignored = {},
             const char* Option = nullptr) {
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
        const char* Argv[] = {kStarter.c_str(), Parent.c_str(), Batch.c_str(), Option, nullptr};
        std::vector<struct sigaction> Before(Ignored.size());
        struct sigaction Ignore {};
        Ignore.sa_handler = SIG_IGN;
        for (size_t I = 0; I < Ignored.size(); ++I) ::sigaction(Ignored[I], &Ignore, &Before[I]);
        if (::posix_spawn(&Pid, kStarter.c_str(), &Fa, &At, const_cast<char**>(Argv), environ) != 0) Pid = -1;
        for (size_t I = 0; I < Ignored.size(); ++I) ::sigaction(Ignored[I], &Before[I], nullptr);
        posix_spawn_file_actions_destroy(&Fa);
        posix_spawnattr_destroy(&At);
        ::close(Out[1]);
        OutFd = Out[0];
        if (Pid > 0) {
            PidFd = static_cast<int>(::syscall(SYS_pidfd_open, Pid, 0));
            Folder = ReadLine();
        }
    }
    ~TStarter() {
        if (Pid > 0 && !Collected) {
            ::syscall(SYS_pidfd_send_signal, PidFd, SIGKILL, nullptr, 0);
            int St;
            ::waitpid(Pid, &St, 0);
        }
        if (PidFd >= 0) ::close(PidFd);
        if (OutFd >= 0) ::close(OutFd);
    }
    // Its next line of output ("" when it ended first).
    std::string ReadLine() {
        std::string Line;
        char C;
        pollfd P{OutFd, POLLIN, 0};
        while (::poll(&P, 1, StepMs) > 0 && ::read(OutFd, &C, 1) == 1 && C != '\n') Line += C;
        return Line;
    }
    void Signal(int Sig, bool ToGroup) {
        if (ToGroup)
            ::kill(-Pid, Sig);
        else
            ::syscall(SYS_pidfd_send_signal, PidFd, Sig, nullptr, 0);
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
    int PidFd = -1, OutFd = -1;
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
        // A clean end removes its folders only once its tools have ended: none is left when it has.
        EXPECT_EQ(StillRunning(Tools, C.Signal == SIGKILL ? ToolsEndWithinMs : 0), 0);
        CloseAll(Tools);
        if (C.Signal == SIGKILL) {
            EXPECT_TRUE(IsFolder(S.Folder)) << "nothing of the killed starter ran";
            EXPECT_EQ(RemoveDeadOwnedFolders(Dir.Path, "tessaro-run-"), 1);
        }
        EXPECT_FALSE(Exists(S.Folder));
    }
}

// A signal the program was started to ignore stays ignored: SIGHUP under
// nohup when its terminal closes, SIGINT for a script's background job when
// Ctrl+C is pressed in the script's terminal. The starter and its tools go on;
// a SIGTERM after it ends them as ever (the ignored signal, of a lower number,
// would have been taken first had it been held).
TEST(ProgramEnd, ASignalItWasStartedToIgnoreLeavesItAndItsToolsRunning) {
    const TEndCase Cases[] = {{"SIGHUP under nohup", SIGHUP, false},
                              {"SIGINT to the group of a script's background job", SIGINT, true}};
    for (const TEndCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTempDir Dir;
        const std::string Batch = Dir.Path + "tools.bat";
        WriteText(Batch, "@echo off\r\n\"" + kTool + "\" sleep 600 | \"" + kTool + "\" cat\r\n");
        TStarter S(Dir.Path, Batch, C.ToGroup, {C.Signal});
        ASSERT_GT(S.Pid, 0);
        ASSERT_NE(S.Folder, "") << "the starter did not start its batch";
        std::vector<int> Tools = HoldDescendants(S.Pid, 3);
        ASSERT_EQ(Tools.size(), 3u);
        S.Signal(C.Signal, C.ToGroup);
        S.Signal(SIGTERM, /*ToGroup=*/false);
        const int St = S.WaitEnd();
        ASSERT_NE(St, -1) << "the starter did not end";
        EXPECT_TRUE(WIFSIGNALED(St) && WTERMSIG(St) == SIGTERM) << "wait status " << St;
        EXPECT_EQ(StillRunning(Tools, 0), 0);
        CloseAll(Tools);
        EXPECT_FALSE(Exists(S.Folder));
    }
}

// The main thread sees its tools end as the signal's clean-up kills them, and
// comes to its own end before that clean-up is done: the program still ends
// by the signal, with its folders gone, not with the main thread's status 0.
TEST(ProgramEnd, AMainThatSeesItsToolsKilledLeavesTheEndToTheSignal) {
    TTempDir Dir;
    const std::string Batch = Dir.Path + "tools.bat";
    WriteText(Batch, "@echo off\r\n\"" + kTool + "\" sleep 600\r\n");
    TStarter S(Dir.Path, Batch, /*OwnGroup=*/false, {}, "--end-after-main");
    ASSERT_GT(S.Pid, 0);
    ASSERT_NE(S.Folder, "") << "the starter did not start its batch";
    S.Signal(SIGTERM, /*ToGroup=*/false);
    const int St = S.WaitEnd();
    ASSERT_NE(St, -1) << "the starter did not end";
    EXPECT_TRUE(WIFSIGNALED(St) && WTERMSIG(St) == SIGTERM) << "wait status " << St;
    EXPECT_FALSE(Exists(S.Folder));
}

// A second signal while the clean-up hangs (its folder on a mount gone away)
// ends the program at once, by that signal; its tools were ended before.
TEST(ProgramEnd, ASecondSignalEndsAHungCleanUpAtOnce) {
    TTempDir Dir;
    const std::string Batch = Dir.Path + "tools.bat";
    WriteText(Batch, "@echo off\r\n\"" + kTool + "\" sleep 600\r\n");
    TStarter S(Dir.Path, Batch, /*OwnGroup=*/false, {}, "--hang-in-cleanup");
    ASSERT_NE(S.Folder, "") << "the starter did not start its batch";
    std::vector<int> Tools = HoldDescendants(S.Pid, 2);
    ASSERT_EQ(Tools.size(), 2u);
    S.Signal(SIGTERM, /*ToGroup=*/false);
    ASSERT_EQ(S.ReadLine(), "cleaning");
    EXPECT_EQ(StillRunning(Tools, 0), 0) << "the clean-up began before the tools had ended";
    CloseAll(Tools);
    S.Signal(SIGINT, /*ToGroup=*/false);
    const int St = S.WaitEnd();
    ASSERT_NE(St, -1) << "the second signal did not end the starter";
    EXPECT_TRUE(WIFSIGNALED(St) && WTERMSIG(St) == SIGINT) << "wait status " << St;
    EXPECT_EQ(RemoveDeadOwnedFolders(Dir.Path, "tessaro-run-"), 1) << "the hung clean-up's folder";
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

// A folder swapped for a link as the start's clean-up enters it, and the
// folder its contents were moved to.
std::string gSwapIn, gSwapTarget, gSwapAway;
void SwapFolderForLink(int ParentFd, const char* Name) {
    if (gSwapIn != Name) return;
    gSwapIn.clear();
    ASSERT_EQ(::renameat(ParentFd, Name, AT_FDCWD, gSwapAway.c_str()), 0);
    ASSERT_EQ(::symlinkat(gSwapTarget.c_str(), ParentFd, Name), 0);
}

// The start's clean-up leaves a dead-looking folder of the prefix that another
// user owns (however open it is), and follows no link that another user swaps
// in for a folder inside a dead copy's while it removes it.
TEST(ProgramEnd, ANextStartLeavesOtherUsersFoldersAndFollowsNoLinkSwappedIn) {
    struct TCase {
        const char* Name;
        bool OtherOwner;   // the folder chowned to another user (needs root)
        const char* Swap;  // the folder inside swapped for a link as it is entered
    } Cases[] = {{"another user's open folder", true, nullptr},
                 {"a folder inside swapped for a link", false, "sub"}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        if (C.OtherOwner && ::geteuid() != 0) {
            std::printf("skipped: %s (another owner needs root)\n", C.Name);
            continue;
        }
        TTempDir Dir, Outside;
        WriteText(Outside.Path + "keep.mpg", "x");
        const std::string Folder = Dir.Path + "tessaro-run-left";
        ASSERT_TRUE(fs::create_directories(Folder + "/sub/inner"));
        WriteText(Folder + "/sub/inner/0.mpg", "x");
        if (C.OtherOwner) {
            for (const std::string& P : {Folder, Folder + "/sub", Folder + "/sub/inner", Folder + "/sub/inner/0.mpg"})
                ASSERT_EQ(::chown(P.c_str(), 4242, 4242), 0) << P;
            ASSERT_EQ(::chmod(Folder.c_str(), 0777), 0);
        }
        gSwapIn = C.Swap ? C.Swap : "";
        gSwapTarget = Outside.Folder.Path();
        gSwapAway = Dir.Path + "moved-away";
        TestHookSetFolderTreeStep(SwapFolderForLink);
        const int Removed = RemoveDeadOwnedFolders(Dir.Path, "tessaro-run-");
        TestHookSetFolderTreeStep(nullptr);
        EXPECT_EQ(gSwapIn, "") << "the clean-up never entered " << gSwapIn;
        EXPECT_TRUE(Exists(Outside.Path + "keep.mpg"));
        if (C.OtherOwner) {
            EXPECT_EQ(Removed, 0);
            EXPECT_TRUE(Exists(Folder + "/sub/inner/0.mpg"));
        } else {
            EXPECT_EQ(Removed, 1);
            EXPECT_FALSE(Exists(Folder));
        }
    }
}

// A start while the program's end begins: the end either refuses it or finds
// the child in its table and kills it, never a child that escapes. The end
// comes on another thread just as the start has passed the end's check; the
// starting thread goes on once the ender has either finished or waits for it.
std::atomic<pid_t> gEnderTid{0};
std::atomic<bool> gEnderDone{false};
bool WaitsOnALock(pid_t Tid) {
    std::ifstream In("/proc/self/task/" + std::to_string(Tid) + "/syscall");
    long Nr = -1;
    return (In >> Nr) && Nr == SYS_futex;
}
void EndAsTheChildStarts() {
    TestHookSetSpawnStep(nullptr);
    std::thread([] {
        gEnderTid = static_cast<pid_t>(::syscall(SYS_gettid));
        EndChildProcesses(60000);
        gEnderDone = true;
    }).detach();
    while (!gEnderDone && (gEnderTid == 0 || !WaitsOnALock(gEnderTid))) ::usleep(1000);
}

// Inside a death test: the command started, or the test's process ended with 1.
PROCESS_INFORMATION StartInDeathTest(std::string Cmd) {
    STARTUPINFOA Si{};
    Si.cb = sizeof Si;
    PROCESS_INFORMATION Pi{};
    if (!CreateProcessA(nullptr, Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si, &Pi)) {
        std::fprintf(stderr, "not started\n");
        std::_Exit(1);
    }
    return Pi;
}

TEST(ProgramEndDeathTest, AChildStartedAsTheEndBeginsIsEndedWithTheRest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TestHookSetSpawnStep(EndAsTheChildStarts);
            std::string Cmd = "\"" + kTool + "\" sleep 600";
            STARTUPINFOA Si{};
            Si.cb = sizeof Si;
            const PROCESS_INFORMATION Pi = StartInDeathTest(Cmd);
            int St = 0;
            if (WaitForSingleObject(Pi.hProcess, StepMs) != WAIT_OBJECT_0 || !GetProcessWaitStatus(Pi.hProcess, &St)) {
                std::fprintf(stderr, "the child escaped the end\n");
                std::_Exit(1);
            }
            if (!WIFSIGNALED(St) || WTERMSIG(St) != SIGKILL) {
                std::fprintf(stderr, "the child ended with status %d\n", St);
                std::_Exit(1);
            }
            // Later starts are refused.
            PROCESS_INFORMATION Later{};
            const BOOL Started =
                CreateProcessA(nullptr, Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si, &Later);
            if (Started || GetLastError() != ERROR_SHUTDOWN_IN_PROGRESS) {
                std::fprintf(stderr, "a start after the end was not refused\n");
                std::_Exit(1);
            }
            std::fprintf(stderr, "ended with the rest\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "ended with the rest");
}

// Handles left open at exit (a failed step's, a test's that stopped early) are
// safe there: the static destructors meet no table that is already gone.
[[noreturn]] void LeaveHandlesOpenAndExit() {
    const PROCESS_INFORMATION Pi = StartInDeathTest("\"" + kTool + "\" exit 3");
    // Ended but not collected: its handle's end collects it and takes it out
    // of the children's table.
    const int Fd = static_cast<int>(::syscall(SYS_pidfd_open, Pi.dwProcessId, 0));
    pollfd P{Fd, POLLIN, 0};
    if (Fd < 0 || ::poll(&P, 1, StepMs) != 1) {
        std::fprintf(stderr, "the child did not end\n");
        std::_Exit(1);
    }
    HANDLE Read = nullptr, Write = nullptr;
    if (!CreatePipe(&Read, &Write, nullptr, 0)) std::_Exit(1);
    std::fprintf(stderr, "left open\n");
    std::exit(0);
}

TEST(ProgramEndDeathTest, HandlesLeftOpenAtExitAreSafe) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LeaveHandlesOpenAndExit(), ::testing::ExitedWithCode(0), "left open");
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
