// Whether a box (a message box, a dialog) shows each of its buttons as a user
// sees it on the headless screen's composed desktop: visible, wholly inside
// the box's client area, and painted there (its outline stands out from the
// box's face beside it, and its face holds more than one colour: a caption).
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/screen/headless.h"
#include "platform/win/winuser.h"

namespace boxbuttons {

// The box's push buttons, in the order of its child windows.
inline std::vector<HWND> ButtonsOf(HWND Box) {
    std::vector<HWND> Out;
    for (HWND C = GetWindow(Box, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
        char Class[32] = {};
        GetClassNameA(C, Class, sizeof Class);
        const auto Kind = GetWindowLongPtrA(C, GWL_STYLE) & 0x0F;
        if (std::string(Class) == "Button" && (Kind == BS_PUSHBUTTON || Kind == BS_DEFPUSHBUTTON)) Out.push_back(C);
    }
    return Out;
}

inline std::string Caption(HWND Button) {
    char Text[128] = {};
    GetWindowTextA(Button, Text, sizeof Text);
    return Text;
}

// Empty when the box shows all its buttons (Count of them), else what a user
// would miss.
inline std::string NotShown(THeadlessScreen* Screen, HWND Box, size_t Count) {
    const std::vector<HWND> Buttons = ButtonsOf(Box);
    if (Buttons.size() != Count)
        return "the box has " + std::to_string(Buttons.size()) + " buttons, not " + std::to_string(Count);
    TGdiSurface* Desktop = Screen->ComposeDesktop();
    const int W = GdiSurfaceWidth(Desktop), H = GdiSurfaceHeight(Desktop), Stride = GdiSurfaceStride(Desktop);
    const uint32_t* Pixels = GdiSurfacePixels(Desktop);
    const auto At = [&](int X, int Y) -> uint32_t {
        return X >= 0 && Y >= 0 && X < W && Y < H ? Pixels[static_cast<size_t>(Y) * Stride + X] & 0xFFFFFF
                                                  : 0xFFFFFFFFu;
    };
    RECT Client{};
    GetClientRect(Box, &Client);
    MapWindowPoints(Box, /*hWndTo=*/nullptr, reinterpret_cast<POINT*>(&Client), 2);
    std::string Why;
    for (HWND B : Buttons) {
        const std::string Name = "\"" + Caption(B) + "\"";
        RECT R{};
        GetWindowRect(B, &R);
        if (!IsWindowVisible(B)) {
            Why += Name + " is hidden; ";
            continue;
        }
        if (R.left < Client.left || R.top < Client.top || R.right > Client.right || R.bottom > Client.bottom ||
            R.right <= R.left || R.bottom <= R.top) {
            Why += Name + " lies outside the box's client area; ";
            continue;
        }
        // The box's face: just above the button, between it and what is above.
        const uint32_t Face = At((R.left + R.right) / 2, R.top - 2);
        int Outline = 0, Differs = 0;
        for (int X = R.left; X < R.right; ++X)
            for (int Y : {static_cast<int>(R.top), static_cast<int>(R.bottom) - 1}) {
                ++Outline;
                Differs += At(X, Y) != Face;
            }
        std::set<uint32_t> Inside;
        for (int Y = R.top + 3; Y < R.bottom - 3; ++Y)
            for (int X = R.left + 3; X < R.right - 3; ++X) Inside.insert(At(X, Y));
        if (Differs * 2 < Outline || Inside.size() < 2) Why += Name + " is not painted; ";
    }
    return Why;
}

}  // namespace boxbuttons
