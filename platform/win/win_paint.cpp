// Painting: backing surfaces of top-level windows, update regions and
// WM_PAINT, DCs clipped to what a window may draw, scrolling.
#include <algorithm>
#include <cstring>

#include "platform/win/win_internal.h"

using namespace winimpl;

namespace {

// One record for each DC that GetDCEx hands out. ReleaseDC uses it to report damage, WindowFromDC
// answers from it, and DestroySurfaceFor uses it to release DCs still open on a surface that is
// going away. Top stays null for desktop and message-only DCs, so releasing those reports no
// damage.
struct TDCRecord {
    HWND Hwnd = nullptr;
    HWND Top = nullptr;
    RECT Bounds{};  // what the DC can reach, in the top-level's window coordinates
};
// Keyed by the HDC that GdiCreateSurfaceDC returned. It is built on first use, and GetDCEx,
// ReleaseDC and WindowFromDC read and change it only while holding UserMutex.
std::map<HDC, TDCRecord>& DCs() {
    static std::map<HDC, TDCRecord> m;
    return m;
}
// Made 1 x 1 on the first desktop or message-only DC. Those DCs get an empty clip region, so
// whatever is drawn through them reaches no pixel.
TGdiSurface* gScratch = nullptr;  // behind DCs of the desktop

// Offset of a window's rectangle inside its top-level's surface.
POINT OffsetInTop(TWnd* w, TWnd* top) {
    RECT a = WindowOnScreen(w), b = WindowOnScreen(top);
    return POINT{a.left - b.left, a.top - b.top};
}

HRGN RectRgn(const RECT& r) { return CreateRectRgn(r.left, r.top, r.right, r.bottom); }

// Takes away what window s shows: its shape within its parent's client area
// (parentClient, top-level coordinates), as no child shows outside that.
void SubtractShape(HRGN rgn, TWnd* s, POINT topOrigin, const RECT& parentClient) {
    RECT r = WindowOnScreen(s);
    OffsetRect(&r, -topOrigin.x, -topOrigin.y);
    HRGN sr;
    if (s->WindowRgn) {
        sr = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(sr, s->WindowRgn, /*Src2=*/nullptr, RGN_COPY);
        OffsetRgn(sr, r.left, r.top);
    } else {
        sr = RectRgn(r);
    }
    HRGN pc = RectRgn(parentClient);
    CombineRgn(sr, sr, pc, RGN_AND);
    DeleteObject(pc);
    CombineRgn(rgn, rgn, sr, RGN_DIFF);
    DeleteObject(sr);
}

}  // namespace

