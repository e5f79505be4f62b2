/*
 * Provides the drawing helpers used by controls. It converts colours to and from a 0–240 HSL scale
 * to lighten or darken them, and picks gradient colours from a theme scheme read from the
 * registry. It paints frames and borders, fills gradients through a 32-bit bitmap, and offers
 * small helpers for flipping bitmaps, painting a parent's background, invalidating transparent
 * children and creating rotated fonts. Every frame routine draws on a canvas and returns the
 * rectangle left inside what it drew, so calls chain from outside to inside, as PaintBorderFrames
 * does. The scheme is cached in a function-local atomic that is filled on first use and replaced
 * by RereadXPColorScheme.
 */
#include "controls/extra/gp_drawing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/classlib/forms.h"
#include "platform/classlib/parent_background.h"
#include "platform/classlib/tregistry.h"
#include "platform/rtl/sysutils.h"

// ---- Colours ----------------------------------------------------------------------
void ColorToHSL240(TColor Color, int& H, int& S, int& L) {
    // Worked example: pure red (255,0,0) gives Max 1 and Min 0, so L is 0.5 and S is 1/(2-1-0)=1,
    // and R is the maximum, so the hue is 0; the result is H 0, S 240, L 120.
    const int32_t RGBValue = ColorToRGB(Color);
    const double R = GetRValue(RGBValue) / 255.0, G = GetGValue(RGBValue) / 255.0, B = GetBValue(RGBValue) / 255.0;
    const double Max = std::max({R, G, B}), Min = std::min({R, G, B});
    double Hd = 0, Sd = 0;
    const double Ld = (Max + Min) / 2;
    // A grey (all channels equal) keeps hue and saturation at 0, which also avoids dividing by a
    // zero Delta.
    if (Max != Min) {
        const double Delta = Max - Min;
        Sd = Ld < 0.5 ? Delta / (Max + Min) : Delta / (2 - Max - Min);
        if (R == Max)
            Hd = (G - B) / Delta;
        else if (G == Max)
            Hd = (B - R) / Delta + 2;
        else
            Hd = (R - G) / Delta + 4;
        Hd /= 6;
        // Hues from the red sector come out negative when blue exceeds green; adding 1 wraps them
        // into 0..1.
        if (Hd < 0) Hd += 1;
    }
    H = static_cast<int>(std::lround(Hd * 240));
    S = static_cast<int>(std::lround(Sd * 240));
    L = static_cast<int>(std::lround(Ld * 240));
}

TColor HSL240ToColor(int H, int S, int L) {
    // L and S are clamped to 0..240, so any L above 240 gives white, as LightenColor can pass
    // values up to 255.
    const double Lp = std::clamp(L, 0, 240) / 240.0, Sp = std::clamp(S, 0, 240) / 240.0;
    const double M2 = Lp < 0.5 ? Lp * (1 + Sp) : Lp + Sp - Lp * Sp;
    const double M1 = 2 * Lp - M2;
    double R = 0, G = 0, B = 0;
    // M2 is 0 only when L is 0, and then all channels stay 0 (black) whatever the hue.
    if (M2 != 0) {
        // The hue is spread over six 60-degree sectors by dividing by 239; with L 120, S 240 and H
        // 0, M2 is 1 and M1 is 0, so sector 0 with F 0 gives (255,0,0).
        const double Pos = std::max(H, 0) / 239.0 * 6;
        int Sector = static_cast<int>(Pos);
        const double F = Pos - Sector;
        // Hues 239 and 240 reach sector 6, which is red again.
        if (Sector >= 6) Sector = 0;
        // Up rises from M1 to M2 and Down falls from M2 to M1 across the sector, and each case
        // assigns them so the channels blend smoothly into the next sector.
        const double Up = M1 + (M2 - M1) * F, Down = M2 - (M2 - M1) * F;
        switch (Sector) {
            case 0: R = M2, G = Up, B = M1; break;
            case 1: R = Down, G = M2, B = M1; break;
            case 2: R = M1, G = M2, B = Up; break;
            case 3: R = M1, G = Down, B = M2; break;
            case 4: R = Up, G = M1, B = M2; break;
            default: R = M2, G = M1, B = Down; break;
        }
    }
    auto Channel = [](double V) { return static_cast<int>(std::lround(std::clamp(V, 0.0, 1.0) * 255)); };
    return static_cast<TColor>(RGB(Channel(R), Channel(G), Channel(B)));
}

