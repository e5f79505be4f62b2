/*
 * Draws a skinned frame's menu bar itself instead of the system bar. Build reads the window's
 * top-level menu into TMenuBtn buttons, matches them with the form's menu object and then detaches
 * the native menu from the window. Position measures each caption with the menu font and lays the
 * buttons out left to right or right to left. Paint composes the bar and keeps a caption-free copy
 * that TMenuBtn::Paint uses to redraw one button. TrackMenuItem opens a button's popup with
 * TrackPopupMenu between StartMenuLoopHook and StopMenuLoopHook; the message-filter hook shares
 * the file-scope Loop* state with it and switches to a neighbouring bar item by posting a
 * nonclient click.
 */
#include "skin/skin_menubar.h"

#include <algorithm>

#include "platform/classlib/actnlist.h"
#include "platform/classlib/forms.h"
#include "platform/classlib/menus.h"
#include "platform/commctl/commctrl.h"
#include "platform/gdi/gdi_scope.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/codepages.h"
#include "platform/system/process.h"
#include "platform/win/window_dc.h"
#include "skin/skin_control_paint.h"
#include "skin/skin_data.h"
#include "skin/skin_frames.h"
#include "skin/skin_manager.h"

namespace {
// Created on first use by SkinMenuFont and deleted only by SkinMenuBarShutdown.
HFONT gMenuFont = nullptr;

// The menu loop of a bar item's popup.
HHOOK gHook = nullptr;
// The form whose bar popup is being tracked; the hook passes every message through untouched while
// this is null.
TSkinnedWindow* LoopForm = nullptr;
// Index of the bar button whose popup is open, or -1 when none; a hook switch to the same index is
// ignored.
int LoopIndex = -1;
// The menu object's item last highlighted in the popup, taken from WM_MENUSELECT; it decides
// whether Left or Right leaves the popup.
TMenuItem* LoopMenuItem = nullptr;
// Last cursor position seen by the hook; a mouse message at the same point is not treated as a
// move.
POINT LoopPoint{};
// Makes the hook post its initial VK_DOWN only once per tracking.
bool FirstKeySent = false;
// Set when a switch to another bar item has been posted, so the closing WM_MENUSELECT of the old
// popup leaves InMenuLoop set.
bool SwitchPending = false;

std::u16string Wide(const std::string& S) { return StringToWideInCodePage(S); }

// Only the first single "&" counts; "&&" is a literal ampersand and is skipped. Example: "Save &&
// &Quit" with Key u'q' skips the pair and matches "&Q", giving true; "&File &Edit" with u'e' gives
// false. A "&" in the last position is never examined.
bool HasAccelerator(const std::u16string& Caption, char16_t Key) {
    for (std::size_t I = 0; I + 1 < Caption.size(); ++I)
        if (Caption[I] == u'&') {
            if (Caption[I + 1] == u'&') {
                ++I;
                continue;
            }
            return LowCase(Caption[I + 1]) == LowCase(Key);
        }
    return false;
}

// Depth-first search in pre-order. With SubMenu set, an item matches when it has children and its
// handle equals SubMenu; otherwise it matches on Command. The first match wins.
TMenuItem* FindIn(TMenuItem* Parent, UINT Command, HMENU SubMenu) {
    for (int I = 0; I < Parent->Count(); ++I) {
        TMenuItem* It = Parent->Items(I);
        if (SubMenu ? (It->Count() > 0 && It->Handle() == SubMenu) : It->Command() == Command) return It;
        if (TMenuItem* Deep = FindIn(It, Command, SubMenu)) return Deep;
    }
    return nullptr;
}

// Steps cyclically from From in direction Dir, skipping hidden or captionless buttons. It may land
// on From itself after a full lap, and returns nullptr when no button qualifies or the bar is
// empty.
TMenuBtn* Neighbour(TSkinnedMenu* Bar, int From, int Dir) {
    const int N = static_cast<int>(Bar->Items.size());
    for (int K = 1; K <= N; ++K) {
        // The double modulo keeps negative steps in range: N = 4, From = 0, Dir = -1 gives ((-1 %
        // 4) + 4) % 4 = 3.
        TMenuBtn* B = Bar->Items[static_cast<std::size_t>(((From + Dir * K) % N + N) % N)].get();
        if (B->Visible && !B->Caption.empty()) return B;
    }
    return nullptr;
}

LRESULT CALLBACK MenuLoopHookProc(int Code, WPARAM WParam, LPARAM LParam) {
    // For WH_MSGFILTER the LParam points at the message being dispatched, so rewriting its wParam
    // changes what the menu sees.
    auto* Msg = reinterpret_cast<MSG*>(LParam);
    // In a right-to-left menu the arrow keys walk the other way; only key
    // messages carry a key in their wParam.
    if (Msg && LoopMenuItem && (Msg->message == WM_KEYDOWN || Msg->message == WM_KEYUP) &&
        (Msg->wParam == VK_LEFT || Msg->wParam == VK_RIGHT) && IsMenuRightToLeft(LoopMenuItem->GetParentMenu()))
        Msg->wParam = Msg->wParam == VK_LEFT ? VK_RIGHT : VK_LEFT;
    // The chain is called first. A nonzero result, or a code other than MSGF_MENU, returns at once
    // without any switching.
    const LRESULT Result = CallNextHookEx(gHook, Code, WParam, LParam);
    if (Result || Code != MSGF_MENU || !LoopForm || !LoopForm->MenuBar || !Msg) return Result;
    TSkinnedWindow* Form = LoopForm;
    TSkinnedMenu* Bar = Form->MenuBar;
    if (!FirstKeySent) {
        // Selects the first item of the popup, as the keyboard would.
        FirstKeySent = true;
        PostMessageW(Msg->hwnd, WM_KEYDOWN, VK_DOWN, 0);
    }
    TMenuBtn* Chosen = nullptr;
    switch (Msg->message) {
    case WM_KEYDOWN:
        if (Msg->wParam == VK_RETURN || Msg->wParam == VK_ESCAPE) SwitchPending = false;
        if (Msg->wParam == VK_LEFT) {
            // Left leaves the popup only when the highlight is on the bar popup's own item or on a
            // direct child of it; in a deeper submenu the key is left to the menu.
            const bool FromBarPopup = !LoopMenuItem || (LoopMenuItem->Count() > 0 && LoopMenuItem->Handle() == Form->OpenSubMenu) ||
                                      (LoopMenuItem->Parent() && LoopMenuItem->Parent()->Count() > 0 &&
                                       LoopMenuItem->Parent()->Handle() == Form->OpenSubMenu);
            if (FromBarPopup) Chosen = Neighbour(Bar, LoopIndex, -1);
        } else if (Msg->wParam == VK_RIGHT) {
            // Right leaves only when the highlighted item has no submenu of its own, or nothing is
            // highlighted yet.
            if (!LoopMenuItem || LoopMenuItem->Count() == 0) Chosen = Neighbour(Bar, LoopIndex, 1);
        }
        break;
    case WM_SYSKEYDOWN:
        // Alt inside the loop ends the skin's menu-loop state without switching.
        if (Msg->wParam == VK_MENU) Form->InMenuLoop = false;
        return Result;
    case WM_MENUSELECT: {
        const UINT Flags = HIWORD(Msg->wParam);
        // A 0xFFFF flag with no menu handle is the system's notice that the menu closed; the loop
        // counts as over unless a switch is on its way.
        if (Flags == 0xFFFF && !Msg->lParam) {
            if (!SwitchPending) Form->InMenuLoop = false;
            return Result;
        }
        // A real selection means a popup is live again, so a pending switch counts as done.
        SwitchPending = false;
        HMENU Menu = reinterpret_cast<HMENU>(Msg->lParam);
        // For a popup entry LOWORD is the item's position, so its submenu handle is looked up;
        // otherwise LOWORD is the command ID.
        if (Flags & MF_POPUP)
            LoopMenuItem = Bar->FindMenuItem(0, GetSubMenu(Menu, LOWORD(Msg->wParam)));
        else
            LoopMenuItem = Bar->FindMenuItem(LOWORD(Msg->wParam), /*SubMenu=*/nullptr);
        break;
    }
    case WM_MOUSEMOVE:
        if (Msg->pt.x == LoopPoint.x && Msg->pt.y == LoopPoint.y) break;
        LoopPoint = Msg->pt;
        // Converts to frame coordinates so it matches the buttons' rectangles; nullptr when the
        // cursor is off every captioned button.
        Chosen = Bar->ItemAt(Form->ScreenToFrame(Msg->pt));
        break;
    default: break;
    }
    // The switch is posted as a nonclient click on the chosen button through PostOpenMenuItem
    // rather than opened inside the running menu loop.
    if (Chosen && Chosen->Index != LoopIndex) {
        SwitchPending = true;
        Form->PostOpenMenuItem(Chosen);
    }
    return Result;
}

// Resets the per-tracking flags and records the cursor, so the first mouse message at the starting
// spot is not taken as a move. The thread-local hook is installed only if none is active.
void StartMenuLoopHook() {
    SwitchPending = false;
    FirstKeySent = false;
    GetCursorPos(&LoopPoint);
    if (!gHook) gHook = SetWindowsHookExA(WH_MSGFILTER, MenuLoopHookProc, /*hmod=*/nullptr, GetCurrentThreadId());
}

// Unhooks and resets the loop state except LoopForm, which TrackMenuItem and SkinMenuBarShutdown
// clear themselves.
void StopMenuLoopHook() {
    if (gHook) UnhookWindowsHookEx(gHook);
    gHook = nullptr;
    LoopMenuItem = nullptr;
    LoopIndex = -1;
    FirstKeySent = false;
}
}  // namespace

