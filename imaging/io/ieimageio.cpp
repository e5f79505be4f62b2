#include "imaging/io/ieimageio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/iesupport.h"
#include "imaging/bitmaps/ieutils.h"
#include "imaging/io/iegif.h"
#include "imaging/io/ieioutil.h"
#include "imaging/io/ieiothread.h"
#include "imaging/io/ierawpixels.h"
#include "imaging/processing/resample.h"
#include "platform/classlib/extctrls.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/process.h"
#include "platform/win/winuser.h"
#include "platform/rtl/scope.h"

using namespace ieio;

namespace {

// The component's own reasons for an abort (the filters give theirs).
constexpr std::string_view kNoTarget = "no bitmap to load into or save from";
constexpr std::string_view kOutOfMemory = "not enough memory for the image";
constexpr std::string_view kNoReader = "no reader for this format";
constexpr std::string_view kNoWriter = "no writer for this format";
constexpr std::string_view kCannotOpen = "the file cannot be opened";
constexpr std::string_view kCannotCreate = "the file cannot be created";
constexpr std::string_view kUnknownExtension = "unknown file extension";
constexpr std::string_view kUnknownFormat = "unknown format";
constexpr std::string_view kReaderFailed = "the format's reader raised an error";

TColor TRGBToColor(TRGB c) { return static_cast<TColor>(c.r | (c.g << 8) | (c.b << 16)); }
TRGB ColorToTRGB(TColor c) {
    const auto v = static_cast<uint32_t>(c);
    return TRGB{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// The registry's row of a built-in format, or nullptr.
const TIEFileFormatEntry* Builtin(TIOFormatCode f) {
    const TIEFileFormatEntry* e = FindFormatByType(f);
    return e != nullptr && e->InternalFormat ? e : nullptr;
}

// Formats whose loads tell an attached view the resolution; icons, cursors
// and Targa pictures only when loaded from a file.
bool LoadSetsViewDpi(TIOFormatCode f, bool FromFile) {
    if (f == ioICO || f == ioCUR || f == ioTGA) return FromFile;
    return f != ioWBMP && f != ioPXM && f != ioGIF;
}

TIOFormatCode SaveFormatByExtension(const std::string& FileName) {
    std::string e = LowerCase(ExtractFileExt(FileName));
    static const struct {
        const char* ext;
        TIOFormatCode code;
    } table[] = {
        {".jpg", ioJPEG}, {".jpeg", ioJPEG}, {".jpe", ioJPEG}, {".jif", ioJPEG}, {".jp2", ioJP2},
        {".j2k", ioJ2K},  {".jpc", ioJ2K},   {".j2c", ioJ2K},  {".pcx", ioPCX},  {".dcx", ioDCX},
        {".gif", ioGIF},  {".tif", ioTIFF},  {".tiff", ioTIFF}, {".fax", ioTIFF}, {".g3f", ioTIFF},
        {".g3n", ioTIFF}, {".png", ioPNG},   {".bmp", ioBMP},  {".dib", ioBMP},  {".rle", ioBMP},
        {".tga", ioTGA},  {".targa", ioTGA}, {".vda", ioTGA},  {".icb", ioTGA},  {".vst", ioTGA},
        {".win", ioTGA},  {".pxm", ioPXM},   {".pbm", ioPXM},  {".pgm", ioPXM},  {".ppm", ioPXM},
        {".ico", ioICO},  {".wbmp", ioWBMP}, {".ps", ioPS},    {".eps", ioPS},   {".pdf", ioPDF},
    };
    for (const auto& t : table)
        if (e == t.ext) return t.code;
    return 0;
}

}  // namespace

TIEImageIO::TIEImageIO(TComponent* AOwner) : TComponent(AOwner) {
    FOwnBitmap = std::make_unique<TIEBitmap>();
    FIEBitmap = FOwnBitmap.get();
    FIEBitmapOwned = true;
    Params = std::make_unique<TIOParamsVals>(this);
    TWainParams = std::make_unique<TIETWainParams>(this, false);
}

TIEImageIO::~TIEImageIO() {
    WaitThreads(false);
    CloseVideoFile();
    CloseAVIFile();
    FDShow.reset();
    RemoveViewCallback();
}

// ---- Attachment ------------------------------------------------------------------------

void TIEImageIO::RemoveViewCallback() {
    if (FAttachedView && FViewCallback >= 0) FAttachedView->RemoveBitmapChangeCallback(FViewCallback);
    FViewCallback = -1;
}

void TIEImageIO::NewOwnTarget() {
    FOwnBitmap = std::make_unique<TIEBitmap>();
    FIEBitmap = FOwnBitmap.get();
    FIEBitmapOwned = true;
    FIEBitmap->BWConversion = BWConversion;
}

void TIEImageIO::ForgetTImage() {
    if (FAttachedTImage) FAttachedTImage->RemoveFreeNotification(this);
    FAttachedTImage = nullptr;
}

void TIEImageIO::ReadViewBitmaps() {
    // The view's TIEBitmap first: asking for its TBitmap would move its pixels there.
    if (TIEBitmap* ie = FAttachedView->GetIEBitmap()) {
        FBitmap = nullptr;
        FOwnBitmap.reset();
        FIEBitmapOwned = false;
        FIEBitmap = ie;
        return;
    }
    FBitmap = FAttachedView->GetBitmap();
    if (!FIEBitmapOwned || !FOwnBitmap) NewOwnTarget();
    if (FBitmap)
        FIEBitmap->WrapTBitmap(FBitmap, /*Reread=*/true);
    else
        FIEBitmap->FreeImage(true);
}

void TIEImageIO::SetAttachedIEView(TIEAttachedView* View) {
    RemoveViewCallback();
    FAttachedView = View;
    if (!View) {
        FBitmap = nullptr;
        NewOwnTarget();
        return;
    }
    FOwnBitmap.reset();
    FIEBitmapOwned = false;
    FIEBitmap = nullptr;
    ReadViewBitmaps();
    ForgetTImage();
    FViewCallback = View->AddBitmapChangeCallback([this](bool Destroying) { ViewBitmapChanged(Destroying); }, this);
}

void TIEImageIO::ViewBitmapChanged(bool Destroying) {
    if (!FAttachedView) return;
    if (Destroying) {
        // The view's bitmaps go with it: the component falls back to a target of its own
        // rather than keep pointers into a dead view.
        FAttachedView = nullptr;
        FViewCallback = -1;
        FBitmap = nullptr;
        NewOwnTarget();
        return;
    }
    ReadViewBitmaps();
    Params->SetDpiX(FAttachedView->DpiX());
    Params->SetDpiY(FAttachedView->DpiY());
}

void TIEImageIO::SetAttachedTImage(TImage* Image) {
    RemoveViewCallback();
    if (Image) {
        FAttachedView = nullptr;
        if (FAttachedTImage != Image) ForgetTImage();
        FBitmap = &Image->Picture().Bitmap();
        if (!FIEBitmapOwned || !FOwnBitmap) NewOwnTarget();
        FIEBitmap->WrapTBitmap(FBitmap, /*Reread=*/true);
        FAttachedTImage = Image;
        Image->FreeNotification(this);
        return;
    }
    ForgetTImage();
    // The picture's bitmap is not the component's: the wrapper only lets go of it.
    FBitmap = nullptr;
    if (FIEBitmapOwned && FOwnBitmap) FOwnBitmap->FreeImage(true);
}

void TIEImageIO::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent != nullptr && AComponent == static_cast<TComponent*>(FAttachedTImage)) {
        FAttachedTImage = nullptr;  // it is going: no free notification to remove
        FBitmap = nullptr;
        if (FIEBitmapOwned && FOwnBitmap) FOwnBitmap->FreeImage(true);
    }
}

