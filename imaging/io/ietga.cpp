/*
 * Reads and writes Truevision TGA images. The reader first looks for the 26-byte footer signature
 * at the stream's end and, if present, takes metadata from the 495-byte extension area. It then
 * parses the header, id and colour map into a 256-entry table and, unless previewing, decodes raw
 * or run-length rows into an ieRGB24 or ie1g bitmap plus an optional alpha channel. The writer
 * picks a depth of 1, 4, 8, 24 or 32 from the parameters and alpha mask and converts or quantizes
 * the source to match. It then writes header, id, map, top-down rows, extension and footer in that
 * order.
 */
#include "imaging/io/ietga.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/iemask.h"
#include "imaging/bitmaps/ieutils.h"
#include "imaging/io/ieioparams.h"
#include "imaging/io/ieioutil.h"
#include "imaging/processing/bwconvert.h"
#include "imaging/processing/quantizer.h"
#include "platform/rtl/sysutils.h"

using namespace ieio;

namespace {

// Seventeen characters plus the NUL fill the footer's 18-byte field; the reader compares only the
// 17 characters.
const char kSignature[] = "TRUEVISION-XFILE.";
constexpr int kExtensionSize = 495;

// The file's header, footer and extension area as stored, little-endian.
struct TTGAHeader {
    uint8_t IdLength;
    uint8_t ColourMapType;  // 1: a colour map follows the id
    uint8_t ImageType;      // 1 mapped, 2 true colour, 3 grey; 9, 10, 11 the same run-length encoded
    // The static_assert below holds the struct at its 18 stored bytes, so it is filled by one raw
    // read.
    TLE16 MapFirst, MapLength;
    uint8_t MapEntryBits;
    TLE16 XOrigin, YOrigin, Width, Height;
    uint8_t PixelBits;
    uint8_t Descriptor;  // bit 3 alpha, bit 4 right to left, bit 5 top row first
};
static_assert(sizeof(TTGAHeader) == 18);
struct TTGAFooter {
    TLE32 ExtensionOffset;
    TLE32 DeveloperOffset;
    char Signature[18];  // kSignature with its NUL
};
static_assert(sizeof(TTGAFooter) == 26);
struct TTGAExtension {
    TLE16 Size;  // kExtensionSize
    char Author[41];
    char Comments[324];
    TLE16 Month, Day, Year, Hour, Minute, Second;
    char JobName[41];
    TLE16 JobHours, JobMinutes, JobSeconds;
    char Software[41];
    uint8_t SoftwareVersion[3];
    uint8_t KeyColour[4];  // read and written as red at 1, green at 2, blue at 3
    TLE16 AspectNumerator, AspectDenominator, GammaNumerator, GammaDenominator;
    TLE32 ColourCorrectionOffset, PostageStampOffset, ScanLineOffset;
    uint8_t AttributesType;
};
static_assert(sizeof(TTGAExtension) == kExtensionSize);

// Types 9 to 11 are the run-length forms of 1 to 3.
bool KnownType(int t) { return t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11; }
// 15 is not accepted here for pixels, though 15-bit colour-map entries are decoded.
bool KnownDepth(int b) { return b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32; }

// Stops at the first byte the reader cannot give, leaving out partly filled.
bool ReadBytes(TByteReader& R, uint8_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        int c = R.Get();
        if (c < 0) return false;
        out[i] = static_cast<uint8_t>(c);
    }
    return true;
}

// Each 5-bit field is scaled by 8, so full intensity 31 gives 248, and bit 15 is ignored. The low
// five bits go into the first TRGB member, so 0x7FFF yields 248, 248, 248.
TRGB Word15(uint16_t w) {
    return TRGB{static_cast<uint8_t>((w & 31) * 8), static_cast<uint8_t>(((w >> 5) & 31) * 8),
                static_cast<uint8_t>(((w >> 10) & 31) * 8)};
}

