/*
 * TIOParamsVals holds the settings and metadata of one image for a TIEImageIO: file facts,
 * per-format encoding choices, text metadata, EXIF fields, palette and colour profiles.
 * SetDefaultParams puts the format groups back to their defaults, and the constructor runs it.
 * ResetInfo and ResetEXIF clear descriptive data but keep the encoding choices. Assign copies a
 * whole parameter set, while AssignFrom copies only the encoding choices. Paired fields are kept
 * in step by setters that write several members at once, so the order of calls decides which value
 * stays. Profiles and annotations are created on first use by their getters.
 */
#include "imaging/io/ieioparams.h"

#include "imaging/bitmaps/iebitmap.h"
#include "platform/rtl/sysutils.h"

// Process-wide starting resolution. SetDefaultParams copies it into each owned parameter set when
// that set is reset, so changing it affects only later resets, not sets that already exist.
int32_t DefaultDpiX = 300;
int32_t DefaultDpiY = 300;

// Process-wide LZW codec hooks, null until something assigns them. SetDefaultParams copies them
// into each parameter set, so a hook installed later reaches only sets that are reset afterwards.
TGIFLZWDecompFunc DefaultGIFLZWDecompressor = nullptr;
TGIFLZWCompFunc DefaultGIFLZWCompressor = nullptr;
TTIFFLZWDecompFunc DefaultTIFFLZWDecompressor = nullptr;
TTIFFLZWCompFunc DefaultTIFFLZWCompressor = nullptr;

// Owner is stored before the body runs because SetDefaultParams tests it to decide whether to set
// the resolutions.
TIOParamsVals::TIOParamsVals(TIEImageIO* AOwner) : Owner(AOwner) { SetDefaultParams(); }

TIOParamsVals::~TIOParamsVals() = default;

// A negative count is clamped to zero, and the palette is rebuilt all black, so earlier entries
// are lost. For example, -5 gives an empty palette with PaletteCount 0, and 256 gives 256 black
// entries.
void TIOParamsVals::SetPaletteCount(int32_t Count) {
    if (Count < 0) Count = 0;
    Palette.assign(static_cast<size_t>(Count), TRGB{0, 0, 0});
    PaletteCount = Count;
}

