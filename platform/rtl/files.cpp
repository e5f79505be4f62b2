// File and path routines of the runtime ('/' paths, names as UTF-8 bytes).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/sysutils.h"

// ---- Names ----------------------------------------------------------------

std::string ExtractFileName(const std::string& FileName) {
    // Everything after the last '/': "a/b.txt" gives "b.txt" and "a/b/" gives "".
    size_t p = FileName.rfind('/');
    return p == std::string::npos ? FileName : FileName.substr(p + 1);
}

std::string ExtractFilePath(const std::string& FileName) {
    // Keeps the trailing delimiter: "/a/b.txt" gives "/a/"; a name without '/' gives "".
    size_t p = FileName.rfind('/');
    return p == std::string::npos ? std::string() : FileName.substr(0, p + 1);
}

// Drops the trailing delimiter: "/a/b.txt" gives "/a"; "a" gives "".
std::string ExtractFileDir(const std::string& FileName) {
    size_t p = FileName.rfind('/');
    if (p == std::string::npos) return {};
    if (p == 0) return "/";  // the root keeps its delimiter
    return FileName.substr(0, p);
}

// Position of the extension's dot in FileName, npos when the name has none.
// A name that starts with its only dot (".ini") is all extension: callers take
// the base name of ".ini" to be empty.
static size_t ExtDot(const std::string& FileName) {
    size_t slash = FileName.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = FileName.rfind('.');
    // A dot before the last '/' belongs to a folder name: "x.d/file" has no extension.
    if (dot == std::string::npos || dot < start) return std::string::npos;
    return dot;
}

std::string ExtractFileExt(const std::string& FileName) {
    size_t d = ExtDot(FileName);
    // The extension keeps its dot, and only the last one counts: "a.tar.gz" gives ".gz".
    return d == std::string::npos ? std::string() : FileName.substr(d);
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Extension) {
    size_t d = ExtDot(FileName);
    // "a.txt" with ".bak" gives "a.bak"; a name without an extension just has Extension appended.
    return (d == std::string::npos ? FileName : FileName.substr(0, d)) + Extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& S) {
    // An empty S gives "/".
    if (!S.empty() && S.back() == '/') return S;
    return S + '/';
}

std::string ExcludeTrailingPathDelimiter(const std::string& S) {
    // The size > 1 test keeps "/" itself as the root.
    if (S.size() > 1 && S.back() == '/') return S.substr(0, S.size() - 1);
    return S;
}

std::string ExpandFileName(const std::string& FileName) {
    if (FileName.empty()) return {};
    // A relative name is joined to the current folder.
    std::string full = FileName[0] == '/' ? FileName : IncludeTrailingPathDelimiter(GetCurrentDir()) + FileName;
    bool trailing = full.back() == '/';
    std::vector<std::string> parts;
    size_t i = 0;
    // Walks the parts: ".." drops the last kept part but never climbs above the root, and empty
    // and "." parts are skipped. "/a/./b/../c" gives "/a/c".
    while (i < full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos) j = full.size();
        std::string part = full.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string r;
    for (const auto& p : parts) r += "/" + p;
    // A path that resolved to nothing, such as "/..", is the root.
    if (r.empty()) return "/";
    if (trailing) r += '/';
    return r;
}

// ---- Files and folders ----------------------------------------------------

