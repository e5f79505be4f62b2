/*
 * Reads and writes PNG pictures through libpng, with the library reading from and writing to a
 * TStream through callbacks. Reading first checks that the chunk lengths before the image data fit
 * the file. It then reads the header in one setjmp-guarded step, which fills Params and picks the
 * transforms, checks that the size is plausible, allocates the bitmap and reads the rows in a
 * second guarded step. Codec errors jump back to these guards, and their messages become the abort
 * reason in the progress record. Writing picks a mode (1-bit, palette, 8- or 16-bit grey, RGB)
 * from BitsPerSample, SamplesPerPixel and the alpha mask. It then fills a WriteJob, writes the
 * header, feeds each row once per interlace pass, and throws EInvalidGraphic if libpng fails.
 */
#include "imaging/io/iepng.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/iemask.h"
#include "imaging/io/ieioparams.h"
#include "imaging/io/ieioutil.h"
#include "imaging/processing/bwconvert.h"
#include "imaging/processing/pixelutils.h"
#include "imaging/processing/quantizer.h"
#include "platform/classlib/graphics.h"
#include "platform/rtl/scope.h"
#include "platform/rtl/sysutils.h"

using namespace ieio;

// libpng reports errors by longjmp: the guarded sections below hold no objects with
// destructors, everything they touch lives in the calling function.

namespace {

// Shared by the read and write callbacks through libpng's io pointer; Truncated stays set after
// the first short read.
struct PngIO {
    TStream* Stream = nullptr;
    std::atomic<bool>* Aborting = nullptr;
    TIEProgressRecord* Progress = nullptr;  // the record that takes the reasons
    bool Truncated = false;
};

void ReadData(png_structp png, png_bytep data, png_size_t length) {
    auto* io = static_cast<PngIO*>(png_get_io_ptr(png));
    // After a short read has been zero-filled, the next request stops the decode through ReadError
    // instead of inventing more data.
    if (io->Truncated) png_error(png, "short read");
    int64_t got = io->Stream->Read(data, static_cast<int64_t>(length));
    if (got != static_cast<int64_t>(length)) {
        // A truncated file is a failed load, not a silent success. The rows whose data
        // arrived still decode: the missing tail reads as zeros until the codec stops.
        SetAbort(*io->Progress, *io->Aborting, "PNG: data cut short");
        io->Truncated = true;
        if (got < 0) got = 0;
        std::memset(data + got, 0, length - static_cast<size_t>(got));
    }
}

// A short write only sets the abort; the row loop in WritePNGStream watches the flag and stops.
void WriteData(png_structp png, png_bytep data, png_size_t length) {
    auto* io = static_cast<PngIO*>(png_get_io_ptr(png));
    if (io->Stream->Write(data, static_cast<int64_t>(length)) != static_cast<int64_t>(length))
        SetAbort(*io->Progress, *io->Aborting, "PNG: the stream cannot be written");
}

// Writes go straight to the stream, so libpng's flush has nothing to do.
void FlushData(png_structp) {}

// A read's errors: the codec's message becomes the reason.
struct PngErrors {
    TIEProgressRecord* Progress = nullptr;
    std::atomic<bool>* Aborting = nullptr;
    std::string LastWarning;
};

// The jump lands in the setjmp of ReadHeader or ReadRows, which then return false; the reason is
// already in the progress record.
void ReadError(png_structp png, png_const_charp message) {
    {
        // Strings of this block are gone before the jump, which runs no destructors.
        auto* e = static_cast<PngErrors*>(png_get_error_ptr(png));
        // A damaged header is told in warnings, each naming a field, before one error that
        // names none ("Invalid IHDR data"): the warning says what is wrong.
        const std::string what = message ? message : "";
        // Both the error and the last warning must mention IHDR for the warning text to replace
        // the error's.
        const bool header = what.find("IHDR") != std::string::npos && e->LastWarning.find("IHDR") != std::string::npos;
        SetAbort(*e->Progress, *e->Aborting, "PNG: " + (header ? e->LastWarning : what));
    }
    png_longjmp(png, 1);
}

void ReadWarning(png_structp png, png_const_charp message) {
    static_cast<PngErrors*>(png_get_error_ptr(png))->LastWarning = message ? message : "";
}

// The writer keeps no message; a jump here makes the guarded step return false, and WritePNGStream
// throws.
void WriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Warnings while writing are ignored.
void Warning(png_structp, png_const_charp) {}

// Holds the decode state: native keeps 8-bit palette or grey rows as one byte a pixel, passes is 7
// for Adam7 interlace and 1 otherwise, and channels is the count after the transforms.
struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0, passes = 1, channels = 0;
    bool native = false;
    bool bw = false;        // ie1g rows straight from the file
    bool invertBW = false;  // 1-bit palette white-then-black
};

