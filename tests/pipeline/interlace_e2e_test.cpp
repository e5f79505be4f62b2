// Interlaced sources keep their fields through the real tools: ffmpeg makes a
// short clip, the probe reads it, the conversion batch converts it through
// the converter launcher and the command processor, and ffmpeg's idet reads
// the title back, beside the field flags of its first pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "core/globals.h"
#include "pipeline/conversion.h"
#include "pipeline/field_order.h"
#include "pipeline/source_list.h"
#include "platform/system/process.h"
#include "tests/require_tool.h"
#include "tests/temp_folder.h"

void PrintTo(TFieldOrder Fields, std::ostream* Out) {
    const char* Names[] = {"unknown", "progressive", "top first", "bottom first"};
    *Out << Names[static_cast<int>(Fields)];
}

namespace {

// Runs a command line to its end (bounded); its exit code, or -1.
int ExitCodeOf(const std::string& CommandLine) {
    STARTUPINFOA Start{};
    Start.cb = sizeof Start;
    PROCESS_INFORMATION Child{};
    std::string Line = CommandLine;
    if (!CreateProcessA(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Start, &Child)) return -1;
    if (WaitForSingleObject(Child.hProcess, 240000) != WAIT_OBJECT_0) TerminateProcess(Child.hProcess, 1);
    WaitForSingleObject(Child.hProcess, INFINITE);
    DWORD Code = static_cast<DWORD>(-1);
    GetExitCodeProcess(Child.hProcess, &Code);
    CloseHandle(Child.hProcess);
    CloseHandle(Child.hThread);
    return static_cast<int>(Code);
}

std::string ShellOutput(const std::string& Command) {
    std::string Out;
    if (FILE* F = popen(Command.c_str(), "r")) {
        char Buffer[512];
        while (std::fgets(Buffer, sizeof Buffer, F)) Out += Buffer;
        pclose(F);
    }
    return Out;
}

// What the decoder says of the title's first pictures: "tff", "bff" or
// "progressive" when all agree, else what each said.
std::string StreamFields(const std::string& Title) {
    const std::string Out = ShellOutput(
        "ffprobe -v error -select_streams v:0 -read_intervals %+#6 -show_entries "
        "frame=interlaced_frame,top_field_first -of csv=p=0 '" +
        Title + "'");
    std::string Seen, Each;
    size_t Start = 0;
    while (Start < Out.size()) {
        size_t End = Out.find('\n', Start);
        if (End == std::string::npos) End = Out.size();
        const std::string Line = Out.substr(Start, End - Start);
        Start = End + 1;
        // "interlaced,top first," (side data gives lines of its own, empty here)
        if (Line.size() < 3 || Line[1] != ',') continue;
        const std::string Name = Line[0] == '0' ? "progressive" : Line[2] == '1' ? "tff" : "bff";
        Each += (Each.empty() ? "" : " ") + Name;
        if (Seen.empty())
            Seen = Name;
        else if (Seen != Name)
            Seen = "mixed";
    }
    return Seen == "mixed" ? Each : Seen;
}

struct TInterlaceRow {
    const char* Name;
    const char* File;
    std::string Make;  // the ffmpeg arguments that make File from generated pictures and sound
    uint8_t VideoFormat, VideoAspect;
    TFieldOrder Probed;  // what the probe (or its field detection) finds
    const char* Fields;  // the title as idet reads it and as its pictures are flagged
};

// Two seconds of moving test pictures and a tone. The pictures are softened
// as a lens does: the sharp edges of the bare test pictures jump from one
// picture to the next so that idet reads even whole pictures as fields.
std::string Pictures(const char* Size, const char* Rate) {
    return std::string("-f lavfi -i testsrc2=size=") + Size + ":rate=" + Rate +
           ":duration=2,gblur=sigma=1 -f lavfi -i sine=duration=2:sample_rate=48000 ";
}
// The same at twice the frame rate, woven into fields a field apart.
std::string Camera(const char* Size, const char* Rate, const char* Scan) {
    return Pictures(Size, Rate) + "-vf interlace=scan=" + Scan + ":lowpass=0,setfield=" + Scan + " ";
}

const TInterlaceRow InterlaceRows[] = {
    {"Cam1080iOn169Pal", "cam.m2t",
     Camera("1920x1080", "50", "tff") + "-c:v mpeg2video -flags +ilme+ildct -b:v 20M -aspect 16:9 -c:a mp2 -f mpegts",
     0, 1, TFieldOrder::TopFirst, "tff"},
    {"Cam1080iOn169Ntsc", "cam.m2t",
     Camera("1920x1080", "60000/1001", "tff") +
         "-c:v mpeg2video -flags +ilme+ildct -b:v 20M -aspect 16:9 -c:a mp2 -f mpegts",
     1, 1, TFieldOrder::TopFirst, "tff"},
    {"Dv576iWideOn43Pal", "dv.avi",
     Camera("720x576", "50", "bff") + "-c:v dvvideo -pix_fmt yuv420p -aspect 16:9 -c:a pcm_s16le -ac 2", 0, 0,
     TFieldOrder::BottomFirst, "bff"},
    {"Phone1080pOn169Pal", "phone.mp4",
     Pictures("1920x1080", "25") + "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac", 0, 1,
     TFieldOrder::Progressive, "progressive"},
    // VP9 has no word for fields, so the probe says nothing and idet decides;
    // a 4:3 picture on a 16:9 disc stands between bars.
    {"UnflaggedFields43On169Pal", "fields.webm",
     Camera("720x576", "50", "tff") + "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 4M -aspect 4:3 -c:a libopus",
     0, 1, TFieldOrder::TopFirst, "tff"},
    {"UnflaggedProgressiveOn169Pal", "frames.webm",
     Pictures("1024x576", "25") + "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 4M -c:a libopus", 0, 1,
     TFieldOrder::Progressive, "progressive"},
};

void PrintTo(const TInterlaceRow& Row, std::ostream* Out) { *Out << Row.Name; }

class Interlace : public ::testing::TestWithParam<TInterlaceRow> {
protected:
    void SetUp() override {
        for (const char* Tool : {"ffmpeg", "ffprobe"}) REQUIRE_PROGRAM(Tool, "ffmpeg");
        Saved = Options;
        Options.ConverterFile = std::string(TESSARO_APP_DIR) + "/moxilon.dll";
        Options.RunDir = Folder.Slashed();
        Options.Quality = 6400;
        Options.UseDirectShow = false;
        AvsExtList = std::make_unique<TStringList>();
    }
    void TearDown() override {
        Options = Saved;
        AvsExtList.reset();
    }
    TOptions Saved;
    TTempFolder Folder{"interlace"};
};

TEST_P(Interlace, TheTitleKeepsTheSourcesFields) {
    const TInterlaceRow& R = GetParam();
    const std::string Source = Folder / R.File;
    const std::string Make = "ffmpeg -nostdin -loglevel error -y " + R.Make + " -shortest '" + Source + "'";
    ASSERT_EQ(std::system(Make.c_str()), 0) << Make;

    TFileItem Item;
    ProbeMediaFile(Source, Item);
    if (FieldsToBeRead(Item)) DetectFieldOrder(Source, Item);
    ASSERT_EQ(SourceFieldOrder(Item), R.Probed) << "scan type " << Item.ScanType << ", order " << Item.ScanOrder;

    Options.VideoFormat = R.VideoFormat;
    Options.VideoAspect = R.VideoAspect;
    TConvertJob Job;
    Job.Source = Job.ToolSource = Source;
    Job.SourceAspect = SourceDisplayAspect(Item);
    Job.Fields = SourceFieldOrder(Item);
    Job.ThumbnailMs = ThumbnailTimeMs(PlayTimeToMs(Item.PlayTime));
    WriteConvertBatch(Job);
    ASSERT_EQ(ExitCodeOf("\"" + ConvertBatchFile(0) + "\""), 0) << Folder.Slashed() << "~convert-0.bat";

    const std::string Title = Folder / "0.mpg";
    const std::string Idet = ShellOutput("ffmpeg -nostdin -hide_banner -i '" + Title + "' -an -vf idet -f null - 2>&1");
    TFieldCounts Read{-1, -1, -1};
    ASSERT_TRUE(ReadFieldCounts(Idet, Read, /*Idet=*/true)) << Idet;
    const std::string Flags = StreamFields(Title);
    std::printf("[ fields ] %-28s idet TFF %3d, BFF %3d, progressive %3d; pictures flagged %s\n", R.Name, Read.Tff,
                Read.Bff, Read.Progressive, Flags.c_str());

    // Two seconds: 50 or 60 pictures, nearly all read as the source's.
    const int Total = Read.Tff + Read.Bff + Read.Progressive;
    ASSERT_GE(Total, 45);
    const std::string Want = R.Fields;
    const int Right = Want == "tff" ? Read.Tff : Want == "bff" ? Read.Bff : Read.Progressive;
    EXPECT_GE(Right * 10, Total * 9) << Want;
    EXPECT_EQ(Flags, Want);
}

INSTANTIATE_TEST_SUITE_P(Sources, Interlace, ::testing::ValuesIn(InterlaceRows),
                         [](const ::testing::TestParamInfo<TInterlaceRow>& I) { return std::string(I.param.Name); });

}  // namespace
