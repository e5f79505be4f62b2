// Shared helpers and the start-up of the control classes.
#include <mutex>
#include <set>

#include "platform/commctl/cc_internal.h"

namespace cc {

// The control procedures are Unicode procedures: the window layer converts the
// text of an A call (or of an A subclass passing a message on) before it
// reaches them.
std::u16string StringArg(HWND, LPARAM l) {
    // A zero lParam gives an empty string; otherwise lParam is read as a NUL-terminated UTF-16
    // string. The window handle is not used.
    if (!l) return {};
    return std::u16string(reinterpret_cast<LPCWSTR>(l));
}

// The result is the number of units written, without the NUL. A null buffer or a max of zero or
// less writes nothing and returns 0.
int CopyW(const std::u16string& s, LPWSTR buf, int max) {
    if (!buf || max <= 0) return 0;
    int n = static_cast<int>(std::min<std::size_t>(s.size(), static_cast<std::size_t>(max - 1)));
    // When the cut falls just after a high surrogate, that unit is dropped so no lone half of a
    // pair is written. Example: "a" plus one surrogate pair (3 units) with max 3 gives n=2; s[1]
    // is a high surrogate, so n becomes 1 and the buffer holds "a". When the whole string fits, n
    // equals s.size() and nothing is dropped.
    if (n > 0 && n < static_cast<int>(s.size()) && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
    std::memcpy(buf, s.data(), static_cast<std::size_t>(n) * 2);
    buf[n] = 0;
    return n;
}

int CopyA(const std::string& s, LPSTR buf, int max) {
    if (!buf || max <= 0) return 0;
    // Example for the loop below: "a" followed by a two-byte character (3 bytes) with max 3 gives
    // n=2. s[2] is a continuation byte, so n drops to 1 and only "a" is copied.
    int n = static_cast<int>(std::min<std::size_t>(s.size(), static_cast<std::size_t>(max - 1)));
    // Never split a UTF-8 sequence.
    while (n > 0 && n < static_cast<int>(s.size()) && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buf, s.data(), static_cast<std::size_t>(n));
    buf[n] = 0;
    return n;
}

// A null buffer returns -1, which callers can tell apart from 0 units copied. The text is always
// written as UTF-16.
LRESULT CopyStringOut(HWND, const std::u16string& s, LPARAM buf, int max) {
    if (!buf) return -1;
    return CopyW(s, reinterpret_cast<LPWSTR>(buf), max);
}

// The length counts UTF-16 units and leaves out the NUL.
LRESULT StringLength(HWND, const std::u16string& s) { return static_cast<LRESULT>(s.size()); }

// The property names under which each window keeps its state pointer and its font handle.
static const char16_t kStateProp[] = u"TessaroCtlState";
static const char16_t kFontProp[] = u"TessaroCtlFont";

void* GetState(HWND h) { return GetPropW(h, kStateProp); }
// Passing null removes the property, so GetState returns null afterwards. FreeState relies on this
// after it deletes the object.
void SetState(HWND h, void* p) {
    if (p)
        SetPropW(h, kStateProp, p);
    else
        RemovePropW(h, kStateProp);
}

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); }
int CtlId(HWND h) { return static_cast<int>(GetWindowLongPtrW(h, GWLP_ID)); }
HWND Parent(HWND h) {
    HWND p = GetParent(h);
    return p;
}

// The control ID goes in the low word of wParam and the code in the high word. IDs are cut to 16
// bits. A window with no parent sends nothing.
void NotifyCommand(HWND h, WORD code) {
    HWND p = Parent(h);
    if (!p) return;
    SendMessageW(p, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(CtlId(h)), code), reinterpret_cast<LPARAM>(h));
}