// A menu whose owner is not a TControl, or a null menu, reads left to right; any BiDiMode other
// than bdLeftToRight counts as right to left.
bool IsMenuRightToLeft(TMenu* Menu) {
    auto* C = Menu ? dynamic_cast<TControl*>(Menu->Owner()) : nullptr;
    return C && C->BiDiMode() != bdLeftToRight;
}

HFONT SkinMenuFont() {
    if (!gMenuFont) {
        // Taken from the nonclient metrics' menu font, so the bar uses the same face the system
        // menus use.
        NONCLIENTMETRICSA M{};
        M.cbSize = sizeof M;
        SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof M, &M, 0);
        gMenuFont = CreateFontIndirectA(&M.lfMenuFont);
    }
    return gMenuFont;
}

void SkinMenuBarShutdown() {
    StopMenuLoopHook();
    LoopForm = nullptr;
    if (gMenuFont) DeleteObject(gMenuFont);
    gMenuFont = nullptr;
}

// ---- The bar ----------------------------------------------------------------------------
TSkinnedMenu::TSkinnedMenu(TComponent* AOwner) : TComponent(AOwner), Background(std::make_unique<TBitmap>()) {}

// Items are destroyed with the bar, so a form HotObject pointing at one of the buttons is cleared,
// and the hook's LoopForm is dropped when it targets this bar's form.
TSkinnedMenu::~TSkinnedMenu() {
    if (Form && Form->HotObject && std::any_of(Items.begin(), Items.end(),
                                               [this](const auto& B) { return B.get() == Form->HotObject; }))
        Form->HotObject = nullptr;
    if (LoopForm == Form && Form && Form->MenuBar == this) LoopForm = nullptr;
}

