// Group-box, panel, raw dialog, size-box and status-bar skins.
#include <gtest/gtest.h>

#include "platform/classlib/comctrls.h"
#include "platform/classlib/extctrls.h"
#include "platform/classlib/stdctrls.h"
#include "platform/classlib/testhooks.h"
#include "platform/commctl/commctrl.h"
#include "skin/skin_containers.h"
#include "tools/skingen/skin_art.h"
#include "tools/skingen/skin_container_writer.h"

namespace {

// TestHooks::Start runs once before the first test and Stop after the last, so every fixture here
// lives between the two.
class Env : public ::testing::Environment {
public:
    void SetUp() override { TestHooks::Start(); }
    void TearDown() override { TestHooks::Stop(); }
};
const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new Env);

class THost : public TControlSkinHost {
public:
    HWND HostWindow() const override { return nullptr; }
};

// Only these two colours are set in the skin data. The group-box test reads the frame in Shadow on
// Face; the other tests read Face wherever the skin fills.
constexpr TColor Face = 0xA0B0C0, Shadow = 0x203040;

// The form is sized and shown, then pumped once, before any test adds child controls or raw
// windows to it.
struct TFixture {
    THost Host;
    TSkinData Data{nullptr};
    TForm* F = new TForm(Application);
    TFixture() {
        Data.ColButtonFace = Face;
        Data.ColButtonShadow = Shadow;
        F->SetBounds(0, 0, 400, 300);
        F->Show();
        TestHooks::PumpPending();
    }
    ~TFixture() { F->Free(); }
};

// Columns with pixels of colour C in rows Y0..Y1.
std::pair<int, int> ColumnsOf(TBitmap& B, TColor C, int Y0, int Y1) {
    // Scans columns left to right and stops each column's row scan at its first hit. Both values
    // stay -1 when C never occurs; caption pixels in columns 9..40, for example, give {9, 40}.
    int First = -1, Last = -1;
    for (int X = 0; X < B.Width(); ++X)
        for (int Y = Y0; Y <= Y1; ++Y)
            if (B.Canvas().Pixel(X, Y) == C) {
                if (First < 0) First = X;
                Last = X;
                break;
            }
    return {First, Last};
}

TEST(SkinGroupBox, CaptionSitsEightPixelsInFromItsSide) {
    TFixture T;
    auto* G = new TGroupBox(T.F);
    G->SetParent(T.F);
    G->SetBounds(10, 10, 200, 80);
    G->SetCaption("Options");
    G->Font().SetColor(0x0000FF);
    auto* S = new TSkinGroupBox(G);
    S->AttachControl(&T.Host, &T.Data, nullptr, false);
    EXPECT_EQ(S->Mode, 1);
    // The same skin draws twice, the second time with WS_EX_RIGHT in the window's extended style,
    // so the caption's side follows that style at draw time.
    for (bool Right : {false, true}) {
        SCOPED_TRACE(Right ? "right" : "left");
        SetWindowLongW(G->Handle(), GWL_EXSTYLE, Right ? WS_EX_RIGHT : 0);
        TBitmap B(200, 80);
        S->Draw(B.Canvas().Handle(), TRect(0, 0, 200, 80));
        // Rows 0..16 hold the caption band. The font colour 0x0000FF is drawn nowhere else, so its
        // first and last columns bound the text.
        auto [First, Last] = ColumnsOf(B, 0x0000FF, 0, 16);
        ASSERT_GE(First, 0);
        if (Right) {
            // On the right, the last text column must fall in 189..191, 8 to 10 pixels in from the
            // edge; on the left, the first column must fall in 8..10.
            EXPECT_LE(Last, 200 - 8 - 1);
            EXPECT_GE(Last, 200 - 8 - 3);
        } else {
            EXPECT_GE(First, 8);
            EXPECT_LE(First, 10);
        }
        // The rounded frame in the shadow colour on the face colour.
        EXPECT_EQ(B.Canvas().Pixel(1, 40), Shadow);
        EXPECT_EQ(B.Canvas().Pixel(198, 40), Shadow);
        EXPECT_EQ(B.Canvas().Pixel(100, 78), Shadow);
        EXPECT_EQ(B.Canvas().Pixel(100, 40), Face);
    }
}

