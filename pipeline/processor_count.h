// How many tools of a step may run side by side.
#pragma once

#include <cstdint>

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

// Files converted at once for Processors processors and AvailableBytes of
// memory (-1: unknown, then the processors alone bound them): as many as
// both hold, each counted at FilePeakBytes, at least 1.
int EncodersAtOnce(int Processors, int64_t AvailableBytes);

// EncodersAtOnce for this machine now: its usable processors and the
// memory available to the program (AvailableMemoryBytes).
int EncodersAtOnce();
