/*
 * Skins for edit, date-time picker and combo-box windows that leave the native client painting
 * alone and draw only borders and drop-down buttons over it. Each skin reacts in AfterMessage
 * after the native window has handled a message, and Draw reads the window and client rectangles
 * on each call instead of caching them. A combo box's child edit is hooked through a thunk so its
 * clicks and paints also reach the skin, and its list windows get scroll-bar skins that Detach
 * releases. The date-time picker gets a child button that forwards its clicks to the picker.
 */
#include "skin/skin_edits.h"

#include <optional>

#include "platform/gdi/gdi_scope.h"
#include "platform/rtl/sysutils.h"
#include "platform/win/window_dc.h"
#include "skin/skin_control_paint.h"
#include "skin/skin_frames.h"
#include "skin/skin_range_controls.h"
#include "skin/skin_scrollbars.h"

namespace {

// True only when the window rectangle is larger than the client area in both width and height; a
// frame on one axis alone counts as no border.
bool HasBorder(HWND W) {
    RECT Wr, C;
    GetWindowRect(W, &Wr);
    GetClientRect(W, &C);
    return C.right - C.left != Wr.right - Wr.left && C.bottom - C.top != Wr.bottom - Wr.top;
}

// Draws a one-pixel outline of Color around R; the brush is created per call and deleted when B
// leaves scope, so callers keep no GDI objects.
void FrameColor(HDC Dc, const TRect& R, TColor Color) {
    gdi::TOwnedObject B(CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(Color))));
    RECT X = R;
    FrameRect(Dc, &X, B.Get());
}

}  // namespace

// ---- Edit ------------------------------------------------------------------------------
void TSkinEdit::AfterMessage(TMessage& M) {
    // Runs after the native edit has handled the message, so anything drawn here lands on top of
    // what the platform painted.
    switch (M.Msg) {
        case WM_PAINT: PaintFrame(reinterpret_cast<HDC>(M.WParam)); break;
        case WM_PRINT: {
            try {
                RECT W;
                // WindowRect is refreshed from the live window before drawing; a failed query
                // leaves it and the print output untouched.
                if (!GetWindowRect(Handle, &W)) break;
                WindowRect = TRect(W);
                HDC Dc = reinterpret_cast<HDC>(M.WParam);
                std::optional<gdi::TWindowDC> Own;
                // A WM_PRINT without a DC gets one for the whole window, held in Own and released
                // when the case ends; the border is drawn in window-relative coordinates.
                if (!Dc) Dc = Own.emplace(Handle, gdi::TWindowDC::Whole).Get();
                DrawBorder(Dc, TRect(0, 0, W.right - W.left, W.bottom - W.top));
            } catch (...) {
                // A border that cannot be drawn leaves the edit's own; printing
                // the window goes on.
            }
            break;
        }
        case SKIN_PAINTCONTROL:
            // The form skin asks for the client area in its DC. The platform's
            // edit paints into a given DC on WM_PRINTCLIENT; its WM_PAINT
            // always paints the window.
            if (M.LParam != SKIN_FORM_ANSWER) break;
            // A zero WParam means no DC: nothing is printed, but the request is still answered.
            if (M.WParam) {
                // Only PRF_CLIENT is asked for, so the native edit paints its client area into the
                // form skin's DC without its frame.
                TMessage Print{WM_PRINTCLIENT, M.WParam, PRF_CLIENT, 0};
                CallPrevious(Print);
            }
            // The answer tells the form skin the edit took the request; with any other LParam the
            // Result is left as it was.
            M.Result = SKIN_FORM_ANSWER;
            break;
        default: TSkinControl::AfterMessage(M); break;
    }
}

void TSkinEdit::FindUpDown(HWND Window) {
    // Walks Window's direct children in z-order from the top; only the first matching child is
    // skinned.
    for (HWND C = GetTopWindow(Window); C; C = GetWindow(C, GW_HWNDNEXT)) {
        char Class[101] = {};
        GetClassNameA(C, Class, 100);
        std::string L = LowerCase(Class);
        // Names are compared lower-cased, so the common-controls up-down class and any class
        // containing spin or updown in any case all match.
        if (L == "msctls_updown32" || L.find("spin") != std::string::npos || L.find("updown") != std::string::npos) {
            // The up-down skin gets this skin's owner, skin data, form skin and canvas, and is
            // flagged Embedded.
            UpDown = new TSkinUpDown(Owner());
            UpDown->AttachWindow(C, SkinData, SkinForm, Canvas);
            UpDown->Embedded = true;
            return;
        }
    }
}

