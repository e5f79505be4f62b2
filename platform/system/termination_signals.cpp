#include "platform/system/termination_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/system/owned_folder.h"
#include "platform/system/process_end.h"

namespace {

// How long the folders wait for the killed tools to end (a tool that cannot
// end, as in a hung mount, must not keep the program).
constexpr DWORD ToolsEndWaitMs = 5000;

constexpr int Caught[] = {SIGINT, SIGTERM, SIGHUP};

// The three, less those the program was started to ignore (nohup's SIGHUP, the
// SIGINT of a script's background job): a blocked signal is queued even while
// ignored, and taking it would end what its starter meant to keep running.
sigset_t CaughtSet() {
    sigset_t Set;
    sigemptyset(&Set);
    for (int Sig : Caught) {
        struct sigaction Inherited {};
        if (::sigaction(Sig, nullptr, &Inherited) == 0 && Inherited.sa_handler == SIG_IGN) continue;
        sigaddset(&Set, Sig);
    }
    return Set;
}

[[noreturn]] void EndBy(int Sig, const sigset_t& Set) {
    // A second signal ends the program at once, whatever the clean-up is
    // stuck in (a folder on a mount that went away): only this thread takes
    // them, with the default action now.
    for (int Other : Caught)
        if (sigismember(&Set, Other)) ::signal(Other, SIG_DFL);
    ::pthread_sigmask(SIG_UNBLOCK, &Set, nullptr);
    // Children first, and the folders once they are gone: a tool still
    // writing would refill a removed folder.
    EndChildProcesses(ToolsEndWaitMs);
    RemoveAllOwnedFolders();
    // Ended by the signal itself, so that whoever started us sees how we ended.
    ::raise(Sig);
    ::_exit(128 + Sig);
}

}  // namespace

bool CatchTerminationSignals() {
    const sigset_t Set = CaughtSet();
    bool Any = false;
    for (int Sig : Caught) Any = Any || sigismember(&Set, Sig);
    if (!Any) return true;
    if (::pthread_sigmask(SIG_BLOCK, &Set, nullptr) != 0) return false;
    try {
        std::thread([Set] {
            for (;;) {
                const int Sig = ::sigwaitinfo(&Set, nullptr);
                if (Sig > 0) EndBy(Sig, Set);
                // EINTR: another signal's handler ran; wait again.
            }
        }).detach();
    } catch (const std::system_error&) {
        ::pthread_sigmask(SIG_UNBLOCK, &Set, nullptr);
        return false;
    }
    return true;
}
