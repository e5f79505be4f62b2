/*
 * Draws tab-style controls from skin bitmaps instead of their own look: tab and page controls,
 * tabs in button style, a tab set, a header row, tab sheets, and a page control from another
 * library that is handed ready-made tab images through its properties. Most classes catch WM_PAINT
 * in BeforeMessage and pass it to HandlePaintMessage, which leads to their Draw. Draw usually
 * builds the tab strip in an offscreen bitmap and copies it to the DC in one BitBlt. Tab counts,
 * focus, texts, image indexes and item rectangles come from the window itself through TCM_ and
 * HDM_ messages. Skin images are copied and turned to fit the control when it is attached or the
 * skin changes, so Draw only picks frame 1 or 2.
 */
#include "skin/skin_tabs.h"

#include "platform/classlib/comctrls.h"
#include "platform/commctl/commctrl.h"
#include "platform/gdi/gdi_scope.h"
#include "platform/rtl/sysutils.h"
#include "skin/skin_bitmaps.h"
#include "skin/skin_control_paint.h"
#include "skin/skin_frames.h"
#include "skin/skin_range_controls.h"

// ---- Tab control ------------------------------------------------------------------------------
TSkinTab::TSkinTab(TComponent* AOwner)
    : TSkinControl(AOwner),
      TabImage(std::make_unique<TBitmap>()),
      PaneImage(std::make_unique<TBitmap>()),
      Work(std::make_unique<TBitmap>(1, 1, pf24bit)) {}

TSkinTab::~TSkinTab() = default;

void TSkinTab::AttachControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas, bool ASetColor) {
    // A second attach is ignored, so the up-down skin and prepared images are not made twice.
    if (Attached) return;
    TSkinControl::AttachControl(ASkinForm, ASkinData, ACanvas, ASetColor);
    // The enabled state is read from the WS_DISABLED style bit of the window, not from the VCL
    // control.
    Enabled = !(GetWindowLongW(Handle, GWL_STYLE) & WS_DISABLED);
    // Close buttons are drawn and hit-tested only for a control whose Tag is 7777, that inherits
    // from TPageControl and whose TabPosition is tpTop, so they only ever appear with Orientation
    // 0.
    CloseButtons = Control && Control->Tag == 7777 && ObjectInheritsFrom(Control, "TPageControl") &&
                   GetEnumPropName(Control, "TabPosition") == "tpTop";
    // Runs after the base attach because PrepareImages reads the style of Handle and the skin data
    // set there.
    PrepareImages();
    FindUpDown();
    Active = true;
    TabsUnicode = IsWindowUnicode(Handle);
}

// Unlike AttachControl this reads focus and caption from the window and does not set CloseButtons.
void TSkinTab::AttachWindow(HWND Window, TSkinData* ASkinData, TControlSkinHost* ASkinForm, TCanvas* ACanvas) {
    if (Attached) return;
    TSkinControl::AttachWindow(Window, ASkinData, ASkinForm, ACanvas);
    Focused = GetFocus() == Handle;
    Enabled = !(GetWindowLongW(Handle, GWL_STYLE) & WS_DISABLED);
    Caption = GetWindowTextWide(Handle);
    PrepareImages();
    FindUpDown();
    Active = true;
    TabsUnicode = IsWindowUnicode(Handle);
}

void TSkinTab::SkinChanged() {
    TSkinControl::SkinChanged();
    PrepareImages();
}

