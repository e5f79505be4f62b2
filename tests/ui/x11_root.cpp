// Kept apart from the tests: Xlib's names clash with the window layer's.
#include "tests/ui/x11_root.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <map>
#include <set>
#include <vector>

namespace xvfbtest {

// Each helper here opens its own connection to the display named by DISPLAY and closes it before
// returning, so calls share no connection.
bool SetRootColour(uint32_t Rgb) {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return false;
    const int S = DefaultScreen(D);
    XColor C{};
    // Multiplying by 257 spreads an 8-bit channel over X's 16-bit range: 0xFF becomes 0xFFFF and
    // 0x80 becomes 0x8080.
    C.red = static_cast<unsigned short>(((Rgb >> 16) & 0xFF) * 257);
    C.green = static_cast<unsigned short>(((Rgb >> 8) & 0xFF) * 257);
    C.blue = static_cast<unsigned short>((Rgb & 0xFF) * 257);
    C.flags = DoRed | DoGreen | DoBlue;
    // XAllocColor looks up the colormap's pixel for the colour; when it fails, the root is left
    // untouched and false is returned.
    const bool Ok = XAllocColor(D, DefaultColormap(D, S), &C) != 0;
    if (Ok) {
        XSetWindowBackground(D, RootWindow(D, S), C.pixel);
        // Clearing repaints the uncovered parts of the root with the new background, and XSync
        // waits until the server has done so before the connection closes.
        XClearWindow(D, RootWindow(D, S));
        XSync(D, False);
    }
    XCloseDisplay(D);
    return Ok;
}

bool ScreenPixel(int X, int Y, uint32_t& Rgb) {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return false;
    const int S = DefaultScreen(D);
    // Reads a 1x1 image of the root at the point, which holds whatever is drawn there, including
    // windows above the root.
    XImage* Image = XGetImage(D, RootWindow(D, S), X, Y, 1, 1, AllPlanes, ZPixmap);
    bool Ok = Image != nullptr;
    if (Ok) {
        XColor C{};
        C.pixel = XGetPixel(Image, 0, 0);
        XQueryColor(D, DefaultColormap(D, S), &C);
        // The high byte of each 16-bit channel gives 0xRRGGBB; for example, red 0x8080 ends up as
        // 0x80 in bits 16 to 23.
        Rgb = (static_cast<uint32_t>(C.red >> 8) << 16) | (static_cast<uint32_t>(C.green >> 8) << 8) | (C.blue >> 8);
        XDestroyImage(Image);
    }
    XCloseDisplay(D);
    return Ok;
}

bool ServerFocus(unsigned long& Window) {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return false;
    ::Window Focus = None;
    int RevertTo = 0;
    XGetInputFocus(D, &Focus, &RevertTo);
    XCloseDisplay(D);
    // PointerRoot is reported as 0, the same value as None, so callers cannot tell the two apart.
    Window = Focus == PointerRoot ? 0 : Focus;
    return true;
}

namespace {
// The panel window belongs to this connection, so closing the connection also destroys the panel.
Display* PanelDisplay = nullptr;  // the panel lives as long as its connection
}  // namespace

bool AddTopPanel(int Height) {
    // Any panel already shown is removed first, so at most one exists at a time.
    RemoveTopPanel();
    PanelDisplay = XOpenDisplay(nullptr);
    if (!PanelDisplay) return false;
    Display* D = PanelDisplay;
    const int S = DefaultScreen(D);
    const int Width = DisplayWidth(D, S);
    Window W = XCreateSimpleWindow(D, RootWindow(D, S), 0, 0, Width, Height, 0, 0, 0x808080);
    // The dock type is what tells a window manager to leave the window in place and keep other
    // windows off it.
    Atom Type = XInternAtom(D, "_NET_WM_WINDOW_TYPE", False), Dock = XInternAtom(D, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(D, W, Type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&Dock), 1);
    // left, right, top, bottom, then the start and end of each edge's strip.
    long Strut[12] = {0, 0, Height, 0, 0, 0, 0, 0, 0, Width - 1, 0, 0};
    // The partial strut reserves Height rows along the top edge, spanning x from 0 to Width-1;
    // with Width 1024 and Height 30, rows 0 to 29 are reserved across columns 0 to 1023.
    XChangeProperty(D, W, XInternAtom(D, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(Strut), 12);
    // The first four values of the same array form the older strut property, for managers that
    // read only that one.
    XChangeProperty(D, W, XInternAtom(D, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(Strut), 4);
    XMapWindow(D, W);
    // The connection stays open after the sync; the panel lasts until RemoveTopPanel or the next
    // AddTopPanel.
    XSync(D, False);
    return true;
}

void RemoveTopPanel() {
    if (PanelDisplay) XCloseDisplay(PanelDisplay);
    PanelDisplay = nullptr;
}

bool AskManagerToMaximize(unsigned long Window) {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return false;
    XEvent E{};
    E.xclient.type = ClientMessage;
    // This field names the window whose state should change, while the event itself goes to the
    // root.
    E.xclient.window = Window;
    E.xclient.message_type = XInternAtom(D, "_NET_WM_STATE", False);
    E.xclient.format = 32;
    E.xclient.data.l[0] = 1;  // add
    E.xclient.data.l[1] = static_cast<long>(XInternAtom(D, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    E.xclient.data.l[2] = static_cast<long>(XInternAtom(D, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    E.xclient.data.l[3] = 1;  // a normal application asks
    // With SubstructureRedirectMask set, the message reaches the client that redirects the root,
    // which is the window manager. The result only says whether the event was sent, not whether a
    // manager acted on it.
    const bool Sent = XSendEvent(D, DefaultRootWindow(D), False, SubstructureRedirectMask | SubstructureNotifyMask,
                                 &E) != 0;
    XSync(D, False);
    XCloseDisplay(D);
    return Sent;
}

// Destination picks which client receives the event, and EventWindow is only the window named
// inside it, so it may be a window that client has already destroyed.
bool SendLeftButton(unsigned long Destination, unsigned long EventWindow, bool Press, int X, int Y) {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return false;
    XEvent E{};
    E.xbutton.type = Press ? ButtonPress : ButtonRelease;
    E.xbutton.display = D;
    E.xbutton.window = EventWindow;
    E.xbutton.root = DefaultRootWindow(D);
    E.xbutton.time = CurrentTime;
    E.xbutton.x = E.xbutton.x_root = X;
    E.xbutton.y = E.xbutton.y_root = Y;
    // The state field holds the buttons down before the event: none for a press, and button 1 for
    // a release.
    E.xbutton.state = Press ? 0 : Button1Mask;
    E.xbutton.button = Button1;
    E.xbutton.same_screen = True;
    // No event mask: the event goes to the client that made the destination.
    const bool Ok = XSendEvent(D, Destination, False, NoEventMask, &E) != 0;
    XSync(D, False);
    XCloseDisplay(D);
    return Ok;
}

bool PointerGrabbedByAnother() {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return false;
    // This probes by trying to grab the pointer itself; AlreadyGrabbed means another client holds
    // a grab.
    const int Result = XGrabPointer(D, DefaultRootWindow(D), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                                    None, CurrentTime);
    // A successful probe grab is released at once, so no grab is left behind.
    if (Result == GrabSuccess) XUngrabPointer(D, CurrentTime);
    XCloseDisplay(D);
    // Any other result, and a display that cannot be opened, count as no grab held.
    return Result == AlreadyGrabbed;
}

namespace {

std::atomic<bool> gRedirectRefused{false};

// Only BadAccess counts, which is what the server returns when another client already redirects
// the root. Returning 0 stops Xlib's default handler from ending the process.
int NoteRedirectRefused(Display*, XErrorEvent* E) {
    if (E->error_code == BadAccess) gRedirectRefused = true;
    return 0;
}

// Mask selects which fields of the request XConfigureWindow uses; the other copied fields are
// ignored.
void Apply(Display* D, const XConfigureRequestEvent& R, unsigned long Mask) {
    XWindowChanges C{};
    C.x = R.x;
    C.y = R.y;
    C.width = R.width;
    C.height = R.height;
    C.border_width = R.border_width;
    C.sibling = R.above;
    C.stack_mode = R.detail;
    XConfigureWindow(D, R.window, static_cast<unsigned>(Mask), &C);
}

}  // namespace

bool TLateManager::Start(std::string& Why) {
    Display* D = XOpenDisplay(nullptr);
    if (!D) {
        Why = "the display cannot be opened";
        return false;
    }
    // Reset before the probe, so a refusal from an earlier Start does not carry over.
    gRedirectRefused = false;
    // The handler is installed only around the XSync, where the error for the select arrives; the
    // previous handler is put back afterwards.
    XErrorHandler Before = XSetErrorHandler(NoteRedirectRefused);
    // Selecting SubstructureRedirect on the root is what makes a client the window manager, and
    // the server allows only one client to hold it.
    XSelectInput(D, DefaultRootWindow(D), SubstructureRedirectMask);
    XSync(D, False);
    XSetErrorHandler(Before);
    if (gRedirectRefused) {
        XCloseDisplay(D);
        Why = "another window manager holds the display";
        return false;
    }
    // Stop writes to this eventfd to wake the poll in Run.
    StopFd = eventfd(0, EFD_CLOEXEC);
    if (StopFd < 0) {
        XCloseDisplay(D);
        Why = "no event descriptor";
        return false;
    }
    // Dpy is set only once every check has passed, so a failed Start leaves Stop nothing to close.
    Dpy = D;
    Thread = std::thread([this] { Run(); });
    return true;
}

TLateManager::~TLateManager() { Stop(); }

// A second call does nothing, because the thread, the descriptor and the connection have all been
// cleared.
void TLateManager::Stop() {
    if (Thread.joinable()) {
        const uint64_t One = 1;
        // Writing 1 makes the eventfd readable, which ends the loop in Run.
        if (write(StopFd, &One, sizeof One) != sizeof One) {
            // Cannot be told to stop: it keeps its connection to the process's end.
            Thread.detach();
            return;
        }
        // The join must come before the descriptor and the connection are closed, because Run uses
        // both.
        Thread.join();
    }
    if (StopFd >= 0) close(StopFd);
    StopFd = -1;
    if (Dpy) XCloseDisplay(static_cast<Display*>(Dpy));
    Dpy = nullptr;
}

void TLateManager::Run() {
    Display* D = static_cast<Display*>(Dpy);
    // Waiting holds the configure requests of each window not yet mapped, in arrival order; Shown
    // holds the windows this manager has mapped.
    std::map<Window, std::vector<XConfigureRequestEvent>> Waiting;
    std::set<Window> Shown;
    for (;;) {
        // The queue is drained before each poll, because events Xlib has already read from the
        // socket would not wake the poll.
        while (XPending(D)) {
            XEvent E;
            XNextEvent(D, &E);
            if (E.type == ConfigureRequest) {
                const XConfigureRequestEvent& R = E.xconfigurerequest;
                if (Shown.count(R.window))
                    Apply(D, R, R.value_mask);
                else
                    Waiting[R.window].push_back(R);
            } else if (E.type == MapRequest) {
                const Window W = E.xmaprequest.window;
                XWindowAttributes A{};
                // This is the window's current place, kept unless one of its waiting requests
                // names another.
                XGetWindowAttributes(D, W, &A);
                int X = A.x, Y = A.y;
                bool Placed = false;
                for (const XConfigureRequestEvent& R : Waiting[W]) {
                    // Waiting requests are applied without their position, and the last x and y
                    // given win. For example, (x 10) followed by (x 50, y 20) moves the window to
                    // (50, 20) after it is mapped.
                    Apply(D, R, R.value_mask & ~static_cast<unsigned long>(CWX | CWY));
                    if (R.value_mask & CWX) X = R.x, Placed = true;
                    if (R.value_mask & CWY) Y = R.y, Placed = true;
                }
                Waiting.erase(W);
                // The window is mapped first and moved afterwards, so the place is applied last.
                XMapWindow(D, W);
                if (Placed) XMoveWindow(D, W, X, Y);
                Shown.insert(W);
                // The sync comes before the count rises, so a test that sees Mapped go up finds
                // the window already mapped.
                XSync(D, False);
                ++MappedCount;
            }
        }
        pollfd P[2] = {{ConnectionNumber(D), POLLIN, 0}, {StopFd, POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (poll(P, 2, -1) < 0) continue;
        // The eventfd is never read, so once Stop has written to it, every later poll returns at
        // once and the loop ends.
        if (P[1].revents) break;
    }
}

}  // namespace xvfbtest
