// "Button" and "Static".
#include "platform/commctl/cc_internal.h"

namespace cc {
namespace {

constexpr UINT kImageBitmap = 0, kImageIcon = 1;  // IMAGE_BITMAP, IMAGE_ICON

// Allocated on WM_NCCREATE and freed on WM_NCDESTROY. Pushed without Tracking means a space-key
// press.
struct TButtonState {
    UINT Check = BST_UNCHECKED;
    bool Pushed = false;   // drawn pressed (mouse down inside, space held, BM_SETSTATE)
    bool Tracking = false; // mouse captured after a press
    bool Focus = false;
    // The image is not owned: BM_SETIMAGE hands back the previous handle, and nothing here deletes
    // it.
    HANDLE Image = nullptr;
};

DWORD TypeOf(HWND h) { return Style(h) & BS_TYPEMASK; }
bool IsCheckType(DWORD t) {
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE ||
           t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}
bool IsRadio(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
// BS_PUSHBOX and BS_USERBUTTON are drawn like push buttons.
bool IsPush(DWORD t) { return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_PUSHBOX || t == BS_USERBUTTON; }

// Four paths: owner-draw goes to the parent's WM_DRAWITEM, then push-like buttons, group boxes,
// and everything else drawn as a check box or radio button. The font selected at the start is
// restored on every exit.
void PaintButton(HWND h, HDC dc) {
    auto* st = State<TButtonState>(h);
    DWORD style = Style(h), type = style & BS_TYPEMASK;
    RECT rc = ClientRect(h);
    bool enabled = IsWindowEnabled(h);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(h));
    std::u16string text = TextOf(h);
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(CtlId(h));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (st->Pushed ? ODS_SELECTED : 0) | (st->Focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = rc;
        if (HWND p = Parent(h)) SendMessageW(p, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        SelectObject(dc, oldFont);
        return;
    }
    // The parent's brush backs group-box captions and check boxes; push buttons fill with
    // COLOR_BTNFACE instead.
    HBRUSH bk = CtlColor(h, dc, WM_CTLCOLORBTN);
    SetBkMode(dc, TRANSPARENT);
    COLORREF textColor = enabled ? GetTextColor(dc) : Sys(COLOR_GRAYTEXT);
    // BS_CENTER covers both alignment bits, so halign is 0, BS_LEFT, BS_RIGHT or BS_CENTER. Push
    // buttons centre on 0; check boxes align left on 0.
    UINT halign = style & BS_CENTER;
    if (IsPush(type) || (style & BS_PUSHLIKE)) {
        // A push-like check box stays drawn pressed while it is checked.
        bool down = st->Pushed || ((style & BS_PUSHLIKE) && st->Check == BST_CHECKED);
        RECT r = rc;
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        // The default button gets an extra outer frame, and everything inside shrinks by one
        // pixel.
        if (type == BS_DEFPUSHBUTTON) {
            FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
            InflateRect(&r, -1, -1);
        }
        if (down) {
            FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        } else {
            DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
        }
        RECT tr = rc;
        // Pressed content shifts one pixel right and down.
        if (down) OffsetRect(&tr, 1, 1);
        UINT fmt = DT_SINGLELINE | DT_VCENTER;
        fmt |= halign == BS_LEFT ? DT_LEFT : halign == BS_RIGHT ? DT_RIGHT : DT_CENTER;
        if (style & BS_MULTILINE) fmt = (fmt & ~(DT_SINGLELINE | DT_VCENTER)) | DT_WORDBREAK;
        if ((style & (BS_ICON | BS_BITMAP)) && st->Image) {
            // An image instead of the caption, centred.
            int iw = 0, ih = 0;
            if (style & BS_BITMAP) {
                BITMAP bm{};
                GetObjectW(st->Image, sizeof bm, &bm);
                iw = bm.bmWidth;
                ih = bm.bmHeight;
                HDC mem = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(mem, st->Image);
                // For example, with tr 0..75 across and a 16-pixel bitmap, x = (0+75-16)/2 = 29.
                BitBlt(dc, (tr.left + tr.right - iw) / 2, (tr.top + tr.bottom - ih) / 2, iw, ih, mem, 0, 0, SRCCOPY);
                SelectObject(mem, old);
                DeleteDC(mem);
            } else {
                iw = ih = GetSystemMetrics(SM_CXICON);
                DrawIconEx(dc, (tr.left + tr.right - iw) / 2, (tr.top + tr.bottom - ih) / 2,
                           static_cast<HICON>(st->Image), 0, 0, 0, /*hbrFlickerFreeDraw=*/nullptr, DI_NORMAL);
            }
            // Clearing the text makes the caption drawing below draw nothing.
            text.clear();
        }
        SetTextColor(dc, enabled ? Sys(COLOR_BTNTEXT) : Sys(COLOR_GRAYTEXT));
        // Disabled text is embossed: a highlight copy offset by one pixel, then gray text on top.
        if (!enabled) {
            RECT hr = tr;
            OffsetRect(&hr, 1, 1);
            SetTextColor(dc, Sys(COLOR_BTNHIGHLIGHT));
            Text(dc, text, hr, fmt);
            SetTextColor(dc, Sys(COLOR_GRAYTEXT));
        }
        Text(dc, text, tr, fmt);
        if (st->Focus) {
            RECT f = rc;
            InflateRect(&f, -4, -4);
            DrawFocusRect(dc, &f);
        }
    } else if (type == BS_GROUPBOX) {
        // Only the frame and caption: the controls inside show through.
        int th = TextHeight(dc);
        RECT fr = rc;
        // The frame starts halfway down the caption height, so its top line passes through the
        // caption.
        fr.top += th / 2;
        DrawEdge(dc, &fr, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
            // The caption box starts 8 pixels in and is 4 pixels wider than the text. It is filled
            // with the parent's brush to hide the frame line, and the text starts 2 pixels in.
            RECT tr{rc.left + 8, rc.top, rc.left + 8 + TextWidth(dc, text) + 4, rc.top + th};
            FillRect(dc, &tr, bk);
            tr.left += 2;
            SetTextColor(dc, textColor);
            Text(dc, text, tr, DT_SINGLELINE | DT_LEFT | DT_TOP);
        }
    } else {
        // Check boxes and radio buttons: a 13x13 box then the text.
        FillRect(dc, &rc, bk);
        const int box = 13;
        bool leftText = (style & BS_LEFTTEXT) != 0;
        // The box is centred vertically: with rc from 0 to 20, by = (20-13)/2 = 3.
        int by = (rc.top + rc.bottom - box) / 2;
        RECT br = leftText ? RECT{rc.right - box, by, rc.right, by + box} : RECT{rc.left, by, rc.left + box, by + box};
        // The indeterminate look appears only on three-state types. Any state other than unchecked
        // adds DFCS_CHECKED.
        UINT dfcs = IsRadio(type) ? DFCS_BUTTONRADIO : (type == BS_3STATE || type == BS_AUTO3STATE) && st->Check == BST_INDETERMINATE ? DFCS_BUTTON3STATE : DFCS_BUTTONCHECK;
        if (st->Check != BST_UNCHECKED) dfcs |= DFCS_CHECKED;
        if (st->Pushed) dfcs |= DFCS_PUSHED;
        if (!enabled) dfcs |= DFCS_INACTIVE;
        DrawFrameControl(dc, &br, DFC_BUTTON, dfcs);
        RECT tr = leftText ? RECT{rc.left, rc.top, br.left - 4, rc.bottom} : RECT{br.right + 4, rc.top, rc.right, rc.bottom};
        UINT fmt = DT_SINGLELINE | DT_VCENTER | (halign == BS_RIGHT ? DT_RIGHT : halign == BS_CENTER ? DT_CENTER : DT_LEFT);
        SetTextColor(dc, textColor);
        Text(dc, text, tr, fmt);
        if (st->Focus && !text.empty()) {
            RECT calc = tr;
            // The focus rectangle is sized to the measured text, one pixel larger on each side and
            // centred vertically on the text rectangle.
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc, fmt | DT_CALCRECT);
            int hgt = calc.bottom - calc.top;
            RECT f{tr.left - 1, (tr.top + tr.bottom - hgt) / 2 - 1, tr.left + (calc.right - calc.left) + 1,
                   (tr.top + tr.bottom + hgt) / 2 + 1};
            DrawFocusRect(dc, &f);
        }
    }
    SelectObject(dc, oldFont);
}

// Nothing is erased, because each paint fills its own background.
void RedrawButton(HWND h) { InvalidateRect(h, /*lpRect=*/nullptr, FALSE); }

// A group box owns only its frame and caption: the window layer clips siblings
// by their regions, so the controls inside stay visible.
void ShapeGroupBox(HWND h) {
    if ((Style(h) & BS_TYPEMASK) != BS_GROUPBOX) return;
    RECT wr;
    GetWindowRect(h, &wr);
    int w = wr.right - wr.left, hh = wr.bottom - wr.top;
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, FontOf(h));
    int th = TextHeight(dc);
    std::u16string text = TextOf(h);
    int tw = text.empty() ? 0 : TextWidth(dc, text) + 4;
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    // Client and window coincide for a group box (no border styles).
    HRGN outer = CreateRectRgn(0, th / 2, w, hh);
    // std::max keeps the inner rectangle from inverting in very small windows.
    HRGN inner = CreateRectRgn(2, th / 2 + 2, std::max(2, w - 2), std::max(th / 2 + 2, hh - 2));
    CombineRgn(outer, outer, inner, RGN_DIFF);
    if (tw) {
        HRGN cap = CreateRectRgn(8, 0, 8 + tw, th);
        CombineRgn(outer, outer, cap, RGN_OR);
        DeleteObject(cap);
    }
    DeleteObject(inner);
    SetWindowRgn(h, outer, TRUE);  // the window owns the region now
}

void SetCheck(HWND h, UINT check) {
    auto* st = State<TButtonState>(h);
    // Redraws only when the state actually changes.
    if (st->Check != check) {
        st->Check = check;
        RedrawButton(h);
    }
}

// Unchecks the other auto radio buttons of h's group.
void UncheckGroup(HWND h) {
    HWND parent = GetParent(h);
    if (!parent) return;
    // Find the group start: walk back to a sibling with WS_GROUP (or the first).
    HWND start = h;
    // Walks back in sibling order to the WS_GROUP member, or to the first sibling, then forward
    // until the next WS_GROUP.
    while (!(Style(start) & WS_GROUP)) {
        HWND prev = GetWindow(start, GW_HWNDPREV);
        if (!prev) break;
        start = prev;
    }
    for (HWND w = start; w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w != start && (Style(w) & WS_GROUP)) break;
        if (w == h) continue;
        wchar_t dummy;
        (void)dummy;
        char16_t cls[16] = {};
        // Names longer than the 16-character buffer are cut short, fail the comparison and fall to
        // the dialog-code check.
        GetClassNameW(w, cls, 16);
        if (std::u16string(cls) != u"Button") {
            // Superclassed buttons answer DLGC_RADIOBUTTON.
            if (!(SendMessageW(w, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
        }
        DWORD t = Style(w) & BS_TYPEMASK;
        // Only BS_AUTORADIOBUTTON siblings are unchecked. Going through BM_SETCHECK lets each one
        // repaint itself.
        if (t == BS_AUTORADIOBUTTON) SendMessageW(w, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void Click(HWND h) {
    DWORD type = TypeOf(h);
    auto* st = State<TButtonState>(h);
    switch (type) {
    // Auto types change state first. BN_CLICKED then goes to the parent for every type.
    case BS_AUTOCHECKBOX: SetCheck(h, st->Check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
    case BS_AUTO3STATE:
        // The cycle runs unchecked, checked, indeterminate, then unchecked again.
        SetCheck(h, st->Check == BST_UNCHECKED ? BST_CHECKED : st->Check == BST_CHECKED ? BST_INDETERMINATE : BST_UNCHECKED);
        break;
    case BS_AUTORADIOBUTTON:
        SetCheck(h, BST_CHECKED);
        UncheckGroup(h);
        break;
    default: break;
    }
    NotifyCommand(h, BN_CLICKED);
}

LRESULT CALLBACK ButtonProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto* st = State<TButtonState>(h);
    // Messages that arrive before WM_NCCREATE, when there is no state yet, go to the default
    // procedure.
    if (!st && m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
    switch (m) {
    case WM_NCCREATE:
        NewState<TButtonState>(h);
        return DefWindowProcW(h, m, wp, lp);
    case WM_NCDESTROY:
        FreeState<TButtonState>(h);
        SetFontOf(h, /*font=*/nullptr);
        return DefWindowProcW(h, m, wp, lp);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintWith(h, PaintButton); return 0;
    case WM_PRINTCLIENT: PaintButton(h, reinterpret_cast<HDC>(wp)); return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(h, m, wp, lp);
        // A new caption changes the caption width, so the group box's region is rebuilt.
        ShapeGroupBox(h);
        RedrawButton(h);
        return r;
    }
    case WM_SETFONT:
        SetFontOf(h, reinterpret_cast<HFONT>(wp));
        ShapeGroupBox(h);
        // The low word of lParam asks for a redraw.
        if (LOWORD(lp)) RedrawButton(h);
        return 0;
    case WM_CREATE:
    // The group-box region depends on the window size.
    case WM_SIZE: ShapeGroupBox(h); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(GetPropW(h, u"TessaroCtlFont"));
    case WM_ENABLE: RedrawButton(h); return 0;
    case WM_NCHITTEST:
        // Clicks on a group box reach whatever lies beneath it.
        if (TypeOf(h) == BS_GROUPBOX) return HTTRANSPARENT;
        break;
    case WM_GETDLGCODE: {
        DWORD t = TypeOf(h);
        if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (t == BS_PUSHBUTTON || t == BS_PUSHBOX || t == BS_OWNERDRAW || t == BS_USERBUTTON)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (IsRadio(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (t == BS_GROUPBOX) return DLGC_STATIC;
        return DLGC_BUTTON;
    }
    case WM_SETFOCUS:
        st->Focus = true;
        RedrawButton(h);
        if (Style(h) & BS_NOTIFY) NotifyCommand(h, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        st->Focus = false;
        // A space-key press is dropped so that its key-up elsewhere cannot click. A mouse press
        // keeps its state until capture ends.
        if (st->Pushed && !st->Tracking) st->Pushed = false;
        RedrawButton(h);
        if (Style(h) & BS_NOTIFY) NotifyCommand(h, BN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (TypeOf(h) == BS_GROUPBOX) return 0;
        SetFocus(h);
        // Capture makes the button-up arrive even outside the button.
        SetCapture(h);
        st->Tracking = true;
        st->Pushed = true;
        RedrawButton(h);
        if (m == WM_LBUTTONDBLCLK && (Style(h) & BS_NOTIFY)) NotifyCommand(h, BN_DOUBLECLICKED);
        return 0;
    case WM_MOUSEMOVE:
        if (st->Tracking) {
            RECT rc = ClientRect(h);
            bool in = PtInRect(&rc, PointOf(lp));
            // Pushed follows whether the pointer is inside, so dragging out and releasing cancels
            // the click.
            if (in != st->Pushed) {
                st->Pushed = in;
                RedrawButton(h);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (st->Tracking) {
            st->Tracking = false;
            bool in = st->Pushed;
            st->Pushed = false;
            ReleaseCapture();
            RedrawButton(h);
            // Only a release inside the button clicks.
            if (in) Click(h);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Losing capture cancels the press without a click.
        if (st->Tracking) {
            st->Tracking = false;
            st->Pushed = false;
            RedrawButton(h);
        }
        return 0;
    case WM_KEYDOWN:
        if (wp == VK_SPACE && TypeOf(h) != BS_GROUPBOX) {
            st->Pushed = true;
            RedrawButton(h);
            return 0;
        }
        break;
    case WM_KEYUP:
        // Only a space-key press clicks here, never one made while the mouse is tracking.
        if (wp == VK_SPACE && st->Pushed && !st->Tracking) {
            st->Pushed = false;
            RedrawButton(h);
            Click(h);
            return 0;
        }
        break;
    case WM_CHAR:
        // Swallowing the space character keeps it from reaching the default procedure after the
        // key handling above.
        if (wp == u' ') return 0;
        break;
    // Push buttons and group boxes report 0 unless they are push-like.
    case BM_GETCHECK: return IsCheckType(TypeOf(h)) || (Style(h) & BS_PUSHLIKE) ? st->Check : 0;
    case BM_SETCHECK: {
        DWORD t = TypeOf(h);
        UINT c = static_cast<UINT>(wp);
        // An indeterminate state on a two-state type becomes checked. Non-check types ignore the
        // message.
        if (c == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) c = BST_CHECKED;
        if (IsCheckType(t)) SetCheck(h, c);
        return 0;
    }
    case BM_GETSTATE:
        return (st->Check & 3) | (st->Pushed ? BST_PUSHED : 0) | (st->Focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
        if (st->Pushed != (wp != 0)) {
            st->Pushed = wp != 0;
            RedrawButton(h);
        }
        return 0;
    case BM_SETSTYLE: {
        DWORD s = Style(h);
        // Only the low 16 button-style bits are replaced; the high window-style bits stay as they
        // were.
        s = (s & ~0xFFFFu) | (static_cast<DWORD>(wp) & 0xFFFFu);
        SetWindowLongPtrW(h, GWL_STYLE, static_cast<LONG_PTR>(s));
        if (LOWORD(lp)) RedrawButton(h);
        return 0;
    }
    case BM_CLICK:
        // A disabled button ignores BM_CLICK.
        if (!IsWindowEnabled(h)) return 0;
        st->Pushed = true;
        RedrawButton(h);
        st->Pushed = false;
        RedrawButton(h);
        Click(h);
        return 0;
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(st->Image);
    case BM_SETIMAGE: {
        HANDLE old = st->Image;
        st->Image = reinterpret_cast<HANDLE>(lp);
        RedrawButton(h);
        return reinterpret_cast<LRESULT>(old);
    }
    default: break;
    }
    return DefWindowProcW(h, m, wp, lp);
}

// ---- Static -------------------------------------------------------------------
struct TStaticState {
    HANDLE Image = nullptr;
    UINT ImageType = kImageBitmap;
};

// Drawing follows the SS_ type, and SS_SUNKEN adds an edge on top of any type.
void PaintStatic(HWND h, HDC dc) {
    auto* st = State<TStaticState>(h);
    DWORD style = Style(h), type = style & SS_TYPEMASK;
    RECT rc = ClientRect(h);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(h));
    HBRUSH bk = CtlColor(h, dc, WM_CTLCOLORSTATIC);
    switch (type) {
    case SS_BLACKRECT: FillSolid(dc, rc, Sys(COLOR_WINDOWFRAME)); break;
    case SS_GRAYRECT: FillSolid(dc, rc, Sys(COLOR_BTNSHADOW)); break;
    case SS_WHITERECT: FillSolid(dc, rc, Sys(COLOR_BTNHIGHLIGHT)); break;
    case SS_BLACKFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case SS_GRAYFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITEFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_BTNHIGHLIGHT)); break;
    case SS_ETCHEDHORZ: {
        RECT r{rc.left, rc.top, rc.right, rc.top + 2};
        DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
        break;
    }
    case SS_ETCHEDVERT: {
        RECT r{rc.left, rc.top, rc.left + 2, rc.bottom};
        DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT);
        break;
    }
    case SS_ETCHEDFRAME: DrawEdge(dc, &rc, EDGE_ETCHED, BF_RECT); break;
    case SS_OWNERDRAW: {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = static_cast<UINT>(CtlId(h));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = rc;
        if (HWND p = Parent(h)) SendMessageW(p, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        break;
    }
    case SS_ICON:
        FillRect(dc, &rc, bk);
        // DrawStandardIcon is tried first; when it fails, DrawIconEx draws the icon, centred under
        // SS_CENTERIMAGE.
        if (st->Image && !DrawStandardIcon(dc, rc.left, rc.top, static_cast<HICON>(st->Image))) {
            int x = rc.left, y = rc.top;
            ICONINFO ii{};
            if ((style & SS_CENTERIMAGE) && GetIconInfo(static_cast<HICON>(st->Image), &ii)) {
                BITMAP bm{};
                GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
                // A mask-only icon stacks its AND and XOR halves in one bitmap, so its height is
                // halved.
                int ih = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
                x = (rc.left + rc.right - bm.bmWidth) / 2;
                y = (rc.top + rc.bottom - ih) / 2;
            }
            // GetIconInfo hands back bitmaps that the caller must delete.
            if (ii.hbmColor) DeleteObject(ii.hbmColor);
            if (ii.hbmMask) DeleteObject(ii.hbmMask);
            DrawIconEx(dc, x, y, static_cast<HICON>(st->Image), 0, 0, 0, /*hbrFlickerFreeDraw=*/nullptr, DI_NORMAL);
        }
        break;
    case SS_BITMAP: {
        FillRect(dc, &rc, bk);
        // An icon set through STM_SETIMAGE on a bitmap static is still drawn as an icon.
        if (st->Image && st->ImageType == kImageIcon) {
            DrawIconEx(dc, rc.left, rc.top, static_cast<HICON>(st->Image), 0, 0, 0, /*hbrFlickerFreeDraw=*/nullptr,
                       DI_NORMAL);
        } else if (st->Image) {
            BITMAP bm{};
            GetObjectW(st->Image, sizeof bm, &bm);
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, st->Image);
            int x = rc.left, y = rc.top;
            if (style & SS_CENTERIMAGE) {
                x = (rc.left + rc.right - bm.bmWidth) / 2;
                y = (rc.top + rc.bottom - bm.bmHeight) / 2;
            }
            BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        break;
    }
    default: {
        FillRect(dc, &rc, bk);
        std::u16string text = TextOf(h);
        UINT fmt = DT_EXPANDTABS;
        // SS_LEFT, SS_CENTER and SS_RIGHT wrap words; every other type draws a single left-aligned
        // line.
        if (type == SS_CENTER) fmt |= DT_CENTER | DT_WORDBREAK;
        else if (type == SS_RIGHT) fmt |= DT_RIGHT | DT_WORDBREAK;
        else if (type == SS_LEFT) fmt |= DT_LEFT | DT_WORDBREAK;
        else fmt |= DT_LEFT | DT_SINGLELINE;
        if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
        // SS_CENTERIMAGE and every ellipsis style force a single line.
        if (style & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        DWORD ell = style & SS_ELLIPSISMASK;
        if (ell == SS_ENDELLIPSIS) fmt |= DT_END_ELLIPSIS | DT_SINGLELINE;
        else if (ell == SS_PATHELLIPSIS) fmt |= DT_PATH_ELLIPSIS | DT_SINGLELINE;
        else if (ell == SS_WORDELLIPSIS) fmt |= DT_WORD_ELLIPSIS | DT_SINGLELINE;
        SetBkMode(dc, TRANSPARENT);
        // Enabled text keeps the colour that CtlColor set.
        if (!IsWindowEnabled(h)) SetTextColor(dc, Sys(COLOR_GRAYTEXT));
        Text(dc, text, rc, fmt);
        break;
    }
    }
    if (style & SS_SUNKEN) {
        RECT r = rc;
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    }
    SelectObject(dc, oldFont);
}

LRESULT CALLBACK StaticProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto* st = State<TStaticState>(h);
    if (!st && m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
    switch (m) {
    case WM_NCCREATE:
        NewState<TStaticState>(h);
        return DefWindowProcW(h, m, wp, lp);
    case WM_NCDESTROY:
        FreeState<TStaticState>(h);
        SetFontOf(h, /*font=*/nullptr);
        return DefWindowProcW(h, m, wp, lp);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintWith(h, PaintStatic); return 0;
    case WM_PRINTCLIENT: PaintStatic(h, reinterpret_cast<HDC>(wp)); return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(h, m, wp, lp);
        InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
        return r;
    }
    case WM_SETFONT:
        SetFontOf(h, reinterpret_cast<HFONT>(wp));
        if (LOWORD(lp)) InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(GetPropW(h, u"TessaroCtlFont"));
    case WM_ENABLE: InvalidateRect(h, /*lpRect=*/nullptr, FALSE); return 0;
    // Without SS_NOTIFY, a static is transparent to the mouse.
    case WM_NCHITTEST: return (Style(h) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_LBUTTONDOWN:
        if (Style(h) & SS_NOTIFY) NotifyCommand(h, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (Style(h) & SS_NOTIFY) NotifyCommand(h, STN_DBLCLK);
        return 0;
    case STM_SETICON:
    case STM_SETIMAGE: {
        HANDLE old = st->Image;
        // STM_SETICON carries the icon in wParam; STM_SETIMAGE carries it in lParam, with its type
        // in wParam.
        st->Image = reinterpret_cast<HANDLE>(m == STM_SETICON ? wp : static_cast<WPARAM>(lp));
        st->ImageType = m == STM_SETICON ? kImageIcon : static_cast<UINT>(wp);
        InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(st->Image);
    default: break;
    }
    return DefWindowProcW(h, m, wp, lp);
}

}  // namespace

LRESULT CALLBACK EditProc(HWND h, UINT m, WPARAM wp, LPARAM lp);

void RegisterButtonClasses() {
    // Button and Static draw with CS_PARENTDC; Edit gets an I-beam cursor.
    RegisterCtlClass(u"Button", ButtonProc, CS_DBLCLKS | CS_PARENTDC, /*cursor=*/nullptr, -1);
    RegisterCtlClass(u"Static", StaticProc, CS_DBLCLKS | CS_PARENTDC, /*cursor=*/nullptr, -1);
    RegisterCtlClass(u"Edit", EditProc, CS_DBLCLKS, LoadCursorA(/*hInstance=*/nullptr, IDC_IBEAM), -1);
}

}  // namespace cc
