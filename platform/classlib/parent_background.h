// Painting a control's parent behind the control: what a transparent control
// shows of the window it lies on. One routine for every control library; each
// caller chooses how the parent is asked and how much of it is painted.
#pragma once

#include "platform/classlib/controls.h"

// What the parent paints after its erase.
enum class TParentPicture {
    PaintMessage,  // WM_PAINT with the DC: its own picture and its graphic children
    OwnWindow,     // its own picture only (PaintOwnWindow): the caller paints the children it wants
    PrintClient,   // WM_PRINTCLIENT (a standard window class paints its client area so), then its graphic children
};

// Where the parent's messages go.
enum class TParentRoute {
    Control,  // the parent's WindowProc (Perform): what a skin hooked on the control sees
    Window,   // the parent's window (SendMessage): a procedure set on the window sees them too
};

// The part of the DC the parent may paint.
enum class TParentClip {
    ParentClient,   // as much of the parent's client area as the DC holds
    ControlClient,  // only the control's client area
};

struct TParentBackground {
    TParentPicture Picture = TParentPicture::PaintMessage;
    TParentRoute Route = TParentRoute::Control;
    TParentClip Clip = TParentClip::ParentClient;
};

// Paints Control's parent into DC, whose origin is the control's top left:
// WM_ERASEBKGND, then the picture How asks for, each carrying DC. The DC's
// state (viewport origin, clipping, selections) is the caller's again on every
// way out, also when the parent's painting throws; the exception goes on to
// the caller. The caller's viewport origin is kept: the parent is placed
// relative to it. Nothing is painted for a control without a parent or whose
// parent has no window yet.
void PaintParentBackground(TControl& Control, HDC DC, const TParentBackground& How = {});