namespace winimpl {

// Does nothing when the window already has a surface. The size is clamped to at least 1 x 1, so a
// zero-sized window still gets a surface. ScreenZOrder runs even when Screen() gives no screen.
void CreateSurfaceFor(TWnd* w) {
    if (w->Surface) return;
    w->Surface = GdiCreateSurface(std::max(W(w->Window), 1), std::max(H(w->Window), 1));
    if (TScreen* s = Screen()) {
        s->WindowCreated(w->Handle, w->Surface, w->Window, (w->ExStyle & WS_EX_TOPMOST) != 0);
        ScreenWindowRole(s, w);
        s->WindowTitle(w->Handle, Utf16ToUtf8(w->Text));
    }
    ScreenZOrder();
}

// Drops the screen's window and makes it again on the same surface, then sends the role and title
// again. The first ScreenTopLevelChanged call passes only the shape; the second passes visibility
// and z-order.
void RecreateScreenWindow(TWnd* w) {
    TScreen* s = ScreenIfOpen();
    if (!s || !w->Surface) return;
    s->WindowDestroyed(w->Handle);
    s->WindowCreated(w->Handle, w->Surface, w->Window, (w->ExStyle & WS_EX_TOPMOST) != 0);
    ScreenWindowRole(s, w);
    s->WindowTitle(w->Handle, Utf16ToUtf8(w->Text));
    ScreenTopLevelChanged(w, /*moved=*/false, /*shown=*/false, /*zorder=*/false);  // the shape
    ScreenTopLevelChanged(w, /*moved=*/false, /*shown=*/true, /*zorder=*/true);
    // The surface still holds the window's pixels.
    s->WindowDamaged(w->Handle, RECT{0, 0, W(w->Window), H(w->Window)});
}

// Every DC still drawing on this surface is released and forgotten before the surface is
// destroyed. No damage is reported for them. The erase call returns the next iterator, so the loop
// stays valid.
void DestroySurfaceFor(TWnd* w) {
    if (!w->Surface) return;
    if (TScreen* s = ScreenIfOpen()) s->WindowDestroyed(w->Handle);
    for (auto it = DCs().begin(); it != DCs().end();) {
        if (it->second.Top == w->Handle) {
            GdiReleaseSurfaceDC(it->first);
            it = DCs().erase(it);
        } else {
            ++it;
        }
    }
    GdiDestroySurface(w->Surface);
    w->Surface = nullptr;
}

// The result is in the top-level's window coordinates, and the caller deletes it. The region is
// empty when there is no top-level or the window is not visible on screen. Example: a child at
// (10,30)-(110,80) in top-level coordinates, inside a parent whose client is (4,24)-(96,200), is
// trimmed to (10,30)-(96,80).
HRGN VisibleRegion(TWnd* w, bool client, bool clipChildren, bool clipSiblings) {
    TWnd* top = TopLevelOf(w);
    if (!top || !VisibleOnScreen(w)) return CreateRectRgn(0, 0, 0, 0);
    POINT origin{WindowOnScreen(top).left, WindowOnScreen(top).top};
    RECT base = client ? ClientOnScreen(w) : WindowOnScreen(w);
    OffsetRect(&base, -origin.x, -origin.y);
    HRGN rgn = RectRgn(base);
    // Walks from w up to its top-level and stops after the top-level itself. Each ancestor, but
    // not w, clips to its client area, and every window on the way clips to its own shape.
    for (TWnd* cur = w; cur; cur = (cur == top) ? nullptr : Find(cur->Parent)) {
        RECT wr = WindowOnScreen(cur);
        OffsetRect(&wr, -origin.x, -origin.y);
        if (cur != w) {
            RECT cr = ClientOnScreen(cur);
            OffsetRect(&cr, -origin.x, -origin.y);
            HRGN c = RectRgn(cr);
            CombineRgn(rgn, rgn, c, RGN_AND);
            DeleteObject(c);
        }
        if (cur->WindowRgn) {
            HRGN s = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(s, cur->WindowRgn, /*Src2=*/nullptr, RGN_COPY);
            OffsetRgn(s, wr.left, wr.top);
            CombineRgn(rgn, rgn, s, RGN_AND);
            DeleteObject(s);
        } else {
            HRGN s = RectRgn(wr);
            CombineRgn(rgn, rgn, s, RGN_AND);
            DeleteObject(s);
        }
        // Siblings listed before cur in the parent's Children are the ones above it and are cut
        // away. Siblings of the top-level itself are never considered here.
        if (cur != top && clipSiblings) {
            TWnd* p = Find(cur->Parent);
            if (p) {
                RECT pc = ClientOnScreen(p);
                OffsetRect(&pc, -origin.x, -origin.y);
                for (HWND sib : p->Children) {
                    if (sib == cur->Handle) break;  // only those above
                    TWnd* s = Find(sib);
                    if (s && (s->Style & WS_VISIBLE)) SubtractShape(rgn, s, origin, pc);
                }
            }
        }
    }
    if (clipChildren) {
        // Children cover only the client area: a window's frame stays its own.
        RECT wc = ClientOnScreen(w);
        OffsetRect(&wc, -origin.x, -origin.y);
        for (HWND ch : w->Children) {
            TWnd* c = Find(ch);
            if (c && (c->Style & WS_VISIBLE)) SubtractShape(rgn, c, origin, wc);
        }
    }
    return rgn;
}

// rgnClient is in w's client coordinates, and null means the whole client area. The area is always
// cut to the client rectangle. The update region is created only when something is first added.
// ErasePending is set only when the area is not empty, but the frame and internal-paint flags are
// set either way.
void InvalidateInternal(TWnd* w, HRGN rgnClient, UINT flags) {
    if (!w || w->Desktop) return;
    RECT cr{0, 0, W(w->Client), H(w->Client)};
    HRGN area = RectRgn(cr);
    if (rgnClient) CombineRgn(area, area, rgnClient, RGN_AND);
    if (flags & RDW_INVALIDATE) {
        RECT box;
        if (GetRgnBox(area, &box) != NULLREGION) {
            if (!w->UpdateRgn) w->UpdateRgn = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(w->UpdateRgn, w->UpdateRgn, area, RGN_OR);
            if (flags & RDW_ERASE) w->ErasePending = true;
        }
        if (flags & RDW_FRAME) w->FramePending = true;
        if (flags & RDW_INTERNALPAINT) w->InternalPaint = true;
    }
    // When validation leaves the update region empty, the region is deleted and the pending erase
    // is dropped with it.
    if (flags & RDW_VALIDATE) {
        if (w->UpdateRgn) {
            CombineRgn(w->UpdateRgn, w->UpdateRgn, area, RGN_DIFF);
            RECT box;
            if (GetRgnBox(w->UpdateRgn, &box) == NULLREGION) {
                DeleteObject(w->UpdateRgn);
                w->UpdateRgn = nullptr;
                w->ErasePending = false;
            }
        }
        if (flags & RDW_NOERASE) w->ErasePending = false;
        if (flags & RDW_NOFRAME) w->FramePending = false;
        if (flags & RDW_NOINTERNALPAINT) w->InternalPaint = false;
    }
    // Children are included when RDW_ALLCHILDREN is given, or when neither RDW_NOCHILDREN nor
    // WS_CLIPCHILDREN holds. Hidden children are skipped.
    bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->Style & WS_CLIPCHILDREN));
    if (children)
        for (HWND ch : w->Children) {
            TWnd* c = Find(ch);
            if (!c || !(c->Style & WS_VISIBLE)) continue;
            // The child's part of the area, in the child's client coordinates.
            HRGN part = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(part, area, /*Src2=*/nullptr, RGN_COPY);
            // A child's Window and Client rectangles are in its parent's client coordinates, so
            // subtracting Client's corner gives the child's client coordinates. Example: child
            // Window (10,10)-(110,60), Client (12,12)-(108,58), parent area (0,0)-(20,20). The
            // part becomes (-12,-12)-(8,8) and meets the window at (-2,-2)-(8,8). That box lies
            // outside the client (0,0)-(96,46), so RDW_FRAME is added.
            OffsetRgn(part, -c->Client.left, -c->Client.top);
            RECT box;
            HRGN wnd = RectRgn(RECT{c->Window.left - c->Client.left, c->Window.top - c->Client.top,
                                    c->Window.right - c->Client.left, c->Window.bottom - c->Client.top});
            CombineRgn(wnd, wnd, part, RGN_AND);
            if (GetRgnBox(wnd, &box) != NULLREGION) {
                UINT childFlags = flags;
                // The child's frame is invalid when the area reaches it.
                RECT ccr{0, 0, W(c->Client), H(c->Client)};
                RECT inner;
                if ((flags & RDW_INVALIDATE) && !(IntersectRect(&inner, &box, &ccr) && EqualRect(&inner, &box)))
                    childFlags |= RDW_FRAME;
                // part may reach past the child's client area. The recursive call cuts it down to
                // that area itself.
                InvalidateInternal(c, part, childFlags);
            }
            DeleteObject(wnd);
            DeleteObject(part);
        }
    DeleteObject(area);
    if (flags & RDW_INVALIDATE) WakeAll();
}

