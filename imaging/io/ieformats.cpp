/*
 * Keeps the process-wide list of registered image formats and answers lookups on it by file type,
 * by extension and by content. Registration copies each entry into a static vector, and lookups
 * scan it in registration order, so the first match wins. FindStreamFormat tries built-in
 * signature tests first, then each registered TryFunction, then the raw-camera test, and leaves
 * the stream where it started. FindFileFormat wraps it for files and checks the answer against the
 * extension. The rest converts pixel rows into or out of BGR, optionally through ICC profiles.
 */
#include "imaging/io/ieformats.h"

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/bitmaps/ieicc.h"
#include "imaging/bitmaps/iesupport.h"
#include "imaging/io/iedialogwords.h"
#include "imaging/io/ieico.h"
#include "imaging/io/ieimageio.h"
#include "imaging/io/ieioparams.h"
#include "imaging/io/ieioutil.h"
#include "imaging/io/iej2000.h"
#include "imaging/io/iejpeg.h"
#include "imaging/io/ielzw.h"
#include "imaging/io/iepcx.h"
#include "imaging/io/iepng.h"
#include "imaging/io/iepnm.h"
#include "imaging/io/ierawcamera.h"
#include "imaging/io/ietga.h"
#include "imaging/io/ietiff.h"
#include "platform/rtl/sysutils.h"

using ieio::LE16;
using ieio::LE32;

// IEIOStartup sets this back to ConvertColorRow, replacing any converter installed before
// start-up.
TIEConvertColorFunction ColorRowConverter = ConvertColorRow;
bool EnableColorManagement = false;

namespace {

// A function-local static, so the list exists on first use whatever order globals are initialized
// in.
std::vector<std::unique_ptr<TIEFileFormatEntry>>& Registry() {
    static std::vector<std::unique_ptr<TIEFileFormatEntry>> list;
    return list;
}

// Empty pieces are dropped: "jpg;;jpeg" gives {"jpg", "jpeg"} and an empty string gives nothing.
// The loop runs while start <= size so the last piece, which has no trailing semicolon, is still
// taken.
std::vector<std::string> SplitExtensions(const std::string& S) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= S.size()) {
        size_t p = S.find(';', start);
        if (p == std::string::npos) p = S.size();
        if (p > start) out.push_back(S.substr(start, p - start));
        start = p + 1;
    }
    return out;
}

// Reads up to N bytes at P into Buf; answers the count; the position goes back to P.
int64_t PeekAt(TStream& S, int64_t P, void* Buf, int64_t N) {
    S.Seek(P, soBeginning);
    int64_t got = S.Read(Buf, N);
    S.Seek(P, soBeginning);
    return got;
}

}  // namespace

void IEIOStartup() {
    // Built-ins are registered only into an empty registry. A second start-up adds no duplicates,
    // and formats registered before start-up make it skip the built-ins altogether.
    if (Registry().empty()) RegisterBuiltinFormats();
    DefaultGIFLZWDecompressor = GIFLZWDecompress;
    DefaultGIFLZWCompressor = GIFLZWCompress;
    DefaultTIFFLZWDecompressor = TIFFLZWDecompress;
    DefaultTIFFLZWCompressor = TIFFLZWCompress;
    ColorRowConverter = ConvertColorRow;
    InitDialogWordTable();
}

// Clearing destroys every entry, so pointers handed out by FindFormatByType or RegisteredFormat no
// longer point to live entries.
void IEIOShutdown() {
    Registry().clear();
    EndAVIUse();
}

void RegisterFileFormat(const TIEFileFormatEntry& Entry) {
    auto e = std::make_unique<TIEFileFormatEntry>(Entry);
    // Names and extension lists are cut to 80 characters. An entry whose FileType is already
    // registered is still appended, and lookups by type see only the earliest.
    if (e->FullName.size() > 80) e->FullName.resize(80);
    if (e->Extensions.size() > 80) e->Extensions.resize(80);
    Registry().push_back(std::move(e));
}

// Removes only the first entry with this type; an unknown type changes nothing.
void UnregisterFileFormat(int32_t FileType) {
    auto& r = Registry();
    for (auto it = r.begin(); it != r.end(); ++it) {
        if ((*it)->FileType == FileType) {
            r.erase(it);
            return;
        }
    }
}

TIEFileFormatEntry* FindFormatByType(int32_t FileType) {
    for (auto& e : Registry())
        if (e->FileType == FileType) return e.get();
    return nullptr;
}

int RegisteredFormatCount() { return static_cast<int>(Registry().size()); }
TIEFileFormatEntry* RegisteredFormat(int Index) {
    auto& r = Registry();
    // An out-of-range index answers nullptr.
    return (Index >= 0 && Index < static_cast<int>(r.size())) ? r[Index].get() : nullptr;
}

