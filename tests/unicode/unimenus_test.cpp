// Unicode menu items, wide shortcut texts, hot keys and the accelerators of
// Unicode labels and buttons.
#include "unicode/unimenus.h"

#include "platform/classlib/formload.h"
#include "platform/classlib/formwrite.h"
#include "platform/classlib/testhooks.h"
#include "platform/commctl/commctrl.h"
#include "platform/win/winscreen.h"
#include "tests/character_type_locale.h"
#include "unicode/uniactnlist.h"
#include "uni_test_env.h"
#include "unicode/uniforms.h"
#include "unicode/unistdctrls.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

TEST(WideHotKeys, PositionsCharactersAndStripping) {
    struct Case {
        WideString caption;
        int pos;
        WideString hot;
    } cases[] = {
        {u"Save &As", 7, u"A"},
        {u"Fish && Chips", 0, u""},
        {u"&File &Edit", 8, u"E"},
        {u"ends&", 0, u""},
        {u"&\u03BB" + kGreek, 2, u"\u03BB"},
        {kJapanese + u"(&J)", 6, u"J"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideHotKeyPos(c.caption), c.pos) << WideToUtf8(c.caption);
        EXPECT_EQ(WideHotKeyChar(c.caption), c.hot) << WideToUtf8(c.caption);
    }
    const bool saved = SysLocale.FarEast;
    SysLocale.FarEast = true;
    EXPECT_EQ(WideStripHotKey(u"File(&F)"), u"File");
    EXPECT_EQ(WideStripHotKey(kJapanese + u"(&J)"), kJapanese);
    SysLocale.FarEast = false;
    EXPECT_EQ(WideStripHotKey(u"File(&F)"), u"File(F)");
    SysLocale.FarEast = saved;
    EXPECT_EQ(WideStripHotKey(u"Fish && &Chips"), u"Fish & Chips");
    EXPECT_TRUE(WideSameCaption(u"&open", u"OP&EN"));
    EXPECT_FALSE(WideSameCaptionStr(u"&open", u"OP&EN"));
    EXPECT_TRUE(IsWideAccelChar(0x039B, u"&\u03BBx"));  // capital lambda matches small lambda
    EXPECT_TRUE(IsWideAccelChar('a', u"S&ave"));
    EXPECT_FALSE(IsWideAccelChar('s', u"S&ave"));
    // An ASCII accelerator in a Turkish locale too, where the C library makes
    // 'i' U+0130 and keeps 'I'.
    TCharacterTypeLocale Turkish("tr_TR.UTF-8");
    ASSERT_TRUE(Turkish.Set) << "the Turkish locale is missing: install locales-all";
    EXPECT_TRUE(IsWideAccelChar('i', u"&Include"));
    EXPECT_TRUE(IsWideAccelChar('I', u"&include"));
}

TEST(WideShortCuts, ModifiersInOrderAndTheFixedKeysFromTheLibrary) {
    EXPECT_EQ(ShortCutToWideText(ShortCut('A', true, true, false)), u"Shift+Ctrl+A");
    EXPECT_EQ(ShortCutToWideText(ShortCut('7', false, true, true)), u"Ctrl+Alt+7");
    for (WORD key : {WORD(0x74), WORD(0x2E), WORD(0x0D), WORD(0x26)}) {
        const TShortCut sc = ShortCut(key, false, true, false);
        EXPECT_EQ(ShortCutToWideText(sc), Utf8ToWide(ShortCutToText(sc))) << key;
    }
    EXPECT_EQ(ShortCutToWideText(ShortCut(0x74, false, false, false)), u"F5");
}

class UniMenus : public testing::Test {
protected:
    void SetUp() override {
        Form = new TUniForm(Application);
        Form->SetBounds(0, 0, 400, 300);
    }
    void TearDown() override { Form->Free(); }
    TUniForm* Form = nullptr;
};

WideString MenuText(HMENU menu, UINT command) {
    char16_t buf[256] = {};
    const int n = GetMenuStringW(menu, command, buf, 256, MF_BYCOMMAND);
    return WideString(buf, static_cast<size_t>(n > 0 ? n : 0));
}

