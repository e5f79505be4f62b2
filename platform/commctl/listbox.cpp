// "ListBox" and the drop-down list of combo boxes ("ComboLBox").
#include <algorithm>
#include <cassert>
#include <span>

#include "platform/commctl/cc_internal.h"
#include "platform/commctl/cc_combo.h"

namespace cc {
namespace {

// One list entry. Sel is used only by multi-selection lists, and Height only by
// LBS_OWNERDRAWVARIABLE lists, where 0 means the default ItemHeight applies.
struct TItem {
    std::u16string Text;
    // The item's data; for lists without strings, this is the value passed in place of a string.
    ULONG_PTR Data = 0;
    bool Sel = false;
    int Height = 0;
};

// Per-window state, made at WM_NCCREATE; Cur, Anchor and Top are item indexes that insert and
// delete keep in step with the items.
struct TListState {
    std::vector<TItem> Items;
    int Cur = -1;     // single selection: the selected item; else the caret
    int Anchor = -1;  // extended selection anchor
    // Index of the first item shown; item positions are measured from it.
    int Top = 0;
    // Height of items that have none of their own; it comes from the font, or from WM_MEASUREITEM
    // for owner-draw lists.
    int ItemHeight = 0;
    bool Focus = false;
    // True while the mouse is pressed in the list; mouse moves then select the item under it.
    bool Tracking = false;
    HWND Combo = nullptr;  // set for the list of a combo box
    // Set by LBS_NOREDRAW or WM_SETREDRAW; while it is set, RedrawList skips invalidation.
    bool NoRedraw = false;
    // Made with WS_VSCROLL: the style bit goes while the items fit, the bar
    // comes back when they no longer do.
    bool VScroll = false;
};

bool OwnerDraw(HWND h) { return (Style(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// A list that is not owner-draw always holds strings; an owner-draw list holds them only with
// LBS_HASSTRINGS.
bool ListHasStrings(HWND h) { return !OwnerDraw(h) || (Style(h) & LBS_HASSTRINGS); }
bool MultiSel(HWND h) { return (Style(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
// A combo box's list never sends LBN_ notifications; it reports to the combo box instead, as
// SelChanged shows.
bool Notify(HWND h, TListState* st) { return !st->Combo && (Style(h) & LBS_NOTIFY); }

int DefaultItemHeight(HWND h) {
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, FontOf(h));
    int th = TextHeight(dc);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    // One pixel is added to the font's text height.
    return th + 1;
}

// An item's own height counts only in variable owner-draw lists and only when it is set; every
// other case, including an index out of range, gets the default.
int HeightOf(HWND h, TListState* st, int i) {
    if ((Style(h) & LBS_OWNERDRAWVARIABLE) && i >= 0 && i < static_cast<int>(st->Items.size()) && st->Items[i].Height)
        return st->Items[i].Height;
    return st->ItemHeight;
}

// A combo box's list reports under the combo box's id and to the combo box's parent, so owner-draw
// code sees a single control.
UINT OwnerCtlId(HWND h, TListState* st) { return static_cast<UINT>(CtlId(st->Combo ? st->Combo : h)); }
HWND OwnerParent(HWND h, TListState* st) { return Parent(st->Combo ? st->Combo : h); }

// i is an item, or -1 for the height of every item.
void Measure(HWND h, TListState* st, int i) {
    assert(i >= -1 && i < static_cast<int>(st->Items.size()));
    if (!OwnerDraw(h)) return;
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = st->Combo ? ODT_COMBOBOX : ODT_LISTBOX;
    mis.CtlID = OwnerCtlId(h, st);
    mis.itemID = static_cast<UINT>(i);
    // The parent sees the current default and may leave it unchanged; an answer of 0 is raised to
    // 1 so that page and scroll sums stay positive.
    mis.itemHeight = static_cast<UINT>(st->ItemHeight);
    if (i >= 0) mis.itemData = st->Items[i].Data;
    if (HWND p = OwnerParent(h, st)) SendMessageW(p, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    if (i < 0)
        st->ItemHeight = std::max<int>(1, static_cast<int>(mis.itemHeight));
    else
        st->Items[i].Height = std::max<int>(1, static_cast<int>(mis.itemHeight));
}

int VisibleHeight(HWND h) {
    RECT r = ClientRect(h);
    return r.bottom - r.top;
}

// Returns the y of item i's top relative to the Top item, negative for items above it. With
// heights of 10 and Top 3, item 5 is at 20 and item 1 is at -20.
int ItemTop(HWND h, TListState* st, int i) {
    int y = 0;
    if (i >= st->Top)
        for (int k = st->Top; k < i; ++k) y += HeightOf(h, st, k);
    else
        for (int k = i; k < st->Top; ++k) y -= HeightOf(h, st, k);
    return y;
}

// Counts the items from Top that fit fully in the client height, at least 1. With heights of 10
// and 35 pixels visible, 3 items fit.
int PerPage(HWND h, TListState* st) {
    int y = 0, n = 0, vh = VisibleHeight(h);
    for (int i = st->Top; i < static_cast<int>(st->Items.size()); ++i) {
        y += HeightOf(h, st, i);
        if (y > vh) break;
        ++n;
    }
    return std::max(n, 1);
}

// Sets the range to 0..n-1, the page to PerPage and the position to Top, so the thumb shows which
// items are visible; with LBS_DISABLENOSCROLL a bar that is not needed is shown disabled.
void UpdateScroll(HWND h, TListState* st) {
    if (!st->VScroll) return;
    int n = static_cast<int>(st->Items.size());
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | ((Style(h) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0u),
                  0, std::max(n - 1, 0), static_cast<UINT>(PerPage(h, st)), st->Top, 0};
    SetScrollInfo(h, SB_VERT, &si, /*redraw=*/FALSE);
    // The bar is drawn again through the frame's paint message, which a skin
    // of the list hooks to draw its own bar; painted directly, the platform's
    // bar would cover the skin's.
    if (IsWindowVisible(h)) SendMessageW(h, WM_NCPAINT, 1, 0);
}

void RedrawList(HWND h, TListState* st) {
    if (!st->NoRedraw) InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
}

// Sets Top, kept between 0 and the first item of a full last page, then updates the bar and
// repaints.
void SetTop(HWND h, TListState* st, int top) {
    int n = static_cast<int>(st->Items.size());
    // The last page stays full.
    int maxTop = n;
    // maxTop walks up from the last item while the items from it to the end still fit. With 10
    // items of height 10 and 35 pixels visible, items 9, 8 and 7 fit in 30 pixels and item 6 would
    // make 40, so maxTop is 7. If even the last item is too tall, maxTop stays n and the clamp
    // takes n - 1; an empty list gets Top 0.
    int y = 0;
    for (int i = n - 1; i >= 0; --i) {
        y += HeightOf(h, st, i);
        if (y > VisibleHeight(h)) break;
        maxTop = i;
    }
    st->Top = std::clamp(top, 0, std::max(0, std::min(maxTop, n - 1)));
    UpdateScroll(h, st);
    RedrawList(h, st);
}

// An item above the view becomes the top item. For an item below the view, Top moves down one item
// at a time until the item's bottom fits or the item is at the top.
void EnsureVisible(HWND h, TListState* st, int i) {
    if (i < 0) return;
    if (i < st->Top) {
        SetTop(h, st, i);
        return;
    }
    while (ItemTop(h, st, i) + HeightOf(h, st, i) > VisibleHeight(h) && st->Top < i) ++st->Top;
    UpdateScroll(h, st);
    RedrawList(h, st);
}

// Fills the background with the brush the owner gives for WM_CTLCOLORLISTBOX, asked through the
// combo box for a combo list, then draws items from Top down to the client bottom.
void PaintList(HWND h, HDC dc) {
    auto* st = State<TListState>(h);
    RECT rc = ClientRect(h);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(h));
    HBRUSH bk = CtlColor(st->Combo ? st->Combo : h, dc, WM_CTLCOLORLISTBOX);
    // Read after CtlColor, so unselected items use the text colour the owner set.
    COLORREF textColor = GetTextColor(dc);
    FillRect(dc, &rc, bk);
    bool enabled = IsWindowEnabled(h);
    int y = 0;
    for (int i = st->Top; i < static_cast<int>(st->Items.size()) && y < rc.bottom; ++i) {
        int ih = HeightOf(h, st, i);
        RECT ir{rc.left, y, rc.right, y + ih};
        bool sel = MultiSel(h) ? st->Items[i].Sel : i == st->Cur;
        // The focus mark goes on Cur when the list has focus, except in a single-selection combo
        // list, where Cur follows the mouse.
        bool focus = st->Focus && i == st->Cur && (MultiSel(h) || st->Combo == nullptr);
        if (OwnerDraw(h)) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = st->Combo ? ODT_COMBOBOX : ODT_LISTBOX;
            dis.CtlID = OwnerCtlId(h, st);
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (sel ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
            dis.hwndItem = h;
            dis.hDC = dc;
            dis.rcItem = ir;
            dis.itemData = st->Items[i].Data;
            // The owner draws the whole item; the list adds nothing of its own.
            if (HWND p = OwnerParent(h, st)) SendMessageW(p, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        } else {
            if (sel) FillSolid(dc, ir, Sys(COLOR_HIGHLIGHT));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, !enabled ? Sys(COLOR_GRAYTEXT) : sel ? Sys(COLOR_HIGHLIGHTTEXT) : textColor);
            RECT tr = ir;
            // Text starts 2 pixels in from the left.
            tr.left += 2;
            UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
            if (Style(h) & LBS_USETABSTOPS) fmt |= DT_EXPANDTABS;
            Text(dc, st->Items[i].Text, tr, fmt);
            if (focus) DrawFocusRect(dc, &ir);
        }
        y += ih;
    }
    SelectObject(dc, oldFont);
}

// Returns the item at height p.y counted from Top, or -1. With clampOutside, a point above the
// list gives the item before Top, so a drag upwards scrolls, and a point below the last item gives
// the last item. Points below the client area still hit items that are not shown.
int ItemAt(HWND h, TListState* st, POINT p, bool clampOutside) {
    int n = static_cast<int>(st->Items.size());
    if (n == 0) return -1;
    if (p.y < 0) return clampOutside ? std::max(st->Top - 1, 0) : -1;
    int y = 0;
    for (int i = st->Top; i < n; ++i) {
        int ih = HeightOf(h, st, i);
        if (p.y < y + ih) return i;
        y += ih;
    }
    return clampOutside ? n - 1 : -1;
}

// The comparison ignores case only for ASCII letters, which are lowered by adding 32, and a string
// sorts before any longer string it begins. "abc" against "ABD" gives -1 because c is below d, and
// "ab" against "abc" gives -1.
int Compare(const std::u16string& a, const std::u16string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Adds an item from lp, which is a string or, for lists without strings, the data value, and
// returns its index. Sorted string lists ignore index and insert before the first item that
// compares greater, so equal strings go after existing ones; otherwise an index of -1 or past the
// end appends.
LRESULT Insert(HWND h, TListState* st, int index, LPARAM lp, bool sorted) {
    TItem it;
    if (ListHasStrings(h))
        it.Text = StringArg(h, lp);
    else
        it.Data = static_cast<ULONG_PTR>(lp);
    int n = static_cast<int>(st->Items.size());
    if (sorted && ListHasStrings(h)) {
        index = n;
        for (int i = 0; i < n; ++i)
            if (Compare(it.Text, st->Items[i].Text) < 0) {
                index = i;
                break;
            }
    } else if (index < 0 || index > n) {
        index = n;
    }
    st->Items.insert(st->Items.begin() + index, it);
    // The selection or caret moves with its item when the new item lands at or before it.
    if (st->Cur >= index && n > 0 && st->Cur >= 0) ++st->Cur;
    // Variable-height items are measured as soon as they are added; fixed heights were measured at
    // creation.
    if (Style(h) & LBS_OWNERDRAWVARIABLE) Measure(h, st, index);
    UpdateScroll(h, st);
    RedrawList(h, st);
    return index;
}

void SendDelete(HWND h, TListState* st, int i) {
    assert(i >= 0 && i < static_cast<int>(st->Items.size()));
    // Only owner-draw lists send WM_DELETEITEM, which tells the owner what itemData the item held.
    if (!OwnerDraw(h) && ListHasStrings(h)) return;
    DELETEITEMSTRUCT dis{};
    dis.CtlType = st->Combo ? ODT_COMBOBOX : ODT_LISTBOX;
    dis.CtlID = OwnerCtlId(h, st);
    dis.itemID = static_cast<UINT>(i);
    dis.hwndItem = h;
    dis.itemData = st->Items[i].Data;
    if (HWND p = OwnerParent(h, st)) SendMessageW(p, WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

// Searches from the item after `after` and wraps round; an after of -1 or out of range starts at
// 0. With 5 items and after 3, the order is 4, 0, 1, 2, 3. A prefix search matches any item that
// starts with s, so an empty s matches the first item tried.
int FindString(TListState* st, int after, const std::u16string& s, bool exact) {
    int n = static_cast<int>(st->Items.size());
    if (n == 0) return -1;
    int start = (after < -1 || after >= n) ? 0 : after + 1;
    for (int k = 0; k < n; ++k) {
        int i = (start + k) % n;
        const auto& t = st->Items[i].Text;
        if (exact ? Compare(t, s) == 0 : (t.size() >= s.size() && Compare(t.substr(0, s.size()), s) == 0)) return i;
    }
    return -1;
}

// A combo box's list tells the combo box through a private message; a plain list sends
// LBN_SELCHANGE only with LBS_NOTIFY.
void SelChanged(HWND h, TListState* st) {
    if (st->Combo)
        SendMessageW(st->Combo, CBI_LISTSELCHANGE, 0, 0);
    else if (Notify(h, st))
        NotifyCommand(h, LBN_SELCHANGE);
}

// Selection by user input: click or keyboard move to item i.
void UserSelect(HWND h, TListState* st, int i, bool shift, bool ctrl, bool toggle) {
    if (i < 0) return;
    DWORD style = Style(h);
    if (style & LBS_NOSEL) return;
    bool changed = false;
    if (style & LBS_EXTENDEDSEL) {
        // Shift extends the selection from the anchor: with anchor 2 and a move to 5, items 2 to 5
        // become selected and the rest are cleared, or kept when ctrl is also down. The anchor
        // stays where it is.
        if (shift && st->Anchor >= 0) {
            int a = std::min(st->Anchor, i), b = std::max(st->Anchor, i);
            for (int k = 0; k < static_cast<int>(st->Items.size()); ++k) {
                bool want = (k >= a && k <= b) || (ctrl && st->Items[k].Sel);
                if (st->Items[k].Sel != want) changed = true;
                st->Items[k].Sel = want;
            }
        } else if (ctrl && toggle) {
            st->Items[i].Sel = !st->Items[i].Sel;
            st->Anchor = i;
            changed = true;
        } else {
            for (int k = 0; k < static_cast<int>(st->Items.size()); ++k) {
                bool want = k == i;
                if (st->Items[k].Sel != want) changed = true;
                st->Items[k].Sel = want;
            }
            st->Anchor = i;
        }
        st->Cur = i;
    } else if (style & LBS_MULTIPLESEL) {
        // A click flips the item, while a keyboard move only moves the caret.
        if (toggle) {
            st->Items[i].Sel = !st->Items[i].Sel;
            changed = true;
        }
        st->Cur = i;
    } else {
        // In a single-selection list the selection changes only when a different item is chosen.
        changed = st->Cur != i;
        st->Cur = i;
    }
    EnsureVisible(h, st, i);
    RedrawList(h, st);
    // A notification goes out only when some selection state changed.
    if (changed) SelChanged(h, st);
}

int Count(const TListState* st) { return static_cast<int>(st->Items.size()); }
bool IsItem(const TListState* st, int i) { return i >= 0 && i < Count(st); }

// ---- window messages ----

LRESULT ListNcCreate(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    WinSetWindowKind(h, WINKIND_LISTBOX);
    auto* st = NewState<TListState>(h);
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    // The combo box handle is taken from the creation parameters only with LBS_COMBOBOX.
    if (cs->lpCreateParams && (cs->style & LBS_COMBOBOX)) st->Combo = static_cast<HWND>(cs->lpCreateParams);
    if (cs->style & LBS_NOREDRAW) st->NoRedraw = true;
    st->VScroll = (cs->style & WS_VSCROLL) != 0;
    return DefWindowProcW(h, m, wp, lp);
}

LRESULT OnCreate(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    // The font's height comes first, so a fixed owner-draw list's WM_MEASUREITEM sees it as the
    // default; variable lists are measured item by item as items are inserted.
    st->ItemHeight = DefaultItemHeight(h);
    if (OwnerDraw(h) && !(Style(h) & LBS_OWNERDRAWVARIABLE)) Measure(h, st, -1);
    UpdateScroll(h, st);
    return 0;
}

LRESULT OnNcDestroy(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    // The owner gets WM_DELETEITEM for every remaining item before the state goes.
    for (int i = 0; i < Count(st); ++i) SendDelete(h, st, i);
    FreeState<TListState>(h);
    SetFontOf(h, /*font=*/nullptr);
    return DefWindowProcW(h, m, wp, lp);
}

LRESULT OnSetFont(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    SetFontOf(h, reinterpret_cast<HFONT>(wp));
    // Owner-draw lists keep their measured heights when the font changes.
    if (!OwnerDraw(h)) st->ItemHeight = DefaultItemHeight(h);
    UpdateScroll(h, st);
    if (LOWORD(lp)) RedrawList(h, st);
    return 0;
}

LRESULT OnSetRedraw(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    st->NoRedraw = !wp;
    // Turning drawing back on erases and repaints the whole list, since changes made in the
    // meantime were not drawn.
    if (wp) InvalidateRect(h, /*lpRect=*/nullptr, TRUE);
    return 0;
}

LRESULT OnFocus(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    // WM_KILLFOCUS shares this handler, and the message tells which one arrived.
    st->Focus = m == WM_SETFOCUS;
    RedrawList(h, st);
    if (Notify(h, st)) NotifyCommand(h, st->Focus ? LBN_SETFOCUS : LBN_KILLFOCUS);
    return 0;
}

// The open list of a combo box never takes the activation from its window.
LRESULT OnMouseActivate(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    return st->Combo ? MA_NOACTIVATE : DefWindowProcW(h, m, wp, lp);
}

LRESULT OnButtonDown(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    POINT p = PointOf(lp);
    // A combo box's list already holds the mouse, taken at CBI_LISTSTARTTRACK, so it neither sets
    // focus nor captures here.
    if (st->Combo) {
        RECT rc = ClientRect(h);
        if (!PtInRect(&rc, p)) {
            // The list holds the mouse while it is open, so a press on its
            // own scroll bar comes here: it goes to the bar as a
            // non-client press, and the list keeps the mouse afterwards.
            POINT screen = p;
            ClientToScreen(h, &screen);
            // Screen coordinates are packed into 16 bits each, as WM_NCHITTEST and
            // WM_NCLBUTTONDOWN take them.
            const LPARAM at = MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y));
            const LRESULT hit = SendMessageW(h, WM_NCHITTEST, 0, at);
            if (hit == HTVSCROLL || hit == HTHSCROLL) {
                SendMessageW(h, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), at);
                // The scroll bar's own tracking may take and release the mouse, so the list takes
                // it back while it is still shown.
                if (IsWindow(h) && IsWindowVisible(h) && GetCapture() != h) SetCapture(h);
                return 0;
            }
            // A press outside the open list closes it.
            SendMessageW(st->Combo, CBI_LISTDONE, FALSE, 0);
            return 0;
        }
        // A press inside the list selects without closing it; a release on an item closes it, as
        // OnButtonUp shows.
        int i = ItemAt(h, st, p, /*clampOutside=*/false);
        if (i >= 0) UserSelect(h, st, i, /*shift=*/false, /*ctrl=*/false, /*toggle=*/false);
        st->Tracking = true;
        return 0;
    }
    // Focus is set first, so the focus mark is drawn on the item the click selects.
    SetFocus(h);
    int i = ItemAt(h, st, p, /*clampOutside=*/false);
    if (i < 0) return 0;
    // With toggle set, a ctrl-click flips an item in extended lists and any click flips it in
    // multiple-selection lists.
    UserSelect(h, st, i, (wp & MK_SHIFT) != 0, (wp & MK_CONTROL) != 0, /*toggle=*/true);
    st->Tracking = true;
    SetCapture(h);
    return 0;
}

LRESULT OnMouseMove(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    POINT p = PointOf(lp);
    if (st->Combo) {
        RECT rc = ClientRect(h);
        if (PtInRect(&rc, p)) {
            int i = ItemAt(h, st, p, /*clampOutside=*/false);
            // Cur follows the mouse without a selection notification; the choice is reported when
            // the button comes up.
            if (i >= 0 && i != st->Cur) {
                st->Cur = i;
                RedrawList(h, st);
            }
        }
        return 0;
    }
    // In LBS_MULTIPLESEL lists a drag selects nothing. Extended lists drag with shift set,
    // selecting from the anchor to the mouse, and single-selection lists move the selection.
    if (st->Tracking && !(Style(h) & LBS_MULTIPLESEL)) {
        // Clamping lets a drag above or below the view keep selecting and scroll through
        // EnsureVisible.
        int i = ItemAt(h, st, p, /*clampOutside=*/true);
        if (i >= 0 && i != st->Cur)
            UserSelect(h, st, i, (Style(h) & LBS_EXTENDEDSEL) != 0, /*ctrl=*/false, /*toggle=*/false);
    }
    return 0;
}

LRESULT OnButtonUp(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (st->Combo) {
        RECT rc = ClientRect(h);
        POINT p = PointOf(lp);
        // A release on an item picks it and asks the combo box to close with TRUE; a release
        // elsewhere leaves the list open.
        if (PtInRect(&rc, p) && ItemAt(h, st, p, /*clampOutside=*/false) >= 0) {
            st->Cur = ItemAt(h, st, p, /*clampOutside=*/false);
            SendMessageW(st->Combo, CBI_LISTDONE, TRUE, 0);
        }
        st->Tracking = false;
        return 0;
    }
    if (st->Tracking) {
        st->Tracking = false;
        // ReleaseCapture brings WM_CAPTURECHANGED, which would also clear Tracking for a plain
        // list.
        ReleaseCapture();
    }
    return 0;
}

// The open list of a combo box keeps tracking until the combo box closes it.
LRESULT OnCaptureChanged(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (!st->Combo) st->Tracking = false;
    return 0;
}

LRESULT OnDoubleClick(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    // In an open combo list a double click acts as a second press.
    if (st->Combo) return OnButtonDown(h, st, WM_LBUTTONDOWN, wp, lp);
    if (Notify(h, st) && ItemAt(h, st, PointOf(lp), /*clampOutside=*/false) >= 0) NotifyCommand(h, LBN_DBLCLK);
    return 0;
}

LRESULT OnVScroll(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    int top;
    // Nothing changes when TopFromScrollRequest gives no new top for the request.
    if (!TopFromScrollRequest(wp, st->Top, PerPage(h, st), Count(st), top)) return 0;
    SetTop(h, st, top);
    return 0;
}

LRESULT OnKeyDown(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    // With LBS_WANTKEYBOARDINPUT the parent sees each key first, along with the caret index; an
    // answer of -2 means the parent handled the key.
    if ((Style(h) & LBS_WANTKEYBOARDINPUT) && !st->Combo) {
        HWND p = Parent(h);
        LRESULT r = p ? SendMessageW(p, WM_VKEYTOITEM,
                                     MAKEWPARAM(static_cast<WORD>(wp), static_cast<WORD>(std::max(st->Cur, 0))),
                                     reinterpret_cast<LPARAM>(h))
                      : -1;
        if (r == -2) return 0;
    }
    const int n = Count(st);
    if (n == 0) return 0;
    // Without a current item, Down and Up both go to item 0, and Page Down goes to the last item
    // of the first page.
    int cur = st->Cur < 0 ? -1 : st->Cur;
    int to = cur;
    switch (wp) {
        case VK_UP: to = cur <= 0 ? 0 : cur - 1; break;
        case VK_DOWN: to = std::min(cur + 1, n - 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        // Page moves go one page less one item, so the old item stays in view: with Cur 10 and 4
        // items per page, Page Up goes to 7 and Page Down to 13.
        case VK_PRIOR: to = std::max(0, cur - PerPage(h, st) + 1); break;
        case VK_NEXT: to = std::min(n - 1, std::max(cur, 0) + PerPage(h, st) - 1); break;
        case VK_SPACE:
            if (Style(h) & LBS_MULTIPLESEL && cur >= 0)
                UserSelect(h, st, cur, /*shift=*/false, /*ctrl=*/false, /*toggle=*/true);
            return 0;
        default: return 0;
    }
    if (to < 0) return 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    // In LBS_MULTIPLESEL lists the keys move only the caret; Space toggles the item.
    if (Style(h) & LBS_MULTIPLESEL) {
        st->Cur = to;
        EnsureVisible(h, st, to);
        RedrawList(h, st);
    } else
        UserSelect(h, st, to, shift, /*ctrl=*/false, /*toggle=*/false);
    return 0;
}

LRESULT OnChar(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    // Control characters are ignored. The search starts after the current item, so pressing the
    // same letter again goes to the next item that starts with it.
    if (wp < 32) return 0;
    std::u16string s(1, static_cast<char16_t>(wp));
    int i = FindString(st, st->Cur, s, /*exact=*/false);
    if (i >= 0) UserSelect(h, st, i, /*shift=*/false, /*ctrl=*/false, /*toggle=*/false);
    return 0;
}

// ---- LB_ messages ----

LRESULT OnDeleteString(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    // n is the count before the erase; the return value is the count after it.
    const int n = Count(st);
    int i = static_cast<int>(wp);
    if (!IsItem(st, i)) return LB_ERR;
    SendDelete(h, st, i);
    st->Items.erase(st->Items.begin() + i);
    // Deleting the selected item clears a single selection. In multi-selection lists the caret
    // stays at the same index or goes to the new last item: with 5 items, deleting the caret at 4
    // moves it to 3.
    if (st->Cur == i)
        st->Cur = MultiSel(h) ? std::min(i, n - 2) : -1;
    else if (st->Cur > i)
        --st->Cur;
    if (st->Anchor >= Count(st)) st->Anchor = -1;
    // Re-clamps Top for the shorter list and updates the bar.
    SetTop(h, st, st->Top);
    return n - 1;
}

LRESULT OnResetContent(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    // The owner gets WM_DELETEITEM for each item before the items go.
    for (int i = 0; i < Count(st); ++i) SendDelete(h, st, i);
    st->Items.clear();
    st->Cur = st->Anchor = -1;
    st->Top = 0;
    UpdateScroll(h, st);
    RedrawList(h, st);
    return 0;
}

LRESULT OnGetText(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    int i = static_cast<int>(wp);
    if (!IsItem(st, i) || !lp) return LB_ERR;
    // Lists without strings copy the item's data into the buffer at lp in place of text.
    if (!ListHasStrings(h)) {
        *reinterpret_cast<ULONG_PTR*>(lp) = st->Items[i].Data;
        return sizeof(ULONG_PTR);
    }
    return CopyStringOut(h, st->Items[i].Text, lp);
}

LRESULT OnGetTextLength(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    int i = static_cast<int>(wp);
    if (!IsItem(st, i)) return LB_ERR;
    // Lists without strings report the size of the data value as their text length.
    return ListHasStrings(h) ? StringLength(h, st->Items[i].Text) : static_cast<LRESULT>(sizeof(ULONG_PTR));
}

LRESULT OnGetItemData(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    int i = static_cast<int>(wp);
    if (!IsItem(st, i)) return LB_ERR;
    return static_cast<LRESULT>(st->Items[i].Data);
}

LRESULT OnSetItemData(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    int i = static_cast<int>(wp);
    if (!IsItem(st, i)) return LB_ERR;
    st->Items[i].Data = static_cast<ULONG_PTR>(lp);
    return TRUE;
}

LRESULT OnSetCurSel(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (MultiSel(h)) return LB_ERR;
    // Going through INT_PTR keeps a wp of -1 as -1.
    int i = static_cast<int>(static_cast<INT_PTR>(wp));
    // An index of -1 or out of range clears the selection and returns LB_ERR.
    if (i < -1 || i >= Count(st)) {
        st->Cur = -1;
        RedrawList(h, st);
        return LB_ERR;
    }
    st->Cur = i;
    if (i >= 0) EnsureVisible(h, st, i);
    RedrawList(h, st);
    // A clear by -1 also returns LB_ERR; no LBN_SELCHANGE is sent for changes made through
    // messages.
    return i < 0 ? LB_ERR : i;
}

LRESULT OnGetSel(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    int i = static_cast<int>(wp);
    if (!IsItem(st, i)) return LB_ERR;
    return MultiSel(h) ? (st->Items[i].Sel ? 1 : 0) : (i == st->Cur ? 1 : 0);
}

LRESULT OnSetSel(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (!MultiSel(h)) return LB_ERR;
    int i = static_cast<int>(lp);
    // An lp of -1 sets or clears every item and leaves the caret and anchor alone; an item index
    // also becomes the caret and the anchor.
    if (i == -1) {
        for (auto& it : st->Items) it.Sel = wp != 0;
    } else {
        if (!IsItem(st, i)) return LB_ERR;
        st->Items[i].Sel = wp != 0;
        st->Cur = i;
        st->Anchor = i;
    }
    RedrawList(h, st);
    return 0;
}

LRESULT OnSelItemRange(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (!MultiSel(h)) return LB_ERR;
    int a, b;
    bool on;
    // LB_SELITEMRANGE packs the first and last item into lp's words and the state into wp.
    // LB_SELITEMRANGEEX selects from wp to lp, or clears from lp to wp when wp is larger: wp 5 and
    // lp 2 clear items 2 to 5.
    if (m == LB_SELITEMRANGE) {
        a = LOWORD(lp);
        b = HIWORD(lp);
        on = wp != 0;
    } else {
        a = static_cast<int>(wp);
        b = static_cast<int>(lp);
        on = a <= b;
        if (a > b) std::swap(a, b);
    }
    // The range is clipped to the items.
    for (int i = std::max(a, 0); i <= std::min(b, Count(st) - 1); ++i) st->Items[i].Sel = on;
    RedrawList(h, st);
    return 0;
}

LRESULT OnGetSelCount(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (!MultiSel(h)) return LB_ERR;
    return std::count_if(st->Items.begin(), st->Items.end(), [](const TItem& it) { return it.Sel; });
}

// wp is the room of the caller's array at lp, in items.
LRESULT OnGetSelItems(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (!MultiSel(h)) return LB_ERR;
    // A null lp gives no room, so nothing is written and 0 is returned.
    const int room = lp ? std::max(static_cast<int>(wp), 0) : 0;
    std::span<int> out(reinterpret_cast<int*>(lp), static_cast<std::size_t>(room));
    std::size_t k = 0;
    // Indexes are written in ascending order until the room runs out; the return value counts the
    // indexes written.
    for (int i = 0; i < Count(st) && k < out.size(); ++i)
        if (st->Items[i].Sel) out[k++] = i;
    return static_cast<LRESULT>(k);
}

LRESULT OnSetCaretIndex(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (!IsItem(st, static_cast<int>(wp))) return LB_ERR;
    st->Cur = static_cast<int>(wp);
    EnsureVisible(h, st, st->Cur);
    return 0;
}

LRESULT OnSetTopIndex(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    const int n = Count(st);
    // An empty list still accepts 0.
    if (static_cast<int>(wp) < 0 || (n && static_cast<int>(wp) >= n)) return LB_ERR;
    SetTop(h, st, static_cast<int>(wp));
    return 0;
}

// Without strings the items are found by their data.
LRESULT OnFindString(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (!ListHasStrings(h)) {
        for (int i = 0; i < Count(st); ++i)
            if (st->Items[i].Data == static_cast<ULONG_PTR>(lp)) return i;
        return LB_ERR;
    }
    // wp is the item to search after; going through INT_PTR keeps -1, so that value searches from
    // the start.
    return FindString(st, static_cast<int>(static_cast<INT_PTR>(wp)), StringArg(h, lp), m == LB_FINDSTRINGEXACT);
}

LRESULT OnSelectString(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    int i = FindString(st, static_cast<int>(static_cast<INT_PTR>(wp)), StringArg(h, lp), /*exact=*/false);
    if (i < 0) return LB_ERR;
    // A multi-selection list adds the found item to its selection without clearing the others; no
    // notification is sent.
    if (MultiSel(h)) st->Items[i].Sel = true;
    st->Cur = i;
    EnsureVisible(h, st, i);
    RedrawList(h, st);
    return i;
}

// An empty list answers for its first place.
LRESULT OnGetItemRect(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    const int n = Count(st);
    int i = static_cast<int>(wp);
    // Rectangles are in client coordinates relative to Top, so an item scrolled out of view gets a
    // rectangle outside the client area.
    if (i < 0 || (i >= n && !(i == 0 && n == 0)) || !lp) return LB_ERR;
    RECT rc = ClientRect(h);
    int y = ItemTop(h, st, i);
    *reinterpret_cast<RECT*>(lp) = RECT{rc.left, y, rc.right, y + HeightOf(h, st, i)};
    return 0;
}

LRESULT OnItemFromPoint(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    POINT p = PointOf(lp);
    RECT rc = ClientRect(h);
    int i = ItemAt(h, st, p, /*clampOutside=*/true);
    // The high word is 1 when p lies outside the client area or below the last item; the low word
    // is then the nearest item given by the clamp.
    bool outside = !PtInRect(&rc, p) || ItemAt(h, st, p, /*clampOutside=*/false) < 0;
    return MAKELRESULT(static_cast<WORD>(std::max(i, 0)), outside ? 1 : 0);
}

LRESULT OnSetItemHeight(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    int ih = LOWORD(lp);
    // Heights must be 1 to 255.
    if (ih <= 0 || ih > 255) return LB_ERR;
    // A variable owner-draw list sets item wp's own height; a wp out of range, or any other kind
    // of list, changes the default.
    if ((Style(h) & LBS_OWNERDRAWVARIABLE) && static_cast<int>(wp) < Count(st))
        st->Items[wp].Height = ih;
    else
        st->ItemHeight = ih;
    UpdateScroll(h, st);
    RedrawList(h, st);
    return 0;
}

// ---- internal, from the combo box ----

LRESULT OnStartTrack(HWND h, TListState* st, UINT m, WPARAM wp, LPARAM lp) {
    // The combo box opens the list while no button has been pressed in it; the capture makes
    // presses outside the list arrive here, where OnButtonDown asks the combo box to close it.
    st->Tracking = false;
    SetCapture(h);
    return 0;
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto* st = State<TListState>(h);
    // Messages that arrive before WM_NCCREATE creates the state go to the default procedure.
    if (!st && m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
    switch (m) {
        case WM_NCCREATE: return ListNcCreate(h, m, wp, lp);
        case WM_CREATE: return OnCreate(h, st, m, wp, lp);
        case WM_NCDESTROY: return OnNcDestroy(h, st, m, wp, lp);
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: PaintWith(h, PaintList); return 0;
        case WM_PRINTCLIENT: PaintList(h, reinterpret_cast<HDC>(wp)); return 0;
        // A new size changes how many items fit, and so the bar's page.
        case WM_SIZE: UpdateScroll(h, st); return 0;
        case WM_SETFONT: return OnSetFont(h, st, m, wp, lp);
        case WM_GETFONT: return reinterpret_cast<LRESULT>(GetPropW(h, u"TessaroCtlFont"));
        case WM_SETREDRAW: return OnSetRedraw(h, st, m, wp, lp);
        case WM_ENABLE: RedrawList(h, st); return 0;
        // The list keeps arrow keys and characters inside dialogs, for OnKeyDown and OnChar.
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: return OnFocus(h, st, m, wp, lp);
        case WM_MOUSEACTIVATE: return OnMouseActivate(h, st, m, wp, lp);
        case WM_LBUTTONDOWN: return OnButtonDown(h, st, m, wp, lp);
        case WM_MOUSEMOVE: return OnMouseMove(h, st, m, wp, lp);
        case WM_LBUTTONUP: return OnButtonUp(h, st, m, wp, lp);
        case WM_CAPTURECHANGED: return OnCaptureChanged(h, st, m, wp, lp);
        case WM_LBUTTONDBLCLK: return OnDoubleClick(h, st, m, wp, lp);
        // Each wheel message scrolls 3 items in its direction, whatever the size of the step;
        // SetTop clamps the result.
        case WM_MOUSEWHEEL: SetTop(h, st, st->Top + (GET_WHEEL_DELTA_WPARAM(wp) > 0 ? -3 : 3)); return 0;
        case WM_VSCROLL: return OnVScroll(h, st, m, wp, lp);
        case WM_KEYDOWN: return OnKeyDown(h, st, m, wp, lp);
        case WM_CHAR: return OnChar(h, st, m, wp, lp);
        // ---- LB_ messages ----
        case LB_ADDSTRING: return Insert(h, st, -1, lp, (Style(h) & LBS_SORT) != 0);
        case LB_INSERTSTRING: return Insert(h, st, static_cast<int>(static_cast<INT_PTR>(wp)), lp, /*sorted=*/false);
        case LB_DELETESTRING: return OnDeleteString(h, st, m, wp, lp);
        case LB_RESETCONTENT: return OnResetContent(h, st, m, wp, lp);
        case LB_GETCOUNT: return Count(st);
        case LB_GETTEXT: return OnGetText(h, st, m, wp, lp);
        case LB_GETTEXTLEN: return OnGetTextLength(h, st, m, wp, lp);
        case LB_GETITEMDATA: return OnGetItemData(h, st, m, wp, lp);
        case LB_SETITEMDATA: return OnSetItemData(h, st, m, wp, lp);
        // In multi-selection lists this is the caret.
        case LB_GETCURSEL: return st->Cur;
        case LB_SETCURSEL: return OnSetCurSel(h, st, m, wp, lp);
        case LB_GETSEL: return OnGetSel(h, st, m, wp, lp);
        case LB_SETSEL: return OnSetSel(h, st, m, wp, lp);
        case LB_SELITEMRANGE:
        case LB_SELITEMRANGEEX: return OnSelItemRange(h, st, m, wp, lp);
        case LB_GETSELCOUNT: return OnGetSelCount(h, st, m, wp, lp);
        case LB_GETSELITEMS: return OnGetSelItems(h, st, m, wp, lp);
        case LB_GETANCHORINDEX: return st->Anchor;
        case LB_SETANCHORINDEX: st->Anchor = static_cast<int>(wp); return 0;
        case LB_GETCARETINDEX: return st->Cur;
        case LB_SETCARETINDEX: return OnSetCaretIndex(h, st, m, wp, lp);
        case LB_GETTOPINDEX: return st->Top;
        case LB_SETTOPINDEX: return OnSetTopIndex(h, st, m, wp, lp);
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT: return OnFindString(h, st, m, wp, lp);
        case LB_SELECTSTRING: return OnSelectString(h, st, m, wp, lp);
        case LB_GETITEMRECT: return OnGetItemRect(h, st, m, wp, lp);
        case LB_ITEMFROMPOINT: return OnItemFromPoint(h, st, m, wp, lp);
        case LB_GETITEMHEIGHT: return HeightOf(h, st, static_cast<int>(wp));
        case LB_SETITEMHEIGHT: return OnSetItemHeight(h, st, m, wp, lp);
        // No storage is reserved; both messages answer with the current count.
        case LB_SETCOUNT:
        case LB_INITSTORAGE: return Count(st);
        case LB_SETTABSTOPS:
        case LB_SETCOLUMNWIDTH:
        case LB_SETHORIZONTALEXTENT: return TRUE;
        case LB_GETHORIZONTALEXTENT: return 0;
        case LB_GETLOCALE:
        case LB_SETLOCALE: return 0x0409;
        // ---- internal, from the combo box ----
        case CBI_LISTSETCOMBO: st->Combo = reinterpret_cast<HWND>(wp); return 0;
        case CBI_LISTSTARTTRACK: return OnStartTrack(h, st, m, wp, lp);
        default: break;
    }
    return DefWindowProcW(h, m, wp, lp);
}

LRESULT CALLBACK ComboBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
LRESULT CALLBACK ScrollBarProc(HWND h, UINT m, WPARAM wp, LPARAM lp);

void RegisterListClasses() {
    RegisterCtlClass(u"ListBox", ListBoxProc, CS_DBLCLKS, /*cursor=*/nullptr, -1);
    // The combo drop-down shares the list procedure; ListNcCreate and CBI_LISTSETCOMBO tell the
    // two kinds apart.
    RegisterCtlClass(u"ComboLBox", ListBoxProc, CS_DBLCLKS | CS_SAVEBITS, /*cursor=*/nullptr, -1);
    RegisterCtlClass(u"ComboBox", ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, /*cursor=*/nullptr, -1);
    RegisterCtlClass(u"ScrollBar", ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, /*cursor=*/nullptr, -1);
}

}  // namespace cc
