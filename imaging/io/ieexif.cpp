/*
 * Moves EXIF metadata between TIOParamsVals and the TIFF-structured form it takes inside an "Exif"
 * block or a raw stream. Saving writes the tags as a TIFF with no image, may insert a thumbnail as
 * page 1, and prefixes a six-byte header. Loading reads the same bytes twice. The first pass is a
 * preview read into a throwaway bitmap, and its tags are copied over by CopyEXIFParams. The second
 * pass decodes the thumbnail into Params.ExifThumbnail, which both loaders empty first, so a block
 * with no usable preview leaves it empty.
 */
#include "imaging/io/ieexif.h"

#include <cstring>
#include <memory>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/iemisc.h"
#include "imaging/bitmaps/iesupport.h"
#include "imaging/io/ieioparams.h"
#include "imaging/io/ietiff.h"

// The result always begins with the six header bytes and the TIFF data follows. Example: a
// 300-byte TIFF gives 306 bytes.
std::vector<uint8_t> SaveEXIFToBuffer(TIOParamsVals& Params) {
    TMemoryStream ms;
    std::atomic<bool> abort{false};
    TIEProgressRecord pr;
    pr.Aborting = &abort;
    // With no bitmap, only the tags held in Params are written, as page 0.
    WriteTIFFStream(ms, /*Insert=*/false, /*Bitmap=*/nullptr, pr, Params);
    if (Params.ExifThumbnail && !Params.ExifThumbnail->IsEmpty()) {
        TIOParamsVals t(nullptr);
        t.SetImageIndex(1);
        // The thumbnail uses its own parameter set as page 1: TIFF compression 6 and 72 dpi,
        // whatever the main image uses.
        t.TIFFCompression = 6;
        t.SetDpiX(72);
        t.SetDpiY(72);
        // The first write left the position at the end, and Insert adds the page to the TIFF
        // already in the stream.
        ms.SetPosition(0);
        WriteTIFFStream(ms, /*Insert=*/true, Params.ExifThumbnail.get(), pr, t);
    }
    static constexpr uint8_t header[] = {'E', 'x', 'i', 'f', 0, 0};
    const size_t size = static_cast<size_t>(ms.Size());
    std::vector<uint8_t> out(sizeof header + size);
    std::memcpy(out.data(), header, sizeof header);
    if (size) std::memcpy(out.data() + sizeof header, ms.Memory(), size);
    return out;
}

// Answers false only for a null pointer, fewer than six bytes or a wrong prefix; only five bytes
// are compared and the sixth is skipped. Past that check it answers true, whatever the reader
// found.
bool LoadEXIFFromBuffer(const void* Data, int64_t Size, TIOParamsVals& Params) {
    auto* d = static_cast<const uint8_t*>(Data);
    if (Data == nullptr || Size < 6 || std::memcmp(d, "Exif\0", 5) != 0) return false;
    TIEMemStream ms(d + 6, Size - 6);
    TIOParamsVals t(Params.Owner);
    // The thumbnail is created on demand and emptied, so a failed or absent preview leaves it
    // empty rather than stale.
    if (!Params.ExifThumbnail) Params.ExifThumbnail = std::make_unique<TIEBitmap>();
    Params.ExifThumbnail->FreeImage(true);
    std::atomic<bool> abort{false};
    TIEProgressRecord pr;
    pr.Aborting = &abort;
    int32_t pages = 0;
    TIEBitmap scratch;
    // Only the tags matter in this pass: the pixels land in scratch, which is discarded, and pages
    // receives the count used below.
    ReadTIFFStream(&scratch, ms, pages, /*ThumbnailMode=*/false, /*NoAlpha=*/true, /*BaseAtPosition=*/true,
                   /*Preview=*/true, pr, t);
    CopyEXIFParams(t, Params);
    Params.HasEXIFData = true;
    // The stream returns to the TIFF start and the shared abort flag is cleared, so the first pass
    // cannot cancel the second.
    t.SetImageIndex(1);
    ms.SetPosition(0);
    abort = false;
    // A single page means there is no thumbnail. An aborted read drops the partial bitmap;
    // otherwise the thumbnail is turned when Params.TIFFOrientation exceeds 1.
    if (pages > 1) {
        ReadTIFFStream(Params.ExifThumbnail.get(), ms, pages, /*ThumbnailMode=*/true, /*NoAlpha=*/true,
                       /*BaseAtPosition=*/true, /*Preview=*/false, pr, t);
        if (abort) Params.ExifThumbnail->FreeImage(true);
        else if (Params.TIFFOrientation > 1) ApplyEXIFOrientation(Params.ExifThumbnail.get(), Params.TIFFOrientation);
    }
    return true;
}

// Same two passes as LoadEXIFFromBuffer, but on a bare TIFF at the current position with no header
// check; it always answers true and restores the position.
bool LoadEXIFFromRawStream(TStream& Stream, TIOParamsVals& Params) {
    int64_t pos = Stream.Position();
    TIOParamsVals t(Params.Owner);
    if (!Params.ExifThumbnail) Params.ExifThumbnail = std::make_unique<TIEBitmap>();
    Params.ExifThumbnail->FreeImage(true);
    std::atomic<bool> abort{false};
    TIEProgressRecord pr;
    pr.Aborting = &abort;
    int32_t pages = 0;
    TIEBitmap scratch;
    ReadTIFFStream(&scratch, Stream, pages, /*ThumbnailMode=*/false, /*NoAlpha=*/true, /*BaseAtPosition=*/true,
                   /*Preview=*/true, pr, t);
    CopyEXIFParams(t, Params);
    Params.HasEXIFData = true;
    // The preview: page 0, or page 1 when page 0 holds nothing but zero bytes.
    for (int32_t page = 0; page < 2; ++page) {
        Stream.SetPosition(pos);
        abort = false;
        t.SetImageIndex(page);
        ReadTIFFStream(Params.ExifThumbnail.get(), Stream, pages, /*ThumbnailMode=*/true, /*NoAlpha=*/true,
                       /*BaseAtPosition=*/true, /*Preview=*/false, pr, t);
        // Example: a page 0 decoding to all zero bytes is freed and page 1 is tried; if both fail,
        // the thumbnail ends empty.
        if (!abort && !Params.ExifThumbnail->IsAllZero()) break;
        Params.ExifThumbnail->FreeImage(true);
    }
    Stream.SetPosition(pos);
    return true;
}

