// Without ICU (its library missing, or a library without its entries, as
// another major version renamed by hand would be): cuts fall between code
// points, never inside a surrogate pair, lines break only after spaces, and
// the reason is said once, in one line on the standard error stream. Each
// case runs in a process of its own, as ICU is opened once per process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gdi_test_util.h"
#include "platform/gdi/text_lines.h"
#include "tests/unspaced_texts.h"
#include "utf16_text.h"

namespace {

// One letter per place of the text and one after it: 'l' where a line may
// break (a cut too), 'c' where only a cut may fall, '.' where neither.
std::string CutsOf(const std::u16string& Text) {
    std::vector<BYTE> Cuts(Text.size() + 1, 0);
    const int N = GdiTextCuts(Text.c_str(), static_cast<int>(Text.size()), Cuts.data(), static_cast<int>(Cuts.size()));
    if (N != static_cast<int>(Cuts.size())) return "answered " + std::to_string(N);
    std::string Out;
    for (BYTE C : Cuts) Out += (C & GDI_CUT_LINE) ? 'l' : (C & GDI_CUT_CLUSTER) ? 'c' : '.';
    return Out;
}

// Every check of the path without ICU; what went wrong, one line each.
std::string FallbackFaults() {
    std::string Faults;
    struct TCase {
        const char* What;
        std::u16string Text;
        std::string Cuts;
    };
    const TCase Cases[] = {
        {"empty", u"", "l"},
        {"words", u"ab cd", "lcclcl"},
        {"two spaces", u"a  b", "lccll"},
        {"surrogate pair", u"x\U0001F600y", "lc.cl"},
        {"a pair after a space", u"a \U0001F600", "lcl.l"},
        {"Devanagari marks", u"\u0939\u093F\u0928\u094D\u0926\u0940", "lcccccl"},
        {"unspaced Thai", u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22", "lccccccl"},
    };
    for (const TCase& C : Cases) {
        const std::string Got = CutsOf(C.Text);
        if (Got != C.Cuts) Faults += std::string(C.What) + ": cuts " + Got + ", expected " + C.Cuts + "\n";
    }
    // The caret steps over a surrogate pair whole, both ways.
    const std::u16string Pair = u"x\U0001F600y";
    const int Forward = GdiCaretStop(Pair.c_str(), 4, 1, TRUE), Back = GdiCaretStop(Pair.c_str(), 4, 3, FALSE);
    if (Forward != 3 || Back != 1)
        Faults += "caret stops " + std::to_string(Forward) + " and " + std::to_string(Back) + ", expected 3 and 1\n";
    // DrawText wraps after spaces; unspaced Thai, with no place to break, stays one line.
    TCanvas Canvas(400, 300);
    HFONT Font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"MS Sans Serif");
    HGDIOBJ Old = SelectObject(Canvas.Dc, Font);
    auto Lines = [&](const std::u16string& Text, int Width) {
        RECT One{0, 0, 1000, 0}, Wrapped{0, 0, Width, 0};
        DrawTextW(Canvas.Dc, Text.c_str(), -1, &One, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
        DrawTextW(Canvas.Dc, Text.c_str(), -1, &Wrapped, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
        return One.bottom > 0 ? static_cast<int>(Wrapped.bottom / One.bottom) : 0;
    };
    SIZE Word{};
    GetTextExtentPoint32W(Canvas.Dc, u"bbbb", 4, &Word);
    if (int N = Lines(u"aaaa bbbb cccc", Word.cx + 2); N != 3) Faults += "words wrap into " + std::to_string(N) + " lines\n";
    if (int N = Lines(kUnspacedThai, 80); N != 1) Faults += "unspaced Thai wraps into " + std::to_string(N) + " lines\n";
    SelectObject(Canvas.Dc, Old);
    DeleteObject(Font);
    return Faults;
}

TEST(TextBreaksWithoutIcuDeathTest, CutsFallBetweenCodePointsAndTheReasonIsSaidOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct TLibrary {
        const char* What;
        const char* File;
        const char* Reason;  // what the line says after "is unavailable: "
    };
    const TLibrary Libraries[] = {
        {"no library", "/nonexistent-folder/libicuuc.so.74",
         "/nonexistent-folder/libicuuc\\.so\\.74: cannot open shared object file"},
        {"a library without ICU's entries", "libm.so.6", "libm\\.so\\.6 has no entry ubrk_open under any version suffix"},
    };
    for (const TLibrary& L : Libraries) {
        SCOPED_TRACE(L.What);
        ASSERT_EQ(setenv("TESSARO_ICU_UC_LIBRARY", L.File, 1), 0);
        EXPECT_EXIT(
            {
                const std::string Faults = FallbackFaults();
                std::fputs(Faults.c_str(), stderr);
                std::fflush(stderr);
                _exit(Faults.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0),
            std::string("^tessaro: text segmentation is unavailable: ") + L.Reason + "[^\n]*\n$");
    }
    unsetenv("TESSARO_ICU_UC_LIBRARY");
}

}  // namespace
