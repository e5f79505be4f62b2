/*
 * Turns a bitmap into a BMP stream of a requested 1, 4 or 8 bit pixel format, reducing 24-bit
 * colour to an 8-bit palette by one of several methods. BitmapToPixelFormatStream either saves the
 * bitmap unchanged or reads it through GetDIBits with ReadDIB and then writes headers, colour
 * table and pixels with WriteBMP. Below 8 bits, GDI does the conversion; for 8 bits the pixels are
 * read at 24 bits and ReduceTo8Bit converts them. ReduceTo8Bit fills a 256-entry palette and,
 * through MapPixels, rewrites the 24-bit buffer in place as 8-bit indices. Its methods are
 * popularity counting, median cut on a 4-bit-per-channel grid, two fixed colour cubes, per-channel
 * ramps and grey levels. Its result becomes the header's colour count.
 */
#include "controls/extra/ag_graph.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "controls/extra/ag_drawhelpers.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_scope.h"
#include "platform/rtl/sysutils.h"

namespace {

// Uses the same row padding as DIB rows: a multiple of 4 bytes.
int64_t RowBytes(int Width, int Bits) { return ((static_cast<int64_t>(Width) * Bits + 31) / 32) * 4; }

// Walks the 24-bit pixels in memory order and writes each pixel's index in
// place: the index of pixel x lands at or before the first byte of pixel x.
template <typename F>
void MapPixels(uint8_t* Bits, int Width, int Height, F IndexOf) {
    // Each output row starts at or before its input row, and output pixels take 1 byte against 3.
    // Rows go in increasing order, so each write lands only on bytes already read. IndexOf
    // receives the colour and its position in memory order.
    const int64_t In = RowBytes(Width, 24), Out = RowBytes(Width, 8);
    for (int Y = 0; Y < Height; ++Y) {
        const uint8_t* Src = Bits + Y * In;
        uint8_t* Dst = Bits + Y * Out;
        for (int X = 0; X < Width; ++X) {
            const uint8_t B = Src[3 * X], G = Src[3 * X + 1], R = Src[3 * X + 2];
            Dst[X] = IndexOf(R, G, B, X, Y);
        }
        // Row padding of the result is zero.
        for (int64_t P = Width; P < Out; ++P) Dst[P] = 0;
    }
}

// Entries from From up to 255 become mid grey, so unused palette slots hold a defined colour.
void FillGrey(RGBQUAD* Palette, int From) {
    for (int I = From; I < 256; ++I) Palette[I] = RGBQUAD{128, 128, 128, 0};
}

// ---- Popularity ----------------------------------------------------------------

constexpr int kMaxColours = 2049;
// 5191 slots for at most 2049 colours keeps the table under 40 percent full, so a probe always
// ends.
constexpr int kGraphHashSlots = 5191;

// A counted colour and its pixel count. Index is its palette entry, or -1 until MakePalette
// assigns one.
struct TPopColour {
    uint8_t B, G, R;
    int Index;
    uint32_t Count;
};

// The 256 most frequent colours, after low bits are dropped, become the palette, and the remaining
// colours map to the nearest of them. Count must run before MakePalette, and IndexOf uses the same
// masks as both.
class TPopularity {
public:
    // Counts the colours, dropping low bits until at most 2049 distinct remain.
    void Count(const uint8_t* Bits, int Width, int Height) {
        const int64_t In = RowBytes(Width, 24);
        // Each round counts from scratch. When a colour finds no room, the masks lose another bit
        // and the count restarts; with all masks at 0 every pixel is one colour, so the loop ends.
        for (;;) {
            Reset();
            bool Fits = true;
            for (int Y = 0; Y < Height && Fits; ++Y) {
                const uint8_t* Row = Bits + Y * In;
                for (int X = 0; X < Width; ++X) {
                    int Slot = Find(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]);
                    if (Slot < 0) {
                        Fits = false;
                        break;
                    }
                    ++Colours[Hash[Slot]].Count;
                }
            }
            if (Fits) return;
            DropBit();
        }
    }

