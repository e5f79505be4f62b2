/*
 * Replaces a window's frame with one drawn from the skin by subclassing its window procedure, and
 * for a VCL form also its WindowProc. Window styles become flags, border sizes and a window kind
 * (plain, MDI frame, MDI child), and the window is resized so that its client area keeps its size
 * inside the skin's borders. The order is AttachForm or SkinWindow, then SubclassWindow, then a
 * SKIN_START message that runs Start, which skins child controls and applies the frame size.
 * WindowProc works in three stages: messages for every skinned window, then those for
 * frame-skinned windows that are not plain children, then the frame's own nonclient handlers once
 * State has left 0. SkinChanged applies a new skin in place; Unskin brings back the classic frame
 * and size, while DetachWindow only restores the procedures.
 */
#include "skin/skin_window.h"

#include <algorithm>

#include "platform/classlib/forms.h"
#include "platform/commctl/commctrl.h"
#include "platform/classlib/menus.h"
#include "platform/gdi/gdi_scope.h"
#include "platform/win/window_dc.h"
#include "skin/skin_data.h"
#include "skin/skin_manager.h"
#include "skin/skin_menubar.h"

namespace {
// Matches a child window by its class name being exactly "MDIClient".
bool IsMDIClientClass(HWND W) { return SkinClassName(W) == "MDIClient"; }
}  // namespace

// ---- Hot objects ---------------------------------------------------------------------
TNCObject::~TNCObject() {
    // The host's hot pointer is cleared, so it never points at a destroyed object.
    if (Form && Form->HotObject == this) Form->HotObject = nullptr;
}

void TNCObject::MouseDown() {
    // Any other hot object is told to leave first, so only one object shows a hover or pressed
    // look.
    if (Form->HotObject && Form->HotObject != this) Form->HotObject->MouseLeave();
    // A hidden object never becomes hot; the previous one has still been let go.
    if (!Visible) return;
    Form->HotObject = this;
    // ButtonState 2 is the pressed look, 3 the hover look and 1 the normal look.
    ButtonState = 2;
    Paint();
}

void TNCObject::MouseUp() {
    if (!Visible) return;
    ButtonState = 3;
    Paint();
}

void TNCObject::MouseMove() {
    // Repeated moves over the object that is already hot change nothing and cause no repaint.
    if (Form->HotObject == this) return;
    if (Form->HotObject) Form->HotObject->MouseLeave();
    if (!Visible) return;
    Form->HotObject = this;
    ButtonState = 3;
    Paint();
}

void TNCObject::MouseLeave() {
    if (!Visible) return;
    // Clears the host's pointer only when this object holds it.
    if (Form->HotObject == this) Form->HotObject = nullptr;
    ButtonState = 1;
    Paint();
}

// ---- Life ----------------------------------------------------------------------------
TSkinnedWindow::TSkinnedWindow(TComponent* AOwner) : TComponent(AOwner) {
    // Reads the system double-click time and builds the title font from the system caption font;
    // if the metrics call fails, TitleFont stays empty and ApplyFrameSize falls back to the stock
    // system font.
    DoubleClickTime = GetDoubleClickTime();
    NONCLIENTMETRICSA M{};
    M.cbSize = sizeof M;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof M, &M, 0))
        TitleFont.Reset(CreateFontIndirectA(&M.lfCaptionFont));
    IconBitmap = std::make_unique<TBitmap>();
    TitleBitmap = std::make_unique<TBitmap>();
}

TSkinnedWindow::~TSkinnedWindow() {
    // Detaching comes first, so the window stops calling into this object before its members are
    // torn down; the manager is told last.
    if (Subclassed()) DetachWindow();
    UnsubclassMDIClient();
    DetachControlSkins();
    FreeSysButtons();
    HoverTimer.reset();
    if (SystemMenuPopup) SystemMenuPopup->Free();
    SystemMenuPopup = nullptr;
    FreeMenuBar();
    if (SkinManager) SkinManager->RemoveSkinForm(this);
}

void TSkinnedWindow::AttachForm(TSkinData* ASkinData, TCustomForm* AForm) {
    Form = AForm;
    // The hook runs before anything is changed on the window or form.
    if (ASkinData->OnBeforeSkinForm) ASkinData->OnBeforeSkinForm(AForm, Window, WindowClassName);
    // A form whose menu items the skin draws stops scrolling its controls by itself.
    if (ASkinData->SkinControls.Contains(xcMenuItem)) SetPropFromText(AForm, "AutoScroll", "False");
    SubclassWindow(ASkinData);
    // FrameSkinned is set by SubclassWindow, so the form's WindowProc is hooked only after that
    // call.
    if (FrameSkinned) {
        SavedFormWindowProc = Form->WindowProc;
        // Form messages pass through FormWindowProc first, which forwards them to the saved
        // procedure.
        Form->WindowProc = [this](TMessage& M) { FormWindowProc(M); };
    }
    // The colour is kept so that Unskin can bring it back.
    SavedFormColor = Form->Color();
    Form->SetColor(ASkinData->ColButtonFace);
    // This reads the member SkinData, which SubclassWindow set; if the window was already
    // subclassed, it still holds the earlier skin data.
    if (SkinData->SkinControls.Contains(xcMenuItem)) SkinMainMenus(Form, /*On=*/true);
}

void TSkinnedWindow::SkinWindow(TSkinData* ASkinData) { SubclassWindow(ASkinData); }

