// The parent painted behind a control: which of the parent's pictures lands
// where, through which route, how far it is clipped, and the caller's DC given
// back as it was, also when the parent's painting throws.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "platform/classlib/forms.h"
#include "platform/classlib/parent_background.h"
#include "platform/classlib/testhooks.h"

namespace {

class Env : public ::testing::Environment {
public:
    void SetUp() override { TestHooks::Start(); }
    void TearDown() override { TestHooks::Stop(); }
};
const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new Env);

using TPixelFn = std::function<uint32_t(int X, int Y)>;  // 0xRRGGBB

constexpr uint32_t Backdrop = 0x336699, EraseRed = 0xC00000, ChildGreen = 0x00AA00;
// Distinct for every position of the parent's left 20 columns; its printed
// client area differs from its paint in the low byte.
uint32_t Coded(int X, int Y, bool Printed = false) {
    return static_cast<uint32_t>((X & 0xFF) << 16 | (Y & 0xFF) << 8 | (Printed ? 0x22 : 0x11));
}
COLORREF Ref(uint32_t Rgb) { return RGB(Rgb >> 16, (Rgb >> 8) & 0xFF, Rgb & 0xFF); }

uint32_t PixelOf(TBitmap& Bm, int X, int Y) {
    auto* P = static_cast<uint8_t*>(Bm.ScanLine(Y)) + 3 * X;
    return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 | static_cast<uint32_t>(P[2]) << 16;
}

std::unique_ptr<TBitmap> Backdropped(int W, int H) {
    auto B = std::make_unique<TBitmap>(W, H, pf24bit);
    B->Canvas().Brush().SetColor(static_cast<TColor>(Ref(Backdrop)));
    B->Canvas().FillRect(TRect(0, 0, W, H));
    return B;
}

void ExpectPixels(TBitmap& Dest, const TPixelFn& Want) {
    int Bad = 0;
    for (int Y = 0; Y < Dest.Height(); ++Y)
        for (int X = 0; X < Dest.Width(); ++X)
            if (PixelOf(Dest, X, Y) != Want(X, Y) && Bad++ < 5)
                ADD_FAILURE() << "pixel " << X << "," << Y << ": " << std::hex << PixelOf(Dest, X, Y) << " want "
                              << Want(X, Y);
    EXPECT_EQ(Bad, 0);
}

// The parent: its erase fills its colour, its paint codes the left 20 columns
// by position, or throws when asked to. Like a standard window class it also
// prints its client area into a given DC, coded apart from its paint.
class TCodedParent : public TCustomControl {
public:
    explicit TCodedParent(TComponent* Owner) : TCustomControl(Owner) {}
    bool Throw = false;

protected:
    void Paint() override {
        if (Throw) throw std::runtime_error("the parent cannot paint");
        for (int Y = 0; Y < Height(); ++Y)
            for (int X = 0; X < 20; ++X) Canvas().SetPixel(X, Y, static_cast<TColor>(Ref(Coded(X, Y))));
    }
    void WndProc(TMessage& M) override {
        if (M.Msg != WM_PRINTCLIENT || !(M.LParam & PRF_CLIENT)) {
            TCustomControl::WndProc(M);
            return;
        }
        HDC Dc = reinterpret_cast<HDC>(M.WParam);
        for (int Y = 0; Y < Height(); ++Y)
            for (int X = 0; X < 20; ++X) SetPixel(Dc, X, Y, Ref(Coded(X, Y, /*Printed=*/true)));
        M.Result = 0;
    }
};

// A graphic child of the parent, a green block.
class TGreenBlock : public TGraphicControl {
public:
    explicit TGreenBlock(TComponent* Owner) : TGraphicControl(Owner) {}

protected:
    void Paint() override {
        Canvas().Brush().SetColor(static_cast<TColor>(Ref(ChildGreen)));
        Canvas().FillRect(TRect(0, 0, Width(), Height()));
    }
};

// Counts the paint messages that reach the parent's window itself.
int WindowPaintMessages = 0;
WNDPROC ParentWindowProc = nullptr;
LRESULT CALLBACK CountingProc(HWND H, UINT Msg, WPARAM W, LPARAM L) {
    if (Msg == WM_ERASEBKGND || Msg == WM_PAINT || Msg == WM_PRINTCLIENT) ++WindowPaintMessages;
    return CallWindowProcA(ParentWindowProc, H, Msg, W, L);
}

// A 60 x 40 parent with a 4 x 3 green block at (14, 6) and the control, a
// window of 16 x 8 at (12, 5).
struct TFixture {
    TForm* F = new TForm(Application);
    TCodedParent* P = new TCodedParent(F);
    TGreenBlock* G = new TGreenBlock(F);
    TCustomControl* C = new TCustomControl(F);
    TFixture() {
        F->SetBounds(0, 0, 200, 150);
        P->SetParent(F);
        P->SetBounds(0, 0, 60, 40);
        P->SetColor(static_cast<TColor>(Ref(EraseRed)));
        G->SetParent(P);
        G->SetBounds(14, 6, 4, 3);
        C->SetParent(P);
        C->SetBounds(12, 5, 16, 8);
        F->Show();
        TestHooks::PumpPending();
        ParentWindowProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(P->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
        WindowPaintMessages = 0;
    }
    ~TFixture() {
        SetWindowLongPtrA(P->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ParentWindowProc));
        F->Free();
    }
};

