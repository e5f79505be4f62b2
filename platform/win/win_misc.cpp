// Atoms, registered messages and clipboard formats, the in-process clipboard,
// system metrics and colours, and small odds and ends.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/screen/headless.h"
#include "platform/system/process.h"
#include "platform/win/win_internal.h"
#include "platform/win/winscreen.h"

using namespace winimpl;

// ---- Atoms ----------------------------------------------------------------
namespace {
// One entry of the atom table. Name keeps the spelling it was first added with, though lookups
// ignore case. Refs counts the adds still to be undone. A Pinned entry is never erased by
// GlobalDeleteAtom, however many deletes it gets.
struct TAtom {
    std::u16string Name;
    int Refs = 0;
    bool Pinned = false;  // registered messages and formats live forever
};
// Built on first use as a function-local static. Each caller in this file holds UserMutex before
// it reads or changes the table.
std::map<ATOM, TAtom>& Atoms() {
    static std::map<ATOM, TAtom> a;
    return a;
}
// String atoms are numbered upward from 0xC000, because numbers below that are integer atoms.
// Numbers are never reused after a delete.
ATOM gNextAtom = 0xC000;

// "#123" names the integer atom 123.
bool IntegerAtomName(const std::u16string& s, ATOM& out) {
    if (s.size() < 2 || s[0] != u'#') return false;
    unsigned v = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9') return false;
        v = v * 10 + (s[i] - u'0');
        if (v >= 0xC000) return false;
    }
    out = static_cast<ATOM>(v);
    return v != 0;
}

// Integer names answer their number without any table entry. Other names are found by a linear,
// case-insensitive scan, and 0 means not found. The caller must hold UserMutex.
ATOM FindAtomKey(const std::u16string& s) {
    ATOM a;
    if (IntegerAtomName(s, a)) return a;
    for (auto& [k, v] : Atoms())
        if (SameNameNoCase(v.Name, s)) return k;
    return 0;
}

// Names that are empty or longer than 255 characters get 0. Integer names are answered without
// being counted. An existing name gains one reference, and pinning sticks once set: an atom added
// normally and later registered stays forever.
ATOM AddAtomKey(const std::u16string& s, bool pin) {
    if (s.empty() || s.size() > 255) return 0;
    Lock lk(UserMutex());
    ATOM a;
    if (IntegerAtomName(s, a)) return a;
    a = FindAtomKey(s);
    if (a) {
        Atoms()[a].Refs++;
        if (pin) Atoms()[a].Pinned = true;
        return a;
    }
    // Once the counter reaches 0xFFFF, no new string atom can be made, and 0xFFFF itself is never
    // handed out.
    if (gNextAtom == 0xFFFF) return 0;
    a = gNextAtom++;
    Atoms()[a] = TAtom{s, 1, pin};
    return a;
}

// A pointer value in the integer-resource range becomes "#n", so that MAKEINTATOM(5) and the
// string "#5" both take the integer path and resolve to atom 5.
std::u16string AtomKeyA(LPCSTR s) {
    if (IS_INTRESOURCE(s)) return u"#" + Utf8ToUtf16(std::to_string(reinterpret_cast<uintptr_t>(s)));
    return WideOf(s);
}
std::u16string AtomKeyW(LPCWSTR s) {
    if (IS_INTRESOURCE(s)) return u"#" + Utf8ToUtf16(std::to_string(reinterpret_cast<uintptr_t>(s)));
    return WideOfW(s);
}

// Any number from 1 to 0xBFFF has the name "#n", even if it was never added. Atom 0 and unknown
// string atoms fail.
bool AtomName(ATOM a, std::u16string& out) {
    Lock lk(UserMutex());
    if (a > 0 && a < 0xC000) {
        out = u"#" + Utf8ToUtf16(std::to_string(a));
        return true;
    }
    auto it = Atoms().find(a);
    if (it == Atoms().end()) return false;
    out = it->second.Name;
    return true;
}
}  // namespace

namespace winimpl {
// Rewrites a name that is registered as a string atom into "#<atom>". With that, a property set by
// name and one set by that atom's number share a key. For example, "Foo" held as atom 0xC001
// becomes "#49153". Names starting with '#', and unknown names, pass through unchanged.
std::u16string PropCanonical(const std::u16string& key) {
    if (key.empty() || key[0] == u'#') return key;
    Lock lk(UserMutex());
    ATOM a = FindAtomKey(key);
    if (a >= 0xC000) return u"#" + Utf8ToUtf16(std::to_string(a));
    return key;
}
}  // namespace winimpl