// The header is filled before the parent is checked, so the caller's hdr is complete even when the
// result is 0 for a parentless window.
LRESULT NotifyParent(HWND h, NMHDR& hdr, UINT code) {
    hdr.hwndFrom = h;
    hdr.idFrom = static_cast<UINT_PTR>(CtlId(h));
    hdr.code = code;
    HWND p = Parent(h);
    if (!p) return 0;
    return SendMessageW(p, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

// When the parent has no handler or returns no brush, system colours are used instead. Edit and
// list-box messages get window colours; every other message gets button-face colours. The fallback
// brush comes from GetSysColorBrush, so it must not be deleted.
HBRUSH CtlColor(HWND h, HDC dc, UINT msg) {
    HWND p = Parent(h);
    HBRUSH b = nullptr;
    if (p) b = reinterpret_cast<HBRUSH>(SendMessageW(p, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
    if (!b) {
        bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
        SetTextColor(dc, Sys(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
        SetBkColor(dc, Sys(window ? COLOR_WINDOW : COLOR_BTNFACE));
        b = GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE);
    }
    return b;
}

HFONT DefaultFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
// Only the handle is stored; it is neither copied nor deleted here. A window with no stored font
// reports DEFAULT_GUI_FONT.
HFONT FontOf(HWND h) {
    HANDLE f = GetPropW(h, kFontProp);
    return f ? static_cast<HFONT>(f) : DefaultFont();
}
void SetFontOf(HWND h, HFONT font) {
    if (font)
        SetPropW(h, kFontProp, font);
    else
        RemovePropW(h, kFontProp);
}

// The buffer holds one extra unit for the NUL. The string is then cut to the count actually read,
// which may be shorter than the reported length; a negative count gives an empty string.
std::u16string TextOf(HWND h) {
    int n = GetWindowTextLengthW(h);
    std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
    int got = GetWindowTextW(h, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(std::max(got, 0)));
    return s;
}

int TextHeight(HDC dc) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    return tm.tmHeight;
}

int TextWidth(HDC dc, const std::u16string& s) {
    SIZE sz{};
    GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz);
    return sz.cx;
}

// A brush is created and deleted on each call, so the DC never keeps it selected.
void FillSolid(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

RECT ClientRect(HWND h) {
    RECT r{};
    GetClientRect(h, &r);
    return r;
}

// Example: Top=10 and PerPage=5 with SB_PAGEDOWN give NewTop=15. SB_BOTTOM gives Count, which the
// caller must clamp. The thumb position is read as a signed 16-bit value. Any other request, such
// as SB_ENDSCROLL, returns false and leaves NewTop unchanged.
bool TopFromScrollRequest(WPARAM wp, int Top, int PerPage, int Count, int& NewTop) {
    switch (LOWORD(wp)) {
    case SB_LINEUP: NewTop = Top - 1; return true;
    case SB_LINEDOWN: NewTop = Top + 1; return true;
    case SB_PAGEUP: NewTop = Top - PerPage; return true;
    case SB_PAGEDOWN: NewTop = Top + PerPage; return true;
    case SB_TOP: NewTop = 0; return true;
    case SB_BOTTOM: NewTop = Count; return true;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: NewTop = static_cast<short>(HIWORD(wp)); return true;
    default: return false;
    }
}

void PaintWith(HWND h, void (*paint)(HWND, HDC)) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, dc);
    EndPaint(h, &ps);
}

// The casts to short keep negative coordinates, so a low word of 0xFFFF becomes -1 rather than
// 65535.
POINT PointOf(LPARAM l) {
    return POINT{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
}

// r is taken by value, so any change DrawTextW makes to the rectangle never reaches the caller.
void Text(HDC dc, const std::u16string& s, RECT r, UINT fmt) {
    DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, fmt);
}

// A class brush given as colour index + 1 is the Win32 way of naming a system colour; a negative
// brushSysColor means no background brush. With no cursor given, the arrow is used. The result of
// RegisterClassExW is not checked.
void RegisterCtlClass(const char16_t* name, WNDPROC proc, UINT style, HCURSOR cursor, int brushSysColor) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.hCursor = cursor ? cursor : LoadCursorA(/*hInstance=*/nullptr, IDC_ARROW);
    wc.hbrBackground =
        brushSysColor >= 0 ? reinterpret_cast<HBRUSH>(static_cast<intptr_t>(brushSysColor + 1)) : nullptr;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

// One pixel high; x2 is exclusive.
void HLine(HDC dc, int x1, int x2, int y, COLORREF c) {
    RECT r{x1, y, x2, y + 1};
    FillSolid(dc, r, c);
}
void VLine(HDC dc, int x, int y1, int y2, COLORREF c) {
    RECT r{x, y1, x + 1, y2};
    FillSolid(dc, r, c);
}

void DrawCheckMark(HDC dc, const RECT& r, COLORREF c) {
    // A 7x7 tick centred in r, three pixels thick.
    int x = (r.left + r.right) / 2 - 3, y = (r.top + r.bottom) / 2 - 3;
    // Each column is 3 pixels tall. The tops of columns 0-2 step down (y+2, y+3, y+4) and those of
    // columns 3-6 step up (y+3 to y), so the lowest point is column 2.
    for (int i = 0; i < 7; ++i) {
        int yy = i < 3 ? y + 2 + i : y + 4 - (i - 2);
        RECT p{x + i, yy, x + i + 1, yy + 3};
        FillSolid(dc, p, c);
    }
}

void DrawArrow(HDC dc, const RECT& r, int dir, COLORREF c) {
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Four rows or columns step by one pixel. For dir 0, row i is 2i+1 pixels wide at cy-2+i, so
    // the tip sits at cy-2 and the base, 7 pixels wide, at cy+1. dir 1 narrows from 7 to 1. Any
    // dir other than 0-2 draws a right arrow.
    for (int i = 0; i < 4; ++i) {
        switch (dir) {
        case 0: HLine(dc, cx - i, cx + i + 1, cy - 2 + i, c); break;
        case 1: HLine(dc, cx - 3 + i, cx + 4 - i, cy - 1 + i, c); break;
        case 2: VLine(dc, cx - 2 + i, cy - i, cy + i + 1, c); break;
        default: VLine(dc, cx - 1 + i, cy - 3 + i, cy + 4 - i, c); break;
        }
    }
}

// Kind 0 draws nothing. MB_ICONHAND draws a red disc, MB_ICONEXCLAMATION a yellow triangle with
// black ink, and every other kind a blue disc. The pen and brush are deselected before they are
// deleted, so the DC keeps none of them.
void DrawMessageIcon(HDC dc, int x, int y, UINT kind) {
    if (!kind) return;
    COLORREF fill = kind == MB_ICONHAND ? RGB(224, 0, 0) : kind == MB_ICONEXCLAMATION ? RGB(255, 224, 0) : RGB(0, 64, 224);
    COLORREF ink = kind == MB_ICONEXCLAMATION ? RGB(0, 0, 0) : RGB(255, 255, 255);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HBRUSH br = CreateSolidBrush(fill);
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, br);
    if (kind == MB_ICONEXCLAMATION) {
        POINT pts[3] = {{x + 16, y + 1}, {x + 31, y + 30}, {x + 1, y + 30}};
        Polygon(dc, pts, 3);
    } else {
        Ellipse(dc, x + 1, y + 1, x + 31, y + 31);
    }
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
    DeleteObject(br);
    const char16_t* glyph = kind == MB_ICONHAND ? u"X" : kind == MB_ICONQUESTION ? u"?" : kind == MB_ICONEXCLAMATION ? u"!" : u"i";
    // A negative height asks for a character height of 20 pixels.
    HFONT f = CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
    HGDIOBJ of = SelectObject(dc, f);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, ink);
    // The exclamation glyph rect starts 6 pixels lower, which places the mark in the wider lower
    // part of the triangle.
    RECT r{x, y + (kind == MB_ICONEXCLAMATION ? 6 : 1), x + 32, y + 32};
    DrawTextW(dc, glyph, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, of);
    DeleteObject(f);
}