TEST_F(UniMenus, WideCaptionsReachThePlatformMenuWithWideShortcuts) {
    auto* menu = new TMainMenu(Form);
    auto* top = new TUniMenuItem(Form);
    top->SetCaption(kJapanese + u"(&F)");
    menu->Items()->Add(top);
    auto* greek = new TUniMenuItem(Form);
    greek->SetCaption(u"&" + kGreek);
    greek->SetShortCut(ShortCut('A', true, true, false));
    top->Add(greek);
    auto* emoji = new TUniMenuItem(Form);
    emoji->SetCaption(kEmoji + u" &x");
    emoji->SetHint(kGreek + u"|" + kJapanese);
    top->Add(emoji);
    Form->SetMenu(menu);
    Form->Show();
    greek->UpdateMenuString();
    EXPECT_EQ(MenuText(menu->Handle(), top->Command()), kJapanese + u"(&F)");
    EXPECT_EQ(MenuText(top->Handle(), greek->Command()), u"&" + kGreek + u"\tShift+Ctrl+A");
    EXPECT_EQ(MenuText(top->Handle(), emoji->Command()), kEmoji + u" &x");
    EXPECT_EQ(GetMenuItemWideHint(emoji), kGreek + u"|" + kJapanese);
    greek->SetCaption(kEmoji);
    EXPECT_EQ(MenuText(top->Handle(), greek->Command()), kEmoji + u"\tShift+Ctrl+A");
}

// Ctrl with the number pad's "*": the library has no text for the key, the
// wide shortcut text names it.
const TShortCut kNumStar = ShortCut(0x6A, /*Shift=*/false, /*Ctrl=*/true, /*Alt=*/false);

// When the library writes an item's entry again (in place, or a whole
// rebuild), the entry shows the wide caption and the wide shortcut text.
TEST_F(UniMenus, AfterTheLibraryRebuildsAnItemItShowsItsWideTexts) {
    ASSERT_EQ(ShortCutToText(kNumStar), "");
    auto* menu = new TMainMenu(Form);
    auto* top = new TUniMenuItem(Form);
    top->SetCaption(u"&File");
    menu->Items()->Add(top);
    auto* item = new TUniMenuItem(Form);
    item->SetCaption(u"&" + kGreek);
    item->SetShortCut(kNumStar);
    top->Add(item);
    Form->SetMenu(menu);
    Form->Show();
    const WideString wide = u"&" + kGreek + u"\tCtrl+Num *";
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"a sub-item added (rebuild)", [&] { top->Add(new TUniMenuItem(Form)); }},
        {"disabled (in place)", [&] { item->SetEnabled(false); }},
        {"checked (in place)", [&] { item->SetChecked(true); }},
        {"the library's caption (in place)", [&] { item->TMenuItem::SetCaption(WideToUtf8(kJapanese)); }},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(MenuText(top->Handle(), item->Command()), item->Caption() + u"\tCtrl+Num *") << s.what;
    }
    EXPECT_EQ(item->Caption(), kJapanese);
    item->SetCaption(u"&" + kGreek);
    EXPECT_EQ(MenuText(top->Handle(), item->Command()), wide);
}

// Rebuilds the library starts elsewhere, not from the item: a sibling
// hidden rebuilds the main menu, a popup menu is rebuilt before it shows.
// The item's entry shows its wide texts after each.
TEST_F(UniMenus, RebuildsStartedElsewhereKeepTheWideTexts) {
    const WideString wide = u"&" + kGreek + u"\tCtrl+Num *";
    auto Wide = [&](TComponent* Owner) {
        auto* item = new TUniMenuItem(Owner);
        item->SetCaption(u"&" + kGreek);
        item->SetShortCut(kNumStar);
        return item;
    };
    // A sibling on the bar hidden.
    auto* menu = new TMainMenu(Form);
    auto* top = new TUniMenuItem(Form);
    top->SetCaption(u"&File");
    menu->Items()->Add(top);
    auto* other = new TUniMenuItem(Form);
    other->SetCaption(u"&Edit");
    menu->Items()->Add(other);
    TUniMenuItem* item = Wide(Form);
    top->Add(item);
    Form->SetMenu(menu);
    Form->Show();
    ASSERT_EQ(MenuText(top->Handle(), item->Command()), wide);
    other->SetVisible(false);
    EXPECT_EQ(MenuText(top->Handle(), item->Command()), wide) << "a sibling hidden";

    // A popup menu, as it shows.
    auto* popup = new TPopupMenu(Form);
    TUniMenuItem* first = Wide(Form);
    popup->Items()->Add(first);
    WideString shown;
    bool seen = false;
    TestHooks::OnNextModalWindow([&](HWND) {
        seen = true;
        shown = MenuText(popup->Handle(), first->Command());
        WinHeadlessScreen()->KeyPress(VK_ESCAPE);
    });
    popup->Popup(60, 60);
    ASSERT_TRUE(seen);
    EXPECT_EQ(shown, wide) << "a popup shown";
}

