/*
 * Exercises TIEImageIO's JPEG reading and writing from end to end: decoding files from another
 * encoder, native pixel formats, row placement in memory and temporary-file storage, automatic
 * scaling, resolution, the search for the start marker, damaged input, colour spaces, markers, ICC
 * profile chunks, stream headers and EXIF data. The helpers encode a bitmap to bytes, fill a
 * smooth gradient and measure the worst channel difference, and most tests build on them. Each
 * test creates its own readers and writers, so no state passes between tests apart from the global
 * environment registered before any of them runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "imaging/bitmaps/ieicc.h"
#include "imaging/io/ieimageio.h"
#include "imaging/io/iejpeg.h"
#include "iotest_util.h"

using namespace iotest;

// Google Test takes ownership of the environment; the static pointer exists only so that the
// registration runs during static initialisation.
static auto* const kEnv = ::testing::AddGlobalTestEnvironment(new IOStartup);

namespace {

// The target bitmap is set before the callback runs, so the callback edits this writer's own
// Params. A failed save is only flagged with EXPECT, and whatever bytes the stream holds are still
// returned.
std::vector<uint8_t> SaveJPEG(TIEBitmap& b, const std::function<void(TIOParamsVals&)>& setup) {
    TIEImageIO w;
    w.SetTargetBitmap(&b);
    setup(*w.Params);
    TMemoryStream ms;
    w.SaveToStreamJPEG(ms);
    EXPECT_FALSE(w.Aborting);
    return Bytes(ms);
}

// A smooth image: JPEG keeps it within a few levels.
void Smooth(TIEBitmap& b, int32_t w, int32_t h) {
    // Red rises with x, green rises with y and blue stays at 128. For example, at w = 203 the last
    // column x = 202 gets 202*255/203 = 253, so no channel reaches 255 inside the image.
    b.Allocate(w, h, ieRGB24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixelRGB24(x, y, TRGB{static_cast<uint8_t>(x * 255 / w), static_cast<uint8_t>(y * 255 / h), 128});
}

// Walks a's dimensions, so b must be at least as large as a. It returns the largest absolute
// difference on any channel, or 0 when a is empty.
int MaxDiff(TIEBitmap& a, TIEBitmap& b) {
    int m = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x) {
            TRGB p = a.GetPixelRGB(x, y), q = b.GetPixelRGB(x, y);
            // The subtraction happens after promotion to int, so a negative difference stays
            // negative until std::abs turns it positive.
            m = std::max({m, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    return m;
}

}  // namespace

TEST(JPEGReader, FilesWrittenByImageMagick) {
    // Each case lists the file and the samples per pixel, colour-space code and progressive flag
    // that loading it must report.
    struct Case {
        const char* file;
        int spp, colorSpace;
        bool progressive;
    } cases[] = {{"jpeg420.jpg", 3, 2, false},
                 {"jpeggrey.jpg", 1, 1, false},
                 {"jpegprog.jpg", 3, 2, true},
                 {"jpegcmyk.jpg", 4, 4, false}};  // the codec stores CMYK input as YCCK
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TIEImageIO io;
        io.LoadFromFile(DataDir() + c.file);
        ASSERT_FALSE(io.Aborting);
        // Without native pixel format every file, grey and four-channel ones included, decodes to
        // RGB24.
        EXPECT_EQ(io.IEBitmap()->PixelFormat(), ieRGB24);
        EXPECT_EQ(io.Params->SamplesPerPixel, c.spp);
        EXPECT_EQ(io.Params->JPEGColorSpace, c.colorSpace);
        EXPECT_EQ(io.Params->JPEGProgressive, c.progressive);
        EXPECT_EQ(io.Params->Width, 13);
        // Two decoders of the same library: equal up to rounding.
        EXPECT_EQ(CountDiffs(*io.IEBitmap(), ReadAll(DataDir() + std::string(c.file) + ".rgba"), 2), 0);
    }
}

// With native pixel format the grey file stays 8-bit grey and the four-channel file stays CMYK.
// The same reader is reused, so the second load replaces the first.
TEST(JPEGReader, NativeGreyAndCMYK) {
    TIEImageIO io;
    io.SetNativePixelFormat(true);
    io.LoadFromFile(DataDir() + "jpeggrey.jpg");
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie8g);
    io.LoadFromFile(DataDir() + "jpegcmyk.jpg");
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ieCMYK);
}

// Rows are decoded straight into the bitmap, several at a time where its storage
// allows: every row lands in its place in memory and in a temporary file alike,
// and grey read as colour repeats the native grey sample in all three channels.
TEST(JPEGReader, RowsLandInTheirPlaceInEveryStorage) {
    TIEBitmap src;
    // 203 x 157 are odd sizes, so the right and bottom edges end in partial 8 x 8 blocks.
    Smooth(src, 203, 157);
    for (bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        // Colour-space code 1 is the one the grey test file reported above.
        auto file = SaveJPEG(src, [&](TIOParamsVals& p) {
            p.JPEGQuality = 95;
            if (grey) p.JPEGColorSpace = 1;
        });
        // Captures the encoded bytes by reference and decodes them into a bitmap whose storage
        // location the caller chose beforehand.
        auto load = [&](TIEBitmap& into, bool native) {
            TIEImageIO io;
            io.SetTargetBitmap(&into);
            io.SetNativePixelFormat(native);
            io.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), ioJPEG);
            EXPECT_FALSE(io.Aborting);
        };
        TIEBitmap inMemory, inFile;
        inMemory.SetLocation(ieMemory);
        inFile.SetLocation(ieTempFile);
        // With a minimum file size of 0 the temporary-file location holds even for this small
        // bitmap, which the check after loading confirms.
        inFile.MinFileSize = 0;
        load(inMemory, false);
        load(inFile, false);
        ASSERT_EQ(inFile.Location(), ieTempFile);
        ASSERT_EQ(inMemory.PixelFormat(), ieRGB24);
        ASSERT_EQ(inFile.PixelFormat(), ieRGB24);
        ASSERT_EQ(inMemory.Height(), 157);
        int differing = 0;
        // Compares exactly one RGB24 row of 203*3 bytes per scanline and counts each row that
        // differs, so storage layouts can't mask a misplaced row.
        for (int32_t y = 0; y < 157; ++y)
            differing += std::memcmp(inMemory.Scanline(y), inFile.Scanline(y), 203 * 3) != 0;
        EXPECT_EQ(differing, 0);
        if (!grey) {
            // Only the colour pass is compared with the source; the grey pass is checked against
            // luma instead.
            EXPECT_LE(MaxDiff(inMemory, src), 6);
            continue;
        }
        TIEBitmap native;
        native.SetLocation(ieMemory);
        // The same grey file is loaded again, this time as 8-bit native grey.
        load(native, true);
        ASSERT_EQ(native.PixelFormat(), ie8g);
        int wrong = 0, far = 0;
        for (int32_t y = 0; y < 157; ++y) {
            const uint8_t* g = native.Scanline(y);
            const uint8_t* c = inMemory.Scanline(y);
            for (int32_t x = 0; x < 203; ++x) {
                // Every one of the three channels must equal the native grey sample.
                wrong += c[x * 3] != g[x] || c[x * 3 + 1] != g[x] || c[x * 3 + 2] != g[x];
                const TRGB p = src.GetPixelRGB(x, y);
                // Integer BT.601 luma of the source. For example, r=127, g=63, b=128 gives
                // (37973+36981+14592)/1000 = 89, and the decoded grey must lie within 6 of that.
                far += std::abs(g[x] - (p.r * 299 + p.g * 587 + p.b * 114) / 1000) > 6;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(far, 0);
    }
}

TEST(JPEGReader, ScalingResolutionAndStartSearch) {
    TIEBitmap b;
    Smooth(b, 320, 240);
    // 320 x 240 at 96 dpi in both directions.
    auto file = SaveJPEG(b, [](TIOParamsVals& p) { p.SetDpiX(96); p.SetDpiY(96); });
    struct Case {
        int reqW, reqH, denom, outW, outH;
    } cases[] = {{40, 30, 8, 40, 30}, {41, 30, 4, 80, 60}, {300, 300, 1, 320, 240}};
    for (const auto& c : cases) {
        TIEImageIO io;
        io.Params->JPEGScale = 0;
        io.Params->Width = c.reqW;
        io.Params->Height = c.reqH;
        io.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), ioJPEG);
        EXPECT_EQ(io.Params->JPEGScaleUsed, c.denom);
        EXPECT_EQ(io.IEBitmap()->Width(), c.outW);
        EXPECT_EQ(io.IEBitmap()->Height(), c.outH);
        // Whatever scale is used, the original width and the resolution are still reported.
        EXPECT_EQ(io.Params->OriginalWidth, 320);
        EXPECT_EQ(io.Params->DpiX, 96);
    }
    // Dots per centimetre: 118 give 299 dpi, 100 give 254.
    for (auto [dens, dpi] : {std::pair{118, 299}, std::pair{100, 254}}) {
        auto f = file;
        // The JFIF APP0 segment follows SOI (2), the marker (2) and the length (2). Byte 13 is the
        // units field, where 2 means dots per centimetre, and bytes 14 to 17 hold the X and Y
        // densities big-endian. 118 * 2.54 = 299.72 is expected as 299, so the fraction is
        // dropped.
        ASSERT_EQ(0, std::memcmp(&f[6], "JFIF", 4));
        f[13] = 2;
        f[14] = 0, f[15] = static_cast<uint8_t>(dens), f[16] = 0, f[17] = static_cast<uint8_t>(dens);
        TIEImageIO io;
        // Only parameters are read. The temporary stream lives until the end of the full
        // expression.
        io.ParamsFromStreamFormat(*std::make_unique<TIEMemStream>(f.data(), static_cast<int64_t>(f.size())), ioJPEG);
        EXPECT_EQ(io.Params->DpiX, dpi);
    }
    // Up to 99 bytes of other data before the image are passed over; 100 are too many.
    for (auto [pad, ok] : {std::pair{99, true}, std::pair{100, false}}) {
        // Leading 'x' bytes go before the SOI marker. A successful load leaves the abort reason
        // empty.
        std::vector<uint8_t> f(static_cast<size_t>(pad), 'x');
        f.insert(f.end(), file.begin(), file.end());
        TIEImageIO io;
        io.LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), ioJPEG);
        EXPECT_EQ(io.Aborting, !ok) << pad;
        EXPECT_EQ(io.AbortReason.Text(), ok ? "" : "JPEG: no start of image marker") << pad;
    }
}

TEST(JPEGReader, DamagedInput) {
    TIEBitmap b;
    Smooth(b, 64, 64);
    auto file = SaveJPEG(b, [](TIOParamsVals&) {});
    // Cut inside the scan: what arrived is decoded (the codec fills the rest,
    // with warnings) and the load says it was cut short.
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * 2 / 3));
    // Keeps the first two thirds of the file, which ends inside the entropy-coded scan.
    TIEImageIO io;
    io.LoadFromBuffer(cut.data(), static_cast<int64_t>(cut.size()), ioJPEG);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.AbortReason.Text(), "JPEG: image data cut short");
    EXPECT_GT(io.Params->JPEGWarningCount, 0);
    // The bitmap keeps its full 64-row height even though the data stopped early.
    EXPECT_EQ(io.IEBitmap()->Height(), 64);
    // Cut inside the header: a codec error, reported through the flag.
    std::vector<uint8_t> head(file.begin(), file.begin() + 40);
    // The same reader is reused on 40 bytes, which end inside the header.
    io.LoadFromBuffer(head.data(), static_cast<int64_t>(head.size()), ioJPEG);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.AbortReason.Text(), "JPEG: JPEG datastream contains no image");  // the codec's words
    // JPEGMessageText maps codec message codes to text: an unknown code such as 9999 yields
    // "Corrupted", and a valid code yields something else.
    EXPECT_EQ(std::string(JPEGMessageText(9999)), "Corrupted");
    EXPECT_NE(std::string(JPEGMessageText(1)), "Corrupted");
}

TEST(JPEGWriter, RoundTripsAndColourSpaces) {
    TIEBitmap b;
    Smooth(b, 48, 32);
    // For each colour-space code, the reader must report the same code the writer was given.
    for (int cs : {2, 0, 3, 4}) {
        SCOPED_TRACE(cs);
        auto f = SaveJPEG(b, [&](TIOParamsVals& p) {
            p.JPEGQuality = 95;
            p.JPEGColorSpace = static_cast<uint8_t>(cs);
        });
        TIEImageIO io;
        io.LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), ioJPEG);
        ASSERT_FALSE(io.Aborting);
        EXPECT_EQ(io.Params->JPEGColorSpace, cs);
        // The tolerance of 12 covers quality 95 on this 48 x 32 gradient.
        EXPECT_LE(MaxDiff(b, *io.IEBitmap()), 12);
        std::string s(f.begin(), f.end());
        // JFIF allows only YCbCr and grey: the others carry only the Adobe marker.
        EXPECT_EQ(s.find("JFIF") != std::string::npos, cs == 2);
    }
    // A grey progressive save at default quality; the load must report one sample and the
    // progressive flag.
    auto g = SaveJPEG(b, [](TIOParamsVals& p) { p.JPEGColorSpace = 1; p.JPEGProgressive = true; });
    TIEImageIO io;
    io.LoadFromBuffer(g.data(), static_cast<int64_t>(g.size()), ioJPEG);
    EXPECT_EQ(io.Params->SamplesPerPixel, 1);
    EXPECT_TRUE(io.Params->JPEGProgressive);
    // An image the codec refuses: its exception reaches the caller, nothing leaks.
    TIEBitmap wide;
    // 70000 columns exceed the widest image the codec accepts. Fill(0) gives the pixels defined
    // values.
    wide.Allocate(70000, 1, ieRGB24);
    wide.Fill(0);
    TIEImageIO w;
    w.SetTargetBitmap(&wide);
    TMemoryStream ms;
    // The exception propagates to the caller, but the writer has already set Aborting and recorded
    // the codec's message.
    EXPECT_THROW(w.SaveToStreamJPEG(ms), EIEJpegException);
    EXPECT_TRUE(w.Aborting);
    EXPECT_EQ(w.AbortReason.Text(), "JPEG: Maximum supported image dimension is ? pixels");  // the codec's
}

TEST(JPEGWriter, MarkersSurviveAndIPTCIsWritten) {
    TIEBitmap b;
    Smooth(b, 16, 16);
    auto f = SaveJPEG(b, [](TIOParamsVals& p) {
        // AddMarker takes a marker code, the data and its length. 12 is the length of "menu
        // preview" without a terminator.
        p.JPEGMarkers.AddMarker(254, "menu preview", 12);
        p.JPEGMarkers.AddMarker(238, "Adobe-ish", 9);  // never written: the codec writes its own
        p.IPTCInfo.AddItem(2, 5, 5, "Title");
    });
    TIEImageIO io;
    io.LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), ioJPEG);
    auto& m = io.Params->JPEGMarkers;
    int com = m.IndexOf(254);
    ASSERT_GE(com, 0);
    // The marker data carries no terminator, so the string is built from exactly 12 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.GetMarkerData(com)), 12), "menu preview");
    EXPECT_LT(m.IndexOf(238), 0);
    EXPECT_LT(m.IndexOf(224), 0);  // the JFIF header is not kept as a marker
    // The single IPTC item written must come back as the only item, with its text intact.
    ASSERT_EQ(io.Params->IPTCInfo.GetCount(), 1);
    EXPECT_EQ(io.Params->IPTCInfo.GetItemString(0), "Title");
}

TEST(JPEGReader, ICCProfileChunksInAnyOrderAndBadChunksIgnored) {
    // 900 bytes following (i*7+3) mod 256, for example raw[37] = 262 mod 256 = 6, split into three
    // chunks of 300.
    std::vector<uint8_t> raw(900);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7 + 3);
    size_t third = raw.size() / 3;
    // Chunk layout: "ICC_PROFILE" with its terminating nul (12 bytes), the chunk number, the chunk
    // count, then the payload.
    auto chunk = [&](uint8_t num, uint8_t count, size_t from, size_t len) {
        std::vector<uint8_t> d(12 + 2 + len);
        std::memcpy(d.data(), "ICC_PROFILE", 12);
        d[12] = num;
        d[13] = count;
        std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(from), len, d.begin() + 14);
        return d;
    };
    TIEBitmap b;
    Smooth(b, 8, 8);
    auto f = SaveJPEG(b, [&](TIOParamsVals& p) {
        auto c0 = chunk(0, 3, 0, 10);  // number 0: no such chunk
        p.JPEGMarkers.AddMarker(226, c0.data(), static_cast<uint16_t>(c0.size()));
        p.JPEGMarkers.AddMarker(226, "ICC_PROFILE", 12);  // too short for a chunk header
        auto c3 = chunk(3, 3, 2 * third, raw.size() - 2 * third);
        auto c1 = chunk(1, 3, 0, third);
        auto c2 = chunk(2, 3, third, third);
        // Valid chunks are stored in the order 3, 1, 2, so the reader must order them by number
        // and not by position.
        for (auto* c : {&c3, &c1, &c2}) p.JPEGMarkers.AddMarker(226, c->data(), static_cast<uint16_t>(c->size()));
    });
    TIEMemStream ms(f.data(), static_cast<int64_t>(f.size()));
    TIOParamsVals p(nullptr);
    // After the call the stream is at 0, as it was before.
    ReadJPEGICCProfile(ms, p);
    EXPECT_EQ(ms.Position(), 0);
    ASSERT_NE(p.ColorProfile, nullptr);
    // The two bad chunks contribute nothing, and 300+300+300 bytes reassemble into the original.
    EXPECT_EQ(p.ColorProfile->RawProfile(), raw);
}

TEST(JPEGStreams, HeaderOffsetsAndLength) {
    TIEBitmap b;
    Smooth(b, 24, 16);
    TIEImageIO w;
    w.SetTargetBitmap(&b);
    // With stream headers on, the writer puts a header before the JPEG data. It starts at the
    // current position (offset 4, after "lead") and the JPEG data begins at offset 16.
    w.StreamHeaders = true;
    TMemoryStream ms;
    ms.WriteBuffer("lead", 4);
    w.SaveToStreamJPEG(ms);
    // The tail written after the image checks that reading stops at the image's end.
    const int64_t end = ms.Position();
    ms.WriteBuffer("tail data", 9);
    auto all = Bytes(ms);
    EXPECT_EQ(0, std::memcmp(&all[4], "JFIF\0\0\0\0", 8));
    // Format detection starts at the header, not at the start of the stream.
    ms.SetPosition(4);
    EXPECT_EQ(FindStreamFormat(ms), ioJPEG);
    TIEImageIO r;
    r.LoadFromStream(ms);
    EXPECT_FALSE(r.Aborting);
    EXPECT_EQ(r.IEBitmap()->Width(), 24);
    // Loading consumes exactly the header and JPEG data and leaves the stream just before "tail
    // data".
    EXPECT_EQ(ms.Position(), end);
    // The measured length of the data after the header ends with its EOI.
    TIEMemStream m2(all.data() + 16, end - 16);
    EXPECT_EQ(MeasureJPEGStreamLength(m2), end - 16);
    // The thumbnail request on data that starts inside a stream still finds the image.
    TIEImageIO t;
    // This image has no EXIF thumbnail, so the thumbnail request still yields the 24-pixel-wide
    // image.
    t.Params->SetGetExifThumbnail(true);
    ms.SetPosition(16);
    t.LoadFromStreamJPEG(ms);
    EXPECT_FALSE(t.Aborting);
    EXPECT_EQ(t.IEBitmap()->Width(), 24);
}

TEST(JPEGWriter, ImageMagickReadsWhatWeWrite) {
    REQUIRE_PROGRAM("convert", "imagemagick");
    TempDir dir;
    TIEBitmap b;
    Smooth(b, 40, 24);
    TIEImageIO io;
    io.SetTargetBitmap(&b);
    io.Params->JPEGQuality = 90;
    io.SaveToFile(dir / "w.jpg");
    ASSERT_FALSE(io.Aborting);
    TIEImageIO back;
    back.LoadFromFile(dir / "w.jpg");
    // Not one pixel may differ by more than 2 from the external decoder's result.
    EXPECT_EQ(CountDiffs(*back.IEBitmap(), DecodeWithConvert(dir / "w.jpg", dir / "t"), 2), 0);
}

TEST(JPEGExif, FieldsAndThumbnailRoundTrip) {
    TIEBitmap b;
    Smooth(b, 160, 120);
    TIEImageIO w;
    w.SetTargetBitmap(&b);
    w.Params->HasEXIFData = true;
    w.Params->ExifMake = "Tessaro";
    w.Params->ExifModel = "Menu";
    w.Params->ExifExposureBiasValue = -0.5;
    w.Params->ExifISOSpeedRatings[0] = 200;
    w.Params->ExifDateTimeOriginal = "2026:12:10 12:00:00";
    w.Params->SetExifOrientation(1);
    // The writer's Params own the thumbnail through the unique_ptr, and it is filled as a 40 x 30
    // gradient.
    w.Params->ExifThumbnail = std::make_unique<TIEBitmap>();
    Smooth(*w.Params->ExifThumbnail, 40, 30);
    TMemoryStream ms;
    w.SaveToStreamJPEG(ms);
    ASSERT_FALSE(w.Aborting);
    auto bytes = Bytes(ms);

    TIEImageIO r;
    r.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioJPEG);
    ASSERT_FALSE(r.Aborting);
    EXPECT_TRUE(r.Params->HasEXIFData);
    EXPECT_EQ(r.Params->ExifMake, "Tessaro");
    EXPECT_EQ(r.Params->ExifModel, "Menu");
    EXPECT_DOUBLE_EQ(r.Params->ExifExposureBiasValue, -0.5);
    EXPECT_EQ(r.Params->ExifISOSpeedRatings[0], 200);
    EXPECT_EQ(r.Params->ExifDateTimeOriginal, "2026:12:10 12:00:00");
    ASSERT_NE(r.Params->ExifThumbnail, nullptr);
    EXPECT_EQ(r.Params->ExifThumbnail->Width(), 40);
    EXPECT_EQ(r.IEBitmap()->Width(), 160);

    // The thumbnail instead of the image, also for data that starts inside a stream.
    std::vector<uint8_t> shifted(37, 'x');
    // 37 junk bytes go in front, and the stream is positioned at 37, so the thumbnail must be
    // located relative to the JPEG's start.
    shifted.insert(shifted.end(), bytes.begin(), bytes.end());
    TIEImageIO t;
    t.Params->SetGetExifThumbnail(true);
    TIEMemStream s2(shifted.data(), static_cast<int64_t>(shifted.size()));
    s2.SetPosition(37);
    t.LoadFromStreamJPEG(s2);
    EXPECT_FALSE(t.Aborting);
    EXPECT_EQ(t.IEBitmap()->Width(), 40);
    EXPECT_EQ(t.IEBitmap()->Height(), 30);

    REQUIRE_PROGRAM("identify", "imagemagick");
    TempDir dir;
    WriteAll(dir / "exif.jpg", bytes);
    // identify prints Make and DateTimeOriginal separated by '|' into the file o and discards
    // stderr; the single quotes protect the paths.
    std::string cmd = "identify -format '%[EXIF:Make]|%[EXIF:DateTimeOriginal]' '" + (dir / "exif.jpg") + "' > '" + (dir / "o") + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto o = ReadAll(dir / "o");
    EXPECT_EQ(std::string(o.begin(), o.end()), "Tessaro|2026:12:10 12:00:00");
}

TEST(JPEGExif, ResolutionFromExifWhenJFIFSaysOneToOne) {
    TIEBitmap b;
    Smooth(b, 16, 16);
    TIEImageIO w;
    w.SetTargetBitmap(&b);
    // A density of 1:1 in JFIF leaves the reader to take the resolution from the EXIF fields
    // instead.
    w.Params->SetDpiX(1);  // JFIF density 1:1
    w.Params->SetDpiY(1);
    w.Params->HasEXIFData = true;
    w.Params->ExifXResolution = 72;
    w.Params->ExifYResolution = 72;
    TMemoryStream ms;
    w.SaveToStreamJPEG(ms);
    auto bytes = Bytes(ms);
    TIEImageIO r;
    r.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioJPEG);
    EXPECT_EQ(r.Params->DpiX, 72);
    EXPECT_EQ(r.Params->DpiY, 72);
}

TEST(JPEGExif, MakerNoteTravelsWithItsData) {
    // A maker note of two entries: a SHORT inline and an 8-byte ASCII value behind the directory.
    std::vector<uint8_t> note = {2, 0,
                                 1, 0, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0,
                                 2, 0, 2, 0, 8, 0, 0, 0, 26, 0, 0, 0,
                                 'v', 'e', 'r', 's', 'i', 'o', 'n', 0};
    TIEBitmap b;
    Smooth(b, 16, 16);
    TIEImageIO w;
    w.SetTargetBitmap(&b);
    w.Params->HasEXIFData = true;
    // Inside the note, 26 = 2 + 2*12 is the offset just past the two-entry directory, where the
    // eight ASCII bytes sit. Entry one has type 3 and keeps its value 7 inline.
    w.Params->ExifMakerNote.Data->WriteBuffer(note.data(), static_cast<int64_t>(note.size()));
    TMemoryStream ms;
    w.SaveToStreamJPEG(ms);
    // The second JPEG is appended after the first. The reader starts at 0 and reads only the
    // first.
    w.SaveToStreamJPEG(ms);  // the record's own note is not changed by a save
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(w.Params->ExifMakerNote.Data->Memory()),
                                   static_cast<uint8_t*>(w.Params->ExifMakerNote.Data->Memory()) + note.size()),
              note);
    ms.SetPosition(0);
    TIEImageIO r;
    r.LoadFromStreamJPEG(ms);
    ASSERT_FALSE(r.Aborting);
    auto& h = r.Params->ExifMakerNote;
    ASSERT_EQ(h.Entries.size(), 2u);
    EXPECT_EQ(h.Entries[0].Tag, 1);
    // The inline SHORT sits in the low 16 bits of the value field.
    EXPECT_EQ(h.Entries[0].ValueOrOffset & 0xFFFF, 7u);
    // Only the bounds are asserted, not the offset's value: it may differ from 26 once it refers
    // to the reader's copy of the note data.
    const uint32_t off = h.Entries[1].ValueOrOffset;
    ASSERT_LE(off + 8, h.Data->Size());
    EXPECT_EQ(std::string(static_cast<const char*>(h.Data->Memory()) + off), "version");
}