TMenuItem* TSkinnedMenu::FindMenuItem(UINT Command, HMENU SubMenu) const {
    if (!FMenuObject) return nullptr;
    return FindIn(FMenuObject->Items(), Command, SubMenu);
}

void TSkinnedMenu::BuildFromWindowMenu() { Build(/*OnlyNamed=*/false); }

void TSkinnedMenu::RebuildForMDI() {
    Build(/*OnlyNamed=*/true);
    SetMenu(Form->Window, /*hMenu=*/nullptr);
    LayoutItems();
}

bool TSkinnedMenu::RightToLeft() const { return IsMenuRightToLeft(FMenuObject); }

// FreeNotification registers for the opRemove notice that lets Notification clear the pointer
// before the menu object is freed.
void TSkinnedMenu::SetMenuObject(TMainMenu* Value) {
    if (Value == FMenuObject) return;
    if (FMenuObject) RemoveFreeNotification(FMenuObject);
    FMenuObject = Value;
    if (FMenuObject) FreeNotification(FMenuObject);
}

void TSkinnedMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Only the removal of the current menu object matters.
    if (Operation != opRemove || !AComponent || AComponent != FMenuObject) return;
    // Its items go with it: the buttons keep their own texts and states.
    FMenuObject = nullptr;
    for (auto& B : Items) B->MenuItem = nullptr;
}

