#include "imaging/io/iej2000.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/io/ieioparams.h"
#include "imaging/io/ieioutil.h"

using namespace ieio;

namespace {

// The codec reads and writes the caller's stream; offsets count from where the image starts.
struct TStreamLink {
    TStream* stream;
    int64_t start;
    bool failed = false;
};

OPJ_SIZE_T ReadLink(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* l = static_cast<TStreamLink*>(user);
    const int64_t got = l->stream->Read(buffer, static_cast<int64_t>(n));
    return got > 0 ? static_cast<OPJ_SIZE_T>(got) : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_SIZE_T WriteLink(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* l = static_cast<TStreamLink*>(user);
    const int64_t put = l->stream->Write(buffer, static_cast<int64_t>(n));
    if (put != static_cast<int64_t>(n)) {
        l->failed = true;
        return static_cast<OPJ_SIZE_T>(-1);
    }
    return n;
}

OPJ_OFF_T SkipLink(OPJ_OFF_T n, void* user) {
    auto* l = static_cast<TStreamLink*>(user);
    const int64_t from = l->stream->Position();
    const int64_t to = l->stream->Seek(n, soCurrent);
    return to - from == n ? n : -1;
}

OPJ_BOOL SeekLink(OPJ_OFF_T n, void* user) {
    auto* l = static_cast<TStreamLink*>(user);
    return l->stream->Seek(l->start + n, soBeginning) == l->start + n ? OPJ_TRUE : OPJ_FALSE;
}

void Quiet(const char*, void*) {}

struct TCodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct TStreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct TImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using TCodec = std::unique_ptr<opj_codec_t, TCodecDeleter>;
using TOpjStream = std::unique_ptr<opj_stream_t, TStreamDeleter>;
using TJpxImage = std::unique_ptr<opj_image_t, TImageDeleter>;

TOpjStream MakeStream(TStreamLink& link, bool input, int64_t length) {
    TOpjStream s(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE));
    if (!s) return s;
    opj_stream_set_user_data(s.get(), &link, nullptr);
    if (input) {
        opj_stream_set_read_function(s.get(), ReadLink);
        opj_stream_set_user_data_length(s.get(), static_cast<OPJ_UINT64>(std::max<int64_t>(0, length)));
    } else {
        opj_stream_set_write_function(s.get(), WriteLink);
    }
    opj_stream_set_skip_function(s.get(), SkipLink);
    opj_stream_set_seek_function(s.get(), SeekLink);
    return s;
}

void SilenceCodec(opj_codec_t* c) {
    opj_set_info_handler(c, Quiet, nullptr);
    opj_set_warning_handler(c, Quiet, nullptr);
    opj_set_error_handler(c, Quiet, nullptr);
}

// The decoder's first error message (without its line end) goes to FirstError.
void KeepFirstError(opj_codec_t* c, std::string* FirstError) {
    opj_set_error_handler(
        c,
        [](const char* Message, void* Data) {
            auto* first = static_cast<std::string*>(Data);
            if (!first->empty() || Message == nullptr) return;
            *first = Message;
            while (!first->empty() && (first->back() == '\n' || first->back() == '\r')) first->pop_back();
        },
        FirstError);
}

bool PeekSignature(TStream& S, uint8_t* h, int n) {
    const int64_t p = S.Position();
    const bool ok = S.Read(h, n) == n;
    S.Seek(p, soBeginning);
    return ok;
}

uint32_t BE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Reads a file's bytes for the box and marker walks below through a window of 64 kB, so
// that a file of many small boxes costs a read a window, not one a box.
class TWindowReader {
public:
    explicit TWindowReader(TStream& S) : FStream(S), FSize(S.Size()) {}
    int64_t Size() const { return FSize; }
    // N bytes at Where into Out; false past the end.
    bool Read(int64_t Where, uint8_t* Out, int N) {
        if (Where < 0 || N > kWindow || Where > FSize - N) return false;
        if (Where < FAt || Where + N > FAt + static_cast<int64_t>(FBuffer.size())) {
            FBuffer.resize(static_cast<size_t>(std::min<int64_t>(kWindow, FSize - Where)));
            FStream.Seek(Where, soBeginning);
            if (FStream.Read(FBuffer.data(), static_cast<int64_t>(FBuffer.size())) !=
                static_cast<int64_t>(FBuffer.size())) {
                FBuffer.clear();
                return false;
            }
            FAt = Where;
        }
        std::memcpy(Out, FBuffer.data() + (Where - FAt), static_cast<size_t>(N));
        return true;
    }

private:
    static constexpr int kWindow = 1 << 16;
    TStream& FStream;
    const int64_t FSize;
    int64_t FAt = 0;
    std::vector<uint8_t> FBuffer;
};

// One coding style segment (COD or COC) as the decoder lays out a tile-component by it:
// resolution levels, code-block and precinct sizes as powers of two, and a COD's layers (0 in
// a COC, which has none).
struct TJ2000CodingStyle {
    int Levels = 0;
    int BlockW = 0, BlockH = 0;
    uint8_t PrecinctW[33] = {}, PrecinctH[33] = {};
    int Layers = 0;
    bool Unread = false;  // the style of a segment that cannot be read
};

// Code-blocks of one sample in precincts of one sample, the most any style can make: what is
// counted where a style segment cannot be read.
constexpr TJ2000CodingStyle kJ2000WorstStyle{.Unread = true};

// What the decoder sets up as it reads the main header, read before it does: the tiles the
// size segment (SIZ) lays out, its components, and the bytes of the multiple component
// transform segments (MCT, MCC, MCO), which the decoder copies into every tile.
struct TJ2000Layout {
    int64_t Tiles = -1;  // -1: the header cannot be read here (the decoder then says why)
    int64_t Components = 0;
    int64_t TransformBytes = 0;
    bool NoCodeStream = false;  // a JP2 file whose code stream box cannot be reached
    // For counting the code-blocks (Tiles > 0): the size segment's grid, each component's
    // sample steps, the main header's coding styles, for every component (COD) and for one
    // (COC), and where the first tile-part starts (-1: none).
    int64_t ImageX0 = 0, ImageY0 = 0, ImageX1 = 0, ImageY1 = 0, TileX0 = 0, TileY0 = 0, TileW = 1, TileH = 1;
    int64_t TilesAcross = 1, TilesDown = 1;
    std::vector<std::pair<int, int>> Steps;
    std::vector<TJ2000CodingStyle> Styles;
    std::vector<std::vector<TJ2000CodingStyle>> ComponentStyles;
    int64_t TilePartsAt = -1;
};

// Reads a COD (Component < 0) or COC segment's body into Out; false when it is too short
// for what it says it holds.
bool ReadCodingStyle(std::span<const uint8_t> Body, int64_t Components, bool Coc, int& Component,
                     TJ2000CodingStyle& Out) {
    size_t at = 0;
    Component = -1;
    if (Coc) {
        const size_t n = Components < 257 ? 1 : 2;
        if (Body.size() < n) return false;
        Component = n == 1 ? Body[0] : (Body[0] << 8) | Body[1];
        at = n;
    }
    if (Body.size() < at + 1) return false;
    const bool precincts = (Body[at] & 1) != 0;
    at += Coc ? 1 : 5;  // Scoc, or Scod and SGcod
    if (Body.size() < at + 5) return false;
    if (!Coc) Out.Layers = (Body[2] << 8) | Body[3];
    Out.Levels = std::min<int>(Body[at], 32);
    Out.BlockW = (Body[at + 1] & 0x0F) + 2;
    Out.BlockH = (Body[at + 2] & 0x0F) + 2;
    at += 5;
    for (int r = 0; r <= Out.Levels; ++r) {
        if (!precincts) {
            Out.PrecinctW[r] = Out.PrecinctH[r] = 15;
            continue;
        }
        if (Body.size() < at + 1) return false;
        Out.PrecinctW[r] = Body[at] & 0x0F;
        Out.PrecinctH[r] = Body[at] >> 4;
        ++at;
    }
    return true;
}

// Reads the COD or COC segment at At (of Length after its marker); false when it cannot be.
bool ReadCodingStyleAt(TWindowReader& R, int64_t At, int64_t Length, bool Coc, int64_t Components, int& Component,
                       TJ2000CodingStyle& Style) {
    // The longest segment either can be: two bytes of component, Scod and SGcod, SPcod with
    // a precinct size for each of 33 resolutions.
    uint8_t body[48];
    const int n = static_cast<int>(std::min<int64_t>(Length - 2, sizeof body));
    return n >= 0 && R.Read(At + 4, body, n) &&
           ReadCodingStyle(std::span<const uint8_t>(body, static_cast<size_t>(n)), Components, Coc, Component, Style);
}

// Walks a JP2 file's boxes by their lengths, however many, to the code stream box ('jp2c'),
// then reads the code stream's main header up to its first tile.
TJ2000Layout J2000HeaderLayout(TStream& S, bool Jp2) {
    const int64_t start = S.Position();
    TWindowReader r(S);
    const int64_t end = r.Size();
    TJ2000Layout out;
    uint8_t h[16];
    int64_t at = start;
    while (Jp2) {
        if (!r.Read(at, h, 8)) break;
        int64_t length = BE32(h), header = 8;
        const uint32_t type = BE32(h + 4);
        if (length == 1) {
            if (!r.Read(at + 8, h + 8, 8)) break;
            length = (static_cast<int64_t>(BE32(h + 8)) << 32) | BE32(h + 12);
            header = 16;
        } else if (length == 0) {
            length = end - at;
        }
        if (type == 0x6A703263) {  // 'jp2c'
            at += header;
            Jp2 = false;
            break;
        }
        if (length < header || length > end - at) break;
        at += length;
    }
    if (Jp2) {
        out.NoCodeStream = true;
        S.Seek(start, soBeginning);
        return out;
    }
    uint8_t siz[42];
    if (r.Read(at, siz, 42) && siz[0] == 0xFF && siz[1] == 0x4F && siz[2] == 0xFF && siz[3] == 0x51) {
        const int64_t xsiz = BE32(siz + 8), ysiz = BE32(siz + 12), xtsiz = BE32(siz + 24), ytsiz = BE32(siz + 28),
                      xtosiz = BE32(siz + 32), ytosiz = BE32(siz + 36);
        out.TileW = std::max<int64_t>(xtsiz, 1);
        out.TileH = std::max<int64_t>(ytsiz, 1);
        out.TilesAcross = std::max<int64_t>((xsiz - xtosiz + out.TileW - 1) / out.TileW, 1);
        out.TilesDown = std::max<int64_t>((ysiz - ytosiz + out.TileH - 1) / out.TileH, 1);
        // Each side's count fits (2^32 at most), their product need not: one past any limit.
        if (xtsiz > 0 && ytsiz > 0 && xsiz > xtosiz && ysiz > ytosiz &&
            !CheckedMul(out.TilesAcross, out.TilesDown, out.Tiles))
            out.Tiles = INT64_MAX;
        out.Components = (siz[40] << 8) | siz[41];
        out.ImageX0 = BE32(siz + 16);
        out.ImageY0 = BE32(siz + 20);
        out.ImageX1 = xsiz;
        out.ImageY1 = ysiz;
        out.TileX0 = xtosiz;
        out.TileY0 = ytosiz;
        // Steps that cannot be read count as 1, the most samples.
        out.Steps.assign(static_cast<size_t>(out.Components), {1, 1});
        out.ComponentStyles.resize(static_cast<size_t>(out.Components));
        for (int64_t c = 0; c < out.Components; ++c)
            if (r.Read(at + 42 + 3 * c, h, 3))
                out.Steps[static_cast<size_t>(c)] = {std::max(1, +h[1]), std::max(1, +h[2])};
        // The main header's segments after SOC, each a marker and a length, up to the first
        // tile (SOT) or a marker without a length. Markers that never have a segment
        // (FF30-FF3F) are stepped over, as the decoder does here (not in tile-part headers).
        int64_t m = at + 2;
        while (r.Read(m, h, 4) && h[0] == 0xFF && h[1] != 0x90 && h[1] != 0x93 && h[1] != 0xD9) {
            if ((h[1] & 0xF0) == 0x30) {
                m += 2;
                continue;
            }
            const int64_t length = (h[2] << 8) | h[3];
            if (length < 2) break;
            if (h[1] == 0x74 || h[1] == 0x75 || h[1] == 0x77) out.TransformBytes += length + 2;
            if (h[1] == 0x52 || h[1] == 0x53) {
                TJ2000CodingStyle style;
                int component = -1;
                if (!ReadCodingStyleAt(r, m, length, /*Coc=*/h[1] == 0x53, out.Components, component, style))
                    out.Styles.push_back(kJ2000WorstStyle);
                else if (component < 0)
                    out.Styles.push_back(style);
                else if (component < out.Components)
                    out.ComponentStyles[static_cast<size_t>(component)].push_back(style);
            }
            m += 2 + length;
        }
        if (r.Read(m, h, 2) && h[0] == 0xFF && h[1] == 0x90) out.TilePartsAt = m;
    }
    S.Seek(start, soBeginning);
    return out;
}

// YCbCr to RGB tables of the luma weights 0.299, 0.587, 0.114.
struct TYCbCrTables {
    int CrToR[256], CbToB[256], CrToG[256], CbToG[256];
    TYCbCrTables() {
        for (int i = 0; i < 256; ++i) {
            const double d = i - 128;
            CrToR[i] = static_cast<int>(std::lround(1.402 * d));
            CbToB[i] = static_cast<int>(std::lround(1.772 * d));
            CrToG[i] = -static_cast<int>(std::lround(0.714136 * d));
            CbToG[i] = -static_cast<int>(std::lround(0.344136 * d));
        }
    }
};
const TYCbCrTables& YCbCr() {
    static const TYCbCrTables t;
    return t;
}

uint8_t Clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// One component as 8-bit samples at image positions. Positions past a subsampled
// component's end take its last row or column, as other decoders show the edge, rather
// than 0, which would draw a coloured stripe there.
struct TPlane {
    const opj_image_comp_t* c;
    uint32_t imageX0, imageY0;
    uint32_t maxValue;
    int Column(int32_t x) const {
        const int64_t i = static_cast<int64_t>((imageX0 + x) / c->dx) - c->x0;
        return static_cast<int>(std::clamp<int64_t>(i, 0, static_cast<int64_t>(c->w) - 1));
    }
    const OPJ_INT32* Row(int32_t y) const {
        const int64_t i = static_cast<int64_t>((imageY0 + y) / c->dy) - c->y0;
        return c->data + static_cast<size_t>(std::clamp<int64_t>(i, 0, static_cast<int64_t>(c->h) - 1)) * c->w;
    }
    uint8_t Sample(const OPJ_INT32* row, int col) const {
        int64_t v = row[col];
        if (c->sgnd) v += int64_t{1} << (c->prec - 1);
        const uint32_t u = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, maxValue));
        // Top 8 bits of deeper samples; shallower ones stretched to the full range, so that a
        // 4-bit 15 is white (255) as its maximum means, not 240 as a shift would give.
        if (c->prec >= 8) return static_cast<uint8_t>((static_cast<uint64_t>(u) << (32 - c->prec)) >> 24);
        return static_cast<uint8_t>(u * 255 / maxValue);
    }
};

}  // namespace

