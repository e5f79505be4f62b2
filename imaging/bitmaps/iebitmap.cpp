// The image library's bitmap: storage, rows, palette, alpha channel, filling,
// copying rectangles and the temporary file with mapped regions.
#include "imaging/bitmaps/iebitmap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "imaging/bitmaps/iemask.h"
#include "imaging/bitmaps/iemisc.h"
#include "imaging/bitmaps/iesupport.h"
#include "imaging/bitmaps/ieutils.h"
#include "imaging/processing/pixelutils.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/scope.h"
#include "platform/system/available_memory.h"

// Each new TIEBitmap passes this through IEResolveMinFileSize in its constructor, so -1 means the
// threshold is worked out from the available memory at the moment the bitmap is made.
int64_t DefaultMinFileSize = -1;
// When empty, IETempFileFolder falls back to IETempFolder(); otherwise temporary image files go
// here.
std::string LibraryTempFolder;
// Copied into each new bitmap's MaxFileSize; a negative value makes IETempFileRefusal skip the
// largest-temporary-file check.
int64_t DefaultMaxFileSize = -1;
// The folder handed to AvailableMemoryBytes; GetAvailablePhysicalMemory takes a fresh reading as
// soon as this value changes.
std::string IEProcFolder = "/proc";

// Always answers a path ending in '/' when LibraryTempFolder is set: "/tmp/x" becomes "/tmp/x/",
// and "/tmp/x/" is kept as it is.
std::string IETempFileFolder() {
    if (LibraryTempFolder.empty()) return IETempFolder();
    return LibraryTempFolder.back() == '/' ? LibraryTempFolder : LibraryTempFolder + "/";
}

