/*
 * Implements a progress bar that paints itself and a framed panel with gradients, grids, captions
 * and a small dock manager, plus the property tables a form reader uses to set both by name. Every
 * simple setter comes from one macro that ignores an unchanged value and then repaints, realigns
 * or invalidates. Both controls can attach to a frame controller, which pushes style, sides and
 * colours into them through UpdateFrame, filtered by FNotifications; a free notification clears
 * the pointer when the controller goes away. Progress flows from TotalParts and PartsComplete into
 * Percent, which fires OnChange and then repaints. The panel's docking keeps FDockClients and
 * FDockRects index-parallel: AlignControls fills the rects, and DockRect, CloseGlyphRect and
 * DrawGrabbers read them.
 */
#include "controls/extra/gp_controls.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/classlib/formload.h"
#include "platform/classlib/forms.h"
#include "platform/gdi/gdi_scope.h"

// ---- Progress bar ---------------------------------------------------------------------
TGpCustomProgressBar::TGpCustomProgressBar(TComponent* AOwner) : TGraphicControl(AOwner) {
    // Declares that the control covers its whole area; PaintBar backs this by first filling the
    // full rectangle with the border colour.
    ControlStyle.Include(csOpaque);
    // The font colour starts equal to the bar colour, and SetBarColor keeps the two in step.
    Font().SetColor(FBarColor);
    // Inside the constructor this resolves to this class's SetBounds, so the orientation is set at
    // once: 200 wide by 24 high gives orHorizontal.
    SetBounds(0, 0, 200, 24);
}

TGpCustomProgressBar::~TGpCustomProgressBar() {
    // Detaches so the controller keeps no pointer to this control once it is destroyed.
    if (FFrameController) FFrameController->DetachControl(this);
}

void TGpCustomProgressBar::Changed() {
    // An unparented bar has no surface to draw on, so it is only repainted once it has a parent.
    if (Parent()) Repaint();
}

// Every generated setter returns early on an equal value, so setting the same value again causes
// no repaint or realign. After is a statement that runs only after the field has changed.
#define GP_SETTER(Class, Name, Type, Field, After) \
    void Class::Set##Name(Type Value) {            \
        if (Value == Field) return;                \
        Field = Value;                             \
        After;                                     \
    }

// Most progress bar setters call Changed, which repaints at once. FlatColor, FlatColorAdjustment
// and ThemeAware only call Invalidate, which defers the paint.
GP_SETTER(TGpCustomProgressBar, BackColor, TColor, FBackColor, Changed())
GP_SETTER(TGpCustomProgressBar, BackColorStop, TColor, FBackColorStop, Changed())
GP_SETTER(TGpCustomProgressBar, BarColorStop, TColor, FBarColorStop, Changed())
GP_SETTER(TGpCustomProgressBar, BevelWidth, int, FBevelWidth, Changed())
GP_SETTER(TGpCustomProgressBar, BorderColor, TColor, FBorderColor, Changed())
GP_SETTER(TGpCustomProgressBar, BorderInner, TFrameStyleEx, FBorderInner, Changed())
GP_SETTER(TGpCustomProgressBar, BorderOuter, TFrameStyleEx, FBorderOuter, Changed())
GP_SETTER(TGpCustomProgressBar, BorderWidth, int, FBorderWidth, Changed())
GP_SETTER(TGpCustomProgressBar, FlatColor, TColor, FFlatColor, Invalidate())
GP_SETTER(TGpCustomProgressBar, FlatColorAdjustment, int, FFlatColorAdjustment, Invalidate())
GP_SETTER(TGpCustomProgressBar, GradientDirection, TGradientDirection, FGradientDirection, Changed())
GP_SETTER(TGpCustomProgressBar, InteriorOffset, uint8_t, FInteriorOffset, Changed())
GP_SETTER(TGpCustomProgressBar, Orientation, TOrientation, FOrientation, Changed())
GP_SETTER(TGpCustomProgressBar, ShowPercent, bool, FShowPercent, Changed())
GP_SETTER(TGpCustomProgressBar, ThemeAware, bool, FThemeAware, Invalidate())

void TGpCustomProgressBar::SetBarColor(TColor Value) {
    if (Value == FBarColor) return;
    FBarColor = Value;
    // The font colour follows the bar colour. DrawPercentText sets its own colour for each pass
    // anyway.
    Font().SetColor(Value);
    Changed();
}

void TGpCustomProgressBar::SetBarStyle(TBarStyle Value) {
    if (Value == FBarStyle) return;
    FBarStyle = Value;
    // Changing the style overwrites ShowPercent and InteriorOffset. LED hides the text and keeps a
    // one-pixel gap; the other styles show the text with no gap. Set those two properties after
    // BarStyle if their values must stick.
    FShowPercent = Value != bsLED;
    FInteriorOffset = Value == bsLED ? 1 : 0;
    Changed();
}

void TGpCustomProgressBar::SetNumSegments(int Value) {
    // The value is clamped to 1..100, so 0 becomes 1 and 250 becomes 100. This also keeps the L /
    // N division in PaintBar from ever dividing by zero.
    Value = std::clamp(Value, 1, 100);
    if (Value == FNumSegments) return;
    FNumSegments = Value;
    Changed();
}

// Switching controllers detaches from the old one and drops its free notification. Only then does
// it register with the new one, asking for the free notification before attaching.
void TGpCustomProgressBar::SetFrameController(TGpFrameController* Value) {
    if (Value == FFrameController) return;
    if (FFrameController) {
        FFrameController->DetachControl(this);
        FFrameController->RemoveFreeNotification(this);
    }
    FFrameController = Value;
    if (Value) {
        Value->FreeNotification(this);
        Value->AttachControl(this);
    }
}

void TGpCustomProgressBar::Notification(TComponent* AComponent, TOperation Operation) {
    TGraphicControl::Notification(AComponent, Operation);
    // Once the controller is destroyed, the pointer is cleared, so neither the destructor nor a
    // later SetFrameController calls into it.
    if (Operation == opRemove && AComponent == FFrameController) FFrameController = nullptr;
}

// Percent is not clamped and may exceed 100. Painting treats 100 or more as full and caps LED
// segments, but the text shows the raw number. OnChange fires before the repaint.
void TGpCustomProgressBar::SetPercent(uint16_t Value) {
    if (Value == FPercent) return;
    FPercent = Value;
    Change();
    Changed();
}

void TGpCustomProgressBar::Change() {
    if (OnChange) OnChange(this, FPercent);
}

void TGpCustomProgressBar::SetTotalParts(uint32_t Value) {
    // The total is capped at INT32_MAX to match the form table's range.
    Value = std::min<uint32_t>(Value, 2147483647u);
    if (Value == FTotalParts) return;
    FTotalParts = Value;
    // Outside loading, a new total restarts progress at zero. While loading, the streamed
    // PartsComplete and Percent are kept.
    if (!ComponentState().Contains(csLoading)) {
        FPartsComplete = 0;
        SetPercent(0);
    }
}