// rect is in the parent's client coordinates, and the last argument is unused. RDW_ALLCHILDREN
// makes children under the uncovered area repaint as well, even when the parent has
// WS_CLIPCHILDREN.
void ExposeParentArea(TWnd* parent, const RECT& rect, HWND) {
    if (!parent || parent->Desktop) return;
    HRGN r = RectRgn(rect);
    InvalidateInternal(parent, r, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    DeleteObject(r);
}

// Returns the first window in AllWindows order that belongs to the queue's thread, has paint or
// frame work pending, and is visible on screen. A filter window limits this to that window and
// those IsDescendant(filter, h) accepts. A filter of -1 always yields nullptr.
HWND NextWindowToPaint(TThreadQueue* q, HWND filter) {
    for (HWND h : AllWindows()) {
        TWnd* w = Find(h);
        if (!w || w->ThreadId != q->ThreadId) continue;
        if (!(w->PaintPending() || w->FramePending)) continue;
        if (!VisibleOnScreen(w)) continue;
        if (filter && filter != reinterpret_cast<HWND>(-1) && h != filter && !IsDescendant(filter, h)) continue;
        if (filter == reinterpret_cast<HWND>(-1)) continue;
        return h;
    }
    return nullptr;
}

// rect is in the top-level's window coordinates and is cut to its surface. Example: on a 200 x 100
// window, (150,80)-(260,130) is reported as (150,80)-(200,100). Nothing is reported for a hidden
// window or when the rectangle misses the surface.
void NotifyScreenDamage(TWnd* top, const RECT& rect) {
    if (!top || !top->Surface || !(top->Style & WS_VISIBLE)) return;
    RECT r = rect;
    RECT all{0, 0, W(top->Window), H(top->Window)};
    if (!IntersectRect(&r, &r, &all)) return;
    if (TScreen* s = ScreenIfOpen()) s->WindowDamaged(top->Handle, r);
}

}  // namespace winimpl

