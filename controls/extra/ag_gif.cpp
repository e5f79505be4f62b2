/*
 * Reads and writes GIF images as a list of TGIFFrame objects that share one TGIFData holding the
 * global colour table and comments. Each frame keeps its raw LZW bytes, size and colour table in a
 * shared TGIFItem, plus a FrameBitmap decoded from them on first use. Loading goes through
 * ParseGIF: it copies the bytes, reads the screen header and global table, and gathers graphic
 * control and comment extensions with ReadExtensionRun for the next frame, whose ReadImage stores
 * the LZW data unchanged. Saving goes through WriteGIF: it first encodes frames that have only a
 * bitmap, then rebuilds each graphic control extension from the frame's fields, then writes
 * tables, extensions and LZW data. Frames copied with Assign share their TGIFItem instead of
 * copying it.
 */
#include "controls/extra/ag_gif.h"

#include <algorithm>
#include <cstring>

#include "controls/extra/ag_drawhelpers.h"
#include "controls/extra/ag_graph.h"
#include "platform/rtl/sysutils.h"
#include "platform/win/winuser.h"
#include "platform/rtl/scope.h"

namespace {

// Every format error of the codec raises EInvalidGraphicOperation with the given text.
[[noreturn]] void Fail(const std::string& Text) { throw EInvalidGraphicOperation(Text); }

// Tolerant decoding: damaged data marks the frame instead of failing the load.
constexpr bool kTolerant = true;

// Returns -1 at the end of the data instead of raising, so callers can tell a short stream from a
// zero byte.
int ReadByte(TStream& S) {
    uint8_t B = 0;
    return S.Read(&B, 1) == 1 ? B : -1;
}

// Little-endian: the bytes 0x2C 0x01 give 300. ReadBuffer raises when fewer than two bytes remain.
uint16_t ReadU16(TStream& S) {
    uint8_t B[2];
    S.ReadBuffer(B, 2);
    return static_cast<uint16_t>(B[0] | (B[1] << 8));
}

bool AtEnd(TStream& S) { return S.Position() >= S.Size(); }

// The next separator: zero bytes are skipped; 0 at the end of the data.
uint8_t NextSeparator(TStream& S) {
    for (;;) {
        int B = ReadByte(S);
        if (B < 0) return 0;
        if (B != 0) return static_cast<uint8_t>(B);
    }
}

// Data sub-blocks until a zero length or the end of the data, one line each.
void ReadSubBlocks(TStream& S, TStrings& Lines) {
    for (;;) {
        int L = ReadByte(S);
        if (L <= 0) return;
        std::string Line(static_cast<size_t>(L), '\0');
        Line.resize(static_cast<size_t>(S.Read(Line.data(), L)));
        Lines.Add(Line);
        // A short read keeps the partial line and ends the run, so truncated data yields whatever
        // was there.
        if (static_cast<int>(Line.size()) < L) return;
    }
}

// Three bytes per entry in red, green, blue order, the order Colour reads them back in.
void ReadColourTable(TStream& S, TGIFColourTable& T, int Count) {
    T.Count = Count;
    S.ReadBuffer(T.RGB.data(), 3 * Count);
}

// Accepts only 2 to 256: 16 gives 4, while 1, 0 or a count that is not a power of two fails.
int ExponentOf(int Count) {
    for (int E = 1; E <= 8; ++E)
        if ((1 << E) == Count) return E;
    Fail("Wrong number of colors; must be a power of 2");
}

// The smallest B of at least 1 with 2^B >= Count.
uint8_t BitsFor(int Count) {
    // For example, 5 colours give 3 bits, 1 colour gives 1 bit, and anything above 128 gives 8.
    uint8_t B = 1;
    while (B < 8 && (1 << B) < Count) ++B;
    return B;
}

void WriteU8(TStream& S, uint8_t V) { S.WriteBuffer(&V, 1); }
// Low byte first; only the low 16 bits are kept, so 70000 is written as 4464.
void WriteU16(TStream& S, int V) {
    uint8_t B[2] = {static_cast<uint8_t>(V & 0xFF), static_cast<uint8_t>((V >> 8) & 0xFF)};
    S.WriteBuffer(B, 2);
}

// A table written with its full power-of-two size; missing entries are black.
void WriteColourTable(TStream& S, const TGIFColourTable& T, int Bits) {
    // 3 << Bits bytes: with 3 bits that is 24 bytes for 8 entries, so a table of 5 colours gets
    // three zero entries.
    std::vector<uint8_t> Bytes(3u << Bits, 0);
    std::memcpy(Bytes.data(), T.RGB.data(), std::min<size_t>(Bytes.size(), 3u * T.Count));
    S.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

// Each line goes out in blocks of at most 255 bytes, so a 600-byte line becomes 255, 255 and 90.
// Cut keeps only the first block, empty lines write nothing, and one zero byte ends the run.
void WriteSubBlocks(TStream& S, const TStrings& Lines, bool Cut) {
    for (int I = 0; I < Lines.Count(); ++I) {
        std::string L = Lines[I];
        if (Cut && L.size() > 255) L.resize(255);
        for (size_t P = 0; P < L.size(); P += 255) {
            const size_t N = std::min<size_t>(255, L.size() - P);
            WriteU8(S, static_cast<uint8_t>(N));
            S.WriteBuffer(L.data() + P, static_cast<int64_t>(N));
        }
    }
    WriteU8(S, 0);
}

bool IsLoopBlock(const TExtension& E) {
    // Header[0] is the identifier's length, capped at 11 bytes read from Header[1] on. The first
    // sub-block must hold at least 3 bytes and start with 1; bytes 1 and 2 carry the loop count
    // that ReadExtensionRun reads.
    if (E.Header.size() < 12 || E.Lines.Count() == 0) return false;
    const std::string Id(reinterpret_cast<const char*>(E.Header.data() + 1), std::min<size_t>(E.Header[0], 11));
    if (Id != "NETSCAPE2.0" && Id != "ANIMEXTS1.0") return false;
    const std::string First = E.Lines[0];
    return First.size() >= 3 && First[0] == 1;
}

// Maps a GIF colour depth to a BMP depth: 1 stays 1, 2 to 4 become 4, 5 to 8 become 8, so a 3-bit
// frame decodes to a 4-bit DIB. Anything else fails.
uint8_t FrameDepth(int ColourBits) {
    if (ColourBits == 1) return 1;
    if (ColourBits >= 2 && ColourBits <= 4) return 4;
    if (ColourBits >= 5 && ColourBits <= 8) return 8;
    Fail("Wrong number of colors; must be a power of 2");
}

// Little-endian. The top byte is widened before shifting so that it never shifts into an int's
// sign bit.
uint32_t Get32(const uint8_t* P) { return P[0] | (P[1] << 8) | (P[2] << 16) | (static_cast<uint32_t>(P[3]) << 24); }

}  // namespace

// ---- Colour tables and extensions ---------------------------------------------------

TColor TGIFColourTable::Colour(int Index) const {
    // Red lands in the low byte, green in the next and blue in the third.
    return static_cast<TColor>(RGB[3 * Index] | (RGB[3 * Index + 1] << 8) | (RGB[3 * Index + 2] << 16));
}

int TGIFColourTable::IndexOf(TColor C) const {
    // Returns the first match, so a colour listed twice resolves to its lower index; -1 when
    // absent, which SyncGraphicControl takes as no transparency.
    for (int I = 0; I < Count; ++I)
        if (Colour(I) == C) return I;
    return -1;
}

void TExtension::Assign(const TExtension& Source) {
    Kind = Source.Kind;
    Header = Source.Header;
    Lines.Assign(Source.Lines);
}

// ---- Frames ---------------------------------------------------------------------------

TGIFFrame::TGIFFrame(TGIFImage* Owner) : OwnerImage(Owner) { ResetItem(); }
TGIFFrame::~TGIFFrame() = default;

// A fresh TGIFItem is made instead of clearing the old one, so frames that share the old item
// through Assign keep their data.
void TGIFFrame::ResetItem() {
    Item = std::make_shared<TGIFItem>();
    IsInterlaced = IsCorrupt = IsGreyScale = HasLocalColours = false;
    TransparentColour = clGIFNone;
    Origin = POINT{0, 0};
    DelayMs = 0;
    Disposal = 0;
}

// The bitmap is cached only while it is non-empty, so an empty cache is rebuilt on each call.
// Without LZW data the result is an empty bitmap. If decoding raises, the previous FrameBitmap
// stays.
TBitmap* TGIFFrame::DecodedBitmap() {
    if (FrameBitmap && !FrameBitmap->Empty()) return FrameBitmap.get();
    auto B = std::make_unique<TBitmap>();
    if (Item->LZWData.Size() > 0) {
        auto Bmp = DecodeToBMP();
        B->LoadFromStream(*Bmp);
    }
    FrameBitmap = std::move(B);
    return FrameBitmap.get();
}

int TGIFFrame::Width() {
    // Returning 0 here avoids creating an empty bitmap for a frame that has neither data nor
    // bitmap.
    if (!FrameBitmap && Item->LZWData.Size() == 0) return 0;
    return DecodedBitmap()->Width();
}

int TGIFFrame::Height() {
    if (!FrameBitmap && Item->LZWData.Size() == 0) return 0;
    return DecodedBitmap()->Height();
}

void TGIFFrame::Draw(TCanvas& Canvas, const TRect& R, bool Transparent) {
    TBitmap* B = DecodedBitmap();
    if (Transparent && TransparentColour != clGIFNone) {
        // Keyed drawing takes white as a monochrome bitmap's key; a two-colour
        // frame keys its own transparent colour, so it is drawn from a copy.
        std::unique_ptr<TBitmap> Copy;
        if (B->Monochrome()) {
            Copy = std::make_unique<TBitmap>();
            Copy->Assign(*B);
            Copy->SetPixelFormat(pf24bit);
            B = Copy.get();
        }
        // The default TRect is empty, so the whole bitmap is the source.
        StretchDrawRectTransparent(Canvas, R.left, R.top, R.Width(), R.Height(), *B, TRect(), TransparentColour);
    } else
        Canvas.StretchDraw(R, *B);
}

void TGIFFrame::Assign(const TGIFFrame* Source) {
    if (!Source) {
        ResetItem();
        FrameBitmap.reset();
        return;
    }
    // The item is shared, not copied. A frame taken from another image always gets a local table,
    // because its colours need not match this image's global table.
    Item = Source->Item;
    HasLocalColours = Source->OwnerImage == OwnerImage ? Source->HasLocalColours : true;
    Origin = Source->Origin;
    IsInterlaced = Source->IsInterlaced;
    FrameBitmap.reset();
    if (Source->FrameBitmap) {
        FrameBitmap = std::make_unique<TBitmap>();
        FrameBitmap->Assign(*Source->FrameBitmap);
    }
    TransparentColour = Source->TransparentColour;
    DelayMs = Source->DelayMs;
    Disposal = Source->Disposal;
    IsGreyScale = Source->IsGreyScale;
    IsCorrupt = Source->IsCorrupt;
    // Only comment extensions with text are copied; the graphic control extension is rebuilt from
    // the copied delay, transparency and disposal when the image is saved.
    ExtensionList.clear();
    for (const auto& E : Source->ExtensionList)
        if (E->Kind == gifComment && E->Lines.Count() > 0) {
            auto Copy = std::make_unique<TExtension>();
            Copy->Assign(*E);
            ExtensionList.push_back(std::move(Copy));
        }
    // The owner's logical size follows the new origin and size.
    if (OwnerImage) OwnerImage->UpdateScreenSize();
}

void TGIFFrame::Assign(TGIFImage* Source) {
    if (!Source || Source->Frames.empty()) return;
    // A CurrentFrame of -1 takes the first frame.
    Assign(Source->Frames[std::max(Source->CurrentFrame, 0)].get());
}

void TGIFFrame::Assign(TGraphic* Source) {
    // A null Source passes the cast as null and is then ignored by the check that follows.
    if (auto* Image = dynamic_cast<TGIFImage*>(Source)) return Assign(Image);
    if (!Source || Source->Empty()) return;
    ResetItem();
    FrameBitmap = std::make_unique<TBitmap>();
    if (auto* B = dynamic_cast<TBitmap*>(Source)) {
        FrameBitmap->Assign(*B);
        if (B->Transparent) {
            TColor Key = B->TransparentColor;
            // clDefault means the bottom-left pixel, the same rule as clKeyBottomLeft in the
            // drawing helper; only the 24 colour bits are kept.
            if (Key == clDefault) Key = B->Canvas().Pixel(0, B->Height() - 1);
            TransparentColour = Key & 0xFFFFFF;
        }
    } else {
        // Other graphics are drawn over fuchsia. Pixels they leave uncovered stay fuchsia, and
        // that colour becomes the key when the source is transparent.
        FrameBitmap->SetSize(Source->Width(), Source->Height());
        FrameBitmap->Canvas().Brush().SetColor(clFuchsia);
        FrameBitmap->Canvas().FillRect(TRect(0, 0, Source->Width(), Source->Height()));
        FrameBitmap->Canvas().Draw(0, 0, *Source);
        if (Source->Transparent) TransparentColour = clFuchsia;
    }
    if (OwnerImage) OwnerImage->UpdateScreenSize();
}

void TGIFFrame::AssignTo(TGraphic* Dest) {
    if (auto* Image = dynamic_cast<TGIFImage*>(Dest)) {
        Image->Assign(this);
        return;
    }
    if (auto* B = dynamic_cast<TBitmap*>(Dest)) {
        B->Assign(*DecodedBitmap());
        if (TransparentColour != clGIFNone) {
            B->TransparentColor = TransparentColour;
            B->Transparent = true;
        }
    }
}

TStrings& TGIFFrame::CommentText() {
    // The last comment extension is used. When there is none, an empty one is appended;
    // SyncGraphicControl removes it again if it stays empty.
    for (auto It = ExtensionList.rbegin(); It != ExtensionList.rend(); ++It)
        if ((*It)->Kind == gifComment) return (*It)->Lines;
    auto E = std::make_unique<TExtension>();
    E->Kind = gifComment;
    ExtensionList.push_back(std::move(E));
    return ExtensionList.back()->Lines;
}

void TGIFFrame::SetCommentText(const TStrings& Lines) { CommentText().Assign(Lines); }

TExtension* TGIFFrame::GraphicControl() {
    for (auto& E : ExtensionList)
        if (E->Kind == gifGraphicControl) return E.get();
    return nullptr;
}

void TGIFFrame::ReadImage(TStream& S) {
    // If any read below raises, the LZW data is cleared, so a failed frame reads as empty.
    rtl::TScopeExit Undo([&] { Item->LZWData.Clear(); });
    const uint16_t Left = ReadU16(S), Top = ReadU16(S);
    int W = ReadU16(S), H = ReadU16(S);
    const int Flags = ReadByte(S);
    if (Flags < 0) throw EReadError("Stream read error");
    IsInterlaced = Flags & 0x40;
    // Flag bit 0x80 means a local table with (Flags & 7) + 1 bits: 0x85 gives 6 bits, which is 64
    // entries. Bit 0x40 means interlaced rows.
    if (Flags & 0x80) {
        Item->ColourBits = static_cast<uint8_t>((Flags & 7) + 1);
        ReadColourTable(S, Item->ColourTable, 1 << Item->ColourBits);
        HasLocalColours = true;
    } else {
        Item->ColourTable.Count = 0;
    }
    // The LZW data as it stands in the file, up to and including the terminator.
    TMemoryStream& Lzw = Item->LZWData;
    Lzw.Clear();
    int Min = ReadByte(S);
    if (Min < 0) throw EReadError("Stream read error");
    WriteU8(Lzw, static_cast<uint8_t>(Min));
    // The length bytes are copied along with the blocks. A missing length byte, or a block cut
    // short, keeps what was read and marks the frame corrupt.
    for (;;) {
        int L = ReadByte(S);
        if (L < 0) {
            IsCorrupt = true;
            break;
        }
        WriteU8(Lzw, static_cast<uint8_t>(L));
        if (L == 0) break;
        uint8_t Block[255];
        const int64_t Got = S.Read(Block, L);
        Lzw.WriteBuffer(Block, Got);
        if (Got < L) {
            if (!kTolerant) throw EReadError("Stream read error");
            IsCorrupt = true;
            break;
        }
    }
    // Needs an owner image: a zero width or height takes its logical screen size.
    if (W == 0) W = OwnerImage->LogicalWidth;
    if (H == 0) H = OwnerImage->LogicalHeight;
    // The product is taken in 64 bits, so 65535 by 65535 cannot overflow before the limit is
    // checked.
    if (static_cast<int64_t>(W) * H > kGIFMaxFramePixels) Fail("GIF image is too large");
    Origin = POINT{Left, Top};
    Item->Width = W;
    Item->Height = H;
    Item->DescriptorFlags = static_cast<uint8_t>(Flags);
    if (!(Flags & 0x80)) Item->ColourTable = OwnerImage->GlobalData->ColourTable;

    // Each graphic control extension gives a delay in hundredths, and the largest one wins: bytes
    // 0x0A 0x00 give 100 ms. Transparency and disposal come from the last extension. An index
    // outside the table leaves TransparentColour as it was.
    uint32_t Delay = 0;
    for (const auto& E : ExtensionList) {
        if (E->Kind != gifGraphicControl || E->Header.size() < 6) continue;
        const uint8_t GFlags = E->Header[1];
        Delay = std::max<uint32_t>(Delay, (E->Header[2] | (E->Header[3] << 8)) * 10u);
        if (GFlags & 1) {
            if (E->Header[4] < Item->ColourTable.Count) TransparentColour = Item->ColourTable.Colour(E->Header[4]);
        } else {
            TransparentColour = clGIFNone;
        }
        Disposal = static_cast<uint8_t>((GFlags >> 2) & 7);
    }
    DelayMs = Delay;
    Undo.Dismiss();
}

std::unique_ptr<TMemoryStream> TGIFFrame::DecodeToBMP() {
    const int Depth = FrameDepth(Item->ColourBits);
    const int W = Item->Width, H = Item->Height;
    // A code of at least 3 bits yields at most 4096 pixels: a frame larger than
    // its data can fill is refused before its pixels are allocated.
    const int64_t MostPixels = (Item->LZWData.Size() * 8 / 3 + 1) * 4096;
    if (W <= 0 || H <= 0 || static_cast<int64_t>(W) * H > std::min(kGIFMaxFramePixels, MostPixels))
        Fail("GIF encoded data is corrupt");
    // A 14-byte file header and a 40-byte info header come before the palette of 4 bytes per
    // entry, so depth 4 gives 16 entries and pixels at 54 + 64 = 118.
    const int Entries = 1 << Depth;
    const int64_t RowBytes = DIBRowBytes(W, Depth);
    const uint32_t Offset = 54 + 4 * Entries;
    const int64_t ImageSize = RowBytes * H;

    auto Out = std::make_unique<TMemoryStream>();
    std::vector<uint8_t> Head(Offset, 0);
    auto Put32 = [&](size_t At, uint32_t V) {
        for (int I = 0; I < 4; ++I) Head[At + I] = static_cast<uint8_t>(V >> (8 * I));
    };
    Head[0] = 'B';
    Head[1] = 'M';
    // File size at 2, pixel offset at 10, info size at 14, width and height at 18 and 22, planes
    // at 26, bit count at 28 and image size at 34. A positive height means the rows are stored
    // bottom-up.
    Put32(2, static_cast<uint32_t>(Offset + ImageSize));
    Put32(10, Offset);
    Put32(14, 40);
    Put32(18, static_cast<uint32_t>(W));
    Put32(22, static_cast<uint32_t>(H));
    Head[26] = 1;
    Head[28] = static_cast<uint8_t>(Depth);
    Put32(34, static_cast<uint32_t>(ImageSize));
    // Palette entries the frame's table does not cover stay at grey 128. The others are stored
    // blue, green, red with a zero fourth byte.
    std::fill(Head.begin() + 54, Head.end(), 128);
    for (int I = 0; I < std::min(Entries, static_cast<int>(Item->ColourTable.Count)); ++I) {
        uint8_t* Q = &Head[54 + 4 * I];
        Q[0] = Item->ColourTable.RGB[3 * I + 2];
        Q[1] = Item->ColourTable.RGB[3 * I + 1];
        Q[2] = Item->ColourTable.RGB[3 * I];
        Q[3] = 0;
    }
    Out->WriteBuffer(Head.data(), static_cast<int64_t>(Head.size()));

    std::vector<uint8_t> Pixels(static_cast<size_t>(ImageSize), 0);
    Item->LZWData.SetPosition(0);
    TGIFLZWTarget Target{W, H, Depth};
    // A true result from DecodeLZW marks the frame corrupt while keeping the pixels it produced;
    // progress goes to the owner's OnProgress.
    if (DecodeLZW(Item->LZWData, Target, IsInterlaced, OwnerImage ? OwnerImage->OnProgress : TGIFProgress{},
                  Pixels.data(), Item->ColourBits, kTolerant))
        IsCorrupt = true;
    Out->WriteBuffer(Pixels.data(), ImageSize);
    Out->SetPosition(0);
    return Out;
}

void TGIFFrame::EncodeBitmap() {
    if (!FrameBitmap || FrameBitmap->Empty()) Fail("No GIF Data to write");
    const TPixelFormat F = FrameBitmap->PixelFormat();
    // Paletted bitmaps are encoded straight from their BMP form. Any other format is first reduced
    // to 8 bits, by grey levels when IsGreyScale is set and by popularity otherwise.
    if (F == pf1bit || F == pf4bit || F == pf8bit) {
        TMemoryStream Bmp;
        FrameBitmap->SaveToStream(Bmp);
        Bmp.SetPosition(0);
        EncodeFromBMP(Bmp);
        return;
    }
    const TColorReduction Method = IsGreyScale ? crGreyLevels : crPopularity;
    if (Method == crGreyLevels) IsGreyScale = true;
    auto Bmp = BitmapToPixelFormatStream(*FrameBitmap, pf8bit, Method);
    EncodeFromBMP(*Bmp);
}

void TGIFFrame::EncodeFromBMP(TStream& Bmp) {
    // Reads the BMP from the current position. A ClrUsed of 0 means the full 2^Bits entries, so a
    // 4-bit BMP with 0 used takes 16. INT32_MIN is refused because negating it overflows.
    const int64_t Start = Bmp.Position();
    std::vector<uint8_t> Data(static_cast<size_t>(Bmp.Size() - Start));
    Bmp.ReadBuffer(Data.data(), static_cast<int64_t>(Data.size()));
    if (Data.size() < 54) Fail("GIF image encoding error");
    const uint32_t Off = Get32(&Data[10]), HeaderSize = Get32(&Data[14]);
    const int W = static_cast<int32_t>(Get32(&Data[18]));
    const int32_t RawH = static_cast<int32_t>(Get32(&Data[22]));
    const int Bits = Data[28] | (Data[29] << 8);
    const uint32_t Used = Get32(&Data[46]);
    int Colours = Bits == 1 ? 2 : Bits == 4 ? 16 : Bits == 8 ? 256 : 0;
    if (!Colours || W <= 0 || RawH == 0 || RawH == INT32_MIN) Fail("GIF image encoding error");
    const int H = RawH < 0 ? -RawH : RawH;
    const int64_t RowBytes = DIBRowBytes(W, Bits);
    const size_t PalAt = 14 + HeaderSize;
    const int InFile = static_cast<int>(std::min<uint32_t>(Used ? Used : Colours, Colours));
    // The palette and pixel ranges are checked against the data before anything is copied out of
    // it.
    if (PalAt + 4u * InFile > Data.size() || Off + RowBytes * H > static_cast<int64_t>(Data.size()))
        Fail("GIF image encoding error");

    IsInterlaced = false;
    TGIFColourTable Table;
    Table.Count = Colours;
    for (int I = 0; I < InFile; ++I) {
        Table.RGB[3 * I] = Data[PalAt + 4 * I + 2];
        Table.RGB[3 * I + 1] = Data[PalAt + 4 * I + 1];
        Table.RGB[3 * I + 2] = Data[PalAt + 4 * I];
    }
    // The coder takes bottom-up rows.
    std::vector<uint8_t> Rows(Data.begin() + Off, Data.begin() + Off + RowBytes * H);
    // A negative height marks top-down rows. Swapping row Y with row H-1-Y turns them bottom-up:
    // with 5 rows, 0 and 4 swap, 1 and 3 swap, and row 2 stays.
    if (RawH < 0)
        for (int Y = 0; Y < H / 2; ++Y)
            std::swap_ranges(Rows.begin() + Y * RowBytes, Rows.begin() + (Y + 1) * RowBytes,
                             Rows.begin() + (H - 1 - Y) * RowBytes);
    // The new item is built aside and replaces Item only once encoding succeeds. A user abort
    // resets the frame before the abort is passed on.
    auto NewItem = std::make_shared<TGIFItem>();
    NewItem->ColourTable = Table;
    try {
        TGIFLZWTarget Header{W, H, Bits};
        EncodeLZW(NewItem->LZWData, Header, /*Interlaced=*/false, OwnerImage ? OwnerImage->OnProgress : TGIFProgress{},
                  Rows.data());
    } catch (const EAbort&) {
        ResetItem();
        throw;
    }
    // 2 colours give 1 bit, 16 give 4 and 256 give 8.
    NewItem->ColourBits = BitsFor(Colours);
    NewItem->Width = W;
    NewItem->Height = H;
    Item = NewItem;
    if (OwnerImage) {
        TGIFData& G = *OwnerImage->GlobalData;
        // The first encoded frame's table becomes the global one. Later frames keep a local table
        // even when theirs is the same.
        if (G.ColourTable.Count == 0) {
            G.ColourTable = Table;
            G.ColourBits = Item->ColourBits;
            HasLocalColours = false;
        } else {
            HasLocalColours = true;
        }
        OwnerImage->UpdateScreenSize();
    }
}

void TGIFFrame::SyncGraphicControl() {
    // An extension is created only when delay, transparency or disposal is set. Its header holds
    // block size 4, flags, delay in hundredths at bytes 2 and 3, the transparent index and a zero
    // terminator. 1500 ms gives 150, capped at 0xFFFF.
    TExtension* G = GraphicControl();
    if (!G && (DelayMs || TransparentColour != clGIFNone || Disposal)) {
        auto E = std::make_unique<TExtension>();
        E->Kind = gifGraphicControl;
        E->Header = {4, 0, 0, 0, 0, 0};
        G = E.get();
        ExtensionList.push_back(std::move(E));
    }
    if (G) {
        G->Header.resize(6, 0);
        const uint32_t Hundredths = std::min<uint32_t>(DelayMs / 10, 0xFFFF);
        G->Header[2] = static_cast<uint8_t>(Hundredths & 0xFF);
        G->Header[3] = static_cast<uint8_t>(Hundredths >> 8);
        const int Index = TransparentColour == clGIFNone ? -1 : Item->ColourTable.IndexOf(TransparentColour);
        // Transparency is written only when the colour is found in the frame's own table;
        // otherwise the flag bit is cleared.
        if (Index >= 0) {
            G->Header[4] = static_cast<uint8_t>(Index);
            G->Header[1] |= 1;
        } else {
            G->Header[1] &= static_cast<uint8_t>(~1);
        }
        G->Header[1] = static_cast<uint8_t>((G->Header[1] & ~0x1C) | ((Disposal & 7) << 2));
    }
    // Empty comments are dropped. Any extension that remains needs GIF89a, which version 2
    // selects.
    std::erase_if(ExtensionList, [](const auto& E) { return E->Kind == gifComment && E->Lines.Count() == 0; });
    if (!ExtensionList.empty() && OwnerImage) OwnerImage->GIFVersion = 2;
}

// ---- The image ------------------------------------------------------------------------

TGIFImage::TGIFImage() {
    Clear();
    Transparent = true;
}

// OnChange is cleared first so that tearing down the image sends no change notice.
TGIFImage::~TGIFImage() { OnChange = nullptr; }

void TGIFImage::Clear() {
    // GlobalData is replaced rather than cleared, because Assign may share it with another image.
    GlobalData = std::make_shared<TGIFData>();
    Frames.clear();
    CurrentFrame = -1;
    BackgroundColour = clGIFNone;
    LoopCount = 1;
    LoopEnabled = false;
    GIFVersion = 0;
}

TGIFFrame* TGIFImage::GetFrame(int Index) const {
    return Index >= 0 && Index < GetCount() ? Frames[Index].get() : nullptr;
}

int TGIFImage::AppendFrame(TGraphic* Graphic) {
    // The frame is stored before Assign so that the screen size Assign updates already counts it.
    // One frame gives version 1, more give version 2.
    auto F = std::make_unique<TGIFFrame>(this);
    TGIFFrame* Frame = F.get();
    Frames.push_back(std::move(F));
    Frame->Assign(Graphic);
    CurrentFrame = GetCount() - 1;
    if (GIFVersion == 0) GIFVersion = 1;
    if (GetCount() > 1) GIFVersion = 2;
    UpdateScreenSize();
    return CurrentFrame;
}

TBitmap* TGIFImage::CurrentBitmap() {
    // An empty image gets one empty frame through Assign with a bitmap, which goes through
    // AppendFrame; the direct append covers the case where nothing was added.
    if (Frames.empty()) {
        CurrentFrame = 0;
        TBitmap Empty;
        Assign(static_cast<TGraphic*>(&Empty));
        if (Frames.empty()) AppendFrame(&Empty);
        return Frames[0]->DecodedBitmap();
    }
    TGIFFrame* F = GetFrame(CurrentFrame);
    return (F ? F : Frames[0].get())->DecodedBitmap();
}

void TGIFImage::UpdateScreenSize() {
    // A frame's bitmap size is used when it has one, else its item's size, and the result is
    // capped at 0xFFFF: a 100 by 50 frame at (10, 20) makes at least 110 by 70.
    int W = 0, H = 0;
    for (const auto& F : Frames) {
        W = std::max<int>(W, F->Origin.x + (F->FrameBitmap ? F->FrameBitmap->Width() : F->Item->Width));
        H = std::max<int>(H, F->Origin.y + (F->FrameBitmap ? F->FrameBitmap->Height() : F->Item->Height));
    }
    LogicalWidth = static_cast<uint16_t>(std::min(W, 0xFFFF));
    LogicalHeight = static_cast<uint16_t>(std::min(H, 0xFFFF));
}

bool TGIFImage::Empty() const {
    if (Frames.empty()) return true;
    // CurrentFrame -1 checks the first frame. A bitmap object, even an empty one, counts as
    // content.
    const TGIFFrame* F = GetFrame(std::max(CurrentFrame, 0));
    if (!F) return true;
    if (F->FrameBitmap) return false;
    return F->Item->LZWData.Size() == 0;
}

int TGIFImage::Width() const {
    // Unlike Empty, no fallback to the first frame is made, so CurrentFrame -1 gives 0.
    TGIFFrame* F = GetFrame(CurrentFrame);
    return Empty() || !F ? 0 : F->DecodedBitmap()->Width();
}

int TGIFImage::Height() const {
    TGIFFrame* F = GetFrame(CurrentFrame);
    return Empty() || !F ? 0 : F->DecodedBitmap()->Height();
}

void TGIFImage::SetWidth(int) { Fail("Cannot change the Size of a GIF image"); }
void TGIFImage::SetHeight(int) { Fail("Cannot change the Size of a GIF image"); }

bool TGIFImage::GetTransparent() const {
    // Needs both the Transparent flag and at least one frame with a transparent colour.
    if (!Transparent) return false;
    return std::any_of(Frames.begin(), Frames.end(), [](const auto& F) { return F->TransparentColour != clGIFNone; });
}

void TGIFImage::Draw(TCanvas& Canvas, const TRect& R) {
    TGIFFrame* F = GetFrame(CurrentFrame);
    if (F) F->Draw(Canvas, R, GetTransparent());
}

void TGIFImage::Assign(TGIFImage* Source) {
    if (!Source) return Clear();
    if (Source == this) return;
    // GlobalData is shared with the source. Frames share their items, and HasLocalColours is
    // restored afterwards because Assign of a frame from another image sets it.
    GlobalData = Source->GlobalData;
    GIFVersion = Source->GIFVersion;
    BackgroundColour = Source->BackgroundColour;
    LoopCount = Source->LoopCount;
    LoopEnabled = Source->LoopEnabled;
    LogicalWidth = Source->LogicalWidth;
    LogicalHeight = Source->LogicalHeight;
    CurrentFrame = Source->CurrentFrame;
    Frames.clear();
    for (const auto& SF : Source->Frames) {
        auto F = std::make_unique<TGIFFrame>(this);
        F->Item->ColourBits = SF->Item->ColourBits;
        F->Assign(SF.get());
        F->HasLocalColours = SF->HasLocalColours;
        Frames.push_back(std::move(F));
    }
    Changed();
}

void TGIFImage::Assign(TGIFFrame* Source) {
    if (!Source) return Clear();
    // From keeps the source's global data alive across Clear, which replaces this image's
    // GlobalData.
    std::shared_ptr<TGIFData> From = Source->OwnerImage ? Source->OwnerImage->GlobalData : nullptr;
    Clear();
    if (From) {
        GlobalData->ColourTable = From->ColourTable;
        GlobalData->PixelAspect = From->PixelAspect;
        GlobalData->ColourBits = From->ColourBits;
        GlobalData->ColourResolution = From->ColourResolution;
    }
    auto F = std::make_unique<TGIFFrame>(this);
    F->Assign(static_cast<const TGIFFrame*>(Source));
    Frames.push_back(std::move(F));
    CurrentFrame = 0;
    GIFVersion = std::max(GIFVersion, 1);
    UpdateScreenSize();
    Changed();
}

void TGIFImage::Assign(TGraphic* Source) {
    if (!Source) {
        Clear();
        Changed();
        return;
    }
    if (auto* Image = dynamic_cast<TGIFImage*>(Source)) return Assign(Image);
    if (auto* Bmp = dynamic_cast<TBitmap*>(Source)) {
        Clear();
        AppendFrame(Bmp);
        Changed();
        return;
    }
    // Only GIF images and bitmaps can be assigned; any other graphic raises EConvertError.
    throw EConvertError("Cannot assign a graphic of this kind to a GIF image");
}

void TGIFImage::AssignTo(TGraphic* Dest) {
    if (auto* Image = dynamic_cast<TGIFImage*>(Dest)) return Image->Assign(this);
    if (Empty()) return;
    if (CurrentFrame < 0) {
        if (auto* B = dynamic_cast<TBitmap*>(Dest)) B->Assign(*CurrentBitmap());
        return;
    }
    if (TGIFFrame* F = GetFrame(CurrentFrame)) F->AssignTo(Dest);
}

void TGIFImage::LoadFromStream(TStream& Stream) {
    // Reads from the current position to the end of the stream.
    ParseGIF(Stream.Size() - Stream.Position(), Stream, /*DecodeFirst=*/true);
}
void TGIFImage::SaveToStream(TStream& Stream) { WriteGIF(Stream, /*WithCount=*/false); }

void TGIFImage::ReadData(TStream& Stream) {
    int32_t Count = 0;
    // The 4-byte count that WriteData puts first, in host byte order.
    Stream.ReadBuffer(&Count, 4);
    ParseGIF(Count, Stream, /*DecodeFirst=*/true);
}

void TGIFImage::WriteData(TStream& Stream) { WriteGIF(Stream, /*WithCount=*/true); }

void TGIFImage::ReadExtensionRun(TStream& S, uint8_t& Separator, std::vector<std::unique_ptr<TExtension>>& Collected) {
    // Reads extensions for as long as the separator is '!'. Only graphic control and comment
    // extensions are kept for the next frame, and a plain-text block drops those collected before
    // it.
    while (Separator == '!') {
        const int Label = ReadByte(S);
        if (Label < 0) throw EReadError("Stream read error");
        auto E = std::make_unique<TExtension>();
        switch (Label) {
        case 0xF9:
            E->Kind = gifGraphicControl;
            E->Header.resize(6);
            S.ReadBuffer(E->Header.data(), 6);
            break;
        case 0xFE:
            E->Kind = gifComment;
            ReadSubBlocks(S, E->Lines);
            break;
        case 0x01:
            E->Kind = gifPlainText;
            E->Header.resize(13);
            S.ReadBuffer(E->Header.data(), 13);
            ReadSubBlocks(S, E->Lines);
            break;
        case 0xFF:
            E->Kind = gifApplication;
            E->Header.resize(12);
            S.ReadBuffer(E->Header.data(), 12);
            ReadSubBlocks(S, E->Lines);
            break;
        default: Fail(Format("Unrecognized extension block: %.2x", {Label}));
        }
        if (E->Kind == gifPlainText) Collected.clear();
        if (E->Kind == gifApplication && IsLoopBlock(*E)) {
            const std::string First = E->Lines[0];
            LoopEnabled = true;
            // A loop block's count is little-endian and capped at 30000: bytes 0xE8 0x03 give
            // 1000.
            LoopCount = static_cast<uint16_t>(
                std::min(static_cast<uint8_t>(First[1]) | (static_cast<uint8_t>(First[2]) << 8), 30000));
        }
        if (E->Kind == gifGraphicControl || E->Kind == gifComment) Collected.push_back(std::move(E));
        // At the end of the data ';' is substituted, so the caller's loop stops.
        Separator = AtEnd(S) ? ';' : NextSeparator(S);
    }
}

void TGIFImage::ParseGIF(int64_t Count, TStream& Stream, bool DecodeFirst) {
    Clear();
    // A count larger than what remains raises before anything is copied, and a count of zero gives
    // an empty image.
    if (Count < 0 || Count > Stream.Size() - Stream.Position()) throw EReadError("Stream read error");
    TMemoryStream S;
    if (Count > 0) S.CopyFrom(Stream, Count);
    S.SetPosition(0);
    if (Count > 0) {
        char Sig[6];
        S.ReadBuffer(Sig, 6);
        const std::string Head = UpperCase(std::string(Sig, 3)), Ver = UpperCase(std::string(Sig + 3, 3));
        if (Head != "GIF" || (Ver != "87A" && Ver != "89A")) Fail("Unknown GIF version");
        GIFVersion = Ver == "87A" ? 1 : 2;
        LogicalWidth = ReadU16(S);
        LogicalHeight = ReadU16(S);
        uint8_t Desc[3];
        S.ReadBuffer(Desc, 3);
        // Packed byte: 0x80 means a global table, bits 0 to 2 give its size bits and bits 4 to 6
        // the colour resolution. The next byte is the background index and the last one the
        // aspect.
        GlobalData->ColourBits = static_cast<uint8_t>((Desc[0] & 7) + 1);
        GlobalData->ColourResolution = static_cast<uint8_t>(((Desc[0] >> 4) & 7) + 1);
        GlobalData->PixelAspect = Desc[2];
        if (Desc[0] & 0x80) {
            ReadColourTable(S, GlobalData->ColourTable, 1 << GlobalData->ColourBits);
            if (Desc[1] < GlobalData->ColourTable.Count) BackgroundColour = GlobalData->ColourTable.Colour(Desc[1]);
        }
        uint8_t Sep = NextSeparator(S);
        std::vector<std::unique_ptr<TExtension>> Collected;
        while (Sep != 0 && Sep != ';' && !AtEnd(S)) {
            ReadExtensionRun(S, Sep, Collected);
            if (Sep == ',') {
                auto F = std::make_unique<TGIFFrame>(this);
                // A frame without a local table takes the global table's bit count.
                if (GlobalData->ColourTable.Count > 0)
                    F->Item->ColourBits = static_cast<uint8_t>(ExponentOf(GlobalData->ColourTable.Count));
                F->ExtensionList = std::move(Collected);
                Collected.clear();
                F->ReadImage(S);
                Frames.push_back(std::move(F));
                Sep = AtEnd(S) ? ';' : NextSeparator(S);
                // Any other byte after a frame becomes separator 0 and ends the loop.
                if (Sep != '!' && Sep != ',' && Sep != ';') Sep = 0;
            } else if (GlobalData->CommentLines.Count() == 0 && !Collected.empty()) {
                bool First = true;
                for (const auto& E : Collected) {
                    if (E->Kind != gifComment) continue;
                    if (!First) GlobalData->CommentLines.Add("\r\n\r\n");
                    GlobalData->CommentLines.AddStrings(E->Lines);
                    First = false;
                }
                Collected.clear();
            } else if (Sep != 0 && Sep != ';') {
                throw EReadError("Stream read error");
            }
        }
    }
    if (!Frames.empty()) {
        CurrentFrame = 0;
        if (DecodeFirst) {
            // If decoding the first frame raises, that frame is removed before the error is passed
            // on, so a broken image keeps none of it.
            rtl::TScopeExit Undo([&] {
                Frames.erase(Frames.begin());
                CurrentFrame = Frames.empty() ? -1 : 0;
            });
            Frames[0]->DecodedBitmap();
            Undo.Dismiss();
        }
    }
    Changed();
}

void TGIFImage::WriteGIF(TStream& Stream, bool WithCount) {
    if (Frames.empty()) Fail("No GIF Data to write");
    for (auto& F : Frames)
        if (F->Item->LZWData.Size() == 0) F->EncodeBitmap();
    for (auto& F : Frames) F->SyncGraphicControl();
    if (GlobalData->CommentLines.Count() > 0) GIFVersion = 2;

    // The file is built in memory first, so its length is known before the optional count prefix
    // is written.
    TMemoryStream Out;
    Out.WriteBuffer(GIFVersion == 2 ? "GIF89a" : "GIF87a", 6);
    UpdateScreenSize();
    WriteU16(Out, LogicalWidth);
    WriteU16(Out, LogicalHeight);
    const TGIFColourTable& Global = GlobalData->ColourTable;
    int GlobalBits = 0;
    if (Global.Count > 0) {
        // With 16 colours and ColourBits 4, C is 4 and the flags byte is 0x80 + 48 + 3 = 0xB3. A
        // missing background colour writes index 0.
        GlobalBits = std::max<int>(GlobalData->ColourBits, BitsFor(Global.Count));
        const int C = BitsFor(Global.Count);
        WriteU8(Out, static_cast<uint8_t>(0x80 + 16 * (C - 1) + (GlobalBits - 1)));
        const int Bg = BackgroundColour == clGIFNone ? -1 : Global.IndexOf(BackgroundColour);
        WriteU8(Out, static_cast<uint8_t>(Bg < 0 ? 0 : Bg));
    } else {
        WriteU8(Out, 0);
        WriteU8(Out, 0);
    }
    WriteU8(Out, GlobalData->PixelAspect);
    if (Global.Count > 0) WriteColourTable(Out, Global, GlobalBits);
    // The loop block is written only when looping is on and there is more than one frame, with
    // LoopCount and a zero terminator after it.
    if (LoopEnabled && Frames.size() > 1) {
        Out.WriteBuffer("!\xFF\x0BNETSCAPE2.0\x03\x01", 16);
        WriteU16(Out, LoopCount);
        WriteU8(Out, 0);
    }
    for (auto& F : Frames) {
        for (const auto& E : F->ExtensionList) {
            // Label and header size are chosen by Kind & 3, and headers are padded or cut to that
            // size. Every kind except graphic control writes its non-empty lines as sub-blocks.
            static constexpr uint8_t Labels[] = {0xF9, 0x01, 0xFF, 0xFE};
            static constexpr size_t HeaderBytes[] = {6, 13, 12, 0};
            WriteU8(Out, '!');
            WriteU8(Out, Labels[E->Kind & 3]);
            std::vector<uint8_t> H = E->Header;
            H.resize(HeaderBytes[E->Kind & 3], 0);
            if (!H.empty()) Out.WriteBuffer(H.data(), static_cast<int64_t>(H.size()));
            if (E->Kind != gifGraphicControl) {
                TStringList Lines;
                for (int I = 0; I < E->Lines.Count(); ++I)
                    if (!E->Lines[I].empty()) Lines.Add(E->Lines[I]);
                WriteSubBlocks(Out, Lines, /*Cut=*/true);
            }
        }
        WriteU8(Out, ',');
        const TGIFItem& It = *F->Item;
        WriteU16(Out, F->Origin.x);
        WriteU16(Out, F->Origin.y);
        WriteU16(Out, It.Width);
        WriteU16(Out, It.Height);
        uint8_t Flags = 0;
        uint8_t LocalBits = 0;
        // The local table's bits are recomputed from its count and written back into the item.
        if (F->HasLocalColours) {
            LocalBits = BitsFor(It.ColourTable.Count);
            F->Item->ColourBits = LocalBits;
            Flags = static_cast<uint8_t>(0x80 + LocalBits - 1);
        }
        if (F->IsInterlaced) Flags |= 0x40;
        WriteU8(Out, Flags);
        if (F->HasLocalColours) WriteColourTable(Out, It.ColourTable, LocalBits);
        F->Item->LZWData.SetPosition(0);
        // The LZW data goes out as stored, with its code-size byte and terminator.
        Out.CopyFrom(F->Item->LZWData, F->Item->LZWData.Size());
    }
    // The global comment follows the last frame, and its lines are not cut to one block.
    if (GlobalData->CommentLines.Count() > 0) {
        Out.WriteBuffer("!\xFE", 2);
        WriteSubBlocks(Out, GlobalData->CommentLines, /*Cut=*/false);
    }
    WriteU8(Out, ';');
    if (WithCount) {
        // Host byte order, matching ReadData and the clipboard reader.
        const int32_t Count = static_cast<int32_t>(Out.Size());
        Stream.WriteBuffer(&Count, 4);
    }
    Out.SetPosition(0);
    Stream.CopyFrom(Out, Out.Size());
}

UINT CF_GIF = 0;

void TGIFImage::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) {
    // GIF data is preferred: the handle given when Format is CF_GIF, otherwise the clipboard's
    // CF_GIF block. Without one, the data is loaded as a bitmap.
    HANDLE Gif = CF_GIF && Format == CF_GIF ? Data : (CF_GIF ? GetClipboardData(CF_GIF) : nullptr);
    if (!Gif) {
        TBitmap B;
        B.LoadFromClipboardFormat(Format, Data, Palette);
        Assign(&B);
        return;
    }
    const auto* Block = static_cast<const uint8_t*>(WinGlobalLock(static_cast<HGLOBAL>(Gif)));
    const std::size_t Size = WinGlobalSize(static_cast<HGLOBAL>(Gif));
    if (!Block || Size < 4) Fail("GIF encoded data is corrupt");
    int32_t Count;
    std::memcpy(&Count, Block, 4);
    // The count is checked against the block: ParseGIF refuses more than is there.
    TMemoryStream M;
    M.WriteBuffer(Block + 4, static_cast<int64_t>(Size - 4));
    M.SetPosition(0);
    // The first frame is not decoded here; a CF_DIB on the clipboard becomes its bitmap instead.
    ParseGIF(Count, M, /*DecodeFirst=*/false);
    if (Frames.empty()) return;
    CurrentFrame = 0;
    if (HANDLE Dib = GetClipboardData(CF_DIB)) {
        auto B = std::make_unique<TBitmap>();
        B->LoadFromClipboardFormat(CF_DIB, Dib, Palette);
        Frames[0]->FrameBitmap = std::move(B);
    }
    Changed();
}