bool FileExists(const std::string& FileName) {
    struct stat st;
    // stat follows links, so a link to a file counts and a dangling link does not. A folder is
    // never a file here.
    return !FileName.empty() && ::stat(FileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& Directory) {
    struct stat st;
    return !Directory.empty() && ::stat(Directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// 0777 is narrowed by the process umask.
bool CreateDir(const std::string& Dir) { return !Dir.empty() && ::mkdir(Dir.c_str(), 0777) == 0; }

bool ForceDirectories(const std::string& Dir) {
    std::string d = ExcludeTrailingPathDelimiter(Dir);
    if (d.empty()) return false;
    if (DirectoryExists(d)) return true;
    std::string parent = ExtractFileDir(d);
    // A relative name with no parent has an empty parent and goes straight to CreateDir.
    if (!parent.empty() && parent != d && !ForceDirectories(parent)) return false;
    // When the create fails because the folder now exists, it still counts as made.
    return CreateDir(d) || DirectoryExists(d);
}

// Empty answer: the whole path exists as folders. Otherwise the text gives the first folder that
// could not be made and the reason.
std::string ForceDirectoriesError(const std::string& Dir) {
    const std::string d = ExcludeTrailingPathDelimiter(Dir);
    if (d.empty()) return "Cannot create folder \"\". " + std::string(std::strerror(ENOENT));
    // Each folder of the path from the top, made where it is missing: the
    // first that cannot be says why.
    for (size_t At = d.find('/', 1);; At = d.find('/', At + 1)) {
        const std::string Part = At == std::string::npos ? d : d.substr(0, At);
        // EEXIST is passed over here, and the folder check on the next line then tells a folder
        // made meanwhile from a file in the way.
        if (!DirectoryExists(Part) && ::mkdir(Part.c_str(), 0777) != 0 && errno != EEXIST)
            return "Cannot create folder \"" + Part + "\". " + std::strerror(errno);
        if (!DirectoryExists(Part)) return "Cannot create folder \"" + Part + "\". " + std::strerror(ENOTDIR);
        if (At == std::string::npos) return {};
    }
}

bool RemoveDir(const std::string& Dir) { return !Dir.empty() && ::rmdir(Dir.c_str()) == 0; }

bool DeleteFile(const std::string& FileName) {
    struct stat st;
    // lstat makes a link count as itself, so the link is removed and never its target, even when
    // that target is a folder.
    if (FileName.empty() || ::lstat(FileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(FileName.c_str()) == 0;
}

bool RenameFile(const std::string& OldName, const std::string& NewName) {
    if (OldName.empty() || NewName.empty()) return false;
    // Like the platform the callers were written for, never replace an existing file.
    struct stat st;
    // lstat finds even a dangling link at NewName. Renaming a name to itself is let through to
    // rename.
    if (OldName != NewName && ::lstat(NewName.c_str(), &st) == 0) return false;
    return ::rename(OldName.c_str(), NewName.c_str()) == 0;
}

bool CopyFileTo(const std::string& Source, const std::string& Dest, bool FailIfExists) {
    int in = ::open(Source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        return false;
    }
    // FailIfExists makes the open fail on an existing Dest, and then nothing of Dest is touched;
    // otherwise Dest is truncated.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (FailIfExists ? O_EXCL : O_TRUNC);
    // The copy gets 0666 narrowed by the umask, not Source's mode.
    int out = ::open(Dest.c_str(), flags, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        // Loops over partial writes. A write of 0 bytes counts as failure, so the loop cannot
        // spin.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    if (ok) {
        // the copy keeps the time of last change, as callers comparing dates expect
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    ::close(in);
    // A write error held back by the system can first show at close, so a failed close fails the
    // copy.
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(Dest.c_str());  // no half-written copy left behind
    return ok;
}

int64_t FileSizeOf(const std::string& FileName) {
    struct stat st;
    // -1 for a missing file or a folder.
    if (::stat(FileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

std::string GetCurrentDir() {
    std::vector<char> buf(4096);
    // Doubles the buffer while the path is too long for it. Any other error gives an empty string.
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// Changes the folder for the whole process, and with it every relative name, including those
// ExpandFileName resolves.
bool SetCurrentDir(const std::string& Dir) { return !Dir.empty() && ::chdir(Dir.c_str()) == 0; }

std::string GetEnvironmentVariable(const std::string& Name) {
    const char* v = std::getenv(Name.c_str());
    // An unset variable and an empty one both give "".
    return v ? v : "";
}
