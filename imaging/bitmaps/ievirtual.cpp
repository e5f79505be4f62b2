// Virtual image list.
#include "imaging/bitmaps/ievirtual.h"

#include <algorithm>
#include <cstring>

#include "imaging/bitmaps/ieutils.h"

namespace {
// Row length in bytes of Width pixels at BitCount bits, with rows aligned to 32 bits.
int64_t RowLenOf(int32_t Width, int32_t BitCount) { return CalcRowLength(Width, BitCount, 32); }
// The room of an image: its rows, a palette for ie8p (so that it comes back), then with
// alpha the Full byte and the alpha rows.
int64_t RoomSize(int32_t W, int32_t H, int32_t BitCount, TIEPixelFormat F, bool HasAlpha) {
    // A 10 x 4 ie8p image whose rows take 12 bytes needs 48 + 768 bytes, and with alpha also 4
    // alpha rows and the Full byte.
    int64_t s = static_cast<int64_t>(H) * RowLenOf(W, BitCount);
    if (F == ie8p) s += 256 * 3;
    if (HasAlpha) s += static_cast<int64_t>(H) * RowLenOf(W, 8) + 1;
    return s;
}
int64_t AlphaOffset(const TIEVirtualImageInfo* I) {
    // The Full byte's offset follows RoomSize's order: after the colour rows and, for ie8p, the
    // 768-byte palette.
    return static_cast<int64_t>(I->Height) * RowLenOf(I->Width, I->BitCount) + (I->PixelFormat == ie8p ? 768 : 0);
}
}  // namespace

// The backing file is made at once, at the current FileSize.
TIEVirtualImageList::TIEVirtualImageList(const std::string& AName) : Name(AName) { ResizeFile(false); }

TIEVirtualImageList::~TIEVirtualImageList() {
    try {
        Clear();
    } catch (...) {
        // A destructor must not throw; the list's file and memory go with the object anyway.
    }
}

void TIEVirtualImageList::ResizeFile(bool Shrinking) {
    // Room given back stays usable while the file grows; it goes with the images only
    // when the file shrinks after the last image.
    if (Shrinking) FreeChunks.clear();
    // Every mapping is dropped before the size changes, so no image keeps a pointer into the old
    // mapping; images are mapped again when asked for.
    if (FileBuffer.IsAllocated()) {
        while (!MappedImages.empty()) UnMapImage(MappedImages.front());
        FileBuffer.SetFileSize(FileSize);
    } else {
        FileBuffer.AllocateFile(Name, FileSize);
    }
}

void TIEVirtualImageList::UnMapImage(TIEVirtualImageInfo* Info) {
    // An unmapped image is left alone, so MappedCount is not decremented twice.
    if (!Info->Data) return;
    uint8_t* d = Info->Data;
    Info->Data = nullptr;
    // MappedImages holds the order of use, oldest first; the entry is removed wherever it stands.
    auto it = std::find(MappedImages.begin(), MappedImages.end(), Info);
    if (it != MappedImages.end()) MappedImages.erase(it);
    --MappedCount;
    FileBuffer.UnMap(d);
}

// Maps Info's room with Access and returns whether it is mapped. A mapping with another access is
// dropped and made anew; at most max(MaxMapped, 1) images stay mapped, the least recently used
// going first. A map that throws leaves Data null, and the access is recorded either way.
bool TIEVirtualImageList::MapImage(TIEVirtualImageInfo* Info, TIEDataAccess Access) {
    if (Info->Data && Access != Info->Access) UnMapImage(Info);
    if (!Info->Data) {
        while (MappedCount + 1 > std::max(MaxMapped, 1) && !MappedImages.empty()) UnMapImage(MappedImages.front());
        if (FileBuffer.IsAllocated()) {
            try {
                Info->Data = static_cast<uint8_t*>(FileBuffer.Map(Access, Info->MapSize, Info->Position));
            } catch (const Exception&) {
                Info->Data = nullptr;
            }
        }
        if (Info->Data) {
            ++MappedCount;
            MappedImages.push_back(Info);
        }
    } else {
        // An image already mapped moves to the back and becomes the most recently used.
        auto it = std::find(MappedImages.begin(), MappedImages.end(), Info);
        if (it != MappedImages.end()) {
            MappedImages.erase(it);
            MappedImages.push_back(Info);
        }
    }
    Info->Access = Access;
    return Info->Data != nullptr;
}