void TIEImageIO::SetTargetBitmap(TIEBitmap* Bitmap) {
    FBitmap = nullptr;
    FOwnBitmap.reset();
    FIEBitmapOwned = false;
    FIEBitmap = Bitmap;
}

void TIEImageIO::SetAttachedBitmap(TIEBitmap* Bitmap) {
    // Checked before the view's callback goes: a view that stays attached keeps it.
    if (!Bitmap && (FAttachedView || FAttachedTImage)) return;
    RemoveViewCallback();
    SetTargetBitmap(Bitmap);
    if (Bitmap) {
        FAttachedView = nullptr;
        ForgetTImage();
    }
}

TBitmap* TIEImageIO::GetBitmap() {
    if (FIEBitmap && FIEBitmap->Location() == ieTBitmap) return FIEBitmap->GetWndBitmap();
    return FBitmap;
}

TColor TIEImageIO::GetBackground() const { return FAttachedView ? FAttachedView->Background() : FBackground; }

void TIEImageIO::SetBackground(TColor Value) {
    if (!FAttachedView)
        FBackground = Value;
    else if (ChangeBackground && !FAttachedView->IsThumbnailView())
        FAttachedView->SetBackground(Value);
}

// ---- Asynchronous mode ----------------------------------------------------------------

thread_local int TIEImageIO::FSyncDepth = 0;

void TIEImageIO::AddAsyncThread(TIEIOThread* T) {
    std::lock_guard<std::mutex> g(FAsyncLock);
    FAsyncThreads.push_back({T, 0});
}

void TIEImageIO::SetAsyncThreadId(TIEIOThread* T, DWORD Id) {
    std::lock_guard<std::mutex> g(FAsyncLock);
    for (TAsyncEntry& e : FAsyncThreads)
        if (e.Thread == T) e.Id = Id;
}

void TIEImageIO::RemoveAsyncThread(TIEIOThread* T) {
    std::lock_guard<std::mutex> g(FAsyncLock);
    FAsyncThreads.erase(std::remove_if(FAsyncThreads.begin(), FAsyncThreads.end(),
                                       [T](const TAsyncEntry& e) { return e.Thread == T; }),
                        FAsyncThreads.end());
    FAsyncEnded.notify_all();
}

bool TIEImageIO::IsInsideAsyncThreads() {
    const DWORD me = GetCurrentThreadId();
    std::lock_guard<std::mutex> g(FAsyncLock);
    return std::any_of(FAsyncThreads.begin(), FAsyncThreads.end(), [me](const TAsyncEntry& e) { return e.Id == me; });
}

void TIEImageIO::WaitThreads(bool SetAborting) {
    std::unique_lock<std::mutex> g(FAsyncLock);
    if (SetAborting) Aborting = true;
    FAsyncEnded.wait(g, [this] { return FAsyncThreads.empty(); });
}

bool TIEImageIO::AsyncApplies() {
    return AsyncMode && !FIEBitmapOwned && FSyncDepth == 0 && !IsInsideAsyncThreads();
}

bool TIEImageIO::StartAsyncURL(const std::string& URL) {
    if (!AsyncApplies()) return false;
    new TIEIOThread(TIEIOThread::URLTag{}, this, &TIEImageIO::LoadFromURL, URL);
    return true;
}

void TIEImageIO::TellViewDpi() {
    if (!FAttachedView) return;
    if (IsInsideAsyncThreads()) {
        FPendingDpiX = Params->DpiX;
        FPendingDpiY = Params->DpiY;
    } else {
        FAttachedView->SetDpi(Params->DpiX, Params->DpiY);
    }
}

void TIEImageIO::SetBWConversion(TIEBWConversion Value) {
    BWConversion = Value;
    if (FIEBitmap) FIEBitmap->BWConversion = Value;
}

TIEProgressRecord TIEImageIO::MakeProgress(bool Silent) {
    TIEProgressRecord p;
    if (!Silent) p.OnProgress = [this](TObject* Sender, int Percent) { DoProgress(Sender, Percent); };
    p.Sender = this;
    p.Aborting = &Aborting;
    p.AbortReason = &AbortReason;
    p.MaxPixels = MaxPicturePixels;
    return p;
}

// Why a load ends whose reader raised, from inside its catch: no load raises for bad image
// data, so whatever a reader lets escape (a size no memory holds, a row too long for the
// bitmap) ends the load with the abort flag and this reason.
std::string ieio::EscapedReason() {
    try {
        throw;
    } catch (const EIETempFileRefused& E) {
        return E.Message;
    } catch (const std::bad_alloc&) {
        return std::string(kOutOfMemory);
    } catch (const std::length_error&) {
        return std::string(kOutOfMemory);
    } catch (const EOutOfMemory&) {
        return std::string(kOutOfMemory);
    } catch (const std::exception& E) {
        return std::string(kReaderFailed) + ": " + E.what();
    } catch (...) {
        return std::string(kReaderFailed);
    }
}

void TIEImageIO::StartOperation() {
    AbortReason.Clear();
    Aborting = false;
}

void TIEImageIO::Refuse(std::string_view Why) {
    AbortReason.Clear();
    AbortReason.Set(Why);
    Aborting = true;
}

