// Inputs that once made a reader allocate or decode what a header claimed, or
// shift by 32 bits: each now ends at once, refused or with the abort flag.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/io/ieimageio.h"
#include "imaging/processing/dibconv.h"
#include "iotest_util.h"
#include "small_file_system.h"
#include "tests/platform/gdi/emf_records.h"

// The readers are registered at start-up: without it every load fails, for any reason.
static auto* const kEnv = ::testing::AddGlobalTestEnvironment(new iotest::IOStartup);

namespace {

std::string Regression(const std::string& Name) { return std::string(TESSARO_TEST_DATA) + "/imaging/regressions/" + Name; }

// Peak resident memory of this process, in MB.
long PeakMB() {
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return U.ru_maxrss / 1024;
}

std::string Le16(int V) { return std::string{char(V & 0xFF), char((V >> 8) & 0xFF)}; }
std::string Le32(uint32_t V) { return Le16(V & 0xFFFF) + Le16(V >> 16); }
std::string Be32(uint32_t V) { return std::string{char(V >> 24), char(V >> 16), char(V >> 8), char(V)}; }
std::string Be16(int V) { return std::string{char((V >> 8) & 0xFF), char(V & 0xFF)}; }

// A little-endian TIFF of one strip claiming Width x Height, with 100 bytes of data.
std::string HugeTiff(int Compression, int Bits, int Photometric) {
    struct E {
        int Tag, Type;
        uint32_t Value;
    } Entries[] = {{256, 4, 65535}, {257, 4, 65535}, {258, 3, uint32_t(Bits)}, {259, 3, uint32_t(Compression)},
                   {262, 3, uint32_t(Photometric)}, {273, 4, 200}, {277, 3, 1}, {278, 4, 65535}, {279, 4, 100}};
    std::string D = "II*" + std::string(1, '\0') + Le32(8) + Le16(9);
    for (const E& En : Entries)
        D += Le16(En.Tag) + Le16(En.Type) + Le32(1) + (En.Type == 3 ? Le16(int(En.Value)) + Le16(0) : Le32(En.Value));
    D += Le32(0);
    D.resize(200, '\0');
    return D + std::string(100, '\x55');
}

std::string HugePng() {
    // Signature, IHDR of 65535 x 65535 RGB with its CRC (a wrong one is refused before
    // the size is looked at), then a short IDAT.
    std::string D = "\x89PNG\r\n\x1a\n";
    const std::string Ihdr = "IHDR" + Be32(65535) + Be32(65535) + std::string("\x08\x02\x00\x00\x00", 5);
    const auto Crc = crc32(0, reinterpret_cast<const Bytef*>(Ihdr.data()), static_cast<uInt>(Ihdr.size()));
    D += Be32(13) + Ihdr + Be32(static_cast<uint32_t>(Crc));
    D += Be32(10) + "IDAT" + std::string(10, '\0') + Be32(0);
    return D + Be32(0) + "IEND" + Be32(0);
}

std::string HugeBmp() {
    std::string D = "BM" + Le32(154) + Le32(0) + Le32(54) + Le32(40) + Le32(65535) + Le32(65535) + Le16(1) + Le16(24);
    D += Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0);
    return D + std::string(100, '\x7f');
}

std::string HugeGif() {
    std::string D = "GIF89a" + Le16(65535) + Le16(65535) + std::string("\x80\x00\x00", 3) + std::string(6, '\0');
    D += "," + Le16(0) + Le16(0) + Le16(65535) + Le16(65535) + std::string(1, '\0');
    return D + std::string("\x02\x02\x44\x01\x00;", 6);
}

std::string HugeJpeg() {
    // SOI, a grey baseline frame of 65000 x 65000 (the codec itself refuses more than
    // 65500), a DC table, a scan of a few bytes.
    std::string D = "\xFF\xD8";
    D += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    D += std::string("\xFF\xC0\x00\x0B\x08\xFD\xE8\xFD\xE8\x01\x01\x11\x00", 13);
    D += std::string("\xFF\xC4\x00\x14\x00\x01", 6) + std::string(15, '\0') + std::string(1, '\0');
    D += std::string("\xFF\xC4\x00\x14\x10\x01", 6) + std::string(15, '\0') + std::string(1, '\0');
    D += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10) + std::string(20, '\0');
    return D + "\xFF\xD9";
}

// A little-endian TIFF of the given directory entries (one SHORT or LONG, or Raw bytes),
// then Tail; strip and tile offsets, and values marked InTail, are Value bytes into the tail.
struct TTag {
    int Tag, Type;
    uint32_t Value;
    uint32_t Count = 1;
    std::string Raw = {};  // the four value bytes, for other types and counts
    bool InTail = false;
};
std::string TiffOf(std::vector<TTag> Tags, const std::string& Tail) {
    const uint32_t TailAt = 8 + 2 + 12 * static_cast<uint32_t>(Tags.size()) + 4;
    std::string D = "II*" + std::string(1, '\0') + Le32(8) + Le16(static_cast<int>(Tags.size()));
    for (const TTag& T : Tags) {
        const uint32_t V = T.Tag == 273 || T.Tag == 324 || T.InTail ? TailAt + T.Value : T.Value;
        D += Le16(T.Tag) + Le16(T.Type) + Le32(T.Count) +
             (!T.Raw.empty() ? T.Raw
              : T.Type == 3  ? Le16(int(V)) + Le16(0)
                             : Le32(V));
    }
    return D + Le32(0) + Tail;
}

std::string HugeTiledTiff() {
    return TiffOf({{256, 4, 65535},
                   {257, 4, 65535},
                   {258, 3, 8},
                   {259, 3, 8},
                   {262, 3, 1},
                   {277, 3, 1},
                   {322, 4, 65536},
                   {323, 4, 65536},
                   {324, 4, 0},
                   {325, 4, 100}},
                  std::string(100, '\x55'));
}

// A DNG the raw decoder identifies: Side x Side 16-bit samples behind a colour filter
// array, with Bytes of them present; a pixel aspect (DefaultScale, horizontal : vertical)
// when ScaleH is not 0.
std::string Dng(uint32_t Side, uint32_t Bytes, uint32_t ScaleH = 0, uint32_t ScaleV = 1) {
    std::vector<TTag> Tags = {{254, 4, 0},
                              {256, 4, Side},
                              {257, 4, Side},
                              {258, 3, 16},
                              {259, 3, 1},
                              {262, 3, 32803},
                              {273, 4, ScaleH ? 16u : 0u},
                              {277, 3, 1},
                              {278, 4, Side},
                              {279, 4, Bytes},
                              {33421, 3, 0, 2, Le16(2) + Le16(2)},
                              {33422, 1, 0, 4, std::string("\x00\x01\x01\x02", 4)},
                              {50706, 1, 0, 4, std::string("\x01\x04\x00\x00", 4)}};
    std::string Tail(Bytes, '\x10');
    if (ScaleH != 0) {
        Tags.push_back({50718, 5, 0, 2, {}, /*InTail=*/true});
        Tail = Le32(ScaleH) + Le32(1) + Le32(ScaleV) + Le32(1) + Tail;
    }
    return TiffOf(Tags, Tail);
}

// A 16 x 16 grey page of TileW x TileH tiles, uncompressed, with 256 bytes of data.
std::string TiledTiff(uint32_t TileW, uint32_t TileH) {
    return TiffOf({{256, 4, 16},
                   {257, 4, 16},
                   {258, 3, 8},
                   {259, 3, 1},
                   {262, 3, 1},
                   {277, 3, 1},
                   {322, 4, TileW},
                   {323, 4, TileH},
                   {324, 4, 0},
                   {325, 4, 256}},
                  std::string(256, '\x55'));
}

// A PNG of Width x Height pixels of the colour type, interlaced or not, then an image data
// chunk of Bytes (not a valid stream: the size is refused before it is read).
std::string PngOf(uint32_t Width, uint32_t Height, int Depth, int ColourType, bool Interlaced, size_t Bytes) {
    std::string D = "\x89PNG\r\n\x1a\n";
    const std::string Ihdr = "IHDR" + Be32(Width) + Be32(Height) +
                             std::string{char(Depth), char(ColourType), 0, 0, char(Interlaced ? 1 : 0)};
    const auto Crc = crc32(0, reinterpret_cast<const Bytef*>(Ihdr.data()), static_cast<uInt>(Ihdr.size()));
    D += Be32(13) + Ihdr + Be32(static_cast<uint32_t>(Crc));
    D += Be32(static_cast<uint32_t>(Bytes)) + "IDAT" + std::string(Bytes, '\0') + Be32(0);
    return D + Be32(0) + "IEND" + Be32(0);
}

// A grey JPEG frame of Width x Height (SOF0 baseline Huffman, SOF9 arithmetic coding)
// whose scan is Pad bytes of zeros.
std::string JpegOf(int Sof, int Width, int Height, size_t Pad) {
    std::string D = "\xFF\xD8";
    D += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    D += std::string{'\xFF', char(Sof), 0, 0x0B, 8} + Be16(Height) + Be16(Width) + std::string("\x01\x01\x11\x00", 4);
    if (Sof == 0xC0) {
        D += std::string("\xFF\xC4\x00\x14\x00\x01", 6) + std::string(15, '\0') + std::string(1, '\0');
        D += std::string("\xFF\xC4\x00\x14\x10\x01", 6) + std::string(15, '\0') + std::string(1, '\0');
    }
    D += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10) + std::string(Pad, '\0');
    return D + "\xFF\xD9";
}

// An 8-bit run-length bitmap of an all-black palette: Count times Codes, then the end of the
// bitmap.
std::string Rle8Bmp(uint32_t Width, uint32_t Height, int Count, const std::string& Codes) {
    const size_t Size = 54 + 1024 + Codes.size() * static_cast<size_t>(Count) + 2;
    std::string D = "BM" + Le32(static_cast<uint32_t>(Size)) + Le32(0) + Le32(54 + 1024) + Le32(40) + Le32(Width) + Le32(Height) + Le16(1) +
                    Le16(8) + Le32(1) + Le32(0) + Le32(0) + Le32(0) + Le32(256) + Le32(0) + std::string(1024, '\0');
    D.reserve(Size);
    for (int I = 0; I < Count; ++I) D += Codes;
    return D + std::string("\x00\x01", 2);
}
// Runs that would fill a row and end it.
std::string Rle8Bmp(uint32_t Width, uint32_t Height, int Runs) {
    return Rle8Bmp(Width, Height, Runs, std::string("\xFF\x07\x00\x00", 4));
}
std::string HugeRle8Bmp() { return Rle8Bmp(65535, 65535, 50); }

std::string HugePcx(int Bits, int Planes) {
    std::string H(128, '\0');
    H[0] = 10, H[1] = 5, H[2] = 1, H[3] = char(Bits);
    const std::string Corner = Le16(65534);
    H.replace(8, 2, Corner);
    H.replace(10, 2, Corner);
    H[65] = char(Planes);
    H.replace(66, 2, Le16(65534));
    return H + std::string(200, '\xC1');
}

std::string HugeTga(int Type) {
    std::string H(18, '\0');
    H[2] = char(Type);
    H.replace(12, 2, Le16(65535));
    H.replace(14, 2, Le16(65535));
    H[16] = 24;
    return H + std::string(200, '\x7F');
}

// A run-length TGA of Width x Height 32-bit pixels with 8 bits of alpha, every one the
// colour 30, 20, 10 at alpha 128: runs of 128 pixels, 5 bytes each.
std::string RunLengthTgaWithAlpha(int Width, int Height) {
    std::string H(18, '\0');
    H[2] = 10;
    H.replace(12, 2, Le16(Width));
    H.replace(14, 2, Le16(Height));
    H[16] = 32;
    H[17] = 8;
    const int64_t Pixels = int64_t{Width} * Height;
    std::string D;
    for (int64_t Done = 0; Done < Pixels; Done += 128) {
        const int N = static_cast<int>(std::min<int64_t>(128, Pixels - Done));
        D += char(0x80 | (N - 1)) + std::string("\x0A\x14\x1E\x80", 4);
    }
    return H + D;
}

