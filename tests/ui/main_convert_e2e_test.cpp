// Steps 1 and 2 of a run with the real converter: clips made here are
// converted side by side in the conversion dialog, then the menu page is
// composed under the step dialog; failures and cancelling stop the run; a run
// ended during its menu videos leaves no tool and no file behind.
#include "tests/ui/main_convert_fixture.h"
#include "tests/process_state.h"
#include "tests/require_tool.h"
#include "tests/held_read.h"
#include "tests/ui/converter_gate.h"
#include "tests/ui/disc_reading.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "core/ui_texts.h"
#include "pipeline/conversion.h"
#include "pipeline/processor_count.h"
#include "pipeline/progress_dialogs.h"
#include "pipeline/redirect.h"
#include "platform/rtl/scope.h"
#include "stranger_process.h"

namespace {

// A file's bytes; for a file of /proc whose process ends while it is read, what
// was read (the library's stream raises on that read error).
std::string ReadAll(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Out;
    Out << In.rdbuf();
    return Out.str();
}

// Running (not zombie) processes below this process, of the given name ("":
// any).
std::set<int> Descendants(const std::string& Named) {
    std::map<int, int> Parent;
    std::map<int, std::string> Name;
    std::map<int, char> State;
    DIR* D = opendir("/proc");
    if (!D) return {};
    while (dirent* E = readdir(D)) {
        const int Pid = atoi(E->d_name);
        if (Pid <= 0) continue;
        const std::string Stat = ReadAll("/proc/" + std::to_string(Pid) + "/stat");
        const size_t Open = Stat.find('('), Close = Stat.rfind(')');
        if (Open == std::string::npos || Close == std::string::npos || Close + 4 > Stat.size()) continue;
        Name[Pid] = Stat.substr(Open + 1, Close - Open - 1);
        State[Pid] = Stat[Close + 2];
        Parent[Pid] = atoi(Stat.c_str() + Close + 4);
    }
    closedir(D);
    std::set<int> Out;
    for (const auto& [Pid, N] : Name) {
        if ((!Named.empty() && N != Named) || State[Pid] == 'Z') continue;
        for (int P = Parent[Pid], Guard = 0; P > 1 && Guard < 64; P = Parent[P], ++Guard)
            if (P == getpid()) {
                Out.insert(Pid);
                break;
            }
    }
    return Out;
}

std::set<int> ConverterDescendants() { return Descendants("moxilon.dll"); }

// The converters writing a title (a file's thumbnail has one of its own beside it).
// A launcher's child between its fork and its exec still reads as the launcher:
// not a converter of its own.
std::set<int> TitleConverters() {
    std::set<int> Out;
    const std::set<int> Converters = ConverterDescendants();
    for (int Pid : Converters) {
        const std::string Stat = ReadAll("/proc/" + std::to_string(Pid) + "/stat");
        const size_t Close = Stat.rfind(')');
        if (Close != std::string::npos && Close + 4 < Stat.size() && Converters.count(atoi(Stat.c_str() + Close + 4)))
            continue;
        const std::string Cmd = ReadAll("/proc/" + std::to_string(Pid) + "/cmdline");
        if (Cmd.find(std::string(".mpg") + '\0') != std::string::npos) Out.insert(Pid);
    }
    return Out;
}

// The picture's area without black bars, as the converter's own tool finds it
// over the whole file: "crop=w:h:x:y".
std::string CropOf(const std::string& Path) {
    const std::string Out = disc_reading::RunOutput("ffmpeg -nostdin -hide_banner -i '" + Path +
                                          "' -vf cropdetect=limit=24:round=2:reset=0 -f null - 2>&1");
    const size_t At = Out.rfind("crop=");
    if (At == std::string::npos) return "no crop line";
    return Out.substr(At, Out.find_first_not_of("crop=0123456789:", At) - At);
}

// The names in a folder, one a line ("" for an empty or missing folder).
std::string Left(const std::string& Folder) {
    std::string Out;
    std::error_code Ec;
    for (const auto& E : std::filesystem::directory_iterator(Folder, Ec)) Out += E.path().filename().string() + "\n";
    return Out;
}

// A process's nice value from /proc; INT_MIN when it cannot be read.
int NiceOf(int Pid) {
    const std::string Stat = ReadAll("/proc/" + std::to_string(Pid) + "/stat");
    const size_t Close = Stat.rfind(')');
    if (Close == std::string::npos) return INT_MIN;
    std::istringstream Fields(Stat.substr(Close + 2));
    std::string Field;
    for (int I = 0; I <= 16 && Fields >> Field; ++I)
        if (I == 16) return std::atoi(Field.c_str());
    return INT_MIN;
}

class MainConvertE2E : public MainConvert {
protected:
    void SetUp() override {
        MainConvert::SetUp();
        if (HasFatalFailure()) return;
        REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
        ForceDirectories(Root + "src");
    }
    // Counts the step messages the window handles, optionally acting on them.
    void WatchMessages(std::function<bool(TMessage&)> Before = nullptr) {
        Old = F->WindowProc;
        F->WindowProc = [this, Before](TMessage& M) {
            ++Handled[M.Msg];
            if (Before && !Before(M)) return;
            Old(M);
        };
    }
    // Burns through the conversion: AtMenuPictures looks at the run folder as
    // step 2 begins, and the step dialog is ended where the menu's structure
    // would be written.
    // A 40 s clip alone on two places of six processors: two pieces of 20 s.
    // Its packets' read is waited for however slow the machine is.
    void AddTitleOfTwoPieces() {
        ASSERT_TRUE(MakeClip(Root + "src/long.mp4", 40));
        AddSource(Root + "src/long.mp4");
        F->TitleProcessors = 6;
        F->MaxSideBySide = 2;
        F->TimesWaitBoundMs = 600000;
    }
    // The converter lines run, noted by a stand-in converter in front of the
    // real one: each by its output's name, a join's as "join <name>".
    void NoteConverterLines() {
        ConverterLines = Root + "converter-lines";
        const std::string StandIn = Root + "moxilon.dll";
        {
            std::ofstream Out(StandIn, std::ios::binary);
            Out << "#!/bin/bash\nlast=${@: -1}\ncase \"$*\" in *concat:*) last=\"join $last\" ;; esac\necho \"$last\" "
                   ">> '"
                << ConverterLines << "'\nexec '" << Options.ConverterFile << "' \"$@\"\n";
        }
        ASSERT_EQ(chmod(StandIn.c_str(), 0755), 0);
        Options.ConverterFile = StandIn;
    }
    // The lines noted since the last call.
    std::multiset<std::string> NotedLines() {
        std::multiset<std::string> Outputs;
        {
            std::ifstream In(ConverterLines);
            for (std::string Line; std::getline(In, Line);)
                Outputs.insert((Line.rfind("join ", 0) == 0 ? "join " : "") + Line.substr(Line.rfind('/') + 1));
        }
        std::remove(ConverterLines.c_str());
        return Outputs;
    }
    std::string ConverterLines;
    // A title of two pieces and its sound joined; made in one line.
    const std::multiset<std::string> Joined{"0-0.m2v", "0-1.m2v", "0-sound.nut", "join 0.mpg", "0.jpg"},
        OneLine{"0.mpg", "0.jpg"};
    // Burns through the conversion; the frames of the first title as step 2
    // begins (-1 when they were not read).
    int64_t FirstTitlesFrames() {
        int64_t Frames = -1;
        BurnThroughConversion([&] {
            Frames = std::atoll(disc_reading::RunOutput("ffprobe -v error -select_streams v -count_frames "
                                                        "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                                                        Options.RunDir + "0.mpg'")
                                    .c_str());
        });
        return Frames;
    }
    void BurnThroughConversion(std::function<void()> AtMenuPictures) {
        WatchMessages([AtMenuPictures](TMessage& M) {
            if (M.Msg == WM_BUILD_MENU_IMAGES) AtMenuPictures();
            if (M.Msg == WM_BUILD_MENU_XML) {
                frmProgressOther->ModalResult = mrOk;
                return false;
            }
            return true;
        });
        TestHooks::ScriptMessageBoxes({});
        F->actBurn->Execute();
        ASSERT_TRUE(TestHooks::PumpUntil([&] { return Handled[WM_BUILD_MENU_XML] == 1 && F->actBurn->Enabled(); },
                                         60000, "the menu pictures and the step dialog's end"));
    }
    void TearDown() override {
        if (F && Old) F->WindowProc = Old;
        MainConvert::TearDown();
    }
    // Runs Burn until the continue question after a failed file, or the box
    // that ends a run in which no file converted: the error lines are answered
    // with OK, the question with Cancel, and the dialog, which stays open
    // after the stop, is closed as the user would.
    void BurnUntilTheContinueQuestion() {
        const std::string& EndText = IDS_main_MSG_NoFileConverted;
        const std::string EndPart = EndText.substr(EndText.find("%s") + 2);
        TestHookSetModalWindowHook([&](HWND Box) {
            std::string Text;
            for (HWND C = GetWindow(Box, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
                char Buf[1024] = {};
                GetWindowTextA(C, Buf, sizeof Buf);
                Text += std::string(Buf) + "\n";
            }
            const bool Question = Text.find("still continue?") != std::string::npos;
            if (Question || Text.find(EndPart) != std::string::npos) Asked = true;
            EndDialog(Box, Question ? IDCANCEL : IDOK);
        });
        WatchMessages();
        TestHooks::OnNextModal([&](TCustomForm* Form) {
            // The whole conversion and its remake in one line: on a busy machine
            // minutes, within the test's own bound of ten.
            TestHooks::PumpUntil([&] { return Asked && F->actBurn->Enabled(); }, 480000, "the question and the unlock");
            if (Form->Visible()) Form->Close();
        });
        F->actBurn->Execute();
        TestHookSetModalWindowHook(nullptr);
        // The conversions stopped beside the failed file end as well.
        EXPECT_TRUE(TestHooks::PumpUntil([&] { return F->RunningConversions() == 0; }, 10000, "the converters to end"));
        TestHooks::PumpPending();
    }
    TWndMethod Old;
    std::map<UINT, int> Handled;
    bool Asked = false;
};

TEST_F(MainConvertE2E, TwoClipsAreConvertedAndTheMenuPageComposed) {
    for (const char* N : {"a clip.mp4", "b.mp4"}) {
        ASSERT_TRUE(MakeClip(Root + "src/" + N, 2));
        AddSource(Root + "src/" + N);
    }
    bool OutputsBeforeMenu = false, StatusOnMenuStep = false, LockedBeforeMenu = false;
    std::string Pack, MenuJpeg, MenuMask;
    std::map<std::string, bool> AtMenuStep;
    WatchMessages([&](TMessage& M) {
        if (M.Msg == WM_BUILD_MENU_IMAGES) {
            OutputsBeforeMenu = FileExists(Options.RunDir + "0.mpg") && FileExists(Options.RunDir + "1.mpg") &&
                                FileExists(Options.RunDir + "0.jpg") && FileExists(Options.RunDir + "1.jpg");
            Pack = ReadAll(Options.RunDir + "1.mpg").substr(0, 4);
            LockedBeforeMenu = !F->actBurn->Enabled();
        }
        if (M.Msg == WM_BUILD_MENU_XML) {
            // The later steps are not part of this test: the step dialog is closed here.
            StatusOnMenuStep = F->StatusBar->Panels().Items(0)->Text() == STR_PROCESSOTHER_BurnDVDStep2;
            // One page for two titles with both masks; the thumbnails are used up.
            for (const char* Name : {"menu_0.jpg", "menu_0_mask_blue.png", "menu_0_mask_red.png", "0.mpg", "1.mpg",
                                     "menu_1.jpg", "0.jpg", "1.jpg", "~convert-0.bat", "~convert-1.bat"})
                AtMenuStep[Name] = FileExists(Options.RunDir + Name);
            MenuJpeg = ReadAll(Options.RunDir + "menu_0.jpg").substr(0, 2);
            MenuMask = ReadAll(Options.RunDir + "menu_0_mask_red.png").substr(1, 3);
            ForceDirectories(Temp + "VIDEO_TS");
            WriteFileText(Temp + "VIDEO_TS/VIDEO_TS.IFO", "x");
            frmProgressOther->ModalResult = mrOk;
            return false;
        }
        return true;
    });
    TestHooks::ScriptMessageBoxes({});
    F->actBurn->Execute();
    // The conversion dialog has closed by itself with both files done.
    EXPECT_EQ(Options.DoneCount, 2);
    EXPECT_EQ(Options.FailedCount, 0);
    EXPECT_FALSE(Options.HadError);
    EXPECT_EQ(frmProgress->Caption(), STR_MAIN_EncodingFinished);
    // The percent follows the label's "=" with no blank between.
    EXPECT_EQ(frmProgress->lblBatch->Caption(), "Batch =100%");
    const std::string Status = frmProgress->lblStatus->Caption();
    EXPECT_EQ(Status.rfind("Status =", 0), 0u) << Status;
    EXPECT_GT(Status.size(), 9u) << Status;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(Status[std::min<size_t>(8, Status.size() - 1)]))) << Status;
    EXPECT_EQ(Status.back(), '%') << Status;
    EXPECT_EQ(frmProgress->lblWorking->Caption(), Format(STR_PROCESS_lblWorking, {2, 2, std::string("b.mp4")}));
    EXPECT_NE(frmProgress->lblElapsedTimeText->Caption().find(':'), std::string::npos);
    EXPECT_GT(frmProgress->prgBatch->Percent(), 0);
    EXPECT_EQ(Options.BatchBytes, FileSizeOf(Root + "src/a clip.mp4") + FileSizeOf(Root + "src/b.mp4"));
    EXPECT_EQ(Options.OutputNumber, 1);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Handled[WM_BUILD_MENU_XML] == 1 && F->actBurn->Enabled(); }, 60000,
                                     "the menu pictures and the step dialog's end"));
    EXPECT_TRUE(OutputsBeforeMenu);
    EXPECT_TRUE(LockedBeforeMenu) << "the run goes on: the window stays locked";
    EXPECT_EQ(Pack, std::string("\x00\x00\x01\xBA", 4));
    EXPECT_TRUE(StatusOnMenuStep);
    // Both files started at once where two processors are free; else the
    // second after the first.
    EXPECT_EQ(Handled[WM_CONVERT_NEXT], F->SideBySideLimit() >= 2 ? 0 : 1);
    for (const char* Out : {"menu_0.jpg", "menu_0_mask_blue.png", "menu_0_mask_red.png", "0.mpg", "1.mpg"})
        EXPECT_TRUE(AtMenuStep[Out]) << Out;
    for (const char* Gone : {"menu_1.jpg", "0.jpg", "1.jpg", "~convert-0.bat", "~convert-1.bat"})
        EXPECT_FALSE(AtMenuStep[Gone]) << Gone;
    EXPECT_EQ(MenuJpeg, "\xFF\xD8");
    EXPECT_EQ(MenuMask, "PNG");
    // The run has ended: nothing of it is left in the temporary folder.
    EXPECT_EQ(Left(Temp), "");
    EXPECT_TRUE(F->lsvFiles->Enabled());
    EXPECT_EQ(TestHooks::MessageBoxesShown().size(), 0u);
}

