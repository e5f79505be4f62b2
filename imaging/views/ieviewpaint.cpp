// The single-image view's drawing: the visible area and the zoom tables, the
// coordinate conversions, the back buffer and its copy to the window, the
// background styles and wallpaper.
#include <algorithm>
#include <cmath>

#include "imaging/bitmaps/iedraw.h"
#include "imaging/bitmaps/iemisc.h"
#include "imaging/views/ieimageview.h"
#include "imaging/views/ieviewmath.h"
#include "platform/classlib/forms.h"
#include "platform/gdi/gdi_scope.h"

// Picks how PaintTo copies the back buffer to the window: at 8 bits or fewer it uses
// IEDrawDibDraw, at 24 or more a plain BitBlt, and between those a same-size StretchBlt in
// HALFTONE mode. A remote session always takes the BitBlt path. At the default of 32, BitBlt is
// used.
int32_t IEScreenBitsPerPixel = 32;

namespace {
const char* const LibVersion = "0.1";
const char* const LibName = "Tessaro Image Library";
}  // namespace

// Returns the same constant that Paint writes, after the library name, when FDrawVersion is set.
std::string TIEImageView::IELibVersion() const { return LibVersion; }

// ---- visible area and tables --------------------------------------------------------------

int32_t TIEImageView::SnapX(int32_t V) {
    if (V < 0) V = 0;
    if (V < FExtentX && FTableCountX > 0 && V < static_cast<int32_t>(FScrToBmpX.size())) {
        const int32_t I = FScrToBmpX[V];
        if (I >= 0 && I < static_cast<int32_t>(FBmpToScrX.size())) return FBmpToScrX[I];
    }
    return V;
}

// The vertical twin of SnapX, using the Y tables and FExtentY.
int32_t TIEImageView::SnapY(int32_t V) {
    if (V < 0) V = 0;
    if (V < FExtentY && FTableCountY > 0 && V < static_cast<int32_t>(FScrToBmpY.size())) {
        const int32_t I = FScrToBmpY[V];
        if (I >= 0 && I < static_cast<int32_t>(FBmpToScrY.size())) return FBmpToScrY[I];
    }
    return V;
}

// Derives the visible slice of the image from the scroll position. Example: a 100-pixel-wide image
// with an extent of 300 gives R = 1/3. FViewX = 7 snaps to 6, so the first visible column is 2. A
// visible width of 200 gives 67 columns, which the clamp leaves alone because 98 remain. Snapping
// first keeps the start on a whole pixel.
void TIEImageView::UpdateVisibleArea() {
    // Everything starts at zero, so an empty extent leaves an empty visible area.
    FFirstVisibleX = FFirstVisibleY = FVisibleImageWidth = FVisibleImageHeight = 0;
    FDisplayWidth = FDisplayHeight = 0;
    if (FExtentX != 0) {
        const double R = static_cast<double>(FImageWidth) / FExtentX;
        FFirstVisibleX = std::min(RoundI(SnapX(FViewX) * R), FImageWidth);
        FVisibleImageWidth = RoundI(R * FVisibleWidth);
        // Never past the row's end, however the two roundings fell.
        FVisibleImageWidth = std::max(0, std::min(FVisibleImageWidth, FImageWidth - FFirstVisibleX));
    }
    if (FExtentY != 0) {
        const double R = static_cast<double>(FImageHeight) / FExtentY;
        FFirstVisibleY = std::min(RoundI(SnapY(FViewY) * R), FImageHeight);
        FVisibleImageHeight = RoundI(R * FVisibleHeight);
        FVisibleImageHeight = std::max(0, std::min(FVisibleImageHeight, FImageHeight - FFirstVisibleY));
    }
    // When zoomed in, the display width is the visible columns times the factor, and the fraction
    // is dropped. If that falls short of the window, one more partly visible column is added when
    // the image has it. For example, 66 columns at a factor of 3 give 198, which is less than 200,
    // so a 67th column makes it 201.
    if (FZoomX > 100) {
        FDisplayWidth = TruncI(FVisibleImageWidth * FZoomFactorX);
        if (FDisplayWidth < FVisibleWidth && FFirstVisibleX + FVisibleImageWidth + 1 <= FImageWidth) {
            ++FVisibleImageWidth;
            FDisplayWidth = TruncI(FVisibleImageWidth * FZoomFactorX);
        }
    } else {
        FDisplayWidth = FVisibleWidth;
    }
    if (FZoomY > 100) {
        FDisplayHeight = TruncI(FVisibleImageHeight * FZoomFactorY);
        if (FDisplayHeight < FVisibleHeight && FFirstVisibleY + FVisibleImageHeight + 1 <= FImageHeight) {
            ++FVisibleImageHeight;
            FDisplayHeight = TruncI(FVisibleImageHeight * FZoomFactorY);
        }
    } else {
        FDisplayHeight = FVisibleHeight;
    }
}