void TIEImageIO::Fail(std::string_view Why) {
    AbortReason.Set(Why);
    Aborting = true;
}

void TIEImageIO::CallAcquireBitmap(TIEBitmap* ABitmap, bool& Handled) {
    if (OnAcquireBitmap) OnAcquireBitmap(this, ABitmap, Handled);
}

void TIEImageIO::DoAcquireBitmap(TIEBitmap* ABitmap, TIOParamsVals*& AParams) {
    if (!ABitmap || !MakeConsistentBitmap()) return;
    bool handled = false;
    CallAcquireBitmap(ABitmap, handled);
    if (handled) return;
    AParams = Params.get();
    FIEBitmap->Assign(ABitmap);
    if (AutoAdjustDPI) AdjustDPI();
    Update();
}

TIEWia* TIEImageIO::GetWIA() {
    if (!FWia) FWia = std::make_unique<TIEWia>(this);
    return FWia.get();
}

void TIEImageIO::DoProgress(TObject* Sender, int Percent) {
    // Without a handler of its own the component reports nothing, to a view either.
    if (!OnProgress) return;
    if (FAttachedView && IsInsideAsyncThreads()) {
        if (HWND w = FAttachedView->IOWindow()) {
            PostMessageW(w, IEIO_PROGRESS, static_cast<WPARAM>(Percent), 0);
            return;
        }
    }
    OnProgress(Sender, Percent);
}

void TIEImageIO::DoFinishWork() {
    DoProgress(this, 100);
    if (!OnFinishWork) return;
    if (FAttachedView && IsInsideAsyncThreads()) {
        if (HWND w = FAttachedView->IOWindow()) {
            PostMessageW(w, IEIO_FINWORK, 0, 0);
            return;
        }
    }
    OnFinishWork(this);
}

bool TIEImageIO::MakeConsistentBitmap(std::initializer_list<TIEPixelFormat> Allowed) {
    if (FIEBitmap == nullptr) return false;
    // The windowing bitmap may have been resized or redrawn outside.
    if (FBitmap) FIEBitmap->WrapTBitmap(FBitmap, /*Reread=*/false);
    if (Allowed.size() == 0) return true;
    return std::find(Allowed.begin(), Allowed.end(), FIEBitmap->PixelFormat()) != Allowed.end();
}

TIEPreviewsDialogFunc IEPreviewsDialog = nullptr;

void TIEImageIO::SetPreviewFont(TFont* Value) {
    if (Value) FPreviewFont->Assign(*Value);
}

bool TIEImageIO::DoPreviews(uint16_t Pages) {
    bool Handled = false;
    if (OnDoPreviews) OnDoPreviews(this, Handled);
    if (Handled) return true;
    bool Result = false;
    if (MakeConsistentBitmap()) {
        if (FIEBitmap->PixelFormat() != ie1g && FIEBitmap->PixelFormat() != ieRGB24)
            FIEBitmap->SetPixelFormat(ieRGB24);
        // Without the views' start-up no dialog can be shown.
        if (IEPreviewsDialog) Result = IEPreviewsDialog(this, Pages);
    }
    Update();
    return Result;
}

void TIEImageIO::Update() {
    // A windowing-library bitmap holds no alpha channel.
    if (FBitmap && FIEBitmap) FIEBitmap->RemoveAlphaChannel();
    if (FAttachedView) {
        if (!IsInsideAsyncThreads()) {
            FAttachedView->Update();
            FAttachedView->ImageChange();
        } else {
            // A worker touches no view: the view's own thread takes the resolution,
            // ImageChange and the repaint from the message.
            if (HWND w = FAttachedView->IOWindow())
                PostMessageW(w, IEIO_UPDATE, static_cast<WPARAM>(std::max(0, FPendingDpiX)),
                             static_cast<LPARAM>(std::max(0, FPendingDpiY)));
            FPendingDpiX = FPendingDpiY = 0;
        }
    } else if (FBitmap && FAttachedTImage) {
        // The picture changed under the TImage: it repaints (and sizes itself) as after a load.
        TPicture& p = FAttachedTImage->Picture();
        if (p.OnChange) p.OnChange(&p);
    }
}

void TIEImageIO::ApplyDefaultDpi() {
    if (Params->DpiX < 2) Params->SetDpiX(DefaultDpiX);
    if (Params->DpiY < 2) Params->SetDpiY(DefaultDpiY);
}

void TIEImageIO::AdjustDPI() {
    TIEBitmap* b = FIEBitmap;
    if (!b || b->IsEmpty()) return;
    const int32_t dx = Params->DpiX, dy = Params->DpiY;
    if (dx == dy || dx <= 0 || dy <= 0) return;
    // The resolutions come from the file: the size they make is checked before it is allocated.
    double nw = b->Width(), nh = b->Height();
    if (nh < nw)
        nh = std::trunc(nh / dy * dx);
    else
        nw = std::trunc(nw / dx * dy);
    // Nothing in the file bounds the stretch: past MaxPicturePixels (or the picture's own
    // size, when that is larger already) it is refused.
    const double most = std::max(static_cast<double>(MaxPicturePixels), static_cast<double>(b->Width()) * b->Height());
    if (nw > static_cast<double>(kMaxPictureSide) || nh > static_cast<double>(kMaxPictureSide) || nw * nh > most) {
        Fail("resolutions of " + std::to_string(dx) + " x " + std::to_string(dy) + " dpi: " +
             SizeFaultText("", static_cast<int64_t>(nw), static_cast<int64_t>(nh), TSizeFault::PastLimit, {},
                           static_cast<int64_t>(most))
                 .substr(2));
        return;
    }
    const auto w = static_cast<int32_t>(nw), h = static_cast<int32_t>(nh);
    if (b->Height() < b->Width())
        Params->DpiY = dx;
    else
        Params->DpiX = dy;
    if (w < 1 || h < 1) return;
    std::unique_ptr<TIEBitmap> alpha;
    if (b->HasAlphaChannel()) {
        alpha = std::make_unique<TIEBitmap>();
        alpha->Assign(b->AlphaChannel());
        b->RemoveAlphaChannel();
    }
    TIEBitmap out;
    out.MaxFileSize = b->MaxFileSize;
    if (FilteredAdjustDPI) {
        if (b->PixelFormat() != ieRGB24) b->ConvertTo(ieRGB24);
        out.Allocate(w, h, ieRGB24);
        ResampleRGB24(b, &out, rfFastLinear);
    } else {
        out.Allocate(w, h, b->PixelFormat());
        ResampleNearest(b, &out);
    }
    b->AssignImage(&out);
    if (alpha) {
        TIEBitmap a;
        a.Allocate(w, h, ie8g);
        ResampleNearest(alpha.get(), &a);
        b->AlphaChannel()->AssignImage(&a);
        b->AlphaChannel()->Full = false;
    }
}

