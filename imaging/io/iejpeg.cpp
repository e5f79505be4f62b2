/*
 * Reads and writes JPEG data on TStream objects through the libjpeg codec, using stream-backed
 * source and destination managers and an error manager that turns codec failures into
 * EIEJpegException plus an abort reason. Reading first finds the start-of-image marker and gathers
 * any ICC profile from APP2 segments. It then parses the header, picks a scale and output colour
 * space, and refuses frames too large for the data, for memory or for the TIFF block. Next it
 * decodes rows into the bitmap and copies saved markers and EXIF/IPTC metadata into the
 * parameters. Writing converts the bitmap to 24-bit rows if needed, configures the codec from the
 * parameters, then writes the kept markers and each row. Both paths share the abort flag of the
 * progress record: failures reported by the helpers raise it, and the loops stop on it.
 */
#include "imaging/io/iejpeg.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/iemisc.h"
#include "imaging/bitmaps/iesupport.h"
#include "imaging/io/ieexif.h"
#include "imaging/io/ieformats.h"
#include "imaging/io/ieioparams.h"
#include "imaging/io/ieioutil.h"

using namespace ieio;

// The codec reports fatal errors through our error exit, which raises
// EIEJpegException; the unwinding passes through the codec's frames.

namespace {

// The notice and version texts are not part of the installed headers; they read empty.
#ifndef JVERSION
#define JVERSION ""
#endif
#ifndef JCOPYRIGHT_SHORT
#define JCOPYRIGHT_SHORT ""
#endif
// One entry per codec message, built by expanding jerror.h's JMESSAGE list, so index i holds the
// format text of message code i; the trailing null only ends the list.
const char* const RawMessages[] = {
#define JMESSAGE(code, string) string,
#include <jerror.h>
#undef JMESSAGE
    nullptr};
// Counts the messages without the trailing null.
constexpr int RawMessageCount = static_cast<int>(sizeof RawMessages / sizeof RawMessages[0]) - 1;

// Each printf conversion (with a 0x before it) becomes "?", leading blanks go.
std::string CleanMessage(const char* s) {
    // Example: "Bad marker 0x%02x" gives "Bad marker ?": the 0x is dropped, then the %, its flag
    // and width characters and its conversion letter become one "?".
    std::string out;
    for (size_t i = 0; s[i];) {
        // Each test runs only if the one before matched, so the terminator ends the check.
        if (s[i] == '0' && s[i + 1] == 'x' && s[i + 2] == '%') {
            i += 2;
            continue;
        }
        if (s[i] == '%') {
            ++i;
            while (s[i] && std::strchr("0123456789.-+ #l", s[i])) ++i;
            // A lone % at the very end still yields one "?".
            if (s[i]) ++i;
            out.push_back('?');
            continue;
        }
        out.push_back(s[i++]);
    }
    size_t b = out.find_first_not_of(' ');
    out = b == std::string::npos ? std::string() : out.substr(b);
    // A text made only of conversions and blanks, such as "%s %s", shrinks to a single "?".
    if (out.find_first_not_of("? ") == std::string::npos && !out.empty()) out = "?";
    return out;
}

std::vector<std::string>& Messages() {
    // Built once, on the first call, and indexed by message code.
    static std::vector<std::string> table = [] {
        std::vector<std::string> t;
        for (int i = 0; i < RawMessageCount; ++i) t.push_back(RawMessages[i] ? CleanMessage(RawMessages[i]) : "");
        return t;
    }();
    return table;
}

// Extends the codec's error manager; pub must stay the first member so the codec's err pointer can
// be cast back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub{};
    // Warnings counted for Params.JPEGWarningCount, and the code of the last one.
    int32_t warnings = 0;
    int32_t lastCode = 0;
    // Both may be null; when set, a fatal error raises the flag and records its text.
    std::atomic<bool>* aborting = nullptr;
    TIEAbortReason* reason = nullptr;
};

// The codec's error exit must not return to the codec, so it throws; the reason and flag are set
// first so they hold whatever the catch site does with the exception.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    const std::string text = JPEGMessageText(err->pub.msg_code);
    if (err->reason) err->reason->Set("JPEG: " + text);
    if (err->aborting) *err->aborting = true;
    throw EIEJpegException(text);
}

// Level -1 is a warning in the codec's convention; trace levels (0 and up) are dropped, so only
// warnings are counted, with the last one's code kept.
void EmitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level == -1) {
        ++err->warnings;
        err->lastCode = err->pub.msg_code;
    }
}

// Nothing is printed and formatted text is empty; texts come from JPEGMessageText instead.
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char* buffer) { buffer[0] = 0; }
// Called when the codec resets its error state; lastCode is left as it was.
void ResetErrorMgr(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->warnings = 0;
    err->pub.msg_code = 0;
}

void InitErrorManager(ErrorManager& e, std::atomic<bool>* aborting, TIEAbortReason* reason) {
    // jpeg_std_error fills every hook with its defaults, so the assignments after it must follow
    // it or they would be overwritten.
    jpeg_std_error(&e.pub);
    e.pub.error_exit = ErrorExit;
    e.pub.emit_message = EmitMessage;
    e.pub.output_message = OutputMessage;
    e.pub.format_message = FormatMessage;
    e.pub.reset_error_mgr = ResetErrorMgr;
    e.aborting = aborting;
    e.reason = reason;
}

