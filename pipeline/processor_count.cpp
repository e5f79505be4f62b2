#include "pipeline/processor_count.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// ffmpeg picks no more threads than this by itself.
constexpr int EncoderThreadCap = 16;

// Peak resident size of the converter making a DVD title (16:9, 6400k),
// measured with /usr/bin/time (ffmpeg 5.1 choosing its own threads, the
// processors given by taskset). A 3840x2160 10-bit HEVC clip (5 reference
// frames, B-frames: a phone's HDR clip) takes 272 MB on 1 processor, 346 on
// 2, 392 on 3, 421 on 4, 483 on 5, 495 on 6 and 620 on 8, and 850 MB with 16
// threads; an NTSC target or a letterbox the same within 10 MB. A 3840x2160
// 8-bit H.264 clip takes less: 151, 266 and 349 MB on 1, 4 and 8 (the figure
// before was 75 MB plus 31 MB per processor). The figure covers the larger:
// 300 MB plus 40 MB per processor.
constexpr int64_t EncoderBaseBytes = 300ll << 20;
constexpr int64_t EncoderThreadBytes = 40ll << 20;

// The number a cgroup file holds on its first line; false for "max", a
// missing file or anything else.
bool ReadCgroupNumber(const std::string& File, int64_t& Value) {
    std::ifstream In(File);
    std::string Text;
    if (!In || !std::getline(In, Text)) return false;
    if (Text.empty() || Text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long Number = std::strtoull(Text.c_str(), nullptr, 10);
    if (errno == ERANGE || Number > static_cast<unsigned long long>(INT64_MAX)) return false;
    Value = static_cast<int64_t>(Number);
    return true;
}

// The mount table writes a blank, tab, line end or backslash in a path as \ooo.
std::string UnescapeMountPath(const std::string& Field) {
    std::string Out;
    for (size_t I = 0; I < Field.size(); ++I) {
        const auto Octal = [&Field](size_t At) { return At < Field.size() && Field[At] >= '0' && Field[At] <= '7'; };
        if (Field[I] == '\\' && Octal(I + 1) && Octal(I + 2) && Octal(I + 3)) {
            Out += static_cast<char>((Field[I + 1] - '0') * 64 + (Field[I + 2] - '0') * 8 + (Field[I + 3] - '0'));
            I += 3;
        } else {
            Out += Field[I];
        }
    }
    return Out;
}

std::string ReadWholeFile(const std::string& Name) {
    std::ifstream In(Name);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

}  // namespace

int UsableProcessorCount() {
    cpu_set_t Set;
    CPU_ZERO(&Set);
    if (sched_getaffinity(0, sizeof Set, &Set) == 0) {
        const int Count = CPU_COUNT(&Set);
        if (Count > 0) return Count;
    }
    const long Online = sysconf(_SC_NPROCESSORS_ONLN);
    return Online > 0 ? static_cast<int>(Online) : 1;
}

int64_t EncoderPeakBytes(int Processors) {
    return EncoderBaseBytes + EncoderThreadBytes * std::clamp(Processors, 1, EncoderThreadCap);
}

int64_t FilePeakBytes(int Processors) {
    return EncoderPeakBytes(std::min(Processors, TitleThreadCap)) + EncoderPeakBytes(1);
}

int64_t MemAvailableBytes(const std::string& MemInfo) {
    std::istringstream In(MemInfo);
    std::string Line;
    while (std::getline(In, Line)) {
        if (Line.rfind("MemAvailable:", 0) != 0) continue;
        char* End = nullptr;
        const long long Kb = std::strtoll(Line.c_str() + 13, &End, 10);
        if (End == Line.c_str() + 13 || Kb < 0) return -1;
        return static_cast<int64_t>(Kb) * 1024;
    }
    return -1;
}

namespace {

// Whether a comma-separated list holds Word.
bool ListHolds(const std::string& List, const std::string& Word) {
    std::istringstream In(List);
    std::string Item;
    while (std::getline(In, Item, ','))
        if (Item == Word) return true;
    return false;
}

// The folder of Path (a cgroup's path as /proc/self/cgroup gives it) under the
// first mount of type Type whose super options hold Option (any when empty).
bool CgroupMountFolder(const std::string& MountInfo, const std::string& Path, const char* Type, const char* Option,
                       std::string& Top, std::string& Folder) {
    std::istringstream In(MountInfo);
    std::string Line;
    while (std::getline(In, Line)) {
        // "<id> <parent> <dev> <root> <mount point> <options> [tags] - <type> <source> <options>"
        std::istringstream Fields(Line);
        std::string Id, Parent, Dev, Root, Point, Word, Source, Options;
        if (!(Fields >> Id >> Parent >> Dev >> Root >> Point)) continue;
        while (Fields >> Word && Word != "-") {
        }
        if (!(Fields >> Word) || Word != Type) continue;
        if (*Option && (!(Fields >> Source >> Options) || !ListHolds(Options, Option))) continue;
        Top = UnescapeMountPath(Point);
        Root = UnescapeMountPath(Root);
        // A mount of a part of the tree shows the paths below its root.
        std::string Below = Path;
        if (Root != "/") {
            if (Below.rfind(Root, 0) != 0 || (Below.size() > Root.size() && Below[Root.size()] != '/')) continue;
            Below = Below.substr(Root.size());
        }
        while (!Top.empty() && Top.back() == '/') Top.pop_back();
        Folder = Top + Below;
        while (Folder.size() > Top.size() && Folder.back() == '/') Folder.pop_back();
        return true;
    }
    return false;
}

// A value this large is how version 1 writes "no limit".
constexpr int64_t NoLimitFrom = int64_t{1} << 62;

// The value of the line "<Key> <number>" of a memory.stat text, 0 when none.
int64_t StatValue(const std::string& Stat, const std::string& Key) {
    std::istringstream In(Stat);
    std::string Name;
    unsigned long long Value = 0;
    while (In >> Name >> Value)
        if (Name == Key) return Value > static_cast<unsigned long long>(INT64_MAX) ? 0 : static_cast<int64_t>(Value);
    return 0;
}

}  // namespace

int64_t CgroupFileCacheBytes(const std::string& Stat, TCgroupVersion Version) {
    // Version 1's own counters leave out the groups below; its "total_" ones
    // count them, as its usage does.
    const std::string Prefix = Version == TCgroupVersion::Two ? "" : "total_";
    return StatValue(Stat, Prefix + "active_file") + StatValue(Stat, Prefix + "inactive_file");
}

bool OwnCgroupFolder(const std::string& MountInfo, const std::string& SelfCgroup, std::string& Top,
                     std::string& Folder) {
    std::string Path;
    std::istringstream In(SelfCgroup);
    std::string Line;
    while (std::getline(In, Line))
        if (Line.rfind("0::/", 0) == 0) Path = Line.substr(3);
    return !Path.empty() && CgroupMountFolder(MountInfo, Path, "cgroup2", "", Top, Folder);
}

bool OwnMemoryCgroupV1Folder(const std::string& MountInfo, const std::string& SelfCgroup, std::string& Top,
                             std::string& Folder) {
    // "<id>:<controllers>:<path>"
    std::istringstream In(SelfCgroup);
    std::string Line;
    while (std::getline(In, Line)) {
        const size_t First = Line.find(':');
        const size_t Second = First == std::string::npos ? First : Line.find(':', First + 1);
        if (Second == std::string::npos || Line.compare(Second + 1, 1, "/") != 0) continue;
        if (!ListHolds(Line.substr(First + 1, Second - First - 1), "memory")) continue;
        return CgroupMountFolder(MountInfo, Line.substr(Second + 1), "cgroup", "memory", Top, Folder);
    }
    return false;
}

int64_t CgroupAvailableBytes(const std::string& Top, const std::string& Folder, TCgroupVersion Version) {
    if (Folder.rfind(Top, 0) != 0) return -1;
    const char* const MaxFile = Version == TCgroupVersion::Two ? "/memory.max" : "/memory.limit_in_bytes";
    const char* const CurrentFile = Version == TCgroupVersion::Two ? "/memory.current" : "/memory.usage_in_bytes";
    int64_t Least = -1;
    std::string At = Folder;
    for (;;) {
        int64_t Max = 0, Current = 0;
        if (ReadCgroupNumber(At + MaxFile, Max) && Max < NoLimitFrom) {
            // A limit without a readable use still bounds what is left.
            if (!ReadCgroupNumber(At + CurrentFile, Current)) Current = 0;
            // The use counts the sources' pages the kernel keeps in its cache
            // once they were read, up to the limit; it gives them back as
            // soon as memory is asked for, so they count as free, as the
            // host's MemAvailable counts them.
            Current = std::max<int64_t>(0, Current - CgroupFileCacheBytes(ReadWholeFile(At + "/memory.stat"), Version));
            const int64_t Left = std::max<int64_t>(0, Max - Current);
            Least = Least < 0 ? Left : std::min(Least, Left);
        }
        if (At.size() <= Top.size()) break;
        const size_t Slash = At.rfind('/');
        if (Slash == std::string::npos || Slash < Top.size()) break;
        At.erase(Slash);
    }
    return Least;
}

int EncodersAtOnce(int Processors, int64_t AvailableBytes) {
    const int Cores = std::max(1, Processors);
    if (AvailableBytes < 0) return Cores;
    const int64_t Fit = AvailableBytes / FilePeakBytes(Cores);
    return static_cast<int>(std::clamp<int64_t>(Fit, 1, Cores));
}

int64_t AvailableMemoryBytes(const std::string& MemInfo, const std::string& MountInfo, const std::string& SelfCgroup) {
    // A hybrid machine keeps the memory controller on version 1: both are read.
    std::string Top, Folder, TopV1, FolderV1;
    const int64_t Figures[] = {
        MemAvailableBytes(MemInfo),
        OwnCgroupFolder(MountInfo, SelfCgroup, Top, Folder) ? CgroupAvailableBytes(Top, Folder) : -1,
        OwnMemoryCgroupV1Folder(MountInfo, SelfCgroup, TopV1, FolderV1)
            ? CgroupAvailableBytes(TopV1, FolderV1, TCgroupVersion::One)
            : -1,
    };
    int64_t Least = -1;
    for (const int64_t Figure : Figures)
        if (Figure >= 0) Least = Least < 0 ? Figure : std::min(Least, Figure);
    return Least;
}

int EncodersAtOnce() {
    return EncodersAtOnce(UsableProcessorCount(),
                          AvailableMemoryBytes(ReadWholeFile("/proc/meminfo"), ReadWholeFile("/proc/self/mountinfo"),
                                               ReadWholeFile("/proc/self/cgroup")));
}