// ImageCount is written directly rather than through SetImageCount. The TIFF, GIF and AVI counts
// are zeroed separately further down, and MediaFileFrameCount keeps its value. Without an owner,
// DpiX and DpiY also keep theirs.
void TIOParamsVals::SetDefaultParams() {
    BitsPerSample = 8;
    FileName.clear();
    SamplesPerPixel = 3;
    // Width and Height stay: no windowing-library bitmap stands behind the target here.
    if (Owner != nullptr) {
        SetDpiX(DefaultDpiX);
        SetDpiY(DefaultDpiY);
    }
    FileType = 0;
    SetImageIndex(0);
    ImageCount = 0;

    TIFFCompression = 0;
    TIFFPhotometric = 2;
    TIFFPlanarConfig = 1;
    TIFFXPos = TIFFYPos = 0;
    TIFFDocumentName.clear();
    TIFFImageDescription.clear();
    TIFFPageName.clear();
    TIFFPageNumber = TIFFPageCount = -1;
    // This sets ExifOrientation to 1 as well, but ResetEXIF below zeroes it again. After a reset,
    // TIFFOrientation is therefore 1 and ExifOrientation is 0.
    SetTIFFOrientation(1);
    TIFFLZWDecompressor = DefaultTIFFLZWDecompressor;
    TIFFLZWCompressor = DefaultTIFFLZWCompressor;
    TIFFImageCount = 0;
    TIFFEnableAdjustOrientation = false;
    TIFFJPEGQuality = 80;
    TIFFJPEGColorSpace = 2;
    TIFFFillOrder = 1;

    GIFVersion = "GIF89a";
    GIFXPos = GIFYPos = 0;
    GIFDelayTime = 0;
    GIFTransparent = false;
    GIFTranspColor = TRGB{0, 0, 0};
    GIFInterlaced = false;
    GIFWinWidth = GIFWinHeight = 0;
    GIFBackground = TRGB{0, 0, 0};
    GIFRatio = 0;
    GIFComments.Clear();
    GIFDisposal = 2;
    GIFLZWDecompressor = DefaultGIFLZWDecompressor;
    GIFLZWCompressor = DefaultGIFLZWCompressor;
    GIFImageCount = 0;

    JPEGColorSpace = 2;
    JPEGQuality = 80;
    JPEGDCTMethod = 0;
    JPEGOptimalHuffman = false;
    JPEGSmooth = 0;
    JPEGProgressive = false;
    JPEGScale = 1;
    JPEGMarkers.Clear();
    JPEGScaleUsed = 1;
    OriginalWidth = OriginalHeight = 0;
    EnableAdjustOrientation = false;
    // Clears both GetThumbnail and GetExifThumbnail, which this setter keeps equal.
    SetGetExifThumbnail(false);

    J2000ColorSpace = 1;
    J2000Rate = 1.0;
    J2000ProgressionOrder = 0;
    PCXVersion = 5;
    PCXCompression = 1;
    BMPVersion = 1;
    BMPCompression = 0;

    ICOBackground = TRGB{255, 255, 255};
    CURXHotSpot = 0;
    CURYHotSpot = 0;  // reset like the X hot spot: a stale Y would pair with a fresh X
    CURBackground = TRGB{255, 255, 255};

    PNGInterlaced = false;
    PNGBackground = TRGB{0, 0, 0};
    PNGFilter = 0;
    PNGCompression = 5;
    PNGTextKeys.Clear();
    PNGTextValues.Clear();

    TGAXPos = TGAYPos = 0;
    TGACompressed = true;
    TGADescription.clear();
    TGAAuthor.clear();
    // Stamped with the date at the moment of the reset, not at a later save.
    TGADate = Date();
    TGAImageName.clear();
    TGABackground = TRGB{0, 0, 0};
    TGAAspectRatio = 1.0;
    TGAGamma = 2.2;
    TGAGrayLevel = false;

    IPTCInfo.Clear();
    ImagingAnnot.reset();
    PNMComments.Clear();
    // Runs after SetDpiX, so the EXIF resolutions it zeroes end up 0 while DpiX and DpiY stay at
    // their defaults (300 and 300 unless changed). Its JPEG marker removal finds nothing here,
    // because the markers were cleared above.
    ResetEXIF();

    AVIFrameCount = 0;
    AVIFrameDelay = 0;

    PSPaperWidth = 595;
    PSPaperHeight = 842;
    PSCompression = 1;
    PSTitle = "No Title";
    PDFPaperWidth = 595;
    PDFPaperHeight = 842;
    PDFCompression = 2;
    PDFTitle.clear();
    PDFAuthor.clear();
    PDFSubject.clear();
    PDFKeywords.clear();
    PDFCreator.clear();
    PDFProducer.clear();

    RAWHalfSize = false;
    RAWGamma = 0.6;
    RAWBright = 1.0;
    RAWRedScale = 1.0;
    RAWBlueScale = 1.0;
    RAWSwitches[0] = true;
    RAWSwitches[1] = RAWSwitches[2] = RAWSwitches[3] = false;
    RAWCamera.clear();
    RAWGetExifThumbnail = false;
    RAWAutoAdjustColors = false;

    RawDataBGR = false;
    RawDataPlanar = false;
    RawDataRowAlign = 8;
    RawDataHeaderSize = 0;

    IsNativePixelFormat = false;
    FreePalette();
    // Every ICO slot is reset first, then only slot 0 gets a size of 64x64 and a bit count of 8.
    for (auto& s : ICOSizes) s = TIOICOSize{};
    ICOSizes[0] = TIOICOSize{64, 64};
    for (auto& b : ICOBitCounts) b = 0;
    ICOBitCounts[0] = 8;

    // Both profiles are dropped. The getters below recreate them on demand, and the output profile
    // comes back loaded with sRGB.
    ColorProfile.reset();
    OutputColorProfile.reset();
}