int GetFileExtensionCount(int32_t FileType) {
    TIEFileFormatEntry* e = FindFormatByType(FileType);
    return e ? static_cast<int>(SplitExtensions(e->Extensions).size()) : 0;
}

std::string GetFileExtension(int32_t FileType, int Index) {
    TIEFileFormatEntry* e = FindFormatByType(FileType);
    if (!e) return "";
    auto v = SplitExtensions(e->Extensions);
    return (Index >= 0 && Index < static_cast<int>(v.size())) ? v[Index] : "";
}

// Matching ignores case and drops one leading dot, so ".JPG" and "jpg" find the same entry. An
// empty or dot-only extension finds nothing.
TIEFileFormatEntry* FindFormatByExtension(const std::string& Ext) {
    std::string x = LowerCase(Ext);
    if (!x.empty() && x[0] == '.') x.erase(0, 1);
    if (x.empty()) return nullptr;
    for (auto& e : Registry())
        for (const auto& ext : SplitExtensions(e->Extensions))
            if (LowerCase(ext) == x) return e.get();
    return nullptr;
}

TIOFormatCode FindFileTypeByExtension(const std::string& Ext) {
    TIEFileFormatEntry* e = FindFormatByExtension(LowerCase(Ext));
    return e ? e->FileType : 0;
}

// Judged by extension alone; the file is never opened.
bool IsReadableImageFile(const std::string& FileName) {
    TIEFileFormatEntry* e = FindFormatByExtension(ExtractFileExt(FileName));
    return e != nullptr && e->ReadFunction != nullptr;
}

// Takes up to five bytes and stops at the first zero. A header "JFIF" followed by a zero gives
// "JFIF", so an equality test also requires that zero.
std::string StreamHeaderSignature(const uint8_t* Header) {
    std::string s;
    for (int i = 0; i < 5 && Header[i] != 0; ++i) s.push_back(static_cast<char>(Header[i]));
    return s;
}

// Needs four bytes at the current position: "II" then 42, 0 or "MM" then 0, 42. The position is
// kept.
bool IsTIFFStream(TStream& Stream) {
    int64_t p = Stream.Position();
    uint8_t h[4] = {};
    if (PeekAt(Stream, p, h, 4) < 4) return false;
    return (h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0) ||
           (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42);
}

// Needs 100 bytes: a little-endian 32-bit 1 at offset 0 and the fixed constant at offset 40.
bool IsEMFStream(TStream& Stream) {
    int64_t p = Stream.Position();
    uint8_t h[100] = {};
    if (PeekAt(Stream, p, h, 100) < 100) return false;
    return LE32(h) == 1 && LE32(h + 40) == 0x464D4520;
}

bool IsWMFStream(TStream& Stream) {
    int64_t p = Stream.Position();
    uint8_t h[22] = {};
    if (PeekAt(Stream, p, h, 20) < 20) return false;
    // When the first 32-bit value is that constant, 22 bytes are skipped and the checks apply to
    // the 18 bytes after them; otherwise they apply at the position itself.
    int64_t at = LE32(h) == 0x9AC6CDD7u ? p + 22 : p;
    if (PeekAt(Stream, at, h, 18) < 18) {
        Stream.Seek(p, soBeginning);
        return false;
    }
    Stream.Seek(p, soBeginning);
    // Little-endian words: the first must be 1, the second 9 and the one at byte 16 zero.
    return LE16(h) == 1 && LE16(h + 2) == 9 && LE16(h + 16) == 0;
}

bool IsAVIStream(TStream& Stream) {
    int64_t p = Stream.Position();
    uint8_t h[12] = {};
    int64_t got = PeekAt(Stream, p, h, 12);
    return got == 12 && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "AVI ", 4) == 0;
}