// Drawing takes the item's texts away and puts them back without the menu
// hearing of it: no change reaches the form and the entry keeps its texts.
WNDPROC gFormProc = nullptr;
int gMenuChanges = 0;
LRESULT CALLBACK CountMenuChanges(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == CM_MENUCHANGED) ++gMenuChanges;
    return CallWindowProcW(gFormProc, h, m, w, l);
}

TEST_F(UniMenus, DrawingAnItemIsNoChangeOfTheMenu) {
    auto* menu = new TMainMenu(Form);
    menu->OwnerDraw = true;
    auto* top = new TUniMenuItem(Form);
    top->SetCaption(u"&File");
    menu->Items()->Add(top);
    auto* item = new TUniMenuItem(Form);
    item->SetCaption(u"&" + kGreek);
    item->SetShortCut(kNumStar);
    top->Add(item);
    Form->SetMenu(menu);
    Form->Show();
    gMenuChanges = 0;
    gFormProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(Form->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountMenuChanges)));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 200, 20);
    HGDIOBJ old = SelectObject(dc, bmp);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_MENU;
    dis.itemID = item->Command();
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hDC = dc;
    dis.rcItem = RECT{0, 0, 200, 20};
    EXPECT_EQ(SendMessageW(Form->Handle(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis)), TRUE);
    SetWindowLongPtrW(Form->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gFormProc));
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(/*hWnd=*/nullptr, screen);
    EXPECT_EQ(gMenuChanges, 0);
    EXPECT_EQ(item->TMenuItem::Caption(), WideToUtf8(u"&" + kGreek));
    EXPECT_EQ(item->ShortCut(), kNumStar);
    EXPECT_EQ(item->Caption(), u"&" + kGreek);
}

// The columns that hold ink (anything but the menu's colour) when the form
// draws the item into a strip of the given width.
std::vector<int> InkColumns(TCustomForm* form, TMenuItem* item, int width) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, width, 20);
    HGDIOBJ old = SelectObject(dc, bmp);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_MENU;
    dis.itemID = item->Command();
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hDC = dc;
    dis.rcItem = RECT{0, 0, width, 20};
    SendMessageW(form->Handle(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    std::vector<int> columns;
    const COLORREF menu = ColorToCOLORREF(clMenu);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < 20; ++y)
            if (GetPixel(dc, x, y) != menu) {
                columns.push_back(x);
                break;
            }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(/*hWnd=*/nullptr, screen);
    return columns;
}

// In a right-to-left menu (Middle-East locale, a right-to-left owner) the
// caption is drawn at the right edge and the shortcut text at the left one.
TEST_F(UniMenus, RightToLeftMenusDrawFromTheRight) {
    auto* popup = new TPopupMenu(Form);
    popup->OwnerDraw = true;
    auto* item = new TUniMenuItem(Form);
    item->SetCaption(kGreek);
    item->SetShortCut(ShortCut('A', /*Shift=*/false, /*Ctrl=*/true, /*Alt=*/false));
    popup->Items()->Add(item);
    Form->Show();
    const int width = 300;
    const std::vector<int> ltr = InkColumns(Form, item, width);
    ASSERT_FALSE(ltr.empty());
    const bool saved = SysLocale.MiddleEast;
    SysLocale.MiddleEast = true;
    Form->SetBiDiMode(bdRightToLeft);
    const std::vector<int> rtl = InkColumns(Form, item, width);
    Form->SetBiDiMode(bdLeftToRight);
    SysLocale.MiddleEast = saved;
    ASSERT_FALSE(rtl.empty());
    // Left to right: caption from the left, shortcut ending 10 short of the right edge.
    EXPECT_LT(ltr.front(), 12);
    EXPECT_GT(ltr.back(), width - 24);
    EXPECT_LE(ltr.back(), width - 10);
    // Right to left: mirrored, the shortcut from 10 in.
    EXPECT_GE(rtl.front(), 10);
    EXPECT_LT(rtl.front(), 24);
    EXPECT_GT(rtl.back(), width - 12);
}