namespace {
// One axis of the zoom tables.
void BuildAxis(int32_t Extent, int32_t Display, double Zoom, double Factor, double Inv, int32_t ImageSize,
               std::vector<int32_t>& ScrToBmp, std::vector<int32_t>& BmpToScr) {
    // The tables cover every zoomed coordinate from 0 to the extent plus the display size. K is
    // the number of image indices that range reaches. Both vectors get two spare slots.
    const int32_t N = Extent + Display;
    const int32_t K = TruncI((N + 1) * Inv);
    ScrToBmp.assign(static_cast<size_t>(N) + 2, 0);
    BmpToScr.assign(static_cast<size_t>(K) + 2, 0);
    const int32_t Last = std::max(ImageSize - 1, 0);
    // Zoomed in: the loop walks each zoomed coordinate downward. Each pixel's BmpToScr entry
    // therefore ends as the smallest coordinate that maps to it. With Inv = 1/3, coordinates 8, 7
    // and 6 all give pixel 2, and 6 is written last.
    if (Zoom > 100) {
        for (int32_t J = N; J >= 0; --J) {
            const int32_t I = TruncI(J * Inv);
            if (I < static_cast<int32_t>(BmpToScr.size())) BmpToScr[I] = J;
            // This clamp keeps coordinates past the image's end on its last pixel.
            ScrToBmp[J] = std::min(I, Last);
        }
    } else {
        for (int32_t Kk = K; Kk >= 0; --Kk) {
            const int32_t I = TruncI(Kk * Factor);
            BmpToScr[Kk] = I;
            if (I < static_cast<int32_t>(ScrToBmp.size())) ScrToBmp[I] = std::min(Kk, Last);
        }
    }
}
}  // namespace

// The tables are rebuilt only when zoom, display size or image size differs from what they were
// built for. The window start is refreshed on every call, because scrolling alone does not rebuild
// them.
void TIEImageView::UpdateZoomTables() {
    if (FZoomX != FTableZoomX || FZoomY != FTableZoomY || FDisplayWidth != FTableDisplayWidth ||
        FDisplayHeight != FTableDisplayHeight || FImageWidth != FTableImageWidth ||
        FImageHeight != FTableImageHeight) {
        FScrToBmpX.clear();
        FScrToBmpY.clear();
        FBmpToScrX.clear();
        FBmpToScrY.clear();
        // Cleared tables with zero counts make every conversion use its arithmetic fallback. They
        // stay that way when the display or the image is empty.
        FTableCountX = FTableCountY = FInvTableCountX = FInvTableCountY = 0;
        FTableZoomX = FZoomX;
        FTableZoomY = FZoomY;
        FTableDisplayWidth = FDisplayWidth;
        FTableDisplayHeight = FDisplayHeight;
        FTableImageWidth = FImageWidth;
        FTableImageHeight = FImageHeight;
        if (FDisplayWidth != 0 && FDisplayHeight != 0 && FImageWidth > 0 && FImageHeight > 0) {
            BuildAxis(FExtentX, FDisplayWidth, FZoomX, FZoomFactorX, FInvZoomFactorX, FImageWidth, FScrToBmpX,
                      FBmpToScrX);
            BuildAxis(FExtentY, FDisplayHeight, FZoomY, FZoomFactorY, FInvZoomFactorY, FImageHeight, FScrToBmpY,
                      FBmpToScrY);
            // The screen-to-image table is valid for one display's width of offsets, and the
            // inverse for the image pixels that width shows.
            FTableCountX = FDisplayWidth;
            FTableCountY = FDisplayHeight;
            FInvTableCountX = TruncI(FDisplayWidth * FInvZoomFactorX);
            FInvTableCountY = TruncI(FDisplayHeight * FInvZoomFactorY);
        }
    }
    if (FTableCountX > 0) {
        // The first visible zoomed coordinate: where the screen-to-image window starts.
        FScrWinX = std::min(SnapX(FViewX), static_cast<int32_t>(FScrToBmpX.size()) - 1);
        FScrWinY = std::min(SnapY(FViewY), static_cast<int32_t>(FScrToBmpY.size()) - 1);
    }
}

