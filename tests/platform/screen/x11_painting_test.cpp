// The x11 screen's reader thread puts a window's pixels to the server (a change
// the drawing thread left unsent, a part another client exposed) while the
// drawing thread goes on drawing into the same pixels. Built with
// ThreadSanitizer (test.sh's step), a put that reads them beside a drawing is
// reported as a data race. Starts its own Xvfb when no display is set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/platform/xvfb_server.h"
#include "platform/screen/screen.h"
#include "platform/win/winscreen.h"
#include "platform/win/winuser.h"
#include "../win/win_test_util.h"

using namespace wintest;
using namespace xvfbtest;

long ServerPixelAt(int RootX, int RootY);
bool ClearAndExposeWindow(unsigned long Xid);

namespace {

constexpr int Left = 30, Top = 40;
constexpr RECT Drawn{10, 10, 110, 90};
constexpr POINT Probe{50, 50};  // inside Drawn, in window coordinates

LRESULT CALLBACK GreyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r;
        GetClientRect(h, &r);
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

struct TDrawing {
    const char* Name;
    std::function<void(HDC, COLORREF)> Draw;
};

void Fill(HDC Dc, const RECT& R, COLORREF C) {
    HBRUSH B = CreateSolidBrush(C);
    FillRect(Dc, &R, B);
    DeleteObject(B);
}

const TDrawing Drawings[] = {
    {"FillRect", [](HDC Dc, COLORREF C) { Fill(Dc, Drawn, C); }},
    // A skinned frame's and an image view's way: a picture made aside, then copied in.
    {"BitBlt from a memory DC",
     [](HDC Dc, COLORREF C) {
         const int W = Drawn.right - Drawn.left, H = Drawn.bottom - Drawn.top;
         HDC Mem = CreateCompatibleDC(Dc);
         HBITMAP Bm = CreateCompatibleBitmap(Dc, W, H);
         HGDIOBJ Old = SelectObject(Mem, Bm);
         Fill(Mem, RECT{0, 0, W, H}, C);
         BitBlt(Dc, Drawn.left, Drawn.top, W, H, Mem, 0, 0, SRCCOPY);
         SelectObject(Mem, Old);
         DeleteObject(Bm);
         DeleteDC(Mem);
     }},
};

uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

class X11Painting : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            REQUIRE_PROGRAM("Xvfb", "xvfb");
            std::string why;
            ASSERT_TRUE(Xvfb.Start(why)) << why;
        }
        setenv("TESSARO_SCREEN", "x11", 1);
        WinStartup();
        Screen = WinCurrentScreen();
        ASSERT_NE(Screen, nullptr);
        ASSERT_STREQ(Screen->Name(), "x11") << "the X display could not be opened";
        WNDCLASSW wc{};
        wc.lpfnWndProc = GreyProc;
        wc.lpszClassName = u"PaintedWhileRead";
        RegisterClassW(&wc);
        Window = CreateWindowExW(0, u"PaintedWhileRead", u"painted while read", WS_POPUP | WS_VISIBLE, Left, Top, 160,
                                 120, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(Window);
        ASSERT_TRUE(PumpUntil([&] { return Shows(RGB(128, 128, 128)); }, 10000)) << "the window never showed";
    }
    // The screen closes before its X server goes.
    void TearDown() override {
        if (Window) DestroyWindow(Window);
        WinShutdown();
    }

    bool Shows(COLORREF C) { return ServerPixelAt(Left + Probe.x, Top + Probe.y) == static_cast<long>(Rgb(C)); }

    // Draws on one DC, without a look for messages or a word to the screen,
    // until the server shows C; then once more, after the put.
    ::testing::AssertionResult DrawUntilShown(const TDrawing& D, COLORREF C) {
        HDC Dc = GetDC(Window);
        if (!Dc) return ::testing::AssertionFailure() << "no DC";
        const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool Shown = false;
        while (!Shown && std::chrono::steady_clock::now() < End) {
            D.Draw(Dc, C);
            Shown = Shows(C);
        }
        D.Draw(Dc, C);
        ReleaseDC(Window, Dc);
        Screen->Flush();
        if (!Shown) return ::testing::AssertionFailure() << "the server never showed the drawing";
        return ::testing::AssertionSuccess();
    }

    TXvfb Xvfb;
    TScreen* Screen = nullptr;
    HWND Window = nullptr;
};

// Each drawing meets each way the reader thread reads the window's pixels.
TEST_F(X11Painting, TheReaderThreadPutsPixelsWhileTheyAreDrawn) {
    const unsigned long Xid = X11WindowId(Screen, Window);
    ASSERT_NE(Xid, 0ul);
    int Round = 0;
    for (const TDrawing& D : Drawings) {
        SCOPED_TRACE(D.Name);
        {
            SCOPED_TRACE("a change left unsent");
            const COLORREF C = RGB(200, 30 + 40 * Round++, 60);
            // The change waits for this thread to go idle, which it does not:
            // the reader thread sends it after a short while.
            HDC Dc = GetDC(Window);
            ASSERT_TRUE(Dc);
            D.Draw(Dc, C);
            ReleaseDC(Window, Dc);
            EXPECT_TRUE(DrawUntilShown(D, C));
        }
        {
            SCOPED_TRACE("a part another client exposed");
            const COLORREF C = RGB(30, 200, 40 + 50 * Round++);
            HDC Dc = GetDC(Window);
            ASSERT_TRUE(Dc);
            D.Draw(Dc, C);
            ReleaseDC(Window, Dc);
            Screen->Flush();
            ASSERT_TRUE(Shows(C));
            // Cleared on the server: only the reader thread's put shows C again.
            ASSERT_TRUE(ClearAndExposeWindow(Xid));
            EXPECT_TRUE(DrawUntilShown(D, C));
        }
    }
}

}  // namespace