// An icon of one entry whose directory gives no size and whose bitmap header claims Width
// x Height / 2 pixels of Bits (or a PNG entry).
std::string IconOf(int Type, uint32_t Width, uint32_t Height, int Bits, const std::string& Image = "") {
    std::string Data = Image;
    if (Data.empty()) {
        Data = Le32(40) + Le32(Width) + Le32(Height) + Le16(1) + Le16(Bits) + std::string(24, '\0');
        Data += std::string(200, '\x33');
    }
    std::string D = Le16(0) + Le16(Type) + Le16(1);
    D += std::string("\0\0\0\0", 4) + Le16(1) + Le16(32) + Le32(static_cast<uint32_t>(Data.size())) + Le32(22);
    return D + Data;
}
std::string HugeIcon(int Type, const std::string& Image = "") { return IconOf(Type, 65535, 131070, 32, Image); }

std::string HugeWbmp() { return std::string("\x00\x00\x83\xFF\x7F\x83\xFF\x7F", 8) + std::string(200, '\x55'); }

std::string Fixture(const std::string& Name) {
    const auto B = iotest::ReadAll(iotest::DataDir() + Name);
    return std::string(B.begin(), B.end());
}

// A JPEG 2000 fixture whose frame (and file header) claims 65535 squared; with
// OneTile the tiles grow with it, otherwise the file's small tiles make millions.
std::string HugeJ2000(const std::string& Name, bool OneTile) {
    std::string D = Fixture(Name);
    const size_t Siz = D.find("\xFF\x51");
    if (Siz == std::string::npos) return D;
    D.replace(Siz + 6, 4, Be32(65535));
    D.replace(Siz + 10, 4, Be32(65535));
    if (OneTile) {
        D.replace(Siz + 22, 4, Be32(65535));
        D.replace(Siz + 26, 4, Be32(65535));
    }
    const size_t Ihdr = D.find("ihdr");
    if (Ihdr != std::string::npos) {
        D.replace(Ihdr + 4, 4, Be32(65535));
        D.replace(Ihdr + 8, 4, Be32(65535));
    }
    return D;
}

std::string RegressionBytes(const std::string& Name) {
    const auto B = iotest::ReadAll(Regression(Name));
    return std::string(B.begin(), B.end());
}

// D padded with zeros to Size bytes.
std::string PaddedTo(std::string D, size_t Size) {
    if (D.size() < Size) D.resize(Size, '\0');
    return D;
}

// A 1 x 1 grey page (level 128) of Size bytes whose EXIF directory holds a maker note of
// Entries entries, each naming the whole file after its header as its data.
std::string MakerNoteTiff(uint32_t Size, int Entries) {
    const std::vector<TTag> Tags = {
        {256, 3, 1}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
        {273, 4, 0}, {277, 3, 1}, {278, 3, 1}, {279, 4, 1}, {34665, 4, 2, 1, {}, /*InTail=*/true}};
    const uint32_t NoteAt = 8 + 2 + 12 * static_cast<uint32_t>(Tags.size()) + 4 + 20;
    std::string Tail = "\x80" + std::string(1, '\0');
    Tail += Le16(1) + Le16(37500) + Le16(7) + Le32(2 + 12 * uint32_t(Entries)) + Le32(NoteAt) + Le32(0);
    Tail += Le16(Entries);
    for (int I = 0; I < Entries; ++I) Tail += Le16(1000 + I) + Le16(7) + Le32(Size - 8) + Le32(8);
    return PaddedTo(TiffOf(Tags, Tail), Size);
}

// A 1 x 1 grey page (level 128) of Size bytes (6 MB at least) whose other numeric tags name
// the whole file as their values, each from its start: the strip offsets and counts (of which
// the first, 0x2A4949, is the pixel's place and count), the tags read for a value or two, the
// rationals of the page and of its EXIF directory.
std::string TiffOfTagsNamingTheWholeFile(uint32_t Size) {
    auto whole = [&](int Tag, int Type) {
        const uint32_t Bytes = Type == 1 ? 1 : Type == 3 ? 2 : Type == 4 ? 4 : 8;
        return TTag{Tag, Type, 0, Size / Bytes, Le32(0)};
    };
    std::vector<TTag> Tags = {
        {256, 3, 1}, {257, 3, 1}, {258, 3, 8},   {259, 3, 1},   {262, 3, 1},
        {277, 3, 1}, {278, 3, 1}, whole(273, 4), whole(279, 4), {34665, 4, 0, 1, {}, /*InTail=*/true}};
    for (const int Tag : {266, 292, 296, 317, 338, 531}) Tags.push_back(whole(Tag, 1));
    Tags.push_back(whole(297, 3));
    for (const int Tag : {282, 283, 286, 287, 318, 319, 529, 532}) Tags.push_back(whole(Tag, 5));
    std::vector<TTag> Exif = {whole(34855, 3)};
    for (const int Tag : {34850, 37383, 37384, 37385, 40961, 41488, 41495, 41728, 41729}) Exif.push_back(whole(Tag, 1));
    for (const int Tag : {33434, 33437, 37122, 37377, 37378, 37379, 37380, 37381, 37382, 37386, 41486, 41487, 41493})
        Exif.push_back(whole(Tag, 5));
    std::string Tail = Le16(static_cast<int>(Exif.size()));
    for (const TTag& T : Exif) Tail += Le16(T.Tag) + Le16(T.Type) + Le32(T.Count) + T.Raw;
    std::string D = PaddedTo(TiffOf(Tags, Tail + Le32(0)), Size);
    D[0x2A4949] = '\x80';
    return D;
}

// A 2 x 2 grey page of 32-bit floating-point elevations (850, 100, 1600, 1225 m) whose range,
// 100 to 1600, the sample value tags give as doubles, as geographic tools write them.
std::string ElevationsTiff() {
    auto le = [](auto V) {
        std::string B(sizeof V, '\0');
        std::memcpy(B.data(), &V, sizeof V);
        return B;
    };
    std::string Tail = le(850.0f) + le(100.0f) + le(1600.0f) + le(1225.0f) + le(100.0) + le(1600.0);
    return TiffOf({{256, 3, 2},
                   {257, 3, 2},
                   {258, 3, 32},
                   {259, 3, 1},
                   {262, 3, 1},
                   {273, 4, 0},
                   {277, 3, 1},
                   {278, 3, 2},
                   {279, 4, 16},
                   {339, 3, 3},
                   {340, 12, 16, 1, {}, /*InTail=*/true},
                   {341, 12, 24, 1, {}, /*InTail=*/true}},
                  Tail);
}

// A PNG chunk with its length and CRC.
std::string PngChunk(const std::string& Type, const std::string& Data) {
    const std::string Body = Type + Data;
    const auto Crc = crc32(0, reinterpret_cast<const Bytef*>(Body.data()), static_cast<uInt>(Body.size()));
    return Be32(static_cast<uint32_t>(Data.size())) + Body + Be32(static_cast<uint32_t>(Crc));
}

// Raw zero bytes deflated (a zlib stream) as a writer would.
std::string DeflatedZeros(uint64_t Raw) {
    z_stream Z{};
    deflateInit(&Z, 9);
    const std::vector<Bytef> Zeros(1 << 20, 0);
    std::vector<Bytef> Out(1 << 16);
    std::string Packed;
    while (true) {
        const uint64_t N = std::min<uint64_t>(Raw, Zeros.size());
        Raw -= N;
        Z.next_in = const_cast<Bytef*>(Zeros.data());
        Z.avail_in = static_cast<uInt>(N);
        int Status = Z_OK;
        do {
            Z.next_out = Out.data();
            Z.avail_out = static_cast<uInt>(Out.size());
            Status = deflate(&Z, Raw == 0 ? Z_FINISH : Z_NO_FLUSH);
            Packed.append(reinterpret_cast<const char*>(Out.data()), Out.size() - Z.avail_out);
        } while (Z.avail_out == 0 || (Raw == 0 && Status != Z_STREAM_END));
        if (Raw == 0) break;
    }
    deflateEnd(&Z);
    return Packed;
}

