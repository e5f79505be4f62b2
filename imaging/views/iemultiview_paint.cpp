// The thumbnail grid's layout and drawing: captions and the gaps they need, cells
// on the virtual grid, scroll bars sized to it, and the paint that composes the
// background, the wallpaper and every visible cell in one back buffer.
#include <algorithm>
#include <cstdlib>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/iedraw.h"
#include "imaging/bitmaps/iemisc.h"
#include "imaging/bitmaps/ievirtual.h"
#include "imaging/processing/resample.h"
#include "imaging/views/iemultiview.h"
#include "platform/commctl/commctrl.h"

namespace {

// Byte offsets of the UTF-8 characters of S, and S's size at the end.
std::vector<size_t> CharStarts(const std::string& S) {
    // Bytes whose top two bits are 10 continue a UTF-8 character, so every other byte starts one.
    // For "aé" (bytes 61 C3 A9) the starts are 0 and 1, and the final size 3 is appended.
    std::vector<size_t> R;
    for (size_t I = 0; I < S.size(); ++I)
        if ((static_cast<unsigned char>(S[I]) & 0xC0) != 0x80) R.push_back(I);
    // The appended size lets At[K] serve as the end of the K-th character, so the vector has one
    // entry more than the text has characters.
    R.push_back(S.size());
    return R;
}

// The grid's gradient runs to blue; its chessboard has 16-pixel squares.
constexpr TColor GradientEnd = static_cast<TColor>(0xFF0000);
constexpr int32_t ChessboardSize = 16;

}  // namespace

// CutSide 0 cuts the end and 1 cuts the start, each by one more character per step until the text
// fits Width. Any other value returns the text untouched. Text of fewer than two characters is
// returned as it is, even if too wide.
std::string IECutCaption(TCanvas& C, const std::string& Text, int Width, uint8_t CutSide) {
    if (CutSide > 1) return Text;
    const std::vector<size_t> At = CharStarts(Text);
    const int N = static_cast<int>(At.size()) - 1;
    std::string S = Text;
    // Cutting at the end takes two characters in the first step, at the start one.
    for (int Step = 1; C.TextWidth(S) > Width && N >= 2; ++Step) {
        // Keep is the number of characters left. For "abcdef" (N 6) cut at the end, step 1 keeps 4
        // ("abcd..."); cut at the start, it keeps 5 ("...bcdef").
        const int Keep = CutSide == 1 ? N - Step : N - Step - 1;
        if (Keep <= 0) return "...";
        // Cutting at character starts, not raw byte counts, keeps multibyte characters whole. At[N
        // - Keep] is where the last Keep characters begin.
        S = CutSide == 1 ? "..." + Text.substr(At[N - Keep]) : Text.substr(0, At[Keep]) + "...";
    }
    return S;
}

// Without an owner the caption starts with clBtnFace and a default font. With one it takes the
// owner's background and font.
TIEMText::TIEMText(TIEMultiView* AOwner, uint8_t APosition)
    : Background(AOwner ? AOwner->Background() : clBtnFace), Owner(AOwner), Position(APosition) {
    if (Owner) Font.Assign(Owner->Font());
}

// The text is measured in the caption's own font. Position 0 can only raise the upper gap and
// position 1 only the bottom gap, never lower them. For a height of 13 the upper gap rises to 15;
// the bottom gap rises to 15, or to 17 in box style.
void TIEMText::SetCaption(const std::string& Value) {
    if (Owner) {
        TCanvas& C = Owner->MeasureCanvas();
        C.Font().Assign(Font);
        const int32_t H = C.TextHeight(Value);
        // The gaps change without a new layout; the user's own gaps stay as they were.
        if (Position == 0 && Owner->FUpperGap < H + 2)
            Owner->FUpperGap = H + 2;
        else if (Position == 1 && Owner->FBottomGap < H + 2)
            Owner->FBottomGap = H + (Owner->FStyle == iemsBox ? 4 : 2);
    }
    Text = Value;
}

