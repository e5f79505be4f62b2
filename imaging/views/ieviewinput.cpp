// The single-image view's input: scroll bars, scroll messages, the mouse wheel,
// the mouse machine (zoom, scroll, selection, layers) and keys.
#include <algorithm>
#include <cmath>

#include "imaging/bitmaps/iemisc.h"
#include "imaging/bitmaps/ieutils.h"
#include "imaging/processing/transitions.h"
#include "imaging/views/ieimageview.h"
#include "imaging/views/ieviewmath.h"
#include "platform/classlib/forms.h"
#include "platform/commctl/commctrl.h"

namespace {
// Sign-extends each 16-bit half. Wheel messages carry screen coordinates, which are negative on
// monitors left of or above the primary one: 0xFFF6 becomes -10, not 65526.
int LoWordSigned(LPARAM L) { return static_cast<int16_t>(L & 0xFFFF); }
int HiWordSigned(LPARAM L) { return static_cast<int16_t>((L >> 16) & 0xFFFF); }
// The high bit of GetKeyState is set while the key is down.
bool AltHeld() { return (GetKeyState(VK_MENU) & 0x8000) != 0; }
}  // namespace

// ---- scroll bars ---------------------------------------------------------------------------

void TIEImageView::HideHorzScrollBar() {
    // The shown flag lets repeated hides skip the API call. It is cleared even when there is no
    // window yet.
    if (!FHorzBarShown) return;
    FHorzBarShown = false;
    if (HandleAllocated()) IEShowScrollBar(Handle(), SB_HORZ, FALSE, FFlatScrollBars);
}

void TIEImageView::HideVertScrollBar() {
    if (!FVertBarShown) return;
    FVertBarShown = false;
    if (HandleAllocated()) IEShowScrollBar(Handle(), SB_VERT, FALSE, FFlatScrollBars);
}

// Maps the pixel scroll range onto a fixed 0..65535 bar. Ratio is pixels per bar unit over the
// whole content, which is the visible size plus the largest origin. Example: Draw 800 and Max 1200
// give Ratio 2000/65536 ≈ 0.0305, a page of 26214 units, and a thumb at 19660 for origin 600.
void TIEImageView::SetupScrollBar(int Bar) {
    const bool H = Bar == SB_HORZ;
    const int32_t Max = H ? FMaxX : FMaxY;
    // A maximum below 1 means the image fits, so the bar is hidden instead of being given an empty
    // range.
    if (Max < 1) {
        if (H)
            HideHorzScrollBar();
        else
            HideVertScrollBar();
        return;
    }
    const int32_t Draw = H ? GetDrawWidth() : GetDrawHeight();
    double& Ratio = H ? FScrollRatioX : FScrollRatioY;
    (H ? FHorzBarShown : FVertBarShown) = true;
    Ratio = (Draw + Max) / 65536.0;
    HWND W = Handle();
    IESetScrollRange(W, Bar, 0, 65535, FALSE, FFlatScrollBars);
    IESetScrollPage(W, Bar, TruncI(Draw / Ratio), TRUE, FFlatScrollBars);
    IESetScrollPos(W, Bar, TruncI((H ? FViewX : FViewY) / Ratio), FALSE, FFlatScrollBars);
    IEEnableScrollBar(W, Bar, ESB_ENABLE_BOTH, FFlatScrollBars);
    // Showing comes last, after the range, page and position are all set.
    IEShowScrollBar(W, Bar, TRUE, FFlatScrollBars);
}

void TIEImageView::SetScrollBars(TScrollStyle Value) {
    FScrollBars = Value;
    // Bars the new style excludes are hidden at once; what remains is left to the Update that
    // follows.
    if (Value == ssNone || Value == ssVertical) HideHorzScrollBar();
    if (Value == ssNone || Value == ssHorizontal) HideVertScrollBar();
    Update();
}

void TIEImageView::SetFlatScrollBars(bool Value) {
    if (Value == FFlatScrollBars) return;
    FFlatScrollBars = Value;
    // Without a window only the flag is stored, because SwitchFlatScrollBars needs a handle.
    if (!HandleAllocated()) return;
    SwitchFlatScrollBars(Value);
}

bool TIEImageView::CanScroll() {
    // Refreshes FMaxX and FMaxY as a side effect; later code in the same handler reads them.
    GetMaxViewXY(FMaxX, FMaxY);
    return FMaxX > 0 || FMaxY > 0;
}