void TSkinTab::PrepareImages() {
    // Orientation is 0 for top, 1 for bottom, 2 for left and 3 for right tabs; TCS_RIGHT shares
    // the TCS_BOTTOM bit, so a vertical control with that bit counts as right.
    auto Style = static_cast<DWORD>(GetWindowLongW(Handle, GWL_STYLE));
    bool Vertical = Style & TCS_VERTICAL, Second = Style & TCS_BOTTOM;
    Orientation = Vertical ? (Second ? 3 : 2) : (Second ? 1 : 0);
    TDataSkinBorder* Tabs = SkinData ? SkinData->Tabs.get() : nullptr;
    // With no tab skin only Orientation is refreshed and the images from the previous skin stay.
    if (!Tabs) return;
    if (HasImage(Tabs)) CopyBitmapInto(*Tabs->Bitmap, *TabImage);
    // Tab style 0 takes the pane from the tab record's second bitmap, style 1 from the separate
    // TabPane record; any other style leaves PaneImage as it was.
    if (Tabs->Style == 0 && Tabs->Bitmap2 && !Tabs->Bitmap2->Empty())
        CopyBitmapInto(*Tabs->Bitmap2, *PaneImage);
    else if (Tabs->Style == 1 && HasImage(SkinData->TabPane.get()))
        CopyBitmapInto(*SkinData->TabPane->Bitmap, *PaneImage);
    // Both images are made 24-bit before they are mirrored or rotated.
    for (TBitmap* B : {TabImage.get(), PaneImage.get()})
        if (!B->Empty()) B->SetPixelFormat(pf24bit);
    // Skin images are made for top tabs: bottom tabs flip both images, while side tabs rotate only
    // the pane, because their tab strip is drawn flat in Work and rotated as a whole at the end of
    // Draw.
    if (Orientation == 1) {
        if (!TabImage->Empty()) MirrorBitmapVertically(*TabImage);
        if (!PaneImage->Empty()) MirrorBitmapVertically(*PaneImage);
    } else if (Orientation == 2 && !PaneImage->Empty()) {
        RotateBitmapLeft(*PaneImage);
    } else if (Orientation == 3 && !PaneImage->Empty()) {
        RotateBitmapRight(*PaneImage);
    }
}

bool TSkinTab::FindUpDown() {
    // Looks only for the first child of the up-down class, the arrow pair a tab control shows when
    // its tabs overflow.
    HWND U = FindWindowExA(Handle, /*hWndChildAfter=*/nullptr, "msctls_updown32", /*lpszWindow=*/nullptr);
    if (!U) return false;
    // The up-down skin is made once and reused on later calls, so calling this from every Draw is
    // cheap.
    if (!UpDown) {
        UpDown = new TSkinUpDown(Owner());
        UpDown->AttachWindow(U, SkinData, SkinForm, Canvas);
    }
    // The visible flag tells Draw whether the arrows' area must be kept out of the strip copy.
    return GetWindowLongW(U, GWL_STYLE) & WS_VISIBLE;
}

bool TSkinTab::BeforeMessage(TMessage& M) {
    if (M.Msg == WM_PAINT) {
        HandlePaintMessage(*this, M);
        // Returning false ends the message here; TSkinTab31 returns true instead so that its
        // control still paints.
        return false;
    }
    if (M.Msg == WM_LBUTTONDOWN && CloseButtons) {
        POINT P = MessagePoint(M);
        // CloseRects holds the boxes from the last Draw, one per tab, with empty boxes for tabs
        // that were skipped, so only drawn buttons can be hit.
        for (size_t I = 0; I < CloseRects.size(); ++I) {
            RECT C = CloseRects[I];
            if (!PtInRect(&C, P)) continue;
            HWND Form = SkinForm ? SkinForm->HostWindow() : nullptr;
            // The host form is asked with SKIN_TABCLOSE (WPARAM the tab window, LPARAM the tab
            // index); a nonzero answer keeps the page, and with no host the answer is 0, so the
            // page goes.
            LRESULT Keep = Form ? SendMessageA(Form, SKIN_TABCLOSE, reinterpret_cast<WPARAM>(Handle),
                                               static_cast<LPARAM>(I))
                                : 0;
            // The tab index is used as the page index, and the page is freed only when it exists
            // in the page control.
            if (Keep == 0)
                if (auto* Pages = dynamic_cast<TPageControl*>(Control); Pages && static_cast<int>(I) < Pages->PageCount())
                    Pages->Pages(static_cast<int>(I))->Free();
            // The click is swallowed even when the page is kept, so the press never selects the
            // tab.
            M.Result = 0;
            return false;
        }
    }
    return TSkinControl::BeforeMessage(M);
}

