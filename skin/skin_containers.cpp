/*
 * Skins container controls. The group box draws its caption and a rounded frame itself, while
 * TSkinBox only swaps the control's colour for the skin's face colour and restores it on Detach,
 * without taking over the window procedure. TSkinBoxH answers erase and static-colour messages of
 * raw windows with the face colour, and TSkinSizer just fills with it. The status bar is painted
 * whole into an off-screen bitmap, panel by panel with edges from the skin's StatusBarEdges or
 * plain 3D lines, plus its size grip, and then copied in one BitBlt.
 */
#include "skin/skin_containers.h"

#include "platform/classlib/comctrls.h"
#include "platform/classlib/extctrls.h"
#include "platform/commctl/commctrl.h"
#include "platform/gdi/gdi_scope.h"
#include "skin/skin_control_paint.h"
#include "skin/skin_frames.h"

// ---- Group box ------------------------------------------------------------------------
void TSkinGroupBox::AttachControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas,
                                  bool ASetColor) {
    if (Attached) return;
    TSkinControl::AttachControl(ASkinForm, ASkinData, ACanvas, ASetColor);
    // Mode 1 is set only when the owner is a class-library control. Otherwise Mode is left as the
    // base set it.
    if (Control) Mode = 1;
}

bool TSkinGroupBox::BeforeMessage(TMessage& M) {
    if (!TSkinControl::BeforeMessage(M)) return false;
    // In Mode 0 native painting runs, and the base AfterMessage then draws the skin over it
    // through PaintFrame.
    if (Mode != 0 && M.Msg == WM_PAINT) {
        HandlePaintMessage(*this, M);
        return false;
    }
    return true;
}

void TSkinGroupBox::Draw(HDC Dc, const TRect& R) {
    if (!SkinData) return;
    // The window text is tried first, with the Caption property as the fallback when that is
    // empty.
    Caption = GetWindowTextWide(Handle);
    if (Caption.empty() && Control) Caption = GetStrPropWide(Control, "Caption");
    if (Control) FillFace(*this, Dc, R);
    // The window's font is the default, and a class-library control's own font replaces it.
    HFONT Font = reinterpret_cast<HFONT>(SendMessageW(Handle, WM_GETFONT, 0, 0));
    COLORREF OldText = GetTextColor(Dc);
    if (Control) {
        Font = Control->Font().Handle();
        SetTextColor(Dc, static_cast<COLORREF>(ColorToRGB(Control->Font().Color())));
    }
    gdi::TSelected FontIn(Dc, Font);
    SIZE Zero{};
    // The height of "0" sets the frame's top so the line runs through the caption's middle: a 16
    // px line height gives Y = 7.
    GetTextExtentPoint32A(Dc, "0", 1, &Zero);
    int Y = Zero.cy / 2 - 1;
    if (Mode == 0) {
        // Hides the native edge under the rounded frame.
        gdi::TOwnedObject Face(CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(SkinData->ColButtonFace))));
        RECT A{0, Y, R.right, R.bottom}, B{1, Y + 1, R.right - 1, R.bottom - 1};
        FrameRect(Dc, &A, Face.Get());
        FrameRect(Dc, &B, Face.Get());
    }
    {
        gdi::TOwnedObject Pen(CreatePen(PS_SOLID, 1, static_cast<COLORREF>(ColorToRGB(SkinData->ColButtonShadow))));
        gdi::TSelected PenIn(Dc, Pen.Get()), NoFill(Dc, GetStockObject(NULL_BRUSH));
        // The null brush keeps RoundRect from filling the inside, so only a 1 px shadow-coloured
        // outline with 5 px corners is drawn.
        RoundRect(Dc, 1, Y, R.right - 1, R.bottom - 1, 5, 5);
    }
    COLORREF OldBack = SetBkColor(Dc, static_cast<COLORREF>(ColorToRGB(SkinData->ColButtonFace)));
    int OldMode = SetBkMode(Dc, OPAQUE);  // the caption hides the line behind it
    // WS_EX_RIGHT moves the caption 8 px in from the right with DT_RIGHT and the reading-order
    // flag. Otherwise it starts 8 px in from the left.
    bool Right = GetWindowLongW(Handle, GWL_EXSTYLE) & WS_EX_RIGHT;
    RECT T = Right ? RECT{R.left, R.top, R.right - 8, R.bottom} : RECT{R.left + 8, R.top, R.right, R.bottom};
    DrawWideText(Dc, Caption, &T, Right ? AddRtlFlag(*this, DT_RIGHT | DT_EXPANDTABS) : DT_EXPANDTABS);
    SetBkMode(Dc, OldMode);
    SetBkColor(Dc, OldBack);
    SetTextColor(Dc, OldText);
    // In Mode 1 the previous procedure never painted, so the non-windowed children are drawn here
    // on the same DC.
    if (auto* W = dynamic_cast<TWinControl*>(Control); W && Mode == 1) W->PaintControls(Dc);
}

