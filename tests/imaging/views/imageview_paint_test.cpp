// What the single-image view puts on the screen, compared pixel for pixel with
// golden pictures: zoom and origin, every background style and wallpaper mode,
// selections with their grips and overlays, alpha over the chessboard; a paint on a
// recreated window re-targets the video graph's notifications.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "controls/golden_png.h"
#include "imaging/io/iedirectshow.h"
#include "imaging/views/imageview_fixture.h"
#include "platform/rtl/scope.h"

using namespace viewtest;

namespace {

// gtest takes ownership of the Env and sets it up before the first test runs; the pointer is kept
// only so that the registration runs during static initialisation.
const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new Env);

// Paints the view now and lets any delayed outline come back before the shot.
void Settle(TIEImageView* V) {
    // Each call counts as one redraw of the selection, so four calls use up a wait such as the two
    // redraws that follow a scroll before the shot is taken.
    for (int I = 0; I < 4; ++I) V->DrawSelection(false);
    V->Invalidate();
    // The paint message queued by Invalidate is handled here, so the window holds the new frame
    // before the caller compares it.
    TestHooks::PumpPending();
}

TEST(ImageViewPaint, ZoomAndOrigin) {
    struct {
        const char* Name;
        double Zoom;
        bool AtMax;
    } const Cases[] = {{"zoom25", 25, false},  {"zoom100", 100, false}, {"zoom100_max", 100, true},
                       {"zoom350", 350, false}, {"zoom350_max", 350, true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TShownView S(64, 48);
        TIEImageView* V = S.View;
        // The background shows wherever the picture doesn't cover the window; at zoom 25 the 80 x
        // 60 picture shrinks to 20 x 15 in the 64 x 48 window.
        V->SetBackground(static_cast<TColor>(0x604020));
        FillCoded(*V->IEBitmap(), 80, 60);
        // Update comes before SetZoom so the zoom and the maximum origin are worked out from the
        // 80 x 60 picture rather than the bitmap's earlier size.
        V->Update();
        V->SetZoom(C.Zoom);
        if (C.AtMax) {
            int32_t MX, MY;
            V->GetMaxViewXY(MX, MY);
            V->ScrollTo(MX, MY);
            // A positive maximum shows the picture is larger than the window at this zoom, so the
            // _max case really differs from origin 0.
            EXPECT_GT(MX, 0);
        }
        Settle(V);
        ExpectWindowMatchesGolden(V->Handle(), std::string("imaging/views/paint_") + C.Name + ".png");
    }
}

TEST(ImageViewPaint, BackgroundStyles) {
    // Names is indexed by the style's own value, so it relies on iebsSolid being 0 and on the enum
    // running in this order up to iebsGradient.
    const char* const Names[] = {"solid",      "horizontal", "vertical", "fdiagonal", "bdiagonal", "cross",
                                 "diagcross",  "chessboard", "diagonals", "cropped",  "cropshadow", "gradient"};
    for (int Style = iebsSolid; Style <= iebsGradient; ++Style) {
        SCOPED_TRACE(Names[Style]);
        TShownView S(64, 48);
        TIEImageView* V = S.View;
        V->SetBackground(static_cast<TColor>(0x3080C0));
        // The chessboard and gradient settings are made in every case, so each style is drawn from
        // the same inputs.
        V->SetChessboardStyle(8, bsSolid);
        V->GradientEndColor = static_cast<TColor>(0x20A020);
        // The 24 x 16 picture leaves most of the 64 x 48 window to the background being checked.
        FillCoded(*V->IEBitmap(), 24, 16);
        V->SetBackgroundStyle(static_cast<TIEBackgroundStyle>(Style));
        Settle(V);
        ExpectWindowMatchesGolden(V->Handle(), std::string("imaging/views/background_") + Names[Style] + ".png");
    }
}

TEST(ImageViewPaint, WallpaperModes) {
    struct {
        const char* Name;
        TIEWallPaperStyle Style;
        int W, H;
    } const Cases[] = {{"normal", iewoNormal, 10, 6},
                       {"stretch", iewoStretch, 10, 6},
                       {"tile", iewoTile, 10, 6},
                       {"tile_empty", iewoTile, 0, 0}};  // nothing to repeat: drawn once, never stuck
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TShownView S(64, 48);
        TIEImageView* V = S.View;
        V->SetBackground(static_cast<TColor>(0xE0E0E0));
        TPicture P;
        TBitmap& B = P.Bitmap();
        B.SetPixelFormat(pf24bit);
        // A 0 x 0 size makes the tile_empty case, in which there is nothing to repeat.
        B.SetSize(C.W, C.H);
        // The canvas is filled only when there are pixels to fill.
        if (C.W > 0) {
            B.Canvas().Brush().SetColor(static_cast<TColor>(0x2020C0));
            B.Canvas().FillRect(TRect(0, 0, C.W, C.H));
            B.Canvas().Brush().SetColor(static_cast<TColor>(0xC02020));
            // The top-left quarter (5 x 3 for a 10 x 6 bitmap) is a second colour, so a flipped or
            // shifted tile or stretch shows in the golden.
            B.Canvas().FillRect(TRect(0, 0, C.W / 2, C.H / 2));
        }
        V->SetWallPaper(&P);
        V->SetWallPaperStyle(C.Style);
        Settle(V);
        ExpectWindowMatchesGolden(V->Handle(), std::string("imaging/views/wallpaper_") + C.Name + ".png");
    }
}

