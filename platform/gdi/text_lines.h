// Lines of text as ExtTextOutW lays them out, for the controls that place a
// caret or a selection on them, and for tests and diagnostics.
#pragma once

#include "platform/gdi/gdi.h"

// A cluster of a line as ExtTextOutW lays it out (for carets, selections and
// hit tests): code units [Start, End) of the text, pixels [Left, Right) from
// the line's left end, and whether its run reads right to left.
struct GdiLineCluster {
    int Start, End;
    int Left, Right;
    BOOL RightToLeft;
};
// The clusters of Text in the DC's font, left to right as drawn (Options as
// ExtTextOutW takes them). Fills at most Max of them and answers how many
// there are, or -1.
int GdiLineClusters(HDC Dc, LPCWSTR Text, int Count, UINT Options, GdiLineCluster* Out, int Max);
// How a line of Text is drawn in the DC's font, as DrawText spaces its lines:
// its width, its height (the largest ascent plus the largest descent of the
// faces its glyphs come from, never less than the font's tmHeight) and where
// its baseline lies below its top (Ascent, at least the font's tmAscent).
// ExtTextOutW puts the baseline tmAscent below its y: a line drawn Ascent -
// tmAscent lower fits its box. FALSE without a font.
BOOL GdiLineExtent(HDC Dc, LPCWSTR Text, int Count, UINT Options, SIZE* Size, int* Ascent);
// The next place after Pos (Forward) or before it where a caret may stop: the
// nearest grapheme cluster boundary of Text (a base with its marks, a surrogate
// pair, an emoji sequence and CR LF are stepped over whole). Pos itself at the
// ends.
int GdiCaretStop(LPCWSTR Text, int Count, int Pos, BOOL Forward);

// Where Text may be cut, as DrawText's word wrap cuts it: for each code unit
// and one past the last, GDI_CUT_CLUSTER where a grapheme cluster starts and
// GDI_CUT_LINE where a line may break (ICU's line-break opportunities: after
// spaces, between ideographs, between Thai words). Fills at most Max entries
// and answers Count + 1.
enum : BYTE { GDI_CUT_CLUSTER = 1, GDI_CUT_LINE = 2 };
int GdiTextCuts(LPCWSTR Text, int Count, BYTE* Out, int Max);

// How many lines have been shaped and ordered since the start (a line drawn
// or measured again is found kept).
long GdiLinesLaidOut();
