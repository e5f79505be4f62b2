// Titles of the containers and codecs people bring: key frames far apart, an
// mkv's B-frames, a TS cut out of a broadcast between key frames, an AVI (no
// presentation times), a low-rate WMV (pictures sharing packets), packed
// B-frames; each cut in pieces or kept in one line, and either way the
// source's frames in step with its sound.
#include "title_pieces_fixture.h"

namespace {
using namespace titlepieces;

const TSourceRow Sources[] = {
    // Cut at 4, 8 and 12 s: the last two pieces' key frames at 5 and 10 s.
    {"an MPEG-TS with a key frame every 5 s", 0, "25", 16, "", "",
     "-c:v libx264 -preset ultrafast -g 125 -keyint_min 125 -sc_threshold 0 -bf 2 -c:a mp2 -f mpegts", "ts", 4, true},
    // Its first packets carry no decoding time.
    {"an mkv with B-frames", 0, "25", 8, "", "", "-c:v libx264 -preset ultrafast -g 50 -bf 2 -c:a aac", "mkv", 3, true},
    // A recording cut out of a broadcast (its first third cut off by
    // bytes): its picture starts at its first key frame, not a flash of
    // the clip (frames 120, 160, ... from 4.8 s on; flashes every 25).
    {"an MPEG-TS that starts between key frames", 0, "25", 12, "", "", Ts + " -g 40 -sc_threshold 0", "ts", 3, true,
     true},
    // An AVI stamps no presentation times; its pictures are reordered.
    {"an AVI of MPEG-4 with B-frames", 0, "25", 12, "", "", "-c:v mpeg4 -bf 2 -vtag XVID -c:a mp3", "avi", 3, true},
    // Its pictures three to five a packet, none with a place of its own.
    {"a low-rate WMV", 0, "25", 12, "", "", "-c:v wmv2 -b:v 200k -g 50 -c:a mp3", "wmv", 3, true},
};

TEST_P(SourceRows, HoldsTheSourcesFramesAtTheDiscsRateInStepWithItsSound) { CheckSourceRow(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Sources, SourceRows, ::testing::ValuesIn(Sources), RowTestName);

// Packed B-frames (a packet of a P- and a B-frame, then one of neither) are
// made in one line: the decoder tells the P-frame, shown after the B-frame,
// by the empty packet's place, so no piece could be checked by the places of
// its pictures. The same pictures one to a packet are cut.
TEST_F(TitlePieces, AnAviOfPackedBFramesIsMadeInOneLine) {
    const struct {
        const char* Encoder;
        size_t Pieces;
    } Cases[] = {
        {"libxvid", 0},
        {"mpeg4 -vtag XVID", 4},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Encoder);
        const std::string Clip = Tmp / "packed.avi";
        const std::string Make =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=176x144:r=25:d=12 -f lavfi "
            "-i sine=d=12 -c:v " +
            std::string(C.Encoder) + " -bf 2 -c:a mp3 '" + Clip + "'";
        ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
        TConvertJob Job;
        ASSERT_EQ(CutAsTheRunDoes(Job, Clip, 0, 3), "");
        EXPECT_EQ(Job.Pieces.size(), C.Pieces);
    }
}
}  // namespace
