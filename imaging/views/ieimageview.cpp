// The single-image view: construction, layer 0 and the current image, the I/O and
// processing components, the update pass, zoom and the view origin.
#include "imaging/views/ieimageview.h"
#include "imaging/views/iopreviews.h"
#include "imaging/views/ieviewmath.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "imaging/bitmaps/iemisc.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/transitions.h"
#include "platform/classlib/formload.h"
#include "platform/classlib/forms.h"
#include "platform/win/window_dc.h"

namespace {
// Declared ahead so that the constructor can register the cursors; the definition follows the
// cursor name table below.
void RegisterViewCursors();
}

// ---- TIELayer ----------------------------------------------------------------------

void TIEOwnedImageDelete::operator()(TIEBitmap* Image) const {
    // A wrapped windowing bitmap belongs to the layer too.
    TBitmap* Wnd = Image->EncapsulatesTBitmap && Image->WndBitmapIsExternal() ? Image->GetWndBitmap() : nullptr;
    // The windowing bitmap is fetched before the image is deleted, because afterwards the image
    // can no longer be asked for it.
    delete Image;
    delete Wnd;
}

// Bitmap is the pointer the view works through, and OwnBitmap is set only while the layer owns
// that image.
TIELayer::TIELayer(TIEImageView* AOwner, TIEOwnedImage Image)
    : Owner(AOwner), Bitmap(Image.get()), OwnBitmap(std::move(Image)) {}

TIELayer::~TIELayer() = default;

// Replaces any owned image and points Bitmap at the new one, which the layer later deletes through
// TIEOwnedImageDelete.
void TIELayer::Own(TIEOwnedImage Image) {
    OwnBitmap = std::move(Image);
    Bitmap = OwnBitmap.get();
}

// Frees an owned image first, then points Bitmap at a bitmap the layer never deletes.
void TIELayer::Lend(TIEBitmap* Image) {
    OwnBitmap.reset();
    Bitmap = Image;
}

// A Width or Height of 0 means the bitmap's own size.
int32_t TIELayer::LayerWidth() const { return Width ? Width : Bitmap->Width(); }
int32_t TIELayer::LayerHeight() const { return Height ? Height : Bitmap->Height(); }

// ---- construction --------------------------------------------------------------------

TIEImageView::TIEImageView(TComponent* AOwner) : TIEView(AOwner) {
    ++FUpdateLockCount;  // nothing below runs the update pass
    FHasOwner = AOwner != nullptr;
    // Legacy mode must be set before MakeOwnImage, so that the first image wraps a windowing
    // bitmap.
    FLegacyBitmap = true;
    // MakeOwnImage also sets FIEBitmap and FBitmap, so the image size can be read from FIEBitmap
    // right after layer 0 is made.
    FLayers.push_back(std::make_unique<TIELayer>(this, MakeOwnImage()));
    // Layer 0 is the background image, locked and drawn without a box.
    FLayers[0]->VisibleBox = false;
    FLayers[0]->Locked = true;
    FLayersCurrent = 0;
    FImageWidth = FIEBitmap->Width();
    FImageHeight = FIEBitmap->Height();
    FTransition = std::make_unique<TIETransitionEffects>(this);
    // The view's handler is read when the transition stops, so a handler set after construction is
    // still called.
    FTransition->OnTransitionStop = [this](TObject* Sender) {
        if (OnTransitionStop) OnTransitionStop(Sender);
    };
    FDrawDib = IEDrawDibOpen();
    FUserCursor = FCurrentCursor = crIEDefault;
    RegisterViewCursors();
    TControl::SetCursor(crIEDefault);
    // The control starts at 105 x 105, at its current position.
    SetBounds(Left(), Top(), 105, 105);
    SetDpi(DefaultDpiX, DefaultDpiY);
    // Every 210 ms the timer redraws the selection; StartDelayZoom enables it.
    FSelectionTimer = new TTimer(nullptr);
    FSelectionTimer->SetEnabled(false);
    FSelectionTimer->SetInterval(210);
    FSelectionTimer->OnTimer = [this](TObject*) { DrawSelection(true); };
    FBackBuffer = std::make_unique<TBitmap>();
    FBackBuffer->SetPixelFormat(pf24bit);
    FSelectionMask = std::make_unique<TIEMask>();
    // The mask is at least 1 x 1, even for an empty image.
    FSelectionMask->AllocateBits(std::max(FImageWidth, 1), std::max(FImageHeight, 1), 1);
    FWallPaper = std::make_unique<TPicture>();
    // One update pass after the lock is lifted brings zoom, extents and mask in line with the new
    // image.
    --FUpdateLockCount;
    Update();
}

TIEImageView::~TIEImageView() {
    // Destroying marks the component as being destroyed, so any update pass the calls below could
    // start returns at once.
    Destroying();
    // SyncLayers stores the current image back into its layer before the layers are freed.
    SyncLayers();
    FTransition.reset();
    if (FNavigator) SetNavigator(nullptr);
    // Links with a navigator are cleared both ways, so that neither view keeps a pointer to this
    // one.
    if (FNavigatorOf && FNavigatorOf->FNavigator == this) FNavigatorOf->FNavigator = nullptr;
    // The I/O and processing components are created on demand and owned through raw pointers.
    delete FIO;
    delete FProc;
    FIO = nullptr;
    FProc = nullptr;
    delete FSelectionTimer;
    IEDrawDibClose(FDrawDib);
    // Freeing the layers deletes the owned images and their windowing bitmaps. FBitmap and
    // FIEBitmap pointed into them, so they are cleared.
    FLayers.clear();
    FBitmap = nullptr;
    FIEBitmap = nullptr;
}

TIEOwnedImage TIEImageView::MakeOwnImage() {
    // Makes an image for a layer to own and makes it the current image. In legacy mode it wraps a
    // 24-bit windowing bitmap the size of the control, at least 1 x 1, which FBitmap then names;
    // otherwise FBitmap is null.
    TIEOwnedImage Image(new TIEBitmap());
    TIEBitmap* B = Image.get();
    if (FLegacyBitmap) {
        auto* W = new TBitmap();
        W->SetPixelFormat(pf24bit);
        W->SetSize(std::max(Width(), 1), std::max(Height(), 1));
        B->WrapTBitmap(W, /*Reread=*/true);
        B->EncapsulatesTBitmap = true;
        FBitmap = W;
    } else {
        FBitmap = nullptr;
    }
    FIEBitmap = B;
    return Image;
}

