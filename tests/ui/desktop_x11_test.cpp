// The program on a real X desktop.
// - A click made while the program is busy goes where X delivered it: Ctrl+O
//   and a click on the main window where the Open dialog will come up, read
//   only after the program goes on, open the dialog and leave it open. (Keys
//   go to the focus as the program reads them: typed with Ctrl+O, they reach
//   the dialog; see typing_across_windows_x11_test.) A button's release X
//   delivered to a window of ours destroyed since still lets go of the button.
// - On a 1920x1080 screen under openbox: the size the window manager gives
//   the main window is its size in the program, drawn to its edges;
//   maximizing fills the work area the manager tells (a panel takes the top);
//   windows carry X's conventions (WM_CLASS, _NET_WM_PID, WM_TRANSIENT_FOR
//   and the dialog type), an open menu or drop-down list is no window the
//   manager manages, and a click on the desktop beside the program closes an
//   open menu.
// - Under a window manager that does what a window asked before its mapping
//   only once it is mapped, the main window stays where it was centred.
// - When the screen shrinks (xrandr), the main window comes back within it,
//   and dialogs centred on a window hanging over its edge come up within it;
//   so it does when the work area or the monitors change in a screen of the
//   same size.
// A missing Xvfb, xdotool, openbox or xprop fails, naming its package.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/commctl/commctrl.h"
#include "platform/commctl/testhooks.h"
#include "platform/screen/headless.h"
#include "skin/skin_manager.h"
#include "skin/skin_window.h"
#include "tests/ui/timed_steps.h"
#include "tests/ui/x11_program.h"
#include "tests/ui/x11_root.h"
#include "ui/settings_wnd.h"

namespace {

using xvfbtest::CommandOutput;
using xvfbtest::PumpUntil;
using xvfbtest::Viewable;

POINT CentreOf(HWND H) {
    RECT R{};
    GetWindowRect(H, &R);
    return POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
}

bool SkinnedMainWindowShown() {
    TSkinnedWindow* S = SkinManager ? SkinManager->FindSkinForm(frmMain->Handle()) : nullptr;
    return S && S->State == 1;
}

class HeldInputX11 : public xvfbtest::TProgramOnX11 {
protected:
    HeldInputX11() : TProgramOnX11("tessaro_held_input_x11") {}
    void SetUp() override {
        TProgramOnX11::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(ShowMainWindow(SkinnedMainWindowShown));
        Seen = std::make_unique<xvfbtest::TInputSeen>();
    }
    void TearDown() override {
        Seen.reset();
        TestHookSetModalWindowHook(nullptr);
        TProgramOnX11::TearDown();
    }
    int SeenOf(TWinInputStep S, TWinInputKind K) const { return Seen->Of(S, K); }

