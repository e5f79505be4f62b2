// The program ended from outside in the middle of a conversion, and two copies
// of it at work at once. The program is the test driver ui_run_driver: the
// program's own start on the headless screen with a list and its Burn pressed,
// the real launchers, command processor and tools below it. However it ends
// (SIGKILL, SIGINT to it or to its process group as Ctrl+C sends it, SIGTERM,
// SIGHUP) no tool of its tree outlives it by more than a moment, and no run
// folder of it is left once the next copy has started. Two copies burning
// different clips at once each burn their own titles at their lengths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "platform/system/toolhelp.h"
#include "tests/require_tool.h"
#include "tests/shared_clips.h"
#include "tests/temp_folder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The claim: the tools are gone within this of the program's end.
constexpr auto ToolsEndWithin = std::chrono::seconds(3);
// Waits have no bound of their own: a busy machine just takes longer, and a hang
// ends at the test's time-out, which names the step it was in.

std::string Slashed(const std::string& P) { return P.back() == '/' ? P : P + "/"; }

// A running copy of the program, its standard input and output held by the
// test. Ignored: signals it is started to ignore, as nohup and a script's
// background job start it (ignored before the exec, kept through it).
class TProgram {
public:
    TProgram(const std::vector<std::string>& Args, const std::map<std::string, std::string>& Env, bool OwnGroup,
             const std::vector<int>& Ignored = {}) {
        int In[2], Out[2];
        if (::pipe2(In, O_CLOEXEC) != 0 || ::pipe2(Out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t Fa;
        posix_spawn_file_actions_init(&Fa);
        posix_spawn_file_actions_adddup2(&Fa, In[0], 0);
        posix_spawn_file_actions_adddup2(&Fa, Out[1], 1);
        posix_spawnattr_t At;
        posix_spawnattr_init(&At);
        if (OwnGroup) {
            posix_spawnattr_setflags(&At, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&At, 0);
        }
        std::vector<std::string> Envs;
        for (char** E = environ; *E; ++E) {
            const std::string V = *E;
            if (!Env.count(V.substr(0, V.find('=')))) Envs.push_back(V);
        }
        for (const auto& [K, V] : Env) Envs.push_back(K + "=" + V);
        std::vector<char*> Argv, Envp;
        const std::string Program = UI_RUN_DRIVER;
        Argv.push_back(const_cast<char*>(Program.c_str()));
        for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
        Argv.push_back(nullptr);
        for (const std::string& E : Envs) Envp.push_back(const_cast<char*>(E.c_str()));
        Envp.push_back(nullptr);
        std::vector<struct sigaction> Before(Ignored.size());
        struct sigaction Ignore {};
        Ignore.sa_handler = SIG_IGN;
        for (size_t I = 0; I < Ignored.size(); ++I) ::sigaction(Ignored[I], &Ignore, &Before[I]);
        if (::posix_spawn(&FPid, Program.c_str(), &Fa, &At, Argv.data(), Envp.data()) != 0) FPid = -1;
        for (size_t I = 0; I < Ignored.size(); ++I) ::sigaction(Ignored[I], &Before[I], nullptr);
        posix_spawn_file_actions_destroy(&Fa);
        posix_spawnattr_destroy(&At);
        ::close(In[0]);
        ::close(Out[1]);
        FIn = In[1];
        FOut = Out[0];
        if (FPid > 0) FPidFd = static_cast<int>(::syscall(SYS_pidfd_open, FPid, 0));
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;
    ~TProgram() {
        if (FPid > 0 && !FCollected) {
            ::syscall(SYS_pidfd_send_signal, FPidFd, SIGKILL, nullptr, 0);
            int St;
            ::waitpid(FPid, &St, 0);
        }
        for (int Fd : {FIn, FOut, FPidFd})
            if (Fd >= 0) ::close(Fd);
    }

    pid_t Pid() const { return FPid; }
    bool Running() const {
        pollfd P{FPidFd, POLLIN, 0};
        return FPidFd >= 0 && ::poll(&P, 1, 0) == 0;
    }
    // The next line beginning with Word ("converting ..."), its rest; lines
    // before it go to Passed. Empty when the program ended without it.
    std::string Await(const std::string& Word, std::vector<std::string>* Passed = nullptr) {
        for (;;) {
            const size_t Nl = FBuffer.find('\n');
            if (Nl != std::string::npos) {
                const std::string Line = FBuffer.substr(0, Nl);
                FBuffer.erase(0, Nl + 1);
                if (Line.rfind(Word + " ", 0) == 0) return Line.substr(Word.size() + 1);
                if (Line == Word) return Line;
                if (Passed) Passed->push_back(Line);
                continue;
            }
            // Its output, or its end: a tool it left running may hold the pipe open.
            pollfd P[2] = {{FOut, POLLIN, 0}, {FPidFd, POLLIN, 0}};
            if (::poll(P, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return {};
            }
            if (!(P[0].revents & (POLLIN | POLLHUP))) return {};  // ended with nothing more written
            char Buf[4096];
            const ssize_t N = ::read(FOut, Buf, sizeof Buf);
            if (N <= 0) return {};
            FBuffer.append(Buf, static_cast<size_t>(N));
        }
    }
    void OpenGate() { (void)!::write(FIn, "\n", 1); }
    // To the program, or to its whole process group as a terminal's Ctrl+C.
    void Signal(int Sig, bool ToGroup) {
        if (ToGroup)
            ::kill(-FPid, Sig);  // a group of our child's, which is not collected yet
        else
            ::syscall(SYS_pidfd_send_signal, FPidFd, Sig, nullptr, 0);
    }
    // Waits for the end and answers the wait status; -1 when it cannot be read.
    int WaitEnd() {
        pollfd P{FPidFd, POLLIN, 0};
        while (::poll(&P, 1, -1) < 0)
            if (errno != EINTR) return -1;
        int St = 0;
        if (::waitpid(FPid, &St, 0) != FPid) return -1;
        FCollected = true;
        return St;
    }

private:
    pid_t FPid = -1;
    int FPidFd = -1, FIn = -1, FOut = -1;
    bool FCollected = false;
    std::string FBuffer;
};

std::string ExeName(pid_t Pid) {
    std::error_code Ec;
    const fs::path Exe = fs::read_symlink("/proc/" + std::to_string(Pid) + "/exe", Ec);
    return Ec ? std::string("?") : Exe.filename().string();
}

// What a process still alive is at: its state, nice value, pending and
// blocked signals and where it sleeps in the kernel.
std::string HowItStands(pid_t Pid) {
    const std::string Proc = "/proc/" + std::to_string(Pid) + "/";
    std::string Out;
    std::ifstream Stat(Proc + "stat");
    std::string StatLine;
    std::getline(Stat, StatLine);
    const size_t Close = StatLine.rfind(')');
    if (Close != std::string::npos) {
        std::istringstream F(StatLine.substr(Close + 2));
        std::vector<std::string> V{std::istream_iterator<std::string>(F), {}};
        if (V.size() > 16) Out += "state " + V[0] + " nice " + V[16];
    }
    std::ifstream Status(Proc + "status");
    for (std::string L; std::getline(Status, L);)
        if (L.rfind("SigPnd:", 0) == 0 || L.rfind("ShdPnd:", 0) == 0 || L.rfind("SigBlk:", 0) == 0 ||
            L.rfind("SigCgt:", 0) == 0)
            Out += " " + L;
    std::ifstream Wchan(Proc + "wchan");
    std::string W;
    std::getline(Wchan, W);
    return Out + " wchan " + W;
}

// Every process below Pid, each held by a pidfd opened while its parent still
// was the one the walk saw (so the pidfd names that process).
struct THeld {
    int Pid, Fd;
    std::string Name;
};
std::vector<THeld> HoldTree(pid_t Pid) {
    std::vector<THeld> Out;
    for (const TProcessLink& L : DescendantProcesses(static_cast<DWORD>(Pid))) {
        const int Fd = static_cast<int>(::syscall(SYS_pidfd_open, L.Pid, 0));
        if (Fd < 0) continue;
        Out.push_back({static_cast<int>(L.Pid), Fd, ExeName(static_cast<pid_t>(L.Pid))});
    }
    return Out;
}

bool Ended(const THeld& H) {
    pollfd P{H.Fd, POLLIN, 0};
    return ::poll(&P, 1, 0) > 0;
}

// Waits until every held process has ended, at most Within; the names of those
// still alive then.
std::string AliveAfter(const std::vector<THeld>& Tree, std::chrono::milliseconds Within) {
    const auto End = Clock::now() + Within;
    for (const THeld& H : Tree) {
        pollfd P{H.Fd, POLLIN, 0};
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - Clock::now()).count();
        ::poll(&P, 1, static_cast<int>(std::max<long long>(Left, 0)));
    }
    std::string Alive;
    for (const THeld& H : Tree)
        if (!Ended(H)) Alive += " " + H.Name + "(" + std::to_string(H.Pid) + " " + HowItStands(H.Pid) + ")";
    return Alive;
}

void Release(std::vector<THeld>& Tree) {
    for (const THeld& H : Tree) ::close(H.Fd);
    Tree.clear();
}

std::vector<std::string> FoldersNamed(const std::string& Parent, const std::string& Prefix) {
    std::vector<std::string> Out;
    std::error_code Ec;
    for (const auto& E : fs::directory_iterator(Parent, Ec))
        if (E.path().filename().string().rfind(Prefix, 0) == 0) Out.push_back(Slashed(E.path().string()));
    return Out;
}

class ProgramEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& [Tool, Package] : std::vector<std::pair<const char*, const char*>>{{"ffmpeg", "ffmpeg"},
                                                                                            {"jpeg2yuv", "mjpegtools"},
                                                                                            {"mpeg2enc", "mjpegtools"},
                                                                                            {"mplex", "mjpegtools"},
                                                                                            {"spumux", "dvdauthor"},
                                                                                            {"dvdauthor", "dvdauthor"},
                                                                                            {"lsdvd", "lsdvd"}})
            REQUIRE_PROGRAM(Tool, Package);
        Root = Scratch.Slashed();
        App = Root + "app/";
        // The shipped language file, whose filters let the clips into the list.
        fs::create_directories(App);
        fs::copy(std::string(TESSARO_APP_DIR) + "/langs", App + "langs", fs::copy_options::recursive);
        fs::create_directories(Root + "tmp");
        fs::create_directories(Root + "src");
        // Both copies of a user: one data folder, so one temporary folder.
        TempDir = Root + "data/Quillon/";
    }
    std::map<std::string, std::string> Env(const std::string& Recorder = "") const {
        std::map<std::string, std::string> E = {{"TESSARO_SCREEN", "headless"},
                                                {"XDG_DATA_HOME", Root + "data"},
                                                {"XDG_CONFIG_HOME", Root + "config"},
                                                {"TMPDIR", Root + "tmp"}};
        if (!Recorder.empty()) {
            fs::create_directories(Recorder);
            E["TESSARO_RECORDER_DIR"] = Recorder;
        }
        return E;
    }
    std::vector<std::string> Args(std::vector<std::string> Extra) const {
        Extra.insert(Extra.begin(), {App, std::string(TESSARO_APP_DIR) + "/"});
        return Extra;
    }
    std::string Clip(const std::string& Name, int Seconds) const {
        const std::string Path = Root + "src/" + Name;
        const std::string S = std::to_string(Seconds);
        const std::string Cmd =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=176x144:rate=25:duration=" + S +
            " -f lavfi -i sine=frequency=440:duration=" + S + " -c:v mpeg4 -c:a aac -shortest '" + sharedclips::Out +
            "'";
        EXPECT_TRUE(sharedclips::MakeClip(Cmd, Path)) << Cmd;
        return Path;
    }
    // The first title's output in a run folder: the title itself, or its first
    // piece where it is made in pieces.
    static bool TitleBegun(const std::string& RunDir) {
        return fs::exists(RunDir + "0.mpg") || fs::exists(RunDir + "0-0.m2v");
    }
    // A converter (ffmpeg) at work below the program, its title begun in the run folder.
    static bool Converting(const TProgram& Program, const std::string& RunDir) {
        // A cap only so that a run that never shows one fails instead of holding the test.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (Program.Running() && std::chrono::steady_clock::now() < Deadline) {
            bool Ffmpeg = false;
            for (const TProcessLink& L : DescendantProcesses(static_cast<DWORD>(Program.Pid())))
                Ffmpeg = Ffmpeg || ExeName(static_cast<pid_t>(L.Pid)) == "ffmpeg";
            if (Ffmpeg && TitleBegun(RunDir)) return true;
            ::usleep(20000);
        }
        return false;
    }

    TTempFolder Scratch{"program-end"};
    std::string Root, App, TempDir;
};

