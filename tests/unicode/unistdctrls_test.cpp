// Unicode labels, buttons, images and the wide clipboard on the headless screen.
#include "unicode/unistdctrls.h"

#include "platform/classlib/formload.h"
#include "platform/classlib/formwrite.h"
#include "platform/win/winscreen.h"
#include "unicode/uniactnlist.h"
#include "uni_test_env.h"
#include "unicode/uniforms.h"
#include "unicode/unimenus.h"
#include "tests/dynamic_type.h"

#include <gtest/gtest.h>

#include <climits>
#include <future>
#include <thread>
#include <typeinfo>

namespace {

// Where each colour was drawn in a picture of the label.
struct Ink {
    // Number of pixels in this colour, and the least column and least row where it appears. The
    // two minima start at INT_MAX so the first pixel seen sets them, and they are taken
    // separately, so they need not be one pixel's coordinates.
    int count = 0, minX = INT_MAX, minY = INT_MAX;
};
// Paints the label into an off-screen bitmap compatible with the screen and tallies every pixel
// colour over the label's Width x Height area. Because the caller indexes the map with operator[],
// a colour that was never drawn reads back as an Ink with count 0, and the tests rely on that.
std::map<COLORREF, Ink> InkOf(TUniLabel* label) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, label->Width() + 2, label->Height() + 2);
    // The bitmap's previous object is kept so it can be selected back in before the bitmap is
    // deleted, and the handles are released in reverse order below.
    HGDIOBJ old = SelectObject(dc, bmp);
    label->PaintTo(dc);
    std::map<COLORREF, Ink> ink;
    for (int y = 0; y < label->Height(); ++y)
        for (int x = 0; x < label->Width(); ++x) {
            // operator[] creates an entry the first time a colour is seen.
            Ink& i = ink[GetPixel(dc, x, y)];
            ++i.count;
            i.minX = std::min(i.minX, x);
            i.minY = std::min(i.minY, y);
        }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return ink;
}

// Each test gets a fresh 400x200 form owned by Application. Controls created with the form as
// owner are freed with it in TearDown.
class UniStdCtrls : public testing::Test {
protected:
    void SetUp() override {
        Form = new TUniForm(Application);
        Form->SetBounds(0, 0, 400, 200);
    }
    void TearDown() override { Form->Free(); }
    // Owner and parent are both the form. The face-coloured background and black font fix the
    // colours that InkOf counts.
    TUniLabel* Label(const WideString& caption) {
        auto* l = new TUniLabel(Form);
        l->SetParent(Form);
        l->SetColor(clBtnFace);
        l->Font().SetColor(clBlack);
        l->SetCaption(caption);
        return l;
    }
    TUniForm* Form = nullptr;
};

TEST_F(UniStdCtrls, ADisabledLabelDrawsItsTextTwiceInTheButtonColours) {
    // A COLORREF of 0 is RGB(0,0,0), the colour the Label helper gives the font.
    const COLORREF black = 0, light = ColorToCOLORREF(clBtnHighlight), dark = ColorToCOLORREF(clBtnShadow);
    auto* l = Label(u"M" + kMixed);
    EXPECT_EQ(l->Caption(), u"M" + kMixed);
    // TControl::Caption keeps the same text as UTF-8, while the label's own Caption returns it as
    // wide text.
    EXPECT_EQ(l->TControl::Caption(), WideToUtf8(u"M" + kMixed));
    auto enabled = InkOf(l);
    EXPECT_GT(enabled[black].count, 0);
    EXPECT_EQ(enabled[light].count, 0);
    EXPECT_EQ(enabled[dark].count, 0);
    // Once the label is disabled, no black is drawn at all, and both button colours appear.
    l->SetEnabled(false);
    auto disabled = InkOf(l);
    EXPECT_EQ(disabled[black].count, 0);
    ASSERT_GT(disabled[light].count, 0);
    ASSERT_GT(disabled[dark].count, 0);
    // The light copy lies one pixel right of and below the dark one.
    EXPECT_EQ(disabled[light].minX, disabled[dark].minX + 1);
    // The dark copy starts where the enabled black text started, so it is the light copy that is
    // shifted.
    EXPECT_EQ(disabled[dark].minX, enabled[black].minX);
}