TColor DarkenColor(TColor Color, int N) {
    int H, S, L;
    ColorToHSL240(Color, H, S, L);
    // Only lightness changes; hue and saturation go through the 240-scale round trip, so the
    // result can differ slightly from the input even for N 0.
    return HSL240ToColor(H, S, std::max(0, L - N));
}

TColor LightenColor(TColor Color, int N) {
    int H, S, L;
    ColorToHSL240(Color, H, S, L);
    return HSL240ToColor(H, S, std::min(255, L + N));
}

// Negative N darkens and positive N lightens by the same amount on the 240 scale; N 0 returns the
// colour untouched, with no round-trip rounding.
TColor AdjustColorLightness(TColor Color, int N) {
    if (N < 0) return DarkenColor(Color, -N);
    if (N == 0) return Color;
    return LightenColor(Color, N);
}

const TXPSchemeColors XPSchemeColors[3] = {
    {0xFFEFE3, 0xEABB99, 0xBF7F57},  // blue
    {0xEDFFFF, 0x92C7B8, 0x77A17F},  // olive
    {0xFFF9F9, 0xD0BCBD, 0xB19F9F},  // silver
};

// Any failure to open or read the key leaves Name empty and falls through to blue.
TXPColorScheme ReadXPColorScheme() {
    std::string Name;
    try {
        TRegistry Reg(KEY_READ);
        Reg.RootKey = HKEY_CURRENT_USER;
        if (Reg.OpenKeyReadOnly("\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager"))
            Name = Reg.ReadString("ColorName");
    } catch (const std::exception&) {
        // A value of another type is no scheme name.
    }
    // The comparison ignores case, since the stored name is upper-cased first.
    Name = UpperCase(Name);
    if (Name == "HOMESTEAD") return xpcsOlive;
    if (Name == "METALLIC") return xpcsSilver;
    return xpcsBlue;
}

namespace {
// A function-local static is initialised once, on first call, so the registry is read only when a
// scheme is first needed; the atomic lets later rereads and loads run from different threads.
std::atomic<int>& SchemeValue() {
    static std::atomic<int> Value{static_cast<int>(ReadXPColorScheme())};
    return Value;
}
}  // namespace

TXPColorScheme CurrentXPColorScheme() { return static_cast<TXPColorScheme>(SchemeValue().load()); }
void RereadXPColorScheme() { SchemeValue() = static_cast<int>(ReadXPColorScheme()); }
bool ThemeServicesEnabled() { return false; }

// Otherwise the gradient runs from the window colour to the button face darkened by 10 on the 240
// lightness scale.
void GetGradientColorsForStyle(TGpGradientColorStyle Style, TColor& Start, TColor& Stop) {
    if (Style == gcsMSOffice && ThemeServicesEnabled()) {
        // Indexes the table by the scheme value, whose rows are in blue, olive, silver order.
        Start = XPSchemeColors[CurrentXPColorScheme()].GradientStart;
        Stop = XPSchemeColors[CurrentXPColorScheme()].GradientStop;
        return;
    }
    Start = clWindow;
    Stop = DarkenColor(clBtnFace, 10);
}

TColor GetGradientFrameColorForStyle(TGpGradientColorStyle Style) {
    if (Style == gcsMSOffice && ThemeServicesEnabled()) return XPSchemeColors[CurrentXPColorScheme()].Frame;
    return LightenColor(clBtnShadow, 30);
}

