// The main window moved by another program (xdotool, as a placing or tiling
// window manager does) on an Xvfb of the test's own, with and without a
// window manager (openbox, which puts each window in a frame of its own): the
// window layer follows it, and its new size when it is sized so, and a click
// on the Settings button where it now is opens Settings. A missing Xvfb, xdotool or openbox fails, naming its package.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/win/winuser.h"
#include "skin/skin_manager.h"
#include "skin/skin_window.h"
#include "tests/ui/timed_steps.h"
#include "tests/ui/x11_program.h"
#include "ui/settings_wnd.h"

extern char** environ;

namespace {

using xvfbtest::CommandOutput;
using xvfbtest::PumpUntil;

class WindowMovedX11 : public xvfbtest::TProgramOnX11 {
protected:
    explicit WindowMovedX11(bool WithManager) : TProgramOnX11("tessaro_moved_x11"), Managed(WithManager) {}
    void PrepareAppFolder() override {
        if (!Managed) return;
        REQUIRE_PROGRAM("xprop", "x11-utils");
        StartOpenbox();
    }
    void SetUp() override {
        TProgramOnX11::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(ShowMainWindow([] {
            TSkinnedWindow* S = SkinManager ? SkinManager->FindSkinForm(frmMain->Handle()) : nullptr;
            return S && S->State == 1;
        }));
    }

    void MoveThenClickSettings() {
        RECT Before{};
        GetWindowRect(frmMain->Handle(), &Before);
        const std::string Window =
            CommandOutput("xdotool search --onlyvisible --name '^Tessaro$' 2>/dev/null | head -n 1");
        ASSERT_FALSE(Window.empty()) << "the main window is not found on the server";
        // Far enough that the button's old and new places do not overlap.
        const POINT To{Before.left > 300 ? 20 : Before.left + 300, Before.top > 200 ? 10 : Before.top + 200};
        ASSERT_EQ(Run({"windowmove", Window, std::to_string(To.x), std::to_string(To.y)}), 0);
        // The window layer follows (a manager's frame may add its border).
        RECT Now{};
        const bool Followed = PumpUntil(
            [&] {
                GetWindowRect(frmMain->Handle(), &Now);
                return Now.left >= To.x && Now.left <= To.x + 16 && Now.top >= To.y && Now.top <= To.y + 16;
            },
            20000);
        ASSERT_TRUE(Followed) << "the window layer has the window at " << Now.left << "," << Now.top << ", not at "
                              << To.x << "," << To.y;
        // Alone on the display the move keeps the size; a manager may size
        // the window as it likes, and the window layer follows that too.
        if (!Managed) {
            EXPECT_EQ(Now.right - Now.left, Before.right - Before.left);
            EXPECT_EQ(Now.bottom - Now.top, Before.bottom - Before.top);
        }

        // Sized by another program: the window layer takes the new size.
        const int W = Now.right - Now.left + 40, H = Now.bottom - Now.top + 30;
        ASSERT_EQ(Run({"windowsize", Window, std::to_string(W), std::to_string(H)}), 0);
        const bool Sized = PumpUntil(
            [&] {
                GetWindowRect(frmMain->Handle(), &Now);
                return Now.right - Now.left == W && Now.bottom - Now.top == H;
            },
            20000);
        ASSERT_TRUE(Sized) << "the window layer has the window " << Now.right - Now.left << "x" << Now.bottom - Now.top
                           << ", not " << W << "x" << H;

        // Settings opens from the button where it is now; the step closes it.
        bool Opened = false;
        TTimedSteps Steps(30, [&] {
            if (frmSettings && frmSettings->Showing()) {
                Opened = true;
                frmSettings->ModalResult = mrCancel;
            }
        });
        ASSERT_TRUE(ClickOn(frmMain->btnSettings));
        EXPECT_TRUE(PumpUntil([&] { return Opened && !frmSettings->Showing(); }, 30000))
            << "a click on the Settings button where it now is did not open Settings";
    }

    bool Managed;
};

class WindowMovedWithoutManager : public WindowMovedX11 {
protected:
    WindowMovedWithoutManager() : WindowMovedX11(/*WithManager=*/false) {}
};

class WindowMovedUnderOpenbox : public WindowMovedX11 {
protected:
    WindowMovedUnderOpenbox() : WindowMovedX11(/*WithManager=*/true) {}
};

TEST_F(WindowMovedWithoutManager, TheSettingsButtonIsClickedWhereItNowIs) { MoveThenClickSettings(); }

TEST_F(WindowMovedUnderOpenbox, TheSettingsButtonIsClickedWhereItNowIs) { MoveThenClickSettings(); }

}  // namespace