void TGIFImage::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
    if (Frames.empty()) Fail("No GIF Data to write");
    // The first frame's bitmap is always put out. The GIF block is added only when every frame has
    // LZW data, and it is written with its count prefix.
    TBitmap* First = Frames[0]->DecodedBitmap();
    if (!First) Fail("No GIF Data to write");
    First->SaveToClipboardFormat(Format, Data, Palette);
    for (const auto& F : Frames)
        if (!F->Item || F->Item->LZWData.Size() == 0) return;
    TMemoryStream M;
    WriteGIF(M, /*WithCount=*/true);
    HGLOBAL Block = WinGlobalAlloc(static_cast<std::size_t>(M.Size()));
    if (!Block) return;
    std::memcpy(WinGlobalLock(Block), M.Memory(), static_cast<std::size_t>(M.Size()));
    // Without an open clipboard the block stays ours.
    if (!SetClipboardData(CF_GIF, Block)) WinGlobalFree(Block);
}

void RegisterAgGIF() {
    TPicture::RegisterFileFormat("gif", "CompuServe GIF Image", [] { return std::unique_ptr<TGraphic>(new TGIFImage); });
    // The clipboard format is registered only while CF_GIF is still 0.
    if (!CF_GIF) CF_GIF = RegisterClipboardFormatA("GIF Image");
    TPicture::RegisterClipboardFormat(CF_GIF, [] { return std::unique_ptr<TGraphic>(new TGIFImage); });
}
