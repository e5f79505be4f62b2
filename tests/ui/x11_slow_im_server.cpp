// Kept apart from the tests: Xlib's names clash with the window layer's.
#include "tests/ui/x11_slow_im_server.h"

#include <poll.h>

#include <cstring>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace xvfbtest {

namespace {

// These atoms are interned once, in Serve, on the server's own connection.
struct TAtoms {
    Atom Servers, Selection, Locales, Transport, XConnect, Protocol, MoreData;
};

// Creates an unmapped 1x1 window, used either as the selection owner or as the window clients send
// protocol messages to.
Window NewWindow(Display* D) { return XCreateSimpleWindow(D, DefaultRootWindow(D), 0, 0, 1, 1, 0, 0, 0); }

// Owns the selection with a new window and names it in XIM_SERVERS, which
// tells clients (the property changes even when it named it already).
Window Publish(Display* D, const TAtoms& A) {
    // A new owner window each time means that a restart has a different owner than before.
    const Window Owner = NewWindow(D);
    XSetSelectionOwner(D, A.Selection, Owner, CurrentTime);
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    bool Named = false;
    // Reads up to 1024 atoms of the server list; if the property is absent or cannot be read,
    // Named stays false.
    if (XGetWindowProperty(D, DefaultRootWindow(D), A.Servers, 0, 1024, False, XA_ATOM, &Type, &Format, &Count, &After,
                           &Data) == Success &&
        Data) {
        for (unsigned long I = 0; I < Count; ++I)
            if (reinterpret_cast<const Atom*>(Data)[I] == A.Selection) Named = true;
        XFree(Data);
    }
    // Appending zero atoms leaves the list as it was; otherwise the selection is put in front of
    // any servers already named.
    XChangeProperty(D, DefaultRootWindow(D), A.Servers, XA_ATOM, 32, Named ? PropModeAppend : PropModePrepend,
                    reinterpret_cast<const unsigned char*>(&A.Selection), Named ? 0 : 1);
    // The sync ensures ownership and the list are in place before the caller carries on.
    XSync(D, False);
    return Owner;
}

}  // namespace

TSlowImServer::TSlowImServer(std::string N, std::chrono::milliseconds Wait) : Name(std::move(N)), Delay(Wait) {}

// Serve notices Stop within about one 20 ms poll, and it is joined before the connection it uses
// is closed.
TSlowImServer::~TSlowImServer() {
    Stop = true;
    if (Thread.joinable()) Thread.join();
    if (Dpy) XCloseDisplay(static_cast<Display*>(Dpy));
}

bool TSlowImServer::Start() {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return false;
    // Dpy is set before the thread starts, because Serve reads it.
    Dpy = D;
    Thread = std::thread([this] { Serve(); });
    return true;
}

bool TSlowImServer::StartAgain() {
    AgainDone = false;
    Again = true;
    // Serve does the work on its own thread; the wait here is at most 3000 times 10 ms, about 30
    // seconds, after which false is returned.
    for (int I = 0; I < 3000 && !AgainDone; ++I) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return AgainDone;
}