TEST_F(UniStdCtrls, MeasuringKeepsALineForEmptyCaptionsAndDrawsAmpersandsWhenAsked) {
    auto* x = Label(u"x");
    auto* empty = Label(u"");
    // An empty caption is still measured as one line, as tall as the line for "x".
    EXPECT_GT(empty->Height(), 0);
    EXPECT_EQ(empty->Height(), x->Height());
    auto* amp = Label(u"&x");
    // With the accelerator sign shown, "&" only marks the next letter and takes no width, so "&x"
    // is as wide as "x".
    const int withAccel = amp->Width();
    amp->ShowAccelChar = false;
    // ShowAccelChar is assigned as a field, so the caption is changed away and back to have it
    // measured again with the flag off.
    amp->SetCaption(u"&y");
    amp->SetCaption(u"&x");  // measured again with the sign drawn
    EXPECT_GT(amp->Width(), withAccel);
    EXPECT_EQ(withAccel, x->Width());
}

// A label that reads right to left (Middle-East locale, a right-to-left form)
// lays its caption out as a right-to-left line: a Latin word before a Hebrew
// one then ends up on the right.
TEST_F(UniStdCtrls, ALabelReadsRightToLeftOnlyOnMiddleEastLocales) {
    // The caption holds a Latin word, a Hebrew word and digits, so the line's reading order
    // changes where each run is placed.
    const WideString caption = u"abc \u05D0\u05D1\u05D2 12";
    auto* l = Label(caption);
    // With auto-size off and fixed 120x20 bounds, the label's picture lines up pixel for pixel
    // with the hand-drawn ones.
    l->SetAutoSize(false);
    l->SetBounds(0, 0, 120, 20);
    // The label's picture, and the caption drawn by hand with and without DT_RTLREADING.
    auto picture = [&](bool byHand, UINT reading) {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, 120, 20);
        HGDIOBJ old = SelectObject(dc, bmp);
        if (byHand) {
            RECT r{0, 0, 120, 20};
            HBRUSH back = CreateSolidBrush(ColorToCOLORREF(clBtnFace));
            FillRect(dc, &r, back);
            DeleteObject(back);
            // Transparent text adds no background of its own over the fill, so only glyph pixels
            // can differ between the two drawings.
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, 0);
            HGDIOBJ font = SelectObject(dc, l->Font().Handle());
            DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r, DT_EXPANDTABS | reading);
            SelectObject(dc, font);
        } else {
            l->PaintTo(dc);
        }
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 120; ++x) pixels.push_back(GetPixel(dc, x, y));
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        ReleaseDC(/*hWnd=*/nullptr, screen);
        return pixels;
    };
    const auto leftToRight = picture(/*byHand=*/true, 0), rightToLeft = picture(/*byHand=*/true, DT_RTLREADING);
    // If both reading orders produced the same picture, the cases below could not tell them apart.
    ASSERT_TRUE(leftToRight != rightToLeft);
    // A right-to-left mode has effect only on a Middle-East locale. Both right-to-left modes
    // reverse the line there, and left-to-right leaves it as is.
    struct Case {
        bool middleEast;
        TBiDiMode mode;
        bool reversed;
    } cases[] = {{false, bdRightToLeft, false},
                 {true, bdLeftToRight, false},
                 {true, bdRightToLeft, true},
                 {true, bdRightToLeftReadingOnly, true}};
    // SysLocale.MiddleEast is global state, so it is saved here and restored, together with the
    // form's mode, after the loop.
    const bool saved = SysLocale.MiddleEast;
    for (const Case& c : cases) {
        SysLocale.MiddleEast = c.middleEast;
        // The mode is set on the form only, and the label is expected to follow it.
        Form->SetBiDiMode(c.mode);
        EXPECT_TRUE(picture(/*byHand=*/false, 0) == (c.reversed ? rightToLeft : leftToRight))
            << "Middle East " << c.middleEast << ", reading order " << c.mode;
    }
    Form->SetBiDiMode(bdLeftToRight);
    SysLocale.MiddleEast = saved;
}

