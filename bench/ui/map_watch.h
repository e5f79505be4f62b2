// Top-level windows mapped on the X server of $DISPLAY, seen through a
// connection of their own, as a user sees them appear.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class TMapWatch {
public:
    // OnMapped(name, seconds on the monotonic clock) is called on the watch's
    // own thread for each window mapped as a child of the root window.
    explicit TMapWatch(std::function<void(const std::string&, double)> OnMapped);
    ~TMapWatch();
    TMapWatch(const TMapWatch&) = delete;
    TMapWatch& operator=(const TMapWatch&) = delete;
    // False when the display could not be opened.
    bool Watching() const { return Connection != nullptr; }

private:
    void Run();
    std::function<void(const std::string&, double)> OnMapped;
    void* Connection = nullptr;
    std::atomic<bool> Stop{false};
    std::thread Thread;
};
