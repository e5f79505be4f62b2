/*
 * Draws skinned scroll bars over native Win32 scroll bars while the host window keeps doing the
 * scrolling. TSkinScrollbar hooks a control's WindowProc, and TSkinScrollbarH subclasses a raw
 * HWND. Each owns a horizontal and a vertical TWScrollbar panel that reads the host's
 * SCROLLBARINFO, sits over the native bar and paints it with PaintSkinScrollBar. Presses on a
 * panel are resent to the host as non-client clicks, so the host's own scroll loop runs. The
 * hosts' AfterMessage handlers re-place or repaint the panels on size, scroll and visibility
 * messages. TComboxScrollBar instead paints straight into a combo list's non-client area and runs
 * its own thumb-drag loop, with ComboListThumbPos turning pixel offsets into scroll positions.
 */
#include "skin/skin_scrollbars.h"

#include <algorithm>

#include "platform/gdi/gdi_scope.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/muldiv.h"
#include "platform/win/window_dc.h"
#include "skin/skin_control_paint.h"
#include "skin/skin_frames.h"
#include "skin/skin_tabs.h"
#include "platform/commctl/commctrl.h"

// ---- Drawing one bar ---------------------------------------------------------------------
void PaintSkinScrollBar(TSkinData& Data, TBitmap& Bitmap, const TRect& Rect, bool Vertical, bool Enabled,
                        int A, int HotPart, bool Tracking, int ThumbStart, int ThumbEnd, int Limit) {
    TDataSkinObject& Sb = *Data.Scrollbar;
    TRect R = Rect;
    // The strip in Sb supplies the arrow, thumb-grip and track-end frames, and its height is taken
    // as the bar thickness T.
    int T = Sb.Bitmap->Height();
    // The strip height is kept only when it is within 2 pixels of the arrow size A; for example, a
    // 24-pixel strip with A = 17 gives T = 17.
    if (std::abs(T - A) > 2) T = A;
    TCanvas& C = Bitmap.Canvas();
    // The whole bitmap starts as button face, so any part that the track, arrows or thumb leave
    // uncovered shows that colour.
    FillRectColor(C.Handle(), TRect(0, 0, Bitmap.Width(), Bitmap.Height()), Data.ColButtonFace);
    // Only the thickness is cut to T; the length along the bar stays that of Rect.
    if (Vertical)
        R.right = R.left + T;
    else
        R.bottom = R.top + T;
    int Length = Vertical ? R.Height() : R.Width();
    // The track between the arrows.
    TDataSkinObject* Track = Vertical ? Data.VertScroll.get() : Data.HorzScroll.get();
    // The track is inset by A at both ends so it lies between the arrows, and it uses frame 1
    // (enabled) or 3 (disabled) of 4.
    if (HasImage(Track)) {
        TRect Tr = R;
        if (Vertical) {
            Tr.top += A;
            Tr.bottom -= A;
        } else {
            Tr.left += A;
            Tr.right -= A;
        }
        DrawSkinImage(C.Handle(), Tr, *Track->Bitmap, /*Vertical=*/false, Track->Tile != 0, Track->Trans == 1, 4,
                      Enabled ? 1 : 3, Track->Margins());
    }
    // The arrows: half the length each when the bar is shorter than two.
    int B = Length < 2 * A ? Length / 2 : A;
    TRect First = R, Second = R;
    if (Vertical) {
        First.bottom = R.top + B;
        Second.top = R.bottom - B;
    } else {
        First.right = R.left + B;
        Second.left = R.right - B;
    }
    // These are base frame indices in the 23-frame strip. A hot arrow (HotPart 0 or 1) adds 3, or
    // 1 while tracking; for example, a vertical bar with its first arrow hot and not tracking uses
    // frame 12.
    int F1 = Vertical ? 9 : 1, F2 = Vertical ? 13 : 5;
    int Add = Tracking ? 1 : 3;
    if (HotPart == 0) F1 += Add;
    if (HotPart == 1) F2 += Add;
    DrawStripFrameOnCanvas(C, First, 23, F1, *Sb.Bitmap);
    DrawStripFrameOnCanvas(C, Second, 23, F2, *Sb.Bitmap);
    // A disabled bar gets no thumb or grip.
    if (!Enabled) return;
    // The thumb uses frame 1 normally, 3 when it is the hot part and 2 while it is being dragged.
    int Tf = HotPart == 5 ? (Tracking ? 2 : 3) : 1;
    TDataSkinObject* Thumb = Vertical ? Data.VertScrollThumb.get() : Data.HorzScrollThumb.get();
    // The thumb is drawn only when it is non-empty and both ends lie before Limit. Its coordinates
    // start at 0 in the bitmap, so they are relative to the bar.
    if (ThumbStart < Limit && ThumbEnd < Limit && ThumbEnd > ThumbStart) {
        TRect Tr = Vertical ? TRect(0, ThumbStart, T, ThumbEnd) : TRect(ThumbStart, 0, ThumbEnd, T);
        if (HasImage(Thumb))
            DrawSkinImage(C.Handle(), Tr, *Thumb->Bitmap, /*Vertical=*/false, /*Tile=*/false, Thumb->Trans == 1,
                          Thumb->FrameCount > 0 ? Thumb->FrameCount : 3, Tf, Thumb->Margins());
        // Grip frame base is 20 (vertical) or 17 (horizontal), plus 2 when the thumb is hot or 1
        // while it is dragged.
        int Grip = (Vertical ? 20 : 17) + (HotPart == 5 ? (Tracking ? 1 : 2) : 0);
        int G = Sb.Bitmap->Height(), Len = ThumbEnd - ThumbStart;
        // The grip is a G-sized square centred on the thumb. For example, Len 40 with G 17 gives
        // Off 11, so the grip covers 11 to 28 past ThumbStart. It is skipped when it would run
        // past Limit.
        if (G < Len + 2) {
            int Off = (Len - G) / 2;
            TRect Gr = Vertical ? TRect(0, ThumbStart + Off, T, ThumbStart + Off + G)
                                : TRect(ThumbStart + Off, 0, ThumbStart + Off + G, T);
            if ((Vertical ? Gr.bottom : Gr.right) <= Limit) DrawStripFrameOnCanvas(C, Gr, 23, Grip, *Sb.Bitmap);
        }
    }
}