    std::unique_ptr<xvfbtest::TInputSeen> Seen;
};

TEST_F(HeldInputX11, CtrlOAndAClickMeantForTheMainWindowLeaveTheOpenDialogOpen) {
    // Where the Open dialog's Cancel comes up (Ctrl+O opens it, read at once).
    POINT Cancel{};
    TestHookSetModalWindowHook([&](HWND Dialog) {
        Cancel = CentreOf(GetDlgItem(Dialog, IDCANCEL));
        EndDialog(Dialog, IDCANCEL);
    });
    ASSERT_EQ(Run({"key", "ctrl+o"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return Cancel.x != 0; }, 30000)) << "Ctrl+O did not open the Open dialog";
    ASSERT_TRUE(PumpUntil([] { return IsWindowEnabled(frmMain->Handle()) && xvfbtest::QueueEmpty(); }, 30000));

    // Busy: the keys and the click wait until the screen has handed them in.
    Seen->Forget();
    HWND Dialog = nullptr;
    TestHookSetModalWindowHook([&](HWND D) { Dialog = D; });
    ASSERT_EQ(Run({"key", "ctrl+o"}), 0);
    ASSERT_TRUE(MovePointerTo(Cancel));
    ASSERT_EQ(Run({"click", "1"}), 0);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (SeenOf(TWinInputStep::Arrived, TWinInputKind::ButtonUp) < 1 && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(SeenOf(TWinInputStep::Arrived, TWinInputKind::ButtonUp), 1) << "the click did not reach the program";

    // Going on: once the click is routed, the dialog must still be open.
    bool Decided = false, StayedOpen = false;
    TTimedSteps Steps(20, [&] {
        if (Decided || !Dialog) return;
        if (SeenOf(TWinInputStep::Delivered, TWinInputKind::ButtonUp) +
                SeenOf(TWinInputStep::Dropped, TWinInputKind::ButtonUp) <
            1)
            return;
        Decided = true;
        StayedOpen = IsWindow(Dialog) && IsWindowVisible(Dialog);
        if (StayedOpen) EndDialog(Dialog, IDCANCEL);
    });
    ASSERT_TRUE(PumpUntil([&] { return Decided && !(Dialog && IsWindow(Dialog)); }, 30000))
        << "Ctrl+O did not open the Open dialog";
    EXPECT_TRUE(StayedOpen) << "a click made before the dialog came up closed it";
    EXPECT_EQ(SeenOf(TWinInputStep::Dropped, TWinInputKind::ButtonDown), 1);
    EXPECT_EQ(SeenOf(TWinInputStep::Dropped, TWinInputKind::ButtonUp), 1);
}

// A button's release the server delivered to a window of ours destroyed since
// (its destroy not sent yet as the button went up) still lets go of the
// button: in the key state, and so in every later move's MK_LBUTTON.
TEST_F(HeldInputX11, AReleaseDeliveredToAWindowGoneSinceLetsGoOfTheButton) {
    auto Popup = [](int X, int Y) {
        return CreateWindowExW(0, u"Button", u"", WS_POPUP | WS_VISIBLE, X, Y, 100, 60, /*hWndParent=*/nullptr,
                               /*hMenu=*/nullptr, /*hInstance=*/nullptr, /*lpParam=*/nullptr);
    };
    HWND Pressed = Popup(900, 700), Gone = Popup(700, 700);
    ASSERT_TRUE(Pressed && Gone);
    ASSERT_TRUE(PumpUntil([&] { return xvfbtest::OnScreen(Pressed) && xvfbtest::OnScreen(Gone); }, 60000));
    const unsigned long PressedId = X11WindowId(WinCurrentScreen(), Pressed);
    const unsigned long GoneId = X11WindowId(WinCurrentScreen(), Gone);
    DestroyWindow(Gone);
    WinCurrentScreen()->Flush();
    Seen->Forget();
    const POINT At = CentreOf(Pressed);
    ASSERT_TRUE(xvfbtest::SendLeftButton(PressedId, PressedId, /*Press=*/true, At.x, At.y));
    ASSERT_TRUE(PumpUntil(
        [&] { return SeenOf(TWinInputStep::Delivered, TWinInputKind::ButtonDown) == 1 && xvfbtest::QueueEmpty(); },
        60000))
        << "the press did not reach the window";
    ASSERT_LT(GetAsyncKeyState(VK_LBUTTON), 0);
    ASSERT_LT(GetKeyState(VK_LBUTTON), 0);
    ASSERT_TRUE(xvfbtest::SendLeftButton(PressedId, GoneId, /*Press=*/false, At.x, At.y));
    EXPECT_TRUE(PumpUntil(
        [&] { return SeenOf(TWinInputStep::Dropped, TWinInputKind::ButtonUp) == 1 && xvfbtest::QueueEmpty(); },
        60000))
        << "the release did not reach the program";
    EXPECT_EQ(SeenOf(TWinInputStep::Delivered, TWinInputKind::ButtonUp), 0);
    EXPECT_GE(GetAsyncKeyState(VK_LBUTTON), 0) << "the button stays held";
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0) << "the button stays held in the thread's state";
    DestroyWindow(Pressed);
}

class DesktopUnderOpenbox : public xvfbtest::TProgramOnX11 {
protected:
    DesktopUnderOpenbox() : TProgramOnX11("tessaro_desktop_x11") { ScreenGeometry = "1920x1080x24"; }
    void PrepareAppFolder() override {
        REQUIRE_PROGRAM("xprop", "x11-utils");
        REQUIRE_PROGRAM("xwininfo", "x11-utils");
        StartOpenbox();
    }
    void SetUp() override {
        TProgramOnX11::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(ShowMainWindow(SkinnedMainWindowShown));
        MainId = X11WindowId(WinCurrentScreen(), frmMain->Handle());
        ASSERT_NE(MainId, 0u);
    }
    void TearDown() override {
        TestHookSetModalWindowHook(nullptr);
        xvfbtest::RemoveTopPanel();
        TProgramOnX11::TearDown();
    }
    static std::string Id(unsigned long X) { return std::to_string(X); }
    // xprop's line for a property of a window.
    static std::string Property(unsigned long X, const std::string& Name) {
        return CommandOutput("xprop -id " + Id(X) + " " + Name + " 2>/dev/null");
    }
    // The window ids in the manager's client list.
    static std::vector<unsigned long> ClientList() {
        std::vector<unsigned long> Ids;
        std::string Line = CommandOutput("xprop -root _NET_CLIENT_LIST 2>/dev/null");
        for (std::size_t At = Line.find("0x"); At != std::string::npos; At = Line.find("0x", At + 2))
            Ids.push_back(std::stoul(Line.substr(At), nullptr, 16));
        return Ids;
    }
    static bool OverrideRedirect(unsigned long X) {
        return CommandOutput("xwininfo -id " + Id(X) + " 2>/dev/null").find("Override Redirect State: yes") !=
               std::string::npos;
    }
    // The window's pixels on the server match its surface at the points.
    static bool DrawnWhole(HWND H, const std::vector<POINT>& Points, std::string& Why) {
        std::vector<uint32_t> Shown, Drawn;
        int SW = 0, SH = 0, DW = 0, DH = 0;
        const std::string Shot = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                 "/tessaro_desktop_x11_" + std::to_string(getpid()) + ".png";
        const bool Read = X11ReadBack(WinCurrentScreen(), H, Shown, SW, SH) && WinSaveWindowPng(H, Shot) &&
                          LoadPixelsPng(Shot, Drawn, DW, DH);
        std::remove(Shot.c_str());
        if (!Read) {
            Why = "the pixels could not be read";
            return false;
        }
        if (SW != DW || SH != DH) {
            Why = "the X window is " + std::to_string(SW) + "x" + std::to_string(SH) + ", the program's " +
                  std::to_string(DW) + "x" + std::to_string(DH);
            return false;
        }
        for (POINT P : Points)
            if (Shown[P.y * SW + P.x] != Drawn[P.y * DW + P.x]) {
                Why = "the pixel at " + std::to_string(P.x) + "," + std::to_string(P.y) + " is not the program's";
                return false;
            }
        return true;
    }

