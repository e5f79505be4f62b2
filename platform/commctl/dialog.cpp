// Dialog boxes ("#32770"): templates in memory, the dialog manager's keyboard
// (IsDialogMessage), default buttons, modal loops and the dialog item calls.
#include <algorithm>
#include <cstring>

#include "platform/commctl/cc_internal.h"
#include "platform/rtl/sysutils.h"

namespace cc {
namespace {

// The class reserves this many extra window bytes so that the DWLP_MSGRESULT, DWLP_DLGPROC and
// DWLP_USER slots read and written through Get/SetWindowLongPtrW exist on every "#32770" window.
constexpr int kDlgExtra = 32;  // DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER and room to spare

// Per-dialog state kept beside the window: EndDialog sets Ended and Result and the modal loop
// polls Ended, DefId names the button Enter presses when focus is not on a push button, SavedFocus
// restores focus on reactivation, and BaseX/BaseY are the pixel sizes of dialog units that
// MapDialogRect uses.
struct TDlgState {
    bool Ended = false;
    INT_PTR Result = 0;
    WORD DefId = IDOK;
    HWND SavedFocus = nullptr;
    HFONT Font = nullptr;  // created from the template; freed with the dialog
    int BaseX = 0, BaseY = 0;
    bool Modal = false;
};

// Reads the dialog procedure stored in the DWLP_DLGPROC slot; it is null until CreateFromTemplate
// or CreateDialogWindow stores one, and DefDlgImpl then skips the procedure.
DLGPROC ProcOf(HWND h) { return reinterpret_cast<DLGPROC>(GetWindowLongPtrW(h, DWLP_DLGPROC)); }

// Messages whose answer is the dialog procedure's own return value, not the value it leaves in
// DWLP_MSGRESULT.
bool DirectResult(UINT m) {
    return m == WM_CTLCOLORMSGBOX || m == WM_CTLCOLOREDIT || m == WM_CTLCOLORLISTBOX || m == WM_CTLCOLORBTN ||
           m == WM_CTLCOLORDLG || m == WM_CTLCOLORSCROLLBAR || m == WM_CTLCOLORSTATIC || m == WM_COMPAREITEM ||
           m == WM_VKEYTOITEM || m == WM_CHARTOITEM || m == WM_QUERYDRAGICON || m == WM_INITDIALOG;
}

// Measures the font's average character width and its height in pixels; these are the base units
// that dialog-unit coordinates are scaled by.
void BaseUnits(HFONT font, int& bx, int& by) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? font : DefaultFont());
    static const char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE sz{};
    GetTextExtentPoint32W(dc, letters, 52, &sz);
    // The 52-letter extent divided by 26 and halved with rounding gives the average width of one
    // letter: an extent of 312 gives 312/26 = 12, (12+1)/2 = 6.
    bx = (sz.cx / 26 + 1) / 2;
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    by = tm.tmHeight;
    SelectObject(dc, old);
    DeleteDC(dc);
    // If the font measurement yields nothing, fall back to 6 by 13 pixels so the later scaling
    // never collapses sizes to zero.
    if (bx <= 0) bx = 6;
    if (by <= 0) by = 13;
}

