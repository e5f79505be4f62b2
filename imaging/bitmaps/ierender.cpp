// Rendering a rectangle of a TIEBitmap scaled into a 24-bit destination, with
// display adjustments, blend operations, global transparency and alpha.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/ierender.h"
#include "imaging/bitmaps/iemisc.h"
#include "imaging/bitmaps/iesupport.h"
#include "imaging/processing/pixelutils.h"
#include "imaging/processing/resample.h"

namespace {
inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Combines one source channel S with the destination channel D, both 0..255, and returns the new
// destination byte; divisions by 255 are done as shifts by 8, so results can fall one short of the
// exact value.
uint8_t BlendChannel(int S, int D, TIEBlendOperation Op) {
    switch (Op) {
        case ieBlendNormal: return static_cast<uint8_t>(S);
        case ieBlendAdd: return static_cast<uint8_t>(std::min(D + S, 255));
        case ieBlendDifference: return static_cast<uint8_t>(std::abs(D - S));
        // A source of zero is treated as 1, so the division never divides by zero: D=200, S=0
        // gives 200.
        case ieBlendDivide: return static_cast<uint8_t>(D / std::max(S, 1));
        // Multiply: S=D=255 gives 65025 >> 8 = 254.
        case ieBlendMultiply: return static_cast<uint8_t>((S * D) >> 8);
        case ieBlendOr: return static_cast<uint8_t>(D | S);
        case ieBlendAnd: return static_cast<uint8_t>(D & S);
        case ieBlendXor: return static_cast<uint8_t>(D ^ S);
        case ieBlendLighten: return static_cast<uint8_t>(std::max(D, S));
        case ieBlendDarken: return static_cast<uint8_t>(std::min(D, S));
        case ieBlendAverage: return static_cast<uint8_t>((D + S) >> 1);
        // Screen inverts both, multiplies and inverts back: D=S=100 gives 255 - (155*155 >> 8) =
        // 255 - 93 = 162.
        case ieBlendScreen: return static_cast<uint8_t>(255 - (((255 - D) * (255 - S)) >> 8));
        case ieBlendNegation: return static_cast<uint8_t>(255 - std::abs(255 - S - D));
        // Exclusion: D=S=255 gives 510 - 65025/128 = 510 - 508 = 2.
        case ieBlendExclusion: return static_cast<uint8_t>(Clamp255(D + S - (S * D) / 128));
        case ieBlendOverlay:
            // Overlay chooses a doubled screen or a doubled multiply by the destination's half:
            // D=64, S=200 gives 64*200 >> 7 = 100.
            return static_cast<uint8_t>(D >= 128 ? Clamp255(255 - (((255 - D) * (255 - S)) >> 7)) : Clamp255((S * D) >> 7));
        case ieBlendHardLight:
            // Hard light uses the same two formulas, chosen by the source's half instead.
            return static_cast<uint8_t>(S >= 128 ? Clamp255(255 - (((255 - D) * (255 - S)) >> 7)) : Clamp255((S * D) >> 7));
        case ieBlendSoftLight: {
            // Soft light works in doubles on 0..1, and the result is truncated, not rounded, back
            // to 0..255.
            double s = S / 255.0, d = D / 255.0, r;
            if (s >= 0.5)
                r = std::sqrt(d) * (2 * s - 1) + 2 * d * (1 - s);
            else
                r = d * d * (1 - 2 * s) + 2 * s * d;
            return static_cast<uint8_t>(Clamp255(static_cast<int>(r * 255)));
        }
        case ieBlendSoftLightAlt: {
            // m is the multiply result and c the screen result; the destination weights between
            // them, so D=0 gives m.
            int m = (S * D) >> 8, c = 255 - (((255 - D) * (255 - S)) >> 8);
            return static_cast<uint8_t>(Clamp255(m + ((D * (c - m)) >> 8)));
        }
        // A source of 255 would divide by zero and yields 255 directly; otherwise the quotient is
        // capped: D=100, S=155 gives 25600/100 = 256, capped to 255.
        case ieBlendColorDodge: return static_cast<uint8_t>(S == 255 ? 255 : std::min((D * 256) / (255 - S), 255));
        // A source of 0 would divide by zero and yields 0; negative results stop at 0.
        case ieBlendColorBurn: return static_cast<uint8_t>(S == 0 ? 0 : std::max(255 - ((255 - D) * 256) / S, 0));
        case ieBlendInverseColorDodge:
            return static_cast<uint8_t>(D == 255 ? 255 : std::min((S * 256) / (255 - D), 255));
        case ieBlendInverseColorBurn: return static_cast<uint8_t>(D == 0 ? 0 : std::max(255 - ((255 - S) * 256) / D, 0));
        case ieBlendSoftDodge:
            // Below a sum of 256 this is a halved dodge, otherwise a halved burn; in the second
            // branch S+D >= 256 with S <= 255 means D >= 1, so the division is defined.
            if (S + D < 256) return static_cast<uint8_t>(S == 255 ? 255 : std::min((D * 128) / (255 - S), 255));
            return static_cast<uint8_t>(std::max(255 - ((255 - S) * 128) / D, 0));
        case ieBlendSoftBurn:
            // The mirror of soft dodge: in the second branch S is at least 1.
            if (S + D < 256) return static_cast<uint8_t>(D == 255 ? 255 : std::min((S * 128) / (255 - D), 255));
            return static_cast<uint8_t>(std::max(255 - ((255 - D) * 128) / S, 0));
        // Reflect: D=128, S=127 gives 16384/128 = 128.
        case ieBlendReflect: return static_cast<uint8_t>(S == 255 ? 255 : std::min((D * D) / (255 - S), 255));
        case ieBlendGlow: return static_cast<uint8_t>(D == 255 ? 255 : std::min((S * S) / (255 - D), 255));
        case ieBlendFreeze: return static_cast<uint8_t>(S == 0 ? 0 : std::max(255 - (255 - D) * (255 - D) / S, 0));
        case ieBlendHeat: return static_cast<uint8_t>(D == 0 ? 0 : std::max(255 - (255 - S) * (255 - S) / D, 0));
        // Linear burn: any sum of 256 or less gives 0.
        case ieBlendLinearBurn: return static_cast<uint8_t>(Clamp255(D + S - 256));
        case ieBlendInterpolation: {
            // Built at start-up; made here too for callers that draw before it.
            static const bool ready = (IECosineTable[255] == 128 || (InitCosineTable(), true));
            (void)ready;
            return static_cast<uint8_t>(std::min(IECosineTable[S] + IECosineTable[D], 255));
        }
        // Stamp: D + 2S - 256, clamped, so S=128 leaves D unchanged.
        case ieBlendStamp: return static_cast<uint8_t>(Clamp255(D + 2 * S - 256));
        // Operations this helper does not handle leave the destination channel as it was.
        default: return static_cast<uint8_t>(D);
    }
}
}  // namespace