// Clears text, comments, EXIF, IPTC, annotations and the input colour profile. Dimensions,
// resolutions, encoding choices, the palette and OutputColorProfile are kept. The markers are
// cleared before ResetEXIF, so its marker step has nothing left to delete.
void TIOParamsVals::ResetInfo() {
    IPTCInfo.Clear();
    ImagingAnnot.reset();
    JPEGMarkers.Clear();
    ResetEXIF();
    GIFComments.Clear();
    PNGTextKeys.Clear();
    PNGTextValues.Clear();
    TIFFDocumentName.clear();
    TIFFImageDescription.clear();
    TIFFPageName.clear();
    TGADescription.clear();
    TGAAuthor.clear();
    TGAImageName.clear();
    PNMComments.Clear();
    ColorProfile.reset();
}

// Zeroes the EXIF mirrors of resolution and orientation without touching DpiX, DpiY or
// TIFFOrientation, so those pairs then differ until a setter runs again.
void TIOParamsVals::ResetEXIF() {
    HasEXIFData = false;
    ExifThumbnail.reset();
    ExifImageDescription.clear();
    ExifMake.clear();
    ExifModel.clear();
    ExifOrientation = 0;
    ExifXResolution = ExifYResolution = 0;
    ExifResolutionUnit = 0;
    ExifSoftware.clear();
    ExifArtist.clear();
    ExifDateTime.clear();
    for (auto& v : ExifWhitePoint) v = 0;
    for (auto& v : ExifPrimaryChromaticities) v = 0;
    for (auto& v : ExifYCbCrCoefficients) v = 0;
    ExifYCbCrPositioning = 0;
    for (auto& v : ExifReferenceBlackWhite) v = 0;
    ExifCopyright.clear();
    ExifExposureTime = ExifFNumber = 0;
    ExifExposureProgram = 0;
    ExifISOSpeedRatings[0] = ExifISOSpeedRatings[1] = 0;
    ExifVersion.clear();
    ExifDateTimeOriginal.clear();
    ExifDateTimeDigitized.clear();
    ExifCompressedBitsPerPixel = ExifShutterSpeedValue = ExifApertureValue = 0;
    ExifBrightnessValue = ExifExposureBiasValue = ExifMaxApertureValue = ExifSubjectDistance = 0;
    ExifMeteringMode = ExifLightSource = ExifFlash = 0;
    ExifFocalLength = 0;
    ExifSubsecTime.clear();
    ExifSubsecTimeOriginal.clear();
    ExifSubsecTimeDigitized.clear();
    ExifFlashPixVersion.clear();
    ExifColorSpace = ExifPixelXDimension = ExifPixelYDimension = 0;
    ExifRelatedSoundFile.clear();
    ExifFocalPlaneXResolution = ExifFocalPlaneYResolution = 0;
    ExifFocalPlaneResolutionUnit = 0;
    ExifExposureIndex = 0;
    ExifSensingMethod = ExifFileSource = ExifSceneType = 0;
    ExifUserComment.clear();
    ExifUserCommentCode.clear();
    // Data, Entries and EntryCount are emptied together so the parsed entries never describe bytes
    // that are gone.
    ExifMakerNote.Data->SetSize(0);
    ExifMakerNote.Entries.clear();
    ExifMakerNote.EntryCount = 0;
    ExifXPTitle.clear();
    ExifXPComment.clear();
    ExifXPAuthor.clear();
    ExifXPKeywords.clear();
    ExifXPSubject.clear();
    // Only the one entry that IndexOf finds with code 225 is deleted; any other entry with that
    // code stays in the list.
    int i = JPEGMarkers.IndexOf(225);
    if (i >= 0) JPEGMarkers.DeleteMarker(i);
}