// A is the distance from the image's left edge on screen. The table is read at the window start
// plus A. Example: FOffsetX 10, X 25, window start 6, factor 3 gives entry 21, which is pixel 7.
// Outside the table, the same pixel comes from A / 3 + 2 = 7.
int32_t TIEImageView::XScr2Bmp(int32_t X) {
    const int32_t A = X - FOffsetX;
    if (A >= 0 && A < FTableCountX && FScrWinX + A < static_cast<int32_t>(FScrToBmpX.size()))
        return FScrToBmpX[FScrWinX + A];
    return TruncI(A * FInvZoomFactorX + FFirstVisibleX);
}

// The vertical twin of XScr2Bmp.
int32_t TIEImageView::YScr2Bmp(int32_t Y) {
    const int32_t A = Y - FOffsetY;
    if (A >= 0 && A < FTableCountY && FScrWinY + A < static_cast<int32_t>(FScrToBmpY.size()))
        return FScrToBmpY[FScrWinY + A];
    return TruncI(A * FInvZoomFactorY + FFirstVisibleY);
}

// The table gives a pixel's first zoomed coordinate, which becomes screen space by subtracting the
// window start and adding the offset. Pixel 7 at 21, minus 6, plus 10 gives 25, the inverse of the
// XScr2Bmp example. Pixels outside the visible run are scaled from the first pixel the snapped
// view shows.
int32_t TIEImageView::XBmp2Scr(int32_t BX) {
    const int32_t D = BX - FFirstVisibleX;
    if (D >= 0 && D < FInvTableCountX && BX < static_cast<int32_t>(FBmpToScrX.size()))
        return FBmpToScrX[BX] - FScrWinX + FOffsetX;
    const int32_t C = BX - RoundI(SnapX(FViewX) * FInvZoomFactorX);
    return RoundI(C * FZoomFactorX + FOffsetX);
}

// The vertical twin of XBmp2Scr.
int32_t TIEImageView::YBmp2Scr(int32_t BY) {
    const int32_t D = BY - FFirstVisibleY;
    if (D >= 0 && D < FInvTableCountY && BY < static_cast<int32_t>(FBmpToScrY.size()))
        return FBmpToScrY[BY] - FScrWinY + FOffsetY;
    const int32_t C = BY - RoundI(SnapY(FViewY) * FInvZoomFactorY);
    return RoundI(C * FZoomFactorY + FOffsetY);
}

// ---- style setters ---------------------------------------------------------------------

void TIEImageView::SetBackgroundStyle(TIEBackgroundStyle Value) {
    // Invalidate marks the whole window, so every background area repaints, not only the image.
    FBackgroundStyle = Value;
    Invalidate();
    Update();
}

void TIEImageView::SetEnableAlphaChannel(bool Value) {
    FEnableAlphaChannel = Value;
    Update();
}

void TIEImageView::SetDrawVersion(bool Value) {
    FDrawVersion = Value;
    Update();
}

// Copies the graphic of the given picture, or clears the wallpaper when passed null.
void TIEImageView::SetWallPaper(TPicture* Value) {
    FWallPaper->Assign(Value ? Value->Graphic() : nullptr);
    Update();
}

void TIEImageView::SetWallPaperStyle(TIEWallPaperStyle Value) {
    // Setting the same style again causes no repaint.
    if (Value == FWallPaperStyle) return;
    FWallPaperStyle = Value;
    Update();
}

// Stores the square size and brush without a repaint; they apply at the next background draw.
void TIEImageView::SetChessboardStyle(int32_t Size, TBrushStyle Style) {
    FChessboardSize = Size;
    FChessboardBrushStyle = Style;
}

// Remembers the chosen cursor as the user's, then shows it.
void TIEImageView::SetCursor(TCursor Value) {
    FUserCursor = FCurrentCursor = Value;
    TControl::SetCursor(Value);
    ShowCursor(Value);
}