void TSkinnedMenu::Build(bool OnlyNamed) {
    // Uses the window's current menu if it has one and otherwise the last MenuHandle; with
    // neither, the existing Items stay as they are.
    if (HMENU M = GetMenu(Form->Window)) MenuHandle = M;
    if (!MenuHandle) return;
    if (Form->Form && !Form->Form->Menu()) return;
    if (Form->Form) SetMenuObject(Form->Form->Menu());
    // A hot button would dangle once Items.clear() destroys it.
    if (Form->HotObject && dynamic_cast<TMenuBtn*>(Form->HotObject)) Form->HotObject = nullptr;
    Items.clear();
    ItemCount = GetMenuItemCount(MenuHandle);
    for (int I = 0; I < ItemCount; ++I) {
        // The buffer is zeroed and cch leaves room for the terminating NUL, so longer captions
        // come back cut to 80 characters.
        char Text[81] = {};
        MENUITEMINFOA Info{};
        Info.cbSize = sizeof Info;
        Info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
        Info.dwTypeData = Text;
        Info.cch = 80;
        GetMenuItemInfoA(MenuHandle, static_cast<UINT>(I), TRUE, &Info);
        auto B = std::make_unique<TMenuBtn>(Form, this);
        B->Index = I;
        B->SubMenu = Info.hSubMenu;
        B->ItemEnabled = !(Info.fState & (MFS_DISABLED | MFS_GRAYED));
        B->Visible = true;
        B->Command = Info.wID;
        B->Caption = Wide(Text);
        // An MDI frame's menu holds the maximised child's unnamed items (its
        // system menu); they stay the window menu's.
        TMenuItem* Item =
            FMenuObject && (!OnlyNamed || Text[0]) ? FMenuObject->FindItem(static_cast<WORD>(Info.wID)) : nullptr;
        if (Item) {
            // Lets an item's action update its caption and enabled state before they are read.
            Item->InitiateAction();
            B->Caption = Wide(Item->Caption());
            B->ItemEnabled = Item->Enabled();
            B->MenuItem = Item;
            // Uses the menu object's own handle, so FindMenuItem and the hook compare the same
            // handles that TrackPopupMenu shows.
            B->SubMenu = Item->Count() > 0 ? Item->Handle() : nullptr;
        }
        Items.push_back(std::move(B));
    }
    // Detaching the native menu leaves the band below the title to the skin.
    SetMenu(Form->Window, /*hMenu=*/nullptr);
}

// Buttons without a menu object item keep their texts; nothing is laid out again, so callers such
// as MenuChanged repaint afterwards.
void TSkinnedMenu::RefreshFromMenuObject() {
    for (auto& B : Items)
        if (B->MenuItem) {
            B->Caption = Wide(B->MenuItem->Caption());
            B->ItemEnabled = B->MenuItem->Enabled();
            B->Visible = B->MenuItem->Visible();
        }
}

void TSkinnedMenu::Position(const TRect& R, bool MDIButtons) {
    TDataSkinObject* Part = SkinData->MenuBar.get();
    const bool HasPart = Part && Part->Bitmap && !Part->Bitmap->Empty();
    const bool Rtl = RightToLeft();
    // Start offset: the image's margin plus 4 (or 8 right to left), else 6; a bar narrower than
    // that starts at 12. Example: LeftWidth 10 gives X = 14, and a caption measuring 30 pixels
    // then spans R.left + 14 to R.left + 54.
    int X = HasPart ? (Rtl ? Part->RightWidth + 8 : Part->LeftWidth + 4) : 6;
    if (HasPart && R.Width() < X) X = 12;
    if (Rtl) {
        // Leftwards from the right end, left of a maximised child's buttons.
        X = R.Width() - X;
        if (MDIButtons && Form->WindowKind == 1 && Form->IsMDIChildMaximized())
            for (auto& B : Form->CaptionButtons) {
                const TDataSkinSysButton& Rec = *B->Button;
                if (Rec.Visibility == 100 && Rec.Bitmap && !Rec.Bitmap->Empty())
                    X = std::min(X, static_cast<int>(B->Rect.left) - 5 - static_cast<int>(R.left));
            }
    }
    // Measured with the same font Paint uses, so the rectangles fit the drawn text.
    gdi::TMemoryDC Measuring(/*Like=*/nullptr);
    HDC DC = Measuring.Get();
    gdi::TSelected FontIn(DC, SkinMenuFont());
    for (auto& B : Items) {
        if (!B->Visible) {
            // An empty rectangle keeps hidden buttons out of ItemAt's hit tests.
            B->Rect = TRect(0, 0, 0, 0);
            continue;
        }
        RECT T{0, 0, 0, 0};
        if (!B->Caption.empty()) DrawWideText(DC, B->Caption, &T, DT_CALCRECT | DT_NOCLIP | DT_SINGLELINE);
        int W = T.right - T.left;
        // A captionless button stays 0 wide; others get 10 pixels added to the measured text.
        if (W > 0) W += 10;
        if (Rtl) {
            // The bottom row of the bar lies outside every button.
            B->Rect = TRect(R.left + X - W, R.top, R.left + X, R.bottom - 1);
            X -= W;
        } else {
            B->Rect = TRect(R.left + X, R.top, R.left + X + W, R.bottom - 1);
            X += W;
        }
    }
}

