// Windows and OS/2 device-independent bitmaps (BMP, DIB, RLE).
#pragma once

#include <cstdint>

#include "imaging/bitmaps/iedefs.h"
#include "imaging/io/ieioutil.h"
#include "platform/rtl/classes.h"

class TIEBitmap;
class TIOParamsVals;

// The headers as stored, little-endian.
struct TBMPFileHeader {
    char Magic[2];  // "BM"
    ieio::TLE32 FileSize;
    ieio::TLE32 Reserved;
    ieio::TLE32 DataOffset;  // from the start of this header
};
static_assert(sizeof(TBMPFileHeader) == 14);
// The OS/2 1.x bitmap header.
struct TBMPCoreHeader {
    ieio::TLE32 Size;  // 12
    ieio::TLE16 Width, Height, Planes, BitCount;
};
static_assert(sizeof(TBMPCoreHeader) == 12);
// The Windows bitmap header (Size 40), with the colour masks that version 4 and 5
// headers (108, 124) hold next; an OS/2 2.x header (64) starts with the same fields.
// Icon images start with it too.
struct TBMPInfoHeader {
    ieio::TLE32 Size;
    ieio::TLE32 Width, Height;  // a negative height: rows top first
    ieio::TLE16 Planes, BitCount;
    ieio::TLE32 Compression, ImageSize, XPelsPerMeter, YPelsPerMeter, ColoursUsed, ColoursImportant;
    ieio::TLE32 RedMask, GreenMask, BlueMask;
};
static_assert(sizeof(TBMPInfoHeader) == 52);
constexpr uint32_t BMPInfoHeaderSize = 40;  // up to ColoursImportant

// BlockSize: bytes of the bitmap from the position, headers included (<= 0: unknown).
// The alpha of 32-bit images goes into the bitmap's alpha channel (none when all opaque
// or all 0), unless IgnoreAlpha.
void ReadBMPStream(TStream& Stream, TIEBitmap* Bitmap, int64_t BlockSize, TIOParamsVals& Params,
                   TIEProgressRecord& Progress, bool Preview, bool MissingFileHeader, bool IgnoreAlpha);
void WriteBMPStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress);

// Row encoders: one index per byte in, the RLE bytes out (Output holds Count x 10 bytes).
int32_t EncodeRLE8Row(const uint8_t* Indices, int32_t Count, uint8_t* Output);
int32_t EncodeRLE4Row(const uint8_t* Indices, int32_t Count, uint8_t* Output);