    unsigned long MainId = 0;
};

TEST_F(DesktopUnderOpenbox, TheSizeTheManagerGivesIsTheProgramsSizeDrawnWhole) {
    ASSERT_EQ(Run({"windowsize", Id(MainId), "1900", "1050"}), 0);
    RECT Now{};
    ASSERT_TRUE(PumpUntil(
        [&] {
            GetWindowRect(frmMain->Handle(), &Now);
            return Now.right - Now.left == 1900 && Now.bottom - Now.top == 1050;
        },
        20000))
        << "the program has the window " << Now.right - Now.left << "x" << Now.bottom - Now.top << ", not 1900x1050";
    // Near the far edges and the far corner, and well inside.
    const std::vector<POINT> Points = {{1896, 500}, {950, 1046}, {1896, 1046}, {1300, 1040}, {400, 300}};
    std::string Why;
    EXPECT_TRUE(PumpUntil([&] { return xvfbtest::QueueEmpty() && DrawnWhole(frmMain->Handle(), Points, Why); }, 20000))
        << Why;
    // A click far right reaches the window (the old size ended at 1292).
    std::atomic<HWND> Clicked{nullptr};
    WinSetInputHook([&](TWinInputStep S, TWinInputKind K, HWND Target) {
        if (S == TWinInputStep::Delivered && K == TWinInputKind::ButtonDown) Clicked = Target;
    });
    const POINT Far{Now.right - 6, Now.bottom - 6};
    ASSERT_TRUE(ClickAt(Far));
    EXPECT_TRUE(PumpUntil([&] { return Clicked.load() != nullptr; }, 20000))
        << "a click at " << Far.x << "," << Far.y << " was lost";
    WinSetInputHook(nullptr);
    EXPECT_EQ(GetAncestor(Clicked.load(), GA_ROOT), frmMain->Handle());
}

TEST_F(DesktopUnderOpenbox, MaximizingFillsTheWorkArea) {
    // A panel along the top: the manager's work area starts below it.
    ASSERT_TRUE(xvfbtest::AddTopPanel(40));
    RECT Work{};
    ASSERT_TRUE(PumpUntil(
        [&] {
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &Work, 0);
            return Work.top == 40;
        },
        20000))
        << "the program's work area is " << Work.left << "," << Work.top << " " << Work.right << "," << Work.bottom;
    EXPECT_EQ(Work.left, 0);
    EXPECT_EQ(Work.right, 1920);
    EXPECT_EQ(Work.bottom, 1080);

    ASSERT_TRUE(xvfbtest::AskManagerToMaximize(MainId));
    RECT Now{};
    EXPECT_TRUE(PumpUntil(
        [&] {
            GetWindowRect(frmMain->Handle(), &Now);
            return Now.left == Work.left && Now.top == Work.top && Now.right == Work.right &&
                   Now.bottom == Work.bottom;
        },
        20000))
        << "the maximized window is at " << Now.left << "," << Now.top << " " << Now.right << "," << Now.bottom;
    std::string Why;
    EXPECT_TRUE(PumpUntil(
        [&] {
            return xvfbtest::QueueEmpty() &&
                   DrawnWhole(frmMain->Handle(), {{1916, 500}, {960, 1036}, {1916, 1036}}, Why);
        },
        20000))
        << Why;
}