// ---- Frames ---------------------------------------------------------------------
namespace {
void Line(TCanvas& C, int X1, int Y1, int X2, int Y2, TColor Color) {
    C.Pen().SetColor(Color);
    C.MoveTo(X1, Y1);
    C.LineTo(X2, Y2);
}

void Dot(TCanvas& C, int X, int Y, TColor Color) { C.SetPixel(X, Y, Color); }

// Only the listed sides move inward, each by N pixels; unlisted sides keep their edge.
TRect Shrink(TRect R, TSides Sides, int N) {
    if (Sides.Contains(sdLeft)) R.left += N;
    if (Sides.Contains(sdTop)) R.top += N;
    if (Sides.Contains(sdRight)) R.right -= N;
    if (Sides.Contains(sdBottom)) R.bottom -= N;
    return R;
}

struct TFrameColours {
    TColor UL, LR;
};
// One-pixel styles give an upper-left and a lower-right colour; fsFlatBold uses the same colour
// for both.
TFrameColours OnePixelColours(TFrameStyleEx S) {
    switch (S) {
        case fsFlat: return {SysColor(0x15), SysColor(0x15)};
        case fsGroove: return {SysColor(0x10), SysColor(0x14)};
        case fsBump: return {SysColor(0x14), SysColor(0x10)};
        case fsStatus: return {SysColor(0x10), SysColor(0x14)};
        case fsPopup: return {SysColor(0x14), SysColor(0x10)};
        case fsFlatBold: return {SysColor(0x10), SysColor(0x10)};
        default: return {SysColor(0x05), SysColor(0x05)};
    }
}
struct TTwoPixelColours {
    TColor OuterUL, OuterLR, InnerUL, InnerLR;
};
// Two-pixel styles give an outer ring's and an inner ring's upper-left and lower-right colours.
TTwoPixelColours TwoPixelColours(TFrameStyleEx S) {
    switch (S) {
        case fsRaised: return {SysColor(0x16), SysColor(0x15), SysColor(0x14), SysColor(0x10)};
        case fsLowered: return {SysColor(0x10), SysColor(0x14), SysColor(0x15), SysColor(0x16)};
        case fsButtonUp: return {SysColor(0x14), SysColor(0x15), SysColor(0x16), SysColor(0x10)};
        default: return {SysColor(0x12), SysColor(0x12), SysColor(0x10), SysColor(0x10)};  // fsButtonDown
    }
}
}  // namespace

// Right and bottom are exclusive edges, so those lines sit at right-1 and bottom-1. A side whose
// colour is clNone is skipped, but the rectangle still shrinks by one there, so the layout does
// not depend on the colour.
TRect DrawFrameSides(TCanvas& C, const TRect& R, TColor ULColor, TColor LRColor, TSides Sides) {
    if (Sides.Contains(sdLeft) && ULColor != clNone) Line(C, R.left, R.top, R.left, R.bottom, ULColor);
    if (Sides.Contains(sdTop) && ULColor != clNone) Line(C, R.left, R.top, R.right, R.top, ULColor);
    if (Sides.Contains(sdRight) && LRColor != clNone) Line(C, R.right - 1, R.top, R.right - 1, R.bottom, LRColor);
    if (Sides.Contains(sdBottom) && LRColor != clNone) Line(C, R.left, R.bottom - 1, R.right, R.bottom - 1, LRColor);
    return Shrink(R, Sides, 1);
}

// Draws Count nested one-pixel rings, each inside the last; Count 0 returns R unchanged.
TRect DrawFrameBevel(TCanvas& C, const TRect& R, TColor ULColor, TColor LRColor, TSides Sides, int Count) {
    C.Pen().SetWidth(1);
    TRect Inside = R;
    for (int I = 0; I < Count; ++I) Inside = DrawFrameSides(C, Inside, ULColor, LRColor, Sides);
    return Inside;
}

