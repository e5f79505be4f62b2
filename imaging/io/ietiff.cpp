#include "imaging/io/ietiff.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/iemisc.h"
#include "imaging/io/ieccitt.h"
#include "imaging/io/ieformats.h"
#include "imaging/io/ieioparams.h"
#include "imaging/io/ieioutil.h"
#include "imaging/io/iejpeg.h"
#include "imaging/io/ielzw.h"
#include "imaging/io/ietifftags.h"
#include "platform/rtl/scope.h"
#include "platform/rtl/sysutils.h"

using namespace ieio;

int64_t TIFFMostHeldBytes = int64_t(64) << 20;

namespace {

constexpr int TypeSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

struct TIFFEntry {
    uint16_t tag = 0, type = 0;
    uint32_t count = 0;
    uint8_t value[4] = {};
};

// One image file directory with bounded access to its values.
struct TIFFDir {
    bool le = true;
    TStream* s = nullptr;
    int64_t base = 0;
    int64_t size = 0;  // stream size
    std::vector<TIFFEntry> entries;

    uint16_t U16(const uint8_t* p) const { return le ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]); }
    uint32_t U32(const uint8_t* p) const {
        return le ? LE32(p)
                  : (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
    }
    const TIFFEntry* Find(uint16_t tag) const {
        for (const auto& e : entries)
            if (e.tag == tag) return &e;
        return nullptr;
    }
    int64_t ByteCount(const TIFFEntry& e) const {
        return e.type >= 1 && e.type <= 12 ? static_cast<int64_t>(e.count) * TypeSize[e.type] : 0;
    }
    // The value's bytes: inline, or read from the file when they lie inside it.
    bool Bytes(const TIFFEntry& e, std::vector<uint8_t>& out, int64_t n = -1) const {
        if (n < 0) n = ByteCount(e);
        if (n <= 0) {
            out.clear();
            return n == 0;
        }
        if (n <= 4) {
            out.assign(e.value, e.value + n);
            return true;
        }
        int64_t off = base + U32(e.value);
        // Counts come from the file: the data must lie inside the stream.
        if (off < 0 || n > size || off > size - n) return false;
        out.resize(static_cast<size_t>(n));
        s->Seek(off, soBeginning);
        return s->Read(out.data(), n) == n;
    }
    // The first n bytes of the value, for a caller that takes a few of its values: only those
    // are read, whatever count the file gives. A value whose data does not lie inside the stream
    // reads as absent, as it does read whole.
    bool Prefix(const TIFFEntry& e, std::vector<uint8_t>& out, int64_t n) const {
        const int64_t all = ByteCount(e);
        n = std::clamp<int64_t>(n, 0, all);
        if (all <= 4) {
            out.assign(e.value, e.value + n);
            return true;
        }
        const int64_t off = base + U32(e.value);
        if (off < 0 || all > size || off > size - all) return false;
        out.resize(static_cast<size_t>(n));
        s->Seek(off, soBeginning);
        return s->Read(out.data(), n) == n;
    }
    int64_t Int(uint16_t tag, int64_t def) const {
        const TIFFEntry* e = Find(tag);
        if (!e || e->count == 0) return def;
        if (ByteCount(*e) > 4) {
            auto v = Ints(tag, 1);
            return v.empty() ? def : v[0];
        }
        if (e->type == 3 || e->type == 8) return e->type == 8 ? static_cast<int16_t>(U16(e->value)) : U16(e->value);
        if (e->type == 1 || e->type == 7) return e->value[0];
        if (e->type == 6) return static_cast<int8_t>(e->value[0]);
        if (e->type == 9) return static_cast<int32_t>(U32(e->value));
        return U32(e->value);
    }
    // Passes the first Most of the tag's values to Take as integers (0 for the types that are
    // not); false when there is no such tag, its type is unknown or its data does not lie in
    // the stream.
    template <class TTake>
    bool EachInt(uint16_t tag, uint32_t Most, TTake&& Take) const {
        const TIFFEntry* e = Find(tag);
        std::vector<uint8_t> b;
        if (!e || e->type < 1 || e->type > 12) return false;
        const int ts = TypeSize[e->type];
        const uint32_t n = std::min(e->count, Most);
        if (!Prefix(*e, b, int64_t{n} * ts)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = b.data() + static_cast<size_t>(i) * ts;
            switch (e->type) {
                case 1:
                case 7: Take(int64_t{p[0]}); break;
                case 3: Take(int64_t{U16(p)}); break;
                case 8: Take(int64_t{static_cast<int16_t>(U16(p))}); break;
                case 4: Take(int64_t{U32(p)}); break;
                case 9: Take(int64_t{static_cast<int32_t>(U32(p))}); break;
                default: Take(int64_t{0}); break;
            }
        }
        return true;
    }
    // The first Most values (all by default).
    std::vector<int64_t> Ints(uint16_t tag, uint32_t Most = UINT32_MAX) const {
        std::vector<int64_t> v;
        if (!EachInt(tag, Most, [&](int64_t V) { v.push_back(V); })) v.clear();
        return v;
    }
    // The first Most values as numbers, of any numeric type (rationals divided, a denominator
    // of 0 counting as 1); none when the tag is missing or its data does not lie in the stream.
    std::vector<double> Numbers(uint16_t tag, uint32_t Most) const {
        const TIFFEntry* e = Find(tag);
        std::vector<uint8_t> b;
        std::vector<double> v;
        if (!e || e->type < 1 || e->type > 12 || e->type == 2 || e->type == 7) return v;
        const int ts = TypeSize[e->type];
        const uint32_t n = std::min(e->count, Most);
        if (!Prefix(*e, b, int64_t{n} * ts)) return v;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = b.data() + static_cast<size_t>(i) * ts;
            switch (e->type) {
                case 1: v.push_back(p[0]); break;
                case 6: v.push_back(static_cast<int8_t>(p[0])); break;
                case 3: v.push_back(U16(p)); break;
                case 8: v.push_back(static_cast<int16_t>(U16(p))); break;
                case 4: v.push_back(U32(p)); break;
                case 9: v.push_back(static_cast<int32_t>(U32(p))); break;
                case 5:
                case 10: {
                    const bool sign = e->type == 10;
                    const double num = sign ? static_cast<int32_t>(U32(p)) : static_cast<double>(U32(p));
                    const double den = sign ? static_cast<int32_t>(U32(p + 4)) : static_cast<double>(U32(p + 4));
                    v.push_back(num / (den == 0 ? 1 : den));
                    break;
                }
                case 11: {
                    const uint32_t u = U32(p);
                    float f;
                    std::memcpy(&f, &u, 4);
                    v.push_back(f);
                    break;
                }
                default: {  // 12, a double: its eight bytes in the file's order
                    const uint64_t u =
                        le ? (uint64_t{U32(p + 4)} << 32) | U32(p) : (uint64_t{U32(p)} << 32) | U32(p + 4);
                    double d;
                    std::memcpy(&d, &u, 8);
                    v.push_back(d);
                    break;
                }
            }
        }
        return v;
    }
    // RATIONAL value n (of the first few): the bytes up to it, not the tag's whole data for
    // each value asked for.
    double Rational(uint16_t tag, uint32_t n = 0) const {
        const TIFFEntry* e = Find(tag);
        if (!e || n >= e->count || (e->type != 5 && e->type != 10)) {
            if (e && n == 0 && (e->type == 3 || e->type == 4)) return static_cast<double>(Int(tag, 0));
            return 0;
        }
        std::vector<uint8_t> b;
        if (!Prefix(*e, b, (int64_t{n} + 1) * 8)) return 0;
        const uint8_t* p = b.data() + static_cast<size_t>(n) * 8;
        // Signed rationals: each part converted on its own (a shared ?: type would be unsigned).
        double num = e->type == 10 ? static_cast<double>(static_cast<int32_t>(U32(p))) : static_cast<double>(U32(p));
        double den = e->type == 10 ? static_cast<double>(static_cast<int32_t>(U32(p + 4))) : static_cast<double>(U32(p + 4));
        if (den == 0) den = 1;
        return num / den;
    }
    std::string Ascii(uint16_t tag) const {
        const TIFFEntry* e = Find(tag);
        std::vector<uint8_t> b;
        if (!e || e->count > 1048575 || !Bytes(*e, b, e->count)) return "";
        std::string s(b.begin(), b.end());
        size_t z = s.find('\0');
        if (z != std::string::npos) s.resize(z);
        return s;
    }
    std::vector<uint8_t> Raw(uint16_t tag) const {
        const TIFFEntry* e = Find(tag);
        std::vector<uint8_t> b;
        if (!e || !Bytes(*e, b)) return {};
        return b;
    }
    std::u16string Wide(uint16_t tag) const {
        auto b = Raw(tag);
        std::u16string w;
        for (size_t i = 0; i + 1 < b.size(); i += 2) {
            char16_t c = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
            if (c == 0) break;
            w.push_back(c);
        }
        return w;
    }
    // Reads the entries at base + Offset; false when they do not fit in the stream.
    bool Load(int64_t Offset) {
        entries.clear();
        int64_t at = base + Offset;
        if (at < 0 || at > size - 2) return false;
        s->Seek(at, soBeginning);
        uint8_t c[2];
        if (s->Read(c, 2) != 2) return false;
        uint16_t n = U16(c);
        if (static_cast<int64_t>(n) * 12 > size - at - 2) return false;
        std::vector<uint8_t> raw(static_cast<size_t>(n) * 12);
        if (n > 0 && s->Read(raw.data(), static_cast<int64_t>(raw.size())) != static_cast<int64_t>(raw.size())) return false;
        for (uint16_t i = 0; i < n; ++i) {
            const uint8_t* p = raw.data() + static_cast<size_t>(i) * 12;
            TIFFEntry e;
            e.tag = U16(p);
            e.type = U16(p + 2);
            e.count = U32(p + 4);
            std::memcpy(e.value, p + 8, 4);
            entries.push_back(e);
        }
        return true;
    }
};

bool ReadHeader(TStream& S, int64_t base, bool& le, uint32_t& first) {
    uint8_t h[8];
    S.Seek(base, soBeginning);
    if (S.Read(h, 8) != 8) return false;
    if (h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0)
        le = true;
    else if (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42)
        le = false;
    else
        return false;
    first = le ? LE32(h + 4) : (static_cast<uint32_t>(h[4]) << 24) | (h[5] << 16) | (h[6] << 8) | h[7];
    return true;
}

// Walks the chain of directories; a chain that comes back to a directory already
// seen ends there (A -> B -> A counts two pages). Answers the page count and loads
// page Wanted into Dir.
int32_t WalkPages(TIFFDir& Dir, uint32_t First, int32_t Wanted, bool& Loaded) {
    Loaded = false;
    std::set<int64_t> seen;
    int64_t offset = First;
    int32_t pages = 0;
    TIFFDir probe = Dir;
    while (offset != 0 && pages < 65536) {
        if (!seen.insert(offset).second) break;
        int64_t at = Dir.base + offset;
        if (at < Dir.base + 8 || at >= Dir.size - 2) break;
        Dir.s->Seek(at, soBeginning);
        uint8_t c[2];
        if (Dir.s->Read(c, 2) != 2) break;
        uint16_t n = Dir.U16(c);
        if (n == 0) break;
        int64_t after = at + 2 + static_cast<int64_t>(n) * 12;
        if (after + 4 > Dir.size) break;
        if (pages == Wanted) Loaded = Dir.Load(offset);
        Dir.s->Seek(after, soBeginning);
        uint8_t nx[4];
        if (Dir.s->Read(nx, 4) != 4) break;
        ++pages;
        offset = Dir.U32(nx);
    }
    (void)probe;
    return pages;
}

