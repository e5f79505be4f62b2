// Push-button skins: the frame for each state, the click the skin makes, raw
// buttons of a message box, captions, the focus rectangle and the glyph
// layout arithmetic.
#include <gtest/gtest.h>

#include "platform/classlib/buttons.h"
#include "platform/classlib/comctrls.h"
#include "platform/classlib/stdctrls.h"
#include "platform/classlib/testhooks.h"
#include "platform/commctl/commctrl.h"
#include "skin/skin_buttons.h"

namespace {

// Brings the test hooks up before the first test of this binary and down after the last; gtest
// owns the environment passed to AddGlobalTestEnvironment and calls both methods.
class Env : public ::testing::Environment {
public:
    void SetUp() override { TestHooks::Start(); }
    void TearDown() override { TestHooks::Stop(); }
};
const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new Env);

// A skin host with no window of its own; every skin in these tests is attached to it.
class THost : public TControlSkinHost {
public:
    HWND HostWindow() const override { return nullptr; }
};

// One colour per button frame: normal, pressed, disabled, hot, focused.
constexpr TColor FrameColor[] = {0, 0x0000FF, 0x00FF00, 0x808000, 0xFF0000, 0x00FFFF};
// The button face colour of the skin data; a flat speed button that is not hot shows only this.
constexpr TColor Face = 0xC0C0C0;

// Skin data whose button bitmap is a 50 x 10 strip of five 10-pixel frames, frame F painted
// FrameColor[F]; the tests index FrameColor by the bf constants, so the colour of a drawn pixel
// tells which frame the skin picked.
struct TSkinFixture {
    // Data and Host are base members, so a derived fixture's destructor body (which frees its
    // form) runs before they are destroyed.
    TSkinData Data{nullptr};
    THost Host;
    TSkinFixture() {
        Data.ColButtonFace = Face;
        Data.ColButtonText = 0x000000;
        auto B = std::make_unique<TDataSkinButton>("Buttons");
        B->Bitmap = std::make_unique<TBitmap>(50, 10);
        // Frame F fills columns (F - 1) * 10 up to F * 10; for F = 3 that is columns 20 to 29, in
        // FrameColor[3].
        for (int F = 1; F <= 5; ++F) {
            B->Bitmap->Canvas().Brush().SetColor(FrameColor[F]);
            B->Bitmap->Canvas().FillRect(TRect((F - 1) * 10, 0, F * 10, 10));
        }
        // Five frames across the 50-pixel strip: each is 10 pixels wide, as the fill above
        // assumes.
        B->FrameCount = 5;
        Data.Button = std::move(B);
    }
};

// A shown form with two buttons, B skinned and Other holding the focus, so B starts neither
// focused nor default; Clicks counts B's OnClick.
struct TButtonForm : TSkinFixture {
    TForm* F = new TForm(Application);
    TButton* B = new TButton(F);
    TButton* Other = new TButton(F);
    TSkinButton* S = nullptr;
    int Clicks = 0;
    TButtonForm() {
        for (TButton* X : {B, Other}) X->SetParent(F);
        B->SetBounds(10, 10, 90, 30);
        Other->SetBounds(10, 60, 90, 30);
        B->SetCaption("Go");
        B->OnClick = [this](TObject*) { ++Clicks; };
        // The form is shown and its pending messages handled before the skin is attached to B.
        F->Show();
        TestHooks::PumpPending();
        S = new TSkinButton(B);
        S->AttachControl(&Host, &Data, nullptr, false);
        // Focus goes to Other so that B's first drawing is the normal frame.
        Other->SetFocus();
        TestHooks::PumpPending();
    }
    ~TButtonForm() { F->Free(); }
    // Draws the skin into a new bitmap of B's size, 90 x 30, so (1, 1) and (88, 28) lie in the
    // stretched frame's corners.
    std::unique_ptr<TBitmap> Drawn() {
        auto Bmp = std::make_unique<TBitmap>(90, 30);
        S->Draw(Bmp->Canvas().Handle(), TRect(0, 0, 90, 30));
        return Bmp;
    }
};