void TSkinTab::Draw(HDC Dc, const TRect& R) {
    if (!SkinData) return;
    RECT Da = R;
    // With FALSE, TCM_ADJUSTRECT turns the window rectangle into the display area; inflating by 4
    // reaches out to the pane border.
    SendMessageW(Handle, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&Da));
    InflateRect(&Da, 4, 4);
    TRect D(Da);
    // D then moves 1 pixel away from the tab side; for example a display top of 26 becomes 22
    // after the inflate and 23 here.
    switch (Orientation) {
        case 0: D.top += 1; break;
        case 1: D.bottom -= 1; break;
        case 2: D.left += 1; break;
        default: D.right -= 1; break;
    }
    int N = static_cast<int>(SendMessageW(Handle, TCM_GETITEMCOUNT, 0, 0));
    int Focus = static_cast<int>(SendMessageW(Handle, TCM_GETCURFOCUS, 0, 0));
    auto Images = reinterpret_cast<HIMAGELIST>(SendMessageW(Handle, TCM_GETIMAGELIST, 0, 0));
    // CloseRects is rebuilt on each paint with one empty box per tab; a negative count from the
    // message gives an empty list.
    CloseRects.assign(static_cast<size_t>(std::max(N, 0)), TRect());
    TDataSkinBorder* Tabs = SkinData->Tabs.get();
    if (Tabs && !TabImage->Empty()) {
        // S is the band between the control edge and the pane on the tab side, where the strip is
        // copied.
        TRect S = Orientation == 0   ? TRect(R.left, R.top, R.right, D.top)
                  : Orientation == 1 ? TRect(R.left, D.bottom, R.right, R.bottom)
                  : Orientation == 2 ? TRect(R.left, R.top, D.left, R.bottom)
                                     : TRect(D.right, R.top, R.right, R.bottom);
        bool Across = Orientation <= 1;
        // L runs along the tabs and T across them, so for side tabs L is the band's height and
        // Work is still laid out flat.
        int L = Across ? S.Width() : S.Height(), T = Across ? S.Height() : S.Width();
        if (L > 0 && T > 0) {
            Work->SetWidth(L);
            Work->SetHeight(T);
            TCanvas& C = Work->Canvas();
            // The parent's colour fills the band first, so gaps between and after tabs match what
            // lies behind the control.
            FillParentColor(*this, C.Handle(), TRect(0, 0, L, T));
            if (auto F = reinterpret_cast<HFONT>(SendMessageW(Handle, WM_GETFONT, 0, 0))) {
                LOGFONTA Lf{};
                // Only the face name and a nonzero height are taken from the control's font; the
                // canvas keeps its other font settings.
                if (GetObjectA(F, sizeof Lf, &Lf)) {
                    C.Font().SetName(Lf.lfFaceName);
                    if (Lf.lfHeight) C.Font().SetHeight(Lf.lfHeight);
                }
            }
            for (int I = 0; I < N; ++I) {
                char16_t Text[81] = {};
                TCITEMW It{};
                It.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_STATE;
                It.pszText = reinterpret_cast<LPWSTR>(Text);
                // Captions longer than 80 characters are cut, leaving the last element of the
                // 81-element buffer as the terminator.
                It.cchTextMax = 80;
                // Preset to -1 so a tab whose item query fails draws no image.
                It.iImage = -1;
                SendMessageW(Handle, TCM_GETITEMW, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&It));
                RECT Ir;
                // A tab with no rectangle is skipped and its CloseRects box stays empty.
                if (!SendMessageW(Handle, TCM_GETITEMRECT, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&Ir)))
                    continue;
                TRect Tr;
                // Item rectangles are mapped into Work's flat layout; for left tabs with L 150, a
                // tab from y 10 to 60 lands at x 90 to 140 so that the left rotation puts it back
                // at y 10 to 60.
                switch (Orientation) {
                    case 0: Tr = TRect(Ir.left, Ir.top + 1, Ir.right, Ir.bottom + 1); break;
                    case 1: Tr = TRect(Ir.left, Ir.top - D.bottom - 1, Ir.right, Ir.bottom - D.bottom - 1); break;
                    case 2: Tr = TRect(L - Ir.bottom, Ir.left, L - Ir.top, Ir.right); break;
                    default: Tr = TRect(Ir.top - 1, R.right - Ir.right, Ir.bottom - 1, R.right - Ir.left); break;
                }
                // The focused tab (TCM_GETCURFOCUS, not the selection) uses frame 2 of the tab
                // image, every other tab frame 1.
                int Frame = I == Focus ? 2 : 1;
                DrawSkinImage(C.Handle(), Tr, *TabImage, /*Vertical=*/false, Tabs->Tile != 0, Tabs->Trans != 0,
                              Tabs->FrameCount > 0 ? Tabs->FrameCount : 1, Frame, Tabs->Margins());
                if (CloseButtons) {
                    // The close glyph is a 6 by 6 box with a cross, 2 pixels in from the tab's top
                    // right corner; its box is stored in Work coordinates, whose origin is the
                    // strip's top left.
                    int X1 = Tr.right - 8, Y1 = Tr.top + 2, X2 = Tr.right - 2, Y2 = Tr.top + 8;
                    C.Polyline({{X1, Y1}, {X2, Y1}, {X2, Y2}, {X1, Y2}, {X1, Y1}, {X2, Y2}});
                    C.MoveTo(X2, Y1);
                    C.LineTo(X1, Y2);
                    CloseRects[static_cast<size_t>(I)] = TRect(X1, Y1, X2, Y2);
                }
                // Text colour is NormalColour2 on normal tabs and MouseOverColour2 on the focused
                // one.
                C.Font().SetColor(static_cast<TColor>(
                    ColorToRGB(Frame == 1 ? Tabs->NormalColour2 : Tabs->MouseOverColour2)));
                DrawCaptionWithImage(*this, C, Tr, 1, Text, It.iImage, Images);
            }
            // Rotation comes after every tab is drawn, so side captions are written flat and turn
            // with the strip, in the same direction as the pane in PrepareImages.
            if (Orientation == 3) RotateBitmapRight(*Work);
            if (Orientation == 2) RotateBitmapLeft(*Work);
            // The saved DC state undoes the clip exclusion below when Saved leaves scope.
            gdi::TSavedDC Saved(Dc);
            if (FindUpDown() && UpDown) {
                RECT U, Me;
                GetWindowRect(UpDown->Handle, &U);
                GetWindowRect(Handle, &Me);
                // The arrows' window rectangle is made relative to the tab control's window
                // rectangle and cut out of the clip, so the copy does not cover them.
                ExcludeClipRect(Dc, U.left - Me.left, U.top - Me.top, U.right - Me.left, U.bottom - Me.top);
            }
            // After rotation Work's size matches S again, so the copy is 1 to 1.
            BitBlt(Dc, S.left, S.top, S.Width(), S.Height(), Work->Canvas().Handle(), 0, 0, SRCCOPY);
        }
    }
    // The pane is drawn whenever a pane image was prepared, even when the tab strip was not.
    if (!PaneImage->Empty()) {
        try {
            // TabPane margins are used only for a tab style other than 0 with a TabPane record;
            // otherwise fixed margins of 4, 5, 4 and 4 apply.
            TRect M = Tabs && Tabs->Style != 0 && SkinData->TabPane ? SkinData->TabPane->Margins() : TRect(4, 5, 4, 4);
            DrawSkinImage(Dc, D, *PaneImage, /*Vertical=*/false, /*Tile=*/false, /*Transparent=*/false, 1, 1, M);
        } catch (...) {
            // A pane that cannot be drawn leaves the control's own; its children are still painted.
        }
        // With Mode 2 the child controls are painted onto the same DC after the pane.
        if (Mode == 2)
            if (auto* W = dynamic_cast<TWinControl*>(Control)) W->PaintControls(Dc);
    }
}