struct Page {
    int32_t width = 0, height = 0, spp = 1, bps = 1, photometric = 2, planar = 1, compression = 1;
    int32_t rowsPerStrip = 0, tileW = 0, tileH = 0, predictor = 1, fillOrder = 1, extraSamples = 0;
    int64_t t4 = 0;
    // SampleFormat: 1 unsigned, 2 signed, 3 IEEE floating point, 4 undefined (read as
    // unsigned); mixedFormats when the samples' formats differ.
    int32_t sampleFormat = 1;
    bool mixedFormats = false;
    // Floating-point samples: the values each sample spans (SMinSampleValue to SMaxSampleValue),
    // read onto the whole range of levels; 0 to 1 where the file gives none.
    std::vector<std::pair<double, double>> ranges;
    std::pair<double, double> Range(int32_t Sample) const {
        return Sample < static_cast<int32_t>(ranges.size()) ? ranges[static_cast<size_t>(Sample)]
                                                            : std::pair<double, double>{0, 1};
    }
    std::vector<TRGB> palette;
    std::string software;
    bool looseMolli = false;
};

void PackBitsDecode(const uint8_t*& p, const uint8_t* end, uint8_t* out, int64_t n) {
    int64_t o = 0;
    while (o < n && p < end) {
        int8_t c = static_cast<int8_t>(*p++);
        if (c >= 0) {
            int64_t k = c + 1;
            for (int64_t i = 0; i < k && p < end; ++i, ++p)
                if (o < n) out[o++] = *p;
        } else if (c != -128) {
            if (p >= end) break;
            uint8_t v = *p++;
            for (int i = 0; i < 1 - c; ++i)
                if (o < n) out[o++] = v;
        }
    }
}

// Decodes one strip or tile a band of rows at a time, so that what is held beside the bitmap is
// a band, not a block of the page's size (a one-strip page is the whole picture). The coded
// bytes of a compressed block are held whole (no more than the file's bytes for it); an
// uncompressed block is read from the stream band by band.
class TBlockDecoder {
public:
    TBlockDecoder(const Page& Pg, int64_t RowBytes, TTIFFLZWDecompFunc Lzw) : FPg(Pg), FRowBytes(RowBytes), FLzw(Lzw) {}
    TBlockDecoder(const TBlockDecoder&) = delete;
    TBlockDecoder& operator=(const TBlockDecoder&) = delete;
    ~TBlockDecoder() { Finish(); }

    // Takes the block's Count bytes at At: read whole when compressed, band by band when
    // not. False when they cannot be read.
    bool Start(TStream& Stream, int64_t At, int64_t Count) {
        Finish();
        FStream = &Stream;
        FAt = At;
        FCount = Count;
        FRead = 0;
        FRowsDone = 0;
        FEnded = false;
        FBit = FBytes = 0;
        FPackBits = nullptr;
        if (FPg.compression == 1) return true;
        // The LZW decoder counts its data in 32 bits.
        if (FPg.compression == 5 && Count > INT32_MAX) return false;
        FData.resize(static_cast<size_t>(Count));
        Stream.Seek(At, soBeginning);
        if (Stream.Read(FData.data(), Count) != Count) return false;
        FPackBits = FData.data();
        if (FPg.compression == 2 || FPg.compression == 3 || FPg.compression == 4)
            FReference.assign(static_cast<size_t>(FRowBytes), 0xFF);
        if (FPg.compression == 8 || FPg.compression == 32946) {
            FZ = z_stream{};
            if (inflateInit(&FZ) != Z_OK) return false;
            FInflating = true;
            FZ.next_in = FData.data();
            FZ.avail_in = static_cast<uInt>(std::min<int64_t>(Count, UINT32_MAX));
        }
        return true;
    }

    // The next Rows rows into Out (Rows x RowBytes, zero where the data ended). False when
    // the first band cannot be decoded at all, or a later one meets damaged data; ShortData
    // is set when uncompressed data ran out.
    bool Next(int32_t Rows, uint8_t* Out, bool& ShortData) {
        const size_t size = static_cast<size_t>(Rows * FRowBytes);
        std::memset(Out, 0, size);
        const bool first = FRowsDone == 0;
        FRowsDone += Rows;
        if (FEnded) return true;
        switch (FPg.compression) {
            case 1: {
                const int64_t n = std::min<int64_t>(static_cast<int64_t>(size), FCount - FRead);
                if (n > 0) {
                    FStream->Seek(FAt + FRead, soBeginning);
                    if (FStream->Read(Out, n) != n) return false;
                    FRead += n;
                }
                if (n < static_cast<int64_t>(size)) {
                    ShortData = true;
                    FEnded = true;
                }
                return !first || FCount > 0;
            }
            case 5: {
                if (!FLzw) return false;
                for (int32_t r = 0; r < Rows; ++r) {
                    uint8_t* row = FLzw(FData.data(), static_cast<int32_t>(FData.size()),
                                        static_cast<int32_t>(FRowBytes), FLzwState);
                    if (!row) {
                        FEnded = true;
                        return !first || r > 0;
                    }
                    std::memcpy(Out + r * FRowBytes, row, static_cast<size_t>(FRowBytes));
                }
                return true;
            }
            case 2:
            case 3:
            case 4: {
                // Fax rows come out in ie1g form (a set bit is white).
                const int32_t w = static_cast<int32_t>(FPg.tileW > 0 ? FPg.tileW : FPg.width);
                const int64_t len = static_cast<int64_t>(FData.size());
                for (int32_t r = 0; r < Rows; ++r) {
                    uint8_t* row = Out + r * FRowBytes;
                    if (FPg.compression == 2) {
                        if (FBytes >= len) break;
                        FBytes += DecodeCCITTMHRow(row, FData.data() + FBytes, len - FBytes, FPg.fillOrder, w);
                    } else if (FPg.compression == 3 && !(FPg.t4 & 1)) {
                        if (FBit >= len * 8) break;
                        FBit = DecodeCCITT1DRow(row, FData.data(), len, FPg.fillOrder, FBit, w);
                    } else {
                        if (FBit >= len * 8) break;
                        FBit = DecodeCCITT2DRow(row, FData.data(), len, FPg.compression == 3 || (FPg.t4 & 4),
                                                FPg.fillOrder, FBit, FReference.data(), w);
                        std::memcpy(FReference.data(), row, static_cast<size_t>(FRowBytes));
                    }
                }
                return true;
            }
            case 32773: {
                const uint8_t* end = FData.data() + FData.size();
                for (int32_t r = 0; r < Rows; ++r) PackBitsDecode(FPackBits, end, Out + r * FRowBytes, FRowBytes);
                return true;
            }
            case 8:
            case 32946: {
                FZ.next_out = Out;
                FZ.avail_out = static_cast<uInt>(size);
                const uLong before = FZ.total_out;
                int rc = Z_OK;
                while (FZ.avail_out > 0 && rc == Z_OK) rc = inflate(&FZ, Z_NO_FLUSH);
                if (rc == Z_STREAM_END || rc == Z_BUF_ERROR) FEnded = true;
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                    FEnded = true;
                    return false;
                }
                return !first || FZ.total_out > before;
            }
            default: return false;
        }
    }

private:
    void Finish() {
        if (FLzwState != nullptr && FLzw) FLzw(nullptr, 0, 0, FLzwState);
        FLzwState = nullptr;
        if (FInflating) inflateEnd(&FZ);
        FInflating = false;
    }

    const Page& FPg;
    const int64_t FRowBytes;
    const TTIFFLZWDecompFunc FLzw;
    TStream* FStream = nullptr;
    int64_t FAt = 0, FCount = 0, FRead = 0;
    int64_t FRowsDone = 0;
    bool FEnded = false;
    std::vector<uint8_t> FData;
    void* FLzwState = nullptr;
    int64_t FBit = 0, FBytes = 0;
    std::vector<uint8_t> FReference;
    const uint8_t* FPackBits = nullptr;
    z_stream FZ{};
    bool FInflating = false;
};

// The rows decoded at a time: a megabyte of them, or one row when a row is longer.
int32_t BandRows(int64_t RowBytes, int32_t BlockRows) {
    constexpr int64_t kBandBytes = int64_t(1) << 20;
    return static_cast<int32_t>(std::clamp<int64_t>(kBandBytes / std::max<int64_t>(RowBytes, 1), 1, BlockRows));
}

// Only LZW and Deflate data are differenced (a predictor on other codings means nothing).
bool Differenced(const Page& pg) { return pg.compression == 5 || pg.compression == 8 || pg.compression == 32946; }

// Horizontal differencing undone on one row in the file's byte order (LittleEndian: "II").
void ApplyPredictor(const Page& pg, bool LittleEndian, uint8_t* row, int32_t width, int32_t samples) {
    if (pg.predictor != 2 || !Differenced(pg)) return;
    if (pg.bps == 8) {
        for (int32_t i = samples; i < width * samples; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - samples]);
    } else if (pg.bps == 16) {
        // Sample values are added, so that the carry goes from the low byte to the high one
        // whichever comes first in the file.
        const int lo = LittleEndian ? 0 : 1, hi = 1 - lo;
        for (int32_t i = samples; i < width * samples; ++i) {
            uint8_t* a = row + i * 2;
            const uint8_t* b = row + (i - samples) * 2;
            const unsigned v = (a[lo] | (a[hi] << 8)) + (b[lo] | (b[hi] << 8));
            a[lo] = static_cast<uint8_t>(v);
            a[hi] = static_cast<uint8_t>(v >> 8);
        }
    }
}

// Why the page's predictor cannot be undone, or empty. Horizontal differencing is undone
// for 8 and 16 bits a sample.
std::string PredictorRefusal(const Page& pg) {
    if (!Differenced(pg) || pg.predictor == 1) return {};
    if (pg.predictor == 2 && (pg.bps == 8 || pg.bps == 16)) return {};
    if (pg.predictor == 2)
        return "TIFF: horizontal differencing (predictor 2) of " + std::to_string(pg.bps) + "-bit samples not supported";
    if (pg.predictor == 3) return "TIFF: floating-point differencing (predictor 3) not supported";
    return "TIFF: predictor " + std::to_string(pg.predictor) + " not supported";
}