// The band runs between the side borders, MenuHeight tall below BorderTop; a band with no area
// leaves BarRect and the buttons unchanged.
void TSkinnedMenu::LayoutItems() {
    TRect R(Form->BorderLeft, Form->BorderTop, Form->FrameWidth - Form->BorderRight,
            Form->BorderTop + Form->MenuHeight);
    if (R.Width() <= 0 || R.Height() <= 0) return;
    BarRect = R;
    Position(R, /*MDIButtons=*/false);
}

void TSkinnedMenu::PlaceItems(const TRect& R) {
    if (R.Width() <= 0 || R.Height() <= 0) return;
    BarRect = R;
    Position(R, /*MDIButtons=*/true);
}

void TSkinnedMenu::Paint(HDC DC, const TRect& R) {
    if (R.Width() <= 0 || R.Height() <= 0) return;
    // The bar is composed in an off-screen 24-bit bitmap and copied to DC in one BitBlt at the
    // end.
    TBitmap B(R.Width(), R.Height(), pf24bit);
    TDataSkinObject* Part = SkinData->MenuBar.get();
    const TRect Local(0, 0, R.Width(), R.Height());
    if (Part && Part->Bitmap && !Part->Bitmap->Empty()) {
        // The part's strip holds two frames: 1 for the active window and 2 for the inactive one.
        const int Frame = Form->WindowActive ? 1 : 2;
        const TRect Margins(Part->LeftWidth, 0, Part->RightWidth, 0);
        // The Tile flag picks the helper; both keep the image's left and right margins unscaled.
        if (Part->Tile == 1)
            DrawSkinImage(B.Canvas().Handle(), Local, *Part->Bitmap, /*Vertical=*/true, /*Tile=*/false,
                          /*Transparent=*/false, 2, Frame, Margins);
        else
            TileFrameKeepingMargins(B.Canvas(), Local, *Part->Bitmap, /*Vertical=*/true, /*Transparent=*/false, 2,
                                    Frame, Margins);
    } else {
        B.Canvas().Brush().SetColor(SkinData->ColMenubar);
        B.Canvas().FillRect(Local);
    }
    BarRect = R;
    // A caption-free copy of the background, from which TMenuBtn::Paint restores a single button's
    // slice.
    Background = std::make_unique<TBitmap>(R.Width(), R.Height(), pf24bit);
    BitBlt(Background->Canvas().Handle(), 0, 0, R.Width(), R.Height(), B.Canvas().Handle(), 0, 0, SRCCOPY);
    Position(R, /*MDIButtons=*/true);
    Painting = true;
    HDC BD = B.Canvas().Handle();
    {
        gdi::TSelected FontIn(BD, SkinMenuFont());
        B.Canvas().Font().SetColor(SkinData->ColMenuBarText);
        for (auto& Item : Items) {
            if (!Item->Visible || Item->Caption.empty()) continue;
            TRect IR = Item->Rect;
            OffsetRect(&IR, -R.left, -R.top);
            SelectObject(BD, SkinMenuFont());
            SetTextColor(BD, ColorToRGB(SkinData->ColMenuBarText));
            DrawMenuItemText(B.Canvas(), IR, Item->Caption, 2, Item->ItemEnabled);
        }
    }
    Painting = false;
    // MDI buttons go on after the captions, so they are drawn over the bar.
    Form->PaintMDIButtons(BD);
    BitBlt(DC, R.left, R.top, R.Width(), R.Height(), BD, 0, 0, SRCCOPY);
}

