// A launcher says how its tool ended when not with 0, in the words the
// program reads back, and answers the tool's code (128 + signal when killed).
// The tool is a stand-in script found first on PATH.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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

}  // namespace