TRect DrawFrameStyleBorder(TCanvas& C, const TRect& R, TFrameStyleEx Style, TSides Sides) {
    C.Pen().SetWidth(1);
    switch (Style) {
        case fsNone: return R;
        case fsFlat:
        case fsStatus:
        case fsPopup: {
            const TFrameColours F = OnePixelColours(Style);
            return DrawFrameSides(C, R, F.UL, F.LR, Sides);
        }
        case fsLowered:
        case fsRaised:
        case fsButtonDown:
        case fsButtonUp: {
            const TTwoPixelColours F = TwoPixelColours(Style);
            // The outer ring is drawn first, and the inner ring is drawn inside the rectangle it
            // returns, so two pixels are taken from each drawn side.
            return DrawFrameSides(C, DrawFrameSides(C, R, F.OuterUL, F.OuterLR, Sides), F.InnerUL, F.InnerLR, Sides);
        }
        case fsFlatBold: {
            const TFrameColours F = OnePixelColours(Style);
            return DrawFrameBevel(C, R, F.UL, F.LR, Sides, 2);
        }
        case fsGroove:
        case fsBump: {
            const TFrameColours F = OnePixelColours(Style);
            const bool L = Sides.Contains(sdLeft), T = Sides.Contains(sdTop), Rt = Sides.Contains(sdRight),
                       B = Sides.Contains(sdBottom);
            // Two offset rectangles form the two-tone edge: the lower-right colour is shifted one
            // pixel down-right and the upper-left colour is drawn over it shifted one pixel
            // up-left.
            DrawFrameSides(C, TRect(R.left + 1, R.top + 1, R.right, R.bottom), F.LR, F.LR, Sides);
            DrawFrameSides(C, TRect(R.left, R.top, R.right - 1, R.bottom - 1), F.UL, F.UL, Sides);
            // These single pixels fill the end points the two offset rectangles leave uncovered,
            // choosing the tone by which neighbouring sides are drawn.
            if (Rt)
                Dot(C, R.right - 1, R.top, F.LR);
            else if (T)
                Dot(C, R.right - 1, R.top, F.UL);
            if (B)
                Dot(C, R.left, R.bottom - 1, F.LR);
            else if (L)
                Dot(C, R.left, R.bottom - 1, F.UL);
            if (T && !L) Dot(C, R.left, R.top + 1, F.LR);
            if (L && !T) Dot(C, R.left + 1, R.top, F.LR);
            if (B && !Rt) Dot(C, R.right - 1, R.bottom - 2, F.UL);
            if (Rt && !B) Dot(C, R.right - 2, R.bottom - 1, F.UL);
            return Shrink(R, Sides, 2);
        }
        // Nothing is drawn here; rounded frames are painted by DrawRoundedFrame, which
        // PaintBorderFrames calls.
        case fsFlatRounded: return R;
    }
    return R;
}

// Each edge stops two pixels short of any corner whose neighbouring side is drawn, and one
// diagonal dot closes that corner. With R (0,0,10,10) and all sides, the left line runs from y 2
// to 8 and a dot goes at (1,1). Two pixels are taken from each drawn side.
TRect DrawRoundedFrame(TCanvas& C, const TRect& R, TColor Color, TSides Sides) {
    C.Pen().SetWidth(1);
    const bool L = Sides.Contains(sdLeft), T = Sides.Contains(sdTop), Rt = Sides.Contains(sdRight),
               B = Sides.Contains(sdBottom);
    if (L) Line(C, R.left, R.top + (T ? 2 : 0), R.left, R.bottom - (B ? 2 : 0), Color);
    if (T) Line(C, R.left + (L ? 2 : 0), R.top, R.right - (Rt ? 2 : 0), R.top, Color);
    if (Rt) Line(C, R.right - 1, R.top + (T ? 2 : 0), R.right - 1, R.bottom - (B ? 2 : 0), Color);
    if (B) Line(C, R.left + (L ? 2 : 0), R.bottom - 1, R.right - (Rt ? 2 : 0), R.bottom - 1, Color);
    if (L && T) Dot(C, R.left + 1, R.top + 1, Color);
    if (T && Rt) Dot(C, R.right - 2, R.top + 1, Color);
    if (Rt && B) Dot(C, R.right - 2, R.bottom - 2, Color);
    if (B && L) Dot(C, R.left + 1, R.bottom - 2, Color);
    return Shrink(R, Sides, 2);
}

// Gives the pixels a style takes from each drawn side, matching what the drawing routines shrink
// by, with status and popup frames following BevelWidth.
int FrameStyleWidth(TFrameStyleEx Style, int BevelWidth) {
    switch (Style) {
        case fsNone: return 0;
        case fsFlat: return 1;
        case fsStatus:
        case fsPopup: return BevelWidth;
        default: return 2;
    }
}