TEST_F(DesktopUnderOpenbox, WindowsKeepXsConventions) {
    EXPECT_EQ(Property(MainId, "WM_CLASS"), "WM_CLASS(STRING) = \"tessaro\", \"Tessaro\"");
    EXPECT_EQ(Property(MainId, "_NET_WM_PID"), "_NET_WM_PID(CARDINAL) = " + std::to_string(getpid()));
    EXPECT_EQ(Property(MainId, "WM_TRANSIENT_FOR").find("window id"), std::string::npos);

    // The Open dialog: a dialog of the main window.
    std::string DialogClass, DialogPid, Transient, Type;
    bool Listed = false;
    TestHookSetModalWindowHook([&](HWND Dialog) {
        const unsigned long X = X11WindowId(WinCurrentScreen(), Dialog);
        DialogClass = Property(X, "WM_CLASS");
        DialogPid = Property(X, "_NET_WM_PID");
        Transient = Property(X, "WM_TRANSIENT_FOR");
        Type = Property(X, "_NET_WM_WINDOW_TYPE");
        Listed = !ClientList().empty();
        EndDialog(Dialog, IDCANCEL);
    });
    frmMain->dlgOpen->Execute();
    EXPECT_EQ(DialogClass, "WM_CLASS(STRING) = \"tessaro\", \"Tessaro\"");
    EXPECT_EQ(DialogPid, "_NET_WM_PID(CARDINAL) = " + std::to_string(getpid()));
    char MainHex[32];
    std::snprintf(MainHex, sizeof MainHex, "0x%lx", MainId);
    EXPECT_EQ(Transient, std::string("WM_TRANSIENT_FOR(WINDOW): window id # ") + MainHex);
    EXPECT_EQ(Type, "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_TRUE(Listed);

    // The File menu's popup and a drop-down list: shown, and never in the
    // manager's list (a managed popup is shown only once the manager has
    // listed it).
    struct TPopupSeen {
        bool Shown = false, Override = false, Listed = true;
    };
    auto Look = [&](HWND Popup) {
        TPopupSeen S;
        const unsigned long X = X11WindowId(WinCurrentScreen(), Popup);
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(S.Shown = Viewable(X)) && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        S.Override = OverrideRedirect(X);
        const auto Ids = ClientList();
        S.Listed = std::find(Ids.begin(), Ids.end(), X) != Ids.end();
        return S;
    };
    TPopupSeen Menu;
    bool MenuLoop = false;
    TestHookSetModalWindowHook([&](HWND Popup) {
        MenuLoop = true;
        Menu = Look(Popup);
        EndMenu();
    });
    const POINT At = frmMain->ClientToScreen(POINT{20, 20});
    HMENU File = GetSubMenu(frmMain->mnuMain->Handle(), 0);
    ASSERT_TRUE(File);
    TrackPopupMenu(File, TPM_LEFTALIGN, At.x, At.y, 0, frmMain->Handle(), nullptr);
    ASSERT_TRUE(MenuLoop);
    EXPECT_TRUE(Menu.Shown);
    EXPECT_TRUE(Menu.Override);
    EXPECT_FALSE(Menu.Listed);

    HWND Combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 60, 120, 200,
                                 frmMain->Handle(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(Combo);
    for (const char16_t* Item : {u"one", u"two", u"three"})
        SendMessageW(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Item));
    SendMessageW(Combo, CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO Info{};
    Info.cbSize = sizeof Info;
    ASSERT_TRUE(GetComboBoxInfo(Combo, &Info));
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Info.hwndList) && xvfbtest::QueueEmpty(); }, 20000));
    const TPopupSeen List = Look(Info.hwndList);
    EXPECT_TRUE(List.Shown);
    EXPECT_TRUE(List.Override);
    EXPECT_FALSE(List.Listed);
    SendMessageW(Combo, CB_SHOWDROPDOWN, FALSE, 0);
    DestroyWindow(Combo);
}

// An open menu is a popup the manager leaves alone: only the pointer held
// while it is open tells it of a click on the desktop beside the program.
TEST_F(DesktopUnderOpenbox, AClickBesideEveryWindowOfTheProgramClosesAnOpenMenu) {
    RECT Main{};
    GetWindowRect(frmMain->Handle(), &Main);
    // The manager places the main window where it likes: a corner of the
    // screen it leaves free.
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    POINT Beside{-1, -1};
    for (const POINT Corner : {POINT{5, 5}, POINT{W - 6, 5}, POINT{5, H - 6}, POINT{W - 6, H - 6}})
        if (!PtInRect(&Main, Corner)) {
            Beside = Corner;
            break;
        }
    ASSERT_NE(Beside.x, -1) << "the main window covers every corner of the screen";
    HWND Popup = nullptr;
    TestHookSetModalWindowHook([&](HWND P) { Popup = P; });
    bool Clicked = false, GaveUp = false;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    TTimedSteps Steps(20, [&] {
        if (!Popup) return;
        if (!Clicked) {
            if (!Viewable(X11WindowId(WinCurrentScreen(), Popup))) return;
            Clicked = true;
            EXPECT_TRUE(ClickAt(Beside));
            return;
        }
        if (std::chrono::steady_clock::now() > Deadline) {
            GaveUp = true;
            EndMenu();
        }
    });
    const POINT At = frmMain->ClientToScreen(POINT{20, 20});
    HMENU File = GetSubMenu(frmMain->mnuMain->Handle(), 0);
    ASSERT_TRUE(File);
    TrackPopupMenu(File, TPM_LEFTALIGN, At.x, At.y, 0, frmMain->Handle(), nullptr);
    EXPECT_TRUE(Clicked) << "the menu did not come up";
    EXPECT_FALSE(GaveUp) << "a click beside the program left the menu open";
}

