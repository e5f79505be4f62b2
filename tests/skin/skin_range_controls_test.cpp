// Track-bar, up-down and progress-bar skins.
#include <gtest/gtest.h>

#include <climits>

#include "platform/classlib/comctrls.h"
#include "platform/classlib/testhooks.h"
#include "skin/skin_range_controls.h"

namespace {

// Starts the test hooks once before any test in this binary runs and stops them after the last
// one, so every fixture below can create windows and pump messages through the hooks.
class Env : public ::testing::Environment {
public:
    void SetUp() override { TestHooks::Start(); }
    void TearDown() override { TestHooks::Stop(); }
};
// Registered during static initialisation; gtest takes ownership of the environment object, so
// nothing here deletes it.
const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new Env);

// Host handed to every skin under test; its window is null, so the skins get no host window here.
class THost : public TControlSkinHost {
public:
    HWND HostWindow() const override { return nullptr; }
};

constexpr TColor Face = 0xC0C0C0;
// Gives each frame index its own colour, so a pixel read names the frame that was drawn: red is
// K*20 and green is 250-K*20. For example, K=1 gives red 20 and green 230, and K=8 gives red 160
// and green 90. Both stay within a byte for every K used here.
TColor FrameColor(int K) { return static_cast<TColor>((K * 20) | ((250 - K * 20) << 8)); }

// Lays N frames of Fw by H side by side, with the K-th frame (counting from 1) filled in
// FrameColor(K). A skin that blits frame K therefore paints exactly that colour.
std::unique_ptr<TBitmap> Strip(int N, int Fw, int H) {
    auto B = std::make_unique<TBitmap>(Fw * N, H);
    for (int K = 1; K <= N; ++K) {
        B->Canvas().Brush().SetColor(FrameColor(K));
        B->Canvas().FillRect(TRect((K - 1) * Fw, 0, K * Fw, H));
    }
    return B;
}

// Shared setup: a shown 400 by 300 form to parent the controls, and skin data whose shadow and
// face colours are known, so the fallback drawing can be checked pixel by pixel. The destructor
// frees the form.
struct TFixture {
    THost Host;
    TSkinData Data{nullptr};
    TForm* F = new TForm(Application);
    TFixture() {
        Data.ColButtonFace = Face;
        Data.ColButtonShadow = 0x404040;
        Data.ColButtonDkShadow = 0x000000;
        F->SetBounds(0, 0, 400, 300);
        F->Show();
    }
    ~TFixture() { F->Free(); }
    template <class S>
    S* Skin(TWinControl* C, int L, int T, int W, int H) {
        C->SetParent(F);
        C->SetBounds(L, T, W, H);
        auto* X = new S(C);
        X->AttachControl(&Host, &Data, nullptr, false);
        TestHooks::PumpPending();
        return X;
    }
};

// The filled share, rounded to the nearest pixel (a half up); the expected
// widths are worked out by hand.
TEST(SkinProgress, FillIsTheShareOfTheRangeRoundedClampedAndEmptyWithoutARange) {
    // Each case is a bar width, a position and a range, with the filled width expected. For
    // example, width 100 at 70 in 20..120 is 50/100 of 100, which gives 50. Width 100 at -5 in
    // -10..10 is 5/20, which gives 25. A minimum equal to or above the maximum gives 0.
    struct Case {
        int w, pos, min, max, want;
    } Cases[] = {
        {100, 0, 0, 100, 0},
        {100, 50, 0, 100, 50},
        {100, 100, 0, 100, 100},
        {100, 150, 0, 100, 100},
        {100, 5, 0, 0, 0},
        {100, 5, 10, 10, 0},
        {100, 5, 10, 2, 0},
        {100, 70, 20, 120, 50},
        {100, 10, 20, 120, 0},
        {100, -5, -10, 10, 25},
        {0, 5, 0, 10, 0},
        {101, 1, 0, 2, 51},              // 50.5
        {3, 1, 0, 2, 2},                 // 1.5
        {100, 1, 0, 3, 33},              // 33.3
        {100, 2, 0, 3, 67},              // 66.7
        {99, 5, 0, 8, 62},               // 61.875
        {10, 1, 0, 4, 3},                // 2.5
        {101, -9, -10, -8, 51},          // 50.5 below zero
        {100, 0, INT_MIN, INT_MAX, 50},  // 50.0000000116, a range wider than 32 bits
    };
    // The streamed inputs identify the failing case in the output.
    for (const auto& C : Cases)
        EXPECT_EQ(ProgressFill(C.w, C.pos, C.min, C.max), C.want)
            << C.w << " " << C.pos << " " << C.min << " " << C.max;
}

