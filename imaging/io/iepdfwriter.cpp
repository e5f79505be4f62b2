/*
 * Builds a PDF in memory from one or more pictures, one page each, then writes it to a stream.
 * OpenPDFStream creates the state with a catalog and one resources dictionary that every page is
 * given. AddPDFImagePage encodes a picture as an image XObject, adds a content stream that draws
 * it scaled to the paper, and registers the page. ClosePDFStream adds the page tree and an info
 * dictionary, then writes the header, the objects and the cross-reference trailer. Calls go open,
 * any number of adds, then close; WritePDFStream runs that order for a single picture.
 */
#include "imaging/io/iepdfwriter.h"

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/iesupport.h"
#include "imaging/io/ieccitt.h"
#include "imaging/io/ieioparams.h"
#include "imaging/io/ieioutil.h"
#include "imaging/io/iejpeg.h"

using namespace ieio;

namespace {

// Small factories for dictionary values; the object returned goes straight into a container entry.
TIEPDFNameObject* Name(const char* N) { return new TIEPDFNameObject(N); }
TIEPDFNumericObject* Num(double V) { return new TIEPDFNumericObject(V); }

}  // namespace

TPDFOutputState::~TPDFOutputState() {
    // Every object was added to Objects once; containers hold references, never these objects.
    for (auto* o : Objects) delete o;
}

// The XObject dictionary starts empty and gains one "lmN" entry per page added later, so every
// page's resources can name every image drawn so far.
std::unique_ptr<TPDFOutputState> OpenPDFStream() {
    auto s = std::make_unique<TPDFOutputState>();
    s->Catalog = PDFAddCatalog(s->Objects);
    s->Resources = new TIEPDFDictionaryObject;
    s->Resources->Shared = true;
    auto* procs = new TIEPDFArrayObject;
    procs->Add(Name("PDF"));
    procs->Add(Name("ImageB"));
    s->Resources->AddObject("ProcSet", procs);
    s->XObjects = new TIEPDFDictionaryObject;
    s->Resources->AddObject("XObject", s->XObjects);
    PDFAddObject(s->Objects, s->Resources);
    return s;
}