// The cursor is only recorded when there is no owner. When the pointer is already over this
// window, the system cursor is set at once, so the change shows without a mouse move.
void TIEImageView::ShowCursor(TCursor C) {
    FCurrentCursor = C;
    if (!FHasOwner) return;
    TControl::SetCursor(C);
    if (Screen && HandleAllocated()) {
        POINT P;
        GetCursorPos(&P);
        if (WindowFromPoint(P) == Handle())
            if (HCURSOR H = Screen->Cursors(C)) ::SetCursor(H);
    }
}

// ---- backgrounds ---------------------------------------------------------------------------

bool IEGradientFillRect(TRect Rect, HDC DC, TColor Color1, bool Vertical, TColor Color2) {
    // ColorToRGB yields red in the low byte, then green, then blue. Each becomes a 16-bit channel
    // by shifting it up 8 bits, so 0xFF becomes 0xFF00. Vertex 0 is the top-left corner and vertex
    // 1 the bottom-right. The result is true when GradientFill succeeds.
    const int32_t C1 = ColorToRGB(Color1), C2 = ColorToRGB(Color2);
    TRIVERTEX V[2]{};
    V[0].x = Rect.left;
    V[0].y = Rect.top;
    V[0].Red = static_cast<COLOR16>((C1 & 0xFF) << 8);
    V[0].Green = static_cast<COLOR16>(((C1 >> 8) & 0xFF) << 8);
    V[0].Blue = static_cast<COLOR16>(((C1 >> 16) & 0xFF) << 8);
    V[1].x = Rect.right;
    V[1].y = Rect.bottom;
    V[1].Red = static_cast<COLOR16>((C2 & 0xFF) << 8);
    V[1].Green = static_cast<COLOR16>(((C2 >> 8) & 0xFF) << 8);
    V[1].Blue = static_cast<COLOR16>(((C2 >> 16) & 0xFF) << 8);
    GRADIENT_RECT Mesh{0, 1};
    return GradientFill(DC, V, 2, &Mesh, 1, Vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H) != 0;
}

