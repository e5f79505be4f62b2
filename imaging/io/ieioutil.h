// Small helpers shared by the format filters (not for use outside imaging/io).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "imaging/bitmaps/iedefs.h"
#include "platform/rtl/classes.h"

class TIEBitmap;

namespace ieio {

// A 1-bit copy of a picture that is not ie1g, for the writers that store one bit a pixel:
// a picture of exactly two colours keeps them (Colour0 the darker, bit 0); any other is
// converted as its BWConversion says, and the bits stand for black (0) and white (1).
std::unique_ptr<TIEBitmap> ReduceTo1Bit(TIEBitmap& Picture, TRGB& Colour0, TRGB& Colour1);

// A number read from a file (a resolution, a position) as an int; one that no
// int holds, or no number at all, reads as absent (0) instead of converting
// out of range.
inline int32_t IntOrZero(double V) { return V > -2147483648.0 && V < 2147483648.0 ? static_cast<int32_t>(V) : 0; }

// Products and sums of numbers read from a file (sizes, counts, strides), computed so that
// they cannot overflow: false where the result would not fit, and the reader refuses the
// file with a reason instead of going on with a wrapped value.
template <class T>
[[nodiscard]] inline bool CheckedMul(T A, T B, T& Out) { return !__builtin_mul_overflow(A, B, &Out); }
template <class T>
[[nodiscard]] inline bool CheckedAdd(T A, T B, T& Out) { return !__builtin_add_overflow(A, B, &Out); }

// Why an operation ends whose code raised, from inside its catch: the refusal of a temporary
// file, "not enough memory for the image", or "the format's reader raised an error" and the
// exception's message.
std::string EscapedReason();

// Sets the abort flag and says why: the format and what is wrong, in a few words
// ("TGA: colour map cut short"). The reason is given first, so whoever sees the flag finds it.
inline void SetAbort(TIEProgressRecord& P, std::string_view Why) {
    if (P.AbortReason) P.AbortReason->Set(Why);
    if (P.Aborting) *P.Aborting = true;
}

// The same for a filter that runs on a flag of its own when its caller gave none.
inline void SetAbort(TIEProgressRecord& P, std::atomic<bool>& Flag, std::string_view Why) {
    if (P.AbortReason) P.AbortReason->Set(Why);
    Flag = true;
}

// Writes Count bytes for a writer; a short write sets the abort flag and says so.
inline void WriteChecked(TStream& S, TIEProgressRecord& P, std::atomic<bool>& Flag, const void* Buffer, int64_t Count) {
    if (Count > 0 && S.Write(Buffer, Count) < Count) SetAbort(P, Flag, "the stream cannot be written");
}

// Reads exactly Count bytes; a short read sets the abort flag with Why and answers false.
inline bool ReadExact(TStream& S, void* Buffer, int64_t Count, TIEProgressRecord& P, std::string_view Why) {
    if (Count <= 0) return true;
    if (S.Read(Buffer, Count) == Count) return true;
    SetAbort(P, Why);
    return false;
}

// The most pixels a picture read from a file may have by default where its bytes cannot
// bound its size: 2^28 (16384 x 16384, 768 MB as 24-bit colour). Run-length BMP (deltas and
// the end of the bitmap skip any part of it), arithmetic-coded JPEG and JPEG 2000 can claim
// any size in a few bytes; the I/O component's MaxPicturePixels sets it (TIEProgressRecord
// carries it to the readers). Formats whose bytes bound the size have no such limit: a large
// picture goes to the bitmap's temporary file.
constexpr int64_t kMaxPicturePixels = int64_t(1) << 28;
// The longest side a file may claim.
constexpr int64_t kMaxPictureSide = 1000000;

// What is wrong with a size a file claims, in the words of a reason for the abort:
// "TIFF: tiles of 1073741824 x 16 pixels, more than the data holds". What names the field
// when the size is not the picture's ("tiles of "); Limit is the limit of pixels passed.
enum class TSizeFault { NoPixels, PastData, PastLimit };
inline std::string SizeFaultText(std::string_view Format, int64_t Width, int64_t Height, TSizeFault Fault,
                                 std::string_view What = {}, int64_t Limit = kMaxPicturePixels) {
    const std::string head = std::string(Format) + ": " + std::string(What);
    const std::string size = std::to_string(Width) + " x " + std::to_string(Height);
    switch (Fault) {
        case TSizeFault::NoPixels: return head + "no pixels (" + size + ")";
        case TSizeFault::PastData: return head + size + " pixels, more than the data holds";
        case TSizeFault::PastLimit: break;
    }
    return head + size + " pixels, more than the " + std::to_string(Limit) + " a picture may have";
}

// Why a size a file claims is refused, or an empty text when it is not: the sides must lie
// within the limit above, and the pixels must be reachable from the Available bytes that
// remain (Expansion: the most pixels one byte of the format can yield at its best
// compression). 64-bit throughout: the sides may be any values a file holds.
inline std::string SizeRefusal(std::string_view Format, int64_t Width, int64_t Height, int64_t Available,
                               int64_t Expansion, std::string_view What = {}) {
    if (Width <= 0 || Height <= 0) return SizeFaultText(Format, Width, Height, TSizeFault::NoPixels, What);
    if (Available < 0) Available = 0;
    if (Width > kMaxPictureSide || Height > kMaxPictureSide ||
        (Width * Height + Expansion - 1) / Expansion > Available + 64)
        return SizeFaultText(Format, Width, Height, TSizeFault::PastData, What);
    return {};
}

// The same for a format whose bytes cannot bound the size: besides SizeRefusal's tests, the
// pixels must not pass Limit (the record's MaxPixels).
inline std::string CappedSizeRefusal(std::string_view Format, int64_t Width, int64_t Height, int64_t Available,
                                     int64_t Expansion, int64_t Limit, std::string_view What = {}) {
    std::string why = SizeRefusal(Format, Width, Height, Available, Expansion, What);
    if (why.empty() && Width * Height > Limit)
        why = SizeFaultText(Format, Width, Height, TSizeFault::PastLimit, What, Limit);
    return why;
}

// Whether SizeRefusal lets the size pass; guards allocations against forged sizes.
inline bool PlausibleSize(int64_t Width, int64_t Height, int64_t Available, int64_t Expansion) {
    return SizeRefusal({}, Width, Height, Available, Expansion).empty();
}

// Why a size was refused for its bytes: "TGA: 65535 x 65535 pixels, more than the data holds".
inline std::string SizeReason(std::string_view Format, int64_t Width, int64_t Height) {
    return SizeFaultText(Format, Width, Height,
                         Width <= 0 || Height <= 0 ? TSizeFault::NoPixels : TSizeFault::PastData);
}

// Allocates the bitmap unless it already holds an image of that size and format, whose
// storage is then reused (a new image is uninitialised either way; this spares the pages).
// False when the bitmap did not get that size: nothing may be written through its rows.
template <typename Bitmap>
[[nodiscard]] bool Reallocate(Bitmap* B, int32_t W, int32_t H, TIEPixelFormat PF) {
    if (B->Width() == W && B->Height() == H && B->PixelFormat() == PF && !B->HasAlphaChannel() && !B->IsEmpty())
        return true;
    B->Allocate(W, H, PF);
    return !B->IsEmpty() && B->Width() == W && B->Height() == H;
}

inline void Report(TIEProgressRecord& P, double Done) {
    if (P.OnProgress) P.OnProgress(P.Sender, static_cast<int>(Done * P.Per1));
}

inline uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Little-endian numbers of the fixed file headers that the readers take in one read:
// byte arrays, so a header structure has no padding and is as long as its layout
// (each states that length with a static_assert).
struct TLE16 {
    uint8_t Bytes[2];
    operator uint16_t() const { return LE16(Bytes); }
};
struct TLE32 {
    uint8_t Bytes[4];
    operator uint32_t() const { return LE32(Bytes); }
};
inline void PutLE16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace ieio

namespace ieio {

// Byte-at-a-time reading for text headers and ASCII pixel data through a buffer;
// Sync puts the stream at the logical position before binary reads.
class TByteReader {
public:
    explicit TByteReader(TStream& S) : FStream(S), FBase(S.Position()) {}
    // The next byte, or -1 at the end of the stream.
    int Get() {
        if (FPos == FLen) {
            FBase += FLen;
            FPos = 0;
            FLen = FStream.Read(FBuf, sizeof FBuf);
            if (FLen <= 0) {
                FLen = 0;
                return -1;
            }
        }
        return FBuf[FPos++];
    }
    // Steps back over the byte just read.
    void Unget() {
        if (FPos > 0) --FPos;
    }
    int64_t Tell() const { return FBase + FPos; }
    void Sync() { FStream.Seek(Tell(), soBeginning); }

private:
    TStream& FStream;
    int64_t FBase;
    int64_t FPos = 0, FLen = 0;
    uint8_t FBuf[16384];
};

}  // namespace ieio
