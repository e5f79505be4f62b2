/*
 * Skins three common controls. The track bar answers NM_CUSTOMDRAW and draws its own channel and
 * thumb while leaving ticks to the control. The up-down and progress controls take over WM_PAINT
 * through HandlePaintMessage, compose their picture in an off-screen bitmap and copy it once to
 * the target DC. Each BeforeMessage returns false when it answered a message itself and otherwise
 * hands it on. ProgressFill turns a position and range into a pixel width for the progress fill.
 */
#include "skin/skin_range_controls.h"

#include <algorithm>

#include "platform/gdi/gdi_scope.h"
#include "skin/skin_bitmaps.h"
#include "skin/skin_control_paint.h"
#include "skin/skin_frames.h"

namespace {

DWORD StyleOf(TSkinControl& S) { return static_cast<DWORD>(S.GetWindowLongAW(S.Handle, GWL_STYLE)); }

bool PartHasImage(const std::unique_ptr<TDataSkinObject>& P) { return P && P->Bitmap && !P->Bitmap->Empty(); }
bool PartHasImage(const std::unique_ptr<TDataSkinBorder>& P) { return P && P->Bitmap && !P->Bitmap->Empty(); }

}  // namespace

// ---- Track bar -----------------------------------------------------------------------
bool TSkinTrackBar::BeforeMessage(TMessage& M) {
    // Only custom-draw notifications are answered here; other notices return true and go on
    // unchanged.
    if (M.Msg == WM_NOTIFY || M.Msg == CN_NOTIFY) {
        auto* H = reinterpret_cast<NMHDR*>(M.LParam);
        if (!H || H->code != NM_CUSTOMDRAW) return true;
        M.Result = CustomDraw(*reinterpret_cast<NMCUSTOMDRAW*>(M.LParam));
        return false;
    }
    return TSkinControl::BeforeMessage(M);
}

LRESULT TSkinTrackBar::CustomDraw(NMCUSTOMDRAW& D) {
    // The prepaint stage asks for per-item notices; thumb and channel are then drawn here and the
    // default skipped, while other parts draw as usual.
    if (D.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (D.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
    switch (D.dwItemSpec) {
        case TBCD_THUMB: DrawThumb(D.hdc); return CDRF_SKIPDEFAULT;
        case TBCD_CHANNEL: DrawChannel(D.hdc); return CDRF_SKIPDEFAULT;
        default: return CDRF_DODEFAULT;
    }
}

void TSkinTrackBar::DrawChannel(HDC Dc) {
    if (!SkinData) return;
    RECT C{};
    SendMessageW(Handle, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&C));
    if ((StyleOf(*this) & TBS_VERT) && SkinData->TrackVert && SkinData->TrackVert->Bitmap) {
        TDataSkinObject& P = *SkinData->TrackVert;
        RECT V{C.top, C.left, C.bottom, C.right};  // the channel comes lying down
        TBitmap& B = *P.Bitmap;
        int W = B.Width(), H = B.Height(), T = P.TopHeight, Bo = P.BottomHeight;
        // Three slices: the top cap T and bottom cap Bo are copied unscaled, and the middle is
        // stretched to fill. An image narrower than the channel is centred: W 6 in a channel 10
        // wide gives O = 2.
        int Cw = V.right - V.left, Ch = V.bottom - V.top;
        int O = W < Cw ? (Cw - W) / 2 : 0;
        HDC S = B.Canvas().Handle();
        StretchBlt(Dc, V.left + O, V.top, W, T, S, 0, 0, W, T, SRCCOPY);
        StretchBlt(Dc, V.left + O, V.top + T, W, Ch - T - Bo, S, 0, T, W, H - T - Bo, SRCCOPY);
        StretchBlt(Dc, V.left + O, V.bottom - Bo, W, Bo, S, 0, H - Bo, W, Bo, SRCCOPY);
    } else if (SkinData->Track && SkinData->Track->Bitmap) {
        TDataSkinObject& P = *SkinData->Track;
        TBitmap& B = *P.Bitmap;
        int W = B.Width(), H = B.Height(), L = P.LeftWidth, Rt = P.RightWidth;
        int Cw = C.right - C.left, Ch = C.bottom - C.top;
        // Half the channel's height down, as the skins are drawn for it.
        int O = H < Ch ? Ch / 2 : 0;
        HDC S = B.Canvas().Handle();
        // Horizontal three slices: left cap L and right cap Rt unscaled, with the middle stretched
        // to the channel's width.
        StretchBlt(Dc, C.left, C.top + O, L, H, S, 0, 0, L, H, SRCCOPY);
        StretchBlt(Dc, C.left + L, C.top + O, Cw - L - Rt, H, S, L, 0, W - L - Rt, H, SRCCOPY);
        StretchBlt(Dc, C.right - Rt, C.top + O, Rt, H, S, W - Rt, 0, Rt, H, SRCCOPY);
    }
}

void TSkinTrackBar::DrawThumb(HDC Dc) {
    if (!IsWindow(Handle) || !SkinData) return;
    RECT T{};
    SendMessageW(Handle, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&T));
    TBitmap* Image = nullptr;
    if ((StyleOf(*this) & TBS_VERT) && SkinData->TrackThumbVert)
        Image = SkinData->TrackThumbVert->Bitmap.get();
    else if (SkinData->TrackThumbHorz)
        Image = SkinData->TrackThumbHorz->Bitmap.get();
    if (Image && !Image->Empty()) {
        DrawStripFrameOnDC(Dc, TRect(T), 5, 2, *Image);
        return;
    }
    // Without a thumb image: a white rectangle outlined in the skin's button-shadow colour.
    gdi::TOwnedObject Brush(CreateSolidBrush(0xFFFFFF));
    gdi::TOwnedObject Pen(CreatePen(PS_SOLID, 1, static_cast<COLORREF>(ColorToRGB(SkinData->ColButtonShadow))));
    gdi::TSelected BrushIn(Dc, Brush.Get()), PenIn(Dc, Pen.Get());
    Rectangle(Dc, T.left, T.top, T.right, T.bottom);
}

