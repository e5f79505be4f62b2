/*
 * Provides an image control that clears itself to its colour before drawing, and an animator
 * control that shows a GIF frame by frame. A timer tick advances the frame index, composes that
 * frame onto a cached bitmap the size of the image's logical screen, and has it painted. Painting
 * then stretches, centres or places that bitmap on the control. PaintLock guards the frame index,
 * the cached bitmap and the drawing flags, because with AsyncDrawing a tick can run off the main
 * thread; such a tick hands painting and events to the main thread through the timer's
 * Synchronize.
 */
#include "controls/extra/ag_gifanimator.h"

#include <algorithm>

#include "controls/extra/ag_drawhelpers.h"
#include "platform/classlib/formload.h"
#include "platform/gdi/gdi.h"
#include "platform/system/process.h"

namespace {
// Type of the setters the class info defines, one per form property, taking the object, the stored
// value and the reader.
template <class C>
using TSetter = std::function<void(C&, const TFormValue&, TFormReader&)>;

bool OnMainThread() { return GetCurrentThreadId() == MainThreadID.load(); }
}  // namespace

// ---- TAgImageControl --------------------------------------------------------------------

TAgImageControl::TAgImageControl(TComponent* AOwner) : TGraphicControl(AOwner) {
    // A new control starts 105 by 105 pixels at the parent's origin.
    SetBounds(0, 0, 105, 105);
    SetParentColor(true);
    // PaintImage fills the whole client rectangle before drawing, so the control marks itself
    // opaque.
    ControlStyle.Include(csOpaque);
}

void TAgImageControl::PaintImage() {
    TCanvas& C = Canvas();
    C.Brush().SetColor(Color());
    C.FillRect(TRect(0, 0, Width(), Height()));
    // InPaint is saved and restored rather than cleared, so a nested paint leaves the outer one's
    // flag set; while it is set, GraphicChanged resizes but does not invalidate.
    const bool Was = InPaint;
    InPaint = true;
    DrawImage();
    InPaint = Was;
}

void TAgImageControl::PaintNow() {
    // Off the main thread this does nothing; such ticks repaint through Synchronize instead.
    if (OnMainThread()) Repaint();
}

void TAgImageControl::GraphicChanged() {
    // Once destruction has begun, changes neither resize nor invalidate the control.
    if (ComponentState().Contains(csDestroying)) return;
    AdjustSize();
    if (!InPaint) Invalidate();
}

// ---- TAgGIFAnimator ----------------------------------------------------------------------

TAgGIFAnimator::TAgGIFAnimator(TComponent* AOwner)
    : TAgImageControl(AOwner), FTimer(new TAgTimer(this)), FImage(std::make_unique<TGIFImage>()) {
    // The shown graphic is the image owned by FImage, which lives as long as the control.
    ShownGraphic = FImage.get();
    FImage->OnChange = [this](TObject* Sender) { ImageChanged(Sender); };
}

TAgGIFAnimator::~TAgGIFAnimator() {
    // The timer's thread is joined first: a tick running on it still reads
    // the frames and the events; a tick handed to this thread is skipped.
    delete FTimer;
    // With FTimer null, SetAnimate returns at once, so nothing restarts the deleted timer.
    FTimer = nullptr;
    OnChange = OnFrameChanged = OnStart = OnStop = nullptr;
    FAnimate = false;
    FCacheBitmap.reset();
    // FImage outlives this body as a member, so its change handler, which captures this, is
    // detached first.
    FImage->OnChange = nullptr;
}

void TAgGIFAnimator::SetAsyncDrawing(bool Value) {
    if (Value == FAsyncDrawing) return;
    std::lock_guard<std::recursive_mutex> L(PaintLock);
    FAsyncDrawing = Value;
    // The timer's synchronised events are turned off exactly when asynchronous drawing is on.
    FTimer->SyncEvent = !Value;
    // Frames are then composed on the timer thread while the GUI thread draws.
    if (Value) InstallLockedBitmapDraw();
}

