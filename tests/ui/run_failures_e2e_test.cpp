// Whole runs through the real tools, from the Burn action: clips shorter than
// the thumbnail's usual second, and a stream whose one key frame the
// thumbnail's seek misses, burn, each with its thumbnail; a thumbnail taken
// again, whose second try alone decides; a file the user lets go after its
// converter was killed, which leaves the disc while the others burn; a row
// per kind of failure (a converter killed mid-file, a menu page's chain that
// fails, then the structure built on it, a full file system at each step),
// each told with its step's own text and its cause, no step started after it,
// nothing burnt and nothing of the run left behind; a full disk while a
// title converts in pieces, told as in one line; a source whose reads fail
// mid-file, which fails with the converter's line; and clips whose converter
// warns and goes on, which burn with no box before the finished one.
#include "tests/ui/production_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/ui_texts.h"
#include "platform/classlib/jpeg.h"
#include "pipeline/authoring.h"
#include "pipeline/conversion.h"
#include "platform/system/process.h"
#include "platform/system/toolhelp.h"
#include "platform/screen/headless.h"
#include "platform/win/winscreen.h"
#include "small_file_system.h"
#include "tests/box_buttons_drawn.h"
#include "tests/held_read.h"
#include "tests/process_state.h"
#include "tests/ui/converter_gate.h"
#include "tests/ui/disc_reading.h"
#include "ui/log_wnd.h"

namespace fs = std::filesystem;

namespace {

using namespace disc_reading;

// A clip of Seconds ("0.6") at 25 pictures a second, made by the converter's tool.
bool MakeClipOf(const std::string& Path, const std::string& Seconds) {
    const std::string Cmd =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=176x144:rate=25:duration=" + Seconds +
        " -f lavfi -i sine=frequency=440:duration=" + Seconds + " -c:v mpeg4 -c:a aac -shortest '" + sharedclips::Out +
        "'";
    return sharedclips::MakeClip(Cmd, Path);
}

std::string ProcessName(DWORD Pid) {
    std::ifstream In("/proc/" + std::to_string(Pid) + "/comm");
    std::string Name;
    std::getline(In, Name);
    return Name;
}

// The ffmpeg this test's program started on Source, 0 when none runs.
pid_t OurFfmpegOn(const std::string& Source) {
    for (const TProcessLink& L : DescendantProcesses(GetCurrentProcessId())) {
        if (ProcessName(L.Pid) != "ffmpeg") continue;
        std::ifstream In("/proc/" + std::to_string(L.Pid) + "/cmdline", std::ios::binary);
        const std::string Args((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        if (Args.find('\0' + Source + '\0') != std::string::npos) return static_cast<pid_t>(L.Pid);
    }
    return 0;
}

// A clip of Seconds made by the converter's tool as a transport stream, which
// a converter reads front to back: what TSourceFeed hands over. The converter
// reads 5 s of it before it starts the title, and half of 20 s (about 500 kB)
// fits the largest pipe an unprivileged test may ask for.
bool MakeStreamClip(const std::string& Path, const std::string& Seconds) {
    const std::string Cmd =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=176x144:rate=25:duration=" + Seconds +
        " -f lavfi -i sine=frequency=440:duration=" + Seconds + " -c:v mpeg4 -c:a aac -shortest -f mpegts '" +
        sharedclips::Out + "'";
    return sharedclips::MakeClip(Cmd, Path);
}

// Once list position Number's title has bytes (its converter is mid-title,
// waiting at the feed), that converter is killed as the out-of-memory killer
// would end it; then the feed closes. True when it was killed.
bool KillConverterMidTitle(int Number, const std::string& Source, TSourceFeed& Feed) {
    const std::string Title = Options.RunDir + std::to_string(Number) + ".mpg";
    struct stat St {};
    TestHooks::PumpUntil([&] { return ::stat(Title.c_str(), &St) == 0 && St.st_size > 0; }, 120000,
                         "the title under way");
    const pid_t Ffmpeg = OurFfmpegOn(Source);
    const bool Killed = Ffmpeg > 0 && kill(Ffmpeg, SIGKILL) == 0;
    Feed.Close();
    return Killed;
}

// Fills the file system of Folder with one file until it takes no more.
void FillUp(const std::string& File) {
    std::ofstream Out(File, std::ios::binary | std::ios::app);
    const std::string Block(65536, 'f');
    for (int I = 0; I < 100000 && Out; ++I) Out.write(Block.data(), static_cast<std::streamsize>(Block.size()));
    for (int I = 0; I < 65536 && Out; ++I) Out.put('f');
}

std::set<std::string> Listing(const std::string& Folder) {
    std::set<std::string> Out;
    std::error_code Ec;
    for (auto It = fs::recursive_directory_iterator(Folder, Ec); !Ec && It != fs::recursive_directory_iterator();
         It.increment(Ec))
        Out.insert(fs::relative(It->path(), Folder).string());
    return Out;
}

class RunFailures : public ProductionRun {
protected:
    void SetUp() override {
        ProductionRun::SetUp();
        if (HasFatalFailure()) return;
        RequireRunTools();
    }
    void TearDown() override {
        if (F && Old) F->WindowProc = Old;
        ProductionRun::TearDown();
    }
    // Runs Before(M) ahead of the window's own handling of each message (and
    // ahead of what an earlier call put there).
    void BeforeMessages(std::function<void(TMessage&)> Before) {
        if (!Old) Old = F->WindowProc;
        TWndMethod Next = F->WindowProc;
        F->WindowProc = [Before, Next](TMessage& M) {
            Before(M);
            Next(M);
        };
    }
    std::vector<std::string> Images() const {
        std::vector<std::string> Out;
        for (const auto& E : fs::directory_iterator(RecorderDir)) Out.push_back(E.path().string());
        return Out;
    }
    TWndMethod Old;
};

std::string Joined(const std::vector<std::string>& V) {
    std::string S;
    for (const std::string& T : V) S += "\n  " + T;
    return S;
}

// A clip of Picture seconds of picture and Sound seconds of sound (both "0.6", say).
bool MakeClipWith(const std::string& Path, const std::string& Picture, const std::string& Sound) {
    const std::string Cmd =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=176x144:rate=25:duration=" + Picture +
        " -f lavfi -i sine=frequency=440:duration=" + Sound + " -c:v mpeg4 -c:a aac '" + sharedclips::Out + "'";
    return sharedclips::MakeClip(Cmd, Path);
}

// Clips whose picture is shorter than the thumbnail's usual second beside a
// longer one: a one-frame clip, 0.52 s of picture under 10 s of sound, 0.6 s
// and exactly 1.0 s; and a 7 s H.264 transport stream with its one key frame
// at the start (x264's default), where the thumbnail's seek lands past that
// frame and decodes nothing. The thumbnail of each is taken where the clip
// has a picture, and every title is on the disc, whole, with its button.
TEST_F(RunFailures, ClipsAThumbnailSeekMissesBurnEachWithItsThumbnail) {
    const std::vector<std::pair<std::string, std::string>> Lengths = {
        {"0.04", "0.04"}, {"0.52", "10"}, {"0.6", "0.6"}, {"1.0", "1.0"}, {"3", "3"}};
    for (size_t I = 0; I < Lengths.size(); ++I) {
        const std::string Clip = Root + "src/clip " + std::to_string(I) + ".mp4";
        ASSERT_TRUE(MakeClipWith(Clip, Lengths[I].first, Lengths[I].second));
        AddSource(Clip);
    }
    const std::string Stream = Root + "src/one key frame.ts";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=7 "
                           "-f lavfi -i sine=frequency=440:duration=7 -c:v libx264 -g 250 -pix_fmt yuv420p -c:a aac "
                           "-f mpegts '" +
                           Stream + "'")
                              .c_str()),
              0);
    AddSource(Stream);
    const size_t Clips = Lengths.size() + 1;
    // The thumbnails as the menu pictures step finds them, and the disc
    // folder as the burn finds it.
    std::vector<std::pair<int, int>> Sizes;
    BeforeMessages([&](TMessage& M) {
        if (M.Msg == WM_BURN_DISC && DirectoryExists(Options.RunDir + "DVD_DISC1"))
            fs::copy(Options.RunDir + "DVD_DISC1", Root + "disc", fs::copy_options::recursive);
        if (M.Msg != WM_BUILD_MENU_IMAGES) return;
        for (size_t I = 0; I < Clips; ++I) {
            TJPEGImage Thumb;
            try {
                Thumb.LoadFromFile(Options.RunDir + std::to_string(I) + ".jpg");
                Sizes.emplace_back(Thumb.Width(), Thumb.Height());
            } catch (const std::exception& E) {
                ADD_FAILURE() << E.what();
            }
        }
    });
    const TRunResult R = RunBurn();
    ASSERT_TRUE(R.Ended) << Joined(R.Boxes);
    EXPECT_EQ(Options.DoneCount, static_cast<int>(Clips)) << Joined(R.Boxes);
    EXPECT_EQ(Sizes, (std::vector<std::pair<int, int>>(Clips, {150, 114})));
    const auto Written = Images();
    ASSERT_EQ(Written.size(), 1u) << Joined(R.Boxes);
    EXPECT_EQ(R.Boxes, std::vector<std::string>{IDS_main_MSG_Hint + ": " + IDS_Main_MSG_Finished + "\r\n\r\n" +
                                                Format(IDS_Main_MSG_ImageWritten, {Written[0]})});
    std::string Raw;
    const auto OnImage = LsdvdTitles(Written[0], Raw);
    ASSERT_EQ(OnImage.size(), Clips) << Raw;
    EXPECT_LT(OnImage[0].Seconds, 0.5) << Raw;
    EXPECT_GT(OnImage[1].Seconds, 0.4) << Raw;
    EXPECT_NEAR(OnImage[4].Seconds, 3, 0.5) << Raw;
    EXPECT_NEAR(OnImage[5].Seconds, 7, 0.5) << Raw;
    // Three pages of two buttons each.
    ASSERT_EQ(MenuPageCount(Root + "disc/VIDEO_TS/VTS_01_0.IFO"), 3);
    std::vector<std::vector<TButtonRect>> Pages;
    for (const auto& [Id, Buttons] : MenuButtons(Root + "disc/VIDEO_TS/VTS_01_0.VOB")) Pages.push_back(Buttons);
    ASSERT_EQ(Pages.size(), 3u);
    const TTemplateLayout Layout = ReadTemplateLayout(Options.TemplateDir + "dat.dat");
    for (size_t P = 0; P < Pages.size(); ++P)
        EXPECT_TRUE(Pages[P] == PageButtons(Layout, 2)) << "page " << P << ButtonsText(Pages[P]);
    EXPECT_EQ(Listing(Temp), std::set<std::string>{});
}