bool ReadHeader(ReadState& st, TIOParamsVals& Params) {
    // Landing point for ReadError's jump, which makes the header read return false.
    if (setjmp(png_jmpbuf(st.png))) return false;
    png_read_info(st.png, st.info);
    png_get_IHDR(st.png, st.info, &st.width, &st.height, &st.depth, &st.colorType, &st.interlace, nullptr, nullptr);
    // The text lists are cleared first, so a picture without text leaves none from an earlier
    // file.
    Params.PNGTextKeys.Clear();
    Params.PNGTextValues.Clear();
    png_textp text = nullptr;
    int ntext = 0;
    png_get_text(st.png, st.info, &text, &ntext);
    for (int i = 0; i < ntext; ++i) {
        Params.PNGTextKeys.Add(text[i].key ? text[i].key : "");
        Params.PNGTextValues.Add(text[i].text ? std::string(text[i].text, text[i].text_length) : "");
    }
    png_colorp pal = nullptr;
    int npal = 0;
    if (st.colorType == PNG_COLOR_TYPE_PALETTE) png_get_PLTE(st.png, st.info, &pal, &npal);
    const bool hasTRNS = png_get_valid(st.png, st.info, PNG_INFO_tRNS) != 0;

    st.native = Params.IsNativePixelFormat && st.depth == 8 &&
                (st.colorType == PNG_COLOR_TYPE_PALETTE || st.colorType == PNG_COLOR_TYPE_GRAY);
    // One-bit grey rows already have ie1g's packed layout, so they are read without transforms.
    if (st.depth == 1 && st.colorType == PNG_COLOR_TYPE_GRAY) {
        st.bw = true;
    } else if (st.depth == 1 && st.colorType == PNG_COLOR_TYPE_PALETTE && !hasTRNS && npal == 2 &&
               pal[0].red == pal[0].green && pal[0].green == pal[0].blue && pal[1].red == pal[1].green &&
               pal[1].green == pal[1].blue &&
               ((pal[0].red == 0 && pal[1].red == 255) || (pal[0].red == 255 && pal[1].red == 0))) {
        // Only a black-and-white palette can stay 1-bit; others keep their colours.
        st.bw = true;
        st.invertBW = pal[0].red == 255;
    } else if (!st.native) {
        if (st.colorType == PNG_COLOR_TYPE_PALETTE) png_set_expand(st.png);
        // A transparent grey level or colour becomes alpha, as a palette's does.
        if (hasTRNS) png_set_tRNS_to_alpha(st.png);
        if (st.colorType == PNG_COLOR_TYPE_GRAY && st.depth < 8) png_set_expand(st.png);
        if (st.depth == 16) png_set_strip_16(st.png);
        if (st.depth < 8) png_set_packing(st.png);
        if (st.colorType == PNG_COLOR_TYPE_GRAY || st.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(st.png);
        png_set_bgr(st.png);
    }
    // Must come before png_read_update_info so the decoder takes on interlace handling; the pass
    // count then drives the row loop.
    st.passes = png_set_interlace_handling(st.png);
    png_read_update_info(st.png, st.info);
    st.channels = png_get_channels(st.png, st.info);

    Params.Width = static_cast<int32_t>(st.width);
    Params.Height = static_cast<int32_t>(st.height);
    // BitsPerSample and SamplesPerPixel describe the file as stored, not the bitmap after the
    // transforms.
    Params.BitsPerSample = st.depth;
    switch (st.colorType) {
        case PNG_COLOR_TYPE_RGB: Params.SamplesPerPixel = 3; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: Params.SamplesPerPixel = 2; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: Params.SamplesPerPixel = 4; break;
        default: Params.SamplesPerPixel = 1; break;
    }
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    if (png_get_pHYs(st.png, st.info, &rx, &ry, &unit) == 0) rx = ry = 0;
    // pHYs gives pixels per metre; dividing by 100 and multiplying by 2.54 makes dots per inch, so
    // 2835 becomes 72. A missing chunk gives 0 and so the default resolution.
    int32_t dx = static_cast<int32_t>(Round(rx / 100.0 * 2.54));
    int32_t dy = static_cast<int32_t>(Round(ry / 100.0 * 2.54));
    Params.SetDpiX(dx == 0 ? DefaultDpiX : dx);
    Params.SetDpiY(dy == 0 ? DefaultDpiY : dy);
    Params.FreePalette();
    if (st.colorType == PNG_COLOR_TYPE_PALETTE && npal > 0) {
        Params.SetPaletteCount(npal);
        for (int i = 0; i < npal; ++i) Params.Palette[i] = TRGB{pal[i].blue, pal[i].green, pal[i].red};
    }
    Params.PNGInterlaced = st.interlace != PNG_INTERLACE_NONE;
    return true;
}

struct RowJob {
    TIEBitmap* bitmap = nullptr;
    TIEBitmap* alpha = nullptr;
    uint8_t* buffer = nullptr;  // one row of 4 channels
    int32_t rowsDone = 0;
    int shown = -1;  // the last percentage reported
    double step = 0;
    TIEProgressRecord* progress = nullptr;
    const PngIO* io = nullptr;
    bool finished = false;
};

// Rows of four channels (colour and alpha) go through one row of 4-channel samples into the
// bitmap and its alpha channel. Interlaced, the decoder writes only the pixels of the pass
// into that row, and only those are moved on: what earlier passes put into the bitmap stays,
// and nothing of the size of the picture is held beside it.
bool ReadRows(ReadState& st, RowJob& job) {
    // Landing point for ReadError's jump during rows; whatever rows were decoded stay in the
    // bitmap.
    if (setjmp(png_jmpbuf(st.png))) return false;
    const int32_t h = static_cast<int32_t>(st.height), w = static_cast<int32_t>(st.width);
    const bool four = st.channels == 4;
    for (int pass = 0; pass < st.passes; ++pass) {
        // In pass p, the pixels of a row start at column PNG_PASS_START_COL and step by
        // PNG_PASS_COL_OFFSET: in pass 0 those are columns 0, 8, 16 and so on.
        const int32_t x0 = st.passes == 1 ? 0 : PNG_PASS_START_COL(pass);
        const int32_t dx = st.passes == 1 ? 1 : PNG_PASS_COL_OFFSET(pass);
        for (int32_t y = 0; y < h; ++y) {
            // An abort stops the read, except the one ReadData raises for a cut file: then reading
            // goes on so the rows that arrived are kept, until the codec itself stops.
            if (job.progress->Aborted() && !job.io->Truncated) return true;
            // A row outside this pass is left as it is by the decoder.
            const bool inPass = st.passes == 1 || PNG_ROW_IN_INTERLACE_PASS(y, pass);
            if (!four) {
                // With one to three channels the decoded row already has the bitmap's layout
                // (packed bits, one byte, or three bytes a pixel), so the decoder writes into the
                // scanline directly.
                png_read_row(st.png, job.bitmap->Scanline(y), nullptr);
            } else {
                uint8_t* r = job.buffer;
                png_read_row(st.png, r, nullptr);
                if (inPass) {
                    uint8_t* d = job.bitmap->Scanline(y);
                    uint8_t* a = job.alpha->Scanline(y);
                    for (int32_t x = x0; x < w; x += dx) {
                        d[x * 3] = r[x * 4];
                        d[x * 3 + 1] = r[x * 4 + 1];
                        d[x * 3 + 2] = r[x * 4 + 2];
                        a[x] = r[x * 4 + 3];
                    }
                }
            }
            // Rows are counted over all passes, so with step set to 100 divided by height times
            // passes the count ends at 100; a percentage is reported only when it changes.
            ++job.rowsDone;
            const int percent = static_cast<int>(job.rowsDone * job.step);
            if (job.progress->OnProgress && percent != job.shown) {
                job.shown = percent;
                job.progress->OnProgress(job.progress->Sender, percent);
            }
        }
    }
    png_read_end(st.png, nullptr);
    job.finished = true;
    return true;
}

}  // namespace

