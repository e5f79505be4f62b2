// "ComboBox": drop-down list (CBS_DROPDOWNLIST) and drop-down with an edit
// (CBS_DROPDOWN; CBS_SIMPLE is shown the same way), with its list window.
#include <algorithm>

#include "platform/commctl/cc_combo.h"
#include "platform/commctl/cc_internal.h"

namespace cc {
namespace {

// Child ID the edit is created with. OnCommand tells the edit apart by the handle in lParam, not
// by this ID.
constexpr int kEditId = 1001;

// Per-window state, made by NewState in WM_NCCREATE and freed in WM_NCDESTROY. Sel is the combo's
// committed selection. While the list is open, mouse moves in it change only the list's cursor,
// and CloseUp copies that cursor into Sel only when it accepts.
struct TComboState {
    // Popup list window made in OnCreate and destroyed in OnDestroy. Every item operation goes
    // through it, so most handlers assume it exists once WM_CREATE has succeeded.
    HWND List = nullptr;
    // Null for CBS_DROPDOWNLIST. Many handlers branch on it rather than on the style bits.
    HWND Edit = nullptr;
    // The edit's own window procedure, saved when OnCreate subclasses it. ComboEditProc passes on
    // whatever it does not handle to this procedure.
    WNDPROC EditProc = nullptr;
    // -1 means no selection. The insert and delete handlers shift it so that it keeps naming the
    // same item.
    int Sel = -1;
    // Greatest height of the open list in pixels. OnCreate sets it to the asked height minus the
    // field height, and OnWindowPosChanging can only raise it.
    int DropHeight = 100;
    // 0 means the open list takes the combo's own width. DropDown and OnGetDroppedWidth use the
    // larger of the two.
    int DropWidth = 0;
    bool Dropped = false;
    // Tracks focus on the combo or its edit as one unit, so CBN_SETFOCUS and CBN_KILLFOCUS are
    // sent once even when focus passes between the combo window and its edit.
    bool Focus = false;
    bool ExtendedUI = false;
};

// The low two style bits give the kind: 1 simple, 2 drop-down, 3 drop-down list, as defined in
// commctrl.h.
DWORD Kind(HWND h) { return Style(h) & 3; }
// CBS_SIMPLE also gets an edit, and from then on it is handled like CBS_DROPDOWN.
bool HasEdit(HWND h) { return Kind(h) == CBS_DROPDOWN || Kind(h) == CBS_SIMPLE; }

// Field height is the list's item height plus 6 pixels for the sunken edge and the inset. With no
// list it is 16 + 6 = 22. The edit and rcItem are inset 3 on each side to match.
int FieldHeight(HWND h, TComboState* st) {
    int ih = st->List ? static_cast<int>(SendMessageW(st->List, LB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0)) : 16;
    return ih + 6;
}

// Gives an empty string for index -1 or when the list reports a negative length, such as for an
// index past the end, so callers can pass Sel without checking it.
std::u16string ItemText(TComboState* st, int i) {
    if (i < 0) return {};
    LRESULT n = SendMessageW(st->List, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n < 0) return {};
    // The buffer is one longer than the text, so the terminating null LB_GETTEXT writes stays
    // inside the string. The resize then drops it.
    std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
    SendMessageW(st->List, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<std::size_t>(n));
    return s;
}

// Puts the selected item's text into the edit and selects all of it. With Sel -1 the edit is
// cleared, because ItemText returns an empty string. The field is repainted in either case.
void SyncEdit(HWND h, TComboState* st) {
    if (st->Edit) {
        std::u16string s = ItemText(st, st->Sel);
        SetWindowTextW(st->Edit, s.c_str());
        SendMessageW(st->Edit, EM_SETSEL, 0, -1);
    }
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
}

// One scroll-bar width wide at the right, inset 2 pixels from the client edges. For a 120x22
// client and a scroll-bar width of 17, this gives {101, 2, 118, 20}.
RECT ButtonRect(HWND h) {
    RECT rc = ClientRect(h);
    int w = GetSystemMetrics(SM_CXVSCROLL);
    return RECT{rc.right - 2 - w, rc.top + 2, rc.right - 2, rc.bottom - 2};
}

// Draws the sunken frame, the background and the drop button. For a drop-down list it also draws
// the selected item, either through the parent's WM_DRAWITEM for owner-draw styles or as text.
// With an edit, the text area is painted by the edit child.
void PaintCombo(HWND h, HDC dc) {
    auto* st = State<TComboState>(h);
    RECT rc = ClientRect(h);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(h));
    // Drop-down lists ask for list box colours and the kinds with an edit ask for edit colours.
    // The DC's text colour is read after this call, so any colour set here is the one used for
    // normal text.
    HBRUSH bk = CtlColor(h, dc, Kind(h) == CBS_DROPDOWNLIST ? WM_CTLCOLORLISTBOX : WM_CTLCOLOREDIT);
    COLORREF textColor = GetTextColor(dc);
    RECT r = rc;
    // BF_ADJUST shrinks r to the inside of the edge, so the fill and the item rectangle stay
    // within the frame.
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &r, IsWindowEnabled(h) ? bk : GetSysColorBrush(COLOR_BTNFACE));
    RECT br = ButtonRect(h);
    // The button looks pushed and flat while the list is open, and inactive when the combo is
    // disabled.
    DrawFrameControl(dc, &br, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (st->Dropped ? DFCS_PUSHED | DFCS_FLAT : 0) | (IsWindowEnabled(h) ? 0 : DFCS_INACTIVE));
    if (Kind(h) == CBS_DROPDOWNLIST) {
        // Item rectangle, 1 pixel inside the frame, ending 1 pixel before the button.
        RECT fr{r.left + 1, r.top + 1, br.left - 1, r.bottom - 1};
        DWORD style = Style(h);
        if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_COMBOBOX;
            dis.CtlID = static_cast<UINT>(CtlId(h));
            // With no selection the owner receives itemID 0xFFFFFFFF, which is -1 cast to UINT.
            dis.itemID = static_cast<UINT>(st->Sel);
            dis.itemAction = ODA_DRAWENTIRE;
            // The field is shown selected only while it has focus and the list is closed. While
            // the list is open, the list shows the highlight.
            dis.itemState = ODS_COMBOBOXEDIT | (st->Focus && !st->Dropped ? ODS_SELECTED | ODS_FOCUS : 0) |
                            (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
            dis.hwndItem = h;
            dis.hDC = dc;
            dis.rcItem = fr;
            // Item data is fetched only for a real selection. Otherwise it stays 0 from the
            // zero-initialised struct.
            if (st->Sel >= 0) dis.itemData = static_cast<ULONG_PTR>(SendMessageW(st->List, LB_GETITEMDATA, static_cast<WPARAM>(st->Sel), 0));
            // With no parent, nothing is drawn in the field.
            if (HWND p = Parent(h)) SendMessageW(p, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        } else {
            bool hi = st->Focus && !st->Dropped;
            if (hi) FillSolid(dc, fr, Sys(COLOR_HIGHLIGHT));
            SetBkMode(dc, TRANSPARENT);
            // Disabled text is grey. Highlighted text uses the system highlight colour. Otherwise
            // the colour read after CtlColor is used.
            SetTextColor(dc, !IsWindowEnabled(h) ? Sys(COLOR_GRAYTEXT) : hi ? Sys(COLOR_HIGHLIGHTTEXT) : textColor);
            RECT tr = fr;
            tr.left += 1;
            Text(dc, ItemText(st, st->Sel), tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            if (hi) DrawFocusRect(dc, &fr);
        }
    }
    // Puts back the DC's font, which matters for a DC from WM_PRINTCLIENT that the caller goes on
    // using.
    SelectObject(dc, oldFont);
}

void CloseUp(HWND h, TComboState* st, bool accept);

// Sizes the list to its items, opens it below the combo, and flips it above when it would pass the
// bottom of the screen and there is room above. For example, 20 items of height 16 and DropHeight
// 100 give 322, clamped to 100. An empty list gets 18.
void DropDown(HWND h, TComboState* st) {
    if (st->Dropped || !st->List) return;
    // Sent before the list is measured, so a parent that fills the list on CBN_DROPDOWN gets its
    // items counted.
    NotifyCommand(h, CBN_DROPDOWN);
    RECT wr;
    GetWindowRect(h, &wr);
    int n = static_cast<int>(SendMessageW(st->List, LB_GETCOUNT, 0, 0));
    int ih = static_cast<int>(SendMessageW(st->List, LB_GETITEMHEIGHT, 0, 0));
    // std::clamp needs the upper bound to be at least the lower bound. The max keeps that true
    // when DropHeight is smaller than one item, for example the 0 set by a small create height.
    int height = std::clamp(n * ih + 2, ih + 2, std::max(st->DropHeight, ih + 2));
    int width = std::max(st->DropWidth, static_cast<int>(wr.right - wr.left));
    int y = wr.bottom;
    int sh = GetSystemMetrics(SM_CYSCREEN);
    // Flips only when the list fits completely above. Otherwise it stays below even if the screen
    // clips it.
    if (y + height > sh && wr.top - height >= 0) y = wr.top - height;
    // The open list starts on the committed selection, not on whatever the list's cursor was left
    // at.
    SendMessageW(st->List, LB_SETCURSEL, static_cast<WPARAM>(st->Sel), 0);
    // SWP_NOACTIVATE keeps activation, and with it focus, on the combo or its edit while the list
    // shows.
    SetWindowPos(st->List, HWND_TOPMOST, wr.left, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Set before the list starts tracking, because a CBI_LISTDONE that arrives while tracking runs
    // CloseUp, which does nothing unless Dropped is true.
    st->Dropped = true;
    SendMessageW(st->List, CBI_LISTSTARTTRACK, 0, 0);
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
}

// Does nothing when i is already selected, so re-choosing an item sends no CBN_SELCHANGE. The edit
// is updated before the notification, so a parent that reads the text on CBN_SELCHANGE sees the
// new item.
void Choose(HWND h, TComboState* st, int i) {
    if (i == st->Sel) return;
    st->Sel = i;
    SyncEdit(h, st);
    NotifyCommand(h, CBN_SELCHANGE);
}

// Notifications go in this order: CBN_SELCHANGE (only if accepting changes Sel), then CBN_SELENDOK
// or CBN_SELENDCANCEL, then CBN_CLOSEUP. Cancelling moves the list's cursor back to Sel, so the
// next opening shows the committed item.
void CloseUp(HWND h, TComboState* st, bool accept) {
    if (!st->Dropped) return;
    // Cleared first, so a CloseUp or DropDown reached again from the notifications below sees the
    // list as closed.
    st->Dropped = false;
    // Read before hiding. If the list has no current selection this is -1, and accepting then
    // clears Sel and the edit through Choose.
    int cur = static_cast<int>(SendMessageW(st->List, LB_GETCURSEL, 0, 0));
    if (GetCapture() == st->List) ReleaseCapture();
    ShowWindow(st->List, SW_HIDE);
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    if (accept) {
        Choose(h, st, cur);
        NotifyCommand(h, CBN_SELENDOK);
    } else {
        SendMessageW(st->List, LB_SETCURSEL, static_cast<WPARAM>(st->Sel), 0);
        NotifyCommand(h, CBN_SELENDCANCEL);
    }
    NotifyCommand(h, CBN_CLOSEUP);
}

// Shared keyboard handler for the combo and its edit. It returns true when the key was used. F4
// and Alt+Up/Down toggle the list, and Enter and Escape close an open list, accepting or
// cancelling. Navigation keys commit at once through Choose, even while the list is open, so each
// step sends CBN_SELCHANGE.
bool Key(HWND h, TComboState* st, WPARAM vk) {
    int n = static_cast<int>(SendMessageW(st->List, LB_GETCOUNT, 0, 0));
    // GetKeyState sets the high bit, making the value negative, while the key is down.
    bool alt = GetKeyState(VK_MENU) < 0;
    if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
        if (st->Dropped)
            CloseUp(h, st, /*accept=*/true);
        else
            DropDown(h, st);
        return true;
    }
    if (st->Dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
        CloseUp(h, st, vk == VK_RETURN);
        return true;
    }
    // With no selection, Up and Down both land on item 0 (max(-2, 0) and min(0, n - 1)). Page Down
    // from -1 gives min(8, n - 1). Pages are a fixed 8 items.
    int to = st->Sel;
    switch (vk) {
    case VK_UP: to = std::max(st->Sel - 1, 0); break;
    case VK_DOWN: to = std::min(st->Sel + 1, n - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_PRIOR: to = std::max(st->Sel - 8, 0); break;
    case VK_NEXT: to = std::min(std::max(st->Sel, 0) + 8, n - 1); break;
    default: return false;
    }
    // With an edit and a closed list, Home and End are left to the edit to move its caret. The
    // index worked out above is dropped.
    if (HasEdit(h) && (vk == VK_HOME || vk == VK_END) && !st->Dropped) return false;
    // On an empty list n - 1 is -1, so End and Down give a negative index. The key is still
    // reported as used, and nothing changes.
    if (n == 0 || to < 0) return true;
    SendMessageW(st->List, LB_SETCURSEL, static_cast<WPARAM>(to), 0);
    Choose(h, st, to);
    return true;
}

// Subclass procedure for the edit. It finds the combo as its parent and reaches the combo's state,
// sends keys through Key first, and keeps the combo's focus flag and notifications.
LRESULT CALLBACK ComboEditProc(HWND e, UINT m, WPARAM wp, LPARAM lp) {
    HWND combo = GetParent(e);
    auto* st = combo ? State<TComboState>(combo) : nullptr;
    // After the combo's state is freed, EditProc can no longer be reached, so messages fall back
    // to DefWindowProcW.
    if (!st) return DefWindowProcW(e, m, wp, lp);
    WNDPROC base = st->EditProc;
    switch (m) {
    case WM_KEYDOWN:
        // Keys that Key uses never reach the edit. The rest, such as Home and End while the list
        // is closed, go on to the edit's own procedure.
        if (Key(combo, st, wp)) return 0;
        break;
    case WM_SYSKEYDOWN:
        if (wp == VK_DOWN || wp == VK_UP) {
            // VK_F4 is passed so the toggle happens without Key reading the Alt state again.
            Key(combo, st, VK_F4);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        // OnSetFocus on the combo hands focus to the edit without setting Focus, so the edit is
        // where CBN_SETFOCUS is sent. The flag stops a second notification.
        if (!st->Focus) {
            st->Focus = true;
            NotifyCommand(combo, CBN_SETFOCUS);
        }
        break;
    case WM_KILLFOCUS: {
        // The edit's own procedure runs first, so it finishes losing focus before the combo closes
        // its list and notifies.
        LRESULT r = CallWindowProcW(base, e, m, wp, lp);
        HWND to = reinterpret_cast<HWND>(wp);
        // wp is the window gaining focus. Focus going back to the combo itself does not count as
        // leaving the control.
        if (to != combo && st->Focus) {
            st->Focus = false;
            if (st->Dropped) CloseUp(combo, st, /*accept=*/false);
            NotifyCommand(combo, CBN_KILLFOCUS);
        }
        return r;
    }
    default: break;
    }
    return CallWindowProcW(base, e, m, wp, lp);
}

int ListCount(TComboState* st) { return static_cast<int>(SendMessageW(st->List, LB_GETCOUNT, 0, 0)); }
// False only for owner-draw styles without CBS_HASSTRINGS. In that case the lParam of the string
// messages is item data and is passed through unchanged.
bool ComboHasStrings(HWND h) {
    return !(Style(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (Style(h) & CBS_HASSTRINGS);
}

// ---- window messages ----

LRESULT ComboNcCreate(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // The window layer converts A and W strings by this kind, so it is set before any text message
    // can arrive.
    WinSetWindowKind(h, WINKIND_COMBOBOX);
    // The state must exist before any later message, because ComboBoxProc lets only WM_NCCREATE
    // through without it.
    NewState<TComboState>(h);
    // Scroll bars asked of a combo box belong to its list.
    SetWindowLongPtrW(h, GWL_STYLE, static_cast<LONG_PTR>(Style(h) & ~(WS_VSCROLL | WS_HSCROLL)));
    return DefWindowProcW(h, m, wp, lp);
}

// Makes the list window and, for a drop-down with an edit, the edit; the
// height asked for is the open list's.
LRESULT OnCreate(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    // A bordered popup with a vertical scroll bar that notifies. Sorting, owner-draw and string
    // bits are copied from the matching combo style bits.
    DWORD ls = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_COMBOBOX | LBS_NOTIFY;
    if (cs->style & CBS_SORT) ls |= LBS_SORT;
    if (cs->style & CBS_OWNERDRAWFIXED) ls |= LBS_OWNERDRAWFIXED;
    if (cs->style & CBS_OWNERDRAWVARIABLE) ls |= LBS_OWNERDRAWVARIABLE;
    if (cs->style & CBS_HASSTRINGS) ls |= LBS_HASSTRINGS;
    // The popup is owned by the top-level window, not by the combo, so it can extend beyond the
    // combo's parent.
    HWND owner = GetAncestor(h, GA_ROOT);
    st->List = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ComboLBox", u"", ls, 0, 0, 10, 10, owner,
                               /*hMenu=*/nullptr, /*hInstance=*/nullptr, h);
    // Returning -1 from WM_CREATE makes window creation fail.
    if (!st->List) return -1;
    SendMessageW(st->List, CBI_LISTSETCOMBO, reinterpret_cast<WPARAM>(h), 0);
    // Worked out after the list exists, so the field follows the list's item height.
    int fh = FieldHeight(h, st);
    // The height asked for at creation is the field plus the open list. For example, cy 200 with
    // field 22 gives DropHeight 178. A cy below the field height gives 0.
    st->DropHeight = std::max(cs->cy - fh, 0);
    if (HasEdit(h)) {
        // Inset 3 pixels, leaving room for the button. For cx 120 and a scroll-bar width of 17 the
        // edit is 120 - 6 - 17 = 97 wide, and never less than 1.
        st->Edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 3, 3,
                                   std::max(cs->cx - 6 - GetSystemMetrics(SM_CXVSCROLL), 1), fh - 6, h,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditId)), /*hInstance=*/nullptr,
                                   /*lpParam=*/nullptr);
        // Subclasses the edit. Its own procedure is kept so that ComboEditProc can pass messages
        // on to it.
        st->EditProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(st->Edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc)));
    }
    // Shrinks the window to the field height. On its way through OnWindowPosChanging, cy already
    // equals the field height, so DropHeight is left alone.
    SetWindowPos(h, /*hWndInsertAfter=*/nullptr, 0, 0, cs->cx, fh,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return 0;
}

// The window keeps the field's height; a taller size asked for goes to the list.
LRESULT OnWindowPosChanging(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // Any resize keeps the window at field height. A different height asked for can only raise
    // DropHeight. With field 22 and DropHeight 178, cy 300 raises it to 278, while cy 10 leaves it
    // at 178 and still sets cy to 22.
    auto* wpos = reinterpret_cast<WINDOWPOS*>(lp);
    // Before the list exists, sizes pass through unchanged.
    if (!(wpos->flags & SWP_NOSIZE) && st->List) {
        int fh = FieldHeight(h, st);
        if (wpos->cy != fh) {
            st->DropHeight = std::max(wpos->cy - fh, st->DropHeight);
            wpos->cy = fh;
        }
    }
    return DefWindowProcW(h, m, wp, lp);
}

// Keeps the edit fitted to the client area between the inset and the button, with the same sums as
// in OnCreate.
LRESULT OnSize(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (st->Edit) {
        RECT rc = ClientRect(h);
        MoveWindow(st->Edit, 3, 3, std::max<int>(rc.right - 6 - GetSystemMetrics(SM_CXVSCROLL), 1), rc.bottom - 6,
                   TRUE);
    }
    return 0;
}

LRESULT OnDestroy(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // The list is a separate popup, not a child, so the combo destroys it here. IsWindow skips a
    // handle that is already gone.
    if (st->List && IsWindow(st->List)) DestroyWindow(st->List);
    st->List = nullptr;
    return 0;
}

LRESULT OnNcDestroy(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // After this, ComboBoxProc and ComboEditProc find no state and pass messages to the default
    // procedure.
    FreeState<TComboState>(h);
    SetFontOf(h, /*font=*/nullptr);
    return DefWindowProcW(h, m, wp, lp);
}

// Passes the font to the list without redraw and to the edit with the caller's redraw flag, then
// resizes the combo to FieldHeight, which is read after the list has the font.
LRESULT OnSetFont(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    SetFontOf(h, reinterpret_cast<HFONT>(wp));
    if (st->List) SendMessageW(st->List, WM_SETFONT, wp, 0);
    if (st->Edit) SendMessageW(st->Edit, WM_SETFONT, wp, lp);
    RECT wr;
    GetWindowRect(h, &wr);
    SetWindowPos(h, /*hWndInsertAfter=*/nullptr, 0, 0, wr.right - wr.left, FieldHeight(h, st),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The low word of lParam is the caller's redraw request.
    if (LOWORD(lp)) InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return 0;
}

// Keeps the edit's enabled state the same as the combo's. The repaint picks up the disabled fill
// and the inactive button.
LRESULT OnEnable(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (st->Edit) EnableWindow(st->Edit, wp != 0);
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return 0;
}

// An open list wants Enter and Escape: they close it.
LRESULT OnGetDlgCode(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // The Enter and Escape claim applies only while the list is open. lp is the message the dialog
    // is weighing and may be null.
    LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
    if (st->Dropped && lp) {
        auto* msg = reinterpret_cast<MSG*>(lp);
        if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
    }
    return code;
}

LRESULT OnSetFocus(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // With an edit, focus moves on at once and the edit's text is selected. Focus and CBN_SETFOCUS
    // are then handled by ComboEditProc's WM_SETFOCUS.
    if (st->Edit) {
        SetFocus(st->Edit);
        SendMessageW(st->Edit, EM_SETSEL, 0, -1);
        return 0;
    }
    st->Focus = true;
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    NotifyCommand(h, CBN_SETFOCUS);
    return 0;
}

LRESULT OnKillFocus(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // Focus handed to the combo's own edit, as OnSetFocus does, is not a loss.
    if (st->Edit && reinterpret_cast<HWND>(wp) == st->Edit) return 0;
    // An open list is closed with cancel, before CBN_KILLFOCUS is sent.
    if (st->Dropped) CloseUp(h, st, /*accept=*/false);
    if (st->Focus) {
        st->Focus = false;
        InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
        NotifyCommand(h, CBN_KILLFOCUS);
    }
    return 0;
}

// With an edit only the button opens and closes the list.
LRESULT OnButtonDown(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // A double-click comes here too, so each click of a pair toggles the list. A click on an open
    // list closes it with cancel, not accept.
    if (st->Edit) {
        RECT br = ButtonRect(h);
        if (!PtInRect(&br, PointOf(lp))) return 0;
    }
    // Focus is taken before the list is toggled, so any CBN_SETFOCUS comes before CBN_DROPDOWN.
    SetFocus(st->Edit ? st->Edit : h);
    if (st->Dropped)
        CloseUp(h, st, /*accept=*/false);
    else
        DropDown(h, st);
    return 0;
}

LRESULT OnKeyDown(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    return Key(h, st, wp) ? 0 : DefWindowProcW(h, m, wp, lp);
}

// Alt+Up and Alt+Down open and close the list.
LRESULT OnSysKeyDown(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // Only Alt+Up and Alt+Down are used. Other system keys, such as Alt+F4, go to the default
    // procedure.
    if (wp != VK_DOWN && wp != VK_UP) return DefWindowProcW(h, m, wp, lp);
    Key(h, st, VK_F4);
    return 0;
}

// Without an edit a typed character picks the next item it starts.
LRESULT OnChar(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // Control characters below 32, such as Backspace, Tab and Enter, go to the default procedure.
    // A typed character is searched as a one-character prefix, with Sel passed as the start index.
    // If there is no match the selection stays.
    if (st->Edit || wp < 32) return DefWindowProcW(h, m, wp, lp);
    std::u16string s(1, static_cast<char16_t>(wp));
    int i = static_cast<int>(
        SendMessageW(st->List, LB_FINDSTRING, static_cast<WPARAM>(st->Sel), reinterpret_cast<LPARAM>(s.c_str())));
    if (i >= 0) {
        SendMessageW(st->List, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        Choose(h, st, i);
    }
    return 0;
}

// The wheel moves the selection while the list is closed.
LRESULT OnMouseWheel(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // A positive delta, the wheel turned away from the user, moves to the previous item. Each
    // message moves one item, whatever the size of the delta. An open list is left to scroll
    // itself.
    if (!st->Dropped) Key(h, st, GET_WHEEL_DELTA_WPARAM(wp) > 0 ? VK_UP : VK_DOWN);
    return 0;
}

LRESULT OnCommand(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // Only change and update notifications from the edit are turned into CBN_EDITCHANGE and
    // CBN_EDITUPDATE. All other WM_COMMANDs are dropped.
    if (st->Edit && reinterpret_cast<HWND>(lp) == st->Edit) {
        if (HIWORD(wp) == EN_CHANGE) NotifyCommand(h, CBN_EDITCHANGE);
        if (HIWORD(wp) == EN_UPDATE) NotifyCommand(h, CBN_EDITUPDATE);
    }
    return 0;
}

// The edit's colours are the parent's to choose.
LRESULT OnCtlColor(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // Forwarded with the edit's DC and handle unchanged. With no parent the default procedure
    // answers.
    if (HWND p = Parent(h)) return SendMessageW(p, m, wp, lp);
    return DefWindowProcW(h, m, wp, lp);
}

// The list's owner-draw messages go on to the parent.
LRESULT OnOwnerItem(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // With no parent the answer is 0, which leaves the owner-draw structures as the list filled
    // them.
    if (HWND p = Parent(h)) return SendMessageW(p, m, wp, lp);
    return 0;
}

// Without an edit the text chooses the item that matches it exactly.
LRESULT OnSetText(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // With an edit, the text goes into the edit as typed and no item is selected. Without one, an
    // exact match sets Sel and the list directly, and sends no CBN_SELCHANGE.
    if (st->Edit) return SendMessageW(st->Edit, WM_SETTEXT, wp, lp);
    // A null lParam is searched as an empty string. Start index -1 searches from the first item.
    std::u16string s = lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string();
    int i = static_cast<int>(
        SendMessageW(st->List, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s.c_str())));
    // With no matching item the selection is left unchanged.
    if (i < 0) return CB_ERR;
    st->Sel = i;
    SendMessageW(st->List, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return TRUE;
}

LRESULT OnGetText(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (st->Edit) return SendMessageW(st->Edit, WM_GETTEXT, wp, lp);
    // Without an edit, the text is the selected item's, copied into the caller's buffer of wParam
    // characters.
    return CopyW(ItemText(st, st->Sel), reinterpret_cast<LPWSTR>(lp), static_cast<int>(wp));
}

LRESULT OnGetTextLength(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (st->Edit) return SendMessageW(st->Edit, WM_GETTEXTLENGTH, 0, 0);
    // 0 with no selection.
    return static_cast<LRESULT>(ItemText(st, st->Sel).size());
}

// ---- CB_ messages ----

// The string messages go to the list in its character set; the selection
// follows an insertion before it.
LRESULT OnStringMessage(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // String arguments are converted only when the combo has strings. s holds the converted copy
    // until SendMessageW returns, so the pointer passed to the list stays valid.
    std::u16string s;
    LPARAM arg = lp;
    if (ComboHasStrings(h)) {
        s = StringArg(h, lp);
        arg = reinterpret_cast<LPARAM>(s.c_str());
    }
    UINT lm = m == CB_ADDSTRING         ? LB_ADDSTRING
              : m == CB_INSERTSTRING    ? LB_INSERTSTRING
              : m == CB_FINDSTRING      ? LB_FINDSTRING
              : m == CB_FINDSTRINGEXACT ? LB_FINDSTRINGEXACT
                                        : LB_SELECTSTRING;
    LRESULT r = SendMessageW(st->List, lm, wp, arg);
    // An insert at or before the selected index moves the selection along. For example, Sel 2 with
    // an insert at 1 becomes 3, and an insert at 2 also makes it 3.
    if (m == CB_INSERTSTRING && r >= 0 && st->Sel >= r) ++st->Sel;
    // Without CBS_SORT an added string goes after every existing item, so only sorted adds can
    // land at or before Sel.
    if (m == CB_ADDSTRING && r >= 0 && st->Sel >= r && (Style(h) & CBS_SORT)) ++st->Sel;
    // A found string becomes the selection and fills the edit without CBN_SELCHANGE. The find
    // messages only return the index.
    if (m == CB_SELECTSTRING && r >= 0) {
        st->Sel = static_cast<int>(r);
        SyncEdit(h, st);
    }
    return r;
}

LRESULT OnDeleteString(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // On failure the list returns a negative value and Sel is left unchanged.
    LRESULT r = SendMessageW(st->List, LB_DELETESTRING, wp, 0);
    if (r >= 0) {
        int i = static_cast<int>(wp);
        // Deleting the selected item clears the selection and the edit. Deleting an earlier item
        // moves the selection down, so Sel 4 becomes 3 when item 2 is deleted.
        if (st->Sel == i) {
            st->Sel = -1;
            SyncEdit(h, st);
        } else if (st->Sel > i)
            --st->Sel;
    }
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return r;
}

LRESULT OnResetContent(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    SendMessageW(st->List, LB_RESETCONTENT, 0, 0);
    st->Sel = -1;
    // The edit is emptied directly, since SyncEdit with Sel -1 would do the same and also repaint.
    if (st->Edit) SetWindowTextW(st->Edit, u"");
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return CB_OKAY;
}

LRESULT OnSetCurSel(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // Read through INT_PTR, so wParam (WPARAM)-1 becomes -1. Any index outside 0 to count - 1
    // clears the selection and returns CB_ERR, even when -1 was asked for on purpose. No
    // CBN_SELCHANGE is sent.
    int i = static_cast<int>(static_cast<INT_PTR>(wp));
    if (i < 0 || i >= ListCount(st)) i = -1;
    st->Sel = i;
    SendMessageW(st->List, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    SyncEdit(h, st);
    return i < 0 ? CB_ERR : i;
}

LRESULT OnGetLbText(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    int i = static_cast<int>(wp);
    // Indexes outside the list and a null buffer give CB_ERR before the list is asked.
    if (i < 0 || i >= ListCount(st) || !lp) return CB_ERR;
    // Without strings the list writes the item data into lParam itself.
    if (!ComboHasStrings(h)) return SendMessageW(st->List, LB_GETTEXT, wp, lp);
    return CopyStringOut(h, ItemText(st, i), lp);
}

LRESULT OnGetLbTextLength(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    int i = static_cast<int>(wp);
    if (i < 0 || i >= ListCount(st)) return CB_ERR;
    return StringLength(h, ItemText(st, i));
}

// Item -1 is the field itself.
LRESULT OnGetItemHeight(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // Item -1 returns FieldHeight minus its 6 pixels of edge, which is the list's own height for
    // -1.
    if (static_cast<INT_PTR>(wp) == -1) return FieldHeight(h, st) - 6;
    return SendMessageW(st->List, LB_GETITEMHEIGHT, wp, 0);
}

LRESULT OnSetItemHeight(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // Setting the field's height is accepted but has no effect, because the field follows the
    // list's item height.
    if (static_cast<INT_PTR>(wp) == -1) return CB_OKAY;
    return SendMessageW(st->List, LB_SETITEMHEIGHT, wp, lp);
}

LRESULT OnShowDropDown(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // Closing through this message always cancels, so the list's current item is not committed.
    if (wp)
        DropDown(h, st);
    else
        CloseUp(h, st, /*accept=*/false);
    return TRUE;
}

LRESULT OnGetDroppedControlRect(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (lp) {
        RECT wr;
        GetWindowRect(h, &wr);
        // The full DropHeight is added below the window rectangle, in screen coordinates, even
        // when the list would be shorter or open above. A null lParam still returns TRUE.
        wr.bottom += st->DropHeight;
        *reinterpret_cast<RECT*>(lp) = wr;
    }
    return TRUE;
}

LRESULT OnGetDroppedWidth(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    RECT wr;
    GetWindowRect(h, &wr);
    // The same width DropDown uses: at least the combo's own width.
    return std::max<int>(st->DropWidth, wr.right - wr.left);
}

LRESULT OnLimitText(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    // Without an edit the limit is dropped and TRUE is still returned.
    if (st->Edit) SendMessageW(st->Edit, EM_LIMITTEXT, wp, 0);
    return TRUE;
}

LRESULT OnGetEditSel(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (st->Edit) return SendMessageW(st->Edit, EM_GETSEL, wp, lp);
    return CB_ERR;
}

LRESULT OnSetEditSel(HWND h, TComboState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (!st->Edit) return CB_ERR;
    // Start and end are sign-extended from their 16-bit halves, so 0xFFFF becomes -1. For example,
    // lParam MAKELONG(0, 0xFFFF) passes start 0 and end -1 to the edit.
    SendMessageW(st->Edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lp))),
                 static_cast<short>(HIWORD(lp)));
    return TRUE;
}

}  // namespace