// Gives the test's X server a screen of W x H pixels through RandR, as xrandr
// does for a new monitor or resolution (a mode of that size is added once).
bool SetScreenSize(int W, int H) {
    const std::string Mode = std::to_string(W) + "x" + std::to_string(H);
    if (CommandOutput("xrandr 2>/dev/null").find("   " + Mode + " ") == std::string::npos) {
        char Add[256];
        std::snprintf(Add, sizeof Add,
                      "xrandr --newmode %s 60 %d %d %d %d %d %d %d %d >/dev/null 2>&1 && "
                      "xrandr --addmode screen %s >/dev/null 2>&1",
                      Mode.c_str(), W, W + 8, W + 16, W + 24, H, H + 1, H + 2, H + 3, Mode.c_str());
        if (std::system(Add) != 0) return false;
    }
    return std::system(("xrandr --output screen --mode " + Mode + " --fb " + Mode + " >/dev/null 2>&1").c_str()) == 0;
}

// The screen shrinks and grows again (xrandr): the program's screen size,
// the largest size a window may take and the work area follow each time.
TEST_F(DesktopUnderOpenbox, TheScreensSizeFollowsRandR) {
    REQUIRE_PROGRAM("xrandr", "x11-xserver-utils");
    const SIZE Sizes[] = {{1280, 1024}, {1920, 1080}};
    for (const SIZE S : Sizes) {
        SCOPED_TRACE(std::to_string(S.cx) + "x" + std::to_string(S.cy));
        ASSERT_TRUE(SetScreenSize(S.cx, S.cy)) << "xrandr could not give the screen that size";
        RECT Work{};
        EXPECT_TRUE(PumpUntil(
            [&] {
                SystemParametersInfoA(SPI_GETWORKAREA, 0, &Work, 0);
                return GetSystemMetrics(SM_CXSCREEN) == S.cx && GetSystemMetrics(SM_CYSCREEN) == S.cy &&
                       Work.right == S.cx && Work.bottom == S.cy;
            },
            20000))
            << "the program has a screen of " << GetSystemMetrics(SM_CXSCREEN) << "x" << GetSystemMetrics(SM_CYSCREEN)
            << " and a work area to " << Work.right << "," << Work.bottom;
        EXPECT_EQ(GetSystemMetrics(SM_CXMAXTRACK), S.cx + 12);
        EXPECT_EQ(GetSystemMetrics(SM_CYMAXTRACK), S.cy + 12);
    }
}

// The screen shrinks from 1920x1080 to 1024x768 (xrandr) under the program,
// without and with a window manager (openbox): the main window, centred
// before, comes back within the screen; moved partly off it afterwards, the
// dialogs centred on it (the Open dialog, a message box, the settings) still
// come up within the screen.
class ShrinkingScreen : public xvfbtest::TProgramOnX11, public ::testing::WithParamInterface<bool> {
protected:
    ShrinkingScreen() : TProgramOnX11("tessaro_shrinking_screen_x11") { ScreenGeometry = "1920x1080x24"; }
    void PrepareAppFolder() override {
        REQUIRE_PROGRAM("xrandr", "x11-xserver-utils");
        if (GetParam()) StartOpenbox();
    }
    void TearDown() override {
        TestHookSetModalWindowHook(nullptr);
        TProgramOnX11::TearDown();
    }
    static std::string Place(const RECT& R) {
        return std::to_string(R.right - R.left) + "x" + std::to_string(R.bottom - R.top) + "+" +
               std::to_string(R.left) + "+" + std::to_string(R.top);
    }
    static bool Within(const RECT& R, int W, int H) {
        return R.left >= 0 && R.top >= 0 && R.right <= W && R.bottom <= H;
    }
};

