// Text in every script: golden sheets of lines in Arabic, Hebrew mixed with
// digits and Latin, Devanagari, Thai, decomposed Latin accents and an emoji
// with a skin tone, each through ExtTextOutW and DrawTextW (left, centred,
// right) read left to right and right to left; the glyphs against hb-shape,
// the visual order against fribidi, and measured widths against drawn ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gdi_test_util.h"
#include "golden_image.h"
#include "platform/gdi/text_lines.h"
#include "require_tool.h"
#include "temp_folder.h"
#include "utf16_text.h"
#include "tests/unspaced_texts.h"

namespace {

struct TFontScope {
    HDC Dc;
    HFONT Font;
    HGDIOBJ Old;
    TFontScope(HDC D, const char* Face, int Height, DWORD Quality = DEFAULT_QUALITY) : Dc(D) {
        Font = CreateFontA(Height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, Quality, 0, Face);
        Old = SelectObject(Dc, Font);
    }
    ~TFontScope() {
        SelectObject(Dc, Old);
        DeleteObject(Font);
    }
};

// Columns [First, Last] holding anything but white, or false.
bool InkColumns(const TCanvas& C, int& First, int& Last) {
    First = C.W;
    Last = -1;
    for (int Y = 0; Y < C.H; ++Y)
        for (int X = 0; X < C.W; ++X)
            if (C.At(X, Y) != RGB(255, 255, 255)) {
                First = std::min(First, X);
                Last = std::max(Last, X);
            }
    return Last >= 0;
}

LPCWSTR W(const std::u16string& S) { return reinterpret_cast<LPCWSTR>(S.c_str()); }
int N(const std::u16string& S) { return static_cast<int>(S.size()); }

std::vector<COLORREF> PixelsOf(const TCanvas& C, int Top, int Bottom) {
    std::vector<COLORREF> Out;
    for (int Y = std::max(0, Top); Y < std::min(C.H, Bottom); ++Y)
        for (int X = 0; X < C.W; ++X) Out.push_back(C.At(X, Y));
    return Out;
}

// Text drawn with Format in a box Box pixels wide, ten pixels in from the
// left of a canvas 24 pixels tall, in "MS Sans Serif" 15 pixels high.
std::vector<COLORREF> DrawnInBox(const std::u16string& Text, int Box, UINT Format) {
    TCanvas D(Box + 20, 24);
    TFontScope DF(D.Dc, "MS Sans Serif", -15);
    SetBkMode(D.Dc, TRANSPARENT);
    RECT R{10, 2, 10 + Box, 22};
    DrawTextW(D.Dc, W(Text), N(Text), &R, Format);
    return PixelsOf(D, 0, D.H);
}

// Compares the canvas with tests/data/<Name>.
void ExpectGolden(const TCanvas& C, const std::string& Name) {
    TGdiSurface* Drawn = GdiBitmapSurface(C.Bitmap);
    golden::ExpectPixelsMatch(GdiSurfacePixels(Drawn), C.W, C.H, GdiSurfaceStride(Drawn), Name);
}

struct TScript {
    const char* Golden;
    std::u16string Line;
};

// The lines of the sheets. Hebrew: read left to right, the two Hebrew words
// are each reversed but keep their places around "123 Tessaro"; read right to
// left, the whole line runs from the right with the digits and the Latin word
// still reading left to right.
const TScript Scripts[] = {
    {"gdi/script_arabic.png", u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
    {"gdi/script_hebrew.png", u"\u05E9\u05DC\u05D5\u05DD 123 Tessaro \u05E2\u05D5\u05DC\u05DD!"},
    {"gdi/script_devanagari.png",
     u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0939\u093F\u0928\u094D\u0926\u0940"},
    {"gdi/script_thai.png", u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35"},
    {"gdi/script_latin_nfd.png", u"Cafe\u0301 Ame\u0301lie n\u0303 q\u0303"},
    {"gdi/script_emoji.png", u"OK \U0001F44D\U0001F3FD \U0001F44D!"},
};

// One sheet: ExtTextOutW read left to right and right to left; DrawTextW
// left, centred and right in a framed box, without and with DT_RTLREADING;
// cut with an end ellipsis in a narrow box (left to right on the left, right
// to left and right-aligned on the right); with a prefix '&' before the
// second code unit (its underline goes under the cluster holding it); broken
// into words in narrow boxes; the last row anti-aliased and larger.
TEST(GdiScripts, GoldenSheetOfEachScript) {
    const int Width = 330, Row = 24, Half = (Width - 18) / 2;
    const UINT Rtl = DT_RTLREADING;
    for (const TScript& S : Scripts) {
        SCOPED_TRACE(S.Golden);
        TCanvas C(Width, Row * 13 + 8);
        SetBkMode(C.Dc, TRANSPARENT);
        SetTextColor(C.Dc, RGB(0, 0, 0));
        HBRUSH Frame = CreateSolidBrush(RGB(200, 200, 255));
        auto Boxed = [&](RECT R, const std::u16string& Text, UINT Format) {
            FrameRect(C.Dc, &R, Frame);
            return DrawTextW(C.Dc, W(Text), N(Text), &R, Format);
        };
        {
            TFontScope F(C.Dc, "MS Sans Serif", -15);
            int Y = 4;
            ASSERT_TRUE(ExtTextOutW(C.Dc, 6, Y, 0, nullptr, W(S.Line), N(S.Line), nullptr));
            Y += Row;
            ASSERT_TRUE(ExtTextOutW(C.Dc, 6, Y, ETO_RTLREADING, nullptr, W(S.Line), N(S.Line), nullptr));
            Y += Row;
            for (UINT Reading : {0u, Rtl})
                for (UINT Align : {UINT(DT_LEFT), UINT(DT_CENTER), UINT(DT_RIGHT)}) {
                    ASSERT_GT(
                        Boxed({6, Y, Width - 6, Y + Row - 2}, S.Line, Align | Reading | DT_SINGLELINE | DT_VCENTER), 0);
                    Y += Row;
                }
            const UINT Line = DT_SINGLELINE | DT_VCENTER;
            ASSERT_GT(Boxed({6, Y, 6 + Half / 2, Y + Row - 2}, S.Line, Line | DT_END_ELLIPSIS), 0);
            ASSERT_GT(Boxed({Width - 6 - Half / 2, Y, Width - 6, Y + Row - 2}, S.Line,
                            Line | DT_END_ELLIPSIS | Rtl | DT_RIGHT),
                      0);
            Y += Row;
            std::u16string Marked = S.Line;
            Marked.insert(1, u"&");
            ASSERT_GT(Boxed({6, Y, 6 + Half, Y + Row - 2}, Marked, Line), 0);
            ASSERT_GT(Boxed({Width - 6 - Half, Y, Width - 6, Y + Row - 2}, Marked, Line | Rtl | DT_RIGHT), 0);
            Y += Row;
            // Narrow enough to take two lines.
            SIZE Whole;
            ASSERT_TRUE(GetTextExtentPoint32W(C.Dc, W(S.Line), N(S.Line), &Whole));
            int Narrow = std::min<int>(Half, Whole.cx * 2 / 3 + 4);
            ASSERT_GT(Boxed({6, Y, 6 + Narrow, Y + Row * 2 - 2}, S.Line, DT_WORDBREAK), 0);
            ASSERT_GT(Boxed({Width - 6 - Narrow, Y, Width - 6, Y + Row * 2 - 2}, S.Line, DT_WORDBREAK | Rtl | DT_RIGHT),
                      0);
            Y += Row * 2;
        }
        {
            TFontScope F(C.Dc, "MS Sans Serif", -20, ANTIALIASED_QUALITY);
            ASSERT_TRUE(ExtTextOutW(C.Dc, 6, Row * 12 + 4, 0, nullptr, W(S.Line), N(S.Line), nullptr));
        }
        DeleteObject(Frame);
        ExpectGolden(C, S.Golden);
    }
}

// ---- Against the outside tools ---------------------------------------------------

// The standard output of a command line (its words hold no quotes).
std::string Output(const std::string& Command) {
    std::string Out;
    if (FILE* P = popen(Command.c_str(), "r")) {
        char Buf[4096];
        size_t Got;
        while ((Got = fread(Buf, 1, sizeof Buf, P)) > 0) Out.append(Buf, Got);
        pclose(P);
    }
    return Out;
}

std::vector<GdiLineGlyph> LineGlyphs(HDC Dc, const std::u16string& S, UINT Options) {
    int Count = GdiLineGlyphs(Dc, W(S), N(S), Options, nullptr, 0);
    std::vector<GdiLineGlyph> G(static_cast<size_t>(std::max(Count, 0)));
    GdiLineGlyphs(Dc, W(S), N(S), Options, G.data(), Count);
    return G;
}

struct THbGlyph {
    uint32_t Index = 0, Cluster = 0;
    int X = 0, Y = 0;  // origin, 26.6, y down
    int Advance = 0;
};

// hb-shape's glyphs of Text in File at Ppem pixels, hinted as the drawing
// layer loads outlines (monochrome targets), positions turned into origins.
std::vector<THbGlyph> HbShape(const TTempFolder& Dir, const std::string& File, int Ppem, const std::u16string& Text,
                              const std::string& Extra) {
    std::string TextFile = Dir / "line.txt";
    std::ofstream(TextFile, std::ios::binary) << Utf8(Text);
    std::string Funcs = File.find("NotoColorEmoji") != std::string::npos
                            ? ""
                            : " --font-funcs=ft --ft-load-flags=" + std::to_string(0x20000);  // FT_LOAD_TARGET_MONO
    std::string Out = Output("hb-shape --no-glyph-names --font-size=" + std::to_string(Ppem * 64) + Funcs + " " +
                             Extra + " --text-file='" + TextFile + "' '" + File + "'");
    // hb-shape counts clusters in characters, the drawing layer in UTF-16 code units.
    std::vector<uint32_t> Unit;
    for (size_t I = 0; I < Text.size(); ++I) {
        Unit.push_back(static_cast<uint32_t>(I));
        if (Text[I] >= 0xD800 && Text[I] < 0xDC00) ++I;
    }
    std::vector<THbGlyph> G;
    size_t At = Out.find('[');
    int Pen = 0;
    while (At != std::string::npos && At + 1 < Out.size() && Out[At] != ']') {
        size_t End = Out.find_first_of("|]", At + 1);
        std::string Item = Out.substr(At + 1, End - At - 1);  // gid=cluster[@x,y]+advance
        THbGlyph H;
        int Xo = 0, Yo = 0, Adv = 0;
        unsigned Gid = 0, Cl = 0;
        if (std::sscanf(Item.c_str(), "%u=%u@%d,%d+%d", &Gid, &Cl, &Xo, &Yo, &Adv) != 5) {
            Xo = Yo = 0;
            if (std::sscanf(Item.c_str(), "%u=%u+%d", &Gid, &Cl, &Adv) != 3) break;
        }
        H.Index = Gid;
        H.Cluster = Cl < Unit.size() ? Unit[Cl] : ~0u;
        H.X = Pen + Xo;
        H.Y = -Yo;
        H.Advance = Adv;
        Pen += Adv;
        G.push_back(H);
        At = End;
    }
    return G;
}

// Lines that one face draws whole: the glyph indexes, clusters and origins
// the drawing layer lays out are hb-shape's for the same face, size and
// hinting (Latin-like runs without kerning and ligatures, as everywhere).
TEST(GdiScripts, GlyphsAreHbShapesForTheSameFace) {
    REQUIRE_PROGRAM("hb-shape", "libharfbuzz-bin");
    struct TCase {
        const char* Face;
        std::u16string Text;
        const char* Options;
        bool Positions;  // bitmap strikes: the drawing layer keeps whole-pixel advances
    };
    const TCase Cases[] = {
        {"Verdana", Scripts[0].Line, "", true},  // Arabic in DejaVu Sans
        {"Verdana", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", "", true},
        {"Lohit Devanagari", Scripts[2].Line, "", true},
        {"Loma", Scripts[3].Line, "", true},
        {"Verdana", Scripts[4].Line, "--features=-kern,-liga,-clig,-calt", true},
        {"Verdana", u"\u0644\u0627 \u0627\u0644\u0644\u0647", "", true},  // lam-alef ligatures
        {"Noto Color Emoji", u"\U0001F44D\U0001F3FD\U0001F44D\U0001F1EB\U0001F1F7", "", false},
        // A line is a paragraph: a mark that starts it has no base and gets a dotted circle.
        {"Verdana", u"\u0301a", "--bot --eot --features=-kern,-liga,-clig,-calt", true},
        {"Loma", u"\u0E34\u0E01", "--bot --eot", true},
    };
    TTempFolder Dir("tessaro_hbshape");
    TCanvas C(10, 10);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Face) + ": " + Utf8(Case.Text));
        TFontScope F(C.Dc, Case.Face, -15);
        std::vector<GdiLineGlyph> Ours = LineGlyphs(C.Dc, Case.Text, 0);
        ASSERT_FALSE(Ours.empty());
        std::vector<THbGlyph> Theirs = HbShape(Dir, Ours[0].File, 15, Case.Text, Case.Options);
        ASSERT_EQ(Ours.size(), Theirs.size());
        for (size_t I = 0; I < Ours.size(); ++I) {
            EXPECT_STREQ(Ours[I].File, Ours[0].File) << "glyph " << I;
            EXPECT_EQ(Ours[I].Index, Theirs[I].Index) << "glyph " << I;
            EXPECT_EQ(Ours[I].Cluster, Theirs[I].Cluster) << "glyph " << I;
            if (Case.Positions) {
                EXPECT_EQ(Ours[I].X, Theirs[I].X) << "glyph " << I;
                EXPECT_EQ(Ours[I].Y, Theirs[I].Y) << "glyph " << I;
            }
        }
    }
}

// The visual order of lines mixing directions is fribidi's, read left to
// right and right to left (lines whose characters are each a cluster).
TEST(GdiScripts, VisualOrderIsFribidis) {
    REQUIRE_PROGRAM("fribidi", "libfribidi-bin");
    const std::u16string Lines[] = {
        Scripts[1].Line,
        Scripts[0].Line,
        u"Open \u05E7\u05D5\u05D1\u05E5 (2) now",
        u"(\u05D0\u05D1\u05D2) [1.5] abc",
        u"\u0627\u0644\u0635\u0641\u062D\u0629 12/3 \u0660\u0661\u0662 x",
        u"  Tessaro 4.7 GB: done.  ",
    };
    TTempFolder Dir("tessaro_fribidi");
    TCanvas C(10, 10);
    TFontScope F(C.Dc, "MS Sans Serif", -13);
    for (const std::u16string& Line : Lines)
        for (bool Rtl : {false, true}) {
            SCOPED_TRACE(Utf8(Line) + (Rtl ? " (right to left)" : " (left to right)"));
            std::string File = Dir / "line.txt";
            std::ofstream(File, std::ios::binary) << Utf8(Line) << "\n";
            std::istringstream Map(Output(std::string("fribidi --nopad --nobreak --novisual --vtol ") +
                                          (Rtl ? "--rtl" : "--ltr") + " '" + File + "'"));
            std::vector<uint32_t> Theirs;
            for (uint32_t I; Map >> I;) Theirs.push_back(I);
            std::vector<uint32_t> Ours;
            for (const GdiLineGlyph& G : LineGlyphs(C.Dc, Line, Rtl ? ETO_RTLREADING : 0))
                if (Ours.empty() || Ours.back() != G.Cluster) Ours.push_back(G.Cluster);
            EXPECT_EQ(Ours, Theirs);
        }
}

// hb-shape's clusters of a line, as code unit starts in reading order, with
// the advance of each (the sum of its glyphs' advances), 26.6.
std::vector<std::pair<uint32_t, int>> HbClusters(const std::vector<THbGlyph>& Glyphs) {
    std::vector<std::pair<uint32_t, int>> Out;
    for (const THbGlyph& G : Glyphs) {
        if (Out.empty() || Out.back().first != G.Cluster) Out.push_back({G.Cluster, 0});
        Out.back().second += G.Advance;
    }
    std::sort(Out.begin(), Out.end());
    return Out;
}

struct TWidthCase {
    const char* Face;
    std::u16string Text;
};

// Lines one face draws whole (Latin, Greek and Cyrillic as they always were:
// no kerning).
const TWidthCase SingleFace[] = {
    {"Verdana", Scripts[0].Line},
    {"Verdana", u"\u05E9\u05DC\u05D5\u05DD 123 Tessaro \u05E2\u05D5\u05DC\u05DD!"},
    {"Lohit Devanagari", Scripts[2].Line},
    {"Loma", Scripts[3].Line},
    {"Verdana", Scripts[4].Line},
    {"Arial", u"Burn VIDEO_TS, 4.7 GB! \u0391\u03B8\u03AE\u03BD\u03B1 \u041C\u043E\u0441\u043A\u0432\u0430"},
    {"Tahoma", u"AVAVA Wolf: fi fl"},
    {"Verdana", u"AVAVA Wo\u0301lf To\u0301"},  // shaped for its marks, kerning pairs unkerned
};

// GetTextExtentPoint32W is the sum of the advances hb-shape finds for the
// same face, size and hinting: the width the glyphs are drawn with.
TEST(GdiScripts, MeasuredWidthsAreTheShapedAdvances) {
    REQUIRE_PROGRAM("hb-shape", "libharfbuzz-bin");
    TTempFolder Dir("tessaro_widths");
    TCanvas C(10, 10);
    for (const TWidthCase& Case : SingleFace) {
        SCOPED_TRACE(std::string(Case.Face) + ": " + Utf8(Case.Text));
        TFontScope F(C.Dc, Case.Face, -15);
        char File[512];
        ASSERT_TRUE(GdiGlyphFontFile(C.Dc, Case.Text[0], File, sizeof File));
        int Sum = 0;
        for (const THbGlyph& G : HbShape(Dir, File, 15, Case.Text, "--features=-kern,-liga,-clig,-calt"))
            Sum += G.Advance;
        SIZE Ext{};
        ASSERT_TRUE(GetTextExtentPoint32W(C.Dc, W(Case.Text), N(Case.Text), &Ext));
        EXPECT_EQ(Ext.cx * 64, Sum);
    }
}

// Fits and caret positions go by cluster: a cluster's code units all fit or
// none does, and the width up to each cluster is the sum of hb-shape's
// advances of the clusters before it in reading order.
TEST(GdiScripts, FitsAndCaretPositionsKeepClustersWhole) {
    REQUIRE_PROGRAM("hb-shape", "libharfbuzz-bin");
    TTempFolder Dir("tessaro_fits");
    TCanvas C(10, 10);
    for (const TWidthCase& Case : SingleFace) {
        SCOPED_TRACE(std::string(Case.Face) + ": " + Utf8(Case.Text));
        TFontScope F(C.Dc, Case.Face, -15);
        char File[512];
        ASSERT_TRUE(GdiGlyphFontFile(C.Dc, Case.Text[0], File, sizeof File));
        auto Clusters = HbClusters(HbShape(Dir, File, 15, Case.Text, "--features=-kern,-liga,-clig,-calt"));
        std::vector<INT> Dx(Case.Text.size(), -1);
        SIZE Ext{};
        INT Fit = -1;
        ASSERT_TRUE(GetTextExtentExPointW(C.Dc, W(Case.Text), N(Case.Text), 100000, &Fit, Dx.data(), &Ext));
        EXPECT_EQ(Fit, N(Case.Text));
        EXPECT_EQ(Dx.back(), Ext.cx);
        // Each code unit of a cluster: the width through the end of its cluster.
        int Through = 0;
        for (size_t K = 0; K < Clusters.size(); ++K) {
            Through += Clusters[K].second;
            uint32_t End = K + 1 < Clusters.size() ? Clusters[K + 1].first : static_cast<uint32_t>(Case.Text.size());
            for (uint32_t U = Clusters[K].first; U < End; ++U) EXPECT_EQ(Dx[U] * 64, Through) << "code unit " << U;
        }
        // Whatever the room, what fits ends at a cluster's end.
        for (int Max = 0; Max <= Ext.cx; ++Max) {
            ASSERT_TRUE(GetTextExtentExPointW(C.Dc, W(Case.Text), N(Case.Text), Max, &Fit, nullptr, &Ext));
            bool AtEnd = Fit == 0 || Fit == N(Case.Text);
            for (auto& [Start, Advance] : Clusters) AtEnd = AtEnd || static_cast<int>(Start) == Fit;
            EXPECT_TRUE(AtEnd) << "room " << Max << ": " << Fit << " code units fit";
        }
    }
}

// The width measured is the width drawn, for lines of several faces too and
// read either way: a line drawn with a mark after it (the line isolated, so
// the mark takes the paragraph's side) is the line drawn alone with the mark
// drawn alone at the measured width. The ink stays inside the measured width.
TEST(GdiScripts, MeasuredWidthIsWhereTheDrawingEnds) {
    std::vector<std::u16string> Lines;
    for (const TScript& S : Scripts) Lines.push_back(S.Line);
    Lines.push_back(u"Disc \u65E5\u672C \u0645\u0644\u0641 \u05E7\u05D5\u05D1\u05E5 12.mp4");
    Lines.push_back(u"Plain Latin, nothing to shape");
    for (const char* Face : {"MS Sans Serif", "Tahoma", "Courier New"})
        for (const std::u16string& Line : Lines)
            for (bool Rtl : {false, true}) {
                SCOPED_TRACE(std::string(Face) + ": " + Utf8(Line) + (Rtl ? " (right to left)" : ""));
                const UINT Options = Rtl ? ETO_RTLREADING : 0;
                TCanvas Alone(400, 30), Together(400, 30);
                SIZE Ext{};
                {
                    TFontScope F(Alone.Dc, Face, -15);
                    SetBkMode(Alone.Dc, TRANSPARENT);
                    ASSERT_TRUE(GetTextExtentPoint32W(Alone.Dc, W(Line), N(Line), &Ext));
                    ASSERT_TRUE(ExtTextOutW(Alone.Dc, 10, 5, Options, nullptr, W(Line), N(Line), nullptr));
                    int Lo, Hi;
                    ASSERT_TRUE(InkColumns(Alone, Lo, Hi));
                    EXPECT_GE(Lo, 10 - 1);
                    EXPECT_LE(Hi, 10 + Ext.cx);
                    ASSERT_TRUE(ExtTextOutW(Alone.Dc, 10 + Ext.cx, 5, 0, nullptr, W(u"#"), 1, nullptr));
                }
                {
                    // Left to right: the isolated line, then the mark. Right to
                    // left: the mark reads first, so it lands at the right end.
                    std::u16string Marked = Rtl ? u"#\u2067" + Line + u"\u2069" : u"\u2066" + Line + u"\u2069#";
                    TFontScope F(Together.Dc, Face, -15);
                    SetBkMode(Together.Dc, TRANSPARENT);
                    ASSERT_TRUE(ExtTextOutW(Together.Dc, 10, 5, Options, nullptr, W(Marked), N(Marked), nullptr));
                }
                int Differ = 0;
                for (int Y = 0; Y < Alone.H; ++Y)
                    for (int X = 0; X < Alone.W; ++X) Differ += Alone.At(X, Y) != Together.At(X, Y);
                EXPECT_EQ(Differ, 0);
            }
}

// The advances GetTextExtentExPointW answers, given back to ExtTextOutW as
// lpDx per code unit (a cluster's width on its first or on its last unit, 0
// on the others), draw the line as it is drawn without them, read either way.
TEST(GdiScripts, MeasuredAdvancesGivenAsDxDrawTheSameLine) {
    for (const TScript& S : Scripts) {
        // The emoji strike is scaled: its advances are not whole pixels.
        if (S.Line.find(u'\xD83D') != std::u16string::npos) continue;
        for (bool Rtl : {false, true}) {
            SCOPED_TRACE(std::string(S.Golden) + (Rtl ? " (right to left)" : ""));
            TCanvas Own(360, 30), Given(360, 30);
            TFontScope F(Own.Dc, "MS Sans Serif", -15), F2(Given.Dc, "MS Sans Serif", -15);
            SetBkMode(Own.Dc, TRANSPARENT);
            SetBkMode(Given.Dc, TRANSPARENT);
            std::vector<INT> Caret(S.Line.size()), Dx(S.Line.size());
            INT Fit = 0;
            SIZE Ext{};
            ASSERT_TRUE(GetTextExtentExPointW(Own.Dc, W(S.Line), N(S.Line), 100000, &Fit, Caret.data(), &Ext));
            const UINT Options = Rtl ? ETO_RTLREADING : 0;
            ASSERT_TRUE(ExtTextOutW(Own.Dc, 6, 5, Options, nullptr, W(S.Line), N(S.Line), nullptr));
            for (bool OnLast : {false, true}) {
                // The code units of a cluster share its caret position.
                for (size_t U = 0; U < Caret.size(); ++U) {
                    const bool First = U == 0 || Caret[U - 1] != Caret[U];
                    const bool Last = U + 1 == Caret.size() || Caret[U + 1] != Caret[U];
                    size_t Start = U;
                    while (Start > 0 && Caret[Start - 1] == Caret[U]) --Start;
                    const int Width = Caret[U] - (Start ? Caret[Start - 1] : 0);
                    Dx[U] = (OnLast ? Last : First) ? Width : 0;
                }
                Given.Fill_(RGB(255, 255, 255));
                ASSERT_TRUE(ExtTextOutW(Given.Dc, 6, 5, Options, nullptr, W(S.Line), N(S.Line), Dx.data()));
                int Differ = 0, Ink = 0;
                for (int Y = 0; Y < Own.H; ++Y)
                    for (int X = 0; X < Own.W; ++X) {
                        Differ += Own.At(X, Y) != Given.At(X, Y);
                        Ink += Own.At(X, Y) != RGB(255, 255, 255);
                    }
                EXPECT_GT(Ink, 0);
                EXPECT_EQ(Differ, 0) << (OnLast ? "widths on each cluster's last unit" : "on its first unit");
            }
        }
    }
}

// A path cut with DT_PATH_ELLIPSIS keeps its last component whole and cuts the
// folders before it between clusters: whatever the box's width, what is drawn
// is the line of some whole clusters of the path, "..." and the last
// component, and it fits the box.
TEST(GdiScripts, PathEllipsisCutsBetweenClusters) {
    const std::u16string Tail = u"/\u0645\u0644\u0641 \u05E7\u05D5\u05D1\u05E5.mp4";
    const std::u16string Paths[] = {
        u"/\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F/\u0939\u093F\u0928\u094D\u0926\u0940" + Tail,
        u"/\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22/\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35" + Tail,
        u"/Cafe\u0301/Ame\u0301lie/n\u0303q\u0303" + Tail,
    };
    TCanvas C(10, 10);
    TFontScope F(C.Dc, "MS Sans Serif", -15);
    for (const std::u16string& Path : Paths)
        for (UINT Reading : {0u, UINT(DT_RTLREADING)}) {
            SCOPED_TRACE(Utf8(Path) + (Reading ? " (right to left)" : ""));
            std::vector<INT> Caret(Path.size());
            INT Fit = 0;
            SIZE Whole{}, TailExt{}, Dots{};
            ASSERT_TRUE(GetTextExtentExPointW(C.Dc, W(Path), N(Path), 100000, &Fit, Caret.data(), &Whole));
            ASSERT_TRUE(GetTextExtentPoint32W(C.Dc, W(Tail), N(Tail), &TailExt));
            ASSERT_TRUE(GetTextExtentPoint32W(C.Dc, W(u"..."), 3, &Dots));
            const size_t Folders = Path.size() - Tail.size();
            for (int Box = TailExt.cx + Dots.cx; Box < Whole.cx; Box += 2) {
                auto Drawn = [&](const std::u16string& Text, UINT Format) {
                    return DrawnInBox(Text, Box, Format | Reading | DT_SINGLELINE | DT_NOPREFIX);
                };
                const std::vector<COLORREF> Cut = Drawn(Path, DT_PATH_ELLIPSIS);
                int Matches = 0;
                for (size_t K = 0; K <= Folders; ++K) {
                    // A cluster starts at K: the width through K - 1 differs from that through K.
                    if (K > 0 && K < Folders && Caret[K - 1] == Caret[K]) continue;
                    const std::u16string Shown = Path.substr(0, K) + u"..." + Tail;
                    SIZE Ext{};
                    ASSERT_TRUE(GetTextExtentPoint32W(C.Dc, W(Shown), N(Shown), &Ext));
                    if (Ext.cx <= Box && Drawn(Shown, 0) == Cut) ++Matches;
                }
                EXPECT_EQ(Matches, 1) << "a box " << Box << " pixels wide";
            }
        }
}

// A name without a folder, or a path whose last component does not fit with
// "..." (a 250-byte file name), loses its middle with DT_PATH_ELLIPSIS: what
// is drawn is a start and an end of whole clusters around "...", fitting the
// box, and both ends stay once the box holds "..." and the widest cluster
// twice.
TEST(GdiScripts, PathEllipsisCutsALongNameInItsMiddle) {
    const std::u16string Texts[] = {
        std::u16string(40, u'W') + u".srt",
        u"/m/" + std::u16string(36, u'W') + u".srt",
        u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F\u0939\u093F\u0928\u094D\u0926\u0940"
        u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F.mp4",
        u"\u05D8\u05D9\u05D5\u05DC\u05D8\u05D9\u05D5\u05DC\u05D8\u05D9\u05D5\u05DC\u05D8\u05D9\u05D5\u05DC.mp4",
        u"Cafe\u0301Ame\u0301lieCafe\u0301Ame\u0301lieCafe\u0301.mp4",
    };
    TCanvas C(10, 10);
    TFontScope F(C.Dc, "MS Sans Serif", -15);
    SIZE Dots{};
    ASSERT_TRUE(GetTextExtentPoint32W(C.Dc, W(u"..."), 3, &Dots));
    for (const std::u16string& Text : Texts) {
        SCOPED_TRACE(Utf8(Text));
        std::vector<INT> Caret(Text.size());
        INT Fit = 0;
        SIZE Whole{};
        ASSERT_TRUE(GetTextExtentExPointW(C.Dc, W(Text), N(Text), 100000, &Fit, Caret.data(), &Whole));
        // Where clusters start: the width through K - 1 differs from that through K.
        std::vector<size_t> Starts{0};
        int Widest = Caret[0];
        for (size_t K = 1; K < Text.size(); ++K)
            if (Caret[K - 1] != Caret[K]) {
                Starts.push_back(K);
                Widest = std::max(Widest, Caret[K] - Caret[K - 1]);
            }
        Starts.push_back(Text.size());
        const int Least = Dots.cx + 2 * Widest + 2, Step = std::max(13, (Whole.cx - Least) / 7);
        for (int Box = Least; Box < Whole.cx; Box += Step) {
            auto Drawn = [&](const std::u16string& S, UINT Format) {
                return DrawnInBox(S, Box, Format | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
            };
            const std::vector<COLORREF> Cut = Drawn(Text, DT_PATH_ELLIPSIS);
            // Each start of whole clusters with the longest end that fits after
            // it (a shorter end is never wider: found by halving).
            const auto Shown = [&](size_t H, size_t T) {
                return Text.substr(0, Starts[H]) + u"..." + Text.substr(Starts[T]);
            };
            const auto Fits = [&](size_t H, size_t T) {
                SIZE Ext{};
                const std::u16string S = Shown(H, T);
                return GetTextExtentPoint32W(C.Dc, W(S), N(S), &Ext) && Ext.cx <= Box;
            };
            int Matches = 0;
            bool EndKept = false;
            for (size_t H = 0; H + 1 < Starts.size() && Fits(H, Starts.size() - 1); ++H) {
                size_t Low = H + 1, High = Starts.size() - 1;
                while (Low < High) {
                    const size_t Mid = (Low + High) / 2;
                    if (Fits(H, Mid))
                        High = Mid;
                    else
                        Low = Mid + 1;
                }
                if (Drawn(Shown(H, Low), 0) == Cut) {
                    ++Matches;
                    EndKept = Starts[Low] < Text.size() && Starts[H] > 0;
                }
            }
            EXPECT_EQ(Matches, 1) << "a box " << Box << " pixels wide";
            EXPECT_TRUE(EndKept) << "a box " << Box << " pixels wide";
        }
    }
}

// A cluster the font's face cannot draw comes whole from the first face of
// the chain that can: a base with a mark the face lacks, a conjunct, an emoji
// with its skin tone; a decomposed accent the face has composed stays in it.
TEST(GdiScripts, FallbackTakesWholeClusters) {
    struct TCase {
        std::u16string Text;
        size_t Glyphs;
        const char* FilePart;  // of every glyph
    };
    const TCase Cases[] = {
        {u"v\u20D7", 2, "DejaVuSans.ttf"},               // Liberation has v but no combining arrow above
        {u"e\u0301", 1, "LiberationSans-Regular"},       // composed: é
        {u"\u0915\u094D\u0937", 1, "Lohit-Devanagari"},  // one conjunct glyph
        {u"\U0001F44D\U0001F3FD", 1, "NotoColorEmoji"},  // thumbs up, medium skin tone
        {u"\u0645\u0631", 2, "DejaVuSans.ttf"},
        {u"\u0E2A\u0E27\u0E31", 3, "Loma.ttf"},
    };
    TCanvas C(10, 10);
    TFontScope F(C.Dc, "MS Sans Serif", -15);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Utf8(Case.Text));
        std::vector<GdiLineGlyph> G = LineGlyphs(C.Dc, Case.Text, 0);
        ASSERT_EQ(G.size(), Case.Glyphs);
        for (const GdiLineGlyph& One : G) {
            EXPECT_NE(std::string(One.File).find(Case.FilePart), std::string::npos) << One.File;
            EXPECT_NE(One.Index, 0u);
        }
    }
}

// Advances given and answered per code unit: a character beyond the basic
// plane has two (the caller's two advances are its width), and the fit and
// caret arrays have an entry for each.
TEST(GdiScripts, AdvanceArraysCountCodeUnits) {
    const std::u16string Line = u"a\U0001F600b";  // a, an emoji as a surrogate pair, b
    TCanvas Given(120, 30), Alone(120, 30);
    TFontScope F(Given.Dc, "Arial", -15), F2(Alone.Dc, "Arial", -15);
    SetBkMode(Given.Dc, TRANSPARENT);
    SetBkMode(Alone.Dc, TRANSPARENT);
    const INT Dx[] = {20, 15, 15, 20};
    ASSERT_TRUE(ExtTextOutW(Given.Dc, 10, 5, 0, nullptr, W(Line), N(Line), Dx));
    // b starts after 20 + 15 + 15 pixels: as drawn alone there.
    ASSERT_TRUE(ExtTextOutW(Alone.Dc, 60, 5, 0, nullptr, W(u"b"), 1, nullptr));
    int Differ = 0, Ink = 0;
    for (int Y = 0; Y < Given.H; ++Y)
        for (int X = 56; X < Given.W; ++X) {
            Differ += Given.At(X, Y) != Alone.At(X, Y);
            Ink += Alone.At(X, Y) != RGB(255, 255, 255);
        }
    EXPECT_GT(Ink, 0);
    EXPECT_EQ(Differ, 0);

    SIZE A{}, E{}, B{}, Whole{};
    GetTextExtentPoint32W(Given.Dc, W(u"a"), 1, &A);
    GetTextExtentPoint32W(Given.Dc, W(u"\U0001F600"), 2, &E);
    GetTextExtentPoint32W(Given.Dc, W(u"b"), 1, &B);
    INT Caret[4] = {-1, -1, -1, -1}, Fit = -1;
    ASSERT_TRUE(GetTextExtentExPointW(Given.Dc, W(Line), N(Line), A.cx + E.cx - 1, &Fit, Caret, &Whole));
    EXPECT_EQ(Fit, 1);  // the emoji does not fit: neither of its halves
    EXPECT_EQ(Caret[0], A.cx);
    EXPECT_EQ(Caret[1], A.cx + E.cx);
    EXPECT_EQ(Caret[2], A.cx + E.cx);
    EXPECT_EQ(Caret[3], A.cx + E.cx + B.cx);
    EXPECT_EQ(Whole.cx, Caret[3]);
}

// Strings given as their extended grapheme clusters (the Unicode rules): an
// ellipsis and a wrapped line cut only where one cluster ends and the next
// begins, whatever the box's width and the reading order. Each cut is found
// by drawing every candidate and comparing pixels.
struct TGraphemes {
    const char* What;
    std::vector<std::u16string> Clusters;
    std::u16string Text() const {
        std::u16string S;
        for (const std::u16string& C : Clusters) S += C;
        return S;
    }
};

const TGraphemes GraphemeCases[] = {
    // Thai: a consonant, a tone mark and SARA AM (a spacing mark, not a letter).
    {"Thai AM", {u"\u0E19\u0E49\u0E33", u"\u0E19\u0E49\u0E33", u"\u0E14\u0E35", u"\u0E19\u0E49\u0E33", u"\u0E01"}},
    // Conjoining jamo: leading consonant, vowel and trailing consonant make one syllable.
    {"Hangul jamo",
     {u"\u1112\u1161\u11AB", u"\u1100\u1173\u11AF", u"\u1100\u1161\u11A8", u"\u1100\u1161", u"\u1112\u1161\u11AB"}},
    {"emoji with skin tones",
     {u"\U0001F44D\U0001F3FD", u"\U0001F44B\U0001F3FB", u"\U0001F44D\U0001F3FF", u"\U0001F44D"}},
    {"emoji joined by ZWJ",
     {u"\U0001F468\u200D\U0001F469\u200D\U0001F467", u"\U0001F469\u200D\U0001F4BB", u"\U0001F3F3\uFE0F\u200D\U0001F308",
      u"\U0001F468\u200D\U0001F469\u200D\U0001F467"}},
    {"half-width voiced marks", {u"\uFF76\uFF9E", u"\uFF77\uFF9E", u"\uFF8A\uFF9F", u"\uFF76\uFF9E", u"\uFF71"}},
    {"flags", {u"\U0001F1EF\U0001F1F5", u"\U0001F1E9\U0001F1EA", u"\U0001F1EB\U0001F1F7"}},
};

TEST(GdiScripts, EllipsisCutsBetweenGraphemeClusters) {
    TCanvas C(10, 10);
    TFontScope F(C.Dc, "MS Sans Serif", -15);
    SIZE Dots{};
    ASSERT_TRUE(GetTextExtentPoint32W(C.Dc, W(u"..."), 3, &Dots));
    for (const TGraphemes& Case : GraphemeCases)
        for (UINT Reading : {0u, UINT(DT_RTLREADING)}) {
            SCOPED_TRACE(std::string(Case.What) + (Reading ? " (right to left)" : ""));
            const std::u16string Text = Case.Text();
            SIZE Whole{};
            ASSERT_TRUE(GetTextExtentPoint32W(C.Dc, W(Text), N(Text), &Whole));
            auto Drawn = [&](const std::u16string& Line, int Box, UINT Format) {
                TCanvas D(Box + 20, 30);
                TFontScope DF(D.Dc, "MS Sans Serif", -15);
                SetBkMode(D.Dc, TRANSPARENT);
                RECT R{10, 2, 10 + Box, 28};
                DrawTextW(D.Dc, W(Line), N(Line), &R, Format | Reading | DT_SINGLELINE | DT_NOPREFIX);
                return PixelsOf(D, 0, D.H);
            };
            for (int Box = Dots.cx; Box < Whole.cx; Box += 3) {
                const std::vector<COLORREF> Cut = Drawn(Text, Box, DT_END_ELLIPSIS);
                std::u16string Kept;
                bool Found = Drawn(Kept + u"...", Box, 0) == Cut;
                for (const std::u16string& Cluster : Case.Clusters) {
                    Kept += Cluster;
                    Found = Found || Drawn(Kept + u"...", Box, 0) == Cut;
                }
                EXPECT_TRUE(Found) << "a box " << Box << " pixels wide shows a cut inside a cluster";
            }
        }
}

// Lines broken inside words (DT_EDITCONTROL) end where a cluster ends: each
// line drawn is some run of whole clusters following the line before it.
TEST(GdiScripts, WrappedLinesBreakBetweenGraphemeClusters) {
    for (const TGraphemes& Case : GraphemeCases)
        for (UINT Reading : {0u, UINT(DT_RTLREADING)}) {
            SCOPED_TRACE(std::string(Case.What) + (Reading ? " (right to left)" : ""));
            const std::u16string Text = Case.Text();
            TCanvas M(10, 10);
            TFontScope MF(M.Dc, "MS Sans Serif", -15);
            TEXTMETRICW Tm{};
            ASSERT_TRUE(GetTextMetricsW(M.Dc, &Tm));
            SIZE Whole{};
            int Widest = 0;
            ASSERT_TRUE(GetTextExtentPoint32W(M.Dc, W(Text), N(Text), &Whole));
            for (const std::u16string& Cluster : Case.Clusters) {
                SIZE S{};
                ASSERT_TRUE(GetTextExtentPoint32W(M.Dc, W(Cluster), N(Cluster), &S));
                Widest = std::max(Widest, static_cast<int>(S.cx));
            }
            const UINT Format = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_NOCLIP | Reading;
            for (int Box = Widest + 1; Box < Whole.cx; Box += 5) {
                RECT Measured{10, 0, 10 + Box, 0};
                const int Height = DrawTextW(M.Dc, W(Text), N(Text), &Measured, Format | DT_CALCRECT);
                ASSERT_GT(Height, 0);
                TCanvas D(Box + 20, Height);
                TFontScope DF(D.Dc, "MS Sans Serif", -15);
                SetBkMode(D.Dc, TRANSPARENT);
                RECT R{10, 0, 10 + Box, Height};
                ASSERT_EQ(DrawTextW(D.Dc, W(Text), N(Text), &R, Format), Height);
                size_t From = 0;  // the first cluster of the line
                // Each line is as tall as its own text drawn alone.
                for (int Line = 0, Top = 0; Top < Height; ++Line) {
                    // Rows from a little below the line's top to the font's
                    // ascent: marks over the next line reach into the others.
                    const int BandTop = Top + 2, BandBottom = Top + Tm.tmAscent;
                    const std::vector<COLORREF> Band = PixelsOf(D, BandTop, BandBottom);
                    size_t Next = From;
                    int Tall = 0;
                    std::u16string Piece;
                    for (size_t To = From; To < Case.Clusters.size(); ++To) {
                        Piece += Case.Clusters[To];
                        TCanvas P(D.W, D.H);
                        TFontScope PF(P.Dc, "MS Sans Serif", -15);
                        SetBkMode(P.Dc, TRANSPARENT);
                        const UINT One = DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | Reading;
                        RECT PR{10, Top, 10 + Box, Top};
                        const int PieceHeight = DrawTextW(P.Dc, W(Piece), N(Piece), &PR, One | DT_CALCRECT);
                        PR = {10, Top, 10 + Box, Top + PieceHeight};
                        DrawTextW(P.Dc, W(Piece), N(Piece), &PR, One);
                        if (PixelsOf(P, BandTop, BandBottom) == Band) {
                            Next = To + 1;
                            Tall = PieceHeight;
                        }
                    }
                    ASSERT_GT(Next, From)
                        << "line " << Line << " of a box " << Box << " pixels wide does not end between clusters";
                    From = Next;
                    Top += Tall;
                }
                EXPECT_EQ(From, Case.Clusters.size()) << "a box " << Box << " pixels wide";
            }
        }
}

// Text without spaces wraps where its script allows: between ideographs and
// kana, and between Thai words (found by dictionary). Measured for a box, the
// text keeps to the box's width and takes several lines.
TEST(GdiScripts, ChineseJapaneseAndThaiWrapWithoutSpaces) {
    struct TCase {
        const char* What;
        std::u16string Text;
    };
    const TCase Cases[] = {
        {"Chinese", kUnspacedChinese},
        {"Japanese", kUnspacedJapanese},
        {"Thai", kUnspacedThai},
    };
    TCanvas C(10, 10);
    TFontScope F(C.Dc, "MS Sans Serif", -15);
    TEXTMETRICW Tm{};
    ASSERT_TRUE(GetTextMetricsW(C.Dc, &Tm));
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        SIZE Whole{};
        ASSERT_TRUE(GetTextExtentPoint32W(C.Dc, W(Case.Text), N(Case.Text), &Whole));
        const int Box = 120;
        ASSERT_GT(Whole.cx, 2 * Box);
        RECT R{0, 0, Box, 0};
        const int Height = DrawTextW(C.Dc, W(Case.Text), N(Case.Text), &R, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        EXPECT_LE(R.right, Box);
        EXPECT_GE(Height, 3 * Tm.tmHeight);
        EXPECT_EQ(R.bottom, Height);
    }
}

// An ellipsis or a wrapped paragraph lays its text out once, whatever its
// length, plus the "..." and the lines it keeps: not once for every cut tried.
TEST(GdiScripts, CutsLayTheLineOutOnce) {
    TCanvas C(10, 10);
    TFontScope F(C.Dc, "MS Sans Serif", -15);
    TEXTMETRICW Tm{};
    ASSERT_TRUE(GetTextMetricsW(C.Dc, &Tm));
    std::u16string Long = u"/\u05EA\u05D9\u05E7\u05D9\u05D4/";
    for (int I = 0; I < 12; ++I) Long += u"\u05D8\u05D9\u05D5\u05DC \u0645\u0644\u0641 " + std::u16string(1, u'0' + I);
    Long += u".mp4";
    struct TCase {
        const char* What;
        UINT Format;
        long Most;  // lines laid out
    };
    const TCase Cases[] = {
        {"end ellipsis", DT_END_ELLIPSIS | DT_SINGLELINE, 3},  // the text, "...", the kept part with "..."
        {"word ellipsis", DT_WORD_ELLIPSIS | DT_SINGLELINE, 3},
        {"path ellipsis", DT_PATH_ELLIPSIS | DT_SINGLELINE, 4},  // and the last component
        {"word wrap", DT_WORDBREAK, 1},                          // the text, then each line kept
    };
    int Round = 0;
    for (const TCase& Case : Cases)
        for (UINT Reading : {0u, UINT(DT_RTLREADING)}) {
            SCOPED_TRACE(std::string(Case.What) + (Reading ? " (right to left)" : ""));
            // Text never laid out before.
            const std::u16string Text = Long + std::u16string(1, static_cast<char16_t>(u'a' + Round++));
            RECT R{0, 0, 100, 400};
            const long Before = GdiLinesLaidOut();
            const int Height = DrawTextW(C.Dc, W(Text), N(Text), &R, Case.Format | Reading | DT_NOPREFIX);
            ASSERT_GT(Height, 0);
            const long Laid = GdiLinesLaidOut() - Before;
            const long Lines = (Case.Format & DT_WORDBREAK) ? Height / Tm.tmHeight : 0;
            EXPECT_GT(Laid, 0);
            EXPECT_LE(Laid, Case.Most + Lines);
        }
}

// The kept lines make room by dropping the line used longest ago: a line drawn
// again and again stays kept however many others pass through.
TEST(GdiScripts, KeptLinesDropTheLeastRecentlyUsed) {
    TCanvas C(10, 10);
    TFontScope F(C.Dc, "MS Sans Serif", -15);
    auto Draw = [&](const std::u16string& Line) {
        ASSERT_TRUE(ExtTextOutW(C.Dc, 0, 0, 0, nullptr, W(Line), N(Line), nullptr));
    };
    const std::u16string Often = u"\u05E9\u05DC\u05D5\u05DD often", Once = u"\u05E9\u05DC\u05D5\u05DD once";
    Draw(Once);
    Draw(Often);
    for (int I = 0; I < 6000; ++I) {
        Draw(u"\u05E9 " + std::u16string(1, static_cast<char16_t>(0x4E00 + I)));
        if (I % 500 == 0) {
            const long Before = GdiLinesLaidOut();
            Draw(Often);
            ASSERT_EQ(GdiLinesLaidOut(), Before) << "the line drawn every 500 lines was dropped by line " << I;
        }
    }
    const long Before = GdiLinesLaidOut();
    Draw(Once);
    EXPECT_EQ(GdiLinesLaidOut(), Before + 1) << "the line drawn once, 6000 lines ago, was still kept";
}

// Characters shown as emoji (with the emoji presentation selector, or emoji by
// default) come from the colour face even where an earlier face of the chain
// has them in one colour; with the text selector, or text by default, they
// stay with that face.
TEST(GdiScripts, EmojiPresentationChoosesTheColourFace) {
    struct TCase {
        const char* What;
        std::u16string Text;
        const char* FilePart;
    };
    const TCase Cases[] = {
        {"heart as emoji", u"\u2764\uFE0F", "NotoColorEmoji"},
        {"sun as emoji", u"\u2600\uFE0F", "NotoColorEmoji"},
        {"aeroplane as emoji", u"\u2708\uFE0F", "NotoColorEmoji"},
        {"watch, emoji by default", u"\u231A", "NotoColorEmoji"},
        {"heart as text", u"\u2764\uFE0E", "DejaVuSans"},
        {"heart, text by default", u"\u2764", "DejaVuSans"},
    };
    TCanvas C(10, 10);
    TFontScope F(C.Dc, "MS Sans Serif", -15);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        std::vector<GdiLineGlyph> G = LineGlyphs(C.Dc, Case.Text, 0);
        ASSERT_FALSE(G.empty());
        EXPECT_NE(std::string(G[0].File).find(Case.FilePart), std::string::npos) << G[0].File;
    }
    // Drawn in colour: pixels whose red, green and blue differ, on white in black ink.
    TCanvas D(40, 30);
    TFontScope DF(D.Dc, "MS Sans Serif", -15);
    SetBkMode(D.Dc, TRANSPARENT);
    const std::u16string Heart = u"\u2764\uFE0F";
    ASSERT_TRUE(ExtTextOutW(D.Dc, 10, 5, 0, nullptr, W(Heart), N(Heart), nullptr));
    int Coloured = 0;
    for (int Y = 0; Y < D.H; ++Y)
        for (int X = 0; X < D.W; ++X) {
            const COLORREF P = D.At(X, Y);
            Coloured += GetRValue(P) > GetGValue(P) + 60 && GetRValue(P) > GetBValue(P) + 60;
        }
    EXPECT_GT(Coloured, 10) << "the heart is not drawn red";
}

}  // namespace