void TGpCustomProgressBar::SetPartsComplete(uint32_t Value) {
    if (Value == FPartsComplete) return;
    // The value is clamped to the total, so with a total of 0 any value becomes 0.
    if (Value > FTotalParts) Value = FTotalParts;
    FPartsComplete = Value;
    // Rounds to the nearest percent. With 1 of 3, 200/3 = 66, then (66+1)/2 = 33; with 2 of 3,
    // 400/3 = 133, then 134/2 = 67. The 64-bit product avoids overflow for counts near 2^31. A
    // zero total, or loading, leaves Percent untouched.
    if (!ComponentState().Contains(csLoading) && FTotalParts != 0)
        SetPercent(static_cast<uint16_t>((uint64_t(Value) * 200 / FTotalParts + 1) / 2));
}

void TGpCustomProgressBar::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    // The shape picks the orientation: 20 by 100 becomes vertical, and a square stays horizontal.
    // Every resize overrides an Orientation set explicitly.
    SetOrientation(Width() < Height() ? orVertical : orHorizontal);
}

void TGpCustomProgressBar::UpdateFrame(TGpFrameController& Controller, int Code) {
    (void)Code;
    // A controller whose frame is hidden changes nothing. The progress bar ignores fcpFrameSides,
    // which only the panel uses.
    if (!Controller.FrameVisible()) return;
    const auto N = FNotifications;
    if (N.Contains(fcpFrameStyle)) SetBorderOuter(Controller.FrameStyle());
    if (N.Contains(fcpFrameColor)) {
        SetFlatColor(Controller.FrameColor());
        // The adjustment is reset so that the controller's frame colour is shown exactly as given.
        SetFlatColorAdjustment(0);
    }
    if (N.Contains(fcpColor)) SetBackColor(Controller.Color());
    if (N.Contains(fcpParentColor)) SetParentColor(Controller.ParentColor());
    // Each setter above already repainted if its value changed; this final Invalidate covers the
    // case where nothing changed.
    Invalidate();
}

TRect TGpCustomProgressBar::FilledPart(const TRect& R) const {
    TRect F = R;
    // A percent of 100 or more returns the whole rectangle, so out-of-range values cannot
    // overdraw.
    if (FPercent >= 100) return F;
    // The fill is rounded to the nearest pixel and grows from the bottom when vertical. Width 101
    // at 50% gives (101*100+100)/200 = 51; width 200 at 33% gives 13300/200 = 66.
    if (FOrientation == orVertical)
        F.top = R.bottom - static_cast<LONG>((int64_t(R.bottom - R.top) * FPercent * 2 + 100) / 200);
    else
        F.right = R.left + static_cast<LONG>((int64_t(R.right - R.left) * FPercent * 2 + 100) / 200);
    return F;
}

// Draws the text twice, clipped once to the filled part and once to the empty part, so text that
// crosses the boundary changes colour exactly at the edge.
void TGpCustomProgressBar::DrawPercentText(TCanvas& C, const TRect& R, const TRect& Filled, TColor FilledText,
                                           TColor EmptyText) {
    char Text[16];
    // Sixteen bytes hold the longest value, "65535%", plus the terminator.
    std::snprintf(Text, sizeof Text, "%u%%", static_cast<unsigned>(FPercent));
    C.Font().Assign(Font());
    C.Brush().SetStyle(bsClear);
    const int X = (R.left + R.right) / 2;
    // With TA_CENTER, X is the horizontal centre. Y centres one line, using the height of "X" as
    // the line height.
    const int Y = R.top + (R.bottom - R.top - C.TextHeight("X")) / 2;
    HDC DC = C.Handle();
    // The old alignment is saved and restored after both passes.
    const UINT OldAlign = SetTextAlign(DC, TA_CENTER | TA_TOP);
    // The empty part: whatever of R is not filled.
    TRect Empty = R;
    if (FOrientation == orVertical)
        Empty.bottom = Filled.top;
    else
        Empty.left = Filled.right;
    // Pass 0 draws in FilledText inside Filled; pass 1 draws in EmptyText inside Empty.
    for (int Pass = 0; Pass < 2; ++Pass) {
        const TRect& Clip = Pass == 0 ? Filled : Empty;
        // An empty part, such as Filled at 0%, is skipped rather than clipped to nothing.
        if (Clip.right <= Clip.left || Clip.bottom <= Clip.top) continue;
        // The clip from one pass must not carry into the next. Filled and Empty do not overlap, so
        // intersecting both would leave nothing to draw.
        const gdi::TSavedDC Saved(DC);
        IntersectClipRect(DC, Clip.left, Clip.top, Clip.right, Clip.bottom);
        C.Font().SetColor(Pass == 0 ? FilledText : EmptyText);
        C.TextOut(X, Y, Text);
    }
    SetTextAlign(DC, OldAlign);
}

