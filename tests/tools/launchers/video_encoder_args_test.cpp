// Which encoder the video encoder's launcher runs for a command line, and the
// DVD settings of the fast one for each norm and aspect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video_encoder_args.h"

namespace {

// The value after Option in an argument vector, or "<none>".
std::string ValueOf(const std::vector<std::string>& args, const std::string& option) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) return args[i + 1];
    return "<none>";
}

TEST(VideoEncoderArgs, AMenuPageGoesToTheFastEncoderAndAnythingElseToMpeg2enc) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool fast;
    } cases[] = {
        {"the menu batch's line", {"-n", "p", "-f", "8", "-o", "/t/menu_back_0.m2v"}, true},
        {"with the disc's aspect", {"-n", "n", "-f", "8", "-a", "3", "-o", "/t/m.m2v"}, true},
        {"values attached", {"-np", "-f8", "-a2", "-o/t/m.m2v"}, true},
        {"long names", {"--video-norm=s", "--format", "8", "--aspect=3", "--output", "/t/m.m2v"}, true},
        {"threads and verbosity play no part", {"-M", "4", "-v", "0", "-n", "p", "-f", "8", "-o", "m.m2v"}, true},
        {"the last of a repeated option counts", {"-f", "3", "-n", "p", "-f", "8", "-o", "m.m2v"}, true},
        {"not the DVD format", {"-n", "p", "-f", "3", "-o", "m.m2v"}, false},
        {"no norm", {"-f", "8", "-o", "/dev/null"}, false},
        {"an unknown norm", {"-n", "x", "-f", "8", "-o", "m.m2v"}, false},
        {"square pixels are no DVD aspect", {"-n", "p", "-f", "8", "-a", "1", "-o", "m.m2v"}, false},
        {"2.21:1 is no DVD aspect", {"-n", "p", "-f", "8", "-a", "4", "-o", "m.m2v"}, false},
        {"another option", {"-n", "p", "-f", "8", "-b", "5000", "-o", "m.m2v"}, false},
        {"a stray argument", {"-n", "p", "-f", "8", "-o", "m.m2v", "extra"}, false},
        {"no output", {"-n", "p", "-f", "8"}, false},
        {"an option without its value", {"-n", "p", "-f", "8", "-o"}, false},
        {"numbered segments", {"-n", "p", "-f", "8", "-o", "m%d.m2v"}, false},
        {"nothing at all", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> run = video_encoder::EncoderArguments(c.args);
        ASSERT_FALSE(run.empty());
        if (c.fast) {
            EXPECT_EQ(run[0], "ffmpeg");
            EXPECT_EQ(ValueOf(run, "-c:v"), "mpeg2video");
        } else {
            std::vector<std::string> same{"mpeg2enc"};
            same.insert(same.end(), c.args.begin(), c.args.end());
            EXPECT_EQ(run, same);
        }
    }
}

// The DVD rules for each norm: 720x576 at 25 frames a second and GOPs of at
// most 15 frames (PAL, SECAM); 720x480 at 30000/1001 and at most 18 (NTSC);
// the aspect 4:3 (code 2, and when none is asked for) or 16:9 (code 3); the
// buffer 224 KiB and a peak under 9.8 Mbit/s.
TEST(VideoEncoderArgs, TheFastEncoderKeepsToTheNormsDvdSettings) {
    const struct {
        std::vector<std::string> args;
        const char *size, *rate, *aspect, *gop, *videoFormat;
    } cases[] = {
        {{"-n", "p", "-f", "8", "-o", "/t/a b.m2v"}, "720x576", "25", "4:3", "15", "1"},
        {{"-n", "p", "-f", "8", "-a", "3", "-o", "/t/a b.m2v"}, "720x576", "25", "16:9", "15", "1"},
        {{"-n", "n", "-f", "8", "-a", "2", "-o", "/t/a b.m2v"}, "720x480", "30000/1001", "4:3", "18", "2"},
        {{"-n", "n", "-f", "8", "-a", "3", "-o", "/t/a b.m2v"}, "720x480", "30000/1001", "16:9", "18", "2"},
        {{"-n", "s", "-f", "8", "-o", "/t/a b.m2v"}, "720x576", "25", "4:3", "15", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const std::vector<std::string> run = video_encoder::EncoderArguments(c.args);
        ASSERT_EQ(run[0], "ffmpeg");
        EXPECT_EQ(ValueOf(run, "-f"), "yuv4mpegpipe");  // the first -f: the input's kind
        EXPECT_EQ(ValueOf(run, "-i"), "pipe:0");
        EXPECT_EQ(ValueOf(run, "-s"), c.size);
        EXPECT_EQ(ValueOf(run, "-r"), c.rate);
        EXPECT_EQ(ValueOf(run, "-aspect"), c.aspect);
        EXPECT_EQ(ValueOf(run, "-g"), c.gop);
        EXPECT_EQ(ValueOf(run, "-video_format"), c.videoFormat);
        EXPECT_EQ(ValueOf(run, "-bufsize"), "1835008");
        EXPECT_EQ(ValueOf(run, "-maxrate"), "9000k");
        // The output last, as a plain file whatever its name looks like.
        EXPECT_EQ(run.back(), "file:/t/a b.m2v");
        EXPECT_EQ(run[run.size() - 3], "mpeg2video");
    }
}

}  // namespace