namespace {

// The bytes a user may still write in Folder's file system; -1 when it cannot be told.
int64_t FreeBytes(const std::string& Folder) {
    // f_bavail counts the blocks free to unprivileged users, and f_frsize is the size of each one:
    // 1000 blocks of 4096 bytes give 4096000.
    struct statvfs fs {};
    if (::statvfs(Folder.c_str(), &fs) != 0) return -1;
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

// The shared start of every refusal sentence; callers append the limit and what it is.
std::string TempFileHead(int64_t Size) {
    return "a temporary file of " + std::to_string(Size) + " bytes for the picture, more than the ";
}

}  // namespace

// Answers an empty string when Size fits every limit it can check, else one sentence naming the
// smallest limit it exceeds. Example: Size 100, 80 bytes free and MaxFileSize 50: the free-space
// check sets most = 80, then 50 < 80 replaces the text with the largest-file wording.
std::string IETempFileRefusal(int64_t Size, const std::string& Folder, int64_t MaxFileSize) {
    const std::string head = TempFileHead(Size);
    // The least of the three limits is the one told.
    int64_t most = INT64_MAX;
    std::string why;
    // A free-space reading that failed (-1) skips this check rather than refusing.
    if (const int64_t free = FreeBytes(Folder); free >= 0 && Size > free) {
        most = free;
        why = head + std::to_string(free) + " bytes free in " + Folder;
    }
    // A negative MaxFileSize means no limit was set.
    if (MaxFileSize >= 0 && Size > MaxFileSize && MaxFileSize < most) {
        most = MaxFileSize;
        why = head + std::to_string(MaxFileSize) + " bytes set as the largest temporary file";
    }
    // The soft file-size limit of the process; RLIM_INFINITY means there is none. As the last
    // check it only has to be below most; most is not updated.
    rlimit files{};
    if (::getrlimit(RLIMIT_FSIZE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
        static_cast<uint64_t>(Size) > files.rlim_cur && static_cast<int64_t>(files.rlim_cur) < most)
        why = head + std::to_string(files.rlim_cur) + " bytes this process may write to a file";
    // Empty means the file may be made.
    return why;
}

// The mutex serialises callers, and the answer is never negative: a failed (negative) reading is
// kept as 0.
int64_t GetAvailablePhysicalMemory() {
    // Bitmaps are made often (a frame, an alpha channel, a drawing's buffer): a reading is
    // kept a second rather than made again for each.
    static std::mutex Lock;
    static std::string Folder;
    static int64_t Kept = 0;
    static std::chrono::steady_clock::time_point At;
    const std::lock_guard<std::mutex> Hold(Lock);
    const auto Now = std::chrono::steady_clock::now();
    // A new reading is taken on the first call, whenever IEProcFolder has changed, or once the
    // kept one is a second old; otherwise the kept value is answered.
    if (Folder.empty() || Folder != IEProcFolder || Now - At >= std::chrono::seconds(1)) {
        Folder = IEProcFolder;
        Kept = std::max<int64_t>(AvailableMemoryBytes(Folder), 0);
        At = Now;
    }
    return Kept;
}

// -1 means automatic: half the available memory, or 33554432 bytes when that half is zero or less.
// Example: 8 GiB available gives a 4 GiB threshold. Any other value, including other negatives, is
// answered as given.
int64_t IEResolveMinFileSize(int64_t Value, int64_t AvailableMemory) {
    if (Value != -1) return Value;
    int64_t half = AvailableMemory / 2;
    return half > 0 ? half : 33554432;
}

// Reads the memory only when Value asks for the automatic threshold.
int64_t IEResolveMinFileSize(int64_t Value) {
    return Value != -1 ? Value : IEResolveMinFileSize(Value, GetAvailablePhysicalMemory());
}

// A private anonymous mapping, which the system hands out zero-filled; answers nullptr instead of
// MAP_FAILED. It must go back through FreeVirtualBlock with the same Size.
void* AllocVirtualBlock(size_t Size) {
    void* p = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// P is cleared, so a second call with the same pointer does nothing.
void FreeVirtualBlock(void*& P, size_t Size) {
    if (P) ::munmap(P, Size);
    P = nullptr;
}

// ---- TIEFileBuffer ---------------------------------------------------------------------
TIEFileBuffer::TIEFileBuffer() = default;

// Destroying the buffer writes back mapped regions and deletes its temporary file.
TIEFileBuffer::~TIEFileBuffer() { DeAllocate(); }

// Drops any earlier file, then makes a new exclusive temporary file in IETempFileFolder, opens it
// read-write and sets its length to Size. An empty name answers false at once; any exception, or a
// length that did not take, closes and unlinks the file and leaves the buffer without one.
bool TIEFileBuffer::AllocateFile(const std::string& Prefix, int64_t Size) {
    DeAllocate();
    try {
        std::string name = CreateTempFileExclusive(Prefix, IETempFileFolder());
        if (name.empty()) return false;
        FileName = name;
        BytesRead = BytesWritten = 0;
        FileStream = std::make_unique<TFileStream>(FileName, fmOpenReadWrite);
        FileStream->SetSize(Size);
        // A length that SetSize did not reach is turned into an exception, so that it takes the
        // same cleanup path as a throw.
        if (FileStream->Size() != Size) throw EWriteError("Stream write error");
        return true;
    } catch (...) {
        FileStream.reset();
        if (!FileName.empty()) ::unlink(FileName.c_str());
        FileName.clear();
        return false;
    }
}

// Asks fallocate to back the whole file with disk blocks, so that later writes cannot find the
// disk full. False without a file. True for an empty file or on success; false only when the disk
// or quota has no room.
bool TIEFileBuffer::Reserve() {
    if (!FileStream) return false;
    const int64_t size = FileStream->Size();
    if (size <= 0 || ::fallocate(FileStream->Handle(), 0, 0, size) == 0) return true;
    // A file system that cannot reserve blocks keeps the file as it is: sparse, as before.
    return errno != ENOSPC && errno != EDQUOT;
}

// Does nothing when no file is open.
void TIEFileBuffer::SetFileSize(int64_t Size) {
    if (FileStream) FileStream->SetSize(Size);
}

int64_t TIEFileBuffer::FileSize() const { return FileStream ? FileStream->Size() : 0; }

// Drops the one buffer kept for reuse by Map.
void TIEFileBuffer::FreeSpare() {
    std::free(FSpare);
    FSpare = nullptr;
    FSpareSize = 0;
}

// Can be called any number of times. UnMapAll writes back the regions mapped for writing; whatever
// it could not finish is freed below without being written.
void TIEFileBuffer::DeAllocate() {
    FreeSpare();
    if (!FileStream && FileName.empty()) return;
    try {
        UnMapAll();
    } catch (...) {
        // The file goes anyway; nothing can be kept of it.
    }
    // Regions left after a failed write-back still own their memory.
    for (auto& r : Regions) std::free(r.Memory);
    Regions.clear();
    FileStream.reset();
    if (!FileName.empty()) ::unlink(FileName.c_str());
    FileName.clear();
}

// Hands out a malloc'd copy of Size bytes at Position rather than a system mapping. The spare
// buffer is reused only when its size matches exactly, as it does for GetScanline's rows of
// FRowLen. With read access the bytes come from the file; without it the contents are whatever the
// memory held. A Size of 0 still takes one byte. Every pointer must go back through UnMap.
void* TIEFileBuffer::Map(TIEDataAccess Access, int64_t Size, int64_t Position) {
    uint8_t* mem = nullptr;
    if (FSpare != nullptr && FSpareSize == Size) {
        mem = static_cast<uint8_t*>(FSpare);
        FSpare = nullptr;
        FSpareSize = 0;
    } else {
        mem = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(Size > 0 ? Size : 1)));
    }
    if (!mem) throw EOutOfMemory("Out of memory");
    if ((Access & iebRead) && FileStream) {
        FileStream->SetPosition(Position);
        int64_t got = FileStream->Read(mem, Size);
        BytesRead += std::max<int64_t>(got, 0);
        // A short read is padded with zeros: Size 100 with 60 bytes read zeroes bytes 60..99, and
        // a failed read (-1) counts as 0, so all 100 are zeroed.
        if (got < Size) std::memset(mem + (got > 0 ? got : 0), 0, static_cast<size_t>(Size - (got > 0 ? got : 0)));
    }
    // The access is kept with the region so that UnMap knows whether to write it back.
    Regions.push_back(TIEFileRegion{Position, Size, mem, Access});
    return mem;
}

// A linear search over the mapped regions; -1 for a pointer that is not one of them.
int TIEFileBuffer::FindRegion(const void* Memory) const {
    for (size_t i = 0; i < Regions.size(); ++i)
        if (Regions[i].Memory == Memory) return static_cast<int>(i);
    return -1;
}

// Pointers it does not know are ignored. The region leaves the list before the write-back, so a
// throwing WriteBuffer does not leave it listed with freed memory.
void TIEFileBuffer::UnMap(void* Memory) {
    int i = FindRegion(Memory);
    if (i < 0) return;
    TIEFileRegion r = Regions[i];
    Regions.erase(Regions.begin() + i);
    // The memory is freed even when the write-back fails, then the failure is reported.
    std::unique_ptr<uint8_t, decltype(&std::free)> hold(r.Memory, &std::free);
    if ((r.Access & iebWrite) && FileStream) {
        FileStream->SetPosition(r.Position);
        FileStream->WriteBuffer(r.Memory, r.Size);
        BytesWritten += r.Size;
    }
    // Only one buffer is kept as the spare; any other is freed by hold when the method returns.
    // FSpareSize is what Map compares against.
    if (FSpare == nullptr) {
        FSpare = hold.release();
        FSpareSize = r.Size;
    }
}

// Each UnMap erases the last entry, so the loop ends; a failed write-back throws with the
// remaining regions still listed, for DeAllocate to free.
void TIEFileBuffer::UnMapAll() {
    while (!Regions.empty()) UnMap(Regions.back().Memory);
}

// Both buffers need an open file. All regions of both are written back first, so the files hold
// the current bytes. Size bytes at Position are copied to the same Position in Dest, one mebibyte
// at a time: 2.5 MiB goes as 1, 1 and 0.5. False on any stream error, with Dest then partly
// written.
bool TIEFileBuffer::CopyTo(TIEFileBuffer& Dest, int64_t Size, int64_t Position) {
    if (!FileStream || !Dest.FileStream) return false;
    UnMapAll();
    Dest.UnMapAll();
    // Copy through a buffer into Dest's open file: Dest keeps its file (and what it held
    // beyond a failed write) instead of being deleted before the copy.
    constexpr int64_t Chunk = 1048576;
    // The buffer is never larger than Size nor smaller than one byte; for a Size of 0 or less the
    // loop does not run.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min(Size, Chunk) > 0 ? std::min(Size, Chunk) : 1));
    try {
        int64_t done = 0;
        while (done < Size) {
            int64_t n = std::min(Chunk, Size - done);
            FileStream->SetPosition(Position + done);
            FileStream->ReadBuffer(buf.data(), n);
            Dest.FileStream->SetPosition(Position + done);
            Dest.FileStream->WriteBuffer(buf.data(), n);
            done += n;
        }
    } catch (const EStreamError&) {
        return false;
    }
    return true;
}

// ---- TIEBitmap -------------------------------------------------------------------------
TIEBitmap::TIEBitmap() : FFileBuffer(std::make_unique<TIEFileBuffer>()) {
    // MinFileSize is resolved once here, so a -1 default becomes a fixed byte count for this
    // bitmap's life.
    MinFileSize = IEResolveMinFileSize(DefaultMinFileSize);
    MaxFileSize = DefaultMaxFileSize;
}

TIEBitmap::~TIEBitmap() {
    try {
        // FreeImage(true) also drops the alpha channel.
        FreeImage(true);
    } catch (...) {
        // A destructor must not throw; the members free what storage is left as they go.
    }
}

// An 8-bit grey plane filled with 255 (fully opaque), which Fill also marks Full. A
// windowing-bitmap location becomes memory. FIsAlpha is set, so GetAlphaChannel answers nullptr
// for this plane: an alpha channel has no alpha of its own.
std::unique_ptr<TIEBitmap> TIEBitmap::CreateAsAlpha(int32_t Width, int32_t Height, TIELocation Location,
                                                    int64_t MaxFileSize) {
    auto b = std::make_unique<TIEBitmap>();
    b->MaxFileSize = MaxFileSize;
    b->FIsAlpha = true;
    b->FLocation = Location == ieTBitmap ? ieMemory : Location;
    b->Allocate(Width, Height, ie8g);
    b->Fill(255);
    return b;
}

// Borrowed memory (FMemoryIsExternal, set by WrapMemory) is only forgotten here, never freed.
// Virtual blocks are unmapped with their recorded size; the rest go to std::free.
void TIEBitmap::FreeMemoryBlock() {
    if (FMemoryBlock && !FMemoryIsExternal) {
        if (FBlockIsVirtual)
            FreeVirtualBlock(FMemoryBlock, FMemoryBlockSize);
        else
            std::free(FMemoryBlock);
    }
    FMemoryBlock = nullptr;
    FMemoryBlockSize = 0;
    FBits = nullptr;
    FBlockIsVirtual = false;
}

// FMappedRow is cleared before DeAllocate frees the region memory it points into. FPixelFormat and
// FLocation are kept, so a later AllocateImage reuses them. WithAlpha false keeps the alpha
// channel, as AssignImage needs.
void TIEBitmap::FreeImage(bool WithAlpha) {
    FMappedRow = nullptr;
    FFileBuffer->DeAllocate();
    FreeMemoryBlock();
    FPalette.reset();
    FPaletteLength = 0;
    FreeWndBitmap();
    FWidth = FHeight = FBitCount = FChannelCount = FRowLen = 0;
    Full = false;
    FWndBitmapIsExternal = false;
    FMemoryIsExternal = false;
    if (WithAlpha) FAlphaChannel.reset();
}

// Clearing FWndBitmap around FreeImage keeps FreeWndBitmap from reaching the wrapped bitmap; the
// external flag, which FreeImage clears, is set again. Any alpha channel is dropped.
void TIEBitmap::Allocate(int32_t Width, int32_t Height, TIEPixelFormat PixelFormat) {
    // A wrapped windowing bitmap is reused (resized) rather than dropped.
    TBitmap* wrapped = FLocation == ieTBitmap && FWndBitmapIsExternal ? FWndBitmap : nullptr;
    if (wrapped) FWndBitmap = nullptr;
    FreeImage(true);
    if (wrapped) {
        FWndBitmap = wrapped;
        FWndBitmapIsExternal = true;
    }
    FWidth = Width;
    FHeight = Height;
    FPixelFormat = PixelFormat;
    AllocateImage();
}

// Builds storage from FWidth, FHeight, FPixelFormat, FLocation, RowAlignment, MinFileSize and
// MaxFileSize. A width or height of zero or less, or no format, leaves the bitmap without storage
// and clamps the sizes to 0. Otherwise the pixels go to a windowing bitmap, a temporary file or
// 32-byte-aligned memory.
void TIEBitmap::AllocateImage() {
    if (FWidth <= 0 || FHeight <= 0 || FPixelFormat == ieNoFormat) {
        FWidth = std::max(FWidth, 0);
        FHeight = std::max(FHeight, 0);
        return;
    }
    // Any failure below leaves the bitmap empty: no size without storage.
    auto fail = [this] {
        FPalette.reset();
        FPaletteLength = 0;
        FWidth = FHeight = FBitCount = FChannelCount = FRowLen = 0;
    };
    if (FLocation == ieTBitmap) {
        static const char* const names[10] = {"", "", "", "", "", "", "ie32f", "ieCMYK", "ieRGB48", "ieCIELab"};
        if (FPixelFormat >= ie32f && FPixelFormat != ieRGB24) {
            std::string msg = std::string(names[FPixelFormat]) + " pixel format not allowed when Location=ieTBitmap";
            fail();
            throw EIEBitmapError(msg);
        }
        // If AllocateWndBitmap throws, fail() clears the size; Dismiss keeps it on success.
        rtl::TScopeExit Undo([&] { fail(); });
        AllocateWndBitmap();
        Undo.Dismiss();
        Full = false;
        return;
    }
    // Bits per pixel and channel count come from the per-format tables.
    FBitCount = IEBitsPerPixel[FPixelFormat];
    FChannelCount = IEChannelsPerPixel[FPixelFormat];
    try {
        // Any exception from CalcRowLength is reported as out of memory, after the size has been
        // cleared.
        FRowLen = CalcRowLength(FWidth, FBitCount, RowAlignment);
    } catch (...) {
        fail();
        throw EOutOfMemory("Out of memory");
    }
    // A paletted bitmap always gets 256 entries, zero-initialised (all black).
    if (FPixelFormat == ie8p) {
        FPalette.reset(new (std::nothrow) TRGB[256]());
        if (!FPalette) {
            fail();
            throw EOutOfMemory("Out of memory");
        }
        FPaletteLength = 256;
    }
    // Worked in 64 bits, so that row length times height cannot overflow int32.
    int64_t size = static_cast<int64_t>(FRowLen) * FHeight;
    // The size decides between memory and file, whatever was asked: a temporary file smaller than
    // MinFileSize moves to memory, and a memory image larger than it moves to a file; an equal
    // size keeps the request. Example: a 1920x1080 ieRGB24 picture with 5760-byte rows needs
    // 6220800 bytes, below a 32 MiB threshold, so it goes to memory.
    if (FLocation == ieTempFile && size < MinFileSize)
        FLocation = ieMemory;
    else if (FLocation == ieMemory && size > MinFileSize)
        FLocation = ieTempFile;
    if (FLocation == ieTempFile) {
        // A picture its temporary file cannot hold is refused before the file is made (and
        // not put in memory, which a picture past MinFileSize may exhaust).
        const std::string folder = IETempFileFolder();
        std::string why = IETempFileRefusal(size, folder, MaxFileSize);
        // The limits are checked first, then the file is made, then its blocks are reserved. A
        // failed reservation means the space was taken in between: the file is dropped and the
        // refusal names the free bytes found now. A file that could not be made without any
        // refusal falls through to memory below.
        if (why.empty() && FFileBuffer->AllocateFile("IMG", size) && !FFileBuffer->Reserve()) {
            // The room went to another file since.
            FFileBuffer->DeAllocate();
            why = TempFileHead(size) + std::to_string(std::max<int64_t>(FreeBytes(folder), 0)) + " bytes free in " +
                  folder;
        }
        if (!why.empty()) {
            fail();
            throw EIETempFileRefused(why);
        }
        // A file that cannot be made puts the image in memory.
        if (!FFileBuffer->IsAllocated()) FLocation = ieMemory;
    }
    if (FLocation == ieMemory) {
        // The 32 bytes of alignment room must not overflow size_t; the check leaves 64.
        if (static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max() - 64) {
            fail();
            throw EOutOfMemory("Out of memory");
        }
        // The 32 extra bytes let FBits be rounded up to a 32-byte boundary inside the block: a
        // block at 0x1008 gives FBits at 0x1020, 24 bytes in.
        size_t blockSize = static_cast<size_t>(size) + 32;
        void* block = UseVirtualAlloc ? AllocVirtualBlock(blockSize) : std::malloc(blockSize);
        if (!block) {
            fail();
            throw EOutOfMemory("Out of memory");
        }
        FMemoryBlock = block;
        FMemoryBlockSize = blockSize;
        // Records how the block was made, so that FreeMemoryBlock frees it the matching way even
        // if UseVirtualAlloc changes later.
        FBlockIsVirtual = UseVirtualAlloc;
        auto addr = reinterpret_cast<uintptr_t>(block);
        FBits = reinterpret_cast<uint8_t*>((addr + 31) & ~static_cast<uintptr_t>(31));
    }
    Full = false;
}

// Row 0 is the top. Memory rows are stored bottom-up: with height 3 and FRowLen 12, row 0 sits at
// offset 24 and row 2 at 0. File rows are top-down at Row*FRowLen, and only one is mapped at a
// time: the previous one is unmapped (written back if Access includes write), so an earlier row
// pointer stops being valid on the next call.
void* TIEBitmap::GetScanline(int32_t Row) {
    switch (FLocation) {
        case ieMemory:
            return FBits + static_cast<size_t>(FRowLen) * static_cast<size_t>(FHeight - Row - 1);
        case ieTempFile:
            if (FMappedRow) {
                void* m = FMappedRow;
                FMappedRow = nullptr;
                FFileBuffer->UnMap(m);
            }
            // The row is mapped with the current Access, so callers set Access before fetching
            // rows and call ReleaseMappedRows after the last one.
            FMappedRow = FFileBuffer->Map(Access, FRowLen, static_cast<int64_t>(Row) * FRowLen);
            return FMappedRow;
        default:
            return FRowCache[static_cast<size_t>(Row)];
    }
}

// The owner of a windowing bitmap may have changed it, so the getters sync from it before
// answering.
int32_t TIEBitmap::GetBitCount() {
    if (FLocation == ieTBitmap) SyncFromTBitmap();
    return FBitCount;
}
int32_t TIEBitmap::GetHeight() {
    if (FLocation == ieTBitmap) SyncFromTBitmap();
    return FHeight;
}
int32_t TIEBitmap::GetWidth() {
    if (FLocation == ieTBitmap) SyncFromTBitmap();
    return FWidth;
}
TIEPixelFormat TIEBitmap::GetPixelFormat() {
    if (FLocation == ieTBitmap) SyncFromTBitmap();
    return FPixelFormat;
}
int32_t TIEBitmap::GetRowLen() {
    if (FLocation == ieTBitmap) SyncFromTBitmap();
    return FRowLen;
}

// An index outside the palette, or a bitmap without one, reads as black.
TRGB TIEBitmap::GetPalette(int32_t Index) {
    if (Index < 0 || Index >= FPaletteLength || !FPalette) return TRGB{0, 0, 0};
    return FPalette[Index];
}

// Out-of-range indexes are ignored; a change is passed on to the windowing bitmap.
void TIEBitmap::SetPalette(int32_t Index, TRGB Value) {
    if (Index < 0 || Index >= FPaletteLength || !FPalette) return;
    FPalette[Index] = Value;
    SyncPaletteToTBitmap();
}

// Writes back the single mapped file row; without this call the writes to the last row fetched
// would not reach the file.
void TIEBitmap::ReleaseMappedRows() {
    if (FMappedRow) {
        void* m = FMappedRow;
        FMappedRow = nullptr;
        FFileBuffer->UnMap(m);
    }
}

// Row by row from Source (the narrower row length), Source read-only, this write-only.
void TIEBitmap::CopyRowsFrom(TIEBitmap* Source) {
    // Source rows are only read, and destination rows are not read from the file before being
    // overwritten, since Map skips the read without iebRead; the scope guard restores both Access
    // values even on a throw.
    TIEDataAccess sa = Source->Access, da = Access;
    Source->Access = iebRead;
    Access = iebWrite;
    rtl::TScopeExit Cleanup([&] {
        Source->Access = sa;
        Access = da;
    });
    // The overlap of the two is copied: a 100-byte by 50-row source into an 80-byte by 60-row
    // destination copies 80 bytes of rows 0..49, and the rest of the destination is left as it
    // was.
    int32_t len = std::min(FRowLen, Source->FRowLen);
    int32_t rows = std::min(FHeight, Source->FHeight);
    for (int32_t y = 0; y < rows; ++y) {
        // Each bitmap maps rows in its own file buffer, so s stays valid while the destination row
        // is fetched.
        const void* s = Source->GetScanline(y);
        std::memcpy(GetScanline(y), s, static_cast<size_t>(len));
    }
    ReleaseMappedRows();
    Source->ReleaseMappedRows();
}

// Only another TIEBitmap is taken; anything else, and the bitmap itself, is ignored. The alpha
// channel is copied (made on demand) or dropped to match the source, except in an alpha plane.
// Full is copied after AssignImage, which clears it.
void TIEBitmap::Assign(TObject* Source) {
    auto* src = dynamic_cast<TIEBitmap*>(Source);
    if (!src || src == this) return;
    AssignImage(src);
    Full = src->Full;
    if (!FIsAlpha) {
        if (src->FAlphaChannel)
            GetAlphaChannel()->Assign(src->FAlphaChannel.get());
        else
            FAlphaChannel.reset();
    }
    BWConversion = src->BWConversion;
}

// Copies size, format, row alignment, pixels and palette, and keeps this bitmap's own location,
// alpha channel and file limits. An empty source frees the storage and takes its format, except
// that a windowing-bitmap location is left untouched.
void TIEBitmap::AssignImage(TIEBitmap* Source) {
    if (!Source || Source == this) return;
    if (Source->IsEmpty()) {
        if (FLocation != ieTBitmap) {
            FreeImage(false);
            FPixelFormat = Source->FPixelFormat;
        }
        return;
    }
    // A wrapped windowing bitmap takes the copy itself: whoever wraps it keeps seeing the pixels.
    TBitmap* wrapped = FLocation == ieTBitmap && FWndBitmapIsExternal ? FWndBitmap : nullptr;
    if (wrapped) FWndBitmap = nullptr;
    FreeImage(false);
    if (wrapped) {
        FWndBitmap = wrapped;
        FWndBitmapIsExternal = true;
    }
    FWidth = Source->FWidth;
    FHeight = Source->FHeight;
    FPixelFormat = Source->FPixelFormat;
    RowAlignment = Source->RowAlignment;
    AllocateImage();
    // The source's mapped row is written back first, so both the file copy and the row copy see
    // its latest bytes.
    Source->ReleaseMappedRows();
    bool copied = false;
    // When both images are temporary files with the same row length, the file bytes are copied
    // directly; a failed CopyTo falls back to copying row by row.
    if (FLocation == ieTempFile && Source->FLocation == ieTempFile && FRowLen == Source->FRowLen) {
        ReleaseMappedRows();
        copied = Source->FFileBuffer->CopyTo(*FFileBuffer, static_cast<int64_t>(FRowLen) * FHeight, 0);
    }
    if (!copied) CopyRowsFrom(Source);
    // The palette is copied up to the shorter of the two lengths.
    for (int32_t i = 0; i < FPaletteLength && i < Source->FPaletteLength; ++i) FPalette[i] = Source->FPalette[i];
    SyncPaletteToTBitmap();
    Full = false;
}

// Hands the storage over by pointer, copying no pixels; Dest's own image and alpha channel are
// freed first. Afterwards this bitmap is empty with ieNoFormat and a fresh file buffer, but keeps
// its FLocation, FIsAlpha, Access and file limits.
void TIEBitmap::MoveContentTo(TIEBitmap* Dest) {
    if (Dest == this) return;
    Dest->FreeImage(true);
    Dest->FWidth = FWidth;
    Dest->FHeight = FHeight;
    Dest->FBitCount = FBitCount;
    Dest->FChannelCount = FChannelCount;
    Dest->FBits = FBits;
    Dest->FMemoryBlock = FMemoryBlock;
    Dest->FMemoryBlockSize = FMemoryBlockSize;
    Dest->FBlockIsVirtual = FBlockIsVirtual;
    // The mapped row lives in the file buffer being moved, so its pointer goes along with it.
    Dest->FMappedRow = FMappedRow;
    Dest->FRowLen = FRowLen;
    Dest->FPixelFormat = FPixelFormat;
    Dest->FPalette = std::move(FPalette);
    Dest->FPaletteLength = FPaletteLength;
    Dest->FAlphaChannel = std::move(FAlphaChannel);
    Dest->FIsAlpha = FIsAlpha;
    Dest->FWndBitmap = FWndBitmap;
    Dest->FRowCache = std::move(FRowCache);
    FRowCache.clear();
    Dest->FLocation = FLocation;
    Dest->Full = Full;
    Dest->FWndBitmapIsExternal = FWndBitmapIsExternal;
    Dest->FMemoryIsExternal = FMemoryIsExternal;
    Dest->BWConversion = BWConversion;
    Dest->RowAlignment = RowAlignment;
    Dest->UseVirtualAlloc = UseVirtualAlloc;
    // A new empty buffer, so that the two bitmaps never share one file.
    Dest->FFileBuffer = std::move(FFileBuffer);
    FFileBuffer = std::make_unique<TIEFileBuffer>();
    FPixelFormat = ieNoFormat;
    FWidth = FHeight = FBitCount = FChannelCount = FRowLen = 0;
    FBits = nullptr;
    FMemoryBlock = nullptr;
    FMemoryBlockSize = 0;
    FBlockIsVirtual = false;
    FMappedRow = nullptr;
    FPaletteLength = 0;
    FWndBitmap = nullptr;
    FWndBitmapIsExternal = FMemoryIsExternal = false;
    Full = false;
}

// The content is parked in tmp, new storage is made, the rows are copied back and tmp frees the
// old storage when it goes out of scope. If Allocate throws, the guard moves the content back and
// restores the old location before the exception goes on. Allocate can still switch between memory
// and file by size against MinFileSize, so the final location may differ from Value.
void TIEBitmap::SetLocation(TIELocation Value) {
    if (Value == FLocation) return;
    // A windowing bitmap holds 16-bit grey as 8-bit grey: the pixels are converted first.
    if (Value == ieTBitmap && FPixelFormat == ie16g && !IsEmpty()) ConvertTo(ie8g);
    TIEBitmap tmp;
    MoveContentTo(&tmp);
    TIELocation old = tmp.FLocation;
    FLocation = Value;
    // The new storage could not be made: the pixels go back where they were.
    rtl::TScopeExit PutPixelsBack([&] {
        tmp.MoveContentTo(this);
        FLocation = old;
    });
    Allocate(tmp.FWidth, tmp.FHeight, tmp.FPixelFormat);
    PutPixelsBack.Dismiss();
    FIsAlpha = tmp.FIsAlpha;
    if (!IsEmpty()) CopyRowsFrom(&tmp);
    for (int32_t i = 0; i < FPaletteLength && i < tmp.FPaletteLength; ++i) FPalette[i] = tmp.FPalette[i];
    SyncPaletteToTBitmap();
    Full = tmp.Full;
    // The alpha channel follows the new location, except that it stays in memory where the image
    // is a windowing bitmap, as in CreateAsAlpha.
    FAlphaChannel = std::move(tmp.FAlphaChannel);
    if (FAlphaChannel) FAlphaChannel->SetLocation(Value == ieTBitmap ? ieMemory : Value);
}


// Width and height change keeping the top-left pixels (and the palette).
static void ResizeKeeping(TIEBitmap* B, int32_t NewWidth, int32_t NewHeight);

// Setting the current width does nothing; any other width keeps the top-left pixels.
void TIEBitmap::SetWidth(int32_t NewValue) {
    if (NewValue == FWidth) return;
    ResizeKeeping(this, NewValue, FHeight);
}

void TIEBitmap::SetHeight(int32_t NewValue) {
    if (NewValue == FHeight) return;
    ResizeKeeping(this, FWidth, NewValue);
}

struct TIEBitmapAccess {
    // Resizes the alpha channel first (an alpha plane has none, so this recursion is one level
    // deep). A windowing bitmap is resized in place. An empty bitmap only records the size, and
    // makes storage if it has a format and both sides are positive. Otherwise the content is
    // parked in tmp, new storage is made and the overlap is copied back.
    static void ResizeKeeping(TIEBitmap* B, int32_t NewWidth, int32_t NewHeight) {
        if (B->FAlphaChannel) ResizeKeeping(B->FAlphaChannel.get(), NewWidth, NewHeight);
        if (B->FLocation == ieTBitmap && B->FWndBitmap) {
            // The windowing bitmap keeps its overlapping pixels itself.
            B->WndBitmapSetSize(NewWidth, NewHeight);
            return;
        }
        if (B->FPixelFormat == ieNoFormat || B->IsEmpty()) {
            B->FWidth = std::max(NewWidth, 0);
            B->FHeight = std::max(NewHeight, 0);
            if (B->FPixelFormat != ieNoFormat && B->FWidth > 0 && B->FHeight > 0) {
                auto alpha = std::move(B->FAlphaChannel);
                B->AllocateImage();
                B->FAlphaChannel = std::move(alpha);
            }
            return;
        }
        TIEBitmap tmp;
        B->MoveContentTo(&tmp);
        B->FLocation = tmp.FLocation;
        B->FIsAlpha = tmp.FIsAlpha;
        // If Allocate throws, the old content goes back to B.
        rtl::TScopeExit PutPixelsBack([&] { tmp.MoveContentTo(B); });
        B->Allocate(NewWidth, NewHeight, tmp.FPixelFormat);
        PutPixelsBack.Dismiss();
        // CopyRowsFrom copies the narrower rows and the smaller height, both counted from the top,
        // so the top-left pixels are kept.
        if (!B->IsEmpty()) B->CopyRowsFrom(&tmp);
        for (int32_t i = 0; i < B->FPaletteLength && i < tmp.FPaletteLength; ++i) B->FPalette[i] = tmp.FPalette[i];
        B->FAlphaChannel = std::move(tmp.FAlphaChannel);
        // Any newly exposed area holds no defined values, so the image is no longer known to be
        // full.
        B->Full = false;
    }
};

static void ResizeKeeping(TIEBitmap* B, int32_t NewWidth, int32_t NewHeight) {
    TIEBitmapAccess::ResizeKeeping(B, NewWidth, NewHeight);
}

// Changes the canvas size with an alignment per axis: 0 keeps the left or top edge, 1 centres, any
// other value keeps the right or bottom edge. When shrinking, the kept part is first moved to the
// top-left, since SetWidth and SetHeight keep that corner. When growing, the new area is filled
// first and the old content is then shifted into place.
void TIEBitmap::Resize(int32_t NewWidth, int32_t NewHeight, double BackgroundColor, double AlphaFill,
                       int HorizAlign, int VertAlign) {
    int32_t W = FWidth, H = FHeight;
    auto steps = [&](TIEBitmap* b, double fill) {
        if (NewWidth < W && HorizAlign != 0) {
            // Example: W 100, NewWidth 60, centred: x0 = 20, so columns 20..79 move to 0..59.
            int32_t x0 = HorizAlign == 1 ? (W - NewWidth) / 2 : W - NewWidth;
            b->MoveRect(x0, 0, x0 + NewWidth - 1, H - 1, 0, 0, fill);
        }
        if (NewHeight < H && VertAlign != 0) {
            int32_t y0 = VertAlign == 1 ? (H - NewHeight) / 2 : H - NewHeight;
            // After the horizontal step the kept columns are 0..min(W, NewWidth)-1, so only those
            // are moved.
            b->MoveRect(0, y0, std::min(W, NewWidth) - 1, y0 + NewHeight - 1, 0, 0, fill);
        }
    };
    steps(this, BackgroundColor);
    if (FAlphaChannel) steps(FAlphaChannel.get(), AlphaFill);
    SetWidth(NewWidth);
    SetHeight(NewHeight);
    auto grow = [&](TIEBitmap* b, double fill) {
        int32_t oldW = std::min(W, NewWidth), oldH = std::min(H, NewHeight);
        if (NewWidth > W) {
            // FillRect clips to the new size, so filling up to NewHeight-1 is in range.
            b->FillRect(W, 0, NewWidth - 1, NewHeight - 1, fill);
            if (HorizAlign != 0) {
                // Example: W 60 grown to 100, centred: d = 20, columns 0..59 move to 20..79, and
                // MoveRect fills the vacated 0..19.
                int32_t d = HorizAlign == 1 ? (NewWidth - W) / 2 : NewWidth - W;
                b->MoveRect(0, 0, W - 1, oldH - 1, d, 0, fill);
            }
        }
        if (NewHeight > H) {
            b->FillRect(0, H, NewWidth - 1, NewHeight - 1, fill);
            if (VertAlign != 0) {
                int32_t d = VertAlign == 1 ? (NewHeight - H) / 2 : NewHeight - H;
                b->MoveRect(0, 0, NewWidth - 1, H - 1, 0, d, fill);
            }
        }
        (void)oldW;
    };
    grow(this, BackgroundColor);
    if (FAlphaChannel) grow(FAlphaChannel.get(), AlphaFill);
}

// Copies through a temporary bitmap, so source and destination may overlap. The source rectangle
// is filled with FillValue first, so the parts the moved copy does not cover end up filled. tmp
// carries the old Full, and CopyRectTo clears Full on the copy-back only if that was false;
// FillRect has already cleared it for a value below the maximum.
void TIEBitmap::MoveRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t DstX, int32_t DstY,
                         double FillValue) {
    int32_t w = X2 - X1 + 1, h = Y2 - Y1 + 1;
    if (w <= 0 || h <= 0 || IsEmpty()) return;
    TIEBitmap tmp;
    tmp.Allocate(w, h, FPixelFormat);
    bool wasFull = Full;
    CopyRectTo(&tmp, X1, Y1, 0, 0, w, h);
    FillRect(X1, Y1, X2, Y2, FillValue);
    tmp.Full = wasFull;
    tmp.CopyRectTo(this, 0, 0, DstX, DstY, w, h);
}

