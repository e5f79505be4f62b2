// Titles of recordings and their copies: a program stream as a DVD recorder
// writes it, a TS copied from one, and copies trimmed without encoding, whose
// edit lists start inside their first packets; cut in pieces, the source's
// frames in step with its sound.
#include "title_pieces_fixture.h"

namespace {
using namespace titlepieces;

const TSourceRow Recordings[] = {
    // A program stream as a DVD recorder writes it: its I- and
    // P-pictures that do not open a packet carry no time.
    {"an MPEG program stream", 0, "25", 60, "", "", "-target pal-dvd -bf 2", "mpg", 3, true},
    {"an MPEG-TS copied from a program stream", 0, "25", 12, "", "", "-target pal-dvd -bf 2", "mpg", 3, true, false, 0,
     0, "-f mpegts"},
    // Its sound's edit list starts inside its first packets, its picture at
    // the first key frame after the cut.
    {"an mp4 trimmed without encoding from 10.4 s", 0, "25", 51, "", "", Mp4 + " -f mpegts", "mp4", 3, true, false,
     10.4, 40},
    {"the same of MP2 sound", 0, "25", 51, "", "", Ts, "mp4", 3, true, false, 10.4, 40},
    // Both edit lists start inside: its picture's from the key frame before.
    {"the same trimmed from an mp4", 0, "25", 51, "", "", Mp4 + " -f mp4", "mp4", 3, true, false, 10.4, 40},
};

TEST_P(SourceRows, HoldsTheSourcesFramesAtTheDiscsRateInStepWithItsSound) { CheckSourceRow(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Recordings, SourceRows, ::testing::ValuesIn(Recordings), RowTestName);
}  // namespace
