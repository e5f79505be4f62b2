// Saving at exit where the program folder refuses the write (a full file
// system, a read-only one): the class library's error box says why, the
// program still ends in order, and the settings and language files are left
// byte for byte as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/ui_texts.h"
#include "platform/classlib/testhooks.h"
#include "platform/classlib/threads.h"
#include "platform/rtl/sysutils.h"
#include "platform/classlib/forms.h"
#include "small_file_system.h"
#include "temp_folder.h"
#include "ui/main_form.h"
#include "ui/program.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

std::set<std::string> Names(const std::string& Folder) {
    std::set<std::string> R;
    for (const auto& E : fs::recursive_directory_iterator(Folder)) R.insert(E.path().string().substr(Folder.size()));
    return R;
}

// Fills the file system that holds Folder until it refuses more bytes.
void Fill(const std::string& Folder) {
    std::ofstream Out(Folder + "filler", std::ios::binary);
    const std::string Block(64 * 1024, 'x');
    while (Out.write(Block.data(), static_cast<std::streamsize>(Block.size())) && Out.flush()) {
    }
}

class ExitSave : public ::testing::Test {
protected:
    void SetUp() override {
        Root = Scratch.Slashed();
        setenv("XDG_DATA_HOME", (Root + "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Root + "config").c_str(), 1);
        TestHooks::Start();
    }
    void TearDown() override {
        EXPECT_TRUE(TThread::WaitForAllEnded(5000));
        TestHooks::Stop();
    }
    TTempFolder Scratch{"tessaro_exit_save"};
    std::string Root;
};

TEST_F(ExitSave, ARefusedWriteShowsTheBoxAndKeepsTheFiles) {
    const char* const Files[] = {"config.ini", "options.ini", "langs/English.ini"};
    const struct {
        const char* Name;
        bool ReadOnly;  // else full
        int Error;
    } Cases[] = {
        {"full", false, ENOSPC},
        {"read-only", true, EROFS},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A first run in an ordinary folder writes the files as the program does.
        const std::string Plain = Root + C.Name + "-plain/";
        ForceDirectories(Plain + "langs");
        ASSERT_TRUE(ProgramStartup(Plain));
        ProgramShutdown();
        ASSERT_TRUE(TestHooks::MessageBoxesShown().empty());

        const std::string Mount = Root + C.Name + "-mount";
        ForceDirectories(Mount);
        TSmallFileSystem Fs(Mount, 1024);
        if (!Fs.Mounted()) GTEST_SKIP() << "this system lets no user mount a file system in a namespace of its own";
        const std::string App = Fs.Path() + "/";
        fs::copy(Plain, App, fs::copy_options::recursive);
        std::vector<std::string> Before;
        for (const char* F : Files) Before.push_back(ReadFile(App + F));
        if (C.ReadOnly)
            ASSERT_TRUE(Fs.MakeReadOnly());
        else
            Fill(App);
        const std::set<std::string> NamesBefore = Names(App);

        ASSERT_TRUE(ProgramStartup(App));
        Options.Quality = 1234;  // the settings differ from the file
        TestHooks::ScriptMessageBoxes({IDOK, IDOK});
        // Closed as the user closes it: the language choice goes to config.ini,
        // which the first run did not hold yet.
        frmMain->Show();
        ASSERT_TRUE(TestHooks::PumpUntil([] { return frmMain->Showing(); }, 3000, "the main window to show"));
        frmMain->Close();
        TestHooks::PumpPending();
        EXPECT_TRUE(Application->Terminated()) << "the refused write stopped the closing";
        ProgramShutdown();  // returns: no exception leaves the shut-down

        const auto& Boxes = TestHooks::MessageBoxesShown();
        ASSERT_EQ(Boxes.size(), 2u);
        const std::string Reason = std::string(": ") + std::strerror(C.Error) + ".";
        EXPECT_EQ(Boxes[0].Text, "Unable to write to " + App + "config.ini" + Reason);
        EXPECT_EQ(Boxes[1].Text, "Unable to write to " + App + "options.ini" + Reason);
        EXPECT_EQ(TestHooks::UnexpectedMessageBoxes(), 0);
        for (size_t I = 0; I < std::size(Files); ++I) EXPECT_EQ(ReadFile(App + Files[I]), Before[I]) << Files[I];
        EXPECT_EQ(Names(App), NamesBefore);  // no half-written file left beside them
        TestHooks::ScriptMessageBoxes({});
    }
}

// The value of Key in Section, read line by line.
std::string ValueIn(const std::string& Path, const std::string& Section, const std::string& Key) {
    std::istringstream In(ReadFile(Path));
    std::string Line, Current;
    while (std::getline(In, Line)) {
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (Line.size() >= 2 && Line.front() == '[' && Line.back() == ']') {
            Current = Line.substr(1, Line.size() - 2);
        } else if (Current == Section && Line.rfind(Key + "=", 0) == 0) {
            return Line.substr(Key.size() + 1);
        }
    }
    return "";
}

// Replaces the line that starts with Start+"=" (none: drops it).
void SetLine(const std::string& Path, const std::string& Key, const std::string* Value) {
    std::istringstream In(ReadFile(Path));
    std::string Line, Out;
    while (std::getline(In, Line)) {
        if (Line.rfind(Key + "=", 0) == 0) {
            if (!Value) continue;
            Line = Key + "=" + *Value + "\r";
        }
        Out += Line + "\n";
    }
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Out;
}

// A first start and end in Folder, so that it holds the files as the program writes them.
void FirstRun(const std::string& Folder) {
    ForceDirectories(Folder + "langs");
    ASSERT_TRUE(ProgramStartup(Folder));
    ProgramShutdown();
    ASSERT_TRUE(TestHooks::MessageBoxesShown().empty());
}

// A translator's line the program cannot fill in is shown in English, said
// once on standard error, and still the translator's after the program ends.
TEST_F(ExitSave, ATranslationTheProgramCannotUseStaysInTheFile) {
    const std::string App = Root + "app/";
    FirstRun(App);
    const std::string Lang = App + "langs/English.ini";
    const std::string Damaged = "Datei %d von %d: %z";
    SetLine(Lang, "STR_PROCESS_lblWorking", &Damaged);
    const std::string Before = ReadFile(Lang);
    ASSERT_NE(Before.find("STR_PROCESS_lblWorking=" + Damaged + "\r\n"), std::string::npos);

    testing::internal::CaptureStderr();
    ASSERT_TRUE(ProgramStartup(App));
    const std::string Shown = STR_PROCESS_lblWorking;
    frmMain->Show();
    ASSERT_TRUE(TestHooks::PumpUntil([] { return frmMain->Showing(); }, 3000, "the main window to show"));
    frmMain->Close();
    TestHooks::PumpPending();
    ProgramShutdown();
    const std::string Told = testing::internal::GetCapturedStderr();

    EXPECT_EQ(Shown, "Working on file %d of %d: %s");
    EXPECT_EQ(ValueIn(Lang, "Quillmake", "STR_PROCESS_lblWorking"), Damaged);
    EXPECT_TRUE(ReadFile(Lang) == Before) << "the file changed";
    EXPECT_TRUE(TestHooks::MessageBoxesShown().empty());
    // Once, naming the file, the key with the line as read, and the English text.
    const std::string Entry =
        "  STR_PROCESS_lblWorking=" + Damaged + "\n    does not take the values of \"" + Shown + "\"\n";
    EXPECT_EQ(Told, "tessaro: " + Lang +
                        ": texts the program cannot fill in are shown in English, and kept in the file as they are:\n" +
                        Entry);
}

// The files the program writes at its end, as a user may keep them: a file
// without a write bit is read-only, a link leads to the file written, a link
// that leads nowhere stays so, and another user's file stays theirs.
TEST_F(ExitSave, AFileTheUserKeepsIsKeptAtTheEnd) {
    enum TKind { ReadOnly, Link, Dangling, OtherOwner };
    const struct {
        const char* Name;
        const char* File;
        TKind Kind;
        const char* Refused;  // the box's reason; null: written
    } Cases[] = {
        {"read-only settings", "options.ini", ReadOnly, "Permission denied"},
        {"read-only language", "langs/English.ini", ReadOnly, "Permission denied"},
        {"settings through a link", "options.ini", Link, nullptr},
        {"language through a link", "langs/English.ini", Link, nullptr},
        {"settings through a dangling link", "options.ini", Dangling, "the link leads to "},
        {"another user's settings", "options.ini", OtherOwner, nullptr},
        {"another user's language", "langs/English.ini", OtherOwner, nullptr},
    };
    const uid_t Other = 4321;
    int Row = 0;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        if (C.Kind == OtherOwner && geteuid() != 0) {
            std::printf("skipped \"%s\": only root can give a file to another user\n", C.Name);
            continue;
        }
        TestHooks::ScriptMessageBoxes({});
        const std::string App = Root + "keep" + std::to_string(Row++) + "/";
        FirstRun(App);
        const bool Language = std::string(C.File) == "langs/English.ini";
        std::string Real = App + C.File;
        const std::string Kept = Root + "kept" + std::to_string(Row) + ".ini";
        // The language file must be written at the end: a text is missing from it.
        if (Language) SetLine(Real, "STR_OK", nullptr);
        if (C.Kind == Link || C.Kind == Dangling) {
            ASSERT_EQ(::rename(Real.c_str(), Kept.c_str()), 0);
            ASSERT_EQ(::symlink(Kept.c_str(), Real.c_str()), 0);
            Real = Kept;
            // Gone once the program has started: the start reads nothing of it.
        }
        if (C.Kind == ReadOnly) {
            ASSERT_EQ(::chmod(Real.c_str(), 0444), 0);
        }
        if (C.Kind == OtherOwner) {
            ASSERT_EQ(::chown(Real.c_str(), Other, Other), 0);
        }
        struct stat Was {};
        ASSERT_EQ(::stat(Real.c_str(), &Was), 0);
        const std::string Before = ReadFile(Real);
        TestHooks::ScriptMessageBoxes({IDOK});

        ASSERT_TRUE(ProgramStartup(App));
        if (C.Kind == Dangling) {
            ASSERT_EQ(::unlink(Kept.c_str()), 0);
        }
        Options.Quality = 1234;
        frmMain->Show();
        ASSERT_TRUE(TestHooks::PumpUntil([] { return frmMain->Showing(); }, 3000, "the main window to show"));
        frmMain->Close();
        TestHooks::PumpPending();
        ProgramShutdown();

        const auto& Boxes = TestHooks::MessageBoxesShown();
        if (C.Refused) {
            ASSERT_EQ(Boxes.size(), 1u);
            const std::string Reason =
                C.Kind == Dangling ? C.Refused + Kept + ": " + std::strerror(ENOENT) : std::string(C.Refused);
            EXPECT_EQ(Boxes[0].Text, "Unable to write to " + App + C.File + ": " + Reason + ".");
        } else {
            EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text;
        }
        if (C.Kind == Link || C.Kind == Dangling) {
            struct stat L {};
            ASSERT_EQ(::lstat((App + C.File).c_str(), &L), 0);
            EXPECT_TRUE(S_ISLNK(L.st_mode)) << "the link was replaced by a file";
        }
        if (C.Kind == Dangling) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(Kept))) << "a file was made where the link leads";
            continue;
        }
        struct stat Is {};
        ASSERT_EQ(::stat(Real.c_str(), &Is), 0);
        EXPECT_EQ(Is.st_mode, Was.st_mode);
        EXPECT_EQ(Is.st_uid, Was.st_uid);
        EXPECT_EQ(Is.st_gid, Was.st_gid);
        if (C.Refused) {
            EXPECT_TRUE(ReadFile(Real) == Before) << "the file changed";
        } else if (Language) {
            EXPECT_EQ(ValueIn(Real, "Quillmake", "STR_OK"), "OK");
        } else {
            EXPECT_EQ(ValueIn(Real, "QZOptions", "Quality"), "1234");
        }
    }
}

