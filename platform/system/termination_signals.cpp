#include "platform/system/termination_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/system/owned_folder.h"
#include "platform/system/process_end.h"

namespace {

// How long the folders wait for the killed tools to end (a tool that cannot
// end, as in a hung mount, must not keep the program).
constexpr DWORD ToolsEndWaitMs = 5000;

constexpr int Caught[] = {SIGINT, SIGTERM, SIGHUP};

// Set as the end by a signal begins: from then on no other thread may end the
// program its own way (a main that sees its tools killed and returns 0).
std::atomic<bool> gEndingBySignal{false};
std::atomic<void (*)()> gEndStep{nullptr};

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
    gEndingBySignal = true;
    // A second signal ends the program at once, whatever the clean-up is
    // stuck in (a folder on a mount that went away): only this thread takes
    // them, with the default action now.
    for (int Other : Caught)
        if (sigismember(&Set, Other)) ::signal(Other, SIG_DFL);
    ::pthread_sigmask(SIG_UNBLOCK, &Set, nullptr);
    // Children first, and the folders once they are gone: a tool still
    // writing would refill a removed folder.
    EndChildProcesses(ToolsEndWaitMs);
    if (auto* Step = gEndStep.load()) Step();
    RemoveAllOwnedFolders();
    // Ended by the signal itself, so that whoever started us sees how we ended.
    ::raise(Sig);
    ::_exit(128 + Sig);
}

}  // namespace

void HoldWhileEndingBySignal() {
    if (!gEndingBySignal.load()) return;
    // The signal's thread ends the program by that signal once its clean-up is
    // done; a second signal ends it at once.
    for (;;) ::pause();
}

void TestHookSetEndStep(void (*Step)()) { gEndStep.store(Step); }

bool CatchTerminationSignals() {
    const sigset_t Set = CaughtSet();
    bool Any = false;
    for (int Sig : Caught) Any = Any || sigismember(&Set, Sig);
    if (!Any) return true;
    // Any other way out (exit from another thread) waits for the end by the signal too.
    std::atexit(HoldWhileEndingBySignal);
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
