// Input injected through the headless screen: hit testing, activation by
// click, double clicks, capture, keys and typed text, focus, mouse tracking,
// close requests and dropped files.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/system/shell.h"
#include "platform/win/winscreen.h"
#include "platform/win/winuser.h"
#include "win_test_util.h"

using namespace wintest;

namespace {

class WinInput : public ::testing::Test {
protected:
    void SetUp() override {
        WinStartup();
        Screen = WinHeadlessScreen();
        ASSERT_NE(Screen, nullptr);
        RegisterRecorder();
        Top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 100, 100, 400, 300);
        Child = Make(WS_CHILD | WS_VISIBLE, Top, 20, 20, 100, 50);
        ClientToScreen(Top, &Origin);  // client origin of Top on the screen
        PumpPending();
        Log().clear();
    }
    void TearDown() override {
        ReleaseCapture();
        for (HWND h : Made)
            if (IsWindow(h)) DestroyWindow(h);
        PumpPending();
    }
    HWND Make(DWORD style, HWND parent, int x, int y, int w, int h, DWORD ex = 0) {
        HWND hw = CreateWindowExW(ex, u"Recorder", u"In", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
        Made.push_back(hw);
        return hw;
    }
    POINT InChild(int x, int y) { return POINT{Origin.x + 20 + x, Origin.y + 20 + y}; }
    std::vector<TLogEntry> Of(HWND h, const std::vector<UINT>& keep) {
        std::vector<TLogEntry> out;
        for (auto& e : Log())
            if (e.Hwnd == h && std::find(keep.begin(), keep.end(), e.Msg) != keep.end()) out.push_back(e);
        return out;
    }
    THeadlessScreen* Screen = nullptr;
    HWND Top = nullptr, Child = nullptr;
    POINT Origin{0, 0};
    std::vector<HWND> Made;
};

TEST_F(WinInput, ClicksGoToTheWindowUnderTheMouse) {
    Screen->Click(InChild(5, 7));
    PumpPending();
    auto msgs = Of(Child, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_SETCURSOR, WM_NCHITTEST});
    ASSERT_GE(msgs.size(), 4u);
    EXPECT_EQ(MessagesOf(Child, {WM_LBUTTONDOWN, WM_LBUTTONUP}), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    for (auto& e : Of(Child, {WM_LBUTTONDOWN})) {
        EXPECT_EQ(GET_X_LPARAM(e.LParam), 5);
        EXPECT_EQ(GET_Y_LPARAM(e.LParam), 7);
        EXPECT_TRUE(e.WParam & MK_LBUTTON);
    }
    EXPECT_TRUE(MessagesOf(Top, {WM_LBUTTONDOWN}).empty());

    // A second click in time on a CS_DBLCLKS window is a double click.
    Log().clear();
    Screen->DoubleClick(InChild(50, 30));
    PumpPending();
    EXPECT_EQ(MessagesOf(Child, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));

    // A disabled child passes the click to its parent.
    Log().clear();
    EnableWindow(Child, FALSE);
    Screen->Click(InChild(5, 5));
    PumpPending();
    EXPECT_TRUE(MessagesOf(Child, {WM_LBUTTONDOWN}).empty());
    auto parent = Of(Top, {WM_LBUTTONDOWN});
    ASSERT_EQ(parent.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(parent[0].LParam), 25);
    EnableWindow(Child, TRUE);

    // Clicks on the frame come as non-client messages with the hit code.
    Log().clear();
    Screen->Click(POINT{100 + 1, 100 + 150});
    PumpPending();
    auto nc = Of(Top, {WM_NCLBUTTONDOWN});
    ASSERT_EQ(nc.size(), 1u);
    EXPECT_EQ(static_cast<LRESULT>(nc[0].WParam), HTLEFT);
}

TEST_F(WinInput, PendingMouseMovesMerge) {
    Screen->MouseMove(InChild(1, 1));
    Screen->MouseMove(InChild(2, 2));
    Screen->MouseMove(InChild(3, 4));
    PumpPending();
    auto moves = Of(Child, {WM_MOUSEMOVE});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(moves[0].LParam), 3);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].LParam), 4);
    // A press between moves keeps them apart.
    Log().clear();
    Screen->MouseMove(InChild(5, 5));
    Screen->MouseDown(InChild(5, 5));
    Screen->MouseMove(InChild(8, 8));
    Screen->MouseUp(InChild(8, 8));
    PumpPending();
    EXPECT_EQ(MessagesOf(Child, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}),
              (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
}