void TIEImageIO::PrepareLoad() {
    Params->ResetInfo();
    FIEBitmap->RemoveAlphaChannel();
}

void TIEImageIO::AfterLoad(TIOFormatCode Format) {
    ApplyDefaultDpi();
    if (AutoAdjustDPI && Format != ioWBMP) AdjustDPI();
    Params->FileType = Format;
    if (LoadSetsViewDpi(Format, FLoadingFromFile)) TellViewDpi();
    Update();
}

// ---- Stream bodies ---------------------------------------------------------------------

void TIEImageIO::LoadStreamBody(TIOFormatCode Format, TStream& S) {
    if (!MakeConsistentBitmap()) {
        Fail(kNoTarget);
        return;
    }
    try {
        LoadStreamFilter(Format, S);
    } catch (...) {
        Fail(EscapedReason());
    }
}

void TIEImageIO::LoadStreamFilter(TIOFormatCode Format, TStream& S) {
    TIEProgressRecord pr = MakeProgress();
    if (Format == ioBMPRAW) {
        // The caller's allocation is the layout: only the metadata goes.
        Params->ResetInfo();
        FIEBitmap->RemoveAlphaChannel();
        ReadRawPixelStream(S, FIEBitmap, *Params, pr);
        Params->FileType = ioBMPRAW;
        Update();
        return;
    }
    const TIEFileFormatEntry* e = Builtin(Format);
    if (e == nullptr || e->Read == nullptr) {
        Fail(kNoReader);
        return;
    }
    PrepareLoad();
    if (!e->Read(*this, S, FIEBitmap, /*Preview=*/false, pr)) return;
    AfterLoad(Format);
    if (Format == ioPNG) SetBackground(TRGBToColor(Params->PNGBackground));
}

int32_t TIEImageIO::LoadFromStreamGIF(TStream& S) {
    if (StartAsync(&TIEImageIO::LoadFromStreamGIF, S)) return -1;
    StartOperation();
    int32_t count = 0;
    rtl::TScopeExit FinishWork([&] { DoFinishWork(); });
    try {
        if (!MakeConsistentBitmap()) {
            Fail(kNoTarget);
            return 0;
        }
        PrepareLoad();
        const int64_t P = S.Position();
        const int32_t N = Params->GIFImageIndex;
        TIEBitmap comp;
        comp.SetLocation(ieMemory);
        comp.MaxFileSize = FIEBitmap->MaxFileSize;
        int D = 0;
        int32_t px = 0, py = 0, pw = 0, ph = 0;
        std::unique_ptr<TIEBitmap> saved;  // the composition before a "restore to previous" frame
        TIEProgressRecord real = MakeProgress(), silent = MakeProgress(true);
        for (int32_t i = 0;; ++i) {
            S.Seek(P, soBeginning);
            Params->SetImageIndex(i);
            TIEBitmap F;
            F.SetLocation(ieMemory);
            // The frame and the composition may go to temporary files: under the target's ceiling.
            F.MaxFileSize = FIEBitmap->MaxFileSize;
            ReadGIFStream(S, &F, count, /*NoAlpha=*/false, /*Preview=*/false, N < 1 ? real : silent, *Params);
            const TIEPixelFormat fpf = F.PixelFormat();
            ApplyDefaultDpi();
            int32_t sw = std::max(Params->GIFWinWidth, F.Width()), sh = std::max(Params->GIFWinHeight, F.Height());
            // The logical screen comes from the file: a screen no data could fill is cut to the frame.
            if (!PlausibleSize(sw, sh, S.Size() - P, 4096)) {
                sw = std::min<int32_t>(sw, F.Width() + std::max(0, Params->GIFXPos));
                sh = std::min<int32_t>(sh, F.Height() + std::max(0, Params->GIFYPos));
                if (!PlausibleSize(sw, sh, S.Size() - P, 4096)) Fail("GIF: logical screen larger than the data");
            }
            TIEBitmap* result = &F;
            if (count > 1 && !Aborting && !F.IsEmpty()) {
                const TColor bg = TRGBToColor(Params->GIFBackground);
                if (D == 2 && pw > 0 && ph > 0) {
                    comp.FillRect(px, py, px + pw - 1, py + ph - 1, bg);
                    comp.AlphaChannel()->FillRect(px, py, px + pw - 1, py + ph - 1, 0);
                } else if (D == 3 && saved) {
                    comp.Assign(saved.get());
                }
                if (comp.IsEmpty()) {
                    comp.Allocate(sw, sh, ieRGB24);
                    comp.Fill(bg);
                    comp.AlphaChannel()->Fill(0);
                }
                if (comp.PixelFormat() != ieRGB24) comp.ConvertTo(ieRGB24);
                if (comp.Width() < sw || comp.Height() < sh)
                    comp.Resize(std::max(comp.Width(), sw), std::max(comp.Height(), sh), bg, 255, 0, 0);
                if (Params->GIFDisposal == 3) {
                    saved = std::make_unique<TIEBitmap>();
                    saved->SetLocation(ieMemory);
                    saved->MaxFileSize = FIEBitmap->MaxFileSize;
                    saved->Assign(&comp);
                }
                const int32_t x = Params->GIFXPos, y = Params->GIFYPos;
                if (!F.RenderToTIEBitmapEx(&comp, /*Tables=*/nullptr, /*ClipRect=*/nullptr, x, y, F.Width(),
                                           F.Height(), 0, 0, F.Width(), F.Height(), /*EnableAlpha=*/true,
                                           /*RowCopy=*/false, 255, rfNone, ieBlendNormal)) {
                    // A composition without its frame is not the picture.
                    Fail("GIF: frame " + std::to_string(i + 1) + " could not be drawn onto the animation");
                    break;
                }
                if (F.HasAlphaChannel())
                    F.MergeAlphaRectTo(&comp, 0, 0, x, y, F.Width(), F.Height());
                else
                    comp.AlphaChannel()->FillRect(x, y, x + F.Width() - 1, y + F.Height() - 1, 255);
                comp.AlphaChannel()->Full = false;
                px = x;
                py = y;
                pw = F.Width();
                ph = F.Height();
                D = Params->GIFDisposal;
                result = &comp;
                Params->GIFDisposal = 2;
                Params->GIFXPos = 0;
                Params->GIFYPos = 0;
            }
            // A first frame cut short keeps what was decoded of it.
            const bool Keep = !Aborting || (i == 0 && !F.IsEmpty());
            if (count > 0 && Keep) {
                FIEBitmap->Assign(result);
                if (result == &comp && (fpf == ie1g || fpf == ieRGB24) && FIEBitmap->PixelFormat() != fpf)
                    FIEBitmap->ConvertTo(fpf);
                Params->Width = FIEBitmap->Width();
                Params->Height = FIEBitmap->Height();
                DoProgress(this, static_cast<int>(Trunc(i * (100.0 / count))));
            }
            if (Aborting) break;
            if (i >= N || i >= count - 1) break;
        }
        if (count == 0) Fail("GIF: no image in the file");  // cut before its first
        Params->SetImageIndex(N);
        if (AutoAdjustDPI) AdjustDPI();
        SetBackground(TRGBToColor(Params->GIFTransparent ? Params->GIFTranspColor : Params->GIFBackground));
        Params->FileType = ioGIF;
        Params->FileName.clear();
        Update();
    } catch (...) {
        Fail(EscapedReason());
    }
    return count;
}