// The cases show the order of precedence: disabled over pressed, pressed over hot, hot over
// focused or default.
TEST(SkinButton, EachStateDrawsItsFrame) {
    TButtonForm T;
    struct Case {
        const char* what;
        std::function<void(TButtonForm&)> set;
        int frame;
    } Cases[] = {
        {"normal", [](TButtonForm&) {}, bfNormal},
        {"hot", [](TButtonForm& X) { X.S->MouseState = {msHot}; }, bfHot},
        {"pressed beats hot", [](TButtonForm& X) { X.S->MouseState = {msHot, msPressed}; }, bfPressed},
        {"focused", [](TButtonForm& X) { X.B->SetFocus(); }, bfFocused},
        {"default", [](TButtonForm& X) { X.B->SetDefault(true); }, bfFocused},
        {"hot beats default", [](TButtonForm& X) { X.B->SetDefault(true); X.S->MouseState = {msHot}; }, bfHot},
        {"disabled beats all", [](TButtonForm& X) { X.S->MouseState = {msPressed}; X.B->SetEnabled(false); },
         bfDisabled},
    };
    // Each case starts from the same baseline (no mouse state, not default, enabled, Other
    // focused), so no case inherits the previous one's state.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.what);
        T.S->MouseState = {};
        T.B->SetDefault(false);
        T.B->SetEnabled(true);
        T.Other->SetFocus();
        C.set(T);
        // Focus and enable changes arrive as messages; they are handled before drawing.
        TestHooks::PumpPending();
        auto Bmp = T.Drawn();
        // Two opposite corners: the frame must cover the whole button, not one spot.
        EXPECT_EQ(Bmp->Canvas().Pixel(1, 1), FrameColor[C.frame]);
        EXPECT_EQ(Bmp->Canvas().Pixel(88, 28), FrameColor[C.frame]);
    }
}

TEST(SkinButton, ClickComesOnceFromAReleaseInsideAndSpaceClicksToo) {
    TButtonForm T;
    // Click presses and releases over B; the press also moves the focus to B, which the space key
    // below relies on.
    TestHooks::Click(T.B);
    TestHooks::PumpPending();
    EXPECT_EQ(T.Clicks, 1);
    EXPECT_EQ(GetFocus(), T.B->Handle());  // the press focused it
    EXPECT_FALSE(T.S->MouseState.Contains(msPressed));
    // Pressed inside, released outside: no click.
    SendMessageW(T.B->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(T.S->MouseState.Contains(msPressed));
    // The x of -20, cast to a 16-bit WORD, packs as a negative coordinate: a release left of the
    // button.
    SendMessageW(T.B->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-20), 5));
    TestHooks::PumpPending();
    EXPECT_EQ(T.Clicks, 1);
    EXPECT_FALSE(T.S->MouseState.Contains(msPressed));
    // A release without a press is no click either.
    SendMessageW(T.B->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(T.Clicks, 1);
    // B still holds the focus from the first click, so the space key goes to it.
    TestHooks::PressKey(VK_SPACE);
    TestHooks::PumpPending();
    EXPECT_EQ(T.Clicks, 2);
}

// The hook runs once the message box's modal window appears, skins its "&No" button and clicks the
// button's centre; MessageBoxA returns only when the box is answered, so IDNO shows the click's
// command reached the box.
TEST(SkinButton, MessageBoxButtonPostsItsCommandAndTheBoxAnswersIt) {
    TSkinFixture X;
    TComponent Holder(nullptr);
    TSkinButton* S = nullptr;
    bool Clicked = false;
    TestHooks::OnNextModalWindow([&](HWND Box) {
        HWND No = nullptr;
        // Walks the box's child windows by window text to find the "&No" button.
        for (HWND C = GetWindow(Box, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
            char Text[32] = {};
            GetWindowTextA(C, Text, sizeof Text);
            if (std::string(Text) == "&No") No = C;
        }
        // Without that button, S stays null and Clicked false, and the checks below fail.
        if (!No) return;
        S = new TSkinButton(&Holder);
        S->AttachWindow(No, &X.Data, &X.Host, nullptr);
        RECT R;
        GetWindowRect(No, &R);
        // GetWindowRect gives screen coordinates, so the midpoint is where the click lands on
        // screen.
        TestHooks::Click(POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2});
        Clicked = true;
    });
    int Answer = MessageBoxA(nullptr, "Keep it?", "Question", MB_YESNO);
    EXPECT_TRUE(Clicked);
    EXPECT_EQ(Answer, IDNO);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->LifeState, 6);  // the box is gone; the skin waits for its purge
}

