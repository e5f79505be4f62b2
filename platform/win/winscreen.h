// The screen the window layer drives, for tests and the program's start-up.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/windef.h"
#include "platform/screen/headless.h"
#include "platform/screen/screen.h"

// The open screen (opened on first use). A program that cannot open its
// screen there says why on standard error and ends with status 1.
TScreen* WinCurrentScreen();
// Opens the screen now, unless it is open (the X display, unless
// TESSARO_SCREEN=headless); false with the reason, in words for the user,
// when it cannot be opened.
bool WinOpenScreen(std::string& Why);
// The headless screen, or nullptr when another one is open.
THeadlessScreen* WinHeadlessScreen();
// PNG of a window as it is on its top-level's surface (the window rectangle,
// frame included; the parts covered by other windows of the same top-level
// show what covers them). False for a hidden or stale window.
bool WinSaveWindowPng(HWND hWnd, const std::string& Path);

// For tests: what becomes of the screen's input. Arrived as the screen hands
// an event in (Target: the top-level it was delivered to, if the screen
// says); Delivered with the window its message goes to; Dropped when it goes
// nowhere. Called with the window layer's lock held: it must not call the layer.
enum class TWinInputKind { Move, ButtonDown, ButtonUp, Wheel, KeyDown, KeyUp };
enum class TWinInputStep { Arrived, Delivered, Dropped };
using TWinInputHook = std::function<void(TWinInputStep Step, TWinInputKind Kind, HWND Target)>;
void WinSetInputHook(TWinInputHook Hook);