// ---- layer and current image -------------------------------------------------------

TBitmap* TIEImageView::Bitmap() {
    // A windowing bitmap the TIEBitmap made itself is replaced whenever the bitmap gets
    // new storage (Allocate, Assign): the pointer is read again, never kept.
    if (FIEBitmap && FIEBitmap->EncapsulatesTBitmap && !FIEBitmap->WndBitmapIsExternal())
        FBitmap = FIEBitmap->GetWndBitmap();
    // Otherwise the stored pointer stands: an external windowing bitmap, or null when the image
    // wraps none.
    return FBitmap;
}

void TIEImageView::SyncLayers() {
    if (FLayers.empty()) return;
    // Called for its side effect of refreshing FBitmap.
    Bitmap();
    if (FBitmap && FIEBitmap && FIEBitmap->EncapsulatesTBitmap) {
        // The windowing bitmap may have been changed directly (size or format).
        bool Differs = FBitmap->Width() != FIEBitmap->Width() || FBitmap->Height() != FIEBitmap->Height() ||
                       (FBitmap->PixelFormat() == pf24bit) != (FIEBitmap->PixelFormat() == ieRGB24);
        // The image is read again from the windowing bitmap when width, height or 24-bit format
        // disagree.
        if (Differs) FIEBitmap->WrapTBitmap(FBitmap, /*Reread=*/true);
    }
    // The current layer always ends up holding FIEBitmap, even if the image was swapped.
    FLayers[FLayersCurrent]->Bitmap = FIEBitmap;
    // The view's image size is that of layer 0, whichever layer is current.
    FImageWidth = FLayers[0]->Bitmap->Width();
    FImageHeight = FLayers[0]->Bitmap->Height();
}

void TIEImageView::SetCurrentLayer(int32_t Index) {
    // Indices out of range and the current layer are ignored. The test is on the index asked for,
    // not on the one chosen below.
    if (Index < 0 || Index >= LayersCount() || Index == FLayersCurrent) return;
    // The outgoing image is stored back first, so a bitmap swapped in while its layer was current
    // is not lost.
    FLayers[FLayersCurrent]->Bitmap = FIEBitmap;
    int32_t I = Index;
    while (I > 0 && !FLayers[I]->Selectable) --I;
    FLayersCurrent = I;
    FIEBitmap = FLayers[I]->Bitmap;
    FBitmap = FIEBitmap->EncapsulatesTBitmap ? FIEBitmap->GetWndBitmap() : nullptr;
    // A selection mask of another size cannot describe the new layer, so the selection is dropped
    // and the mask reallocated.
    if (FSelectionMask->Width != FIEBitmap->Width() || FSelectionMask->Height != FIEBitmap->Height()) {
        Deselect();
        FSelectionMask->AllocateBits(std::max(FIEBitmap->Width(), 1), std::max(FIEBitmap->Height(), 1), 1);
    }
    CallBitmapChangeCallbacks();
    Update();
}

void TIEImageView::SetLegacyBitmap(bool Value) {
    if (Value == FLegacyBitmap) return;
    if (!Value) {
        FIEBitmap->EncapsulatesTBitmap = false;
        // The windowing bitmap the view made is no longer used: it goes once
        // the image has let go of it.
        std::unique_ptr<TBitmap> Unused(
            FIEBitmap->WndBitmapIsExternal() && FLayers[FLayersCurrent]->OwnBitmap ? FBitmap : nullptr);
        // SetLocation moves the pixels to temporary-file storage. Unused frees the windowing
        // bitmap at the end of this branch, after that move.
        FIEBitmap->SetLocation(ieTempFile);
        FBitmap = nullptr;
    } else {
        // Storage moves back to a windowing bitmap, which FBitmap then names.
        FIEBitmap->SetLocation(ieTBitmap);
        FIEBitmap->EncapsulatesTBitmap = true;
        FBitmap = FIEBitmap->GetWndBitmap();
    }
    FLegacyBitmap = Value;
    // The callbacks and the update pass run whichever way the mode changed.
    CallBitmapChangeCallbacks();
    Update();
}

void TIEImageView::SetExternalBitmap(TIEBitmap* Source) {
    if (FLayers.empty()) return;
    // Only the current layer changes; the other layers keep their images.
    TIELayer* L = FLayers[FLayersCurrent].get();
    if (!Source) {
        if (L->OwnBitmap) return;  // the view shows its own image already
        // A new empty image of the view's own, so that the caller may free its bitmap.
        L->Own(MakeOwnImage());
        // The new image is 1 x 1 and filled with the background colour.
        FIEBitmap->Allocate(1, 1, ieRGB24);
        FIEBitmap->Fill(ColorToRGB(FBackground));
    } else {
        if (Source == FIEBitmap) return;
        // The caller's bitmap is lent, not owned. Any image the layer owned is freed, and Source
        // must stay alive while the view shows it.
        L->Lend(Source);
        FIEBitmap = Source;
        FBitmap = Source->EncapsulatesTBitmap ? Source->GetWndBitmap() : nullptr;
    }
    CallBitmapChangeCallbacks();
    Update();
}

TIEBitmap* TIEImageView::GetAlphaChannel() { return FIEBitmap->GetAlphaChannel(); }

bool TIEImageView::HasAlphaChannel() { return FIEBitmap->HasAlphaChannel(); }

void TIEImageView::RemoveAlphaChannel(bool Merge) {
    TIEBitmap* B = FIEBitmap;
    // Merging happens only for RGB24 images with an alpha channel; any other image just loses the
    // channel.
    if (Merge && B->PixelFormat() == ieRGB24 && B->HasAlphaChannel()) {
        const int32_t Bg = ColorToRGB(FBackground);
        const int32_t BC[3] = {(Bg >> 16) & 0xFF, (Bg >> 8) & 0xFF, Bg & 0xFF};  // blue, green, red
        TIEBitmap* A = B->GetAlphaChannel();
        for (int32_t Y = 0; Y < B->Height(); ++Y) {
            uint8_t* P = B->Scanline(Y);
            const uint8_t* Al = A->Scanline(Y);
            for (int32_t X = 0; X < B->Width(); ++X, P += 3) {
                // An opaque pixel keeps its colour exactly; the others blend over the background.
                const int32_t Alpha = Al[X];
                if (Alpha == 255) continue;
                for (int C = 0; C < 3; ++C) {
                    const int32_t D = P[C] - BC[C];
                    // The difference from the background is scaled by Alpha / 256 and floored. On
                    // a background of 100 at alpha 128, a pixel of 200 gives 150 and a pixel of 50
                    // gives 75, while alpha 0 gives the background exactly.
                    P[C] = static_cast<uint8_t>(BC[C] + static_cast<int32_t>(std::floor(D * Alpha / 256.0)));
                }
            }
        }
    }
    B->RemoveAlphaChannel();
    Update();
}

