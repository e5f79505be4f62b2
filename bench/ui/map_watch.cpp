#include "map_watch.h"

#include <poll.h>
#include <time.h>

#include <X11/Xlib.h>

namespace {

double MonotonicSeconds() {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

}  // namespace

TMapWatch::TMapWatch(std::function<void(const std::string&, double)> AOnMapped) : OnMapped(std::move(AOnMapped)) {
    Display* Dpy = XOpenDisplay(nullptr);
    if (!Dpy) return;
    XSelectInput(Dpy, DefaultRootWindow(Dpy), SubstructureNotifyMask);
    // Selected before anything is mapped that the caller waits for.
    XSync(Dpy, False);
    Connection = Dpy;
    Thread = std::thread([this] { Run(); });
}

TMapWatch::~TMapWatch() {
    Stop = true;
    if (Thread.joinable()) Thread.join();
    if (Connection) XCloseDisplay(static_cast<Display*>(Connection));
}

void TMapWatch::Run() {
    auto* Dpy = static_cast<Display*>(Connection);
    while (!Stop) {
        if (XPending(Dpy) == 0) {
            // Woken by the server's next event, or in time to see Stop.
            pollfd Ready{ConnectionNumber(Dpy), POLLIN, 0};
            poll(&Ready, 1, 20);
            continue;
        }
        XEvent E;
        XNextEvent(Dpy, &E);
        if (E.type != MapNotify) continue;
        const double At = MonotonicSeconds();
        char* Name = nullptr;
        std::string Text;
        if (XFetchName(Dpy, E.xmap.window, &Name) && Name) Text = Name;
        if (Name) XFree(Name);
        OnMapped(Text, At);
    }
}