// Treats any control whose dialog code marks it as a default or non-default push button as a push
// button, whatever its class.
bool IsPushButton(HWND c) {
    LRESULT code = SendMessageW(c, WM_GETDLGCODE, 0, 0);
    return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// Shows which push button Enter presses: the focused one, else the default id's.
void UpdateDefButton(HWND dlg, HWND focus) {
    auto* st = State<TDlgState>(dlg);
    if (!st) return;
    HWND def = GetDlgItem(dlg, st->DefId);
    // A focused push button takes the default look; otherwise the button with DefId does. Focus on
    // an edit box therefore leaves the DefId button marked.
    HWND want = (focus && IsChild(dlg, focus) && IsPushButton(focus)) ? focus : def;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        LRESULT code = SendMessageW(c, WM_GETDLGCODE, 0, 0);
        // Demote every default-looking button except the wanted one, then promote the wanted one
        // only if it is a plain BS_PUSHBUTTON, so at most one button is left with the default
        // look.
        if ((code & DLGC_DEFPUSHBUTTON) && c != want) SendMessageW(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        if ((code & DLGC_UNDEFPUSHBUTTON) && c == want && (Style(c) & BS_TYPEMASK) == BS_PUSHBUTTON)
            SendMessageW(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
}

void FocusControl(HWND dlg, HWND c) {
    if (!c) return;
    SetFocus(c);
    // Edit-like controls get all their text selected when focus moves to them by keyboard or
    // dialog navigation.
    if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(c, EM_SETSEL, 0, -1);
    UpdateDefButton(dlg, c);
}

// A control takes part in tab, arrow and mnemonic navigation only while it is both visible and
// enabled.
bool Usable(HWND c) {
    DWORD s = Style(c);
    return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

// Where a dialog without an owner is centred: one monitor, the primary one,
// where windows are placed on it.
RECT PrimaryMonitorArea() { return WorkAreaOf(/*Window=*/nullptr); }

// A dialog centred on an owner near the monitor's edge, or on an owner the
// screen has shrunk under, is moved within the monitor's work area.
void KeepInWorkArea(int& x, int& y, int w, int h) {
    const RECT in = WinRectInWorkArea(RECT{x, y, x + w, y + h});
    x = in.left;
    y = in.top;
}

}  // namespace

// Picks the monitor nearest the window's top-level ancestor, or the primary monitor for a null
// window, and returns its work area; if the monitor info cannot be read, the whole primary screen
// size starting at 0,0 is used.
RECT WorkAreaOf(HWND Window) {
    MONITORINFO m{};
    m.cbSize = sizeof m;
    const HMONITOR Monitor = Window ? MonitorFromWindow(GetAncestor(Window, GA_ROOT), MONITOR_DEFAULTTONEAREST)
                                    : MonitorFromWindow(/*hwnd=*/nullptr, MONITOR_DEFAULTTOPRIMARY);
    if (GetMonitorInfoW(Monitor, &m)) return m.rcWork;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Default handling for dialogs. The dialog procedure runs first; a nonzero return means handled,
// and only a zero return falls through to the switch below.
LRESULT DefDlgImpl(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto* st = State<TDlgState>(h);
    if (DLGPROC proc = ProcOf(h)) {
        // Cleared before each call so a procedure that returns TRUE without setting a result
        // answers 0 rather than a value left over from an earlier message.
        SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
        INT_PTR r = proc(h, m, wp, lp);
        // The procedure may have destroyed the dialog, for example by calling DestroyWindow on
        // Cancel; nothing further touches the window or its state in that case.
        if (!IsWindow(h)) return r;
        if (r) return DirectResult(m) ? r : GetWindowLongPtrW(h, DWLP_MSGRESULT);
        // Of the direct-result messages, only WM_COMPAREITEM, WM_VKEYTOITEM, WM_CHARTOITEM and
        // WM_QUERYDRAGICON return 0 here when unhandled; the colour messages and WM_INITDIALOG
        // continue to the default handling.
        if (DirectResult(m) && m != WM_INITDIALOG && m != WM_CTLCOLORDLG && m != WM_CTLCOLORSTATIC &&
            m != WM_CTLCOLORBTN && m != WM_CTLCOLOREDIT && m != WM_CTLCOLORLISTBOX && m != WM_CTLCOLORSCROLLBAR &&
            m != WM_CTLCOLORMSGBOX)
            return 0;
    }
    switch (m) {
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wp);
        RECT rc = ClientRect(h);
        // The background brush is requested from the dialog itself, so a procedure answering
        // WM_CTLCOLORDLG chooses it; a null answer falls back to the button-face colour.
        HBRUSH b = reinterpret_cast<HBRUSH>(SendMessageW(h, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(h)));
        FillRect(dc, &rc, b ? b : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_CLOSE: {
        // Closing is turned into a Cancel click, so the procedure sees the same command as the
        // Escape key; a disabled Cancel button keeps the dialog from closing.
        HWND cancel = GetDlgItem(h, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
            PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case DM_GETDEFID: return st ? MAKELRESULT(st->DefId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
        if (st) {
            st->DefId = static_cast<WORD>(wp);
            UpdateDefButton(h, GetFocus());
        }
        return TRUE;
    // With a nonzero low word in lParam, wParam is the control to focus; otherwise a nonzero
    // wParam steps backwards through the tab order and zero steps forwards.
    case WM_NEXTDLGCTL: {
        HWND to;
        if (LOWORD(lp))
            to = reinterpret_cast<HWND>(wp);
        else
            to = GetNextDlgTabItem(h, GetFocus(), wp != 0);
        FocusControl(h, to);
        return 0;
    }
    case WM_ACTIVATE:
        // Remember which control had focus when the dialog is deactivated so that WM_SETFOCUS can
        // hand focus back to it.
        if (st && LOWORD(wp) == WA_INACTIVE) {
            HWND f = GetFocus();
            if (f && IsChild(h, f)) st->SavedFocus = f;
        }
        return DefWindowProcW(h, m, wp, lp);
    case WM_SETFOCUS:
        // The saved control is checked to still exist and still be a child before focus returns to
        // it; failing that, focus goes to the first usable tab stop.
        if (st && st->SavedFocus && IsWindow(st->SavedFocus) && IsChild(h, st->SavedFocus)) {
            SetFocus(st->SavedFocus);
        } else if (HWND first = GetNextDlgTabItem(h, /*hCtl=*/nullptr, FALSE)) {
            FocusControl(h, first);
        }
        return 0;
    case WM_SHOWWINDOW:
        // Hiding the dialog (wParam zero) records focus the same way deactivation does.
        if (!wp && st) {
            HWND f = GetFocus();
            if (f && IsChild(h, f)) st->SavedFocus = f;
        }
        return DefWindowProcW(h, m, wp, lp);
    case WM_GETFONT: return st ? reinterpret_cast<LRESULT>(st->Font) : 0;
    case WM_SETFONT:
        if (st) st->Font = reinterpret_cast<HFONT>(wp);
        return 0;
    case WM_NCDESTROY: {
        HFONT f = nullptr;
        if (st) {
            // Only a font created from the template is marked by the window property; the shared
            // default font is never deleted here. The font is deleted after DefWindowProcW, once
            // the window no longer uses it.
            if (GetPropW(h, u"TessaroDlgOwnFont")) f = st->Font;
            FreeState<TDlgState>(h);
        }
        RemovePropW(h, u"TessaroDlgOwnFont");
        LRESULT r = DefWindowProcW(h, m, wp, lp);
        if (f) DeleteObject(f);
        return r;
    }
    default: break;
    }
    return DefWindowProcW(h, m, wp, lp);
}

namespace {

// Window procedure of the "#32770" class; state is created at WM_NCCREATE so every dialog has one
// before its first other message.
LRESULT CALLBACK DialogClassProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NCCREATE && !State<TDlgState>(h)) NewState<TDlgState>(h);
    return DefDlgImpl(h, m, wp, lp);
}

// ---- Templates --------------------------------------------------------------------
struct TReader {
    // Cursor over template bytes; memcpy lets words and dwords be read at any address with no
    // alignment demand, and each read advances P.
    const uint8_t* P;
    WORD Word() {
        WORD w;
        std::memcpy(&w, P, 2);
        P += 2;
        return w;
    }
    DWORD Dword() {
        DWORD d;
        std::memcpy(&d, P, 4);
        P += 4;
        return d;
    }
    // A string, or an ordinal (0xFFFF then the value) returned in Ord.
    std::u16string SzOrOrd(WORD* ord) {
        if (ord) *ord = 0;
        WORD first;
        std::memcpy(&first, P, 2);
        // The ordinal form takes two words, the 0xFFFF marker and the value, and yields an empty
        // string; the string form is read up to and including its zero terminator.
        if (first == 0xFFFF) {
            P += 2;
            WORD v = Word();
            if (ord) *ord = v;
            return {};
        }
        std::u16string s;
        for (;;) {
            WORD c = Word();
            if (!c) break;
            s += static_cast<char16_t>(c);
        }
        return s;
    }
    void AlignDword(const uint8_t* base) {
        std::size_t off = static_cast<std::size_t>(P - base);
        // Pads to the next multiple of 4 from base: an offset of 6 advances 2 bytes, an offset of
        // 8 advances none.
        P += (4 - off % 4) % 4;
    }
};

// Ordinals for the predefined control classes; any other ordinal gives null and CreateFromTemplate
// skips that item.
const char16_t* AtomClass(WORD ord) {
    switch (ord) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    default: return nullptr;
    }
}

// Builds a dialog from an in-memory template: reads the header, makes the font and base units,
// sizes and places the window, creates each item, then sends WM_INITDIALOG and shows the dialog if
// the template asks.
HWND CreateFromTemplate(const DLGTEMPLATE* t, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
    CommctlStartup();
    if (!t) return nullptr;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(t);
    // The extended form starts with version 1 and the signature 0xFFFF.
    WORD ver, sig;
    std::memcpy(&ver, base, 2);
    std::memcpy(&sig, base + 2, 2);
    bool ex = ver == 1 && sig == 0xFFFF;
    TReader r{base};
    DWORD style, exStyle;
    WORD count;
    short tx, ty, tcx, tcy;
    // The two forms store style and extended style in opposite order, and the extended form has 8
    // leading bytes of version, signature and help id.
    if (ex) {
        r.P += 8;  // version, signature, help id
        exStyle = r.Dword();
        style = r.Dword();
    } else {
        style = r.Dword();
        exStyle = r.Dword();
    }
    count = r.Word();
    tx = static_cast<short>(r.Word());
    ty = static_cast<short>(r.Word());
    tcx = static_cast<short>(r.Word());
    tcy = static_cast<short>(r.Word());
    WORD menuOrd = 0, classOrd = 0;
    std::u16string menu = r.SzOrOrd(&menuOrd);
    std::u16string cls = r.SzOrOrd(&classOrd);
    std::u16string title = r.SzOrOrd(nullptr);
    HFONT font = nullptr;
    if (style & DS_SETFONT) {
        WORD pt = r.Word();
        WORD weight = FW_NORMAL;
        BYTE italic = 0, charset = 0;
        if (ex) {
            weight = r.Word();
            italic = *r.P++;
            charset = *r.P++;
        }
        std::u16string face = r.SzOrOrd(nullptr);
        // Converts points to a negative pixel height at 96 pixels per inch, rounded: 9 pt gives
        // (864+36)/72 = 12, so -12; 8 pt gives 11. A zero weight becomes FW_NORMAL.
        font = CreateFontW(-static_cast<int>((pt * 96 + 36) / 72), 0, 0, 0, weight ? weight : FW_NORMAL, italic, 0, 0,
                           charset, 0, 0, 0, 0, face.c_str());
    }
    int bx, by;
    BaseUnits(font, bx, by);
    // Dialog units are quarters of the base width and eighths of the base height, rounded: with bx
    // 6, 100 units give (600+2)/4 = 150 pixels; with by 13, 14 units give (182+4)/8 = 23.
    auto dx = [&](int v) { return (v * bx + 2) / 4; };
    auto dy = [&](int v) { return (v * by + 4) / 8; };
    RECT rc{0, 0, dx(tcx), dy(tcy)};
    // The size in the template is the client area; AdjustWindowRectEx grows it to the outer window
    // size for the frame and caption of winStyle.
    DWORD winStyle = style & ~(WS_VISIBLE | DS_SETFONT);
    AdjustWindowRectEx(&rc, winStyle, FALSE, exStyle);
    int w = rc.right - rc.left, hgt = rc.bottom - rc.top;
    int x, y;
    // Centred dialogs, and dialogs with no owner, start from the primary monitor's work area. With
    // an owner and no DS_CENTERMOUSE, the owner's top-level window rect is used instead, so the
    // dialog is centred over it.
    if (style & (DS_CENTER | DS_CENTERMOUSE) || !owner) {
        RECT area = PrimaryMonitorArea();
        if (owner && !(style & DS_CENTERMOUSE)) GetWindowRect(GetAncestor(owner, GA_ROOT), &area);
        x = (area.left + area.right - w) / 2;
        y = (area.top + area.bottom - hgt) / 2;
        // An ownerless dialog without a centring style keeps the template's position, converted
        // from dialog units and taken as screen coordinates.
        if (!(style & (DS_CENTER | DS_CENTERMOUSE)) && !owner) {
            x = dx(tx);
            y = dy(ty);
        }
    } else {
        // With an owner and no centring style, the template position is relative to the owner's
        // client-area origin on screen.
        POINT o{0, 0};
        ClientToScreen(owner, &o);
        x = o.x + dx(tx);
        y = o.y + dy(ty);
    }
    // Child dialogs are placed in their parent's coordinates, so only top-level ones are kept
    // inside the monitor work area.
    if (!(style & WS_CHILD)) KeepInWorkArea(x, y, w, hgt);
    // A class named by ordinal, or an empty class name, falls back to the dialog class "#32770".
    const char16_t* className = classOrd ? nullptr : (cls.empty() ? u"#32770" : cls.c_str());
    if (!className) className = u"#32770";
    HWND dlg = CreateWindowExW(exStyle, className, title.c_str(), winStyle, x, y, w, hgt, owner, /*hMenu=*/nullptr,
                               /*hInstance=*/nullptr, /*lpParam=*/nullptr);
    if (!dlg) {
        if (font) DeleteObject(font);
        return nullptr;
    }
    auto* st = State<TDlgState>(dlg);
    if (!st) st = NewState<TDlgState>(dlg);
    st->Font = font ? font : DefaultFont();
    // The property marks the font as created here, so WM_NCDESTROY deletes it with the dialog.
    if (font) SetPropW(dlg, u"TessaroDlgOwnFont", reinterpret_cast<HANDLE>(1));
    st->BaseX = bx;
    st->BaseY = by;
    st->Modal = modal;
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    for (WORD i = 0; i < count; ++i) {
        // Each item template starts on a 4-byte boundary measured from the start of the template.
        r.AlignDword(base);
        DLGITEMTEMPLATE it{};
        DWORD id = 0;
        if (ex) {
            r.P += 4;  // help id
            it.dwExtendedStyle = r.Dword();
            it.style = r.Dword();
            it.x = static_cast<short>(r.Word());
            it.y = static_cast<short>(r.Word());
            it.cx = static_cast<short>(r.Word());
            it.cy = static_cast<short>(r.Word());
            id = r.Dword();
        } else {
            // The classic item record is copied whole, so its id field is 16 bits, while the
            // extended form above reads a 32-bit id.
            std::memcpy(&it, r.P, sizeof it);
            r.P += sizeof it;
            id = it.id;
        }
        WORD ord = 0;
        std::u16string icls = r.SzOrOrd(&ord);
        std::u16string ititle = r.SzOrOrd(nullptr);
        // The word before the creation data counts its bytes; the data is passed to the control as
        // its creation parameter, or null when the count is zero.
        WORD extra = r.Word();
        const void* data = extra ? r.P : nullptr;
        r.P += extra;
        const char16_t* cname = ord ? AtomClass(ord) : icls.c_str();
        // Items whose class ordinal is not one of the predefined ones are skipped without failing
        // the dialog.
        if (!cname) continue;
        HWND c = CreateWindowExW(it.dwExtendedStyle | WS_EX_NOPARENTNOTIFY, cname, ititle.c_str(), it.style | WS_CHILD,
                                 dx(it.x), dy(it.y), dx(it.cx), dy(it.cy), dlg,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), /*hInstance=*/nullptr,
                                 const_cast<void*>(data));
        if (!c) {
            // Without DS_NOFAILCREATE, one failed control destroys the whole dialog and the call
            // returns null; with it, the failed item is skipped.
            if (!(style & DS_NOFAILCREATE)) {
                DestroyWindow(dlg);
                return nullptr;
            }
            continue;
        }
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(st->Font), FALSE);
    }
    // The first tab stop is passed to WM_INITDIALOG; a nonzero answer asks the dialog manager to
    // focus it, zero means the procedure set focus itself.
    HWND first = GetNextDlgTabItem(dlg, /*hCtl=*/nullptr, FALSE);
    UpdateDefButton(dlg, /*focus=*/nullptr);
    LRESULT focus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // The procedure may destroy the dialog, or it may call EndDialog, during WM_INITDIALOG; a
    // destroyed dialog yields null.
    if (!IsWindow(dlg)) return nullptr;
    if (focus && first) FocusControl(dlg, first);
    if (style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
    return dlg;
}

}  // namespace

// Pumps messages until *done becomes true or the top window is gone. Each message first goes
// through CallMsgFilterW with the given code, then through IsDialogMessageW when dialogKeys is
// set.
void RunModalLoop(HWND top, const bool* done, int code, bool dialogKeys) {
    FireModalHook(top);
    MSG msg;
    while (!*done && IsWindow(top)) {
        if (!PeekMessageW(&msg, /*hWnd=*/nullptr, 0, 0, PM_REMOVE)) {
            // Waits up to 50 ms for input so that a flag set outside any message is still noticed
            // without spinning.
            MsgWaitForMultipleObjects(0, /*pHandles=*/nullptr, FALSE, 50, QS_ALLINPUT);
            continue;
        }
        if (msg.message == WM_QUIT) {
            // WM_QUIT is posted again so the enclosing message loop also sees it and ends.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (CallMsgFilterW(&msg, code)) continue;
        if (dialogKeys && IsDialogMessageW(top, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Runs a dialog made elsewhere (message boxes, file dialogs) modally.
INT_PTR RunModalDialog(HWND dlg, HWND owner, int code) {
    // Disables the owner's top-level window, shows and activates the dialog, runs the loop, then
    // re-enables the owner, destroys the dialog and returns EndDialog's result. Returns -1 for a
    // window without dialog state.
    auto* st = State<TDlgState>(dlg);
    if (!st) return -1;
    st->Modal = true;
    HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    // The owner is re-enabled afterwards only if this call disabled it, so an owner that was
    // already disabled stays disabled.
    bool reenable = root && IsWindowEnabled(root);
    if (reenable) EnableWindow(root, FALSE);
    ShowWindow(dlg, SW_SHOW);
    SetActiveWindow(dlg);
    if (!GetFocus() || !IsChild(dlg, GetFocus())) {
        if (HWND first = GetNextDlgTabItem(dlg, /*hCtl=*/nullptr, FALSE)) FocusControl(dlg, first);
    }
    RedrawWindow(dlg, /*lprcUpdate=*/nullptr, /*hrgnUpdate=*/nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RunModalLoop(dlg, &st->Ended, code, /*DialogKeys=*/true);
    // A dialog destroyed during the loop, without EndDialog's result still readable, reports
    // IDCANCEL.
    INT_PTR result = IsWindow(dlg) && State<TDlgState>(dlg) ? State<TDlgState>(dlg)->Result : IDCANCEL;
    // The owner is re-enabled before the dialog is destroyed and then activated, because a
    // disabled window cannot take activation.
    if (reenable && IsWindow(root)) EnableWindow(root, TRUE);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (root && IsWindow(root)) SetActiveWindow(root);
    return result;
}

// A dialog window without a template (message boxes, file dialogs): the
// dialog manager applies; Proc is its dialog procedure.
HWND CreateDialogWindow(DWORD style, DWORD exStyle, const std::u16string& title, int clientW, int clientH, HWND owner,
                        DLGPROC proc) {
    CommctlStartup();
    RECT rc{0, 0, clientW, clientH};
    AdjustWindowRectEx(&rc, style, FALSE, exStyle);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    RECT area = PrimaryMonitorArea();
    if (owner) GetWindowRect(GetAncestor(owner, GA_ROOT), &area);
    int x = (area.left + area.right - w) / 2, y = (area.top + area.bottom - h) / 2;
    KeepInWorkArea(x, y, w, h);
    HWND dlg = CreateWindowExW(exStyle, u"#32770", title.c_str(), style & ~WS_VISIBLE, x, y, w, h, owner,
                               /*hMenu=*/nullptr, /*hInstance=*/nullptr, /*lpParam=*/nullptr);
    if (!dlg) return nullptr;
    auto* st = State<TDlgState>(dlg);
    if (!st) st = NewState<TDlgState>(dlg);
    st->Font = DefaultFont();
    // Base units come from the default font so MapDialogRect works on these dialogs as it does on
    // template dialogs.
    BaseUnits(st->Font, st->BaseX, st->BaseY);
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    return dlg;
}

// Registers the shared dialog class; CS_SAVEBITS, the arrow cursor and the extra window bytes hold
// for each "#32770" window.
void RegisterDialogClasses() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = DialogClassProc;
    wc.cbWndExtra = kDlgExtra;
    wc.hCursor = LoadCursorA(/*hInstance=*/nullptr, IDC_ARROW);
    wc.lpszClassName = u"#32770";
    RegisterClassExW(&wc);
}

}  // namespace cc

using namespace cc;

// Both character sets use the same default handling; the procedure receives the message unchanged.
LRESULT DefDlgProcW(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefDlgImpl(h, m, wp, lp); }
LRESULT DefDlgProcA(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefDlgImpl(h, m, wp, lp); }

HWND CreateDialogIndirectParamW(HINSTANCE, const DLGTEMPLATE* t, HWND owner, DLGPROC proc, LPARAM param) {
    return CreateFromTemplate(t, owner, proc, param, /*modal=*/false);
}
HWND CreateDialogIndirectParamA(HINSTANCE i, const DLGTEMPLATE* t, HWND owner, DLGPROC proc, LPARAM param) {
    return CreateDialogIndirectParamW(i, t, owner, proc, param);
}

// Returns -1 for a missing template or a failed creation; otherwise the value passed to EndDialog.
INT_PTR DialogBoxIndirectParamW(HINSTANCE, const DLGTEMPLATE* t, HWND owner, DLGPROC proc, LPARAM param) {
    if (!t) return -1;
    // Shown by the modal loop, not by the template's WS_VISIBLE.
    std::vector<uint8_t> copy;
    HWND dlg = CreateFromTemplate(t, owner, proc, param, /*modal=*/true);
    if (!dlg) return -1;
    auto* st = State<TDlgState>(dlg);
    // EndDialog called during WM_INITDIALOG ends the dialog before the modal loop ever starts; the
    // result is returned directly.
    if (st && st->Ended) {
        INT_PTR r = st->Result;
        DestroyWindow(dlg);
        return r;
    }
    return RunModalDialog(dlg, owner, MSGF_DIALOGBOX);
}
INT_PTR DialogBoxIndirectParamA(HINSTANCE i, const DLGTEMPLATE* t, HWND owner, DLGPROC proc, LPARAM param) {
    return DialogBoxIndirectParamW(i, t, owner, proc, param);
}

// Only records the result; the modal loop notices Ended and destroys the window. A modeless dialog
// is hidden rather than destroyed.
BOOL EndDialog(HWND h, INT_PTR result) {
    auto* st = State<TDlgState>(h);
    if (!st) return FALSE;
    st->Ended = true;
    st->Result = result;
    if (!st->Modal) ShowWindow(h, SW_HIDE);
    return TRUE;
}

// Collects the direct children that are usable tab stops in z-order and returns the one after or
// before ctl, wrapping at either end; null if there are none.
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL prev) {
    std::vector<HWND> items;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if ((Style(c) & WS_TABSTOP) && Usable(c)) items.push_back(c);
    if (items.empty()) return nullptr;
    // A control inside a child of the dialog counts as that child.
    while (ctl && GetParent(ctl) && GetParent(ctl) != dlg) ctl = GetParent(ctl);
    auto it = std::find(items.begin(), items.end(), ctl);
    if (it == items.end()) {
        // A control that is no tab stop (a label whose mnemonic names the
        // control after it): the nearest tab stop after it, or before it.
        const UINT step = prev ? GW_HWNDPREV : GW_HWNDNEXT;
        // The search starts at ctl's z-order neighbour and goes in the requested direction; with a
        // null ctl or no later tab stop it wraps to the last or the first item.
        for (HWND c = ctl ? GetWindow(ctl, step) : nullptr; c; c = GetWindow(c, step))
            if (std::find(items.begin(), items.end(), c) != items.end()) return c;
        return prev ? items.back() : items.front();
    }
    std::size_t i = static_cast<std::size_t>(it - items.begin());
    std::size_t n = items.size();
    // Wrapping example: with 4 items and ctl at index 0, stepping back gives (0+4-1)%4 = 3, the
    // last.
    return items[prev ? (i + n - 1) % n : (i + 1) % n];
}

// Arrow-key movement inside a group of controls; a null control, or one not directly in the
// dialog, falls back to tab order.
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL prev) {
    if (!ctl || GetParent(ctl) != dlg) return GetNextDlgTabItem(dlg, ctl, prev);
    // The group: from the last WS_GROUP at or before ctl up to the next WS_GROUP.
    HWND start = ctl;
    // Walk back to the control that starts the group, the nearest one at or before ctl with
    // WS_GROUP, or the first child if there is none.
    while (!(Style(start) & WS_GROUP)) {
        HWND p = GetWindow(start, GW_HWNDPREV);
        if (!p) break;
        start = p;
    }
    std::vector<HWND> group;
    for (HWND c = start; c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (c != start && (Style(c) & WS_GROUP)) break;
        group.push_back(c);
    }
    auto it = std::find(group.begin(), group.end(), ctl);
    std::size_t n = group.size(), i = static_cast<std::size_t>(it - group.begin());
    for (std::size_t k = 1; k <= n; ++k) {
        // Cycles through the group, skipping unusable controls: with 3 members and ctl at index 0,
        // stepping back with k = 1 gives (0+6-1)%3 = 2. If no other member is usable, k reaches n
        // and ctl itself is returned.
        HWND c = group[prev ? (i + n * 2 - k) % n : (i + k) % n];
        if (Usable(c)) return c;
    }
    return ctl;
}

// Finds the first single '&' in the text and compares the next character with c, ignoring case;
// "&&" is a literal ampersand and is skipped.
static bool MnemonicMatches(const std::u16string& t, char16_t c) {
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != u'&') continue;
        // Example: in "Save && &Exit" the pair "&&" is stepped over and "&E" then matches 'e'.
        if (t[i + 1] == u'&') {
            ++i;
            continue;
        }
        return LowCase(t[i + 1]) == LowCase(c);
    }
    return false;
}

// Returns FALSE only for messages outside the dialog; every other message is handled here, either
// as navigation or by being translated and dispatched, so the result is then TRUE.
BOOL IsDialogMessageW(HWND dlg, LPMSG msg) {
    if (!dlg || !msg || !IsWindow(dlg)) return FALSE;
    if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
    HWND target = msg->hwnd;
    if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR || msg->message == WM_SYSCHAR) {
        LRESULT code = SendMessageW(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        // A control whose dialog code asks for this exact message gets it unchanged and the dialog
        // manager does nothing else.
        if (code & DLGC_WANTMESSAGE) {
            TranslateMessage(msg);
            DispatchMessageW(msg);
            return TRUE;
        }
        if (msg->message == WM_KEYDOWN) {
            bool shift = GetKeyState(VK_SHIFT) < 0;
            switch (msg->wParam) {
            case VK_TAB:
                // Controls that report wanting Tab or arrows keep those keys; the key then falls
                // through to normal dispatch.
                if (code & DLGC_WANTTAB) break;
                FocusControl(dlg, GetNextDlgTabItem(dlg, GetFocus(), shift));
                return TRUE;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN: {
                if (code & DLGC_WANTARROWS) break;
                HWND next = GetNextDlgGroupItem(dlg, GetFocus(), msg->wParam == VK_LEFT || msg->wParam == VK_UP);
                if (next) {
                    FocusControl(dlg, next);
                    // Moving onto a radio button with the arrows also clicks it, so the selection
                    // follows focus.
                    if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
                }
                return TRUE;
            }
            case VK_RETURN: {
                HWND f = GetFocus();
                HWND btn = nullptr;
                int id;
                // A focused push button takes Enter itself; otherwise the dialog's default id is
                // used, or IDOK when DM_GETDEFID reports none.
                if (f && IsChild(dlg, f) && IsPushButton(f)) {
                    btn = f;
                    id = GetDlgCtrlID(f);
                } else {
                    LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
                    id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                    btn = GetDlgItem(dlg, id);
                }
                // A missing button still sends the command with a null control handle; a disabled
                // button swallows Enter.
                if (!btn || IsWindowEnabled(btn))
                    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(btn));
                return TRUE;
            }
            case VK_ESCAPE: {
                HWND cancel = GetDlgItem(dlg, IDCANCEL);
                if (!cancel || IsWindowEnabled(cancel))
                    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
                return TRUE;
            }
            default: break;
            }
        } else {
            char16_t c = static_cast<char16_t>(msg->wParam);
            if (c == u'\t' || c == u'\r' || c == 27) {
                // Tab and Escape characters are always swallowed, since their key-down already
                // acted; Return passes only to controls that want characters or all keys.
                if (!(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) || c != u'\r') return TRUE;
            }
            bool alt = msg->message == WM_SYSCHAR;
            if (alt || !(code & DLGC_WANTCHARS)) {
                // Only direct children are searched for a mnemonic, in z-order, and the first
                // usable match wins.
                for (HWND ctl = GetWindow(dlg, GW_CHILD); ctl; ctl = GetWindow(ctl, GW_HWNDNEXT)) {
                    if (!Usable(ctl)) continue;
                    LRESULT cc2 = SendMessageW(ctl, WM_GETDLGCODE, 0, 0);
                    if (!MnemonicMatches(TextOf(ctl), c)) continue;
                    // A static label with a mnemonic moves focus to the next tab stop after it; a
                    // button is focused and clicked; any other control is only focused.
                    if (cc2 & DLGC_STATIC) {
                        FocusControl(dlg, GetNextDlgTabItem(dlg, ctl, FALSE));
                    } else if (cc2 & DLGC_BUTTON) {
                        FocusControl(dlg, ctl);
                        SendMessageW(ctl, BM_CLICK, 0, 0);
                    } else {
                        FocusControl(dlg, ctl);
                    }
                    return TRUE;
                }
                // An Alt+key with no matching mnemonic is consumed; a plain character without a
                // match goes on to the focused control.
                if (alt) return TRUE;
            }
        }
    }
    // All other messages that belong to the dialog are translated and dispatched here.
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}
BOOL IsDialogMessageA(HWND dlg, LPMSG msg) { return IsDialogMessageW(dlg, msg); }

BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR s) { return SetWindowTextA(GetDlgItem(dlg, id), s); }
BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR s) { return SetWindowTextW(GetDlgItem(dlg, id), s); }
UINT GetDlgItemTextA(HWND dlg, int id, LPSTR s, int max) {
    // The buffer is emptied first so a missing item leaves an empty string; a negative count from
    // the window is reported as 0.
    if (s && max > 0) s[0] = 0;
    return static_cast<UINT>(std::max(0, GetWindowTextA(GetDlgItem(dlg, id), s, max)));
}
UINT GetDlgItemTextW(HWND dlg, int id, LPWSTR s, int max) {
    if (s && max > 0) s[0] = 0;
    return static_cast<UINT>(std::max(0, GetWindowTextW(GetDlgItem(dlg, id), s, max)));
}
BOOL SetDlgItemInt(HWND dlg, int id, UINT v, BOOL isSigned) {
    // With isSigned, the value is printed as an int, so 0xFFFFFFFF shows as "-1".
    std::string s = isSigned ? std::to_string(static_cast<int>(v)) : std::to_string(v);
    return SetDlgItemTextA(dlg, id, s.c_str());
}
// Accepts optional spaces, a '-' only when signed, digits, and trailing spaces; anything else sets
// *ok to FALSE and returns 0.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL isSigned) {
    char buf[64] = {};
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    const char* p = buf;
    while (*p == ' ') ++p;
    bool neg = false;
    if (isSigned && *p == '-') {
        neg = true;
        ++p;
    }
    if (*p < '0' || *p > '9') {
        if (ok) *ok = FALSE;
        return 0;
    }
    unsigned long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<unsigned>(*p++ - '0');
        // Stops as soon as the value passes 32 bits, so long digit strings cannot overflow the
        // 64-bit accumulator.
        if (v > 0xFFFFFFFFull) {
            if (ok) *ok = FALSE;
            return 0;
        }
    }
    while (*p == ' ') ++p;
    // Signed values may reach 2147483648 only when negative: "-2147483648" passes and returns
    // 0x80000000, while "2147483648" fails.
    bool good = *p == 0 && (!isSigned || v <= (neg ? 0x80000000ull : 0x7FFFFFFFull));
    if (ok) *ok = good;
    if (!good) return 0;
    return neg ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}
LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT m, WPARAM wp, LPARAM lp) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessageA(c, m, wp, lp) : 0;
}
LRESULT SendDlgItemMessageW(HWND dlg, int id, UINT m, WPARAM wp, LPARAM lp) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessageW(c, m, wp, lp) : 0;
}
BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) return FALSE;
    SendMessageW(c, BM_SETCHECK, check, 0);
    return TRUE;
}
UINT IsDlgButtonChecked(HWND dlg, int id) {
    HWND c = GetDlgItem(dlg, id);
    return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}
// Every existing id from first to last is set, checked only when it equals check; ids with no
// control are skipped and the result is TRUE regardless.
BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
    for (int id = first; id <= last; ++id)
        if (HWND c = GetDlgItem(dlg, id)) SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}
// Uses the same rounding as template creation, a quarter of BaseX per horizontal unit and an
// eighth of BaseY per vertical unit.
BOOL MapDialogRect(HWND dlg, LPRECT r) {
    auto* st = State<TDlgState>(dlg);
    if (!st || !r) return FALSE;
    r->left = (r->left * st->BaseX + 2) / 4;
    r->right = (r->right * st->BaseX + 2) / 4;
    r->top = (r->top * st->BaseY + 4) / 8;
    r->bottom = (r->bottom * st->BaseY + 4) / 8;
    return TRUE;
}
// Base units of the default font, width in the low word and height in the high word.
LONG GetDialogBaseUnits() {
    int bx, by;
    BaseUnits(/*font=*/nullptr, bx, by);
    return static_cast<LONG>(MAKELONG(static_cast<WORD>(bx), static_cast<WORD>(by)));
}