// ---- Tabs in button style ----------------------------------------------------------------------
bool TSkinTabBtn::BeforeMessage(TMessage& M) {
    if (M.Msg == WM_PAINT) {
        HandlePaintMessage(*this, M);
        return false;
    }
    return TSkinControl::BeforeMessage(M);
}

void TSkinTabBtn::Draw(HDC Dc, const TRect& R) {
    // Without a button skin that has an image nothing is painted, and since WM_PAINT is still
    // consumed, the control shows nothing new.
    if (!SkinData || !SkinData->Button || !HasImage(SkinData->Button.get())) return;
    TDataSkinButton& B = *SkinData->Button;
    // With no VCL control the tabs count as enabled.
    Enabled = !Control || Control->Enabled();
    RECT Da = R;
    SendMessageW(Handle, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&Da));
    InflateRect(&Da, 4, 4);
    // Only a strip above the display area is drawn, from the control's top to 1 pixel below the
    // adjusted top, so this layout assumes tabs on top.
    TRect S(R.left, R.top, R.right, Da.top + 1);
    if (S.Width() <= 0 || S.Height() <= 0) return;
    int N = static_cast<int>(SendMessageW(Handle, TCM_GETITEMCOUNT, 0, 0));
    int Focus = static_cast<int>(SendMessageW(Handle, TCM_GETCURFOCUS, 0, 0));
    auto Images = reinterpret_cast<HIMAGELIST>(SendMessageW(Handle, TCM_GETIMAGELIST, 0, 0));
    TBitmap Strip(S.Width(), S.Height(), pf24bit);
    TCanvas& C = Strip.Canvas();
    // The strip starts filled with the skin's button face colour, not the parent's colour as in
    // TSkinTab.
    FillRectColor(C.Handle(), TRect(0, 0, S.Width(), S.Height()), SkinData->ColButtonFace);
    if (auto F = reinterpret_cast<HFONT>(SendMessageW(Handle, WM_GETFONT, 0, 0))) {
        LOGFONTA Lf{};
        if (GetObjectA(F, sizeof Lf, &Lf)) {
            C.Font().SetName(Lf.lfFaceName);
            if (Lf.lfHeight) C.Font().SetHeight(Lf.lfHeight);
        }
    }
    for (int I = 0; I < N; ++I) {
        char16_t Text[81] = {};
        TCITEMW It{};
        It.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_STATE;
        It.pszText = reinterpret_cast<LPWSTR>(Text);
        It.cchTextMax = 80;
        It.iImage = -1;
        SendMessageW(Handle, TCM_GETITEMW, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&It));
        RECT Ir;
        if (!SendMessageW(Handle, TCM_GETITEMRECT, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&Ir))) continue;
        // Each button sits 1 pixel lower than its item rectangle, like top tabs in TSkinTab.
        TRect Tr(Ir.left, Ir.top + 1, Ir.right, Ir.bottom + 1);
        int Frame = I == Focus ? 2 : 1;
        DrawSkinImage(C.Handle(), Tr, *B.Bitmap, /*Vertical=*/false, B.Tile != 0, B.Trans != 0,
                      B.FrameCount > 0 ? B.FrameCount : 1, Frame, B.Margins());
        // Text is black unless the skin gives a colour for that frame: NormalColour2 for frame 1
        // and PressedColour2 for the focused frame 2.
        C.Font().SetColor(clBlack);
        if (Frame == 1 && B.HasNormalColour2) C.Font().SetColor(B.NormalColour2);
        if (Frame == 2 && B.HasPressedColour2) C.Font().SetColor(B.PressedColour2);
        DrawCaptionWithImage(*this, C, Tr, 1, Text, It.iImage, Images);
    }
    BitBlt(Dc, S.left, S.top, S.Width(), S.Height(), C.Handle(), 0, 0, SRCCOPY);
}

