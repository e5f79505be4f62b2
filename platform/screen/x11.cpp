// The X11 screen: one undecorated X window per top-level window, our surface
// shown with XPutImage (through MIT-SHM when the server offers it), mouse and
// keyboard events handed to the window layer (text through the X input
// method), file drops by XDND, and the CLIPBOARD selection (UTF8_STRING both
// ways) held by a hidden window.
//
// A reader thread takes events off the connection. It never calls the window
// layer while it holds a lock of its own, so a GUI thread that holds the
// layer's lock may always draw.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/gdi/surface.h"
#include "platform/rtl/utf_conversion.h"
#include "platform/screen/screen.h"
#include "platform/system/locale_init.h"

namespace {

constexpr int kVkPacket = 0xE7;

// What each of our windows asks the server to tell.
constexpr long kWindowEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                               KeyReleaseMask | StructureNotifyMask | FocusChangeMask | KeymapStateMask;

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

struct TXWindow {
    Window Xid = 0;
    TGdiSurface* Surface = nullptr;
    RECT Rect{};
    bool Mapped = false;
    std::size_t PutBytes = 0;  // put through the connection so far
    XShmSegmentInfo Shm{};
    XImage* ShmImage = nullptr;
    int ShmW = 0, ShmH = 0;
    // Bytes of the segment handed to the server since it was last known to
    // have read them all: each put takes the next free part.
    std::size_t ShmUsed = 0;
    std::vector<RECT> Damage;  // changed since the last put, in window coordinates
    // The request that last moved or sized it: a ConfigureNotify from before
    // it tells of a place that request has changed again.
    unsigned long ConfigureSerial = 0;
    bool Reparented = false;  // a window manager's frame holds it
    bool OnServer = false;    // mapped, as the server's events have told so far
    TScreenWindowKind Kind = TScreenWindowKind::Normal;
    HWND Owner = nullptr;  // a dialog's
};

bool SameRect(const RECT& A, const RECT& B) {
    return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}

bool Contains(const RECT& Outer, const RECT& Inner) {
    return Outer.left <= Inner.left && Outer.top <= Inner.top && Outer.right >= Inner.right &&
           Outer.bottom >= Inner.bottom;
}

// Adds a changed rectangle; rectangles inside others are dropped, and many
// become their bounding box.
void AddDamage(std::vector<RECT>& Damage, const RECT& R) {
    if (R.right <= R.left || R.bottom <= R.top) return;
    for (const RECT& D : Damage)
        if (Contains(D, R)) return;
    Damage.erase(std::remove_if(Damage.begin(), Damage.end(), [&](const RECT& D) { return Contains(R, D); }),
                 Damage.end());
    Damage.push_back(R);
    if (Damage.size() > 16) {
        RECT B = Damage[0];
        for (const RECT& D : Damage) {
            B.left = std::min(B.left, D.left);
            B.top = std::min(B.top, D.top);
            B.right = std::max(B.right, D.right);
            B.bottom = std::max(B.bottom, D.bottom);
        }
        Damage.assign(1, B);
    }
}

int KeysymToVk(KeySym k) {
    if (k >= XK_a && k <= XK_z) return static_cast<int>('A' + (k - XK_a));
    if (k >= XK_A && k <= XK_Z) return static_cast<int>('A' + (k - XK_A));
    if (k >= XK_0 && k <= XK_9) return static_cast<int>('0' + (k - XK_0));
    if (k >= XK_F1 && k <= XK_F12) return static_cast<int>(0x70 + (k - XK_F1));
    if (k >= XK_KP_0 && k <= XK_KP_9) return static_cast<int>(0x60 + (k - XK_KP_0));
    switch (k) {
    case XK_BackSpace: return 0x08;
    case XK_Tab: case XK_ISO_Left_Tab: return 0x09;
    case XK_Return: case XK_KP_Enter: return 0x0D;
    case XK_Shift_L: return 0xA0;
    case XK_Shift_R: return 0xA1;
    case XK_Control_L: return 0xA2;
    case XK_Control_R: return 0xA3;
    case XK_Alt_L: case XK_Meta_L: return 0xA4;
    case XK_Alt_R: case XK_Meta_R: return 0xA5;
    case XK_Pause: return 0x13;
    case XK_Caps_Lock: return 0x14;
    case XK_Escape: return 0x1B;
    case XK_space: return 0x20;
    case XK_Prior: case XK_KP_Prior: return 0x21;
    case XK_Next: case XK_KP_Next: return 0x22;
    case XK_End: case XK_KP_End: return 0x23;
    case XK_Home: case XK_KP_Home: return 0x24;
    case XK_Left: case XK_KP_Left: return 0x25;
    case XK_Up: case XK_KP_Up: return 0x26;
    case XK_Right: case XK_KP_Right: return 0x27;
    case XK_Down: case XK_KP_Down: return 0x28;
    case XK_Print: return 0x2C;
    case XK_Insert: case XK_KP_Insert: return 0x2D;
    case XK_Delete: case XK_KP_Delete: return 0x2E;
    case XK_Super_L: return 0x5B;
    case XK_Super_R: return 0x5C;
    case XK_Menu: return 0x5D;
    case XK_KP_Multiply: return 0x6A;
    case XK_KP_Add: return 0x6B;
    case XK_KP_Subtract: return 0x6D;
    case XK_KP_Decimal: return 0x6E;
    case XK_KP_Divide: return 0x6F;
    case XK_Num_Lock: return 0x90;
    case XK_Scroll_Lock: return 0x91;
    case XK_semicolon: case XK_colon: return 0xBA;
    case XK_equal: case XK_plus: return 0xBB;
    case XK_comma: case XK_less: return 0xBC;
    case XK_minus: case XK_underscore: return 0xBD;
    case XK_period: case XK_greater: return 0xBE;
    case XK_slash: case XK_question: return 0xBF;
    case XK_grave: case XK_asciitilde: return 0xC0;
    case XK_bracketleft: case XK_braceleft: return 0xDB;
    case XK_backslash: case XK_bar: return 0xDC;
    case XK_bracketright: case XK_braceright: return 0xDD;
    case XK_apostrophe: case XK_quotedbl: return 0xDE;
    default: return 0;
    }
}

// The character the window layer makes from a key code (the US layout), 0 for none.
unsigned long UsChar(int vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return shift ? vk : vk + 32;
    static const char* digitsShift = ")!@#$%^&*(";
    if (vk >= '0' && vk <= '9') return shift ? digitsShift[vk - '0'] : vk;
    if (vk >= 0x60 && vk <= 0x69) return '0' + vk - 0x60;
    switch (vk) {
    case 0x20: return ' ';
    case 0x6A: return '*';
    case 0x6B: return '+';
    case 0x6D: return '-';
    case 0x6E: return '.';
    case 0x6F: return '/';
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case 0xBF: return shift ? '?' : '/';
    case 0xC0: return shift ? '~' : '`';
    case 0xDB: return shift ? '{' : '[';
    case 0xDC: return shift ? '|' : '\\';
    case 0xDD: return shift ? '}' : ']';
    case 0xDE: return shift ? '"' : '\'';
    default: return 0;
    }
}

// The US keyboard's key at a place of the keyboard, by its XKB name ("AD01"
// is the top letter row's first), as Windows gives a layout's keys the key
// codes of their places.
int UsVkOfPlace(const char* Name) {
    static const struct {
        const char* Row;
        int Vk[12];
    } Rows[] = {
        {"AE", {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 0xBD, 0xBB}},
        {"AD", {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 0xDB, 0xDD}},
        {"AC", {'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', 0xBA, 0xDE, 0}},
        {"AB", {'Z', 'X', 'C', 'V', 'B', 'N', 'M', 0xBC, 0xBE, 0xBF, 0, 0}},
    };
    if (std::strcmp(Name, "TLDE") == 0) return 0xC0;
    if (std::strcmp(Name, "BKSL") == 0) return 0xDC;
    if (std::strlen(Name) != 4 || Name[2] < '0' || Name[2] > '9' || Name[3] < '0' || Name[3] > '9') return 0;
    const int Column = (Name[2] - '0') * 10 + (Name[3] - '0');
    for (const auto& R : Rows)
        if (std::strncmp(Name, R.Row, 2) == 0 && Column >= 1 && Column <= 12) return R.Vk[Column - 1];
    return 0;
}

// Every character a key types passes here: typed text is never the bytes
// of a name, so a byte's escape (a keysym can name one) is U+FFFD.
char32_t TypedCharacter(char32_t C) { return IsByteEscape(C) ? U'\uFFFD' : C; }

// The character a keysym types with no input method. A keysym of a surrogate
// (a byte's escape among them) types U+FFFD on every xkbcommon: 1.5 gives the
// surrogate itself, 1.7 nothing.
char32_t KeysymCharacter(KeySym Sym) {
    if (Sym >= 0x0100D800 && Sym <= 0x0100DFFF) return U'\uFFFD';
    return TypedCharacter(xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(Sym)));
}

// The code points of UTF-8 text (the input method's, well formed; a byte
// that is not UTF-8 is U+FFFD).
std::u32string CodePointsOf(const char* Text, int Bytes) {
    std::u32string Out;
    const std::string_view S(Text, static_cast<size_t>(std::max(Bytes, 0)));
    for (size_t I = 0; I < S.size();) Out.push_back(TypedCharacter(Utf8CodePointAt(S, I)));
    return Out;
}

// A key event as read, with what it types looked up then: a key looked up
// later would find a key map a later event has changed.
struct TReadEvent {
    XEvent Ev{};
    bool Filtered = false;  // the input method took it
    // Already dealt with: a server's copy of a key delivered here, or text
    // of a server keys no longer go to.
    bool Stale = false;
    // A release the server took while it still owes the press's copy:
    // delivered as its own copy comes back, after the press's.
    bool Held = false;
    int Vk = 0;             // the key, 0 for none
    std::u32string Text;    // what it types, controls left out
    // A server's text: X delivered it to no window (Xlib makes it a key of
    // the window of the context the server sent it through).
    bool ServersText = false;
    bool LookedUp = false;  // Text taken from the context already
    // Read again from the program's own record of a key the server took:
    // the key itself, never the copy of another (a key pressed twice within
    // a millisecond of the server's, with no request between, has the same
    // marks both times).
    bool Again = false;
    // Of the key map on focus: the keys whose press or release a server
    // still owes the program as it is read.
    std::set<unsigned> OnTheWay;
};

// An input method and its contexts, one for each window that took the keyboard.
struct TImMethod {
    XIM Im = nullptr;
    std::map<Window, XIC> Ics;
};

// A key event's marks: a server hands back a key it does not take with the
// marks of the key it was given, and no two key events share them.
struct TKeyMark {
    int Type;
    unsigned Code;
    Time When;
    unsigned long Serial;
    Window Win;
    bool operator==(const TKeyMark&) const = default;
};
TKeyMark MarkOf(const XKeyEvent& k) {
    // The protocol carries 32 bits of the serial.
    return {k.type, k.keycode, k.time, k.serial & 0xFFFFFFFFul, k.window};
}

// A key handed to an input method's server, numbered in order, and when;
// Via: the window whose context took it.
struct THanded {
    std::uint64_t No;
    XEvent Ev;
    std::chrono::steady_clock::time_point At;
    Window Via;
};

