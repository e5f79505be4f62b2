/*
 * Reads and writes PNM images (P1 to P6: plain and binary bitmaps, greymaps and pixmaps) and
 * type-0 WBMP images. A PNM header is split into tokens by ReadPNMToken and filled in stage by
 * stage by ReadPNMHeader. ReadPNMStream checks the header, fills Params, and stops there in
 * preview mode; otherwise it reallocates the bitmap and decodes each row into ie1g, ieRGB24
 * (stored B, G, R) or ieRGB48. WritePNMStream picks a layout from BitsPerSample, SamplesPerPixel
 * and the pixel format, converting a private copy when needed. The WBMP pair uses 7-bit multi-byte
 * integers and packed 1-bit rows.
 */
#include "imaging/io/iepnm.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/ieutils.h"
#include "imaging/io/ieformats.h"
#include "imaging/io/ieioparams.h"
#include "imaging/io/ieioutil.h"
#include "imaging/processing/resample.h"
#include "platform/rtl/sysutils.h"

using namespace ieio;

namespace {

// Only 7-bit letters and digits count, so bytes above 127 and the negative end-of-stream value are
// never token characters.
bool IsTokenChar(int c) { return c >= 0 && c < 128 && std::isalnum(c); }

// A run of letters and digits, or "#" and the rest of its line; empty at the end.
// The separator after a token is consumed (a "#" is left for the next token).
std::string ReadPNMToken(TByteReader& R) {
    // Leading separators of any kind are skipped; reaching the end before a token starts gives the
    // empty string.
    int c;
    do {
        c = R.Get();
        if (c < 0) return {};
    } while (!IsTokenChar(c) && c != '#');
    std::string t(1, static_cast<char>(c));
    if (c == '#') {
        // Comment text past 4096 characters and token text past 64 are still consumed, but
        // dropped.
        while ((c = R.Get()) >= 0 && c != '\n' && c != '\r')
            if (t.size() < 4096) t.push_back(static_cast<char>(c));
        return t;
    }
    while ((c = R.Get()) >= 0 && IsTokenChar(c))
        if (t.size() < 64) t.push_back(static_cast<char>(c));
    // For "255#x", the token is "255" and "#x" is read as the next token. Any other single
    // separator is consumed, which puts a binary raster right after the byte that follows the
    // maximum.
    if (c == '#') R.Unget();
    return t;
}

// Decimal value of a token; -1 for anything that is no number or does not fit.
int64_t TokenValue(const std::string& t) {
    // Eighteen digits keep v * 10 inside int64_t. For example, "65535" gives 65535, while "12a"
    // and "-3" give -1.
    if (t.empty() || t.size() > 18) return -1;
    int64_t v = 0;
    for (char ch : t) {
        if (ch < '0' || ch > '9') return -1;
        v = v * 10 + (ch - '0');
    }
    return v;
}

// Fields stay at -1 until their token is read, so a negative value means the header ended before
// that field.
struct PNMHeader {
    int Kind = 0;  // 1..6, 0: none
    int64_t Width = -1, Height = -1, Maximum = -1;
};

// Reads the header tokens (at most MaxTokens when above 0); comments go to Comments.
void ReadPNMHeader(TByteReader& R, PNMHeader& H, TStringList* Comments, int MaxTokens) {
    // stage counts values read so far: 0 is the signature, 1 the width, 2 the height and 3 the
    // maximum. count also counts comment tokens against MaxTokens.
    int stage = 0, count = 0;
    for (;;) {
        if (MaxTokens > 0 && count++ >= MaxTokens) return;
        std::string t = ReadPNMToken(R);
        if (t.empty()) return;
        if (t[0] == '#') {
            if (Comments) Comments->Add(Trim(t.substr(1)));
            continue;
        }
        switch (stage++) {
            case 0:
                // Only an upper-case "P" followed by one digit from 1 to 6 is accepted; "P7" or
                // "p5" stops the header with Kind 0.
                H.Kind = (t.size() == 2 && t[0] == 'P' && t[1] >= '1' && t[1] <= '6') ? t[1] - '0' : 0;
                if (H.Kind == 0) return;
                // Bitmaps have no maximum token, so it is fixed at 1 and reading stops after the
                // height. This leaves the raster unread.
                if (H.Kind == 1 || H.Kind == 4) H.Maximum = 1;
                break;
            case 1: H.Width = TokenValue(t); break;
            case 2:
                H.Height = TokenValue(t);
                if (H.Kind == 1 || H.Kind == 4) return;
                break;
            default: H.Maximum = TokenValue(t); return;
        }
    }
}

// Scale of samples up to Maximum onto 0..255 (values above the maximum saturate).
uint8_t Scale8(int64_t v, int64_t maximum) {
    if (v <= 0) return 0;
    if (v >= maximum) return 255;
    // The result is truncated. For example, v = 1 with maximum = 2 gives 0.5 * 255 = 127.5, which
    // becomes 127.
    return static_cast<uint8_t>(static_cast<double>(v) / maximum * 255.0);
}

// Writes the same value into all three bytes of a 24-bit pixel.
void SetGrey(uint8_t* row, int32_t x, uint8_t v) { std::memset(row + x * 3, v, 3); }

}  // namespace