// A 1 x 1 image counts as empty, and so does 1 x 0, but 1 x 5 does not.
bool TIEImageView::IsEmpty() { return FIEBitmap->Width() < 2 && FIEBitmap->Height() < 2; }

int32_t TIEImageView::FindLayerAt(int32_t X, int32_t Y) {
    // Layers are searched from the top down, so the topmost layer under the point wins. The box
    // test includes the right and bottom edges.
    for (int32_t I = LayersCount() - 1; I >= 0; --I) {
        TIELayer* L = FLayers[I].get();
        const TRect& R = L->ClientAreaBox;
        if (!L->Selectable || X < R.left || X > R.right || Y < R.top || Y > R.bottom) continue;
        // Without an alpha channel, or with iesoSelectTranspLayers, the box alone decides.
        if (!L->Bitmap->HasAlphaChannel() || FSelectionOptions.Contains(iesoSelectTranspLayers)) return I;
        // The point is converted with XScr2Bmp and YScr2Bmp and clamped into the layer's bitmap; a
        // hit needs a nonzero alpha there.
        const int32_t LX = std::clamp(XScr2Bmp(X), 0, L->Bitmap->Width() - 1);
        const int32_t LY = std::clamp(YScr2Bmp(Y), 0, L->Bitmap->Height() - 1);
        if (L->Bitmap->GetAlphaChannel()->Scanline(LY)[LX] != 0) return I;
    }
    // -1 means no layer is under the point.
    return -1;
}

TIEGrip TIEImageView::GetLayerGrip(int32_t X, int32_t Y) {
    // The eight grip points are the four corners, then the four edge midpoints. A point within 4
    // pixels of one on both axes selects the first match, returned as its position plus 1, so a
    // corner wins where a small box makes points overlap.
    const TRect& R = FLayers[FLayersCurrent]->ClientAreaBox;
    const int32_t MX = (R.left + R.right) / 2, MY = (R.top + R.bottom) / 2;
    const POINT P[8] = {{R.left, R.top},    {R.right, R.top},  {R.right, R.bottom}, {R.left, R.bottom},
                        {R.left, MY},       {R.right, MY},     {MX, R.top},         {MX, R.bottom}};
    for (int I = 0; I < 8; ++I)
        if (std::abs(X - P[I].x) <= 4 && std::abs(Y - P[I].y) <= 4) return static_cast<TIEGrip>(I + 1);
    return ieNone;
}

void TIEImageView::DoLayerNotify(int32_t Layer, TIELayerEvent Event) {
    if (!OnLayerNotify) return;
    OnLayerNotify(this, Layer, Event);
}

// ---- components ----------------------------------------------------------------------

TIEImageIO* TIEImageView::IO() {
    // Created on first use and kept until the view is destroyed.
    if (!FIO) {
        auto IO = std::make_unique<TIEImageIO>(nullptr);
        IO->SetAttachedIEView(this);
        // The view reports the progress and the end of its own loads and saves, as of its
        // processing: the view's handlers as they are at the time, whenever they were set.
        IO->OnProgress = [this](TObject*, int Percent) {
            if (OnProgress) OnProgress(this, Percent);
        };
        IO->OnFinishWork = [this](TObject*) {
            if (OnFinishWork) OnFinishWork(this);
        };
        // The unique_ptr holds the component until it is set up. From then on the raw pointer is
        // owned by the view and deleted in the destructor.
        FIO = IO.release();
    }
    return FIO;
}

TIEImageProc* TIEImageView::Proc() {
    // Created on first use like the I/O component, with the same forwarding of progress and of the
    // end of work.
    if (!FProc) {
        auto P = std::make_unique<TIEImageProc>(nullptr);
        P->SetAttachedIEView(this);
        P->OnProgress = [this](TObject*, int Percent) {
            if (OnProgress) OnProgress(this, Percent);
        };
        P->OnFinishWork = [this](TObject*) {
            if (OnFinishWork) OnFinishWork(this);
        };
        FProc = P.release();
    }
    return FProc;
}

void TIEImageView::LoadFromFileIO(const std::string& FileName) {
    // The component updates the view and calls ImageChange after the load.
    IO()->LoadFromFile(FileName);
}

void TIEImageView::Notification(TComponent* AComponent, TOperation Operation) {
    TIEView::Notification(AComponent, Operation);
    // A removed navigator is forgotten, so the view never calls it afterwards.
    if (Operation == opRemove && AComponent == FNavigator) FNavigator = nullptr;
}

// ---- image changes ---------------------------------------------------------------------

void TIEImageView::FillBackground() {
    // Fills with the background colour, drops any alpha channel, then runs the update pass.
    FIEBitmap->Fill(ColorToRGB(FBackground));
    FIEBitmap->RemoveAlphaChannel();
    Update();
}

void TIEImageView::ClearImage() {
    // A running transition is stopped first, so its paint lock on the view is released before the
    // image shrinks to 1 x 1.
    if (FTransition) FTransition->Stop();
    FIEBitmap->Allocate(1, 1, ieRGB24);
    FillBackground();
}

void TIEImageView::Assign(TIEImageView* Source) {
    // A null source clears the image to the background, and assigning the view to itself does
    // nothing.
    if (!Source) {
        FillBackground();
        return;
    }
    if (Source == this) return;
    // The image, background colour and resolution are copied; OnImageChange fires after the update
    // pass.
    FIEBitmap->Assign(Source->GetIEBitmap());
    FBackground = Source->Background();
    SetDpi(Source->DpiX(), Source->DpiY());
    Update();
    ImageChange();
}

