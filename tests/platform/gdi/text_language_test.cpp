// Lines are shaped in the language of the user's locale, so a face's forms
// for that language apply: Marathi LA in Lohit Devanagari, as hb-shape draws
// it for Marathi and unlike its Hindi form. A program of its own: the
// language is read from the environment once, when the first line is shaped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gdi_test_util.h"
#include "platform/gdi/text_lines.h"
#include "require_tool.h"

namespace {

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

// hb-shape's first glyph index for Text in File and Language.
unsigned HbFirstGlyph(const std::string& File, const std::string& Language, const std::string& Text) {
    // In a locale the system has (the test's own is not installed).
    std::string Out =
        Output("LC_ALL=C.UTF-8 hb-shape --no-glyph-names --no-positions --no-clusters --language=" + Language + " '" +
               File + "' '" + Text + "'");
    unsigned Gid = 0;
    if (Out.size() < 2 || std::sscanf(Out.c_str() + 1, "%u", &Gid) != 1) return 0;
    return Gid;
}

TEST(GdiLanguage, LinesTakeTheFormsOfTheLocalesLanguage) {
    REQUIRE_PROGRAM("hb-shape", "libharfbuzz-bin");
    // Before anything is shaped.
    ASSERT_EQ(setenv("LC_ALL", "mr_IN.UTF-8", 1), 0);
    TCanvas C(60, 30);
    HFONT Font = CreateFontA(-15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "Tahoma");
    HGDIOBJ Old = SelectObject(C.Dc, Font);
    const std::u16string La = u"\u0932";
    GdiLineGlyph G{};
    ASSERT_EQ(GdiLineGlyphs(C.Dc, reinterpret_cast<LPCWSTR>(La.c_str()), 1, 0, &G, 1), 1);
    const std::string File = G.File;
    ASSERT_NE(File.find("Lohit-Devanagari"), std::string::npos) << File;
    const unsigned Marathi = HbFirstGlyph(File, "mr", "\xE0\xA4\xB2"), Hindi = HbFirstGlyph(File, "hi", "\xE0\xA4\xB2");
    ASSERT_NE(Marathi, 0u);
    ASSERT_NE(Marathi, Hindi) << "the face has no Marathi form of LA to tell the languages apart";
    EXPECT_EQ(G.Index, Marathi);
    SelectObject(C.Dc, Old);
    DeleteObject(Font);
}

}  // namespace