void TGpCustomProgressBar::PaintBar(TCanvas& C) {
    TRect R(0, 0, Width(), Height());
    C.Brush().SetStyle(bsSolid);
    C.Brush().SetColor(FBorderColor);
    // The whole rectangle is filled with the border colour first, so every pixel is painted before
    // the frames go on top.
    C.FillRect(R);
    TBorderFrameSetup F;
    F.Outer = FBorderOuter;
    F.Inner = FBorderInner;
    F.ProgressBarMode = true;
    // An unparented bar falls back to clBtnFace, so painting still works off-screen.
    F.ParentColor = Parent() ? Parent()->Color() : clBtnFace;
    F.Color = FBackColor;
    F.FlatColor = FFlatColor;
    F.FlatAdjustment = FFlatColorAdjustment;
    F.Shadow = clBtnShadow;
    F.Highlight = clBtnHighlight;
    F.BorderColor = FBorderColor;
    F.BevelWidth = FBevelWidth;
    F.BorderWidth = FBorderWidth;
    // PaintBorderFrames returns the rectangle left inside the frames, and the bar is drawn there.
    R = PaintBorderFrames(C, R, F);
    if (FInteriorOffset > 0) {
        C.Brush().SetColor(FBackColor);
        // Draws FInteriorOffset one-pixel rings in the background colour, shrinking R by one on
        // each side per ring. Offset 1 on a 100 by 20 interior leaves 98 by 18. The loop stops
        // early if R collapses.
        for (int I = 0; I < FInteriorOffset && R.right > R.left && R.bottom > R.top; ++I) {
            C.FrameRect(R);
            R = TRect(R.left + 1, R.top + 1, R.right - 1, R.bottom - 1);
        }
    }
    // Heavy frames or offsets can leave no interior at all.
    if (R.right <= R.left || R.bottom <= R.top) return;
    C.Brush().SetStyle(bsSolid);
    if (FBarStyle == bsLED) {
        const bool Vertical = FOrientation == orVertical;
        // L is the length along the bar, in pixels.
        const int L = Vertical ? R.bottom - R.top : R.right - R.left;
        int N = FNumSegments;
        int S = L / N;
        // Short bars get at most ten segments. With L = 75 and 20 requested, S becomes 7 and N
        // becomes 10.
        if (L <= 80 && N > 10) {
            S = L / 10;
            N = 10;
        }
        // Whole segments that fit in the leftover are added. L = 90 with 40 requested gives S = 2
        // and 10 pixels left over, so N grows to 45. When S is 0, the loop below draws nothing.
        if (S != 0) N += (L - S * N) / S;
        // M splits the leftover evenly into two margins that centre the run. L = 75, S = 7, N = 10
        // gives M = 2.
        const int M = (L - S * N) / 2;
        C.Pen().SetStyle(psClear);
        C.Brush().SetColor(FBackColor);
        if (Vertical) {
            C.FillRect(TRect(R.left, R.top, R.right, R.top + M));
            C.FillRect(TRect(R.left, R.bottom - M, R.right, R.bottom));
        } else {
            C.FillRect(TRect(R.left, R.top, R.left + M, R.bottom));
            C.FillRect(TRect(R.right - M, R.top, R.right, R.bottom));
        }
        // Never more than N segments lit, whatever the percent.
        const int Lit = static_cast<int>(std::min<int64_t>(int64_t(FPercent) * N / 100, N));
        C.Pen().SetStyle(psSolid);
        // Each segment is outlined with a background-coloured pen, which separates neighbouring
        // segments.
        C.Pen().SetColor(FBackColor);
        // K = 1 is the segment at the start: leftmost when horizontal, bottom when vertical, since
        // Top decreases as K grows. The first Lit segments take the bar colour.
        for (int K = 1; K <= N && S > 0; ++K) {
            C.Brush().SetColor(K <= Lit ? FBarColor : FBackColor);
            if (Vertical) {
                const int Top = R.top + M + (N - K) * S;
                C.Rectangle(R.left, Top, R.right, Top + S);
            } else {
                const int Left = R.left + M + (K - 1) * S;
                C.Rectangle(Left, R.top, Left + S, R.bottom);
            }
        }
        return;
    }
    const TRect Filled = FilledPart(R);
    // Empty is whatever of R lies beyond the filled part, in the direction the bar grows.
    TRect Empty = R;
    if (FOrientation == orVertical)
        Empty.bottom = Filled.top;
    else
        Empty.left = Filled.right;
    if (FBarStyle == bsGradient) {
        DrawGradientRect(C, Filled, FGradientDirection, /*StopColor=*/FBarColorStop, /*StartColor=*/FBarColor);
        DrawGradientRect(C, Empty, FGradientDirection, /*StopColor=*/FBackColorStop, /*StartColor=*/FBackColor);
    } else {
        C.Brush().SetColor(FBarColor);
        // A zero-area part, such as Filled at 0%, is not drawn.
        if (Filled.right > Filled.left && Filled.bottom > Filled.top) C.FillRect(Filled);
        C.Brush().SetColor(FBackColor);
        if (Empty.right > Empty.left && Empty.bottom > Empty.top) C.FillRect(Empty);
    }
    // The text colours are the opposite of the fills beneath them, so the text contrasts on both
    // parts.
    if (FShowPercent) DrawPercentText(C, R, Filled, FBackColor, FBarColor);
}

void TGpCustomProgressBar::Paint() {
    // A zero-sized control has nothing to draw, and no zero-sized bitmap is made.
    if (Width() <= 0 || Height() <= 0) return;
    // Painting goes into an off-screen bitmap that is copied in one Draw, so partly painted frames
    // never show.
    TBitmap Off(Width(), Height(), pf24bit);
    Off.Canvas().Font().Assign(Font());
    PaintBar(Off.Canvas());
    Canvas().Draw(0, 0, Off);
}

// ---- Panel -----------------------------------------------------------------------------
TGpCustomPanel::TGpCustomPanel(TComponent* AOwner) : TCustomPanel(AOwner) {
    // Excluding csSetCaption stops the component's name from being copied into Caption.
    ControlStyle.Exclude(csSetCaption);
    ControlStyle.Include(csOpaque);
    // The base bevels are off, because the frames are drawn by PaintBorderFrames in Paint.
    BevelOuter = bvNone;
    BevelInner = bvNone;
}

TGpCustomPanel::~TGpCustomPanel() {
    if (FFrameController) FFrameController->DetachControl(this);
}

void TGpCustomPanel::Changed(bool Realign, bool TransparentChildren) {
    // Realigning is needed when frame geometry changes, since that moves the client area.
    if (Realign) TWinControl::Realign();
    Invalidate();
    // Transparent children show the panel's background, so they repaint when it changes.
    if (TransparentChildren) InvalidateTransparentChildren(*this);
}

// Border style and sides change the client area, so those setters realign. Gradient colours and
// direction also repaint transparent children.
GP_SETTER(TGpCustomPanel, AlignmentVertical, TAlignmentVertical, FAlignmentVertical, Changed())
GP_SETTER(TGpCustomPanel, BorderColor, TColor, FBorderColor, Changed())
GP_SETTER(TGpCustomPanel, BorderInner, TFrameStyleEx, FBorderInner, Changed(true))
GP_SETTER(TGpCustomPanel, BorderOuter, TFrameStyleEx, FBorderOuter, Changed(true))
GP_SETTER(TGpCustomPanel, BorderSides, TSides, FBorderSides, Changed(true))
GP_SETTER(TGpCustomPanel, BorderHighlight, TColor, FBorderHighlight, Changed())
GP_SETTER(TGpCustomPanel, BorderShadow, TColor, FBorderShadow, Changed())
GP_SETTER(TGpCustomPanel, FlatColor, TColor, FFlatColor, Changed())
GP_SETTER(TGpCustomPanel, FlatColorAdjustment, int, FFlatColorAdjustment, Changed())
GP_SETTER(TGpCustomPanel, GradientColorStyle, TGpGradientColorStyle, FGradientColorStyle, Changed())
GP_SETTER(TGpCustomPanel, GradientColorStart, TColor, FGradientColorStart, Changed(false, true))
GP_SETTER(TGpCustomPanel, GradientColorStop, TColor, FGradientColorStop, Changed(false, true))
GP_SETTER(TGpCustomPanel, GradientDirection, TGradientDirection, FGradientDirection, Changed(false, true))
GP_SETTER(TGpCustomPanel, GridColor, TColor, FGridColor, Changed())
GP_SETTER(TGpCustomPanel, GridStyle, TGpGridStyle, FGridStyle, Changed())
GP_SETTER(TGpCustomPanel, GridXSize, int, FGridXSize, Changed())
GP_SETTER(TGpCustomPanel, GridYSize, int, FGridYSize, Changed())
GP_SETTER(TGpCustomPanel, PaintClientArea, bool, FPaintClientArea, Changed())
GP_SETTER(TGpCustomPanel, ShowGrid, bool, FShowGrid, Changed())
GP_SETTER(TGpCustomPanel, TextMargin, int, FTextMargin, Changed())
GP_SETTER(TGpCustomPanel, TextMarginVertical, int, FTextMarginVertical, Changed())
GP_SETTER(TGpCustomPanel, WordWrap, bool, FWordWrap, Changed())
GP_SETTER(TGpCustomPanel, VisualStyle, TGpVisualStyle, FVisualStyle, Changed())

void TGpCustomPanel::SetTransparent(bool Value) {
    if (Value == FTransparent) return;
    FTransparent = Value;
    // Opacity follows Transparent. Children are invalidated because what shows through behind them
    // changes.
    if (Value)
        ControlStyle.Exclude(csOpaque);
    else
        ControlStyle.Include(csOpaque);
    Invalidate();
    for (int I = 0; I < ControlCount(); ++I) Controls(I)->Invalidate();
}