std::string DecodeUri(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

class TX11Screen : public TScreen {
public:
    // False when the display cannot be opened (Why left empty) or cannot be
    // used (Why says so).
    bool Open(std::string* Why) {
        // The input method serves the character type in force as it opens:
        // the user's, for the Compose table and the server's locale.
        EnsureUtf8CharacterType();
        XInitThreads();
        Dpy = XOpenDisplay(nullptr);
        if (!Dpy) return false;
        // Programs the tools' runs start do not inherit the connection.
        const int fd = ConnectionNumber(Dpy);
        const int fdFlags = fcntl(fd, F_GETFD);
        if (fdFlags >= 0 && !(fdFlags & FD_CLOEXEC)) fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC);
        XSetErrorHandler(IgnoreXErrors);
        Scr = DefaultScreen(Dpy);
        Root = RootWindow(Dpy, Scr);
        Vis = DefaultVisual(Dpy, Scr);
        Depth = DefaultDepth(Dpy, Scr);
        Size = SIZE{DisplayWidth(Dpy, Scr), DisplayHeight(Dpy, Scr)};
        // Our surfaces are 32-bit pixels put as they are: the display must
        // take them so.
        if ((Depth != 24 && Depth != 32) || Vis->c_class != TrueColor) {
            if (Why) {
                char text[256];
                std::snprintf(text, sizeof text,
                              "cannot use display %s: its colour depth is %d bits%s; this program needs true colour "
                              "at a depth of 24 or 32 bits",
                              DisplayString(Dpy), Depth, Vis->c_class == TrueColor ? "" : ", with indexed colour");
                *Why = text;
            }
            XCloseDisplay(Dpy);
            Dpy = nullptr;
            return false;
        }
        int major, minor;
        Bool pixmaps;
        UseShm = XShmQueryVersion(Dpy, &major, &minor, &pixmaps) && std::getenv("TESSARO_NO_SHM") == nullptr;
        // A held key repeats as presses alone, and is let go once; a server
        // that refuses (or has no XKB) sends a release before each repeat.
        Bool Detectable = False;
        DetectableRepeat = XkbSetDetectableAutoRepeat(Dpy, True, &Detectable) && Detectable;
        // All names in one request: one round trip to the server instead of one each.
        static const struct {
            const char* Name;
            Atom TX11Screen::*Slot;
        } AtomTable[] = {
            {"WM_DELETE_WINDOW", &TX11Screen::WmDelete},
            {"WM_PROTOCOLS", &TX11Screen::WmProtocols},
            {"_MOTIF_WM_HINTS", &TX11Screen::MotifHints},
            {"_NET_WM_NAME", &TX11Screen::NetWmName},
            {"UTF8_STRING", &TX11Screen::Utf8String},
            {"XdndAware", &TX11Screen::XdndAware},
            {"XdndEnter", &TX11Screen::XdndEnter},
            {"XdndPosition", &TX11Screen::XdndPosition},
            {"XdndStatus", &TX11Screen::XdndStatus},
            {"XdndLeave", &TX11Screen::XdndLeave},
            {"XdndDrop", &TX11Screen::XdndDrop},
            {"XdndFinished", &TX11Screen::XdndFinished},
            {"XdndSelection", &TX11Screen::XdndSelection},
            {"XdndActionCopy", &TX11Screen::XdndActionCopy},
            {"text/uri-list", &TX11Screen::UriList},
            {"TESSARO_DROP", &TX11Screen::DropProperty},
            {"CLIPBOARD", &TX11Screen::Clipboard},
            {"TARGETS", &TX11Screen::Targets},
            {"TESSARO_CLIP", &TX11Screen::ClipProperty},
            {"_NET_WM_PID", &TX11Screen::NetWmPid},
            {"_NET_WM_WINDOW_TYPE", &TX11Screen::NetWmWindowType},
            {"_NET_WM_WINDOW_TYPE_NORMAL", &TX11Screen::NetWmTypeNormal},
            {"_NET_WM_WINDOW_TYPE_DIALOG", &TX11Screen::NetWmTypeDialog},
            {"_NET_WORKAREA", &TX11Screen::NetWorkarea},
            {"_NET_CURRENT_DESKTOP", &TX11Screen::NetCurrentDesktop},
            {"XIM_SERVERS", &TX11Screen::XimServers},
            {"_XIM_PROTOCOL", &TX11Screen::XimProtocol},
            {"_XIM_MOREDATA", &TX11Screen::XimMoreData},
            {"LOCALES", &TX11Screen::Locales},
            {"TESSARO_NO_REPLY", &TX11Screen::NoReply},
        };
        constexpr std::size_t AtomCount = std::size(AtomTable);
        char* Names[AtomCount];
        Atom Atoms[AtomCount] = {};
        for (std::size_t i = 0; i < AtomCount; ++i) Names[i] = const_cast<char*>(AtomTable[i].Name);
        XInternAtoms(Dpy, Names, static_cast<int>(AtomCount), False, Atoms);
        for (std::size_t i = 0; i < AtomCount; ++i) this->*AtomTable[i].Slot = Atoms[i];
        // Never mapped: it owns the selection and receives conversions.
        ClipWindow = XCreateSimpleWindow(Dpy, Root, -10, -10, 1, 1, 0, 0, 0);
        // Never mapped either: it asks the input method's server whether it answers.
        ProbeWindow = XCreateSimpleWindow(Dpy, Root, -10, -10, 1, 1, 0, 0, 0);
        // A window manager tells the work area on the root window, and again
        // when it changes; the root window's size is the screen's, which
        // RandR changes (a monitor plugged in, another resolution).
        XSelectInput(Dpy, Root, PropertyChangeMask | StructureNotifyMask);
        int RandrEvent = 0, RandrError = 0, RandrMajor = 0, RandrMinor = 0;
        HasMonitors = XRRQueryExtension(Dpy, &RandrEvent, &RandrError) &&
                      XRRQueryVersion(Dpy, &RandrMajor, &RandrMinor) &&
                      (RandrMajor > 1 || (RandrMajor == 1 && RandrMinor >= 5));
        // A monitor turned off, moved or added leaves the screen's size as it
        // was: RandR tells of its outputs and CRTCs.
        if (HasMonitors) {
            RandrEventBase = RandrEvent;
            XRRSelectInput(Dpy, Root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        }
        SeenMonitors = Monitors();
        ReadWorkArea();
        if (pipe2(WakePipe, O_CLOEXEC) != 0) WakePipe[0] = WakePipe[1] = -1;
        ServerName = UsersServerName();
        ServerNamed = !ServerName.empty();
        if (ServerNamed) ServerWatch = std::thread([this] { WatchServer(); });
        Reader = std::thread([this] { ReadLoop(); });
        return true;
    }

    ~TX11Screen() override {
        Stop = true;
        if (WakePipe[1] >= 0) {
            char c = 1;
            (void)!write(WakePipe[1], &c, 1);
        }
        if (Reader.joinable()) {
            // The X library ends the program from the reader thread when the server goes
            // away, so the exit's cleanup can run here: the connection is dead, leave it.
            if (Reader.get_id() == std::this_thread::get_id()) {
                Reader.detach();
                StopWatchingServer();
                return;
            }
            Reader.join();
        }
        // The server's method is closed while the watch still bounds its
        // waits (the connection closes next: nothing calls into it after); a
        // left server's is not closed, as that would wait on the server.
        if (ServerInUse) ServerCall([&] { CloseIm(Server); });
        CloseIm(Local);
        XIMCallback Unset{nullptr, nullptr};
        if (Server.Im && !ServerInUse) XSetIMValues(Server.Im, XNDestroyCallback, &Unset, nullptr);
        for (XIM im : Abandoned) XSetIMValues(im, XNDestroyCallback, &Unset, nullptr);
        StopWatchingServer();
        if (KeyNames) XkbFreeKeyboard(KeyNames, 0, True);
        {
            std::lock_guard<std::mutex> g(M);
            for (auto& [h, w] : Windows) FreeWindow(w);
            Windows.clear();
        }
        for (auto& [id, c] : Cursors) XFreeCursor(Dpy, c);
        if (Dpy && ClipWindow) XDestroyWindow(Dpy, ClipWindow);
        if (Dpy && ProbeWindow) XDestroyWindow(Dpy, ProbeWindow);
        if (Dpy) XCloseDisplay(Dpy);
        if (WakePipe[0] >= 0) close(WakePipe[0]);
        if (WakePipe[1] >= 0) close(WakePipe[1]);
    }

    const char* Name() const override { return "x11"; }
    SIZE DesktopSize() const override {
        std::lock_guard<std::mutex> g(WorkM);
        return Size;
    }
    // Asked of the server each time: they change without the screen's size
    // changing (xrandr --setmonitor), and are rarely asked for.
    std::vector<TScreenMonitor> Monitors() const override {
        std::vector<TScreenMonitor> Out;
        int N = 0;
        if (XRRMonitorInfo* M = HasMonitors ? XRRGetMonitors(Dpy, Root, True, &N) : nullptr) {
            for (int I = 0; I < N; ++I)
                if (M[I].width > 0 && M[I].height > 0)
                    Out.push_back(TScreenMonitor{RECT{M[I].x, M[I].y, M[I].x + M[I].width, M[I].y + M[I].height},
                                                 M[I].primary != 0});
            XRRFreeMonitors(M);
        }
        if (Out.empty()) Out = TScreen::Monitors();
        return Out;
    }
    RECT WorkArea() const override {
        std::lock_guard<std::mutex> g(WorkM);
        return Work;
    }
    void SetInputSink(TScreenInputSink* s) override { Sink = s; }

    // Under M as well as the surface's own lock: a put keeps the surface's
    // size and pixels' place while it lets the lock go to wait for the server.
    void ResizeSurface(HWND, TGdiSurface* s, int width, int height) override {
        std::lock_guard<std::mutex> g(M);
        GdiResizeSurface(s, width, height);
    }

    void WindowCreated(HWND h, TGdiSurface* s, const RECT& r, bool topMost) override {
        XSetWindowAttributes a{};
        a.background_pixel = 0;
        a.event_mask = kWindowEvents;
        a.override_redirect = False;
        a.bit_gravity = NorthWestGravity;
        int w = std::max<int>(r.right - r.left, 1), hgt = std::max<int>(r.bottom - r.top, 1);
        Window x = XCreateWindow(Dpy, Root, r.left, r.top, w, hgt, 0, Depth, InputOutput, Vis,
                                 CWBackPixel | CWEventMask | CWBitGravity, &a);
        // No decorations: our layer draws the frame.
        long hints[5] = {2, 0, 0, 0, 0};
        XChangeProperty(Dpy, x, MotifHints, MotifHints, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
        XSetWMProtocols(Dpy, x, &WmDelete, 1);
        long version = 5;
        XChangeProperty(Dpy, x, XdndAware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&version), 1);
        XSizeHints sh{};
        sh.flags = PPosition | USPosition;
        sh.x = r.left;
        sh.y = r.top;
        XSetWMNormalHints(Dpy, x, &sh);
        // Who the window belongs to, for the window manager, task bars and
        // session tools.
        XClassHint cls{const_cast<char*>("tessaro"), const_cast<char*>("Tessaro")};
        XSetClassHint(Dpy, x, &cls);
        long pid = static_cast<long>(getpid());
        XChangeProperty(Dpy, x, NetWmPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
        if (!HostName.empty()) {
            XTextProperty host{};
            char* name = HostName.data();
            if (XStringListToTextProperty(&name, 1, &host)) {
                XSetWMClientMachine(Dpy, x, &host);
                XFree(host.value);
            }
        }
        (void)topMost;
        if (CurrentCursor) XDefineCursor(Dpy, x, CurrentCursor);
        std::lock_guard<std::mutex> g(M);
        TXWindow& e = Windows[h];
        e.Xid = x;
        e.Surface = s;
        e.Rect = r;
        ByXid[x] = h;
        SendLater();
    }
    void WindowDestroyed(HWND h) override {
        std::lock_guard<std::mutex> g(M);
        auto it = Windows.find(h);
        if (it == Windows.end()) return;
        HandKeyboardToOwner(it->second);
        ByXid.erase(it->second.Xid);
        // Its keys still read name it: the window layer may give them to
        // the window that has the keyboard now.
        GoneWindows.emplace_back(it->second.Xid, h);
        if (GoneWindows.size() > 16) GoneWindows.pop_front();
        FreeWindow(it->second);
        Windows.erase(it);
        UpdateGrab();
        SendLater();
    }
    // Set while the window is not mapped: the window manager reads what a
    // window is when it is mapped, and a popup's override-redirect takes
    // effect at its mapping.
    void WindowRole(HWND h, TScreenWindowKind kind, HWND owner) override {
        std::lock_guard<std::mutex> g(M);
        auto it = Windows.find(h);
        if (it == Windows.end() || it->second.Mapped) return;
        TXWindow& w = it->second;
        w.Kind = kind;
        XSetWindowAttributes a{};
        a.override_redirect = kind == TScreenWindowKind::Popup ? True : False;
        XChangeWindowAttributes(Dpy, w.Xid, CWOverrideRedirect, &a);
        auto o = owner ? Windows.find(owner) : Windows.end();
        w.Owner = kind == TScreenWindowKind::Dialog && o != Windows.end() ? owner : nullptr;
        if (w.Owner)
            XSetTransientForHint(Dpy, w.Xid, o->second.Xid);
        else
            XDeleteProperty(Dpy, w.Xid, XA_WM_TRANSIENT_FOR);
        if (kind == TScreenWindowKind::Popup) {
            XDeleteProperty(Dpy, w.Xid, NetWmWindowType);
        } else {
            Atom type = kind == TScreenWindowKind::Dialog ? NetWmTypeDialog : NetWmTypeNormal;
            XChangeProperty(Dpy, w.Xid, NetWmWindowType, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&type), 1);
        }
        SendLater();
    }
    void CaptureChanged(HWND h) override {
        std::lock_guard<std::mutex> g(M);
        CaptureTop = h;
        UpdateGrab();
    }
    void WindowMoved(HWND h, const RECT& r) override {
        std::lock_guard<std::mutex> g(M);
        auto it = Windows.find(h);
        if (it == Windows.end()) return;
        // Already there (the window layer following a move the screen reported).
        if (SameRect(it->second.Rect, r)) return;
        it->second.Rect = r;
        it->second.ConfigureSerial = NextRequest(Dpy);
        XMoveResizeWindow(Dpy, it->second.Xid, r.left, r.top, std::max<int>(r.right - r.left, 1),
                          std::max<int>(r.bottom - r.top, 1));
        SendLater();
    }
    void WindowShown(HWND h, bool visible) override {
        std::lock_guard<std::mutex> g(M);
        auto it = Windows.find(h);
        if (it == Windows.end()) return;
        it->second.Mapped = visible;
        if (!visible) it->second.Damage.clear();
        if (visible) {
            XMapWindow(Dpy, it->second.Xid);
            // Without a window manager the position is ours; with one, ask again after mapping.
            XMoveWindow(Dpy, it->second.Xid, it->second.Rect.left, it->second.Rect.top);
        } else {
            HandKeyboardToOwner(it->second);
            // Withdrawn as the window manager's conventions ask: a plain unmap
            // of a window whose map the manager has not handled yet does
            // nothing, and the manager then maps it (a dialog closed at once
            // after it opened stays on the screen, with nothing behind it).
            XWithdrawWindow(Dpy, it->second.Xid, DefaultScreen(Dpy));
        }
        UpdateGrab();
        XFlush(Dpy);
    }
    void WindowZOrder(const std::vector<HWND>& top) override {
        std::lock_guard<std::mutex> g(M);
        std::vector<Window> ids;
        for (HWND h : top)
            if (auto it = Windows.find(h); it != Windows.end()) ids.push_back(it->second.Xid);
        // Restacking leaves the first window where it is: raise it first, so
        // the server's order is ours from the top.
        if (!ids.empty()) {
            XRaiseWindow(Dpy, ids[0]);
            XRestackWindows(Dpy, ids.data(), static_cast<int>(ids.size()));
        }
        SendLater();
    }
    // Changes are gathered until the drawing thread goes idle: a window's
    // controls paint one after another, and each put and flush costs the
    // server and us a wake-up. A thread that draws on without going idle
    // still shows its changes every SendDelay.
    void WindowDamaged(HWND h, const RECT& r) override {
        std::lock_guard<std::mutex> g(M);
        auto it = Windows.find(h);
        if (it == Windows.end() || !it->second.Mapped) return;
        AddDamage(it->second.Damage, r);
        SendLater();
    }
    void Idle() override {
        if (!Waiting.load()) return;
        std::lock_guard<std::mutex> g(M);
        SendWaiting();
    }
    void WindowShape(HWND h, bool shaped, const std::vector<RECT>& rects) override {
        std::lock_guard<std::mutex> g(M);
        auto it = Windows.find(h);
        if (it == Windows.end()) return;
        if (!shaped) {
            XShapeCombineMask(Dpy, it->second.Xid, ShapeBounding, 0, 0, None, ShapeSet);
        } else {
            std::vector<XRectangle> xr;
            for (const RECT& r : rects)
                xr.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                                        static_cast<unsigned short>(r.right - r.left),
                                        static_cast<unsigned short>(r.bottom - r.top)});
            XShapeCombineRectangles(Dpy, it->second.Xid, ShapeBounding, 0, 0, xr.data(), static_cast<int>(xr.size()),
                                    ShapeSet, Unsorted);
        }
        SendLater();
    }
    void WindowTitle(HWND h, const std::string& t) override {
        std::lock_guard<std::mutex> g(M);
        auto it = Windows.find(h);
        if (it == Windows.end()) return;
        XStoreName(Dpy, it->second.Xid, t.c_str());
        XChangeProperty(Dpy, it->second.Xid, NetWmName, Utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
        SendLater();
    }
    void WindowActivated(HWND h) override {
        std::lock_guard<std::mutex> g(M);
        auto it = Windows.find(h);
        if (it == Windows.end()) return;
        // Keys go where the server sends them: a window activated before it
        // is shown (a dialog), or one a manager has not shown yet, takes the
        // focus as it first shows.
        if (!it->second.Mapped) {
            FocusWhenShown = it->second.Xid;
            return;
        }
        XRaiseWindow(Dpy, it->second.Xid);
        XWindowAttributes attr;
        if (XGetWindowAttributes(Dpy, it->second.Xid, &attr) && attr.map_state == IsViewable) {
            // No request of the reader's comes between: the serial is the
            // focus request's.
            XLockDisplay(Dpy);
            FocusSerial = NextRequest(Dpy);
            XSetInputFocus(Dpy, it->second.Xid, RevertToParent, CurrentTime);
            XUnlockDisplay(Dpy);
            FocusWhenShown = 0;
        } else {
            FocusWhenShown = it->second.Xid;
        }
        XFlush(Dpy);
    }
    void SetPointerShape(int id) override {
        unsigned shape;
        switch (id) {
        case 32513: shape = XC_xterm; break;
        case 32514: case 32650: shape = XC_watch; break;
        case 32515: shape = XC_crosshair; break;
        case 32516: shape = XC_sb_up_arrow; break;
        case 32640: case 32646: shape = XC_fleur; break;
        case 32642: shape = XC_bottom_right_corner; break;
        case 32643: shape = XC_bottom_left_corner; break;
        case 32644: shape = XC_sb_h_double_arrow; break;
        case 32645: shape = XC_sb_v_double_arrow; break;
        case 32648: shape = XC_X_cursor; break;
        case 32649: shape = XC_hand2; break;
        case 32651: shape = XC_question_arrow; break;
        default: shape = XC_left_ptr; break;
        }
        std::lock_guard<std::mutex> g(M);
        Cursor& c = Cursors[shape];
        if (!c) c = XCreateFontCursor(Dpy, shape);
        CurrentCursor = c;
        for (auto& [h, w] : Windows) XDefineCursor(Dpy, w.Xid, c);
        XFlush(Dpy);
    }
    POINT PointerPos() const override {
        Window r, c;
        int rx = 0, ry = 0, wx, wy;
        unsigned mask;
        XQueryPointer(Dpy, Root, &r, &c, &rx, &ry, &wx, &wy, &mask);
        return POINT{rx, ry};
    }
    void SetPointerPos(POINT p) override {
        XWarpPointer(Dpy, None, Root, 0, 0, 0, 0, p.x, p.y);
        XFlush(Dpy);
    }
    void Flush() override {
        {
            std::lock_guard<std::mutex> g(M);
            SendWaiting();
        }
        XSync(Dpy, False);
    }

    void OfferClipboardText(const std::string& utf8) override {
        {
            std::lock_guard<std::mutex> g(ClipM);
            ClipText = utf8;
            ClipOwned = true;
        }
        XSetSelectionOwner(Dpy, Clipboard, ClipWindow, CurrentTime);
        XFlush(Dpy);
    }
    void ReleaseClipboard() override {
        bool owned;
        {
            std::lock_guard<std::mutex> g(ClipM);
            owned = ClipOwned;
            ClipOwned = false;
            ClipText.clear();
        }
        if (owned && XGetSelectionOwner(Dpy, Clipboard) == ClipWindow) {
            XSetSelectionOwner(Dpy, Clipboard, None, CurrentTime);
            XFlush(Dpy);
        }
    }
    bool ForeignClipboardText(std::string& utf8) override {
        utf8.clear();
        const Window owner = XGetSelectionOwner(Dpy, Clipboard);
        if (owner == None || owner == ClipWindow) return false;
        std::unique_lock<std::mutex> g(ClipM);
        ++ClipAsked;
        const unsigned long asked = ClipAsked;
        XConvertSelection(Dpy, Clipboard, Utf8String, ClipProperty, ClipWindow, CurrentTime);
        XFlush(Dpy);
        // The reader thread takes the answer; a program that never answers
        // leaves the clipboard empty rather than the program stuck.
        if (ClipCv.wait_for(g, std::chrono::seconds(2), [&] { return ClipAnswered >= asked; })) utf8 = ClipReply;
        return true;
    }

    TX11ServerLog ServerLog() {
        std::lock_guard<std::mutex> g(LogM);
        return Log;
    }
    unsigned long WindowId(HWND h) {
        std::lock_guard<std::mutex> g(M);
        auto it = Windows.find(h);
        return it == Windows.end() ? 0 : it->second.Xid;
    }

    bool ReadBack(HWND h, std::vector<uint32_t>& out, int& w, int& hgt) {
        std::lock_guard<std::mutex> g(M);
        auto it = Windows.find(h);
        if (it == Windows.end()) return false;
        SendWaiting();
        XSync(Dpy, False);
        XWindowAttributes attr;
        if (!XGetWindowAttributes(Dpy, it->second.Xid, &attr) || attr.map_state != IsViewable) return false;
        XImage* img = XGetImage(Dpy, it->second.Xid, 0, 0, attr.width, attr.height, AllPlanes, ZPixmap);
        if (!img) return false;
        w = attr.width;
        hgt = attr.height;
        out.resize(static_cast<std::size_t>(w) * hgt);
        for (int y = 0; y < hgt; ++y)
            for (int x = 0; x < w; ++x) out[static_cast<std::size_t>(y) * w + x] = XGetPixel(img, x, y) & 0x00FFFFFF;
        XDestroyImage(img);
        return true;
    }

private:
    static constexpr std::chrono::milliseconds SendDelay{30};

    // Requests that need no answer wait, with the changes, for the thread to
    // go idle (or for SendDelay): a window's creation, title, stacking and
    // shape each flushed on their own cost a wake-up of the server. Under M.
    void SendLater() {
        const auto Now = std::chrono::steady_clock::now();
        if (!Waiting.exchange(true))
            WaitingSince = Now;
        else if (Now - WaitingSince >= SendDelay)
            SendWaiting();
    }

    // Puts every window's gathered changes and sends them with the requests
    // that wait. Under M.
    void SendWaiting() {
        if (!Waiting.exchange(false)) return;
        for (auto& [h, w] : Windows) {
            if (w.Mapped)
                for (const RECT& r : w.Damage) Put(w, r);
            w.Damage.clear();
        }
        XFlush(Dpy);
    }

    void FreeWindow(TXWindow& w) {
        if (w.ShmImage) {
            XShmDetach(Dpy, &w.Shm);
            XDestroyImage(w.ShmImage);
            shmdt(w.Shm.shmaddr);
            w.ShmImage = nullptr;
        }
        XDestroyWindow(Dpy, w.Xid);
    }

    // A window's puts go through a segment of at most this many bytes, in
    // bands of rows when a rectangle is larger. A new page of the segment
    // costs a fault on both sides when first written and read; a segment as
    // large as the window was written whole on the way to the first picture.
    static constexpr std::size_t ShmBytes = std::size_t(512) * 1024;

    // The segment for puts of rows up to width pixels.
    bool EnsureShm(TXWindow& w, int width, int height) {
        if (!UseShm) return false;
        const int rows = static_cast<int>(std::clamp<std::size_t>(ShmBytes / (static_cast<std::size_t>(width) * 4), 1,
                                                                  static_cast<std::size_t>(height)));
        // A narrower window keeps a segment that is still large enough.
        if (w.ShmImage && w.ShmW >= width &&
            (w.ShmH >= rows || static_cast<std::size_t>(w.ShmImage->bytes_per_line) * w.ShmH >= ShmBytes / 2))
            return true;
        if (w.ShmImage) {
            XShmDetach(Dpy, &w.Shm);
            XDestroyImage(w.ShmImage);
            shmdt(w.Shm.shmaddr);
            w.ShmImage = nullptr;
            w.ShmUsed = 0;  // the server detaches the old segment after the puts from it
        }
        XImage* img = XShmCreateImage(Dpy, Vis, Depth, ZPixmap, nullptr, &w.Shm, width, rows);
        if (!img) {
            UseShm = false;
            return false;
        }
        w.Shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(img->bytes_per_line) * rows, IPC_CREAT | 0600);
        if (w.Shm.shmid < 0) {
            XDestroyImage(img);
            UseShm = false;
            return false;
        }
        w.Shm.shmaddr = img->data = static_cast<char*>(shmat(w.Shm.shmid, nullptr, 0));
        w.Shm.readOnly = False;
        bool ok = w.Shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(Dpy, &w.Shm);
        XSync(Dpy, False);
        shmctl(w.Shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        if (!ok) {
            if (w.Shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(w.Shm.shmaddr);
            img->data = nullptr;
            XDestroyImage(img);
            UseShm = false;
            return false;
        }
        w.ShmImage = img;
        w.ShmW = width;
        w.ShmH = rows;
        return true;
    }

    // Shows a rectangle (window coordinates) of the window's surface. Its
    // pixels are read under the surface's lock, which every drawing into it
    // holds: this may run on the reader thread while another thread draws.
    void Put(TXWindow& w, const RECT& r0) {
        auto Pixels = GdiLockSurface(w.Surface);
        int sw = GdiSurfaceWidth(w.Surface), sh = GdiSurfaceHeight(w.Surface), stride = GdiSurfaceStride(w.Surface);
        RECT r{std::max<LONG>(r0.left, 0), std::max<LONG>(r0.top, 0), std::min<LONG>(r0.right, sw),
               std::min<LONG>(r0.bottom, sh)};
        if (r.right <= r.left || r.bottom <= r.top) return;
        int rw = r.right - r.left, rh = r.bottom - r.top;
        uint32_t* px = GdiSurfacePixels(w.Surface);
        // A window's first pictures go through the connection: a new segment's
        // pages cost both sides a fault each when first written and read,
        // more than sending a picture or two. Later changes use the segment.
        const std::size_t WindowBytes = static_cast<std::size_t>(sw) * sh * 4;
        if (w.PutBytes >= 2 * WindowBytes && EnsureShm(w, sw, sh)) {
            // Each band of rows is copied into the next free part of the
            // segment, so a part the server may still be reading is never
            // written; the server is waited for only when the segment is used
            // up. A window's controls paint one after another on the way to
            // the first picture: a wait after each put cost a round trip each.
            const std::size_t Row = static_cast<std::size_t>(rw) * 4;
            const std::size_t Capacity = static_cast<std::size_t>(w.ShmImage->bytes_per_line) * w.ShmImage->height;
            for (int y0 = 0; y0 < rh;) {
                int band = static_cast<int>(std::min<std::size_t>(rh - y0, (Capacity - w.ShmUsed) / Row));
                if (band == 0) {
                    // The drawing may go on while the server catches up; a
                    // resize waits, as it holds M too.
                    const bool Held = Pixels.owns_lock();
                    if (Held) Pixels.unlock();
                    XSync(Dpy, False);
                    if (Held) Pixels.lock();
                    w.ShmUsed = 0;
                    band = static_cast<int>(std::min<std::size_t>(rh - y0, Capacity / Row));
                }
                char* Part = w.ShmImage->data + w.ShmUsed;
                for (int y = 0; y < band; ++y)
                    std::memcpy(Part + static_cast<std::ptrdiff_t>(y) * Row,
                                px + static_cast<std::ptrdiff_t>(r.top + y0 + y) * stride + r.left, Row);
                // The server takes the part's offset and row length from the image.
                XImage Image = *w.ShmImage;
                Image.width = rw;
                Image.height = band;
                Image.bytes_per_line = static_cast<int>(Row);
                Image.data = Part;
                XShmPutImage(Dpy, w.Xid, DefaultGC(Dpy, Scr), &Image, 0, 0, r.left, r.top + y0, rw, band, False);
                w.ShmUsed += Row * band;
                y0 += band;
            }
            return;
        }
        w.PutBytes += static_cast<std::size_t>(rw) * rh * 4;
        XImage* img = XCreateImage(Dpy, Vis, Depth, ZPixmap, 0, reinterpret_cast<char*>(px), sw, sh, 32, stride * 4);
        if (!img) return;
        XPutImage(Dpy, w.Xid, DefaultGC(Dpy, Scr), img, r.left, r.top, r.left, r.top, rw, rh);
        img->data = nullptr;  // the pixels are the surface's
        XDestroyImage(img);
    }

    // A dialog that has X's keyboard hands it to its owner as it goes, before
    // X takes it back to the root window: keys typed meanwhile would go to
    // the window under the pointer, or nowhere (with no window manager, until
    // the window layer activates another window). Under M.
    void HandKeyboardToOwner(const TXWindow& w) {
        auto o = w.Owner ? Windows.find(w.Owner) : Windows.end();
        if (o == Windows.end() || !o->second.Mapped) return;
        Window Focus = None;
        int Revert = 0;
        // The question is asked before the display is locked: an error the
        // reader thread meets meanwhile (a window gone under its own request)
        // waits for that lock in Xlib before our answer can be read.
        if (!XGetInputFocus(Dpy, &Focus, &Revert) || Focus != w.Xid) return;
        XLockDisplay(Dpy);
        FocusSerial = NextRequest(Dpy);
        XSetInputFocus(Dpy, o->second.Xid, RevertToParent, CurrentTime);
        XUnlockDisplay(Dpy);
    }

    // The pointer is ours while a popup is shown and the window layer holds
    // the capture (a menu's loop): a click outside every window of ours then
    // reaches the loop, which closes the menu, as an override-redirect window
    // is never told of a click elsewhere. Under M.
    void UpdateGrab() {
        Window want = 0;
        auto c = CaptureTop ? Windows.find(CaptureTop) : Windows.end();
        if (c != Windows.end() && c->second.Mapped)
            for (auto& [h, w] : Windows)
                if (w.Kind == TScreenWindowKind::Popup && w.Mapped) want = c->second.Xid;
        if (want == Grabbed) return;
        if (Grabbed) XUngrabPointer(Dpy, CurrentTime);
        Grabbed = 0;
        if (want && XGrabPointer(Dpy, want, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                 GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess)
            Grabbed = want;
        XFlush(Dpy);
    }

    // The work area of the current desktop as the window manager tells it
    // (_NET_WORKAREA), within the screen; the whole screen without one. True
    // when it changed.
    bool ReadWorkArea() {
        const SIZE desk = DesktopSize();
        RECT r{0, 0, desk.cx, desk.cy};
        long current = 0;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(Dpy, Root, NetCurrentDesktop, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
            if (format == 32 && count == 1) current = reinterpret_cast<long*>(data)[0];
            XFree(data);
        }
        data = nullptr;
        if (current >= 0 && XGetWindowProperty(Dpy, Root, NetWorkarea, current * 4, 4, False, XA_CARDINAL, &type,
                                               &format, &count, &after, &data) == Success &&
            data) {
            if (format == 32 && count == 4) {
                const long* v = reinterpret_cast<long*>(data);
                const RECT told{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
                                static_cast<LONG>(v[1] + v[3])};
                RECT in{std::max(told.left, r.left), std::max(told.top, r.top), std::min(told.right, r.right),
                        std::min(told.bottom, r.bottom)};
                if (in.right > in.left && in.bottom > in.top) r = in;
            }
            XFree(data);
        }
        std::lock_guard<std::mutex> g(WorkM);
        const bool changed = !SameRect(Work, r);
        Work = r;
        return changed;
    }

    // True when the monitors differ from those last seen.
    bool MonitorsChanged() {
        std::vector<TScreenMonitor> now = Monitors();
        const bool changed = !std::equal(now.begin(), now.end(), SeenMonitors.begin(), SeenMonitors.end(),
                                         [](const TScreenMonitor& a, const TScreenMonitor& b) {
                                             return SameRect(a.Rect, b.Rect) && a.Primary == b.Primary;
                                         });
        SeenMonitors = std::move(now);
        return changed;
    }

    HWND HwndOf(Window x) {
        auto it = ByXid.find(x);
        return it == ByXid.end() ? nullptr : it->second;
    }

    void ReadLoop() {
        int fd = ConnectionNumber(Dpy);
        while (!Stop) {
            pollfd p[2] = {{fd, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
            int Timeout = Waiting.load() ? static_cast<int>(SendDelay.count()) : 200;
            if (const int Due = MsUntilAnswerDue(); Due >= 0) Timeout = std::min(Timeout, Due + 1);
            poll(p, WakePipe[0] >= 0 ? 2 : 1, Timeout);
            if (Stop) break;
            // Events are taken first and handled afterwards: handling takes the window
            // map's lock before any display call, the order every other thread keeps.
            std::vector<TReadEvent> events;
            Batch = &events;
            while (XPending(Dpy)) {
                TReadEvent r;
                XNextEvent(Dpy, &r.Ev);
                if (!DetectableRepeat && RepeatsNext(r.Ev)) continue;
                Read(r);
                if (r.Stale || r.Held || (r.Filtered && r.Ev.type != KeyPress && r.Ev.type != KeyRelease)) continue;
                events.push_back(std::move(r));
            }
            CheckServerAnswers();
            Batch = nullptr;
            // Changes a busy drawing thread has not shown yet.
            if (Waiting.load()) {
                std::lock_guard<std::mutex> g(M);
                if (std::chrono::steady_clock::now() - WaitingSince >= SendDelay) SendWaiting();
            }
            std::vector<std::function<void()>> calls;
            for (TReadEvent& r : events) Handle(r, calls);
            // The window layer is called with no lock of ours held.
            for (auto& c : calls) c();
        }
    }

    // A release the server sent with the press of the same key at the same
    // time: the keyboard's repeat, where the server does not tell it apart.
    bool RepeatsNext(const XEvent& ev) {
        if (ev.type != KeyRelease || !XEventsQueued(Dpy, QueuedAfterReading)) return false;
        XEvent next;
        XPeekEvent(Dpy, &next);
        return next.type == KeyPress && next.xkey.keycode == ev.xkey.keycode && next.xkey.time == ev.xkey.time &&
               next.xkey.window == ev.xkey.window;
    }

    // The input method's part, as each event is read: it follows the
    // keyboard's focus, takes every event first (a dead key, a Compose
    // sequence, text being composed), and hands back what a key types.
    void Read(TReadEvent& r) {
        XEvent& ev = r.Ev;
        if (ev.type == MappingNotify) {
            if (ev.xmapping.request != MappingPointer) XRefreshKeyboardMapping(&ev.xmapping);
            if (ev.xmapping.request == MappingKeyboard && KeyNames) {
                XkbFreeKeyboard(KeyNames, 0, True);
                KeyNames = nullptr;
            }
        }
        // Opened as the keyboard first comes to us, not on the way to the
        // first picture.
        if (!ImOpened && (ev.type == FocusIn || ev.type == KeyPress)) OpenInputMethod();
        bool Ours = false;
        if (ev.type == FocusIn) {
            std::lock_guard<std::mutex> g(M);
            Ours = HwndOf(ev.xfocus.window) != nullptr;
            if (Ours) FocusXid = ev.xfocus.window;
        } else if (ev.type == FocusOut && ev.xfocus.window == FocusXid) {
            FocusXid = 0;
            // The server's focus goes with the keyboard's next window.
            ServerFocus = 0;
        }
        const bool Key = (ev.type == KeyPress || ev.type == KeyRelease) && ev.xkey.keycode != 0;
        r.ServersText = ev.type == KeyPress && !Key && !LocalText(ev.xkey);
        const unsigned Code = ev.xkey.keycode;
        // The window whose context takes the key: the one the keys the
        // server owes went to, else its own; a copy's, the one it went to.
        Window Via = Key ? KeysVia(ev.xkey.window) : None;
        const TCopyOf Of = Key ? CopyOf(ev.xkey, /*HandedOnly=*/r.Again) : TCopyOf{};
        const bool Copy = Of.Kind != TCopyOf::Neither;
        if (Copy) Via = Of.Via;
        // A key the server hands back that was typed here while the server
        // held it: typed once.
        r.Stale = Of.Kind == TCopyOf::Typed;
        if (ev.type == KeyPress && !Key && !LocalText(ev.xkey) && !ServerInUse) {
            // A left server's text for a key typed here: its context lets go of it.
            r.Stale = true;
            if (auto it = Server.Ics.find(ev.xkey.window); it != Server.Ics.end() && it->second)
                ServersText(it->second, ev.xkey);
        }
        if (ev.type == KeyPress && !Key && !LocalText(ev.xkey) && ServerInUse && !TypedFromServer.empty())
            if (auto it = Server.Ics.find(ev.xkey.window); it != Server.Ics.end() && it->second) {
                // A server taken again may send what it made of keys Xlib's own
                // method typed meanwhile, later than what it hands back of keys
                // typed since (IBus's engine does): that text is dropped, once.
                r.Text = ServersText(it->second, ev.xkey);
                r.LookedUp = true;
                r.Stale = TypedAlready(r.Text);
            }
        if (InUse().Im && !ServerInUse) {
            // Xlib's method has one context in focus: one whose sequence
            // goes on keeps it (LocalSequence).
            if (ev.type == FocusIn) {
                if (XIC ic = InputContext(ev.xfocus.window);
                    ic && (!LocalSequence || LocalSequence == ev.xfocus.window))
                    SetFocus(ic);
            } else if (ev.type == FocusOut && ev.xfocus.window != LocalSequence) {
                if (auto it = InUse().Ics.find(ev.xfocus.window); it != InUse().Ics.end() && it->second)
                    UnsetFocus(it->second);
            } else if (ev.type == KeyPress && !r.Stale) {
                InputContext(ev.xkey.window);
            }
        } else if (ServerInUse && (ev.type == FocusIn || ev.type == FocusOut || (Key && !Copy))) {
            FollowFocus(Key && ev.type == KeyPress ? ev.xkey.window : None);
            if (Key) Via = KeysVia(ev.xkey.window);
        }
        if (ev.type == DestroyNotify) ForgetContexts(ev.xdestroywindow.window);
        // A copy goes through the server's context only (which thus knows it
        // has been read, and answers the server's wait for it), and reaches
        // no window.
        if (!r.Stale || ServerInUse) {
            const bool WasInUse = ServerInUse;
            const auto Filter = [&] { r.Filtered = XFilterEvent(&ev, Via) == True; };
            // A server's filters take keys, and its protocol's messages and
            // properties: only these may wait on it.
            const bool ServersEvent = Key || ev.type == ClientMessage || ev.type == PropertyNotify;
            if (!ServerOpen() || !ServersEvent) {
                Filter();
            } else if (!ServerCall(Filter)) {
                LeaveServer(CallOwed);
                // Its key is read again by the method in use now, whose
                // context takes the window's keys first.
                if (Key && WasInUse && !r.Stale) {
                    TypedHere(ev.xkey, Via);
                    Via = ev.xkey.window;
                    if (ev.type == KeyPress) InputContext(ev.xkey.window);
                    if (!ServerCall(Filter)) r.Filtered = false;
                }
            }
        }
        if (Copy && r.Filtered && ServerInUse && Server.Ics.count(Via)) {
            // Not the copy: a key typed now with the same marks, which the
            // server took.
            r.Stale = false;
        } else if (Copy) {
            TookBack(ev.xkey, Of);
        }
        // The server's text answers the presses it took before. A release
        // is answered by its own copy only.
        if (ev.type == KeyPress && !Key && ServerInUse) {
            std::erase_if(Handed, [](const THanded& h) { return h.Ev.type == KeyPress; });
            Composing.clear();
        }
        if (Key && !r.Stale && r.Filtered && ev.type == KeyPress && !ServerInUse) {
            LocalTook = MarkOf(ev.xkey);
            LocalTookVia = Via;
        }
        // A key Xlib's own method takes begins or goes on with a sequence,
        // unless it ends it (its text comes back as a key with no code, and
        // the key read is made one); the keys after it go to that context,
        // also those X delivers to another window (a dialog closed).
        if (Key && !r.Stale && ev.type == KeyPress && !ServerInUse && InUse().Im) {
            XKeyEvent Typed = ev.xkey;
            Typed.keycode = Code;
            if (r.Filtered && ev.xkey.keycode != 0)
                LocalSequence = Via;
            else if (ev.xkey.keycode == 0 || !IsModifierKey(XLookupKeysym(&Typed, 0)))
                EndLocalSequence();
        }
        // Only a server's context takes a release. It is delivered at once
        // when its press was and the server owes no key; else (a bridge that
        // answers later) it waits with the keys handed to the server, in
        // order, so that it never comes before a key typed before it.
        if (Key && !r.Stale && r.Filtered && ev.type == KeyRelease) {
            if (ServerInUse && Server.Ics.count(Via) && (!DownHere.count(ev.xkey.keycode) || !Handed.empty())) {
                r.Held = true;
                HandedToServer(ev, Via);
            } else {
                TypedHere(ev.xkey, Via);
            }
        }
        if (Key && !r.Stale && r.Filtered && ev.type == KeyPress && ServerInUse && Server.Ics.count(Via))
            HandedToServer(ev, Via);
        if (Key && !r.Stale && !r.Held) {
            if (ev.type == KeyRelease)
                DownHere.erase(ev.xkey.keycode);
            else if (!r.Filtered)
                DownHere.insert(ev.xkey.keycode);
        }
        // A key the server owes a press or release of was pressed or let go
        // here: its press or release is on its way, not made elsewhere. So is
        // a press an answer covered: the bridge answers before it passes on
        // the keys it took.
        if (ev.type == KeymapNotify) {
            for (const THanded& h : Handed) r.OnTheWay.insert(h.Ev.xkey.keycode);
            for (const THanded& h : Composing) r.OnTheWay.insert(h.Ev.xkey.keycode);
            for (const TOwedRelease& o : OwedReleases) r.OnTheWay.insert(o.Key.Ev.xkey.keycode);
            std::erase_if(DownHere, [&](unsigned Code) {
                return Code >= 256 ||
                       (!(ev.xkeymap.key_vector[Code / 8] & (1 << (Code % 8))) && !r.OnTheWay.count(Code));
            });
        }
        if (ServerLost) {
            // Its keys not answered are typed here.
            ServerLost = false;
            UseLocal();
            ReadComposingAgain();
            TypeHandedKeys();
        }
        if (ev.type == SelectionNotify && ev.xselection.requestor == ProbeWindow) {
            ProbeAnswered(ev.xselection);
            r.Filtered = true;
        }
        // Once the server has handed back (through its context) the last key
        // it owed.
        FollowFocus();
        // The left server speaks again (its answers to what it held, or to a
        // probe): it is taken again.
        const bool Spoke = (ev.type == ClientMessage && r.Filtered &&
                            (ev.xclient.message_type == XimProtocol || ev.xclient.message_type == XimMoreData)) ||
                           (ev.type == SelectionNotify && ev.xselection.requestor == ProbeWindow);
        if (Spoke && ImOpened && !ServerInUse && !ServerRefused) TakeServer();
        if (ev.type == PropertyNotify && ev.xproperty.window == Root && ev.xproperty.atom == XimServers &&
            ev.xproperty.state == PropertyNewValue) {
            ServerRefused = false;
            if (ImOpened && !ServerInUse) AskServerAgain();
        }
        // A server that failed its opens is asked again only when a server
        // publishes itself again (above).
        if (ev.type == FocusIn && Ours && ImOpened && !ServerInUse && !ServerRefused && !OpensSpent()) AskServerAgain();
        if (r.Stale || r.Held) return;
        if (ev.type != KeyPress && ev.type != KeyRelease) return;
        KeySym sym = NoSymbol;
        const TImMethod& Method = InUse();
        // Xlib's own method's text is in the context that took its key.
        auto ic = Method.Ics.find(Key                                         ? Via
                                  : ev.type == KeyPress && LocalText(ev.xkey) ? LocalTookVia
                                                                              : ev.xkey.window);
        if (r.LookedUp) {
            if (r.Filtered) return;
        } else if (ev.type == KeyPress && Method.Im && ic != Method.Ics.end() && ic->second) {
            if (r.Filtered) return;
            char buf[64];
            std::string more;
            Status status = 0;
            const char* text = buf;
            int n = Xutf8LookupString(ic->second, &ev.xkey, buf, sizeof buf, &sym, &status);
            if (status == XBufferOverflow) {
                more.resize(static_cast<std::size_t>(n));
                n = Xutf8LookupString(ic->second, &ev.xkey, more.data(), n, &sym, &status);
                text = more.data();
            }
            if (status == XLookupChars || status == XLookupBoth) r.Text = CodePointsOf(text, n);
            if (status != XLookupKeySym && status != XLookupBoth) sym = NoSymbol;
        } else {
            // No input method: every keysym still types its character.
            char buf[16];
            XLookupString(&ev.xkey, buf, sizeof buf, &sym, nullptr);
            if (const char32_t c = KeysymCharacter(sym)) r.Text.push_back(c);
        }
        std::erase_if(r.Text, [](char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); });
        // A layout switch (Win+Space, Shift+Alt and the like) is the
        // keyboard's own: no key, and nothing typed.
        if (sym >= XK_ISO_Group_Latch && sym <= XK_ISO_Last_Group_Lock) {
            r.Text.clear();
            return;
        }
        r.Vk = VkOf(ev.xkey, sym);
    }

    // Closed by us: no word of its end.
    static void CloseIm(TImMethod& Method) {
        for (auto& [x, ic] : Method.Ics)
            if (ic) XDestroyIC(ic);
        Method.Ics.clear();
        if (!Method.Im) return;
        XIMCallback Unset{nullptr, nullptr};
        XSetIMValues(Method.Im, XNDestroyCallback, &Unset, nullptr);
        XCloseIM(Method.Im);
        Method.Im = nullptr;
    }
    // Xlib's own method hands back what a key composed as that key with no
    // key code.
    bool LocalText(const XKeyEvent& k) const {
        return k.time == LocalTook.When && (k.serial & 0xFFFFFFFFul) == LocalTook.Serial && k.window == LocalTook.Win;
    }
    // A server's text, taken from its context.
    static std::u32string ServersText(XIC ic, XKeyEvent& k) {
        std::string Text(64, '\0');
        KeySym Sym;
        Status St = 0;
        int N = Xutf8LookupString(ic, &k, Text.data(), static_cast<int>(Text.size()), &Sym, &St);
        if (St == XBufferOverflow) {
            Text.resize(static_cast<std::size_t>(N));
            N = Xutf8LookupString(ic, &k, Text.data(), N, &Sym, &St);
        }
        if (St != XLookupChars && St != XLookupBoth) return {};
        return CodePointsOf(Text.data(), N);
    }
    // The method keys go to now: the user's server's, else Xlib's own.
    TImMethod& InUse() { return ServerInUse ? Server : Local; }
    // A method of a server is open, in use or left: its calls may wait on it.
    bool ServerOpen() const { return Server.Im || !Abandoned.empty(); }

    // The window's input context, made as it first takes the keyboard; none
    // for a window not ours, or when the input method refuses one.
    XIC InputContext(Window x) {
        TImMethod& Method = InUse();
        if (!Method.Im) return nullptr;
        if (auto it = Method.Ics.find(x); it != Method.Ics.end()) return it->second;
        {
            std::lock_guard<std::mutex> g(M);
            if (!HwndOf(x)) return nullptr;
        }
        XIC ic = nullptr;
        const auto Make = [&] {
            ic = XCreateIC(Method.Im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, x,
                           XNFocusWindow, x, nullptr);
            // An input method that reads more of the window's events than we ask for.
            unsigned long wanted = 0;
            if (ic && !XGetICValues(ic, XNFilterEvents, &wanted, nullptr) &&
                (static_cast<long>(wanted) & ~kWindowEvents) != 0)
                XSelectInput(Dpy, x, kWindowEvents | static_cast<long>(wanted));
        };
        if (!ServerInUse) {
            Make();
        } else if (!ServerCall(Make)) {
            if (ic) Server.Ics[x] = ic;
            LeaveServer(CallOwed);
            return InputContext(x);
        }
        Method.Ics[x] = ic;
        return ic;
    }
    // Focus calls wait on a server for its queue to be read first.
    void SetFocus(XIC ic) {
        if (!ServerInUse) {
            XSetICFocus(ic);
        } else if (!ServerCall([&] { XSetICFocus(ic); })) {
            LeaveServer(CallOwed);
        }
    }
    void UnsetFocus(XIC ic) {
        if (!ServerInUse)
            XUnsetICFocus(ic);
        else if (!ServerCall([&] { XUnsetICFocus(ic); }))
            LeaveServer(CallOwed);
    }
    // The keyboard's window takes its context from the method in use.
    void FocusInputContext() {
        if (!InUse().Im || !FocusXid) return;
        if (XIC ic = InputContext(FocusXid)) SetFocus(ic);
    }
    // A window of ours is gone. A left server's context would wait on the
    // server to go: it goes when the server is taken again; one the server
    // may still hand keys back through, once it owes none (FollowFocus).
    void ForgetContexts(Window x) {
        if (auto it = Local.Ics.find(x); it != Local.Ics.end()) {
            if (it->second) XDestroyIC(it->second);
            Local.Ics.erase(it);
            if (LocalSequence == x) {
                LocalSequence = None;
                if (!ServerInUse) FocusInputContext();
            }
        }
        auto it = Server.Ics.find(x);
        if (it == Server.Ics.end()) return;
        if (ServerInUse && (!Handed.empty() || !Composing.empty() || !OwedReleases.empty())) {
            GoneWhenAnswered.push_back(x);
            return;
        }
        XIC ic = it->second;
        Server.Ics.erase(it);
        if (ServerFocus == x) ServerFocus = 0;
        if (!ic) return;
        if (!ServerInUse)
            ServerGone.push_back(ic);
        else if (!ServerCall([&] { XDestroyIC(ic); }))
            LeaveServer(CallOwed);
    }
    // A server hands each key it does not take back to the context it
    // went to, and waits for that context's filter to read it before it
    // takes another key: a context whose filter is gone (let go of, or
    // destroyed) leaves the server waiting for good, and every key after is
    // lost. So a server's context keeps the focus it was given (a later
    // one's moves the server's), and while the server owes keys the keys go
    // to the context they went to. A sequence begun in a context goes on
    // there (SequenceHeldIn).
    Window KeysVia(Window Key) {
        if (ServerInUse && !Handed.empty()) return Handed.front().Via;
        if (const Window Held = SequenceHeldIn()) return Held;
        if (!ServerInUse && LocalSequence && Local.Ics.count(LocalSequence)) return LocalSequence;
        return Key;
    }
    // The context of a window gone from the screen since a server began to
    // hold a sequence there (the key after the one that closed a dialog):
    // the server drops it as its context loses the focus, so the keys X
    // delivers to the window after it go on with it there, for a second
    // after its last key at most. None when no such sequence is held.
    Window SequenceHeldIn() {
        if (!ServerInUse || Composing.empty() || std::chrono::steady_clock::now() - Composing.back().At >= ServerBound)
            return None;
        const Window x = Composing.back().Via;
        if (!Server.Ics.count(x)) return None;
        std::lock_guard<std::mutex> g(M);
        const HWND h = HwndOf(x);
        return h && Windows[h].Mapped ? None : x;
    }
    // Xlib's own method is no longer in a sequence: the keyboard's window
    // takes its focus back.
    void EndLocalSequence() {
        if (!LocalSequence) return;
        const Window Was = LocalSequence;
        LocalSequence = None;
        if (Was != FocusXid) FocusInputContext();
    }
    // The keyboard's window takes a context of the server's, and a key's
    // window (Key) one of its own, once the server owes no key: a context's
    // making waits on the server, and what the server answers meanwhile
    // Xlib puts back in no order. A gone window's context goes then too.
    void FollowFocus(Window Key = None) {
        if (!ServerInUse || !Handed.empty() || SequenceHeldIn()) return;
        while (!GoneWhenAnswered.empty() && Composing.empty() && OwedReleases.empty() && ServerInUse &&
               Handed.empty()) {
            const Window x = GoneWhenAnswered.back();
            GoneWhenAnswered.pop_back();
            ForgetContexts(x);
        }
        if (ServerInUse && FocusXid && ServerFocus != FocusXid)
            if (XIC ic = InputContext(FocusXid); ic && ServerInUse) {
                SetFocus(ic);
                if (ServerInUse) ServerFocus = FocusXid;
            }
        if (Key && ServerInUse) InputContext(Key);
    }

    // The user's input method (XMODIFIERS names it; IBus and Fcitx serve
    // one), else Xlib's own, which gives dead keys and Compose from the
    // locale's table (and the user's Compose file). Text only, with no window
    // of its own. A server is asked first whether it answers, within
    // ServerBound: opening waits on a server with no bound.
    void OpenInputMethod() {
        ImOpened = true;
        if (!XSupportsLocale()) {
            ServerNamed = false;
            return;
        }
        if (ServerNamed && AskServer() && AwaitAnswer()) TakeServer();
        if (!ServerInUse) UseLocal();
    }
    // The modifiers as XSetLocaleModifiers reads them name a server: its name.
    static std::string UsersServerName() {
        const char* Mods = std::getenv("XMODIFIERS");
        const char* At = Mods ? std::strstr(Mods, "@im=") : nullptr;
        if (!At) return {};
        std::string Name(At + 4, std::strcspn(At + 4, "@"));
        return Name == "none" || Name == "local" ? std::string() : Name;
    }
    // Xlib's own method, with fresh contexts: a context's filter made later
    // takes a window's keys before one made earlier, such as a left server's.
    void UseLocal() {
        for (auto& [x, ic] : Local.Ics)
            if (ic) XDestroyIC(ic);
        Local.Ics.clear();
        LocalSequence = None;
        if (!Local.Im && XSetLocaleModifiers("@im=none")) Local.Im = XOpenIM(Dpy, nullptr, nullptr, nullptr);
        FocusInputContext();
    }
    // Keys go to the user's server: to the method left as it stopped
    // answering when the same server answers now, else to a new one.
    void TakeServer() {
        const Window Owner = ServerSelection().second;
        if (!Owner) return;
        if (Server.Im && Owner != ServerOwner) {
            // Another server took the name: the left one is kept for Xlib.
            Abandoned.push_back(Server.Im);
            Server = {};
            ServerGone.clear();
            GoneWhenAnswered.clear();
            TypedFromServer.clear();
            ServerFocus = 0;
        }
        const bool Kept = Server.Im != nullptr;
        if (!Kept && !OpenServer(Owner)) return;
        ServerInUse = true;
        Probing = false;
        for (auto& [x, ic] : Local.Ics)
            if (ic) XDestroyIC(ic);
        Local.Ics.clear();
        LocalSequence = None;
        {
            std::lock_guard<std::mutex> g(LogM);
            ++Log.Taken;
        }
        while (!ServerGone.empty() && ServerInUse) {
            XIC ic = ServerGone.back();
            ServerGone.pop_back();
            if (!ServerCall([&] { XDestroyIC(ic); })) LeaveServer(CallOwed);
        }
        if (Kept) ResetServerContexts();
        // The keyboard's window takes its context again.
        if (ServerInUse && ServerFocus == FocusXid) ServerFocus = 0;
        FollowFocus();
    }
    // A server taken again may hold the start of a sequence it was given
    // before it stopped, and answer keys it took then: Xlib's own method
    // has typed those keys since. Its contexts drop what they hold (the text
    // being composed is dropped), and its text already sent is dropped.
    void ResetServerContexts() {
        Composing.clear();
        std::vector<XIC> Ics;
        for (auto& [x, ic] : Server.Ics)
            if (ic) Ics.push_back(ic);
        for (XIC ic : Ics) {
            if (!ServerInUse) return;
            char* Held = nullptr;
            const bool Answered = ServerCall([&] { Held = Xutf8ResetIC(ic); });
            if (Held) XFree(Held);
            if (!Answered) LeaveServer(CallOwed);
        }
        // Its text for keys before the reset that is in the queue now is
        // dropped; what comes later of it, as it comes (TypedAlready).
        XEvent E;
        while (ServerInUse && XCheckIfEvent(Dpy, &E, &IsServersText, reinterpret_cast<XPointer>(this)))
            if (auto it = Server.Ics.find(E.xkey.window); it != Server.Ics.end() && it->second)
                TypedAlready(ServersText(it->second, E.xkey));
    }
    static Bool IsServersText(Display*, XEvent* E, XPointer self) {
        const auto* s = reinterpret_cast<TX11Screen*>(self);
        return E->type == KeyPress && E->xkey.keycode == 0 && !s->LocalText(E->xkey) &&
               s->Server.Ics.count(E->xkey.window);
    }
    // Its opens failed as often as they are tried: asked again only once it
    // publishes itself again.
    bool OpensSpent() const { return FailedOpens >= OpenTries; }
    bool OpenServer(Window Owner) {
        // A server that failed to open this often is opened again only when
        // another window owns its selection (it started again).
        if (Owner == FailedOwner && FailedOpens >= OpenTries) return false;
        if (!XSetLocaleModifiers("")) return false;
        XIM im = nullptr;
        bool Plain = false;
        // Opening takes several round trips: each is bounded, not their sum.
        const bool Answered = ServerCall(
            [&] {
                im = XOpenIM(Dpy, nullptr, nullptr, nullptr);
                XIMStyles* styles = nullptr;
                if (im && !XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) && styles) {
                    for (unsigned short i = 0; i < styles->count_styles; ++i)
                        if (styles->supported_styles[i] == (XIMPreeditNothing | XIMStatusNothing)) Plain = true;
                    XFree(styles);
                }
            },
            /*EachWait=*/true);
        if (!Answered || !im) {
            if (Owner != FailedOwner) FailedOpens = 0;
            FailedOwner = Owner;
            ++FailedOpens;
        } else {
            FailedOpens = 0;
        }
        // A server that stops answering as it opens is asked again: taken
        // when it answers.
        if (!Answered && !Probing && FailedOpens < OpenTries) AskServer();
        if (!im) return false;
        XIMCallback Gone{reinterpret_cast<XPointer>(this), &ServerMethodGone};
        XSetIMValues(im, XNDestroyCallback, &Gone, nullptr);
        if (!Answered) {
            // Kept for Xlib, never used.
            Abandoned.push_back(im);
            return false;
        }
        if (!Plain) {
            // It just answered: closing it waits on it, as every toolkit does.
            XIMCallback Unset{nullptr, nullptr};
            XSetIMValues(im, XNDestroyCallback, &Unset, nullptr);
            XCloseIM(im);
            ServerRefused = true;
            return false;
        }
        Server.Im = im;
        ServerOwner = Owner;
        return true;
    }
    // The server did not answer: keys go to Xlib's own method at once, the
    // keys the server took and did not answer first. Its method is kept as
    // it is, neither closed (which waits on the server, and leaves Xlib a
    // filter that calls into the freed method when the server answers at
    // last) nor given keys, and taken again as soon as the server answers.
    void LeaveServer(std::chrono::steady_clock::time_point Owed) {
        if (!ServerInUse) return;
        ServerInUse = false;
        {
            std::lock_guard<std::mutex> g(LogM);
            Log.LeftAfter.push_back(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Owed));
        }
        TypedFromServer.clear();
        UseLocal();
        ReadComposingAgain();
        TypeHandedKeys();
        if (!Probing) AskServer();
    }
    // Told inside Xlib's own calls: acted on once the call has returned.
    // Xlib frees the method and its contexts itself.
    static void ServerMethodGone(XIM im, XPointer self, XPointer) {
        auto* s = reinterpret_cast<TX11Screen*>(self);
        if (im != s->Server.Im) {
            std::erase(s->Abandoned, im);
            return;
        }
        s->Server = {};
        s->ServerGone.clear();
        s->GoneWhenAnswered.clear();
        s->TypedFromServer.clear();
        s->ServerFocus = 0;
        if (s->ServerInUse) s->ServerLost = true;
        s->ServerInUse = false;
    }

    // The selection of the server XMODIFIERS names, as XIM_SERVERS publishes
    // it, and its owner; None for both when there is none.
    std::pair<Atom, Window> ServerSelection() {
        std::pair<Atom, Window> Found{None, None};
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(Dpy, Root, XimServers, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data) !=
                Success ||
            !data)
            return Found;
        if (type == XA_ATOM && format == 32) {
            const auto* Atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count && !Found.first; ++i) {
                char* Name = XGetAtomName(Dpy, Atoms[i]);
                if (Name && NamesServer(Name))
                    if (Window Owner = XGetSelectionOwner(Dpy, Atoms[i])) Found = {Atoms[i], Owner};
                if (Name) XFree(Name);
            }
        }
        XFree(data);
        return Found;
    }
    // "@server=NAME[,NAME...]" naming the user's server.
    bool NamesServer(const char* Selection) const {
        static constexpr char Category[] = "@server=";
        if (std::strncmp(Selection, Category, sizeof Category - 1) != 0) return false;
        for (const char* P = Selection + sizeof Category - 1;;) {
            const std::size_t N = std::strcspn(P, ",");
            if (N == ServerName.size() && std::strncmp(P, ServerName.data(), N) == 0) return true;
            if (!P[N]) return false;
            P += N + 1;
        }
    }
    // Asks the server for its locales, as a client does before it connects:
    // the answer comes as an event, and tells that the server reads and
    // answers now. False when no such server is published.
    bool AskServer(std::optional<std::chrono::steady_clock::time_point> Since = std::nullopt) {
        if (!ServerNamed) return false;
        const Atom Selection = ServerSelection().first;
        if (!Selection) return false;
        // Into the property of the target's name, as Xlib asks: some servers
        // answer no other.
        XConvertSelection(Dpy, Selection, Locales, Locales, ProbeWindow, CurrentTime);
        XFlush(Dpy);
        {
            std::lock_guard<std::mutex> g(LogM);
            ++Log.Asked;
        }
        if (!Probing) ProbeSent = Since.value_or(std::chrono::steady_clock::now());
        Probing = true;
        ProbeCovers = HandedNo;
        return true;
    }
    // Asked again when nothing is asked, or the last question went
    // unanswered (the server may have been replaced meanwhile).
    void AskServerAgain() {
        if (Probing && std::chrono::steady_clock::now() - ProbeSent < ServerBound) return;
        Probing = false;
        AskServer();
    }
    // The answer, waited for without reading other events, ServerBound at most.
    bool AwaitAnswer() {
        const auto Until = std::chrono::steady_clock::now() + ServerBound;
        for (;;) {
            XEvent E;
            if (XCheckIfEvent(Dpy, &E, &IsAnswer, reinterpret_cast<XPointer>(this))) {
                ProbeAnswered(E.xselection);
                return true;
            }
            const auto Left =
                std::chrono::duration_cast<std::chrono::milliseconds>(Until - std::chrono::steady_clock::now());
            if (Left.count() <= 0) return false;
            // Another thread's reply may take the answer off the connection:
            // looked for again at least every 20 ms.
            pollfd p{ConnectionNumber(Dpy), POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::min<long long>(Left.count(), 20)));
        }
    }
    static Bool IsAnswer(Display*, XEvent* E, XPointer self) {
        return E->type == SelectionNotify &&
               E->xselection.requestor == reinterpret_cast<TX11Screen*>(self)->ProbeWindow;
    }
    void ProbeAnswered(const XSelectionEvent& E) {
        if (E.property != None) XDeleteProperty(Dpy, ProbeWindow, E.property);
        {
            std::lock_guard<std::mutex> g(LogM);
            ++Log.Answered;
        }
        Probing = false;
        AnsweredUpTo = ProbeCovers;
        // The presses handed before it was asked are the server's: those it
        // typed nothing for may start a sequence it holds. A bridge answers
        // the question before the keys it still passes on, so a release
        // stays owed a while (a server may keep it: Shift alone switching
        // its mode), without holding the keys after it or the focus.
        const auto Until = std::chrono::steady_clock::now() + ServerBound;
        std::erase_if(Handed, [&](const THanded& h) {
            if (h.No > ProbeCovers) return false;
            if (h.Ev.type == KeyPress)
                KeptByServer(h);
            else
                OwedReleases.push_back({h, Until});
            return true;
        });
    }
    // Releases owed past their time are let go as X's key map shows their
    // keys, and their copies dropped if they come after all.
    void LetGoOwedReleases() {
        const auto Now = std::chrono::steady_clock::now();
        if (OwedReleases.empty() || OwedReleases.front().Until > Now) return;
        char Keys[32] = {};
        XQueryKeymap(Dpy, Keys);
        while (!OwedReleases.empty() && OwedReleases.front().Until <= Now) {
            const THanded h = OwedReleases.front().Key;
            OwedReleases.pop_front();
            const unsigned Code = h.Ev.xkey.keycode;
            // Down again: its new press comes, and its release after it.
            if (Code < 256 && (Keys[Code / 8] & (1 << (Code % 8)))) {
                TypedHere(h.Ev.xkey, h.Via);
                continue;
            }
            if (DownHere.count(Code))
                KeptByServer(h);
            else
                TypedHere(h.Ev.xkey, h.Via);
        }
    }
    // A key the server took and hands nothing back for. A press may start a
    // sequence it holds; a release of a key whose press reached the program
    // (a server that passes a press on and keeps its release: Shift alone
    // switching its mode) lets go of the key here.
    void KeptByServer(const THanded& h) {
        if (h.Ev.type == KeyPress) {
            XKeyEvent Key = h.Ev.xkey;
            if (!IsModifierKey(XLookupKeysym(&Key, 0))) Composing.push_back(h);
            // Far more keys than any sequence has: a server that swallows keys.
            while (Composing.size() > 16) Composing.pop_front();
            return;
        }
        if (!DownHere.count(h.Ev.xkey.keycode)) return;
        DownHere.erase(h.Ev.xkey.keycode);
        TypedHere(h.Ev.xkey, h.Via);
        TReadEvent r;
        r.Ev = h.Ev;
        XKeyEvent Key = h.Ev.xkey;
        r.Vk = VkOf(Key, XLookupKeysym(&Key, 0));
        if (Batch) Batch->push_back(std::move(r));
    }

    // A key the server took without its answer in yet (its copy, or its
    // text). A server answers a key within a moment; one that has not is
    // asked whether it still answers at all (CheckServerAnswers).
    void HandedToServer(const XEvent& ev, Window Via) {
        if (ev.type == KeyPress) {
            std::lock_guard<std::mutex> g(LogM);
            ++Log.KeysTaken;
        }
        Handed.push_back({++HandedNo, ev, std::chrono::steady_clock::now(), Via});
        WentVia.push_back({MarkOf(ev.xkey), Via});
        if (WentVia.size() > 256) WentVia.pop_front();
    }
    // A key delivered here (through the context of Via) that the server may
    // still hand back.
    void TypedHere(const XKeyEvent& k, Window Via) {
        TypedForServer.push_back({MarkOf(k), Via});
        if (TypedForServer.size() > 256) TypedForServer.pop_front();
    }
    // What a key's marks make it: the server's copy of a key handed to it
    // (Via: the window whose context it went to), of one delivered here
    // already (Typed), or none. Two keys typed within a millisecond with no
    // request between may share their marks: a key the server takes as it
    // is read is a key typed now; a key read again from the keys the server
    // took (HandedOnly) is no copy of its twin typed here just before it.
    struct TCopyOf {
        enum { Neither, Typed, Handed } Kind = Neither;
        Window Via = None;
    };
    TCopyOf CopyOf(const XKeyEvent& k, bool HandedOnly = false) const {
        const TKeyMark Mark = MarkOf(k);
        const auto Its = [&](const auto& t) { return t.first == Mark; };
        if (!HandedOnly)
            if (auto it = std::find_if(TypedForServer.begin(), TypedForServer.end(), Its); it != TypedForServer.end())
                return {TCopyOf::Typed, it->second};
        if (auto it = std::find_if(WentVia.begin(), WentVia.end(), Its); it != WentVia.end())
            return {TCopyOf::Handed, it->second};
        return {};
    }
    // The server handed a key back.
    void TookBack(const XKeyEvent& k, const TCopyOf& Of) {
        const TKeyMark Mark = MarkOf(k);
        // Found again: a leave in between may have changed the lists.
        const auto Drop = [&](auto& List) {
            if (auto it = std::find_if(List.begin(), List.end(), [&](const auto& t) { return t.first == Mark; });
                it != List.end())
                List.erase(it);
        };
        if (Of.Kind == TCopyOf::Typed) {
            Drop(TypedForServer);
            // The server typed nothing for it.
            std::erase_if(TypedFromServer, [&](const auto& t) { return t.second == Mark; });
            return;
        }
        if (Of.Kind != TCopyOf::Handed) return;
        Drop(WentVia);
        const auto Its = [&](const THanded& h) { return MarkOf(h.Ev.xkey) == Mark; };
        std::erase_if(OwedReleases, [&](const TOwedRelease& o) { return Its(o.Key); });
        // The server answers in order: the keys it took before this one and
        // has not handed back it kept, and its text for them is in.
        if (const auto It = std::find_if(Handed.begin(), Handed.end(), Its); It != Handed.end()) {
            const std::uint64_t No = It->No;
            std::deque<THanded> Kept(Handed.begin(), It);
            Handed.erase(Handed.begin(), It + 1);
            std::erase_if(OwedReleases, [&](const TOwedRelease& o) {
                if (o.Key.No > No) return false;
                Kept.push_back(o.Key);
                return true;
            });
            std::sort(Kept.begin(), Kept.end(), [](const THanded& a, const THanded& b) { return a.No < b.No; });
            for (const THanded& h : Kept) KeptByServer(h);
        }
        // A key the server hands back ends the sequence it held before it
        // (a modifier may come in the middle of one).
        XKeyEvent Key = k;
        if (const auto Back = std::find_if(Composing.begin(), Composing.end(), Its); Back != Composing.end())
            Composing.erase(Composing.begin(), Back + 1);
        else if (k.type == KeyPress && !IsModifierKey(XLookupKeysym(&Key, 0)))
            Composing.clear();
    }
    // A key left unanswered for AnswerGrace has the server asked whether it
    // answers; a server that does not within ServerBound of that key (and
    // AnswerGrace before it at least) is left, and its keys are typed here,
    // each once. A server that answers its keys is thus not asked per key.
    static constexpr std::chrono::milliseconds AnswerGrace{200};
    void CheckServerAnswers() {
        if (!ServerInUse) return;
        LetGoOwedReleases();
        const auto Now = std::chrono::steady_clock::now();
        if (const THanded* h = FirstUnasked(); !Probing && h && Now - h->At >= AnswerGrace)
            AskServer(std::max(h->At, Now - (ServerBound - AnswerGrace)));
        if (Probing && Now - ProbeSent >= ServerBound) LeaveServer(ProbeSent);
    }
    // The first key owed that no answer of the server's question covers.
    const THanded* FirstUnasked() const {
        const auto It =
            std::find_if(Handed.begin(), Handed.end(), [&](const THanded& h) { return h.No > AnsweredUpTo; });
        return It == Handed.end() ? nullptr : &*It;
    }
    // The start of a sequence the server held, read again by Xlib's own
    // method, which completes it with the keys that follow. A key that
    // method takes no sequence from (a letter an engine held in its
    // composition) is typed as it is, once, in its place.
    void ReadComposingAgain() {
        std::deque<THanded> Keys;
        Keys.swap(Composing);
        for (THanded& h : Keys) {
            TReadEvent r = ReadAgain(h.Ev);
            TypedHere(h.Ev.xkey, h.Via);
            if (r.Filtered || r.Stale) continue;
            TypedInsteadOfServer(h.Ev.xkey, r.Text);
            if (Batch) Batch->push_back(std::move(r));
        }
    }
    // An event read again, as if it came now.
    TReadEvent ReadAgain(const XEvent& Ev) {
        TReadEvent r;
        r.Ev = Ev;
        r.Again = true;
        Read(r);
        return r;
    }
    // Read again by the method in use now, into the events being read, in
    // their order.
    void TypeHandedKeys() {
        std::deque<THanded> Keys;
        Keys.swap(Handed);
        for (const TOwedRelease& o : OwedReleases) Keys.push_back(o.Key);
        OwedReleases.clear();
        std::sort(Keys.begin(), Keys.end(), [](const THanded& a, const THanded& b) { return a.No < b.No; });
        for (THanded& h : Keys) {
            TReadEvent r = ReadAgain(h.Ev);
            TypedHere(h.Ev.xkey, h.Via);
            if (!r.Filtered) {
                TypedInsteadOfServer(h.Ev.xkey, r.Text);
                if (Batch) Batch->push_back(std::move(r));
                continue;
            }
            // What Xlib's method composed of the key waits at the head of the
            // queue: typed now, before the keys after it.
            XEvent Composed;
            if (h.Ev.type == KeyPress &&
                XCheckIfEvent(Dpy, &Composed, &IsComposedOf, reinterpret_cast<XPointer>(&h.Ev.xkey))) {
                TReadEvent c = ReadAgain(Composed);
                if (c.Stale || c.Filtered) continue;
                TypedInsteadOfServer(h.Ev.xkey, c.Text);
                if (Batch) Batch->push_back(std::move(c));
            }
        }
    }
    // The server's text is what Xlib's own method typed for the keys it
    // took: those before it typed nothing there. Other text is the server's
    // own, and so is all after it.
    bool TypedAlready(const std::u32string& Text) {
        const auto Same = std::find_if(TypedFromServer.begin(), TypedFromServer.end(),
                                       [&](const auto& t) { return t.first == Text; });
        const bool Found = Same != TypedFromServer.end();
        TypedFromServer.erase(TypedFromServer.begin(), Found ? Same + 1 : TypedFromServer.end());
        return Found;
    }
    void TypedInsteadOfServer(const XKeyEvent& k, const std::u32string& Text) {
        if (Text.empty()) return;
        TypedFromServer.push_back({Text, MarkOf(k)});
        if (TypedFromServer.size() > 64) TypedFromServer.pop_front();
    }
    static Bool IsComposedOf(Display*, XEvent* E, XPointer Key) {
        const auto* k = reinterpret_cast<const XKeyEvent*>(Key);
        return E->type == KeyPress && E->xkey.keycode == 0 && E->xkey.window == k->window && E->xkey.time == k->time &&
               E->xkey.serial == k->serial;
    }
    // How long until a server that took keys owes its answer; -1: none owed.
    int MsUntilAnswerDue() const {
        const THanded* h = FirstUnasked();
        if (!ServerInUse || (!Probing && !h && OwedReleases.empty())) return -1;
        auto Due = Probing ? ProbeSent + ServerBound : h ? h->At + AnswerGrace : OwedReleases.front().Until;
        if (!OwedReleases.empty()) Due = std::min(Due, OwedReleases.front().Until);
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Due - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(Left.count(), 0));
    }

    // A server that stops answering holds the reader in Xlib, which waits for
    // its reply with no time limit. Each call that may wait on a server runs
    // through ServerCall: a watch thread ends each wait of a call that has
    // waited ServerBound with a message that reads as a failed reply. Only
    // the call they were sent for reads them: those it did not read (it
    // returned on replies of its own) are taken off the queue as it returns.
    // With EachWait, each request the call sends starts a new wait, bounded
    // on its own (an open's round trips).
    static constexpr std::chrono::milliseconds ServerBound{1000};
    template <class F>
    bool ServerCall(F&& Call, bool EachWait = false) {
        if (!ServerNamed) {
            Call();
            return true;
        }
        const auto Since = std::chrono::steady_clock::now();
        bool Wake;
        {
            std::lock_guard<std::mutex> g(WatchM);
            CallNo = ++CallsMade;
            CallSince = Since;
            CallSent = 0;
            Wake = WatchIdle;
        }
        if (Wake) WatchCv.notify_all();
        int (*Before)(Display*) = nullptr;
        if (EachWait) {
            Opening = this;
            Before = XSetAfterFunction(Dpy, &RequestSent);
        }
        Call();
        if (EachWait) {
            XSetAfterFunction(Dpy, Before);
            Opening = nullptr;
        }
        int Sent;
        {
            std::lock_guard<std::mutex> g(WatchM);
            Sent = CallSent;
            CallNo = 0;
        }
        if (!Sent) return true;
        // The messages are in the queue once the X server has answered a
        // request sent after them.
        XSync(Dpy, False);
        XEvent E;
        int Unread = 0;
        while (XCheckIfEvent(Dpy, &E, &IsWatchMessage, reinterpret_cast<XPointer>(this))) ++Unread;
        if (Unread == Sent) return true;
        CallOwed = Since;
        return false;
    }
    // Xlib calls it after each request, on the thread that sent it: only
    // the reader's count.
    static inline thread_local TX11Screen* Opening = nullptr;
    static int RequestSent(Display*) {
        if (Opening) {
            std::lock_guard<std::mutex> g(Opening->WatchM);
            Opening->CallSince = std::chrono::steady_clock::now();
        }
        return 0;
    }
    static Bool IsWatchMessage(Display*, XEvent* E, XPointer self) {
        const auto* s = reinterpret_cast<TX11Screen*>(self);
        return E->type == ClientMessage && E->xclient.window == s->ClipWindow &&
               E->xclient.message_type == s->XimProtocol && E->xclient.format == 32 &&
               static_cast<Atom>(E->xclient.data.l[1]) == s->NoReply;
    }
    void WatchServer() {
        Display* Own = nullptr;  // the reader's connection is the one waiting
        std::uint64_t Unsendable = 0;
        std::unique_lock<std::mutex> g(WatchM);
        while (!WatchStop) {
            if (!CallNo || Unsendable == CallNo) {
                WatchIdle = true;
                WatchCv.wait(g);
                WatchIdle = false;
                continue;
            }
            // A wait is ended a bound after it began: the call's start, the
            // last message's time, or (EachWait) the request it waits on.
            const auto Due = CallSince + ServerBound;
            if (std::chrono::steady_clock::now() < Due) {
                WatchCv.wait_until(g, Due);
                continue;
            }
            if (!Own && !(Own = XOpenDisplay(DisplayString(Dpy)))) {
                Unsendable = CallNo;
                continue;
            }
            // Xlib's wait takes any message of the protocol's type; this one
            // names a property that is not there, which reads as a failure.
            XEvent E{};
            E.xclient.type = ClientMessage;
            E.xclient.window = ClipWindow;
            E.xclient.message_type = XimProtocol;
            E.xclient.format = 32;
            E.xclient.data.l[0] = 4;
            E.xclient.data.l[1] = static_cast<long>(NoReply);
            XSendEvent(Own, ClipWindow, False, NoEventMask, &E);
            // Sent before the call's end looks for it.
            XSync(Own, False);
            ++CallSent;
            CallSince = Due;
        }
        if (Own) XCloseDisplay(Own);
    }
    void StopWatchingServer() {
        if (!ServerWatch.joinable()) return;
        {
            std::lock_guard<std::mutex> g(WatchM);
            WatchStop = true;
        }
        WatchCv.notify_all();
        ServerWatch.join();
    }

    // The key a key event is: its keysym in the active group, unshifted. A
    // letter of another script takes the key of the first group that has a
    // Latin one there, else the US keyboard's key at its place, so shortcuts
    // and mnemonics work with any layout. AltGr, dead keys and Compose are no
    // key: what they type comes as text.
    int VkOf(const XKeyEvent& k, KeySym looked) {
        if (k.keycode == 0) return 0;  // the input method's text
        const auto code = static_cast<KeyCode>(k.keycode);
        const int group = XkbGroupForCoreState(k.state);
        KeySym s = XkbKeycodeToKeysym(Dpy, code, group, 0);
        if (s == NoSymbol && group) s = XkbKeycodeToKeysym(Dpy, code, 0, 0);
        if (s == NoSymbol) return KeysymToVk(looked);
        if (int vk = KeysymToVk(s)) return vk;
        if (!KeysymCharacter(s)) return 0;
        for (int g = 0; g < XkbNumKbdGroups; ++g)
            if (int vk = KeysymToVk(XkbKeycodeToKeysym(Dpy, code, g, 0))) return vk;
        if (!KeyNames && (KeyNames = XkbGetMap(Dpy, 0, XkbUseCoreKbd)) &&
            XkbGetNames(Dpy, XkbKeyNamesMask, KeyNames) != Success) {
            XkbFreeKeyboard(KeyNames, 0, True);
            KeyNames = nullptr;
        }
        if (!KeyNames || !KeyNames->names || !KeyNames->names->keys || code < KeyNames->min_key_code ||
            code > KeyNames->max_key_code)
            return 0;
        char name[XkbKeyNameLength + 1] = {};
        std::memcpy(name, KeyNames->names->keys[code].name, XkbKeyNameLength);
        return UsVkOfPlace(name);
    }

    // The key goes to the window layer as its key when it types what the
    // layer makes of that key (the US layout), or with Ctrl or Alt held (a
    // shortcut, a mnemonic); else what it types comes as character packets
    // alone, so no second character is made from its key.
    static bool TypesAsText(const TReadEvent& r) {
        if (r.Text.empty()) return false;
        if (!r.Vk) return true;
        const unsigned state = r.Ev.xkey.state;
        if (state & (ControlMask | Mod1Mask)) return false;
        const bool shift = (state & ShiftMask) != 0;
        const bool caps = (state & LockMask) != 0 && r.Vk >= 'A' && r.Vk <= 'Z';
        return r.Text.size() != 1 || r.Text[0] != UsChar(r.Vk, shift != caps);
    }

    // Gone: the window X delivered the key to, destroyed since.
    void HandleKey(const TReadEvent& r, HWND h, HWND Gone, std::vector<std::function<void()>>& calls) {
        TScreenInputSink* sink = Sink;
        const unsigned code = r.Ev.xkey.keycode;
        auto held = HeldKeys.find(code);
        TScreenKeyEvent e;
        // A server's text goes to the window that has the keyboard as it
        // comes: the window it names is its context's, which may have closed
        // since the key that made it.
        e.Window = r.ServersText ? nullptr : h ? h : Gone;
        e.WindowGone = !r.ServersText && !h;
        if (r.Ev.type == KeyRelease) {
            // The key it was pressed as, whatever it reads as now (a modifier
            // changed meanwhile); one pressed where we did not see it as what
            // it reads as.
            if (held != HeldKeys.end() && held->second.Vk) {
                e.VirtualKey = held->second.Vk;
            } else if ((held == HeldKeys.end() || held->second.Elsewhere) && !r.Filtered && !TypesAsText(r)) {
                e.VirtualKey = r.Vk;
            }
            if (held != HeldKeys.end()) HeldKeys.erase(held);
            e.Down = false;
            if (e.VirtualKey) calls.push_back([sink, e] { sink->KeyInput(e); });
            return;
        }
        if (r.Filtered) return;
        // A press of a held key is the keyboard's repeat, also of one pressed
        // before the keyboard came to us. An input method's text has no key.
        e.Repeat = held != HeldKeys.end();
        if (held == HeldKeys.end() && code) held = HeldKeys.emplace(code, THeldKey{}).first;
        if (!TypesAsText(r)) {
            // Kept for its release through repeats that type text. A key the
            // layer has no code for (a layout switch, AltGr) goes as key 0:
            // nothing to post, but a key pressed, so Alt held is not alone.
            if (r.Vk && held != HeldKeys.end()) held->second.Vk = r.Vk;
            e.VirtualKey = r.Vk;
            calls.push_back([sink, e] { sink->KeyInput(e); });
            return;
        }
        // Held from a press in another program: its repeats type nothing here.
        if (held != HeldKeys.end() && held->second.Elsewhere) return;
        std::u16string chars;
        for (char32_t c : r.Text) {
            if (c >= 0x10000) {
                c -= 0x10000;
                chars.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
                chars.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            } else {
                chars.push_back(static_cast<char16_t>(c));
            }
        }
        e.VirtualKey = kVkPacket;
        for (char16_t c : chars) {
            e.Char = c;
            e.Down = true;
            calls.push_back([sink, e] { sink->KeyInput(e); });
            e.Down = false;
            calls.push_back([sink, e] { sink->KeyInput(e); });
        }
    }

    void Handle(TReadEvent& r, std::vector<std::function<void()>>& calls) {
        XEvent& ev = r.Ev;
        TScreenInputSink* sink = Sink;
        HWND h, Gone = nullptr;
        {
            std::lock_guard<std::mutex> g(M);
            h = HwndOf(ev.xany.window);
            if (!h && (ev.type == KeyPress || ev.type == KeyRelease))
                if (auto it = std::find_if(GoneWindows.begin(), GoneWindows.end(),
                                           [&](const auto& w) { return w.first == ev.xany.window; });
                    it != GoneWindows.end())
                    Gone = it->second;
            if (ev.type == Expose && h && FocusWhenShown == Windows[h].Xid) {
                XLockDisplay(Dpy);
                FocusSerial = NextRequest(Dpy);
                XSetInputFocus(Dpy, FocusWhenShown, RevertToParent, CurrentTime);
                XUnlockDisplay(Dpy);
                FocusWhenShown = 0;
            }
            if (ev.type == Expose && h) {
                auto& w = Windows[h];
                RECT r{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height};
                // While a thread is drawing (a window just mapped paints whole),
                // the exposed part goes out once with its changes.
                if (Waiting.load())
                    AddDamage(w.Damage, r);
                else
                    Put(w, r);
                return;
            }
            if (ev.type == ReparentNotify) {
                if (HWND r = HwndOf(ev.xreparent.window)) Windows[r].Reparented = ev.xreparent.parent != Root;
                return;
            }
            if ((ev.type == MapNotify || ev.type == UnmapNotify) && h) {
                Windows[h].OnServer = ev.type == MapNotify;
                return;
            }
        }
        // The window layer keeps its windows within the work area of a
        // monitor when the screen's size, the monitors or the work area
        // change: the work area may come from the window manager only after
        // a resize.
        if (ev.type == ConfigureNotify && ev.xconfigure.window == Root) {
            bool resized;
            {
                std::lock_guard<std::mutex> g(WorkM);
                resized = Size.cx != ev.xconfigure.width || Size.cy != ev.xconfigure.height;
                Size = SIZE{ev.xconfigure.width, ev.xconfigure.height};
            }
            const bool work = ReadWorkArea();
            if (MonitorsChanged() || resized || work) calls.push_back([] { TellDesktopChanged(); });
            return;
        }
        if (RandrEventBase >= 0 &&
            (ev.type == RandrEventBase + RRScreenChangeNotify || ev.type == RandrEventBase + RRNotify)) {
            if (MonitorsChanged()) calls.push_back([] { TellDesktopChanged(); });
            return;
        }
        if (ev.type == ConfigureNotify) {
            if (h) HandleConfigure(h, ev.xconfigure, calls);
            return;
        }
        if (ev.type == SelectionRequest || ev.type == SelectionClear ||
            (ev.type == SelectionNotify && ev.xselection.requestor == ClipWindow)) {
            HandleClipboard(ev);
            return;
        }
        if (ev.type == MappingNotify) return;  // taken as it was read
        if (ev.type == PropertyNotify) {
            if (ev.xproperty.window == Root &&
                (ev.xproperty.atom == NetWorkarea || ev.xproperty.atom == NetCurrentDesktop) && ReadWorkArea())
                calls.push_back([] { TellDesktopChanged(); });
            return;
        }
        if (!sink) return;
        // The keys held as the keyboard comes back to us (after a focus
        // change or another client's keyboard grab, such as a window
        // manager's for its own keys): a key we saw pressed that is up now
        // was let go where we could not see it, and is let go here.
        // A key down now that we did not see pressed was pressed elsewhere:
        // its repeats and release are not presses of ours. A key an input
        // method's server still owes us a press or release of is neither.
        if (ev.type == KeymapNotify) {
            for (auto it = HeldKeys.begin(); it != HeldKeys.end();) {
                const unsigned Code = it->first;
                if ((Code < 256 && (ev.xkeymap.key_vector[Code / 8] & (1 << (Code % 8)))) || r.OnTheWay.count(Code)) {
                    ++it;
                    continue;
                }
                TScreenKeyEvent e;
                e.Down = false;
                e.VirtualKey = it->second.Vk;
                e.Window = KeyboardWindow;
                if (e.VirtualKey > 0) calls.push_back([sink, e] { sink->KeyInput(e); });
                it = HeldKeys.erase(it);
            }
            for (unsigned Code = 8; Code < 256; ++Code)
                if ((ev.xkeymap.key_vector[Code / 8] & (1 << (Code % 8))) && !r.OnTheWay.count(Code))
                    HeldKeys.try_emplace(Code, THeldKey{0, /*Elsewhere=*/true});
            return;
        }
        // The pointer's input goes where the server delivered it: a window of
        // ours that is gone since takes none, and no window shown since takes
        // it instead; a button's release still lets go of the button. Keys go
        // to the window layer's focus wherever they were delivered.
        if (!h && (ev.type == MotionNotify || ev.type == ButtonPress)) return;
        switch (ev.type) {
        case MotionNotify: {
            TScreenMouseEvent e;
            e.Kind = TScreenMouseKind::Move;
            e.Pos = POINT{ev.xmotion.x_root, ev.xmotion.y_root};
            e.Window = h;
            calls.push_back([sink, e] { sink->MouseInput(e); });
            break;
        }
        case ButtonPress:
        case ButtonRelease: {
            TScreenMouseEvent e;
            e.Pos = POINT{ev.xbutton.x_root, ev.xbutton.y_root};
            e.Window = h;
            e.WindowGone = !h;
            unsigned b = ev.xbutton.button;
            if (b == 4 || b == 5) {
                if (ev.type == ButtonRelease) break;
                e.Kind = TScreenMouseKind::Wheel;
                e.WheelDelta = b == 4 ? 120 : -120;
            } else {
                e.Kind = ev.type == ButtonPress ? TScreenMouseKind::Down : TScreenMouseKind::Up;
                e.Button = b == 1 ? TScreenButton::Left : b == 3 ? TScreenButton::Right : TScreenButton::Middle;
            }
            calls.push_back([sink, e] { sink->MouseInput(e); });
            break;
        }
        case KeyPress:
        case KeyRelease:
            HandleKey(r, h, Gone, calls);
            break;
        case FocusIn: {
            // A focus the server gave before our last request for one is
            // stale: taken as an activation, it would undo ours, and the two
            // windows would hand the focus back and forth.
            bool Stale;
            {
                std::lock_guard<std::mutex> g(M);
                Stale = ev.xfocus.serial < FocusSerial;
            }
            if (h && !Stale) calls.push_back([sink, h] { sink->ActivationChanged(h, /*Active=*/true); });
            KeyboardWindow = h;
            break;
        }
        case ClientMessage:
            HandleClient(ev.xclient, h, calls);
            break;
        case DestroyNotify:
            // Another client destroyed a window of ours: the windows we destroy
            // leave the map before they go, so they are not found here.
            if (h) calls.push_back([sink, h] { sink->WindowLost(h); });
            break;
        case SelectionNotify:
            HandleSelection(ev.xselection, calls);
            break;
        default: break;
        }
    }

    // A window moved or sized by a window manager or another program. The
    // window manager's own notice (sent, in root coordinates) and the server's
    // (relative to the parent: the root, or the manager's frame) both count;
    // one older than our last request for the window is stale.
    void HandleConfigure(HWND h, const XConfigureEvent& c, std::vector<std::function<void()>>& calls) {
        bool framed;
        {
            std::lock_guard<std::mutex> g(M);
            auto it = Windows.find(h);
            if (it == Windows.end() || c.serial < it->second.ConfigureSerial) return;
            // Until the window is on the screen the server's notices tell of our
            // own requests, which a window manager applies (restacking too) in
            // its own time: they tell of places we have changed since, though
            // later than our last request by their serials. The manager's own
            // notice of where it places the window still counts.
            if (!it->second.OnServer && !c.send_event) return;
            framed = it->second.Reparented;
        }
        POINT p{c.x, c.y};
        if (!c.send_event && framed) {
            Window child;
            int x, y;
            if (!XTranslateCoordinates(Dpy, c.window, Root, 0, 0, &x, &y, &child)) return;
            p = POINT{x, y};
        }
        const RECT r{p.x, p.y, p.x + c.width, p.y + c.height};
        {
            std::lock_guard<std::mutex> g(M);
            auto it = Windows.find(h);
            if (it == Windows.end() || SameRect(it->second.Rect, r)) return;
            it->second.Rect = r;
        }
        TScreenInputSink* sink = Sink;
        calls.push_back([sink, h, r] {
            if (sink) sink->MovedByScreen(h, r);
        });
    }

    // Other programs asking for the text, the answer to our own asking, and
    // the loss of the selection to another program.
    void HandleClipboard(const XEvent& ev) {
        if (ev.type == SelectionClear) {
            if (ev.xselectionclear.selection != Clipboard) return;
            std::lock_guard<std::mutex> g(ClipM);
            ClipOwned = false;
            ClipText.clear();
            return;
        }
        if (ev.type == SelectionNotify) {
            std::string text;
            if (ev.xselection.property != None) {
                Atom type;
                int format;
                unsigned long count, after;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(Dpy, ClipWindow, ev.xselection.property, 0, 1 << 24, True, AnyPropertyType,
                                       &type, &format, &count, &after, &data) == Success &&
                    data) {
                    // Only text in one piece: an INCR transfer reads as none.
                    if (type == Utf8String && format == 8) text.assign(reinterpret_cast<char*>(data), count);
                    XFree(data);
                }
            }
            std::lock_guard<std::mutex> g(ClipM);
            ClipReply = text;
            ClipAnswered = ClipAsked;
            ClipCv.notify_all();
            return;
        }
        const XSelectionRequestEvent& r = ev.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = Dpy;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = None;  // refused unless answered below
        // Old clients name no property: the target's name serves.
        const Atom property = r.property != None ? r.property : r.target;
        std::string text;
        bool owned;
        {
            std::lock_guard<std::mutex> g(ClipM);
            owned = ClipOwned;
            text = ClipText;
        }
        if (r.selection == Clipboard && owned) {
            if (r.target == Targets) {
                Atom offered[2] = {Targets, Utf8String};
                XChangeProperty(Dpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(offered), 2);
                reply.xselection.property = property;
            } else if (r.target == Utf8String && text.size() < static_cast<size_t>(XMaxRequestSize(Dpy)) * 4 - 64) {
                XChangeProperty(Dpy, r.requestor, property, Utf8String, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
                reply.xselection.property = property;
            }
        }
        XSendEvent(Dpy, r.requestor, False, NoEventMask, &reply);
        XFlush(Dpy);
    }

    void SendXdnd(Window target, Atom type, long l1, long l2, long l3, long l4) {
        XEvent r{};
        r.xclient.type = ClientMessage;
        r.xclient.display = Dpy;
        r.xclient.window = target;
        r.xclient.message_type = type;
        r.xclient.format = 32;
        r.xclient.data.l[0] = static_cast<long>(DropTarget);
        r.xclient.data.l[1] = l1;
        r.xclient.data.l[2] = l2;
        r.xclient.data.l[3] = l3;
        r.xclient.data.l[4] = l4;
        XSendEvent(Dpy, target, False, NoEventMask, &r);
    }

    void HandleClient(const XClientMessageEvent& c, HWND h, std::vector<std::function<void()>>& calls) {
        TScreenInputSink* sink = Sink;
        if (c.message_type == WmProtocols && static_cast<Atom>(c.data.l[0]) == WmDelete) {
            if (h) calls.push_back([sink, h] { sink->CloseRequest(h); });
        } else if (c.message_type == XdndEnter) {
            DropSource = static_cast<Window>(c.data.l[0]);
        } else if (c.message_type == XdndPosition) {
            DropSource = static_cast<Window>(c.data.l[0]);
            DropTarget = c.window;
            DropPos = POINT{static_cast<LONG>((c.data.l[2] >> 16) & 0xFFFF), static_cast<LONG>(c.data.l[2] & 0xFFFF)};
            SendXdnd(DropSource, XdndStatus, 1, 0, 0, static_cast<long>(XdndActionCopy));
        } else if (c.message_type == XdndDrop) {
            DropSource = static_cast<Window>(c.data.l[0]);
            DropTarget = c.window;
            XConvertSelection(Dpy, XdndSelection, UriList, DropProperty, c.window, static_cast<Time>(c.data.l[2]));
        } else if (c.message_type == XdndLeave) {
            DropSource = 0;
        }
    }

    void HandleSelection(const XSelectionEvent& s, std::vector<std::function<void()>>& calls) {
        if (s.property != DropProperty) return;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<std::string> files;
        if (XGetWindowProperty(Dpy, s.requestor, DropProperty, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success &&
            data) {
            std::string list(reinterpret_cast<char*>(data), count);
            XFree(data);
            std::size_t start = 0;
            while (start < list.size()) {
                std::size_t end = list.find('\n', start);
                std::string line = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
                start = end == std::string::npos ? list.size() : end + 1;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.empty() || line[0] == '#') continue;
                if (line.rfind("file://", 0) == 0) {
                    std::string rest = line.substr(7);
                    std::size_t slash = rest.find('/');
                    if (slash != std::string::npos) files.push_back(DecodeUri(rest.substr(slash)));
                }
            }
        }
        HWND h;
        {
            std::lock_guard<std::mutex> g(M);
            h = HwndOf(s.requestor);
        }
        if (DropSource) SendXdnd(DropSource, XdndFinished, files.empty() ? 0 : 1, 0,
                                 files.empty() ? 0 : static_cast<long>(XdndActionCopy), 0);
        TScreenInputSink* sink = Sink;
        POINT p = DropPos;
        if (h && !files.empty()) calls.push_back([sink, h, p, files] { sink->FilesDropped(h, p, files); });
    }

    Display* Dpy = nullptr;
    int Scr = 0;
    Window Root = 0;
    Visual* Vis = nullptr;
    int Depth = 24;
    bool UseShm = false;
    bool DetectableRepeat = true;  // the server sends no release for a repeat
    Atom WmDelete = 0, WmProtocols = 0, MotifHints = 0, NetWmName = 0, Utf8String = 0;
    Atom XdndAware = 0, XdndEnter = 0, XdndPosition = 0, XdndStatus = 0, XdndLeave = 0, XdndDrop = 0,
         XdndFinished = 0, XdndSelection = 0, XdndActionCopy = 0, UriList = 0, DropProperty = 0;
    Atom Clipboard = 0, Targets = 0, ClipProperty = 0;
    Atom NetWmPid = 0, NetWmWindowType = 0, NetWmTypeNormal = 0, NetWmTypeDialog = 0, NetWorkarea = 0,
         NetCurrentDesktop = 0, XimServers = 0;
    Atom XimProtocol = 0, XimMoreData = 0, Locales = 0, NoReply = 0;
    std::string HostName = [] {
        char name[256] = {};
        return gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
    }();
    mutable std::mutex WorkM;  // guards Size and Work, read by any thread
    SIZE Size{};               // the screen's, as the root window's last ConfigureNotify told it
    RECT Work{};
    bool HasMonitors = false;   // RandR 1.5, which tells the monitors
    int RandrEventBase = -1;    // its first event's type, when asked for
    std::vector<TScreenMonitor> SeenMonitors;  // the reader thread's last look
    HWND CaptureTop = nullptr;  // the window layer's capture's top-level (under M)
    Window FocusWhenShown = 0;  // activated before it was viewable (under M)
    unsigned long FocusSerial = 0;  // our last request for the input focus (under M)
    Window Grabbed = 0;         // the window holding our pointer grab (under M)
    Window ClipWindow = 0;
    std::mutex ClipM;  // never held while the window map's lock is taken
    std::condition_variable ClipCv;
    std::string ClipText, ClipReply;
    bool ClipOwned = false;
    unsigned long ClipAsked = 0, ClipAnswered = 0;
    // The reader thread's: the keys pressed in our windows and not let go
    // since, by key code: the key each went to the window layer as (0: none
    // yet, it typed text or is no key of the layer's), and whether it was down
    // already as the keyboard came to us; and our window the keyboard last
    // came to.
    struct THeldKey {
        int Vk = 0;
        bool Elsewhere = false;
    };
    std::map<unsigned, THeldKey> HeldKeys;
    HWND KeyboardWindow = nullptr;
    // The reader thread's: the input methods with their windows' contexts,
    // and the key map's names of places, read when first wanted.
    TImMethod Local;              // Xlib's own, opened when first wanted
    TImMethod Server;             // the user's server's, in use or left
    bool ServerInUse = false;     // keys go to the server's method
    Window ServerOwner = 0;       // its selection's owner as it was opened
    std::vector<XIC> ServerGone;  // of windows gone while it was left
    std::vector<XIM> Abandoned;   // left methods of a server replaced since, kept for Xlib
    bool ImOpened = false;        // tried, at the keyboard's first coming
    bool ServerLost = false;      // its server went while in use
    bool ServerRefused = false;   // it offers no style of ours (until it publishes itself again)
    static constexpr int OpenTries = 3;
    Window FailedOwner = 0;  // the selection's owner whose opens failed
    int FailedOpens = 0;     // in a row
    std::string ServerName;       // as the user's modifiers name it
    bool ServerNamed = false;
    Window FocusXid = 0;                              // our window that has the keyboard
    Window ProbeWindow = 0;                           // asks the server whether it answers
    bool Probing = false;                             // a question is out
    std::chrono::steady_clock::time_point ProbeSent;  // the oldest unanswered
    std::uint64_t ProbeCovers = 0;                    // the keys handed before it
    std::deque<THanded> Handed;                       // keys the server took, not answered yet
    std::deque<THanded> Composing;                    // answered with no text since its last text
    struct TOwedRelease {
        THanded Key;
        std::chrono::steady_clock::time_point Until;  // then let go as X's key map shows it
    };
    std::deque<TOwedRelease> OwedReleases;  // covered by an answer, their copies not in
    std::uint64_t HandedNo = 0;
    std::deque<std::pair<TKeyMark, Window>> TypedForServer;  // delivered here while the server held them, and via
    Window ServerFocus = 0;                                  // the window whose server context has the focus
    std::vector<Window> GoneWhenAnswered;                    // gone, their server contexts kept while keys are owed
    // What Xlib's own method typed for keys the left server took, each with
    // the key that typed it: the server's own text for them may still come.
    std::deque<std::pair<std::u32string, TKeyMark>> TypedFromServer;
    std::uint64_t AnsweredUpTo = 0;                   // the last key its last answered question covered
    std::deque<std::pair<TKeyMark, Window>> WentVia;  // keys handed to it, and via
    std::set<unsigned> DownHere;                     // keys whose press was delivered, not let go since
    TKeyMark LocalTook{};                            // the last key Xlib's own method took
    Window LocalTookVia = None;                      // through the context of
    Window LocalSequence = None;                     // whose context Xlib's own method is in a sequence
    std::vector<TReadEvent>* Batch = nullptr;        // the events being read
    std::chrono::steady_clock::time_point CallOwed;  // the start of the call the watch ended
    std::mutex LogM;
    TX11ServerLog Log;
    // The watch: the reader's call that may wait on a server, since when,
    // and the messages sent to end its waits (under WatchM).
    std::thread ServerWatch;
    std::mutex WatchM;
    std::condition_variable WatchCv;
    bool WatchStop = false;
    bool WatchIdle = false;  // waiting for a call
    std::uint64_t CallNo = 0, CallsMade = 0;
    std::chrono::steady_clock::time_point CallSince;  // its current wait's start
    int CallSent = 0;
    XkbDescPtr KeyNames = nullptr;
    Window DropSource = 0, DropTarget = 0;
    POINT DropPos{};
    std::mutex M;
    std::map<HWND, TXWindow> Windows;
    std::map<Window, HWND> ByXid;
    std::deque<std::pair<Window, HWND>> GoneWindows;  // the last ones destroyed
    std::map<unsigned, Cursor> Cursors;
    Cursor CurrentCursor = 0;
    TScreenInputSink* Sink = nullptr;
    std::thread Reader;
    std::atomic<bool> Stop{false};
    std::atomic<bool> Waiting{false};  // changes or requests wait to be sent
    std::chrono::steady_clock::time_point WaitingSince;  // since when (under M)
    int WakePipe[2] = {-1, -1};
};

}  // namespace

std::unique_ptr<TScreen> OpenX11Screen(std::string* Why) {
    auto s = std::make_unique<TX11Screen>();
    if (!s->Open(Why)) return nullptr;
    return s;
}

bool X11ReadBack(TScreen* screen, HWND window, std::vector<uint32_t>& pixels, int& width, int& height) {
    auto* x = dynamic_cast<TX11Screen*>(screen);
    return x && x->ReadBack(window, pixels, width, height);
}

unsigned long X11WindowId(TScreen* screen, HWND window) {
    auto* x = dynamic_cast<TX11Screen*>(screen);
    return x ? x->WindowId(window) : 0;
}

TX11ServerLog X11ServerLog(TScreen* screen) {
    auto* x = dynamic_cast<TX11Screen*>(screen);
    return x ? x->ServerLog() : TX11ServerLog{};
}