// Why the page's samples cannot be read by their values, or empty. Signed samples of 8 and 16
// bits and floating-point ones of 16, 32 and 64 bits are read for grey and RGB pages.
std::string SampleFormatRefusal(const Page& pg, bool jpeg) {
    if (pg.mixedFormats) return "TIFF: samples of different formats";
    const int f = pg.sampleFormat;
    if (f == 1 || f == 4) return {};
    if (f != 2 && f != 3) return "TIFF: sample format " + std::to_string(f) + " not supported";
    if (jpeg) return "TIFF: JPEG data of sample format " + std::to_string(f) + " not supported";
    const bool greyOrRgb = pg.photometric == 0 || pg.photometric == 1 || (pg.photometric == 2 && pg.spp >= 3);
    const std::string bits = std::to_string(pg.bps) + "-bit ", of = " of photometric " + std::to_string(pg.photometric);
    if (f == 2)
        return greyOrRgb && (pg.bps == 8 || pg.bps == 16) ? std::string()
                                                          : "TIFF: signed " + bits + "samples" + of + " not supported";
    return greyOrRgb && (pg.bps == 16 || pg.bps == 32 || pg.bps == 64)
               ? std::string()
               : "TIFF: " + bits + "floating-point samples" + of + " not supported";
}

// The layout the samples are converted from: floating-point samples are read as 16-bit ones.
Page ReadLayout(const Page& pg) {
    Page r = pg;
    if (pg.sampleFormat == 3) r.bps = 16;
    return r;
}

// Half precision to single (subnormals, infinities and not-a-number included).
float HalfToFloat(uint16_t H) {
    const int e = (H >> 10) & 31, m = H & 1023;
    const float v = e == 0    ? std::ldexp(static_cast<float>(m), -24)
                    : e == 31 ? (m == 0 ? INFINITY : NAN)
                              : std::ldexp(static_cast<float>(m | 1024), e - 25);
    return H & 0x8000 ? -v : v;
}

// Count samples of one row in the file's byte order (LittleEndian: "II") to what ReadLayout
// says, in place: floating-point values from their range (0 to 1 unless the page gives one)
// onto 0 to 65535, outside clamped, not a number 0; signed values moved up by half their range
// (the lowest to 0). Plane: the sample all the row's values are (planar pages), or -1 when
// the row holds whole pixels.
//
// A floating-point value goes to its nearest level, not the one below: a value is a point in
// its range, and truncating would put all but the exact levels one low (0.5 is 32767.5 levels,
// whose nearest 8-bit level is 128, as image editors show it; truncated it would read 127).
void ReadSamplesByValue(const Page& pg, bool LittleEndian, uint8_t* row, int64_t count, int32_t Plane) {
    if (pg.sampleFormat == 2) {
        // Flipping the sign bit adds half the range.
        const int64_t step = pg.bps / 8, high = pg.bps == 16 && LittleEndian ? 1 : 0;
        for (int64_t i = 0; i < count; ++i) row[i * step + high] ^= 0x80;
        return;
    }
    if (pg.sampleFormat != 3) return;
    const int bytes = pg.bps / 8;
    // Each sample's lowest value and levels a unit of value (pages of 16 samples at most).
    const int32_t samples = Plane < 0 ? std::clamp(pg.spp, 1, 16) : 1;
    double low[16], scale[16];
    for (int32_t k = 0; k < samples; ++k) {
        const auto [lo, hi] = pg.Range(Plane < 0 ? k : Plane);
        low[k] = lo;
        scale[k] = 65535 / (hi - lo);
    }
    for (int64_t i = 0, k = 0; i < count; ++i, k = k + 1 == samples ? 0 : k + 1) {
        const uint8_t* p = row + i * bytes;
        uint64_t u = 0;
        for (int b = 0; b < bytes; ++b) u |= uint64_t{p[LittleEndian ? b : bytes - 1 - b]} << (8 * b);
        double v;
        if (bytes == 2) {
            v = HalfToFloat(static_cast<uint16_t>(u));
        } else if (bytes == 4) {
            float f;
            const uint32_t u32 = static_cast<uint32_t>(u);
            std::memcpy(&f, &u32, 4);
            v = f;
        } else {
            std::memcpy(&v, &u, 8);
        }
        const double t = (v - low[k]) * scale[k];
        const uint16_t level = t > 0 ? static_cast<uint16_t>(std::lround(std::min(t, 65535.0))) : 0;
        uint8_t* q = row + i * 2;  // at or before p: the row is read ahead of where it is written
        q[LittleEndian ? 0 : 1] = static_cast<uint8_t>(level);
        q[LittleEndian ? 1 : 0] = static_cast<uint8_t>(level >> 8);
    }
}

// The most bytes of entry data a maker note's copy takes: twice the note's own bytes, which hold
// its entries' data as makers write them, and 1 MB for data a maker keeps elsewhere in the file.
// Entries past it are dropped: each may name any part of the file, 256 of them the whole file
// (a file of 1 MB made a copy of 256 MB, held four times as it was put together).
int64_t MakerNoteDataBound(int64_t NoteBytes) { return 2 * NoteBytes + (int64_t(1) << 20); }

// The maker note (tifftag::MakerNote) as a little-endian directory with its data behind it; entries
// whose data lies outside the stream, or past the bound above, are dropped, an unknown type ends
// the copy. The copy is put together in the handler's own memory, each entry's data read into
// its place.
void CopyMakerNote(const TIFFDir& e, TIOParamsVals& Params) {
    TIETagsHandler& h = Params.ExifMakerNote;
    h.Data->SetSize(0);
    h.Entries.clear();
    h.EntryCount = 0;
    const TIFFEntry* note = e.Find(tifftag::MakerNote);
    if (!note) return;
    std::vector<uint8_t> raw;
    if (!e.Bytes(*note, raw, note->count) || raw.size() < 2) return;
    const uint16_t n = e.U16(raw.data());
    if (n > 256 || raw.size() < 2 + static_cast<size_t>(n) * 12) return;
    struct Kept {
        uint16_t tag, type;
        uint32_t count;
        uint8_t value[4];
        int64_t from = -1, bytes = 0;  // the data's place in the file, when not inline
    };
    std::vector<Kept> kept;
    const int64_t bound = MakerNoteDataBound(static_cast<int64_t>(raw.size()));
    int64_t data = 0;
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* p = raw.data() + 2 + static_cast<size_t>(i) * 12;
        Kept k{e.U16(p), e.U16(p + 2), e.U32(p + 4), {}};
        if (k.type < 1 || k.type > 12) break;
        const int64_t size = static_cast<int64_t>(k.count) * TypeSize[k.type];
        std::memcpy(k.value, p + 8, 4);
        if (size > 4) {
            k.from = e.base + e.U32(k.value);
            k.bytes = size;
            // Outside the stream, or past the bound: dropped.
            if (k.from < 0 || size > e.size || k.from > e.size - size || size > bound - data) continue;
            data += size;
        } else if (!e.le && TypeSize[k.type] > 1) {
            // Inline values to little-endian, value by value.
            const int ts = TypeSize[k.type];
            for (int at = 0; at + ts <= 4; at += ts) std::reverse(k.value + at, k.value + at + ts);
        }
        kept.push_back(k);
    }
    // Offsets from the handler's start, in 64 bits; the bound keeps them within the 32 the
    // directory writes.
    const int64_t directory = 2 + static_cast<int64_t>(kept.size()) * 12;
    if (directory + data > UINT32_MAX) return;
    h.Data->SetSize(directory + data);
    uint8_t* out = static_cast<uint8_t*>(h.Data->Memory());
    PutLE16(out, static_cast<uint32_t>(kept.size()));
    int64_t at = directory;
    for (size_t i = 0; i < kept.size(); ++i) {
        uint8_t* q = out + 2 + i * 12;
        PutLE16(q, kept[i].tag);
        PutLE16(q + 2, kept[i].type);
        PutLE32(q + 4, kept[i].count);
        if (kept[i].from < 0) {
            std::memcpy(q + 8, kept[i].value, 4);
            continue;
        }
        PutLE32(q + 8, static_cast<uint32_t>(at));
        e.s->Seek(kept[i].from, soBeginning);
        if (e.s->Read(out + at, kept[i].bytes) != kept[i].bytes) {
            // Data inside the stream that cannot be read: no copy rather than a wrong one.
            h.Data->SetSize(0);
            return;
        }
        at += kept[i].bytes;
    }
    h.Data->SetPosition(0);
    h.ReadTags();
}

// The page layout from its tags; false when the samples differ in size.
bool ReadPageLayout(const TIFFDir& d, Page& pg) {
    // The first of a tag's values and whether all the others equal it, compared as they are
    // read (no array of them: a count may be any the file gives). False when it has none.
    auto uniform = [&](uint16_t Tag, int64_t& First, bool& Same) {
        bool any = false;
        Same = true;
        d.EachInt(Tag, UINT32_MAX, [&](int64_t V) {
            if (!any) First = V;
            Same = Same && V == First;
            any = true;
        });
        return any;
    };
    int64_t first = 0;
    bool same = true;
    if (uniform(tifftag::BitsPerSample, first, same) && !same) return false;
    pg.bps = static_cast<int32_t>(d.Int(tifftag::BitsPerSample, 1));
    if (uniform(tifftag::SampleFormat, first, same)) {
        pg.sampleFormat = static_cast<int32_t>(std::clamp<int64_t>(first, 0, 65535));
        pg.mixedFormats = !same;
    }
    pg.width = static_cast<int32_t>(d.Int(tifftag::ImageWidth, 0));
    pg.height = static_cast<int32_t>(d.Int(tifftag::ImageLength, 0));
    pg.spp = static_cast<int32_t>(d.Int(tifftag::SamplesPerPixel, 1));
    pg.compression = static_cast<int32_t>(d.Int(tifftag::Compression, 1));
    pg.photometric = static_cast<int32_t>(d.Int(tifftag::PhotometricInterpretation, 2));
    pg.planar = static_cast<int32_t>(d.Int(tifftag::PlanarConfiguration, 1));
    pg.rowsPerStrip = static_cast<int32_t>(std::min<int64_t>(d.Int(tifftag::RowsPerStrip, pg.height), INT32_MAX));
    if (pg.rowsPerStrip <= 0 || pg.rowsPerStrip > pg.height) pg.rowsPerStrip = pg.height;
    pg.tileW = static_cast<int32_t>(d.Int(tifftag::TileWidth, -1));
    pg.tileH = static_cast<int32_t>(d.Int(tifftag::TileLength, -1));
    pg.predictor = static_cast<int32_t>(d.Int(tifftag::Predictor, 1));
    pg.fillOrder = static_cast<int32_t>(d.Int(tifftag::FillOrder, 1));
    pg.t4 = d.Int(tifftag::T4Options, 0);
    pg.extraSamples = static_cast<int32_t>(d.Int(tifftag::ExtraSamples, 0));
    pg.software = d.Ascii(tifftag::Software);
    if (pg.spp == 1 && pg.bps == 1 && pg.compression >= 1 && pg.compression <= 4 && pg.photometric == 2)
        pg.photometric = 0;
    if (pg.sampleFormat == 3) {
        // A value for each sample, or one for all; an end not given stays 0 or 1, and a range
        // that is none (not finite, or empty) reads as 0 to 1.
        const auto lows = d.Numbers(tifftag::SMinSampleValue, 16), highs = d.Numbers(tifftag::SMaxSampleValue, 16);
        auto value = [](const std::vector<double>& V, int32_t Sample, double Default) {
            return V.empty() ? Default : V[std::min<size_t>(static_cast<size_t>(Sample), V.size() - 1)];
        };
        if (!lows.empty() || !highs.empty())
            for (int32_t k = 0; k < std::clamp(pg.spp, 1, 16); ++k) {
                const double lo = value(lows, k, 0), hi = value(highs, k, 1);
                pg.ranges.push_back(std::isfinite(hi - lo) && hi > lo ? std::pair{lo, hi} : std::pair{0.0, 1.0});
            }
    }

    return true;
}