// Size of each read and write buffer, in bytes.
constexpr size_t IOBufferSize = 65536;

// Source manager that reads from a TStream; pub is first so cinfo->src casts back to it.
struct StreamSource {
    jpeg_source_mgr pub{};
    TStream* stream = nullptr;
    // True until the first refill; an empty first read means there was no data at all.
    bool startOfFile = true;
    bool ended = false;  // the data ran out before the codec was done
    std::atomic<bool>* aborting = nullptr;
    std::vector<JOCTET> buffer = std::vector<JOCTET>(IOBufferSize);
};

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<StreamSource*>(cinfo->src)->startOfFile = true; }

// Refills the whole buffer from the stream. With no bytes left it feeds a fake end-of-image marker
// (0xFF, JPEG_EOI) so the codec finishes instead of failing, and marks the data as ended; getting
// nothing on the very first fill also raises the abort flag. It always returns TRUE, since the
// stream never suspends.
boolean FillInput(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    int64_t got = src->stream->Read(src->buffer.data(), static_cast<int64_t>(src->buffer.size()));
    if (got <= 0) {
        if (src->startOfFile && src->aborting) *src->aborting = true;
        src->ended = true;
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->startOfFile = false;
    src->pub.next_input_byte = src->buffer.data();
    src->pub.bytes_in_buffer = static_cast<size_t>(got);
    return TRUE;
}

// Skips n bytes, refilling as often as needed: with 10 bytes buffered and n = 25, the 10 are
// dropped, a refill follows and 15 more are consumed from it. Past the end each refill gives the
// two marker bytes, so n still shrinks and the loop ends.
void SkipInput(j_decompress_ptr cinfo, long n) {
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    if (n < 1) return;
    while (n > static_cast<long>(src->pub.bytes_in_buffer)) {
        n -= static_cast<long>(src->pub.bytes_in_buffer);
        FillInput(cinfo);
    }
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= static_cast<size_t>(n);
}

void TermSource(j_decompress_ptr) {}

void AttachSource(j_decompress_ptr cinfo, StreamSource& src, TStream* stream, std::atomic<bool>* aborting) {
    src.stream = stream;
    src.aborting = aborting;
    src.pub.init_source = InitSource;
    src.pub.fill_input_buffer = FillInput;
    src.pub.skip_input_data = SkipInput;
    // Recovery at restart markers is left to the codec's own routine.
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = TermSource;
    // An empty buffer makes the codec call FillInput for its first bytes.
    src.pub.bytes_in_buffer = 0;
    src.pub.next_input_byte = nullptr;
    // Replaces any earlier source, such as the tables stream; the StreamSource must outlive the
    // codec's use of it.
    cinfo->src = &src.pub;
}

// Destination manager that writes to a TStream; pub is first so cinfo->dest casts back to it.
struct StreamDest {
    jpeg_destination_mgr pub{};
    TStream* stream = nullptr;
    std::atomic<bool>* aborting = nullptr;
    TIEProgressRecord* progress = nullptr;  // takes the reason of a short write
    std::vector<JOCTET> buffer;
};

// Writes the first n buffered bytes. A short write records the reason through SetAbort and raises
// the flag, but the codec goes on; the row loop in WriteJPEGStream stops on the flag.
void WriteOut(StreamDest* d, int64_t n) {
    if (n > 0 && d->stream->Write(d->buffer.data(), n) != n)
        SetAbort(*d->progress, *d->aborting, "JPEG: the stream cannot be written");
}

// Called from jpeg_start_compress: it sizes the buffer and hands all of it to the codec.
void InitDest(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<StreamDest*>(cinfo->dest);
    d->buffer.assign(IOBufferSize, 0);
    d->pub.next_output_byte = d->buffer.data();
    d->pub.free_in_buffer = d->buffer.size();
}

// The codec calls this only when the buffer is full, so the whole buffer is written whatever
// free_in_buffer says, and then handed back empty.
boolean EmptyOutput(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<StreamDest*>(cinfo->dest);
    WriteOut(d, static_cast<int64_t>(d->buffer.size()));
    d->pub.next_output_byte = d->buffer.data();
    d->pub.free_in_buffer = d->buffer.size();
    return TRUE;
}

// Called from jpeg_finish_compress; it flushes only the bytes used, so with 40000 of 65536 still
// free, 25536 are written.
void TermDest(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<StreamDest*>(cinfo->dest);
    int64_t n = static_cast<int64_t>(d->buffer.size() - d->pub.free_in_buffer);
    WriteOut(d, n);
}

// Frees the codec object whatever way the call ends.
struct DecompressGuard {
    // Made right after jpeg_create_*, so the destructor never runs on an object that was not
    // created.
    jpeg_decompress_struct* c;
    ~DecompressGuard() { jpeg_destroy_decompress(c); }
};
struct CompressGuard {
    jpeg_compress_struct* c;
    ~CompressGuard() { jpeg_destroy_compress(c); }
};

}  // namespace

const char* JPEGMessageText(int Code) {
    static const std::string corrupted = "Corrupted";
    auto& t = Messages();
    if (Code < 0 || Code >= static_cast<int>(t.size())) return corrupted.c_str();
    if (Code == JMSG_COPYRIGHT || Code == JMSG_VERSION) return "";
    return t[Code].c_str();
}