void TSkinnedWindow::SubclassWindow(TSkinData* ASkinData) {
    // A second call is a no-op while the window procedure is replaced.
    if (WndProcInstance) return;
    if (SkinManager) SkinManager->State = 1;
    SkinData = ASkinData;
    // The hover timer polls every 250 ms and stays off until Start enables it.
    HoverTimer = std::make_unique<TTimer>(nullptr);
    HoverTimer->SetEnabled(false);
    HoverTimer->SetInterval(250);
    HoverTimer->OnTimer = [this](TObject*) { HoverPoll(); };
    // Frame skinning follows whether the skin covers xcMainMenu.
    FrameSkinned = SkinData->SkinControls.Contains(xcMainMenu);
    Style = static_cast<DWORD>(GetWindowLongPtrW(Window, GWL_STYLE));
    const DWORD ExStyle = static_cast<DWORD>(GetWindowLongPtrW(Window, GWL_EXSTYLE));
    RightToLeft = (ExStyle & WS_EX_LEFTSCROLLBAR) != 0;
    IsChild = (Style & WS_CHILD) != 0;
    if (WindowClassName.empty()) WindowClassName = SkinClassName(Window);
    OwnerWindow = GetWindow(Window, GW_OWNER);
    StyleFlags = 0;
    // Only bits 8, 2, 1 and 4 are set here, for the system menu, minimize box, maximize box and
    // context help.
    if (Style & WS_SYSMENU) StyleFlags |= 8;
    if (Style & WS_MINIMIZEBOX) StyleFlags |= 2;
    if (Style & WS_MAXIMIZEBOX) StyleFlags |= 1;
    if (ExStyle & WS_EX_CONTEXTHELP) StyleFlags |= 4;
    ReadWindowState();
    Sizeable = (Style & WS_THICKFRAME) != 0;
    WindowKind = 0;
    // A window with an MDIClient child is an MDI frame (kind 1); only the first such child is
    // kept.
    for (HWND C = GetWindow(Window, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT))
        if (IsMDIClientClass(C)) {
            WindowKind = 1;
            MDIClient = C;
            break;
        }
    // An MDI child is kind 2, and with the xoMDIChildBorder option its frame is not skinned.
    if (ExStyle & WS_EX_MDICHILD) {
        WindowKind = 2;
        if (SkinData->Options.Contains(xoMDIChildBorder)) FrameSkinned = false;
    }
    // BorderKind 2 is used when the full caption bits are not both set, 0 for a thick frame, 3 for
    // style bit 0x80 or a modal dialog frame, and 1 otherwise.
    BorderKind = 1;
    if ((Style & WS_CAPTION) != WS_CAPTION)
        BorderKind = 2;
    else if (Style & WS_THICKFRAME)
        BorderKind = 0;
    else if (Style & 0x80)
        BorderKind = 3;
    if (ExStyle & WS_EX_DLGMODALFRAME) BorderKind = 3;
    // The platform reports version 6.1: the system-menu style is ours to take.
    UnicodeWindow = IsWindowUnicode(Window) != FALSE;
    // Dialog classes are forced to BorderKind 3 and marked DialogClass, which makes ApplyFrameSize
    // re-read the client area and fit the caption text.
    if (WindowClassName == "#32770" || WindowClassName == "TMessageForm") {
        BorderKind = 3;
        DialogClass = true;
    }
    if (WindowKind == 1) {
        // An MDI frame keeps MenuUpdate before its client window is subclassed.
        SavedMenuUpdate = SkinData->MenuUpdate;
        SubclassMDIClient();
    }
    WndProcInstance = MakeObjectInstance([this](HWND H, UINT M, WPARAM W, LPARAM L) { return WindowProc(H, M, W, L); });
    // The procedure is swapped with the setter that matches the window's character set, so that
    // CallDefault calls back through the matching CallWindowProc.
    if (UnicodeWindow)
        OldWndProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WndProcInstance)));
    else
        OldWndProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WndProcInstance)));
    if (FrameSkinned) {
        WindowMenu = GetMenu(Window);
        // A skinned menu bar is built from the window's menu, except for MDI children.
        if (WindowMenu && WindowKind != 2) {
            MenuBar = new TSkinnedMenu(this);
            MenuBar->SkinData = SkinData;
            MenuBar->Form = this;
            MenuHeight = GetSystemMetrics(SM_CYMENU);
            if (Form) MenuBar->SetMenuObject(Form->Menu());
            MenuBar->BuildFromWindowMenu();
        }
        InitFrameFromSkin();
    } else {
        // Without a skinned frame, State becomes 1 at once and no frame is applied.
        State = 1;
    }
    if (WindowKind == 2) {
        // An MDI child's top band is at least caption plus frame height: BorderTop 20, a 23
        // caption and a 4 frame give Need 27, so MenuHeight becomes 7.
        const int Need = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME);
        if (BorderTop < Need) MenuHeight = Need - BorderTop;
        if (WindowState == 1 && SkinManager) SkinManager->SetMDIMaximized(true);
    }
}

void TSkinnedWindow::ReadWindowState() {
    WINDOWPLACEMENT P{};
    P.length = sizeof P;
    GetWindowPlacement(Window, &P);
    // WindowState is 2 when minimized, 1 when maximized and 0 otherwise.
    switch (P.showCmd) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: WindowState = 2; break;
    case SW_SHOWMAXIMIZED: WindowState = 1; break;
    default: WindowState = 0; break;
    }
}