void TAgGIFAnimator::SetAnimate(bool Value) {
    // After destruction FTimer is null and this returns.
    if (Value == FAnimate || !FTimer) return;
    if (Value) {
        FTimer->SetOnTimer([this](TObject* Sender) { NextFrameTick(Sender); });
        FTimer->SetEnabled(true);
        // FAnimate follows whether the timer really enabled, while OnStart fires in either case.
        FAnimate = FTimer->Enabled();
        if (OnStart) OnStart(this);
    } else {
        FTimer->SetEnabled(false);
        FTimer->SetOnTimer(nullptr);
        FAnimate = false;
        if (OnStop) OnStop(this);
        // Stopping repaints, so the control shows the frame it stopped on.
        GraphicChanged();
    }
}

void TAgGIFAnimator::SetAutoSize(bool Value) {
    if (Value == FAutoSize) return;
    FAutoSize = Value;
    // Turning AutoSize on resizes immediately; turning it off leaves the size as it is.
    AdjustSize();
}

void TAgGIFAnimator::SetCenter(bool Value) {
    if (Value == FCenter) return;
    {
        std::lock_guard<std::recursive_mutex> L(PaintLock);
        FCenter = Value;
    }
    GraphicChanged();
}

void TAgGIFAnimator::SetStretch(bool Value) {
    if (Value == FStretch) return;
    {
        std::lock_guard<std::recursive_mutex> L(PaintLock);
        FStretch = Value;
    }
    GraphicChanged();
}

void TAgGIFAnimator::SetTransparent(bool Value) {
    if (Value == FTransparent) return;
    {
        std::lock_guard<std::recursive_mutex> L(PaintLock);
        FTransparent = Value;
        // The composed picture carries the transparency it was made with.
        FCacheBitmap.reset();
        // An index of -1 forces ComposeFrame to build a new picture instead of reusing or
        // extending the old one.
        FCacheIndex = -1;
    }
    GraphicChanged();
}

void TAgGIFAnimator::SetImage(TGIFImage* Value) {
    // The lock is recursive, so handlers on this thread that lock PaintLock again do not deadlock.
    std::lock_guard<std::recursive_mutex> L(PaintLock);
    FImage->Assign(Value);
}

// Gives the timer interval in milliseconds: 0 for images with fewer than two frames or for a bad
// index, else the delay clamped to 50..10000; a delay of 0 gives 50, and 20000 gives 10000.
uint32_t TAgGIFAnimator::FrameDelay(int Index) const {
    if (FImage->GetCount() < 2 || Index < 0 || Index >= FImage->GetCount()) return 0;
    return std::clamp<uint32_t>(FImage->Frames[Index]->DelayMs, 50, 10000);
}

void TAgGIFAnimator::ImageChanged(TObject*) {
    {
        std::lock_guard<std::recursive_mutex> L(PaintLock);
        FCacheIndex = -1;
        FCacheBitmap.reset();
        FCacheTransparent = clGIFNone;
        // The index follows the image's CurrentFrame and may become -1; the interval changes only
        // when it is valid.
        FFrameIndex = FImage->CurrentFrame;
        if (FFrameIndex >= 0 && FImage->GetCount() > 0) FTimer->SetInterval(FrameDelay(FFrameIndex));
    }
    // GraphicChanged and OnChange run after the lock is released, so handlers do not hold
    // PaintLock.
    GraphicChanged();
    if (OnChange) OnChange(this);
}

void TAgGIFAnimator::SetFrameIndex(int Value) {
    // Out-of-range values are ignored, not clamped.
    if (Value == FFrameIndex || Value < 0 || Value >= FImage->GetCount()) return;
    {
        std::lock_guard<std::recursive_mutex> L(PaintLock);
        FFrameIndex = Value;
        FTimer->SetInterval(FrameDelay(Value));
    }
    if (OnFrameChanged) OnFrameChanged(this);
    GraphicChanged();
}