// ---- TWScrollbar -----------------------------------------------------------------------------
TWScrollbar::TWScrollbar(TComponent* AOwner) : TCustomPanel(AOwner) {
    // The system's horizontal-bar arrow width serves as the arrow size for both orientations and
    // for hit testing.
    ArrowSize = GetSystemMetrics(SM_CXHSCROLL);
    TabStop = false;
    BevelOuter = bvNone;
    // The panel starts hidden; Place shows it once the native bar is found visible.
    SetVisible(false);
}

void TWScrollbar::CreateParams(TCreateParams& P) {
    TCustomPanel::CreateParams(P);
    // ExStyle is replaced outright, not combined, so any extended style set by the base is
    // dropped.
    P.ExStyle = WS_EX_TOOLWINDOW;
}

// Kind 1 makes the vertical bar and any other value the horizontal one. The panel becomes a child
// of the host's parent, so it is a sibling that Place can lay over the host's own bar.
void TWScrollbar::AttachToControl(TSkinControl* Host, TWinControl* Control, uint8_t Kind) {
    HostSkin = Host;
    HostWindow = Control->Handle();
    HostControl = Control;
    BarKind = Kind;
    Vertical = Kind == 1;
    SetColor(Host->ParentColor(Host->SkinData ? Host->SkinData->ColButtonFace : clBtnFace));
    ParentWindow = GetParent(HostWindow);
    Place(HostWindow);
}

// Same as AttachToControl for a bare window handle; no control is kept and no colour is set.
void TWScrollbar::AttachToWindow(TSkinControl* Host, HWND Window, uint8_t Kind) {
    HostSkin = Host;
    HostWindow = Window;
    BarKind = Kind;
    Vertical = Kind == 1;
    ParentWindow = GetParent(HostWindow);
    Place(HostWindow);
}

// Fills Info for this bar's native scroll bar (vertical object when BarKind is 1) and returns
// false when it cannot be read.
bool TWScrollbar::ReadInfo(SCROLLBARINFO& Info) const {
    Info = SCROLLBARINFO{};
    Info.cbSize = sizeof Info;
    return SafeGetScrollBarInfo(HostWindow, BarKind == 1 ? OBJID_VSCROLL : OBJID_HSCROLL, &Info);
}

