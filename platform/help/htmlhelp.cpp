// The help viewer: help files open in the desktop's viewer through xdg-open.
#include "platform/help/htmlhelp.h"

#include "platform/system/process_end.h"

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/system/module.h"
#include "platform/system/process.h"

namespace {
bool ViewerInstalled() { return !FindProgramOnPath("xdg-open").empty(); }

std::mutex LateFailureLock;
TViewerLateFailure LateFailure;

TViewerLateFailure LateFailureHandler() {
    std::lock_guard<std::mutex> lock(LateFailureLock);
    return LateFailure;
}

// Waits for an xdg-open that outlasted the answer and tells the handler of
// its failure; the handle is the thread's to close.
void WatchLateViewer(HANDLE Process, std::string Target) {
    std::thread([Process, Target = std::move(Target)] {
        WaitForSingleObject(Process, INFINITE);
        DWORD code = 0;
        const bool failed = GetExitCodeProcess(Process, &code) && code != 0 && code != STILL_ACTIVE;
        CloseHandle(Process);
        if (!failed) return;
        if (TViewerLateFailure handler = LateFailureHandler()) handler(Target);
    }).detach();
}
}  // namespace

void SetViewerLateFailureHandler(TViewerLateFailure Handler) {
    std::lock_guard<std::mutex> lock(LateFailureLock);
    LateFailure = std::move(Handler);
}

void InitHtmlHelp() {
    RegisterBuiltinModule(HTMLHELP_MODULE_NAME, {{"HtmlHelpA", reinterpret_cast<FARPROC>(&HtmlHelpA)}},
                          &ViewerInstalled);
}

DWORD OpenInDesktopViewer(const std::string& Target) {
    std::string opener = FindProgramOnPath("xdg-open");
    if (opener.empty()) return ERROR_NO_ASSOCIATION;
    std::string cmd = QuoteCommandLineArg(opener) + " " + QuoteCommandLineArg(Target);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The page stays open when the program ends.
    if (!CreateProcessA(opener.c_str(), cmd.data(), /*lpProcessAttributes=*/nullptr, /*lpThreadAttributes=*/nullptr,
                        FALSE, CREATE_BREAKAWAY_FROM_JOB, /*lpEnvironment=*/nullptr, /*lpCurrentDirectory=*/nullptr,
                        &si, &pi)) {
        const DWORD error = GetLastError();
        return error != ERROR_SUCCESS ? error : ERROR_OPEN_FAILED;
    }
    // xdg-open ends at once when the desktop's opener hands the target on, and
    // soon with a failure when no viewer can start; on a plain desktop it runs
    // the browser itself and stays while the browser does.
    DWORD code = 0;
    const bool ended = WaitForSingleObject(pi.hProcess, ViewerStartWaitMs) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(pi.hProcess, &code) && code != STILL_ACTIVE;
    CloseHandle(pi.hThread);
    if (ended) {
        CloseHandle(pi.hProcess);
        return code != 0 ? ERROR_OPEN_FAILED : ERROR_SUCCESS;
    }
    // Still deciding (a busy machine), or running the browser itself: a
    // failure it ends with later is still told.
    WatchLateViewer(pi.hProcess, Target);
    return ERROR_SUCCESS;
}

HWND HtmlHelpA(HWND, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
    switch (uCommand) {
        case HH_INITIALIZE:
            if (dwData) *reinterpret_cast<DWORD*>(dwData) = 1;
            SetLastError(ERROR_SUCCESS);
            return nullptr;
        case HH_UNINITIALIZE:
        case HH_CLOSE_ALL: SetLastError(ERROR_SUCCESS); return nullptr;
        case HH_DISPLAY_TOPIC:
        case HH_DISPLAY_TOC:
        case HH_DISPLAY_INDEX:
        case HH_DISPLAY_SEARCH:
        case HH_HELP_CONTEXT: break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
    std::string file = pszFile ? pszFile : "";
    // "file.chm::/topic.htm>window": the topic and window are inside the file.
    size_t cut = file.find("::");
    if (cut != std::string::npos) file.resize(cut);
    cut = file.find('>');
    if (cut != std::string::npos) file.resize(cut);
    struct stat st{};
    if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);  // nothing is started for a missing file
        return nullptr;
    }
    // Always through the viewer: a help file is never run as a program, whatever its mode bits.
    SetLastError(OpenInDesktopViewer(file));
    return nullptr;
}
