// Edit and combo-box skins.
#include <gtest/gtest.h>

#include <functional>

#include "platform/classlib/extctrls.h"
#include "platform/classlib/stdctrls.h"
#include "platform/classlib/testhooks.h"
#include "platform/screen/headless.h"
#include "platform/win/winscreen.h"
#include "skin/skin_edits.h"
#include "skin/skin_range_controls.h"
#include "skin/skin_scrollbars.h"

namespace {

// Starts the test hooks once before the first test of the program and stops them after the last,
// so every fixture below can pump messages and drive the headless screen.
class Env : public ::testing::Environment {
public:
    void SetUp() override { TestHooks::Start(); }
    void TearDown() override { TestHooks::Stop(); }
};
// Registering at namespace scope runs during static initialisation, before the tests start; the
// test framework owns the Env object from here on.
const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new Env);

// A host with no window of its own; the tests read its ControlSkins to count the control skins
// attached through it.
class THost : public TControlSkinHost {
public:
    HWND HostWindow() const override { return nullptr; }
};

// Face and Shadow go into the skin data so a drawn border can be recognised by its colour;
// Mirrored fills the combo button's second bitmap in one colour, so any pixel of that colour
// proves the second bitmap was drawn.
constexpr TColor Face = 0xC0C0C0, Shadow = 0x102030, Mirrored = 0x777700;
// Gives each frame of a four-frame strip its own colour, so one pixel tells which frame was drawn:
// K = 1 gives 0x000010 | 0x00A000 = 0x00A010 and K = 4 gives 0x00A040.
TColor ButtonColor(int K) { return static_cast<TColor>(0x000010 * K | 0x00A000); }

// Skin data with a combo-button strip, a second button bitmap and a sunk-edge strip, plus a 400 by
// 300 form shown on the headless screen that the tests parent their controls to.
struct TFixture {
    THost Host;
    TSkinData Data{nullptr};
    TForm* F = new TForm(Application);
    TFixture() {
        Data.ColButtonFace = Face;
        Data.ColButtonShadow = Shadow;
        auto B = std::make_unique<TDataSkinBorder>("ComboButton");
        B->Bitmap = std::make_unique<TBitmap>(40, 16);
        // Frame K fills columns (K - 1) * 10 to K * 10 of the 40-pixel strip, so frame 3 covers
        // columns 20 to 29.
        for (int K = 1; K <= 4; ++K) {
            B->Bitmap->Canvas().Brush().SetColor(ButtonColor(K));
            B->Bitmap->Canvas().FillRect(TRect((K - 1) * 10, 0, K * 10, 16));
        }
        B->Bitmap2 = std::make_unique<TBitmap>(40, 16);
        B->Bitmap2->Canvas().Brush().SetColor(Mirrored);
        B->Bitmap2->Canvas().FillRect(TRect(0, 0, 40, 16));
        // With four frames the 40-pixel width divides into 10-pixel frames, the same split the
        // fill loop used.
        B->FrameCount = 4;
        Data.ComboButton = std::move(B);
        auto E = std::make_unique<TDataSkinObject>("SunkEdge");
        E->Bitmap = std::make_unique<TBitmap>(16, 4);
        E->Bitmap->Canvas().Brush().SetColor(0x404040);
        E->Bitmap->Canvas().FillRect(TRect(0, 0, 16, 4));
        E->FrameCount = 4;
        Data.SunkEdge = std::move(E);
        F->SetBounds(0, 0, 400, 300);
        F->Show();
        // Lets the form's show and sizing messages run before any test creates children under it.
        TestHooks::PumpPending();
    }
    ~TFixture() { F->Free(); }
};

