/*
 * Tests the TGA reader and writer. Reader tests load reference files and compare them with raw
 * RGBA dumps. They also feed hand-built byte streams from TGAFile through a forced-TGA load to
 * check content detection, descriptor-driven row order and mirroring, runs that cross rows,
 * colour-map placement and the abort reason for each kind of damaged input. Writer tests save
 * bitmaps and check the header bytes, the extension area and the footer. They then read the files
 * back with this library and, where installed, with ImageMagick convert and netpbm. The gtest
 * environment registered below is set up before any test runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/bitmaps/iemask.h"
#include "imaging/bitmaps/iesupport.h"
#include "imaging/io/ieimageio.h"
#include "imaging/io/ieioutil.h"
#include "imaging/io/ietga.h"
#include "iotest_util.h"
#include "require_tool.h"

using namespace iotest;

// Registered during static initialisation, so the environment exists before RUN_ALL_TESTS; gtest
// owns the object passed in.
static auto* const kEnv = ::testing::AddGlobalTestEnvironment(new IOStartup);

namespace {

// An 18-byte header of a picture without colour map, then Data.
std::vector<uint8_t> TGAFile(int type, int bpp, int w, int h, int desc, const std::vector<uint8_t>& data) {
    // Zero-filling leaves the id length and colour-map type at 0, so pixel data starts right at
    // offset 18. Byte 2 is the image type, 12 and 14 hold width and height little-endian, 16 is
    // bits per pixel and 17 the descriptor (bit 4 mirrors rows, bit 5 means top row first, low
    // bits count alpha bits).
    std::vector<uint8_t> f(18 + data.size(), 0);
    f[2] = static_cast<uint8_t>(type);
    ieio::PutLE16(&f[12], w);
    ieio::PutLE16(&f[14], h);
    f[16] = static_cast<uint8_t>(bpp);
    f[17] = static_cast<uint8_t>(desc);
    std::copy(data.begin(), data.end(), f.begin() + 18);
    return f;
}

// Returns the stream's bytes from offset from to its end, which lets a test skip padding written
// before the picture.
std::vector<uint8_t> StreamBytes(TMemoryStream& ms, int64_t from = 0) {
    auto* p = static_cast<uint8_t*>(ms.Memory());
    return std::vector<uint8_t>(p + from, p + ms.Size());
}

// The format is forced to ioTGA, so content detection plays no part in these loads.
void Load(TIEImageIO& io, const std::vector<uint8_t>& f) {
    io.LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), ioTGA);
}

}  // namespace

// Each file is loaded twice. A full load checks the parameters and compares every pixel with the
// file's .rgba dump. ParamsFromFile reads only the header, so its bitmap stays empty while its
// width and height must match the full load. The 32-bit files report four samples but still give
// an ieRGB24 bitmap with a separate alpha channel.
TEST(TGAReader, FilesOfOtherPrograms) {
    struct Case {
        const char* file;
        TIEPixelFormat format;
        int bits, samples;
        bool alpha, compressed;
    } cases[] = {
        {"tga24.tga", ieRGB24, 8, 3, false, false},       {"tga24rle.tga", ieRGB24, 8, 3, false, true},
        {"tga32.tga", ieRGB24, 8, 4, true, false},        {"tga32rle.tga", ieRGB24, 8, 4, true, true},
        {"tga8pal.tga", ieRGB24, 8, 1, false, false},     {"tga8palrle.tga", ieRGB24, 8, 1, false, true},
        {"tgagrey.tga", ieRGB24, 8, 1, false, false},     {"tgagreyrle.tga", ieRGB24, 8, 1, false, true},
        {"tgatopleft.tga", ieRGB24, 8, 3, false, false},  {"tgatopright.tga", ieRGB24, 8, 3, false, false},
        {"netpbm_cmap.tga", ieRGB24, 8, 1, false, true},  {"netpbm_cmapraw.tga", ieRGB24, 8, 1, false, false},
        {"netpbm_mono.tga", ieRGB24, 8, 1, false, true},  {"netpbm_monoraw.tga", ieRGB24, 8, 1, false, false},
        {"netpbm_rgb.tga", ieRGB24, 8, 3, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TIEImageIO io;
        io.LoadFromFile(DataDir() + c.file);
        ASSERT_FALSE(io.Aborting);
        EXPECT_EQ(io.Params->FileType, ioTGA);
        EXPECT_EQ(io.IEBitmap()->PixelFormat(), c.format);
        EXPECT_EQ(io.Params->BitsPerSample, c.bits);
        EXPECT_EQ(io.Params->SamplesPerPixel, c.samples);
        EXPECT_EQ(io.Params->TGACompressed, c.compressed);
        EXPECT_EQ(io.IEBitmap()->HasAlphaChannel(), c.alpha);
        EXPECT_EQ(CountDiffs(*io.IEBitmap(), ReadAll(DataDir() + c.file + ".rgba"), 0, c.alpha), 0);

        TIEImageIO hdr;
        hdr.ParamsFromFile(DataDir() + c.file);
        EXPECT_EQ(hdr.Params->FileType, ioTGA);
        EXPECT_EQ(hdr.Params->Width, io.IEBitmap()->Width());
        EXPECT_EQ(hdr.Params->Height, io.IEBitmap()->Height());
        EXPECT_TRUE(hdr.IEBitmap()->IsEmpty());
    }
    TIEImageIO grey;
    grey.LoadFromFile(DataDir() + "tgagrey.tga");
    EXPECT_TRUE(grey.Params->TGAGrayLevel);
    TIEImageIO described;
    described.LoadFromFile(DataDir() + "netpbm_rgb.tga");
    // The description comes from the file's image-id field, which netpbm fills.
    EXPECT_EQ(described.Params->TGADescription.size(), 7u);
}

// Each case is a 1x1 header with no pixel data. The reader must reject colour-map type 2, 15 bits
// per pixel, image type 4 and a stream one byte short of a header, and must leave the position at
// 0 whatever it answers.
TEST(TGAReader, ContentTest) {
    struct Case {
        const char* what;
        int type, bpp, cmap;
        size_t size;
        bool expect;
    } cases[] = {
        {"24-bit 1x1", 2, 24, 0, 18, true}, {"colour map type 2", 2, 24, 2, 18, false},
        {"15 bits per pixel", 2, 15, 0, 18, false}, {"image type 4", 4, 8, 0, 18, false},
        {"shorter than a header", 2, 24, 0, 17, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = TGAFile(c.type, c.bpp, 1, 1, 0, {});
        f[1] = static_cast<uint8_t>(c.cmap);
        // Passing c.size rather than f.size() truncates the 18-byte header to 17 bytes for the
        // last case.
        TIEMemStream ms(f.data(), static_cast<int64_t>(c.size));
        EXPECT_EQ(IsTGAStream(ms), c.expect);
        EXPECT_EQ(ms.Position(), 0);
    }
}

// Trace for desc 0 (bottom row first): the stored first row A B lands at the bottom, so bl=1,
// br=2, tl=3, tr=4. For desc 16 each row is also reversed: bl=2, br=1, tl=4, tr=3.
TEST(TGAReader, RowOrderMirroringAndRuns) {
    // Pixels A B / C D as stored: blue, green, red.
    const std::vector<uint8_t> px = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    struct Case {
        int desc;
        uint8_t tl, tr, bl, br;  // blue of the pixels at the corners
    } cases[] = {{0, 3, 4, 1, 2}, {32, 1, 2, 3, 4}, {16, 4, 3, 2, 1}, {48, 2, 1, 4, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        TIEImageIO io;
        Load(io, TGAFile(2, 24, 2, 2, c.desc, px));
        ASSERT_FALSE(io.Aborting);
        TIEBitmap* b = io.IEBitmap();
        EXPECT_EQ(b->GetPixelRGB24(0, 0).b, c.tl);
        EXPECT_EQ(b->GetPixelRGB24(1, 0).b, c.tr);
        EXPECT_EQ(b->GetPixelRGB24(0, 1).b, c.bl);
        EXPECT_EQ(b->GetPixelRGB24(1, 1).b, c.br);
    }
    // A run of 10 starting 4 pixels before a row's end goes on in the next row.
    TIEImageIO io;
    // Type 11 is run-length grey, 8x2, top row first. 0x03 is a raw packet of 4 (1 2 3 4), 0x89 a
    // run of 10 nines (x 4..7 of row 0, then x 0..5 of row 1), and 0x01 a raw packet of 2 (5 6),
    // for 16 pixels in all.
    Load(io, TGAFile(11, 8, 8, 2, 32, {0x03, 1, 2, 3, 4, 0x89, 9, 0x01, 5, 6}));
    ASSERT_FALSE(io.Aborting);
    const uint8_t expect[16] = {1, 2, 3, 4, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 5, 6};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(io.IEBitmap()->GetPixelRGB24(i % 8, i / 8).r, expect[i]) << i;
    EXPECT_TRUE(io.Params->TGAGrayLevel);

    // Alpha goes with its pixel in a mirrored row; all-zero alpha gives no channel.
    TIEImageIO mirrored;
    // Descriptor 56 is mirrored, 8 alpha bits and top row first. The second stored pixel (blue 2,
    // alpha 200) must land at x 0 with its own alpha, and the first at x 1.
    Load(mirrored, TGAFile(2, 32, 2, 1, 16 + 8 + 32, {1, 1, 1, 10, 2, 2, 2, 200}));
    ASSERT_FALSE(mirrored.Aborting);
    ASSERT_TRUE(mirrored.IEBitmap()->HasAlphaChannel());
    EXPECT_EQ(mirrored.IEBitmap()->GetPixelRGB24(0, 0).b, 2);
    EXPECT_EQ(mirrored.IEBitmap()->GetAlpha(0, 0), 200);
    EXPECT_EQ(mirrored.IEBitmap()->GetAlpha(1, 0), 10);
    TIEImageIO clear;
    // Descriptor 8 declares alpha bits, yet with every alpha byte zero the bitmap gets no alpha
    // channel.
    Load(clear, TGAFile(2, 32, 2, 1, 8, {1, 1, 1, 0, 2, 2, 2, 0}));
    ASSERT_FALSE(clear.Aborting);
    EXPECT_FALSE(clear.IEBitmap()->HasAlphaChannel());
}

// Colour-map type 1, image type 1, 2x1 pixels of 8 bits. Entry i has blue i, since entries are
// stored blue first. Entries 0..5 fill indices 250..255, and 6..9 would need 256..259. Their bytes
// must still be skipped so the pixels 250 and 255 after the map are found, giving blue 0 and 5.
TEST(TGAReader, ColourMapEntriesPastTheTableAreSkipped) {
    // First entry 250, ten 24-bit entries: 250..255 land, the last four are passed over.
    std::vector<uint8_t> f(18, 0);
    f[1] = 1;
    f[2] = 1;
    ieio::PutLE16(&f[3], 250);
    ieio::PutLE16(&f[5], 10);
    f[7] = 24;
    ieio::PutLE16(&f[12], 2);
    ieio::PutLE16(&f[14], 1);
    f[16] = 8;
    f[17] = 32;
    for (int i = 0; i < 10; ++i) f.insert(f.end(), {static_cast<uint8_t>(i), 0, 0});
    f.insert(f.end(), {250, 255});
    TIEImageIO io;
    Load(io, f);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.IEBitmap()->GetPixelRGB24(0, 0).b, 0);
    EXPECT_EQ(io.IEBitmap()->GetPixelRGB24(1, 0).b, 5);
}

// Every case must abort with exactly this reason text. None may leave a bitmap of 1000 pixels or
// more, so the 65535 x 65535 header is refused before a bitmap of that size exists.
TEST(TGAReader, RefusesDamagedInput) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"image type 4", TGAFile(4, 24, 4, 4, 0, std::vector<uint8_t>(48, 1)), "TGA: image type 4 not supported"},
        {"zero width", TGAFile(2, 24, 0, 4, 0, std::vector<uint8_t>(48, 1)), "TGA: no pixels (0 x 4)"},
        {"huge sizes, few bytes", TGAFile(10, 24, 65535, 65535, 0, std::vector<uint8_t>(100, 0xFF)),
         "TGA: 65535 x 65535 pixels, more than the data holds"},
        {"rows cut short", TGAFile(2, 24, 4, 4, 0, std::vector<uint8_t>(20, 1)), "TGA: pixel data cut short"},
        {"packets cut short", TGAFile(10, 24, 4, 4, 0, {0x83, 1, 2, 3, 0x02}), "TGA: pixel data cut short"},
        {"run-length 1-bit rows", TGAFile(11, 1, 8, 2, 0, {0x81, 0xFF, 0x00}),
         "TGA: run-length data of 1-bit pixels not supported"},
        {"colour map cut short",
         [] {
             // Byte 5 is the low byte of the map length, so 200 entries of 24 bits need 600 bytes
             // while only 30 follow.
             auto f = TGAFile(1, 8, 2, 2, 0, {});
             f[1] = 1;
             f[5] = 200;
             f[7] = 24;
             f.insert(f.end(), 30, 0);
             return f;
         }(),
         "TGA: colour map cut short"},
        {"header cut short", std::vector<uint8_t>(10, 2), "TGA: header cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TIEImageIO io;
        Load(io, c.bytes);
        EXPECT_TRUE(io.Aborting);
        EXPECT_EQ(io.AbortReason.Text(), c.reason);
        // The width is widened to 64 bits first so the product cannot overflow int.
        EXPECT_LT(static_cast<int64_t>(io.IEBitmap()->Width()) * io.IEBitmap()->Height(), 1000);
    }
}

// Whether this ImageMagick skips a picture's image id: Debian 13's (7.1.1)
// reads the id as the first pixels. Asked of a 1 x 1 picture with a one-byte id.
bool ConvertSkipsTheImageId(const TempDir& tmp) {
    // Descriptor 32 puts the single row on top; the four data bytes are the id followed by the
    // pixel.
    std::vector<uint8_t> f = TGAFile(2, 24, 1, 1, 32, {'I', 0x30, 0x20, 0x10});
    f[0] = 1;  // the id: 'I'; the pixel, blue first: 0x30 0x20 0x10
    WriteAll(tmp / "id.tga", f);
    // With the id skipped, convert yields red 0x10, green 0x20, blue 0x30 and opaque alpha;
    // reading the id as a pixel gives other bytes.
    return DecodeWithConvert(tmp / "id.tga", tmp / "id") == std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF};
}

// A copy of one of our files with its image id taken out (our writer always
// writes one, of one NUL at least) and the footer's extension offset moved
// with it, for an ImageMagick that does not skip the id.
std::string WithoutImageId(const TempDir& tmp, const std::string& name) {
    std::vector<uint8_t> f = ReadAll(tmp / name);
    // Byte 0 is the id length; a file no longer than its header is treated as having none.
    const size_t id = f.size() > 18 ? f[0] : 0;
    // Editing needs the header, the whole id and a 26-byte footer; a shorter file is written back
    // unchanged.
    if (id > 0 && f.size() >= 18 + id + 26) {
        f[0] = 0;
        f.erase(f.begin() + 18, f.begin() + 18 + static_cast<std::ptrdiff_t>(id));
        uint8_t* foot = &f[f.size() - 26];
        // The 18 compared bytes are the 17 signature characters plus the literal's terminating
        // NUL.
        if (std::memcmp(foot + 8, "TRUEVISION-XFILE.", 18) == 0) {
            const uint32_t ext = ieio::LE32(foot);
            // The extension offset counts from the start of the file, so dropping id bytes before
            // it moves it down by id. An offset of 0 means no extension area and is smaller than
            // id, so it stays 0.
            if (ext >= id) ieio::PutLE32(foot, ext - static_cast<uint32_t>(id));
        }
    }
    const std::string out = "noid-" + name;
    WriteAll(tmp / out, f);
    return tmp / out;
}

// RLE is requested for the 4-bit and 1-bit cases, yet the expected types 1 and 3 are uncompressed.
// Descriptor 32 is top row first and 40 adds 8 alpha bits. 24- and 32-bit files must match the
// source exactly. 8-bit files must match convert's decoding of them. The 1-bit file must equal the
// source converted to ie1g. The 4-bit file must carry a 16-entry palette.
TEST(TGAWriter, OtherProgramsReadOurFiles) {
    REQUIRE_PROGRAM("convert", "imagemagick");
    REQUIRE_PROGRAM("tgatoppm", "netpbm");
    TempDir tmp;
    const bool skipsId = ConvertSkipsTheImageId(tmp);
    TIEBitmap src;
    FillPattern(src, 19, 13);
    TIEBitmap withAlpha;
    withAlpha.AssignImage(&src);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 19; ++x) withAlpha.SetAlpha(x, y, static_cast<uint8_t>(x * 13 + y));
    struct Case {
        const char* name;
        TIEBitmap* image;
        int bits, samples;
        bool compressed, grey;
        int type, depth, desc;
    } cases[] = {
        {"rgb.tga", &src, 8, 3, false, false, 2, 24, 32},     {"rgbrle.tga", &src, 8, 3, true, false, 10, 24, 32},
        {"alpha.tga", &withAlpha, 8, 3, true, false, 2, 32, 40}, {"pal.tga", &src, 8, 1, false, false, 1, 8, 32},
        {"palrle.tga", &src, 8, 1, true, false, 9, 8, 32},    {"grey.tga", &src, 8, 1, true, true, 11, 8, 32},
        {"pal4.tga", &src, 4, 1, true, false, 1, 4, 32},      {"bw.tga", &src, 1, 1, true, false, 3, 1, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIEImageIO io;
        io.SetAttachedBitmap(c.image);
        io.Params->BitsPerSample = c.bits;
        io.Params->SamplesPerPixel = c.samples;
        io.Params->TGACompressed = c.compressed;
        io.Params->TGAGrayLevel = c.grey;
        io.SaveToFile(tmp / c.name);
        ASSERT_FALSE(io.Aborting);
        auto f = ReadAll(tmp / c.name);
        ASSERT_GT(f.size(), 18u);
        EXPECT_EQ(f[2], c.type);
        EXPECT_EQ(f[16], c.depth);
        EXPECT_EQ(f[17], c.desc);
        const uint32_t ext = ieio::LE32(&f[f.size() - 26]);
        // Offset 494 within the 495-byte extension area is the attributes-type byte, so it must
        // lie inside the file.
        ASSERT_LT(ext + 494u, f.size());
        EXPECT_EQ(f[ext + 494], c.depth == 32 ? 3 : 0) << "the attributes type: a useful alpha, or none";
        TIEImageIO back;
        back.LoadFromFile(tmp / c.name);
        ASSERT_FALSE(back.Aborting);
        // The id-stripped copy is used only when convert would read the id as pixels.
        auto rgba = DecodeWithConvert(skipsId ? tmp / c.name : WithoutImageId(tmp, c.name), tmp / "d");
        // 1-bit and 4-bit pictures: neither ImageMagick nor netpbm reads them, so our own reading stands.
        if (c.depth >= 8) {
            EXPECT_EQ(CountDiffs(*back.IEBitmap(), rgba, 0, c.depth == 32), 0);
        }
        if (c.depth >= 24) {
            EXPECT_EQ(CountDiffs(*c.image, rgba, 0, c.depth == 32), 0);
        }
        if (c.depth == 1) {
            TIEBitmap bw;
            bw.AssignImage(&src);
            bw.ConvertTo(ie1g);
            EXPECT_TRUE(SameRGB(bw, *back.IEBitmap()));
        }
        if (c.depth == 4) {
            // Sixteen colours of the quantizer, the nearest to each pixel.
            EXPECT_EQ(io.Params->PaletteCount, 16);
            EXPECT_EQ(back.Params->PaletteCount, 16);
        }
        if (c.depth >= 8) {
            EXPECT_EQ(std::system(("tgatoppm '" + tmp / c.name + "' > '" + tmp / "n.ppm" + "' 2>/dev/null").c_str()), 0);
            EXPECT_EQ(CountDiffs(*back.IEBitmap(), DecodeWithConvert(tmp / "n.ppm", tmp / "d"), 0), 0);
        }
    }
}

// The picture is saved after 100 bytes of 0x5A, so the footer's extension offset must count from
// where the picture begins, not from the stream start. Gamma 2.2 must be stored as 22000/10000 at
// offsets 478 and 480. The author field keeps 40 characters and a NUL. The description becomes a
// 4-byte image id, "abc" plus NUL, and comes back with the NUL. The date survives to within a
// second.
TEST(TGAWriter, ExtensionAreaAndFooter) {
    TIEBitmap src;
    FillPattern(src, 6, 2);
    TIEImageIO io;
    io.SetAttachedBitmap(&src);
    io.Params->TGAGamma = 2.2;
    io.Params->TGAAspectRatio = 7.5;  // 75000 would not fit the 16-bit numerator
    io.Params->TGAAuthor = std::string(60, 'a');
    io.Params->TGAImageName = "job";
    io.Params->TGABackground = TRGB{3, 2, 1};
    // Adds 13:14:15 as a fraction of a day: 47655 / 86400.
    io.Params->TGADate = EncodeDate(2024, 2, 29) + (13 * 3600 + 14 * 60 + 15) / 86400.0;
    io.Params->TGADescription = "abc";
    TMemoryStream ms;
    std::vector<uint8_t> pad(100, 0x5A);
    ms.Write(pad.data(), 100);
    io.SaveToStreamTGA(ms);
    ASSERT_FALSE(io.Aborting);
    auto f = StreamBytes(ms, 100);
    ASSERT_GE(f.size(), 26u + 495u);
    const uint8_t* foot = &f[f.size() - 26];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(foot + 8), 17), "TRUEVISION-XFILE.");
    const uint32_t ext = ieio::LE32(foot);
    EXPECT_EQ(ext, f.size() - 26 - 495);  // counted from where the picture starts
    EXPECT_EQ(ieio::LE16(&f[ext + 478]), 22000);
    EXPECT_EQ(ieio::LE16(&f[ext + 480]), 10000);
    // The author field starts at offset 2 and has 41 bytes, so the 60 characters end at 40 and
    // byte 42 is the NUL.
    EXPECT_EQ(f[ext + 2 + 40], 0);
    EXPECT_EQ(f[0], 4);  // "abc" and its NUL

    ms.SetPosition(100);
    TIEImageIO back;
    back.LoadFromStreamTGA(ms);
    ASSERT_FALSE(back.Aborting);
    EXPECT_TRUE(SameRGB(src, *back.IEBitmap()));
    EXPECT_NEAR(back.Params->TGAGamma, 2.2, 1e-9);
    EXPECT_NEAR(back.Params->TGAAspectRatio, 7.5, 1e-3);
    EXPECT_EQ(back.Params->TGAAuthor, std::string(40, 'a'));
    EXPECT_EQ(back.Params->TGAImageName, "job");
    EXPECT_EQ(back.Params->TGABackground, (TRGB{3, 2, 1}));
    EXPECT_NEAR(back.Params->TGADate, io.Params->TGADate, 1.0 / 86400);
    EXPECT_EQ(back.Params->TGADescription, std::string("abc\0", 4));

    // Saving what was read adds no second NUL; an overlong description fits the length byte.
    TMemoryStream again;
    back.SaveToStreamTGA(again);
    // The description read back already ends in NUL, so the id stays 4 bytes rather than growing
    // to 5.
    EXPECT_EQ(static_cast<uint8_t*>(again.Memory())[0], 4);
    back.Params->TGADescription = std::string(300, 'd');
    TMemoryStream longer;
    back.SaveToStreamTGA(longer);
    ASSERT_FALSE(back.Aborting);
    // 300 characters are cut to 255, the most the one-byte id length holds, and the file still
    // reads back.
    EXPECT_EQ(static_cast<uint8_t*>(longer.Memory())[0], 255);
    longer.SetPosition(0);
    TIEImageIO third;
    third.LoadFromStreamTGA(longer);
    ASSERT_FALSE(third.Aborting);
    EXPECT_TRUE(SameRGB(src, *third.IEBitmap()));
}

TEST(TGAWriter, RunLengthRowsAndOtherPixelFormats) {
    TIEBitmap g;
    g.Allocate(6, 1, ieRGB24);
    const uint8_t v[6] = {5, 5, 5, 7, 8, 8};
    for (int x = 0; x < 6; ++x) g.SetPixelRGB24(x, 0, TRGB{v[x], v[x], v[x]});
    TIEImageIO io;
    io.SetAttachedBitmap(&g);
    io.Params->BitsPerSample = 8;
    io.Params->SamplesPerPixel = 1;
    io.Params->TGAGrayLevel = true;
    io.Params->TGACompressed = true;
    io.Params->TGADescription.clear();
    TMemoryStream ms;
    io.SaveToStreamTGA(ms);
    ASSERT_FALSE(io.Aborting);
    auto f = StreamBytes(ms);
    // Greys 5 5 5 7 8 8 become a run of 3 (130, value 5), a raw packet of one (0, value 7) and a
    // run of 2 (129, value 8). The cleared description still yields a one-byte id at offset 18, so
    // the row starts at 19.
    const std::vector<uint8_t> row = {130, 5, 0, 7, 129, 8};
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 19, f.begin() + 25), row);

    // A pixel format of no TGA layout is written from colour, not skipped.
    TIEBitmap grey8;
    grey8.Allocate(3, 2, ie8g);
    grey8.Fill(77);
    // Default parameters are passed and the abort flag belongs to this test, bypassing TIEImageIO.
    TIOParamsVals params(nullptr);
    std::atomic<bool> abort{false};
    TIEProgressRecord pr;
    pr.Aborting = &abort;
    TMemoryStream out;
    WriteTGAStream(out, &grey8, params, pr, nullptr);
    EXPECT_FALSE(abort);
    out.SetPosition(0);
    TIEImageIO back;
    back.LoadFromStreamTGA(out);
    ASSERT_FALSE(back.Aborting);
    // The ie8g value 77 must come back as grey colour 77, 77, 77.
    EXPECT_EQ(back.IEBitmap()->GetPixelRGB24(2, 1), (TRGB{77, 77, 77}));
}

// An input the fuzzer found: colour map entries of 255 bits each (32 bytes) once overran the
// entry buffer.
TEST(TGAReader, FuzzerFindings) {
    auto data = ReadAll(DataDir() + "fuzz/tga-wide-colour-map-entries.tga");
    ASSERT_FALSE(data.empty());
    TIEImageIO io;
    // OnFinishWork must fire exactly once for this input, whether the load succeeds or aborts.
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    io.LoadFromBuffer(data.data(), static_cast<int64_t>(data.size()), ioTGA);
    EXPECT_EQ(finished, 1);
}

// netpbm writes the picture's name into the image-ID field; one of 10 bytes makes the file
// start with the byte 10, as PCX files do. Content detection still finds the TGA.
TEST(TGAReader, TenByteImageIdIsNotTakenForPCX) {
    REQUIRE_PROGRAM("pamtotga", "netpbm");
    TempDir tmp;
    struct Case {
        const char* options;
        int colours;
    } cases[] = {{"-cmap", 4}, {"-cmap -norle", 16}, {"-rgb", 256}, {"-rgb -norle", 256}, {"-mono", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        TIEBitmap src;
        // The two-colour case passes through ppmtopgm and pgmtopbm so pamtotga -mono gets bitmap
        // input; the other cases pipe the colour file as it is.
        if (c.colours == 2) {
            src.Allocate(19, 6, ieRGB24);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 19; ++x)
                    src.SetPixelRGB24(x, y, (x * y + x) % 3 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
        } else if (c.colours == 256) {
            FillPattern(src, 19, 6);
        } else {
            FillFewColours(src, 19, 6, c.colours);
        }
        WritePPM(tmp / "src.ppm", src);
        const std::string file = tmp / "named.bin";
        const std::string pre =
            c.colours == 2 ? "ppmtopgm '" + tmp / "src.ppm" + "' | pgmtopbm | " : "cat '" + tmp / "src.ppm" + "' | ";
        ASSERT_EQ(
            std::system((pre + "pamtotga -name=tenletters " + c.options + " > '" + file + "' 2>/dev/null").c_str()), 0);
        const auto bytes = ReadAll(file);
        ASSERT_GT(bytes.size(), 18u);
        // The name "tenletters" gives an id length of 10, so the file starts with the byte 10.
        ASSERT_EQ(bytes[0], 10);
        TIEMemStream ms(bytes.data(), static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(FindStreamFormat(ms), ioTGA);
        TIEImageIO io;
        // The .bin name gives no format hint, so the automatic load depends on content detection.
        io.LoadFromFileAuto(file);
        ASSERT_FALSE(io.Aborting);
        EXPECT_EQ(io.Params->FileType, ioTGA);
        EXPECT_TRUE(SameRGB(src, *io.IEBitmap()));
    }
}
