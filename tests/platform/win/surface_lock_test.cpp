// Every way of changing a window's pixels holds the lock of its surface, the
// lock a screen's own thread holds while it reads them (the x11 screen puts
// them to the server from its reader thread). A thread here reads the whole
// surface under that lock while this one draws; built with ThreadSanitizer
// (test.sh's step), a drawing that writes without the lock is a data race.
// (GDI+ draws through cairo, whose writes the sanitizer does not see.)
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/win/winscreen.h"
#include "platform/win/winuser.h"
#include "win_test_util.h"

using namespace wintest;

namespace {

// Reads every pixel of the surface under its lock, over and over, until stopped.
// Its count is read relaxed: an ordering the test made would hide the races.
class TLockedReader {
public:
    explicit TLockedReader(TGdiSurface* Surface)
        : Thread([this, Surface] {
              while (!Stop.load(std::memory_order_relaxed)) {
                  uint32_t Sum = 0;
                  {
                      auto Lock = GdiLockSurface(Surface);
                      const int W = GdiSurfaceWidth(Surface), H = GdiSurfaceHeight(Surface);
                      const int Stride = GdiSurfaceStride(Surface);
                      const uint32_t* Px = GdiSurfacePixels(Surface);
                      for (int Y = 0; Y < H; ++Y)
                          for (int X = 0; X < W; ++X) Sum += Px[static_cast<std::ptrdiff_t>(Y) * Stride + X];
                  }
                  Seen.store(Sum, std::memory_order_relaxed);
                  Reads.fetch_add(1, std::memory_order_relaxed);
                  std::this_thread::yield();
              }
          }) {}
    ~TLockedReader() {
        Stop.store(true, std::memory_order_relaxed);
        Thread.join();
    }
    unsigned Count() const { return Reads.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> Stop{false};
    std::atomic<unsigned> Reads{0};
    std::atomic<uint32_t> Seen{0};
    std::thread Thread;
};

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

struct TDrawing {
    const char* Name;
    std::function<void(HWND, HDC, int Round)> Draw;
};

COLORREF Colour(int Round) { return RGB(40 + Round % 200, 255 - Round % 250, 90); }

void Fill(HDC Dc, const RECT& R, COLORREF C) {
    HBRUSH B = CreateSolidBrush(C);
    FillRect(Dc, &R, B);
    DeleteObject(B);
}

const std::vector<TDrawing>& Drawings() {
    static const std::vector<TDrawing> All = {
        {"FillRect", [](HWND, HDC Dc, int Round) { Fill(Dc, RECT{5, 5, 150, 100}, Colour(Round)); }},
        {"BitBlt from a memory DC",
         [](HWND, HDC Dc, int Round) {
             HDC Mem = CreateCompatibleDC(Dc);
             HBITMAP Bm = CreateCompatibleBitmap(Dc, 60, 40);
             HGDIOBJ Old = SelectObject(Mem, Bm);
             Fill(Mem, RECT{0, 0, 60, 40}, Colour(Round));
             BitBlt(Dc, 10, 10, 60, 40, Mem, 0, 0, SRCCOPY);
             SelectObject(Mem, Old);
             DeleteObject(Bm);
             DeleteDC(Mem);
         }},
        {"StretchBlt within the window",
         [](HWND, HDC Dc, int) { StretchBlt(Dc, 0, 50, 120, 60, Dc, 10, 10, 60, 30, SRCCOPY); }},
        {"PatBlt", [](HWND, HDC Dc, int) { PatBlt(Dc, 20, 20, 80, 40, DSTINVERT); }},
        {"text",
         [](HWND, HDC Dc, int Round) {
             SetTextColor(Dc, Colour(Round));
             RECT R{0, 0, 200, 40};
             DrawTextW(Dc, u"Painted while read", -1, &R, DT_LEFT | DT_SINGLELINE);
             TextOutW(Dc, 5, 60, u"abc", 3);
         }},
        {"lines and shapes",
         [](HWND, HDC Dc, int) {
             MoveToEx(Dc, 0, 0, nullptr);
             LineTo(Dc, 150, 100);
             Ellipse(Dc, 20, 20, 90, 70);
             const POINT Points[] = {{5, 90}, {60, 30}, {120, 95}};
             Polygon(Dc, Points, 3);
         }},
        {"edges and frame controls",
         [](HWND, HDC Dc, int) {
             RECT R{10, 10, 100, 60};
             DrawEdge(Dc, &R, EDGE_RAISED, BF_RECT);
             RECT B{110, 10, 130, 30};
             DrawFrameControl(Dc, &B, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
         }},
        {"SetPixel", [](HWND, HDC Dc, int Round) {
             for (int I = 0; I < 50; ++I) SetPixel(Dc, I, I, Colour(Round + I));
         }},
        {"SetDIBitsToDevice",
         [](HWND, HDC Dc, int Round) {
             std::vector<uint32_t> Bits(32 * 16, 0x00102030u + static_cast<uint32_t>(Round));
             BITMAPINFO Info{};
             Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
             Info.bmiHeader.biWidth = 32;
             Info.bmiHeader.biHeight = -16;
             Info.bmiHeader.biPlanes = 1;
             Info.bmiHeader.biBitCount = 32;
             Info.bmiHeader.biCompression = BI_RGB;
             SetDIBitsToDevice(Dc, 30, 30, 32, 16, 0, 0, 0, 16, Bits.data(), &Info, DIB_RGB_COLORS);
         }},
        {"ScrollWindowEx",
         [](HWND H, HDC, int Round) {
             ScrollWindowEx(H, 0, Round % 2 ? 3 : -3, nullptr, nullptr, nullptr, nullptr, 0);
         }},
        {"a new size",
         [](HWND H, HDC, int Round) {
             SetWindowPos(H, nullptr, 0, 0, 160 + Round % 7 * 10, 120 + Round % 5 * 10,
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
         }},
    };
    return All;
}

class SurfaceLock : public ::testing::TestWithParam<size_t> {};

TEST_P(SurfaceLock, DrawingIntoAWindowHoldsTheLockItsReadersTake) {
    const TDrawing& D = Drawings()[GetParam()];
    WinStartup();
    ASSERT_NE(WinHeadlessScreen(), nullptr) << "tests run on the headless screen";
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"LockedPlain";
    RegisterClassW(&wc);
    HWND H = CreateWindowExW(0, u"LockedPlain", u"read while drawn", WS_POPUP | WS_VISIBLE, 40, 40, 160, 120, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(H);
    PumpPending();
    HDC Probe = GetDC(H);
    TGdiSurface* Surface = GdiDCSurface(Probe, nullptr);
    ReleaseDC(H, Probe);
    ASSERT_NE(Surface, nullptr);
    {
        // Stopped before the window goes, as a screen stops reading a window it is told is gone.
        TLockedReader Reader(Surface);
        // Drawn until the reader has read the whole surface a few times meanwhile.
        const unsigned From = Reader.Count();
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int Round = 0;
        while (Reader.Count() < From + 3) {
            ASSERT_LT(std::chrono::steady_clock::now(), Deadline) << "the reader never got the lock";
            HDC Dc = GetDC(H);
            ASSERT_TRUE(Dc);
            D.Draw(H, Dc, Round++);
            ReleaseDC(H, Dc);
        }
    }
    DestroyWindow(H);
}

INSTANTIATE_TEST_SUITE_P(EveryDrawing, SurfaceLock, ::testing::Range<size_t>(0, Drawings().size()),
                         [](const ::testing::TestParamInfo<size_t>& I) {
                             std::string Name;
                             for (const char* C = Drawings()[I.param].Name; *C; ++C)
                                 if (std::isalnum(static_cast<unsigned char>(*C))) Name += *C;
                             return Name;
                         });

}  // namespace