void DrawViewBackground(TCanvas* C, TBitmap* Bitmap, TIEWallPaperStyle WallPaperStyle, TPicture* WallPaper,
                        TColor GradientEndColor, TBrushStyle ChessboardBrushStyle, int32_t ChessboardSize,
                        TRect ImageRect, int32_t W, int32_t H, int32_t Left, int32_t Top, TColor Background,
                        TIEBackgroundStyle Style) {
    // Area is the rectangle to fill. The frame and shadow styles need an image rectangle of at
    // least 2 by 2.
    const TRect Area(Left, Top, Left + W, Top + H);
    // The complement names a system colour for an RGB background (its top byte becomes $FF).
    const TColor Complement = static_cast<TColor>(~static_cast<uint32_t>(Background));
    const bool HasImage = ImageRect.right - ImageRect.left >= 2 && ImageRect.bottom - ImageRect.top >= 2;
    C->Pen().SetMode(pmCopy);
    switch (Style) {
        case iebsSolid:
        case iebsHorizontal:
        case iebsVertical:
        case iebsFDiagonal:
        case iebsBDiagonal:
        case iebsCross:
        case iebsDiagCross: {
            // Indexed by Style, so the seven hatch styles must be the first seven enumerators, in
            // this order.
            static const TBrushStyle Brushes[] = {bsSolid, bsHorizontal, bsVertical, bsFDiagonal,
                                                  bsBDiagonal, bsCross, bsDiagCross};
            C->Brush().SetColor(Background);
            C->Brush().SetStyle(Brushes[Style]);
            C->FillRect(Area);
            break;
        }
        case iebsChessboard: {
            // A size below 1 becomes 1, so the divisions stay valid.
            const int32_t S = std::max(ChessboardSize, 1);
            // Fast path: with a 24-bit bitmap and a solid brush, pixels are written straight into
            // the scan lines. They are in blue, green, red byte order, hence the shifts by 16, 8
            // and 0.
            if (Bitmap && Bitmap->PixelFormat() == pf24bit && ChessboardBrushStyle == bsSolid) {
                const int32_t A = ColorToRGB(Background), B = ColorToRGB(Complement);
                const uint8_t PA[3] = {static_cast<uint8_t>(A >> 16), static_cast<uint8_t>(A >> 8),
                                       static_cast<uint8_t>(A)};
                const uint8_t PB[3] = {static_cast<uint8_t>(B >> 16), static_cast<uint8_t>(B >> 8),
                                       static_cast<uint8_t>(B)};
                // The loops are clipped to the bitmap, so a fill area larger than the bitmap
                // writes nothing out of range.
                const int32_t X0 = std::max(Left, 0), X1 = std::min(Left + W, Bitmap->Width());
                const int32_t Y0 = std::max(Top, 0), Y1 = std::min(Top + H, Bitmap->Height());
                for (int32_t Y = Y0; Y < Y1; ++Y) {
                    auto* Row = static_cast<uint8_t*>(Bitmap->ScanLine(Y));
                    const int32_t RowSq = (Y - Top) / S;
                    for (int32_t X = X0; X < X1; ++X) {
                        // The square's parity picks the colour. With S = 8, a pixel 9 right and 3
                        // down is in square 1 of row 0, which is odd.
                        const uint8_t* P = ((X - Left) / S + RowSq) % 2 == 0 ? PA : PB;
                        std::copy(P, P + 3, Row + 3 * X);
                    }
                }
            } else {
                // Otherwise one FillRect per square. The last column and row are cut at W and H.
                C->Brush().SetStyle(ChessboardBrushStyle);
                for (int32_t Y = 0; Y < H; Y += S)
                    for (int32_t X = 0; X < W; X += S) {
                        C->Brush().SetColor(((X / S + Y / S) % 2 == 0) ? Complement : Background);
                        C->FillRect(TRect(Left + X, Top + Y, Left + std::min(X + S, W), Top + std::min(Y + S, H)));
                    }
            }
            break;
        }
        // A solid fill with the two corner-to-corner lines in the complement colour.
        case iebsDiagonals:
            C->Brush().SetStyle(bsSolid);
            C->Brush().SetColor(Background);
            C->FillRect(Area);
            C->Pen().SetStyle(psSolid);
            C->Pen().SetColor(Complement);
            C->MoveTo(Left, Top);
            C->LineTo(Left + W, Top + H);
            C->MoveTo(Left + W, Top);
            C->LineTo(Left, Top + H);
            break;
        // A button-face fill with a sunken edge just outside the image, widened by the system edge
        // metrics.
        case iebsCropped:
            C->Brush().SetStyle(bsSolid);
            C->Brush().SetColor(clBtnFace);
            C->FillRect(Area);
            if (HasImage) {
                RECT R{ImageRect.left - GetSystemMetrics(SM_CXEDGE), ImageRect.top - GetSystemMetrics(SM_CYEDGE),
                       ImageRect.right + GetSystemMetrics(SM_CXEDGE), ImageRect.bottom + GetSystemMetrics(SM_CYEDGE)};
                DrawEdge(C->Handle(), &R, EDGE_SUNKEN, BF_RECT);
            }
            break;
        // The background fill with a shadow along the image's right and bottom sides.
        case iebsCropShadow:
            C->Brush().SetStyle(bsSolid);
            C->Brush().SetColor(Background);
            C->FillRect(Area);
            if (HasImage) {
                DrawShadowRight(C, ImageRect.right, ImageRect.top, Background, 2, ImageRect.bottom + 3,
                                ImageRect.right + 5);
                DrawShadowBottom(C, ImageRect.left, ImageRect.bottom, Background, 2, ImageRect.bottom + 5,
                                 ImageRect.right + 4);
            }
            break;
        case iebsGradient:
            IEGradientFillRect(Area, C->Handle(), Background, /*Vertical=*/true, GradientEndColor);
            break;
    }
    // The brush goes back to solid, so a hatched style does not carry into later fills.
    C->Brush().SetStyle(bsSolid);
    // The wallpaper is drawn over the background at 0,0, whatever Left and Top are, and only when
    // it holds a non-empty graphic.
    if (WallPaper && WallPaper->Graphic() && !WallPaper->Graphic()->Empty()) {
        TGraphic& G = *WallPaper->Graphic();
        switch (WallPaperStyle) {
            case iewoNormal: C->Draw(0, 0, G); break;
            case iewoStretch: C->StretchDraw(TRect(0, 0, W, H), G); break;
            case iewoTile: {
                // A picture without size is drawn once: it would never advance.
                const int32_t GW = G.Width(), GH = G.Height();
                if (GW <= 0 || GH <= 0) {
                    C->Draw(0, 0, G);
                    break;
                }
                for (int32_t Y = 0; Y < H; Y += GH)
                    for (int32_t X = 0; X < W; X += GW) C->Draw(X, Y, G);
                break;
            }
        }
    }
}