    // Up to 256 times, takes the most counted colour not yet placed, with ties going to the colour
    // counted first. Slots past the colour count turn grey.
    void MakePalette(RGBQUAD* Palette) {
        const int N = static_cast<int>(Colours.size());
        int I = 0;
        for (; I < 256 && I < N; ++I) {
            int Best = -1;
            for (int C = 0; C < N; ++C)
                if (Colours[C].Index < 0 && (Best < 0 || Colours[C].Count > Colours[Best].Count)) Best = C;
            TPopColour& P = Colours[Best];
            Palette[I] = RGBQUAD{P.B, P.G, P.R, 0};
            P.Index = I;
            P.Count = 0;
        }
        FillGrey(Palette, I);
        // Colours left over map to the nearest entry by squared RGB distance, the earlier entry on
        // ties. For example, (10,10,10) against (0,0,0) and (20,20,20) is 300 from each, so it
        // takes the first.
        const int Used = I;
        for (TPopColour& C : Colours) {
            if (C.Index >= 0) continue;
            int Best = 0;
            int BestDist = -1;
            for (int E = 0; E < Used; ++E) {
                int DR = C.R - Palette[E].rgbRed, DG = C.G - Palette[E].rgbGreen, DB = C.B - Palette[E].rgbBlue;
                int D = DR * DR + DG * DG + DB * DB;
                if (BestDist < 0 || D < BestDist) {
                    BestDist = D;
                    Best = E;
                }
            }
            C.Index = Best;
        }
    }

    // The masks are applied again, so every counted pixel finds its own entry.
    uint8_t IndexOf(uint8_t R, uint8_t G, uint8_t B) {
        int Slot = Find(R, G, B);
        return static_cast<uint8_t>(Slot >= 0 ? Colours[Hash[Slot]].Index : 0);
    }

    uint8_t RMask = 255, GMask = 255, BMask = 255;

private:
    void Reset() {
        Colours.clear();
        Hash.fill(0xFFFF);
    }

    // The slot of the masked colour, added when new; -1 when the table is full.
    int Find(uint8_t R, uint8_t G, uint8_t B) {
        R &= RMask;
        G &= GMask;
        B &= BMask;
        int Slot = static_cast<int>(((R + G) * (B + G) * (R + B)) % kGraphHashSlots);
        while (Hash[Slot] != 0xFFFF) {
            const TPopColour& C = Colours[Hash[Slot]];
            if (C.R == R && C.G == G && C.B == B) return Slot;
            Slot = Slot + 1 == kGraphHashSlots ? 0 : Slot + 1;
        }
        if (static_cast<int>(Colours.size()) == kMaxColours) return -1;
        Hash[Slot] = static_cast<uint16_t>(Colours.size());
        Colours.push_back(TPopColour{B, G, R, -1, 0});
        return Slot;
    }

    // Blue, red, green, blue, ...: one low bit at a time.
    void DropBit() {
        // Starting from all 255, blue becomes 254, then red, then green, then blue 252. Shifting
        // left drops a mask's lowest kept bit.
        uint8_t& M = RMask < GMask ? GMask : BMask < RMask ? RMask : BMask;
        M = static_cast<uint8_t>(M << 1);
    }

    std::vector<TPopColour> Colours;
    std::array<uint16_t, kGraphHashSlots> Hash{};
};

// ---- Median cut ------------------------------------------------------------------

struct TCutNode {
    // One cell of a 16×16×16 grid built from the top 4 bits of each channel. Box is the box it
    // ends in, and Count is its number of pixels.
    uint8_t C[3];  // red4, green4, blue4
    int Box = 0;
    uint32_t Count = 0;
};

// A box spans Lower to Lower+Extent on each channel, in 0..255 units. Pixels is the sum of its
// cells' counts.
struct TCutBox {
    uint8_t Lower[3] = {0, 0, 0};
    uint8_t Extent[3] = {255, 255, 255};
    uint32_t Pixels = 0;
    std::vector<int> Nodes;  // colour nodes in list order
};

// (200,100,50) gives 12*256 + 6*16 + 3 = 3171.
int NodeOf(uint8_t R, uint8_t G, uint8_t B) { return (R >> 4) * 256 + (G >> 4) * 16 + (B >> 4); }