void TSkinEdit::Draw(HDC Dc, const TRect& R) {
    if (!SkinData) return;
    // The search repeats on each draw until a spin child is found, so one created after the edit
    // is still picked up; it runs only when the skin data enables xcSpin.
    if (SkinData->SkinControls.Contains(xcSpin) && !UpDown) FindUpDown(Handle);
    RECT C;
    GetClientRect(Handle, &C);
    if (C.right - C.left == R.Width() || C.bottom - C.top == R.Height()) return;  // no border
    // Three one-pixel rings from the outside in: the skin's button-shadow colour, then two of
    // 0xFFFFFF.
    FrameColor(Dc, R, SkinData->ColButtonShadow);
    TRect In = R;
    InflateRect(&In, -1, -1);
    FrameColor(Dc, In, 0xFFFFFF);
    InflateRect(&In, -1, -1);
    FrameColor(Dc, In, 0xFFFFFF);
}

void TSkinEdit::DrawBorder(HDC Dc, const TRect& R) {
    RECT W, C;
    GetWindowRect(Handle, &W);
    GetClientRect(Handle, &C);
    // The difference counts both sides, so 2 pixels or less means at most one per side and the
    // inner ring would land on client content. Example: a window 104 wide with a client 100 wide
    // is drawn; one 102 wide is skipped.
    if ((W.right - W.left) - (C.right - C.left) <= 2 || (W.bottom - W.top) - (C.bottom - C.top) <= 2) return;
    // The brush currently selected in the DC fills the ring just inside the outline; with no brush
    // only the outline is drawn.
    auto Brush = static_cast<HBRUSH>(GetCurrentObject(Dc, OBJ_BRUSH));
    RECT In = R;
    InflateRect(&In, -1, -1);
    if (Brush) FrameRect(Dc, &In, Brush);
    FrameColor(Dc, R, SkinData ? SkinData->ColButtonShadow : clBtnShadow);
}

// ---- Date-time picker ------------------------------------------------------------------------
TArrowButton::TArrowButton(TComponent* AOwner) : TCustomControl(AOwner) {
    // Tabbing never lands on the button; keyboard focus is handed to the picker on release
    // instead.
    TabStop = false;
    // The button is as wide as the system's horizontal scroll-bar arrow.
    ArrowWidth = GetSystemMetrics(SM_CXHSCROLL);
}