// The native bar's screen rect is converted twice. Into host client coordinates it gives BarRect,
// which Draw uses for the corner square; into parent client coordinates it gives the panel's
// bounds.
void TWScrollbar::Place(HWND Host) {
    HostWindow = Host;
    SCROLLBARINFO Info;
    if (!ReadInfo(Info)) {
        BarVisible = false;
        return;
    }
    // A hidden host or a native bar reported invisible hides the panel as well.
    if (!(GetWindowLongW(HostWindow, GWL_STYLE) & WS_VISIBLE) || (Info.rgstate[0] & STATE_SYSTEM_INVISIBLE)) {
        BarVisible = false;
        if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
        TControl::SetVisible(false);
        return;
    }
    RECT S = Info.rcScrollBar;
    POINT A{S.left, S.top}, B{S.right, S.bottom};
    ::ScreenToClient(HostWindow, &A);
    ::ScreenToClient(HostWindow, &B);
    BarRect = TRect(A.x, A.y, B.x, B.y);
    BarLength = Vertical ? S.bottom - S.top : S.right - S.left;
    POINT At{S.left, S.top};
    ::ScreenToClient(GetParent(HostWindow), &At);
    ParentWindow = GetParent(HostWindow);
    SetBounds(At.x, At.y, S.right - S.left, S.bottom - S.top);
    TControl::SetVisible(true);
    BarVisible = true;
    // SetWindowPos puts the panel right after the window preceding the host, which is just above
    // the host in z-order. When that window is the panel itself, it steps one further back, and
    // with nothing before the host it uses HWND_TOP.
    HWND Prev = GetWindow(HostWindow, GW_HWNDPREV);
    if (Prev == Handle()) Prev = GetWindow(Prev, GW_HWNDPREV);
    SetWindowPos(Handle(), Prev ? Prev : HWND_TOP, At.x, At.y, S.right - S.left, S.bottom - S.top,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    MoveWindow(Handle(), At.x, At.y, S.right - S.left, S.bottom - S.top, TRUE);
}

void TWScrollbar::HideBar() {
    if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
    BarVisible = false;
    TControl::SetVisible(false);
}

// Returns the part under a panel-client point: 0 first arrow, 2 track before the thumb, 5 thumb, 3
// track after it, 1 second arrow. These match the SB_ request codes, so AfterMessage can store a
// WM_HSCROLL or WM_VSCROLL code as HotPart. For example, ArrowSize 17, thumb 40 to 80 and
// BarLength 200 map 30 to 2 and 190 to 1.
int TWScrollbar::HitTest(POINT P) const {
    int C = Vertical ? P.y : P.x;
    if (C < ArrowSize) return 0;
    if (C < ThumbStart) return 2;
    if (C < ThumbEnd) return 5;
    if (C < BarLength - ArrowSize) return 3;
    return 1;
}

// The start of the thumb when it was pressed, moved by the cursor's screen travel, clamped to the
// track. For example, start 40 moved 30 with BarLength 200, ArrowSize 17 and thumb 40 gives Hi 143
// and a result of 70.
int TWScrollbar::FollowedThumbStart(POINT Cursor) const {
    int Start = PressThumbStart + (Vertical ? Cursor.y - PressPoint.y : Cursor.x - PressPoint.x);
    int Hi = BarLength - ArrowSize - (ThumbEnd - ThumbStart);
    return std::max(ArrowSize, std::min(Start, Hi));
}

// Records the press cursor and native thumb start for FollowedThumbStart, then marks the panel as
// tracking and repaints before handing the press to the host.
void TWScrollbar::Press(TMessage& M) {
    TCustomPanel::WndProc(M);
    GetCursorPos(&PressPoint);
    SCROLLBARINFO Info;
    if (ReadInfo(Info)) PressThumbStart = Info.xyThumbTop;
    POINT P = MessagePoint(M);
    HotPart = HitTest(P);
    // The bar's screen origin turns panel points into the screen points that non-client mouse
    // messages carry.
    BarOrigin = POINT{Info.rcScrollBar.left, Info.rcScrollBar.top};
    POINT Screen{P.x + BarOrigin.x, P.y + BarOrigin.y};
    Tracking = true;
    Invalidate();
    HotPart = HitTest(P);
    // Capture is released so the host's scroll loop can take the mouse.
    ReleaseCapture();
    // The host's own scroll loop runs until the button is released.
    SendMessageA(HostWindow, WM_NCLBUTTONDOWN, Vertical ? HTVSCROLL : HTHSCROLL,
                 MAKELPARAM(static_cast<WORD>(Screen.x), static_cast<WORD>(Screen.y)));
    // SendMessageA returns only after the host's loop ends, so tracking stops here.
    Tracking = false;
    ReleaseCapture();
    Invalidate();
}

void TWScrollbar::WndProc(TMessage& M) {
    switch (M.Msg) {
        // Paint covers the whole panel with a bitmap, so background erasing is skipped.
        case WM_ERASEBKGND: M.Result = 1; return;
        case WM_MOUSEMOVE: {
            TCustomPanel::WndProc(M);
            int Part = HitTest(MessagePoint(M));
            if (Part != HotPart) {
                HotPart = Part;
                Invalidate();
            }
            // The leave request is re-armed on each move so WM_MOUSELEAVE keeps arriving.
            TrackMouseLeave(Handle());
            return;
        }
        case WM_MOUSELEAVE:
            // While a press is being tracked, the hot part stays so the pressed frame remains
            // drawn.
            if (!Tracking) {
                HotPart = -1;
                Invalidate();
            }
            return;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: Press(M); return;
        case WM_LBUTTONUP: {
            TCustomPanel::WndProc(M);
            POINT P = MessagePoint(M);
            Tracking = false;
            ReleaseCapture();
            // The release goes to the host at screen coordinates, using the origin saved by Press.
            PostMessageA(HostWindow, WM_NCLBUTTONUP, Vertical ? HTVSCROLL : HTHSCROLL,
                         MAKELPARAM(static_cast<WORD>(P.x + BarOrigin.x), static_cast<WORD>(P.y + BarOrigin.y)));
            return;
        }
        default: TCustomPanel::WndProc(M); return;
    }
}

void TWScrollbar::Paint() {
    // Nothing is drawn without skin data that has a scroll bar image, or when the native bar
    // cannot be read or is invisible.
    TSkinData* Data = HostSkin ? HostSkin->SkinData : nullptr;
    if (!Data || !HasImage(Data->Scrollbar.get())) return;
    SCROLLBARINFO Info;
    if (!ReadInfo(Info) || (Info.rgstate[0] & STATE_SYSTEM_INVISIBLE)) return;
    bool Enabled = !(Info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
    TRect R(0, 0, Info.rcScrollBar.right - Info.rcScrollBar.left, Info.rcScrollBar.bottom - Info.rcScrollBar.top);
    // The native bar must fit inside the panel; otherwise painting waits for Place to resize it.
    if (R.right < 0 || R.bottom < 0 || R.right > Width() || R.bottom > Height()) return;
    BarLength = BarKind == 1 ? R.Height() : R.Width();
    // While the thumb is dragged, it follows the cursor at its current length instead of the
    // native thumb position.
    if (Tracking && HotPart == 5) {
        POINT Cur;
        GetCursorPos(&Cur);
        int Len = ThumbEnd - ThumbStart;
        ThumbStart = FollowedThumbStart(Cur);
        ThumbEnd = ThumbStart + Len;
    } else {
        ThumbStart = Info.xyThumbTop;
        ThumbEnd = Info.xyThumbBottom;
    }
    TBitmap B(R.Width(), R.Height());
    PaintSkinScrollBar(*Data, B, R, Vertical, Enabled, ArrowSize, HotPart, Tracking, ThumbStart, ThumbEnd,
                       Vertical ? Height() : Width());
    BitBlt(Canvas().Handle(), 0, 0, R.Width(), R.Height(), B.Canvas().Handle(), 0, 0, SRCCOPY);
}

// ---- TSkinScrollbar ---------------------------------------------------------------------------
TSkinScrollbar::TSkinScrollbar(TComponent* AOwner) : TSkinControl(AOwner) {}

TSkinScrollbar::~TSkinScrollbar() { FreeBars(); }

// Pointers are cleared after Free, so the repeated calls from Detach and the destructor do nothing
// the second time.
void TSkinScrollbar::FreeBars() {
    if (HorzBar) HorzBar->Free();
    if (VertBar) VertBar->Free();
    HorzBar = VertBar = nullptr;
}

void TSkinScrollbar::AttachScrolling(TWinControl* AControl, TSkinData* ASkinData, TControlSkinHost* ASkinForm,
                                     TCanvas* ACanvas) {
    // The Attached flag makes a second call a no-op, and a null control is ignored.
    if (Attached || !AControl) return;
    SkinData = ASkinData;
    SkinForm = ASkinForm;
    Canvas = ACanvas;
    FollowControl(AControl);
    Handle = AControl->Handle();
    UnicodeWindow = IsWindowUnicode(Handle);
    if (SkinForm) SkinForm->AddControlSkin(this);
    // Only a control whose BorderStyle is not bsNone, compared without regard to case, and whose
    // Mode is not 1 gets the skinned border.
    Border = LowerCase(GetEnumPropName(Control, "BorderStyle")) != "bsnone" && Mode != 1;
    // An integer FixedColor property is saved and set to button face; Detach restores the saved
    // value.
    if (const TPropInfo* P = GetPropInfo(Control, "FixedColor"); P && P->Kind == tkInteger && SkinData) {
        SavedColor = GetIntegerPropValue(Control, "FixedColor");
        SetColor = true;
        SetPropFromText(Control, "FixedColor", IntToStr(SkinData->ColButtonFace));
    }
    HorzBar = new TWScrollbar(this);
    VertBar = new TWScrollbar(this);
    HorzBar->AttachToControl(this, AControl, 0);
    VertBar->AttachToControl(this, AControl, 1);
    // Each panel mirrors the control's enabled state, and both are hidden when the control itself
    // is hidden.
    for (TWScrollbar* B : {HorzBar, VertBar}) {
        B->SetEnabled(AControl->Enabled());
        if (!AControl->Visible()) B->HideBar();
    }
    // The previous WindowProc is kept before every message is routed through SkinWndProc.
    OldWindowProc = AControl->WindowProc;
    AControl->WindowProc = [this](TMessage& M) { SkinWndProc(M); };
    Attached = true;
    LifeState = 1;
}

// Re-runs Place for each existing panel against the current host handle.
void TSkinScrollbar::UpdateBars() {
    for (TWScrollbar* B : {HorzBar, VertBar})
        if (B) B->Place(Handle);
}

// Draws two one-pixel frames in window coordinates: button shadow outside and button face just
// inside. For a 200 by 100 window, the inner frame spans 1 to 199 and 1 to 99.
void TSkinScrollbar::PaintBorder(HDC Dc) {
    if (!SkinData) return;
    try {
        RECT W;
        GetWindowRect(Handle, &W);
        TRect R(0, 0, W.right - W.left, W.bottom - W.top);
        gdi::TOwnedObject Shadow(CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(SkinData->ColButtonShadow))));
        gdi::TOwnedObject Face(CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(SkinData->ColButtonFace))));
        RECT X = R;
        FrameRect(Dc, &X, Shadow.Get());
        InflateRect(&X, -1, -1);
        FrameRect(Dc, &X, Face.Get());
    } catch (...) {
        // A border that cannot be drawn leaves the native one: painting the
        // frame must never fail the window's non-client paint.
    }
}

