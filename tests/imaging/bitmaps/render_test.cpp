// Rendering: blend operations, zoom tables, clipping, transparency, alpha and failures.
#include <gtest/gtest.h>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/iemisc.h"
#include "imaging/bitmaps/ierender.h"

namespace {
// Builds a w by h 24-bit bitmap held in memory with every pixel set to c. The caller owns it
// through the returned pointer, and each call gives a fresh one, so no case sees another's pixels.
std::unique_ptr<TIEBitmap> Rgb(int w, int h, TRGB c) {
    auto b = std::make_unique<TIEBitmap>();
    b->SetLocation(ieMemory);
    b->Allocate(w, h, ieRGB24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->SetPixelRGB24(x, y, c);
    return b;
}
// Equal channels make a grey, so each case can describe a whole pixel with one byte, whatever the
// channel order.
TRGB Grey(uint8_t v) { return TRGB{v, v, v}; }
}  // namespace

// Every channel operation on 2x2 images: source S over destination D, both grey.
TEST(Render, BlendOperationsOn2x2) {
    // Each case gives an operation, the source grey S, the destination grey D before drawing, and
    // the grey D must hold afterwards. Add gives 200 + 100 = 300, held at 255. Difference gives
    // |10 - 200| = 190. Average gives (11 + 200) / 2 = 105, with the half dropped. Multiply of 255
    // by 255 expects 254, which is what 65025 >> 8 gives, not 255. Overlay is checked with D at
    // 200 and at 50, on both sides of the middle grey.
    struct {
        TIEBlendOperation op;
        uint8_t S, D, want;
    } cases[] = {
        {ieBlendNormal, 10, 200, 10},       {ieBlendAdd, 200, 100, 255},
        {ieBlendDifference, 10, 200, 190},  {ieBlendDivide, 0, 200, 200},
        {ieBlendMultiply, 255, 255, 254},   {ieBlendOr, 0x0F, 0xF0, 0xFF},
        {ieBlendAnd, 0x0F, 0xFF, 0x0F},     {ieBlendXor, 0xFF, 0x0F, 0xF0},
        {ieBlendLighten, 10, 200, 200},     {ieBlendDarken, 10, 200, 10},
        {ieBlendAverage, 11, 200, 105},     {ieBlendScreen, 0, 0, 1},
        {ieBlendNegation, 200, 200, 110},   {ieBlendExclusion, 255, 255, 2},
        {ieBlendOverlay, 100, 200, 189},    {ieBlendOverlay, 100, 50, 39},
        {ieBlendHardLight, 200, 100, 189},  {ieBlendSoftLight, 255, 64, 127},
        {ieBlendSoftLightAlt, 128, 128, 128}, {ieBlendColorDodge, 255, 3, 255},
        {ieBlendColorDodge, 127, 64, 128},  {ieBlendColorBurn, 0, 200, 0},
        {ieBlendColorBurn, 128, 200, 145},  {ieBlendInverseColorDodge, 64, 127, 128},
        {ieBlendInverseColorBurn, 200, 128, 145}, {ieBlendSoftDodge, 100, 100, 82},
        {ieBlendSoftDodge, 200, 200, 220},  {ieBlendSoftBurn, 100, 100, 82},
        {ieBlendReflect, 155, 100, 100},    {ieBlendGlow, 100, 155, 100},
        {ieBlendFreeze, 100, 155, 155},     {ieBlendHeat, 155, 100, 155},
        {ieBlendLinearBurn, 100, 100, 0},   {ieBlendLinearBurn, 200, 200, 144},
        {ieBlendInterpolation, 255, 255, 255}, {ieBlendInterpolation, 0, 0, 0},
        {ieBlendInterpolation, 128, 128, 128},
        {ieBlendStamp, 200, 100, 244},
    };
    // Source and destination are made anew for every case, because the render writes into dst and
    // a reused one would carry the previous result.
    for (auto c : cases) {
        auto src = Rgb(2, 2, Grey(c.S));
        auto dst = Rgb(2, 2, Grey(c.D));
        // Both rectangles are 0,0,2,2, so nothing is scaled. Transparency 255 and rfNone leave the
        // chosen operation as the only thing that changes the pixels.
        ASSERT_TRUE(src->RenderToTIEBitmap(dst.get(), 0, 0, 2, 2, 0, 0, 2, 2, 255, rfNone, c.op));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                ASSERT_EQ(dst->GetPixelRGB24(x, y), Grey(c.want)) << "op " << int(c.op) << " S " << int(c.S);
    }
}

TEST(Render, ChannelAndColourOperations) {
    // TRGB lists blue, green and red in that order, so the red operation replaces only the third
    // member, green the second and blue the first. d carries over between the calls, so after the
    // third call every member has come from the source.
    TRGB d{10, 20, 30};
    BlendPixel(TRGB{1, 2, 3}, d, ieBlendRed);
    EXPECT_EQ(d, (TRGB{10, 20, 3}));
    BlendPixel(TRGB{1, 2, 3}, d, ieBlendGreen);
    EXPECT_EQ(d, (TRGB{10, 2, 3}));
    BlendPixel(TRGB{1, 2, 3}, d, ieBlendBlue);
    EXPECT_EQ(d, (TRGB{1, 2, 3}));
    // Luminosity of white onto red: the lightness of white, so white.
    TRGB r{0, 0, 255};
    // r starts as {0,0,255}, which is pure red in blue, green, red order.
    BlendPixel(TRGB{255, 255, 255}, r, ieBlendLuminosity);
    EXPECT_EQ(r, (TRGB{255, 255, 255}));
    // Hue of blue onto a red keeps red's saturation and lightness: pure blue.
    TRGB h{0, 0, 255};
    BlendPixel(TRGB{255, 0, 0}, h, ieBlendHue);
    EXPECT_EQ(h, (TRGB{255, 0, 0}));
    // Operations past the last leave the destination.
    auto src = Rgb(2, 2, Grey(0));
    auto dst = Rgb(2, 2, Grey(77));
    src->RenderToTIEBitmap(dst.get(), 0, 0, 2, 2, 0, 0, 2, 2, 255, rfNone, static_cast<TIEBlendOperation>(38));
    EXPECT_EQ(dst->GetPixelRGB24(1, 1), Grey(77));
}

// Each source pixel holds its own column number as its grey, so a destination grey tells which
// source column was read.
TEST(Render, ZoomTablesAndClipping) {
    TIEBitmap src;
    src.SetLocation(ieMemory);
    src.Allocate(100, 100, ie8g);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) src.SetPixel8(x, y, static_cast<uint8_t>(x));
    auto dst = Rgb(200, 200, Grey(0));
    TIERenderTables tables;
    // A caller-supplied TIERenderTables receives the column map built for the 100 to 200 zoom. The
    // checks match source column = destination column * 100 / 200: columns 0 and 1 read 0, column
    // 3 reads 1, and column 199 reads 99.
    ASSERT_TRUE(src.RenderToTIEBitmapEx(dst.get(), &tables, nullptr, 0, 0, 200, 200, 0, 0, 100, 100, true, false, 255,
                                        rfNone, ieBlendNormal));
    EXPECT_EQ(tables.ColumnTable[0], 0);
    EXPECT_EQ(tables.ColumnTable[1], 0);
    EXPECT_EQ(tables.ColumnTable[3], 1);
    EXPECT_EQ(dst->GetPixelRGB24(199, 199), Grey(99));
    EXPECT_EQ(dst->GetPixelRGB24(3, 0), Grey(1));

