// Pictures of the Unicode controls on the headless screen, each carrying
// Japanese, Greek and an emoji: a form with labels, a button and a menu bar,
// an opened popup of wide menu items, the wide message dialogs and a wide
// hint. Every pixel is compared with the golden image.
#include "controls/golden_png.h"
#include "platform/win/winscreen.h"
#include "uni_test_env.h"
#include "unicode/unidialogs.h"
#include "unicode/uniforms.h"
#include "unicode/unimenus.h"
#include "unicode/unistdctrls.h"

#include <gtest/gtest.h>

namespace {

// Places a label at left 12 and the given top, with its caption and enabled state. Its size is
// left to the label itself.
TUniLabel* AddLabel(TWinControl* parent, const WideString& caption, int top, bool enabled) {
    auto* l = new TUniLabel(parent);
    l->SetParent(parent);
    l->SetLeft(12);
    l->SetTop(top);
    l->SetCaption(caption);
    l->SetEnabled(enabled);
    return l;
}

// A form with three wide top-level menu items, an enabled and a disabled label, and a button is
// compared whole with its golden image. The window texts are checked first, so a text fault is
// reported apart from a pixel difference.
TEST(UniGoldens, AFormWithLabelsAButtonAndAMenuBar) {
    auto* form = new TUniForm(Application);
    form->SetBounds(40, 40, 360, 200);
    form->SetCaption(kMixed);
    auto* menu = new TMainMenu(form);
    // Three hot-key forms: the Far-East "(&F)" after the text, '&' before the first Greek letter,
    // and '&' after an emoji.
    const WideString tops[] = {kJapanese + u"(&F)", u"&" + kGreek, kEmoji + u" &x"};
    for (const WideString& t : tops) {
        auto* item = new TUniMenuItem(form);
        item->SetCaption(t);
        menu->Items()->Add(item);
    }
    form->SetMenu(menu);
    AddLabel(form, kMixed, 12, true);
    AddLabel(form, kMixed, 40, false);
    auto* button = new TUniButton(form);
    button->SetParent(form);
    button->SetBounds(12, 76, 200, 28);
    button->SetCaption(u"&" + kMixed);
    form->Show();
    // Handles the messages Show left pending before the forced repaint.
    TestHooks::PumpPending();
    EXPECT_EQ(WindowTextW(form->Handle()), kMixed);
    EXPECT_EQ(WindowTextW(button->Handle()), u"&" + kMixed);
    // RDW_UPDATENOW paints at once, and RDW_ALLCHILDREN includes the button's window, so the
    // capture sees finished drawing.
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ExpectWindowMatchesGolden(form->Handle(), "unicode/form_labels_button_menubar.png");
    form->Free();
}

// Popup runs a modal menu loop. OnNextModalWindow receives the menu's window while it is open,
// captures it, and presses Escape so that Popup returns. seen proves the callback ran at all.
TEST(UniGoldens, AnOpenedPopupOfWideMenuItems) {
    auto* form = new TUniForm(Application);
    form->SetBounds(40, 40, 300, 200);
    form->Show();
    auto* popup = new TPopupMenu(form);
    struct Item {
        WideString caption;
        TShortCut shortcut;
    } items[] = {{u"&" + kGreek, ShortCut('A', true, true, false)},
                 {kJapanese + u"(&F)", 0},
                 {u"-", 0},
                 {kEmoji + u" &x " + kJapanese, ShortCut(0x74, false, false, false)}};
    for (const Item& i : items) {
        auto* item = new TUniMenuItem(form);
        item->SetCaption(i.caption);
        item->SetShortCut(i.shortcut);
        popup->Items()->Add(item);
    }
    bool seen = false;
    TestHooks::OnNextModalWindow([&](HWND w) {
        seen = true;
        UpdateWindow(w);
        ExpectWindowMatchesGolden(w, "unicode/popup_menu.png");
        WinHeadlessScreen()->KeyPress(VK_ESCAPE);
    });
    // Blocks until the Escape pressed in the callback closes the menu.
    popup->Popup(60, 60);
    EXPECT_TRUE(seen);
    form->Free();
}

// Owner-drawn: the wide captions and the wide shortcut texts (Ctrl with the
// number pad's "*" has no library text), a checked item with its sign, a
// disabled one embossed, a default one in bold.
TEST(UniGoldens, AnOwnerDrawnPopupOfWideMenuItems) {
    auto* form = new TUniForm(Application);
    form->SetBounds(40, 40, 300, 200);
    form->Show();
    auto* popup = new TPopupMenu(form);
    popup->OwnerDraw = true;
    struct Item {
        WideString caption;
        TShortCut shortcut;
        bool checked, enabled, isDefault;
    } items[] = {{u"&" + kGreek, ShortCut(0x6A, /*Shift=*/false, /*Ctrl=*/true, /*Alt=*/false), false, true, false},
                 {kJapanese + u"(&F)", 0, true, true, false},
                 {u"-", 0, false, true, false},
                 {kEmoji + u" &x " + kJapanese, ShortCut(0x74, /*Shift=*/false, /*Ctrl=*/false, /*Alt=*/false), false,
                  false, false},
                 {u"&" + kMixed, ShortCut('A', /*Shift=*/true, /*Ctrl=*/true, /*Alt=*/false), false, true, true}};
    for (const Item& i : items) {
        auto* item = new TUniMenuItem(form);
        item->SetCaption(i.caption);
        item->SetShortCut(i.shortcut);
        // Checked, Enabled and Default vary per item, so one picture holds each look.
        item->SetChecked(i.checked);
        item->SetEnabled(i.enabled);
        item->Default = i.isDefault;
        popup->Items()->Add(item);
    }
    popup->PopupComponent = form;
    bool seen = false;
    TestHooks::OnNextModalWindow([&](HWND w) {
        seen = true;
        UpdateWindow(w);
        ExpectWindowMatchesGolden(w, "unicode/owner_drawn_popup.png");
        WinHeadlessScreen()->KeyPress(VK_ESCAPE);
    });
    popup->Popup(60, 60);
    EXPECT_TRUE(seen);
    form->Free();
}

// The same on a Middle-East locale with a right-to-left form: captions in
// Arabic (joined) and Hebrew with digits and Latin end at the right edge and
// read right to left, the shortcut texts start from the left.
TEST(UniGoldens, AnOwnerDrawnRightToLeftPopup) {
    // MiddleEast is a process-wide setting, so it is saved here and put back after the form is
    // freed.
    const bool saved = SysLocale.MiddleEast;
    SysLocale.MiddleEast = true;
    auto* form = new TUniForm(Application);
    form->SetBounds(40, 40, 300, 200);
    // The form's right-to-left mode, together with the Middle-East locale, makes the menu right to
    // left.
    form->SetBiDiMode(bdRightToLeft);
    form->Show();
    auto* popup = new TPopupMenu(form);
    popup->OwnerDraw = true;
    struct Item {
        WideString caption;
        TShortCut shortcut;
    } items[] = {{u"\u0641\u062A\u062D \u0627\u0644&\u0645\u0644\u0641", ShortCut('O', /*Shift=*/false, /*Ctrl=*/true,
                                                                                  /*Alt=*/false)},
                 {u"\u05E9\u05DE\u05D5\u05E8 &2 \u05E7\u05D1\u05E6\u05D9\u05DD (Tessaro)",
                  ShortCut(0x6A, /*Shift=*/false, /*Ctrl=*/true, /*Alt=*/false)},
                 {u"-", 0},
                 {u"&" + kMixed, 0}};
    for (const Item& i : items) {
        auto* item = new TUniMenuItem(form);
        item->SetCaption(i.caption);
        item->SetShortCut(i.shortcut);
        popup->Items()->Add(item);
    }
    popup->PopupComponent = form;
    bool seen = false;
    TestHooks::OnNextModalWindow([&](HWND w) {
        seen = true;
        UpdateWindow(w);
        ExpectWindowMatchesGolden(w, "unicode/owner_drawn_popup_rtl.png");
        WinHeadlessScreen()->KeyPress(VK_ESCAPE);
    });
    popup->Popup(60, 60);
    EXPECT_TRUE(seen);
    form->Free();
    SysLocale.MiddleEast = saved;
}

// One owner-drawn item in each state, drawn by the form on its own canvas:
// plain, selected, disabled, disabled and selected, checked and selected.
TEST(UniGoldens, AnOwnerDrawnItemInEachState) {
    // The states are drawn without opening any menu. The form's OnPaint sends WM_DRAWITEM for the
    // one item five times into 22-pixel strips 24 apart. The rows start at y 4, 28, 52, 76 and
    // 100, all inside the 160-high form.
    auto* form = new TUniForm(Application);
    form->SetBounds(40, 40, 320, 160);
    // A white form makes the strips' own menu colour stand out.
    form->SetColor(clWhite);
    auto* popup = new TPopupMenu(form);
    popup->OwnerDraw = true;
    auto* item = new TUniMenuItem(form);
    item->SetCaption(u"&" + kMixed);
    item->SetShortCut(ShortCut(0x6A, /*Shift=*/false, /*Ctrl=*/true, /*Alt=*/false));
    popup->Items()->Add(item);
    struct Row {
        UINT state;
        bool enabled, checked;
    } rows[] = {{0, true, false},
                {ODS_SELECTED, true, false},
                {ODS_GRAYED, false, false},
                {ODS_SELECTED | ODS_GRAYED, false, false},
                {ODS_SELECTED | ODS_CHECKED, true, true}};
    form->OnPaint = [&](TObject*) {
        int y = 4;
        for (const Row& r : rows) {
            // Enabled and Checked are set to agree with the itemState bits before each send.
            item->SetEnabled(r.enabled);
            item->SetChecked(r.checked);
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_MENU;
            dis.itemID = item->Command();
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = r.state;
            // Drawing goes to the form canvas's device context during the paint.
            dis.hDC = form->Canvas().Handle();
            dis.rcItem = RECT{4, y, 296, y + 22};
            // A wParam of 0 marks the message as coming from a menu.
            SendMessageW(form->Handle(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
            y += 24;
        }
    };
    form->Show();
    TestHooks::PumpPending();
    // No RDW_ALLCHILDREN here, since the form has no child windows; the erase and repaint run
    // OnPaint.
    RedrawWindow(form->Handle(), /*lprcUpdate=*/nullptr, /*hrgnUpdate=*/nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    ExpectWindowMatchesGolden(form->Handle(), "unicode/owner_drawn_item_states.png");
    form->Free();
}

// Two modal dialogs are captured through OnNextModal. ShowWideMessage takes its caption from the
// application title, set here to kMixed. The warning dialog's caption is "Warning", and its twelve
// repeats of mixed words give it a long message to wrap.
TEST(UniGoldens, TheWideMessageDialogs) {
    UniApplication->SetTitle(kMixed);
    WideString longText;
    for (int i = 0; i < 12; ++i) longText += kGreek + u" " + kJapanese + u" " + kEmoji + u" ";
    struct Case {
        const char* golden;
        std::function<void()> show;
        WideString caption;
    } cases[] = {
        {"unicode/show_wide_message.png", [] { ShowWideMessage(kMixed); }, kMixed},
        {"unicode/warning_yes_no_cancel.png",
         [&] { WideMessageDlgPosHelp(longText, mtWarning, mbYesNoCancel, 0, -1, -1, u""); }, u"Warning"},
    };
    for (const Case& c : cases) {
        // Names the golden image in any failure from this iteration.
        SCOPED_TRACE(c.golden);
        bool seen = false;
        TestHooks::OnNextModal([&](TCustomForm* f) {
            seen = true;
            EXPECT_EQ(WindowTextW(f->Handle()), c.caption);
            TestHooks::PumpPending();
            RedrawWindow(f->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            ExpectWindowMatchesGolden(f->Handle(), c.golden);
            // mrCancel ends each dialog, so show() returns and the next case runs.
            f->ModalResult = mrCancel;
        });
        c.show();
        EXPECT_TRUE(seen);
    }
    // The title is reset so that later tests do not see kMixed.
    UniApplication->SetTitle(u"");
}

}  // namespace

namespace {

// The label's own ShowHint, with ParentShowHint off, lets it show its hint. The hint window shows
// only the short part, kMixed, before the '|'.
TEST(UniGoldens, AWideHint) {
    auto* form = new TUniForm(Application);
    form->SetBounds(40, 40, 300, 120);
    auto* label = AddLabel(form, u"hint", 12, true);
    label->SetHint(kMixed + u"|" + kGreek);
    label->ShowHint = true;
    label->ParentShowHint = false;
    form->Show();
    TestHooks::PumpPending();
    // A short HintPause brings the hint up soon after the mouse arrives, and it is set back to 500
    // at the end.
    Application->HintPause = 30;
    WinHeadlessScreen()->MouseMove(TestHooks::ControlCenter(label));
    // Handles messages until the hint window exists or the limit of 2000 is reached, naming what
    // it waited for if it fails.
    ASSERT_TRUE(TestHooks::PumpUntil([] { return Application->HintWindow() != nullptr; }, 2000, "the hint"));
    HWND hint = Application->HintWindow();
    EXPECT_EQ(WindowTextW(hint), kMixed);
    UpdateWindow(hint);
    ExpectWindowMatchesGolden(hint, "unicode/wide_hint.png");
    // The hint is cancelled before the form under it is freed.
    Application->CancelHint();
    Application->HintPause = 500;
    form->Free();
}

}  // namespace