void TSkinTrackBar::SkinChanged() {
    // Focusing it makes the control draw itself anew; the focus goes back.
    HWND Before = SetFocus(Handle);
    if (Before && Before != Handle) SetFocus(Before);
}

// ---- Up-down -------------------------------------------------------------------------
bool TSkinUpDown::BeforeMessage(TMessage& M) {
    switch (M.Msg) {
        case WM_PAINT: HandlePaintMessage(*this, M); return false;
        case WM_ERASEBKGND:
            // With Control set nothing is filled here; either way the erase is reported as done.
            if (!Control) {
                RECT R;
                GetClientRect(Handle, &R);
                FillRectColor(reinterpret_cast<HDC>(M.WParam), TRect(R), 0xFFFFFF);
            }
            M.Result = 1;
            return false;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // On a press the old procedure runs before msPressed is set; on release the state is
            // cleared first. In both cases the repaint comes last and sees the new state.
            CallPrevious(M);
            MouseState.Include(msPressed);
            PaintFrame(nullptr);
            return false;
        case WM_LBUTTONUP:
            MouseState.Exclude(msPressed);
            CallPrevious(M);
            PaintFrame(nullptr);
            return false;
        default: return TSkinControl::BeforeMessage(M);
    }
}

void TSkinUpDown::Draw(HDC Dc, const TRect& Rect) {
    if (!SkinData) return;
    TRect R = Rect;
    if (Embedded) {
        RECT Client;
        GetClientRect(Handle, &Client);
        FillRectColor(Dc, TRect(Client), 0xFFFFFF);
        RECT P, U;
        GetWindowRect(GetParent(Handle), &P);
        GetWindowRect(Handle, &U);
        // The arrows keep 3 pixels off the edit's border.
        if (U.top - P.top < 3) R.top += 3 - (U.top - P.top);
        if (P.bottom - U.bottom < 3) R.bottom -= 3 - (P.bottom - U.bottom);
        if (P.right - U.right < 3) R.right -= 3 - (P.right - U.right);
    }
    int W = R.Width(), H = R.Height();
    if (W <= 0 || H <= 0) return;
    TBitmap Work(W, H);
    HDC B = Work.Canvas().Handle();
    FillRectColor(B, TRect(0, 0, W, H), SkinData->ColButtonFace);
    POINT Cursor;
    GetCursorPos(&Cursor);
    ScreenToClient(Handle, &Cursor);
    Enabled = !(StyleOf(*this) & WS_DISABLED);
    // Button state: 1 normal, S = 2 for the half under the cursor while pressed, 3 when disabled.
    int S = MouseState.Contains(msPressed) ? 2 : 1;
    bool Horz = StyleOf(*this) & UDS_HORZ;
    struct Button {
        TRect R;
        int Kind, State;
    } Buttons[2];
    if (Horz) {
        int Half = W / 2;
        Buttons[0] = {TRect(0, 0, Half, H), 2, Cursor.x < Half ? S : 1};
        Buttons[1] = {TRect(Half, 0, W, H), 3, Cursor.x >= Half ? S : 1};
    } else {
        int Half = H / 2;
        Buttons[0] = {TRect(0, 0, W, Half), 0, Cursor.y < Half ? S : 1};
        Buttons[1] = {TRect(0, Half, W, H), 1, Cursor.y >= Half ? S : 1};
    }
    TDataSkinBorder* Part = Horz ? SkinData->UpDownHorz.get() : SkinData->UpDownVert.get();
    for (Button& Bt : Buttons) {
        if (!Enabled) Bt.State = 3;
        if (Part && Part->Bitmap && !Part->Bitmap->Empty()) {
            // Kinds 0 and 1 are the vertical halves, 2 and 3 the horizontal ones, and each
            // orientation has its own bitmap. Horizontal kinds reuse the same frame indices as
            // vertical ones: vertical lower pressed gives 2 + 4 = 6, horizontal right disabled
            // gives 3 + 12 - 8 = 7.
            int Index = Bt.State + 4 * Bt.Kind - (Bt.Kind >= 2 ? 8 : 0);
            DrawStretchedFrame(B, Bt.R, *Part->Bitmap, /*Transparent=*/true, Part->FrameCount, Index);
            if (Part->Bitmap2 && !Part->Bitmap2->Empty() && Part->FrameCount > 0) {
                // The glyph frame is the second bitmap's width divided by FrameCount, centred in
                // the button.
                int G = Part->Bitmap2->Width() / Part->FrameCount, Gh = Part->Bitmap2->Height();
                int L = Bt.R.left + (Bt.R.Width() - G) / 2, T = Bt.R.top + (Bt.R.Height() - Gh) / 2;
                DrawStretchedFrame(B, TRect(L, T, L + G, T + Gh), *Part->Bitmap2, /*Transparent=*/true,
                                   Part->FrameCount, Index);
            }
        } else {
            TCanvas& C = Work.Canvas();
            // Without an image, plain rectangles are drawn; vertical arrows sit 2 pixels above
            // centre.
            C.Brush().SetColor(Bt.State == 1 || Bt.State == 3 ? SkinData->ColButtonFace : SkinData->ColButtonShadow);
            C.Pen().SetColor(SkinData->ColButtonDkShadow);
            C.Rectangle(Bt.R);
            int X = Bt.R.left + Bt.R.Width() / 2, Y = Bt.R.top + Bt.R.Height() / 2;
            DrawArrowGlyph(C, X, Bt.Kind >= 2 ? Y : Y - 2, Bt.Kind);
        }
    }
    BitBlt(Dc, R.left, R.top, W, H, Work.Canvas().Handle(), 0, 0, SRCCOPY);
}