// Sorts A[Lo..Hi] by channel Ch of each cell: quicksort around the middle element, switching to
// insertion sort below 8 entries.
void SortNodes(std::vector<int>& A, int Lo, int Hi, const std::vector<TCutNode>& Nodes, int Ch) {
    auto Key = [&](int N) { return Nodes[N].C[Ch]; };
    if (Hi - Lo + 1 < 8) {
        // Each colour moves before every earlier colour of equal or larger value.
        for (int I = Lo + 1; I <= Hi; ++I) {
            int V = A[I], J = I;
            while (J > Lo && Key(A[J - 1]) >= Key(V)) {
                A[J] = A[J - 1];
                --J;
            }
            A[J] = V;
        }
        return;
    }
    const uint8_t Pivot = Key(A[(Lo + Hi) / 2]);
    int I = Lo, J = Hi;
    while (I <= J) {
        while (Key(A[I]) < Pivot) ++I;
        while (Key(A[J]) > Pivot) --J;
        if (I <= J) std::swap(A[I++], A[J--]);
    }
    if (Lo < J) SortNodes(A, Lo, J, Nodes, Ch);
    if (I < Hi) SortNodes(A, I, Hi, Nodes, Ch);
}

// Counts colours on the 4-bit grid, then repeatedly splits the widest box at its pixel median
// until there are 256 boxes or no box can be split. Each box becomes one palette entry, and the
// box count is returned.
uint32_t MedianCut(uint8_t* Bits, int Width, int Height, RGBQUAD* Palette) {
    std::vector<TCutNode> Nodes(4096);
    for (int N = 0; N < 4096; ++N) Nodes[N].C[0] = static_cast<uint8_t>(N >> 8), Nodes[N].C[1] = (N >> 4) & 15,
                                    Nodes[N].C[2] = N & 15;
    const int64_t In = RowBytes(Width, 24);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const uint8_t* P = Bits + Y * In + 3 * X;
            ++Nodes[NodeOf(P[2], P[1], P[0])].Count;
        }
    std::vector<TCutBox> Boxes(1);
    Boxes[0].Pixels = static_cast<uint32_t>(static_cast<int64_t>(Width) * Height);
    for (int N = 0; N < 4096; ++N)
        if (Nodes[N].Count) Boxes[0].Nodes.push_back(N);

    // The widest extent among boxes with at least 2 cells wins. On ties the earliest box wins,
    // then the earliest channel in red, green, blue order.
    while (Boxes.size() < 256) {
        int Box = -1, Ch = 0, Largest = -1;
        for (size_t B = 0; B < Boxes.size(); ++B) {
            if (Boxes[B].Nodes.size() < 2) continue;
            for (int C = 0; C < 3; ++C)
                if (Boxes[B].Extent[C] > Largest) {
                    Largest = Boxes[B].Extent[C];
                    Box = static_cast<int>(B);
                    Ch = C;
                }
        }
        if (Box < 0) break;
        TCutBox& Old = Boxes[Box];
        SortNodes(Old.Nodes, 0, static_cast<int>(Old.Nodes.size()) - 1, Nodes, Ch);
        // The old box keeps K cells from the low end: as many as fit within half its pixels, at
        // least one, and leaving at least one for the new box. With counts 5, 3, 4, 8 of 20, 5+3
        // fits within 10 but adding 4 does not, so 2 cells stay.
        const uint32_t Half = Old.Pixels / 2;
        size_t K = 1;
        uint32_t Sum = Nodes[Old.Nodes[0]].Count;
        while (K + 1 < Old.Nodes.size() && Sum + Nodes[Old.Nodes[K]].Count <= Half) Sum += Nodes[Old.Nodes[K++]].Count;
        TCutBox New;
        std::copy(std::begin(Old.Lower), std::end(Old.Lower), New.Lower);
        std::copy(std::begin(Old.Extent), std::end(Old.Extent), New.Extent);
        New.Nodes.assign(Old.Nodes.begin() + static_cast<std::ptrdiff_t>(K), Old.Nodes.end());
        New.Pixels = Old.Pixels - Sum;
        // The new box's range runs from its first cell's low edge to the old box's upper end. The
        // old box's range now ends at its last kept cell's low edge.
        const uint8_t UpperEnd = static_cast<uint8_t>(Old.Lower[Ch] + Old.Extent[Ch]);
        New.Lower[Ch] = static_cast<uint8_t>(16 * Nodes[New.Nodes.front()].C[Ch]);
        New.Extent[Ch] = static_cast<uint8_t>(UpperEnd - New.Lower[Ch]);
        Old.Extent[Ch] = static_cast<uint8_t>(16 * Nodes[Old.Nodes[K - 1]].C[Ch] - Old.Lower[Ch]);
        Old.Nodes.resize(K);
        Old.Pixels = Sum;
        // New is pushed last, since pushing can move Boxes and Old refers into it.
        Boxes.push_back(std::move(New));
    }

    // Entries past the box count stay black.
    std::memset(Palette, 0, 256 * sizeof(RGBQUAD));
    for (size_t B = 0; B < Boxes.size(); ++B) {
        const TCutBox& Box = Boxes[B];
        if (Box.Nodes.empty()) continue;
        int Sum[3] = {0, 0, 0};
        for (int N : Box.Nodes) {
            // An entry is the plain mean of its cells' top values (16*c+15), not weighted by pixel
            // counts. Cells 0 and 1 on red give (15+31)/2 = 23.
            for (int C = 0; C < 3; ++C) Sum[C] += Nodes[N].C[C] * 16 + 15;
            Nodes[N].Box = static_cast<int>(B);
        }
        const int Count = static_cast<int>(Box.Nodes.size());
        int V[3];
        for (int C = 0; C < 3; ++C) V[C] = Sum[C] / Count;
        // Near-black means are snapped to pure black.
        if (V[0] <= 16 && V[1] <= 16 && V[2] <= 16) V[0] = V[1] = V[2] = 0;
        Palette[B] = RGBQUAD{static_cast<uint8_t>(V[2]), static_cast<uint8_t>(V[1]), static_cast<uint8_t>(V[0]), 0};
    }
    // Every pixel's cell has a nonzero count, so it lies in some box and takes that box's entry.
    MapPixels(Bits, Width, Height, [&](uint8_t R, uint8_t G, uint8_t B, int, int) {
        return static_cast<uint8_t>(Nodes[NodeOf(R, G, B)].Box);
    });
    return static_cast<uint32_t>(Boxes.size());
}