// Looks for the bytes FF D8 FF at the first 100 offsets from the current position and returns
// their absolute position, or -1; the stream is put back where it was. At position 500, with the
// marker 3 bytes in, the result is 503.
int64_t FindJPEGStart(TStream& Stream) {
    int64_t p = Stream.Position();
    uint8_t buf[102] = {};
    int64_t got = Stream.Read(buf, sizeof buf);
    Stream.Seek(p, soBeginning);
    // i + 2 < got keeps the three-byte test inside what was read; fewer than 3 bytes read finds
    // nothing.
    for (int64_t i = 0; i < 100 && i + 2 < got; ++i)
        if (buf[i] == 0xFF && buf[i + 1] == 0xD8 && buf[i + 2] == 0xFF) return p + i;
    return -1;
}

// Gathers the ICC profile carried in APP2 segments labelled ICC_PROFILE before the first scan. It
// joins the chunks by their 1-based sequence numbers and loads the result into the parameters'
// colour profile.
void ReadJPEGICCProfile(TStream& Stream, TIOParamsVals& Params) {
    int64_t p = Stream.Position();
    // The buffered reader moves the underlying stream, which is why the position is restored at
    // the end.
    TIEBufferedReadStream s(&Stream, 8192);
    s.Seek(p, soBeginning);
    std::vector<std::vector<uint8_t>> chunks;
    int seen = 0, expected = 0;
    uint8_t b = 0;
    auto get = [&](uint8_t& v) { return s.Read(&v, 1) == 1; };
    while (get(b)) {
        if (b != 0xFF) continue;
        uint8_t m = 0;
        if (!get(m)) break;
        // Fill bytes: a run of 0xFF before the marker code is passed over.
        while (m == 0xFF)
            if (!get(m)) break;
        // Codes up to 0xBF (the 0x00 of stuffed bytes among them), RST0 to RST7 and SOI have no
        // length field, so the scan goes on byte by byte.
        if (m <= 0xBF || (m >= 0xD0 && m <= 0xD8)) continue;
        if (m == 0xD9 || m == 0xDA) break;  // no profile after the scan starts
        uint8_t lb[2];
        if (s.Read(lb, 2) != 2) break;
        int32_t len = (lb[0] << 8) | lb[1];
        // A length below 2 cannot cover its own field, so the walk stops.
        if (len < 2) break;
        if (m != 0xE2) {
            s.Seek(len - 2, soCurrent);
            continue;
        }
        std::vector<uint8_t> data(static_cast<size_t>(len - 2));
        if (!data.empty() && s.Read(data.data(), static_cast<int64_t>(data.size())) != static_cast<int64_t>(data.size()))
            break;
        // A chunk needs its 14-byte header; number 0 would index before the list.
        if (len < 16 || std::memcmp(data.data(), "ICC_PROFILE\0", 12) != 0 || data[12] == 0) continue;
        // Byte 12 is the chunk number and byte 13 the chunk count. A chunk that comes before
        // lower-numbered ones grows the list and leaves empty gaps: chunk 2 of 2 arriving first
        // makes two slots and fills the second.
        size_t num = data[12];
        expected = data[13];
        if (chunks.size() < num) chunks.resize(num);
        chunks[num - 1].assign(data.begin() + 14, data.end());
        ++seen;
        // Stops once as many chunks as announced were seen; a repeated number counts again and
        // overwrites the earlier data.
        if (expected > 0 && seen >= expected) break;
    }
    std::vector<uint8_t> joined;
    // Missing chunks add nothing to the joined profile.
    for (auto& c : chunks) joined.insert(joined.end(), c.begin(), c.end());
    if (!joined.empty()) Params.GetColorProfile()->LoadFromBuffer(joined.data(), static_cast<int32_t>(joined.size()));
    Stream.Seek(p, soBeginning);
}

// Walks the marker segments from the current position to the end-of-image marker and returns the
// byte count from the start, capped at the stream size; the position is restored. Codes C0-CF and
// DA-FE carry a length that is skipped. Other codes (stuffed 0x00, RSTn, SOI) are stepped over,
// which also carries the walk through entropy-coded data. Without an EOI the count runs to the end
// of the stream.
int64_t MeasureJPEGStreamLength(TStream& Stream) {
    int64_t p = Stream.Position();
    TIEBufferedReadStream s(&Stream, 8192);
    s.Seek(p, soBeginning);
    uint8_t b = 0;
    while (s.Read(&b, 1) == 1) {
        if (b != 0xFF) continue;
        uint8_t m = 0;
        if (s.Read(&m, 1) != 1) break;
        if ((m >= 0xC0 && m <= 0xCF) || (m >= 0xDA && m <= 0xFE)) {
            uint8_t lb[2];
            if (s.Read(lb, 2) != 2) break;
            int32_t len = (lb[0] << 8) | lb[1];
            if (len > 2) s.Seek(len - 2, soCurrent);
        } else if (m == 0xD9) {
            break;
        }
    }
    // The cap keeps a length field that points past the end from counting bytes that are not
    // there.
    int64_t end = std::min(s.Position(), Stream.Size());
    Stream.Seek(p, soBeginning);
    return end - p;
}