// P is in frame coordinates; captionless buttons are never hit, and the first match wins.
TMenuBtn* TSkinnedMenu::ItemAt(POINT P) const {
    for (const auto& B : Items)
        if (!B->Caption.empty() && PtInRect(&B->Rect, P)) return B.get();
    return nullptr;
}

TMenuBtn* TSkinnedMenu::FindMenuAccelerator(char16_t Key) const {
    for (const auto& B : Items)
        if (B->ItemEnabled && B->Visible && HasAccelerator(B->Caption, Key)) return B.get();
    return nullptr;
}

void TMenuBtn::Paint() {
    // Needs Bar->Paint to have run once, since the button's slice of background comes from its
    // kept copy.
    if (!IsWindow(Form->Window) || !Bar->Background || Bar->Background->Empty()) return;
    gdi::TWindowDC Frame(Form->Window, gdi::TWindowDC::Whole);
    HDC DC = Frame.Get();
    if (!DC) return;
    const TRect& BR = Bar->BarRect;
    // Source x is the button's offset inside the bar: BarRect.left 4 and Rect.left 50 copy from x
    // 46.
    BitBlt(DC, Rect.left, BR.top, Rect.Width(), BR.Height(), Bar->Background->Canvas().Handle(), Rect.left - BR.left, 0,
           SRCCOPY);
    TCanvas C;
    C.SetHandle(DC);
    // A frame in the highlight colour marks ButtonState 2 or 3; other states show only the text.
    if (ButtonState == 2 || ButtonState == 3) {
        C.Brush().SetColor(Bar->SkinData->ColButtonHilight);
        C.FrameRect(Rect);
    }
    SelectObject(DC, SkinMenuFont());
    C.Font().SetColor(Bar->SkinData->ColMenuBarText);
    SetTextColor(DC, ColorToRGB(Bar->SkinData->ColMenuBarText));
    SetBkMode(DC, TRANSPARENT);
    DrawMenuItemText(C, Rect, Caption, 2, ItemEnabled);
}

// ---- Opening items -----------------------------------------------------------------------
bool TSkinnedWindow::TrackMenuItem(TMenuBtn* Item) {
    if (!Item) return false;
    // WM_COMMAND with the button's command is posted for every button; for one without a popup
    // that is all that happens and false is returned.
    PostMessageW(Window, WM_COMMAND, MAKEWPARAM(Item->Command, 0), 0);
    if (!Item->SubMenu) return false;
    LoopIndex = Item->Index;
    LoopForm = this;
    MakeMenuOwnerDrawn(Item->SubMenu);  // the skin draws the items
    RECT W;
    GetWindowRect(Window, &W);
    InMenuLoop = true;
    // Item->Rect is frame-relative, so the window origin is added. Example: window at (100, 50)
    // and Rect (14, 22, 54, 41) give At = (114, 91) left to right, with the popup hanging from the
    // button's bottom edge.
    const POINT At{W.left + (RightToLeft ? Item->Rect.right : Item->Rect.left), W.top + Item->Rect.bottom};
    if (SkinManager) SkinManager->PopupKind = 1;
    OpenSubMenu = Item->SubMenu;
    StartMenuLoopHook();
    LoopIndex = Item->Index;
    // A disabled button opens no popup, but the hook is still started and stopped and true is
    // returned.
    if (Item->ItemEnabled)
        TrackPopupMenu(Item->SubMenu, TPM_NONOTIFY | TPM_RIGHTBUTTON | (RightToLeft ? TPM_RIGHTALIGN : 0), At.x, At.y,
                       0, Window, /*prcRect=*/nullptr);
    StopMenuLoopHook();
    // Cleared only if it still points here.
    if (LoopForm == this) LoopForm = nullptr;
    InMenuLoop = false;
    return true;
}

