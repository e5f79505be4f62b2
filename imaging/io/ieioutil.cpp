/*
 * Makes a 1-bit copy of a picture. A bitmap that TryConvertTo1Bit yields from an ieRGB24 view is
 * returned as it is. Otherwise the picture is converted to ie1g, with black and white as its
 * colours.
 */
#include "imaging/io/ieioutil.h"

#include <cassert>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/processing/bwconvert.h"

namespace ieio {

std::unique_ptr<TIEBitmap> ReduceTo1Bit(TIEBitmap& Picture, TRGB& Colour0, TRGB& Colour1) {
    assert(Picture.PixelFormat() != ie1g);
    // The colours are counted on an ieRGB24 copy, as the picture shows them.
    TIEBitmap* rgb = &Picture;
    std::unique_ptr<TIEBitmap> copy;
    // An ieRGB24 picture is read in place; any other is converted on a copy, so the caller's
    // picture keeps its format.
    if (Picture.PixelFormat() != ieRGB24) {
        copy = std::make_unique<TIEBitmap>();
        copy->Assign(&Picture);
        copy->ConvertTo(ieRGB24);
        rgb = copy.get();
    }
    if (auto twoColours = TryConvertTo1Bit(rgb, Colour0, Colour1)) return twoColours;
    auto bw = std::make_unique<TIEBitmap>();
    bw->Assign(&Picture);
    bw->ConvertTo(ie1g);
    Colour0 = TRGB{0, 0, 0};
    Colour1 = TRGB{255, 255, 255};
    return bw;
}

}  // namespace ieio