void TIEVirtualImageList::AllocImage(TIEVirtualImageInfo* Info, int32_t Width, int32_t Height, int32_t BitCount,
                                     TIEPixelFormat PixelFormat, bool HasAlpha) {
    int64_t size = RoomSize(Width, Height, BitCount, PixelFormat, HasAlpha);
    // After Clear the list has no file: the next image makes it anew.
    if (!FileBuffer.IsAllocated()) ResizeFile(false);
    // The first free chunk at least as big as needed is taken, whole.
    auto fit = std::find_if(FreeChunks.begin(), FreeChunks.end(), [&](const FreeChunk& c) { return c.Size >= size; });
    if (fit != FreeChunks.end()) {
        Info->Position = fit->Position;
        FreeChunks.erase(fit);
    } else {
        // An image larger than the growth step raises the step to its size plus the last
        // allocation, capped at 0x7FFFFFFF: a step of 1 MB and an image of 3 MB after one of 2 MB
        // give 5 MB.
        if (size > GrowthStep) GrowthStep = static_cast<int32_t>(std::min<int64_t>(size + LastAllocSize, 0x7FFFFFFF));
        LastAllocSize = size;
        Info->Position = NextPos;
        // Each growth resizes the file and so unmaps every mapped image.
        while (NextPos + size > FileSize) {
            FileSize += GrowthStep;
            ResizeFile(false);
        }
        // The room is taken whether or not the mapping below works: no two images share it.
        NextPos += size;
    }
    // Size and MapSize are the new image's room, even when the chunk taken is larger.
    Info->Size = size;
    Info->MapSize = size;
    Info->Data = nullptr;
    Info->Lent = false;
    Info->SourceWidth = Width;
    Info->SourceHeight = Height;
    Info->HasAlpha = HasAlpha;
    Info->Access = iebWrite;
    Info->Width = Width;
    Info->Height = Height;
    Info->BitCount = BitCount;
    Info->PixelFormat = PixelFormat;
    // The image starts mapped for writing; when the map fails, Data stays null.
    MapImage(Info, iebWrite);
}

TIEVirtualImageInfo* TIEVirtualImageList::AddBlankImage(int32_t Width, int32_t Height, int32_t BitCount,
                                                        TIEPixelFormat PixelFormat, bool HasAlpha) {
    // The list owns each info; the pointer returned stays valid until Delete or Clear.
    Images.push_back(std::make_unique<TIEVirtualImageInfo>());
    TIEVirtualImageInfo* info = Images.back().get();
    AllocImage(info, Width, Height, BitCount, PixelFormat, HasAlpha);
    return info;
}

void TIEVirtualImageList::WriteRows(TIEVirtualImageInfo* Info, TIEBitmap* Bitmap) {
    // Rows are stored bottom-up: stored row k is bitmap row Height - 1 - k, and each copy takes
    // the shorter of the two row lengths.
    int64_t rl = RowLenOf(Info->Width, Info->BitCount);
    int32_t len = static_cast<int32_t>(std::min<int64_t>(rl, Bitmap->RowLen()));
    TIEDataAccess sa = Bitmap->Access;
    Bitmap->Access = iebRead;
    for (int32_t k = 0; k < Info->Height; ++k)
        std::memcpy(Info->Data + k * rl, Bitmap->GetScanline(Info->Height - 1 - k), static_cast<size_t>(len));
    // The 256 palette entries follow the rows, 3 bytes each.
    if (Info->PixelFormat == ie8p) {
        uint8_t* pal = Info->Data + static_cast<int64_t>(Info->Height) * rl;
        for (int i = 0; i < 256; ++i) {
            TRGB c = Bitmap->GetPalette(i);
            std::memcpy(pal + 3 * i, &c, 3);
        }
    }
    // Alpha is written only when room was made for it and the bitmap still has an alpha channel:
    // first the Full flag, then the alpha rows bottom-up.
    if (Info->HasAlpha && Bitmap->HasAlphaChannel()) {
        TIEBitmap* a = Bitmap->GetAlphaChannel();
        uint8_t* p = Info->Data + AlphaOffset(Info);
        *p++ = a->Full ? 1 : 0;
        int64_t arl = RowLenOf(Info->Width, 8);
        TIEDataAccess aa = a->Access;
        a->Access = iebRead;
        for (int32_t k = 0; k < Info->Height; ++k)
            std::memcpy(p + k * arl, a->GetScanline(Info->Height - 1 - k), static_cast<size_t>(arl));
        a->ReleaseMappedRows();
        a->Access = aa;
    }
    Bitmap->ReleaseMappedRows();
    Bitmap->Access = sa;
}

TIEVirtualImageInfo* TIEVirtualImageList::AddBitmap(TIEBitmap* Bitmap) {
    bool hasAlpha = Bitmap->HasAlphaChannel();
    TIEVirtualImageInfo* info =
        AddBlankImage(Bitmap->Width(), Bitmap->Height(), Bitmap->BitCount(), Bitmap->PixelFormat(), hasAlpha);
    // Rows are written only if the image could be mapped.
    if (info->Data) WriteRows(info, Bitmap);
    return info;
}