namespace {
// 0 for ie1g and unknown formats; CopyRectTo copies nothing in those unless it is one of its 1-bit
// cases.
int BytesPerPixel(TIEPixelFormat f) {
    switch (f) {
        case ie8p: case ie8g: return 1;
        case ie16g: return 2;
        case ieRGB24: case ieCIELab: return 3;
        case ie32f: case ieCMYK: return 4;
        case ieRGB48: return 6;
        default: return 0;
    }
}

// Clips a rectangle copy between two bitmaps; false when nothing is left.
bool ClipCopy(int32_t SW, int32_t SH, int32_t DW, int32_t DH, int32_t& SrcX, int32_t& SrcY, int32_t& DstX,
              int32_t& DstY, int32_t& Width, int32_t& Height) {
    // A negative destination moves the source start by the same amount and shortens the copy: DstX
    // -5, SrcX 0, Width 20 become SrcX 5, Width 15, DstX 0.
    if (DstX < 0) {
        SrcX -= DstX;
        Width += DstX;
        DstX = 0;
    }
    if (DstY < 0) {
        SrcY -= DstY;
        Height += DstY;
        DstY = 0;
    }
    if (SrcX < 0) {
        DstX -= SrcX;
        Width += SrcX;
        SrcX = 0;
    }
    if (SrcY < 0) {
        DstY -= SrcY;
        Height += SrcY;
        SrcY = 0;
    }
    // Nothing is copied to or from an empty bitmap.
    if (SW <= 0 || SH <= 0 || DW <= 0 || DH <= 0) return false;
    if (SrcX > SW - 1 || SrcY > SH - 1 || DstX > DW - 1 || DstY > DH - 1) return false;
    // The copy stops at whichever right or bottom edge comes first.
    Width = std::min({Width, SW - SrcX, DW - DstX});
    Height = std::min({Height, SH - SrcY, DH - DstY});
    return Width > 0 && Height > 0;
}
}  // namespace