TEST(SkinEdit, BorderedEditIsFramedAndABorderlessOneIsNot) {
    TFixture T;
    // Runs the same steps for a bordered and a borderless edit; SCOPED_TRACE names the pass in any
    // failure.
    for (bool Border : {true, false}) {
        SCOPED_TRACE(Border ? "border" : "no border");
        auto* E = new TEdit(T.F);
        E->BorderStyle = Border ? bsSingleBorder : bsNoBorder;
        E->SetParent(T.F);
        E->SetBounds(10, 10, 120, 22);
        auto* S = new TSkinEdit(E);
        S->AttachControl(&T.Host, &T.Data, nullptr, false);
        // The bitmap starts green, so any pixel the skin leaves alone reads 0x00FF00.
        TBitmap B(120, 22);
        B.Canvas().Brush().SetColor(0x00FF00);
        B.Canvas().FillRect(TRect(0, 0, 120, 22));
        S->Draw(B.Canvas().Handle(), TRect(0, 0, 120, 22));
        // At mid-height the bordered edit shows the skin's shadow in column 0 and white in columns
        // 1 and 2; column 3 stays green either way, so the frame drawing stops after three
        // columns.
        EXPECT_EQ(B.Canvas().Pixel(0, 10), Border ? Shadow : 0x00FF00);
        EXPECT_EQ(B.Canvas().Pixel(1, 10), Border ? 0xFFFFFF : 0x00FF00);
        EXPECT_EQ(B.Canvas().Pixel(2, 10), Border ? 0xFFFFFF : 0x00FF00);
        EXPECT_EQ(B.Canvas().Pixel(3, 10), 0x00FF00);
        // The edit is freed at the end of each pass so the next pass starts from a new control.
        E->Free();
    }
}

// The form skin's paint request: the edit's client area in the given DC, and
// the private answer; a request without the answer's mark is not taken.
TEST(SkinEdit, PaintRequestOfTheFormSkinDrawsTheClientIntoItsDc) {
    TFixture T;
    auto* E = new TEdit(T.F);
    E->SetParent(T.F);
    E->SetBounds(10, 10, 160, 24);
    // Eight wide glyphs leave far more than 20 text-coloured pixels when the client is drawn,
    // which the Ink count below relies on.
    E->SetText("MMMMMMMM");
    TestHooks::PumpPending();
    auto* S = new TSkinEdit(E);
    S->AttachControl(&T.Host, &T.Data, nullptr, false);
    // Counts the pixels of the bitmap that equal the window text colour, as a measure of whether
    // the client's text was drawn.
    auto Ink = [](TBitmap& B) {
        int N = 0;
        for (int Y = 0; Y < B.Height(); ++Y)
            for (int X = 0; X < B.Width(); ++X) N += B.Canvas().Pixel(X, Y) == ColorToRGB(clWindowText);
        return N;
    };
    // The first pass carries the mark and must be answered and drawn; the second carries 0 and
    // must be neither.
    for (LPARAM Mark : {SKIN_FORM_ANSWER, LPARAM{0}}) {
        SCOPED_TRACE(Mark);
        TBitmap B(160, 24);
        B.Canvas().Brush().SetColor(0x00FF00);
        B.Canvas().FillRect(TRect(0, 0, 160, 24));
        // The target DC travels in WPARAM and the mark in LPARAM.
        LRESULT R = E->Perform(SKIN_PAINTCONTROL, reinterpret_cast<WPARAM>(B.Canvas().Handle()), Mark);
        EXPECT_EQ(R == SKIN_FORM_ANSWER, Mark == SKIN_FORM_ANSWER);
        // More than 20 ink pixels only with the mark: without it the bitmap stays green.
        EXPECT_EQ(Ink(B) > 20, Mark == SKIN_FORM_ANSWER);
    }
    EXPECT_EQ(E->Perform(SKIN_PAINTCONTROL, 0, SKIN_FORM_ANSWER), SKIN_FORM_ANSWER);  // no DC: only the answer
}

TEST(SkinEdit, SpinChildGetsAnEmbeddedUpDownSkinOnlyWithSpinSkinning) {
    TFixture T;
    for (bool Spin : {false, true}) {
        SCOPED_TRACE(Spin ? "xcSpin" : "without xcSpin");
        // xcSpin is switched on only in the second pass; xcEdit is on in both.
        T.Data.SkinControls = Spin ? TSkinControlTypes{xcEdit, xcSpin} : TSkinControlTypes{xcEdit};
        auto* E = new TEdit(T.F);
        E->SetParent(T.F);
        E->SetBounds(10, 40, 120, 22);
        // A real up-down control made as a child of the edit's window, 16 pixels wide at x = 100
        // of the 120-pixel edit.
        HWND Up = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"msctls_updown32"), nullptr, WS_CHILD | WS_VISIBLE,
                                  100, 0, 16, 18, E->Handle(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(Up);
        auto* S = new TSkinEdit(E);
        S->AttachControl(&T.Host, &T.Data, nullptr, false);
        // The up-down skin is looked for during the frame paint; the test checks UpDown only after
        // this call.
        S->PaintFrame(nullptr);
        ASSERT_EQ(S->UpDown != nullptr, Spin);
        if (Spin) {
            EXPECT_TRUE(S->UpDown->Embedded);
            EXPECT_EQ(S->UpDown->Handle, Up);
            // Once skinned, the up-down window answers 1 to SKIN_QUERY.
            EXPECT_EQ(SendMessageW(Up, SKIN_QUERY, 0, 0), 1);
            S->PaintFrame(nullptr);  // found once
            // The host holds two skins after two paints, so the second paint found the up-down
            // already skinned and added none.
            EXPECT_EQ(T.Host.ControlSkins.size(), 2u);
        }
        E->Free();
        // Cleared so the next pass counts the host's skins from zero.
        T.Host.ControlSkins.clear();
    }
}

