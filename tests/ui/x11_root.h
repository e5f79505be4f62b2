// The root window of a test's own X server, read and painted with Xlib.
#pragma once

#include <cstdint>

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
// Another client holds the pointer grabbed: a grab of this one's is refused.
bool PointerGrabbedByAnother();

}  // namespace xvfbtest