bool TSkinScrollbar::BeforeMessage(TMessage& M) {
    // Without a border the message goes on as usual. With one, the native non-client paint runs
    // first through CallPrevious and the border is drawn over it using a DC for the whole window.
    if (M.Msg == WM_NCPAINT) {
        if (!Border) return true;
        CallPrevious(M);
        gdi::TWindowDC Dc(Handle, gdi::TWindowDC::Whole);
        PaintBorder(Dc.Get());
        return false;
    }
    return TSkinControl::BeforeMessage(M);
}

void TSkinScrollbar::AfterMessage(TMessage& M) {
    switch (M.Msg) {
        case WM_SIZE:
        // A size or position change moves both panels over the native bars again.
        case WM_WINDOWPOSCHANGED: UpdateBars(); break;
        case WM_HSCROLL:
        case WM_VSCROLL:
            if (TWScrollbar* B = M.Msg == WM_HSCROLL ? HorzBar : VertBar) {
                // The scroll request code becomes the hot part, which uses the same numbering as
                // HitTest.
                B->HotPart = LOWORD(M.WParam);
                B->Invalidate();
            }
            break;
        // A wheel scroll moves the native thumb, so visible panels repaint to follow it.
        case WM_MOUSEWHEEL:
            for (TWScrollbar* B : {HorzBar, VertBar})
                if (B && B->BarVisible) B->Invalidate();
            break;
        case CM_VISIBLECHANGED:
            if (M.WParam)
                UpdateBars();
            else
                for (TWScrollbar* B : {HorzBar, VertBar})
                    if (B) B->HideBar();
            break;
        case CM_ENABLEDCHANGED:
            for (TWScrollbar* B : {HorzBar, VertBar})
                if (B && Control) B->SetEnabled(Control->Enabled());
            break;
        case CM_RECREATEWND:
            // The old window is gone; the form skin gives the new one a skin.
            if (Control && SkinForm && SkinForm->HostWindow())
                PostMessageA(SkinForm->HostWindow(), SKIN_RECREATESCROLL, reinterpret_cast<WPARAM>(Handle), 0);
            break;
        case SKIN_PAINTFORM:
            // The form skin paints its frame somewhere else and wants the
            // border there too; a control without a border has no band for
            // one, and the border would cover its client's edge.
            if (M.LParam != SKIN_FORM_ANSWER) break;
            // WParam carries the DC to draw into. The answer is set even without a border, so the
            // form skin sees the message was handled.
            if (M.WParam && Border) PaintBorder(reinterpret_cast<HDC>(M.WParam));
            M.Result = SKIN_FORM_ANSWER;
            break;
        default: TSkinControl::AfterMessage(M); break;
    }
}