bool IsJP2Stream(TStream& Stream) {
    uint8_t h[12];
    return PeekSignature(Stream, h, 12) && BE32(h) == 12 && BE32(h + 4) == 0x6A502020 && BE32(h + 8) == 0x0D0A870A;
}

bool IsJ2KStream(TStream& Stream) {
    uint8_t h[4];
    return PeekSignature(Stream, h, 4) && h[0] == 0xFF && h[1] == 0x4F && h[2] == 0xFF && h[3] == 0x51;
}

// The most the decoder's planes of the decoded components may take (32 bits a sample): a
// 3-component picture of 89 million pixels, a grey one of 268 million.
constexpr int64_t kJ2000PlaneLimit = int64_t(1) << 30;
// The most tiles a code stream may lay out; a 16384 x 16384 picture in tiles of 128 x 128
// has as many.
constexpr int64_t kJ2000TileLimit = 16384;
// The fewest bytes a tile takes in a code stream: every tile has a tile-part, whose header is a
// start-of-tile segment (12 bytes) and a start-of-data marker (2) at least. A stream shorter than
// its tiles' headers is no picture any writer makes, and reading its main header would cost the
// decoder some 10 kB a tile it names (13,655 tiles in 92 bytes, 160 MB).
constexpr int64_t kJ2000TileHeaderBytes = 14;
// What the decoder sets up for every tile as it reads the main header, before any of the
// checks after it: a tile's coding state, and one for each of its components. Measured with
// the installed decoder (2.5.0) on code streams of 1 to 16,384 tiles of 1 to 1,000 components:
// 8,849 bytes a tile and 1,080 a component (16,384 tiles of 3 components held 198 MB; 1,024
// tiles of 1,000 components, a 3 kB stream, 1,118 MB), rounded up here. The transform
// segments (MCT, MCC, MCO) are copied into every tile (measured: their bytes once a tile);
// counted three times, for the matrices the decoder may make of them.
constexpr int64_t kJ2000TileState = 9000, kJ2000ComponentState = 1100, kJ2000TransformCopies = 3;
// The most those states may take: 16,384 tiles of 4 components take 219 MB.
constexpr int64_t kJ2000StateLimit = int64_t(1) << 28;