// Null is ignored, and so is copying onto itself. The maker-note step empties this object's data
// before it reads the source's, so a self-copy would lose that data.
void TIOParamsVals::Assign(const TIOParamsVals* S) {
    if (S == nullptr || S == this) return;
    BitsPerSample = S->BitsPerSample;
    FileName = S->FileName;
    SamplesPerPixel = S->SamplesPerPixel;
    Width = S->Width;
    Height = S->Height;
    // SetDpiX and SetDpiY also write the EXIF resolutions. Those are overwritten later with the
    // source's own EXIF values, so the copy keeps whatever pair the source had, even if the two
    // differed.
    SetDpiX(S->DpiX);
    SetDpiY(S->DpiY);
    FileType = S->FileType;
    ImageCount = S->ImageCount;
    GetThumbnail = S->GetThumbnail;

    TIFFCompression = S->TIFFCompression;
    TIFFPhotometric = S->TIFFPhotometric;
    TIFFPlanarConfig = S->TIFFPlanarConfig;
    TIFFXPos = S->TIFFXPos;
    TIFFYPos = S->TIFFYPos;
    TIFFDocumentName = S->TIFFDocumentName;
    TIFFImageDescription = S->TIFFImageDescription;
    TIFFPageName = S->TIFFPageName;
    TIFFPageNumber = S->TIFFPageNumber;
    TIFFPageCount = S->TIFFPageCount;
    TIFFLZWDecompressor = S->TIFFLZWDecompressor;
    TIFFLZWCompressor = S->TIFFLZWCompressor;
    TIFFImageCount = S->TIFFImageCount;
    TIFFEnableAdjustOrientation = S->TIFFEnableAdjustOrientation;
    TIFFJPEGQuality = S->TIFFJPEGQuality;
    TIFFJPEGColorSpace = S->TIFFJPEGColorSpace;
    TIFFFillOrder = S->TIFFFillOrder;

    GIFVersion = S->GIFVersion;
    GIFXPos = S->GIFXPos;
    GIFYPos = S->GIFYPos;
    GIFDelayTime = S->GIFDelayTime;
    GIFTransparent = S->GIFTransparent;
    GIFTranspColor = S->GIFTranspColor;
    GIFInterlaced = S->GIFInterlaced;
    GIFWinWidth = S->GIFWinWidth;
    GIFWinHeight = S->GIFWinHeight;
    GIFBackground = S->GIFBackground;
    GIFRatio = S->GIFRatio;
    GIFComments.Assign(S->GIFComments);
    GIFDisposal = S->GIFDisposal;
    GIFLZWDecompressor = S->GIFLZWDecompressor;
    GIFLZWCompressor = S->GIFLZWCompressor;
    GIFImageCount = S->GIFImageCount;

    JPEGColorSpace = S->JPEGColorSpace;
    JPEGQuality = S->JPEGQuality;
    JPEGDCTMethod = S->JPEGDCTMethod;
    JPEGOptimalHuffman = S->JPEGOptimalHuffman;
    JPEGSmooth = S->JPEGSmooth;
    JPEGProgressive = S->JPEGProgressive;
    JPEGScale = S->JPEGScale;
    JPEGMarkers.Assign(&S->JPEGMarkers);
    JPEGScaleUsed = S->JPEGScaleUsed;
    OriginalWidth = S->OriginalWidth;
    OriginalHeight = S->OriginalHeight;
    EnableAdjustOrientation = S->EnableAdjustOrientation;
    GetExifThumbnail = S->GetExifThumbnail;

    J2000ColorSpace = S->J2000ColorSpace;
    J2000Rate = S->J2000Rate;
    J2000ProgressionOrder = S->J2000ProgressionOrder;
    PCXVersion = S->PCXVersion;
    PCXCompression = S->PCXCompression;
    BMPVersion = S->BMPVersion;
    BMPCompression = S->BMPCompression;
    ICOBackground = S->ICOBackground;
    CURXHotSpot = S->CURXHotSpot;
    CURYHotSpot = S->CURYHotSpot;
    CURBackground = S->CURBackground;

    PNGInterlaced = S->PNGInterlaced;
    PNGBackground = S->PNGBackground;
    PNGFilter = S->PNGFilter;
    PNGCompression = S->PNGCompression;
    PNGTextKeys.Assign(S->PNGTextKeys);
    PNGTextValues.Assign(S->PNGTextValues);

    TGAXPos = S->TGAXPos;
    TGAYPos = S->TGAYPos;
    TGACompressed = S->TGACompressed;
    TGADescription = S->TGADescription;
    TGAAuthor = S->TGAAuthor;
    TGADate = S->TGADate;
    TGAImageName = S->TGAImageName;
    TGABackground = S->TGABackground;
    TGAAspectRatio = S->TGAAspectRatio;
    TGAGamma = S->TGAGamma;
    TGAGrayLevel = S->TGAGrayLevel;

    IPTCInfo.Assign(&S->IPTCInfo);
    // A nested object is created when the source has one and this copy lacks it, reused through
    // its own Assign when both have one, and dropped when the source has none.
    if (S->ImagingAnnot) {
        if (!ImagingAnnot) ImagingAnnot = std::make_unique<TIEImagingAnnot>();
        ImagingAnnot->Assign(S->ImagingAnnot.get());
    } else {
        ImagingAnnot.reset();
    }
    PNMComments.Assign(S->PNMComments);

    HasEXIFData = S->HasEXIFData;
    // The copy describes the source image: a thumbnail of an earlier image must not stay.
    if (S->ExifThumbnail) {
        if (!ExifThumbnail) ExifThumbnail = std::make_unique<TIEBitmap>();
        ExifThumbnail->Assign(S->ExifThumbnail.get());
    } else {
        ExifThumbnail.reset();
    }
    ExifImageDescription = S->ExifImageDescription;
    ExifMake = S->ExifMake;
    ExifModel = S->ExifModel;
    // Sets ExifOrientation along with TIFFOrientation, and the next line overwrites it with the
    // source's value. A source holding 1 and 0 (a fresh reset) is therefore copied as 1 and 0.
    SetTIFFOrientation(S->TIFFOrientation);
    ExifOrientation = S->ExifOrientation;
    ExifXResolution = S->ExifXResolution;
    ExifYResolution = S->ExifYResolution;
    ExifResolutionUnit = S->ExifResolutionUnit;
    ExifSoftware = S->ExifSoftware;
    ExifArtist = S->ExifArtist;
    ExifDateTime = S->ExifDateTime;
    for (int i = 0; i < 2; ++i) ExifWhitePoint[i] = S->ExifWhitePoint[i];
    for (int i = 0; i < 6; ++i) ExifPrimaryChromaticities[i] = S->ExifPrimaryChromaticities[i];
    for (int i = 0; i < 3; ++i) ExifYCbCrCoefficients[i] = S->ExifYCbCrCoefficients[i];
    ExifYCbCrPositioning = S->ExifYCbCrPositioning;
    for (int i = 0; i < 6; ++i) ExifReferenceBlackWhite[i] = S->ExifReferenceBlackWhite[i];
    ExifCopyright = S->ExifCopyright;
    ExifExposureTime = S->ExifExposureTime;
    ExifFNumber = S->ExifFNumber;
    ExifExposureProgram = S->ExifExposureProgram;
    ExifISOSpeedRatings[0] = S->ExifISOSpeedRatings[0];
    ExifISOSpeedRatings[1] = S->ExifISOSpeedRatings[1];
    ExifVersion = S->ExifVersion;
    ExifDateTimeOriginal = S->ExifDateTimeOriginal;
    ExifDateTimeDigitized = S->ExifDateTimeDigitized;
    ExifCompressedBitsPerPixel = S->ExifCompressedBitsPerPixel;
    ExifShutterSpeedValue = S->ExifShutterSpeedValue;
    ExifApertureValue = S->ExifApertureValue;
    ExifBrightnessValue = S->ExifBrightnessValue;
    ExifExposureBiasValue = S->ExifExposureBiasValue;
    ExifMaxApertureValue = S->ExifMaxApertureValue;
    ExifSubjectDistance = S->ExifSubjectDistance;
    ExifMeteringMode = S->ExifMeteringMode;
    ExifLightSource = S->ExifLightSource;
    ExifFlash = S->ExifFlash;
    ExifFocalLength = S->ExifFocalLength;
    ExifSubsecTime = S->ExifSubsecTime;
    ExifSubsecTimeOriginal = S->ExifSubsecTimeOriginal;
    ExifSubsecTimeDigitized = S->ExifSubsecTimeDigitized;
    ExifFlashPixVersion = S->ExifFlashPixVersion;
    ExifColorSpace = S->ExifColorSpace;
    ExifPixelXDimension = S->ExifPixelXDimension;
    ExifPixelYDimension = S->ExifPixelYDimension;
    ExifRelatedSoundFile = S->ExifRelatedSoundFile;
    ExifFocalPlaneXResolution = S->ExifFocalPlaneXResolution;
    ExifFocalPlaneYResolution = S->ExifFocalPlaneYResolution;
    ExifFocalPlaneResolutionUnit = S->ExifFocalPlaneResolutionUnit;
    ExifExposureIndex = S->ExifExposureIndex;
    ExifSensingMethod = S->ExifSensingMethod;
    ExifFileSource = S->ExifFileSource;
    ExifSceneType = S->ExifSceneType;
    ExifUserComment = S->ExifUserComment;
    ExifUserCommentCode = S->ExifUserCommentCode;
    ExifMakerNote.Data->SetSize(0);
    ExifMakerNote.Entries.clear();
    ExifMakerNote.EntryCount = 0;
    // The bytes are copied, then the position is rewound to 0 so ReadTags parses from the start
    // and rebuilds Entries and EntryCount, instead of copying them across.
    if (S->ExifMakerNote.Data->Size() > 0) {
        ExifMakerNote.Data->WriteBuffer(S->ExifMakerNote.Data->Memory(), S->ExifMakerNote.Data->Size());
        ExifMakerNote.Data->SetPosition(0);
        ExifMakerNote.ReadTags();
    }
    ExifXPTitle = S->ExifXPTitle;
    ExifXPComment = S->ExifXPComment;
    ExifXPAuthor = S->ExifXPAuthor;
    ExifXPKeywords = S->ExifXPKeywords;
    ExifXPSubject = S->ExifXPSubject;

    AVIFrameCount = S->AVIFrameCount;
    AVIFrameDelay = S->AVIFrameDelay;
    PSPaperWidth = S->PSPaperWidth;
    PSPaperHeight = S->PSPaperHeight;
    PSCompression = S->PSCompression;
    PSTitle = S->PSTitle;
    PDFPaperWidth = S->PDFPaperWidth;
    PDFPaperHeight = S->PDFPaperHeight;
    PDFCompression = S->PDFCompression;
    PDFTitle = S->PDFTitle;
    PDFAuthor = S->PDFAuthor;
    PDFSubject = S->PDFSubject;
    PDFKeywords = S->PDFKeywords;
    PDFCreator = S->PDFCreator;
    PDFProducer = S->PDFProducer;
    RAWHalfSize = S->RAWHalfSize;
    RAWGamma = S->RAWGamma;
    RAWBright = S->RAWBright;
    RAWRedScale = S->RAWRedScale;
    RAWBlueScale = S->RAWBlueScale;
    for (int i = 0; i < 4; ++i) RAWSwitches[i] = S->RAWSwitches[i];
    RAWCamera = S->RAWCamera;
    RAWGetExifThumbnail = S->RAWGetExifThumbnail;
    RAWAutoAdjustColors = S->RAWAutoAdjustColors;
    RawDataBGR = S->RawDataBGR;
    RawDataPlanar = S->RawDataPlanar;
    RawDataRowAlign = S->RawDataRowAlign;
    RawDataHeaderSize = S->RawDataHeaderSize;

    // The palette vector and its count are copied together, so the count matches the entries the
    // source holds.
    Palette = S->Palette;
    PaletteCount = S->PaletteCount;
    // Sixteen ICO slots are copied: the sizes and bit counts side by side.
    for (int i = 0; i < 16; ++i) {
        ICOSizes[i] = S->ICOSizes[i];
        ICOBitCounts[i] = S->ICOBitCounts[i];
    }
    if (S->ColorProfile) {
        if (!ColorProfile) ColorProfile = std::make_unique<TIEICC>();
        ColorProfile->Assign(S->ColorProfile.get());
    } else {
        ColorProfile.reset();
    }
    if (S->OutputColorProfile) {
        if (!OutputColorProfile) OutputColorProfile = std::make_unique<TIEICC>();
        OutputColorProfile->Assign(S->OutputColorProfile.get());
    } else {
        OutputColorProfile.reset();
    }
    // Indexes last: they go through the setter that sets all of them.
    SetImageIndex(S->ImageIndex);
    // After SetImageIndex has written one value everywhere, each per-format index is overwritten
    // with the source's. A source whose TIFF index differs from its ImageIndex is thus copied
    // exactly.
    TIFFImageIndex = S->TIFFImageIndex;
    DCXImageIndex = S->DCXImageIndex;
    GIFImageIndex = S->GIFImageIndex;
    ICOImageIndex = S->ICOImageIndex;
    CURImageIndex = S->CURImageIndex;
}