// Up to 65535 / ratio as the denominator keeps the numerator in 16 bits.
void PutRatio(uint8_t* at, double v) {
    int64_t den = 10000;
    if (v * den > 65535) den = std::max<int64_t>(1, static_cast<int64_t>(65535 / v));
    int64_t num = static_cast<int64_t>(v * den);
    PutLE16(at, static_cast<uint32_t>(std::clamp<int64_t>(num, 0, 65535)));
    PutLE16(at + 2, static_cast<uint32_t>(den));
}

// The version-2 extension area into the parameters.
void ReadExtension(const TTGAExtension& e, TIOParamsVals& P) {
    // Copies up to the first NUL or all 41 bytes, so an unterminated field still ends inside it.
    auto text = [](const char(&Field)[41]) { return std::string(Field, strnlen(Field, sizeof Field)); };
    P.TGAAuthor = text(e.Author);
    const int month = e.Month, day = e.Day, year = e.Year;
    const int hour = e.Hour, minute = e.Minute, second = e.Second;
    // A zero month, day or year means no stored date; out-of-range fields are left alone too. The
    // time becomes the fraction of a day, so 12:00:00 adds 0.5.
    if (month != 0 && day != 0 && year != 0 && year < 2500 && month <= 12 && day <= 31 && hour < 24 && minute < 60 &&
        second < 60) {
        try {
            P.TGADate = EncodeDate(year, month, day) + (hour * 3600 + minute * 60 + second) / 86400.0;
        } catch (...) {
            // The 31st of a 30-day month: today's date stays.
        }
    }
    P.TGAImageName = text(e.JobName);
    // Index 3 goes to the first TRGB member, matching the writer, which puts red, green and blue
    // at offsets 471 to 473.
    P.TGABackground = TRGB{e.KeyColour[3], e.KeyColour[2], e.KeyColour[1]};
    // A zero numerator or denominator leaves the default of 1.0 for the aspect ratio and 2.2 for
    // gamma.
    if (e.AspectNumerator != 0 && e.AspectDenominator != 0)
        P.TGAAspectRatio = static_cast<double>(e.AspectNumerator) / e.AspectDenominator;
    if (e.GammaNumerator != 0 && e.GammaDenominator != 0)
        P.TGAGamma = static_cast<double>(e.GammaNumerator) / e.GammaDenominator;
}

// Turns one stored pixel value into the three colour bytes of a row and, when asked, its alpha.
// Eight-bit values index the colour table; 24- and 32-bit values are copied in stored order.
struct TPixelDecoder {
    int bpp;
    const TRGB* table;
    const uint8_t* alphaTable;
    bool tableAlpha;
    // Bytes of one pixel value in the file.
    int Size() const { return bpp / 8; }
    void Put(const uint8_t* v, uint8_t* rgb, uint8_t* alpha) const {
        switch (bpp) {
            case 8:
                std::memcpy(rgb, &table[v[0]], 3);
                // Only colour maps with 32-bit entries give alpha; otherwise the alpha byte keeps
                // its 255.
                if (alpha && tableAlpha) *alpha = alphaTable[v[0]];
                break;
            case 16: {
                TRGB c = Word15(LE16(v));
                std::memcpy(rgb, &c, 3);
                break;
            }
            case 24:
                std::memcpy(rgb, v, 3);
                break;
            case 32:
                std::memcpy(rgb, v, 3);
                if (alpha) *alpha = v[3];
                break;
        }
    }
};

}  // namespace

// Checks only header fields, as the footer signature is optional; the position is restored whether
// or not the read succeeded.
bool IsTGAStream(TStream& Stream) {
    const int64_t p = Stream.Position();
    TTGAHeader h;
    const bool got = Stream.Read(&h, sizeof h) == sizeof h;
    Stream.Seek(p, soBeginning);
    return got && KnownType(h.ImageType) && KnownDepth(h.PixelBits) && h.ColourMapType <= 1 && h.Width != 0 &&
           h.Height != 0;
}

void ReadTGAStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress, bool Preview,
                   bool IgnoreAlpha) {
    // The extension offset is counted from start, while the footer is read at the absolute end of
    // the stream.
    const int64_t start = Stream.Position();
    const int64_t size = Stream.Size();
    // The footer is taken from the end of the stream.
    TTGAFooter foot{};
    bool v2 = false;
    // At least a header and a footer (18 + 26 bytes) must follow start before a footer is looked
    // for.
    if (size - start >= static_cast<int64_t>(sizeof(TTGAHeader) + sizeof foot)) {
        Stream.Seek(size - static_cast<int64_t>(sizeof foot), soBeginning);
        v2 = Stream.Read(&foot, sizeof foot) == sizeof foot && std::memcmp(foot.Signature, kSignature, 17) == 0;
    }
    // Each read starts from these defaults, and an extension area overwrites those it holds.
    Params.TGAAuthor.clear();
    Params.TGAImageName.clear();
    Params.TGADate = Now();
    Params.TGABackground = TRGB{0, 0, 0};
    Params.TGAAspectRatio = 1.0;
    Params.TGAGamma = 2.2;
    const uint32_t extOffset = v2 ? static_cast<uint32_t>(foot.ExtensionOffset) : 0;
    // The whole extension must fit before the stream's end, or it is ignored.
    if (extOffset != 0 && start + static_cast<int64_t>(extOffset) + kExtensionSize <= size) {
        TTGAExtension ext;
        Stream.Seek(start + extOffset, soBeginning);
        if (Stream.Read(&ext, sizeof ext) == kExtensionSize) ReadExtension(ext, Params);
    }
    // The header is read again from start through the byte reader, which also supplies the id, map
    // and pixels.
    Stream.Seek(start, soBeginning);
    TByteReader r(Stream);
    TTGAHeader h;
    if (!ReadBytes(r, reinterpret_cast<uint8_t*>(&h), sizeof h)) {
        SetAbort(Progress, "TGA: header cut short");
        return;
    }
    Params.TGAXPos = h.XOrigin;
    Params.TGAYPos = h.YOrigin;
    const int type = h.ImageType, bpp = h.PixelBits, desc = h.Descriptor;
    const int32_t w = h.Width, hgt = h.Height;
    if (!KnownType(type)) {
        SetAbort(Progress, "TGA: image type " + std::to_string(type) + " not supported");
        return;
    }
    if (!KnownDepth(bpp)) {
        SetAbort(Progress, "TGA: " + std::to_string(bpp) + "-bit pixels not supported");
        return;
    }
    if (w == 0 || hgt == 0) {
        SetAbort(Progress, SizeReason("TGA", w, hgt));
        return;
    }
    // Any NUL in the id is kept as read, and the writer drops one trailing NUL.
    std::string id(h.IdLength, '\0');
    if (!ReadBytes(r, reinterpret_cast<uint8_t*>(id.data()), h.IdLength)) {
        SetAbort(Progress, "TGA: image id cut short");
        return;
    }
    Params.TGADescription = id;
    TRGB table[256];
    uint8_t alphaTable[256];
    std::memset(alphaTable, 255, sizeof alphaTable);
    bool tableAlpha = false;
    // Default table for mapped data without a map or with entries missing: bits 0 to 1, 2 to 4 and
    // 5 to 7 of the index give the three members. Index 0 gives 60, 28, 28 and index 255 gives
    // 252, 252, 252.
    for (int i = 0; i < 256; ++i)
        table[i] = TRGB{static_cast<uint8_t>(64 * (i & 3) + 60), static_cast<uint8_t>(32 * ((i >> 2) & 7) + 28),
                        static_cast<uint8_t>(32 * (i >> 5) + 28)};
    const int mapFirst = h.MapFirst, mapCount = h.MapLength, mapBits = h.MapEntryBits;
    if (h.ColourMapType == 1) {
        const int entryBytes = (mapBits + 7) / 8;  // up to 32 bytes for a byte of 255 bits
        uint8_t e[32] = {};
        for (int i = 0; i < mapCount; ++i) {
            if (!ReadBytes(r, e, entryBytes)) {
                SetAbort(Progress, "TGA: colour map cut short");
                return;
            }
            const int at = mapFirst + i;
            // Entries past the table, and entry sizes of no known layout, are passed over.
            if (at > 255) continue;
            // 15- and 16-bit entries are unpacked like pixels; 24- and 32-bit entries are taken in
            // stored order.
            if (mapBits == 15 || mapBits == 16)
                table[at] = Word15(LE16(e));
            else if (mapBits == 24 || mapBits == 32)
                table[at] = TRGB{e[0], e[1], e[2]};
            if (mapBits == 32) {
                alphaTable[at] = e[3];
                tableAlpha = true;
            }
        }
        // The palette takes table entries from 0 upwards, at most 256.
        const int n = std::min(mapCount, 256);
        Params.Palette.assign(table, table + n);
        Params.PaletteCount = n;
        Params.TGAGrayLevel = false;
    } else if (bpp == 8) {
        for (int i = 0; i < 256; ++i) table[i] = TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
        Params.TGAGrayLevel = true;
    } else if (bpp == 1) {
        table[0] = TRGB{0, 0, 0};
        table[1] = TRGB{255, 255, 255};
    }
    const bool rle = type >= 9;
    Params.TGACompressed = rle;
    Params.Width = w;
    Params.Height = hgt;
    Params.SetDpiX(DefaultDpiX);
    Params.SetDpiY(DefaultDpiY);
    // Sixteen-bit pixels are reported as three samples of 5 bits.
    switch (bpp) {
        case 1: Params.BitsPerSample = 1; Params.SamplesPerPixel = 1; break;
        case 4: Params.BitsPerSample = 4; Params.SamplesPerPixel = 1; break;
        case 8: Params.BitsPerSample = 8; Params.SamplesPerPixel = 1; break;
        case 16: Params.BitsPerSample = 5; Params.SamplesPerPixel = 3; break;
        case 24: Params.BitsPerSample = 8; Params.SamplesPerPixel = 3; break;
        default: Params.BitsPerSample = 8; Params.SamplesPerPixel = 4; break;
    }
    // A preview stops after the header, id, map and parameters, with no pixels decoded.
    if (Preview) return;
    // Packets of bits inside a byte have no defined layout.
    if (rle && bpp < 8) {
        SetAbort(Progress, "TGA: run-length data of " + std::to_string(bpp) + "-bit pixels not supported");
        return;
    }
    // A run packet of two to five bytes gives up to 128 pixels.
    const int64_t expansion = rle ? 64 : bpp == 1 ? 8 : bpp == 4 ? 2 : 1;
    if (const std::string why = SizeRefusal("TGA", w, hgt, size - r.Tell(), expansion); !why.empty()) {
        SetAbort(Progress, why);
        return;
    }
    Progress.Per1 = 100.0 / hgt;
    Progress.Val = 0;
    // Every depth but 1 is decoded into three bytes a pixel, which the row buffer assumes.
    if (!Reallocate(Bitmap, w, hgt, bpp == 1 ? ie1g : ieRGB24)) {
        SetAbort(Progress, "TGA: the bitmap cannot be allocated");
        return;
    }
    // Alpha is taken from 32-bit pixels with descriptor bit 3 set, or from 8-bit indices into a
    // map of 32-bit entries.
    const bool withAlpha =
        !IgnoreAlpha && ((bpp == 32 && (desc & 8)) || (h.ColourMapType == 1 && mapBits == 32 && bpp == 8));
    // The alpha goes row by row into the bitmap's alpha channel (made all 255), which a large
    // picture keeps in a temporary file: run-length data gives up to 64 pixels a byte.
    TIEBitmap* alpha = withAlpha ? Bitmap->AlphaChannel() : nullptr;
    std::vector<uint8_t> alphaRow;
    if (withAlpha) alphaRow.assign(w, 255);
    // Rows not reached keep 255.
    bool anyAlpha = false, allOpaque = true;
    int32_t rowsRead = 0;
    // One-bit rows are copied packed, so they are never mirrored.
    const bool topDown = desc & 32, mirrored = (desc & 16) && bpp > 1;
    const int32_t rowBytes = bpp == 1 ? (w + 7) / 8 : w * 3;
    std::vector<uint8_t> row(rowBytes);
    TPixelDecoder dec{bpp, table, alphaTable, tableAlpha};
    const int ps = dec.Size();
    // The part of a packet that crossed the end of the previous row.
    int pending = 0;
    bool pendingRun = false;
    uint8_t value[4] = {};
    bool ok = true;
    for (int32_t k = 0; k < hgt && ok; ++k) {
        const int32_t y = topDown ? k : hgt - 1 - k;
        uint8_t* a = withAlpha ? alphaRow.data() : nullptr;
        if (bpp == 1) {
            ok = ReadBytes(r, row.data(), rowBytes);
        } else if (bpp == 4) {
            for (int32_t x = 0; x < w && ok; x += 2) {
                int c = r.Get();
                if (c < 0) {
                    ok = false;
                    break;
                }
                std::memcpy(&row[x * 3], &table[c >> 4], 3);
                if (x + 1 < w) std::memcpy(&row[(x + 1) * 3], &table[c & 15], 3);
            }
        } else if (!rle) {
            for (int32_t x = 0; x < w; ++x) {
                if (!ReadBytes(r, value, ps)) {
                    ok = false;
                    break;
                }
                dec.Put(value, &row[x * 3], a ? a + x : nullptr);
            }
        } else {
            for (int32_t x = 0; x < w;) {
                // Bit 7 marks a run and the low seven bits hold the count minus one: 0x83 is a run
                // of 4 pixels, and 0x05 is 6 raw pixels.
                if (pending == 0) {
                    int hb = r.Get();
                    if (hb < 0) {
                        ok = false;
                        break;
                    }
                    pendingRun = hb & 128;
                    pending = (hb & 127) + 1;
                    if (pendingRun && !ReadBytes(r, value, ps)) {
                        ok = false;
                        break;
                    }
                }
                // Stops at the row's end, leaving any rest of the packet in pending.
                for (; pending > 0 && x < w; --pending, ++x) {
                    if (!pendingRun && !ReadBytes(r, value, ps)) {
                        ok = false;
                        break;
                    }
                    dec.Put(value, &row[x * 3], a ? a + x : nullptr);
                }
                if (!ok) break;
            }
        }
        if (mirrored) {
            for (int32_t x = 0; x < w / 2; ++x)
                for (int c = 0; c < 3; ++c) std::swap(row[x * 3 + c], row[(w - 1 - x) * 3 + c]);
            // The alpha goes with its pixel.
            if (withAlpha) std::reverse(alphaRow.begin(), alphaRow.end());
        }
        // Bottom-up files (bit 5 clear) fill from the last scanline upward.
        std::memcpy(Bitmap->Scanline(y), row.data(), rowBytes);
        if (withAlpha) {
            std::memcpy(alpha->Scanline(y), alphaRow.data(), w);
            for (const uint8_t v : alphaRow) {
                anyAlpha = anyAlpha || v != 0;
                allOpaque = allOpaque && v == 255;
            }
        }
        ++rowsRead;
        ++Progress.Val;
        Report(Progress, Progress.Val);
        if (Progress.Aborted()) break;
    }
    if (!ok) SetAbort(Progress, "TGA: pixel data cut short");  // the rows read so far stay
    // An alpha of 0 everywhere is none (writers that leave it unset); one of 255 everywhere
    // stays, marked full.
    if (withAlpha) {
        alpha->ReleaseMappedRows();
        // The alpha is dropped only when every row was read and no value was above 0.
        if (!anyAlpha && rowsRead == hgt)
            Bitmap->RemoveAlphaChannel();
        else
            alpha->Full = allOpaque;
    }
}

