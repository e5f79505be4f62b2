// Metafiles played into the component's target: sizes, mapping, shapes, paths,
// the alpha key, and drawings against other programs' renderings (pstoedit's metafile of
// a PostScript drawing against gs, a Windows metafile against libwmf's wmf2gd).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/io/ieimageio.h"
#include "platform/classlib/testhooks.h"
#include "tests/imaging/io/iotest_util.h"
#include "tests/platform/gdi/emf_records.h"
#include "tests/require_tool.h"

namespace {

using iotest::TempDir;

const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new iotest::HookedIOStartup);

std::string Write(const TempDir& D, const std::string& Name, const std::vector<uint8_t>& Data) {
    iotest::WriteAll(D / Name, Data);
    return D / Name;
}

TEST(ImportMetafile, SizesFromTheArgumentsAndTheFrame) {
    TempDir d;
    const std::string big = Write(d, "big.emf", TEmf(32000, 8000).Done());
    const std::string wide = Write(d, "wide.emf", TEmf(400, 100).Done());
    const std::string flat = Write(d, "flat.emf", TEmf(400, 0).Done());
    struct {
        std::string File;
        int W, H, OutW, OutH;
        bool Aborted;
    } cases[] = {
        {big, -1, -1, 16000, 4000, false}, {wide, 200, -1, 200, 50, false}, {wide, -1, 50, 200, 50, false},
        {wide, -1, -1, 400, 100, false},   {wide, 30, 70, 30, 70, false},   {flat, 200, -1, 0, 0, true},
        {flat, -1, 200, 0, 0, true},       {flat, -1, -1, 0, 0, true},
    };
    // A metafile without a height gives nothing to draw at.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File + " " + std::to_string(c.W) + "x" + std::to_string(c.H));
        TIEImageIO io;
        int finished = 0;
        io.OnFinishWork = [&](TObject*) { ++finished; };
        io.ImportMetafile(c.File, c.W, false, c.H);
        EXPECT_EQ(io.Aborting, c.Aborted);
        EXPECT_EQ(io.AbortReason.Text(), c.Aborted ? "metafile: no size" : "");
        EXPECT_EQ(finished, 1);
        if (!c.Aborted) {
            EXPECT_EQ(io.IEBitmap()->Width(), c.OutW);
            EXPECT_EQ(io.IEBitmap()->Height(), c.OutH);
            EXPECT_EQ(io.Params->FileType, ioEMF);
            EXPECT_EQ(io.Params->Width, c.OutW);
        }
    }
    // A zero side asked for does nothing but notify.
    TIEImageIO io;
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    io.ImportMetafile(wide, 0, false, 10);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(io.IEBitmap()->IsEmpty());
    EXPECT_THROW(io.ImportMetafile(d / "missing.emf", -1, false, -1), Exception);
    EXPECT_EQ(finished, 2);
}

// A picture that raises while it is drawn ends the import as a load ends, with the abort flag,
// the cause and one finish notification, not with the exception: here the target's temporary
// file may hold 1,000 bytes of the 60,000 the picture takes.
TEST(ImportMetafile, ARaiseWhileDrawingEndsWithTheFinishNotification) {
    TempDir d;
    const std::string f = Write(d, "picture.emf", TEmf(200, 100).Done());
    TIEImageIO io;
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    io.IEBitmap()->MinFileSize = 0;
    io.IEBitmap()->MaxFileSize = 1000;
    EXPECT_NO_THROW(io.ImportMetafile(f, -1, false, -1));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.AbortReason.Text(),
              "a temporary file of 60000 bytes for the picture, more than the 1000 bytes set as the largest temporary "
              "file");
}