// Why Width x Height pixels of the page's layout cannot come from Available bytes, or an
// empty text: no codec yields more bytes than a fixed multiple of what it reads (PackBits
// 64, Deflate 1032, LZW 4096 at most); fax codes spend at least a bit on a row; JPEG's
// Huffman codes a bit on each block of 64 pixels. What names the field ("tiles of ").
std::string PageRefusal(const Page& pg, int64_t Width, int64_t Height, int64_t Available, std::string_view What,
                        int64_t NamedW, int64_t NamedH) {
    if (Width <= 0 || Height <= 0 || Width > kMaxPictureSide || Height > kMaxPictureSide)
        return SizeFaultText("TIFF", NamedW, NamedH,
                             NamedW <= 0 || NamedH <= 0 ? TSizeFault::NoPixels : TSizeFault::PastData, What);
    // Checked throughout: the bytes present may be any stream's size, the samples' sizes any
    // the page may give.
    int64_t bits = 0, pixels = 0, need = 0;
    const bool counted = CheckedMul(Width, int64_t{pg.spp} * pg.bps, bits) && CheckedMul(Width, Height, pixels) &&
                         CheckedMul((bits + 7) / 8, Height, need);
    const int64_t have = std::max<int64_t>(Available, 0) + 64;
    // Whether Count is at most Factor a byte present (a product past 64 bits is more than any count).
    auto within = [&](int64_t Count, int64_t Factor) {
        int64_t most = 0;
        return !CheckedMul(have, Factor, most) || Count <= most;
    };
    bool fits = counted && within(pixels, 65536);
    switch (pg.compression) {
        case 1: fits = fits && need <= have; break;
        case 32773: fits = fits && within(need, 64); break;
        case 8:
        case 32946: fits = fits && within(need, 1032); break;
        case 5: fits = fits && within(need, 4096); break;
        case 2:
        case 3:
        case 4: fits = fits && within(Height, 8); break;
        case 6:
        case 7: fits = fits && within(pixels, 512); break;
        default: break;
    }
    if (!fits) return SizeFaultText("TIFF", NamedW, NamedH, TSizeFault::PastData, What);
    return {};
}

// The page's size against the bytes present and, when tiled, the tiles': each tile is
// decoded whole, so the tiles' rows and columns past the page count as well. In 64 bits:
// tile sizes are any 32-bit values a file holds.
std::string PlausiblePage(const Page& pg, int64_t Available) {
    std::string why = PageRefusal(pg, pg.width, pg.height, Available, {}, pg.width, pg.height);
    if (!why.empty() || pg.tileW <= 0 || pg.tileH <= 0) return why;
    const int64_t across = (int64_t{pg.width} + pg.tileW - 1) / pg.tileW,
                  down = (int64_t{pg.height} + pg.tileH - 1) / pg.tileH;
    return PageRefusal(pg, across * pg.tileW, down * pg.tileH, Available, "tiles of ", pg.tileW, pg.tileH);
}

// Tiles need both sides: a page that gives one beside its strips has a stray tag and is read
// as strips; one without strips cannot be laid out. Clears the stray side; answers why the
// page is refused, or an empty text.
std::string SettleTileLayout(const TIFFDir& d, Page& pg) {
    const bool across = d.Find(tifftag::TileWidth) != nullptr, down = d.Find(tifftag::TileLength) != nullptr;
    if (across && down) return pg.tileW > 0 && pg.tileH > 0 ? std::string() : "TIFF: tiles of no size";
    if (!across && !down) return {};
    if (d.Find(tifftag::StripOffsets) == nullptr)
        return across ? "TIFF: a tile width without a tile length" : "TIFF: a tile length without a tile width";
    pg.tileW = pg.tileH = -1;
    return {};
}

// The most bytes a block of Rows rows of RowBytes can take: a block reads no more, whatever
// count it gives (a count up to the end of the file in every block would read the file
// again for each). No coding here takes more than 8 bytes for a decoded byte (fax codes
// spend about 5 bits on a pixel at worst; JPEG's tables come on top).
int64_t MostBlockBytes(const Page& pg, int64_t Rows, int64_t RowBytes) {
    int64_t decoded = 0, coded = 0;
    if (!CheckedMul(Rows, RowBytes, decoded)) return INT64_MAX;  // a bound past any stream
    if (pg.compression == 1) return decoded;
    if (!CheckedMul(decoded, int64_t{8}, coded) || !CheckedAdd(coded, Rows * 4 + 4096, coded)) return INT64_MAX;
    return coded;
}

// Where the bytes of a block without a count end at most: where the next block starts
// (blocks do not overlap), else at the end of the file.
int64_t NextBlockStart(const std::vector<int64_t>& SortedStarts, int64_t At, int64_t Size) {
    const auto next = std::upper_bound(SortedStarts.begin(), SortedStarts.end(), At);
    return next == SortedStarts.end() ? Size : std::min(*next, Size);
}

// The absolute starts of the blocks, in order.
std::vector<int64_t> SortedStarts(const TIFFDir& d, const std::vector<int64_t>& Offsets) {
    std::vector<int64_t> starts;
    starts.reserve(Offsets.size());
    for (const int64_t o : Offsets) starts.push_back(d.base + o);
    std::sort(starts.begin(), starts.end());
    return starts;
}

// JPEG pages: new- and old-style JPEG coding, or a JPEG stream the directory points to.
bool IsJPEGPage(const TIFFDir& d, const Page& pg) {
    return pg.compression == 7 || pg.compression == 6 || d.Int(tifftag::JPEGInterchangeFormat, 0) != 0;
}

bool Decodable(const Page& pg, bool jpeg) {
    const int ph = pg.photometric;
    // Decoding layouts; anything else is reported instead of being left blank.
    const bool grey = (ph == 0 || ph == 1) && ((pg.spp == 1 && (pg.bps <= 8 || pg.bps == 16)) || (pg.spp == 2 && pg.bps == 8));
    const bool rgb = ph == 2 && ((pg.spp >= 3 && (pg.bps == 8 || pg.bps == 16)) || (pg.spp == 1 && pg.bps == 16));
    const bool pal = ph == 3 && !pg.palette.empty() && pg.bps <= 8 && (pg.spp == 1 || (pg.spp == 2 && pg.bps == 8));
    const bool cmyk = ph == 5 && pg.spp >= 4 && (pg.bps == 8 || pg.bps == 16);
    const bool lab = ph == 8 && pg.spp == 3 && pg.bps == 8;
    const bool ycbcrJpeg = ph == 6 && (pg.compression == 7 || pg.compression == 6);
    const bool fax = pg.compression >= 2 && pg.compression <= 4;
    const bool known = pg.compression == 1 || pg.compression == 5 || pg.compression == 32773 ||
                       (fax && pg.bps == 1 && pg.spp == 1) ||
                       pg.compression == 8 || pg.compression == 32946 || jpeg;
    return known && (grey || rgb || pal || cmyk || lab || ycbcrJpeg) && !(pg.planar == 2 && (pg.bps < 8 || jpeg));
}

// The bitmap's format for the page; native keeps grey, palette, CMYK and 48-bit pages as they are.
TIEPixelFormat PixelFormatFor(const Page& pg, bool jpeg, bool native) {
    const int ph = pg.photometric;
    TIEPixelFormat pf = ieRGB24;
    if (pg.spp == 1 && pg.bps == 1 && ph != 3)
        pf = ie1g;
    else if (native) {
        if (ph == 3 && pg.spp == 1 && pg.bps == 8) pf = ie8p;
        else if ((ph == 0 || ph == 1) && pg.spp == 1 && pg.bps == 8) pf = ie8g;
        else if ((ph == 0 || ph == 1) && pg.spp == 1 && pg.bps == 16) pf = ie16g;
        else if (ph == 5 && pg.spp >= 4 && !jpeg) pf = ieCMYK;
        else if (ph == 2 && pg.spp >= 3 && pg.bps == 16) pf = ieRGB48;
    }
    if (jpeg) pf = ieRGB24;
    return pf;
}

// The page's description, resolution and position into Params.
void ReadPageTags(const TIFFDir& d, const Page& pg, TIOParamsVals& Params) {
    Params.BitsPerSample = pg.bps;
    Params.SamplesPerPixel = pg.spp;
    Params.Width = pg.width;
    Params.Height = pg.height;
    Params.SetTIFFOrientation(static_cast<int32_t>(d.Int(tifftag::Orientation, 1)));
    switch (pg.compression) {
        case 1: Params.TIFFCompression = 0; break;
        case 2: Params.TIFFCompression = 1; break;
        case 3: Params.TIFFCompression = (pg.t4 & 1) ? 3 : 2; break;
        case 4: Params.TIFFCompression = 4; break;
        case 5: Params.TIFFCompression = 5; break;
        case 6: Params.TIFFCompression = 6; break;
        case 7: Params.TIFFCompression = 7; break;
        case 32773: Params.TIFFCompression = 8; break;
        default: Params.TIFFCompression = 9; break;
    }
    if (pg.photometric >= 0 && pg.photometric <= 6) Params.TIFFPhotometric = static_cast<uint8_t>(pg.photometric);
    if (pg.photometric == 8) Params.TIFFPhotometric = 7;
    Params.TIFFPlanarConfig = pg.planar;
    Params.TIFFDocumentName = d.Ascii(tifftag::DocumentName);
    Params.TIFFImageDescription = d.Ascii(tifftag::ImageDescription);
    Params.TIFFPageName = d.Ascii(tifftag::PageName);
    auto pn = d.Ints(tifftag::PageNumber, 2);
    Params.TIFFPageNumber = pn.size() >= 1 ? static_cast<int32_t>(pn[0]) : 0;
    Params.TIFFPageCount = pn.size() >= 2 ? static_cast<int32_t>(pn[1]) : 0;
    Params.TIFFFillOrder = pg.fillOrder;
    Params.ExifMake = d.Ascii(tifftag::Make);
    Params.ExifModel = d.Ascii(tifftag::Model);
    Params.ExifSoftware = pg.software;
    Params.ExifDateTime = d.Ascii(tifftag::DateTime);
    Params.ExifArtist = d.Ascii(tifftag::Artist);
    Params.ExifCopyright = d.Ascii(tifftag::Copyright);
    for (int i = 0; i < 2; ++i) Params.SetExifWhitePoint(i, d.Rational(tifftag::WhitePoint, i));
    for (int i = 0; i < 6; ++i) Params.SetExifPrimaryChromaticities(i, d.Rational(tifftag::PrimaryChromaticities, i));
    for (int i = 0; i < 3; ++i) Params.SetExifYCbCrCoefficients(i, d.Rational(tifftag::YCbCrCoefficients, i));
    for (int i = 0; i < 6; ++i) Params.SetExifReferenceBlackWhite(i, d.Rational(tifftag::ReferenceBlackWhite, i));
    Params.ExifYCbCrPositioning = static_cast<int32_t>(d.Int(tifftag::YCbCrPositioning, 0));
    Params.ExifXPTitle = d.Wide(tifftag::XPTitle);
    Params.ExifXPComment = d.Wide(tifftag::XPComment);
    Params.ExifXPAuthor = d.Wide(tifftag::XPAuthor);
    Params.ExifXPKeywords = d.Wide(tifftag::XPKeywords);
    Params.ExifXPSubject = d.Wide(tifftag::XPSubject);
    const double f = d.Int(tifftag::ResolutionUnit, 2) == 3 ? 2.54 : 1.0;
    const int32_t dx = IntOrZero(d.Rational(tifftag::XResolution) * f), dy = IntOrZero(d.Rational(tifftag::YResolution) * f);
    Params.SetDpiX(dx == 0 ? DefaultDpiX : dx);
    Params.SetDpiY(dy == 0 ? DefaultDpiY : dy);
    Params.ExifResolutionUnit = static_cast<int32_t>(d.Int(tifftag::ResolutionUnit, 2));
    Params.TIFFXPos = IntOrZero(d.Rational(tifftag::XPosition) * f);
    Params.TIFFYPos = IntOrZero(d.Rational(tifftag::YPosition) * f);
}