// Global adds are counted and unpinned, so a matching GlobalDeleteAtom can remove them.
ATOM GlobalAddAtomA(LPCSTR s) { return AddAtomKey(AtomKeyA(s), /*pin=*/false); }
ATOM GlobalAddAtomW(LPCWSTR s) { return AddAtomKey(AtomKeyW(s), /*pin=*/false); }
// Finding does not change the reference count.
ATOM GlobalFindAtomA(LPCSTR s) {
    Lock lk(UserMutex());
    return FindAtomKey(AtomKeyA(s));
}
ATOM GlobalFindAtomW(LPCWSTR s) {
    Lock lk(UserMutex());
    return FindAtomKey(AtomKeyW(s));
}
// Integer atoms and pinned atoms answer 0 and stay as they are. An unknown string atom answers
// itself. Otherwise the count drops, and the entry is erased at zero, so an atom added twice needs
// two deletes.
ATOM GlobalDeleteAtom(ATOM a) {
    Lock lk(UserMutex());
    if (a < 0xC000) return 0;
    auto it = Atoms().find(a);
    if (it == Atoms().end()) return a;  // failure answers the atom itself
    if (it->second.Pinned) return 0;
    if (--it->second.Refs <= 0) Atoms().erase(it);
    return 0;
}
// Answers 0 for an atom with no name; otherwise it answers whatever CopyOut reports for the buffer
// of n characters.
UINT GlobalGetAtomNameW(ATOM a, LPWSTR buf, int n) {
    std::u16string s;
    if (!AtomName(a, s)) return 0;
    return static_cast<UINT>(CopyOut(s, buf, n));
}
UINT GlobalGetAtomNameA(ATOM a, LPSTR buf, int n) {
    std::u16string s;
    if (!AtomName(a, s)) return 0;
    return static_cast<UINT>(CopyOutA(Utf16ToUtf8(s), buf, n));
}
// One process: the local table is the global one.
ATOM AddAtomA(LPCSTR s) { return GlobalAddAtomA(s); }
ATOM AddAtomW(LPCWSTR s) { return GlobalAddAtomW(s); }
ATOM FindAtomA(LPCSTR s) { return GlobalFindAtomA(s); }
ATOM FindAtomW(LPCWSTR s) { return GlobalFindAtomW(s); }
ATOM DeleteAtom(ATOM a) { return GlobalDeleteAtom(a); }
UINT GetAtomNameA(ATOM a, LPSTR b, int n) { return GlobalGetAtomNameA(a, b, n); }
UINT GetAtomNameW(ATOM a, LPWSTR b, int n) { return GlobalGetAtomNameW(a, b, n); }

// Window messages and clipboard formats share the atom table and are pinned. One name therefore
// gives the same number for both kinds and keeps it for the life of the process. A null or empty
// name gives 0.
UINT RegisterWindowMessageA(LPCSTR s) { return s && *s ? AddAtomKey(WideOf(s), /*pin=*/true) : 0; }
UINT RegisterWindowMessageW(LPCWSTR s) { return s && *s ? AddAtomKey(WideOfW(s), /*pin=*/true) : 0; }
UINT RegisterClipboardFormatA(LPCSTR s) { return s && *s ? AddAtomKey(WideOf(s), /*pin=*/true) : 0; }
UINT RegisterClipboardFormatW(LPCWSTR s) { return s && *s ? AddAtomKey(WideOfW(s), /*pin=*/true) : 0; }
// Only numbers from 0xC000 up have names; predefined formats such as CF_TEXT answer 0.
int GetClipboardFormatNameA(UINT f, LPSTR buf, int n) {
    if (f < 0xC000) return 0;
    return static_cast<int>(GlobalGetAtomNameA(static_cast<ATOM>(f), buf, n));
}

// ---- Memory blocks and the clipboard ---------------------------------------
namespace {
// A block's handle is the address of its TBlock, so handles stay distinct while blocks are alive.
struct TBlock {
    std::vector<unsigned char> Data;
};
// Owns every block, keyed by handle; erasing an entry frees its storage.
std::map<HGLOBAL, std::unique_ptr<TBlock>>& Blocks() {
    static std::map<HGLOBAL, std::unique_ptr<TBlock>> b;
    return b;
}
// The single in-process clipboard. Only the thread in OpenedBy may change or read it while Open.
// OpenWindow becomes Owner on EmptyClipboard. Data owns the blocks handed to it and frees them
// when they are replaced or emptied.
struct TClipboard {
    DWORD OpenedBy = 0;
    bool Open = false;
    HWND Owner = nullptr;
    HWND OpenWindow = nullptr;
    bool Changed = false;  // emptied or written since it was opened
    std::map<UINT, HANDLE> Data;
} gClip;
}  // namespace

