// tessaro-cmd: runs one batch file (see platform/system/batch.h). Started by
// CreateProcess for a command line whose program is a .bat or .cmd file:
//   tessaro-cmd <batch file> [arguments...]
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/batch.h"
#include "platform/system/starter_tie.h"

namespace {

// The program that started us has ended: so do the commands of the batch, which
// share our process group when we lead one (the program starts us so). Run by
// hand inside someone else's group, only we end.
void EndWithStarter(int) {
    if (::getpgrp() == ::getpid()) ::kill(0, SIGKILL);
    ::_exit(128 + SIGTERM);
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction Ending {};
    Ending.sa_handler = EndWithStarter;
    sigemptyset(&Ending.sa_mask);
    sigaction(SIGTERM, &Ending, nullptr);
    if (!TieToStarter(SIGTERM)) EndWithStarter(SIGTERM);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tessaro-cmd <batch file> [arguments...]\n");
        return 1;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    return batch::RunBatchFile(argv[1], args);
}
