/*
 * Decodes and encodes GIF LZW image data, moving it between a stream and a bottom-up DIB pixel
 * buffer of 1, 4 or 8 bits per pixel. For decoding, TCodeReader takes variable-width codes out of
 * length-prefixed sub-blocks. DecodeLZW rebuilds each string from prefix and suffix tables on a
 * reversed stack, and TPixelWriter places the pixels row by row, in interlace order through
 * NextInterlacedRow when asked. Encoding works the other way: PixelAt reads the rows, strings are
 * matched in a hashed node table, and TCodeWriter packs the codes into 255-byte blocks. Both
 * directions report changing percentages through TProgressReporter; on an Exception they report an
 * end at 0 with its message and rethrow.
 */
#include "controls/extra/ag_giflzw.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "platform/classlib/graphics.h"
#include "platform/rtl/sysutils.h"

namespace {

// Codes are at most 12 bits wide, so the string table has 4096 entries and no decoded string is
// longer than that.
constexpr int kTableSize = 4096;
constexpr int kStackLimit = 4096;
// The encoder's open-addressed hash holds at most 4096 nodes in 17777 slots, under a quarter full,
// so a probe always reaches an empty slot.
constexpr int kHashSlots = 17777;
// A sub-block holds at most 255 bytes, since its length prefix is a single byte.
constexpr int kBlockBytes = 255;

// A running percentage is reported when it changes, not per code or row: each report redraws, the values are the same.
class TProgressReporter {
public:
    // Keeps a reference to the callback, so the callback must outlive the reporter; a callback
    // that tests false makes every report do nothing.
    explicit TProgressReporter(const TGIFProgress& P) : FProgress(P) {}
    void Start() {
        if (FProgress) FProgress(psStarting, 0, {});
    }
    // Done 333 of Total 1000 rounds to 33, and a later 334 also gives 33 and is not reported. A
    // Total of zero or less reports nothing.
    void Running(int64_t Done, int64_t Total) {
        if (!FProgress || Total <= 0) return;
        int Percent = static_cast<int>(Round(static_cast<double>(Done) * 100.0 / static_cast<double>(Total)));
        Percent = std::clamp(Percent, 0, 100);
        if (Percent == FLast) return;
        FLast = Percent;
        FProgress(psRunning, static_cast<uint8_t>(Percent), {});
    }
    void End(uint8_t Percent, const std::string& Msg) {
        if (FProgress) FProgress(psEnding, Percent, Msg);
    }

private:
    const TGIFProgress& FProgress;
    // Starts at -1 so that the first running report always goes out, even at 0 percent.
    int FLast = -1;
};

// Codes come least significant bit first out of length-prefixed sub-blocks.
// Reading stops at the end of the data the stream holds, never past it.
class TCodeReader {
public:
    // At most Size-1 leftover bits plus 8 new ones are held, 19 with 12-bit codes, so the 32-bit
    // buffer never overflows.
    explicit TCodeReader(TStream& S) : FSource(S) {}

    // Each new byte goes above the bits already held, then the low Size bits are taken. With Size
    // 3 and the byte 0xB5, the first code is 5, the next is 6, and 2 bits remain. Returns false
    // when the data ends before a whole code; the partial bits stay in the buffer.
    bool Read(int Size, int& Code) {
        while (FCount < Size) {
            int B = NextByte();
            if (B < 0) return false;
            FBits |= static_cast<uint32_t>(B) << FCount;
            FCount += 8;
        }
        Code = static_cast<int>(FBits & ((1u << Size) - 1));
        FBits >>= Size;
        FCount -= Size;
        return true;
    }

private:
    // Reads a new length byte whenever the current block is used up, and a zero-length block
    // simply leads on to the next length byte. Once a length byte is missing, or a block reads
    // short and its bytes are used, it returns -1 every time.
    int NextByte() {
        while (FPos == FLen) {
            if (FEnded) return -1;
            uint8_t L = 0;
            if (FSource.Read(&L, 1) != 1) {
                FEnded = true;
                return -1;
            }
            FLen = static_cast<int>(FSource.Read(FBlock.data(), L));
            FPos = 0;
            if (FLen < L) FEnded = true;  // the block ran past the data: use what is there
        }
        return FBlock[FPos++];
    }

