/*
 * Checks the ICO and CUR reader and writer against files from other programs and against small
 * icons built byte by byte. MakeIcon builds a one-entry icon from a palette and ready-padded rows,
 * and AsCursor turns any icon file into a cursor by setting the type and every entry's hot spot.
 * CountIconDiffs compares a loaded bitmap with RGBA dumps, ignoring the colour of fully
 * transparent pixels. DecodeWithWinicontopam and DecodeWithConvert give other programs' readings
 * of saved files. Tests that need those programs skip through REQUIRE_PROGRAM when the programs
 * are absent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/bitmaps/iemask.h"
#include "imaging/bitmaps/iesupport.h"
#include "imaging/io/ieico.h"
#include "imaging/io/ieimageio.h"
#include "imaging/io/ieioutil.h"
#include "imaging/processing/resample.h"
#include "iotest_util.h"
#include "require_tool.h"

using namespace iotest;

// Registers IOStartup so that gtest sets it up before any test here runs.
static auto* const kEnv = ::testing::AddGlobalTestEnvironment(new IOStartup);

namespace {

// Pixels against RGBA rows: transparent ones only by their alpha, the others by colour.
int CountIconDiffs(TIEBitmap& b, const std::vector<uint8_t>& rgba) {
    // A dump of the wrong size returns -1 instead of reading out of range, so an EXPECT_EQ against
    // 0 fails. For example, a 16 x 16 icon needs exactly 1024 bytes.
    if (rgba.size() != static_cast<size_t>(b.Width()) * b.Height() * 4) return -1;
    int diffs = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * b.Width() + x) * 4];
            // A bitmap without alpha counts as fully opaque, so any dump pixel with an alpha below
            // 255 counts as a difference.
            const uint8_t a = b.HasAlphaChannel() ? b.GetAlpha(x, y) : 255;
            if (a != p[3]) {
                ++diffs;
                // An alpha mismatch counts once, and the colour is then not compared.
                continue;
            }
            TRGB c = b.GetPixelRGB(x, y);
            // Here a equals p[3], so colour is skipped only for fully transparent pixels. Partly
            // transparent pixels are still compared by colour.
            if (p[3] != 0 && (c.r != p[0] || c.g != p[1] || c.b != p[2])) ++diffs;
        }
    return diffs;
}

// An icon file as a cursor: type 2 and a hot spot in every entry.
std::vector<uint8_t> AsCursor(std::vector<uint8_t> f, int hx, int hy) {
    // Byte 2 is the low byte of the little-endian type field at offsets 2..3 of the six-byte
    // header.
    f[2] = 2;
    // The entry count is read from bytes 4..5. Entries are 16 bytes each from offset 6, and the
    // hot spot goes into each entry's bytes 4..5 and 6..7. f is taken by value, so the caller's
    // bytes stay unchanged.
    for (int i = 0; i < ieio::LE16(&f[4]); ++i) {
        ieio::PutLE16(&f[6 + i * 16 + 4], hx);
        ieio::PutLE16(&f[6 + i * 16 + 6], hy);
    }
    return f;
}

// A one-entry icon of a bitmap at Bits with the given table and index rows (bottom first).
std::vector<uint8_t> MakeIcon(int w, int h, int bits, int colours, const std::vector<uint8_t>& table,
                              const std::vector<uint8_t>& xorRows, const std::vector<uint8_t>& andRows) {
    // The six-byte header holds reserved 0, type 1 and an entry count of 1, each as a
    // little-endian 16-bit value.
    std::vector<uint8_t> f = {0, 0, 1, 0, 1, 0};
    std::vector<uint8_t> e(16, 0);
    e[0] = static_cast<uint8_t>(w);
    e[1] = static_cast<uint8_t>(h);
    // The entry's bytes 4..7 stay zero, so the entry itself gives no bit count. Only the bitmap
    // header at offset 14 does.
    e[2] = static_cast<uint8_t>(colours);
    std::vector<uint8_t> ih(40, 0);
    ieio::PutLE32(&ih[0], 40);
    ieio::PutLE32(&ih[4], w);
    // The header height counts the XOR rows and the AND mask rows together, hence h * 2.
    ieio::PutLE32(&ih[8], h * 2);
    ieio::PutLE16(&ih[12], 1);
    ieio::PutLE16(&ih[14], bits);
    // The entry's size field covers the 40-byte header, the table and both row sets. For the 8 x 1
    // one-bit icon used below that is 40 + 8 + 4 + 4 = 56. The rows are stored as given, so
    // callers pass them already padded to four bytes.
    ieio::PutLE32(&e[8], static_cast<uint32_t>(40 + table.size() + xorRows.size() + andRows.size()));
    // The data starts at offset 22: the 6-byte header plus the single 16-byte entry.
    ieio::PutLE32(&e[12], 22);
    f.insert(f.end(), e.begin(), e.end());
    f.insert(f.end(), ih.begin(), ih.end());
    f.insert(f.end(), table.begin(), table.end());
    f.insert(f.end(), xorRows.begin(), xorRows.end());
    f.insert(f.end(), andRows.begin(), andRows.end());
    return f;
}

// netpbm's decoding of image Index of an icon as 8-bit RGBA rows; empty when it failed.
std::vector<uint8_t> DecodeWithWinicontopam(const std::string& File, int Index, const std::string& Out) {
    const std::string cmd =
        "winicontopam -image=" + std::to_string(Index) + " '" + File + "' > '" + Out + "' 2>/dev/null";
    // A non-zero exit status gives an empty result.
    if (std::system(cmd.c_str()) != 0) return {};
    const auto b = ReadAll(Out);
    const std::string text(b.begin(), b.end());
    // The PAM header ends at "ENDHDR\n", and only fields found before that point are used.
    const size_t end = text.find("ENDHDR\n");
    auto field = [&](const char* Name) {
        const size_t p = text.find(std::string(Name) + " ");
        // A field that is missing, or found only at or after the header end, reads as 0.
        return p < end ? std::atoi(text.c_str() + p + std::strlen(Name) + 1) : 0;
    };
    const int w = field("WIDTH"), h = field("HEIGHT");
    // Only four-channel output with a maxval of 255 is accepted, so a non-empty result is always
    // 8-bit RGBA.
    if (end == std::string::npos || field("DEPTH") != 4 || field("MAXVAL") != 255) return {};
    // Seven is the length of "ENDHDR\n", so the pixels start right after it.
    const size_t at = end + 7;
    // A body shorter than w * h * 4 bytes gives an empty result. For example, a 24 x 24 image
    // needs 2304 bytes.
    if (b.size() < at + static_cast<size_t>(w) * h * 4) return {};
    return std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(at),
                                b.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(w) * h * 4));
}

void Load(TIEImageIO& io, const std::vector<uint8_t>& f, TIOFormatCode code) {
    io.LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), code);
}

}  // namespace

TEST(ICOReader, FilesOfOtherPrograms) {
    struct Case {
        const char* file;
        int index, size;
        const char* rgba;
    } cases[] = {
        {"ico_im.ico", 0, 256, "ico_im.ico.0.rgba"}, {"ico_im.ico", 1, 32, "ico_im.ico.1.rgba"},
        {"ico_im.ico", 2, 16, "ico_im.ico.2.rgba"},  {"ico_nb1.ico", 0, 16, "ico_nb1.ico.rgba"},
        {"ico_nb4.ico", 0, 16, "ico_nb4.ico.rgba"},  {"ico_nb8.ico", 0, 16, "ico_nb8.ico.rgba"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.index));
        TIEImageIO io;
        // The index picks which directory entry of the file is decoded.
        io.Params->ICOImageIndex = c.index;
        io.LoadFromFile(DataDir() + c.file);
        ASSERT_FALSE(io.Aborting);
        EXPECT_EQ(io.Params->FileType, ioICO);
        EXPECT_EQ(io.IEBitmap()->Width(), c.size);
        EXPECT_EQ(CountIconDiffs(*io.IEBitmap(), ReadAll(DataDir() + c.rgba)), 0);

        TIEImageIO hdr;
        hdr.Params->ICOImageIndex = c.index;
        // The header-only read with the same index must report the size of that same entry.
        hdr.ParamsFromFile(DataDir() + c.file);
        EXPECT_EQ(hdr.Params->FileType, ioICO);
        EXPECT_EQ(hdr.Params->Width, c.size);
        EXPECT_EQ(hdr.Params->Height, c.size);
    }
    TIEImageIO io;
    io.LoadFromFile(DataDir() + "ico_im.ico");
    // The directory of ico_im.ico lists three images. The first one is 256 pixels wide when loaded
    // (see the case above), yet its size slot reads 0, as the directory byte holds it. All unused
    // slots stay 0.
    const int sizes[16] = {0, 32, 16};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(io.Params->ICOSizes[i].cx, sizes[i]) << i;
        EXPECT_EQ(io.Params->ICOBitCounts[i], i < 3 ? 32 : 0) << i;
    }
}

TEST(ICOReader, CursorsAreIconsWithAHotSpot) {
    TempDir tmp;
    struct Case {
        const char* file;
        int index;
        const char* rgba;
    } cases[] = {{"ico_nb1.ico", 0, "ico_nb1.ico.rgba"},
                 {"ico_nb4.ico", 0, "ico_nb4.ico.rgba"},
                 {"ico_nb8.ico", 0, "ico_nb8.ico.rgba"},
                 {"ico_im.ico", 1, "ico_im.ico.1.rgba"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each source icon is rewritten as a cursor with hot spot (5, 7) and saved under a .cur
        // name.
        WriteAll(tmp / "x.cur", AsCursor(ReadAll(DataDir() + c.file), 5, 7));
        EXPECT_EQ(FindFileFormat(tmp / "x.cur", true), ioCUR);
        TIEImageIO io;
        // Cursors take their entry from CURImageIndex. ICOImageIndex is not set here.
        io.Params->CURImageIndex = c.index;
        io.LoadFromFile(tmp / "x.cur");
        ASSERT_FALSE(io.Aborting);
        EXPECT_EQ(io.Params->FileType, ioCUR);
        EXPECT_EQ(io.Params->CURXHotSpot, 5);
        EXPECT_EQ(io.Params->CURYHotSpot, 7);
        EXPECT_TRUE(io.IEBitmap()->HasAlphaChannel());  // cursors always have one
        EXPECT_EQ(CountIconDiffs(*io.IEBitmap(), ReadAll(DataDir() + c.rgba)), 0);
    }
    // A 4-bit cursor that says two colours still looks up all sixteen table entries.
    std::vector<uint8_t> table(64, 0);
    table[15 * 4 + 2] = 200;  // entry 15: red 200
    // A 2 x 1 four-bit image: the XOR row 0xF0 gives pixel 0 index 15 and pixel 1 index 0. The
    // zero AND row leaves both opaque. The entry's colour count says 2.
    auto f = AsCursor(MakeIcon(2, 1, 4, 2, table, {0xF0, 0, 0, 0}, {0, 0, 0, 0}), 0, 0);
    ieio::PutLE16(&f[6 + 6], 0);
    TIEImageIO io;
    Load(io, f, ioCUR);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.IEBitmap()->GetPixelRGB24(0, 0), (TRGB{0, 0, 200}));
    // The palette follows the bit depth, not the entry's colour count of 2.
    EXPECT_EQ(io.Params->PaletteCount, 16);
}

TEST(ICOReader, BackgroundBitmapFilesAndIndices) {
    // 1-bit: the left half transparent; a white background shows it white.
    const std::vector<uint8_t> bw = {0, 0, 0, 0, 255, 255, 255, 0};
    const std::vector<uint8_t> xorRows = {0x00, 0, 0, 0};  // 8 pixels, all black
    // A set AND bit marks a transparent pixel, so 0xF0 clears pixels 0..3 and keeps pixels 4..7
    // opaque.
    const std::vector<uint8_t> andRows = {0xF0, 0, 0, 0};
    auto f = MakeIcon(8, 1, 1, 2, bw, xorRows, andRows);
    for (bool white : {true, false}) {
        SCOPED_TRACE(white);
        TIEImageIO io;
        io.Params->ICOBackground = white ? TRGB{255, 255, 255} : TRGB{0, 0, 255};
        Load(io, f, ioICO);
        ASSERT_FALSE(io.Aborting);
        TIEBitmap* b = io.IEBitmap();
        EXPECT_EQ(b->PixelFormat(), ie1g);
        // Transparent pixel (0, 0) takes the background colour: the white one gives 1, the other
        // one gives 0.
        EXPECT_EQ(b->GetPixel1(0, 0), white);
        // Pixel 5 is opaque, so it keeps its black XOR value whatever the background.
        EXPECT_FALSE(b->GetPixel1(5, 0));
        EXPECT_EQ(b->GetAlpha(0, 0), 0);
        EXPECT_EQ(b->GetAlpha(5, 0), 255);
    }
    // A file that starts with "BM" is read as a bitmap file.
    auto bmp = ReadAll(DataDir() + "bmp24.bmp");
    TIEImageIO b;
    // The buffer is loaded with the ICO code, yet it must decode as the BMP it is.
    Load(b, bmp, ioICO);
    ASSERT_FALSE(b.Aborting);
    EXPECT_EQ(CountDiffs(*b.IEBitmap(), ReadAll(DataDir() + "bmp24.bmp.rgba"), 0), 0);
    // An image that is not in the file is a failure.
    TIEImageIO missing;
    // ico_im.ico holds images 0..2, so index 3 is out of range, and the reason names both the
    // index and the count.
    missing.Params->ICOImageIndex = 3;
    missing.LoadFromFile(DataDir() + "ico_im.ico");
    EXPECT_TRUE(missing.Aborting);
    EXPECT_EQ(missing.AbortReason.Text(), "ICO: no image 3 among 3");
    // A 32-bit icon whose alpha is all 255 has no alpha channel.
    std::vector<uint8_t> px = {1, 2, 3, 255, 4, 5, 6, 255};
    TIEImageIO opaque;
    Load(opaque, MakeIcon(2, 1, 32, 0, {}, px, {}), ioICO);
    ASSERT_FALSE(opaque.Aborting);
    EXPECT_FALSE(opaque.IEBitmap()->HasAlphaChannel());
    EXPECT_EQ(opaque.IEBitmap()->GetPixelRGB24(1, 0), (TRGB{4, 5, 6}));
}

TEST(ICOReader, RefusesDamagedInput) {
    const std::vector<uint8_t> bw = {0, 0, 0, 0, 255, 255, 255, 0};
    // The reference icon is 78 bytes: header 6, entry 16, bitmap header 40, table 8, XOR rows 4
    // and AND rows 4.
    auto good = MakeIcon(8, 1, 1, 2, bw, {0, 0, 0, 0}, {0, 0, 0, 0});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"data offset past the end",
         [&] {
             auto f = good;
             // The entry's bytes 12..15 hold the data offset, and 100000 is far past the 78-byte
             // file.
             ieio::PutLE32(&f[6 + 12], 100000);
             return f;
         }(),
         "ICO: image offset past the end of the file"},
        {"no bit count anywhere",
         [&] {
             auto f = good;
             // Both the entry's colour count and the bitmap header's bit count are zeroed, so no
             // depth can be found anywhere.
             f[6 + 2] = 0;
             ieio::PutLE16(&f[22 + 14], 0);
             return f;
         }(),
         "ICO: 0-bit images not supported"},
        {"rows cut short", std::vector<uint8_t>(good.begin(), good.end() - 6), "ICO: image data cut short"},
        {"directory cut short", std::vector<uint8_t>(good.begin(), good.begin() + 14), "ICO: directory cut short"},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 5), "ICO: header cut short"},
        {"bitmap header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 22 + 39),
         "ICO: bitmap header cut short"},
        {"huge header sizes, few bytes",
         [&] {
             auto f = good;
             // The entry's size bytes are zeroed, and the header claims 60000 x 60000 (120000 rows
             // counting the mask) while the data stays only a few bytes long.
             f[6] = 0;
             f[7] = 0;
             ieio::PutLE32(&f[22 + 4], 60000);
             ieio::PutLE32(&f[22 + 8], 120000);
             return f;
         }(),
         "ICO: image data cut short"},
        {"16 bits per pixel",
         [&] {
             auto f = good;
             ieio::PutLE16(&f[22 + 14], 16);
             return f;
         }(),
         "ICO: 16-bit images not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TIEImageIO io;
        Load(io, c.bytes, ioICO);
        EXPECT_TRUE(io.Aborting);
        EXPECT_EQ(io.AbortReason.Text(), c.reason);
        // Whichever check fails, the bitmap left behind must stay under 100000 pixels, so nothing
        // is allocated from the sizes a header claims.
        EXPECT_LT(static_cast<int64_t>(io.IEBitmap()->Width()) * io.IEBitmap()->Height(), 100000);
    }
}

TEST(ICOWriter, OtherProgramsReadOurFiles) {
    REQUIRE_PROGRAM("convert", "imagemagick");
    REQUIRE_PROGRAM("winicontopam", "netpbm");
    TempDir tmp;
    TIEBitmap src;
    // A 40 x 40 pattern whose ten left columns are fully transparent and whose other columns are
    // fully opaque.
    FillPattern(src, 40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) src.SetAlpha(x, y, x < 10 ? 0 : 255);
    TIEImageIO io;
    io.SetAttachedBitmap(&src);
    const TIOICOSize sizes[5] = {{48, 48}, {32, 32}, {16, 16}, {24, 24}, {20, 20}};
    const int bits[5] = {8, 4, 1, 24, 32};
    // Only the first five slots get a size and a depth. The rest are zeroed, so the file must hold
    // exactly five images.
    for (int i = 0; i < 16; ++i) {
        io.Params->ICOSizes[i] = i < 5 ? sizes[i] : TIOICOSize{};
        io.Params->ICOBitCounts[i] = i < 5 ? bits[i] : 0;
    }
    io.SaveToFile(tmp / "out.ico");
    ASSERT_FALSE(io.Aborting);
    auto f = ReadAll(tmp / "out.ico");
    ASSERT_EQ(ieio::LE16(&f[4]), 5);
    EXPECT_EQ(f[6 + 2], 255);       // 8-bit entry: colour count 255
    EXPECT_EQ(f[6 + 16 + 2], 16);   // 4-bit entry
    // Offset 6 + 48 is entry 3, whose bytes 6..7 hold its bit count of 24.
    EXPECT_EQ(ieio::LE16(&f[6 + 48 + 6]), 24);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        TIEImageIO back;
        back.Params->ICOImageIndex = i;
        back.LoadFromFile(tmp / "out.ico");
        ASSERT_FALSE(back.Aborting);
        EXPECT_EQ(back.IEBitmap()->Width(), sizes[i].cx);
        // The depth is read back as bits per sample times samples per pixel, for example 8 x 3 =
        // 24.
        EXPECT_EQ(back.Params->BitsPerSample * back.Params->SamplesPerPixel, bits[i]);
        auto rgba = DecodeWithConvert(tmp / "out.ico", tmp / "d", i);
        // 1-bit images: ImageMagick shows the mask's pixels black, we show the background.
        if (bits[i] != 1) {
            EXPECT_EQ(CountIconDiffs(*back.IEBitmap(), rgba), 0);
        }
        if (bits[i] >= 24) {
            // Lossless depths keep the resampled image: compare with our own resampling.
            TIEBitmap expect;
            expect.Allocate(sizes[i].cx, sizes[i].cy, ieRGB24);
            // The expected picture is the source resampled into RGB24 at the entry's size with
            // rfFastLinear, and it must match the loaded image exactly.
            ResampleBitmap(&src, &expect, rfFastLinear);
            int diffs = 0;
            for (int y = 0; y < sizes[i].cy; ++y)
                for (int x = 0; x < sizes[i].cx; ++x)
                    if (!(expect.GetPixelRGB(x, y) == back.IEBitmap()->GetPixelRGB(x, y))) ++diffs;
            EXPECT_EQ(diffs, 0);
        }
    }
    // winicontopam must decode every image of the file with exit status 0.
    EXPECT_EQ(iotest::Run("winicontopam -allimages '" + tmp / "out.ico" + "'"), 0);
}

TEST(ICOWriter, ColumnsDefaultDepthAndAbort) {
    // Two colours in alternate columns survive the 4-bit packing.
    TIEBitmap stripes;
    // Columns alternate between two colours, so any shift in the four-bit packing would swap
    // neighbours.
    stripes.Allocate(16, 16, ieRGB24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) stripes.SetPixelRGB24(x, y, x % 2 ? TRGB{0, 0, 250} : TRGB{250, 0, 0});
    TIEImageIO io;
    io.SetAttachedBitmap(&stripes);
    io.Params->ICOSizes[0] = {16, 16};
    io.Params->ICOBitCounts[0] = 4;
    TMemoryStream ms;
    io.SaveToStreamICO(ms);
    ASSERT_FALSE(io.Aborting);
    // The stream is rewound so that the reader starts at the header.
    ms.SetPosition(0);
    TIEImageIO back;
    back.LoadFromStreamICO(ms);
    ASSERT_FALSE(back.Aborting);
    EXPECT_TRUE(SameRGB(stripes, *back.IEBitmap()));

    // A 1-bit image at the default depth gives an 8-bit entry.
    TIEBitmap bw;
    // A white 16 x 16 one-bit image with one black pixel. No sizes or depths are set, so the
    // writer's defaults apply.
    bw.Allocate(16, 16, ie1g);
    bw.Fill(1);
    bw.SetPixel1(3, 3, false);
    TIEImageIO one;
    one.SetAttachedBitmap(&bw);
    TMemoryStream m1;
    one.SaveToStreamICO(m1);
    ASSERT_FALSE(one.Aborting);
    m1.SetPosition(0);
    TIEImageIO b1;
    b1.LoadFromStreamICO(m1);
    ASSERT_FALSE(b1.Aborting);
    EXPECT_EQ(b1.Params->BitsPerSample, 8);
    // The default entry is 64 pixels wide, a factor of 4, so source pixel (3, 3) covers (12..15,
    // 12..15), and (13, 13) lies inside it.
    EXPECT_EQ(b1.IEBitmap()->Width(), 64);
    // (The quantizer's grey ramp ends at 254.)
    EXPECT_GE(b1.IEBitmap()->GetPixelRGB(0, 0).r, 254);
    EXPECT_EQ(b1.IEBitmap()->GetPixelRGB(13, 13).r, 0);

    // An abort after the first image: the header counts only what was written.
    TIEImageIO ab;
    ab.SetAttachedBitmap(&stripes);
    // Three 24-bit entries are requested, so a complete save would count 3.
    for (int i = 0; i < 3; ++i) {
        ab.Params->ICOSizes[i] = {16, 16};
        ab.Params->ICOBitCounts[i] = 24;
    }
    ab.OnProgress = [&](TObject*, int p) {
        // The stop is set at the first report above 0, so only the first image is finished.
        if (p > 0) ab.Aborting = true;
    };
    TMemoryStream m2;
    ab.SaveToStreamICO(m2);
    EXPECT_TRUE(ab.Aborting);
    EXPECT_EQ(ab.AbortReason.Text(), "");  // a stop asked for is no failure with a reason
    auto bytes = static_cast<uint8_t*>(m2.Memory());
    // The entry count at bytes 4..5 is 1, not the 3 requested.
    EXPECT_EQ(ieio::LE16(bytes + 4), 1);
    m2.SetPosition(0);
    TIEImageIO b2;
    b2.LoadFromStreamICO(m2);
    // The stream as written still loads as a whole icon holding the first image.
    EXPECT_FALSE(b2.Aborting);
    EXPECT_TRUE(SameRGB(stripes, *b2.IEBitmap()));
}

// Saved icons keep their transparency for other programs: a 32-bit image its graded alpha,
// 8- and 4-bit images their AND mask, at the picture's own size and resampled.
TEST(ICOWriter, TransparencyReadByOtherPrograms) {
    REQUIRE_PROGRAM("convert", "imagemagick");
    REQUIRE_PROGRAM("winicontopam", "netpbm");
    TempDir tmp;
    // 24 x 24: the left third clear, the middle third graded, the right third opaque.
    TIEBitmap src;
    FillPattern(src, 24, 24);
    // Alpha is 0 for x < 8, (x - 8) * 30 + 15 for x from 8 to 15 (15, 45, ... 225, so x = 10 gives
    // 75), and 255 from x = 16 on.
    auto alphaAt = [](int x) { return x < 8 ? 0 : x < 16 ? (x - 8) * 30 + 15 : 255; };
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) src.SetAlpha(x, y, static_cast<uint8_t>(alphaAt(x)));
    struct Case {
        const char* what;
        std::vector<TIOICOSize> sizes;
        std::vector<int32_t> bits;
    } cases[] = {
        {"32-bit at its own size", {{24, 24}}, {32}},
        {"8-bit at its own size", {{24, 24}}, {8}},
        {"three images", {{24, 24}, {48, 48}, {12, 12}}, {32, 8, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TIEImageIO io;
        io.SetAttachedBitmap(&src);
        // All 16 slots are written, so the sizes and depths of an earlier case never carry over.
        for (int i = 0; i < 16; ++i) {
            io.Params->ICOSizes[i] = i < static_cast<int>(c.sizes.size()) ? c.sizes[i] : TIOICOSize{};
            io.Params->ICOBitCounts[i] = i < static_cast<int>(c.bits.size()) ? c.bits[i] : 0;
        }
        const std::string file = tmp / "out.ico";
        io.SaveToFile(file);
        ASSERT_FALSE(io.Aborting);
        EXPECT_TRUE(src.HasAlphaChannel());  // the caller's picture keeps its alpha
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            SCOPED_TRACE(i);
            // scale is the source width, which maps output columns back to source columns.
            const int w = c.sizes[i].cx, h = c.sizes[i].cy, scale = 24;
            const auto im = DecodeWithConvert(file, tmp / "im", static_cast<int>(i));
            const auto nb = DecodeWithWinicontopam(file, static_cast<int>(i), tmp / "nb.pam");
            ASSERT_EQ(im.size(), static_cast<size_t>(w) * h * 4);
            // Both programs must have decoded the image at its full size before the pixels are
            // compared.
            ASSERT_EQ(nb.size(), im.size());
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The source column under this pixel's centre, away from the edges of the thirds.
                    const double sx = (x + 0.5) * scale / w;
                    const int third = static_cast<int>(sx) / 8;
                    const double inThird = sx - third * 8;
                    const size_t k = (static_cast<size_t>(y) * w + x) * 4 + 3;
                    // Pixels within 1.5 source columns of a third's edge are skipped, since
                    // resampling mixes the neighbouring thirds there.
                    if (inThird < 1.5 || inThird > 6.5) continue;
                    int want;
                    if (third == 0)
                        want = 0;
                    else if (third == 2)
                        want = 255;
                    else if (c.bits[i] != 32)
                        want = 0;  // an AND mask: anything not opaque is clear
                    else if (w == scale)
                        want = alphaAt(x);
                    else
                        want = -1;  // graded and resampled: between the neighbours
                    // The expectation is checked against both decoders, and each decoder's
                    // mismatch counts separately.
                    for (uint8_t got : {im[k], nb[k]}) {
                        if (want >= 0 && got != want) ++wrong;
                        // For resampled graded alpha only the range is checked: anything below 15
                        // or above 240 counts as wrong.
                        if (want < 0 && (got < 15 || got > 240)) ++wrong;
                    }
                    // Where the alpha is whole, both programs see the colour we wrote.
                    if (c.bits[i] == 32 && w == scale && want == 255) {
                        const TRGB p = src.GetPixelRGB(x, y);
                        // k - 3 to k - 1 are the red, green and blue bytes of the same pixel in
                        // ImageMagick's dump.
                        if (im[k - 3] != p.r || im[k - 2] != p.g || im[k - 1] != p.b) ++wrong;
                    }
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}
