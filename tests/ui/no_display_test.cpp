// The program started where there is no X display (and nobody asked for the
// headless screen), or on a display it cannot draw on (16-bit colour), says
// why on standard error and ends with status 1, having written none of its
// files. The 16-bit display is an Xvfb of the test's own; a missing Xvfb
// fails, naming its package.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "tests/platform/xvfb_server.h"

extern char** environ;

namespace {

struct TRun {
    bool Ended = false;
    int Status = 0;
    std::string Stderr;
};

// Runs the program with exactly Env; its standard error and how it ended. A
// program that does not end while the pipe stays quiet for a minute is ended.
TRun RunProgram(const std::string& Program, const std::vector<std::string>& Env) {
    TRun R;
    int Fds[2];
    if (pipe(Fds) != 0) return R;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Fds[1], 2);
    posix_spawn_file_actions_addclose(&Actions, Fds[0]);
    std::vector<char*> Argv{const_cast<char*>(Program.c_str()), nullptr};
    std::vector<char*> Envp;
    for (const std::string& E : Env) Envp.push_back(const_cast<char*>(E.c_str()));
    Envp.push_back(nullptr);
    pid_t Pid = -1;
    const int Spawned = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data());
    posix_spawn_file_actions_destroy(&Actions);
    close(Fds[1]);
    if (Spawned != 0) {
        close(Fds[0]);
        return R;
    }
    // The pipe's end comes with the program's end.
    pollfd P{Fds[0], POLLIN, 0};
    char Buf[512];
    bool Closed = false;
    while (!Closed && poll(&P, 1, 60000) > 0) {
        const ssize_t N = read(Fds[0], Buf, sizeof Buf);
        if (N <= 0)
            Closed = true;
        else
            R.Stderr.append(Buf, static_cast<size_t>(N));
    }
    close(Fds[0]);
    // Quiet for a minute with its standard error open: it runs on.
    if (!Closed) kill(Pid, SIGKILL);
    waitpid(Pid, &R.Status, 0);
    R.Ended = Closed;
    return R;
}

TEST(NoDisplay, TheProgramSaysWhyAndEndsWithStatusOne) {
    const TTempFolder Scratch("tessaro_no_display");
    const std::string Root = Scratch.Path();
    // A copy of the program folder: a program that went on would write there.
    ASSERT_EQ(std::system(("cp -r '" + std::string(TESSARO_APP_DIR) + "' '" + Root + "/app'").c_str()), 0);
    std::filesystem::remove(Root + "/app/config.ini");
    std::filesystem::remove(Root + "/app/options.ini");
    std::vector<std::string> Env = {"HOME=" + Root, "XDG_DATA_HOME=" + Root + "/data",
                                    "XDG_CONFIG_HOME=" + Root + "/config", "PATH=/usr/bin:/bin"};
    for (char** E = environ; *E; ++E) {
        const std::string V = *E;
        if (V.rfind("ASAN_OPTIONS=", 0) == 0 || V.rfind("UBSAN_OPTIONS=", 0) == 0) Env.push_back(V);
    }
    REQUIRE_PROGRAM("Xvfb", "xvfb");
    xvfbtest::TXvfb Shallow;
    std::string Why;
    ASSERT_TRUE(Shallow.Start(Why, "1280x1024x16")) << Why;
    const std::string ShallowDisplay = std::getenv("DISPLAY");
    const struct {
        const char* Display;  // nullptr: not set; "16": the test's 16-bit display
        std::string Said;
    } Cases[] = {
        {nullptr, "tessaro: cannot open display (DISPLAY is not set): set DISPLAY, or run it under an X server\n"},
        {":4093", "tessaro: cannot open display :4093: set DISPLAY, or run it under an X server\n"},
        {"16", "tessaro: cannot use display " + ShallowDisplay +
                   ": its colour depth is 16 bits; this program needs true colour at a depth of 24 or 32 bits\n"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Display ? C.Display : "unset");
        std::vector<std::string> RunEnv = Env;
        if (C.Display)
            RunEnv.push_back("DISPLAY=" + (std::string(C.Display) == "16" ? ShallowDisplay : std::string(C.Display)));
        const TRun R = RunProgram(Root + "/app/tessaro", RunEnv);
        ASSERT_TRUE(R.Ended) << "the program ran on without a display";
        ASSERT_TRUE(WIFEXITED(R.Status));
        EXPECT_EQ(WEXITSTATUS(R.Status), 1);
        EXPECT_EQ(R.Stderr, C.Said);
        EXPECT_FALSE(std::filesystem::exists(Root + "/app/config.ini"));
        EXPECT_FALSE(std::filesystem::exists(Root + "/app/options.ini"));
    }
}

}  // namespace