void TArrowButton::AttachToPicker(TSkinDateTime* Skin, TWinControl* APicker) {
    SkinObject = Skin;
    Picker = APicker;
    PickerWindow = APicker->Handle();
    // The parent is the picker's own window, so the button's position is in picker-client
    // coordinates, which WndProc relies on when it forwards clicks.
    ParentWindow = PickerWindow;
    RECT W;
    GetWindowRect(PickerWindow, &W);
    bool Left = GetWindowLongW(PickerWindow, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR;
    // With WS_EX_LEFTSCROLLBAR the button sits at x 2; otherwise at the window width minus
    // ArrowWidth minus 4, e.g. 120 - 17 - 4 = 99 for a 120-pixel picker with a 17-pixel arrow. Its
    // height is the picker's minus 4.
    SetBounds(Left ? 2 : (W.right - W.left) - ArrowWidth - 4, 0, ArrowWidth, APicker->Height() - 4);
    // Creates the window now, before the picker next paints.
    HandleNeeded();
    // WS_CLIPCHILDREN keeps the picker's own painting from drawing over the button.
    SetWindowLongW(PickerWindow, GWL_STYLE, GetWindowLongW(PickerWindow, GWL_STYLE) | WS_CLIPCHILDREN);
}

// Called from TSkinDateTime::Draw with the picker's frame rectangle, so the button follows size
// changes; only its left edge moves.
void TArrowButton::Reposition(const TRect& R) {
    bool Left = GetWindowLongW(PickerWindow, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR;
    SetLeft(Left ? 2 : R.right - ArrowWidth - 4);
}

void TArrowButton::WndProc(TMessage& M) {
    switch (M.Msg) {
        case CM_MOUSEENTER:
        case CM_MOUSELEAVE:
            // The hot look follows the mouse only while the picker is enabled; over a disabled
            // picker the button keeps its last look.
            if (Picker && Picker->Enabled()) {
                Hot = M.Msg == CM_MOUSEENTER;
                Invalidate();
            }
            break;
        // Base handling runs first, then the click is posted to the picker; the return skips the
        // base call at the end so it does not run twice.
        case WM_LBUTTONDOWN: {
            TCustomControl::WndProc(M);
            // The press and release at the same place on the picker's own button.
            int X = static_cast<int16_t>(LOWORD(M.LParam)) + Left(), Y = static_cast<int16_t>(HIWORD(M.LParam)) + Top();
            // Adding the button's Left and Top turned its client coordinates into the picker's;
            // the int16_t casts keep negative positions negative.
            LPARAM At = MAKELPARAM(static_cast<WORD>(X), static_cast<WORD>(Y));
            // Down and up are posted at the same point, so the picker handles a whole click on its
            // own button after this handler returns.
            PostMessageA(PickerWindow, WM_LBUTTONDOWN, M.WParam, At);
            PostMessageA(PickerWindow, WM_LBUTTONUP, M.WParam, At);
            Invalidate();
            return;
        }
        case WM_LBUTTONUP:
            // On release, focus goes back to the picker window so keyboard input reaches it rather
            // than the button.
            TCustomControl::WndProc(M);
            ::SetFocus(PickerWindow);
            return;
        default: break;
    }
    TCustomControl::WndProc(M);
}

void TArrowButton::Paint() {
    TSkinData* Data = SkinObject ? SkinObject->SkinData : nullptr;
    // Nothing is painted without a combo-arrow strip of at least one frame; the count check also
    // keeps the division below from dividing by zero.
    if (!Data || !Data->ComboArrow || !Data->ComboArrow->Bitmap || Data->ComboArrow->FrameCount < 1) return;
    TBitmap& Strip = *Data->ComboArrow->Bitmap;
    int W = Strip.Width() / Data->ComboArrow->FrameCount;
    // Frames are numbered from 1: frame 4 while hot, frame 1 otherwise. With a strip 80 wide and 4
    // frames, W is 20 and frame 4 is taken from x 60 to 80.
    int Frame = Hot ? 4 : 1;
    // The target stops 4 pixels above the picker's bottom, matching the height set in
    // AttachToPicker.
    TRect Target(0, 0, Width(), Picker ? Picker->Height() - 4 : Height());
    FillRectColor(Canvas().Handle(), Target, Data->ColButtonFace);
    Canvas().CopyRect(Target, Strip.Canvas(), TRect((Frame - 1) * W, 0, Frame * W, Strip.Height()));
}

void TSkinDateTime::AttachControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas,
                                  bool ASetColor) {
    // The Attached guard keeps a second attach from creating a second arrow button.
    if (Attached) return;
    TSkinControl::AttachControl(ASkinForm, ASkinData, ACanvas, ASetColor);
    // Only controls with a window of their own get the arrow button; others keep the base
    // attachment alone.
    auto* W = dynamic_cast<TWinControl*>(Control);
    if (!W) return;
    // The button is owned by this skin, not by the picker.
    ArrowButton = new TArrowButton(this);
    ArrowButton->AttachToPicker(this, W);
}

void TSkinDateTime::AfterMessage(TMessage& M) {
    // A WM_SIZE only repaints the arrow button; the base handler sees WM_SIZE only when there is
    // no button, and every other message always.
    if (M.Msg == WM_SIZE && ArrowButton)
        ArrowButton->Repaint();
    else
        TSkinControl::AfterMessage(M);
}

void TSkinDateTime::Draw(HDC Dc, const TRect& R) {
    // Repositioning comes before the border checks, so the button follows the picker even when no
    // border is drawn.
    if (ArrowButton) ArrowButton->Reposition(R);
    if (!SkinData || !HasBorder(Handle)) return;
    FrameColor(Dc, R, SkinData->ColButtonShadow);
    TRect In = R;
    InflateRect(&In, -1, -1);
    FrameColor(Dc, In, 0xFFFFFF);
}

// ---- Combo box -------------------------------------------------------------------------
TSkinComBox::~TSkinComBox() {
    // The edit's window procedure is put back before the skin goes; ReleaseEdit does nothing when
    // Detach already did it.
    ReleaseEdit();
    if (ListScrollHost) ListScrollHost->Free();
}

bool TSkinComBox::ReadComboInfo() {
    // GetComboBoxInfo requires cbSize set before the call; on failure Info keeps what it held
    // before.
    Info.cbSize = sizeof Info;
    return GetComboBoxInfo(Handle, &Info) != FALSE;
}

void TSkinComBox::AttachControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas,
                                bool ASetColor) {
    if (Attached) return;
    TSkinControl::AttachControl(ASkinForm, ASkinData, ACanvas, ASetColor);
    // Style & 3 is the combo type: CBS_SIMPLE, CBS_DROPDOWN or CBS_DROPDOWNLIST.
    Style = static_cast<DWORD>(GetWindowLongAW(Handle, GWL_STYLE));
    ListScrollHost = nullptr;
    if ((Style & 3) != CBS_SIMPLE) {
        // Drop-down kinds get a list scroll-bar skin; the edit is hooked only when UnicodeWindow
        // is false, as the hook installs and calls through the ANSI procedures.
        AttachListBar();
        if (!UnicodeWindow) SubclassEdit();
        return;
    }
    if (!ReadComboInfo()) return;
    // From here Style holds the list window's style, not the combo box's; Draw reads the combo
    // box's style again before using it.
    Style = static_cast<DWORD>(GetWindowLongAW(Info.hwndList, GWL_STYLE));
    // The platform shows a simple combo box's list as a popup, like a
    // drop-down one's; only a list that is a child window gets the host.
    if (!IsPopupWindow(Info.hwndList) && (Style & WS_CHILD)) {
        // The host is owned by Owner(); FreeNotification makes Notification clear ListScrollHost
        // if it is freed elsewhere first.
        ListScrollHost = new TSkinScrollbarH(Owner());
        FreeNotification(ListScrollHost);
        ListScrollHost->AttachWindow(Info.hwndList, SkinData, SkinForm, /*ACanvas=*/nullptr);
    }
}

