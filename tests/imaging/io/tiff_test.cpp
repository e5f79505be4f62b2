#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include <zlib.h>

#include "imaging/io/ieexif.h"
#include "imaging/io/ielzw.h"
#include "imaging/io/ieimageio.h"
#include "imaging/io/ietiff.h"
#include "iotest_util.h"
#include "platform/rtl/scope.h"
#include "require_tool.h"

using namespace iotest;

static auto* const kEnv = ::testing::AddGlobalTestEnvironment(new IOStartup);

// The bitmap as a JPEG file's bytes; empty when the writer aborted.
std::vector<uint8_t> JPEGBytes(TIEBitmap& Bitmap, int Quality) {
    TIEImageIO w;
    w.SetTargetBitmap(&Bitmap);
    w.Params->JPEGColorSpace = 1;
    w.Params->JPEGQuality = Quality;
    TMemoryStream js;
    w.SaveToStreamJPEG(js);
    return w.Aborting ? std::vector<uint8_t>{} : Bytes(js);
}

TEST(TIFFLZW, RowsRoundTripThroughWidthChangesAndClears) {
    std::mt19937 rng(3);
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        const int32_t rowLen = kind == 0 ? 1000 : kind == 1 ? 37 : 3000;
        const int32_t rows = kind == 2 ? 40 : 8;
        std::vector<uint8_t> img(static_cast<size_t>(rowLen) * rows);
        for (size_t i = 0; i < img.size(); ++i)
            img[i] = kind == 0 ? 7 : static_cast<uint8_t>(kind == 1 ? (i / 5) : (i % 300 < 100 ? i / 7 : rng()));
        TMemoryStream ms;
        void* st = nullptr;
        for (int32_t r = 0; r < rows; ++r) TIFFLZWCompress(img.data() + static_cast<size_t>(r) * rowLen, rowLen, ms, st);
        TIFFLZWCompress(nullptr, 0, ms, st);
        EXPECT_EQ(st, nullptr);
        auto data = Bytes(ms);
        void* ds = nullptr;
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* row = TIFFLZWDecompress(data.data(), static_cast<int32_t>(data.size()), rowLen, ds);
            ASSERT_NE(row, nullptr) << r;
            ASSERT_EQ(0, std::memcmp(row, img.data() + static_cast<size_t>(r) * rowLen, static_cast<size_t>(rowLen))) << r;
        }
        TIFFLZWDecompress(nullptr, 0, 0, ds);
    }
    // A long string in a narrow row: decoded without a fixed output room to overflow.
    std::vector<uint8_t> ones(5000, 0xFF);
    TMemoryStream ms;
    void* st = nullptr;
    TIFFLZWCompress(ones.data(), 5000, ms, st);
    TIFFLZWCompress(nullptr, 0, ms, st);
    auto data = Bytes(ms);
    void* ds = nullptr;
    for (int r = 0; r < 5000; ++r) {
        uint8_t* row = TIFFLZWDecompress(data.data(), static_cast<int32_t>(data.size()), 1, ds);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row[0], 0xFF);
    }
    TIFFLZWDecompress(nullptr, 0, 0, ds);
    // A code past the table fails.
    std::vector<uint8_t> bad = {0x80, 0x3F, 0xF0, 0x00};  // clear (256), then 4092 at 9 bits' width
    EXPECT_EQ(TIFFLZWDecompress(bad.data(), 4, 4, ds), nullptr);
    TIFFLZWDecompress(nullptr, 0, 0, ds);
}

// A strip whose writer keeps its full table and sends Clear late (here never) goes on with
// 12-bit codes: its rows come back as from the library's own encoder, which sends Clear.
TEST(TIFFLZW, CodesPastAFullTableWithoutClearDecode) {
    constexpr int32_t RowLen = 512, Rows = 64;
    std::mt19937 rng(5);
    std::vector<uint8_t> img(static_cast<size_t>(RowLen) * Rows);
    for (auto& b : img) b = static_cast<uint8_t>(rng() % 6);
    int codesWhileFull = 0;
    const std::vector<uint8_t> data = LZWKeepingAFullTable(img, 8, /*Tiff=*/true, codesWhileFull);
    ASSERT_GT(codesWhileFull, 1000);
    TMemoryStream ms;
    void* st = nullptr;
    for (int32_t r = 0; r < Rows; ++r) TIFFLZWCompress(img.data() + static_cast<size_t>(r) * RowLen, RowLen, ms, st);
    TIFFLZWCompress(nullptr, 0, ms, st);
    const std::vector<uint8_t> twin = Bytes(ms);
    for (const std::vector<uint8_t>* stripOf : {static_cast<const std::vector<uint8_t>*>(&data), &twin}) {
        SCOPED_TRACE(stripOf == &data ? "without Clear" : "with Clear");
        const std::vector<uint8_t>& strip = *stripOf;
        void* ds = nullptr;
        for (int32_t r = 0; r < Rows; ++r) {
            uint8_t* row = TIFFLZWDecompress(strip.data(), static_cast<int32_t>(strip.size()), RowLen, ds);
            ASSERT_NE(row, nullptr) << r;
            ASSERT_EQ(0, std::memcmp(row, img.data() + static_cast<size_t>(r) * RowLen, RowLen)) << r;
        }
        TIFFLZWDecompress(nullptr, 0, 0, ds);
    }
}

TEST(TIFFReader, FilesWrittenByImageMagickAndTiffcp) {
    struct Case {
        const char* file;
        int tol;
        bool alpha;
    } cases[] = {
        {"tif_rgb.tif", 0, false},         {"tif_grey8.tif", 0, false},    {"tif_grey16.tif", 1, false},
        {"tif_grey4.tif", 0, false},       {"tif_1bit.tif", 0, false},     {"tif_palette.tif", 1, false},
        {"tif_cmyk.tif", 1, false},        {"tif_rgba.tif", 0, true},      {"tif_rgb16.tif", 1, false},
        {"tif_be.tif", 0, false},          {"tif_lzw.tif", 0, false},      {"tif_lzwpred.tif", 0, false},
        {"tif_zip.tif", 0, false},         {"tif_packbits.tif", 0, false}, {"tif_jpeg.tif", 3, false},
        {"tif_ycbcrjpeg.tif", 3, false},   {"tif_planar.tif", 0, false},   {"tif_tiled.tif", 0, false},
        {"tif_palette_lzw.tif", 1, false},  // 16-bit colour maps: ImageMagick rounds, we take the high byte
        {"tif_g3.tif", 0, false},          {"tif_g4.tif", 0, false},       {"tif_float32.tif", 1, false},
        {"tif_half.tif", 1, false},  // floating-point samples of 0 to 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TIEImageIO io;
        io.LoadFromFile(DataDir() + c.file);
        ASSERT_FALSE(io.Aborting);
        EXPECT_EQ(io.Params->FileType, ioTIFF);
        EXPECT_EQ(io.IEBitmap()->Width(), 24);
        EXPECT_EQ(io.IEBitmap()->HasAlphaChannel(), c.alpha);
        EXPECT_EQ(CountDiffs(*io.IEBitmap(), ReadAll(DataDir() + std::string(c.file) + ".rgba"), c.tol, c.alpha), 0);
    }
}

TEST(TIFFReader, PagesNativeFormatsAndUndecodableData) {
    TIEImageIO io;
    io.Params->TIFFImageIndex = 1;
    io.LoadFromFile(DataDir() + "tif_3pages.tif");
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params->TIFFImageCount, 3);
    EXPECT_EQ(io.Params->SamplesPerPixel, 1);
    io.Params->TIFFImageIndex = 3;
    io.LoadFromFile(DataDir() + "tif_3pages.tif");
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.AbortReason.Text(), "TIFF: no page 3 among 3");
    EXPECT_EQ(io.Params->TIFFImageCount, 3);

    TIEImageIO n;
    n.SetNativePixelFormat(true);
    struct Case {
        const char* file;
        TIEPixelFormat pf;
    } cases[] = {{"tif_palette.tif", ie8p}, {"tif_grey8.tif", ie8g}, {"tif_grey16.tif", ie16g},
                 {"tif_cmyk.tif", ieCMYK},  {"tif_rgb16.tif", ieRGB48}, {"tif_1bit.tif", ie1g}};
    for (const auto& c : cases) {
        n.LoadFromFile(DataDir() + c.file);
        EXPECT_EQ(n.IEBitmap()->PixelFormat(), c.pf) << c.file;
        EXPECT_EQ(CountDiffs(*n.IEBitmap(), ReadAll(DataDir() + std::string(c.file) + ".rgba"), 1), 0) << c.file;
    }
}

namespace {
// Two directories whose links point at each other: A -> B -> A.
std::vector<uint8_t> LoopingFile() {
    std::vector<uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto ifd = [&](uint32_t next) {
        auto put16 = [&](uint16_t v) { f.push_back(static_cast<uint8_t>(v)), f.push_back(static_cast<uint8_t>(v >> 8)); };
        auto put32 = [&](uint32_t v) { put16(static_cast<uint16_t>(v)), put16(static_cast<uint16_t>(v >> 16)); };
        put16(5);
        auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
            put16(tag), put16(type), put32(count), put32(value);
        };
        entry(256, 4, 1, 2);
        entry(257, 4, 1, 1);
        entry(258, 3, 1, 8);
        entry(262, 3, 1, 1);
        entry(273, 4, 1, 150);
        put32(next);
    };
    ifd(8 + 66);  // A at 8, B at 74
    ifd(8);
    f.resize(160, 0x80);
    return f;
}
}  // namespace

TEST(TIFFReader, LoopingDirectoryChainsEnd) {
    auto f = LoopingFile();
    TIEImageIO io;
    io.LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), ioTIFF);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params->TIFFImageCount, 2);
    // The writer's insert walks the same chain.
    TMemoryStream ms;
    ms.WriteBuffer(f.data(), static_cast<int64_t>(f.size()));
    TIEBitmap b;
    FillPattern(b, 3, 2);
    TIOParamsVals p(nullptr);
    p.TIFFImageIndex = 9;
    std::atomic<bool> abort{false};
    TIEProgressRecord pr;
    pr.Aborting = &abort;
    EXPECT_EQ(WriteTIFFStream(ms, true, &b, pr, p), 3);
}