// ---- Tab set ------------------------------------------------------------------------------------
TSkinTab31::TSkinTab31(TComponent* AOwner) : TSkinControl(AOwner), TabImage(std::make_unique<TBitmap>()) {}

TSkinTab31::~TSkinTab31() = default;

void TSkinTab31::AttachControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas, bool) {
    // Attaches to the owner window rather than to a passed control; if the owner is not a
    // TWinControl nothing is attached, and ASetColor is not used.
    if (Attached) return;
    auto* W = dynamic_cast<TWinControl*>(Owner());
    if (!W) return;
    FollowControl(W);
    Handle = W->Handle();
    TSkinControl::AttachWindow(Handle, ASkinData, ASkinForm, ACanvas);
    PrepareImage();
}

void TSkinTab31::PrepareImage() {
    TDataSkinBorder* Tabs = SkinData ? SkinData->Tabs.get() : nullptr;
    if (!HasImage(Tabs)) return;
    CopyBitmapInto(*Tabs->Bitmap, *TabImage);
    // The tab image is made 24-bit and flipped, the same way TSkinTab prepares bottom tabs.
    TabImage->SetPixelFormat(pf24bit);
    MirrorBitmapVertically(*TabImage);
}

void TSkinTab31::SkinChanged() {
    TSkinControl::SkinChanged();
    PrepareImage();
}

bool TSkinTab31::BeforeMessage(TMessage& M) {
    switch (M.Msg) {
        case WM_PAINT:
            // Painted here and, kept as the tab set is drawn, once more after
            // its own painting.
            HandlePaintMessage(*this, M);
            return true;
        // The background is reported as erased without erasing it; Draw covers the whole client
        // rectangle with its own bitmap.
        case WM_ERASEBKGND: M.Result = 1; return false;
        default: return TSkinControl::BeforeMessage(M);
    }
}