// The EXIF directory the page points to, when there is one.
void ReadExifDirectory(const TIFFDir& d, TIOParamsVals& Params) {
    const int64_t exifOffset = d.Int(tifftag::ExifIFD, 0);
    if (exifOffset <= 0) return;
    TIFFDir e = d;
    if (!e.Load(exifOffset)) return;
    Params.HasEXIFData = true;
    Params.ExifExposureTime = e.Rational(tifftag::ExposureTime);
    Params.ExifFNumber = e.Rational(tifftag::FNumber);
    Params.ExifExposureProgram = static_cast<int32_t>(e.Int(tifftag::ExposureProgram, 0));
    auto iso = e.Ints(tifftag::ISOSpeedRatings, 2);
    for (size_t i = 0; i < iso.size() && i < 2; ++i) Params.SetExifISOSpeedRatings(static_cast<int>(i), static_cast<int32_t>(iso[i]));
    Params.ExifVersion = e.Ascii(tifftag::ExifVersion).substr(0, 4);
    Params.ExifDateTimeOriginal = e.Ascii(tifftag::DateTimeOriginal);
    Params.ExifDateTimeDigitized = e.Ascii(tifftag::DateTimeDigitized);
    Params.ExifCompressedBitsPerPixel = e.Rational(tifftag::CompressedBitsPerPixel);
    Params.ExifShutterSpeedValue = e.Rational(tifftag::ShutterSpeedValue);
    Params.ExifApertureValue = e.Rational(tifftag::ApertureValue);
    Params.ExifBrightnessValue = e.Rational(tifftag::BrightnessValue);
    Params.ExifExposureBiasValue = e.Rational(tifftag::ExposureBiasValue);
    Params.ExifMaxApertureValue = e.Rational(tifftag::MaxApertureValue);
    Params.ExifSubjectDistance = e.Rational(tifftag::SubjectDistance);
    Params.ExifMeteringMode = static_cast<int32_t>(e.Int(tifftag::MeteringMode, 0));
    Params.ExifLightSource = static_cast<int32_t>(e.Int(tifftag::LightSource, 0));
    Params.ExifFlash = static_cast<int32_t>(e.Int(tifftag::Flash, 0));
    Params.ExifFocalLength = e.Rational(tifftag::FocalLength);
    CopyMakerNote(e, Params);
    auto uc = e.Raw(tifftag::UserComment);
    if (uc.size() >= 8) {
        Params.ExifUserCommentCode.assign(uc.begin(), uc.begin() + 8);
        std::string t(uc.begin() + 8, uc.end());
        size_t z = t.find('\0');
        if (z != std::string::npos) t.resize(z);
        Params.ExifUserComment = t;
    }
    Params.ExifSubsecTime = e.Ascii(tifftag::SubsecTime);
    Params.ExifSubsecTimeOriginal = e.Ascii(tifftag::SubsecTimeOriginal);
    Params.ExifSubsecTimeDigitized = e.Ascii(tifftag::SubsecTimeDigitized);
    Params.ExifFlashPixVersion = e.Ascii(tifftag::FlashpixVersion).substr(0, 4);
    Params.ExifColorSpace = static_cast<int32_t>(e.Int(tifftag::ColorSpace, 0));
    Params.ExifPixelXDimension = static_cast<int32_t>(e.Int(tifftag::PixelXDimension, 0));
    Params.ExifPixelYDimension = static_cast<int32_t>(e.Int(tifftag::PixelYDimension, 0));
    Params.ExifRelatedSoundFile = e.Ascii(tifftag::RelatedSoundFile);
    Params.ExifFocalPlaneXResolution = e.Rational(tifftag::FocalPlaneXResolution);
    Params.ExifFocalPlaneYResolution = e.Rational(tifftag::FocalPlaneYResolution);
    Params.ExifFocalPlaneResolutionUnit = static_cast<int32_t>(e.Int(tifftag::FocalPlaneResolutionUnit, 0));
    Params.ExifExposureIndex = e.Rational(tifftag::ExposureIndex);
    Params.ExifSensingMethod = static_cast<int32_t>(e.Int(tifftag::SensingMethod, 0));
    Params.ExifFileSource = static_cast<int32_t>(e.Int(tifftag::FileSource, 0));
    Params.ExifSceneType = static_cast<int32_t>(e.Int(tifftag::SceneType, 0));
}

void ReadPalette(const TIFFDir& d, Page& pg, TIOParamsVals& Params) {
    // Palette: 3 x 2^bps values, checked against the tag's own count.
    Params.FreePalette();
    if (pg.bps >= 1 && pg.bps <= 8) {
        const size_t n = static_cast<size_t>(1) << pg.bps;
        auto map = d.Ints(tifftag::ColorMap, static_cast<uint32_t>(3 * n));
        if (map.size() >= 3 * n) {
            int64_t mx = *std::max_element(map.begin(), map.begin() + static_cast<std::ptrdiff_t>(3 * n));
            pg.palette.resize(n);
            for (size_t i = 0; i < n; ++i) {
                auto c = [&](size_t k) { return static_cast<uint8_t>(mx < 256 ? map[k] : (map[k] >> 8)); };
                pg.palette[i] = TRGB{c(2 * n + i), c(n + i), c(i)};
            }
            Params.Palette = pg.palette;
            Params.PaletteCount = static_cast<int32_t>(n);
        }
    }
}

// IPTC, annotations and the colour profile, stored whole.
void ReadEmbeddedBlocks(const TIFFDir& d, TIOParamsVals& Params) {
    auto iptc = d.Raw(tifftag::IPTCNAA);
    if (!iptc.empty())
        Params.IPTCInfo.LoadFromBuffer(iptc.data(), static_cast<int64_t>(iptc.size()));
    else
        Params.IPTCInfo.Clear();
    auto annot = d.Raw(tifftag::ImagingAnnotations);
    if (!annot.empty()) Params.GetImagingAnnot()->LoadFromBuffer(annot.data(), static_cast<int64_t>(annot.size()));
    auto icc = d.Raw(tifftag::ICCProfile);
    if (!icc.empty()) Params.GetColorProfile()->LoadFromBuffer(icc.data(), static_cast<int32_t>(icc.size()));
}

// An old-style JPEG behind JPEGInterchangeFormat is the whole picture.
void ReadJPEGInterchange(const TIFFDir& d, TStream& Stream, int64_t jifOffset, bool ThumbnailMode, TIEBitmap* Bitmap,
                         TIEProgressRecord& Progress, TIOParamsVals& Params) {
    int64_t at = d.base + jifOffset;
    if (at <= 0 || at >= d.size) {
        SetAbort(Progress, "TIFF: JPEG data offset past the end");
        return;
    }
    Stream.Seek(at, soBeginning);
    int64_t len = std::min(MeasureJPEGStreamLength(Stream), d.size - at);
    std::vector<uint8_t> buf(static_cast<size_t>(std::max<int64_t>(len, 0)));
    Stream.Seek(at, soBeginning);
    if (buf.empty() || Stream.Read(buf.data(), len) != len) {
        SetAbort(Progress, "TIFF: JPEG data cut short");
        return;
    }
    TIEMemStream js(buf.data(), len);
    TIOParamsVals jp(nullptr);
    TIEBitmap out;
    out.MaxFileSize = Bitmap->MaxFileSize;  // the whole picture: under the target's ceiling
    TIEProgressRecord silent;
    silent.Aborting = Progress.Aborting;
    silent.AbortReason = Progress.AbortReason;
    silent.MaxPixels = Progress.MaxPixels;
    // A thumbnail larger than 400 pixels a side is refused before it is decoded.
    ReadJPEGStream(js, /*TablesStream=*/nullptr, &out, /*UseColorManagement=*/true, /*InvertCMYK=*/false,
                   /*ReadMetadata=*/false, /*KeepYCbCr=*/false, /*Preview=*/false, silent, jp, ThumbnailMode ? 400 : 0,
                   ThumbnailMode ? 400 : 0);
    if (ThumbnailMode && (out.Width() > 400 || out.Height() > 400)) {
        SetAbort(Progress, "TIFF: thumbnail larger than 400 pixels a side");
        return;
    }
    Bitmap->Assign(&out);
    if (Params.TIFFEnableAdjustOrientation) ApplyEXIFOrientation(Bitmap, Params.TIFFOrientation);
}

