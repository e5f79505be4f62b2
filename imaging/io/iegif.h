// GIF files: one frame read by index, one frame written.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/bitmaps/iedefs.h"
#include "platform/rtl/classes.h"

class TIEBitmap;
class TIOParamsVals;

// Reads frame Params.GIFImageIndex, row by row into Bitmap; unless NoAlpha, the transparent
// colour goes into the bitmap's alpha channel (none when no pixel has it).
void ReadGIFStream(TStream& Stream, TIEBitmap* Bitmap, int32_t& ImageCount, bool NoAlpha, bool Preview,
                   TIEProgressRecord& Progress, TIOParamsVals& Params);
void WriteGIFStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress);
void WriteGIFFile(const std::string& FileName, TIEBitmap* Bitmap, TIOParamsVals& Params,
                  TIEProgressRecord& Progress);