TEST(SkinGroupBox, RawGroupBoxKeepsItsCaptionAndGetsTheRoundedFrame) {
    TFixture T;
    HWND Raw = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Button"), reinterpret_cast<LPCWSTR>(u"Raw"),
                               WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 100, 200, 80, T.F->Handle(), nullptr,
                               nullptr, nullptr);
    TComponent Holder(nullptr);
    auto* S = new TSkinGroupBox(&Holder);
    // A raw window has no control to own the skin, so a free-standing TComponent holds it, and the
    // skin falls back to Mode 0.
    S->AttachWindow(Raw, &T.Data, &T.Host, nullptr);
    EXPECT_EQ(S->Mode, 0);
    InvalidateRect(Raw, nullptr, TRUE);
    UpdateWindow(Raw);
    // GetWindowDC, not GetDC, so that (0, 40) is the window's outermost column, where the native
    // edge would be drawn.
    HDC Dc = GetWindowDC(Raw);
    EXPECT_EQ(static_cast<TColor>(GetPixel(Dc, 1, 40)), Shadow);
    EXPECT_EQ(static_cast<TColor>(GetPixel(Dc, 0, 40)), Face);  // the native edge hidden
    ReleaseDC(Raw, Dc);
    // Caption holds the raw window's text, read when the skin attached.
    EXPECT_EQ(S->Caption, u"Raw");
    DestroyWindow(Raw);
}

TEST(SkinBox, DetachingGivesColourAndParentBackgroundBack) {
    TFixture T;
    auto* P = new TPanel(T.F);
    P->SetParent(T.F);
    P->SetColor(0x112233);
    // The panel starts with ParentBackground set, so the test can see attach clear it and Detach
    // restore it along with the original colour.
    ASSERT_TRUE(P->ParentBackground);
    auto* S = new TSkinBox(P);
    S->AttachControl(&T.Host, &T.Data, nullptr, true);
    EXPECT_EQ(P->Color(), Face);
    EXPECT_FALSE(P->ParentBackground);
    EXPECT_EQ(P->Perform(SKIN_QUERY, 0, 0), 0);  // its messages are left alone
    T.Data.ColButtonFace = 0x445566;
    // SkinChanged re-reads ColButtonFace from the data into the panel's colour.
    S->SkinChanged();
    EXPECT_EQ(P->Color(), 0x445566);
    S->Detach();
    EXPECT_EQ(P->Color(), 0x112233);
    EXPECT_TRUE(P->ParentBackground);
    EXPECT_EQ(S->LifeState, 2);
}

// The test dialog's window procedure. Every message except WM_CTLCOLORSTATIC goes to
// DefWindowProcW; WM_CTLCOLORSTATIC answers with the stock white brush, so a skin's own brush can
// be told apart from it.
LRESULT CALLBACK PlainProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
    if (M == WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    return DefWindowProcW(W, M, Wp, Lp);
}

// A window class of the test's own whose statics are white.
LPCWSTR PlainDialogClass() {
    // The static initializer registers the class once per process; later calls only re-check the
    // stored result.
    static const bool Registered = [] {
        WNDCLASSW C{};
        C.lpfnWndProc = PlainProc;
        C.lpszClassName = reinterpret_cast<LPCWSTR>(u"SkinTestDialog");
        return RegisterClassW(&C) != 0;
    }();
    EXPECT_TRUE(Registered);
    return reinterpret_cast<LPCWSTR>(u"SkinTestDialog");
}

TEST(SkinBoxH, RawDialogWindowErasesInTheFaceColour) {
    TFixture T;
    HWND W = CreateWindowExW(0, PlainDialogClass(), nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 60, 40, T.F->Handle(),
                             nullptr, nullptr, nullptr);
    TComponent Holder(nullptr);
    auto* S = new TSkinBoxH(&Holder);
    S->AttachWindow(W, &T.Data, &T.Host, nullptr);
    TBitmap B(60, 40);
    // WM_ERASEBKGND returns 0 here and still fills the passed bitmap with Face.
    EXPECT_EQ(SendMessageW(W, WM_ERASEBKGND, reinterpret_cast<WPARAM>(B.Canvas().Handle()), 0), 0);
    EXPECT_EQ(B.Canvas().Pixel(30, 20), Face);
    // The skin's answer to WM_CTLCOLORSTATIC replaces the class's white brush, and filling with
    // that brush yields Face.
    auto Brush = reinterpret_cast<HBRUSH>(SendMessageW(W, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(B.Canvas().Handle()), 0));
    ASSERT_NE(Brush, nullptr);
    EXPECT_NE(Brush, GetStockObject(WHITE_BRUSH));
    RECT R{0, 0, 60, 40};
    FillRect(B.Canvas().Handle(), &R, Brush);
    EXPECT_EQ(B.Canvas().Pixel(30, 20), Face);
    DestroyWindow(W);
}