    TStream& FSource;
    std::array<uint8_t, kBlockBytes> FBlock{};
    int FPos = 0, FLen = 0;
    bool FEnded = false;
    uint32_t FBits = 0;
    int FCount = 0;
};

// Lays decoded pixels into a bottom-up DIB, so GIF row 0 lands in the last row in memory; 1-bit
// and 4-bit pixels are packed high bits first. An image with no width or height starts out Done,
// and nothing is written.
class TPixelWriter {
public:
    TPixelWriter(const TGIFLZWTarget& T, bool Interlaced, uint8_t* Pixels)
        : FTarget(T), FInterlaced(Interlaced), FPixels(Pixels), FRowBytes(DIBRowBytes(T.Width, T.BitsPerPixel)) {
        FDone = T.Width <= 0 || T.Height <= 0;
    }
    bool Done() const { return FDone; }

    void Put(int Pixel) {
        if (FDone) return;
        uint8_t* Row = FPixels + static_cast<int64_t>(FTarget.Height - 1 - FRow) * FRowBytes;
        switch (FTarget.BitsPerPixel) {
        case 1: {
            // The first pixel of a byte assigns the whole byte, clearing whatever the buffer held
            // there, and later pixels OR in. A pixel of value 1 at X 10 sets bit 5 of byte 1.
            uint8_t Bit = static_cast<uint8_t>((Pixel & 1) << (7 - FX % 8));
            if (FX % 8 == 0)
                Row[FX / 8] = Bit;
            else
                Row[FX / 8] |= Bit;
            break;
        }
        case 4:
            // An even X goes to the high nibble and overwrites the byte; an odd X fills the low
            // nibble.
            if (FX % 2 == 0)
                Row[FX / 2] = static_cast<uint8_t>((Pixel & 0xF) << 4);
            else
                Row[FX / 2] |= static_cast<uint8_t>(Pixel & 0xF);
            break;
        default:
            Row[FX] = static_cast<uint8_t>(Pixel);
        }
        if (++FX < FTarget.Width) return;
        FX = 0;
        // After the last pixel of a row, the next row follows in interlace order when Interlaced
        // is set. Running past the last row marks the image done, and Put then ignores any further
        // pixels.
        FRow = FInterlaced ? NextInterlacedRow(FRow, FTarget.Height, FPass) : FRow + 1;
        if (FRow >= FTarget.Height) FDone = true;
    }

private:
    const TGIFLZWTarget& FTarget;
    bool FInterlaced;
    uint8_t* FPixels;
    int64_t FRowBytes;
    int FX = 0, FRow = 0, FPass = 0;
    bool FDone = false;
};

[[noreturn]] void RaiseCorrupt() { throw EInvalidGraphicOperation("GIF encoded data is corrupt"); }

// Packs codes least significant bit first into 255-byte sub-blocks, and writes each block with its
// length byte as soon as it fills.
class TCodeWriter {
public:
    explicit TCodeWriter(TStream& T) : FTarget(T) {}

    void Write(int Code, int Size) {
        FBits |= static_cast<uint32_t>(Code) << FCount;
        FCount += Size;
        while (FCount >= 8) {
            FBlock[FLen++] = static_cast<uint8_t>(FBits);
            FBits >>= 8;
            FCount -= 8;
            if (FLen == kBlockBytes) WriteBlock();
        }
    }

    // Pads the last partial byte with zero bits, writes the remaining short block, then writes the
    // zero-length block that ends the data. It must be called once after the last code, or the
    // tail is lost.
    void Flush() {
        if (FCount > 0) {
            FBlock[FLen++] = static_cast<uint8_t>(FBits);
            FBits = 0;
            FCount = 0;
        }
        if (FLen > 0) WriteBlock();
        uint8_t Terminator = 0;
        FTarget.WriteBuffer(&Terminator, 1);
    }

private:
    void WriteBlock() {
        uint8_t L = static_cast<uint8_t>(FLen);
        FTarget.WriteBuffer(&L, 1);
        FTarget.WriteBuffer(FBlock.data(), FLen);
        FLen = 0;
    }