// The stream position is restored. Only the signature and a positive width and height are checked,
// and the header must appear within 501 tokens, comments included.
bool IsPNMStream(TStream& Stream) {
    const int64_t p = Stream.Position();
    PNMHeader h;
    {
        TByteReader r(Stream);
        ReadPNMHeader(r, h, /*Comments=*/nullptr, 501);
    }
    Stream.Seek(p, soBeginning);
    return h.Kind != 0 && h.Width > 0 && h.Height > 0;
}

void ReadPNMStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRecord& Progress) {
    // Cleared first, so an image without comments does not keep those of an earlier one.
    Params.PNMComments.Clear();
    TByteReader r(Stream);
    PNMHeader h;
    ReadPNMHeader(r, h, &Params.PNMComments, 0);
    const int kind = h.Kind;
    if (kind == 0) {
        SetAbort(Progress, "PNM: no P1 to P6 signature");
        return;
    }
    // A negative size means the tokens ran out; a zero size or one above 1,000,000 gets the size
    // reason instead. The limit also makes the int32_t casts below exact.
    if (h.Width <= 0 || h.Height <= 0 || h.Width > 1000000 || h.Height > 1000000) {
        SetAbort(Progress, h.Width < 0 || h.Height < 0 ? "PNM: header cut short or damaged"
                                                       : SizeReason("PNM", h.Width, h.Height));
        return;
    }
    // A maximum of 0 would divide by zero; above 65535 no sample size holds it.
    if (h.Maximum < 1 || h.Maximum > 65535) {
        SetAbort(Progress, h.Maximum < 0 ? "PNM: header cut short or damaged"
                                         : "PNM: maximum sample value " + std::to_string(h.Maximum) + " out of range");
        return;
    }
    const int32_t w = static_cast<int32_t>(h.Width), hgt = static_cast<int32_t>(h.Height);
    const int64_t maximum = h.Maximum;
    const bool wide = maximum > 255;
    Params.FreePalette();
    Params.Width = w;
    Params.Height = hgt;
    Params.SetDpiX(DefaultDpiX);
    Params.SetDpiY(DefaultDpiY);
    // PBM data is 1 bit. Greymaps and pixmaps with a maximum above 255 are 16 bits, and all others
    // 8.
    Params.BitsPerSample = (kind == 1 || kind == 4) ? 1 : wide ? 16 : 8;
    Params.SamplesPerPixel = (kind == 3 || kind == 6) ? 3 : 1;
    // Percentage added per finished row.
    Progress.Per1 = 100.0 / hgt;
    // Preview ends here, with Params filled but no pixels read.
    if (Preview) return;

    // Bytes left after the header, using the reader's position rather than the stream's.
    const int64_t available = Stream.Size() - r.Tell();
    if (const std::string why = SizeRefusal("PNM", w, hgt, available, kind == 4 ? 8 : 1); !why.empty()) {
        SetAbort(Progress, why);
        return;
    }
    // Only a P6 file with 16-bit samples keeps them in ieRGB48, and only when
    // Params.IsNativePixelFormat is set. All other greymaps and pixmaps become ieRGB24.
    const bool native48 = kind == 6 && wide && Params.IsNativePixelFormat;
    const TIEPixelFormat pf = (kind == 1 || kind == 4) ? ie1g : native48 ? ieRGB48 : ieRGB24;
    if (!Reallocate(Bitmap, w, hgt, pf)) {
        SetAbort(Progress, "PNM: the bitmap cannot be allocated");
        return;
    }
    auto report = [&](int32_t rows) { Report(Progress, rows); };

    if (kind == 1) {
        for (int32_t y = 0; y < hgt; ++y) {
            uint8_t* row = Bitmap->Scanline(y);
            // Pixels are OR-ed in, so the row must start cleared.
            std::memset(row, 0, Bitmap->RowLen());
            for (int32_t x = 0; x < w;) {
                int c = r.Get();
                if (c < 0) {
                    SetAbort(Progress, "PNM: pixels cut short");
                    return;
                }
                // A '0' in the file sets the bit, the inverse of the text digit. Bit 7 is the
                // leftmost pixel, so x = 9 sets 0x40 in byte 1.
                if (c == '0') row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                // Any character other than '0' or '1' is skipped without advancing x.
                if (c == '0' || c == '1') ++x;
            }
            report(y + 1);
        }
        return;
    }
    if (kind == 2 || kind == 3) {
        const int spp = kind == 3 ? 3 : 1;
        // Skips comment tokens. A token that is no number is scaled as 0, and false means the data
        // ended.
        auto next = [&](uint8_t& out) {
            std::string t;
            do t = ReadPNMToken(r);
            while (!t.empty() && t[0] == '#');
            if (t.empty()) return false;
            int64_t v = TokenValue(t);
            out = Scale8(v < 0 ? 0 : v, maximum);
            return true;
        };
        for (int32_t y = 0; y < hgt; ++y) {
            uint8_t* row = Bitmap->Scanline(y);
            for (int32_t x = 0; x < w; ++x) {
                uint8_t s[3];
                for (int k = 0; k < spp; ++k)
                    if (!next(s[k])) {
                        SetAbort(Progress, "PNM: pixels cut short");
                        return;
                    }
                if (spp == 1)
                    SetGrey(row, x, s[0]);
                else {
                    // The file stores R, G, B, while the bitmap row holds B, G, R.
                    row[x * 3] = s[2];
                    row[x * 3 + 1] = s[1];
                    row[x * 3 + 2] = s[0];
                }
            }
            report(y + 1);
        }
        return;
    }

    // Binary kinds read straight from the stream.
    r.Sync();
    uint8_t lut[256];
    // Lookup table for 8-bit samples only; with 16-bit samples its zeros are never read.
    for (int v = 0; v < 256; ++v) lut[v] = wide ? 0 : Scale8(v, maximum);
    if (kind == 4) {
        // Packed row bytes. For example, w = 10 gives 2.
        const int32_t n = (w + 7) / 8;
        for (int32_t y = 0; y < hgt; ++y) {
            uint8_t* row = Bitmap->Scanline(y);
            if (!ReadExact(Stream, row, n, Progress, "PNM: pixels cut short")) return;
            // Inverted so that the bits match the P1 decoding above.
            for (int32_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(~row[i]);
            report(y + 1);
        }
        return;
    }
    const int spp = kind == 6 ? 3 : 1;
    const int bytes = wide ? 2 : 1;
    // One file row. For example, P6 with 16-bit samples and w = 100 needs 600 bytes.
    std::vector<uint8_t> buf(static_cast<size_t>(w) * spp * bytes);
    for (int32_t y = 0; y < hgt; ++y) {
        if (!ReadExact(Stream, buf.data(), static_cast<int64_t>(buf.size()), Progress, "PNM: pixels cut short")) return;
        uint8_t* row = Bitmap->Scanline(y);
        if (native48) {
            auto* d = reinterpret_cast<uint16_t*>(row);
            for (int64_t i = 0; i < static_cast<int64_t>(w) * 3; ++i) {
                // Samples are big-endian.
                uint32_t v = (buf[i * 2] << 8) | buf[i * 2 + 1];
                // Stretches to the full 16-bit range. For example, maximum 1023 and v = 512 give
                // 512 * 65535 / 1023 = 32799. Since v is below maximum here, v * 65535 fits in 32
                // bits.
                if (maximum != 65535) v = v >= maximum ? 65535 : static_cast<uint32_t>(v * 65535 / maximum);
                d[i] = static_cast<uint16_t>(v);
            }
        } else {
            for (int32_t x = 0; x < w; ++x) {
                uint8_t s[3];
                for (int k = 0; k < spp; ++k) {
                    const size_t i = (static_cast<size_t>(x) * spp + k) * bytes;
                    if (!wide)
                        s[k] = lut[buf[i]];
                    else if (maximum == 65535)
                        s[k] = buf[i];  // the high byte
                    else
                        s[k] = Scale8((buf[i] << 8) | buf[i + 1], maximum);
                }
                if (spp == 1)
                    SetGrey(row, x, s[0]);
                else {
                    row[x * 3] = s[2];
                    row[x * 3 + 1] = s[1];
                    row[x * 3 + 2] = s[0];
                }
            }
        }
        report(y + 1);
    }
}

void WritePNMStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress) {
    // Stands in as the abort flag when Progress has none, so the loops below always have a flag to
    // test.
    std::atomic<bool> dummy{false};
    std::atomic<bool>& abort = Progress.Aborting ? *Progress.Aborting : dummy;
    const TIEPixelFormat pf = Bitmap->PixelFormat();
    const int32_t bps = Params.BitsPerSample, spp = Params.SamplesPerPixel;
    // The first match wins. An ie1g bitmap is always written as P4 whatever the bit depth.
    // P6x16from8 and P6x16 use the bitmap's own pixel format, while the others name the format
    // their rows are read in.
    enum { None, P4, P5, P6x16from8, P6x16, P6 } mode = None;
    TIEPixelFormat need = pf;
    if ((bps == 1 && spp == 1) || pf == ie1g) {
        mode = P4;
        need = ie1g;
    } else if (bps == 8 && spp == 1) {
        mode = P5;
        need = ieRGB24;
    } else if (bps == 16 && spp == 3 && pf == ieRGB24) {
        mode = P6x16from8;
    } else if (pf == ieRGB48) {
        mode = P6x16;
    } else if ((bps == 8 && spp == 3) || pf == ieRGB24) {
        mode = P6;
        need = ieRGB24;
    }
    // None is left when no layout matched: a pixel format other than ie1g, ieRGB24 or ieRGB48
    // without 1x1, 8x1 or 8x3 bits and samples.
    if (mode == None || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) {
        SetAbort(Progress,
                 mode == None ? "PNM: no layout for these bits and samples" : "PNM: nothing to save (an empty bitmap)");
        return;
    }
    // Rows of another pixel format are converted in a copy: the caller's image stays as it is.
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* src = Bitmap;
    if (need != pf) {
        copy = std::make_unique<TIEBitmap>();
        copy->AssignImage(Bitmap);
        copy->ConvertTo(need);
        src = copy.get();
    }
    const int32_t w = src->Width(), hgt = src->Height();
    std::string head = mode == P4 ? "P4 " : mode == P5 ? "P5 " : "P6 ";
    // Comments go between the signature and the size. For example, one comment "note" on a 100 by
    // 50 greymap gives "P5 \n# note\n100 50 255\n".
    for (int i = 0; i < Params.PNMComments.Count(); ++i) head += "\n# " + Params.PNMComments[i] + "\n";
    head += std::to_string(w) + " " + std::to_string(hgt);
    if (mode != P4) head += (mode == P5 || mode == P6) ? " 255" : " 65535";
    head += "\n";
    WriteChecked(Stream, Progress, abort, head.data(), static_cast<int64_t>(head.size()));
    Progress.Per1 = 100.0 / hgt;
    std::vector<uint8_t> out;
    // Rows stop as soon as the abort flag is set.
    for (int32_t y = 0; y < hgt && !abort; ++y) {
        const uint8_t* row = src->Scanline(y);
        switch (mode) {
            case P4:
                out.resize((w + 7) / 8);
                // Inverted back, matching the way P4 rows are read.
                for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~row[i]);
                break;
            case P5:
                out.resize(w);
                // Grey is derived from the B, G, R row through Params.
                ColorRowConverter(row, iecrBGR, out.data(), &Params, w, iecrGray8);
                break;
            case P6x16from8:
                out.resize(static_cast<size_t>(w) * 6);
                for (int32_t x = 0; x < w; ++x)
                    for (int k = 0; k < 3; ++k) out[x * 6 + k * 2] = out[x * 6 + k * 2 + 1] = row[x * 3 + 2 - k];
                break;
            case P6x16: {
                out.resize(static_cast<size_t>(w) * 6);
                const auto* s = reinterpret_cast<const uint16_t*>(row);
                for (int64_t i = 0; i < static_cast<int64_t>(w) * 3; ++i) {
                    // High byte first, as PNM requires.
                    out[i * 2] = static_cast<uint8_t>(s[i] >> 8);
                    out[i * 2 + 1] = static_cast<uint8_t>(s[i]);
                }
                break;
            }
            default:
                out.resize(static_cast<size_t>(w) * 3);
                for (int32_t x = 0; x < w; ++x) {
                    // Swaps B, G, R to the file's R, G, B.
                    out[x * 3] = row[x * 3 + 2];
                    out[x * 3 + 1] = row[x * 3 + 1];
                    out[x * 3 + 2] = row[x * 3];
                }
                break;
        }
        WriteChecked(Stream, Progress, abort, out.data(), static_cast<int64_t>(out.size()));
        Report(Progress, y + 1);
    }
}