// ---- Level tables ----------------------------------------------------------------

struct TLevelSet {
    int Count;
    std::array<uint8_t, 8> Values;
};
// Levels spaced evenly from 0 to 255, in sets of 4, 6, 7 and 8 steps.
constexpr TLevelSet kLevelSets[] = {
    {4, {0, 85, 170, 255}},
    {6, {0, 51, 102, 153, 204, 255}},
    {7, {0, 43, 85, 128, 170, 213, 255}},
    {8, {0, 36, 73, 109, 146, 182, 219, 255}},
};

// A count with no matching set falls back to the 4-level set.
const TLevelSet& LevelSet(int Levels) {
    for (const TLevelSet& S : kLevelSets)
        if (S.Count == Levels) return S;
    return kLevelSets[0];
}

}  // namespace

// Returns the index of the level nearest Value, not the level itself; the lower index wins on
// ties, and an unknown count gives 0. With 6 levels and 128, 153 is 25 away and 102 is 26, so the
// result is 3.
uint8_t NearestLevel(int Levels, uint8_t Value) {
    // Made once: one table per level set, for every byte value.
    static const auto Tables = [] {
        std::array<std::array<uint8_t, 256>, 4> T{};
        for (int S = 0; S < 4; ++S)
            for (int V = 0; V < 256; ++V) {
                int Best = 0;
                for (int L = 1; L < kLevelSets[S].Count; ++L)
                    if (std::abs(V - kLevelSets[S].Values[L]) < std::abs(V - kLevelSets[S].Values[Best])) Best = L;
                T[S][V] = static_cast<uint8_t>(Best);
            }
        return T;
    }();
    for (int S = 0; S < 4; ++S)
        if (kLevelSets[S].Count == Levels) return Tables[S][Value];
    return 0;
}