TEST(ImageViewPaint, SelectionsWithGripsAndOverlays) {
    struct {
        const char* Name;
        TIESelectionOptions Options;
        bool Polygon;
    } const Cases[] = {{"rect_grips", {iesoSizeable, iesoMoveable}, false},
                       {"polygon", {iesoSizeable}, true},
                       {"filled", {iesoSizeable, iesoFilled}, false},
                       {"markouter", {iesoSizeable, iesoMarkOuter}, true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TShownView S(64, 48);
        TIEImageView* V = S.View;
        FillCoded(*V->IEBitmap(), 64, 48);
        V->Update();
        V->SetSelectionOptions(C.Options);  // not animated: the dashes keep their phase
        // The points and rectangles below are image pixels, not window pixels.
        V->SelectionBase = iesbBitmap;
        if (C.Polygon) {
            for (POINT P : {POINT{8, 6}, POINT{52, 10}, POINT{30, 42}}) V->AddSelectionPoint(P.x, P.y);
            // EndSelect closes the three points into a triangle.
            V->EndSelect();
        } else {
            V->Select(10, 8, 50, 38, 0);
        }
        // Inside the loop a fatal assertion returns from the whole test, so the cases after it
        // would not run.
        ASSERT_TRUE(V->Selected());
        Settle(V);
        ExpectWindowMatchesGolden(V->Handle(), std::string("imaging/views/selection_") + C.Name + ".png");
    }
}

TEST(ImageViewPaint, AlphaOverTheChessboardWithAndWithoutTheWindowingBitmap) {
    // Both paths are compared with the same golden, so the windowing bitmap and the memory path
    // must give identical pixels.
    for (bool Legacy : {true, false}) {
        SCOPED_TRACE(Legacy ? "legacy" : "memory");
        TShownView S(64, 48);
        TIEImageView* V = S.View;
        V->SetBackground(clWhite);
        V->SetBackgroundStyle(iebsChessboard);
        V->SetChessboardStyle(8, bsSolid);
        V->SetEnableAlphaChannel(true);
        V->SetLegacyBitmap(Legacy);
        TIEBitmap* B = V->IEBitmap();
        B->Allocate(48, 32, ieRGB24);
        B->Fill(0x2040E0);
        for (int Y = 0; Y < 32; ++Y)
            for (int X = 0; X < 48; ++X) B->GetAlphaChannel()->Scanline(Y)[X] = static_cast<uint8_t>(X * 255 / 47);
        B->GetAlphaChannel()->Full = false;
        V->Update();
        Settle(V);
        ExpectWindowMatchesGolden(V->Handle(), "imaging/views/alpha_chessboard.png");
    }
}

TEST(ImageViewPaint, PaintLockSkipsComposingButFiresOnPaint) {
    TShownView S(64, 48);
    TIEImageView* V = S.View;
    FillCoded(*V->IEBitmap(), 64, 48);
    V->Update();
    // The first paint finishes before the pixel is sampled, so Before holds the composed picture.
    TestHooks::PumpPending();
    int Paints = 0;
    V->OnPaint = [&](TObject*) { ++Paints; };
    const uint32_t Before = ScreenPixel(V, 30, 20);
    // While locked, paints still reach OnPaint but leave the window's pixels as they were.
    V->LockPaint();
    V->IEBitmap()->Fill(0x00FF00);
    V->Update();
    TestHooks::PumpPending();
    EXPECT_GT(Paints, 0);
    EXPECT_EQ(ScreenPixel(V, 30, 20), Before);
    V->UnlockPaint();
    TestHooks::PumpPending();
    // Pure green reads as 0x00FF00 in RGB or BGR order, so the fill value can be compared
    // directly.
    EXPECT_EQ(ScreenPixel(V, 30, 20), 0x00FF00u);
}

// Invalidates the view and waits until it has painted again.
void PaintAgain(TIEImageView* V, int& Paints) {
    // Before is read ahead of Invalidate, so only a paint that comes after the call counts.
    const int Before = Paints;
    V->Invalidate();
    // A fatal assertion inside a helper returns only from the helper; callers that need to stop
    // must check for the failure themselves.
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Paints > Before; }, 2000, "a paint"));
}