// Copies only between equal formats, 1-bit to 1-bit, or 1-bit to RGB24 (set bits white, others
// black); any other pair, and any rectangle that clips away, does nothing.
void TIEBitmap::CopyRectTo(TIEBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY,
                           int32_t Width, int32_t Height) {
    if (!Dest || Dest == this) return;
    if (!ClipCopy(FWidth, FHeight, Dest->FWidth, Dest->FHeight, SrcX, SrcY, DstX, DstY, Width, Height)) return;
    TIEPixelFormat sf = FPixelFormat, df = Dest->FPixelFormat;
    int bpp = BytesPerPixel(sf);
    bool oneToOne = sf == ie1g && df == ie1g, oneToRGB = sf == ie1g && df == ieRGB24;
    if (!oneToOne && !oneToRGB && (sf != df || bpp == 0)) return;
    TIEDataAccess sa = Access, da = Dest->Access;
    Access = iebRead;
    // The destination rows are only partly overwritten, so their other bytes must be read from the
    // file before being written back.
    Dest->Access = iebRead | iebWrite;
    std::vector<uint8_t> row(static_cast<size_t>(FRowLen));
    for (int32_t y = 0; y < Height; ++y) {
        // The source row is copied out: both bitmaps may map one row at a time.
        std::memcpy(row.data(), GetScanline(SrcY + y), row.size());
        auto* d = static_cast<uint8_t*>(Dest->GetScanline(DstY + y));
        if (oneToOne) {
            CopyBits(d, row.data(), DstX, SrcX, Width, FRowLen);
        } else if (oneToRGB) {
            for (int32_t x = 0; x < Width; ++x)
                std::memset(d + 3 * (DstX + x), GetBit(row.data(), SrcX + x) ? 255 : 0, 3);
        } else {
            std::memcpy(d + static_cast<size_t>(DstX) * bpp, row.data() + static_cast<size_t>(SrcX) * bpp,
                        static_cast<size_t>(Width) * bpp);
        }
    }
    // The last mapped row of each bitmap is written back before the Access values are restored.
    ReleaseMappedRows();
    Dest->ReleaseMappedRows();
    Access = sa;
    Dest->Access = da;
    // A full alpha channel stays full only when what came in was full too.
    if (Dest->Full && !Full) Dest->Full = false;
}

