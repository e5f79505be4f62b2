// "SysHeader32": column headers with click, divider dragging and sort marks.
#include <algorithm>
#include <cassert>
#include <span>

#include "platform/commctl/cc_internal.h"

namespace cc {
namespace {

// One column of the header; Cxy is its width in pixels, kept at zero or more by SetItem and
// Resize, and Order is its display position, which may differ from its index in Items.
struct THdItem {
    int Cxy = 50;
    std::u16string Text;
    int Fmt = HDF_LEFT | HDF_STRING;
    LPARAM Param = 0;
    int Image = -1;
    // SetItem and OnDeleteItem shift the other items' orders on insert and delete, so the
    // positions stay 0 to n-1.
    int Order = 0;
    unsigned Id = 0;  // stays with the item while others come and go
};

// Per-window state, created at WM_NCCREATE; Pressed and Tracking are item indexes, -1 when idle,
// and insert and delete shift them along with the items.
struct THeaderState {
    std::vector<THdItem> Items;
    HIMAGELIST Images = nullptr;
    int Pressed = -1;      // item pressed with the mouse
    // True while the mouse is over the pressed item; only then is the item drawn down and does a
    // release send HDN_ITEMCLICK.
    bool PressedIn = false;
    int Tracking = -1;     // item whose divider is dragged
    // Mouse x and item width when the drag began; each move sets the width from the total
    // displacement, so no error builds up from move to move.
    int TrackStartX = 0, TrackStartW = 0;
    // Last Id handed out; each insert takes the next one.
    unsigned NextId = 0;
};

// Item indexes listed in display order. The sort is stable, so items with equal Order keep their
// index order; for Orders {2, 0, 1} the result is [1, 2, 0].
std::vector<int> OrderOf(THeaderState* st) {
    std::vector<int> idx(st->Items.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);
    std::stable_sort(idx.begin(), idx.end(), [st](int a, int b) { return st->Items[a].Order < st->Items[b].Order; });
    return idx;
}

// Items are laid out left to right in display order from x 0, each as tall as the client area.
// With widths 50 and 80 and the two orders swapped, item 0 spans 80 to 130. An index that is not
// found yields an empty rectangle.
RECT ItemRect(HWND h, THeaderState* st, int i) {
    RECT rc = ClientRect(h);
    int x = 0;
    for (int k : OrderOf(st)) {
        if (k == i) return RECT{x, 0, x + st->Items[k].Cxy, rc.bottom};
        x += st->Items[k].Cxy;
    }
    return RECT{0, 0, 0, 0};
}

template <class HDI>
void Notify(HWND h, UINT codeA, UINT codeW, int item, int button, const THdItem* source) {
    HWND p = Parent(h);
    if (!p) return;
    bool wide = IsWindowUnicode(p);
    NMHEADERW nw{};
    HDITEMW iw{};
    HDITEMA ia{};
    std::string a;
    if (source) {
        iw.mask = HDI_WIDTH | HDI_FORMAT | HDI_LPARAM;
        iw.cxy = source->Cxy;
        iw.fmt = source->Fmt;
        iw.lParam = source->Param;
        ia.mask = iw.mask;
        ia.cxy = iw.cxy;
        ia.fmt = iw.fmt;
        ia.lParam = iw.lParam;
    }
    nw.iItem = item;
    nw.iButton = button;
    if (wide)
        nw.pitem = source ? &iw : nullptr;
    else
        nw.pitem = source ? reinterpret_cast<HDITEMW*>(&ia) : nullptr;
    NotifyParent(h, nw.hdr, wide ? codeW : codeA);
}

// Paints every item in display order over a button-face background, then a blank raised edge over
// the space past the last item.
void PaintHeader(HWND h, HDC dc) {
    auto* st = State<THeaderState>(h);
    RECT rc = ClientRect(h);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(dc, FontOf(h));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Sys(COLOR_BTNTEXT));
    int right = 0;
    for (int i : OrderOf(st)) {
        const THdItem& it = st->Items[i];
        RECT r = ItemRect(h, st, i);
        right = r.right;
        RECT e = r;
        // An item is drawn down only while it is pressed, the mouse is over it and the header has
        // HDS_BUTTONS; otherwise it gets a raised edge.
        bool down = st->Pressed == i && st->PressedIn && (Style(h) & HDS_BUTTONS);
        if (down)
            FrameRect(dc, &e, GetSysColorBrush(COLOR_BTNSHADOW));
        else
            DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
        // Content is inset 6 pixels on each side; a pressed item's content shifts one pixel right
        // and down so it looks sunk.
        RECT tr{r.left + 6, r.top, r.right - 6, r.bottom};
        if (down) OffsetRect(&tr, 1, 1);
        // The image is drawn only when the format asks for it, a list is set and an index is
        // given; it is centred vertically and pushes the text right by its width plus 4.
        if ((it.Fmt & HDF_IMAGE) && st->Images && it.Image >= 0) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(st->Images, &cx, &cy);
            ImageList_Draw(st->Images, it.Image, dc, tr.left, (r.top + r.bottom - cy) / 2, ILD_TRANSPARENT);
            tr.left += cx + 4;
        }
        // A sort mark takes the right 10 pixels of the content area and points by HDF_SORTUP; the
        // text gives up 14 pixels so it stays clear of the arrow.
        if (it.Fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
            RECT ar{tr.right - 10, r.top, tr.right, r.bottom};
            DrawArrow(dc, ar, (it.Fmt & HDF_SORTUP) ? 0 : 1, Sys(COLOR_BTNSHADOW));
            tr.right -= 14;
        }
        // Right or centre comes from the justify bits; any other value draws the text on the left.
        UINT align = (it.Fmt & HDF_JUSTIFYMASK) == HDF_RIGHT ? DT_RIGHT : (it.Fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER : DT_LEFT;
        Text(dc, it.Text, tr, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | align);
    }
    // Space to the right of the last item is drawn as an empty raised button.
    if (right < rc.right) {
        RECT rest{right, 0, rc.right, rc.bottom};
        DrawEdge(dc, &rest, EDGE_RAISED, BF_RECT);
    }
    SelectObject(dc, oldFont);
}

// Returns the first item in display order whose right edge lies within 3 pixels of x, or -1. With
// a right edge at 50, any x from 47 to 53 hits; where two edges are that close, the earlier one
// wins.
int DividerAt(HWND h, THeaderState* st, int x) {
    for (int i : OrderOf(st)) {
        RECT r = ItemRect(h, st, i);
        if (std::abs(x - r.right) <= 3) return i;
    }
    return -1;
}

// Returns the item whose rectangle holds p, or -1. PtInRect excludes the right edge, so a point on
// a shared edge belongs to the item on the right.
int ItemAt(HWND h, THeaderState* st, POINT p) {
    for (std::size_t i = 0; i < st->Items.size(); ++i) {
        RECT r = ItemRect(h, st, static_cast<int>(i));
        if (PtInRect(&r, p)) return static_cast<int>(i);
    }
    return -1;
}

template <class HDI>
LRESULT SetItem(HWND h, THeaderState* st, int i, const HDI* hdi, bool wide, bool insert) {
    if (!hdi) return -1;
    int n = static_cast<int>(st->Items.size());
    if (insert) {
        // An insert index past the end appends: with 3 items, 7 becomes 3. The new item takes
        // display position i, and every item at or after that position moves one place right.
        i = std::clamp(i, 0, n);
        THdItem it;
        it.Order = i;
        it.Id = ++st->NextId;
        for (auto& o : st->Items)
            if (o.Order >= i) ++o.Order;
        st->Items.insert(st->Items.begin() + i, it);
        // A drag or press on a later item follows it to its new index.
        if (st->Tracking >= i) ++st->Tracking;
        if (st->Pressed >= i) ++st->Pressed;
    } else if (i < 0 || i >= n) {
        return FALSE;
    }
    assert(i >= 0 && i < static_cast<int>(st->Items.size()));
    THdItem& it = st->Items[i];
    // Negative widths are stored as 0.
    if (hdi->mask & HDI_WIDTH) it.Cxy = std::max(hdi->cxy, 0);
    // A null pszText empties the text; a wide caller's text is taken as UTF-16 and an ANSI
    // caller's text is converted from UTF-8.
    if (hdi->mask & HDI_TEXT)
        it.Text = !hdi->pszText ? std::u16string()
                  : wide        ? std::u16string(reinterpret_cast<LPCWSTR>(hdi->pszText))
                                : Utf8ToUtf16(reinterpret_cast<LPCSTR>(hdi->pszText));
    if (hdi->mask & HDI_FORMAT) it.Fmt = hdi->fmt;
    if (hdi->mask & HDI_LPARAM) it.Param = hdi->lParam;
    if (hdi->mask & HDI_IMAGE) it.Image = hdi->iImage;
    // On insert the display position was already set from the index, so HDI_ORDER is used only on
    // set. The value is stored as given while the other items keep theirs, and OrderOf breaks any
    // tie by index.
    if ((hdi->mask & HDI_ORDER) && !insert) it.Order = hdi->iOrder;
    // FALSE leaves the background unerased, since painting fills the whole client area anyway.
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return insert ? i : TRUE;
}

template <class HDI>
LRESULT GetItem(THeaderState* st, int i, HDI* hdi, bool wide) {
    if (!hdi || i < 0 || i >= static_cast<int>(st->Items.size())) return FALSE;
    const THdItem& it = st->Items[i];
    if (hdi->mask & HDI_WIDTH) hdi->cxy = it.Cxy;
    if (hdi->mask & HDI_FORMAT) hdi->fmt = it.Fmt;
    if (hdi->mask & HDI_LPARAM) hdi->lParam = it.Param;
    if (hdi->mask & HDI_IMAGE) hdi->iImage = it.Image;
    if (hdi->mask & HDI_ORDER) hdi->iOrder = it.Order;
    if ((hdi->mask & HDI_TEXT) && hdi->pszText) {
        if (wide)
            CopyW(it.Text, reinterpret_cast<LPWSTR>(hdi->pszText), hdi->cchTextMax);
        else
            CopyA(Utf16ToUtf8(it.Text), reinterpret_cast<LPSTR>(hdi->pszText), hdi->cchTextMax);
    }
    return TRUE;
}

// Sets item i's width to width, at least 0. It sends HDN_TRACK first when dragging, then
// HDN_ITEMCHANGING, makes the change, and sends HDN_ITEMCHANGED. An index out of range or an
// unchanged width sends nothing.
void Resize(HWND h, THeaderState* st, int i, int width, bool track) {
    if (i < 0 || i >= static_cast<int>(st->Items.size())) return;
    // The parent may delete or insert items, or destroy the header, while it
    // handles a notification: the item is looked up again after each one.
    const unsigned id = st->Items[i].Id;
    // Finds the item again by Id after a notification and moves i to its current index; returns
    // false when the window is gone, its state was replaced or the item was deleted.
    auto still = [&] {
        if (!IsWindow(h) || State<THeaderState>(h) != st) return false;
        auto at = std::find_if(st->Items.begin(), st->Items.end(), [id](const THdItem& it) { return it.Id == id; });
        i = static_cast<int>(at - st->Items.begin());
        return at != st->Items.end();
    };
    width = std::max(width, 0);
    if (st->Items[i].Cxy == width) return;
    // HDN_TRACK and HDN_ITEMCHANGING report this proposed item with the new width; the stored item
    // is changed only after both have been sent.
    THdItem next = st->Items[i];
    next.Cxy = width;
    if (track) Notify<HDITEMW>(h, HDN_TRACKA, HDN_TRACKW, i, 0, &next);
    if (!still()) return;
    Notify<HDITEMW>(h, HDN_ITEMCHANGINGA, HDN_ITEMCHANGINGW, i, 0, &next);
    if (!still()) return;
    st->Items[i].Cxy = width;
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    // Sent with the stored item, which now holds the new width; nothing follows, so no lookup is
    // needed after it.
    Notify<HDITEMW>(h, HDN_ITEMCHANGEDA, HDN_ITEMCHANGEDW, i, 0, &st->Items[i]);
}

int Count(const THeaderState* st) { return static_cast<int>(st->Items.size()); }

// ---- window messages ----

LRESULT OnNcDestroy(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    FreeState<THeaderState>(h);
    SetFontOf(h, /*font=*/nullptr);
    return DefWindowProcW(h, m, wp, lp);
}

LRESULT OnSetFont(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    SetFontOf(h, reinterpret_cast<HFONT>(wp));
    // A nonzero low word of lp asks for a repaint.
    if (LOWORD(lp)) InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return 0;
}

// The sizing cursor over a divider and during a drag.
LRESULT OnSetCursor(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(h, &p);
    // During a drag the sizing cursor stays even when the mouse leaves the divider; elsewhere the
    // default cursor is used.
    if (st->Tracking < 0 && DividerAt(h, st, p.x) < 0) return DefWindowProcW(h, m, wp, lp);
    SetCursor(LoadCursorA(/*hInstance=*/nullptr, IDC_SIZEWE));
    // TRUE tells the system the cursor is set, so it does not go on to the parent or the class
    // cursor.
    return TRUE;
}

// A press on a divider starts dragging it; one on an item presses it.
LRESULT OnButtonDown(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    POINT p = PointOf(lp);
    // Dividers are checked before items, so a press in the 3-pixel zone around an edge starts a
    // drag, not a press.
    int d = DividerAt(h, st, p.x);
    if (d >= 0) {
        st->Tracking = d;
        // With a drag start at x 100 and width 50, a move to x 130 gives width 80, and a move to x
        // 20 gives -30, which is stored as 0.
        st->TrackStartX = p.x;
        st->TrackStartW = st->Items[d].Cxy;
        Notify<HDITEMW>(h, HDN_BEGINTRACKA, HDN_BEGINTRACKW, d, 0, &st->Items[d]);
        // Capture keeps mouse moves and the release arriving while the mouse is outside the
        // header.
        SetCapture(h);
        return 0;
    }
    int i = ItemAt(h, st, p);
    // Without HDS_BUTTONS items cannot be pressed, so no click is sent.
    if (i >= 0 && (Style(h) & HDS_BUTTONS)) {
        st->Pressed = i;
        st->PressedIn = true;
        SetCapture(h);
        InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    }
    return 0;
}

LRESULT OnMouseMove(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    POINT p = PointOf(lp);
    if (st->Tracking >= 0) {
        // Resize sends HDN_TRACK and the item-change notifications on every move that changes the
        // width.
        Resize(h, st, st->Tracking, st->TrackStartW + p.x - st->TrackStartX, /*track=*/true);
    } else if (st->Pressed >= 0) {
        RECT r = ItemRect(h, st, st->Pressed);
        bool in = PtInRect(&r, p);
        // Only crossing the item's edge repaints, to pop the item up or push it back down.
        if (in != st->PressedIn) {
            st->PressedIn = in;
            InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
        }
    }
    return 0;
}

// The release ends a drag, or clicks the pressed item when the mouse is still on it.
LRESULT OnButtonUp(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    // The index and the pressed flag are saved and the state cleared before ReleaseCapture,
    // because the WM_CAPTURECHANGED it sends resets Tracking and Pressed.
    if (st->Tracking >= 0) {
        int i = st->Tracking;
        st->Tracking = -1;
        ReleaseCapture();
        Notify<HDITEMW>(h, HDN_ENDTRACKA, HDN_ENDTRACKW, i, 0, &st->Items[i]);
    } else if (st->Pressed >= 0) {
        int i = st->Pressed;
        bool in = st->PressedIn;
        st->Pressed = -1;
        ReleaseCapture();
        InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
        // A release off the item ends the press without a click.
        if (in) Notify<HDITEMW>(h, HDN_ITEMCLICKA, HDN_ITEMCLICKW, i, 0, /*source=*/nullptr);
    }
    return 0;
}

LRESULT OnDoubleClick(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    POINT p = PointOf(lp);
    int d = DividerAt(h, st, p.x);
    // A double click on a divider is reported as a divider double click, not as an item double
    // click.
    if (d >= 0)
        Notify<HDITEMW>(h, HDN_DIVIDERDBLCLICKA, HDN_DIVIDERDBLCLICKW, d, 0, /*source=*/nullptr);
    else if (int i = ItemAt(h, st, p); i >= 0)
        Notify<HDITEMW>(h, HDN_ITEMDBLCLICKA, HDN_ITEMDBLCLICKW, i, 0, /*source=*/nullptr);
    return 0;
}

// Any loss of capture ends a drag or press, including the release in OnButtonUp; when another
// window takes the mouse, no end-track or click is sent.
LRESULT OnCaptureChanged(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    st->Tracking = -1;
    if (st->Pressed >= 0) {
        st->Pressed = -1;
        InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    }
    return 0;
}

// ---- HDM_ messages ----

LRESULT OnDeleteItem(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    // Orders above the deleted item's move down by one, so with orders {0, 1, 2}, deleting the
    // item at order 1 leaves {0, 1}.
    int i = static_cast<int>(wp);
    if (i < 0 || i >= Count(st)) return FALSE;
    int order = st->Items[i].Order;
    st->Items.erase(st->Items.begin() + i);
    for (auto& o : st->Items)
        if (o.Order > order) --o.Order;
    // A drag or press on the deleted item ends; one on a later item
    // follows it to its new index.
    if (st->Tracking == i || st->Pressed == i) {
        if (st->Tracking == i) st->Tracking = -1;
        if (st->Pressed == i) st->Pressed = -1;
        // Capture is released only when the header holds it, so another window's capture is left
        // alone.
        if (GetCapture() == h) ReleaseCapture();
    }
    // Later items move down one index, and the state indexes move with them.
    if (st->Tracking > i) --st->Tracking;
    if (st->Pressed > i) --st->Pressed;
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return TRUE;
}

LRESULT OnGetItemRect(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    int i = static_cast<int>(wp);
    // lp is the caller's RECT; it receives client coordinates.
    if (!lp || i < 0 || i >= Count(st)) return FALSE;
    *reinterpret_cast<RECT*>(lp) = ItemRect(h, st, i);
    return TRUE;
}

LRESULT OnHitTest(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    auto* ht = reinterpret_cast<HDHITTESTINFO*>(lp);
    // Returns the item index, or -1 for no item or a null lp.
    if (!ht) return -1;
    int d = DividerAt(h, st, ht->pt.x);
    // A divider hit reports the item whose right edge it is.
    ht->iItem = d >= 0 ? d : ItemAt(h, st, ht->pt);
    ht->flags = d >= 0 ? HHT_ONDIVIDER : ht->iItem >= 0 ? HHT_ONHEADER : HHT_NOWHERE;
    return ht->iItem;
}

// The header takes a text line's height off the top of the given rectangle.
LRESULT OnLayout(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    // lay->prc is the space to share out and lay->pwpos receives the header's position; all three
    // must be given.
    auto* lay = reinterpret_cast<HDLAYOUT*>(lp);
    if (!lay || !lay->prc || !lay->pwpos) return FALSE;
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, FontOf(h));
    // The height is the font's text height plus 6, so 16 gives 22; HDS_HIDDEN makes it 0 and
    // leaves the rectangle whole.
    int hh = (Style(h) & HDS_HIDDEN) ? 0 : TextHeight(dc) + 6;
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    lay->pwpos->hwnd = h;
    lay->pwpos->hwndInsertAfter = nullptr;
    lay->pwpos->x = lay->prc->left;
    lay->pwpos->y = lay->prc->top;
    lay->pwpos->cx = lay->prc->right - lay->prc->left;
    lay->pwpos->cy = hh;
    lay->pwpos->flags = 0;
    // The caller's rectangle shrinks by the header's height, leaving the area below for the
    // caller's content.
    lay->prc->top += hh;
    return TRUE;
}

