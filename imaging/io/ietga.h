// TGA pictures, with the version-2 footer and its extension area.
#pragma once

#include "imaging/bitmaps/iedefs.h"
#include "platform/rtl/classes.h"

class TIEBitmap;
class TIEMask;
class TIOParamsVals;

// A known image type and depth, a colour map type of 0 or 1 and a size (position kept).
bool IsTGAStream(TStream& Stream);
// The alpha of 32-bit pictures and colour maps goes into the bitmap's alpha channel (none
// when all 0), unless IgnoreAlpha.
void ReadTGAStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress, bool Preview,
                   bool IgnoreAlpha);
// A mask that is not full makes a 32-bit picture; the mask stays the caller's.
void WriteTGAStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress,
                    TIEMask* AlphaMask);
