#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/bitmaps/iesupport.h"
#include "imaging/io/ieimageio.h"
#include "imaging/io/ieioutil.h"
#include "imaging/io/ierawcamera.h"
#include "iotest_util.h"
#include "require_tool.h"

using namespace iotest;

static auto* const kEnv = ::testing::AddGlobalTestEnvironment(new IOStartup);

namespace {

bool HaveTifffile() {
    static const int have = iotest::Run("/usr/bin/python3 -c 'import tifffile, numpy'") == 0;
    return have;
}

// The DNGs are written by make_dng.py with python3's tifffile.
#define REQUIRE_DNG_WRITER() REQUIRE_TOOL(HaveTifffile(), "python3 tifffile", "python3-tifffile")

// Writes a DNG of the test image (make_dng.py: cfa or linear, optionally with a preview page).
bool MakeDNG(const std::string& Mode, const std::string& File, int W, int H, const std::string& Extra = "") {
    const std::string script = std::string(TESSARO_SOURCE_DIR) + "/tests/imaging/io/make_dng.py";
    return iotest::Run("/usr/bin/python3 '" + script + "' " + Mode + " '" + File + "' " + std::to_string(W) + " " +
                       std::to_string(H) + " " + Extra) == 0;
}

// dcraw's linear 16-bit decoding (no brightening, no gamma), top row first, red first.
struct TLinear {
    int W = 0, H = 0;
    std::vector<uint16_t> RGB;
    uint16_t At(int X, int Y, int C) const { return RGB[(static_cast<size_t>(Y) * W + X) * 3 + C]; }
};

TLinear DecodeWithDcraw(const std::string& File, const std::string& Options, const std::string& Out) {
    TLinear r;
    const std::string cmd = "dcraw -c -4 -q 0 -o 1 " + Options + " '" + File + "' > '" + Out + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return r;
    const auto b = ReadAll(Out);
    const std::string head(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(b.size(), 32)));
    int w = 0, h = 0, max = 0, used = 0;
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 65535) return r;
    const size_t at = static_cast<size_t>(used) + 1;
    if (b.size() < at + static_cast<size_t>(w) * h * 6) return r;
    r.W = w;
    r.H = h;
    r.RGB.resize(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < r.RGB.size(); ++i) r.RGB[i] = static_cast<uint16_t>(b[at + i * 2] << 8 | b[at + i * 2 + 1]);
    return r;
}

// The reader's output scaling written out from its definition: over the whole decoding,
// the red levels in bins of 8 are counted from the top until more than 1% of the pixels
// are in; with v that bin, white W = 16 v, and a sample s becomes
// s x (2 s / W)^(gamma - 1) x bright x 442 / W, fraction dropped (24-bit: at most 255;
// 48-bit: times 65535 / 255, at most 65535).
struct TScaling {
    double White = 1, Gamma = 0.6, Bright = 1;
    TScaling(const TLinear& L, double G, double B) : Gamma(G), Bright(B) {
        std::vector<int64_t> bins(8192, 0);
        for (int y = 0; y < L.H; ++y)
            for (int x = 0; x < L.W; ++x) ++bins[L.At(x, y, 0) >> 3];
        const int64_t threshold = static_cast<int64_t>(L.W) * L.H / 100;
        int64_t sum = 0;
        for (int v = 8191; v >= 1; --v)
            if ((sum += bins[v]) > threshold) {
                White = 16.0 * v;
                break;
            }
    }
    double Value(int S) const { return S == 0 ? 0 : S * std::pow(2.0 * S / White, Gamma - 1) * Bright * 442 / White; }
    int Eight(int S) const { return static_cast<int>(std::min(255.0, Value(S))); }
    int Sixteen(int S) const { return static_cast<int>(std::min(65535.0, Value(S) * 65535 / 255)); }
};

}  // namespace