TEST(TIFFReader, ShortPaletteTagAndMissingOffsets) {
    // A palette page whose colour map has fewer values than 3 x 2^bits, and a page without strips.
    std::vector<uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint16_t v) { f.push_back(static_cast<uint8_t>(v)), f.push_back(static_cast<uint8_t>(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(static_cast<uint16_t>(v)), put16(static_cast<uint16_t>(v >> 16)); };
    put16(6);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { put16(tag), put16(type), put32(count), put32(value); };
    entry(256, 4, 1, 2);
    entry(257, 4, 1, 1);
    entry(258, 3, 1, 8);
    entry(262, 3, 1, 3);
    entry(273, 4, 1, 100);
    entry(320, 3, 6, 90);  // 6 values instead of 768
    put32(0);
    f.resize(110, 1);
    TIEImageIO io;
    io.LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), ioTIFF);
    EXPECT_TRUE(io.Aborting);  // a palette page without a usable palette is not shown
    EXPECT_EQ(io.AbortReason.Text(), "TIFF: colour map missing or damaged");
    EXPECT_EQ(io.Params->PaletteCount, 0);
    auto g = LoopingFile();
    g[8 + 2 + 4 * 12] = 0x11;  // StripOffsets becomes tag 0x111 + 0x100: no strips
    g[8 + 2 + 4 * 12 + 1] = 0x02;
    io.LoadFromBuffer(g.data(), static_cast<int64_t>(g.size()), ioTIFF);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.AbortReason.Text(), "TIFF: no strip or tile offsets");
}

TEST(TIFFWriter, RoundTripsOfTheWrittenLayouts) {
    TIEBitmap rgb;
    FillPattern(rgb, 31, 9);
    TIEBitmap grey;
    grey.Allocate(31, 9, ieRGB24);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 31; ++x) {
            uint8_t g = static_cast<uint8_t>(x * 8 + y);
            grey.SetPixelRGB24(x, y, TRGB{g, g, g});
        }
    TIEBitmap pal;
    pal.Allocate(31, 9, ie8p);
    for (int i = 0; i < 256; ++i) pal.SetPalette(i, TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 9});
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 31; ++x) pal.SetPixel8(x, y, static_cast<uint8_t>((x * 7 + y) % 16));
    TIEBitmap smooth;
    smooth.Allocate(31, 9, ieRGB24);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 31; ++x) smooth.SetPixelRGB24(x, y, TRGB{static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 28), 100});
    TIEBitmap bw;
    bw.Allocate(31, 9, ie1g);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 31; ++x) bw.SetPixel1(x, y, (x * y) % 3 == 0);
    struct Case {
        const char* name;
        TIEBitmap* b;
        int bits, spp, compression, photometric;
        int tol;
    } cases[] = {
        {"rgb none", &rgb, 8, 3, 0, 2, 0},       {"rgb lzw", &rgb, 8, 3, 5, 2, 0},
        {"rgb packbits", &rgb, 8, 3, 8, 2, 0},   {"rgb jpeg", &smooth, 8, 3, 7, 2, 12},
        {"cmyk", &rgb, 8, 4, 0, 5, 2},           {"grey 8", &grey, 8, 1, 5, 1, 0},
        {"palette 8", &pal, 8, 1, 5, 3, 0},      {"palette 4", &pal, 4, 1, 0, 3, 0},
        {"bilevel", &bw, 1, 1, 0, 1, 0},         {"bilevel lzw", &bw, 1, 1, 5, 1, 0},
        {"bilevel mh", &bw, 1, 1, 1, 0, 0},      {"bilevel g3", &bw, 1, 1, 2, 0, 0},
        {"bilevel g3 2d", &bw, 1, 1, 3, 0, 0},   {"bilevel g4", &bw, 1, 1, 4, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIEImageIO w;
        w.SetTargetBitmap(c.b);
        w.Params->BitsPerSample = c.bits;
        w.Params->SamplesPerPixel = c.spp;
        w.Params->TIFFCompression = static_cast<uint8_t>(c.compression);
        w.Params->TIFFPhotometric = static_cast<uint8_t>(c.photometric);
        TMemoryStream ms;
        w.SaveToStreamTIFF(ms);
        ASSERT_FALSE(w.Aborting);
        ms.SetPosition(0);
        TIEImageIO r;
        r.LoadFromStream(ms);
        ASSERT_FALSE(r.Aborting);
        int worst = 0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 31; ++x) {
                TRGB a = c.b->GetPixelRGB(x, y), b = r.IEBitmap()->GetPixelRGB(x, y);
                worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            }
        EXPECT_LE(worst, c.tol);
    }
    // Alpha: transparent pixels make a fourth sample, a fully opaque channel does not.
    TIEBitmap a;
    FillPattern(a, 5, 4);
    a.SetAlpha(0, 0, 255);
    TIEImageIO w;
    w.SetTargetBitmap(&a);
    TMemoryStream opaque;
    w.SaveToStreamTIFF(opaque);
    opaque.SetPosition(0);
    TIEImageIO r;
    r.LoadFromStream(opaque);
    EXPECT_EQ(r.Params->SamplesPerPixel, 3);
    a.SetAlpha(2, 1, 0);
    w.Params->TIFFCompression = 5;
    TMemoryStream transp;
    w.SaveToStreamTIFF(transp);
    transp.SetPosition(0);
    r.LoadFromStream(transp);
    EXPECT_EQ(r.Params->SamplesPerPixel, 4);
    ASSERT_TRUE(r.IEBitmap()->HasAlphaChannel());
    EXPECT_EQ(r.IEBitmap()->GetAlpha(2, 1), 0);
    EXPECT_TRUE(SameRGB(a, *r.IEBitmap()));
}

TEST(TIFFWriter, InsertPagesAndStreamHeaders) {
    TIEBitmap p0, p1, p2;
    FillPattern(p0, 4, 3);
    FillPattern(p1, 6, 5);
    FillPattern(p2, 8, 7);
    TMemoryStream ms;
    TIOParamsVals params(nullptr);
    std::atomic<bool> abort{false};
    TIEAbortReason why;
    TIEProgressRecord pr;
    pr.Aborting = &abort;
    pr.AbortReason = &why;
    EXPECT_EQ(WriteTIFFStream(ms, false, &p1, pr, params), 1);
    params.TIFFImageIndex = 0;
    EXPECT_EQ(WriteTIFFStream(ms, true, &p0, pr, params), 2);
    params.TIFFImageIndex = 10;
    EXPECT_EQ(WriteTIFFStream(ms, true, &p2, pr, params), 3);
    for (int i = 0; i < 3; ++i) {
        TIEImageIO r;
        r.Params->TIFFImageIndex = i;
        ms.SetPosition(0);
        r.LoadFromStream(ms);
        EXPECT_EQ(r.IEBitmap()->Width(), 4 + 2 * i);
        EXPECT_EQ(r.Params->TIFFImageCount, 3);
    }
    // Inserting needs a little-endian file.
    TMemoryStream junk;
    junk.WriteBuffer("MM\0*\0\0\0\0", 8);
    EXPECT_EQ(WriteTIFFStream(junk, true, &p0, pr, params), 0);
    EXPECT_TRUE(abort);
    EXPECT_EQ(why.Text(), "TIFF: pages go only into a little-endian TIFF file");

    // Stream headers: the load ends where the save ended.
    TIEImageIO w;
    w.StreamHeaders = true;
    w.SetTargetBitmap(&p1);
    TMemoryStream hs;
    hs.WriteBuffer("xx", 2);
    w.SaveToStreamTIFF(hs);
    const int64_t end = hs.Position();
    hs.WriteBuffer("trailing", 8);
    TIEImageIO r;
    r.StreamHeaders = true;
    hs.SetPosition(2);
    r.LoadFromStreamTIFF(hs);
    EXPECT_FALSE(r.Aborting);
    EXPECT_EQ(hs.Position(), end);
    EXPECT_TRUE(SameRGB(p1, *r.IEBitmap()));
    TMemoryStream plain;
    w.StreamHeaders = false;
    w.SaveToStreamTIFF(plain);
    plain.SetPosition(0);
    r.LoadFromStreamTIFF(plain);
    EXPECT_TRUE(r.Aborting);
    EXPECT_EQ(r.AbortReason.Text(), "TIFF: no stream header");
}

TEST(TIFFWriter, TagsAreWellFormed) {
    TIEBitmap b;
    FillPattern(b, 6, 2);
    TIEImageIO w;
    w.SetTargetBitmap(&b);
    w.Params->IPTCInfo.AddItem(2, 5, 3, "abc");      // 8 bytes with its header: padded to whole units
    w.Params->TIFFDocumentName = "menu";              // 4 characters: inline
    w.Params->TIFFPageName = "page1";                 // 5 characters: data with its zero
    TMemoryStream ms;
    w.SaveToStreamTIFF(ms);
    ms.SetPosition(0);
    TIEImageIO r;
    r.LoadFromStream(ms);
    EXPECT_EQ(r.Params->TIFFDocumentName, "menu");
    EXPECT_EQ(r.Params->TIFFPageName, "page1");
    int found = -1;
    for (int i = 0; i < r.Params->IPTCInfo.GetCount(); ++i)
        if (r.Params->IPTCInfo.GetDataSet(i) == 5) found = i;
    ASSERT_GE(found, 0);
    EXPECT_EQ(r.Params->IPTCInfo.GetItemString(found), "abc");
    // Signed EXIF values keep their sign.
    TIOParamsVals p(nullptr);
    p.HasEXIFData = true;
    p.ExifExposureBiasValue = -1.5;
    p.ExifBrightnessValue = -0.25;
    p.ExifMake = "Cam";
    TMemoryStream ex;
    std::atomic<bool> abort{false};
    TIEProgressRecord pr;
    pr.Aborting = &abort;
    ASSERT_EQ(WriteTIFFStream(ex, false, &b, pr, p), 1);
    ex.SetPosition(0);
    TIOParamsVals q(nullptr);
    TIEBitmap out;
    int32_t n = 0;
    ReadTIFFStream(&out, ex, n, /*ThumbnailMode=*/false, /*NoAlpha=*/true, /*BaseAtPosition=*/true, /*Preview=*/true,
                   pr, q);
    EXPECT_TRUE(q.HasEXIFData);
    EXPECT_DOUBLE_EQ(q.ExifExposureBiasValue, -1.5);
    EXPECT_DOUBLE_EQ(q.ExifBrightnessValue, -0.25);
    EXPECT_EQ(q.ExifMake, "Cam");
}