// What the decoder sets up for each code-block of a tile as it starts decoding the tile (its
// state, its segments, its leaves of the inclusion and bit-plane trees), and for each precinct
// of a band (its state and both trees). Measured with the installed decoder (2.5.0) on
// one-tile grey code streams: 400 bytes a code-block (blocks of 4 x 4 in pictures of 2048 to
// 8192 squared, 0.26 to 4.2 million blocks; 4.2 million held 1.6 GB), and 168 more a precinct
// (blocks of one sample, each in a precinct of its own), rounded up here.
constexpr int64_t kJ2000CodeBlockState = 420, kJ2000PrecinctState = 180;
// The most those may take: 640,000 code-blocks. A grey 16384 x 16384 picture in blocks of
// 32 x 32 has 350,000; in the usual 64 x 64, 87,000.
constexpr int64_t kJ2000BlockLimit = int64_t(1) << 28;
// The most a tile's packet iterator may take (below): a tile of 16384 squared in precincts of
// 64 x 64 samples, 8 resolutions, 3 components and 20 layers takes 66 MB.
constexpr int64_t kJ2000IteratorLimit = int64_t(1) << 28;

namespace {

// Counts compared with a limit: one that would overflow is past any limit.
int64_t SatAdd(int64_t A, int64_t B) {
    int64_t s = 0;
    return CheckedAdd(A, B, s) ? s : INT64_MAX;
}
int64_t SatMul(int64_t A, int64_t B) {
    int64_t s = 0;
    return CheckedMul(A, B, s) ? s : INT64_MAX;
}
// V / 2^N rounded up (V may be negative).
int64_t CeilShift(int64_t V, int N) { return -((-V) >> N); }

// The code-blocks and precincts of tiles, what they cost the decoder, the largest packet
// iterator any of the tiles takes (which the decoder sets up for one tile at a time), and the
// fewest packets the tiles have. For a tile-component: its resolutions, the precincts of its
// resolution that has most, and its precincts in all (a packet each in every layer).
struct TJ2000Blocks {
    int64_t Blocks = 0, Precincts = 0, Bytes = 0;
    int64_t IteratorBytes = 0, Packets = 0;
    int64_t Resolutions = 0, MostPrecincts = 0, LayerPackets = 0;
    void Add(const TJ2000Blocks& O) {
        Blocks = SatAdd(Blocks, O.Blocks);
        Precincts = SatAdd(Precincts, O.Precincts);
        Bytes = SatAdd(Bytes, O.Bytes);
        IteratorBytes = std::max(IteratorBytes, O.IteratorBytes);
        Packets = SatAdd(Packets, O.Packets);
    }
};

// The packet iterator the decoder sets up whole as it starts a tile: a flag of 2 bytes for
// each layer and one more, resolution, component, and precinct of the resolution that has most
// (the most of every component). Layers is the most a COD gives, 0 where one could not be read
// (counted as the most one can give, 65535). A 184-byte stream of 16129 layers in precincts of
// 2 x 2 samples had it ask for 528 MB at once.
int64_t IteratorBytes(int64_t Layers, int64_t Resolutions, int64_t Components, int64_t MostPrecincts) {
    const int64_t layers = Layers > 0 ? Layers : 65535;
    return SatMul(SatMul(SatMul(layers + 1, Resolutions), SatMul(Components, MostPrecincts)), 2);
}

// The code-blocks and precincts (a set for each band) the decoder lays out for a
// tile-component of the samples [X0, X1) x [Y0, Y1) in Style.
TJ2000Blocks CountTileComponent(const TJ2000CodingStyle& Style, int64_t X0, int64_t Y0, int64_t X1, int64_t Y1) {
    TJ2000Blocks out;
    for (int r = 0; r <= Style.Levels; ++r) {
        const int down = Style.Levels - r;
        const int64_t rx0 = CeilShift(X0, down), ry0 = CeilShift(Y0, down);
        const int64_t rx1 = CeilShift(X1, down), ry1 = CeilShift(Y1, down);
        if (rx0 >= rx1 || ry0 >= ry1) continue;
        const int px = Style.PrecinctW[r], py = Style.PrecinctH[r];
        const int bands = r == 0 ? 1 : 3;
        const int64_t precincts = SatMul(CeilShift(rx1, px) - (rx0 >> px), CeilShift(ry1, py) - (ry0 >> py));
        out.Precincts = SatAdd(out.Precincts, SatMul(precincts, bands));
        out.MostPrecincts = std::max(out.MostPrecincts, precincts);
        out.LayerPackets = SatAdd(out.LayerPackets, precincts);
        // Above the lowest resolution a band's precinct is half the resolution's, and no
        // code-block is larger than its precinct.
        const int bw = std::min(Style.BlockW, r == 0 ? px : std::max(px - 1, 0));
        const int bh = std::min(Style.BlockH, r == 0 ? py : std::max(py - 1, 0));
        const int level = r == 0 ? Style.Levels : Style.Levels - r + 1;
        for (int b = 0; b < bands; ++b) {
            // The high-pass bands (HL, LH, HH) sit half a step over.
            const int64_t ox = r > 0 && b != 1 ? int64_t(1) << (level - 1) : 0;
            const int64_t oy = r > 0 && b != 0 ? int64_t(1) << (level - 1) : 0;
            const int64_t bx0 = CeilShift(X0 - ox, level), bx1 = CeilShift(X1 - ox, level);
            const int64_t by0 = CeilShift(Y0 - oy, level), by1 = CeilShift(Y1 - oy, level);
            if (bx0 >= bx1 || by0 >= by1) continue;
            out.Blocks = SatAdd(out.Blocks, SatMul(CeilShift(bx1, bw) - (bx0 >> bw), CeilShift(by1, bh) - (by0 >> bh)));
        }
    }
    out.Bytes = SatAdd(SatMul(out.Blocks, kJ2000CodeBlockState), SatMul(out.Precincts, kJ2000PrecinctState));
    out.Resolutions = Style.Levels + 1;
    if (Style.Unread) {
        // Any style may apply: as many resolutions as one can have, a precinct a sample, and
        // packets from none.
        out.LayerPackets = 0;
        out.Resolutions = 33;
        out.MostPrecincts =
            std::max(out.MostPrecincts, SatMul(std::max<int64_t>(X1 - X0, 0), std::max<int64_t>(Y1 - Y0, 0)));
    }
    return out;
}

// A tile's own coding styles, from the COD and COC segments of its tile-part headers (the
// component, -1 for all), and those segments' bytes, which tell tiles coded alike.
struct TJ2000TileStyles {
    std::vector<std::pair<int, TJ2000CodingStyle>> Styles;
    std::string Key;
};

// More styles than a header of each kind gives a component (the main header's and a tile's,
// for all components and for it) are no ordinary stream's: counted as the worst, so that a
// header of thousands of segments is not counted thousands of times for every component.
constexpr size_t kJ2000StylesCounted = 8;

// The code-blocks and precincts of tile Tile, each component counted in whichever style that
// may apply to it (the main header's for all or for it, the tile's for all or for it) makes
// the most: the decoder's order of precedence need not be followed to be bounded. Own's
// styles are in the order of their components (-1, all, first).
TJ2000Blocks CountTile(const TJ2000Layout& L, int64_t Tile, const TJ2000TileStyles& Own) {
    const int64_t p = Tile % L.TilesAcross, q = Tile / L.TilesAcross;
    const int64_t tx0 = std::max(L.TileX0 + p * L.TileW, L.ImageX0),
                  tx1 = std::min(L.TileX0 + (p + 1) * L.TileW, L.ImageX1);
    const int64_t ty0 = std::max(L.TileY0 + q * L.TileH, L.ImageY0),
                  ty1 = std::min(L.TileY0 + (q + 1) * L.TileH, L.ImageY1);
    TJ2000Blocks out;
    // The tile's packet iterator: its layers from the main header's COD segments and its own
    // (any number where a segment or its tile-part header cannot be read), resolutions and
    // precincts from every style that may apply to a component, the most of each. Its packets:
    // the fewest layers its own COD segments give (they replace the main header's), else the
    // main header's, and the fewest precincts any style may give; none where one cannot be read.
    int64_t layers = 0, resolutions = 0, mostPrecincts = 0, mainLayers = 0, ownLayers = 0, layerPackets = 0;
    bool mainUnread = false, ownUnread = false;
    auto takeLayers = [&](const TJ2000CodingStyle& S, int64_t& Fewest, bool& Unread) {
        Unread = Unread || S.Unread;
        if (S.Layers == 0) return;
        layers = std::max<int64_t>(layers, S.Layers);
        Fewest = Fewest == 0 ? S.Layers : std::min<int64_t>(Fewest, S.Layers);
    };
    for (const TJ2000CodingStyle& s : L.Styles) takeLayers(s, mainLayers, mainUnread);
    for (const auto& [component, s] : Own.Styles) takeLayers(s, ownLayers, ownUnread);
    for (int64_t c = 0; c < L.Components; ++c) {
        const auto [dx, dy] = L.Steps[static_cast<size_t>(c)];
        const int64_t x0 = (tx0 + dx - 1) / dx, x1 = (tx1 + dx - 1) / dx, y0 = (ty0 + dy - 1) / dy,
                      y1 = (ty1 + dy - 1) / dy;
        TJ2000Blocks most;
        int64_t fewestPackets = 0;
        bool any = false;
        auto consider = [&](const TJ2000CodingStyle& S) {
            const TJ2000Blocks b = CountTileComponent(S, x0, y0, x1, y1);
            if (!any || b.Bytes > most.Bytes) most = b;
            fewestPackets = any ? std::min(fewestPackets, b.LayerPackets) : b.LayerPackets;
            resolutions = std::max(resolutions, b.Resolutions);
            mostPrecincts = std::max(mostPrecincts, b.MostPrecincts);
            any = true;
        };
        const auto byComponent = [](const std::pair<int, TJ2000CodingStyle>& A, int C) { return A.first < C; };
        const auto all = std::lower_bound(Own.Styles.begin(), Own.Styles.end(), 0, byComponent);
        const auto first = std::lower_bound(all, Own.Styles.end(), static_cast<int>(c), byComponent);
        auto last = first;
        while (last != Own.Styles.end() && last->first == c) ++last;
        const std::vector<TJ2000CodingStyle>& mine = L.ComponentStyles[static_cast<size_t>(c)];
        if (L.Styles.size() + mine.size() + static_cast<size_t>((all - Own.Styles.begin()) + (last - first)) >
            kJ2000StylesCounted) {
            consider(kJ2000WorstStyle);
        } else {
            for (const TJ2000CodingStyle& s : L.Styles) consider(s);
            for (const TJ2000CodingStyle& s : mine) consider(s);
            for (auto i = Own.Styles.begin(); i != all; ++i) consider(i->second);
            for (auto i = first; i != last; ++i) consider(i->second);
        }
        if (!any) consider(kJ2000WorstStyle);
        out.Add(most);
        layerPackets = SatAdd(layerPackets, fewestPackets);
    }
    out.IteratorBytes = IteratorBytes(mainUnread || ownUnread ? 0 : layers, resolutions, L.Components, mostPrecincts);
    const bool unread = ownUnread || (ownLayers == 0 && mainUnread);
    out.Packets = unread ? 0 : SatMul(ownLayers > 0 ? ownLayers : mainLayers, layerPackets);
    return out;
}

// The code-block bookkeeping the decoder will hold, from the tile-part headers. It sets up a
// tile's code-blocks and precincts as it starts the tile and keeps them for the next tile to
// reuse by their place (component, resolution, band, precinct), growing a place that another
// tile needs larger: it holds the most each place takes in any tile. Tiles coded alike count
// as the largest of them; tiles coded otherwise (in their tile-part headers) count once for
// each coding. Measured: a grey stream of 4 tiles of 2048 squared in blocks of 4 x 4 held
// one tile's 105 MB with 0 resolution levels in each, 341 MB with 0, 1, 2 and 3 (counted
// here as 4 x 110 MB). A tile-part header that cannot be read to its data counts its tile
// in the worst style.
TJ2000Blocks J2000CodeBlocks(TStream& S, const TJ2000Layout& L) {
    const int64_t start = S.Position();
    TWindowReader r(S);
    std::map<int64_t, TJ2000TileStyles> tiles;
    int64_t at = L.TilePartsAt;
    uint8_t h[12];
    while (at >= 0 && r.Read(at, h, 12) && h[0] == 0xFF && h[1] == 0x90) {
        const int64_t tile = (h[4] << 8) | h[5], length = BE32(h + 6);
        if (tile >= L.Tiles) break;
        TJ2000TileStyles& own = tiles[tile];
        // The tile-part header's segments after SOT, up to SOD.
        int64_t m = at + 2 + ((h[2] << 8) | h[3]);
        bool data = false;
        uint8_t g[4];
        while (r.Read(m, g, 2) && g[0] == 0xFF) {
            if (g[1] == 0x93) {
                data = true;
                break;
            }
            if (!r.Read(m, g, 4)) break;
            const int64_t segment = (g[2] << 8) | g[3];
            if (segment < 2) break;
            if (g[1] == 0x52 || g[1] == 0x53) {
                TJ2000CodingStyle style;
                int component = -1;
                uint8_t bytes[48];
                const int n = static_cast<int>(std::min<int64_t>(segment + 2, sizeof bytes));
                if (ReadCodingStyleAt(r, m, segment, /*Coc=*/g[1] == 0x53, L.Components, component, style) &&
                    r.Read(m, bytes, n)) {
                    own.Styles.emplace_back(component, style);
                    own.Key.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
                } else {
                    data = false;
                    break;
                }
            }
            m += 2 + segment;
        }
        if (!data) {
            own.Styles.emplace_back(-1, kJ2000WorstStyle);
            own.Key += '?';
        }
        // The last tile-part may run to the end (0).
        if (length < 14) break;
        at += length;
    }
    S.Seek(start, soBeginning);
    std::map<std::string, TJ2000Blocks> codings;
    int64_t packets = 0;
    for (auto& [tile, own] : tiles) {
        std::stable_sort(own.Styles.begin(), own.Styles.end(),
                         [](const auto& A, const auto& B) { return A.first < B.first; });
        const TJ2000Blocks b = CountTile(L, tile, own);
        TJ2000Blocks& most = codings[own.Key];
        const int64_t iterator = std::max(most.IteratorBytes, b.IteratorBytes);
        if (b.Bytes > most.Bytes) most = b;
        most.IteratorBytes = iterator;
        packets = SatAdd(packets, b.Packets);
    }
    TJ2000Blocks out;
    for (const auto& [key, b] : codings) out.Add(b);
    out.Packets = packets;
    return out;
}

}  // namespace