TEST_F(MainConvertE2E, PicturesKeepTheirShapeOnBothDiscAspects) {
    // Flat grey clips: whatever is black in the converted picture is a bar.
    // Bars worked by hand: 16:9 in a 4:3 PAL frame is 720 × 432 with 72 lines
    // above and below; 4:3 in a 16:9 frame is 540 × 576 with 90 columns each side.
    struct TClip {
        const char* Name;
        int Width, Height;
        const char* SampleAspect;
        const char* Crop;
    };
    struct TDisc {
        uint8_t Aspect;
        std::vector<TClip> Clips;
    };
    const std::vector<TDisc> Discs = {
        {0,
         {{"wide.mp4", 320, 180, "1", "crop=720:432:0:72"},
          {"anamorphic wide.mp4", 720, 576, "64/45", "crop=720:432:0:72"},  // 16:9 only by its sample aspect
          {"four three.mp4", 320, 240, "1", "crop=720:576:0:0"},
          {"nearly.mp4", 384, 276, "1", "crop=720:576:0:0"}}},  // 1.39, within 5 % of 4:3
        {1,
         {{"four three.mp4", 320, 240, "1", "crop=540:576:90:0"},
          {"wide.mp4", 320, 180, "1", "crop=720:576:0:0"}}},
    };
    for (const TDisc& D : Discs) {
        SCOPED_TRACE(D.Aspect);
        F->lsvFiles->Items().Clear();
        Items.clear();
        for (const TClip& C : D.Clips) {
            const std::string Path = Root + "src/" + C.Name;
            const std::string Cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=0x808080:size=" +
                                    std::to_string(C.Width) + "x" + std::to_string(C.Height) +
                                    ":rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 -vf setsar=" +
                                    C.SampleAspect + " -c:v mpeg4 -c:a aac -shortest '" + Path + "'";
            ASSERT_EQ(std::system(Cmd.c_str()), 0) << Cmd;
            AddSource(Path);
        }
        Options.VideoAspect = D.Aspect;
        // The titles are measured when the conversion has ended; the later
        // steps are not part of this test.
        std::vector<std::string> Crops;
        WatchMessages([&](TMessage& M) {
            if (M.Msg == WM_BUILD_MENU_IMAGES)
                for (size_t I = 0; I < D.Clips.size(); ++I)
                    Crops.push_back(CropOf(Options.RunDir + std::to_string(I) + ".mpg"));
            if (M.Msg == WM_BUILD_MENU_XML) {
                frmProgressOther->ModalResult = mrOk;
                return false;
            }
            return true;
        });
        TestHooks::ScriptMessageBoxes({});
        F->actBurn->Execute();
        ASSERT_TRUE(TestHooks::PumpUntil([&] { return Handled[WM_BUILD_MENU_XML] == 1 && F->actBurn->Enabled(); },
                                         60000, "the run to end"));
        F->WindowProc = Old;
        Handled.clear();
        EXPECT_EQ(Options.DoneCount, static_cast<int>(D.Clips.size()));
        ASSERT_EQ(Crops.size(), D.Clips.size());
        for (size_t I = 0; I < D.Clips.size(); ++I) EXPECT_EQ(Crops[I], D.Clips[I].Crop) << D.Clips[I].Name;
    }
}

TEST_F(MainConvertE2E, AClipOfRandomBytesFailsAndCancelOnTheQuestionStopsTheBatch) {
    std::mt19937 Gen(7);
    std::string Noise(200000, '\0');
    for (char& C : Noise) C = static_cast<char>(Gen() & 0xFF);
    WriteFileText(Root + "src/noise.mp4", Noise);
    AddSource(Root + "src/noise.mp4");
    // Long enough to be converting still beside the failed file when the
    // question comes, where there are two processors.
    ASSERT_TRUE(MakeClip(Root + "src/good.mp4", 30));
    AddSource(Root + "src/good.mp4");
    BurnUntilTheContinueQuestion();
    EXPECT_TRUE(Asked);
    EXPECT_TRUE(ConverterDescendants().empty()) << "a converter of the stopped batch is left";
    EXPECT_TRUE(F->actBurn->Enabled());
    EXPECT_EQ(Options.FailedCount, 1);
    EXPECT_EQ(Options.DoneCount, 0);
    EXPECT_EQ(F->ConvertQueue->Count(), 0);
    EXPECT_EQ(Handled[WM_CONVERT_NEXT], 0);
    EXPECT_EQ(Handled[WM_BUILD_MENU_IMAGES], 0);
    // The stopped run leaves nothing behind.
    EXPECT_EQ(Left(Temp), "");
    // The converter's own error line was shown, naming the source, with the
    // information icon; the question after it tells the last such line as the
    // cause, with the stop icon.
    const auto Boxes = TestHookMessageBoxLog();
    bool LineShown = false, QuestionShown = false;
    std::string LastLine;
    for (const auto& B : Boxes) {
        const bool Question = B.Text.find("still continue?") != std::string::npos;
        if (B.Caption == STR_Error && !Question) {
            LastLine = B.Text;
            EXPECT_EQ(B.Type & 0xF0u, static_cast<UINT>(MB_ICONINFORMATION)) << B.Text;
            if (B.Text.find(Root + "src/noise.mp4") != std::string::npos) LineShown = true;
        }
        if (Question && B.Caption == IDS_main_MSG_Error) {
            EXPECT_FALSE(LastLine.empty());
            EXPECT_EQ(B.Text, Format(IDS_main_MSG_ConverFileError, {Root + "src/noise.mp4"}) + "\n\n" + LastLine);
            EXPECT_EQ(B.Type & 0xF0u, static_cast<UINT>(MB_ICONSTOP));
            QuestionShown = true;
        }
    }
    EXPECT_TRUE(LineShown);
    EXPECT_TRUE(QuestionShown);
}

TEST_F(MainConvertE2E, ASourceRemovedAfterItWasAddedFailsAtTheConversionStep) {
    // Whatever the converter prints, no program stream means the file failed:
    // its lines come, then, as no file converted, the box that ends the run
    // (no question whose OK could make no disc), and the run never reaches step 2.
    ASSERT_TRUE(MakeClip(Root + "src/gone é.mp4", 1));
    AddSource(Root + "src/gone é.mp4");
    ASSERT_EQ(F->lsvFiles->Items().Count(), 1);
    DeleteFile(Root + "src/gone é.mp4");
    BurnUntilTheContinueQuestion();
    EXPECT_TRUE(Asked);
    EXPECT_EQ(Options.FailedCount, 1);
    EXPECT_EQ(Options.DoneCount, 0);
    EXPECT_EQ(Handled[WM_BUILD_MENU_IMAGES], 0);
    // The box names the file and, after a blank line, why; the batch's
    // warning after the dialog would only repeat it.
    bool EndShown = false;
    const std::string End = Format(IDS_main_MSG_NoFileConverted, {Root + "src/gone é.mp4"}) + "\n\n";
    for (const auto& B : TestHookMessageBoxLog()) {
        if (B.Text.rfind(End, 0) == 0 && B.Text.size() > End.size() && B.Caption == IDS_main_MSG_Error) EndShown = true;
        EXPECT_EQ(B.Text.find("still continue?"), std::string::npos) << B.Text;
        EXPECT_NE(B.Text, STR_MAIN_AnErrorOccurred);
    }
    EXPECT_TRUE(EndShown);
    EXPECT_EQ(Left(Temp), "");
}

// Every file fails: the first one's question is answered OK, and at the
// last no question comes (its OK could make no disc), only the box that ends
// the run with that file's cause; no later step starts, and no warning
// follows to say it again.
TEST_F(MainConvertE2E, WhenEveryFileFailedTheRunEndsWithOneBoxAtTheLast) {
    for (const char* N : {"noise 0.mp4", "noise 1.mp4"}) {
        WriteFileText(Root + "src/" + N, std::string(100000, '\x5a'));
        AddSource(Root + "src/" + N);
    }
    // The boxes about a file's end, in order (the converter's own error lines aside).
    std::vector<std::string> Questions;
    const std::string About = IDS_main_MSG_ConverFileError.substr(0, IDS_main_MSG_ConverFileError.find("%s"));
    TestHookSetModalWindowHook([](HWND Box) { EndDialog(Box, IDOK); });
    WatchMessages();
    F->actBurn->Execute();
    TestHookSetModalWindowHook(nullptr);
    ASSERT_TRUE(
        TestHooks::PumpUntil([&] { return F->actBurn->Enabled() && !frmProgress->Visible(); }, 60000, "the run's end"));
    TestHooks::PumpPending();
    EXPECT_EQ(Options.FailedCount, 2);
    EXPECT_EQ(Handled[WM_BUILD_MENU_IMAGES], 0);
    for (const auto& B : TestHookMessageBoxLog()) {
        if (B.Text.rfind(About, 0) == 0) Questions.push_back(B.Text.substr(0, B.Text.find("\n\n")));
        EXPECT_NE(B.Text, STR_MAIN_AnErrorOccurred);
    }
    EXPECT_EQ(Questions, (std::vector<std::string>{Format(IDS_main_MSG_ConverFileError, {Root + "src/noise 0.mp4"}),
                                                   Format(IDS_main_MSG_NoFileConverted, {Root + "src/noise 1.mp4"})}));
    EXPECT_EQ(Left(Temp), "");
}

TEST_F(MainConvertE2E, AConverterWhoseToolCannotStartSaysWhichToolAndWhy) {
    WriteFileText(Root + "src/clip.mp4", std::string(4096, 'x'));
    AddSource(Root + "src/clip.mp4");
    // The converter's launcher is in place; the tool it runs is on no path.
    ForceDirectories(Root + "nobin");
    const std::string Path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (Root + "nobin").c_str(), 1);
    BurnUntilTheContinueQuestion();
    setenv("PATH", Path.c_str(), 1);
    EXPECT_TRUE(Asked);
    EXPECT_EQ(Options.FailedCount, 1);
    std::vector<std::string> Questions;
    for (const auto& B : TestHookMessageBoxLog())
        if (B.Caption == IDS_main_MSG_Error) Questions.push_back(B.Text);
    EXPECT_EQ(Questions, std::vector<std::string>{Format(IDS_main_MSG_NoFileConverted, {Root + "src/clip.mp4"}) +
                                                  "\n\nlauncher: cannot run ffmpeg: " + std::strerror(ENOENT)});
}

