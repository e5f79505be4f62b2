// The video encoder's launcher on a real menu page, fed by the still-image
// encoder's launcher as the menu batch feeds it: the stream as ffprobe reads
// it, its DVD limits as its own headers state them, and the page through the
// multiplexer, the subpicture multiplexer and the DVD-structure builder, which
// must find nothing to warn about.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/globals.h"
#include "pipeline/authoring.h"
#include "pipeline/menu_images.h"
#include "platform/classlib/jpeg.h"
#include "require_tool.h"
#include "temp_folder.h"

namespace {

const std::string App = std::string(TESSARO_APP_DIR) + "/";

// Standard output of a shell command line, and its exit code.
std::string Output(const std::string& Command, int& Code) {
    std::string Text;
    Code = -1;
    if (FILE* F = popen(Command.c_str(), "r")) {
        char Buf[4096];
        while (size_t N = fread(Buf, 1, sizeof Buf, F)) Text.append(Buf, N);
        const int Status = pclose(F);
        Code = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }
    return Text;
}

std::string Quoted(const std::string& Path) { return "'" + Path + "'"; }

// What an MPEG-2 video elementary stream's own headers say, read by the
// standard's bit layout.
struct TStreamHeaders {
    int SequenceHeaders = 0, Gops = 0, Pictures = 0, LongestGop = 0;
    int Width = 0, Height = 0, AspectCode = 0;
    long BitRate = 0;        // bit/s, from the sequence header and its extension
    long VbvBufferBits = 0;  // from the same
    int ProfileAndLevel = -1, LowDelay = -1;
    bool SequenceHeaderBeforeEveryGop = true;
};

class TBits {
public:
    TBits(const std::vector<unsigned char>& D, size_t At) : Data(D), Bit(At * 8) {}
    unsigned Take(int N) {
        unsigned V = 0;
        for (int I = 0; I < N; ++I, ++Bit) {
            const size_t Byte = Bit / 8;
            V = V << 1 | (Byte < Data.size() ? (Data[Byte] >> (7 - Bit % 8)) & 1 : 0);
        }
        return V;
    }

private:
    const std::vector<unsigned char>& Data;
    size_t Bit;
};

TStreamHeaders ReadHeaders(const std::string& File) {
    std::ifstream In(File, std::ios::binary);
    const std::vector<unsigned char> D((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    TStreamHeaders H;
    bool SequenceSinceGop = false;
    int InGop = 0;
    long RateValue = 0, VbvValue = 0;
    for (size_t P = 0; P + 4 < D.size(); ++P) {
        if (D[P] != 0 || D[P + 1] != 0 || D[P + 2] != 1) continue;
        const unsigned char Code = D[P + 3];
        TBits B(D, P + 4);
        if (Code == 0xB3) {  // sequence header
            ++H.SequenceHeaders;
            SequenceSinceGop = true;
            H.Width = static_cast<int>(B.Take(12));
            H.Height = static_cast<int>(B.Take(12));
            H.AspectCode = static_cast<int>(B.Take(4));
            B.Take(4);  // frame rate code
            RateValue = B.Take(18);
            B.Take(1);
            VbvValue = B.Take(10);
        } else if (Code == 0xB5 && (D[P + 4] >> 4) == 1) {  // sequence extension
            B.Take(4);
            H.ProfileAndLevel = static_cast<int>(B.Take(8));
            B.Take(1 + 2 + 2 + 2);  // progressive sequence, chroma, size extensions
            RateValue |= static_cast<long>(B.Take(12)) << 18;
            B.Take(1);
            VbvValue |= static_cast<long>(B.Take(8)) << 10;
            H.LowDelay = static_cast<int>(B.Take(1));
            H.BitRate = RateValue * 400;
            H.VbvBufferBits = VbvValue * 16 * 1024;
        } else if (Code == 0xB8) {  // group of pictures
            if (!SequenceSinceGop) H.SequenceHeaderBeforeEveryGop = false;
            SequenceSinceGop = false;
            ++H.Gops;
            InGop = 0;
        } else if (Code == 0x00) {  // picture
            ++H.Pictures;
            H.LongestGop = std::max(H.LongestGop, ++InGop);
        }
    }
    return H;
}

class VideoEncoderLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* Tool : {"ffmpeg", "ffprobe"}) REQUIRE_PROGRAM(Tool, "ffmpeg");
        for (const char* Tool : {"jpeg2yuv", "mplex"}) REQUIRE_PROGRAM(Tool, "mjpegtools");
        for (const char* Tool : {"spumux", "dvdauthor"}) REQUIRE_PROGRAM(Tool, "dvdauthor");
        Saved = Options;
    }
    void TearDown() override { Options = Saved; }
    TOptions Saved;
};