void TSkinTab31::Draw(HDC Dc, const TRect& R) {
    TDataSkinBorder* Tabs = SkinData ? SkinData->Tabs.get() : nullptr;
    if (!HasImage(Tabs) || TabImage->Empty() || R.Width() <= 0 || R.Height() <= 0) return;
    // The whole client area is drawn into a fresh bitmap on each paint.
    TBitmap B(R.Width(), R.Height());
    TCanvas& C = B.Canvas();
    FillRectColor(C.Handle(), TRect(0, 0, R.Width(), R.Height()), SkinData->ColButtonFace);
    if (Control) C.Font().Assign(Control->Font());
    // Tab texts, selection, first visible tab and both margins are read by property name, and
    // negative margins and first index count as 0.
    auto* Texts = GetObjectPropByName<TStrings>(Control, "Tabs");
    int Selected = GetIntegerPropValue(Control, "TabIndex");
    int First = std::max(0, GetIntegerPropValue(Control, "FirstIndex"));
    int X = std::max(0, GetIntegerPropValue(Control, "StartMargin"));
    int Available = R.Width() - std::max(0, GetIntegerPropValue(Control, "EndMargin"));
    for (int I = First; Texts && I < Texts->Count(); ++I) {
        std::u16string Text = StringToWideInCodePage(Texts->Get(I));
        // Each tab is its text width plus 9 pixels, measured on the original string while the
        // converted text is drawn.
        int W = C.TextWidth(Texts->Get(I));
        // For example StartMargin 5, EndMargin 10 and width 120 give Available 110: a 40-wide text
        // fills 5 to 54, a following 60-wide one needs up to 123 and is left out, yet a narrower
        // later tab can still appear.
        if (X + W + 9 > Available) continue;  // a tab that does not fit is left out
        TRect Tr(X, 0, X + W + 9, R.Height());
        // The selected tab (TabIndex) uses frame 2, others frame 1.
        int Frame = I == Selected ? 2 : 1;
        DrawSkinImage(C.Handle(), Tr, *TabImage, /*Vertical=*/false, Tabs->Tile != 0, Tabs->Trans != 0,
                      Tabs->FrameCount > 0 ? Tabs->FrameCount : 1, Frame, Tabs->Margins());
        C.Font().SetColor(static_cast<TColor>(ColorToRGB(Frame == 1 ? Tabs->NormalColour2 : Tabs->MouseOverColour2)));
        DrawButtonCaption(*this, C, Tr, DT_CENTER, /*Enabled=*/true, Text);
        X += W + 9;
    }
    BitBlt(Dc, R.left, R.top, R.Width(), R.Height(), C.Handle(), 0, 0, SRCCOPY);
}

// ---- Another library's page control ------------------------------------------------------------
void TSkinAdvPage::AttachControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas,
                                 bool ASetColor) {
    if (Attached) return;
    TSkinControl::AttachControl(ASkinForm, ASkinData, ACanvas, ASetColor);
    HandOverTabImages();
    // The base attach runs first; then the control counts as attached and LifeState becomes 1.
    Attached = true;
    LifeState = 1;
}

void TSkinAdvPage::SkinChanged() { HandOverTabImages(); }

void TSkinAdvPage::HandOverTabImages() {
    TDataSkinBorder* Tabs = SkinData ? SkinData->Tabs.get() : nullptr;
    // Images are handed over only for Variant 4 with a tab skin image and a control.
    if (Variant != 4 || !HasImage(Tabs) || !Control) return;
    const char* Names[2] = {"TabBackGround", "TabBackGroundActive"};
    // Frame 1 goes to TabBackGround and frame 2 to TabBackGroundActive, each rendered as a 100 by
    // 21 nine-grid image from the tab skin.
    for (int F = 1; F <= 2; ++F) {
        auto Image = RenderNineGridFrame(TRect(0, 0, 100, 21), *Tabs->Bitmap, Tabs->Margins(), /*Vertical=*/false,
                                         Tabs->Tile != 0, Tabs->FrameCount > 0 ? Tabs->FrameCount : 1, F);
        if (auto* Target = GetObjectPropByName<TBitmap>(Control, Names[F - 1]); Target && Image) Target->Assign(*Image);
    }
}