// Action 0 ignores the wheel, 1 scrolls and 2 zooms, and nothing happens while FAutoFit is on. A
// positive delta (wheel forward) gives Dir -1, which scrolls toward the origin or zooms out,
// unless InverseDirection flips it.
void TIEImageView::MouseWheelAction(int32_t Delta, int32_t X, int32_t Y, bool Ctrl) {
    const TIEMouseWheelParams& P = MouseWheelParams;
    if (P.Action == 0 || FAutoFit) return;
    int32_t Dir = Delta > 0 ? -1 : 1;
    if (P.InverseDirection) Dir = -Dir;
    if (P.Action == 1) {
        GetMaxViewXY(FMaxX, FMaxY);
        // Scrolls horizontally when Ctrl is held, or when only the width can scroll.
        const bool Horz = Ctrl || (FMaxX > 0 && FMaxY == 0);
        const int32_t Draw = Horz ? GetDrawWidth() : GetDrawHeight();
        const double Factor = Horz ? FZoomFactorX : FZoomFactorY;
        int32_t Step;
        // Variation 1 steps Value percent of the visible size: Value 10 on a 600-pixel height
        // scrolls 60. Variation 0 steps Value times the truncated zoom factor, at least 1: Value 3
        // at factor 4 scrolls 12. Any other variation does nothing.
        if (P.Variation == 1)
            Step = std::max(1, RoundI(Draw * P.Value / 100.0));
        else if (P.Variation == 0)
            Step = P.Value * std::max(1, TruncI(Factor));
        else
            return;
        if (Horz)
            SetViewX(FViewX + Dir * Step);
        else
            SetViewY(FViewY + Dir * Step);
    } else if (P.Action == 2) {
        double NewZoom;
        if (P.Variation == 0)
            NewZoom = FZoomX + Dir * P.Value;
        else if (P.Variation == 1)
            NewZoom = FZoomX + Dir * std::max(1, RoundI(P.Value * FZoomX / 100));
        else
            NewZoom = FZoomX;
        // The zoom handlers may change SelectionBase; it is put back before the zoom is applied.
        const TIESelectionBase Saved = SelectionBase;
        if (NewZoom > FZoomX && OnZoomIn) OnZoomIn(this, NewZoom);
        if (NewZoom < FZoomX && OnZoomOut) OnZoomOut(this, NewZoom);
        SelectionBase = Saved;
        // With ZoomAtCursor, ZoomAt keeps the zoom anchored at the cursor point X, Y; otherwise
        // SetZoom is used.
        if (P.ZoomAtCursor)
            ZoomAt(X, Y, NewZoom, /*Centre=*/false);
        else
            SetZoom(NewZoom);
    }
}

// ---- messages -------------------------------------------------------------------------------

void TIEImageView::WndProc(TMessage& M) {
    switch (M.Msg) {
        case WM_SIZE:
            TIEView::WndProc(M);
            // While FUpdatingNow is set, the resize is treated as part of that update and nothing
            // more is done. Otherwise a running transition stops and the view updates to its new
            // size.
            if (!FUpdatingNow) {
                if (FTransition) FTransition->Stop();
                Update();
            }
            return;
        // Result 0 with no default erase; painting the background is left to the view's own paint.
        case WM_ERASEBKGND: M.Result = 0; return;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            TIEView::WndProc(M);
            Invalidate();
            return;
        case WM_HSCROLL:
        case WM_VSCROLL: {
            TIEView::WndProc(M);
            const bool H = M.Msg == WM_HSCROLL;
            const TIEScrollBarParams& P = H ? HScrollBarParams : VScrollBarParams;
            // A line step is the truncated zoom factor, at least 1: factor 3.7 gives 3, and factor
            // 0.25 gives 1.
            const int32_t Step = std::max(1, TruncI(H ? FZoomFactorX : FZoomFactorY));
            const int32_t Origin = H ? FViewX : FViewY;
            const int32_t Draw = H ? GetDrawWidth() : GetDrawHeight();
            const int32_t Pos = HIWORD(M.WParam);
            GetMaxViewXY(FMaxX, FMaxY);
            int32_t N = Origin;
            switch (LOWORD(M.WParam)) {
                // LineStep -1 moves one Step; any other value moves that many Steps, so LineStep 5
                // at Step 3 moves 15 pixels.
                case SB_LINEUP: N = Origin - (P.LineStep == -1 ? Step : Step * P.LineStep); break;
                case SB_LINEDOWN: N = Origin + (P.LineStep == -1 ? Step : Step * P.LineStep); break;
                // PageStep -1 moves one whole visible width or height.
                case SB_PAGEUP: N = Origin - (P.PageStep == -1 ? Draw : Step * P.PageStep); break;
                case SB_PAGEDOWN: N = Origin + (P.PageStep == -1 ? Draw : Step * P.PageStep); break;
                // Turns bar units back into pixels with the ratio that SetupScrollBar stored:
                // position 32768 at ratio 2000/65536 gives origin 1000.
                case SB_THUMBPOSITION: N = TruncI(Pos * (H ? FScrollRatioX : FScrollRatioY)); break;
                case SB_THUMBTRACK:
                    // Without Tracking the view does not follow the thumb while it is dragged and
                    // waits for SB_THUMBPOSITION.
                    if (!P.Tracking) return;
                    N = TruncI(Pos * (H ? FScrollRatioX : FScrollRatioY));
                    break;
                case SB_TOP: N = 0; break;
                // Goes to the largest origin, read by GetMaxViewXY just above.
                case SB_BOTTOM: N = H ? FMaxX : FMaxY; break;
                default: break;
            }
            if (H)
                SetViewX(N);
            else
                SetViewY(N);
            return;
        }
        case WM_MOUSEWHEEL: {
            TIEView::WndProc(M);
            POINT P{LoWordSigned(M.LParam), HiWordSigned(M.LParam)};
            // Wheel positions arrive in screen coordinates, and ZoomAt needs client coordinates.
            if (HandleAllocated()) ::ScreenToClient(Handle(), &P);
            // HIWORD of WParam is the signed wheel delta, WHEEL_DELTA (120) per notch.
            MouseWheelAction(static_cast<int16_t>(HIWORD(M.WParam)), P.x, P.y,
                             (GetKeyState(VK_CONTROL) & 0x8000) != 0);
            return;
        }
        case WM_LBUTTONDBLCLK:
            TIEView::WndProc(M);
            // A double click closes the polygon being drawn; Shift with multi-select adds it to
            // the existing selection.
            if (FSelectingPolygon && FMouseInteract.Contains(miSelectPolygon))
                ClosePolygon((M.WParam & MK_SHIFT) != 0);
            return;
        case CM_WANTSPECIALKEY: {
            TIEView::WndProc(M);
            bool Handled = false;
            const WORD Key = static_cast<WORD>(M.WParam);
            if (OnSpecialKey) OnSpecialKey(this, Key, Handled);
            // Keys 33 to 40 are VK_PRIOR through VK_DOWN (page, end, home and the arrows). The
            // view claims them, together with any key the handler marked as handled.
            if (Handled || (Key >= 33 && Key <= 40)) M.Result = 1;
            if (Key >= 33 && Key <= 40) {
                WORD K = Key;
                // DoKeyUp gets an empty shift state, so with multi-select on it brings back the
                // user cursor after a Shift-add cursor.
                DoKeyUp(K, TShiftState{});
            }
            return;
        }
        // LParam names the graph that posted the message, which may be gone by now: it is
        // only tested for null, never read (a frame posted just before the graph closed fires).
        case IEM_NEWFRAME:
            if (M.LParam && OnDShowNewFrame) OnDShowNewFrame(this);
            return;
        case IEM_EVENT:
            if (M.LParam && OnDShowEvent) OnDShowEvent(this);
            return;
        // WM_PALETTECHANGED is not handled: the window layer has no palette screens and
        // never sends it.
        default: break;
    }
    TIEView::WndProc(M);
}