// A combo box with one item, skinned on construction; the left-button layout is set as an extended
// style before the skin attaches, so the skin sees it from the start.
struct TComboFixture : TFixture {
    TComboBox* C = new TComboBox(F);
    TSkinComBox* S = nullptr;
    explicit TComboFixture(bool LeftButton = false) {
        C->SetParent(F);
        C->SetBounds(10, 10, 150, 22);
        C->Items().Add("One");
        if (LeftButton) SetWindowLongW(C->Handle(), GWL_EXSTYLE, GetWindowLongW(C->Handle(), GWL_EXSTYLE) | WS_EX_LEFTSCROLLBAR);
        S = new TSkinComBox(C);
        S->AttachControl(&Host, &Data, nullptr, false);
        TestHooks::PumpPending();
    }
    // Draws the whole window into a fresh bitmap and returns the pixel at mid-height; a negative X
    // counts from the right edge, so for a window 150 pixels wide At(-6) reads column 144.
    TColor At(int X) {
        RECT W;
        GetWindowRect(C->Handle(), &W);
        TBitmap B(W.right - W.left, W.bottom - W.top);
        S->Draw(B.Canvas().Handle(), TRect(0, 0, B.Width(), B.Height()));
        return B.Canvas().Pixel(X < 0 ? B.Width() + X : X, B.Height() / 2);
    }
};

TEST(SkinComBox, HoverOverTheButtonShowsStateFourAndLeavingGoesBack) {
    TComboFixture T;
    // With no mouse over it and no focus, the right end shows frame 1 of the button strip.
    EXPECT_EQ(T.At(-6), ButtonColor(1));
    TRect B = T.S->ButtonRect;
    ASSERT_GT(B.Width(), 0);
    // The position is in the combo's client coordinates; two pixels in from ButtonRect's top-left
    // corner lies inside the button.
    SendMessageW(T.C->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(B.left + 2, B.top + 2));
    EXPECT_TRUE(T.S->MouseState.Contains(msHot));
    EXPECT_EQ(T.At(-6), ButtonColor(4));
    SendMessageW(T.C->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));  // onto the text part
    EXPECT_EQ(T.At(-6), ButtonColor(1));
    SendMessageW(T.C->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(B.left + 2, B.top + 2));
    // Leaving the control after re-entering the button drops the hot frame even though the last
    // move was over the button.
    T.C->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(T.At(-6), ButtonColor(1));
    T.C->SetFocus();
    TestHooks::PumpPending();
    EXPECT_EQ(T.At(-6), ButtonColor(4));  // focused
    T.C->SetEnabled(false);
    // Disabled after being focused shows frame 3, so the disabled state wins over focus.
    EXPECT_EQ(T.At(-6), ButtonColor(3));
}

TEST(SkinComBox, LeftScrollBarLayoutDrawsTheMirroredButtonAtTheLeft) {
    // Built with WS_EX_LEFTSCROLLBAR: the button moves to the left edge and is drawn from the
    // mirrored bitmap.
    TComboFixture T(true);
    EXPECT_EQ(T.At(5), Mirrored);
    EXPECT_EQ(T.S->ButtonRect.left, 0);
    // A second combo without the flag, alive at the same time, shows no mirrored colour at the
    // left and frame 1 at the right.
    TComboFixture R;
    EXPECT_NE(R.At(5), Mirrored);
    EXPECT_EQ(R.At(-6), ButtonColor(1));
}