namespace {

// Rows [First, Last] holding anything but white, or false.
bool InkRows(const TCanvas& C, int& First, int& Last) {
    First = C.H;
    Last = -1;
    for (int Y = 0; Y < C.H; ++Y)
        for (int X = 0; X < C.W; ++X)
            if (C.At(X, Y) != RGB(255, 255, 255)) {
                First = std::min(First, Y);
                Last = std::max(Last, Y);
            }
    return Last >= 0;
}

}  // namespace

// A line is as tall as the faces it is drawn from: Latin keeps the font's
// height; emoji, Devanagari and Thai with marks above take the height of the
// fallback face drawing them, at the same size. Every measure agrees, and
// DrawTextW places the line in a box of that height without cutting its top.
TEST(GdiScripts, LineHeightTakesTheFacesUsed) {
    struct TCase {
        const char* What;
        std::u16string Text;
        const char* Face;      // the face drawing it, as asked for by name
        const char* FilePart;  // its file, so the case draws what it says
    };
    const TCase Cases[] = {
        {"Latin", u"Tessaro Lipsum", nullptr, nullptr},
        {"emoji", u"\U0001F4C0", "Noto Color Emoji", "NotoColorEmoji"},
        {"emoji with a skin tone", u"\U0001F44D\U0001F3FD ok", "Noto Color Emoji", "NotoColorEmoji"},
        {"Devanagari", u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0939\u093F\u0928\u094D\u0926\u0940",
         "Lohit Devanagari", "Lohit-Devanagari"},
        {"Thai with marks above", u"\u0E19\u0E49\u0E33 \u0E17\u0E35\u0E48\u0E19\u0E35\u0E48 \u0E1B\u0E31\u0E49\u0E19",
         "Loma", "Loma"},
    };
    for (int Size : {-15, -27})
        for (const TCase& Case : Cases) {
            SCOPED_TRACE(std::string(Case.What) + " at " + std::to_string(-Size) + " pixels");
            TCanvas C(10, 10);
            TFontScope F(C.Dc, "MS Sans Serif", Size);
            TEXTMETRICW Tm{};
            ASSERT_TRUE(GetTextMetricsW(C.Dc, &Tm));
            int Needed = Tm.tmHeight;
            if (Case.Face) {
                bool Drawn = false;
                for (const GdiLineGlyph& G : LineGlyphs(C.Dc, Case.Text, 0))
                    Drawn = Drawn || std::string(G.File).find(Case.FilePart) != std::string::npos;
                ASSERT_TRUE(Drawn) << "not drawn from " << Case.Face;
                TFontScope Fallback(C.Dc, Case.Face, Size);
                TEXTMETRICW Fm{};
                ASSERT_TRUE(GetTextMetricsW(C.Dc, &Fm));
                Needed = std::max<int>(Needed, Fm.tmAscent + Fm.tmDescent);
            }
            SIZE Extent{}, ExtentEx{};
            ASSERT_TRUE(GetTextExtentPoint32W(C.Dc, W(Case.Text), N(Case.Text), &Extent));
            ASSERT_TRUE(
                GetTextExtentExPointW(C.Dc, W(Case.Text), N(Case.Text), 0, /*Fit=*/nullptr, /*Dx=*/nullptr, &ExtentEx));
            if (Case.Face)
                EXPECT_GE(Extent.cy, Needed);
            else
                EXPECT_EQ(Extent.cy, Tm.tmHeight);
            EXPECT_EQ(ExtentEx.cy, Extent.cy);
            RECT Calc{0, 0, 0, 0};
            const int CalcHeight =
                DrawTextW(C.Dc, W(Case.Text), N(Case.Text), &Calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
            EXPECT_EQ(CalcHeight, Extent.cy);
            EXPECT_EQ(Calc.bottom, Extent.cy);
            // Two lines take the height of each.
            const std::u16string Two = u"Lipsum\n" + Case.Text;
            RECT Both{0, 0, 400, 0};
            EXPECT_EQ(DrawTextW(C.Dc, W(Two), N(Two), &Both, DT_CALCRECT | DT_NOPREFIX), Tm.tmHeight + Extent.cy);

            // Drawn in a box of the measured height (clipped to it), and
            // unclipped: the same pixels, none above the box.
            const int Top = 20;
            auto Draw = [&](UINT Clip, int& First, int& Last) {
                TCanvas D(Calc.right + 20, Top + CalcHeight + 20);
                TFontScope DF(D.Dc, "MS Sans Serif", Size);
                SetBkMode(D.Dc, TRANSPARENT);
                RECT R{10, Top, 10 + Calc.right, Top + CalcHeight};
                EXPECT_EQ(DrawTextW(D.Dc, W(Case.Text), N(Case.Text), &R, DT_SINGLELINE | DT_NOPREFIX | Clip),
                          CalcHeight);
                EXPECT_TRUE(InkRows(D, First, Last));
                return PixelsOf(D, 0, Top);
            };
            int ClippedFirst = 0, ClippedLast = 0, First = 0, Last = 0;
            Draw(/*Clip=*/0, ClippedFirst, ClippedLast);
            Draw(DT_NOCLIP, First, Last);
            EXPECT_GE(First, Top) << "the glyphs reach above the line's top";
            EXPECT_EQ(ClippedFirst, First) << "the glyphs' top is cut";
        }
}

namespace {

// A byte of a name that is not UTF-8 travels as U+DC80..U+DCFF: it is drawn
// where and as U+FFFD is, in a line of either reading order.
TEST(GdiScripts, AByteThatIsNotUtf8IsDrawnAsTheReplacementCharacter) {
    const struct {
        const char* What;
        std::u16string Escaped, Replaced;
    } Cases[] = {
        {"Latin", u"caf\xDCE9.mp4", u"caf\uFFFD.mp4"},
        {"between Hebrew words", u"\u05E9\u05DC\u05D5\u05DD \xDCE9\xDCE9 \u05E2\u05D5\u05DC\u05DD",
         u"\u05E9\u05DC\u05D5\u05DD \uFFFD\uFFFD \u05E2\u05D5\u05DC\u05DD"},
        {"in an Arabic word", u"\u0645\u0631\xDCE9\u062D\u0628\u0627", u"\u0645\u0631\uFFFD\u062D\u0628\u0627"},
    };
    for (const auto& C : Cases)
        for (UINT Reading : {0u, UINT(DT_RTLREADING)}) {
            SCOPED_TRACE(std::string(C.What) + (Reading ? " (right to left)" : ""));
            const UINT Format = Reading | DT_SINGLELINE | DT_NOPREFIX;
            EXPECT_TRUE(DrawnInBox(C.Escaped, 280, Format) == DrawnInBox(C.Replaced, 280, Format));
        }
}

}  // namespace