// A button window without a library control behind it, skinned and clicked:
// its parent gets one WM_COMMAND naming the window, with the window's id, or
// 0 for a window of the library's button class.
TEST(SkinButton, ARawButtonsClickCommandCarriesItsIdOrZeroForTheLibrarysClass) {
    // Two raw windows: a plain "Button" with id 37, and Other's window with its id forced to 41,
    // for which a zero id is still expected.
    TButtonForm T;
    // A child window takes its id through the menu parameter, here 37.
    HWND Plain = CreateWindowExW(0, u"Button", u"Plain", WS_CHILD | WS_VISIBLE, 120, 10, 90, 30, T.F->Handle(),
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(37)), nullptr, nullptr);
    ASSERT_NE(Plain, nullptr);
    SetWindowLongPtrW(T.Other->Handle(), GWLP_ID, 41);
    std::vector<std::pair<WPARAM, LPARAM>> Commands;
    // The form's window procedure is wrapped to record each WM_COMMAND and still hand it on; the
    // old one is put back at the end.
    const TWndMethod Old = T.F->WindowProc;
    T.F->WindowProc = [&](TMessage& M) {
        if (M.Msg == WM_COMMAND) Commands.emplace_back(M.WParam, M.LParam);
        Old(M);
    };
    struct Case {
        const char* What;
        HWND Window;
        WPARAM Id;
    } Cases[] = {{"the plain button class", Plain, 37}, {"the library's TButton class", T.Other->Handle(), 0}};
    TComponent Holder(nullptr);
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        auto* S = new TSkinButton(&Holder);
        S->AttachWindow(C.Window, &T.Data, &T.Host, nullptr);
        // A null Control shows the skin knows only the window, not a library control.
        ASSERT_EQ(S->Control, nullptr);
        Commands.clear();
        // Press and release at the same inside point; the recorder must then hold exactly one
        // command.
        SendMessageW(C.Window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        SendMessageW(C.Window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        TestHooks::PumpPending();
        ASSERT_EQ(Commands.size(), 1u);
        EXPECT_EQ(Commands[0].first, C.Id);
        EXPECT_EQ(Commands[0].second, reinterpret_cast<LPARAM>(C.Window));
    }
    T.F->WindowProc = Old;
}

// Counts caption lines by drawing and looking for ink, so only the visible break is tested, not
// how the caption is split.
TEST(SkinButton, DoubleBarBreaksTheCaptionOnce) {
    TButtonForm T;
    // At 60 rows two text lines fit one above the other.
    T.B->SetHeight(60);
    // The caption's lines: bands of rows with ink, parted by rows without.
    auto Lines = [&](const char* Caption) {
        T.B->SetCaption(Caption);
        TBitmap Bmp(90, 60);
        T.S->Draw(Bmp.Canvas().Handle(), TRect(0, 0, 90, 60));
        int Bands = 0;
        bool In = false;
        for (int Y = 0; Y < 60; ++Y) {
            bool Ink = false;
            // Columns 4 to 85 skip the frame's edges; any pixel unlike the normal frame colour in
            // a row counts as ink.
            for (int X = 4; X < 86 && !Ink; ++X) Ink = Bmp.Canvas().Pixel(X, Y) != FrameColor[bfNormal];
            if (Ink && !In) ++Bands;
            In = Ink;
        }
        return Bands;
    };
    EXPECT_EQ(Lines("Go on"), 1);
    EXPECT_EQ(Lines("Go||on"), 2);
    // "Go||on||x" still gives two bands: the text after the second pair stays on the second line.
    EXPECT_EQ(Lines("Go||on||x"), 2);  // only the first pair breaks
}

TEST(SkinButton, FocusRectangleUnlessTheSkinSaysNone) {
    TButtonForm T;
    T.B->SetDefault(true);
    // A default button draws the focused frame without the focus rectangle, so it is the picture
    // the focused drawing is compared with.
    auto Default = T.Drawn();  // frame 5, no focus
    T.B->SetDefault(false);
    T.B->SetFocus();
    TestHooks::PumpPending();
    auto Focused = T.Drawn();
    // With xoNoFocusRect the focused drawing must equal the default one pixel for pixel.
    T.Data.Options.Include(xoNoFocusRect);
    auto NoRect = T.Drawn();
    auto Differ = [](TBitmap& A, TBitmap& B) {
        int N = 0;
        for (int Y = 0; Y < A.Height(); ++Y)
            for (int X = 0; X < A.Width(); ++X) N += A.Canvas().Pixel(X, Y) != B.Canvas().Pixel(X, Y);
        return N;
    };
    // More than 20 differing pixels: the rectangle, not noise, tells the two apart.
    EXPECT_GT(Differ(*Focused, *Default), 20);
    EXPECT_EQ(Differ(*NoRect, *Default), 0);
}

// The skin's Mode is taken from the list of self-pressing class prefixes when it is attached.
TEST(SkinButton, ClassesListedAsPressingThemselvesGetModeOne) {
    TButtonForm T;
    EXPECT_EQ(T.S->Mode, 0);
    // SkinButtonSelfPressPrefixes returns the shared list itself; assigning to it changes it for
    // every later attachment.
    SkinButtonSelfPressPrefixes() = {"TBU"};  // case-blind prefix of "TButton"
    auto* S2 = new TSkinButton(T.Other);
    S2->AttachControl(&T.Host, &T.Data, nullptr, false);
    EXPECT_EQ(S2->Mode, 1);
    // "TButtonX" is longer than "TButton", so it is no prefix of it and Mode stays 0.
    SkinButtonSelfPressPrefixes() = {"TButtonX"};
    auto* Third = new TButton(T.F);
    Third->SetParent(T.F);
    auto* S3 = new TSkinButton(Third);
    S3->AttachControl(&T.Host, &T.Data, nullptr, false);
    EXPECT_EQ(S3->Mode, 0);
    // The list is shared, so it is emptied for the tests that follow.
    SkinButtonSelfPressPrefixes().clear();
}