void TIEImageView::Assign(TBitmap* Source) {
    if (!Source) {
        FillBackground();
        return;
    }
    FIEBitmap->CopyFromTBitmap(Source);
    // Formats other than 1-bit and 24-bit RGB are converted to 24-bit RGB.
    if (FIEBitmap->PixelFormat() != ie1g && FIEBitmap->PixelFormat() != ieRGB24) FIEBitmap->ConvertTo(ieRGB24);
    Update();
    ImageChange();
}

void TIEImageView::SetBackground(TColor Value) {
    TIEView::SetBackground(Value);
    // The background shows in the composed picture, so a recompose is requested before the update
    // pass.
    FNeedsRecompose = true;
    Update();
    ImageChange();
}

void TIEImageView::ImageChange() {
    if (OnImageChange) OnImageChange(this);
}

void TIEImageView::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TIEView::SetBounds(ALeft, ATop, AWidth, AHeight);
    const TComponentState S = ComponentState();
    // Only while loading, reading or designing does the image follow the control's size: it is
    // reallocated to the new size and filled with the background. At run time a resize keeps the
    // image.
    if ((S.Contains(csLoading) || S.Contains(csReading) || S.Contains(csDesigning)) && FIEBitmap &&
        AWidth > 0 && AHeight > 0) {
        FIEBitmap->Allocate(AWidth, AHeight, ieRGB24);
        FillBackground();
    }
}

void TIEImageView::CreateParams(TCreateParams& Params) { TIEView::CreateParams(Params); }

// ---- layout ----------------------------------------------------------------------------

bool TIEImageView::HasParentWindow() { return Parent() != nullptr || ParentWindow != nullptr; }

// Without a parent window, the draw area is taken as 50 x 50.
int32_t TIEImageView::GetDrawWidth() { return HasParentWindow() ? ClientWidth() : 50; }

int32_t TIEImageView::GetDrawHeight() { return HasParentWindow() ? ClientHeight() : 50; }

// The fit is to the available size, the same the larger-or-smaller test uses (not the
// control's size less its frame, which is the same for borderless views): so a view that
// may only shrink never stretches an image lying between the two sizes.
double GetOptimalZoom(int32_t ImageW, int32_t ImageH, bool MayShrink, bool MayStretch, int32_t AvailW,
                      int32_t AvailH) {
    // Any zero size gives 100 percent. Fit is the zoom that makes the image fit both ways: 800 x
    // 600 in 400 x 400 gives min(50, 66.7) = 50.
    if (ImageW == 0 || ImageH == 0 || AvailW == 0 || AvailH == 0) return 100;
    // The flags are cleared so that the test below sees only this division's flags.
    std::feclearexcept(FE_ALL_EXCEPT);
    const double Fit = std::min(AvailW / (ImageW / 100.0), AvailH / (ImageH / 100.0));
    if (!std::isfinite(Fit) || std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) return 100;
    // The axis with the larger ratio limits the fit, and it alone decides whether the image is
    // larger. An 800 x 600 image in 400 x 400 is limited by x and larger, so it gets 50 if it may
    // shrink, else 100. A 200 x 100 image is smaller and gets 200 only if it may stretch.
    const bool LimitX = static_cast<double>(ImageW) / AvailW > static_cast<double>(ImageH) / AvailH;
    const bool Larger = LimitX ? ImageW > AvailW : ImageH > AvailH;
    if (Larger) return MayShrink ? Fit : 100;
    return MayStretch ? Fit : 100;
}

double TIEImageView::GetFitZoom() {
    int32_t FX = 0, FY = 0;
    // Frame widths by style: the cropped styles reserve their own margin, and the other styles
    // reserve a single border's width.
    if (FBackgroundStyle == iebsCropped) {
        FX = GetSystemMetrics(SM_CXEDGE);
        FY = GetSystemMetrics(SM_CYEDGE);
    } else if (FBackgroundStyle == iebsCropShadow) {
        FX = FY = 5;
    } else if (BorderStyle() == bsSingleBorder) {
        FX = GetSystemMetrics(Ctl3D() ? SM_CXEDGE : SM_CXBORDER);
        FY = GetSystemMetrics(Ctl3D() ? SM_CYEDGE : SM_CYBORDER);
    }
    if (FImageWidth <= 0 || FImageHeight <= 0) return 100;
    // Uses the control's full size less the frame on both sides. A control 410 pixels wide with a
    // 5-pixel frame and a 200-pixel image gives 200 percent on that axis, and the smaller axis
    // percentage wins.
    return std::min((Width() - 2 * FX) / (FImageWidth / 100.0), (Height() - 2 * FY) / (FImageHeight / 100.0));
}

void TIEImageView::Fit() {
    if (FImageWidth < 1 || FImageHeight < 1) return;
    HideHorzScrollBar();
    HideVertScrollBar();
    SetZoom(GetFitZoom());
}