// Paints, from outside to inside, the outer style, a band of BorderWidth pixels in BorderColor,
// and then the inner style, and returns what is left for the content.
TRect PaintBorderFrames(TCanvas& C, const TRect& Outer, const TBorderFrameSetup& F) {
    const TColor FC = AdjustColorLightness(F.FlatColor, F.FlatAdjustment);
    const TSides S = F.Sides;
    TRect R = Outer;
    // Status frames put the shadow colour on the upper-left so they look sunken, and popup frames
    // put the highlight there; both are BevelWidth pixels deep.
    auto StatusOrPopup = [&](TFrameStyleEx Style, TRect Rect) {
        return Style == fsStatus ? DrawFrameBevel(C, Rect, F.Shadow, F.Highlight, S, F.BevelWidth)
                                 : DrawFrameBevel(C, Rect, F.Highlight, F.Shadow, S, F.BevelWidth);
    };
    // When a band or an inner frame follows, the rounded outer frame's second ring takes the
    // border colour so it joins them; otherwise it takes the control colour.
    const bool Banded = F.BorderWidth > 0 || F.Inner != fsNone;
    switch (F.Outer) {
        case fsFlat: R = DrawFrameBevel(C, R, FC, FC, S, 1); break;
        case fsFlatBold: R = DrawFrameBevel(C, R, FC, FC, S, 2); break;
        case fsFlatRounded: {
            TRect Inside = R;
            // The first ring is painted in the parent colour so the cut corners of the rounded
            // frame show the parent, and it is skipped when transparent.
            if (!F.Transparent) Inside = DrawFrameBevel(C, Inside, F.ParentColor, F.ParentColor, S, 1);
            const TColor Band = Banded ? F.BorderColor : F.Color;
            if (!F.Transparent || Banded)
                Inside = DrawFrameBevel(C, Inside, Band, Band, S, 1);
            else
                Inside = Shrink(Inside, S, 1);
            // The rounded outline is drawn last, over the rings, on the original outer rectangle.
            DrawRoundedFrame(C, R, FC, S);
            R = Inside;
            break;
        }
        case fsStatus:
        case fsPopup: R = StatusOrPopup(F.Outer, R); break;
        default: R = DrawFrameStyleBorder(C, R, F.Outer, S); break;
    }
    // BorderWidth 0 or less draws no band and leaves R unchanged.
    if (F.BorderWidth > 0) R = DrawFrameBevel(C, R, F.BorderColor, F.BorderColor, S, F.BorderWidth);
    switch (F.Inner) {
        case fsFlat:
            if (F.ProgressBarMode) {
                // Without its corner pixels, so the frame looks rounded.
                if (S.Contains(sdLeft)) Line(C, R.left, R.top + 1, R.left, R.bottom - 1, FC);
                if (S.Contains(sdTop)) Line(C, R.left + 1, R.top, R.right - 1, R.top, FC);
                if (S.Contains(sdRight)) Line(C, R.right - 1, R.top + 1, R.right - 1, R.bottom - 1, FC);
                if (S.Contains(sdBottom)) Line(C, R.left + 1, R.bottom - 1, R.right - 1, R.bottom - 1, FC);
                // The inside still shrinks by one on each drawn side, just as a full one-pixel
                // frame would.
                R = Shrink(R, S, 1);
            } else {
                R = DrawFrameBevel(C, R, FC, FC, S, 1);
            }
            break;
        case fsFlatBold: R = DrawFrameBevel(C, R, FC, FC, S, 2); break;
        case fsFlatRounded: {
            const TRect Start = R;
            // When transparent only one ring, in the border colour, is painted, so the inside
            // shrinks by one pixel instead of two.
            if (!F.Transparent) R = DrawFrameBevel(C, R, F.BorderColor, F.BorderColor, S, 1);
            const TColor Second = F.Transparent ? F.BorderColor : F.Color;
            R = DrawFrameBevel(C, R, Second, Second, S, 1);
            // The outline is drawn over the rings from the rectangle saved before them.
            DrawRoundedFrame(C, Start, FC, S);
            break;
        }
        case fsStatus:
        case fsPopup: R = StatusOrPopup(F.Inner, R); break;
        default: R = DrawFrameStyleBorder(C, R, F.Inner, S); break;
    }
    return R;
}

// ---- Gradients ------------------------------------------------------------------
namespace {
// Count colours from A to B, both ends exact, in 16.16 fixed point per channel.
std::vector<COLORREF> Ramp(COLORREF A, COLORREF B, int Count) {
    // A Count of zero or less still yields one entry, and Steps stays at least 1 to avoid dividing
    // by zero.
    std::vector<COLORREF> Out(static_cast<size_t>(std::max(Count, 1)));
    const int Steps = std::max(Count - 1, 1);
    const int64_t A0[3] = {GetRValue(A), GetGValue(A), GetBValue(A)};
    const int64_t B0[3] = {GetRValue(B), GetGValue(B), GetBValue(B)};
    int64_t Step[3];
    // Per-channel step in 16.16 fixed point. For 0 to 255 with Count 3 the step is 8355840, so
    // entry 1 is (8355840+32768)>>16 = 128 and entry 2 is 255; the 0x8000 rounds to nearest.
    for (int K = 0; K < 3; ++K) Step[K] = (B0[K] - A0[K]) * 65536 / Steps;
    for (int I = 0; I < static_cast<int>(Out.size()); ++I) {
        int V[3];
        for (int K = 0; K < 3; ++K)
            V[K] = static_cast<int>(std::clamp<int64_t>((A0[K] * 65536 + I * Step[K] + 0x8000) >> 16, 0, 255));
        Out[static_cast<size_t>(I)] = RGB(V[0], V[1], V[2]);
    }
    return Out;
}

// The box directions are filled by distance to the nearest edge rather than along one axis.
bool IsBox(TGradientDirection D) {
    return D == gdHorizontalBox || D == gdVerticalBox || D == gdSquareBox || D == gdBigSquareBox;
}
}  // namespace