// The skin's scroll-bar strip, each of its 23 frames one colour.
TColor BarColor(int K) { return static_cast<TColor>(K * 10 | 0x008000); }
// Builds a 23-frame scroll-bar strip of square frames, A being the system scroll-bar width; frame
// K spans columns (K - 1) * A to K * A, so with A = 16 frame 9 covers columns 128 to 143 in
// BarColor(9) = 90 | 0x008000 = 0x00805A.
void AddScrollbarStrip(TSkinData& Data) {
    const int A = GetSystemMetrics(SM_CXHSCROLL);
    auto Sb = std::make_unique<TDataSkinObject>("Scrollbar");
    Sb->Bitmap = std::make_unique<TBitmap>(23 * A, A);
    for (int K = 1; K <= 23; ++K) {
        Sb->Bitmap->Canvas().Brush().SetColor(BarColor(K));
        Sb->Bitmap->Canvas().FillRect(TRect((K - 1) * A, 0, K * A, A));
    }
    Data.Scrollbar = std::move(Sb);
}

// A pixel of a window as the screen shows it, its frame included.
TColor WindowPixel(HWND W, POINT Screen) {
    // The screen point is turned into window-DC coordinates by subtracting the window's top-left
    // corner, so pixels of the non-client frame can be read too.
    RECT R;
    GetWindowRect(W, &R);
    HDC Dc = GetWindowDC(W);
    auto C = static_cast<TColor>(GetPixel(Dc, Screen.x - R.left, Screen.y - R.top));
    ReleaseDC(W, Dc);
    return C;
}

// The list's scroll requests in order; Mark is posted when the thumb's final
// position arrives, so it comes before an end posted then and after one sent.
std::vector<UINT> gScrolls;
// Holds the list's previous procedure while ScrollRecorder is installed.
WNDPROC gListProc = nullptr;
constexpr UINT WM_MARK = WM_APP + 41;
// Logs WM_VSCROLL codes and the mark into gScrolls, then hands every message unchanged to
// gListProc, so the list behaves as it would without the recorder.
LRESULT CALLBACK ScrollRecorder(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
    if (M == WM_MARK) gScrolls.push_back(M);
    if (M == WM_VSCROLL) {
        gScrolls.push_back(LOWORD(Wp));
        if (LOWORD(Wp) == SB_THUMBPOSITION) PostMessageW(W, WM_MARK, 0, 0);
    }
    return CallWindowProcW(gListProc, W, M, Wp, Lp);
}

