// The built-in formats, one row each: registry name, extensions and dialog page, the
// I/O component's per-format routes, and the filter calls with the component's
// particulars (stream headers, masks, conversions before a save). The component
// dispatches every load, save and header-only read through these rows.
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/iemask.h"
#include "imaging/io/iebmp.h"
#include "imaging/io/ieexif.h"
#include "imaging/io/ieformats.h"
#include "imaging/io/iegif.h"
#include "imaging/io/ieico.h"
#include "imaging/io/ieimageio.h"
#include "imaging/io/ieioutil.h"
#include "imaging/io/iej2000.h"
#include "imaging/io/iejpeg.h"
#include "imaging/io/iepcx.h"
#include "imaging/io/iepdfwriter.h"
#include "imaging/io/iepng.h"
#include "imaging/io/iepnm.h"
#include "imaging/io/iepostscript.h"
#include "imaging/io/ierawcamera.h"
#include "imaging/io/ietga.h"
#include "imaging/io/ietiff.h"

using namespace ieio;

namespace {

template <auto Method>
void FileRoute(TIEImageIO& IO, const std::string& FileName) {
    (IO.*Method)(FileName);
}
template <auto Method>
void StreamRoute(TIEImageIO& IO, TStream& Stream) {
    (IO.*Method)(Stream);
}

// The alpha channel of a target goes to the TGA and PNG writers as a mask.
std::unique_ptr<TIEMask> MaskOf(TIEBitmap* B) {
    if (!B->HasAlphaChannel()) return nullptr;
    auto mask = std::make_unique<TIEMask>();
    B->AlphaChannel()->CopyToTIEMask(mask.get());
    return mask;
}

// The writers that take ieRGB24 or ie1g only: other pixel formats are converted first.
void ToRGB24UnlessBW(TIEBitmap* B) {
    if (B->PixelFormat() != ieRGB24 && B->PixelFormat() != ie1g) B->ConvertTo(ieRGB24);
}

// With StreamHeaders, a save writes 12 bytes (Signature, 0, the length of what follows)
// before the image; the header is filled once the image is written.
template <class Body>
void WithStreamHeader(TIEImageIO& IO, TStream& S, const char* Signature, bool OnlyUnlessAborted, Body&& Write) {
    if (!IO.StreamHeaders) {
        Write();
        return;
    }
    const int64_t hs = S.Position();
    uint8_t hdr[12] = {};
    WriteStreamChecked(S, IO.Aborting, hdr, 12);
    Write();
    if (OnlyUnlessAborted && IO.Aborting) return;
    const int64_t end = S.Position();
    std::memcpy(hdr, Signature, 4);
    PutLE32(hdr + 8, static_cast<uint32_t>(end - hs - 12));
    S.Seek(hs, soBeginning);
    WriteStreamChecked(S, IO.Aborting, hdr, 12);
    S.Seek(end, soBeginning);
}

// ---- Readers ---------------------------------------------------------------------------
// Header-only reads (Preview) ignore alpha and colour management.

bool ReadTIFF(TIEImageIO& IO, TStream& S, TIEBitmap* B, bool Preview, TIEProgressRecord& P) {
    const int64_t hs = S.Position();
    int64_t after = -1;
    if (IO.StreamHeaders) {
        uint8_t hdr[12] = {};
        if (S.Read(hdr, 12) != 12 || StreamHeaderSignature(hdr) != "TIFF") {
            SetAbort(P, "TIFF: no stream header");
            return false;
        }
        after = hs + 12 + static_cast<int32_t>(LE32(hdr + 8));
    }
    // Offsets count from where the image starts (inside a stream header too).
    int32_t count = 0;
    ReadTIFFStream(B, S, count, /*ThumbnailMode=*/false, /*NoAlpha=*/Preview, /*BaseAtPosition=*/true, Preview, P,
                   *IO.Params);
    if (after >= 0 && !Preview) S.Seek(after, soBeginning);
    return true;
}

bool ReadGIF(TIEImageIO& IO, TStream& S, TIEBitmap* B, bool Preview, TIEProgressRecord& P) {
    int32_t count = 0;
    ReadGIFStream(S, B, count, /*NoAlpha=*/Preview, Preview, P, *IO.Params);
    return true;
}

bool ReadJPEG(TIEImageIO& IO, TStream& S, TIEBitmap* B, bool Preview, TIEProgressRecord& P) {
    // A "JFIF" stream header is taken whatever StreamHeaders says.
    const int64_t hs = S.Position();
    uint8_t hdr[12] = {};
    const bool header = S.Read(hdr, 12) == 12 && StreamHeaderSignature(hdr) == "JFIF";
    if (!header) S.Seek(hs, soBeginning);
    ReadJPEGStream(S, /*TablesStream=*/nullptr, B, /*UseColorManagement=*/!Preview, /*InvertCMYK=*/false,
                   /*ReadMetadata=*/true, /*KeepYCbCr=*/false, Preview, P, *IO.Params);
    if (header && !Preview) S.Seek(hs + 12 + static_cast<int32_t>(LE32(hdr + 8)), soBeginning);
    return true;
}

bool ReadPCX(TIEImageIO& IO, TStream& S, TIEBitmap* B, bool Preview, TIEProgressRecord& P) {
    const int64_t hs = S.Position();
    int64_t size = S.Size() - hs, after = -1;
    uint8_t hdr[12] = {};
    if (IO.StreamHeaders && !Preview) {
        const int64_t got = S.Read(hdr, 12);
        const std::string sig = StreamHeaderSignature(hdr);
        if (got < 4 || sig.compare(0, 3, "PCX") != 0) {
            SetAbort(P, "PCX: no stream header");
            return false;
        }
        if (sig == "PCX2" && got == 12) {
            size = static_cast<int32_t>(LE32(hdr + 8));
            after = hs + 12 + size;
        } else {
            // The older header is four bytes; the picture runs to the end.
            S.Seek(hs + 4, soBeginning);
            size = S.Size() - hs - 4;
        }
    } else if (Preview) {
        // Header-only reads take a "PCX2" stream header when there is one.
        if (S.Read(hdr, 12) == 12 && StreamHeaderSignature(hdr) == "PCX2")
            size = static_cast<int32_t>(LE32(hdr + 8));
        else
            S.Seek(hs, soBeginning);
    }
    ReadPCXStream(S, B, *IO.Params, size, P, Preview);
    if (after >= 0) S.Seek(after, soBeginning);
    return true;
}

bool ReadBMP(TIEImageIO& IO, TStream& S, TIEBitmap* B, bool Preview, TIEProgressRecord& P) {
    ReadBMPStream(S, B, 0, *IO.Params, P, Preview, /*MissingFileHeader=*/false, /*IgnoreAlpha=*/Preview);
    return true;
}

bool ReadICO(TIEImageIO& IO, TStream& S, TIEBitmap* B, bool Preview, TIEProgressRecord& P) {
    ReadICOStream(S, B, *IO.Params, Preview, P, /*IgnoreAlpha=*/Preview);
    return true;
}

bool ReadCUR(TIEImageIO& IO, TStream& S, TIEBitmap* B, bool Preview, TIEProgressRecord& P) {
    ReadCURStream(S, B, *IO.Params, Preview, P, /*IgnoreAlpha=*/Preview);
    return true;
}

bool ReadPNG(TIEImageIO& IO, TStream& S, TIEBitmap* B, bool Preview, TIEProgressRecord& P) {
    ReadPNGStream(S, B, *IO.Params, Preview, P);
    return true;
}

bool ReadTGA(TIEImageIO& IO, TStream& S, TIEBitmap* B, bool Preview, TIEProgressRecord& P) {
    ReadTGAStream(S, B, *IO.Params, P, Preview, /*IgnoreAlpha=*/Preview);
    return true;
}

bool ReadPXM(TIEImageIO& IO, TStream& S, TIEBitmap* B, bool Preview, TIEProgressRecord& P) {
    ReadPNMStream(S, B, *IO.Params, Preview, P);
    return true;
}

bool ReadJ2000(TIEImageIO& IO, TStream& S, TIEBitmap* B, bool Preview, TIEProgressRecord& P) {
    ReadJ2000Stream(S, B, *IO.Params, Preview, P);
    return true;
}

bool ReadWBMP(TIEImageIO& IO, TStream& S, TIEBitmap* B, bool Preview, TIEProgressRecord& P) {
    ReadWBMPStream(S, B, *IO.Params, Preview, P);
    return true;
}

bool ReadDCX(TIEImageIO& IO, TStream& S, TIEBitmap* B, bool Preview, TIEProgressRecord& P) {
    ReadDCXStream(S, B, *IO.Params, Preview, P);
    return true;
}

bool ReadRAW(TIEImageIO& IO, TStream& S, TIEBitmap* B, bool Preview, TIEProgressRecord& P) {
    ReadRawCameraStream(S, B, *IO.Params, Preview, P);
    return true;
}

// ---- Writers ---------------------------------------------------------------------------

void WriteTIFF(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool) {
    WithStreamHeader(IO, S, "TIFF", /*OnlyUnlessAborted=*/false,
                     [&] { WriteTIFFStream(S, /*Insert=*/false, B, P, *IO.Params); });
}

void WriteGIF(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool) {
    WriteGIFStream(S, B, *IO.Params, P);
}

// Markers refreshed from the IPTC list and the EXIF fields, then the image.
void WriteJPEG(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool) {
    TIOParamsVals& Params = *IO.Params;
    if (Params.IPTCInfo.Changed || (Params.IPTCInfo.GetCount() > 0 && Params.JPEGMarkers.GetCount() == 0)) {
        std::vector<uint8_t> block = Params.IPTCInfo.SaveToBuffer(true);
        int i = Params.JPEGMarkers.IndexOf(237);
        if (block.empty()) {
            if (i >= 0) Params.JPEGMarkers.DeleteMarker(i);
        } else if (block.size() <= 65533) {
            if (i >= 0)
                Params.JPEGMarkers.SetMarker(i, 237, block.data(), static_cast<uint16_t>(block.size()));
            else
                Params.JPEGMarkers.AddMarker(237, block.data(), static_cast<uint16_t>(block.size()));
        }
    }
    if (Params.HasEXIFData) {
        std::vector<uint8_t> block = SaveEXIFToBuffer(Params);
        int i = Params.JPEGMarkers.IndexOf(225);
        if (block.size() <= 65533) {
            if (i >= 0)
                Params.JPEGMarkers.SetMarker(i, 225, block.data(), static_cast<uint16_t>(block.size()));
            else
                Params.JPEGMarkers.AddMarker(225, block.data(), static_cast<uint16_t>(block.size()));
        }
    }
    WithStreamHeader(IO, S, "JFIF", /*OnlyUnlessAborted=*/false, [&] { WriteJPEGStream(S, B, Params, P); });
}

void WritePCX(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool) {
    ToRGB24UnlessBW(B);
    WithStreamHeader(IO, S, "PCX2", /*OnlyUnlessAborted=*/true, [&] { WritePCXStream(S, B, *IO.Params, P); });
}

void WriteBMP(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool) {
    WriteBMPStream(S, B, *IO.Params, P);
}

// Sizes and depths: the leading entries of ICOSizes whose width is above 0 (16 at most).
void WriteICO(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool) {
    ToRGB24UnlessBW(B);
    std::vector<TIOICOSize> sizes;
    std::vector<int32_t> bits;
    for (int i = 0; i < 16 && IO.Params->ICOSizes[i].cx > 0; ++i) {
        sizes.push_back(IO.Params->ICOSizes[i]);
        bits.push_back(IO.Params->ICOBitCounts[i]);
    }
    WriteICOStream(S, B, *IO.Params, P, sizes, bits);
}

void WritePNG(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool) {
    const std::unique_ptr<TIEMask> mask = MaskOf(B);
    WritePNGStream(S, B, *IO.Params, mask.get(), P);
}

void WriteTGA(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool) {
    ToRGB24UnlessBW(B);
    const std::unique_ptr<TIEMask> mask = MaskOf(B);
    WriteTGAStream(S, B, *IO.Params, P, mask.get());
}

// PNM files keep 48-bit colour; streams do not.
void WritePXM(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool ToFile) {
    if (!(ToFile && B->PixelFormat() == ieRGB48)) ToRGB24UnlessBW(B);
    WritePNMStream(S, B, *IO.Params, P);
}

void WriteJP2(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool) {
    ToRGB24UnlessBW(B);
    WriteJ2000Stream(S, B, *IO.Params, TJ2000Kind::JP2, P);
}

void WriteJ2K(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool) {
    ToRGB24UnlessBW(B);
    WriteJ2000Stream(S, B, *IO.Params, TJ2000Kind::J2K, P);
}

void WriteWBMP(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool) {
    ToRGB24UnlessBW(B);
    WriteWBMPStream(S, B, *IO.Params, P);
}

void WritePS(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool) {
    ToRGB24UnlessBW(B);
    WritePSStream(S, B, *IO.Params, P);
}

void WritePDF(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool) {
    ToRGB24UnlessBW(B);
    WritePDFStream(S, B, *IO.Params, P);
}

// A file of its own: the pages already in the stream are dropped first.
void WriteDCX(TIEImageIO& IO, TStream& S, TIEBitmap* B, TIEProgressRecord& P, bool) {
    S.SetSize(0);
    S.Seek(0, soBeginning);
    WriteDCXStream(S, B, *IO.Params, P);
}

void ImportMetafileRoute(TIEImageIO& IO, const std::string& FileName) {
    IO.ImportMetafile(FileName, -1, /*WithAlpha=*/true, -1);
}

using IO = TIEImageIO;

struct TBuiltinRow {
    TIOFormatCode Code;
    const char* Name;
    const char* Extensions;
    uint16_t Page;
    TIEFileRoute LoadFile;
    TIEStreamRoute LoadStream;
    TIEFileRoute SaveFile;
    TIEStreamRoute SaveStream;
    TIEBuiltinRead Read;
    TIEBuiltinWrite Write;
};

// In registration order. A format with a file load is readable, one with a file save writable.
const TBuiltinRow kBuiltinFormats[] = {
    {ioTIFF, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", ppTIFF, FileRoute<&IO::LoadFromFileTIFF>,
     StreamRoute<&IO::LoadFromStreamTIFF>, FileRoute<&IO::SaveToFileTIFF>, StreamRoute<&IO::SaveToStreamTIFF>, ReadTIFF,
     WriteTIFF},
    {ioGIF, "CompuServe Bitmap", "GIF", ppGIF, FileRoute<&IO::LoadFromFileGIF>, StreamRoute<&IO::LoadFromStreamGIF>,
     FileRoute<&IO::SaveToFileGIF>, StreamRoute<&IO::SaveToStreamGIF>, ReadGIF, WriteGIF},
    {ioJPEG, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", ppJPEG, FileRoute<&IO::LoadFromFileJPEG>,
     StreamRoute<&IO::LoadFromStreamJPEG>, FileRoute<&IO::SaveToFileJPEG>, StreamRoute<&IO::SaveToStreamJPEG>, ReadJPEG,
     WriteJPEG},
    {ioPCX, "PaintBrush", "PCX", ppPCX, FileRoute<&IO::LoadFromFilePCX>, StreamRoute<&IO::LoadFromStreamPCX>,
     FileRoute<&IO::SaveToFilePCX>, StreamRoute<&IO::SaveToStreamPCX>, ReadPCX, WritePCX},
    {ioBMP, "Windows Bitmap", "BMP;DIB;RLE", ppBMP, FileRoute<&IO::LoadFromFileBMP>,
     StreamRoute<&IO::LoadFromStreamBMP>, FileRoute<&IO::SaveToFileBMP>, StreamRoute<&IO::SaveToStreamBMP>, ReadBMP,
     WriteBMP},
    {ioICO, "Windows Icon", "ICO", 0, FileRoute<&IO::LoadFromFileICO>, StreamRoute<&IO::LoadFromStreamICO>,
     FileRoute<&IO::SaveToFileICO>, StreamRoute<&IO::SaveToStreamICO>, ReadICO, WriteICO},
    {ioCUR, "Windows Cursor", "CUR", 0, FileRoute<&IO::LoadFromFileCUR>, StreamRoute<&IO::LoadFromStreamCUR>, nullptr,
     nullptr, ReadCUR, nullptr},
    {ioPNG, "Portable Network Graphics", "PNG", ppPNG, FileRoute<&IO::LoadFromFilePNG>,
     StreamRoute<&IO::LoadFromStreamPNG>, FileRoute<&IO::SaveToFilePNG>, StreamRoute<&IO::SaveToStreamPNG>, ReadPNG,
     WritePNG},
    {ioWMF, "Windows Metafile", "WMF", 0, ImportMetafileRoute, nullptr, nullptr, nullptr, nullptr, nullptr},
    {ioEMF, "Enhanced Windows Metafile", "EMF", 0, ImportMetafileRoute, nullptr, nullptr, nullptr, nullptr, nullptr},
    {ioTGA, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", ppTGA, FileRoute<&IO::LoadFromFileTGA>,
     StreamRoute<&IO::LoadFromStreamTGA>, FileRoute<&IO::SaveToFileTGA>, StreamRoute<&IO::SaveToStreamTGA>, ReadTGA,
     WriteTGA},
    {ioPXM, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM", 0, FileRoute<&IO::LoadFromFilePXM>,
     StreamRoute<&IO::LoadFromStreamPXM>, FileRoute<&IO::SaveToFilePXM>, StreamRoute<&IO::SaveToStreamPXM>, ReadPXM,
     WritePXM},
    {ioWBMP, "Wireless Bitmap", "WBMP", 0, FileRoute<&IO::LoadFromFileWBMP>, StreamRoute<&IO::LoadFromStreamWBMP>,
     FileRoute<&IO::SaveToFileWBMP>, StreamRoute<&IO::SaveToStreamWBMP>, ReadWBMP, WriteWBMP},
    {ioJP2, "JPEG2000", "JP2", ppJ2000, FileRoute<&IO::LoadFromFileJP2>, StreamRoute<&IO::LoadFromStreamJP2>,
     FileRoute<&IO::SaveToFileJP2>, StreamRoute<&IO::SaveToStreamJP2>, ReadJ2000, WriteJP2},
    {ioJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C", ppJ2000, FileRoute<&IO::LoadFromFileJ2K>,
     StreamRoute<&IO::LoadFromStreamJ2K>, FileRoute<&IO::SaveToFileJ2K>, StreamRoute<&IO::SaveToStreamJ2K>, ReadJ2000,
     WriteJ2K},
    {ioPS, "PostScript Level 2", "PS;EPS", 0, nullptr, nullptr, FileRoute<&IO::SaveToFilePS>,
     StreamRoute<&IO::SaveToStreamPS>, nullptr, WritePS},
    {ioPDF, "Adobe PDF", "PDF", 0, nullptr, nullptr, FileRoute<&IO::SaveToFilePDF>, StreamRoute<&IO::SaveToStreamPDF>,
     nullptr, WritePDF},
    {ioDCX, "Multipage PCX", "DCX", 0, FileRoute<&IO::LoadFromFileDCX>, StreamRoute<&IO::LoadFromStreamDCX>,
     FileRoute<&IO::SaveToFileDCX>, StreamRoute<&IO::SaveToStreamDCX>, ReadDCX, WriteDCX},
    {ioRAW, "Camera RAW", "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR", 0, FileRoute<&IO::LoadFromFileRAW>,
     StreamRoute<&IO::LoadFromStreamRAW>, nullptr, nullptr, ReadRAW, nullptr},
};

// Built-in formats are served by the I/O component itself; these only stand for the capability.
void BuiltinReader(TStream&, TIEBitmap*, TIOParamsVals&, bool, TIEProgressRecord&) {}
void BuiltinWriter(TStream&, TIEBitmap*, TIOParamsVals&, TIEProgressRecord&) {}
bool BuiltinTest(TStream&, TIOFormatCode) { return false; }

}  // namespace

void RegisterBuiltinFormats() {
    for (const TBuiltinRow& r : kBuiltinFormats) {
        TIEFileFormatEntry e;
        e.FileType = r.Code;
        e.FullName = r.Name;
        e.Extensions = r.Extensions;
        e.InternalFormat = true;
        e.DialogPage = r.Page;
        e.ReadFunction = r.LoadFile ? BuiltinReader : nullptr;
        e.WriteFunction = r.SaveFile ? BuiltinWriter : nullptr;
        e.TryFunction = BuiltinTest;
        e.LoadFile = r.LoadFile;
        e.LoadStream = r.LoadStream;
        e.SaveFile = r.SaveFile;
        e.SaveStream = r.SaveStream;
        e.Read = r.Read;
        e.Write = r.Write;
        RegisterFileFormat(e);
    }
}