void TAgGIFAnimator::NextFrameTick(TObject*) {
    // Drawn as a copy behind a sibling: the frame stays until the control's own paint.
    if (PaintingCopy() || !Visible() || FImage->GetCount() < 2 || !Parent() || !Parent()->HandleAllocated()) return;
    {
        std::lock_guard<std::recursive_mutex> L(PaintLock);
        // Wraps to frame 0 after the last frame; with 3 frames, index 2 becomes 0, and -1 becomes
        // 0.
        FFrameIndex = FFrameIndex + 1 < FImage->GetCount() ? FFrameIndex + 1 : 0;
    }
    if (FAsyncDrawing && OnFrameChanged)
        FTimer->Synchronize([this] {
            // The check repeats inside the call, since the control may be destroying by the time
            // the main thread runs it.
            if (!FTimer->Destroying() && OnFrameChanged) OnFrameChanged(this);
        });
    else if (OnFrameChanged)
        OnFrameChanged(this);
    if (OnMainThread()) {
        PaintNow();
    } else {
        // Composed here; shown by the GUI thread, the only one that paints windows.
        TColor T;
        {
            std::lock_guard<std::recursive_mutex> L(PaintLock);
            // Composing here under the lock leaves only the blit of the cached bitmap to the main
            // thread.
            ComposeFrame(FFrameIndex, T);
        }
        FTimer->Synchronize([this] {
            if (!FTimer->Destroying()) Repaint();
        });
    }
    FTimer->SetInterval(FrameDelay(FFrameIndex));
    // Without Loop the animation stops once it has wrapped back to frame 0, which stays shown.
    if (!Loop && FFrameIndex == 0) {
        if (FAsyncDrawing)
            FTimer->Synchronize([this] {
                if (!FTimer->Destroying()) StopAnimation();
            });
        else
            StopAnimation();
    }
}

