// Process snapshot over /proc.
#include "platform/system/toolhelp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/system/process.h"

namespace {

// One process as read from /proc when the snapshot was taken; ExeFile is the name the entries
// show.
struct TProcInfo {
    DWORD Pid = 0;
    DWORD ParentPid = 0;
    DWORD Threads = 0;
    LONG Nice = 0;
    DWORD Uid = 0;
    std::string ExeFile;
    std::string ExePath;  // empty when the link cannot be read
};

// Registered as a kernel object so handle lookups find it. Entries are fixed once created, and
// Modules decides which of the two walks the handle answers. Next and NextModule are the walk
// cursors; Lock guards them so two Next calls on one handle each get a different entry.
struct TSnapshot : TKernelObject {
    std::vector<TProcInfo> Entries;
    bool Modules = false;
    std::mutex Lock;
    size_t Next = 0;
    size_t NextModule = 0;
};

// A file that cannot be read gives an empty string, which the parsers below reject.
std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// An empty result means the link could not be read, for instance for another user's process or a
// kernel thread.
std::string ExeLink(DWORD pid) {
    char buf[PATH_MAX];
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string p(buf, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";  // the program file was replaced while running
    // The size test keeps a path that is nothing but the suffix; "/opt/x/tool (deleted)" becomes
    // "/opt/x/tool".
    if (p.size() > deleted.size() && p.compare(p.size() - deleted.size(), deleted.size(), deleted) == 0)
        p.resize(p.size() - deleted.size());
    return p;
}

std::string BaseName(const std::string& p) {
    size_t s = p.rfind('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// False for a process that is gone, ended but not collected, or whose stat line does not parse.
// The owner comes from the /proc folder's own stat.
bool ReadProc(DWORD pid, TProcInfo& info) {
    std::string dir = "/proc/" + std::to_string(pid);
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) return false;
    info.Pid = pid;
    info.Uid = st.st_uid;
    std::string stat = ReadSmallFile(dir + "/stat");
    // The name sits in parentheses and may itself hold ')', so the last ')' ends it: "42 (a) b) S
    // 1 ..." gives the name "a) b".
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    std::string comm = stat.substr(open + 1, close - open - 1);
    // Fields after the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt
    // cmajflt utime stime cutime cstime priority nice num_threads ...
    // A process that has ended but was not yet collected is gone for our callers.
    if (close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X')) return false;
    // The words start at the state: f[0] is the state, f[1] the parent id, f[16] nice and f[17]
    // the thread count, as the comment above lists.
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> f;
    std::string w;
    while (f.size() < 18 && rest >> w) f.push_back(w);
    // A truncated line with fewer than 18 fields is rejected rather than read short.
    if (f.size() < 18) return false;
    // A field that is not a number throws; catching it skips this one process instead of failing
    // the whole snapshot.
    try {
        info.ParentPid = static_cast<DWORD>(std::stoul(f[1]));
        info.Nice = static_cast<LONG>(std::stol(f[16]));
        info.Threads = static_cast<DWORD>(std::stoul(f[17]));
    } catch (const std::exception&) {
        return false;
    }
    info.ExePath = ExeLink(pid);
    if (!info.ExePath.empty()) {
        info.ExeFile = BaseName(info.ExePath);
    } else {
        // Without the link, the first argument is the name; kernel threads have an empty command
        // line and fall back to the kernel's short name.
        std::string cmdline = ReadSmallFile(dir + "/cmdline");
        std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
        info.ExeFile = argv0.empty() ? comm : BaseName(argv0);
    }
    return true;
}

// The base priority the old platform showed for a class, from the nice value.
LONG PriorityBase(LONG nice) {
    // Thresholds by nice: 19 gives 4, 10 gives 6, 0 gives 8, -10 gives 13, -20 gives 24.
    if (nice >= 15) return 4;
    if (nice >= 5) return 6;
    if (nice > -5) return 8;
    if (nice > -15) return 13;
    return 24;
}

// Truncates to size - 1 bytes and always terminates; size must be at least 1.
void CopyName(char* dst, size_t size, const std::string& src) {
    size_t n = std::min(size - 1, src.size());
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

std::shared_ptr<TSnapshot> FindSnapshot(HANDLE h) {
    // The cast rejects a handle that names a kernel object of another kind.
    auto s = std::dynamic_pointer_cast<TSnapshot>(LookupKernelObject(h));
    if (!s) SetLastError(ERROR_INVALID_HANDLE);
    return s;
}

// Past the end it fails with ERROR_NO_MORE_FILES and leaves the cursor alone, so repeated Next
// calls keep failing. Success moves the cursor to index + 1, which is how First restarts the walk.
// Fields without a Linux counterpart are zero.
BOOL FillProcess(TSnapshot& s, size_t index, LPPROCESSENTRY32 lppe) {
    if (index >= s.Entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const TProcInfo& p = s.Entries[index];
    lppe->cntUsage = 0;
    lppe->th32ProcessID = p.Pid;
    lppe->th32DefaultHeapID = 0;
    lppe->th32ModuleID = 0;
    lppe->cntThreads = p.Threads;
    lppe->th32ParentProcessID = p.ParentPid;
    lppe->pcPriClassBase = PriorityBase(p.Nice);
    lppe->dwFlags = 0;
    CopyName(lppe->szExeFile, sizeof lppe->szExeFile, p.ExeFile);
    lppe->th32OwnerUid = p.Uid;
    s.Next = index + 1;
    return TRUE;
}

// A module snapshot holds one entry, so Module32Next right after Module32First ends the walk; the
// module has a fixed ID of 1 and no base address.
BOOL FillModule(TSnapshot& s, size_t index, LPMODULEENTRY32 lpme) {
    if (index >= s.Entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const TProcInfo& p = s.Entries[index];
    lpme->th32ModuleID = 1;
    lpme->th32ProcessID = p.Pid;
    lpme->GlblcntUsage = 1;
    lpme->ProccntUsage = 1;
    lpme->modBaseAddr = nullptr;
    lpme->modBaseSize = 0;
    lpme->hModule = nullptr;
    CopyName(lpme->szModule, sizeof lpme->szModule, p.ExeFile);
    CopyName(lpme->szExePath, sizeof lpme->szExePath, p.ExePath);
    s.NextModule = index + 1;
    return TRUE;
}

}  // namespace

// With both bits set, the process snapshot wins; heap or thread flags alone are refused. Processes
// are read one after another, so one that ends during the scan is simply left out.
HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID) {
    auto snap = std::make_shared<TSnapshot>();
    if (dwFlags & TH32CS_SNAPPROCESS) {
        DIR* d = ::opendir("/proc");
        if (!d) {
            SetLastError(Win32ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        while (dirent* e = ::readdir(d)) {
            char* end = nullptr;
            unsigned long pid = std::strtoul(e->d_name, &end, 10);
            // Non-numeric entries such as "self" are skipped, and so is 0.
            if (!end || *end || pid == 0) continue;
            TProcInfo info;
            if (ReadProc(static_cast<DWORD>(pid), info)) snap->Entries.push_back(std::move(info));
        }
        ::closedir(d);
    } else if (dwFlags & TH32CS_SNAPMODULE) {
        DWORD pid = th32ProcessID ? th32ProcessID : static_cast<DWORD>(::getpid());
        TProcInfo info;
        // A missing or ended process is an invalid parameter; a process whose program link cannot
        // be read is access denied.
        if (!ReadProc(pid, info)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        if (info.ExePath.empty()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        snap->Modules = true;
        snap->Entries.push_back(std::move(info));
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The registry holds the snapshot from here on, and each lookup shares it.
    return RegisterKernelObject(snap);
}

BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) {
    auto s = FindSnapshot(hSnapshot);
    if (!s) return FALSE;
    if (!lppe || lppe->dwSize < sizeof(PROCESSENTRY32)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(s->Lock);
    // A module snapshot answers no processes; the module calls below refuse process snapshots the
    // same way.
    if (s->Modules) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return FillProcess(*s, 0, lppe);
}

BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) {
    auto s = FindSnapshot(hSnapshot);
    if (!s) return FALSE;
    if (!lppe || lppe->dwSize < sizeof(PROCESSENTRY32)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(s->Lock);
    if (s->Modules) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return FillProcess(*s, s->Next, lppe);
}

BOOL Module32First(HANDLE hSnapshot, LPMODULEENTRY32 lpme) {
    auto s = FindSnapshot(hSnapshot);
    if (!s) return FALSE;
    if (!lpme || lpme->dwSize < sizeof(MODULEENTRY32)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(s->Lock);
    if (!s->Modules) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return FillModule(*s, 0, lpme);
}

BOOL Module32Next(HANDLE hSnapshot, LPMODULEENTRY32 lpme) {
    auto s = FindSnapshot(hSnapshot);
    if (!s) return FALSE;
    if (!lpme || lpme->dwSize < sizeof(MODULEENTRY32)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(s->Lock);
    if (!s->Modules) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return FillModule(*s, s->NextModule, lpme);
}

// Builds a parent-to-children map in one pass over /proc, then walks it breadth first from
// Ancestor, so parents come before their children and Ancestor itself is not in the result. For
// example, with A→B and B→C, starting from A gives B, then C.
std::vector<TProcessLink> DescendantProcesses(DWORD Ancestor) {
    std::unordered_multimap<DWORD, TProcessLink> children;
    if (DIR* d = ::opendir("/proc")) {
        while (dirent* e = ::readdir(d)) {
            char* end = nullptr;
            unsigned long pid = std::strtoul(e->d_name, &end, 10);
            if (!end || *end || pid == 0) continue;
            // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
            std::string stat = ReadSmallFile(std::string("/proc/") + e->d_name + "/stat");
            size_t close = stat.rfind(')');
            // Rejects a line cut short before the state letter.
            if (close == std::string::npos || close + 2 >= stat.size()) continue;
            char state = stat[close + 2];
            if (state == 'Z' || state == 'X') continue;  // ended: it starts nothing more
            unsigned long ppid = 0, pgrp = 0;
            // Parsing starts after the state letter, at the parent id and then the group.
            if (std::sscanf(stat.c_str() + close + 3, " %lu %lu", &ppid, &pgrp) != 2) continue;
            TProcessLink link{static_cast<DWORD>(pid), static_cast<DWORD>(ppid), static_cast<DWORD>(pgrp)};
            children.emplace(link.ParentPid, link);
        }
        ::closedir(d);
    }
    std::vector<TProcessLink> out;
    std::vector<DWORD> parents{Ancestor};
    std::unordered_set<DWORD> seen{Ancestor};  // ids reused during the look must not make a loop
    for (size_t i = 0; i < parents.size(); ++i) {
        auto range = children.equal_range(parents[i]);
        for (auto it = range.first; it != range.second; ++it) {
            // A pid already placed is skipped, so each process appears once even if ids repeat.
            if (!seen.insert(it->second.Pid).second) continue;
            out.push_back(it->second);
            parents.push_back(it->second.Pid);
        }
    }
    return out;
}
