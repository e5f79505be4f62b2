/*
 * Painting helpers that control skins call from their Draw and message handlers. They fill areas
 * with skin or parent colours, lay out captions with alignment, images and focus boxes, and draw
 * one frame of a skin picture strip, either through the nine-grid renderer or by stretching. Each
 * text helper first sets the canvas to a clear brush and regular style, then takes the canvas DC
 * with its font and colour selected, so DrawWideText draws on it directly. HandlePaintMessage and
 * EraseWithParent answer a skin's paint and erase messages: the first records the window rect and
 * calls the skin's Draw over the whole window size, the second paints the parent background and
 * sets Result to 1.
 */
#include "skin/skin_control_paint.h"

#include "platform/gdi/gdi_scope.h"
#include "skin/skin_frames.h"

namespace {

int Width(const RECT& R) { return R.right - R.left; }
int Height(const RECT& R) { return R.bottom - R.top; }

// The canvas's DC with its font, text colour and background mode in force,
// for text drawn on the DC directly.
HDC CanvasTextDc(TCanvas& Canvas) {
    // The font and colour are put on the DC here because text is drawn through DrawWideText, not
    // through the canvas's own text methods.
    HDC Dc = Canvas.Handle();
    SelectObject(Dc, Canvas.Font().Handle());
    SetTextColor(Dc, static_cast<COLORREF>(ColorToRGB(Canvas.Font().Color())));
    // A clear brush leaves the background behind the glyphs; any other brush style paints the text
    // cells.
    SetBkMode(Dc, Canvas.Brush().Style() == bsClear ? TRANSPARENT : OPAQUE);
    return Dc;
}

// Transparent text on a clear brush in the regular style.
void PlainText(TCanvas& Canvas) {
    Canvas.Brush().SetStyle(bsClear);
    Canvas.Font().SetStyle(TFontStyles());
}

}  // namespace

void FillRectColor(HDC Dc, const TRect& R, TColor Color) {
    // A system colour is looked up; a brush of its raw value would be black.
    gdi::TOwnedObject B(CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(Color))));
    RECT X = R;
    FillRect(Dc, &X, B.Get());
}

void FillFace(TSkinControl& Skin, HDC Dc, const TRect& R) {
    // Without skin data the system button-face colour is used.
    FillRectColor(Dc, R, Skin.SkinData ? Skin.SkinData->ColButtonFace : clBtnFace);
}

void FillParentColor(TSkinControl& Skin, HDC Dc, const TRect& R) {
    // The parent's published Color wins; otherwise the skin's button face, or clBtnFace when there
    // is no skin data.
    FillRectColor(Dc, R, Skin.ParentColor(Skin.SkinData ? Skin.SkinData->ColButtonFace : clBtnFace));
}

UINT AddRtlFlag(const TSkinControl& Skin, UINT Flags) {
    // Control is tried first, then GraphicControl; with neither, Flags come back unchanged.
    const TControl* C = Skin.Control ? Skin.Control : Skin.GraphicControl;
    if (C && C->BiDiMode() == bdRightToLeft) Flags |= DT_RTLREADING;
    return Flags;
}

void DrawFocusAroundText(TSkinControl& Skin, HDC Dc, UINT Flags, const TRect& R) {
    RECT T = R;
    // DT_CALCRECT only measures: T gets the caption's extent at R's top-left and nothing is drawn.
    DrawWideText(Dc, Skin.Caption, &T, Flags | DT_CALCRECT | DT_NOCLIP);
    // Example: R 100x20 and text 40x14 with DT_CENTER moves T by (30, 2), that is (100-40)/2 and
    // (20-14)/2-1; left-aligned text stays where it was measured.
    if (Flags & DT_CENTER)
        OffsetRect(&T, (R.Width() - Width(T)) / 2, (R.Height() - Height(T)) / 2 - 1);
    else if (Flags & DT_RIGHT)
        OffsetRect(&T, R.Width() - Width(T), 0);
    // The box grows 2 px sideways and 1 px vertically, then is clipped to R so the focus rectangle
    // stays inside the control.
    InflateRect(&T, 2, 1);
    RECT Clip = R, Out;
    IntersectRect(&Out, &T, &Clip);
    DrawFocusRect(Dc, &Out);
}

