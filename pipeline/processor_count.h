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

// MemAvailable of a /proc/meminfo text, in bytes; -1 when it holds none.
int64_t MemAvailableBytes(const std::string& MemInfo);

// Encoders at once for Processors processors and AvailableBytes of memory
// (-1: unknown, then the processors alone bound them): as many as both hold,
// at least 1.
int EncodersAtOnce(int Processors, int64_t AvailableBytes);

// EncodersAtOnce for this machine now: its usable processors and what
// /proc/meminfo says is available.
int EncodersAtOnce();