namespace {

// Why the frame the header read claims cannot be read from Available bytes, or an empty
// text. A Huffman-coded block costs at least a bit for its DC value and, in a sequential
// scan, one more for the end of its AC values; every block of the first scan's components
// is coded in that scan. Arithmetic coding can spend far less than a bit on a block (a
// million pixels a byte is allowed): the limit of pixels a picture may have bounds it. The
// bytes bound the coded size, the limit the output size (a scaled-down load of a large
// file is allowed).
std::string JPEGSizeRefusal(const jpeg_decompress_struct& cinfo, int64_t Available, int64_t Limit) {
    // Arithmetic bound: one bit for every 2^17 pixels, rounded up; 4096 x 4096 = 16,777,216 pixels
    // needs 128 bits, which is 16 bytes.
    const int64_t w = cinfo.image_width, h = cinfo.image_height;
    int64_t leastBits = (w * h + (1 << 17) - 1) >> 17;
    if (!cinfo.arith_code) {
        int64_t blocks = 0;
        for (int i = 0; i < cinfo.comps_in_scan; ++i)
            blocks += static_cast<int64_t>(cinfo.cur_comp_info[i]->width_in_blocks) *
                      cinfo.cur_comp_info[i]->height_in_blocks;
        // Huffman bound: a sequential scan of 1000 blocks needs 2000 bits, so with 100 available
        // bytes, (100 + 64) * 8 = 1312 bits, the frame is refused.
        leastBits = blocks * (cinfo.progressive_mode ? 1 : 2);
    }
    // A negative Available counts as 0.
    if (leastBits > (std::max<int64_t>(Available, 0) + 64) * 8) return SizeReason("JPEG", w, h);
    // Once the data test passes, the output size is judged by the shared helpers; arithmetic-coded
    // frames are also held to the pixel limit Limit.
    if (cinfo.arith_code) return CappedSizeRefusal("JPEG", cinfo.output_width, cinfo.output_height, Available, 1 << 20, Limit);
    return SizeRefusal("JPEG", cinfo.output_width, cinfo.output_height, Available, 1 << 20);
}

// The most the codec may allocate for one image (its whole-image coefficient buffers
// included): a 100-megapixel progressive picture of three full-size components takes 600 MB.
constexpr long kJPEGMemoryLimit = 1L << 30;

// Why the codec could not hold the picture, or an empty text: a progressive or multi-scan
// file keeps every component's coefficients (128 bytes a block of 64, the blocks padded to
// whole MCUs) until its last scan. Said here rather than by the codec, which would find it
// out only once some of the buffers were taken.
std::string JPEGMemoryRefusal(jpeg_decompress_struct& cinfo) {
    // A single-scan file is decoded row by row and needs no whole-image coefficient buffers.
    if (!jpeg_has_multiple_scans(&cinfo)) return {};
    int64_t bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        // Blocks are rounded up to whole MCUs for each component, so 1001 blocks across with
        // h_samp_factor 2 count as 1002.
        const int64_t across = (int64_t{c.width_in_blocks} + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
        const int64_t down = (int64_t{c.height_in_blocks} + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
        bytes += across * down * static_cast<int64_t>(sizeof(JBLOCK));
    }
    // Example: 16000 x 16000 with three full-size components is 2000 x 2000 blocks each, so
    // 4,000,000 x 128 = 512,000,000 bytes each and 1,536,000,000 in all, above the 1,073,741,824
    // limit.
    if (bytes <= kJPEGMemoryLimit) return {};
    return "JPEG: " + std::to_string(cinfo.image_width) + " x " + std::to_string(cinfo.image_height) +
           " pixels in several scans need " + std::to_string(bytes) + " bytes of coefficients, more than the " +
           std::to_string(kJPEGMemoryLimit) + " the decoder may hold";
}

// Why a frame is refused for the block it is decoded into (a TIFF strip or tile), or an
// empty text: a frame may pass the block only up to whole MCUs, or every block would be
// decoded at whatever size its frame claims and cut down after.
std::string JPEGBlockRefusal(const jpeg_decompress_struct& cinfo, int32_t BlockWidth, int32_t BlockHeight) {
    // No block given (a zero or negative side) means no check.
    if (BlockWidth <= 0 || BlockHeight <= 0) return {};
    auto whole = [](int64_t Side, int64_t Unit) { return (Side + Unit - 1) / Unit * Unit; };
    const int64_t mcuW = int64_t{cinfo.max_h_samp_factor} * DCTSIZE, mcuH = int64_t{cinfo.max_v_samp_factor} * DCTSIZE;
    // Example: a 100 x 50 block with 2 x 2 sampling has 16-pixel MCUs, so frames up to 112 x 64
    // pass and a frame 113 wide is refused.
    if (cinfo.image_width <= whole(BlockWidth, mcuW) && cinfo.image_height <= whole(BlockHeight, mcuH)) return {};
    return "JPEG: a frame of " + std::to_string(cinfo.image_width) + " x " + std::to_string(cinfo.image_height) +
           " pixels for a block of " + std::to_string(BlockWidth) + " x " + std::to_string(BlockHeight);
}

}  // namespace

// Decodes one JPEG image from Stream's current position into Bitmap, or with Preview reads only
// its header and markers. TablesStream, when it is a different stream, supplies tables that are
// read before the image's own header. Failures are reported through Progress (its abort flag and
// reason), not by exceptions.
void ReadJPEGStream(TStream& Stream, TStream* TablesStream, TIEBitmap* Bitmap, bool UseColorManagement,
                    bool InvertCMYK, bool ReadMetadata, bool KeepYCbCr, bool Preview, TIEProgressRecord& Progress,
                    TIOParamsVals& Params, int32_t BlockWidth, int32_t BlockHeight) {
    // Without a caller flag, aborts are kept in a local one so every check below can dereference
    // flag.
    std::atomic<bool> dummy{false};
    std::atomic<bool>* flag = Progress.Aborting ? Progress.Aborting : &dummy;
    const int64_t imageStart = Stream.Position();
    // An EXIF thumbnail request is served by a header-only pass first. The request is switched off
    // during that pass so the nested call does not repeat it, then switched back on.
    if (Params.GetExifThumbnail && !Preview) {
        Params.ExifThumbnail.reset();
        Params.SetGetExifThumbnail(false);
        ReadJPEGStream(Stream, TablesStream, Bitmap, UseColorManagement, InvertCMYK, /*ReadMetadata=*/true, KeepYCbCr,
                       /*Preview=*/true, Progress, Params);
        // Back to where this image starts, not to the start of the stream.
        Stream.Seek(imageStart, soBeginning);
        Params.SetGetExifThumbnail(true);
        // A thumbnail that was found becomes the result and the full image is not decoded;
        // otherwise decoding goes on unless the first pass aborted.
        if (Params.ExifThumbnail && !Params.ExifThumbnail->IsEmpty()) {
            Bitmap->Assign(Params.ExifThumbnail.get());
            return;
        }
        if (*flag) return;
    }
    Params.JPEGWarningCount = 0;
    Params.JPEGWarningCode = 0;
    int64_t start = FindJPEGStart(Stream);
    if (start < 0) {
        SetAbort(Progress, *flag, "JPEG: no start of image marker");
        return;
    }
    Stream.Seek(start, soBeginning);
    // The profile scan leaves the stream back at start.
    ReadJPEGICCProfile(Stream, Params);
    const bool colorManaged = EnableColorManagement && Params.ColorProfile != nullptr;

    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    InitErrorManager(err, flag, Progress.AbortReason);
    // The error manager must be in place before jpeg_create_decompress, which reports through it.
    cinfo.err = &err.pub;
    jpeg_create_decompress(&cinfo);
    DecompressGuard guard{&cinfo};
    // Whole-image buffers (progressive and multi-scan files) past this fail the read: the
    // codec has no backing store to spill them to.
    cinfo.mem->max_memory_to_use = kJPEGMemoryLimit;
    // Both sources live until the function returns, outlasting every codec call made here.
    StreamSource src, tablesSrc;
    std::vector<uint8_t> buffer;
    bool headerDone = false, started = false;
    int32_t outW = 0, outH = 0;
    J_COLOR_SPACE fileSpace = JCS_UNKNOWN;
    try {
        // A tables-only stream is read with require_image FALSE, which loads its tables and stops
        // there; the image header read next uses them.
        if (TablesStream != nullptr && TablesStream != &Stream) {
            AttachSource(&cinfo, tablesSrc, TablesStream, flag);
            jpeg_read_header(&cinfo, FALSE);
        }
        AttachSource(&cinfo, src, &Stream, flag);
        if (!*flag) {
            // Marker saving must be set before the header is read; COM and all sixteen APPn
            // markers are kept, up to 0xFFFF bytes each, for the copy into Params.JPEGMarkers.
            jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
            for (int m = 0; m < 16; ++m) jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xFFFF);
            jpeg_read_header(&cinfo, TRUE);
            headerDone = true;
            Params.BitsPerSample = 8;
            fileSpace = cinfo.jpeg_color_space;
            // Params.JPEGColorSpace codes are 0 RGB, 1 grey, 2 YCbCr, 3 CMYK and 4 YCCK, the same
            // codes WriteJPEGStream reads. Colour output is asked for in BGR order (JCS_EXT_BGR),
            // the bitmap's row order.
            switch (fileSpace) {
                case JCS_GRAYSCALE:
                    Params.JPEGColorSpace = 1;
                    Params.SamplesPerPixel = 1;
                    cinfo.out_color_space = JCS_GRAYSCALE;
                    break;
                case JCS_RGB:
                    Params.JPEGColorSpace = 0;
                    Params.SamplesPerPixel = 3;
                    cinfo.out_color_space = JCS_EXT_BGR;
                    break;
                case JCS_YCbCr:
                    Params.JPEGColorSpace = 2;
                    Params.SamplesPerPixel = 3;
                    cinfo.out_color_space = JCS_EXT_BGR;
                    break;
                case JCS_CMYK:
                    Params.JPEGColorSpace = 3;
                    Params.SamplesPerPixel = 4;
                    cinfo.out_color_space = JCS_CMYK;
                    break;
                case JCS_YCCK:
                    Params.JPEGColorSpace = 4;
                    Params.SamplesPerPixel = 4;
                    cinfo.out_color_space = JCS_CMYK;
                    break;
                default:
                    // A component layout without a colour space cannot be shown: refuse it.
                    Params.SamplesPerPixel = cinfo.num_components;
                    // The abort only raises the flag; the checks on it below skip the scaling and
                    // the decoding.
                    SetAbort(Progress, *flag,
                             "JPEG: " + std::to_string(cinfo.num_components) + " components of no known colour space");
                    break;
            }
            // Kept samples: three-component data marked YCbCr holds red, green, blue in that
            // order; told so, the codec hands it out reordered to the bitmap's order.
            if (KeepYCbCr && cinfo.num_components == 3 && fileSpace == JCS_YCbCr) cinfo.jpeg_color_space = JCS_RGB;
            // Grey into a colour bitmap: the codec fills the three samples itself.
            if (fileSpace == JCS_GRAYSCALE && !Params.IsNativePixelFormat && !colorManaged)
                cinfo.out_color_space = JCS_EXT_BGR;
            // 1 picks the fast integer DCT, 2 the floating-point one, and any other value the
            // accurate integer one.
            cinfo.dct_method = Params.JPEGDCTMethod == 1 ? JDCT_IFAST : Params.JPEGDCTMethod == 2 ? JDCT_FLOAT : JDCT_ISLOW;
            // Unit 2 is dots per centimetre, so 118 becomes 299 dpi (299.72 truncated). Values
            // with any other unit are copied as they stand.
            if (cinfo.density_unit == 2) {
                Params.SetDpiX(static_cast<int32_t>(cinfo.X_density * 2.54));
                Params.SetDpiY(static_cast<int32_t>(cinfo.Y_density * 2.54));
            } else {
                Params.SetDpiX(cinfo.X_density);
                Params.SetDpiY(cinfo.Y_density);
            }
            Params.JPEGProgressive = jpeg_has_multiple_scans(&cinfo) != 0;
            Params.OriginalWidth = static_cast<int32_t>(cinfo.image_width);
            Params.OriginalHeight = static_cast<int32_t>(cinfo.image_height);
            // Scale codes 2 to 4 give 1/2, 1/4 and 1/8. Code 0 with a requested size picks the
            // largest power-of-two reduction whose sides still reach it: 4000 x 3000 asked for 800
            // x 600 gets 500 x 375 at 1/8, too small, and 1000 x 750 at 1/4, so denom is 4. With
            // no fit, denom stays 1.
            int denom = 1;
            switch (Params.JPEGScale) {
                case 2: denom = 2; break;
                case 3: denom = 4; break;
                case 4: denom = 8; break;
                case 0:
                    if (Params.Width > 0 && Params.Height > 0) {
                        for (int n = 3; n >= 0; --n) {
                            if (static_cast<int64_t>(cinfo.image_width >> n) >= Params.Width &&
                                static_cast<int64_t>(cinfo.image_height >> n) >= Params.Height) {
                                denom = 1 << n;
                                break;
                            }
                        }
                    }
                    break;
                default: break;
            }
            cinfo.scale_num = 1;
            cinfo.scale_denom = denom;
            Params.JPEGScaleUsed = denom;
            if (!*flag) {
                // The output size after scaling replaces the requested Width and Height.
                jpeg_calc_output_dimensions(&cinfo);
                outW = static_cast<int32_t>(cinfo.output_width);
                outH = static_cast<int32_t>(cinfo.output_height);
                Params.Width = outW;
                Params.Height = outH;
                // Checked before the codec starts: a progressive or multi-scan file makes it
                // allocate buffers of the whole image there.
                if (!Preview) {
                    // The checks run in the order block, coded size, memory, and the first reason
                    // found aborts.
                    std::string why = JPEGBlockRefusal(cinfo, BlockWidth, BlockHeight);
                    // The available bytes are counted from the start marker to the end of the
                    // stream.
                    if (why.empty()) why = JPEGSizeRefusal(cinfo, Stream.Size() - start, Progress.MaxPixels);
                    if (why.empty()) why = JPEGMemoryRefusal(cinfo);
                    if (!why.empty()) SetAbort(Progress, *flag, why);
                }
            }
            if (!*flag && !Preview) {
                jpeg_start_decompress(&cinfo);
                started = true;
            }
        }
        if (started && !Preview) {
            const int comps = cinfo.output_components;
            // Bitmaps are 24-bit by default; grey and CMYK layouts are kept only when the native
            // pixel format is asked for.
            TIEPixelFormat pf = ieRGB24;
            if (Params.IsNativePixelFormat) {
                if (cinfo.out_color_space == JCS_GRAYSCALE) pf = ie8g;
                if (cinfo.out_color_space == JCS_CMYK) pf = ieCMYK;
            }
            // A failed allocation raises the flag, so the row loop does not run.
            if (!Reallocate(Bitmap, outW, outH, pf)) SetAbort(Progress, *flag, "JPEG: the bitmap cannot be allocated");
            // Direct decoding needs the codec's row layout to match the bitmap's; colour-managed
            // RGB goes through the converter, and so through the buffer.
            const bool direct = (pf == ie8g && comps == 1) || (pf == ieCMYK && comps == 4) ||
                                (pf == ieRGB24 && comps == 3 && !colorManaged);
            // A scratch row of four bytes a pixel, enough for CMYK output, plus slack.
            if (!direct) buffer.assign(static_cast<size_t>(outW) * 4 + 16, 0);
            // Rows go straight into the bitmap, as many at a time as the codec gives out; a
            // file-backed bitmap maps one row at a time.
            constexpr int32_t MaxBatch = 16;
            const int32_t Batch = Bitmap->Location() == ieTempFile ? 1 : MaxBatch;
            JSAMPROW targets[MaxBatch];
            int32_t y = 0, shown = -1;
            // The loop stops on an abort, at the codec's last row, or at the bitmap's last row.
            while (!*flag && cinfo.output_scanline < cinfo.output_height && y < Bitmap->Height()) {
                int32_t n = 1;
                if (direct) {
                    // The last batch is cut to the rows left: with 10 rows left and a batch of 16,
                    // it asks for 10.
                    n = std::min(Batch, Bitmap->Height() - y);
                    for (int32_t i = 0; i < n; ++i) targets[i] = Bitmap->Scanline(y + i);
                } else {
                    targets[0] = buffer.data();
                }
                const int32_t got = static_cast<int32_t>(jpeg_read_scanlines(&cinfo, targets, static_cast<JDIMENSION>(n)));
                // No row returned means the codec cannot go on; the short count is reported after
                // the loop.
                if (got < 1) break;
                if (!direct) {
                    uint8_t* row = Bitmap->Scanline(y);
                    if (comps == 1) {
                        for (int32_t x = 0; x < outW; ++x) row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = buffer[x];
                    } else if (comps == 3) {
                        ColorRowConverter(buffer.data(), iecrBGR, row, &Params, outW, iecrBGR);
                    } else if (comps == 4) {
                        // InvertCMYK flips every sample (v becomes 255 - v) before conversion.
                        if (InvertCMYK)
                            for (int32_t i = 0; i < outW * 4; ++i) buffer[i] = static_cast<uint8_t>(255 - buffer[i]);
                        ColorRowConverter(buffer.data(), iecrAlphaColor, row, &Params, outW, iecrBGR);
                    }
                }
                y += got;
                // Percent of output rows done. OnProgress is called only when the whole percent
                // changes, so 1000 rows give at most 101 calls.
                const int32_t percent = static_cast<int32_t>(y * 100LL / outH);
                if (Progress.OnProgress && percent != shown) {
                    shown = percent;
                    Progress.OnProgress(Progress.Sender, percent);
                }
            }
            // Rows past the end of the data are the codec's padding.
            // (A stop asked for by the caller is no damage.)
            if ((y < outH || src.ended) && !*flag) SetAbort(Progress, *flag, "JPEG: image data cut short");
        }
    } catch (const EIEJpegException& e) {
        // Codec errors arrive here after ErrorExit has already raised the flag.
        SetAbort(Progress, *flag, "JPEG: " + e.Message);
    }
    // Markers, also after an error.
    Params.JPEGMarkers.Clear();
    bool firstApp0 = true;
    // Saved markers come in file order; the first APP0 is left out and later ones are kept.
    // data_length is at most 0xFFFF because of the save limit, so the cast keeps its value.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 && firstApp0) {
            firstApp0 = false;
            continue;
        }
        Params.JPEGMarkers.AddMarker(m->marker, m->data, static_cast<uint16_t>(m->data_length));
    }
    // When colour transforms were made from the embedded profile, they are freed and every APP2
    // marker is dropped from the kept list, so a later save does not write that profile again.
    if (UseColorManagement && colorManaged && Params.ColorProfile && Params.ColorProfile->TransformsCreated() > 0) {
        Params.ColorProfile->FreeTransform();
        for (int i = Params.JPEGMarkers.GetCount() - 1; i >= 0; --i)
            if (Params.JPEGMarkers.GetMarkerType(i) == JPEG_APP0 + 2) Params.JPEGMarkers.DeleteMarker(i);
    }
    // The codec is finished only after a full read; after an abort the guard's destroy frees it.
    if (started && !*flag && !Preview) {
        try {
            jpeg_finish_decompress(&cinfo);
        } catch (const EIEJpegException&) {
            // Trouble after the last row (a damaged end of the file) leaves the image as read.
        }
    }
    // Warnings are stored only if any occurred; the counters were zeroed above.
    if (err.warnings > 0) {
        Params.JPEGWarningCount = err.warnings;
        Params.JPEGWarningCode = err.lastCode;
    }
    // Metadata is parsed from the kept markers: APP13 as IPTC, APP1 as EXIF.
    if (ReadMetadata && headerDone) {
        int i = Params.JPEGMarkers.IndexOf(JPEG_APP0 + 13);
        if (i >= 0)
            Params.IPTCInfo.LoadFromBuffer(Params.JPEGMarkers.GetMarkerData(i), Params.JPEGMarkers.GetMarkerLength(i));
        int e = Params.JPEGMarkers.IndexOf(JPEG_APP0 + 1);
        if (e >= 0) {
            // The header's dpi is saved because loading EXIF may change it.
            const int32_t dx = Params.DpiX, dy = Params.DpiY;
            if (LoadEXIFFromBuffer(Params.JPEGMarkers.GetMarkerData(e), Params.JPEGMarkers.GetMarkerLength(e), Params)) {
                // A header resolution of 1 x 1 gives way to the EXIF one, where EXIF unit 3
                // (centimetres) is multiplied by 2.54; any other header values are put back.
                if (dx == 1 && dy == 1) {
                    const double f = Params.ExifResolutionUnit == 3 ? 2.54 : 1.0;
                    Params.SetDpiX(IntOrZero(Params.ExifXResolution * f));
                    Params.SetDpiY(IntOrZero(Params.ExifYResolution * f));
                } else {
                    Params.SetDpiX(dx);
                    Params.SetDpiY(dy);
                }
                // Orientation is applied only to a decoded image, never in a header-only pass.
                if (Params.EnableAdjustOrientation && !Preview) ApplyEXIFOrientation(Bitmap, Params.ExifOrientation);
            }
        }
    }
}