// Size of a text as a menu shows it (hot-key signs stripped), measured on
// a device of our own in the canvas's default font.
SIZE TextSize(const WideString& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, /*Italic=*/FALSE, /*Underline=*/FALSE, /*StrikeOut=*/FALSE,
                             DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    const WideString shown = WideStripHotKey(text);
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return size;
}
int TextWidth(const WideString& text) { return TextSize(text).cx; }

MEASUREITEMSTRUCT Measure(TCustomForm* form, TMenuItem* item) {
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, item->Command(), 0, 17, 0};
    EXPECT_EQ(SendMessageW(form->Handle(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis)), TRUE);
    return mis;
}

// An owner-drawn item's width is the library's, grown by what the wide
// caption and shortcut texts measure more than the library's own.
TEST_F(UniMenus, OwnerDrawnItemsMeasureTheirWideTexts) {
    auto* popup = new TPopupMenu(Form);
    popup->OwnerDraw = true;
    Form->Show();
    struct Case {
        WideString caption;
        TShortCut shortcut;
    } cases[] = {
        {u"&" + kGreek, kNumStar},
        {kJapanese + u"(&F)", ShortCut('A', /*Shift=*/true, /*Ctrl=*/true, /*Alt=*/false)},
        {kEmoji + u" &x", 0},
    };
    for (const Case& c : cases) {
        auto* uni = new TUniMenuItem(Form);
        uni->SetCaption(c.caption);
        uni->SetShortCut(c.shortcut);
        popup->Items()->Add(uni);
        auto* plain = new TMenuItem(Form);
        plain->SetCaption(WideToUtf8(c.caption));
        plain->SetShortCut(c.shortcut);
        popup->Items()->Add(plain);
        const std::string libraryShort = ShortCutToText(c.shortcut);
        // The library's own: glyph area and margins (6), caption, a gap of 10 and the shortcut.
        const int library = 6 + TextWidth(c.caption) + (c.shortcut ? 10 + TextWidth(Utf8ToWide(libraryShort)) : 0);
        EXPECT_EQ(static_cast<int>(Measure(Form, plain).itemWidth), library) << WideToUtf8(c.caption);
        int grown = library + TextWidth(c.caption) - TextWidth(Utf8ToWide(plain->Caption()));
        if (c.shortcut) grown += TextWidth(ShortCutToWideText(c.shortcut)) - TextWidth(Utf8ToWide(libraryShort));
        const MEASUREITEMSTRUCT m = Measure(Form, uni);
        EXPECT_EQ(static_cast<int>(m.itemWidth), grown) << WideToUtf8(c.caption);
        // As tall as the caption's line (an emoji's face is taller than the font's) and the margins.
        EXPECT_EQ(static_cast<int>(m.itemHeight), std::max(17, static_cast<int>(TextSize(c.caption).cy) + 4));
    }
    // The item's own handler comes last, with the grown size.
    auto* handled = static_cast<TUniMenuItem*>(popup->Items()->Items(0));
    int seen = 0;
    handled->OnMeasureItem = [&](TObject* sender, TCanvas* canvas, int& w, int& h) {
        EXPECT_EQ(sender, handled);
        EXPECT_NE(canvas, nullptr);
        seen = w;
        h = 30;
    };
    const MEASUREITEMSTRUCT m = Measure(Form, handled);
    EXPECT_EQ(seen, 6 + TextWidth(u"&" + kGreek) + 10 + TextWidth(u"Ctrl+Num *"));
    EXPECT_EQ(static_cast<int>(m.itemWidth), seen);
    EXPECT_EQ(m.itemHeight, 30u);
    EXPECT_TRUE(static_cast<bool>(handled->OnMeasureItem));
}

