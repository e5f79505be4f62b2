// The lines in which the menu and DVD-structure tools say why they failed, as
// the installed tools and our launchers print them, and the cause added to a
// step's message.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/ui_texts.h"
#include "pipeline/failure_cause.h"
#include "small_file_system.h"

namespace {

TEST(FailureCause, ToolFailureLinesAreTheToolsErrorsAndStartFailures) {
    struct TCase {
        const char* Line;
        bool Failure;
    };
    // Lines printed by mjpegtools, dvdauthor, spumux, our launchers and our
    // command processor.
    const TCase Cases[] = {
        {"**ERROR: [mpeg2enc] Could not read YUV4MPEG2 header: system error (failed read/write)!", true},
        {"**ERROR: [mplex] Unable to open file /tmp/w/menu_back_0.m2v for reading.", true},
        {"ERR:  2 opening XML file \"/tmp/w/dvd.xml\" -- No such file or directory", true},
        {"ERR: Cannot open file /tmp/w/menu_0.mpg", true},
        {"launcher: cannot run mpeg2enc: No such file or directory", true},
        {"launcher: cannot start spumux: Resource temporarily unavailable", true},
        {"/tmp/w/menu.bat:2: cannot run \"/app/plexora.dll\": Permission denied", true},
        {"   INFO: [mplex] mplex version 2.1.0 (2.2.7 $Date: 2012/11/17 01:55:16 $)", false},
        {"INFO: no default video format, must explicitly specify NTSC or PAL", false},
        {"WARN: Skipping sector, waiting for first VOBU...", false},
        {"STAT: Processing /tmp/w/0.mpg...", false},
        {"++ WARN: [mpeg2enc] Frame rate is not a standard rate", false},
        {"", false},
    };
    for (const TCase& C : Cases) EXPECT_EQ(IsToolFailureLine(C.Line), C.Failure) << C.Line;
}

TEST(FailureCause, TheCauseFollowsTheMessageAfterABlankLine) {
    EXPECT_EQ(WithCause("Burning failed.", "No space left on device: 9.00 MB needed, 4.00 MB free in /home/u/Videos"),
              "Burning failed.\n\nNo space left on device: 9.00 MB needed, 4.00 MB free in /home/u/Videos");
    EXPECT_EQ(WithCause("Burning failed.", ""), "Burning failed.");
}

// How a launcher or the command processor tells a tool's bad end, read back
// as the tool's file name and how it ended.
TEST(FailureCause, ToolEndLinesNameTheToolAndHowItEnded) {
    const struct {
        const char* Line;
        const char* End;
    } Cases[] = {
        {"launcher: ffmpeg ended by signal 9 (Killed)", "ffmpeg ended by signal 9 (Killed)"},
        {"launcher: mplex exited with code 1", "mplex exited with code 1"},
        {"/tmp/a b/~convert-0.bat:1: \"/opt/app dir/moxilon.dll\" exited with code 137",
         "moxilon.dll exited with code 137"},
        {"/tmp/w/menu.bat:4: \"/app/stillpress.dll\" ended by signal 6 (Aborted)",
         "stillpress.dll ended by signal 6 (Aborted)"},
        {"launcher: cannot run mpeg2enc: No such file or directory", ""},
        {"frame=  918 fps=459 q=2.0 size=    8192kB time=00:00:36.80 bitrate=1823.6kbits/s", ""},
        {"", ""},
    };
    for (const auto& C : Cases) EXPECT_EQ(ToolEndOfLine(C.Line), C.End) << C.Line;
}

class ToolRunDecision : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = std::filesystem::temp_directory_path() / ("tool run " + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(Dir);
        InitUITexts();  // no translation stays for the next test
    }
    std::string Write(const std::string& Name, const std::string& Bytes) {
        const std::string P = (Dir / Name).string();
        std::ofstream(P, std::ios::binary) << Bytes;
        return P;
    }
    std::filesystem::path Dir;
};

