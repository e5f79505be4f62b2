// A program for the tests of a program's end: it catches the termination
// signals as the program does, holds a folder of its own (prefix
// "tessaro-run-") in the folder named, starts the batch file through
// CreateProcess and waits until it is ended. Once the batch has started it
// writes the held folder's path on a line. With --hang-in-cleanup, the removal
// of its folders at a termination signal writes "cleaning" on a line and
// hangs there, as on a mount that went away. With --end-after-main, the end
// by a signal goes on to its folders only once the main thread, having seen
// its batch end, is held at its own end.
//   sys_starter <parent folder> <batch file> [--hang-in-cleanup | --end-after-main]
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/system/folder_tree_removal.h"
#include "platform/system/owned_folder.h"
#include "platform/system/process.h"
#include "platform/system/termination_signals.h"

namespace {

std::atomic<pid_t> gMainTid{0};

// Whether the main thread waits in pause(), where a program ending by a
// signal holds it; a main that ends its own way instead ends this wait too.
bool MainHolds() {
    std::ifstream In("/proc/self/task/" + std::to_string(gMainTid.load()) + "/syscall");
    long Nr = -1;
    return (In >> Nr) && Nr == SYS_pause;
}

void EndAfterMain() {
    while (!MainHolds()) ::usleep(1000);
}

void HangInCleanup(int, const char*) {
    std::printf("cleaning\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    gMainTid = static_cast<pid_t>(::syscall(SYS_gettid));
    if (!CatchTerminationSignals()) return 3;
    if (argc < 3) return 2;
    if (argc > 3 && std::string(argv[3]) == "--hang-in-cleanup") TestHookSetFolderTreeStep(HangInCleanup);
    if (argc > 3 && std::string(argv[3]) == "--end-after-main") TestHookSetEndStep(EndAfterMain);
    std::string Error;
    const auto Folder = TOwnedFolder::Create(argv[1], "tessaro-run-", Error);
    if (!Folder) {
        std::fprintf(stderr, "%s\n", Error.c_str());
        return 4;
    }
    std::string Cmd = "\"" + std::string(argv[2]) + "\"";
    STARTUPINFOA Si{};
    Si.cb = sizeof Si;
    PROCESS_INFORMATION Pi{};
    if (!CreateProcessA(nullptr, Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si, &Pi)) return 5;
    std::printf("%s\n", Folder->Path().c_str());
    std::fflush(stdout);
    WaitForSingleObject(Pi.hProcess, INFINITE);
    HoldWhileEndingBySignal();
    return 0;
}
