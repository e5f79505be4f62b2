/*
 * Tests the PDF writer in four ways. First, the object layout and image placement of one page
 * written to memory. Second, the filter chosen for each compression code on a two-tone picture.
 * Third, that files written with each compression are read back by poppler's tools and by
 * Ghostscript. Fourth, the lower-level stream functions, for several pages and for refusals.
 * External programs run through the shell, with their standard output and error captured in files
 * of a temporary directory, and each tool is first demanded through REQUIRE_PROGRAM.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/bitmaps/iesupport.h"
#include "imaging/io/ieimageio.h"
#include "imaging/io/iepdfwriter.h"
#include "iotest_util.h"

using namespace iotest;

// Registers IOStartup as a global test environment; gtest takes ownership of it and runs its setup
// before the first test of this binary.
static auto* const kEnv = ::testing::AddGlobalTestEnvironment(new IOStartup);

namespace {

std::string StreamText(TMemoryStream& ms) {
    // The length comes from Size(), not from a terminator, so binary image data inside the PDF is
    // kept whole and the text searches below can run past it.
    return std::string(static_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
}

// A command's standard output and error.
std::string Capture(const std::string& cmd, const TempDir& tmp, std::string* err = nullptr) {
    const std::string out = tmp / "out.txt", e = tmp / "err.txt";
    // The exit status is ignored: a missing or failing tool shows up only as unexpected text in
    // the captured output or error.
    std::system((cmd + " > '" + out + "' 2> '" + e + "'").c_str());
    auto o = ReadAll(out);
    if (err) {
        auto v = ReadAll(e);
        *err = std::string(v.begin(), v.end());
    }
    return std::string(o.begin(), o.end());
}

// The value of a "Name: value" line of pdfinfo.
std::string Field(const std::string& Info, const std::string& Name) {
    std::istringstream in(Info);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(Name + ":", 0) == 0) {
            std::string v = line.substr(Name.size() + 1);
            // Drops the padding pdfinfo puts after the colon, e.g. "Pages:           1" gives "1".
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
    // Empty when no line carries the name, which makes the caller's EXPECT_EQ fail with the full
    // output shown.
    return {};
}

}  // namespace

TEST(PDFWriter, DocumentStructure) {
    TIEBitmap src;
    FillPattern(src, 1190, 842);
    TIEImageIO io;
    io.SetAttachedBitmap(&src);
    TMemoryStream ms;
    io.SaveToStreamPDF(ms);
    ASSERT_FALSE(io.Aborting);
    const std::string t = StreamText(ms);
    // The header must begin at byte 0 of the stream.
    EXPECT_EQ(t.rfind("%PDF-1.4\n", 0), 0u);
    // Exactly seven objects are expected; the trailer's /Size counts object 0 as well, hence 8.
    EXPECT_NE(t.find("7 0 obj"), std::string::npos);
    EXPECT_EQ(t.find("8 0 obj"), std::string::npos);
    EXPECT_NE(t.find("/Size 8"), std::string::npos);
    // The drawing matrix scales the image to 595 x 421 units, half of its 1190 x 842 pixels, and
    // lifts it by 421 before the XObject /lm1 is painted.
    EXPECT_NE(t.find("q\n595 0 0 421 0 421 cm\n/lm1 Do\nQ"), std::string::npos);
    EXPECT_NE(t.find("/ColorSpace /DeviceRGB"), std::string::npos);
    // With default parameters the samples go out as uncompressed RGB, with no filter at all.
    EXPECT_EQ(t.find("/Filter"), std::string::npos);
    // Every text empty: the information dictionary holds the creation date alone.
    const size_t info = t.find("7 0 obj");
    // The search starts at object 7, the information dictionary, so a title elsewhere in the file
    // would not count.
    EXPECT_EQ(t.find("/Title", info), std::string::npos);
    EXPECT_NE(t.find("/CreationDate (D:", info), std::string::npos);
}

TEST(PDFWriter, OneBitEncodingsAndParameters) {
    struct Case {
        int compression;
        const char* expect;
        int after;
    } cases[] = {{2, "/K -1", 2}, {3, "/K 1", 3}, {4, "/K 1", 3}, {7, "/K -1", 7}, {1, "/RunLengthDecode", 1},
                 {5, "/LZWDecode", 5}, {0, "/BitsPerComponent 1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compression);
        TIEImageIO io;
        io.SetAttachedBitmap(&TwoTone());
        io.Params->PDFCompression = static_cast<uint8_t>(c.compression);
        TMemoryStream ms;
        io.SaveToStreamPDF(ms);
        ASSERT_FALSE(io.Aborting);
        EXPECT_NE(StreamText(ms).find(c.expect), std::string::npos);
        EXPECT_EQ(io.Params->PDFCompression, c.after);
        // Whatever the compression, the two-tone picture is written at one bit per sample.
        EXPECT_EQ(io.Params->BitsPerSample, 1);
    }
}

TEST(PDFWriter, PopplerReadsOurFiles) {
    for (const char* Tool : {"pdfinfo", "pdfimages", "pdftoppm"}) REQUIRE_PROGRAM(Tool, "poppler-utils");
    REQUIRE_PROGRAM("gs", "ghostscript");
    REQUIRE_PROGRAM("convert", "imagemagick");
    TempDir tmp;
    TIEBitmap colour;
    FillPattern(colour, 45, 31);
    struct Case {
        const char* name;
        TIEBitmap* image;
        int compression;
        const char* encoding;  // pdfimages -list
        bool lossless;
    } cases[] = {
        {"raw.pdf", &colour, 0, "image", true},      {"lzw.pdf", &colour, 5, "image", true},
        {"jpeg.pdf", &colour, 4, "jpeg", false},     {"bw-raw.pdf", &TwoTone(), 0, "image", true},
        {"bw-rle.pdf", &TwoTone(), 1, "image", true}, {"bw-g4.pdf", &TwoTone(), 2, "ccitt", true},
        {"bw-g3.pdf", &TwoTone(), 3, "ccitt", true}, {"bw-lzw.pdf", &TwoTone(), 5, "image", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.image->Width(), h = c.image->Height();
        TIEImageIO io;
        io.SetAttachedBitmap(c.image);
        io.Params->PDFCompression = static_cast<uint8_t>(c.compression);
        // Paper size equals the pixel size, so the page measures w x h points, as the "Page size"
        // check below expects.
        io.Params->PDFPaperWidth = w;
        io.Params->PDFPaperHeight = h;
        io.Params->PDFTitle = "Test page";
        io.Params->PDFAuthor = "Tessaro";
        io.SaveToFile(tmp / c.name);
        ASSERT_FALSE(io.Aborting);
        std::string err;
        const std::string info = Capture("pdfinfo '" + tmp / c.name + "'", tmp, &err);
        EXPECT_EQ(err, "");
        EXPECT_EQ(Field(info, "Pages"), "1") << info;
        EXPECT_EQ(Field(info, "Title"), "Test page");
        EXPECT_EQ(Field(info, "Author"), "Tessaro");
        EXPECT_EQ(Field(info, "Page size"), std::to_string(w) + " x " + std::to_string(h) + " pts");
        const std::string list = Capture("pdfimages -list '" + tmp / c.name + "'", tmp, &err);
        EXPECT_EQ(err, "");
        std::istringstream rows(list);
        std::string line, enc;
        // The first two lines of pdfimages -list are the column heads and a rule; the third
        // describes the only image.
        std::getline(rows, line);
        std::getline(rows, line);
        std::getline(rows, line);
        std::istringstream cols(line);
        std::string skip;
        // After nine reads, skip holds the ninth column, the encoding name.
        for (int i = 0; i < 9; ++i) cols >> skip;  // page num type width height color comp bpc enc
        enc = skip;
        EXPECT_EQ(enc, c.encoding) << list;
        // The image taken out of the file, and the page rendered at 72 dpi: by poppler (which
        // smooths images, so only its size is checked) and by Ghostscript (pixel for pixel).
        ASSERT_EQ(iotest::Run("pdfimages -png '" + tmp / c.name + "' '" + tmp / "img" + "'"), 0);
        auto extracted = DecodeWithConvert(tmp / "img-000.png", tmp / "d");
        Capture("pdftoppm -r 72 '" + tmp / c.name + "' '" + tmp / "page" + "'", tmp, &err);
        EXPECT_EQ(err, "");
        // Poppler smooths images, so its 72 dpi page is only checked for holding w x h pixels of
        // four bytes each.
        EXPECT_EQ(DecodeWithConvert(tmp / "page-1.ppm", tmp / "d").size(), static_cast<size_t>(w) * h * 4);
        if (c.lossless) {
            EXPECT_EQ(CountDiffs(*c.image, extracted, 0), 0);
        } else {
            ASSERT_EQ(extracted.size(), static_cast<size_t>(w) * h * 4);
        }
        ASSERT_EQ(iotest::Run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r72 -sOutputFile='" + tmp / "gs.ppm" +
                              "' '" + tmp / c.name + "'"),
                  0);
        auto rendered = DecodeWithConvert(tmp / "gs.ppm", tmp / "d");
        if (c.lossless) {
            EXPECT_EQ(CountDiffs(*c.image, rendered, 0), 0);
        } else {
            // JPEG: the page shows what the extracted image holds.
            ASSERT_EQ(rendered.size(), extracted.size());
            int far = 0;
            // Counts samples that differ by more than 3 between Ghostscript's page and the image
            // taken out of the file.
            for (size_t i = 0; i < rendered.size(); ++i) far += std::abs(rendered[i] - extracted[i]) > 3;
            EXPECT_EQ(far, 0);
        }
    }
}

TEST(PDFWriter, SeveralPagesAndFailures) {
    REQUIRE_PROGRAM("pdfinfo", "poppler-utils");
    TempDir tmp;
    TIEBitmap a;
    FillPattern(a, 30, 20);
    // Drives the writer functions directly: they report failure by setting the abort flag and
    // reason that the progress record points to.
    TIOParamsVals p(nullptr);
    TIEProgressRecord pr;
    std::atomic<bool> abort{false};
    TIEAbortReason why;
    pr.Aborting = &abort;
    pr.AbortReason = &why;
    // Pages are added in order to the state from OpenPDFStream; ClosePDFStream takes the state by
    // move and writes the whole document into ms.
    auto state = OpenPDFStream();
    AddPDFImagePage(*state, &a, p, pr);
    AddPDFImagePage(*state, &TwoTone(), p, pr);
    AddPDFImagePage(*state, &a, p, pr);
    TMemoryStream ms;
    ClosePDFStream(std::move(state), ms, p);
    ASSERT_FALSE(abort);
    const std::string t = StreamText(ms);
    WriteAll(tmp / "three.pdf", std::vector<uint8_t>(t.begin(), t.end()));
    std::string err;
    const std::string info = Capture("pdfinfo '" + tmp / "three.pdf" + "'", tmp, &err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(Field(info, "Pages"), "3") << info;
    // Image XObjects are numbered per page, so the third page draws /lm3.
    EXPECT_NE(t.find("/lm3 Do"), std::string::npos);

    // An empty bitmap makes no page and no document.
    TIEBitmap empty;
    TMemoryStream none;
    abort = false;
    WritePDFStream(none, &empty, p, pr);
    EXPECT_TRUE(abort);
    EXPECT_EQ(why.Text(), "PDF: a page needs a one-bit or 24-bit picture");
    // An aborted write leaves the stream without a single byte.
    EXPECT_EQ(none.Size(), 0);
    // Without any LZW compressor an LZW image cannot be made.
    const TTIFFLZWCompFunc saved = DefaultTIFFLZWCompressor;
    DefaultTIFFLZWCompressor = nullptr;
    p.TIFFLZWCompressor = nullptr;
    p.PDFCompression = 5;
    abort = false;
    why.Clear();
    TMemoryStream lzw;
    WritePDFStream(lzw, &a, p, pr);
    DefaultTIFFLZWCompressor = saved;
    EXPECT_TRUE(abort);
    EXPECT_EQ(why.Text(), "PDF: no LZW encoder");
}