void TSkinAdvPage::Detach() {
    // Both tab image properties are cleared with an empty bitmap.
    for (const char* Name : {"TabBackGround", "TabBackGroundActive"})
        if (auto* Target = GetObjectPropByName<TBitmap>(Control, Name)) Target->Assign(TBitmap());
}

bool TSkinAdvPage::FindUpDown() {
    HWND U = FindWindowExA(Handle, /*hWndChildAfter=*/nullptr, "msctls_updown32", /*lpszWindow=*/nullptr);
    if (!U) return false;
    if (!UpDown) {
        UpDown = new TSkinUpDown(Owner());
        UpDown->AttachWindow(U, SkinData, SkinForm, Canvas);
    }
    return GetWindowLongW(U, GWL_STYLE) & WS_VISIBLE;
}

// Draw only makes sure the up-down skin exists.
void TSkinAdvPage::Draw(HDC, const TRect&) { FindUpDown(); }  // the control keeps its own drawing

// ---- Tab sheet --------------------------------------------------------------------------------
bool TSkinTabSheet::BeforeMessage(TMessage& M) {
    // The base handler runs first; if it ends the message, painting and erasing are skipped.
    if (!TSkinControl::BeforeMessage(M)) return false;
    switch (M.Msg) {
        case WM_PAINT:
        // WM_PRINT is drawn like WM_PAINT, so printing into a DC shows the skinned face too.
        case WM_PRINT: HandlePaintMessage(*this, M); return false;
        case WM_ERASEBKGND: {
            RECT R;
            GetClientRect(Handle, &R);
            // The background is filled with the face on the DC given in WParam, and 1 reports it
            // as erased.
            FillFace(*this, reinterpret_cast<HDC>(M.WParam), TRect(R));
            M.Result = 1;
            return false;
        }
        default: return true;
    }
}

void TSkinTabSheet::Draw(HDC Dc, const TRect& R) {
    // The face covers the whole rectangle, then the sheet's child controls are painted on top.
    FillFace(*this, Dc, R);
    if (auto* W = dynamic_cast<TWinControl*>(Control)) W->PaintControls(Dc);
}

// ---- Header ----------------------------------------------------------------------------------
void TSkinHeader::AttachControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas,
                                bool ASetColor) {
    TSkinControl::AttachControl(ASkinForm, ASkinData, ACanvas, ASetColor);
    // -1 means no item is hot.
    HotItem = -1;
}

void TSkinHeader::AttachWindow(HWND Window, TSkinData* ASkinData, TControlSkinHost* ASkinForm, TCanvas* ACanvas) {
    TSkinControl::AttachWindow(Window, ASkinData, ASkinForm, ACanvas);
    HotItem = -1;
}

bool TSkinHeader::BeforeMessage(TMessage& M) {
    switch (M.Msg) {
        case WM_PAINT: HandlePaintMessage(*this, M); return false;
        case WM_ERASEBKGND:
            // Without a header bar skin the default erase runs; with one it is skipped, since Draw
            // covers the whole row.
            if (!SkinData || !HasImage(SkinData->Headerbar.get())) return true;
            M.Result = 1;
            return false;
        default: return TSkinControl::BeforeMessage(M);
    }
}

void TSkinHeader::AfterMessage(TMessage& M) {
    switch (M.Msg) {
        case WM_MOUSEMOVE: {
            POINT P = MessagePoint(M);
            // Hot-testing uses the boxes from the last Draw, shrunk by 3 pixels on each side, so
            // over a divider or past the last item the old hot item stays.
            for (size_t I = 0; I < ItemRects.size(); ++I) {
                RECT R = ItemRects[I];
                if (PtInRect(&R, P) && static_cast<int32_t>(I) != HotItem) {
                    HotItem = static_cast<int32_t>(I);
                    // A redraw happens only when the hot item changes.
                    Redraw();
                }
            }
            // Asks for WM_MOUSELEAVE, which clears the hot item when the pointer leaves.
            TrackMouseLeave(Handle);
            break;
        }
        case WM_MOUSELEAVE:
            HotItem = -1;
            Redraw();
            break;
        default: TSkinControl::AfterMessage(M); break;
    }
}

