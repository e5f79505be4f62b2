// An input method server of a test's own, on the test's X server: it answers
// the questions a client asks before it connects and the X transport's
// connection, each a while after it is asked, and the protocol's connection
// too, but never the open that follows. A client that bounds each of its
// waits gets as far as the open; one that bounds the open as a whole does
// not, as the steps take longer together.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace xvfbtest {

class TSlowImServer {
public:
    // Published as "@server=Name"; each answer Delay after its question.
    TSlowImServer(std::string Name, std::chrono::milliseconds Delay);
    ~TSlowImServer();
    TSlowImServer(const TSlowImServer&) = delete;
    TSlowImServer& operator=(const TSlowImServer&) = delete;

    // False when the display cannot be opened.
    bool Start();
    // Its selection taken by a new window and published again, as a server
    // started again does; true once done.
    bool StartAgain();
    int Questions() const { return Asked.load(); }          // locale questions answered
    int Connections() const { return Connected.load(); }    // transport connections asked for
    int Opens() const { return Opened.load(); }             // opens asked for (never answered)

private:
    void Serve();
    std::string Name;
    std::chrono::milliseconds Delay;
    void* Dpy = nullptr;  // its own connection, used by its thread only
    std::thread Thread;
    std::atomic<bool> Stop{false}, Again{false}, AgainDone{false};
    std::atomic<int> Asked{0}, Connected{0}, Opened{0};
};

}  // namespace xvfbtest