// The block is zero-filled and at least one byte, so even a zero-size request has a data pointer.
// It is built before the lock is taken, and only its registration happens under the lock.
HGLOBAL WinGlobalAlloc(std::size_t size) {
    auto b = std::make_unique<TBlock>();
    b->Data.assign(std::max<std::size_t>(size, 1), 0);
    Lock lk(UserMutex());
    HGLOBAL h = b.get();
    Blocks()[h] = std::move(b);
    return h;
}
// There is no lock count: this answers the storage address directly, which stays valid until the
// block is freed. An unknown handle gives nullptr.
void* WinGlobalLock(HGLOBAL m) {
    Lock lk(UserMutex());
    auto it = Blocks().find(m);
    return it == Blocks().end() ? nullptr : it->second->Data.data();
}
std::size_t WinGlobalSize(HGLOBAL m) {
    Lock lk(UserMutex());
    auto it = Blocks().find(m);
    return it == Blocks().end() ? 0 : it->second->Data.size();
}
// Freeing an unknown handle does nothing.
void WinGlobalFree(HGLOBAL m) {
    Lock lk(UserMutex());
    Blocks().erase(m);
}

// The screen is asked without the layer's lock: it may wait for another program.
BOOL OpenClipboard(HWND h) {
    // A thread that already holds the clipboard may open it again; this resets Changed without
    // losing data.
    std::string foreign;
    TScreen* screen = ScreenIfOpen();
    const bool desktopOwned = screen && screen->ForeignClipboardText(foreign);
    Lock lk(UserMutex());
    if (gClip.Open && gClip.OpenedBy != GetCurrentThreadId()) return FALSE;
    gClip.Open = true;
    gClip.OpenedBy = GetCurrentThreadId();
    gClip.OpenWindow = h;
    gClip.Changed = false;
    if (desktopOwned) {
        // Another program copied last: its text is the clipboard now.
        for (auto& [f, d] : gClip.Data) Blocks().erase(d);
        gClip.Data.clear();
        gClip.Owner = nullptr;
        if (!foreign.empty()) {
            // Text from outside carries no bytes of a name: what is not UTF-8 is U+FFFD.
            const std::u16string w = Utf8ToUtf16(ValidUtf8(foreign));
            // The lock is released because WinGlobalAlloc and WinGlobalLock take UserMutex
            // themselves. The size counts the terminator: "hi" needs (2+1)*2 = 6 bytes.
            lk.unlock();
            HGLOBAL made = WinGlobalAlloc((w.size() + 1) * 2);
            std::memcpy(WinGlobalLock(made), w.c_str(), (w.size() + 1) * 2);
            lk.lock();
            gClip.Data[CF_UNICODETEXT] = made;
        }
    }
    return TRUE;
}
// Only the opening thread may close. The text is read under the lock, but the screen is told only
// after the lock is released. Unicode text is preferred over CF_TEXT, and a handle counts only if
// it is still a live block.
BOOL CloseClipboard() {
    std::string text;
    bool changed = false, hasText = false;
    {
        Lock lk(UserMutex());
        if (!gClip.Open || gClip.OpenedBy != GetCurrentThreadId()) return FALSE;
        gClip.Open = false;
        changed = gClip.Changed;
        gClip.Changed = false;
        if (changed) {
            auto u = gClip.Data.find(CF_UNICODETEXT);
            auto a = gClip.Data.find(CF_TEXT);
            if (u != gClip.Data.end() && Blocks().count(u->second)) {
                auto& src = Blocks()[u->second]->Data;
                // size/2 drops an odd trailing byte. The string is then cut at the first zero
                // character, so a block larger than its text yields just the text.
                std::u16string w(reinterpret_cast<const char16_t*>(src.data()), src.size() / 2);
                w.resize(WideLen(w.c_str()));
                text = Utf16ToUtf8(w);
                hasText = true;
            } else if (a != gClip.Data.end() && Blocks().count(a->second)) {
                auto& src = Blocks()[a->second]->Data;
                // strnlen bounds the scan by the block size, so a block with no terminator is read
                // only to its end.
                text = ValidUtf8(std::string_view(reinterpret_cast<const char*>(src.data()),
                                                  strnlen(reinterpret_cast<const char*>(src.data()), src.size())));
                hasText = true;
            }
        }
    }
    // Other programs paste what the program copied, as text; anything else
    // the program copies leaves them nothing stale.
    if (changed)
        if (TScreen* screen = ScreenIfOpen()) {
            if (hasText) screen->OfferClipboardText(text);
            else screen->ReleaseClipboard();
        }
    return TRUE;
}
// Frees every stored block and makes the opening window the owner. It marks Changed, so that
// CloseClipboard either offers new text or releases the desktop clipboard.
BOOL EmptyClipboard() {
    Lock lk(UserMutex());
    if (!gClip.Open || gClip.OpenedBy != GetCurrentThreadId()) return FALSE;
    for (auto& [f, d] : gClip.Data) Blocks().erase(d);
    gClip.Data.clear();
    gClip.Owner = gClip.OpenWindow;
    gClip.Changed = true;
    return TRUE;
}
// Format 0 is refused. The clipboard takes ownership of mem, and a previous, different block for
// that format is freed. No EmptyClipboard is required first. A null handle is stored as given and
// later answered as null.
HANDLE SetClipboardData(UINT f, HANDLE mem) {
    Lock lk(UserMutex());
    if (!gClip.Open || gClip.OpenedBy != GetCurrentThreadId() || !f) return nullptr;
    gClip.Changed = true;
    auto it = gClip.Data.find(f);
    if (it != gClip.Data.end() && it->second != mem) Blocks().erase(it->second);
    gClip.Data[f] = mem;
    return mem;
}
// A format that is present is answered directly. Otherwise text is converted between the two
// kinds: CF_TEXT is made as UTF-8 from Unicode text, or the reverse. The converted block is stored
// under the requested format, so later calls answer the same handle, and the block is freed along
// with the rest.
HANDLE GetClipboardData(UINT f) {
    Lock lk(UserMutex());
    if (!gClip.Open || gClip.OpenedBy != GetCurrentThreadId()) return nullptr;
    auto it = gClip.Data.find(f);
    if (it != gClip.Data.end()) return it->second;
    // Text is offered in both kinds, as the old platform converts between them.
    UINT other = f == CF_TEXT ? CF_UNICODETEXT : f == CF_UNICODETEXT ? CF_TEXT : 0;
    auto o = other ? gClip.Data.find(other) : gClip.Data.end();
    if (o == gClip.Data.end() || !Blocks().count(o->second)) return nullptr;
    auto& src = Blocks()[o->second]->Data;
    HGLOBAL made;
    if (f == CF_TEXT) {
        std::u16string w(reinterpret_cast<const char16_t*>(src.data()), src.size() / 2);
        w.resize(WideLen(w.c_str()));
        std::string a = Utf16ToUtf8(w);
        // Only src was read under the lock. It is released for WinGlobalAlloc and taken again
        // before the new block is stored. For example, "hé" becomes the bytes h, C3, A9, 0, which
        // is 4 bytes.
        lk.unlock();
        made = WinGlobalAlloc(a.size() + 1);
        std::memcpy(WinGlobalLock(made), a.c_str(), a.size() + 1);
    } else {
        // Stored CF_TEXT is read up to its first zero byte and decoded as UTF-8.
        std::string a(reinterpret_cast<const char*>(src.data()), strnlen(reinterpret_cast<const char*>(src.data()), src.size()));
        std::u16string w = Utf8ToUtf16(a);
        lk.unlock();
        made = WinGlobalAlloc((w.size() + 1) * 2);
        std::memcpy(WinGlobalLock(made), w.c_str(), (w.size() + 1) * 2);
    }
    lk.lock();
    gClip.Data[f] = made;
    return made;
}
// Needs no open clipboard. Text of the other kind counts as available, since GetClipboardData
// converts it on request.
BOOL IsClipboardFormatAvailable(UINT f) {
    Lock lk(UserMutex());
    if (gClip.Data.count(f)) return TRUE;
    if (f == CF_TEXT) return gClip.Data.count(CF_UNICODETEXT) != 0;
    if (f == CF_UNICODETEXT) return gClip.Data.count(CF_TEXT) != 0;
    return FALSE;
}
// Null after foreign text is adopted; the opening window after EmptyClipboard.
HWND GetClipboardOwner() {
    Lock lk(UserMutex());
    return gClip.Owner;
}