void ReadJ2000Stream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool Preview,
                     TIEProgressRecord& Progress) {
    const bool jp2 = IsJP2Stream(Stream);
    if (!jp2 && !IsJ2KStream(Stream)) {
        SetAbort(Progress, "JPEG 2000: no JP2 or code stream signature");
        return;
    }
    const std::string kind = jp2 ? "JP2" : "J2K";
    // Counted before the decoder reads the header (a header-only read too): it sets up every
    // tile's state there, in blocks too small for a limit of blocks to see.
    const TJ2000Layout layout = J2000HeaderLayout(Stream, jp2);
    if (layout.NoCodeStream) {
        SetAbort(Progress, "JP2: the boxes lead to no code stream");
        return;
    }
    if (layout.Tiles > kJ2000TileLimit) {
        const std::string tiles = layout.Tiles < INT64_MAX ? std::to_string(layout.Tiles)
                                                           : std::to_string(layout.TilesAcross) + " x " +
                                                                 std::to_string(layout.TilesDown);
        SetAbort(Progress, kind + ": " + tiles + " tiles, more than the " + std::to_string(kJ2000TileLimit) +
                               " the decoder may set up");
        return;
    }
    if (layout.Tiles > 0) {
        // The tile-parts follow the main header (where the walk found it; else the stream's start).
        const int64_t from = layout.TilePartsAt >= 0 ? layout.TilePartsAt : Stream.Position();
        const int64_t bytes = std::max<int64_t>(Stream.Size() - from, 0);
        if (layout.Tiles > bytes / kJ2000TileHeaderBytes) {
            SetAbort(Progress, kind + ": " + std::to_string(layout.Tiles) + (layout.Tiles == 1 ? " tile" : " tiles") +
                                   ", more than the " + std::to_string(bytes / kJ2000TileHeaderBytes) +
                                   " whose headers the " + std::to_string(bytes) +
                                   " bytes after the main header can hold");
            return;
        }
        const int64_t states =
            SatMul(layout.Tiles, SatAdd(kJ2000TileState + layout.Components * kJ2000ComponentState,
                                        SatMul(layout.TransformBytes, kJ2000TransformCopies)));
        if (states > kJ2000StateLimit) {
            SetAbort(Progress, kind + ": " + std::to_string(layout.Tiles) + " tiles of " +
                                   std::to_string(layout.Components) + " components need " + std::to_string(states) +
                                   " bytes of coding states, more than the " + std::to_string(kJ2000StateLimit) +
                                   " the decoder may set up");
            return;
        }
    }
    std::string codecError;
    // The codec's own words where it gave some.
    auto fail = [&](const char* Why) { SetAbort(Progress, kind + ": " + (codecError.empty() ? Why : codecError)); };
    const int64_t start = Stream.Position();
    const int64_t available = Stream.Size() - start;
    TStreamLink link{&Stream, start};
    TCodec codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    TOpjStream stream = MakeStream(link, /*input=*/true, available);
    if (!codec || !stream) {
        SetAbort(Progress, kind + ": the decoder cannot start");
        return;
    }
    SilenceCodec(codec.get());
    KeepFirstError(codec.get(), &codecError);
    opj_dparameters_t dp;
    opj_set_default_decoder_parameters(&dp);
    opj_image_t* raw = nullptr;
    if (!opj_setup_decoder(codec.get(), &dp) || !opj_read_header(stream.get(), codec.get(), &raw)) {
        if (raw) opj_image_destroy(raw);
        fail("damaged header");
        return;
    }
    TJpxImage image(raw);
    const int64_t w = static_cast<int64_t>(image->x1) - image->x0, h = static_cast<int64_t>(image->y1) - image->y0;
    const uint32_t n = image->numcomps;
    if (n == 0) {
        SetAbort(Progress, kind + ": no components");
        return;
    }
    if (w <= 0 || h <= 0) {
        SetAbort(Progress, SizeReason(kind, w, h));
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
        if (image->comps[i].prec < 1 || image->comps[i].prec > 31 || image->comps[i].dx == 0 ||
            image->comps[i].dy == 0) {
            SetAbort(Progress,
                     kind + ": a component of " + std::to_string(image->comps[i].prec) + " bits or of no step");
            return;
        }
    // A bare code stream says nothing of colour: one component is grey, three or more RGB.
    const OPJ_COLOR_SPACE cs = image->color_space;
    if (cs == OPJ_CLRSPC_CMYK || cs == OPJ_CLRSPC_EYCC) {
        SetAbort(Progress, kind + ": CMYK and e-YCC colour not supported");
        return;
    }
    const bool grey = cs == OPJ_CLRSPC_GRAY || n < 3;
    // Chroma planes at a coarser step than the first plane are Cb and Cr whatever the
    // file says (the reference decoder takes them so too).
    const bool subsampledChroma = n >= 3 && image->comps[0].dx == 1 && image->comps[0].dy == 1 &&
                                  (image->comps[1].dx > 1 || image->comps[1].dy > 1);
    const bool ycc = !grey && (cs == OPJ_CLRSPC_SYCC || (subsampledChroma && cs != OPJ_CLRSPC_SRGB));
    Params.Width = static_cast<int32_t>(w);
    Params.Height = static_cast<int32_t>(h);
    Params.BitsPerSample = static_cast<int32_t>(image->comps[0].prec);
    Params.SamplesPerPixel = grey ? 1 : 3;
    Params.SetDpiX(DefaultDpiX);
    Params.SetDpiY(DefaultDpiY);
    Params.FreePalette();
    if (Preview) return;
    // Code streams reach any ratio (a blank one of a few hundred bytes may claim any size):
    // a forged size must not reach the decoder's allocations.
    if (const std::string why = CappedSizeRefusal(kind, w, h, available, 4096, Progress.MaxPixels); !why.empty()) {
        SetAbort(Progress, why);
        return;
    }
    // Components past the used ones (alpha, extra channels) are not decoded; a full set keeps
    // the decoder's colour transform.
    const OPJ_UINT32 wanted[3] = {0, 1, 2};
    const OPJ_UINT32 used = grey ? 1 : 3;
    // The decoder holds each decoded component whole, a 32-bit sample for each of its
    // positions, before the bitmap is made: bounded like the JPEG codec's buffers.
    int64_t planeBytes = 0;
    for (OPJ_UINT32 i = 0; i < used; ++i) {
        const opj_image_comp_t& c = image->comps[i];
        auto up = [](int64_t v, int64_t step) { return (v + step - 1) / step; };
        planeBytes += (up(image->x1, c.dx) - up(image->x0, c.dx)) * (up(image->y1, c.dy) - up(image->y0, c.dy)) * 4;
    }
    if (planeBytes > kJ2000PlaneLimit) {
        SetAbort(Progress, kind + ": " + std::to_string(w) + " x " + std::to_string(h) + " pixels of " +
                               std::to_string(used) + (used == 1 ? " component" : " components") + " need " +
                               std::to_string(planeBytes) + " bytes of planes, more than the " +
                               std::to_string(kJ2000PlaneLimit) + " the decoder may hold");
        return;
    }
    // The decoder sets up a tile's code-blocks as it starts the tile, some hundred bytes each:
    // a blank stream of a few kB in blocks of 4 x 4 would have it set up gigabytes.
    TJ2000Blocks blocks;
    if (layout.Tiles > 0 && layout.TilePartsAt >= 0) {
        blocks = J2000CodeBlocks(Stream, layout);
    } else {
        // A size segment, or a main header, the walk cannot read to the first tile (the codec
        // may still skip what it does not know): every sample a code-block in a precinct.
        // The tile-part headers are not read either: their layers may be any.
        for (uint32_t i = 0; i < n; ++i) blocks.Add(CountTileComponent(kJ2000WorstStyle, 0, 0, w, h));
        blocks.IteratorBytes = IteratorBytes(0, 33, n, SatMul(w, h));
    }
    if (blocks.Bytes > kJ2000BlockLimit) {
        SetAbort(Progress, kind + ": " + std::to_string(blocks.Blocks) + " code-blocks in " +
                               std::to_string(blocks.Precincts) + " precincts need " + std::to_string(blocks.Bytes) +
                               " bytes, more than the " + std::to_string(kJ2000BlockLimit) + " the decoder may set up");
        return;
    }
    if (blocks.IteratorBytes > kJ2000IteratorLimit) {
        SetAbort(Progress, kind + ": a tile's packet iterator needs " + std::to_string(blocks.IteratorBytes) +
                               " bytes, more than the " + std::to_string(kJ2000IteratorLimit) +
                               " the decoder may set up");
        return;
    }
    // A packet's header takes a byte at least, in its tile-part or in the main header: the
    // decoder would walk the packets of a stream too short for them one by one (a 184-byte
    // stream of 5460 layers took 2 s to fail).
    if (blocks.Packets > available) {
        SetAbort(Progress, kind + ": " + std::to_string(blocks.Packets) + " packets, more than the " +
                               std::to_string(available) + " bytes of the stream hold");
        return;
    }
    if ((n > used && !opj_set_decoded_components(codec.get(), used, wanted, OPJ_FALSE)) ||
        !opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get())) {
        fail("image data cannot be decoded");
        return;
    }
    TPlane planes[3];
    for (OPJ_UINT32 i = 0; i < used; ++i) {
        const opj_image_comp_t* c = &image->comps[i];
        if (c->data == nullptr || c->w == 0 || c->h == 0) {
            SetAbort(Progress, kind + ": a component without data");
            return;
        }
        planes[i] = TPlane{c, image->x0, image->y0, static_cast<uint32_t>((uint64_t{1} << c->prec) - 1)};
    }
    const bool oneBit = grey && image->comps[0].prec == 1;
    if (!Reallocate(Bitmap, static_cast<int32_t>(w), static_cast<int32_t>(h), oneBit ? ie1g : ieRGB24)) {
        SetAbort(Progress, kind + ": the bitmap cannot be allocated");
        return;
    }
    const TYCbCrTables& t = YCbCr();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* d = Bitmap->Scanline(y);
        const OPJ_INT32* r0 = planes[0].Row(y);
        if (oneBit) {
            std::memset(d, 0, Bitmap->RowLen());
            for (int32_t x = 0; x < w; ++x)
                if (r0[planes[0].Column(x)] != 0) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        } else if (grey) {
            for (int32_t x = 0; x < w; ++x) std::memset(d + x * 3, planes[0].Sample(r0, planes[0].Column(x)), 3);
        } else {
            const OPJ_INT32* r1 = planes[1].Row(y);
            const OPJ_INT32* r2 = planes[2].Row(y);
            for (int32_t x = 0; x < w; ++x) {
                const int a = planes[0].Sample(r0, planes[0].Column(x));
                const int b = planes[1].Sample(r1, planes[1].Column(x));
                const int c = planes[2].Sample(r2, planes[2].Column(x));
                if (ycc) {
                    d[x * 3 + 2] = Clamp8(a + t.CrToR[c]);
                    d[x * 3 + 1] = Clamp8(a + t.CbToG[b] + t.CrToG[c]);
                    d[x * 3] = Clamp8(a + t.CbToB[b]);
                } else {
                    d[x * 3 + 2] = static_cast<uint8_t>(a);
                    d[x * 3 + 1] = static_cast<uint8_t>(b);
                    d[x * 3] = static_cast<uint8_t>(c);
                }
            }
        }
        Progress.Report(static_cast<int>(static_cast<int64_t>(y) * 100 / h));
        if (Progress.Aborted()) break;
    }
}