TEST_F(VideoEncoderLauncher, AMenuPageBecomesADvdStreamTheBuilderTakesWithoutAWarning) {
    const struct {
        int VideoFormat;
        const char* Aspect;  // the encoder's -a
        const char *Rate, *Norm, *Target, *Size, *DisplayAspect, *FrameRate;
        int Width, Height, AspectCode, LongestGop;
    } Cases[] = {
        {0, "2", "25", "p", "pal-dvd", "720x576", "4:3", "25/1", 720, 576, 2, 15},
        {0, "3", "25", "p", "pal-dvd", "720x576", "16:9", "25/1", 720, 576, 3, 15},
        {1, "2", "29.97", "n", "ntsc-dvd", "720x480", "4:3", "30000/1001", 720, 480, 2, 18},
        {1, "3", "29.97", "n", "ntsc-dvd", "720x480", "16:9", "30000/1001", 720, 480, 3, 18},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Norm) + " " + C.DisplayAspect);
        TTempFolder Dir("tessaro_vidpack");
        const std::string T = Dir.Slashed();
        Options.RunDir = T;
        Options.TemplateDir = App + "template1/";
        Options.VideoFormat = C.VideoFormat;
        Options.TitleCount = 1;

        // The page as the menu step composes it, with a title thumbnail.
        TBitmap Thumb(150, 114, pf24bit);
        Thumb.Canvas().Brush().SetColor(RGB(200, 80, 40));
        Thumb.Canvas().FillRect(Rect(0, 0, 150, 114));
        TJPEGImage J;
        J.Assign(Thumb);
        J.SaveToFile(T + "0.jpg");
        ASSERT_TRUE(BuildMenuImages(nullptr));

        // The menu batch's first line, with the disc's aspect.
        int Code = -1;
        Output(Quoted(App + "stillpress.dll") + " -n 50 -I p -f " + C.Rate + " -j " + Quoted(T + "menu_0.jpg") +
                   " 2>/dev/null | " + Quoted(App + "vidpack.dll") + " -n " + C.Norm + " -f 8 -a " + C.Aspect + " -o " +
                   Quoted(T + "menu_back_0.m2v"),
               Code);
        ASSERT_EQ(Code, 0);

        const std::string Probe = Output(
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=codec_name,profile,width,height,display_aspect_ratio,r_frame_rate,nb_read_frames "
            "-of default=noprint_wrappers=1 " +
                Quoted(T + "menu_back_0.m2v"),
            Code);
        ASSERT_EQ(Code, 0);
        for (const std::string& Line :
             {std::string("codec_name=mpeg2video"), std::string("profile=Main"), "width=" + std::to_string(C.Width),
              "height=" + std::to_string(C.Height), std::string("display_aspect_ratio=") + C.DisplayAspect,
              std::string("r_frame_rate=") + C.FrameRate, std::string("nb_read_frames=50")})
            EXPECT_NE(Probe.find(Line + "\n"), std::string::npos) << Line << " in\n" << Probe;

        // The DVD limits: main profile at main level, no low delay, a sequence
        // header before every GOP, GOPs within the norm's length, the 224 KiB
        // buffer and a peak rate under 9.8 Mbit/s.
        const TStreamHeaders H = ReadHeaders(T + "menu_back_0.m2v");
        EXPECT_EQ(H.Width, C.Width);
        EXPECT_EQ(H.Height, C.Height);
        EXPECT_EQ(H.AspectCode, C.AspectCode);
        EXPECT_EQ(H.ProfileAndLevel, 0x48);
        EXPECT_EQ(H.LowDelay, 0);
        EXPECT_EQ(H.Pictures, 50);
        EXPECT_GE(H.Gops, 1);
        EXPECT_TRUE(H.SequenceHeaderBeforeEveryGop);
        EXPECT_LE(H.LongestGop, C.LongestGop);
        EXPECT_GT(H.VbvBufferBits, 0);
        EXPECT_LE(H.VbvBufferBits, 1835008);
        EXPECT_GT(H.BitRate, 0);
        EXPECT_LE(H.BitRate, 9800000);

        // The rest of the page's lines, then a disc with this page as its menu
        // and a title of the same norm and aspect.
        Output(Quoted(App + "plexora.dll") + " -f 8 -o " + Quoted(T + "menu_0.mpg") + " " +
                   Quoted(T + "menu_back_0.m2v") + " " + Quoted(App + "resources/silence.mp2") + " 2>/dev/null",
               Code);
        ASSERT_EQ(Code, 0);
        std::ofstream(T + "0.xml", std::ios::binary)
            << PageXmlText(0, /*HasSecondTitle=*/false, ReadTemplateLayout(Options.TemplateDir + "dat.dat"));
        Output(Quoted(App + "plexora2.dll") + " " + Quoted(T + "0.xml") + " < " + Quoted(T + "menu_0.mpg") + " > " +
                   Quoted(T + "menu_final_0.mpg") + " 2>/dev/null",
               Code);
        ASSERT_EQ(Code, 0);
        Output(std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=") + C.Size +
                   ":duration=1 -f lavfi -i anullsrc=r=48000:cl=stereo -shortest -target " + C.Target + " -aspect " +
                   C.DisplayAspect + " " + Quoted(T + "0.mpg"),
               Code);
        ASSERT_EQ(Code, 0);
        std::ofstream(T + "dvd.xml", std::ios::binary)
            << "<dvdauthor jumppad=\"1\">\n<vmgm>\n<menus>\n<pgc>\n<vob file=\"" << T << "menu_0.mpg\"/>\n"
            << "<pre>jump titleset 1 menu;</pre>\n</pgc>\n</menus>\n</vmgm>\n<titleset>\n<menus>\n<pgc>\n"
            << "<button name=\"Button1\">jump title 1;</button>\n<button name=\"first\">jump menu 1;</button>\n"
            << "<button name=\"pre\">jump menu 1;</button>\n<button name=\"next\">jump menu 1;</button>\n"
            << "<vob pause=\"inf\" file=\"" << T << "menu_final_0.mpg\"/>\n</pgc>\n</menus>\n<titles>\n<pgc>\n"
            << "<vob file=\"" << T << "0.mpg\"/>\n<post>call vmgm menu 1;</post>\n</pgc>\n</titles>\n"
            << "</titleset>\n</dvdauthor>\n";
        const std::string Log = Output(
            Quoted(App + "authora.dll") + " -o " + Quoted(T + "DVD") + " -x " + Quoted(T + "dvd.xml") + " 2>&1", Code);
        EXPECT_EQ(Code, 0) << Log;
        EXPECT_EQ(Log.find("WARN"), std::string::npos) << Log;
        EXPECT_EQ(Log.find("ERR"), std::string::npos) << Log;
        // The builder read the menu's aspect and norm from the stream.
        EXPECT_NE(Log.find(std::string("Aspect ratio: ") + C.DisplayAspect), std::string::npos) << Log;
        EXPECT_NE(Log.find(std::string("Resolution: ") + C.Size), std::string::npos) << Log;
        std::ifstream Ifo(T + "DVD/VIDEO_TS/VTS_01_0.IFO");
        EXPECT_TRUE(Ifo.good());
    }
}