// A thumbnail whose first try writes no picture is taken once more, from the
// first frame without a seek, and that try alone decides: a stand-in converter
// whose thumbnail lines write nothing and succeed (as ffmpeg does when its
// seek finds no frame) fails the file with that cause after the second try;
// one whose first try also prints an error line, and whose second writes the
// picture, burns with no box but the finished one.
struct TRetakeRow {
    const char* Name;
    // The stand-in's lines for a thumbnail, its arguments in "$*" (the real
    // converter's when they let it through).
    const char* Thumbnail;
    bool Burns;
};

void PrintTo(const TRetakeRow& Row, std::ostream* Out) { *Out << Row.Name; }

class ThumbnailRetake : public RunFailures, public ::testing::WithParamInterface<TRetakeRow> {};

TEST_P(ThumbnailRetake, TheSecondTryAloneDecides) {
    const TRetakeRow& Row = GetParam();
    const std::string Clip = Root + "src/clip.mp4";
    ASSERT_TRUE(MakeClipOf(Clip, "1"));
    AddSource(Clip);
    ForceDirectories(Root + "fake/");
    const std::string Tries = Root + "fake/tries", Real = Options.ConverterFile;
    Options.ConverterFile = Root + "fake/moxilon.dll";
    {
        std::ofstream Out(Options.ConverterFile);
        Out << "#!/bin/sh\nfor a; do [ \"$a\" = image2 ] && { echo \"$*\" >> '" << Tries << "'; " << Row.Thumbnail
            << " }; done\nexec '" << Real << "' \"$@\"\n";
    }
    ASSERT_EQ(chmod(Options.ConverterFile.c_str(), 0755), 0);
    const TRunResult R = RunBurn();
    ASSERT_TRUE(R.Ended) << Joined(R.Boxes);
    std::vector<std::string> Lines;
    {
        std::ifstream In(Tries);
        for (std::string L; std::getline(In, L);) Lines.push_back(L);
    }
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_NE(Lines[0].find("-ss "), std::string::npos) << Lines[0];
    EXPECT_EQ(Lines[1].find("-ss "), std::string::npos) << Lines[1];
    ASSERT_EQ(R.Boxes.size(), 1u) << Joined(R.Boxes);
    if (Row.Burns) {
        const auto Written = Images();
        ASSERT_EQ(Written.size(), 1u) << Joined(R.Boxes);
        EXPECT_EQ(R.Boxes[0], IDS_main_MSG_Hint + ": " + IDS_Main_MSG_Finished + "\r\n\r\n" +
                                  Format(IDS_Main_MSG_ImageWritten, {Written[0]}));
    } else {
        EXPECT_NE(R.Boxes[0].find(Format(IDS_main_MSG_NoFileConverted, {Clip}) + "\n\n" +
                                  Format(IDS_Cause_NoOutputWritten, {IDS_Cause_Thumbnail, std::string()})),
                  std::string::npos)
            << R.Boxes[0];
        EXPECT_TRUE(Images().empty());
    }
    EXPECT_EQ(Listing(Temp), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ThumbnailRetake,
    ::testing::Values(TRetakeRow{"NoPictureEitherTime", "exit 0;", false},
                      TRetakeRow{"AnErrorLineThenAPicture",
                                 "case \"$*\" in *'-ss '*) echo 'Error while processing the decoded data for stream "
                                 "#0:0' >&2; exit 0;; esac;",
                                 true}),
    [](const ::testing::TestParamInfo<TRetakeRow>& I) { return std::string(I.param.Name); });

enum class TFault {
    KillConverter,  // its ffmpeg killed mid-title
    NoSilence,      // the menu pages' sound is missing: the multiplexer fails
    FullBefore,     // the temporary folder's file system is full from the start
    SmallDisk,      // too small for the title
    FullAt,         // filled up as the step of FillAt begins
    NoFramePicture,  // the template's button frame is missing
};

struct TFailureRow {
    const char* Name;
    std::string ClipSeconds;
    TFault Fault;
    UINT FillAt;
    // Every text that one box must hold, from the temporary folder, the clip
    // and the temporary folder as the system names it (without its '/').
    std::function<std::vector<std::string>(const std::string& Temp, const std::string& Clip)> Box;
    // The last step the run started (0: none after the conversion).
    UINT LastStep;
    // That box is the run's only one.
    bool Alone = false;
    // A question holding this is answered with OK; every other question
    // about the disc folder ends the run.
    const char* GoOnAfter = nullptr;
    // Each step does its own work at its turn (nothing ahead), so that the
    // fault planted as it begins meets it.
    bool NoWorkAhead = false;
};

void PrintTo(const TFailureRow& Row, std::ostream* Out) { *Out << Row.Name; }

class RunFailureRows : public RunFailures, public ::testing::WithParamInterface<TFailureRow> {};

const std::string NoSpace = std::strerror(ENOSPC);
// The temporary folder a run's own folder stands in, without its last slash:
// the free space is told of either.
std::string FolderAbove(const std::string& RunDir) {
    const std::string Bare = RunDir.substr(0, RunDir.size() - 1);
    return Bare.substr(0, Bare.rfind('/'));
}

const TFailureRow FailureRows[] = {
    // The only file failed: OK could make no disc, so the run ends with one box.
    {"ConverterKilledMidFile", "20", TFault::KillConverter, 0,
     [](const std::string&, const std::string& Clip) {
         return std::vector<std::string>{Format(IDS_main_MSG_NoFileConverted, {Clip}) +
                                         "\n\nffmpeg ended by signal 9 (" + strsignal(SIGKILL) + ")"};
     },
     0, /*Alone=*/true},
    // The multiplexer's own line, whichever name it gives itself: "[mplex]" on
    // Debian 12, "[???]" on Debian 13, whose mjpegtools build does not learn it.
    {"MenuPageChainFails", "2", TFault::NoSilence, 0,
     [](const std::string&, const std::string&) {
         return std::vector<std::string>{IDS_main_MSG_DVDFile + "\n\nmplex exited with code 1: **ERROR: [",
                                         "] Unable to open file ", "silence.mp2"};
     },
     WM_BUILD_MENU_VIDEO},
    // Going on after the menu pages' failure, the structure built without
    // their videos fails too: a new kind of failure, asked about again.
    {"MenuPageFailureAcceptedThenTheStructureFails", "2", TFault::NoSilence, 0,
     [](const std::string& Run, const std::string&) {
         return std::vector<std::string>{IDS_main_MSG_DVDFile + "\n\ndvdauthor exited with code 1: ERR: ",
                                         Run + "menu_final_0.mpg"};
     },
     WM_AUTHOR_DVD, false, "mplex exited"},
    {"FullDiskStep1BatchFile", "2", TFault::FullBefore, 0,
     [](const std::string& Run, const std::string&) {
         return std::vector<std::string>{"Cannot write file \"" + Run + "~convert-0.bat\". " + NoSpace + ": ",
                                         " more needed, 0 bytes free in " + FolderAbove(Run)};
     },
     0},
    {"FullDiskStep1Title", "2", TFault::SmallDisk, 0,
     [](const std::string& Run, const std::string& Clip) {
         return std::vector<std::string>{Format(IDS_main_MSG_NoFileConverted, {Clip}) + "\n\n",
                                         Run + "0.mpg: " + NoSpace, " free in " + FolderAbove(Run)};
     },
     0},
    {"FullDiskStep2MenuPicture", "2", TFault::FullAt, WM_BUILD_MENU_IMAGES,
     [](const std::string& Run, const std::string&) {
         return std::vector<std::string>{
             IDS_main_MSG_BuildMenuImageError + "\n\nCannot write file \"" + Run + "menu_0.jpg\". " + NoSpace + ": ",
             " more needed, 0 bytes free in " + FolderAbove(Run)};
     },
     WM_BUILD_MENU_IMAGES, false, nullptr, /*NoWorkAhead=*/true},
    // The menu pictures fail while the titles convert: step 2 makes them again
    // in its turn and tells why.
    {"TemplateFrameMissingAhead", "2", TFault::NoFramePicture, 0,
     [](const std::string&, const std::string& Clip) {
         return std::vector<std::string>{IDS_main_MSG_BuildMenuImageError + "\n\nCannot open file \"" +
                                         Clip.substr(0, Clip.rfind('/') + 1) + "template/frame.png\". " +
                                         std::strerror(ENOENT)};
     },
     WM_BUILD_MENU_IMAGES},
    {"FullDiskStep3StructureFile", "2", TFault::FullAt, WM_BUILD_MENU_XML,
     [](const std::string& Run, const std::string&) {
         return std::vector<std::string>{"Cannot write file \"" + Run + "0.xml\". " + NoSpace + ": ",
                                         " more needed, 0 bytes free in " + FolderAbove(Run)};
     },
     WM_BUILD_MENU_XML, false, nullptr, /*NoWorkAhead=*/true},
    {"FullDiskStep4MenuBatch", "2", TFault::FullAt, WM_BUILD_MENU_VIDEO,
     [](const std::string& Run, const std::string&) {
         return std::vector<std::string>{"Cannot write file \"" + Run + "menu.bat\". " + NoSpace + ": ",
                                         " more needed, 0 bytes free in " + FolderAbove(Run)};
     },
     WM_BUILD_MENU_VIDEO, false, nullptr, /*NoWorkAhead=*/true},
    {"FullDiskStep5Structure", "2", TFault::FullAt, WM_AUTHOR_DVD,
     [](const std::string& Run, const std::string&) {
         return std::vector<std::string>{IDS_main_MSG_DVDFile + "\n\ndvdauthor exited with code 1: ERR: ", NoSpace,
                                         "; 0 bytes free in " + FolderAbove(Run)};
     },
     WM_AUTHOR_DVD},
};

// The step messages of a run after its conversion.
bool IsLaterStep(UINT Msg) {
    return Msg == WM_BUILD_MENU_IMAGES || Msg == WM_BUILD_MENU_XML || Msg == WM_BUILD_MENU_VIDEO ||
           Msg == WM_AUTHOR_DVD || Msg == WM_BURN_DISC;
}

TEST_P(RunFailureRows, AFailureIsToldWithItsCauseAndNothingIsBurnt) {
    const TFailureRow& Row = GetParam();
    // A converter to be killed reads its clip through a feed.
    const std::string Clip = Root + "src/clip" + (Row.Fault == TFault::KillConverter ? ".ts" : ".mp4");
    ASSERT_TRUE(Row.Fault == TFault::KillConverter ? MakeStreamClip(Clip, Row.ClipSeconds)
                                                   : MakeClipOf(Clip, Row.ClipSeconds));
    AddSource(Clip);

    std::unique_ptr<TSmallFileSystem> Small;
    if (Row.Fault == TFault::FullBefore || Row.Fault == TFault::SmallDisk || Row.Fault == TFault::FullAt) {
        ForceDirectories(Root + "small");
        Small = std::make_unique<TSmallFileSystem>(Root + "small", Row.Fault == TFault::SmallDisk ? 256 : 16384);
        if (!Small->Mounted()) GTEST_SKIP() << "this system lets no user mount a file system in a namespace of its own";
        Temp = Small->Path() + "/";
        Options.TempDir = Temp;
    }
    const std::string Filler = Temp + "filler";
    if (Row.Fault == TFault::FullBefore) FillUp(Filler);
    F->MenuWorkAhead = !Row.NoWorkAhead;
    if (Row.Fault == TFault::NoFramePicture) {
        const std::string Template = Root + "src/template/";
        fs::copy(Options.TemplateDir, Template, fs::copy_options::recursive);
        ASSERT_TRUE(DeleteFile(Template + "frame.png"));
        Options.TemplateDir = Template;
    }
    // Each later step as it starts, and the file system filled at its own.
    std::vector<UINT> Steps;
    bool WorkedAhead = false;
    BeforeMessages([&](TMessage& M) {
        if (IsLaterStep(M.Msg)) Steps.push_back(M.Msg);
        if (M.Msg == WM_BUILD_MENU_IMAGES) WorkedAhead = F->MenuAhead.Started;
        if (Row.Fault == TFault::FullAt && M.Msg == Row.FillAt) FillUp(Filler);
    });
    if (Row.Fault == TFault::NoSilence) {
        ASSERT_TRUE(DeleteFile(Options.ResourcesDir + "silence.mp2"));
    }
    bool Killed = false;
    TSourceFeed Feed;
    if (Row.Fault == TFault::KillConverter) {
        ASSERT_TRUE(Feed.Install(Clip, 0.5, Options.ConverterFile));
        TestHooks::OnNextModal([&](TCustomForm*) { Killed = KillConverterMidTitle(0, Clip, Feed); });
    }
    if (Row.GoOnAfter) AnswerBox(Row.GoOnAfter, IDOK);
    // A question about the disc folder ends the run there.
    AnswerBox(IDS_main_MSG_DVDFile, IDCANCEL);

    const TRunResult R = RunBurn();
    std::printf("[ run ] %s: %.1f s%s\n", Row.Name, R.Seconds, Joined(R.Boxes).c_str());
    ASSERT_TRUE(R.Ended) << Joined(R.Boxes);
    if (Row.Fault == TFault::KillConverter) {
        ASSERT_TRUE(Killed);
    }
    const std::vector<std::string> Parts = Row.Box(Options.RunDir, Clip);
    bool Found = false;
    for (const std::string& B : R.Boxes) {
        bool All = true;
        for (const std::string& P : Parts) All = All && B.find(P) != std::string::npos;
        Found = Found || All;
    }
    EXPECT_TRUE(Found) << "no box holds all of:" << Joined(Parts) << "\nboxes:" << Joined(R.Boxes);
    if (Row.Alone) {
        EXPECT_EQ(R.Boxes.size(), 1u) << Joined(R.Boxes);
    }
    EXPECT_EQ(Steps.empty() ? 0u : Steps.back(), Row.LastStep) << "steps started: " << Steps.size();
    EXPECT_FALSE(R.Shown(IDS_Main_MSG_Finished)) << Joined(R.Boxes);
    EXPECT_TRUE(Images().empty()) << "something was burnt";
    if (Row.Fault == TFault::NoFramePicture) {
        EXPECT_TRUE(WorkedAhead);
    }
    DeleteFile(Filler);
    EXPECT_EQ(Listing(Temp), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rows, RunFailureRows, ::testing::ValuesIn(FailureRows),
                         [](const ::testing::TestParamInfo<TFailureRow>& I) { return std::string(I.param.Name); });

// A disk that fills while a title converts in pieces is told as when it
// converts in one line: one converter's error lines, naming the title, the
// cause first, then the file's failure with that cause and what is free; no
// piece's file named, the cause not told again for each piece. The titles'
// converters wait until the thumbnail is written, which then never meets the
// full disk.
TEST_F(RunFailures, AFullDiskWhileTheTitleIsInPiecesIsToldAsInOneLine) {
    const std::string Clip = Root + "src/clip.mp4";
    ASSERT_TRUE(MakeClipOf(Clip, "40"));
    AddSource(Clip);
    ForceDirectories(Root + "small");
    TSmallFileSystem Small(Root + "small", 256);
    if (!Small.Mounted()) GTEST_SKIP() << "this system lets no user mount a file system in a namespace of its own";
    Temp = Small.Path() + "/";
    Options.TempDir = Temp;
    F->MenuWorkAhead = false;
    F->MaxSideBySide = 2;
    // Its packets' read is waited for however slow the machine is.
    F->TimesWaitBoundMs = 600000;
    const std::string Converter = Options.ConverterFile;
    std::vector<std::string> Told[2];
    // A share of three processors keeps the title in one line; six cut it in two.
    for (const bool InPieces : {false, true}) {
        SCOPED_TRACE(InPieces ? "in pieces" : "in one line");
        F->TitleProcessors = InPieces ? 6 : 3;
        Options.ConverterFile = Converter;
        std::remove((Root + "gate-arrivals").c_str());  // the run before's
        TConverterGate Gate;
        ASSERT_TRUE(Gate.Install(Root, Options.ConverterFile, "image2"));
        bool Cut = false;
        TestHooks::OnNextModal([&](TCustomForm*) {
            const size_t Converters = InPieces ? 3 : 1;  // two pictures' pieces and the sound
            TestHooks::PumpUntil(
                [&] {
                    return Gate.Arrivals().size() == Converters && !F->ConvertJobs.empty() && F->ConvertJobs[0] &&
                           F->ConvertJobs[0]->ThumbnailRun.Ended;
                },
                60000, "the titles' converters at the gate, the thumbnail written");
            Cut = FileExists(Options.RunDir + "~convert-0-0.bat");
            Gate.Open();
        });
        const TRunResult R = RunBurn();
        ASSERT_TRUE(R.Ended) << Joined(R.Boxes);
        EXPECT_EQ(Cut, InPieces);
        const std::string Run = Options.RunDir.substr(0, Options.RunDir.size() - 1);
        for (const std::string& B : R.Boxes) Told[InPieces].push_back(StringReplace(B, Run, "<run>", rfReplaceAll));
        EXPECT_TRUE(Images().empty()) << "something was burnt";
        EXPECT_EQ(Listing(Temp), std::set<std::string>{});
    }
    ASSERT_FALSE(Told[0].empty());
    EXPECT_EQ(Told[1], Told[0]) << "in one line:" << Joined(Told[0]) << "\nin pieces:" << Joined(Told[1]);
    EXPECT_NE(Told[1].front().find("<run>/0.mpg: " + NoSpace), std::string::npos) << Told[1].front();
    EXPECT_EQ(Told[1].back().find(IDS_main_MSG_Error + ": " + Format(IDS_main_MSG_NoFileConverted, {Clip}) + "\n\n"), 0u)
        << Told[1].back();
    EXPECT_NE(Told[1].back().find(NoSpace + "; 0 bytes free in <run>"), std::string::npos) << Told[1].back();
}

// Puts a stand-in "ffmpeg" first on the path the tools' launchers search: it
// runs the real one with the reads of the file whose path holds Marker
// failing with Error from the file's half on (failing_reads.c), as those of
// a file on a share whose server went away do, and notes the output each
// line names (its last argument). The path is put back when it goes.
class TFailingReads {
public:
    bool Install(const std::string& Folder, const std::string& Marker, int Error) {
        const std::string Real = Trim(RunOutput("command -v ffmpeg"));
        if (Real.empty()) return false;
        Noted = Folder + "ffmpeg-outputs";
        const std::string Bin = Folder + "failing-reads/";
        if (!ForceDirectories(Bin)) return false;
        {
            std::ofstream Out(Bin + "ffmpeg", std::ios::binary);
            Out << "#!/bin/sh\nfor last; do :; done\necho \"$last\" >> '" << Noted << "'\nFAILING_READS_OF='" << Marker
                << "' FAILING_READS_ERRNO=" << Error << " LD_PRELOAD='" << FAILING_READS_LIBRARY << "' exec '" << Real
                << "' \"$@\"\n";
            if (!Out.good()) return false;
        }
        if (chmod((Bin + "ffmpeg").c_str(), 0755) != 0) return false;
        const char* Path = getenv("PATH");
        OldPath = Path ? Path : "";
        Installed = true;
        return setenv("PATH", (Bin + ":" + OldPath).c_str(), 1) == 0;
    }
    // The file names of the outputs noted since the last call.
    std::multiset<std::string> Outputs() {
        std::multiset<std::string> Names;
        {
            std::ifstream In(Noted);
            for (std::string Line; std::getline(In, Line);) Names.insert(Line.substr(Line.rfind('/') + 1));
        }
        std::remove(Noted.c_str());
        return Names;
    }
    ~TFailingReads() {
        if (Installed) setenv("PATH", OldPath.c_str(), 1);
    }

private:
    std::string Noted, OldPath;
    bool Installed = false;
};

// A recording on a share whose reads fail from its half on ("Stale file
// handle"): the converter takes the failed read for the file's end and ends
// well, and the file fails all the same, with the converter's line; the run
// asks whether to go on, as for any failed file, and the clip after it is
// burnt. Cut in pieces, those that reach the failed half make the title
// again in one line, which tells it as above; no piece's line is shown.
TEST_F(RunFailures, ASourceWhoseReadsFailMidFileFailsWithTheirReason) {
    const std::string Share = Root + "src/share recording.ts", Clip = Root + "src/clip.mp4";
    ASSERT_TRUE(MakeStreamClip(Share, "44"));
    ASSERT_TRUE(MakeClipOf(Clip, "2"));
    AddSource(Share);
    AddSource(Clip);
    TFailingReads Reads;
    ASSERT_TRUE(Reads.Install(Root, "share recording", ESTALE));
    // Three places: the recording, cut or not, beside the clip.
    F->MaxSideBySide = 3;
    // Its packets' read is waited for however slow the machine is.
    F->TimesWaitBoundMs = 600000;
    const std::string Line = Share + ": " + std::strerror(ESTALE);
    // A share of three processors keeps the title in one line; six cut it in two.
    for (const bool InPieces : {false, true}) {
        SCOPED_TRACE(InPieces ? "in pieces" : "in one line");
        F->TitleProcessors = InPieces ? 6 : 3;
        Reads.Outputs();
        const TRunResult R = RunBurn();
        ASSERT_TRUE(R.Ended) << Joined(R.Boxes);
        const std::multiset<std::string> Outputs = Reads.Outputs();
        EXPECT_EQ(Outputs.count("0-1.m2v"), InPieces ? 1u : 0u) << ::testing::PrintToString(Outputs);
        EXPECT_EQ(Outputs.count("0.mpg"), 1u) << ::testing::PrintToString(Outputs);
        // The converter's line (a box each time it says it), then the
        // question with it as the cause, the batch's warning and the finished
        // box naming the file left out.
        const auto Written = Images();
        ASSERT_EQ(Written.size(), 1u) << Joined(R.Boxes);
        size_t Lines = 0;
        while (Lines < R.Boxes.size() && R.Boxes[Lines] == STR_Error + ": " + Line) ++Lines;
        EXPECT_GE(Lines, 1u) << Joined(R.Boxes);
        ASSERT_EQ(R.Boxes.size(), Lines + 3) << Joined(R.Boxes);
        EXPECT_EQ(R.Boxes[Lines],
                  IDS_main_MSG_Error + ": " + Format(IDS_main_MSG_ConverFileError, {Share}) + "\n\n" + Line);
        EXPECT_EQ(R.Boxes[Lines + 1], STR_MAIN_Oops + ": " + STR_MAIN_AnErrorOccurred);
        EXPECT_EQ(R.Boxes[Lines + 2], IDS_main_MSG_Hint + ": " + IDS_Main_MSG_Finished + "\r\n\r\n" +
                                          Format(IDS_Main_MSG_ImageWritten, {Written[0]}) + "\r\n\r\n" +
                                          Format(IDS_Main_MSG_FilesLeftOut, {Share}));
        std::string Raw;
        const auto OnImage = LsdvdTitles(Written[0], Raw);
        ASSERT_EQ(OnImage.size(), 1u) << Raw;
        EXPECT_NEAR(OnImage[0].Seconds, 2, 0.5) << Raw;
        std::remove(Written[0].c_str());
        EXPECT_EQ(Listing(Temp), std::set<std::string>{});
    }
}

// Three clips, the middle one's converter killed mid-title and the question
// answered OK: the run's warning shows its OK button (read from the screen)
// and goes on as a user answers it, with Enter or with a click on OK; the
// other two are the disc's titles 1 and 2, whole and in list order, one menu
// page with a button for each (or, without menus, played one after the
// other), and the finished box names the file left out.
struct TLetGoRow {
    const char* Name;
    bool NoMenu;
    bool ClickOk;  // the warning answered with a click on its OK, else with Enter
};

class FileLetGo : public RunFailures, public ::testing::WithParamInterface<TLetGoRow> {};

TEST_P(FileLetGo, AFileTheUserLetsGoLeavesTheDiscAndTheOthersBurn) {
    const TLetGoRow& Row = GetParam();
    const std::vector<std::string> Clips = {Root + "src/clip 0.mp4", Root + "src/clip 1.ts", Root + "src/clip 2.mp4"};
    ASSERT_TRUE(MakeClipOf(Clips[0], "2"));
    ASSERT_TRUE(MakeStreamClip(Clips[1], "20"));
    ASSERT_TRUE(MakeClipOf(Clips[2], "4"));
    for (const std::string& Clip : Clips) AddSource(Clip);
    F->chkCreateNoMenuDVD->SetChecked(Row.NoMenu);
    ASSERT_EQ(NoMenuDvd, Row.NoMenu);

    TSourceFeed Feed;
    ASSERT_TRUE(Feed.Install(Clips[1], 0.5, Options.ConverterFile));
    bool Killed = false;
    // With menus, the menu of three titles is made ahead first (the held
    // title still converting): the failure drops it, and the menu is made
    // again for the two titles left.
    bool AheadDone = Row.NoMenu;
    TestHooks::OnNextModal([&](TCustomForm*) {
        if (!Row.NoMenu)
            AheadDone = static_cast<bool>(TestHooks::PumpUntil(
                [&] { return F->MenuAhead.VideosStarted && F->MenuPagesEnded == 2 && F->RunningConversions() > 0; },
                120000, "the menu made ahead"));
        Killed = KillConverterMidTitle(1, Clips[1], Feed);
    });
    // The disc folder as the burn finds it (the run's end removes it), and
    // the thumbnails the menu pictures step is handed.
    std::vector<std::string> Thumbnails;
    // Each box is read before it is answered: no later step starts under one.
    ReadBoxes = true;
    std::string WarningNotShown = "the warning never came";
    AnswerAsUser = [&](HWND Box, const std::string& Text) {
        if (Text.find(STR_MAIN_AnErrorOccurred) == std::string::npos) return false;
        THeadlessScreen* Screen = WinHeadlessScreen();
        WarningNotShown = boxbuttons::NotShown(Screen, Box, 1);
        RECT Ok{};
        GetWindowRect(GetDlgItem(Box, IDOK), &Ok);
        if (Row.ClickOk)
            Screen->Click(POINT{(Ok.left + Ok.right) / 2, (Ok.top + Ok.bottom) / 2});
        else
            Screen->KeyPress(VK_RETURN);
        return true;
    };
    std::vector<std::string> StepsUnderABox;
    BeforeMessages([&](TMessage& M) {
        if (IsLaterStep(M.Msg) && !OpenBoxes.empty()) StepsUnderABox.push_back(OpenBoxes.back());
        if (M.Msg == WM_BUILD_MENU_IMAGES)
            for (const auto& E : fs::directory_iterator(Options.RunDir))
                if (E.path().extension() == ".jpg") Thumbnails.push_back(E.path().filename().string());
        if (M.Msg == WM_BURN_DISC && DirectoryExists(Options.RunDir + "DVD_DISC1"))
            fs::copy(Options.RunDir + "DVD_DISC1", Root + "disc", fs::copy_options::recursive);
    });

    const TRunResult R = RunBurn();
    std::printf("[ run ] %s: %.1f s%s\n", Row.Name, R.Seconds, Joined(R.Boxes).c_str());
    ASSERT_TRUE(R.Ended) << Joined(R.Boxes);
    ASSERT_TRUE(Killed);
    EXPECT_TRUE(AheadDone);
    const auto Written = Images();
    ASSERT_EQ(Written.size(), 1u) << Joined(R.Boxes);
    // The question with its cause, the batch's warning, the finished box.
    ASSERT_EQ(R.Boxes.size(), 3u) << Joined(R.Boxes);
    EXPECT_EQ(R.Boxes[0].rfind(IDS_main_MSG_Error + ": " + Format(IDS_main_MSG_ConverFileError, {Clips[1]}) +
                                   "\n\nffmpeg ended by signal 9 (" + strsignal(SIGKILL) + ")",
                               0),
              0u)
        << R.Boxes[0];
    EXPECT_EQ(R.Boxes[1], STR_MAIN_Oops + ": " + STR_MAIN_AnErrorOccurred);
    EXPECT_EQ(WarningNotShown, "");
    EXPECT_EQ(StepsUnderABox, std::vector<std::string>{});
    EXPECT_EQ(R.Boxes[2], IDS_main_MSG_Hint + ": " + IDS_Main_MSG_Finished + "\r\n\r\n" +
                              Format(IDS_Main_MSG_ImageWritten, {Written[0]}) + "\r\n\r\n" +
                              Format(IDS_Main_MSG_FilesLeftOut, {Clips[1]}));
    std::sort(Thumbnails.begin(), Thumbnails.end());
    EXPECT_EQ(Thumbnails, (std::vector<std::string>{"0.jpg", "1.jpg"}));

    // Both titles whole, in list order, on the image and in the folder burnt.
    std::string Raw;
    const auto OnImage = LsdvdTitles(Written[0], Raw);
    ASSERT_EQ(OnImage.size(), 2u) << Raw;
    EXPECT_NEAR(OnImage[0].Seconds, 2, 0.5) << Raw;
    EXPECT_NEAR(OnImage[1].Seconds, 4, 0.5) << Raw;
    const std::string Vts = Root + "disc/VIDEO_TS/VTS_01_0.IFO";
    if (Row.NoMenu) {
        EXPECT_EQ(MenuPageCount(Vts), 0);
    } else {
        EXPECT_EQ(MenuPageCount(Vts), 1);
        std::vector<std::vector<TButtonRect>> Pages;
        for (const auto& [Id, Buttons] : MenuButtons(Root + "disc/VIDEO_TS/VTS_01_0.VOB")) Pages.push_back(Buttons);
        ASSERT_EQ(Pages.size(), 1u);
        const auto Want = PageButtons(ReadTemplateLayout(Options.TemplateDir + "dat.dat"), 2);
        EXPECT_TRUE(Pages[0] == Want) << ButtonsText(Pages[0]) << " want" << ButtonsText(Want);
    }
    EXPECT_EQ(Listing(Temp), std::set<std::string>{});
}

// Steps 2 to 4's work needs only the thumbnails and the template: the menu is
// made while a title still converts (held mid-title by its feed), and the
// steps, each in its turn, take it.
TEST_F(RunFailures, TheMenuIsMadeWhileTheTitlesConvert) {
    const std::vector<std::string> Clips = {Root + "src/clip 0.mp4", Root + "src/clip 1.ts", Root + "src/clip 2.mp4"};
    ASSERT_TRUE(MakeClipOf(Clips[0], "2"));
    ASSERT_TRUE(MakeStreamClip(Clips[1], "8"));
    ASSERT_TRUE(MakeClipOf(Clips[2], "3"));
    for (const std::string& Clip : Clips) AddSource(Clip);
    TSourceFeed Feed;
    ASSERT_TRUE(Feed.Install(Clips[1], 0.5, Options.ConverterFile));
    bool MadeAhead = false;
    TestHooks::OnNextModal([&](TCustomForm*) {
        MadeAhead = static_cast<bool>(TestHooks::PumpUntil(
            [&] { return F->MenuAhead.VideosStarted && F->MenuPagesEnded == 2 && F->RunningConversions() > 0; },
            120000, "the menu made while a title converts"));
        // The whole clip: a title cut mid-frame may fail, depending on how
        // many threads decode it, which follows the processors.
        EXPECT_TRUE(Feed.Finish([] { TestHooks::PumpPending(); }));
    });
    // What each step finds as it begins.
    std::vector<std::string> Found;
    BeforeMessages([&](TMessage& M) {
        if (M.Msg == WM_BUILD_MENU_IMAGES)
            Found.push_back(std::string("pictures ") + (FileExists(Options.RunDir + "menu_1.jpg") ? "made" : "missing"));
        if (M.Msg == WM_BUILD_MENU_VIDEO)
            Found.push_back("pages ended " + std::to_string(F->MenuPagesEnded));
        if (M.Msg == WM_BURN_DISC && DirectoryExists(Options.RunDir + "DVD_DISC1"))
            fs::copy(Options.RunDir + "DVD_DISC1", Root + "disc", fs::copy_options::recursive);
    });
    const TRunResult R = RunBurn();
    ASSERT_TRUE(R.Ended) << Joined(R.Boxes);
    ASSERT_TRUE(MadeAhead);
    EXPECT_EQ(Found, (std::vector<std::string>{"pictures made", "pages ended 2"}));
    const auto Written = Images();
    ASSERT_EQ(Written.size(), 1u) << Joined(R.Boxes);
    EXPECT_EQ(R.Boxes, std::vector<std::string>{IDS_main_MSG_Hint + ": " + IDS_Main_MSG_Finished + "\r\n\r\n" +
                                                Format(IDS_Main_MSG_ImageWritten, {Written[0]})});
    std::string Raw;
    const auto OnImage = LsdvdTitles(Written[0], Raw);
    ASSERT_EQ(OnImage.size(), 3u) << Raw;
    EXPECT_NEAR(OnImage[0].Seconds, 2, 0.5) << Raw;
    EXPECT_NEAR(OnImage[1].Seconds, 8, 0.5) << Raw;
    EXPECT_NEAR(OnImage[2].Seconds, 3, 0.5) << Raw;
    EXPECT_EQ(MenuPageCount(Root + "disc/VIDEO_TS/VTS_01_0.IFO"), 2);
    EXPECT_EQ(Listing(Temp), std::set<std::string>{});
}

// A file added as the user adds it, whose probe gives no scan type, and Burn
// pressed while its field order is still being read (the reading's end held
// at a gate): its conversion does not wait for the reading, and its title is
// burnt with the fields the reading found.
TEST_F(RunFailures, AFileConvertsBeforeItsFieldOrderIsReadAndIsBurntWithIt) {
    const std::string Clip = Root + "src/fields.mkv";
    ASSERT_TRUE(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 "
                             "-f lavfi -i sine=duration=2 -c:v libvpx -b:v 300k -c:a libvorbis '" +
                             Clip + "'")
                                .c_str()) == 0);
    THeldFieldsRead Reads;
    F->ReadFieldOrderCall = Reads.Call();
    F->AddMediaFile(Clip);
    ASSERT_EQ(F->lsvFiles->Items().Count(), 1);
    auto* Item = static_cast<TFileItem*>(F->lsvFiles->Items().Item(0)->Data);
    ASSERT_NE(Item, nullptr);
    EXPECT_EQ(Item->ScanType, "") << "the reading was not held";
    bool StartedBeforeRead = false;
    TestHooks::OnNextModal([&](TCustomForm*) {
        TestHooks::PumpUntil([&] { return !Reads.Arrivals().empty(); }, 60000, "the field order's reading");
        StartedBeforeRead =
            !F->ConvertJobs.empty() && F->ConvertJobs[0] && Reads.Ends().empty() && !F->FieldOrderReads.empty();
        Reads.Open();
    });
    const TRunResult R = RunBurn();
    ASSERT_TRUE(R.Ended) << Joined(R.Boxes);
    EXPECT_TRUE(StartedBeforeRead) << "the file waited for its field order";
    ASSERT_EQ(F->ConvertJobs.size(), 1u);
    ASSERT_NE(F->ConvertJobs[0], nullptr);
    // What the reading found (the test pattern reads as top field first) went into the title's line.
    EXPECT_EQ(Item->ScanOrder, "TFF");
    EXPECT_EQ(F->ConvertJobs[0]->Fields, TFieldOrder::TopFirst);
    EXPECT_TRUE(R.Shown(IDS_Main_MSG_Finished)) << Joined(R.Boxes);
    EXPECT_EQ(Images().size(), 1u);
    EXPECT_EQ(Listing(Temp), std::set<std::string>{});
}

