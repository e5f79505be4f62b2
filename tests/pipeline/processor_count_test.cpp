// How many encoders run at once: bounded by the processors and by the memory
// available, at least one.
#include <gtest/gtest.h>

#include "pipeline/processor_count.h"

namespace {

constexpr int64_t MB = 1 << 20;

TEST(EncodersAtOnce, TheProcessorsAndTheMemoryAvailableBoundThem) {
    // Each encoder of a machine with 8 processors takes 75 + 8 * 31 = 323 MB.
    ASSERT_EQ(EncoderPeakBytes(8), 323 * MB);
    const struct {
        int Processors;
        int64_t Available;
        int Encoders;
    } Cases[] = {
        {8, -1, 8},                // memory unknown: the processors alone
        {8, 64000 * MB, 8},        // plenty: the processors
        {8, 3 * 323 * MB, 3},      // room for three
        {8, 3 * 323 * MB - 1, 2},  // one byte short of three
        {8, 100 * MB, 1},          // not even one fits: still one
        {0, 8000 * MB, 1},         // no processor count: one
        {2, 64000 * MB, 2},
        {64, 8 * EncoderPeakBytes(64), 8},  // a thread per processor, at most 16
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

}  // namespace
