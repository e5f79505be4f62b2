// Titles that start with the streams they take: a Matroska file whose
// untaken track starts before its picture and sound, cut in pieces or made
// in one line as the run makes a title it does not cut (any title on four
// processors), and either way the source's frames from the taken streams'
// start, in step with its sound.
#include "title_pieces_fixture.h"

namespace {
using namespace titlepieces;

// The pieces the run gives a 60 s title of these clips alone on four
// processors (TitlePieces): none, its one line.
const int OnFourProcessors = ::TitlePieces(60000, 4, 4, 176.0 * 132 * 25);

// Left to the converter, a Matroska file's zero is the file's start: the
// untaken mono track's, a second before the picture, which was held there.
const TSourceRow Streams[] = {
    {"an mkv whose picture and stereo sound start 1 s after an untaken mono track", 0, "25", 30, ",setpts=PTS+1/TB",
     ",pan=stereo|c0=c0|c1=c0,asetpts=PTS+1/TB", Mp4 + " -map 1:a", "mkv", 3, true},
    {"the same 60 s long on four processors", 0, "25", 60, ",setpts=PTS+1/TB",
     ",pan=stereo|c0=c0|c1=c0,asetpts=PTS+1/TB", Mp4 + " -map 1:a", "mkv", OnFourProcessors, false},
};

TEST_P(SourceRows, StartsWithTheStreamsItTakes) { CheckSourceRow(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Streams, SourceRows, ::testing::ValuesIn(Streams), RowTestName);
}  // namespace