// The stop colour comes before the start colour in the parameters. An empty or inverted rectangle
// draws nothing.
void DrawGradientRect(TCanvas& C, const TRect& R, TGradientDirection Direction, TColor StopColor, TColor StartColor) {
    const int W = R.right - R.left, H = R.bottom - R.top;
    if (W <= 0 || H <= 0) return;
    const COLORREF Start = static_cast<COLORREF>(ColorToRGB(StartColor)) & 0xFFFFFF;
    const COLORREF Stop = static_cast<COLORREF>(ColorToRGB(StopColor)) & 0xFFFFFF;
    // The whole gradient is built in an off-screen 32-bit bitmap and copied to the canvas in one
    // Draw call.
    TBitmap Bmp(W, H, pf32bit);
    // Writes one pixel as blue, green, red, then a zero fourth byte, which is the byte order of a
    // 32-bit scan line.
    auto Put = [&](int X, int Y, COLORREF Col) {
        auto* Row = static_cast<uint8_t*>(Bmp.ScanLine(Y));
        Row[X * 4 + 0] = GetBValue(Col);
        Row[X * 4 + 1] = GetGValue(Col);
        Row[X * 4 + 2] = GetRValue(Col);
        Row[X * 4 + 3] = 0;
    };
    // Box and diagonal fills with equal colours, and boxes too small (width under 5 or height 4 or
    // less), are filled solid with the start colour.
    const bool Plain = (Start == Stop && (IsBox(Direction) || Direction == gdDiagonalUp || Direction == gdDiagonalDown)) ||
                       (IsBox(Direction) && (W < 5 || H <= 4));
    if (Plain) {
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) Put(X, Y, Start);
    } else {
        switch (Direction) {
            case gdHorizontalEnd: {
                // Bands run along rows: row 0 gets the start colour and the last row the stop
                // colour.
                auto Ramped = Ramp(Start, Stop, H);
                for (int Y = 0; Y < H; ++Y)
                    for (int X = 0; X < W; ++X) Put(X, Y, Ramped[Y]);
                break;
            }
            case gdVerticalEnd: {
                auto Ramped = Ramp(Start, Stop, W);
                for (int Y = 0; Y < H; ++Y)
                    for (int X = 0; X < W; ++X) Put(X, Y, Ramped[X]);
                break;
            }
            case gdHorizontalCenter: {
                // Mirrored about the middle: with H 5 the ramp has 3 entries and rows 0 to 4 use
                // entries 0,1,2,1,0, so the edges take the start colour and the centre the stop
                // colour.
                auto Ramped = Ramp(Start, Stop, (H + 1) / 2);
                for (int Y = 0; Y < H; ++Y)
                    for (int X = 0; X < W; ++X) Put(X, Y, Ramped[std::min(Y, H - 1 - Y)]);
                break;
            }
            case gdVerticalCenter: {
                auto Ramped = Ramp(Start, Stop, (W + 1) / 2);
                for (int Y = 0; Y < H; ++Y)
                    for (int X = 0; X < W; ++X) Put(X, Y, Ramped[std::min(X, W - 1 - X)]);
                break;
            }
            case gdDiagonalUp:
            case gdDiagonalDown: {
                const int Length = static_cast<int>(std::sqrt(double(W) * W + double(H) * H)) + 1;
                auto Ramped = Ramp(Start, Stop, Length);
                // Norm equals the value of X*W + Yd*H at the far corner (W-1, H-1), so T runs from
                // 0 at the start corner to 1 at the opposite one; a 1×1 rectangle has Norm 0 and
                // takes the start colour.
                const double Norm = double(W) * (W - 1) + double(H) * (H - 1);
                for (int Y = 0; Y < H; ++Y) {
                    // The up direction flips rows so the gradient starts at the bottom-left
                    // instead of the top-left.
                    const int Yd = Direction == gdDiagonalUp ? H - 1 - Y : Y;
                    for (int X = 0; X < W; ++X) {
                        const double T = Norm > 0 ? (double(X) * W + double(Yd) * H) / Norm : 0;
                        Put(X, Y, Ramped[std::clamp(static_cast<int>(std::lround(T * (Length - 1))), 0, Length - 1)]);
                    }
                }
                break;
            }
            default: {
                // Rings from the edge inward to the centre figure.
                const double DX = Direction == gdSquareBox || Direction == gdVerticalBox ? W / 2.0 : W / 4.0;
                const double DY = Direction == gdSquareBox || Direction == gdHorizontalBox ? H / 2.0 : H / 4.0;
                const int N = static_cast<int>(std::max(DX, DY)) + 1;
                auto Ramped = Ramp(Start, Stop, N);
                for (int Y = 0; Y < H; ++Y)
                    for (int X = 0; X < W; ++X) {
                        // Example: a 20×20 square box gives DX and DY of 10 and N of 11; pixel
                        // (5,12) has FX 0.5 and FY 0.7, so F is 0.5 and it takes ramp entry 5.
                        const double FX = std::min(X, W - 1 - X) / DX, FY = std::min(Y, H - 1 - Y) / DY;
                        const double F = std::min({FX, FY, 1.0});
                        Put(X, Y, Ramped[std::clamp(static_cast<int>(F * (N - 1) + 0.5), 0, N - 1)]);
                    }
                break;
            }
        }
    }
    C.Draw(R.left, R.top, Bmp);
}