LRESULT OnSetImageList(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    HIMAGELIST old = st->Images;
    // The previous list is returned to the caller and is not destroyed here.
    st->Images = reinterpret_cast<HIMAGELIST>(lp);
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return reinterpret_cast<LRESULT>(old);
}

// An order past the last item is answered with itself.
LRESULT OnOrderToIndex(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    auto order = OrderOf(st);
    // wp is a display position, and the answer is the item shown there: for an order list [1, 2,
    // 0], position 0 gives item 1.
    return wp < order.size() ? order[wp] : static_cast<LRESULT>(wp);
}

// wp is the room of the caller's array at lp; it must hold every item.
LRESULT OnGetOrderArray(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    auto order = OrderOf(st);
    // Fails unless the array can hold every item; only the first Count entries are written.
    if (!lp || wp < order.size()) return FALSE;
    std::span<int> out(reinterpret_cast<int*>(lp), static_cast<std::size_t>(wp));
    std::copy(order.begin(), order.end(), out.begin());
    return TRUE;
}

// The array at lp holds one item index per position; indexes out of range are passed over.
LRESULT OnSetOrderArray(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    // The array must have exactly one entry per item. Entry k names the item shown at position k;
    // an index listed twice keeps its last position, and an item not listed keeps its old order.
    if (!lp || wp != st->Items.size()) return FALSE;
    std::span<const int> order(reinterpret_cast<const int*>(lp), static_cast<std::size_t>(wp));
    for (std::size_t k = 0; k < order.size(); ++k)
        if (order[k] >= 0 && order[k] < Count(st)) st->Items[order[k]].Order = static_cast<int>(k);
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return TRUE;
}