// A 1x1 24-bit bitmap is made on first use, so text can be measured before the window exists. Its
// font stays as the last caller set it, so each caller assigns its own font before measuring.
TCanvas& TIEMultiView::MeasureCanvas() {
    if (!FMeasure) FMeasure = std::make_unique<TBitmap>(1, 1, pf24bit);
    return FMeasure->Canvas();
}

// ---- settings that draw the cells again

void TIEMultiView::SetStyle(TIEMStyle Value) {
    // Each of these setters returns early on an equal value, because Update drops every cached
    // thumbnail and lays the grid out again.
    if (Value == FStyle) return;
    FStyle = Value;
    Update();
}

void TIEMultiView::SetSelectionStyle(TIESStyle Value) {
    if (Value == FSelectionStyle) return;
    FSelectionStyle = Value;
    Update();
}

void TIEMultiView::SetEnableMultiSelect(bool Value) {
    if (Value == FEnableMultiSelect) return;
    FEnableMultiSelect = Value;
    Update();
}

void TIEMultiView::SetThumbnailsBorderWidth(int32_t Value) {
    if (Value == FThumbnailsBorderWidth) return;
    FThumbnailsBorderWidth = Value;
    Update();
}

void TIEMultiView::SetThumbnailsBorderColor(TColor Value) {
    if (Value == FThumbnailsBorderColor) return;
    FThumbnailsBorderColor = Value;
    Update();
}

void TIEMultiView::SetThumbnailsInternalBorder(bool Value) {
    if (Value == FThumbnailsInternalBorder) return;
    FThumbnailsInternalBorder = Value;
    Update();
}

void TIEMultiView::SetThumbnailsInternalBorderColor(TColor Value) {
    if (Value == FThumbnailsInternalBorderColor) return;
    FThumbnailsInternalBorderColor = Value;
    Update();
}

// There is no equality test here, so giving the same picture again still runs a full Update.
void TIEMultiView::SetWallPaper(TPicture* Value) {
    FWallPaper->Assign(Value ? Value->Graphic() : nullptr);
    Update();
}

void TIEMultiView::SetWallPaperStyle(TIEWallPaperStyle Value) {
    if (Value == FWallPaperStyle) return;
    FWallPaperStyle = Value;
    Update();
}

// Both the current gap and the user's gap are set. Caption changes later raise only the current
// one.
void TIEMultiView::SetUpperGap(int32_t Value) {
    FUpperGap = FUserUpperGap = Value;
    Update();
}

void TIEMultiView::SetBottomGap(int32_t Value) {
    FBottomGap = FUserBottomGap = Value;
    Update();
}

void TIEMultiView::SetShowCaptions(bool Value) {
    if (Value == FShowCaptions) return;
    FShowCaptions = Value;
    Update();
}

void TIEMultiView::SetShowCellBackground(bool Value) {
    if (Value == FShowCellBackground) return;
    FShowCellBackground = Value;
    Update();
}

void TIEMultiView::SetBackground(TColor Value) {
    TIEView::SetBackground(Value);
    Update();
}

// Without a window only the field changes; CreateWnd applies flat bars when the window is made.
void TIEMultiView::SetFlatScrollBars(bool Value) {
    if (Value == FFlatScrollBars) return;
    FFlatScrollBars = Value;
    if (!HandleAllocated()) return;
    SwitchFlatScrollBars(Value);
}

void TIEMultiView::CreateWnd() {
    TIEView::CreateWnd();
    // A window made after the setting (a form file's, or a recreation) gets flat bars too.
    if (FFlatScrollBars) InitializeFlatSB(Handle());
}

// ---- layout

int32_t TIEMultiView::Columns() {
    // GridWidth -1 means as many columns as fit. For a client width of 500, HorizBorder 4 and
    // ThumbWidth 120 the result is (500-4)/124 = 4. The inner max only guards the division; the
    // result can be 0, and then ArrangeCells never wraps and puts every cell in one row.
    if (GridWidth != -1) return GridWidth;
    return std::max<int32_t>(0, (ClientWidth() - HorizBorder) / std::max(1, HorizBorder + ThumbWidth));
}

