/*
 * Paints a control's parent into the control's DC. It clips to the parent's client area or to the
 * control's own client area, shifts the origin by the control's position so the parent draws in
 * its own coordinates, and sends the erase and the chosen picture. A saved DC gives the caller
 * back its state when it is done.
 */
#include "platform/classlib/parent_background.h"

#include "platform/gdi/gdi_scope.h"

void PaintParentBackground(TControl& Control, HDC DC, const TParentBackground& How) {
    TWinControl* Parent = Control.Parent();
    if (!Parent || !Parent->HandleAllocated()) return;
    auto Send = [&](UINT Msg, LPARAM Flags) {
        const auto Dc = reinterpret_cast<WPARAM>(DC);
        if (How.Route == TParentRoute::Window)
            SendMessageA(Parent->Handle(), Msg, Dc, Flags);
        else
            Parent->Perform(Msg, Dc, Flags);
    };
    // Taken before the origin moves: the client area in the parent's coordinates.
    TRect Clip = Parent->ClientRect();
    // The control's client rect is moved by the control's position, which puts it in the parent's
    // coordinates, the same coordinates the shifted origin gives.
    if (How.Clip == TParentClip::ControlClient) {
        Clip = Control.ClientRect();
        OffsetRect(&Clip, Control.Left(), Control.Top());
    } else {
        // The parent's area starts at 0,0 in its own coordinates: a 300 by 200 client area clips
        // to 0,0,300,200.
        Clip = TRect(0, 0, Clip.Width(), Clip.Height());
    }
    gdi::TSavedDC Saved(DC);
    // Relative to the caller's origin, which may already place the control.
    OffsetViewportOrgEx(DC, -Control.Left(), -Control.Top(), /*Old=*/nullptr);
    IntersectClipRect(DC, Clip.left, Clip.top, Clip.right, Clip.bottom);
    Send(WM_ERASEBKGND, /*Flags=*/0);
    switch (How.Picture) {
        case TParentPicture::PaintMessage: Send(WM_PAINT, /*Flags=*/0); break;
        case TParentPicture::OwnWindow: Parent->PaintOwnWindow(DC); break;
        case TParentPicture::PrintClient:
            Send(WM_PRINTCLIENT, PRF_CLIENT);
            Parent->PaintControls(DC);
            break;
    }
}