void AddPDFImagePage(TPDFOutputState& State, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress) {
    std::atomic<bool> dummy{false};
    // When the caller gave no abort flag, a local one stands in, so the encoders below can always
    // be handed a flag to set or watch.
    std::atomic<bool>& abort = Progress.Aborting ? *Progress.Aborting : dummy;
    const int32_t w = Bitmap->Width(), h = Bitmap->Height();
    const TIEPixelFormat pf = Bitmap->PixelFormat();
    // A page without a picture is no page.
    if (w <= 0 || h <= 0 || (pf != ie1g && pf != ieRGB24)) {
        SetAbort(Progress, "PDF: a page needs a one-bit or 24-bit picture");
        return;
    }
    const bool bw = pf == ie1g;
    Params.BitsPerSample = bw ? 1 : 8;
    Params.SamplesPerPixel = bw ? 1 : 3;
    int compression = Params.PDFCompression;
    // JPEG has no one-bit form, so a black-and-white page asked for JPEG is written as
    // two-dimensional Group 3, and Params is changed to match.
    if (bw && compression == 4) {
        compression = 3;
        Params.PDFCompression = 3;
    }
    // 1-bit pictures have no encoding above 5: they take Group 4.
    if (bw && compression > 5) compression = 2;
    // LZW (encoding 5) uses the caller's TIFF encoder when one is set, otherwise the default one;
    // without either the page cannot be written.
    TTIFFLZWCompFunc lzw = Params.TIFFLZWCompressor ? Params.TIFFLZWCompressor : DefaultTIFFLZWCompressor;
    if (compression == 5 && lzw == nullptr) {
        SetAbort(Progress, "PDF: no LZW encoder");
        return;
    }
    auto img = std::make_unique<TIEPDFStreamObject>();
    TIEPDFDictionaryObject* d = img->StreamDict;
    std::vector<uint8_t> data;
    // Packed one-bit rows take eight pixels a byte, rounded up: a width of 10 gives 2 bytes.
    const int32_t rowBytes = (w + 7) / 8;
    // Feeds the encoder one row of count bytes at a time, then a call with no data to flush what
    // it still holds; the encoded bytes become the stream data and the filter is named.
    auto runLZW = [&](const std::function<const uint8_t*(int32_t, std::vector<uint8_t>&)>& row, int32_t count) {
        TMemoryStream out;
        void* state = nullptr;
        std::vector<uint8_t> buf;
        for (int32_t y = 0; y < h; ++y) lzw(row(y, buf), count, out, state);
        lzw(nullptr, 0, out, state);
        auto* p = static_cast<const uint8_t*>(out.Memory());
        data.assign(p, p + out.Size());
        d->AddObject("Filter", Name("LZWDecode"));
    };
    // Encodings for one-bit pages: 2 is Group 4, 3 is two-dimensional Group 3, 5 is LZW, 1 is
    // run-length, and any other value stores the packed rows unencoded.
    if (bw) {
        if (compression == 2 || compression == 3) {
            const auto coding = compression == 2 ? TIEFaxPageCoding::Group4 : TIEFaxPageCoding::Group3TwoD;
            data = EncodeCCITTPage(*Bitmap, coding, abort);
            d->AddObject("Filter", Name("CCITTFaxDecode"));
            auto* parms = new TIEPDFDictionaryObject;
            // The fax filter's decode parameters are built from the coding and the picture size;
            // each one is either a number or a boolean.
            for (const TIECCITTFilterParam& p : CCITTFilterParams(coding, w, h))
                parms->AddObject(p.Key, p.IsNumber ? static_cast<TIEPDFObject*>(Num(p.Value))
                                                   : new TIEPDFBooleanObject(p.Value != 0));
            d->AddObject("DecodeParms", parms);
        } else if (compression == 5) {
            runLZW([&](int32_t y, std::vector<uint8_t>&) { return static_cast<const uint8_t*>(Bitmap->Scanline(y)); },
                   rowBytes);
        } else {
            // Only the first rowBytes bytes of each scanline are gathered, one row after another,
            // so the data holds no bytes past each row's end.
            std::vector<uint8_t> all(static_cast<size_t>(rowBytes) * h);
            for (int32_t y = 0; y < h; ++y) std::memcpy(&all[static_cast<size_t>(y) * rowBytes], Bitmap->Scanline(y), rowBytes);
            if (compression == 1) {
                // The buffer is first sized to the worst case RunLengthBound allows, then cut down
                // to the length the encoder reports.
                data.resize(static_cast<size_t>(RunLengthBound(static_cast<int64_t>(all.size()))));
                data.resize(static_cast<size_t>(RunLengthEncode(all.data(), static_cast<int64_t>(all.size()), data.data())));
                auto* f = new TIEPDFArrayObject;
                f->Add(Name("RunLengthDecode"));
                d->AddObject("Filter", f);
            } else {
                data = std::move(all);
            }
        }
        d->AddObject("ColorSpace", Name("DeviceGray"));
        d->AddObject("BitsPerComponent", Num(1));
    } else {
        bool grey = false;
        if (compression == 5) {
            runLZW(
                [&](int32_t y, std::vector<uint8_t>& buf) {
                    const uint8_t* s = Bitmap->Scanline(y);
                    buf.resize(static_cast<size_t>(w) * 3);
                    for (int32_t x = 0; x < w; ++x) {
                        buf[x * 3] = s[x * 3 + 2];
                        buf[x * 3 + 1] = s[x * 3 + 1];
                        buf[x * 3 + 2] = s[x * 3];
                    }
                    return static_cast<const uint8_t*>(buf.data());
                },
                w * 3);
        } else if (compression == 4) {
            // Grey stays one component; CMYK and YCCK are written as YCbCr, which reads as RGB.
            TMemoryStream jpeg;
            const uint8_t space = Params.JPEGColorSpace;
            grey = space == 1;
            // Any other colour-space setting is written as value 2 for this picture only; the
            // caller's setting is put back right after.
            if (space != 0 && space != 1 && space != 2) Params.JPEGColorSpace = 2;
            WriteJPEGStream(jpeg, Bitmap, Params, Progress);
            Params.JPEGColorSpace = space;
            auto* p = static_cast<const uint8_t*>(jpeg.Memory());
            data.assign(p, p + jpeg.Size());
            d->AddObject("Filter", Name("DCTDecode"));
        } else {
            // Unencoded colour data is width times 3 bytes a row, each pixel's bytes swapped into
            // red-first order as in the LZW path.
            data.resize(static_cast<size_t>(w) * 3 * h);
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t* s = Bitmap->Scanline(y);
                uint8_t* o = &data[static_cast<size_t>(y) * w * 3];
                for (int32_t x = 0; x < w; ++x) {
                    o[x * 3] = s[x * 3 + 2];
                    o[x * 3 + 1] = s[x * 3 + 1];
                    o[x * 3 + 2] = s[x * 3];
                }
            }
        }
        d->AddObject("ColorSpace", Name(grey ? "DeviceGray" : "DeviceRGB"));
        d->AddObject("BitsPerComponent", Num(8));
    }
    // Encoders report failure through the abort flag, so their data is not used once it is set.
    if (abort) return;  // stopped, or a coder failed and said why
    // StreamLength is a 32-bit integer, so data above 0x7FFFFFFF bytes cannot be described, and
    // empty data would make an image with nothing in it.
    if (data.empty() || data.size() > 0x7FFFFFFF) {
        SetAbort(Progress, data.empty() ? "PDF: no image data" : "PDF: an image larger than 2 GB");
        return;
    }
    img->StreamData = std::move(data);
    img->StreamLength = static_cast<int32_t>(img->StreamData.size());
    // Both keys go in at the front, Subtype first, so the dictionary reads Type, Subtype, and then
    // the filter and colour entries added above.
    d->DictEntries.insert(d->DictEntries.begin(), {"Subtype", Name("Image")});
    d->DictEntries.insert(d->DictEntries.begin(), {"Type", Name("XObject")});
    d->AddObject("Width", Num(w));
    d->AddObject("Height", Num(h));
    TIEPDFStreamObject* image = img.release();
    PDFAddObject(State.Objects, image);
    State.Images.push_back(image);
    // n counts the images, this one included, so the first page's image is named lm1.
    const size_t n = State.Images.size();
    int32_t sw, sh;
    // The content stream scales the unit square to sw by sh and moves it up by paper height minus
    // sh, so the picture sits at the top-left corner. For a 595 by 842 paper and a scaled height
    // of 400, the offset is 442.
    ScaleToFit(w, h, Params.PDFPaperWidth, Params.PDFPaperHeight, sw, sh);
    const std::string text = "q\n" + std::to_string(sw) + " 0 0 " + std::to_string(sh) + " 0 " +
                             std::to_string(Params.PDFPaperHeight - sh) + " cm\n/lm" + std::to_string(n) + " Do\nQ";
    auto* content = new TIEPDFStreamObject(text.data(), static_cast<int32_t>(text.size()));
    PDFAddObject(State.Objects, content);
    State.Contents.push_back(content);
    State.XObjects->AddObject("lm" + std::to_string(n), new TIEPDFRefObject(image->ObjectNumber, 0));
    auto* box = new TIEPDFArrayObject;
    // The page box runs from the origin to the paper size, whatever size the picture was scaled
    // to.
    for (int v : {0, 0, static_cast<int>(Params.PDFPaperWidth), static_cast<int>(Params.PDFPaperHeight)}) box->Add(Num(v));
    PDFAddPage(State.Objects, State.Pages, State.Resources, content->ObjectNumber, box);
}

