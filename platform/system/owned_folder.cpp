#include "platform/system/owned_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace {

std::mutex gOwnedLock;
std::set<std::string> gOwned;  // paths of the folders this process holds
bool gOwnedEnding = false;

std::string Slashed(const std::string& Folder) {
    return Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
}

void RemoveTree(const std::string& Path) {
    std::error_code Ec;
    std::filesystem::remove_all(Path, Ec);  // what cannot go stays; nothing else to do about it here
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
        if (gOwned.erase(FPath)) RemoveTree(FPath);
    }
    ::close(FLockFd);
}

int RemoveDeadOwnedFolders(const std::string& Parent, const std::string& Prefix) {
    const std::string Folder = Slashed(Parent);
    if (Folder.empty() || Prefix.empty()) return 0;
    DIR* D = ::opendir(Folder.c_str());
    if (!D) return 0;
    std::vector<std::string> Candidates;
    while (const dirent* E = ::readdir(D))
        if (std::strncmp(E->d_name, Prefix.c_str(), Prefix.size()) == 0) Candidates.push_back(Folder + E->d_name);
    ::closedir(D);
    int Removed = 0;
    for (const std::string& Path : Candidates) {
        const int Fd = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Fd < 0) continue;  // not a folder, or gone meanwhile
        // Free only when its process has ended; held while it goes, so that a
        // copy making this very name finds it taken and draws another.
        if (::flock(Fd, LOCK_EX | LOCK_NB) == 0) {
            RemoveTree(Path);
            ++Removed;
        }
        ::close(Fd);
    }
    return Removed;
}

void RemoveAllOwnedFolders() {
    std::lock_guard<std::mutex> G(gOwnedLock);
    gOwnedEnding = true;
    for (const std::string& Path : gOwned) RemoveTree(Path);
    gOwned.clear();
}