// A drop-down combo box's list gets its bar skin from the combo skin (the
// skin asks for the list with the structure's size filled in); the open list
// shows the skin's arrows in its frame, scrolls a line from the skinned down
// arrow and follows a drag of the thumb, staying open; detaching frees the
// bar's skin and gives the list its own procedure back.
TEST(SkinComBox, TheDropDownListGetsItsBarSkinWhichScrollsAndDrags) {
    TFixture T;
    AddScrollbarStrip(T.Data);
    auto* C = new TComboBox(T.F);
    // A drop-down list style, whose list is a window of its own that GetComboBoxInfo reports.
    C->SetStyle(csDropDownList);
    C->SetParent(T.F);
    C->SetBounds(10, 10, 150, 22);
    // Forty items against six visible rows, so the list needs a vertical bar.
    C->DropDownCount = 6;
    for (int I = 0; I < 40; ++I) C->Items().Add("item " + std::to_string(I));
    TestHooks::PumpPending();
    COMBOBOXINFO Ci{};
    // GetComboBoxInfo needs cbSize filled in before the call.
    Ci.cbSize = sizeof Ci;
    ASSERT_TRUE(GetComboBoxInfo(C->Handle(), &Ci));
    const HWND List = Ci.hwndList;
    // The list's own procedure, kept to prove that Detach puts it back.
    const LONG_PTR ListProc = GetWindowLongPtrW(List, GWLP_WNDPROC);
    auto* S = new TSkinComBox(C);
    S->AttachControl(&T.Host, &T.Data, /*ACanvas=*/nullptr, /*ASetColor=*/false);
    // Attaching the combo skin also skins its list's bar: ListScrollBar sits on the list window,
    // is owned by the combo, and no separate host is made for it.
    ASSERT_NE(S->ListScrollBar, nullptr);
    EXPECT_EQ(S->ListScrollBar->Handle, List);
    EXPECT_EQ(S->ListScrollBar->Owner(), C);
    EXPECT_EQ(S->ListScrollHost, nullptr);
    EXPECT_EQ(SendMessageW(List, SKIN_QUERY, 0, 0), 1);
    // Two skins on the host: the combo's and the list bar's.
    EXPECT_EQ(T.Host.ControlSkins.size(), 2u);

    // Opens the list; the pump lets it show and lay out its bar before the bar is read.
    SendMessageW(C->Handle(), CB_SHOWDROPDOWN, TRUE, 0);
    TestHooks::PumpPending();
    SCROLLBARINFO Bar{};
    Bar.cbSize = sizeof Bar;
    ASSERT_TRUE(GetScrollBarInfo(List, OBJID_VSCROLL, &Bar));
    // rgstate[0] covers the whole bar; an invisible bar would leave nothing to check.
    ASSERT_FALSE(Bar.rgstate[0] & STATE_SYSTEM_INVISIBLE);
    const int A = GetSystemMetrics(SM_CXHSCROLL);
    // Points on the bar's middle column: Up half a button below its top, Down half a button above
    // its bottom.
    const int X = (Bar.rcScrollBar.left + Bar.rcScrollBar.right) / 2;
    const POINT Up{X, Bar.rcScrollBar.top + A / 2}, Down{X, Bar.rcScrollBar.bottom - A / 2};
    // The test expects frame 9 at the up arrow, frame 13 at the down arrow and frame 20 at the
    // thumb's middle; BarColor(13) is 130 | 0x008000 = 0x008082.
    EXPECT_EQ(WindowPixel(List, Up), BarColor(9));
    EXPECT_EQ(WindowPixel(List, Down), BarColor(13));
    // xyThumbTop and xyThumbBottom are offsets from the bar's top, so the bar's top is added to
    // reach screen coordinates.
    EXPECT_EQ(WindowPixel(List, POINT{X, Bar.rcScrollBar.top + (Bar.xyThumbTop + Bar.xyThumbBottom) / 2}),
              BarColor(20));  // the grip in the thumb's middle

    TestHooks::Click(Down);
    // Waits up to three seconds for the list's top index to become 1, that is, one line scrolled.
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return SendMessageW(List, LB_GETTOPINDEX, 0, 0) == 1; }, 3000,
                                     "the list scrolled a line"));
    TestHooks::PumpPending();
    // The list is still dropped after the click on its bar.
    EXPECT_TRUE(SendMessageW(C->Handle(), CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(WindowPixel(List, Down), BarColor(13));  // the skin drew the bar again after the scroll

    // The thumb pressed, moved down and let go: each step runs from a timer
    // inside the skin's drag.
    ASSERT_TRUE(GetScrollBarInfo(List, OBJID_VSCROLL, &Bar));
    // The thumb is read again because the scroll moved it.
    const POINT Thumb{X, Bar.rcScrollBar.top + (Bar.xyThumbTop + Bar.xyThumbBottom) / 2};
    // The drag ends 30 pixels below the thumb's middle.
    const POINT To{X, Thumb.y + 30};
    gScrolls.clear();
    // The recorder goes in only for the drag; SetWindowLongPtrW returns the procedure it replaces,
    // which gListProc keeps.
    gListProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(List, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ScrollRecorder)));
    THeadlessScreen* Screen = WinHeadlessScreen();
    int Step = 0;
    // Each tick runs one step, so the press, the move and the release arrive while the skin's drag
    // is running; Step counts ticks, and after step 3 the timer switches itself off with Step at
    // 4.
    auto* Steps = new TTimer(/*AOwner=*/nullptr);
    Steps->SetInterval(20);
    Steps->SetOnTimer([&](TObject*) {
        switch (Step++) {
            case 0:
                Screen->MouseMove(Thumb);
                Screen->MouseDown(Thumb);
                break;
            case 1: Screen->MouseMove(To); break;
            case 2: Screen->MouseUp(To); break;
            default: Steps->SetEnabled(false); break;
        }
    });
    // The result is kept before the cleanup so the timer is freed and the list's procedure
    // restored even when the drag timed out; the assertion follows.
    const bool Dragged = !!TestHooks::PumpUntil([&] { return Step > 3; }, 5000, "the drag's steps");
    Steps->Free();
    TestHooks::PumpPending();
    // Restored before any assertion can return, so ScrollRecorder never stays on the list after
    // this test.
    SetWindowLongPtrW(List, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gListProc));
    ASSERT_TRUE(Dragged);
    // A top index beyond 1: the drag scrolled further than the earlier click.
    EXPECT_GT(SendMessageW(List, LB_GETTOPINDEX, 0, 0), 1);
    // The skin's own drag ran: it tracks, then ends with the position and a
    // posted end.
    ASSERT_GE(gScrolls.size(), 4u);
    EXPECT_EQ(gScrolls.front(), static_cast<UINT>(SB_THUMBTRACK));
    // The last three entries are the final position, the mark posted while it was handled, then
    // the end; the end comes after the mark, so it was posted rather than sent.
    const std::vector<UINT> Last(gScrolls.end() - 3, gScrolls.end());
    EXPECT_EQ(Last, (std::vector<UINT>{SB_THUMBPOSITION, WM_MARK, SB_ENDSCROLL}));
    EXPECT_TRUE(SendMessageW(C->Handle(), CB_GETDROPPEDSTATE, 0, 0));
    // The open list keeps the mouse capture after the drag.
    EXPECT_EQ(GetCapture(), List);
    SendMessageW(C->Handle(), CB_SHOWDROPDOWN, FALSE, 0);

    // Detaching frees the list bar's skin (the host is back to one skin), puts back the list's
    // procedure and stops the list answering SKIN_QUERY with 1.
    S->Detach();
    EXPECT_EQ(S->ListScrollBar, nullptr);
    EXPECT_EQ(T.Host.ControlSkins.size(), 1u);
    EXPECT_EQ(GetWindowLongPtrW(List, GWLP_WNDPROC), ListProc);
    EXPECT_NE(SendMessageW(List, SKIN_QUERY, 0, 0), 1);
    S->Free();
    C->Free();
}