TEST_F(MainConvertE2E, CancellingTheDialogEndsTheRunsConvertersAloneAndPostsNothing) {
    for (const char* N : {"long1.mp4", "long2.mp4", "long3.mp4"}) {
        ASSERT_TRUE(MakeClip(Root + "src/" + N, 60));
        AddSource(Root + "src/" + N);
    }
    // Each file one title's converter, however many processors the machine
    // has (a title in pieces is the next tests').
    F->TitleProcessors = 3;
    // Another program's converter, as a second copy of this one started from
    // another folder would run it: no part of this run.
    ForceDirectories(Root + "other");
    TStrangerProcess Stranger(Root + "other/moxilon.dll");
    ASSERT_TRUE(Stranger.Started());
    WatchMessages();
    // Side by side: as many titles' converters as there are processors, never more.
    const size_t SideBySide = std::min<size_t>(3, static_cast<size_t>(F->SideBySideLimit()));
    std::set<int> Running;
    size_t MostAtOnce = 0;
    TestHooks::OnNextModal([&](TCustomForm* Form) {
        TestHooks::PumpUntil(
            [&] {
                const std::set<int> Now = TitleConverters();
                MostAtOnce = std::max(MostAtOnce, Now.size());
                Running.insert(Now.begin(), Now.end());
                return Now.size() == SideBySide;
            },
            30000, "the converters to run");
        // Cancelled once the first title has begun to be written.
        TestHooks::PumpUntil([&] { return FileSizeOf(Options.RunDir + "0.mpg") > 0; }, 60000,
                             "the first title's output");
        TestHooks::ScriptMessageBoxes({IDOK});
        TestHooks::Click(TestHooks::FindControlByName(Form, "btnCancel"));
    });
    F->actBurn->Execute();
    EXPECT_EQ(Running.size(), SideBySide);
    EXPECT_EQ(MostAtOnce, SideBySide);
    EXPECT_TRUE(F->PipelineCancelled);
    EXPECT_TRUE(F->actBurn->Enabled());
    EXPECT_FALSE(frmProgress->Visible());
    EXPECT_TRUE(TestHooks::PumpUntil(
        [&] {
            for (int Pid : Running)
                if (ProcessAlive(Pid)) return false;
            return ConverterDescendants().empty();
        },
        10000, "the converters to end"));
    EXPECT_TRUE(Stranger.Alive()) << "another program's converter was ended";
    // Let the terminated children's ends arrive; they must start nothing.
    TestHooks::PumpUntil([&] { return F->RunningConversions() == 0; }, 5000, "the runners to end");
    TestHooks::PumpPending();
    EXPECT_EQ(Handled[WM_CONVERT_NEXT], 0);
    EXPECT_EQ(Handled[WM_BUILD_MENU_IMAGES], 0);
    // What the converters had written of the titles went with the cancel.
    EXPECT_EQ(Left(Temp), "");
    EXPECT_EQ(TestHooks::MessageBoxesShown().size(), 1u) << "only the cancel question";
}

// Two at a time over three files, the first the longest: the outputs keep
// their list positions whichever ends first, and the dialog names the first
// unfinished file and moves on in list order.
TEST_F(MainConvertE2E, FilesConvertSideBySideAndKeepTheirPlaces) {
    REQUIRE_PROGRAM("ffprobe", "ffmpeg");
    // Two seconds at least: the thumbnail is taken at one.
    const std::vector<std::pair<std::string, int>> Clips = {{"a.mp4", 5}, {"b.mp4", 2}, {"c.mp4", 2}};
    for (const auto& [Name, Seconds] : Clips) {
        ASSERT_TRUE(MakeClip(Root + "src/" + Name, Seconds));
        AddSource(Root + "src/" + Name);
    }
    F->MaxSideBySide = 2;
    int RunningAtStart = -1;
    std::vector<std::string> Batches, Working, TitleLines;
    std::map<std::string, int> TitleNice;
    std::set<int> ThumbnailNice;
    // Every text the dialog's file line shows, as it is set.
    TLabel* Line = frmProgress->lblWorking;
    const TWndMethod LineProc = Line->WindowProc;
    rtl::TScopeExit RestoreLine([&] { Line->WindowProc = LineProc; });
    Line->WindowProc = [&](TMessage& M) {
        LineProc(M);
        if (M.Msg == CM_TEXTCHANGED) Working.push_back(Line->Caption());
    };
    // The conversions wait at the gate until the dialog has shown.
    TConverterGate Gate;
    ASSERT_TRUE(Gate.Install(Root, Options.ConverterFile));
    TestHooks::OnNextModal([&](TCustomForm*) {
        // The run starts what it may as the looks at its files, beside the
        // window, end: the third file waits for a place.
        TestHooks::PumpUntil([&] { return F->RunningConversions() == 2; }, 60000, "two titles to start");
        TestHooks::PumpPending();
        RunningAtStart = F->RunningConversions();
        for (int I = 0; I < 3; ++I)
            if (FileExists(Options.RunDir + "~convert-" + std::to_string(I) + ".bat")) {
                Batches.push_back(std::to_string(I));
                TitleLines.push_back(ReadAll(Options.RunDir + "~convert-" + std::to_string(I) + ".bat"));
            }
        // The two files' converters, each title's and thumbnail's, held at the gate.
        TestHooks::PumpUntil([] { return ConverterDescendants().size() == 4; }, 60000, "four converters at the gate");
        for (int Pid : ConverterDescendants()) {
            const std::string Cmd = ReadAll("/proc/" + std::to_string(Pid) + "/cmdline");
            bool Title = false;
            for (const char* Number : {"0", "1"})
                if (Cmd.find(Options.RunDir + Number + ".mpg" + '\0') != std::string::npos) {
                    TitleNice[Number] = NiceOf(Pid);
                    Title = true;
                }
            if (!Title) ThumbnailNice.insert(NiceOf(Pid));
        }
        Gate.Open();
        TestHooks::PumpUntil([&] { return frmProgress->Finished; }, 120000, "the conversions to end");
    });
    std::vector<double> Seconds;
    BurnThroughConversion([&] {
        for (int I = 0; I < 3; ++I)
            Seconds.push_back(
                std::atof(disc_reading::RunOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                                  Options.RunDir + std::to_string(I) + ".mpg'")
                              .c_str()));
    });
    if (HasFatalFailure()) return;
    EXPECT_EQ(RunningAtStart, 2);
    EXPECT_EQ(Batches, (std::vector<std::string>{"0", "1"}));
    // The 5 s title ends alone (the 2 s ones end before its half): the most
    // threads a converter puts to use. The first 2 s one ends beside it: its
    // share of the processors, up to as many.
    ASSERT_EQ(TitleLines.size(), 2u);
    const int AtEnd[] = {1, 2};
    for (size_t I = 0; I < 2; ++I) {
        const std::string N = std::to_string(TitleThreads(UsableProcessorCount(), AtEnd[I]));
        // The decoder's, before the input (and the title's clock).
        EXPECT_LT(TitleLines[I].find(" -threads " + N + " "), TitleLines[I].find(" -i ")) << TitleLines[I];
        EXPECT_NE(TitleLines[I].find(" -threads:v " + N + " "), std::string::npos) << TitleLines[I];
    }
    // The thumbnails run before the titles that end beside others: their
    // converters a class below. The title that ends alone is the run's
    // longest path: the thumbnails' class.
    ASSERT_EQ(TitleNice.size(), 2u);
    ASSERT_EQ(ThumbnailNice.size(), 1u);
    EXPECT_EQ(TitleNice["0"], *ThumbnailNice.begin());
    EXPECT_GT(TitleNice["1"], *ThumbnailNice.begin());
    EXPECT_EQ(Options.DoneCount, 3);
    EXPECT_EQ(Options.FailedCount, 0);
    ASSERT_EQ(Seconds.size(), 3u);
    for (size_t I = 0; I < 3; ++I) EXPECT_NEAR(Seconds[I], Clips[I].second, 0.5) << Clips[I].first;
    // Every caption the dialog showed names a file of the list in order, the
    // first one first and the last one last; none goes back.
    std::vector<std::string> InOrder;
    for (int I = 0; I < 3; ++I)
        InOrder.push_back(Format(STR_PROCESS_lblWorking, {I + 1, 3, Clips[static_cast<size_t>(I)].first}));
    std::vector<std::string> Named;
    std::copy_if(Working.begin(), Working.end(), std::back_inserter(Named),
                 [](const std::string& W) { return W != STR_PROCESS_PleaseWait; });
    std::string Shown;
    for (const std::string& W : Working) Shown += "\n  " + W;
    ASSERT_FALSE(Named.empty()) << Shown;
    EXPECT_EQ(Named.front(), InOrder.front()) << Shown;
    size_t Next = 0;
    for (const std::string& W : Named) {
        while (Next < InOrder.size() && InOrder[Next] != W) ++Next;
        EXPECT_LT(Next, InOrder.size()) << "shown out of order or unknown: " << W << Shown;
    }
    EXPECT_EQ(Named.back(), InOrder.back()) << Shown;
    EXPECT_EQ(frmProgress->lblWorking->Caption(), InOrder.back());
    EXPECT_EQ(frmProgress->lblBatch->Caption(), STR_PROCESS_lblBatch + "100%");
    EXPECT_EQ(Left(Temp), "");
}

// A long title on processors it alone would leave idle is converted in
// pieces side by side, its sound made once beside them, and joined into its
// one title: each piece from a batch of its own in the run's folder, the
// file's percent moving by the whole file and never back, the title as many
// frames as the clip.
TEST_F(MainConvertE2E, ALongTitleIsConvertedInPiecesAndJoined) {
    REQUIRE_PROGRAM("ffprobe", "ffmpeg");
    AddTitleOfTwoPieces();
    if (HasFatalFailure()) return;
    std::vector<std::string> Percents;
    TLabel* Status = frmProgress->lblStatus;
    const TWndMethod StatusProc = Status->WindowProc;
    rtl::TScopeExit RestoreStatus([&] { Status->WindowProc = StatusProc; });
    Status->WindowProc = [&](TMessage& M) {
        StatusProc(M);
        if (M.Msg == CM_TEXTCHANGED) Percents.push_back(Status->Caption());
    };
    std::string Folder;
    TConverterGate Gate;
    ASSERT_TRUE(Gate.Install(Root, Options.ConverterFile, "image2"));
    TestHooks::OnNextModal([&](TCustomForm*) {
        // Both pictures' pieces and the sound, held at the gate.
        TestHooks::PumpUntil([&] { return Gate.Arrivals().size() == 3; }, 60000, "three converters at the gate");
        Folder = Left(Options.RunDir);
        Gate.Open();
        TestHooks::PumpUntil([&] { return frmProgress->Finished; }, 120000, "the conversion to end");
    });
    const int64_t Frames = FirstTitlesFrames();
    if (HasFatalFailure()) return;
    std::set<std::string> Names;
    std::istringstream Lines(Folder);
    for (std::string Name; std::getline(Lines, Name);)
        if (Name.rfind('~', 0) == 0) Names.insert(Name);
    EXPECT_EQ(Names, (std::set<std::string>{"~convert-0-0.bat", "~convert-0-1.bat", "~convert-0-sound.bat",
                                            "~convert-0.bat", "~thumbnail-0.bat"}));
    EXPECT_EQ(Options.DoneCount, 1);
    EXPECT_EQ(Frames, 1000);
    // The file's percents as shown: up to 100, never back.
    std::vector<int> Shown;
    std::string All;
    for (const std::string& P : Percents) {
        All += " " + P;
        if (P.rfind(STR_PROCESS_lblStatus, 0) == 0) Shown.push_back(std::atoi(P.c_str() + STR_PROCESS_lblStatus.size()));
    }
    ASSERT_FALSE(Shown.empty()) << All;
    EXPECT_TRUE(std::is_sorted(Shown.begin(), Shown.end())) << All;
    EXPECT_EQ(Shown.back(), 100) << All;
    EXPECT_EQ(Left(Temp), "");
}

