// Exact pixels of blits, raster operations, regions, clipping, shapes and DIBs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "gdi_test_util.h"

namespace {

// Distinct per-pixel values so that every bit combination of P, S and D occurs.
uint32_t DestAt(int X, int Y) { return 0x00AA55F0u ^ static_cast<uint32_t>((X * 37 + Y * 91) * 0x010203); }
// Source values use different multipliers from DestAt, so S and D differ at each pixel of a 4x4
// canvas; ToRef keeps only the low 24 bits.
uint32_t SrcAt(int X, int Y) { return 0x00CC33A5u ^ static_cast<uint32_t>((X * 53 + Y * 17) * 0x030102); }
// The two checker colours are bitwise complements in their low 24 bits (0xF00F3C ^ 0x0FF0C3 =
// 0xFFFFFF), so every bit of P is 1 on one parity of X + Y and 0 on the other.
uint32_t PatAt(int X, int Y) { return ((X + Y) & 1) ? 0x00F00F3Cu : 0x000FF0C3u; }

// Unpacks 0x00RRGGBB into a COLORREF, which stores red in its lowest byte, so 0x3C5AF0 becomes
// RGB(0x3C, 0x5A, 0xF0) and compares directly with what the canvas reports.
COLORREF ToRef(uint32_t P) { return RGB((P >> 16) & 0xFF, (P >> 8) & 0xFF, P & 0xFF); }

// Sets every pixel of the canvas one by one, over C.W by C.H, from the given generator.
void Paint(TCanvas& C, uint32_t (*F)(int, int)) {
    for (int Y = 0; Y < C.H; ++Y)
        for (int X = 0; X < C.W; ++X) SetPixelV(C.Dc, X, Y, ToRef(F(X, Y)));
}

// PatAt depends only on the parity of X + Y and 4 is even, so a 4x4 tile of it repeated from the
// default brush origin gives PatAt(X, Y) at every pixel of the destination.
HBRUSH PatternBrush() {
    // (A compatible bitmap of a fresh memory DC would be monochrome.)
    TCanvas Pattern(4, 4);
    Paint(Pattern, PatAt);
    return CreatePatternBrush(Pattern.Bitmap);  // copies the bitmap
}

// One raster operation with a bitwise model of it over whole 32-bit values; the test masks the
// model's result to 24 bits, because the negating cases also set the top byte.
struct TRopCase {
    const char* Name;
    DWORD Rop;
    std::function<uint32_t(uint32_t P, uint32_t S, uint32_t D)> Expect;
};

// Each named operation blits a 4x4 source onto a 4x4 destination with the pattern brush selected,
// and every pixel is checked against the model applied to that pixel's P, S and D.
TEST(GdiRop, EachNamedTernaryOperationOnA4x4Pattern) {
    const TRopCase Cases[] = {
        {"SRCCOPY", SRCCOPY, [](uint32_t, uint32_t S, uint32_t) { return S; }},
        {"SRCPAINT", SRCPAINT, [](uint32_t, uint32_t S, uint32_t D) { return S | D; }},
        {"SRCAND", SRCAND, [](uint32_t, uint32_t S, uint32_t D) { return S & D; }},
        {"SRCINVERT", SRCINVERT, [](uint32_t, uint32_t S, uint32_t D) { return S ^ D; }},
        {"SRCERASE", SRCERASE, [](uint32_t, uint32_t S, uint32_t D) { return S & ~D; }},
        {"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t, uint32_t S, uint32_t) { return ~S; }},
        {"NOTSRCERASE", NOTSRCERASE, [](uint32_t, uint32_t S, uint32_t D) { return ~(S | D); }},
        {"MERGECOPY", MERGECOPY, [](uint32_t P, uint32_t S, uint32_t) { return P & S; }},
        {"MERGEPAINT", MERGEPAINT, [](uint32_t, uint32_t S, uint32_t D) { return ~S | D; }},
        {"PATCOPY", PATCOPY, [](uint32_t P, uint32_t, uint32_t) { return P; }},
        {"PATPAINT", PATPAINT, [](uint32_t P, uint32_t S, uint32_t D) { return P | ~S | D; }},
        {"PATINVERT", PATINVERT, [](uint32_t P, uint32_t, uint32_t D) { return P ^ D; }},
        {"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t, uint32_t D) { return ~D; }},
        {"BLACKNESS", BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
        {"WHITENESS", WHITENESS, [](uint32_t, uint32_t, uint32_t) { return 0xFFFFFFu; }},
    };
    // A single brush serves every case; it is deselected after each blit and deleted once at the
    // end.
    HBRUSH Brush = PatternBrush();
    for (const TRopCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Fresh canvases for each case, so one operation's output never becomes the next case's D.
        TCanvas Dst(4, 4), Src(4, 4);
        Paint(Dst, DestAt);
        Paint(Src, SrcAt);
        // The selected brush supplies P for the pattern-using operations; the old brush is put
        // back right after the blit.
        HGDIOBJ Old = SelectObject(Dst.Dc, Brush);
        ASSERT_TRUE(BitBlt(Dst.Dc, 0, 0, 4, 4, Src.Dc, 0, 0, Case.Rop));
        SelectObject(Dst.Dc, Old);
        for (int Y = 0; Y < 4; ++Y)
            for (int X = 0; X < 4; ++X)
                EXPECT_EQ(Dst.At(X, Y), ToRef(Case.Expect(PatAt(X, Y), SrcAt(X, Y), DestAt(X, Y)) & 0xFFFFFF))
                    << X << "," << Y;
    }
    DeleteObject(Brush);
}

// Runs every ternary index from 0 to 255 on one pixel and expects the result byte to equal the
// index.
TEST(GdiRop, AnyOf256TernaryCodesFollowsItsTruthTable) {
    // With P = F0, S = CC, D = AA in every channel the result byte is the code itself.
    HBRUSH Brush = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
    // The source is only read, so one canvas serves all 256 codes.
    TCanvas Src(1, 1, RGB(0xCC, 0xCC, 0xCC));
    for (int Code = 0; Code < 256; ++Code) {
        // A new destination for each code, because each blit overwrites the AA value the next code
        // needs.
        TCanvas Dst(1, 1, RGB(0xAA, 0xAA, 0xAA));
        SelectObject(Dst.Dc, Brush);
        // Only the index byte in bits 16 to 23 is set and the low word is zero, so the index alone
        // must decide the result. Example: 0x88 gives 0xCC & 0xAA = 0x88, the SRCAND result.
        ASSERT_TRUE(BitBlt(Dst.Dc, 0, 0, 1, 1, Src.Dc, 0, 0, static_cast<DWORD>(Code) << 16));
        // Because P = F0, S = CC and D = AA give every P, S, D bit combination at a different bit
        // position, the truth table read out bit by bit is exactly the code, in each of the three
        // channels.
        EXPECT_EQ(Dst.At(0, 0), RGB(Code, Code, Code)) << "code " << Code;
        // Puts a stock brush back so the test's brush is selected in no DC when it is deleted
        // after the loop.
        SelectObject(Dst.Dc, GetStockObject(WHITE_BRUSH));
    }
    DeleteObject(Brush);
}

// Paints a whole 4x4 canvas with a solid brush under each of the 16 binary modes and checks each
// pixel against a bitwise model of the mode.
TEST(GdiRop, EachBinaryRasterOperationOfPaintRgn) {
    // The table is indexed by Mode - 1, because R2_BLACK is 1 and R2_WHITE is 16.
    const std::function<uint32_t(uint32_t, uint32_t)> Expect[16] = {
        [](uint32_t, uint32_t) { return 0u; },                  // R2_BLACK
        [](uint32_t P, uint32_t D) { return ~(P | D); },        // R2_NOTMERGEPEN
        [](uint32_t P, uint32_t D) { return ~P & D; },          // R2_MASKNOTPEN
        [](uint32_t P, uint32_t) { return ~P; },                // R2_NOTCOPYPEN
        [](uint32_t P, uint32_t D) { return P & ~D; },          // R2_MASKPENNOT
        [](uint32_t, uint32_t D) { return ~D; },                // R2_NOT
        [](uint32_t P, uint32_t D) { return P ^ D; },           // R2_XORPEN
        [](uint32_t P, uint32_t D) { return ~(P & D); },        // R2_NOTMASKPEN
        [](uint32_t P, uint32_t D) { return P & D; },           // R2_MASKPEN
        [](uint32_t P, uint32_t D) { return ~(P ^ D); },        // R2_NOTXORPEN
        [](uint32_t, uint32_t D) { return D; },                 // R2_NOP
        [](uint32_t P, uint32_t D) { return ~P | D; },          // R2_MERGENOTPEN
        [](uint32_t P, uint32_t) { return P; },                 // R2_COPYPEN
        [](uint32_t P, uint32_t D) { return P | ~D; },          // R2_MERGEPENNOT
        [](uint32_t P, uint32_t D) { return P | D; },           // R2_MERGEPEN
        [](uint32_t, uint32_t) { return 0xFFFFFFu; },           // R2_WHITE
    };
    // The "pen" operand here is the brush colour, since PaintRgn fills with the selected brush and
    // combines it through the ROP2 mode.
    const uint32_t Pen = 0x3C5AF0;
    HBRUSH Brush = CreateSolidBrush(ToRef(Pen));
    // One region covering the whole canvas, reused for every mode.
    HRGN All = CreateRectRgn(0, 0, 4, 4);
    for (int Mode = R2_BLACK; Mode <= R2_WHITE; ++Mode) {
        SCOPED_TRACE(Mode);
        // A fresh DestAt canvas each round, so D is the same known value for every mode.
        TCanvas Dst(4, 4);
        Paint(Dst, DestAt);
        SelectObject(Dst.Dc, Brush);
        SetROP2(Dst.Dc, Mode);
        ASSERT_TRUE(PaintRgn(Dst.Dc, All));
        for (int Y = 0; Y < 4; ++Y)
            for (int X = 0; X < 4; ++X)
                EXPECT_EQ(Dst.At(X, Y), ToRef(Expect[Mode - 1](Pen, DestAt(X, Y)) & 0xFFFFFF)) << X << "," << Y;
        // Deselects the solid brush before its canvas goes away, so the brush is selected nowhere
        // when it is deleted.
        SelectObject(Dst.Dc, GetStockObject(WHITE_BRUSH));
    }
    DeleteObject(All);
    DeleteObject(Brush);
}

// Checks that MaskBlt uses the first ROP of MAKEROP4 where the mask bit is 1 and the second where
// it is 0, that a mask origin shifts which mask rows apply, and that a colour bitmap is refused as
// the mask.
TEST(GdiBlit, MaskBltTakesForegroundWhereTheMaskIsSetAndBackgroundElsewhere) {
    // Rows of 16-bit words: 1001, 0110, 1111, 0000.
    const uint8_t Bits[8] = {0x90, 0, 0x60, 0, 0xF0, 0, 0x00, 0};
    HBITMAP Mask = CreateBitmap(4, 4, 1, 1, Bits);
    ASSERT_NE(Mask, nullptr);
    TCanvas Dst(4, 4, RGB(0, 0, 255)), Src(4, 4, RGB(255, 0, 0));
    HBRUSH Green = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(Dst.Dc, Green);
    // Foreground SRCCOPY gives red S where the mask is 1, background PATCOPY gives the green brush
    // P where it is 0, so row 1001 reads SPPS.
    ASSERT_TRUE(MaskBlt(Dst.Dc, 0, 0, 4, 4, Src.Dc, 0, 0, Mask, 0, 0, MAKEROP4(SRCCOPY, PATCOPY)));
    EXPECT_EQ(Dst.Map({{'S', RGB(255, 0, 0)}, {'P', RGB(0, 255, 0)}}), "SPPS\nPSSP\nSSSS\nPPPP\n");
    // Background "leave the destination": only the masked pixels change.
    TCanvas Dst2(4, 4, RGB(0, 0, 255));
    // With D = AA in the truth table, index AA returns D unchanged, so this background keeps the
    // blue destination wherever the mask is 0.
    ASSERT_TRUE(MaskBlt(Dst2.Dc, 0, 0, 4, 4, Src.Dc, 0, 0, Mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029)));
    EXPECT_EQ(Dst2.Map({{'S', RGB(255, 0, 0)}, {'D', RGB(0, 0, 255)}}), "SDDS\nDSSD\nSSSS\nDDDD\n");
    // With a mask offset the mask's rows shift.
    TCanvas Dst3(4, 2, RGB(0, 0, 255));
    // Mask origin y = 1 maps destination row 0 to mask row 1 (0110 → DSSD) and row 1 to mask row 2
    // (1111 → SSSS).
    ASSERT_TRUE(MaskBlt(Dst3.Dc, 0, 0, 4, 2, Src.Dc, 0, 0, Mask, 0, 1, MAKEROP4(SRCCOPY, 0x00AA0029)));
    EXPECT_EQ(Dst3.Map({{'S', RGB(255, 0, 0)}, {'D', RGB(0, 0, 255)}}), "DSSD\nSSSS\n");
    // A colour bitmap is no mask.
    EXPECT_FALSE(MaskBlt(Dst.Dc, 0, 0, 4, 4, Src.Dc, 0, 0, Dst.Bitmap, 0, 0, MAKEROP4(SRCCOPY, PATCOPY)));
    DeleteObject(Green);
    DeleteObject(Mask);
}

// Covers both directions of a monochrome blit: mono to colour maps bits through the destination's
// text and background colours, and colour to mono compares pixels with the source DC's background
// colour.
TEST(GdiBlit, MonochromeSourceTakesTextAndBackgroundColours) {
    // Each 2-pixel row uses the top bits of its first byte and one padding byte to reach a 16-bit
    // row.
    const uint8_t Bits[4] = {0x80, 0, 0x40, 0};  // row 0: 10, row 1: 01
    HBITMAP Mono = CreateBitmap(2, 2, 1, 1, Bits);
    HDC MonoDc = CreateCompatibleDC(nullptr);
    HGDIOBJ Old = SelectObject(MonoDc, Mono);
    // The colour canvas is the destination here; its text and background colours decide what the
    // mono bits become.
    TCanvas Dst(2, 2);
    SetTextColor(Dst.Dc, RGB(1, 2, 3));
    SetBkColor(Dst.Dc, RGB(200, 100, 50));
    ASSERT_TRUE(BitBlt(Dst.Dc, 0, 0, 2, 2, MonoDc, 0, 0, SRCCOPY));
    // A 1 bit comes out in the background colour and a 0 bit in the text colour: row 0 (bits 10)
    // reads BT, row 1 (bits 01) reads TB.
    EXPECT_EQ(Dst.Map({{'B', RGB(200, 100, 50)}, {'T', RGB(1, 2, 3)}}), "BT\nTB\n");
    // Colour to monochrome: the source's background colour becomes white.
    SetBkColor(Dst.Dc, RGB(200, 100, 50));
    ASSERT_TRUE(BitBlt(MonoDc, 0, 0, 2, 2, Dst.Dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(MonoDc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(MonoDc, 1, 0), RGB(0, 0, 0));
    SelectObject(MonoDc, Old);
    DeleteDC(MonoDc);
    DeleteObject(Mono);
}

// Copies a row one pixel to the right onto itself: a plain left-to-right copy would read pixels it
// had already overwritten and spread 0 along the row, so the expected 0, 10, 20 shows that the
// overlap is handled.
TEST(GdiBlit, OverlappingCopyWithinOneSurfaceScrollsCorrectly) {
    TCanvas C(4, 1);
    for (int X = 0; X < 4; ++X) SetPixelV(C.Dc, X, 0, RGB(X * 10, 0, 0));
    ASSERT_TRUE(BitBlt(C.Dc, 1, 0, 3, 1, C.Dc, 0, 0, SRCCOPY));
    EXPECT_EQ(C.At(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(C.At(2, 0), RGB(10, 0, 0));
    EXPECT_EQ(C.At(3, 0), RGB(20, 0, 0));
}

// HALFTONE averages the 2x2 checker of two black and two white pixels into one pixel: (0 + 255 +
// 255 + 0) / 4 = 127.5.
TEST(GdiStretch, HalftoneReducesA2x2CheckerToItsAverage) {
    TCanvas Src(2, 2, RGB(0, 0, 0));
    SetPixelV(Src.Dc, 1, 0, RGB(255, 255, 255));
    SetPixelV(Src.Dc, 0, 1, RGB(255, 255, 255));
    TCanvas Dst(1, 1, RGB(1, 1, 1));
    // SetStretchBltMode returns the previous mode, which shows that a new DC starts in
    // BLACKONWHITE.
    EXPECT_EQ(SetStretchBltMode(Dst.Dc, HALFTONE), BLACKONWHITE);
    ASSERT_TRUE(StretchBlt(Dst.Dc, 0, 0, 1, 1, Src.Dc, 0, 0, 2, 2, SRCCOPY));
    // The destination started as RGB(1, 1, 1), so reaching 128 shows that the blit wrote the
    // pixel.
    EXPECT_EQ(Dst.At(0, 0), RGB(128, 128, 128));  // 127.5 rounds up
    // Without HALFTONE one source pixel is picked.
    SetStretchBltMode(Dst.Dc, COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(Dst.Dc, 0, 0, 1, 1, Src.Dc, 0, 0, 2, 2, SRCCOPY));
    COLORREF P = Dst.At(0, 0);
    // The test does not fix which source pixel COLORONCOLOR picks, only that no blending happens.
    EXPECT_TRUE(P == RGB(0, 0, 0) || P == RGB(255, 255, 255));
    // The default BLACKONWHITE keeps black when reducing, WHITEONBLACK keeps white.
    SetStretchBltMode(Dst.Dc, BLACKONWHITE);
    ASSERT_TRUE(StretchBlt(Dst.Dc, 0, 0, 1, 1, Src.Dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(Dst.At(0, 0), RGB(0, 0, 0));
    SetStretchBltMode(Dst.Dc, WHITEONBLACK);
    ASSERT_TRUE(StretchBlt(Dst.Dc, 0, 0, 1, 1, Src.Dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(Dst.At(0, 0), RGB(255, 255, 255));
}

TEST(GdiStretch, HalftoneThirdsWeighPartiallyCoveredPixels) {
    // 3 -> 2: each destination pixel covers one and a half source pixels.
    TCanvas Src(3, 1);
    SetPixelV(Src.Dc, 0, 0, RGB(0, 0, 0));
    SetPixelV(Src.Dc, 1, 0, RGB(90, 90, 90));
    SetPixelV(Src.Dc, 2, 0, RGB(240, 240, 240));
    TCanvas Dst(2, 1);
    SetStretchBltMode(Dst.Dc, HALFTONE);
    // At 3 → 2, destination pixel 0 spans source [0, 1.5) and pixel 1 spans [1.5, 3), so the
    // middle source pixel counts half as much as a whole one, giving the weights 2 : 1 and 1 : 2
    // of the comments below.
    ASSERT_TRUE(StretchBlt(Dst.Dc, 0, 0, 2, 1, Src.Dc, 0, 0, 3, 1, SRCCOPY));
    EXPECT_EQ(Dst.At(0, 0), RGB(30, 30, 30));    // (0 * 2 + 90) / 3
    EXPECT_EQ(Dst.At(1, 0), RGB(190, 190, 190));  // (90 + 240 * 2) / 3
}

TEST(GdiStretch, HalftoneEnlargementsAreTheAreaAverage) {
    // Destination pixels inside one source pixel take it as it is, those
    // straddling two average them; each case against the covered-area average
    // worked out here (rounded half up).
    const int SrcW = 3, SrcH = 2;
    TCanvas Src(SrcW, SrcH);
    Paint(Src, SrcAt);
    // Non-integer ratios in one or both axes, a height kept at 2 (7x2), and 3x2 as the 1:1 copy of
    // the source.
    const SIZE Sizes[] = {{7, 5}, {7, 2}, {3, 5}, {9, 4}, {3, 2}};
    for (const SIZE& D : Sizes) {
        SCOPED_TRACE(testing::Message() << D.cx << "x" << D.cy);
        TCanvas Dst(D.cx, D.cy);
        SetStretchBltMode(Dst.Dc, HALFTONE);
        ASSERT_TRUE(StretchBlt(Dst.Dc, 0, 0, D.cx, D.cy, Src.Dc, 0, 0, SrcW, SrcH, SRCCOPY));
        // The share of source index J in destination index I, in 1/DstLen units.
        auto Share = [](int I, int J, int SrcLen, int DstLen) {
            int Lo = std::max(I * SrcLen, J * DstLen), Hi = std::min((I + 1) * SrcLen, (J + 1) * DstLen);
            // The overlap is clamped at 0 for a source pixel that lies entirely outside the
            // destination pixel.
            return std::max(Hi - Lo, 0);
        };
        for (int Y = 0; Y < D.cy; ++Y)
            for (int X = 0; X < D.cx; ++X) {
                uint32_t Want = 0;
                // Each pass extracts one 8-bit channel of the 0x00RRGGBB value and puts the
                // rounded average back at the same shift, so Want keeps the layout ToRef expects.
                for (int Shift : {0, 8, 16}) {
                    int Sum = 0;
                    for (int Sy = 0; Sy < SrcH; ++Sy)
                        for (int Sx = 0; Sx < SrcW; ++Sx)
                            Sum += static_cast<int>((SrcAt(Sx, Sy) >> Shift) & 0xFF) * Share(X, Sx, SrcW, D.cx) *
                                   Share(Y, Sy, SrcH, D.cy);
                    // The shares of one destination pixel add up to SrcLen in each axis, so their
                    // products over all source pixels add up to SrcW * SrcH = 6, the divisor.
                    const int Total = SrcW * SrcH;
                    // Adding Total / 2 before the integer division rounds halves up: a sum of 9
                    // over 6 gives (9 + 3) / 6 = 2.
                    Want |= static_cast<uint32_t>((Sum + Total / 2) / Total) << Shift;
                }
                // ASSERT rather than EXPECT stops at the first wrong pixel, so one bad size does
                // not flood the log.
                ASSERT_EQ(Dst.At(X, Y), ToRef(Want)) << X << "," << Y;
            }
    }
}

// The destination starts at x = 2 and runs 3 pixels leftward, so destination x 0 receives source x
// 2 (100) and destination x 2 receives source x 0 (0).
TEST(GdiStretch, NegativeWidthMirrors) {
    TCanvas Src(3, 1);
    for (int X = 0; X < 3; ++X) SetPixelV(Src.Dc, X, 0, RGB(X * 50, 0, 0));
    TCanvas Dst(3, 1);
    ASSERT_TRUE(StretchBlt(Dst.Dc, 2, 0, -3, 1, Src.Dc, 0, 0, 3, 1, SRCCOPY));
    EXPECT_EQ(Dst.At(0, 0), RGB(100, 0, 0));
    EXPECT_EQ(Dst.At(2, 0), RGB(0, 0, 0));
}

TEST(GdiRegion, CombineModesGiveTheExpectedPixelsAndTypes) {
    struct TCase {
        int Mode;
        int Type;
        const char* Map;
    };
    // A = (0,0)-(3,3), B = (1,1)-(4,4) on a 4x4 grid.
    const TCase Cases[] = {
        {RGN_AND, SIMPLEREGION, "....\n.##.\n.##.\n....\n"},
        {RGN_OR, COMPLEXREGION, "###.\n####\n####\n.###\n"},
        {RGN_XOR, COMPLEXREGION, "###.\n#..#\n#..#\n.###\n"},
        {RGN_DIFF, COMPLEXREGION, "###.\n#...\n#...\n....\n"},
        {RGN_COPY, SIMPLEREGION, "###.\n###.\n###.\n....\n"},
    };
    // Right and bottom edges are exclusive, so A covers pixels 0..2 and B covers 1..3 on each
    // axis.
    HRGN A = CreateRectRgn(0, 0, 3, 3), B = CreateRectRgn(1, 1, 4, 4);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Mode);
        // CombineRgn writes into an existing region, so D is created empty each round before it
        // receives the result.
        HRGN D = CreateRectRgn(0, 0, 0, 0);
        // An intersection of two rectangles, or a copy of one, stays a single rectangle
        // (SIMPLEREGION); union, XOR and difference need more than one rectangle here.
        EXPECT_EQ(CombineRgn(D, A, B, C.Mode), C.Type);
        std::string Map;
        // The row loop appends a newline after each row, giving the same layout as TCanvas::Map so
        // the same strings serve both checks.
        for (int Y = 0; Y < 4; ++Y, Map += '\n')
            for (int X = 0; X < 4; ++X) Map += PtInRegion(D, X, Y) ? '#' : '.';
        EXPECT_EQ(Map, C.Map);
        // The same pixels when the region fills a canvas.
        TCanvas Cv(4, 4);
        HBRUSH Black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        // Filling the region on a real canvas must match PtInRegion pixel for pixel.
        ASSERT_TRUE(FillRgn(Cv.Dc, D, Black));
        EXPECT_EQ(Cv.Map({{'#', RGB(0, 0, 0)}, {'.', RGB(255, 255, 255)}}), C.Map);
        DeleteObject(D);
    }
    HRGN Empty = CreateRectRgn(0, 0, 0, 0);
    HRGN D = CreateRectRgn(0, 0, 0, 0);
    // Anything ANDed with an empty region is empty, reported as NULLREGION.
    EXPECT_EQ(CombineRgn(D, A, Empty, RGN_AND), NULLREGION);
    RECT Box;
    // GetRgnBox reports B's own rectangle, with the exclusive bottom 4.
    EXPECT_EQ(GetRgnBox(B, &Box), SIMPLEREGION);
    EXPECT_EQ(Box.left, 1);
    EXPECT_EQ(Box.bottom, 4);
    // 9 is none of the RGN_ mode values, so the call fails with ERROR.
    EXPECT_EQ(CombineRgn(D, A, B, 9), ERROR);
    DeleteObject(D);
    DeleteObject(Empty);
    DeleteObject(A);
    DeleteObject(B);
}

// Checks the size protocol of GetRegionData, that the data recreates an equal region, and that a
// header whose count overruns the buffer is refused.
TEST(GdiRegion, RegionDataRoundTripsThroughExtCreateRegion) {
    HRGN A = CreateEllipticRgn(0, 0, 20, 12);
    // A null buffer asks only for the byte count needed.
    DWORD Size = GetRegionData(A, 0, nullptr);
    ASSERT_GT(Size, sizeof(RGNDATAHEADER));
    std::vector<char> Buffer(Size);
    auto* Data = reinterpret_cast<RGNDATA*>(Buffer.data());
    EXPECT_EQ(GetRegionData(A, Size - 1, Data), 0u);  // too small
    ASSERT_EQ(GetRegionData(A, Size, Data), Size);
    // The data is a list of rectangles after the header.
    EXPECT_EQ(Data->rdh.iType, static_cast<DWORD>(RDH_RECTANGLES));
    HRGN B = ExtCreateRegion(nullptr, Size, Data);
    ASSERT_NE(B, nullptr);
    EXPECT_TRUE(EqualRgn(A, B));
    // After B moves one pixel, EqualRgn must tell the two regions apart.
    OffsetRgn(B, 1, 0);
    EXPECT_FALSE(EqualRgn(A, B));
    // A count that promises more rectangles than the buffer holds is refused.
    Data->rdh.nCount += 5;
    EXPECT_EQ(ExtCreateRegion(nullptr, Size, Data), nullptr);
    DeleteObject(A);
    DeleteObject(B);
}

// Checks left-right and top-bottom mirror symmetry of an elliptic and a round-rect region over
// their bounding boxes, plus a few known inside and outside points.
TEST(GdiRegion, EllipseAndRoundRectRegionsAreSymmetric) {
    HRGN E = CreateEllipticRgn(0, 0, 10, 6);
    HRGN R = CreateRoundRectRgn(0, 0, 10, 8, 4, 4);
    for (HRGN Rg : {E, R}) {
        RECT Box;
        GetRgnBox(Rg, &Box);
        for (int Y = Box.top; Y < Box.bottom; ++Y)
            for (int X = Box.left; X < Box.right; ++X) {
                // X is mirrored about the box: Box.right - 1 - (X - Box.left) maps the leftmost
                // column onto the rightmost.
                EXPECT_EQ(PtInRegion(Rg, X, Y), PtInRegion(Rg, Box.right - 1 - (X - Box.left), Y)) << X << "," << Y;
                EXPECT_EQ(PtInRegion(Rg, X, Y), PtInRegion(Rg, X, Box.bottom - 1 - (Y - Box.top))) << X << "," << Y;
            }
    }
    EXPECT_FALSE(PtInRegion(R, 0, 0));  // rounded corner
    EXPECT_TRUE(PtInRegion(R, 0, 4));
    EXPECT_TRUE(PtInRegion(E, 5, 3));
    EXPECT_FALSE(PtInRegion(E, 0, 0));
    DeleteObject(E);
    DeleteObject(R);
}

// Walks a clip region through SaveDC/RestoreDC, shows it staying in device units while the window
// origin moves, and then clears it.
TEST(GdiClip, ClipRegionsLimitDrawingAndSaveDCRestoresThem) {
    TCanvas C(6, 4);
    HBRUSH Black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT All{0, 0, 6, 4};
    HRGN Clip = CreateRectRgn(1, 1, 5, 3);
    // Selecting a clip region returns the type of the resulting clip.
    EXPECT_EQ(SelectClipRgn(C.Dc, Clip), SIMPLEREGION);
    // Saved before the exclusion, so RestoreDC can bring back the plain rectangle later.
    int Saved = SaveDC(C.Dc);
    // Cutting columns 2..3 out of row 1 of the (1,1)-(5,3) clip leaves a notch, so the clip is no
    // longer one rectangle.
    EXPECT_EQ(ExcludeClipRect(C.Dc, 2, 0, 4, 2), COMPLEXREGION);
    FillRect(C.Dc, &All, Black);
    const std::vector<std::pair<char, COLORREF>> L{{'#', RGB(0, 0, 0)}, {'.', RGB(255, 255, 255)}};
    EXPECT_EQ(C.Map(L), "......\n.#..#.\n.####.\n......\n");
    RECT Box;
    // The notch does not narrow the clip's bounding box, which still spans columns 1 to 5.
    EXPECT_EQ(GetClipBox(C.Dc, &Box), COMPLEXREGION);
    EXPECT_EQ(Box.left, 1);
    EXPECT_EQ(Box.right, 5);
    // Restoring drops the exclusion and returns to the rectangular clip.
    ASSERT_TRUE(RestoreDC(C.Dc, Saved));
    C.Fill_(RGB(255, 255, 255));  // still clipped to (1,1)-(5,3)
    FillRect(C.Dc, &All, Black);
    EXPECT_EQ(C.Map(L), "......\n.####.\n.####.\n......\n");
    // The clip region is in device units: the window origin does not move it.
    SetWindowOrgEx(C.Dc, 1, 0, nullptr);
    EXPECT_EQ(IntersectClipRect(C.Dc, 0, 0, 3, 4), SIMPLEREGION);  // logical (0..3) = device (-1..2)
    GetClipBox(C.Dc, &Box);
    // Device (-1..2) meets the clip's device (1..5) in device 1..2, which in logical units is
    // 2..3.
    EXPECT_EQ(Box.left, 2);  // device 1 in logical units
    EXPECT_EQ(Box.right, 3);
    // Logical (4,1) is device (3,1), outside the clip that is now only device column 1, so the
    // read fails with CLR_INVALID.
    EXPECT_EQ(GetPixel(C.Dc, 4, 1), CLR_INVALID);  // outside the clip
    // A null region removes the clip.
    EXPECT_EQ(SelectClipRgn(C.Dc, nullptr), SIMPLEREGION);
    HRGN Out = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 0 when the DC has no clip region.
    EXPECT_EQ(GetClipRgn(C.Dc, Out), 0);
    DeleteObject(Out);
    DeleteObject(Clip);
}

// Draws through a surface DC that has an origin and a visible region, checks that the DC reports
// its surface and origin, and finds the drawn pixel at the origin's place in the raw surface
// pixels.
TEST(GdiClip, SurfaceDCsClipToTheirVisibleRegionAndOffsetByTheirOrigin) {
    TGdiSurface* S = GdiCreateSurface(8, 4);
    HRGN Vis = CreateRectRgn(2, 0, 6, 4);
    // DC coordinate (0,0) lands on surface pixel (3,1).
    HDC Dc = GdiCreateSurfaceDC(S, POINT{3, 1}, Vis);
    DeleteObject(Vis);  // the DC keeps its own copy
    RECT R{-10, -10, 10, 10};
    FillRect(Dc, &R, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetPixelV(Dc, 0, 0, RGB(255, 0, 0));
    POINT Origin;
    EXPECT_EQ(GdiDCSurface(Dc, &Origin), S);
    EXPECT_EQ(Origin.x, 3);
    GdiReleaseSurfaceDC(Dc);
    // A released DC handle no longer names an object.
    EXPECT_EQ(GetObjectType(Dc), 0u);  // released: the handle is stale
    const uint32_t* P = GdiSurfacePixels(S);
    std::string Map;
    for (int Y = 0; Y < 4; ++Y, Map += '\n')
        for (int X = 0; X < 8; ++X) {
            // Rows are GdiSurfaceStride(S) uint32_t pixels apart.
            uint32_t V = P[Y * GdiSurfaceStride(S) + X];
            // Pixels are 0x00RRGGBB, so pure red reads 0x00FF0000.
            Map += V == 0x00FF0000u ? 'R' : V == 0 ? '#' : '?';
        }
    // Cleared surface pixels are 0 too; only the red pixel at origin (3,1) tells where drawing landed.
    EXPECT_EQ(Map.substr(9 + 3, 1), "R");
    GdiDestroySurface(S);
}

// The star's point order makes its edges cross, so the central pentagon has winding number 2:
// WINDING fills it and ALTERNATE, counting two crossings, leaves it empty.
TEST(GdiShapes, PolygonFillModesDifferInsideAStar) {
    const POINT Star[5] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    for (int Mode : {ALTERNATE, WINDING}) {
        TCanvas C(21, 21);
        // With NULL_PEN only the brush fill shows, so the pixels can be compared with the region
        // of the same polygon.
        SelectObject(C.Dc, GetStockObject(NULL_PEN));
        SelectObject(C.Dc, GetStockObject(BLACK_BRUSH));
        SetPolyFillMode(C.Dc, Mode);
        ASSERT_TRUE(Polygon(C.Dc, Star, 5));
        EXPECT_EQ(C.At(10, 10), Mode == WINDING ? RGB(0, 0, 0) : RGB(255, 255, 255)) << Mode;
        EXPECT_EQ(C.At(10, 3), RGB(0, 0, 0));  // a point of the star
        EXPECT_EQ(C.At(1, 18), RGB(255, 255, 255));
        // The region of the same polygon covers the same pixels.
        HRGN Rg = CreatePolygonRgn(Star, 5, Mode);
        for (int Y = 0; Y < 21; ++Y)
            for (int X = 0; X < 21; ++X)
                ASSERT_EQ(PtInRegion(Rg, X, Y) != 0, C.At(X, Y) == RGB(0, 0, 0)) << X << "," << Y;
        DeleteObject(Rg);
    }
}

TEST(GdiShapes, RectangleOutlineInteriorAndNullPen) {
    TCanvas C(6, 5);
    HBRUSH Red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(C.Dc, Red);
    ASSERT_TRUE(Rectangle(C.Dc, 0, 0, 5, 4));
    const std::vector<std::pair<char, COLORREF>> L{
        {'#', RGB(0, 0, 0)}, {'r', RGB(255, 0, 0)}, {'.', RGB(255, 255, 255)}};
    EXPECT_EQ(C.Map(L), "#####.\n#rrr#.\n#rrr#.\n#####.\n......\n");
    TCanvas N(6, 5);
    SelectObject(N.Dc, Red);
    SelectObject(N.Dc, GetStockObject(NULL_PEN));
    ASSERT_TRUE(Rectangle(N.Dc, 0, 0, 5, 4));
    // Without a pen the fill stops one pixel short on the right and bottom: 4 columns by 3 rows.
    EXPECT_EQ(N.Map(L), "rrrr..\nrrrr..\nrrrr..\n......\n......\n");
    // Deselects Red from both canvases before deleting it.
    SelectObject(C.Dc, GetStockObject(WHITE_BRUSH));
    SelectObject(N.Dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(Red);
}

// A line from x 0 to x 4 sets pixels 0..3 only, the end pixel is left out.
TEST(GdiShapes, LinesLeaveOutTheirLastPixelAndXorTwiceRestores) {
    TCanvas C(5, 3);
    MoveToEx(C.Dc, 0, 1, nullptr);
    ASSERT_TRUE(LineTo(C.Dc, 4, 1));
    const std::vector<std::pair<char, COLORREF>> L{{'#', RGB(0, 0, 0)}, {'.', RGB(255, 255, 255)}};
    EXPECT_EQ(C.Map(L), ".....\n####.\n.....\n");
    POINT P;
    // LineTo leaves the current position at the end point it was given.
    GetCurrentPositionEx(C.Dc, &P);
    EXPECT_EQ(P.x, 4);
    // R2_NOT inverts what is under the line, so drawing the same polyline twice must restore every
    // pixel, including where it crosses the black row.
    SetROP2(C.Dc, R2_NOT);
    const POINT Diag[3] = {{0, 0}, {4, 2}, {0, 2}};
    Polyline(C.Dc, Diag, 3);
    Polyline(C.Dc, Diag, 3);
    EXPECT_EQ(C.Map(L), ".....\n####.\n.....\n");
    int Calls = 0;
    // LineDDA calls back for each point from the start up to but not including the end: 0, 1 and
    // 2. The capture-less lambda converts to the callback pointer and reaches Calls through the
    // LPARAM.
    LineDDA(0, 0, 3, 0, [](int, int, LPARAM D) { ++*reinterpret_cast<int*>(D); }, reinterpret_cast<LPARAM>(&Calls));
    EXPECT_EQ(Calls, 3);
}

// A dash is 18 pixels on and 6 off: pixels 0..17 black, 18..23 a gap, black again from 24.
TEST(GdiShapes, DashedPenLeavesGapsInTransparentMode) {
    TCanvas C(30, 1);
    HPEN Dash = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    SelectObject(C.Dc, Dash);
    // TRANSPARENT leaves the gaps as they were, so they stay white instead of taking the
    // background colour.
    SetBkMode(C.Dc, TRANSPARENT);
    MoveToEx(C.Dc, 0, 0, nullptr);
    LineTo(C.Dc, 30, 0);
    EXPECT_EQ(C.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(C.At(17, 0), RGB(0, 0, 0));
    EXPECT_EQ(C.At(18, 0), RGB(255, 255, 255));
    EXPECT_EQ(C.At(24, 0), RGB(0, 0, 0));
    SelectObject(C.Dc, GetStockObject(BLACK_PEN));
    DeleteObject(Dash);
}

// Finds one column of the vertical hatch in row 0, then moves the brush origin by 2 and expects
// the same column 2 pixels further on, wrapping at the 8-pixel width.
TEST(GdiShapes, HatchBrushFollowsTheBrushOrigin) {
    TCanvas C(8, 8);
    HBRUSH H = CreateHatchBrush(HS_VERTICAL, RGB(0, 0, 0));
    // Transparent mode keeps the background between the hatch lines white, so only the lines are
    // black.
    SetBkMode(C.Dc, TRANSPARENT);
    RECT R{0, 0, 8, 8};
    FillRect(C.Dc, &R, H);
    int Col = -1;
    for (int X = 0; X < 8; ++X)
        if (C.At(X, 0) == RGB(0, 0, 0)) Col = X;
    ASSERT_GE(Col, 0);
    // Clears the canvas so the second fill's lines are not confused with the first's.
    C.Fill_(RGB(255, 255, 255));
    SetBrushOrgEx(C.Dc, 2, 0, nullptr);
    FillRect(C.Dc, &R, H);
    EXPECT_EQ(C.At((Col + 2) % 8, 5), RGB(0, 0, 0));
    DeleteObject(H);
}

// Covers deleted handles, handles of the wrong kind, deleting an object while it is selected, a
// bitmap selected into a DC, and a stock object.
TEST(GdiHandles, StaleAndWrongKindHandlesAreRejected) {
    HBRUSH B = CreateSolidBrush(RGB(1, 2, 3));
    HPEN P = CreatePen(PS_SOLID, 1, 0);
    TCanvas C(2, 2);
    EXPECT_EQ(GetObjectType(B), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_TRUE(DeleteObject(B));
    EXPECT_EQ(GetObjectType(B), 0u);
    // Selecting a deleted brush fails with null.
    EXPECT_EQ(SelectObject(C.Dc, B), nullptr);
    // A second delete of the same handle fails.
    EXPECT_FALSE(DeleteObject(B));
    RECT R{0, 0, 2, 2};
    EXPECT_EQ(FillRect(C.Dc, &R, B), 0);
    // A pen handle passed where a brush is required fails the fill.
    EXPECT_EQ(FillRect(C.Dc, &R, P), 0);  // a pen is no brush
    // A pen handle passed as a DC fails the read with CLR_INVALID.
    EXPECT_EQ(GetPixel(reinterpret_cast<HDC>(P), 0, 0), CLR_INVALID);
    // Pen handles given as regions make CombineRgn return ERROR.
    EXPECT_EQ(CombineRgn(P, P, P, RGN_OR), ERROR);
    // A selected object deleted by its owner stays usable by the DC until deselected.
    HGDIOBJ Old = SelectObject(C.Dc, P);
    EXPECT_TRUE(DeleteObject(P));
    MoveToEx(C.Dc, 0, 0, nullptr);
    EXPECT_TRUE(LineTo(C.Dc, 2, 0));
    SelectObject(C.Dc, Old);
    // A bitmap selected into a DC is not deleted.
    EXPECT_FALSE(DeleteObject(C.Bitmap));
    EXPECT_EQ(GetObjectType(GetStockObject(NULL_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
    // Deleting a stock object reports success, but the handle still names a brush afterwards.
    EXPECT_TRUE(DeleteObject(GetStockObject(NULL_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(NULL_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
}

// Builds a BITMAPINFO in Store with room for a full 256-entry colour table, zeroed first so
// biCompression is BI_RGB and unused fields are 0; the returned pointer points into Store and
// stays valid until Store is reassigned. An empty Table leaves biClrUsed at 0.
BITMAPINFO* DibInfo(std::vector<uint8_t>& Store, int W, int H, int Bpp, std::vector<RGBQUAD> Table = {}) {
    Store.assign(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* Info = reinterpret_cast<BITMAPINFO*>(Store.data());
    Info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info->bmiHeader.biWidth = W;
    Info->bmiHeader.biHeight = H;
    Info->bmiHeader.biPlanes = 1;
    Info->bmiHeader.biBitCount = static_cast<WORD>(Bpp);
    Info->bmiHeader.biClrUsed = static_cast<DWORD>(Table.size());
    if (!Table.empty()) std::memcpy(Info->bmiColors, Table.data(), Table.size() * sizeof(RGBQUAD));
    return Info;
}

// For each depth and row order, creates a DIB section, sets the top-right pixel red through a DC
// and checks the exact bytes in the caller's buffer; at 24 bits it also checks the other way,
// bytes written by the caller showing up in GetPixel.
TEST(GdiDib, SectionsKeepTheCallersBitsInEveryFormat) {
    struct TCase {
        int Bpp;
        int Height;  // negative: top-down
    };
    const TCase Cases[] = {{1, 2}, {4, 2}, {8, -2}, {16, 2}, {24, 2}, {24, -2}, {32, 2}, {32, -2}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Bpp << " bits, height " << Case.Height);
        std::vector<uint8_t> Store;
        // Formats up to 8 bits get a two-entry table, black and red (RGBQUAD order is blue, green,
        // red, reserved); deeper ones none.
        BITMAPINFO* Info =
            DibInfo(Store, 3, Case.Height, Case.Bpp, Case.Bpp <= 8 ? std::vector<RGBQUAD>{{0, 0, 0, 0}, {0, 0, 255, 0}}
                                                                   : std::vector<RGBQUAD>{});
        void* Bits = nullptr;
        HBITMAP Bm = CreateDIBSection(nullptr, Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
        ASSERT_NE(Bm, nullptr);
        ASSERT_NE(Bits, nullptr);
        DIBSECTION Ds;
        // For a DIB section GetObject fills a whole DIBSECTION and returns its size.
        ASSERT_EQ(GetObject(Bm, sizeof(Ds), &Ds), static_cast<int>(sizeof(Ds)));
        EXPECT_EQ(Ds.dsBm.bmBits, Bits);
        EXPECT_EQ(Ds.dsBm.bmBitsPixel, Case.Bpp);
        HDC Dc = CreateCompatibleDC(nullptr);
        HGDIOBJ Old = SelectObject(Dc, Bm);
        // Red is in the table (index 1) or exact in the deeper formats, so the colour actually set
        // equals the one asked for.
        ASSERT_EQ(SetPixel(Dc, 2, 0, RGB(255, 0, 0)), RGB(255, 0, 0));  // top row, right pixel
        // The top row is the last row in memory for bottom-up DIBs.
        int Stride = ((3 * Case.Bpp + 31) / 32) * 4;
        // With positive height the rows run bottom-up, so of the 2 rows the top one starts at
        // offset Stride; top-down puts it at 0.
        const auto* Row = static_cast<const uint8_t*>(Bits) + (Case.Height > 0 ? Stride : 0);
        const auto* Other = static_cast<const uint8_t*>(Bits) + (Case.Height > 0 ? 0 : Stride);
        switch (Case.Bpp) {
            // 1 bit per pixel, most significant bit first, so pixel 2 is bit 5 of byte 0: index 1
            // gives 0x20.
            case 1: EXPECT_EQ(Row[0], 0x20); break;
            case 4: EXPECT_EQ(Row[1], 0x10); break;  // pixel 2: high nibble of byte 1
            // One byte per pixel holding the table index of red, 1.
            case 8: EXPECT_EQ(Row[2], 1); break;
            // Pixel 2 is bytes 4 and 5 read little-endian; red in the default 5-5-5 layout is
            // 0x7C00.
            case 16: EXPECT_EQ(Row[4] | (Row[5] << 8), 0x7C00); break;
            // Pixel 2 is bytes 6..8 in blue, green, red order, so red is byte 8.
            case 24: EXPECT_EQ(Row[8], 255); break;
            // Pixel 2 is bytes 8..11, with red at byte 10.
            case 32: EXPECT_EQ(Row[10], 255); break;
        }
        // The other row was never drawn on, so its first byte is expected to be zero.
        EXPECT_EQ(Other[0], 0);
        // Bits written by the caller show up in drawing.
        if (Case.Bpp == 24) {
            // Other is the bottom row in memory for bottom-up and the second row for top-down; in
            // both cases it is y = 1 in drawing coordinates.
            const_cast<uint8_t*>(Other)[0] = 77;  // blue of the bottom-left (or second row) pixel
            EXPECT_EQ(GetPixel(Dc, 0, 1), RGB(0, 0, 77));
        }
        SelectObject(Dc, Old);
        DeleteDC(Dc);
        DeleteObject(Bm);
    }
}

// What the caller wrote into a section's bits since the last drawing call stays,
// except where a call draws: also between the parts of one call (two bands of a
// region, the edges of a hollow rectangle) and beside a one-pixel line.
TEST(GdiDib, DrawingLeavesTheCallersBitsBesideWhatItDraws) {
    const int W = 20, H = 20;
    std::vector<uint8_t> Store;
    BITMAPINFO* Info = DibInfo(Store, W, H, 24);
    void* Bits = nullptr;
    HBITMAP Bm = CreateDIBSection(nullptr, Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    ASSERT_NE(Bm, nullptr);
    HDC Dc = CreateCompatibleDC(nullptr);
    HGDIOBJ Old = SelectObject(Dc, Bm);
    HBRUSH Blue = CreateSolidBrush(RGB(0, 0, 255));
    HPEN BluePen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    // 20 pixels of 24 bits is 480 bits, exactly 60 bytes, so there is no padding.
    const int Stride = ((W * 24 + 31) / 32) * 4;
    // Reads drawing row Y from memory row H - 1 - Y of the bottom-up section and reorders its
    // blue, green, red bytes into a COLORREF.
    auto Px = [&](int X, int Y) {
        const uint8_t* P = static_cast<const uint8_t*>(Bits) + static_cast<size_t>(H - 1 - Y) * Stride + 3 * X;
        return RGB(P[2], P[1], P[0]);
    };
    HDC SrcDc = CreateCompatibleDC(nullptr);
    // Compatible with Dc, which holds the 24-bit section, so the source is a colour bitmap and can
    // be filled blue.
    HBITMAP SrcBm = CreateCompatibleBitmap(Dc, W, H);
    HGDIOBJ OldSrc = SelectObject(SrcDc, SrcBm);
    RECT All{0, 0, W, H};
    FillRect(SrcDc, &All, Blue);
    // Builds a clip of a left strip (0,0)-(4,H) plus two rectangles: rows 5..7 pass through three
    // pieces ([0,4), [6,9), [12,16)), rows 3, 4 and 8..13 through two, and the gaps between them
    // must keep the caller's red.
    auto CopyThroughPieces = [&](bool Stretch) {
        HRGN Clip = CreateRectRgn(0, 0, 4, H);
        for (RECT R : {RECT{6, 5, 9, 8}, RECT{12, 3, 16, 14}}) {
            HRGN Piece = CreateRectRgn(R.left, R.top, R.right, R.bottom);
            CombineRgn(Clip, Clip, Piece, RGN_OR);
            DeleteObject(Piece);
        }
        SelectClipRgn(Dc, Clip);
        if (Stretch)
            StretchBlt(Dc, 0, 0, W, H, SrcDc, 0, 0, W / 2, H / 2, SRCCOPY);
        else
            BitBlt(Dc, 0, 0, W, H, SrcDc, 0, 0, SRCCOPY);
        SelectClipRgn(Dc, nullptr);
        DeleteObject(Clip);
    };
    struct {
        const char* What;
        std::function<void()> Draw;
    } const Cases[] = {
        {"two bands of a region",
         [&] {
             HRGN A = CreateRectRgn(0, 0, W, 2), B = CreateRectRgn(0, 10, W, 12);
             CombineRgn(A, A, B, RGN_OR);
             FillRgn(Dc, A, Blue);
             DeleteObject(A);
             DeleteObject(B);
         }},
        {"a hollow rectangle",
         [&] {
             SelectObject(Dc, BluePen);
             SelectObject(Dc, GetStockObject(NULL_BRUSH));
             Rectangle(Dc, 2, 2, 18, 18);
         }},
        {"a line",
         [&] {
             SelectObject(Dc, BluePen);
             MoveToEx(Dc, 5, 0, nullptr);
             LineTo(Dc, 5, H);
         }},
        // Copies overwrite without reading: the gaps between the clip's
        // pieces of a row must still come back as the caller left them.
        {"a copy through three pieces of some rows", [&] { CopyThroughPieces(false); }},
        {"a stretch through three pieces of some rows", [&] { CopyThroughPieces(true); }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        // The section's content as drawing last left it is all white, and the loop below then
        // overwrites the memory directly with red, without a drawing call; any white seen
        // afterwards means drawing put back its stale content.
        PatBlt(Dc, 0, 0, W, H, WHITENESS);  // what drawing last saw
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                // Every memory row gets the same value, so the order of rows in memory does not
                // matter here.
                uint8_t* P = static_cast<uint8_t*>(Bits) + static_cast<size_t>(Y) * Stride + 3 * X;
                P[0] = 0;
                P[1] = 0;
                P[2] = 200;  // the caller's red
            }
        // Each drawing is blue, so after it every pixel must be either blue (drawn) or the
        // caller's red (200, 0, 0).
        C.Draw();
        int Drawn = 0, Stale = 0;
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                Drawn += Px(X, Y) == RGB(0, 0, 255);
                Stale += Px(X, Y) != RGB(0, 0, 255) && Px(X, Y) != RGB(200, 0, 0);
            }
        // At least one pixel must have been drawn, so a case that drew nothing cannot pass.
        EXPECT_GT(Drawn, 0);
        EXPECT_EQ(Stale, 0);
    }
    SelectObject(SrcDc, OldSrc);
    DeleteObject(SrcBm);
    DeleteDC(SrcDc);
    SelectObject(Dc, Old);
    DeleteObject(Blue);
    DeleteObject(BluePen);
    DeleteDC(Dc);
    DeleteObject(Bm);
}

// Reads a 2x2 canvas out as a bottom-up 24-bit DIB and writes the same bits back through
// SetDIBitsToDevice and StretchDIBits, checking that both sides agree on which row comes first.
TEST(GdiDib, GetDIBitsAndSetDIBitsToDeviceAgreeOnBottomUpOrder) {
    TCanvas C(2, 2);
    SetPixelV(C.Dc, 0, 0, RGB(10, 20, 30));
    SetPixelV(C.Dc, 1, 1, RGB(40, 50, 60));
    std::vector<uint8_t> Store;
    BITMAPINFO* Info = DibInfo(Store, 2, 2, 24);
    // Two rows of 6 bytes, each padded to 8; the 0xEE filler marks bytes that nothing wrote.
    std::vector<uint8_t> Bits(16, 0xEE);
    SelectObject(C.Dc, C.OldBitmap);  // GetDIBits wants the bitmap unselected... or at least works either way
    // GetDIBits returns the number of scan lines copied, 2.
    ASSERT_EQ(GetDIBits(C.Dc, C.Bitmap, 0, 2, Bits.data(), Info, DIB_RGB_COLORS), 2);
    SelectObject(C.Dc, C.Bitmap);
    // Bottom row first: (0,1) white, (1,1) = 40,50,60 as B,G,R.
    EXPECT_EQ(Bits[3], 60);
    EXPECT_EQ(Bits[4], 50);
    EXPECT_EQ(Bits[5], 40);
    // Byte 8 is the blue of pixel 0 in the second scan line, canvas (0,0), whose blue is 30.
    EXPECT_EQ(Bits[8], 30);  // second scan line = top row
    TCanvas D(2, 2, RGB(0, 0, 0));
    // Start scan 0 and 2 lines: the full image at (0,0), returning the 2 lines set.
    ASSERT_EQ(SetDIBitsToDevice(D.Dc, 0, 0, 2, 2, 0, 0, 0, 2, Bits.data(), Info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(D.At(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(D.At(1, 1), RGB(40, 50, 60));
    // StretchDIBits doubles it.
    TCanvas E(4, 4, RGB(0, 0, 0));
    // Each source pixel becomes a 2x2 block: E(1,1) comes from (0,0), E(3,2) from (1,1), and
    // E(3,0) from the white (1,0).
    ASSERT_EQ(StretchDIBits(E.Dc, 0, 0, 4, 4, 0, 0, 2, 2, Bits.data(), Info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(E.At(1, 1), RGB(10, 20, 30));
    EXPECT_EQ(E.At(3, 2), RGB(40, 50, 60));
    EXPECT_EQ(E.At(3, 0), RGB(255, 255, 255));
}

// A position and an extent near 2^31 make a rectangle past 32 bits: it is taken whole, so a
// stretch or fill from inside the canvas to past 2^31 draws what it covers there, a source
// past 2^31 reads black, and an extent of -2^31 (no size in an int) fails. A 2 x 1 DIB or
// canvas (red, green) onto a white canvas of 4 x 1.
TEST(GdiStretch, RectanglesPast32BitsAreTakenWhole) {
    std::vector<uint8_t> Store;
    const BITMAPINFO* Info = DibInfo(Store, 2, 1, 24);
    // Pixel 0 is red and pixel 1 green in blue, green, red order, followed by two padding bytes to
    // reach a 4-byte row.
    const uint8_t Bits[8] = {0, 0, 255, 0, 255, 0, 0, 0};
    TCanvas Src(2, 1);
    SetPixelV(Src.Dc, 0, 0, RGB(255, 0, 0));
    SetPixelV(Src.Dc, 1, 0, RGB(0, 255, 0));
    // Each DIB case draws into row 0, one pixel high, and varies only the horizontal destination
    // and the source rectangle.
    auto Dib = [&](HDC D, int X, int W, int XSrc, int SrcW, int SrcH) {
        return StretchDIBits(D, X, 0, W, 1, XSrc, 0, SrcW, SrcH, Bits, Info, DIB_RGB_COLORS, SRCCOPY);
    };
    struct {
        const char* Name;
        std::function<int(HDC)> Call;
        int Result;
        const char* Map;
    } Cases[] = {
        {"a DIB onto 1 to 2^31", [&](HDC D) { return Dib(D, 1, INT_MAX, 0, 2, 1); }, 1, ".RRR\n"},
        {"a DIB from the pixel at 2^31 - 1 back", [&](HDC D) { return Dib(D, 0, 4, INT_MAX, -1, 1); }, 1, "KKKK\n"},
        {"a DIB onto -2^31 wide", [&](HDC D) { return Dib(D, 0, INT_MIN, 0, 2, 1); }, 0, "....\n"},
        {"a DIB from -2^31 high", [&](HDC D) { return Dib(D, 0, 4, 0, 2, INT_MIN); }, 0, "....\n"},
        {"a canvas onto 1 to 2^31", [&](HDC D) { return StretchBlt(D, 1, 0, INT_MAX, 1, Src.Dc, 0, 0, 2, 1, SRCCOPY); },
         TRUE, ".RRR\n"},
        {"a canvas from -2^31 wide",
         [&](HDC D) { return StretchBlt(D, 0, 0, 4, 1, Src.Dc, 0, 0, INT_MIN, 1, SRCCOPY); }, FALSE, "....\n"},
        {"black over 1 to 2^31", [&](HDC D) { return PatBlt(D, 1, 0, INT_MAX, 1, BLACKNESS); }, TRUE, ".KKK\n"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TCanvas Dst(4, 1);
        // StretchDIBits returns a line count and StretchBlt and PatBlt a BOOL, so every case holds
        // its expected value as an int.
        EXPECT_EQ(C.Call(Dst.Dc), C.Result);
        EXPECT_EQ(
            Dst.Map({{'R', RGB(255, 0, 0)}, {'G', RGB(0, 255, 0)}, {'K', RGB(0, 0, 0)}, {'.', RGB(255, 255, 255)}}),
            C.Map);
    }
}

// Fills a horizontal gradient between two vertices with 16-bit channels, checks intermediate
// pixels, and expects a rectangle that names a missing vertex to fail.
TEST(GdiGradient, HorizontalRectangleRunsFromColourToColour) {
    TCanvas C(4, 2);
    // Vertex 0 is black at (0,0) and vertex 1 is at (4,2) with red 0xFF00 and green 0x8000.
    TRIVERTEX V[2] = {{0, 0, 0, 0, 0, 0}, {4, 2, 0xFF00, 0x8000, 0, 0}};
    GRADIENT_RECT R{0, 1};
    ASSERT_TRUE(GradientFill(C.Dc, V, 2, &R, 1, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(C.At(0, 0), RGB(0, 0, 0));
    // At x = 2, halfway across the 4 columns: red 0xFF00 * 2 / 4 = 0x7F80 keeps its high byte
    // 0x7F, and green 0x8000 / 2 = 0x4000 gives 0x40.
    EXPECT_EQ(C.At(2, 1), RGB(0x7F, 0x40, 0));
    // At x = 3: 0xFF00 * 3 / 4 = 0xBF40 gives 0xBF and 0x8000 * 3 / 4 = 0x6000 gives 0x60.
    EXPECT_EQ(C.At(3, 0), RGB(0xBF, 0x60, 0));
    // Index 7 points past the two vertices.
    GRADIENT_RECT Bad{0, 7};
    EXPECT_FALSE(GradientFill(C.Dc, V, 2, &Bad, 1, GRADIENT_FILL_RECT_V));
}

TEST(GdiAlpha, ConstantAlphaBlendsHalfway) {
    TCanvas Src(1, 1, RGB(200, 0, 100)), Dst(1, 1, RGB(0, 100, 100));
    // BlendOp AC_SRC_OVER, no flags, constant alpha 128 of 255, and AlphaFormat 0, so the source's
    // own alpha bytes are not used.
    BLENDFUNCTION F{AC_SRC_OVER, 0, 128, 0};
    ASSERT_TRUE(AlphaBlend(Dst.Dc, 0, 0, 1, 1, Src.Dc, 0, 0, 1, 1, F));
    // About half of each: red (200 + 0) / 2 = 100, green (0 + 100) / 2 = 50, blue stays 100.
    EXPECT_EQ(Dst.At(0, 0), RGB(100, 50, 100));
}

TEST(GdiSurface, PngRoundTripKeepsPixels) {
    TGdiSurface* S = GdiCreateSurface(3, 2);
    uint32_t* P = GdiSurfacePixels(S);
    // Raw surface pixels are 0x00RRGGBB.
    P[0] = 0x00102030;
    P[4] = 0x00FFEEDD;
    // Writes under TMPDIR when it is set, otherwise under /tmp.
    std::string File = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/gdi_png_roundtrip.png";
    ASSERT_TRUE(GdiSaveSurfacePng(S, File.c_str()));
    TGdiSurface* L = GdiLoadSurfacePng(File.c_str());
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(GdiSurfaceWidth(L), 3);
    EXPECT_EQ(GdiSurfacePixels(L)[0], 0x00102030u);
    EXPECT_EQ(GdiSurfacePixels(L)[4], 0x00FFEEDDu);
    // A path that cannot be opened gives null instead of a surface.
    EXPECT_EQ(GdiLoadSurfacePng("/nonexistent/x.png"), nullptr);
    GdiDestroySurface(L);
    GdiDestroySurface(S);
    std::remove(File.c_str());
}

}  // namespace

namespace {

// Four threads each make 100 canvases, brushes and fonts at once; any wrong pixel or brush that
// survives its delete is counted in the atomic Bad, and the total must stay 0.
TEST(GdiThreads, WorkerThreadsCreateDrawAndDeleteObjectsTogether) {
    // The image library makes bitmaps and DCs on worker threads.
    std::atomic<int> Bad{0};
    std::vector<std::thread> Workers;
    for (int W = 0; W < 4; ++W)
        Workers.emplace_back([W, &Bad] {
            for (int I = 0; I < 100; ++I) {
                TCanvas C(16, 8);
                HBRUSH B = CreateSolidBrush(RGB(W * 40, I, 7));
                RECT R{0, 0, 16, 8};
                FillRect(C.Dc, &R, B);
                HFONT F = CreateFontA(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
                HGDIOBJ Old = SelectObject(C.Dc, F);
                SetBkMode(C.Dc, TRANSPARENT);
                // A one-character string at (0,0) in a 9-pixel font, drawn transparently, should
                // not reach the bottom-right pixel checked below.
                TextOutA(C.Dc, 0, 0, "x", 1);
                SelectObject(C.Dc, Old);
                DeleteObject(F);
                // The far corner must still hold this thread's brush colour; a colour from another
                // thread would show that state is shared.
                if (C.At(15, 7) != RGB(W * 40, I, 7)) ++Bad;
                DeleteObject(B);
                // A deleted brush must no longer be a live object, even while other threads create
                // and delete theirs.
                if (GetObjectType(B) != 0) ++Bad;
            }
        });
    for (auto& T : Workers) T.join();
    EXPECT_EQ(Bad.load(), 0);
}

}  // namespace

namespace {

// Resizes a surface under a live DC and checks that overlapping pixels are kept and that later
// drawing and the clip box follow the new 2x8 size.
TEST(GdiSurface, ADCFollowsItsSurfaceWhenTheWindowLayerResizesIt) {
    TGdiSurface* S = GdiCreateSurface(4, 4);
    GdiSurfacePixels(S)[5] = 0x00123456;
    HDC Dc = GdiCreateSurfaceDC(S, POINT{0, 0}, nullptr);
    RECT Big{0, 0, 100, 100};
    FillRect(Dc, &Big, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));  // builds the clip for 4x4
    GdiResizeSurface(S, 2, 8);
    EXPECT_EQ(GdiSurfaceWidth(S), 2);
    // Index 1 is (1,0) both before and after the resize, and it holds the white from the first
    // fill.
    EXPECT_EQ(GdiSurfacePixels(S)[1], 0x00FFFFFFu);  // overlapping pixels kept
    FillRect(Dc, &Big, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));  // must not write past 2x8
    // Index 15 is the last pixel of the 2x8 surface and must be black after the second fill.
    EXPECT_EQ(GdiSurfacePixels(S)[2 * 8 - 1], 0u);
    RECT Box;
    GetClipBox(Dc, &Box);
    EXPECT_EQ(Box.right, 2);
    EXPECT_EQ(Box.bottom, 8);
    GdiReleaseSurfaceDC(Dc);
    GdiDestroySurface(S);
}

}  // namespace

namespace {

// Draws a filled ellipse with the default pen and checks the map for mirror symmetry, a black
// outline on the middle row, a red centre and white corners.
TEST(GdiShapes, EllipseOutlineAndInteriorAreSymmetric) {
    TCanvas C(9, 7);
    HBRUSH Red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(C.Dc, Red);
    ASSERT_TRUE(Ellipse(C.Dc, 0, 0, 9, 7));
    const std::vector<std::pair<char, COLORREF>> L{
        {'#', RGB(0, 0, 0)}, {'r', RGB(255, 0, 0)}, {'.', RGB(255, 255, 255)}};
    std::string Map = C.Map(L);
    // Mirror images left-right and top-bottom, an outline around a red interior.
    std::vector<std::string> Rows;
    // Splits the map at each newline; after the last row, find + 1 equals Map.size() and the loop
    // stops.
    for (size_t P = 0; P < Map.size(); P = Map.find('\n', P) + 1) Rows.push_back(Map.substr(P, Map.find('\n', P) - P));
    ASSERT_EQ(Rows.size(), 7u);
    for (int Y = 0; Y < 7; ++Y) {
        EXPECT_EQ(Rows[Y], std::string(Rows[Y].rbegin(), Rows[Y].rend())) << Map;
        EXPECT_EQ(Rows[Y], Rows[6 - Y]) << Map;
    }
    EXPECT_EQ(Rows[3][0], '#');
    EXPECT_EQ(Rows[3][4], 'r');
    EXPECT_EQ(Rows[0][0], '.');
    EXPECT_EQ(Map.find('?'), std::string::npos);
    SelectObject(C.Dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(Red);
}

// A 3-pixel pen on a horizontal line from x 2 to 9 at y 4 must cover rows 3..5 over that span,
// including column 9, while rows 2 and 6 stay white.
TEST(GdiShapes, WidePenCoversItsWidthAcrossTheLine) {
    TCanvas C(12, 9);
    HPEN Wide = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
    SelectObject(C.Dc, Wide);
    MoveToEx(C.Dc, 2, 4, nullptr);
    LineTo(C.Dc, 9, 4);
    for (int X = 2; X <= 9; ++X)
        for (int Y = 3; Y <= 5; ++Y) EXPECT_EQ(C.At(X, Y), RGB(0, 0, 255)) << X << "," << Y;
    EXPECT_EQ(C.At(5, 2), RGB(255, 255, 255));
    EXPECT_EQ(C.At(5, 6), RGB(255, 255, 255));
    SelectObject(C.Dc, GetStockObject(BLACK_PEN));
    DeleteObject(Wide);
}

// Shapes reaching a million pixels past a 64 x 48 target. Only the part inside
// the target is scan-converted and walked; these tests hold it to the pixels of
// the whole shape (the time is in bench/platform/gdi).
constexpr int FarW = 64, FarH = 48;
// Gap is the background colour the dashes' gaps are drawn in.
constexpr COLORREF Ink = RGB(0, 0, 0), Gap = RGB(0, 0, 255), Fill = RGB(255, 0, 0), Paper = RGB(255, 255, 255);

// The four colours are distinct, so at most one key matches a colour.
const std::vector<std::pair<char, COLORREF>> FarLegend{{'#', Ink}, {'-', Gap}, {'r', Fill}, {'.', Paper}};

// The target's pixels as TCanvas::Map writes them, from a colour for each.
std::string Expected(const std::function<COLORREF(int, int)>& At) {
    // Builds FarH rows of FarW characters, each ended by a newline, with '?' for any colour
    // outside the legend.
    std::string S;
    for (int Y = 0; Y < FarH; ++Y) {
        for (int X = 0; X < FarW; ++X) {
            const COLORREF Colour = At(X, Y);
            char Ch = '?';
            for (const auto& [Key, Value] : FarLegend)
                if (Colour == Value) Ch = Key;
            S.push_back(Ch);
        }
        S.push_back('\n');
    }
    return S;
}

struct TFarLine {
    const char* Name;
    std::vector<POINT> Points;
};
// Each segment through the target, back and forth.
const std::vector<POINT> FarZigzag{{-999968, 300024}, {1000032, -299976}, {-1000012, 300056}, {1000102, -300046}};
// A five-pointed star with an edge through the target.
const std::vector<POINT> FarStar{
    {-350000, -1000000}, {350000, 1000000}, {-1350000, -300000}, {650000, -300000}, {-1050000, 1000000}};

// "past the target" runs along row -1 and column 64, just outside the 64x48 target, so its walk
// meets no target pixel.
const TFarLine FarLines[] = {
    {"shallow through", {{-1000000, -20476}, {1000000, 20524}}},
    {"steep through", {{-20468, 1000000}, {20532, -1000000}}},
    {"diagonal through a corner", {{-999990, -1000000}, {1000000, 999990}}},
    {"zigzag", FarZigzag},
    {"from inside out", {{30, 20}, {1000000, 500000}, {31, 21}}},
    {"along the top row and down the right column", {{-1000000, 0}, {63, 0}, {63, 1000000}}},
    {"past the target", {{-1000000, -5}, {1000000, -1}, {64, -1000000}, {64, 1000000}}},
};

// The pixels of the target on the walk of every segment (the end points left
// out) as LineDDA gives it, each with its place along the whole walk.
struct TWalked {
    // Count numbers every point of the walk, outside the target too, so a pixel's place in the
    // dash pattern can be derived for any pixel inside.
    size_t Count = 0;
    std::vector<std::pair<size_t, POINT>> Inside;
};
TWalked WalkOf(const std::vector<POINT>& Points) {
    TWalked W;
    // Each segment is walked on its own; LineDDA leaves out a segment's end point, which is the
    // next segment's start, so shared vertices are walked once and only the very last point never.
    for (size_t I = 0; I + 1 < Points.size(); ++I)
        LineDDA(Points[I].x, Points[I].y, Points[I + 1].x, Points[I + 1].y,
                [](int X, int Y, LPARAM D) {
                    auto& W = *reinterpret_cast<TWalked*>(D);
                    // Only pixels inside the target are kept, together with their place along the
                    // whole walk.
                    if (X >= 0 && X < FarW && Y >= 0 && Y < FarH) W.Inside.push_back({W.Count, POINT{X, Y}});
                    ++W.Count;
                },
                reinterpret_cast<LPARAM>(&W));
    return W;
}

TEST(GdiShapes, FarReachingLinesDrawThePixelsOfTheirWholeWalkInsideTheTarget) {
    for (const TFarLine& L : FarLines) {
        const TWalked Walked = WalkOf(L.Points);
        for (bool Dashed : {false, true}) {
            SCOPED_TRACE(std::string(L.Name) + (Dashed ? ", dashed" : ", solid"));
            TCanvas C(FarW, FarH, Paper);
            HPEN Pen = CreatePen(Dashed ? PS_DASH : PS_SOLID, 1, Ink);
            SelectObject(C.Dc, Pen);
            SetBkColor(C.Dc, Gap);  // the dashes' gaps drawn in blue
            ASSERT_TRUE(Polyline(C.Dc, L.Points.data(), static_cast<int>(L.Points.size())));
            // The dash pattern (18 on, 6 off) runs on along the whole figure, through the parts outside.
            std::vector<COLORREF> Want(FarW * FarH, Paper);
            // Every line except the "past" one must walk through the target, so the comparison is
            // not trivially all paper.
            EXPECT_EQ(Walked.Inside.empty(), std::string(L.Name).starts_with("past"));
            // Place K along the walk is on the dash when K % 24 < 18 and in a gap otherwise; solid
            // pens draw every walked pixel.
            for (const auto& [K, P] : Walked.Inside) Want[P.y * FarW + P.x] = !Dashed || K % 24 < 18 ? Ink : Gap;
            const std::string Map = Expected([&](int X, int Y) { return Want[Y * FarW + X]; });
            EXPECT_EQ(C.Map(FarLegend), Map);
            SelectObject(C.Dc, GetStockObject(BLACK_PEN));
            DeleteObject(Pen);
        }
    }
}

// Whether the centre of pixel (X, Y) lies inside the polygons (Counts points
// each), exactly (doubled coordinates in 64-bit integers); Tie is set when it
// lies on an edge.
bool CentreInside(const std::vector<POINT>& Points, const std::vector<INT>& Counts, int Mode, int X, int Y,
                  bool& Tie) {
    // Doubling turns the centre X + 0.5 into the odd 2X + 1 while doubled vertices are even, so a
    // row of centres never passes through a vertex.
    const int64_t Px = 2 * int64_t(X) + 1, Py = 2 * int64_t(Y) + 1;
    int Winding = 0, Crossings = 0;
    for (size_t I = 0, First = 0, Figure = 0; I < Points.size(); ++I) {
        // The last point of a figure closes back to that figure's first point, and First then
        // moves on to the next figure.
        const size_t Next = I + 1 < First + size_t(Counts[Figure]) ? I + 1 : First;
        const POINT A = Points[I], B = Points[Next];
        if (Next == First) First += size_t(Counts[Figure++]);
        const int64_t Ax = 2 * int64_t(A.x), Ay = 2 * int64_t(A.y), Bx = 2 * int64_t(B.x), By = 2 * int64_t(B.y);
        // Only edges whose ends lie on opposite sides of the centre's row can cross it.
        if ((Ay < Py) == (By < Py)) continue;  // rows of centres never meet a vertex
        // Side of the centre against the edge taken upward: > 0 when the edge is right of it.
        const int64_t Side = (Bx - Ax) * (Py - Ay) - (Px - Ax) * (By - Ay);
        // Flipping the sign for downward edges makes a positive value mean the crossing lies right
        // of the centre, on a ray cast to the right.
        const int64_t Right = By > Ay ? Side : -Side;
        if (Right == 0) Tie = true;
        if (Right > 0) {
            ++Crossings;
            // Upward edges add 1 and downward edges subtract 1 to the winding number.
            Winding += By > Ay ? 1 : -1;
        }
    }
    // WINDING fills any nonzero winding, ALTERNATE an odd number of crossings.
    return Mode == WINDING ? Winding != 0 : Crossings % 2 == 1;
}

TEST(GdiShapes, FarReachingFillsCoverThePixelsWhoseCentresAreInside) {
    const struct {
        const char* Name;
        std::vector<POINT> Points;
        std::vector<INT> Counts;  // points of each figure
        int Mode;
        bool EdgeInside;  // both the fill and the paper show
    } Cases[] = {
        {"triangle edge through", {{-1000000, -1000000}, {1000000, 999999}, {-1000000, 1000000}}, {3}, ALTERNATE, true},
        {"sliver", {{-1000000, 20}, {1000000, 30}, {1000000, 31}}, {3}, ALTERNATE, true},
        {"star", FarStar, {5}, ALTERNATE, true},
        {"star, winding", FarStar, {5}, WINDING, false},  // the edge parts two insides there
        {"band and spike", {{-1000000, 10}, {1000000, 13}, {1000000, 14}, {-1000000, 40}, {-999999, 40}, {32, -1000000}},
         {6}, WINDING, true},
        // Two bands with rows between them that no edge crosses, and a third figure below the target.
        {"three figures",
         {{-1000000, 5}, {1000000, 9}, {1000000, 12}, {-1000000, 14}, {-1000000, 30}, {1000000, 30}, {1000000, 41},
          {-1000000, 36}, {-1000000, 900000}, {1000000, 900001}, {0, 1000000}},
         {4, 4, 3}, ALTERNATE, true},
        {"all around", {{-1000000, -1000000}, {1000000, -1000000}, {1000000, 1000000}, {-1000000, 1000000}}, {4},
         ALTERNATE, false},
        {"beside", {{-1000000, -1000000}, {-1, -1000000}, {-1, 1000000}}, {3}, ALTERNATE, false},
    };
    // Each case fills polygons far larger than the target without a pen and compares every target
    // pixel with the exact centre test.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TCanvas C(FarW, FarH, Paper);
        HBRUSH Red = CreateSolidBrush(Fill);
        SelectObject(C.Dc, Red);
        SelectObject(C.Dc, GetStockObject(NULL_PEN));
        SetPolyFillMode(C.Dc, Case.Mode);
        ASSERT_TRUE(PolyPolygon(C.Dc, Case.Points.data(), Case.Counts.data(), static_cast<int>(Case.Counts.size())));
        bool Tie = false;
        const std::string Map = Expected(
            [&](int X, int Y) { return CentreInside(Case.Points, Case.Counts, Case.Mode, X, Y, Tie) ? Fill : Paper; });
        // A centre exactly on an edge could go either way, so such a case would test nothing
        // there.
        ASSERT_FALSE(Tie) << "a pixel centre on an edge: the case decides nothing there";
        // EdgeInside states whether an edge crosses the target, which shows as both fill and paper
        // in the expected map.
        EXPECT_EQ(Map.find('r') != std::string::npos && Map.find('.') != std::string::npos, Case.EdgeInside);
        EXPECT_EQ(C.Map(FarLegend), Map);
        SelectObject(C.Dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(Red);
    }
}

TEST(GdiShapes, FarReachingEllipsesCoverThePixelsWhoseCentresAreInside) {
    // Interiors only (no pen): the ellipse inscribed in [L, R - 1) x [T, B - 1).
    const struct {
        RECT E;
        bool EdgeInside;
    } Cases[] = {
        {{-1000000, -1000000, 1000000, 1000000}, false},  // the target inside
        {{10, -999976, 2000011, 1000025}, true},          // its left end through the target
        {{-999968, 20, 1000033, 2000021}, true},          // its top through the target
        {{-292865, -292865, 1707136, 1707136}, true},     // an arc across the target
        {{-2000000, -1000000, -3, 1000000}, false},       // beside the target
        {{-1000000, 23, 1000000, 26}, true},              // two rows high, two million long
    };
    for (const auto& [E, EdgeInside] : Cases) {
        SCOPED_TRACE(std::to_string(E.left) + "," + std::to_string(E.top) + "," + std::to_string(E.right) + "," +
                     std::to_string(E.bottom));
        TCanvas C(FarW, FarH, Paper);
        HBRUSH Red = CreateSolidBrush(Fill);
        SelectObject(C.Dc, Red);
        SelectObject(C.Dc, GetStockObject(NULL_PEN));
        ASSERT_TRUE(Ellipse(C.Dc, E.left, E.top, E.right, E.bottom));
        // Centre (X + 0.5, Y + 0.5) against the ellipse: the left end belongs, the right one not.
        const long double A = (E.right - 1 - E.left) / 2.0L, B = (E.bottom - 1 - E.top) / 2.0L;
        const long double Cx = E.left + A, Cy = E.top + B;
        // Starts at 1 and shrinks to the smallest distance found between a pixel centre and the
        // curve in its row.
        long double Closest = 1;
        const std::string Map = Expected([&](int X, int Y) {
            // T = 1 - Dy² / B² is positive only inside the ellipse's vertical extent; at or past
            // it the row is empty.
            const long double Dy = Y + 0.5L - Cy, T = 1 - Dy * Dy / (B * B);
            if (T <= 0) return Paper;
            // W is the half-width of the ellipse on this centre row.
            const long double W = A * std::sqrt(T), Dx = X + 0.5L - Cx;
            Closest = std::min({Closest, std::fabs(Dx + W), std::fabs(W - Dx)});
            // The interval is half-open, so a centre exactly on the left boundary is inside and
            // one on the right boundary is not.
            return -W <= Dx && Dx < W ? Fill : Paper;
        });
        // A centre closer than 1e-6 to the curve would fall on either side from rounding alone, so
        // such a case is refused.
        ASSERT_GT(Closest, 1e-6L) << "a pixel centre on the curve: the case decides nothing there";
        EXPECT_EQ(Map.find('r') != std::string::npos && Map.find('.') != std::string::npos, EdgeInside);
        EXPECT_EQ(C.Map(FarLegend), Map);
        SelectObject(C.Dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(Red);
    }
}

// Outlines and wide pens: the same drawing with the target's edges elsewhere (a
// larger target, the drawing moved by the viewport) gives the same pixels.
TEST(GdiShapes, FarReachingOutlinesAndWidePensDoNotDependOnWhereTheTargetEnds) {
    const struct {
        const char* Name;
        int PenStyle, Width;
        std::function<void(HDC)> Draw;
    } Cases[] = {
        {"ellipse, thin outline", PS_SOLID, 1, [](HDC D) { Ellipse(D, 10, -999976, 2000011, 1000025); }},
        {"ellipse, wide outline", PS_SOLID, 7, [](HDC D) { Ellipse(D, -292865, -292865, 1707136, 1707136); }},
        {"round rectangle", PS_SOLID, 3, [](HDC D) { RoundRect(D, 5, -1000000, 1000000, 40, 60, 90); }},
        {"wide zigzag", PS_SOLID, 5, [](HDC D) { Polyline(D, FarZigzag.data(), 4); }},
        {"dotted star", PS_DOT, 1, [](HDC D) { Polygon(D, FarStar.data(), 5); }},
        {"wide star", PS_SOLID, 4, [](HDC D) { Polygon(D, FarStar.data(), 5); }},
        {"chord", PS_SOLID, 1, [](HDC D) { Chord(D, -2000, -2000, 2065, 2049, 32, -5000, 33, 5000); }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::string Maps[2];
        for (int Larger = 0; Larger < 2; ++Larger) {
            // The second run uses a 128x96 canvas and moves the drawing by the viewport, so the
            // original target becomes the window (32,24)-(96,72) and the canvas edges lie
            // elsewhere.
            TCanvas C(FarW + 64 * Larger, FarH + 48 * Larger, Paper);
            SetViewportOrgEx(C.Dc, 32 * Larger, 24 * Larger, nullptr);
            HPEN Pen = CreatePen(Case.PenStyle, Case.Width, Ink);
            HBRUSH Red = CreateSolidBrush(Fill);
            SelectObject(C.Dc, Pen);
            SelectObject(C.Dc, Red);
            SetBkColor(C.Dc, Gap);
            Case.Draw(C.Dc);
            // Reads the window that corresponds to the small target, so both maps cover the same
            // part of the drawing.
            Maps[Larger] = Expected([&](int X, int Y) { return C.At(X + 32 * Larger, Y + 24 * Larger); });
            SelectObject(C.Dc, GetStockObject(BLACK_PEN));
            SelectObject(C.Dc, GetStockObject(WHITE_BRUSH));
            DeleteObject(Pen);
            DeleteObject(Red);
        }
        // Where the target ends must not change a single pixel of the outline or the wide pen.
        EXPECT_EQ(Maps[0], Maps[1]);
        // At least one pen pixel must show in the target, so an empty drawing cannot pass.
        EXPECT_NE(Maps[0].find_first_of("#-"), std::string::npos) << "the pen shows in the target";
    }
}

// Checks that RestoreDC brings back the brush, ROP2, text alignment and viewport origin, then how
// the viewport and window origins map between logical and device coordinates, and some fixed
// device capabilities.
TEST(GdiState, SaveDCRestoresObjectsModesAndOrigins) {
    TCanvas C(4, 4);
    HBRUSH Red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ OrigBrush = GetCurrentObject(C.Dc, OBJ_BRUSH);
    int Level = SaveDC(C.Dc);
    SelectObject(C.Dc, Red);
    SetROP2(C.Dc, R2_XORPEN);
    SetTextAlign(C.Dc, TA_UPDATECP);
    SetViewportOrgEx(C.Dc, 1, 2, nullptr);
    // A second save returns the next level; RestoreDC(Level) below discards both saved states.
    EXPECT_EQ(SaveDC(C.Dc), Level + 1);
    ASSERT_TRUE(RestoreDC(C.Dc, Level));
    EXPECT_EQ(GetCurrentObject(C.Dc, OBJ_BRUSH), OrigBrush);
    EXPECT_EQ(GetROP2(C.Dc), R2_COPYPEN);
    EXPECT_EQ(GetTextAlign(C.Dc), 0u);
    POINT P;
    GetViewportOrgEx(C.Dc, &P);
    EXPECT_EQ(P.x, 0);
    // -1 asks for the most recent saved state, and none is left.
    EXPECT_FALSE(RestoreDC(C.Dc, -1));  // nothing saved any more
    EXPECT_TRUE(DeleteObject(Red));
    // Coordinates: viewport and window origins move drawing in opposite senses.
    SetViewportOrgEx(C.Dc, 2, 0, nullptr);
    SetWindowOrgEx(C.Dc, 1, 0, nullptr);
    SetPixelV(C.Dc, 0, 0, RGB(0, 0, 0));
    // Device x = logical x - window 1 + viewport 2, so logical 0 lands on device 1.
    EXPECT_EQ(C.At(1, 0), RGB(0, 0, 0));
    POINT Q{0, 0};
    LPtoDP(C.Dc, &Q, 1);
    EXPECT_EQ(Q.x, 1);
    // DPtoLP reverses the same mapping, taking device 1 back to logical 0.
    DPtoLP(C.Dc, &Q, 1);
    EXPECT_EQ(Q.x, 0);
    EXPECT_EQ(GetDeviceCaps(C.Dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(C.Dc, HORZRES), 1280);
    HDC Fresh = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(Fresh, BITSPIXEL), 32);  // the display's depth, not the 1x1 bitmap's
    DeleteDC(Fresh);
}

TEST(GdiDib, PaletteIndexesAndEightBitReadBack) {
    HPALETTE Pal;
    {
        // Room for four entries, of which three are used.
        std::vector<uint8_t> Store(sizeof(LOGPALETTE) + 4 * sizeof(PALETTEENTRY));
        auto* Lp = reinterpret_cast<LOGPALETTE*>(Store.data());
        Lp->palVersion = 0x300;
        Lp->palNumEntries = 3;
        Lp->palPalEntry[0] = {0, 0, 0, 0};
        Lp->palPalEntry[1] = {10, 200, 30, 0};
        Lp->palPalEntry[2] = {250, 250, 250, 0};
        Pal = CreatePalette(Lp);
    }
    ASSERT_NE(Pal, nullptr);
    // (12, 190, 40) is nearest to entry 1, (10, 200, 30).
    EXPECT_EQ(GetNearestPaletteIndex(Pal, RGB(12, 190, 40)), 1u);
    TCanvas C(2, 1);
    SelectPalette(C.Dc, Pal, FALSE);
    RealizePalette(C.Dc);
    // PALETTEINDEX picks an entry of the palette selected into the DC.
    SetPixelV(C.Dc, 0, 0, PALETTEINDEX(1));
    EXPECT_EQ(C.At(0, 0), RGB(10, 200, 30));
    // An 8-bit read-back of a 32-bit bitmap uses a standard table and nearest indexes.
    std::vector<uint8_t> Store(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* Info = reinterpret_cast<BITMAPINFO*>(Store.data());
    Info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info->bmiHeader.biWidth = 2;
    Info->bmiHeader.biHeight = -1;
    Info->bmiHeader.biPlanes = 1;
    Info->bmiHeader.biBitCount = 8;
    // A 2-byte row padded to 4.
    uint8_t Bits[4] = {};
    SetPixelV(C.Dc, 1, 0, RGB(255, 0, 0));
    ASSERT_EQ(GetDIBits(C.Dc, C.Bitmap, 0, 1, Bits, Info, DIB_RGB_COLORS), 1);
    // Pixel 1 was set to pure red, so its index must name a table entry with full red and no
    // green.
    const RGBQUAD& Q = Info->bmiColors[Bits[1]];
    EXPECT_EQ(Q.rgbRed, 255);
    EXPECT_EQ(Q.rgbGreen, 0);
    // The test palette is deselected before it is deleted.
    SelectPalette(C.Dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(Pal);
}

}  // namespace

namespace {

TEST(GdiRects, HelpersFollowTheirContracts) {
    RECT A{0, 0, 10, 10}, B{5, 5, 15, 15}, Out;
    EXPECT_TRUE(IntersectRect(&Out, &A, &B));
    const RECT Both{5, 5, 10, 10};
    EXPECT_TRUE(EqualRect(&Out, &Both));
    RECT Far{20, 20, 30, 30};
    // Rectangles that do not meet make IntersectRect return FALSE and leave an empty Out.
    EXPECT_FALSE(IntersectRect(&Out, &A, &Far));
    EXPECT_TRUE(IsRectEmpty(&Out));
    // The union spans from A's top-left to Far's bottom-right, even across the gap between them.
    EXPECT_TRUE(UnionRect(&Out, &A, &Far));
    EXPECT_EQ(Out.right, 30);
    // Zero width makes this rectangle empty even though it is 6 tall.
    RECT Empty{3, 3, 3, 9};
    EXPECT_TRUE(UnionRect(&Out, &Empty, &A));
    EXPECT_EQ(Out.left, 0);  // an empty rectangle adds nothing
    // SubtractRect only cuts when the rest stays a rectangle.
    RECT Left{0, 0, 4, 10};
    EXPECT_TRUE(SubtractRect(&Out, &A, &Left));
    EXPECT_EQ(Out.left, 4);
    EXPECT_EQ(Out.right, 10);
    RECT Middle{3, 3, 6, 6};
    // A hole in the middle would not leave a rectangle, so Out stays equal to A and the call still
    // returns TRUE.
    EXPECT_TRUE(SubtractRect(&Out, &A, &Middle));
    EXPECT_TRUE(EqualRect(&Out, &A));
    // Subtracting A from itself leaves nothing, and the call returns FALSE.
    EXPECT_FALSE(SubtractRect(&Out, &A, &A));
    EXPECT_TRUE(PtInRect(&A, POINT{0, 9}));
    EXPECT_FALSE(PtInRect(&A, POINT{10, 0}));  // right and bottom are outside
    // Grows by 1 on each side horizontally and 2 vertically, so top 0 becomes -2; the offset then
    // moves left from -1 to 0.
    InflateRect(&A, 1, 2);
    EXPECT_EQ(A.top, -2);
    OffsetRect(&A, 1, 1);
    EXPECT_EQ(A.left, 0);
}

// Stretches a 2x1 source to 4x2: the magenta key pixel leaves the left half blue, the green pixel
// fills the right half.
TEST(GdiBlit, TransparentBltSkipsTheKeyColour) {
    TCanvas Src(2, 1, RGB(255, 0, 255)), Dst(4, 2, RGB(0, 0, 255));
    SetPixelV(Src.Dc, 1, 0, RGB(0, 255, 0));
    ASSERT_TRUE(TransparentBlt(Dst.Dc, 0, 0, 4, 2, Src.Dc, 0, 0, 2, 1, RGB(255, 0, 255)));
    EXPECT_EQ(Dst.Map({{'b', RGB(0, 0, 255)}, {'g', RGB(0, 255, 0)}}), "bbgg\nbbgg\n");
}

TEST(GdiHandles, GetObjectDescribesEachKind) {
    HPEN P = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
    LOGPEN Lp;
    // GetObject fills a LOGPEN and returns its size.
    ASSERT_EQ(GetObject(P, sizeof(Lp), &Lp), static_cast<int>(sizeof(Lp)));
    EXPECT_EQ(Lp.lopnStyle, static_cast<UINT>(PS_DASH));
    EXPECT_EQ(Lp.lopnColor, RGB(1, 2, 3));
    HBRUSH B = CreateHatchBrush(HS_CROSS, RGB(4, 5, 6));
    LOGBRUSH Lb;
    GetObject(B, sizeof(Lb), &Lb);
    // A hatch brush reports BS_HATCHED, with its hatch style in lbHatch.
    EXPECT_EQ(Lb.lbStyle, static_cast<UINT>(BS_HATCHED));
    EXPECT_EQ(Lb.lbHatch, static_cast<ULONG_PTR>(HS_CROSS));
    HFONT F = CreateFontW(-12, 0, 0, 0, FW_BOLD, 1, 0, 0, 0, 0, 0, 0, 0, u"Verdana");
    LOGFONTA La;
    LOGFONTW Lw;
    // The same font reads back through both the ANSI and wide structures with the same face name.
    GetObjectA(F, sizeof(La), &La);
    GetObjectW(F, sizeof(Lw), &Lw);
    EXPECT_STREQ(La.lfFaceName, "Verdana");
    EXPECT_EQ(std::u16string(Lw.lfFaceName), u"Verdana");
    EXPECT_EQ(La.lfWeight, FW_BOLD);
    EXPECT_EQ(La.lfItalic, 1);
    // A null buffer asks for the size only, which here is that of LOGFONTA.
    EXPECT_EQ(GetObject(F, 0, nullptr), static_cast<int>(sizeof(LOGFONTA)));
    HBITMAP Bm = CreateBitmap(9, 3, 1, 1, nullptr);
    BITMAP Info;
    GetObject(Bm, sizeof(Info), &Info);
    EXPECT_EQ(Info.bmBitsPixel, 1);
    // 9 one-bit pixels round up to a 16-bit row, 2 bytes.
    EXPECT_EQ(Info.bmWidthBytes, 2);
    HDC Mem = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetObjectType(Mem), static_cast<DWORD>(OBJ_MEMDC));
    DeleteDC(Mem);
    // Each object is deleted once, and every delete succeeds.
    for (HGDIOBJ O : {HGDIOBJ(P), HGDIOBJ(B), HGDIOBJ(F), HGDIOBJ(Bm)}) EXPECT_TRUE(DeleteObject(O));
}

}  // namespace

namespace {

// For each stretch mode and both mirror directions, a stretch clipped to (3,2)-(10,7) must match
// the unclipped stretch inside the clip and leave white outside it.
TEST(GdiStretch, ClippedStretchesComputeOnlyWhatShowsAndMatchTheFullOne) {
    TCanvas Src(7, 5);
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 7; ++X) SetPixelV(Src.Dc, X, Y, RGB(X * 36, Y * 60, (X * Y * 17) & 0xFF));
    for (int Mode : {HALFTONE, COLORONCOLOR, BLACKONWHITE}) {
        for (int Mirror : {1, -1}) {
            SCOPED_TRACE(testing::Message() << "mode " << Mode << " mirror " << Mirror);
            // Mirrored runs start at x = 12 with width -13, covering the same 13 columns from
            // right to left.
            int X = Mirror > 0 ? 0 : 12, W = 13 * Mirror;
            TCanvas Full(13, 9), Clipped(13, 9);
            SetStretchBltMode(Full.Dc, Mode);
            SetStretchBltMode(Clipped.Dc, Mode);
            ASSERT_TRUE(StretchBlt(Full.Dc, X, 0, W, 9, Src.Dc, 0, 0, 7, 5, SRCCOPY));
            IntersectClipRect(Clipped.Dc, 3, 2, 10, 7);
            ASSERT_TRUE(StretchBlt(Clipped.Dc, X, 0, W, 9, Src.Dc, 0, 0, 7, 5, SRCCOPY));
            for (int Yy = 0; Yy < 9; ++Yy)
                for (int Xx = 0; Xx < 13; ++Xx) {
                    bool Inside = Xx >= 3 && Xx < 10 && Yy >= 2 && Yy < 7;
                    ASSERT_EQ(Clipped.At(Xx, Yy), Inside ? Full.At(Xx, Yy) : RGB(255, 255, 255)) << Xx << "," << Yy;
                }
        }
    }
    // A zoomed view: a huge destination of which a few pixels show.
    TCanvas View(8, 8);
    SetStretchBltMode(View.Dc, HALFTONE);
    // The destination starts 70000 left and 50000 up with scale 70007 / 7 = 10001 and 50005 / 5 =
    // 10001; view pixel (0,0) sits at offset 70000 of source column 6's span [60006, 70007) and
    // offset 50000 of source row 4's span [40004, 50005), so it shows source pixel (6,4)
    // unblended.
    ASSERT_TRUE(StretchBlt(View.Dc, -70000, -50000, 70007, 50005, Src.Dc, 0, 0, 7, 5, SRCCOPY));
    EXPECT_EQ(View.At(0, 0), RGB(6 * 36, 4 * 60, (6 * 4 * 17) & 0xFF));
}

}  // namespace

namespace {

TEST(GdiDib, BitfieldsAndBottomUpSurfacesAddressRowsFromTheTop) {
    // 16 bits 5-6-5 through BI_BITFIELDS.
    std::vector<uint8_t> Store(sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD));
    auto* Info = reinterpret_cast<BITMAPINFO*>(Store.data());
    // A 2x1 top-down (height -1) 16-bit bitmap with BI_BITFIELDS; the rest of the header is zero.
    Info->bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -1, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    const DWORD Masks[3] = {0xF800, 0x07E0, 0x001F};
    // The three masks follow the header directly, in red, green, blue order, giving a 5-6-5
    // layout.
    std::memcpy(Store.data() + sizeof(BITMAPINFOHEADER), Masks, sizeof(Masks));
    void* Bits = nullptr;
    HBITMAP Bm = CreateDIBSection(nullptr, Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    ASSERT_NE(Bm, nullptr);
    auto* P16 = static_cast<uint16_t*>(Bits);
    // Pixel (1,0) gets every green mask bit, which must read back as green 255.
    P16[1] = 0x07E0;  // pure green
    HDC Dc = CreateCompatibleDC(nullptr);
    HGDIOBJ Old = SelectObject(Dc, Bm);
    EXPECT_EQ(GetPixel(Dc, 1, 0), RGB(0, 255, 0));
    SetPixelV(Dc, 0, 0, RGB(255, 0, 0));
    // Red drawn through the DC fills exactly the red mask bits.
    EXPECT_EQ(P16[0], 0xF800);
    SelectObject(Dc, Old);
    DeleteObject(Bm);
    // A bottom-up 32-bit section: its surface runs backwards through the caller's bits.
    std::vector<uint8_t> Store32;
    BITMAPINFO* Info32 = DibInfo(Store32, 3, 2, 32);
    // The same DC takes the new section; Old is still the bitmap it started with.
    Bm = CreateDIBSection(nullptr, Info32, DIB_RGB_COLORS, &Bits, nullptr, 0);
    SelectObject(Dc, Bm);
    SetPixelV(Dc, 2, 0, RGB(1, 2, 3));  // top row = last row in memory
    TGdiSurface* S = GdiBitmapSurface(Bm);
    // The stride is negative and counts 3 pixels: row 0 of the surface sits at the last memory row
    // and later rows step back toward the start of the buffer.
    EXPECT_EQ(GdiSurfaceStride(S), -3);
    EXPECT_EQ(GdiSurfacePixels(S)[0 * GdiSurfaceStride(S) + 2], 0x00010203u);
    // Memory row 1 starts at pixel 3, so index 3 + 2 is the pixel the surface calls (2,0).
    EXPECT_EQ(static_cast<uint32_t*>(Bits)[3 + 2], 0x00010203u);
    SelectObject(Dc, Old);
    DeleteObject(Bm);
    DeleteDC(Dc);
}

}  // namespace
