// How many encoders run at once: bounded by the processors and by the memory
// available, at least one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "pipeline/processor_count.h"
#include "tests/temp_folder.h"

namespace {

constexpr int64_t MB = 1 << 20;

TEST(EncodersAtOnce, TheProcessorsAndTheMemoryAvailableBoundThem) {
    // A converter of a machine with 8 processors would take 300 + 8 * 40 =
    // 620 MB; a title's is given three threads (420 MB), and its thumbnail's
    // beside it, on one thread, takes 340 MB.
    ASSERT_EQ(EncoderPeakBytes(8), 620 * MB);
    ASSERT_EQ(FilePeakBytes(8), 760 * MB);
    const struct {
        int Processors;
        int64_t Available;
        int Encoders;
    } Cases[] = {
        {8, -1, 8},                // memory unknown: the processors alone
        {8, 64000 * MB, 8},        // plenty: the processors
        {8, 3 * 760 * MB, 3},      // room for three files' converters
        {8, 3 * 760 * MB - 1, 2},  // one byte short of three
        {8, 3 * 420 * MB, 1},      // room for three titles' converters, but not their thumbnails'
        {8, 100 * MB, 1},          // not even one fits: still one
        {0, 8000 * MB, 1},         // no processor count: one
        {2, 64000 * MB, 2},
        {2, 2 * 720 * MB, 2},      // two threads a title on two processors
        {16, 8192 * MB, 10},       // three threads a title, however many processors
        {64, 8192 * MB, 10},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(EncodersAtOnce(C.Processors, C.Available), C.Encoders) << C.Processors << " " << C.Available;
    EXPECT_EQ(EncoderPeakBytes(64), EncoderPeakBytes(16));
    EXPECT_LT(EncoderPeakBytes(1), EncoderPeakBytes(4));
}

TEST(EncodersAtOnce, MemAvailableIsReadFromMeminfo) {
    const std::string Meminfo =
        "MemTotal:       24682156 kB\nMemFree:         1000000 kB\n"
        "MemAvailable:   22061720 kB\nBuffers:          123456 kB\n";
    EXPECT_EQ(MemAvailableBytes(Meminfo), 22061720ll * 1024);
    EXPECT_EQ(MemAvailableBytes("MemTotal:       24682156 kB\nMemFree:         1000000 kB\n"), -1);
    EXPECT_EQ(MemAvailableBytes("MemAvailable:   kB\n"), -1);
    EXPECT_EQ(MemAvailableBytes(""), -1);
    // This machine's answer lies within its processors.
    EXPECT_GE(EncodersAtOnce(), 1);
    EXPECT_LE(EncodersAtOnce(), UsableProcessorCount());
}

TEST(EncodersAtOnce, TheProgramsCgroupLimitBoundsThemToo) {
    // A cgroup tree in a scratch folder: the mount's top, a slice and the
    // program's own scope, each with the files the case gives ("-": none).
    struct Level {
        const char* Max;
        const char* Current;
        const char* Stat = "-";
    };
    const struct {
        const char* Name;
        Level Top, Slice, Scope;
        int64_t Available;
    } Cases[] = {
        {"no limit anywhere", {"-", "-"}, {"max\n", "100\n"}, {"max\n", "4096\n"}, -1},
        {"own limit", {"-", "-"}, {"max\n", "0\n"}, {"2147483648\n", "536870912\n"}, 1536 * MB},
        {"a tighter limit above", {"-", "-"}, {"1073741824\n", "805306368\n"}, {"4294967296\n", "0\n"}, 256 * MB},
        {"the namespace's top holds it", {"3221225472\n", "1073741824\n"}, {"-", "-"}, {"-", "-"}, 2048 * MB},
        {"use above the limit", {"-", "-"}, {"-", "-"}, {"1048576\n", "2097152\n"}, 0},
        {"no files at all", {"-", "-"}, {"-", "-"}, {"-", "-"}, -1},
        {"garbage is no limit", {"-", "-"}, {"12 MB\n", "1\n"}, {"-1\n", "0\n"}, -1},
        {"empty and huge are none", {"-", "-"}, {"\n", "1\n"}, {"99999999999999999999\n", "0\n"}, -1},
        {"a use that does not read counts none", {"-", "-"}, {"-", "-"}, {"1048576\n", "lots\n"}, 1 * MB},
        // The sources read in the scope filled its use with their cache up to
        // the limit: the kernel gives the cache back, so it counts as free.
        {"a use that is mostly file cache",
         {"-", "-"},
         {"-", "-"},
         {"4294967296\n", "4227858432\n",
          "anon 268435456\nfile 3959422976\nactive_file 1073741824\n"
          "inactive_file 2885681152\nshmem 0\n"},
         4096 * MB - 256 * MB},
        {"a limit above full of the scope's cache",
         {"-", "-"},
         {"3221225472\n", "3221225472\n", "anon 104857600\nactive_file 0\ninactive_file 3116367872\n"},
         {"max\n", "3221225472\n", "anon 104857600\nactive_file 0\ninactive_file 3116367872\n"},
         3072 * MB - 100 * MB},
        {"shared memory is no cache",
         {"-", "-"},
         {"-", "-"},
         {"2147483648\n", "1073741824\n", "shmem 1073741824\n"},
         1024 * MB},
        {"a stat that does not read frees nothing",
         {"-", "-"},
         {"-", "-"},
         {"2147483648\n", "1073741824\n", "inactive_file lots\n"},
         1024 * MB},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTempFolder Tree("cgroup");
        const std::string Top = Tree.Path(), Slice = Top + "/user.slice", Scope = Slice + "/app-1.scope";
        std::filesystem::create_directories(Scope);
        for (const auto& [Folder, L] : std::map<std::string, Level>{{Top, C.Top}, {Slice, C.Slice}, {Scope, C.Scope}})
            for (const auto& [File, Text] : {std::pair{"/memory.max", L.Max}, std::pair{"/memory.current", L.Current},
                                             std::pair{"/memory.stat", L.Stat}})
                if (std::string(Text) != "-") std::ofstream(Folder + File) << Text;
        EXPECT_EQ(CgroupAvailableBytes(Top, Scope), C.Available);
    }
}

TEST(EncodersAtOnce, TheLesserOfTheHostsAndTheCgroupsFigureCounts) {
    // The cgroup file system as the mount table shows it, in a scratch folder.
    TTempFolder Mount("cgroup");
    std::filesystem::create_directories(Mount / "app.scope");
    std::ofstream(Mount / "app.scope/memory.max") << "2147483648\n";
    std::ofstream(Mount / "app.scope/memory.current") << "0\n";
    const std::string MountInfo = "41 31 0:38 / " + Mount.Path() + " rw - cgroup2 cgroup2 rw\n";
    const std::string InCgroup = "0::/app.scope\n", Elsewhere = "0::/other.scope\n";
    const auto Meminfo = [](int64_t Mb) { return "MemAvailable: " + std::to_string(Mb * 1024) + " kB\n"; };
    const struct {
        std::string MemInfo, SelfCgroup;
        int64_t Available;
    } Cases[] = {
        {Meminfo(22000), InCgroup, 2048 * MB},  // the cgroup's limit is the lesser
        {Meminfo(1000), InCgroup, 1000 * MB},   // the host's is
        {"", InCgroup, 2048 * MB},              // the host's is unknown
        {Meminfo(1000), Elsewhere, 1000 * MB},  // no limit on the program's cgroup
        {Meminfo(1000), "", 1000 * MB},         // no cgroup read
        {"", Elsewhere, -1},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(AvailableMemoryBytes(C.MemInfo, MountInfo, C.SelfCgroup), C.Available) << C.MemInfo << C.SelfCgroup;
    // A 2 GB limit on a machine of 8 processors leaves room for two files.
    EXPECT_EQ(EncodersAtOnce(8, AvailableMemoryBytes(Meminfo(22000), MountInfo, InCgroup)), 2);
}

TEST(EncodersAtOnce, TheProgramsCgroupFolderIsFoundFromTheMountTable) {
    const std::string Unified = "0::/user.slice/user-1000.slice/app-x.scope\n";
    const std::string Hybrid = "4:memory:/user.slice\n1:name=systemd:/user.slice\n0::/user.slice/app-y.scope\n";
    const std::string PureMount =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "31 22 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw,nsdelegate\n";
    const std::string HybridMount =
        "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
        "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
        "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
    const std::string OddMount = "41 31 0:38 / /run/my\\040cgroups rw - cgroup2 none rw\n";
    const std::string PartMount = "41 31 0:38 /user.slice /mnt/cg rw - cgroup2 none rw\n";
    const struct {
        const char* Name;
        std::string MountInfo, SelfCgroup;
        bool Found;
        const char* Top;
        const char* Folder;
    } Cases[] = {
        {"unified", PureMount, Unified, true, "/sys/fs/cgroup", "/sys/fs/cgroup/user.slice/user-1000.slice/app-x.scope"},
        {"hybrid", HybridMount, Hybrid, true, "/sys/fs/cgroup/unified", "/sys/fs/cgroup/unified/user.slice/app-y.scope"},
        {"the namespace's own top", PureMount, "0::/\n", true, "/sys/fs/cgroup", "/sys/fs/cgroup"},
        {"a blank in the mount point", OddMount, Unified, true, "/run/my cgroups",
         "/run/my cgroups/user.slice/user-1000.slice/app-x.scope"},
        {"a mount of a part of the tree", PartMount, Unified, true, "/mnt/cg", "/mnt/cg/user-1000.slice/app-x.scope"},
        {"version 1 only", HybridMount.substr(0, HybridMount.rfind("41 ")), Hybrid, false, "", ""},
        {"no unified line", PureMount, "4:memory:/user.slice\n", false, "", ""},
        {"nothing read", "", "", false, "", ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::string Top, Folder;
        ASSERT_EQ(OwnCgroupFolder(C.MountInfo, C.SelfCgroup, Top, Folder), C.Found);
        if (!C.Found) continue;
        EXPECT_EQ(Top, C.Top);
        EXPECT_EQ(Folder, C.Folder);
    }
}

TEST(EncodersAtOnce, AHybridMachinesVersion1MemoryLimitCountsToo) {
    // Version 1 keeps the memory controller in a tree of its own; "no limit"
    // is a figure near 2^63.
    const std::string SelfCgroup = "5:cpu,cpuacct:/user.slice\n4:memory:/user.slice/app.scope\n0::/user.slice/app.scope\n";
    const std::string HybridMount =
        "35 31 0:32 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
        "36 31 0:33 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
        "41 31 0:38 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n";
    std::string Top, Folder;
    ASSERT_TRUE(OwnMemoryCgroupV1Folder(HybridMount, SelfCgroup, Top, Folder));
    EXPECT_EQ(Top, "/sys/fs/cgroup/memory");
    EXPECT_EQ(Folder, "/sys/fs/cgroup/memory/user.slice/app.scope");
    EXPECT_FALSE(OwnMemoryCgroupV1Folder(HybridMount, "0::/user.slice/app.scope\n", Top, Folder));
    EXPECT_FALSE(OwnMemoryCgroupV1Folder(HybridMount.substr(HybridMount.find("41 ")), SelfCgroup, Top, Folder));
    // A controller named like it is not it.
    EXPECT_FALSE(OwnMemoryCgroupV1Folder(HybridMount, "4:memory_x:/a\n", Top, Folder));

    const struct {
        const char* Name;
        const char* ScopeLimit;
        const char* SliceLimit;
        int64_t Available;
        const char* Stat = "";
    } Cases[] = {
        {"own limit", "2147483648\n", "9223372036854771712\n", 2048 * MB - 1 * MB},
        {"no limit anywhere", "9223372036854771712\n", "9223372036854771712\n", -1},
        {"the slice's limit", "9223372036854771712\n", "1073741824\n", 1024 * MB - 1 * MB},
        // The use is all file cache, counted with the groups below by the
        // "total_" lines; the group's own lines are not those.
        {"a use of file cache", "2147483648\n", "9223372036854771712\n", 2048 * MB,
         "active_file 0\ninactive_file 0\ntotal_active_file 524288\ntotal_inactive_file 524288\n"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTempFolder Tree("cgroup-v1");
        const std::string Slice = Tree.Path() + "/user.slice", Scope = Slice + "/app.scope";
        std::filesystem::create_directories(Scope);
        for (const auto& [At, Limit] : {std::pair{Slice, C.SliceLimit}, std::pair{Scope, C.ScopeLimit}}) {
            std::ofstream(At + "/memory.limit_in_bytes") << Limit;
            std::ofstream(At + "/memory.usage_in_bytes") << "1048576\n";
            std::ofstream(At + "/memory.stat") << C.Stat;
            // Version 2's files in a version 1 tree are not read.
            std::ofstream(At + "/memory.max") << "1\n";
        }
        EXPECT_EQ(CgroupAvailableBytes(Tree.Path(), Scope, TCgroupVersion::One), C.Available);
        // Through the mount table, beside a version 2 tree that sets no limit.
        const std::string MountInfo = "36 31 0:33 / " + Tree.Path() + " rw - cgroup cgroup rw,memory\n";
        EXPECT_EQ(AvailableMemoryBytes("MemAvailable: 8388608 kB\n", MountInfo, SelfCgroup),
                  C.Available < 0 ? 8192 * MB : C.Available);
    }
}

}  // namespace
