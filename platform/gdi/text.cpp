// Text: fonts through fontconfig and FreeType (one table maps the faces callers
// ask for to free faces), metrics, extents and glyph drawing. Glyphs are
// rendered monochrome unless the font asks for anti-aliasing; either way the
// result is the same on every run.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/gdi/text_lines.h"
#include "platform/gdi/text_private.h"
#include "platform/rtl/sysutils.h"

namespace gdi {

// ---- Faces ---------------------------------------------------------------------

// The faces callers ask for, mapped to metric-compatible or close free faces.
struct TFaceMap {
    // The name a caller puts in lfFaceName; MapFamily compares it with SameText, so any letter
    // case matches.
    const char* Requested;
    // The fontconfig family that ResolveFile asks for in place of Requested.
    const char* Family;
};
// Searched in order by MapFamily, and the first entry whose Requested matches wins. A name that is
// not listed here goes to fontconfig under its own name (see ResolveFile).
const TFaceMap FaceTable[] = {
    {"Arial", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"MS Shell Dlg", "Liberation Sans"},
    {"System", "Liberation Sans"},
    {"Tahoma", "DejaVu Sans Condensed"},
    {"Verdana", "DejaVu Sans"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"Fixedsys", "Liberation Mono"},
    {"Terminal", "Liberation Mono"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
};
// Tried after the mapped or requested family fails to match exactly: first exactly, then accepting
// whatever family fontconfig offers for it.
const char* DefaultFamily = "Liberation Sans";
// Characters a face lacks are drawn from the first face of this fixed chain
// that has them (a fixed chain rather than fontconfig's sort, so pictures are
// the same on every machine): wide European coverage with Arabic and Hebrew,
// then CJK, Devanagari, Thai, colour emoji, then symbols and emoji outlines.
const char* const FallbackFamilies[] = {
    "DejaVu Sans", "Droid Sans Fallback", "Lohit Devanagari", "Loma", "Noto Color Emoji", "Symbola",
};

// Guards FaceCache, MatchFamily's answers and the glyph tables of faces. It is allocated and never
// deleted, so the mutex is never destroyed and can still be locked by code that runs during static
// destruction.
std::mutex& FontLock() {
    static std::mutex* M = new std::mutex;
    return *M;
}

namespace {

// Initialised once, on first call, through thread-safe static initialisation. If FT_Init_FreeType
// fails, L stays nullptr, and OpenFace checks for that before opening any file.
FT_Library Library() {
    static FT_Library Lib = [] {
        FT_Library L = nullptr;
        FT_Init_FreeType(&L);
        return L;
    }();
    return Lib;
}

// Keyed by the string OpenFace builds. It holds shared pointers, so a face lives as long as this
// cache or any TFont that holds it. ReleaseFonts empties it.
std::map<std::string, std::shared_ptr<TFontFace>>& FaceCache() {
    static auto* Cache = new std::map<std::string, std::shared_ptr<TFontFace>>;
    return *Cache;
}

// Returns nullptr for a name not in FaceTable, which ResolveFile reads as "ask fontconfig for this
// name itself".
const char* MapFamily(const std::string& Requested) {
    for (const TFaceMap& M : FaceTable)
        if (SameText(Requested, M.Requested)) return M.Family;
    return nullptr;
}

// What fontconfig matched. Index selects a face inside a collection file. Bold and Italic describe
// the matched face itself, and OpenFace compares them with the requested style to decide whether
// to synthesise bold or italic.
struct TMatch {
    std::string File;
    int Index = 0;
    bool Bold = false;
    bool Italic = false;
};

// Asks fontconfig for Family; false when it offers some other family instead.
bool AskFontconfig(const char* Family, bool Bold, bool Italic, bool Exact, TMatch& Out) {
    // Config substitution and default substitution must run on the pattern before FcFontMatch, or
    // the match ignores the user's configuration and the default properties. File and Found point
    // into M, so Out.File is copied out before M is destroyed. With Exact false, any match is
    // accepted.
    FcPattern* P = FcPatternCreate();
    FcPatternAddString(P, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family));
    FcPatternAddInteger(P, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(P, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, P, FcMatchPattern);
    FcDefaultSubstitute(P);
    FcResult R;
    FcPattern* M = FcFontMatch(nullptr, P, &R);
    FcPatternDestroy(P);
    if (!M) return false;
    bool Ok = false;
    FcChar8* File = nullptr;
    FcChar8* Found = nullptr;
    if (FcPatternGetString(M, FC_FILE, 0, &File) == FcResultMatch &&
        FcPatternGetString(M, FC_FAMILY, 0, &Found) == FcResultMatch) {
        // Only the first family name is checked here; the loop below tries the others from index
        // 1.
        Ok = !Exact || SameText(reinterpret_cast<const char*>(Found), Family);
        // Families with several names (DejaVu Sans, DejaVu Sans Condensed) list them all.
        for (int I = 1; !Ok && FcPatternGetString(M, FC_FAMILY, I, &Found) == FcResultMatch; ++I)
            Ok = SameText(reinterpret_cast<const char*>(Found), Family);
        if (Ok) {
            Out.File = reinterpret_cast<const char*>(File);
            int Index = 0, Weight = 0, Slant = 0;
            FcPatternGetInteger(M, FC_INDEX, 0, &Index);
            FcPatternGetInteger(M, FC_WEIGHT, 0, &Weight);
            FcPatternGetInteger(M, FC_SLANT, 0, &Slant);
            Out.Index = Index;
            // A face at demibold or heavier counts as bold, so OpenFace will not embolden it a
            // second time.
            Out.Bold = Weight >= FC_WEIGHT_DEMIBOLD;
            // Any slant other than roman, italic or oblique, counts as italic.
            Out.Italic = Slant != FC_SLANT_ROMAN;
        }
    }
    FcPatternDestroy(M);
    return Ok;
}

// AskFontconfig, once per family and style: every new font object of the same
// description would otherwise pay for fontconfig's substitution and match again
// (the configuration is read once, so the answer cannot change). Under FontLock.
bool MatchFamily(const char* Family, bool Bold, bool Italic, bool Exact, TMatch& Out) {
    // Misses are stored too (Found false), so a family that is not installed is asked about only
    // once. On a miss, Out is left untouched. Answers are never evicted. Callers hold FontLock.
    struct TAnswer {
        bool Found = false;
        TMatch Match;
    };
    static auto* Answers = new std::unordered_map<std::string, TAnswer>;
    // The NUL keeps the family name from running into the three flag characters. For example,
    // "DejaVu Sans" with Bold set, Italic clear and Exact set gives "DejaVu Sans", a NUL, then
    // "101".
    std::string Key = std::string(Family) + '\0' + char('0' + Bold) + char('0' + Italic) + char('0' + Exact);
    auto It = Answers->find(Key);
    if (It == Answers->end()) {
        TAnswer A;
        A.Found = AskFontconfig(Family, Bold, Italic, Exact, A.Match);
        It = Answers->emplace(std::move(Key), std::move(A)).first;
    }
    if (It->second.Found) Out = It->second.Match;
    return It->second.Found;
}

// Reading fontconfig's configuration and caches is the larger part of the
// first font's cost; GdiStartFontSetup has it done on a thread of its own while
// the program does other start-up work, and the first lookup waits for it.
struct TFontSetup {
    // Once guards FcInit. Early is the thread that GdiStartFontSetup starts. A std::thread that is
    // still joinable when destroyed calls std::terminate, which is why the destructor joins it
    // during static destruction.
    std::once_flag Once;
    std::thread Early;
    ~TFontSetup() {
        if (Early.joinable()) Early.join();
    }
};

TFontSetup& FontSetup() {
    static TFontSetup Setup;
    return Setup;
}

void SetUpFontconfig() {
    // While the setup thread is inside this call_once, every other caller blocks until FcInit has
    // returned; that is how the first lookup waits for the early setup. WarmUpFonts is not part of
    // the once body, so it is not waited for.
    std::call_once(FontSetup().Once, [] {
        FcInit();
        // Hand fontconfig's caches back at exit, so leak checkers see a clean exit.
        std::atexit([] { FcFini(); });
    });
}

// Resolution order: a mapped family must match exactly, and a mapped name never falls back to the
// requested name itself. An unmapped, non-empty name is tried exactly under its own name. Then
// DefaultFamily is tried exactly, and finally whatever fontconfig substitutes for it. For example,
// "Tahoma" tries DejaVu Sans Condensed, then Liberation Sans. An empty name goes straight to the
// default. Callers hold FontLock.
bool ResolveFile(const std::string& Requested, bool Bold, bool Italic, TMatch& Out) {
    SetUpFontconfig();
    const char* Mapped = MapFamily(Requested);
    if (Mapped && MatchFamily(Mapped, Bold, Italic, /*Exact=*/true, Out)) return true;
    if (!Mapped && !Requested.empty() && MatchFamily(Requested.c_str(), Bold, Italic, /*Exact=*/true, Out)) return true;
    if (MatchFamily(DefaultFamily, Bold, Italic, /*Exact=*/true, Out)) return true;
    return MatchFamily(DefaultFamily, Bold, Italic, /*Exact=*/false, Out);
}

int Scale(FT_Long Units, int Ppem, FT_UShort UnitsPerEm) {
    // Converts font units to pixels, rounded to nearest for non-negative values; the int64 product
    // keeps large sizes from overflowing. For example, 1854 units at 16 ppem with a 2048-unit em
    // gives (29664 + 1024) / 2048 = 14.
    return static_cast<int>((int64_t(Units) * Ppem + UnitsPerEm / 2) / UnitsPerEm);
}

std::shared_ptr<TFontFace> OpenFace(const TMatch& M, const LOGFONTW& Log, bool Bold, bool Italic) {
    // The key holds everything the face's size, transform and metrics depend on: file, index,
    // height, width, style, the anti-alias choice and escapement modulo a full turn. Two LOGFONTs
    // that differ in nothing else share one TFontFace.
    std::string Key = M.File + "|" + std::to_string(M.Index) + "|" + std::to_string(Log.lfHeight) + "|" +
                      std::to_string(Log.lfWidth) + "|" + std::to_string(Bold) + std::to_string(Italic) + "|" +
                      std::to_string(Log.lfQuality == ANTIALIASED_QUALITY || Log.lfQuality == CLEARTYPE_QUALITY) +
                      "|" + std::to_string(Log.lfEscapement % 3600);
    auto& Cache = FaceCache();
    auto It = Cache.find(Key);
    if (It != Cache.end()) return It->second;
    FT_Face Face = nullptr;
    // On failure nothing is cached, so the next request opens the file again.
    if (!Library() || FT_New_Face(Library(), M.File.c_str(), M.Index, &Face) != 0) return nullptr;
    auto F = std::make_shared<TFontFace>();
    F->Face = Face;
    F->File = M.File;
    F->Log = Log;
    F->Bold = Bold;
    F->Italic = Italic;
    F->Mono = !(Log.lfQuality == ANTIALIASED_QUALITY || Log.lfQuality == CLEARTYPE_QUALITY);
    // Synthesis applies only when the style was asked for, the matched face lacks it, and the face
    // has outlines; the FreeType slant and embolden calls work on outlines.
    F->SynthBold = Bold && !M.Bold && FT_IS_SCALABLE(Face);
    F->SynthItalic = Italic && !M.Italic && FT_IS_SCALABLE(Face);
    // Bitmap-only faces report 0 units per em; 2048 stands in so the divisions below stay defined.
    FT_UShort Upem = Face->units_per_EM ? Face->units_per_EM : 2048;
    auto* Os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(Face, FT_SFNT_OS2));
    auto* Hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(Face, FT_SFNT_HHEA));
    // FreeType's descender is negative, hence the negation to match usWinDescent's sign.
    FT_Long WinAscent = Os2 ? Os2->usWinAscent : Face->ascender;
    FT_Long WinDescent = Os2 ? Os2->usWinDescent : -Face->descender;
    // Negative heights are the em size in pixels; positive ones the cell height.
    int Ppem;
    // A positive height covers the cell (win ascent plus descent), so the em is scaled down. For
    // example, lfHeight 16 with win ascent 1854, win descent 434 and em 2048 gives (32768 + 1144)
    // / 2288 = 14 ppem. A height of zero means 12 px.
    if (Log.lfHeight < 0)
        Ppem = -Log.lfHeight;
    else if (Log.lfHeight > 0)
        Ppem = std::max(1, static_cast<int>((int64_t(Log.lfHeight) * Upem + (WinAscent + WinDescent) / 2) /
                                            std::max<FT_Long>(WinAscent + WinDescent, 1)));
    else
        Ppem = 12;
    Ppem = std::min(Ppem, 2000);
    // The average width in font units, or half an em when the OS/2 table gives none.
    int AvgUnits = Os2 && Os2->xAvgCharWidth > 0 ? Os2->xAvgCharWidth : Upem / 2;
    int XPpem = Ppem;
    // A positive lfWidth sets the horizontal ppem so that the average character comes out lfWidth
    // pixels wide. For example, lfWidth 8 with AvgUnits 1024 and em 2048 gives (16384 + 512) /
    // 1024 = 16, clamped to 1..4000.
    if (Log.lfWidth > 0) XPpem = std::clamp(static_cast<int>((int64_t(Log.lfWidth) * Upem + AvgUnits / 2) / AvgUnits), 1, 4000);
    F->Ppem = Ppem;
    F->XPpem = XPpem;
    if (!FT_IS_SCALABLE(Face) && Face->num_fixed_sizes > 0) {
        // Bitmap strikes only (colour emoji): the smallest strike at least
        // the size asked for, else the largest, scaled when drawn.
        int Best = 0;
        // y_ppem is in 26.6, hence Ppem * 64. For example, with strikes of 16, 32 and 64 px, a
        // request for 20 px picks 32, and a request for 100 px picks 64.
        for (int I = 1; I < Face->num_fixed_sizes; ++I) {
            FT_Pos Have = Face->available_sizes[Best].y_ppem, Try = Face->available_sizes[I].y_ppem;
            bool TryFits = Try >= Ppem * 64, HaveFits = Have >= Ppem * 64;
            if ((TryFits && (!HaveFits || Try < Have)) || (!TryFits && !HaveFits && Try > Have)) Best = I;
        }
        // On failure the face is closed and nothing is cached.
        if (FT_Select_Size(Face, Best) != 0) {
            FT_Done_Face(Face);
            F->Face = nullptr;
            return nullptr;
        }
        F->Strikes = true;
        F->StrikeNum = Ppem;
        // The chosen strike's ppem rounded to whole pixels, at least 1. Glyphs are scaled by
        // StrikeNum/StrikeDen, so a 109 px strike drawn at 16 px shrinks by 16/109.
        F->StrikeDen = std::max(1, static_cast<int>((Face->available_sizes[Best].y_ppem + 32) >> 6));
    } else {
        // Width and height are passed separately, so a set lfWidth stretches glyphs horizontally
        // only.
        FT_Set_Pixel_Sizes(Face, static_cast<FT_UInt>(XPpem), static_cast<FT_UInt>(Ppem));
    }
    if (Log.lfEscapement % 3600 != 0) {
        // Escapement in tenths of a degree, counter-clockwise: glyphs are loaded turned.
        F->Rotated = true;
        // For example, 900 tenths of a degree give pi/2. The matrix below is the usual rotation in
        // 16.16 fixed point, applied by FreeType to every glyph loaded from this face.
        F->Angle = (Log.lfEscapement % 3600) * 3.14159265358979323846 / 1800.0;
        double C = std::cos(F->Angle), S = std::sin(F->Angle);
        FT_Matrix Turn{static_cast<FT_Fixed>(std::lround(C * 65536)), static_cast<FT_Fixed>(std::lround(-S * 65536)),
                       static_cast<FT_Fixed>(std::lround(S * 65536)), static_cast<FT_Fixed>(std::lround(C * 65536))};
        FT_Set_Transform(Face, &Turn, nullptr);
    }
    TEXTMETRICW& Tm = F->Tm;
    // Continuing the 14 ppem example: ascent (25956 + 1024) / 2048 = 13, descent 3, height 16,
    // internal leading 16 − 14 = 2. This gives back the 16 the caller asked for.
    Tm.tmAscent = Scale(WinAscent, Ppem, Upem);
    Tm.tmDescent = Scale(WinDescent, Ppem, Upem);
    Tm.tmHeight = Tm.tmAscent + Tm.tmDescent;
    Tm.tmInternalLeading = std::max(0L, static_cast<long>(Tm.tmHeight - Ppem));
    if (Hhea) {
        // The hhea line gap, less whatever the Win ascent and descent already add beyond hhea's
        // ascender-to-descender span, floored at zero.
        FT_Long Gap = Hhea->Line_Gap - ((WinAscent + WinDescent) - (Hhea->Ascender - Hhea->Descender));
        Tm.tmExternalLeading = std::max(0, Scale(Gap, Ppem, Upem));
    }
    Tm.tmAveCharWidth = std::max(1, Scale(AvgUnits, XPpem, Upem));
    Tm.tmMaxCharWidth = std::max(1, Scale(Face->bbox.xMax - Face->bbox.xMin, XPpem, Upem));
    Tm.tmWeight = Log.lfWeight ? Log.lfWeight : FW_NORMAL;
    Tm.tmOverhang = 0;
    Tm.tmDigitizedAspectX = 96;
    Tm.tmDigitizedAspectY = 96;
    // A fixed character range is reported whatever the face actually covers.
    Tm.tmFirstChar = 0x20;
    Tm.tmLastChar = 0xFFFC;
    Tm.tmDefaultChar = 0x1F;
    Tm.tmBreakChar = 0x20;
    Tm.tmItalic = Log.lfItalic ? 1 : 0;
    Tm.tmUnderlined = Log.lfUnderline ? 1 : 0;
    Tm.tmStruckOut = Log.lfStrikeOut ? 1 : 0;
    bool Fixed = FT_IS_FIXED_WIDTH(Face);
    int Family = Fixed ? FF_MODERN : (Log.lfPitchAndFamily & 0xF0) ? (Log.lfPitchAndFamily & 0xF0) : FF_SWISS;
    // In GDI, TMPF_FIXED_PITCH set means variable pitch, so it is set for proportional faces. The
    // family is FF_MODERN for fixed-width faces, otherwise the caller's family bits, or FF_SWISS
    // when the caller gave none.
    Tm.tmPitchAndFamily = static_cast<BYTE>((Fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE | Family);
    // Every character set other than SYMBOL_CHARSET is reported as ANSI.
    Tm.tmCharSet = Log.lfCharSet == SYMBOL_CHARSET ? SYMBOL_CHARSET : ANSI_CHARSET;
    // FreeType's underline position is negative below the baseline; the negation gives pixels
    // below it. The strike-out position is pixels above the baseline, a third of the win ascent
    // when there is no OS/2 table.
    F->UnderlinePos = std::max(1, Scale(-Face->underline_position, Ppem, Upem));
    F->UnderlineThick = std::max(1, Scale(Face->underline_thickness, Ppem, Upem));
    F->StrikePos = std::max(1, Scale(Os2 ? Os2->yStrikeoutPosition : WinAscent / 3, Ppem, Upem));
    Cache[Key] = F;
    return F;
}

std::shared_ptr<TFontFace> FaceOf(TFont& Font) {
    // A resolved face stays on the TFont. A failed resolve is not remembered, so it is retried on
    // the next call. Callers hold FontLock.
    if (Font.Face) return Font.Face;
    std::string Name = Utf16ToUtf8(Font.Log.lfFaceName, -1);
    // Weights of FW_SEMIBOLD and up count as bold, both for matching and for synthesis.
    bool Bold = Font.Log.lfWeight >= FW_SEMIBOLD, Italic = Font.Log.lfItalic != 0;
    TMatch M;
    if (!ResolveFile(Name, Bold, Italic, M)) return nullptr;
    Font.Face = OpenFace(M, Font.Log, Bold, Italic);
    return Font.Face;
}

}  // namespace

void SetChain(TFontFace& F) {
    // Built lazily, once per face. ChainSet is set before the loop, so families that failed are
    // not retried. Families that are not installed exactly, or that resolve to the face's own
    // file, are skipped. Fallbacks open with the same LOGFONT, so they share the size, width and
    // turn.
    if (F.ChainSet) return;
    F.ChainSet = true;
    for (const char* Family : FallbackFamilies) {
        TMatch Fb;
        if (!MatchFamily(Family, F.Bold, F.Italic, /*Exact=*/true, Fb) || Fb.File == F.File) continue;
        if (auto Face = OpenFace(Fb, F.Log, F.Bold, F.Italic)) F.Fallbacks.push_back(Face);
    }
}

FT_Int32 LoadFlags(const TFontFace& F) {
    // Colour strikes need FT_LOAD_COLOR to come back as BGRA bitmaps. Outline faces are hinted for
    // the same target that LoadGlyph later renders in: mono or anti-aliased.
    if (F.Strikes) return FT_LOAD_COLOR;
    return FT_LOAD_DEFAULT | (F.Mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
}

namespace {

// A colour strike's glyph scaled to the requested size: each pixel the
// average of the strike's pixels it covers (premultiplied, so edges stay clean).
void ScaleStrike(const FT_Bitmap& B, int Num, int Den, TGlyph& G) {
    // Each target pixel averages the source span [X * Sw / W, (X + 1) * Sw / W), widened to at
    // least one pixel, so enlarging repeats pixels. For example, a 136 px wide glyph at 16/109
    // becomes (2176 + 54) / 109 = 20 px, and target column 0 averages source columns 0..5.
    int Sw = static_cast<int>(B.width), Sh = static_cast<int>(B.rows);
    G.Width = std::max(1, (Sw * Num + Den / 2) / Den);
    G.Height = std::max(1, (Sh * Num + Den / 2) / Den);
    G.Color.assign(static_cast<size_t>(G.Width) * G.Height, 0);
    for (int Y = 0; Y < G.Height; ++Y) {
        int Y0 = Y * Sh / G.Height, Y1 = std::max(Y0 + 1, (Y + 1) * Sh / G.Height);
        for (int X = 0; X < G.Width; ++X) {
            int X0 = X * Sw / G.Width, X1 = std::max(X0 + 1, (X + 1) * Sw / G.Width);
            uint32_t Sum[4] = {0, 0, 0, 0};
            for (int Sy = Y0; Sy < Y1; ++Sy) {
                const uint8_t* Row = B.buffer + static_cast<ptrdiff_t>(Sy) * B.pitch;
                for (int Sx = X0; Sx < X1; ++Sx)
                    for (int C = 0; C < 4; ++C) Sum[C] += Row[Sx * 4 + C];  // B, G, R, A
            }
            // Never zero, because each span covers at least one source row and one source column.
            uint32_t N = static_cast<uint32_t>((Y1 - Y0) * (X1 - X0));
            uint32_t Px = 0;
            for (int C = 0; C < 4; ++C) Px |= ((Sum[C] + N / 2) / N) << (8 * C);
            G.Color[static_cast<size_t>(Y) * G.Width + X] = Px;
        }
    }
}

void LoadGlyph(TFontFace& F, FT_UInt Index, TGlyph& G) {
    // On a load or render failure, G keeps whatever it held; GlyphOf caches it anyway, so the
    // failure is not retried.
    if (FT_Load_Glyph(F.Face, Index, LoadFlags(F)) != 0) return;
    FT_GlyphSlot Slot = F.Face->glyph;
    if (F.Strikes) {
        // The advance is scaled by the same ratio as the bitmap and rounded from 26.6 to pixels. A
        // strike glyph that is not BGRA keeps only its advance.
        G.Advance = static_cast<int>((int64_t(Slot->advance.x) * F.StrikeNum / F.StrikeDen + 32) >> 6);
        const FT_Bitmap& B = Slot->bitmap;
        if (B.pixel_mode != FT_PIXEL_MODE_BGRA || B.width == 0 || B.rows == 0) return;
        ScaleStrike(B, F.StrikeNum, F.StrikeDen, G);
        G.Left = static_cast<int>(std::lround(double(Slot->bitmap_left) * F.StrikeNum / F.StrikeDen));
        G.Top = static_cast<int>(std::lround(double(Slot->bitmap_top) * F.StrikeNum / F.StrikeDen));
        return;
    }
    // Applied to the outline before rendering, slant first, then weight.
    if (F.SynthItalic) FT_GlyphSlot_Oblique(Slot);
    if (F.SynthBold) FT_GlyphSlot_Embolden(Slot);
    G.Advance = static_cast<int>((Slot->advance.x + 32) >> 6);
    if (F.Rotated) {
        // Once turned, advance.x is only the x part of the turned vector. Widths use the unturned
        // linear advance (16.16, rounded), and Step keeps the turned 26.6 vector for moving the
        // pen in DrawTextRun.
        G.Advance = static_cast<int>((Slot->linearHoriAdvance + 0x8000) >> 16);
        G.Step = Slot->advance;
    }
    if (FT_Render_Glyph(Slot, F.Mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& B = Slot->bitmap;
    G.Left = Slot->bitmap_left;
    G.Top = Slot->bitmap_top;
    G.Width = static_cast<int>(B.width);
    G.Height = static_cast<int>(B.rows);
    // One byte per pixel. Mono bitmaps pack eight pixels per byte with the leftmost in the top
    // bit; they expand to 0 or 255, so both modes read alike from here on.
    G.Coverage.assign(static_cast<size_t>(G.Width) * G.Height, 0);
    for (int Y = 0; Y < G.Height; ++Y) {
        const uint8_t* Row = B.buffer + static_cast<ptrdiff_t>(Y) * B.pitch;
        for (int X = 0; X < G.Width; ++X)
            G.Coverage[static_cast<size_t>(Y) * G.Width + X] =
                B.pixel_mode == FT_PIXEL_MODE_MONO ? ((Row[X >> 3] & (0x80 >> (X & 7))) ? 255 : 0) : Row[X];
    }
}

}  // namespace

// The face of the chain that draws Code: the font's own when it has the
// character or no face of the chain does.
TFontFace& DrawingFace(TFontFace& F, uint32_t Code) {
    // Glyph index 0 means the face lacks Code. The chain is built only then. If no fallback has
    // the character, F itself is returned, so its missing-character box is drawn.
    if (FT_Get_Char_Index(F.Face, Code) == 0) {
        SetChain(F);
        for (const auto& Fb : F.Fallbacks)
            if (FT_Get_Char_Index(Fb->Face, Code) != 0) return *Fb;
    }
    return F;
}

const TGlyph& GlyphOf(TFontFace& F, uint32_t Code) {
    // Cached per code point in the face the caller selected, even when a fallback draws it. From
    // records which face that is, and Advances reads it for line height. Callers hold FontLock.
    auto It = F.Glyphs.find(Code);
    if (It != F.Glyphs.end()) return It->second;
    TGlyph& G = F.Glyphs[Code];
    // Index 0 is the font's own missing-character box.
    TFontFace& From = DrawingFace(F, Code);
    LoadGlyph(From, FT_Get_Char_Index(From.Face, Code), G);
    G.From = &From;
    return G;
}

const TGlyph& GlyphAt(TFontFace& F, uint32_t Index) {
    // By glyph index of F itself, with no fallback; kept apart from Glyphs because indexes and
    // code points share one number range.
    auto It = F.Indexed.find(Index);
    if (It != F.Indexed.end()) return It->second;
    TGlyph& G = F.Indexed[Index];
    LoadGlyph(F, Index, G);
    G.From = &F;
    return G;
}

namespace {

std::vector<uint32_t> CodePoints(const char16_t* Text, size_t Count) {
    // A high surrogate followed by a low one becomes one code point. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Unpaired surrogates pass through as they are, so
    // Out has fewer entries than Count only when pairs occur.
    std::vector<uint32_t> Out;
    for (size_t I = 0; I < Count; ++I) {
        uint32_t C = Text[I];
        if (C >= 0xD800 && C < 0xDC00 && I + 1 < Count && Text[I + 1] >= 0xDC00 && Text[I + 1] < 0xE000) {
            C = 0x10000 + ((C - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
            ++I;
        }
        Out.push_back(C);
    }
    return Out;
}

// Copying the shared pointer keeps the font alive while it is used, even if another call deselects
// it.
std::shared_ptr<TFont> DCFont(const TDC& Dc) { return Dc.S.Font; }

// How tall a line is: the selected face's ascent and descent, or those of a
// taller face its glyphs come from (a fallback face for another script or
// for emoji). The line's baseline lies Ascent below its top.
struct TLineHeight {
    // Starts at zero and only grows, so the line is as tall as the tallest face that Take has
    // seen.
    int Ascent = 0, Descent = 0;
    void Take(const TEXTMETRICW& Tm) {
        Ascent = std::max(Ascent, static_cast<int>(Tm.tmAscent));
        Descent = std::max(Descent, static_cast<int>(Tm.tmDescent));
    }
    int Height() const { return Ascent + Descent; }
};

// Advances of each character of Text in the DC's font (with the character
// extra); with Height, how tall the faces drawing them make the line.
bool Advances(TDC& Dc, const std::vector<uint32_t>& Codes, std::vector<int>& Out, TEXTMETRICW* Tm,
              TLineHeight* Height = nullptr) {
    // Takes FontLock itself, and std::mutex is not recursive, so callers must not already hold it.
    // Out gets one entry per code point. Each entry is the glyph's pixel advance plus the DC's
    // character extra.
    auto Font = DCFont(Dc);
    if (!Font) return false;
    std::lock_guard<std::mutex> G(FontLock());
    auto Face = FaceOf(*Font);
    if (!Face) return false;
    if (Tm) *Tm = Face->Tm;
    if (Height) Height->Take(Face->Tm);
    Out.clear();
    for (uint32_t C : Codes) {
        const TGlyph& Gl = GlyphOf(*Face, C);
        Out.push_back(Gl.Advance + Dc.S.CharExtra);
        if (Height && Gl.From && Gl.From != Face.get()) Height->Take(Gl.From->Tm);
    }
    return true;
}

// Total of the advances in pixels; empty gives 0.
int Sum(const std::vector<int>& V) {
    int S = 0;
    for (int A : V) S += A;
    return S;
}

// Narrow text is converted as UTF-8.
std::u16string Wide(LPCSTR Text, int Count) { return Utf8ToUtf16(Text, Count); }
std::u16string Wide(LPCWSTR Text, int Count) {
    // A null pointer gives empty text; a negative count reads up to the terminating zero.
    if (!Text) return {};
    if (Count < 0) return std::u16string(Text);
    return std::u16string(Text, static_cast<size_t>(Count));
}

// A line laid out in the DC's font (shaped, in visual order): its cluster
// positions with the DC's character extra or the caller's advances.
struct TLaidLine {
    // Lefts is in 26.6 and has one entry more than the layout has clusters: Lefts[I] and Lefts[I +
    // 1] are cluster I's edges, and the last entry is the line's end.
    std::shared_ptr<const TLayout> Layout;
    std::vector<int> Lefts;  // 26.6
    TEXTMETRICW Tm{};
    // Rounded to whole pixels; for example, 1000 in 26.6 gives (1000 + 32) >> 6 = 16.
    int Width() const { return (Lefts.back() + 32) >> 6; }
    TLineHeight Height() const { return {Layout->Ascent, Layout->Descent}; }
};

// Under FontLock.
bool LayOutLine(TDC& Dc, std::u16string_view Text, bool RightToLeft, const INT* Dx, TLaidLine& Out) {
    // Does not take FontLock; callers must hold it. Dx, when given, replaces the measured advances
    // as ClusterLefts applies it.
    auto Font = DCFont(Dc);
    if (!Font) return false;
    auto Face = FaceOf(*Font);
    if (!Face) return false;
    Out.Tm = Face->Tm;
    Out.Layout = LayOut(Face, Text, RightToLeft);
    ClusterLefts(*Out.Layout, Dc.S.CharExtra, Dx, Out.Lefts);
    return true;
}

bool ReadsRightToLeft(const TDC& Dc, UINT Options) {
    // Either the call's option or the DC's text alignment makes the line read right to left.
    return (Options & ETO_RTLREADING) || (Dc.S.TextAlign & TA_RTLREADING);
}

BOOL DrawTextRun(HDC Handle, int X, int Y, UINT Options, const RECT* Rect, const std::u16string& Text, const INT* Dx) {
    // The two paths differ in locking. The per-character path measures through Advances, which
    // locks by itself, so the lock is deferred. The laid-out path locks before LayOutLine and
    // keeps the lock to the end. Both paths hold it from the glyph drawing onward.
    TTarget T;
    if (!T.Begin(Handle)) return FALSE;
    TDC& Dc = *T.Dc;
    if (Text.empty()) {
        // The common way to fill a rectangle with the background colour.
        if (Rect && (Options & ETO_OPAQUE))
            FillRectSolid(T, {Rect->left + T.Dx, Rect->top + T.Dy, Rect->right + T.Dx, Rect->bottom + T.Dy},
                          T.MapColor(Dc.S.BkColor));
        return TRUE;
    }
    // Text that needs neither shaping nor reordering is drawn one character
    // after another; the rest as laid out. (Glyph indexes are drawn as given.)
    bool Rtl = ReadsRightToLeft(Dc, Options);
    bool Laid = !(Options & ETO_GLYPH_INDEX) && (Rtl || NeedsLayout(Text));
    std::vector<uint32_t> Codes;
    std::vector<int> Adv;
    TEXTMETRICW Tm;
    int Width;
    std::unique_lock<std::mutex> Locked(FontLock(), std::defer_lock);
    TLaidLine Line;
    if (!Laid) {
        Codes = CodePoints(Text.data(), Text.size());
        if (!Advances(Dc, Codes, Adv, &Tm)) return FALSE;
        // Caller advances replace the measured ones, character extra included.
        if (Dx)
            for (size_t I = 0; I < Adv.size(); ++I) Adv[I] = Dx[I];
        Width = Sum(Adv);
    } else {
        Locked.lock();
        if (!LayOutLine(Dc, Text, Rtl, Dx, Line)) return FALSE;
        Tm = Line.Tm;
        Width = Line.Width();
    }
    UINT Align = Dc.S.TextAlign;
    // With TA_UPDATECP, the DC's current position replaces X and Y. Afterwards it moves past the
    // text, right-aligned text moves it left, and centred text leaves it where it was.
    if (Align & TA_UPDATECP) {
        X = Dc.S.CurPos.x;
        Y = Dc.S.CurPos.y;
    }
    int Left = X;
    // TA_CENTER includes TA_RIGHT's bit, so equality is tested before the bit. For example, Width
    // 40 at X 100 gives Left 80 when centred and 60 when right-aligned.
    if ((Align & TA_CENTER) == TA_CENTER)
        Left = X - Width / 2;
    else if (Align & TA_RIGHT)
        Left = X - Width;
    // TA_BASELINE includes TA_BOTTOM's bit, tested the same way. For example, with ascent 13,
    // descent 3 and Y 50: top gives baseline 63, baseline gives 50, and bottom gives 47.
    int Baseline = Y + Tm.tmAscent;
    if ((Align & TA_BASELINE) == TA_BASELINE)
        Baseline = Y;
    else if (Align & TA_BOTTOM)
        Baseline = Y - Tm.tmDescent;
    if (Align & TA_UPDATECP) {
        if ((Align & TA_CENTER) == TA_CENTER) {
        } else if (Align & TA_RIGHT)
            Dc.S.CurPos.x = X - Width;
        else
            Dc.S.CurPos.x = X + Width;
    }
    // Surface coordinates from here on.
    int Sx = Left + T.Dx, Sb = Baseline + T.Dy;
    // Without ETO_CLIPPED the box is wide enough to clip nothing. The box clips glyphs, rules and
    // the background cell; the ETO_OPAQUE fill below covers the whole Rect regardless.
    RECT Box{-0x7FFFFFF, -0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF};
    if (Rect && (Options & ETO_CLIPPED)) Box = {Rect->left + T.Dx, Rect->top + T.Dy, Rect->right + T.Dx, Rect->bottom + T.Dy};
    uint32_t Bk = T.MapColor(Dc.S.BkColor);
    if (Rect && (Options & ETO_OPAQUE))
        FillRectSolid(T, {Rect->left + T.Dx, Rect->top + T.Dy, Rect->right + T.Dx, Rect->bottom + T.Dy}, Bk);
    bool Turned = Dc.S.Font && Dc.S.Font->Log.lfEscapement % 3600 != 0;
    // The cell is ascent plus descent tall and the line wide. It is skipped for turned text, whose
    // cell would not be axis-aligned.
    if (Dc.S.BkMode == OPAQUE && !Turned) {
        RECT Cell{Sx, Sb - Tm.tmAscent, Sx + Width, Sb + Tm.tmDescent};
        Cell = {std::max(Cell.left, Box.left), std::max(Cell.top, Box.top), std::min(Cell.right, Box.right),
                std::min(Cell.bottom, Box.bottom)};
        FillRectSolid(T, Cell, Bk);
    }
    uint32_t Ink = T.MapColor(Dc.S.TextColor);
    // Skips pixels outside the box or the DC's visible clip. Full coverage, or any coverage on a
    // mono target, is thresholded at 128 to ink or nothing. Otherwise B, G and R are mixed by
    // coverage, and alpha is left 0. For example, black ink over white at coverage 64 gives (255 *
    // 191 + 127) / 255 = 191.
    auto Blend = [&](int Px, int Py, unsigned Cov) {
        if (Cov == 0 || Px < Box.left || Px >= Box.right || Py < Box.top || Py >= Box.bottom || !T.Visible(Px, Py))
            return;
        T.Touch({Px, Py, Px + 1, Py + 1});
        uint32_t& D = T.Surf->Row(Py)[Px];
        if (Cov >= 255 || T.Mono) {
            if (Cov >= 128) D = Ink;
        } else {
            uint32_t Out = 0;
            for (int Ch = 0; Ch < 24; Ch += 8) {
                uint32_t A = (Ink >> Ch) & 0xFF, B = (D >> Ch) & 0xFF;
                Out |= ((A * Cov + B * (255 - Cov) + 127) / 255) << Ch;
            }
            D = Out;
        }
    };
    // Colour glyphs keep their own colours over what lies beneath (premultiplied);
    // a monochrome target takes the ink where they are mostly opaque.
    auto Paint = [&](int Px, int Py, uint32_t Src) {
        // Source-over with premultiplied colour: each channel is the source plus the destination
        // times (255 − A) / 255, capped at 255. A mono target gets ink wherever A is at least 128,
        // through Blend.
        unsigned A = Src >> 24;
        if (A == 0 || Px < Box.left || Px >= Box.right || Py < Box.top || Py >= Box.bottom || !T.Visible(Px, Py))
            return;
        if (T.Mono) {
            Blend(Px, Py, A);
            return;
        }
        T.Touch({Px, Py, Px + 1, Py + 1});
        uint32_t& D = T.Surf->Row(Py)[Px];
        uint32_t Out = 0;
        for (int Ch = 0; Ch < 24; Ch += 8) {
            uint32_t S = (Src >> Ch) & 0xFF, B = (D >> Ch) & 0xFF;
            Out |= std::min<uint32_t>(255, S + (B * (255 - A) + 127) / 255) << Ch;
        }
        D = Out;
    };
    // The glyph's pixels that lie inside the box; blank ones are left alone.
    auto DrawGlyph = [&](const TGlyph& Gl, int Ox, int Oy) {
        // X0, Y0 is the bitmap's top-left corner; Top counts up from the baseline. The Gx and Gy
        // ranges are clipped to the box first, so the loops below need no box test. For example,
        // Box.left 10 and X0 7 start at Gx 3.
        const int X0 = Ox + Gl.Left, Y0 = Oy - Gl.Top, W = Gl.Width;
        const int Gx0 = std::max(0, Box.left - X0), Gx1 = std::min(W, Box.right - X0);
        const int Gy0 = std::max(0, Box.top - Y0), Gy1 = std::min(Gl.Height, Box.bottom - Y0);
        if (!Gl.Color.empty()) {
            for (int Gy = Gy0; Gy < Gy1; ++Gy)
                for (int Gx = Gx0; Gx < Gx1; ++Gx) Paint(X0 + Gx, Y0 + Gy, Gl.Color[static_cast<size_t>(Gy) * W + Gx]);
            return;
        }
        // Blend's work for pixels known to lie in the box, with what it reads
        // held here: the glyph loop is the hot one of all text drawing.
        const uint8_t* Coverage = Gl.Coverage.data();
        const uint32_t InkPixel = Ink;
        const bool MonoTarget = T.Mono;
        TTarget& Target = T;
        for (int Gy = Gy0; Gy < Gy1; ++Gy) {
            const uint8_t* Row = Coverage + static_cast<size_t>(Gy) * W;
            const int Py = Y0 + Gy;
            for (int Gx = Gx0; Gx < Gx1; ++Gx) {
                const unsigned Cov = Row[Gx];
                const int Px = X0 + Gx;
                if (Cov == 0 || !Target.Visible(Px, Py)) continue;
                Target.Touch({Px, Py, Px + 1, Py + 1});
                uint32_t& D = Target.Surf->Row(Py)[Px];
                if (Cov >= 255 || MonoTarget) {
                    if (Cov >= 128) D = InkPixel;
                } else {
                    uint32_t Out = 0;
                    for (int Ch = 0; Ch < 24; Ch += 8) {
                        uint32_t A = (InkPixel >> Ch) & 0xFF, B = (D >> Ch) & 0xFF;
                        Out |= ((A * Cov + B * (255 - Cov) + 127) / 255) << Ch;
                    }
                    D = Out;
                }
            }
        }
    };
    // The per-character path reaches here unlocked; GlyphOf and the face's glyph tables need the
    // lock.
    if (!Locked.owns_lock()) Locked.lock();
    auto Face = FaceOf(*Dc.S.Font);
    if (!Face) return FALSE;
    if (Face->Rotated) {
        // Lay the line out unturned from (X, Y), then turn the offsets about (X, Y).
        double C = std::cos(Face->Angle), Sn = std::sin(Face->Angle);
        // The aligned start's offset from (X, Y), before turning. With y down, a turn by the angle
        // maps (along, down) to (along·C + down·S, −along·S + down·C). At 900, along 10 moves 10
        // px up, so the text runs upward.
        double Dx0 = Left - X, Dy0 = Baseline - Y;
        if (Laid) {
            for (size_t I = 0; I < Line.Layout->Clusters.size(); ++I) {
                const TCluster& Cl = Line.Layout->Clusters[I];
                for (uint32_t Gi = Cl.First; Gi < Cl.First + Cl.Count; ++Gi) {
                    const TPlacedGlyph& P = Line.Layout->Glyphs[Gi];
                    double Along = Dx0 + (Line.Lefts[I] + P.X) / 64.0, Down = Dy0 + P.Y / 64.0;
                    double Px = X + T.Dx + Along * C + Down * Sn, Py = Y + T.Dy - Along * Sn + Down * C;
                    DrawGlyph(*P.Glyph, static_cast<int>(std::lround(Px)), static_cast<int>(std::lround(Py)));
                }
            }
            return TRUE;
        }
        double Px = X + T.Dx + Dx0 * C + Dy0 * Sn, Py = Y + T.Dy - Dx0 * Sn + Dy0 * C;
        for (size_t I = 0; I < Codes.size(); ++I) {
            const TGlyph& Gl = GlyphOf(*Face, Codes[I]);
            DrawGlyph(Gl, static_cast<int>(std::lround(Px)), static_cast<int>(std::lround(Py)));
            // Caller advances run along the turned direction. Otherwise the pen follows the
            // glyph's turned step, whose 26.6 y points up and so is subtracted, plus the character
            // extra along the same direction.
            if (Dx) {
                Px += Adv[I] * C;
                Py -= Adv[I] * Sn;
            } else {
                Px += Gl.Step.x / 64.0 + Dc.S.CharExtra * C;
                Py -= Gl.Step.y / 64.0 + Dc.S.CharExtra * Sn;
            }
        }
        return TRUE;
    }
    if (Laid) {
        for (size_t I = 0; I < Line.Layout->Clusters.size(); ++I) {
            const TCluster& Cl = Line.Layout->Clusters[I];
            for (uint32_t Gi = Cl.First; Gi < Cl.First + Cl.Count; ++Gi) {
                const TPlacedGlyph& P = Line.Layout->Glyphs[Gi];
                // Cluster left plus glyph offset, both 26.6, rounded to whole pixels.
                DrawGlyph(*P.Glyph, Sx + ((Line.Lefts[I] + P.X + 32) >> 6), Sb + ((P.Y + 32) >> 6));
            }
        }
    } else {
        // Adv already holds the character extra or the caller's Dx, so the pen matches Width.
        int Pen = Sx;
        for (size_t I = 0; I < Codes.size(); ++I) {
            DrawGlyph(GlyphOf(*Face, Codes[I]), Pen, Sb);
            Pen += Adv[I];
        }
    }
    // Full-coverage rows the width of the line, drawn through Blend, so they clip like glyphs. The
    // underline sits UnderlinePos below the baseline, the strike-out StrikePos above it, and both
    // are UnderlineThick thick.
    auto Rule = [&](int Top, int Thick) {
        for (int Ly = Top; Ly < Top + Thick; ++Ly)
            for (int Lx = Sx; Lx < Sx + Width; ++Lx) Blend(Lx, Ly, 255);
    };
    if (Dc.S.Font->Log.lfUnderline) Rule(Sb + Face->UnderlinePos, Face->UnderlineThick);
    if (Dc.S.Font->Log.lfStrikeOut) Rule(Sb - Face->StrikePos, Face->UnderlineThick);
    return TRUE;
}

// The line's width and height (the height of the faces it is drawn from),
// and with Ascent, where its baseline lies below its top.
BOOL Extent(HDC Handle, const std::u16string& Text, bool RightToLeft, SIZE* Size, int* Ascent = nullptr) {
    // Only the laid-out path locks here; Advances locks by itself. Either way the height covers
    // fallback faces, so a line with emoji can be taller than the selected font.
    auto Dc = FindDC(Handle);
    if (!Dc || !Size) return FALSE;
    TLineHeight Height;
    if (RightToLeft || NeedsLayout(Text)) {
        std::lock_guard<std::mutex> G(FontLock());
        TLaidLine Line;
        if (!LayOutLine(*Dc, Text, RightToLeft, /*Dx=*/nullptr, Line)) return FALSE;
        Height = Line.Height();
        *Size = {Line.Width(), Height.Height()};
    } else {
        std::vector<int> Adv;
        if (!Advances(*Dc, CodePoints(Text.data(), Text.size()), Adv, /*Tm=*/nullptr, &Height)) return FALSE;
        *Size = {Sum(Adv), Height.Height()};
    }
    if (Ascent) *Ascent = Height.Ascent;
    return TRUE;
}

// Dx gets, for each code unit, the width of the text up to the end of the
// cluster it belongs to (all code units of a cluster fit or none does).
BOOL ExtentEx(HDC Handle, const std::u16string& Text, int MaxExtent, INT* Fit, INT* Dx, SIZE* Size) {
    // Laid-out widths are summed in reading order and rounded at each code unit, so rounding never
    // builds up. For example, two clusters of 410 (26.6) give running totals 6 and 13, so advances
    // 6 and 7, which sum to the rounded whole.
    auto Dc = FindDC(Handle);
    if (!Dc) return FALSE;
    std::vector<int> Adv;
    TLineHeight Height;
    if (NeedsLayout(Text)) {
        std::lock_guard<std::mutex> G(FontLock());
        TLaidLine Line;
        if (!LayOutLine(*Dc, Text, /*RightToLeft=*/false, /*Dx=*/nullptr, Line)) return FALSE;
        Height = Line.Height();
        // Widths of the clusters in reading order, each on its first code unit.
        std::vector<int32_t> Own(Text.size(), 0);
        for (size_t I = 0; I < Line.Layout->Clusters.size(); ++I)
            Own[Line.Layout->Clusters[I].Start] += Line.Lefts[I + 1] - Line.Lefts[I];
        int32_t Total = 0;
        Adv.resize(Text.size());
        int Before = 0;
        for (size_t I = 0; I < Text.size(); ++I) {
            Total += Own[I];
            int Now = (Total + 32) >> 6;
            Adv[I] = Now - Before;
            Before = Now;
        }
    } else {
        if (!Advances(*Dc, CodePoints(Text.data(), Text.size()), Adv, /*Tm=*/nullptr, &Height)) return FALSE;
    }
    int Total = 0, N = 0;
    bool Fitting = true;
    for (size_t I = 0; I < Adv.size(); ++I) {
        Total += Adv[I];
        // Counting stops at the first advance that overruns MaxExtent. A negative MaxExtent makes
        // everything fit. Dx still gets every running total.
        if (Fitting && (MaxExtent < 0 || Total <= MaxExtent))
            ++N;
        else
            Fitting = false;
        if (Dx) Dx[I] = Total;
    }
    if (Fit) *Fit = N;
    if (Size) *Size = {Total, Height.Height()};
    return TRUE;
}

HFONT NewFont(const LOGFONTW& Log) {
    // Only the LOGFONT is stored. No file is looked up until FaceOf first needs the face.
    auto F = std::make_shared<TFont>();
    F->Type = OBJ_FONT;
    F->Log = Log;
    return Register(F);
}

LOGFONTW ToWide(const LOGFONTA& A) {
    // Both structs have the same layout up to lfFaceName, so those fields copy bytewise. The name
    // is read as UTF-8 up to LF_FACESIZE bytes and cut to leave room for the terminator, which the
    // zeroed W provides.
    LOGFONTW W{};
    std::memcpy(&W, &A, offsetof(LOGFONTA, lfFaceName));
    std::u16string Name = Utf8ToUtf16(A.lfFaceName, static_cast<int>(strnlen(A.lfFaceName, LF_FACESIZE)));
    for (size_t I = 0; I < Name.size() && I < LF_FACESIZE - 1; ++I) W.lfFaceName[I] = Name[I];
    return W;
}

}  // namespace

void ReleaseFonts() {
    // Empties the layout and face caches. Faces still held by a TFont stay alive through its
    // shared pointer.
    std::lock_guard<std::mutex> G(FontLock());
    ReleaseLayouts();
    FaceCache().clear();
}

bool TextExtent(HDC Dc, std::u16string_view Text, bool RightToLeft, SIZE* Size, int* Ascent) {
    // Copies the view into a string because Extent takes one.
    return Extent(Dc, std::u16string(Text), RightToLeft, Size, Ascent);
}

bool MeasureClusters(HDC Handle, std::u16string_view Text, bool RightToLeft, TLineClusters& Out) {
    // Advance is in 26.6 and sits on each cluster's first code unit. Starts flags cluster starts
    // and has a final entry set for the end of the text.
    auto Dc = FindDC(Handle);
    if (!Dc) return false;
    Out.Advance.assign(Text.size(), 0);
    Out.Starts.assign(Text.size() + 1, 0);
    Out.Starts[Text.size()] = 1;
    if (!RightToLeft && !NeedsLayout(Text)) {
        std::vector<uint32_t> Codes = CodePoints(Text.data(), Text.size());
        std::vector<int> Adv;
        if (!Advances(*Dc, Codes, Adv, /*Tm=*/nullptr)) return false;
        size_t Unit = 0;
        for (size_t I = 0; I < Codes.size(); ++I) {
            Out.Advance[Unit] = Adv[I] * 64;
            Out.Starts[Unit] = 1;
            // A character beyond the basic plane covers two code units: its advance and start go
            // on the first, and the second stays zero.
            Unit += Codes[I] > 0xFFFF ? 2 : 1;
        }
        return true;
    }
    std::lock_guard<std::mutex> G(FontLock());
    TLaidLine Line;
    if (!LayOutLine(*Dc, Text, RightToLeft, /*Dx=*/nullptr, Line)) return false;
    for (size_t I = 0; I < Line.Layout->Clusters.size(); ++I) {
        const TCluster& C = Line.Layout->Clusters[I];
        // Skips clusters that start at or past the end of the text.
        if (C.Start >= Text.size()) continue;
        Out.Advance[C.Start] += Line.Lefts[I + 1] - Line.Lefts[I];
        Out.Starts[C.Start] = 1;
    }
    return true;
}

bool TextClusterSpan(HDC Handle, std::u16string_view Text, size_t Index, bool RightToLeft, int& Left, int& Right) {
    // Index counts code units. The simple path measures only the first Index + 1 units, and the
    // span is the last advance measured. The laid-out path finds the cluster holding Index and
    // rounds its 26.6 edges to pixels.
    auto Dc = FindDC(Handle);
    if (!Dc || Index >= Text.size()) return false;
    if (!RightToLeft && !NeedsLayout(Text)) {
        std::vector<int> Adv;
        if (!Advances(*Dc, CodePoints(Text.data(), Index + 1), Adv, /*Tm=*/nullptr)) return false;
        Left = Sum(Adv) - Adv.back();
        Right = Left + Adv.back();
        return true;
    }
    std::lock_guard<std::mutex> G(FontLock());
    TLaidLine Line;
    if (!LayOutLine(*Dc, Text, RightToLeft, /*Dx=*/nullptr, Line)) return false;
    for (size_t I = 0; I < Line.Layout->Clusters.size(); ++I) {
        const TCluster& C = Line.Layout->Clusters[I];
        if (Index >= C.Start && Index < C.End) {
            Left = (Line.Lefts[I] + 32) >> 6;
            Right = (Line.Lefts[I + 1] + 32) >> 6;
            return true;
        }
    }
    return false;
}

}  // namespace gdi

using namespace gdi;

HFONT CreateFontIndirectW(const LOGFONTW* Font) {
    // Null gives null, with no object registered.
    if (!Font) return nullptr;
    return NewFont(*Font);
}

HFONT CreateFontIndirectA(const LOGFONTA* Font) {
    if (!Font) return nullptr;
    return NewFont(ToWide(*Font));
}

HFONT CreateFontA(int Height, int Width, int Escapement, int Orientation, int Weight, DWORD Italic, DWORD Underline,
                  DWORD StrikeOut, DWORD CharSet, DWORD OutPrecision, DWORD ClipPrecision, DWORD Quality,
                  DWORD PitchAndFamily, LPCSTR FaceName) {
    // The flags become 0 or 1. The name is cut to 31 bytes, and the zeroed name array keeps it
    // terminated.
    LOGFONTA A{Height,
               Width,
               Escapement,
               Orientation,
               Weight,
               static_cast<BYTE>(Italic ? 1 : 0),
               static_cast<BYTE>(Underline ? 1 : 0),
               static_cast<BYTE>(StrikeOut ? 1 : 0),
               static_cast<BYTE>(CharSet),
               static_cast<BYTE>(OutPrecision),
               static_cast<BYTE>(ClipPrecision),
               static_cast<BYTE>(Quality),
               static_cast<BYTE>(PitchAndFamily),
               {}};
    if (FaceName) std::strncpy(A.lfFaceName, FaceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&A);
}

HFONT CreateFontW(int Height, int Width, int Escapement, int Orientation, int Weight, DWORD Italic, DWORD Underline,
                  DWORD StrikeOut, DWORD CharSet, DWORD OutPrecision, DWORD ClipPrecision, DWORD Quality,
                  DWORD PitchAndFamily, LPCWSTR FaceName) {
    LOGFONTW W{Height,
               Width,
               Escapement,
               Orientation,
               Weight,
               static_cast<BYTE>(Italic ? 1 : 0),
               static_cast<BYTE>(Underline ? 1 : 0),
               static_cast<BYTE>(StrikeOut ? 1 : 0),
               static_cast<BYTE>(CharSet),
               static_cast<BYTE>(OutPrecision),
               static_cast<BYTE>(ClipPrecision),
               static_cast<BYTE>(Quality),
               static_cast<BYTE>(PitchAndFamily),
               {}};
    // Copies up to 31 code units; the zeroed array supplies the terminator.
    for (int I = 0; FaceName && FaceName[I] && I < LF_FACESIZE - 1; ++I) W.lfFaceName[I] = FaceName[I];
    return CreateFontIndirectW(&W);
}

namespace {
// After the configuration, the font setup thread starts the font library and
// looks up the default face and the dialog face (regular and bold), which
// the program's forms measure their labels with first: the main thread,
// still reading its forms, finds the answers kept.
void WarmUpFonts() {
    // Runs on the setup thread. FreeType is started there, and fontconfig answers for the default
    // and the dialog face, regular and bold, are stored in MatchFamily's table. A family that
    // MapFamily does not know is skipped.
    Library();
    std::lock_guard<std::mutex> G(FontLock());
    TMatch M;
    for (const char* Family : {DefaultFamily, MapFamily("Tahoma")})
        for (bool Bold : {false, true})
            if (Family) MatchFamily(Family, Bold, /*Italic=*/false, /*Exact=*/true, M);
}
}  // namespace

void GdiStartFontSetup() {
    // Starts the setup thread only once. A main-thread lookup blocks in SetUpFontconfig until
    // FcInit returns, and then competes with WarmUpFonts for FontLock. The thread is joined by
    // TFontSetup's destructor.
    TFontSetup& Setup = FontSetup();
    static std::once_flag Started;
    std::call_once(Started, [&Setup] {
        Setup.Early = std::thread([] {
            SetUpFontconfig();
            WarmUpFonts();
        });
    });
}

bool GdiMappedFontFile(const char* FaceName, LONG Weight, bool Italic, char* Buffer, int BufferSize) {
    // Copies the resolved path with its terminator. It fails when the path and terminator do not
    // fit; a 10-character path needs a BufferSize of at least 11.
    if (!Buffer || BufferSize <= 0) return false;
    std::lock_guard<std::mutex> G(FontLock());
    TMatch M;
    if (!ResolveFile(FaceName ? FaceName : "", Weight >= FW_SEMIBOLD, Italic, M)) return false;
    if (static_cast<int>(M.File.size()) >= BufferSize) return false;
    std::memcpy(Buffer, M.File.c_str(), M.File.size() + 1);
    return true;
}

bool GdiGlyphFontFile(HDC Dc, uint32_t CodePoint, char* Buffer, int BufferSize) {
    // Gives the file of the face that would actually draw CodePoint, which may be a fallback.
    if (!Buffer || BufferSize <= 0) return false;
    auto D = FindDC(Dc);
    if (!D) return false;
    auto Font = DCFont(*D);
    if (!Font) return false;
    std::lock_guard<std::mutex> G(FontLock());
    auto Face = FaceOf(*Font);
    if (!Face) return false;
    const std::string& File = DrawingFace(*Face, CodePoint).File;
    if (static_cast<int>(File.size()) >= BufferSize) return false;
    std::memcpy(Buffer, File.c_str(), File.size() + 1);
    return true;
}

int GdiLineGlyphs(HDC Handle, LPCWSTR Text, int Count, UINT Options, GdiLineGlyph* Out, int Max) {
    // Returns the total glyph count, even past Max. Only the first Max glyphs are written, and a
    // null Out only counts. X is 26.6 from the line's start, and File is cut to fit its array,
    // terminated.
    auto Dc = FindDC(Handle);
    if (!Dc || (!Text && Count > 0)) return -1;
    std::u16string W = Wide(Text, Count);
    std::lock_guard<std::mutex> G(FontLock());
    TLaidLine Line;
    if (!LayOutLine(*Dc, W, ReadsRightToLeft(*Dc, Options), /*Dx=*/nullptr, Line)) return -1;
    int N = 0;
    for (size_t I = 0; I < Line.Layout->Clusters.size(); ++I) {
        const TCluster& C = Line.Layout->Clusters[I];
        for (uint32_t Gi = C.First; Gi < C.First + C.Count; ++Gi, ++N) {
            if (!Out || N >= Max) continue;
            const TPlacedGlyph& P = Line.Layout->Glyphs[Gi];
            GdiLineGlyph& O = Out[N];
            std::memset(O.File, 0, sizeof O.File);
            if (P.Face) std::strncpy(O.File, P.Face->File.c_str(), sizeof O.File - 1);
            O.Index = P.Index;
            O.Cluster = C.Start;
            O.X = Line.Lefts[I] + P.X;
            O.Y = P.Y;
        }
    }
    return N;
}

long GdiLinesLaidOut() {
    // Read under the lock that guards the layout module's state.
    std::lock_guard<std::mutex> G(FontLock());
    return LinesLaidOut();
}

int GdiLineClusters(HDC Handle, LPCWSTR Text, int Count, UINT Options, GdiLineCluster* Out, int Max) {
    // Returns the total number of clusters and writes at most Max of them, with edges rounded to
    // pixels.
    auto Dc = FindDC(Handle);
    if (!Dc || (!Text && Count > 0)) return -1;
    std::u16string W = Wide(Text, Count);
    std::lock_guard<std::mutex> G(FontLock());
    TLaidLine Line;
    if (!LayOutLine(*Dc, W, ReadsRightToLeft(*Dc, Options), /*Dx=*/nullptr, Line)) return -1;
    const auto& Clusters = Line.Layout->Clusters;
    for (size_t I = 0; Out && I < Clusters.size() && I < static_cast<size_t>(std::max(Max, 0)); ++I)
        Out[I] = {static_cast<int>(Clusters[I].Start), static_cast<int>(Clusters[I].End), (Line.Lefts[I] + 32) >> 6,
                  (Line.Lefts[I + 1] + 32) >> 6, Clusters[I].Rtl ? TRUE : FALSE};
    return static_cast<int>(Clusters.size());
}

BOOL GdiLineExtent(HDC Handle, LPCWSTR Text, int Count, UINT Options, SIZE* Size, int* Ascent) {
    // The DC is looked up here only for its right-to-left alignment; Extent looks it up again.
    auto Dc = FindDC(Handle);
    if (!Dc || !Size || (!Text && Count > 0)) return FALSE;
    return Extent(Handle, Wide(Text, Count), ReadsRightToLeft(*Dc, Options), Size, Ascent);
}

int GdiCaretStop(LPCWSTR Text, int Count, int Pos, BOOL Forward) {
    // Pos is clamped first, then moved one code unit at a time until the next position with the
    // cluster cut bit set, or until either end.
    std::u16string W = Wide(Text, Count);
    const int N = static_cast<int>(W.size());
    Pos = std::clamp(Pos, 0, N);
    std::vector<uint8_t> Cuts = TextBoundaries(W);
    if (Forward) {
        while (Pos < N && !(Cuts[static_cast<size_t>(++Pos)] & CutCluster)) {}
    } else {
        while (Pos > 0 && !(Cuts[static_cast<size_t>(--Pos)] & CutCluster)) {}
    }
    return Pos;
}

int GdiTextCuts(LPCWSTR Text, int Count, BYTE* Out, int Max) {
    // Returns the number of boundary entries and writes at most Max of them. The static_assert
    // keeps the public flag values equal to the internal ones, so entries copy as they are.
    std::u16string W = Wide(Text, std::max(Count, 0));
    static_assert(int(GDI_CUT_CLUSTER) == int(CutCluster) && int(GDI_CUT_LINE) == int(CutLine));
    std::vector<uint8_t> Cuts = TextBoundaries(W);
    for (size_t I = 0; Out && I < Cuts.size() && I < static_cast<size_t>(std::max(Max, 0)); ++I) Out[I] = Cuts[I];
    return static_cast<int>(Cuts.size());
}

BOOL TextOutA(HDC Dc, int X, int Y, LPCSTR Text, int Count) {
    // Null text or a negative count fails. Otherwise the text is drawn with no options, rectangle
    // or advances.
    if (!Text || Count < 0) return FALSE;
    return DrawTextRun(Dc, X, Y, 0, /*Rect=*/nullptr, Wide(Text, Count), /*Dx=*/nullptr);
}

BOOL TextOutW(HDC Dc, int X, int Y, LPCWSTR Text, int Count) {
    if (!Text || Count < 0) return FALSE;
    return DrawTextRun(Dc, X, Y, 0, /*Rect=*/nullptr, Wide(Text, Count), /*Dx=*/nullptr);
}

BOOL ExtTextOutA(HDC Dc, int X, int Y, UINT Options, const RECT* Rect, LPCSTR Text, UINT Count, const INT* Dx) {
    // Count is in bytes of UTF-8 input. Caller advances are dropped when the conversion changes
    // the number of units.
    std::u16string W = Text ? Wide(Text, static_cast<int>(Count)) : std::u16string();
    // Dx is given per character here: drop it if the counts disagree rather than read past it.
    if (Dx && W.size() != Count) Dx = nullptr;
    return DrawTextRun(Dc, X, Y, Options, Rect, W, Dx);
}

BOOL ExtTextOutW(HDC Dc, int X, int Y, UINT Options, const RECT* Rect, LPCWSTR Text, UINT Count, const INT* Dx) {
    // Dx is given per code unit (a character beyond the basic plane has two).
    std::u16string W = Text ? Wide(Text, static_cast<int>(Count)) : std::u16string();
    return DrawTextRun(Dc, X, Y, Options, Rect, W, Dx);
}

BOOL GetTextExtentPoint32A(HDC Dc, LPCSTR Text, int Count, SIZE* Size) {
    // A negative count measures empty text. Measurement is always left to right.
    if (!Text && Count > 0) return FALSE;
    return Extent(Dc, Wide(Text, std::max(Count, 0)), /*RightToLeft=*/false, Size);
}

BOOL GetTextExtentPoint32W(HDC Dc, LPCWSTR Text, int Count, SIZE* Size) {
    if (!Text && Count > 0) return FALSE;
    return Extent(Dc, Wide(Text, std::max(Count, 0)), /*RightToLeft=*/false, Size);
}

BOOL GetTextExtentExPointA(HDC Dc, LPCSTR Text, int Count, int MaxExtent, INT* Fit, INT* Dx, SIZE* Size) {
    // MaxExtent matters only when Fit is asked for; otherwise −1 makes everything fit.
    if (!Text && Count > 0) return FALSE;
    return ExtentEx(Dc, Wide(Text, std::max(Count, 0)), Fit ? MaxExtent : -1, Fit, Dx, Size);
}

BOOL GetTextExtentExPointW(HDC Dc, LPCWSTR Text, int Count, int MaxExtent, INT* Fit, INT* Dx, SIZE* Size) {
    if (!Text && Count > 0) return FALSE;
    return ExtentEx(Dc, Wide(Text, std::max(Count, 0)), Fit ? MaxExtent : -1, Fit, Dx, Size);
}

BOOL GetTextMetricsW(HDC Handle, TEXTMETRICW* Metrics) {
    // Requires a selected font and returns the metrics OpenFace computed for its face.
    auto Dc = FindDC(Handle);
    if (!Dc || !Metrics || !Dc->S.Font) return FALSE;
    std::lock_guard<std::mutex> G(FontLock());
    auto Face = FaceOf(*Dc->S.Font);
    if (!Face) return FALSE;
    *Metrics = Face->Tm;
    return TRUE;
}

BOOL GetTextMetricsA(HDC Dc, TEXTMETRICA* Metrics) {
    TEXTMETRICW W;
    if (!Metrics || !GetTextMetricsW(Dc, &W)) return FALSE;
    // Both structs agree up to tmFirstChar. From there the wide one has WCHAR fields, so the rest
    // is copied one field at a time, with the character range given as the single-byte 0x20..0xFF.
    std::memcpy(Metrics, &W, offsetof(TEXTMETRICA, tmFirstChar));
    Metrics->tmFirstChar = 0x20;
    Metrics->tmLastChar = 0xFF;
    Metrics->tmDefaultChar = 0x1F;
    Metrics->tmBreakChar = 0x20;
    Metrics->tmItalic = W.tmItalic;
    Metrics->tmUnderlined = W.tmUnderlined;
    Metrics->tmStruckOut = W.tmStruckOut;
    Metrics->tmPitchAndFamily = W.tmPitchAndFamily;
    Metrics->tmCharSet = W.tmCharSet;
    return TRUE;
}

int GetTextFaceW(HDC Handle, int Count, LPWSTR Name) {
    auto Dc = FindDC(Handle);
    if (!Dc || !Dc->S.Font) return 0;
    std::u16string Face(Dc->S.Font->Log.lfFaceName);
    // An empty face name is reported as "MS Sans Serif". A null Name returns the length needed,
    // terminator included. Otherwise the name is cut to fit and the copied length plus one is
    // returned: "Arial" into 5 characters gives "Aria" and returns 5.
    if (Face.empty()) Face = u"MS Sans Serif";
    if (!Name) return static_cast<int>(Face.size()) + 1;
    if (Count <= 0) return 0;
    int N = std::min(static_cast<int>(Face.size()), Count - 1);
    std::copy(Face.begin(), Face.begin() + N, Name);
    Name[N] = 0;
    return N + 1;
}

int GetTextFaceA(HDC Handle, int Count, LPSTR Name) {
    WCHAR W[LF_FACESIZE];
    // The wide name is fetched whole, then converted to UTF-8; lengths below are in bytes.
    if (!GetTextFaceW(Handle, LF_FACESIZE, W)) return 0;
    std::string Face = Utf16ToUtf8(W, -1);
    if (!Name) return static_cast<int>(Face.size()) + 1;
    if (Count <= 0) return 0;
    int N = std::min(static_cast<int>(Face.size()), Count - 1);
    std::memcpy(Name, Face.data(), static_cast<size_t>(N));
    Name[N] = 0;
    return N + 1;
}

BOOL GetCharWidth32W(HDC Handle, UINT First, UINT Last, INT* Widths) {
    auto Dc = FindDC(Handle);
    // Last − First bounds the range at 0x10FFFF + 1 entries. Each character is measured alone,
    // without shaping.
    if (!Dc || !Widths || Last < First || Last - First > 0x10FFFF) return FALSE;
    std::vector<uint32_t> Codes;
    for (UINT C = First; C <= Last; ++C) Codes.push_back(C);
    std::vector<int> Adv;
    if (!Advances(*Dc, Codes, Adv, /*Tm=*/nullptr)) return FALSE;
    // Advances adds the character extra; it is taken back off so the widths are the glyphs' own.
    for (size_t I = 0; I < Adv.size(); ++I) Widths[I] = Adv[I] - Dc->S.CharExtra;
    return TRUE;
}

BOOL GetCharWidth32A(HDC Dc, UINT First, UINT Last, INT* Widths) {
    // Single bytes of the ANSI code page: Latin-1 code points here.
    if (Last > 0xFF) return FALSE;
    return GetCharWidth32W(Dc, First, Last, Widths);
}