bool TIEImageIO::PrepareSave(bool) { return MakeConsistentBitmap(); }

void TIEImageIO::SaveStreamBody(TIOFormatCode Format, TStream& S) {
    const TIEFileFormatEntry* e = Builtin(Format);
    if (!PrepareSave(true)) {
        Fail(kNoTarget);
        return;
    }
    if (e == nullptr || e->Write == nullptr) {
        Fail(kNoWriter);
        return;
    }
    TIEProgressRecord pr = MakeProgress();
    e->Write(*this, S, FIEBitmap, pr, FSavingToFile);
}

// ---- Files -----------------------------------------------------------------------------

void TIEImageIO::WithFileRead(const std::string& FileName, const std::function<void(TStream&)>& Body) {
    Refuse(kCannotOpen);
    rtl::TScopeExit FinishWork([&] { DoFinishWork(); });
    TFileStream fs(FileName, fmOpenRead | fmShareDenyWrite);
    StartOperation();
    Body(fs);
}

void TIEImageIO::WithFileWrite(const std::string& FileName, const std::function<void(TStream&)>& Body) {
    Refuse(kCannotCreate);
    rtl::TScopeExit FinishWork([&] { DoFinishWork(); });
    TFileStream fs(FileName, fmCreate);
    StartOperation();
    Body(fs);
    Params->FileName = FileName;
}

// The per-format entry points below all run one of these four bodies.
void TIEImageIO::LoadFileAs(TIOFormatCode Format, const std::string& FileName, TIEIOThread::TFileProc Self) {
    if (StartAsync(Self, FileName)) return;
    WithFileRead(FileName, [&](TStream& s) {
        rtl::TSetForScope SetLoadingFromFile(FLoadingFromFile, true);
        LoadStreamBody(Format, s);
        Params->FileName = FileName;
    });
}

void TIEImageIO::LoadStreamAs(TIOFormatCode Format, TStream& S, TIEIOThread::TStreamProc Self) {
    if (StartAsync(Self, S)) return;
    StartOperation();
    rtl::TScopeExit FinishWork([&] { DoFinishWork(); });
    LoadStreamBody(Format, S);
    Params->FileName.clear();
}

void TIEImageIO::SaveFileAs(TIOFormatCode Format, const std::string& FileName, TIEIOThread::TFileProc Self) {
    if (StartAsync(Self, FileName)) return;
    WithFileWrite(FileName, [&](TStream& s) {
        rtl::TSetForScope SetSavingToFile(FSavingToFile, true);
        SaveStreamBody(Format, s);
    });
}

void TIEImageIO::SaveStreamAs(TIOFormatCode Format, TStream& S, TIEIOThread::TStreamProc Self) {
    if (StartAsync(Self, S)) return;
    StartOperation();
    rtl::TScopeExit FinishWork([&] { DoFinishWork(); });
    SaveStreamBody(Format, S);
}