void TIEImageView::Update() {
    // The pass is skipped while locked, while designing without a parent window, and while the
    // component is loading, reading, writing or being destroyed.
    if (FUpdateLockCount > 0) return;
    const TComponentState S = ComponentState();
    if (S.Contains(csDesigning) && !HasParentWindow()) return;
    if (S.Contains(csLoading) || S.Contains(csReading) || S.Contains(csWriting) || S.Contains(csDestroying)) return;
    FUpdatingNow = true;
    SyncLayers();
    // Automatic zoom applies when AutoFit, AutoStretch or AutoShrink is set and the image has a
    // size. AutoFit allows both shrinking and stretching.
    if ((FAutoFit || AutoStretch || AutoShrink) && FImageWidth >= 1 && FImageHeight >= 1) {
        int32_t MX, MY;
        if (FBackgroundStyle == iebsCropped) {
            MX = GetSystemMetrics(SM_CXEDGE);
            MY = GetSystemMetrics(SM_CYEDGE);
        } else if (FBackgroundStyle == iebsCropShadow) {
            MX = MY = 5;
        } else {
            // Other styles take the frame from the control's size less its draw area: a Width of
            // 104 and a 100-pixel draw area give MX = 2, leaving 96 pixels.
            MX = (Width() - GetDrawWidth()) / 2;
            MY = (Height() - GetDrawHeight()) / 2;
        }
        // A 1 x 1 image stays at 100 percent.
        if (FImageWidth >= 2 || FImageHeight >= 2)
            FZoomX = GetOptimalZoom(FImageWidth, FImageHeight, AutoShrink || FAutoFit, AutoStretch || FAutoFit,
                                    GetDrawWidth() - 2 * MX, GetDrawHeight() - 2 * MY);
        else
            FZoomX = 100;
        FZoomY = FZoomX;
        // Both axes share one zoom, held to at least 1 percent. The limit also covers a negative
        // fit when the margins exceed the draw area.
        FZoomX = std::max(FZoomX, 1.0);
        FZoomY = std::max(FZoomY, 1.0);
        FZoomFactorX = FZoomX / 100;
        FZoomFactorY = FZoomY / 100;
        FInvZoomFactorX = 100 / FZoomX;
        FInvZoomFactorY = 100 / FZoomY;
        UpdateExtents();
        UpdateVisibleArea();
        UpdateZoomTables();
        ViewChange(1);
        // The delayed-filter and outline countdowns that StartDelayZoom sets are zeroed for an
        // automatic zoom.
        FDelayZoomCounter = FDelayOutlineCounter = 0;
    }
    // A change of image size drops the selection and reallocates its mask. An alpha channel of
    // another size is reallocated and filled with 255, so its old content is lost.
    if (FImageWidth != FLastImageWidth || FImageHeight != FLastImageHeight) {
        FLastImageWidth = FImageWidth;
        FLastImageHeight = FImageHeight;
        if (FSelected) Deselect();
        FSelectionMask->AllocateBits(std::max(FImageWidth, 1), std::max(FImageHeight, 1), 1);
        if (FIEBitmap->HasAlphaChannel()) {
            TIEBitmap* A = FIEBitmap->GetAlphaChannel();
            if (A->Width() != FIEBitmap->Width() || A->Height() != FIEBitmap->Height()) {
                A->Allocate(FIEBitmap->Width(), FIEBitmap->Height(), ie8g);
                A->Fill(255);
                A->Full = true;
            }
        }
    }
    if (!S.Contains(csDesigning)) {
        const int32_t DW = GetDrawWidth(), DH = GetDrawHeight();
        GetMaxViewXY(FMaxX, FMaxY);
        // An origin past the new maximum is pulled back and reported as an origin change.
        if (FViewX > FMaxX || FViewY > FMaxY) {
            FViewX = std::min(FViewX, FMaxX);
            FViewY = std::min(FViewY, FMaxY);
            ViewChange(0);
        }
        if (HasParentWindow() && HandleAllocated()) {
            try {
                if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) SetupScrollBar(SB_HORZ);
                if (FScrollBars == ssVertical || FScrollBars == ssBoth) SetupScrollBar(SB_VERT);
            } catch (...) {
                // Bars that cannot be set up keep their old range; the update goes on without them.
            }
            // Setting up the scroll bars can change the client size, so one nested pass recomputes
            // with the new size. FInsideNestedUpdate keeps the nesting to one level, and
            // FUpdatingNow is set again because the nested pass clears it.
            if ((DW != GetDrawWidth() || DH != GetDrawHeight()) && !FInsideNestedUpdate) {
                FInsideNestedUpdate = true;
                Update();
                FInsideNestedUpdate = false;
                FUpdatingNow = true;
            }
        }
        // The draw size this pass ended with.
        FLastDrawW = GetDrawWidth();
        FLastDrawH = GetDrawHeight();
    }
    // Extents are recomputed last, with the final zoom and draw size.
    UpdateExtents();
    FNeedsRecompose = true;
    FFullRepaint = true;
    if (HasParentWindow()) Invalidate();
    // A navigator view runs its own pass and is then synchronised with this view.
    if (FNavigator) {
        FNavigator->Update();
        SyncNavigator();
    }
    FUpdatingNow = false;
}

void TIEImageView::UnlockUpdate() {
    // Extra unlocks do not drive the count below 0, and a call at count 0 still runs the pass.
    if (FUpdateLockCount > 0) --FUpdateLockCount;
    if (FUpdateLockCount == 0) Update();
}

void TIEImageView::UnlockPaint() {
    // Works like UnlockUpdate, for the paint lock.
    if (FPaintLock > 0) --FPaintLock;
    if (FPaintLock == 0) Update();
}

void TIEImageView::UpdateExtents() {
    // The extent is the zoomed image size: 640 pixels at 150 percent gives 960. With FCenter, a
    // 960-pixel extent in a 1000-pixel draw area gets an offset of 20.
    FExtentX = RoundI(FImageWidth * FZoomFactorX);
    FExtentY = RoundI(FImageHeight * FZoomFactorY);
    FOffsetX = FOffsetY = 0;
    if (ComponentState().Contains(csDesigning)) {
        // At design time the control's own size bounds the visible area, and no centring offset
        // applies.
        FVisibleWidth = std::min(FExtentX, Width());
        FVisibleHeight = std::min(FExtentY, Height());
        return;
    }
    const int32_t DW = GetDrawWidth(), DH = GetDrawHeight();
    FVisibleWidth = std::min(FExtentX, DW);
    FVisibleHeight = std::min(FExtentY, DH);
    if (FCenter) {
        if (FVisibleWidth < DW) FOffsetX = (DW - FVisibleWidth) / 2;
        if (FVisibleHeight < DH) FOffsetY = (DH - FVisibleHeight) / 2;
    }
}

void TIEImageView::GetMaxViewXY(int32_t& MaxX, int32_t& MaxY) {
    const int32_t DW = GetDrawWidth(), DH = GetDrawHeight();
    // The extent is truncated. When the image is more than 10 pixels larger than the draw area it
    // counts one more pixel, so the last column or row can be scrolled into view: 1000 pixels at
    // 100 percent in a 500-pixel area allow an origin up to 501. With unequal zooms, each axis
    // decides alone.
    int32_t W = TruncI(FImageWidth * FZoomFactorX);
    int32_t H = TruncI(FImageHeight * FZoomFactorY);
    if (FZoomX != FZoomY) {
        if (DW + 10 < W) W = TruncI((FImageWidth + 1) * FZoomFactorX);
        if (DH + 10 < H) H = TruncI((FImageHeight + 1) * FZoomFactorY);
    } else if (DW + 10 < W || DH + 10 < H) {
        W = TruncI((FImageWidth + 1) * FZoomFactorX);
        H = TruncI((FImageHeight + 1) * FZoomFactorY);
    }
    // An extent below 1 allows no scrolling.
    if (W < 1 || H < 1) {
        MaxX = MaxY = 0;
        return;
    }
    MaxX = std::max(W - DW, 0);
    MaxY = std::max(H - DH, 0);
    // A maximum whose position still shows image column (row) 0 scrolls nothing.
    if (MaxX > 0 && TruncI(MaxX * FInvZoomFactorX) == 0) MaxX = 0;
    if (MaxY > 0 && TruncI(MaxY * FInvZoomFactorY) == 0) MaxY = 0;
    // An extent that fits the control's whole size, frame included, never scrolls.
    if (W <= Width()) MaxX = 0;
    if (H <= Height()) MaxY = 0;
}

