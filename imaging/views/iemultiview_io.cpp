// Loading for the thumbnail grid: reads on the calling thread, the loader
// thread with its pool of background readers, their completion, cancelling,
// the keep range after a paint, the placeholder and the preset frame pictures.
#include "imaging/views/iemultiview_io.h"

#include <algorithm>
#include <chrono>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/ievirtual.h"
#include "imaging/io/ieformats.h"
#include "imaging/views/iemultiview.h"
#include "platform/rtl/resources.h"
#include "platform/rtl/scope.h"
#include "platform/rtl/sysutils.h"

namespace {

// Sets up a reader for either the calling-thread path (LoadImageNow) or a background read
// (StartReads). For thumbnails it sets Params Width and Height to the cell size, and turns on the
// embedded Exif thumbnail only for small cells. Otherwise JPEGScale is set to 1. Orientation
// adjustment is off for both JPEG and TIFF, and the image's stored Background is passed to the
// reader.
void ApplyReaderSettings(TIEImageIO* R, TIEStoreType Store, int32_t TW, int32_t TH, TColor Background) {
    TIOParamsVals* P = R->Params.get();
    if (Store == ietThumb) {
        // Decoded at the smallest JPEG scale still as large as the cell.
        P->JPEGScale = 0;
        P->Width = TW;
        P->Height = TH;
        // Both sides must be at most 200. For example, a 150x120 cell takes the Exif thumbnail,
        // while a 256x200 cell decodes the image itself.
        const bool Exif = TW <= 200 && TH <= 200;
        P->SetGetExifThumbnail(Exif);
        P->SetRawGetExifThumbnail(Exif);
    } else {
        P->JPEGScale = 1;
    }
    P->EnableAdjustOrientation = false;
    P->TIFFEnableAdjustOrientation = false;
    R->SetBackground(Background);
}

// The source size of a read: a JPEG's full size, whatever scale it was decoded at.
void ReadSourceSize(TIEImageIO* R, int32_t& W, int32_t& H) {
    // OriginalWidth is used only for JPEG and only when positive. Any other case, including a JPEG
    // that reports 0, falls back to the decoded Params Width and Height.
    const bool Jpeg = R->Params->FileType == ioJPEG && R->Params->OriginalWidth > 0;
    W = Jpeg ? R->Params->OriginalWidth : R->Params->Width;
    H = Jpeg ? R->Params->OriginalHeight : R->Params->Height;
}
}  // namespace

// A single function-local lock shared by every view. It guards the queue, the running list, the
// read tags and the images. It is recursive because locked methods call each other: RequestLoad
// calls PurgeLoadQueue, and StartReads can reach LoadFinished through Complete.
std::recursive_mutex& IEMViewLoaderLock() {
    static std::recursive_mutex Lock;
    return Lock;
}

bool IEMultiViewIsImageFile(const std::string& FileName) {
    // The registry is filled on first use as the I/O component does it.
    if (RegisteredFormatCount() == 0) IEIOStartup();
    return IsReadableImageFile(FileName);
}

