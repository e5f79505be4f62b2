// Bilevel row codecs of fax coding as TIFF uses them: modified Huffman (TIFF
// compression 2), Group 3 one- and two-dimensional (3) and Group 4 (4).
// Decoded rows are ie1g rows (a set bit is white); the encoders take rows in
// which a set bit is black.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/rtl/classes.h"

class TIEBitmap;

// Each returns the new bit position in Data.
int64_t DecodeCCITT1DRow(uint8_t* Row, const uint8_t* Data, int64_t DataLength, int FillOrder, int64_t BitPos,
                         int32_t Width);
// A row from bit 0; answers the whole bytes used.
int64_t DecodeCCITTMHRow(uint8_t* Row, const uint8_t* Data, int64_t DataLength, int FillOrder, int32_t Width);
// ReferenceRow: the previous decoded row (ie1g form), all white before the first.
int64_t DecodeCCITT2DRow(uint8_t* Row, const uint8_t* Data, int64_t DataLength, bool AllowFillBits, int FillOrder,
                         int64_t BitPos, const uint8_t* ReferenceRow, int32_t Width);

// Encoder state of one strip.
struct TIECCITTEncoder {
    uint8_t CarryByte = 0;
    int CarryBits = 0;
    std::vector<uint8_t> Reference;  // black = 1, one byte per pixel; empty before the first row
};

void EncodeCCITTMHRow(const uint8_t* Row, int32_t Width, TStream& Stream, int FillOrder, std::atomic<bool>& Aborting);
// Row nullptr ends the strip.
void EncodeCCITT1DRow(const uint8_t* Row, int32_t Width, TStream& Stream, int FillOrder, std::atomic<bool>& Aborting,
                      TIECCITTEncoder& State);
void EncodeCCITTG3Row(const uint8_t* Row, int32_t Width, TStream& Stream, int FillOrder, std::atomic<bool>& Aborting,
                      TIECCITTEncoder& State);
void EncodeCCITTG4Row(const uint8_t* Row, int32_t Width, TStream& Stream, int FillOrder, std::atomic<bool>& Aborting,
                      TIECCITTEncoder& State);

// A whole page for a /CCITTFaxDecode filter, as the PDF and PostScript writers embed it.
enum class TIEFaxPageCoding {
    Group3TwoD,  // K 1: an EOL before every row, the first row one-dimensional
    Group4,      // K -1
};

// The rows of an ie1g bitmap, top first, fill order 1, ended as the coding ends a page.
// The bitmap's set bits (white) are coded as the coder's black, so a filter told
// BlackIs1 gives them back as 1: white in DeviceGray and for the image operator.
// Stops where Aborting is set.
std::vector<uint8_t> EncodeCCITTPage(TIEBitmap& Bitmap, TIEFaxPageCoding Coding, std::atomic<bool>& Aborting);

// One entry of the filter's parameter dictionary: a number, or a Boolean (0 or 1).
struct TIECCITTFilterParam {
    const char* Key;
    bool IsNumber;
    int32_t Value;
};
// The parameters that describe EncodeCCITTPage's data, in the order the writers list them.
std::array<TIECCITTFilterParam, 8> CCITTFilterParams(TIEFaxPageCoding Coding, int32_t Columns, int32_t Rows);