// Draws the named generator variant, packs it with the container writer and loads it through the
// skin stream. The stream is cleared first and rewound after writing; an unknown name is recorded
// as a failure.
void LoadVariant(TSkinData& S, const std::string& Name) {
    for (const auto& V : SkinVariants())
        if (V.Name == Name) {
            const std::vector<uint8_t> File = WriteSkinFile(DrawSkin(V));
            S.SkinStream().Clear();
            S.SkinStream().WriteBuffer(File.data(), static_cast<int64_t>(File.size()));
            S.SkinStream().SetPosition(0);
            ASSERT_TRUE(S.LoadSkin());
            return;
        }
    ADD_FAILURE() << "no variant " << Name;
}

// After a skin change the raw dialog's static children are painted on the
// new skin's face colour, as its own background is.
TEST(SkinBoxH, RawDialogStaticsTakeTheNewFaceColourAfterASkinChange) {
    TFixture T;
    HWND W = CreateWindowExW(0, PlainDialogClass(), nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 60, 40, T.F->Handle(),
                             /*hMenu=*/nullptr, /*hInstance=*/nullptr, /*lpParam=*/nullptr);
    ASSERT_TRUE(W);
    TComponent Holder(nullptr);
    auto* S = new TSkinBoxH(&Holder);
    std::vector<TColor> Faces;
    // The first pass attaches and the second changes the skin through SkinChanged on the already
    // attached skin. The brush returned afterwards must therefore follow the new data.
    for (const char* Skin : {"main", "colours"}) {
        SCOPED_TRACE(Skin);
        LoadVariant(T.Data, Skin);
        if (!S->Attached)
            S->AttachWindow(W, &T.Data, &T.Host, /*ACanvas=*/nullptr);
        else
            S->SkinChanged();
        // ColorToRGB turns ColButtonFace into the RGB value a pixel reads back.
        const auto Face = static_cast<TColor>(ColorToRGB(T.Data.ColButtonFace));
        Faces.push_back(Face);
        TBitmap B(60, 40);
        SendMessageW(W, WM_ERASEBKGND, reinterpret_cast<WPARAM>(B.Canvas().Handle()), 0);
        EXPECT_EQ(B.Canvas().Pixel(30, 20), Face);
        // The bitmap is filled black first, so a brush that painted nothing would leave black and
        // fail the check.
        B.Canvas().Brush().SetColor(clBlack);
        B.Canvas().FillRect(TRect(0, 0, 60, 40));
        auto Brush = reinterpret_cast<HBRUSH>(
            SendMessageW(W, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(B.Canvas().Handle()), 0));
        ASSERT_NE(Brush, nullptr);
        RECT R{0, 0, 60, 40};
        FillRect(B.Canvas().Handle(), &R, Brush);
        EXPECT_EQ(B.Canvas().Pixel(30, 20), Face);
    }
    // The two variants must have different face colours; otherwise the loop would pass without
    // testing a change at all.
    EXPECT_NE(Faces[0], Faces[1]);
    DestroyWindow(W);
}

TEST(SkinSizer, RawSizeBoxIsPaintedFlat) {
    TFixture T;
    HWND Grip = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"ScrollBar"), nullptr,
                                WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP, 100, 100, 16, 16, T.F->Handle(), nullptr,
                                nullptr, nullptr);
    TComponent Holder(nullptr);
    auto* S = new TSkinSizer(&Holder);
    S->AttachWindow(Grip, &T.Data, &T.Host, nullptr);
    InvalidateRect(Grip, nullptr, TRUE);
    UpdateWindow(Grip);
    HDC Dc = GetWindowDC(Grip);
    // Three points running corner to corner across the 16 x 16 grip all read Face.
    for (POINT P : {POINT{1, 1}, POINT{8, 8}, POINT{14, 14}}) EXPECT_EQ(static_cast<TColor>(GetPixel(Dc, P.x, P.y)), Face);
    ReleaseDC(Grip, Dc);
    DestroyWindow(Grip);
}

// The bar is aligned to the bottom of the form and skinned at construction. Drawn paints it into a
// bitmap as large as the bar's window rect.
struct TStatusFixture : TFixture {
    TStatusBar* Bar = new TStatusBar(F);
    TSkinStatusBar* S = nullptr;
    TStatusFixture() {
        Bar->SetParent(F);
        Bar->SetAlign(alBottom);
        S = new TSkinStatusBar(Bar);
        S->AttachControl(&Host, &Data, nullptr, false);
    }
    std::unique_ptr<TBitmap> Drawn() {
        RECT R;
        GetWindowRect(Bar->Handle(), &R);
        auto B = std::make_unique<TBitmap>(R.right - R.left, R.bottom - R.top);
        S->Draw(B->Canvas().Handle(), TRect(0, 0, B->Width(), B->Height()));
        return B;
    }
};