// Follows the same detach, then attach, order as the progress bar.
void TGpCustomPanel::SetFrameController(TGpFrameController* Value) {
    if (Value == FFrameController) return;
    if (FFrameController) {
        FFrameController->DetachControl(this);
        FFrameController->RemoveFreeNotification(this);
    }
    FFrameController = Value;
    if (Value) {
        Value->FreeNotification(this);
        Value->AttachControl(this);
    }
}

void TGpCustomPanel::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomPanel::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FFrameController) FFrameController = nullptr;
    // If the departing component is a dock client it is erased, and FDockRects is cleared because
    // the indexes shift. The rects are rebuilt at the next AlignControls; until then DrawGrabbers
    // draws nothing.
    if (Operation == opRemove) {
        // A dock client going away gives its room back.
        const auto It = std::find(FDockClients.begin(), FDockClients.end(), AComponent);
        if (It != FDockClients.end()) {
            FDockRects.clear();
            FDockClients.erase(It);
        }
    }
}

void TGpCustomPanel::UpdateFrame(TGpFrameController& Controller, int Code) {
    (void)Code;
    if (!Controller.FrameVisible()) return;
    const auto N = FNotifications;
    if (N.Contains(fcpFrameStyle)) SetBorderOuter(Controller.FrameStyle());
    // Unlike the progress bar, the panel also takes the frame sides.
    if (N.Contains(fcpFrameSides)) SetBorderSides(Controller.FrameSides());
    if (N.Contains(fcpFrameColor)) {
        SetFlatColor(Controller.FrameColor());
        SetFlatColorAdjustment(0);
    }
    if (N.Contains(fcpColor)) SetColor(Controller.Color());
    if (N.Contains(fcpParentColor)) SetParentColor(Controller.ParentColor());
    // Highlight and shadow are derived after both colour steps, so they come from the panel's
    // final colour.
    if (N.Contains(fcpColor)) {
        SetBorderHighlight(LightenColor(Color(), 100));
        SetBorderShadow(DarkenColor(Color(), 50));
    }
    Invalidate();
}

// Shrinks R by BorderWidth when asked, then by the combined width of both frames on each side in
// FBorderSides. With BorderWidth 2 and frames totalling 3 on all sides, (0,0,100,50) becomes
// (5,5,95,45).
TRect TGpCustomPanel::AdjustBorderRect(TRect R, bool IncludeBorderWidth) const {
    if (IncludeBorderWidth) R = TRect(R.left + BorderWidth, R.top + BorderWidth, R.right - BorderWidth,
                                      R.bottom - BorderWidth);
    const int W = FrameStyleWidth(FBorderOuter, BevelWidth) + FrameStyleWidth(FBorderInner, BevelWidth);
    if (FBorderSides.Contains(sdLeft)) R.left += W;
    if (FBorderSides.Contains(sdTop)) R.top += W;
    if (FBorderSides.Contains(sdRight)) R.right -= W;
    if (FBorderSides.Contains(sdBottom)) R.bottom -= W;
    return R;
}

TRect TGpCustomPanel::ClientRect() {
    TRect R = AdjustBorderRect(GetPanelRect(), /*IncludeBorderWidth=*/true);
    // A panel smaller than its frames gets an empty client rectangle rather than an inverted one.
    R.right = std::max(R.left, R.right);
    R.bottom = std::max(R.top, R.bottom);
    return R;
}

void TGpCustomPanel::AlignControls(TControl* AControl, TRect& Rect) {
    // Unlike ClientRect, the alignment area excludes only the frames, not BorderWidth.
    Rect = AdjustBorderRect(GetPanelRect(), /*IncludeBorderWidth=*/false);
    if (!UsesDockManager()) {
        TCustomPanel::AlignControls(AControl, Rect);
        return;
    }
    // The visible dock clients share the room in equal parts.
    std::vector<TWinControl*> Shown;
    for (TWinControl* C : FDockClients)
        if (C->Visible()) Shown.push_back(C);
    // FDockRects is sized to all clients, so hidden ones keep an empty rect and the indexes stay
    // parallel to FDockClients.
    FDockRects.assign(FDockClients.size(), TRect());
    const int N = static_cast<int>(Shown.size());
    const bool Across = GrabbersOnLeft();
    for (int I = 0; I < N; ++I) {
        TRect D = Rect;
        if (Across) {
            // Each edge is an integer share of the whole, so there are no gaps. Width 100 split
            // three ways gives 0..33, 33..66 and 66..100.
            D.left = Rect.left + Rect.Width() * I / N;
            D.right = Rect.left + Rect.Width() * (I + 1) / N;
        } else {
            D.top = Rect.top + Rect.Height() * I / N;
            D.bottom = Rect.top + Rect.Height() * (I + 1) / N;
        }
        // The rect is stored at the client's index in the full list, not at its index among the
        // shown clients.
        const auto Index = std::find(FDockClients.begin(), FDockClients.end(), Shown[I]) - FDockClients.begin();
        FDockRects[static_cast<size_t>(Index)] = D;
        // A 14-pixel grabber strip is reserved on the left or top, the same size DrawGrabbers
        // paints. max keeps narrow slots from getting a negative size.
        if (Across)
            Shown[I]->SetBounds(D.left + 14, D.top, std::max<int>(0, D.Width() - 14), D.Height());
        else
            Shown[I]->SetBounds(D.left, D.top + 14, D.Width(), std::max<int>(0, D.Height() - 14));
    }
}

void TGpCustomPanel::DockClient(TWinControl* Client) {
    // A null client, or a panel that is not a dock site, is ignored.
    if (!Client || !DockSite) return;
    // Grabbers and clients repaint without flicker from here on.
    if (UseDockManager) DoubleBuffered = true;
    // A client is listed only once, but docking it again still reparents it and shows it.
    if (std::find(FDockClients.begin(), FDockClients.end(), Client) == FDockClients.end())
        FDockClients.push_back(Client);
    // The free notification lets Notification drop the client from the list when it is destroyed.
    Client->FreeNotification(this);
    Client->SetAlign(alNone);
    Client->SetParent(this);
    Client->SetVisible(true);
    TWinControl::Realign();
    Invalidate();
}

void TGpCustomPanel::CloseDockClient(TWinControl* Client) {
    if (std::find(FDockClients.begin(), FDockClients.end(), Client) == FDockClients.end()) return;
    // Closing only hides the client. It stays listed with an empty rect, and DockClient can show
    // it again.
    Client->SetVisible(false);
    TWinControl::Realign();
    Invalidate();
}

TRect TGpCustomPanel::DockRect(TWinControl* Client) {
    const auto It = std::find(FDockClients.begin(), FDockClients.end(), Client);
    if (It == FDockClients.end() || !Client->Visible()) return TRect();
    // Realigning first brings FDockRects up to date, for example after Notification cleared it.
    TWinControl::Realign();
    const auto Index = static_cast<size_t>(It - FDockClients.begin());
    // The bound check covers the case where AlignControls took the base path and left FDockRects
    // short.
    return Index < FDockRects.size() ? FDockRects[Index] : TRect();
}

