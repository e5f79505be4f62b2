#include "platform/system/folder_tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

namespace {

std::atomic<void (*)(int, const char*)> gTreeStepHook{nullptr};

int RemoveEntryAt(int ParentFd, const char* Name);

// The names in the folder, read through a descriptor of its own (closedir
// closes the one it reads).
int ListFolderAt(int FolderFd, std::vector<std::string>& Names) {
    const int ListFd = ::openat(FolderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ListFd < 0) return errno;
    DIR* D = ::fdopendir(ListFd);
    if (!D) {
        const int Why = errno;
        ::close(ListFd);
        return Why;
    }
    errno = 0;
    while (const dirent* E = ::readdir(D)) {
        const std::string N = E->d_name;
        if (N != "." && N != "..") Names.push_back(N);
    }
    const int Why = errno;
    ::closedir(D);
    return Why;
}

// A folder entered through the descriptor opened with O_NOFOLLOW: a link
// cannot be opened so, whenever it took the folder's place.
int RemoveFolderAt(int ParentFd, const char* Name) {
    if (auto* Step = gTreeStepHook.load()) Step(ParentFd, Name);
    const int Fd = ::openat(ParentFd, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0) {
        const int Why = errno;
        // No folder any more: a link or a file came in its place.
        if (Why == ELOOP || Why == ENOTDIR) return ::unlinkat(ParentFd, Name, 0) == 0 || errno == ENOENT ? 0 : errno;
        return Why == ENOENT ? 0 : Why;
    }
    const int Inner = RemoveFolderContents(Fd);
    ::close(Fd);
    if (::unlinkat(ParentFd, Name, AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
    const int Why = errno;
    // Swapped for a link after it was emptied: the link goes.
    if (Why == ENOTDIR) return ::unlinkat(ParentFd, Name, 0) == 0 || errno == ENOENT ? 0 : errno;
    return Inner ? Inner : Why;
}

int RemoveEntryAt(int ParentFd, const char* Name) {
    // Unlinking never follows a link; only a folder refuses it.
    if (::unlinkat(ParentFd, Name, 0) == 0 || errno == ENOENT) return 0;
    if (errno != EISDIR && errno != EPERM) return errno;
    return RemoveFolderAt(ParentFd, Name);
}

}  // namespace

int RemoveFolderContents(int FolderFd) {
    int First = 0;
    // A few rounds: a tool still ending may add a file while the first runs.
    for (int Round = 0; Round < 3; ++Round) {
        std::vector<std::string> Names;
        const int Listed = ListFolderAt(FolderFd, Names);
        if (Listed) return First ? First : Listed;
        if (Names.empty()) return 0;
        First = 0;
        for (const std::string& N : Names) {
            const int Why = RemoveEntryAt(FolderFd, N.c_str());
            if (Why && !First) First = Why;
        }
        if (First) return First;
    }
    return ENOTEMPTY;
}

int RemoveFolderTree(const std::string& Path) {
    std::string P = Path;
    while (P.size() > 1 && P.back() == '/') P.pop_back();  // "link/" would name the link's target
    if (P.empty() || P == "/") return EINVAL;
    const size_t Slash = P.rfind('/');
    const std::string Parent = Slash == std::string::npos ? "." : Slash == 0 ? "/" : P.substr(0, Slash);
    const std::string Name = Slash == std::string::npos ? P : P.substr(Slash + 1);
    if (Name == "." || Name == "..") return EINVAL;
    const int ParentFd = ::open(Parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ParentFd < 0) return errno;
    int Why;
    struct stat St {};
    if (::fstatat(ParentFd, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0)
        Why = errno;
    else if (S_ISLNK(St.st_mode))
        Why = ::unlinkat(ParentFd, Name.c_str(), 0) == 0 ? 0 : errno;
    else if (!S_ISDIR(St.st_mode))
        Why = ENOTDIR;
    else
        Why = RemoveFolderAt(ParentFd, Name.c_str());
    ::close(ParentFd);
    return Why;
}

void TestHookSetFolderTreeStep(void (*Step)(int ParentFd, const char* Name)) { gTreeStepHook.store(Step); }