void TSkinHeader::Draw(HDC Dc, const TRect& R) {
    if (!SkinData || !HasImage(SkinData->Headerbar.get())) return;
    TDataSkinObject& Bar = *SkinData->Headerbar;
    int Frames = Bar.FrameCount > 0 ? Bar.FrameCount : 1;
    Enabled = true;  // header texts are never greyed
    if (R.Width() <= 0 || R.Height() <= 0) return;
    TBitmap Row(R.Width(), R.Height());
    TCanvas& C = Row.Canvas();
    if (auto F = reinterpret_cast<HFONT>(SendMessageW(Handle, WM_GETFONT, 0, 0))) {
        LOGFONTA Lf{};
        if (GetObjectA(F, sizeof Lf, &Lf)) {
            C.Font().SetName(Lf.lfFaceName);
            if (Lf.lfHeight) C.Font().SetHeight(Lf.lfHeight);
        }
    }
    auto Images = reinterpret_cast<HIMAGELIST>(SendMessageW(Handle, HDM_GETIMAGELIST, 0, 0));
    int N = static_cast<int>(SendMessageW(Handle, HDM_GETITEMCOUNT, 0, 0));
    // Boxes are rebuilt on each paint; skipped items keep empty boxes and can never become hot.
    ItemRects.assign(static_cast<size_t>(std::max(N, 0)), TRect());
    int Right = 0;
    for (int I = 0; I < N; ++I) {
        RECT Ir;
        if (!SendMessageW(Handle, HDM_GETITEMRECT, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&Ir))) continue;
        TRect Item(Ir);
        // Items with no width, such as hidden columns, are skipped.
        if (Item.Width() <= 0 || Item.Height() <= 0) continue;
        char16_t Text[201] = {};
        HDITEMW H{};
        H.mask = HDI_TEXT | HDI_FORMAT | HDI_IMAGE;
        H.pszText = reinterpret_cast<LPWSTR>(Text);
        // Header texts are cut at 200 characters.
        H.cchTextMax = 200;
        SendMessageW(Handle, HDM_GETITEMW, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&H));
        // Each item gets its own frame rendered at its size, using frame 2 when it is the hot
        // item.
        auto Frame = RenderNineGridFrame(TRect(0, 0, Item.Width(), Item.Height()), *Bar.Bitmap, Bar.Margins(),
                                         /*Vertical=*/false, Bar.Tile != 0, Frames, I == HotItem ? 2 : 1);
        if (!Frame || Frame->Empty()) continue;
        std::u16string S(Text);
        if (!S.empty()) {
            // An image is drawn when fmt has HDF_IMAGE or bit 0x8000.
            int Image = (H.fmt & (HDF_IMAGE | 0x8000)) ? H.iImage : -1;
            // The low two bits of fmt map HDF_RIGHT (1) to 2, HDF_CENTER (2) to 1 and left to 0
            // for DrawCaptionWithImage.
            int Align = (H.fmt & 3) == 1 ? 2 : (H.fmt & 3) == 2 ? 1 : 0;
            // The item frame gets the font read from the header into the row canvas.
            Frame->Canvas().Font().Assign(C.Font());
            DrawCaptionWithImage(*this, Frame->Canvas(), TRect(0, 0, Item.Width(), Item.Height()), Align, S, Image,
                                 Images);
        }
        BitBlt(C.Handle(), Item.left, Item.top, Item.Width(), Item.Height(), Frame->Canvas().Handle(), 0, 0, SRCCOPY);
        ItemRects[static_cast<size_t>(I)] = TRect(Item.left + 3, Item.top, Item.right - 3, Item.bottom);
        // Right tracks the farthest item edge, to find where the filler starts.
        Right = std::max(Right, static_cast<int>(Item.right));
    }
    // Space after the last item is filled with frame 1; a 300-wide row whose items end at 220 gets
    // an 80-wide piece at x 220.
    if (Right < R.right) {
        auto Rest = RenderNineGridFrame(TRect(0, 0, R.right - Right, R.Height()), *Bar.Bitmap, Bar.Margins(),
                                        /*Vertical=*/false, Bar.Tile != 0, Frames, 1);
        if (Rest && !Rest->Empty())
            BitBlt(C.Handle(), Right, 0, Rest->Width(), Rest->Height(), Rest->Canvas().Handle(), 0, 0, SRCCOPY);
    }
    BitBlt(Dc, R.left, R.top, R.Width(), R.Height(), C.Handle(), 0, 0, SRCCOPY);
}