// Swaps row Y with row H-1-Y through a one-row buffer; the middle row of an odd height stays where
// it is.
void FlipBitmapVertically(TBitmap& Bitmap) {
    const int H = Bitmap.Height(), Bytes = Bitmap.RowBytes();
    if (H < 2 || Bytes <= 0) return;
    std::vector<uint8_t> Copy(static_cast<size_t>(Bytes));
    for (int Y = 0; Y < H / 2; ++Y) {
        auto* A = static_cast<uint8_t*>(Bitmap.ScanLine(Y));
        auto* B = static_cast<uint8_t*>(Bitmap.ScanLine(H - 1 - Y));
        std::memcpy(Copy.data(), A, Copy.size());
        std::memcpy(A, B, Copy.size());
        std::memcpy(B, Copy.data(), Copy.size());
    }
}

// Does nothing without a parent or when the parent has no window handle yet.
void PaintParentIntoDC(TControl& Control, HDC DC, bool InvalidateParent) {
    TWinControl* Parent = Control.Parent();
    if (!Parent || !Parent->HandleAllocated()) return;
    PaintParentBackground(Control, DC, {.Route = TParentRoute::Window});
    // The parent is invalidated only on request, and never when it is a TCustomControl or a
    // TCustomForm.
    if (InvalidateParent && !dynamic_cast<TCustomControl*>(Parent) && !dynamic_cast<TCustomForm*>(Parent))
        Parent->Invalidate();
}

// Only direct children that implement IGpTransparentControl and report themselves transparent are
// invalidated; nested children are not visited.
void InvalidateTransparentChildren(TWinControl& Panel) {
    for (int I = 0; I < Panel.ControlCount(); ++I) {
        TControl* C = Panel.Controls(I);
        auto* T = dynamic_cast<IGpTransparentControl*>(C);
        if (T && T->IsTransparent()) C->Invalidate();
    }
}

// GDI takes escapement and orientation in tenths of a degree, hence Angle*10, and weight 700 or
// 400 for bold or normal; the caller owns the returned font handle and must delete it.
HFONT CreateRotatedFontHandle(TFont& Font, int Angle) {
    const TFontStyles S = Font.Style();
    return CreateFontA(Font.Height(), 0, Angle * 10, Angle * 10, S.Contains(fsBold) ? 700 : 400,
                       S.Contains(fsItalic), S.Contains(fsUnderline), S.Contains(fsStrikeOut), Font.Charset(),
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       Font.Pitch() == fpFixed ? FIXED_PITCH : Font.Pitch() == fpVariable ? VARIABLE_PITCH
                                                                                           : DEFAULT_PITCH,
                       Font.Name().c_str());
}