// Our decoding of DNGs that another program wrote, against dcraw's linear decoding of the
// same files scaled as the reader defines: colour filter array and linear DNGs, camera
// white balance or none, half size, 48-bit output, gamma and brightness. (The decoders'
// automatic white balances differ from each other, so that switch is not compared.)
TEST(RawCamera, DNGsAgainstAnotherDecoder) {
    REQUIRE_DNG_WRITER();
    REQUIRE_PROGRAM("dcraw", "dcraw");
    TempDir tmp;
    struct Case {
        const char* what;
        const char* mode;
        int autoWB, cameraWB;
        bool half, wide;
        double gamma, bright;
        const char* dcrawOptions;
    } cases[] = {
        {"filter array, camera balance", "cfa", 0, 1, false, false, 0.6, 1.0, "-w"},
        {"filter array, no balance", "cfa", 0, 0, false, false, 0.6, 1.0, ""},
        {"linear", "linear", 0, 1, false, false, 0.6, 1.0, "-w"},
        {"half size", "cfa", 0, 1, true, false, 0.6, 1.0, "-w -h"},
        {"48-bit", "cfa", 0, 1, false, true, 0.6, 1.0, "-w"},
        {"48-bit linear", "linear", 0, 1, false, true, 0.6, 1.0, "-w"},
        {"gamma and brightness", "cfa", 0, 1, false, false, 0.45, 0.8, "-w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = tmp / (std::string(c.mode) + ".nef");
        ASSERT_TRUE(MakeDNG(c.mode, file, 40, 30));
        const TLinear lin = DecodeWithDcraw(file, c.dcrawOptions, tmp / "dcraw.ppm");
        ASSERT_GT(lin.W, 0);
        TIEImageIO io;
        io.Params->RAWSwitches[1] = c.autoWB;
        io.Params->RAWSwitches[2] = c.cameraWB;
        io.Params->RAWHalfSize = c.half;
        io.Params->RAWGamma = c.gamma;
        io.Params->RAWBright = c.bright;
        io.SetNativePixelFormat(c.wide);
        io.LoadFromFile(file);
        ASSERT_FALSE(io.Aborting);
        EXPECT_EQ(io.Params->FileType, ioRAW);
        EXPECT_EQ(io.Params->RAWCamera.rfind("TessaroCam T1", 0), 0u) << io.Params->RAWCamera;
        // A filter array decoded at full size loses a border of one pixel.
        const int trim = std::string(c.mode) == "cfa" && !c.half ? 1 : 0;
        TIEBitmap* b = io.IEBitmap();
        ASSERT_EQ(b->Width(), lin.W - 2 * trim);
        ASSERT_EQ(b->Height(), lin.H - 2 * trim);
        ASSERT_EQ(b->PixelFormat(), c.wide ? ieRGB48 : ieRGB24);
        EXPECT_EQ(io.Params->BitsPerSample, c.wide ? 16 : 8);
        const TScaling scale(lin, c.gamma, c.bright);
        // Both decoders drop fractions after their own floating-point work: one level of 255
        // apart at most, a few of 65535.
        const int tol = c.wide ? 8 : 1;
        int worst = 0, clipped = 0;
        for (int y = 0; y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x) {
                int got[3], want[3];
                if (c.wide) {
                    const TRGB48 p = b->GetPixelRGB48(x, y);
                    got[0] = p.r, got[1] = p.g, got[2] = p.b;
                } else {
                    const TRGB p = b->GetPixelRGB(x, y);
                    got[0] = p.r, got[1] = p.g, got[2] = p.b;
                }
                for (int k = 0; k < 3; ++k) {
                    const int s = lin.At(x + trim, y + trim, k);
                    want[k] = c.wide ? scale.Sixteen(s) : scale.Eight(s);
                    worst = std::max(worst, std::abs(got[k] - want[k]));
                    if (want[k] == (c.wide ? 65535 : 255)) ++clipped;
                }
            }
        EXPECT_LE(worst, tol);
        // The white point leaves most of the picture below full scale.
        EXPECT_LT(clipped, b->Width() * b->Height() * 3 / 20);

        // The header-only read gives the size of the decoded bitmap.
        TIEImageIO hdr;
        hdr.Params->RAWHalfSize = c.half;
        hdr.ParamsFromFileFormat(file, ioRAW);
        EXPECT_EQ(hdr.Params->Width, b->Width());
        EXPECT_EQ(hdr.Params->Height, b->Height());
    }
}

// A DNG as cameras write it, a small preview first and the raw image in its sub-IFD:
// the thumbnail switch gives the preview instead of the decoded image.
TEST(RawCamera, EmbeddedPreviewInsteadOfTheImage) {
    REQUIRE_DNG_WRITER();
    TempDir tmp;
    const std::string file = tmp / "preview.nef";
    ASSERT_TRUE(MakeDNG("cfa", file, 40, 30, "preview"));
    for (bool thumbnail : {true, false}) {
        SCOPED_TRACE(thumbnail ? "preview" : "decoded");
        TIEImageIO io;
        io.Params->SetRawGetExifThumbnail(thumbnail);
        io.LoadFromFile(file);
        ASSERT_FALSE(io.Aborting);
        TIEBitmap* b = io.IEBitmap();
        EXPECT_EQ(io.Params->RAWGetExifThumbnail, thumbnail);
        if (!thumbnail) {
            EXPECT_EQ(b->Width(), 38);
            EXPECT_EQ(b->Height(), 28);
            continue;
        }
        ASSERT_EQ(b->Width(), 16);
        ASSERT_EQ(b->Height(), 12);
        EXPECT_EQ(io.Params->Width, 16);
        EXPECT_EQ(b->GetPixelRGB(2, 5), (TRGB{10, 10, 250}));  // blue, green, red: red
        EXPECT_EQ(b->GetPixelRGB(13, 5), (TRGB{250, 10, 10}));
    }
}

TEST(RawCamera, HalfSizeOfOddSizesAndFullScale) {
    REQUIRE_DNG_WRITER();
    TempDir tmp;
    const std::string file = tmp / "odd.nef";
    ASSERT_TRUE(MakeDNG("cfa", file, 41, 31));
    // The decoder's size is the full decoding's plus the trimmed border.
    TIEImageIO full;
    full.LoadFromFileRAW(file);
    ASSERT_FALSE(full.Aborting);
    const int wd = full.IEBitmap()->Width() + 2, hd = full.IEBitmap()->Height() + 2;
    TIEImageIO half;
    half.Params->RAWHalfSize = true;
    half.LoadFromFileRAW(file);
    ASSERT_FALSE(half.Aborting);
    // (The installed decoder halves an odd DNG width rounding down.)
    EXPECT_GE(half.IEBitmap()->Width(), wd / 2);
    EXPECT_LE(half.IEBitmap()->Width(), (wd + 1) / 2);
    EXPECT_GE(half.IEBitmap()->Height(), hd / 2);
    EXPECT_LE(half.IEBitmap()->Height(), (hd + 1) / 2);
    TIEImageIO hdr;
    hdr.Params->RAWHalfSize = true;
    hdr.ParamsFromFileFormat(file, ioRAW);
    EXPECT_EQ(hdr.Params->Width, half.IEBitmap()->Width());
    EXPECT_EQ(hdr.Params->Height, half.IEBitmap()->Height());

    // The brightest pixels of a 48-bit decoding reach full scale.
    TIEImageIO wide;
    wide.SetNativePixelFormat(true);
    wide.LoadFromFileRAW(file);
    ASSERT_FALSE(wide.Aborting);
    ASSERT_EQ(wide.IEBitmap()->PixelFormat(), ieRGB48);
    uint16_t top = 0;
    for (int y = 0; y < wide.IEBitmap()->Height(); ++y)
        for (int x = 0; x < wide.IEBitmap()->Width(); ++x) {
            TRGB48 c = wide.IEBitmap()->GetPixelRGB48(x, y);
            top = std::max({top, c.r, c.g, c.b});
        }
    EXPECT_EQ(top, 65535);
}

TEST(RawCamera, RefusesWhatTheDecoderDoesNotKnow) {
    std::vector<uint8_t> junk(5000, 0x37);
    TIEImageIO io;
    io.LoadFromBuffer(junk.data(), static_cast<int64_t>(junk.size()), ioRAW);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.AbortReason.Text(), "camera raw: Unsupported file format or not RAW file");  // LibRaw's words
    REQUIRE_DNG_WRITER();
    // A DNG cut inside its strip.
    TempDir tmp;
    ASSERT_TRUE(MakeDNG("cfa", tmp / "a.nef", 40, 30));
    auto bytes = ReadAll(tmp / "a.nef");
    bytes.resize(bytes.size() / 3);
    TIEImageIO cut;
    cut.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ioRAW);
    EXPECT_LT(static_cast<int64_t>(cut.IEBitmap()->Width()) * cut.IEBitmap()->Height(), 100000);
}

