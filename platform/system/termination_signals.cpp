#include "platform/system/termination_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/system/owned_folder.h"
#include "platform/system/process_end.h"

namespace {

constexpr int Caught[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t CaughtSet() {
    sigset_t Set;
    sigemptyset(&Set);
    for (int Sig : Caught) sigaddset(&Set, Sig);
    return Set;
}

[[noreturn]] void EndBy(int Sig) {
    // Children first: a tool still writing would refill a removed folder.
    EndChildProcesses();
    RemoveAllOwnedFolders();
    // Ended by the signal itself, so that whoever started us sees how we ended.
    ::signal(Sig, SIG_DFL);
    sigset_t One;
    sigemptyset(&One);
    sigaddset(&One, Sig);
    ::pthread_sigmask(SIG_UNBLOCK, &One, nullptr);
    ::raise(Sig);
    ::_exit(128 + Sig);
}

}  // namespace

bool CatchTerminationSignals() {
    const sigset_t Set = CaughtSet();
    if (::pthread_sigmask(SIG_BLOCK, &Set, nullptr) != 0) return false;
    try {
        std::thread([Set] {
            for (;;) {
                const int Sig = ::sigwaitinfo(&Set, nullptr);
                if (Sig > 0) EndBy(Sig);
                // EINTR: another signal's handler ran; wait again.
            }
        }).detach();
    } catch (const std::system_error&) {
        ::pthread_sigmask(SIG_UNBLOCK, &Set, nullptr);
        return false;
    }
    return true;
}