// Whether a piece holds what it was to make is read from its whole output (a
// second and more a gigabyte), on a thread beside the window: while the
// checks of both pictures' pieces and the sound are held, the window handles
// its messages, the title counts as converting and nothing is joined; once
// they answer, the title is joined whole.
TEST_F(MainConvertE2E, APiecesChecksRunBesideTheWindowAndTheJoinWaitsForThem) {
    REQUIRE_PROGRAM("ffprobe", "ffmpeg");
    AddTitleOfTwoPieces();
    NoteConverterLines();
    if (HasFatalFailure()) return;
    THeldPieceCheck Checks;
    F->CheckPieceCall = Checks.Call();
    constexpr UINT Ping = WM_APP + 0x2A1;
    std::multiset<std::string> LinesWhileHeld;
    bool Held = false, Answered = false;
    TestHooks::OnNextModal([&](TCustomForm*) {
        Held = !!TestHooks::PumpUntil([&] { return Checks.Arrivals().size() == 3; }, 120000,
                                      "the three pieces' checks at the gate");
        // The window goes on meanwhile.
        PostMessageA(F->Handle(), Ping, 0, 0);
        Answered = !!TestHooks::PumpUntil([&] { return Handled[Ping] == 1; }, 10000, "the window to handle a message");
        TestHooks::PumpPending();
        const TConvertJob& Job = *F->ConvertJobs[0];
        EXPECT_TRUE(std::all_of(Job.Pieces.begin(), Job.Pieces.end(),
                                [](const auto& P) { return P->Run.Ended && P->CheckTicket != 0; }));
        EXPECT_FALSE(Job.Runner->Running());
        EXPECT_FALSE(Job.Run.Ended);
        EXPECT_FALSE(Job.Ended);
        EXPECT_EQ(Options.DoneCount, 0);
        LinesWhileHeld = NotedLines();
        Checks.Open();
        TestHooks::PumpUntil([&] { return frmProgress->Finished; }, 120000, "the conversion to end");
    });
    const int64_t Frames = FirstTitlesFrames();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Held);
    EXPECT_TRUE(Answered);
    EXPECT_FALSE(Checks.CameOnGuiThread());
    EXPECT_EQ(Checks.Ends().size(), 3u);
    EXPECT_EQ(LinesWhileHeld, (std::multiset<std::string>{"0-0.m2v", "0-1.m2v", "0-sound.nut", "0.jpg"}));
    EXPECT_EQ(NotedLines(), std::multiset<std::string>{"join 0.mpg"});
    EXPECT_EQ(Options.DoneCount, 1);
    EXPECT_EQ(Frames, 1000);
    EXPECT_EQ(Left(Temp), "");
}

// A title in pieces that would not be the one line's is never burnt as it is:
// a piece that holds other frames than it was to make (its converter stopped
// at 100 frames), a sound that is not the title's (stopped at 20 s) or a piece
// whose encoder found the video buffer short is not joined, and a join that
// fails or that the multiplexer found short is dropped; the title is made
// again in one line, told to nobody, and the disc has the whole title. The
// file's percent goes up with its pieces, then starts again with the one
// line: never the pieces' bar while the title is still being made. A one line whose own encoder finds
// pictures too big for the buffer keeps its title, and says so with the run's
// end, counting those pictures (not its multiplexer's lines, nor the sound's);
// no box comes during the run. A piece whose runner ends it because its
// output cannot be read failed, however it was ended: never joined (only the
// runner's own box tells of its read).
struct TRemakeRow {
    const char* Name;
    const char* Case;  // the stand-in's case for the line whose output it names
    std::multiset<std::string> Outputs;
    int Pictures = 0;  // too big in the one line: told with the run's end
    // The second piece's runner cannot read it once its stand-in has come to
    // $gate (after part of its frames): its next read fails.
    bool PieceReadFails = false;
};
void PrintTo(const TRemakeRow& Row, std::ostream* Os) { *Os << Row.Name; }
class TitleRemadeInOneLine : public MainConvertE2E, public ::testing::WithParamInterface<TRemakeRow> {};

TEST_P(TitleRemadeInOneLine, WhenItsPiecesWouldNotBeTheOneLines) {
    REQUIRE_PROGRAM("ffprobe", "ffmpeg");
    AddTitleOfTwoPieces();
    if (HasFatalFailure()) return;
    // The converter's stand-in notes each line's output (the join's as such),
    // then acts as the row says.
    const std::string Lines = Root + "converter-lines", StandIn = Root + "moxilon.dll";
    const std::string Gate = Root + "gate", Arrived = Root + "gate-arrivals";
    {
        std::ofstream Out(StandIn, std::ios::binary);
        Out << "#!/bin/bash\nlast=${@: -1}\ncase \"$*\" in *concat:*) joined=' joined' ;; esac\necho \"$last$joined\" "
               ">> '"
            << Lines << "'\nconv='" << Options.ConverterFile << "'\ngate='" << Gate << "'\narrived='" << Arrived
            << "'\ncase $last in " << GetParam().Case << " ;; esac\nexec \"$conv\" \"$@\"\n";
    }
    ASSERT_EQ(chmod(StandIn.c_str(), 0755), 0);
    Options.ConverterFile = StandIn;
    // The gate: held for reading and writing, so that a stand-in's read of it
    // waits until the test closes it.
    int GateFd = -1;
    rtl::TScopeExit CloseGate([&] {
        if (GateFd >= 0) close(GateFd);
    });
    if (GetParam().PieceReadFails) {
        ASSERT_EQ(mkfifo(Gate.c_str(), 0600), 0);
        GateFd = open(Gate.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(GateFd, 0);
        TestHooks::OnNextModal([&](TCustomForm*) {
            TestHooks::PumpUntil([&] { return !ReadAll(Arrived).empty(); }, 120000, "the second piece at the gate");
            for (const auto& Piece : F->ConvertJobs[0]->Pieces)
                if (Piece->Index == 1) Piece->Runner->FailNextRead = true;
            close(GateFd);
            GateFd = -1;
            TestHooks::PumpUntil([&] { return frmProgress->Finished; }, 120000, "the conversion to end");
        });
    }
    // Every percent the file shows, as it shows it: its pieces', and once
    // they are dropped, its one line's.
    std::vector<int> PiecesPercents, OneLinePercents;
    TLabel* Status = frmProgress->lblStatus;
    const TWndMethod StatusProc = Status->WindowProc;
    rtl::TScopeExit RestoreStatus([&] { Status->WindowProc = StatusProc; });
    Status->WindowProc = [&](TMessage& M) {
        StatusProc(M);
        if (M.Msg != CM_TEXTCHANGED || Status->Caption().rfind(STR_PROCESS_lblStatus, 0) != 0) return;
        const bool OneLine = !F->ConvertJobs.empty() && F->ConvertJobs[0] && F->ConvertJobs[0]->Pieces.empty();
        (OneLine ? OneLinePercents : PiecesPercents)
            .push_back(std::atoi(Status->Caption().c_str() + STR_PROCESS_lblStatus.size()));
    };
    const int64_t Frames = FirstTitlesFrames();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Options.DoneCount, 1);
    EXPECT_EQ(Frames, 1000);
    std::vector<std::string> Boxes;
    for (const auto& B : TestHookMessageBoxLog()) Boxes.push_back(B.Text);
    if (GetParam().PieceReadFails) {
        // Its runner's own box; the pipe it read last, whichever that was.
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_TRUE(Boxes[0] == "Error reading STDERR pipe : 109." || Boxes[0] == "Error reading STDOUT pipe : 109.")
            << Boxes[0];
    } else {
        EXPECT_EQ(Boxes, std::vector<std::string>{});
    }
    std::vector<std::string> Told;
    if (GetParam().Pictures > 0)
        Told.push_back(Format(IDS_main_MSG_TitleBufferShort, {Root + "src/long.mp4", GetParam().Pictures}));
    EXPECT_EQ(F->TitleBufferNotes, Told);
    std::multiset<std::string> Outputs;
    std::ifstream In(Lines);
    for (std::string Line; std::getline(In, Line);) Outputs.insert(Line.substr(Line.rfind('/') + 1));
    EXPECT_EQ(Outputs, GetParam().Outputs);
    const std::string Shown = "pieces " + ::testing::PrintToString(PiecesPercents) + ", one line " +
                              ::testing::PrintToString(OneLinePercents);
    EXPECT_TRUE(std::is_sorted(PiecesPercents.begin(), PiecesPercents.end())) << Shown;
    EXPECT_TRUE(std::is_sorted(OneLinePercents.begin(), OneLinePercents.end())) << Shown;
    if (GetParam().Outputs.count("0.mpg") > 0) {
        // The one line's own progress from 0, wherever its pieces had come
        // (pieces ended early for one that is off may have shown none).
        ASSERT_FALSE(OneLinePercents.empty()) << Shown;
        if (!PiecesPercents.empty() && PiecesPercents.back() > 0) {
            EXPECT_EQ(OneLinePercents.front(), 0) << Shown;
        }
        EXPECT_EQ(OneLinePercents.back(), 100) << Shown;
    } else {
        EXPECT_EQ(OneLinePercents, std::vector<int>{}) << Shown;
    }
    EXPECT_EQ(Left(Temp), "");
}

INSTANTIATE_TEST_SUITE_P(, TitleRemadeInOneLine,
                         ::testing::Values(
                             // Pieces that are the one line's: their checks, as the program reads
                             // the converter's lines, find nothing off, and they are joined.
                             TRemakeRow{"PiecesThatAreTheOneLines",
                                        "nothing)",
                                        {"0-0.m2v", "0-1.m2v", "0-sound.nut", "0.mpg joined", "0.jpg"}},
                             // Both pieces and the sound, then no join but the one line.
                             TRemakeRow{"APieceThatIsOff",
                                        "*0-1.m2v) exec \"$conv\" \"${@:1:$#-1}\" -frames:v 100 \"$last\"",
                                        {"0-0.m2v", "0-1.m2v", "0-sound.nut", "0.mpg", "0.jpg"}},
                             // Its runner ends it after 100 frames (its pipe's read failed): the
                             // piece is short whatever its batch would have said.
                             TRemakeRow{"APieceWhoseRunnerCannotReadIt",
                                        "*0-1.m2v) \"$conv\" \"${@:1:$#-1}\" -frames:v 100 \"$last\"; echo $$ >> "
                                        "\"$arrived\"; read _ < \"$gate\"; echo 'after the gate' >&2; exit 0",
                                        {"0-0.m2v", "0-1.m2v", "0-sound.nut", "0.mpg", "0.jpg"},
                                        0,
                                        /*PieceReadFails=*/true},
                             TRemakeRow{"ASoundThatIsNotTheTitles",
                                        "*0-sound.nut) exec \"$conv\" \"${@:1:$#-1}\" -t 20 \"$last\"",
                                        {"0-0.m2v", "0-1.m2v", "0-sound.nut", "0.mpg", "0.jpg"}},
                             TRemakeRow{"APieceWhoseEncoderFoundTheBufferShort",
                                        "*0-1.m2v) echo '[mpeg2video @ 0x1] rc buffer underflow' >&2",
                                        {"0-0.m2v", "0-1.m2v", "0-sound.nut", "0.mpg", "0.jpg"}},
                             // The first piece's as well: its model then stays above the buffer.
                             TRemakeRow{"TheFirstPieceWhoseEncoderFoundTheBufferShort",
                                        "*0-0.m2v) echo '[mpeg2video @ 0x1] rc buffer underflow' >&2",
                                        {"0-0.m2v", "0-1.m2v", "0-sound.nut", "0.mpg", "0.jpg"}},
                             // A join that fails (the disk full with the title beside its
                             // pieces), told to nobody: the one line alone decides.
                             TRemakeRow{"AJoinThatFails",
                                        "*0.mpg) [ -n \"$joined\" ] && { echo \"Error writing trailer of $last: No "
                                        "space left on device\" >&2; exit 1; }",
                                        {"0-0.m2v", "0-1.m2v", "0-sound.nut", "0.mpg joined", "0.mpg", "0.jpg"}},
                             // The join, then the one line, whose encoder finds a picture too big
                             // (and its multiplexer the picture's and the sound's packs late): kept, and told.
                             TRemakeRow{"AJoinTheMultiplexerFoundShort",
                                        "*0.mpg) echo '[dvd @ 0x1] buffer underflow st=0 bufi=1 size=2' >&2; "
                                        "echo '[mpeg2video @ 0x1] rc buffer underflow' >&2; "
                                        "echo '[dvd @ 0x1] buffer underflow st=1 bufi=1 size=2' >&2",
                                        {"0-0.m2v", "0-1.m2v", "0-sound.nut", "0.mpg joined", "0.mpg", "0.jpg"},
                                        1}),
                         [](const ::testing::TestParamInfo<TRemakeRow>& I) { return std::string(I.param.Name); });

// A title that cannot be made again in one line (its batch cannot be
// written: a folder stands in its place) fails with why it was to be made
// again first, then why that could not start: the pieces that told it are
// gone by then.
TEST_F(MainConvertE2E, ATitleThatCannotBeMadeAgainTellsWhyItWasToBeFirst) {
    REQUIRE_PROGRAM("ffprobe", "ffmpeg");
    AddTitleOfTwoPieces();
    if (HasFatalFailure()) return;
    const std::string StandIn = Root + "moxilon.dll";
    {
        std::ofstream Out(StandIn, std::ios::binary);
        Out << "#!/bin/bash\nlast=${@: -1}\nconv='" << Options.ConverterFile
            << "'\ncase $last in *0-1.m2v) d=$(dirname \"$last\"); rm -f \"$d/~convert-0.bat\"; mkdir "
               "\"$d/~convert-0.bat\"; exec \"$conv\" \"${@:1:$#-1}\" -frames:v 100 \"$last\" ;; esac\nexec \"$conv\" "
               "\"$@\"\n";
    }
    ASSERT_EQ(chmod(StandIn.c_str(), 0755), 0);
    Options.ConverterFile = StandIn;
    BurnUntilTheContinueQuestion();
    EXPECT_TRUE(Asked);
    EXPECT_EQ(Options.DoneCount, 0);
    const std::string Why = Format(IDS_main_MSG_NoFileConverted, {Root + "src/long.mp4"}) + "\n\n" +
                            Format(IDS_Cause_RemakeFailed, {Format(IDS_Cause_PieceOff, {20.0}), std::string()});
    std::vector<std::string> Told;
    for (const auto& B : TestHookMessageBoxLog())
        if (B.Caption == IDS_main_MSG_Error) Told.push_back(B.Text.substr(0, Why.size()));
    EXPECT_EQ(Told, std::vector<std::string>{Why});
}