// Pages whose strips or tiles hold JPEG streams.
void ReadJPEGData(const TIFFDir& d, TStream& Stream, const Page& pg, TIEBitmap* Bitmap, TIEProgressRecord& Progress,
                  TIOParamsVals& Params) {
    const int ph = pg.photometric;
    TIOParamsVals jp(nullptr);  // the strips' own record: the page keeps its parameters
    jp.JPEGDCTMethod = Params.JPEGDCTMethod;
    // The strips' flag: a strip refused or failed ends the page, also for a caller without one.
    std::atomic<bool> stripsFailed{false};
    TIEProgressRecord silent;
    silent.Aborting = Progress.Aborting ? Progress.Aborting : &stripsFailed;
    silent.AbortReason = Progress.AbortReason;
    silent.MaxPixels = Progress.MaxPixels;
    auto tables = d.Raw(tifftag::JPEGTables);
    // Each frame is decoded at most at its block's size (in whole MCUs): a frame that claims
    // more is refused before the codec allocates, not decoded whole and cut down.
    auto readJPEG = [&](TStream& js, TIEBitmap& out, int32_t BlockW, int32_t BlockH) {
        std::unique_ptr<TIEMemStream> ts;
        if (!tables.empty()) ts = std::make_unique<TIEMemStream>(tables.data(), static_cast<int64_t>(tables.size()));
        ReadJPEGStream(js, ts.get(), &out, /*UseColorManagement=*/false, /*InvertCMYK=*/true, /*ReadMetadata=*/false,
                       ph == 2 && !tables.empty(), /*Preview=*/false, silent, jp, BlockW, BlockH);
    };
    int64_t jif = d.Int(tifftag::JPEGInterchangeFormat, 0);
    // Tiles have both sides here (the layout is settled), strips the page's width.
    const int32_t bw = pg.tileW > 0 ? pg.tileW : pg.width;
    const int32_t bh = pg.tileW > 0 ? pg.tileH : pg.rowsPerStrip;
    // The offsets and counts of the page's blocks, not of as many as the tags' counts say.
    const uint32_t blocks = static_cast<uint32_t>(
        std::min<int64_t>(((int64_t{pg.width} + bw - 1) / bw) * ((int64_t{pg.height} + bh - 1) / bh), UINT32_MAX));
    auto offsets = d.Ints(pg.tileW > 0 ? tifftag::TileOffsets : tifftag::StripOffsets, blocks);
    if (offsets.empty()) offsets = d.Ints(tifftag::StripOffsets, blocks);
    auto counts = d.Ints(pg.tileW > 0 ? tifftag::TileByteCounts : tifftag::StripByteCounts, blocks);
    if (counts.empty()) counts = d.Ints(tifftag::StripByteCounts, blocks);
    if (pg.compression == 6 || (jif != 0 && d.Int(tifftag::JPEGProc, 1) <= 1 && pg.compression != 7)) {
        int64_t at = d.base + (jif != 0 ? jif : (offsets.empty() ? 0 : offsets[0]));
        if (at <= 0 || at >= d.size) {
            SetAbort(Progress, "TIFF: JPEG data offset past the end");
            return;
        }
        Stream.Seek(at, soBeginning);
        int64_t len = MeasureJPEGStreamLength(Stream);
        std::vector<uint8_t> buf(static_cast<size_t>(std::max<int64_t>(len, 0)));
        Stream.Seek(at, soBeginning);
        if (buf.empty() || Stream.Read(buf.data(), len) != len) {
            SetAbort(Progress, "TIFF: JPEG data cut short");
            return;
        }
        TIEMemStream js(buf.data(), len);
        TIEBitmap out;
        out.MaxFileSize = Bitmap->MaxFileSize;  // the whole page: under the target's ceiling
        ReadJPEGStream(js, /*TablesStream=*/nullptr, &out, /*UseColorManagement=*/true, /*InvertCMYK=*/false,
                       /*ReadMetadata=*/false, /*KeepYCbCr=*/false, /*Preview=*/false, silent, jp, pg.width, pg.height);
        out.CopyRectTo(Bitmap, 0, 0, 0, 0, std::min(out.Width(), pg.width), std::min(out.Height(), pg.height));
        return;
    }
    int32_t x = 0, y = 0;
    // A row of tiles is put together in memory and goes to the bitmap whole, each row once, as
    // a strip does (a bitmap in a temporary file was read and written once per tile column); a
    // row of tiles too tall to hold goes in tile by tile.
    TIEBitmap held;
    held.SetLocation(ieMemory);
    held.MinFileSize = INT64_MAX;
    held.RowAlignment = Bitmap->RowAlignment;  // rows of the bitmap's length, copied whole
    if (pg.tileW > 0 && pg.tileW < pg.width && int64_t{bh} * Bitmap->RowLen() <= TIFFMostHeldBytes) {
        held.Allocate(pg.width, bh, Bitmap->PixelFormat());
        held.Fill(0);
    }
    bool heldTiles = false;  // held holds tiles not yet in the bitmap
    auto writeHeld = [&] {
        if (!heldTiles) return;
        heldTiles = false;
        const TIEDataAccess kept = Bitmap->Access;
        rtl::TScopeExit Restore([&] { Bitmap->Access = kept; });
        Bitmap->Access = iebWrite;
        for (int32_t r = 0; r < std::min(bh, pg.height - y); ++r)
            std::memcpy(Bitmap->Scanline(y + r), held.Scanline(r),
                        static_cast<size_t>(std::min(held.RowLen(), Bitmap->RowLen())));
        Bitmap->ReleaseMappedRows();
        held.Fill(0);
    };
    const std::vector<int64_t> starts = SortedStarts(d, offsets);
    for (size_t i = 0; i < offsets.size() && y < pg.height && !silent.Aborted(); ++i) {
        int64_t at = d.base + offsets[i];
        // One without a count ends where the next begins; none reads more than its
        // rows can need.
        int64_t n = i < counts.size() && counts[i] > 0 ? counts[i] : NextBlockStart(starts, at, d.size) - at;
        // A strip past the end or running past it: the file was cut. The rows
        // decoded so far stay, the load reports the failure.
        if (at < 0 || at >= d.size) break;
        const bool cut = n > d.size - at;
        n = std::min({n, d.size - at, MostBlockBytes(pg, bh, int64_t{bw} * std::max(pg.spp, 1))});
        std::vector<uint8_t> buf(static_cast<size_t>(n));
        Stream.Seek(at, soBeginning);
        if (Stream.Read(buf.data(), n) != n) break;
        TIEMemStream js(buf.data(), n);
        TIEBitmap out;
        readJPEG(js, out, bw, bh);
        if (!out.IsEmpty() && !held.IsEmpty()) {
            out.CopyRectTo(&held, 0, 0, x, 0, std::min(out.Width(), pg.width - x), std::min(out.Height(), bh));
            heldTiles = true;
        } else if (!out.IsEmpty()) {
            out.CopyRectTo(Bitmap, 0, 0, x, y, std::min(out.Width(), pg.width - x), std::min(out.Height(), pg.height - y));
        }
        if (cut) SetAbort(Progress, "TIFF: image data cut short");  // after the decoder, which stops on the flag
        x += bw;
        if (x >= pg.width || pg.tileW <= 0) {
            writeHeld();
            x = 0;
            y += bh;
        }
        Report(Progress, 0);
        if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, static_cast<int>(static_cast<int64_t>(std::min(y, pg.height)) * 100 / pg.height));
    }
    writeHeld();  // a row of tiles the end of the blocks or an error cut short keeps what came of it
    if (y < pg.height) SetAbort(Progress, "TIFF: strips or tiles missing");
    if (Params.TIFFEnableAdjustOrientation) ApplyEXIFOrientation(Bitmap, Params.TIFFOrientation);
}

// Whether decoders kept open across a row of tiles, one a tile column, hold little enough in
// any row of them: each its coded tile (an uncompressed one reads its rows as they are needed)
// and its coding's state. Locate gives a tile's place and bytes as the reader takes them.
template <class TLocate>
bool OpenDecodersFit(const Page& pg, int64_t Across, int64_t Down, int64_t RowBytes, TLocate&& Locate) {
    constexpr int64_t kMostOpenBytes = int64_t(64) << 20, kStateBytes = int64_t(64) << 10;
    if (pg.compression == 1) return true;
    for (int64_t r = 0; r < Down; ++r) {
        int64_t held = 0;
        for (int64_t c = 0; c < Across; ++c) {
            int64_t at = 0, n = 0;
            bool cut = false;
            held += (Locate(r * Across + c, at, n, cut) == nullptr ? n : 0) + kStateBytes + RowBytes;
            if (held > kMostOpenBytes) return false;
        }
    }
    return true;
}