// In grid mode the cell at column K and row R sits at K*(ThumbWidth+HorizBorder)+HorizBorder
// across. For ThumbWidth 120 and border 4, column 2 starts at 252. The extents are the largest
// cell origins plus one cell and border. With no images they are a single cell's size.
void TIEMultiView::ArrangeCells() {
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());  // the loader reads the cells
    const int32_t C = Columns();
    int32_t K = 0, R = 0;
    FExtentW = FExtentH = 0;
    const bool Grid = FDisplayMode == mdGrid;
    for (auto& P : FImages) {
        TImage& Img = *P;
        const int32_t X = K * (ThumbWidth + HorizBorder) + (Grid ? HorizBorder : 0);
        const int32_t Y = R * (ThumbHeight + VertBorder) + (Grid ? VertBorder : 0);
        Img.X = X;
        Img.Y = Y;
        Img.Row = R;
        Img.Col = K;
        FExtentW = std::max(FExtentW, X);
        FExtentH = std::max(FExtentH, Y);
        if (!Grid) {
            K = R = 0;  // every cell in the one place
        } else if (++K == C) {
            K = 0;
            ++R;
        }
    }
    FExtentW += ThumbWidth + HorizBorder;
    FExtentH += ThumbHeight + VertBorder;
}

// ArrangeCells runs first so the extents are current. The furthest scroll position is the extent
// beyond the client area, and never negative.
void TIEMultiView::GetMaxViewXY(int32_t& MaxX, int32_t& MaxY) {
    ArrangeCells();
    MaxX = std::max<int32_t>(FExtentW - ClientWidth(), 0);
    MaxY = std::max<int32_t>(FExtentH - ClientHeight(), 0);
}

// FLoadW and FLoadH are written under the loader lock here, as in Paint.
void TIEMultiView::Resize() {
    TIEView::Resize();
    {
        std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
        FLoadW = Width();
        FLoadH = Height();
    }
    UpdateLayout(false);
}

// The bar works in 0..65535, so the whole scrollable length (client plus Max) is scaled into that
// range. For a client of 400 and Max 100000, Scale is about 1.532, the page is about 261 units and
// a view offset of 3064 shows as position 2000. With Max below 1 the bar is hidden.
void TIEMultiView::SetupBar(int Bar, int32_t Max) {
    const bool H = Bar == SB_HORZ;
    HWND W = Handle();
    if (Max < 1) {
        IEShowScrollBar(W, Bar, FALSE, FFlatScrollBars);
        return;
    }
    const int32_t Client = H ? ClientWidth() : ClientHeight();
    double& Scale = H ? FScaleX : FScaleY;
    Scale = (Client + Max - 1) / 65536.0;
    IESetScrollRange(W, Bar, 0, 65535, FALSE, FFlatScrollBars);
    IESetScrollPage(W, Bar, static_cast<int>(Client / Scale), TRUE, FFlatScrollBars);
    IESetScrollPos(W, Bar, static_cast<int>((H ? FViewX : FViewY) / Scale), FALSE, FFlatScrollBars);
    IEEnableScrollBar(W, Bar, ESB_ENABLE_BOTH, FFlatScrollBars);
    IEShowScrollBar(W, Bar, TRUE, FFlatScrollBars);
}