// Inputs in order are width, height, glyph size, text size, margin, spacing (-1 for computed),
// layout, then the centred and speed-button flags. In the first case 100 - 16 - 40 = 44 spare
// columns split as margin and spacing 14 each, so the glyph is at x 14 and the text starts at 14 +
// 16 + 14 = 44; the glyph's y is (30 - 16) / 2 = 7.
TEST(GlyphLayout, MarginAndSpacingArithmetic) {
    struct Case {
        const char* what;
        TGlyphLayoutIn in;
        POINT glyph;
        TRect text;
        UINT flag;
    } Cases[] = {
        // W H gw gh tw th Margin Spacing Layout
        {"all computed, left", {100, 30, 16, 16, 40, 13, -1, -1, 0}, {14, 7}, TRect(44, 9, 84, 22), 0},
        {"spacing given", {100, 30, 16, 16, 40, 13, -1, 4, 0}, {20, 7}, TRect(40, 9, 80, 22), 0},
        {"spacing given, speed button", {100, 30, 16, 16, 40, 13, -1, 4, 0, false, true}, {21, 7},
         TRect(41, 9, 81, 22), 0},
        {"margin given", {100, 30, 16, 16, 40, 13, 5, -1, 0}, {5, 7}, TRect(40, 9, 80, 22), 0},
        {"centred alignment overrides a margin", {100, 30, 16, 16, 40, 13, 5, -1, 0, true}, {14, 7},
         TRect(44, 9, 84, 22), 0},
        {"right", {100, 30, 16, 16, 40, 13, 4, 2, 1}, {80, 7}, TRect(38, 9, 78, 22), DT_RIGHT},
        {"top", {60, 80, 16, 16, 30, 13, -1, -1, 2}, {22, 17}, TRect(15, 50, 45, 63), DT_CENTER},
        {"bottom", {60, 80, 16, 16, 30, 13, 3, 2, 3}, {22, 61}, TRect(15, 46, 45, 59), DT_CENTER},
        {"no caption: no spacing", {100, 30, 16, 16, 0, 0, -1, 8, 0}, {42, 7}, TRect(58, 15, 58, 15), 0},
        {"no glyph: no spacing", {100, 30, 0, 0, 40, 13, -1, 8, 0}, {30, 15}, TRect(30, 9, 70, 22), 0},
    };
    // With spacing 4 the margin is (100 - 16 - 4 - 40) / 2 = 20 and the text starts at 20 + 16 + 4
    // = 40; right layout puts the glyph at 100 - 4 - 16 = 80 and the text's right edge at 80 - 2 =
    // 78.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.what);
        TGlyphLayoutOut Out = LayoutGlyphAndText(C.in);
        EXPECT_EQ(Out.Glyph.x, C.glyph.x);
        EXPECT_EQ(Out.Glyph.y, C.glyph.y);
        EXPECT_EQ(Out.Text.left, C.text.left);
        EXPECT_EQ(Out.Text.top, C.text.top);
        EXPECT_EQ(Out.Text.right, C.text.right);
        EXPECT_EQ(Out.Text.bottom, C.text.bottom);
        EXPECT_EQ(Out.TextFlag, C.flag);
    }
    // Layout names are read without regard to case, and an unknown name gives 0, the left layout.
    EXPECT_EQ(LayoutFromName("blGlyphTop"), 2);
    EXPECT_EQ(LayoutFromName("BLGLYPHRIGHT"), 1);
    EXPECT_EQ(LayoutFromName("blGlyphBottom"), 3);
    EXPECT_EQ(LayoutFromName("somethingElse"), 0);
}

}  // namespace