void ClosePDFStream(std::unique_ptr<TPDFOutputState> State, TStream& Stream, TIOParamsVals& Params) {
    if (!State) return;
    // The page tree is built only here, after every page has been added.
    PDFAddPages(State->Objects, State->Pages);
    auto* info = new TIEPDFDictionaryObject;
    const std::pair<const char*, const std::string*> texts[] = {
        {"Title", &Params.PDFTitle},       {"Author", &Params.PDFAuthor},   {"Subject", &Params.PDFSubject},
        {"Keywords", &Params.PDFKeywords}, {"Creator", &Params.PDFCreator}, {"Producer", &Params.PDFProducer}};
    // Only text fields the caller filled in are written; empty ones are left out of the info
    // dictionary.
    for (const auto& t : texts)
        if (!t.second->empty()) info->AddObject(t.first, new TIEPDFStringObject(*t.second));
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char date[32] = {};
    // The creation date is local time in the form D:YYYYMMDDHHMMSS, with no time-zone part.
    std::strftime(date, sizeof date, "D:%Y%m%d%H%M%S", &tm);
    info->AddObject("CreationDate", new TIEPDFStringObject(date));
    PDFAddObject(State->Objects, info);
    PDFWriteHeader(Stream);
    PDFWriteObjects(Stream, State->Objects);
    PDFWriteXRefTrailer(Stream, State->Objects, info);
}

void WritePDFStream(TStream& Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIEProgressRecord& Progress) {
    auto state = OpenPDFStream();
    AddPDFImagePage(*state, Bitmap, Params, Progress);
    // On abort nothing is written to the stream; the state and its objects are freed as it goes
    // out of scope.
    if (Progress.Aborted()) return;
    ClosePDFStream(std::move(state), Stream, Params);
}