// Reads up to 8 bytes and seeks back by as many as were read, so the position is unchanged. Fewer
// than 8 bytes is no PNG, and the first 4 signature bytes are compared.
bool IsPNGStream(TStream& Stream) {
    uint8_t sig[8] = {};
    int64_t got = Stream.Read(sig, 8);
    Stream.Seek(-got, soCurrent);
    return got == 8 && png_sig_cmp(sig, 0, 4) == 0;
}

namespace {

// Walks the chunk lengths up to the image data without reading the chunks: the
// codec allocates each chunk at the length it declares, so a chunk longer than
// the bytes left is refused before it gets that far.
bool ChunksFitTheData(TStream& Stream) {
    const int64_t Start = Stream.Position(), End = Stream.Size();
    // Chunks start after the 8-byte signature. Each is a 4-byte big-endian length, a 4-byte type,
    // the data and a 4-byte CRC, hence the step of 12 plus the length. A 13-byte IHDR at offset 8
    // moves the walk to offset 33.
    int64_t At = Start + 8;
    bool Fits = true;
    // A header cut short ends the walk without refusing the file; the codec reports that case
    // itself.
    while (At + 8 <= End) {
        uint8_t Head[8];
        Stream.SetPosition(At);
        if (Stream.Read(Head, 8) != 8) break;
        // From the image data on, the codec reads as it goes (a cut file keeps
        // the rows that arrived).
        if (std::memcmp(Head + 4, "IDAT", 4) == 0 || std::memcmp(Head + 4, "IEND", 4) == 0) break;
        // The top byte is widened to 64 bits first, so a length of 2^31 or more stays positive
        // instead of overflowing an int.
        const int64_t Length = (int64_t(Head[0]) << 24) | (Head[1] << 16) | (Head[2] << 8) | Head[3];
        if (Length > End - (At + 8)) {
            Fits = false;
            break;
        }
        At += 12 + Length;
    }
    // The position goes back to the signature, where libpng expects to start.
    Stream.SetPosition(Start);
    return Fits;
}

}  // namespace

void ReadPNGStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRecord& Progress) {
    std::atomic<bool> dummy{false};
    std::atomic<bool>* flag = Progress.Aborting ? Progress.Aborting : &dummy;
    if (!ChunksFitTheData(Stream)) {
        SetAbort(Progress, *flag, "PNG: a chunk longer than the file");
        return;
    }
    PngIO io{&Stream, flag, &Progress};
    PngErrors errors{&Progress, flag, {}};
    ReadState st;
    st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, ReadError, ReadWarning);
    if (!st.png) {
        SetAbort(Progress, *flag, "PNG: the decoder cannot start");
        return;
    }
    st.info = png_create_info_struct(st.png);
    if (!st.info) {
        png_destroy_read_struct(&st.png, nullptr, nullptr);
        SetAbort(Progress, *flag, "PNG: the decoder cannot start");
        return;
    }
    // Freed however the read ends: a bitmap refused its storage raises.
    rtl::TScopeExit Destroy([&] { png_destroy_read_struct(&st.png, &st.info, nullptr); });
    png_set_read_fn(st.png, &io, ReadData);
    // A chunk is allocated at the length it declares: no more than the bytes
    // present may be asked for (compressed text may grow, hence the floor).
    png_set_chunk_malloc_max(st.png, static_cast<png_alloc_size_t>(
                                         std::max<int64_t>(Stream.Size() - Stream.Position(), 8 << 20)));
    // A preview stops after the header, with Params filled and the bitmap left untouched.
    bool ok = ReadHeader(st, Params);
    if (!ok || Preview) {
        if (!ok) SetAbort(Progress, *flag, "PNG: damaged header");  // when the codec gave no reason
        return;
    }
    const int32_t w = static_cast<int32_t>(st.width), h = static_cast<int32_t>(st.height);
    // Deflate yields at most 1032 bytes a byte, and each row of the file's samples starts
    // with a filter byte: a picture those bytes cannot unpack to is refused before its
    // bitmap is allocated. Any size they can hold is read (a large one into the bitmap's
    // temporary file).
    const int fileChannels = st.colorType == PNG_COLOR_TYPE_RGB          ? 3
                             : st.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                             : st.colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                                         : 1;
    // One row of file samples plus its filter byte: an RGB width of 1000 at depth 8 gives 3001
    // bytes. At 1000 rows that is 3,001,000 bytes, which needs the bytes left plus 64 to be at
    // least about 2908.
    const int64_t rowBytes = (static_cast<int64_t>(st.width) * fileChannels * st.depth + 7) / 8 + 1;
    const int64_t available = Stream.Size() - Stream.Position();
    const bool sides = st.width > 0 && st.height > 0 && st.width <= kMaxPictureSide && st.height <= kMaxPictureSide;
    // A side of zero or beyond kMaxPictureSide, or more row bytes than the data could inflate to,
    // gives SizeReason's refusal; otherwise SizeRefusal decides, and an empty string from it means
    // the read goes on.
    const std::string why = !sides || rowBytes * st.height > (std::max<int64_t>(available, 0) + 64) * 1032
                                ? SizeReason("PNG", st.width, st.height)
                                : SizeRefusal("PNG", st.width, st.height, available, 1 << 16);
    if (!why.empty()) {
        SetAbort(Progress, *flag, why);
        return;
    }
    // The bitmap format follows the header's choice: ie1g for black and white, ie8p or ie8g for
    // native one-byte rows, otherwise ieRGB24 with alpha in a separate channel.
    TIEPixelFormat pf = ieRGB24;
    if (st.bw)
        pf = ie1g;
    else if (st.native && st.channels == 1)
        pf = st.colorType == PNG_COLOR_TYPE_PALETTE ? ie8p : ie8g;
    if (!Reallocate(Bitmap, w, h, pf)) {
        SetAbort(Progress, *flag, "PNG: the bitmap cannot be allocated");
        return;
    }
    if (pf == ie8p) {
        for (int i = 0; i < Params.PaletteCount && i < 256; ++i) Bitmap->SetPalette(i, Params.Palette[i]);
        // Native rows need depth 8, so the palette is given 256 entries.
        Bitmap->PaletteColorCount = 1 << st.depth;
    }
    std::vector<uint8_t> buffer;
    RowJob job;
    job.bitmap = Bitmap;
    job.progress = &Progress;
    job.io = &io;
    job.step = 100.0 / (static_cast<double>(h) * st.passes);
    // Only four-channel rows need the staging row; the alpha channel is taken from the bitmap and
    // marked not full, since the file gives each pixel its own alpha.
    if (st.channels == 4) {
        job.alpha = Bitmap->AlphaChannel();
        job.alpha->Full = false;
        buffer.assign(static_cast<size_t>(w) * 4, 0);
        job.buffer = buffer.data();
    }
    // The result is not checked: a failure has already set the abort reason through ReadError.
    ReadRows(st, job);
    // A palette with white first has its bits flipped, so the bitmap shows the colours the palette
    // gave.
    if (st.invertBW) InvertBits(Bitmap);
}

