// The metafile player against the caller's DC: what playing leaves in it (also when it
// raises), what saved states may cost while it plays, the units a clip path is taken in and
// the source rectangles of DIB blits.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/gdi/metafileplay.h"
#include "tests/platform/gdi/emf_records.h"
#include "tests/platform/gdi/gdi_test_util.h"

// Allocations fail on demand: with FailIn at N, the Nth allocation from then on raises
// std::bad_alloc, once (FailIn is then 0, and nothing fails).
namespace {
std::atomic<long> FailIn{0};

void* Allocate(size_t N) {
    long Left = FailIn.load();
    while (Left > 0 && !FailIn.compare_exchange_weak(Left, Left - 1)) {}
    if (Left == 1) throw std::bad_alloc();
    if (void* P = std::malloc(N ? N : 1)) return P;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t N) { return Allocate(N); }
void* operator new[](size_t N) { return Allocate(N); }
void* operator new(size_t N, const std::nothrow_t&) noexcept {
    try {
        return Allocate(N);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t N, const std::nothrow_t& T) noexcept { return operator new(N, T); }
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, size_t) noexcept { std::free(P); }
void operator delete[](void* P, size_t) noexcept { std::free(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { std::free(P); }

namespace {

constexpr COLORREF Red = RGB(255, 0, 0), Blue = RGB(0, 0, 255);

// The levels of saved states Dc holds.
int Level(HDC Dc) {
    const int Next = SaveDC(Dc);
    RestoreDC(Dc, -1);
    return Next - 1;
}

int Count(const TCanvas& C, COLORREF Colour) {
    int N = 0;
    for (int Y = 0; Y < C.H; ++Y)
        for (int X = 0; X < C.W; ++X) N += C.At(X, Y) == Colour;
    return N;
}

// A red brush and no pen.
void RedFill(TEmf& E) {
    E.Rec(39, {1, 0, 0x0000FF, 0});
    E.Rec(37, {1});
    E.Rec(38, {2, 5, 0, 0, 0});
    E.Rec(37, {2});
}

// Plays Emf into the canvas, or into its top left quarter.
void Play(const TCanvas& C, const std::vector<uint8_t>& Emf, bool Quarter = false) {
    const RECT Bounds{0, 0, Quarter ? C.W / 2 : C.W, Quarter ? C.H / 2 : C.H};
    ASSERT_TRUE(PlayEnhMetaFile(C.Dc, Emf.data(), Emf.size(), &Bounds));
}

// How far a child's resident memory grew while it ran Body, in MB (-1 when it failed).
long GrowthMB(const std::function<void()>& Body) {
    rusage Before{};
    getrusage(RUSAGE_SELF, &Before);
    std::fflush(nullptr);
    const pid_t Pid = fork();
    if (Pid == 0) {
        Body();
        _exit(0);
    }
    int Status = 0;
    rusage Usage{};
    if (Pid < 0 || wait4(Pid, &Status, 0, &Usage) != Pid || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return -1;
    return (Usage.ru_maxrss - Before.ru_maxrss) / 1024;
}

// GDI objects alive among those made after First and before Last: handles are handed out in
// rising order and never reused, so what a play made lies between a probe made before it and
// one made after it.
int LiveBetween(HGDIOBJ First, HGDIOBJ Last) {
    int N = 0;
    for (auto H = reinterpret_cast<uintptr_t>(First) + 1; H < reinterpret_cast<uintptr_t>(Last); ++H)
        N += GetObjectType(reinterpret_cast<HGDIOBJ>(H)) != 0;
    return N;
}

// A STRETCHDIBITS record of a bottom-up 2 x 2 DIB of 24 bits (its bottom row A B, its top row
// C D) from the source rectangle Src onto the destination Dst (left, top, width, height each).
void StretchDib(TEmf& E, std::array<int32_t, 4> Dst, std::array<int32_t, 4> Src, COLORREF A, COLORREF B, COLORREF C,
                COLORREF D) {
    E.U32(81);
    E.U32(80 + 40 + 16);
    // Bounds, destination, source, the header at 80 (40 bytes), the bits at 120 (16 bytes),
    // DIB_RGB_COLORS, SRCCOPY, the destination's extents.
    for (int32_t V :
         {0, 0, 0, 0, Dst[0], Dst[1], Src[0], Src[1], Src[2], Src[3], 80, 40, 120, 16, 0, 0x00CC0020, Dst[2], Dst[3]})
        E.U32(static_cast<uint32_t>(V));
    for (int32_t V : {40, 2, 2, 1 | 24 << 16, 0, 0, 0, 0, 0, 0}) E.U32(static_cast<uint32_t>(V));
    for (auto Row : {std::array{A, B}, std::array{C, D}}) {
        for (COLORREF P : Row) E.B.insert(E.B.end(), {GetBValue(P), GetGValue(P), GetRValue(P)});
        E.B.insert(E.B.end(), {0, 0});
    }
}

}  // namespace

// The caller's DC is at its own level after playing, with its own clip (not the frame's: the
// metafile plays into the canvas's top left quarter), whatever the metafile saved and left open; the player's saved states and the DC's stay in step, also
// past the most it keeps, so the metafile's own restores undo its clip.
TEST(PlayEnhMetaFile, TheCallersDCIsLeftAsItWasFound) {
    struct {
        const char* Name;
        int CallerLevel;
        std::function<void(TEmf&)> Records;
        int RedAfter;  // red pixels of a rectangle over the frame (32 x 24) drawn last by the metafile
    } Cases[] = {
        {"a save left open with a clip", 0,
         [](TEmf& E) {
             E.Rec(33, {});
             E.Rec(30, {0, 0, 4, 4});
         },
         4},
        {"a save left open in a DC already two levels deep", 2,
         [](TEmf& E) {
             E.Rec(33, {});
             E.Rec(30, {0, 0, 4, 4});
         },
         4},
        {"1,030 saves around a clip, each restored", 0,
         [](TEmf& E) {
             for (int I = 0; I < 3; ++I) E.Rec(33, {});
             E.Rec(30, {0, 0, 4, 4});
             for (int I = 0; I < 1027; ++I) E.Rec(33, {});
             for (int I = 0; I < 1030; ++I) E.Rec(34, {-1});
         },
         32 * 24},
        {"1,030 saves around a clip, then a restore to the first", 0,
         [](TEmf& E) {
             E.Rec(33, {});
             E.Rec(30, {0, 0, 4, 4});
             for (int I = 0; I < 1029; ++I) E.Rec(33, {});
             E.Rec(34, {1});
         },
         32 * 24},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TCanvas Canvas(64, 48);
        for (int I = 0; I < C.CallerLevel; ++I) SaveDC(Canvas.Dc);
        TEmf E(64, 48);
        RedFill(E);
        C.Records(E);
        E.Rec(43, {0, 0, 64, 48});
        Play(Canvas, E.Done(), /*Quarter=*/true);
        EXPECT_EQ(Count(Canvas, Red), C.RedAfter);
        EXPECT_EQ(Level(Canvas.Dc), C.CallerLevel);
        // The caller's own drawing afterwards reaches the whole canvas.
        Canvas.Fill_(Blue);
        EXPECT_EQ(Count(Canvas, Blue), 64 * 48);
    }
}

// Saves of a large clip do not have the DC hold a copy of it for each, whether the clip is
// an ellipse over 2000 x 2000 (4,000 copies took 77 MB) or 100 slanted bars, each row of them
// 100 rectangles (3.2 MB a copy), however few the saves.
TEST(PlayEnhMetaFile, SavedStatesOfALargeClipCostABoundedAmount) {
    struct {
        const char* Name;
        std::function<void(TEmf&)> Path;
        int Saves;
    } Cases[] = {
        {"an ellipse, 4,000 saves",
         [](TEmf& E) {
             E.Rec(42, {0, 0, 2000, 2000});
         },
         4000},
        {"100 slanted bars, 100 saves",
         [](TEmf& E) {
             for (int X = 0; X < 2000; X += 20)
                 E.Rec(3, {0, 0, 0, 0, 4, X - 1000, 0, X - 990, 0, X + 10, 2000, X, 2000});
         },
         100},
    };
    TCanvas Canvas(2000, 2000);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TEmf E(2000, 2000);
        E.Rec(59, {});  // BEGINPATH
        C.Path(E);
        E.Rec(60, {});   // ENDPATH
        E.Rec(67, {5});  // SELECTCLIPPATH, RGN_COPY
        for (int I = 0; I < C.Saves; ++I) E.Rec(33, {});
        const std::vector<uint8_t> Emf = E.Done();
        const long Growth = GrowthMB([&] {
            const RECT Bounds{0, 0, 2000, 2000};
            PlayEnhMetaFile(Canvas.Dc, Emf.data(), Emf.size(), &Bounds);
        });
        ASSERT_GE(Growth, 0);
        EXPECT_LT(Growth, 64);
    }
}

// A clip path is in the DC's logical units, as a clip rectangle is: on a DC whose viewport
// is moved, both clip the same pixels.
TEST(PlayEnhMetaFile, AClipPathIsTakenInTheDCsLogicalUnits) {
    std::string Maps[2];
    for (int ByPath = 0; ByPath < 2; ++ByPath) {
        TCanvas Canvas(64, 48);
        SetViewportOrgEx(Canvas.Dc, 10, 10, nullptr);
        TEmf E(64, 48);
        RedFill(E);
        if (ByPath) {
            E.Rec(59, {});
            E.Rec(43, {0, 0, 20, 20});
            E.Rec(60, {});
            E.Rec(67, {1});  // RGN_AND
        } else {
            E.Rec(30, {0, 0, 20, 20});
        }
        E.Rec(43, {0, 0, 64, 48});
        Play(Canvas, E.Done());
        Maps[ByPath] = Canvas.Map({{'#', Red}, {'.', RGB(255, 255, 255)}});
        EXPECT_EQ(Count(Canvas, Red), 400) << (ByPath ? "by a path" : "by a rectangle");
    }
    EXPECT_EQ(Maps[1], Maps[0]);
}

// A DIB blit's source rectangle lies inside its DIB, or the record is skipped and the rest of
// the picture drawn: a rectangle past the DIB had the blit decode all of it (a 1 x 1 DIB read
// as 2^31 rows asked for 8 GB). A negative extent runs back from the pixel it starts at. The
// 2 x 2 DIB (bottom row a b, top row c d) is stretched onto the left 4 x 4 of a 6 x 4 frame,
// and red is drawn beside it after.
TEST(PlayEnhMetaFile, ADibBlitReadsItsSourceRectangleInsideTheDibOrNothing) {
    constexpr COLORREF A = RGB(10, 0, 0), B = RGB(20, 0, 0), C = RGB(30, 0, 0), D = RGB(40, 0, 0);
    const std::string Skipped = "....##\n....##\n....##\n....##\n";
    struct {
        const char* Name;
        std::array<int32_t, 4> Src;
        std::string Map;
    } Cases[] = {
        {"the whole DIB", {0, 0, 2, 2}, "ccdd##\nccdd##\naabb##\naabb##\n"},
        {"mirrored across", {1, 0, -2, 2}, "ddcc##\nddcc##\nbbaa##\nbbaa##\n"},
        {"mirrored up and down", {0, 1, 2, -2}, "aabb##\naabb##\nccdd##\nccdd##\n"},
        {"the left column back from its only pixel", {0, 0, -1, 2}, "cccc##\ncccc##\naaaa##\naaaa##\n"},
        {"the top right pixel (rows count from the bottom)", {1, 1, 1, 1}, "dddd##\ndddd##\ndddd##\ndddd##\n"},
        {"a column past the right", {0, 0, 3, 2}, Skipped},
        {"a column before the left", {-1, 0, 2, 2}, Skipped},
        {"a row past the top", {0, 1, 2, 2}, Skipped},
        {"mirrored from past the right", {2, 0, -2, 2}, Skipped},
        {"mirrored from the bottom row down past it", {0, 0, 2, -2}, Skipped},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TCanvas Canvas(6, 4);
        TEmf E(6, 4);
        StretchDib(E, {0, 0, 4, 4}, Case.Src, A, B, C, D);
        RedFill(E);
        E.Rec(43, {4, 0, 7, 5});
        Play(Canvas, E.Done());
        EXPECT_EQ(Canvas.Map({{'a', A}, {'b', B}, {'c', C}, {'d', D}, {'#', Red}, {'.', RGB(255, 255, 255)}}),
                  Case.Map);
    }
}

// An allocation that fails anywhere while a metafile plays (setting the frame's clip, making a
// pen, brush or font, drawing with it, blitting) leaves the caller's DC at its own level with
// its own objects selected, and deletes every object the player made. Each allocation of the
// play is failed in turn.
TEST(PlayEnhMetaFile, ARaiseWhilePlayingLeavesTheDCAsFoundAndNoObject) {
    TEmf E(64, 48);
    E.Rec(38, {1, 0, 3, 0, 0x00FF00});  // pen 1: green, 3 wide
    E.Rec(39, {2, 0, 0x0000FF, 0});     // brush 2: red
    E.Rec(37, {1});
    E.Rec(37, {2});
    E.Rec(33, {});  // a save left open, with a clip
    E.Rec(30, {0, 0, 60, 44});
    E.Rec(43, {2, 2, 30, 20});
    E.Rec(59, {});  // a path, stroked and filled
    E.Rec(42, {30, 10, 60, 40});
    E.Rec(60, {});
    E.Rec(63, {0, 0, 0, 0});
    // Font 3 (20 px, the default face), then "Hi" at (4, 24).
    E.Rec(82, {3, 20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    E.Rec(37, {3});
    E.Rec(84, {0, 0, 0, 0, 1, 0, 0, 4, 24, 2, 76, 0, 0, 0, 0, 0, 0, 0x00690048});
    StretchDib(E, {40, 30, 20, 16}, {0, 0, 2, 2}, Red, Blue, Blue, Red);
    const std::vector<uint8_t> Emf = E.Done();
    const RECT Bounds{0, 0, 64, 48};

    TCanvas Canvas(64, 48);
    SaveDC(Canvas.Dc);
    const HGDIOBJ Pen = GetCurrentObject(Canvas.Dc, OBJ_PEN), Brush = GetCurrentObject(Canvas.Dc, OBJ_BRUSH),
                  Font = GetCurrentObject(Canvas.Dc, OBJ_FONT);
    // Whatever a first play sets up for good (stock objects, the fonts' cache) is set up.
    ASSERT_TRUE(PlayEnhMetaFile(Canvas.Dc, Emf.data(), Emf.size(), &Bounds));
    {
        // The count sees an object left alive.
        const HGDIOBJ First = CreateSolidBrush(0), Kept = CreateSolidBrush(0), Last = CreateSolidBrush(0);
        EXPECT_EQ(LiveBetween(First, Last), 1);
        for (HGDIOBJ O : {First, Kept, Last}) DeleteObject(O);
    }
    int Raised = 0;
    for (long N = 1;; ++N) {
        SCOPED_TRACE("allocation " + std::to_string(N));
        const HGDIOBJ First = CreateSolidBrush(0);
        FailIn = N;
        try {
            PlayEnhMetaFile(Canvas.Dc, Emf.data(), Emf.size(), &Bounds);
        } catch (const std::bad_alloc&) {
            ++Raised;
        }
        // Fewer allocations than N: the play ran through without a failure.
        const bool Failed = FailIn.exchange(0) == 0;
        const HGDIOBJ Last = CreateSolidBrush(0);
        EXPECT_EQ(Level(Canvas.Dc), 1);
        EXPECT_EQ(GetCurrentObject(Canvas.Dc, OBJ_PEN), Pen);
        EXPECT_EQ(GetCurrentObject(Canvas.Dc, OBJ_BRUSH), Brush);
        EXPECT_EQ(GetCurrentObject(Canvas.Dc, OBJ_FONT), Font);
        EXPECT_EQ(LiveBetween(First, Last), 0);
        DeleteObject(First);
        DeleteObject(Last);
        if (!Failed || HasFailure()) break;
    }
    // The failures reached the drawing: many of the play's allocations raise out of it.
    EXPECT_GT(Raised, 10);
}