void TIEImageView::SetCenter(bool Value) {
    if (Value == FCenter) return;
    FCenter = Value;
    Update();
}

void TIEImageView::SetZoomFilter(TResampleFilter Value) {
    // The filter asked for is recorded even when it is already current.
    FSavedZoomFilter = Value;
    if (Value == FZoomFilter) return;
    FZoomFilter = Value;
    Update();
}

void TIEImageView::ViewChange(int32_t Change) {
    // Callers here pass 0 after the origin moved and 1 after the zoom changed; a navigator follows
    // either change.
    if (OnViewChange) OnViewChange(this, Change);
    if (FNavigator) SyncNavigator();
}

// ---- origin ------------------------------------------------------------------------------

void TIEImageView::StartDelayZoom(double OldZoomX, double OldZoomY) {
    // The delayed filter is armed only when a filter is set and the old zoom differs from 100 on
    // some axis. The outline countdown is always armed, and the selection timer is started.
    if (DelayZoomFilter && FZoomFilter != rfNone && (OldZoomX != 100 || OldZoomY != 100))
        FDelayZoomCounter = FDelayZoomTicks;
    FDelayOutlineCounter = FDelayOutlineTicks;
    if (FSelectionTimer) FSelectionTimer->SetEnabled(true);
}

void TIEImageView::RepaintNow() {
    // Only a view that has a parent window and a handle can paint.
    if (HasParentWindow() && HandleAllocated()) {
        Invalidate();
        TIEView::Update();  // paints now
    }
}

void TIEImageView::ScrollTo(int32_t X, int32_t Y) {
    // Equal requests return before anything is computed. The origin is then clamped to 0..maximum
    // (X = -5 gives 0) and compared again, so a clamped request that changes nothing repaints
    // nothing.
    if (X == FViewX && Y == FViewY) return;
    GetMaxViewXY(FMaxX, FMaxY);
    X = X > FMaxX ? FMaxX : std::max(X, 0);
    Y = Y > FMaxY ? FMaxY : std::max(Y, 0);
    if (X == FViewX && Y == FViewY) return;
    StartDelayZoom(FZoomX, FZoomY);
    FViewX = X;
    FViewY = Y;
    FNeedsRecompose = true;
    FFullRepaint = true;
    UpdateVisibleArea();
    UpdateZoomTables();
    RepaintNow();
    ViewChange(0);
    if (HandleAllocated()) {
        if (FScrollBars == ssHorizontal || FScrollBars == ssBoth)
            IESetScrollPos(Handle(), SB_HORZ, TruncI(FViewX / FScrollRatioX), TRUE, FFlatScrollBars);
        if (FScrollBars == ssVertical || FScrollBars == ssBoth)
            IESetScrollPos(Handle(), SB_VERT, TruncI(FViewY / FScrollRatioY), TRUE, FFlatScrollBars);
    }
}

void TIEImageView::SetViewX(int32_t X) { ScrollTo(X, FViewY); }

void TIEImageView::SetViewY(int32_t Y) { ScrollTo(FViewX, Y); }

// ---- zoom ------------------------------------------------------------------------------

void TIEImageView::ZoomXAboutCenter(double Value) { ZoomAxesAboutCenter(Value, /*AlongX=*/true, /*AlongY=*/false); }

void TIEImageView::ZoomYAboutCenter(double Value) { ZoomAxesAboutCenter(Value, /*AlongX=*/false, /*AlongY=*/true); }

void TIEImageView::ZoomAboutCenter(double Value) { ZoomAxesAboutCenter(Value, /*AlongX=*/true, /*AlongY=*/true); }

// The origin that keeps the image point under the client centre in place, limited by
// the maximum origin at the new zoom: limited by the old one, zooming in near the far
// edge would lose the centre point.
void TIEImageView::ZoomAxesAboutCenter(double Value, bool AlongX, bool AlongY) {
    const int32_t CX = GetDrawWidth() / 2, CY = GetDrawHeight() / 2;
    // BX and BY are the image point under the client centre at the old zoom. CX = 200 and FViewX =
    // 100 at 200 percent give BX = 150. At 400 percent the new origin is then 150 x 4 - 200 = 400,
    // limited by the new maximum.
    const int32_t BX = RoundI((CX + FViewX - FOffsetX) * FInvZoomFactorX);
    const int32_t BY = RoundI((CY + FViewY - FOffsetY) * FInvZoomFactorY);
    if (AlongX) {
        FZoomX = Value;
        FZoomFactorX = Value / 100;
        FInvZoomFactorX = 100 / Value;
    }
    if (AlongY) {
        FZoomY = Value;
        FZoomFactorY = Value / 100;
        FInvZoomFactorY = 100 / Value;
    }
    int32_t MaxX, MaxY;
    GetMaxViewXY(MaxX, MaxY);
    if (AlongX) FViewX = std::max(0, std::min(TruncI(BX * Value / 100 - CX), MaxX));
    if (AlongY) FViewY = std::max(0, std::min(TruncI(BY * Value / 100 - CY), MaxY));
}

void TIEImageView::SetZoom(double Value) {
    // Zero, negative and NaN zooms are rejected, and so is the current zoom on both axes.
    if (!(Value > 0) || (Value == FZoomX && Value == FZoomY)) return;
    StartDelayZoom(FZoomX, FZoomY);
    // Painting is held while the zoom and the update pass rebuild the layout; one RepaintNow then
    // draws the result.
    LockPaint();
    ZoomAboutCenter(Value);
    Update();
    UpdateVisibleArea();
    UpdateZoomTables();
    UnlockPaintNoUpdate();
    RepaintNow();
    ViewChange(1);
}

void TIEImageView::SetZoomX(double Value) {
    if (!(Value > 0) || Value == FZoomX) return;
    // Passing 100 for the other axis makes the delayed filter depend on this axis only.
    StartDelayZoom(FZoomX, 100);
    LockPaint();
    ZoomXAboutCenter(Value);
    Update();
    UpdateVisibleArea();
    UpdateZoomTables();
    UnlockPaintNoUpdate();
    RepaintNow();
    ViewChange(1);
}