// Draws straight onto a canvas across the whole control. Without a bitmap or an image rectangle,
// the chessboard always takes the FillRect path and the frame and shadow styles draw only their
// fill.
void TIEImageView::DrawBackgroundTo(TCanvas* Canvas) {
    DrawViewBackground(Canvas, /*Bitmap=*/nullptr, FWallPaperStyle, FWallPaper.get(), GradientEndColor,
                       FChessboardBrushStyle, FChessboardSize, TRect(0, 0, 0, 0), Width(), Height(), 0, 0, FBackground,
                       FBackgroundStyle);
}

// Draws the background into the back buffer, confined to ClipRect when that rectangle is not
// empty.
void TIEImageView::DrawBackgroundInto(TBitmap* Buffer, TRect ClipRect) {
    TCanvas& C = Buffer->Canvas();
    const bool Clip = ClipRect.right > ClipRect.left && ClipRect.bottom > ClipRect.top;
    gdi::TOwnedObject Rgn;
    if (Clip) {
        // CreateRectRgn leaves out the right and bottom edges, so the +1 keeps ClipRect's last
        // column and row inside.
        Rgn.Reset(CreateRectRgn(ClipRect.left, ClipRect.top, ClipRect.right + 1, ClipRect.bottom + 1));
        SelectClipRgn(C.Handle(), Rgn.Get());
    }
    bool Handled = false;
    // A handler that sets Handled replaces the built-in background entirely.
    if (OnDrawBackground) OnDrawBackground(this, &C, TRect(0, 0, Buffer->Width(), Buffer->Height()), Handled);
    if (!Handled)
        DrawViewBackground(&C, Buffer, FWallPaperStyle, FWallPaper.get(), GradientEndColor, FChessboardBrushStyle,
                           FChessboardSize, ImageRect(), Buffer->Width(), Buffer->Height(), 0, 0, FBackground,
                           FBackgroundStyle);
    // The clip is removed again so the layers drawn next are not confined by it.
    if (Clip) SelectClipRgn(C.Handle(), /*Region=*/nullptr);
}

// ---- composing and painting -------------------------------------------------------------