// The open list scrolls without a scroll message (a key past the page, the
// wheel, an item added): its bar stays the skin's.
TEST(SkinComBox, TheListsBarStaysSkinnedWhenTheListScrollsByItself) {
    TFixture T;
    AddScrollbarStrip(T.Data);
    auto* C = new TComboBox(T.F);
    C->SetStyle(csDropDownList);
    C->SetParent(T.F);
    C->SetBounds(10, 10, 150, 22);
    C->DropDownCount = 6;
    for (int I = 0; I < 40; ++I) C->Items().Add("item " + std::to_string(I));
    TestHooks::PumpPending();
    COMBOBOXINFO Ci{};
    Ci.cbSize = sizeof Ci;
    ASSERT_TRUE(GetComboBoxInfo(C->Handle(), &Ci));
    const HWND List = Ci.hwndList;
    auto* S = new TSkinComBox(C);
    S->AttachControl(&T.Host, &T.Data, /*ACanvas=*/nullptr, /*ASetColor=*/false);
    ASSERT_NE(S->ListScrollBar, nullptr);
    SendMessageW(C->Handle(), CB_SHOWDROPDOWN, TRUE, 0);
    TestHooks::PumpPending();
    SCROLLBARINFO Bar{};
    Bar.cbSize = sizeof Bar;
    ASSERT_TRUE(GetScrollBarInfo(List, OBJID_VSCROLL, &Bar));
    const int A = GetSystemMetrics(SM_CXHSCROLL);
    const POINT Down{(Bar.rcScrollBar.left + Bar.rcScrollBar.right) / 2, Bar.rcScrollBar.bottom - A / 2};
    ASSERT_EQ(WindowPixel(List, Down), BarColor(13));
    // Each cause scrolls the open list without a WM_VSCROLL of its own.
    struct {
        const char* What;
        std::function<void()> Scroll;
    } const Causes[] = {
        {"keys past the page",
         [&] {
             // Sixteen Down presses move the selection far past the six visible rows, so the list
             // must scroll to keep it in view.
             for (int I = 0; I < 16; ++I) SendMessageW(C->Handle(), WM_KEYDOWN, VK_DOWN, 0);
         }},
        {"the wheel", [&] { SendMessageW(List, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0); }},
        {"an item added", [&] { C->Items().Add("one more"); }},
    };
    for (const auto& Cause : Causes) {
        SCOPED_TRACE(Cause.What);
        const LRESULT Top = SendMessageW(List, LB_GETTOPINDEX, 0, 0);
        Cause.Scroll();
        // An item added at the end leaves the top index where it was, so for that cause only the
        // bar's look is checked.
        if (std::string(Cause.What) != "an item added") {
            EXPECT_NE(SendMessageW(List, LB_GETTOPINDEX, 0, 0), Top);
        }
        // The bar is checked straight after the change and again after pending paints, so it must
        // be skinned at both moments.
        EXPECT_EQ(WindowPixel(List, Down), BarColor(13));
        TestHooks::PumpPending();
        EXPECT_EQ(WindowPixel(List, Down), BarColor(13));
    }
    SendMessageW(C->Handle(), CB_SHOWDROPDOWN, FALSE, 0);
    S->Detach();
    S->Free();
    C->Free();
}