// ---- Metrics and colours --------------------------------------------------
namespace winimpl {

// The real display's size once a screen is open (forms centre on it, windows
// grow to it); the desktop surface's size before.
SIZE ScreenDesktopSize() {
    // A non-positive size from the screen is ignored, and the fixed desktop size is kept.
    SIZE desk{GDI_DESKTOP_WIDTH, GDI_DESKTOP_HEIGHT};
    if (TScreen* s = ScreenIfOpen()) {
        SIZE d = s->DesktopSize();
        if (d.cx > 0 && d.cy > 0) desk = d;
    }
    return desk;
}

// Where windows are maximized: the screen's work area (without the panels
// the desktop keeps), the whole desktop where the screen tells none.
RECT ScreenWorkArea() {
    // An empty or inverted rectangle from the screen falls back to the whole desktop.
    const SIZE desk = ScreenDesktopSize();
    RECT r{0, 0, desk.cx, desk.cy};
    if (TScreen* s = ScreenIfOpen()) {
        RECT w = s->WorkArea();
        if (w.right > w.left && w.bottom > w.top) r = w;
    }
    return r;
}

// The monitors as the screen has them now (one, the desktop, before a screen
// is open), the primary one first.
std::vector<TScreenMonitor> ScreenMonitors() {
    // stable_partition moves the primary monitor to the front but keeps the screen's order among
    // the rest. A monitor handle is therefore only meaningful until the list changes.
    std::vector<TScreenMonitor> all;
    if (TScreen* s = ScreenIfOpen()) all = s->Monitors();
    if (all.empty()) {
        const SIZE desk = ScreenDesktopSize();
        all.push_back(TScreenMonitor{RECT{0, 0, desk.cx, desk.cy}, /*Primary=*/true});
    }
    std::stable_partition(all.begin(), all.end(), [](const TScreenMonitor& m) { return m.Primary; });
    return all;
}

}  // namespace winimpl

