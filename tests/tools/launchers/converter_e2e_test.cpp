// Runs the converter launcher of the program folder on a real clip.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/require_tool.h"

// Passed to every spawn so that children get this test's environment, PATH included.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Spawns args[0], searching PATH when the name has no slash. Standard output and error go to
// /dev/null and standard input is inherited. It waits for the child and returns its exit code, or
// -1 when the spawn failed or the child did not exit normally, for example after a signal.
int RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // Nothing was started, so there is no child to wait for.
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ConverterLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
        // The folder and clip names contain spaces and a non-ASCII letter, so the launcher is run
        // on such paths. The process id keeps concurrent runs of the test apart.
        dir = fs::temp_directory_path() / ("conv e2e ü " + std::to_string(::getpid()));
        fs::create_directories(dir);
        clip = (dir / "in clip.mp4").string();
        // Produces a 2-second 320x240 test pattern at 25 fps with a 440 Hz tone, as mpeg4 video
        // and AAC audio. -nostdin keeps ffmpeg off the terminal, and -y overwrites a clip left
        // behind.
        ASSERT_EQ(RunProgram({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f",
                       "lavfi", "-i", "sine=frequency=440:duration=2", "-c:v", "mpeg4", "-c:a", "aac", "-shortest",
                       clip}),
                  0);
    }
    void TearDown() override {
        // dir is empty when SetUp stopped before setting it, and then there is nothing to remove.
        if (!dir.empty()) fs::remove_all(dir);
    }
    fs::path dir;
    std::string clip;
    // The converter is run by its full path in the program folder, so no PATH search takes place.
    std::string converter = std::string(TESSARO_APP_DIR) + "/moxilon.dll";
};

TEST_F(ConverterLauncher, ConvertsWithTheBatchLineShape) {
    std::string out = (dir / "0.mpg").string();
    ASSERT_EQ(RunProgram({converter, "-p", "4702385", "-i", clip, "-target", "pal-dvd", "-b", "6400k", "-aspect", "4:3", out}), 0);
    std::ifstream in(out, std::ios::binary);
    unsigned char head[4] = {};
    in.read(reinterpret_cast<char*>(head), 4);
    // An MPEG program stream starts with a pack header.
    EXPECT_EQ(head[0], 0x00);
    EXPECT_EQ(head[1], 0x00);
    EXPECT_EQ(head[2], 0x01);
    EXPECT_EQ(head[3], 0xBA);
    // More than 100000 bytes means the whole clip was converted, not just a header written.
    EXPECT_GT(fs::file_size(out), 100000u);
}

TEST_F(ConverterLauncher, RefusesMissingOrWrongCodeAndRunsNothing) {
    std::string out = (dir / "1.mpg").string();
    // The first call has no -p and the second has a different code; both must exit with 1. The
    // only evidence that no tool ran is that the output file never appears.
    EXPECT_EQ(RunProgram({converter, "-i", clip, "-target", "pal-dvd", out}), 1);
    EXPECT_EQ(RunProgram({converter, "-p", "1111111", "-i", clip, "-target", "pal-dvd", out}), 1);
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace

namespace {

// The launcher stays the parent of its tool under its own file name, and the tool
// dies with it: ending leftover tools by name must not leave the real tool running.
// The video encoder's launcher runs mpeg2enc for one command line and ffmpeg,
// with its error output through the launcher, for a menu page's.
TEST(Launchers, ToolDiesWithItsLauncherAndTheLauncherKeepsItsName) {
    REQUIRE_PROGRAM("mpeg2enc", "mjpegtools");
    REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
    // The empty norm runs without -n; "p" adds "-n p".
    for (const char* norm : {"", "p"}) {
        SCOPED_TRACE(*norm ? "a menu page" : "another command line");
        // The launcher reads the pipe's read end. The test keeps the write end open until the end
        // of the round, so the tool waits for input instead of ending at end of file.
        int in[2];
        ASSERT_EQ(pipe(in), 0);
        std::string encoder = std::string(TESSARO_APP_DIR) + "/vidpack.dll";
        std::vector<char*> argv = {const_cast<char*>(encoder.c_str()), const_cast<char*>("-f"), const_cast<char*>("8"),
                                   const_cast<char*>("-o"), const_cast<char*>("/dev/null")};
        if (*norm) {
            argv.push_back(const_cast<char*>("-n"));
            argv.push_back(const_cast<char*>(norm));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        // The child must not inherit the write end as well; otherwise closing it here would not be
        // enough for end of file to reach the tool.
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        pid_t launcher = 0;
        ASSERT_EQ(posix_spawn(&launcher, argv[0], &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);

        // The tool is the launcher's child, waiting for input.
        pid_t tool = 0;
        // The children file of the launcher's main thread lists its child ids, and the first one
        // is read. The loop runs at most 3000 tries of 20 ms each.
        for (int i = 0; i < 3000 && tool == 0; ++i) {  // a minute, only against a hang
            std::ifstream children("/proc/" + std::to_string(launcher) + "/task/" + std::to_string(launcher) +
                                   "/children");
            children >> tool;
            if (tool == 0) usleep(20000);
        }
        ASSERT_GT(tool, 0);
        char exe[4096] = {};
        ASSERT_GT(readlink(("/proc/" + std::to_string(launcher) + "/exe").c_str(), exe, sizeof exe - 1), 0);
        // The launcher's exe link must still name vidpack.dll, which shows it runs the tool as a
        // child rather than replacing itself with it.
        EXPECT_EQ(fs::path(exe).filename(), "vidpack.dll");

        // SIGKILL gives the launcher no chance to end the tool itself. waitpid reaps the launcher
        // before the tool is checked.
        kill(launcher, SIGKILL);
        waitpid(launcher, nullptr, 0);
        bool gone = false;
        for (int i = 0; i < 3000 && !gone; ++i) {
            std::ifstream stat("/proc/" + std::to_string(tool) + "/stat");
            std::string pid, name, state;
            stat >> pid >> name >> state;
            // The tool counts as gone when its stat file can no longer be read or its state field
            // is Z.
            gone = !stat || state == "Z";
            if (!gone) usleep(20000);
        }
        EXPECT_TRUE(gone) << "the tool outlived its launcher";
        close(in[1]);
    }
}

}  // namespace