// Pages stored uncompressed, as LZW, fax, PackBits or deflate, in strips or tiles.
// Alpha: the bitmap's alpha channel the page's extra samples go to, or nullptr.
void ReadStripsAndTiles(const TIFFDir& d, TStream& Stream, const Page& pg, TIEPixelFormat pf, TIEBitmap* Alpha,
                        TTIFFLZWDecompFunc lzw, TIEBitmap* Bitmap, TIEProgressRecord& Progress, TIOParamsVals& Params) {
    const int ph = pg.photometric;
    const bool fax = pg.compression >= 2 && pg.compression <= 4;
    const bool tiled = pg.tileW > 0 && pg.tileH > 0;  // the layout is settled: both sides or none
    if (tiled && pg.planar == 2) {
        SetAbort(Progress, "TIFF: tiles in separate planes not supported");
        return;
    }
    const int32_t blockW = tiled ? pg.tileW : pg.width;
    const int32_t blockH = tiled ? pg.tileH : pg.rowsPerStrip;
    const int32_t planes = pg.planar == 2 ? pg.spp : 1;
    const int32_t samplesPerPlane = pg.planar == 2 ? 1 : pg.spp;
    const int64_t blocksAcross = tiled ? (int64_t{pg.width} + pg.tileW - 1) / pg.tileW : 1;
    const int64_t blocksDown = (int64_t{pg.height} + blockH - 1) / blockH;
    int64_t rowBits = 0, blocksPerPlane = 0;
    if (!CheckedMul(int64_t{blockW}, int64_t{samplesPerPlane} * pg.bps, rowBits) ||
        !CheckedMul(blocksAcross, blocksDown, blocksPerPlane)) {
        SetAbort(Progress, "TIFF: blocks of more bytes or in more numbers than can be counted");
        return;
    }
    // The offsets and counts of the page's blocks, not of as many as the tags' counts say.
    const uint32_t blocks = static_cast<uint32_t>(std::min<int64_t>(blocksPerPlane * planes, UINT32_MAX));
    auto offsets = d.Ints(tiled ? tifftag::TileOffsets : tifftag::StripOffsets, blocks);
    auto counts = d.Ints(tiled ? tifftag::TileByteCounts : tifftag::StripByteCounts, blocks);
    if (tiled && offsets.empty()) {
        offsets = d.Ints(tifftag::StripOffsets, blocks);
        counts = d.Ints(tifftag::StripByteCounts, blocks);
    }
    if (offsets.empty()) {
        // No pixel data at all: a failed load, not a blank success.
        SetAbort(Progress, "TIFF: no strip or tile offsets");
        return;
    }
    const int64_t rowBytes = (rowBits + 7) / 8;
    const std::vector<int64_t> starts = SortedStarts(d, offsets);
    // Samples as they are converted: floating-point ones become 16-bit ones as each row comes.
    const Page cv = ReadLayout(pg);
    const int bytesPerSample = cv.bps == 16 ? 2 : 1;
    std::vector<uint8_t> chunky(static_cast<size_t>(blockW) * pg.spp * bytesPerSample + 16);
    std::vector<std::vector<uint8_t>> planeRows(static_cast<size_t>(planes));
    // Fax data decodes to white-is-set rows: BlackIsZero pages are the inverted ones.
    const bool invertGrey = fax ? ph == 1 : ph == 0;
    const int maxv = (1 << std::min(pg.bps, 8)) - 1;
    const bool molli = pg.sampleFormat == 1 && pg.software.compare(0, 15, "Look@Molli v1.1") == 0;
    int32_t rowsDone = 0;
    auto sample16 = [&](const uint8_t* p) -> uint16_t {
        // Rows hold the file's byte order.
        return d.le ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
    };

    // Where block idx lies and how many of its bytes are read (none reads more than its rows can
    // need; one without a count ends where the next begins); cut when its count runs past the
    // end. Answers why the block cannot be read, or nullptr.
    auto locate = [&](int64_t idx, int64_t& at, int64_t& n, bool& cut) -> const char* {
        if (idx >= static_cast<int64_t>(offsets.size())) return "TIFF: strips or tiles missing";
        at = d.base + offsets[static_cast<size_t>(idx)];
        n = idx < static_cast<int64_t>(counts.size()) ? counts[static_cast<size_t>(idx)] : 0;
        if (at < 0 || at >= d.size) return "TIFF: strip or tile offset past the end";
        cut = n > d.size - at;
        if (n <= 0) n = NextBlockStart(starts, at, d.size) - at;
        n = std::min({n, d.size - at, MostBlockBytes(pg, blockH, rowBytes)});
        return nullptr;
    };

    // Rows go to the bitmap whole and once each, made here in its layout (0, alpha 255, as a
    // new bitmap starts): a strip's rows as they are decoded, a row of tiles once its last tile
    // is in. A bitmap in a temporary file is then written once and never read, where a row
    // written tile by tile was read and written once per tile column. A row of tiles taller
    // than the rows held goes in bands of rows, each tile column's decoder kept from band to
    // band; when those decoders would hold too much (the coded tiles of a row of them, and
    // their codings' states), the row goes in tile by tile, in place.
    const int64_t colourRowBytes = Bitmap->RowLen(), alphaRowBytes = Alpha != nullptr ? Alpha->RowLen() : 0;
    const bool acrossTiles = tiled && blocksAcross > 1;
    int32_t heldRows = 1;
    if (acrossTiles) {
        const int64_t rowAll = colourRowBytes + alphaRowBytes;
        heldRows = int64_t{blockH} * rowAll <= TIFFMostHeldBytes ? blockH : 0;
        if (heldRows == 0 && OpenDecodersFit(pg, blocksAcross, blocksDown, rowBytes, locate))
            heldRows =
                static_cast<int32_t>(std::clamp<int64_t>(TIFFMostHeldBytes / std::max<int64_t>(rowAll, 1), 1, blockH));
    }
    const bool banded = acrossTiles && heldRows > 0 && heldRows < blockH;
    std::vector<uint8_t> heldColour(static_cast<size_t>(heldRows * colourRowBytes)),
        heldAlpha(static_cast<size_t>(heldRows * alphaRowBytes));
    int32_t heldFrom = 0, heldCount = 0;  // the first page row held, the rows held
    // Associated alpha: the file's colours were multiplied by it. The division rounds to the
    // nearest level, which gives back more of the colours before a rounded multiplication than
    // truncating does (ImageMagick truncates: its colours are then one level lower at times).
    const bool associated = Alpha != nullptr && pg.extraSamples == 1 && Bitmap->PixelFormat() == ieRGB24;
    auto unassociate = [&](uint8_t* px, const uint8_t* a) {
        for (int32_t x = 0; x < pg.width; ++x)
            if (a[x] != 0 && a[x] != 255)
                for (int c = 0; c < 3; ++c)
                    px[x * 3 + c] = static_cast<uint8_t>(std::min(255, (px[x * 3 + c] * 255 + a[x] / 2) / a[x]));
    };
    auto holdRows = [&](int32_t From, int32_t Count) {
        heldFrom = From;
        heldCount = Count;
        std::fill_n(heldColour.begin(), static_cast<size_t>(Count * colourRowBytes), uint8_t{0});
        std::fill_n(heldAlpha.begin(), static_cast<size_t>(Count * alphaRowBytes), uint8_t{255});
    };
    auto writeHeldRows = [&] {
        if (heldCount == 0) return;
        const TIEDataAccess colourAccess = Bitmap->Access, alphaAccess = Alpha != nullptr ? Alpha->Access : 0;
        rtl::TScopeExit Restore([&] {
            Bitmap->Access = colourAccess;
            if (Alpha != nullptr) Alpha->Access = alphaAccess;
        });
        Bitmap->Access = iebWrite;
        if (Alpha != nullptr) Alpha->Access = iebWrite;
        for (int32_t i = 0; i < heldCount; ++i) {
            uint8_t* colours = heldColour.data() + i * colourRowBytes;
            const uint8_t* alphas = heldAlpha.data() + i * alphaRowBytes;
            if (associated) unassociate(colours, alphas);
            std::memcpy(Bitmap->Scanline(heldFrom + i), colours, static_cast<size_t>(colourRowBytes));
            if (Alpha != nullptr)
                std::memcpy(Alpha->Scanline(heldFrom + i), alphas, static_cast<size_t>(alphaRowBytes));
        }
        heldCount = 0;
    };

    auto convertRow = [&](const uint8_t* src, int32_t n, int32_t x0, int32_t y) {
        uint8_t* dst = heldRows > 0 ? heldColour.data() + (y - heldFrom) * colourRowBytes : Bitmap->Scanline(y);
        const int spp = pg.spp;
        if (pf == ie1g) {
            // WhiteIsZero stores black as 1: the bitmap's 1 is white.
            for (int32_t i = 0; i < n; ++i) {
                bool bit = (src[i >> 3] >> (7 - (i & 7))) & 1;
                if (invertGrey) bit = !bit;
                int32_t X = x0 + i;
                if (bit)
                    dst[X >> 3] |= static_cast<uint8_t>(0x80 >> (X & 7));
                else
                    dst[X >> 3] &= static_cast<uint8_t>(~(0x80 >> (X & 7)));
            }
            return;
        }
        uint8_t* mask = Alpha == nullptr ? nullptr
                        : heldRows > 0   ? heldAlpha.data() + (y - heldFrom) * alphaRowBytes
                                         : Alpha->Scanline(y);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t X = x0 + i;
            const uint8_t* s = src + static_cast<size_t>(i) * spp * bytesPerSample;
            if (ph == 0 || ph == 1) {
                if (cv.bps == 16) {
                    uint16_t v = sample16(s);
                    if (invertGrey) v = static_cast<uint16_t>(~v);
                    if (pf == ie16g) {
                        std::memcpy(dst + X * 2, &v, 2);
                        continue;
                    }
                    uint8_t g = molli ? static_cast<uint8_t>(v >> 4) : static_cast<uint8_t>(v >> 8);
                    dst[X * 3] = dst[X * 3 + 1] = dst[X * 3 + 2] = g;
                    continue;
                }
                int v = s[0];
                if (pg.bps < 8) v = v * 255 / maxv;  // unpacked samples scaled to the full range
                if (invertGrey) v = 255 - v;
                if (pf == ie8g)
                    dst[X] = static_cast<uint8_t>(v);
                else
                    dst[X * 3] = dst[X * 3 + 1] = dst[X * 3 + 2] = static_cast<uint8_t>(v);
                if (mask && spp == 2) mask[X] = s[1];
            } else if (ph == 2) {
                if (pg.spp == 1) {
                    // 5-5-5 packed colour, low byte first; each channel is 5 bits.
                    uint16_t v = static_cast<uint16_t>(s[0] | (s[1] << 8));
                    dst[X * 3 + 2] = static_cast<uint8_t>(((v >> 10) & 31) * 8);
                    dst[X * 3 + 1] = static_cast<uint8_t>(((v >> 5) & 31) * 8);
                    dst[X * 3] = static_cast<uint8_t>((v & 31) * 8);
                } else if (cv.bps == 16) {
                    uint16_t r = sample16(s), g = sample16(s + 2), b = sample16(s + 4);
                    if (pf == ieRGB48) {
                        TRGB48 c{r, g, b};
                        std::memcpy(dst + X * 6, &c, 6);
                    } else {
                        dst[X * 3 + 2] = static_cast<uint8_t>(r >> 8);
                        dst[X * 3 + 1] = static_cast<uint8_t>(g >> 8);
                        dst[X * 3] = static_cast<uint8_t>(b >> 8);
                    }
                    if (mask && spp >= 4) mask[X] = static_cast<uint8_t>(sample16(s + 6) >> 8);
                } else {
                    dst[X * 3 + 2] = s[0];
                    dst[X * 3 + 1] = s[1];
                    dst[X * 3] = s[2];
                    if (mask && spp >= 4) mask[X] = s[3];
                }
            } else if (ph == 3) {
                uint8_t idx = s[0];
                if (pf == ie8p)
                    dst[X] = idx;
                else {
                    TRGB c = idx < pg.palette.size() ? pg.palette[idx] : TRGB{0, 0, 0};
                    std::memcpy(dst + X * 3, &c, 3);
                }
                if (mask && spp == 2) mask[X] = s[1];
            } else if (ph == 5) {
                uint8_t k[4];
                for (int c = 0; c < 4; ++c)
                    k[c] = static_cast<uint8_t>(~(cv.bps == 16 ? (sample16(s + c * 2) >> 8) : s[c]));
                if (pf == ieCMYK)
                    std::memcpy(dst + X * 4, k, 4);
                else
                    ColorRowConverter(k, iecrAlphaColor, dst + X * 3, &Params, 1, iecrBGR);
            } else if (ph == 8) {
                ColorRowConverter(s, iecrCIELab, dst + X * 3, &Params, 1, iecrBGR);
            }
        }
    };

    // Rows of a block as they go to the bitmap: each plane's row in the page's layout.
    auto convertRows = [&](int32_t Rows, int32_t Bx, int32_t Cols, int32_t Y) {
        for (int32_t r = 0; r < Rows; ++r) {
            const uint8_t* src;
            if (planes == 1) {
                uint8_t* row = planeRows[0].data() + r * rowBytes;
                ApplyPredictor(pg, d.le, row, blockW, pg.spp);
                ReadSamplesByValue(pg, d.le, row, int64_t{blockW} * pg.spp, -1);
                if (pg.bps < 8 && pf != ie1g) {
                    // One byte per sample, most significant bits first.
                    const int32_t total = blockW * pg.spp;
                    for (int32_t i = 0; i < total; ++i) {
                        int64_t bit = static_cast<int64_t>(i) * pg.bps;
                        uint32_t v = 0;
                        for (int b = 0; b < pg.bps; ++b, ++bit) v = (v << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
                        chunky[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
                    }
                    src = chunky.data();
                } else {
                    src = row;
                }
            } else {
                for (int32_t p = 0; p < planes; ++p) {
                    uint8_t* row = planeRows[static_cast<size_t>(p)].data() + r * rowBytes;
                    ApplyPredictor(pg, d.le, row, blockW, 1);
                    ReadSamplesByValue(pg, d.le, row, blockW, p);
                    for (int32_t i = 0; i < blockW; ++i)
                        std::memcpy(&chunky[(static_cast<size_t>(i) * pg.spp + p) * bytesPerSample],
                                    row + i * bytesPerSample, static_cast<size_t>(bytesPerSample));
                }
                src = chunky.data();
            }
            if (!acrossTiles) holdRows(Y + r, 1);
            convertRow(src, Cols, Bx, Y + r);
            if (!acrossTiles) writeHeldRows();
        }
    };

    const int32_t band = BandRows(rowBytes * planes, blockH);
    // A decoder for each plane, or for each tile column when a row of tiles goes in bands.
    std::vector<std::unique_ptr<TBlockDecoder>> decoders;
    for (int64_t k = 0; k < (banded ? blocksAcross : planes); ++k)
        decoders.push_back(std::make_unique<TBlockDecoder>(pg, rowBytes, lzw));
    for (int32_t p = 0; p < planes; ++p) planeRows[static_cast<size_t>(p)].resize(static_cast<size_t>(band * rowBytes));
    const char* failure = nullptr;  // why a block cannot be read
    for (int64_t blockRow = 0; blockRow < blocksDown && failure == nullptr && !Progress.Aborted(); ++blockRow) {
        const int32_t by = static_cast<int32_t>(blockRow) * blockH;
        const int32_t rows = std::min(blockH, pg.height - by);
        const int32_t step = banded ? heldRows : rows;
        // Whether a column's uncompressed data ran out.
        std::vector<uint8_t> shortData(static_cast<size_t>(blocksAcross), 0);
        for (int32_t h0 = 0; h0 < rows && failure == nullptr && !Progress.Aborted(); h0 += step) {
            const int32_t hRows = std::min(step, rows - h0);
            if (acrossTiles && heldRows > 0) holdRows(by + h0, hRows);
            for (int64_t c = 0; c < blocksAcross && failure == nullptr && !Progress.Aborted(); ++c) {
                const int32_t bx = static_cast<int32_t>(c) * blockW;
                const int32_t cols = std::min(blockW, pg.width - bx);
                bool columnShort = shortData[static_cast<size_t>(c)] != 0;
                auto decoder = [&](int32_t p) -> TBlockDecoder& {
                    return *decoders[static_cast<size_t>(banded ? c : p)];
                };
                for (int32_t p = 0; h0 == 0 && p < planes && failure == nullptr; ++p) {
                    int64_t at = 0, n = 0;
                    bool cut = false;
                    failure = locate(blockRow * blocksAcross + c + p * blocksPerPlane, at, n, cut);
                    if (failure != nullptr) break;
                    // A block whose count runs past the end was cut, whatever its coding makes of
                    // the bytes that remain.
                    columnShort = columnShort || cut;
                    if (!decoder(p).Start(Stream, at, n))
                        failure = columnShort ? "TIFF: image data cut short" : "TIFF: strip or tile cannot be decoded";
                    else if (cut)
                        SetAbort(Progress,
                                 "TIFF: image data cut short");  // told first; the rows that arrive still go in
                }
                // Band by band: each plane's rows of the band, then the band into the bitmap.
                for (int32_t r0 = h0; failure == nullptr && r0 < h0 + hRows; r0 += band) {
                    const int32_t bandRows = std::min(band, h0 + hRows - r0);
                    for (int32_t p = 0; p < planes && failure == nullptr; ++p)
                        if (!decoder(p).Next(bandRows, planeRows[static_cast<size_t>(p)].data(), columnShort))
                            failure =
                                columnShort ? "TIFF: image data cut short" : "TIFF: strip or tile cannot be decoded";
                    if (failure == nullptr) convertRows(bandRows, bx, cols, by + r0);
                }
                shortData[static_cast<size_t>(c)] = columnShort;
                // Uncompressed rows that ran out, once the block is done.
                if (failure == nullptr && columnShort && h0 + hRows >= rows)
                    SetAbort(Progress, "TIFF: image data cut short");
            }
            if (failure == nullptr) writeHeldRows();
        }
        if (failure != nullptr) {
            SetAbort(Progress, failure);
            break;
        }
        rowsDone = std::min(pg.height, by + rows);
        if (Progress.OnProgress)
            Progress.OnProgress(Progress.Sender, static_cast<int>(static_cast<int64_t>(rowsDone) * 100 / pg.height));
    }
    // A row of tiles an error or the end of the blocks cut short keeps what came of it.
    writeHeldRows();
    // Rows held were divided as they went; rows written in place are divided now.
    if (associated && heldRows == 0)
        for (int32_t y = 0; y < pg.height; ++y) {
            uint8_t* px = Bitmap->Scanline(y);
            unassociate(px, Alpha->Scanline(y));
        }
    Bitmap->ReleaseMappedRows();
    if (Alpha != nullptr) {
        Alpha->ReleaseMappedRows();
        Alpha->Full = false;
    }
    if (Params.TIFFEnableAdjustOrientation) ApplyEXIFOrientation(Bitmap, Params.TIFFOrientation);
}

}  // namespace