void TIEImageView::SetZoomY(double Value) {
    if (!(Value > 0) || Value == FZoomY) return;
    StartDelayZoom(100, FZoomY);
    LockPaint();
    ZoomYAboutCenter(Value);
    Update();
    UpdateVisibleArea();
    UpdateZoomTables();
    UnlockPaintNoUpdate();
    RepaintNow();
    ViewChange(1);
}

void TIEImageView::ZoomAt(int32_t X, int32_t Y, double Value, bool Centre) {
    // The outer paint lock spans SetZoom and ScrollTo; UnlockPaint ends it with one update pass.
    LockPaint();
    // The image point under (X, Y) is taken before the zoom changes.
    const int32_t BX = XScr2Bmp(X), BY = YScr2Bmp(Y);
    SetZoom(Value);
    const double F = Value / 100;
    int32_t NX, NY;
    // With Centre, that point goes to the middle of the draw area; otherwise it stays under (X,
    // Y). BX = 100, a zoom of 200 and X = 50 give NX = 200 - 50 + 2 = 152.
    if (Centre) {
        NX = TruncI(BX * F - GetDrawWidth() / 2);
        NY = TruncI(BY * F - GetDrawHeight() / 2);
    } else {
        NX = TruncI(BX * F - X + F);
        NY = TruncI(BY * F - Y + F);
    }
    ScrollTo(NX, NY);
    UnlockPaint();
    UpdateVisibleArea();
    UpdateZoomTables();
    ViewChange(1);
}

// ---- start-up -------------------------------------------------------------------------------

namespace {
// The cursor resources of the views, registered under 1778 onwards in this order.
const char* const CursorNames[] = {"ZOOMMENO", "ZOOMPIU", "CROCE",   "GOMMA",   "MANO",    "PENNA",   "CROCE1",
                                   "CROCE3",   "MOVE2",   "MOVEY",   "MOVE1",   "MOVEX",   "MOVE",    "CROCE3+",
                                   "CROCE3-",  "CROCE2",  "CROCE2+", "CROCE2-", "CROCE2-", "1795",    "1796",
                                   "1797",     "1798",    "1799",    "1800",    "1801",    "1802",    "1803",
                                   "1803",     "1805",    "1806",    "1807",    "1808"};
// The table and the loop below must both count 33 entries.
static_assert(sizeof(CursorNames) / sizeof(CursorNames[0]) == 33, "33 view cursors");

// Once per screen object: the cursors loaded stay for the process.
void RegisterViewCursors() {
    // Holds the last screen object registered. A new screen object registers the cursors again,
    // and with no screen nothing is registered.
    static TAppScreen* Done = nullptr;
    if (!Screen || Done == Screen) return;
    Done = Screen;
    for (int I = 0; I < 33; ++I)
        if (HCURSOR H = LoadCursorFromResource(CursorNames[I])) Screen->SetCursors(1778 + I, H);
}
}  // namespace

namespace {
bool ScreenRead = false;

// The screen's resolution and depth (the depth chooses how the views copy to the window).
void ReadScreen() {
    // A window DC for no window is the DC of the whole screen.
    const gdi::TWindowDC Screen(/*Window=*/nullptr);
    HDC DC = Screen.Get();
    if (!DC) return;  // no screen yet: the first view made with one reads it
    ScreenDpiX = GetDeviceCaps(DC, LOGPIXELSX);
    ScreenDpiY = GetDeviceCaps(DC, LOGPIXELSY);
    IEScreenBitsPerPixel = GetDeviceCaps(DC, BITSPIXEL);
    // Set only after a successful read, so IEViewsReadScreenOnce tries again until a screen
    // exists.
    ScreenRead = true;
}
}  // namespace

void IEViewsStartup() {
    // Views default to 300 dpi, while the screen's own resolution is read into ScreenDpiX and
    // ScreenDpiY.
    DefaultDpiX = 300;
    DefaultDpiY = 300;
    ReadScreen();
    RegisterViewCursors();
}

void IEViewsReadScreenOnce() {
    if (!ScreenRead) ReadScreen();
}

// Clearing the flag makes the next IEViewsReadScreenOnce read the screen again.
void IEViewsShutdown() { ScreenRead = false; }

// ---- class tables ------------------------------------------------------------------------------

namespace {
// A property setter takes the object, the form value and the reader that decodes it.
template <class C>
using TSetter = std::function<void(C&, const TFormValue&, TFormReader&)>;
}

TClassInfo& TIEView::StaticClassInfo() {
    // TIEView is registered with no create function, and TIEImageView's table names this one as
    // its base. The static table is built once, on the first call.
    static TClassInfo CI("TIEView", &TCustomControl::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        using S = TSetter<TIEView>;
        C.Define<TIEView>("Background", S([](TIEView& O, const TFormValue& V, TFormReader& R) {
                              O.SetBackground(ControlProps::ReadColor(R, V));
                          }));
        C.Define<TIEView>("BorderStyle", S([](TIEView& O, const TFormValue& V, TFormReader& R) {
                              O.SetBorderStyle(R.Enum<TBorderStyle>(V, {"bsNone", "bsSingle"}));
                          }));
        C.Define<TIEView>("OnMouseEnter", S([](TIEView& O, const TFormValue& V, TFormReader& R) {
                              O.OnMouseEnter = R.Method<TNotifyEvent>(V);
                          }));
        C.Define<TIEView>("OnMouseLeave", S([](TIEView& O, const TFormValue& V, TFormReader& R) {
                              O.OnMouseLeave = R.Method<TNotifyEvent>(V);
                          }));
    });
    return CI;
}

