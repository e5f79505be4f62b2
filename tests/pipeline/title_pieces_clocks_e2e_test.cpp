// Titles on the disc's clock: sources of other rates, jitter, gaps, clocks
// that jump or start late, sounds that start before or after their picture
// or after a track the title does not take; each cut in pieces or kept in one
// line, and either way the source's frames in step with its sound.
#include "title_pieces_fixture.h"

namespace {
using namespace titlepieces;

const std::string Jump = ",setpts='if(gte(T,6),PTS+15/TB,PTS)'";

const TSourceRow Clocks[] = {
    {"a clean 25 fps clip", 0, "25", 12, "", "", Mp4, "mp4", 3, true},
    {"the same on an NTSC disc", 1, "25", 12, "", "", Mp4, "mp4", 3, true},
    {"a 29.97 fps phone clip with jitter", 0, "30000/1001", 12, Jitter, "", Phone, "mp4", 3, true},
    {"one too short to be cut", 0, "30000/1001", 6, Jitter, "", Phone, "mp4", 1, false},
    // No frame from 1.5 to 6.5 s: the cut at 4 s lies 2.5 s into it.
    {"a 5 s picture gap over a cut", 0, "25", 12, ",select='not(between(t,1.5,6.5))'", "", Mp4 + " -fps_mode vfr",
     "mp4", 3, false},
    {"an MPEG-TS whose clock jumps 15 s", 0, "25", 12, Jump, ",asetpts='if(gte(T,6),PTS+15/TB,PTS)'",
     "-c:v libx264 -preset ultrafast -g 50 -c:a mp2 -fps_mode passthrough -f mpegts", "ts", 3, false},
    {"an mp4 whose picture starts at 120 s", 0, "25", 12, "", "",
     "-c:v libx264 -preset veryfast -g 50 -c:a aac -output_ts_offset 120", "mp4", 3, true},
    // A transport stream is timed from the earliest start of the streams
    // a line of the converter keeps, unless the line says otherwise: a
    // sound's line from the sound, a picture's from the picture.
    {"an MPEG-TS whose sound starts 0.5 s after its picture", 0, "25", 8, "", ",atrim=start=0.5", Ts, "ts", 3, true},
    {"an MPEG-TS whose sound starts 0.8 s before its picture", 0, "25", 8, ",trim=start=0.8", "",
     Ts + " -fps_mode passthrough", "ts", 3, true},
    // Each ends on half a disc frame (122 frames of 23.976 are 152.5 NTSC
    // frames, 301 of 59.94 150.5), which the converter rounds up.
    {"a 23.976 fps clip of 4k+2 frames on NTSC", 1, "24000/1001", 6, "", "", Mp4 + " -frames:v 122 -shortest", "mp4", 3,
     true},
    {"a 59.94 fps clip of an odd frame count on NTSC", 1, "60000/1001", 6, "", "", Mp4 + " -frames:v 301 -shortest",
     "mp4", 3, true},
    // Its title starts with the streams it takes: no lead-in of a held
    // first picture and silence from a track it does not take.
    {"an MPEG-TS whose picture and stereo sound start 1 s after an untaken mono track", 0, "25", 30, ",setpts=PTS+1/TB",
     ",pan=stereo|c0=c0|c1=c0,asetpts=PTS+1/TB", Ts + " -map 1:a", "ts", 3, true},
};

TEST_P(SourceRows, HoldsTheSourcesFramesAtTheDiscsRateInStepWithItsSound) { CheckSourceRow(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Clocks, SourceRows, ::testing::ValuesIn(Clocks), RowTestName);
}  // namespace