bool IsRawCameraTIFF(TStream& Stream) {
    int64_t p = Stream.Position();
    bool result = false;
    try {
        TIFFDir d;
        d.s = &Stream;
        d.base = 0;
        d.size = Stream.Size();
        uint32_t first = 0;
        if (ReadHeader(Stream, p, d.le, first) && d.Load(first)) {
            const TIFFEntry* dng = d.Find(tifftag::DNGVersion);
            const TIFFEntry* ph = d.Find(tifftag::PhotometricInterpretation);
            int64_t phv = d.Int(tifftag::PhotometricInterpretation, 0);
            if (dng && dng->type == 1 && dng->count == 4) result = true;
            if (ph && ph->type == 3 && ph->count == 1 && (phv == 32803 || phv == 34892)) result = true;
            if (d.Find(tifftag::SubIFDs) && d.Find(tifftag::TIFFEPStandardID) && d.Int(tifftag::ImageWidth, 0) < 200 && d.Int(tifftag::ImageLength, 0) < 200) result = true;
        }
    } catch (...) {
        result = false;
    }
    Stream.Seek(p, soBeginning);
    return result;
}

void ReadTIFFStream(TIEBitmap* Bitmap, TStream& Stream, int32_t& ImageCount, bool ThumbnailMode, bool NoAlpha,
                    bool BaseAtPosition, bool Preview, TIEProgressRecord& Progress, TIOParamsVals& Params) {
    ImageCount = 0;
    TIFFDir d;
    d.s = &Stream;
    d.base = BaseAtPosition ? Stream.Position() : 0;
    d.size = Stream.Size();
    uint32_t first = 0;
    if (!ReadHeader(Stream, d.base, d.le, first)) {
        SetAbort(Progress, "TIFF: no TIFF header");
        return;
    }
    if (first == 0) {
        SetAbort(Progress, "TIFF: no image directory");
        return;
    }
    bool loaded = false;
    ImageCount = WalkPages(d, first, Params.TIFFImageIndex, loaded);
    Params.SetImageCount(ImageCount);
    if (!loaded) {
        // No directory at all: it stood past where the data ends (most files keep it last).
        SetAbort(Progress, ImageCount == 0 ? std::string("TIFF: image directory missing or cut short")
                                           : "TIFF: no page " + std::to_string(Params.TIFFImageIndex) + " among " +
                                                 std::to_string(ImageCount));
        return;
    }
    Page pg;
    if (!ReadPageLayout(d, pg)) {
        SetAbort(Progress, "TIFF: samples of different sizes");
        return;
    }
    ReadPageTags(d, pg, Params);
    ReadExifDirectory(d, Params);
    ReadPalette(d, pg, Params);
    ReadEmbeddedBlocks(d, Params);

    TTIFFLZWDecompFunc lzw = Params.TIFFLZWDecompressor ? Params.TIFFLZWDecompressor : DefaultTIFFLZWDecompressor;
    if (!ThumbnailMode && (pg.width <= 0 || pg.height <= 0)) {
        SetAbort(Progress, SizeReason("TIFF", pg.width, pg.height));
        return;
    }
    if (pg.compression == 5 && !lzw) {
        SetAbort(Progress, "TIFF: no LZW decoder");
        return;
    }
    if (Preview) return;
    const int64_t jifOffset = d.Int(tifftag::JPEGInterchangeFormat, 0);
    if (jifOffset != 0 && pg.compression != 7 && d.Int(tifftag::JPEGProc, 1) <= 1) {
        // Old-style JPEG behind JPEGInterchangeFormat (EXIF thumbnails carry no size tags).
        ReadJPEGInterchange(d, Stream, jifOffset, ThumbnailMode, Bitmap, Progress, Params);
        return;
    }
    if (pg.spp <= 0 || pg.spp > 16 || pg.bps <= 0 || pg.bps > (pg.sampleFormat == 3 ? 64 : 16)) {
        SetAbort(Progress,
                 "TIFF: " + std::to_string(pg.spp) + " x " + std::to_string(pg.bps) + "-bit samples not supported");
        return;
    }
    if (ThumbnailMode && (pg.width > 400 || pg.height > 400)) {
        SetAbort(Progress, "TIFF: thumbnail larger than 400 pixels a side");
        return;
    }
    if (const std::string why = SettleTileLayout(d, pg); !why.empty()) {
        SetAbort(Progress, why);
        return;
    }
    if (const std::string why = PlausiblePage(pg, d.size); !why.empty()) {
        SetAbort(Progress, why);
        return;
    }

    const int ph = pg.photometric;
    const bool jpeg = IsJPEGPage(d, pg);
    if (ph == 3 && pg.palette.empty()) {
        SetAbort(Progress, "TIFF: colour map missing or damaged");
        return;
    }
    if (const std::string why = SampleFormatRefusal(pg, jpeg); !why.empty()) {
        SetAbort(Progress, why);
        return;
    }
    if (!Decodable(ReadLayout(pg), jpeg)) {
        SetAbort(Progress, "TIFF: no decoder for compression " + std::to_string(pg.compression) + ", photometric " +
                               std::to_string(ph) + ", " + std::to_string(pg.spp) + " x " + std::to_string(pg.bps) +
                               "-bit samples");
        return;
    }
    if (const std::string why = PredictorRefusal(pg); !why.empty()) {
        SetAbort(Progress, why);
        return;
    }
    const TIEPixelFormat pf = PixelFormatFor(ReadLayout(pg), jpeg, Params.IsNativePixelFormat);
    Bitmap->Allocate(pg.width, pg.height, pf);
    if (Bitmap->IsEmpty()) {
        SetAbort(Progress, "TIFF: the bitmap cannot be allocated");
        return;
    }
    // Rows no strip reaches stay 0; a new temporary file reads as 0 already, and is not
    // written twice.
    if (Bitmap->Location() != ieTempFile) Bitmap->Fill(0);
    if (pf == ie8p) {
        for (size_t i = 0; i < pg.palette.size(); ++i) Bitmap->SetPalette(static_cast<int32_t>(i), pg.palette[i]);
        Bitmap->PaletteColorCount = static_cast<int32_t>(pg.palette.size());
    }
    const bool wantAlpha = !NoAlpha && !jpeg &&
                           ((pg.spp == 4 && pg.extraSamples == 2) || (pg.spp == 2 && pg.bps == 8) || (pg.spp == 4 && ph == 2));
    // The alpha goes into the bitmap's own channel (made all 255), which a large picture keeps
    // in a temporary file as it does the colours.
    TIEBitmap* alpha = wantAlpha ? Bitmap->AlphaChannel() : nullptr;

    if (jpeg) {
        ReadJPEGData(d, Stream, pg, Bitmap, Progress, Params);
        return;
    }
    ReadStripsAndTiles(d, Stream, pg, pf, alpha, lzw, Bitmap, Progress, Params);
}