// A monitor is its place in the list the screen gives at the time, plus one.
HMONITOR MonitorFromRect(const RECT* lprc, DWORD flags) {
    // A null rectangle gives monitor 1, the primary, unless the flags ask for null.
    const std::vector<TScreenMonitor> all = ScreenMonitors();
    if (!lprc) return flags == MONITOR_DEFAULTTONULL ? nullptr : reinterpret_cast<HMONITOR>(1);
    const RECT r = *lprc;
    // The one holding most of the rectangle, else the nearest or the primary.
    std::size_t best = 0;
    // gap adds the separation on each axis. For monitor {0,0,1920,1080} and rect
    // {2000,100,2100,200}, the area is 0 and the gap is 80+0 = 80.
    long bestArea = 0, bestGap = LONG_MAX;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const RECT& m = all[i].Rect;
        RECT in{};
        const long area = IntersectRect(&in, &r, &m) ? static_cast<long>(in.right - in.left) * (in.bottom - in.top) : 0;
        const long gap = std::max<long>({m.left - r.right, r.left - m.right, 0}) +
                         std::max<long>({m.top - r.bottom, r.top - m.bottom, 0});
        // Gaps only decide between monitors while no overlap has been found; after that, only a
        // strictly larger area wins. Ties keep the earlier monitor, so the primary is favoured.
        if (area > bestArea || (bestArea == 0 && area == 0 && gap < bestGap)) {
            best = i;
            bestArea = area;
            bestGap = gap;
        }
    }
    // Without any overlap, DEFAULTTONEAREST keeps the nearest monitor, DEFAULTTONULL gives null,
    // and any other flag gives the primary.
    if (bestArea == 0 && flags != MONITOR_DEFAULTTONEAREST) {
        if (flags == MONITOR_DEFAULTTONULL) return nullptr;
        best = 0;
    }
    return reinterpret_cast<HMONITOR>(best + 1);
}