// The icon is matched by comparing handles with the shared icons that LoadIconA returns for a null
// instance. IDI_APPLICATION is drawn as a small window: a body, a frame and a caption bar.
bool DrawStandardIcon(HDC dc, int x, int y, HICON icon) {
    if (!icon) return false;
    struct {
        LPCSTR Id;
        UINT Kind;
    } table[] = {{IDI_HAND, MB_ICONHAND}, {IDI_QUESTION, MB_ICONQUESTION}, {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                 {IDI_ASTERISK, MB_ICONASTERISK}};
    for (auto& e : table)
        if (LoadIconA(/*hInstance=*/nullptr, e.Id) == icon) {
            DrawMessageIcon(dc, x, y, e.Kind);
            return true;
        }
    if (LoadIconA(/*hInstance=*/nullptr, IDI_APPLICATION) == icon) {
        RECT r{x + 2, y + 4, x + 30, y + 28};
        FillSolid(dc, r, Sys(COLOR_WINDOW));
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        RECT cap{x + 3, y + 5, x + 29, y + 9};
        FillSolid(dc, cap, Sys(COLOR_ACTIVECAPTION));
        return true;
    }
    return false;
}

// The shared standard icons get the pictures message boxes show, so that
// DrawIconEx, image lists and pictures holding them draw them too.
void PaintStandardIcons() {
    const LPCSTR ids[] = {IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK, IDI_APPLICATION};
    constexpr int kSize = 32;
    constexpr uint32_t kKey = 0xFF00FF;
    for (LPCSTR id : ids) {
        HICON icon = LoadIconA(/*hInstance=*/nullptr, id);
        if (!icon) continue;
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = kSize;
        // A negative height makes a top-down DIB, so row 0 of bits is the top of the icon.
        bi.bmiHeader.biHeight = -kSize;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, /*Section=*/nullptr, 0);
        if (!bmp || !bits) {
            DeleteDC(dc);
            continue;
        }
        HGDIOBJ old = SelectObject(dc, bmp);
        FillSolid(dc, RECT{0, 0, kSize, kSize}, RGB(255, 0, 255));
        bool drawn = DrawStandardIcon(dc, 0, 0, icon);
        // Pending GDI drawing must reach the bits before they are read.
        GdiFlush();
        if (drawn) {
            std::vector<uint32_t> px(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + kSize * kSize);
            // Pixels still magenta become fully transparent, and all others get full alpha.
            // Magenta has equal red and blue, so kKey matches it in the DIB's byte order too.
            for (auto& p : px) p = (p & 0xFFFFFF) == kKey ? 0 : (p | 0xFF000000u);
            WinSetIconPixels(icon, px.data(), kSize, kSize);
        }
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
}

}  // namespace cc