// What the parent shows at its own point (X, Y), with or without its children,
// painted or printed.
uint32_t ParentAt(int X, int Y, bool Children, bool Printed = false) {
    if (Children && X >= 14 && X < 18 && Y >= 6 && Y < 9) return ChildGreen;
    return X < 20 ? Coded(X, Y, Printed) : EraseRed;
}

TEST(ParentBackground, EachChoicePaintsItsPictureThroughItsRoute) {
    struct Case {
        const char* Name;
        TParentBackground How;
        bool Children;        // the green block shows
        bool OnlyTheControl;  // clipped to the control's 16 x 8
        int WindowMessages;   // erase, paint and print seen by the parent's window
        bool Printed = false;  // the parent's printed client area, not its paint
    };
    const TParentBackground OwnByWindow{.Picture = TParentPicture::OwnWindow, .Route = TParentRoute::Window};
    const Case Cases[] = {
        {"paint message through the control", {}, true, false, 0},
        {"paint message through the window", {.Route = TParentRoute::Window}, true, false, 2},
        {"own window only", {.Picture = TParentPicture::OwnWindow}, false, false, 0},
        {"own window, erase through the window", OwnByWindow, false, false, 1},
        {"clipped to the control", {.Clip = TParentClip::ControlClient}, true, true, 0},
        {"printed client and graphic children", {.Picture = TParentPicture::PrintClient}, true, false, 0, true},
        {"printed through the window",
         {.Picture = TParentPicture::PrintClient, .Route = TParentRoute::Window},
         true,
         false,
         2,
         true},
    };
    TFixture T;
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Name);
        WindowPaintMessages = 0;
        // A DC 4 x 2 larger than the control: the clip shows past its edge.
        auto Dest = Backdropped(20, 10);
        PaintParentBackground(*T.C, Dest->Canvas().Handle(), K.How);
        ExpectPixels(*Dest, [&](int X, int Y) {
            if (K.OnlyTheControl && (X >= 16 || Y >= 8)) return Backdrop;
            return ParentAt(X + 12, Y + 5, K.Children, K.Printed);
        });
        EXPECT_EQ(WindowPaintMessages, K.WindowMessages);
    }
}

TEST(ParentBackground, TheCallersOriginPlacesTheParentAndComesBack) {
    TFixture T;
    auto Dest = Backdropped(24, 14);
    HDC Dc = Dest->Canvas().Handle();
    SetViewportOrgEx(Dc, 3, 2, /*Old=*/nullptr);
    IntersectClipRect(Dc, -3, -2, 19, 10);  // device (0, 0)-(22, 12)
    PaintParentBackground(*T.C, Dc, {.Clip = TParentClip::ControlClient});
    // The control's 16 x 8 at device (3, 2), where the caller put its origin.
    ExpectPixels(*Dest, [](int X, int Y) {
        if (X < 3 || Y < 2 || X >= 19 || Y >= 10) return Backdrop;
        return ParentAt(X - 3 + 12, Y - 2 + 5, /*Children=*/true);
    });
    POINT Org;
    GetViewportOrgEx(Dc, &Org);
    EXPECT_EQ(Org.x, 3);
    EXPECT_EQ(Org.y, 2);
    RECT Clip;
    GetClipBox(Dc, &Clip);  // logical
    EXPECT_EQ(Clip.left, -3);
    EXPECT_EQ(Clip.top, -2);
    EXPECT_EQ(Clip.right, 19);
    EXPECT_EQ(Clip.bottom, 10);
}

TEST(ParentBackground, AThrowingPaintLeavesTheDcAsTheCallerHadIt) {
    TFixture T;
    T.P->Throw = true;
    auto Dest = Backdropped(20, 10);
    HDC Dc = Dest->Canvas().Handle();
    SetViewportOrgEx(Dc, 1, 1, /*Old=*/nullptr);
    const int Level = SaveDC(Dc);  // the next save's level tells how deep the DC is
    RestoreDC(Dc, Level);
    EXPECT_THROW(PaintParentBackground(*T.C, Dc), std::runtime_error);
    POINT Org;
    GetViewportOrgEx(Dc, &Org);
    EXPECT_EQ(Org.x, 1);
    EXPECT_EQ(Org.y, 1);
    RECT Clip;
    GetClipBox(Dc, &Clip);
    EXPECT_EQ(Clip.right - Clip.left, 20);
    EXPECT_EQ(Clip.bottom - Clip.top, 10);
    EXPECT_EQ(SaveDC(Dc), Level);  // no state left saved
    RestoreDC(Dc, Level);
}

TEST(ParentBackground, NoParentOrNoWindowPaintsNothing) {
    TFixture T;
    auto* Orphan = new TCustomControl(T.F);
    auto* Unmade = new TCodedParent(T.F);  // a parent that would paint, but has no window yet
    Unmade->SetBounds(0, 0, 60, 40);
    auto* Inner = new TCustomControl(T.F);
    Inner->SetParent(Unmade);
    ASSERT_FALSE(Unmade->HandleAllocated());
    for (TControl* C : {static_cast<TControl*>(Orphan), static_cast<TControl*>(Inner)}) {
        auto Dest = Backdropped(4, 4);
        PaintParentBackground(*C, Dest->Canvas().Handle());
        ExpectPixels(*Dest, [](int, int) { return Backdrop; });
    }
}

}  // namespace