// On Middle-East locales the form writes its menus' first item again when its
// reading order changes and when its window is moved; elsewhere it leaves it.
TEST_F(UniMenus, MiddleEastFormsRefreshTheirMenusFirstItem) {
    auto* menu = new TMainMenu(Form);
    auto* first = new TUniMenuItem(Form);
    first->SetCaption(kJapanese + u"(&F)");
    menu->Items()->Add(first);
    Form->SetMenu(menu);
    Form->Show();
    const WideString wide = kJapanese + u"(&F)";
    ASSERT_EQ(MenuText(menu->Handle(), first->Command()), wide);
    auto spoil = [&] {
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_TYPE;
        mi.fType = MFT_STRING;
        char16_t other[] = u"other";
        mi.dwTypeData = other;
        ASSERT_TRUE(SetMenuItemInfoW(menu->Handle(), first->Command(), /*fByPosition=*/FALSE, &mi));
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"reading order",
         [&] { Form->SetBiDiMode(Form->BiDiMode() == bdLeftToRight ? bdRightToLeft : bdLeftToRight); }},
        {"moved", [&] { Form->SetBounds(Form->Left() + 8, Form->Top(), Form->Width(), Form->Height()); }},
    };
    const bool saved = SysLocale.MiddleEast;
    for (const bool middleEast : {false, true})
        for (const Case& c : cases) {
            SysLocale.MiddleEast = middleEast;
            spoil();
            c.change();
            EXPECT_EQ(MenuText(menu->Handle(), first->Command()), middleEast ? wide : u"other") << c.what;
        }
    SysLocale.MiddleEast = saved;
}

TEST_F(UniMenus, ASelectedItemsLongWideHintBecomesTheApplicationHint) {
    auto* menu = new TMainMenu(Form);
    auto* top = new TUniMenuItem(Form);
    top->SetCaption(u"&File");
    top->SetHint(u"short|" + kEmoji);
    menu->Items()->Add(top);
    auto* sub = new TUniMenuItem(Form);
    sub->SetCaption(u"&" + kGreek);
    sub->SetHint(kGreek + u"|" + kJapanese);
    top->Add(sub);
    Form->SetMenu(menu);
    Form->Show();
    HWND h = Form->Handle();
    SendMessageW(h, WM_MENUSELECT, MAKEWPARAM(sub->Command(), MF_HILITE), reinterpret_cast<LPARAM>(top->Handle()));
    EXPECT_EQ(UniApplication->Hint(), kJapanese);
    SendMessageW(h, WM_MENUSELECT, MAKEWPARAM(0, MF_HILITE | MF_POPUP), reinterpret_cast<LPARAM>(menu->Handle()));
    EXPECT_EQ(UniApplication->Hint(), kEmoji);
    SendMessageW(h, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);  // the menu closes
    EXPECT_EQ(UniApplication->Hint(), u"");
}

// The layer's popup list is made at start-up without being made active; when
// a caller routes a popup's messages to it, it turns selections into wide
// hints, puts the library's list back on entering a menu loop and refreshes
// the first item of each popup, and the library's list runs chosen items.
TEST_F(UniMenus, ThePopupListStaysInactiveAndServesWhenMessagesReachIt) {
    ASSERT_NE(UniPopupList, nullptr);
    EXPECT_EQ(PopupList, &LibraryPopupList());
    EXPECT_EQ(UniPopupList->Remembered(), &LibraryPopupList());
    auto* popup = new TPopupMenu(Form);
    auto* first = new TUniMenuItem(Form);
    first->SetCaption(u"&" + kJapanese);
    first->SetHint(u"short|" + kGreek);
    popup->Items()->Add(first);
    auto* more = new TUniMenuItem(Form);
    more->SetCaption(kEmoji);
    more->SetHint(kEmoji + u"|" + kJapanese);
    popup->Items()->Add(more);
    int clicks = 0;
    first->OnClick = [&](TObject*) { ++clicks; };
    HMENU h = popup->Handle();
    struct Case {
        WPARAM wParam;
        LPARAM lParam;
        WideString hint;
    } cases[] = {{MAKEWPARAM(first->Command(), MF_HILITE), reinterpret_cast<LPARAM>(h), kGreek},
                 {MAKEWPARAM(more->Command(), MF_HILITE), reinterpret_cast<LPARAM>(h), kJapanese},
                 {MAKEWPARAM(0, 0xFFFF), 0, u""}};
    for (const Case& c : cases) {
        TMessage m{WM_MENUSELECT, c.wParam, c.lParam, 0};
        UniPopupList->WndProc(m);
        EXPECT_EQ(UniApplication->Hint(), c.hint);
    }
    // Made active by someone: entering a menu loop puts the library's list back
    // and, on Middle-East locales only, writes the first item's wide caption again.
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_TYPE;
    mi.fType = MFT_STRING;
    char16_t other[] = u"other";
    mi.dwTypeData = other;
    const bool savedMiddleEast = SysLocale.MiddleEast;
    for (const bool middleEast : {false, true}) {
        SysLocale.MiddleEast = middleEast;
        ASSERT_TRUE(SetMenuItemInfoW(h, first->Command(), /*fByPosition=*/FALSE, &mi));
        PopupList = UniPopupList;
        TMessage enter{WM_ENTERMENULOOP, TRUE, 0, 0};
        UniPopupList->WndProc(enter);
        EXPECT_EQ(PopupList, &LibraryPopupList());
        EXPECT_EQ(MenuText(h, first->Command()), middleEast ? u"&" + kJapanese : u"other");
    }
    SysLocale.MiddleEast = savedMiddleEast;
    TMessage command{WM_COMMAND, first->Command(), 0, 0};
    UniPopupList->WndProc(command);
    EXPECT_EQ(clicks, 1);
    popup->Free();
    for (int i = 0; i < LibraryPopupList().Count(); ++i) EXPECT_NE(LibraryPopupList().Items(i), popup);
}