// Copies only the encoding choices: bit depth, samples, and the compression, quality and layout
// options of each format. File name, dimensions, resolution, metadata, palette and indexes stay as
// they were. The orientation goes through the setter, so ExifOrientation takes the source's
// TIFFOrientation, not its ExifOrientation.
void TIOParamsVals::AssignFrom(const TIOParamsVals* S) {
    if (S == nullptr || S == this) return;
    BitsPerSample = S->BitsPerSample;
    SamplesPerPixel = S->SamplesPerPixel;
    TIFFCompression = S->TIFFCompression;
    TIFFPhotometric = S->TIFFPhotometric;
    TIFFPlanarConfig = S->TIFFPlanarConfig;
    SetTIFFOrientation(S->TIFFOrientation);
    TIFFLZWDecompressor = S->TIFFLZWDecompressor;
    TIFFLZWCompressor = S->TIFFLZWCompressor;
    TIFFEnableAdjustOrientation = S->TIFFEnableAdjustOrientation;
    TIFFJPEGQuality = S->TIFFJPEGQuality;
    TIFFJPEGColorSpace = S->TIFFJPEGColorSpace;
    TIFFFillOrder = S->TIFFFillOrder;
    GIFInterlaced = S->GIFInterlaced;
    GIFLZWDecompressor = S->GIFLZWDecompressor;
    GIFLZWCompressor = S->GIFLZWCompressor;
    JPEGColorSpace = S->JPEGColorSpace;
    JPEGQuality = S->JPEGQuality;
    JPEGDCTMethod = S->JPEGDCTMethod;
    JPEGOptimalHuffman = S->JPEGOptimalHuffman;
    JPEGSmooth = S->JPEGSmooth;
    JPEGProgressive = S->JPEGProgressive;
    J2000ColorSpace = S->J2000ColorSpace;
    J2000Rate = S->J2000Rate;
    J2000ProgressionOrder = S->J2000ProgressionOrder;
    PCXVersion = S->PCXVersion;
    PCXCompression = S->PCXCompression;
    BMPVersion = S->BMPVersion;
    BMPCompression = S->BMPCompression;
    PNGInterlaced = S->PNGInterlaced;
    PNGFilter = S->PNGFilter;
    PNGCompression = S->PNGCompression;
    TGACompressed = S->TGACompressed;
    TGAGrayLevel = S->TGAGrayLevel;
}