// Window procedure of "ComboBox". Until WM_NCCREATE has made the state, every other message goes
// to the default procedure.
LRESULT CALLBACK ComboBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto* st = State<TComboState>(h);
    if (!st && m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
    switch (m) {
        case WM_NCCREATE: return ComboNcCreate(h, m, wp, lp);
        case WM_CREATE: return OnCreate(h, st, m, wp, lp);
        case WM_WINDOWPOSCHANGING: return OnWindowPosChanging(h, st, m, wp, lp);
        case WM_SIZE: return OnSize(h, st, m, wp, lp);
        case WM_DESTROY: return OnDestroy(h, st, m, wp, lp);
        case WM_NCDESTROY: return OnNcDestroy(h, st, m, wp, lp);
        // Background erase is skipped because PaintCombo fills the whole client area.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: PaintWith(h, PaintCombo); return 0;
        // Paints into the DC the caller supplies in wParam, with no BeginPaint.
        case WM_PRINTCLIENT: PaintCombo(h, reinterpret_cast<HDC>(wp)); return 0;
        case WM_SETFONT: return OnSetFont(h, st, m, wp, lp);
        case WM_GETFONT: return reinterpret_cast<LRESULT>(GetPropW(h, u"TessaroCtlFont"));
        case WM_ENABLE: return OnEnable(h, st, m, wp, lp);
        case WM_GETDLGCODE: return OnGetDlgCode(h, st, m, wp, lp);
        case WM_SETFOCUS: return OnSetFocus(h, st, m, wp, lp);
        case WM_KILLFOCUS: return OnKillFocus(h, st, m, wp, lp);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: return OnButtonDown(h, st, m, wp, lp);
        case WM_KEYDOWN: return OnKeyDown(h, st, m, wp, lp);
        case WM_SYSKEYDOWN: return OnSysKeyDown(h, st, m, wp, lp);
        case WM_CHAR: return OnChar(h, st, m, wp, lp);
        case WM_MOUSEWHEEL: return OnMouseWheel(h, st, m, wp, lp);
        case WM_COMMAND: return OnCommand(h, st, m, wp, lp);
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC: return OnCtlColor(h, st, m, wp, lp);
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_DELETEITEM:
        case WM_COMPAREITEM: return OnOwnerItem(h, st, m, wp, lp);
        case CBI_LISTSELCHANGE: return 0;  // committed when the list closes
        // A nonzero wParam from the list means accept, which commits the list's current item.
        case CBI_LISTDONE: CloseUp(h, st, wp != 0); return 0;
        case WM_SETTEXT: return OnSetText(h, st, m, wp, lp);
        case WM_GETTEXT: return OnGetText(h, st, m, wp, lp);
        case WM_GETTEXTLENGTH: return OnGetTextLength(h, st, m, wp, lp);
        // ---- CB_ messages ----
        case CB_ADDSTRING:
        case CB_INSERTSTRING:
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
        case CB_SELECTSTRING: return OnStringMessage(h, st, m, wp, lp);
        case CB_DELETESTRING: return OnDeleteString(h, st, m, wp, lp);
        case CB_RESETCONTENT: return OnResetContent(h, st, m, wp, lp);
        case CB_GETCOUNT: return ListCount(st);
        // The committed selection. While the list is open, the list's cursor can differ until
        // CloseUp accepts.
        case CB_GETCURSEL: return st->Sel;
        case CB_SETCURSEL: return OnSetCurSel(h, st, m, wp, lp);
        case CB_GETLBTEXT: return OnGetLbText(h, st, m, wp, lp);
        case CB_GETLBTEXTLEN: return OnGetLbTextLength(h, st, m, wp, lp);
        case CB_GETITEMDATA: return SendMessageW(st->List, LB_GETITEMDATA, wp, lp);
        case CB_SETITEMDATA: return SendMessageW(st->List, LB_SETITEMDATA, wp, lp);
        case CB_GETITEMHEIGHT: return OnGetItemHeight(h, st, m, wp, lp);
        case CB_SETITEMHEIGHT: return OnSetItemHeight(h, st, m, wp, lp);
        case CB_GETTOPINDEX: return SendMessageW(st->List, LB_GETTOPINDEX, 0, 0);
        case CB_SETTOPINDEX: return SendMessageW(st->List, LB_SETTOPINDEX, wp, 0);
        case CB_SHOWDROPDOWN: return OnShowDropDown(h, st, m, wp, lp);
        case CB_GETDROPPEDSTATE: return st->Dropped;
        case CB_GETDROPPEDCONTROLRECT: return OnGetDroppedControlRect(h, st, m, wp, lp);
        case CB_GETDROPPEDWIDTH: return OnGetDroppedWidth(h, st, m, wp, lp);
        // Returns the stored width. 0 makes the list follow the combo's width again.
        case CB_SETDROPPEDWIDTH: st->DropWidth = static_cast<int>(wp); return st->DropWidth;
        case CB_SETEXTENDEDUI: st->ExtendedUI = wp != 0; return CB_OKAY;
        case CB_GETEXTENDEDUI: return st->ExtendedUI;
        case CB_LIMITTEXT: return OnLimitText(h, st, m, wp, lp);
        case CB_GETEDITSEL: return OnGetEditSel(h, st, m, wp, lp);
        case CB_SETEDITSEL: return OnSetEditSel(h, st, m, wp, lp);
        // Nothing is reserved ahead. The current count is returned.
        case CB_INITSTORAGE: return ListCount(st);
        case CB_GETLOCALE:
        case CB_SETLOCALE: return 0x0409;
        case CB_GETHORIZONTALEXTENT:
        // The list has no horizontal extent here, so both messages answer 0.
        case CB_SETHORIZONTALEXTENT: return 0;
        default: break;
    }
    return DefWindowProcW(h, m, wp, lp);
}

}  // namespace cc

// Rectangles are in the combo's client coordinates. For a 120x22 client and a scroll-bar width of
// 17, rcButton is {101, 2, 118, 20} and rcItem is {3, 3, 100, 19}, matching where the edit sits.
BOOL GetComboBoxInfo(HWND h, COMBOBOXINFO* info) {
    using namespace cc;
    // IsWindow is checked first, so a stale handle returns FALSE before any state lookup.
    auto* st = IsWindow(h) ? State<TComboState>(h) : nullptr;
    // cbSize must be exactly sizeof(COMBOBOXINFO), or nothing is written and FALSE is returned.
    if (!st || !info || info->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
    RECT rc = ClientRect(h);
    info->rcButton = ButtonRect(h);
    info->rcItem = RECT{rc.left + 3, rc.top + 3, info->rcButton.left - 1, rc.bottom - 3};
    info->stateButton = st->Dropped ? 0x8 : 0;  // STATE_SYSTEM_PRESSED
    info->hwndCombo = h;
    info->hwndItem = st->Edit ? st->Edit : h;
    info->hwndList = st->List;
    return TRUE;
}