HMONITOR MonitorFromWindow(HWND h, DWORD flags) {
    RECT r{};
    // With no window, or no window rectangle, the answer is the primary monitor unless the flags
    // ask for null.
    if (!h || !GetWindowRect(h, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : reinterpret_cast<HMONITOR>(1);
    return MonitorFromRect(&r, flags);
}

RECT WinRectInWorkArea(const RECT& Rect) {
    MONITORINFO m{};
    m.cbSize = sizeof m;
    // The rectangle is moved, never resized. If no monitor info is available, it comes back
    // unchanged.
    if (!GetMonitorInfoW(MonitorFromRect(&Rect, MONITOR_DEFAULTTONEAREST), &m)) return Rect;
    const RECT& a = m.rcWork;
    // Right and bottom edges first, so that a window larger than the area
    // keeps its top-left corner (the caption) on it.
    int x = std::max<int>(a.left, std::min<int>(Rect.left, a.right - W(Rect)));
    int y = std::max<int>(a.top, std::min<int>(Rect.top, a.bottom - H(Rect)));
    return RECT{x, y, x + W(Rect), y + H(Rect)};
}

// Only a changed top-left corner causes a move, and the move keeps the window's size, Z order and
// activation.
void KeepWindowInWorkArea(HWND h) {
    RECT r{};
    if (!GetWindowRect(h, &r)) return;
    const RECT in = WinRectInWorkArea(r);
    if (in.left != r.left || in.top != r.top)
        SetWindowPos(h, /*hWndInsertAfter=*/nullptr, in.left, in.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// On the screen's thread: each top-level window hears of it on its own thread.
void winimpl::PostDisplayChange() {
    // Posting rather than sending lets each window handle the change on its own thread. lParam
    // carries the width in its low word and the height in its high word, each cut to 16 bits by
    // MAKELPARAM.
    const SIZE desk = ScreenDesktopSize();
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
            PostMessageW(h, WM_DISPLAYCHANGE, 32, l);
            return TRUE;
        },
        MAKELPARAM(desk.cx, desk.cy));
}

// The handle is a 1-based index into the current monitor list; 0, an index past the end, or a
// short cbSize fails. Only the MONITORINFO fields are written, so the extra fields of a larger
// structure are left as they were.
BOOL GetMonitorInfoW(HMONITOR m, LPMONITORINFO info) {
    const std::vector<TScreenMonitor> all = ScreenMonitors();
    const auto i = reinterpret_cast<std::uintptr_t>(m);
    if (!info || info->cbSize < sizeof(MONITORINFO) || i < 1 || i > all.size()) return FALSE;
    const TScreenMonitor& mon = all[i - 1];
    info->rcMonitor = mon.Rect;
    // The part of the work area on this monitor; all of it where the work area misses it.
    const RECT work = ScreenWorkArea();
    // The screen gives one work area for the whole desktop; each monitor reports its own part of
    // it.
    if (!IntersectRect(&info->rcWork, &mon.Rect, &work)) info->rcWork = mon.Rect;
    info->dwFlags = mon.Primary ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

// Only the size-dependent metrics ask the screen, and the work area is fetched only for the
// maximized size. Every other index answers a fixed value, and unknown indexes answer 0.
int GetSystemMetrics(int i) {
    const bool sized = i == SM_CXSCREEN || i == SM_CXFULLSCREEN || i == SM_CXVIRTUALSCREEN || i == SM_CYSCREEN ||
                       i == SM_CYVIRTUALSCREEN || i == SM_CYFULLSCREEN || i == SM_CXMAXTRACK ||
                       i == SM_CYMAXTRACK;
    const SIZE desk = sized ? ScreenDesktopSize() : SIZE{GDI_DESKTOP_WIDTH, GDI_DESKTOP_HEIGHT};
    const RECT work = (i == SM_CXMAXIMIZED || i == SM_CYMAXIMIZED) ? ScreenWorkArea() : RECT{};
    switch (i) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXVIRTUALSCREEN: return desk.cx;
    case SM_CYSCREEN: case SM_CYVIRTUALSCREEN: return desk.cy;
    // The full-screen height leaves out one caption height of 19.
    case SM_CYFULLSCREEN: return desk.cy - 19;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 16;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXICONSPACING: case SM_CYICONSPACING: return 75;
    case SM_CYMENU: return 19;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT: return 1;
    case SM_CMONITORS: return static_cast<int>(ScreenMonitors().size());
    case SM_CMOUSEBUTTONS: return 3;
    case SM_CXMIN: case SM_CXMINTRACK: return 112;
    case SM_CYMIN: case SM_CYMINTRACK: return 27;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYSMCAPTION: return 15;
    case SM_CXSMSIZE: return 12;
    case SM_CYSMSIZE: return 14;
    case SM_CXMENUSIZE: case SM_CYMENUSIZE: return 18;
    case SM_CXMINIMIZED: return 160;
    case SM_CYMINIMIZED: return 24;
    case SM_CXMAXTRACK: return desk.cx + 12;
    case SM_CYMAXTRACK: return desk.cy + 12;
    // For example, a 1920x1040 work area gives a maximized size of 1928x1048.
    case SM_CXMAXIMIZED: return work.right - work.left + 8;
    case SM_CYMAXIMIZED: return work.bottom - work.top + 8;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXMENUCHECK: case SM_CYMENUCHECK: return 13;
    case SM_CXFOCUSBORDER: case SM_CYFOCUSBORDER: return 1;
    default: return 0;
    }
}

DWORD GetSysColor(int i) { return GdiClassicSysColor(i); }

// One brush per index from 0 to 30 is made on first request and shared for the life of the
// process. Indexes outside that range give nullptr. The lock keeps two threads from creating the
// same brush.
HBRUSH GetSysColorBrush(int i) {
    static HBRUSH brushes[31] = {};
    if (i < 0 || i > 30) return nullptr;
    Lock lk(UserMutex());
    if (!brushes[i]) brushes[i] = CreateSolidBrush(GetSysColor(i));
    return brushes[i];
}

// ---- Odds and ends --------------------------------------------------------
BOOL MessageBeep(UINT) { return TRUE; }

// Writes to stderr, with no newline added, and only while the environment variable is set.
void OutputDebugStringA(LPCSTR s) {
    if (s && std::getenv("TESSARO_DEBUG")) std::fprintf(stderr, "%s", s);
}
void OutputDebugStringW(LPCWSTR s) {
    // Converted to UTF-8 first, so both forms reach the same output.
    if (s) OutputDebugStringA(Utf16ToUtf8(s, WideLen(s)).c_str());
}

// Copies the window's rectangle out of its top-level window's surface. For a window at (110,120)
// inside a top level at (100,100), the copy starts at (10,20). It fails when the window is hidden,
// has no surface, or lies entirely outside the surface. UserMutex is held for the whole save.
bool WinSaveWindowPng(HWND h, const std::string& path) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    if (!w || !VisibleOnScreen(w)) return false;
    TWnd* top = TopLevelOf(w);
    if (!top || !top->Surface) return false;
    RECT a = WindowOnScreen(w), b = WindowOnScreen(top);
    RECT r{a.left - b.left, a.top - b.top, a.right - b.left, a.bottom - b.top};
    auto lock = GdiLockSurface(top->Surface);  // another thread may be drawing into it
    RECT all{0, 0, GdiSurfaceWidth(top->Surface), GdiSurfaceHeight(top->Surface)};
    if (!IntersectRect(&r, &r, &all)) return false;
    int stride = GdiSurfaceStride(top->Surface);
    // The stride is counted in 32-bit pixels, so the offset to the first pixel is top*stride+left.
    const uint32_t* px = GdiSurfacePixels(top->Surface) + static_cast<std::ptrdiff_t>(r.top) * stride + r.left;
    return SavePixelsPng(path, px, r.right - r.left, r.bottom - r.top, stride);
}

// ---- System parameters ----------------------------------------------------
namespace {
template <class LF>
void ClassicFont(LF& f, bool bold) {
    std::memset(&f, 0, sizeof f);
    f.lfHeight = -11;  // 8 points at 96 dots per inch
    f.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    f.lfCharSet = DEFAULT_CHARSET;
    const char* face = "Tahoma";
    for (int i = 0; face[i]; ++i) f.lfFaceName[i] = static_cast<std::remove_reference_t<decltype(f.lfFaceName[0])>>(face[i]);
}

template <class NCM>
BOOL FillMetrics(NCM* m) {
    // The 340-byte form of older callers has no padded border width.
    const UINT full = sizeof(NCM), old = full - sizeof(int);
    if (!m || (m->cbSize != full && m->cbSize != old)) return FALSE;
    UINT size = m->cbSize;
    std::memset(m, 0, size);
    m->cbSize = size;
    m->iBorderWidth = 1;
    m->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    m->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    m->iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
    m->iCaptionHeight = GetSystemMetrics(SM_CYSIZE);
    ClassicFont(m->lfCaptionFont, /*bold=*/true);
    m->iSmCaptionWidth = GetSystemMetrics(SM_CXSMSIZE);
    m->iSmCaptionHeight = GetSystemMetrics(SM_CYSMSIZE);
    ClassicFont(m->lfSmCaptionFont, /*bold=*/true);
    m->iMenuWidth = GetSystemMetrics(SM_CXMENUSIZE);
    m->iMenuHeight = GetSystemMetrics(SM_CYMENUSIZE);
    ClassicFont(m->lfMenuFont, /*bold=*/false);
    ClassicFont(m->lfStatusFont, /*bold=*/false);
    ClassicFont(m->lfMessageFont, /*bold=*/false);
    return TRUE;
}

template <class NCM, class LF>
BOOL ParametersInfo(UINT action, UINT, LPVOID p) {
    if (!p) return FALSE;
    switch (action) {
    case SPI_GETNONCLIENTMETRICS: return FillMetrics(static_cast<NCM*>(p));
    case SPI_GETICONTITLELOGFONT: ClassicFont(*static_cast<LF*>(p), /*bold=*/false); return TRUE;
    case SPI_GETWORKAREA: *static_cast<RECT*>(p) = ScreenWorkArea(); return TRUE;
    case SPI_GETBORDER: *static_cast<int*>(p) = 1; return TRUE;
    case SPI_GETKEYBOARDDELAY: *static_cast<int*>(p) = 1; return TRUE;
    case SPI_GETWHEELSCROLLLINES: *static_cast<UINT*>(p) = 3; return TRUE;
    case SPI_GETMOUSEHOVERTIME: *static_cast<UINT*>(p) = 400; return TRUE;
    case SPI_GETMENUSHOWDELAY: *static_cast<int*>(p) = 400; return TRUE;
    case SPI_GETDRAGFULLWINDOWS: *static_cast<BOOL*>(p) = TRUE; return TRUE;
    case SPI_GETKEYBOARDCUES:
    case SPI_GETMENUANIMATION:
    case SPI_GETGRADIENTCAPTIONS:
    case SPI_GETFLATMENU: *static_cast<BOOL*>(p) = FALSE; return TRUE;
    default: return FALSE;
    }
}
}  // namespace

// The A and W forms differ only in the structure types filled; fWinIni is ignored.
BOOL SystemParametersInfoA(UINT a, UINT u, LPVOID p, UINT) { return ParametersInfo<NONCLIENTMETRICSA, LOGFONTA>(a, u, p); }
BOOL SystemParametersInfoW(UINT a, UINT u, LPVOID p, UINT) { return ParametersInfo<NONCLIENTMETRICSW, LOGFONTW>(a, u, p); }

// ---- Keyboard layout --------------------------------------------------------
HKL GetKeyboardLayout(DWORD) { return reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04090409)); }