TEST_F(UniMenus, AUnicodeActionGivesItsWideTextsToLinkedItems) {
    auto* menu = new TMainMenu(Form);
    auto* top = new TUniMenuItem(Form);
    top->SetCaption(u"&File");
    menu->Items()->Add(top);
    auto* item = new TUniMenuItem(Form);
    top->Add(item);
    auto* action = new TUniAction(Form);
    action->SetCaption(u"&" + kGreek);
    action->SetHint(kJapanese);
    action->SetShortCut(ShortCut('A', true, true, false));
    Form->SetMenu(menu);
    Form->Show();
    item->SetAction(action);
    EXPECT_EQ(item->Caption(), u"&" + kGreek);
    EXPECT_EQ(item->Hint(), kJapanese);
    action->SetCaption(kEmoji);
    EXPECT_EQ(item->Caption(), kEmoji);
    EXPECT_EQ(MenuText(top->Handle(), item->Command()), kEmoji + u"\tShift+Ctrl+A");
}

TEST_F(UniMenus, TheWideCaptionFollowsAHotKeyTheLibraryMoved) {
    auto* item = new TUniMenuItem(Form);
    item->SetCaption(u"&" + kGreek);
    item->TMenuItem::SetCaption(WideToUtf8(kGreek.substr(0, 1) + u"&" + kGreek.substr(1)));
    EXPECT_EQ(item->Caption(), kGreek.substr(0, 1) + u"&" + kGreek.substr(1));
    item->TMenuItem::SetCaption("other");  // a new text, not a moved sign
    EXPECT_EQ(item->Caption(), u"other");
}

// Far-East captions write the hot key as "(&X)": when the library's caption
// holds such a sequence, the wide caption takes the whole sequence there.
TEST_F(UniMenus, FarEastHotKeySequencesMoveWhole) {
    const bool saved = SysLocale.FarEast;
    SysLocale.FarEast = true;
    const WideString file = u"\u30D5\u30A1\u30A4\u30EB";  // katakana "file"
    struct Case {
        WideString wide;
        std::string library;
        WideString moved;
    } cases[] = {
        {u"&File", "File(&F)", u"File(&F)"},
        {file + u"(&F)", WideToUtf8(file) + "(&G)", file + u"(&G)"},
        {file + u"(&F)", "&" + WideToUtf8(file), u"&" + file},
        {u"&Open " + kGreek, WideToUtf8(u"Open " + kGreek) + "(&O)", u"Open " + kGreek + u"(&O)"},
    };
    for (const Case& c : cases) {
        auto* item = new TUniMenuItem(Form);
        item->SetCaption(c.wide);
        item->TMenuItem::SetCaption(c.library);
        WideString got;
        EXPECT_NO_THROW(got = item->Caption()) << c.library;
        EXPECT_EQ(got, c.moved) << c.library;
        EXPECT_EQ(item->TMenuItem::Caption(), c.library);
        item->Free();
    }
    SysLocale.FarEast = saved;
}