// Merges alpha as a per-pixel maximum, so the more opaque value wins: 100 in the destination and
// 200 in the source give 200. Both alpha channels are made on demand if missing; an alpha plane
// has none, so it does nothing, and it needs both planes in ie8g.
void TIEBitmap::MergeAlphaRectTo(TIEBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY,
                                 int32_t Width, int32_t Height) {
    if (!Dest || Dest == this) return;
    if (!ClipCopy(FWidth, FHeight, Dest->FWidth, Dest->FHeight, SrcX, SrcY, DstX, DstY, Width, Height)) return;
    TIEBitmap* sa = GetAlphaChannel();
    TIEBitmap* dstA = Dest->GetAlphaChannel();
    if (!sa || !dstA || sa->FPixelFormat != ie8g || dstA->FPixelFormat != ie8g) return;
    std::vector<uint8_t> row(static_cast<size_t>(sa->FRowLen));
    for (int32_t y = 0; y < Height; ++y) {
        std::memcpy(row.data(), sa->GetScanline(SrcY + y), row.size());
        auto* d = static_cast<uint8_t*>(dstA->GetScanline(DstY + y));
        for (int32_t x = 0; x < Width; ++x) d[DstX + x] = std::max(d[DstX + x], row[SrcX + x]);
    }
    sa->ReleaseMappedRows();
    dstA->ReleaseMappedRows();
}