// ---- Panels -------------------------------------------------------------------------
void TSkinBox::AttachControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas, bool ASetColor) {
    if (Attached) return;
    SetColor = ASetColor;
    SkinData = ASkinData;
    Canvas = ACanvas;
    FollowControl(dynamic_cast<TControl*>(Owner()));
    if (auto* W = dynamic_cast<TWinControl*>(Control)) Handle = W->Handle();
    SkinForm = ASkinForm;
    if (SkinForm) SkinForm->AddControlSkin(this);
    if (SetColor && Control && SkinData) {
        // ParentBackground is switched off before the colour change, because while it is on the
        // control shows its parent's background rather than its Color.
        SwitchParentBackground(true);
        SavedColor = Control->Color();
        Control->SetColor(SkinData->ColButtonFace);
    }
    Attached = true;
    LifeState = 1;
}

void TSkinBox::Detach() {
    if (SetColor && Control) {
        SwitchParentBackground(false);
        Control->SetColor(SavedColor);
    }
    // LifeState 2 marks the skin as detached.
    LifeState = 2;
}

// ---- Raw dialogs and tool bars ----------------------------------------------------------
TSkinBoxH::~TSkinBoxH() = default;

bool TSkinBoxH::BeforeMessage(TMessage& M) {
    // Without skin data the window is handled exactly as by the base.
    if (!SkinData) return TSkinControl::BeforeMessage(M);
    switch (M.Msg) {
        case WM_ERASEBKGND: {
            RECT W;
            GetWindowRect(Handle, &W);
            // The whole window size is filled on the given DC, and returning false with a result
            // of 0 keeps the previous procedure from erasing over it.
            FillRectColor(reinterpret_cast<HDC>(M.WParam), TRect(0, 0, W.right - W.left, W.bottom - W.top),
                          SkinData->ColButtonFace);
            M.Result = 0;
            return false;
        }
        case WM_CTLCOLORSTATIC: {
            // The previous procedure runs first so its DC settings are in place, and then the
            // background colour is overwritten with the face.
            CallPrevious(M);
            const auto Face = static_cast<COLORREF>(ColorToRGB(SkinData->ColButtonFace));
            SetBkColor(reinterpret_cast<HDC>(M.WParam), Face);
            // The skin's own brush follows a skin change; skin data made
            // without a loaded skin has none, so a brush of the face colour
            // now is made.
            HBRUSH Brush = SkinData->FaceBrush.Get();
            // The fallback brush is kept in FBrush and made again only when the face colour
            // changes: a new face after a skin switch frees the old brush and creates one. FBrush
            // releases it when the skin is destroyed.
            if (!Brush) {
                if (FBrush && FBrushColor != Face) FBrush.Reset();
                if (!FBrush) FBrush.Reset(CreateSolidBrush(Face));
                FBrushColor = Face;
                Brush = FBrush.Get();
            }
            M.Result = reinterpret_cast<LRESULT>(Brush);
            return false;
        }
        default: return TSkinControl::BeforeMessage(M);
    }
}

// ---- Size box ---------------------------------------------------------------------------
void TSkinSizer::Draw(HDC Dc, const TRect& R) {
    // With no BeforeMessage of its own, the size box is filled after native painting through the
    // base's WM_PAINT handling.
    if (SkinData) FillRectColor(Dc, R, SkinData->ColButtonFace);
}

// ---- Status bar -------------------------------------------------------------------------
bool TSkinStatusBar::BeforeMessage(TMessage& M) {
    switch (M.Msg) {
        // The bar is never painted natively. Erasing reports success without doing anything, since
        // Draw covers every pixel.
        case WM_PAINT: HandlePaintMessage(*this, M); return false;
        case WM_ERASEBKGND: M.Result = 1; return false;
        default: return TSkinControl::BeforeMessage(M);
    }
}

namespace {

// Frame k (1 lowered, 2 raised, 3 none) around R.
void StatusEdge(TSkinData& Data, TCanvas& C, const TRect& R, int K) {
    // The skin's edge bitmap is cut as a three-frame nine-grid and frame K is used. Without it,
    // plain 3D lines are drawn, and K = 3 draws nothing.
    TDataSkinObject* P = Data.StatusBarEdges.get();
    if (P && P->Bitmap && !P->Bitmap->Empty()) {
        auto F = RenderNineGridFrame(R, *P->Bitmap, P->Margins(), /*Vertical=*/false, P->Tile != 0, 3, K);
        if (F && !F->Empty()) BitBlt(C.Handle(), R.left, R.top, R.Width(), R.Height(), F->Canvas().Handle(), 0, 0,
                                     SRCCOPY);
        return;
    }
    TRect X = R;
    if (K == 1) Frame3D(C, X, clBtnShadow, clBtnHighlight, 1);
    if (K == 2) Frame3D(C, X, clBtnHighlight, clBtnShadow, 1);
}

}  // namespace