// Returns the logical-screen picture of frame Index, clamped to the frames, or nullptr when there
// are none. The result is owned by the cache and stays valid only while the cache is not reset, so
// callers hold PaintLock while they use it.
TBitmap* TAgGIFAnimator::ComposeFrame(int Index, TColor& TransparentColour) {
    std::lock_guard<std::recursive_mutex> L(PaintLock);
    TGIFImage& G = *FImage;
    const int Count = G.GetCount();
    TransparentColour = clGIFNone;
    if (Count == 0) return nullptr;
    Index = std::clamp(Index, 0, Count - 1);
    if (FCacheBitmap && FCacheIndex == Index) {
        TransparentColour = FCacheTransparent;
        return FCacheBitmap.get();
    }
    auto RectOf = [&](int I) {
        const TGIFFrame& F = *G.Frames[I];
        return TRect(F.Origin.x, F.Origin.y, F.Origin.x + F.Item->Width, F.Origin.y + F.Item->Height);
    };
    // The previous cached frame can be extended unless that frame's disposal is 3, which needs the
    // earlier picture that the cache no longer keeps.
    const bool Incremental =
        FCacheBitmap && FCacheIndex >= 0 && FCacheIndex == Index - 1 && G.Frames[Index - 1]->Disposal != 3;
    std::unique_ptr<TBitmap> Made;
    TBitmap* B;
    if (Incremental) {
        B = FCacheBitmap.get();
        TransparentColour = FCacheTransparent;
    } else {
        FCacheBitmap.reset();
        FCacheIndex = -1;
        Made = std::make_unique<TBitmap>(std::max<int>(G.LogicalWidth, 1), std::max<int>(G.LogicalHeight, 1), pf24bit);
        B = Made.get();
        // Counts the pictures built from scratch.
        ++FFullCompositions;
    }
    TCanvas& C = B->Canvas();
    C.Lock();
    if (Incremental) {
        // Disposal 2 clears the previous frame's rectangle with the canvas's current brush.
        if (G.Frames[Index - 1]->Disposal == 2) C.FillRect(RectOf(Index - 1));
    } else {
        // The fill colour comes from the image's current frame, or frame 0 when none is current,
        // not from frame Index. In order, it is that frame's transparent colour, the background
        // colour when the image is transparent, or clWindow.
        const TGIFFrame* Current = G.GetFrame(std::max(G.CurrentFrame, 0));
        if (Current && Current->TransparentColour != clGIFNone) {
            TransparentColour = Current->TransparentColour;
            C.Brush().SetColor(TransparentColour);
        } else if (G.BackgroundColour != clGIFNone && G.Transparent) {
            C.Brush().SetColor(G.BackgroundColour);
        } else {
            C.Brush().SetColor(clWindow);
        }
        C.FillRect(TRect(0, 0, B->Width(), B->Height()));
        // Replay from the last frame that covers the whole screen by itself.
        int Start = 0;
        // Frames 0..4 with frame 2 opaque and the screen's full size, and Index 4: Start is 2, so
        // frames 2 and 3 are replayed before frame 4 is drawn.
        for (int K = Index; K >= 1; --K) {
            const TGIFFrame& F = *G.Frames[K];
            const bool Full = F.Item->Width == G.LogicalWidth && F.Item->Height == G.LogicalHeight;
            if (Full && (F.TransparentColour == clGIFNone || (F.Disposal == 2 && K < Index))) {
                Start = K;
                break;
            }
        }
        FReplayStart = Start;
        for (int J = Start; J < Index; ++J) {
            TGIFFrame& F = *G.Frames[J];
            // Replayed frames with disposal 0 or 1 stay drawn, frames with disposal 2 after Start
            // are cleared, and frames with disposal 3 leave nothing.
            if (F.Disposal <= 1)
                F.Draw(C, RectOf(J), /*Transparent=*/true);
            else if (F.Disposal == 2 && J > Start)
                C.FillRect(RectOf(J));
        }
    }
    G.Frames[Index]->Draw(C, RectOf(Index), /*Transparent=*/true);
    // Only a new bitmap gets its transparency set; an extended one keeps the setting it was made
    // with.
    if (!Incremental && TransparentColour != clGIFNone && FTransparent) {
        B->TransparentColor = TransparentColour;
        B->Transparent = true;
    }
    C.Unlock();
    // The new bitmap moves into the cache after the canvas is unlocked; the returned pointer then
    // belongs to the cache.
    if (Made) FCacheBitmap = std::move(Made);
    FCacheIndex = Index;
    FCacheTransparent = TransparentColour;
    return B;
}

void TAgGIFAnimator::DrawImage() {
    std::lock_guard<std::recursive_mutex> L(PaintLock);
    TGIFImage& G = *FImage;
    // The parent is painted behind when the image is transparent or empty, so nothing stale shows
    // through.
    if (G.GetTransparent() || G.Empty()) PaintParentImageBehind(*this, Canvas());
    if (G.Empty() || G.LogicalWidth == 0 || G.LogicalHeight == 0) return;
    TColor T;
    TBitmap* B = ComposeFrame(FFrameIndex, T);
    if (!B) return;
    TRect R(0, 0, B->Width(), B->Height());
    // Stretch fills the whole control and takes precedence over Center.
    if (FStretch) {
        R = TRect(0, 0, Width(), Height());
    } else if (FCenter) {
        // Centring may give negative offsets; a 150-pixel bitmap in a 100-pixel control starts at
        // -25.
        const int X = (Width() - B->Width()) / 2, Y = (Height() - B->Height()) / 2;
        R = TRect(X, Y, X + B->Width(), Y + B->Height());
    }
    B->Canvas().Lock();
    if (T != clGIFNone && FTransparent)
        StretchDrawRectTransparent(Canvas(), R.left, R.top, R.Width(), R.Height(), *B, TRect(), T);
    else
        Canvas().StretchDraw(R, *B);
    B->Canvas().Unlock();
}