// A 40 s film as a download or copy cut short leaves it, its place kept with
// zeros: an H.264 mp4 with its index first whose last Zeroed part of the data
// (from 0 to 1) is zeros.
bool MakeFilmWithZeroedEnd(const std::string& Path, double Zeroed) {
    const std::string Whole = Path + ".whole.mp4";
    const std::string Cmd =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=40 -f lavfi -i "
        "sine=frequency=440:duration=40 -c:v libx264 -preset veryfast -b:v 1M -minrate 1M -maxrate 1M -bufsize 1M "
        "-g 50 -pix_fmt yuv420p -c:a aac -movflags +faststart '" +
        sharedclips::Out + "'";
    if (!sharedclips::MakeClip(Cmd, Whole)) return false;
    std::string Bytes = ReadAll(Whole);
    std::remove(Whole.c_str());
    // The top-level boxes, each a 32-bit size and a type: the data is mdat's.
    for (size_t At = 0; At + 8 <= Bytes.size();) {
        const auto Byte = [&](size_t I) { return static_cast<size_t>(static_cast<unsigned char>(Bytes[At + I])); };
        const size_t Size = Byte(0) << 24 | Byte(1) << 16 | Byte(2) << 8 | Byte(3);
        if (Size < 8 || At + Size > Bytes.size()) return false;
        if (Bytes.compare(At + 4, 4, "mdat") == 0) {
            const auto Zeros = static_cast<size_t>(static_cast<double>(Size - 8) * Zeroed);
            std::fill(Bytes.begin() + static_cast<std::ptrdiff_t>(At + Size - Zeros),
                      Bytes.begin() + static_cast<std::ptrdiff_t>(At + Size), '\0');
            std::ofstream Out(Path, std::ios::binary);
            Out << Bytes;
            return Out.good();
        }
        At += Size;
    }
    return false;
}

// A film whose last 60 % are zeros, cut in two pieces and its sound: the
// piece from 20 s reads only zeros and fails (the converter passes its error
// rate and ends with 69), while the first piece and the sound hold less than
// they were to make. In whichever order they end (the others held at their
// start until those named have ended), the title is made again in one line,
// which keeps the readable part whole, as it does alone; no box comes.
struct TDamagedEndRow {
    const char* Name;
    std::vector<std::string> Held;  // outputs of the lines held until the others' pieces have ended
};
void PrintTo(const TDamagedEndRow& Row, std::ostream* Os) { *Os << Row.Name; }
class DamagedEnd : public MainConvertE2E, public ::testing::WithParamInterface<TDamagedEndRow> {};

TEST_P(DamagedEnd, AFilmWhoseEndIsZerosIsMadeAgainInOneLineWhicheverPieceEndsFirst) {
    REQUIRE_PROGRAM("ffprobe", "ffmpeg");
    const std::string Film = Root + "src/cut short.mp4";
    ASSERT_TRUE(MakeFilmWithZeroedEnd(Film, 0.6));
    const int64_t Readable = std::atoll(disc_reading::RunOutput("ffprobe -v quiet -select_streams v -count_frames "
                                                                "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                                                                Film + "'")
                                            .c_str());
    ASSERT_GT(Readable, 300);
    ASSERT_LT(Readable, 500);
    AddSource(Film);
    F->TitleProcessors = 6;
    F->MaxSideBySide = 2;
    F->TimesWaitBoundMs = 600000;
    // The converter's stand-in notes each line's output (the join's as such)
    // and holds the row's lines at a named pipe the test holds open.
    const std::string Lines = Root + "converter-lines", Pipe = Root + "held", StandIn = Root + "moxilon.dll";
    ASSERT_EQ(mkfifo(Pipe.c_str(), 0600), 0);
    int Holder = open(Pipe.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(Holder, 0);
    // The held lines go on (end of file on the pipe), and none later waits.
    const auto Release = [&] {
        std::remove(Pipe.c_str());
        if (Holder >= 0) close(Holder);
        Holder = -1;
    };
    rtl::TScopeExit Released(Release);
    std::string Held;
    for (const std::string& Name : GetParam().Held) Held += (Held.empty() ? "*/" : "|*/") + Name;
    {
        std::ofstream Out(StandIn, std::ios::binary);
        Out << "#!/bin/bash\nlast=${@: -1}\ncase \"$*\" in *concat:*) joined=' joined' ;; esac\necho \"$last$joined\" "
               ">> '"
            << Lines << "'\ncase $last in " << Held << ") [ -p '" << Pipe << "' ] && read _ < '" << Pipe
            << "' ;; esac\nexec '" << Options.ConverterFile << "' \"$@\"\n";
    }
    ASSERT_EQ(chmod(StandIn.c_str(), 0755), 0);
    Options.ConverterFile = StandIn;
    // The pieces not held have ended: the held ones go on.
    bool InOrder = false;
    TestHooks::OnNextModal([&](TCustomForm*) {
        const auto Name = [](const std::unique_ptr<TConvertPiece>& P) {
            return ExtractFileName(PieceOutputFile(0, *P));
        };
        InOrder = static_cast<bool>(TestHooks::PumpUntil(
            [&] {
                const TConvertJob* Job = F->ConvertJobs.empty() ? nullptr : F->ConvertJobs[0].get();
                if (!Job) return false;
                // Made again in one line, its pieces have all ended.
                const auto& Pieces = Job->Pieces.empty() ? Job->EndedPieces : Job->Pieces;
                if (Pieces.size() != 3) return false;
                return std::all_of(Pieces.begin(), Pieces.end(), [&](const auto& P) {
                    const auto& H = GetParam().Held;
                    return std::find(H.begin(), H.end(), Name(P)) != H.end() || P->Run.Ended;
                });
            },
            120000, "the pieces not held to end"));
        Release();
    });
    const int64_t Frames = FirstTitlesFrames();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(InOrder);
    EXPECT_EQ(Options.DoneCount, 1);
    EXPECT_EQ(Frames, Readable);
    std::vector<std::string> Boxes;
    for (const auto& B : TestHookMessageBoxLog()) Boxes.push_back(B.Caption + ": " + B.Text);
    EXPECT_EQ(Boxes, std::vector<std::string>{});
    std::multiset<std::string> Outputs;
    std::ifstream In(Lines);
    for (std::string Line; std::getline(In, Line);) Outputs.insert(Line.substr(Line.rfind('/') + 1));
    EXPECT_EQ(Outputs, (std::multiset<std::string>{"0-0.m2v", "0-1.m2v", "0-sound.nut", "0.mpg", "0.jpg"}));
    EXPECT_EQ(Left(Temp), "");
}

INSTANTIATE_TEST_SUITE_P(, DamagedEnd,
                         ::testing::Values(TDamagedEndRow{"TheFailedPieceEndsFirst", {"0-0.m2v", "0-sound.nut"}},
                                           TDamagedEndRow{"TheShortPiecesEndFirst", {"0-1.m2v"}}),
                         [](const ::testing::TestParamInfo<TDamagedEndRow>& I) { return std::string(I.param.Name); });

// A film of which nothing past its first two seconds can be read: the one line
// fails too (the converter passes its error rate and ends with 69, saying no
// error line), and so does the file, with the converter's own last line on
// the damage after how it ended, not its exit code alone.
TEST_F(MainConvertE2E, AFilmThatCannotBeReadFailsWithTheConvertersOwnLine) {
    const std::string Film = Root + "src/zeros.mp4";
    ASSERT_TRUE(MakeFilmWithZeroedEnd(Film, 0.95));
    AddSource(Film);
    F->TitleProcessors = 6;
    F->MaxSideBySide = 2;
    F->TimesWaitBoundMs = 600000;
    BurnUntilTheContinueQuestion();
    EXPECT_TRUE(Asked);
    EXPECT_EQ(Options.DoneCount, 0);
    // "... ffmpeg exited with code 69 after 2.0 s of 40.0 s: <its line>".
    const std::string End = Format(IDS_main_MSG_NoFileConverted, {Film}) + "\n\nffmpeg exited with code 69";
    std::vector<std::string> Told;
    for (const auto& B : TestHookMessageBoxLog()) Told.push_back(B.Caption + ": " + B.Text);
    ASSERT_EQ(Told.size(), 1u) << ::testing::PrintToString(Told);
    ASSERT_EQ(Told[0].rfind(IDS_main_MSG_Error + ": " + End, 0), 0u) << Told[0];
    const size_t Colon = Told[0].find(": ", IDS_main_MSG_Error.size() + 2 + End.size());
    ASSERT_NE(Colon, std::string::npos) << Told[0];
    EXPECT_TRUE(IsConverterWarningLine(Told[0].substr(Colon + 2), TConverterNames{{Film}, {}})) << Told[0];
    EXPECT_EQ(Left(Temp), "");
}

// Cancel while a title's pieces convert, or one of its pieces' converters
// killed (the sound's, held at the gate while the pictures' pieces write):
// every piece's process ends and no piece's file stays. A killed piece is no
// failure of the file: the title is made again in one line (held at the gate
// too, then cancelled), which alone would say whether it fails.
TEST_F(MainConvertE2E, ACancelOrAKilledPieceEndsEveryPieceAndLeavesNothing) {
    AddTitleOfTwoPieces();
    if (HasFatalFailure()) return;
    const std::string Converter = Options.ConverterFile;
    // The pieces' outputs and converters left.
    const auto PiecesLeft = [] {
        std::string Left;
        for (const char* Name : {"0-0.m2v", "0-1.m2v", "0-sound.nut"})
            if (FileExists(Options.RunDir + Name)) Left += std::string(" file ") + Name;
        for (int Pid : ConverterDescendants()) {
            const std::string Cmd = ReadAll("/proc/" + std::to_string(Pid) + "/cmdline");
            if (Cmd.find(std::string(".m2v") + '\0') != std::string::npos ||
                Cmd.find(std::string(".nut") + '\0') != std::string::npos)
                Left += " converter " + std::to_string(Pid);
        }
        return Left;
    };
    for (const bool Kill : {false, true}) {
        SCOPED_TRACE(Kill ? "a piece killed" : "cancelled");
        Options.ConverterFile = Converter;
        std::remove((Root + "gate-arrivals").c_str());  // the row before's
        // The lines that lay the sound: the sound's piece, and the one line.
        TConverterGate Gate;
        ASSERT_TRUE(Gate.Install(Root, Options.ConverterFile, "", "-af"));
        bool Acted = false, Remade = !Kill;
        std::string LeftAtRemake;
        TestHookSetModalWindowHook([&](HWND Box) { EndDialog(Box, IDOK); });
        TestHooks::OnNextModal([&](TCustomForm* Form) {
            const bool Under = static_cast<bool>(TestHooks::PumpUntil(
                [&] {
                    return Gate.Arrivals().size() == 1 && FileSizeOf(Options.RunDir + "0-0.m2v") > 0 &&
                           FileSizeOf(Options.RunDir + "0-1.m2v") > 0;
                },
                60000, "the pictures' pieces written, the sound held"));
            if (!Under) return;
            if (Kill) {
                Acted = kill(Gate.Arrivals().front(), SIGKILL) == 0;
                Remade = static_cast<bool>(TestHooks::PumpUntil([&] { return Gate.Arrivals().size() == 2; }, 60000,
                                                                "the title's one line at the gate"));
                LeftAtRemake = PiecesLeft();
            }
            TestHooks::ScriptMessageBoxes({IDOK});
            TestHooks::Click(TestHooks::FindControlByName(Form, "btnCancel"));
            Acted = Acted || !Kill;
        });
        F->actBurn->Execute();
        TestHookSetModalWindowHook(nullptr);
        EXPECT_TRUE(Acted);
        EXPECT_TRUE(Remade);
        EXPECT_EQ(LeftAtRemake, "");
        EXPECT_TRUE(TestHooks::PumpUntil([&] { return ConverterDescendants().empty() && F->RunningConversions() == 0; },
                                         10000, "every piece's converter to end"));
        TestHooks::PumpPending();
        EXPECT_EQ(Left(Temp), "");
        EXPECT_EQ(Options.DoneCount, 0);
        EXPECT_TRUE(F->PipelineCancelled);
    }
}

// A long file's packets are read beside the window: while its read is held,
// the conversion dialog is up, paints and answers; let go, the title is cut.
TEST_F(MainConvertE2E, TheWindowAnswersWhileALongFilesPacketsAreRead) {
    REQUIRE_PROGRAM("ffprobe", "ffmpeg");
    AddTitleOfTwoPieces();
    if (HasFatalFailure()) return;
    NoteConverterLines();
    if (HasFatalFailure()) return;
    THeldRead Read;
    F->ReadStreamTimesCall = Read.Call();
    bool HeldAtTheDialog = false, Painted = false;
    double PaintMs = -1;
    TestHooks::OnNextModal([&](TCustomForm* Form) {
        HeldAtTheDialog = Read.WaitForArrivals(1) && Read.Ends().empty();
        // The dialog painted anew while the read is held.
        const TWndMethod Proc = Form->WindowProc;
        bool Paint = false;
        Form->WindowProc = [&](TMessage& M) {
            if (M.Msg == WM_PAINT) Paint = true;
            Proc(M);
        };
        const auto Asked = std::chrono::steady_clock::now();
        Form->Invalidate();
        Painted = static_cast<bool>(TestHooks::PumpUntil([&] { return Paint; }, 60000, "the dialog's paint"));
        PaintMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Asked).count();
        Form->WindowProc = Proc;
        HeldAtTheDialog = HeldAtTheDialog && Read.Ends().empty();
        Read.Open();
        TestHooks::PumpUntil([&] { return frmProgress->Finished; }, 120000, "the conversion to end");
    });
    const int64_t Frames = FirstTitlesFrames();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(HeldAtTheDialog);
    EXPECT_TRUE(Painted);
    std::printf("[ answer ] the dialog painted %.1f ms after it was asked, the packets' read held\n", PaintMs);
    EXPECT_EQ(NotedLines(), Joined);
    EXPECT_EQ(Frames, 1000);
    EXPECT_EQ(Read.Arrivals(), std::vector<std::string>{Root + "src/long.mp4"});
}

// A read held past its bound (a slow or stalled disk) is not waited for: the
// title goes in one line while the read goes on; a later run takes what it
// read and cuts the title without reading it again.
TEST_F(MainConvertE2E, ABurnDoesNotWaitForAReadHeldPastItsBound) {
    REQUIRE_PROGRAM("ffprobe", "ffmpeg");
    AddTitleOfTwoPieces();
    if (HasFatalFailure()) return;
    F->TimesWaitBoundMs = 1;
    NoteConverterLines();
    if (HasFatalFailure()) return;
    THeldRead Read;
    F->ReadStreamTimesCall = Read.Call();
    TestHooks::OnNextModal([&](TCustomForm*) {
        TestHooks::PumpUntil([&] { return frmProgress->Finished; }, 120000, "the conversion to end");
    });
    EXPECT_EQ(FirstTitlesFrames(), 1000);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Read.Ends().empty());
    EXPECT_EQ(NotedLines(), OneLine);
    // Let go, its times are kept for the next run.
    Read.Open();
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Read.Ends().size() == 1; }, 60000, "the read's end"));
    TestHooks::PumpPending();
    F->WindowProc = Old;
    Handled.clear();
    EXPECT_EQ(FirstTitlesFrames(), 1000);
    EXPECT_EQ(NotedLines(), Joined);
    EXPECT_EQ(Read.Arrivals().size(), 1u);
    EXPECT_EQ(Left(Temp), "");
}

