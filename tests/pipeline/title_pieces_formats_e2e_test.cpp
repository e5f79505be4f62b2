// Titles of recordings whose sound or picture changes its format mid-file,
// as a broadcast does at its adverts: the converter builds its filters anew
// there, and nothing in a line may start again from the zero. Each title is
// whole, in one line and in pieces alike, never made again, its sound as long
// as its picture and every beep in step after the change.
#include "title_pieces_fixture.h"

namespace {
using namespace titlepieces;

// A TS of the clip's options with its clock from zero, so that the part made
// after it joins on.
const std::string Part = "-c:v libx264 -preset ultrafast -g 50 -muxdelay 0 -muxpreload 0 -f mpegts";

const TSourceRow Formats[] = {
    {.Name = "a TS whose AC-3 turns from 2.0 to 5.1 at 40 s",
     .Format = 0,
     .Rate = "25",
     .Seconds = 40,
     .Sound = ",pan=stereo|c0=c0|c1=c0",
     .Options = Part + " -c:a ac3 -b:a 192k",
     .Extension = "ts",
     .Count = 3,
     .Cut = true,
     .ThenFor = 20,
     .ThenSound = ",pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0",
     .ThenOptions = Part + " -c:a ac3 -b:a 384k"},
    {.Name = "a TS whose MP2 turns from 48 to 44.1 kHz at 10 s",
     .Format = 0,
     .Rate = "25",
     .Seconds = 10,
     .Options = Part + " -c:a mp2",
     .Extension = "ts",
     .Count = 3,
     .Cut = true,
     .ThenFor = 10,
     .ThenSound = ",aresample=44100",
     .ThenOptions = Part + " -c:a mp2"},
    // A broadcast's sizes, its pixels 12:11 as the 4:3 picture's are.
    {.Name = "a TS whose picture turns from 352x288 to 704x576 at 30 s",
     .Format = 0,
     .Rate = "25",
     .Seconds = 30,
     .Picture = ",scale=352:288:flags=neighbor,setsar=12/11",
     .Options = Part + " -c:a mp2",
     .Extension = "ts",
     .Count = 3,
     .Cut = true,
     .ThenFor = 30,
     .ThenPicture = ",scale=704:576:flags=neighbor,setsar=12/11",
     .ThenOptions = Part + " -c:a mp2"},
    // The filters kept for the frames after the change, built for the
    // larger: each piece's checks sum their frames at that size, never past
    // the end of a smaller one.
    {.Name = "a TS whose picture turns from 704x576 to 352x288 at 30 s",
     .Format = 0,
     .Rate = "25",
     .Seconds = 30,
     .Picture = ",scale=704:576:flags=neighbor,setsar=12/11",
     .Options = Part + " -c:a mp2",
     .Extension = "ts",
     .Count = 3,
     .Cut = true,
     .ThenFor = 30,
     .ThenPicture = ",scale=352:288:flags=neighbor,setsar=12/11",
     .ThenOptions = Part + " -c:a mp2"},
};

TEST_P(SourceRows, HoldsTheSourcesFramesAtTheDiscsRateInStepWithItsSound) { CheckSourceRow(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Formats, SourceRows, ::testing::ValuesIn(Formats), RowTestName);
}  // namespace