// The back buffer reaches the window by the transfer the screen depth chooses: DrawDib
// at 8 bits or less, a HALFTONE stretch at 15 and 16, a plain copy from 24 on. Each
// copies the rectangle asked for from the same place in the buffer: with the window
// blacked out, a paint of a rectangle away from the corner shows the picture there,
// pixel for pixel, and leaves the rest black.
TEST(ImageViewPaint, EachScreenDepthCopiesTheRectangleAskedFor) {
    constexpr int W = 64, H = 48;
    const RECT Asked{21, 13, 50, 40};
    // The three groups of depths take the DrawDib, HALFTONE and plain-copy paths; 15 and 16 both
    // go through the HALFTONE stretch.
    for (int Depth : {1, 4, 8, 15, 16, 24, 32}) {
        SCOPED_TRACE(testing::Message() << Depth << " bits per pixel");
        TShownView S(W, H);
        TIEImageView* V = S.View;
        FillCoded(*V->IEBitmap(), W, H);
        V->Update();
        int Paints = 0;
        V->OnPaint = [&](TObject*) { ++Paints; };
        // A full paint at the real depth fills the back buffer before the depth is changed.
        PaintAgain(V, Paints);
        const int32_t Saved = IEScreenBitsPerPixel;
        IEScreenBitsPerPixel = Depth;
        // The scope guard puts the global depth back even when an assertion leaves this iteration
        // early.
        rtl::TScopeExit Restore([&] { IEScreenBitsPerPixel = Saved; });
        HDC DC = GetDC(V->Handle());
        const RECT All{0, 0, W, H};
        // The window is blacked out with GDI behind the view's back, so only the coming paint can
        // bring the picture back.
        FillRect(DC, &All, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(V->Handle(), DC);
        TestHooks::PumpPending();
        // The point (30, 20) lies inside Asked, so it must be black now and show the picture after
        // the paint.
        ASSERT_EQ(ScreenPixel(V, 30, 20), 0u) << "the window was blacked out";
        const int Before = Paints;
        // FALSE asks for no background erase, so the only pixels that change are those of the
        // rectangle the view copies.
        InvalidateRect(V->Handle(), &Asked, FALSE);
        ASSERT_TRUE(TestHooks::PumpUntil([&] { return Paints > Before; }, 2000, "the paint"));
        const std::string Shot =
            (std::filesystem::temp_directory_path() / ("view_depth_copy_" + std::to_string(::getpid()) + ".png"))
                .string();
        ASSERT_TRUE(WinSaveWindowPng(V->Handle(), Shot));
        std::vector<uint32_t> Pixels;
        int SW = 0, SH = 0;
        const bool Loaded = LoadPixelsPng(Shot, Pixels, SW, SH);
        // The file is removed before Loaded is asserted, so a failed load leaves no file behind.
        std::filesystem::remove(Shot);
        ASSERT_TRUE(Loaded);
        ASSERT_EQ(SW, W);
        ASSERT_EQ(SH, H);
        int Wrong = 0;
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                // Right and bottom are exclusive, as in a RECT.
                const bool In = X >= Asked.left && X < Asked.right && Y >= Asked.top && Y < Asked.bottom;
                // FillCoded's picture at zoom 100: red x, green y, blue the 8 x 8 checker.
                const uint32_t Want = !In ? 0u
                                          : (static_cast<uint32_t>(X * 255 / (W - 1)) << 16) |
                                                (static_cast<uint32_t>(Y * 255 / (H - 1)) << 8) |
                                                ((X / 8 + Y / 8) % 2 ? 220u : 40u);
                // Masking keeps the colour and drops the top byte of the loaded pixel.
                const uint32_t Got = Pixels[static_cast<size_t>(Y) * W + X] & 0xFFFFFF;
                // Every mismatch is counted, but only the first three are reported.
                if (Got != Want && ++Wrong <= 3)
                    ADD_FAILURE() << "(" << X << ", " << Y << "): " << std::hex << Got << " for " << Want;
            }
        EXPECT_EQ(Wrong, 0);
    }
}