// Library bytes that no wide text gives back (not UTF-8) cannot be followed:
// the getter says so with both texts.
TEST_F(UniMenus, AHotKeyMoveThatCannotMatchTheLibrarysCaptionRaises) {
    auto* item = new TUniMenuItem(Form);
    item->SetCaption(u"&\uFFFDA");
    item->TMenuItem::SetCaption("\xFF&A");
    try {
        item->Caption();
        ADD_FAILURE() << "no raise";
    } catch (const EUniInternalError& e) {
        EXPECT_STREQ(e.what(), "Internal Error: SyncHotKeyPosition Failed (\"\xFF&A\" <> \"\xEF\xBF\xBD&A\").");
    }
}

TEST_F(UniMenus, MenuItemsAreWrittenAndReadBack) {
    RegisterClasses({&TUniForm::StaticClassInfo(), &TUniMenuItem::StaticClassInfo()});
    auto* menu = new TMainMenu(Form);
    menu->SetName("mnuMain");
    auto* top = new TUniMenuItem(Form);
    top->SetName("mniTop");
    top->SetCaption(kJapanese + u"(&F)");
    menu->Items()->Add(top);
    auto* sub = new TUniMenuItem(Form);
    sub->SetName("mniSub");
    sub->SetCaption(kEmoji + kGreek);
    top->Add(sub);
    Form->SetName("frmMenus");
    const std::string text = WriteFormText(Form);
    auto* g = new TUniForm(Application);
    ReadFormText(g, text, "frmMenus.frm");
    ASSERT_NE(g->Find<TUniMenuItem>("mniSub"), nullptr) << text;
    EXPECT_EQ(g->Find<TUniMenuItem>("mniTop")->Caption(), kJapanese + u"(&F)");
    EXPECT_EQ(g->Find<TUniMenuItem>("mniSub")->Caption(), kEmoji + kGreek);
    EXPECT_EQ(g->Find<TUniMenuItem>("mniSub")->Parent(), g->Find<TUniMenuItem>("mniTop"));
    g->Free();
}

// The texts an item's action gives it are the action's to keep: the form file
// holds neither; an item's own hint is written.
TEST_F(UniMenus, AnItemsTextsFromItsActionAreNotWritten) {
    auto* menu = new TPopupMenu(Form);
    menu->SetName("pmnWide");
    auto* action = new TUniAction(Form);
    action->SetName("actWide");
    action->SetCaption(kJapanese);
    action->SetHint(kGreek);
    auto* linked = new TUniMenuItem(Form);
    linked->SetName("mniLinked");
    menu->Items()->Add(linked);
    linked->SetAction(action);
    auto* own = new TUniMenuItem(Form);
    own->SetName("mniOwn");
    own->SetCaption(kEmoji);
    own->SetHint(kEmoji + u"|" + kJapanese);
    menu->Items()->Add(own);
    EXPECT_EQ(linked->Hint(), kGreek);
    Form->SetName("frmLinked");
    const std::string text = WriteFormText(Form);
    auto block = [&](const std::string& name) {
        const size_t at = text.find("object " + name);
        return at == std::string::npos ? std::string() : text.substr(at, text.find("end", at) - at);
    };
    ASSERT_NE(block("mniLinked"), "") << text;
    EXPECT_EQ(block("mniLinked").find("Caption"), std::string::npos) << text;
    EXPECT_EQ(block("mniLinked").find("Hint"), std::string::npos) << text;
    EXPECT_NE(block("mniOwn").find("Hint"), std::string::npos) << text;
}

TEST_F(UniMenus, AltWithAHotKeyClicksTheButtonAndFocusesTheLabelsControl) {
    auto* edit = new TEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(8, 8, 100, 24);
    auto* other = new TEdit(Form);
    other->SetParent(Form);
    other->SetBounds(8, 40, 100, 24);
    auto* label = new TUniLabel(Form);
    label->SetParent(Form);
    label->SetCaption(kJapanese + u"(&J)");
    label->FocusControl = edit;
    auto* button = new TUniButton(Form);
    button->SetParent(Form);
    button->SetBounds(8, 80, 120, 28);
    button->SetCaption(u"&" + kGreek);
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    Form->Show();
    other->SetFocus();
    SendMessageW(other->Handle(), WM_SYSCHAR, 0x03B5, 0);  // Alt+epsilon: the button's hot key
    EXPECT_EQ(clicks, 1);
    SendMessageW(other->Handle(), WM_SYSCHAR, u'j', 0);
    EXPECT_TRUE(edit->Focused());
    SendMessageW(edit->Handle(), WM_SYSCHAR, u'q', 0);  // nobody's key
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(edit->Focused());
}

}  // namespace