struct TEndCase {
    const char* Name;
    int Signal;
    bool ToGroup;
};

class ProgramEndBySignal : public ProgramEnd, public ::testing::WithParamInterface<TEndCase> {};

TEST_P(ProgramEndBySignal, LeavesNoToolAndTheNextStartNoRunFolder) {
    const TEndCase& C = GetParam();
    // Long enough that the converters are still at work when the program ends.
    const std::vector<std::string> Clips = {Clip("a.mp4", 120), Clip("b.mp4", 120)};
    std::vector<std::string> Passed;
    std::string RunDir, Images;
    {
        TProgram P(Args({"--gate", Clips[0], Clips[1]}), Env(), /*OwnGroup=*/C.ToGroup);
        ASSERT_GT(P.Pid(), 0);
        ASSERT_NE(P.Await("started"), "") << "the program did not start";
        RunDir = P.Await("converting", &Passed);
        ASSERT_NE(RunDir, "") << "no conversion began:" << ::testing::PrintToString(Passed);
        ASSERT_EQ(fs::path(RunDir).parent_path().parent_path().string() + "/", TempDir);
        ASSERT_TRUE(Converting(P, RunDir)) << "no converter at work";
        const auto ImageFolders = FoldersNamed(Root + "tmp", "tessaro-images-");
        ASSERT_EQ(ImageFolders.size(), 1u) << "the image library's folder of the program";
        Images = ImageFolders[0];

        std::vector<THeld> Tree = HoldTree(P.Pid());
        std::string Names;
        for (const THeld& H : Tree) Names += " " + H.Name;
        ASSERT_NE(Names.find("tessaro-cmd"), std::string::npos) << Names;
        ASSERT_NE(Names.find("moxilon.dll"), std::string::npos) << Names;
        P.Signal(C.Signal, C.ToGroup);
        const int St = P.WaitEnd();
        ASSERT_NE(St, -1) << "the program did not end";
        EXPECT_TRUE(WIFSIGNALED(St) && WTERMSIG(St) == C.Signal) << "wait status " << St;
        EXPECT_EQ(AliveAfter(Tree, ToolsEndWithin), "") << "tools of the program still running (of" << Names << ")";
        Release(Tree);
    }
    if (C.Signal == SIGKILL) {
        // Nothing of the program ran: its folders stay until a next start.
        EXPECT_TRUE(fs::exists(RunDir));
        EXPECT_TRUE(fs::exists(Images));
    } else {
        EXPECT_FALSE(fs::exists(RunDir)) << "the run's folder is left";
        EXPECT_FALSE(fs::exists(Images)) << "the image library's files are left";
    }
    TProgram Next(Args({}), Env(), /*OwnGroup=*/false);
    ASSERT_NE(Next.Await("started"), "") << "the next start did not start";
    EXPECT_EQ(FoldersNamed(TempDir, "tessaro-run-"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(Images));
    EXPECT_EQ(FoldersNamed(Root + "tmp", "tessaro-images-").size(), 1u) << "the next start's own";
    Next.Signal(SIGTERM, /*ToGroup=*/false);
    EXPECT_NE(Next.WaitEnd(), -1);
    EXPECT_EQ(FoldersNamed(Root + "tmp", "tessaro-images-"), std::vector<std::string>{});
}

const TEndCase EndCases[] = {
    {"Sigkill", SIGKILL, false}, {"Sigint", SIGINT, false}, {"CtrlCToItsProcessGroup", SIGINT, true},
    {"Sigterm", SIGTERM, false}, {"Sighup", SIGHUP, false},
};

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndBySignal, ::testing::ValuesIn(EndCases),
                         [](const ::testing::TestParamInfo<TEndCase>& I) { return std::string(I.param.Name); });

