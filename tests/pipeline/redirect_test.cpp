// The child-process runner with real children; events are served by this
// thread, the GUI thread of the test.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pipeline/redirect.h"
#include "platform/classlib/threads.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

class Redirect : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetMainThread(); }
    static void TearDownTestSuite() { ShutdownThreadSynchronization(); }
    // Serves synchronised calls until Done holds; false after the time limit.
    template <typename F>
    bool PumpUntil(F Done, int Ms = 20000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        while (!Done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            CheckSynchronize(20);
        }
        return true;
    }
    void Attach(TRedirector& r) {
        r.OnData = [this](TObject*, const char* b, int32_t n) {
            out.append(b, static_cast<size_t>(n));
            log += "o";
        };
        r.OnErrorData = [this](TObject*, const char* b, int32_t n) {
            err.append(b, static_cast<size_t>(n));
            log += "e";
        };
        r.OnTerminated = [this](TObject*) {
            ++ends;
            log += "T";
        };
    }
    std::string out, err, log;
    int ends = 0;
};

// A file of /proc; empty when its process has gone meanwhile (reading it then
// fails, which the library's streams would raise).
std::string ReadProcFile(const fs::path& path) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

bool ProcessWithArgumentRuns(const std::string& arg) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string cmd = ReadProcFile(e.path() / "cmdline");
        const std::string stat = ReadProcFile(e.path() / "stat");
        const size_t close = stat.rfind(')');
        const bool zombie = close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
        if (!zombie && !stat.empty() && cmd.find(arg) != std::string::npos && cmd.find("sleep") != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(Redirect, OutputAndErrorArriveBeforeOneEndNotice) {
    TRedirector r;
    Attach(r);
    r.SetCommandline("sh -c \"printf out1; printf err1 >&2; sleep 0.2; head -c 300000 /dev/zero | tr '\\\\0' x; printf out2\"");
    r.RunCommand();
    EXPECT_TRUE(r.Running());
    ASSERT_TRUE(PumpUntil([&] { return ends > 0; }));
    EXPECT_EQ(err, "err1");
    ASSERT_EQ(out.size(), 4u + 300000u + 4u);
    EXPECT_EQ(out.substr(0, 4), "out1");
    EXPECT_EQ(out.substr(out.size() - 4), "out2");
    EXPECT_EQ(log.back(), 'T');
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(r.Running());
    EXPECT_TRUE(r.Exited());
    // Its watcher has ended, so no second notice can come.
    EXPECT_TRUE(TThread::WaitForAllEnded(60000));
    CheckSynchronize(0);
    EXPECT_EQ(ends, 1);
}

TEST_F(Redirect, SilentChildEndsOnceAndCanRunAgain) {
    TRedirector r;
    Attach(r);
    r.SetCommandline("true");
    r.RunCommand();
    ASSERT_TRUE(PumpUntil([&] { return ends == 1; }));
    EXPECT_EQ(log, "T");
    // again, and once more started from inside the end notice
    int restarts = 0;
    r.OnTerminated = [&](TObject*) {
        ++ends;
        if (restarts++ == 0) r.RunCommand();
    };
    r.RunCommand();
    ASSERT_TRUE(PumpUntil([&] { return ends == 3; }));
    EXPECT_FALSE(r.Running());
}

TEST_F(Redirect, KillingABatchRunEndsItsWholePipeline) {
    fs::path dir = fs::temp_directory_path() / ("redirect kill " + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string marker = std::to_string(3000 + ::getpid() % 1000);
    std::ofstream(dir / "run it.bat", std::ios::binary) << "@echo off\r\nsleep " << marker << " | cat\r\n";
    TRedirector r;
    r.KillOnDestroy = true;  // a failed check must leave no batch behind
    Attach(r);
    r.SetCommandline("\"" + (dir / "run it.bat").string() + "\"");
    r.RunCommand();
    ASSERT_TRUE(PumpUntil([&] { return ProcessWithArgumentRuns(marker); }, 10000));
    r.KillProcess(0);
    ASSERT_TRUE(PumpUntil([&] { return ends == 1; }, 10000));
    EXPECT_TRUE(PumpUntil([&] { return !ProcessWithArgumentRuns(marker); }, 5000)) << "a piped command survived";
    EXPECT_THROW(r.KillProcess(0), Exception);
    fs::remove_all(dir);
}

// How each run ended is kept for its end notice: the child's wait status,
// and whether the runner ended it itself (its exit code 0 then says nothing).
TEST_F(Redirect, TheEndNoticeKnowsHowTheChildEnded) {
    const struct {
        const char* Command;
        bool Kill;
        int Exit, Signal;  // -1: not so
    } Cases[] = {
        {"true", false, 0, -1},
        {"sh -c \"exit 3\"", false, 3, -1},
        {"sh -c \"kill -9 $$\"", false, -1, 9},
        {"sleep 30", true, -1, 9},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Command);
        TRedirector r;
        Attach(r);
        bool Known = false, Killed = false;
        int Status = -1;
        r.OnTerminated = [&](TObject*) {
            ++ends;
            Known = r.EndKnown();
            Status = r.EndStatus();
            Killed = r.Killed();
        };
        ends = 0;
        r.SetCommandline(C.Command);
        r.RunCommand();
        if (C.Kill) r.KillProcess(0);
        ASSERT_TRUE(PumpUntil([&] { return ends == 1; }));
        EXPECT_TRUE(Known);
        EXPECT_EQ(Killed, C.Kill);
        EXPECT_EQ(WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, C.Exit);
        EXPECT_EQ(WIFSIGNALED(Status) ? WTERMSIG(Status) : -1, C.Signal);
    }
}

TEST_F(Redirect, SetterGuardsWhileRunning) {
    TRedirector r;
    r.SetCommandline("sleep 5");
    r.SetDefaultErrorMode(true);
    r.SetInititalPriority(2);
    r.RunCommand();
    struct {
        const char* what;
        std::function<void()> call;
        const char* raises;  // nullptr: allowed
    } cases[] = {
        {"same command line, other case", [&] { r.SetCommandline("SLEEP 5"); }, nullptr},
        {"other command line", [&] { r.SetCommandline("sleep 6"); }, "Cannot change Commandline while process is active"},
        {"same error mode", [&] { r.SetDefaultErrorMode(true); }, nullptr},
        {"other error mode", [&] { r.SetDefaultErrorMode(false); }, "Cannot change DefaultErrorMode while process is active"},
        {"same priority", [&] { r.SetInititalPriority(2); }, "Cannot change InititalPriority while process is active"},
        {"start again", [&] { r.RunCommand(); }, "Process is already active"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            EXPECT_EQ(c.raises, nullptr) << c.what;
        } catch (const Exception& e) {
            ASSERT_NE(c.raises, nullptr) << c.what << ": " << e.Message;
            EXPECT_EQ(e.Message, c.raises) << c.what;
        }
    }
    r.KillProcess(0);
    ASSERT_TRUE(PumpUntil([&] { return !r.Running(); }));
    r.SetInititalPriority(3);
    EXPECT_EQ(r.InititalPriority(), 3);
}

TEST_F(Redirect, StartFailuresHoldNothing) {
    TRedirector r;
    try {
        r.RunCommand();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "No commandline to run");
    }
    r.SetCommandline(" \t ");
    EXPECT_THROW(r.RunCommand(), Exception);
    r.SetCommandline("/no/such/program --x");
    try {
        r.RunCommand();
        ADD_FAILURE();
    } catch (const Exception& e) {
        // The number, the program and the system's reason.
        EXPECT_EQ(e.Message,
                  "Error creating process : 2 (/no/such/program: The system cannot find the file specified.)");
    }
    EXPECT_FALSE(r.Running());
    try {
        r.KillProcess(1);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Cannot Terminate an inactive process");
    }
    r.SetCommandline("true");
    Attach(r);
    r.RunCommand();
    EXPECT_TRUE(PumpUntil([&] { return ends == 1; }));
}