TEST(ImageViewPaint, VideoNotificationsFollowARecreatedWindowAtTheNextPaint) {
    // The graph is made either after a paint, or before the first paint with the window recreated
    // before that paint too.
    for (const bool GraphBeforeFirstPaint : {false, true}) {
        SCOPED_TRACE(GraphBeforeFirstPaint ? "graph before the first paint" : "graph after a paint");
        // V is created with F as its owner, so F->Free at the end frees both.
        TForm* F = new TForm(Application);
        F->SetBounds(40, 40, 124, 128);
        auto* V = new TIEImageView(F);
        V->SetBorderStyle(bsNoBorder);
        V->SetScrollBars(ssNone);
        V->SetParent(F);
        V->SetBounds(10, 10, 64, 48);
        FillCoded(*V->IEBitmap(), 64, 48);
        V->Update();
        int Paints = 0;
        V->OnPaint = [&](TObject*) { ++Paints; };
        TIEDirectShow* DS = nullptr;
        HWND First = nullptr;
        if (GraphBeforeFirstPaint) {
            // The paint lock keeps the view from drawing until the window has been recreated.
            V->LockPaint();
            F->Show();
            // The locked first paint still fires OnPaint, as
            // PaintLockSkipsComposingButFiresOnPaint shows, so this wait ends.
            ASSERT_TRUE(TestHooks::PumpUntil([&] { return Paints > 0; }, 2000, "the locked paint"));
            DS = V->IO()->GetDShow();
            First = V->Handle();
            // The graph starts out notifying the window that is current when it is made.
            ASSERT_EQ(DS->NotifyWindow(), First);
            V->RecreateWnd();
            // Unlocking after RecreateWnd makes the first real paint happen on the new window.
            V->UnlockPaint();
            PaintAgain(V, Paints);
        } else {
            F->Show();
            ASSERT_TRUE(TestHooks::PumpUntil([&] { return Paints > 0; }, 2000, "the first paint"));
            DS = V->IO()->GetDShow();
            First = V->Handle();
            ASSERT_EQ(DS->NotifyWindow(), First);
            V->RecreateWnd();
            EXPECT_EQ(DS->NotifyWindow(), First) << "the paint re-targets, not the recreation";
            PaintAgain(V, Paints);
        }
        const HWND Second = V->Handle();
        // RecreateWnd must hand out a new handle, or the re-target check would pass trivially.
        ASSERT_NE(Second, First);
        EXPECT_EQ(DS->NotifyWindow(), Second);

        // And again: each new window is followed, not only the first change.
        V->RecreateWnd();
        PaintAgain(V, Paints);
        EXPECT_EQ(DS->NotifyWindow(), V->Handle());
        F->Free();
        // Messages from the form's destruction are handled before the next case builds its own
        // form.
        TestHooks::PumpPending();
    }
}

TEST(ImageViewPaint, ARecreatedWindowPaintsWithoutAnIOComponentOrAGraph) {
    for (const bool WithIO : {false, true}) {
        SCOPED_TRACE(WithIO ? "component without a graph" : "no component");
        TShownView S(64, 48);
        TIEImageView* V = S.View;
        FillCoded(*V->IEBitmap(), 64, 48);
        V->Update();
        int Paints = 0;
        V->OnPaint = [&](TObject*) { ++Paints; };
        // In the first case IO() is never called, so the recreated window paints with no component
        // attached.
        TIEImageIO* IO = WithIO ? V->IO() : nullptr;
        PaintAgain(V, Paints);
        const HWND First = V->Handle();
        V->RecreateWnd();
        ASSERT_NE(V->Handle(), First);
        V->IEBitmap()->Fill(0x00FF00);
        V->Update();
        PaintAgain(V, Paints);
        EXPECT_EQ(ScreenPixel(V, 30, 20), 0x00FF00u) << "the new window shows the picture";
        // A graph made later starts at the current window.
        if (IO) {
            // GetDShow is called only after the recreation and the repaint, so the graph is made
            // at this point.
            EXPECT_EQ(IO->GetDShow()->NotifyWindow(), V->Handle());
        }
    }
}

}  // namespace
