// A key held on the button that starts a run, on a real X server: Enter held
// on Burn (pressed through XTEST, repeated by the server itself, let go after
// a second and a half) starts one run of a three-minute clip that nothing has
// converted ahead; the key's repeats reach none of the run's windows, so the
// run ends with its image and its finished box. A missing Xvfb, xdotool or
// run tool fails, naming its package.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ui_texts.h"
#include "tests/ui/production_fixture.h"
#include "tests/ui/x11_keymap.h"
#include "tests/ui/x11_program.h"

namespace {

class HeldEnterOnBurn : public ProductionRun {
protected:
    void SetUp() override {
        REQUIRE_PROGRAM("xdotool", "xdotool");
        REQUIRE_PROGRAM("Xvfb", "xvfb");
        RequireRunTools();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string Why;
        ASSERT_TRUE(Xvfb.Start(Why)) << Why;
        // The key's repeats are the test's subject.
        ASSERT_TRUE(xvfbtest::SetKeyRepeat(/*On=*/true));
        // Opened before the hooks' start, which would choose the headless screen.
        setenv("TESSARO_SCREEN", "x11", 1);
        ASSERT_TRUE(WinOpenScreen(Why)) << Why;
        ProductionRun::SetUp();
    }
    void TearDown() override {
        ProductionRun::TearDown();
        // The screen lets go of the X server before the server goes.
        WinShutdown();
        Xvfb.Stop();
    }
    xvfbtest::TXvfb Xvfb;
};

TEST_F(HeldEnterOnBurn, TheRunEndsWithItsImageAndItsFinishedBox) {
    const std::string Clip = Root + "src/clip.mp4";
    ASSERT_TRUE(MakeSmallClip(Clip, 180));
    F->AddMediaFile(Clip);
    ASSERT_EQ(F->lsvFiles->Items().Count(), 1);
    F->btnBurn->SetFocus();
    ASSERT_TRUE(TestHooks::PumpUntil(
        [&] { return F->btnBurn->Focused() && xvfbtest::OnScreen(F->Handle()) && xvfbtest::XFocusOn(F->Handle()); },
        30000, "the Burn button to have the keyboard's focus"))
        << "focused " << F->btnBurn->Focused() << ", on screen " << xvfbtest::OnScreen(F->Handle())
        << ", the server's focus on it " << xvfbtest::XFocusOn(F->Handle()) << ", enabled " << F->btnBurn->Enabled();
    std::unique_ptr<xvfbtest::TXdotoolOnItsOwn> Holder;
    const TRunResult R = RunBurn(600000, [&] {
        bool Taken = false;
        xvfbtest::TOnKeyDown Pressed(VK_RETURN, [&] { Taken = true; });
        Holder = std::make_unique<xvfbtest::TXdotoolOnItsOwn>(
            tooltest::ProgramPath("xdotool"),
            std::vector<std::string>{"keydown", "Return", "sleep", "1.5", "keyup", "Return"});
        // The run starts from the key's press, inside this loop.
        TestHooks::PumpUntil([&] { return Taken; }, 60000, "the key's press to reach the program");
    });
    Holder.reset();
    ASSERT_TRUE(R.Ended);
    std::string Boxes;
    for (const std::string& B : R.Boxes) Boxes += "\n  " + B;
    EXPECT_FALSE(R.Shown(STR_PROCESS_AbortEncoding)) << "the repeats pressed Cancel:" << Boxes;
    EXPECT_TRUE(R.Shown(IDS_Main_MSG_Finished)) << Boxes;
    std::vector<std::string> Images;
    for (const auto& E : std::filesystem::directory_iterator(RecorderDir)) Images.push_back(E.path().filename());
    EXPECT_EQ(Images.size(), 1u) << "no image, or more than one";
}

}  // namespace