    // Starting 10 columns left of the destination reads from source column 10.
    auto d2 = Rgb(50, 10, Grey(0));
    // A 60-wide rectangle starting at -10 overhangs the 50-wide destination at both ends.
    // Destination column 49 is rectangle column 49 + 10 = 59, and equal heights map row 9 to row
    // 9.
    src.RenderToTIEBitmap(d2.get(), -10, 0, 60, 10, 0, 0, 60, 10);
    EXPECT_EQ(d2->GetPixelRGB24(0, 0), Grey(10));
    EXPECT_EQ(d2->GetPixelRGB24(49, 9), Grey(59));

    // A clip rectangle limits what is drawn.
    auto d3 = Rgb(10, 10, Grey(200));
    // RECT fields are left, top, right, bottom. The checks take one pixel inside the clip and one
    // on each side of it, where the destination keeps its 200.
    RECT clip{2, 2, 3, 3};
    src.RenderToTIEBitmapEx(d3.get(), nullptr, &clip, 0, 0, 10, 10, 0, 0, 10, 10, true, false, 255, rfNone,
                            ieBlendNormal);
    EXPECT_EQ(d3->GetPixelRGB24(1, 1), Grey(200));
    EXPECT_EQ(d3->GetPixelRGB24(2, 2), Grey(2));
    EXPECT_EQ(d3->GetPixelRGB24(4, 4), Grey(200));
}