// A 200 x 100 picture in anisotropic units (window 2000 x 1000), a world
// transform halving x for the second shape, a path and a clip.
std::vector<uint8_t> Drawing() {
    TEmf e(200, 100);
    e.Rec(17, {8});               // MM_ANISOTROPIC
    e.Rec(9, {2000, 1000});       // window extent
    e.Rec(11, {200, 100});        // viewport extent
    e.Rec(39, {1, 0, 0x0000FF, 0});  // brush 1: red
    e.Rec(38, {2, 5, 0, 0, 0});      // pen 2: none
    e.Rec(37, {1});
    e.Rec(37, {2});
    e.Rec(43, {100, 100, 900, 900});  // red square 10..90 px
    e.Rec(39, {3, 0, 0x00FF00, 0});   // brush 3: green
    e.Rec(37, {3});
    // SETWORLDTRANSFORM: x halved, moved right by 1200 units.
    e.U32(35);
    e.U32(32);
    for (float f : {0.5f, 0.0f, 0.0f, 1.0f, 1200.0f, 0.0f}) e.F32(f);
    e.Rec(42, {0, 100, 1200, 900});  // ellipse: 120..180 px wide, 10..90 px high
    e.U32(36);  // MODIFYWORLDTRANSFORM to identity
    e.U32(36);
    for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) e.F32(f);
    e.U32(1);
    // A blue triangle as a path, clipped to y < 50 px.
    e.Rec(39, {4, 0, 0xFF0000, 0});
    e.Rec(37, {4});
    e.Rec(30, {0, 0, 2000, 500});
    e.Rec(59, {});
    e.Rec(27, {1000, 100});
    e.Rec(54, {1100, 900});
    e.Rec(54, {900, 900});
    e.Rec(61, {});
    e.Rec(60, {});
    e.Rec(62, {0, 0, 0, 0});
    return e.Done();
}

TEST(ImportMetafile, MappingShapesPathsAndClipping) {
    TempDir d;
    const std::string f = Write(d, "drawing.emf", Drawing());
    TIEImageIO io;
    io.SetBackground(0xFFFFFF);
    io.ImportMetafile(f, -1, true, -1);
    ASSERT_FALSE(io.Aborting);
    TIEBitmap* b = io.IEBitmap();
    ASSERT_EQ(b->Width(), 200);
    ASSERT_EQ(b->Height(), 100);
    auto at = [&](int x, int y) {
        const TRGB p = b->GetPixelRGB(x, y);
        return (p.r << 16) | (p.g << 8) | p.b;
    };
    EXPECT_EQ(at(30, 30), 0xFF0000);  // red square
    EXPECT_EQ(at(85, 85), 0xFF0000);
    EXPECT_EQ(at(150, 50), 0x00FF00);  // ellipse centre
    EXPECT_EQ(at(125, 50), 0x00FF00);
    EXPECT_EQ(at(119, 50), 0xFFFFFF);  // left of the halved ellipse
    EXPECT_EQ(at(185, 50), 0xFFFFFF);
    EXPECT_EQ(at(100, 40), 0x0000FF);  // triangle above the clip line
    EXPECT_EQ(at(100, 70), 0xFFFFFF);  // below it nothing
    EXPECT_EQ(at(5, 5), 0xFFFFFF);
    // The alpha key: untouched background is transparent, drawing opaque.
    ASSERT_TRUE(b->HasAlphaChannel());
    EXPECT_EQ(b->GetAlpha(5, 5), 0);
    EXPECT_EQ(b->GetAlpha(195, 95), 0);
    EXPECT_EQ(b->GetAlpha(30, 30), 255);
    EXPECT_EQ(b->GetAlpha(150, 50), 255);

    // Through LoadFromFile as well, at its own size.
    TIEImageIO io2;
    io2.LoadFromFile(f);
    EXPECT_EQ(io2.IEBitmap()->Width(), 200);
    EXPECT_EQ(io2.Params->FileType, ioEMF);
}

// Shapes reaching a million pixels past the frame, imported at 64 x 48 (two thirds
// of the 96 x 72 frame): what falls inside the frame is drawn, and only that is
// scan-converted and walked.
TEST(ImportMetafile, ShapesFarPastTheFrameDrawTheirPartInsideIt) {
    TEmf e(96, 72);
    e.Rec(39, {1, 0, 0x0000FF, 0});  // brush 1: red
    e.Rec(37, {1});
    e.Rec(38, {2, 5, 0, 0, 0});  // pen 2: none
    e.Rec(37, {2});
    // An ellipse two million pixels across whose left end is at (32, 24) of the target.
    e.Rec(42, {48, -1499964, 3000048, 1500036});
    // A thin black line from a million pixels up left to a million down right: y = x + 20.
    e.Rec(37, {static_cast<int32_t>(0x80000007)});  // the stock black pen
    e.Rec(4, {0, 0, 0, 0, 2, -1500000, -1499970, 1499970, 1500000});
    TempDir d;
    const std::string f = Write(d, "far.emf", e.Done());
    TIEImageIO io;
    io.SetBackground(0xFFFFFF);
    io.ImportMetafile(f, 64, false, 48);
    ASSERT_FALSE(io.Aborting);
    TIEBitmap* b = io.IEBitmap();
    ASSERT_EQ(b->Width(), 64);
    ASSERT_EQ(b->Height(), 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // The ellipse's edge leans less than a pixel within 24 rows of its end: column 32 is either.
            if (x == 32 && y != x + 20) continue;
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const TRGB p = b->GetPixelRGB(x, y);
            EXPECT_EQ((p.r << 16) | (p.g << 8) | p.b, y == x + 20 ? 0x000000 : x < 32 ? 0xFFFFFF : 0xFF0000);
        }
}