// ---- mouse interaction -----------------------------------------------------------------------

void TIEImageView::SetMouseInteract(TIEMouseInteract Value) {
    if (Value == FMouseInteract) return;
    // When the mode changes while a polygon is half drawn, trailing break markers and the last
    // point are dropped, the mask is emptied and the selection is ended, so no open polygon
    // outlives the mode.
    if (FSelectingPolygon && FMouseInteract.Contains(miSelectPolygon)) {
        while (!FPolyPoints.empty() && FPolyPoints.back().x == IESelBreak && FPolyPoints.back().y == IESelBreak)
            FPolyPoints.pop_back();
        if (!FPolyPoints.empty()) FPolyPoints.pop_back();
        FSelectionMask->Empty();
        EndSelect();
        FSelectingPolygon = false;
        FRubberBand = false;
        Invalidate();
    }
    struct Rule {
        TIEMouseInteractItem Added;
        TIEMouseInteract Keep;
    };
    // The rules are tried in table order. The first item that Value turns on, and that was off
    // before, narrows Value to that item's Keep set. Example: going from {miZoom} to {miZoom,
    // miSelect, miSelectPolygon} matches miSelect first and yields {miZoom, miSelect}.
    static const Rule Rules[] = {
        {miScroll, {miZoom, miScroll}},
        {miSelect, {miZoom, miSelect}},
        {miSelectPolygon, {miSelectPolygon}},
        {miSelectCircle, {miZoom, miSelectCircle}},
        {miSelectLasso, {miZoom, miSelectLasso}},
        {miSelectZoom, {miZoom, miSelectZoom}},
        {miZoom, {miZoom, miScroll, miSelect, miSelectCircle, miSelectZoom, miSelectLasso}},
        {miSelectMagicWand, {miSelectMagicWand}},
    };
    TIEMouseInteract Result = Value;
    bool Decided = false;
    for (const Rule& R : Rules)
        if (Value.Contains(R.Added) && !FMouseInteract.Contains(R.Added)) {
            Result = Value * R.Keep;
            Decided = true;
            break;
        }
    // When no table item is newly added, layer moving or resizing drops every other item;
    // otherwise Value is kept as given.
    if (!Decided && (Value.Contains(miMoveLayers) || Value.Contains(miResizeLayers)))
        Result = Value * TIEMouseInteract{miMoveLayers, miResizeLayers};
    FMouseInteract = Result;
}

// Keeps the stored mouse positions on the same image point after the view scrolled by DX, DY
// pixels.
void TIEImageView::ShiftMousePositions(int32_t DX, int32_t DY) {
    FPressX -= DX;
    FPressY -= DY;
    FLastX -= DX;
    FLastY -= DY;
    FPrevX -= DX;
    FPrevY -= DY;
}

// While the cursor is outside the visible image area, scrolls by how far outside it is. It repeats
// until the cursor is back inside, the view stops moving, or 10000 rounds pass. Example: an area
// from x 10 that is 400 wide, with the cursor at x 430, gives DX = 430 - 409 = 21.
void TIEImageView::AutoScroll() {
    if (!HandleAllocated()) return;
    FAutoScrolling = true;
    for (int Guard = 0; Guard < 10000; ++Guard) {
        POINT P;
        GetCursorPos(&P);
        ::ScreenToClient(Handle(), &P);
        int32_t DX = 0, DY = 0;
        if (P.x < FOffsetX) DX = P.x - FOffsetX;
        if (P.x > FOffsetX + FVisibleWidth - 1) DX = P.x - (FOffsetX + FVisibleWidth - 1);
        if (P.y < FOffsetY) DY = P.y - FOffsetY;
        if (P.y > FOffsetY + FVisibleHeight - 1) DY = P.y - (FOffsetY + FVisibleHeight - 1);
        if (DX == 0 && DY == 0) break;
        const int32_t OX = FViewX, OY = FViewY;
        ScrollTo(FViewX + DX, FViewY + DY);
        // At an edge ScrollTo leaves the origin unchanged, which ends the loop.
        if (OX == FViewX && OY == FViewY) break;
        // Press, last and previous positions move with the image, so drags measured from them stay
        // on the same image points.
        ShiftMousePositions(FViewX - OX, FViewY - OY);
    }
    FAutoScrolling = false;
}