// A failed encode passes ffmpeg's own lines through, says how ffmpeg ended,
// and ends with its last line that says why (not its closing "Conversion
// failed!") said again in the tools' error form, so that the step names the
// cause; the launcher answers the failure.
TEST_F(VideoEncoderLauncher, AFailedEncodeSaysWhyInTheToolsErrorForm) {
    TTempFolder Dir("tessaro_vidpack");
    int Code = -1;
    const std::string Err = Output("printf 'no picture stream' | " + Quoted(App + "vidpack.dll") +
                                       " -n p -f 8 -a 2 -o " + Quoted(Dir / "m.m2v") + " 2>&1 >/dev/null",
                                   Code);
    EXPECT_NE(Code, 0);
    std::vector<std::string> Lines;
    for (size_t At = 0; At < Err.size();) {
        const size_t End = std::min(Err.find('\n', At), Err.size());
        if (End > At) Lines.push_back(Err.substr(At, End - At));
        At = End + 1;
    }
    ASSERT_GE(Lines.size(), 3u) << Err;
    const std::string Mark = "**ERROR: [ffmpeg] ";
    ASSERT_EQ(Lines.back().rfind(Mark, 0), 0u) << Err;
    const std::string Reason = Lines.back().substr(Mark.size());
    EXPECT_FALSE(Reason.empty());
    EXPECT_NE(Reason, "Conversion failed!");
    EXPECT_EQ(Lines[Lines.size() - 2], "launcher: ffmpeg exited with code " + std::to_string(Code)) << Err;
    // The reason is ffmpeg's own last line but for its closing summary.
    size_t Last = Lines.size() - 3;
    if (Lines[Last] == "Conversion failed!" && Last > 0) --Last;
    EXPECT_EQ(Lines[Last], Reason) << Err;
}

}  // namespace
