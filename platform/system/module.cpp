// Built-in modules and the running program's file name.
#include "platform/system/module.h"

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "platform/rtl/sysutils.h"

namespace {

// A handle to a module is the address of its TModule. Loads counts LoadLibraryA calls not yet
// matched by FreeLibrary, and Available, when set, is asked at every load.
struct TModule {
    std::string FileName;
    std::vector<TBuiltinExport> Exports;
    std::function<bool()> Available;
    int Loads = 0;
};

// Guards gModules and every field of each module in it.
std::mutex gLock;
std::vector<std::unique_ptr<TModule>> gModules;  // never shrinks: module handles stay valid

// The running program's own module handle; never dereferenced by anyone.
char gProgramTag;
// This address is never the address of any TModule, so FindModule cannot match it.
HMODULE ProgramModule() { return reinterpret_cast<HMODULE>(&gProgramTag); }

// Either kind of slash ends the folder part: "C:\\x\\Foo.dll" gives "Foo.dll".
std::string NamePart(const std::string& path) {
    size_t s = path.find_last_of("/\\");
    return s == std::string::npos ? path : path.substr(s + 1);
}

// Handles are only compared against known entries, so an unknown handle yields null.
TModule* FindModule(HMODULE h) {
    for (auto& m : gModules)
        if (reinterpret_cast<HMODULE>(m.get()) == h) return m.get();
    return nullptr;
}

}  // namespace

// Names match without regard to case. Registering a name again replaces its exports and check but
// keeps the entry, its handle and its load count.
void RegisterBuiltinModule(const std::string& FileName, std::vector<TBuiltinExport> Exports,
                           std::function<bool()> Available) {
    std::lock_guard<std::mutex> g(gLock);
    for (auto& m : gModules)
        if (UpperCase(m->FileName) == UpperCase(FileName)) {
            m->Exports = std::move(Exports);
            m->Available = std::move(Available);
            return;
        }
    auto m = std::make_unique<TModule>();
    m->FileName = FileName;
    m->Exports = std::move(Exports);
    m->Available = std::move(Available);
    gModules.push_back(std::move(m));
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Any folder part is dropped: only the file name chooses the module.
    std::string name = UpperCase(NamePart(lpLibFileName));
    std::function<bool()> available;
    TModule* found = nullptr;
    {
        std::lock_guard<std::mutex> g(gLock);
        for (auto& m : gModules)
            if (UpperCase(m->FileName) == name) {
                found = m.get();
                // The check is copied so that it can run after the lock is released.
                available = m->Available;
            }
    }
    if (!found || (available && !available())) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The lock is taken again just for the count; the entry itself stays valid because gModules
    // never shrinks.
    std::lock_guard<std::mutex> g(gLock);
    ++found->Loads;
    return reinterpret_cast<HMODULE>(found);
}

BOOL FreeLibrary(HMODULE hLibModule) {
    std::lock_guard<std::mutex> g(gLock);
    TModule* m = FindModule(hLibModule);
    if (!m || m->Loads == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --m->Loads;
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    std::lock_guard<std::mutex> g(gLock);
    TModule* m = FindModule(hModule);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Values up to 0xFFFF are ordinals by the Windows convention. No ordinal is looked up, so they
    // end in ERROR_PROC_NOT_FOUND.
    if (lpProcName && reinterpret_cast<uintptr_t>(lpProcName) > 0xFFFF)
        for (const auto& e : m->Exports)
            if (e.Name == lpProcName) return e.Proc;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

// Null asks for the program itself. A registered module is found only while it is loaded; after
// that, the name is compared with the running program's own file name.
HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    if (!lpModuleName) return ProgramModule();
    std::string name = UpperCase(NamePart(lpModuleName));
    std::lock_guard<std::mutex> g(gLock);
    for (auto& m : gModules)
        if (UpperCase(m->FileName) == name && m->Loads > 0) return reinterpret_cast<HMODULE>(m.get());
    std::string self = UpperCase(NamePart(GetModuleFileNameStr()));
    if (name == self) return ProgramModule();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

std::string GetModuleFileNameStr(HMODULE hModule) {
    if (hModule && hModule != ProgramModule()) {
        std::lock_guard<std::mutex> g(gLock);
        TModule* m = FindModule(hModule);
        return m ? m->FileName : std::string();
    }
    char buf[PATH_MAX];
    // readlink does not add a terminator, so only the n bytes it reports are used.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string p = GetModuleFileNameStr(hModule);
    if (p.empty()) {
        SetLastError(hModule ? ERROR_MOD_NOT_FOUND : ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (p.size() >= nSize) {
        std::memcpy(lpFilename, p.data(), nSize);  // cut, without a terminator, as the old platform does
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, p.c_str(), p.size() + 1);
    // On success the last error is cleared.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(p.size());
}
