// The user-side drawing helpers: DrawEdge, DrawFocusRect, DrawFrameControl
// and DrawText, drawn in the classic look with the system colours.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/gdi_private.h"

using namespace gdi;

namespace {

// Colours are passed through the target's MapColor before the solid fill, so the glyph and bevel
// helpers below can hand over plain system colours.
void Fill(TTarget& T, RECT R, COLORREF C) { FillRectSolid(T, R, T.MapColor(C)); }

// One ring of a bevel: top and left in Light, then bottom and right in Dark,
// so the top-right and bottom-left corners take the dark colour.
void Ring(TTarget& T, RECT& R, UINT Flags, COLORREF Light, COLORREF Dark) {
    // An empty or inverted rectangle draws nothing and is not shrunk, so the rings after it and a
    // BF_MIDDLE fill also find nothing left.
    if (R.right <= R.left || R.bottom <= R.top) return;
    // The order matters: with all four sides flagged, the right edge is drawn after the top edge
    // in Dark, so the top-right pixel ends dark, and likewise at the bottom-left.
    if (Flags & BF_TOP) Fill(T, {R.left, R.top, R.right, R.top + 1}, Light);
    if (Flags & BF_LEFT) Fill(T, {R.left, R.top, R.left + 1, R.bottom}, Light);
    if (Flags & BF_BOTTOM) Fill(T, {R.left, R.bottom - 1, R.right, R.bottom}, Dark);
    if (Flags & BF_RIGHT) Fill(T, {R.right - 1, R.top, R.right, R.bottom}, Dark);
    // Each flagged side moves in by one pixel, so the next ring and the middle fill lie inside
    // this one. For example, {0,0,10,10} with BF_RECT becomes {1,1,9,9}.
    if (Flags & BF_LEFT) ++R.left;
    if (Flags & BF_TOP) ++R.top;
    if (Flags & BF_RIGHT) --R.right;
    if (Flags & BF_BOTTOM) --R.bottom;
}

// The line has N pixels, the shorter side, starting at the left edge. With Up set for 4x4, it
// covers (0,3), (1,2), (2,1), (3,0). Otherwise it runs from the top-left downwards.
void Diagonal(TTarget& T, RECT R, UINT Flags, COLORREF C) {
    // A one-pixel diagonal across the square at the corner the flags name.
    int N = std::min(R.right - R.left, R.bottom - R.top);
    // Up is chosen when the flags name top and right together, or bottom and left together. Any
    // other set draws the falling diagonal.
    bool Up = (Flags & (BF_TOP | BF_RIGHT)) == (BF_TOP | BF_RIGHT) || (Flags & (BF_BOTTOM | BF_LEFT)) == (BF_BOTTOM | BF_LEFT);
    for (int I = 0; I < N; ++I) {
        int X = R.left + I, Y = Up ? R.bottom - 1 - I : R.top + I;
        Fill(T, {X, Y, X + 1, Y + 1}, C);
    }
}

// Dev is in device pixels and is shrunk by one pixel per ring drawn. Callers that need the full
// rectangle afterwards pass a copy. The answer is always TRUE.
BOOL EdgeOnTarget(TTarget& T, RECT& Dev, UINT Edge, UINT Flags) {
    COLORREF OuterLight, OuterDark, InnerLight, InnerDark;
    bool Outer = (Edge & BDR_OUTER) != 0, Inner = (Edge & BDR_INNER) != 0;
    // BF_MONO is tested before BF_FLAT, so with both set the mono colours win. Neither path reads
    // the raised or sunken bits.
    if (Flags & BF_MONO) {
        OuterLight = OuterDark = GdiSysColor(COLOR_WINDOWFRAME);
        InnerLight = InnerDark = GdiSysColor(COLOR_WINDOW);
    } else if (Flags & BF_FLAT) {
        OuterLight = OuterDark = GdiSysColor(COLOR_BTNSHADOW);
        InnerLight = InnerDark = GdiSysColor(COLOR_BTNFACE);
    } else {
        bool Soft = (Flags & BF_SOFT) != 0;
        // Without the raised bit the sunken colours are used, which swaps light and dark. BF_SOFT
        // only changes which shade the light side takes.
        if (Edge & BDR_RAISEDOUTER) {
            OuterLight = GdiSysColor(Soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
            OuterDark = GdiSysColor(COLOR_3DDKSHADOW);
        } else {
            OuterLight = GdiSysColor(Soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW);
            OuterDark = GdiSysColor(COLOR_BTNHIGHLIGHT);
        }
        if (Edge & BDR_RAISEDINNER) {
            InnerLight = GdiSysColor(Soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT);
            InnerDark = GdiSysColor(COLOR_BTNSHADOW);
        } else {
            InnerLight = GdiSysColor(Soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
            InnerDark = GdiSysColor(COLOR_3DLIGHT);
        }
    }
    // A diagonal edge draws only the outer line, in the dark colour when BF_TOP is set. It leaves
    // Dev unshrunk and does no middle fill.
    if (Flags & BF_DIAGONAL) {
        if (Outer) Diagonal(T, Dev, Flags, (Flags & BF_TOP) ? OuterDark : OuterLight);
        return TRUE;
    }
    // The outer ring goes first, so the inner ring lands one pixel inside it.
    if (Outer) Ring(T, Dev, Flags, OuterLight, OuterDark);
    if (Inner) Ring(T, Dev, Flags, InnerLight, InnerDark);
    // The middle is filled only when the rings left some area. It takes the window colour under
    // BF_MONO and the button face otherwise.
    if ((Flags & BF_MIDDLE) && Dev.right > Dev.left && Dev.bottom > Dev.top)
        Fill(T, Dev, GdiSysColor((Flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
    return TRUE;
}

// A small picture: each letter a colour from the legend, '.' left alone.
void Picture(TTarget& T, int X, int Y, const std::vector<const char*>& Rows,
             const std::vector<std::pair<char, COLORREF>>& Legend) {
    // Each row is read up to its terminating NUL. A character matches every legend entry with the
    // same letter, so a letter missing from the legend, such as '.', leaves its pixel untouched.
    for (size_t Ry = 0; Ry < Rows.size(); ++Ry)
        for (int Rx = 0; Rows[Ry][Rx]; ++Rx)
            for (auto& [Ch, C] : Legend)
                if (Rows[Ry][Rx] == Ch) Fill(T, {X + Rx, Y + static_cast<int>(Ry), X + Rx + 1, Y + static_cast<int>(Ry) + 1}, C);
}

// A 7x7 picture drawn with the single letter '#'. Its callers centre it using that size of 7.
const std::vector<const char*> CheckGlyph = {"......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#...."};

// A 12x12 picture whose six letters take the colours given at each call. DrawFrameControl centres
// it vertically by its 12 rows.
const std::vector<const char*> RadioGlyph = {
    "....SSSS....", "..SSDDDDSS..", ".SDDWWWWDDL.", ".SDWWWWWWLH.", "SDWWWddWWWLH", "SDWWddddWWLH",
    "SDWWddddWWLH", "SDWWWddWWWLH", ".SDWWWWWWLH.", ".HLLWWWWLLH.", "..HHLLLLHH..", "....HHHH....",
};

enum class TArrow { Up, Down, Left, Right };

// A solid triangle centred on R, whose rows widen by two pixels each. For a 16-pixel square, H =
// (16+1)/4 = 4 rows of widths 1, 3, 5 and 7. Up starts H/2 = 2 rows above the centre, so the tip
// points up.
void ArrowGlyph(TTarget& T, RECT R, TArrow Dir, COLORREF C) {
    int S = std::min(R.right - R.left, R.bottom - R.top);
    int H = std::max(1, (S + 1) / 4);
    int Cx = (R.left + R.right) / 2, Cy = (R.top + R.bottom) / 2;
    for (int I = 0; I < H; ++I) {
        switch (Dir) {
            case TArrow::Up: Fill(T, {Cx - I, Cy - H / 2 + I, Cx + I + 1, Cy - H / 2 + I + 1}, C); break;
            case TArrow::Down: Fill(T, {Cx - I, Cy + (H - 1) / 2 - I, Cx + I + 1, Cy + (H - 1) / 2 - I + 1}, C); break;
            case TArrow::Left: Fill(T, {Cx - H / 2 + I, Cy - I, Cx - H / 2 + I + 1, Cy + I + 1}, C); break;
            case TArrow::Right: Fill(T, {Cx + (H - 1) / 2 - I, Cy - I, Cx + (H - 1) / 2 - I + 1, Cy + I + 1}, C); break;
        }
    }
}

// Draws Draw(colour, offset) embossed when inactive, plainly otherwise.
template <class F>
void GlyphState(UINT State, COLORREF Normal, F&& Draw) {
    // The highlight copy is drawn one pixel down and right first, then the shadow copy over it at
    // no offset. Reversing the order would hide the shadow under the highlight.
    if (State & DFCS_INACTIVE) {
        Draw(GdiSysColor(COLOR_BTNHIGHLIGHT), 1);
        Draw(GdiSysColor(COLOR_BTNSHADOW), 0);
    } else {
        Draw(Normal, 0);
    }
}

// BF_MIDDLE fills the face, and Dev ends shrunk by the rings, so DFCS_ADJUSTRECT can hand the
// inside back. Flat wins over pushed, and pushed over the soft raised look.
void PushButton(TTarget& T, RECT& Dev, UINT State) {
    if (State & DFCS_FLAT)
        EdgeOnTarget(T, Dev, BDR_OUTER, BF_RECT | BF_FLAT | BF_MIDDLE);
    else if (State & (DFCS_PUSHED | DFCS_CHECKED))
        EdgeOnTarget(T, Dev, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
    else
        EdgeOnTarget(T, Dev, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT);
}

// The glyph fills a square of S pixels, at least 4, centred in R and moved by Off for the embossed
// copy. For 16x14: S = max(4, 14-6) = 8, X = left+4, Y = top+3.
void CaptionGlyph(TTarget& T, RECT R, UINT Kind, COLORREF C, int Off) {
    int W = R.right - R.left, H = R.bottom - R.top;
    int S = std::max(4, std::min(W, H) - 6);
    int X = R.left + (W - S) / 2 + Off, Y = R.top + (H - S) / 2 + Off;
    switch (Kind) {
        // Two strokes two pixels wide, one falling and one rising, each with one row per pixel of
        // S.
        case DFCS_CAPTIONCLOSE:
            for (int I = 0; I < S; ++I) {
                Fill(T, {X + I, Y + I, X + I + 2, Y + I + 1}, C);
                Fill(T, {X + S - 2 - I, Y + I, X + S - I, Y + I + 1}, C);
            }
            break;
        // A bar two pixels tall along the bottom of the square, S-2 pixels wide.
        case DFCS_CAPTIONMIN: Fill(T, {X, Y + S - 2, X + S - 2, Y + S}, C); break;
        // A box outline whose top edge is two pixels thick.
        case DFCS_CAPTIONMAX:
            Fill(T, {X, Y, X + S, Y + 2}, C);
            Fill(T, {X, Y, X + 1, Y + S}, C);
            Fill(T, {X + S - 1, Y, X + S, Y + S}, C);
            Fill(T, {X, Y + S - 1, X + S, Y + S}, C);
            break;
        case DFCS_CAPTIONRESTORE: {
            // Two smaller boxes, each two thirds of S: one at the top-right, then one at the
            // bottom-left drawn over it.
            int B = S * 2 / 3;
            auto Box = [&](int Bx, int By) {
                Fill(T, {Bx, By, Bx + B, By + 2}, C);
                Fill(T, {Bx, By, Bx + 1, By + B}, C);
                Fill(T, {Bx + B - 1, By, Bx + B, By + B}, C);
                Fill(T, {Bx, By + B - 1, Bx + B, By + B}, C);
            };
            Box(X + S - B, Y);
            Box(X, Y + S - B);
            break;
        }
        case DFCS_CAPTIONHELP:
            // An 8-row, 6-column picture centred on the square.
            Picture(T, X + S / 2 - 3, Y + S / 2 - 4, {".####.", "##..##", "....##", "...##.", "..##..", "..##..", "......", "..##.."},
                    {{'#', C}});
            break;
        // Other kinds leave only the button face drawn by the caller.
        default: break;
    }
}

}  // namespace

// Rect is in the DC's coordinates. T.Dx and T.Dy move it to the device, and the shrunk rectangle
// is moved back before BF_ADJUST writes it out.
BOOL DrawEdge(HDC Dc, RECT* Rect, UINT Edge, UINT Flags) {
    TTarget T;
    if (!Rect || !T.Begin(Dc)) return FALSE;
    RECT Dev{Rect->left + T.Dx, Rect->top + T.Dy, Rect->right + T.Dx, Rect->bottom + T.Dy};
    EdgeOnTarget(T, Dev, Edge, Flags);
    if (Flags & BF_ADJUST) *Rect = {Dev.left - T.Dx, Dev.top - T.Dy, Dev.right - T.Dx, Dev.bottom - T.Dy};
    return TRUE;
}

BOOL DrawFocusRect(HDC Dc, const RECT* Rect) {
    TTarget T;
    if (!Rect || !T.Begin(Dc)) return FALSE;
    RECT R{Rect->left + T.Dx, Rect->top + T.Dy, Rect->right + T.Dx, Rect->bottom + T.Dy};
    // An empty rectangle is not an error and draws nothing.
    if (R.right <= R.left || R.bottom <= R.top) return TRUE;
    // Every other pixel of the frame inverted: drawing it twice removes it.
    auto Dot = [&](int X, int Y) {
        // Only pixels with an even X+Y are inverted, which makes the dotted pattern. Pixels that
        // T.Visible rejects are skipped. T.Touch is called before the surface row is written
        // directly.
        if (((X + Y) & 1) || !T.Visible(X, Y)) return;
        T.Touch({X, Y, X + 1, Y + 1});
        uint32_t& P = T.Surf->Row(Y)[X];
        // The colour bits are inverted and the top byte is cleared, so a second pass over the same
        // pixels restores their colour.
        P = ~P & 0x00FFFFFFu;
    };
    for (int X = R.left; X < R.right; ++X) {
        Dot(X, R.top);
        // For a one-pixel-tall rectangle, the bottom row is the top row. Without this test, each
        // pixel would be inverted twice and nothing would show.
        if (R.bottom - 1 > R.top) Dot(X, R.bottom - 1);
    }
    // The side columns skip the top and bottom rows, which are already inverted. Inverting a
    // corner twice would erase it.
    for (int Y = R.top + 1; Y < R.bottom - 1; ++Y) {
        Dot(R.left, Y);
        if (R.right - 1 > R.left) Dot(R.right - 1, Y);
    }
    return TRUE;
}

// Kind is the low byte of State. Push moves the arrow and caption glyphs one pixel down and right
// while pressed.
BOOL DrawFrameControl(HDC Dc, RECT* Rect, UINT Type, UINT State) {
    TTarget T;
    if (!Rect || !T.Begin(Dc)) return FALSE;
    RECT Dev{Rect->left + T.Dx, Rect->top + T.Dy, Rect->right + T.Dx, Rect->bottom + T.Dy};
    UINT Kind = State & 0xFF;
    int Push = (State & DFCS_PUSHED) ? 1 : 0;
    switch (Type) {
        case DFC_BUTTON: {
            // A push button is tested before the radio bits, and anything matching neither is
            // drawn as a check box.
            if (Kind & DFCS_BUTTONPUSH) {
                PushButton(T, Dev, State);
                if (State & DFCS_ADJUSTRECT) *Rect = {Dev.left - T.Dx, Dev.top - T.Dy, Dev.right - T.Dx, Dev.bottom - T.Dy};
                return TRUE;
            }
            if (Kind & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOMASK | DFCS_BUTTONRADIOIMAGE)) {
                // The radio picture sits at the left edge, centred vertically by its 12 rows. A
                // rectangle shorter than 12 pixels starts it above Dev.top.
                int X = Dev.left, Y = Dev.top + (Dev.bottom - Dev.top - 12) / 2;
                if (Kind & DFCS_BUTTONRADIOMASK) {
                    // The mask draws every letter in black and leaves '.' pixels as they were.
                    Picture(T, X, Y, RadioGlyph, {{'S', 0}, {'D', 0}, {'W', 0}, {'d', 0}, {'L', 0}, {'H', 0}});
                    return TRUE;
                }
                COLORREF Face = GdiSysColor((State & (DFCS_INACTIVE | DFCS_PUSHED)) ? COLOR_BTNFACE : COLOR_WINDOW);
                // An unchecked button draws its dot in the face colour, so the dot does not show.
                COLORREF Dot = (State & DFCS_CHECKED) ? GdiSysColor((State & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT) : Face;
                Picture(T, X, Y, RadioGlyph,
                        {{'S', GdiSysColor(COLOR_BTNSHADOW)}, {'D', GdiSysColor(COLOR_3DDKSHADOW)}, {'W', Face},
                         {'d', Dot}, {'L', GdiSysColor(COLOR_3DLIGHT)}, {'H', GdiSysColor(COLOR_BTNHIGHLIGHT)}});
                return TRUE;
            }
            // Check box: a 13-pixel sunken square with the classic tick.
            int S = std::min(13, static_cast<int>(std::min(Dev.right - Dev.left, Dev.bottom - Dev.top)));
            RECT Box{Dev.left, Dev.top + (Dev.bottom - Dev.top - S) / 2, 0, 0};
            Box.right = Box.left + S;
            Box.bottom = Box.top + S;
            // The edge shrinks Box by its rings: two for EDGE_SUNKEN, one for the flat border. The
            // fill and the tick then use the inside.
            if (State & DFCS_FLAT)
                EdgeOnTarget(T, Box, BDR_OUTER, BF_RECT | BF_FLAT);
            else
                EdgeOnTarget(T, Box, EDGE_SUNKEN, BF_RECT);
            Fill(T, Box, GdiSysColor((State & (DFCS_INACTIVE | DFCS_PUSHED)) ? COLOR_BTNFACE : COLOR_WINDOW));
            if (State & DFCS_CHECKED) {
                // Grey text is used when inactive. Otherwise a three-state box ticks in the button
                // shadow and a plain check box in the window text colour.
                COLORREF Tick = GdiSysColor((State & DFCS_INACTIVE) ? COLOR_GRAYTEXT
                                            : (Kind & DFCS_BUTTON3STATE) ? COLOR_BTNSHADOW
                                                                          : COLOR_WINDOWTEXT);
                // The 7x7 tick is centred in the shrunk box. A 13-pixel box leaves 9 inside, so
                // the tick starts one pixel in.
                Picture(T, Box.left + (Box.right - Box.left - 7) / 2, Box.top + (Box.bottom - Box.top - 7) / 2,
                        CheckGlyph, {{'#', Tick}});
            }
            return TRUE;
        }
        case DFC_SCROLL: {
            // The size grip has no bevel. Only the face and the ridges are drawn.
            if (Kind == DFCS_SCROLLSIZEGRIP || Kind == DFCS_SCROLLSIZEGRIPRIGHT) {
                Fill(T, Dev, GdiSysColor(COLOR_BTNFACE));
                // Diagonal ridges toward the bottom-right corner: one light line, two dark.
                int N = std::min(Dev.right - Dev.left, Dev.bottom - Dev.top);
                for (int Y = Dev.bottom - N; Y < Dev.bottom; ++Y)
                    for (int X = Dev.right - N; X < Dev.right; ++X) {
                        // U is the pixel's distance from the bottom-right corner, counted along
                        // the anti-diagonal. U = 0 and U >= N-1 stay plain. For N = 12, U = 1, 5,
                        // 9 are light, U = 2, 3, 6, 7, 10 are dark, and U = 4, 8 are face.
                        int U = (Dev.right - 1 - X) + (Dev.bottom - 1 - Y);
                        if (U < 1 || U >= N - 1) continue;
                        int K = U % 4;
                        if (K == 1) Fill(T, {X, Y, X + 1, Y + 1}, GdiSysColor(COLOR_BTNHIGHLIGHT));
                        if (K == 2 || K == 3) Fill(T, {X, Y, X + 1, Y + 1}, GdiSysColor(COLOR_BTNSHADOW));
                    }
                return TRUE;
            }
            // The bevel shrinks a copy, so the arrow is still centred on the whole Dev.
            RECT Face = Dev;
            if (State & DFCS_FLAT)
                EdgeOnTarget(T, Face, BDR_OUTER, BF_RECT | BF_FLAT | BF_MIDDLE);
            else if (State & DFCS_PUSHED)
                EdgeOnTarget(T, Face, BDR_OUTER, BF_RECT | BF_FLAT | BF_MIDDLE);
            else
                EdgeOnTarget(T, Face, EDGE_RAISED, BF_RECT | BF_MIDDLE);
            // Any kind other than up, left or right draws a down arrow.
            TArrow Dir = Kind == DFCS_SCROLLUP     ? TArrow::Up
                         : Kind == DFCS_SCROLLLEFT  ? TArrow::Left
                         : Kind == DFCS_SCROLLRIGHT ? TArrow::Right
                                                    : TArrow::Down;
            // The arrow rectangle moves by Push for a pressed button and by Off for the embossed
            // copy.
            GlyphState(State, GdiSysColor(COLOR_BTNTEXT), [&](COLORREF C, int Off) {
                RECT G{Dev.left + Push + Off, Dev.top + Push + Off, Dev.right + Push + Off, Dev.bottom + Push + Off};
                ArrowGlyph(T, G, Dir, C);
            });
            return TRUE;
        }
        case DFC_CAPTION: {
            // The glyph is placed on the whole Dev, shifted only by Push. CaptionGlyph adds Off
            // itself.
            RECT Face = Dev;
            if (State & DFCS_PUSHED)
                EdgeOnTarget(T, Face, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
            else
                EdgeOnTarget(T, Face, EDGE_RAISED, BF_RECT | BF_MIDDLE);
            GlyphState(State, GdiSysColor(COLOR_BTNTEXT), [&](COLORREF C, int Off) {
                RECT G{Dev.left + Push, Dev.top + Push, Dev.right + Push, Dev.bottom + Push};
                CaptionGlyph(T, G, Kind, C, Off);
            });
            return TRUE;
        }
        case DFC_MENU:
        case DFC_POPUPMENU: {
            // Menu glyphs are masks: black on white.
            Fill(T, Dev, RGB(255, 255, 255));
            int W = Dev.right - Dev.left, H = Dev.bottom - Dev.top;
            if (Kind == DFCS_MENUCHECK) {
                Picture(T, Dev.left + (W - 7) / 2, Dev.top + (H - 7) / 2, CheckGlyph, {{'#', 0}});
            } else if (Kind == DFCS_MENUBULLET) {
                Picture(T, Dev.left + (W - 4) / 2, Dev.top + (H - 4) / 2, {".##.", "####", "####", ".##."}, {{'#', 0}});
            } else {
                // DFCS_MENUARROWRIGHT draws the arrow pointing left, and every other kind points
                // right. The glyph spans the whole Dev with no push offset.
                ArrowGlyph(T, Dev, Kind == DFCS_MENUARROWRIGHT ? TArrow::Left : TArrow::Right, 0);
            }
            return TRUE;
        }
        // An unknown control type draws nothing.
        default: return FALSE;
    }
}

// ---- DrawText -------------------------------------------------------------------------

namespace {

// Marks are indexes into Text after the prefixes were removed, in the order they appear.
struct TLine {
    std::u16string Text;        // visible characters
    std::vector<size_t> Marks;  // indexes of characters underlined by '&'
};

// Splits off '&' prefixes: "&&" is one '&', "&x" underlines x.
TLine StripPrefix(const std::u16string& S, bool Process) {
    TLine L;
    // Without prefix processing, every '&' is kept as text and nothing is underlined.
    if (!Process) {
        L.Text = S;
        return L;
    }
    for (size_t I = 0; I < S.size(); ++I) {
        if (S[I] == u'&') {
            // "&&" gives one '&' and no underline.
            if (I + 1 < S.size() && S[I + 1] == u'&') {
                L.Text.push_back(u'&');
                ++I;
                continue;
            }
            // The mark records where the next character will land. For "Save &As" the text becomes
            // "Save As" with mark 5. A lone '&' at the very end is dropped with no mark.
            if (I + 1 < S.size()) L.Marks.push_back(L.Text.size());
            continue;
        }
        L.Text.push_back(S[I]);
    }
    return L;
}

struct TMeasure {
    HDC Dc;
    int Tab;  // pixels, 0 without DT_EXPANDTABS
    bool Rtl;  // lines read right to left (DT_RTLREADING)
    // The width of the first Count code units; with Tm, also how tall the
    // line is drawn (its tallest face's ascent and descent, at least the
    // font's) and where its baseline lies below its top.
    int Width(const std::u16string& S, size_t Count, const TEXTMETRICW* Tm = nullptr, int* Ascent = nullptr,
              int* Height = nullptr) const {
        // Above and Below start at the font's ascent and descent when Tm is given, so the line is
        // never reported smaller than the font.
        int X = 0, Above = Tm ? Tm->tmAscent : 0, Below = Tm ? Tm->tmDescent : 0;
        size_t Start = 0;
        // A Count past the end is clamped to the string.
        Count = std::min(Count, S.size());
        for (size_t I = 0; I <= Count; ++I) {
            // Text is measured in pieces split at tabs (only when tab stops are on), and once more
            // for the final piece at Count.
            if (I == Count || (Tab > 0 && S[I] == u'\t')) {
                SIZE Sz{0, 0};
                int PieceAbove = 0;
                if (I > Start &&
                    TextExtent(Dc, std::u16string_view(S).substr(Start, I - Start), Rtl, &Sz, &PieceAbove)) {
                    Above = std::max(Above, PieceAbove);
                    // Below is the piece's height minus its ascent. The largest found over all
                    // pieces is kept.
                    Below = std::max(Below, static_cast<int>(Sz.cy) - PieceAbove);
                }
                X += Sz.cx;
                // A tab moves X to the next multiple of Tab strictly beyond it. With Tab 32, X =
                // 40 goes to 64, and X = 64 goes to 96. So Width(S, Start) just after a tab gives
                // that stop.
                if (I < Count) X = (X / Tab + 1) * Tab;
                Start = I + 1;
            }
        }
        if (Ascent) *Ascent = Above;
        if (Height) *Height = Above + Below;
        return X;
    }
    int Width(const std::u16string& S) const { return Width(S, S.size()); }
};

const std::u16string Ellipsis = u"...";

// A line of DrawText laid out once: how wide any part of it is, from the
// advances of its clusters, and where it may be cut (whole grapheme clusters
// of its layout). The cuts are asked for only once the line does not fit.
// Ellipses and wrapping choose their cuts from these; only the line finally
// drawn is laid out again.
struct TCutLine {
    // Only a reference to the text is kept, so the TCutLine must not outlive the string it was
    // made from.
    const std::u16string& S;
    int Tab;                       // pixels, 0 without tab stops
    bool Tabbed = false;           // holds a tab that goes to a stop
    std::vector<uint8_t> Starts;   // where the layout's clusters start
    std::vector<uint8_t> Cuts;     // TextBoundaries at those starts, once FindCuts is called
    std::vector<int32_t> Advance;  // 26.6, on each cluster's first code unit
    std::vector<int64_t> Before;   // 26.6, the advances before each code unit
    TCutLine(const std::u16string& Text, const TMeasure& M) : S(Text), Tab(M.Tab) {
        TLineClusters C;
        // If the clusters cannot be measured, every advance is zero and every position is a
        // cluster start. Every width is then 0 and every cut is allowed.
        if (!MeasureClusters(M.Dc, S, M.Rtl, C)) {
            C.Advance.assign(S.size(), 0);
            C.Starts.assign(S.size() + 1, 1);
        }
        Starts = std::move(C.Starts);
        Advance = std::move(C.Advance);
        // Before holds prefix sums in 26.6. Advances of 640 and 640 give 0, 640, 1280, so any
        // span's width is one subtraction.
        Before.assign(S.size() + 1, 0);
        for (size_t I = 0; I < S.size(); ++I) {
            Before[I + 1] = Before[I] + Advance[I];
            // A tab counts only when tab stops are on. Otherwise it is measured as an ordinary
            // character.
            Tabbed = Tabbed || (Tab > 0 && S[I] == u'\t');
        }
    }
    // The boundaries are looked up once, and not until a line overflows. Cluster and Break read
    // Cuts, so they need this call first.
    void FindCuts() {
        if (!Cuts.empty()) return;
        Cuts = TextBoundaries(S);
        // A text boundary inside one of the layout's clusters, such as within a ligature, is
        // cleared. No cut can then split what is drawn as one piece.
        for (size_t I = 0; I <= S.size(); ++I)
            if (!Starts[I]) Cuts[I] = 0;
    }
    // Pixels from From to To as drawn from a line starting at From.
    int Width(size_t From, size_t To) const {
        // Without tab stops, the span is the difference of prefix sums rounded to whole pixels.
        // 1000 in 26.6 becomes (1000+32)>>6 = 16.
        if (!Tabbed) return static_cast<int>((Before[To] - Before[From] + 32) >> 6);
        int64_t X = 0;
        for (size_t I = From; I < To; ++I)
            X = S[I] == u'\t' ? ((((X + 32) >> 6) / Tab + 1) * Tab) * 64 : X + Advance[I];
        return static_cast<int>((X + 32) >> 6);
    }
    bool Cluster(size_t I) const { return Cuts[I] & CutCluster; }
    bool Break(size_t I) const { return Cuts[I] & CutLine; }
};

// The last place before N where the line may be cut.
size_t CutBefore(const TCutLine& C, size_t N) {
    // This steps back over non-boundaries and answers 0 when no earlier cut exists.
    while (N > 0 && !C.Cluster(--N)) {}
    return N;
}

void EndEllipsis(TLine& L, const TMeasure& M, int Max, bool Word) {
    TCutLine C(L.Text, M);
    size_t N = L.Text.size();
    // A line that fits is left untouched, without looking up its cuts.
    if (C.Width(0, N) <= Max) return;
    C.FindCuts();
    const int Dots = M.Width(Ellipsis);
    while (N > 0 && (!C.Cluster(N) || C.Width(0, N) + Dots > Max)) --N;
    // With word ellipsis, N moves back to a line-break opportunity and then drops trailing spaces.
    // If no break exists before N, the cluster cut stays.
    if (Word) {
        // Back to where a line could break (after a space, between ideographs).
        size_t B = N;
        while (B > 0 && !C.Break(B)) --B;
        while (B > 0 && L.Text[B - 1] == u' ') --B;
        if (B > 0) N = B;
    }
    // The kept part laid out alone can join or space differently.
    while (N > 0 && M.Width(L.Text.substr(0, N) + Ellipsis) > Max) N = CutBefore(C, N);
    // N can reach 0, which leaves only "...". Marks at or past N are dropped because their
    // characters are gone.
    L.Text = L.Text.substr(0, N) + Ellipsis;
    L.Marks.erase(std::remove_if(L.Marks.begin(), L.Marks.end(), [&](size_t I) { return I >= N; }), L.Marks.end());
}

// "..." in the middle: as much of the line's start and of its end (a name's
// extension) as fits, about half the room each, cut between clusters.
void MiddleEllipsis(TLine& L, const TMeasure& M, const TCutLine& C, int Max) {
    const size_t Len = L.Text.size();
    // Room can be negative when Max is narrower than the dots. Head and Tail then both stay at the
    // ends, and only "..." remains.
    const int Room = Max - M.Width(Ellipsis);
    size_t Head = 0, Tail = Len;
    // The start takes what fits in half the room, the end the rest.
    for (size_t N = 1; N <= Len; ++N)
        if (C.Cluster(N) && C.Width(0, N) <= Room / 2) Head = N;
    // Tail descends towards Head and is overwritten at each boundary that still fits, so it ends
    // at the smallest fitting Tail. That keeps as much of the end as the room left by the head
    // allows.
    for (size_t T = Len; T-- > Head;)
        if (C.Cluster(T) && C.Width(0, Head) + C.Width(T, Len) <= Room) Tail = T;
    // The kept parts laid out together can join or space differently.
    auto Shown = [&] { return L.Text.substr(0, Head) + Ellipsis + L.Text.substr(Tail); };
    while ((Head > 0 || Tail < Len) && M.Width(Shown()) > Max) {
        // Each pass shrinks the wider of the two kept parts by one cluster. The head is cut back,
        // or the tail start moves forward to the next boundary. The loop stops once both are
        // empty.
        if (Head > 0 && (Tail == Len || C.Width(0, Head) >= C.Width(Tail, Len)))
            Head = CutBefore(C, Head);
        else
            while (++Tail < Len && !C.Cluster(Tail)) {}
    }
    L.Text = Shown();
    // Marks are cleared because the kept characters no longer sit at their old indexes.
    L.Marks.clear();
}

void PathEllipsis(TLine& L, const TMeasure& M, int Max) {
    TCutLine C(L.Text, M);
    const size_t Len = L.Text.size();
    if (C.Width(0, Len) <= Max) return;
    C.FindCuts();
    // The last '\' or '/' starts the tail that is kept. The separator itself is part of that tail.
    size_t Sep = L.Text.find_last_of(u"\\/");
    // Keep the last component and shorten what comes before it; a line
    // without one, or whose last one alone does not fit, loses its middle.
    const int Fixed = Sep == std::u16string::npos ? Max + 1 : M.Width(Ellipsis) + C.Width(Sep, Len);
    if (Fixed > Max) {
        MiddleEllipsis(L, M, C, Max);
        return;
    }
    std::u16string Tail = L.Text.substr(Sep);
    size_t N = Sep;
    while (N > 0 && (!C.Cluster(N) || C.Width(0, N) + Fixed > Max)) --N;
    while (N > 0 && M.Width(L.Text.substr(0, N) + Ellipsis + Tail) > Max) N = CutBefore(C, N);
    L.Text = L.Text.substr(0, N) + Ellipsis + Tail;
    L.Marks.clear();
    // If even an empty head leaves the result too wide, the whole result gets an ellipsis at its
    // end.
    if (M.Width(L.Text) > Max) EndEllipsis(L, M, Max, /*Word=*/false);
}

// Lines break where the text allows (after spaces, between ideographs, between
// Thai words); a word wider than the line goes whole on a line of its own, or
// with BreakWords is cut between clusters, at least one per line.
std::vector<TLine> WrapLine(const TLine& In, const TMeasure& M, int Max, bool BreakWords) {
    std::vector<TLine> Out;
    const std::u16string& S = In.Text;
    const size_t N = S.size();
    TCutLine C(S, M);
    // Trailing spaces are not counted when a line's width is tested, and they are not drawn.
    auto TrimEnd = [&](size_t From, size_t To) {
        while (To > From && S[To - 1] == u' ') --To;
        return To;
    };
    if (C.Width(0, TrimEnd(0, N)) <= Max) {
        // One line, as the loop below would find it, without asking where it may break.
        TLine L = In;
        // Marks that fell in the trimmed spaces are removed.
        L.Text.resize(TrimEnd(0, N));
        L.Marks.erase(std::remove_if(L.Marks.begin(), L.Marks.end(), [&](size_t I) { return I >= L.Text.size(); }),
                      L.Marks.end());
        return {L};
    }
    C.FindCuts();
    size_t Start = 0;
    do {
        size_t End = Start;
        // The loop is greedy: it takes the furthest break opportunity whose trimmed piece fits. It
        // stops at the first one that does not, because later ones only add width.
        for (size_t B = Start + 1; B <= N; ++B) {
            if (!C.Break(B)) continue;
            if (C.Width(Start, TrimEnd(Start, B)) > Max) break;
            End = B;
        }
        // When nothing fits, the next word goes whole up to its break or the text's end. End is
        // then always past Start, so the loop advances.
        if (End == Start) {
            size_t Word = Start + 1;
            while (Word < N && !C.Break(Word)) ++Word;
            End = std::min(Word, N);
            if (BreakWords) {
                size_t Cut = Start;
                for (size_t B = Start + 1; B <= End; ++B) {
                    if (!C.Cluster(B)) continue;
                    // The first cluster is taken even when it is wider than Max. Later clusters
                    // are added only while the trimmed piece still fits.
                    if (Cut > Start && C.Width(Start, TrimEnd(Start, B)) > Max) break;
                    Cut = B;
                }
                End = Cut;
            }
        }
        TLine L;
        L.Text = S.substr(Start, TrimEnd(Start, End) - Start);
        // Marks are rebased to the line's start. Marks on characters outside the kept text are
        // dropped.
        for (size_t Mk : In.Marks)
            if (Mk >= Start && Mk < Start + L.Text.size()) L.Marks.push_back(Mk - Start);
        Out.push_back(L);
        Start = End;
        while (Start < N && S[Start] == u' ') ++Start;
    } while (Start < N);
    return Out;
}

int DrawTextCore(HDC Dc, std::u16string Text, RECT* Rect, UINT Format, DRAWTEXTPARAMS* Params) {
    // Nothing is drawn when Rect is null, the DC is not found, or its metrics cannot be read. Each
    // of these answers 0.
    if (!Rect || !FindDC(Dc)) return 0;
    int TabChars = 8;
    if (Format & DT_TABSTOP) {
        // Bits 8 to 15 give the tab width in characters. They are cleared so the later tests do
        // not read them as format flags. A nonzero iTabLength in Params overrides them.
        TabChars = static_cast<int>((Format >> 8) & 0xFF);
        Format &= ~0xFF00u;
    }
    if (Params && Params->iTabLength > 0) TabChars = Params->iTabLength;
    int LeftMargin = Params ? Params->iLeftMargin : 0, RightMargin = Params ? Params->iRightMargin : 0;
    RECT Box{Rect->left + LeftMargin, Rect->top, Rect->right - RightMargin, Rect->bottom};
    TEXTMETRICW Tm;
    if (!GetTextMetricsW(Dc, &Tm)) return 0;
    bool Rtl = (Format & DT_RTLREADING) != 0;
    // A tab stop is the tab length times the font's average character width, at least one
    // character. Eight characters at 7 pixels give 56. Without DT_EXPANDTABS, Tab is 0.
    TMeasure M{Dc, (Format & DT_EXPANDTABS) ? std::max(1, TabChars) * Tm.tmAveCharWidth : 0, Rtl};
    int LineH = Tm.tmHeight + ((Format & DT_EXTERNALLEADING) ? Tm.tmExternalLeading : 0);
    // A box narrower than its margins leaves a width of 0 rather than a negative one.
    int MaxW = std::max(0, static_cast<int>(Box.right - Box.left));
    bool Single = (Format & DT_SINGLELINE) != 0;
    bool Prefix = !(Format & DT_NOPREFIX);

    std::vector<std::u16string> Paragraphs;
    if (Single) {
        Paragraphs.push_back(Text);
    } else {
        std::u16string Cur;
        for (size_t I = 0; I < Text.size(); ++I) {
            // CR, LF and CR LF each end a paragraph once. "a\r\n\r\nb" gives "a", "" and "b". A
            // single line keeps its breaks as text.
            if (Text[I] == u'\r' || Text[I] == u'\n') {
                Paragraphs.push_back(Cur);
                Cur.clear();
                if (Text[I] == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') ++I;
            } else {
                Cur.push_back(Text[I]);
            }
        }
        Paragraphs.push_back(Cur);
    }
    std::vector<TLine> Lines;
    for (const std::u16string& P : Paragraphs) {
        TLine L = StripPrefix(P, Prefix);
        // DT_EDITCONTROL lets a word wider than the line be cut between clusters.
        if ((Format & DT_WORDBREAK) && !Single) {
            for (TLine& W : WrapLine(L, M, MaxW, (Format & DT_EDITCONTROL) != 0)) Lines.push_back(W);
        } else {
            Lines.push_back(L);
        }
    }
    // Ellipses are applied to each line after wrapping. DT_PATH_ELLIPSIS takes priority over the
    // end and word forms.
    for (TLine& L : Lines) {
        if (Format & DT_PATH_ELLIPSIS)
            PathEllipsis(L, M, MaxW);
        else if (Format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))
            EndEllipsis(L, M, MaxW, (Format & DT_WORD_ELLIPSIS) != 0);
    }
    int Widest = 0, Height = 0;
    std::vector<int> Heights, Ascents;  // per line
    for (const TLine& L : Lines) {
        int Ascent = 0, Tall = 0;
        Widest = std::max(Widest, M.Width(L.Text, L.Text.size(), &Tm, &Ascent, &Tall));
        // A line's height is its tallest extent plus any external leading, so a fallback face
        // taller than the font makes its line taller.
        Heights.push_back(Tall + LineH - Tm.tmHeight);
        Ascents.push_back(Ascent);
        Height += Heights.back();
    }
    // The whole converted text is reported as drawn, even when lines were shortened.
    if (Params) Params->uiLengthDrawn = static_cast<UINT>(Text.size());
    if (Format & DT_CALCRECT) {
        // Wrapped text keeps the given width unless a word is wider; otherwise the text's width.
        LONG Right = Rect->left + LeftMargin + Widest + RightMargin;
        bool Wrapped = (Format & DT_WORDBREAK) && !Single && Lines.size() > 1;
        // A single unwrapped line, or text that fitted on one line, sets the right edge to its own
        // width. Wrapped text can only widen the rectangle.
        Rect->right = Wrapped ? std::max(Rect->right, Right) : Right;
        Rect->bottom = Rect->top + Height;
        return Height;
    }
    int Y = Box.top;
    // Vertical centring and bottom alignment apply only to a single line. A block taller than the
    // box starts above its top.
    if (Single && (Format & DT_VCENTER))
        Y = Box.top + (Box.bottom - Box.top - Height) / 2;
    else if (Single && (Format & DT_BOTTOM))
        Y = Box.bottom - Height;
    // TA_TOP makes each line's y its top. The caller's alignment is restored before returning.
    UINT OldAlign = SetTextAlign(Dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    bool Clip = !(Format & DT_NOCLIP);
    UINT Options = (Clip ? ETO_CLIPPED : 0) | (Rtl ? ETO_RTLREADING : 0);
    // The brush for the underlines takes the text colour once and is deleted after all lines are
    // drawn.
    HBRUSH Ink = CreateSolidBrush(GetTextColor(Dc));
    int FirstY = Y;
    for (size_t Li = 0; Li < Lines.size(); ++Li) {
        const TLine& L = Lines[Li];
        // ExtTextOutW puts the baseline the font's ascent below Top: lower
        // for a line with taller glyphs, so they are not cut off at the top.
        const int Top = Y + Ascents[Li] - Tm.tmAscent;
        int W = M.Width(L.Text);
        int X = Box.left;
        if (Format & DT_CENTER)
            X = Box.left + (MaxW - W) / 2;
        else if (Format & DT_RIGHT)
            X = Box.right - W;
        // DT_PREFIXONLY skips the text and draws only the underlines.
        if (!(Format & DT_PREFIXONLY)) {
            // Runs between tabs go to their tab stops.
            size_t Start = 0;
            for (size_t I = 0; I <= L.Text.size(); ++I) {
                if (I == L.Text.size() || (M.Tab > 0 && L.Text[I] == u'\t')) {
                    // Each run between tabs starts at the width of the text before it. That width
                    // includes the tab's jump to its stop, so each run lands on its stop.
                    if (I > Start)
                        ExtTextOutW(Dc, X + M.Width(L.Text, Start), Top, Options, &Box, L.Text.data() + Start,
                                    static_cast<UINT>(I - Start), /*Dx=*/nullptr);
                    Start = I + 1;
                }
            }
        }
        if (!(Format & DT_HIDEPREFIX))
            for (size_t Mk : L.Marks) {
                // Under the cluster of the marked character where its run draws it.
                size_t From = 0, To = L.Text.size();
                // With tab stops, the mark is located inside its own run between tabs, because
                // each run is laid out alone.
                if (M.Tab > 0) {
                    size_t Before = L.Text.rfind(u'\t', Mk);
                    From = Before == std::u16string::npos ? 0 : Before + 1;
                    To = std::min(L.Text.find(u'\t', Mk), L.Text.size());
                }
                int Ux, Uw, A, B;
                // The marked character is found in its run's clusters first. Otherwise the
                // underline spans the width difference of the prefixes before and after it.
                if (From <= Mk && Mk < To &&
                    TextClusterSpan(Dc, std::u16string_view(L.Text).substr(From, To - From), Mk - From, Rtl, A, B)) {
                    Ux = X + M.Width(L.Text, From) + A;
                    Uw = B - A;
                } else {
                    Ux = X + M.Width(L.Text, Mk);
                    Uw = M.Width(L.Text, Mk + 1) - M.Width(L.Text, Mk);
                }
                // The underline is one pixel tall and one pixel below the baseline.
                RECT U{Ux, Top + Tm.tmAscent + 1, Ux + Uw, Top + Tm.tmAscent + 2};
                if (Clip) IntersectRect(&U, &U, &Box);
                if (!IsRectEmpty(&U)) FillRect(Dc, &U, Ink);
            }
        Y += Heights[Li];
    }
    DeleteObject(Ink);
    SetTextAlign(Dc, OldAlign);
    // A vertically placed single line answers the bottom of the text measured from the box top.
    // For a box 0 to 100 with Height 20 centred, that is 40 + 20 = 60.
    return (Single && (Format & (DT_VCENTER | DT_BOTTOM))) ? FirstY - Box.top + Height : Height;
}

std::u16string FromA(LPCSTR Text, int Count) {
    // Null text becomes an empty string, so DrawTextCore still runs and measures nothing. Any
    // negative Count is passed as -1.
    if (!Text) return {};
    return Utf8ToUtf16(Text, Count < 0 ? -1 : Count);
}

std::u16string FromW(LPCWSTR Text, int Count) {
    if (!Text) return {};
    // A negative Count reads up to the terminating NUL.
    if (Count < 0) return std::u16string(Text);
    return std::u16string(Text, static_cast<size_t>(Count));
}

}  // namespace

int DrawTextA(HDC Dc, LPCSTR Text, int Count, RECT* Rect, UINT Format) {
    return DrawTextCore(Dc, FromA(Text, Count), Rect, Format, /*Params=*/nullptr);
}

// Params is null, so there are no margins and the tab length comes only from the format.
int DrawTextW(HDC Dc, LPCWSTR Text, int Count, RECT* Rect, UINT Format) {
    return DrawTextCore(Dc, FromW(Text, Count), Rect, Format, /*Params=*/nullptr);
}

int DrawTextExA(HDC Dc, LPSTR Text, int Count, RECT* Rect, UINT Format, DRAWTEXTPARAMS* Params) {
    // The shortened text is not written back (DT_MODIFYSTRING): callers keep their buffer as given.
    return DrawTextCore(Dc, FromA(Text, Count), Rect, Format & ~static_cast<UINT>(DT_MODIFYSTRING), Params);
}

int DrawTextExW(HDC Dc, LPWSTR Text, int Count, RECT* Rect, UINT Format, DRAWTEXTPARAMS* Params) {
    // DT_MODIFYSTRING is removed here as in the A form, so the caller's buffer stays as given.
    return DrawTextCore(Dc, FromW(Text, Count), Rect, Format & ~static_cast<UINT>(DT_MODIFYSTRING), Params);
}