void TSkinComBox::AttachListBar() {
    ListScrollBar = nullptr;
    // The CBS_DROPDOWN bit is set for both drop-down and drop-down-list styles; no list bar is
    // made when the info query fails or names no list.
    if (!(Style & CBS_DROPDOWN) || !ReadComboInfo() || !Info.hwndList) return;
    ListScrollBar = new TComboxScrollBar(Owner());
    FreeNotification(ListScrollBar);
    ListScrollBar->AttachWindow(Info.hwndList, SkinData, SkinForm, /*ACanvas=*/nullptr);
}

void TSkinComBox::Notification(TComponent* AComponent, TOperation Operation) {
    TSkinControl::Notification(AComponent, Operation);
    // Only removals matter: each field is cleared when its skin is freed, whoever frees it, so
    // later code never reaches a freed skin.
    if (Operation != opRemove) return;
    if (AComponent == ListScrollHost) ListScrollHost = nullptr;
    if (AComponent == ListScrollBar) ListScrollBar = nullptr;
}

void TSkinComBox::FreeListSkins() {
    // The two pointers are copied into the list before the loop, so Free clearing the fields
    // through Notification does not disturb the iteration.
    for (TSkinControl* S : {static_cast<TSkinControl*>(ListScrollHost), static_cast<TSkinControl*>(ListScrollBar)}) {
        if (!S) continue;
        // A skin whose LifeState is 6 is freed without Detach.
        if (S->LifeState != 6) S->Detach();
        S->Free();  // the notification clears the field
    }
}