void TIEImageIO::LoadFromFileBMP(const std::string& FileName) { LoadFileAs(ioBMP, FileName, &TIEImageIO::LoadFromFileBMP); }
void TIEImageIO::LoadFromStreamBMP(TStream& S) { LoadStreamAs(ioBMP, S, &TIEImageIO::LoadFromStreamBMP); }
void TIEImageIO::SaveToFileBMP(const std::string& FileName) { SaveFileAs(ioBMP, FileName, &TIEImageIO::SaveToFileBMP); }
void TIEImageIO::SaveToStreamBMP(TStream& S) { SaveStreamAs(ioBMP, S, &TIEImageIO::SaveToStreamBMP); }
void TIEImageIO::LoadFromStreamPNG(TStream& S) { LoadStreamAs(ioPNG, S, &TIEImageIO::LoadFromStreamPNG); }
void TIEImageIO::SaveToFilePNG(const std::string& FileName) { SaveFileAs(ioPNG, FileName, &TIEImageIO::SaveToFilePNG); }
void TIEImageIO::SaveToStreamPNG(TStream& S) { SaveStreamAs(ioPNG, S, &TIEImageIO::SaveToStreamPNG); }
void TIEImageIO::LoadFromFileJPEG(const std::string& FileName) { LoadFileAs(ioJPEG, FileName, &TIEImageIO::LoadFromFileJPEG); }
void TIEImageIO::LoadFromStreamJPEG(TStream& S) { LoadStreamAs(ioJPEG, S, &TIEImageIO::LoadFromStreamJPEG); }
void TIEImageIO::SaveToFileJPEG(const std::string& FileName) { SaveFileAs(ioJPEG, FileName, &TIEImageIO::SaveToFileJPEG); }
void TIEImageIO::SaveToStreamJPEG(TStream& S) { SaveStreamAs(ioJPEG, S, &TIEImageIO::SaveToStreamJPEG); }
void TIEImageIO::SaveToFileGIF(const std::string& FileName) { SaveFileAs(ioGIF, FileName, &TIEImageIO::SaveToFileGIF); }
void TIEImageIO::SaveToStreamGIF(TStream& S) { SaveStreamAs(ioGIF, S, &TIEImageIO::SaveToStreamGIF); }
void TIEImageIO::LoadFromFileTIFF(const std::string& FileName) { LoadFileAs(ioTIFF, FileName, &TIEImageIO::LoadFromFileTIFF); }
void TIEImageIO::LoadFromStreamTIFF(TStream& S) { LoadStreamAs(ioTIFF, S, &TIEImageIO::LoadFromStreamTIFF); }
void TIEImageIO::SaveToFileTIFF(const std::string& FileName) { SaveFileAs(ioTIFF, FileName, &TIEImageIO::SaveToFileTIFF); }
void TIEImageIO::SaveToStreamTIFF(TStream& S) { SaveStreamAs(ioTIFF, S, &TIEImageIO::SaveToStreamTIFF); }
void TIEImageIO::LoadFromFilePCX(const std::string& FileName) { LoadFileAs(ioPCX, FileName, &TIEImageIO::LoadFromFilePCX); }
void TIEImageIO::LoadFromStreamPCX(TStream& S) { LoadStreamAs(ioPCX, S, &TIEImageIO::LoadFromStreamPCX); }
void TIEImageIO::SaveToFilePCX(const std::string& FileName) { SaveFileAs(ioPCX, FileName, &TIEImageIO::SaveToFilePCX); }
void TIEImageIO::SaveToStreamPCX(TStream& S) { SaveStreamAs(ioPCX, S, &TIEImageIO::SaveToStreamPCX); }
void TIEImageIO::LoadFromFileDCX(const std::string& FileName) { LoadFileAs(ioDCX, FileName, &TIEImageIO::LoadFromFileDCX); }
void TIEImageIO::LoadFromStreamDCX(TStream& S) { LoadStreamAs(ioDCX, S, &TIEImageIO::LoadFromStreamDCX); }
void TIEImageIO::SaveToFileDCX(const std::string& FileName) { SaveFileAs(ioDCX, FileName, &TIEImageIO::SaveToFileDCX); }
void TIEImageIO::SaveToStreamDCX(TStream& S) { SaveStreamAs(ioDCX, S, &TIEImageIO::SaveToStreamDCX); }
void TIEImageIO::LoadFromFileICO(const std::string& FileName) { LoadFileAs(ioICO, FileName, &TIEImageIO::LoadFromFileICO); }
void TIEImageIO::LoadFromStreamICO(TStream& S) { LoadStreamAs(ioICO, S, &TIEImageIO::LoadFromStreamICO); }
void TIEImageIO::SaveToFileICO(const std::string& FileName) { SaveFileAs(ioICO, FileName, &TIEImageIO::SaveToFileICO); }
void TIEImageIO::SaveToStreamICO(TStream& S) { SaveStreamAs(ioICO, S, &TIEImageIO::SaveToStreamICO); }
void TIEImageIO::LoadFromFileCUR(const std::string& FileName) { LoadFileAs(ioCUR, FileName, &TIEImageIO::LoadFromFileCUR); }
void TIEImageIO::LoadFromStreamCUR(TStream& S) { LoadStreamAs(ioCUR, S, &TIEImageIO::LoadFromStreamCUR); }
void TIEImageIO::LoadFromFileJP2(const std::string& FileName) { LoadFileAs(ioJP2, FileName, &TIEImageIO::LoadFromFileJP2); }
void TIEImageIO::LoadFromStreamJP2(TStream& S) { LoadStreamAs(ioJP2, S, &TIEImageIO::LoadFromStreamJP2); }
void TIEImageIO::SaveToFileJP2(const std::string& FileName) { SaveFileAs(ioJP2, FileName, &TIEImageIO::SaveToFileJP2); }
void TIEImageIO::SaveToStreamJP2(TStream& S) { SaveStreamAs(ioJP2, S, &TIEImageIO::SaveToStreamJP2); }
void TIEImageIO::LoadFromFileJ2K(const std::string& FileName) { LoadFileAs(ioJ2K, FileName, &TIEImageIO::LoadFromFileJ2K); }
void TIEImageIO::LoadFromStreamJ2K(TStream& S) { LoadStreamAs(ioJ2K, S, &TIEImageIO::LoadFromStreamJ2K); }
void TIEImageIO::SaveToFileJ2K(const std::string& FileName) { SaveFileAs(ioJ2K, FileName, &TIEImageIO::SaveToFileJ2K); }
void TIEImageIO::SaveToStreamJ2K(TStream& S) { SaveStreamAs(ioJ2K, S, &TIEImageIO::SaveToStreamJ2K); }
void TIEImageIO::LoadFromFileRAW(const std::string& FileName) { LoadFileAs(ioRAW, FileName, &TIEImageIO::LoadFromFileRAW); }
void TIEImageIO::SaveToFilePS(const std::string& FileName) { SaveFileAs(ioPS, FileName, &TIEImageIO::SaveToFilePS); }
void TIEImageIO::SaveToStreamPS(TStream& S) { SaveStreamAs(ioPS, S, &TIEImageIO::SaveToStreamPS); }
void TIEImageIO::SaveToFilePDF(const std::string& FileName) { SaveFileAs(ioPDF, FileName, &TIEImageIO::SaveToFilePDF); }
void TIEImageIO::SaveToStreamPDF(TStream& S) { SaveStreamAs(ioPDF, S, &TIEImageIO::SaveToStreamPDF); }
void TIEImageIO::LoadFromFileTGA(const std::string& FileName) { LoadFileAs(ioTGA, FileName, &TIEImageIO::LoadFromFileTGA); }
void TIEImageIO::LoadFromStreamTGA(TStream& S) { LoadStreamAs(ioTGA, S, &TIEImageIO::LoadFromStreamTGA); }
void TIEImageIO::SaveToFileTGA(const std::string& FileName) { SaveFileAs(ioTGA, FileName, &TIEImageIO::SaveToFileTGA); }
void TIEImageIO::SaveToStreamTGA(TStream& S) { SaveStreamAs(ioTGA, S, &TIEImageIO::SaveToStreamTGA); }
void TIEImageIO::LoadFromFilePXM(const std::string& FileName) { LoadFileAs(ioPXM, FileName, &TIEImageIO::LoadFromFilePXM); }
void TIEImageIO::LoadFromStreamPXM(TStream& S) { LoadStreamAs(ioPXM, S, &TIEImageIO::LoadFromStreamPXM); }
void TIEImageIO::SaveToFilePXM(const std::string& FileName) { SaveFileAs(ioPXM, FileName, &TIEImageIO::SaveToFilePXM); }
void TIEImageIO::SaveToStreamPXM(TStream& S) { SaveStreamAs(ioPXM, S, &TIEImageIO::SaveToStreamPXM); }
void TIEImageIO::LoadFromFileWBMP(const std::string& FileName) { LoadFileAs(ioWBMP, FileName, &TIEImageIO::LoadFromFileWBMP); }
void TIEImageIO::LoadFromStreamWBMP(TStream& S) { LoadStreamAs(ioWBMP, S, &TIEImageIO::LoadFromStreamWBMP); }
void TIEImageIO::SaveToFileWBMP(const std::string& FileName) { SaveFileAs(ioWBMP, FileName, &TIEImageIO::SaveToFileWBMP); }
void TIEImageIO::SaveToStreamWBMP(TStream& S) { SaveStreamAs(ioWBMP, S, &TIEImageIO::SaveToStreamWBMP); }
void TIEImageIO::LoadFromFileRawData(const std::string& FileName) { LoadFileAs(ioBMPRAW, FileName, &TIEImageIO::LoadFromFileRawData); }

