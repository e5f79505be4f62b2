// A folder of this process's own inside a shared one (a run's working folder in
// the temporary folder, the image library's temporary files), so that two copies
// of the program never share a file. The process holds a lock on the folder as
// long as it lives; the folder goes with its object, or with the program when a
// termination signal ends it (RemoveAllOwnedFolders). A copy that died without
// that leaves its folder unlocked, and the next start removes it
// (RemoveDeadOwnedFolders); a live copy's folder keeps its lock and stays.
#pragma once

#include <memory>
#include <string>

class TOwnedFolder {
public:
    // Makes Parent + Prefix + six random characters, locked. Null when it cannot
    // be made; Error then holds the path tried and the system's reason.
    static std::unique_ptr<TOwnedFolder> Create(const std::string& Parent, const std::string& Prefix,
                                                std::string& Error);
    // Removes the folder with all it holds (links are removed, never followed).
    ~TOwnedFolder();
    TOwnedFolder(const TOwnedFolder&) = delete;
    TOwnedFolder& operator=(const TOwnedFolder&) = delete;

    // Ends with '/'.
    const std::string& Path() const { return FPath; }

private:
    TOwnedFolder(std::string Path, int LockFd);
    std::string FPath;
    int FLockFd;
};

// Removes the folders Parent + Prefix* of this user's that no living process
// holds, through the descriptor it locked (no link followed); answers how many went.
int RemoveDeadOwnedFolders(const std::string& Parent, const std::string& Prefix);

// Removes every folder this process holds, for the end of the program; later
// folders cannot be made.
void RemoveAllOwnedFolders();