void TAgGIFAnimator::AdjustSize() {
    // Sizing is skipped while the form loads; Loaded calls this again afterwards.
    if (!FAutoSize || FImage->Empty() || ComponentState().Contains(csLoading)) return;
    int W = Width(), H = Height();
    // Only dimensions that the alignment leaves free follow the logical screen: alTop keeps the
    // width and sets the height, and alClient changes neither.
    if (Align() == alNone || Align() == alLeft || Align() == alRight) W = FImage->LogicalWidth;
    if (Align() == alNone || Align() == alTop || Align() == alBottom) H = FImage->LogicalHeight;
    if (W != Width() || H != Height()) SetBounds(Left(), Top(), W, H);
}

void TAgGIFAnimator::Loaded() {
    TAgImageControl::Loaded();
    AdjustSize();
}

TClassInfo& TAgGIFAnimator::StaticClassInfo() {
    // Built once on first use. Each property goes through its setter, so loading a form has the
    // same side effects as setting it in code.
    static TClassInfo CI("TAgGIFAnimator", &TGraphicControl::StaticClassInfo(), CreateComponentOf<TAgGIFAnimator>,
                         [](TClassInfo& C) {
                             using S = TSetter<TAgGIFAnimator>;
                             using A = TAgGIFAnimator;
                             C.Define<A>("Animate", S([](A& O, const TFormValue& V, TFormReader& R) {
                                             O.SetAnimate(R.Bool(V));
                                         }));
                             C.Define<A>("AsyncDrawing", S([](A& O, const TFormValue& V, TFormReader& R) {
                                             O.SetAsyncDrawing(R.Bool(V));
                                         }));
                             C.Define<A>("AutoSize", S([](A& O, const TFormValue& V, TFormReader& R) {
                                             O.SetAutoSize(R.Bool(V));
                                         }));
                             C.Define<A>("Center", S([](A& O, const TFormValue& V, TFormReader& R) {
                                             O.SetCenter(R.Bool(V));
                                         }));
                             C.Define<A>("Stretch", S([](A& O, const TFormValue& V, TFormReader& R) {
                                             O.SetStretch(R.Bool(V));
                                         }));
                             C.Define<A>("Transparent", S([](A& O, const TFormValue& V, TFormReader& R) {
                                             O.SetTransparent(R.Bool(V));
                                         }));
                             C.Define<A>("Loop", S([](A& O, const TFormValue& V, TFormReader& R) { O.Loop = R.Bool(V); }));
                             C.Define<A>("FrameIndex", S([](A& O, const TFormValue& V, TFormReader& R) {
                                             O.SetFrameIndex(static_cast<int>(R.Int(V)));
                                         }));
                             C.Define<A>("Image.Data", S([](A& O, const TFormValue& V, TFormReader& R) {
                                             const auto& Bytes = R.Binary(V);
                                             TMemoryStream M;
                                             // An empty value leaves the stream empty; otherwise
                                             // the bytes are rewound for ReadData, which expects a
                                             // 32-bit count and then the GIF.
                                             if (!Bytes.empty()) M.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
                                             M.SetPosition(0);
                                             O.Image().ReadData(M);
                                         }));
                             for (const char* Event : {"OnChange", "OnFrameChanged", "OnStart", "OnStop"})
                                 C.Define<A>(Event, S([Event](A& O, const TFormValue& V, TFormReader& R) {
                                                 TNotifyEvent E = R.Method<TNotifyEvent>(V);
                                                 std::string N = Event;
                                                 // The captured name picks the event; any name not
                                                 // matched earlier goes to OnStop.
                                                 if (N == "OnChange") O.OnChange = E;
                                                 else if (N == "OnFrameChanged") O.OnFrameChanged = E;
                                                 else if (N == "OnStart") O.OnStart = E;
                                                 else O.OnStop = E;
                                             }));
                         });
    return CI;
}

void RegisterAgGIFAnimator() {
    // The GIF and cursor registrations come before the class is registered for form loading.
    RegisterAgGIF();
    RegisterAgCursors();
    RegisterClasses({&TAgGIFAnimator::StaticClassInfo()});
}