// The raw-window path: the edit is hooked as in AttachControl, but no list scroll-bar skins are
// made.
void TSkinComBox::AttachWindow(HWND Window, TSkinData* ASkinData, TControlSkinHost* ASkinForm, TCanvas* ACanvas) {
    if (Attached) return;
    TSkinControl::AttachWindow(Window, ASkinData, ASkinForm, ACanvas);
    Style = static_cast<DWORD>(GetWindowLongAW(Handle, GWL_STYLE));
    if ((Style & 3) != CBS_SIMPLE) {
        if (!UnicodeWindow) SubclassEdit();
    } else if (ReadComboInfo()) {
        Style = static_cast<DWORD>(GetWindowLongAW(Info.hwndList, GWL_STYLE));
    }
}

void TSkinComBox::SubclassEdit() {
    // The combo box's topmost child is taken as its edit; without children nothing is hooked and
    // EditWindow stays null.
    EditWindow = GetTopWindow(Handle);
    if (!EditWindow) return;
    // The thunk turns calls to the edit's window procedure into calls on this object; it must stay
    // alive until ReleaseEdit frees it.
    EditWndProcInstance = MakeObjectInstance(
        [this](HWND W, UINT Msg, WPARAM Wp, LPARAM Lp) { return EditWndProc(W, Msg, Wp, Lp); });
    // The previous procedure is kept both to chain to in EditWndProc and to restore in
    // ReleaseEdit.
    EditOldWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(EditWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditWndProcInstance)));
}

void TSkinComBox::ReleaseEdit() {
    if (!EditWndProcInstance) return;
    // The old procedure is restored only while the edit window exists; the thunk is freed either
    // way, and the null check above makes a second call do nothing.
    if (EditWindow && IsWindow(EditWindow))
        SetWindowLongPtrA(EditWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditOldWndProc));
    FreeObjectInstance(EditWndProcInstance);
    EditWndProcInstance = nullptr;
    EditWindow = nullptr;
}

LRESULT TSkinComBox::EditWndProc(HWND W, UINT Msg, WPARAM Wp, LPARAM Lp) {
    // The native edit handles the message first; the skin reacts afterwards and returns the native
    // result unchanged.
    LRESULT R = CallWindowProcA(EditOldWndProc, W, Msg, Wp, Lp);
    switch (Msg) {
        // After each edit paint the combo box's frame is painted again, with no DC given.
        case WM_PAINT: PaintFrame(nullptr); break;
        // Clicks in the edit set and clear msPressed just as clicks on the combo box itself do in
        // AfterMessage.
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            MouseState.Include(msPressed);
            Redraw();
            break;
        case WM_LBUTTONUP:
            MouseState.Exclude(msPressed);
            Redraw();
            break;
        default: break;
    }
    return R;
}

void TSkinComBox::Detach() {
    // Base detach first, then the edit hook and the list skins are released; both release steps
    // tolerate an earlier release.
    TSkinControl::Detach();
    ReleaseEdit();
    FreeListSkins();
}

void TSkinComBox::AfterMessage(TMessage& M) {
    switch (M.Msg) {
        // Focus changes and CN_COMMAND stop here without reaching the base handler.
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case CN_COMMAND: break;
        case WM_MOUSEMOVE: {
            // Coordinates are signed 16-bit values; the casts keep positions left of or above the
            // window negative.
            POINT P{static_cast<int16_t>(LOWORD(M.LParam)), static_cast<int16_t>(HIWORD(M.LParam))};
            RECT B = ButtonRect;
            // Hot tracks only ButtonRect, not the whole combo box, and a redraw happens only when
            // the hot state changes.
            bool Over = PtInRect(&B, P);
            if (MouseState.Contains(msHot) && Enabled && !Over) {
                MouseState.Exclude(msHot);
                Redraw();
            } else if (!MouseState.Contains(msHot) && Over && Enabled) {
                MouseState.Include(msHot);
                Redraw();
                // Asks for a mouse-leave message so the hot look is cleared once the pointer
                // leaves the window.
                TrackMouseLeave(Handle);
            }
            break;
        }
        // Item drawing and non-client paints both end in a redraw of the skin over the native
        // result.
        case WM_DRAWITEM:
        case WM_NCPAINT: Redraw(); break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            MouseState.Include(msPressed);
            Redraw();
            break;
        case WM_LBUTTONUP:
            MouseState.Exclude(msPressed);
            Redraw();
            break;
        case CM_MOUSELEAVE:
        case WM_MOUSELEAVE:
            if (MouseState.Contains(msHot)) {
                MouseState.Exclude(msHot);
                Redraw();
            }
            break;
        default: TSkinControl::AfterMessage(M); break;
    }
}