void TIEVirtualImageList::CopyToIEBitmap(TIEVirtualImageInfo* Info, TIEBitmap* Bitmap) {
    if (!MapImage(Info, iebRead)) return;
    // Each image comes back in the format it was stored in, so rows of 32 or 48 bits
    // fit the bitmap's rows.
    TIEPixelFormat f = Info->PixelFormat != ieNoFormat ? Info->PixelFormat : (Info->BitCount == 1 ? ie1g : ieRGB24);
    // The bitmap is reallocated only when its format or size differs.
    if (Bitmap->PixelFormat() != f || Bitmap->Width() != Info->Width || Bitmap->Height() != Info->Height)
        Bitmap->Allocate(Info->Width, Info->Height, f);
    int64_t rl = RowLenOf(Info->Width, Info->BitCount);
    int32_t len = static_cast<int32_t>(std::min<int64_t>(rl, Bitmap->RowLen()));
    uint8_t* data = Info->Data;  // stays mapped: nothing below maps another image
    for (int32_t k = 0; k < Info->Height; ++k)
        std::memcpy(Bitmap->GetScanline(Info->Height - 1 - k), data + k * rl, static_cast<size_t>(len));
    Bitmap->ReleaseMappedRows();
    if (f == ie8p) {
        const uint8_t* pal = data + static_cast<int64_t>(Info->Height) * rl;
        for (int i = 0; i < 256; ++i) {
            TRGB c;
            std::memcpy(&c, pal + 3 * i, 3);
            Bitmap->SetPalette(i, c);
        }
    }
    const uint8_t* ap = data + AlphaOffset(Info);
    // Alpha is removed when none was stored or the stored Full byte is set; otherwise the rows
    // come back and the channel is marked not full.
    if (!Info->HasAlpha || *ap != 0) {
        Bitmap->RemoveAlphaChannel();
        return;
    }
    TIEBitmap* a = Bitmap->GetAlphaChannel();
    int64_t arl = RowLenOf(Info->Width, 8);
    ++ap;
    for (int32_t k = 0; k < Info->Height; ++k)
        std::memcpy(a->GetScanline(Info->Height - 1 - k), ap + k * arl, static_cast<size_t>(std::min<int64_t>(arl, a->RowLen())));
    a->ReleaseMappedRows();
    a->Full = false;
}

void TIEVirtualImageList::CopyFromIEBitmap(TIEVirtualImageInfo* Info, TIEBitmap* Bitmap) {
    if (!MapImage(Info, iebRead | iebWrite)) return;
    bool hasAlpha = Bitmap->HasAlphaChannel();
    // Any change of size, bit count, format or alpha moves the image to new room.
    if (Bitmap->Width() != Info->Width || Bitmap->Height() != Info->Height || Bitmap->BitCount() != Info->BitCount ||
        hasAlpha != Info->HasAlpha || Bitmap->PixelFormat() != Info->PixelFormat) {
        UnMapImage(Info);
        // The old room is given back instead of being lost in the file.
        FreeChunks.push_back(FreeChunk{Info->Position, Info->MapSize});
        AllocImage(Info, Bitmap->Width(), Bitmap->Height(), Bitmap->BitCount(), Bitmap->PixelFormat(), hasAlpha);
        // AllocImage maps for writing only, so the image is mapped again for reading and writing
        // before the rows go in.
        if (!MapImage(Info, iebRead | iebWrite)) return;
    }
    WriteRows(Info, Bitmap);
}

TIEVirtualImageList::LentBitmap* TIEVirtualImageList::FindLent(TIEVirtualImageInfo* Info) {
    for (auto& l : LentBitmaps)
        if (l.Info == Info) return &l;
    return nullptr;
}

// Lends a memory copy of the image. The first call builds it with a count of 1, and later calls
// return the same bitmap and add one, until ReleaseBitmap brings the count back to zero. Returns
// null when the image cannot be mapped.
TIEBitmap* TIEVirtualImageList::GetBitmap(TIEVirtualImageInfo* Info) {
    if (!MapImage(Info, iebRead)) return nullptr;
    LentBitmap* l = FindLent(Info);
    if (!l) {
        auto b = std::make_unique<TIEBitmap>();
        // Lent bitmaps stay in memory: their rows are handed out as one block.
        b->MinFileSize = INT64_MAX;
        b->SetLocation(ieMemory);
        LentBitmaps.push_back(LentBitmap{Info, std::move(b), 1});
        l = &LentBitmaps.back();
        CopyToIEBitmap(Info, l->Bitmap.get());
    } else {
        ++l->RefCount;
    }
    Info->Lent = true;
    return l->Bitmap.get();
}