TEST_P(ShrinkingScreen, TheMainWindowAndTheDialogsCentredOnItStayWithinTheScreen) {
    ASSERT_TRUE(ShowMainWindow([] { return xvfbtest::QueueEmpty(); }));
    RECT Main{};
    GetWindowRect(frmMain->Handle(), &Main);
    ASSERT_FALSE(Within(Main, 1024, 768)) << "the main window at " << Place(Main) << " fits the smaller screen already";

    ASSERT_TRUE(SetScreenSize(1024, 768)) << "xrandr could not give the screen that size";
    EXPECT_TRUE(PumpUntil(
        [&] {
            GetWindowRect(frmMain->Handle(), &Main);
            return GetSystemMetrics(SM_CXSCREEN) == 1024 && Within(Main, 1024, 768) && xvfbtest::QueueEmpty();
        },
        20000))
        << "the main window stays at " << Place(Main) << " on a screen of " << GetSystemMetrics(SM_CXSCREEN) << "x"
        << GetSystemMetrics(SM_CYSCREEN);

    // Moved to hang over the right and bottom edges, as a user may leave it.
    const int W = Main.right - Main.left, H = Main.bottom - Main.top;
    frmMain->SetBounds(1024 - W / 2, 768 - H / 2, W, H);
    ASSERT_TRUE(PumpUntil(
        [&] {
            GetWindowRect(frmMain->Handle(), &Main);
            return Main.left == 1024 - W / 2 && Main.top == 768 - H / 2 && xvfbtest::QueueEmpty();
        },
        20000))
        << "the main window could not be moved over the edges; it is at " << Place(Main);

    // Each dialog's place as it comes up, read from the window layer.
    RECT Seen{};
    auto ReadAndEnd = [&](HWND D) {
        GetWindowRect(D, &Seen);
        EndDialog(D, IDCANCEL);
    };
    TestHookSetModalWindowHook(ReadAndEnd);
    frmMain->dlgOpen->Execute();
    EXPECT_TRUE(Within(Seen, 1024, 768)) << "the Open dialog comes up at " << Place(Seen);

    Seen = RECT{};
    MessageBoxW(frmMain->Handle(), u"The disc is finished.", u"Finished", MB_OK);
    EXPECT_TRUE(Within(Seen, 1024, 768)) << "a message box comes up at " << Place(Seen);
    TestHookSetModalWindowHook(nullptr);

    Seen = RECT{};
    TTimedSteps Steps(20, [&] {
        if (!frmSettings->Visible() || !xvfbtest::OnScreen(frmSettings->Handle())) return;
        GetWindowRect(frmSettings->Handle(), &Seen);
        frmSettings->ModalResult = mrCancel;
    });
    frmMain->actSettingsExecute(nullptr);
    Steps.Stop();
    EXPECT_TRUE(Within(Seen, 1024, 768)) << "the settings come up at " << Place(Seen);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ShrinkingScreen, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) {
                             return std::string(I.param ? "UnderOpenbox" : "WithoutAWindowManager");
                         });

// Two monitors side by side on one X screen (xrandr --setmonitor), the right
// one primary, no window manager: the main window and a box without an owner
// are centred on the primary monitor, not across the seam; the monitors are
// read where they are used, so a box follows the primary monitor to the left.
class TwoMonitors : public xvfbtest::TProgramOnX11 {
protected:
    TwoMonitors() : TProgramOnX11("tessaro_two_monitors_x11") { ScreenGeometry = "1920x1080x24"; }
    void PrepareAppFolder() override {
        REQUIRE_PROGRAM("xrandr", "x11-xserver-utils");
        ASSERT_TRUE(SetMonitors(/*RightPrimary=*/true));
    }
    static bool SetMonitors(bool RightPrimary) {
        const std::string Left = RightPrimary ? "left" : "'*left'", Right = RightPrimary ? "'*right'" : "right";
        return std::system(("xrandr --delmonitor left >/dev/null 2>&1; xrandr --delmonitor right >/dev/null 2>&1; "
                            "xrandr --setmonitor " +
                            Left +
                            " 960/254x1080/286+0+0 screen >/dev/null 2>&1 && "
                            "xrandr --setmonitor " +
                            Right + " 960/254x1080/286+960+0 none >/dev/null 2>&1")
                               .c_str()) == 0;
    }
    // Centred in the monitor from Left (960 wide, the screen's height), kept
    // inside it when larger.
    static void ExpectCentredOn(HWND H, int Left) {
        RECT R{};
        GetWindowRect(H, &R);
        const int W = R.right - R.left, Ht = R.bottom - R.top;
        EXPECT_EQ(R.left, std::max(Left, Left + (960 - W) / 2)) << "a window " << W << " wide";
        EXPECT_EQ(R.top, std::max(0, (1080 - Ht) / 2)) << "a window " << Ht << " tall";
    }
    // The place of a box without an owner, read as it comes up.
    static RECT BoxPlace() {
        RECT Box{};
        TestHookSetModalWindowHook([&](HWND B) {
            GetWindowRect(B, &Box);
            EndDialog(B, IDOK);
        });
        MessageBoxW(nullptr, u"The disc is finished.", u"Finished", MB_OK);
        TestHookSetModalWindowHook(nullptr);
        return Box;
    }
};