// A raw drop-down combo window gets no list bar; a simple combo box gets a
// host for its list's bars only when the list is a child window (the platform
// shows the list as a popup; the test makes it a child as other platforms
// show it) and reads the list's style; the host goes with the combo skin.
TEST(SkinComBox, ListBarsOnlyWhereTheyBelong) {
    TFixture T;
    AddScrollbarStrip(T.Data);
    // A combo box made straight from the window class, with no TComboBox behind it, attached
    // through AttachWindow.
    HWND Raw = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 40, 150, 120,
                               T.F->Handle(), /*hMenu=*/nullptr, /*hInstance=*/nullptr, /*lpParam=*/nullptr);
    auto* R = new TSkinComBox(T.F);
    R->AttachWindow(Raw, &T.Data, &T.Host, /*ACanvas=*/nullptr);
    // The raw window gets no list bar skin.
    EXPECT_EQ(R->ListScrollBar, nullptr);
    R->Detach();
    R->Free();
    DestroyWindow(Raw);

    // The first pass keeps the simple combo's list as the platform makes it; the second turns it
    // into a child of the form.
    for (bool ChildList : {false, true}) {
        SCOPED_TRACE(ChildList ? "child list" : "popup list");
        auto* C = new TComboBox(T.F);
        C->SetStyle(csSimple);
        C->SetParent(T.F);
        C->SetBounds(10, 70, 150, 22);
        for (int I = 0; I < 20; ++I) C->Items().Add("item " + std::to_string(I));
        COMBOBOXINFO Ci{};
        Ci.cbSize = sizeof Ci;
        ASSERT_TRUE(GetComboBoxInfo(C->Handle(), &Ci));
        if (ChildList) {
            // Clears WS_POPUP, sets WS_CHILD and re-parents the list under the form, then places
            // and shows it just below the combo (70 + 22 = 92).
            SetWindowLongPtrW(
                Ci.hwndList, GWL_STYLE,
                (GetWindowLongPtrW(Ci.hwndList, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD);
            SetParent(Ci.hwndList, T.F->Handle());
            SetWindowPos(Ci.hwndList, /*hWndInsertAfter=*/nullptr, 10, 92, 150, 80,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
        // The style is read after any change, so the skin's Style must match the list as it is at
        // attach time.
        const auto ListStyle = static_cast<DWORD>(GetWindowLongPtrW(Ci.hwndList, GWL_STYLE));
        auto* S = new TSkinComBox(C);
        S->AttachControl(&T.Host, &T.Data, /*ACanvas=*/nullptr, /*ASetColor=*/false);
        EXPECT_EQ(S->Style, ListStyle);
        EXPECT_EQ(S->ListScrollBar, nullptr);
        // A host for the list's bars exists only in the child-list pass.
        ASSERT_EQ(S->ListScrollHost != nullptr, ChildList);
        if (ChildList) {
            EXPECT_EQ(S->ListScrollHost->Handle, Ci.hwndList);
            EXPECT_EQ(S->ListScrollHost->Owner(), C);
            ASSERT_NE(S->ListScrollHost->VertBar, nullptr);
            TestHooks::PumpPending();
            // After pending messages run, twenty items in an 80-pixel list show the vertical bar.
            EXPECT_TRUE(S->ListScrollHost->VertBar->BarVisible);
        }
        S->Free();  // takes the host with it
        EXPECT_EQ(T.Host.ControlSkins.size(), 0u);
        // The re-parented list is destroyed by hand in the child pass.
        if (ChildList) DestroyWindow(Ci.hwndList);
        C->Free();
    }
}

}  // namespace

namespace {

// A date-time picker as a program would register it, over the platform's picker window.
class TDateTimePicker : public TWinControl {
    TESSARO_CLASSINFO
public:
    explicit TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner) {}

protected:
    // Makes the control's window from the platform's picker class, with a sunken client edge.
    void CreateParams(TCreateParams& P) override {
        TWinControl::CreateParams(P);
        P.BaseClassName = "SysDateTimePick32";
        P.ExStyle |= WS_EX_CLIENTEDGE;
    }
};
// Class info for the picker: its name, its parent class's info and a factory; the function-local
// static is built once, on the first call.
TClassInfo& TDateTimePicker::StaticClassInfo() {
    static TClassInfo CI("TDateTimePicker", &TWinControl::StaticClassInfo(), CreateComponentOf<TDateTimePicker>);
    return CI;
}

TEST(SkinDateTime, ArrowButtonSitsOverThePickersButtonAndClicksIt) {
    TFixture T;
    // A four-frame arrow strip, 10 pixels per frame, coloured by ButtonColor like the combo button
    // strip.
    auto Arrow = std::make_unique<TDataSkinObject>("ComboArrow");
    Arrow->Bitmap = std::make_unique<TBitmap>(40, 10);
    for (int K = 1; K <= 4; ++K) {
        Arrow->Bitmap->Canvas().Brush().SetColor(ButtonColor(K));
        Arrow->Bitmap->Canvas().FillRect(TRect((K - 1) * 10, 0, K * 10, 10));
    }
    Arrow->FrameCount = 4;
    T.Data.ComboArrow = std::move(Arrow);
    auto* P = new TDateTimePicker(T.F);
    P->SetParent(T.F);
    P->SetBounds(20, 20, 160, 24);
    TestHooks::PumpPending();
    std::vector<std::pair<UINT, LPARAM>> Heard;
    // The picker's real procedure is kept; the wrapper records every left-button press and release
    // with its position, then passes the message on.
    TWndMethod Real = P->WindowProc;
    P->WindowProc = [&](TMessage& M) {
        if (M.Msg == WM_LBUTTONDOWN || M.Msg == WM_LBUTTONUP) Heard.emplace_back(M.Msg, M.LParam);
        Real(M);
    };
    auto* S = new TSkinDateTime(P);
    S->AttachControl(&T.Host, &T.Data, nullptr, false);
    // Attaching the skin creates the arrow button.
    TArrowButton* A = S->ArrowButton;
    ASSERT_NE(A, nullptr);
    RECT W;
    GetWindowRect(P->Handle(), &W);
    // The arrow is a child of the picker window, its left edge ArrowWidth + 4 pixels in from the
    // window's right edge, at the top and 20 pixels high on this 24-pixel-high picker.
    EXPECT_EQ(GetParent(A->Handle()), P->Handle());
    EXPECT_EQ(A->Left(), (W.right - W.left) - A->ArrowWidth - 4);
    EXPECT_EQ(A->Top(), 0);
    EXPECT_EQ(A->Height(), 20);
    // The picker clips its children, so its own painting does not cover the arrow.
    EXPECT_NE(GetWindowLongW(P->Handle(), GWL_STYLE) & WS_CLIPCHILDREN, 0);
    // Repaints the arrow and reads its centre pixel through the arrow's own DC.
    auto ArrowPixel = [&] {
        A->Repaint();
        HDC Dc = GetDC(A->Handle());
        auto C = static_cast<TColor>(GetPixel(Dc, A->Width() / 2, A->Height() / 2));
        ReleaseDC(A->Handle(), Dc);
        return C;
    };
    EXPECT_EQ(ArrowPixel(), ButtonColor(1));
    // Entering the arrow shows frame 4; leaving it, frame 1.
    A->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(ArrowPixel(), ButtonColor(4));
    A->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(ArrowPixel(), ButtonColor(1));
    // A press on the arrow is a press and release at the same place on the picker.
    SendMessageW(A->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    TestHooks::PumpPending();
    ASSERT_GE(Heard.size(), 2u);
    EXPECT_EQ(Heard[0].first, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(Heard[1].first, static_cast<UINT>(WM_LBUTTONUP));
    // The picker hears the press at the arrow's Left + 3; y stays 4 because the arrow sits at Top
    // 0.
    EXPECT_EQ(LOWORD(Heard[0].second), A->Left() + 3);
    EXPECT_EQ(HIWORD(Heard[0].second), 4);
    // The release carries the same position as the press.
    EXPECT_EQ(Heard[1].second, Heard[0].second);
    S->Free();
    // The original procedure is restored after the skin is freed; the wrapper captured Heard by
    // reference.
    P->WindowProc = Real;
}

}  // namespace