// Scan codes map to and from virtual keys as just the low byte, so both directions give the same
// number. Letters answer uppercase, keypad digits become plain digits, and the OEM keys answer the
// unshifted punctuation listed below. Any other type answers 0.
UINT MapVirtualKeyW(UINT code, UINT type) {
    switch (type) {
    case MAPVK_VK_TO_VSC:
    case MAPVK_VSC_TO_VK: return code & 0xFF;
    case MAPVK_VK_TO_CHAR:
        if (code >= 'A' && code <= 'Z') return code;
        if (code >= '0' && code <= '9') return code;
        if (code >= VK_NUMPAD0 && code <= VK_NUMPAD9) return '0' + code - VK_NUMPAD0;
        switch (code) {
        case VK_SPACE: return ' ';
        case VK_RETURN: return '\r';
        case VK_BACK: return 8;
        case VK_TAB: return '\t';
        case VK_ESCAPE: return 27;
        case VK_MULTIPLY: return '*';
        case VK_ADD: return '+';
        case VK_SUBTRACT: return '-';
        case VK_DECIMAL: return '.';
        case VK_DIVIDE: return '/';
        case VK_OEM_1: return ';';
        case VK_OEM_PLUS: return '=';
        case VK_OEM_COMMA: return ',';
        case VK_OEM_MINUS: return '-';
        case VK_OEM_PERIOD: return '.';
        case VK_OEM_2: return '/';
        case VK_OEM_3: return '`';
        case VK_OEM_4: return '[';
        case VK_OEM_5: return '\\';
        case VK_OEM_6: return ']';
        case VK_OEM_7: return '\'';
        default: return 0;
        }
    default: return 0;
    }
}
// Every answer fits in ASCII, so the A form needs no conversion.
UINT MapVirtualKeyA(UINT code, UINT type) { return MapVirtualKeyW(code, type); }