// The one decision: ended by itself with 0 and every output whole; else the
// first thing that is wrong, in the tool's own words where it gave them.
TEST_F(ToolRunDecision, ARunSucceedsOnlyWhenItEndedWithZeroAndLeftWholeOutputs) {
    const std::string Video = Write("menu_final_0.mpg", std::string("\0\0\1\xBA", 4) + std::string(4092, 'v'));
    const std::string Picture = Write("0.jpg", "\xFF\xD8picture\xFF\xD9");
    const std::string Missing = (Dir / "1.jpg").string();
    const std::string Mplex = "**ERROR: [mplex] Could not open silence.mp2";
    struct Case {
        const char* Name;
        bool Ended, Known, Killed;
        int Status;
        std::vector<std::string> Lines;
        std::vector<TToolOutput> Outputs;
        std::string Cause;
        std::string Warning = {};  // the last line its reader took for a warning
    };
    const std::string Damage = "Error while decoding stream #0:0: Invalid data found when processing input";
    const std::vector<Case> Cases = {
        {"succeeded", true, true, false, 0, {}, {{Video, TOutputKind::ProgramStream, "menu video"}}, ""},
        {"exit 0 without its output",
         true,
         true,
         false,
         0,
         {},
         {{Missing, TOutputKind::Jpeg, "thumbnail"}},
         "no thumbnail written: " + Missing},
        {"the first output that is wrong",
         true,
         true,
         false,
         0,
         {},
         {{Picture, TOutputKind::Jpeg, "thumbnail"}, {Picture, TOutputKind::ProgramStream, "title"}},
         "the title " + Picture + " is not whole"},
        {"tool failed and said why",
         true,
         true,
         false,
         1 << 8,
         {Mplex, "launcher: mplex exited with code 1", "/w/menu.bat:2: \"/app/plexora.dll\" exited with code 1"},
         {{Video, TOutputKind::ProgramStream, "menu video"}},
         "mplex exited with code 1: " + Mplex,
         "a warning before its failure line"},
        // The converter past its error rate says no failure line: its last
        // warning says why.
        {"tool failed and said only its warnings",
         true,
         true,
         false,
         69 << 8,
         {"launcher: ffmpeg exited with code 69", "/w/~convert-0.bat:1: \"/app/moxilon.dll\" exited with code 69"},
         {{Video, TOutputKind::ProgramStream, "title"}},
         "ffmpeg exited with code 69: " + Damage,
         Damage},
        {"tool killed, its output there",
         true,
         true,
         false,
         (128 + 9) << 8,
         {"launcher: dvdauthor ended by signal 9 (Killed)", "/w/x.bat:1: \"/app/authora.dll\" exited with code 137"},
         {{Video, TOutputKind::File, "DVD structure"}},
         "dvdauthor ended by signal 9 (Killed)"},
        {"a tool that cannot start",
         true,
         true,
         false,
         127 << 8,
         {"launcher: cannot run ffmpeg: No such file or directory",
          "/w/~convert-0.bat:1: \"/app/moxilon.dll\" exited with code 127"},
         {},
         "launcher: cannot run ffmpeg: No such file or directory"},
        {"the batch itself killed", true, true, false, SIGKILL, {}, {}, "menu.bat ended by signal 9 (Killed)"},
        {"a code without any line", true, true, false, 3 << 8, {}, {}, "menu.bat exited with code 3"},
        {"ended by this program", true, true, true, SIGKILL, {}, {}, "menu.bat was ended by this program"},
        {"status unknown", true, false, false, 0, {}, {}, "how menu.bat ended is not known"},
        {"still running", false, false, false, 0, {}, {}, "menu.bat has not ended"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TToolRun Run;
        Run.Name = "menu.bat";
        for (const std::string& L : C.Lines) Run.Note(L);
        Run.Ended = C.Ended;
        Run.EndKnown = C.Known;
        Run.Killed = C.Killed;
        Run.EndStatus = C.Status;
        Run.LastWarning = C.Warning;
        EXPECT_EQ(ToolRunFailure(Run, C.Outputs), C.Cause);
    }
}

// A cause that tells of a full file system says what is free there.
TEST_F(ToolRunDecision, AFullFileSystemIsToldWithWhatIsFree) {
    const std::string Full = "Error writing trailer of /w/0.mpg: " + std::string(std::strerror(ENOSPC));
    // A file system of its own, whose free space nothing else changes.
    TSmallFileSystem Small(Dir.string(), 64);
    if (!Small.Mounted()) GTEST_SKIP() << "this system lets no user mount a file system in a namespace of its own";
    const std::filesystem::path Dir = Small.Path();
    std::ofstream(Dir / "some", std::ios::binary) << std::string(5000, 's');
    struct statvfs Fs {};
    ASSERT_EQ(statvfs(Dir.c_str(), &Fs), 0);
    const std::string Free = "; " + std::to_string(Fs.f_bavail * Fs.f_frsize) + " bytes free in ";
    EXPECT_EQ(FreeSpaceNote(Full, Dir.string() + "/"), Free + Dir.string());
    EXPECT_EQ(FreeSpaceNote("Error opening output file", Dir.string()), "");
    EXPECT_EQ(FreeSpaceNote(Full + ": 1.00 MB more needed, 0.00 MB free in /w", Dir.string()), "");
    TToolRun Run;
    Run.Name = "menu.bat";
    Run.Note("**ERROR: [mplex] " + std::string(std::strerror(ENOSPC)));
    Run.Ended = Run.EndKnown = true;
    Run.EndStatus = 1 << 8;
    // The tool's own words say enough: the run's exit code adds nothing.
    EXPECT_EQ(ToolRunFailure(Run, {}, Dir.string()),
              "**ERROR: [mplex] " + std::string(std::strerror(ENOSPC)) + Free + Dir.string());
}

// The causes are the language's texts: each is told in its words, with the
// values where the translation puts them, and a note of what is free, in
// either of its wordings, is not told twice.
TEST_F(ToolRunDecision, CausesAreToldInTheLanguagesWords) {
    IDS_Cause_NoOutputWritten = "%1:s fehlt (%0:s)";
    IDS_Cause_OutputEmpty = "%s %s ist leer";
    IDS_Cause_OutputNotWhole = "%s %s ist unvollst\xC3\xA4ndig";
    IDS_Cause_RunNotEnded = "%s l\xC3\xA4uft noch";
    IDS_Cause_RunEndedByProgram = "%s wurde von diesem Programm beendet";
    IDS_Cause_RunEndNotKnown = "unbekannt, wie %s endete";
    IDS_Cause_SpaceFree = "frei sind %s in %s";
    IDS_Cause_SpaceNeeded = "es fehlen %s, frei sind %s in %s";
    const std::string Empty = Write("0.mpg", "");
    const std::string Cut = Write("1.mpg", "cut");
    const std::string Missing = (Dir / "2.jpg").string();
    const struct {
        const char* Name;
        bool Ended, Known, Killed;
        std::vector<TToolOutput> Outputs;
        std::string Cause;
    } Cases[] = {
        {"no output",
         true,
         true,
         false,
         {{Missing, TOutputKind::Jpeg, "Vorschaubild"}},
         Missing + " fehlt (Vorschaubild)"},
        {"empty output", true, true, false, {{Empty, TOutputKind::File, "Titel"}}, "Titel " + Empty + " ist leer"},
        {"cut output",
         true,
         true,
         false,
         {{Cut, TOutputKind::ProgramStream, "Titel"}},
         "Titel " + Cut + " ist unvollst\xC3\xA4ndig"},
        {"not ended", false, false, false, {}, "menu.bat l\xC3\xA4uft noch"},
        {"ended by this program", true, true, true, {}, "menu.bat wurde von diesem Programm beendet"},
        {"end not known", true, false, false, {}, "unbekannt, wie menu.bat endete"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TToolRun Run;
        Run.Name = "menu.bat";
        Run.Ended = C.Ended;
        Run.EndKnown = C.Known;
        Run.Killed = C.Killed;
        EXPECT_EQ(ToolRunFailure(Run, C.Outputs), C.Cause);
    }
    const std::string Full = "Error writing trailer of /w/0.mpg: " + std::string(std::strerror(ENOSPC));
    const std::string Note = FreeSpaceNote(Full, Dir.string() + "/");
    EXPECT_EQ(Note.rfind("; frei sind ", 0), 0u) << Note;
    EXPECT_EQ(Note.substr(Note.size() - Dir.string().size() - 4), " in " + Dir.string()) << Note;
    for (const std::string& Told : {Full + Note, Full + ": es fehlen 1.00 MB, frei sind 0 bytes in /w"})
        EXPECT_EQ(FreeSpaceNote(Told, Dir.string()), "") << Told;
}

}  // namespace
