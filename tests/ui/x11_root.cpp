// Kept apart from the tests: Xlib's names clash with the window layer's.
#include "tests/ui/x11_root.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xvfbtest {

bool SetRootColour(uint32_t Rgb) {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return false;
    const int S = DefaultScreen(D);
    XColor C{};
    C.red = static_cast<unsigned short>(((Rgb >> 16) & 0xFF) * 257);
    C.green = static_cast<unsigned short>(((Rgb >> 8) & 0xFF) * 257);
    C.blue = static_cast<unsigned short>((Rgb & 0xFF) * 257);
    C.flags = DoRed | DoGreen | DoBlue;
    const bool Ok = XAllocColor(D, DefaultColormap(D, S), &C) != 0;
    if (Ok) {
        XSetWindowBackground(D, RootWindow(D, S), C.pixel);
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
    XImage* Image = XGetImage(D, RootWindow(D, S), X, Y, 1, 1, AllPlanes, ZPixmap);
    bool Ok = Image != nullptr;
    if (Ok) {
        XColor C{};
        C.pixel = XGetPixel(Image, 0, 0);
        XQueryColor(D, DefaultColormap(D, S), &C);
        Rgb = (static_cast<uint32_t>(C.red >> 8) << 16) | (static_cast<uint32_t>(C.green >> 8) << 8) | (C.blue >> 8);
        XDestroyImage(Image);
    }
    XCloseDisplay(D);
    return Ok;
}

namespace {
Display* PanelDisplay = nullptr;  // the panel lives as long as its connection
}  // namespace

bool AddTopPanel(int Height) {
    RemoveTopPanel();
    PanelDisplay = XOpenDisplay(nullptr);
    if (!PanelDisplay) return false;
    Display* D = PanelDisplay;
    const int S = DefaultScreen(D);
    const int Width = DisplayWidth(D, S);
    Window W = XCreateSimpleWindow(D, RootWindow(D, S), 0, 0, Width, Height, 0, 0, 0x808080);
    Atom Type = XInternAtom(D, "_NET_WM_WINDOW_TYPE", False), Dock = XInternAtom(D, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(D, W, Type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&Dock), 1);
    // left, right, top, bottom, then the start and end of each edge's strip.
    long Strut[12] = {0, 0, Height, 0, 0, 0, 0, 0, 0, Width - 1, 0, 0};
    XChangeProperty(D, W, XInternAtom(D, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(Strut), 12);
    XChangeProperty(D, W, XInternAtom(D, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(Strut), 4);
    XMapWindow(D, W);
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
    E.xclient.window = Window;
    E.xclient.message_type = XInternAtom(D, "_NET_WM_STATE", False);
    E.xclient.format = 32;
    E.xclient.data.l[0] = 1;  // add
    E.xclient.data.l[1] = static_cast<long>(XInternAtom(D, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    E.xclient.data.l[2] = static_cast<long>(XInternAtom(D, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    E.xclient.data.l[3] = 1;  // a normal application asks
    const bool Sent = XSendEvent(D, DefaultRootWindow(D), False, SubstructureRedirectMask | SubstructureNotifyMask,
                                 &E) != 0;
    XSync(D, False);
    XCloseDisplay(D);
    return Sent;
}

bool PointerGrabbedByAnother() {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return false;
    const int Result = XGrabPointer(D, DefaultRootWindow(D), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                                    None, CurrentTime);
    if (Result == GrabSuccess) XUngrabPointer(D, CurrentTime);
    XCloseDisplay(D);
    return Result == AlreadyGrabbed;
}

}  // namespace xvfbtest