TEST_F(UniStdCtrls, AButtonsWindowCarriesItsWideCaptionAcrossRecreation) {
    auto* b = new TUniButton(Form);
    b->SetParent(Form);
    b->SetBounds(8, 40, 200, 28);
    // Caption and hint are set before any window exists. Showing the form creates the handle,
    // which must then carry the wide text.
    b->SetCaption(kMixed);
    b->SetHint(kGreek);
    Form->SetCaption(kJapanese);
    Form->Show();
    ASSERT_TRUE(b->HandleAllocated());
    EXPECT_TRUE(IsWindowUnicode(b->Handle()));
    EXPECT_EQ(WindowTextW(b->Handle()), kMixed);
    EXPECT_EQ(WindowTextW(Form->Handle()), kJapanese);
    EXPECT_EQ(b->TControl::Caption(), WideToUtf8(kMixed));
    // RecreateWnd destroys the window and makes a new one, so the text checked afterwards must
    // come back from the control's stored wide caption.
    b->RecreateWnd();
    EXPECT_EQ(WindowTextW(b->Handle()), kMixed);
    EXPECT_EQ(b->Hint(), kGreek);
}

// The whole text in the canvas's own font: the extents a device of our own
// gives with the same font made afresh, through the text-drawing measure.
TEST_F(UniStdCtrls, TextExtentsAreThoseOfTheCanvasFont) {
    TCanvas& c = Form->Canvas();
    Form->Show();
    c.Font().SetName("Tahoma");
    c.Font().SetHeight(-27);
    // A negative height in CreateFontW asks for a character height of 27 units without internal
    // leading, matching SetHeight(-27) on the canvas font.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-27, 0, 0, 0, FW_NORMAL, /*Italic=*/FALSE, /*Underline=*/FALSE, /*StrikeOut=*/FALSE,
                             DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    for (const WideString& text : {WideString(u"a"), WideString(u"ab"), kJapanese, kGreek, kEmoji, kMixed}) {
        RECT r{0, 0, 0, 0};
        // DT_CALCRECT measures without drawing, growing r from (0,0) so that right and bottom are
        // the width and height. DT_SINGLELINE keeps one line and DT_NOPREFIX keeps "&" from being
        // taken as a prefix.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        const SIZE s = WideTextExtent(c, text);
        EXPECT_EQ(s.cx, r.right) << WideToUtf8(text);
        EXPECT_EQ(s.cy, r.bottom) << WideToUtf8(text);
        EXPECT_EQ(WideTextWidth(c, text), r.right);
        EXPECT_EQ(WideTextHeight(c, text), r.bottom);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    // An empty string measures zero wide.
    EXPECT_EQ(WideTextWidth(c, u""), 0);
}

TEST_F(UniStdCtrls, LinkedControlsShowTheActionsWideTexts) {
    auto* uni = new TUniAction(Form);
    uni->SetCaption(kMixed);
    uni->SetHint(kGreek);
    // The library side of the action holds the caption as UTF-8.
    EXPECT_EQ(uni->TAction::Caption(), WideToUtf8(kMixed));
    auto* plain = new TAction(Form);
    plain->SetCaption(WideToUtf8(kJapanese));
    auto* b = new TUniButton(Form);
    b->SetName("btnLinked");
    b->SetParent(Form);
    Form->Show();
    // The action is linked after Show, so the button's handle exists and its window text can be
    // read back.
    b->SetAction(uni);
    EXPECT_EQ(WindowTextW(b->Handle()), kMixed);
    EXPECT_EQ(b->Hint(), kGreek);
    uni->SetCaption(kEmoji);  // a change reaches the linked button
    EXPECT_EQ(WindowTextW(b->Handle()), kEmoji);
    b->SetAction(plain);  // an ordinary action's UTF-8 caption, converted
    EXPECT_EQ(b->Caption(), kJapanese);

    // Under check defaults only a caption that is empty or the Name is taken over.
    struct Case {
        WideString caption;
        WideString expected;
    } cases[] = {{u"lblCheck", kEmoji}, {u"", kEmoji}, {u"mine", u"mine"}};
    for (const auto& c : cases) {
        auto* l = new TUniLabel(Form);
        l->SetName("lblCheck");
        l->SetCaption(c.caption);
        ApplyActionWideTexts(l, uni, true);
        EXPECT_EQ(l->Caption(), c.expected) << WideToUtf8(c.caption);
        // Each label is freed before the next one takes the same Name.
        l->Free();
    }
    // An ordinary action has no helper and yields nullptr, while a null action raises
    // EUniInternalError.
    EXPECT_EQ(GetActionHelper(plain), nullptr);
    EXPECT_THROW(GetActionHelper(nullptr), EUniInternalError);
}

// The image's picture is a Unicode picture that kept the image's own change
// handling (an auto-sized image takes a new graphic's size); a Unicode
// action's wide hint reaches the image when it is linked.
TEST_F(UniStdCtrls, AnImageHoldsAUnicodePictureAndTakesAnActionsWideHint) {
    auto* i = new TUniImage(Form);
    i->SetParent(Form);
    // The base image's picture object is a TUniPicture, and the Unicode accessor returns that same
    // object.
    EXPECT_NE(dynamic_cast<TUniPicture*>(&i->TImage::Picture()), nullptr);
    EXPECT_EQ(&i->Picture(), &i->TImage::Picture());
    // AutoSize is on before the 37x23 bitmap is assigned, so the resize shows the base image still
    // reacts to picture changes.
    i->AutoSize = true;
    TBitmap bmp(37, 23, pf24bit);
    i->Picture().Assign(&bmp);
    EXPECT_EQ(i->Width(), 37);
    EXPECT_EQ(i->Height(), 23);
    auto* uni = new TUniAction(Form);
    // The hint keeps both parts around "|" when it reaches the image through the action.
    uni->SetHint(kGreek + u"|" + kEmoji);
    i->SetAction(uni);
    EXPECT_EQ(i->Hint(), kGreek + u"|" + kEmoji);
}

// The Unicode link of each control kind stands in for the library's link of
// that kind; a link for another kind fails the assertion.
TEST_F(UniStdCtrls, EachControlKindGetsItsUnicodeActionLink) {
    struct Case {
        TControl* library;  // a control of the kind, as the library makes it
        const std::type_info& link;
    } cases[] = {{new TListView(Form), typeid(TUniListViewActionLink)},
                 {new TSpeedButton(Form), typeid(TUniSpeedButtonActionLink)},
                 {new TToolButton(Form), typeid(TUniToolButtonActionLink)},
                 {new TButton(Form), typeid(TUniButtonActionLink)},
                 {new TPanel(Form), typeid(TUniWinControlActionLink)},
                 {new TLabel(Form), typeid(TUniControlActionLink)}};
    for (const Case& c : cases) {
        // The Unicode link is made from the control and its current library link. The returned
        // owner frees it at the end of each pass.
        auto link = UniActionLinkFor(c.library, *c.library->ActionLink());
        // DynamicType gives the most-derived type, so a base-class link would not match.
        EXPECT_EQ(DynamicType(link.get()), c.link) << c.link.name();
    }
    TButton button(nullptr);
    // A plain control link does not belong to any of the listed kinds, so the factory raises.
    TControlActionLink other(&button);
    EXPECT_THROW(UniActionLinkFor(&button, other), EUniInternalError);
    // The layer's own controls and menu items use them.
    auto* b = new TUniButton(Form);
    auto* l = new TUniLabel(Form);
    auto* i = new TUniImage(Form);
    auto* m = new TUniMenuItem(Form);
    EXPECT_EQ(DynamicType(b->ActionLink()), typeid(TUniButtonActionLink));
    EXPECT_EQ(DynamicType(l->ActionLink()), typeid(TUniControlActionLink));
    EXPECT_EQ(DynamicType(i->ActionLink()), typeid(TUniControlActionLink));
    EXPECT_EQ(DynamicType(m->ActionLink()), typeid(TUniMenuActionLink));
    m->Free();
}

// A change of a Unicode action's caption and hint reaches a linked button,
// label and menu item through their links as wide text.
TEST_F(UniStdCtrls, ActionChangesReachEveryKindOfLinkedClient) {
    const WideString first = kJapanese, second = kEmoji + u" " + kGreek;
    auto* uni = new TUniAction(Form);
    uni->SetCaption(first);
    uni->SetHint(first);
    auto* b = new TUniButton(Form);
    b->SetParent(Form);
    auto* l = Label(u"");
    auto* menu = new TPopupMenu(Form);
    auto* item = new TUniMenuItem(Form);
    // Adding the item to a popup menu gives it a menu to belong to.
    menu->Items()->Add(item);
    Form->Show();
    b->SetAction(uni);
    l->SetAction(uni);
    item->SetAction(uni);
    // Caption and hint change only after all three clients are linked, so the new text must travel
    // through the links.
    uni->SetCaption(second);
    uni->SetHint(second);
    EXPECT_EQ(b->Caption(), second);
    EXPECT_EQ(l->Caption(), second);
    EXPECT_EQ(item->Caption(), second);
    EXPECT_EQ(b->Hint(), second);
    EXPECT_EQ(l->Hint(), second);
    EXPECT_EQ(item->Hint(), second);
}

TEST_F(UniStdCtrls, AssigningCopiesTheWideTexts) {
    auto* from = new TUniAction(Form);
    from->SetCaption(kJapanese);
    from->SetHint(kEmoji);
    from->SetEnabled(false);
    auto* to = new TUniAction(Form);
    // Assigning from another Unicode action copies the wide caption and hint as well as Enabled.
    to->Assign(from);
    EXPECT_EQ(to->Caption(), kJapanese);
    EXPECT_EQ(to->Hint(), kEmoji);
    EXPECT_FALSE(to->Enabled());
    auto* l = Label(kGreek);
    // A label can also be the source, and its wide caption is taken over.
    to->Assign(l);
    EXPECT_EQ(to->Caption(), kGreek);
}

// A button that answers the hint question itself.
class THintAskingButton : public TUniButton {
public:
    using TUniButton::TUniButton;
    // When set, CM_HINTSHOW is answered with 1 and not passed on, and the test expects no hint
    // window to follow.
    bool Refuse = false;
    // Counts every hint question, whether refused or not, so a test can wait for the question
    // itself.
    int Asked = 0;
    void WndProc(TMessage& M) override {
        if (M.Msg == CM_HINTSHOW) ++Asked;
        if (M.Msg == CM_HINTSHOW && Refuse) {
            M.Result = 1;
            return;
        }
        TUniButton::WndProc(M);
    }
};

TEST_F(UniStdCtrls, HintsOfUnicodeControlsShowTheirShortWideHint) {
    auto* b = new THintAskingButton(Form);
    b->SetParent(Form);
    b->SetBounds(8, 8, 150, 28);
    // Only the part before "|" is shown in the hint window, and the part after it becomes
    // Application->Hint.
    b->SetHint(kGreek + u"|" + kJapanese);
    b->ShowHint = true;
    // ParentShowHint is turned off so the control's own ShowHint decides, not the form's.
    b->ParentShowHint = false;
    auto* l = Label(u"label");
    l->SetBounds(8, 60, 150, 20);
    l->SetHint(kEmoji + u" " + kJapanese);
    l->ShowHint = true;
    l->ParentShowHint = false;
    auto* plain = new TPanel(Form);  // a library control: its hint stays the library's
    plain->SetParent(Form);
    plain->SetBounds(200, 60, 100, 30);
    plain->Hint = "plain";
    plain->ShowHint = true;
    plain->ParentShowHint = false;
    Form->Show();
    // Pending messages are handled first so the windows exist before the mouse moves.
    TestHooks::PumpPending();
    // A 30 ms pause keeps each wait short, and it is set back to 500 at the end.
    Application->HintPause = 30;
    const TClassInfo* wide = &TUniCustomHintWindow::StaticClassInfo();
    struct Case {
        TControl* control;
        bool refuse;
        WideString shown;
        const TClassInfo* window;
    } cases[] = {{b, false, kGreek, wide},
                 {plain, false, u"plain", &THintWindow::StaticClassInfo()},
                 {l, false, kEmoji + u" " + kJapanese, wide},
                 {b, true, u"", nullptr}};
    for (const auto& c : cases) {
        b->Refuse = c.refuse;
        // (390,190) is inside the form but outside the button (8..158, 8..36), the label (8..158,
        // 60..80) and the panel (200..300, 60..90), so any hint closes. The test waits up to 2000
        // ms for that.
        WinHeadlessScreen()->MouseMove(POINT{390, 190});
        TestHooks::PumpUntil([] { return Application->HintWindow() == nullptr; }, 2000, "no hint");
        // The count is taken before entering the control, so only a new question ends the wait
        // below.
        const int Asked = b->Asked;
        WinHeadlessScreen()->MouseMove(TestHooks::ControlCenter(c.control));
        if (c.refuse) {
            // The refusal is seen where it happens: the button was asked and said no.
            ASSERT_TRUE(TestHooks::PumpUntil([&] { return b->Asked > Asked; }, 2000, "the hint question"));
            // Messages that could still raise a hint are handled first, and only then is the
            // absence of a hint window checked.
            TestHooks::PumpPending();
            EXPECT_EQ(Application->HintWindow(), nullptr);
            continue;
        }
        ASSERT_TRUE(TestHooks::PumpUntil([] { return Application->HintWindow() != nullptr; }, 2000, "the hint"));
        EXPECT_EQ(Application->HintText(), WideToUtf8(c.shown));
        EXPECT_EQ(Application->HintWindowControl()->ClassInfo(), c.window);
        EXPECT_EQ(WindowTextW(Application->HintWindow()), c.shown);
        // Only the wide hint window class is subclassed as a Unicode control, and the library's
        // own window is not.
        EXPECT_EQ(IsUnicodeControlSubclassed(Application->HintWindowControl()), c.window == wide);
    }
    // The last control under the mouse is the button, and its long part, after "|", is kJapanese.
    EXPECT_EQ(Application->Hint(), WideToUtf8(kJapanese));  // the long part, told by the library
    Application->HintPause = 500;
}

TEST(UniClipboard, WideTextReadsBackAsUtf16AndAsUtf8) {
    // Setting wide text puts both CF_UNICODETEXT and CF_TEXT on the clipboard, and CF_TEXT holds
    // the UTF-8 form.
    ASSERT_TRUE(GetUniClipboard().SetAsWideText(kMixed));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE w = GetClipboardData(CF_UNICODETEXT);
    HANDLE a = GetClipboardData(CF_TEXT);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(WideString(static_cast<const char16_t*>(WinGlobalLock(w))), kMixed);
    // The size is two bytes per UTF-16 unit plus two for the terminator, for example 12 bytes for
    // 5 units.
    EXPECT_EQ(WinGlobalSize(w), 2 * kMixed.size() + 2);
    EXPECT_EQ(std::string(static_cast<const char*>(WinGlobalLock(a))), WideToUtf8(kMixed));
    // The clipboard is closed before the class reads it back through its own path.
    CloseClipboard();
    EXPECT_EQ(GetUniClipboard().AsWideText(), kMixed);
}

// A clipboard another thread holds open cannot take the text: the library's
// error says so, and the clipboard keeps what it had.
TEST(UniClipboard, AClipboardHeldElsewhereRaises) {
    ASSERT_TRUE(GetUniClipboard().SetAsWideText(kGreek));
    std::promise<bool> opened;
    std::promise<void> release;
    // The holder thread opens the clipboard, reports whether that worked, and keeps it open until
    // told to release it.
    std::thread holder([&] {
        const bool ok = OpenClipboard(nullptr);
        opened.set_value(ok);
        release.get_future().wait();
        if (ok) CloseClipboard();
    });
    // Waiting here makes the write below happen while the other thread holds the clipboard.
    const bool held = opened.get_future().get();
    EXPECT_TRUE(held);
    if (held) {
        EXPECT_THROW(GetUniClipboard().SetAsWideText(kJapanese), EOSError);
    }
    // Release must come before join, or the holder would wait forever and join would never return.
    release.set_value();
    holder.join();
    // The failed write left the earlier text in place.
    EXPECT_EQ(GetUniClipboard().AsWideText(), kGreek);
}

TEST(UniFormFile, AFormOfUnicodeControlsIsWrittenAndReadBackEqual) {
    // The reader makes objects by class name, so every class written into the form must be
    // registered first.
    RegisterClasses({&TUniForm::StaticClassInfo(), &TUniLabel::StaticClassInfo(), &TUniButton::StaticClassInfo(),
                     &TUniImage::StaticClassInfo(), &TUniAction::StaticClassInfo()});
    auto* f = new TUniForm(Application);
    f->SetName("frmWide");
    f->SetCaption(kJapanese);
    auto* l = new TUniLabel(f);
    l->SetName("lblWide");
    l->SetParent(f);
    l->SetCaption(kGreek);
    l->SetHint(kEmoji);
    auto* b = new TUniButton(f);
    b->SetName("btnWide");
    b->SetParent(f);
    b->SetCaption(kMixed);
    auto* i = new TUniImage(f);
    i->SetName("imgWide");
    i->SetParent(f);
    i->SetHint(kGreek + u"|" + kJapanese);
    auto* plain = new TUniLabel(f);
    plain->SetName("lblPlain");
    plain->SetParent(f);
    plain->SetCaption(u"ascii");
    auto* act = new TUniAction(f);
    act->SetName("actWide");
    act->SetCaption(kEmoji + kGreek);
    const std::string text = WriteFormText(f);
    f->Free();
    // find and rfind meet at the same position only when the quoted ASCII caption appears once in
    // the text.
    EXPECT_EQ(text.find("'ascii'"), text.rfind("'ascii'")) << text;  // no UTF-7 copy of ASCII text

    auto* g = new TUniForm(Application);
    // The original form is already freed, so everything g shows must come from the text alone.
    ReadFormText(g, text, "frmWide.frm");
    EXPECT_EQ(g->Caption(), kJapanese);
    auto* l2 = g->Find<TUniLabel>("lblWide");
    auto* b2 = g->Find<TUniButton>("btnWide");
    auto* i2 = g->Find<TUniImage>("imgWide");
    // Stop here before any of these pointers is used.
    ASSERT_TRUE(l2 && b2 && i2) << text;
    EXPECT_EQ(l2->Caption(), kGreek);
    EXPECT_EQ(l2->Hint(), kEmoji);
    EXPECT_EQ(l2->Parent(), g);
    EXPECT_EQ(b2->Caption(), kMixed);
    EXPECT_EQ(i2->Hint(), kGreek + u"|" + kJapanese);
    ASSERT_NE(g->Find<TUniAction>("actWide"), nullptr);
    EXPECT_EQ(g->Find<TUniAction>("actWide")->Caption(), kEmoji + kGreek);
    g->Free();
}

}  // namespace
