// A test program still running shortly before ctest's time limit tells where
// it waits before it is killed: each of its threads and of the processes below
// it (state, kernel wait, system call), and every thread's stack when gdb is
// installed. Otherwise a hang on a busy machine leaves a bare "Timeout" and
// nothing to mend it by. The limit comes from TESSARO_TEST_TIMEOUT (tessaro_test).
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/require_tool.h"

extern char** environ;

namespace {

std::string FileText(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    std::string T = S.str();
    for (char& C : T)
        if (C == '\0') C = ' ';
    while (!T.empty() && (T.back() == '\n' || T.back() == ' ')) T.pop_back();
    return T;
}

// State letter and parent from /proc/<pid>/stat (the name may hold blanks).
bool StatOf(const std::string& Dir, char& State, long& Parent) {
    const std::string Stat = FileText(Dir + "/stat");
    const auto Close = Stat.rfind(')');
    return Close != std::string::npos && std::sscanf(Stat.c_str() + Close + 1, " %c %ld", &State, &Parent) == 2;
}

std::string Where(const std::string& Dir) {
    char State = '?';
    long Parent = 0;
    StatOf(Dir, State, Parent);
    return std::string("state ") + State + ", waits in " + FileText(Dir + "/wchan") + ", system call " +
           FileText(Dir + "/syscall");
}

std::vector<long> Numbers(const std::string& Dir) {
    std::vector<long> Found;
    if (DIR* D = opendir(Dir.c_str())) {
        while (dirent* E = readdir(D))
            if (E->d_name[0] >= '0' && E->d_name[0] <= '9') Found.push_back(std::atol(E->d_name));
        closedir(D);
    }
    return Found;
}

void Descendants(long Of, std::vector<long>& Found) {
    for (long Pid : Numbers("/proc")) {
        char State;
        long Parent = 0;
        if (StatOf("/proc/" + std::to_string(Pid), State, Parent) && Parent == Of) {
            Found.push_back(Pid);
            Descendants(Pid, Found);
        }
    }
}

// gdb's stacks of every thread, bounded: a report that hangs would hide the first.
void GdbStacks() {
    const std::string Gdb = tooltest::ProgramPath("gdb");
    if (Gdb.empty()) {
        std::fprintf(stderr, "hang report: no gdb on PATH, so no stacks\n");
        return;
    }
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string Self = std::to_string(getpid());
    std::vector<std::string> Args{"gdb", "-nx", "-batch", "-p", Self, "-ex", "thread apply all bt"};
    std::vector<char*> Argv;
    for (auto& A : Args) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    pid_t Pid = 0;
    if (posix_spawn(&Pid, Gdb.c_str(), nullptr, nullptr, Argv.data(), environ) != 0) {
        std::fprintf(stderr, "hang report: gdb could not be started\n");
        return;
    }
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    int Status = 0;
    while (waitpid(Pid, &Status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= Until) {
            kill(Pid, SIGKILL);
            waitpid(Pid, &Status, 0);
            std::fprintf(stderr, "hang report: gdb took over 40 s and was stopped\n");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void Report(const std::string& Test, int Seconds, int Limit) {
    std::fprintf(stderr, "\nhang report: %s is still running after %d s (the limit is %d s)\n", Test.c_str(), Seconds,
                 Limit);
    for (long Tid : Numbers("/proc/self/task")) {
        const std::string Dir = "/proc/self/task/" + std::to_string(Tid);
        std::fprintf(stderr, "hang report: thread %ld (%s): %s\n", Tid, FileText(Dir + "/comm").c_str(),
                     Where(Dir).c_str());
    }
    std::vector<long> Below;
    Descendants(getpid(), Below);
    for (long Pid : Below) {
        const std::string Dir = "/proc/" + std::to_string(Pid);
        std::fprintf(stderr, "hang report: process %ld (%s): %s\n", Pid, FileText(Dir + "/cmdline").c_str(),
                     Where(Dir).c_str());
    }
    std::fflush(stderr);
    GdbStacks();
    std::fflush(stderr);
}

class THangReport : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest&) override {
        const char* Text = std::getenv("TESSARO_TEST_TIMEOUT");
        const int Limit = Text ? std::atoi(Text) : 0;
        if (Limit <= 0) return;
        // Early enough for gdb to finish on a busy machine before the kill.
        const int After = Limit > 120 ? Limit - 60 : Limit * 3 / 4;
        const auto Start = std::chrono::steady_clock::now();
        // Never joined: the program may end while it waits.
        std::thread([this, Start, After, Limit] {
            std::this_thread::sleep_until(Start + std::chrono::seconds(After));
            std::unique_lock<std::mutex> G(M);
            const std::string Test = Current.empty() ? "the test program (between tests)" : Current;
            G.unlock();
            Report(Test, After, Limit);
        }).detach();
    }
    void OnTestStart(const testing::TestInfo& T) override {
        std::lock_guard<std::mutex> G(M);
        Current = std::string(T.test_suite_name()) + "." + T.name();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::lock_guard<std::mutex> G(M);
        Current.clear();
    }
    // The end of the program (static objects' ends, a sanitizer's leak
    // check) may hang too.
    void OnTestProgramEnd(const testing::UnitTest&) override {
        std::lock_guard<std::mutex> G(M);
        Current = "the end of the test program, after its tests";
    }

private:
    std::mutex M;
    std::string Current;
};

// gtest never frees its listeners (nor the test program's object holding
// them): the thread may use this until the process is gone.
[[maybe_unused]] const bool Installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new THangReport);
    return true;
}();

}  // namespace