void TIEImageIO::LoadFromStreamRAW(TStream& S) {
    if (StartAsync(&TIEImageIO::LoadFromStreamRAW, S)) return;
    TIEFileFormatEntry* e = FindFormatByExtension("RAW");
    if (e != nullptr && e->FileType != ioRAW) {
        LoadFromStreamFormat(S, e->FileType);
        return;
    }
    LoadStreamAs(ioRAW, S, &TIEImageIO::LoadFromStreamRAW);
}

void TIEImageIO::LoadFromStreamRawData(TStream& S) { LoadStreamAs(ioBMPRAW, S, &TIEImageIO::LoadFromStreamRawData); }

void TIEImageIO::LoadFromFilePNG(const std::string& FileName) {
    if (StartAsync(&TIEImageIO::LoadFromFilePNG, FileName)) return;
    Params->PNGBackground = ColorToTRGB(ColorToRGB(GetBackground()));
    WithFileRead(FileName, [&](TStream& s) {
        LoadStreamBody(ioPNG, s);
        Params->FileName = FileName;
    });
}

int32_t TIEImageIO::LoadFromFileGIF(const std::string& FileName) {
    if (StartAsync(&TIEImageIO::LoadFromFileGIF, FileName)) return -1;
    Refuse(kCannotOpen);
    std::unique_ptr<TFileStream> fs;
    rtl::TScopeExit FinishWork([&] { DoFinishWork(); });
    fs = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    FinishWork.Dismiss();
    // The stream load notifies; the name is set once it is back.
    int32_t n = LoadFromStreamGIF(*fs);
    Params->FileName = FileName;
    return n;
}

// ---- Dispatch --------------------------------------------------------------------------

void TIEImageIO::LoadFromFile(const std::string& FileName) {
    if (FIEBitmap == nullptr) {
        Refuse(kNoTarget);
        DoFinishWork();
        return;
    }
    if (LowerCase(FileName.substr(0, 7)) == "http://") {
        LoadFromURL(FileName);
        return;
    }
    if (StartAsync(&TIEImageIO::LoadFromFile, FileName)) return;
    std::string ext = LowerCase(ExtractFileExt(FileName));
    if (ext == ".avi") {
        OpenAVIFile(FileName);
        LoadFromAVI(Params->ImageIndex);
        CloseAVIFile();
        Params->FileName = FileName;
        Params->FileType = ioAVI;
        return;
    }
    TIEFileFormatEntry* entry = FindFormatByExtension(ext);
    // An unknown extension ends with the abort flag and a finish notification,
    // not silently: a caller waiting for the end (an asynchronous load, the
    // thumbnail grid) would wait forever, and would take the old image for the new.
    if (entry == nullptr) {
        Refuse(kUnknownExtension);
        DoFinishWork();
        return;
    }
    if (entry->InternalFormat) {
        if (entry->LoadFile) {
            entry->LoadFile(*this, FileName);
        } else {
            Refuse(kNoReader);
            DoFinishWork();
        }
        return;
    }
    Params->FileName.clear();
    Params->FileType = 0;
    Params->ResetInfo();
    if (entry->ReadFunction == nullptr) {
        Refuse(kNoReader);
        DoFinishWork();
        return;
    }
    WithFileRead(FileName, [&](TStream& s) {
        Params->FileName = FileName;
        Params->FileType = entry->FileType;
        TIEProgressRecord pr = MakeProgress();
        try {
            entry->ReadFunction(s, FIEBitmap, *Params, false, pr);
        } catch (...) {
            Fail(kReaderFailed);
        }
        AfterRegisteredLoad();
        Update();
    });
}

void TIEImageIO::LoadFromFileAuto(const std::string& FileName) {
    TIOFormatCode f = FindFileFormat(FileName, /*VerifyExtension=*/false);
    if (f != 0)
        LoadFromFileFormat(FileName, f);
    else
        LoadFromFile(FileName);
}

void TIEImageIO::LoadFromFileFormat(const std::string& FileName, TIOFormatCode Format) {
    if (StartAsync(&TIEImageIO::LoadFromFileFormat, FileName, Format)) return;
    TIEFileFormatEntry* entry = FindFormatByType(Format);
    if (entry == nullptr) {
        Refuse(kUnknownFormat);
        DoFinishWork();  // told, not silent: see the unknown extension in LoadFromFile
        return;
    }
    if (entry->InternalFormat) {
        // A built-in format without a file load of its own goes by the extension.
        if (entry->LoadFile)
            entry->LoadFile(*this, FileName);
        else
            LoadFromFile(FileName);
        return;
    }
    Params->FileName.clear();
    Params->FileType = 0;
    Params->ResetInfo();
    if (entry->ReadFunction == nullptr) {
        Refuse(kNoReader);
        DoFinishWork();
        return;
    }
    WithFileRead(FileName, [&](TStream& s) {
        Params->FileName = FileName;
        Params->FileType = entry->FileType;
        TIEProgressRecord pr = MakeProgress();
        entry->ReadFunction(s, FIEBitmap, *Params, false, pr);
        AfterRegisteredLoad();
        Update();
    });
}