void DrawButtonCaption(TSkinControl& Skin, TCanvas& Canvas, const TRect& R, UINT Alignment, bool Enabled,
                       const std::u16string& Text) {
    PlainText(Canvas);
    // The font colour is left changed on the canvas after this call.
    if (!Enabled) Canvas.Font().SetColor(clBtnShadow);
    HDC Dc = CanvasTextDc(Canvas);
    RECT T = R;
    // Measured first so the vertical centring can be worked out from the text's height.
    DrawWideText(Dc, Text, &T, Alignment | DT_CALCRECT | DT_EXPANDTABS | DT_NOCLIP);
    if (Alignment & DT_CENTER) {
        OffsetRect(&T, (R.Width() - Width(T)) / 2, (R.Height() - Height(T)) / 2 - 1);
    } else {
        // Left or right alignment applies over the whole width.
        OffsetRect(&T, 0, (R.Height() - Height(T)) / 2 - 1);
        // The measured width is dropped so DT_RIGHT aligns against R.right and not against the
        // text's own width.
        T.left = R.left;
        T.right = R.right;
    }
    // Without DT_CALCRECT this call draws, adding DT_RTLREADING for right-to-left controls.
    DrawWideText(Dc, Text, &T, AddRtlFlag(Skin, Alignment | DT_EXPANDTABS));
}

void DrawCaptionWithImage(TSkinControl& Skin, TCanvas& Canvas, const TRect& R, int Alignment,
                          const std::u16string& Text, int ImageIndex, HIMAGELIST ImageList) {
    int Cx = 0, Cy = 0;
    if (ImageList) ImageList_GetIconSize(ImageList, &Cx, &Cy);
    // The image is drawn only with a list, an index other than -1 and an icon narrower than R;
    // otherwise Cx becomes 0 and no room is kept for it.
    bool WithImage = ImageList && ImageIndex != -1 && Cx < R.Width();
    RECT Image{0, 0, 0, 0};
    if (WithImage)
        Image = RECT{0, 0, Cx, Cy};
    else
        Cx = 0;
    PlainText(Canvas);
    if (!Skin.Enabled) Canvas.Font().SetColor(clBtnShadow);
    HDC Dc = CanvasTextDc(Canvas);
    RECT T = R;
    // When an image was asked for, the wrap width grows by Cx + 2; if the icon was too wide, Cx is
    // already 0 and only 2 is added.
    if (ImageList && ImageIndex != -1) T.right += Cx + 2;  // widens the wrap width
    // Empty text has zero width, so only the image is placed.
    if (Text.empty())
        T.right = T.left;
    else
        DrawWideText(Dc, Text, &T, DT_END_ELLIPSIS | DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOCLIP);
    OffsetRect(&Image, R.left, R.top);
    // Alignment 1 centres image and text together, 2 puts them 2 px from the right, any other
    // value starts 3 px in. Example: width 100, Cx 16, text 40 centred gives X = (100-16-40)/2 =
    // 22.
    int X = 3;
    if (Alignment == 1)
        X = (R.Width() - Cx - Width(T)) / 2;
    else if (Alignment == 2)
        X = R.Width() - Cx - Width(T) - 2;
    // Content wider than R would give a small or negative X; it is pulled to 1 px in.
    if (X < 2) X = 1;
    // The image's width also centres it vertically, as a square image would be.
    OffsetRect(&Image, X, (R.Height() - Cx) / 2);
    // The text follows the image and is centred on its own height.
    OffsetRect(&T, X + Cx, (R.Height() - Height(T)) / 2);
    if (WithImage) ImageList_Draw(ImageList, ImageIndex, Dc, Image.left, Image.top, ILD_TRANSPARENT);
    if (Text.empty()) return;
    // Clipped to R so that DT_END_ELLIPSIS cuts the text at R's edges.
    if (T.left < R.left) T.left = R.left;
    if (T.right > R.right) T.right = R.right;
    DrawWideText(Dc, Text, &T, AddRtlFlag(Skin, DT_END_ELLIPSIS | DT_EXPANDTABS | DT_WORDBREAK));
}