void TIEImageView::DrawRubberBand() {
    if (!HandleAllocated() || FPolyPoints.empty()) return;
    TCanvas* C = Canvas().HandleAllocated() ? &Canvas() : ViewCanvas();
    if (!C) return;
    // pmNot inverts pixels, so drawing the same segment twice removes it; the band is erased by
    // drawing it again.
    C->Pen().SetMode(pmNot);
    C->Pen().SetWidth(1);
    C->Pen().SetStyle(psSolid);
    C->MoveTo(FBandX1, FBandY1);
    C->LineTo(FBandX2, FBandY2);
    // Restores the copy mode for other drawing on the same canvas.
    C->Pen().SetMode(pmCopy);
}

void TIEImageView::ClosePolygon(bool Shift) {
    if (FRubberBand) {
        DrawRubberBand();
        FRubberBand = false;
    }
    // The double click's own press added the last point.
    if (!FPolyPoints.empty()) FPolyPoints.pop_back();
    // Trailing break markers are removed, so the point list ends with a real point.
    while (!FPolyPoints.empty() && FPolyPoints.back().x == IESelBreak && FPolyPoints.back().y == IESelBreak)
        FPolyPoints.pop_back();
    // Without Shift and multi-select, the old mask is emptied before EndSelect.
    if (!(Shift && AllowMultiSelect)) FSelectionMask->Empty();
    EndSelect();
    Update();
    FSelectingPolygon = false;
    if (OnSelectionChange) OnSelectionChange(this);
}