TEST_F(TwoMonitors, WindowsAreCentredOnThePrimaryMonitor) {
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    frmMain->Show();
    ASSERT_TRUE(PumpUntil([] { return frmMain->Showing(); }, 20000));
    ExpectCentredOn(frmMain->Handle(), 960);

    for (const bool RightPrimary : {true, false}) {
        SCOPED_TRACE(RightPrimary ? "the right one primary" : "the left one primary");
        ASSERT_TRUE(SetMonitors(RightPrimary));
        const RECT Box = BoxPlace();
        const int Left = RightPrimary ? 960 : 0;
        EXPECT_EQ((Box.left + Box.right) / 2, Left + 480) << "the box spans " << Box.left << " to " << Box.right;
        EXPECT_EQ((Box.top + Box.bottom) / 2, 540);
    }
}

// Monitors or the work area change inside a screen of unchanged size, no
// window manager: the main window, left where it hangs over the new edge,
// comes back within the work area of a monitor. Each row's change is undone
// before the next.
class DesktopChanges : public xvfbtest::TProgramOnX11 {
protected:
    DesktopChanges() : TProgramOnX11("tessaro_desktop_changes_x11") { ScreenGeometry = "1920x1080x24"; }
    void PrepareAppFolder() override {
        REQUIRE_PROGRAM("xrandr", "x11-xserver-utils");
        REQUIRE_PROGRAM("xprop", "x11-utils");
    }
};

TEST_F(DesktopChanges, TheMainWindowComesBackWithinTheWorkAreaOfAMonitor) {
    ASSERT_TRUE(ShowMainWindow([] { return xvfbtest::QueueEmpty(); }));
    RECT Main{};
    GetWindowRect(frmMain->Handle(), &Main);
    const int W = Main.right - Main.left, H = Main.bottom - Main.top;
    ASSERT_LT(W, 960);
    ASSERT_LT(H, 1080 - 200);
    const struct {
        const char* Name;
        POINT At;  // the main window's place before the change
        std::string Change, Undo;
        std::vector<RECT> Areas;  // the window lies within one of them after it
    } Cases[] = {
        {"a panel of 200 pixels at the bottom (_NET_WORKAREA)",
         {100, 1080 - H - 50},
         "xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '0, 0, 1920, 880'",
         "xprop -root -remove _NET_WORKAREA",
         {RECT{0, 0, 1920, 880}}},
        {"the screen split into two monitors (xrandr --setmonitor)",
         {960 - W / 2, 100},
         "xrandr --setmonitor left 960/254x1080/286+0+0 screen && "
         "xrandr --setmonitor right 960/254x1080/286+960+0 none",
         "xrandr --delmonitor left && xrandr --delmonitor right",
         {RECT{0, 0, 960, 1080}, RECT{960, 0, 1920, 1080}}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        frmMain->SetBounds(C.At.x, C.At.y, W, H);
        ASSERT_TRUE(PumpUntil(
            [&] {
                GetWindowRect(frmMain->Handle(), &Main);
                return Main.left == C.At.x && Main.top == C.At.y && xvfbtest::QueueEmpty();
            },
            20000))
            << "the main window could not be moved to " << C.At.x << "," << C.At.y;
        ASSERT_EQ(std::system((C.Change + " >/dev/null 2>&1").c_str()), 0);
        const auto Within = [&] {
            for (const RECT& A : C.Areas)
                if (Main.left >= A.left && Main.top >= A.top && Main.right <= A.right && Main.bottom <= A.bottom)
                    return true;
            return false;
        };
        EXPECT_TRUE(PumpUntil(
            [&] {
                GetWindowRect(frmMain->Handle(), &Main);
                return Within() && xvfbtest::QueueEmpty();
            },
            20000))
            << "the main window stays at " << Main.left << "," << Main.top << " to " << Main.right << ","
            << Main.bottom;
        ASSERT_EQ(std::system((C.Undo + " >/dev/null 2>&1").c_str()), 0);
    }
}

// Under a window manager that does what a window asked before its mapping only
// once it is mapped (restacking first, the place last), as a busy one does,
// the main window stays where the program centred it: the server's notices of
// the window before its mapping tell of the place before that.
class LateManager : public xvfbtest::TProgramOnX11 {
protected:
    LateManager() : TProgramOnX11("tessaro_late_manager_x11") { ScreenGeometry = "1920x1080x24"; }
    void PrepareAppFolder() override {
        std::string Why;
        ASSERT_TRUE(Manager.Start(Why)) << Why;
    }
    void TearDown() override {
        Manager.Stop();
        TProgramOnX11::TearDown();
    }

    xvfbtest::TLateManager Manager;
};

std::vector<RECT> gMainPlaces;
WNDPROC gMainProc = nullptr;

LRESULT CALLBACK RecordPlaces(HWND H, UINT Msg, WPARAM W, LPARAM L) {
    if (Msg == WM_WINDOWPOSCHANGED) {
        RECT R{};
        GetWindowRect(H, &R);
        gMainPlaces.push_back(R);
    }
    return CallWindowProcW(gMainProc, H, Msg, W, L);
}

TEST_F(LateManager, TheMainWindowStaysWhereItWasCentred) {
    const HWND Main = frmMain->Handle();
    gMainPlaces.clear();
    gMainProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(Main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordPlaces)));
    xvfbtest::TInputSeen Seen;
    frmMain->Show();
    ASSERT_TRUE(PumpUntil([&] { return Manager.Mapped() > 0 && xvfbtest::OnScreen(Main); }, 20000));
    // The pointer's moves come after every notice of the window: once the
    // window layer has taken one, it has taken those.
    const POINT Centre = CentreOf(Main);
    ASSERT_TRUE(MovePointerTo(POINT{5, 5}));
    ASSERT_TRUE(MovePointerTo(Centre));
    ASSERT_TRUE(PumpUntil([&] { return Seen.Routed(TWinInputKind::Move) > 0; }, 20000));
    SetWindowLongPtrW(Main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gMainProc));

    ASSERT_FALSE(gMainPlaces.empty());
    const RECT First = gMainPlaces.front();
    EXPECT_EQ(First.left, std::max<int>(0, (1920 - (First.right - First.left)) / 2));
    EXPECT_EQ(First.top, std::max<int>(0, (1080 - (First.bottom - First.top)) / 2));
    for (const RECT& R : gMainPlaces)
        EXPECT_TRUE(R.left == First.left && R.top == First.top)
            << "the main window was moved to " << R.left << "," << R.top << " after it was centred at " << First.left
            << "," << First.top;
    RECT Now{};
    GetWindowRect(Main, &Now);
    EXPECT_EQ(Now.left, First.left);
    EXPECT_EQ(Now.top, First.top);
}

