// Input goes where the X server delivered it. A click or a key made on a
// step's box while the program is busy, and read only after that box has
// gone and a finished box came up in its place, is dropped: it never closes
// the finished box. The program is held busy by the modal hook itself: it
// runs xdotool and waits until the screen has handed the input in, then ends
// the step's box, so the input is read once the finished box is up. Also:
// the descriptors the X screen opens are not inherited by the programs the
// tools' runs start. Starts its own Xvfb; a missing Xvfb or xdotool fails,
// naming its package.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/commctl/commctrl.h"
#include "platform/commctl/testhooks.h"
#include "platform/screen/screen.h"
#include "platform/win/winscreen.h"
#include "platform/win/winuser.h"
#include "tests/platform/xvfb_server.h"
#include "../win/win_test_util.h"

using namespace xvfbtest;

namespace {

// The descriptors open now.
std::vector<int> OpenDescriptors() {
    std::vector<int> Fds;
    for (const auto& E : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int Fd = std::atoi(E.path().filename().c_str());
        if (fcntl(Fd, F_GETFD) >= 0) Fds.push_back(Fd);
    }
    return Fds;
}

// What became of the screen's input, by step and kind.
std::array<std::array<std::atomic<int>, 6>, 3> Seen;
int SeenOf(TWinInputStep S, TWinInputKind K) { return Seen[static_cast<int>(S)][static_cast<int>(K)].load(); }
void ForgetSeen() {
    for (auto& Row : Seen)
        for (auto& C : Row) C = 0;
}

class X11InputDelivery : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        REQUIRE_PROGRAM("Xvfb", "xvfb");
        REQUIRE_PROGRAM("xdotool", "xdotool");
        Xvfb = new TXvfb;
        std::string Why;
        ASSERT_TRUE(Xvfb->Start(Why)) << Why;
        setenv("TESSARO_SCREEN", "x11", 1);
        const std::vector<int> Before = OpenDescriptors();
        WinStartup();
        ASSERT_STREQ(WinCurrentScreen()->Name(), "x11");
        for (int Fd : OpenDescriptors())
            if (std::find(Before.begin(), Before.end(), Fd) == Before.end() && !(fcntl(Fd, F_GETFD) & FD_CLOEXEC))
                Inherited.push_back(Fd);
        WinSetInputHook([](TWinInputStep S, TWinInputKind K, HWND) { ++Seen[static_cast<int>(S)][static_cast<int>(K)]; });
    }
    static void TearDownTestSuite() {
        WinSetInputHook(nullptr);
        TestHookSetModalWindowHook(nullptr);
        WinShutdown();
        delete Xvfb;
        Xvfb = nullptr;
    }
    void SetUp() override {
        if (!Xvfb) GTEST_SKIP();
        ASSERT_STREQ(WinCurrentScreen()->Name(), "x11");
        Xdotool = tooltest::ProgramPath("xdotool");
    }
    int Run(const std::vector<std::string>& Args) { return RunXdotool(Xdotool, Args); }

    static TXvfb* Xvfb;
    static std::vector<int> Inherited;
    std::string Xdotool;
};
TXvfb* X11InputDelivery::Xvfb = nullptr;
std::vector<int> X11InputDelivery::Inherited;

TEST_F(X11InputDelivery, TheScreensDescriptorsAreNotInherited) {
    EXPECT_TRUE(Inherited.empty()) << Inherited.size() << " descriptor(s) the X screen opened, the first "
                                   << (Inherited.empty() ? -1 : Inherited[0]) << ", would be inherited";
}

POINT CentreOf(HWND H) {
    RECT R{};
    GetWindowRect(H, &R);
    return POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
}

// The finished box's result when the test, not the input, closes it.
constexpr INT_PTR ClosedByTheTest = 4242;
HWND FinishedBox = nullptr;
TWinInputKind AwaitedUp = TWinInputKind::ButtonUp;
void CALLBACK CloseOnceInputIsRouted(HWND, UINT, UINT_PTR, DWORD) {
    const int Routed = SeenOf(TWinInputStep::Delivered, AwaitedUp) + SeenOf(TWinInputStep::Dropped, AwaitedUp);
    if (FinishedBox && IsWindow(FinishedBox) && Routed >= 1) EndDialog(FinishedBox, ClosedByTheTest);
}

TEST_F(X11InputDelivery, InputMeantForAStepsBoxDoesNotCloseTheBoxThatReplacesIt) {
    // Where the finished box's button will be.
    POINT Button{};
    TestHookSetModalWindowHook([&](HWND Top) {
        Button = CentreOf(GetDlgItem(Top, IDOK));
        EndDialog(Top, IDOK);
    });
    MessageBoxW(nullptr, u"The disc is finished.", u"Finished", MB_OK);
    ASSERT_NE(Button.x, 0);

    const struct {
        const char* Name;
        bool Click;  // a click on the step's Cancel, else an Escape
    } Cases[] = {{"a click on Cancel", true}, {"an Escape", false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        ForgetSeen();
        AwaitedUp = C.Click ? TWinInputKind::ButtonUp : TWinInputKind::KeyUp;
        bool Arrived = false;
        TestHookSetModalWindowHook([&](HWND Step) {
            // The step's Cancel where the finished box's button will be.
            const POINT Cancel = CentreOf(GetDlgItem(Step, IDCANCEL));
            RECT R{};
            GetWindowRect(Step, &R);
            SetWindowPos(Step, nullptr, R.left + Button.x - Cancel.x, R.top + Button.y - Cancel.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            WinCurrentScreen()->Flush();
            // Busy from here until the step's box has gone.
            if (C.Click)
                Arrived = MovePointer(Xdotool, Button.x, Button.y) == 0 && Run({"click", "1"}) == 0;
            else
                Arrived = Run({"key", "Escape"}) == 0;
            const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (Arrived && SeenOf(TWinInputStep::Arrived, AwaitedUp) < 1) {
                if (std::chrono::steady_clock::now() > Deadline) Arrived = false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EndDialog(Step, IDOK);
        });
        EXPECT_EQ(MessageBoxW(nullptr, u"Burning the disc", u"Step", MB_OKCANCEL), IDOK);
        ASSERT_TRUE(Arrived) << "the input did not reach the program";

        FinishedBox = nullptr;
        TestHookSetModalWindowHook([](HWND Top) { FinishedBox = Top; });
        const UINT_PTR Timer = SetTimer(nullptr, 0, 20, CloseOnceInputIsRouted);
        const int Answer = MessageBoxW(nullptr, u"The disc is finished.", u"Finished", MB_OK);
        KillTimer(nullptr, Timer);
        EXPECT_EQ(Answer, ClosedByTheTest) << "the input meant for the step's box closed the finished box";
        const TWinInputKind Down = C.Click ? TWinInputKind::ButtonDown : TWinInputKind::KeyDown;
        EXPECT_EQ(SeenOf(TWinInputStep::Delivered, Down) + SeenOf(TWinInputStep::Delivered, AwaitedUp), 0);
        EXPECT_EQ(SeenOf(TWinInputStep::Dropped, Down), 1);
        EXPECT_EQ(SeenOf(TWinInputStep::Dropped, AwaitedUp), 1);
    }
    TestHookSetModalWindowHook(nullptr);
}

}  // namespace