// The layout is deferred while painting is locked, while it is already running, or while the
// control is loading, being destroyed or has no parent or window. A request to drop the cache is
// remembered across deferrals, and FUpdating stops the calls below from entering it again.
void TIEMultiView::UpdateLayout(bool DropCache) {
    if (FPaintLock > 0 || FUpdating || ComponentState().Contains(csDestroying) ||
        ComponentState().Contains(csLoading) || !Parent() || !HandleAllocated()) {
        FLayoutPending = true;  // the first paint with a window runs it
        FLayoutDrop = FLayoutDrop || DropCache;
        return;
    }
    DropCache = DropCache || FLayoutDrop;
    FLayoutPending = FLayoutDrop = false;
    FUpdating = true;
    // With every cached thumbnail dropped, the next paint resamples each visible cell from its
    // stored image.
    if (DropCache) DropAllCachedThumbnails();
    ArrangeCells();
    // Showing or hiding a bar changes the client size: again until it stays.
    for (int Pass = 0; Pass < 9; ++Pass) {
        const int32_t CW = ClientWidth(), CH = ClientHeight();
        int32_t MX, MY;
        GetMaxViewXY(MX, MY);
        if (FViewX > MX || FViewY > MY) {
            std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
            FViewX = std::min(FViewX, MX);
            FViewY = std::min(FViewY, MY);
            ViewChange(0);
        }
        try {
            if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) SetupBar(SB_HORZ, MX);
            if (FScrollBars == ssVertical || FScrollBars == ssBoth) SetupBar(SB_VERT, MY);
        } catch (...) {
            // Bars that cannot be set up keep their old range; the layout goes on without them.
        }
        // A pass that leaves the client size unchanged means the bars have settled.
        if (ClientWidth() == CW && ClientHeight() == CH) break;
    }
    // Attached components fetch the selected image's bitmaps again after every layout.
    CallBitmapChangeCallbacks();
    FLastChangeKind = iectNone;
    FUpdating = false;
    Invalidate();
    // The frame and children are redrawn as well, so bars shown or hidden in the passes above
    // repaint too.
    RedrawWindow(Handle(), /*lprcUpdate=*/nullptr, /*hrgnUpdate=*/nullptr,
                 RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
}

// The count never goes below zero, and reaching zero runs the layout that was deferred while
// locked. An extra call at zero runs it again.
void TIEMultiView::UnlockPaint() {
    if (FPaintLock > 0) --FPaintLock;
    if (FPaintLock == 0) UpdateLayout();
}

// The cache is dropped because the settings that call this change how cells look.
void TIEMultiView::Update() {
    UpdateLayout(true);
    TIEView::Update();
}

// ---- painting

void TIEMultiView::Paint() {
    // Layouts deferred until a window existed run here before anything is measured.
    if (FLayoutPending) UpdateLayout(false);
    const int32_t CW = ClientWidth(), CH = ClientHeight();
    if (FPaintLock > 0 || CW == 0 || CH == 0) return;
    // The handle is taken again on every paint, so a recreated window is picked up.
    FLoadWindow = Handle();
    {
        std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
        FLoadW = Width();
        FLoadH = Height();
    }
    // The back buffer is reallocated only when the client size or the pixel format differs.
    if (FBackBuffer->Width() != CW || FBackBuffer->Height() != CH || FBackBuffer->PixelFormat() != ieRGB24)
        FBackBuffer->Allocate(CW, CH, ieRGB24);
    TBitmap* Buffer = FBackBuffer->GetWndBitmap();
    PaintTo(Buffer);
    // One copy of the whole composed area.
    HDC DC = Canvas().Handle();
    HDC Src = Buffer->Canvas().Handle();
    // Below 24 bits per pixel, a same-size StretchBlt in HALFTONE mode lets GDI approximate the
    // colours; remote sessions and true-colour screens get a plain copy.
    if (IEScreenBitsPerPixel > 23 || IsRemoteSession()) {
        BitBlt(DC, 0, 0, CW, CH, Src, 0, 0, SRCCOPY);
    } else {
        SetStretchBltMode(DC, HALFTONE);
        StretchBlt(DC, 0, 0, CW, CH, Src, 0, 0, CW, CH, SRCCOPY);
    }
}