void TSlowImServer::Serve() {
    auto* D = static_cast<Display*>(Dpy);
    // The selection atom is "@server=" followed by the name, so the name slow gives @server=slow.
    const TAtoms A{XInternAtom(D, "XIM_SERVERS", False), XInternAtom(D, ("@server=" + Name).c_str(), False),
                   XInternAtom(D, "LOCALES", False),     XInternAtom(D, "TRANSPORT", False),
                   XInternAtom(D, "_XIM_XCONNECT", False), XInternAtom(D, "_XIM_PROTOCOL", False),
                   XInternAtom(D, "_XIM_MOREDATA", False)};
    Window Owner = Publish(D, A);
    const Window Comm = NewWindow(D);
    Window ConnectedTo = None;
    // Each reply first waits Delay, then copies 20 bytes from Data into a client message sent
    // straight to the given window.
    const auto Answer = [&](Window To, Atom Type, int Format, const void* Data) {
        std::this_thread::sleep_for(Delay);
        XEvent E{};
        E.xclient.type = ClientMessage;
        E.xclient.window = To;
        E.xclient.message_type = Type;
        E.xclient.format = Format;
        std::memcpy(E.xclient.data.b, Data, sizeof E.xclient.data.b);
        XSendEvent(D, To, False, NoEventMask, &E);
        XFlush(D);
    };
    while (!Stop) {
        // exchange clears the request so it is handled only once; the new owner is set before the
        // old window is destroyed.
        if (Again.exchange(false)) {
            const Window Old = Owner;
            Owner = Publish(D, A);
            XDestroyWindow(D, Old);
            XSync(D, False);
            AgainDone = true;
        }
        // When nothing is queued, the poll waits at most 20 ms, so Stop and Again are noticed
        // within about that time.
        if (!XPending(D)) {
            pollfd P{ConnectionNumber(D), POLLIN, 0};
            poll(&P, 1, 20);
            continue;
        }
        XEvent E;
        XNextEvent(D, &E);
        if (E.type == SelectionRequest) {
            const XSelectionRequestEvent& R = E.xselectionrequest;
            // Only these two targets get text; any other is refused.
            const char* Text = R.target == A.Locales     ? "@locale=en_US.UTF-8,en_US.utf8,en_US,C"
                               : R.target == A.Transport ? "@transport=X/"
                                                         : nullptr;
            std::this_thread::sleep_for(Delay);
            XEvent N{};
            N.xselection.type = SelectionNotify;
            N.xselection.requestor = R.requestor;
            N.xselection.selection = R.selection;
            N.xselection.target = R.target;
            N.xselection.time = R.time;
            // A property of None tells the requestor that the conversion was refused, and the
            // Delay applies to refusals too.
            N.xselection.property = Text ? R.property : None;
            if (Text)
                XChangeProperty(D, R.requestor, R.property, R.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(Text), static_cast<int>(std::strlen(Text)));
            XSendEvent(D, R.requestor, False, NoEventMask, &N);
            XFlush(D);
            // Only locale questions are counted, and only after their answer has been sent.
            if (R.target == A.Locales) ++Asked;
        } else if (E.type == ClientMessage && E.xclient.message_type == A.XConnect) {
            // The transport: messages in ClientMessages (version 0.0).
            // Its replies go to the client's window of the connection.
            ++Connected;
            // The client's window is taken from the first long of the message. The reply names
            // Comm, the window the client must send protocol messages to.
            ConnectedTo = static_cast<Window>(E.xclient.data.l[0]);
            long Reply[5] = {static_cast<long>(Comm), 0, 0, 0, 0};
            Answer(ConnectedTo, A.XConnect, 32, Reply);
        } else if (E.type == ClientMessage && E.xclient.message_type == A.Protocol && E.xclient.window == Comm) {
            // A request's first byte is its code; a long one comes as a
            // property of the server's window.
            unsigned char Code = 0;
            if (E.xclient.format == 8) {
                Code = static_cast<unsigned char>(E.xclient.data.b[0]);
            } else if (E.xclient.format == 32) {
                Atom Type = None;
                int Format = 0;
                unsigned long Count = 0, After = 0;
                unsigned char* Data = nullptr;
                // Only the first unit of the property is fetched, because only the code in its
                // first byte is needed.
                if (XGetWindowProperty(D, Comm, static_cast<Atom>(E.xclient.data.l[1]), 0, 1, True, AnyPropertyType,
                                       &Type, &Format, &Count, &After, &Data) == Success &&
                    Data) {
                    if (Count) Code = Data[0];
                    XFree(Data);
                }
            }
            if (Code == 1) {
                // XIM_CONNECT, answered with protocol 1.0 in the client's byte order.
                const bool Big = E.xclient.format == 8 && E.xclient.data.b[4] == 'B';
                unsigned char Reply[20] = {2, 0, 0, 1, 0, 1, 0, 0};
                if (!Big) {
                    // For a client that is not big-endian, both 16-bit fields after the first two
                    // bytes are swapped byte by byte.
                    std::swap(Reply[2], Reply[3]);
                    std::swap(Reply[4], Reply[5]);
                }
                // The reply goes to the window of the most recent transport connection.
                Answer(ConnectedTo, A.Protocol, 8, Reply);
            } else if (Code == 30) {
                ++Opened;  // XIM_OPEN: never answered
            }
        }
    }
}

}  // namespace xvfbtest