// ---- Alpha channel ------------------------------------------------------------------
TIEBitmap* TIEBitmap::GetAlphaChannel() {
    // An alpha plane answers nullptr. Otherwise the channel is made on the first request, at this
    // bitmap's size and location and fully opaque.
    if (FIsAlpha) return nullptr;
    if (!FAlphaChannel) FAlphaChannel = CreateAsAlpha(FWidth, FHeight, FLocation, MaxFileSize);
    return FAlphaChannel.get();
}

void TIEBitmap::RemoveAlphaChannel() {
    if (!FIsAlpha) FAlphaChannel.reset();
}

// On an ordinary bitmap without alpha this makes one, so an unset pixel reads as 255.
uint8_t TIEBitmap::GetAlpha(int32_t X, int32_t Y) {
    TIEBitmap* a = FIsAlpha ? this : GetAlphaChannel();
    return a->GetPixel8(X, Y);
}

void TIEBitmap::SetAlpha(int32_t X, int32_t Y, uint8_t Value) {
    TIEBitmap* a = FIsAlpha ? this : GetAlphaChannel();
    a->SetPixel8(X, Y, Value);
}

// Recomputes Full by scanning every byte of every row with read-only access; an empty bitmap is
// not full.
void TIEBitmap::SyncFull() {
    TIEDataAccess sa = Access;
    Access = iebRead;
    bool full = !IsEmpty();
    for (int32_t y = 0; y < FHeight && full; ++y) {
        auto* r = static_cast<const uint8_t*>(GetScanline(y));
        for (int32_t i = 0; i < FRowLen; ++i)
            if (r[i] != 255) {
                full = false;
                break;
            }
    }
    ReleaseMappedRows();
    Access = sa;
    Full = full;
}

// An empty bitmap counts as all zero.
bool TIEBitmap::IsAllZero() {
    TIEDataAccess sa = Access;
    Access = iebRead;
    bool zero = true;
    for (int32_t y = 0; y < FHeight && zero; ++y) {
        auto* r = static_cast<const uint8_t*>(GetScanline(y));
        for (int32_t i = 0; i < FRowLen; ++i)
            if (r[i] != 0) {
                zero = false;
                break;
            }
    }
    ReleaseMappedRows();
    Access = sa;
    return zero;
}

// For a paletted image all 256 entries are checked, used or not; formats other than ie8p and
// ieRGB24 are always answered as grey.
bool TIEBitmap::IsGrayScale() {
    if (FPixelFormat == ie8p) {
        for (int32_t i = 0; i < FPaletteLength; ++i)
            if (FPalette[i].r != FPalette[i].g || FPalette[i].g != FPalette[i].b) return false;
        return true;
    }
    if (FPixelFormat == ieRGB24) {
        TIEDataAccess sa = Access;
        Access = iebRead;
        bool grey = true;
        for (int32_t y = 0; y < FHeight && grey; ++y) {
            auto* p = static_cast<const TRGB*>(GetScanline(y));
            for (int32_t x = 0; x < FWidth; ++x)
                if (p[x].r != p[x].g || p[x].g != p[x].b) {
                    grey = false;
                    break;
                }
        }
        ReleaseMappedRows();
        Access = sa;
        return grey;
    }
    return true;
}

// ---- Filling ----------------------------------------------------------------------
namespace {
// What one pixel of a format holds for a fill value, and whether it is the maximum.
struct FillPixel {
    // The encoded pixel, up to 8 bytes, of which only size are used.
    uint8_t bytes[8] = {};
    // 0 when the format has no encoding here; FillRect then writes nothing.
    int size = 0;
    bool full = false;
};

// Integer formats take the value truncated to an integer, the RGB-based ones take it as a colour
// through ColorToRGBTriple, and ie32f takes it as is.
FillPixel MakeFillPixel(TIEPixelFormat f, double Value) {
    FillPixel p;
    auto V = static_cast<int64_t>(Value);
    auto colour = [&] { return ColorToRGBTriple(static_cast<uint32_t>(V)); };
    switch (f) {
        case ie8p:
        case ie8g:
            p.bytes[0] = static_cast<uint8_t>(V);
            p.size = 1;
            p.full = V == 255;
            break;
        case ie16g: {
            auto w = static_cast<uint16_t>(V);
            std::memcpy(p.bytes, &w, 2);
            p.size = 2;
            p.full = V == 65535;
            break;
        }
        case ieRGB24: {
            TRGB c = colour();
            std::memcpy(p.bytes, &c, 3);
            p.size = 3;
            p.full = c.r == 255 && c.g == 255 && c.b == 255;
            break;
        }
        case ie32f: {
            float v = static_cast<float>(Value);
            std::memcpy(p.bytes, &v, 4);
            p.size = 4;
            p.full = Value == 1;
            break;
        }
        case ieCMYK: {
            TRGB c = colour();
            // k is the largest of the three channels and the others are scaled up to it; 0 is
            // raised to 1 to avoid dividing by zero. Example: 100, 50, 0 give 255, 127, 0 with k
            // 100.
            int k = std::max({c.r, c.g, c.b});
            if (k == 0) k = 1;
            TCMYK m{static_cast<uint8_t>(c.r * 255 / k), static_cast<uint8_t>(c.g * 255 / k),
                    static_cast<uint8_t>(c.b * 255 / k), static_cast<uint8_t>(k)};
            std::memcpy(p.bytes, &m, 4);
            p.size = 4;
            p.full = c.r == 255 && c.g == 255 && c.b == 255;
            break;
        }
        case ieRGB48: {
            TRGB c = colour();
            // Times 257 widens 8 bits to 16 exactly: 255 gives 65535 and 128 gives 32896.
            TRGB48 w{static_cast<uint16_t>(c.r * 257), static_cast<uint16_t>(c.g * 257),
                     static_cast<uint16_t>(c.b * 257)};
            std::memcpy(p.bytes, &w, 6);
            p.size = 6;
            p.full = c.r == 255 && c.g == 255 && c.b == 255;
            break;
        }
        case ieCIELab: {
            TRGB c = colour();
            TCIELab l = RGBToCIELab(c);
            std::memcpy(p.bytes, &l, 3);
            p.size = 3;
            p.full = c.r == 255 && c.g == 255 && c.b == 255;
            break;
        }
        default:
            break;
    }
    return p;
}
}  // namespace