// Resolutions are copied only when positive, so D keeps its dpi otherwise, while the unit is
// always copied. Description and orientation come from S's TIFF fields.
void CopyEXIFParams(const TIOParamsVals& S, TIOParamsVals& D) {
    D.ExifImageDescription = S.TIFFImageDescription;
    D.ExifMake = S.ExifMake;
    D.ExifModel = S.ExifModel;
    D.SetExifOrientation(S.TIFFOrientation);
    if (S.ExifXResolution > 0) D.SetDpiXFloat(S.ExifXResolution);
    if (S.ExifYResolution > 0) D.SetDpiYFloat(S.ExifYResolution);
    D.ExifResolutionUnit = S.ExifResolutionUnit;
    D.ExifSoftware = S.ExifSoftware;
    D.ExifArtist = S.ExifArtist;
    D.ExifDateTime = S.ExifDateTime;
    for (int i = 0; i < 2; ++i) D.SetExifWhitePoint(i, S.GetExifWhitePoint(i));
    for (int i = 0; i < 6; ++i) D.SetExifPrimaryChromaticities(i, S.GetExifPrimaryChromaticities(i));
    for (int i = 0; i < 3; ++i) D.SetExifYCbCrCoefficients(i, S.GetExifYCbCrCoefficients(i));
    D.ExifYCbCrPositioning = S.ExifYCbCrPositioning;
    for (int i = 0; i < 6; ++i) D.SetExifReferenceBlackWhite(i, S.GetExifReferenceBlackWhite(i));
    D.ExifCopyright = S.ExifCopyright;
    D.ExifExposureTime = S.ExifExposureTime;
    D.ExifFNumber = S.ExifFNumber;
    D.ExifExposureProgram = S.ExifExposureProgram;
    for (int i = 0; i < 2; ++i) D.SetExifISOSpeedRatings(i, S.GetExifISOSpeedRatings(i));
    D.ExifVersion = S.ExifVersion;
    D.ExifDateTimeOriginal = S.ExifDateTimeOriginal;
    D.ExifDateTimeDigitized = S.ExifDateTimeDigitized;
    D.ExifCompressedBitsPerPixel = S.ExifCompressedBitsPerPixel;
    D.ExifShutterSpeedValue = S.ExifShutterSpeedValue;
    D.ExifApertureValue = S.ExifApertureValue;
    D.ExifBrightnessValue = S.ExifBrightnessValue;
    D.ExifExposureBiasValue = S.ExifExposureBiasValue;
    D.ExifMaxApertureValue = S.ExifMaxApertureValue;
    D.ExifSubjectDistance = S.ExifSubjectDistance;
    D.ExifMeteringMode = S.ExifMeteringMode;
    D.ExifLightSource = S.ExifLightSource;
    D.ExifFlash = S.ExifFlash;
    D.ExifFocalLength = S.ExifFocalLength;
    D.ExifSubsecTime = S.ExifSubsecTime;
    D.ExifSubsecTimeOriginal = S.ExifSubsecTimeOriginal;
    D.ExifSubsecTimeDigitized = S.ExifSubsecTimeDigitized;
    D.ExifFlashPixVersion = S.ExifFlashPixVersion;
    D.ExifColorSpace = S.ExifColorSpace;
    D.ExifPixelXDimension = S.ExifPixelXDimension;
    D.ExifPixelYDimension = S.ExifPixelYDimension;
    D.ExifRelatedSoundFile = S.ExifRelatedSoundFile;
    D.ExifFocalPlaneXResolution = S.ExifFocalPlaneXResolution;
    D.ExifFocalPlaneYResolution = S.ExifFocalPlaneYResolution;
    D.ExifFocalPlaneResolutionUnit = S.ExifFocalPlaneResolutionUnit;
    D.ExifExposureIndex = S.ExifExposureIndex;
    D.ExifSensingMethod = S.ExifSensingMethod;
    D.ExifFileSource = S.ExifFileSource;
    D.ExifSceneType = S.ExifSceneType;
    D.ExifUserComment = S.ExifUserComment;
    D.ExifUserCommentCode = S.ExifUserCommentCode;
    // The maker note is replaced, not merged: D's bytes, entries and count are cleared, then S's
    // raw bytes are copied and ReadTags rebuilds the entries. An empty source leaves D's note
    // empty.
    D.ExifMakerNote.Data->SetSize(0);
    D.ExifMakerNote.Entries.clear();
    D.ExifMakerNote.EntryCount = 0;
    if (S.ExifMakerNote.Data->Size() > 0) {
        D.ExifMakerNote.Data->WriteBuffer(S.ExifMakerNote.Data->Memory(), S.ExifMakerNote.Data->Size());
        D.ExifMakerNote.ReadTags();
    }
    D.ExifXPTitle = S.ExifXPTitle;
    D.ExifXPComment = S.ExifXPComment;
    D.ExifXPAuthor = S.ExifXPAuthor;
    D.ExifXPKeywords = S.ExifXPKeywords;
    D.ExifXPSubject = S.ExifXPSubject;
}