// A PNG of Width x Height pixels of one bit, every one 0, Adam7-interlaced or not, its rows
// deflated as a writer would: some 10 kB for 9000 squared. Grey, or a palette whose colour
// 0 (10, 20, 30) is half transparent (tRNS), colour 1 (200, 200, 200) opaque.
std::string BlankOneBitPng(uint32_t Width, uint32_t Height, bool Palette, bool Interlaced) {
    // The rows of every pass: a filter byte and the pass's pixels, all 0.
    static const uint32_t Start[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static const uint32_t Step[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    uint64_t Raw = 0;
    for (int P = 0; P < (Interlaced ? 7 : 1); ++P) {
        const uint32_t X0 = Interlaced ? Start[P][0] : 0, Y0 = Interlaced ? Start[P][1] : 0;
        const uint32_t Dx = Interlaced ? Step[P][0] : 1, Dy = Interlaced ? Step[P][1] : 1;
        const uint64_t W = Width > X0 ? (Width - X0 + Dx - 1) / Dx : 0,
                       H = Height > Y0 ? (Height - Y0 + Dy - 1) / Dy : 0;
        if (W > 0) Raw += H * (1 + (W + 7) / 8);
    }
    const std::string Idat = DeflatedZeros(Raw);
    std::string D = "\x89PNG\r\n\x1a\n";
    D += PngChunk("IHDR", Be32(Width) + Be32(Height) +
                              std::string{1, char(Palette ? 3 : 0), 0, 0, char(Interlaced ? 1 : 0)});
    if (Palette) {
        D += PngChunk("PLTE", std::string("\x0A\x14\x1E\xC8\xC8\xC8", 6));
        D += PngChunk("tRNS", std::string(1, '\x80'));
    }
    return D + PngChunk("IDAT", Idat) + PngChunk("IEND", "");
}

// A grey page Width wide of Strips one-row JPEG strips (compression 7) whose SHORT offsets
// all point at the one Jpeg after them.
std::string TiffOfOneJpegStrips(uint32_t Width, uint32_t Strips, const std::string& Jpeg) {
    const uint32_t TailAt = 8 + 2 + 12 * 9 + 4, JpegAt = TailAt + 4 * Strips;
    std::string Tail;
    for (uint32_t I = 0; I < Strips; ++I) Tail += Le16(int(JpegAt));
    for (uint32_t I = 0; I < Strips; ++I) Tail += Le16(int(Jpeg.size()));
    return TiffOf({{256, 3, Width},
                   {257, 3, Strips},
                   {258, 3, 8},
                   {259, 3, 7},
                   {262, 3, 1},
                   {273, 3, 0, Strips},
                   {277, 3, 1},
                   {278, 3, 1},
                   {279, 3, 2 * Strips, Strips, {}, /*InTail=*/true}},
                  Tail + Jpeg);
}

// A JPEG TIFF page Width wide and Rows high whose only tile side is TileWidth (no
// TileLength), and whose SHORT strip offsets all name the one Jpeg just after the directory.
std::string TiffOfTileWidthOnly(uint32_t Width, uint32_t Rows, uint32_t TileWidth, const std::string& Jpeg) {
    const uint32_t TailAt = 8 + 2 + 12 * 7 + 4;
    std::string Offsets;
    for (uint32_t I = 0; I < Rows; ++I) Offsets += Le16(int(TailAt));
    return TiffOf({{256, 4, Width},
                   {257, 4, Rows},
                   {258, 3, 8},
                   {259, 3, 7},
                   {262, 3, 1},
                   {273, 3, uint32_t(Jpeg.size()), Rows},
                   {322, 4, TileWidth}},
                  Jpeg + Offsets);
}

// A grey baseline JPEG of Width x Height, all one level, as the library writes it.
std::string GreyJpeg(int32_t Width, int32_t Height) {
    TIEBitmap Frame;
    Frame.Allocate(Width, Height, ieRGB24);
    Frame.Fill(0x646464);
    TIEImageIO W;
    W.SetTargetBitmap(&Frame);
    W.Params->JPEGColorSpace = 1;
    TMemoryStream Js;
    W.SaveToStreamJPEG(Js);
    return std::string(static_cast<const char*>(Js.Memory()), static_cast<size_t>(Js.Size()));
}

// A page of one strip (no RowsPerStrip, no byte count) of Width x Height samples of Bits,
// its Data after the directory.
std::string OneStripTiff(uint32_t Width, uint32_t Height, int Bits, int Compression, int Photometric,
                         const std::string& Data) {
    return TiffOf({{256, 4, Width},
                   {257, 4, Height},
                   {258, 3, uint32_t(Bits)},
                   {259, 3, uint32_t(Compression)},
                   {262, 3, uint32_t(Photometric)},
                   {273, 4, 0},
                   {277, 3, 1}},
                  Data);
}

// Group 4 rows all white, each the one bit of a vertical code of 0 against the row above.
std::string WhiteG4Rows(uint32_t Rows) {
    std::string D(Rows / 8, '\xFF');
    if (Rows % 8 != 0) D += char(0xFF << (8 - Rows % 8));
    return D;
}

// One-dimensional fax rows of white, each of so many make-up codes of 2560 pixels (whose run
// may go on past the row's end) and the terminating code of no pixels.
std::string FaxMakeUpRows(std::initializer_list<uint32_t> Counts) {
    std::string D;
    uint32_t Acc = 0;
    int Bits = 0;
    auto put = [&](uint32_t Code, int Length) {
        Acc = (Acc << Length) | Code;
        for (Bits += Length; Bits >= 8; Bits -= 8) D += char((Acc >> (Bits - 8)) & 0xFF);
    };
    for (const uint32_t Count : Counts) {
        for (uint32_t I = 0; I < Count; ++I) put(0x01F, 12);  // 0000 0001 1111
        put(0x35, 8);                                         // 0011 0101
    }
    if (Bits > 0) put(0, 8 - Bits);
    return D;
}

// GIF codes packed as the format packs them (first bit lowest), then cut into sub-blocks.
struct TGifCodes {
    std::string Bytes;
    uint32_t Acc = 0;
    int Bits = 0;
    void Put(int Code, int Width) {
        Acc |= static_cast<uint32_t>(Code) << Bits;
        for (Bits += Width; Bits >= 8; Bits -= 8, Acc >>= 8) Bytes += char(Acc & 0xFF);
    }
    // The code size, the sub-blocks and their terminator.
    std::string Data(int CodeSize) {
        if (Bits > 0) Bytes += char(Acc & 0xFF);
        std::string D(1, char(CodeSize));
        for (size_t At = 0; At < Bytes.size(); At += 255) {
            const size_t N = std::min<size_t>(255, Bytes.size() - At);
            D += char(N) + Bytes.substr(At, N);
        }
        return D + std::string(1, '\0');
    }
};

// The image data of Pixels pixels of index 0 (code size 2), coded as an encoder codes a run:
// after each Clear, each code one pixel longer than the one before, until the table is full.
std::string BlankGifData(int64_t Pixels) {
    constexpr int Clear = 4, End = 5;
    TGifCodes C;
    int Width = 3;
    for (int64_t Done = 0; Done < Pixels;) {
        C.Put(Clear, Width);
        Width = 3;
        int Next = Clear + 2, Limit = 8;
        C.Put(0, Width);
        ++Done;
        while (Done < Pixels) {
            C.Put(Next, Width);  // the last string and its first pixel: one pixel longer
            Done += Next - Clear;
            if (++Next >= Limit) {
                if (Width == 12) break;  // the table is full: Clear comes next
                ++Width;
                Limit <<= 1;
            }
        }
    }
    C.Put(End, Width);
    return C.Data(2);
}

// A GIF of Width x Height with a black and white colour table: Image is the frame's data
// (code size, sub-blocks, terminator), Between what comes after it before the trailer.
std::string GifOf(int Width, int Height, const std::string& Image, const std::string& Between = "") {
    std::string D = "GIF89a" + Le16(Width) + Le16(Height) + std::string("\x80\x00\x00", 3) + std::string(3, '\0') +
                    std::string(3, '\xFF');
    D += "," + Le16(0) + Le16(0) + Le16(Width) + Le16(Height) + std::string(1, '\0');
    return D + Image + Between + ";";
}

// Image data of a Clear code and an End code, then Zeros bytes of zeros in the sub-blocks.
std::string ClearAndEnd(size_t Zeros) {
    TGifCodes C;
    C.Put(4, 3);
    C.Put(5, 3);
    C.Put(0, 2);
    C.Bytes += std::string(Zeros, '\0');
    return C.Data(2);
}

// The one-bit palette PNG with a transparent colour of 100000 x 86568 (1.05 MB), made once.
const std::string& OneBitPngOf100000By86568() {
    static const std::string Png = BlankOneBitPng(100000, 86568, /*Palette=*/true, /*Interlaced=*/false);
    return Png;
}

// A comment extension of Bytes bytes.
std::string GifComment(size_t Bytes) {
    std::string D = "!\xFE";
    for (size_t At = 0; At < Bytes; At += 255) {
        const size_t N = std::min<size_t>(255, Bytes - At);
        D += char(N) + std::string(N, 'x');
    }
    return D + std::string(1, '\0');
}

// A JPEG 2000 code stream of Width x Height in tiles of TileW x TileH, Components of 8 bits,
// no wavelet levels; its one tile part holds no data.
std::string J2kOf(uint32_t Width, uint32_t Height, uint32_t TileW, uint32_t TileH, int Components) {
    std::string Siz = Be16(0) + Be32(Width) + Be32(Height) + Be32(0) + Be32(0) + Be32(TileW) + Be32(TileH) + Be32(0) +
                      Be32(0) + Be16(Components);
    for (int I = 0; I < Components; ++I) Siz += std::string("\x07\x01\x01", 3);
    const std::string Cod = std::string("\x00\x00", 2) + Be16(1) + std::string("\x00\x00\x04\x04\x00\x01", 6);
    const std::string Qcd = std::string("\x20\x40", 2);
    std::string D = "\xFF\x4F";
    D += "\xFF\x51" + Be16(int(2 + Siz.size())) + Siz;
    D += "\xFF\x52" + Be16(int(2 + Cod.size())) + Cod;
    D += "\xFF\x5C" + Be16(int(2 + Qcd.size())) + Qcd;
    D += "\xFF\x90" + Be16(10) + Be16(0) + Be32(14) + std::string("\x00\x01", 2) + "\xFF\x93";
    return D + "\xFF\xD9";
}

// A coding style segment's body: Levels resolution levels, code-blocks of 2^Block samples a
// side, and precincts of 2^Precinct a side at every resolution where Precinct is given.
struct TJ2kStyle {
    int Levels = 5;
    int Block = 6;
    int Precinct = -1;
};
std::string J2kStyleBody(const TJ2kStyle& S) {
    std::string D{char(S.Levels), char(S.Block - 2), char(S.Block - 2), '\0', '\1'};
    if (S.Precinct >= 0) D += std::string(size_t(S.Levels + 1), char(S.Precinct * 0x11));
    return D;
}
std::string J2kSegment(int Marker, const std::string& Body) {
    return std::string{'\xFF', char(Marker)} + Be16(int(2 + Body.size())) + Body;
}

// A blank code stream of Width x Height of Components (grey: 1) in tiles of Tile squared, an
// empty packet a tile: coded in Main, with a COC giving its first component Coc where given,
// and a COD in tile T's header giving TileCods[T] where given.
std::string BlankJ2k(uint32_t Width, uint32_t Height, uint32_t Tile, const TJ2kStyle& Main,
                     const std::optional<TJ2kStyle>& Coc = std::nullopt,
                     const std::vector<std::optional<TJ2kStyle>>& TileCods = {}, int Components = 1) {
    auto cod = [](const TJ2kStyle& S) {
        return J2kSegment(0x52, std::string{char(S.Precinct >= 0 ? 1 : 0), '\0', '\0', '\1', '\0'} + J2kStyleBody(S));
    };
    std::string D = "\xFF\x4F";
    std::string Siz = Be16(0) + Be32(Width) + Be32(Height) + Be32(0) + Be32(0) + Be32(Tile) + Be32(Tile) + Be32(0) +
                      Be32(0) + Be16(Components);
    for (int I = 0; I < Components; ++I) Siz += std::string("\x07\x01\x01", 3);
    D += J2kSegment(0x51, Siz);
    D += cod(Main);
    if (Coc) D += J2kSegment(0x53, std::string{'\0', char(Coc->Precinct >= 0 ? 1 : 0)} + J2kStyleBody(*Coc));
    D += J2kSegment(0x5C, "\x40" + std::string(size_t(1 + 3 * Main.Levels), '\x48'));
    const uint32_t Tiles = ((Width + Tile - 1) / Tile) * ((Height + Tile - 1) / Tile);
    for (uint32_t T = 0; T < Tiles; ++T) {
        const std::string Header = T < TileCods.size() && TileCods[T] ? cod(*TileCods[T]) : "";
        const std::string Body = Header + "\xFF\x93" + std::string(4, '\0');
        D += J2kSegment(0x90, Be16(int(T)) + Be32(uint32_t(12 + Body.size())) + std::string("\x00\x01", 2)) + Body;
    }
    return D + "\xFF\xD9";
}

// Stream with a marker that has no segment (0xFF30, which the decoder skips in the main
// header) before its COD.
std::string WithMarkerBeforeCod(std::string Stream) {
    const size_t Cod = Stream.find("\xFF\x52");
    if (Cod != std::string::npos) Stream.insert(Cod, "\xFF\x30");
    return Stream;
}

// A JP2 file of a grey code stream: the signature, file type and header boxes, Empty empty
// boxes, then the code stream box.
std::string Jp2Of(const std::string& CodeStream, uint32_t Width, uint32_t Height, int Empty) {
    auto box = [](const char* Type, const std::string& Body) { return Be32(uint32_t(8 + Body.size())) + Type + Body; };
    std::string D = Be32(12) + "jP  " + Be32(0x0D0A870A);
    D += box("ftyp", std::string("jp2 ") + Be32(0) + "jp2 ");
    D += box("jp2h", box("ihdr", Be32(Height) + Be32(Width) + Be16(1) + std::string("\x07\x07\x00\x00", 4)) +
                         box("colr", std::string("\x01\x00\x00", 3) + Be32(17)));
    for (int I = 0; I < Empty; ++I) D += box("free", "");
    return D + box("jp2c", CodeStream);
}

// What a load left, in a line: its size, and the colour and alpha of its first and last pixels.
std::string Loaded(TIEBitmap& B) {
    auto at = [&](int32_t X, int32_t Y) {
        const TRGB C = B.GetPixelRGB(X, Y);
        return std::to_string(C.r) + " " + std::to_string(C.g) + " " + std::to_string(C.b) + " / " +
               std::to_string(B.HasAlphaChannel() ? B.GetAlpha(X, Y) : 255);
    };
    return "loaded " + std::to_string(B.Width()) + " x " + std::to_string(B.Height()) + ", corners " + at(0, 0) +
           " and " + at(B.Width() - 1, B.Height() - 1);
}

// A 64 x 48 metafile of one STRETCHDIBITS record, a 1 x 1 DIB of 8 bits whose one colour is
// blue (its header's size and height as given, its colours RGB values or palette indices)
// from the source rectangle Src onto the destination Dst (left, top, width, height each), then
// a red rectangle over the top left quarter, which is drawn whatever became of the blit.
std::string StretchDibEmf(std::array<int32_t, 4> Dst, std::array<int32_t, 4> Src, int32_t BiHeight = 1,
                          int32_t BiSize = 40, int32_t Usage = DIB_RGB_COLORS) {
    TEmf E(64, 48);
    // Bounds, destination, source, the header and its colour at 80 (44 bytes), the bits at 124
    // (4 bytes), DIB_RGB_COLORS, SRCCOPY, the destination's extents; then the header (one
    // colour used), the colour and the bits.
    E.U32(81);
    E.U32(128);
    for (int32_t V : {0, 0, 63, 47, Dst[0], Dst[1], Src[0], Src[1], Src[2], Src[3], 80, 44, 124, 4, Usage, 0x00CC0020,
                      Dst[2], Dst[3]})
        E.U32(static_cast<uint32_t>(V));
    for (int32_t V : {BiSize, 1, BiHeight, 1 | 8 << 16, 0, 0, 0, 0, 1, 0, 0x000000FF, 0})
        E.U32(static_cast<uint32_t>(V));
    E.Rec(39, {1, 0, 0x0000FF, 0});  // a red brush, no pen
    E.Rec(37, {1});
    E.Rec(38, {2, 5, 0, 0, 0});
    E.Rec(37, {2});
    E.Rec(43, {-1, -1, 32, 24});
    const std::vector<uint8_t> B = E.Done();
    return std::string(B.begin(), B.end());
}

// The progressive regression file claiming Side x Side, padded by Pad bytes.
std::string ProgressiveJpeg(int Side, size_t Pad) {
    std::string D = RegressionBytes("jpeg-progressive-28527sq.jpg");
    const size_t Sof = D.find("\xFF\xC2");
    if (Sof == std::string::npos) return D;
    D.replace(Sof + 5, 2, Be16(Side));
    D.replace(Sof + 7, 2, Be16(Side));
    return D + std::string(Pad, '\0');
}

// Memory in kB: the address space (VmSize) and the resident set (VmRSS) of this process.
long StatusKB(const char* Field) {
    std::ifstream F("/proc/self/status");
    std::string Line;
    while (std::getline(F, Line))
        if (Line.rfind(Field, 0) == 0) return std::atol(Line.c_str() + std::strlen(Field) + 1);
    return 0;
}

// What a child process that ran Body ended with: its exit code (-signal when killed),
// how far its resident memory grew, the largest block it asked the allocator for (-1 in a
// build without the sanitizers, whose hook sees each), and whether it left a temporary
// file behind.
struct TBounded {
    int Exit = -1;
    long GrowthMB = 0;
    int64_t LargestBlock = -1;
    bool TempLeft = false;
};

// The sanitizers' allocation hook, where the runtime has one.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                          void (*)(const volatile void*)) __attribute__((weak));
// The largest block the running child asked for, in memory shared with the parent.
std::atomic<int64_t>* LargestBlockSeen = nullptr;
void NoteBlock(const volatile void*, size_t Size) {
    int64_t Seen = LargestBlockSeen->load(std::memory_order_relaxed);
    while (static_cast<int64_t>(Size) > Seen &&
           !LargestBlockSeen->compare_exchange_weak(Seen, static_cast<int64_t>(Size), std::memory_order_relaxed)) {
    }
}
void NoteFree(const volatile void*) {}

// Runs Body in a child whose address space may grow by 256 MB and whose files may not
// pass FileLimit bytes (16 MB: every bitmap above 1 MB lives in a temporary file there): a
// reader that allocates what a forged header claims (in memory or in a temporary file)
// dies there instead of running on. Body answers the exit code.
TBounded RunBounded(const std::function<int()>& Body, bool Quiet = false, int64_t FileLimit = int64_t(16) << 20) {
    iotest::TempDir Tmp;
    const long RssKB = StatusKB("VmRSS:");
    TBounded R;
    void* Shared = mmap(nullptr, sizeof(std::atomic<int64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (Shared == MAP_FAILED) return R;
    LargestBlockSeen = new (Shared) std::atomic<int64_t>(-1);
    std::fflush(nullptr);
    const pid_t Pid = fork();
    if (Pid == 0) {
        const rlim_t As = static_cast<rlim_t>(StatusKB("VmSize:") + 256 * 1024) * 1024;
        const rlimit AsLimit{As, As}, FilesLimit{static_cast<rlim_t>(FileLimit), static_cast<rlim_t>(FileLimit)};
        setrlimit(RLIMIT_AS, &AsLimit);
        setrlimit(RLIMIT_FSIZE, &FilesLimit);
        if (__sanitizer_install_malloc_and_free_hooks != nullptr &&
            __sanitizer_install_malloc_and_free_hooks(NoteBlock, NoteFree) != 0)
            *LargestBlockSeen = 0;
        if (Quiet) std::freopen("/dev/null", "w", stderr);
        // Every bitmap above 1 MB lives in a temporary file here, where the limit holds.
        LibraryTempFolder = Tmp.Folder.Path();
        DefaultMinFileSize = 1 << 20;
        // An exception out of a load ends the child too (4), never the test run it was
        // forked from.
        int Exit = 4;
        try {
            Exit = Body();
        } catch (...) {
            // Exit stays 4: the load raised.
        }
        _exit(Exit);
    }
    int Status = 0;
    rusage Usage{};
    const bool Waited = Pid > 0 && wait4(Pid, &Status, 0, &Usage) == Pid;
    R.LargestBlock = LargestBlockSeen->load();
    munmap(Shared, sizeof(std::atomic<int64_t>));
    LargestBlockSeen = nullptr;
    if (!Waited) return R;
    R.Exit = WIFEXITED(Status) ? WEXITSTATUS(Status) : -WTERMSIG(Status);
    R.GrowthMB = (Usage.ru_maxrss - RssKB) / 1024;
    R.TempLeft = !std::filesystem::is_empty(Tmp.path);
    return R;
}

// Every reader refuses a header whose pixels the bytes present cannot hold, before it
// allocates the bitmap (in memory or in a temporary file) or the codec's buffers, and
// says why; the header-only read allocates nothing either. What the bytes can hold is
// read without a block larger than the picture's own bitmap beside it.
TEST(ReaderRegressions, ClaimedSizesAreRefusedBeforeAllocating) {
    const std::string Square = " 65535 x 65535 pixels, more than the data holds";
    constexpr int64_t MB = int64_t(1) << 20;
    // The small code stream as its own load leaves it.
    std::string SmallJ2kLoaded;
    {
        TIEImageIO Io;
        Io.LoadFromFile(iotest::DataDir() + "j2k_grey.j2k");
        ASSERT_FALSE(Io.Aborting);
        SmallJ2kLoaded = Loaded(*Io.IEBitmap());
    }
    struct Case {
        const char* Name;
        std::string Data;
        int Format;
        std::string Reason;  // or what a load left (Loaded)
        // The largest block the load may ask for: a refusal comes before anything but the
        // codecs' small buffers (a megabyte of a JPEG 2000 stream's at most).
        int64_t MostBlock = 2 * MB;
        int64_t FileLimit = 16 * MB;
    } Cases[] = {
        {"TIFF raw", HugeTiff(1, 8, 1), ioTIFF, "TIFF:" + Square},
        {"TIFF LZW", HugeTiff(5, 8, 1), ioTIFF, "TIFF:" + Square},
        {"TIFF PackBits", HugeTiff(32773, 8, 1), ioTIFF, "TIFF:" + Square},
        {"TIFF G3", HugeTiff(3, 1, 0), ioTIFF, "TIFF:" + Square},
        {"TIFF G4", HugeTiff(4, 1, 0), ioTIFF, "TIFF:" + Square},
        {"TIFF Deflate", HugeTiff(8, 8, 1), ioTIFF, "TIFF:" + Square},
        {"TIFF RGB LZW", HugeTiff(5, 8, 2), ioTIFF, "TIFF:" + Square},
        {"TIFF JPEG", HugeTiff(7, 8, 6), ioTIFF, "TIFF:" + Square},
        {"TIFF tiles", HugeTiledTiff(), ioTIFF, "TIFF:" + Square},
        // One 4 kB arithmetic-coded frame claiming 16384 squared behind each of 1,000 strips
        // of one row, 64 pixels wide: refused before any block larger than the page.
        {"TIFF of 1000 JPEG strips of one 16384 squared frame",
         TiffOfOneJpegStrips(64, 1000, JpegOf(0xC9, 16384, 16384, 4000)), ioTIFF,
         "JPEG: a frame of 16384 x 16384 pixels for a block of 64 x 1", 64 * 1000 * 3 + 32},
        // A small page of huge tiles: each tile is decoded whole.
        {"TIFF tiles 2^30 wide", TiledTiff(1u << 30, 16), ioTIFF,
         "TIFF: tiles of 1073741824 x 16 pixels, more than the data holds"},
        {"TIFF tiles 2^31 - 1 wide", TiledTiff(0x7FFFFFFF, 16), ioTIFF,
         "TIFF: tiles of 2147483647 x 16 pixels, more than the data holds"},
        {"TIFF tiles 2^31 - 1 long", TiledTiff(16, 0x7FFFFFFF), ioTIFF,
         "TIFF: tiles of 16 x 2147483647 pixels, more than the data holds"},
        {"TIFF LZW of 70 KB", HugeTiff(5, 8, 1) + std::string(70000, '\x55'), ioTIFF, "TIFF:" + Square},
        // A tile width without a tile length is a stray tag beside the strip offsets: the page is
        // one strip of 16 x 200000, and the 2 kB frame of 65488 x 8 all 200,000 offsets name is
        // refused for it (read as tiles of one row, every row decoded such a frame). The
        // offsets take 1.6 MB once read.
        {"TIFF JPEG page of 200000 rows with a tile width and no tile length",
         TiffOfTileWidthOnly(16, 200000, 65488, GreyJpeg(65488, 8)), ioTIFF,
         "JPEG: a frame of 65488 x 8 pixels for a block of 16 x 200000", 4 * MB},
        // A one-strip fax page the bytes bound (8.6 kB of rows, padded): its bitmap would be an
        // 8.6 GB temporary file, refused before it is made.
        {"TIFF G4 of one strip, 1.1 MB claiming 1000000 x 68723",
         OneStripTiff(1000000, 68723, 1, 4, 0, PaddedTo(WhiteG4Rows(68723), 1100000)), ioTIFF,
         "a temporary file of 8590375000 bytes for the picture, more than the 16777216 bytes this process may write "
         "to a file"},
        // Strips are decoded a band at a time into the bitmap: no block of the strip's size.
        {"TIFF G4 of one strip, 10000 x 2000", OneStripTiff(10000, 2000, 1, 4, 0, WhiteG4Rows(2000)), ioTIFF,
         "loaded 10000 x 2000, corners 255 255 255 / 255 and 255 255 255 / 255"},
        // A row of 1,000,000 pixels whose codes add up to 2.3 billion pixels: the run is counted
        // only to the row's end (it overflowed 32 bits).
        {"TIFF G3 row of 900,000 make-up codes",
         OneStripTiff(1000000, 2, 1, 3, 0, FaxMakeUpRows({900000, 391})), ioTIFF,
         "loaded 1000000 x 2, corners 255 255 255 / 255 and 255 255 255 / 255"},
        {"TIFF deflated grey of one strip, 3000 squared", OneStripTiff(3000, 3000, 8, 8, 1, DeflatedZeros(9000000)),
         ioTIFF, "loaded 3000 x 3000, corners 0 0 0 / 255 and 0 0 0 / 255", 2 * MB, 32 * MB},
        {"PNG", HugePng(), ioPNG, "PNG:" + Square},
        // Deflate yields at most 1032 bytes a byte: 258 RGBA pixels.
        {"PNG interlaced RGBA of 16.5 kB claiming 30000 squared", PngOf(30000, 30000, 8, 6, true, 16500), ioPNG,
         "PNG: 30000 x 30000 pixels, more than the data holds"},
        {"PNG interlaced RGBA of 16.5 kB claiming 8000 squared", PngOf(8000, 8000, 8, 6, true, 16500), ioPNG,
         "PNG: 8000 x 8000 pixels, more than the data holds"},
        {"PNG of one bit, 16.5 kB claiming 16000 squared", PngOf(16000, 16000, 1, 0, false, 16500), ioPNG,
         "PNG: 16000 x 16000 pixels, more than the data holds"},
        // A whole picture of 1-bit palette colours with a transparent one: read pass by
        // pass into the bitmap (24-bit) and its alpha, both in temporary files here.
        {"PNG interlaced 1-bit palette with tRNS, 9000 squared", BlankOneBitPng(9000, 9000, true, true), ioPNG,
         "loaded 9000 x 9000, corners 10 20 30 / 128 and 10 20 30 / 128", int64_t(9000) * 9000 * 3, 256 * MB},
        {"PNG interlaced 1-bit palette with tRNS, 16384 squared", BlankOneBitPng(16384, 16384, true, true), ioPNG,
         "loaded 16384 x 16384, corners 10 20 30 / 128 and 10 20 30 / 128", int64_t(16384) * 16384 * 3, 1024 * MB},
        // More pixels than the limit of pixels: the bytes bound the size, the picture is read.
        {"PNG of one bit, 20000 squared", BlankOneBitPng(20000, 20000, false, false), ioPNG,
         "loaded 20000 x 20000, corners 0 0 0 / 255 and 0 0 0 / 255", int64_t(20000) * 20000 / 8, 64 * MB},
        {"PNG text chunk of 1.4 GB", RegressionBytes("png-text-chunk-1p4gb.png"), ioPNG,
         "PNG: a chunk longer than the file"},
        {"PNG text chunk of 2.1 GB", RegressionBytes("png-text-chunk-2gb.png"), ioPNG,
         "PNG: a chunk longer than the file"},
        {"BMP", HugeBmp(), ioBMP, "BMP:" + Square},
        {"BMP RLE8", HugeRle8Bmp(), ioBMP, "BMP:" + Square},
        // Deltas and the end of the bitmap make any size legal: the limit of pixels bounds it.
        {"BMP RLE8 of 74 kB claiming 65536 x 32768", Rle8Bmp(65536, 32768, 18200), ioBMP,
         "BMP: 65536 x 32768 pixels, more than the 268435456 a picture may have"},
        // Deltas of 255 columns each, 2^31 columns in all along the first row (34 MB).
        {"BMP RLE8 of deltas past 2^31 columns", Rle8Bmp(16, 16, 8421505, std::string("\x00\x02\xFF\x00", 4)), ioBMP,
         "loaded 16 x 16, corners 0 0 0 / 255 and 0 0 0 / 255", 40 * MB, 16 * MB},
        {"GIF", HugeGif(), ioGIF, "GIF:" + Square},
        // The image data, a Clear and an End code, is what bounds the size, not the 1.1 MB of
        // comment after it.
        {"GIF of 1.1 MB claiming 65535 squared, its data a Clear and an End code",
         GifOf(65535, 65535, ClearAndEnd(0), GifComment(1100000)), ioGIF, "GIF:" + Square},
        // Data that ends before the first row holds no picture, however many bytes follow.
        {"GIF claiming 65535 squared whose 1.1 MB of data ends after a Clear code",
         GifOf(65535, 65535, ClearAndEnd(1100000)), ioGIF, "GIF: image data cut short"},
        // Read row by row into the bitmap (one bit a pixel): no buffer of the frame's indices.
        {"GIF black and white of 3000 squared", GifOf(3000, 3000, BlankGifData(9000000)), ioGIF,
         "loaded 3000 x 3000, corners 0 0 0 / 255 and 0 0 0 / 255"},
        {"JPEG", HugeJpeg(), ioJPEG, "JPEG: 65000 x 65000 pixels, more than the data holds"},
        {"JPEG grey 9229 x 55520", RegressionBytes("jpeg-grey-9229x55520.jpg"), ioJPEG,
         "JPEG: 9229 x 55520 pixels, more than the data holds"},
        {"JPEG progressive 28527 squared", RegressionBytes("jpeg-progressive-28527sq.jpg"), ioJPEG,
         "JPEG: 28527 x 28527 pixels, more than the data holds"},
        // Within the limit of pixels and padded so that the bytes hold its blocks (a bit for
        // each of three components'): the codec's memory cap refuses its coefficient buffers.
        {"JPEG progressive, padded", ProgressiveJpeg(16000, 1600000), ioJPEG,
         "JPEG: 16000 x 16000 pixels in several scans need 1536000000 bytes of coefficients, more than the "
         "1073741824 the decoder may hold"},
        // Baseline blocks cost two bits at least: 256 grey pixels a byte.
        {"JPEG baseline of 1.1 MB claiming 65000 squared", JpegOf(0xC0, 65000, 65000, 1100000), ioJPEG,
         "JPEG: 65000 x 65000 pixels, more than the data holds"},
        {"JPEG baseline of 600 kB claiming 16000 squared", JpegOf(0xC0, 16000, 16000, 600000), ioJPEG,
         "JPEG: 16000 x 16000 pixels, more than the data holds"},
        // Arithmetic coding: a few kB may code any size, the limit of pixels bounds it.
        {"JPEG arithmetic of 5 kB claiming 65000 squared", JpegOf(0xC9, 65000, 65000, 5000), ioJPEG,
         "JPEG: 65000 x 65000 pixels, more than the 268435456 a picture may have"},
        // A line of 65534 bytes cannot hold 65535 pixels of 8 bits: refused before the size is.
        {"PCX 24-bit", HugePcx(8, 3), ioPCX, "PCX: lines shorter than the width"},
        {"PCX 8-bit", HugePcx(8, 1) + std::string(769, '\x0C'), ioPCX, "PCX: lines shorter than the width"},
        {"PCX 1-bit", HugePcx(1, 1), ioPCX, "PCX:" + Square},
        {"DCX", Le32(987654321) + Le32(12) + Le32(0) + HugePcx(8, 3), ioDCX, "PCX: lines shorter than the width"},
        {"TGA", HugeTga(2), ioTGA, "TGA:" + Square},
        {"TGA RLE", HugeTga(10), ioTGA, "TGA:" + Square},
        // Run-length data gives 25 pixels a byte: the alpha goes row by row into the bitmap's
        // alpha channel, not into a mask of the picture's size in memory.
        {"TGA run-length 32-bit with alpha, 3000 squared", RunLengthTgaWithAlpha(3000, 3000), ioTGA,
         "loaded 3000 x 3000, corners 30 20 10 / 128 and 30 20 10 / 128", 2 * MB, 64 * MB},
        {"ICO", HugeIcon(1), ioICO, "ICO: image data cut short"},
        {"ICO of a PNG", HugeIcon(1, HugePng()), ioICO, "PNG:" + Square},
        {"CUR", HugeIcon(2), ioCUR, "CUR: image data cut short"},
        // A row too long for any bitmap: measured, not raised out of the load.
        {"ICO 2^31 - 1 wide", IconOf(1, 0x7FFFFFFF, 32, 24), ioICO, "ICO: image data cut short"},
        {"PNM P6", "P6\n65535 65535\n255\n" + std::string(200, '\x40'), ioPXM, "PNM:" + Square},
        {"PNM P5 16-bit", "P5\n65535 65535\n65535\n" + std::string(200, '\x40'), ioPXM, "PNM:" + Square},
        {"PNM P4", "P4\n65535 65535\n" + std::string(200, '\x40'), ioPXM, "PNM:" + Square},
        {"PNM P3", "P3\n65535 65535\n255\n" + std::string(200, '1'), ioPXM, "PNM:" + Square},
        {"PNM P1", "P1\n65535 65535\n" + std::string(200, '1'), ioPXM, "PNM:" + Square},
        {"WBMP", HugeWbmp(), ioWBMP, "WBMP:" + Square},
        {"J2K, one tile", HugeJ2000("j2k_grey.j2k", true), ioJ2K, "J2K:" + Square},
        // 65535 / 24 x 65535 / 16 tiles, counted before the codec reads its header.
        {"J2K, small tiles", HugeJ2000("j2k_grey.j2k", false), ioJ2K,
         "J2K: 11186176 tiles, more than the 16384 the decoder may set up"},
        // Within the codec's own limit of tiles, whose coding states it would set up at once
        // (280 MB for this file of 956 bytes).
        {"J2K, a grid of 49153 tiles", RegressionBytes("j2k-grid-of-49153-tiles.j2k"), ioJ2K,
         "J2K: 49153 tiles, more than the 16384 the decoder may set up"},
        // Tiles of one sample over a picture of 0xF4F4F4F4 squared: more than 64 bits count.
        {"J2K of 4109694196 x 4109694196 tiles", RegressionBytes("j2k-tile-count-past-64-bits.j2k"), ioJ2K,
         "J2K: 4109694196 x 4109694196 tiles, more than the 16384 the decoder may set up"},
        {"JP2", HugeJ2000("j2k_rgb.jp2", true), ioJP2, "JP2:" + Square},
        // A blank RGB code stream of 16384 squared takes a few hundred bytes; padded to pass
        // the bound of the bytes, its planes (32 bits a sample) are refused before decoding.
        {"J2K blank RGB of 16384 squared padded to 66 kB",
         PaddedTo(RegressionBytes("j2k-blank-rgb-16384sq.j2k"), 66 * 1024), ioJ2K,
         "J2K: 16384 x 16384 pixels of 3 components need 3221225472 bytes of planes, more than the 1073741824 the "
         "decoder may hold"},
        // Few tiles, many components: every tile's state holds one for each (1.1 GB set up by a
        // 3 kB stream, padded to hold its tiles' headers), counted before the decoder reads the header.
        {"J2K of 1024 one-pixel tiles of 1000 components", PaddedTo(J2kOf(32, 32, 1, 1, 1000), 20 * 1024), ioJ2K,
         "J2K: 1024 tiles of 1000 components need 1135616000 bytes of coding states, more than the 268435456 the "
         "decoder may set up"},
        // Code-blocks are set up a tile at a time, some hundred bytes each: in blocks of 4 x 4 a
        // blank 17 kB stream would have the decoder set up 1.6 GB beside its 256 MB plane.
        {"J2K grey 8192 squared in code-blocks of 4 x 4", PaddedTo(BlankJ2k(8192, 8192, 8192, {5, 2}), 17 * 1024),
         ioJ2K,
         "J2K: 4194304 code-blocks in 16 precincts need 1761610560 bytes, more than the 268435456 the decoder may "
         "set up"},
        // Markers without a segment are stepped over: the headers are counted by their styles.
        {"J2K grey 8192 squared in code-blocks of 4 x 4 behind a marker without a segment",
         PaddedTo(WithMarkerBeforeCod(BlankJ2k(8192, 8192, 8192, {5, 2})), 17 * 1024), ioJ2K,
         "J2K: 4194304 code-blocks in 16 precincts need 1761610560 bytes, more than the 268435456 the decoder may "
         "set up"},
        {"J2K grey 64 squared behind a marker without a segment", WithMarkerBeforeCod(BlankJ2k(64, 64, 64, {5, 6})),
         ioJ2K, "loaded 64 x 64, corners 128 128 128 / 255 and 128 128 128 / 255"},
        {"J2K RGB 400 squared behind a marker without a segment",
         WithMarkerBeforeCod(BlankJ2k(400, 400, 400, {5, 6}, std::nullopt, {}, 3)), ioJ2K,
         "loaded 400 x 400, corners 128 128 128 / 255 and 128 128 128 / 255"},
        // Blocks of 64 x 64 in the main header, made 4 x 4 for the component or the tile.
        {"J2K grey 4096 squared whose COC makes its blocks 4 x 4",
         PaddedTo(BlankJ2k(4096, 4096, 4096, {5, 6}, TJ2kStyle{5, 2}), 5 * 1024), ioJ2K,
         "J2K: 1048576 code-blocks in 16 precincts need 440404800 bytes, more than the 268435456 the decoder may "
         "set up"},
        {"J2K grey 4096 squared whose tile-part header makes its blocks 4 x 4",
         PaddedTo(BlankJ2k(4096, 4096, 4096, {5, 6}, std::nullopt, {TJ2kStyle{5, 2}}), 5 * 1024), ioJ2K,
         "J2K: 1048576 code-blocks in 16 precincts need 440404800 bytes, more than the 268435456 the decoder may "
         "set up"},
        // Precincts of 2 x 2 make blocks of one sample above the lowest resolution, whatever
        // size the style names.
        {"J2K grey 2048 squared in blocks of 64 x 64 in precincts of 2 x 2",
         PaddedTo(BlankJ2k(2048, 2048, 2048, {5, 6, 1}), 2 * 1024), ioJ2K,
         "J2K: 4191232 code-blocks in 4191232 precincts need 2514739200 bytes, more than the 268435456 the decoder "
         "may set up"},
        // Tiles coded otherwise are held side by side: four tiles of 2048 squared in blocks of
        // 4 x 4 at 0, 1, 2 and 3 levels held 341 MB, one of them 105 MB.
        {"J2K grey 2048 x 8192 in 4 tiles coded at 0 to 3 levels",
         PaddedTo(BlankJ2k(2048, 8192, 2048, {0, 2}, std::nullopt,
                           {std::nullopt, TJ2kStyle{1, 2}, TJ2kStyle{2, 2}, TJ2kStyle{3, 2}}),
                  5 * 1024),
         ioJ2K,
         "J2K: 1048576 code-blocks in 22 precincts need 440405880 bytes, more than the 268435456 the decoder may "
         "set up"},
        // Ordinary blocks in ordinary tiles load.
        {"J2K grey 2048 squared in 4 tiles, blocks of 64 x 64", PaddedTo(BlankJ2k(2048, 2048, 1024, {5, 6}), 2 * 1024),
         ioJ2K, "loaded 2048 x 2048, corners 128 128 128 / 255 and 128 128 128 / 255", 2048 * 2048 * 4},
        // The boxes are walked to the code stream however many come before it.
        {"JP2 of a grid of 49153 tiles after 10000 empty boxes",
         Jp2Of(RegressionBytes("j2k-grid-of-49153-tiles.j2k"), 805322752, 16384, 10000), ioJP2,
         "JP2: 49153 tiles, more than the 16384 the decoder may set up"},
        {"JP2 of a small picture after 10000 empty boxes", Jp2Of(Fixture("j2k_grey.j2k"), 24, 16, 10000), ioJP2,
         SmallJ2kLoaded},
        // A box running past the end hides whatever comes after it.
        {"JP2 whose boxes lead to no code stream",
         [&] {
             const std::string Whole = Jp2Of(Fixture("j2k_grey.j2k"), 24, 16, 0);
             return Whole.substr(0, 32) + Be32(1 << 20) + "free" + Whole.substr(32);
         }(),
         ioJP2, "JP2: the boxes lead to no code stream"},
        // Entries of a TIFF maker note that each name the whole file are copied to a bound, not
        // 256 times over (1 GB for this file of 1 MB).
        {"TIFF maker note of 256 entries over a 1 MB file", MakerNoteTiff(1 << 20, 256), ioTIFF,
         "loaded 1 x 1, corners 128 128 128 / 255 and 128 128 128 / 255"},
        // Tags are read for the values the reader takes: one, two, or the page's blocks, not as
        // many as their counts say (every numeric tag of a 32 MB file read whole took 9 s).
        {"TIFF whose numeric tags name the whole 6 MB file", TiffOfTagsNamingTheWholeFile(6 << 20), ioTIFF,
         "loaded 1 x 1, corners 128 128 128 / 255 and 128 128 128 / 255"},
        {"TIFF of floating-point elevations in their range", ElevationsTiff(), ioTIFF,
         "loaded 2 x 2, corners 128 128 128 / 255 and 191 191 191 / 255"},
        // Every tile has a header of 14 bytes at least: a main header naming more tiles than the
        // bytes after it hold is refused before the decoder sets each up (160 and 240 MB).
        {"J2K of 13655 tiles of 24 x 16 in 92 bytes", RegressionBytes("j2k-13655-tiles-in-92-bytes.j2k"), ioJ2K,
         "J2K: 13655 tiles, more than the 0 whose headers the 12 bytes after the main header can hold"},
        {"J2K of 16384 tiles of 6 components in 101 bytes",
         RegressionBytes("j2k-16384-tiles-of-6-components-in-101-bytes.j2k"), ioJ2K,
         "J2K: 16384 tiles, more than the 0 whose headers the 12 bytes after the main header can hold"},
        // A tile-part header's 16129 layers over precincts of 2 x 2 samples: the decoder's packet
        // iterator for the tile would take 528 MB at once (two fuzz runs' finds; in each a header
        // the walk cannot read counts as any number of layers). With 5460 layers it fits, but the
        // 32790 packets cannot lie in 190 bytes (the decoder took 2 s to fail).
        {"J2K of 16129 layers in precincts of 2 x 2", RegressionBytes("j2k-16129-layers-in-precincts-of-2x2.j2k"),
         ioJ2K, "J2K: a tile's packet iterator needs 70866960384 bytes, more than the 268435456 the decoder may set up"},
        {"J2K of 16129 layers behind a main header the walk cannot read",
         RegressionBytes("j2k-16129-layers-behind-a-header-not-walked.j2k"), ioJ2K,
         "J2K: a tile's packet iterator needs 287897026560 bytes, more than the 268435456 the decoder may set up"},
        {"J2K of 5460 layers in 190 bytes", RegressionBytes("j2k-5460-layers-in-190-bytes.j2k"), ioJ2K,
         "J2K: 32790 packets, more than the 190 bytes of the stream hold"},
        // The least a tile may be, its headers and an empty packet: 4096 such tiles load (the
        // decoder's table of tiles takes 23 MB).
        {"J2K grey 2048 squared in 4096 tiles of an empty packet each", BlankJ2k(2048, 2048, 32, {5, 6}), ioJ2K,
         "loaded 2048 x 2048, corners 128 128 128 / 255 and 128 128 128 / 255", 32 * MB},
        // A 1.05 MB one-bit PNG with a transparent colour holds this picture (24-bit colour and
        // alpha, 34.6 GB); its first temporary file is refused before it is made.
        {"PNG 1-bit palette with tRNS of 1.05 MB, 100000 x 86568", OneBitPngOf100000By86568(), ioPNG,
         "a temporary file of 25970400000 bytes for the picture, more than the 16777216 bytes this process may write "
         "to a file"},
        // Metafiles load from their files (written from Data first). A STRETCHDIBITS record's
        // sums and extents of its fields are taken in 64 bits (they overflowed an int): a
        // destination past 2^31 draws what it covers, the others are refused with the rest of
        // the picture drawn (the top left quarter red; the bottom right of a refused blit stays
        // the transparent black background), with no block past 64 kB (the picture's surface
        // takes 12 kB).
        {"EMF STRETCHDIBITS whose destination's right edge passes 2^31",
         StretchDibEmf({1, 0, 0x7FFFFFFF, 48}, {0, 0, 1, 1}), ioEMF,
         "loaded 64 x 48, corners 255 0 0 / 255 and 0 0 255 / 255", 64 * 1024},
        {"EMF STRETCHDIBITS of a DIB -2^31 rows high", StretchDibEmf({0, 0, 64, 48}, {0, 0, 1, 1}, INT32_MIN),
         ioEMF, "loaded 64 x 48, corners 255 0 0 / 255 and 0 0 0 / 0", 64 * 1024},
        {"EMF STRETCHDIBITS whose source's right edge passes 2^31",
         StretchDibEmf({0, 0, 64, 48}, {1, 0, 0x7FFFFFFF, 1}), ioEMF,
         "loaded 64 x 48, corners 255 0 0 / 255 and 0 0 0 / 0", 64 * 1024},
        {"EMF STRETCHDIBITS of a source -2^31 wide", StretchDibEmf({0, 0, 64, 48}, {0, 0, INT32_MIN, 1}), ioEMF,
         "loaded 64 x 48, corners 255 0 0 / 255 and 0 0 0 / 0", 64 * 1024},
        // A source rectangle past its DIB made the blit decode and crop the whole of it: a
        // 1 x 1 DIB read as 10^8 rows took 29.5 s and 791 MB, as 2^31 - 1 raised bad_alloc.
        {"EMF STRETCHDIBITS of a 1 x 1 DIB read as 1 x 100000000",
         StretchDibEmf({0, 0, 64, 48}, {0, 0, 1, 100000000}), ioEMF,
         "loaded 64 x 48, corners 255 0 0 / 255 and 0 0 0 / 0", 64 * 1024},
        {"EMF STRETCHDIBITS of a 1 x 1 DIB read as 1 x 2^31 - 1",
         StretchDibEmf({0, 0, 64, 48}, {0, 0, 1, 0x7FFFFFFF}), ioEMF,
         "loaded 64 x 48, corners 255 0 0 / 255 and 0 0 0 / 0", 64 * 1024},
        {"EMF STRETCHDIBITS of a 1 x 1 DIB read as 2^31 - 1 x 1",
         StretchDibEmf({0, 0, 64, 48}, {0, 0, 0x7FFFFFFF, 1}), ioEMF,
         "loaded 64 x 48, corners 255 0 0 / 255 and 0 0 0 / 0", 64 * 1024},
        // The colour table follows the header by the header's own size: a header of 44 bytes
        // put it past the 44 of the record's copy (read out of bounds).
        {"EMF STRETCHDIBITS whose DIB header's size leaves its colour table past the record",
         StretchDibEmf({0, 0, 64, 48}, {0, 0, 1, 1}, 1, 44), ioEMF,
         "loaded 64 x 48, corners 255 0 0 / 255 and 0 0 0 / 0", 64 * 1024},
        // A header of 41 bytes puts the palette indices at an odd address: they are read byte by
        // byte (the one index, 0, is the default palette's black). A fuzz run found it
        // (emf-palette-indices-at-an-odd-address.emf, a seed of the metafile target).
        {"EMF STRETCHDIBITS of palette indices after a header of 41 bytes",
         StretchDibEmf({0, 0, 64, 48}, {0, 0, 1, 1}, 1, 41, DIB_PAL_COLORS), ioEMF,
         "loaded 64 x 48, corners 255 0 0 / 255 and 0 0 0 / 255", 64 * 1024},
        // Past LibRaw's own limit of sides: the decoder refuses it.
        {"camera raw", Dng(65535, 200), ioRAW, "camera raw: Unsupported file format or not RAW file"},
        {"camera raw within the decoder's own limit", Dng(16000, 200), ioRAW,
         "camera raw: 16000 x 16000 pixels, more than the data holds"},
        // Raw samples the bytes may hold, magnified tenfold across past the limit of pixels.
        {"camera raw magnified for its pixel aspect", Dng(5200, 430000, 10, 1), ioRAW,
         "camera raw: magnified for the pixel aspect to 51980 x 5198 pixels, more than the 268435456 a picture may "
         "have"},
    };
    iotest::TempDir Out;
    const std::string WhyFile = Out / "why.txt";
    const std::string Metafile = Out / "picture.emf";
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::remove(WhyFile.c_str());
        if (C.Format == ioEMF) iotest::WriteAll(Metafile, std::vector<uint8_t>(C.Data.begin(), C.Data.end()));
        // 0: refused (and the header-only read done); 3: loaded; 4: the load raised; a
        // sanitizer error is 1.
        // The child leaves the load's reason in WhyFile.
        const TBounded R = RunBounded(
            [&] {
                TIEImageIO Io;
                if (C.Format == ioEMF)
                    Io.LoadFromFile(Metafile);
                else
                    Io.LoadFromBuffer(C.Data.data(), static_cast<int64_t>(C.Data.size()), C.Format);
                if (!Io.Aborting) {
                    std::ofstream(WhyFile) << Loaded(*Io.IEBitmap());
                    return 0;
                }
                std::ofstream(WhyFile) << Io.AbortReason.Text();
                TIEImageIO Hdr;
                TIEMemStream Ms(C.Data.data(), static_cast<int64_t>(C.Data.size()));
                Hdr.ParamsFromStreamFormat(Ms, C.Format);
                return 0;
            },
            /*Quiet=*/false, C.FileLimit);
        EXPECT_EQ(R.Exit, 0);
        EXPECT_LT(R.GrowthMB, 256);
        EXPECT_FALSE(R.TempLeft);
        if (R.LargestBlock >= 0) {
            EXPECT_LE(R.LargestBlock, C.MostBlock);
        }
        const auto Why = iotest::ReadAll(WhyFile);
        EXPECT_EQ(std::string(Why.begin(), Why.end()), C.Reason);
    }
}

// A picture whose temporary file the temporary folder cannot hold is refused before the file
// is made, with both figures; one that fits is read there. The folder is a tmpfs of 20 MB, and
// a bitmap's file takes its room when it is made, so the alpha channel that follows the
// colours finds what is left. A ceiling set on the target refuses what passes it.
TEST(ReaderRegressions, APictureItsTemporaryFolderCannotHoldIsRefused) {
    iotest::TempDir Tmp;
    const std::string Folder = Tmp / "small";
    std::filesystem::create_directory(Folder);
    TSmallFileSystem Small(Folder, 20 * 1024);
    if (!Small.Mounted()) GTEST_SKIP() << "this system lets no user mount a file system in a namespace of its own";
    const std::string Path = Small.Path() + "/";
    auto freeBytes = [&] {
        struct statvfs Fs {};
        return statvfs(Path.c_str(), &Fs) == 0 ? static_cast<int64_t>(Fs.f_bavail) * static_cast<int64_t>(Fs.f_frsize)
                                               : int64_t(-1);
    };
    const int64_t Free = freeBytes();
    ASSERT_GT(Free, 16 * 1000 * 1000);
    // 24-bit colour of 2000 x 2700 takes 16,200,000 bytes, in whole pages of the tmpfs.
    const int64_t AfterColours = Free - (16200000 + 4095) / 4096 * 4096;
    const std::string Head = "a temporary file of ";
    struct {
        const char* Name;
        std::string Data;
        int64_t Ceiling;  // the target's MaxFileSize
        std::string Reason;
    } Cases[] = {
        {"the 1.05 MB one-bit PNG of 100000 x 86568", OneBitPngOf100000By86568(), -1,
         Head + "25970400000 bytes for the picture, more than the " + std::to_string(Free) + " bytes free in " + Path},
        {"a one-bit PNG of 2000 squared with a transparent colour", BlankOneBitPng(2000, 2000, true, false), -1,
         "loaded 2000 x 2000, corners 10 20 30 / 128 and 10 20 30 / 128"},
        {"its colours fit, its alpha then does not (2000 x 2700)", BlankOneBitPng(2000, 2700, true, false), -1,
         Head + "5400000 bytes for the picture, more than the " + std::to_string(AfterColours) + " bytes free in " +
             Path},
        {"2000 squared under a ceiling of 8 MB", BlankOneBitPng(2000, 2000, true, false), 8 << 20,
         Head + "12000000 bytes for the picture, more than the 8388608 bytes set as the largest temporary file"},
    };
    const std::string WhyFile = Tmp / "why.txt";
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::remove(WhyFile.c_str());
        const TBounded R = RunBounded(
            [&] {
                LibraryTempFolder = Path;
                TIEImageIO Io;
                Io.IEBitmap()->MaxFileSize = C.Ceiling;
                Io.LoadFromBuffer(C.Data.data(), static_cast<int64_t>(C.Data.size()), ioPNG);
                std::ofstream(WhyFile) << (Io.Aborting ? Io.AbortReason.Text() : Loaded(*Io.IEBitmap()));
                return 0;
            },
            /*Quiet=*/false, /*FileLimit=*/int64_t(1) << 30);
        EXPECT_EQ(R.Exit, 0);
        EXPECT_LT(R.GrowthMB, 256);
        const auto Why = iotest::ReadAll(WhyFile);
        EXPECT_EQ(std::string(Why.begin(), Why.end()), C.Reason);
        EXPECT_TRUE(std::filesystem::is_empty(Path));
        EXPECT_EQ(freeBytes(), Free);
    }
}

// The component's limit of pixels holds for the formats whose bytes cannot bound the size
// (run-length BMP, arithmetic-coded JPEG, JPEG 2000): one pixel past it is refused, saying
// the limit, the limit itself loads. Every other format loads whatever its bytes describe,
// however low the limit.
TEST(ReaderRegressions, TheLimitOfPixelsHoldsOnlyWhereBytesCannotBoundTheSize) {
    const std::string Seeds = std::string(TESSARO_TEST_DATA) + "/../fuzz/seeds/imaging_io_jpeg_fuzz/";
    struct {
        std::string File;
        int64_t Pixels;
        const char* Capped;  // the refusal's head, or nullptr where the bytes bound the size
    } Cases[] = {
        {iotest::DataDir() + "bmp8rle.bmp", 24 * 16, "BMP: 24 x 16"},
        {Seeds + "jpeg420-arithmetic.jpg", 13 * 7, "JPEG: 13 x 7"},
        {iotest::DataDir() + "j2k_grey.j2k", 24 * 16, "J2K: 24 x 16"},
        {iotest::DataDir() + "j2k_rgb.jp2", 24 * 16, "JP2: 24 x 16"},
        {iotest::DataDir() + "bmp8.bmp", 24 * 16, nullptr},
        {iotest::DataDir() + "png24.png", 13 * 7, nullptr},
        {iotest::DataDir() + "jpeg420.jpg", 13 * 7, nullptr},
        {iotest::DataDir() + "jpegprog.jpg", 13 * 7, nullptr},
        {iotest::DataDir() + "tif_lzw.tif", 24 * 16, nullptr},
        {iotest::DataDir() + "tif_jpeg.tif", 24 * 16, nullptr},
        {iotest::DataDir() + "gif8.gif", 24 * 16, nullptr},
        {iotest::DataDir() + "pnm_p3.ppm", 24 * 16, nullptr},
        {iotest::DataDir() + "tga24rle.tga", 24 * 16, nullptr},
        {iotest::DataDir() + "pcx24.pcx", 24 * 16, nullptr},
    };
    for (const auto& C : Cases)
        for (const int64_t Limit : {C.Pixels - 1, C.Pixels, int64_t(1)}) {
            SCOPED_TRACE(C.File + " with a limit of " + std::to_string(Limit));
            TIEImageIO Io;
            Io.MaxPicturePixels = Limit;
            Io.LoadFromFile(C.File);
            if (C.Capped != nullptr && Limit < C.Pixels) {
                EXPECT_TRUE(Io.Aborting);
                EXPECT_EQ(Io.AbortReason.Text(),
                          std::string(C.Capped) + " pixels, more than the " + std::to_string(Limit) + " a picture may have");
            } else {
                EXPECT_FALSE(Io.Aborting) << Io.AbortReason.Text();
                EXPECT_EQ(int64_t{Io.IEBitmap()->Width()} * Io.IEBitmap()->Height(), C.Pixels);
            }
        }
}

// The same DNG whole, at a size its bytes hold, is read: the refusals above are the sizes'.
TEST(ReaderRegressions, AWholeDngOfTheSameLayoutLoads) {
    const std::string D = Dng(64, 64 * 64 * 2);
    TIEImageIO Io;
    Io.LoadFromBuffer(D.data(), static_cast<int64_t>(D.size()), ioRAW);
    EXPECT_FALSE(Io.Aborting);
    EXPECT_EQ(Io.IEBitmap()->Width(), 62);
}

// The pixel aspect (horizontal : vertical scale) widens or heightens the picture along the
// axis it names.
TEST(ReaderRegressions, ThePixelAspectStretchesTheAxisItNames) {
    struct {
        const char* Name;
        uint32_t ScaleH, ScaleV;
        int32_t Width, Height;
    } Cases[] = {{"square", 0, 1, 62, 62}, {"ten times wider", 10, 1, 620, 62}, {"four times taller", 1, 4, 62, 248}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string D = Dng(64, 64 * 64 * 2, C.ScaleH, C.ScaleV);
        TIEImageIO Io;
        Io.LoadFromBuffer(D.data(), static_cast<int64_t>(D.size()), ioRAW);
        ASSERT_FALSE(Io.Aborting) << Io.AbortReason.Text();
        EXPECT_EQ(Io.IEBitmap()->Width(), C.Width);
        EXPECT_EQ(Io.IEBitmap()->Height(), C.Height);
    }
}

// Resolutions from the file stretch the picture when AutoAdjustDPI is set: the size they
// make is checked before it is allocated.
TEST(ReaderRegressions, ResolutionsMakeNoPicturePastTheLimit) {
    // 300 x 3 pixels at 1,000,000 by 2 dots per inch (pixels a metre, a 24-bit row of 900 bytes).
    std::string D = "BM" + Le32(54 + 2700) + Le32(0) + Le32(54) + Le32(40) + Le32(300) + Le32(3) + Le16(1) + Le16(24);
    D += Le32(0) + Le32(2700) + Le32(39370079) + Le32(79) + Le32(0) + Le32(0) + std::string(2700, '\x40');
    iotest::TempDir Out;
    const std::string WhyFile = Out / "why.txt";
    const TBounded R = RunBounded([&] {
        TIEImageIO Io;
        Io.AutoAdjustDPI = true;
        Io.LoadFromBuffer(D.data(), static_cast<int64_t>(D.size()), ioBMP);
        std::ofstream(WhyFile) << Io.AbortReason.Text();
        return Io.Aborting ? 0 : 3;
    });
    EXPECT_EQ(R.Exit, 0);
    EXPECT_FALSE(R.TempLeft);
    const auto Why = iotest::ReadAll(WhyFile);
    EXPECT_EQ(std::string(Why.begin(), Why.end()),
              "resolutions of 1000000 x 2 dpi: 300 x 1500000 pixels, more than the 268435456 a picture may have");
}

// A stream that counts the bytes read from it.
class TCountingStream : public TIEMemStream {
public:
    using TIEMemStream::TIEMemStream;
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t N = TIEMemStream::Read(Buffer, Count);
        BytesRead += N;
        return N;
    }
    int64_t BytesRead = 0;
};

// A grey page 2 pixels wide of Rows strips of one row each (row y: y and 255 - y), the
// strips after the directory and its arrays. Counts: none, all 0, or each up to the end.
enum class TCounts { None, Zero, ToTheEnd };
std::string ManyStrips(uint32_t Rows, TCounts Counts) {
    const uint32_t Entries = Counts == TCounts::None ? 8 : 9;
    const uint32_t OffsetsAt = 8 + 2 + 12 * Entries + 4, CountsAt = OffsetsAt + 4 * Rows;
    const uint32_t DataAt = CountsAt + (Counts == TCounts::None ? 0 : 4 * Rows), Size = DataAt + 2 * Rows;
    auto entry = [](int Tag, int Type, uint32_t Count, uint32_t Value) {
        return Le16(Tag) + Le16(Type) + Le32(Count) + (Type == 3 ? Le16(int(Value)) + Le16(0) : Le32(Value));
    };
    std::string D = "II*" + std::string(1, '\0') + Le32(8) + Le16(int(Entries));
    D += entry(256, 3, 1, 2) + entry(257, 4, 1, Rows) + entry(258, 3, 1, 8) + entry(259, 3, 1, 1) +
         entry(262, 3, 1, 1) + entry(273, 4, Rows, OffsetsAt) + entry(277, 3, 1, 1) + entry(278, 4, 1, 1);
    if (Counts != TCounts::None) D += entry(279, 4, Rows, CountsAt);
    D += Le32(0);
    for (uint32_t Y = 0; Y < Rows; ++Y) D += Le32(DataAt + 2 * Y);
    if (Counts != TCounts::None)
        for (uint32_t Y = 0; Y < Rows; ++Y) D += Le32(Counts == TCounts::Zero ? 0 : Size - (DataAt + 2 * Y));
    for (uint32_t Y = 0; Y < Rows; ++Y) D += std::string{char(Y & 0xFF), char(255 - (Y & 0xFF))};
    return D;
}

// Strips without a byte count, or with one that runs to the end of the file, are read
// once each: the bytes read grow with the file, not with its square.
TEST(ReaderRegressions, StripsWithoutCountsAreReadOnce) {
    constexpr uint32_t Rows = 20000;
    const struct {
        const char* Name;
        TCounts Counts;
    } Cases[] = {
        {"no counts", TCounts::None}, {"counts of 0", TCounts::Zero}, {"counts to the end", TCounts::ToTheEnd}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string D = ManyStrips(Rows, C.Counts);
        TCountingStream S(D.data(), static_cast<int64_t>(D.size()));
        TIEImageIO Io;
        Io.LoadFromStreamTIFF(S);
        ASSERT_FALSE(Io.Aborting) << Io.AbortReason.Text();
        ASSERT_EQ(Io.IEBitmap()->Height(), int32_t(Rows));
        for (const uint32_t Y : {0u, 1u, 255u, 256u, Rows / 2, Rows - 1}) {
            const uint8_t V = Y & 0xFF;
            EXPECT_EQ(Io.IEBitmap()->GetPixelRGB(0, int32_t(Y)), (TRGB{V, V, V})) << Y;
            EXPECT_EQ(Io.IEBitmap()->GetPixelRGB(1, int32_t(Y)),
                      (TRGB{uint8_t(255 - V), uint8_t(255 - V), uint8_t(255 - V)}))
                << Y;
        }
        EXPECT_LE(S.BytesRead, 2 * static_cast<int64_t>(D.size()));
    }
}

// The harness itself: a reader that did allocate what it was told would be caught.
TEST(ReaderRegressions, BoundedChildCatchesLargeAllocations) {
    const TBounded File = RunBounded(
        [] {
            TIEBitmap B;
            B.Allocate(8000, 8000, ieRGB24);  // 192 MB: a temporary file past the limit
            B.Fill(0);
            return 0;
        },
        /*Quiet=*/true);
    EXPECT_NE(File.Exit, 0);
    const TBounded Memory = RunBounded(
        [] {
            TIEBitmap B;
            B.SetLocation(ieMemory);
            B.MinFileSize = int64_t(1) << 40;
            B.Allocate(20000, 20000, ieRGB24);  // 1.2 GB in memory, past the address space left
            B.Fill(0);
            return 0;
        },
        /*Quiet=*/true);
    EXPECT_NE(Memory.Exit, 0);
    const TBounded Small = RunBounded([] {
        TIEBitmap B;
        B.Allocate(100, 100, ieRGB24);
        return 7;
    });
    EXPECT_EQ(Small.Exit, 7);
}

TEST(ReaderRegressions, ResolutionsNoIntHoldsReadAsAbsent) {
    // Found by fuzzing: an EXIF block whose resolution is 4294770988 dpi.
    {
        TIEImageIO Io;
        Io.LoadFromFile(Regression("jpeg-exif-resolution-past-int.jpg"));
        EXPECT_EQ(Io.Params->DpiX, 300);  // the JFIF density stands
    }
    // A grey TIFF of one pixel whose resolutions and position are 4294967295
    // (per centimetre: larger still).
    const int Entries = 11;
    const uint32_t Values = 8 + 2 + 12 * (Entries + 1) + 4, Pixel = Values + 3 * 8;  // with the unit
    struct E {
        int Tag, Type;
        uint32_t Value;
    } Dir[Entries] = {{256, 4, 1}, {257, 4, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1}, {273, 4, Pixel},
                      {277, 3, 1}, {279, 4, 1}, {282, 5, Values}, {283, 5, Values + 8}, {286, 5, Values + 16}};
    for (int Unit : {2, 3}) {
        SCOPED_TRACE(Unit);
        std::string D = "II*" + std::string(1, '\0') + Le32(8) + Le16(Entries + 1);
        for (const E& En : Dir)
            D += Le16(En.Tag) + Le16(En.Type) + Le32(1) + (En.Type == 3 ? Le16(int(En.Value)) + Le16(0) : Le32(En.Value));
        D += Le16(296) + Le16(3) + Le32(1) + Le16(Unit) + Le16(0);
        D += Le32(0);
        for (int I = 0; I < 3; ++I) D += Le32(0xFFFFFFFFu) + Le32(1);
        D += std::string(1, '\x80');
        TIEImageIO Io;
        Io.LoadFromBuffer(D.data(), static_cast<int64_t>(D.size()), ioTIFF);
        ASSERT_FALSE(Io.Aborting);
        EXPECT_EQ(Io.IEBitmap()->GetPixelRGB(0, 0), (TRGB{128, 128, 128}));
        EXPECT_EQ(Io.Params->DpiX, DefaultDpiX);
        EXPECT_EQ(Io.Params->DpiY, DefaultDpiY);
        EXPECT_EQ(Io.Params->TIFFXPos, 0);
    }
}

TEST(ReaderRegressions, WideBitFieldMasksAreRefused) {
    const std::vector<uint8_t> Block = iotest::ReadAll(Regression("dib-16bit-wide-masks.dib"));
    ASSERT_FALSE(Block.empty());
    TIEBitmap Bmp;
    EXPECT_EQ(PackedDIBToIEBitmap(Block.data(), Block.size(), &Bmp), 0);
}

TEST(ReaderRegressions, DamagedFixturesEndWithTheAbortFlag) {
    // The fuzz seeds: every conformance file cut short or claiming 65535 x 65535. Each
    // damaged one says so in its format's words: something cut short or missing, a size
    // the remaining bytes cannot hold (Sized), or the codec's own words on bytes that end
    // early; each forged size is refused as such, or by the codec's own limit.
    const std::string Square = " 65535 x 65535 pixels, more than the data holds";
    struct Kind {
        const char* Folder;
        int Format;
        std::set<std::string> Cut;
        const char* Sized;  // the format whose size refusal a cut file may give, or nullptr
        std::string Forged;
    } Kinds[] = {
        {"bmp",
         ioBMP,
         {"BMP: bitmap header cut short", "BMP: colour table cut short", "BMP: pixel rows cut short",
          "BMP: run-length data cut short"},
         nullptr,
         "BMP:" + Square},
        {"png", ioPNG, {"PNG: data cut short", "PNG: a chunk longer than the file"}, nullptr, "PNG:" + Square},
        {"jpeg",
         ioJPEG,
         {"JPEG: image data cut short", "JPEG: Bogus Huffman table definition",
          "JPEG: JPEG datastream contains no image", "JPEG: Invalid JPEG file structure: missing SOS marker"},
         nullptr,
         "JPEG: Maximum supported image dimension is ? pixels"},
        {"gif",
         ioGIF,
         {"GIF: colour table cut short", "GIF: image data cut short", "GIF: no image in the file"},
         nullptr,
         "GIF:" + Square},
        {"tiff",
         ioTIFF,
         {"TIFF: image directory missing or cut short", "TIFF: colour map missing or damaged",
          "TIFF: image data cut short", "JPEG: image data cut short", "JPEG: Quantization table ? was not defined"},
         "TIFF",
         "TIFF:" + Square},
        // 65535 pixels of 8 bits need more than a line's 65534 bytes.
        {"pcx",
         ioPCX,
         {"PCX: image data cut short", "PCX: no room for the 256-colour palette"},
         "PCX",
         "PCX: lines shorter than the width"},
        {"tga", ioTGA, {"TGA: colour map cut short", "TGA: pixel data cut short"}, "TGA", "TGA:" + Square},
        {"pnm", ioPXM, {"PNM: pixels cut short"}, "PNM", "PNM:" + Square},
        {"ico",
         ioICO,
         {"ICO: bitmap header cut short", "ICO: colour table cut short", "ICO: image data cut short",
          "PNG: data cut short"},
         nullptr,
         ""},
        {"dcx", ioDCX, {"DCX: damaged page table"}, nullptr, ""},
    };
    // "<Format>: <W> x <H> pixels, more than the data holds"
    auto sizeRefusal = [](const std::string& Why, const char* Format) {
        const std::string Head = std::string(Format) + ": ", Tail = " pixels, more than the data holds";
        if (Why.rfind(Head, 0) != 0 || Why.size() < Head.size() + Tail.size() ||
            Why.compare(Why.size() - Tail.size(), Tail.size(), Tail) != 0)
            return false;
        const std::string Numbers = Why.substr(Head.size(), Why.size() - Head.size() - Tail.size());
        const size_t X = Numbers.find(" x ");
        auto digits = [](const std::string& S) {
            return !S.empty() && S.find_first_not_of("0123456789") == std::string::npos;
        };
        return X != std::string::npos && digits(Numbers.substr(0, X)) && digits(Numbers.substr(X + 3));
    };
    // Cut in a later frame or page: the one loaded (the first) is whole.
    // An 8-bit PCX file takes its palette from its last 768 bytes without testing the
    // marker before them: cut there, it reads as whole (with other colours).
    const std::set<std::string> Whole = {"gif/anim3.gif-cut85", "gif/animprev.gif-cut85", "tiff/tif_3pages.tif-cut85",
                                         "dcx/dcx3.dcx-cut85", "pcx/pcx8.pcx-cut85"};
    int Loaded = 0;
    for (const Kind& K : Kinds) {
        const std::string Dir = std::string(TESSARO_TEST_DATA) + "/imaging/fuzzseeds/" + K.Folder;
        for (const auto& E : std::filesystem::directory_iterator(Dir)) {
            const std::string Name = E.path().filename().string();
            const bool Forged = Name.find("-65535") != std::string::npos;
            const bool Damaged =
                (Name.find("-cut") != std::string::npos || Forged) && !Whole.count(std::string(K.Folder) + "/" + Name);
            const std::vector<uint8_t> Data = iotest::ReadAll(E.path().string());
            TIEImageIO Io;
            Io.LoadFromBuffer(Data.data(), static_cast<int64_t>(Data.size()), K.Format);
            EXPECT_EQ(Io.Aborting, Damaged) << K.Folder << "/" << Name;
            const std::string Why = Io.AbortReason.Text();
            const bool Said = !Damaged ? Why.empty()
                              : Forged ? Why == K.Forged
                                       : K.Cut.count(Why) > 0 || (K.Sized && sizeRefusal(Why, K.Sized));
            EXPECT_TRUE(Said) << K.Folder << "/" << Name << ": " << Why;
            ++Loaded;
        }
    }
    EXPECT_GT(Loaded, 100);
    EXPECT_LT(PeakMB(), 700);
}

}  // namespace