// Applies Operation with Source onto Dest in place; operations past ieBlendLuminosity are ignored
// and leave Dest unchanged.
void BlendPixel(TRGB Source, TRGB& Dest, TIEBlendOperation Operation) {
    if (Operation > ieBlendLuminosity) return;
    switch (Operation) {
        // Red, green and blue copy just that channel from the source and keep the other two.
        case ieBlendRed: Dest.r = Source.r; return;
        case ieBlendGreen: Dest.g = Source.g; return;
        case ieBlendBlue: Dest.b = Source.b; return;
        case ieBlendHue:
        case ieBlendSaturation:
        case ieBlendColor:
        case ieBlendLuminosity: {
            double sh, ss, sl, dh, ds, dl;
            RGBToHSL(Source, sh, ss, sl);
            RGBToHSL(Dest, dh, ds, dl);
            // The HSL modes convert both pixels and rebuild Dest: hue takes the source hue,
            // saturation the source saturation, and color both, each keeping the destination's
            // lightness.
            if (Operation == ieBlendHue) Dest = HSLToRGB(sh, ds, dl);
            else if (Operation == ieBlendSaturation) Dest = HSLToRGB(dh, ss, dl);
            else if (Operation == ieBlendColor) Dest = HSLToRGB(sh, ss, dl);
            else Dest = HSLToRGB(sh, ds, sl);
            return;
        }
        default:
            // Every other operation goes through BlendChannel channel by channel.
            Dest.r = BlendChannel(Source.r, Dest.r, Operation);
            Dest.g = BlendChannel(Source.g, Dest.g, Operation);
            Dest.b = BlendChannel(Source.b, Dest.b, Operation);
    }
}