// ---- Progress bar ----------------------------------------------------------------------
int ProgressFill(int Width, int Pos, int Min, int Max) {
    // An empty or inverted range, or no width, gives 0, and Pos is clamped into the range.
    // Example: Width 100, Pos 1, Min 0, Max 3 gives (100 * 1 + 1) / 3 = 33.
    if (Max <= Min || Width <= 0) return 0;
    const int64_t Range = static_cast<int64_t>(Max) - Min;
    const int64_t Done = std::clamp<int64_t>(static_cast<int64_t>(Pos) - Min, 0, Range);
    // Rounded half up, as MulDiv rounds; in 64 bits, as the range may not fit in 32.
    return static_cast<int>((static_cast<int64_t>(Width) * Done + Range / 2) / Range);
}

bool TSkinProgress::BeforeMessage(TMessage& M) {
    switch (M.Msg) {
        case WM_PAINT:
            // Without a progress image, true hands painting back to the control.
            if (!SkinData || !PartHasImage(SkinData->Progress)) return true;
            HandlePaintMessage(*this, M);
            M.Result = 0;
            return false;
        case WM_ERASEBKGND: M.Result = 1; return false;
        default: return TSkinControl::BeforeMessage(M);
    }
}

void TSkinProgress::Draw(HDC Dc, const TRect& R) {
    if (!SkinData || !PartHasImage(SkinData->Progress)) return;
    TDataSkinBorder& P = *SkinData->Progress;
    // Style 1 draws chunks from the ProgressChunk part over a one-frame background; otherwise the
    // part is a two-frame strip, with frame 1 as the background and frame 2 as the fill.
    bool Chunks = P.Style == 1;
    if (Chunks && !PartHasImage(SkinData->ProgressChunk)) return;
    bool Vertical = StyleOf(*this) & PBS_VERTICAL;
    // A vertical bar is composed lying down, with width and height swapped, and turned at the end.
    int W = Vertical ? R.Height() : R.Width(), H = Vertical ? R.Width() : R.Height();
    if (W <= 0 || H <= 0) return;
    TBitmap Work(W, H, pf24bit);
    HDC B = Work.Canvas().Handle();
    TRect All(0, 0, W, H);
    FillRectColor(B, All, SkinData->ColButtonFace);
    auto Frame = [&](const TRect& Where, int Count, int Index) {
        auto F = RenderNineGridFrame(Where, *P.Bitmap, P.Margins(), /*Vertical=*/false, P.Tile != 0, Count, Index);
        if (F && !F->Empty()) DrawBitmapTransparent(B, Where, *F, clFuchsia);
    };
    Frame(All, Chunks ? 1 : 2, 1);
    int Pos = static_cast<int>(SendMessageW(Handle, PBM_GETPOS, 0, 0));
    // With FALSE PBM_GETRANGE answers the high limit, with TRUE the low one.
    int Max = static_cast<int>(SendMessageW(Handle, PBM_GETRANGE, FALSE, 0));
    int Min = static_cast<int>(SendMessageW(Handle, PBM_GETRANGE, TRUE, 0));
    int Fill = ProgressFill(W, Pos, Min, Max);
    if (Fill > 0) {
        if (!Chunks) {
            Frame(TRect(0, 0, Fill, H), 2, 2);
        } else {
            TDataSkinObject& C = *SkinData->ProgressChunk;
            TBitmap& Img = *C.Bitmap;
            int Cw = Img.Width(), Ch = Img.Height();
            int Y = (H - Ch) / 2;
            // Tiled chunks are copied end to end into a strip Fill wide, so the last one is cut,
            // and the strip is centred vertically. Otherwise a single chunk is stretched into a
            // 2-pixel inset, which needs H above 4.
            if (C.Tile == 1 && Cw > 0) {
                TBitmap Strip(Fill, Ch);
                for (int X = 0; X < Fill; X += Cw) Strip.Canvas().Draw(X, 0, Img);
                DrawBitmapTransparent(B, TRect(C.LeftWidth + 2, Y, C.LeftWidth + 2 + Fill, Y + Ch), Strip,
                                      clFuchsia);
            } else if (H > 4) {
                TBitmap Strip(Fill, H - 4);
                StretchFrameKeepingMargins(Strip.Canvas().Handle(), TRect(0, 0, Fill, H - 4), Img, /*Vertical=*/false,
                                           1, 1, C.Margins());
                DrawBitmapTransparent(B, TRect(2, 2, 2 + Fill, H - 2), Strip, clFuchsia);
            }
        }
    }
    // Turns the lying-down picture back into the control's shape before the copy.
    if (Vertical) RotateBitmapLeft(Work);
    BitBlt(Dc, R.left, R.top, R.Width(), R.Height(), Work.Canvas().Handle(), 0, 0, SRCCOPY);
}