void TSkinStatusBar::Draw(HDC Dc, const TRect& R) {
    auto* Bar = dynamic_cast<TCustomStatusBar*>(Control);
    if (!Bar || !SkinData || R.Width() <= 0 || R.Height() <= 0) return;
    // Everything is drawn into Work first and reaches the screen in a single copy at the end.
    TBitmap Work(R.Width(), R.Height());
    TCanvas& C = Work.Canvas();
    TRect All(0, 0, R.Width(), R.Height());
    FillRectColor(C.Handle(), All, SkinData->ColButtonFace);
    C.Font().Assign(Bar->Font());
    // Bold, italic and other styles of the bar's font are dropped.
    C.Font().SetStyle(TFontStyles());
    if (SkinData->StatusBarEdges) C.Font().SetColor(static_cast<TColor>(ColorToRGB(SkinData->StatusBarEdges->NormalColour2)));
    auto Text = [&](const TRect& Where, std::u16string S, UINT Flag) {
        if (S.empty()) S = u" ";
        TRect T = Where;
        T.left += 2;
        T.right -= 2;
        // The colour is put back after each caption, so every panel starts from the skin's text
        // colour.
        TColor Saved = C.Font().Color();
        DrawButtonCaption(*this, C, T, Flag, /*Enabled=*/true, S);
        C.Font().SetColor(Saved);
    };
    static constexpr UINT Flags[] = {0, DT_RIGHT, DT_CENTER};  // taLeftJustify, taRightJustify, taCenter
    // A simple bar, or one with no panels, is drawn as one lowered frame holding simpletext,
    // right-aligned for right-to-left bars.
    if (Bar->SimplePanel() || Bar->Panels().Count() == 0) {
        StatusEdge(*SkinData, C, All, 1);
        Text(All, GetStrPropWide(Bar, "simpletext"), Bar->BiDiMode() == bdRightToLeft ? DT_RIGHT : 0);
    } else {
        int N = Bar->Panels().Count();
        for (int I = 0; I < N; ++I) {
            TStatusPanel* P = Bar->Panels().Items(I);
            RECT Pr;
            // The native control reports each panel's rect, and a panel it cannot report is
            // skipped.
            if (!SendMessageW(Handle, SB_GETRECT, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&Pr))) continue;
            TRect Pt(Pr);
            // Each panel reaches 2 px further right, and the last one reaches the bar's right
            // edge.
            Pt.right += 2;
            if (I == N - 1) Pt.right = All.right;
            // Panels have no reading order of their own: the bar's mirrors them.
            TAlignment A = P->Alignment;
            if (Bar->BiDiMode() == bdRightToLeft && A != taCenter)
                A = A == taLeftJustify ? taRightJustify : taLeftJustify;
            // Raised bevels use frame 2 and lowered ones frame 1. Any other bevel uses 3, which
            // has no edge in the fallback drawing.
            int K = P->Bevel == pbRaised ? 2 : P->Bevel == pbLowered ? 1 : 3;
            StatusEdge(*SkinData, C, Pt, K);
            // Only text panels: the platform's status bar has no owner-drawn panels to hand on.
            if (P->Style == psText) Text(Pt, StringToWideInCodePage(P->Text()), Flags[A]);
        }
    }
    // The grip is frame 5 of the skin's extra images, drawn 1 px in from the bottom-right corner
    // and only when the window has SBARS_SIZEGRIP.
    TDataSkinObject* Grip = SkinData->ExtraImages.get();
    if ((GetWindowLongW(Handle, GWL_STYLE) & SBARS_SIZEGRIP) && Grip && Grip->Bitmap && !Grip->Bitmap->Empty() &&
        Grip->FrameCount > 0) {
        int W = Grip->Bitmap->Width() / Grip->FrameCount, H = Grip->Bitmap->Height();
        DrawStripFrameOnDC(C.Handle(), TRect(All.right - 1 - W, All.bottom - 1 - H, All.right - 1, All.bottom - 1),
                           Grip->FrameCount, 5, *Grip->Bitmap);
    }
    BitBlt(Dc, R.left, R.top, R.Width(), R.Height(), C.Handle(), 0, 0, SRCCOPY);
    // Non-windowed children are drawn over the bar after the copy.
    Bar->PaintControls(Dc);
}