// Started to ignore a termination signal, the program keeps ignoring it: under
// nohup, the SIGHUP of its terminal closing; as a script's background job, the
// SIGINT of a Ctrl+C in the script's terminal (to its whole process group).
// Its run goes on through the signal to the end, and it ends with 0.
class ProgramStartedToIgnore : public ProgramEnd, public ::testing::WithParamInterface<TEndCase> {};

TEST_P(ProgramStartedToIgnore, TheSignalLeavesItsRunGoingAndItEndsWithZero) {
    const TEndCase& C = GetParam();
    const std::string A = Clip("a.mp4", 2);
    TProgram P(Args({"--gate", "--exit", A}), Env(Root + "disc/"), /*OwnGroup=*/C.ToGroup, {C.Signal});
    ASSERT_GT(P.Pid(), 0);
    ASSERT_NE(P.Await("started"), "") << "the program did not start";
    const std::string RunDir = P.Await("converting");
    ASSERT_NE(RunDir, "") << "no conversion began";
    // The conversion dialog holds at the gate until the signal has been sent.
    P.Signal(C.Signal, C.ToGroup);
    P.OpenGate();
    std::vector<std::string> Boxes;
    const bool RunEnded = P.Await("ended", &Boxes) == "ended";
    std::string Told;
    for (const std::string& B : Boxes) Told += "\n  " + B;
    EXPECT_TRUE(RunEnded) << "the run did not end:" << Told;
    const int St = P.WaitEnd();
    EXPECT_TRUE(WIFEXITED(St) && WEXITSTATUS(St) == 0) << "wait status " << St << Told;
    std::error_code Ec;
    EXPECT_FALSE(fs::is_empty(Root + "disc/", Ec)) << "no disc image:" << Told;
    EXPECT_EQ(FoldersNamed(TempDir, "tessaro-run-"), std::vector<std::string>{});
}