// The exit box runs a message loop after the run's queues are gone: a step's
// message still waiting for the window is dropped, not handled by a run that
// is no more.
TEST_F(ExitSave, NoStepMessageReachesTheWindowAfterItsRunIsGone) {
    const std::string App = Root + "steps/";
    FirstRun(App);
    ASSERT_EQ(::chmod((App + "options.ini").c_str(), 0444), 0);  // the end's write is refused: the box comes
    ASSERT_TRUE(ProgramStartup(App));
    Options.Quality = 1234;
    frmMain->Show();
    ASSERT_TRUE(TestHooks::PumpUntil([] { return frmMain->Showing(); }, 3000, "the main window to show"));
    frmMain->Close();
    TestHooks::PumpPending();
    // Waiting when the window goes, as a file that ended during the close leaves them.
    for (UINT Msg :
         {WM_CONVERT_NEXT, WM_BUILD_MENU_IMAGES, WM_BUILD_MENU_XML, WM_BUILD_MENU_VIDEO, WM_AUTHOR_DVD, WM_BURN_DISC})
        ASSERT_TRUE(PostMessageA(frmMain->Handle(), Msg, 0, 0));
    // The box is shown for real, so its loop handles what is waiting, then OK.
    bool BoxLoopRan = false;
    TestHooks::OnNextModalWindow([&](HWND Box) {
        BoxLoopRan = true;
        PostMessageA(Box, WM_COMMAND, IDOK, 0);
    });
    ProgramShutdown();
    EXPECT_TRUE(BoxLoopRan);
    const auto& Boxes = TestHooks::MessageBoxesShown();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Unable to write to " + App + "options.ini: Permission denied.");
}

}  // namespace