// Answers 0 when nothing matches or any test throws, and in every case seeks back to the starting
// position.
TIOFormatCode FindStreamFormat(TStream& Stream) {
    int64_t p = 0;
    try {
        p = Stream.Position();
        // What lies ahead of the position, not the whole stream: bytes before
        // it (a stream holding more than one image) must not pass a size test.
        int64_t size = Stream.Size() - p;
        // Zero-filled, so bytes past the end of a short stream read as zero; the size tests keep
        // such zeros from matching.
        uint8_t h[128] = {};
        PeekAt(Stream, p, h, sizeof h);
        TIOFormatCode result = 0;
        // Order matters. Signatures in the peeked bytes are tried first. A TIFF that
        // IsRawCameraTIFF claims is passed over here, so the raw-camera test at the end can answer
        // ioRAW.
        if (size > 12 && StreamHeaderSignature(h) == "JFIF")
            result = ioJPEG;
        else if (size > 13 && h[0] == 'G' && h[1] == 'I' && h[2] == 'F')
            result = ioGIF;
        else if (size > 12 && StreamHeaderSignature(h) == "PCX2")
            result = ioPCX;
        else if (size > 4 && StreamHeaderSignature(h) == "PCX")
            result = ioPCX;
        else if (size > 14 && h[0] == 'B' && h[1] == 'M')
            result = ioBMP;
        else if (size > 128 && IsPCXHeader(h))
            result = ioPCX;
        else if (size > 12 && StreamHeaderSignature(h) == "TIFF")
            result = ioTIFF;
        else if (IsTIFFStream(Stream) && !IsRawCameraTIFF(Stream))
            result = ioTIFF;
        else if (size > 8 && IsPNGStream(Stream))
            result = ioPNG;
        // The later tests read from the position themselves; each leaves it where it was.
        using Test = bool (*)(TStream&);
        // Built once; entries run in order and the first true test wins.
        static const struct {
            Test test;
            TIOFormatCode code;
        } tests[] = {
            {IsICOStream, ioICO},
            {IsCURStream, ioCUR},
            {IsTGAStream, ioTGA},
            {IsPNMStream, ioPXM},
            {[](TStream& s) { return FindJPEGStart(s) >= 0; }, ioJPEG},
            {IsJP2Stream, ioJP2},
            {IsJ2KStream, ioJ2K},
            {IsAVIStream, ioAVI},
            {IsDCXStream, ioDCX},
            {IsWMFStream, ioWMF},
            {IsEMFStream, ioEMF},
        };
        for (const auto& t : tests) {
            if (result != 0) break;
            // Each test starts from the original position, wherever the previous one left it.
            Stream.Seek(p, soBeginning);
            if (t.test(Stream)) result = t.code;
        }
        Stream.Seek(p, soBeginning);
        if (result == 0) {
            // Registered formats are tried only when no built-in test matched, in registration
            // order; entries without a TryFunction are skipped.
            for (int i = 0; i < RegisteredFormatCount() && result == 0; ++i) {
                TIEFileFormatEntry* e = RegisteredFormat(i);
                if (e->TryFunction == nullptr) continue;
                Stream.Seek(p, soBeginning);
                if (e->TryFunction(Stream, e->FileType)) result = e->FileType;
            }
        }
        if (result == 0) {
            Stream.Seek(p, soBeginning);
            if (IsRawCameraStream(Stream)) result = ioRAW;
        }
        Stream.Seek(p, soBeginning);
        return result;
    } catch (...) {
        // A failing test must not leave the caller's stream somewhere in the middle.
        try {
            Stream.Seek(p, soBeginning);
        } catch (...) {
            // A stream that cannot even seek back: the caller hears "unknown" all the same.
        }
        return 0;
    }
}

// Any failure opening or reading the file makes the content answer 0.
TIOFormatCode FindFileFormat(const std::string& FileName, bool VerifyExtension) {
    if (FileName.empty()) return 0;
    TIOFormatCode result = 0;
    try {
        TFileStream fs(FileName, fmOpenRead | fmShareDenyWrite);
        result = FindStreamFormat(fs);
    } catch (...) {
        result = 0;
    }
    TIEFileFormatEntry* entry = FindFormatByExtension(ExtractFileExt(FileName));
    // A file whose extension is registered as ioRAW and whose content sniffs as TIFF is reported
    // as ioRAW, even without VerifyExtension.
    if (entry && entry->FileType == ioRAW && result == ioTIFF) return ioRAW;
    if (!VerifyExtension || result == 0) return result;
    // When verifying, an unregistered extension answers 0, and ICO or CUR content takes the
    // extension's type. Any other disagreement answers 0: ioPNG content under an extension
    // registered for another type gives 0.
    if (entry == nullptr || result == ioICO || result == ioCUR) return entry ? entry->FileType : 0;
    if (result != entry->FileType) return 0;
    return result;
}

// ---- Colour rows ---------------------------------------------------------------------

TRGB AlphaColorToRGB(uint32_t Value) {
    // The top byte scales each channel by s/255; from low to high the lower bytes are r, g, b.
    // Example: 0x80FF0000 gives b = 255*128/255 = 128 and r = g = 0.
    uint32_t s = Value >> 24;
    TRGB c;
    c.r = static_cast<uint8_t>((Value & 0xFF) * s / 255);
    c.g = static_cast<uint8_t>(((Value >> 8) & 0xFF) * s / 255);
    c.b = static_cast<uint8_t>(((Value >> 16) & 0xFF) * s / 255);
    return c;
}

// The inverse: the brightest channel becomes the scale and every channel is stretched by 255/m.
// Example: 128, 64, 0 gives 255, 127, 0 with scale 128. Black gets scale 1, since m is raised to 1
// to avoid dividing by zero.
uint32_t RGBToAlphaColor(TRGB RGB) {
    uint32_t m = RGB.r;
    if (RGB.g > m) m = RGB.g;
    if (RGB.b > m) m = RGB.b;
    if (m == 0) m = 1;
    return (RGB.r * 255 / m) | ((RGB.g * 255 / m) << 8) | ((RGB.b * 255 / m) << 16) | (m << 24);
}

