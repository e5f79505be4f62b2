// Kept apart from the tests: Xlib's names clash with the window layer's.
#include "tests/ui/x11_keymap.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xvfbtest {

// Key codes are scanned from the highest down and a code counts as spare only when every one of
// its PerCode levels holds NoSymbol; each missing character then gets the next spare code, bound
// at two levels so that it comes with or without Shift.
bool BindCharactersToSpareKeys(const std::u32string& Text) {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return false;
    int Min = 0, Max = 0, PerCode = 0;
    XDisplayKeycodes(D, &Min, &Max);
    // The map has PerCode keysyms for each code from Min to Max, so code K's row starts at (K -
    // Min) * PerCode; with Min 8 and Max 255 that is 248 rows.
    KeySym* Map = XGetKeyboardMapping(D, static_cast<KeyCode>(Min), Max - Min + 1, &PerCode);
    std::vector<int> Spare;
    for (int K = Max; K >= Min; --K) {
        bool Empty = true;
        for (int I = 0; I < PerCode; ++I)
            if (Map[(K - Min) * PerCode + I] != NoSymbol) Empty = false;
        if (Empty) Spare.push_back(K);
    }
    XFree(Map);
    size_t Next = 0;
    bool Ok = true;
    for (char32_t C : Text) {
        // Latin-1 characters are their own keysyms, others take the Unicode keysym form: U+20AC
        // gives 0x010020AC.
        KeySym Sym = C < 0x100 ? static_cast<KeySym>(C) : static_cast<KeySym>(0x01000000 + C);
        // A character already on some key is skipped, as is a repeat of one bound earlier in this
        // loop, so a repeated character takes one spare code only.
        if (XKeysymToKeycode(D, Sym) != 0) continue;
        // With no spare code left the loop stops and reports false; bindings made so far stay on
        // the server.
        if (Next == Spare.size()) {
            Ok = false;
            break;
        }
        KeySym Both[2] = {Sym, Sym};
        XChangeKeyboardMapping(D, Spare[Next++], 2, Both, 1);
        // Synced so that each binding has reached the server before the next character is looked
        // up.
        XSync(D, False);
    }
    XCloseDisplay(D);
    return Ok;
}

namespace {

// The strokes through XTEST, Gap apart; each synced alone, or all at once (a burst).
bool SendStrokes(const std::vector<TKeyStroke>& Strokes, std::chrono::milliseconds Gap, bool SyncEach) {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return false;
    int Event = 0, Error = 0, Major = 0, Minor = 0;
    // Without XTEST the loop below sends nothing and the result is false.
    const bool Ok = XTestQueryExtension(D, &Event, &Error, &Major, &Minor);
    for (std::size_t I = 0; Ok && I < Strokes.size(); ++I) {
        // No wait before the first stroke, nor anywhere when Gap is zero.
        if (I && Gap.count()) std::this_thread::sleep_for(Gap);
        XTestFakeKeyEvent(D, static_cast<unsigned>(Strokes[I].Code), Strokes[I].Down ? True : False, CurrentTime);
        if (SyncEach) XSync(D, False);
    }
    // A burst is never synced in the loop, so this sync is what gets its strokes to the server
    // before the connection closes.
    XSync(D, False);
    XCloseDisplay(D);
    return Ok;
}

}  // namespace

bool SendKeyStrokes(const std::vector<TKeyStroke>& Strokes, std::chrono::milliseconds Gap) {
    return SendStrokes(Strokes, Gap, /*SyncEach=*/true);
}

bool SendKeyBurst(const std::vector<TKeyStroke>& Strokes) {
    return SendStrokes(Strokes, std::chrono::milliseconds(0), /*SyncEach=*/false);
}

bool SetKeyRepeat(bool On) {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return false;
    XKeyboardControl Control{};
    Control.auto_repeat_mode = On ? AutoRepeatModeOn : AutoRepeatModeOff;
    XChangeKeyboardControl(D, KBAutoRepeatMode, &Control);
    XSync(D, False);
    XCloseDisplay(D);
    return true;
}

bool FocusWindow(unsigned long Target) {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return false;
    XSetInputFocus(D, Target, RevertToParent, CurrentTime);
    XSync(D, False);
    XCloseDisplay(D);
    return true;
}

TOtherClientWindow::~TOtherClientWindow() {
    if (Dpy) XCloseDisplay(static_cast<Display*>(Dpy));
}

bool TOtherClientWindow::Open() {
    auto* D = XOpenDisplay(nullptr);
    if (!D) return false;
    Dpy = D;
    // The window lives on this object's own connection, which stays open until the destructor;
    // closing it ends the window with it.
    Xid = XCreateSimpleWindow(D, DefaultRootWindow(D), 0, 0, 200, 150, 0, 0, WhitePixel(D, DefaultScreen(D)));
    XSelectInput(D, Xid, StructureNotifyMask);
    XMapWindow(D, Xid);
    // The focus can go only to a window the server has mapped.
    XEvent Ev{};
    while (Ev.type != MapNotify) XWindowEvent(D, Xid, StructureNotifyMask, &Ev);
    return true;
}

bool SelectionOwned(const std::string& Name) {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return false;
    const Atom Selection = XInternAtom(D, Name.c_str(), False);
    const bool Owned = XGetSelectionOwner(D, Selection) != None;
    XCloseDisplay(D);
    return Owned;
}

std::vector<int> KeyCodesAt(const std::vector<std::string>& Places) {
    Display* D = XOpenDisplay(nullptr);
    if (!D) return {};
    std::vector<int> Codes;
    if (XkbDescPtr Kb = XkbGetMap(D, 0, XkbUseCoreKbd)) {
        const bool Named = XkbGetNames(D, XkbKeyNamesMask, Kb) == Success;
        for (const std::string& Place : Places) {
            int Found = 0;
            // The scan stops at the first key whose name matches; without names it finds nothing.
            for (int K = Kb->min_key_code; Named && Kb->names && Kb->names->keys && K <= Kb->max_key_code && !Found; ++K)
                if (Place.size() <= XkbKeyNameLength &&
                    std::strncmp(Kb->names->keys[K].name, Place.c_str(), XkbKeyNameLength) == 0)
                    Found = K;
            // One place without a key empties the whole result, so a caller gets every code or
            // none.
            if (!Found) {
                Codes.clear();
                break;
            }
            Codes.push_back(Found);
        }
        XkbFreeKeyboard(Kb, 0, True);
    }
    XCloseDisplay(D);
    return Codes;
}

}  // namespace xvfbtest