// ---- Writing -------------------------------------------------------------------------

namespace {

// Filter -1 leaves libpng's default filtering; compression is a zlib level from 0 to 9; trans
// marks palette entry 0 fully transparent.
struct WriteJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    int32_t width = 0, height = 0, depth = 8, colorType = PNG_COLOR_TYPE_RGB;
    bool interlace = false;
    png_color palette[256];
    int paletteCount = 0;
    png_byte trans[1] = {0};
    bool hasTrans = false;
    png_color_16 background{};
    bool hasBackground = false;
    png_uint_32 resX = 0, resY = 0;
    int filter = -1;
    int compression = 5;
    png_text* texts = nullptr;
    int textCount = 0;
    bool packing = false;
    int passes = 1;
};

bool WriteHeader(WriteJob& j) {
    // Landing point for WriteError's jump, which makes the header step return false.
    if (setjmp(png_jmpbuf(j.png))) return false;
    png_set_IHDR(j.png, j.info, j.width, j.height, j.depth, j.colorType,
                 j.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(j.png, j.info, j.resX, j.resY, PNG_RESOLUTION_METER);
    if (j.paletteCount > 0) png_set_PLTE(j.png, j.info, j.palette, j.paletteCount);
    if (j.hasTrans) png_set_tRNS(j.png, j.info, j.trans, 1, nullptr);
    if (j.hasBackground) png_set_bKGD(j.png, j.info, &j.background);
    if (j.filter >= 0) png_set_filter(j.png, PNG_FILTER_TYPE_BASE, j.filter);
    png_set_compression_level(j.png, j.compression);
    // Bitmap rows hold blue first, and libpng swaps them into the file's red-first order.
    png_set_bgr(j.png);
    if (j.textCount > 0) png_set_text(j.png, j.info, j.texts, j.textCount);
    png_write_info(j.png, j.info);
    if (j.packing) png_set_packing(j.png);
    // With Adam7 this returns 7, and every row of the picture must be handed over once per pass.
    j.passes = png_set_interlace_handling(j.png);
    return true;
}

bool WriteRowSafe(WriteJob& j, uint8_t* row) {
    if (setjmp(png_jmpbuf(j.png))) return false;
    png_write_row(j.png, row);
    return true;
}

bool WriteEnd(WriteJob& j) {
    if (setjmp(png_jmpbuf(j.png))) return false;
    png_write_end(j.png, j.info);
    return true;
}

}  // namespace

void WritePNGStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEMask* AlphaMask,
                    TIEProgressRecord& Progress) {
    std::atomic<bool> dummy{false};
    std::atomic<bool>& aborting = Progress.Aborting ? *Progress.Aborting : dummy;
    const int32_t width = Bitmap->Width(), height = Bitmap->Height();
    if (width <= 0 || height <= 0) {
        SetAbort(Progress, "PNG: nothing to save (an empty bitmap)");
        return;
    }
    // Working bitmap: one of ie1g, ie8p, ie8g, ie16g, ieRGB24.
    std::unique_ptr<TIEBitmap> work;
    TIEBitmap* src = Bitmap;
    auto convert = [&](TIEPixelFormat pf) {
        auto b = std::make_unique<TIEBitmap>();
        b->Assign(Bitmap);
        b->ConvertTo(pf);
        work = std::move(b);
        src = work.get();
    };
    // The mask is used only when it has the bitmap's size and is not full; otherwise no alpha is
    // written.
    const bool withAlpha = AlphaMask != nullptr && !AlphaMask->Full && AlphaMask->Width == width &&
                           AlphaMask->Height == height;
    int bits = std::clamp(Params.BitsPerSample, 1, 16);
    enum Mode { BW, Palette, Grey8, Grey16, RGB } mode;
    bool twoColours = false;  // a 1-bit image whose bits stand for these colours
    TRGB colour0{}, colour1{};
    // A source already in ie1g is written as 1-bit grey as it is. Any other source is reduced to
    // two colours; when those are not black then white, they become a two-entry palette.
    if (bits == 1) {
        mode = BW;
        if (src->PixelFormat() != ie1g) {
            TRGB c0, c1;
            work = ReduceTo1Bit(*src, c0, c1);
            src = work.get();
            // Two colours other than black and white keep them in a palette.
            if (!(c0 == TRGB{0, 0, 0} && c1 == TRGB{255, 255, 255})) {
                twoColours = true;
                colour0 = c0;
                colour1 = c1;
            }
        }
    } else if (Params.SamplesPerPixel == 1) {
        // More than 8 bits keeps 16 only for an ie16g source without alpha; otherwise 8 bits are
        // written.
        if (bits > 8) bits = src->PixelFormat() == ie16g && !withAlpha ? 16 : 8;
        if (bits == 16)
            mode = Grey16;
        else if (src->PixelFormat() == ie8g && bits == 8 && !withAlpha)
            mode = Grey8;
        else {
            mode = Palette;
            // The working copy is converted, so the caller's bitmap is left as it was.
            if (src->PixelFormat() != ie8p && src->PixelFormat() != ieRGB24) convert(ieRGB24);
        }
    } else {
        mode = RGB;
        if (src->PixelFormat() != ieRGB24) convert(ieRGB24);
    }

    WriteJob j;
    j.width = width;
    j.height = height;
    j.interlace = Params.PNGInterlaced;
    // Dots per inch become pixels per metre: 72 becomes 2835.
    j.resX = static_cast<png_uint_32>(Round(Params.DpiX * 100 / 2.54));
    j.resY = static_cast<png_uint_32>(Round(Params.DpiY * 100 / 2.54));
    // PNGFilter 0, 1 and 2 pick none, Sub and Paeth; any other value leaves the filter choice to
    // libpng.
    j.filter = Params.PNGFilter == 0 ? PNG_FILTER_NONE : Params.PNGFilter == 1 ? PNG_FILTER_SUB
             : Params.PNGFilter == 2 ? PNG_FILTER_PAETH : -1;
    j.compression = std::clamp(Params.PNGCompression, 0, 9);

    std::unique_ptr<TIEQuantizer> quant;
    TRGB qpal[256] = {};
    int n = 0;
    bool shifted = false;  // palette entry 0 is the transparent background
    switch (mode) {
        case BW:
            j.colorType = PNG_COLOR_TYPE_GRAY;
            j.depth = 1;
            if (twoColours) {
                j.colorType = PNG_COLOR_TYPE_PALETTE;
                j.palette[0] = png_color{colour0.r, colour0.g, colour0.b};
                j.palette[1] = png_color{colour1.r, colour1.g, colour1.b};
                j.paletteCount = 2;
            }
            break;
        case Grey8:
            j.colorType = PNG_COLOR_TYPE_GRAY;
            j.depth = 8;
            break;
        case Grey16:
            if (src->PixelFormat() != ie16g) convert(ie16g);
            j.colorType = PNG_COLOR_TYPE_GRAY;
            j.depth = 16;
            break;
        case RGB:
            j.colorType = withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
            j.depth = 8;
            break;
        case Palette:
            j.colorType = PNG_COLOR_TYPE_PALETTE;
            if (withAlpha) {
                j.depth = 8;
                // One palette slot is kept for the transparent background, so 8 bits give 255
                // quantized colours plus entry 0, 256 in all. With alpha the depth stays 8
                // whatever the bits asked for.
                n = std::min(1 << std::min(bits, 8), 255);
                quant = std::make_unique<TIEQuantizer>(src, qpal, n);
                shifted = true;
                j.palette[0] = png_color{Params.PNGBackground.r, Params.PNGBackground.g, Params.PNGBackground.b};
                for (int i = 0; i < n; ++i) j.palette[i + 1] = png_color{qpal[i].r, qpal[i].g, qpal[i].b};
                j.paletteCount = std::min(n + 1, 256);
                j.hasTrans = true;
                j.background.index = 0;
                j.hasBackground = true;
            } else {
                // Without alpha the palette has 2 to the depth entries: 4 bits give 16 colours.
                j.depth = std::min(bits, 8);
                n = 1 << j.depth;
                quant = std::make_unique<TIEQuantizer>(src, qpal, n);
                // An 8-bit result whose quantized palette is all grey, from a source that had no
                // palette, is written as grey samples with no PLTE chunk.
                if (j.depth == 8 && quant->GrayScale() && src->PixelFormat() != ie8p) {
                    j.colorType = PNG_COLOR_TYPE_GRAY;
                } else {
                    for (int i = 0; i < n; ++i) j.palette[i] = png_color{qpal[i].r, qpal[i].g, qpal[i].b};
                    j.paletteCount = n;
                }
                // The background is the palette index nearest PNGBackground; the grey field gets
                // the same value for the grey case above.
                j.background.index = static_cast<png_byte>(quant->GetColorIndex(Params.PNGBackground));
                j.background.gray = j.background.index;
                j.hasBackground = true;
                // Indices are handed over one byte per pixel; libpng packs them to the depth.
                j.packing = j.depth < 8;
            }
            break;
    }
    // Modes that have no background yet get one from PNGBackground, with each 8-bit colour times
    // 257 (255 becomes 65535). The grey value is scaled only for 16-bit grey; 1-bit pictures get
    // none.
    if (!j.hasBackground && mode != BW) {
        j.background.red = static_cast<png_uint_16>(Params.PNGBackground.r * 257);
        j.background.green = static_cast<png_uint_16>(Params.PNGBackground.g * 257);
        j.background.blue = static_cast<png_uint_16>(Params.PNGBackground.b * 257);
        j.background.gray = static_cast<png_uint_16>(mode == Grey16 ? RGBToGray(Params.PNGBackground) * 257
                                                                      : RGBToGray(Params.PNGBackground));
        j.hasBackground = true;
    }
    // Only as many pairs as both lists hold are written; the texts point into keys and values,
    // which stay alive until the writing is done.
    int nt = std::min(Params.PNGTextKeys.Count(), Params.PNGTextValues.Count());
    std::vector<std::string> keys(nt), values(nt);
    std::vector<png_text> texts(nt);
    for (int i = 0; i < nt; ++i) {
        keys[i] = Params.PNGTextKeys.Get(i);
        values[i] = Params.PNGTextValues.Get(i);
        texts[i] = png_text{};
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = keys[i].data();
        texts[i].text = values[i].data();
        texts[i].text_length = values[i].size();
    }
    j.texts = texts.data();
    j.textCount = nt;

    PngIO io{&Stream, &aborting, &Progress};
    j.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, WriteError, Warning);
    // Before the write structure exists nothing can be freed, so the error is raised at once.
    if (!j.png) throw EInvalidGraphic("Error on creating PNG");
    j.info = png_create_info_struct(j.png);
    if (!j.info) {
        png_destroy_write_struct(&j.png, nullptr);
        throw EInvalidGraphic("Error on creating PNG");
    }
    png_set_write_fn(j.png, &io, WriteData, FlushData);
    bool failed = !WriteHeader(j);

    const size_t rowBytes = mode == RGB ? static_cast<size_t>(width) * (withAlpha ? 4 : 3)
                          : mode == Grey16 ? static_cast<size_t>(width) * 2
                          : mode == BW ? static_cast<size_t>((width + 7) / 8)
                                       : static_cast<size_t>(width);
    // rowBytes is the size libpng takes for one row in this mode; the buffer has 8 spare bytes
    // beyond it.
    std::vector<uint8_t> row(rowBytes + 8);
    const double step = 100.0 / (static_cast<double>(height) * j.passes);
    int32_t done = 0;
    for (int pass = 0; pass < j.passes && !failed && !aborting; ++pass) {
        for (int32_t y = 0; y < height && !failed && !aborting; ++y) {
            uint8_t* s = src->Scanline(y);
            const uint8_t* m = withAlpha ? AlphaMask->GetScanline(y) : nullptr;
            auto alphaAt = [&](int32_t x) -> uint8_t {
                // A 1-bit mask packs pixels high bit first: x of 10 reads byte 1 under mask 0x20,
                // and a set bit means opaque.
                if (AlphaMask->BitsPerPixel == 1) return (m[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                return m[x];
            };
            switch (mode) {
                case BW:
                    std::memcpy(row.data(), s, rowBytes);
                    break;
                case Grey8:
                    std::memcpy(row.data(), s, rowBytes);
                    break;
                case Grey16:
                    // PNG holds 16-bit samples most significant byte first.
                    for (int32_t x = 0; x < width; ++x) {
                        uint16_t v;
                        std::memcpy(&v, s + x * 2, 2);
                        row[x * 2] = static_cast<uint8_t>(v >> 8);
                        row[x * 2 + 1] = static_cast<uint8_t>(v);
                    }
                    break;
                case RGB:
                    if (!withAlpha)
                        std::memcpy(row.data(), s, rowBytes);
                    else
                        for (int32_t x = 0; x < width; ++x) {
                            row[x * 4] = s[x * 3];
                            row[x * 4 + 1] = s[x * 3 + 1];
                            row[x * 4 + 2] = s[x * 3 + 2];
                            row[x * 4 + 3] = alphaAt(x);
                        }
                    break;
                case Palette:
                    for (int32_t x = 0; x < width; ++x) {
                        int idx;
                        // Indices of an ie8p source below the palette size pass through as they
                        // are; larger ones are mapped from their colour through the quantizer.
                        if (src->PixelFormat() == ie8p) {
                            uint8_t v = s[x];
                            idx = v < n ? v : quant->GetColorIndex(src->GetPalette(v));
                        } else {
                            TRGB c;
                            std::memcpy(&c, s + x * 3, 3);
                            idx = quant->GetColorIndex(c);
                        }
                        // With alpha, any pixel that is not fully opaque becomes transparent entry
                        // 0, and opaque ones move up one to skip it.
                        if (shifted) idx = alphaAt(x) != 255 ? 0 : idx + 1;
                        row[x] = static_cast<uint8_t>(idx);
                    }
                    break;
            }
            if (!WriteRowSafe(j, row.data())) failed = true;
            ++done;
            // Progress is reported after every row, across all passes.
            if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, static_cast<int>(done * step));
        }
    }
    // The end of the file is written only when every row went out; an abort from a failed stream
    // write stops without throwing, its reason already in the progress record.
    if (!failed && !aborting && !WriteEnd(j)) failed = true;
    png_destroy_write_struct(&j.png, &j.info);
    if (failed) throw EInvalidGraphic("Error on creating PNG");
}