// A clip path reaching a million pixels past the frame clips what is drawn inside
// it: the frame is filled through the triangle below its diagonal (at the frame's
// own size, 96 x 72).
TEST(ImportMetafile, ClipPathFarPastTheFrameClipsTheDrawingInsideIt) {
    TEmf e(96, 72);
    e.Rec(59, {});                                                                             // BEGINPATH
    e.Rec(3, {0, 0, 0, 0, 3, -1000000, -1000000, 1000000, 999999, -1000000, 1000000});       // POLYGON
    e.Rec(60, {});                                                                             // ENDPATH
    e.Rec(67, {5});                                                                            // SELECTCLIPPATH, RGN_COPY
    e.Rec(39, {1, 0, 0x0000FF, 0});                                                            // brush 1: red
    e.Rec(37, {1});
    e.Rec(38, {2, 5, 0, 0, 0});  // pen 2: none
    e.Rec(37, {2});
    e.Rec(43, {0, 0, 96, 72});
    TempDir d;
    const std::string f = Write(d, "clip.emf", e.Done());
    TIEImageIO io;
    io.SetBackground(0xFFFFFF);
    io.ImportMetafile(f, -1, false, -1);
    ASSERT_FALSE(io.Aborting);
    TIEBitmap* b = io.IEBitmap();
    ASSERT_EQ(b->Width(), 96);
    ASSERT_EQ(b->Height(), 72);
    // The diagonal leans 1/2,000,000 from y = x: a pixel's centre is inside from y = x down.
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 96; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const TRGB p = b->GetPixelRGB(x, y);
            EXPECT_EQ((p.r << 16) | (p.g << 8) | p.b, y >= x ? 0xFF0000 : 0xFFFFFF);
        }
}

// EMR_RESTOREDC counts back from the last saved state when negative, and a count
// past the saved states (down to -2^31, which has no negation) restores the first.
TEST(ImportMetafile, RestoreDCCountsBackThroughTheSavedStates) {
    const struct {
        int32_t Rel;
        int Colour;
    } cases[] = {{-1, 0x00FF00}, {-2, 0xFF0000}, {-3, 0xFF0000}, {INT32_MIN, 0xFF0000}, {2, 0x00FF00}, {1, 0xFF0000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rel);
        TEmf e(96, 72);
        e.Rec(38, {1, 5, 0, 0, 0});  // pen 1: none
        e.Rec(37, {1});
        e.Rec(39, {2, 0, 0x0000FF, 0});  // brush 2: red
        e.Rec(37, {2});
        e.Rec(33, {});
        e.Rec(39, {3, 0, 0x00FF00, 0});  // brush 3: green
        e.Rec(37, {3});
        e.Rec(33, {});
        e.Rec(34, {c.Rel});
        e.Rec(43, {10, 10, 50, 50});
        TempDir d;
        const std::string f = Write(d, "restore.emf", e.Done());
        TIEImageIO io;
        io.SetBackground(0xFFFFFF);
        io.ImportMetafile(f, -1, false, -1);
        ASSERT_FALSE(io.Aborting);
        const TRGB p = io.IEBitmap()->GetPixelRGB(30, 30);
        EXPECT_EQ((p.r << 16) | (p.g << 8) | p.b, c.Colour);
    }
}