void TSkinnedWindow::InitFrameFromSkin() {
    FrameCache.reset();
    FrameCacheOther.reset();
    for (TKeptSkinImage& I : BorderImages) I.Clear();
    // Caches are cleared before the check, so an empty skin leaves the border sizes as they were.
    if (!SkinData || SkinData->SkinEmpty) return;
    if (BorderKind == 2) {
        // A window without a full caption gets no skin borders and no band.
        BorderLeft = BorderTop = BorderRight = BorderBottom = 0;
        MenuHeight = 0;
    } else {
        // A frame count below 1 counts as one frame: the whole image, never a division by 0.
        auto Size = [this](int Side, bool Height) {
            TDataSkinBorder* B = SkinData->Borders[static_cast<std::size_t>(Side)].get();
            if (!B || !B->Bitmap) return 0;
            return (Height ? B->Bitmap->Height() : B->Bitmap->Width()) / std::max(1, static_cast<int>(B->FrameCount));
        };
        // For example a top bitmap 60 high with FrameCount 2 gives BorderTop 30.
        BorderTop = Size(TSkinData::bsTop, true);
        BorderLeft = Size(TSkinData::bsLeft, false);
        BorderRight = Size(TSkinData::bsRight, false);
        BorderBottom = Size(TSkinData::bsBottom, true);
    }
    // Caption buttons are rebuilt for each skin button record, clearing the hot pointer first.
    FreeSysButtons();
    for (auto& Rec : SkinData->SysButtons) {
        auto B = std::make_unique<TWinSysButton>(this, Rec.get());
        // Records with Action 3 or 11 take the window's icon bitmap when they have none, fill an
        // empty AppIcon, and are set to one frame; this changes the shared skin records.
        if (Rec->Action == 3 || Rec->Action == 11) {
            PrepareIconBitmap();
            if (!Rec->Bitmap) Rec->Bitmap = std::make_unique<TBitmap>();
            if (Rec->Bitmap->Empty()) Rec->Bitmap->Assign(*IconBitmap);
            if (SkinData->AppIcon && SkinData->AppIcon->Empty()) SkinData->AppIcon->Assign(*IconBitmap);
            Rec->FrameCount = 1;
        }
        CaptionButtons.push_back(std::move(B));
    }
}

void TSkinnedWindow::FreeSysButtons() {
    // HotObject is cleared before the buttons are destroyed.
    HotObject = nullptr;
    CaptionButtons.clear();
}

// ---- Start ---------------------------------------------------------------------------
void TSkinnedWindow::Start() {
    // Kept so that WM_INITMENUPOPUP can recognise the system menu.
    SystemMenu = GetSystemMenu(Window, FALSE);
    PrepareIconBitmap();
    RECT C;
    GetClientRect(Window, &C);
    SavedClientRect = TRect(C.left, C.top, C.right, C.bottom);
    RECT W;
    GetWindowRect(Window, &W);
    // The classic frame's total width and height are kept so that Unskin can restore the old
    // window size.
    StandardFrameWidth = (W.right - W.left) - (C.right - C.left);
    StandardFrameHeight = (W.bottom - W.top) - (C.bottom - C.top);
    if (Form && SkinData->SkinControls.Contains(xcPopupMenu)) SkinPopupMenus(Form, /*On=*/true);
    // The children are dressed before the frame takes its size, so a dialog
    // that grows moves skinned children.
    SkinChildren();
    // The frame size is applied only on the first start, while State is still 0.
    if (State == 0) {
        if (WindowKind == 2) {
            if (WindowState == 1) {
                // A maximized MDI child is not resized; its MDI client is asked to redraw instead.
                if (MDIClient) PostMessageA(MDIClient, SKIN_MDIREDRAW, 0, 0);
            } else if (WindowState == 0) {
                // State 5 is not 0, so the third stage of WindowProc runs during the resize and
                // WM_NCCALCSIZE applies the skin borders.
                State = 5;
                ApplyFrameSize(false);
                State = 1;
                UpdateWindowRegion();
            }
        } else if (!IsChild && BorderKind != 2 && WindowState != 2) {
            State = 5;
            ApplyFrameSize(false);
            State = 1;
            if (WindowState == 1) {
                UpdateFrame();
            } else {
                UpdateWindowRegion();
                // The skin's frame made the window larger where it stood: it
                // stays within the monitor's work area as the window was placed.
                KeepWindowInWorkArea(Window);
            }
        }
    }
    // The window tells itself the skin is finished, with SKIN_FORM_ANSWER as LParam.
    SendMessageA(Window, SKIN_FINISHED, 0, SKIN_FORM_ANSWER);
    if (SkinData->OnAfterSkinForm) SkinData->OnAfterSkinForm(Form, Window, WindowClassName);
    State = 1;
    // Hover polling starts only now, once the frame is in place.
    if (HoverTimer) HoverTimer->SetEnabled(true);
}