namespace {

// D + floor((P - D) * a / 256); a fully opaque pixel (a = 255) takes P itself.
inline uint8_t Mix(int P, int D, int a) {
    if (a >= 255) return static_cast<uint8_t>(P);
    // The shift floors even when P < D: P=0, D=100, a=128 gives 100 + (-12800 >> 8) = 50; P=200
    // gives 150.
    return static_cast<uint8_t>(D + ((P - D) * a >> 8));
}

// Turns pixel c of one source row, in format F, into a 24-bit value, applying the gray range to
// gray formats and, when Adjust is set, the contrast and channel offsets to RGB24 and RGB48.
struct SourceReader {
    TIEBitmap* B;
    TIEPixelFormat F;
    const TRGB* Pal;
    // GMin..GMax is the gray input range stretched to 0..255; Range is false when both are equal,
    // which also keeps the divisions below from dividing by zero.
    double GMin, GMax;
    bool Range;
    // Display adjustments of colour sources.
    bool Adjust;
    int Factor;        // 16.16 contrast factor
    double FactorF;    // the same for 48-bit sources
    // Added to each channel before the contrast is applied.
    int OffR, OffG, OffB;

    TRGB Pixel(const uint8_t* row, int32_t c) const {
        switch (F) {
            // One bit per pixel, most significant first: c=10 reads mask 0x20 of byte 1; set bits
            // are white.
            case ie1g: return (row[c >> 3] & (0x80 >> (c & 7))) ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
            // RenderDirect returns before drawing when the palette is missing, so Pal is not null
            // here.
            case ie8p: return Pal[row[c]];
            case ie8g: {
                int v = row[c];
                if (Range) {
                    auto lo = static_cast<int>(GMin), hi = static_cast<int>(GMax);
                    // With GMin=50 and GMax=150, the value 100 becomes 50/100*255 = 127.
                    v = static_cast<int>((std::clamp(v, lo, hi) - lo) / (GMax - GMin) * 255);
                    v = Clamp255(v);
                }
                return TRGB{uint8_t(v), uint8_t(v), uint8_t(v)};
            }
            case ie16g: {
                uint16_t w;
                std::memcpy(&w, row + 2 * static_cast<size_t>(c), 2);
                // Without a range only the high byte is kept: 0x1234 gives 0x12; with a range the
                // full 16-bit value is clamped and stretched.
                int v = w >> 8;
                if (Range) {
                    auto lo = static_cast<int>(GMin), hi = static_cast<int>(GMax);
                    v = Clamp255(static_cast<int>((std::clamp<int>(w, lo, hi) - lo) / (GMax - GMin) * 255));
                }
                return TRGB{uint8_t(v), uint8_t(v), uint8_t(v)};
            }
            case ie32f: {
                float f;
                std::memcpy(&f, row + 4 * static_cast<size_t>(c), 4);
                double v = f;
                // Without a range the float is taken as already 0..1.
                if (Range) v = (std::clamp(v, GMin, GMax) - GMin) / (GMax - GMin);
                // Limited to 0..1 so that values out of range do not wrap round.
                int g = static_cast<int>(std::clamp(v, 0.0, 1.0) * 255);
                return TRGB{uint8_t(g), uint8_t(g), uint8_t(g)};
            }
            case ieCMYK: {
                TCMYK k;
                std::memcpy(&k, row + 4 * static_cast<size_t>(c), 4);
                // Each colour byte is scaled by the k byte over 255: 200 with k=128 gives 100.
                return TRGB{uint8_t(k.y * k.k / 255), uint8_t(k.m * k.k / 255), uint8_t(k.c * k.k / 255)};
            }
            case ieCIELab: {
                TCIELab l;
                std::memcpy(&l, row + 3 * static_cast<size_t>(c), 3);
                return CIELabToRGB(l);
            }
            case ieRGB24: {
                TRGB p;
                std::memcpy(&p, row + 3 * static_cast<size_t>(c), 3);
                if (Adjust) {
                    // Contrast pivots on 128 after the offset is added: factor 2.0 (131072),
                    // v=150, offset 0 gives 131072*22/65536 + 128 = 172.
                    auto adj = [&](int v, int off) { return uint8_t(Clamp255((Factor * (v + off - 128)) / 65536 + 128)); };
                    p = TRGB{adj(p.b, OffB), adj(p.g, OffG), adj(p.r, OffR)};
                }
                return p;
            }
            case ieRGB48: {
                TRGB48 w;
                std::memcpy(&w, row + 6 * static_cast<size_t>(c), 6);
                if (Adjust) {
                    auto adj = [&](int v, int off) {
                        // The 16-bit form pivots on 32768 and then keeps the high byte: factor 1.0
                        // and v=40000 give 40000 >> 8 = 156.
                        return uint8_t(Clamp255(static_cast<int>((v + off - 32768) * FactorF + 32768) >> 8));
                    };
                    return TRGB{adj(w.b, OffB), adj(w.g, OffG), adj(w.r, OffR)};
                }
                return TRGB{uint8_t(w.b >> 8), uint8_t(w.g >> 8), uint8_t(w.r >> 8)};
            }
            // Any other format reads as black.
            default: return TRGB{0, 0, 0};
        }
    }
};

}  // namespace

