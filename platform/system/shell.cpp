// Shell services over XDG folders, xdg-open and the file system.
#include "platform/system/shell.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <fstream>
#include <linux/magic.h>
#include <pwd.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/rtl/sysutils.h"
#include "platform/system/folder_tree_removal.h"
#include "platform/system/module.h"
#include "platform/system/process.h"
#include "platform/rtl/utf_conversion.h"

// Maps Windows-style shell calls onto Linux. Special folders come from XDG variables and
// user-dirs.dirs, and temp paths come from TMPDIR. ShellExecuteA starts executables itself and
// passes anything else to xdg-open. SHFileOperation performs deletes only. Drop handles are
// malloc'd DROPFILES blocks that DragFinish frees. Volume data comes from statvfs,
// /proc/self/mountinfo and /dev/disk/by-label. Failures go through SetLastError, with errno turned
// into a Win32 code by Win32ErrorFromErrno. The W file operation converts its name lists to UTF-8
// and forwards to the A one. environ is handed to posix_spawn so started programs inherit this
// process's environment.
extern char** environ;

namespace {

// An unset variable and one set to "" both come back as "", so every caller treats them the same.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Falls back to the passwd entry of the real user, and to "/" when neither source gives a folder.
std::string Home() {
    std::string h = Env("HOME");
    if (!h.empty()) return h;
    if (passwd* pw = ::getpwuid(::getuid())) return pw->pw_dir ? pw->pw_dir : "/";
    return "/";
}

// Strips trailing slashes but keeps a lone root, e.g. "/home/u//" becomes "/home/u" and "/" stays
// "/".
std::string NoTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// An XDG base folder: the variable when it holds an absolute path, else the default.
std::string XdgBase(const char* var, const char* homeRelative) {
    std::string v = Env(var);
    // A relative value such as "cache" is ignored, and the default under the home folder is used.
    if (!v.empty() && v[0] == '/') return NoTrailingSlash(v);
    return NoTrailingSlash(Home()) + "/" + homeRelative;
}

// A user folder (XDG_VIDEOS_DIR ...): the environment, then user-dirs.dirs, then the default.
std::string XdgUserDir(const std::string& key, const char* homeRelative) {
    std::string v = Env(key.c_str());
    if (!v.empty() && v[0] == '/') return NoTrailingSlash(v);
    // A missing file yields no lines, so the default folder is returned.
    std::ifstream in(XdgBase("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    std::string found;
    // found is overwritten on each matching line, so the last line that yields an absolute path
    // wins.
    while (std::getline(in, line)) {
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#') continue;
        // The key and '=' must start at the first non-blank character, as in
        // XDG_MUSIC_DIR="$HOME/Music".
        if (line.compare(b, key.size() + 1, key + "=") != 0) continue;
        std::string val = line.substr(b + key.size() + 1);
        while (!val.empty() && (val.back() == '\r' || val.back() == ' ' || val.back() == '\t')) val.pop_back();
        if (val.size() >= 2 && val.front() == '"' && val.back() == '"') val = val.substr(1, val.size() - 2);
        std::string out;
        for (size_t i = 0; i < val.size(); ++i) {
            // A backslash makes the next character literal; a backslash at the very end is kept as
            // is.
            if (val[i] == '\\' && i + 1 < val.size()) {
                out += val[++i];
            } else {
                out += val[i];
            }
        }
        // Only "$HOME" alone or followed by '/' is expanded. With HOME=/home/u, "$HOME/Music"
        // becomes "/home/u/Music", while "$HOMEX" stays relative and is then rejected.
        if (out.compare(0, 5, "$HOME") == 0 && (out.size() == 5 || out[5] == '/'))
            out = NoTrailingSlash(Home()) + out.substr(5);
        if (!out.empty() && out[0] == '/') found = NoTrailingSlash(out);
    }
    if (!found.empty()) return found;
    return NoTrailingSlash(Home()) + "/" + homeRelative;
}

// Folder of the running module's file: "/usr/bin/app" gives "/usr/bin", "/app" gives "/", and a
// name with no slash also gives "/".
std::string ProgramFolder() {
    std::string p = GetModuleFileNameStr(nullptr);
    size_t s = p.rfind('/');
    return s == std::string::npos ? std::string("/") : (s == 0 ? std::string("/") : p.substr(0, s));
}

bool IsDir(const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works like mkdir -p on each prefix that ends before a slash. The search starts at index 1, so
// "/a/b" tries "/a" and then "/a/b", and a leading root slash is never made on its own.
bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    if (IsDir(path)) return true;
    size_t pos = 0;
    for (;;) {
        pos = path.find('/', pos + 1);
        std::string part = path.substr(0, pos);
        // EEXIST is tolerated because the leading parts usually exist. A file sitting in the way
        // is caught by the final IsDir check instead.
        if (!part.empty() && ::mkdir(part.c_str(), 0755) < 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) break;
    }
    return IsDir(path);
}

// Copies only when the string and its terminator both fit: a 259-character path fits a MAX_PATH
// buffer of 260.
bool CopyOut(const std::string& s, LPSTR buf, size_t size) {
    if (!buf || s.size() + 1 > size) return false;
    std::memcpy(buf, s.c_str(), s.size() + 1);
    return true;
}

// Starts a program detached; someone collects its end so no zombie stays.
int SpawnDetached(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The folder change happens only in the child, so the caller's working folder is untouched.
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);  // the program's descriptors stay its own
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    // Group 0 puts the child in a group of its own, so signals sent to the caller's group do not
    // reach it. The empty mask keeps it from inheriting signals the caller has blocked.
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&at, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&at, &none);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &fa, &at, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    // posix_spawn returns an errno value rather than -1. Each successful spawn gets its own
    // detached thread that waits for that pid only, retrying when interrupted.
    if (rc == 0)
        std::thread([pid] {
            int st;
            while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    return rc;
}

bool LooksLikeUrl(const std::string& s) {
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon < 2 || s[0] == '/') return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = s[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
    }
    return std::isalpha(static_cast<unsigned char>(s[0])) != 0;
}

// lstat is used so a link to a folder is unlinked rather than followed. RemoveFolderTree returns
// an errno value, which is converted here.
DWORD DeleteTree(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return Win32ErrorFromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 ? 0 : Win32ErrorFromErrno(errno);
    // Links inside go themselves, even one swapped in for a folder meanwhile.
    const int rc = RemoveFolderTree(path);
    return rc == 0 ? 0 : Win32ErrorFromErrno(rc);
}

// mountinfo writes awkward characters as a backslash plus three octal digits, so "/mnt/my\040disk"
// becomes "/mnt/my disk".
std::string DecodeOctal(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// udev label names encode characters as \x plus two hex digits: "My\x20Disk" becomes "My Disk".
std::string DecodeUdev(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out += static_cast<char>(std::strtol(s.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

// ---- Special folders ---------------------------------------------------------------

std::string SpecialFolderPath(int Csidl) {
    // The flag bits are masked off so an id combined with CSIDL_FLAG_CREATE still resolves.
    // Per-user and common ids share one folder, and unknown ids give "", which callers report as
    // not found.
    switch (Csidl & ~CSIDL_FLAG_MASK) {
        case CSIDL_APPDATA:
        case CSIDL_LOCAL_APPDATA:
        case CSIDL_COMMON_APPDATA: return XdgBase("XDG_DATA_HOME", ".local/share");
        case CSIDL_PERSONAL:
        case CSIDL_COMMON_DOCUMENTS: return XdgUserDir("XDG_DOCUMENTS_DIR", "Documents");
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY: return XdgUserDir("XDG_DESKTOP_DIR", "Desktop");
        case CSIDL_MYVIDEO: return XdgUserDir("XDG_VIDEOS_DIR", "Videos");
        case CSIDL_MYMUSIC: return XdgUserDir("XDG_MUSIC_DIR", "Music");
        case CSIDL_MYPICTURES: return XdgUserDir("XDG_PICTURES_DIR", "Pictures");
        case CSIDL_TEMPLATES: return XdgUserDir("XDG_TEMPLATES_DIR", "Templates");
        case CSIDL_PROFILE: return NoTrailingSlash(Home());
        case CSIDL_INTERNET_CACHE: return XdgBase("XDG_CACHE_HOME", ".cache");
        case CSIDL_FONTS: return XdgBase("XDG_DATA_HOME", ".local/share") + "/fonts";
        case CSIDL_WINDOWS:
        case CSIDL_SYSTEM:
        case CSIDL_PROGRAM_FILES: return ProgramFolder();
        default: return {};
    }
}

BOOL SHGetSpecialFolderPathA(HWND, LPSTR pszPath, int csidl, BOOL fCreate) {
    std::string p = SpecialFolderPath(csidl);
    if (p.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // MAX_PATH counts the terminator, so the path may be at most MAX_PATH-1 characters.
    if (p.size() + 1 > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    // Folders are created only after the length check, so a path that cannot be returned is never
    // created. errno here comes from the failing mkdir or stat.
    if ((fCreate || (csidl & CSIDL_FLAG_CREATE)) && !MakeFolders(p)) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    if (!CopyOut(p, pszPath, MAX_PATH)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR pszPath) {
    std::string p = SpecialFolderPath(csidl);
    // S_FALSE at the end means the path was written but its folder does not exist yet.
    if (p.empty() || !pszPath) return E_INVALIDARG;
    if (p.size() + 1 > MAX_PATH) return E_FAIL;
    if (csidl & CSIDL_FLAG_CREATE) {
        if (!MakeFolders(p)) return E_FAIL;
    }
    CopyOut(p, pszPath, MAX_PATH);
    return IsDir(p) ? S_OK : S_FALSE;
}

// ---- Temporary folder and files ------------------------------------------------

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string t = Env("TMPDIR");
    if (t.empty()) t = "/tmp";
    if (t.back() != '/') t += '/';
    if (!lpBuffer || t.size() + 1 > nBufferLength) return static_cast<DWORD>(t.size() + 1);
    std::memcpy(lpBuffer, t.c_str(), t.size() + 1);
    return static_cast<DWORD>(t.size());
}

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string dir = lpPathName;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    // The name is the folder, up to three prefix characters, the low 16 bits in hex, then ".tmp".
    // Folder "/tmp", prefix "abcd" and uUnique 0x1234A give "/tmp/abc234A.tmp" and return 0x234A;
    // no file is created on that path.
    std::string prefix = lpPrefixString ? std::string(lpPrefixString).substr(0, 3) : std::string();
    auto nameFor = [&](unsigned n) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", n & 0xFFFFu);
        return dir + prefix + hex + ".tmp";
    };
    if (uUnique != 0) {
        std::string name = nameFor(uUnique);
        if (!CopyOut(name, lpTempFileName, MAX_PATH)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        return uUnique & 0xFFFFu;
    }
    std::random_device rd;
    // start lies in 1..0xFFFF, and the loop visits each of those values once, wrapping: start
    // 0xFFFF with k=1 gives 1. Zero never comes out because it signals failure.
    unsigned start = (rd() % 0xFFFFu) + 1;
    for (unsigned k = 0; k < 0xFFFFu; ++k) {
        unsigned n = ((start + k - 1) % 0xFFFFu) + 1;
        std::string name = nameFor(n);
        if (name.size() + 1 > MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        // O_EXCL makes checking and creating one atomic step, so two callers cannot get the same
        // name. The empty file stays on disk to hold the name.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            CopyOut(name, lpTempFileName, MAX_PATH);
            return n;
        }
        // Any error other than an existing name ends the search at once.
        if (errno != EEXIST) {
            SetLastError(Win32ErrorFromErrno(errno));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

// Uses the same size rule as GetTempPathA, but the folder has no trailing slash.
static UINT ProgramFolderInto(LPSTR lpBuffer, UINT uSize) {
    std::string p = ProgramFolder();
    if (!lpBuffer || p.size() + 1 > uSize) return static_cast<UINT>(p.size() + 1);
    std::memcpy(lpBuffer, p.c_str(), p.size() + 1);
    return static_cast<UINT>(p.size());
}

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) { return ProgramFolderInto(lpBuffer, uSize); }
UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) { return ProgramFolderInto(lpBuffer, uSize); }

// ---- Version -----------------------------------------------------------------

BOOL GetVersionExA(OSVERSIONINFOA* v) {
    // The extended fields are written only when the caller declared the larger struct, since the
    // smaller one has no room for them.
    if (!v || (v->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
               v->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    v->dwMajorVersion = 6;
    v->dwMinorVersion = 1;
    v->dwBuildNumber = 7601;
    v->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(v->szCSDVersion, 0, sizeof v->szCSDVersion);
    if (v->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA)) {
        auto* ex = reinterpret_cast<OSVERSIONINFOEXA*>(v);
        ex->wServicePackMajor = 0;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0;
        ex->wProductType = 1;  // a workstation
        ex->wReserved = 0;
    }
    return TRUE;
}

// Packs the same figures as GetVersionExA: major in the low byte, minor in the next byte, build in
// the high word.
DWORD GetVersion() { return 6u | (1u << 8) | (7601u << 16); }

// ---- Opening documents, folders and links --------------------------------------

HINSTANCE ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory, INT) {
    auto result = [](int v) { return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(v)); };
    // A null or empty verb, "open", "explore" and "edit" are accepted, in any case.
    const std::string op = LowerCase(lpOperation ? lpOperation : "");
    if (!op.empty() && op != "open" && op != "explore" && op != "edit") {
        SetLastError(ERROR_NO_ASSOCIATION);
        return result(SE_ERR_NOASSOC);
    }
    std::string file = lpFile ? lpFile : "";
    std::string dir = lpDirectory ? lpDirectory : "";
    if (file.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return result(SE_ERR_FNF);
    }
    // URLs skip the file checks and go straight to xdg-open unchanged.
    bool url = LooksLikeUrl(file);
    if (!url) {
        // A relative name is resolved against lpDirectory first, then against the current folder.
        if (file[0] != '/' && !dir.empty()) file = NoTrailingSlash(dir) + "/" + file;
        if (file[0] != '/') {
            char cwd[PATH_MAX];
            if (::getcwd(cwd, sizeof cwd)) file = std::string(cwd) + "/" + file;
        }
        struct stat st{};
        if (::stat(file.c_str(), &st) != 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return result(SE_ERR_FNF);
        }
        // A program is started with its parameters, split as a command line.
        if (S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0 && op != "edit") {
            // The placeholder "x " fills argv[0] so the parameters parse as the following
            // arguments. It is then replaced by the program's path.
            std::vector<std::string> args = CommandLineToArgs("x " + std::string(lpParameters ? lpParameters : ""));
            args[0] = file;
            int rc = SpawnDetached(file, args, dir);
            if (rc != 0) {
                SetLastError(Win32ErrorFromErrno(rc));
                // EACCES maps to access denied; every other spawn failure is reported as not
                // found.
                return result(rc == EACCES ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
            }
            // Returns a value above 32, the range ShellExecute callers read as success.
            return result(42);
        }
    }
    // Folders, documents, non-executable files, "edit" on programs and URLs all reach xdg-open,
    // with the name as its one argument.
    std::string opener = FindProgramOnPath("xdg-open");
    if (opener.empty()) {
        SetLastError(ERROR_NO_ASSOCIATION);
        return result(SE_ERR_NOASSOC);
    }
    int rc = SpawnDetached(opener, {opener, file}, dir);
    if (rc != 0) {
        SetLastError(Win32ErrorFromErrno(rc));
        return result(SE_ERR_NOASSOC);
    }
    SetLastError(ERROR_SUCCESS);
    return result(42);
}

// ---- File operations ---------------------------------------------------------

int SHFileOperationA(SHFILEOPSTRUCTA* op) {
    // pFrom is a list of NUL-ended names closed by an empty name. fAnyOperationsAborted is cleared
    // before anything else, even for unsupported functions.
    if (!op || !op->pFrom) return ERROR_INVALID_PARAMETER;
    op->fAnyOperationsAborted = FALSE;
    if (op->wFunc != FO_DELETE) return ERROR_NOT_SUPPORTED;
    DWORD first = 0;
    for (const char* p = op->pFrom; *p; p += std::strlen(p) + 1) {
        std::string name = p;
        size_t slash = name.rfind('/');
        std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
        std::vector<std::string> targets;
        // A mask counts only in the last part; wildcards in earlier folders are taken literally.
        if (last.find_first_of("*?") != std::string::npos) {
            // A mask in the last part: every match in that folder.
            std::string dir = slash == std::string::npos ? "." : name.substr(0, slash);
            // No slash uses the current folder, and "/x*" leaves an empty folder part, which
            // becomes the root.
            if (dir.empty()) dir = "/";
            if (DIR* d = ::opendir(dir.c_str())) {
                while (dirent* e = ::readdir(d)) {
                    std::string n = e->d_name;
                    if (n == "." || n == "..") continue;
                    // "*.*" is widened to "*" so names without a dot, like "Makefile", match too.
                    std::string mask = last == "*.*" ? "*" : last;
                    // With no fnmatch flags, "*" also matches names starting with a dot. An
                    // unreadable folder or no matches deletes nothing and reports no error.
                    if (::fnmatch(mask.c_str(), n.c_str(), 0) == 0) targets.push_back(dir + "/" + n);
                }
                ::closedir(d);
            }
        } else {
            // Trailing slashes are dropped so lstat looks at a link itself rather than the folder
            // it points to.
            targets.push_back(NoTrailingSlash(name));
        }
        for (const auto& t : targets) {
            DWORD rc = DeleteTree(t);
            // Deleting goes on after a failure; the first nonzero error is the one returned.
            if (rc && !first) first = rc;
        }
    }
    return static_cast<int>(first);
}

namespace {
// A UTF-16 list of NUL-ended names (ended by a further NUL) as the same list in UTF-8.
std::string NameListToBytes(LPCWSTR List) {
    std::string Out;
    if (!List) return Out;
    // A null or empty list gives a lone NUL, which reads as an empty list.
    for (LPCWSTR p = List; *p;) {
        std::u16string Name;
        while (*p) Name += *p++;
        ++p;
        Out += Utf16ToNameBytes(Name);
        Out += '\0';
    }
    Out += '\0';
    return Out;
}
}  // namespace

int SHFileOperationW(SHFILEOPSTRUCTW* op) {
    if (!op || !op->pFrom) return ERROR_INVALID_PARAMETER;
    const std::string From = NameListToBytes(op->pFrom);
    // pTo is converted too, so a caller's list stays paired with the forwarded request.
    const std::string To = NameListToBytes(op->pTo);
    std::u16string Title;
    if (op->lpszProgressTitle)
        for (LPCWSTR p = op->lpszProgressTitle; *p; ++p) Title += *p;
    const std::string TitleA = Utf16ToUtf8(Title);
    // The A struct borrows the From, To and TitleA buffers of this frame, so it must not outlive
    // this call.
    SHFILEOPSTRUCTA A{op->hwnd, op->wFunc, From.c_str(), op->pTo ? To.c_str() : nullptr, op->fFlags, FALSE,
                      op->hNameMappings, op->lpszProgressTitle ? TitleA.c_str() : nullptr};
    const int R = SHFileOperationA(&A);
    op->fAnyOperationsAborted = A.fAnyOperationsAborted;
    return R;
}

// ---- Dropped files -------------------------------------------------------------

HDROP CreateDropFiles(const std::vector<std::string>& FileNames, POINT pt, bool Wide) {
    std::string bytes;
    if (Wide) {
        std::u16string all;
        for (const auto& f : FileNames) {
            all += Utf8ToUtf16(f);
            all += u'\0';
        }
        all += u'\0';
        bytes.assign(reinterpret_cast<const char*>(all.data()), all.size() * sizeof(char16_t));
    } else {
        for (const auto& f : FileNames) {
            bytes += f;
            bytes += '\0';
        }
        bytes += '\0';
    }
    auto* block = static_cast<char*>(std::malloc(sizeof(DROPFILES) + bytes.size()));
    if (!block) return nullptr;
    // pFiles equals the header size, and fNC is FALSE so DragQueryPoint reports a drop in the
    // client area.
    DROPFILES head{static_cast<DWORD>(sizeof(DROPFILES)), pt, FALSE, Wide ? TRUE : FALSE};
    std::memcpy(block, &head, sizeof head);
    std::memcpy(block + sizeof head, bytes.data(), bytes.size());
    return reinterpret_cast<HDROP>(block);
}

static std::vector<std::string> DropNames(HDROP hDrop) {
    std::vector<std::string> names;
    if (!hDrop) return names;
    DROPFILES head;
    std::memcpy(&head, hDrop, sizeof head);
    // An offset smaller than the header is rejected. Names are read until an empty one, and wide
    // names are converted to byte names.
    if (head.pFiles < sizeof(DROPFILES)) return names;
    const char* base = reinterpret_cast<const char*>(hDrop) + head.pFiles;
    if (head.fWide) {
        const char16_t* p = reinterpret_cast<const char16_t*>(base);
        while (*p) {
            std::u16string s(p);
            names.push_back(Utf16ToNameBytes(s));
            p += s.size() + 1;
        }
    } else {
        while (*base) {
            std::string s(base);
            names.push_back(s);
            base += s.size() + 1;
        }
    }
    return names;
}

// 0xFFFFFFFF asks for the count, and a null buffer for the name's length without terminator.
// Otherwise the name is cut to cch-1 characters: "/tmp/a.txt" with cch 5 copies "/tmp" and returns
// 4. Each call parses the whole block again.
UINT DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch) {
    auto names = DropNames(hDrop);
    if (iFile == 0xFFFFFFFFu) return static_cast<UINT>(names.size());
    if (iFile >= names.size()) return 0;
    const std::string& n = names[iFile];
    if (!lpszFile) return static_cast<UINT>(n.size());
    if (cch == 0) return 0;
    size_t len = std::min<size_t>(n.size(), cch - 1);
    std::memcpy(lpszFile, n.data(), len);
    lpszFile[len] = '\0';
    return static_cast<UINT>(len);
}

BOOL DragQueryPoint(HDROP hDrop, POINT* ppt) {
    if (!hDrop || !ppt) return FALSE;
    DROPFILES head;
    std::memcpy(&head, hDrop, sizeof head);
    *ppt = head.pt;
    return head.fNC ? FALSE : TRUE;  // TRUE: the drop was in the client area
}

// The handle is invalid after this call.
void DragFinish(HDROP hDrop) { std::free(hDrop); }

// Does nothing, since dropped files never arrive by registration here.
void DragAcceptFiles(HWND, BOOL) {}

// ---- Volumes -----------------------------------------------------------------

// The type of the file system holding Path by its magic number, for a path no
// mount listed to this process holds (a changed root lists none of the mounts
// outside it); "" for a type not known here.
static std::string FileSystemTypeOfMagic(const char* Path) {
    struct statfs Fs {};
    if (::statfs(Path, &Fs) != 0) return {};
    static const struct {
        unsigned long Magic;
        const char* Name;
    } Types[] = {
        {EXT4_SUPER_MAGIC, "ext4"},     {XFS_SUPER_MAGIC, "xfs"},           {BTRFS_SUPER_MAGIC, "btrfs"},
        {TMPFS_MAGIC, "tmpfs"},         {OVERLAYFS_SUPER_MAGIC, "overlay"}, {F2FS_SUPER_MAGIC, "f2fs"},
        {MSDOS_SUPER_MAGIC, "vfat"},    {EXFAT_SUPER_MAGIC, "exfat"},       {NFS_SUPER_MAGIC, "nfs"},
        {CIFS_SUPER_MAGIC, "cifs"},     {SMB2_SUPER_MAGIC, "smb3"},         {FUSE_SUPER_MAGIC, "fuse"},
        {ISOFS_SUPER_MAGIC, "iso9660"}, {UDF_SUPER_MAGIC, "udf"},
    };
    // f_type may be a signed type, so a magic with its top bit set can arrive sign-extended.
    // Keeping the low 32 bits lets it compare equal.
    const auto Magic = static_cast<unsigned long>(Fs.f_type) & 0xFFFFFFFFul;
    for (const auto& T : Types)
        if (T.Magic == Magic) return T.Name;
    return {};
}

BOOL GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           DWORD* lpVolumeSerialNumber, DWORD* lpMaximumComponentLength, DWORD* lpFileSystemFlags,
                           LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize) {
    char real[PATH_MAX];
    // The real path resolves links first, so the mount search compares canonical paths.
    if (!lpRootPathName || !::realpath(lpRootPathName, real)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct statvfs vfs{};
    if (::statvfs(real, &vfs) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    // The mount holding the path: the longest mount point that is a prefix of it.
    std::string path = real, fsType, source;
    size_t best = 0;
    std::ifstream mi("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mi, line)) {
        std::istringstream ls(line);
        std::string id, parent, dev, root, mountPoint;
        // The first five fields are ids, device, root and mount point. Type and source follow " -
        // ", because the optional fields before it vary in number.
        ls >> id >> parent >> dev >> root >> mountPoint;
        mountPoint = DecodeOctal(mountPoint);
        size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string type, src;
        tail >> type >> src;
        // "/" matches every path; other mount points must match whole parts, so "/mnt/data" holds
        // "/mnt/data/x" but not "/mnt/database".
        bool prefix = mountPoint == "/" ||
                      (path.compare(0, mountPoint.size(), mountPoint) == 0 &&
                       (path.size() == mountPoint.size() || path[mountPoint.size()] == '/'));
        // Using >= lets a later entry with the same point win, such as a mount stacked over an
        // earlier one.
        if (prefix && mountPoint.size() >= best) {
            best = mountPoint.size();
            fsType = type;
            source = DecodeOctal(src);
        }
    }
    if (fsType.empty()) fsType = FileSystemTypeOfMagic(real);
    std::string label;
    char devReal[PATH_MAX];
    // Only a device path as source can carry a label. Both sides go through realpath, so by-label
    // links compare by their target device.
    if (!source.empty() && source[0] == '/' && ::realpath(source.c_str(), devReal)) {
        if (DIR* d = ::opendir("/dev/disk/by-label")) {
            while (dirent* e = ::readdir(d)) {
                std::string n = e->d_name;
                if (n == "." || n == "..") continue;
                char target[PATH_MAX];
                if (::realpath(("/dev/disk/by-label/" + n).c_str(), target) && std::strcmp(target, devReal) == 0)
                    label = DecodeUdev(n);
            }
            ::closedir(d);
        }
    }
    // A volume with no label still returns "" when a buffer is given.
    if (lpVolumeNameBuffer && nVolumeNameSize) {
        if (label.size() + 1 > nVolumeNameSize) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(lpVolumeNameBuffer, label.c_str(), label.size() + 1);
    }
    if (lpFileSystemNameBuffer && nFileSystemNameSize) {
        if (fsType.size() + 1 > nFileSystemNameSize) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(lpFileSystemNameBuffer, fsType.c_str(), fsType.size() + 1);
    }
    // The serial is the low 32 bits of the file system id.
    if (lpVolumeSerialNumber) *lpVolumeSerialNumber = static_cast<DWORD>(vfs.f_fsid & 0xFFFFFFFFu);
    if (lpMaximumComponentLength) *lpMaximumComponentLength = static_cast<DWORD>(vfs.f_namemax);
    if (lpFileSystemFlags) {
        DWORD f = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
        if (vfs.f_flag & ST_RDONLY) f |= FILE_READ_ONLY_VOLUME;
        *lpFileSystemFlags = f;
    }
    return TRUE;
}
