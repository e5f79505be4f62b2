// Key map set-up for tests that type with xdotool on an X server of their own.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace xvfbtest {

// Binds every character of Text that the key map lacks to a spare key code once,
// before typing. Otherwise xdotool binds a scratch key for each character and
// takes it back at once, and a program that reads the key a moment late (a busy
// machine) finds the binding of another character or none. False when the
// display cannot be opened or there are too few spare key codes.
bool BindCharactersToSpareKeys(const std::u32string& Text);

// A key's press (Down) or release, by its key code.
struct TKeyStroke {
    int Code;
    bool Down;
};
// Sends the strokes through XTEST as a keyboard sends them (no target window),
// Gap apart: 12 ms as xdotool sends keys; 0 as a tool that types at once,
// each stroke only synced with the server. Unlike xdotool it leaves the
// keyboard's group (layout) alone, so that a layout switch typed stays
// switched. False when the display cannot be opened or has no XTEST.
bool SendKeyStrokes(const std::vector<TKeyStroke>& Strokes,
                    std::chrono::milliseconds Gap = std::chrono::milliseconds(12));

// Sends the strokes through XTEST in one go, synced once: the server takes
// them at one moment, as a tool's or a scanner's burst, so that they carry
// the same time (and the same last request of a program that reads them
// late). False as SendKeyStrokes.
bool SendKeyBurst(const std::vector<TKeyStroke>& Strokes);

// Turns the keyboard's repeat on or off for the whole server, as xset r
// does; false when the display cannot be opened.
bool SetKeyRepeat(bool On);

// Moves the server's keyboard focus to a window, as a window manager does
// when the user clicks into another program; false when the display cannot
// be opened.
bool FocusWindow(unsigned long Window);

// A window of another X client, mapped while the object lives: another
// program the keyboard can go to.
class TOtherClientWindow {
public:
    TOtherClientWindow() = default;
    ~TOtherClientWindow();
    TOtherClientWindow(const TOtherClientWindow&) = delete;
    TOtherClientWindow& operator=(const TOtherClientWindow&) = delete;
    // False when the display cannot be opened.
    bool Open();
    unsigned long Id() const { return Xid; }

private:
    void* Dpy = nullptr;  // its own connection
    unsigned long Xid = 0;
};

// Some client owns the selection of that name now (an input method server's
// "@server=NAME").
bool SelectionOwned(const std::string& Name);

// The key codes of places of the keyboard by their XKB names ("AD01" is the
// top letter row's first key, "RALT" the right Alt), in the server's key map
// now: what a keyboard sends at those places, whatever the layout. Empty when
// the display cannot be opened or a place has no key.
std::vector<int> KeyCodesAt(const std::vector<std::string>& Places);

}  // namespace xvfbtest