// Turns the 24-bit pixels in Bits into 8-bit indices in place and fills all 256 palette entries.
// Returns the number of entries used, or 0, for the header's colour count.
uint32_t ReduceTo8Bit(uint8_t* Bits, int Width, int Height, TColorReduction Method, RGBQUAD* Palette) {
    switch (Method) {
    case crPopularity: {
        TPopularity Pop;
        Pop.Count(Bits, Width, Height);
        Pop.MakePalette(Palette);
        MapPixels(Bits, Width, Height, [&](uint8_t R, uint8_t G, uint8_t B, int, int) { return Pop.IndexOf(R, G, B); });
        return 0;
    }
    case crMedianCut: return MedianCut(Bits, Width, Height, Palette);
    // 7 red by 8 green by 4 blue levels make 224 entries, indexed red*32 + green*4 + blue.
    // (128,255,0) gives 3*32 + 7*4 + 0 = 124.
    case crFixed784: {
        const TLevelSet &R7 = LevelSet(7), &G8 = LevelSet(8), &B4 = LevelSet(4);
        for (int I = 0; I < 224; ++I)
            Palette[I] = RGBQUAD{B4.Values[I % 4], G8.Values[(I / 4) % 8], R7.Values[I / 32], 0};
        FillGrey(Palette, 224);
        MapPixels(Bits, Width, Height, [](uint8_t R, uint8_t G, uint8_t B, int, int) {
            return static_cast<uint8_t>(NearestLevel(7, R) * 32 + NearestLevel(8, G) * 4 + NearestLevel(4, B));
        });
        return 224;
    }
    // 6 levels per channel, indexed red*36 + green*6 + blue, the same order the palette loop
    // fills.
    case crFixed666: {
        const TLevelSet& L6 = LevelSet(6);
        for (int I = 0; I < 216; ++I) Palette[I] = RGBQUAD{L6.Values[I % 6], L6.Values[(I / 6) % 6], L6.Values[I / 36], 0};
        FillGrey(Palette, 216);
        MapPixels(Bits, Width, Height, [](uint8_t R, uint8_t G, uint8_t B, int, int) {
            return static_cast<uint8_t>(NearestLevel(6, R) * 36 + NearestLevel(6, G) * 6 + NearestLevel(6, B));
        });
        return 216;
    }
    // Entries 0 to 191 hold 64-step ramps of red, green and blue, and the rest stay black. Each
    // pixel keeps the top 6 bits of one channel, chosen by (X+Y)%3 so that neighbours alternate: G
    // 200 at X 1, Y 0 gives 64+50 = 114.
    case crChannelRamps: {
        std::memset(Palette, 0, 256 * sizeof(RGBQUAD));
        for (int I = 0; I < 64; ++I) {
            const uint8_t V = static_cast<uint8_t>(I * 4);
            Palette[I].rgbRed = V;
            Palette[64 + I].rgbGreen = V;
            Palette[128 + I].rgbBlue = V;
        }
        MapPixels(Bits, Width, Height, [](uint8_t R, uint8_t G, uint8_t B, int X, int Y) {
            switch ((X + Y) % 3) {
            case 0: return static_cast<uint8_t>(R >> 2);
            case 1: return static_cast<uint8_t>(64 + (G >> 2));
            default: return static_cast<uint8_t>(128 + (B >> 2));
            }
        });
        return 0;
    }
    // Luminance weights sum to 256, so white stays 255. Any method not listed above also lands
    // here.
    case crGreyLevels:
    default:
        for (int I = 0; I < 256; ++I)
            Palette[I] = RGBQUAD{static_cast<uint8_t>(I), static_cast<uint8_t>(I), static_cast<uint8_t>(I), 0};
        MapPixels(Bits, Width, Height, [](uint8_t R, uint8_t G, uint8_t B, int, int) {
            return static_cast<uint8_t>((77 * R + 150 * G + 29 * B) >> 8);
        });
        return 0;
    }
}

namespace {

// Formats with no conversion here give 0.
int BitsOf(TPixelFormat F) {
    switch (F) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf24bit: return 24;
    default: return 0;
    }
}