namespace {

// A glyph button as a program would register it.
class TBitBtn : public TButton {
    TESSARO_CLASSINFO
public:
    explicit TBitBtn(TComponent* AOwner) : TButton(AOwner) {}
    // Glyph is a strip of NumGlyphs frames side by side.
    TBitmap Glyph;
    int NumGlyphs = 3, Margin = 4, Spacing = 2;
};
// Registers the class under its name with TButton as its parent and publishes Glyph, NumGlyphs,
// Margin and Spacing by name, so they can be read through the class info without knowing the type.
TClassInfo& TBitBtn::StaticClassInfo() {
    static TClassInfo CI("TBitBtn", &TButton::StaticClassInfo(), CreateComponentOf<TBitBtn>, [](TClassInfo& C) {
        C.PublishObject<TBitBtn>("Glyph", [](TBitBtn& O) -> TObject* { return &O.Glyph; });
        C.PublishInteger<TBitBtn>("NumGlyphs", [](TBitBtn& O) -> int64_t { return O.NumGlyphs; });
        C.PublishInteger<TBitBtn>("Margin", [](TBitBtn& O) -> int64_t { return O.Margin; });
        C.PublishInteger<TBitBtn>("Spacing", [](TBitBtn& O) -> int64_t { return O.Spacing; });
    });
    return CI;
}

// The button is 120 x 30 with margin 4 and no caption, so a 10 x 10 glyph frame sits at x 4 to 13,
// y 10 to 19; (9, 15) is its pixel (5, 5).
TEST(SkinBitButton, GlyphFrameFollowsTheStateAndSitsAtTheMargin) {
    TSkinFixture X;
    TForm* F = new TForm(Application);
    auto* B = new TBitBtn(F);
    B->SetParent(F);
    B->SetBounds(10, 10, 120, 30);
    B->SetCaption("");
    // Three 10 x 10 frames: red, green, blue; the bottom-left pixel of each is white (transparent).
    B->Glyph.SetWidth(30);
    B->Glyph.SetHeight(10);
    const TColor Glyphs[] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (int K = 0; K < 3; ++K) {
        B->Glyph.Canvas().Brush().SetColor(Glyphs[K]);
        B->Glyph.Canvas().FillRect(TRect(K * 10, 0, K * 10 + 10, 10));
        // The bottom-left pixel of each frame is white, so (4, 19) on the button must show the
        // frame through it.
        B->Glyph.Canvas().SetPixel(K * 10, 9, 0xFFFFFF);
    }
    F->Show();
    TestHooks::PumpPending();
    auto* S = new TSkinBitButton(B);
    S->AttachControl(&X.Host, &X.Data, nullptr, false);
    auto GlyphAt = [&](int Px, int Py) {
        TBitmap Bmp(120, 30);
        S->Draw(Bmp.Canvas().Handle(), TRect(0, 0, 120, 30));
        return Bmp.Canvas().Pixel(Px, Py);
    };
    // No caption: no spacing; the glyph starts at the margin, centred across.
    EXPECT_EQ(GlyphAt(4 + 5, 10 + 5), Glyphs[0]);
    // One column left of the margin is still frame.
    EXPECT_EQ(GlyphAt(3, 15), FrameColor[bfNormal]);
    EXPECT_EQ(GlyphAt(4, 10 + 9), FrameColor[bfNormal]);  // the transparent corner
    S->MouseState = {msPressed};
    // Pressed selects the strip's third frame, blue.
    EXPECT_EQ(GlyphAt(9, 15), Glyphs[2]);
    S->MouseState = {};
    B->SetEnabled(false);
    TColor Grey = GlyphAt(9, 15);
    // Equal red, green and blue bytes mean grey; it must also differ from the disabled frame, so
    // the glyph was drawn.
    EXPECT_EQ(Grey & 0xFF, (Grey >> 8) & 0xFF);  // the disabled glyph in grey
    EXPECT_EQ(Grey & 0xFF, (Grey >> 16) & 0xFF);
    EXPECT_NE(Grey, FrameColor[bfDisabled]);
    F->Free();
}

}  // namespace

namespace {

// A second skin, on Other, as a menu button; B keeps the skin the fixture gave it.
TEST(SkinMenuButton, ArrowAtTheRightEndAndFocusedShowsTheHotFrame) {
    TButtonForm T;
    auto* S = new TSkinMenuButton(T.Other);
    S->AttachControl(&T.Host, &T.Data, nullptr, false);
    T.Other->SetCaption("Menu");
    auto Drawn = [&] {
        auto B = std::make_unique<TBitmap>(90, 30);
        S->Draw(B->Canvas().Handle(), TRect(0, 0, 90, 30));
        return B;
    };
    // The focus goes to B first so that Other is drawn unfocused.
    T.B->SetFocus();
    TestHooks::PumpPending();
    auto B = Drawn();
    EXPECT_EQ(B->Canvas().Pixel(1, 1), FrameColor[bfNormal]);
    // M = 30 / 2 + 2 = 17; row 16 lies inside the arrow at x 78 and row 19 below it.
    int M = 30 / 2 + 2;
    EXPECT_EQ(B->Canvas().Pixel(90 - 12, M - 1), ColorToRGB(clWindowText));  // inside the arrow
    EXPECT_EQ(B->Canvas().Pixel(90 - 12, M + 2), FrameColor[bfNormal]);       // below it
    T.Other->SetFocus();
    TestHooks::PumpPending();
    EXPECT_EQ(Drawn()->Canvas().Pixel(1, 1), FrameColor[bfHot]);  // a focused menu button shows frame 4
    T.Other->SetEnabled(false);
    auto D = Drawn();
    EXPECT_EQ(D->Canvas().Pixel(1, 1), FrameColor[bfDisabled]);
    // Disabled, the arrow is drawn in the button shadow colour.
    EXPECT_EQ(D->Canvas().Pixel(90 - 12, M - 1), ColorToRGB(clBtnShadow));
}

}  // namespace

