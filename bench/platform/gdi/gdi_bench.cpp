// Drawing layer speed: the 720x576 HALFTONE stretch of the transitions and
// views (reducing from 1440x1152, enlarging from 360x288), the same without
// HALFTONE, a window-sized copy, a line of text, and shapes reaching far past
// a small target.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/metafileplay.h"

namespace {

struct TDib {
    HDC Dc;
    HBITMAP Bitmap;
    HGDIOBJ Old;
    TDib(int W, int H, int Bpp = 32) {
        BITMAPINFO Info{};
        Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        Info.bmiHeader.biWidth = W;
        Info.bmiHeader.biHeight = H;  // bottom-up, as image code makes them
        Info.bmiHeader.biPlanes = 1;
        Info.bmiHeader.biBitCount = static_cast<WORD>(Bpp);
        void* Bits = nullptr;
        Bitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
        int Stride = ((W * Bpp + 31) / 32) * 4;
        auto* P = static_cast<uint8_t*>(Bits);
        for (int I = 0; I < Stride * H; ++I) P[I] = static_cast<uint8_t>(I * 7 + (I >> 11));
        Dc = CreateCompatibleDC(nullptr);
        Old = SelectObject(Dc, Bitmap);
    }
    ~TDib() {
        SelectObject(Dc, Old);
        DeleteObject(Bitmap);
        DeleteDC(Dc);
    }
};

void Stretch(benchmark::State& State, int SrcW, int SrcH, int Mode, int Bpp) {
    TDib Src(SrcW, SrcH, Bpp), Dst(720, 576);
    SetStretchBltMode(Dst.Dc, Mode);
    for (auto _ : State) StretchBlt(Dst.Dc, 0, 0, 720, 576, Src.Dc, 0, 0, SrcW, SrcH, SRCCOPY);
    State.SetItemsProcessed(State.iterations() * 720 * 576);
}

void BM_HalftoneFrom1440x1152(benchmark::State& S) { Stretch(S, 1440, 1152, HALFTONE, 32); }
void BM_HalftoneFrom360x288(benchmark::State& S) { Stretch(S, 360, 288, HALFTONE, 32); }
void BM_HalftoneFrom1440x1152_24bit(benchmark::State& S) { Stretch(S, 1440, 1152, HALFTONE, 24); }
void BM_ColorOnColorFrom1440x1152(benchmark::State& S) { Stretch(S, 1440, 1152, COLORONCOLOR, 32); }
BENCHMARK(BM_HalftoneFrom1440x1152)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalftoneFrom360x288)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalftoneFrom1440x1152_24bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorOnColorFrom1440x1152)->Unit(benchmark::kMillisecond);

void BM_BitBltWindow742x520(benchmark::State& State) {
    TDib Src(742, 520), Dst(742, 520);
    for (auto _ : State) BitBlt(Dst.Dc, 0, 0, 742, 520, Src.Dc, 0, 0, SRCCOPY);
}
BENCHMARK(BM_BitBltWindow742x520)->Unit(benchmark::kMillisecond);

void BM_TextLine(benchmark::State& State) {
    TDib Dst(400, 20);
    HFONT F = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ Old = SelectObject(Dst.Dc, F);
    const char* Text = "Converting file 3 of 12: holiday.avi (45%)";
    for (auto _ : State) TextOutA(Dst.Dc, 2, 2, Text, static_cast<int>(strlen(Text)));
    SelectObject(Dst.Dc, Old);
    DeleteObject(F);
}
BENCHMARK(BM_TextLine)->Unit(benchmark::kMicrosecond);

// Shapes reaching a million pixels past a 64x48 target (as a metafile drawn far
// past its frame makes them): a filled ellipse with its outline, a thin and a
// wide zigzag, and the fuzz seed of thirty such ellipses and a zigzag played.
void BM_FarEllipse(benchmark::State& State) {
    TDib Dst(64, 48);
    for (auto _ : State) Ellipse(Dst.Dc, 10, -999976, 2000011, 1000025);
}
BENCHMARK(BM_FarEllipse)->Unit(benchmark::kMicrosecond);

void FarZigzag(benchmark::State& State, int Width) {
    TDib Dst(64, 48);
    HPEN Pen = CreatePen(PS_SOLID, Width, RGB(0, 0, 255));
    HGDIOBJ Old = SelectObject(Dst.Dc, Pen);
    const POINT Zigzag[4] = {{-1000000, 1000000}, {40, -999999}, {1000000, 999000}, {-1000000, 17}};
    for (auto _ : State) Polyline(Dst.Dc, Zigzag, 4);
    SelectObject(Dst.Dc, Old);
    DeleteObject(Pen);
}
void BM_FarThinZigzag(benchmark::State& S) { FarZigzag(S, 1); }
void BM_FarWideZigzag(benchmark::State& S) { FarZigzag(S, 5); }
BENCHMARK(BM_FarThinZigzag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FarWideZigzag)->Unit(benchmark::kMicrosecond);

void BM_FarShapesMetafile(benchmark::State& State) {
    std::ifstream In(TESSARO_SOURCE_DIR "/tests/fuzz/seeds/imaging_io_metafile_fuzz/shapes-far-past-the-frame.emf",
                     std::ios::binary);
    const std::vector<char> Data{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    if (Data.empty()) {
        State.SkipWithError("the metafile seed is missing");
        return;
    }
    TDib Dst(64, 48, 24);
    const RECT Frame{0, 0, 64, 48};
    for (auto _ : State) PlayEnhMetaFile(Dst.Dc, Data.data(), Data.size(), &Frame);
}
BENCHMARK(BM_FarShapesMetafile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