// Decodes the PNG named Name from the "frames" resource group into Target. It returns false when
// the resource is missing, the decode throws or aborts, or the result has zero width.
bool IEMultiViewLoadFrame(TIEBitmap* Target, const char* Name) {
    if (RegisteredFormatCount() == 0) IEIOStartup();
    TResourceData Data;
    if (!FindEmbeddedResource("frames", Name, Data)) return false;
    try {
        TIEImageIO IO(nullptr);
        IO.SetAttachedBitmap(Target);
        IO.LoadFromBuffer(Data.Data, static_cast<int64_t>(Data.Size), ioPNG);
        return !IO.Aborting && Target->Width() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- Background readers -----------------------------------------------------------

TIEMViewReader::TIEMViewReader(TIEMultiView* View, int32_t Index)
    : TIEImageIO(nullptr), ReadTag(Index), Target(std::make_unique<TIEBitmap>()), FView(View) {
    // Each reader decodes into the bitmap it owns, and its finish notification routes to Complete.
    SetAttachedBitmap(Target.get());
    OnFinishWork = [this](TObject*) { Complete(); };
}

// Waits for the reader's worker threads first, so that the object is not destroyed under a running
// read.
TIEMViewReader::~TIEMViewReader() { WaitThreads(false); }

void TIEMViewReader::Complete() {
    // The exchange lets only the first caller through, so LoadFinished runs once per reader. This
    // holds even when both the finish notification and OnWorker's fallback reach it.
    if (!FCompleted.exchange(true)) FView->LoadFinished(this);
}

template <class F>
void TIEMViewReader::OnWorker(F Read) {
    // Reads started in the current cancel round stop here while HoldReads(true) is in force.
    FView->WaitWhileHeld(HoldRound);
    try {
        Read();
    } catch (...) {
        // An exception is turned into a failed read, so it is reported through LoadFinished and
        // not thrown on the worker.
        Aborting = true;
    }
    // A read that ended without its finish notification still gives back its slot.
    if (!FCompleted.load()) {
        // A read that produced no picture counts as failed, so the image gets the placeholder.
        if (Target->Width() == 0) Aborting = true;
        Complete();
    }
}

void TIEMViewReader::LoadFromFile(const std::string& FileName) {
    // Only calls made on a worker thread go through the hold gate and the completion fallback.
    // Calls on any other thread read directly.
    if (IsInsideAsyncThreads())
        OnWorker([&] { TIEImageIO::LoadFromFile(FileName); });
    else
        TIEImageIO::LoadFromFile(FileName);
}

void TIEMViewReader::LoadFromFileFormat(const std::string& FileName, TIOFormatCode Format) {
    if (IsInsideAsyncThreads())
        OnWorker([&] { TIEImageIO::LoadFromFileFormat(FileName, Format); });
    else
        TIEImageIO::LoadFromFileFormat(FileName, Format);
}

// The loader thread loop. Under the loader lock it drops finished and off-screen reads, trims the
// queue and starts new reads. It then sleeps: without a time limit when nothing is queued or
// running, otherwise for at most 50 ms, so running reads that scroll out of view are still purged.
void TIEStarter::Execute() {
    while (!Terminated()) {
        bool Idle;
        {
            std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
            FView->PurgeRunningLoads();
            FView->PurgeLoadQueue();
            // Checked again here so that no read starts after Terminate.
            if (!Terminated()) FView->StartReads();
            Idle = FView->FQueue.empty() && FView->FRunning.empty();
        }
        if (Terminated()) break;
        // Woken by a request or a completion; a wake-up given meanwhile is kept.
        FView->WaitForWake(Idle ? -1 : 50);
    }
}

void TIEMultiView::Wake() {
    std::lock_guard<std::mutex> G(FWakeLock);
    // The flag is set under the lock, so a wake given before the loader starts waiting is not
    // lost.
    FWake = true;
    FWakeCond.notify_all();
}

void TIEMultiView::WaitForWake(int Ms) {
    std::unique_lock<std::mutex> G(FWakeLock);
    auto Woken = [this] { return FWake || FStarter->Terminated(); };
    if (Ms < 0)
        FWakeCond.wait(G, Woken);
    else
        FWakeCond.wait_for(G, std::chrono::milliseconds(Ms), Woken);
    // Cleared after a timeout as well, so each wake serves one pass of the loop.
    FWake = false;
}

// Order matters here. Terminate comes first, so the wake predicate sees it and an unlimited wait
// returns. Only then is the thread joined and destroyed.
void TIEMultiView::StopLoader() {
    if (!FStarter) return;
    FStarter->Terminate();
    Wake();
    FStarter->WaitFor();
    FStarter.reset();
}

void TIEMultiView::StartReads() {
    // New reads start until the pool is full. With ThreadPoolSize 0 none start. For example, a
    // pool of 4 with 2 running and 5 queued starts 2, and 3 stay queued.
    while (!FQueue.empty() && static_cast<int32_t>(FRunning.size()) < ThreadPoolSize) {
        const int32_t Index = FQueue.front();
        FQueue.pop_front();
        // Queued indices that no longer exist after images were removed are dropped.
        if (Index < 0 || Index >= GetImageCount()) continue;
        TImage& Img = *FImages[Index];
        auto R = std::make_unique<TIEMViewReader>(this, Index);
        ApplyReaderSettings(R.get(), StoreType, ThumbWidth, ThumbHeight, Img.Background);
        R->Thumb = StoreType == ietThumb;
        R->ThumbWidth = ThumbWidth;
        R->ThumbHeight = ThumbHeight;
        // The reader records the current cancel round, so that a later CancelLoads releases it
        // from the hold gate.
        R->HoldRound = CancelRound();
        R->AsyncMode = true;
        TIEMViewReader* P = R.get();
        // FRunning owns the reader. It is added before the read starts, so a completion that
        // arrives at once already finds it listed.
        FRunning.push_back(std::move(R));
        // This is the high-water mark that TakePeakRunningLoads hands out.
        FPeakRunning = std::max(FPeakRunning, static_cast<int32_t>(FRunning.size()));
        try {
            P->LoadFromFileAuto(Img.FileName);
        } catch (...) {
            // Failed before a worker took it (the file could not be opened to detect it).
            P->Aborting = true;
            P->Complete();
        }
    }
}

// Runs on whichever thread completes the read. When the view is going away or the reader has no
// bitmap, it only frees the slot.
void TIEMultiView::LoadFinished(TIEMViewReader* Reader) {
    if (FGone || !Reader->Target) {
        std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
        Reader->ReadTag = -1;
        Wake();
        return;
    }
    const bool Failed = Reader->Aborting;
    // Scaled outside the lock, like every format on the calling-thread path.
    std::unique_ptr<TIEBitmap> Thumb;
    TIEBitmap* Result = Reader->Target.get();
    if (!Failed && Reader->Thumb) {
        const int32_t BW = Result->Width(), BH = Result->Height();
        int32_t TW = Reader->ThumbWidth, TH = Reader->ThumbHeight;
        // TW and TH start at the cell size and are replaced by the fitted size only when the
        // bitmap has both dimensions. A bitmap already at that size is stored without rescaling.
        if (BW > 0 && BH > 0) ScaleToFit(BW, BH, Reader->ThumbWidth, Reader->ThumbHeight, TW, TH);
        if (BW != TW || BH != TH) {
            Thumb = IEMakeThumbnail(Result, TW, TH, /*FillTransparent=*/false);
            Result = Thumb.get();
        }
    }
    {
        std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
        // The tag is read under the lock, because PurgeRunningLoads, ShiftReaderTags and
        // CancelLoads rewrite it under the same lock.
        const int32_t Index = Reader->ReadTag;
        // A cancelled read (tag -2) only gives back its slot. An image stored meanwhile
        // (read at once on the GUI thread) keeps what it has, with any bitmap it lent.
        if (Index >= 0 && Index < GetImageCount() && !FImages[Index]->Image) {
            TImage& Img = *FImages[Index];
            if (Failed) {
                Img.Wrong = true;  // the placeholder is drawn on the GUI thread
            } else {
                int32_t SW, SH;
                ReadSourceSize(Reader, SW, SH);
                if (FMIO) KeepParams(Index, Reader);  // made on the GUI thread only
                Img.Background = Reader->GetBackground();
                StoreBitmap(Index, Result, /*FillTransparent=*/false, SW, SH);
            }
        }
        // Tag -1 marks the reader as done. Only then may PurgeRunningLoads erase it, and
        // CancelLoads stop waiting for it.
        Reader->ReadTag = -1;
        Wake();
    }
    // The GUI window is told after the lock is released. Nothing is posted when no window is set.
    if (HWND W = FLoadWindow.load()) PostMessageW(W, IEM_LOADED, 0, 0);
}

// Read tags have three states: 0 or more is the image being read, -2 is a cancelled read still
// running, and -1 is finished. Finished readers are freed here. Reads for images that are neither
// visible nor in the look-ahead list are cancelled but left to run out.
void TIEMultiView::PurgeRunningLoads() {
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
    for (auto It = FRunning.begin(); It != FRunning.end();) {
        TIEMViewReader* R = It->get();
        if (R->ReadTag == -1) {
            It = FRunning.erase(It);  // its worker is past its last use of the lock
            continue;
        }
        if (R->ReadTag >= 0 && !IsImageVisible(R->ReadTag) && !IsLookAheadImage(R->ReadTag)) {
            R->ReadTag = -2;
            R->Aborting = true;
        }
        ++It;
    }
}

// Removes queued indices that are neither visible nor in the look-ahead list.
void TIEMultiView::PurgeLoadQueue() {
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
    FQueue.erase(std::remove_if(FQueue.begin(), FQueue.end(),
                                [this](int32_t I) { return !IsImageVisible(I) && !IsLookAheadImage(I); }),
                 FQueue.end());
}

// Keeps running read tags aligned after an insert (Delta > 0) or delete (Delta < 0) at Index. For
// example, deleting at 5 cancels tag 5, moves tag 7 to 6 and leaves tag 4 alone, while inserting
// at 5 moves tag 5 to 6.
void TIEMultiView::ShiftReaderTags(int32_t Index, int32_t Delta) {
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
    for (auto& R : FRunning) {
        if (R->ReadTag < 0) continue;
        if (Delta < 0 && R->ReadTag == Index) {
            R->ReadTag = -2;  // its image is gone
            R->Aborting = true;
        } else if (R->ReadTag >= Index + (Delta < 0 ? 1 : 0)) {
            R->ReadTag += Delta;
        }
    }
}

// Returns false for out-of-range indices, frame names containing "::" and images with no file
// name; LoadForPaint then reads those at once. An image already stored, queued or being read
// returns true without being queued again.
bool TIEMultiView::RequestLoad(int32_t Index) {
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
    if (Index < 0 || Index >= GetImageCount()) return false;
    const TImage& Img = *FImages[Index];
    if (Img.FileName.find("::") != std::string::npos) return false;
    bool Result = true;
    if (!Img.Image) {
        PurgeLoadQueue();
        const bool Held = std::find(FQueue.begin(), FQueue.end(), Index) != FQueue.end() ||
                          std::any_of(FRunning.begin(), FRunning.end(),
                                      [Index](const auto& R) { return R->ReadTag == Index; });
        if (!Held) {
            PurgeRunningLoads();
            if (Img.FileName.empty())
                Result = false;
            else
                FQueue.push_back(Index);
        }
    }
    // The loader is woken even when nothing was queued.
    Wake();
    return Result;
}

// Clears the look-ahead list and the queue, and marks every active read as cancelled. It then
// releases held reads by advancing the cancel round. Finally it polls up to 100 times at 10 ms,
// about one second, until every reader reports -1. With nothing running it returns at the first
// check.
void TIEMultiView::CancelLoads() {
    {
        std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
        FLookAhead.clear();
        FQueue.clear();
        for (auto& R : FRunning)
            if (R->ReadTag >= 0) {
                R->ReadTag = -2;
                R->Aborting = true;
            }
    }
    // Reads held at the gate go on, to end as cancelled.
    {
        std::lock_guard<std::mutex> G(FHoldLock);
        ++FCancelRound;
    }
    FHoldCond.notify_all();
    // Outside the lock, so that the completions can end; a cancelled read that is still
    // running after that touches no image, only its slot.
    for (int K = 0; K < 100; ++K) {
        {
            std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
            if (std::all_of(FRunning.begin(), FRunning.end(), [](const auto& R) { return R->ReadTag == -1; }))
                return;
        }
        std::unique_lock<std::mutex> W(FWakeLock);
        // FWake is not cleared here, so the loader still sees a wake that arrived during this
        // wait.
        FWakeCond.wait_for(W, std::chrono::milliseconds(10), [this] { return FWake; });
    }
}

int32_t TIEMultiView::QueuedLoadCount() {
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
    return static_cast<int32_t>(FQueue.size());
}

int32_t TIEMultiView::RunningLoadCount() {
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
    return static_cast<int32_t>(FRunning.size());
}

// Clearing the hold also notifies waiters, so reads parked at the gate go on.
void TIEMultiView::HoldReads(bool Hold) {
    {
        std::lock_guard<std::mutex> G(FHoldLock);
        FHold = Hold;
    }
    FHoldCond.notify_all();
}

int32_t TIEMultiView::HeldReadCount() {
    std::lock_guard<std::mutex> G(FHoldLock);
    return FHeld;
}

uint64_t TIEMultiView::CancelRound() {
    std::lock_guard<std::mutex> G(FHoldLock);
    return FCancelRound;
}

// Returns at once when reads are not held or the round has moved on. FHeld counts the reads parked
// here, for HeldReadCount.
void TIEMultiView::WaitWhileHeld(uint64_t Round) {
    std::unique_lock<std::mutex> G(FHoldLock);
    if (!FHold || FCancelRound != Round) return;
    ++FHeld;
    FHoldCond.wait(G, [&] { return !FHold || FCancelRound != Round; });
    --FHeld;
}

// Returns the peak since the last call and restarts the count from the number of reads running
// now.
int32_t TIEMultiView::TakePeakRunningLoads() {
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
    const int32_t P = FPeakRunning;
    FPeakRunning = static_cast<int32_t>(FRunning.size());
    return P;
}

// Tests whether the cell overlaps the FLoadW by FLoadH area at the current scroll offset. With
// ThumbWidth 100, a cell at L = -99 still covers column 0, while one at L = -100 does not.
bool TIEMultiView::IsImageVisible(int32_t Index) {
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
    if (Index < 0 || Index >= GetImageCount()) return false;
    const TImage& Img = *FImages[Index];
    const int32_t L = Img.X - FViewX, T = Img.Y - FViewY;
    return L <= FLoadW - 1 && T <= FLoadH - 1 && L + ThumbWidth - 1 >= 0 && T + ThumbHeight - 1 >= 0;
}

bool TIEMultiView::IsLookAheadImage(int32_t Index) {
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
    return std::find(FLookAhead.begin(), FLookAhead.end(), Index) != FLookAhead.end();
}

// Only images with a file name can be dropped and read again later.
bool TIEMultiView::CanReloadImage(int32_t Index) {
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
    return Index >= 0 && Index < GetImageCount() && !FImages[Index]->FileName.empty();
}

// A negative KeepRange turns dropping off. For example, with First 10, Last 20 and KeepRange 5,
// images 5 to 25 stay and stored images outside that range are dropped.
void TIEMultiView::KeepLoaded(int32_t First, int32_t Last) {
    if (KeepRange < 0) return;
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
    for (int32_t I = 0; I < GetImageCount(); ++I) {
        if (I >= First - KeepRange && I <= Last + KeepRange) continue;
        TImage& Img = *FImages[I];
        // A lent bitmap (the selection's among them) keeps its image.
        if (Img.Image && !Img.Image->Lent && CanReloadImage(I)) DropStored(Img);
    }
}

// Returns false when the image was deleted as corrupt, or when a placeholder could not be stored
// because the list changed.
bool TIEMultiView::LoadForPaint(int32_t Index) {
    bool Now;
    {
        std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
        TImage& Img = *FImages[Index];
        if (Img.Wrong) {
            // A background read failed: its placeholder, made here on the GUI thread.
            TIEBitmap Placeholder;
            DoWrongImage(&Placeholder, Index);
            // DoWrongImage may call the user's OnWrongImage handler, so the image is looked up
            // again before storing.
            if (Index < GetImageCount() && FImages[Index].get() == &Img) {
                StoreBitmap(Index, &Placeholder, /*FillTransparent=*/true, Placeholder.Width(), Placeholder.Height());
                return true;
            }
            return false;
        }
        // The read happens now for the selected image, when there is no pool, or when RequestLoad
        // refuses the image.
        Now = Index == FSelected || ThreadPoolSize == 0 || !RequestLoad(Index);
    }
    // Images that fail to read are deleted only when RemoveCorrupted is set.
    if (Now && !LoadImageNow(Index) && RemoveCorrupted) {
        DeleteImage(Index);
        return false;
    }
    return true;
}

// Reads on the calling thread, through the frame reader for "file::n" names and through FIO
// otherwise. An empty file name counts as success without reading. On failure the placeholder is
// stored.
bool TIEMultiView::LoadImageNow(int32_t Index) {
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
    if (Index < 0 || Index >= GetImageCount()) return false;
    TImage& Img = *FImages[Index];
    if (Img.FileName.empty()) return true;
    int32_t Frame = 0;
    const bool IsFrame = Img.FileName.find("::") != std::string::npos;
    TIEImageIO* R = IsFrame ? GetFrameReader(Img.FileName, Frame) : FIO.get();
    TIEBitmap Target;
    R->SetAttachedBitmap(&Target);
    // The local Target dies at return, so the reader is detached on every exit path.
    rtl::TScopeExit Detach([&] { R->SetAttachedBitmap(nullptr); });
    ApplyReaderSettings(R, StoreType, ThumbWidth, ThumbHeight, Img.Background);
    if (FMIO) R->AutoAdjustDPI = FMIO->AutoAdjustDPI;
    R->OnProgress = OnIOProgress;
    // Reset because FIO and the frame readers are reused from earlier reads.
    R->Aborting = false;
    try {
        if (IsFrame)
            Img.DelayTime = LoadFrame(R, Frame);
        else
            R->LoadFromFileAuto(Img.FileName);
    } catch (...) {
        R->Aborting = true;
    }
    const bool Ok = !R->Aborting && Target.Width() > 0;
    int32_t SW, SH;
    ReadSourceSize(R, SW, SH);
    if (!Ok) {
        DoWrongImage(&Target, Index);
        // After a failure the recorded source size is the placeholder's own size.
        SW = Target.Width();
        SH = Target.Height();
    }
    KeepParams(Index, R);
    Img.Background = R->GetBackground();
    const bool Selected = Index == FSelected;
    if (Selected) ForgetLent();
    StoreBitmap(Index, &Target, /*FillTransparent=*/true, SW, SH);
    // As after SetImageBitmap: attached components take the new image.
    if (Selected) CallBitmapChangeCallbacks();
    return Ok;
}

// Splits a name such as "clip.gif::3" into the file "clip.gif" and frame 3; a frame number that
// does not parse becomes 0. Each file gets one reader, found again through its Params FileName and
// kept until FreeFrameReaders.
TIEImageIO* TIEMultiView::GetFrameReader(const std::string& Name, int32_t& Frame) {
    const size_t At = Name.find("::");
    const std::string File = Name.substr(0, At);
    Frame = StrToIntDef(Name.substr(At + 2), 0);
    for (auto& R : FFrameReaders)
        if (R->Params->FileName == File) return R.get();
    FFrameReaders.push_back(std::make_unique<TIEImageIO>(this));
    FFrameReaders.back()->Params->FileName = File;
    return FFrameReaders.back().get();
}

// Returns the frame delay. GIF delays are in hundredths of a second, so times ten gives
// milliseconds: 5 becomes 50. Other image formats return 0.
int32_t TIEMultiView::LoadFrame(TIEImageIO* Reader, int32_t Frame) {
    const std::string File = Reader->Params->FileName;
    TIEFileFormatEntry* E = FindFormatByExtension(LowerCase(ExtractFileExt(File)));
    // Image formats found by extension and not excluded here are read by image index. Unknown
    // extensions and the excluded types go to the video path.
    if (E && E->FileType != 0 && E->FileType != ioAVI && E->FileType != 22 && E->FileType != 23) {
        Reader->Params->SetImageIndex(Frame);
        Reader->LoadFromFileAuto(File);
        Reader->Params->FileName = File;  // the kept reader is found by it
        return E->FileType == ioGIF ? Reader->Params->GIFDelayTime * 10 : 0;
    }
    // Any other file is a video.
    if (!Reader->IsVideoFileOpen()) Reader->OpenVideoFile(File);
    Reader->LoadVideoFrame(Frame);
    Reader->Params->FileName = File;
    return Reader->Params->MediaFileFrameDelay * 10;
}

void TIEMultiView::FreeFrameReaders() {
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
    FFrameReaders.clear();
}

// An OnWrongImage handler first gets a blank bitmap of cell size, and setting Handled keeps its
// drawing. Otherwise the default placeholder is drawn.
void TIEMultiView::DoWrongImage(TIEBitmap* Bitmap, int32_t Index) {
    if (OnWrongImage) {
        Bitmap->Allocate(ThumbWidth, ThumbHeight, ieRGB24);
        bool Handled = false;
        OnWrongImage(this, Bitmap, Index, Handled);
        if (Handled) return;
    }
    // White with a blue question mark over its grey shadow.
    TBitmap B(std::max(ThumbWidth, 1), std::max(ThumbHeight, 1), pf24bit);
    TCanvas& C = B.Canvas();
    C.Brush().SetStyle(bsSolid);
    C.Brush().SetColor(clWhite);
    C.FillRect(TRect(0, 0, B.Width(), B.Height()));
    C.Font().SetName("Arial");
    C.Font().SetStyle(TFontStyles{fsBold});
    // The font size follows the cell height, so the glyph scales with the grid.
    C.Font().SetSize(ThumbHeight);
    const int W = C.TextWidth("?"), H = C.TextHeight("?");
    C.Brush().SetStyle(bsClear);
    C.Font().SetColor(static_cast<TColor>(0x808080));
    // Centred in the cell, with the shadow 3 pixels right and down. With ThumbWidth 100 and glyph
    // width 40, the mark sits at x 30 and its shadow at x 33.
    C.TextOut((ThumbWidth - W) / 2 + 3, (ThumbHeight - H) / 2 + 3, "?");
    C.Font().SetColor(static_cast<TColor>(0xFF0000));
    C.TextOut((ThumbWidth - W) / 2, (ThumbHeight - H) / 2, "?");
    Bitmap->CopyFromTBitmap(&B);
}