namespace {

// Speed buttons: drawn through their parent's painting, by state.
struct TSpeedForm : TSkinFixture {
    // A form with a speed button skinned as a graphic control: it has no window, so it is seen
    // only through its parent's painting.
    TForm* F = new TForm(Application);
    TSpeedButton* B = new TSpeedButton(F);
    TSkinSpeedButton* S = nullptr;
    TSpeedForm() {
        F->SetBounds(0, 0, 200, 120);
        B->SetParent(F);
        B->SetBounds(10, 10, 60, 24);
        B->SetCaption("Go");
        F->Show();
        TestHooks::PumpPending();
        S = new TSkinSpeedButton(B);
        S->AttachGraphicControl(&Host, &Data, nullptr);
    }
    ~TSpeedForm() { F->Free(); }
    // Repaints the form, handles the paint, then reads the form's pixel (11, 11), which is the
    // button's (1, 1) since the button sits at (10, 10).
    TColor Corner() {
        F->Repaint();
        TestHooks::PumpPending();
        HDC Dc = GetDC(F->Handle());
        auto C = static_cast<TColor>(GetPixel(Dc, 11, 11));
        ReleaseDC(F->Handle(), Dc);
        return C;
    }
};

TEST(SkinSpeedButton, DrawnThroughTheParentsPaintingByState) {
    TSpeedForm T;
    // SKIN_QUERY answers 1 while a skin is attached.
    EXPECT_EQ(T.B->Perform(SKIN_QUERY, 0, 0), 1);
    EXPECT_EQ(T.Corner(), FrameColor[bfNormal]);
    T.B->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(T.Corner(), FrameColor[bfHot]);
    T.B->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(T.Corner(), FrameColor[bfNormal]);
    // A group index is needed before the button stays down.
    T.B->GroupIndex = 1;
    T.B->SetDown(true);
    EXPECT_EQ(T.Corner(), FrameColor[bfPressed]);
    T.B->AllowAllUp = true;  // so the grouped button can come up again
    T.B->SetDown(false);
    T.B->SetEnabled(false);
    EXPECT_EQ(T.Corner(), FrameColor[bfDisabled]);
    T.B->SetEnabled(true);
    // Flat: only the background until the mouse is over it.
    T.B->Flat = true;
    EXPECT_EQ(T.Corner(), Face);
    T.B->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(T.Corner(), FrameColor[bfHot]);
    // Switched off, the button paints itself again.
    T.B->Perform(SKIN_SWITCHCONTROL, 0, 0);
    EXPECT_NE(T.Corner(), FrameColor[bfHot]);
    // Freed: the button's own handling is back.
    T.S->Free();
    EXPECT_EQ(T.B->Perform(SKIN_QUERY, 0, 0), 0);
    EXPECT_NE(T.Corner(), FrameColor[bfHot]);
}

// The skin must not swallow the click or leave the pressed state set.
TEST(SkinSpeedButton, ClickStillReachesTheButton) {
    TSpeedForm T;
    int Clicks = 0;
    T.B->OnClick = [&](TObject*) { ++Clicks; };
    TestHooks::Click(T.B);
    TestHooks::PumpPending();
    EXPECT_EQ(Clicks, 1);
    EXPECT_FALSE(T.S->MouseState.Contains(msPressed));
}

}  // namespace