// Cancel while the first file waits for its packets' times: nothing has
// started and nothing starts when the read ends.
TEST_F(MainConvertE2E, CancelWhileAFileWaitsForItsPacketsStartsNothing) {
    AddTitleOfTwoPieces();
    if (HasFatalFailure()) return;
    THeldRead Read;
    F->ReadStreamTimesCall = Read.Call();
    WatchMessages();
    bool Held = false;
    TestHooks::OnNextModal([&](TCustomForm* Form) {
        Held = Read.WaitForArrivals(1) && Read.Ends().empty();
        TestHooks::ScriptMessageBoxes({IDOK});
        TestHooks::Click(TestHooks::FindControlByName(Form, "btnCancel"));
    });
    F->actBurn->Execute();
    EXPECT_TRUE(Held);
    EXPECT_TRUE(F->PipelineCancelled);
    EXPECT_TRUE(F->actBurn->Enabled());
    Read.Open();
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Read.Ends().size() == 1; }, 60000, "the read's end"));
    TestHooks::PumpPending();
    EXPECT_EQ(Handled[WM_CONVERT_NEXT], 0);
    EXPECT_EQ(Handled[WM_READ_ENDED], 0);
    EXPECT_TRUE(ConverterDescendants().empty());
    EXPECT_EQ(Left(Temp), "");
}

// The argument of the fields' read: a gate for the titles lets it through.
const std::string FieldsReadFilters = "showinfo=checksum=0,idet";

// An H.264 clip of Seconds whose frames carry fields from moments 1/50 s
// apart in the order Coded ("tff", "bff"), coded so: its stream reads as top
// first either way.
bool MakeInterlacedClip(const std::string& Path, const char* Coded, int Seconds) {
    const std::string S = std::to_string(Seconds);
    const std::string Cmd =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=384x288:rate=50:duration=" + S +
        " -f lavfi -i sine=frequency=440:duration=" + S + " -vf interlace=scan=" + Coded +
        ":lowpass=0 -c:v libx264 -preset veryfast -flags +ildct+ilme -top " +
        (std::string(Coded) == "tff" ? "1" : "0") + " -g 25 -b:v 2M -pix_fmt yuv420p -c:a aac -shortest '" +
        sharedclips::Out + "'";
    return sharedclips::MakeClip(Cmd, Path);
}

// A title's fields as the fields rows read them: how the decoder flags each
// frame ("tff", "bff", "progressive", counted), and the frames of its first
// 200 that idet reads in each order.
struct TTitleFields {
    std::map<std::string, int> Flags;
    TFieldCounts Idet;
    bool IdetRead = false;
};
TTitleFields FieldsOfTitle(const std::string& File) {
    TTitleFields Out;
    std::istringstream Frames(
        disc_reading::RunOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                "frame=interlaced_frame,top_field_first -of csv=p=0 '" +
                                File + "'"));
    for (std::string Line; std::getline(Frames, Line);)
        if (Line.size() >= 3 && Line[1] == ',')
            ++Out.Flags[Line[0] == '0' ? "progressive" : Line[2] == '1' ? "tff" : "bff"];
    Out.IdetRead = ReadFieldCounts(disc_reading::RunOutput("ffmpeg -nostdin -hide_banner -i '" + File +
                                                           "' -an -frames:v 200 -vf idet -f null - 2>&1"),
                                   Out.Idet, /*Idet=*/true);
    return Out;
}

// A title whose fields are still being read as its turn comes (the read's end
// held at a gate) starts at once with the probe's fields, and nothing of it is
// taken until the read has ended: where the read agrees with the probe, the
// title is made once; where its frames carry other fields (an H.264 stream
// coded bottom field first, which reads as top first), it is made again with
// the fields read, whether the read ends while its lines run (they are ended),
// once they have ended or while its pieces are checked: in pieces with the
// cut it had (its pictures' pieces made again, its sound kept, then joined),
// or in one line. A read
// that gives nothing leaves the probe's word; a first line that failed says
// nothing where the title is made again. Each
// title comes out flagged in its fields' order, and idet reads them so.
struct TLateFieldsRow {
    const char* Name;
    const char* Coded;  // the fields the clip's frames carry
    int Seconds;        // 40: cut in two pieces; 4: one line
    bool WhileRunning;  // the read ends while the title's lines are held at their start, else once they have ended
    bool ReadFails;     // the read gives nothing
    bool FirstFails;    // the title's first one line fails (its output's trailer cannot be written)
    std::multiset<std::string> Lines;  // the converter lines that ran for the title
    // The pieces' checks are held until the read has ended: its pieces are
    // made again as their answers come.
    bool ChecksHeld = false;
};
void PrintTo(const TLateFieldsRow& Row, std::ostream* Os) { *Os << Row.Name; }
class LateFields : public MainConvertE2E, public ::testing::WithParamInterface<TLateFieldsRow> {};

TEST_P(LateFields, ATitleStartsBeforeItsFieldsAreReadAndIsBurntWithThem) {
    REQUIRE_PROGRAM("ffprobe", "ffmpeg");
    const TLateFieldsRow& R = GetParam();
    const std::string Clip = Root + "src/fields.mp4";
    ASSERT_TRUE(MakeInterlacedClip(Clip, R.Coded, R.Seconds));
    if (R.FirstFails) {
        ForceDirectories(Root + "fail/");
        const std::string StandIn = Root + "fail/moxilon.dll";
        {
            std::ofstream Out(StandIn, std::ios::binary);
            Out << "#!/bin/bash\nlast=${@: -1}\ncase $last in *0.mpg) [ -e '" << Root
                << "failed' ] || { : > '" << Root
                << "failed'; echo \"Error writing trailer of $last: Input/output error\" >&2; exit 1; } ;; "
                   "esac\nexec '"
                << Options.ConverterFile << "' \"$@\"\n";
        }
        ASSERT_EQ(chmod(StandIn.c_str(), 0755), 0);
        Options.ConverterFile = StandIn;
    }
    // The lines noted as they run, behind the gates.
    NoteConverterLines();
    if (HasFatalFailure()) return;
    ForceDirectories(Root + "titles/");
    TConverterGate Titles;
    if (R.WhileRunning) {
        ASSERT_TRUE(Titles.Install(Root + "titles/", Options.ConverterFile, FieldsReadFilters));
    }
    THeldFieldsRead Read(R.ReadFails ? THeldFieldsRead::TRead([](const std::string&, bool, TFieldCounts&,
                                                                 const std::function<bool()>&) { return false; })
                                     : THeldFieldsRead::TRead(ReadFieldOrder));
    ASSERT_EQ(F->FieldOrderReader, nullptr);
    F->ReadFieldOrderCall = Read.Call();
    THeldPieceCheck Checks;
    if (R.ChecksHeld) F->CheckPieceCall = Checks.Call();
    AddSource(Clip, /*FieldsBeside=*/true);
    if (HasFatalFailure()) return;
    const TFileItem& Item = *Items.back();
    ASSERT_EQ(SourceFieldOrder(Item), TFieldOrder::TopFirst)
        << "the probe's word: " << Item.ScanType << " " << Item.ScanOrder;
    F->TitleProcessors = 6;
    F->MaxSideBySide = 2;
    F->TimesWaitBoundMs = 600000;
    const bool Pieces = R.Seconds >= 40;
    // The pictures' two pieces and the sound, or the one line; and the thumbnail.
    const size_t Started = Pieces ? 4 : 2;
    const auto LinesEnded = [&] {
        if (F->ConvertJobs.empty() || !F->ConvertJobs[0] || !F->ConvertJobs[0]->ThumbnailRun.Ended) return false;
        const TConvertJob& Job = *F->ConvertJobs[0];
        if (Job.Pieces.empty()) return Job.Run.Ended;
        return std::all_of(Job.Pieces.begin(), Job.Pieces.end(), [](const auto& P) { return P->Run.Ended; });
    };
    bool StartedBeforeRead = false, NotTaken = false;
    TestHooks::OnNextModal([&](TCustomForm*) {
        TestHooks::PumpUntil([&] { return !Read.Arrivals().empty(); }, 60000, "the fields read, held at the gate");
        if (R.WhileRunning) {
            StartedBeforeRead = TestHooks::PumpUntil([&] { return Titles.Arrivals().size() == Started; }, 60000,
                                                     "the title's lines at their gate") &&
                                Read.Ends().empty() && !F->FieldOrderReads.empty();
        } else {
            StartedBeforeRead =
                TestHooks::PumpUntil(LinesEnded, 120000, "the title's lines to end") && !F->FieldOrderReads.empty();
            if (R.ChecksHeld)
                StartedBeforeRead =
                    StartedBeforeRead && TestHooks::PumpUntil([&] { return Checks.Arrivals().size() == 3; }, 60000,
                                                              "the pieces' checks at their gate");
            TestHooks::PumpPending();
            // Ended, and nothing of it taken: no join, no end of the file.
            const TConvertJob* Job = F->ConvertJobs.empty() ? nullptr : F->ConvertJobs[0].get();
            NotTaken = StartedBeforeRead && Job && !Job->Ended && !Job->Runner->Running() &&
                       Job->Run.Ended == Job->Pieces.empty() && Options.DoneCount == 0;
        }
        Read.Open();
        TestHooks::PumpUntil([&] { return F->FieldOrderReads.empty(); }, 60000, "the fields' read to end");
        Checks.Open();
        Titles.Open();
        TestHooks::PumpUntil([&] { return frmProgress->Finished; }, 120000, "the conversion to end");
    });
    TTitleFields Made;
    BurnThroughConversion([&] { Made = FieldsOfTitle(Options.RunDir + "0.mpg"); });
    if (HasFatalFailure()) return;
    EXPECT_TRUE(StartedBeforeRead) << "the title waited for its fields' read";
    if (!R.WhileRunning) {
        EXPECT_TRUE(NotTaken) << "the title was taken before its fields were read";
    }
    EXPECT_EQ(Options.DoneCount, 1);
    EXPECT_EQ(TestHooks::MessageBoxesShown().size(), 0u);
    std::multiset<std::string> Ran = NotedLines();
    Ran.erase("-");  // the fields' read
    EXPECT_EQ(Ran, R.Lines);
    // The fields read, or the probe's where nothing was read.
    const std::string Order = R.ReadFails ? "tff" : R.Coded;
    ASSERT_FALSE(F->ConvertJobs.empty());
    ASSERT_NE(F->ConvertJobs[0], nullptr);
    EXPECT_EQ(F->ConvertJobs[0]->Fields, Order == "tff" ? TFieldOrder::TopFirst : TFieldOrder::BottomFirst);
    const int Frames = 25 * R.Seconds;
    EXPECT_EQ(Made.Flags, (std::map<std::string, int>{{Order, Frames}}));
    if (!R.ReadFails) {
        ASSERT_TRUE(Made.IdetRead);
        EXPECT_GE((Order == "tff" ? Made.Idet.Tff : Made.Idet.Bff) * 10, std::min(Frames, 200) * 9)
            << "idet: TFF " << Made.Idet.Tff << ", BFF " << Made.Idet.Bff << ", progressive " << Made.Idet.Progressive;
    }
    EXPECT_EQ(Left(Temp), "");
}

