// Lines of text in every script: the Unicode bidirectional algorithm (FriBidi)
// splits a line into directional runs, each run is split by script, shaped
// with HarfBuzz over the FreeType faces the fonts opened, and the runs are put
// in visual order. A cluster the face cannot draw is shaped again with the
// next face of the face's fallback chain, so a base and its marks, a conjunct
// or an emoji sequence always come from one face.
#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>
#include <functional>
#include <list>
#include <span>

#include "platform/gdi/text_private.h"
#include "platform/rtl/shared_library.h"

namespace gdi {

namespace {

// The shaping and bidi calls, reached through the libraries opened when a
// line first needs them: plain text, and so the program's start, goes
// without them and what they pull in.
#define TESSARO_SHAPING_CALLS(X)                 \
    X(Hb, hb_buffer_add_utf16)                   \
    X(Hb, hb_buffer_clear_contents)              \
    X(Hb, hb_buffer_create)                      \
    X(Hb, hb_buffer_get_glyph_infos)             \
    X(Hb, hb_buffer_get_glyph_positions)         \
    X(Hb, hb_buffer_set_cluster_level)           \
    X(Hb, hb_buffer_set_direction)               \
    X(Hb, hb_buffer_set_flags)                   \
    X(Hb, hb_buffer_set_language)                \
    X(Hb, hb_buffer_set_script)                  \
    X(Hb, hb_face_destroy)                       \
    X(Hb, hb_font_create)                        \
    X(Hb, hb_font_destroy)                       \
    X(Hb, hb_font_get_glyph_h_advance)           \
    X(Hb, hb_font_set_scale)                     \
    X(Hb, hb_language_from_string)               \
    X(Hb, hb_ft_face_create_referenced)          \
    X(Hb, hb_ft_font_create_referenced)          \
    X(Hb, hb_ft_font_set_load_flags)             \
    X(Hb, hb_shape)                              \
    X(Hb, hb_unicode_funcs_get_default)          \
    X(Hb, hb_unicode_script)                     \
    X(Bidi, fribidi_get_bidi_types)              \
    X(Bidi, fribidi_get_bracket_types)           \
    X(Bidi, fribidi_get_mirror_char)             \
    X(Bidi, fribidi_get_par_embedding_levels_ex) \
    X(Bidi, fribidi_reorder_line)

struct TShapingCalls {
#define TESSARO_SHAPING_FIELD(Library, Name) decltype(&::Name) Name = nullptr;
    TESSARO_SHAPING_CALLS(TESSARO_SHAPING_FIELD)
#undef TESSARO_SHAPING_FIELD
};

// Null when a library or an entry is missing (the reason went to the standard
// error stream once): lines are then drawn one character after another.
const TShapingCalls* LoadShapingCalls() {
    static auto* Hb = new TSharedLibrary("text shaping", TESSARO_SONAME_HARFBUZZ);
    static auto* Bidi = new TSharedLibrary("bidirectional text", TESSARO_SONAME_FRIBIDI);
    static TShapingCalls Calls;
    bool Ok = Hb->Open() && Bidi->Open();
#define TESSARO_SHAPING_BIND(Library, Name) Ok = Ok && Library->Bind(Calls.Name, #Name);
    TESSARO_SHAPING_CALLS(TESSARO_SHAPING_BIND)
#undef TESSARO_SHAPING_BIND
    if (!Ok) {
        Hb->ReportError();
        Bidi->ReportError();
        return nullptr;
    }
    return &Calls;
}

const TShapingCalls* ShapingCalls() {
    static const TShapingCalls* Calls = LoadShapingCalls();
    return Calls;
}

// Only used once ShapingCalls has found the calls.
const TShapingCalls& Sh() { return *ShapingCalls(); }

}  // namespace

void TShaperRelease::operator()(hb_font_t* Font) const { Sh().hb_font_destroy(Font); }

namespace {

// ---- Characters that need the layout ------------------------------------------------

// Blocks of the basic plane whose characters are combining marks, letters of
// right-to-left or shaped scripts, conjoining jamo, format and bidi controls,
// variation selectors, or surrogates.
constexpr std::pair<char16_t, char16_t> LaidOutRanges[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0590, 0x08FF}, {0x0900, 0x0DFF}, {0x0E00, 0x0FFF}, {0x1000, 0x109F},
    {0x1100, 0x11FF}, {0x135D, 0x135F}, {0x1700, 0x18AF}, {0x1900, 0x1AFF}, {0x1B00, 0x1CFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F}, {0x20D0, 0x20FF}, {0x2CEF, 0x2CF1}, {0x2D7F, 0x2D7F},
    {0x2DE0, 0x2DFF}, {0x302A, 0x302F}, {0x3099, 0x309A}, {0xA66F, 0xA67F}, {0xA69E, 0xA69F}, {0xA6F0, 0xA6F1},
    {0xA800, 0xA82F}, {0xA840, 0xA8FF}, {0xA900, 0xA97F}, {0xA980, 0xAAFF}, {0xABC0, 0xABFF}, {0xD7B0, 0xDFFF},
    {0xFB1D, 0xFDFF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFE70, 0xFEFF}, {0xFFF9, 0xFFFB},
};

// Emoji of the basic plane shown as emoji by default: laid out, so that they
// come from the colour face.
constexpr std::pair<char16_t, char16_t> DefaultEmojiRanges[] = {
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},
    {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
    {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
    {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
};

// One bit per code unit, set for those above.
struct TLaidOutTable {
    std::array<uint64_t, 1024> Bits{};
    TLaidOutTable() {
        using TRanges = std::span<const std::pair<char16_t, char16_t>>;
        for (TRanges Ranges : {TRanges(LaidOutRanges), TRanges(DefaultEmojiRanges)})
            for (auto [Lo, Hi] : Ranges)
                for (uint32_t C = Lo; C <= Hi; ++C) Bits[C >> 6] |= uint64_t(1) << (C & 63);
    }
    bool Has(char16_t C) const { return (Bits[C >> 6] >> (C & 63)) & 1; }
};

const TLaidOutTable& LaidOut() {
    static const TLaidOutTable Table;
    return Table;
}

bool Plain(char16_t C) { return C < 0x0300 || !LaidOut().Has(C); }

// ---- Code points -----------------------------------------------------------------------

struct TCodePoints {
    std::vector<FriBidiChar> Codes;
    std::vector<uint32_t> Unit;  // first code unit of each, and the text's length after the last
};

TCodePoints Decode(std::u16string_view Text) {
    TCodePoints P;
    P.Codes.reserve(Text.size());
    P.Unit.reserve(Text.size() + 1);
    for (size_t I = 0; I < Text.size(); ++I) {
        P.Unit.push_back(static_cast<uint32_t>(I));
        uint32_t C = Text[I];
        if (C >= 0xD800 && C < 0xDC00 && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 && Text[I + 1] < 0xE000) {
            C = 0x10000 + ((C - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
            ++I;
        }
        P.Codes.push_back(C);
    }
    P.Unit.push_back(static_cast<uint32_t>(Text.size()));
    return P;
}

// ---- Shaping ---------------------------------------------------------------------------

hb_font_t* ShaperOf(TFontFace& F) {
    if (!F.Shaper) {
        hb_font_t* Font;
        if (F.Strikes) {
            // Bitmap strikes: positions from the font's own metrics at the requested size.
            hb_face_t* Face = Sh().hb_ft_face_create_referenced(F.Face);
            Font = Sh().hb_font_create(Face);
            Sh().hb_face_destroy(Face);
            Sh().hb_font_set_scale(Font, F.XPpem * 64, F.Ppem * 64);
        } else {
            // Outlines: advances hinted as the glyphs are drawn.
            Font = Sh().hb_ft_font_create_referenced(F.Face);
            Sh().hb_ft_font_set_load_flags(Font, LoadFlags(F));
        }
        F.Shaper.reset(Font);
    }
    return F.Shaper.get();
}

bool IsLatinLike(hb_script_t S) {
    return S == HB_SCRIPT_LATIN || S == HB_SCRIPT_GREEK || S == HB_SCRIPT_CYRILLIC || S == HB_SCRIPT_COMMON ||
           S == HB_SCRIPT_INHERITED;
}

// True when the characters [From, To) are an emoji to be shown as one: with
// the emoji presentation selector, or an emoji by default without the text one.
bool ShownAsEmoji(std::u16string_view Text, uint32_t From, uint32_t To) {
    bool Default = false;
    for (uint32_t I = From; I < To; ++I) {
        char16_t C = Text[I];
        if (C == 0xFE0F) return true;
        if (C == 0xFE0E) return false;
        if (I == From) {
            uint32_t Code = C;
            if (C >= 0xD800 && C < 0xDC00 && I + 1 < To && Text[I + 1] >= 0xDC00 && Text[I + 1] < 0xE000)
                Code = 0x10000 + ((C - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
            Default = Code >= 0x231A && EmojiPresentation(Code);
        }
    }
    return Default;
}

// A cluster while a run is shaped: its glyphs with offsets from its left end.
struct TRunCluster {
    uint32_t Start = 0, End = 0;
    int32_t Width = 0;
    bool Missing = false;  // a glyph the face lacks
    bool Emoji = false;    // shown as an emoji, from a face without colour
    std::vector<TPlacedGlyph> Glyphs;
};

using TRun = std::vector<TRunCluster>;  // visual order

// The language of the user's locale ("sr_RS.UTF-8" is Serbian), so that a
// face's forms for that language apply; null in the C locale.
hb_language_t UserLanguage() {
    static hb_language_t Language = [] {
        const char* Names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        for (const char* Name : Names) {
            const char* Value = std::getenv(Name);
            if (!Value || !*Value) continue;
            std::string Tag(Value);
            Tag = Tag.substr(0, Tag.find_first_of(".@"));
            if (Tag.empty() || Tag == "C" || Tag == "POSIX") return hb_language_t{};
            std::replace(Tag.begin(), Tag.end(), '_', '-');
            return Sh().hb_language_from_string(Tag.c_str(), static_cast<int>(Tag.size()));
        }
        return hb_language_t{};
    }();
    return Language;
}

hb_buffer_t* Buffer() {
    static hb_buffer_t* B = Sh().hb_buffer_create();  // used under FontLock only
    return B;
}

// Code units [From, To) of Text, one script and direction, shaped with
// Faces[K]; the clusters that face lacks shaped again with the faces after it.
TRun Shape(const std::vector<TFontFace*>& Faces, size_t K, std::u16string_view Text, uint32_t From, uint32_t To,
           hb_script_t Script, bool Rtl) {
    TFontFace& F = *Faces[K];
    hb_font_t* Font = ShaperOf(F);
    hb_buffer_t* Buf = Buffer();
    Sh().hb_buffer_clear_contents(Buf);
    Sh().hb_buffer_add_utf16(Buf, reinterpret_cast<const uint16_t*>(Text.data()), static_cast<int>(Text.size()), From,
                             static_cast<int>(To - From));
    Sh().hb_buffer_set_direction(Buf, Rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    Sh().hb_buffer_set_script(Buf, Script);
    Sh().hb_buffer_set_cluster_level(Buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    // The line is the paragraph: at its ends the shaper may treat text as
    // beginning or ending there (a mark with no base gets a dotted circle).
    unsigned Ends = (From == 0 ? HB_BUFFER_FLAG_BOT : 0) | (To == Text.size() ? HB_BUFFER_FLAG_EOT : 0);
    Sh().hb_buffer_set_flags(Buf, static_cast<hb_buffer_flags_t>(Ends));
    if (hb_language_t Language = UserLanguage()) Sh().hb_buffer_set_language(Buf, Language);
    // Latin, Greek and Cyrillic are drawn without kerning and ligatures
    // elsewhere (one glyph per character): shaped runs of them look the same.
    static const hb_feature_t Unkerned[] = {
        {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'a', 'l', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    bool Latin = IsLatinLike(Script);
    Sh().hb_shape(Font, Buf, Latin ? Unkerned : nullptr, Latin ? std::size(Unkerned) : 0);
    unsigned N = 0;
    const hb_glyph_info_t* Info = Sh().hb_buffer_get_glyph_infos(Buf, &N);
    const hb_glyph_position_t* Pos = Sh().hb_buffer_get_glyph_positions(Buf, &N);
    // Cluster ends: the next cluster's start in logical order.
    std::vector<uint32_t> Starts;
    Starts.reserve(N);
    for (unsigned I = 0; I < N; ++I) Starts.push_back(Info[I].cluster);
    std::sort(Starts.begin(), Starts.end());
    Starts.erase(std::unique(Starts.begin(), Starts.end()), Starts.end());
    auto EndOf = [&](uint32_t Start) {
        auto It = std::upper_bound(Starts.begin(), Starts.end(), Start);
        return It == Starts.end() ? To : *It;
    };
    TRun Run;
    for (unsigned I = 0; I < N; ++I) {
        if (Run.empty() || Run.back().Start != Info[I].cluster) {
            Run.emplace_back();
            Run.back().Start = Info[I].cluster;
            Run.back().End = EndOf(Info[I].cluster);
        }
        TRunCluster& C = Run.back();
        const TGlyph& G = GlyphAt(F, Info[I].codepoint);
        int32_t Advance = Pos[I].x_advance;
        // The glyph's own advance as drawn (hinted, with synthetic bold), plus
        // what the shaping added or took away (mark attachment, spacing).
        if (Advance != 0) Advance += G.Advance * 64 - Sh().hb_font_get_glyph_h_advance(Font, Info[I].codepoint);
        C.Glyphs.push_back({&G, C.Width + Pos[I].x_offset, -Pos[I].y_offset, &F, Info[I].codepoint});
        C.Width += Advance;
        if (Info[I].codepoint == 0) C.Missing = true;
    }
    if (K + 1 >= Faces.size()) return Run;
    // Emoji shown as emoji (a presentation selector, or emoji by default) come
    // from the colour face of the chain before any face drawing them in one colour.
    size_t Colour = Faces.size();
    if (!FT_HAS_COLOR(F.Face))
        for (size_t Q = K + 1; Q < Faces.size() && Colour == Faces.size(); ++Q)
            if (FT_HAS_COLOR(Faces[Q]->Face)) Colour = Q;
    if (Colour < Faces.size())
        for (TRunCluster& C : Run) C.Emoji = !C.Missing && ShownAsEmoji(Text, C.Start, C.End);
    // Blocks of clusters next to each other that this face lacks (or should not
    // draw): the next faces, or the colour face, try them.
    TRun Out;
    for (size_t I = 0; I < Run.size();) {
        if (!Run[I].Missing && !Run[I].Emoji) {
            Out.push_back(std::move(Run[I++]));
            continue;
        }
        const bool Emoji = Run[I].Emoji;
        size_t J = I;
        uint32_t Lo = Run[I].Start, Hi = Run[I].End;
        while (J < Run.size() && Run[J].Emoji == Emoji && (Run[J].Missing || Run[J].Emoji)) {
            Lo = std::min(Lo, Run[J].Start);
            Hi = std::max(Hi, Run[J].End);
            ++J;
        }
        TRun Again = Shape(Faces, Emoji ? Colour : K + 1, Text, Lo, Hi, Script, Rtl);
        bool Found = std::any_of(Again.begin(), Again.end(), [](const TRunCluster& C) { return !C.Missing; });
        if (Found)
            for (TRunCluster& C : Again) Out.push_back(std::move(C));
        else
            for (size_t Q = I; Q < J; ++Q) Out.push_back(std::move(Run[Q]));  // drawn as this face's missing glyph
        I = J;
    }
    return Out;
}

// A run drawn one character after another (no character of it needs
// shaping): in a right-to-left run from the last to the first, mirrored.
TRun Unshaped(TFontFace& Face, const TCodePoints& P, size_t From, size_t To, bool Rtl) {
    TRun Run;
    Run.reserve(To - From);
    for (size_t I = From; I < To; ++I) {
        FriBidiChar C = P.Codes[I];
        if (Rtl) Sh().fribidi_get_mirror_char(C, &C);
        const TGlyph& G = GlyphOf(Face, C);
        const TFontFace& From = DrawingFace(Face, C);
        TRunCluster R;
        R.Start = P.Unit[I];
        R.End = P.Unit[I + 1];
        R.Width = G.Advance * 64;
        R.Glyphs.push_back({&G, 0, 0, &From, FT_Get_Char_Index(From.Face, C)});
        Run.push_back(std::move(R));
    }
    if (Rtl) std::reverse(Run.begin(), Run.end());
    return Run;
}

// ---- Items ---------------------------------------------------------------------------

struct TItem {
    size_t From = 0, To = 0;  // code points
    FriBidiLevel Level = 0;
    hb_script_t Script = HB_SCRIPT_COMMON;
    bool Shaped = false;
};

std::vector<TItem> Itemize(const TCodePoints& P, std::vector<FriBidiLevel>& Levels, bool RightToLeft) {
    size_t N = P.Codes.size();
    std::vector<FriBidiCharType> Types(N);
    std::vector<FriBidiBracketType> Brackets(N);
    Sh().fribidi_get_bidi_types(P.Codes.data(), static_cast<FriBidiStrIndex>(N), Types.data());
    Sh().fribidi_get_bracket_types(P.Codes.data(), static_cast<FriBidiStrIndex>(N), Types.data(), Brackets.data());
    Levels.assign(N, RightToLeft ? 1 : 0);
    FriBidiParType Base = RightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    // Trailing white space takes the paragraph's level (the line is the
    // paragraph); without memory for that, the line reads in its direction.
    if (N && (Sh().fribidi_get_par_embedding_levels_ex(Types.data(), Brackets.data(), static_cast<FriBidiStrIndex>(N),
                                                       &Base, Levels.data()) == 0 ||
              Sh().fribidi_reorder_line(0, Types.data(), static_cast<FriBidiStrIndex>(N), 0, Base, Levels.data(),
                                        nullptr, nullptr) == 0))
        Levels.assign(N, RightToLeft ? 1 : 0);
    // Scripts: marks and common characters (spaces, digits, punctuation)
    // belong to the script before them, or at the start to the first one after.
    hb_unicode_funcs_t* U = Sh().hb_unicode_funcs_get_default();
    std::vector<hb_script_t> Scripts(N, HB_SCRIPT_COMMON);
    hb_script_t Current = HB_SCRIPT_COMMON;
    size_t FirstReal = N;
    for (size_t I = 0; I < N; ++I) {
        hb_script_t S = Sh().hb_unicode_script(U, P.Codes[I]);
        if (S == HB_SCRIPT_COMMON || S == HB_SCRIPT_INHERITED || S == HB_SCRIPT_UNKNOWN) {
            Scripts[I] = Current;
        } else {
            Scripts[I] = Current = S;
            if (FirstReal == N) FirstReal = I;
        }
    }
    for (size_t I = 0; I < FirstReal && FirstReal < N; ++I) Scripts[I] = Scripts[FirstReal];
    std::vector<TItem> Items;
    for (size_t I = 0; I < N; ++I) {
        bool Laid = P.Codes[I] > 0xFFFF || !Plain(static_cast<char16_t>(P.Codes[I]));
        if (Items.empty() || Items.back().Level != Levels[I] || Items.back().Script != Scripts[I]) {
            TItem It;
            It.From = I;
            It.Level = Levels[I];
            It.Script = Scripts[I];
            Items.push_back(It);
        }
        Items.back().To = I + 1;
        Items.back().Shaped = Items.back().Shaped || Laid;
    }
    return Items;
}

// The items' visual order: from the highest level down to the lowest odd
// one, every sequence of items at that level or above is reversed.
std::vector<size_t> VisualOrder(const std::vector<TItem>& Items) {
    std::vector<size_t> Order(Items.size());
    for (size_t I = 0; I < Order.size(); ++I) Order[I] = I;
    FriBidiLevel Max = 0, MinOdd = 0xFF;
    for (const TItem& It : Items) {
        Max = std::max(Max, It.Level);
        if (It.Level & 1) MinOdd = std::min(MinOdd, It.Level);
    }
    for (int Level = Max; Level >= MinOdd && Level > 0; --Level)
        for (size_t I = 0; I < Order.size();) {
            if (Items[Order[I]].Level < Level) {
                ++I;
                continue;
            }
            size_t J = I;
            while (J < Order.size() && Items[Order[J]].Level >= Level) ++J;
            std::reverse(Order.begin() + static_cast<ptrdiff_t>(I), Order.begin() + static_cast<ptrdiff_t>(J));
            I = J;
        }
    return Order;
}

// Every face the line's glyphs come from gives room for its ascent and descent.
void TakeHeights(TLayout& L) {
    L.Ascent = L.Face->Tm.tmAscent;
    L.Descent = L.Face->Tm.tmDescent;
    const TFontFace* Last = L.Face.get();
    for (const TPlacedGlyph& G : L.Glyphs) {
        if (!G.Face || G.Face == Last) continue;
        Last = G.Face;
        L.Ascent = std::max(L.Ascent, static_cast<int>(G.Face->Tm.tmAscent));
        L.Descent = std::max(L.Descent, static_cast<int>(G.Face->Tm.tmDescent));
    }
}

// Text with each lone surrogate (a byte of a name that is not UTF-8) as
// U+FFFD, unit for unit; empty when it has none.
std::u16string LoneSurrogatesReplaced(std::u16string_view Text) {
    std::u16string Out;
    for (size_t I = 0; I < Text.size(); ++I) {
        const char16_t C = Text[I];
        if (C >= 0xD800 && C < 0xDC00 && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 && Text[I + 1] < 0xE000) {
            ++I;
            continue;
        }
        if (C < 0xD800 || C >= 0xE000) continue;
        if (Out.empty()) Out.assign(Text);
        Out[I] = u'\uFFFD';
    }
    return Out;
}

TLayout Build(const std::shared_ptr<TFontFace>& Face, std::u16string_view Given, bool RightToLeft) {
    // Drawn, measured and cut as U+FFFD.
    const std::u16string Replaced = LoneSurrogatesReplaced(Given);
    const std::u16string_view Text = Replaced.empty() ? Given : std::u16string_view(Replaced);
    TCodePoints P = Decode(Text);
    if (!ShapingCalls()) {
        TLayout L;
        L.Face = Face;
        for (TRunCluster& C : Unshaped(*Face, P, 0, P.Codes.size(), /*Rtl=*/false)) {
            L.Clusters.push_back({C.Start, C.End, C.Width, static_cast<uint32_t>(L.Glyphs.size()), 1});
            L.Glyphs.push_back(C.Glyphs[0]);
        }
        TakeHeights(L);
        return L;
    }
    std::vector<FriBidiLevel> Levels;
    std::vector<TItem> Items = Itemize(P, Levels, RightToLeft);
    std::vector<TFontFace*> Faces{Face.get()};
    bool ChainMade = false;
    TLayout L;
    L.Face = Face;
    for (size_t Index : VisualOrder(Items)) {
        const TItem& It = Items[Index];
        bool Rtl = It.Level & 1;
        TRun Run;
        if (!It.Shaped) {
            Run = Unshaped(*Face, P, It.From, It.To, Rtl);
        } else {
            if (!ChainMade) {
                SetChain(*Face);
                for (const auto& Fb : Face->Fallbacks) Faces.push_back(Fb.get());
                ChainMade = true;
            }
            Run = Shape(Faces, 0, Text, P.Unit[It.From], P.Unit[It.To], It.Script, Rtl);
        }
        for (TRunCluster& C : Run) {
            TCluster Out{
                C.Start, C.End, C.Width, static_cast<uint32_t>(L.Glyphs.size()), static_cast<uint32_t>(C.Glyphs.size()),
                Rtl};
            L.Glyphs.insert(L.Glyphs.end(), C.Glyphs.begin(), C.Glyphs.end());
            L.Clusters.push_back(Out);
        }
    }
    TakeHeights(L);
    return L;
}

// ---- The kept lines -------------------------------------------------------------------

struct TKey {
    const TFontFace* Face;
    bool Rtl;
    std::u16string Text;
    bool operator==(const TKey& O) const { return Face == O.Face && Rtl == O.Rtl && Text == O.Text; }
};

struct TKeyHash {
    size_t operator()(const TKey& K) const {
        return std::hash<std::u16string>()(K.Text) ^ (std::hash<const void*>()(K.Face) * 31) ^ K.Rtl;
    }
};

// Enough for every line of a window's repaint; when full, the line used
// longest ago goes.
constexpr size_t KeptLines = 4096;

struct TKept {
    // Most recently used first; the map points into the list.
    std::list<std::pair<TKey, std::shared_ptr<const TLayout>>> Order;
    std::unordered_map<TKey, decltype(Order)::iterator, TKeyHash> Index;
    long Built = 0;  // lines laid out since the start
};

TKept& Kept() {
    static auto* Lines = new TKept;
    return *Lines;
}

}  // namespace

bool NeedsLayout(std::u16string_view Text) {
    for (char16_t C : Text)
        if (!Plain(C)) return true;
    return false;
}

std::shared_ptr<const TLayout> LayOut(const std::shared_ptr<TFontFace>& Face, std::u16string_view Text,
                                      bool RightToLeft) {
    TKept& K = Kept();
    TKey Key{Face.get(), RightToLeft, std::u16string(Text)};
    auto It = K.Index.find(Key);
    if (It != K.Index.end()) {
        K.Order.splice(K.Order.begin(), K.Order, It->second);
        return It->second->second;
    }
    if (K.Index.size() >= KeptLines) {
        K.Index.erase(K.Order.back().first);
        K.Order.pop_back();
    }
    auto L = std::make_shared<const TLayout>(Build(Face, Text, RightToLeft));
    ++K.Built;
    K.Order.emplace_front(std::move(Key), L);
    K.Index.emplace(K.Order.front().first, K.Order.begin());
    return L;
}

void ReleaseLayouts() {
    Kept().Index.clear();
    Kept().Order.clear();
}

long LinesLaidOut() { return Kept().Built; }

void ClusterLefts(const TLayout& L, int Extra, const INT* Dx, std::vector<int>& Lefts) {
    Lefts.resize(L.Clusters.size() + 1);
    int32_t X = 0;
    for (size_t I = 0; I < L.Clusters.size(); ++I) {
        Lefts[I] = X;
        const TCluster& C = L.Clusters[I];
        if (Dx) {
            int32_t W = 0;
            for (uint32_t U = C.Start; U < C.End; ++U) W += Dx[U];
            X += W * 64;
        } else {
            X += C.Width + Extra * 64;
        }
    }
    Lefts.back() = X;
}

}  // namespace gdi