const TEndCase IgnoredCases[] = {
    {"SighupUnderNohup", SIGHUP, false},
    {"SigintToTheGroupOfAScriptsBackgroundJob", SIGINT, true},
};

INSTANTIATE_TEST_SUITE_P(Ignored, ProgramStartedToIgnore, ::testing::ValuesIn(IgnoredCases),
                         [](const ::testing::TestParamInfo<TEndCase>& I) { return std::string(I.param.Name); });

// A copy killed beside one at work: the next start removes the dead copy's run
// folder and leaves the live one's, whose converters go on.
TEST_F(ProgramEnd, ANextStartRemovesADeadCopysRunFolderOnly) {
    const std::string A = Clip("a.mp4", 120), B = Clip("b.mp4", 120);
    TProgram Live(Args({"--gate", A}), Env(), /*OwnGroup=*/false);
    TProgram Dead(Args({"--gate", B}), Env(), /*OwnGroup=*/false);
    ASSERT_NE(Live.Await("started"), "");
    ASSERT_NE(Dead.Await("started"), "");
    const std::string LiveRun = Live.Await("converting"), DeadRun = Dead.Await("converting");
    ASSERT_NE(LiveRun, "");
    ASSERT_NE(DeadRun, "");
    EXPECT_NE(LiveRun, DeadRun);
    ASSERT_TRUE(Converting(Live, LiveRun));
    ASSERT_TRUE(Converting(Dead, DeadRun));
    std::vector<THeld> DeadTree = HoldTree(Dead.Pid());
    Dead.Signal(SIGKILL, /*ToGroup=*/false);
    ASSERT_NE(Dead.WaitEnd(), -1);
    EXPECT_EQ(AliveAfter(DeadTree, ToolsEndWithin), "");
    Release(DeadTree);

    TProgram Next(Args({}), Env(), /*OwnGroup=*/false);
    ASSERT_NE(Next.Await("started"), "");
    EXPECT_FALSE(fs::exists(DeadRun)) << "the dead copy's run folder is left";
    EXPECT_TRUE(TitleBegun(LiveRun)) << "the live copy's title was removed";
    Live.Signal(SIGINT, /*ToGroup=*/false);
    EXPECT_NE(Live.WaitEnd(), -1);
    EXPECT_FALSE(fs::exists(LiveRun));
    Next.Signal(SIGTERM, /*ToGroup=*/false);
    EXPECT_NE(Next.WaitEnd(), -1);
}