TEST_F(WinInput, ClickActivatesAnInactiveWindow) {
    HWND other = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 600, 100, 200, 200);
    PumpPending();
    ASSERT_EQ(GetActiveWindow(), other);
    Log().clear();
    Screen->Click(InChild(3, 3));
    PumpPending();
    EXPECT_EQ(GetActiveWindow(), Top);
    auto ma = Of(Child, {WM_MOUSEACTIVATE});
    ASSERT_EQ(ma.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(ma[0].WParam), Top);
    auto act = Of(Top, {WM_ACTIVATE});
    ASSERT_EQ(act.size(), 1u);
    EXPECT_EQ(LOWORD(act[0].WParam), WA_CLICKACTIVE);
    EXPECT_EQ(MessagesOf(Child, {WM_LBUTTONDOWN}).size(), 1u);
}

TEST_F(WinInput, CaptureTakesTheMouseEverywhere) {
    SetCapture(Child);
    EXPECT_EQ(GetCapture(), Child);
    Screen->MouseMove(POINT{Origin.x + 300, Origin.y + 200});
    PumpPending();
    auto moves = Of(Child, {WM_MOUSEMOVE});
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(GET_X_LPARAM(moves.back().LParam), 280);
    EXPECT_EQ(GET_Y_LPARAM(moves.back().LParam), 180);
    EXPECT_TRUE(MessagesOf(Top, {WM_MOUSEMOVE}).empty());
    Log().clear();
    ReleaseCapture();
    EXPECT_EQ(MessagesOf(Child, {WM_CAPTURECHANGED}).size(), 1u);
    Screen->MouseMove(POINT{Origin.x + 301, Origin.y + 200});
    PumpPending();
    EXPECT_TRUE(MessagesOf(Child, {WM_MOUSEMOVE}).empty());
    EXPECT_FALSE(MessagesOf(Top, {WM_MOUSEMOVE}).empty());
}

TEST_F(WinInput, KeysGoToTheFocusAndTypeCharacters) {
    SetFocus(Child);
    EXPECT_EQ(GetFocus(), Child);
    Log().clear();
    Screen->KeyPress('A');
    Screen->KeyDown(VK_SHIFT);
    Screen->KeyPress('B');
    Screen->KeyPress('2');
    Screen->KeyUp(VK_SHIFT);
    Screen->TypeText("é€𝄞");
    PumpPending();
    std::u16string typed;
    for (auto& e : Of(Child, {WM_CHAR})) typed.push_back(static_cast<char16_t>(e.WParam));
    EXPECT_EQ(typed, u"aB@é€𝄞");
    auto keys = Of(Child, {WM_KEYDOWN, WM_KEYUP});
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys[0].Msg, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(keys[0].WParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);

    // With Alt held keys are system keys, and Alt+F4 closes the top-level window.
    Log().clear();
    Screen->KeyDown(VK_MENU);
    Screen->KeyPress(VK_F4);
    Screen->KeyUp(VK_MENU);
    PumpPending();
    EXPECT_FALSE(MessagesOf(Child, {WM_SYSKEYDOWN}).empty());
    EXPECT_FALSE(IsWindow(Top));
}