// A placeable 16-bit metafile: a box of 0..1000 units at 1000 units an inch.
TEST(ImportMetafile, SixteenBitMetafiles) {
    std::vector<uint8_t> w;
    auto u16 = [&](int v) {
        w.push_back(static_cast<uint8_t>(v));
        w.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(static_cast<int>(v & 0xFFFF));
        u16(static_cast<int>(v >> 16));
    };
    u32(0x9AC6CDD7);
    u16(0);
    for (int v : {0, 0, 1000, 500, 1000}) u16(v);
    u32(0);
    u16(0);  // checksum (unchecked)
    for (int v : {1, 9, 0x300}) u16(v);
    u32(0);
    u16(1);
    u32(0);
    u16(0);
    auto rec = [&](int fn, std::initializer_list<int> p) {
        u32(static_cast<uint32_t>(3 + p.size()));
        u16(fn);
        for (int v : p) u16(v);
    };
    rec(0x020C, {500, 1000});                 // window extent
    rec(0x02FC, {0, 0x00FF, 0x0000, 0});      // brush: red (BS_SOLID, COLORREF low, high, hatch)
    rec(0x012D, {0});
    rec(0x0324, {3, 100, 100, 900, 100, 500, 400});  // triangle
    rec(0, {});
    TempDir d;
    const std::string f = d / "tri.wmf";
    iotest::WriteAll(f, w);
    TIEImageIO io;
    io.SetBackground(0xFFFFFF);
    io.ImportMetafile(f, -1, false, -1);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params->FileType, ioWMF);
    ASSERT_EQ(io.IEBitmap()->Width(), 96);
    ASSERT_EQ(io.IEBitmap()->Height(), 48);
    const TRGB in = io.IEBitmap()->GetPixelRGB(48, 15), out = io.IEBitmap()->GetPixelRGB(5, 40);
    EXPECT_EQ(in.r, 255);
    EXPECT_EQ(in.g, 0);
    EXPECT_EQ(out.g, 255);
}