// Draws with no shared tables and no clip, alpha enabled and row copying off.
bool TIEBitmap::RenderToTIEBitmap(TIEBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                                  int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc, int32_t Transparency,
                                  TResampleFilter Filter, TIEBlendOperation BlendOp) {
    return RenderToTIEBitmapEx(Dest, /*Tables=*/nullptr, /*ClipRect=*/nullptr, xDst, yDst, dxDst, dyDst, xSrc, ySrc,
                               dxSrc, dySrc, /*EnableAlpha=*/true,
                               /*RowCopy=*/false, Transparency, Filter, BlendOp);
}

// Draws source rectangle (xSrc, ySrc, dxSrc, dySrc) scaled into destination rectangle (xDst, yDst,
// dxDst, dyDst) of an RGB24 Dest. It trims both to the destination, then either resamples through
// memory bitmaps and draws the result again, or draws by nearest pixel in RenderDirect. It returns
// false for a missing or non-RGB24 destination, for a file-backed bitmap drawn onto itself, or
// when drawing or releasing rows throws; empty or off-destination rectangles return true.
bool TIEBitmap::RenderToTIEBitmapEx(TIEBitmap* Dest, TIERenderTables* Tables, const RECT* ClipRect, int32_t xDst,
                                    int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xSrc, int32_t ySrc,
                                    int32_t dxSrc, int32_t dySrc, bool EnableAlpha, bool RowCopy,
                                    int32_t Transparency, TResampleFilter Filter, TIEBlendOperation BlendOp) {
    if (!Dest || Dest->PixelFormat() != ieRGB24) return false;
    // A bitmap in a temporary file maps one row at a time: it cannot be both sides.
    if (Dest == this && FLocation == ieTempFile) return false;
    // A zero size draws nothing and counts as success.
    if (dxDst == 0 || dyDst == 0 || dxSrc == 0 || dySrc == 0) return true;
    const int32_t DW = Dest->Width(), DH = Dest->Height();
    if (yDst > DH - 1 || xDst > DW - 1) return true;
    TIEDataAccess savedAccess = Access;
    // The source is only read while drawing; its previous access mode is put back at the end.
    Access = iebRead;
    // A destination in a temporary file is drawn a row at a time, each row read and written back.
    const TIEDataAccess savedDestAccess = Dest->Access;
    if (Dest != this) Dest->Access = iebRead | iebWrite;
    bool ok = true;
    try {
        // Source pixels per destination pixel, fixed before trimming so that each cut of the
        // destination cuts the matching part of the source.
        double ry = static_cast<double>(dySrc) / dyDst, rx = static_cast<double>(dxSrc) / dxDst;
        if (yDst < 0) {
            // yDst=-10, dyDst=100 and dySrc=50 give ry 0.5: dyDst becomes 90, ySrc moves on by 5
            // and dySrc becomes 45.
            int32_t d = -yDst;
            dyDst -= d;
            auto t = static_cast<int32_t>(d * ry);
            ySrc += t;
            dySrc -= t;
            yDst = 0;
        }
        if (xDst < 0) {
            int32_t d = -xDst;
            dxDst -= d;
            auto t = static_cast<int32_t>(d * rx);
            xSrc += t;
            dxSrc -= t;
            xDst = 0;
        }
        if (yDst + dyDst > DH) {
            // Rows overhanging the bottom are cut the same way, at the source's end only.
            int32_t e = yDst + dyDst - DH;
            dySrc -= static_cast<int32_t>(e * ry);
            dyDst = DH - yDst;
        }
        if (xDst + dxDst > DW) {
            int32_t e = xDst + dxDst - DW;
            dxSrc -= static_cast<int32_t>(e * rx);
            dxDst = DW - xDst;
        }
        // After trimming, both rectangles are clamped again to their bitmaps, so a source
        // rectangle larger than the bitmap is cut at its edges.
        int32_t xd = std::clamp(xDst, 0, DW - 1), yd = std::clamp(yDst, 0, DH - 1);
        int32_t dw = std::clamp(dxDst, 0, DW), dh = std::clamp(dyDst, 0, DH);
        int32_t xs = std::clamp(xSrc, 0, std::max(FWidth - 1, 0)), ys = std::clamp(ySrc, 0, std::max(FHeight - 1, 0));
        int32_t sw = std::clamp(dxSrc, 0, FWidth), sh = std::clamp(dySrc, 0, FHeight);
        bool alphaTakesPart = EnableAlpha && FAlphaChannel;

        // Filtered scaling is done only for 1-bit and RGB24 sources whose size changes; other
        // formats and rfNone are drawn by nearest pixel.
        if (Filter != rfNone && (dw != sw || dh != sh) && (FPixelFormat == ie1g || FPixelFormat == ieRGB24)) {
            std::unique_ptr<TIEBitmap> G;
            // A 1-bit source goes straight to RGB24 through ResampleBWToRGB24 only when it
            // shrinks, with no alpha taking part and no projection filter; every other case copies
            // the source rectangle first.
            if (sw < dw || FPixelFormat != ie1g || alphaTakesPart || Filter == rfProjectBW || Filter == rfProjectWB) {
                if (FPixelFormat == ieRGB24 || (sw >= 1 && sh >= 1)) {
                    // F holds just the source rectangle, in memory and with its alpha when alpha
                    // takes part, so the resampler sees a bitmap of exactly sw x sh.
                    TIEBitmap F;
                    F.SetLocation(ieMemory);
                    F.Allocate(sw, sh, FPixelFormat);
                    CopyRectTo(&F, xs, ys, 0, 0, sw, sh);
                    if (alphaTakesPart) {
                        FAlphaChannel->CopyRectTo(F.GetAlphaChannel(), xs, ys, 0, 0, sw, sh);
                        F.GetAlphaChannel()->Full = FAlphaChannel->Full;
                    }
                    G = std::make_unique<TIEBitmap>();
                    G->SetLocation(ieMemory);
                    bool project = FPixelFormat == ie1g && (Filter == rfProjectBW || Filter == rfProjectWB);
                    // G stays 1-bit only when a 1-bit source is projected; otherwise it is RGB24
                    // at the destination size.
                    G->Allocate(dw, dh, project ? ie1g : ieRGB24);
                    if (FPixelFormat == ie1g)
                        ResampleBW(&F, G.get(), Filter);
                    else
                        ResampleRGB24(&F, G.get(), Filter);
                    if (alphaTakesPart) {
                        // The alpha channel is resampled separately as 8-bit gray and keeps the
                        // source's Full flag.
                        ResampleGray8(F.GetAlphaChannel(), G->GetAlphaChannel(), Filter);
                        G->GetAlphaChannel()->Full = F.GetAlphaChannel()->Full;
                    }
                }
            } else if (dw > 0 && dh > 0) {
                G = std::make_unique<TIEBitmap>();
                G->SetLocation(ieMemory);
                G->Allocate(dw, dh, ieRGB24);
                ResampleBWToRGB24(this, xs, ys, xs + sw - 1, ys + sh - 1, G.get());
            }
            if (G) {
                // The display settings are copied so the second pass applies the same gray range,
                // offsets and contrast.
                G->GrayRangeMin = GrayRangeMin;
                G->GrayRangeMax = GrayRangeMax;
                G->ChannelOffsetR = ChannelOffsetR;
                G->ChannelOffsetG = ChannelOffsetG;
                G->ChannelOffsetB = ChannelOffsetB;
                G->EnableChannelOffset = EnableChannelOffset;
                G->Contrast = Contrast;
                // G already has the destination size, so with rfNone and a 1:1 rectangle this pass
                // reaches RenderDirect; the caller's tables belong to the old geometry and are not
                // passed.
                ok = G->RenderToTIEBitmapEx(Dest, /*Tables=*/nullptr, ClipRect, xd, yd, dw, dh, 0, 0, dw, dh,
                                            EnableAlpha, RowCopy, Transparency, rfNone, BlendOp);
            }
        } else if (dw != 0 && dh != 0 && sw != 0 && sh != 0) {
            // The scale ratios from before trimming are passed on for the lookup tables.
            ok = RenderDirect(Dest, Tables, ClipRect, xd, yd, dw, dh, xs, ys, sw, sh, rx, ry, EnableAlpha, RowCopy,
                              Transparency, BlendOp);
        }
    } catch (...) {
        // Drawing stopped part way: what was drawn stays drawn, and the caller hears of it.
        ok = false;
    }
    try {
        // Each release has its own try, so one that throws still lets the next run and the access
        // modes be restored.
        ReleaseMappedRows();
    } catch (...) {
        ok = false;
    }
    try {
        // The last row drawn goes back to the destination's file.
        if (Dest != this) Dest->ReleaseMappedRows();
    } catch (...) {
        ok = false;
    }
    Access = savedAccess;
    if (Dest != this) Dest->Access = savedDestAccess;
    return ok;
}