// Null or unknown bitmaps are ignored. With WriteBack the bitmap is stored back on every release,
// not only the last; the copy is dropped and Info marked not lent when the count reaches zero.
void TIEVirtualImageList::ReleaseBitmap(TIEBitmap* Bitmap, bool WriteBack) {
    if (!Bitmap) return;
    auto it = std::find_if(LentBitmaps.begin(), LentBitmaps.end(), [&](const LentBitmap& l) { return l.Bitmap.get() == Bitmap; });
    if (it == LentBitmaps.end()) return;
    --it->RefCount;
    TIEVirtualImageInfo* info = it->Info;
    if (WriteBack) CopyFromIEBitmap(info, Bitmap);
    if (it->RefCount <= 0) {
        info->Lent = false;
        LentBitmaps.erase(it);
    }
}

void TIEVirtualImageList::ReleaseBitmapOf(TIEVirtualImageInfo* Info, bool WriteBack) {
    if (LentBitmap* l = FindLent(Info)) ReleaseBitmap(l->Bitmap.get(), WriteBack);
}

int32_t TIEVirtualImageList::GetImageWidth(TIEVirtualImageInfo* Info) {
    // A lent bitmap may have been changed, so its current size is reported instead of the stored
    // one.
    LentBitmap* l = Info->Lent ? FindLent(Info) : nullptr;
    return l ? l->Bitmap->Width() : Info->Width;
}
int32_t TIEVirtualImageList::GetImageHeight(TIEVirtualImageInfo* Info) {
    LentBitmap* l = Info->Lent ? FindLent(Info) : nullptr;
    return l ? l->Bitmap->Height() : Info->Height;
}
int32_t TIEVirtualImageList::GetImageBitCount(TIEVirtualImageInfo* Info) {
    LentBitmap* l = Info->Lent ? FindLent(Info) : nullptr;
    return l ? l->Bitmap->BitCount() : Info->BitCount;
}
TIEPixelFormat TIEVirtualImageList::GetImagePixelFormat(TIEVirtualImageInfo* Info) {
    LentBitmap* l = Info->Lent ? FindLent(Info) : nullptr;
    return l ? l->Bitmap->PixelFormat() : Info->PixelFormat;
}

void* TIEVirtualImageList::GetImageBits(TIEVirtualImageInfo* Info) {
    // For a lent bitmap this is its last row, where its block of rows begins; otherwise it is the
    // start of the mapped room, whose rows are stored bottom-up.
    if (LentBitmap* l = Info->Lent ? FindLent(Info) : nullptr) return l->Bitmap->GetScanline(l->Bitmap->Height() - 1);
    return MapImage(Info, iebRead) ? Info->Data : nullptr;
}

void* TIEVirtualImageList::GetAlphaBits(TIEVirtualImageInfo* Info) {
    if (LentBitmap* l = Info->Lent ? FindLent(Info) : nullptr) {
        if (!l->Bitmap->HasAlphaChannel()) return nullptr;
        TIEBitmap* a = l->Bitmap->GetAlphaChannel();
        return a->GetScanline(a->Height() - 1);
    }
    if (!Info->HasAlpha || !MapImage(Info, iebRead)) return nullptr;
    uint8_t* p = Info->Data + AlphaOffset(Info);
    // The alpha rows start after the Full byte and are given out only when that byte is 0.
    return *p == 0 ? p + 1 : nullptr;
}

void TIEVirtualImageList::Delete(TIEVirtualImageInfo* Info) {
    auto it = std::find_if(Images.begin(), Images.end(), [&](const auto& p) { return p.get() == Info; });
    if (it == Images.end()) throw EListError("List index out of bounds (-1)");
    // The room goes back to the free list, and a lent copy is dropped without being written back.
    FreeChunks.push_back(FreeChunk{Info->Position, Info->MapSize});
    auto lent = std::find_if(LentBitmaps.begin(), LentBitmaps.end(), [&](const LentBitmap& l) { return l.Info == Info; });
    if (lent != LentBitmaps.end()) LentBitmaps.erase(lent);
    UnMapImage(Info);
    Images.erase(it);
    // After the last image the file shrinks to one growth step and the free list empties, so the
    // next image starts at position 0.
    if (Images.empty()) {
        FileSize = GrowthStep;
        NextPos = 0;
        ResizeFile(true);
    }
}

void TIEVirtualImageList::Clear() {
    // Lent copies, mappings, images and free room all go, and the file is removed; the next
    // AllocImage makes the file anew.
    LentBitmaps.clear();
    while (!MappedImages.empty()) UnMapImage(MappedImages.front());
    Images.clear();
    FreeChunks.clear();
    MappedCount = 0;
    FileBuffer.DeAllocate();
    NextPos = 0;
}