void TIEImageView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TIEView::MouseDown(Button, Shift, X, Y);
    TCustomForm* F = GetParentForm(this);
    // Takes focus on any press while the form is visible, so key and wheel messages reach the
    // view.
    if (F && F->Visible() && CanFocus() && !Focused()) SetFocus();
    // The zoom filter is saved here and restored at the end of MouseUp; in between it may be
    // rfNone.
    FSavedZoomFilter = FZoomFilter;
    // A right press while the left button is down is ignored.
    if (Button == mbRight && (GetKeyState(VK_LBUTTON) & 0x8000)) return;
    // Buttons other than the left one go on only in zoom mode, where a right click zooms out.
    if (Button != mbLeft && !FMouseInteract.Contains(miZoom)) return;
    // Capture keeps MouseMove and MouseUp coming during a drag even outside the window.
    if (Button == mbLeft && HandleAllocated()) SetCapture(Handle());
    FMouseDownLeft = Button == mbLeft;
    // With DelayZoomFilter, drawing during the drag uses no resampling filter unless the mode
    // scrolls.
    if (!FMouseInteract.Contains(miScroll) && DelayZoomFilter) FZoomFilter = rfNone;
    const TIESelectionBase SavedBase = SelectionBase;
    // The whole handler works in client-area coordinates; the caller's base is restored at the
    // end.
    SelectionBase = iesbClientArea;
    const TRect& Box = FLayers[FLayersCurrent]->ClientAreaBox;
    // Clamps to the current layer's client box, allowing one pixel past its right and bottom
    // edges. std::max keeps the upper bound no lower than the lower bound for an empty box.
    // Example: box 10..409 turns X 500 into 410 and X 5 into 10.
    const int32_t CX = std::clamp<int32_t>(X, Box.left, std::max<int32_t>(Box.left, Box.right + 1));
    const int32_t CY = std::clamp<int32_t>(Y, Box.top, std::max<int32_t>(Box.top, Box.bottom + 1));
    FPressX = FPrevX = FLastX = CX;
    FPressY = FPrevY = FLastY = CY;
    FRawX = X;
    FRawY = Y;
    FPressViewX = FViewX;
    FPressViewY = FViewY;
    // The number of points before this press, so a Shift drag can replace only the points it adds
    // itself.
    FPressPointCount = static_cast<int32_t>(FPolyPoints.size());
    const bool ShiftAdd = Shift.Contains(ssShift) && AllowMultiSelect;
    // True when the press lands inside the selection mask, tested in bitmap coordinates.
    auto OverSelection = [&] {
        if (!FSelected || FSelectionMask->IsEmpty()) return false;
        const int32_t BX = XScr2Bmp(X), BY = YScr2Bmp(Y);
        return BX >= 0 && BY >= 0 && BX < FSelectionMask->Width && BY < FSelectionMask->Height &&
               FSelectionMask->IsPointInside(BX, BY);
    };
    auto MovingState = [&] {
        const bool Drag = FSelectingPolygon || FSelectingRect || FSelectingCircle || FGripDragged != ieNone;
        // 0 means the press starts moving the selection: it is over the selection, the selection
        // is moveable, Shift is up and no other selection drag is active. Otherwise -1.
        return OverSelection() && FSelectionOptions.Contains(iesoMoveable) && !Shift.Contains(ssShift) && !Drag ? 0
                                                                                                                 : -1;
    };
    if (Button == mbLeft) {
        if (FMouseInteract.Contains(miSelectPolygon) || FMouseInteract.Contains(miSelectLasso)) {
            if (OnBeforeSelectionChange) OnBeforeSelectionChange(this);
            FMovingSelection = MovingState();
            if (FMovingSelection < 0) {
                int32_t PX = CX, PY = CY;
                // With Alt, ConstrainLine45 adjusts the new point against the previous vertex, in
                // screen coordinates.
                if (AltHeld() && !FPolyPoints.empty() && FSelectingPolygon) {
                    const POINT& L = FPolyPoints.back();
                    ConstrainLine45(XBmp2Scr(L.x), YBmp2Scr(L.y), PX, PY);
                }
                // A new polygon starts here. With Shift-add a break marker separates it from
                // earlier ones; otherwise the old selection is dropped.
                if (!FSelectingPolygon) {
                    if (ShiftAdd && !FPolyPoints.empty())
                        FPolyPoints.push_back(POINT{IESelBreak, IESelBreak});
                    else
                        Deselect();
                }
                // The lock is released without an update, so RepaintNow below does the single
                // repaint.
                LockPaint();
                AddSelectionPoint(PX, PY);
                UnlockPaintNoUpdate();
                FSelectingPolygon = true;
                FLassoMode = FMouseInteract.Contains(miSelectLasso);
                FNeedsRecompose = true;
                RepaintNow();
                if (OnSelectionChanging) OnSelectionChanging(this);
            }
        } else if (FMouseInteract.Contains(miSelect)) {
            if (OnBeforeSelectionChange) OnBeforeSelectionChange(this);
            // With Shift no grip is taken, so a Shift drag starts a new rectangle.
            FGripDragged = Shift.Contains(ssShift) ? ieNone : GetSelectionGrip(X, Y);
            if (FGripDragged != ieNone) {
                int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
                PolygonBox(X1, Y1, X2, Y2);
                FPressBox = TRect(X1, Y1, X2, Y2);
            } else {
                FMovingSelection = MovingState();
                if (FMovingSelection < 0) {
                    FSelectingRect = true;
                    // Aspect ratio 0 means a fixed-size selection; a synthetic move places it at
                    // the cursor at once.
                    if (FSelectionAspectRatio == 0) MouseMove(Shift + TShiftState{ssLeft}, X, Y);
                }
            }
            if (OnSelectionChanging) OnSelectionChanging(this);
        } else if (FMouseInteract.Contains(miSelectZoom)) {
            FSelectingRect = true;
            if (OnSelectionChanging) OnSelectionChanging(this);
            // Saves the selection so that RestoreSelection in MouseUp brings it back after zooming
            // to the rectangle.
            SaveSelectionToUndo();
        } else if (FMouseInteract.Contains(miSelectCircle)) {
            if (OnBeforeSelectionChange) OnBeforeSelectionChange(this);
            FMovingSelection = MovingState();
            if (FMovingSelection < 0) {
                FSelectingCircle = true;
                ShowSelection(true);
            }
            if (OnSelectionChanging) OnSelectionChanging(this);
        } else if (FMouseInteract.Contains(miSelectMagicWand)) {
            if (OnBeforeSelectionChange) OnBeforeSelectionChange(this);
            FMovingSelection = MovingState();
        } else if (FMouseInteract.Contains(miMoveLayers) || FMouseInteract.Contains(miResizeLayers)) {
            const int32_t L = FindLayerAt(X, Y);
            if (L >= 0) {
                SetCurrentLayer(L);
                DoLayerNotify(FLayersCurrent, ielSelected);
                // A locked layer is selected but gets no move cursor.
                if (!FLayers[FLayersCurrent]->Locked) ShowCursor(crIEMove);
            }
        }
        if (FMouseInteract.Contains(miScroll) && CanScroll()) ShowCursor(crIEScroll);
    }
    SelectionBase = SavedBase;
}

