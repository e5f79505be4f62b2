#include "platform/system/owned_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/system/folder_tree_removal.h"

namespace {

std::mutex gOwnedLock;
// Never destroyed: the end by a signal and a folder object destroyed at exit
// may still use it after the static destructors have begun.
auto& gOwned = *new std::set<std::string>();  // paths of the folders this process holds
bool gOwnedEnding = false;

std::string Slashed(const std::string& Folder) {
    return Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
}

void RemoveOwnedTree(const std::string& Path) {
    RemoveFolderTree(Path);  // what cannot go stays; nothing else to do about it here
}

}  // namespace

TOwnedFolder::TOwnedFolder(std::string Path, int LockFd) : FPath(std::move(Path)), FLockFd(LockFd) {}

std::unique_ptr<TOwnedFolder> TOwnedFolder::Create(const std::string& Parent, const std::string& Prefix,
                                                   std::string& Error) {
    const std::string Base = Slashed(Parent) + Prefix;
    std::lock_guard<std::mutex> G(gOwnedLock);
    if (gOwnedEnding) {
        Error = Base + "XXXXXX: the program is ending";
        return nullptr;
    }
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        std::vector<char> Name(Base.begin(), Base.end());
        for (char C : std::string("XXXXXX")) Name.push_back(C);
        Name.push_back('\0');
        if (!::mkdtemp(Name.data())) {
            Error = Base + "XXXXXX: " + std::strerror(errno);
            return nullptr;
        }
        const std::string Path = Name.data();
        const int Fd = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (Fd < 0) {
            Error = Path + ": " + std::strerror(errno);
            ::rmdir(Path.c_str());
            return nullptr;
        }
        if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
            const int Why = errno;
            if (Why == EWOULDBLOCK) {
                // Another copy's start took it for a dead one's and removes it.
                ::close(Fd);
                continue;
            }
            // A file system without locks: the folder is ours all the same,
            // only a dead copy's cannot be told from a live one's there.
        }
        struct stat St {};
        if (::fstat(Fd, &St) != 0 || St.st_nlink == 0) {
            ::close(Fd);  // removed before the lock held
            continue;
        }
        gOwned.insert(Path + "/");
        return std::unique_ptr<TOwnedFolder>(new TOwnedFolder(Path + "/", Fd));
    }
    Error = Base + "XXXXXX: no free name";
    return nullptr;
}

TOwnedFolder::~TOwnedFolder() {
    {
        std::lock_guard<std::mutex> G(gOwnedLock);
        // Gone already when the program's end removed it.
        if (gOwned.erase(FPath)) RemoveOwnedTree(FPath);
    }
    ::close(FLockFd);
}

int RemoveDeadOwnedFolders(const std::string& Parent, const std::string& Prefix) {
    const std::string Folder = Slashed(Parent);
    if (Folder.empty() || Prefix.empty()) return 0;
    const int ParentFd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ParentFd < 0) return 0;
    std::vector<std::string> Candidates;
    const int ListFd = ::openat(ParentFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* D = ListFd >= 0 ? ::fdopendir(ListFd) : nullptr;
    if (D) {
        while (const dirent* E = ::readdir(D))
            if (std::strncmp(E->d_name, Prefix.c_str(), Prefix.size()) == 0) Candidates.push_back(E->d_name);
        ::closedir(D);
    } else if (ListFd >= 0) {
        ::close(ListFd);
    }
    int Removed = 0;
    for (const std::string& Name : Candidates) {
        // Entered and emptied through this descriptor only: a link in its place
        // is not opened, nor one swapped in for a folder inside it.
        const int Fd = ::openat(ParentFd, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Fd < 0) continue;  // not a folder, or gone meanwhile
        struct stat St {};
        // Only our own: a folder of the prefix that another user made is theirs.
        const bool Ours = ::fstat(Fd, &St) == 0 && St.st_uid == ::geteuid();
        // Free only when its process has ended; held while it goes, so that a
        // copy making this very name finds it taken and draws another.
        if (Ours && ::flock(Fd, LOCK_EX | LOCK_NB) == 0 && RemoveFolderContents(Fd) == 0) {
            // The name still the folder emptied: only then it goes.
            struct stat Now {};
            if (::fstatat(ParentFd, Name.c_str(), &Now, AT_SYMLINK_NOFOLLOW) == 0 && Now.st_dev == St.st_dev &&
                Now.st_ino == St.st_ino && ::unlinkat(ParentFd, Name.c_str(), AT_REMOVEDIR) == 0)
                ++Removed;
        }
        ::close(Fd);
    }
    ::close(ParentFd);
    return Removed;
}

void RemoveAllOwnedFolders() {
    std::lock_guard<std::mutex> G(gOwnedLock);
    gOwnedEnding = true;
    for (const std::string& Path : gOwned) RemoveOwnedTree(Path);
    gOwned.clear();
}