// ---- DCs ------------------------------------------------------------------
HDC GetDCEx(HWND h, HRGN clip, DWORD flags) {
    Lock lk(UserMutex());
    // A null handle means the desktop window.
    TWnd* w = h ? Find(h) : DesktopWnd();
    if (!w) return nullptr;
    // Desktop and message-only windows get a DC on the scratch surface with an empty clip, and a
    // record with no Top.
    if (w->Desktop || w->MessageOnly) {
        if (!gScratch) gScratch = GdiCreateSurface(1, 1);
        HRGN empty = CreateRectRgn(0, 0, 0, 0);
        HDC dc = GdiCreateSurfaceDC(gScratch, POINT{0, 0}, empty);
        DeleteObject(empty);
        DCs()[dc] = TDCRecord{w->Handle, nullptr, RECT{}};
        return dc;
    }
    TWnd* top = TopLevelOf(w);
    if (!top || !top->Surface) return nullptr;
    bool client = !(flags & DCX_WINDOW);
    // WS_CLIPCHILDREN acts like DCX_CLIPCHILDREN. Siblings are always clipped, whether or not
    // DCX_CLIPSIBLINGS is given.
    bool clipChildren = (flags & DCX_CLIPCHILDREN) || (w->Style & WS_CLIPCHILDREN);
    HRGN vis = VisibleRegion(w, client, clipChildren, /*clipSiblings=*/true);
    POINT off = OffsetInTop(w, top);
    POINT origin = off;
    // Example: a window at offset (30,40) whose client starts 4 right and 23 down from its frame
    // gets a client DC origin of (34,63).
    if (client) {
        origin.x += w->Client.left - w->Window.left;
        origin.y += w->Client.top - w->Window.top;
    }
    // The clip is in screen coordinates and is moved into top-level coordinates. It is used only
    // with DCX_INTERSECTRGN or DCX_EXCLUDERGN; when both are set, intersecting wins.
    if (clip && clip != reinterpret_cast<HRGN>(1) && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
        HRGN c = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(c, clip, /*Src2=*/nullptr, RGN_COPY);
        RECT topOnScreen = WindowOnScreen(top);
        OffsetRgn(c, -topOnScreen.left, -topOnScreen.top);
        CombineRgn(vis, vis, c, (flags & DCX_INTERSECTRGN) ? RGN_AND : RGN_DIFF);
        DeleteObject(c);
    }
    RECT bounds;
    // This box of the final clip, in top-level coordinates, is what ReleaseDC later reports as
    // damage, whether or not anything was drawn.
    GetRgnBox(vis, &bounds);
    HDC dc = GdiCreateSurfaceDC(top->Surface, origin, vis);
    DeleteObject(vis);
    if (dc) DCs()[dc] = TDCRecord{h, top->Handle, bounds};
    return dc;
}
HDC GetDC(HWND h) { return GetDCEx(h, /*hrgnClip=*/nullptr, 0); }
HDC GetWindowDC(HWND h) { return GetDCEx(h, /*hrgnClip=*/nullptr, DCX_WINDOW); }