// Reads the bitmap's pixels as a DIB of Bits bits per pixel, with its table.
std::vector<uint8_t> ReadDIB(TBitmap& Bitmap, int Bits, BITMAPINFOHEADER& Header, std::vector<RGBQUAD>& Table) {
    // Leaves room for the header and a full 256-entry table. GetDIBits converts the bitmap to the
    // requested depth, filling the table, and a positive height asks for bottom-up rows. Throws
    // unless every line is read.
    std::vector<uint8_t> Info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* BI = reinterpret_cast<BITMAPINFO*>(Info.data());
    BI->bmiHeader = BITMAPINFOHEADER{};
    BI->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    BI->bmiHeader.biWidth = Bitmap.Width();
    BI->bmiHeader.biHeight = Bitmap.Height();
    BI->bmiHeader.biPlanes = 1;
    BI->bmiHeader.biBitCount = static_cast<WORD>(Bits);
    BI->bmiHeader.biCompression = BI_RGB;
    std::vector<uint8_t> Pixels(static_cast<size_t>(RowBytes(Bitmap.Width(), Bits) * Bitmap.Height()));
    const gdi::TMemoryDC Dc(/*Like=*/nullptr);
    const int Lines =
        GetDIBits(Dc.Get(), Bitmap.Handle(), 0, static_cast<UINT>(Bitmap.Height()), Pixels.data(), BI, DIB_RGB_COLORS);
    if (Lines != Bitmap.Height()) throw EInvalidGraphic("Bitmap image is not valid");
    Header = BI->bmiHeader;
    Header.biHeight = std::abs(Header.biHeight);
    // Only depths of 8 bits or less carry a table, with 2^Bits entries.
    if (Bits <= 8) Table.assign(BI->bmiColors, BI->bmiColors + (size_t(1) << Bits));
    return Pixels;
}

// Writes the file header, info header, table and pixels in that order. Header is a copy, so the
// caller's header is not changed.
void WriteBMP(TMemoryStream& Out, BITMAPINFOHEADER Header, const std::vector<RGBQUAD>& Table, const uint8_t* Pixels,
              size_t PixelBytes) {
    const uint32_t Headers = 14 + sizeof(BITMAPINFOHEADER) + static_cast<uint32_t>(Table.size() * sizeof(RGBQUAD));
    BITMAPFILEHEADER File{};
    File.bfType = 0x4D42;
    File.bfSize = Headers;  // headers and palette only, as the reader of this data expects
    File.bfOffBits = Headers;
    Header.biSize = sizeof(BITMAPINFOHEADER);
    Header.biSizeImage = static_cast<DWORD>(PixelBytes);
    Out.WriteBuffer(&File, sizeof File);
    Out.WriteBuffer(&Header, sizeof Header);
    if (!Table.empty()) Out.WriteBuffer(Table.data(), static_cast<int64_t>(Table.size() * sizeof(RGBQUAD)));
    Out.WriteBuffer(Pixels, static_cast<int64_t>(PixelBytes));
}

}  // namespace

// Returns a BMP stream positioned at 0. A bitmap already in Format is saved unchanged, unless grey
// levels were asked for, which always reduce. 1-bit and 4-bit results come straight from
// GetDIBits; 8-bit results are reduced from 24 bits by Method.
std::unique_ptr<TMemoryStream> BitmapToPixelFormatStream(TBitmap& Bitmap, TPixelFormat Format,
                                                         TColorReduction Method) {
    if (!Bitmap.Handle()) throw EInvalidGraphic("Bitmap image is not valid");
    auto Out = std::make_unique<TMemoryStream>();
    if (Bitmap.PixelFormat() == Format && Method != crGreyLevels) {
        Bitmap.SaveToStream(*Out);
        Out->SetPosition(0);
        return Out;
    }
    const int Bits = BitsOf(Format);
    // A 24-bit request from another format has no defined conversion.
    if (Bits == 0 || Bits == 24) ShowNotImplemented();
    BITMAPINFOHEADER Header{};
    std::vector<RGBQUAD> Table;
    if (Bits < 8) {
        std::vector<uint8_t> Pixels = ReadDIB(Bitmap, Bits, Header, Table);
        WriteBMP(*Out, Header, Table, Pixels.data(), Pixels.size());
    } else {
        // The buffer is read at 24 bits and the indices are written into its front, so only 8-bit
        // rows' worth of it is written out.
        std::vector<uint8_t> Pixels = ReadDIB(Bitmap, 24, Header, Table);
        Table.assign(256, RGBQUAD{});
        // ReduceTo8Bit's result becomes biClrUsed.
        Header.biClrUsed = ReduceTo8Bit(Pixels.data(), Bitmap.Width(), Bitmap.Height(), Method, Table.data());
        Header.biBitCount = 8;
        WriteBMP(*Out, Header, Table, Pixels.data(), static_cast<size_t>(RowBytes(Bitmap.Width(), 8) * Bitmap.Height()));
    }
    Out->SetPosition(0);
    return Out;
}