// Each pass draws the background and then every visible cell, loading empty ones. A cell removed
// during loading restarts the pass. OnAllDisplayed fires when every visible cell ends with content
// and either the previous paint lacked some or a cell had to be loaded now.
void TIEMultiView::PaintTo(TBitmap* Bitmap) {
    TCanvas& C = Bitmap->Canvas();
    const int32_t CW = ClientWidth(), CH = ClientHeight();
    bool WasAllDisplayed = FAllDisplayed;
    for (bool Restart = true; Restart;) {
        Restart = false;
        // A wallpaper without size is drawn once, not tiled.
        DrawViewBackground(&C, Bitmap, FWallPaperStyle, FWallPaper.get(), GradientEnd, bsSolid, ChessboardSize,
                           TRect(0, 0, 0, 0), CW, CH, 0, 0, FBackground, BackgroundStyle);
        const int32_t Count = GetImageCount();
        if (Count == 0) break;
        // While playing or in single mode, only the clamped play index is drawn.
        const bool Single = FPlaying || FDisplayMode == mdSingle;
        const int32_t N = Single ? 1 : Count;
        int32_t I = 0;
        if (Single) I = FPlayIndex = std::clamp<int32_t>(FPlayIndex, 0, Count - 1);
        WasAllDisplayed = FAllDisplayed;
        FAllDisplayed = true;
        int32_t First = -1, Last = Count - 1;
        for (int32_t K = 0; K < N; ++K, I = (I + 1) % Count) {
            if (OnDrawProgress && N > 1) OnDrawProgress(this, static_cast<int32_t>(K * 100.0 / N), I);
            if (IsImageVisible(I)) {
                if (First < 0) First = I;
                bool Empty;
                {
                    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
                    // A stale cache is dropped first, so the cell below either resamples from its
                    // image or counts as empty.
                    DropStaleCachedThumbnail(I);
                    Empty = !FImages[I]->Image && !FImages[I]->Cache;
                }
                if (Empty) {
                    WasAllDisplayed = false;
                    if (!LoadForPaint(I)) {
                        Restart = true;  // the image was removed: from the start again
                        break;
                    }
                    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
                    if (!FImages[I]->Image && !FImages[I]->Cache) FAllDisplayed = false;
                }
                // Selection is shown only in grid mode and only while VisibleSelection is on.
                const bool Selected = (I == FSelected || (FEnableMultiSelect && IsImageSelected(I))) &&
                                      VisibleSelection && FDisplayMode == mdGrid;
                DrawThumbnail(Bitmap, I, Selected);
            } else if (First >= 0 && Last == Count - 1) {
                Last = I - 1;
            }
        }
        if (!Restart && !Single) KeepLoaded(First, Last);
        if (!Restart && OnDrawProgress && N > 1) OnDrawProgress(this, 100, 0);
    }
    if (FAllDisplayed && !WasAllDisplayed && OnAllDisplayed) OnAllDisplayed(this);
}

// W and A are the width and height left for the image: the cell, or the frame's inner rectangle,
// minus both gaps and the info line. For a height of 120, gaps of 4 and 17 and an info line of 13,
// A is 86. The pair is the key a cached thumbnail is checked against.
void TIEMultiView::CellArea(int32_t Index, int32_t& W, int32_t& A) {
    TImage& Img = *FImages[Index];
    W = ThumbWidth;
    int32_t H = ThumbHeight;
    if (FFrame >= 0 && FFrameNormalBitmap) {
        W = FFrameInner.right - FFrameInner.left;
        H = FFrameInner.bottom - FFrameInner.top;
    }
    int32_t Hi = 0;
    if (FShowCaptions && !Img.InfoText->Text.empty()) {
        TCanvas& C = MeasureCanvas();
        C.Font().Assign(Img.InfoText->Font);
        Hi = C.TextHeight(Img.InfoText->Text);
    }
    A = H - CurrentBottomGap() - CurrentUpperGap() - Hi;
}

void TIEMultiView::DropStaleCachedThumbnail(int32_t Index) {
    TImage& Img = *FImages[Index];
    if (!Img.Cache) return;
    // Sizes changed without Update: the thumbnail drawn for the old cell would not fit.
    int32_t W, A;
    CellArea(Index, W, A);
    if (W != Img.CacheW || A != Img.CacheH) DropCachedThumbnail(Img);
}

