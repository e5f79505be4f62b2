// The headless screen on its own: choosing it, composing windows in z-order
// with their shapes, clipping at the desktop's edges, PNG round trips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/gdi/surface.h"
#include "platform/screen/headless.h"

namespace {

// Makes an HWND out of a small integer so the headless screen has distinct window keys; no real
// window stands behind it.
HWND Id(int n) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(n)); }

// The caller owns the returned surface and frees it with GdiDestroySurface. Rows are addressed
// through the stride, not the width, so any row padding is stepped over.
TGdiSurface* Filled(int w, int h, uint32_t c) {
    TGdiSurface* s = GdiCreateSurface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) GdiSurfacePixels(s)[y * GdiSurfaceStride(s) + x] = c;
    return s;
}

// Besides choosing the headless screen, this pins its default desktop at 1280 by 1024.
TEST(HeadlessScreen, ChosenByTheEnvironment) {
    setenv("TESSARO_SCREEN", "headless", 1);
    auto s = OpenScreen();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->Name(), "headless");
    EXPECT_EQ(s->DesktopSize().cx, 1280);
    EXPECT_EQ(s->DesktopSize().cy, 1024);
}

// Only a program that asks for the headless screen gets it: without a display
// it can open there is no screen, and the reason names the display.
TEST(HeadlessScreen, NoDisplayGivesNoScreenAndSaysWhy) {
    const char* display = std::getenv("DISPLAY");
    // Kept so DISPLAY can be put back after the cases; an empty value is put back as unset.
    const std::string saved = display ? display : "";
    const struct {
        const char* Screen;   // TESSARO_SCREEN, nullptr: unset
        const char* Display;  // DISPLAY, nullptr: unset
        const char* Why;
    } Cases[] = {
        {nullptr, nullptr, "cannot open display (DISPLAY is not set): set DISPLAY, or run it under an X server"},
        {nullptr, "", "cannot open display (DISPLAY is not set): set DISPLAY, or run it under an X server"},
        {nullptr, ":4093", "cannot open display :4093: set DISPLAY, or run it under an X server"},
        {"x11", nullptr, "cannot open display (DISPLAY is not set): set DISPLAY, or run it under an X server"},
    };
    // An empty DISPLAY gives the same reason as an unset one; asking for x11 without a display
    // also gives no screen.
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Screen ? C.Screen : "-") + " " + (C.Display ? C.Display : "-"));
        if (C.Screen)
            setenv("TESSARO_SCREEN", C.Screen, 1);
        else
            unsetenv("TESSARO_SCREEN");
        if (C.Display)
            setenv("DISPLAY", C.Display, 1);
        else
            unsetenv("DISPLAY");
        std::string Why;
        EXPECT_EQ(OpenScreen(&Why), nullptr);
        EXPECT_EQ(Why, C.Why);
    }
    if (!saved.empty())
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    // Later tests in this binary rely on getting the headless screen again.
    setenv("TESSARO_SCREEN", "headless", 1);
}

TEST(HeadlessScreen, ComposesInOrderWithShapesAndEdges) {
    auto screen = OpenHeadlessScreen(200, 100);
    auto* s = dynamic_cast<THeadlessScreen*>(screen.get());
    ASSERT_NE(s, nullptr);
    TGdiSurface* red = Filled(50, 50, 0xFFFF0000);
    // Blue's alpha byte is zero, yet it reads back as 0x0000FF: DesktopPixel gives 0xRRGGBB only,
    // so red's 0xFFFF0000 reads as 0xFF0000.
    TGdiSurface* blue = Filled(50, 50, 0x000000FF);
    s->WindowCreated(Id(1), red, RECT{10, 10, 60, 60}, false);
    s->WindowCreated(Id(2), blue, RECT{40, 40, 90, 90}, false);
    s->WindowShown(Id(1), true);
    // Point (45,45) lies in both windows: red covers 10..60 and blue covers 40..90.
    EXPECT_EQ(s->DesktopPixel(POINT{45, 45}), 0xFF0000u);  // blue is hidden
    s->WindowShown(Id(2), true);
    // Blue wins here, so the first id in the list is drawn on top.
    s->WindowZOrder({Id(2), Id(1)});
    EXPECT_EQ(s->DesktopPixel(POINT{45, 45}), 0x0000FFu);
    s->WindowZOrder({Id(1), Id(2)});
    EXPECT_EQ(s->DesktopPixel(POINT{45, 45}), 0xFF0000u);
    EXPECT_EQ(s->DesktopPixel(POINT{5, 5}), 0x3A6EA5u);  // the desktop
    // A shape keeps only its rectangles.
    s->WindowShape(Id(1), true, {RECT{0, 0, 20, 50}});
    EXPECT_EQ(s->DesktopPixel(POINT{45, 45}), 0x0000FFu);
    EXPECT_EQ(s->DesktopPixel(POINT{15, 45}), 0xFF0000u);
    // Partly outside the desktop: cut at its edges.
    s->WindowMoved(Id(2), RECT{-20, 70, 30, 120});
    EXPECT_EQ(s->DesktopPixel(POINT{0, 99}), 0x0000FFu);
    EXPECT_EQ(s->DesktopPixel(POINT{40, 99}), 0x3A6EA5u);

    std::string dir = std::filesystem::temp_directory_path() / ("headless_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The rectangle gives a 50 by 40 image. Index 39*50+0 is its bottom-left pixel, which is
    // desktop (0,99), blue.
    ASSERT_TRUE(s->SaveRectPng(RECT{0, 60, 50, 100}, dir + "/part.png"));
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(LoadPixelsPng(dir + "/part.png", px, w, h));
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 40);
    EXPECT_EQ(px[39 * 50 + 0], 0x0000FFu);
    // A rectangle wholly outside the desktop saves nothing.
    EXPECT_FALSE(s->SaveRectPng(RECT{300, 300, 400, 400}, dir + "/none.png"));
    EXPECT_FALSE(LoadPixelsPng(dir + "/missing.png", px, w, h));
    std::filesystem::remove_all(dir);

    s->WindowDestroyed(Id(1));
    s->WindowDestroyed(Id(2));
    EXPECT_EQ(s->DesktopPixel(POINT{15, 45}), 0x3A6EA5u);
    // The surfaces are freed only after both windows using them are destroyed.
    GdiDestroySurface(red);
    GdiDestroySurface(blue);
}

}  // namespace
