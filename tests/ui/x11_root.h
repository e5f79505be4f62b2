// The root window of a test's own X server, read and painted with Xlib.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace xvfbtest {

// Gives the root window one colour (0xRRGGBB) where no window covers it.
bool SetRootColour(uint32_t Rgb);
// The colour (0xRRGGBB) the screen shows at a point, windows included.
bool ScreenPixel(int X, int Y, uint32_t& Rgb);
// A panel along the top of the screen, Height pixels tall, that a window
// manager keeps free of windows (a dock window with a strut), shown until
// RemoveTopPanel.
bool AddTopPanel(int Height);
void RemoveTopPanel();
// Asks the window manager to maximize a window (_NET_WM_STATE), as its key
// binding or a task bar does.
bool AskManagerToMaximize(unsigned long Window);
// The window the server sends the keys to (its input focus), 0 for none or
// the pointer's root; false when the display cannot be opened.
bool ServerFocus(unsigned long& Window);
// Another client holds the pointer grabbed: a grab of this one's is refused.
bool PointerGrabbedByAnother();
// Sends the left button's press or release, as the server delivers it to
// EventWindow (X, Y on the screen), to the client that made Destination: the
// program reads it as it reads one for a window of its own, also one it has
// destroyed since.
bool SendLeftButton(unsigned long Destination, unsigned long EventWindow, bool Press, int X, int Y);

// A window manager of the test's own, as slow as a busy one: what a window
// asks (a place, a size, restacking) before it asks to be mapped is done only
// then, in its order with the place last; what it asks later, at once. It
// makes no frames. Ended with the object.
class TLateManager {
public:
    TLateManager() = default;
    ~TLateManager();
    TLateManager(const TLateManager&) = delete;
    TLateManager& operator=(const TLateManager&) = delete;
    // False, with the reason, when the display cannot be opened or another
    // manager holds it. Started before the program opens the display.
    bool Start(std::string& Why);
    // The windows it has mapped so far.
    int Mapped() const { return MappedCount.load(); }
    // Ends it; before the X server ends.
    void Stop();

private:
    void Run();
    void* Dpy = nullptr;  // the manager's own connection
    int StopFd = -1;
    std::thread Thread;
    std::atomic<int> MappedCount{0};
};

}  // namespace xvfbtest
