/*
 * Reads uncompressed pixel data into a bitmap whose size and pixel format the caller has already
 * set, after skipping Params.RawDataHeaderSize bytes. Rows are stored interleaved, each padded to
 * Params.RawDataRowAlign bits. For ieRGB24, ieRGB48 and ieCMYK they can instead be stored as whole
 * planes, one channel after another, which ReadPlane scatters into the pixels. The total data size
 * is checked against the stream before any row is read. Unless Params.RawDataBGR is set, the first
 * and third samples of each RGB pixel are exchanged at the end.
 */
#include "imaging/io/ierawpixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/ieutils.h"
#include "imaging/io/ieioparams.h"
#include "imaging/io/ieioutil.h"

using namespace ieio;

namespace {

// Channel Plane of every pixel from one stored plane row per image row.
bool ReadPlane(TStream& S, TIEBitmap* B, int Plane, int Channels, int SampleBytes, int32_t Align,
               TIEProgressRecord& P) {
    const int32_t w = B->Width();
    const int32_t stored = CalcRowLength(w, SampleBytes * 8, Align);
    std::vector<uint8_t> row(stored);
    for (int32_t y = 0; y < B->Height(); ++y) {
        if (!ReadExact(S, row.data(), stored, P, "raw pixels: data cut short")) return false;
        // Sample x of the plane goes to byte x × Channels × SampleBytes + Plane × SampleBytes, so
        // for ieRGB48 plane 2, pixel 5 lands at 5 × 6 + 4 = 34.
        uint8_t* d = B->Scanline(y) + Plane * SampleBytes;
        for (int32_t x = 0; x < w; ++x)
            std::memcpy(d + static_cast<size_t>(x) * Channels * SampleBytes, &row[static_cast<size_t>(x) * SampleBytes],
                        SampleBytes);
    }
    return true;
}

}  // namespace

void ReadRawPixelStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress) {
    const int32_t w = Bitmap->Width(), h = Bitmap->Height();
    const TIEPixelFormat pf = Bitmap->PixelFormat();
    // Alignments that are no whole number of bytes are refused: rows of 12-bit units would
    // end inside a byte, and the row length in bytes (units x Align div 8) would be short.
    if (w <= 0 || h <= 0 || pf == ieCIELab || pf == ieNoFormat) {
        SetAbort(Progress, "raw pixels: no bitmap of a layout to read into");
        return;
    }
    if (Params.RawDataRowAlign <= 0 || Params.RawDataRowAlign % 8 != 0 || Params.RawDataHeaderSize < 0) {
        SetAbort(Progress, "raw pixels: row alignment " + std::to_string(Params.RawDataRowAlign) + " or header size " +
                               std::to_string(Params.RawDataHeaderSize) + " not usable");
        return;
    }
    // One progress step per row; the planar path reports per plane instead.
    Progress.Per1 = 100.0 / h;
    // The header is skipped from the current position, so a stream that starts mid-file works.
    Stream.Seek(Params.RawDataHeaderSize, soCurrent);
    const int32_t align = Params.RawDataRowAlign;
    const int32_t stored = CalcRowLength(w, Bitmap->BitCount(), align);
    const int32_t have = Bitmap->RowLen();
    // The rows must be there before the work starts.
    const bool planar = Params.RawDataPlanar && (pf == ieRGB24 || pf == ieRGB48 || pf == ieCMYK);
    const int channels = pf == ieCMYK ? 4 : 3;
    const int bytes = pf == ieRGB48 ? 2 : 1;
    // Planar data holds one aligned plane row per channel for every image row, so CMYK needs four
    // such rows per image row.
    const int64_t need = planar ? static_cast<int64_t>(CalcRowLength(w, bytes * 8, align)) * channels * h
                                : static_cast<int64_t>(stored) * h;
    if (need > Stream.Size() - Stream.Position()) {
        SetAbort(Progress, "raw pixels: data cut short");
        return;
    }
    if (planar) {
        // Plane starts are reported at 0, 25, 50, 75 for CMYK or 0, 33, 66 for RGB, then 100.
        const int step = channels == 4 ? 25 : 33;
        for (int p = 0; p < channels; ++p) {
            Progress.Report(p * step);
            if (!ReadPlane(Stream, Bitmap, p, channels, bytes, align, Progress)) return;
        }
        Progress.Report(100);
    } else {
        // A stored row longer than the bitmap row has its tail skipped; a shorter one leaves the
        // rest of the bitmap row as it was.
        const int32_t take = std::min(stored, have);
        for (int32_t y = 0; y < h; ++y) {
            if (!ReadExact(Stream, Bitmap->Scanline(y), take, Progress, "raw pixels: data cut short")) return;
            if (stored > take) Stream.Seek(stored - take, soCurrent);
            Report(Progress, y);
        }
    }
    // Without RawDataBGR the input is taken as RGB-ordered, so samples 0 and 2 of each pixel (8 or
    // 16 bits each) trade places.
    if (!Params.RawDataBGR && (pf == ieRGB24 || pf == ieRGB48)) {
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* r = Bitmap->Scanline(y);
            if (pf == ieRGB24) {
                for (int32_t x = 0; x < w; ++x) std::swap(r[x * 3], r[x * 3 + 2]);
            } else {
                auto* s = reinterpret_cast<uint16_t*>(r);
                for (int32_t x = 0; x < w; ++x) std::swap(s[x * 3], s[x * 3 + 2]);
            }
        }
    }
}