void TSkinScrollbar::Draw(HDC Dc, const TRect&) {
    // A visible panel is repainted, and a hidden one whose window style now has its scroll bar is
    // placed again, which shows it.
    auto Style = static_cast<DWORD>(GetWindowLongW(Handle, GWL_STYLE));
    if (VertBar) {
        if (VertBar->BarVisible)
            VertBar->Invalidate();
        else if (Style & WS_VSCROLL)
            VertBar->Place(Handle);
    }
    if (HorzBar) {
        if (HorzBar->BarVisible)
            HorzBar->Invalidate();
        else if (Style & WS_HSCROLL)
            HorzBar->Place(Handle);
    }
    // Fills the corner where both bars meet, shifted 2 pixels right and down. For example,
    // vertical x 183 to 200 and horizontal y 83 to 100 fill (185,85) to (202,102).
    if (VertBar && HorzBar && VertBar->BarVisible && HorzBar->BarVisible && SkinData)
        FillRectColor(Dc,
                      TRect(VertBar->BarRect.left + 2, HorzBar->BarRect.top + 2, VertBar->BarRect.right + 2,
                            HorzBar->BarRect.bottom + 2),
                      SkinData->ColButtonFace);
}

// Re-applies button face to FixedColor without touching SavedColor, so Detach still restores the
// value from attach time.
void TSkinScrollbar::SkinChanged() {
    if (const TPropInfo* P = GetPropInfo(Control, "FixedColor"); P && P->Kind == tkInteger && SkinData) {
        SetPropFromText(Control, "FixedColor", IntToStr(SkinData->ColButtonFace));
        SetColor = true;
    }
}

