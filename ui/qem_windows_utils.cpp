/*
 * Provides the GDI+ side of the maker's controls: a start-up and shut-down pair guarded by one
 * token, colour conversion both ways, and conversion of class-library fonts and pictures into GDI+
 * objects that the caller then owns. The window-drag helper and the UTF-8 to UTF-16 step used by
 * the text calls sit beside them.
 */
#include "ui/qem_windows_utils.h"

#include "platform/classlib/jpeg.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/utf_conversion.h"

namespace {
// Zero means GDI+ is not running, so a second start-up or shut-down does nothing; a failed
// start-up leaves it at zero.
ULONG_PTR GdiplusToken = 0;
}

void QemGdiplusStartup() {
    if (GdiplusToken) return;
    GdiplusStartupInput In;
    if (GdiplusStartup(&GdiplusToken, &In, /*Output=*/nullptr) != Ok) GdiplusToken = 0;
}

void QemGdiplusShutdown() {
    if (!GdiplusToken) return;
    GdiplusShutdown(GdiplusToken);
    GdiplusToken = 0;
}

ARGB ColorToARGB(TColor Color, uint8_t Alpha) {
    uint32_t C = static_cast<uint32_t>(Color);
    // A negative TColor names a system colour, whose index is in its low byte.
    if (Color < 0) C = GetSysColor(static_cast<int>(C & 0xFF));
    // TColor is 0x00BBGGRR: 0x00336699 gives R 0x99, G 0x66, B 0x33, so with alpha 255 the result
    // is 0xFF996633.
    uint32_t R = C & 0xFF, G = (C >> 8) & 0xFF, B = (C >> 16) & 0xFF;
    return (static_cast<uint32_t>(Alpha) << 24) | (R << 16) | (G << 8) | B;
}

TColor ARGBToColor(ARGB Color) {
    uint32_t R = (Color >> 16) & 0xFF, G = (Color >> 8) & 0xFF, B = Color & 0xFF;
    return static_cast<TColor>(R | (G << 8) | (B << 16));
}

GpFont* FontToGPFont(TFont* Font) {
    if (!Font) return nullptr;
    GpFontFamily* Family = nullptr;
    std::u16string Name = QemWide(Font->Name());
    if (GdipCreateFontFamilyFromName(Name.c_str(), /*Collection=*/nullptr, &Family) != Ok) return nullptr;
    INT Style = 0;
    TFontStyles S = Font->Style();
    if (S.Contains(fsBold)) Style |= FontStyleBold;
    if (S.Contains(fsItalic)) Style |= FontStyleItalic;
    if (S.Contains(fsUnderline)) Style |= FontStyleUnderline;
    if (S.Contains(fsStrikeOut)) Style |= FontStyleStrikeout;
    GpFont* Result = nullptr;
    if (GdipCreateFont(Family, static_cast<REAL>(Font->Size()), Style, UnitPoint, &Result) != Ok) Result = nullptr;
    // Only the family is freed here; the returned font is the caller's.
    GdipDeleteFontFamily(Family);
    return Result;
}

GpBitmap* PictureToGPBitmap(TPicture* Picture) {
    if (!Picture || !Picture->Graphic() || Picture->Width() == 0 || Picture->Height() == 0) return nullptr;
    TMemoryStream Mem;
    // The graphic goes through its saved bytes, so GDI+ decodes whatever format it stores.
    Picture->Graphic()->SaveToStream(Mem);
    IStream* Stream = SHCreateMemStream(static_cast<const BYTE*>(Mem.Memory()), static_cast<UINT>(Mem.Size()));
    if (!Stream) return nullptr;
    GpBitmap* Bitmap = nullptr;
    if (GdipCreateBitmapFromStream(Stream, &Bitmap) != Ok) Bitmap = nullptr;
    Stream->Release();
    return Bitmap;
}

void MoveWindowByMouse(HWND Window) {
    HWND Top = Window;
    // Climbs to the outermost window; with a null Window nothing is sent.
    for (HWND P = Window ? GetParent(Window) : nullptr; P; P = GetParent(P)) Top = P;
    if (Top) SendMessageA(Top, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, 0);
}

std::u16string QemWide(const std::string& Text) { return Utf8ToUtf16(ValidUtf8(Text)); }