namespace {

// A button of another library with an image list, as a program would register it.
class TImageButton : public TButton {
    TESSARO_CLASSINFO
public:
    explicit TImageButton(TComponent* AOwner) : TButton(AOwner) {}
    // An index of -1 means no image; DisabledIndex of -1 means none is given.
    TImageList* Images = nullptr;
    int ImageIndex = -1, DisabledIndex = -1, Margin = 4;
};
// Publishes Images, ImageIndex, DisabledIndex and Margin by name, as TBitBtn does.
TClassInfo& TImageButton::StaticClassInfo() {
    static TClassInfo CI("TImageButton", &TButton::StaticClassInfo(), CreateComponentOf<TImageButton>,
                         [](TClassInfo& C) {
                             C.PublishObject<TImageButton>("Images", [](TImageButton& O) -> TObject* { return O.Images; });
                             C.PublishInteger<TImageButton>("ImageIndex", [](TImageButton& O) -> int64_t { return O.ImageIndex; });
                             C.PublishInteger<TImageButton>("DisabledIndex",
                                                            [](TImageButton& O) -> int64_t { return O.DisabledIndex; });
                             C.PublishInteger<TImageButton>("Margin", [](TImageButton& O) -> int64_t { return O.Margin; });
                         });
    return CI;
}

// A button whose glyph is a whole picture in a graphic property.
class TPictureButton : public TButton {
    TESSARO_CLASSINFO
public:
    explicit TPictureButton(TComponent* AOwner) : TButton(AOwner) {}
    TBitmap Picture;
    int Margin = 4;
};
TClassInfo& TPictureButton::StaticClassInfo() {
    static TClassInfo CI("TPictureButton", &TButton::StaticClassInfo(), CreateComponentOf<TPictureButton>,
                         [](TClassInfo& C) {
                             // The bitmap is published under the name "PngImage", the name a skin
                             // is given through GlyphProperty.
                             C.PublishObject<TPictureButton>("PngImage", [](TPictureButton& O) -> TObject* { return &O.Picture; });
                             C.PublishInteger<TPictureButton>("Margin", [](TPictureButton& O) -> int64_t { return O.Margin; });
                         });
    return CI;
}

// Colours in the order 0x00BBGGRR, so red sits in the lowest byte.
constexpr TColor Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000;

// The list holds red, green and blue at indices 0, 1 and 2.
TEST(SkinBitButton, ImageListImageByStateWithTheDisabledIndex) {
    TSkinFixture X;
    TForm* F = new TForm(Application);
    auto* Images = new TImageList(F);
    Images->SetSize(10, 10);
    // Each 10 x 10 cell is added without a mask.
    for (TColor C : {Red, Green, Blue}) {
        TBitmap Cell(10, 10);
        Cell.Canvas().Brush().SetColor(C);
        Cell.Canvas().FillRect(TRect(0, 0, 10, 10));
        Images->Add(&Cell, nullptr);
    }
    auto* B = new TImageButton(F);
    B->SetParent(F);
    B->SetBounds(10, 10, 120, 30);
    B->SetCaption("");
    B->Images = Images;
    F->Show();
    TestHooks::PumpPending();
    auto* S = new TSkinBitButton(B);
    S->AttachControl(&X.Host, &X.Data, nullptr, false);
    // The image at the margin (4), centred across: (9, 16) is its pixel (5, 6),
    // one the disabled drawing's dither leaves in the image's colour.
    auto Middle = [&] {
        TBitmap Bmp(120, 30);
        S->Draw(Bmp.Canvas().Handle(), TRect(0, 0, 120, 30));
        return Bmp.Canvas().Pixel(9, 16);
    };
    // A disabled image as the list draws it on the disabled frame.
    auto Disabled = [&](int Index) {
        TBitmap Ref(10, 10);
        Ref.Canvas().Brush().SetColor(FrameColor[bfDisabled]);
        Ref.Canvas().FillRect(TRect(0, 0, 10, 10));
        Images->Draw(Ref.Canvas(), 0, 0, Index, false);
        return Ref.Canvas().Pixel(5, 6);
    };
    // Indices 2 and 0 must look different when disabled, or the two disabled cases could not tell
    // which index was used.
    EXPECT_NE(Disabled(2), Disabled(0));
    struct Case {
        const char* what;
        bool enabled;
        int index, disabledIndex;
        TColor want;
    } Cases[] = {
        {"enabled", true, 1, 2, Green},
        {"no image", true, -1, 2, FrameColor[bfNormal]},
        {"disabled with a disabled index", false, 1, 2, Disabled(2)},
        {"disabled without one", false, 0, -1, Disabled(0)},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.what);
        B->SetEnabled(C.enabled);
        B->ImageIndex = C.index;
        B->DisabledIndex = C.disabledIndex;
        EXPECT_EQ(Middle(), C.want);
    }
    F->Free();
}