// Only stored, the attached view not told: the readers call these on I/O
// worker threads, where no view may be touched. A load tells the view once,
// on the GUI thread or by message (TIEImageIO::TellViewDpi).
void TIOParamsVals::SetDpiX(int32_t Value) {
    // ExifXResolution mirrors DpiX, so both read the last value set here until Assign or ResetEXIF
    // writes the EXIF field on its own.
    DpiX = Value;
    ExifXResolution = Value;
}

void TIOParamsVals::SetDpiY(int32_t Value) {
    DpiY = Value;
    ExifYResolution = Value;
}

// The fraction is dropped before storing, so 299.9 dpi is stored as 299 in both DpiX and
// ExifXResolution.
void TIOParamsVals::SetDpiXFloat(double Value) { SetDpiX(static_cast<int32_t>(Trunc(Value))); }
void TIOParamsVals::SetDpiYFloat(double Value) { SetDpiY(static_cast<int32_t>(Trunc(Value))); }

// One value goes to all six indexes. To pick a different page for a single format, set that
// format's index after this call.
void TIOParamsVals::SetImageIndex(int32_t Value) {
    ImageIndex = TIFFImageIndex = DCXImageIndex = GIFImageIndex = ICOImageIndex = CURImageIndex = Value;
}

// One value goes to all five frame and image counts, including MediaFileFrameCount, which
// SetDefaultParams does not touch.
void TIOParamsVals::SetImageCount(int32_t Value) {
    ImageCount = TIFFImageCount = AVIFrameCount = GIFImageCount = MediaFileFrameCount = Value;
}