TEST(RawCamera, WhitePointAndTable) {
    // 100 x 100 pixels: 1% is 100 pixels; the top bins hold 60, then 50.
    std::vector<int> hist(0x2000, 0);
    hist[8000] = 60;
    hist[7000] = 50;
    hist[10] = 9890;
    EXPECT_EQ(RawWhitePoint(hist.data(), 0x2000, 100, 100, false), 7000 * 16);  // 16 levels a bin
    // At 0.5% (FUJIFILM) the first bin is enough.
    EXPECT_EQ(RawWhitePoint(hist.data(), 0x2000, 100, 100, true), 8000 * 16);
    std::vector<int> none(0x2000, 0);
    EXPECT_EQ(RawWhitePoint(none.data(), 0x2000, 100, 100, false), 1);
    auto t = RawGammaTable(1000, 0.6, 1.0);
    EXPECT_EQ(t[0], 0);
    EXPECT_NEAR(t[500], 442.0 / 1000, 1e-12);  // (2 x 500 / 1000)^-0.4 = 1
}

TEST(RawCamera, SuperCCDLayoutTurnedUpright) {
    // 6 x 6, first row: one black pixel, four lit, one black: b = 1, e = 4, N = 6, 8 wide.
    TIEBitmap b;
    b.Allocate(6, 6, ieRGB24);
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 6; ++k) b.SetPixelRGB24(k, r, TRGB{static_cast<uint8_t>(r * 16 + k + 1), 9, 9});
    b.SetPixelRGB24(0, 0, TRGB{0, 0, 0});
    b.SetPixelRGB24(5, 0, TRGB{0, 0, 0});
    UnrotateSuperCCD(&b);
    ASSERT_EQ(b.Width(), 8);
    ASSERT_EQ(b.Height(), 6);
    // Source (row 1, column 2) lands in grid row 4, column 2: output row 3, column 4.
    EXPECT_EQ(b.GetPixelRGB24(4, 3).b, 1 * 16 + 2 + 1);
    for (int y = 0; y < 6; ++y) EXPECT_EQ(b.GetPixelRGB24(0, y), (TRGB{0, 0, 0})) << y;

    // A first row without a lit pixel has no layout: the bitmap stays.
    TIEBitmap dark;
    dark.Allocate(5, 4, ieRGB24);
    dark.Fill(0);
    dark.SetPixelRGB24(2, 2, TRGB{50, 50, 50});
    UnrotateSuperCCD(&dark);
    EXPECT_EQ(dark.Width(), 5);
    EXPECT_EQ(dark.Height(), 4);
    EXPECT_EQ(dark.GetPixelRGB24(2, 2).r, 50);
}