TEST(Render, TransparencyAndAlpha) {
    auto src = Rgb(2, 2, Grey(0));
    auto dst = Rgb(2, 2, Grey(255));
    // Transparency 128 mixes black over white: 255 * (255 - 128) / 255 = 127.
    src->RenderToTIEBitmap(dst.get(), 0, 0, 2, 2, 0, 0, 2, 2, 128);
    EXPECT_EQ(dst->GetPixelRGB24(0, 0), Grey(127));

    // A full alpha channel is skipped: the same as no alpha.
    auto a = Rgb(2, 2, Grey(0));
    // Asking for the alpha channel gives the bitmap one. The assertion shows that a new channel is
    // marked Full.
    a->GetAlphaChannel();
    ASSERT_TRUE(a->GetAlphaChannel()->Full);
    auto d2 = Rgb(2, 2, Grey(255));
    a->RenderToTIEBitmap(d2.get(), 0, 0, 2, 2, 0, 0, 2, 2);
    EXPECT_EQ(d2->GetPixelRGB24(1, 1), Grey(0));

    // Per-pixel alpha; a fully opaque pixel of a partial channel draws exactly its colour.
    auto p = Rgb(2, 2, Grey(0));
    // Four alpha values over white: 0 leaves 255, 128 gives 127 as transparency 128 did, 255 draws
    // the source's 0 exactly, and 64 gives 255 * (255 - 64) / 255 = 191.
    p->SetAlpha(0, 0, 0);
    p->SetAlpha(1, 0, 128);
    p->SetAlpha(0, 1, 255);
    p->SetAlpha(1, 1, 64);
    auto d3 = Rgb(2, 2, Grey(255));
    p->RenderToTIEBitmap(d3.get(), 0, 0, 2, 2, 0, 0, 2, 2);
    EXPECT_EQ(d3->GetPixelRGB24(0, 0), Grey(255));
    EXPECT_EQ(d3->GetPixelRGB24(1, 0), Grey(127));
    EXPECT_EQ(d3->GetPixelRGB24(0, 1), Grey(0));
    EXPECT_EQ(d3->GetPixelRGB24(1, 1), Grey(191));
}

TEST(Render, FormatsAndGreyRange) {
    TIEBitmap f;
    f.SetLocation(ieMemory);
    f.Allocate(1, 1, ie32f);
    // The grey range stretches the floats onto 0 to 255: (0.5 - 0.25) / (0.75 - 0.25) = 0.5, and
    // 0.5 * 255 = 127.5 lands as 127.
    f.SetPixel32f(0, 0, 0.5f);
    f.GrayRangeMin = 0.25;
    f.GrayRangeMax = 0.75;
    auto d = Rgb(1, 1, Grey(0));
    f.RenderToTIEBitmap(d.get(), 0, 0, 1, 1, 0, 0, 1, 1);
    EXPECT_EQ(d->GetPixelRGB24(0, 0), Grey(127));

    // Each format is filled with its brightest value and must render white. The exception is ie8p,
    // whose fill is palette index 1, set to red. EXPECT_NEAR allows one step of rounding in the
    // conversions.
    struct {
        TIEPixelFormat f;
        TRGB want;
    } formats[] = {{ie1g, Grey(255)}, {ie8g, Grey(255)}, {ie16g, Grey(255)}, {ieCMYK, Grey(255)},
                   {ieRGB48, Grey(255)}, {ieCIELab, Grey(255)}, {ie8p, TRGB{0, 0, 255}}};
    for (auto c : formats) {
        TIEBitmap b;
        b.SetLocation(ieMemory);
        b.Allocate(2, 2, c.f);
        b.Fill(c.f == ie1g ? 1 : c.f == ie8g ? 255 : c.f == ie16g ? 65535 : c.f == ie8p ? 1 : 0xFFFFFF);
        if (c.f == ie8p) b.SetPalette(1, TRGB{0, 0, 255});
        auto out = Rgb(2, 2, Grey(0));
        b.RenderToTIEBitmap(out.get(), 0, 0, 2, 2, 0, 0, 2, 2);
        TRGB got = out->GetPixelRGB24(1, 1);
        EXPECT_NEAR(got.r, c.want.r, 1) << int(c.f);
        EXPECT_NEAR(got.g, c.want.g, 1) << int(c.f);
        EXPECT_NEAR(got.b, c.want.b, 1) << int(c.f);
    }
}

TEST(Render, ResampledDrawing) {
    auto src = Rgb(4, 4, Grey(100));
    auto dst = Rgb(8, 8, Grey(0));
    // A uniform source upscaled from 4 to 8 with the triangle filter must stay 100 everywhere,
    // including the corners, where the filter reaches the source's edge.
    EXPECT_TRUE(src->RenderToTIEBitmap(dst.get(), 0, 0, 8, 8, 0, 0, 4, 4, 255, rfTriangle));
    EXPECT_EQ(dst->GetPixelRGB24(7, 7), Grey(100));
    EXPECT_EQ(dst->GetPixelRGB24(0, 0), Grey(100));
}

