// Helpers of the image I/O tests: temporary folders, test images, and decoding
// files with ImageMagick to compare pixels with what another program reads.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/io/ieformats.h"
#include "imaging/io/ieioparams.h"
#include "platform/classlib/testhooks.h"
#include "platform/rtl/classes.h"
#include "temp_folder.h"
#include "tests/require_tool.h"

namespace iotest {

inline std::string DataDir() { return std::string(TESSARO_TEST_DATA) + "/imaging/io/"; }

struct TempDir {
    TTempFolder Folder{"ieio"};
    std::filesystem::path path{Folder.Path()};
    std::string operator/(const std::string& name) const { return Folder / name; }
};

inline int Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

inline std::vector<uint8_t> ReadAll(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A write that fails (a full disk) fails the test here, naming the file,
// instead of leaving a short file for a later check to stumble on.
inline void WriteAll(const std::string& file, const std::vector<uint8_t>& data) {
    std::ofstream f(file, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    f.close();
    if (!f) ADD_FAILURE() << "cannot write " << data.size() << " bytes to " << file << ": " << std::strerror(errno);
}

// ImageMagick's decoding as 8-bit RGBA rows, top row first; empty when it failed.
inline std::vector<uint8_t> DecodeWithConvert(const std::string& file, const std::string& tmp, int frame = -1) {
    std::string in = frame >= 0 ? file + "[" + std::to_string(frame) + "]" : file;
    std::string out = tmp + ".rgba";
    if (Run("convert '" + in + "' -depth 8 rgba:'" + out + "'") != 0) return {};
    auto v = ReadAll(out);
    std::remove(out.c_str());
    return v;
}

// Writes an ieRGB24 bitmap as a binary PPM for the outside tools.
inline void WritePPM(const std::string& file, TIEBitmap& b) {
    std::string head = "P6\n" + std::to_string(b.Width()) + " " + std::to_string(b.Height()) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const TRGB c = b.GetPixelRGB(x, y);
            out.insert(out.end(), {c.r, c.g, c.b});
        }
    WriteAll(file, out);
}

// A picture of Count colours (at most 256), each pixel one of them.
inline void FillFewColours(TIEBitmap& b, int32_t w, int32_t h, int Count) {
    b.Allocate(w, h, ieRGB24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int i = (x + 3 * y + x * y / 5) % Count;
            b.SetPixelRGB24(x, y,
                            TRGB{static_cast<uint8_t>(255 - i * 15), static_cast<uint8_t>(i * 91 % 256),
                                 static_cast<uint8_t>(i * 37 % 256)});
        }
}

// A colourful test image with distinct colours per pixel.
inline void FillPattern(TIEBitmap& b, int32_t w, int32_t h) {
    b.Allocate(w, h, ieRGB24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixelRGB24(x, y, TRGB{static_cast<uint8_t>(x * 37 + y), static_cast<uint8_t>(y * 53 + 7),
                                       static_cast<uint8_t>((x ^ y) * 29)});
}

// Compares a bitmap's colours (and alpha when given) with RGBA rows; counts pixels beyond Tol.
inline int CountDiffs(TIEBitmap& b, const std::vector<uint8_t>& rgba, int Tol, bool CheckAlpha = false) {
    int diffs = 0;
    if (rgba.size() != static_cast<size_t>(b.Width()) * b.Height() * 4) return -1;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * b.Width() + x) * 4];
            TRGB c = b.GetPixelRGB(x, y);
            if (std::abs(c.r - p[0]) > Tol || std::abs(c.g - p[1]) > Tol || std::abs(c.b - p[2]) > Tol) ++diffs;
            else if (CheckAlpha) {
                uint8_t a = b.HasAlphaChannel() ? b.GetAlpha(x, y) : 255;
                if (std::abs(a - p[3]) > Tol) ++diffs;
            }
        }
    return diffs;
}

// A 37 x 21 black-and-white picture with irregular runs, made once.
inline TIEBitmap& TwoTone() {
    static TIEBitmap b;
    if (b.IsEmpty()) {
        b.Allocate(37, 21, ie1g);
        b.Fill(1);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x)
                if ((x * x + y * 3) % 7 < 3) b.SetPixel1(x, y, false);
    }
    return b;
}

inline bool SameRGB(TIEBitmap& a, TIEBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            if (!(a.GetPixelRGB(x, y) == b.GetPixelRGB(x, y))) return false;
    return true;
}

struct IOStartup : ::testing::Environment {
    void SetUp() override { IEIOStartup(); }
};

// For tests that make windows or timers: the platform's test hooks around the formats.
struct HookedIOStartup : ::testing::Environment {
    void SetUp() override {
        TestHooks::Start();
        IEIOStartup();
    }
    void TearDown() override {
        IEIOShutdown();
        TestHooks::Stop();
    }
};

inline std::vector<uint8_t> Bytes(TMemoryStream& ms) {
    auto* p = static_cast<uint8_t*>(ms.Memory());
    return std::vector<uint8_t>(p, p + ms.Size());
}

// LZW codes of Px from an encoder that keeps its table once full and sends no Clear after
// the first, only End: GIF's codes (least significant bit first, Clear = 2^MinSize) or,
// when Tiff, TIFF's (most significant bit first, MinSize 8, a code one bit wider one entry
// early). CodesWhileFull counts the codes written with a full table.
inline std::vector<uint8_t> LZWKeepingAFullTable(const std::vector<uint8_t>& Px, int MinSize, bool Tiff,
                                                 int& CodesWhileFull) {
    const int Clear = 1 << MinSize;
    std::map<std::pair<int, int>, int> Table;  // (prefix code, pixel) -> code
    int Next = Clear + 2, Width = MinSize + 1;
    std::vector<uint8_t> Out;
    uint32_t Acc = 0;
    int Bits = 0;
    auto put = [&](int Code) {
        if (Tiff) {
            Acc = (Acc << Width) | static_cast<uint32_t>(Code);
            for (Bits += Width; Bits >= 8; Bits -= 8) Out.push_back(static_cast<uint8_t>(Acc >> (Bits - 8)));
        } else {
            Acc |= static_cast<uint32_t>(Code) << Bits;
            for (Bits += Width; Bits >= 8; Bits -= 8, Acc >>= 8) Out.push_back(static_cast<uint8_t>(Acc));
        }
    };
    // The decoder adds its entry one code later: it widens after the code that follows the
    // entry that fills a width (TIFF's, one entry before).
    auto putData = [&](int Code) {
        put(Code);
        if (Next >= (1 << Width) - (Tiff ? 1 : 0) && Width < 12) ++Width;
    };
    put(Clear);
    CodesWhileFull = 0;
    int Prefix = Px[0];
    for (size_t I = 1; I < Px.size(); ++I) {
        const auto Known = Table.find({Prefix, Px[I]});
        if (Known != Table.end()) {
            Prefix = Known->second;
            continue;
        }
        CodesWhileFull += Next == 4096;
        putData(Prefix);
        if (Next < 4096) Table[{Prefix, Px[I]}] = Next++;
        Prefix = Px[I];
    }
    putData(Prefix);
    put(Clear + 1);
    if (Bits > 0) Out.push_back(static_cast<uint8_t>(Tiff ? Acc << (8 - Bits) : Acc));
    return Out;
}

}  // namespace iotest
