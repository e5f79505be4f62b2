/*
 * Implements the base image view's window set-up, its drawing canvas outside Paint, its
 * resolution, its paint lock, its registry of bitmap-change callbacks and its answers to the
 * library's own posted messages. Components register a callback with AddBitmapChangeCallback and
 * keep the handle it returns. CallBitmapChangeCallbacks calls each registered callback with false.
 * The destructor calls each one once with true while it empties the map. I/O workers post
 * IEM_UPDATE, IEM_PROGRESS and IEM_FINWORK to the window, and WndProc turns them into a resolution
 * change, UpdateFromMessage and ImageChange, or the progress and finish events.
 */
#include "imaging/views/ieview.h"

#include <vector>

#include "imaging/bitmaps/iemisc.h"
#include "imaging/views/iemultiview.h"
#include "platform/commctl/commctrl.h"
#include "platform/classlib/formload.h"

// DefaultDpiX and DefaultDpiY are defined beside the I/O parameters record,
// which reads them; the views' start-up sets them.
int32_t ScreenDpiX = 0, ScreenDpiY = 0;

TIEView::TIEView(TComponent* AOwner) : TCustomControl(AOwner) {
    ControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks,
                                csCustomPaint,     csOpaque,       csReplicatable};
    FBackground = clBtnFace;
    FBorderStyle = bsSingleBorder;
    FCtl3D = true;
    // Runs the once-per-process screen reading here, so ScreenDpiX and ScreenDpiY are set by the
    // first view even when IEViewsStartup was never called.
    IEViewsReadScreenOnce();
}

TIEView::~TIEView() {
    // Each registered component hears of the end once, in registration order, and the
    // entry is gone before the next one is called.
    while (!FCallbacks.empty()) {
        auto It = FCallbacks.begin();
        // Moving the event out lets it run after its entry is erased, so a
        // RemoveBitmapChangeCallback made from inside it finds nothing left to erase.
        TIEBitmapChangeEvent E = std::move(It->second.Event);
        FCallbacks.erase(It);
        if (E) E(true);
    }
    // Detaches the window canvas from its DC and frees the DC while the window still exists.
    ReleaseWindowCanvas();
}

void TIEView::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    if (FBorderStyle == bsSingleBorder) {
        if (Ctl3D())
            Params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            Params.Style |= WS_BORDER;
    }
    // A resize repaints only what the view composes itself.
    Params.ClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TIEView::SetBorderStyle(TBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    RecreateWnd();
}

void TIEView::ReleaseWindowCanvas() {
    if (FWindowCanvas) FWindowCanvas->SetHandle(nullptr);
    FWindowDC.reset();
}

TCanvas* TIEView::ViewCanvas() {
    // Inside Paint the paint canvas has a handle; any window canvas left from an earlier call is
    // not used then.
    if (Canvas().HandleAllocated()) return &Canvas();
    // Releases the previous window DC, so the view holds at most one at a time.
    ReleaseWindowCanvas();
    if (!HandleAllocated()) return nullptr;
    // A null DC from the window gives a null result and leaves no canvas attached.
    HDC DC = FWindowDC.emplace(Handle()).Get();
    if (!DC) return nullptr;
    if (!FWindowCanvas) FWindowCanvas = std::make_unique<TCanvas>();
    FWindowCanvas->SetHandle(DC);
    return FWindowCanvas.get();
}

int32_t TIEView::AddBitmapChangeCallback(TIEBitmapChangeEvent Callback, TObject* Owner) {
    // Post-increment, so the first handle is 0, then 1, 2 and so on. The ordered map keeps
    // registration order, which is also the order in which callbacks are called.
    int32_t H = FNextHandle++;
    FCallbacks[H] = TCallback{std::move(Callback), Owner};
    return H;
}

void TIEView::RemoveBitmapChangeCallback(int32_t Handle) { FCallbacks.erase(Handle); }

void TIEView::CallBitmapChangeCallbacks() {
    std::vector<int32_t> Handles;
    // Handles are copied first, so a callback may add or erase entries without disturbing the
    // loop. Each handle is looked up again before its call.
    for (auto& [H, C] : FCallbacks) Handles.push_back(H);
    for (int32_t H : Handles) {
        auto It = FCallbacks.find(H);
        if (It == FCallbacks.end() || !It->second.Event) continue;
        TIEBitmapChangeEvent E = It->second.Event;  // the callback may remove its own entry
        E(false);
    }
}

void TIEView::SetDpi(int32_t DpiX, int32_t DpiY) {
    SetDpiX(DpiX);
    SetDpiY(DpiY);
}

void TIEView::SetDpiX(int32_t Value) {
    // A zero keeps the previous value; any other value, negative included, is stored as given.
    if (Value != 0) FDpiX = Value;
}

void TIEView::SetDpiY(int32_t Value) {
    if (Value != 0) FDpiY = Value;
}

// True only for a TIEMultiView or its subclasses.
bool TIEView::IsThumbnailView() const { return dynamic_cast<const TIEMultiView*>(this) != nullptr; }

void TIEView::UnlockPaint() {
    // An extra unlock at zero does not go below zero, yet it still invalidates.
    if (FPaintLock > 0) --FPaintLock;
    if (FPaintLock == 0) Invalidate();
}

void TIEView::DrawBackgroundTo(TCanvas* C) {
    C->Brush().SetStyle(bsSolid);
    C->Brush().SetColor(FBackground);
    C->FillRect(TRect(0, 0, Width(), Height()));
}

void TIEView::SetBackground(TColor Value) {
    FBackground = Value;
    Invalidate();
}

void TIEView::WndProc(TMessage& M) {
    switch (M.Msg) {
        // Example: WParam 300 and LParam 0 call SetDpi(300, DpiY()), which stores the current
        // vertical value again.
        case IEM_UPDATE:
            // From an I/O worker, with the loaded image's resolution (0: unchanged).
            if (M.WParam != 0 || M.LParam != 0)
                SetDpi(M.WParam != 0 ? static_cast<int32_t>(M.WParam) : DpiX(),
                       M.LParam != 0 ? static_cast<int32_t>(M.LParam) : DpiY());
            UpdateFromMessage();
            ImageChange();
            return;
        case IEM_PROGRESS:
            if (OnProgress) OnProgress(this, static_cast<int32_t>(M.WParam));
            return;
        case IEM_FINWORK:
            if (OnFinishWork) OnFinishWork(this);
            return;
        case CM_MOUSEENTER:
            // The base handles the message first, so the event fires after the class library's own
            // enter and leave processing.
            TCustomControl::WndProc(M);
            if (OnMouseEnter) OnMouseEnter(this);
            return;
        case CM_MOUSELEAVE:
            TCustomControl::WndProc(M);
            if (OnMouseLeave) OnMouseLeave(this);
            return;
        default: break;
    }
    TCustomControl::WndProc(M);
}

void TIEView::SwitchFlatScrollBars(bool Flat) {
    if (Flat) {
        // The range is set before InitializeFlatSB, so the flat bars start from the same 0..65535
        // range that SetupScrollBar uses.
        SetScrollRange(Handle(), SB_HORZ, 0, 65535, FALSE);
        SetScrollRange(Handle(), SB_VERT, 0, 65535, FALSE);
        InitializeFlatSB(Handle());
        IEShowScrollBar(Handle(), SB_HORZ, FALSE, /*Flat=*/true);
        IEShowScrollBar(Handle(), SB_VERT, FALSE, /*Flat=*/true);
    } else {
        UninitializeFlatSB(Handle());
    }
}