INSTANTIATE_TEST_SUITE_P(
    , LateFields,
    ::testing::Values(
        // {name, coded, seconds, while running, read fails, first line fails, lines[, checks held]}
        TLateFieldsRow{"PiecesTheReadAgreesWith", "tff", 40, false, false, false,
                       {"0-0.m2v", "0-1.m2v", "0-sound.nut", "join 0.mpg", "0.jpg"}},
        TLateFieldsRow{"PiecesEndedBeforeTheReadDisagreed", "bff", 40, false, false, false,
                       {"0-0.m2v", "0-0.m2v", "0-1.m2v", "0-1.m2v", "0-sound.nut", "join 0.mpg", "0.jpg"}},
        TLateFieldsRow{"PiecesBeingCheckedAsTheReadDisagreed", "bff", 40, false, false, false,
                       {"0-0.m2v", "0-0.m2v", "0-1.m2v", "0-1.m2v", "0-sound.nut", "join 0.mpg", "0.jpg"},
                       /*ChecksHeld=*/true},
        // The pictures' pieces held at their start are ended before they run,
        // and made again; the sound held beside them runs once.
        TLateFieldsRow{"PiecesRunningAsTheReadDisagreed", "bff", 40, true, false, false,
                       {"0-0.m2v", "0-1.m2v", "0-sound.nut", "join 0.mpg", "0.jpg"}},
        TLateFieldsRow{"OneLineTheReadAgreesWith", "tff", 4, true, false, false, {"0.mpg", "0.jpg"}},
        TLateFieldsRow{"OneLineEndedBeforeTheReadDisagreed", "bff", 4, false, false, false, {"0.mpg", "0.mpg", "0.jpg"}},
        TLateFieldsRow{"OneLineRunningAsTheReadDisagreed", "bff", 4, true, false, false, {"0.mpg", "0.jpg"}},
        TLateFieldsRow{"OneLineWhoseReadGaveNothing", "bff", 4, false, true, false, {"0.mpg", "0.jpg"}},
        TLateFieldsRow{"OneLineFailedBeforeTheReadDisagreed", "bff", 4, false, false, true,
                       {"0.mpg", "0.mpg", "0.jpg"}}),
    [](const ::testing::TestParamInfo<TLateFieldsRow>& I) { return std::string(I.param.Name); });

// Cancel while a title that has ended waits for its fields' read: the run
// ends at once and leaves nothing, and the read's end afterwards starts and
// takes nothing.
TEST_F(MainConvertE2E, CancelWhileATitleWaitsForItsFieldsEndsTheRun) {
    const std::string Clip = Root + "src/fields.mp4";
    ASSERT_TRUE(MakeInterlacedClip(Clip, "bff", 4));
    NoteConverterLines();
    if (HasFatalFailure()) return;
    THeldFieldsRead Read;
    ASSERT_EQ(F->FieldOrderReader, nullptr);
    F->ReadFieldOrderCall = Read.Call();
    AddSource(Clip, /*FieldsBeside=*/true);
    if (HasFatalFailure()) return;
    WatchMessages();
    bool Waited = false;
    TestHooks::OnNextModal([&](TCustomForm* Form) {
        TestHooks::PumpUntil([&] { return !Read.Arrivals().empty(); }, 60000, "the fields read, held at the gate");
        Waited = TestHooks::PumpUntil(
                     [&] {
                         return !F->ConvertJobs.empty() && F->ConvertJobs[0] && F->ConvertJobs[0]->Run.Ended &&
                                F->ConvertJobs[0]->ThumbnailRun.Ended;
                     },
                     60000, "the title to end") &&
                 Read.Ends().empty() && !F->FieldOrderReads.empty();
        TestHooks::ScriptMessageBoxes({IDOK});
        TestHooks::Click(TestHooks::FindControlByName(Form, "btnCancel"));
    });
    F->actBurn->Execute();
    EXPECT_TRUE(Waited);
    EXPECT_TRUE(F->PipelineCancelled);
    EXPECT_TRUE(F->actBurn->Enabled());
    EXPECT_EQ(Options.DoneCount, 0);
    EXPECT_EQ(Left(Temp), "");
    Read.Open();
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->FieldOrderReads.empty(); }, 60000, "the fields' read to end"));
    TestHooks::PumpPending();
    EXPECT_EQ(Handled[WM_CONVERT_NEXT], 0);
    EXPECT_TRUE(ConverterDescendants().empty());
    std::multiset<std::string> Ran = NotedLines();
    Ran.erase("-");
    EXPECT_EQ(Ran, (std::multiset<std::string>{"0.mpg", "0.jpg"}));
    EXPECT_EQ(Left(Temp), "");
}

// A file replaced after its packets were read, as it was added, and before
// the Burn: its title is cut from the file it is now (read again), not made
// twice from the times of the file it was.
TEST_F(MainConvertE2E, AFileReplacedAfterItsReadIsReadAgain) {
    REQUIRE_PROGRAM("ffprobe", "ffmpeg");
    AddTitleOfTwoPieces();
    if (HasFatalFailure()) return;
    const std::string Clip = Root + "src/long.mp4";
    THeldRead Read;
    Read.Open();
    F->ReadStreamTimesCall = Read.Call();
    F->WantStreamTimes(Clip, *Items.back());
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Read.Ends().size() == 1; }, 60000, "the read as it was added"));
    TestHooks::PumpPending();
    ASSERT_TRUE(MakeClip(Root + "src/longer.mp4", 44));
    ASSERT_EQ(std::rename((Root + "src/longer.mp4").c_str(), Clip.c_str()), 0);
    NoteConverterLines();
    if (HasFatalFailure()) return;
    EXPECT_EQ(FirstTitlesFrames(), 1100);
    EXPECT_EQ(NotedLines(), Joined);
    EXPECT_EQ(Read.Arrivals(), (std::vector<std::string>{Clip, Clip}));
}