    TStream& FTarget;
    std::array<uint8_t, kBlockBytes> FBlock{};
    int FLen = 0;
    uint32_t FBits = 0;
    int FCount = 0;
};

// Reads a pixel using the same packing TPixelWriter writes: high bits first in 1-bit and 4-bit
// rows.
int PixelAt(const uint8_t* Row, int X, int Bits) {
    switch (Bits) {
    case 1: return (Row[X / 8] >> (7 - X % 8)) & 1;
    case 4: return X % 2 == 0 ? Row[X / 2] >> 4 : Row[X / 2] & 0xF;
    default: return Row[X];
    }
}

}  // namespace

// Rows are padded to a multiple of 4 bytes. For example, Width 10 at 4 bits is 40 bits, rounded up
// to 64, which gives 8 bytes.
int64_t DIBRowBytes(int Width, int BitsPerPixel) {
    return ((static_cast<int64_t>(Width) * BitsPerPixel + 31) / 32) * 4;
}

// Returns the row after Row within the four interlace passes (starts 0, 4, 2, 1; steps 8, 8, 4,
// 2). Pass moves on when a pass runs out, and passes whose start lies past the image are skipped.
// Height marks the end, so Height 5 gives the rows 0, 4, 2, 1, 3.
int NextInterlacedRow(int Row, int Height, int& Pass) {
    static constexpr int Step[4] = {8, 8, 4, 2};
    static constexpr int Start[4] = {0, 4, 2, 1};
    if (Pass < 0 || Pass > 3) return Height;
    if (Row + Step[Pass] < Height) return Row + Step[Pass];
    while (++Pass <= 3)
        if (Start[Pass] < Height) return Start[Pass];
    return Height;
}

