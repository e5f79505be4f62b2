// The window tree, z-order and geometry: SetWindowPos and ShowWindow with
// their messages, parents and owners, coordinates, hit tests by point.
#include <algorithm>
#include <cstring>

#include "platform/system/process.h"
#include "platform/win/win_internal.h"

using namespace winimpl;

namespace {

// Moves h in its parent's list: after `after`, or to the top or bottom.
void Restack(TWnd* w, HWND after) {
    // Windows without a parent record, and message-only windows, are never restacked. The handle
    // is removed first, so every branch below inserts it exactly once. The front of Children is
    // the top of the z-order: HWND_TOP inserts at begin and HWND_BOTTOM appends.
    TWnd* p = Find(w->Parent);
    if (!p || w->MessageOnly) return;
    auto& v = p->Children;
    v.erase(std::remove(v.begin(), v.end(), w->Handle), v.end());
    bool topLevel = IsTopLevel(w);
    // HWND_TOPMOST and HWND_NOTOPMOST change the topmost bit, and only on top-level windows. Both
    // then continue as HWND_TOP, so a window made non-topmost lands at the top of the non-topmost
    // band.
    if (after == HWND_TOPMOST) {
        if (topLevel) w->ExStyle |= WS_EX_TOPMOST;
        after = HWND_TOP;
    } else if (after == HWND_NOTOPMOST) {
        if (topLevel) w->ExStyle &= ~WS_EX_TOPMOST;
        after = HWND_TOP;
    }
    // Finds the boundary between the topmost band at the front and the other siblings; for a child
    // window it is simply begin. An unknown handle also ends the scan. Example: siblings [T1, T2,
    // N1] with T1 and T2 topmost give position 2.
    auto firstNonTopmost = [&]() {
        auto it = v.begin();
        if (topLevel)
            while (it != v.end()) {
                TWnd* s = Find(*it);
                if (!s || !(s->ExStyle & WS_EX_TOPMOST)) break;
                ++it;
            }
        return it;
    };
    // A non-topmost top-level window sent to the top stops just below the topmost band. A topmost
    // one sent to the bottom stops at the bottom of that band, which is the same boundary. Every
    // other case goes to the very front or the very back.
    if (after == HWND_TOP) {
        if (topLevel && !(w->ExStyle & WS_EX_TOPMOST))
            v.insert(firstNonTopmost(), w->Handle);
        else
            v.insert(v.begin(), w->Handle);
    } else if (after == HWND_BOTTOM) {
        if (topLevel && (w->ExStyle & WS_EX_TOPMOST))
            v.insert(firstNonTopmost(), w->Handle);
        else
            v.push_back(w->Handle);
    } else {
        // After a named sibling means directly below it; a handle not in the list puts the window
        // at the top instead.
        auto it = std::find(v.begin(), v.end(), after);
        if (it == v.end())
            v.insert(v.begin(), w->Handle);
        else
            v.insert(it + 1, w->Handle);
    }
    // Owned windows stay above their owner.
    if (topLevel) {
        // Each owned sibling found below w is moved to just above it, and pos follows w as it
        // shifts down. Example: [W, A, B] with A and B owned by W gives [A, W, B] and then [A, B,
        // W]. Owned windows already above W keep their places.
        std::vector<HWND> owned;
        for (HWND t : v)
            if (TWnd* o = Find(t); o && o->Owner == w->Handle) owned.push_back(t);
        auto pos = std::find(v.begin(), v.end(), w->Handle) - v.begin();
        for (HWND o : owned) {
            auto oi = std::find(v.begin(), v.end(), o) - v.begin();
            if (oi > pos) {
                v.erase(v.begin() + oi);
                v.insert(v.begin() + pos, o);
                ++pos;
            }
        }
    }
}

// Maps the style bits to the WM_SIZE type code; minimized wins if both bits are set.
WPARAM SizeType(const TWnd* w) {
    if (w->Style & WS_MINIMIZE) return SIZE_MINIMIZED;
    if (w->Style & WS_MAXIMIZE) return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

}  // namespace

namespace winimpl {

// Restacks to the top under the lock without sending any message; for top-level windows the
// screen's z-order is refreshed as well.
void BringToTopSilently(HWND h) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    if (!w) return;
    Restack(w, HWND_TOP);
    if (IsTopLevel(w)) ScreenZOrder();
}

// Works in three locked phases and sends messages between them with the lock released, since
// handlers may call back in. Each phase looks the window up again and returns FALSE if it has
// gone. The desktop window can never be positioned.
BOOL SetWindowPosInternal(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
    WINDOWPOS wp{h, after, x, y, cx, cy, flags};
    bool wasVisible;
    {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (!w || w->Desktop) return FALSE;
        wasVisible = (w->Style & WS_VISIBLE) != 0;
        // Show and hide flags that would not change visibility are dropped, so a later
        // SWP_SHOWWINDOW or SWP_HIDEWINDOW always means a real transition.
        if (wasVisible) wp.flags &= ~SWP_SHOWWINDOW;
        if (!wasVisible) wp.flags &= ~SWP_HIDEWINDOW;
        // NOMOVE and NOSIZE are filled in with the current values, so the WM_WINDOWPOSCHANGING
        // handler always sees a complete rectangle.
        if (wp.flags & SWP_NOMOVE) {
            wp.x = w->Window.left;
            wp.y = w->Window.top;
        }
        if (wp.flags & SWP_NOSIZE) {
            wp.cx = W(w->Window);
            wp.cy = H(w->Window);
        }
        // Inserting a window after itself would change nothing, so it is treated as NOZORDER.
        if (!(wp.flags & SWP_NOZORDER) && wp.hwndInsertAfter == h) wp.flags |= SWP_NOZORDER;
    }
    // The handler may rewrite wp; any negative size it leaves behind is clamped to zero below.
    if (!(wp.flags & SWP_NOSENDCHANGING)) SendW(h, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (wp.cx < 0) wp.cx = 0;
    if (wp.cy < 0) wp.cy = 0;

    RECT oldWindow, oldClient, newWindow;
    bool topLevel, sized, moved;
    {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (!w) return FALSE;
        oldWindow = w->Window;
        oldClient = w->Client;
        newWindow = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
        topLevel = IsTopLevel(w);
        // sized and moved compare the rectangle as the handler left it with the window rectangle
        // read after the handler ran.
        sized = W(newWindow) != W(oldWindow) || H(newWindow) != H(oldWindow);
        moved = newWindow.left != oldWindow.left || newWindow.top != oldWindow.top;
    }
    RECT newClient;
    // For a resize or frame change, WM_NCCALCSIZE receives the new window, old window and old
    // client rectangles, and the handler's rgrc[0] becomes the client rectangle. On a pure move
    // the client is shifted by the same offset: a window moved from (10,10) to (30,5) shifts a
    // client at (14,30) to (34,25).
    if (sized || (wp.flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS p{};
        p.rgrc[0] = newWindow;
        p.rgrc[1] = oldWindow;
        p.rgrc[2] = oldClient;
        p.lppos = &wp;
        SendW(h, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
        newClient = p.rgrc[0];
    } else {
        newClient = oldClient;
        OffsetRect(&newClient, newWindow.left - oldWindow.left, newWindow.top - oldWindow.top);
    }

    bool activate = false;
    UINT changedFlags;
    {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (!w) return FALSE;
        TWnd* parent = Find(w->Parent);
        w->Window = newWindow;
        w->Client = newClient;
        // NormalRect is tracked only while the window is neither minimized nor maximized, so a
        // later restore can return to it.
        if (!(w->Style & (WS_MINIMIZE | WS_MAXIMIZE))) w->NormalRect = newWindow;
        bool zChanged = false;
        if (!(wp.flags & SWP_NOZORDER)) {
            // Comparing the sibling list before and after tells whether the z-order really
            // changed. A window without a parent never counts as changed.
            auto before = parent ? parent->Children : std::vector<HWND>();
            Restack(w, wp.hwndInsertAfter);
            zChanged = parent && before != parent->Children;
        }
        if (wp.flags & SWP_SHOWWINDOW) w->Style |= WS_VISIBLE;
        if (wp.flags & SWP_HIDEWINDOW) w->Style &= ~WS_VISIBLE;
        bool clientSized = W(newClient) != W(oldClient) || H(newClient) != H(oldClient);
        bool clientMoved = newClient.left != oldClient.left || newClient.top != oldClient.top;
        // The flags reported in WM_WINDOWPOSCHANGED add NOCLIENTSIZE, NOCLIENTMOVE, NOSIZE and
        // NOMOVE for whatever did not change, whatever the caller passed.
        changedFlags = wp.flags;
        if (!clientSized) changedFlags |= SWP_NOCLIENTSIZE;
        if (!clientMoved) changedFlags |= SWP_NOCLIENTMOVE;
        if (!sized) changedFlags |= SWP_NOSIZE;
        if (!moved) changedFlags |= SWP_NOMOVE;
        // Once a WM_SIZE went out the first showing need not tell the size again.
        if (!(changedFlags & SWP_NOCLIENTSIZE)) w->NeedSizeMove = false;

        // Only an outer size change resizes the top-level surface. The screen is told about
        // geometry, show/hide and z-order changes separately.
        if (topLevel && !w->MessageOnly) {
            if (sized && w->Surface) ScreenResizeSurface(w, W(newWindow), H(newWindow));
            ScreenTopLevelChanged(w, moved || sized, (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) != 0, zChanged);
        }
        bool nowVisible = (w->Style & WS_VISIBLE) != 0;
        // The whole window, frame and children included, is invalidated when it becomes visible,
        // resizes or changes frame, and a child also when it moves or restacks. A visible
        // top-level window that only moves is not repainted. The parent gets the old area back
        // when a visible child hides, moves or resizes.
        if (!(wp.flags & SWP_NOREDRAW)) {
            if (nowVisible && (!wasVisible || sized || (!topLevel && (moved || zChanged)) ||
                               (wp.flags & SWP_FRAMECHANGED)))
                InvalidateInternal(w, /*rgnClient=*/nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
            if (!topLevel && parent && wasVisible && (!nowVisible || moved || sized))
                ExposeParentArea(parent, oldWindow, h);
            if (!topLevel && parent && !wasVisible && nowVisible) {
                // Siblings below the shown window lose that area: nothing to repaint there.
            }
        }
        // A visible window whose frame changed is marked so its frame is drawn again.
        if ((wp.flags & SWP_FRAMECHANGED) && nowVisible) w->FramePending = true;
        // Activation only follows the showing of a top-level window, and never when SWP_NOACTIVATE
        // or WS_EX_NOACTIVATE says otherwise.
        activate = topLevel && !w->MessageOnly && (wp.flags & SWP_SHOWWINDOW) && !(wp.flags & SWP_NOACTIVATE) &&
                   !(w->ExStyle & WS_EX_NOACTIVATE);
        // wp is rewritten to the final rectangle before it goes out in WM_WINDOWPOSCHANGED.
        wp.x = newWindow.left;
        wp.y = newWindow.top;
        wp.cx = W(newWindow);
        wp.cy = H(newWindow);
    }
    // Activation runs outside the lock and before WM_WINDOWPOSCHANGED. Hiding the active top-level
    // window leaves no window active.
    if (activate) ActivateWindow(h, WA_ACTIVE);
    if ((wp.flags & SWP_HIDEWINDOW) && topLevel && GetActiveWindow() == h) ActivateWindow(/*h=*/nullptr, WA_INACTIVE);
    wp.flags = changedFlags;
    SendW(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

}  // namespace winimpl

BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
    return SetWindowPosInternal(h, after, x, y, cx, cy, flags);
}

BOOL MoveWindow(HWND h, int x, int y, int w, int hgt, BOOL repaint) {
    // MoveWindow never changes the z-order or activation. repaint FALSE becomes SWP_NOREDRAW.
    return SetWindowPos(h, /*hWndInsertAfter=*/nullptr, x, y, w, hgt,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Keeps position and size. Since SWP_SHOWWINDOW is not passed, SetWindowPosInternal does not
// activate the window.
BOOL BringWindowToTop(HWND h) { return SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Snapshots the state under the lock, chooses flags and a rectangle for the command, and sends
// WM_SHOWWINDOW. It then updates the minimize and maximize bits and applies everything through
// SetWindowPosInternal. On the first showing it sends WM_SIZE and WM_MOVE. Returns the previous
// visibility.
BOOL ShowWindow(HWND h, int cmd) {
    bool wasVisible, child, minimized, maximized;
    RECT normal;
    {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (!w || w->Desktop) return FALSE;
        wasVisible = (w->Style & WS_VISIBLE) != 0;
        child = (w->Style & WS_CHILD) != 0;
        minimized = (w->Style & WS_MINIMIZE) != 0;
        maximized = (w->Style & WS_MAXIMIZE) != 0;
        normal = w->NormalRect;
    }
    // The default changes neither position, size nor z-order. A state change below replaces these
    // flags with its own rectangle.
    UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER;
    int x = 0, y = 0, cx = 0, cy = 0;
    bool show = true;
    // Child windows never activate.
    bool noActivate = child;
    DWORD setState = 0, clearState = 0;
    switch (cmd) {
    case SW_HIDE:
        // Hiding an already hidden window returns FALSE without sending any message.
        if (!wasVisible) return FALSE;
        show = false;
        flags |= SWP_HIDEWINDOW | SWP_NOACTIVATE;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        // An already minimized window only gets the activation choice. Of the four minimize
        // commands, only SW_SHOWMINIMIZED may activate.
        if (!minimized) {
            // Minimised windows park far outside the desktop, where nothing composes them.
            setState = WS_MINIMIZE;
            clearState = WS_MAXIMIZE;
            flags = SWP_NOZORDER | SWP_FRAMECHANGED;
            x = -32000;
            y = -32000;
            cx = GetSystemMetrics(SM_CXMINIMIZED);
            cy = GetSystemMetrics(SM_CYMINIMIZED);
        }
        noActivate = noActivate || cmd != SW_SHOWMINIMIZED;
        break;
    case SW_SHOWMAXIMIZED:
        // Child windows are not maximized. Example: a work area of (0,0,1920,1040) with a frame of
        // 4 gives x=-4, y=-4, cx=1928, cy=1048.
        if (!maximized && !child) {
            setState = WS_MAXIMIZE;
            clearState = WS_MINIMIZE;
            flags = SWP_NOZORDER | SWP_FRAMECHANGED;
            // The work area, the frame just outside it.
            int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
            const RECT work = ScreenWorkArea();
            x = work.left - fx;
            y = work.top - fy;
            cx = work.right - work.left + 2 * fx;
            cy = work.bottom - work.top + 2 * fy;
        }
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        // Restore acts only on a minimized or maximized window and returns to the NormalRect
        // snapshot taken above.
        if (minimized || maximized) {
            clearState = WS_MINIMIZE | WS_MAXIMIZE;
            flags = SWP_NOZORDER | SWP_FRAMECHANGED;
            x = normal.left;
            y = normal.top;
            cx = normal.right - normal.left;
            cy = normal.bottom - normal.top;
        }
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        noActivate = true;
        break;
    case SW_SHOW:
    default:
        break;
    }
    // WM_SHOWWINDOW TRUE goes out only when the window becomes visible, and FALSE on a real hide.
    // If a handler destroys the window, the previous visibility is returned at once.
    if (show && !wasVisible) {
        SendW(h, WM_SHOWWINDOW, TRUE, 0);
        flags |= SWP_SHOWWINDOW;
    } else if (!show) {
        SendW(h, WM_SHOWWINDOW, FALSE, 0);
    }
    if (!IsWindow(h)) return wasVisible;
    if (noActivate) flags |= SWP_NOACTIVATE;
    // Activating a top-level window on show also lets it rise to HWND_TOP.
    if (show && !noActivate && !child) flags &= ~SWP_NOZORDER;
    // NormalRect is saved only while the window is still normal. The bits change before
    // SetWindowPosInternal, so its NormalRect update, which skips minimized and maximized windows,
    // keeps the saved rectangle on minimize or maximize and stores the restored one on restore.
    if (setState || clearState) {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (!w) return wasVisible;
        if (!(w->Style & (WS_MINIMIZE | WS_MAXIMIZE))) w->NormalRect = w->Window;
        w->Style = (w->Style & ~clearState) | setState;
    }
    // SetWindowPosInternal is called only when something changes. An activating show of a window
    // that is already visible just activates it.
    if (setState || clearState || (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) || !(flags & SWP_NOZORDER))
        SetWindowPosInternal(h, HWND_TOP, x, y, cx, cy, flags);
    else if (show && !noActivate && !child)
        ActivateWindow(h, WA_ACTIVE);

    // The first showing tells the window its size and place.
    bool needSize = false;
    // NeedSizeMove is cleared under the lock, so the first-showing WM_SIZE and WM_MOVE go out
    // once. SetWindowPosInternal already clears it whenever its own move changed the client size.
    RECT client{};
    WPARAM type = SIZE_RESTORED;
    {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (w && (w->Style & WS_VISIBLE) && w->NeedSizeMove) {
            w->NeedSizeMove = false;
            needSize = true;
            client = w->Client;
            type = SizeType(w);
        }
    }
    if (needSize) {
        // Width, height and position are packed into 16-bit words, so larger or negative values
        // keep only their low 16 bits.
        SendW(h, WM_SIZE, type, MAKELPARAM(static_cast<WORD>(W(client)), static_cast<WORD>(H(client))));
        SendW(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(client.left), static_cast<WORD>(client.top)));
    }
    return wasVisible;
}

// Visibility is decided by VisibleOnScreen rather than by the window's own style bit alone.
BOOL IsWindowVisible(HWND h) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    return w && VisibleOnScreen(w);
}
BOOL IsIconic(HWND h) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    return w && (w->Style & WS_MINIMIZE);
}
BOOL IsZoomed(HWND h) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    return w && (w->Style & WS_MAXIMIZE);
}

BOOL EnableWindow(HWND h, BOOL enable) {
    bool wasDisabled;
    {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (!w) return FALSE;
        wasDisabled = (w->Style & WS_DISABLED) != 0;
        // Asking for the current state returns at once without WM_ENABLE. The result is the
        // previous disabled state: nonzero if the window was disabled.
        if (wasDisabled == !enable) return wasDisabled;
        if (enable)
            w->Style &= ~WS_DISABLED;
        else
            w->Style |= WS_DISABLED;
    }
    // Focus is cleared if it rests on the window or any descendant. This runs after the lock is
    // released, since these calls may send messages.
    if (!enable) {
        // A disabled window keeps neither focus nor capture.
        HWND f = GetFocus();
        if (f && (f == h || IsChild(h, f))) SetFocus(nullptr);
        if (GetCapture() == h) ReleaseCapture();
    }
    SendW(h, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}
BOOL IsWindowEnabled(HWND h) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    return w && !(w->Style & WS_DISABLED);
}

BOOL GetWindowRect(HWND h, LPRECT r) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    if (!w || !r) return FALSE;
    *r = w->Desktop ? w->Window : WindowOnScreen(w);
    return TRUE;
}
BOOL GetClientRect(HWND h, LPRECT r) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    if (!w || !r) return FALSE;
    *r = RECT{0, 0, W(w->Client), H(w->Client)};
    return TRUE;
}

BOOL GetWindowPlacement(HWND h, WINDOWPLACEMENT* p) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    if (!w || !p) return FALSE;
    p->length = sizeof(WINDOWPLACEMENT);
    p->flags = 0;
    // showCmd is derived from the style bits. Minimized and maximized positions are not tracked
    // and come back as (-1,-1).
    p->showCmd = !(w->Style & WS_VISIBLE) ? SW_HIDE
                 : (w->Style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                 : (w->Style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                            : SW_SHOWNORMAL;
    p->ptMinPosition = POINT{-1, -1};
    p->ptMaxPosition = POINT{-1, -1};
    // While the window is minimized or maximized the saved NormalRect is reported; otherwise the
    // current window rectangle.
    p->rcNormalPosition = (w->Style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->NormalRect : w->Window;
    return TRUE;
}
BOOL SetWindowPlacement(HWND h, const WINDOWPLACEMENT* p) {
    // NormalRect is replaced even when the window is minimized or maximized, so a later restore
    // returns there. The rectangle is applied at once only to a normal window, then showCmd goes
    // through ShowWindow.
    if (!p || !IsWindow(h)) return FALSE;
    {
        Lock lk(UserMutex());
        Find(h)->NormalRect = p->rcNormalPosition;
    }
    if (!IsIconic(h) && !IsZoomed(h)) {
        const RECT& r = p->rcNormalPosition;
        SetWindowPos(h, /*hWndInsertAfter=*/nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(h, static_cast<int>(p->showCmd));
    return TRUE;
}

// ComputeFrame shrinks a 1000x1000 rectangle to its client area, and each inset is then added
// outward to r. Example: insets giving {8,31,992,992} turn r {0,0,100,100} into {-8,-31,108,108}.
BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL menu, DWORD ex) {
    if (!r) return FALSE;
    RECT client = RECT{0, 0, 1000, 1000};
    RECT frame = client;
    ComputeFrame(style, ex, menu != 0, frame);  // frame -> client rectangle of a 1000x1000 window
    r->left -= frame.left;
    r->top -= frame.top;
    r->right += 1000 - frame.right;
    r->bottom += 1000 - frame.bottom;
    return TRUE;
}
BOOL AdjustWindowRect(LPRECT r, DWORD style, BOOL menu) { return AdjustWindowRectEx(r, style, menu, 0); }

BOOL ClientToScreen(HWND h, LPPOINT p) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    if (!w || !p) return FALSE;
    // The desktop's client area is the screen, so points pass through unchanged.
    if (w->Desktop) return TRUE;
    RECT c = ClientOnScreen(w);
    p->x += c.left;
    p->y += c.top;
    return TRUE;
}
BOOL ScreenToClient(HWND h, LPPOINT p) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    if (!w || !p) return FALSE;
    // The same mapping as ClientToScreen, reversed: points on the desktop stay as they are.
    if (w->Desktop) return TRUE;
    RECT c = ClientOnScreen(w);
    p->x -= c.left;
    p->y -= c.top;
    return TRUE;
}
// A null handle or the desktop stands for screen coordinates. An unknown handle returns 0 and
// leaves the points unchanged. Example: from a client at (100,50) to one at (30,20), dx=70 and
// dy=30, returned as low and high words.
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n) {
    Lock lk(UserMutex());
    POINT a{0, 0}, b{0, 0};
    if (from && !Find(from)) return 0;
    if (to && !Find(to)) return 0;
    if (TWnd* f = Find(from); f && !f->Desktop) {
        RECT c = ClientOnScreen(f);
        a = POINT{c.left, c.top};
    }
    if (TWnd* t = Find(to); t && !t->Desktop) {
        RECT c = ClientOnScreen(t);
        b = POINT{c.left, c.top};
    }
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < n; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

namespace winimpl {
// The window region, when set, decides which points belong to the window.
bool PointInWindowShape(TWnd* w, POINT screen) {
    // The window region is in window coordinates, relative to the window's top-left corner.
    RECT r = w->Desktop ? w->Window : WindowOnScreen(w);
    if (!PtInRect(&r, screen)) return false;
    if (w->WindowRgn && !PtInRegion(w->WindowRgn, screen.x - r.left, screen.y - r.top)) return false;
    return true;
}

// The deepest visible window under a screen point; disabled children are
// passed over (their parent gets the point), as are the windows in Skip.
HWND WindowAt(POINT screen, const std::vector<HWND>& skip, HWND onlyTop) {
    Lock lk(UserMutex());
    TWnd* d = DesktopWnd();
    HWND found = nullptr;
    // Top-level windows are scanned front first, so the first hit is the topmost one. onlyTop
    // limits the scan to that window. Disabled top-level windows are not skipped here.
    for (HWND t : d->Children) {
        TWnd* w = Find(t);
        if (onlyTop && t != onlyTop) continue;
        if (!w || !(w->Style & WS_VISIBLE) || std::count(skip.begin(), skip.end(), t)) continue;
        // A layered window that is also transparent lets the mouse through (drag images).
        if ((w->ExStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT)) continue;
        if (!PointInWindowShape(w, screen)) continue;
        found = t;
        break;
    }
    if (!found) return nullptr;
    // Descends one level per pass. A minimized window, or a point on the frame outside the client
    // area, ends the descent at the current window. A disabled or skipped child is passed over in
    // favour of lower siblings.
    for (;;) {
        TWnd* w = Find(found);
        if (w->Style & WS_MINIMIZE) return found;
        RECT c = ClientOnScreen(w);
        if (!PtInRect(&c, screen)) return found;
        HWND next = nullptr;
        for (HWND ch : w->Children) {
            TWnd* cw = Find(ch);
            if (!cw || !(cw->Style & WS_VISIBLE) || (cw->Style & WS_DISABLED) ||
                std::count(skip.begin(), skip.end(), ch))
                continue;
            if (!PointInWindowShape(cw, screen)) continue;
            next = ch;
            break;
        }
        if (!next) return found;
        found = next;
    }
}
}  // namespace winimpl

HWND WindowFromPoint(POINT p) { return WindowAt(p, {}); }

// pt is in the parent's client coordinates, and a point outside the client area returns nullptr.
// Only direct children are tested, front first. If no child matches, the parent itself is
// returned. For the desktop, pt is used as a screen point.
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
    Lock lk(UserMutex());
    TWnd* w = Find(parent);
    if (!w) return nullptr;
    RECT cr{0, 0, W(w->Client), H(w->Client)};
    if (!PtInRect(&cr, pt)) return nullptr;
    POINT screen = pt;
    if (!w->Desktop) {
        RECT c = ClientOnScreen(w);
        screen.x += c.left;
        screen.y += c.top;
    }
    for (HWND ch : w->Children) {
        TWnd* cw = Find(ch);
        if (!cw) continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(cw->Style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (cw->Style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (cw->ExStyle & WS_EX_TRANSPARENT)) continue;
        if (PointInWindowShape(cw, screen)) return ch;
    }
    return parent;
}
// CWP_ALL also matches hidden, disabled and transparent children.
HWND ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }
// Skips hidden and transparent children, but disabled ones can still be returned.
HWND RealChildWindowFromPoint(HWND parent, POINT pt) {
    return ChildWindowFromPointEx(parent, pt, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
}

// ---- Tree -----------------------------------------------------------------
HWND GetParent(HWND h) {
    // A child window returns its parent, a popup returns its owner, and an overlapped window
    // returns nullptr.
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    if (!w || w->Desktop) return nullptr;
    if (w->Style & WS_CHILD) return w->Parent;
    if (w->Style & WS_POPUP) return w->Owner;
    return nullptr;
}

HWND GetAncestor(HWND h, UINT flags) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    if (!w || w->Desktop) return nullptr;
    switch (flags) {
    // GA_PARENT returns the stored parent as it is, so a top-level window yields the desktop
    // handle.
    case GA_PARENT: return w->Parent;
    case GA_ROOT: {
        TWnd* t = TopLevelOf(w);
        return t ? t->Handle : nullptr;
    }
    case GA_ROOTOWNER: {
        TWnd* t = TopLevelOf(w);
        while (t && t->Owner && Find(t->Owner)) t = Find(t->Owner);
        return t ? t->Handle : nullptr;
    }
    default: return nullptr;
    }
}

// A null new parent means the desktop. Moving a window under itself or under one of its own
// descendants is refused, since that would make a cycle.
HWND SetParent(HWND h, HWND newParent) {
    HWND old;
    bool visible;
    {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (!w || w->Desktop) return nullptr;
        if (!newParent) newParent = DesktopHandle();
        TWnd* np = Find(newParent);
        if (!np || newParent == h || IsDescendant(h, newParent)) return nullptr;
        old = w->Parent;
        visible = (w->Style & WS_VISIBLE) != 0;
    }
    // The window is hidden for the move and shown again afterwards without activation.
    if (visible) ShowWindow(h, SW_HIDE);
    {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        TWnd* np = Find(newParent);
        if (!w || !np) return nullptr;
        bool wasTop = IsTopLevel(w);
        if (TWnd* op = Find(w->Parent))
            op->Children.erase(std::remove(op->Children.begin(), op->Children.end(), h), op->Children.end());
        w->Parent = newParent;
        // The window starts at the top of its new parent's sibling list.
        np->Children.insert(np->Children.begin(), h);
        bool isTop = IsTopLevel(w);
        // The screen surface follows top-level status: it is destroyed when the window becomes a
        // child and created when it becomes top-level.
        if (wasTop && !isTop) DestroySurfaceFor(w);
        if (!wasTop && isTop) CreateSurfaceFor(w);
    }
    if (visible) ShowWindow(h, SW_SHOWNA);
    return old == DesktopHandle() ? DesktopHandle() : old;
}

HWND GetWindow(HWND h, UINT cmd) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    if (!w) return nullptr;
    // GW_CHILD is the topmost child.
    if (cmd == GW_CHILD) return w->Children.empty() ? nullptr : w->Children.front();
    if (cmd == GW_OWNER) return w->Owner;
    // GW_ENABLEDPOPUP returns the first visible, enabled top-level window owned by h, in z-order.
    if (cmd == GW_ENABLEDPOPUP) {
        for (HWND t : TopLevels())
            if (TWnd* o = Find(t); o && o->Owner == h && (o->Style & WS_VISIBLE) && !(o->Style & WS_DISABLED))
                return t;
        return nullptr;
    }
    // Sibling commands read the parent's list, where front is top. A message-only window has no
    // siblings.
    TWnd* p = Find(w->Parent);
    if (!p || w->MessageOnly) return nullptr;
    auto& v = p->Children;
    auto it = std::find(v.begin(), v.end(), h);
    if (it == v.end()) return nullptr;
    switch (cmd) {
    case GW_HWNDFIRST: return v.front();
    case GW_HWNDLAST: return v.back();
    case GW_HWNDNEXT: return (it + 1 == v.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == v.begin() ? nullptr : *(it - 1);
    default: return nullptr;
    }
}
HWND GetTopWindow(HWND h) {
    // A null handle means the desktop, so GetTopWindow(nullptr) returns the topmost top-level
    // window.
    if (!h) h = DesktopHandle();
    return GetWindow(h, GW_CHILD);
}
HWND GetNextWindow(HWND h, UINT cmd) { return GetWindow(h, cmd); }

static BOOL EnumList(const std::vector<HWND>& list, WNDENUMPROC fn, LPARAM l) {
    // Works on a snapshot taken under the lock. Windows destroyed meanwhile are skipped, and a
    // callback returning FALSE stops the walk and makes the result FALSE.
    for (HWND c : list)
        if (IsWindow(c) && !fn(c, l)) return FALSE;
    return TRUE;
}
BOOL EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM l) {
    if (!fn) return FALSE;
    std::vector<HWND> all;
    {
        Lock lk(UserMutex());
        if (!parent) parent = DesktopHandle();
        TWnd* w = Find(parent);
        if (!w) return FALSE;
        // Every descendant, each window before its own children.
        std::vector<HWND> stack(w->Children.rbegin(), w->Children.rend());
        while (!stack.empty()) {
            HWND c = stack.back();
            stack.pop_back();
            all.push_back(c);
            if (TWnd* cw = Find(c)) stack.insert(stack.end(), cw->Children.rbegin(), cw->Children.rend());
        }
    }
    return EnumList(all, fn, l);
}
BOOL EnumWindows(WNDENUMPROC fn, LPARAM l) {
    if (!fn) return FALSE;
    std::vector<HWND> tops;
    {
        Lock lk(UserMutex());
        DesktopHandle();
        tops = TopLevels();
    }
    return EnumList(tops, fn, l);
}
BOOL EnumThreadWindows(DWORD tid, WNDENUMPROC fn, LPARAM l) {
    if (!fn) return FALSE;
    std::vector<HWND> tops;
    {
        Lock lk(UserMutex());
        DesktopHandle();
        for (HWND t : TopLevels())
            if (Find(t)->ThreadId == tid) tops.push_back(t);
    }
    return EnumList(tops, fn, l);
}

// Searches only the direct children of parent (the desktop if null) that come after `after`. If
// `after` is not among them, nothing is found. Classes match by record, so an unregistered class
// name returns nullptr at once. Names must match exactly.
static HWND FindInternal(HWND parent, HWND after, const std::u16string* cls, const std::u16string* name) {
    Lock lk(UserMutex());
    TWnd* p = parent ? Find(parent) : DesktopWnd();
    if (!p) return nullptr;
    bool started = after == nullptr;
    TClass* c = cls ? FindClass(*cls) : nullptr;
    if (cls && !c) return nullptr;
    for (HWND h : p->Children) {
        if (!started) {
            started = h == after;
            continue;
        }
        TWnd* w = Find(h);
        if (!w) continue;
        if (c && w->Class != c) continue;
        if (name && w->Text != *name) continue;
        return h;
    }
    return nullptr;
}
HWND FindWindowA(LPCSTR cls, LPCSTR name) {
    return FindWindowExA(/*hWndParent=*/nullptr, /*hWndChildAfter=*/nullptr, cls, name);
}
HWND FindWindowW(LPCWSTR cls, LPCWSTR name) {
    return FindWindowExW(/*hWndParent=*/nullptr, /*hWndChildAfter=*/nullptr, cls, name);
}
HWND FindWindowExA(HWND parent, HWND after, LPCSTR cls, LPCSTR name) {
    // A null class or name leaves that criterion out of the search.
    std::u16string c = ClassKeyA(cls), n = name ? WideOf(name) : std::u16string();
    return FindInternal(parent, after, cls ? &c : nullptr, name ? &n : nullptr);
}
HWND FindWindowExW(HWND parent, HWND after, LPCWSTR cls, LPCWSTR name) {
    std::u16string c = ClassKeyW(cls), n = name ? WideOfW(name) : std::u16string();
    return FindInternal(parent, after, cls ? &c : nullptr, name ? &n : nullptr);
}

// ---- Window regions -------------------------------------------------------
int SetWindowRgn(HWND h, HRGN rgn, BOOL redraw) {
    {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (!w) return 0;
        if (w->WindowRgn) DeleteObject(w->WindowRgn);
        w->WindowRgn = rgn;
        if (IsTopLevel(w) && !w->MessageOnly)
            ScreenTopLevelChanged(w, /*moved=*/false, /*shown=*/false, /*zorder=*/false);
    }
    SetWindowPos(h, /*hWndInsertAfter=*/nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (redraw ? 0 : SWP_NOREDRAW) |
                     SWP_FRAMECHANGED);
    // With redraw, a child's parent gets its area exposed as well.
    if (redraw) {
        Lock lk(UserMutex());
        TWnd* w = Find(h);
        if (w && !IsTopLevel(w)) {
            if (TWnd* p = Find(w->Parent)) ExposeParentArea(p, w->Window, /*except=*/nullptr);
        }
    }
    // Returns 1 whenever the window exists.
    return 1;
}
int GetWindowRgn(HWND h, HRGN rgn) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    // ERROR when there is no window, no region or no destination; otherwise the region is copied
    // into the caller's rgn.
    if (!w || !w->WindowRgn || !rgn) return ERROR;
    return CombineRgn(rgn, w->WindowRgn, /*Src2=*/nullptr, RGN_COPY);
}
int GetWindowRgnBox(HWND h, LPRECT r) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    if (!w || !w->WindowRgn || !r) return ERROR;
    // Reports the bounding box of the region in window coordinates.
    return GetRgnBox(w->WindowRgn, r);
}