// A title not cut (any title on four processors) starts with the streams it
// takes: at its turn it waits for their starts, read from the file's header
// beside the window, and a Matroska file whose untaken mono track starts a
// second before its picture and stereo sound is burnt without a held first
// picture. A file whose header cannot be read so, or not within the wait's
// bound (a stalled disk), converts all the same, on the converter's own zero;
// and the titles after it, whose reads that stalled disk never holds, start
// while it waits, with their clocks (its bound made to pass once they have).
TEST_F(MainConvertE2E, AnUncutTitleStartsWithTheStreamsItTakes) {
    REQUIRE_PROGRAM("ffprobe", "ffmpeg");
    const std::string Clip = Root + "src/side.mkv", Stalled = Root + "src/stalled.mkv", After = Root + "src/after.mkv";
    const std::string Make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=black:s=176x132:r=25:d=10 -f lavfi -i sine=d=10 "
        "-filter_complex \"[0:v]setpts=PTS+1/TB[v];[1:a]pan=stereo|c0=c0|c1=c0,asetpts=PTS+1/TB[a]\" -map [v] "
        "-map [a] -map 1:a -c:v libx264 -preset ultrafast -g 50 -c:a aac '" +
        Clip + "'";
    ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
    std::filesystem::copy_file(Clip, Stalled);
    std::filesystem::copy_file(Clip, After);
    F->TitleProcessors = 4;
    const TStreamTimesReader::TReadCall Unreadable = [](const std::string&, media::TStreamTimes&, std::string& Error) {
        Error = "the file cannot be opened as a video";
        return false;
    };
    enum class THeld { None, Its, Another };
    const struct {
        const char* Name;
        TStreamTimesReader::TReadCall Read;
        THeld Held;  // whose read is held through the run
        bool Exact;  // its frames the picture's 10 s, not the converter's own zero's
    } Cases[] = {
        {"read", media::ReadStreamStarts, THeld::None, true},
        {"unreadable", Unreadable, THeld::None, false},
        {"held past its bound", media::ReadStreamStarts, THeld::Its, false},
        {"another file's read held", media::ReadStreamStarts, THeld::Another, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The stalled file listed first, the two after it not cut either.
        const std::vector<std::string> Listed =
            C.Held == THeld::Another ? std::vector<std::string>{Stalled, Clip, After} : std::vector<std::string>{Clip};
        for (int I = 0; I < F->lsvFiles->Items().Count(); ++I) F->lsvFiles->Items().Item(I)->Data = nullptr;
        F->lsvFiles->Items().Clear();
        for (const std::string& Path : Listed) AddSource(Path);
        // A reader of its own, made as the run starts.
        F->StreamStartsReader.reset();
        // Each read held until the dialog shows; but for the stalled file's,
        // through the run.
        THeldRead Read(C.Read, [&](const std::string& File) { return C.Held != THeld::Another || File == Stalled; });
        F->ReadStreamStartsCall = Read.Call();
        F->StartsWaitBoundMs = C.Held == THeld::Its ? 1 : 600000;
        NoteConverterLines();
        if (HasFatalFailure()) return;
        bool Waited = false, LaterStartedMeanwhile = C.Held != THeld::Another;
        TestHooks::OnNextModal([&](TCustomForm*) {
            Waited = Read.WaitForArrivals(1) && ConverterDescendants().empty() &&
                     (C.Held == THeld::Another || Read.Ends().empty());
            if (C.Held == THeld::None) Read.Open();
            if (C.Held == THeld::Another &&
                TestHooks::PumpUntil(
                    [&] { return F->ConvertWaitsForStarts && F->StartsWaitIndex == 0 && F->ConvertJobs[1] && F->ConvertJobs[2]; },
                    60000, "the titles after the stalled one to start while it waits for its read")) {
                LaterStartedMeanwhile = !F->ConvertJobs[0];
                PostMessageA(F->Handle(), WM_TIMER, TfrmMain::StartsWaitTimer, 0);
            }
            TestHooks::PumpUntil([&] { return frmProgress->Finished; }, 120000, "the conversion to end");
        });
        std::vector<int64_t> Frames;
        BurnThroughConversion([&] {
            for (size_t I = 0; I < Listed.size(); ++I)
                Frames.push_back(
                    std::atoll(disc_reading::RunOutput("ffprobe -v error -select_streams v -count_frames -show_entries "
                                                       "stream=nb_read_frames -of csv=p=0 '" +
                                                       Options.RunDir + std::to_string(I) + ".mpg'")
                                   .c_str()));
        });
        if (HasFatalFailure()) return;
        ASSERT_EQ(Frames.size(), Listed.size());
        EXPECT_TRUE(Waited);
        EXPECT_TRUE(LaterStartedMeanwhile) << "the stalled file started before the titles after it";
        std::multiset<std::string> Lines;
        for (size_t I = 0; I < Listed.size(); ++I)
            for (const char* Output : {".mpg", ".jpg"}) Lines.insert(std::to_string(I) + Output);
        EXPECT_EQ(NotedLines(), Lines);
        // The picture's 10 s within a frame (it starts 21 ms after the
        // stereo track's first packet, which holds the encoder's priming);
        // the stalled file's on the converter's own zero.
        for (size_t I = 0; I < Listed.size(); ++I)
            if (C.Exact && Listed[I] != Stalled)
                EXPECT_NEAR(Frames[I], 250, 1) << Listed[I];
            else
                EXPECT_GE(Frames[I], 249) << Listed[I];
        std::vector<std::string> Arrived = Read.Arrivals(), Ended = Read.Ends();
        std::sort(Arrived.begin(), Arrived.end());
        std::sort(Ended.begin(), Ended.end());
        std::vector<std::string> Expected = Listed;
        std::sort(Expected.begin(), Expected.end());
        EXPECT_EQ(Arrived, Expected);
        if (C.Held == THeld::Another) Expected.erase(std::find(Expected.begin(), Expected.end(), Stalled));
        if (C.Held == THeld::Its) Expected.clear();
        EXPECT_EQ(Ended, Expected);
        F->WindowProc = Old;
        Handled.clear();
        Options.ConverterFile = std::string(TESSARO_APP_DIR) + "/moxilon.dll";
    }
}

// A source on a disk that hangs (a share that stopped answering, a disk
// spinning up), its look held (the stat of its version) or its header's read:
// the Burn's conversion dialog shows and paints while the title waits for
// it, Cancel ends the run, nothing starts once the read ends, and no look at
// the file was made on the window's thread.
TEST_F(MainConvertE2E, ASourceWhoseDiskHoldsItsLookHoldsNotTheWindow) {
    const std::string Clip = Root + "src/on a share.mp4";
    ASSERT_TRUE(MakeClip(Clip, 2));
    AddSource(Clip);
    if (HasFatalFailure()) return;
    // Not cut: only its header is read.
    F->TitleProcessors = 4;
    F->StartsWaitBoundMs = 600000;
    const std::thread::id Window = std::this_thread::get_id();
    for (const bool HeldLook : {true, false}) {
        SCOPED_TRACE(HeldLook ? "its look held" : "its header's read held");
        F->StreamStartsReader.reset();
        F->StreamTimesReader.reset();
        THeldRead Looks, Reads(media::ReadStreamStarts);
        THeldRead& Held = HeldLook ? Looks : Reads;
        (HeldLook ? Reads : Looks).Open();
        F->LookAtSourceCall = Looks.LookCall();
        F->ReadStreamStartsCall = Reads.Call();
        NoteConverterLines();
        if (HasFatalFailure()) return;
        WatchMessages();
        bool HeldAtTheDialog = false, Painted = false;
        TestHooks::OnNextModal([&](TCustomForm* Form) {
            HeldAtTheDialog = Held.WaitForArrivals(1) && Held.Ends().empty() && F->ConvertWaitsForStarts;
            const TWndMethod Proc = Form->WindowProc;
            bool Paint = false;
            Form->WindowProc = [&](TMessage& M) {
                if (M.Msg == WM_PAINT) Paint = true;
                Proc(M);
            };
            Form->Invalidate();
            Painted = static_cast<bool>(TestHooks::PumpUntil([&] { return Paint; }, 60000, "the dialog's paint"));
            Form->WindowProc = Proc;
            HeldAtTheDialog = HeldAtTheDialog && Held.Ends().empty();
            TestHooks::ScriptMessageBoxes({IDOK});
            TestHooks::Click(TestHooks::FindControlByName(Form, "btnCancel"));
        });
        F->actBurn->Execute();
        EXPECT_TRUE(HeldAtTheDialog);
        EXPECT_TRUE(Painted);
        EXPECT_TRUE(F->PipelineCancelled);
        EXPECT_TRUE(F->actBurn->Enabled());
        EXPECT_EQ(Left(Temp), "");
        // Its disk answers again: the run that ended starts nothing.
        Held.Open();
        ASSERT_TRUE(TestHooks::PumpUntil([&] { return Reads.Ends().size() == 1; }, 60000, "the header's read to end"));
        TestHooks::PumpPending();
        EXPECT_EQ(Handled[WM_CONVERT_NEXT], 0);
        EXPECT_EQ(Handled[WM_READ_ENDED], 0);
        EXPECT_TRUE(NotedLines().empty());
        EXPECT_TRUE(ConverterDescendants().empty());
        EXPECT_EQ(Looks.Arrivals(), std::vector<std::string>{Clip});
        EXPECT_FALSE(Looks.CameOn(Window)) << "the file's version was looked at on the window's thread";
        EXPECT_FALSE(Reads.CameOn(Window)) << "the file's header was read on the window's thread";
        F->WindowProc = Old;
        Handled.clear();
        Options.ConverterFile = std::string(TESSARO_APP_DIR) + "/moxilon.dll";
    }
}

// A file fails while a longer one before it still converts: its error lines
// and the continue question wait for that file; on OK the batch goes on, and
// the files that converted are the run's titles 0 and 1.
TEST_F(MainConvertE2E, AFailedFileIsTakenInListOrder) {
    ASSERT_TRUE(MakeClip(Root + "src/first.mp4", 6));
    AddSource(Root + "src/first.mp4");
    WriteFileText(Root + "src/noise.mp4", std::string(100000, '\x5a'));
    AddSource(Root + "src/noise.mp4");
    ASSERT_TRUE(MakeClip(Root + "src/last.mp4", 1));
    AddSource(Root + "src/last.mp4");
    F->MaxSideBySide = 3;
    // Each box: its text and the files taken when it showed.
    std::vector<std::pair<std::string, int>> Boxes;
    TestHookSetModalWindowHook([&](HWND Box) {
        std::string Text;
        for (HWND C = GetWindow(Box, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
            char Buf[1024] = {};
            GetWindowTextA(C, Buf, sizeof Buf);
            Text += std::string(Buf) + "\n";
        }
        Boxes.emplace_back(Text, Options.DoneCount + Options.FailedCount);
        EndDialog(Box, IDOK);
    });
    WatchMessages([&](TMessage& M) {
        if (M.Msg == WM_BUILD_MENU_IMAGES) return false;  // the later steps are not part of this test
        return true;
    });
    F->actBurn->Execute();
    TestHookSetModalWindowHook(nullptr);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Handled[WM_BUILD_MENU_IMAGES] == 1; }, 60000, "the batch's end"));
    EXPECT_EQ(Options.DoneCount, 2);
    EXPECT_EQ(Options.FailedCount, 1);
    // The noise file's lines, its question, then the batch's warning at the end.
    ASSERT_GE(Boxes.size(), 3u);
    bool Question = false;
    for (size_t I = 0; I + 1 < Boxes.size(); ++I) {
        const auto& [Text, Taken] = Boxes[I];
        EXPECT_FALSE(Question) << "a box after the question: " << Text;
        Question = Text.find("still continue?") != std::string::npos;
        // The question counts its file as taken (failed) already.
        EXPECT_EQ(Taken, Question ? 2 : 1) << "shown before the first file was taken: " << Text;
        if (Question) {
            EXPECT_NE(Text.find(Root + "src/noise.mp4"), std::string::npos) << Text;
        }
    }
    EXPECT_TRUE(Question);
    EXPECT_NE(Boxes.back().first.find(STR_MAIN_AnErrorOccurred), std::string::npos) << Boxes.back().first;
    EXPECT_EQ(Options.TitleCount, 2);
    EXPECT_EQ(F->LeftOutFiles, std::vector<std::string>{Root + "src/noise.mp4"});
    // The last file's title and thumbnail are the second; their old names are free.
    std::set<std::string> Names;
    for (const auto& E : std::filesystem::directory_iterator(Options.RunDir))
        Names.insert(E.path().filename().string());
    EXPECT_EQ(Names, (std::set<std::string>{"0.jpg", "0.mpg", "1.jpg", "1.mpg"}));
    F->DeleteRunLeftovers();
}

// The step dialog's loop ends while the menu pages' chains run side by side
// (as a close or the program's end does): every tool of the run ends, another
// program's tool of the same name stays, no file of the run is left and the
// DVD structure is never started.
TEST_F(MainConvertE2E, ARunEndedDuringItsMenuVideosLeavesNoToolAndNoFile) {
    ForceDirectories(Temp);
    Options.TitleCount = 5;  // three pages
    for (int I = 0; I < Options.TitleCount; ++I) {
        const std::string Cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=150x114 -frames:v 1 '" +
                                Temp + std::to_string(I) + ".jpg'";
        ASSERT_EQ(std::system(Cmd.c_str()), 0);
    }
    // Tools that never end by themselves: the video encoder writes its output
    // first, so that the test sees each chain at work.
    ForceDirectories(Root + "tools");
    const std::string Waits = "#!/bin/sh\nexec sleep 600\n";
    const std::string WritesThenWaits =
        "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\necho x > \"$out\"\nexec sleep 600\n";
    const std::pair<std::string*, std::string> Tools[] = {{&Options.StillEncoderFile, Waits},
                                                          {&Options.VideoEncoderFile, WritesThenWaits},
                                                          {&Options.MultiplexerFile, Waits},
                                                          {&Options.SubpictureMuxerFile, Waits}};
    for (const auto& [File, Script] : Tools) {
        const std::string Name = File->empty() ? std::string("tool") : ExtractFileName(*File);
        *File = Root + "tools/" + Name;
        WriteFileText(*File, Script);
        ASSERT_EQ(chmod(File->c_str(), 0755), 0);
    }
    ForceDirectories(Root + "other");
    TStrangerProcess Stranger(Root + "other/" + ExtractFileName(Options.VideoEncoderFile));
    ASSERT_TRUE(Stranger.Started());
    F->MaxSideBySide = 2;
    WatchMessages([](TMessage& M) { return M.Msg != WM_AUTHOR_DVD; });
    int PagesAtWork = -1;
    bool ThirdStarted = true;
    std::set<int> Running;
    TestHooks::OnNextModal([&](TCustomForm* Form) {
        TestHooks::PumpUntil(
            [&] {
                return F->RunningMenuPages() == 2 && FileExists(Temp + "menu_back_0.m2v") &&
                       FileExists(Temp + "menu_back_1.m2v");
            },
            60000, "two pages' chains at work");
        PagesAtWork = F->RunningMenuPages();
        ThirdStarted = FileExists(Temp + "menu_2.bat") && FileExists(Temp + "menu_back_2.m2v");
        Running = Descendants("");
        Form->ModalResult = mrCancel;
    });
    F->PipelineCancelled = false;
    F->SetRunningState(true);
    TestHooks::ScriptMessageBoxes({});
    PostMessageA(F->Handle(), WM_BUILD_MENU_IMAGES, 0, 0);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->actBurn->Enabled() && F->RunningMenuPages() == 0; }, 60000,
                                     "the run's end"));
    EXPECT_EQ(PagesAtWork, 2);
    EXPECT_FALSE(ThirdStarted) << "a third page ran beside two";
    EXPECT_FALSE(Running.empty());
    EXPECT_TRUE(TestHooks::PumpUntil([] { return Descendants("").empty(); }, 10000, "the run's tools to end"));
    EXPECT_TRUE(Stranger.Alive()) << "another program's tool of the same name was ended";
    TestHooks::PumpPending();
    EXPECT_EQ(Handled[WM_AUTHOR_DVD], 0);
    EXPECT_EQ(Left(Temp), "");
    EXPECT_EQ(TestHooks::MessageBoxesShown().size(), 0u);
}

}  // namespace

namespace {

// The program started with a language file whose format texts are damaged: a
// stray "%", a placeholder of the wrong kind, one too many.
class BrokenTranslationE2E : public MainConvertE2E {
protected:
    void BeforeStart() override {
        WriteFileText(AppFolder + "langs/English.ini",
                      "[Quillmake]\r\nLanguageName=English\r\n"
                      "STR_PROCESS_lblWorking=Bitte warten 100% ...\r\n"
                      "IDS_main_MSG_ConverFileError=Fehler:(%d), weiter?\r\n"
                      "STR_MAIN_NoEncoder=%s %s fehlt\r\n"
                      "STR_MAIN_EncodingFinished=Fertig\r\n"
                      "[QZAPP_Filters]\r\nVideo=*.mp4\r\n");
    }
};

TEST_F(BrokenTranslationE2E, TheConversionRunsThroughWithTheEnglishTexts) {
    ASSERT_TRUE(MakeClip(Root + "src/a.mp4", 2));
    AddSource(Root + "src/a.mp4");
    WatchMessages([&](TMessage& M) {
        if (M.Msg == WM_BUILD_MENU_XML) {
            // The conversion is what this test is about: the run ends here.
            ForceDirectories(Temp + "VIDEO_TS");
            WriteFileText(Temp + "VIDEO_TS/VIDEO_TS.IFO", "x");
            frmProgressOther->ModalResult = mrOk;
            return false;
        }
        return true;
    });
    TestHooks::ScriptMessageBoxes({});
    F->actBurn->Execute();
    // The dialog closed by itself with the file done, its line in English; the
    // undamaged translation is kept.
    EXPECT_EQ(Options.DoneCount, 1);
    EXPECT_EQ(Options.FailedCount, 0);
    EXPECT_EQ(frmProgress->Caption(), "Fertig");
    EXPECT_EQ(frmProgress->lblWorking->Caption(), "Working on file 1 of 1: a.mp4");
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Handled[WM_BUILD_MENU_XML] == 1 && F->actBurn->Enabled(); }, 60000,
                                     "the menu pictures and the step dialog's end"));
    EXPECT_EQ(IDS_main_MSG_ConverFileError, "Conversion error:(%s), still continue?");
    EXPECT_EQ(STR_MAIN_NoEncoder, "The file \"%s\" couldn't be found.");
    EXPECT_EQ(TestHooks::MessageBoxesShown().size(), 0u);
}

}  // namespace