// Decodes one image's LZW data into Pixels at Target's size and depth. Returns true when tolerant
// decoding met bad data and false when the data was sound; without Tolerant, bad data throws
// instead. Decoding stops at the end code, after the last pixel, or when the data runs out.
bool DecodeLZW(TStream& Source, const TGIFLZWTarget& Target, bool Interlaced, const TGIFProgress& Progress,
               uint8_t* Pixels, int ColourBits, bool Tolerant) {
    TProgressReporter Report(Progress);
    Report.Start();
    try {
        const int64_t SourceSize = Source.Size();
        bool Corrupt = false;
        // Tolerant decoding keeps what was decoded and says the data was bad.
        auto Bad = [&] {
            if (!Tolerant) RaiseCorrupt();
            Corrupt = true;
        };

        TPixelWriter Out(Target, Interlaced, Pixels);
        uint8_t M = 0;
        // With no code-size byte at all, the result counts as corrupt only if the image has pixels
        // to fill.
        if (Source.Read(&M, 1) != 1) {
            Report.End(100, {});
            return !Out.Done();
        }
        if (M < 2 || M > 9) {
            if (!Tolerant) throw EInvalidGraphicOperation("GIF code size not in range 2 to 9");
            Corrupt = true;
            M = static_cast<uint8_t>(std::clamp<int>(M, 2, 9));
        }
        // With M 8, Clear is 256, End is 257 and the first table entry is 258. With ColourBits 4,
        // any pixel code above 15 is bad.
        const int Clear = 1 << M, End = Clear + 1, FirstFree = Clear + 2;
        // A code below Clear is a pixel of the colour table; codes past the
        // table's colours but below Clear name no entry.
        const int PixelMask = std::min((1 << std::clamp(ColourBits, 1, 8)) - 1, Clear - 1);

        // Zeroed, so a bad code can never walk into undefined entries.
        auto Prefix = std::make_unique<uint16_t[]>(kTableSize);
        auto Suffix = std::make_unique<uint8_t[]>(kTableSize);
        // One slot more than kStackLimit, because the chain walk may fill all 4096 slots and still
        // push its final pixel.
        auto Stack = std::make_unique<uint8_t[]>(kStackLimit + 1);

        // Codes start at M+1 bits and widen as the table fills. M 2 starts at 3 bits with limit 8,
        // and moves to 4 bits once entries 6 and 7 exist.
        int Size = M + 1, Limit = 1 << Size, NextFree = FirstFree;
        bool Full = false;
        int Prev = -1, FirstPixel = 0;
        TCodeReader Codes(Source);
        int Code = 0;
        bool HaveCode = Codes.Read(Size, Code);
        while (HaveCode && Code != End && !Out.Done()) {
            // A clear code resets the table and the width. The code after it must be a pixel,
            // which starts the next string without adding an entry.
            if (Code == Clear) {
                Size = M + 1;
                Limit = 1 << Size;
                NextFree = FirstFree;
                Full = false;
                if (!Codes.Read(Size, Code)) {
                    HaveCode = false;
                    break;
                }
                if (Code == End) break;
                if (Code > PixelMask) {
                    Bad();
                    break;
                }
                Out.Put(Code);
                Prev = FirstPixel = Code;
            } else {
                // Any other code must be a pixel, a defined entry, or the entry about to be made:
                // Prev's string plus its own first pixel. Prev is -1 until the first pixel, so
                // only a pixel is accepted first.
                const bool Literal = Code <= PixelMask;
                const bool InTable = Code >= FirstFree && Code < NextFree;
                const bool Pending = !Full && Code == NextFree && Prev >= 0;  // the entry this code makes
                if (!Literal && !InTable && !Pending) {
                    Bad();
                    break;
                }
                // Walks from the code back to its first pixel, pushing suffixes, so the stack
                // holds the string in reverse. In the pending case, the previous string's first
                // pixel is pushed first and the walk starts from Prev.
                int Sp = 0;
                int C = Code;
                if (Pending) {
                    Stack[Sp++] = static_cast<uint8_t>(FirstPixel);
                    C = Prev;
                }
                while (C > PixelMask && Sp < kStackLimit) {
                    Stack[Sp++] = Suffix[C];
                    C = Prefix[C];
                }
                // A chain still above PixelMask after 4096 steps never reaches a pixel; zeroed
                // entries always lead to pixel 0.
                if (C > PixelMask) {
                    Bad();
                    break;
                }
                FirstPixel = C;
                Stack[Sp++] = static_cast<uint8_t>(C);
                while (Sp > 0 && !Out.Done()) Out.Put(Stack[--Sp]);
                // Each code after the first adds an entry: the previous string plus this string's
                // first pixel. When NextFree reaches Limit the width grows. At 12 bits the table
                // stays full until the next clear, and pending codes are refused.
                if (!Full && Prev >= 0) {
                    Prefix[NextFree] = static_cast<uint16_t>(Prev);
                    Suffix[NextFree] = static_cast<uint8_t>(FirstPixel);
                    if (++NextFree >= Limit) {
                        if (Size == 12)
                            Full = true;
                        else {
                            ++Size;
                            Limit <<= 1;
                        }
                    }
                }
                Prev = Code;
            }
            // Progress is measured in stream bytes read, so it follows the input rather than the
            // pixels.
            Report.Running(Source.Position(), SourceSize);
            HaveCode = Codes.Read(Size, Code);
        }
        // Data that ends before its end code and its last row is damaged.
        if (!HaveCode && !Out.Done()) Bad();
        Report.End(100, {});
        return Corrupt;
    } catch (const Exception& E) {
        Report.End(0, E.Message);
        throw;
    }
}