void DrawMenuItemText(TCanvas& Canvas, const TRect& R, const std::u16string& Text, int Index, bool Enabled) {
    // Index 0 is left, 1 right, 2 centre; any other index falls back to left.
    static constexpr UINT Align[] = {0, DT_RIGHT, DT_CENTER};
    UINT A = Index >= 0 && Index <= 2 ? Align[Index] : 0;
    PlainText(Canvas);
    if (!Enabled) Canvas.Font().SetColor(clBtnShadow);
    HDC Dc = CanvasTextDc(Canvas);
    RECT T = R;
    DrawWideText(Dc, Text, &T, A | DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE | DT_NOCLIP);
    // The measured line is then centred in R both ways.
    OffsetRect(&T, (R.Width() - Width(T)) / 2, (R.Height() - Height(T)) / 2);
    DrawWideText(Dc, Text, &T, A | DT_EXPANDTABS | DT_SINGLELINE);
}

std::u16string ReplaceFirst(const std::u16string& Text, const std::u16string& Pattern,
                            const std::u16string& Replacement) {
    // Only the first match is replaced. Example: "a&b&c" with "&" and "" gives "ab&c".
    if (Pattern.empty()) return Text;
    size_t At = Text.find(Pattern);
    if (At == std::u16string::npos) return Text;
    return Text.substr(0, At) + Replacement + Text.substr(At + Pattern.size());
}

void DrawSkinPartFrame(HDC Dc, const TRect& R, int Count, int Index, TDataSkinObject& Part) {
    // Inverted rectangles and parts without a bitmap draw nothing.
    if (R.right < R.left || R.bottom < R.top || !Part.Bitmap) return;
    auto Frame = RenderNineGridFrame(R, *Part.Bitmap, Part.Margins(), /*Vertical=*/false, Part.Tile != 0, Count, Index);
    if (!Frame || Frame->Empty()) return;
    // Trans 1 keys out clFuchsia pixels; any other value copies the frame opaque from its origin
    // at R's size.
    if (Part.Trans == 1)
        DrawBitmapTransparent(Dc, R, *Frame, clFuchsia);
    else
        BitBlt(Dc, R.left, R.top, R.Width(), R.Height(), Frame->Canvas().Handle(), 0, 0, SRCCOPY);
}

namespace {
// Frame Index of the strip stretched into a bitmap of R's size; nullptr when
// there is nothing to draw.
std::unique_ptr<TBitmap> StripFrame(const TRect& R, int Count, int Index, TBitmap& Strip) {
    // Frames are Count equal slices laid side by side; a zero-sized R, no frames or an empty strip
    // gives nothing.
    if (R.right < R.left || R.bottom < R.top || Count < 1 || R.Width() == 0 || R.Height() == 0 || Strip.Empty())
        return nullptr;
    // Index counts from 1. Example: strip 300 wide, Count 3, Index 2 copies source x 100..200;
    // integer division drops leftover columns.
    int Fw = Strip.Width() / Count;
    auto B = std::make_unique<TBitmap>(R.Width(), R.Height());
    // CopyRect stretches the chosen slice to R's size.
    B->Canvas().CopyRect(TRect(0, 0, R.Width(), R.Height()), Strip.Canvas(),
                         TRect((Index - 1) * Fw, 0, Index * Fw, Strip.Height()));
    return B;
}
}  // namespace

void DrawStripFrameOnCanvas(TCanvas& Canvas, const TRect& R, int Count, int Index, TBitmap& Strip) {
    auto B = StripFrame(R, Count, Index, Strip);
    if (!B) return;
    // Canvas.Draw then leaves the clFuchsia pixels unpainted.
    B->Transparent = true;
    B->TransparentColor = clFuchsia;
    Canvas.Draw(R.left, R.top, *B);
}

