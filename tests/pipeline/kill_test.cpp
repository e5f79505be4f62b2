// Ending leftover tools by name finds the program folder's launchers that this
// process started, by file name and by full path, and leaves alone a process of
// the same name that it did not start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "pipeline/conversion.h"
#include "require_tool.h"
#include "stranger_process.h"
#include "temp_folder.h"

extern char** environ;

namespace {

const std::string Encoder = std::string(TESSARO_APP_DIR) + "/vidpack.dll";

std::string ExeOf(pid_t Pid) {
    char Buf[4096];
    const ssize_t N = readlink(("/proc/" + std::to_string(Pid) + "/exe").c_str(), Buf, sizeof Buf - 1);
    return N > 0 ? std::string(Buf, static_cast<size_t>(N)) : std::string();
}

// The encoder's launcher, waiting on a pipe that the test holds open.
pid_t StartWaitingEncoder(int& WriteEnd) {
    int in[2];
    if (pipe(in) != 0) return -1;
    std::string Program = Encoder;
    char* argv[] = {Program.data(),          const_cast<char*>("-f"),        const_cast<char*>("8"),
                    const_cast<char*>("-o"), const_cast<char*>("/dev/null"), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    WriteEnd = in[1];
    // Running once its program file is the launcher (a minute, only against a
    // hang: the test then fails on the pid's program, not on a name it never had).
    const std::string Want = std::filesystem::canonical(Encoder).string();
    for (int I = 0; pid > 0 && I < 60000 && ExeOf(pid) != Want; ++I)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ExeOf(pid), Want) << "the launcher never ran";
    return pid;
}

// Waits (a bound only against a hang) until the process has ended.
bool EndsWithin(pid_t pid, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(KillProcessesByName, EndsTheLaunchersThisProcessStartedAndNoOther) {
    REQUIRE_PROGRAM("mpeg2enc", "mjpegtools");
    TTempFolder Tmp("tessaro_kill");
    std::filesystem::create_directories(Tmp / "other");
    TStrangerProcess Stranger(Tmp / "other/vidpack.dll");
    ASSERT_TRUE(Stranger.Started());
    ASSERT_TRUE(Stranger.Alive());
    for (std::string name : {std::string("VIDPACK.DLL"), Encoder}) {
        SCOPED_TRACE(name);
        int w = -1;
        pid_t pid = StartWaitingEncoder(w);
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(KillProcessesByName("no-such-tool.dll"));
        EXPECT_TRUE(KillProcessesByName(name));
        EXPECT_TRUE(EndsWithin(pid, 60000));
        close(w);
        EXPECT_TRUE(Stranger.Alive()) << "a process this test did not start was ended";
    }
    // With none of its own left, the name finds nothing to end.
    EXPECT_FALSE(KillProcessesByName("vidpack.dll"));
    EXPECT_TRUE(Stranger.Alive());
}

}  // namespace