// HDM_INSERTITEMA/W put a new item at wp, HDM_SETITEMA/W change item wp, from the item at lp.
LRESULT OnInsertOrSetItem(HWND h, THeaderState* st, UINT m, WPARAM wp, LPARAM lp) {
    const int i = static_cast<int>(wp);
    // The W messages read an HDITEMW with UTF-16 text; the A messages read an HDITEMA whose text
    // SetItem converts from UTF-8.
    const bool insert = m == HDM_INSERTITEMA || m == HDM_INSERTITEMW;
    if (m == HDM_INSERTITEMW || m == HDM_SETITEMW)
        return SetItem(h, st, i, reinterpret_cast<const HDITEMW*>(lp), /*wide=*/true, insert);
    return SetItem(h, st, i, reinterpret_cast<const HDITEMA*>(lp), /*wide=*/false, insert);
}

}  // namespace

// Window procedure of the header; messages that arrive before WM_NCCREATE creates the state go to
// the default procedure.
LRESULT CALLBACK HeaderProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto* st = State<THeaderState>(h);
    if (!st && m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
    switch (m) {
        case WM_NCCREATE: NewState<THeaderState>(h); return DefWindowProcW(h, m, wp, lp);
        case WM_NCDESTROY: return OnNcDestroy(h, st, m, wp, lp);
        // Nonzero says the background is handled; PaintHeader fills the whole client area, so
        // erasing would only flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: PaintWith(h, PaintHeader); return 0;
        // wp is the target device context.
        case WM_PRINTCLIENT: PaintHeader(h, reinterpret_cast<HDC>(wp)); return 0;
        case WM_SETFONT: return OnSetFont(h, st, m, wp, lp);
        case WM_GETFONT: return reinterpret_cast<LRESULT>(GetPropW(h, u"TessaroCtlFont"));
        case WM_SETCURSOR: return OnSetCursor(h, st, m, wp, lp);
        case WM_LBUTTONDOWN: return OnButtonDown(h, st, m, wp, lp);
        case WM_MOUSEMOVE: return OnMouseMove(h, st, m, wp, lp);
        case WM_LBUTTONUP: return OnButtonUp(h, st, m, wp, lp);
        case WM_LBUTTONDBLCLK: return OnDoubleClick(h, st, m, wp, lp);
        case WM_CAPTURECHANGED: return OnCaptureChanged(h, st, m, wp, lp);
        // ---- HDM_ messages ----
        case HDM_GETITEMCOUNT: return Count(st);
        case HDM_INSERTITEMA:
        case HDM_INSERTITEMW:
        case HDM_SETITEMA:
        case HDM_SETITEMW: return OnInsertOrSetItem(h, st, m, wp, lp);
        case HDM_GETITEMA: return GetItem(st, static_cast<int>(wp), reinterpret_cast<HDITEMA*>(lp), /*wide=*/false);
        case HDM_GETITEMW: return GetItem(st, static_cast<int>(wp), reinterpret_cast<HDITEMW*>(lp), /*wide=*/true);
        case HDM_DELETEITEM: return OnDeleteItem(h, st, m, wp, lp);
        case HDM_GETITEMRECT: return OnGetItemRect(h, st, m, wp, lp);
        case HDM_HITTEST: return OnHitTest(h, st, m, wp, lp);
        case HDM_LAYOUT: return OnLayout(h, st, m, wp, lp);
        case HDM_SETIMAGELIST: return OnSetImageList(h, st, m, wp, lp);
        case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(st->Images);
        case HDM_ORDERTOINDEX: return OnOrderToIndex(h, st, m, wp, lp);
        case HDM_GETORDERARRAY: return OnGetOrderArray(h, st, m, wp, lp);
        case HDM_SETORDERARRAY: return OnSetOrderArray(h, st, m, wp, lp);
        default: break;
    }
    return DefWindowProcW(h, m, wp, lp);
}

}  // namespace cc
