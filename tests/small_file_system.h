// A small, nearly full file system for a test: a tmpfs of the given size
// mounted over a folder in a mount namespace of its own (unshare -rm), held
// by a sleeping process that this object starts and ends. The test reaches it
// through that process's root (/proc/<id>/root/...), so nothing outside the
// test sees the mount and no privilege is needed where the system lets users
// make namespaces. Mounted() is false where it does not.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

class TSmallFileSystem {
public:
    // Folder must exist; SizeKb is the file system's size.
    TSmallFileSystem(const std::string& Folder, int SizeKb) : FFolder(Folder) {
        const std::string Script =
            "mount -t tmpfs -o size=" + std::to_string(SizeKb) + "k tmpfs '" + Folder + "' && exec sleep 3600";
        char* Argv[] = {const_cast<char*>("unshare"), const_cast<char*>("-rm"),          const_cast<char*>("sh"),
                        const_cast<char*>("-c"),      const_cast<char*>(Script.c_str()), nullptr};
        if (posix_spawnp(&FPid, "unshare", nullptr, nullptr, Argv, environ) != 0) {
            FPid = -1;
            return;
        }
        FPath = "/proc/" + std::to_string(FPid) + "/root" + Folder;
        // Mounted once the holder's view of the folder is a tmpfs; a holder that
        // ended could not mount.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < Deadline) {
            struct statfs S {};
            if (statfs(FPath.c_str(), &S) == 0 && S.f_type == 0x01021994 /* TMPFS_MAGIC */) {
                FMounted = true;
                return;
            }
            int Status;
            if (waitpid(FPid, &Status, WNOHANG) == FPid) {
                FPid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    TSmallFileSystem(const TSmallFileSystem&) = delete;
    TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;
    ~TSmallFileSystem() {
        if (FPid <= 0) return;
        kill(FPid, SIGKILL);
        int Status;
        while (waitpid(FPid, &Status, 0) < 0 && errno == EINTR) {}
    }

    bool Mounted() const { return FMounted; }
    // Remounts the file system read-only from inside its namespace; true once
    // this process sees it read-only.
    bool MakeReadOnly() {
        if (!FMounted) return false;
        const std::string Pid = std::to_string(FPid);
        char* Argv[] = {const_cast<char*>("nsenter"),
                        const_cast<char*>("-t"),
                        const_cast<char*>(Pid.c_str()),
                        const_cast<char*>("-U"),
                        const_cast<char*>("-m"),
                        const_cast<char*>("--preserve-credentials"),
                        const_cast<char*>("mount"),
                        const_cast<char*>("-o"),
                        const_cast<char*>("remount,ro"),
                        const_cast<char*>(FFolder.c_str()),
                        nullptr};
        pid_t Child = -1;
        if (posix_spawnp(&Child, "nsenter", nullptr, nullptr, Argv, environ) != 0) return false;
        int Status = 0;
        while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {}
        struct statfs S {};
        return WIFEXITED(Status) && WEXITSTATUS(Status) == 0 && statfs(FPath.c_str(), &S) == 0 &&
               (S.f_flags & ST_RDONLY) != 0;
    }
    // The mounted folder as this process reaches it (no trailing '/').
    const std::string& Path() const { return FPath; }

private:
    pid_t FPid = -1;
    bool FMounted = false;
    std::string FFolder, FPath;
};