TEST(TIFFWriter, OtherProgramsReadWhatWeWrite) {
    REQUIRE_PROGRAM("convert", "imagemagick");
    REQUIRE_PROGRAM("tiffinfo", "libtiff-tools");
    TempDir dir;
    TIEBitmap rgb;
    FillPattern(rgb, 33, 17);
    TIEBitmap bw;
    bw.Allocate(53, 17, ie1g);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 53; ++x) bw.SetPixel1(x, y, ((x / 3) + (y / 2)) % 3 != 0 || x > 40);
    for (int compression : {0, 5, 8, 1, 2, 3, 4}) {
        SCOPED_TRACE(compression);
        TIEImageIO io;
        io.SetTargetBitmap(compression >= 1 && compression <= 4 ? &bw : &rgb);
        if (compression >= 1 && compression <= 4) io.Params->BitsPerSample = 1, io.Params->SamplesPerPixel = 1;
        io.Params->TIFFCompression = static_cast<uint8_t>(compression);
        io.SaveToFile(dir / "w.tif");
        ASSERT_FALSE(io.Aborting);
        EXPECT_EQ(CountDiffs(*io.IEBitmap(), DecodeWithConvert(dir / "w.tif", dir / "t"), 0), 0);
        std::string cmd = "tiffinfo -D '" + (dir / "w.tif") + "' > '" + (dir / "info") + "' 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        auto info = ReadAll(dir / "info");
        std::string s(info.begin(), info.end());
        EXPECT_EQ(s.find("Warning"), std::string::npos) << s;
        EXPECT_EQ(s.find("Error"), std::string::npos) << s;
    }
}

TEST(TIFFReader, FourSampleRowsWithoutAlphaAndUndecodableLayouts) {
    // RGBA read with NoAlpha keeps the four-sample stride.
    TFileStream fs(DataDir() + "tif_rgba.tif", fmOpenRead);
    TIOParamsVals p(nullptr);
    TIEBitmap b;
    int32_t n = 0;
    std::atomic<bool> abort{false};
    TIEProgressRecord pr;
    pr.Aborting = &abort;
    ReadTIFFStream(&b, fs, n, /*ThumbnailMode=*/false, /*NoAlpha=*/true, /*BaseAtPosition=*/true, /*Preview=*/false, pr,
                   p);
    EXPECT_FALSE(abort);
    EXPECT_FALSE(b.HasAlphaChannel());
    EXPECT_EQ(CountDiffs(b, ReadAll(DataDir() + "tif_rgba.tif.rgba"), 0), 0);
    // Uncompressed YCbCr has no decoder: reported, not shown blank.
    auto f = ReadAll(DataDir() + "tif_rgb.tif");
    TIEMemStream ms(f.data(), static_cast<int64_t>(f.size()));
    TIEImageIO io;
    io.LoadFromStream(ms);
    ASSERT_FALSE(io.Aborting);
    const uint32_t ifd = f[4] | (f[5] << 8) | (f[6] << 16) | (static_cast<uint32_t>(f[7]) << 24);
    const uint16_t count = static_cast<uint16_t>(f[ifd] | (f[ifd + 1] << 8));
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t* e = &f[ifd + 2 + i * 12];
        if ((e[0] | (e[1] << 8)) == 262) e[8] = 6;
    }
    io.LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), ioTIFF);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.AbortReason.Text(), "TIFF: no decoder for compression 1, photometric 6, 3 x 8-bit samples");
}

TEST(TIFFWriter, NarrowFaxRowsOfEveryCoding) {
    // Widths below 8 pixels: each row's codes are longer than the row itself.
    for (int32_t w : {1, 3, 7, 9}) {
        TIEBitmap bw;
        bw.Allocate(w, 6, ie1g);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < w; ++x) bw.SetPixel1(x, y, (x + y) % 2 == 0);
        for (int c : {1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "width " << w << " coding " << c);
            TIEImageIO io;
            io.SetTargetBitmap(&bw);
            io.Params->BitsPerSample = 1;
            io.Params->SamplesPerPixel = 1;
            io.Params->TIFFCompression = static_cast<uint8_t>(c);
            TMemoryStream ms;
            io.SaveToStreamTIFF(ms);
            ASSERT_FALSE(io.Aborting);
            ms.SetPosition(0);
            TIEImageIO r;
            r.LoadFromStream(ms);
            ASSERT_FALSE(r.Aborting);
            EXPECT_TRUE(SameRGB(bw, *r.IEBitmap()));
        }
    }
}

TEST(TIFFReader, JPEGStripsKeepThePageParametersAnd555Colours) {
    TIEImageIO io;
    io.LoadFromFile(DataDir() + "tif_jpeg.tif");
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params->TIFFCompression, 7);
    EXPECT_EQ(io.Params->SamplesPerPixel, 3);
    EXPECT_EQ(io.Params->JPEGMarkers.GetCount(), 0);  // the strips' markers stay with the strips
    EXPECT_EQ(io.Params->Width, 24);

    // One 16-bit RGB sample per pixel: 5-5-5 colour, bit 15 set.
    std::vector<uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint16_t v) { f.push_back(static_cast<uint8_t>(v)), f.push_back(static_cast<uint8_t>(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(static_cast<uint16_t>(v)), put16(static_cast<uint16_t>(v >> 16)); };
    put16(6);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { put16(tag), put16(type), put32(count), put32(value); };
    entry(256, 4, 1, 2);
    entry(257, 4, 1, 1);
    entry(258, 3, 1, 16);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, 8 + 2 + 6 * 12 + 4);
    entry(277, 3, 1, 1);
    put32(0);
    put16(0xFFFF);  // all ones, with bit 15
    put16(0x7C00);  // pure red
    TIEImageIO r;
    r.LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), ioTIFF);
    ASSERT_FALSE(r.Aborting);
    EXPECT_EQ(r.IEBitmap()->GetPixelRGB(0, 0), (TRGB{248, 248, 248}));
    EXPECT_EQ(r.IEBitmap()->GetPixelRGB(1, 0), (TRGB{0, 0, 248}));
}

// A JPEG strip is decoded at most at its block's size, rounded up to whole MCUs (8 x 8 for
// grey): a frame that claims more is refused before it is decoded, with the sizes.
TEST(TIFFReader, JPEGFramesLargerThanTheirStripsAreRefused) {
    struct {
        int32_t W, H;
        const char* Reason;  // empty: the page loads
    } Cases[] = {{16, 1, ""},
                 {16, 8, ""},
                 {16, 9, "JPEG: a frame of 16 x 9 pixels for a block of 16 x 1"},
                 {17, 1, "JPEG: a frame of 17 x 1 pixels for a block of 16 x 1"},
                 {64, 64, "JPEG: a frame of 64 x 64 pixels for a block of 16 x 1"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(C.W) + " x " + std::to_string(C.H));
        // The frame: grey 100 everywhere.
        TIEBitmap frame;
        frame.Allocate(C.W, C.H, ieRGB24);
        frame.Fill(0x646464);
        const std::vector<uint8_t> jpeg = JPEGBytes(frame, 95);
        ASSERT_FALSE(jpeg.empty());
        // A grey page 16 x 2 of two one-row strips, both pointing at the frame.
        std::vector<uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
        auto put16 = [&](uint32_t v) { f.push_back(static_cast<uint8_t>(v)), f.push_back(static_cast<uint8_t>(v >> 8)); };
        auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
        auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
            put16(tag), put16(type), put32(count), put32(value);
        };
        const uint32_t arrays = 8 + 2 + 9 * 12 + 4, at = arrays + 16;
        put16(9);
        entry(256, 3, 1, 16);
        entry(257, 3, 1, 2);
        entry(258, 3, 1, 8);
        entry(259, 3, 1, 7);
        entry(262, 3, 1, 1);
        entry(273, 4, 2, arrays);
        entry(277, 3, 1, 1);
        entry(278, 3, 1, 1);
        entry(279, 4, 2, arrays + 8);
        put32(0);
        put32(at), put32(at), put32(static_cast<uint32_t>(jpeg.size())), put32(static_cast<uint32_t>(jpeg.size()));
        f.insert(f.end(), jpeg.begin(), jpeg.end());
        TIEImageIO r;
        r.LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), ioTIFF);
        EXPECT_EQ(r.AbortReason.Text(), C.Reason);
        EXPECT_EQ(r.Aborting, *C.Reason != 0);
        if (*C.Reason == 0) {
            ASSERT_EQ(r.IEBitmap()->Width(), 16);
            ASSERT_EQ(r.IEBitmap()->Height(), 2);
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 16; ++x) EXPECT_NEAR(r.IEBitmap()->GetPixelRGB(x, y).g, 100, 2) << x << "," << y;
        }
    }
}