// A source whose rows fail part way through.
class FailingBitmap : public TIEBitmap {
public:
    // Left counts the row fetches still allowed. Once it drops below zero, every fetch throws
    // EReadError, so the test decides how far a render gets.
    int Left = 1000;
    void* GetScanline(int32_t Row) override {
        if (--Left < 0) throw EReadError("Stream read error");
        return TIEBitmap::GetScanline(Row);
    }
};

TEST(Render, FailureIsReported) {
    FailingBitmap src;
    src.SetLocation(ieMemory);
    src.Allocate(4, 8, ie8g);
    src.Fill(9);
    auto dst = Rgb(4, 8, Grey(0));
    // Left is lowered only after Allocate and Fill, so only the render's own row fetches count
    // against it.
    src.Left = 3;
    // The exception does not escape: the render returns false, rows drawn before it stay, later
    // rows keep their 0, and the source's Access is put back.
    EXPECT_FALSE(src.RenderToTIEBitmap(dst.get(), 0, 0, 4, 8, 0, 0, 4, 8));
    EXPECT_EQ(dst->GetPixelRGB24(0, 0), Grey(9));  // what was drawn stays
    EXPECT_EQ(dst->GetPixelRGB24(0, 7), Grey(0));
    EXPECT_EQ(src.Access, iebRead | iebWrite);  // restored

    // A bitmap in a temporary file maps one row at a time: drawn onto itself, it is refused.
    TIEBitmap t;
    // MinFileSize 0 sends even this 4 by 4 image to a temporary file, and the two rectangles
    // overlap inside that one bitmap.
    t.MinFileSize = 0;
    t.Allocate(4, 4, ieRGB24);
    ASSERT_EQ(t.Location(), ieTempFile);
    EXPECT_FALSE(t.RenderToTIEBitmap(&t, 1, 1, 3, 3, 0, 0, 3, 3));
}

// A destination in a temporary file (its rows mapped one at a time) gets the pixels one in
// memory gets: copied rows, alpha and transparency mixed with what it held, rows repeated
// by a zoom, resampled drawing, a rectangle partly outside.
TEST(Render, DestinationInATemporaryFileGetsTheSamePixelsAsInMemory) {
    struct {
        const char* Name;
        int32_t X, Y, W, H;  // the destination rectangle; the source is 9 x 7
        int32_t Transparency;
        bool Alpha, RowCopy;
        TResampleFilter Filter;
    } cases[] = {
        {"copied rows", 2, 1, 9, 7, 255, false, false, rfNone},
        {"alpha and transparency", 3, 2, 9, 7, 180, true, false, rfNone},
        {"zoomed with repeated rows", 0, 0, 18, 21, 255, false, true, rfNone},
        {"resampled", 1, 1, 13, 10, 255, true, false, rfTriangle},
        {"partly outside", -4, 9, 9, 7, 255, true, false, rfNone},
    };
    TIEBitmap src;
    src.SetLocation(ieMemory);
    src.Allocate(9, 7, ieRGB24);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 9; ++x) src.SetPixelRGB24(x, y, TRGB{uint8_t(x * 27), uint8_t(y * 35), uint8_t(x * y)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Alpha) {
            for (int32_t y = 0; y < 7; ++y)
                for (int32_t x = 0; x < 9; ++x) src.SetAlpha(x, y, uint8_t((x + y) * 20));
            src.AlphaChannel()->Full = false;
        } else {
            src.RemoveAlphaChannel();
        }
        TIEBitmap inMemory, inFile;
        inMemory.SetLocation(ieMemory);
        inFile.MinFileSize = 0;
        for (TIEBitmap* d : {&inMemory, &inFile}) {
            d->Allocate(20, 16, ieRGB24);
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 20; ++x) d->SetPixelRGB24(x, y, TRGB{uint8_t(200 - y), 90, uint8_t(x * 11)});
            d->ReleaseMappedRows();
            ASSERT_TRUE(src.RenderToTIEBitmapEx(d, /*Tables=*/nullptr, /*ClipRect=*/nullptr, c.X, c.Y, c.W, c.H, 0,
                                                0, 9, 7, /*EnableAlpha=*/true, c.RowCopy, c.Transparency, c.Filter,
                                                ieBlendNormal));
        }
        ASSERT_EQ(inFile.Location(), ieTempFile);
        int differ = 0, drawn = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                const TRGB m = inMemory.GetPixelRGB24(x, y);
                differ += !(inFile.GetPixelRGB24(x, y) == m);
                drawn += !(m == TRGB{uint8_t(200 - y), 90, uint8_t(x * 11)});
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(drawn, 20);  // the drawing is there to compare
    }
}