TEST(SkinProgress, BarFillsFromTheLeftOrFromTheBottom) {
    TFixture T;
    auto P = std::make_unique<TDataSkinBorder>("Progress");
    // Two frames: frame 1 fills the empty part of the bar and frame 2 the filled part, as the
    // expected colours show. At 0 both sample points read frame 1; when full both read frame 2.
    P->Bitmap = Strip(2, 10, 10);
    P->FrameCount = 2;
    T.Data.Progress = std::move(P);
    struct Case {
        const char* what;
        bool vertical;
        int min, max, pos;
        // Colours at a quarter and at three quarters along the bar.
        int nearStart, nearEnd;
    } Cases[] = {
        {"at 0", false, 0, 100, 0, 1, 1},
        {"half", false, 0, 100, 50, 2, 1},
        {"full", false, 0, 100, 100, 2, 2},
        {"maximum 0", false, 0, 0, 0, 1, 1},
        {"minimum 100 of 100..300 at 200", false, 100, 300, 200, 2, 1},
        {"vertical half", true, 0, 100, 50, 2, 1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.what);
        // A fresh bar for each case, freed at the end of the loop so that the cases don't share
        // state.
        auto* Bar = new TProgressBar(T.F);
        if (C.vertical) Bar->Orientation = pbVertical;
        // A vertical bar is 20 wide and 100 high, so Share maps straight to a pixel row.
        auto* S = T.Skin<TSkinProgress>(Bar, 10, 10, C.vertical ? 20 : 100, C.vertical ? 100 : 20);
        Bar->SetRange(C.min, C.max);
        Bar->SetPosition(C.pos);
        Bar->Repaint();
        TestHooks::PumpPending();
        HDC Dc = GetDC(Bar->Handle());
        // Vertical bars are sampled from the bottom (row 99-Share at column 10), so "half" fills
        // rows 50..99. There row 74 reads frame 2 and row 24 reads frame 1.
        auto Along = [&](int Share) {  // Share of 100 along the bar from its start
            return C.vertical ? static_cast<TColor>(GetPixel(Dc, 10, 99 - Share))
                              : static_cast<TColor>(GetPixel(Dc, Share, 10));
        };
        EXPECT_EQ(Along(25), FrameColor(C.nearStart));
        EXPECT_EQ(Along(75), FrameColor(C.nearEnd));
        ReleaseDC(Bar->Handle(), Dc);
        EXPECT_EQ(S->LifeState, 1);
        Bar->Free();
    }
}

// The strip has eight frames. The expected colours show frames 1 to 3 used by the upper arrow and
// frames 5 to 7 by the lower one: the first of each set is drawn plainly, the next when pressed
// under the cursor, and the one after that when disabled.
TEST(SkinUpDown, ArrowFramesFollowTheCursorsHalfAndTheEnabledState) {
    TFixture T;
    auto Part = std::make_unique<TDataSkinBorder>("UpDown");
    Part->Bitmap = Strip(8, 6, 6);
    Part->FrameCount = 8;
    T.Data.UpDownVert = std::move(Part);
    auto* U = new TUpDown(T.F);
    auto* S = T.Skin<TSkinUpDown>(U, 50, 50, 16, 30);
    auto Frames = [&] {
        TBitmap B(16, 30);
        // Draws into a detached 16 by 30 bitmap. Pixel (2,7) lies in the upper button and (2,22)
        // in the lower one, so the pair reads (upper frame, lower frame).
        S->Draw(B.Canvas().Handle(), TRect(0, 0, 16, 30));
        return std::make_pair(B.Canvas().Pixel(2, 7), B.Canvas().Pixel(2, 22));  // beside the arrows
    };
    // Row 24 of a 30-high control lies in the lower half, and row 4 in the upper half.
    POINT Lower = U->ClientToScreen(POINT{8, 24}), Upper = U->ClientToScreen(POINT{8, 4});
    SetCursorPos(Lower.x, Lower.y);
    EXPECT_EQ(Frames(), std::make_pair(FrameColor(1), FrameColor(5)));
    // The pressed state is set directly, so only the button under the cursor changes frame.
    S->MouseState = {msPressed};
    EXPECT_EQ(Frames(), std::make_pair(FrameColor(1), FrameColor(6)));
    SetCursorPos(Upper.x, Upper.y);
    EXPECT_EQ(Frames(), std::make_pair(FrameColor(2), FrameColor(5)));
    S->MouseState = {};
    U->SetEnabled(false);
    EXPECT_EQ(Frames(), std::make_pair(FrameColor(3), FrameColor(7)));
    // Without the part: plain buttons in the face colour, a pressed one in the shadow colour.
    T.Data.UpDownVert.reset();
    U->SetEnabled(true);
    S->MouseState = {msPressed};
    // The cursor is still over the upper half, so the upper button takes the shadow colour and the
    // lower one the face colour.
    EXPECT_EQ(Frames(), std::make_pair(static_cast<TColor>(0x404040), Face));
}