// Tiles need both sides. A page that gives one beside its strip offsets is read as the
// strips say (JPEG strips were read as tiles of one row, so each frame was decoded for every
// row, and others were refused); one that gives one with tile offsets alone is refused.
TEST(TIFFReader, IncompleteTileLayoutsAreReadAsStripsOrRefused) {
    // The frame of a strip of 16 x 8: grey 100 everywhere.
    TIEBitmap frame;
    frame.Allocate(16, 8, ieRGB24);
    frame.Fill(0x646464);
    const std::vector<uint8_t> jpeg = JPEGBytes(frame, 95);
    ASSERT_FALSE(jpeg.empty());
    // Uncompressed strips of 16 x 8: row y holds 10 * y.
    std::vector<uint8_t> raw(16 * 8);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(10 * (i / 16));
    enum Side { Width = 322, Length = 323 };
    struct {
        const char* Name;
        int Compression;
        Side Given;
        bool Strips;         // strip offsets, else tile offsets alone
        const char* Reason;  // empty: the page loads
    } Cases[] = {
        {"JPEG, a tile width beside the strips", 7, Width, true, ""},
        {"JPEG, a tile length beside the strips", 7, Length, true, ""},
        {"uncompressed, a tile width beside the strips", 1, Width, true, ""},
        {"uncompressed, a tile length beside the strips", 1, Length, true, ""},
        {"uncompressed, a tile width and tile offsets", 1, Width, false, "TIFF: a tile width without a tile length"},
        {"JPEG, a tile length and tile offsets", 7, Length, false, "TIFF: a tile length without a tile width"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::vector<uint8_t>& block = C.Compression == 7 ? jpeg : raw;
        // A grey page 16 x 16 of two blocks of 16 x 8 that both hold Block, the given tile
        // side 16.
        std::vector<uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
        auto put16 = [&](uint32_t v) {
            f.push_back(static_cast<uint8_t>(v)), f.push_back(static_cast<uint8_t>(v >> 8));
        };
        auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
        auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
            put16(tag), put16(type), put32(count), put32(value);
        };
        const uint32_t arrays = 8 + 2 + 10 * 12 + 4, at = arrays + 16;
        put16(10);
        entry(256, 3, 1, 16);
        entry(257, 3, 1, 16);
        entry(258, 3, 1, 8);
        entry(259, 3, 1, static_cast<uint32_t>(C.Compression));
        entry(262, 3, 1, 1);
        entry(C.Strips ? 273 : 324, 4, 2, arrays);
        entry(277, 3, 1, 1);
        entry(278, 3, 1, 8);
        entry(C.Strips ? 279 : 325, 4, 2, arrays + 8);
        entry(static_cast<uint16_t>(C.Given), 3, 1, 16);
        put32(0);
        const auto n = static_cast<uint32_t>(block.size());
        put32(at), put32(at), put32(n), put32(n);
        f.insert(f.end(), block.begin(), block.end());
        TIEImageIO r;
        r.LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), ioTIFF);
        EXPECT_EQ(r.AbortReason.Text(), C.Reason);
        EXPECT_EQ(r.Aborting, *C.Reason != 0);
        if (*C.Reason != 0) continue;
        if (r.IEBitmap()->Width() != 16 || r.IEBitmap()->Height() != 16) {
            ADD_FAILURE() << r.IEBitmap()->Width() << " x " << r.IEBitmap()->Height();
            continue;
        }
        int wrong = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const int expected = C.Compression == 7 ? 100 : 10 * (y % 8);
                wrong += std::abs(r.IEBitmap()->GetPixelRGB(x, y).g - expected) > 2;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A camera-raw file: some bytes, then a TIFF whose page 0 holds the EXIF fields and
// the picture and page 1 a preview. An all-zero page 0 gives way to page 1.
TEST(TIFFRawExif, FieldsAndPreviewFromATiffInsideAFile) {
    for (bool zeroFirst : {false, true}) {
        SCOPED_TRACE(zeroFirst ? "page 0 all zero" : "page 0 has pixels");
        TIEBitmap p0, p1;
        FillPattern(p0, 24, 16);
        if (zeroFirst) p0.Fill(0);
        FillPattern(p1, 12, 8);
        TIOParamsVals w(nullptr);
        w.HasEXIFData = true;
        w.ExifMake = "Raw Cam";
        w.ExifModel = "R1";
        TMemoryStream tiff;
        std::atomic<bool> abort{false};
        TIEProgressRecord pr;
        pr.Aborting = &abort;
        ASSERT_EQ(WriteTIFFStream(tiff, false, &p0, pr, w), 1);
        tiff.SetPosition(0);
        w.SetImageIndex(1);
        ASSERT_EQ(WriteTIFFStream(tiff, true, &p1, pr, w), 2);

        TMemoryStream raw;
        const char junk[100] = "not a tiff header, just the start of a camera's file";
        raw.WriteBuffer(junk, sizeof junk);
        raw.WriteBuffer(tiff.Memory(), tiff.Size());
        raw.SetPosition(sizeof junk);

        TIOParamsVals r(nullptr);
        EXPECT_TRUE(LoadEXIFFromRawStream(raw, r));
        EXPECT_EQ(raw.Position(), static_cast<int64_t>(sizeof junk));
        EXPECT_TRUE(r.HasEXIFData);
        EXPECT_EQ(r.ExifMake, "Raw Cam");
        EXPECT_EQ(r.ExifModel, "R1");
        ASSERT_TRUE(r.ExifThumbnail);
        EXPECT_EQ(r.ExifThumbnail->Width(), zeroFirst ? 12 : 24);
        EXPECT_EQ(r.ExifThumbnail->Height(), zeroFirst ? 8 : 16);
    }
}

namespace {

TEST(TIFFReader, AssociatedAlphaGivesColoursNotMultipliedByIt) {
    REQUIRE_PROGRAM("convert", "imagemagick");
    iotest::TempDir dir;
    const std::string file = dir / "assoc.tif";
    ASSERT_EQ(iotest::Run("convert -size 10x6 xc:'rgba(200,100,50,0.5)' -define tiff:alpha=associated '" + file + "'"), 0);
    TIEImageIO io;
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting);
    // ImageMagick divides the alpha out too, truncating where we round: one level apart at most.
    EXPECT_EQ(iotest::CountDiffs(*io.IEBitmap(), iotest::DecodeWithConvert(file, dir / "ref"), 1, true), 0);
}

// Every 8-bit colour c a pixel of alpha a (1..254) can hold, c <= a, written by hand with
// associated alpha: our colour is the level nearest to c x 255 / a, ImageMagick's the level
// below it; so ours is ImageMagick's or one above, and one above exactly where the
// quotient's fraction is a half or more.
TEST(TIFFReader, AssociatedAlphaIsDividedToTheNearestLevel) {
    REQUIRE_PROGRAM("convert", "imagemagick");
    struct TPixel {
        uint8_t c[3], a;
    };
    std::vector<TPixel> pixels;
    for (int a = 1; a <= 254; ++a)
        for (int c = 0; c <= a; ++c)
            pixels.push_back({{uint8_t(c), uint8_t(a - c), uint8_t(c / 2)}, uint8_t(a)});
    const int W = 256, H = static_cast<int>((pixels.size() + W - 1) / W);
    pixels.resize(static_cast<size_t>(W) * H, TPixel{{0, 0, 0}, 255});
    // A little-endian TIFF: RGBA of 8 bits, extra sample 1 (associated alpha), one strip.
    auto le16 = [](std::vector<uint8_t>& v, int x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); };
    auto le32 = [&](std::vector<uint8_t>& v, uint32_t x) {
        le16(v, int(x & 0xFFFF));
        le16(v, int(x >> 16));
    };
    const struct {
        int tag, type;
        uint32_t count, value;
    } tags[] = {{256, 4, 1, uint32_t(W)},  {257, 4, 1, uint32_t(H)},  {258, 3, 4, 0},
                {259, 3, 1, 1},            {262, 3, 1, 2},            {273, 4, 1, 0},
                {277, 3, 1, 4},            {278, 4, 1, uint32_t(H)},  {279, 4, 1, uint32_t(W * H * 4)},
                {284, 3, 1, 1},            {338, 3, 1, 1}};
    const uint32_t n = static_cast<uint32_t>(std::size(tags));
    const uint32_t bitsAt = 8 + 2 + 12 * n + 4, dataAt = bitsAt + 8;
    std::vector<uint8_t> f = {'I', 'I', 42, 0};
    le32(f, 8);
    le16(f, int(n));
    for (const auto& t : tags) {
        le16(f, t.tag);
        le16(f, t.type);
        le32(f, t.count);
        const uint32_t v = t.tag == 258 ? bitsAt : t.tag == 273 ? dataAt : t.value;
        if (t.type == 3 && t.count == 1) {
            le16(f, int(v));
            le16(f, 0);
        } else {
            le32(f, v);
        }
    }
    le32(f, 0);
    for (int i = 0; i < 4; ++i) le16(f, 8);
    for (const TPixel& p : pixels) f.insert(f.end(), {p.c[0], p.c[1], p.c[2], p.a});
    TempDir dir;
    const std::string file = dir / "every.tif";
    WriteAll(file, f);
    const std::vector<uint8_t> im = DecodeWithConvert(file, dir / "ref");
    ASSERT_EQ(im.size(), pixels.size() * 4);
    TIEImageIO io;
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting);
    ASSERT_EQ(io.IEBitmap()->Width(), W);
    int notFloor = 0, notNearest = 0, apart = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const TPixel& p = pixels[i];
        if (p.a == 255) continue;
        const TRGB got = io.IEBitmap()->GetPixelRGB(static_cast<int>(i % W), static_cast<int>(i / W));
        const int ours[3] = {got.r, got.g, got.b};
        for (int k = 0; k < 3; ++k) {
            const int num = p.c[k] * 255, theirs = im[i * 4 + k];
            notFloor += !(theirs * p.a <= num && num < (theirs + 1) * p.a);
            notNearest += 2 * std::abs(ours[k] * p.a - num) > p.a || (2 * (num - theirs * p.a) == p.a && ours[k] != theirs + 1);
            apart += ours[k] != theirs && ours[k] != theirs + 1;
        }
    }
    EXPECT_EQ(notFloor, 0);    // ImageMagick truncates
    EXPECT_EQ(notNearest, 0);  // we round, halves up
    EXPECT_EQ(apart, 0);
}

}  // namespace