TRect TGpCustomPanel::CloseGlyphRect(TWinControl* Client) {
    const TRect D = DockRect(Client);
    // An empty dock rect is passed through unchanged.
    if (D.Width() <= 0) return D;
    // Left grabbers get an 11 by 11 box at the top left; top grabbers get a 13 by 11 box at the
    // top right. Each call realigns through DockRect.
    return GrabbersOnLeft() ? TRect(D.left + 1, D.top + 1, D.left + 12, D.top + 12)
                            : TRect(D.right - 15, D.top + 1, D.right - 2, D.top + 12);
}

void TGpCustomPanel::DrawGrabbers(TCanvas& C) {
    const bool Left = GrabbersOnLeft();
    // Stops at the shorter vector, so clients whose rects were cleared are skipped.
    for (size_t I = 0; I < FDockClients.size() && I < FDockRects.size(); ++I) {
        TWinControl* Client = FDockClients[I];
        if (!Client->Visible()) continue;
        const TRect D = FDockRects[I];
        // G is the 14-pixel strip that AlignControls left free of the client.
        const TRect G = Left ? TRect(D.left, D.top, D.left + 14, D.bottom) : TRect(D.left, D.top, D.right, D.top + 14);
        if (!ShowDockClientCaptions) {
            // The plain grabber: two raised bars along the side.
            for (int K = 0; K < 2; ++K) {
                // Two 3-pixel bars, 4 pixels apart: at offsets 3..6 and 7..10 across the strip.
                const TRect Bar = Left ? TRect(G.left + 3 + K * 4, G.top + 2, G.left + 6 + K * 4, G.bottom - 2)
                                       : TRect(G.left + 2, G.top + 3 + K * 4, G.right - 2, G.top + 6 + K * 4);
                DrawFrameSides(C, Bar, clBtnHighlight, clBtnShadow, AllSides());
            }
            continue;
        }
        // The grabber of the focused client uses the active caption colours.
        const bool Active = Client->Focused();
        C.Brush().SetStyle(bsSolid);
        C.Brush().SetColor(Active ? clActiveCaption : clInactiveCaption);
        C.FillRect(G);
        C.Font().SetName("Verdana");
        C.Font().SetSize(8);
        C.Font().SetStyle({});
        C.Font().SetColor(Active ? clCaptionText : clInactiveCaptionText);
        C.Brush().SetStyle(bsClear);
        const std::string Caption = Client->Caption();
        HDC DC = C.Handle();
        if (Left) {
            // The font is rotated by 90 degrees so the caption runs bottom to top along the left
            // strip.
            const gdi::TOwnedObject Rotated(CreateRotatedFontHandle(C.Font(), 90));
            const gdi::TSelected RotatedIn(DC, Rotated.Get());
            const UINT OldAlign = SetTextAlign(DC, TA_BASELINE | TA_LEFT);
            SetBkMode(DC, TRANSPARENT);
            SetTextColor(DC, static_cast<COLORREF>(ColorToRGB(C.Font().Color())));
            {
                const gdi::TSavedDC Saved(DC);
                // The clip starts 14 pixels below the top, leaving the close glyph box at the top
                // free of text.
                IntersectClipRect(DC, G.left, G.top + 14, G.right, G.bottom);
                TextOutA(DC, G.right - 2, G.bottom - 3, Caption.c_str(), static_cast<int>(Caption.size()));
            }
            SetTextAlign(DC, OldAlign);
        } else {
            const gdi::TSavedDC Saved(DC);
            // The clip ends 16 pixels short of the right edge, keeping the caption clear of the
            // close glyph box there.
            IntersectClipRect(DC, G.left, G.top, G.right - 16, G.bottom);
            C.TextOut(G.left + 2, G.top, Caption);
        }
        // The close glyph: an x across its box (no symbol font here).
        const TRect X = CloseGlyphRect(Client);
        C.Pen().SetStyle(psSolid);
        C.Pen().SetColor(C.Font().Color());
        // For an 11 by 11 box, Side is 7 and the cross starts (11-7)/2 = 2 pixels in.
        const int Side = std::min(X.Width(), X.Height()) - 4;
        const int X0 = X.left + (X.Width() - Side) / 2, Y0 = X.top + (X.Height() - Side) / 2;
        C.MoveTo(X0, Y0);
        C.LineTo(X0 + Side, Y0 + Side);
        // The second stroke is shifted one pixel left at both ends, so that with LineTo leaving
        // out its end point the two diagonals cover mirrored columns.
        C.MoveTo(X0 + Side - 1, Y0);
        C.LineTo(X0 - 1, Y0 + Side);
    }
}

void TGpCustomPanel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // Bottom and right aligned panels keep their outer edge where it is.
    if (Align() == alBottom && AHeight != Height() && !ComponentState().Contains(csLoading))
        ATop = Top() + Height() - AHeight;
    if (Align() == alRight && AWidth != Width() && !ComponentState().Contains(csLoading))
        ALeft = Left() + Width() - AWidth;
    TCustomPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TGpCustomPanel::GetGradientColors(TColor& Start, TColor& Stop) const {
    // The custom style uses the panel's own colours; any other style takes its colours from
    // GetGradientColorsForStyle.
    if (FGradientColorStyle == gcsCustom) {
        Start = FGradientColorStart;
        Stop = FGradientColorStop;
    } else {
        GetGradientColorsForStyle(FGradientColorStyle, Start, Stop);
    }
}

void TGpCustomPanel::GetFlatColors(TColor& C, int& Adjustment) const {
    // A gradient panel with a named colour style takes its frame colour from that style, with no
    // adjustment.
    if (FVisualStyle == vsGradient && FGradientColorStyle != gcsCustom) {
        C = GetGradientFrameColorForStyle(FGradientColorStyle);
        Adjustment = 0;
    } else {
        C = FFlatColor;
        Adjustment = FFlatColorAdjustment;
    }
}

void TGpCustomPanel::EnabledChanged() {
    // When disabling, every child's state is recorded before any child is disabled, so the
    // recorded values are their own.
    if (!Enabled()) {
        FEnabledStates.clear();
        for (int I = 0; I < ControlCount(); ++I) FEnabledStates.emplace_back(Controls(I), Controls(I)->Enabled());
        for (int I = 0; I < ControlCount(); ++I) Controls(I)->SetEnabled(false);
    } else {
        for (int I = 0; I < ControlCount(); ++I) {
            TControl* C = Controls(I);
            auto It = std::find_if(FEnabledStates.begin(), FEnabledStates.end(),
                                   [C](const auto& P) { return P.first == C; });
            // Children with no record, such as those added while the panel was disabled, are
            // enabled. The others get back their recorded state.
            C->SetEnabled(It == FEnabledStates.end() || It->second);
        }
        FEnabledStates.clear();
    }
    TCustomPanel::EnabledChanged();
    Repaint();
}

