// The edit control holding right-to-left, mixed and shaped text: the caret,
// clicks and selections are placed on the line as drawn, and the arrows,
// Backspace and Delete step over whole grapheme clusters.
#define U_SHOW_CPLUSPLUS_API 0
#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/utypes.h>

#include <string>
#include <vector>

#include "cc_test_util.h"
#include "golden_image.h"
#include "utf16_text.h"
#include "tests/unspaced_texts.h"

using namespace cctest;

namespace {

class EditScripts : public CtlTest {
protected:
    HWND MakeEdit(const std::u16string& Text, int Width = 220) {
        HWND E = Make(u"Edit", Text.c_str(), WS_BORDER | ES_AUTOHSCROLL, 10, 10, Width, 24, 5);
        SetFocus(E);
        Pump();
        return E;
    }
    void Press(int Vk, bool Shift = false) {
        if (Shift) Screen->KeyDown(VK_SHIFT);
        Screen->KeyPress(Vk);
        if (Shift) Screen->KeyUp(VK_SHIFT);
        Pump();
    }
    static int Caret(HWND E) {
        DWORD A = 0, B = 0;
        SendMessageW(E, EM_GETSEL, reinterpret_cast<WPARAM>(&A), reinterpret_cast<LPARAM>(&B));
        return static_cast<int>(B);
    }
    static int XOf(HWND E, int Pos) { return static_cast<short>(LOWORD(SendMessageW(E, EM_POSFROMCHAR, Pos, 0))); }
    static int PosAt(HWND E, int X, int Y) { return LOWORD(SendMessageW(E, EM_CHARFROMPOS, 0, MAKELPARAM(X, Y))); }
    // The edit's window as composed on the screen.
    std::vector<uint32_t> Picture(HWND E, int& W, int& H) {
        UpdateWindow(E);
        RECT R;
        GetWindowRect(E, &R);
        W = R.right - R.left;
        H = R.bottom - R.top;
        TShot Shot(Screen);
        std::vector<uint32_t> Out;
        for (int Y = R.top; Y < R.bottom; ++Y)
            for (int X = R.left; X < R.right; ++X) Out.push_back(Shot.At(POINT{X, Y}));
        return Out;
    }
};

struct TKeystroke {
    const char* What;
    int Vk;
    bool Shift;
};

// From the end of the line: the caret after each key, then a selection of
// part of the line.
const TKeystroke Keystrokes[] = {
    {"End", VK_END, false},          {"Left", VK_LEFT, false},        {"Left", VK_LEFT, false},
    {"Left", VK_LEFT, false},        {"Right", VK_RIGHT, false},      {"Home", VK_HOME, false},
    {"Right", VK_RIGHT, false},      {"Right", VK_RIGHT, false},      {"Shift+Right", VK_RIGHT, true},
    {"Shift+Right", VK_RIGHT, true}, {"Shift+Right", VK_RIGHT, true},
};

struct TSheet {
    const char* Golden;
    std::u16string Text;
};

const TSheet Sheets[] = {
    {"commctl/edit_arabic.png", u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
    {"commctl/edit_hebrew_digits.png", u"\u05E9\u05DC\u05D5\u05DD 123 Tessaro \u05E2\u05D5\u05DC\u05DD"},
    {"commctl/edit_devanagari.png",
     u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0939\u093F\u0928\u094D\u0926\u0940"},
};

// One sheet per script: the edit after each keystroke of the table, one row
// each, top to bottom.
TEST_F(EditScripts, CaretAndSelectionAfterEachKeystroke) {
    for (const TSheet& S : Sheets) {
        SCOPED_TRACE(S.Golden);
        HWND E = MakeEdit(S.Text);
        std::vector<uint32_t> Sheet;
        int W = 0, H = 0;
        for (const TKeystroke& K : Keystrokes) {
            Press(K.Vk, K.Shift);
            std::vector<uint32_t> Row = Picture(E, W, H);
            Sheet.insert(Sheet.end(), Row.begin(), Row.end());
        }
        const int Rows = static_cast<int>(std::size(Keystrokes));
        golden::ExpectPixelsMatch(Sheet, W, H * Rows, S.Golden, [H](int, int Y) {
            const TKeystroke& K = Keystrokes[Y / H];
            return std::string("after key ") + std::to_string(Y / H + 1) + " (" + K.What + ")";
        });
        DestroyWindow(E);
        Pump();
    }
}

// Hebrew typed into a left-to-right edit grows leftwards from the line's start:
// the caret stays beside the letter just typed, at the line's left end.
TEST_F(EditScripts, CaretFollowsRightToLeftTyping) {
    HWND E = MakeEdit(u"");
    RECT Format{};
    SendMessageW(E, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Format));
    const std::u16string Word = u"\u05E9\u05DC\u05D5\u05DD";
    for (size_t I = 0; I < Word.size(); ++I) {
        Type(Utf8(Word.substr(I, 1)));
        ASSERT_EQ(Caret(E), static_cast<int>(I + 1));
        EXPECT_EQ(XOf(E, Caret(E)), Format.left) << "after " << I + 1 << " letters";
        // The first letter read is at the right end, where the caret stood before any.
        EXPECT_GT(XOf(E, 0), Format.left);
    }
}

// A click where the caret of a position is drawn puts the caret at a position
// drawn there too, in every kind of run.
TEST_F(EditScripts, ClicksLandWhereCaretsAreDrawn) {
    const std::u16string Lines[] = {
        u"abc \u05E9\u05DC\u05D5\u05DD 123 \u05E2\u05D5\u05DC\u05DD def",
        u"\u0645\u0631\u062D\u0628\u0627 12 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
        u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0939\u093F\u0928\u094D\u0926\u0940 ok",
    };
    for (const std::u16string& Line : Lines) {
        SCOPED_TRACE(Utf8(Line));
        HWND E = MakeEdit(Line, 400);
        for (int P = 0; P <= static_cast<int>(Line.size()); ++P) {
            const int X = XOf(E, P);
            const int Q = PosAt(E, X, 10);
            EXPECT_EQ(XOf(E, Q), X) << "the caret of " << P << " is at " << X << ", a click there gives " << Q;
        }
        DestroyWindow(E);
        Pump();
    }
}

// The arrows stop only between grapheme clusters; Backspace and Delete take a
// whole cluster (a letter with its marks too), never half a surrogate pair.
TEST_F(EditScripts, ArrowsBackspaceAndDeleteTakeWholeClusters) {
    struct TCase {
        const char* What;
        std::u16string Text;
        std::vector<int> Stops;
    };
    const TCase Cases[] = {
        {"emoji with a skin tone", u"a\U0001F44D\U0001F3FDb", {0, 1, 5, 6}},
        {"emoji joined by ZWJ", u"\U0001F468\u200D\U0001F469\u200D\U0001F467x", {0, 8, 9}},
        {"flag", u"\U0001F1EF\U0001F1F5\U0001F1E9\U0001F1EA", {0, 4, 8}},
        {"accent", u"e\u0301x\u0303\u0304", {0, 2, 5}},
        {"Thai AM", u"\u0E19\u0E49\u0E33\u0E14\u0E35", {0, 3, 5}},
        {"Hangul jamo", u"\u1112\u1161\u11AB\u1100\u1173\u11AF", {0, 3, 6}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        HWND E = MakeEdit(C.Text);
        Press(VK_HOME);
        std::vector<int> Seen{Caret(E)};
        for (size_t I = 1; I < C.Stops.size(); ++I) {
            Press(VK_RIGHT);
            Seen.push_back(Caret(E));
        }
        EXPECT_EQ(Seen, C.Stops) << "Right";
        std::vector<int> Back{Caret(E)};
        for (size_t I = 1; I < C.Stops.size(); ++I) {
            Press(VK_LEFT);
            Back.insert(Back.begin(), Caret(E));
        }
        EXPECT_EQ(Back, C.Stops) << "Left";
        // Backspace from the end takes the last cluster, Delete from the start the first.
        Press(VK_END);
        Press(VK_BACK);
        EXPECT_EQ(Text(E), C.Text.substr(0, static_cast<size_t>(C.Stops[C.Stops.size() - 2])));
        Press(VK_HOME);
        Press(VK_DELETE);
        EXPECT_EQ(Text(E), C.Text.substr(static_cast<size_t>(C.Stops[1]),
                                         static_cast<size_t>(C.Stops[C.Stops.size() - 2] - C.Stops[1])));
        DestroyWindow(E);
        Pump();
    }
}

// A selected part of a right-to-left word is highlighted where its letters are
// drawn, and the letters keep the forms they have in the word.
TEST_F(EditScripts, SelectionHighlightsTheSelectedLettersWhereDrawn) {
    const std::u16string Word = u"\u0645\u0631\u062D\u0628\u0627";
    HWND E = MakeEdit(Word);
    int W = 0, H = 0;
    SendMessageW(E, EM_SETSEL, 0, 0);
    std::vector<uint32_t> Plain = Picture(E, W, H);
    SendMessageW(E, EM_SETSEL, 0, 2);  // the first two letters read: the right end of the word
    std::vector<uint32_t> Selected = Picture(E, W, H);
    RECT Window{};
    GetWindowRect(E, &Window);
    POINT Origin{0, 0};
    ClientToScreen(E, &Origin);
    const int Dx = Origin.x - Window.left;
    const int Right = XOf(E, 0), Middle = XOf(E, 2), Left = XOf(E, 5);
    ASSERT_LT(Left, Middle);
    ASSERT_LT(Middle, Right);
    const uint32_t Highlight = SysPx(COLOR_HIGHLIGHT);
    int Inside = 0, Outside = 0;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            const bool Lit = Selected[static_cast<size_t>(Y) * W + X] == Highlight;
            const int Cx = X - Dx;
            if (Cx >= Middle && Cx < Right) Inside += Lit;
            if (Lit && (Cx < Middle || Cx >= Right)) ++Outside;
        }
    EXPECT_GT(Inside, 0);
    EXPECT_EQ(Outside, 0);
    // Left of the selection the unselected letters are drawn exactly as before.
    int Differ = 0;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < Dx + Middle - 1; ++X)
            Differ += Plain[static_cast<size_t>(Y) * W + X] != Selected[static_cast<size_t>(Y) * W + X];
    EXPECT_EQ(Differ, 0);
}

// Three lines whose glyphs come from fallback faces taller than the edit's
// font: each line as tall as its faces, with the caret at the end of the
// middle line, then a selection from the first line into the last.
TEST_F(EditScripts, TallScriptsInAThreeLineEdit) {
    const TSheet Tall[] = {
        {"commctl/edit_devanagari_lines.png",
         u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0939\u093F\u0928\u094D\u0926\u0940\r\n"
         u"\u0926\u0947\u0935\u0928\u093E\u0917\u0930\u0940 \u0932\u093F\u092A\u093F\r\n"
         u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E"},
        {"commctl/edit_thai_lines.png",
         u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22\r\n"
         u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A\r\n"
         u"\u0E19\u0E49\u0E33\u0E14\u0E35 \u0E01\u0E34\u0E19\u0E02\u0E49\u0E32\u0E27"},
    };
    const char* States[] = {"caret at the end of the middle line", "selection from the first line into the last"};
    for (const TSheet& S : Tall) {
        SCOPED_TRACE(S.Golden);
        HWND E = Make(u"Edit", S.Text.c_str(), WS_BORDER | ES_MULTILINE, 10, 10, 200, 90, 7);
        SetFocus(E);
        Pump();
        const int Middle = static_cast<int>(SendMessageW(E, EM_LINEINDEX, 1, 0));
        const int End = Middle + static_cast<int>(SendMessageW(E, EM_LINELENGTH, static_cast<WPARAM>(Middle), 0));
        const int Last = static_cast<int>(SendMessageW(E, EM_LINEINDEX, 2, 0));
        std::vector<uint32_t> Sheet;
        int W = 0, H = 0;
        SendMessageW(E, EM_SETSEL, static_cast<WPARAM>(End), End);
        std::vector<uint32_t> Row = Picture(E, W, H);
        Sheet.insert(Sheet.end(), Row.begin(), Row.end());
        SendMessageW(E, EM_SETSEL, 3, Last + 4);
        Row = Picture(E, W, H);
        Sheet.insert(Sheet.end(), Row.begin(), Row.end());
        golden::ExpectPixelsMatch(Sheet, W, H * 2, S.Golden, [H, &States](int, int Y) { return States[Y / H]; });
        DestroyWindow(E);
        Pump();
    }
}

// Lines of a multi-line edit are as tall as GetTextExtentPoint32W measures
// them (a Devanagari or Thai line taller than the font, a Latin one not), and
// the caret, the selection's highlight and clicks follow: the caret covers
// its line's height, a whole line selected lights exactly the rows of its
// box, and a click anywhere in a line's box lands on that line.
TEST_F(EditScripts, CaretSelectionAndClicksFollowTallerLines) {
    struct TCase {
        const char* What;
        std::u16string Text;
    };
    const TCase Cases[] = {
        {"Latin between Devanagari",
         u"\u0939\u093F\u0928\u094D\u0926\u0940 \u092D\u093E\u0937\u093E\r\nplain words\r\n"
         u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0932\u093F\u092A\u093F"},
        {"Thai between Latin", u"first line\r\n\u0E19\u0E49\u0E33\u0E14\u0E35 \u0E01\u0E34\u0E19\r\nlast line"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        HWND E = Make(u"Edit", C.Text.c_str(), WS_BORDER | ES_MULTILINE, 10, 10, 220, 120, 8);
        SetFocus(E);
        Pump();
        HDC Dc = GetDC(E);
        HGDIOBJ Old = SelectObject(Dc, GetStockObject(DEFAULT_GUI_FONT));  // the edit's font when given none
        TEXTMETRICW Tm{};
        ASSERT_TRUE(GetTextMetricsW(Dc, &Tm));
        RECT Format{};
        SendMessageW(E, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Format));
        const int Count = static_cast<int>(SendMessageW(E, EM_GETLINECOUNT, 0, 0));
        ASSERT_EQ(Count, 3);
        std::vector<int> Starts, Ends, Tops, Heights;
        for (int L = 0; L < Count; ++L) {
            const int From = static_cast<int>(SendMessageW(E, EM_LINEINDEX, static_cast<WPARAM>(L), 0));
            const int Len = static_cast<int>(SendMessageW(E, EM_LINELENGTH, static_cast<WPARAM>(From), 0));
            SIZE Size{};
            ASSERT_TRUE(GetTextExtentPoint32W(Dc, C.Text.c_str() + From, Len, &Size));
            Starts.push_back(From);
            Ends.push_back(From + Len);
            Tops.push_back(static_cast<short>(HIWORD(SendMessageW(E, EM_POSFROMCHAR, static_cast<WPARAM>(From), 0))));
            Heights.push_back(static_cast<int>(Size.cy));
        }
        SelectObject(Dc, Old);
        ReleaseDC(E, Dc);
        // The fixture holds a line taller than the font, or it shows nothing.
        ASSERT_GT(*std::max_element(Heights.begin(), Heights.end()), static_cast<int>(Tm.tmHeight));
        EXPECT_EQ(Tops[0], Format.top);
        for (int L = 1; L < Count; ++L)
            EXPECT_EQ(Tops[L] - Tops[L - 1], Heights[L - 1]) << "line " << L - 1 << " is not as tall as its text";
        for (int L = 0; L < Count; ++L) {
            SCOPED_TRACE("line " + std::to_string(L));
            // Clicks at the top and the bottom row of the line's box.
            for (int Y : {Tops[L], Tops[L] + Heights[L] - 1}) {
                const LRESULT At = SendMessageW(E, EM_CHARFROMPOS, 0, MAKELPARAM(Format.left + 20, Y));
                EXPECT_EQ(HIWORD(At), L) << "a click at y " << Y;
            }
            // The caret at the line's end is a column of the text colour as tall as the line.
            SendMessageW(E, EM_SETSEL, static_cast<WPARAM>(Ends[L]), Ends[L]);
            int W = 0, H = 0;
            std::vector<uint32_t> Shot = Picture(E, W, H);
            RECT Window{};
            GetWindowRect(E, &Window);
            POINT Origin{0, 0};
            ClientToScreen(E, &Origin);
            const int Dx = Origin.x - Window.left, Dy = Origin.y - Window.top;
            const int Cx = Dx + XOf(E, Ends[L]);
            const uint32_t Ink = SysPx(COLOR_WINDOWTEXT);
            int Covered = 0;
            for (int Y = Tops[L]; Y < Tops[L] + Heights[L]; ++Y)
                Covered += Shot[static_cast<size_t>(Dy + Y) * W + Cx] == Ink;
            EXPECT_EQ(Covered, Heights[L]) << "the caret covers " << Covered << " of the line's rows";
            // The whole line selected: the highlight lies in the rows of its box, and in each of them.
            SendMessageW(E, EM_SETSEL, static_cast<WPARAM>(Starts[L]), Ends[L]);
            Shot = Picture(E, W, H);
            const uint32_t Highlight = SysPx(COLOR_HIGHLIGHT);
            std::vector<int> Lit;
            for (int Y = 0; Y < H; ++Y)
                for (int X = 0; X < W; ++X)
                    if (Shot[static_cast<size_t>(Y) * W + X] == Highlight) {
                        Lit.push_back(Y - Dy);
                        break;
                    }
            std::vector<int> Box;
            for (int Y = Tops[L]; Y < Tops[L] + Heights[L]; ++Y) Box.push_back(Y);
            EXPECT_EQ(Lit, Box) << "rows highlighted, in client coordinates";
        }
        DestroyWindow(E);
        Pump();
    }
}

// The caret's line is scrolled whole into view by its own height: a format
// rectangle with room for three lines of the font's height but only two
// Devanagari lines shows two of them.
TEST_F(EditScripts, ACaretOnATallLineScrollsItWholeIntoView) {
    const std::u16string Line = u"\u0939\u093F\u0928\u094D\u0926\u0940 \u0932\u093F\u092A\u093F";
    const std::u16string Text = Line + u"\r\n" + Line + u"\r\n" + Line + u"\r\n" + Line;
    HWND E = Make(u"Edit", Text.c_str(), WS_BORDER | ES_MULTILINE, 10, 10, 220, 40, 9);
    HDC Dc = GetDC(E);
    HGDIOBJ Old = SelectObject(Dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW Tm{};
    ASSERT_TRUE(GetTextMetricsW(Dc, &Tm));
    SIZE Size{};
    ASSERT_TRUE(GetTextExtentPoint32W(Dc, Line.c_str(), static_cast<int>(Line.size()), &Size));
    SelectObject(Dc, Old);
    ReleaseDC(E, Dc);
    const int Tall = static_cast<int>(Size.cy), Font = static_cast<int>(Tm.tmHeight);
    const int Room = (3 * Font + 3 * Tall) / 2;
    ASSERT_TRUE(Room >= 3 * Font && Room >= 2 * Tall && Room < 3 * Tall) << Font << " " << Tall;
    RECT Format{};
    SendMessageW(E, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Format));
    SetWindowPos(E, nullptr, 0, 0, 220, 40 + Room - (Format.bottom - Format.top), SWP_NOMOVE | SWP_NOZORDER);
    SendMessageW(E, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Format));
    ASSERT_EQ(Format.bottom - Format.top, Room);
    SetFocus(E);
    const int Third = static_cast<int>(SendMessageW(E, EM_LINEINDEX, 2, 0));
    SendMessageW(E, EM_SETSEL, static_cast<WPARAM>(Third), Third);
    SendMessageW(E, EM_SCROLLCARET, 0, 0);
    EXPECT_EQ(SendMessageW(E, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
    const int Top = static_cast<short>(HIWORD(SendMessageW(E, EM_POSFROMCHAR, static_cast<WPARAM>(Third), 0)));
    EXPECT_LE(Top + Tall, Format.bottom) << "the caret's line is cut at the bottom";
    // Down from there to the last line, which scrolls in whole too.
    Press(VK_DOWN);
    EXPECT_EQ(SendMessageW(E, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 3);
    EXPECT_EQ(SendMessageW(E, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
}

// The edit keeps its lines laid out between changes: typing, a new width, a
// new font and deleting each give the lines of what is shown then.
TEST_F(EditScripts, WrappedLinesFollowTheTextTheWidthAndTheFont) {
    HWND E = Make(u"Edit", u"", WS_BORDER | ES_MULTILINE, 10, 10, 120, 200, 10);
    SetFocus(E);
    Pump();
    auto Count = [&] { return static_cast<int>(SendMessageW(E, EM_GETLINECOUNT, 0, 0)); };
    // The last line ends where the text does.
    auto EndsAtTheText = [&] {
        const int Last = static_cast<int>(SendMessageW(E, EM_LINEINDEX, static_cast<WPARAM>(Count() - 1), 0));
        return Last + SendMessageW(E, EM_LINELENGTH, static_cast<WPARAM>(Last), 0) ==
               SendMessageW(E, WM_GETTEXTLENGTH, 0, 0);
    };
    Type("one two three four five six seven");
    const int Narrow = Count();
    EXPECT_GE(Narrow, 2);
    EXPECT_TRUE(EndsAtTheText());
    SetWindowPos(E, nullptr, 0, 0, 400, 200, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(Count(), 1) << "wider";
    SetWindowPos(E, nullptr, 0, 0, 120, 200, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(Count(), Narrow) << "narrow again";
    HFONT Big = CreateFontW(-26, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"MS Sans Serif");
    SendMessageW(E, WM_SETFONT, reinterpret_cast<WPARAM>(Big), TRUE);
    EXPECT_GT(Count(), Narrow) << "a larger font";
    EXPECT_TRUE(EndsAtTheText());
    SendMessageW(E, WM_SETFONT, 0, TRUE);
    EXPECT_EQ(Count(), Narrow) << "the font given back";
    SendMessageW(E, EM_SETSEL, 0, -1);
    Press(VK_BACK);
    EXPECT_EQ(Count(), 1) << "all deleted";
    Type("one two three four five six seven");
    EXPECT_EQ(Count(), Narrow) << "typed again";
    DestroyWindow(E);
    Pump();
    DeleteObject(Big);
}

// ICU's line-break opportunities of Text: [I] when a line may start at I.
std::vector<bool> IcuLineBreaks(const std::u16string& Text) {
    std::vector<bool> Out(Text.size() + 1, false);
    UErrorCode Status = U_ZERO_ERROR;
    UBreakIterator* It = ubrk_open(UBRK_LINE, "", reinterpret_cast<const UChar*>(Text.data()),
                                   static_cast<int32_t>(Text.size()), &Status);
    EXPECT_TRUE(U_SUCCESS(Status)) << u_errorName(Status);
    if (U_FAILURE(Status)) return Out;
    for (int32_t At = ubrk_first(It); At != UBRK_DONE; At = ubrk_next(It)) Out[static_cast<size_t>(At)] = true;
    ubrk_close(It);
    return Out;
}

// A narrow multi-line edit wraps Thai between words, Chinese and Japanese
// between characters and Latin after spaces: each line starts where ICU
// allows a break, fits the formatting rectangle (its ending spaces aside),
// and would not fit with the next piece up to the following opportunity.
TEST_F(EditScripts, MultiLineEditWrapsWhereLinesMayBreak) {
    struct TCase {
        const char* What;
        std::u16string Text;
    };
    const TCase Cases[] = {
        {"Thai", kUnspacedThai},
        {"Chinese", kUnspacedChinese},
        {"Japanese", kUnspacedJapanese},
        {"Latin", u"The disc label and the menu titles wrap after the spaces between their words"},
    };
    HFONT Font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, /*Italic=*/FALSE, /*Underline=*/FALSE, /*StrikeOut=*/FALSE,
                             DEFAULT_CHARSET, 0, 0, 0, 0, u"MS Sans Serif");
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        HWND E = Make(u"Edit", Case.Text.c_str(), WS_BORDER | ES_MULTILINE, 10, 10, 80, 300, 6);
        SendMessageW(E, WM_SETFONT, reinterpret_cast<WPARAM>(Font), /*Redraw=*/TRUE);
        RECT Format{};
        SendMessageW(E, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Format));
        const int Room = Format.right - Format.left;
        HDC Dc = GetDC(E);
        HGDIOBJ Old = SelectObject(Dc, Font);
        auto Width = [&](size_t From, size_t To) {
            while (To > From && Case.Text[To - 1] == u' ') --To;
            SIZE S{};
            EXPECT_TRUE(GetTextExtentPoint32W(Dc, Case.Text.c_str() + From, static_cast<int>(To - From), &S));
            return static_cast<int>(S.cx);
        };
        const std::vector<bool> Breaks = IcuLineBreaks(Case.Text);
        const int Count = static_cast<int>(SendMessageW(E, EM_GETLINECOUNT, 0, 0));
        ASSERT_GE(Count, 3);
        std::vector<size_t> Starts;
        for (int Line = 0; Line < Count; ++Line)
            Starts.push_back(static_cast<size_t>(SendMessageW(E, EM_LINEINDEX, static_cast<WPARAM>(Line), 0)));
        Starts.push_back(Case.Text.size());
        for (int Line = 0; Line < Count; ++Line) {
            const size_t From = Starts[static_cast<size_t>(Line)], To = Starts[static_cast<size_t>(Line) + 1];
            SCOPED_TRACE("line " + std::to_string(Line) + " [" + std::to_string(From) + ", " + std::to_string(To) +
                         ")");
            ASSERT_LT(From, To);
            EXPECT_TRUE(Breaks[From]) << "the line starts where ICU allows no break";
            EXPECT_LE(Width(From, To), Room);
            if (Line + 1 < Count) {
                size_t Next = To + 1;
                while (Next < Case.Text.size() && !Breaks[Next]) ++Next;
                EXPECT_GT(Width(From, Next), Room) << "the next piece would have fitted";
            }
        }
        SelectObject(Dc, Old);
        ReleaseDC(E, Dc);
        DestroyWindow(E);
        Pump();
    }
    DeleteObject(Font);
}

}  // namespace