// One-byte formats memset whole rows, 1-bit images using all-ones or all-zero bytes; the others
// build one row from the pixel pattern and copy it into every row. Access is write-only for the
// fill, so file rows are not read first. Full follows the value.
void TIEBitmap::Fill(double Value) {
    if (IsEmpty()) return;
    TIEDataAccess sa = Access;
    Access = iebWrite;
    auto V = static_cast<int64_t>(Value);
    if (FPixelFormat == ie1g || FPixelFormat == ie8p || FPixelFormat == ie8g) {
        uint8_t b = FPixelFormat == ie1g ? (V != 0 ? 255 : 0) : static_cast<uint8_t>(V);
        for (int32_t y = 0; y < FHeight; ++y) std::memset(GetScanline(y), b, static_cast<size_t>(FRowLen));
        Full = FPixelFormat == ie1g ? V != 0 : V == 255;
    } else {
        FillPixel p = MakeFillPixel(FPixelFormat, Value);
        // Started at zero, so the padding past the last pixel of each row is written as zeros.
        std::vector<uint8_t> row(static_cast<size_t>(FRowLen), 0);
        for (int32_t x = 0; x < FWidth; ++x) std::memcpy(row.data() + static_cast<size_t>(x) * p.size, p.bytes, p.size);
        for (int32_t y = 0; y < FHeight; ++y) std::memcpy(GetScanline(y), row.data(), row.size());
        Full = p.full;
    }
    ReleaseMappedRows();
    Access = sa;
}

// Clipped to the image and using the current Access, unlike Fill; a 1-bit image is set bit by bit.
// Full is only ever cleared here, never set.
void TIEBitmap::FillRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, double Value) {
    if (IsEmpty()) return;
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    X2 = std::min(X2, FWidth - 1);
    Y2 = std::min(Y2, FHeight - 1);
    if (X1 > X2 || Y1 > Y2) return;
    bool maximum;
    if (FPixelFormat == ie1g) {
        bool v = static_cast<int64_t>(Value) != 0;
        for (int32_t y = Y1; y <= Y2; ++y) {
            void* r = GetScanline(y);
            for (int32_t x = X1; x <= X2; ++x) SetBit(r, x, v);
        }
        maximum = v;
    } else {
        FillPixel p = MakeFillPixel(FPixelFormat, Value);
        if (p.size == 0) return;
        for (int32_t y = Y1; y <= Y2; ++y) {
            auto* r = static_cast<uint8_t*>(GetScanline(y));
            for (int32_t x = X1; x <= X2; ++x) std::memcpy(r + static_cast<size_t>(x) * p.size, p.bytes, p.size);
        }
        maximum = p.full;
    }
    ReleaseMappedRows();
    // Part of the image now holds something below the maximum: no longer full.
    if (!maximum) Full = false;
}

// ---- Pixel accessors -----------------------------------------------------------------
uint8_t TIEBitmap::GetPixel8(int32_t X, int32_t Y) { return Scanline(Y)[X]; }
// Writing 255 never sets Full; only values below it clear it.
void TIEBitmap::SetPixel8(int32_t X, int32_t Y, uint8_t Value) {
    Scanline(Y)[X] = Value;
    if (Value != 255) Full = false;
}
// memcpy reads the two bytes whatever the alignment of the row address.
uint16_t TIEBitmap::GetPixel16(int32_t X, int32_t Y) {
    uint16_t v;
    std::memcpy(&v, Scanline(Y) + 2 * static_cast<size_t>(X), 2);
    return v;
}
void TIEBitmap::SetPixel16(int32_t X, int32_t Y, uint16_t Value) {
    std::memcpy(Scanline(Y) + 2 * static_cast<size_t>(X), &Value, 2);
    if (Value != 65535) Full = false;
}
float TIEBitmap::GetPixel32f(int32_t X, int32_t Y) {
    float v;
    std::memcpy(&v, Scanline(Y) + 4 * static_cast<size_t>(X), 4);
    return v;
}
// Any value below 1.0 clears Full.
void TIEBitmap::SetPixel32f(int32_t X, int32_t Y, float Value) {
    std::memcpy(Scanline(Y) + 4 * static_cast<size_t>(X), &Value, 4);
    if (Value < 1) Full = false;
}
TCMYK TIEBitmap::GetPixelCMYK(int32_t X, int32_t Y) {
    TCMYK v;
    std::memcpy(&v, Scanline(Y) + 4 * static_cast<size_t>(X), 4);
    return v;
}
// The CMYK, RGB24 and CIELab setters leave Full as it is.
void TIEBitmap::SetPixelCMYK(int32_t X, int32_t Y, TCMYK Value) {
    std::memcpy(Scanline(Y) + 4 * static_cast<size_t>(X), &Value, 4);
}
TRGB TIEBitmap::GetPixelRGB24(int32_t X, int32_t Y) {
    TRGB v;
    std::memcpy(&v, Scanline(Y) + 3 * static_cast<size_t>(X), 3);
    return v;
}
void TIEBitmap::SetPixelRGB24(int32_t X, int32_t Y, TRGB Value) {
    std::memcpy(Scanline(Y) + 3 * static_cast<size_t>(X), &Value, 3);
}
TRGB48 TIEBitmap::GetPixelRGB48(int32_t X, int32_t Y) {
    TRGB48 v;
    std::memcpy(&v, Scanline(Y) + 6 * static_cast<size_t>(X), 6);
    return v;
}
void TIEBitmap::SetPixelRGB48(int32_t X, int32_t Y, TRGB48 Value) {
    std::memcpy(Scanline(Y) + 6 * static_cast<size_t>(X), &Value, 6);
    if (Value.r != 65535 || Value.g != 65535 || Value.b != 65535) Full = false;
}
TCIELab TIEBitmap::GetPixelCIELab(int32_t X, int32_t Y) {
    TCIELab v;
    std::memcpy(&v, Scanline(Y) + 3 * static_cast<size_t>(X), 3);
    return v;
}
void TIEBitmap::SetPixelCIELab(int32_t X, int32_t Y, TCIELab Value) {
    std::memcpy(Scanline(Y) + 3 * static_cast<size_t>(X), &Value, 3);
}
bool TIEBitmap::GetPixel1(int32_t X, int32_t Y) { return GetBit(Scanline(Y), X) != 0; }
void TIEBitmap::SetPixel1(int32_t X, int32_t Y, bool Value) {
    SetBit(Scanline(Y), X, Value);
    if (!Value) Full = false;
}

// Gives one pixel of any format as 8-bit RGB. ie16g keeps the high byte (0x1234 gives 0x12), and
// ie32f maps 0..1 to 0..255 (0.5 gives 127).
TRGB TIEBitmap::GetPixelRGB(int32_t X, int32_t Y) {
    switch (FPixelFormat) {
        case ie1g: return GetPixel1(X, Y) ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
        case ie8p: return GetPalette(GetPixel8(X, Y));
        case ie8g: {
            uint8_t v = GetPixel8(X, Y);
            return TRGB{v, v, v};
        }
        case ie16g: {
            auto v = static_cast<uint8_t>(GetPixel16(X, Y) >> 8);
            return TRGB{v, v, v};
        }
        case ieRGB24: return GetPixelRGB24(X, Y);
        case ie32f: {
            // Limited to 0..1 so that out-of-range values do not wrap around.
            double f = std::clamp(static_cast<double>(GetPixel32f(X, Y)), 0.0, 1.0);
            auto v = static_cast<uint8_t>(static_cast<int>(f * 255));
            return TRGB{v, v, v};
        }
        case ieCMYK: {
            TCMYK c = GetPixelCMYK(X, Y);
            return TRGB{static_cast<uint8_t>(c.y * c.k / 255), static_cast<uint8_t>(c.m * c.k / 255),
                        static_cast<uint8_t>(c.c * c.k / 255)};
        }
        case ieRGB48: {
            TRGB48 w = GetPixelRGB48(X, Y);
            return TRGB{static_cast<uint8_t>(w.b >> 8), static_cast<uint8_t>(w.g >> 8), static_cast<uint8_t>(w.r >> 8)};
        }
        case ieCIELab: return CIELabToRGB(GetPixelCIELab(X, Y));
        default: return TRGB{0, 0, 0};
    }
}