TEST(SkinStatusBar, EmptySimpleTextShowsTheLoweredEdgeOnly) {
    TStatusFixture T;
    T.Bar->SetSimplePanel(true);
    auto B = T.Drawn();
    int W = B->Width(), H = B->Height();
    // With an empty simple panel, the top and left edges take the shadow colour and the bottom
    // takes the highlight. Every pixel two or more in from the edge is Face.
    EXPECT_EQ(B->Canvas().Pixel(5, 0), ColorToRGB(clBtnShadow));
    EXPECT_EQ(B->Canvas().Pixel(0, 5), ColorToRGB(clBtnShadow));
    EXPECT_EQ(B->Canvas().Pixel(5, H - 1), ColorToRGB(clBtnHighlight));
    for (int X = 2; X < W - 2; ++X)
        for (int Y = 2; Y < H - 2; ++Y) ASSERT_EQ(B->Canvas().Pixel(X, Y), Face) << X << "," << Y;
}

TEST(SkinStatusBar, PanelsGetTheirBevelFramesAndTheLastReachesTheEdge) {
    TStatusFixture T;
    TStatusPanel* A = T.Bar->Panels().Add();
    A->SetWidth(60);
    A->Bevel = pbRaised;
    TStatusPanel* B = T.Bar->Panels().Add();
    B->SetWidth(60);
    B->Bevel = pbNone;
    TStatusPanel* C = T.Bar->Panels().Add();
    C->SetWidth(50);
    C->Bevel = pbLowered;
    // The panels are 60, 60 and 50 wide; the pump lets their layout reach the window before
    // drawing. The last panel's frame is then read at the bar's right edge.
    T.Bar->UpdatePanels();
    TestHooks::PumpPending();
    {
        auto Bmp = T.Drawn();
        // Panels start two pixels down.
        EXPECT_EQ(Bmp->Canvas().Pixel(5, 2), ColorToRGB(clBtnHighlight));  // raised
        // x = 70 lies inside panel B, which spans 60..119 and has no bevel.
        EXPECT_EQ(Bmp->Canvas().Pixel(70, 2), Face);                      // none
        EXPECT_EQ(Bmp->Canvas().Pixel(Bmp->Width() - 1, 5), ColorToRGB(clBtnHighlight));  // lowered, at the edge
    }
    // With the edge image: its frames 2, 3 and 1.
    auto Edges = std::make_unique<TDataSkinObject>("StatusBar");
    // A 30 x 10 edge image made of three solid 10-pixel frames, one colour each, so a pixel read
    // back names the frame used.
    Edges->Bitmap = std::make_unique<TBitmap>(30, 10);
    const TColor Frames[] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (int K = 0; K < 3; ++K) {
        Edges->Bitmap->Canvas().Brush().SetColor(Frames[K]);
        Edges->Bitmap->Canvas().FillRect(TRect(K * 10, 0, K * 10 + 10, 10));
    }
    T.Data.StatusBarEdges = std::move(Edges);
    auto Bmp = T.Drawn();
    // x = 5 lies in panel A, x = 90 in panel B and the last column in panel C.
    EXPECT_EQ(Bmp->Canvas().Pixel(5, 3), Frames[1]);
    EXPECT_EQ(Bmp->Canvas().Pixel(90, 3), Frames[2]);
    EXPECT_EQ(Bmp->Canvas().Pixel(Bmp->Width() - 1, 3), Frames[0]);
    // The size grip: frame 5 of the extra images in the bottom-right corner, one pixel in.
    auto Extra = std::make_unique<TDataSkinObject>("Extra");
    Extra->Bitmap = std::make_unique<TBitmap>(30, 6);
    // Five 6 x 6 frames; only frame 5 differs from the rest.
    for (int K = 0; K < 5; ++K) {
        Extra->Bitmap->Canvas().Brush().SetColor(K == 4 ? 0x00FFFF : 0x000080);
        Extra->Bitmap->Canvas().FillRect(TRect(K * 6, 0, K * 6 + 6, 6));
    }
    Extra->FrameCount = 5;
    T.Data.ExtraImages = std::move(Extra);
    auto Gripped = T.Drawn();
    int W = Gripped->Width(), H = Gripped->Height();
    // The reads inside at W-2 and W-7, and outside at W-1 and W-8, place the 6 x 6 grip at columns
    // and rows W-7..W-2, one pixel in from the corner.
    EXPECT_EQ(Gripped->Canvas().Pixel(W - 2, H - 2), 0x00FFFF);
    EXPECT_EQ(Gripped->Canvas().Pixel(W - 7, H - 7), 0x00FFFF);
    EXPECT_NE(Gripped->Canvas().Pixel(W - 1, H - 1), 0x00FFFF);
    EXPECT_NE(Gripped->Canvas().Pixel(W - 8, H - 8), 0x00FFFF);
}

}  // namespace
