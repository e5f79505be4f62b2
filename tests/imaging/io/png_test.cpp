/*
 * Tests the PNG codec through TIEImageIO. It reads reference files written by ImageMagick and
 * compares them with raw RGBA dumps, and checks native pixel formats and interlaced files with
 * alpha, read both in memory and in temporary files. It also covers truncated and damaged input,
 * and the writer's choice of bit depth and colour type for each requested layout. Round trips save
 * to a memory stream, rewind it and load it back. SavePNG sets up a writer through a callback on
 * its parameters, and Inspect reads header fields straight from the written bytes. Some tests also
 * hand files to ImageMagick in both directions, after demanding it through REQUIRE_PROGRAM.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/bitmaps/iemask.h"
#include "imaging/io/ieimageio.h"
#include "imaging/io/iepng.h"
#include "platform/classlib/graphics.h"
#include "iotest_util.h"

using namespace iotest;

// Registers IOStartup as a gtest global environment, which gtest owns and sets up before the tests
// run.
static auto* const kEnv = ::testing::AddGlobalTestEnvironment(new IOStartup);

TEST(PNGReader, FilesWrittenByImageMagick) {
    struct Case {
        const char* file;
        TIEPixelFormat format;
        int bits, spp;
        bool alpha;
    // Defaults to 0 for the cases that list only five values; the 48-bit file allows one level of
    // difference per sample.
    int tol = 0;  // 16-bit samples: our codec drops the low byte, ImageMagick rounds
    } cases[] = {
        {"png24.png", ieRGB24, 8, 3, false},   {"png8.png", ieRGB24, 8, 1, false},
        {"png32.png", ieRGB24, 8, 4, true},    {"png48.png", ieRGB24, 16, 3, false, 1},
        {"pnggrey4.png", ieRGB24, 4, 1, false}, {"png1pal.png", ieRGB24, 1, 1, false},
        {"pnginter.png", ieRGB24, 8, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TIEImageIO io;
        io.LoadFromFile(DataDir() + c.file);
        ASSERT_FALSE(io.Aborting);
        TIEBitmap* b = io.IEBitmap();
        // Without native formats every file, palette or grey or 16-bit alike, arrives as ieRGB24,
        // while Params still reports the file's own depth and samples per pixel.
        EXPECT_EQ(b->PixelFormat(), c.format);
        EXPECT_EQ(io.Params->BitsPerSample, c.bits);
        EXPECT_EQ(io.Params->SamplesPerPixel, c.spp);
        EXPECT_EQ(b->HasAlphaChannel(), c.alpha);
        // Alpha is included in the comparison only for the file that has it.
        EXPECT_EQ(CountDiffs(*b, ReadAll(DataDir() + std::string(c.file) + ".rgba"), c.tol, c.alpha), 0);
    }
}

TEST(PNGReader, NativeFormatsAndResolution) {
    TIEImageIO io;
    io.SetNativePixelFormat(true);
    io.LoadFromFile(DataDir() + "png8.png");
    // With native formats on, the palette file keeps its indices as ie8p, yet its colours still
    // match the RGBA dump exactly.
    ASSERT_EQ(io.IEBitmap()->PixelFormat(), ie8p);
    EXPECT_EQ(CountDiffs(*io.IEBitmap(), ReadAll(DataDir() + "png8.png.rgba"), 0), 0);
    // A file without pHYs gets the default; 2835 pixels per metre are 72 dpi.
    TIEBitmap b;
    FillPattern(b, 4, 4);
    TIEImageIO w;
    w.SetTargetBitmap(&b);
    w.Params->SetDpiX(72);
    w.Params->SetDpiY(72);
    TMemoryStream ms;
    w.SaveToStreamPNG(ms);
    // Rewinds, because the reader starts at the current position and the writer left it at the
    // end.
    ms.SetPosition(0);
    TIEImageIO r;
    r.LoadFromStream(ms);
    EXPECT_EQ(r.Params->DpiX, 72);
}

namespace {
// Rewinds the stream for the reader. A failed ASSERT here ends only this helper, and the calling
// test goes on with whatever was written.
void SavePNG(TIEBitmap& b, TMemoryStream& ms, const std::function<void(TIOParamsVals&)>& setup) {
    TIEImageIO w;
    w.SetTargetBitmap(&b);
    setup(*w.Params);
    w.SaveToStreamPNG(ms);
    ASSERT_FALSE(w.Aborting);
    ms.SetPosition(0);
}
// IHDR bit depth and colour type, and whether a chunk is present.
void Inspect(TMemoryStream& ms, int& depth, int& type, bool& hasPLTE, bool& hasTRNS) {
    auto* d = static_cast<uint8_t*>(ms.Memory());
    // The PNG signature (8 bytes), the IHDR length and type (8) and its width and height (8) come
    // first, so byte 24 is the bit depth and byte 25 the colour type.
    depth = d[24];
    type = d[25];
    std::string s(reinterpret_cast<char*>(d), static_cast<size_t>(ms.Size()));
    // A plain byte search for the chunk names anywhere in the file.
    hasPLTE = s.find("PLTE") != std::string::npos;
    hasTRNS = s.find("tRNS") != std::string::npos;
}
}  // namespace

// Interlaced pictures with alpha (RGBA, and a palette with transparent colours, which the
// reader expands to four channels) are read pass by pass into the bitmap and its alpha:
// the pixels of the plain file, in memory and in temporary files, also at sizes that leave
// passes without a row or a column.
TEST(PNGReader, InterlacedPicturesWithAlphaReadLikeTheirPlainCopies) {
    struct {
        int32_t W, H;
    } Sizes[] = {{1, 1}, {3, 9}, {9, 3}, {19, 11}, {64, 33}};
    struct {
        const char* Name;
        bool Palette;
        int Type;  // the colour type written
    } Layouts[] = {{"RGBA", false, 6}, {"palette with tRNS", true, 3}};
    const int64_t KeptMinFileSize = DefaultMinFileSize;
    for (const auto& L : Layouts)
        for (const auto& Z : Sizes)
            for (const bool InFile : {false, true}) {
                SCOPED_TRACE(std::string(L.Name) + " " + std::to_string(Z.W) + " x " + std::to_string(Z.H) +
                             (InFile ? " in a temporary file" : " in memory"));
                TIEBitmap src;
                if (L.Palette)
                    FillFewColours(src, Z.W, Z.H, 5);
                else
                    FillPattern(src, Z.W, Z.H);
                for (int32_t y = 0; y < Z.H; ++y)
                    for (int32_t x = 0; x < Z.W; ++x)
                        src.SetAlpha(x, y, L.Palette ? ((x + y) % 3 == 0 ? 0 : 255) : static_cast<uint8_t>(x * 29 + y * 71));
                src.AlphaChannel()->Full = false;
                TMemoryStream plain, interlaced;
                for (TMemoryStream* ms : {&plain, &interlaced})
                    SavePNG(src, *ms, [&](TIOParamsVals& p) {
                        // One 8-bit sample per pixel asks the writer for a palette.
                        if (L.Palette) p.BitsPerSample = 8, p.SamplesPerPixel = 1;
                        p.PNGInterlaced = ms == &interlaced;
                    });
                // Byte 25 is the IHDR colour type and byte 28 the interlace method.
                ASSERT_EQ(static_cast<uint8_t*>(interlaced.Memory())[25], L.Type);
                ASSERT_EQ(static_cast<uint8_t*>(interlaced.Memory())[28], 1);  // Adam7
                // The components take the global when they are constructed, so it is lowered to 0
                // only around their construction and restored at once. With 0, the interlaced
                // picture is expected to land in a temporary file, as checked below.
                DefaultMinFileSize = InFile ? 0 : KeptMinFileSize;
                TIEImageIO a, b;
                DefaultMinFileSize = KeptMinFileSize;
                a.LoadFromStream(plain);
                b.LoadFromStream(interlaced);
                ASSERT_FALSE(a.Aborting) << a.AbortReason.Text();
                ASSERT_FALSE(b.Aborting) << b.AbortReason.Text();
                TIEBitmap& A = *a.IEBitmap();
                TIEBitmap& B = *b.IEBitmap();
                ASSERT_EQ(B.Width(), Z.W);
                ASSERT_EQ(B.Height(), Z.H);
                ASSERT_TRUE(B.HasAlphaChannel());
                EXPECT_EQ(B.Location(), InFile ? ieTempFile : ieMemory);
                int Diffs = 0;
                for (int32_t y = 0; y < Z.H; ++y)
                    for (int32_t x = 0; x < Z.W; ++x)
                        if (!(B.GetPixelRGB(x, y) == A.GetPixelRGB(x, y)) || B.GetAlpha(x, y) != A.GetAlpha(x, y) ||
                            B.GetAlpha(x, y) != src.GetAlpha(x, y))
                            ++Diffs;
                EXPECT_EQ(Diffs, 0);
            }
}

TEST(PNGReader, TruncatedFileKeepsRowsAndReportsFailure) {
    // A bigger image so that the cut falls inside the image data.
    TIEBitmap b;
    FillPattern(b, 64, 64);
    TIEImageIO w;
    w.SetTargetBitmap(&b);
    // No compression keeps the image data large, so cutting the file in half lands inside it
    // rather than in the header.
    w.Params->PNGCompression = 0;
    TMemoryStream ms;
    w.SaveToStreamPNG(ms);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(ms.Memory()), static_cast<uint8_t*>(ms.Memory()) + ms.Size() / 2);
    TIEImageIO r;
    r.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioPNG);
    EXPECT_TRUE(r.Aborting);
    EXPECT_EQ(r.AbortReason.Text(), "PNG: data cut short");
    ASSERT_EQ(r.IEBitmap()->Width(), 64);
    // Row 3 lies in the first half of the data, so it was decoded before the cut and survives the
    // failure.
    EXPECT_EQ(r.IEBitmap()->GetPixelRGB(5, 3), b.GetPixelRGB(5, 3));
    // Garbage after the signature.
    std::vector<uint8_t> junk = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The same component is reused, so this also checks that a second load reports its own
    // failure.
    r.LoadFromBuffer(junk.data(), static_cast<int64_t>(junk.size()), ioPNG);
    EXPECT_TRUE(r.Aborting);
    EXPECT_EQ(r.AbortReason.Text(), "PNG: a chunk longer than the file");  // 0x01020304 bytes
}


TEST(PNGWriter, RoundTripsOfEveryWrittenLayout) {
    TIEBitmap rgb;
    FillPattern(rgb, 19, 11);
    TIEBitmap few;
    few.Allocate(19, 11, ieRGB24);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 19; ++x) few.SetPixelRGB24(x, y, TRGB{static_cast<uint8_t>((x % 4) * 80), 40, static_cast<uint8_t>((y % 3) * 100)});
    TIEBitmap four;
    four.Allocate(19, 11, ieRGB24);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 19; ++x) four.SetPixelRGB24(x, y, TRGB{static_cast<uint8_t>((x % 2) * 200), 9, static_cast<uint8_t>((y % 2) * 150)});
    TIEBitmap grey;
    grey.Allocate(19, 11, ieRGB24);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 19; ++x) {
            // Equal channels let one 8-bit sample be written as grey, colour type 0; x * 13 + y
            // stays below 256 for this size.
            uint8_t g = static_cast<uint8_t>(x * 13 + y);
            grey.SetPixelRGB24(x, y, TRGB{g, g, g});
        }
    struct Case {
        const char* name;
        TIEBitmap* bitmap;
        int bits, spp;
        bool interlaced;
        int depth, type;
    } cases[] = {
        {"rgb", &rgb, 8, 3, false, 8, 2},       {"rgb interlaced", &rgb, 8, 3, true, 8, 2},
        {"palette 8", &few, 8, 1, false, 8, 3}, {"palette 4", &few, 4, 1, false, 4, 3},
        {"palette 2", &four, 2, 1, false, 2, 3}, {"grey 8", &grey, 8, 1, false, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream ms;
        SavePNG(*c.bitmap, ms, [&](TIOParamsVals& p) {
            p.BitsPerSample = c.bits;
            p.SamplesPerPixel = c.spp;
            p.PNGInterlaced = c.interlaced;
        });
        int depth, type;
        bool plte, trns;
        Inspect(ms, depth, type, plte, trns);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(type, c.type);
        TIEImageIO r;
        r.LoadFromStream(ms);
        ASSERT_FALSE(r.Aborting);
        EXPECT_TRUE(SameRGB(*c.bitmap, *r.IEBitmap()));
    }
}

TEST(PNGWriter, SixteenBitGreyKeepsBothBytes) {
    TIEBitmap g16;
    g16.Allocate(5, 2, ie16g);
    // Row 0 holds 0x1234 times 1 to 5, the largest being 0x5B04, so nothing overflows; row 1 holds
    // 0xABCD throughout.
    for (int x = 0; x < 5; ++x) g16.SetPixel16(x, 0, static_cast<uint16_t>(0x1234 * (x + 1))), g16.SetPixel16(x, 1, 0xABCD);
    TMemoryStream ms;
    SavePNG(g16, ms, [](TIOParamsVals& p) { p.BitsPerSample = 16; p.SamplesPerPixel = 1; });
    REQUIRE_PROGRAM("convert", "imagemagick");
    TempDir dir;
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(ms.Memory()), static_cast<uint8_t*>(ms.Memory()) + ms.Size());
    WriteAll(dir / "g16.png", bytes);
    ASSERT_EQ(iotest::Run("convert '" + (dir / "g16.png") + "' -depth 16 -endian MSB gray:'" + (dir / "g16.raw") + "'"), 0);
    auto raw = ReadAll(dir / "g16.raw");
    // 5 x 2 samples of two bytes each.
    ASSERT_EQ(raw.size(), 20u);
    // ImageMagick writes big-endian 16-bit samples.
    EXPECT_EQ(raw[0], 0x12);
    EXPECT_EQ(raw[1], 0x34);
    // Byte 10 is the first sample of row 1, because row 0 takes 5 x 2 bytes.
    EXPECT_EQ(raw[10], 0xAB);
    EXPECT_EQ(raw[11], 0xCD);
}

TEST(PNGWriter, AlphaPaletteAndRGBA) {
    TIEBitmap few;
    few.Allocate(8, 4, ieRGB24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // Eight red values times four blue values give 32 colours, within a palette; column 0
            // is fully transparent.
            few.SetPixelRGB24(x, y, TRGB{static_cast<uint8_t>(x * 30), 90, static_cast<uint8_t>(y * 60)});
            few.SetAlpha(x, y, x == 0 ? 0 : 255);
        }
    few.AlphaChannel()->Full = false;
    TMemoryStream ms;
    SavePNG(few, ms, [](TIOParamsVals& p) { p.BitsPerSample = 8; p.SamplesPerPixel = 1; });
    int depth, type;
    bool plte, trns;
    Inspect(ms, depth, type, plte, trns);
    EXPECT_EQ(type, 3);
    EXPECT_TRUE(trns);
    TIEImageIO r;
    r.LoadFromStream(ms);
    ASSERT_TRUE(r.IEBitmap()->HasAlphaChannel());
    EXPECT_EQ(r.IEBitmap()->GetAlpha(0, 0), 0);
    EXPECT_EQ(r.IEBitmap()->GetAlpha(1, 0), 255);
    // Column 0 is skipped, because a fully transparent pixel's colour need not survive the
    // palette.
    for (int x = 1; x < 8; ++x) EXPECT_EQ(r.IEBitmap()->GetPixelRGB(x, 2), few.GetPixelRGB(x, 2));

    // An ie8p image with alpha keeps its colours (the palette shifts, so do the indices).
    TIEBitmap pal;
    pal.Allocate(6, 2, ie8p);
    for (int i = 0; i < 6; ++i) pal.SetPalette(i, TRGB{static_cast<uint8_t>(i * 40), static_cast<uint8_t>(200 - i * 30), 7});
    for (int x = 0; x < 6; ++x) pal.SetPixel8(x, 0, static_cast<uint8_t>(x)), pal.SetPixel8(x, 1, static_cast<uint8_t>(5 - x));
    pal.SetAlpha(2, 1, 0);
    pal.AlphaChannel()->Full = false;
    TMemoryStream ms2;
    SavePNG(pal, ms2, [](TIOParamsVals& p) { p.BitsPerSample = 8; p.SamplesPerPixel = 1; });
    TIEImageIO r2;
    r2.LoadFromStream(ms2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            if (!(x == 2 && y == 1)) {
                EXPECT_EQ(r2.IEBitmap()->GetPixelRGB(x, y), pal.GetPixelRGB(x, y)) << x << "," << y;
            }
    EXPECT_EQ(r2.IEBitmap()->GetAlpha(2, 1), 0);

    // RGBA.
    TIEBitmap rgba;
    FillPattern(rgba, 7, 3);
    for (int x = 0; x < 7; ++x) rgba.SetAlpha(x, 1, static_cast<uint8_t>(x * 30));
    rgba.AlphaChannel()->Full = false;
    TMemoryStream ms3;
    // Default parameters write the RGBA bitmap as it stands.
    SavePNG(rgba, ms3, [](TIOParamsVals&) {});
    TIEImageIO r3;
    r3.LoadFromStream(ms3);
    EXPECT_TRUE(SameRGB(rgba, *r3.IEBitmap()));
    // Alpha on row 1 is x * 30, so column 6 holds 180.
    EXPECT_EQ(r3.IEBitmap()->GetAlpha(6, 1), 180);
}

TEST(PNGWriter, ImageMagickReadsWhatWeWrite) {
    REQUIRE_PROGRAM("convert", "imagemagick");
    TempDir dir;
    TIEBitmap rgb;
    FillPattern(rgb, 17, 9);
    for (bool interlaced : {false, true}) {
        TIEImageIO io;
        io.SetTargetBitmap(&rgb);
        io.Params->PNGInterlaced = interlaced;
        // A single text entry; the reader must give back exactly one key with its value.
        io.Params->PNGTextKeys.Add("Title");
        io.Params->PNGTextValues.Add("Menu");
        io.SaveToFile(dir / "w.png");
        ASSERT_FALSE(io.Aborting);
        EXPECT_EQ(CountDiffs(rgb, DecodeWithConvert(dir / "w.png", dir / "t"), 0), 0);
        TIEImageIO back;
        back.LoadFromFile(dir / "w.png");
        ASSERT_EQ(back.Params->PNGTextKeys.Count(), 1);
        EXPECT_EQ(back.Params->PNGTextValues.Get(0), "Menu");
    }
}

TEST(PNGWriter, CodecRefusalRaisesAfterTheFinishNotification) {
    TIEBitmap wide;
    // One pixel past the width the codec accepts; a single row keeps the allocation small.
    wide.Allocate(1000001, 1, ieRGB24);  // beyond the codec's width limit
    wide.Fill(0);
    TIEImageIO w;
    w.SetTargetBitmap(&wide);
    int finished = 0;
    // Counts finish notifications: the writer must send exactly one even though it ends by
    // throwing.
    w.OnFinishWork = [&](TObject*) { ++finished; };
    TMemoryStream ms;
    EXPECT_THROW(w.SaveToStreamPNG(ms), EInvalidGraphic);
    EXPECT_EQ(finished, 1);
}

namespace {

TEST(PNGReader, TransparentColourOfGreyAndRGBFiles) {
    REQUIRE_PROGRAM("convert", "imagemagick");
    TempDir dir;
    // A blue square made transparent, written with a tRNS chunk in each layout.
    struct Case {
        const char* name;
        std::string back, square, format;
    } cases[] = {{"rgb.png", "rgb(200,60,30)", "blue", "-define png:color-type=2 -define png:bit-depth=8 PNG24:"},
                 {"rgb16.png", "rgb(200,60,30)", "blue", "-define png:color-type=2 -define png:bit-depth=16 PNG48:"},
                 {"grey.png", "gray60", "gray20", "-define png:color-type=0 -define png:bit-depth=8 PNG:"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / c.name;
        // ImageMagick paints the square over columns and rows 0 to 9 and makes its colour
        // transparent. The forced colour type, which has no alpha, leaves tRNS as the only way to
        // record the transparency.
        ASSERT_EQ(iotest::Run("convert -size 20x10 xc:'" + c.back + "' -fill " + c.square +
                              " -draw 'rectangle 0,0 9,9' -transparent " + c.square + " " + c.format + "'" + file + "'"),
                  0);
        TIEImageIO io;
        io.LoadFromFile(file);
        ASSERT_FALSE(io.Aborting);
        ASSERT_TRUE(io.IEBitmap()->HasAlphaChannel());
        EXPECT_EQ(io.IEBitmap()->AlphaChannel()->GetPixel8(0, 0), 0);
        // (0, 0) is inside the square, so fully transparent; (15, 5) is outside it, so opaque.
        EXPECT_EQ(io.IEBitmap()->AlphaChannel()->GetPixel8(15, 5), 255);
    }
}

}  // namespace

namespace {

TEST(TwoColourWriters, PNGAndGIFGiveBackTheColoursSaved) {
    // Yellow and blue, saved at 1 bit: both writers keep the two colours.
    TIEBitmap two;
    two.Allocate(13, 7, ieRGB24);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 13; ++x)
            two.SetPixelRGB24(x, y, (x + y) % 3 ? TRGB{40, 220, 250} : TRGB{200, 40, 20});
    for (TIOFormatCode format : {ioPNG, ioGIF}) {
        SCOPED_TRACE(format);
        TIEImageIO out;
        out.SetTargetBitmap(&two);
        out.Params->BitsPerSample = 1;
        out.Params->SamplesPerPixel = 1;
        // The file goes in gtest's temporary directory under a name per format. It is removed at
        // the end of the loop, but an ASSERT that fails earlier leaves it in place.
        const std::string file = std::string(::testing::TempDir()) + "/two" + (format == ioPNG ? ".png" : ".gif");
        out.SaveToFile(file);
        ASSERT_FALSE(out.Aborting);
        TIEImageIO in;
        in.LoadFromFile(file);
        ASSERT_FALSE(in.Aborting);
        TIEBitmap* b = in.IEBitmap();
        int diffs = 0;
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 13; ++x) {
                const TRGB want = (x + y) % 3 ? TRGB{40, 220, 250} : TRGB{200, 40, 20};
                const TRGB got = b->GetPixelRGB(x, y);
                // Colours are compared exactly: a one-bit file must carry the two saved colours in
                // its palette rather than plain black and white.
                diffs += got.r != want.r || got.g != want.g || got.b != want.b;
            }
        EXPECT_EQ(diffs, 0);
        std::remove(file.c_str());
    }
}

}  // namespace
