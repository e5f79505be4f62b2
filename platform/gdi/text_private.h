// Inside the drawing layer's text files only (text.cpp, text_layout.cpp): the
// FreeType faces with their glyphs, and lines laid out for drawing. Nothing
// outside platform/gdi includes this header.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gdi/gdi_private.h"

struct hb_font_t;

namespace gdi {

struct TGlyph {
    int Advance = 0;       // pixels along the baseline
    FT_Vector Step{0, 0};  // rotated faces: the advance as a 26.6 vector, y up
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Coverage;  // 0..255, Width x Height
    std::vector<uint32_t> Color;    // colour faces: premultiplied 0xAARRGGBB, Width x Height (Coverage is empty)
    const struct TFontFace* From = nullptr;  // the face of the chain it was drawn from
};

struct TShaperRelease {
    void operator()(hb_font_t* Font) const;
};

struct TFontFace {
    FT_Face Face = nullptr;
    std::string File;
    bool Mono = true;
    bool SynthBold = false;
    bool SynthItalic = false;
    bool Rotated = false;  // a non-zero escapement
    double Angle = 0;      // radians, counter-clockwise
    // Faces of bitmap strikes only (colour emoji): the strike chosen and the
    // scale from it to the requested size, as a fraction.
    bool Strikes = false;
    int StrikeNum = 1, StrikeDen = 1;
    int Ppem = 12, XPpem = 12;
    TEXTMETRICW Tm{};
    int UnderlinePos = 1;  // below the baseline
    int UnderlineThick = 1;
    int StrikePos = 3;  // above the baseline
    // The fallback chain is made when a character the face lacks is first
    // drawn or measured: most text never needs it, and each face of it costs a
    // fontconfig match and a FreeType face. Made for the font the face was
    // opened for (its size and style).
    LOGFONTW Log{};
    bool Bold = false, Italic = false;
    bool ChainSet = false;
    std::vector<std::shared_ptr<TFontFace>> Fallbacks;  // in the order they are tried
    std::unordered_map<uint32_t, TGlyph> Glyphs;        // by character, from this face or its chain
    std::unordered_map<uint32_t, TGlyph> Indexed;       // by glyph index of this face (shaped text)
    std::unique_ptr<hb_font_t, TShaperRelease> Shaper;  // made on the first shaped run
    ~TFontFace() {
        Shaper.reset();
        if (Face) FT_Done_Face(Face);
    }
};

// Guards the faces, their glyphs and the laid-out lines.
std::mutex& FontLock();
// The following need FontLock held.
void SetChain(TFontFace& F);
const TGlyph& GlyphOf(TFontFace& F, uint32_t Code);   // the character, from F or its chain
TFontFace& DrawingFace(TFontFace& F, uint32_t Code);  // the face of the chain GlyphOf draws Code from
const TGlyph& GlyphAt(TFontFace& F, uint32_t Index);  // glyph Index of F itself
FT_Int32 LoadFlags(const TFontFace& F);

// ---- Lines laid out (text_layout.cpp) ------------------------------------------------
//
// Text that needs neither shaping nor reordering is drawn and measured one
// character after another as it always was; the rest is split into runs of
// one direction, script and face, shaped, and put in visual order.

// False when every character of Text draws as itself from left to right in a
// left-to-right line: Latin, Greek, Cyrillic, CJK, symbols and punctuation
// without combining marks, right-to-left letters, format characters or
// characters beyond the basic plane.
bool NeedsLayout(std::u16string_view Text);

// A glyph of a cluster: offsets in 26.6 pixels from the cluster's left end on
// the baseline (Y grows downwards).
struct TPlacedGlyph {
    const TGlyph* Glyph = nullptr;
    int32_t X = 0;
    int32_t Y = 0;
    const TFontFace* Face = nullptr;  // the face and glyph index it comes from
    uint32_t Index = 0;
};

// The smallest unit of text that is drawn, measured and cut whole: one
// character, or a base with its marks, a conjunct, a ligature, an emoji
// sequence. Clusters are kept in visual order, left to right.
struct TCluster {
    uint32_t Start = 0;  // code units [Start, End) of the text
    uint32_t End = 0;
    int32_t Width = 0;   // 26.6 pixels, without the DC's character extra
    uint32_t First = 0;  // its glyphs in TLayout::Glyphs
    uint32_t Count = 0;
    bool Rtl = false;  // in a run read right to left
};

struct TLayout {
    std::shared_ptr<TFontFace> Face;  // keeps the faces the glyphs belong to
    std::vector<TCluster> Clusters;   // visual order
    std::vector<TPlacedGlyph> Glyphs;
    // Pixels above and below the baseline: the largest of the faces its
    // glyphs come from (a fallback face may be taller than Face).
    int Ascent = 0, Descent = 0;
};

// Text laid out in Face (with its chain), in a paragraph read left to right
// or right to left. Kept per face, direction and text, so a repaint does not
// shape again. Needs FontLock held, also while the glyphs are read.
std::shared_ptr<const TLayout> LayOut(const std::shared_ptr<TFontFace>& Face, std::u16string_view Text,
                                      bool RightToLeft);
void ReleaseLayouts();
// How many lines LayOut has laid out (not found kept) since the start.
long LinesLaidOut();

// Where each cluster lies along the line, in pixels from the line's left end,
// with Extra pixels after each cluster (the DC's character extra) or, with Dx,
// the caller's advances per code unit summed over each cluster; in 26.6
// pixels. Lefts has one entry per cluster and one more for the line's right end.
void ClusterLefts(const TLayout& L, int Extra, const INT* Dx, std::vector<int>& Lefts);

}  // namespace gdi
