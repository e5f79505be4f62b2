// Clips a test makes with ffmpeg, made once per build tree and copied to each
// test that asks for the same clip: the test entries run as processes of
// their own, side by side, and many make the same clips. A clip is kept under
// the name of everything that makes it (its command and the ffmpeg that runs
// it), so that a changed command makes it again. It is made under a lock into
// a name of its own and renamed when whole: a test that asks for it
// meanwhile waits, and none ever copies half a clip.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/require_tool.h"

namespace sharedclips {

// Marks where a command names the clip it writes.
inline const std::string Out = "@OUT@";

// The ffmpeg a command runs (the first on PATH): its path, size and time.
inline std::string FfmpegIdentity() {
    const std::string File = tooltest::ProgramPath("ffmpeg");
    struct stat St {};
    if (File.empty() || ::stat(File.c_str(), &St) != 0) return "";
    return File + " " + std::to_string(St.st_size) + " " + std::to_string(St.st_mtim.tv_sec) + "." +
           std::to_string(St.st_mtim.tv_nsec);
}

// Makes Path as Command makes the file it names by Out (the output's name
// ends as Path's, so that ffmpeg writes the same kind of file): copied from
// the build tree's clips, made there first if it is not yet. False when the
// command failed or a copy could not be made.
inline bool MakeClip(const std::string& Command, const std::string& Path) {
    namespace fs = std::filesystem;
    const std::string Ending = fs::path(Path).extension().string();
    const std::string Recipe = Command + "\n" + Ending + "\n" + FfmpegIdentity();
    uint64_t Hash = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char C : Recipe) Hash = (Hash ^ C) * 1099511628211ull;
    char Key[17];
    std::snprintf(Key, sizeof Key, "%016llx", static_cast<unsigned long long>(Hash));
    const std::string Folder = std::string(TESSARO_APP_DIR) + "/../test-clips/";
    std::error_code Ec;
    fs::create_directories(Folder, Ec);
    const std::string Kept = Folder + Key + Ending, Making = Folder + Key + "-making" + Ending;
    const int Lock = ::open((Folder + Key + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (Lock < 0 || ::flock(Lock, LOCK_EX) != 0) {
        if (Lock >= 0) ::close(Lock);
        return false;
    }
    bool Made = fs::exists(Kept, Ec);
    if (!Made) {
        std::string Line = Command;
        for (size_t At; (At = Line.find(Out)) != std::string::npos;) Line.replace(At, Out.size(), Making);
        Made = std::system(Line.c_str()) == 0 && ::rename(Making.c_str(), Kept.c_str()) == 0;
        if (!Made) fs::remove(Making, Ec);
    }
    ::close(Lock);
    return Made && fs::copy_file(Kept, Path, fs::copy_options::overwrite_existing, Ec) && !Ec;
}

}  // namespace sharedclips