// The work made ahead while the titles convert, with its first page's chain
// held at its still encoder and the titles held at their start (their
// thumbnails made): the three titles convert side by side on any machine, so
// the menu is made ahead as they wait.
class WorkAhead : public RunFailures {
protected:
    void HoldTitlesAndPages(int Clips) {
        for (int I = 0; I < Clips; ++I) {
            const std::string Clip = Root + "src/clip " + std::to_string(I) + ".mp4";
            ASSERT_TRUE(MakeClipOf(Clip, "1"));
            AddSource(Clip);
        }
        F->MaxSideBySide = Clips;
        for (const char* Folder : {"titles/", "pages/"}) ForceDirectories(Root + Folder);
        ASSERT_TRUE(Titles.Install(Root + "titles/", Options.ConverterFile, /*PassWith=*/"image2"));
        ASSERT_TRUE(Pages.Install(Root + "pages/", Options.StillEncoderFile));
        // The disc folder as the burn finds it.
        BeforeMessages([this](TMessage& M) {
            if (M.Msg == WM_BURN_DISC && DirectoryExists(Options.RunDir + "DVD_DISC1"))
                fs::copy(Options.RunDir + "DVD_DISC1", Root + "disc", fs::copy_options::recursive);
        });
    }
    // Once the first page's process waits at its gate (titles held too).
    bool FirstPageHeld() {
        return static_cast<bool>(TestHooks::PumpUntil([this] { return !Pages.Arrivals().empty(); }, 120000,
                                                      "the first page's process made ahead"));
    }
    // The image written holds Titles titles of about a second and a menu of
    // Pages pages, each with its buttons.
    void ExpectTheDisc(const TRunResult& R, size_t TitleCount) {
        const auto Written = Images();
        ASSERT_EQ(Written.size(), 1u) << Joined(R.Boxes);
        EXPECT_EQ(R.Boxes, std::vector<std::string>{IDS_main_MSG_Hint + ": " + IDS_Main_MSG_Finished + "\r\n\r\n" +
                                                    Format(IDS_Main_MSG_ImageWritten, {Written[0]})});
        std::string Raw;
        const auto OnImage = LsdvdTitles(Written[0], Raw);
        ASSERT_EQ(OnImage.size(), TitleCount) << Raw;
        for (const auto& T : OnImage) EXPECT_NEAR(T.Seconds, 1, 0.5) << Raw;
        const int PageCount = static_cast<int>((TitleCount + 1) / 2);
        ASSERT_EQ(MenuPageCount(Root + "disc/VIDEO_TS/VTS_01_0.IFO"), PageCount);
        std::vector<std::vector<TButtonRect>> Menu;
        for (const auto& [Id, Buttons] : MenuButtons(Root + "disc/VIDEO_TS/VTS_01_0.VOB")) Menu.push_back(Buttons);
        ASSERT_EQ(Menu.size(), static_cast<size_t>(PageCount));
        const TTemplateLayout Layout = ReadTemplateLayout(Options.TemplateDir + "dat.dat");
        for (size_t P = 0; P < Menu.size(); ++P) {
            const int OnPage = std::min<int>(2, static_cast<int>(TitleCount) - 2 * static_cast<int>(P));
            EXPECT_TRUE(Menu[P] == PageButtons(Layout, OnPage)) << "page " << P << ButtonsText(Menu[P]);
        }
        EXPECT_EQ(Listing(Temp), std::set<std::string>{});
    }
    TConverterGate Titles, Pages;
};

