// PCX pictures and DCX files (several PCX pictures behind a table of offsets).
#pragma once

#include <cstdint>

#include "imaging/bitmaps/iedefs.h"
#include "platform/rtl/classes.h"

class TIEBitmap;
class TIOParamsVals;

// True when the 128 bytes of Header make a PCX header this reader takes: maker 10, a
// version up to 5, encoding 0 or 1, a plane and bit layout it decodes, corners in order and
// lines long enough for the width (other files, such as TGAs whose first byte is 10, are not).
bool IsPCXHeader(const uint8_t* Header);
// Reads the picture at the position, which occupies Size bytes.
void ReadPCXStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, int64_t Size,
                   TIEProgressRecord& Progress, bool Preview);
// Depth from BitsPerSample x SamplesPerPixel: 1, 4 and 8 (palette) or 24.
void WritePCXStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress);

// The DCX magic and a page table whose offsets lie inside the stream (position kept).
bool IsDCXStream(TStream& Stream);
// Reads page DCXImageIndex (clamped to the pages there are).
void ReadDCXStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRecord& Progress);
// Inserts the bitmap as page DCXImageIndex into the DCX file the stream holds (empty: a new one).
void WriteDCXStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress);

constexpr int32_t DCXMaxPages = 1024;