void TIEImageIO::LoadFromStreamFormat(TStream& Stream, TIOFormatCode Format) {
    if (StartAsync(&TIEImageIO::LoadFromStreamFormat, Stream, Format)) return;
    TIEFileFormatEntry* entry = FindFormatByType(Format);
    if (entry != nullptr && entry->InternalFormat && entry->LoadStream) {
        entry->LoadStream(*this, Stream);
        return;
    }
    if (entry == nullptr || entry->InternalFormat || entry->ReadFunction == nullptr) {
        Refuse(entry == nullptr ? kUnknownFormat : kNoReader);
        DoFinishWork();  // told, not silent: see the unknown extension in LoadFromFile
        return;
    }
    StartOperation();
    Params->ResetInfo();
    Params->FileType = entry->FileType;
    TIEProgressRecord pr = MakeProgress();
    rtl::TScopeExit FinishWork([&] { DoFinishWork(); });
    entry->ReadFunction(Stream, FIEBitmap, *Params, false, pr);
    FinishWork.Dismiss();
    AfterRegisteredLoad();
    Update();
    DoFinishWork();
}

void TIEImageIO::LoadFromStream(TStream& Stream) {
    if (StartAsync(&TIEImageIO::LoadFromStream, Stream)) return;
    const int64_t p = Stream.Position();
    TIOFormatCode f = FindStreamFormat(Stream);
    Stream.Seek(p, soBeginning);
    LoadFromStreamFormat(Stream, f);
}

void TIEImageIO::LoadFromBuffer(const void* Buffer, int64_t Size, TIOFormatCode Format) {
    // The block's stream lives only in this call.
    TSyncScope Sync;
    TIEMemStream ms(Buffer, Size);
    if (Format != 0)
        LoadFromStreamFormat(ms, Format);
    else
        LoadFromStream(ms);
}

// ---- Header-only reads -----------------------------------------------------------------

void TIEImageIO::ParamsFromStreamFormat(TStream& Stream, TIOFormatCode Format) {
    Params->FileType = Format;
    Params->ResetInfo();
    StartOperation();
    TIEProgressRecord pr = MakeProgress(true);
    TIEBitmap scratch;  // header-only reads leave the target alone
    try {
        TIEFileFormatEntry* e = FindFormatByType(Format);
        if (e && e->InternalFormat && e->Read) {
            e->Read(*this, Stream, &scratch, /*Preview=*/true, pr);
        } else if (e && !e->InternalFormat && e->ReadFunction) {
            e->ReadFunction(Stream, &scratch, *Params, true, pr);
        } else {
            Fail(e == nullptr ? kUnknownFormat : kNoReader);
        }
    } catch (...) {
        Params->FileType = 0;
    }
    if (Aborting)
        Params->FileType = 0;
    else
        ApplyDefaultDpi();  // the resolution a load of the same file would give
    DoFinishWork();
}

void TIEImageIO::ParamsFromFileFormat(const std::string& FileName, TIOFormatCode Format) {
    Refuse(kCannotOpen);
    std::unique_ptr<TFileStream> fs;
    try {
        fs = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    } catch (...) {
        Params->FileType = 0;
        DoFinishWork();
        return;
    }
    const TNotifyEvent finish = OnFinishWork;
    OnFinishWork = nullptr;  // one notification, after the name is set
    try {
        ParamsFromStreamFormat(*fs, Format);
    } catch (...) {
        // What was read stays, as the stream read reports it; the caller still hears the work end, below.
    }
    OnFinishWork = finish;
    Params->FileName = FileName;
    if (OnFinishWork) OnFinishWork(this);
}

void TIEImageIO::ParamsFromFile(const std::string& FileName) {
    ParamsFromFileFormat(FileName, FindFileFormat(FileName, /*VerifyExtension=*/true));
}

void TIEImageIO::ParamsFromStream(TStream& Stream) { ParamsFromStreamFormat(Stream, FindStreamFormat(Stream)); }

// ---- Saves -----------------------------------------------------------------------------

void TIEImageIO::SaveToFile(const std::string& FileName) {
    if (FileName.empty()) return;
    if (StartAsync(&TIEImageIO::SaveToFile, FileName)) return;
    TIOFormatCode f = SaveFormatByExtension(FileName);
    if (f == 0) {
        TIEFileFormatEntry* entry = FindFormatByExtension(ExtractFileExt(FileName));
        if (entry != nullptr && entry->InternalFormat) {
            // A built-in format under an extension only the registry knows ("xif", "pix").
            f = entry->FileType;
        } else if (entry != nullptr && entry->WriteFunction != nullptr) {
            if (!PrepareRegisteredSave()) return;
            WithFileWrite(FileName, [&](TStream& s) {
                Params->FileType = entry->FileType;
                TIEProgressRecord pr = MakeProgress();
                entry->WriteFunction(s, FIEBitmap, *Params, pr);
            });
            return;
        } else {
            Refuse(kUnknownExtension);
            DoFinishWork();  // told, not silent: a caller waiting for the end must hear it
            return;
        }
    }
    // Formats without a writer here create no file: an empty file must not pass for a save.
    const TIEFileFormatEntry* e = Builtin(f);
    if (e == nullptr || e->SaveFile == nullptr) {
        Refuse(kNoWriter);
        DoFinishWork();
        return;
    }
    e->SaveFile(*this, FileName);
}

void TIEImageIO::SaveToStream(TStream& Stream, TIOFormatCode Format) {
    if (StartAsync(&TIEImageIO::SaveToStream, Stream, Format)) return;
    if (const TIEFileFormatEntry* e = Builtin(Format); e != nullptr && e->SaveStream) {
        e->SaveStream(*this, Stream);
        return;
    }
    TIEFileFormatEntry* entry = FindFormatByType(Format);
    if (entry == nullptr || entry->InternalFormat || entry->WriteFunction == nullptr) {
        Refuse(entry == nullptr ? kUnknownFormat : kNoWriter);
        DoFinishWork();
        return;
    }
    if (!PrepareRegisteredSave()) return;
    StartOperation();
    Params->FileType = entry->FileType;
    TIEProgressRecord pr = MakeProgress();
    rtl::TScopeExit FinishWork([&] { DoFinishWork(); });
    entry->WriteFunction(Stream, FIEBitmap, *Params, pr);
}

bool TIEImageIO::PrepareRegisteredSave() {
    // A writer registered at run time is handed what the built-in writers of
    // 24-bit colour get: the target as it stands, in ieRGB24 unless black and white.
    if (!MakeConsistentBitmap()) {
        Refuse(kNoTarget);
        DoFinishWork();
        return false;
    }
    if (FIEBitmap->PixelFormat() != ieRGB24 && FIEBitmap->PixelFormat() != ie1g) FIEBitmap->ConvertTo(ieRGB24);
    return true;
}

void TIEImageIO::AfterRegisteredLoad() {
    if (Aborting) return;
    if (AutoAdjustDPI) AdjustDPI();
    TellViewDpi();
}