void TSkinScrollbar::Detach() {
    if (SetColor) {
        SetPropFromText(Control, "FixedColor", IntToStr(SavedColor));
        SetColor = false;
    }
    TSkinControl::Detach();
    // The panels are kept only when LifeState is 6.
    if (LifeState != 6) FreeBars();
}

// Attached is checked here as well, so a second call does not create a second header skin.
void TSkinListView::AttachScrolling(TWinControl* AControl, TSkinData* ASkinData, TControlSkinHost* ASkinForm,
                                    TCanvas* ACanvas) {
    if (Attached) return;
    TSkinScrollbar::AttachScrolling(AControl, ASkinData, ASkinForm, ACanvas);
    // A non-zero LVM_GETHEADER result is the list view's header window, which gets its own
    // TSkinHeader.
    if (auto H = reinterpret_cast<HWND>(SendMessageW(Handle, LVM_GETHEADER, 0, 0))) {
        Header = new TSkinHeader(Owner());
        Header->AttachWindow(H, SkinData, SkinForm, ACanvas);
    }
}

// ---- TSkinScrollbarH -------------------------------------------------------------------------------
TSkinScrollbarH::~TSkinScrollbarH() { FreeBars(); }

void TSkinScrollbarH::FreeBars() {
    if (HorzBar) HorzBar->Free();
    if (VertBar) VertBar->Free();
    HorzBar = VertBar = nullptr;
}

// Subclasses a bare window: an object-instance thunk turns each window-procedure call into a
// TMessage for SkinWndProc, starting with Result 0 and returning whatever Result it ends with.
void TSkinScrollbarH::AttachWindow(HWND Window, TSkinData* ASkinData, TControlSkinHost* ASkinForm,
                                   TCanvas* ACanvas) {
    if (Attached) return;
    SkinData = ASkinData;
    SkinForm = ASkinForm;
    Canvas = ACanvas;
    Handle = Window;
    if (SkinForm) SkinForm->AddControlSkin(this);
    HorzBar = new TWScrollbar(this);
    VertBar = new TWScrollbar(this);
    HorzBar->AttachToWindow(this, Window, 0);
    VertBar->AttachToWindow(this, Window, 1);
    // The ANSI subclass installed below matches UnicodeWindow being false.
    UnicodeWindow = false;
    WndProcInstance = MakeObjectInstance([this](HWND, UINT Msg, WPARAM W, LPARAM L) -> LRESULT {
        TMessage M{Msg, W, L, 0};
        SkinWndProc(M);
        return M.Result;
    });
    OldWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WndProcInstance)));
    Attached = true;
    LifeState = 1;
}

