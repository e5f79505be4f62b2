// A window's device context released by scope (see platform/gdi/gdi_scope.h
// for the drawing state a block takes).
#pragma once

#include "platform/win/winuser.h"

namespace gdi {

// A window's DC, its client area (GetDC), the whole window with its frame
// (GetWindowDC) or as GetDCEx gives it (a frame paint's update region),
// released when the scope is left.
class [[nodiscard]] TWindowDC {
public:
    enum TArea { Client, Whole };
    explicit TWindowDC(HWND Window, TArea Area = Client)
        : FWindow(Window), FDc(Area == Whole ? GetWindowDC(Window) : GetDC(Window)) {}
    TWindowDC(HWND Window, HRGN Clip, DWORD Flags) : FWindow(Window), FDc(GetDCEx(Window, Clip, Flags)) {}
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    ~TWindowDC() {
        if (FDc) ReleaseDC(FWindow, FDc);
    }
    HDC Get() const { return FDc; }

private:
    HWND FWindow;
    HDC FDc;
};

}  // namespace gdi