void TGpCustomPanel::WndProc(TMessage& M) {
    switch (M.Msg) {
        case WM_ERASEBKGND:
            // The buffered paint sends this message with both parameters set to the memory DC. Any
            // other erase request goes to the base handler.
            if (DoubleBuffered && M.WParam != static_cast<WPARAM>(M.LParam)) break;  // erased in memory instead
            if (FTransparent && FPaintClientArea) {
                // A transparent panel copies its parent's image into the DC and reports the
                // background as erased, bypassing the base handler.
                PaintParentIntoDC(*this, reinterpret_cast<HDC>(M.WParam), /*InvalidateParent=*/true);
                M.Result = 1;
                return;
            }
            break;
        case WM_WINDOWPOSCHANGING:
            // The size before the move is recorded so WM_WINDOWPOSCHANGED can repaint only the
            // strips that changed.
            if (HandleAllocated()) {
                RECT W;
                GetWindowRect(Handle(), &W);
                FOldWidth = W.right - W.left;
                FOldHeight = W.bottom - W.top;
            }
            break;
        case WM_WINDOWPOSCHANGED:
            if (const auto* P = reinterpret_cast<const WINDOWPOS*>(M.LParam); P && HandleAllocated()) {
                // A full repaint is needed when asked for, when a caption may need re-centring, or
                // when no old size has been recorded yet.
                if (FullRepaint || !Caption().empty() || FOldWidth < 0) {
                    Invalidate();
                } else {
                    // The window shows the newly uncovered part itself; the old
                    // frame's strips become interior.
                    const TRect In = AdjustBorderRect(TRect(0, 0, FOldWidth, FOldHeight), /*IncludeBorderWidth=*/true);
                    if (P->cx != FOldWidth) {
                        const RECT R{In.right - 1, 0, FOldWidth, FOldHeight};
                        InvalidateRect(Handle(), &R, TRUE);
                    }
                    if (P->cy != FOldHeight) {
                        const RECT R{0, In.bottom - 1, FOldWidth, FOldHeight};
                        InvalidateRect(Handle(), &R, TRUE);
                    }
                }
            }
            break;
        case WM_COMMAND:
        case WM_MOUSEACTIVATE:
            // The active client's grabber colours may change.
            if (UsesDockManager()) Invalidate();
            break;
        case WM_THEMECHANGED:
            TCustomPanel::WndProc(M);
            // The base handler runs first, then the colour scheme is read again.
            RereadXPColorScheme();
            return;
        case CM_MOUSEENTER:
            TCustomPanel::WndProc(M);
            // OnMouseEnter is not raised at design time, while OnMouseLeave is raised in every
            // state.
            if (!ComponentState().Contains(csDesigning) && OnMouseEnter) OnMouseEnter(this);
            return;
        case CM_MOUSELEAVE:
            TCustomPanel::WndProc(M);
            if (OnMouseLeave) OnMouseLeave(this);
            return;
        default: break;
    }
    TCustomPanel::WndProc(M);
}

void TGpCustomPanel::Paint() {
    TCanvas& C = Canvas();
    TColor FlatC;
    int FlatAdj;
    GetFlatColors(FlatC, FlatAdj);
    TBorderFrameSetup F;
    F.Outer = FBorderOuter;
    F.Inner = FBorderInner;
    F.Sides = FBorderSides;
    F.Transparent = FTransparent;
    F.ParentColor = Parent() ? Parent()->Color() : clBtnFace;
    F.Color = Color();
    F.FlatColor = FlatC;
    F.FlatAdjustment = FlatAdj;
    F.Shadow = FBorderShadow;
    F.Highlight = FBorderHighlight;
    F.BorderColor = FBorderColor;
    F.BevelWidth = BevelWidth;
    F.BorderWidth = BorderWidth;
    // R is the area left inside the frames. Fill, grid, grabbers and caption are all drawn within
    // it.
    const TRect R = PaintBorderFrames(C, GetPanelRect(), F);
    // A transparent panel, or one with PaintClientArea off, leaves the interior to whatever
    // PaintParentIntoDC or the parent drew.
    if (!FTransparent && FPaintClientArea && R.right > R.left && R.bottom > R.top) {
        if (FVisualStyle == vsGradient) {
            TColor Start, Stop;
            GetGradientColors(Start, Stop);
            DrawGradientRect(C, R, FGradientDirection, /*StopColor=*/Stop, /*StartColor=*/Start);
        } else {
            C.Brush().SetStyle(bsSolid);
            C.Brush().SetColor(Color());
            C.FillRect(R);
        }
    }
    // The grid is drawn even on transparent panels.
    if (FShowGrid) DrawGrid(C, R);
    C.Brush().SetStyle(bsClear);
    // In dock mode the grabbers replace the caption. OnPaint runs last in both paths, so user
    // drawing lands on top.
    if (UsesDockManager()) {
        DrawGrabbers(C);
        if (OnPaint) OnPaint(this);
        return;
    }
    DrawCaption(C, R);
    if (OnPaint) OnPaint(this);
}

void TGpCustomPanel::DrawCaption(TCanvas& C, TRect R) {
    const std::string Text = Caption();
    if (Text.empty()) return;
    C.Font().Assign(Font());
    // The margins inset the text area; negative margins enlarge it.
    R = TRect(R.left + FTextMargin, R.top + FTextMarginVertical, R.right - FTextMargin, R.bottom - FTextMarginVertical);
    UINT Flags = DT_EXPANDTABS | DT_VCENTER | (FWordWrap ? DT_WORDBREAK : 0);
    Flags |= Alignment == taLeftJustify ? DT_LEFT : Alignment == taRightJustify ? DT_RIGHT : DT_CENTER;
    HDC DC = C.Handle();
    RECT Calc = R;
    // The text is measured into a copy first, so R itself can be placed afterwards according to
    // the vertical alignment.
    DrawTextA(DC, Text.c_str(), -1, &Calc, Flags | DT_CALCRECT);
    const int TextHeight = Calc.bottom - Calc.top;
    switch (FAlignmentVertical) {
        case avTop: R.bottom = std::min<LONG>(R.bottom, R.top + TextHeight); break;
        case avCenter:
            // Centring R from top 0 to bottom 100 around a text height of 20 gives 40..60.
            // avBottom would give top = max(0, 100-20-1) = 79.
            R.top = (R.bottom + R.top - TextHeight) / 2;
            R.bottom = std::min<LONG>(R.bottom, R.top + TextHeight);
            break;
        case avBottom: R.top = std::max<LONG>(R.top, R.bottom - TextHeight - 1); break;
    }
    // A disabled panel draws its caption in gray text.
    if (!Enabled()) C.Font().SetColor(clGrayText);
    C.Brush().SetStyle(bsClear);
    DC = C.Handle();
    SetBkMode(DC, TRANSPARENT);
    SetTextColor(DC, static_cast<COLORREF>(ColorToRGB(C.Font().Color())));
    DrawTextA(DC, Text.c_str(), -1, &R, Flags);
}