LRESULT CALLBACK ThrowsOnWmApp(HWND H, UINT Msg, WPARAM W, LPARAM L) {
    if (Msg == WM_APP) throw std::runtime_error("thrown by a window procedure");
    return DefWindowProcW(H, Msg, W, L);
}

// A menu whose loop an exception leaves (a window procedure that throws from
// a message the loop hands it) lets go of the pointer it held, its popup is
// gone, and the next menu opens.
TEST_F(DesktopUnderOpenbox, AMenuLeftByAnExceptionLetsGoOfThePointer) {
    WNDCLASSW Class{};
    Class.lpfnWndProc = ThrowsOnWmApp;
    Class.lpszClassName = u"TessaroTestThrower";
    ASSERT_TRUE(RegisterClassW(&Class));
    HWND Thrower = CreateWindowExW(0, u"TessaroTestThrower", u"", WS_POPUP, 0, 0, 1, 1, /*hWndParent=*/nullptr,
                                   /*hMenu=*/nullptr, /*hInstance=*/nullptr, /*lpParam=*/nullptr);
    ASSERT_TRUE(Thrower);
    HWND Popup = nullptr;
    bool GrabbedWhileOpen = false;
    TestHookSetModalWindowHook([&](HWND P) {
        Popup = P;
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Viewable(X11WindowId(WinCurrentScreen(), P)) && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        GrabbedWhileOpen = xvfbtest::PointerGrabbedByAnother();
        PostMessageW(Thrower, WM_APP, 0, 0);
    });
    const POINT At = frmMain->ClientToScreen(POINT{20, 20});
    HMENU File = GetSubMenu(frmMain->mnuMain->Handle(), 0);
    ASSERT_TRUE(File);
    EXPECT_THROW(TrackPopupMenu(File, TPM_LEFTALIGN, At.x, At.y, 0, frmMain->Handle(), nullptr), std::runtime_error);
    EXPECT_TRUE(GrabbedWhileOpen) << "the open menu did not hold the pointer";
    EXPECT_TRUE(Popup && !IsWindow(Popup)) << "the menu's popup stayed";
    EXPECT_EQ(GetCapture(), nullptr);
    WinCurrentScreen()->Flush();
    EXPECT_FALSE(xvfbtest::PointerGrabbedByAnother()) << "the pointer stayed grabbed";

    bool Opened = false;
    TestHookSetModalWindowHook([&](HWND) {
        Opened = true;
        EndMenu();
    });
    TrackPopupMenu(File, TPM_LEFTALIGN, At.x, At.y, 0, frmMain->Handle(), nullptr);
    EXPECT_TRUE(Opened) << "no menu opens any more";
    DestroyWindow(Thrower);
}

}  // namespace