// ---- Borrowed storage --------------------------------------------------------------
void TIEBitmap::WrapMemory(void* Buffer, int32_t Width, int32_t Height, TIEPixelFormat PixelFormat,
                           bool FreeFirst) {
    if (FreeFirst) FreeImage(true);
    FreeMemoryBlock();
    FFileBuffer->DeAllocate();
    FMappedRow = nullptr;
    FWidth = Width;
    FHeight = Height;
    FPixelFormat = PixelFormat;
    FBitCount = IEBitsPerPixel[PixelFormat];
    FChannelCount = IEChannelsPerPixel[PixelFormat];
    FRowLen = CalcRowLength(Width, FBitCount, RowAlignment);
    FLocation = ieMemory;
    FMemoryIsExternal = true;
    FBits = static_cast<uint8_t*>(Buffer);
    FMemoryBlock = Buffer;
    if (PixelFormat == ie8p && !FPalette) {
        FPalette.reset(new TRGB[256]());
        FPaletteLength = 256;
    }
}


// Allocate may choose a temporary file for a large picture; the rows are copied through
// GetScanline, which handles either, using the shorter row length.
void TIEBitmap::CopyFromTIEDibbitmap(TIEDibbitmap* Dib) {
    if (!Dib) return;
    int32_t bc = Dib->GetBitCount();
    TIEPixelFormat f = bc == 1 ? ie1g : bc == 8 ? ie8g : ieRGB24;
    Allocate(Dib->GetWidth(), Dib->GetHeight(), f);
    int32_t len = std::min(FRowLen, Dib->GetRowLen());
    for (int32_t y = 0; y < FHeight; ++y) std::memcpy(GetScanline(y), Dib->GetScanline(y), static_cast<size_t>(len));
    ReleaseMappedRows();
}

// A null mask fills the current image with 255 without reallocating it.
void TIEBitmap::CopyFromTIEMask(TIEMask* Mask) {
    if (!Mask) {
        Fill(255);
        return;
    }
    Allocate(Mask->Width, Mask->Height, Mask->BitsPerPixel == 1 ? ie1g : ie8g);
    int32_t len = std::min(FRowLen, Mask->RowLen);
    for (int32_t y = 0; y < FHeight; ++y) std::memcpy(GetScanline(y), Mask->GetScanline(y), static_cast<size_t>(len));
    ReleaseMappedRows();
    Full = Mask->Full;
}

// Only 1-bit and 8-bit grey images are copied; the mask's bounding box is worked out again after
// its bits are written.
void TIEBitmap::CopyToTIEMask(TIEMask* Mask) {
    if (!Mask || (FPixelFormat != ie1g && FPixelFormat != ie8g)) return;
    Mask->AllocateBits(FWidth, FHeight, FPixelFormat == ie1g ? 1 : 8);
    int32_t len = std::min(FRowLen, Mask->RowLen);
    TIEDataAccess sa = Access;
    Access = iebRead;
    for (int32_t y = 0; y < FHeight; ++y) std::memcpy(Mask->GetScanline(y), GetScanline(y), static_cast<size_t>(len));
    ReleaseMappedRows();
    Access = sa;
    Mask->SyncBoundingBox();
    Mask->Full = Full;
}

// ---- TIEDibbitmap and TIEWorkBitmap ------------------------------------------------------
void TIEDibbitmap::AllocateBits(int32_t Width, int32_t Height, int32_t BitCount) {
    // A size of zero or less keeps the existing bits. The section is bottom-up, with a two-entry
    // colour table (index 0 black, index 1 white) for 1-bit pictures.
    if (Width <= 0 || Height <= 0) return;
    FreeBits();
    int32_t rowLen = CalcRowLength(Width, BitCount, 32);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
    } info{};
    info.h.biSize = 40;
    info.h.biWidth = Width;
    info.h.biHeight = Height;  // positive: bottom-up
    info.h.biPlanes = 1;
    info.h.biBitCount = static_cast<WORD>(BitCount);
    info.h.biCompression = BI_RGB;
    info.h.biSizeImage = static_cast<DWORD>(static_cast<int64_t>(rowLen) * Height);
    info.colors[1] = RGBQUAD{255, 255, 255, 0};
    // The section is selected into its own DC, so that GDI drawing on FDC reaches the bits.
    FDC = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    FSection =
        CreateDIBSection(FDC, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, /*Section=*/nullptr, 0);
    // On failure the DC made above is released before the exception.
    if (!FSection || !bits) {
        FreeBits();
        throw EOutOfMemory("Out of memory");
    }
    FOldBitmap = SelectObject(FDC, FSection);
    FBits = static_cast<uint8_t*>(bits);
    FRowLen = rowLen;
    FWidth = Width;
    FHeight = Height;
    FBitCount = BitCount;
}

void TIEDibbitmap::FreeBits() {
    // The original bitmap is selected back first, since a bitmap still selected into a DC cannot
    // be deleted.
    if (FDC && FOldBitmap) SelectObject(FDC, FOldBitmap);
    if (FSection) DeleteObject(FSection);
    if (FDC) DeleteDC(FDC);
    FDC = nullptr;
    FSection = nullptr;
    FOldBitmap = nullptr;
    FBits = nullptr;
    FWidth = FHeight = FBitCount = FRowLen = 0;
}

// Bottom-up like the memory bitmaps: row 0 is the last row of the bits.
void* TIEDibbitmap::GetScanline(int32_t Row) {
    return FBits + static_cast<size_t>(FRowLen) * static_cast<size_t>(FHeight - Row - 1);
}

// An 8-bit section answers ieNoFormat here.
TIEPixelFormat TIEDibbitmap::GetPixelFormat() {
    return FBitCount == 1 ? ie1g : FBitCount == 24 ? ieRGB24 : ieNoFormat;
}

// Formats other than ie1g and ieRGB24 make no bits.
void TIEDibbitmap::Allocate(int32_t Width, int32_t Height, TIEPixelFormat PixelFormat) {
    if (PixelFormat == ie1g) AllocateBits(Width, Height, 1);
    else if (PixelFormat == ieRGB24) AllocateBits(Width, Height, 24);
}

// Reallocates only when the size or bit count differs, then copies every byte including the row
// padding.
void TIEDibbitmap::Assign(TObject* Source) {
    auto* s = dynamic_cast<TIEDibbitmap*>(Source);
    if (!s || s == this || !s->FBits) return;
    if (FWidth != s->FWidth || FHeight != s->FHeight || FBitCount != s->FBitCount)
        AllocateBits(s->FWidth, s->FHeight, s->FBitCount);
    std::memcpy(FBits, s->FBits, static_cast<size_t>(FRowLen) * FHeight);
}

TIEWorkBitmap::TIEWorkBitmap(int32_t AWidth, int32_t AHeight, int32_t ABitsPerPixel) {
    if (AWidth > 0 && AHeight > 0) Allocate(AWidth, AHeight, ABitsPerPixel);
}

void TIEWorkBitmap::Allocate(int32_t AWidth, int32_t AHeight, int32_t ABitsPerPixel) {
    // Same dimensions keep the existing bits and contents; otherwise the vector is cleared and
    // resized, so the new bits start at zero.
    if (AWidth == Width && AHeight == Height && ABitsPerPixel == BitsPerPixel) return;
    FreeBits();
    RowLen = CalcRowLength(AWidth, ABitsPerPixel, 32);
    FBits.resize(static_cast<size_t>(RowLen) * AHeight);
    Width = AWidth;
    Height = AHeight;
    BitsPerPixel = ABitsPerPixel;
}

// Releases the buffer (shrink_to_fit asks for the memory back) and zeroes the dimensions, so the
// next Allocate always reallocates.
void TIEWorkBitmap::FreeBits() {
    FBits.clear();
    FBits.shrink_to_fit();
    Width = Height = BitsPerPixel = RowLen = 0;
}