// Encodes one image's pixels as GIF LZW data: the minimum code-size byte, then the sub-blocks,
// then the terminator. Rows are read from the bottom-up DIB in plain or interlaced order, the same
// order DecodeLZW writes them.
void EncodeLZW(TStream& Target, const TGIFLZWTarget& Header, bool Interlaced, const TGIFProgress& Progress,
               const uint8_t* Pixels) {
    TProgressReporter Report(Progress);
    Report.Start();
    try {
        const int Bits = Header.BitsPerPixel;
        // 1-bit images use code size 2, the smallest DecodeLZW accepts. At 8 bits, codes start at
        // 9 bits, with Clear 256 and End 257.
        const int S0 = Bits == 1 ? 3 : Bits + 1;
        const uint8_t MinCodeSize = static_cast<uint8_t>(S0 - 1);
        Target.WriteBuffer(&MinCodeSize, 1);
        const int Clear = 1 << (S0 - 1), End = Clear + 1;

        struct TNode {
            uint16_t Prefix, Code;
            uint8_t Suffix;
        };
        // Nodes are indexed by code, and only codes above End are ever filled. Index maps each
        // hash slot to a code.
        auto Nodes = std::make_unique<TNode[]>(kTableSize);
        std::vector<int16_t> Index(kHashSlots, -1);  // node number, -1 when empty

        TCodeWriter Out(Target);
        // Last is the last code handed out, so the first new entry gets End+1. Every stream starts
        // with a clear code.
        int Last = End, Size = S0, Limit = 1 << S0;
        Out.Write(Clear, Size);

        const int64_t RowBytes = DIBRowBytes(Header.Width, Bits);
        // Prefix is the code of the string matched so far and N is its length in pixels. Hash is
        // built from the string's pixels and length, so a given prefix code and pixel always probe
        // from the same slot.
        int Prefix = 0, N = 0;
        int64_t Hash = 0;
        const int W = Header.Width, H = Header.Height;
        if (W > 0 && H > 0) {
            int Pass = 0, Done = 0;
            for (int Y = 0; Y < H; Y = Interlaced ? NextInterlacedRow(Y, H, Pass) : Y + 1) {
                const uint8_t* Row = Pixels + static_cast<int64_t>(H - 1 - Y) * RowBytes;
                for (int X = 0; X < W; ++X) {
                    const int P = PixelAt(Row, X, Bits);
                    if (++N == 1) {
                        Prefix = P;
                        Hash = P * 301 + 903;
                        continue;
                    }
                    // Probing is linear. It stops at a node with the same prefix and pixel, or at
                    // an empty slot, where a new string will go.
                    Hash = ((P + N + 4) * Hash) % kHashSlots;
                    int Slot = static_cast<int>(Hash);
                    while (Index[Slot] >= 0) {
                        const TNode& Node = Nodes[Index[Slot]];
                        if (Node.Prefix == Prefix && Node.Suffix == P) break;
                        Slot = Slot + 1 == kHashSlots ? 0 : Slot + 1;
                    }
                    if (Index[Slot] >= 0) {
                        Prefix = Nodes[Index[Slot]].Code;
                        continue;
                    }
                    // With no match, the matched string's code is written, the extended string
                    // gets the next code, and the new pixel starts a fresh string.
                    Out.Write(Prefix, Size);
                    const int NewCode = ++Last;
                    Nodes[NewCode] = TNode{static_cast<uint16_t>(Prefix), static_cast<uint16_t>(NewCode),
                                           static_cast<uint8_t>(P)};
                    Index[Slot] = static_cast<int16_t>(NewCode);
                    Prefix = P;
                    Hash = P * 301 + 903;
                    N = 1;
                    // The width grows once a code equal to Limit is handed out: from 9 bits,
                    // assigning 512 makes the following codes 10 bits. From code 4094 on, the
                    // current pixel is written on its own and a clear code restarts the table.
                    // Only the hash index is emptied, because nodes are reached only through it.
                    if (NewCode >= Limit) {
                        Limit <<= 1;
                        ++Size;
                    } else if (NewCode >= 4094) {
                        Out.Write(Prefix, Size);
                        Out.Write(Clear, Size);
                        N = 0;
                        Last = End;
                        Size = S0;
                        Limit = 1 << S0;
                        std::fill(Index.begin(), Index.end(), -1);
                    }
                }
                // Progress counts finished rows out of the height.
                Report.Running(++Done, H);
            }
        }
        // The last pending string goes out before the end code. An empty image yields only a clear
        // code and an end code.
        if (N > 0) Out.Write(Prefix, Size);
        Out.Write(End, Size);
        Out.Flush();
        Report.End(100, {});
    } catch (const Exception& E) {
        Report.End(0, E.Message);
        throw;
    }
}