// Makes CommctlStartup register classes only once, until CommctlShutdown clears it.
static bool gStarted = false;

void CommctlStartup() {
    static std::mutex m;
    // The mutex makes concurrent first calls register the classes just once.
    std::lock_guard<std::mutex> lk(m);
    if (gStarted) return;
    gStarted = true;
    cc::RegisterButtonClasses();
    cc::RegisterListClasses();
    cc::RegisterMenuClasses();
    cc::RegisterDialogClasses();
    cc::RegisterCommonClasses();
    cc::RegisterListViewClasses();
    WinSetStandardIconPainter(&cc::PaintStandardIcons);
}

void CommctlShutdown() {
    static const char16_t* names[] = {u"Button",          u"Static",           u"Edit",
                                      u"ListBox",         u"ComboBox",         u"ComboLBox",
                                      u"ScrollBar",       u"SysListView32",    u"SysHeader32",
                                      u"msctls_progress32", u"msctls_trackbar32", u"msctls_statusbar32",
                                      u"msctls_updown32", u"SysTabControl32",  u"SysDateTimePick32",
                                      u"#32768",          u"#32770"};
    // Unregisters each class name with a null instance, so a later CommctlStartup registers them
    // all again.
    for (auto* n : names) UnregisterClassW(n, /*hInstance=*/nullptr);
    gStarted = false;
}

void InitCommonControls() { CommctlStartup(); }

namespace {
std::mutex FlatSBLock;
std::set<HWND>& FlatSBWindows() {
    static std::set<HWND> W;
    return W;
}
}  // namespace

// A handle that is not a window returns FALSE. Adding a window twice keeps a single entry.
BOOL InitializeFlatSB(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    std::lock_guard<std::mutex> L(FlatSBLock);
    FlatSBWindows().insert(hwnd);
    return TRUE;
}

LONG UninitializeFlatSB(HWND hwnd) {
    std::lock_guard<std::mutex> L(FlatSBLock);
    // Returns 0 when the window was recorded and 1 when it was not.
    return FlatSBWindows().erase(hwnd) ? 0 : 1;
}

bool FlatSBInitialized(HWND hwnd) {
    std::lock_guard<std::mutex> L(FlatSBLock);
    return FlatSBWindows().count(hwnd) != 0;
}
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* p) {
    // dwSize must match exactly. dwICC is not read, and every class group is registered whatever
    // it asks for.
    if (!p || p->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    CommctlStartup();
    return TRUE;
}