void TSkinnedWindow::ApplyFrameSize(bool KeepCurrentClient) {
    // A maximized window keeps its size; only the frame is recalculated.
    if (WindowState == 1) {
        SetWindowPos(Window, /*hWndInsertAfter=*/nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        return;
    }
    RECT C;
    // Dialogs and a skin change (State 3) read the client area again instead of using the one
    // saved at Start.
    if (DialogClass || State == 3) {
        GetClientRect(Window, &C);
        SavedClientRect = TRect(C.left, C.top, C.right, C.bottom);
    }
    int Width = SavedClientRect.Width() + BorderLeft + BorderRight;
    // The window menu left the classic frame before the client was read: the
    // band takes its height back, for forms and other windows alike.
    int ClientHeight = SavedClientRect.Height() - (MenuBar && !(DialogClass || State == 3) ? MenuHeight : 0);
    // On a skin change the current client area is kept as it is.
    if (KeepCurrentClient) {
        GetClientRect(Window, &C);
        SavedClientRect = TRect(C.left, C.top, C.right, C.bottom);
        ClientHeight = SavedClientRect.Height();
    } else if (Form) {
        Width = Form->ClientWidth() + BorderLeft + BorderRight;
        // An MDI child keeps the form's full client height; other forms give the band's height
        // back out of theirs.
        ClientHeight = WindowKind == 2 ? Form->ClientHeight() : Form->ClientHeight() - MenuHeight;
    }
    int Height = ClientHeight + BorderTop + BorderBottom + MenuHeight;
    // A dialog is made wide enough for its caption between the title's left and right parts.
    if (DialogClass && !KeepCurrentClient) {
        DialogCaption = WindowText();
        SIZE S{};
        {
            gdi::TWindowDC DC(Window, gdi::TWindowDC::Whole);
            gdi::TSelected FontIn(DC.Get(), TitleFont ? TitleFont.Get() : GetStockObject(SYSTEM_FONT));
            GetTextExtentPoint32W(DC.Get(), DialogCaption.c_str(), static_cast<int>(DialogCaption.size()), &S);
        }
        CaptionTextWidth = S.cx;
        const int Need = SkinData->Title->LeftWidth + CaptionTextWidth + SkinData->Title->RightWidth;
        if (Width < Need) {
            // Children move right by half the shortfall, so the contents stay centred: width 300
            // and a need of 360 shift each child by 30.
            const int Shift = (Need - Width) / 2;
            for (HWND Child = GetWindow(Window, GW_CHILD); Child; Child = GetWindow(Child, GW_HWNDNEXT)) {
                RECT R;
                GetWindowRect(Child, &R);
                POINT P{R.left, R.top};
                ScreenToClient(Window, &P);
                SetWindowPos(Child, /*hWndInsertAfter=*/nullptr, P.x + Shift, P.y, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING | SWP_NOOWNERZORDER);
            }
            Width = Need;
        }
    }
    // Only the size changes; SWP_FRAMECHANGED makes the system ask WM_NCCALCSIZE again.
    SetWindowPos(Window, /*hWndInsertAfter=*/nullptr, 0, 0, Width, Height,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
}

std::u16string TSkinnedWindow::WindowText() const {
    char16_t Buffer[1001] = {};
    // Window text is read up to 1000 characters.
    GetWindowTextW(Window, Buffer, 1001);
    return Buffer;
}

// ---- The window procedure --------------------------------------------------------------
LRESULT TSkinnedWindow::CallDefault(UINT Msg, WPARAM WParam, LPARAM LParam) {
    // The old procedure is called with the same character set that was used to replace it.
    return UnicodeWindow ? CallWindowProcW(OldWndProc, Window, Msg, WParam, LParam)
                         : CallWindowProcA(OldWndProc, Window, Msg, WParam, LParam);
}

LRESULT TSkinnedWindow::WindowProc(HWND, UINT Msg, WPARAM WParam, LPARAM LParam) {
    // Before Start the nonclient area is not painted at all.
    if (State == 0 && Msg == WM_NCPAINT) return 0;
    // First stage: every skinned window.
    switch (Msg) {
    case WM_ERASEBKGND: {
        // The default erase runs first; only windows that are not forms are then filled with the
        // skin's face brush or the button face colour.
        LRESULT R = CallDefault(Msg, WParam, LParam);
        if (Form) return R;
        RECT C;
        GetClientRect(Window, &C);
        FillRect(reinterpret_cast<HDC>(WParam), &C,
                 SkinData->FaceBrush ? SkinData->FaceBrush.Get() : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_NCDESTROY: {
        // The old procedure, character set and handle are copied before DetachWindow, which is how
        // the message still reaches the old procedure; State 4 then 6 mark the window as being
        // destroyed and gone.
        State = 4;
        WNDPROC Old = OldWndProc;
        bool Wide = UnicodeWindow;
        HWND W = Window;
        DetachWindow();
        LRESULT R = Wide ? CallWindowProcW(Old, W, Msg, WParam, LParam) : CallWindowProcA(Old, W, Msg, WParam, LParam);
        State = 6;
        return R;
    }
    case WM_NCACTIVATE:
        // Before Start, windows other than MDI children answer 0 without default handling.
        if (State == 0 && WindowKind != 2) return 0;
        if (!FrameSkinned) return CallDefault(Msg, WParam, LParam);
        break;
    case 0xAE: return 0;
    // PopupKind is 2 for the system menu and 1 for a menu of the bar.
    case WM_INITMENUPOPUP:
        // A popup menu of the window that is not of its bar (a context menu) stays of kind 0.
        if (SkinManager) {
            HMENU M = reinterpret_cast<HMENU>(WParam);
            if (M == SystemMenu)
                SkinManager->PopupKind = 2;
            else if (IsMenuOfBar(M))
                SkinManager->PopupKind = 1;
        }
        return CallDefault(Msg, WParam, LParam);
    case WM_CTLCOLORBTN: {
        LRESULT R = CallDefault(Msg, WParam, LParam);
        // Buttons that do not belong to forms draw their text with a transparent background.
        if (!Form) SetBkMode(reinterpret_cast<HDC>(WParam), TRANSPARENT);
        return R;
    }
    case WM_CTLCOLORSTATIC: {
        LRESULT R = CallDefault(Msg, WParam, LParam);
        if (Form) return R;
        SetBkMode(reinterpret_cast<HDC>(WParam), TRANSPARENT);
        // Statics that do not belong to forms get a transparent text background and the face brush
        // as their background.
        return reinterpret_cast<LRESULT>(SkinData->FaceBrush ? SkinData->FaceBrush.Get()
                                                             : GetSysColorBrush(COLOR_BTNFACE));
    }
    case SKIN_START: Start(); return 0;
    case SKIN_RECREATESCROLL:
        ControlDispatch().RecreateScrollbarSkin(reinterpret_cast<HWND>(WParam));
        return 0;
    // Answers through a posted SKIN_FINISHED and returns 1.
    case SKIN_QUERY: PostMessageA(Window, SKIN_FINISHED, 0, SKIN_FORM_ANSWER); return 1;
    default:
        if (!FrameSkinned) return CallDefault(Msg, WParam, LParam);
        break;
    }
    // Plain child windows stop here; MDI children go on.
    if (IsChild && WindowKind != 2) return CallDefault(Msg, WParam, LParam);
    // Second stage.
    switch (Msg) {
    case WM_SIZE: SizeHandler(WParam); break;
    case WM_ACTIVATE:
    // Active when the low byte of WParam is nonzero.
    case WM_NCACTIVATE: WindowActive = (WParam & 0xFF) != 0; break;
    case WM_GETMINMAXINFO: {
        LRESULT R = CallDefault(Msg, WParam, LParam);
        // The window state is read again after the default answer.
        ReadWindowState();
        return R;
    }
    case WM_WINDOWPOSCHANGED: ReadWindowState(); return CallDefault(Msg, WParam, LParam);
    case WM_SETICON: {
        LRESULT R = CallDefault(Msg, WParam, LParam);
        PrepareIconBitmap();
        return R;
    }
    case WM_COMMAND: {
        const WPARAM Id = LOWORD(WParam);
        // System command ids that arrive as WM_COMMAND are posted back as WM_SYSCOMMAND.
        if (Id == SC_SIZE || Id == SC_MOVE || Id == SC_MINIMIZE || Id == SC_MAXIMIZE || Id == SC_NEXTWINDOW ||
            Id == SC_PREVWINDOW || Id == SC_CLOSE || Id == SC_RESTORE) {
            PostMessageW(Window, WM_SYSCOMMAND, Id, 0);
            return 0;
        }
        return CallDefault(Msg, WParam, LParam);
    }
    case WM_SYSCOMMAND: {
        LRESULT R = 0;
        // SC_KEYMENU goes to KeyMenu first, then SysCommand, then the default procedure.
        if ((WParam & 0xFFF0) == SC_KEYMENU && KeyMenu(LParam, R)) return R;
        if (SysCommand(WParam, LParam, R)) return R;
        return CallDefault(Msg, WParam, LParam);
    }
    case SKIN_OPENMENUITEM: OpenMenuItemAt(LParam); return 0;
    case CM_MENUCHANGED: MenuChanged(WParam, LParam); return 0;
    default: break;
    }
    const bool MaximizedChild = WindowKind == 2 && WindowState == 1;
    // Maximized MDI children and windows not yet started keep the default frame, with WM_SIZE
    // answered 0 after the second-stage call.
    if (MaximizedChild || State == 0) return Msg == WM_SIZE ? 0 : CallDefault(Msg, WParam, LParam);
    // Third stage: the handler replaces the default.
    switch (Msg) {
    case WM_NCACTIVATE: return NcActivate(WParam, LParam);
    // A WM_SIZE that reaches this point has already been through SizeHandler in the second stage,
    // so it is handled twice.
    case WM_SIZE: SizeHandler(WParam); return 0;
    case WM_NCCALCSIZE: return NcCalcSize(WParam, LParam);
    case WM_NCHITTEST: return NcHitTest(WParam, LParam);
    case WM_NCPAINT: return NcPaint(WParam, LParam);
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN: {
        LRESULT R = 0;
        if (NcMouse(Msg, WParam, LParam, R)) return R;
        return CallDefault(Msg, WParam, LParam);
    }
    case SKIN_REPAINTFRAME: PaintFrame(); return 0;
    case WM_MEASUREITEM: {
        LRESULT R = 0;
        if (MeasureItemMessage(LParam, R)) return R;
        return CallDefault(Msg, WParam, LParam);
    }
    case WM_DRAWITEM: {
        LRESULT R = 0;
        if (DrawItemMessage(LParam, R)) return R;
        return CallDefault(Msg, WParam, LParam);
    }
    default: return CallDefault(Msg, WParam, LParam);
    }
}

void TSkinnedWindow::SizeHandler(WPARAM WParam) {
    // The default runs first; values other than the three SIZE_ states leave WindowState as it
    // was.
    CallDefault(WM_SIZE, WParam, 0);
    if (WParam == SIZE_RESTORED) WindowState = 0;
    else if (WParam == SIZE_MINIMIZED) WindowState = 2;
    else if (WParam == SIZE_MAXIMIZED) WindowState = 1;
    if (WindowState == 2) return;
    // A minimized window, and an MDI child that is maximized or while the manager reports
    // maximized children, keep their region.
    if (WindowKind == 2 && ((SkinManager && SkinManager->MDIMaximized) || WindowState != 0)) return;
    if (State == 1 || State == 3) UpdateWindowRegion();
}

LRESULT TSkinnedWindow::NcCalcSize(WPARAM WParam, LPARAM LParam) {
    LRESULT R = CallDefault(WM_NCCALCSIZE, WParam, LParam);
    // With WParam FALSE the default answer stands.
    if (!WParam) return R;
    auto* P = reinterpret_cast<NCCALCSIZE_PARAMS*>(LParam);
    // MDI children that are not in the normal state, and windows without borders, keep the default
    // client area and mark it valid.
    if ((WindowKind == 2 && WindowState != 0) || BorderKind == 2) {
        P->rgrc[1] = P->rgrc[0];
        return WVR_VALIDRECTS;
    }
    const WINDOWPOS* Pos = P->lppos;
    // For example a window at 10,10 sized 408 by 334 with borders 4, 30, 4 and 4 and a 20 band
    // gets client 14,60 to 404,340.
    RECT Win = Pos ? RECT{Pos->x, Pos->y, Pos->x + Pos->cx, Pos->y + Pos->cy} : P->rgrc[0];
    if (!Pos) {
        // Without the new position the first rectangle was the window's before the default changed it.
        RECT Old;
        GetWindowRect(Window, &Old);
        POINT O{Old.left, Old.top};
        if (HWND Parent = GetParent(Window); Parent && (Style & WS_CHILD)) ScreenToClient(Parent, &O);
        Win = RECT{O.x, O.y, O.x + (Old.right - Old.left), O.y + (Old.bottom - Old.top)};
    }
    RECT C{Win.left + BorderLeft, Win.top + BorderTop + MenuHeight, Win.right - BorderRight, Win.bottom - BorderBottom};
    // The client area never turns inside out on a window smaller than its borders.
    if (C.right < C.left) C.right = C.left;
    if (C.bottom < C.top) C.bottom = C.top;
    P->rgrc[0] = C;
    P->rgrc[1] = C;
    return WVR_VALIDRECTS;
}

POINT TSkinnedWindow::ScreenToFrame(POINT P) const {
    ScreenToClient(Window, &P);
    // Frame coordinates start at the window's top left, except for a minimized MDI child.
    if (!(WindowKind == 2 && WindowState == 2)) {
        P.x += BorderLeft;
        P.y += BorderTop + MenuHeight;
    }
    return P;
}

LRESULT TSkinnedWindow::NcHitTest(WPARAM WParam, LPARAM LParam) {
    LRESULT R = CallDefault(WM_NCHITTEST, WParam, LParam);
    // Only HTNOWHERE and HTCAPTION answers from the default are refined.
    if (R != HTNOWHERE && R != HTCAPTION) return R;
    POINT P = ScreenToFrame(POINT{static_cast<short>(LOWORD(LParam)), static_cast<short>(HIWORD(LParam))});
    // With BorderTop 30 and a 20 band, y 45 becomes HTMENU, y 10 becomes HTCAPTION and y 2 keeps
    // the default answer.
    if (P.y > 3) R = HTCAPTION;
    if (P.y > BorderTop && MenuHeight > 0 && P.y <= BorderTop + MenuHeight) R = HTMENU;
    return R;
}

LRESULT TSkinnedWindow::NcActivate(WPARAM WParam, LPARAM LParam) {
    WindowActive = WParam != 0;
    // Hover polling runs only while the window is active.
    if (HoverTimer) HoverTimer->SetEnabled(WParam != 0);
    // An MDI frame passes its activation on to its client window, and an MDI child also lets the
    // default run.
    if (WindowKind == 1 && MDIClient) SendMessageW(MDIClient, WM_NCACTIVATE, WParam, 0);
    if (WindowKind == 2) CallDefault(WM_NCACTIVATE, WParam, LParam);
    if (!(WindowKind == 2 && WindowState == 1)) PaintFrame();
    // Always answers 1, whatever the default would have done.
    return 1;
}

LRESULT TSkinnedWindow::NcPaint(WPARAM WParam, LPARAM LParam) {
    // The system draws no caption buttons of its own on a skinned frame.
    if (!(StyleFlags & 0x10)) {
        const LONG_PTR S = GetWindowLongPtrW(Window, GWL_STYLE);
        if (S & WS_SYSMENU) SetWindowLongPtrW(Window, GWL_STYLE, S & ~static_cast<LONG_PTR>(WS_SYSMENU));
    }
    // With frame painting disabled nothing is painted and the default is not called.
    if (!SkinData->FramePaintEnabled) return 0;
    if ((WindowKind == 2 && WindowState == 1) || BorderKind == 2) return CallDefault(WM_NCPAINT, WParam, LParam);
    PaintFrame();
    return 0;
}

bool TSkinnedWindow::SysCommand(WPARAM WParam, LPARAM LParam, LRESULT& Result) {
    (void)Result;
    const WPARAM Cmd = WParam & 0xFFF0;
    // Alt+Space outside a menu loop opens the skinned system menu at the client origin.
    if (Cmd == SC_KEYMENU && LParam == ' ' && !InMenuLoop) {
        POINT P{0, 0};
        ClientToScreen(Window, &P);
        ShowSystemMenu(P);
        return true;
    }
    // These compare the whole WParam, not Cmd, and only predict WindowState; returning false lets
    // the default carry the command out.
    if (WParam == SC_MINIMIZE) WindowState = 2;
    else if (WParam == SC_MAXIMIZE) WindowState = 1;
    else if (WParam == SC_RESTORE) {
        WindowState = 0;
        // Restoring an MDI child clears the manager's maximized flag.
        if (WindowKind == 2 && SkinManager && SkinManager->MDIMaximized) SkinManager->SetMDIMaximized(false);
    }
    return false;
}

void TSkinnedWindow::FormWindowProc(TMessage& M) {
    switch (M.Msg) {
    case WM_SETTEXT:
        // The form sets its text first, then the caption is painted again in the way that suits
        // the window's state.
        if (SavedFormWindowProc) SavedFormWindowProc(M);
        if (IsWindowVisible(Window)) {
            if (WindowState == 1 && WindowKind == 2) {
                if (MDIClient) PostMessageA(MDIClient, SKIN_MDIREDRAW, 0, 0);
            } else if (WindowState == 2) {
                PaintFrame();
            } else {
                UpdateFrame();
            }
        }
        return;
    case SKIN_APPLYCHANGE: SkinChanged(); return;
    case CM_DIALOGCHAR: DialogChar(M); return;
    case SKIN_PAINTFORM:
        // SKIN_PAINTFORM is handled only with SKIN_FORM_ANSWER in LParam; otherwise it goes to the
        // form.
        if (M.LParam != SKIN_FORM_ANSWER) break;
        if (M.WParam) PaintFrame(reinterpret_cast<HDC>(M.WParam));
        M.Result = SKIN_FORM_ANSWER;
        return;
    // Answers SKIN_FORM_ANSWER only when asked with it, and 1 otherwise.
    case SKIN_ISSKINNEDFORM: M.Result = M.LParam == SKIN_FORM_ANSWER ? SKIN_FORM_ANSWER : 1; return;
    default: break;
    }
    if (SavedFormWindowProc) SavedFormWindowProc(M);
}

void TSkinnedWindow::HoverPoll() {
    // Nothing is polled during a menu loop or when nothing is hot.
    if (InMenuLoop || !HotObject) return;
    POINT P;
    GetCursorPos(&P);
    P = ScreenToFrame(P);
    // Leaving a hot object's box is caught here even when no nonclient mouse message arrives.
    if (!PtInRect(&HotObject->Rect, P)) {
        TNCObject* Hot = HotObject;
        Hot->MouseLeave();
        HotObject = nullptr;
    }
}

void TSkinnedWindow::SkinChanged() {
    if (Form) {
        Form->SetColor(SkinData->ColButtonFace);
        // Forms owned by this form get the face colour too.
        if (Screen)
            for (int I = 0; I < Screen->FormCount(); ++I)
                if (Screen->Forms(I)->Owner() == Form) Screen->Forms(I)->SetColor(SkinData->ColButtonFace);
    }
    // State 3 makes ApplyFrameSize read the client area again and lets SizeHandler update the
    // region.
    State = 3;
    for (TKeptSkinImage& I : BorderImages) I.Clear();
    // A copy of the list is iterated, so changes to the list during the calls do not affect the
    // loop.
    for (TSkinControl* S : std::vector<TSkinControl*>(ControlSkins.ControlSkins)) S->SkinChanged();
    if (FrameSkinned) {
        // Every skinned frame, a form's or not (a message box), keeps its
        // client through the new borders and shows the new region and frame.
        if (Form && SkinData->SkinControls.Contains(xcPopupMenu)) SkinPopupMenus(Form, /*On=*/true);
        ApplyFrameSize(true);
        if (Form) {
            // The form's height goes up by one and back, ending at its old value.
            Form->SetHeight(Form->Height() + 1);
            Form->SetHeight(Form->Height() - 1);
        }
        UpdateWindowRegion();
        InvalidateAndUpdate();
    }
    SendMessageA(Window, SKIN_FINISHED, 0, SKIN_FORM_ANSWER);
    if (SkinData->OnAfterSkinForm) SkinData->OnAfterSkinForm(Form, Window, WindowClassName);
    // State returns to 1 after the finished message and the hook.
    State = 1;
}

// ---- Unskin and detach -------------------------------------------------------------------
void TSkinnedWindow::RestoreProcedures() {
    // The form's procedure is restored first, then the window's if the window still exists; the
    // thunk is freed either way.
    if (Form && SavedFormWindowProc) {
        Form->WindowProc = SavedFormWindowProc;
        SavedFormWindowProc = nullptr;
    }
    if (!WndProcInstance) return;
    if (IsWindow(Window)) {
        if (UnicodeWindow)
            SetWindowLongPtrW(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OldWndProc));
        else
            SetWindowLongPtrA(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OldWndProc));
    }
    FreeObjectInstance(WndProcInstance);
    WndProcInstance = nullptr;
}

TControlDispatch& TSkinnedWindow::ControlDispatch() {
    // Made on first use; the callbacks read State and FrameSkinned live, not as copies.
    if (!FDispatch) {
        ControlSkins.Window = Window;
        FDispatch = std::make_unique<TControlDispatch>(ControlSkins, *SkinData, this);
        FDispatch->HostState = [this] { return State; };
        FDispatch->FrameSkinned = [this] { return FrameSkinned; };
        FDispatch->SkinMenuItemTree = [this](TMenuItem* Item) { SkinMenuItemTree(Item, /*On=*/true); };
    }
    return *FDispatch;
}

void TSkinnedWindow::SkinChildren() {
    if (!SkinData || !IsWindow(Window)) return;
    ControlSkins.Window = Window;
    // A form has its VCL controls skinned, any other window its child windows.
    if (Form)
        ControlDispatch().SkinFormControls(Form);
    else
        ControlDispatch().SkinChildWindows(Window);
}

void TSkinnedWindow::DetachControlSkins() {
    if (FDispatch) FDispatch->DetachControlSkins();
}

// The form's menus lose the skin's item handlers (they point at this object).
void TSkinnedWindow::UndoMenuDrawing() {
    if (!Form) return;
    SkinPopupMenus(Form, /*On=*/false);
    if (SkinData && SkinData->SkinControls.Contains(xcMenuItem)) SkinMainMenus(Form, /*On=*/false);
}

void TSkinnedWindow::Unskin() {
    if (HoverTimer) HoverTimer->SetEnabled(false);
    // Without a skinned frame only controls, menus, colour, procedures and the MDI client are
    // undone.
    if (!FrameSkinned) {
        DetachControlSkins();
        UndoMenuDrawing();
        if (Form && State != 4) Form->SetColor(SavedFormColor);
        RestoreProcedures();
        UnsubclassMDIClient();
        return;
    }
    if (SystemMenuPopup) SystemMenuPopup->Free();
    SystemMenuPopup = nullptr;
    if (!Subclassed()) return;
    RestoreProcedures();
    // The skinned frame answered the activation changes itself; the classic
    // frame learns whether the window is active now, or it would come back
    // looking as it did when the skin took over.
    if (IsWindow(Window) && !(GetWindowLongPtrW(Window, GWL_STYLE) & WS_CHILD))
        DefWindowProcW(Window, WM_NCACTIVATE, GetActiveWindow() == Window, 0);
    DetachControlSkins();
    UndoMenuDrawing();
    if (Form && State != 4) Form->SetColor(SavedFormColor);
    // The system menu style comes back only if the window had it and bit 0x10 is clear, the case
    // in which NcPaint removed it.
    if (IsWindow(Window) && (StyleFlags & 8) && !(StyleFlags & 0x10))
        SetWindowLongPtrW(Window, GWL_STYLE, GetWindowLongPtrW(Window, GWL_STYLE) | WS_SYSMENU);
    // The skinned bar's menu is handed back to the window before the bar is freed.
    if (MenuBar && IsWindow(Window)) SetMenu(Window, MenuBar->MenuHandle);
    FreeMenuBar();
    UnsubclassMDIClient();
    // State 4 skips resizing and colour restore on a window that is being destroyed.
    if (State != 4 && IsWindow(Window) && (WindowKind == 2 || !(GetWindowLongPtrW(Window, GWL_STYLE) & WS_CHILD))) {
        RECT R;
        GetWindowRect(Window, &R);
        POINT P{R.left, R.top};
        if (WindowKind == 2 && GetParent(Window)) ScreenToClient(GetParent(Window), &P);
        // The classic frame comes back around the same client area; a
        // maximised window keeps its place and size.
        if (WindowState == 1)
            SetWindowPos(Window, /*hWndInsertAfter=*/nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER);
        else
            SetWindowPos(Window, /*hWndInsertAfter=*/nullptr, P.x, P.y,
                         (R.right - R.left) - BorderLeft - BorderRight + StandardFrameWidth,
                         (R.bottom - R.top) - BorderTop - BorderBottom + StandardFrameHeight,
                         SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    // The platform owns the region it was given; it frees it when replaced.
    if (IsWindow(Window)) SetWindowRgn(Window, /*hRgn=*/nullptr, TRUE);
    // Region bookkeeping is reset to match.
    HasRegion = false;
    RegionWidth = RegionHeight = 0;
}

void TSkinnedWindow::DetachWindow() {
    if (HoverTimer) HoverTimer->SetEnabled(false);
    // Unlike Unskin, this leaves colour, size, region and system menu style as they are.
    if (!FrameSkinned) {
        DetachControlSkins();
        UndoMenuDrawing();
        RestoreProcedures();
        return;
    }
    if (SystemMenuPopup) SystemMenuPopup->Free();
    SystemMenuPopup = nullptr;
    if (!Subclassed()) return;
    RestoreProcedures();
    // The skinned frame answered the activation changes itself; the classic
    // frame learns whether the window is active now, or it would come back
    // looking as it did when the skin took over.
    if (IsWindow(Window) && !(GetWindowLongPtrW(Window, GWL_STYLE) & WS_CHILD))
        DefWindowProcW(Window, WM_NCACTIVATE, GetActiveWindow() == Window, 0);
    DetachControlSkins();
    UndoMenuDrawing();
    FreeMenuBar();
    UnsubclassMDIClient();
}

namespace {
bool Contains(HMENU Menu, HMENU Wanted, int Depth) {
    // Searches submenus down to a depth of 8; the top menu itself is not a match.
    if (!Menu || Depth > 8) return false;
    const int N = GetMenuItemCount(Menu);
    for (int I = 0; I < N; ++I)
        if (HMENU Sub = GetSubMenu(Menu, I); Sub && (Sub == Wanted || Contains(Sub, Wanted, Depth + 1))) return true;
    return false;
}
}  // namespace

bool TSkinnedWindow::IsMenuOfBar(HMENU Menu) const {
    if (!Menu) return false;
    // The skinned bar's menu is searched before the window's own menu.
    if (MenuBar && Contains(MenuBar->MenuHandle, Menu, 0)) return true;
    return Contains(WindowMenu, Menu, 0);
}

void TSkinnedWindow::FreeMenuBar() {
    if (!MenuBar) return;
    TSkinnedMenu* Bar = MenuBar;
    // The pointer is cleared before Free, so the bar is no longer reachable while it is being
    // freed.
    MenuBar = nullptr;
    Bar->Free();
}

void TSkinnedWindow::UpdateFrame() {
    // Forces WM_NCCALCSIZE and a frame repaint without moving or resizing.
    SetWindowPos(Window, /*hWndInsertAfter=*/nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TSkinnedWindow::InvalidateAndUpdate() {
    // Invalidates the whole client area with erase, then paints it at once.
    InvalidateRect(Window, /*lpRect=*/nullptr, TRUE);
    UpdateWindow(Window);
}