// Converts Count pixels from layout SF to DF and answers whether that pair is supported; a Count
// of zero or less succeeds without touching either buffer.
bool ConvertColorRow(const void* Source, uint8_t SF, void* Dest, TIOParamsVals* Params, int32_t Count, uint8_t DF) {
    if (Count <= 0) return true;
    // With colour management on and a valid source profile, the ICC transform is tried first. An
    // invalid output profile or a failed transform falls through to the built-in conversions.
    if (EnableColorManagement && Params != nullptr && Params->ColorProfile && Params->ColorProfile->IsValid()) {
        TIEICC* out = Params->GetOutputColorProfile();
        if (out->IsValid() && Params->ColorProfile->Transform(out, SF, DF, 0, 0, Source, Dest, Count)) return true;
    }
    const auto* s = static_cast<const uint8_t*>(Source);
    auto* d = static_cast<uint8_t*>(Dest);
    // Built-in support covers only conversions into BGR or out of BGR; any other pair answers
    // false.
    if (DF == iecrBGR) {
        switch (SF) {
            case iecrRGB:
                for (int32_t i = 0; i < Count; ++i, s += 3, d += 3) {
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                }
                return true;
            case iecrBGR:
                // memmove, so Source and Dest may overlap.
                std::memmove(d, s, static_cast<size_t>(Count) * 3);
                return true;
            case iecrAlphaColor:
            case iecrCMYK:
                // CMYK inks are complemented on the fly: the caller's row stays as it was.
                for (int32_t i = 0; i < Count; ++i, s += 4, d += 3) {
                    // CMYK bytes are inverted into the alpha-colour form, with K becoming the
                    // scale. Example: C, M, Y, K = 0, 255, 255, 0 yields r = 255 and g = b = 0.
                    uint32_t v = SF == iecrCMYK
                                     ? static_cast<uint32_t>((255 - s[0]) | ((255 - s[1]) << 8) | ((255 - s[2]) << 16) |
                                                             ((255u - s[3]) << 24))
                                     : static_cast<uint32_t>(s[0] | (s[1] << 8) | (s[2] << 16) |
                                                             (static_cast<uint32_t>(s[3]) << 24));
                    TRGB c = AlphaColorToRGB(v);
                    std::memcpy(d, &c, 3);
                }
                return true;
            case iecrCIELab:
                for (int32_t i = 0; i < Count; ++i, s += 3, d += 3) {
                    TCIELab lab;
                    std::memcpy(&lab, s, 3);
                    TRGB c = CIELabToRGB(lab);
                    std::memcpy(d, &c, 3);
                }
                return true;
            // The 16-bit samples are in host byte order. Each keeps its high byte, and the first
            // word goes to d[2].
            case iecrRGB48:
                for (int32_t i = 0; i < Count; ++i, s += 6, d += 3) {
                    uint16_t w[3];
                    std::memcpy(w, s, 6);
                    d[2] = static_cast<uint8_t>(w[0] >> 8);
                    d[1] = static_cast<uint8_t>(w[1] >> 8);
                    d[0] = static_cast<uint8_t>(w[2] >> 8);
                }
                return true;
            // Big-endian samples hold the high byte first, so bytes 0, 2 and 4 are taken: the word
            // 0x12 0x34 becomes 0x12.
            case iecrRGB48BE:
                for (int32_t i = 0; i < Count; ++i, s += 6, d += 3) {
                    d[2] = s[0];
                    d[1] = s[2];
                    d[0] = s[4];
                }
                return true;
            default:
                return false;
        }
    }
    if (SF == iecrBGR) {
        switch (DF) {
            case iecrAlphaColor:
                for (int32_t i = 0; i < Count; ++i, s += 3, d += 4) {
                    uint32_t v = RGBToAlphaColor(TRGB{s[0], s[1], s[2]});
                    std::memcpy(d, &v, 4);
                }
                return true;
            case iecrCIELab:
                for (int32_t i = 0; i < Count; ++i, s += 3, d += 3) {
                    TCIELab lab = RGBToCIELab(TRGB{s[0], s[1], s[2]});
                    std::memcpy(d, &lab, 3);
                }
                return true;
            case iecrGray8:
                // The weights 21, 71 and 8 on s[2], s[1] and s[0] sum to 100, so white stays 255;
                // s[1] = 255 alone gives 71*255/100 = 181.
                for (int32_t i = 0; i < Count; ++i, s += 3) *d++ = static_cast<uint8_t>((21 * s[2] + 71 * s[1] + 8 * s[0]) / 100);
                return true;
            default:
                return false;
        }
    }
    // Reached when neither side is BGR.
    return false;
}