int TSkinComBox::ComboState() {
    // The platform's combo box hands its focus to its edit or item window: focus there is the combo box's.
    HWND F = GetFocus();
    Focused = F && (F == Handle || F == EditWindow || F == Info.hwndItem);
    // Enabled is read from Style, which Draw refreshes before calling this.
    Enabled = !(Style & WS_DISABLED);
    // Precedence: disabled 3 over pressed 2 over focused or hot 4 over plain 1; a pressed,
    // disabled combo box gives 3.
    int S = MouseState.Contains(msPressed) ? 2 : Focused || MouseState.Contains(msHot) ? 4 : 1;
    return Enabled ? S : 3;
}

void TSkinComBox::Draw(HDC Dc, const TRect& Rect) {
    // Without a button bitmap nothing is drawn and ButtonRect keeps its old value.
    if (!SkinData || !SkinData->ComboButton || !SkinData->ComboButton->Bitmap ||
        SkinData->ComboButton->Bitmap->Empty())
        return;
    TDataSkinBorder& Button = *SkinData->ComboButton;
    // Both styles are read afresh on each draw, which also replaces the list style AttachControl
    // may have left in Style.
    Style = static_cast<DWORD>(GetWindowLongAW(Handle, GWL_STYLE));
    ExStyle = static_cast<DWORD>(GetWindowLongAW(Handle, GWL_EXSTYLE));
    // With the platform's info, ButtonRect starts as the native button and a hidden native button
    // stops drawing; if the query fails, the last ButtonRect stays.
    if (ReadComboInfo()) {
        ButtonRect = TRect(Info.rcButton);
        if (Info.stateButton & STATE_SYSTEM_INVISIBLE) return;
    }
    // R is the control's rectangle moved to the origin, so all drawing below is in window-relative
    // coordinates.
    TRect R(0, 0, Rect.Width(), Rect.Height());
    int State = ComboState();
    bool Left = ExStyle & WS_EX_LEFTSCROLLBAR;
    // Button.Style picks the look: 1 flat, 2 a nine-grid image, anything else a sunken edge plus
    // button strip; SimpleFrame takes precedence over all but 1.
    if (Button.Style == 1) {
        DrawFlat(Dc, R, State, Left);
        return;
    }
    int F = GetSystemMetrics(SM_CXHSCROLL);
    if (SimpleFrame) {
        if (HasBorder(Handle)) {
            FrameColor(Dc, R, SkinData->ColButtonShadow);
            TRect In = R;
            InflateRect(&In, -1, -1);
            FrameColor(Dc, In, 0xFFFFFF);
        }
        // The arrow strip is drawn over the edit window's rectangle, mapped from screen to
        // combo-box coordinates, after the face colour covers the edit's contents.
        if (EditWindow && SkinData->ComboArrow && SkinData->ComboArrow->Bitmap) {
            RECT E;
            GetWindowRect(EditWindow, &E);
            MapWindowPoints(/*hWndFrom=*/nullptr, Handle, reinterpret_cast<POINT*>(&E), 2);
            FillRectColor(Dc, TRect(E), SkinData->ColButtonFace);
            DrawStripFrameOnDC(Dc, TRect(E), SkinData->ComboArrow->FrameCount, State, *SkinData->ComboArrow->Bitmap);
        }
        return;
    }
    if (Button.Style == 2) {
        TDataSkinObject* Part = &Button;
        // With a left scroll bar the sunken-edge part replaces the button image when the skin has
        // one.
        if (Left && SkinData->SunkEdge) Part = SkinData->SunkEdge.get();
        // KeptImage re-renders only when size, frame or part changes, so repeated draws of the
        // same state reuse one bitmap.
        KeptImage.Draw(Dc, R, *Part->Bitmap, /*Vertical=*/false, /*Tile=*/false, /*Transparent=*/true,
                       Part->FrameCount, State, Part->Margins());
        return;
    }
    TRect B, G;
    TBitmap* Image = Button.Bitmap.get();
    // The DC state, including the clip region changed below, is restored when Saved leaves scope.
    gdi::TSavedDC Saved(Dc);
    if (!Left) {
        // Excluding the inside keeps the drawing off the text area: only a 2-pixel ring and the
        // button column stay paintable.
        ExcludeClipRect(Dc, 2, 2, R.right - F - 4, R.bottom - 2);
        // For a control 100 wide with F 17, B runs from x 81 to 100 and the glyph area G from 81
        // to 98.
        B = TRect(R.right - F - 2, R.top, R.right, R.bottom);
        G = TRect(B.left, R.top, R.right - 2, R.bottom);
    } else {
        ExcludeClipRect(Dc, F + 4, 2, R.right - 2, R.bottom - 2);
        B = TRect(R.left, R.top, F + 2, R.bottom);
        G = TRect(2, R.top, F + 2, R.bottom);
        // A left-side button uses Bitmap2 when the skin supplies one.
        if (Button.Bitmap2 && !Button.Bitmap2->Empty()) Image = Button.Bitmap2.get();
    }
    // Without a sunken-edge part nothing is drawn in this branch and ButtonRect keeps the native
    // button's rectangle.
    if (SkinData->SunkEdge) {
        DrawSkinPartFrame(Dc, R, SkinData->SunkEdge->FrameCount, State, *SkinData->SunkEdge);
        DrawStripFrameKeyed(Dc, B, Button.FrameCount, State, *Image);
        // ButtonRect becomes the drawn button, so hot tracking in AfterMessage follows the skin's
        // button.
        ButtonRect = B;
        TDataSkinObject* E = SkinData->ExtraImages.get();
        if (E && E->Bitmap && !E->Bitmap->Empty() && E->FrameCount > 0) {
            int Ew = E->Bitmap->Width() / E->FrameCount, Eh = E->Bitmap->Height();
            // One frame of ExtraImages is centred in G; e.g. a 9-pixel glyph in a 17-pixel G
            // starts 4 pixels in.
            int L = G.left + (G.Width() - Ew) / 2, T = G.top + (G.Height() - Eh) / 2;
            DrawStripFrameOnDC(Dc, TRect(L, T, L + Ew, T + Eh), E->FrameCount, State, *E->Bitmap);
        }
    }
}

