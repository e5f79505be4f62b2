// The fax page coder that the PDF and PostScript writers share, read back by
// Ghostscript and poppler: what they decode must be the picture, pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/io/ieimageio.h"
#include "iotest_util.h"
#include "require_tool.h"

using namespace iotest;

static auto* const kEnv = ::testing::AddGlobalTestEnvironment(new IOStartup);

namespace {

// A binary PBM (P4, 1 = black) as rows of 0 (black) and 1 (white), every Step-th pixel
// from Step / 2 on; empty when it is not one.
std::vector<std::vector<uint8_t>> ReadPBM(const std::string& File, long Step = 1) {
    const std::vector<uint8_t> d = ReadAll(File);
    size_t at = 0;
    auto number = [&]() {
        while (at < d.size() && (std::isspace(d[at]) || d[at] == '#')) {
            if (d[at] == '#')
                while (at < d.size() && d[at] != '\n') ++at;
            else
                ++at;
        }
        long v = 0;
        while (at < d.size() && std::isdigit(d[at])) v = v * 10 + (d[at++] - '0');
        return v;
    };
    if (d.size() < 2 || d[0] != 'P' || d[1] != '4') return {};
    at = 2;
    const long w = number(), h = number();
    ++at;  // the one white-space character before the data
    const size_t rowBytes = static_cast<size_t>(w + 7) / 8;
    if (w <= 0 || h <= 0 || d.size() < at + rowBytes * static_cast<size_t>(h)) return {};
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(h / Step),
                                           std::vector<uint8_t>(static_cast<size_t>(w / Step)));
    for (long y = 0; y < h / Step; ++y)
        for (long x = 0; x < w / Step; ++x) {
            const long sx = x * Step + Step / 2, sy = y * Step + Step / 2;
            rows[y][x] = (d[at + sy * rowBytes + sx / 8] >> (7 - sx % 8)) & 1 ? 0 : 1;
        }
    return rows;
}

// Pixels where the decoded rows differ from the bitmap (all of them when the sizes differ).
long Differences(TIEBitmap& Bitmap, const std::vector<std::vector<uint8_t>>& Rows) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (Rows.size() != static_cast<size_t>(h) || Rows[0].size() != static_cast<size_t>(w))
        return static_cast<long>(w) * h;
    long diffs = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) diffs += Rows[y][x] != (Bitmap.GetPixel1(x, y) ? 1 : 0);
    return diffs;
}

// Runs and edges that reach every code of the coder: long runs with make-up codes
// (past 1792 on the wide page), rows repeated (vertical 0), edges moved by one to three
// (vertical modes) or further (horizontal mode), runs that end above a longer one (pass
// mode), all-white and all-black rows, and a width that is no multiple of eight.
void DrawFaxTestPage(TIEBitmap& B, int32_t Width, int32_t Height) {
    B.Allocate(Width, Height, ie1g);
    B.Fill(1);
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    int32_t left = Width / 5, right = Width / 2;
    for (int32_t y = 0; y < Height; ++y) {
        const int kind = y % 9;
        if (kind == 0) continue;  // all white
        if (kind == 4) {          // all black
            for (int32_t x = 0; x < Width; ++x) B.SetPixel1(x, y, false);
            continue;
        }
        if (kind == 2 || kind == 6) {
            left = std::max(0, left + static_cast<int32_t>(next(7)) - 3);
            right = std::min(Width, right + static_cast<int32_t>(next(7)) - 3);
        } else if (kind == 7) {
            left = static_cast<int32_t>(next(static_cast<uint32_t>(Width / 2)));
            right = left + 1 + static_cast<int32_t>(next(static_cast<uint32_t>(Width - left)));
        }
        for (int32_t x = left; x < right; ++x) B.SetPixel1(x, y, false);
        // Short dashes to the right of the band, fewer on every other row.
        for (int32_t x = right + 2; x + 3 < Width; x += 5 + static_cast<int32_t>(next(9)))
            if (kind % 2 == 1 || next(2) == 0)
                for (int32_t k = 0; k < 3; ++k) B.SetPixel1(x + k, y, false);
    }
}

}  // namespace

TEST(CCITTFaxPages, OutsideReadersDecodeBothWritersPixelForPixel) {
    REQUIRE_PROGRAM("gs", "ghostscript");
    REQUIRE_PROGRAM("pdfimages", "poppler-utils");
    REQUIRE_PROGRAM("pdftoppm", "poppler-utils");
    TempDir tmp;
    TIEBitmap narrow, wide;
    DrawFaxTestPage(narrow, 203, 57);
    DrawFaxTestPage(wide, 2000, 12);
    // The writers' own codes for the two codings.
    struct Coding {
        const char* name;
        int ps, pdf;
    } codings[] = {{"Group 4", 1, 2}, {"Group 3 two-dimensional", 2, 3}};
    for (TIEBitmap* page : {&narrow, &wide}) {
        const int32_t w = page->Width(), h = page->Height();
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        for (const Coding& c : codings) {
            SCOPED_TRACE(std::string(c.name) + ", " + size);
            TIEImageIO io;
            io.SetAttachedBitmap(page);
            io.Params->PSCompression = static_cast<uint8_t>(c.ps);
            io.Params->PDFCompression = static_cast<uint8_t>(c.pdf);
            io.Params->PSPaperWidth = io.Params->PDFPaperWidth = w;
            io.Params->PSPaperHeight = io.Params->PDFPaperHeight = h;
            const std::string ps = tmp / "page.ps", pdf = tmp / "page.pdf";
            io.SaveToFile(ps);
            ASSERT_FALSE(io.Aborting);
            io.SaveToFile(pdf);
            ASSERT_FALSE(io.Aborting);
            const std::string gs = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r72 -g" + size + " -sOutputFile=";
            // Ghostscript renders the PostScript page and the PDF page at the image's size.
            ASSERT_EQ(iotest::Run(gs + "'" + tmp / "ps.pbm" + "' '" + ps + "'"), 0);
            EXPECT_EQ(Differences(*page, ReadPBM(tmp / "ps.pbm")), 0) << "Ghostscript, PostScript";
            ASSERT_EQ(iotest::Run(gs + "'" + tmp / "pdf.pbm" + "' '" + pdf + "'"), 0);
            EXPECT_EQ(Differences(*page, ReadPBM(tmp / "pdf.pbm")), 0) << "Ghostscript, PDF";
            // Poppler takes the image out of the PDF (a PBM) and renders the page; at the
            // image's own size it smooths the edges, at four times it copies each pixel.
            ASSERT_EQ(iotest::Run("pdfimages '" + pdf + "' '" + tmp / "img" + "'"), 0);
            EXPECT_EQ(Differences(*page, ReadPBM(tmp / "img-000.pbm")), 0) << "pdfimages";
            ASSERT_EQ(iotest::Run("pdftoppm -mono -r 288 -singlefile '" + pdf + "' '" + tmp / "poppler" + "'"), 0);
            EXPECT_EQ(Differences(*page, ReadPBM(tmp / "poppler.pbm", /*Step=*/4)), 0) << "pdftoppm";
        }
    }
}