// The two thumbnail switches are always written as a pair.
void TIOParamsVals::SetGetExifThumbnail(bool Value) { GetThumbnail = GetExifThumbnail = Value; }

// TIFF and EXIF orientation are written as a pair. ResetEXIF and Assign write ExifOrientation on
// its own afterwards.
void TIOParamsVals::SetTIFFOrientation(int32_t Value) { TIFFOrientation = ExifOrientation = Value; }

namespace {
// An index outside the array is ignored, so for an array of N entries, writing to -1 or N changes
// nothing.
template <typename T, size_t N>
void SetIndexed(T (&A)[N], int Index, T Value) {
    if (Index >= 0 && static_cast<size_t>(Index) < N) A[Index] = Value;
}
// Reading outside the array returns a value-initialised T, which is 0 for the numeric arrays used
// below, instead of reading past the end.
template <typename T, size_t N>
T GetIndexed(const T (&A)[N], int Index) {
    return (Index >= 0 && static_cast<size_t>(Index) < N) ? A[Index] : T{};
}
}  // namespace

void TIOParamsVals::SetExifISOSpeedRatings(int I, int32_t V) { SetIndexed(ExifISOSpeedRatings, I, V); }
int32_t TIOParamsVals::GetExifISOSpeedRatings(int I) const { return GetIndexed(ExifISOSpeedRatings, I); }
void TIOParamsVals::SetExifWhitePoint(int I, double V) { SetIndexed(ExifWhitePoint, I, V); }
double TIOParamsVals::GetExifWhitePoint(int I) const { return GetIndexed(ExifWhitePoint, I); }
void TIOParamsVals::SetExifPrimaryChromaticities(int I, double V) { SetIndexed(ExifPrimaryChromaticities, I, V); }
double TIOParamsVals::GetExifPrimaryChromaticities(int I) const { return GetIndexed(ExifPrimaryChromaticities, I); }
void TIOParamsVals::SetExifYCbCrCoefficients(int I, double V) { SetIndexed(ExifYCbCrCoefficients, I, V); }
double TIOParamsVals::GetExifYCbCrCoefficients(int I) const { return GetIndexed(ExifYCbCrCoefficients, I); }
void TIOParamsVals::SetExifReferenceBlackWhite(int I, double V) { SetIndexed(ExifReferenceBlackWhite, I, V); }
double TIOParamsVals::GetExifReferenceBlackWhite(int I) const { return GetIndexed(ExifReferenceBlackWhite, I); }

// Always returns an object, creating an empty profile on first use. After any call, ColorProfile
// counts as present, and Assign will then copy it.
TIEICC* TIOParamsVals::GetColorProfile() {
    if (!ColorProfile) ColorProfile = std::make_unique<TIEICC>();
    return ColorProfile.get();
}

// When first created here, the output profile is loaded with sRGB, so a caller that never set one
// gets sRGB, including after a reset.
TIEICC* TIOParamsVals::GetOutputColorProfile() {
    if (!OutputColorProfile) {
        OutputColorProfile = std::make_unique<TIEICC>();
        OutputColorProfile->LoadSRGBProfile();
    }
    return OutputColorProfile.get();
}

// Created empty on first use, so the caller never gets null. From then on Assign treats the
// annotation as present.
TIEImagingAnnot* TIOParamsVals::GetImagingAnnot() {
    if (!ImagingAnnot) ImagingAnnot = std::make_unique<TIEImagingAnnot>();
    return ImagingAnnot.get();
}