void TIEImageView::MouseMove(TShiftState Shift, int X, int Y) {
    TIEView::MouseMove(Shift, X, Y);
    const TIESelectionBase SavedBase = SelectionBase;
    SelectionBase = iesbClientArea;
    // Drag handling runs only for a left press that MouseDown saw on this view.
    const bool Held = Shift.Contains(ssLeft) && FMouseDownLeft;
    const bool ShiftAdd = Shift.Contains(ssShift) && AllowMultiSelect;
    const TRect& Box = FLayers[FLayersCurrent]->ClientAreaBox;
    const int32_t CX = std::clamp<int32_t>(X, Box.left, std::max<int32_t>(Box.left, Box.right + 1));
    const int32_t CY = std::clamp<int32_t>(Y, Box.top, std::max<int32_t>(Box.top, Box.bottom + 1));
    if (Held) {
        // Scrolling follows the mouse from the press point: a move 50 pixels right at
        // MouseScrollRate 1.5 sets the origin 75 pixels left of its value at press.
        if (FMouseInteract.Contains(miScroll)) {
            ScrollTo(FPressViewX - TruncI((X - FPressX) * MouseScrollRate),
                     FPressViewY - TruncI((Y - FPressY) * MouseScrollRate));
        } else if (FGripDragged != ieNone) {
            AutoScroll();
            // The returned grip replaces the dragged one for the next move.
            FGripDragged = ResizeSelectionByGrip(FGripDragged, X, Y, AltHeld() || FSelectionAspectRatio > 0);
            FNeedsRecompose = true;
            RepaintNow();
            if (OnSelectionChanging) OnSelectionChanging(this);
        } else if (FMovingSelection == 0) {
            if (FSelectionOptions.Contains(iesoCanScroll)) AutoScroll();
            // Moves by the bitmap-pixel difference since the previous move, not since the press.
            MoveSelection(XScr2Bmp(X) - XScr2Bmp(FPrevX), YScr2Bmp(Y) - YScr2Bmp(FPrevY));
            FNeedsRecompose = true;
            RepaintNow();
            if (OnSelectionChanging) OnSelectionChanging(this);
        } else if (FSelectingRect) {
            AutoScroll();
            int32_t X1 = FPressX, Y1 = FPressY, X2 = CX, Y2 = CY;
            // A fixed size centres the rectangle on the cursor. Example: 100 x 60 bitmap pixels at
            // zoom factor 2 give half-widths 100 and 60, so X 300 yields 200..399.
            if (FSelectionAspectRatio == 0) {
                const int32_t DX = RoundI(SelectionAbsWidth * FZoomFactorX) / 2;
                const int32_t DY = RoundI(SelectionAbsHeight * FZoomFactorY) / 2;
                X1 = X - DX;
                Y1 = Y - DY;
                X2 = X + DX - 1;
                Y2 = Y + DY - 1;
            }
            // Op 1 with Shift-add, 0 otherwise, as SelectRect's operation.
            int32_t Op = 0;
            if (ShiftAdd) {
                Op = 1;
                if (static_cast<int32_t>(FPolyPoints.size()) > FPressPointCount) {
                    // The rectangle of this drag is replaced, not added again.
                    FPolyPoints.resize(static_cast<size_t>(std::max(FPressPointCount, 0)));
                }
            }
            SelectRect(X1, Y1, X2, Y2, Op, !FSelectionOptions.Contains(iesoSizeable), AltHeld());
            FNeedsRecompose = true;
            RepaintNow();
            if (OnSelectionChanging) OnSelectionChanging(this);
        } else if (FSelectingPolygon) {
            AutoScroll();
            LockPaint();
            // Each move with the button held adds a point.
            AddSelectionPoint(CX, CY);
            UnlockPaintNoUpdate();
            FNeedsRecompose = true;
            RepaintNow();
            if (OnSelectionChanging) OnSelectionChanging(this);
        } else if (FSelectingCircle) {
            AutoScroll();
            int32_t PX = FPressX, PY = FPressY, EX = X, EY = Y;
            // A fixed size centres the ellipse on the cursor with half the stored size as radii.
            // Otherwise the press point is the centre and the cursor sets the radii.
            if (FSelectionAspectRatio == 0) {
                PX = X;
                PY = Y;
                EX = X + RoundI(SelectionAbsWidth * FZoomFactorX) / 2;
                EY = Y + RoundI(SelectionAbsHeight * FZoomFactorY) / 2;
            }
            // Shift-add keeps the points that existed at press and appends a break marker;
            // otherwise all polygons are cleared. Each move rebuilds the ellipse this way.
            if (ShiftAdd && FPressPointCount > 0) {
                FPolyPoints.resize(static_cast<size_t>(FPressPointCount));
                FPolyPoints.push_back(POINT{IESelBreak, IESelBreak});
            } else {
                ClearPolygons();
            }
            int32_t RX = std::abs(PX - EX), RY = std::abs(PY - EY);
            // Alt with a free aspect (-1) makes both radii equal.
            if (AltHeld() && FSelectionAspectRatio == -1) RX = RY = std::max(RX, RY);
            // A positive ratio derives the vertical radius: RX 80 at ratio 0.5 gives RY 40.
            if (FSelectionAspectRatio > 0) {
                RX = std::max(RX, RY);
                RY = RoundI(RX * FSelectionAspectRatio);
            }
            const int32_t IRX = TruncI(RX * FInvZoomFactorX), IRY = TruncI(RY * FInvZoomFactorY);
            // The vertex count is about the circumference of the smaller bitmap radius, at least
            // 50: radii 40 and 30 give TruncI(30 * 2 * pi) = 188.
            const int32_t N = std::max(50, TruncI(std::min(IRX, IRY) * 2 * M_PI));
            const int32_t CX0 = XScr2Bmp(PX), CY0 = YScr2Bmp(PY);
            const int32_t IW = FIEBitmap->Width(), IH = FIEBitmap->Height();
            for (int32_t K = 0; K < N; ++K) {
                const double A = 2 * M_PI * K / N;
                // Points are clamped to 0..Width and 0..Height, which reaches one past the last
                // pixel.
                FPolyPoints.push_back(POINT{std::clamp(CX0 + RoundI(std::cos(A) * IRX), 0, IW),
                                            std::clamp(CY0 + RoundI(std::sin(A) * IRY), 0, IH)});
            }
            FSelected = true;
            FNeedsRecompose = true;
            RepaintNow();
            if (OnSelectionChanging) OnSelectionChanging(this);
        }
    } else {
        const bool SelItems = FMouseInteract.Contains(miSelect) || FMouseInteract.Contains(miSelectPolygon) ||
                              FMouseInteract.Contains(miSelectCircle) || FMouseInteract.Contains(miSelectMagicWand) ||
                              FMouseInteract.Contains(miSelectLasso);
        // Sets the hover cursor: grips give sizing cursors, a moveable selection gives the move
        // cursor, and elsewhere the user cursor. Skipped while a click-by-click polygon is open.
        if ((!FSelectingPolygon || FLassoMode) && SelItems) {
            const TIEGrip G = Shift.Contains(ssShift) ? ieNone : GetSelectionGrip(X, Y);
            if (OnMouseInResizingGrip) OnMouseInResizingGrip(this, G);
            TCursor C = FUserCursor;
            switch (G) {
                case ieTopLeft:
                case ieBottomRight: C = crIESizeNWSE; break;
                case ieTopRight:
                case ieBottomLeft: C = crIESizeNESW; break;
                case ieLeftSide:
                case ieRightSide: C = crIESizeWE; break;
                case ieTopSide:
                case ieBottomSide: C = crIESizeNS; break;
                default: {
                    const int32_t BX = XScr2Bmp(X), BY = YScr2Bmp(Y);
                    if (FSelected && FSelectionOptions.Contains(iesoMoveable) && BX >= 0 && BY >= 0 &&
                        BX < FSelectionMask->Width && BY < FSelectionMask->Height &&
                        FSelectionMask->IsPointInside(BX, BY))
                        C = crIEMove;
                }
            }
            // Calls ShowCursor only when the cursor changes.
            if (C != FCurrentCursor) ShowCursor(C);
        }
        if (FSelectingPolygon && !FLassoMode && !FPolyPoints.empty()) {
            // The segment from the last point follows the mouse.
            if (FRubberBand) DrawRubberBand();
            int32_t PX = CX, PY = CY;
            const POINT& L = FPolyPoints.back();
            if (AltHeld()) ConstrainLine45(XBmp2Scr(L.x), YBmp2Scr(L.y), PX, PY);
            FBandX1 = XBmp2Scr(L.x);
            FBandY1 = YBmp2Scr(L.y);
            FBandX2 = PX;
            FBandY2 = PY;
            FRubberBand = true;
            DrawRubberBand();
            if (OnSelectionChanging) OnSelectionChanging(this);
        }
    }
    if (OnMouseInSel && FSelected) {
        const int32_t BX = XScr2Bmp(X), BY = YScr2Bmp(Y);
        if (BX >= 0 && BY >= 0 && BX < FSelectionMask->Width && BY < FSelectionMask->Height &&
            FSelectionMask->IsPointInside(BX, BY))
            OnMouseInSel(this);
    }
    // The clamped positions are stored, so the next move measures from inside the client box.
    FPrevX = CX;
    FPrevY = CY;
    FLastX = CX;
    FLastY = CY;
    SelectionBase = SavedBase;
}

