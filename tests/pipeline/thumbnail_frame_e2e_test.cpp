// The thumbnail's line must keep the very frame that a line decoding from the
// start and seeking its output keeps. Each clip shows its frame number (the
// test source's counter); both lines run through the program's command
// processor and converter launcher on the real ffmpeg, and their pictures are
// compared pixel for pixel. The pictures of the frames just before and after
// differ from it, so a frame's difference shows. Each clip is encoded on a
// set number of threads, so that it is the same file on every machine: a
// program stream's packets, and so which frames carry their own time, follow
// its encoder's threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "pipeline/conversion.h"
#include "require_tool.h"
#include "temp_folder.h"

namespace {

std::string ReadFileBytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

class ThumbnailFrame : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
        Saved = Options;
        Options.ConverterFile = std::string(TESSARO_APP_DIR) + "/moxilon.dll";
        Options.RunDir = Tmp.Slashed();
        Options.UseDirectShow = false;
        SavedExtensions = std::move(AvsExtList);
        AvsExtList = std::make_unique<TStringList>();
    }
    void TearDown() override {
        Options = Saved;
        AvsExtList = std::move(SavedExtensions);
    }

    // A line decoding from the start and seeking its output: the first frame at or after the time.
    static std::string LineSeekingTheOutput(const std::string& Source, const std::string& Out, int32_t Ms) {
        char Seek[16];
        std::snprintf(Seek, sizeof Seek, "%02d.%03d", Ms / 1000, Ms % 1000);
        return "\"" + Options.ConverterFile + "\" -p " + ConverterAccessCode + " -i \"" + Source +
               "\"  -y -f image2 -ss " + Seek + " -frames:v 1 -s 150x114  \"" + Out + "\"\r\n";
    }

    // Runs one batch line through the command processor; "" when it succeeded, else its output.
    std::string RunLine(const std::string& Line, const std::string& Name) {
        const std::string Batch = Tmp / (Name + ".bat"), Log = Tmp / (Name + ".log");
        std::ofstream(Batch, std::ios::binary) << Line;
        const std::string Cmd =
            "'" + std::string(TESSARO_APP_DIR) + "/tessaro-cmd' '" + Batch + "' >'" + Log + "' 2>&1";
        return std::system(Cmd.c_str()) == 0 ? std::string() : Line + ReadFileBytes(Log);
    }

    // Each picture's pixels as ffmpeg decodes them (RGB, 150 x 114), all in one run.
    static std::vector<std::string> Pixels(const std::vector<std::string>& Jpegs) {
        std::string Cmd = "ffmpeg -nostdin -loglevel error -y";
        for (const std::string& J : Jpegs) Cmd += " -i '" + J + "'";
        for (size_t I = 0; I < Jpegs.size(); ++I)
            Cmd += " -map " + std::to_string(I) + " -f rawvideo -pix_fmt rgb24 '" + Jpegs[I] + ".rgb'";
        std::vector<std::string> Out;
        if (std::system(Cmd.c_str()) != 0) return Out;
        for (const std::string& J : Jpegs) Out.push_back(ReadFileBytes(J + ".rgb"));
        return Out;
    }

    TTempFolder Tmp{"thumbnail-frame"};
    TOptions Saved;
    std::unique_ptr<TStringList> SavedExtensions;
};

TEST_F(ThumbnailFrame, TheLineKeepsTheFrameAtItsTime) {
    struct {
        const char* Name;
        const char* Encoding;  // ffmpeg's options for the clip, its encoder's threads set
        const char* File;
        int PlayMs;
    } Cases[] = {
        {"key frame every 10 frames", "-threads 2 -c:v mpeg4 -g 10 -q:v 3", "gop10.mp4", 3000},
        {"B-frames, one key frame before the picture", "-threads 2 -c:v libx264 -g 50 -bf 3 -pix_fmt yuv420p",
         "bframes.mp4", 3000},
        // A program stream starts its clock late: both seeks count from the start.
        {"program stream", "-threads 2 -c:v mpeg2video -g 12 -bf 2 -q:v 3 -f mpeg", "stream.mpg", 3000},
        // Encoded on four or seven threads, its frames after a seek before the
        // input were timed a frame early, and that seek kept the frame before.
        {"program stream of four threads", "-threads 4 -c:v mpeg2video -g 12 -bf 2 -q:v 3 -f mpeg", "stream4.mpg",
         3000},
        {"program stream of seven threads", "-threads 7 -c:v mpeg2video -g 12 -bf 2 -q:v 3 -f mpeg", "stream7.mpg",
         3000},
        {"clip shorter than 2 s, taken half way", "-threads 2 -c:v mpeg4 -g 10 -q:v 3", "short.mp4", 1200},
        // Frames every 40 ms on a clock of milliseconds: half way (0.5 s) lies between two frames.
        {"WebM clip of 1 s, its time between two frames", "-threads 2 -c:v libvpx -b:v 300k", "short.webm", 1000},
    };
    const int FrameMs = 40;  // 25 frames a second
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Clip = Tmp / C.File;
        const std::string Make =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=" +
            std::to_string(C.PlayMs / 1000.0) + " " + C.Encoding + " '" + Clip + "'";
        ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
        const int32_t At = ThumbnailTimeMs(C.PlayMs);

        // The program's line's picture, and the plain line's of the same frame and of the frames beside it.
        const std::string Thumbnail = Options.RunDir + "0.jpg";
        ASSERT_EQ(RunLine(ThumbnailBatchText(Clip, 0, Clip, At), "thumbnail"), "");
        std::vector<std::string> Pictures = {Thumbnail};
        for (const int Frame : {0, -1, 1}) {
            Pictures.push_back(Tmp / ("plain" + std::to_string(Frame + 1) + ".jpg"));
            ASSERT_EQ(RunLine(LineSeekingTheOutput(Clip, Pictures.back(), At + Frame * FrameMs), "plain"), "");
        }
        const std::vector<std::string> Got = Pixels(Pictures);
        ASSERT_EQ(Got.size(), 4u);
        for (const std::string& P : Got) ASSERT_EQ(P.size(), 150u * 114 * 3);
        EXPECT_TRUE(Got[0] == Got[1]) << "the thumbnail's picture is not the frame at its time";
        EXPECT_TRUE(Got[2] != Got[1]) << "the frame before looks the same";
        EXPECT_TRUE(Got[3] != Got[1]) << "the frame after looks the same";
    }
}

}  // namespace