void TSkinScrollbarH::UpdateBars() {
    for (TWScrollbar* B : {HorzBar, VertBar})
        if (B) B->Place(Handle);
}

void TSkinScrollbarH::AfterMessage(TMessage& M) {
    // On every message, the vertical panel is hidden while the host is not visible.
    if (!IsWindowVisible(Handle) && VertBar) VertBar->HideBar();
    switch (M.Msg) {
        case WM_SIZE:
        // Each non-client paint re-places both panels and redraws the skin.
        case WM_NCPAINT:
            UpdateBars();
            Redraw();
            break;
        case WM_HSCROLL:
        case WM_VSCROLL:
            if (TWScrollbar* B = M.Msg == WM_HSCROLL ? HorzBar : VertBar) {
                B->HotPart = LOWORD(M.WParam);
                B->Invalidate();
            }
            break;
        default: TSkinControl::AfterMessage(M); break;
    }
}

void TSkinScrollbarH::Draw(HDC Dc, const TRect&) {
    for (TWScrollbar* B : {HorzBar, VertBar})
        if (B && B->BarVisible) B->Invalidate();
    // Unlike TSkinScrollbar::Draw, only the right and bottom edges are pushed out by 2.
    if (VertBar && HorzBar && VertBar->BarVisible && HorzBar->BarVisible && SkinData)
        FillRectColor(Dc,
                      TRect(VertBar->BarRect.left, HorzBar->BarRect.top, VertBar->BarRect.right + 2,
                            HorzBar->BarRect.bottom + 2),
                      SkinData->ColButtonFace);
}

void TSkinScrollbarH::Detach() {
    TSkinControl::Detach();
    if (LifeState != 6) FreeBars();
}

// ---- TComboxScrollBar ----------------------------------------------------------------------------
TComboxScrollBar::TComboxScrollBar(TComponent* AOwner) : TSkinControl(AOwner) {
    // Arrow size from the system's horizontal-bar arrow width, used for track length in DragThumb.
    ArrowSize = GetSystemMetrics(SM_CXHSCROLL);
}

bool TComboxScrollBar::BeforeMessage(TMessage& M) {
    switch (M.Msg) {
        case WM_NCPAINT: return true;
        // Native hot-tracking over either scroll bar part is suppressed, so it cannot draw over
        // the skin.
        case WM_NCMOUSEMOVE: return M.WParam != HTHSCROLL && M.WParam != HTVSCROLL;
        case WM_NCLBUTTONDOWN: {
            // Only a press on the vertical bar is looked at. When DragThumb handles a thumb press,
            // false keeps the native handling from also running.
            if (M.WParam != HTVSCROLL) return true;
            POINT P = MessagePoint(M);
            return !DragThumb(P);
        }
        default: return TSkinControl::BeforeMessage(M);
    }
}

// Each of these messages can leave native scroll bar pixels behind, so the frame is painted again.
void TComboxScrollBar::AfterMessage(TMessage& M) {
    switch (M.Msg) {
        case WM_NCPAINT:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case 0x1AE: PaintFrame(nullptr); break;
        default: TSkinControl::AfterMessage(M); break;
    }
}