// The flat look: the DC's brush clears a ring and a strip on the button side, the button frame is
// drawn at its own width, and the outer outline gets the shadow colour.
void TSkinComBox::DrawFlat(HDC Dc, const TRect& R, int State, bool Left) {
    TDataSkinBorder& Button = *SkinData->ComboButton;
    // A frame count below 1 draws nothing and keeps the division below from dividing by zero.
    if (Button.FrameCount < 1) return;
    int Bw = Button.Bitmap->Width() / Button.FrameCount, Bh = Button.Bitmap->Height();
    // T, the system thumb height, sets the width of the cleared strip.
    int T = GetSystemMetrics(SM_CYVTHUMB);
    auto Brush = static_cast<HBRUSH>(GetCurrentObject(Dc, OBJ_BRUSH));
    RECT A = R;
    InflateRect(&A, -1, -1);
    if (Brush) FrameRect(Dc, &A, Brush);
    InflateRect(&A, -1, -1);
    RECT Strip = A;
    // With a left scroll bar the strip and the button sit at the inner left edge, otherwise at the
    // inner right edge.
    if (Left)
        Strip.right = A.left + T;
    else
        Strip.left = A.right - T;
    if (Brush) FillRect(Dc, &Strip, Brush);
    TRect B(A);
    if (Left)
        B.right = A.left + Bw;
    else
        B.left = A.right - Bw;
    // A bitmap shorter than T gives the button rectangle the bitmap's height; e.g. Bh 12 against T
    // 17 puts its bottom 12 below A's top.
    if (Bh < T) B.bottom = A.top + Bh;
    FrameColor(Dc, R, SkinData->ColButtonShadow);
    ButtonRect = B;
    DrawStripFrameOnDC(Dc, B, Button.FrameCount, State, *Button.Bitmap);
}
