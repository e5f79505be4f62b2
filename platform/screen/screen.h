// Where top-level windows appear. The window layer drives a screen: it tells it
// when a top-level window appears, moves, changes size, shape, stacking or
// visibility and which pixels of its surface changed; the screen hands input
// back through a TScreenInputSink. Two screens exist: "headless" (a virtual
// desktop in memory, for tests and screenshots) and "x11".
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/windef.h"

struct TGdiSurface;

enum class TScreenMouseKind { Move, Down, Up, Wheel };
enum class TScreenButton { NoButton, Left, Right, Middle };

struct TScreenMouseEvent {
    TScreenMouseKind Kind = TScreenMouseKind::Move;
    TScreenButton Button = TScreenButton::NoButton;
    POINT Pos{};        // screen coordinates
    int WheelDelta = 0;  // multiples of 120, positive away from the user
    DWORD Time = 0;     // 0: the layer stamps it
    // The top-level window the screen delivered it to when it happened (the
    // one under the pointer, or the one holding the pointer grab); nullptr
    // when the screen does not say, and the layer finds the window by Pos.
    HWND Window = nullptr;
    // It was delivered to a top-level window that is gone since: it reaches
    // no window, though a release still lets go of its button.
    bool WindowGone = false;
};

struct TScreenKeyEvent {
    bool Down = true;
    // VK_ code; VK_PACKET carries Char only; 0, pressed only, a key the
    // window layer has no code for (a layout switch): it posts nothing, but
    // is a key pressed, so Alt held with it is no Alt alone.
    int VirtualKey = 0;
    char16_t Char = 0;     // the UTF-16 unit the key types, 0 when none
    DWORD Time = 0;
    // The top-level window that had the keyboard focus when it happened
    // (nullptr when the screen does not say, and for an input method
    // server's text, which X delivered to no window). Keys go to the window
    // layer's focus as it reads them, unless this window is gone or hidden
    // since, closed by other than a key pressed in it.
    HWND Window = nullptr;
    // It was delivered to a top-level window that is gone since (Window
    // names it when the screen still knows which): it reaches no window,
    // unless a key closed that window, though a release still lets go of its key.
    bool WindowGone = false;
    // A press of a key held since an earlier press: the keyboard's repeat.
    bool Repeat = false;
};

// A monitor showing part of the desktop, in screen coordinates.
struct TScreenMonitor {
    RECT Rect{};
    bool Primary = false;  // the one the desktop names first
};

// What a top-level window is to the desktop: the program's own window, a
// dialog that stays with its owner, or a popup (a menu, a drop-down list, a
// hint) that the desktop's window manager leaves alone.
enum class TScreenWindowKind { Normal, Dialog, Popup };

// Implemented by the window layer; may be called from any thread.
class TScreenInputSink {
public:
    virtual ~TScreenInputSink() = default;
    virtual void MouseInput(const TScreenMouseEvent& Event) = 0;
    virtual void KeyInput(const TScreenKeyEvent& Event) = 0;
    // The user asked to close a top-level window (the window manager's close).
    virtual void CloseRequest(HWND Window) = 0;
    // Another program destroyed the screen's own window of a top-level window
    // (an X client's XDestroyWindow); the window layer still has the window.
    virtual void WindowLost(HWND Window) = 0;
    // Files dropped at a screen point on a top-level window.
    virtual void FilesDropped(HWND Window, POINT ScreenPos, const std::vector<std::string>& Files) = 0;
    // A top-level window was moved or sized on the screen by someone else (a
    // window manager, another program): Rect is where it is now.
    virtual void MovedByScreen(HWND Window, const RECT& ScreenRect) = 0;
    // The screen gave or took the keyboard focus of a top-level window.
    virtual void ActivationChanged(HWND Window, bool Active) = 0;
};

class TScreen {
public:
    virtual ~TScreen() = default;
    virtual const char* Name() const = 0;
    virtual SIZE DesktopSize() const = 0;
    // The part of the desktop windows are placed and maximized in (without
    // the panels a desktop keeps for itself); the whole desktop by default.
    virtual RECT WorkArea() const {
        const SIZE S = DesktopSize();
        return RECT{0, 0, S.cx, S.cy};
    }
    // The monitors as they are now; by default one, the whole desktop.
    virtual std::vector<TScreenMonitor> Monitors() const {
        const SIZE S = DesktopSize();
        return {TScreenMonitor{RECT{0, 0, S.cx, S.cy}, /*Primary=*/true}};
    }
    virtual void SetInputSink(TScreenInputSink* Sink) = 0;