// Draws by nearest pixel: each destination column and row inside the clip takes its source column
// and row from lookup tables, reads the pixel through SourceReader, then blends it and mixes it by
// transparency and alpha. Tables, when given, keeps the destination row pointers and both lookup
// tables between calls; each is rebuilt only when its size no longer matches.
bool TIEBitmap::RenderDirect(TIEBitmap* Dest, TIERenderTables* Tables, const RECT* ClipRect, int32_t xd,
                             int32_t yd, int32_t dw, int32_t dh, int32_t xs, int32_t ys, int32_t sw, int32_t sh,
                             double rx, double ry, bool EnableAlpha, bool RowCopy, int32_t Transparency,
                             TIEBlendOperation BlendOp) {
    // A source without a format or pixels draws nothing and counts as success.
    if (FPixelFormat == ieNoFormat || IsEmpty()) return true;
    const int32_t DW = Dest->Width(), DH = Dest->Height();
    TIERenderTables local;
    TIERenderTables& T = Tables ? *Tables : local;
    // A temporary file maps one row at a time: its rows are asked for as they are drawn.
    const bool fileDest = Dest->Location() == ieTempFile;
    // A memory destination's row pointers are gathered once per height and reused from Tables; a
    // file destination's rows are asked for one at a time instead.
    if (!fileDest && T.DestRows.size() != static_cast<size_t>(DH)) {
        T.DestRows.resize(static_cast<size_t>(DH));
        for (int32_t y = 0; y < DH; ++y) T.DestRows[y] = Dest->Scanline(y);
    }
    const auto destRow = [&](int32_t y) { return fileDest ? Dest->Scanline(y) : T.DestRows[y]; };
    // 14-bit fixed-point steps, only compared with 16384 to recognise a 1:1 scale: sw equal to dw
    // gives exactly 16384.
    int32_t ystep = static_cast<int32_t>(static_cast<double>(sh) / dh * 16384);
    int32_t xstep = static_cast<int32_t>(static_cast<double>(sw) / dw * 16384);
    int32_t y2 = std::min(yd + dh - 1, DH - 1), x2 = std::min(xd + dw - 1, DW - 1);
    // Without ClipRect the limits lie near the int range, so only the destination edges clip;
    // ClipRect's right and bottom are used as the last column and row drawn.
    int32_t left = ClipRect ? ClipRect->left : -2147483646, top = ClipRect ? ClipRect->top : -2147483646;
    int32_t right = ClipRect ? ClipRect->right : 2147483646, bottom = ClipRect ? ClipRect->bottom : 2147483646;
    int32_t x1 = std::clamp(std::max(left, xd), 0, DW - 1);
    x2 = std::clamp(std::min(right, x2), 0, DW - 1);
    int32_t y1 = std::clamp(std::max(top, yd), 0, DH - 1);
    y2 = std::clamp(std::min(bottom, y2), 0, DH - 1);
    if (x1 > x2 || y1 > y2) return true;
    // An alpha channel marked Full is ignored, as if the source had none.
    bool useAlpha = EnableAlpha && FAlphaChannel && !FAlphaChannel->Full;
    bool adjust = EnableChannelOffset || Contrast != 0 || BlendOp != ieBlendNormal;
    // RGB24 and RGB48 sources draw nothing for blend operations past ieBlendLuminosity; other
    // formats never blend, so BlendOp does not reach them.
    if (BlendOp > ieBlendLuminosity && (FPixelFormat == ieRGB24 || FPixelFormat == ieRGB48)) return true;

    // Fast path: 1:1 opaque RGB24 rows copied as blocks.
    if (xstep == 16384 && ystep == 16384 && FPixelFormat == ieRGB24 && Transparency >= 255 && !useAlpha &&
        !adjust) {
        // Same size, opaque and unadjusted: each clipped row is one memcpy of 3 bytes per pixel
        // from the matching source row.
        for (int32_t y = y1; y <= y2; ++y) {
            const uint8_t* s = Scanline(y - yd + ys);
            std::memcpy(destRow(y) + 3 * static_cast<size_t>(x1), s + 3 * static_cast<size_t>(x1 - xd + xs),
                        3 * static_cast<size_t>(x2 - x1 + 1));
        }
        return true;
    }
    // Lookup tables indexed from the destination rectangle's origin.
    if (T.ColumnTable.size() != static_cast<size_t>(dw)) {
        T.ColumnTable.resize(static_cast<size_t>(dw));
        // Entry x - xd holds floor(x * rx + xs): with rx = 2 and xs = 10, entry 3 is 16.
        for (int32_t x = 0; x < dw; ++x) T.ColumnTable[x] = static_cast<int32_t>(x * rx + xs);
    }
    if (T.RowTable.size() != static_cast<size_t>(dh)) {
        T.RowTable.resize(static_cast<size_t>(dh));
        for (int32_t y = 0; y < dh; ++y) T.RowTable[y] = static_cast<int32_t>(y * ry + ys);
    }
    // Entries that fall outside the source (tables from another geometry) end the area.
    while (x2 >= x1 && (T.ColumnTable[x2 - xd] < 0 || T.ColumnTable[x2 - xd] >= FWidth)) --x2;
    while (y2 >= y1 && (T.RowTable[y2 - yd] < 0 || T.RowTable[y2 - yd] >= FHeight)) --y2;
    if (x1 > x2 || y1 > y2) return true;

    // The contrast starts at factor 1.0, 65536 in 16.16, and is set below only for colour sources
    // that are adjusted.
    SourceReader rd{this, FPixelFormat, FPalette.get(), GrayRangeMin, GrayRangeMax, GrayRangeMax != GrayRangeMin,
                    false, 65536, 1.0, ChannelOffsetR, ChannelOffsetG, ChannelOffsetB};
    if (FPixelFormat == ie8p && !rd.Pal) return true;
    if ((FPixelFormat == ieRGB24 || FPixelFormat == ieRGB48) && adjust) {
        // Positive contrast scales linearly, 10 giving 2.0; negative contrast shrinks by the
        // square root, -25 giving 1 - 5/10 = 0.5.
        double f = Contrast >= 0 ? 1 + Contrast / 10.0 : 1 - std::sqrt(static_cast<double>(-Contrast)) / 10.0;
        rd.Adjust = true;
        rd.Factor = static_cast<int>(f * 65536);
        rd.FactorF = f;
    }
    bool blend = (FPixelFormat == ieRGB24 || FPixelFormat == ieRGB48) && adjust;
    bool mixing = Transparency < 255 || useAlpha;
    TIEBitmap* alpha = useAlpha ? FAlphaChannel.get() : nullptr;
    // Source and alpha rows are copied into buffers, and a source row is read again only when the
    // row table moves on to another row.
    std::vector<uint8_t> srow(static_cast<size_t>(FRowLen)), arow(alpha ? static_cast<size_t>(alpha->FRowLen) : 0);
    int32_t lastRow = -1;
    // Row copying repeats a finished destination row for the next row that maps to the same source
    // row; it is used only for 1-bit and RGB24 sources with no mixing.
    const bool rowCopyOk = RowCopy && (FPixelFormat == ie1g || FPixelFormat == ieRGB24) && !mixing;
    // A file's row above has gone back to it by now: a copy of it is kept instead.
    std::vector<uint8_t> above(rowCopyOk && fileDest ? static_cast<size_t>(Dest->RowLen()) : 0);
    for (int32_t y = y1; y <= y2; ++y) {
        int32_t r = T.RowTable[y - yd];
        uint8_t* d = destRow(y);
        if (rowCopyOk && y > y1 && r == lastRow) {
            // The whole row, RowLen bytes, comes from the row above, or for a file destination
            // from the copy kept of it.
            std::memcpy(d, fileDest ? above.data() : T.DestRows[y - 1], static_cast<size_t>(Dest->RowLen()));
            continue;
        }
        if (r != lastRow) {
            std::memcpy(srow.data(), GetScanline(r), srow.size());
            if (alpha) std::memcpy(arow.data(), alpha->GetScanline(r), arow.size());
        }
        lastRow = r;
        for (int32_t x = x1; x <= x2; ++x) {
            int32_t c = T.ColumnTable[x - xd];
            TRGB p = rd.Pixel(srow.data(), c);
            TRGB* dp = reinterpret_cast<TRGB*>(d + 3 * static_cast<size_t>(x));
            if (blend) {
                TRGB q = *dp;
                // The blend works on a copy of the destination pixel, and its result takes the
                // source pixel's place before mixing.
                BlendPixel(p, q, BlendOp);
                p = q;
            }
            if (mixing) {
                // The opacity is the smaller of Transparency and the alpha byte at the source
                // column: Transparency 128 with alpha 255 gives 128.
                int a = alpha ? std::min<int>(Transparency, arow[c]) : Transparency;
                dp->r = Mix(p.r, dp->r, a);
                dp->g = Mix(p.g, dp->g, a);
                dp->b = Mix(p.b, dp->b, a);
            } else {
                *dp = p;
            }
        }
        if (!above.empty()) std::memcpy(above.data(), d, above.size());
    }
    // Only the alpha channel's rows are released here; the source's own rows are released by
    // RenderToTIEBitmapEx.
    if (alpha) alpha->ReleaseMappedRows();
    return true;
}

// Draws through RenderToTBitmapEx with no tables, no clip, alpha enabled and row copying off.
bool TIEBitmap::RenderToTBitmap(TBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                                int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc, int32_t Transparency,
                                TResampleFilter Filter, TIEBlendOperation BlendOp) {
    return RenderToTBitmapEx(Dest, /*Tables=*/nullptr, /*ClipRect=*/nullptr, xDst, yDst, dxDst, dyDst, xSrc, ySrc,
                             dxSrc, dySrc, /*EnableAlpha=*/true, /*RowCopy=*/false, Transparency, Filter, BlendOp);
}