void TIEImageView::DrawLayers(TBitmap* Buffer, TRect ClipRect) {
    // The order matters: the visible area needs the extents, and the zoom tables need the display
    // sizes that UpdateVisibleArea computes.
    SyncLayers();
    UpdateExtents();
    UpdateVisibleArea();
    UpdateZoomTables();
    // In design mode only the geometry is updated and the buffer is left as it is.
    if (ComponentState().Contains(csDesigning)) return;
    TIEBitmap* Cur = FIEBitmap;
    bool Drawn = false;
    // An image whose alpha channel differs in size from it draws no layers; the buffer gets the
    // background only.
    const bool AlphaOk = !Cur->HasAlphaChannel() || (Cur->GetAlphaChannel()->Width() == Cur->Width() &&
                                                     Cur->GetAlphaChannel()->Height() == Cur->Height());
    if (Cur->Width() > 0 && Cur->Height() > 0 && AlphaOk) {
        for (int32_t I = 0; I < LayersCount(); ++I) {
            TIELayer* L = FLayers[I].get();
            if (!L->Visible || FDisplayWidth == 0 || FDisplayHeight == 0) continue;
            // Only layers smaller than 2 pixels in both directions are skipped, so a 1 by 100
            // layer still draws.
            if (L->Bitmap->Width() < 2 && L->Bitmap->Height() < 2) continue;
            // The background under the first drawn layer is skipped only when that layer fills the
            // whole buffer at full opacity with no alpha that could show through.
            if (!Drawn) {
                TIEBitmap* B = L->Bitmap;
                const bool Covers = FOffsetX < 1 && FOffsetY < 1 && FDisplayWidth >= Buffer->Width() &&
                                    FDisplayHeight >= Buffer->Height();
                const bool Opaque = !FEnableAlphaChannel || !B->HasAlphaChannel() || B->GetAlphaChannel()->Full;
                if (!(Covers && L->Transparency == 255 && Opaque)) DrawBackgroundInto(Buffer, ClipRect);
            }
            TResampleFilter F = FZoomFilter;
            if (L->UseResampleFilter) F = L->ResampleFilter;
            // Nearest-pixel drawing is used while zoom rendering is delayed, and for a layer sized
            // 0 by 0 at 100%.
            if (FDelayZoomCounter > 0 || (L->Width == 0 && L->Height == 0 && FZoomX == 100 && FZoomY == 100))
                F = rfNone;
            L->ClientAreaBox = TRect(FOffsetX, FOffsetY, FOffsetX + FDisplayWidth, FOffsetY + FDisplayHeight);
            // Unlike ClientAreaBox, DrawnDest and DrawnSource hold a width and a height in their
            // last two fields.
            L->DrawnDest = TRect(FOffsetX, FOffsetY, FDisplayWidth, FDisplayHeight);
            L->DrawnSource = TRect(FFirstVisibleX, FFirstVisibleY, FVisibleImageWidth, FVisibleImageHeight);
            // Columns and rows come from the zoom tables, so the picture and the conversions agree.
            TIERenderTables T;
            // Each column and row is clamped to this layer's last pixel, since a layer can be
            // smaller than the main image.
            if (F == rfNone && FTableCountX > 0 && FTableCountY > 0) {
                T.ColumnTable.resize(static_cast<size_t>(FDisplayWidth));
                T.RowTable.resize(static_cast<size_t>(FDisplayHeight));
                for (int32_t X = 0; X < FDisplayWidth; ++X)
                    T.ColumnTable[X] = std::min(XScr2Bmp(FOffsetX + X), L->Bitmap->Width() - 1);
                for (int32_t Y = 0; Y < FDisplayHeight; ++Y)
                    T.RowTable[Y] = std::min(YScr2Bmp(FOffsetY + Y), L->Bitmap->Height() - 1);
            }
            RECT Clip{ClipRect.left, ClipRect.top, ClipRect.right, ClipRect.bottom};
            L->Bitmap->RenderToTBitmapEx(Buffer, T.ColumnTable.empty() ? nullptr : &T, &Clip, FOffsetX, FOffsetY,
                                         FDisplayWidth, FDisplayHeight, FFirstVisibleX, FFirstVisibleY,
                                         FVisibleImageWidth, FVisibleImageHeight, FEnableAlphaChannel,
                                         /*RowCopy=*/false, L->Transparency, F, ieBlendNormal);
            Drawn = true;
        }
    }
    // Without any drawn layer, the buffer still gets the background.
    if (!Drawn) DrawBackgroundInto(Buffer, ClipRect);
    // The selection is drawn over the composed layers, either filled by inversion, shaded outside,
    // or both.
    if (FSelected && FSelVisible && !FSelectionMask->IsEmpty()) {
        if (FSelectionOptions.Contains(iesoFilled))
            FSelectionMask->DrawInverted(&Buffer->Canvas(), FOffsetX, FOffsetY, FDisplayWidth, FDisplayHeight,
                                         FFirstVisibleX, FFirstVisibleY, FVisibleImageWidth, FVisibleImageHeight);
        if (FSelectionOptions.Contains(iesoMarkOuter))
            FSelectionMask->DrawOuterShade(Buffer, FOffsetX, FOffsetY, FDisplayWidth, FDisplayHeight,
                                           FFirstVisibleX, FFirstVisibleY, FVisibleImageWidth, FVisibleImageHeight);
    }
}