namespace {

// The same little-endian TIFF of one page with its directory (and the values it
// points to) moved in front of the image data, where a cut leaves it readable.
// Answers the file and where its image data starts.
std::pair<std::vector<uint8_t>, size_t> DirectoryFirst(const std::vector<uint8_t>& f) {
    auto get = [](const std::vector<uint8_t>& b, size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
        return v;
    };
    auto put = [](std::vector<uint8_t>& b, size_t at, int n, uint32_t v) {
        for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    const uint32_t ifd = get(f, 4, 4);
    const uint32_t region = static_cast<uint32_t>(f.size()) - ifd;  // the writer put the directory last
    std::vector<uint8_t> d(f.begin(), f.begin() + 8);
    d.insert(d.end(), f.begin() + ifd, f.end());
    d.insert(d.end(), f.begin() + 8, f.begin() + ifd);
    put(d, 4, 4, 8);
    const uint32_t n = get(d, 8, 2);
    for (uint32_t i = 0; i < n; ++i) {
        const size_t e = 8 + 2 + 12 * i;
        const uint32_t tag = get(d, e, 2), type = get(d, e + 2, 2), count = get(d, e + 4, 4);
        const int unit = type == 3 || type == 8 ? 2 : type == 4 || type == 9 || type == 11 ? 4
                         : type == 5 || type == 10 || type == 12 ? 8 : 1;
        size_t at = e + 8;
        if (unit * count > 4) {
            EXPECT_GE(get(d, at, 4), ifd);
            put(d, at, 4, get(d, at, 4) - ifd + 8);
            at = get(d, at, 4);
        }
        if (tag == 273 || tag == 324 || tag == 513)  // offsets into the image data
            for (uint32_t k = 0; k < count; ++k) put(d, at + unit * k, unit, get(d, at + unit * k, unit) + region);
    }
    put(d, 8 + 2 + 12 * n, 4, 0);
    return {d, 8 + region};
}

TEST(TIFFReader, JPEGFilesCutInTheirDataKeepTheirRowsAndReportFailure) {
    REQUIRE_PROGRAM("convert", "imagemagick");
    REQUIRE_PROGRAM("tiffcp", "libtiff-tools");
    iotest::TempDir dir;
    const std::string src = dir / "src.tif";
    ASSERT_EQ(iotest::Run("convert -size 96x64 gradient:'rgb(250,40,30)-rgb(20,60,240)' -depth 8 -compress none '" + src + "'"), 0);
    // ImageMagick's RGB strips, one strip or four; libtiff's subsampled YCbCr strips.
    const std::string makers[] = {
        "convert '" + src + "' -compress JPEG -quality 90 -define tiff:rows-per-strip=16",
        "convert '" + src + "' -compress JPEG -quality 90 -define tiff:rows-per-strip=64",
        "tiffcp -c jpeg:90 -r 16 '" + src + "'",
    };
    for (const std::string& make : makers) {
        SCOPED_TRACE(make);
        const std::string file = dir / "jpeg.tif";
        std::remove(file.c_str());
        ASSERT_EQ(iotest::Run(make + " '" + file + "'"), 0);
        const auto [moved, dataStart] = DirectoryFirst(iotest::ReadAll(file));
        const std::vector<uint8_t> ref = iotest::DecodeWithConvert(file, dir / "ref");
        {
            TIEImageIO io;
            io.LoadFromBuffer(moved.data(), static_cast<int64_t>(moved.size()), ioTIFF);
            ASSERT_FALSE(io.Aborting);
            ASSERT_EQ(iotest::CountDiffs(*io.IEBitmap(), ref, 3), 0);
        }
        for (int percent = 20; percent < 100; percent += 1) {
            SCOPED_TRACE(percent);
            const size_t cut = dataStart + (moved.size() - dataStart) * percent / 100;
            TIEImageIO io;
            io.LoadFromBuffer(moved.data(), static_cast<int64_t>(cut), ioTIFF);
            EXPECT_TRUE(io.Aborting);
            // The strip that was cut, in the JPEG codec's words, or the strips after it.
            const std::string why = io.AbortReason.Text();
            EXPECT_TRUE(why.rfind("JPEG: ", 0) == 0 || why == "TIFF: strips or tiles missing") << why;
            ASSERT_EQ(io.IEBitmap()->Width(), 96);
            ASSERT_EQ(io.IEBitmap()->Height(), 64);
            if (percent < 50) continue;
            // The first strip arrived whole and is kept as decoded.
            int diffs = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 96; ++x) {
                    const uint8_t* p = &ref[(size_t(y) * 96 + x) * 4];
                    const TRGB c = io.IEBitmap()->GetPixelRGB(x, y);
                    diffs += std::abs(c.r - p[0]) > 3 || std::abs(c.g - p[1]) > 3 || std::abs(c.b - p[2]) > 3;
                }
            EXPECT_EQ(diffs, 0);
        }
    }
}

}  // namespace