// Bits 16 to 23 of l are used directly as the virtual key, matching MapVirtualKeyW's scan-code
// mapping. The named table is tried first, then F1 to F12, then keypad digits, then any printable
// character. For example, 0x00410000 gives "A", and VK_F5 gives "F5". Unknown keys give an empty
// name.
int GetKeyNameTextW(LONG l, LPWSTR buf, int n) {
    int vk = (static_cast<DWORD>(l) >> 16) & 0xFF;
    static const std::map<int, const char*> names = {
        {VK_BACK, "Backspace"}, {VK_TAB, "Tab"},        {VK_RETURN, "Enter"},   {VK_SHIFT, "Shift"},
        {VK_CONTROL, "Ctrl"},   {VK_MENU, "Alt"},       {VK_PAUSE, "Pause"},    {VK_CAPITAL, "Caps Lock"},
        {VK_ESCAPE, "Esc"},     {VK_SPACE, "Space"},    {VK_PRIOR, "Page Up"},  {VK_NEXT, "Page Down"},
        {VK_END, "End"},        {VK_HOME, "Home"},      {VK_LEFT, "Left"},      {VK_UP, "Up"},
        {VK_RIGHT, "Right"},    {VK_DOWN, "Down"},      {VK_INSERT, "Insert"},  {VK_DELETE, "Delete"},
        {VK_MULTIPLY, "Num *"}, {VK_ADD, "Num +"},      {VK_SUBTRACT, "Num -"}, {VK_DECIMAL, "Num Del"},
        {VK_DIVIDE, "Num /"},   {VK_NUMLOCK, "Num Lock"}, {VK_SCROLL, "Scroll Lock"}};
    std::string name;
    if (auto it = names.find(vk); it != names.end())
        name = it->second;
    else if (vk >= VK_F1 && vk <= VK_F12)
        name = "F" + std::to_string(vk - VK_F1 + 1);
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        name = "Num " + std::to_string(vk - VK_NUMPAD0);
    else if (UINT c = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_CHAR); c > ' ')
        name = std::string(1, static_cast<char>(c));
    return CopyOut(Utf8ToUtf16(name), buf, n);
}
int GetKeyNameTextA(LONG l, LPSTR buf, int n) {
    // 64 characters hold the longest name in the table, and len bounds the conversion so no
    // terminator is needed.
    char16_t w[64];
    int len = GetKeyNameTextW(l, w, 64);
    return CopyOutA(Utf16ToUtf8(w, static_cast<std::size_t>(len)), buf, n);
}