TEST_F(Redirect, DestroyingWhileRunningStopsTheChildAndTheWatcher) {
    std::string marker = std::to_string(4000 + ::getpid() % 1000);
    {
        auto r = std::make_unique<TRedirector>();
        Attach(*r);
        r->KillOnDestroy = true;
        r->SetCommandline("sh -c \"while true; do echo tick; sleep 0.01; done & sleep " + marker + "\"");
        r->RunCommand();
        ASSERT_TRUE(PumpUntil([&] { return out.size() > 20; }));
    }
    EXPECT_EQ(ends, 0);  // a destroyed runner reports no end
    EXPECT_TRUE(PumpUntil([&] { return !ProcessWithArgumentRuns(marker); }, 5000));
}

// With TESSARO_TIMELINE naming a file, the runner notes its child and the
// command processor each command of the batch, each with how it ended, in
// the order they happened on one clock.
TEST_F(Redirect, TheTimelineHasEachChildAndCommandWithHowItEnded) {
    TTempFolder Tmp("redirect-timeline");
    const std::string Batch = Tmp / "two.bat", Timeline = Tmp / "timeline";
    std::ofstream(Batch, std::ios::binary) << "@echo off\r\n\"/bin/sh\" -c \"exit 0\"\r\n"
                                              "\"/bin/sh\" -c \"kill -9 $$\"\r\n";
    setenv("TESSARO_TIMELINE", Timeline.c_str(), 1);
    TRedirector r;
    Attach(r);
    r.SetCommandline("\"" + Batch + "\"");
    r.RunCommand();
    const bool Ended = PumpUntil([&] { return ends == 1; });
    unsetenv("TESSARO_TIMELINE");
    ASSERT_TRUE(Ended);
    std::ifstream In(Timeline);
    std::vector<std::string> Lines;
    double Last = 0;
    for (std::string L; std::getline(In, L);) {
        std::istringstream Fields(L);
        double At = 0;
        std::string Event, Pid, Rest;
        Fields >> At >> Event >> Pid;
        std::getline(Fields, Rest);
        EXPECT_GE(At, Last) << L;
        Last = At;
        Lines.push_back(Event + Rest);
    }
    const std::vector<std::string> Want = {
        "batch-start runner two.bat", "tool-start two.bat:2 sh",        "tool-end two.bat:2 exit:0 sh",
        "tool-start two.bat:3 sh",    "tool-end two.bat:3 signal:9 sh", "batch-end runner exit:137 two.bat",
    };
    EXPECT_EQ(Lines, Want);
}

}  // namespace