void TGpCustomPanel::DrawGrid(TCanvas& C, const TRect& R) {
    const int W = R.right - R.left, H = R.bottom - R.top;
    // NX and NY count whole cells. A size of 0 draws no lines on that axis; with dots, it draws no
    // dots at all.
    const int NX = FGridXSize > 0 ? W / FGridXSize : 0;
    const int NY = FGridYSize > 0 ? H / FGridYSize : 0;
    if (FGridStyle == gsDots) {
        for (int I = 1; I <= NX; ++I)
            for (int J = 1; J <= NY; ++J) C.SetPixel(R.left + I * FGridXSize - 1, R.top + J * FGridYSize - 1, FGridColor);
        return;
    }
    for (int I = 1; I <= NX; ++I) {
        const int X = R.left + I * FGridXSize - 1;
        if (FGridStyle == gsSolidLines) {
            C.Pen().SetStyle(psSolid);
            C.Pen().SetColor(FGridColor);
            C.MoveTo(X, R.top);
            C.LineTo(X, R.bottom);
        } else {
            // Dotted lines set every other pixel, starting one pixel in from the edge.
            for (int Y = R.top + 1; Y < R.bottom; Y += 2) C.SetPixel(X, Y, FGridColor);
        }
    }
    for (int J = 1; J <= NY; ++J) {
        const int Y = R.top + J * FGridYSize - 1;
        if (FGridStyle == gsSolidLines) {
            C.Pen().SetStyle(psSolid);
            C.Pen().SetColor(FGridColor);
            C.MoveTo(R.left, Y);
            C.LineTo(R.right, Y);
        } else {
            for (int X = R.left + 1; X < R.right; X += 2) C.SetPixel(X, Y, FGridColor);
        }
    }
}

// ---- Class tables ---------------------------------------------------------------------
namespace {
template <class C>
using TSetter = std::function<void(C&, const TFormValue&, TFormReader&)>;

// These lists map names to enum values by position, so they must follow the order in which the
// enum is declared.
const std::initializer_list<const char*> GradientNames = {
    "gdDiagonalUp",   "gdDiagonalDown",   "gdHorizontalEnd", "gdHorizontalCenter", "gdHorizontalBox",
    "gdVerticalEnd",  "gdVerticalCenter", "gdVerticalBox",   "gdSquareBox",        "gdBigSquareBox"};
const std::initializer_list<const char*> SideNames = {"sdLeft", "sdTop", "sdRight", "sdBottom"};

template <class O>
void DefineColour(TClassInfo& C, const char* Name, void (O::*Set)(TColor)) {
    C.Define<O>(Name, TSetter<O>([Set](O& Obj, const TFormValue& V, TFormReader& R) {
                    (Obj.*Set)(ControlProps::ReadColor(R, V));
                }));
}
template <class O>
void DefineBool(TClassInfo& C, const char* Name, void (O::*Set)(bool)) {
    C.Define<O>(Name, TSetter<O>([Set](O& Obj, const TFormValue& V, TFormReader& R) { (Obj.*Set)(R.Bool(V)); }));
}
template <class O, class T>
void DefineInt(TClassInfo& C, const char* Name, void (O::*Set)(T), int64_t Low, int64_t High) {
    C.Define<O>(Name, TSetter<O>([Set, Name, Low, High](O& Obj, const TFormValue& V, TFormReader& R) {
                    // The value is read as 64 bits, so the inclusive bounds are checked before it
                    // is narrowed to T.
                    const int64_t N = R.Int(V);
                    if (N < Low || N > High) R.Error(std::string(Name) + " is out of range");
                    (Obj.*Set)(static_cast<T>(N));
                }));
}
template <class O, class E>
void DefineEnum(TClassInfo& C, const char* Name, void (O::*Set)(E), std::initializer_list<const char*> Names) {
    // The list's own array ends with this call: keep a copy.
    std::vector<std::string> Kept(Names.begin(), Names.end());
    C.Define<O>(Name, TSetter<O>([Set, Kept](O& Obj, const TFormValue& V, TFormReader& R) {
                    // Matching is case-insensitive and the first match wins. Its index becomes the
                    // enum value.
                    const std::string& Ident = R.Ident(V);
                    for (size_t I = 0; I < Kept.size(); ++I)
                        if (SameText(Ident, Kept[I])) return (Obj.*Set)(static_cast<E>(I));
                    R.Error(R.PropertyPath() + ": invalid value " + Ident);
                }));
}
template <class O>
void DefineFrameController(TClassInfo& C) {
    C.Define<O>("FrameController", TSetter<O>([](O& Obj, const TFormValue& V, TFormReader& R) {
                    R.Reference(V, [&Obj](TComponent* Found) {
                        // The dynamic_cast turns a reference to any other component type into
                        // null, which detaches the current controller.
                        Obj.SetFrameController(dynamic_cast<TGpFrameController*>(Found));
                    });
                }));
    C.Define<O>("FrameControllerNotifications", TSetter<O>([](O& Obj, const TFormValue& V, TFormReader& R) {
                    Obj.SetFrameControllerNotifications(
                        R.Set<TGpFrameControllerPropertyConnection>(V, FrameControllerNotificationNames));
                }));
    // About is accepted and ignored, so forms that store it still load.
    C.Define<O>("About", TSetter<O>([](O&, const TFormValue&, TFormReader&) {}));
}
}  // namespace

TClassInfo& TGpCustomProgressBar::StaticClassInfo() {
    // The custom class registers no creator. TGpProgressBar below supplies one and reaches these
    // properties through its parent pointer.
    static TClassInfo CI("TGpCustomProgressBar", &TGraphicControl::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        using O = TGpCustomProgressBar;
        DefineColour<O>(C, "BackColor", &O::SetBackColor);
        DefineColour<O>(C, "BackColorStop", &O::SetBackColorStop);
        DefineColour<O>(C, "BarColor", &O::SetBarColor);
        DefineColour<O>(C, "BarColorStop", &O::SetBarColorStop);
        DefineEnum<O, TBarStyle>(C, "BarStyle", &O::SetBarStyle, {"bsTraditional", "bsLED", "bsGradient"});
        DefineInt<O, int>(C, "BevelWidth", &O::SetBevelWidth, 1, 1000);
        DefineColour<O>(C, "BorderColor", &O::SetBorderColor);
        DefineEnum<O, TFrameStyleEx>(C, "BorderInner", &O::SetBorderInner, FrameStyleNames);
        DefineEnum<O, TFrameStyleEx>(C, "BorderOuter", &O::SetBorderOuter, FrameStyleNames);
        DefineInt<O, int>(C, "BorderWidth", &O::SetBorderWidth, 0, 1000);
        DefineColour<O>(C, "FlatColor", &O::SetFlatColor);
        DefineInt<O, int>(C, "FlatColorAdjustment", &O::SetFlatColorAdjustment, INT32_MIN, INT32_MAX);
        DefineFrameController<O>(C);
        DefineEnum<O, TGradientDirection>(C, "GradientDirection", &O::SetGradientDirection, GradientNames);
        DefineInt<O, uint8_t>(C, "InteriorOffset", &O::SetInteriorOffset, 0, 255);
        // The NumSegments range matches the clamp in SetNumSegments.
        DefineInt<O, int>(C, "NumSegments", &O::SetNumSegments, 1, 100);
        DefineEnum<O, TOrientation>(C, "Orientation", &O::SetOrientation, {"orHorizontal", "orVertical"});
        // These ranges match the INT32_MAX cap applied in SetTotalParts.
        DefineInt<O, uint32_t>(C, "PartsComplete", &O::SetPartsComplete, 0, 2147483647);
        // Percent allows the full 16-bit range; the painting code caps what it draws.
        DefineInt<O, uint16_t>(C, "Percent", &O::SetPercent, 0, 65535);
        DefineBool<O>(C, "ShowPercent", &O::SetShowPercent);
        DefineBool<O>(C, "ThemeAware", &O::SetThemeAware);
        DefineInt<O, uint32_t>(C, "TotalParts", &O::SetTotalParts, 0, 2147483647);
        C.Define<O>("OnChange", TSetter<O>([](O& Obj, const TFormValue& V, TFormReader& R) {
                        Obj.OnChange = R.Method<TProgressChangeEvent>(V);
                    }));
    });
    return CI;
}

