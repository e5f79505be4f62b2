// The helpers the format filters share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/io/ieioutil.h"

namespace {

std::string Text(const TRGB& C) { return std::to_string(C.r) + "," + std::to_string(C.g) + "," + std::to_string(C.b); }

// A picture from rows of letters, each letter one of the given colours (a = the first).
void Paint(TIEBitmap& B, TIEPixelFormat Format, const std::vector<std::string>& Rows,
           const std::vector<TRGB>& Colours) {
    const int32_t w = static_cast<int32_t>(Rows[0].size()), h = static_cast<int32_t>(Rows.size());
    B.Allocate(w, h, ieRGB24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) B.SetPixelRGB24(x, y, Colours[static_cast<size_t>(Rows[y][x] - 'a')]);
    if (Format == ie8p) {
        B.PaletteColorCount = static_cast<int32_t>(Colours.size());
        B.ConvertTo(ie8p);
    } else if (Format != ieRGB24) {
        B.ConvertTo(Format);
    }
}

}  // namespace

// Two colours, in any format, stay those colours with the darker one as bit 0; more or
// fewer colours go through the picture's black-and-white conversion.
TEST(ReduceTo1Bit, TwoColoursAreKeptOthersConverted) {
    const TRGB black{0, 0, 0}, white{255, 255, 255};
    // TRGB is stored blue, green, red.
    const TRGB red{0, 0, 255}, yellow{0, 255, 255}, blue{255, 0, 0}, grey40{40, 40, 40}, grey200{200, 200, 200},
        grey60{60, 60, 60};
    struct Case {
        const char* name;
        TIEPixelFormat format;
        std::vector<TRGB> colours;
        std::vector<std::string> rows;
        TRGB colour0, colour1;
        std::vector<std::string> bits;  // 0 and 1 by pixel
    } cases[] = {
        // Yellow is the lighter: it is bit 1 wherever it stands.
        {"yellow and red", ieRGB24, {yellow, red}, {"aab", "bba"}, red, yellow, {"110", "001"}},
        {"blue and white from a palette", ie8p, {blue, white}, {"ab", "ba", "aa"}, blue, white, {"01", "10", "00"}},
        {"two greys", ie8g, {grey200, grey40}, {"abab"}, grey40, grey200, {"1010"}},
        {"white before black", ieRGB24, {white, black}, {"ab", "aa"}, black, white, {"10", "11"}},
        // Three colours: the threshold is the average grey, (0 + 255 + 60) / 3 = 105.
        {"three colours", ieRGB24, {black, white, grey60}, {"abc", "cba"}, black, white, {"010", "010"}},
        {"one colour", ieRGB24, {grey200}, {"aa"}, black, white, {"11"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIEBitmap picture;
        Paint(picture, c.format, c.rows, c.colours);
        ASSERT_EQ(picture.PixelFormat(), c.format);
        TRGB colour0{1, 2, 3}, colour1{4, 5, 6};
        const auto bw = ieio::ReduceTo1Bit(picture, colour0, colour1);
        ASSERT_TRUE(bw);
        EXPECT_EQ(bw->PixelFormat(), ie1g);
        EXPECT_TRUE(colour0 == c.colour0) << Text(colour0);
        EXPECT_TRUE(colour1 == c.colour1) << Text(colour1);
        for (size_t y = 0; y < c.bits.size(); ++y) {
            std::string row;
            for (size_t x = 0; x < c.bits[y].size(); ++x)
                row += bw->GetPixel1(static_cast<int32_t>(x), static_cast<int32_t>(y)) ? '1' : '0';
            EXPECT_EQ(row, c.bits[y]) << "row " << y;
        }
        // The picture itself is left as it was.
        EXPECT_EQ(picture.PixelFormat(), c.format);
    }
    // A picture that asks for dithering is dithered: a flat mid grey becomes both bits.
    TIEBitmap flat;
    Paint(flat, ieRGB24, {"abcccccc", "cccccccc", "cccccccc", "cccccccc"}, {black, white, TRGB{128, 128, 128}});
    flat.BWConversion = ieBWOrderedDither;
    TRGB colour0, colour1;
    const auto dithered = ieio::ReduceTo1Bit(flat, colour0, colour1);
    int ones = 0;
    for (int32_t y = 1; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) ones += dithered->GetPixel1(x, y) ? 1 : 0;
    EXPECT_GT(ones, 0);
    EXPECT_LT(ones, 24);
}