bool J2000EncodeSettingsFor(const TIOParamsVals& Params, TIEPixelFormat Format, int32_t Width, int32_t Height,
                            TJ2000EncodeSettings& S) {
    const int cs = Format == ie1g ? 0 : Params.J2000ColorSpace;
    const int prec = Format == ie1g ? 1 : Params.BitsPerSample;
    const double r = Params.J2000Rate;
    if (cs > 2 || prec < 1 || prec > 16 || !(r > 0) || Width <= 0 || Height <= 0) return false;
    S.Components = cs == 0 ? 1 : 3;
    S.Precision = prec;
    S.Reversible = r >= 1;
    S.Ratio = r >= 1 ? 0 : 1 / r;
    S.Order = Params.J2000ProgressionOrder == 0 ? 0 : Params.J2000ProgressionOrder == 1 ? 1 : -1;
    S.ColourTransform = S.Components == 3;
    // Every resolution level needs at least one sample.
    int levels = 1;
    while (levels < 6 && (std::min(Width, Height) >> levels) > 0) ++levels;
    S.Resolutions = levels;
    return true;
}

void WriteJ2000Stream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TJ2000Kind Kind,
                      TIEProgressRecord& Progress) {
    const int32_t w = Bitmap->Width(), h = Bitmap->Height();
    TJ2000EncodeSettings s;
    const TIEPixelFormat pf = Bitmap->PixelFormat();
    if ((pf != ie1g && pf != ieRGB24) || !J2000EncodeSettingsFor(Params, pf, w, h, s)) {
        SetAbort(Progress, "JPEG 2000: no coding for this picture and these settings");
        return;
    }
    opj_image_cmptparm_t cp[3];
    std::memset(cp, 0, sizeof cp);
    for (int i = 0; i < s.Components; ++i) {
        cp[i].dx = cp[i].dy = 1;
        cp[i].w = static_cast<OPJ_UINT32>(w);
        cp[i].h = static_cast<OPJ_UINT32>(h);
        cp[i].prec = static_cast<OPJ_UINT32>(s.Precision);
        cp[i].sgnd = 0;
    }
    TJpxImage image(opj_image_create(static_cast<OPJ_UINT32>(s.Components), cp,
                                  s.Components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (!image) {
        SetAbort(Progress, "JPEG 2000: the image cannot be made");
        return;
    }
    image->x0 = image->y0 = 0;
    image->x1 = static_cast<OPJ_UINT32>(w);
    image->y1 = static_cast<OPJ_UINT32>(h);
    const int64_t maxval = (int64_t{1} << s.Precision) - 1;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = Bitmap->Scanline(y);
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = static_cast<size_t>(y) * w + x;
            if (pf == ie1g) {
                image->comps[0].data[at] = (row[x >> 3] & (0x80 >> (x & 7))) ? 1 : 0;
                continue;
            }
            const int b = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
            if (s.Components == 1) {
                image->comps[0].data[at] = static_cast<OPJ_INT32>((21 * r + 71 * g + 8 * b) / 100 * maxval / 255);
            } else {
                image->comps[0].data[at] = static_cast<OPJ_INT32>(r * maxval / 255);
                image->comps[1].data[at] = static_cast<OPJ_INT32>(g * maxval / 255);
                image->comps[2].data[at] = static_cast<OPJ_INT32>(b * maxval / 255);
            }
        }
        Progress.Report(static_cast<int>(static_cast<int64_t>(y) * 100 / h));
        if (Progress.Aborted()) return;
    }
    opj_cparameters_t ep;
    opj_set_default_encoder_parameters(&ep);
    ep.tcp_numlayers = 1;
    ep.cp_disto_alloc = 1;
    ep.tcp_rates[0] = static_cast<float>(s.Ratio);
    ep.irreversible = s.Reversible ? 0 : 1;
    ep.numresolution = s.Resolutions;
    if (s.Order == 0) ep.prog_order = OPJ_LRCP;
    if (s.Order == 1) ep.prog_order = OPJ_RLCP;
    ep.tcp_mct = s.ColourTransform ? 1 : 0;
    TCodec codec(opj_create_compress(Kind == TJ2000Kind::JP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    TStreamLink link{&Stream, Stream.Position()};
    TOpjStream stream = MakeStream(link, /*input=*/false, 0);
    if (!codec || !stream) {
        SetAbort(Progress, "JPEG 2000: the encoder cannot start");
        return;
    }
    SilenceCodec(codec.get());
    // The encoder's failures, and a stream that took fewer bytes, are a failed save.
    const bool ok = opj_setup_encoder(codec.get(), &ep, image.get()) &&
                    opj_start_compress(codec.get(), image.get(), stream.get()) &&
                    opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
    if (!ok || link.failed)
        SetAbort(Progress, link.failed ? "JPEG 2000: the stream cannot be written" : "JPEG 2000: encoding failed");
}