// Made ahead beside three titles on three processors, one page starts; as
// the titles end, the second starts beside it, without waiting for the first
// page to end.
TEST_F(WorkAhead, PagesTakeTheProcessorsTheTitlesLeave) {
    HoldTitlesAndPages(3);
    size_t AtFirst = 0;
    std::atomic<bool> SecondBeside{false};
    std::thread Watcher;
    TestHooks::OnNextModal([&](TCustomForm*) {
        if (!FirstPageHeld()) return;
        AtFirst = Pages.Arrivals().size();
        Titles.Open();
        // The second page is looked for beside the run, not by pumping here:
        // once the titles have ended, the later steps' dialogs run their own
        // loops inside whatever loop is pumping, and step 4 waits for the
        // pages. The first page is still held at its gate until then.
        Watcher = std::thread([&] {
            const auto Deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (Pages.Arrivals().size() < 2 && std::chrono::steady_clock::now() < Deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            SecondBeside = Pages.Arrivals().size() == 2;
            Pages.Open();
        });
    });
    const TRunResult R = RunBurn();
    if (Watcher.joinable()) Watcher.join();
    ASSERT_TRUE(R.Ended) << Joined(R.Boxes);
    EXPECT_EQ(AtFirst, 1u) << "more pages started ahead than the titles left processors for";
    EXPECT_TRUE(SecondBeside);
    ExpectTheDisc(R, 3);
}

// Cancel (Escape on the conversion dialog) or the window's close, answered
// Yes while the pages made ahead are encoding and the titles still convert:
// the program goes on, nothing of the run is left, and a second Burn right
// after makes the whole disc.
enum class TStopBy { Escape, CloseWindow };

struct TStopRow {
    const char* Name;
    TStopBy By;
};

class StopWhileAhead : public WorkAhead, public ::testing::WithParamInterface<TStopRow> {};

TEST_P(StopWhileAhead, TheRunEndsWithNothingLeftAndTheNextBurnMakesTheDisc) {
    const TStopRow& Row = GetParam();
    HoldTitlesAndPages(3);
    AnswerBox(STR_PROCESS_AbortEncoding, IDOK);
    bool Held = false;
    int Converting = 0, Encoding = 0;
    TestHooks::OnNextModal([&](TCustomForm*) {
        Held = FirstPageHeld();
        Converting = F->RunningConversions();
        Encoding = F->RunningMenuPages();
        if (Row.By == TStopBy::Escape)
            WinHeadlessScreen()->KeyPress(VK_ESCAPE);
        else
            WinHeadlessScreen()->RequestClose(F->Handle());
    });
    const TRunResult R = RunBurn();
    std::printf("[ run ] %s: %.1f s%s\n", Row.Name, R.Seconds, Joined(R.Boxes).c_str());
    ASSERT_TRUE(R.Ended) << Joined(R.Boxes);
    ASSERT_TRUE(Held);
    EXPECT_GT(Converting, 0) << "no title converted at the stop";
    EXPECT_GT(Encoding, 0) << "no page was encoding at the stop";
    EXPECT_TRUE(F->PipelineCancelled);
    // Nothing but the question was shown.
    for (const std::string& Box : R.Boxes) EXPECT_NE(Box.find(STR_PROCESS_AbortEncoding), std::string::npos) << Box;
    EXPECT_TRUE(Images().empty());
    EXPECT_EQ(Listing(Temp), std::set<std::string>{});
    // Every process of the run has ended.
    EXPECT_TRUE(TestHooks::PumpUntil([] { return DescendantProcesses(GetCurrentProcessId()).empty(); }, 60000,
                                     "the run's processes to end"));

    // The same list burnt again at once, nothing held.
    Titles.Open();
    Pages.Open();
    Rules.clear();
    const TRunResult Second = RunBurn();
    ASSERT_TRUE(Second.Ended) << Joined(Second.Boxes);
    ExpectTheDisc(Second, 3);
}

INSTANTIATE_TEST_SUITE_P(Rows, StopWhileAhead,
                         ::testing::Values(TStopRow{"Escape", TStopBy::Escape},
                                           TStopRow{"CloseWindow", TStopBy::CloseWindow}),
                         [](const ::testing::TestParamInfo<TStopRow>& I) { return std::string(I.param.Name); });

// Cancel (Escape, answered Yes) while five pages' chains made ahead encode
// (each held at its still encoder; the ten titles, all converting side by
// side, held at their start): every chain's tools have been killed before the
// wait for the chains begins, so that they are waited for together, and the
// window paints during that wait. The time from Escape to the wait's end is
// printed.
TEST_F(WorkAhead, CancelEndsFivePageChainsTogetherAndPaintsMeanwhile) {
    HoldTitlesAndPages(10);
    // Ten titles beside one another leave five places for the chains.
    F->MaxSideBySide = 15;
    AnswerBox(STR_PROCESS_AbortEncoding, IDOK);
    using Clock = std::chrono::steady_clock;
    std::vector<pid_t> Held;
    int Encoding = 0, Waits = 0;
    bool EndedBeforeTheWait = false, Waiting = false, PaintedWhileWaiting = false;
    Clock::time_point Escape, WaitBegins, TestDone, WaitEnds;
    TestHooks::OnNextModal([&](TCustomForm*) {
        TestHooks::PumpUntil([&] { return Pages.Arrivals().size() == 5; }, 120000, "five pages' chains made ahead");
        Held = Pages.Arrivals();
        Encoding = F->RunningMenuPages();
        Escape = Clock::now();
        WinHeadlessScreen()->KeyPress(VK_ESCAPE);
    });
    F->OnChainsEndWait = [&](bool Begins) {
        if (!Begins) {
            Waiting = false;
            WaitEnds = Clock::now();
            return;
        }
        WaitBegins = Clock::now();
        if (++Waits > 1) return;
        // Killed, each held tool ends with nothing more done to it.
        const auto Deadline = Clock::now() + std::chrono::seconds(30);
        while (std::any_of(Held.begin(), Held.end(), ProcessAlive) && Clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EndedBeforeTheWait = !Held.empty() && std::none_of(Held.begin(), Held.end(), ProcessAlive);
        Waiting = true;
        InvalidateRect(F->Handle(), nullptr, FALSE);
        TestDone = Clock::now();
    };
    BeforeMessages([&](TMessage& M) {
        if (M.Msg == WM_PAINT && Waiting) PaintedWhileWaiting = true;
    });
    const TRunResult R = RunBurn();
    F->OnChainsEndWait = nullptr;
    const auto Ms = [](Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); };
    std::printf("[ run ] cancel with five chains: Escape to the wait %.0f ms, the wait %.0f ms%s\n",
                Ms(WaitBegins - Escape), Ms(WaitEnds - TestDone), Joined(R.Boxes).c_str());
    ASSERT_TRUE(R.Ended) << Joined(R.Boxes);
    ASSERT_EQ(Held.size(), 5u);
    EXPECT_EQ(Encoding, 5);
    EXPECT_TRUE(F->PipelineCancelled);
    EXPECT_EQ(Waits, 1) << "the chains were not waited for together";
    EXPECT_TRUE(EndedBeforeTheWait) << "a chain's tool was still running as the wait began";
    EXPECT_TRUE(PaintedWhileWaiting) << "the window did not paint while the chains were waited for";
    EXPECT_TRUE(Images().empty());
    EXPECT_EQ(Listing(Temp), std::set<std::string>{});
}

// The first page's encoder made ahead is killed (as the system ends a tool
// when memory is short) while the titles still convert, or as step 4 begins
// with that page still encoding: step 4 makes that page again, asks nothing,
// and the disc has every page.
enum class TPageKill { WhileTitlesConvert, AsStep4Begins };

struct TPageKillRow {
    const char* Name;
    TPageKill When;
};

class PageFailedAhead : public WorkAhead, public ::testing::WithParamInterface<TPageKillRow> {};

TEST_P(PageFailedAhead, IsMadeAgainAtItsStep) {
    const TPageKillRow& Row = GetParam();
    HoldTitlesAndPages(3);
    // Were the page's failure asked about, the run would end there.
    AnswerBox(IDS_main_MSG_DVDFile, IDCANCEL);
    bool Killed = false, Failed = false, Reached = false;
    const auto KillFirstPage = [&] { Killed = kill(Pages.Arrivals().front(), SIGKILL) == 0; };
    TestHooks::OnNextModal([&](TCustomForm*) {
        if (!FirstPageHeld()) return;
        if (Row.When == TPageKill::AsStep4Begins) {
            // The pages stay held until then; the titles go on.
            Titles.Open();
            return;
        }
        KillFirstPage();
        // Its chain has ended, failed, before anything goes on.
        Failed = static_cast<bool>(TestHooks::PumpUntil(
            [&] { return F->MenuRedirectors.size() > 0 && F->MenuRedirectors[0] && !F->MenuRedirectors[0]->Running(); },
            60000, "the page's chain to end"));
        Failed = Failed && F->RunningConversions() > 0;
        Pages.Open();
        Titles.Open();
    });
    BeforeMessages([&](TMessage& M) {
        if (M.Msg != WM_BUILD_MENU_VIDEO || Row.When != TPageKill::AsStep4Begins || Killed) return;
        // Step 4 begins with the first page's chain, started ahead, still at its encoder.
        Reached = F->MenuRedirectors.size() > 0 && F->MenuRedirectors[0] && F->MenuRedirectors[0]->Running();
        KillFirstPage();
        Failed = Reached;
        Pages.Open();
    });
    const TRunResult R = RunBurn();
    std::printf("[ run ] page killed %s: %.1f s%s\n", Row.Name, R.Seconds, Joined(R.Boxes).c_str());
    ASSERT_TRUE(R.Ended) << Joined(R.Boxes);
    ASSERT_TRUE(Killed);
    EXPECT_TRUE(Failed) << "the page was not encoding when it was killed";
    ExpectTheDisc(R, 3);
}

INSTANTIATE_TEST_SUITE_P(Rows, PageFailedAhead,
                         ::testing::Values(TPageKillRow{"WhileTitlesConvert", TPageKill::WhileTitlesConvert},
                                           TPageKillRow{"AsStep4Begins", TPageKill::AsStep4Begins}),
                         [](const ::testing::TestParamInfo<TPageKillRow>& I) { return std::string(I.param.Name); });

INSTANTIATE_TEST_SUITE_P(Rows, FileLetGo,
                         ::testing::Values(TLetGoRow{"WithMenus", false, false}, TLetGoRow{"WithoutMenus", true, true}),
                         [](const ::testing::TestParamInfo<TLetGoRow>& I) { return std::string(I.param.Name); });

// Drops Count transport packets of the stream Pid (-1: of whatever stream, in
// a row) from the first at or after Share of the file, as a recording loses
// them; false when the file cannot be read or written.
bool LosePackets(const std::string& From, const std::string& To, double Share, int Count, int Pid) {
    std::ifstream In(From, std::ios::binary);
    std::ostringstream Read;
    if (!(Read << In.rdbuf())) return false;
    const std::string Bytes = Read.str();
    const size_t Packets = Bytes.size() / 188;
    std::string Kept;
    int Dropped = 0;
    for (size_t I = 0; I < Packets; ++I) {
        const auto* P = reinterpret_cast<const unsigned char*>(Bytes.data() + I * 188);
        const bool Ours = Pid < 0 || ((P[1] & 0x1F) << 8 | P[2]) == Pid;
        if (Dropped < Count && I >= static_cast<size_t>(static_cast<double>(Packets) * Share) && Ours) {
            ++Dropped;
            continue;
        }
        Kept.append(Bytes, I * 188, 188);
    }
    std::ofstream Out(To, std::ios::binary);
    Out << Kept;
    return Dropped == Count && Out.flush().good();
}

// The times (s) at which the picture turns white and a beep starts in Vob,
// each on the stream's own clock less the picture's start.
void FlashesAndBeeps(const std::string& Vob, std::vector<double>& Flashes, std::vector<double>& Beeps) {
    const auto Start = [&](const char* Stream) {
        return std::atof(RunOutput(std::string("ffprobe -v error -select_streams ") + Stream +
                                   " -show_entries stream=start_time -of csv=p=0 '" + Vob + "'")
                             .c_str());
    };
    const double Picture = Start("v"), Sound = Start("a");
    std::istringstream Frames(
        RunOutput("ffprobe -v error -f lavfi -i \"movie='" + Vob +
                  "',signalstats\" -show_entries frame=pts_time:frame_tags=lavfi.signalstats.YAVG "
                  "-of csv=p=0"));
    bool White = false;
    for (std::string Line; std::getline(Frames, Line);) {
        const size_t Comma = Line.find(',');
        if (Comma == std::string::npos || Comma + 1 >= Line.size()) continue;
        const bool Now = std::atof(Line.c_str() + Comma + 1) > 128;
        if (Now && !White) Flashes.push_back(std::atof(Line.c_str()) - Picture);
        White = Now;
    }
    // Laid by their times, as a player lays them: a gap in them stays a gap
    // (but one frame off, as the reader of an MPEG program stream puts an AC-3
    // packet whose time it fills in).
    const std::string Raw = RunOutput("ffmpeg -nostdin -v quiet -i '" + Vob +
                                      "' -vn -af aresample=async=1:min_hard_comp=0.033 -ac 1 -ar 48000 -f s16le -");
    int64_t Last = -48000;
    for (size_t I = 0; I + 1 < Raw.size(); I += 2) {
        const auto S = static_cast<int16_t>(static_cast<uint8_t>(Raw[I]) | static_cast<uint8_t>(Raw[I + 1]) << 8);
        const auto At = static_cast<int64_t>(I / 2);
        if (std::abs(S) < 3000) continue;
        if (At - Last > 24000) Beeps.push_back(Sound - Picture + static_cast<double>(At) / 48000);
        Last = At;
    }
}

// Burnt from F9, clips the converter warns of and goes on through reach the
// finished box with no box before it (every box seen by the hook that answers
// it): a 20 s recording with 8 of its picture's transport packets lost at
// 40 %, of which the converter says "corrupt input packet" (kept in the log),
// burns whole and in step; 3 s of full-range noise, whose pictures the encoder
// finds too big for the video buffer, burns beside a short clip, and the
// finished box tells how many of its pictures (not the multiplexer's packs).
struct TGoesOnRow {
    const char* Name;
    bool Damaged;  // else the noise
    // The stream whose packets it lost (the picture's PID, as the converter
    // writes a TS), or -1: those in a row at that place, here the sound's.
    int LostPid;
    const char* Told;  // the converter's line about it kept in the log
};

class ConverterGoesOn : public RunFailures, public ::testing::WithParamInterface<TGoesOnRow> {};

TEST_P(ConverterGoesOn, TheRunReachesTheFinishedBoxWithNoBoxBeforeIt) {
    const TGoesOnRow& Row = GetParam();
    std::vector<std::string> Clips;
    if (Row.Damaged) {
        // A white picture and a beep at every whole second.
        const std::string Whole = Root + "whole.ts";
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i \"color=black:s=320x240:r=25:d=20,"
                               "geq=lum='if(lt(mod(T,1),0.1),235,16)':cb=128:cr=128\" -f lavfi -i "
                               "\"aevalsrc='if(lt(mod(t,1),0.02),0.8*sin(2*PI*1000*t),0)':s=48000:d=20\" -c:v libx264 "
                               "-preset veryfast -g 50 -b:v 1M -c:a mp2 -f mpegts '" +
                               Whole + "'")
                                  .c_str()),
                  0);
        Clips.push_back(Root + "src/damaged recording.ts");
        ASSERT_TRUE(LosePackets(Whole, Clips[0], 0.4, 8, Row.LostPid));
    } else {
        Clips = {Root + "src/noise.mp4", Root + "src/clip.mp4"};
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i \"nullsrc=s=720x576:r=25:d=3,"
                               "geq=lum='random(1)*255':cb='random(2)*255':cr='random(3)*255',format=yuv420p\" "
                               "-c:v libx264 -preset ultrafast -crf 20 '" +
                               Clips[0] + "'")
                                  .c_str()),
                  0);
        ASSERT_TRUE(MakeClipOf(Clips[1], "2"));
    }
    for (const std::string& Clip : Clips) AddSource(Clip);
    BeforeMessages([&](TMessage& M) {
        if (M.Msg == WM_BURN_DISC && DirectoryExists(Options.RunDir + "DVD_DISC1"))
            fs::copy(Options.RunDir + "DVD_DISC1", Root + "disc", fs::copy_options::recursive);
    });
    const TRunResult R = RunBurn(300000, [&] {
        bool Started = false;
        TestHooks::OnNextModal([&](TCustomForm*) { Started = true; });
        F->SetFocus();
        WinHeadlessScreen()->KeyPress(VK_F9);
        TestHooks::PumpUntil([&] { return Started; }, 60000, "F9 to start the run");
    });
    std::printf("[ run ] %s: %.1f s%s\n", Row.Name, R.Seconds, Joined(R.Boxes).c_str());
    ASSERT_TRUE(R.Ended) << Joined(R.Boxes);
    const auto Written = Images();
    ASSERT_EQ(Written.size(), 1u) << Joined(R.Boxes);
    const std::string Finished =
        IDS_main_MSG_Hint + ": " + IDS_Main_MSG_Finished + "\r\n\r\n" + Format(IDS_Main_MSG_ImageWritten, {Written[0]});
    std::string Raw;
    const auto OnImage = LsdvdTitles(Written[0], Raw);
    ASSERT_EQ(OnImage.size(), Clips.size()) << Raw;
    if (Row.Damaged) {
        EXPECT_EQ(R.Boxes, std::vector<std::string>{Finished});
        const std::string Log = frmLog ? frmLog->mmoLog->Text() : std::string();
        EXPECT_NE(Log.find(Row.Told), std::string::npos) << Log;
        EXPECT_NEAR(OnImage[0].Seconds, 20, 0.5) << Raw;
        const std::string Vob = Root + "disc/VIDEO_TS/VTS_01_1.VOB";
        EXPECT_EQ(std::atoi(RunOutput("ffprobe -v error -select_streams v -count_frames -show_entries "
                                      "stream=nb_read_frames -of csv=p=0 '" +
                                      Vob + "'")
                                .c_str()),
                  500);
        // In step: every beep within a frame of its flash, and every flash of
        // its beep, but the one second whose packets were lost.
        std::vector<double> Flashes, Beeps;
        FlashesAndBeeps(Vob, Flashes, Beeps);
        EXPECT_GE(Beeps.size(), 19u) << ::testing::PrintToString(Beeps);
        EXPECT_GE(Flashes.size(), 19u) << ::testing::PrintToString(Flashes);
        const auto Apart = [](double At, const std::vector<double>& Others) {
            double Nearest = 1e9;
            for (const double Other : Others) Nearest = std::min(Nearest, std::abs(Other - At));
            return Nearest;
        };
        int Alone = 0;
        for (const double Flash : Flashes) Alone += Apart(Flash, Beeps) > 0.04;
        for (const double Beep : Beeps) Alone += Apart(Beep, Flashes) > 0.04;
        EXPECT_LE(Alone, 1) << ::testing::PrintToString(Flashes) << " / " << ::testing::PrintToString(Beeps);
    } else {
        ASSERT_EQ(R.Boxes.size(), 1u) << Joined(R.Boxes);
        const std::string Note = Format(IDS_main_MSG_TitleBufferShort, {Clips[0], 0});
        const std::string Head = Finished + "\r\n\r\n" + Note.substr(0, Note.find(" 0 of its pictures") + 1);
        ASSERT_EQ(R.Boxes[0].rfind(Head, 0), 0u) << R.Boxes[0];
        const int Pictures = std::atoi(R.Boxes[0].c_str() + Head.size());
        EXPECT_EQ(R.Boxes[0], Finished + "\r\n\r\n" + Format(IDS_main_MSG_TitleBufferShort, {Clips[0], Pictures}));
        // Some of its 75 pictures, each once.
        EXPECT_GT(Pictures, 0);
        EXPECT_LE(Pictures, 75);
        EXPECT_NEAR(OnImage[0].Seconds, 3, 0.5) << Raw;
        EXPECT_NEAR(OnImage[1].Seconds, 2, 0.5) << Raw;
    }
    EXPECT_EQ(Listing(Temp), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rows, ConverterGoesOn,
                         ::testing::Values(TGoesOnRow{"ARecordingThatLostPicturePackets", true, 0x100,
                                                      ": corrupt input packet in stream 0\r\n"},
                                           TGoesOnRow{"ARecordingThatLostPacketsInARow", true, -1,
                                                      "Packet corrupt (stream = 1"},
                                           TGoesOnRow{"FullRangeNoiseBesideAShortClip", false, 0, ""}),
                         [](const ::testing::TestParamInfo<TGoesOnRow>& I) { return std::string(I.param.Name); });

}  // namespace