// The window argument is not used. A DC missing from the record map yields 0 and is not released.
// The record is copied before it is erased because its bounds are needed after the release.
int ReleaseDC(HWND, HDC dc) {
    Lock lk(UserMutex());
    auto it = DCs().find(dc);
    if (it == DCs().end()) return 0;
    TDCRecord rec = it->second;
    DCs().erase(it);
    GdiReleaseSurfaceDC(dc);
    if (rec.Top) NotifyScreenDamage(Find(rec.Top), rec.Bounds);
    return 1;
}

HWND WindowFromDC(HDC dc) {
    Lock lk(UserMutex());
    auto it = DCs().find(dc);
    return it == DCs().end() ? nullptr : it->second.Hwnd;
}

// Does nothing and always reports success.
BOOL LockWindowUpdate(HWND) { return TRUE; }

// ---- Invalidation ---------------------------------------------------------
static HRGN RgnFromRect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

// State is read under the lock, and every message is sent after the lock is released. Children are
// taken from a copy of the list made under the lock.
static void PaintNow(HWND h, bool children, bool eraseOnly) {
    bool pending, erase, frame;
    std::vector<HWND> kids;
    {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (!w || !VisibleOnScreen(w)) return;
        pending = w->PaintPending();
        erase = w->ErasePending;
        frame = w->FramePending;
        if (children) kids = w->Children;
    }
    // In erase-only mode each flag is cleared before its message is sent. The update region stays,
    // so WM_PAINT still follows later.
    if (eraseOnly) {
        if (frame) {
            {
                Lock lk(UserMutex());
                if (TWnd* w = Find(h)) w->FramePending = false;
            }
            // A wParam of 1 is the whole-window clip that GetDCEx treats as none.
            SendW(h, WM_NCPAINT, 1, 0);
        }
        if (erase) {
            HRGN upd = CreateRectRgn(0, 0, 0, 0);
            GetUpdateRgn(h, upd, FALSE);
            POINT org{0, 0};
            // The update region is in client coordinates, while GetDCEx expects screen ones.
            ClientToScreen(h, &org);
            OffsetRgn(upd, org.x, org.y);
            HDC dc = GetDCEx(h, upd, DCX_INTERSECTRGN);
            {
                Lock lk(UserMutex());
                if (TWnd* w = Find(h)) w->ErasePending = false;
            }
            if (dc) {
                SendW(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
                ReleaseDC(h, dc);
            }
            DeleteObject(upd);
        }
    } else if (pending || frame) {
        SendW(h, WM_PAINT, 0, 0);
    }
    for (HWND c : kids) PaintNow(c, /*children=*/true, eraseOnly);
}

// A null window invalidates every top-level. r and rgn are in client coordinates. A caller's rgn
// is left alone, while a region made from r is deleted here. With neither, the whole client area
// is used. Painting runs after the lock is released, and RDW_ERASENOW without RDW_UPDATENOW only
// erases.
BOOL RedrawWindow(HWND h, const RECT* r, HRGN rgn, UINT flags) {
    std::vector<HWND> targets;
    {
        Lock lk(UserMutex());
        if (!h) {
            targets = TopLevels();
        } else {
            if (!Find(h)) return FALSE;
            targets.push_back(h);
        }
        HRGN area = rgn ? rgn : RgnFromRect(r);
        for (HWND t : targets)
            if (TWnd* w = Find(t)) InvalidateInternal(w, area, flags);
        if (area && area != rgn) DeleteObject(area);
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        for (HWND t : targets) PaintNow(t, !(flags & RDW_NOCHILDREN), !(flags & RDW_UPDATENOW));
    return TRUE;
}

BOOL InvalidateRect(HWND h, const RECT* r, BOOL erase) {
    return RedrawWindow(h, r, /*hrgnUpdate=*/nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}
BOOL InvalidateRgn(HWND h, HRGN rgn, BOOL erase) {
    return RedrawWindow(h, /*lprcUpdate=*/nullptr, rgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}
// Validating never reaches into child windows.
BOOL ValidateRect(HWND h, const RECT* r) {
    return RedrawWindow(h, r, /*hrgnUpdate=*/nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}
BOOL ValidateRgn(HWND h, HRGN rgn) {
    return RedrawWindow(h, /*lprcUpdate=*/nullptr, rgn, RDW_VALIDATE | RDW_NOCHILDREN);
}

// Sends WM_PAINT to the window itself, not through the queue, and only when work is pending.
// Children are not painted.
BOOL UpdateWindow(HWND h) {
    if (!IsWindow(h)) return FALSE;
    PaintNow(h, /*children=*/false, /*eraseOnly=*/false);
    return TRUE;
}

// The copy in rgn is taken before any erase, in client coordinates. With no update region, rgn is
// set empty, NULLREGION is returned and nothing is erased.
int GetUpdateRgn(HWND h, HRGN rgn, BOOL erase) {
    int result;
    {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (!w || !rgn) return ERROR;
        if (!w->UpdateRgn) {
            SetRectRgn(rgn, 0, 0, 0, 0);
            return NULLREGION;
        }
        result = CombineRgn(rgn, w->UpdateRgn, /*Src2=*/nullptr, RGN_COPY);
    }
    if (erase) PaintNow(h, /*children=*/false, /*eraseOnly=*/true);
    return result;
}
// r may be null. The result says whether the update box is non-empty, and erasing happens only
// then.
BOOL GetUpdateRect(HWND h, LPRECT r, BOOL erase) {
    RECT box{};
    {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (!w) return FALSE;
        if (w->UpdateRgn) GetRgnBox(w->UpdateRgn, &box);
    }
    if (r) *r = box;
    if (erase && !IsRectEmpty(&box)) PaintNow(h, /*children=*/false, /*eraseOnly=*/true);
    return !IsRectEmpty(&box);
}

// Under the lock the update region is taken and every pending flag is cleared. An unknown window
// gives nullptr with ps zeroed. rcPaint is the update box in client coordinates, taken before the
// region moves to screen coordinates. With no update region, as with an internal paint, the DC
// clip is empty. fErase becomes TRUE when WM_ERASEBKGND returns zero, and stays FALSE when no
// erase was pending.
HDC BeginPaint(HWND h, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    std::memset(ps, 0, sizeof *ps);
    HRGN upd = CreateRectRgn(0, 0, 0, 0);
    bool erase, frame;
    {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (!w) {
            DeleteObject(upd);
            return nullptr;
        }
        if (w->UpdateRgn) CombineRgn(upd, w->UpdateRgn, /*Src2=*/nullptr, RGN_COPY);
        erase = w->ErasePending;
        frame = w->FramePending;
        if (w->UpdateRgn) DeleteObject(w->UpdateRgn);
        w->UpdateRgn = nullptr;
        w->ErasePending = false;
        w->FramePending = false;
        w->InternalPaint = false;
    }
    if (frame) SendW(h, WM_NCPAINT, 1, 0);
    RECT box{};
    GetRgnBox(upd, &box);
    POINT org{0, 0};
    ClientToScreen(h, &org);
    OffsetRgn(upd, org.x, org.y);
    HDC dc = GetDCEx(h, upd, DCX_INTERSECTRGN);
    DeleteObject(upd);
    ps->hdc = dc;
    ps->rcPaint = box;
    if (erase && dc) ps->fErase = SendW(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}
// The DC's release reports what it could draw to the screen as damage.
BOOL EndPaint(HWND h, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc) return FALSE;
    ReleaseDC(h, ps->hdc);
    return TRUE;
}

// ---- Scrolling ------------------------------------------------------------
int ScrollWindowEx(HWND h, int dx, int dy, const RECT* prcScroll, const RECT* prcClip, HRGN hrgnUpdate,
                   LPRECT prcUpdate, UINT flags) {
    // Works in client coordinates. Example: area (0,0)-(100,50) with dy=-10 gives moved
    // (0,-10)-(100,40), kept (0,0)-(100,40) and exposed (0,40)-(100,50). Pixels are copied only
    // when the whole area is visible, the top-level has a surface, something is kept and
    // SW_SCROLLCHILDREN is not set. Otherwise exposed stays the whole area.
    std::vector<HWND> moveKids;
    RECT area;
    HRGN exposed;
    {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (!w) return ERROR;
        RECT cr{0, 0, W(w->Client), H(w->Client)};
        area = cr;
        if (prcScroll) IntersectRect(&area, &area, prcScroll);
        if (prcClip) IntersectRect(&area, &area, prcClip);
        RECT moved = area;
        OffsetRect(&moved, dx, dy);
        RECT kept;
        if (!IntersectRect(&kept, &moved, &area)) SetRectEmpty(&kept);
        exposed = RectRgn(area);
        HRGN keptRgn = RectRgn(kept);
        TWnd* top = TopLevelOf(w);
        // Copy the pixels when every pixel of the area is ours to move; otherwise repaint it all.
        HRGN vis = VisibleRegion(w, /*client=*/true, (w->Style & WS_CLIPCHILDREN) != 0, /*clipSiblings=*/true);
        POINT off = OffsetInTop(w, top);
        off.x += w->Client.left - w->Window.left;
        off.y += w->Client.top - w->Window.top;
        HRGN areaTop = RectRgn(area);
        OffsetRgn(areaTop, off.x, off.y);
        HRGN test = CreateRectRgn(0, 0, 0, 0);
        // NULLREGION here means no part of the area lies outside the visible region.
        int outside = CombineRgn(test, areaTop, vis, RGN_DIFF);
        bool whole = outside == NULLREGION && top && top->Surface && !IsRectEmpty(&kept) && !(flags & SW_SCROLLCHILDREN);
        if (whole) {
            {
                // A drawing like any other: a screen's thread may be reading these pixels.
                auto lock = GdiLockSurface(top->Surface);
                uint32_t* px = GdiSurfacePixels(top->Surface);
                int stride = GdiSurfaceStride(top->Surface);
                RECT src = kept;
                OffsetRect(&src, -dx, -dy);
                int width = W(kept);
                int rows = H(kept);
                for (int i = 0; i < rows; ++i) {
                    // When moving down, the copy starts at the bottom row, so no source row is
                    // overwritten before it is read. memmove covers the overlap within a row.
                    // stride counts pixels here, since it is added to a uint32_t pointer.
                    int row = dy > 0 ? rows - 1 - i : i;
                    std::memmove(px + static_cast<std::ptrdiff_t>(kept.top + row + off.y) * stride + kept.left + off.x,
                                 px + static_cast<std::ptrdiff_t>(src.top + row + off.y) * stride + src.left + off.x,
                                 static_cast<std::size_t>(width) * sizeof(uint32_t));
                }
            }
            CombineRgn(exposed, exposed, keptRgn, RGN_DIFF);
            RECT damage = area;
            OffsetRect(&damage, off.x, off.y);
            NotifyScreenDamage(top, damage);
        }
        DeleteObject(test);
        DeleteObject(areaTop);
        DeleteObject(vis);
        DeleteObject(keptRgn);
        // What was invalid moves along with the pixels.
        if (w->UpdateRgn) OffsetRgn(w->UpdateRgn, dx, dy);
        if (flags & SW_INVALIDATE)
            InvalidateInternal(w, exposed, RDW_INVALIDATE | ((flags & SW_ERASE) ? RDW_ERASE : 0) |
                                               ((flags & SW_SCROLLCHILDREN) ? RDW_ALLCHILDREN : 0));
        // Children are moved after the lock is released, each from its position read just before
        // the move.
        if (flags & SW_SCROLLCHILDREN) moveKids = w->Children;
    }
    for (HWND c : moveKids) {
        RECT r;
        {
            Lock lk(UserMutex());
            TWnd* cw = Find(c);
            if (!cw) continue;
            r = cw->Window;
        }
        SetWindowPos(c, /*hWndInsertAfter=*/nullptr, r.left + dx, r.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT box{};
    // Returns the kind of the exposed region; ERROR is returned only for an unknown window.
    int kind = GetRgnBox(exposed, &box);
    if (hrgnUpdate) CombineRgn(hrgnUpdate, exposed, /*Src2=*/nullptr, RGN_COPY);
    if (prcUpdate) *prcUpdate = box;
    DeleteObject(exposed);
    return kind;
}
// Always invalidates and erases what is exposed. Without a rectangle, children move along with the
// contents.
BOOL ScrollWindow(HWND h, int dx, int dy, const RECT* r, const RECT* clip) {
    return ScrollWindowEx(h, dx, dy, r, clip, /*hrgnUpdate=*/nullptr, /*prcUpdate=*/nullptr,
                          SW_INVALIDATE | SW_ERASE | (r ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}