// Encodes Bitmap into Stream as one JPEG image, taking colour space, quality, density, DCT,
// Huffman optimisation, smoothing, progression and extra markers from Params; failures go through
// Progress.
void WriteJPEGStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress) {
    std::atomic<bool> dummy{false};
    std::atomic<bool>* flag = Progress.Aborting ? Progress.Aborting : &dummy;
    std::unique_ptr<TIEBitmap> work;
    TIEBitmap* src = Bitmap;
    // A bitmap in another format is assigned to a second bitmap and converted there; the rows are
    // then read from that one.
    if (src->PixelFormat() != ieRGB24) {
        work = std::make_unique<TIEBitmap>();
        work->Assign(Bitmap);
        work->ConvertTo(ieRGB24);
        src = work.get();
    }
    const int32_t w = src->Width(), h = src->Height();
    if (w <= 0 || h <= 0) {
        SetAbort(Progress, *flag, "JPEG: nothing to save (an empty bitmap)");
        return;
    }
    jpeg_compress_struct cinfo{};
    ErrorManager err;
    InitErrorManager(err, flag, Progress.AbortReason);
    cinfo.err = &err.pub;
    jpeg_create_compress(&cinfo);
    // Destroyed on every way out, a codec exception included.
    CompressGuard guard{&cinfo};
    StreamDest dest;
    dest.stream = &Stream;
    dest.aborting = flag;
    dest.progress = &Progress;
    dest.pub.init_destination = InitDest;
    dest.pub.empty_output_buffer = EmptyOutput;
    dest.pub.term_destination = TermDest;
    cinfo.dest = &dest.pub;
    // An earlier abort ends the call here, before any byte is written; the guard frees the codec.
    if (*flag) return;
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    // Rows are fed as BGR triples, the layout of RGB24 bitmap rows.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    J_COLOR_SPACE fileSpace = JCS_RGB;
    bool cmykInput = false;
    // These are the colour space codes ReadJPEGStream stores; unknown codes write RGB.
    switch (Params.JPEGColorSpace) {
        case 1: fileSpace = JCS_GRAYSCALE; break;
        case 2: fileSpace = JCS_YCbCr; break;
        case 3: fileSpace = JCS_CMYK; cmykInput = true; break;
        case 4: fileSpace = JCS_YCCK; cmykInput = true; break;
        default: fileSpace = JCS_RGB; break;
    }
    if (cmykInput) {
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
    }
    // jpeg_set_defaults needs the input space set first and resets most fields, so it comes before
    // every setting below; jpeg_set_colorspace then sets the file's colour space.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, fileSpace);
    cinfo.density_unit = 1;
    // Density is in dots per inch; a dpi of 0 uses the default.
    cinfo.X_density = static_cast<UINT16>(Params.DpiX != 0 ? Params.DpiX : DefaultDpiX);
    cinfo.Y_density = static_cast<UINT16>(Params.DpiY != 0 ? Params.DpiY : DefaultDpiY);
    cinfo.dct_method = Params.JPEGDCTMethod == 1 ? JDCT_IFAST : Params.JPEGDCTMethod == 2 ? JDCT_FLOAT : JDCT_ISLOW;
    cinfo.optimize_coding = Params.JPEGOptimalHuffman ? TRUE : FALSE;
    cinfo.smoothing_factor = Params.JPEGSmooth;
    // TRUE limits the quantisation values to the baseline range.
    jpeg_set_quality(&cinfo, Params.JPEGQuality, TRUE);
    // JFIF has no CMYK: such files carry only the codec's Adobe marker.
    if (cmykInput) cinfo.write_JFIF_header = FALSE;
    if (Params.JPEGProgressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Kept markers go out after jpeg_start_compress and before the first row, as the codec
    // requires. APP14 is skipped because the codec writes its own Adobe marker when the colour
    // space calls for one.
    for (int i = 0; i < Params.JPEGMarkers.GetCount(); ++i) {
        uint8_t type = Params.JPEGMarkers.GetMarkerType(i);
        if (type == JPEG_APP0 + 14) continue;
        jpeg_write_marker(&cinfo, type, Params.JPEGMarkers.GetMarkerData(i),
                          static_cast<unsigned>(Params.JPEGMarkers.GetMarkerLength(i)));
    }
    // Only CMYK output needs a scratch row, at four bytes a pixel.
    std::vector<uint8_t> buffer(cmykInput ? static_cast<size_t>(w) * 4 : 0);
    for (int32_t y = 0; y < h && !*flag; ++y) {
        uint8_t* row = src->Scanline(y);
        JSAMPROW p = row;
        if (cmykInput) {
            // Each BGR row is converted to four CMYK samples before it is handed to the codec.
            ColorRowConverter(row, iecrBGR, buffer.data(), &Params, w, iecrAlphaColor);
            p = buffer.data();
        }
        jpeg_write_scanlines(&cinfo, &p, 1);
        // Progress is reported after each row, so row 50 of 200 reports 25.
        if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, static_cast<int>((y + 1) * 100LL / h));
    }
    // Finishing writes the end of the file and flushes the buffer through TermDest; an aborted
    // save stops without it.
    if (!*flag) jpeg_finish_compress(&cinfo);
}