namespace {

// Width x Height pixels of Samples 16-bit samples each, Sample(x, y, c) giving them.
struct TSamples16 {
    int32_t Width = 0, Height = 0, Samples = 1;
    std::function<uint16_t(int32_t, int32_t, int)> Sample;
};

// A 16-bit value in the file's byte order: big-endian ("MM") when Big.
void Put16(std::vector<uint8_t>& Out, bool Big, uint32_t V) {
    const uint8_t Low = static_cast<uint8_t>(V), High = static_cast<uint8_t>(V >> 8);
    Out.insert(Out.end(), {Big ? High : Low, Big ? Low : High});
}

void Put32(std::vector<uint8_t>& Out, bool Big, uint32_t V) {
    Put16(Out, Big, Big ? V >> 16 : V & 0xFFFF);
    Put16(Out, Big, Big ? V & 0xFFFF : V >> 16);
}

// A directory field: its tag, type (3 short; 4 long, 11 float: 32-bit words; 12 double: two
// words a value, in the file's order) and values.
struct TTiffField {
    uint16_t Tag, Type;
    std::vector<uint32_t> Values;
};

// A one-page TIFF in either byte order of the given fields and blocks (strips, or tiles row by
// row when Tiled); the blocks' offsets and byte counts are added to the fields. The blocks
// come first, then the values longer than four bytes, then the directory.
std::vector<uint8_t> TiffPage(bool Big, bool Tiled, std::vector<TTiffField> Fields,
                              const std::vector<std::vector<uint8_t>>& Blocks) {
    std::vector<uint8_t> F = {static_cast<uint8_t>(Big ? 'M' : 'I'), static_cast<uint8_t>(Big ? 'M' : 'I')};
    Put16(F, Big, 42);
    Put32(F, Big, 0);  // the directory's place, set below
    TTiffField Offsets{static_cast<uint16_t>(Tiled ? 324 : 273), 4, {}}, Counts{static_cast<uint16_t>(Tiled ? 325 : 279), 4, {}};
    for (const std::vector<uint8_t>& B : Blocks) {
        Offsets.Values.push_back(static_cast<uint32_t>(F.size()));
        Counts.Values.push_back(static_cast<uint32_t>(B.size()));
        F.insert(F.end(), B.begin(), B.end());
        if (F.size() & 1) F.push_back(0);
    }
    Fields.push_back(Offsets);
    Fields.push_back(Counts);
    std::sort(Fields.begin(), Fields.end(), [](const TTiffField& A, const TTiffField& B) { return A.Tag < B.Tag; });
    auto putValues = [&](const TTiffField& Field) {
        for (const uint32_t V : Field.Values) Field.Type == 3 ? Put16(F, Big, V) : Put32(F, Big, V);
    };
    auto bytes = [](const TTiffField& Field) { return (Field.Type == 3 ? 2 : 4) * Field.Values.size(); };
    auto count = [](const TTiffField& Field) { return Field.Values.size() / (Field.Type == 12 ? 2 : 1); };
    std::vector<uint32_t> ValuesAt;
    for (const TTiffField& Field : Fields) {
        ValuesAt.push_back(static_cast<uint32_t>(F.size()));
        if (bytes(Field) > 4) putValues(Field);
    }
    std::vector<uint8_t> Head;
    Put32(Head, Big, static_cast<uint32_t>(F.size()));
    std::copy(Head.begin(), Head.end(), F.begin() + 4);
    Put16(F, Big, static_cast<uint32_t>(Fields.size()));
    for (size_t I = 0; I < Fields.size(); ++I) {
        Put16(F, Big, Fields[I].Tag);
        Put16(F, Big, Fields[I].Type);
        Put32(F, Big, static_cast<uint32_t>(count(Fields[I])));
        if (bytes(Fields[I]) > 4) {
            Put32(F, Big, ValuesAt[I]);
        } else {
            putValues(Fields[I]);  // in the field's first bytes
            F.resize(F.size() + 4 - bytes(Fields[I]), 0);
        }
    }
    Put32(F, Big, 0);
    return F;
}

// A page of S (1, 3 or 4 samples) with horizontal differencing (Predictor 2, or the given one) in one strip, a
// strip a plane when Planar, or in tiles of Tile squared (samples past the page 0), coded by
// Compression (5 LZW, 8 Deflate), in the byte order of a big-endian ("MM") or little-endian
// ("II") file. Photometric 1 (grey) or 2 (RGB, a fourth sample unassociated alpha); the samples'
// SampleFormat given when Format is not 1.
std::vector<uint8_t> DifferencedTiff(bool Big, int Compression, const TSamples16& S, bool Planar, int Predictor = 2,
                                     int Tile = 0, int Format = 1) {
    const int Planes = Planar ? S.Samples : 1, PerPixel = Planar ? 1 : S.Samples;
    const int32_t BlockW = Tile > 0 ? Tile : S.Width, BlockH = Tile > 0 ? Tile : S.Height;
    const int32_t Across = (S.Width + BlockW - 1) / BlockW, Down = (S.Height + BlockH - 1) / BlockH;
    auto sample = [&](int32_t X, int32_t Y, int C) -> uint16_t {
        return X < S.Width && Y < S.Height ? S.Sample(X, Y, C) : 0;
    };
    std::vector<std::vector<uint8_t>> Strips;
    for (int P = 0; P < Planes; ++P)
        for (int32_t B = 0; B < Across * Down; ++B) {
            const int32_t X0 = B % Across * BlockW, Y0 = B / Across * BlockH;
            std::vector<uint8_t> Raw;
            for (int32_t Y = Y0; Y < Y0 + BlockH; ++Y)
                for (int32_t X = X0; X < X0 + BlockW; ++X)
                    for (int K = 0; K < PerPixel; ++K) {
                        const int C = Planar ? P : K;
                        const uint16_t Before = X > X0 ? sample(X - 1, Y, C) : 0;
                        Put16(Raw, Big, static_cast<uint16_t>(sample(X, Y, C) - Before));
                    }
            std::vector<uint8_t>& Coded = Strips.emplace_back();
            if (Compression == 5) {
                TMemoryStream Ms;
                void* St = nullptr;
                const size_t RowBytes = Raw.size() / static_cast<size_t>(BlockH);
                for (int32_t Y = 0; Y < BlockH; ++Y)
                    TIFFLZWCompress(Raw.data() + Y * RowBytes, static_cast<int32_t>(RowBytes), Ms, St);
                TIFFLZWCompress(nullptr, 0, Ms, St);
                Coded = Bytes(Ms);
            } else {
                uLongf N = compressBound(static_cast<uLong>(Raw.size()));
                Coded.resize(N);
                EXPECT_EQ(compress2(Coded.data(), &N, Raw.data(), static_cast<uLong>(Raw.size()), 6), Z_OK);
                Coded.resize(N);
            }
        }
    const auto Width = static_cast<uint32_t>(S.Width), Height = static_cast<uint32_t>(S.Height),
               Samples = static_cast<uint32_t>(S.Samples);
    std::vector<TTiffField> Fields = {
        {256, 4, {Width}},
        {257, 4, {Height}},
        {258, 3, std::vector<uint32_t>(Samples, 16)},
        {259, 3, {static_cast<uint32_t>(Compression)}},
        {262, 3, {Samples >= 3 ? 2u : 1u}},
        {277, 3, {Samples}},
        {284, 3, {Planar ? 2u : 1u}},
        {317, 3, {static_cast<uint32_t>(Predictor)}},
    };
    if (Tile > 0) {
        Fields.push_back({322, 3, {static_cast<uint32_t>(Tile)}});
        Fields.push_back({323, 3, {static_cast<uint32_t>(Tile)}});
    } else {
        Fields.push_back({278, 4, {Height}});
    }
    if (S.Samples == 4) Fields.push_back({338, 3, {2}});
    if (Format != 1) Fields.push_back({339, 3, std::vector<uint32_t>(Samples, static_cast<uint32_t>(Format))});
    return TiffPage(Big, /*Tiled=*/Tile > 0, Fields, Strips);
}

// A little-endian page of W x H of 8-bit samples in tiles of TileW x TileH, or in strips of
// TileH rows, holding Blocks (tiles row by row, or strips) in the given compression.
std::vector<uint8_t> MakePage(int W, int H, int TileW, int TileH, bool Tiled, int Samples, int Extra, int Compression,
                              const std::vector<std::vector<uint8_t>>& Blocks) {
    std::vector<TTiffField> Fields = {
        {256, 3, {uint32_t(W)}},
        {257, 3, {uint32_t(H)}},
        {258, 3, std::vector<uint32_t>(static_cast<size_t>(Samples), 8)},
        {259, 3, {uint32_t(Compression)}},
        {262, 3, {Samples >= 3 ? 2u : 1u}},
        {277, 3, {uint32_t(Samples)}},
        {284, 3, {1}},
    };
    if (Tiled) {
        Fields.push_back({322, 3, {uint32_t(TileW)}});
        Fields.push_back({323, 3, {uint32_t(TileH)}});
    } else {
        Fields.push_back({278, 3, {uint32_t(TileH)}});
    }
    if (Extra > 0) Fields.push_back({338, 3, {uint32_t(Extra)}});
    return TiffPage(/*Big=*/false, Tiled, Fields, Blocks);
}

// The blocks of an uncompressed page: sample k of pixel (x, y) is (x * 7 + y * 13 + k * 50) &
// 255, alpha (x * 3 + y * 5) & 255.
std::vector<std::vector<uint8_t>> PlainBlocks(int W, int H, int TileW, int TileH, bool Tiled, int Samples) {
    const int across = Tiled ? (W + TileW - 1) / TileW : 1, down = (H + TileH - 1) / TileH;
    const int blockW = Tiled ? TileW : W;
    std::vector<std::vector<uint8_t>> blocks;
    for (int b = 0; b < across * down; ++b) {
        std::vector<uint8_t>& block = blocks.emplace_back();
        for (int r = 0; r < TileH; ++r)
            for (int c = 0; c < blockW; ++c) {
                const int x = (b % across) * blockW + c, y = (b / across) * TileH + r;
                for (int k = 0; k < Samples; ++k)
                    block.push_back(static_cast<uint8_t>(k == 3 ? x * 3 + y * 5 : x * 7 + y * 13 + k * 50));
            }
    }
    return blocks;
}

// The tiles of a grey page as JPEG streams, each a level of its own with a light stripe in its
// lower half.
std::vector<std::vector<uint8_t>> JPEGTiles(int W, int H, int TileW, int TileH) {
    std::vector<std::vector<uint8_t>> tiles;
    for (int b = 0; b < ((W + TileW - 1) / TileW) * ((H + TileH - 1) / TileH); ++b) {
        TIEBitmap tile;
        tile.Allocate(TileW, TileH, ieRGB24);
        tile.Fill(0x010101 * (20 + b * 9 % 200));
        tile.FillRect(0, TileH / 2, TileW - 1, TileH / 2 + 3, 0xF0F0F0);
        tiles.push_back(JPEGBytes(tile, 90));
        EXPECT_FALSE(tiles.back().empty());
    }
    return tiles;
}

}  // namespace

// Horizontal differencing of 16-bit samples is undone on the samples' values in either byte
// order: deltas that wrap below 0 and sums that carry from the low byte into the high one
// decode alike in "MM" and "II" files, grey, RGB and RGBA, chunky and planar, LZW and
// Deflate, across the bands a long strip is decoded in, and tile by tile, each row of a tile
// differenced from its own first sample; signed samples are moved up by half the range after
// the differencing is undone (moved before, every other sample would be half the range off).
TEST(TIFFReader, SixteenBitDifferencingInEitherByteOrder) {
    // Sums that carry (0x00FF + 1), deltas below 0 (0x0001 - 0xFF00), extremes.
    static const uint16_t Small[2][4] = {{0x00FF, 0x0100, 0xFF00, 0x0001}, {0x8000, 0x7FFF, 0xFFFF, 0x0000}};
    auto small = [](int32_t X, int32_t Y, int C) { return static_cast<uint16_t>(Small[Y][X] + C * 0x0181); };
    // 1024 x 400 RGB of 16 bits in one strip: three bands of up to 170 rows. Gradients that
    // rise, fall and wrap.
    auto large = [](int32_t X, int32_t Y, int C) {
        return static_cast<uint16_t>(C == 1 ? 0xFFFF - X * 131 - Y : X * (131 + C * 64) + Y * 7);
    };
    // Steps that carry and wrap, over a page whose last tiles are partly past it.
    auto ramp = [](int32_t X, int32_t Y, int C) { return static_cast<uint16_t>(X * 0x0F0F + Y * 0x3001 + C * 0x0181); };
    struct Case {
        const char* Name;
        TSamples16 S;
        bool Planar;
        int Tile = 0;         // tiles of Tile squared; 0: strips
        bool Signed = false;  // read moved up by half the range, after the differencing is undone
    } Cases[] = {
        {"grey 4 x 2", {4, 2, 1, small}, false},
        {"RGB 4 x 2", {4, 2, 3, small}, false},
        {"RGBA 4 x 2", {4, 2, 4, small}, false},
        {"RGB 4 x 2 in planes", {4, 2, 3, small}, true},
        {"RGB 1024 x 400 in one strip", {1024, 400, 3, large}, false},
        {"RGB 1024 x 400 in one strip a plane", {1024, 400, 3, large}, true},
        {"grey 37 x 21 in tiles of 16 squared", {37, 21, 1, ramp}, false, 16},
        {"RGBA 37 x 21 in tiles of 16 squared", {37, 21, 4, ramp}, false, 16},
        {"signed RGB 4 x 2", {4, 2, 3, small}, false, 0, true},
    };
    for (const Case& C : Cases)
        for (bool Big : {false, true})
            for (int Compression : {5, 8}) {
                // The long strips in the byte order that carries the other way only.
                if (C.S.Height > 2 && !Big) continue;
                SCOPED_TRACE(testing::Message() << C.Name << (Big ? ", MM" : ", II")
                                                << (Compression == 5 ? ", LZW" : ", Deflate"));
                const std::vector<uint8_t> F =
                    DifferencedTiff(Big, Compression, C.S, C.Planar, 2, C.Tile, C.Signed ? 2 : 1);
                TIEImageIO Io;
                Io.SetNativePixelFormat(true);
                Io.LoadFromBuffer(F.data(), static_cast<int64_t>(F.size()), ioTIFF);
                EXPECT_EQ(Io.AbortReason.Text(), "");
                TIEBitmap& B = *Io.IEBitmap();
                ASSERT_EQ(B.PixelFormat(), C.S.Samples == 1 ? ie16g : ieRGB48);
                ASSERT_EQ(B.Width(), C.S.Width);
                ASSERT_EQ(B.Height(), C.S.Height);
                ASSERT_EQ(B.HasAlphaChannel(), C.S.Samples == 4);
                int64_t Wrong = 0;
                const int Colours = std::min(C.S.Samples, 3);
                auto expected = [&](int32_t X, int32_t Y, int K) {
                    return static_cast<uint16_t>(C.S.Sample(X, Y, K) ^ (C.Signed ? 0x8000 : 0));
                };
                for (int32_t Y = 0; Y < C.S.Height; ++Y) {
                    const uint8_t* Row = B.Scanline(Y);
                    for (int32_t X = 0; X < C.S.Width; ++X)
                        for (int K = 0; K < Colours; ++K) {
                            uint16_t V;  // grey, or red, green and blue
                            std::memcpy(&V, Row + (X * Colours + K) * 2, 2);
                            Wrong += V != expected(X, Y, K);
                        }
                    if (C.S.Samples == 4)
                        for (int32_t X = 0; X < C.S.Width; ++X) Wrong += B.GetAlpha(X, Y) != expected(X, Y, 3) >> 8;
                }
                EXPECT_EQ(Wrong, 0);
            }
    // Differencing the reader does not undo is refused, not decoded into other values.
    for (int Compression : {5, 8}) {
        const std::vector<uint8_t> F = DifferencedTiff(true, Compression, {4, 2, 1, small}, false, 3);
        TIEImageIO Io;
        Io.LoadFromBuffer(F.data(), static_cast<int64_t>(F.size()), ioTIFF);
        EXPECT_TRUE(Io.Aborting);
        EXPECT_EQ(Io.AbortReason.Text(), "TIFF: floating-point differencing (predictor 3) not supported");
    }
}