TClassInfo& TIEImageView::StaticClassInfo() {
    static TClassInfo CI(
        "TIEImageView", &TIEView::StaticClassInfo(), CreateComponentOf<TIEImageView>, [](TClassInfo& C) {
            using S = TSetter<TIEImageView>;
            // Defines a boolean property through a setter. Captureless lambdas convert to the
            // function pointer it takes.
            auto Bool = [&C](const char* Name, void (*Set)(TIEImageView&, bool)) {
                C.Define<TIEImageView>(Name, S([Set](TIEImageView& O, const TFormValue& V, TFormReader& R) {
                                           Set(O, R.Bool(V));
                                       }));
            };
            // Properties with setters, such as AutoFit and Center, go through them. AutoStretch,
            // AutoShrink, DoubleBuffer and DelayZoomFilter are plain fields, and assigning them
            // starts no update.
            Bool("AutoFit", [](TIEImageView& O, bool B) { O.SetAutoFit(B); });
            Bool("AutoStretch", [](TIEImageView& O, bool B) { O.AutoStretch = B; });
            Bool("AutoShrink", [](TIEImageView& O, bool B) { O.AutoShrink = B; });
            Bool("EnableAlphaChannel", [](TIEImageView& O, bool B) { O.SetEnableAlphaChannel(B); });
            Bool("Center", [](TIEImageView& O, bool B) { O.SetCenter(B); });
            Bool("DoubleBuffer", [](TIEImageView& O, bool B) { O.DoubleBuffer = B; });
            Bool("DelayZoomFilter", [](TIEImageView& O, bool B) { O.DelayZoomFilter = B; });
            Bool("DrawVersion", [](TIEImageView& O, bool B) { O.SetDrawVersion(B); });
            Bool("LegacyBitmap", [](TIEImageView& O, bool B) { O.SetLegacyBitmap(B); });
            Bool("FlatScrollBars", [](TIEImageView& O, bool B) { O.SetFlatScrollBars(B); });
            C.Define<TIEImageView>("BackgroundStyle", S([](TIEImageView& O, const TFormValue& V, TFormReader& R) {
                                       O.SetBackgroundStyle(R.Enum<TIEBackgroundStyle>(
                                           V, {"iebsSolid", "iebsHorizontal", "iebsVertical", "iebsFDiagonal",
                                               "iebsBDiagonal", "iebsCross", "iebsDiagCross", "iebsChessboard",
                                               "iebsDiagonals", "iebsCropped", "iebsCropShadow", "iebsGradient"}));
                                   }));
            C.Define<TIEImageView>("WallPaperStyle", S([](TIEImageView& O, const TFormValue& V, TFormReader& R) {
                                       O.SetWallPaperStyle(
                                           R.Enum<TIEWallPaperStyle>(V, {"iewoNormal", "iewoStretch", "iewoTile"}));
                                   }));
            C.Define<TIEImageView>("ScrollBars", S([](TIEImageView& O, const TFormValue& V, TFormReader& R) {
                                       O.SetScrollBars(R.Enum<TScrollStyle>(
                                           V, {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}));
                                   }));
            C.Define<TIEImageView>("MouseInteract", S([](TIEImageView& O, const TFormValue& V, TFormReader& R) {
                                       O.SetMouseInteract(R.Set<TIEMouseInteractItem>(
                                           V, {"miZoom", "miScroll", "miSelect", "miSelectPolygon",
                                               "miSelectCircle", "miSelectZoom", "miSelectMagicWand",
                                               "miSelectLasso", "miMoveLayers", "miResizeLayers"}));
                                   }));
            C.Define<TIEImageView>("SelectionOptions", S([](TIEImageView& O, const TFormValue& V, TFormReader& R) {
                                       O.SetSelectionOptions(R.Set<TIESelectionOption>(
                                           V, {"iesoAnimated", "iesoSizeable", "iesoMoveable", "iesoFilled",
                                               "iesoCutBorders", "iesoMarkOuter", "iesoCanScroll",
                                               "iesoSelectTranspLayers"}));
                                   }));
            C.Define<TIEImageView>("SelectionBase", S([](TIEImageView& O, const TFormValue& V, TFormReader& R) {
                                       O.SelectionBase =
                                           R.Enum<TIESelectionBase>(V, {"iesbClientArea", "iesbBitmap"});
                                   }));
            C.Define<TIEImageView>("ZoomFilter", S([](TIEImageView& O, const TFormValue& V, TFormReader& R) {
                                       // The name's position in the list becomes the
                                       // TResampleFilter value, so the list must keep the order of
                                       // the enumeration.
                                       O.SetZoomFilter(static_cast<TResampleFilter>(R.EnumIndex(
                                           V, {"rfNone", "rfTriangle", "rfHermite", "rfBell", "rfBSpline",
                                               "rfLanczos3", "rfMitchell", "rfNearest", "rfLinear",
                                               "rfFastLinear", "rfBilinear", "rfBicubic", "rfProjectBW",
                                               "rfProjectWB"})));
                                   }));
            // A form file's version of the library is accepted and ignored.
            C.Define<TIEImageView>("IELibVersion", S([](TIEImageView&, const TFormValue&, TFormReader&) {}));
            C.Define<TIEImageView>("Cursor", S([](TIEImageView& O, const TFormValue& V, TFormReader& R) {
                                       O.SetCursor(static_cast<TCursor>(ControlProps::ReadCursor(R, V)));
                                   }));
            // Defines a TNotifyEvent property through a pointer to the member it sets.
            auto Event = [&C](const char* Name, TNotifyEvent TIEImageView::*Field) {
                C.Define<TIEImageView>(Name, S([Field](TIEImageView& O, const TFormValue& V, TFormReader& R) {
                                           O.*Field = R.Method<TNotifyEvent>(V);
                                       }));
            };
            Event("OnImageChange", &TIEImageView::OnImageChange);
            Event("OnPaint", &TIEImageView::OnPaint);
            Event("OnSelectionChange", &TIEImageView::OnSelectionChange);
            Event("OnSelectionChanging", &TIEImageView::OnSelectionChanging);
            Event("OnFinishWork", &TIEImageView::OnFinishWork);
            // OnViewChange and OnProgress have their own event types, so each is defined on its
            // own.
            C.Define<TIEImageView>("OnViewChange", S([](TIEImageView& O, const TFormValue& V, TFormReader& R) {
                                       O.OnViewChange = R.Method<TViewChangeEvent>(V);
                                   }));
            C.Define<TIEImageView>("OnProgress", S([](TIEImageView& O, const TFormValue& V, TFormReader& R) {
                                       O.OnProgress = R.Method<TIEViewProgressEvent>(V);
                                   }));
        });
    return CI;
}

void RegisterImageViews() {
    RegisterClasses({&TIEImageView::StaticClassInfo()});
    // The previews dialog hook is set here, at class registration.
    IEPreviewsDialog = IEShowPreviewsDialog;
}