TEST(SkinTrackBar, CustomDrawAnswersAndDrawsChannelAndThumb) {
    TFixture T;
    auto* Bar = new TTrackBar(T.F);
    auto* S = T.Skin<TSkinTrackBar>(Bar, 10, 10, 200, 40);
    TBitmap Canvas(220, 60);
    // Builds a custom-draw record whose device context is the offscreen canvas, so any drawing the
    // skin does lands there and not on screen.
    auto Record = [&](DWORD Stage, DWORD_PTR Item) {
        NMCUSTOMDRAW D{};
        D.hdr.code = NM_CUSTOMDRAW;
        D.dwDrawStage = Stage;
        D.dwItemSpec = Item;
        D.hdc = Canvas.Canvas().Handle();
        return D;
    };
    // The table shows the skin asking for per-item notifications, leaving tics to the control, and
    // taking over thumb and channel drawing.
    struct Case {
        DWORD stage;
        DWORD_PTR item;
        LRESULT want;
    } Cases[] = {
        {CDDS_PREPAINT, 0, CDRF_NOTIFYITEMDRAW},       {CDDS_ITEMPREPAINT, TBCD_TICS, CDRF_DODEFAULT},
        {CDDS_ITEMPREPAINT, TBCD_THUMB, CDRF_SKIPDEFAULT}, {CDDS_ITEMPREPAINT, TBCD_CHANNEL, CDRF_SKIPDEFAULT},
        {CDDS_POSTPAINT, 0, CDRF_DODEFAULT},           {CDDS_ITEMPOSTPAINT, TBCD_THUMB, CDRF_DODEFAULT},
    };
    for (const auto& C : Cases) {
        auto D = Record(C.stage, C.item);
        EXPECT_EQ(S->CustomDraw(D), C.want) << C.stage << " " << C.item;
    }
    // Through the notification the control reflects to itself.
    auto D = Record(CDDS_PREPAINT, 0);
    // The same prepaint answer comes back when the notification goes through the control's
    // CN_NOTIFY handling.
    EXPECT_EQ(Bar->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&D)), CDRF_NOTIFYITEMDRAW);
    RECT Ch{}, Th{};
    SendMessageW(Bar->Handle(), TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&Ch));
    SendMessageW(Bar->Handle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&Th));
    // The channel must be more than 2 pixels high, so the rows one above and one below its middle
    // row still lie inside it.
    ASSERT_GT(Ch.bottom - Ch.top, 2);
    // No parts: no channel at all, a plain thumb outlined in the shadow colour.
    Canvas.Canvas().Brush().SetColor(0xFFFFFF);
    Canvas.Canvas().FillRect(TRect(0, 0, 220, 60));
    S->DrawChannel(Canvas.Canvas().Handle());
    EXPECT_EQ(Canvas.Canvas().Pixel((Ch.left + Ch.right) / 2, Ch.top), 0xFFFFFF);
    S->DrawThumb(Canvas.Canvas().Handle());
    // The thumb's left edge shows the shadow outline while its centre stays white, so the fallback
    // thumb is outlined and not filled.
    EXPECT_EQ(Canvas.Canvas().Pixel(Th.left, (Th.top + Th.bottom) / 2), 0x404040);
    EXPECT_EQ(Canvas.Canvas().Pixel((Th.left + Th.right) / 2, (Th.top + Th.bottom) / 2), 0xFFFFFF);
    // A track image lower than the channel starts half the channel's height down.
    auto Track = std::make_unique<TDataSkinObject>("Track");
    int Half = (Ch.bottom - Ch.top) / 2;
    // A one-pixel-high track image, lower than the channel, so its row is easy to pinpoint.
    Track->Bitmap = std::make_unique<TBitmap>(10, 1);
    Track->Bitmap->Canvas().Brush().SetColor(0x0000FF);
    Track->Bitmap->Canvas().FillRect(TRect(0, 0, 10, 1));
    T.Data.Track = std::move(Track);
    auto Thumb = std::make_unique<TDataSkinObject>("Thumb");
    Thumb->Bitmap = Strip(5, 8, 8);
    T.Data.TrackThumbHorz = std::move(Thumb);
    // The brush is still white from before, so this clears the canvas again.
    Canvas.Canvas().FillRect(TRect(0, 0, 220, 60));
    S->DrawChannel(Canvas.Canvas().Handle());
    int Mid = (Ch.left + Ch.right) / 2;
    // Only the middle row of the channel takes the track colour; the rows just above and below
    // stay white.
    EXPECT_EQ(Canvas.Canvas().Pixel(Mid, Ch.top + Half), 0x0000FF);
    EXPECT_EQ(Canvas.Canvas().Pixel(Mid, Ch.top + Half - 1), 0xFFFFFF);
    EXPECT_EQ(Canvas.Canvas().Pixel(Mid, Ch.top + Half + 1), 0xFFFFFF);
    S->DrawThumb(Canvas.Canvas().Handle());
    // In the control's present state the skin picks the second of the five thumb frames.
    EXPECT_EQ(Canvas.Canvas().Pixel((Th.left + Th.right) / 2, (Th.top + Th.bottom) / 2), FrameColor(2));
}

}  // namespace