    // Surface: the window's backing pixels (owned by the window layer, alive
    // until WindowDestroyed). Rect: the window rectangle in screen coordinates.
    virtual void WindowCreated(HWND Window, TGdiSurface* Surface, const RECT& Rect, bool TopMost) = 0;
    virtual void WindowDestroyed(HWND Window) = 0;
    // What the window is, and its owner's top-level (nullptr for none). Told
    // after WindowCreated and again before each time it is shown.
    virtual void WindowRole(HWND Window, TScreenWindowKind Kind, HWND Owner) {
        (void)Window;
        (void)Kind;
        (void)Owner;
    }
    // The window layer's mouse capture changed (nullptr: released). A screen
    // shared with other programs keeps the pointer while a popup is shown and
    // the capture is held, so that a click anywhere reaches the popup's loop.
    virtual void CaptureChanged(HWND Window) { (void)Window; }
    // Position or size changed; the surface has the new size already.
    virtual void WindowMoved(HWND Window, const RECT& Rect) = 0;
    // Gives a window's surface its new size. A screen that reads surfaces on a
    // thread of its own does it under the lock of those reads.
    virtual void ResizeSurface(HWND Window, TGdiSurface* Surface, int Width, int Height);
    virtual void WindowShown(HWND Window, bool Visible) = 0;
    // Stacking of all top-level windows, topmost first.
    virtual void WindowZOrder(const std::vector<HWND>& TopFirst) = 0;
    // Rect (window coordinates) of the surface changed. A screen may gather
    // changes and show them at Idle (or after a short while at the latest).
    virtual void WindowDamaged(HWND Window, const RECT& Rect) = 0;
    // A thread of the window layer has no message left to handle: show what
    // changed and send what waits. Called often; cheap when nothing waits.
    virtual void Idle() {}
    // The shape: rectangles in window coordinates; Shaped false removes it.
    virtual void WindowShape(HWND Window, bool Shaped, const std::vector<RECT>& Rects) = 0;
    virtual void WindowTitle(HWND Window, const std::string& Title) = 0;
    virtual void WindowActivated(HWND Window) = 0;
    // The pointer shape: an IDC_ number (32512 arrow ...).
    virtual void SetPointerShape(int StandardCursorId) = 0;
    virtual POINT PointerPos() const = 0;
    virtual void SetPointerPos(POINT Pos) = 0;
    // Everything sent so far, and every change gathered, reaches the display.
    virtual void Flush() = 0;

    // The desktop's clipboard, for screens that share one with other programs.
    // The program's clipboard now holds this text (UTF-8); other programs may paste it.
    virtual void OfferClipboardText(const std::string& Utf8) { (void)Utf8; }
    // The program's clipboard holds no text any more.
    virtual void ReleaseClipboard() {}
    // True when another program owns the desktop's clipboard; Utf8 is then the
    // text it offers (empty when it offers none or does not answer in time).
    virtual bool ForeignClipboardText(std::string& Utf8) {
        (void)Utf8;
        return false;
    }
};

// The desktop changed its size, its monitors or its work area (xrandr, a
// monitor plugged in, turned off or moved, a panel added): a screen calls
// TellDesktopChanged on its own thread once its DesktopSize, Monitors and
// WorkArea tell the change; the window layer sets the handler, once, to keep
// its windows within the work area of a monitor.
void SetDesktopChangedHandler(void (*Handler)());
void TellDesktopChanged();

// Opens the screen the environment asks for: the headless one only when
// TESSARO_SCREEN=headless, else the X display DISPLAY names. nullptr when that
// display cannot be opened or used; Why then says so, in words for the user.
std::unique_ptr<TScreen> OpenScreen(std::string* Why = nullptr);
std::unique_ptr<TScreen> OpenHeadlessScreen(int Width = 1280, int Height = 1024);
// nullptr when the display cannot be opened (Why empty) or when it is opened
// but cannot be used (Why says why).
std::unique_ptr<TScreen> OpenX11Screen(std::string* Why = nullptr);

// Reads a top-level window's pixels back from the X server (tests of the x11
// screen); false for another screen or a window that is not shown.
bool X11ReadBack(TScreen* Screen, HWND Window, std::vector<uint32_t>& Pixels, int& Width, int& Height);
// The X window of a top-level window (tests that ask other X clients about
// it); 0 for another screen or a window without one.
unsigned long X11WindowId(TScreen* Screen, HWND Window);
// What the x11 screen did with the user's input method server (tests): how
// long after the server first owed an answer the screen left it each time,
// how often it took the server's method (again), how often it asked the
// server whether it answers and had its answer, and how many key presses the
// server in use took.
struct TX11ServerLog {
    std::vector<std::chrono::milliseconds> LeftAfter;
    int Taken = 0;
    int Asked = 0;
    int Answered = 0;
    int KeysTaken = 0;
};
TX11ServerLog X11ServerLog(TScreen* Screen);