void DrawStripFrameOnDC(HDC Dc, const TRect& R, int Count, int Index, TBitmap& Strip) {
    // A temporary canvas borrows Dc; its handle is set back to null before it goes out of scope,
    // so it no longer refers to Dc.
    TCanvas C;
    C.SetHandle(Dc);
    DrawStripFrameOnCanvas(C, R, Count, Index, Strip);
    C.SetHandle(nullptr);
}

void DrawStripFrameKeyed(HDC Dc, const TRect& R, int Count, int Index, TBitmap& Strip) {
    auto B = StripFrame(R, Count, Index, Strip);
    // The same stretched frame, keyed by DrawBitmapTransparent straight onto the DC.
    if (B) DrawBitmapTransparent(Dc, R, *B, clFuchsia);
}

void DrawArrowGlyph(TCanvas& Canvas, int X, int Y, int Kind) {
    struct Seg {
        int x1, y1, x2, y2;
    };
    // Offsets from (X, Y), drawn with the canvas pen as separate segments: Kind 0 draws this
    // table, 1 the next; 2 and 3 are small triangles with their tip at X-1 and X+1; other kinds
    // draw nothing.
    static constexpr Seg Up[] = {{0, 0, 0, -1}, {1, 1, 4, 4},   {0, 1, 3, 4},  {0, 2, 2, 4},
                                 {-1, 1, -4, 4}, {0, 2, -3, 4}, {0, 1, -2, 4}};
    static constexpr Seg Down[] = {{0, 3, 0, 4},   {1, 2, 4, -1},  {0, 2, 3, -1}, {0, 1, 2, 0},
                                   {-1, 2, -4, -1}, {0, 2, -3, -1}, {0, 1, -2, 0}};
    auto Lines = [&](const Seg* S, int N) {
        for (int I = 0; I < N; ++I) {
            Canvas.MoveTo(X + S[I].x1, Y + S[I].y1);
            Canvas.LineTo(X + S[I].x2, Y + S[I].y2);
        }
    };
    switch (Kind) {
        case 0: Lines(Up, 7); break;
        case 1: Lines(Down, 7); break;
        case 2: Canvas.Polyline({{X, Y}, {X + 1, Y + 2}, {X + 1, Y - 2}, {X - 1, Y}, {X + 1, Y + 2}}); break;
        case 3: Canvas.Polyline({{X, Y}, {X - 1, Y + 2}, {X - 1, Y - 2}, {X + 1, Y}, {X - 1, Y + 2}}); break;
        default: break;
    }
}

void HandlePaintMessage(TSkinControl& Skin, TMessage& M) {
    // A DC passed in WParam is drawn on directly; with none, BeginPaint supplies one and EndPaint
    // must pair it.
    HDC Dc = reinterpret_cast<HDC>(M.WParam);
    PAINTSTRUCT Ps{};
    bool Began = false;
    if (!Dc) {
        Dc = BeginPaint(Skin.Handle, &Ps);
        Began = true;
    }
    RECT W;
    // Draw gets a rect at 0,0 the size of the whole window, not just the client area; if
    // GetWindowRect fails nothing is drawn, but EndPaint still runs.
    if (GetWindowRect(Skin.Handle, &W)) {
        Skin.WindowRect = TRect(W);
        Skin.Draw(Dc, TRect(0, 0, W.right - W.left, W.bottom - W.top));
    }
    if (Began) EndPaint(Skin.Handle, &Ps);
}

void EraseWithParent(TSkinControl& Skin, TMessage& M) {
    HDC Dc = reinterpret_cast<HDC>(M.WParam);
    // A class-library control gets its parent's background painted; a raw window is filled with
    // the parent colour over its client area.
    if (Skin.Control) {
        PaintControlParentBackground(Skin.Control, Dc, /*FromControlSkin=*/true);
    } else {
        RECT R;
        GetClientRect(Skin.Handle, &R);
        FillParentColor(Skin, Dc, TRect(R));
    }
    M.Result = 1;
}