namespace {

// A CIFF heap at Start holding Records (tag, data) stored one after the other.
struct Rec {
    uint16_t tag;
    std::vector<uint8_t> data;
    int64_t forcedOffset = -1;  // a stored offset of choice (damaged records)
    int64_t forcedSize = -1;
};
std::vector<uint8_t> Heap(const std::vector<Rec>& recs) {
    std::vector<uint8_t> h;
    std::vector<std::pair<uint32_t, uint32_t>> at;
    for (const auto& r : recs) {
        at.emplace_back(static_cast<uint32_t>(h.size()), static_cast<uint32_t>(r.data.size()));
        h.insert(h.end(), r.data.begin(), r.data.end());
    }
    const uint32_t table = static_cast<uint32_t>(h.size());
    h.push_back(static_cast<uint8_t>(recs.size()));
    h.push_back(0);
    for (size_t i = 0; i < recs.size(); ++i) {
        uint8_t r[10];
        ieio::PutLE16(r, recs[i].tag);
        ieio::PutLE32(r + 2, recs[i].forcedSize >= 0 ? static_cast<uint32_t>(recs[i].forcedSize) : at[i].second);
        ieio::PutLE32(r + 6, recs[i].forcedOffset >= 0 ? static_cast<uint32_t>(recs[i].forcedOffset) : at[i].first);
        h.insert(h.end(), r, r + 10);
    }
    uint8_t t[4];
    ieio::PutLE32(t, table);
    h.insert(h.end(), t, t + 4);
    return h;
}
std::vector<uint8_t> Text(const std::string& s) {
    std::vector<uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

}  // namespace

TEST(RawCamera, CIFFHeapsWithNestingAndDamage) {
    std::vector<uint8_t> dims(8);
    ieio::PutLE32(dims.data(), 3000);
    ieio::PutLE32(dims.data() + 4, 2000);
    auto sub = Heap({{0x1810, dims}});
    std::vector<uint8_t> words = {1, 0, 2, 0, 3, 0};
    // The make and model text holds both, zero-separated.
    std::vector<uint8_t> mm = {'M', 'a', 'k', 'e', 'r', 0, 'M', 'o', 'd', 'e', 'l', ' ', '7', 0};
    auto root = Heap({{0x080A, mm}, {0x0805, Text("a picture")}, {0x300A, sub}, {0x102A, words},
                 {0x0805, Text("x"), 1000000, 4}, {0x300B, {}, 0, 100000}});
    std::vector<uint8_t> file = {'I', 'I', 26, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'};
    file.resize(26, 0);
    file.insert(file.end(), root.begin(), root.end());
    TIEMemStream ms(file.data(), static_cast<int64_t>(file.size()));
    TIOParamsVals p(nullptr);
    ReadCIFFMetadata(ms, p);
    EXPECT_EQ(ms.Position(), 0);
    EXPECT_EQ(p.ExifMake, "Maker");
    EXPECT_EQ(p.ExifModel, "Model 7");
    EXPECT_EQ(p.ExifImageDescription, "a picture");
    EXPECT_EQ(p.ExifPixelXDimension, 3000);
    EXPECT_EQ(p.ExifPixelYDimension, 2000);
    ASSERT_EQ(p.ExifMakerNote.Entries.size(), 1u);
    EXPECT_EQ(p.ExifMakerNote.Entries[0].Tag, 4);
    EXPECT_EQ(p.ExifMakerNote.Entries[0].Count, 3u);

    // A sub-heap that names its parent again ends after the nesting limit.
    std::vector<uint8_t> loop = {'I', 'I', 26, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'};
    loop.resize(26, 0);
    auto self = Heap({{0x300A, std::vector<uint8_t>(30, 0)}});
    loop.insert(loop.end(), self.begin(), self.end());
    TIEMemStream ls(loop.data(), static_cast<int64_t>(loop.size()));
    TIOParamsVals q(nullptr);
    ReadCIFFMetadata(ls, q);
    EXPECT_TRUE(q.ExifMake.empty());
}