// ---- WBMP ----------------------------------------------------------------------------

namespace {

// Up to four bytes of seven bits each, most significant first; -1 when longer or short.
int64_t ReadWBMPMultiByte(TStream& S) {
    // For example, bytes 0x81 0x00 give 128. Four bytes hold at most 28 bits, and a fifth
    // continuation byte gives -1.
    int64_t v = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b;
        if (S.Read(&b, 1) != 1) return -1;
        v = (v << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) return v;
    }
    return -1;
}

// Groups are collected low first and sent high first, with 0x80 on every byte but the last. For
// example, 300 becomes 0x82 0x2C, and 0 becomes a single 0x00.
void PutWBMPMultiByte(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    do {
        tmp[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 0) {
        --n;
        out.push_back(static_cast<uint8_t>(tmp[n] | (n > 0 ? 0x80 : 0)));
    }
}

}  // namespace

// Only type 0 with a zero fixed-header field is read. Rows are copied into ie1g unchanged, without
// the inversion used for P4.
void ReadWBMPStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRecord& Progress) {
    const int64_t type = ReadWBMPMultiByte(Stream);
    const int64_t fixed = ReadWBMPMultiByte(Stream);
    const int64_t w = ReadWBMPMultiByte(Stream);
    const int64_t hgt = ReadWBMPMultiByte(Stream);
    if (type < 0 || fixed < 0 || w < 0 || hgt < 0) {
        SetAbort(Progress, "WBMP: header cut short or damaged");
        return;
    }
    if (type != 0 || fixed != 0) {
        SetAbort(Progress,
                 "WBMP: type " + std::to_string(type) + " with header " + std::to_string(fixed) + " not supported");
        return;
    }
    if (w == 0 || hgt == 0) {
        SetAbort(Progress, SizeReason("WBMP", w, hgt));
        return;
    }
    Params.BitsPerSample = 1;
    Params.SamplesPerPixel = 1;
    Params.Width = static_cast<int32_t>(w);
    Params.Height = static_cast<int32_t>(hgt);
    Params.SetDpiX(DefaultDpiX);
    Params.SetDpiY(DefaultDpiY);
    Params.FreePalette();
    if (Preview) return;
    // The check uses the bytes left after the four header integers.
    if (const std::string why = SizeRefusal("WBMP", w, hgt, Stream.Size() - Stream.Position(), 8); !why.empty()) {
        SetAbort(Progress, why);
        return;
    }
    Progress.Per1 = 100.0 / hgt;
    if (!Reallocate(Bitmap, static_cast<int32_t>(w), static_cast<int32_t>(hgt), ie1g)) {
        SetAbort(Progress, "WBMP: the bitmap cannot be allocated");
        return;
    }
    const int64_t n = (w + 7) / 8;
    for (int32_t y = 0; y < hgt; ++y) {
        if (!ReadExact(Stream, Bitmap->Scanline(y), n, Progress, "WBMP: pixels cut short")) return;
        Report(Progress, y);
    }
}

void WriteWBMPStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals&, TIEProgressRecord& Progress) {
    std::atomic<bool> dummy{false};
    std::atomic<bool>& abort = Progress.Aborting ? *Progress.Aborting : dummy;
    if (Bitmap->Width() <= 0 || Bitmap->Height() <= 0) {
        SetAbort(Progress, "WBMP: nothing to save (an empty bitmap)");
        return;
    }
    std::unique_ptr<TIEBitmap> copy;
    TIEBitmap* src = Bitmap;
    // A non-bitmap image is converted in a copy, leaving the caller's image as it is.
    if (Bitmap->PixelFormat() != ie1g) {
        copy = std::make_unique<TIEBitmap>();
        copy->AssignImage(Bitmap);
        copy->ConvertTo(ie1g);
        src = copy.get();
    }
    int32_t w = src->Width(), hgt = src->Height();
    // The longer side is fitted to 255, keeping the aspect ratio. For example, 1000 by 10 becomes
    // 255 by 2, and 1000 by 2 would give 0 rows but keeps 1.
    if (w > 255 || hgt > 255) {
        // A very thin image keeps a side of at least one pixel.
        int32_t nw, nh;
        if (w > hgt) {
            nw = 255;
            nh = std::max<int32_t>(1, static_cast<int32_t>(static_cast<int64_t>(hgt) * 255 / w));
        } else {
            nh = 255;
            nw = std::max<int32_t>(1, static_cast<int32_t>(static_cast<int64_t>(w) * 255 / hgt));
        }
        auto scaled = std::make_unique<TIEBitmap>();
        scaled->Allocate(nw, nh, ie1g);
        ResampleBitmap(src, scaled.get(), rfProjectBW);
        // Converts again if the resampler did not produce ie1g, so the rows below are always
        // packed bits.
        if (scaled->PixelFormat() != ie1g) scaled->ConvertTo(ie1g);
        copy = std::move(scaled);
        src = copy.get();
        w = nw;
        hgt = nh;
    }
    std::vector<uint8_t> head;
    // Type 0 and a zero fixed header, the only combination the reader accepts.
    PutWBMPMultiByte(head, 0);
    PutWBMPMultiByte(head, 0);
    PutWBMPMultiByte(head, static_cast<uint32_t>(w));
    PutWBMPMultiByte(head, static_cast<uint32_t>(hgt));
    WriteChecked(Stream, Progress, abort, head.data(), static_cast<int64_t>(head.size()));
    Progress.Per1 = 100.0 / hgt;
    // Rows are written as packed bytes straight from the bitmap, without inversion.
    const int64_t n = (w + 7) / 8;
    for (int32_t y = 0; y < hgt && !abort; ++y) {
        WriteChecked(Stream, Progress, abort, src->Scanline(y), n);
        Report(Progress, y);
    }
}