namespace {

// A sample of Bits bits of the given SampleFormat (1 unsigned, 2 signed, 3 IEEE floating
// point, others as unsigned) holding V, in the file's byte order.
void PutSample(std::vector<uint8_t>& Out, bool Big, int Bits, int Format, double V) {
    if (Format == 3 && Bits == 16) {
        // Half precision of the values the tests use: 0, +-2^e and their sums of a few bits, NaN.
        const float F = static_cast<float>(V);
        uint32_t U;
        std::memcpy(&U, &F, 4);
        const uint32_t Exp = (U >> 23) & 0xFF;
        const uint16_t H =
            static_cast<uint16_t>(((U >> 16) & 0x8000) | (std::isnan(V) ? 0x7E00u
                                                          : Exp == 0    ? 0u
                                                                        : ((Exp - 112) << 10) | ((U >> 13) & 0x3FF)));
        Put16(Out, Big, H);
    } else if (Format == 3 && Bits == 32) {
        const float F = static_cast<float>(V);
        uint32_t U;
        std::memcpy(&U, &F, 4);
        Put32(Out, Big, U);
    } else if (Format == 3 && Bits == 64) {
        uint64_t U;
        std::memcpy(&U, &V, 8);
        Put32(Out, Big, static_cast<uint32_t>(Big ? U >> 32 : U));
        Put32(Out, Big, static_cast<uint32_t>(Big ? U : U >> 32));
    } else if (Bits == 16) {
        Put16(Out, Big, static_cast<uint16_t>(static_cast<int32_t>(V)));
    } else {
        Out.push_back(static_cast<uint8_t>(static_cast<int32_t>(V)));
    }
}

}  // namespace

// Samples are read by their values whatever SampleFormat says they are: floating-point ones
// from their range (SMinSampleValue to SMaxSampleValue, of each sample or one for all, an end
// not given 0 or 1, a range that is none 0 to 1) onto the whole range of levels, outside it
// clamped, not a number as 0; signed ones moved up by half the range; layouts whose samples
// cannot be read so are refused, not shown as other values.
TEST(TIFFReader, SampleFormatsAreReadByTheirValuesOrRefused) {
    const double NaN = std::nan("");
    struct TLayout {
        bool Big;
        int Bits, Samples, Photometric;
        std::vector<uint32_t> Formats;  // one for all samples, or one each
        bool Planar = false;
        std::vector<double> Low = {}, High = {};  // the sample value tags, when given
        uint16_t RangeType = 11;                  // theirs: 3 short, 11 float, 12 double
    };
    const std::vector<double> Rgb = {0.5, 0.25, 1, -1, 2, 0.75};
    const std::vector<int> RgbLevels = {128, 64, 255, 0, 255, 191};
    struct Case {
        const char* Name;
        TLayout L;
        std::vector<double> Values;  // one row, pixel by pixel
        std::vector<int> Levels;     // each colour sample as read, 0 to 255; empty when refused
        std::string Refusal = {};    // after "TIFF: "
    } Cases[] = {
        {"half floats, grey", {false, 16, 1, 1, {3}}, {0, 0.25, 0.5, 1, 1.5, -0.5, NaN}, {0, 64, 128, 255, 255, 0, 0}},
        {"half floats, grey, MM, white is zero", {true, 16, 1, 0, {3}}, {0, 0.25, 0.5, 1}, {255, 191, 127, 0}},
        {"single floats, RGB, MM", {true, 32, 3, 2, {3}}, Rgb, RgbLevels},
        {"single floats, RGB in planes", {false, 32, 3, 2, {3}, true}, Rgb, RgbLevels},
        {"double floats, grey, MM", {true, 64, 1, 1, {3}}, {0.5, 1, 0.125}, {128, 255, 32}},
        {"single floats, RGB, each sample in its own range",
         {false, 32, 3, 2, {3}, false, {0, -1, 100}, {2, 1, 300}},
         {1, 0, 250, 2, -1, 150},
         {128, 128, 191, 255, 0, 64}},
        {"single floats, RGB in planes, one range for all samples",
         {false, 32, 3, 2, {3}, true, {-10}, {10}},
         {0, 5, -10, 10, -5, 20},
         {128, 191, 0, 255, 64, 255}},
        {"double floats, grey, MM, a range of doubles",
         {true, 64, 1, 1, {3}, false, {-100}, {300}, 12},
         {0, 200, 300, -200},
         {64, 191, 255, 0}},
        {"half floats, grey, only the highest value given, as a short",
         {false, 16, 1, 1, {3}, false, {}, {4}, 3},
         {1, 3, 4, 8},
         {64, 191, 255, 255}},
        {"single floats, grey, a range that is none",
         {false, 32, 1, 1, {3}, false, {5}, {5}},
         {0.25, 1, 5},
         {64, 255, 255}},
        {"signed bytes, grey", {false, 8, 1, 1, {2}}, {-128, -1, 0, 1, 127}, {0, 127, 128, 129, 255}},
        {"signed RGB, MM", {true, 16, 3, 2, {2}}, {-32768, 0, 32767, -256, 256, 1}, {0, 128, 255, 127, 129, 128}},
        {"signed indexes", {false, 8, 1, 3, {2}}, {-1, 1}, {}, "signed 8-bit samples of photometric 3 not supported"},
        {"complex integers", {false, 16, 1, 1, {5}}, {1, 2}, {}, "sample format 5 not supported"},
        {"half floats, CMYK",
         {false, 16, 4, 5, {3}},
         {1, 1, 1, 1},
         {},
         "16-bit floating-point samples of photometric 5 not supported"},
        {"samples of different formats", {false, 16, 3, 2, {1, 3, 1}}, {1, 0.5, 1}, {}, "samples of different formats"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const int Width = static_cast<int>(C.Values.size()) / C.L.Samples;
        std::vector<std::vector<uint8_t>> Strips(C.L.Planar ? C.L.Samples : 1);
        for (size_t I = 0; I < C.Values.size(); ++I) {
            const int K = static_cast<int>(I) % C.L.Samples;
            const int Format = static_cast<int>(C.L.Formats.size() == 1 ? C.L.Formats[0] : C.L.Formats[K]);
            PutSample(Strips[C.L.Planar ? K : 0], C.L.Big, C.L.Bits, Format, C.Values[I]);
        }
        std::vector<TTiffField> Fields = {
            {256, 4, {static_cast<uint32_t>(Width)}},
            {257, 4, {1}},
            {258, 3, std::vector<uint32_t>(C.L.Samples, C.L.Bits)},
            {259, 3, {1}},
            {262, 3, {static_cast<uint32_t>(C.L.Photometric)}},
            {277, 3, {static_cast<uint32_t>(C.L.Samples)}},
            {278, 4, {1}},
            {284, 3, {C.L.Planar ? 2u : 1u}},
            {339, 3, C.L.Formats.size() == 1 ? std::vector<uint32_t>(C.L.Samples, C.L.Formats[0]) : C.L.Formats},
        };
        // The range tags' values as 32-bit words: a short's, a float's bits, a double's two
        // words in the file's order.
        auto range = [&](uint16_t Tag, const std::vector<double>& V) {
            TTiffField Field{Tag, C.L.RangeType, {}};
            for (const double D : V) {
                if (C.L.RangeType == 3) {
                    Field.Values.push_back(static_cast<uint32_t>(D));
                } else if (C.L.RangeType == 11) {
                    const float F = static_cast<float>(D);
                    uint32_t U;
                    std::memcpy(&U, &F, 4);
                    Field.Values.push_back(U);
                } else {
                    uint64_t U;
                    std::memcpy(&U, &D, 8);
                    const auto High = static_cast<uint32_t>(U >> 32), Low = static_cast<uint32_t>(U);
                    Field.Values.insert(Field.Values.end(), {C.L.Big ? High : Low, C.L.Big ? Low : High});
                }
            }
            return Field;
        };
        if (!C.L.Low.empty()) Fields.push_back(range(340, C.L.Low));
        if (!C.L.High.empty()) Fields.push_back(range(341, C.L.High));
        if (C.L.Photometric == 3) {
            std::vector<uint32_t> Map(3 * 256);
            for (uint32_t I = 0; I < 256; ++I) Map[I] = Map[256 + I] = Map[512 + I] = I * 257;
            Fields.push_back({320, 3, Map});
        }
        const std::vector<uint8_t> F = TiffPage(C.L.Big, /*Tiled=*/false, Fields, Strips);
        TIEImageIO Io;
        Io.LoadFromBuffer(F.data(), static_cast<int64_t>(F.size()), ioTIFF);
        if (C.Levels.empty()) {
            EXPECT_TRUE(Io.Aborting);
            EXPECT_EQ(Io.AbortReason.Text(), "TIFF: " + C.Refusal);
            continue;
        }
        EXPECT_EQ(Io.AbortReason.Text(), "");
        TIEBitmap& B = *Io.IEBitmap();
        if (Io.Aborting || B.Width() != Width) continue;
        std::vector<int> Read;
        for (int X = 0; X < Width; ++X) {
            const TRGB P = B.GetPixelRGB(X, 0);
            if (C.L.Samples == 1) {
                EXPECT_TRUE(P.r == P.b && P.g == P.b) << X;
                Read.push_back(P.r);
            } else {
                Read.insert(Read.end(), {P.r, P.g, P.b});
            }
        }
        EXPECT_EQ(Read, C.Levels);
    }
}

// A maker note is copied into the parameters entry by entry, its data after its directory:
// inline values as they are (in little-endian order), data inside the note or elsewhere in the
// file up to a bound of a few times the note's own bytes and a megabyte. An entry whose data
// would pass the bound, or lies outside the file, is dropped, and the entries after it are
// kept. A header-only read copies the same.
TEST(TIFFReader, MakerNoteEntriesAreCopiedWithinABound) {
    constexpr uint32_t Preview = 512 * 1024, Whole = 2 * 1024 * 1024;
    constexpr uint32_t ExifAt = 136, NoteAt = 154, TextAt = NoteAt + 2 + 6 * 12, PreviewAt = TextAt + 8;
    for (bool Big : {false, true}) {
        SCOPED_TRACE(Big ? "MM" : "II");
        std::vector<uint8_t> F = {static_cast<uint8_t>(Big ? 'M' : 'I'), static_cast<uint8_t>(Big ? 'M' : 'I')};
        Put16(F, Big, 42);
        Put32(F, Big, 8);
        auto entry = [&](uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value, bool Short = false) {
            Put16(F, Big, Tag);
            Put16(F, Big, Type);
            Put32(F, Big, Count);
            if (Short) {
                Put16(F, Big, Value & 0xFFFF);
                Put16(F, Big, Value >> 16);
            } else {
                Put32(F, Big, Value);
            }
        };
        // A 1 x 1 grey page and its EXIF directory.
        Put16(F, Big, 10);
        for (const uint16_t Tag : {256, 257, 258, 259, 262, 273, 277, 278, 279, 34665}) {
            const uint32_t Value = Tag == 258 ? 8 : Tag == 273 ? 134 : Tag == 34665 ? ExifAt : 1;
            entry(Tag, Tag == 273 || Tag == 279 || Tag == 34665 ? 4 : 3, 1, Value,
                  Tag != 273 && Tag != 279 && Tag != 34665);
        }
        Put32(F, Big, 0);
        F.insert(F.end(), {0x80, 0});
        ASSERT_EQ(F.size(), ExifAt);
        Put16(F, Big, 1);
        entry(37500, 7, PreviewAt - NoteAt, NoteAt);
        Put32(F, Big, 0);
        ASSERT_EQ(F.size(), NoteAt);
        // The note: a short, a text inside the note, a preview and the whole file's data past
        // it, data outside the file, two shorts.
        Put16(F, Big, 6);
        entry(1, 3, 1, 7, true);
        entry(2, 2, 8, TextAt);
        entry(3, 7, Preview, PreviewAt);
        entry(4, 7, Whole, PreviewAt + Preview);
        entry(6, 4, 2, 0xFFFFFF00);
        entry(5, 3, 2, 9 | (10 << 16), true);
        const char Text[8] = "version";
        F.insert(F.end(), Text, Text + 8);
        F.resize(F.size() + Preview, 0x5A);
        F.resize(F.size() + Whole, 0xA5);

        auto check = [&](const TIETagsHandler& H) {
            std::vector<int> Tags;
            for (const TIETIFFEntry& E : H.Entries) Tags.push_back(E.Tag);
            ASSERT_EQ(Tags, (std::vector<int>{1, 2, 3, 5}));
            const auto* D = static_cast<const uint8_t*>(H.Data->Memory());
            const int64_t Size = H.Data->Size();
            EXPECT_EQ(Size, 2 + 4 * 12 + 8 + Preview);
            EXPECT_EQ(H.Entries[0].ValueOrOffset, 7u);
            const uint32_t Text = H.Entries[1].ValueOrOffset, Data = H.Entries[2].ValueOrOffset;
            ASSERT_LE(Text + 8, Size);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(D) + Text), "version");
            ASSERT_EQ(Data + Preview, Size);
            EXPECT_EQ(std::count(D + Data, D + Size, 0x5A), Preview);
            EXPECT_EQ(H.Entries[3].ValueOrOffset, 9u | (10u << 16));
        };
        TIEImageIO Io;
        Io.LoadFromBuffer(F.data(), static_cast<int64_t>(F.size()), ioTIFF);
        EXPECT_EQ(Io.AbortReason.Text(), "");
        check(Io.Params->ExifMakerNote);
        TIEImageIO Header;
        TIEMemStream Ms(F.data(), static_cast<int64_t>(F.size()));
        Header.ParamsFromStreamFormat(Ms, ioTIFF);
        EXPECT_FALSE(Header.Aborting);
        check(Header.Params->ExifMakerNote);
    }
}