void TComboxScrollBar::Draw(HDC Dc, const TRect&) {
    if (!SkinData || !HasImage(SkinData->Scrollbar.get())) return;
    SCROLLBARINFO Info{};
    Info.cbSize = sizeof Info;
    // Only the vertical bar is drawn, and nothing is drawn when it is invisible or cannot be read.
    if (!SafeGetScrollBarInfo(Handle, OBJID_VSCROLL, &Info) || (Info.rgstate[0] & STATE_SYSTEM_INVISIBLE)) return;
    bool Enabled = !(Info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
    RECT W;
    GetWindowRect(Handle, &W);
    TRect R(0, 0, Info.rcScrollBar.right - Info.rcScrollBar.left, Info.rcScrollBar.bottom - Info.rcScrollBar.top);
    // The bar must fit within the window rect; its window-relative offset is used for the BitBlt
    // below.
    if (R.right < 0 || R.bottom < 0 || R.right > W.right - W.left || R.bottom > W.bottom - W.top) return;
    BarLength = R.Height();
    ThumbStart = Info.xyThumbTop;
    ThumbEnd = Info.xyThumbBottom;
    TBitmap B(R.Width(), R.Height());
    // Hot part -1 with no tracking means no hot or pressed frames, and the window height is the
    // Limit.
    PaintSkinScrollBar(*SkinData, B, R, /*Vertical=*/true, Enabled, ArrowSize, -1, /*Tracking=*/false, ThumbStart,
                       ThumbEnd, W.bottom - W.top);
    BitBlt(Dc, Info.rcScrollBar.left - W.left, Info.rcScrollBar.top - W.top, R.Width(), R.Height(),
           B.Canvas().Handle(), 0, 0, SRCCOPY);
}

// Maps a thumb offset in track pixels to a scroll position. With a page, the offset is scaled over
// Max - Min - Page and snapped to Max - Page + 1 at the end. For example, Track 100, Thumb 20,
// range 0 to 99 and Page 10: offset 40 gives MulDiv 45, and offset 80 gives 89, which becomes 90.
int ComboListThumbPos(int Offset, int Track, int Thumb, int Min, int Max, int Page) {
    Offset = std::max(Offset, 0);
    int Pos;
    if (Page != 0) {
        Offset = std::min(Offset, Track - Thumb + 1);
        // A thumb that fills the track leaves nothing to scroll.
        if (Track - Thumb <= 0) return Min;
        Pos = MulDiv(Offset, Max - Min - Page, Track - Thumb) + Min;
        if (Pos >= Max - Page) Pos = Max - Page + 1;
    } else {
        // Without a page, the offset is scaled over the whole track and capped at Max; a track of
        // 0 or less gives Min.
        if (Track <= 0) return Min;
        Pos = std::min(MulDiv(std::min(Offset, Track - Thumb), Max - Min, Track) + Min, Max);
    }
    // Negative offsets were already cut to 0; the result is never below Min.
    return std::max(Pos, Min);
}

bool TComboxScrollBar::DragThumb(POINT Screen) {
    SCROLLBARINFO Info{};
    Info.cbSize = sizeof Info;
    if (!SafeGetScrollBarInfo(Handle, OBJID_VSCROLL, &Info)) return false;
    // Both values are screen coordinates, so C is the press's distance from the bar's top. A press
    // outside the thumb, ends included, is left to the native code.
    int C = Screen.y - Info.rcScrollBar.top;
    if (C < Info.xyThumbTop || C > Info.xyThumbBottom) return false;
    HWND List = Handle;
    SetCapture(List);
    POINT Start;
    GetCursorPos(&Start);
    SCROLLINFO Si{};
    Si.cbSize = sizeof Si;
    Si.fMask = SIF_ALL;
    GetScrollInfo(List, SB_VERT, &Si);
    // Base is the thumb's offset from the start of the track just past the top arrow. Track is the
    // bar length minus both arrows.
    int Base = Info.xyThumbTop - ArrowSize;
    int Track = (Info.rcScrollBar.bottom - Info.rcScrollBar.top) - 2 * ArrowSize;
    int Thumb = Info.xyThumbBottom - Info.xyThumbTop;
    int Last = Si.nPos;
    // Waits for input; ends on release, on a lost capture or when the list goes.
    MSG Msg;
    while (IsWindow(List) && GetCapture() == List) {
        if (!PeekMessageA(&Msg, /*hWnd=*/nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        // WM_QUIT is posted again so the outer message loop still ends.
        if (Msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(Msg.wParam));
            break;
        }
        // Moves are dispatched first, and then the cursor's travel since the press moves the
        // thumb. SB_THUMBTRACK is sent only when the position changes.
        if (Msg.message == WM_NCMOUSEMOVE || Msg.message == WM_MOUSEMOVE) {
            TranslateMessage(&Msg);
            DispatchMessageA(&Msg);
            POINT Cur;
            GetCursorPos(&Cur);
            int Pos = ComboListThumbPos(Base + (Cur.y - Start.y), Track, Thumb, Si.nMin, Si.nMax,
                                        static_cast<int>(Si.nPage));
            if (Pos != Last && IsWindow(List)) {
                SendMessageA(List, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, Pos), 0);
                Last = Pos;
            }
        } else if (Msg.message == WM_NCLBUTTONUP || Msg.message == WM_LBUTTONUP) {
            // Release ends the drag at the last tracked position and queues SB_ENDSCROLL.
            SendMessageA(List, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, Last), 0);
            PostMessageA(List, WM_VSCROLL, SB_ENDSCROLL, 0);
            break;
        } else {
            TranslateMessage(&Msg);
            DispatchMessageA(&Msg);
        }
    }
    if (GetCapture() == List) ReleaseCapture();
    // Returns true even when the loop ended through lost capture or a destroyed list, so the press
    // is never passed on to the native code.
    return true;
}
