// Under a real X server (Xvfb): a skinned check box stored as the main window
// stores its boxes toggles on a click of the X pointer (xdotool). A missing
// Xvfb or xdotool fails the test, naming its package.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "controls/skinned/sc_controls.h"
#include "platform/classlib/forms.h"
#include "platform/classlib/threads.h"
#include "platform/win/winscreen.h"
#include "tests/platform/xvfb_server.h"
#include "tests/require_tool.h"

namespace {

// The check box gets a Height of 19 here; after the form is shown, the pump waits until the box
// reports that height and the form is showing, and only then is its position taken.
const char* const FormText = R"(object frmBoxes: TForm
  Left = 100
  Top = 120
  Caption = 'skinned x11'
  ClientHeight = 80
  ClientWidth = 260
  Font.Height = -11
  Font.Name = 'Tahoma'
  object chkCreateNoMenuDVD: TscCheckBox
    Left = 20
    Top = 20
    Width = 161
    Height = 19
    UIStyle = WinXP
    AutoSize = True
    Transparent = True
    Caption = 'Create DVD without menu'
  end
end
)";

TEST(SkinnedX11, APointerClickTogglesTheBox) {
    REQUIRE_PROGRAM("xdotool", "xdotool");
    REQUIRE_PROGRAM("Xvfb", "xvfb");
    const std::string Xdotool = tooltest::ProgramPath("xdotool");
    xvfbtest::TXvfb Xvfb;
    // DISPLAY as the caller had it, or empty when it was unset, so that it can be put back or
    // removed after Xvfb has been stopped.
    const char* Given = std::getenv("DISPLAY");
    std::string Saved = Given ? Given : "", Why;
    ASSERT_TRUE(Xvfb.Start(Why)) << Why;
    // The screen is chosen by TESSARO_SCREEN before WinStartup; if the x11 screen could not open
    // the display, another screen is current, and the test shuts both down before failing.
    setenv("TESSARO_SCREEN", "x11", 1);
    WinStartup();
    if (std::string(WinCurrentScreen()->Name()) != "x11") {
        WinShutdown();
        Xvfb.Stop();
        FAIL() << "the X display of Xvfb could not be opened";
    }
    FormsStartup();
    RegisterSkinnedControls();
    auto* F = new TForm(Application);
    ReadFormText(F, FormText, "frmBoxes.frm");
    auto* Box = dynamic_cast<TscCheckBox*>(F->FindComponent("chkCreateNoMenuDVD"));
    ASSERT_NE(Box, nullptr);
    int Clicks = 0;
    Box->OnClick = [&](TObject*) { ++Clicks; };
    F->Show();
    // Runs the message loop until Done is true or Ms milliseconds have passed, waiting up to 20 ms
    // for input between rounds; running out of time is not a failure by itself, since the checks
    // after it report it.
    auto PumpFor = [](int Ms, const std::function<bool()>& Done) {
        auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        while (!Done() && std::chrono::steady_clock::now() < End) {
            Application->ProcessMessages();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    };
    PumpFor(2000, [&] { return Box->Height() == 19 && F->Showing(); });
    // Seven pixels in from the box's left edge at half its height, e.g. (7, 9) for a height of 19,
    // turned into screen coordinates for xdotool.
    POINT P = Box->ClientToScreen(POINT{7, Box->Height() / 2});
    EXPECT_EQ(xvfbtest::MovePointer(Xdotool, P.x, P.y), 0);
    EXPECT_EQ(xvfbtest::RunXdotool(Xdotool, {"click", "1"}), 0);
    PumpFor(5000, [&] { return Clicks != 0; });
    EXPECT_EQ(Clicks, 1);
    EXPECT_TRUE(Box->Checked());
    F->Free();
    FormsShutdown();
    WinShutdown();
    Xvfb.Stop();
    if (Saved.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", Saved.c_str(), 1);
}

}  // namespace