TEST(SkinBitButton, PictureFromItsPropertyIsDrawnWholeAndDefaultHasNoLook) {
    TSkinFixture X;
    TForm* F = new TForm(Application);
    auto* B = new TPictureButton(F);
    B->SetParent(F);
    B->SetBounds(10, 10, 120, 30);
    B->SetCaption("");
    B->SetDefault(true);
    B->Picture.SetSize(20, 10);
    B->Picture.Canvas().Brush().SetColor(Red);
    B->Picture.Canvas().FillRect(TRect(0, 0, 10, 10));
    B->Picture.Canvas().Brush().SetColor(Green);
    B->Picture.Canvas().FillRect(TRect(10, 0, 20, 10));
    auto* Other = new TButton(F);
    Other->SetParent(F);
    Other->SetBounds(10, 60, 120, 30);
    F->Show();
    TestHooks::PumpPending();
    // Other takes the focus so that B is default but not focused.
    Other->SetFocus();
    TestHooks::PumpPending();
    auto Drawn = [&](TSkinBitButton* S) {
        auto Bmp = std::make_unique<TBitmap>(120, 30);
        S->Draw(Bmp->Canvas().Handle(), TRect(0, 0, 120, 30));
        return Bmp;
    };
    auto* Strip = new TSkinBitButton(B);
    Strip->AttachControl(&X.Host, &X.Data, nullptr, false);
    // The glyph-strip skin gives the default button the focused frame.
    EXPECT_EQ(Drawn(Strip)->Canvas().Pixel(1, 1), FrameColor[bfFocused]);  // a default glyph-strip button
    // The strip skin is freed before another skin is put on the same button.
    Strip->Free();
    auto* S = new TSkinBitButton(B);
    // The glyph is taken from the property named here, and the test expects that to change the
    // default look to the normal frame.
    S->GlyphProperty = "PngImage";
    S->AttachControl(&X.Host, &X.Data, nullptr, false);
    auto Bmp = Drawn(S);
    EXPECT_EQ(Bmp->Canvas().Pixel(1, 1), FrameColor[bfNormal]);
    // Both halves of the picture, from the margin on.
    EXPECT_EQ(Bmp->Canvas().Pixel(4 + 5, 15), Red);
    EXPECT_EQ(Bmp->Canvas().Pixel(4 + 15, 15), Green);
    EXPECT_EQ(Bmp->Canvas().Pixel(4 + 21, 15), FrameColor[bfNormal]);
    B->SetEnabled(false);
    Bmp = Drawn(S);
    EXPECT_EQ(Bmp->Canvas().Pixel(1, 1), FrameColor[bfDisabled]);
    EXPECT_EQ(Bmp->Canvas().Pixel(4 + 5, 15), Red);  // a picture is not greyed
    F->Free();
}

// A speed button of another library with its picture in a graphic property.
class TPictureSpeedButton : public TSpeedButton {
    TESSARO_CLASSINFO
public:
    explicit TPictureSpeedButton(TComponent* AOwner) : TSpeedButton(AOwner) {}
    TBitmap Picture;
};
TClassInfo& TPictureSpeedButton::StaticClassInfo() {
    static TClassInfo CI("TPictureSpeedButton", &TSpeedButton::StaticClassInfo(), CreateComponentOf<TPictureSpeedButton>,
                         [](TClassInfo& C) {
                             C.PublishObject<TPictureSpeedButton>("PngImage",
                                                                  [](TPictureSpeedButton& O) -> TObject* { return &O.Picture; });
                         });
    return CI;
}

// Margin 3 on a 60 x 24 button: the picture starts at x 3 and its middle row is 7 + 5 = 12.
TEST(SkinSpeedButton, PictureFromItsPropertyIsDrawnWhole) {
    TSkinFixture X;
    TForm* F = new TForm(Application);
    auto* B = new TPictureSpeedButton(F);
    B->SetParent(F);
    B->SetBounds(10, 10, 60, 24);
    B->SetCaption("");
    B->Margin = 3;
    B->Picture.SetSize(20, 10);
    B->Picture.Canvas().Brush().SetColor(Red);
    B->Picture.Canvas().FillRect(TRect(0, 0, 10, 10));
    B->Picture.Canvas().Brush().SetColor(Blue);
    B->Picture.Canvas().FillRect(TRect(10, 0, 20, 10));
    F->Show();
    TestHooks::PumpPending();
    auto* S = new TSkinSpeedButton(B);
    S->GlyphProperty = "PngImage";
    S->AttachGraphicControl(&X.Host, &X.Data, nullptr);
    TBitmap Bmp(60, 24);
    // Drawn straight into a bitmap rather than through the parent's painting.
    S->DrawSpeedButton(Bmp.Canvas(), TRect(0, 0, 60, 24));
    EXPECT_EQ(Bmp.Canvas().Pixel(1, 1), FrameColor[bfNormal]);
    EXPECT_EQ(Bmp.Canvas().Pixel(3 + 5, 12), Red);
    EXPECT_EQ(Bmp.Canvas().Pixel(3 + 15, 12), Blue);
    F->Free();
}

}  // namespace
