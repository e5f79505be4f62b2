// The help viewer entry as the help loader binds and calls it.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/help/htmlhelp.h"
#include "platform/system/module.h"
#include "platform/system/shell.h"
#include "sys_test_util.h"

using namespace systest;

namespace {

const std::string kTool = SYS_TESTTOOL;

class HtmlHelp : public ::testing::Test {
protected:
    void SetUp() override {
        InitHtmlHelp();
        ::mkdir((Tmp.Path + "bin").c_str(), 0755);
        MakeFakeOpener(Tmp.Path + "bin/", kTool);
        ::setenv("PATH", (Tmp.Path + "bin").c_str(), 1);
        ::setenv("SYS_OPENER_LOG", Log.c_str(), 1);
    }
    // Binds the entry the way the loader does: system folder + "/HHCTRL.OCX".
    THtmlHelpAProc Bind() {
        char dir[256];
        UINT n = GetSystemDirectoryA(dir, 255);
        std::string path = std::string(dir, n) + "/HHCTRL.OCX";
        HMODULE m = LoadLibraryA(path.c_str());
        if (!m) return nullptr;
        return reinterpret_cast<THtmlHelpAProc>(GetProcAddress(m, "HtmlHelpA"));
    }
    TEnvGuard Env{{"PATH", "SYS_OPENER_LOG"}};
    TTempDir Tmp;
    std::string Log = Tmp.Path + "opener.log";
};

TEST_F(HtmlHelp, OpensAnExistingHelpFileInTheViewer) {
    THtmlHelpAProc entry = Bind();
    ASSERT_NE(entry, nullptr);
    DWORD cookie = 0;
    entry(nullptr, nullptr, HH_INITIALIZE, reinterpret_cast<DWORD_PTR>(&cookie));
    EXPECT_NE(cookie, 0u);
    std::string file = Tmp.Path + "English_help.chm";
    WriteText(file, "help");
    ::chmod(file.c_str(), 0755);  // even an executable help file is only ever opened
    struct TCase {
        std::string Arg;
    };
    const TCase cases[] = {{file}, {file + "::/topic.htm>main"}, {file + ">main"}};
    for (const auto& c : cases) {
        ::unlink(Log.c_str());
        EXPECT_EQ(entry(nullptr, c.Arg.c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << c.Arg;
        EXPECT_EQ(WaitForText(Log), "[" + file + "]\n") << c.Arg;
    }
}

TEST_F(HtmlHelp, AMissingHelpFileStartsNothing) {
    THtmlHelpAProc entry = Bind();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(nullptr, (Tmp.Path + "missing_help.chm").c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(entry(nullptr, nullptr, HH_DISPLAY_TOPIC, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A file that exists, opened after them: the viewer's log holds its line alone.
    const std::string witness = Tmp.Path + "witness.chm";
    WriteText(witness, "help");
    EXPECT_EQ(entry(nullptr, witness.c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
    EXPECT_EQ(WaitForText(Log), "[" + witness + "]\n");
}

TEST_F(HtmlHelp, WithoutAViewerTheModuleIsNotInstalled) {
    ::setenv("PATH", (Tmp.Path + "nothing").c_str(), 1);
    EXPECT_EQ(Bind(), nullptr);  // the loader then raises its "not installed" message
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    std::string file = Tmp.Path + "x.chm";
    WriteText(file, "help");
    EXPECT_EQ(HtmlHelpA(nullptr, file.c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
}

}  // namespace

namespace {

// xdg-open as a shell script: notes its argument, then answers as told.
class DesktopViewer : public HtmlHelp {
protected:
    void Standin(const std::string& Then) {
        const std::string Opener = Tmp.Path + "bin/xdg-open";
        // It holds none of the test's output streams, even while it stays.
        WriteText(Opener, "#!/bin/sh\nexec >/dev/null 2>&1\nprintf '%s\\n' \"$1\" >> '" + Log + "'\n" + Then + "\n");
        ::chmod(Opener.c_str(), 0755);
    }
};

TEST_F(DesktopViewer, TellsWhetherXdgOpenHandedTheTargetOn) {
    struct TCase {
        const char* Name;
        std::string Then;
        DWORD Answer;
    };
    const TCase Cases[] = {
        {"handed on", "exit 0", static_cast<DWORD>(ERROR_SUCCESS)},
        {"no viewer for it", "exit 3", static_cast<DWORD>(ERROR_OPEN_FAILED)},
        {"the viewer failed", "exit 4", static_cast<DWORD>(ERROR_OPEN_FAILED)},
        // On a plain desktop xdg-open runs the browser itself and stays (here
        // until the test lets it go).
        {"still running",
         "while [ ! -e '" + Tmp.Path + "go' ] && [ -d '" + Tmp.Path + "' ]; do /bin/sleep 0.1; done; echo done > '" +
             Tmp.Path + "gone'",
         static_cast<DWORD>(ERROR_SUCCESS)},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        ::unlink(Log.c_str());
        Standin(C.Then);
        EXPECT_EQ(OpenInDesktopViewer("mailto:someone@example.org"), C.Answer);
        EXPECT_EQ(ReadText(Log), "mailto:someone@example.org\n");
    }
    // The viewer that stayed is let go, and has gone before the folder goes.
    WriteText(Tmp.Path + "go", "");
    EXPECT_EQ(WaitForText(Tmp.Path + "gone"), "done\n");
    // The help entry passes the answer on.
    Standin("exit 4");
    const std::string File = Tmp.Path + "English_help.html";
    WriteText(File, "<html></html>");
    EXPECT_EQ(HtmlHelpA(nullptr, File.c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPEN_FAILED));

    ::setenv("PATH", (Tmp.Path + "nothing").c_str(), 1);
    EXPECT_EQ(OpenInDesktopViewer("https://example.org/"), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
}

TEST_F(DesktopViewer, AFailureAfterTheAnswerIsStillTold) {
    // xdg-open still looking for a browser when the answer is due, and failing
    // once the test lets it.
    std::mutex Lock;
    std::vector<std::string> Told;
    SetViewerLateFailureHandler([&](const std::string& Target) {
        std::lock_guard<std::mutex> G(Lock);
        Told.push_back(Target);
    });
    Standin("while [ ! -e '" + Tmp.Path + "go' ] && [ -d '" + Tmp.Path + "' ]; do /bin/sleep 0.1; done; exit 3");
    EXPECT_EQ(OpenInDesktopViewer("https://example.org/"), static_cast<DWORD>(ERROR_SUCCESS));
    {
        std::lock_guard<std::mutex> G(Lock);
        EXPECT_TRUE(Told.empty());
    }
    WriteText(Tmp.Path + "go", "");
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        {
            std::lock_guard<std::mutex> G(Lock);
            if (!Told.empty() || std::chrono::steady_clock::now() > Deadline) break;
        }
        ::usleep(10000);
    }
    SetViewerLateFailureHandler(nullptr);
    std::lock_guard<std::mutex> G(Lock);
    EXPECT_EQ(Told, std::vector<std::string>{"https://example.org/"});
}

}  // namespace