// A page in a temporary file gets each row written once, none read back: tiles a row of them
// at a time (a row per tile was read and written once per tile column), or a band of rows at
// a time when a row of tiles is more than the reader holds; strips as they come; the alpha
// channel the same beyond its fill of 255. The pixels are those a page in memory gets.
TEST(TIFFReader, PageInATemporaryFileWritesEachRowOnce) {
    const int W = 100, H = 70;  // blocks of 32 x 16: four tiles across, the last ones partly outside
    constexpr int64_t Whole = int64_t(64) << 20;
    struct {
        const char* Name;
        bool Tiled;
        int Samples, Extra, Compression;
        int64_t MostHeld = Whole;  // the rows the reader holds: 1,000 bytes are 3 rows of RGB, 2 of RGBA
    } Cases[] = {
        {"tiles, RGB", true, 3, 0, 1},
        {"tiles, RGBA", true, 4, 2, 1},
        {"tiles, RGBA of associated alpha", true, 4, 1, 1},
        {"strips, RGBA", false, 4, 2, 1},
        {"JPEG tiles, grey", true, 1, 0, 7},
        {"tiles, RGB, rows of tiles past the rows held", true, 3, 0, 1, 1000},
        {"tiles, RGBA of associated alpha, rows of tiles past the rows held", true, 4, 1, 1, 1000},
        {"deflated tiles, RGBA, rows of tiles past the rows held", true, 4, 2, 8, 1000},
        {"deflated tiles, RGB, one row held", true, 3, 0, 8, 300},
    };
    const int64_t KeptMostHeld = TIFFMostHeldBytes;
    rtl::TScopeExit RestoreHeld([&] { TIFFMostHeldBytes = KeptMostHeld; });
    // The blocks of the page, deflated when the case says so.
    auto blocksOf = [&](const auto& C) {
        if (C.Compression == 7) return JPEGTiles(W, H, 32, 16);
        std::vector<std::vector<uint8_t>> Blocks = PlainBlocks(W, H, 32, 16, C.Tiled, C.Samples);
        if (C.Compression == 8)
            for (std::vector<uint8_t>& B : Blocks) {
                uLongf N = compressBound(static_cast<uLong>(B.size()));
                std::vector<uint8_t> Coded(N);
                EXPECT_EQ(compress2(Coded.data(), &N, B.data(), static_cast<uLong>(B.size()), 6), Z_OK);
                Coded.resize(N);
                B = Coded;
            }
        return Blocks;
    };
    const int64_t KeptMinFileSize = DefaultMinFileSize;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::vector<uint8_t> f = MakePage(W, H, 32, 16, C.Tiled, C.Samples, C.Extra, C.Compression, blocksOf(C));
        TIFFMostHeldBytes = C.MostHeld;
        TIEImageIO inMemory;
        inMemory.LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), ioTIFF);
        ASSERT_FALSE(inMemory.Aborting) << inMemory.AbortReason.Text();
        TIEBitmap& M = *inMemory.IEBitmap();
        ASSERT_EQ(M.Location(), ieMemory);
        ASSERT_EQ(M.Width(), W);
        ASSERT_EQ(M.Height(), H);
        ASSERT_EQ(M.HasAlphaChannel(), C.Samples == 4);
        DefaultMinFileSize = 0;
        rtl::TScopeExit Restore([&] { DefaultMinFileSize = KeptMinFileSize; });
        TIEImageIO inFile;
        inFile.LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), ioTIFF);
        ASSERT_FALSE(inFile.Aborting) << inFile.AbortReason.Text();
        TIEBitmap& F = *inFile.IEBitmap();
        ASSERT_EQ(F.Location(), ieTempFile);
        const int64_t rows = int64_t{F.RowLen()} * H;
        EXPECT_EQ(F.FileBuffer().BytesWritten, rows);
        EXPECT_EQ(F.FileBuffer().BytesRead, 0);
        ASSERT_EQ(F.HasAlphaChannel(), C.Samples == 4);
        if (F.HasAlphaChannel()) {
            TIEBitmap& A = *F.AlphaChannel();
            ASSERT_EQ(A.Location(), ieTempFile);
            EXPECT_EQ(A.FileBuffer().BytesWritten, 2 * int64_t{A.RowLen()} * H);
            EXPECT_EQ(A.FileBuffer().BytesRead, 0);
        }
        int differ = 0, offPattern = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const TRGB m = M.GetPixelRGB(x, y);
                const uint8_t a = C.Samples == 4 ? M.GetAlpha(x, y) : 255;
                differ += !(F.GetPixelRGB(x, y) == m) || (C.Samples == 4 && F.GetAlpha(x, y) != a);
                if (C.Compression != 7 && C.Extra != 1)
                    offPattern += m.r != uint8_t(x * 7 + y * 13) || m.g != uint8_t(x * 7 + y * 13 + 50) ||
                                  m.b != uint8_t(x * 7 + y * 13 + 100) ||
                                  (C.Samples == 4 && a != uint8_t(x * 3 + y * 5));
                if (C.Compression == 7 && y % 16 < 8)  // each tile its own level above its stripe
                    offPattern += std::abs(m.g - (20 + ((y / 16) * 4 + x / 32) * 9 % 200)) > 3;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(offPattern, 0);
    }
}