// "Title: 01, Length: 00:00:02.000 ..." lines of lsdvd, in seconds.
std::vector<double> TitleLengths(const std::string& Image, std::string& Raw) {
    Raw.clear();
    if (FILE* P = ::popen(("lsdvd '" + Image + "' 2>/dev/null").c_str(), "r")) {
        char Buf[4096];
        size_t N;
        while ((N = std::fread(Buf, 1, sizeof Buf, P)) > 0) Raw.append(Buf, N);
        ::pclose(P);
    }
    std::vector<double> Out;
    for (size_t At = Raw.find("Title: "); At != std::string::npos; At = Raw.find("Title: ", At + 1)) {
        int No = 0, H = 0, M = 0, S = 0, Ms = 0;
        if (std::sscanf(Raw.c_str() + At, "Title: %d, Length: %d:%d:%d.%d", &No, &H, &M, &S, &Ms) == 5)
            Out.push_back(H * 3600 + M * 60 + S + Ms / 1000.0);
    }
    return Out;
}

// Two copies of one user burn different clips at once, both converting at the
// same time in the one temporary folder: each image holds its own titles.
TEST_F(ProgramEnd, TwoCopiesBurnTheirOwnClipsAtOnce) {
    const std::vector<int> LengthsA = {3, 5}, LengthsB = {4, 2, 6};
    std::vector<std::string> ClipsA, ClipsB;
    for (size_t I = 0; I < LengthsA.size(); ++I) ClipsA.push_back(Clip("a" + std::to_string(I) + ".mp4", LengthsA[I]));
    for (size_t I = 0; I < LengthsB.size(); ++I) ClipsB.push_back(Clip("b" + std::to_string(I) + ".mp4", LengthsB[I]));
    auto ArgsOf = [&](const std::vector<std::string>& Clips) {
        std::vector<std::string> A = {"--gate", "--exit"};
        A.insert(A.end(), Clips.begin(), Clips.end());
        return Args(A);
    };
    TProgram CopyA(ArgsOf(ClipsA), Env(Root + "discA/"), /*OwnGroup=*/false);
    TProgram CopyB(ArgsOf(ClipsB), Env(Root + "discB/"), /*OwnGroup=*/false);
    ASSERT_NE(CopyA.Await("started"), "");
    ASSERT_NE(CopyB.Await("started"), "");
    // Both converting at once: each holds its dialog until both are.
    const std::string RunA = CopyA.Await("converting"), RunB = CopyB.Await("converting");
    ASSERT_NE(RunA, "");
    ASSERT_NE(RunB, "");
    EXPECT_NE(RunA, RunB);
    EXPECT_TRUE(fs::exists(RunA) && fs::exists(RunB));
    CopyA.OpenGate();
    CopyB.OpenGate();
    std::vector<std::string> BoxesA, BoxesB;
    const bool EndedA = CopyA.Await("ended", &BoxesA) == "ended", EndedB = CopyB.Await("ended", &BoxesB) == "ended";
    auto Join = [](const std::vector<std::string>& L) {
        std::string S;
        for (const std::string& X : L) S += "\n  " + X;
        return S;
    };
    ASSERT_TRUE(EndedA) << Join(BoxesA);
    ASSERT_TRUE(EndedB) << Join(BoxesB);
    EXPECT_EQ(CopyA.WaitEnd(), 0);
    EXPECT_EQ(CopyB.WaitEnd(), 0);
    const std::pair<std::string, std::vector<int>> Discs[] = {{Root + "discA/", LengthsA}, {Root + "discB/", LengthsB}};
    for (const auto& [Folder, Lengths] : Discs) {
        SCOPED_TRACE(Folder + Join(Folder == Root + "discA/" ? BoxesA : BoxesB));
        std::vector<std::string> Images;
        for (const auto& E : fs::directory_iterator(Folder)) Images.push_back(E.path().string());
        ASSERT_EQ(Images.size(), 1u);
        std::string Raw;
        const std::vector<double> Titles = TitleLengths(Images[0], Raw);
        ASSERT_EQ(Titles.size(), Lengths.size()) << Raw;
        for (size_t I = 0; I < Titles.size(); ++I) EXPECT_NEAR(Titles[I], Lengths[I], 0.5) << "title " << I + 1 << Raw;
    }
    EXPECT_EQ(FoldersNamed(TempDir, "tessaro-run-"), std::vector<std::string>{});
}

}  // namespace