// Shift, Ctrl and Alt come in key messages as their generic keys, as Windows
// posts them, whichever side was pressed; the key state keeps the side as
// well, and the generic key stays down while either side is.
TEST_F(WinInput, ShiftCtrlAndAltAreGenericInMessagesAndKeepTheirSideInTheKeyState) {
    const struct {
        int Side, Other, Generic;
    } Cases[] = {
        {VK_LSHIFT, VK_RSHIFT, VK_SHIFT}, {VK_RSHIFT, VK_LSHIFT, VK_SHIFT}, {VK_LCONTROL, VK_RCONTROL, VK_CONTROL},
        {VK_RCONTROL, VK_LCONTROL, VK_CONTROL}, {VK_LMENU, VK_RMENU, VK_MENU}, {VK_RMENU, VK_LMENU, VK_MENU},
    };
    SetFocus(Child);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Side);
        Log().clear();
        Screen->KeyDown(C.Side);
        PumpPending();
        EXPECT_LT(GetKeyState(C.Side), 0);
        EXPECT_LT(GetKeyState(C.Generic), 0);
        EXPECT_GE(GetKeyState(C.Other), 0);
        EXPECT_LT(GetAsyncKeyState(C.Side), 0);
        EXPECT_LT(GetAsyncKeyState(C.Generic), 0);
        EXPECT_GE(GetAsyncKeyState(C.Other), 0);
        Screen->KeyPress(C.Other);
        PumpPending();
        EXPECT_LT(GetKeyState(C.Generic), 0) << "let go with the other side";
        EXPECT_LT(GetAsyncKeyState(C.Generic), 0) << "let go with the other side";
        Screen->KeyUp(C.Side);
        PumpPending();
        for (int Vk : {C.Side, C.Generic}) {
            EXPECT_GE(GetKeyState(Vk), 0) << Vk << " still held";
            EXPECT_GE(GetAsyncKeyState(Vk), 0) << Vk << " still held";
        }
        const auto Keys = Of(Child, {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP});
        ASSERT_EQ(Keys.size(), 4u);
        for (const auto& K : Keys) EXPECT_EQ(K.WParam, static_cast<WPARAM>(C.Generic));
    }
}

