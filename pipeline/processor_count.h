// How many tools of a step may run side by side.
#pragma once

#include <cstdint>
#include <string>

// The processors this program may run on (its affinity, so a run started
// under taskset keeps to its share), at least 1.
int UsableProcessorCount();

// What one converter takes at its peak for a DVD target on a machine of
// Processors processors: ffmpeg's decoder and encoder each run a thread per
// processor (at most 16), and their frames grow with them.
int64_t EncoderPeakBytes(int Processors);

// The decoding and encoding threads a title's converter (or each of its
// pieces') is given at most (TitleThreads).
constexpr int TitleThreadCap = 3;

// What one place of the conversion takes at its peak: a title's converter (or
// a piece's) on the threads it is given, at most TitleThreadCap, and beside it
// one on one thread (its thumbnail's, or the sound of a title in pieces).
int64_t FilePeakBytes(int Processors);

// MemAvailable of a /proc/meminfo text, in bytes; -1 when it holds none.
int64_t MemAvailableBytes(const std::string& MemInfo);

// The cgroup (version 2) folder of this process from the texts of
// /proc/self/mountinfo and /proc/self/cgroup: Folder is its own, Top the
// mount's top (no trailing slash). False when it has none.
bool OwnCgroupFolder(const std::string& MountInfo, const std::string& SelfCgroup, std::string& Top,
                     std::string& Folder);

// The same for the memory controller's version 1 tree, where a hybrid
// machine keeps it ("<id>:memory,...:<path>" and a "cgroup" mount with the
// memory option).
bool OwnMemoryCgroupV1Folder(const std::string& MountInfo, const std::string& SelfCgroup, std::string& Top,
                             std::string& Folder);

enum class TCgroupVersion { One, Two };

// The file cache a cgroup's memory.stat text counts, which the kernel takes
// back when memory is asked for: active_file + inactive_file (version 1:
// total_active_file + total_inactive_file, its groups below counted); 0 for
// what it lacks.
int64_t CgroupFileCacheBytes(const std::string& Stat, TCgroupVersion Version);

// What the memory limits of Folder's cgroup and of each one above it up to
// Top still leave: the least memory.max - (memory.current - its file cache)
// (version 1: memory.limit_in_bytes - memory.usage_in_bytes, less its file
// cache; a limit whose use cannot be read counts as unused), at least 0; -1
// when none sets a limit ("max", a figure of 2^62 or more, or no number).
int64_t CgroupAvailableBytes(const std::string& Top, const std::string& Folder,
                             TCgroupVersion Version = TCgroupVersion::Two);

// The memory available to the program from the texts of /proc/meminfo,
// /proc/self/mountinfo and /proc/self/cgroup: the least of MemAvailable and
// what its cgroups (version 2, and version 1's memory controller) still allow,
// where each is known; -1 when none is.
int64_t AvailableMemoryBytes(const std::string& MemInfo, const std::string& MountInfo, const std::string& SelfCgroup);

// Files converted at once for Processors processors and AvailableBytes of
// memory (-1: unknown, then the processors alone bound them): as many as
// both hold, each counted at FilePeakBytes, at least 1.
int EncodersAtOnce(int Processors, int64_t AvailableBytes);

// EncodersAtOnce for this machine now: its usable processors and the
// memory available to the program (AvailableMemoryBytes).
int EncodersAtOnce();
