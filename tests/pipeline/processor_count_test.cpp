// How many encoders run at once: bounded by the processors and by the memory
// available, at least one.
#include <gtest/gtest.h>

#include "pipeline/processor_count.h"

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

TEST(EncodersAtOnce, ThisMachinesAnswerLiesWithinItsProcessors) {
    EXPECT_GE(EncodersAtOnce(), 1);
    EXPECT_LE(EncodersAtOnce(), UsableProcessorCount());
}

}  // namespace