// Alt pressed and let go alone is a system key's press and release, which
// takes the menu bar (SC_KEYMENU to the top-level window) when its press
// reached the window; let go after another key (also a layout switch, Alt
// held first: a key of no code, which posts nothing), or with a key held as
// it went down (Shift+Alt switches layouts), its release is a plain one (let go in
// another window, it reaches none: see the held keys below). A menu's loop that takes Alt's press
// to end itself leaves the release no menu to open, also after an Alt whose
// chord the window manager took (its Alt+F4 on a dialog: the focus moved and
// only Alt's press and release reached us).
TEST_F(WinInput, AltLetGoAloneIsASystemKeyUp) {
    enum TAround { Nothing, AKey, ALayoutSwitch, ShiftHeld, LoopTakesPress, LoopAfterTakenChord };
    const struct {
        const char* Name;
        int Alt;
        TAround Around;
        UINT Up;
        bool TakesMenu;
    } Cases[] = {
        {"left Alt alone", VK_LMENU, Nothing, WM_SYSKEYUP, true},
        {"right Alt alone", VK_RMENU, Nothing, WM_SYSKEYUP, true},
        {"Alt+F", VK_LMENU, AKey, WM_KEYUP, false},
        {"Alt held, a layout switch pressed", VK_LMENU, ALayoutSwitch, WM_KEYUP, false},
        {"Shift held, Alt pressed and let go", VK_LMENU, ShiftHeld, WM_KEYUP, false},
        {"a menu's loop took Alt's press", VK_LMENU, LoopTakesPress, WM_SYSKEYUP, false},
        {"a menu's loop took Alt's press after a chord the window manager took", VK_LMENU, LoopAfterTakenChord,
         WM_SYSKEYUP, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        SetForegroundWindow(Top);
        SetFocus(Child);
        PumpPending();
        HWND Other = nullptr;
        if (C.Around == LoopAfterTakenChord) {
            // Alt's press reaches the focus; its chord's key goes to the
            // window manager, which closes the window that had the focus.
            Other = Make(WS_POPUP | WS_VISIBLE, nullptr, 700, 500, 200, 150);
            SetForegroundWindow(Other);
            SetFocus(Other);
            Screen->KeyDown(C.Alt);
            PumpPending();
            DestroyWindow(Other);
            Other = nullptr;
            SetForegroundWindow(Top);
            SetFocus(Child);
            Screen->KeyUp(C.Alt);
            PumpPending();
        }
        Log().clear();
        if (C.Around == ShiftHeld) Screen->KeyDown(VK_LSHIFT);
        Screen->KeyDown(C.Alt);
        if (C.Around == LoopTakesPress || C.Around == LoopAfterTakenChord) {
            // As a menu's loop does: Alt's press ends it, undispatched.
            MSG M{};
            ASSERT_TRUE(PeekMessageW(&M, /*hWnd=*/nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
            EXPECT_EQ(M.message, static_cast<UINT>(WM_SYSKEYDOWN));
        }
        PumpPending();
        if (C.Around == AKey) Screen->KeyPress('F');
        if (C.Around == ALayoutSwitch) Screen->KeyDown(0);
        Screen->KeyUp(C.Alt);
        if (C.Around == ShiftHeld) Screen->KeyUp(VK_LSHIFT);
        PumpPending();
        const auto Downs = Of(Child, {WM_KEYDOWN, WM_SYSKEYDOWN});
        const bool LoopTook = C.Around == LoopTakesPress || C.Around == LoopAfterTakenChord;
        const auto AltDown = std::find_if(Downs.begin(), Downs.end(),
                                          [](const TLogEntry& E) { return E.WParam == static_cast<WPARAM>(VK_MENU); });
        if (LoopTook) {
            EXPECT_EQ(AltDown, Downs.end()) << "the loop's Alt press was dispatched";
        } else {
            ASSERT_NE(AltDown, Downs.end());
            EXPECT_EQ(AltDown->Msg, static_cast<UINT>(WM_SYSKEYDOWN));
        }
        if (C.Around == ALayoutSwitch) {
            EXPECT_EQ(Downs.size(), 1u) << "the switch posted a key message";
        }
        auto Ups = Of(Child, {WM_KEYUP, WM_SYSKEYUP});
        Ups.erase(std::remove_if(Ups.begin(), Ups.end(),
                                 [](const TLogEntry& E) { return E.WParam != static_cast<WPARAM>(VK_MENU); }),
                  Ups.end());
        ASSERT_EQ(Ups.size(), 1u);
        EXPECT_EQ(Ups[0].Msg, C.Up);
        int Menus = 0;
        for (const TLogEntry& E : Of(Top, {WM_SYSCOMMAND}))
            if ((E.WParam & 0xFFF0) == SC_KEYMENU && E.LParam == 0) ++Menus;
        EXPECT_EQ(Menus, C.TakesMenu ? 1 : 0);
        if (Other) DestroyWindow(Other);
    }
}

// A held key's repeats and its release act only in the top-level window its
// press went to: not in a window shown meanwhile (as one the press opened),
// nor in its own window hidden and shown again; they still let go of the key.
// Held where it was pressed, it repeats there.
TEST_F(WinInput, AHeldKeyActsOnlyWhereItsPressWent) {
    enum TMeanwhile { Nothing, AnotherWindowShown, ShownAgain };
    const struct {
        const char* Name;
        int Vk;
        TMeanwhile Meanwhile;
        bool Repeats;  // pressed twice more before its release
        bool Acts;
    } Cases[] = {
        {"Enter held", VK_RETURN, Nothing, true, true},
        {"Enter held as another window shows", VK_RETURN, AnotherWindowShown, true, false},
        {"Enter held as its window hides and shows again", VK_RETURN, ShownAgain, true, false},
        {"Alt let go in another window", VK_LMENU, AnotherWindowShown, false, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        SetForegroundWindow(Top);
        SetFocus(Child);
        Screen->KeyDown(C.Vk);
        PumpPending();
        HWND Other = nullptr;
        if (C.Meanwhile == AnotherWindowShown) {
            Other = Make(WS_POPUP | WS_VISIBLE, nullptr, 700, 500, 200, 150);
            SetForegroundWindow(Other);
            SetFocus(Other);
        } else if (C.Meanwhile == ShownAgain) {
            ShowWindow(Top, SW_HIDE);
            ShowWindow(Top, SW_SHOW);
            SetForegroundWindow(Top);
            SetFocus(Child);
        }
        PumpPending();
        Log().clear();
        if (C.Repeats) {
            Screen->KeyDown(C.Vk);
            Screen->KeyDown(C.Vk);
        }
        Screen->KeyUp(C.Vk);
        PumpPending();
        const auto Keys = Of(Other ? Other : Child, {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP});
        if (C.Acts) {
            ASSERT_EQ(Keys.size(), 3u);  // two repeats and the release
            for (int I : {0, 1}) {
                EXPECT_EQ(Keys[I].Msg, static_cast<UINT>(WM_KEYDOWN));
                EXPECT_NE(static_cast<DWORD>(Keys[I].LParam) & (1u << 30), 0u) << "a repeat";
            }
            EXPECT_EQ(Keys[2].Msg, static_cast<UINT>(WM_KEYUP));
        } else {
            EXPECT_EQ(Keys.size(), 0u);
        }
        EXPECT_GE(GetKeyState(C.Vk), 0) << "still held";
        EXPECT_GE(GetAsyncKeyState(C.Vk), 0) << "still held";
        if (Other) DestroyWindow(Other);
    }
}

// A key or button held when the window that took its press goes is let go in
// the thread's state by its release: one already queued for that window, or
// one that comes after it went and reaches no window.
TEST_F(WinInput, AReleaseLetsGoOfItsKeyOnceTheWindowThatTookThePressIsGone) {
    const struct {
        const char* Name;
        bool Button;  // the left button, else Ctrl
        bool Queued;  // the release is queued for the window before it goes
    } Cases[] = {
        {"Ctrl, released before the window went", false, true},
        {"the button, released before the window went", true, true},
        {"the button, released after the window went", true, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Away from Top, so that nothing else lies under the button's release.
        HWND W = Make(WS_POPUP | WS_VISIBLE, nullptr, 700, 500, 200, 150);
        SetForegroundWindow(W);
        SetFocus(W);
        const POINT P{800, 575};
        const int Vk = C.Button ? VK_LBUTTON : VK_CONTROL;
        if (C.Button)
            Screen->MouseDown(P);
        else
            Screen->KeyDown(VK_LCONTROL);
        PumpPending();
        ASSERT_LT(GetKeyState(Vk), 0);
        auto Release = [&] {
            if (C.Button)
                Screen->MouseUp(P);
            else
                Screen->KeyUp(VK_LCONTROL);
        };
        if (C.Queued) {
            Release();
            MSG M;
            ASSERT_TRUE(PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE));  // turned into W's message, not taken
            EXPECT_EQ(M.hwnd, W);
        }
        DestroyWindow(W);
        if (!C.Queued) Release();
        PumpPending();
        EXPECT_GE(GetKeyState(Vk), 0) << "still held";
    }
}

// Keys the screen delivered to a top-level window hidden or destroyed since
// they were typed: after a key closed it (its Escape) they were typed for
// the window that has the focus then, and go there; after a click that
// closed it (a key typed before the click or not), or with no key pressed
// in it, they are dropped, as a click is. They let go of their key either way.
TEST_F(WinInput, KeysOfAWindowClosedSinceGoToTheFocusOnlyWhenAKeyClosedIt) {
    enum TLast { KeyPressed, KeyThenClick, Nothing };
    const struct {
        const char* Name;
        TLast Last;  // what went to the window before it closed
        bool Destroyed;
        bool GoOn;
    } Cases[] = {
        {"closed by a key, hidden", KeyPressed, false, true},
        {"closed by a key, destroyed", KeyPressed, true, true},
        {"a key, then closed by a click", KeyThenClick, false, false},
        {"hidden with no key pressed in it", Nothing, false, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        HWND Dialog = Make(WS_POPUP | WS_VISIBLE, Top, 700, 500, 200, 150);
        SetForegroundWindow(Dialog);
        SetFocus(Dialog);
        PumpPending();
        if (C.Last != Nothing) {
            Screen->KeyIn(Dialog, C.Last == KeyPressed ? VK_ESCAPE : 'A', /*Down=*/true);
            Screen->KeyIn(Dialog, C.Last == KeyPressed ? VK_ESCAPE : 'A', /*Down=*/false);
        }
        if (C.Last == KeyThenClick) Screen->Click(POINT{800, 575});
        PumpPending();
        if (C.Destroyed)
            DestroyWindow(Dialog);
        else
            ShowWindow(Dialog, SW_HIDE);
        SetForegroundWindow(Top);
        SetFocus(Child);
        PumpPending();
        Log().clear();
        Screen->KeyIn(Dialog, 'X', /*Down=*/true);
        Screen->KeyIn(Dialog, 'X', /*Down=*/false);
        PumpPending();
        const auto Keys = Of(Child, {WM_KEYDOWN, WM_KEYUP});
        if (C.GoOn) {
            EXPECT_EQ(Keys.size(), 2u);
            if (Keys.size() == 2) {
                EXPECT_EQ(Keys[0].Msg, static_cast<UINT>(WM_KEYDOWN));
                EXPECT_EQ(Keys[0].WParam, static_cast<WPARAM>('X'));
                EXPECT_EQ(Keys[1].Msg, static_cast<UINT>(WM_KEYUP));
            }
        } else {
            EXPECT_TRUE(Keys.empty());
            EXPECT_TRUE(MessagesOf(Top, {WM_KEYDOWN, WM_KEYUP}).empty());
        }
        EXPECT_GE(GetKeyState('X'), 0) << "still held";
        if (IsWindow(Dialog)) DestroyWindow(Dialog);
    }
}

TEST_F(WinInput, FocusMovesAndDisabledWindowsLoseIt) {
    HWND second = Make(WS_CHILD | WS_VISIBLE, Top, 200, 20, 50, 50);
    SetFocus(Child);
    Log().clear();
    EXPECT_EQ(SetFocus(second), Child);
    auto kill = Of(Child, {WM_KILLFOCUS});
    auto set = Of(second, {WM_SETFOCUS});
    ASSERT_EQ(kill.size(), 1u);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(kill[0].WParam), second);
    EXPECT_EQ(reinterpret_cast<HWND>(set[0].WParam), Child);
    // A disabled window cannot take the focus and loses it when disabled.
    EnableWindow(second, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(SetFocus(second), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WinInput, MouseLeaveAndHoverAreTracked) {
    Screen->MouseMove(InChild(10, 10));
    PumpPending();
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE | TME_HOVER, Child, 30};
    ASSERT_TRUE(TrackMouseEvent(&t));
    EXPECT_TRUE(PumpUntil([&] { return !MessagesOf(Child, {WM_MOUSEHOVER}).empty(); }, 3000));
    Log().clear();
    Screen->MouseMove(POINT{Origin.x + 300, Origin.y + 200});
    PumpPending();
    EXPECT_EQ(MessagesOf(Child, {WM_MOUSELEAVE}).size(), 1u);
    Screen->MouseMove(POINT{Origin.x + 310, Origin.y + 200});
    PumpPending();
    EXPECT_EQ(MessagesOf(Child, {WM_MOUSELEAVE}).size(), 1u);  // once per tracking request
    // Asking while the mouse is elsewhere gives the leave at once.
    Log().clear();
    ASSERT_TRUE(TrackMouseEvent(&t));
    PumpPending();
    EXPECT_EQ(MessagesOf(Child, {WM_MOUSELEAVE}).size(), 1u);
}

TEST_F(WinInput, CloseRequestAndDroppedFiles) {
    HWND target = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 600, 400, 200, 150, WS_EX_ACCEPTFILES);
    PumpPending();
    Log().clear();
    Screen->DropFiles(target, POINT{650, 480}, {"/tmp/a b.mpg", "/tmp/ü.avi"});
    PumpPending();
    auto drops = Of(target, {WM_DROPFILES});
    ASSERT_EQ(drops.size(), 1u);
    HDROP drop = reinterpret_cast<HDROP>(drops[0].WParam);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    char name[64];
    DragQueryFileA(drop, 1, name, sizeof name);
    EXPECT_STREQ(name, "/tmp/ü.avi");
    POINT p;
    DragQueryPoint(drop, &p);
    POINT c{0, 0};
    ClientToScreen(target, &c);
    EXPECT_EQ(p.x, 650 - c.x);
    DragFinish(drop);
    // A child that takes no files leaves them to its top-level window; one that does gets them.
    Log().clear();
    Screen->DropFiles(Top, InChild(1, 1), {"/tmp/x"});
    PumpPending();
    auto toTop = Of(Top, {WM_DROPFILES});
    ASSERT_EQ(toTop.size(), 1u);
    EXPECT_TRUE(MessagesOf(Child, {WM_DROPFILES}).empty());
    DragFinish(reinterpret_cast<HDROP>(toTop[0].WParam));
    SetWindowLongPtrW(Child, GWL_EXSTYLE, WS_EX_ACCEPTFILES);
    Log().clear();
    Screen->DropFiles(Top, InChild(1, 1), {"/tmp/x"});
    PumpPending();
    auto toChild = Of(Child, {WM_DROPFILES});
    ASSERT_EQ(toChild.size(), 1u);
    DragQueryPoint(reinterpret_cast<HDROP>(toChild[0].WParam), &p);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 1);
    DragFinish(reinterpret_cast<HDROP>(toChild[0].WParam));

    Screen->RequestClose(target);
    PumpPending();
    EXPECT_EQ(MessagesOf(target, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(target));
}

// Another program destroying the screen's window of a top-level window: a
// shown window takes it as a close request, a hidden one hears nothing; both
// are still the layer's windows.
TEST_F(WinInput, AWindowLostOnTheScreenIsACloseRequestWhenShown) {
    struct TCase {
        bool Shown;
        std::vector<UINT> Heard;
    };
    const TCase Cases[] = {{true, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}}, {false, {}}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Shown);
        HWND target = Make(WS_OVERLAPPEDWINDOW | (C.Shown ? WS_VISIBLE : 0), nullptr, 600, 400, 200, 150);
        PumpPending();
        Log().clear();
        Screen->DestroyFromOutside(target);
        PumpPending();
        EXPECT_EQ(MessagesOf(target, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}), C.Heard);
        for (auto& e : Of(target, {WM_SYSCOMMAND})) EXPECT_EQ(e.WParam & 0xFFF0, SC_CLOSE);
        EXPECT_EQ(IsWindow(target) != FALSE, !C.Shown);
    }
}

TEST_F(WinInput, DraggingFrameAndCaptionSizesAndMoves) {
    // The bottom-right corner of Top (100,100)-(500,400).
    Screen->Drag(POINT{498, 398}, POINT{548, 418}, 3);
    PumpPending();
    RECT r;
    GetWindowRect(Top, &r);
    EXPECT_EQ(r.right, 550);
    EXPECT_EQ(r.bottom, 420);
    EXPECT_EQ(r.left, 100);
    std::vector<WPARAM> cmds;
    for (auto& e : Of(Top, {WM_SYSCOMMAND})) cmds.push_back(e.WParam);
    EXPECT_EQ(cmds, (std::vector<WPARAM>{SC_SIZE + WMSZ_BOTTOMRIGHT}));
    // The minimum tracking size holds.
    Screen->Drag(POINT{548, 418}, POINT{120, 110}, 2);
    PumpPending();
    GetWindowRect(Top, &r);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXMINTRACK));
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYMINTRACK));
    // The caption moves the window; Escape during a drag puts it back.
    Screen->Drag(POINT{150, 110}, POINT{250, 160}, 2);
    PumpPending();
    GetWindowRect(Top, &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 150);
    Screen->MouseDown(POINT{250, 160});
    Screen->MouseMove(POINT{300, 300});
    Screen->KeyPress(VK_ESCAPE);
    Screen->MouseUp(POINT{300, 300});
    PumpPending();
    GetWindowRect(Top, &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 150);
}

LRESULT CALLBACK SeeThroughProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCHITTEST) return HTTRANSPARENT;
    return RecorderProc(h, m, w, l);
}

TEST_F(WinInput, TransparentWindowsLetClicksThrough) {
    // A see-through child above Child over the same place.
    WNDCLASSW wc{};
    wc.lpfnWndProc = SeeThroughProc;
    wc.lpszClassName = u"SeeThrough";
    RegisterClassW(&wc);
    HWND glass = CreateWindowExW(0, u"SeeThrough", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, Top, nullptr, nullptr,
                                 nullptr);
    Made.push_back(glass);
    SetWindowPos(glass, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    PumpPending();
    Log().clear();
    Screen->Click(InChild(4, 4));
    PumpPending();
    EXPECT_EQ(MessagesOf(Child, {WM_LBUTTONDOWN}).size(), 1u);
    EXPECT_TRUE(MessagesOf(glass, {WM_LBUTTONDOWN}).empty());
}

}  // namespace
