#include "platform/system/starter_tie.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

bool TieToStarter(int Signal) {
    bool StarterLives = true;
    if (::prctl(PR_SET_PDEATHSIG, Signal) == 0) {
        // The signal only comes for an end after the call: an earlier end left us
        // with another parent already.
        if (const char* Named = std::getenv(StarterPidVariable)) {
            char* End = nullptr;
            const long Starter = std::strtol(Named, &End, 10);
            if (End && *End == '\0' && Starter > 0 && ::getppid() != static_cast<pid_t>(Starter)) StarterLives = false;
        }
    }
    char Own[24];
    std::snprintf(Own, sizeof Own, "%d", static_cast<int>(::getpid()));
    ::setenv(StarterPidVariable, Own, /*overwrite=*/1);
    return StarterLives;
}