void TIEImageView::PaintTo(TRect Rect) {
    if (!HasParentWindow() || !HandleAllocated()) return;
    const int32_t DW = GetDrawWidth(), DH = GetDrawHeight();
    // A size or format change forces a full recompose, since the resized buffer holds nothing
    // drawn.
    if (FBackBuffer->Width() != DW || FBackBuffer->Height() != DH || FBackBuffer->PixelFormat() != pf24bit) {
        FBackBuffer->SetPixelFormat(pf24bit);
        FBackBuffer->SetSize(DW, DH);
        FNeedsRecompose = true;
    }
    if (FNeedsRecompose) {
        // The whole buffer is composed: a later copy of another part must find it current.
        DrawLayers(FBackBuffer.get(), TRect(0, 0, DW, DH));
        if (OnDrawBackBuffer) OnDrawBackBuffer(this);
        FNeedsRecompose = false;
    }
    // Only the part of Rect that the buffer covers is copied.
    const int32_t W = std::min<int32_t>(Rect.Width(), DW), H = std::min<int32_t>(Rect.Height(), DH);
    HDC DC = Canvas().Handle();
    HDC Src = FBackBuffer->Canvas().Handle();
    if (IEScreenBitsPerPixel <= 8 && !IsRemoteSession()) {
        BITMAPINFOHEADER Hd{};
        Hd.biSize = sizeof(BITMAPINFOHEADER);
        Hd.biWidth = DW;
        // The back buffer's rows lie top-down from its first scan line: so the header says,
        // and the source rectangle counts from the top like the window's.
        Hd.biHeight = -DH;
        Hd.biPlanes = 1;
        Hd.biBitCount = 24;
        Hd.biCompression = BI_RGB;
        IEDrawDibDraw(FDrawDib, DC, Rect.left, Rect.top, W, H, &Hd, FBackBuffer->ScanLine(0), Rect.left, Rect.top, W, H,
                      0);
    } else if (IEScreenBitsPerPixel >= 24 || IsRemoteSession()) {
        BitBlt(DC, Rect.left, Rect.top, W, H, Src, Rect.left, Rect.top, SRCCOPY);
    } else {
        SetStretchBltMode(DC, HALFTONE);
        StretchBlt(DC, Rect.left, Rect.top, W, H, Src, Rect.left, Rect.top, W, H, SRCCOPY);
    }
    // The band is drawn over the fresh copy, which has just covered it.
    if (FRubberBand) DrawRubberBand();
    // A recreated window leaves a video graph posting to the old handle. The first paint checks
    // too: the window may have been recreated after the graph was made but before any paint.
    const HWND Wnd = Handle();
    if (Wnd != FLastWindowHandle) {
        if (FIO) FIO->UpdateDShowNotifyWindow();
        FLastWindowHandle = Wnd;
    }
}

// Repaints the window from the back buffer, then draws what lies on top of it: rubber band,
// handler output, selection and version text.
void TIEImageView::Paint() {
    if (!HasParentWindow()) return;
    const int32_t DW = GetDrawWidth(), DH = GetDrawHeight();
    if (DW == 0 || DH == 0) return;
    // In design mode only the background is drawn, straight onto the canvas.
    if (ComponentState().Contains(csDesigning)) {
        DrawViewBackground(&Canvas(), /*Bitmap=*/nullptr, FWallPaperStyle, FWallPaper.get(), GradientEndColor,
                           FChessboardBrushStyle, FChessboardSize, TRect(0, 0, 0, 0), Width(), Height(), 0, 0,
                           FBackground, FBackgroundStyle);
        return;
    }
    try {
        // While painting is locked the copy is skipped, but the full-repaint flag is still cleared
        // and the selection still drawn.
        if (FPaintLock == 0) {
            TRect R = FFullRepaint ? TRect(0, 0, DW, DH) : Canvas().ClipRect();
            // A zero right or bottom edge in the clip rectangle is widened to the full draw size.
            if (R.right == 0) R.right = DW;
            if (R.bottom == 0) R.bottom = DH;
            const bool Band = FRubberBand;
            FRubberBand = false;  // the copy wipes the segment; PaintTo draws it again
            PaintTo(R);
            FRubberBand = Band;
            if (Band) DrawRubberBand();
            if (OnDrawCanvas) OnDrawCanvas(this, &Canvas(), TRect(0, 0, DW, DH));
        }
        FFullRepaint = false;
        // While a rectangle selection is being dragged, the selection is left undrawn.
        if (!(FSelectingRect && FSelected)) DrawSelection(false);
        if (OnPaint) OnPaint(this);
    } catch (...) {
        // A paint must not fail the window: what was drawn stays, the next paint draws anew.
    }
    // Outside the try, so the version text appears even when the paint above threw. It sits in the
    // bottom-right corner, black on white.
    if (FDrawVersion) {
        TCanvas& C = Canvas();
        C.Font().SetName("Arial");
        C.Font().SetHeight(13);
        C.Font().SetColor(clBlack);
        C.Brush().SetStyle(bsSolid);
        C.Brush().SetColor(clWhite);
        const std::string T = std::string(LibName) + " Version " + LibVersion;
        C.TextOut(DW - C.TextWidth(T), DH - C.TextHeight(T), T);
    }
}
