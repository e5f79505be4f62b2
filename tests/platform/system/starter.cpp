// A program for the tests of a program's end: it catches the termination
// signals as the program does, holds a folder of its own (prefix
// "tessaro-run-") in the folder named, starts the batch file through
// CreateProcess and waits until it is ended. Once the batch has started it
// writes the held folder's path on a line. With --hang-in-cleanup, the removal
// of its folders at a termination signal writes "cleaning" on a line and
// hangs there, as on a mount that went away.
//   sys_starter <parent folder> <batch file> [--hang-in-cleanup]
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/system/folder_tree_removal.h"
#include "platform/system/owned_folder.h"
#include "platform/system/process.h"
#include "platform/system/termination_signals.h"

namespace {

void HangInCleanup(int, const char*) {
    std::printf("cleaning\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (!CatchTerminationSignals()) return 3;
    if (argc < 3) return 2;
    if (argc > 3 && std::string(argv[3]) == "--hang-in-cleanup") TestHookSetFolderTreeStep(HangInCleanup);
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
    return 0;
}