namespace {

// Run-length packets of one row (Size bytes per pixel); they never cross the row's end.
void EncodeRow(const uint8_t* p, int32_t n, int size, std::vector<uint8_t>& out) {
    auto same = [&](int32_t a, int32_t b) { return std::memcmp(p + a * size, p + b * size, size) == 0; };
    int32_t i = 0;
    while (i < n) {
        if (i + 1 < n && same(i, i + 1)) {
            int32_t j = i + 1;
            while (j + 1 < n && same(j, j + 1) && j + 1 - i < 128) ++j;
            out.push_back(static_cast<uint8_t>(j - i + 128));
            out.insert(out.end(), p + i * size, p + (i + 1) * size);
            i = j + 1;
        } else {
            // Raw pixels up to one that equals its successor, at most 127, plus the row's last.
            int32_t k = i + 1;
            while (k < n) {
                if (k == n - 1) {
                    ++k;
                    break;
                }
                if (same(k, k + 1) || k - i == 127) break;
                ++k;
            }
            out.push_back(static_cast<uint8_t>(k - i - 1));
            out.insert(out.end(), p + i * size, p + k * size);
            i = k;
        }
    }
}

}  // namespace

void WriteTGAStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress,
                    TIEMask* AlphaMask) {
    // WriteChecked is handed the caller's abort flag, or a local one that stays false.
    std::atomic<bool> dummy{false};
    std::atomic<bool>& abort = Progress.Aborting ? *Progress.Aborting : dummy;
    const int32_t w = Bitmap->Width(), hgt = Bitmap->Height();
    // Width and height go into 16-bit header fields.
    if (w <= 0 || hgt <= 0 || w > 65535 || hgt > 65535) {
        SetAbort(Progress,
                 "TGA: an image of " + std::to_string(w) + " x " + std::to_string(hgt) + " (1 to 65535 a side)");
        return;
    }
    const int64_t start = Stream.Position();
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* src = Bitmap;
    // Formats without a layout here are written from an ieRGB24 copy.
    if (src->PixelFormat() != ieRGB24 && src->PixelFormat() != ie1g) {
        copy = std::make_unique<TIEBitmap>();
        copy->AssignImage(Bitmap);
        copy->ConvertTo(ieRGB24);
        src = copy.get();
    }
    // Depths 1 and 4 are written as asked, with 1 and 4 bits a pixel: our reader takes them,
    // many others (ImageMagick, netpbm) only 8, 16, 24 and 32; save at 8 bits for those.
    int depth;
    TRGB pal[256] = {};
    std::unique_ptr<TIEQuantizer> quant;
    // Compression is cleared for depths 1, 4 and 32, so only 8- and 24-bit rows are run-length
    // encoded.
    if (Params.SamplesPerPixel == 1 && Params.BitsPerSample == 1) {
        depth = 1;
        if (src->PixelFormat() != ie1g) {
            TRGB c0, c1;
            auto bw = TryConvertTo1Bit(src, c0, c1);
            if (!bw) {
                bw = std::make_unique<TIEBitmap>();
                bw->AssignImage(src);
                bw->ConvertTo(ie1g);
            }
            copy = std::move(bw);
            src = copy.get();
        }
        Params.TGACompressed = false;
    } else if (Params.SamplesPerPixel == 1 && (Params.BitsPerSample == 4 || Params.BitsPerSample == 8)) {
        depth = Params.BitsPerSample;
        // The quantizer is given an ieRGB24 source, so a 1-bit image is expanded first.
        if (src->PixelFormat() == ie1g) {
            auto c = std::make_unique<TIEBitmap>();
            c->AssignImage(src);
            c->ConvertTo(ieRGB24);
            copy = std::move(c);
            src = copy.get();
        }
        const int n = depth == 4 ? 16 : 256;
        // The palette pal handed to the quantizer is the one written as the colour map and stored
        // in Params.Palette.
        quant = std::make_unique<TIEQuantizer>(src, pal, n);
        Params.Palette.assign(pal, pal + n);
        Params.PaletteCount = n;
        if (depth == 4) Params.TGACompressed = false;
    } else if (AlphaMask && !AlphaMask->Full && AlphaMask->Width == w && AlphaMask->Height == hgt) {
        depth = 32;
        Params.TGACompressed = false;
    } else {
        depth = 24;
    }
    // Twenty-four-bit rows are copied as three bytes a pixel, so a 1-bit source needs an ieRGB24
    // copy.
    if (depth == 24 && src->PixelFormat() == ie1g) {
        auto c = std::make_unique<TIEBitmap>();
        c->AssignImage(src);
        c->ConvertTo(ieRGB24);
        copy = std::move(c);
        src = copy.get();
    }
    // Grey output writes each pixel's palette colour as a level, with no map; mapped output writes
    // the index.
    const bool grey = depth == 8 && Params.TGAGrayLevel;
    const bool mapped = depth == 4 || (depth == 8 && !grey);
    const bool rle = Params.TGACompressed;
    // The description keeps one NUL (a read one already ends with it) and fits the length byte.
    std::string desc = Params.TGADescription;
    // Example: "abc\0" becomes "abc", then "abc\0" of length 4; an empty description becomes one
    // NUL.
    if (!desc.empty() && desc.back() == '\0') desc.pop_back();
    if (desc.size() > 254) desc.resize(254);
    desc.push_back('\0');

    uint8_t h[18] = {};
    h[0] = static_cast<uint8_t>(desc.size());
    h[1] = mapped ? 1 : 0;
    // Mapped data is type 1 or 9, grey or 1-bit is 3 or 11, and true colour is 2 or 10.
    h[2] = static_cast<uint8_t>(mapped ? (rle ? 9 : 1) : (depth == 1 || grey) ? (rle ? 11 : 3) : (rle ? 10 : 2));
    if (depth == 4 || depth == 8) {
        // The map starts at entry 0 (bytes 3 and 4 stay zero) with 24-bit entries.
        PutLE16(h + 5, depth == 4 ? 16 : 256);
        h[7] = 24;
    }
    PutLE16(h + 8, static_cast<uint32_t>(Params.TGAXPos));
    PutLE16(h + 10, static_cast<uint32_t>(Params.TGAYPos));
    PutLE16(h + 12, static_cast<uint32_t>(w));
    PutLE16(h + 14, static_cast<uint32_t>(hgt));
    h[16] = static_cast<uint8_t>(depth);
    // 32 marks the top row first, and 40 adds 8 alpha bits for 32-bit pixels, the bit the reader
    // tests.
    h[17] = static_cast<uint8_t>(depth == 32 ? 40 : 32);
    WriteChecked(Stream, Progress, abort, h, 18);
    WriteChecked(Stream, Progress, abort, desc.data(), static_cast<int64_t>(desc.size()));
    if (mapped) {
        std::vector<uint8_t> m;
        // Each entry is written as first, second and third TRGB member, the order the reader takes
        // 24-bit entries back in.
        for (int i = 0; i < (1 << depth); ++i) m.insert(m.end(), {pal[i].b, pal[i].g, pal[i].r});
        WriteChecked(Stream, Progress, abort, m.data(), static_cast<int64_t>(m.size()));
    }
    Progress.Per1 = 100.0 / hgt;
    Progress.Val = 0;
    std::vector<uint8_t> line, out;
    for (int32_t y = 0; y < hgt; ++y) {
        const uint8_t* s = src->Scanline(y);
        line.clear();
        switch (depth) {
            case 1: line.assign(s, s + (w + 7) / 8); break;
            case 4:
                line.assign((w + 1) / 2, 0);
                for (int32_t x = 0; x < w; ++x) {
                    TRGB c;
                    std::memcpy(&c, s + x * 3, 3);
                    const int idx = quant->GetColorIndex(c) & 15;
                    // Even x fills the high nibble, odd x the low one: index 5 at x = 3 ORs 5 into
                    // line[1].
                    line[x / 2] |= static_cast<uint8_t>((x & 1) ? idx : idx << 4);
                }
                break;
            case 8:
                line.resize(w);
                for (int32_t x = 0; x < w; ++x) {
                    TRGB c;
                    std::memcpy(&c, s + x * 3, 3);
                    const int idx = quant->GetColorIndex(c);
                    // Grey weights of 21, 71 and 8 percent: a palette colour of red 200, green
                    // 100, blue 0 gives (4200 + 7100) / 100 = 113.
                    line[x] = grey ? static_cast<uint8_t>((21 * pal[idx].r + 71 * pal[idx].g + 8 * pal[idx].b) / 100)
                                   : static_cast<uint8_t>(idx);
                }
                break;
            case 24: line.assign(s, s + static_cast<size_t>(w) * 3); break;
            default: {
                line.resize(static_cast<size_t>(w) * 4);
                const uint8_t* m = AlphaMask->GetScanline(y);
                for (int32_t x = 0; x < w; ++x) {
                    std::memcpy(&line[x * 4], s + x * 3, 3);
                    // A 1-bit mask is read most significant bit first, each bit becoming 0 or 255;
                    // other masks give one byte a pixel.
                    line[x * 4 + 3] = AlphaMask->BitsPerPixel == 1 ? ((m[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0) : m[x];
                }
                break;
            }
        }
        if (rle) {
            out.clear();
            // Grey and indexed rows are one byte a pixel, and the only other encoded depth is 24.
            EncodeRow(line.data(), w, depth == 8 ? 1 : 3, out);
            WriteChecked(Stream, Progress, abort, out.data(), static_cast<int64_t>(out.size()));
        } else {
            WriteChecked(Stream, Progress, abort, line.data(), static_cast<int64_t>(line.size()));
        }
        ++Progress.Val;
        Report(Progress, Progress.Val);
    }
    // The extension is always written after the pixels; its offsets follow TTGAExtension's layout.
    uint8_t ext[kExtensionSize] = {};
    PutLE16(ext, kExtensionSize);
    auto putText = [&](int off, const std::string& s) {
        // At most 40 bytes are copied, so the zeroed buffer leaves a NUL in each 41-byte field.
        const size_t n = std::min<size_t>(s.size(), 40);
        std::memcpy(ext + off, s.data(), n);
    };
    putText(2, Params.TGAAuthor);
    putText(379, Params.TGAImageName);
    int yy, mo, dd, hh, mi, ss, ms;
    // Month, day, year, hour, minute and second fill offsets 367 to 377; milliseconds are dropped.
    DecodeDate(Params.TGADate, yy, mo, dd);
    DecodeTime(Params.TGADate, hh, mi, ss, ms);
    PutLE16(ext + 367, static_cast<uint32_t>(mo));
    PutLE16(ext + 369, static_cast<uint32_t>(dd));
    PutLE16(ext + 371, static_cast<uint32_t>(yy));
    PutLE16(ext + 373, static_cast<uint32_t>(hh));
    PutLE16(ext + 375, static_cast<uint32_t>(mi));
    PutLE16(ext + 377, static_cast<uint32_t>(ss));
    ext[471] = Params.TGABackground.r;
    ext[472] = Params.TGABackground.g;
    ext[473] = Params.TGABackground.b;
    PutRatio(ext + 474, Params.TGAAspectRatio);
    PutRatio(ext + 478, Params.TGAGamma);
    // The attributes type: 3, the alpha bits hold a useful alpha (readers that
    // honour it, ImageMagick 7 among them, drop an alpha of type 0).
    ext[494] = depth == 32 ? 3 : 0;
    const int64_t extAt = Stream.Position();
    WriteChecked(Stream, Progress, abort, ext, kExtensionSize);
    uint8_t foot[26] = {};
    // The extension offset is relative to where the image began; the developer offset at byte 4
    // stays zero, and the signature with its NUL fills bytes 8 to 25.
    PutLE32(foot, static_cast<uint32_t>(extAt - start));
    std::memcpy(foot + 8, kSignature, 18);
    WriteChecked(Stream, Progress, abort, foot, 26);
}