TClassInfo& TGpProgressBar::StaticClassInfo() {
    // The table is built once, on the first call, and chains to the custom class for every
    // property.
    static TClassInfo CI("TGpProgressBar", &TGpCustomProgressBar::StaticClassInfo(), CreateComponentOf<TGpProgressBar>);
    return CI;
}

TClassInfo& TGpCustomPanel::StaticClassInfo() {
    static TClassInfo CI("TGpCustomPanel", &TCustomPanel::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        using O = TGpCustomPanel;
        DefineEnum<O, TAlignmentVertical>(C, "AlignmentVertical", &O::SetAlignmentVertical,
                                          {"avTop", "avCenter", "avBottom"});
        DefineColour<O>(C, "BorderColor", &O::SetBorderColor);
        DefineEnum<O, TFrameStyleEx>(C, "BorderInner", &O::SetBorderInner, FrameStyleNames);
        DefineEnum<O, TFrameStyleEx>(C, "BorderOuter", &O::SetBorderOuter, FrameStyleNames);
        C.Define<O>("BorderSides", TSetter<O>([](O& Obj, const TFormValue& V, TFormReader& R) {
                        // BorderSides is read as a set whose member names are given by SideNames.
                        Obj.SetBorderSides(R.Set<TSide>(V, SideNames));
                    }));
        DefineColour<O>(C, "BorderHighlight", &O::SetBorderHighlight);
        DefineColour<O>(C, "BorderShadow", &O::SetBorderShadow);
        DefineColour<O>(C, "FlatColor", &O::SetFlatColor);
        DefineInt<O, int>(C, "FlatColorAdjustment", &O::SetFlatColorAdjustment, INT32_MIN, INT32_MAX);
        DefineFrameController<O>(C);
        C.Define<O>("FullRepaint", TSetter<O>([](O& Obj, const TFormValue& V, TFormReader& R) {
                        // Fields set directly here trigger no repaint or realign, unlike the
                        // setters.
                        Obj.FullRepaint = R.Bool(V);
                    }));
        DefineEnum<O, TGpGradientColorStyle>(C, "GradientColorStyle", &O::SetGradientColorStyle,
                                             {"gcsSystem", "gcsMSOffice", "gcsCustom"});
        DefineColour<O>(C, "GradientColorStart", &O::SetGradientColorStart);
        DefineColour<O>(C, "GradientColorStop", &O::SetGradientColorStop);
        DefineEnum<O, TGradientDirection>(C, "GradientDirection", &O::SetGradientDirection, GradientNames);
        DefineColour<O>(C, "GridColor", &O::SetGridColor);
        DefineEnum<O, TGpGridStyle>(C, "GridStyle", &O::SetGridStyle, {"gsDots", "gsDottedLines", "gsSolidLines"});
        DefineInt<O, int>(C, "GridXSize", &O::SetGridXSize, 0, 65535);
        DefineInt<O, int>(C, "GridYSize", &O::SetGridYSize, 0, 65535);
        C.Define<O>("Locked", TSetter<O>([](O& Obj, const TFormValue& V, TFormReader& R) { Obj.Locked = R.Bool(V); }));
        DefineBool<O>(C, "PaintClientArea", &O::SetPaintClientArea);
        C.Define<O>("ShowDockClientCaptions", TSetter<O>([](O& Obj, const TFormValue& V, TFormReader& R) {
                        Obj.ShowDockClientCaptions = R.Bool(V);
                    }));
        C.Define<O>("DockSite", TSetter<O>([](O& Obj, const TFormValue& V, TFormReader& R) { Obj.DockSite = R.Bool(V); }));
        C.Define<O>("UseDockManager", TSetter<O>([](O& Obj, const TFormValue& V, TFormReader& R) {
                        Obj.UseDockManager = R.Bool(V);
                    }));
        DefineBool<O>(C, "ShowGrid", &O::SetShowGrid);
        DefineInt<O, int>(C, "TextMargin", &O::SetTextMargin, INT32_MIN, INT32_MAX);
        DefineInt<O, int>(C, "TextMarginVertical", &O::SetTextMarginVertical, INT32_MIN, INT32_MAX);
        DefineBool<O>(C, "Transparent", &O::SetTransparent);
        DefineEnum<O, TGpVisualStyle>(C, "VisualStyle", &O::SetVisualStyle, {"vsClassic", "vsWinXP", "vsGradient"});
        DefineBool<O>(C, "WordWrap", &O::SetWordWrap);
        C.Define<O>("OnMouseEnter", TSetter<O>([](O& Obj, const TFormValue& V, TFormReader& R) {
                        Obj.OnMouseEnter = R.Method<TNotifyEvent>(V);
                    }));
        C.Define<O>("OnMouseLeave", TSetter<O>([](O& Obj, const TFormValue& V, TFormReader& R) {
                        Obj.OnMouseLeave = R.Method<TNotifyEvent>(V);
                    }));
        C.Define<O>("OnPaint", TSetter<O>([](O& Obj, const TFormValue& V, TFormReader& R) {
                        Obj.OnPaint = R.Method<TNotifyEvent>(V);
                    }));
        // Names older forms stored.
        C.Define<O>("FrameSides", TSetter<O>([](O&, const TFormValue& V, TFormReader& R) {
                        // The old FrameSides value is read past and discarded.
                        TGpOldPropReader::SkipSetValue(R, V);
                    }));
        C.Define<O>("ThemeAware", TSetter<O>([](O&, const TFormValue& V, TFormReader& R) {
                        // The panel discards ThemeAware, which only the progress bar still
                        // applies.
                        TGpOldPropReader::SkipBooleanValue(R, V);
                    }));
        C.Define<O>("UseGradients", TSetter<O>([](O& Obj, const TFormValue& V, TFormReader& R) {
                        // Only true selects vsGradient; false leaves VisualStyle as it is.
                        if (R.Bool(V)) Obj.SetVisualStyle(vsGradient);
                    }));
    });
    return CI;
}

TClassInfo& TGpPanel::StaticClassInfo() {
    static TClassInfo CI("TGpPanel", &TGpCustomPanel::StaticClassInfo(), CreateComponentOf<TGpPanel>);
    return CI;
}

void RegisterGpControls() {
    // The frame controller is registered first, then the two concrete classes. The custom classes
    // are reached only through their parent pointers.
    RegisterGpFrameController();
    RegisterClasses({&TGpProgressBar::StaticClassInfo(), &TGpPanel::StaticClassInfo()});
}