// pstoedit's enhanced metafile of a PostScript drawing against gs's rendering:
// flat interiors match exactly, edges (2 px) are not compared.
TEST(ImportMetafile, PstoeditDrawingMatchesGhostscript) {
    REQUIRE_PROGRAM("pstoedit", "pstoedit");
    REQUIRE_PROGRAM("gs", "ghostscript");
    TempDir d;
    const std::string ps = d / "drawing.ps";
    std::ofstream(ps) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 144 96\n"
                         "0 0 0 setrgbcolor newpath 0 0 moveto 144 0 lineto 144 96 lineto 0 96 lineto closepath fill\n"
                         "1 0 0 setrgbcolor newpath 12 12 moveto 60 12 lineto 60 60 lineto 12 60 lineto closepath fill\n"
                         "0 0 1 setrgbcolor newpath 100 48 30 0 360 arc closepath fill\n"
                         "0 1 0 setrgbcolor newpath 70 70 moveto 90 90 100 70 130 88 curveto 130 92 lineto 70 92 lineto"
                         " closepath fill\nshowpage\n";
    ASSERT_EQ(iotest::Run("pstoedit -f emf:-OO '" + ps + "' '" + d / "drawing.emf" + "'"), 0);
    ASSERT_EQ(iotest::Run("gs -q -dBATCH -dNOPAUSE -dSAFER -dEPSCrop -sDEVICE=ppmraw -r96 -dGraphicsAlphaBits=1 "
                          "-sOutputFile='" + d / "gs.ppm" + "' '" + ps + "'"),
              0);
    // gs at 96 dpi: 192 x 128.
    const std::vector<uint8_t> ppm = iotest::ReadAll(d / "gs.ppm");
    ASSERT_GT(ppm.size(), 192u * 128 * 3);
    const uint8_t* px = ppm.data() + ppm.size() - 192 * 128 * 3;
    TIEImageIO io;
    io.SetBackground(0x808080);
    io.ImportMetafile(d / "drawing.emf", 192, false, 128);
    ASSERT_FALSE(io.Aborting);
    TIEBitmap* b = io.IEBitmap();
    ASSERT_EQ(b->Width(), 192);
    ASSERT_EQ(b->Height(), 128);
    // Pixels whose 5 x 5 neighbourhood in gs's image is one colour are interior.
    auto gs = [&](int x, int y) {
        const uint8_t* p = px + (y * 192 + x) * 3;
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    int compared = 0, wrong = 0;
    for (int y = 2; y < 126; ++y)
        for (int x = 2; x < 190; ++x) {
            const int c = gs(x, y);
            bool flat = true;
            for (int dy = -2; dy <= 2 && flat; ++dy)
                for (int dx = -2; dx <= 2 && flat; ++dx) flat = gs(x + dx, y + dy) == c;
            if (!flat) continue;
            ++compared;
            const TRGB p = b->GetPixelRGB(x, y);
            if (((p.r << 16) | (p.g << 8) | p.b) != c) ++wrong;
        }
    EXPECT_GT(compared, 192 * 128 / 2);
    EXPECT_EQ(wrong, 0) << "of " << compared;
}

// A placeable Windows metafile of a yellow frame, a green box, a red triangle and a blue
// pentagon, without outlines, against libwmf's rendering of the same file: flat interiors
// match exactly, edges (2 px) are not compared.
TEST(ImportMetafile, WindowsMetafileMatchesLibwmf) {
    REQUIRE_PROGRAM("wmf2gd", "libwmf-bin");
    std::vector<uint8_t> Body;
    uint32_t Largest = 0;
    auto Rec = [&](int Fn, std::initializer_list<int> Params) {
        const uint32_t Words = 3 + static_cast<uint32_t>(Params.size());
        Largest = std::max(Largest, Words);
        for (int I = 0; I < 4; ++I) Body.push_back(static_cast<uint8_t>(Words >> (8 * I)));
        Body.push_back(static_cast<uint8_t>(Fn));
        Body.push_back(static_cast<uint8_t>(Fn >> 8));
        for (int V : Params) {
            Body.push_back(static_cast<uint8_t>(V));
            Body.push_back(static_cast<uint8_t>(V >> 8));
        }
    };
    auto Brush = [&](int Slot, uint32_t Colour) {  // a solid brush, selected
        Rec(0x02FC, {0, static_cast<int>(Colour & 0xFFFF), static_cast<int>(Colour >> 16), 0});
        Rec(0x012D, {Slot});
    };
    Rec(0x020B, {0, 0});           // window origin
    Rec(0x020C, {500, 1000});      // window extent: height, width
    Rec(0x02FA, {5, 0, 0, 0, 0});  // no pen
    Rec(0x012D, {0});
    Brush(1, 0x0000FFFF);
    Rec(0x041B, {500, 1000, 0, 0});  // rectangle: bottom, right, top, left
    Brush(2, 0x0000FF00);
    Rec(0x041B, {480, 600, 50, 50});
    Brush(3, 0x000000FF);
    Rec(0x0324, {3, 100, 100, 900, 100, 500, 400});  // polygon
    Brush(4, 0x00FF0000);
    Rec(0x0324, {5, 800, 250, 950, 330, 900, 480, 700, 480, 650, 330});
    Rec(0, {});
    std::vector<uint8_t> W;
    auto U16 = [&](uint32_t V) {
        W.push_back(static_cast<uint8_t>(V));
        W.push_back(static_cast<uint8_t>(V >> 8));
    };
    // Placeable header: 1000 x 500 units at 1000 units an inch, its checksum.
    const uint16_t Placeable[10] = {0xCDD7, 0x9AC6, 0, 0, 0, 1000, 500, 1000, 0, 0};
    uint16_t Sum = 0;
    for (uint16_t V : Placeable) {
        U16(V);
        Sum ^= V;
    }
    U16(Sum);
    const uint32_t Size = 9 + static_cast<uint32_t>(Body.size()) / 2;
    for (uint32_t V : {1u, 9u, 0x300u, Size & 0xFFFF, Size >> 16, 5u, Largest & 0xFFFF, Largest >> 16, 0u}) U16(V);
    W.insert(W.end(), Body.begin(), Body.end());
    TempDir D;
    const std::string File = D / "shapes.wmf", Png = D / "wmf2gd.png";
    iotest::WriteAll(File, W);
    ASSERT_EQ(iotest::Run("wmf2gd --maxwidth=192 --maxheight=96 --maxpect -o '" + Png + "' '" + File + "'"), 0);
    TIEImageIO Ref;
    Ref.LoadFromFile(Png);
    ASSERT_FALSE(Ref.Aborting);
    ASSERT_EQ(Ref.IEBitmap()->Width(), 192);
    ASSERT_EQ(Ref.IEBitmap()->Height(), 96);
    TIEImageIO Io;
    Io.SetBackground(0x808080);
    Io.ImportMetafile(File, 192, false, 96);
    ASSERT_FALSE(Io.Aborting);
    TIEBitmap* B = Io.IEBitmap();
    ASSERT_EQ(B->Width(), 192);
    ASSERT_EQ(B->Height(), 96);
    auto RefAt = [&](int X, int Y) { return Ref.IEBitmap()->GetPixelRGB(X, Y); };
    int Compared = 0, Wrong = 0;
    for (int Y = 2; Y < 94; ++Y)
        for (int X = 2; X < 190; ++X) {
            const TRGB C = RefAt(X, Y);
            bool Flat = true;
            for (int DY = -2; DY <= 2 && Flat; ++DY)
                for (int DX = -2; DX <= 2 && Flat; ++DX) Flat = RefAt(X + DX, Y + DY) == C;
            if (!Flat) continue;
            ++Compared;
            Wrong += !(B->GetPixelRGB(X, Y) == C);
        }
    EXPECT_GT(Compared, 192 * 96 / 2);
    EXPECT_EQ(Wrong, 0) << "of " << Compared;
}

}  // namespace
