// Comparing a window, or a rectangle of the headless desktop, with a golden PNG
// under tests/data, through golden_image.h (a missing golden fails). A shaped
// top-level window is taken as it shows on the desktop: what lies outside its
// region is the desktop's colour, whatever its surface holds there.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_image.h"
#include "platform/gdi/gdi.h"
#include "platform/win/winscreen.h"
#include "platform/win/winuser.h"

// PNG of a window as WinSaveWindowPng takes it, with the pixels outside a
// top-level window's region in the desktop's colour.
inline bool SaveWindowAsShownPng(HWND Window, const std::string& Path) {
    if (!WinSaveWindowPng(Window, Path)) return false;
    if (GetParent(Window) && (GetWindowLongW(Window, GWL_STYLE) & WS_CHILD)) return true;
    HRGN Region = CreateRectRgn(0, 0, 0, 0);
    const bool Shaped = GetWindowRgn(Window, Region) != ERROR;
    bool Ok = true;
    if (Shaped) {
        std::vector<uint32_t> Pixels;
        int W = 0, H = 0;
        Ok = LoadPixelsPng(Path, Pixels, W, H);
        const COLORREF C = GetSysColor(COLOR_DESKTOP);
        const uint32_t Desktop = (GetRValue(C) << 16) | (GetGValue(C) << 8) | GetBValue(C);
        for (int Y = 0; Ok && Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                if (!PtInRegion(Region, X, Y)) Pixels[static_cast<size_t>(Y) * W + X] = Desktop;
        Ok = Ok && SavePixelsPng(Path, Pixels.data(), W, H, W);
    }
    DeleteObject(Region);
    return Ok;
}

inline void ExpectWindowMatchesGolden(HWND Window, const std::string& RelativePath) {
    golden::ExpectShotMatches([Window](const std::string& Path) { return SaveWindowAsShownPng(Window, Path); },
                              RelativePath);
}

// The same for a rectangle of the headless screen's desktop, every window in it.
inline void ExpectDesktopRectMatchesGolden(const RECT& ScreenRect, const std::string& RelativePath) {
    THeadlessScreen* Screen = WinHeadlessScreen();
    ASSERT_NE(Screen, nullptr);
    golden::ExpectShotMatches([&](const std::string& Path) { return Screen->SaveRectPng(ScreenRect, Path); },
                              RelativePath);
}
