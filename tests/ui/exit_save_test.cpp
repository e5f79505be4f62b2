// Saving at exit where the program folder refuses the write (a full file
// system, a read-only one): the class library's error box says why, the
// program still ends in order, and the settings and language files are left
// byte for byte as they were.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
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
        ASSERT_TRUE(Fs.Mounted()) << "no tmpfs in a namespace of its own here";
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

}  // namespace