void TIEImageView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TIEView::MouseUp(Button, Shift, X, Y);
    // Releases the capture only when this window holds it.
    if (Button == mbLeft && GetCapture() == (HandleAllocated() ? Handle() : nullptr)) ReleaseCapture();
    // A left release with no left press seen here stops; other buttons always go on.
    const bool WasDown = FMouseDownLeft || Button != mbLeft;
    FMouseDownLeft = false;
    if (!WasDown) return;
    const TIESelectionBase SavedBase = SelectionBase;
    SelectionBase = iesbClientArea;
    const TRect& Box = FLayers[FLayersCurrent]->ClientAreaBox;
    const int32_t CX = std::clamp<int32_t>(X, Box.left, std::max<int32_t>(Box.left, Box.right + 1));
    const int32_t CY = std::clamp<int32_t>(Y, Box.top, std::max<int32_t>(Box.top, Box.bottom + 1));
    const bool ShiftAdd = Shift.Contains(ssShift) && AllowMultiSelect;
    // Any change of the clamped point counts as a drag; only an unmoved click zooms.
    const bool Dragged = CX != FPressX || CY != FPressY;
    bool Changed = false;
    if (FMouseInteract.Contains(miZoom) && !Dragged && !IsEmpty() && FMovingSelection < 0 &&
        FGripDragged == ieNone) {
        double NewZoom = FZoomX;
        if (Button == mbLeft) {
            if (FMouseInteract.Contains(miScroll)) ShowCursor(FUserCursor);
            // A left click zooms in by 100 from 100 up, and below that to the next preset above:
            // 40 goes to 50 and 150 goes to 250.
            if (FZoomX >= 100) {
                NewZoom = FZoomX + 100;
            } else {
                for (double Z : {2.0, 5.0, 10.0, 25.0, 33.0, 50.0, 75.0, 100.0})
                    if (Z > FZoomX) {
                        NewZoom = Z;
                        break;
                    }
            }
            if (OnZoomIn) OnZoomIn(this, NewZoom);
        } else if (Button == mbRight) {
            // A right click zooms out by 100 from 200 up, and below that to the largest preset
            // below, or 2 when none is below: 40 goes to 33, 150 goes to 100, and 2 stays 2.
            if (FZoomX >= 200) {
                NewZoom = FZoomX - 100;
            } else {
                NewZoom = 2;
                for (double Z : {100.0, 75.0, 50.0, 33.0, 25.0, 10.0, 5.0, 2.0})
                    if (Z < FZoomX) {
                        NewZoom = Z;  // the largest preset below
                        break;
                    }
            }
            if (OnZoomOut) OnZoomOut(this, NewZoom);
        }
        if (NewZoom != FZoomX) ZoomAt(X, Y, NewZoom, /*Centre=*/false);
        // The click was a zoom: the selection stays (no rectangle was dragged).
        FSelectingPolygon = false;
    } else if (Button == mbLeft && FMouseInteract.Contains(miScroll) && (FMaxX > 0 || FMaxY > 0)) {
        // The final position repeats MouseMove's formula for the release point.
        ScrollTo(FPressViewX - TruncI((X - FPressX) * MouseScrollRate),
                 FPressViewY - TruncI((Y - FPressY) * MouseScrollRate));
        ShowCursor(FUserCursor);
    } else if (Button == mbLeft && FMouseInteract.Contains(miSelectZoom)) {
        ZoomSelection(ZoomSelectUniform);
        FSelectingRect = false;
        RestoreSelection();
    } else if (Button == mbLeft && FMouseInteract.Contains(miSelect)) {
        // A drag, a grip resize or a selection move ends the selection; a plain click deselects.
        if (Dragged || FGripDragged != ieNone || FMovingSelection == 0) {
            if (FSelectingRect || FGripDragged != ieNone) {
                if (!ShiftAdd) FSelectionMask->Empty();
                EndSelect();
            }
            Changed = true;
            FNeedsRecompose = true;
            Update();
        } else {
            Deselect();
            Changed = true;
        }
    } else if (Button == mbLeft && FMouseInteract.Contains(miSelectCircle)) {
        // A click without a drag deselects only when the size is not fixed; with ratio 0 the click
        // ends a circle placed at the cursor.
        if (!Dragged && FMovingSelection < 0 && FSelectionAspectRatio != 0) {
            Deselect();
            Changed = true;
        } else {
            if (FSelectingCircle) {
                if (!ShiftAdd) FSelectionMask->Empty();
                EndSelect();
            }
            Changed = true;
            Update();
        }
    } else if (Button == mbLeft && FMouseInteract.Contains(miSelectPolygon)) {
        // The polygon is not closed here, because the double click does that; only a finished move
        // counts as a change.
        if (FMovingSelection == 0) {
            FMovingSelection = -1;
            Changed = true;
        }
        Update();
    } else if (Button == mbLeft && FMouseInteract.Contains(miSelectMagicWand)) {
        // The wand runs at the clamped release point, adding with Shift-add, unless the press
        // started a selection move.
        if (FMovingSelection < 0) {
            ShowCursor(crHourGlass);
            SelectMagicWand(CX, CY, ShiftAdd ? 1 : 0);
            ShowCursor(FUserCursor);
        }
        Changed = true;
        Update();
    } else if (Button == mbLeft && FMouseInteract.Contains(miSelectLasso)) {
        // A lasso click without a drag deselects; a drag ends the freehand polygon.
        if (!Dragged && FMovingSelection < 0) {
            Deselect();
        } else if (FSelectingPolygon) {
            if (!ShiftAdd) FSelectionMask->Empty();
            EndSelect();
        }
        FLassoMode = false;
        FSelectingPolygon = false;
        Changed = true;
        Update();
    }
    if (Button == mbLeft) {
        // After a rectangle selection is moved, the mask is emptied and EndSelect runs again.
        if (FMovingRectangle && FMovingSelection == 0) {
            FSelectionMask->Empty();
            EndSelect();
            FNeedsRecompose = true;
            Invalidate();
        }
        if (FMouseInteract.Contains(miMoveLayers) || FMouseInteract.Contains(miResizeLayers)) {
            ShowCursor(FUserCursor);
            DoLayerNotify(FLayersCurrent, ielMoved);
        }
        // Drag state is reset on every left release, so the next press starts clean.
        FMovingSelection = -1;
        FMovingRectangle = false;
        FSelectingRect = FSelectingCircle = false;
        FGripDragged = ieNone;
        if (Changed && OnSelectionChange) OnSelectionChange(this);
    }
    // Restores the filter saved at press, for any button.
    FZoomFilter = FSavedZoomFilter;
    SelectionBase = SavedBase;
}

// ---- keys -------------------------------------------------------------------------------------

bool TIEImageView::DoKeyDown(WORD& Key, TShiftState Shift) {
    const bool R = TIEView::DoKeyDown(Key, Shift);
    if (Shift.Contains(ssShift) && AllowMultiSelect) {
        // With Shift and multi-select, the default and select cursors change to their add forms;
        // DoKeyUp brings back the user cursor.
        if (FCurrentCursor == crIEDefault) ShowCursor(crIEDefaultAdd);
        if (FCurrentCursor == crIESelect) ShowCursor(crIESelectAdd);
    }
    return R;
}

bool TIEImageView::DoKeyUp(WORD& Key, TShiftState Shift) {
    const bool R = TIEView::DoKeyUp(Key, Shift);
    if (!Shift.Contains(ssShift) && AllowMultiSelect && FCurrentCursor != FUserCursor) ShowCursor(FUserCursor);
    return R;
}