void TIEMultiView::DrawThumbnail(TBitmap* Bitmap, int32_t Index, bool DrawnSelected) {
    // A completion never changes an entry or a store while its cell is drawn.
    std::lock_guard<std::recursive_mutex> G(IEMViewLoaderLock());
    TImage& Img = *FImages[Index];
    TCanvas& C = Bitmap->Canvas();
    const int32_t U = CurrentUpperGap(), B = CurrentBottomGap();
    // L and T turn the cell's virtual position into client coordinates by subtracting the scroll
    // offset. W and H start as the cell size and are narrowed by the frame and by
    // OnBeforeImageDrawEx.
    int32_t L = Img.X - FViewX, T = Img.Y - FViewY, W = ThumbWidth, H = ThumbHeight;
    if (OnBeforeImageDraw) OnBeforeImageDraw(this, Index, L, T, &C);
    const bool Framed = FFrame >= 0 && FFrameNormalBitmap;
    if (Framed) {
        // The frame scaled to the cell, its alpha over the background; the image goes inside.
        TIEBitmap* F = Index == FSelected ? FFrameSelectedBitmap.get() : FFrameNormalBitmap.get();
        F->RenderToTBitmap(Bitmap, L, T, W, H, 0, 0, F->Width(), F->Height(), 255, rfNone);
        W = FFrameInner.right - FFrameInner.left;
        H = FFrameInner.bottom - FFrameInner.top;
        L += FFrameInner.left;
        T += FFrameInner.top;
    }
    int32_t KeyW, KeyA;
    // The key is taken after the frame narrows the cell but before OnBeforeImageDrawEx, the same
    // way CellArea computes it. This keeps DropStaleCachedThumbnail's comparison consistent.
    CellArea(Index, KeyW, KeyA);
    if (OnBeforeImageDrawEx) {
        // The event's rectangle is in cell coordinates. Changing it to (4,4,116,116) moves the
        // image area 4 pixels in and makes it 112 wide.
        TRect R(0, 0, W, H);
        OnBeforeImageDrawEx(this, Index, L, T, Bitmap, R);
        W = R.right - R.left;
        H = R.bottom - R.top;
        L += R.left;
        T += R.top;
    }
    TIEMText& Top = *Img.TopText;
    TIEMText& Info = *Img.InfoText;
    TIEMText& Bottom = *Img.BottomText;
    int32_t Hi = 0;
    if (FShowCaptions && !Info.Text.empty()) {
        C.Font().Assign(Info.Font);
        Hi = C.TextHeight(Info.Text);
    }
    const int32_t A = H - B - U - Hi;

    // The cell's background.
    const TColor CellColour = DrawnSelected && FSelectionStyle == iessBox ? clHighlight
                              : DrawImageBackground                       ? Img.Background
                                                                          : ThumbnailsBackground;
    if (FShowCellBackground)
        DrawViewBackground(&C, Bitmap, iewoNormal, /*WallPaper=*/nullptr, GradientEnd, bsSolid, ChessboardSize,
                           TRect(0, 0, 0, 0), W, H, L, T, CellColour, ThumbnailsBackgroundStyle);

    // The image: resampled once to the cell into the cache store, later copied from there.
    int32_t E = 0, F = 0, Gw = 0, Gh = 0;
    bool Drawn = false;
    // The first draw of a cell needs an image with a non-zero size and a positive area. Gw and Gh
    // are the size ScaleToFit gives for the source in W by A.
    if (!Img.Cache && Img.Image && W > 0 && A > 0 && FList->GetImageWidth(Img.Image) > 0 &&
        FList->GetImageHeight(Img.Image) > 0) {
        TIEBitmap Src;
        FList->CopyToIEBitmap(Img.Image, &Src);  // a copy: the store's pixels stay as they are
        ScaleToFit(Src.Width(), Src.Height(), W, A, Gw, Gh);
        TIEBitmap Out;
        // One-bit images being shrunk go to 24 bits through ResampleBWToRGB24; all others are
        // resampled nearest-neighbour in their own format.
        if (Src.PixelFormat() == ie1g && (Gw < Src.Width() || Gh < Src.Height())) {
            Out.Allocate(Gw, Gh, ieRGB24);
            ResampleBWToRGB24(&Src, 0, 0, Src.Width() - 1, Src.Height() - 1, &Out);
        } else {
            Out.Allocate(Gw, Gh, Src.PixelFormat());
            ResampleNearest(&Src, &Out);
        }
        // The alpha channel is resampled on its own and keeps the source's Full flag.
        if (Src.HasAlphaChannel()) {
            ResampleNearest(Src.GetAlphaChannel(), Out.GetAlphaChannel());
            Out.GetAlphaChannel()->Full = Src.GetAlphaChannel()->Full;
        }
        // The image is centred in the area, below the upper gap. For W 120 and Gw 80, it starts 20
        // pixels in.
        E = L + std::abs(W - Gw) / 2;
        F = T + std::abs(A - Gh) / 2 + U;
        Out.RenderToTBitmapEx(Bitmap, /*Tables=*/nullptr, /*ClipRect=*/nullptr, E, F, Gw, Gh, 0, 0, Gw, Gh,
                              EnableAlphaChannel, /*RowCopy=*/false, 255, rfNone, ieBlendNormal);
        // The cache keeps the source size recorded in the list next to the resampled pixels.
        // Img.Drawn holds the image rectangle relative to E and F, for the internal border.
        Img.Cache = FCache->AddBitmap(&Out);
        FCache->SetSourceWidth(Img.Cache, FList->GetSourceWidth(Img.Image));
        FCache->SetSourceHeight(Img.Cache, FList->GetSourceHeight(Img.Image));
        Img.CacheW = KeyW;
        Img.CacheH = KeyA;
        Img.Drawn = TRect(0, 0, Gw, Gh);
        Drawn = true;
    } else if (Img.Cache) {
        // One bitmap is reused for every cached cell rather than allocated per cell.
        if (!FCellBitmap) FCellBitmap = std::make_unique<TIEBitmap>();
        TIEBitmap& Thumb = *FCellBitmap;
        FCache->CopyToIEBitmap(Img.Cache, &Thumb);
        Gw = Thumb.Width();
        Gh = Thumb.Height();
        E = L + std::abs(W - Gw) / 2;
        F = T + std::abs(A - Gh) / 2 + U;
        Thumb.RenderToTBitmapEx(Bitmap, /*Tables=*/nullptr, /*ClipRect=*/nullptr, E, F, Gw, Gh, 0, 0, Gw, Gh,
                                /*EnableAlpha=*/true, /*RowCopy=*/false, 255, rfNone, ieBlendNormal);
        Drawn = true;
    }
    // The pen is reset because the events and the background drawing may have changed it.
    C.Pen().SetMode(pmCopy);
    C.Pen().SetStyle(psSolid);
    C.Pen().SetWidth(1);
    if (Drawn) {
        if (FThumbnailsInternalBorder) {
            C.Pen().SetColor(FThumbnailsInternalBorderColor);
            C.Brush().SetStyle(bsClear);
            C.Rectangle(E + Img.Drawn.left, F + Img.Drawn.top, E + Img.Drawn.right, F + Img.Drawn.bottom);
        }
        if (FShowCellBackground) {
            // The margins around the image in the cell's plain colour.
            C.Brush().SetStyle(bsSolid);
            C.Brush().SetColor(CellColour);
            C.FillRect(TRect(L, T, E, T + H));
            C.FillRect(TRect(E + Gw, T, L + W, T + H));
            C.FillRect(TRect(E, T, E + Gw, F));
            C.FillRect(TRect(E, F + Gh, E + Gw, T + H));
        }
    }

    // Captions: the top one, the info line and the bottom one, each cut to the cell.
    int32_t Band = 0;
    if (FShowCaptions) {
        // BackgroundStyle 1 draws a caption with a clear brush. In box selection the caption takes
        // the highlight colours. Each caption is cut to the area's width.
        auto Prepare = [&](TIEMText& Tx) {
            C.Font().Assign(Tx.Font);
            const bool Solid = Tx.BackgroundStyle != 1;
            C.Brush().SetStyle(Solid ? bsSolid : bsClear);
            if (DrawnSelected && FSelectionStyle == iessBox) {
                C.Font().SetColor(clHighlightText);
                if (Solid) C.Brush().SetColor(clHighlight);
            } else if (Solid) {
                C.Brush().SetColor(Tx.Background);
            }
            return IECutCaption(C, Tx.Text, W, Tx.CutSide);
        };
        if (!Top.Text.empty()) {
            const std::string S = Prepare(Top);
            // In flat style the whole top band is filled. Otherwise only the text's own box gets
            // the solid brush.
            if (FStyle == iemsFlat && Top.BackgroundStyle != 1) C.FillRect(TRect(L, T, L + W, T + C.TextHeight(S)));
            C.TextOut(L + (W - C.TextWidth(S)) / 2, T, S);
        }
        if (!Info.Text.empty()) {
            const std::string S = Prepare(Info);
            // The info line sits just above the bottom gap.
            if (FStyle == iemsFlat && Info.BackgroundStyle != 1) C.FillRect(TRect(L, T + H - B - Hi, L + W, T + H - B));
            C.TextOut(L + (W - C.TextWidth(S)) / 2, T + H - B - Hi, S);
        }
        if (!Bottom.Text.empty()) {
            const std::string S = Prepare(Bottom);
            const int32_t Bh = C.TextHeight(S);
            // The bottom caption sits one pixel above the cell's lower edge and is filled in every
            // style. Band reserves its strip plus 3 pixels for the box frames below.
            if (Bottom.BackgroundStyle != 1) C.FillRect(TRect(L, T + H - Bh - 1, L + W, T + H));
            C.TextOut(L + (W - (C.TextWidth(S) + 2)) / 2 + 1, T + H - Bh - 1, S);
            Band = Bh + 3;
        }
    }

    // Box style frames the drawn image, the cell above the bottom caption's band, and that band
    // itself.
    if (FStyle == iemsBox) {
        if (Drawn) Draw3DFrame(&C, E, F, E + Gw - 1, F + Gh - 1, 0x808080, 0xFFFFFF);
        if (U + B > 0 || (FShowCaptions && !Info.Text.empty()))
            Draw3DFrame(&C, L, T, L + W - 1, T + H - Band - 1, 0xFFFFFF, 0x000000);
        if (FShowCaptions && !Bottom.Text.empty())
            Draw3DFrame(&C, L, T + H - Band + 2, L + W - 1, T + H - 1, 0x808080, 0xFFFFFF);
    }
    if (OnImageDraw) OnImageDraw(this, Index, L, T, &C);

    C.Brush().SetStyle(bsClear);
    C.Pen().SetColor(FThumbnailsBorderColor);
    // Border rings grow outward one pixel each, so a width of 2 draws rectangles 1 and 2 pixels
    // outside the cell.
    for (int32_t I = 1; I <= FThumbnailsBorderWidth; ++I) C.Rectangle(L - I, T - I, L + W + I, T + H + I);
    // The outline is skipped in box selection, when OnBeforeImageDrawEx is set, and for framed
    // cells.
    if (DrawnSelected && FSelectionStyle != iessBox && !OnBeforeImageDrawEx && !Framed) {
        // Wider while the grid has the focus.
        const int32_t N = Focused() ? SelectionWidth : 1;
        C.Pen().SetColor(SelectionColor);
        for (int32_t I = 1; I <= N; ++I) C.Rectangle(L - I, T - I, L + W + I, T + H + I);
    }
    // The brush is left solid for the drawing that follows.
    C.Brush().SetStyle(bsSolid);
}