void TSkinnedWindow::PostOpenMenuItem(TMenuBtn* Item) {
    RECT W;
    GetWindowRect(Window, &W);
    // Hit-test 1 and a point one pixel inside the button's top-left corner, in screen coordinates.
    // The WORD casts pair with OpenMenuItemAt's short casts, so negative coordinates survive the
    // round trip.
    PostMessageW(Window, WM_NCLBUTTONDOWN, 1,
                 MAKELPARAM(static_cast<WORD>(Item->Rect.left + W.left + 1), static_cast<WORD>(Item->Rect.top + W.top + 1)));
}

bool TSkinnedWindow::KeyMenu(LPARAM Key, LRESULT& Result) {
    // Nothing is opened while a menu loop runs or the mouse is captured, and Space and '-' are
    // passed back unhandled.
    if (InMenuLoop || Key == ' ' || Key == '-' || GetCapture()) return false;
    TMenuBtn* Item = nullptr;
    // Key 0 opens the first visible captioned button; any other key opens the button whose caption
    // marks it. With Key 0 and no bar, Item stays null, TrackMenuItem does nothing, and the key
    // still counts as handled.
    if (Key != 0 || !MenuBar) {
        if (MenuBar) Item = MenuBar->FindMenuAccelerator(static_cast<char16_t>(Key));
    } else {
        for (auto& B : MenuBar->Items)
            if (B->Visible && !B->Caption.empty()) {
                Item = B.get();
                break;
            }
    }
    // An unknown accelerator is passed back so the default handling can still see it.
    if (Key != 0 && !Item) return false;
    TrackMenuItem(Item);
    Result = 1;
    return true;
}

bool TSkinnedWindow::DialogChar(TMessage& M) {
    if (SavedFormWindowProc) SavedFormWindowProc(M);
    if (M.Result) return true;
    // GetKeyState is negative while a key is down, so only Alt alone opens a bar item here.
    const bool AltOnly = GetKeyState(VK_MENU) < 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0;
    if (AltOnly && MenuBar)
        if (TMenuBtn* Item = MenuBar->FindMenuAccelerator(static_cast<char16_t>(M.WParam))) {
            PostOpenMenuItem(Item);
            M.Result = 1;
            return true;
        }
    // Unclaimed characters go on: from an MDI child (WindowKind 2) to the MDI frame form,
    // otherwise from a non-modal secondary form to the main form. The method answers true in every
    // case, with Result 0 when nothing took the character.
    if (WindowKind == 2 && SkinManager && SkinManager->MDIFrameForm) {
        if (SkinManager->MDIFrameForm->Perform(CM_DIALOGCHAR, M.WParam, M.LParam)) return true;
    } else if (Form && Application && Application->MainForm() && Form != Application->MainForm() && !Form->Modal()) {
        Application->MainForm()->Perform(CM_DIALOGCHAR, M.WParam, M.LParam);
    }
    M.Result = 0;
    return true;
}

void TSkinnedWindow::MenuChanged(WPARAM WParam, LPARAM LParam) {
    // Frame painting is switched off during the default handling and restored afterwards; the bar
    // is then rebuilt or refreshed and the frame painted once.
    const bool Saved = SkinData->FramePaintEnabled;
    SkinData->FramePaintEnabled = false;
    CallDefault(CM_MENUCHANGED, WParam, LParam);
    SkinData->FramePaintEnabled = Saved;
    if (MenuBar) {
        // The bar shows the menu's captions as they are now, whether or not
        // the skin rebuilds its items (a language switch renames them).
        if (GetMenu(Window) && SkinData->MenuUpdate) {
            MenuBar->MenuHandle = GetMenu(Window);
            MenuBar->BuildFromWindowMenu();
        } else {
            MenuBar->RefreshFromMenuObject();
        }
        PaintFrame();
    }
    // The native menu is detached again if the default handling put it back.
    if (GetMenu(Window)) SetMenu(Window, /*hMenu=*/nullptr);
}

void TSkinnedWindow::OpenMenuItemAt(LPARAM ScreenPoint) {
    // The short casts keep negative screen coordinates, as on monitors left of or above the
    // primary one.
    const POINT P = ScreenToFrame(POINT{static_cast<short>(LOWORD(ScreenPoint)), static_cast<short>(HIWORD(ScreenPoint))});
    // The caption's system buttons take precedence over bar items at the same point.
    if (SysButtonAt(P)) return;
    if (MenuBar)
        if (TMenuBtn* Item = MenuBar->ItemAt(P)) TrackMenuItem(Item);
}
