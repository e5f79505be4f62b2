/*
 * Provides a button that draws its whole face itself and a label that reports when the mouse
 * enters and leaves it, plus the property tables the form reader uses to set both from saved form
 * data. The button's face is drawn on every WM_ERASEBKGND into a back buffer: parent background or
 * solid colour, then the picture for the current state, border, focus rectangle and caption, and
 * the result is copied to the window. Mouse and key messages set FHovered, FPressed and FFocused
 * and repaint on each change. Each state picture is kept twice, as a TPicture copy and as a GDI+
 * bitmap made by SetStatePicture. Labels share one message hook, held only while one of them is
 * under the mouse.
 */
#include "ui/qem_controls.h"

#include <algorithm>

#include "platform/classlib/formload.h"
#include "platform/classlib/jpeg.h"
#include "platform/classlib/parent_background.h"
#include "platform/classlib/pngimage.h"
#include "platform/gdi/gdi_scope.h"
#include "platform/system/process.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"
#include "ui/qem_windows_utils.h"

namespace {

// A copy of the picture's graphic, of the same kind.
std::unique_ptr<TPicture> CopyPicture(TPicture& Source) {
    // With no source graphic the empty picture is returned as is.
    auto P = std::make_unique<TPicture>();
    TGraphic* G = Source.Graphic();
    if (!G) return P;
    std::unique_ptr<TGraphic> Copy;
    // JPEG and PNG keep their own kind; any other graphic is rebuilt as a TBitmap from the saved
    // stream.
    if (dynamic_cast<TJPEGImage*>(G))
        Copy = std::make_unique<TJPEGImage>();
    else if (dynamic_cast<TPngImage*>(G))
        Copy = std::make_unique<TPngImage>();
    else
        Copy = std::make_unique<TBitmap>();
    // Saving the source and loading the stream into a new graphic gives a copy that no longer
    // depends on the source picture.
    TMemoryStream M;
    G->SaveToStream(M);
    // The stream must be rewound after saving, or the load would start at its end.
    M.SetPosition(0);
    Copy->LoadFromStream(M);
    P->SetGraphic(std::move(Copy));
    return P;
}

// The accelerator of a caption: the character after a single '&'.
char16_t AccelChar(const std::string& Caption) {
    // The loop stops before the last character, so a trailing '&' has nothing after it and the
    // result is 0.
    for (size_t I = 0; I + 1 < Caption.size(); ++I) {
        if (Caption[I] != '&') continue;
        // "&&" is a literal ampersand and is skipped whole; e.g. "Save && &Quit" skips the pair
        // and returns 'Q'.
        if (Caption[I + 1] == '&') {
            ++I;
            continue;
        }
        return static_cast<char16_t>(UpCase(static_cast<unsigned char>(Caption[I + 1])));
    }
    return 0;
}

}  // namespace

// ---- TQemCustomButton ------------------------------------------------------------------

// The face's picture: a bitmap of the control's size selected into a memory DC,
// with GDI+ drawing on it. Given back in reverse order: the drawing, the
// selection, the DC, the bitmap.
struct TQemCustomButton::TBackBuffer {
    // Members are built in declaration order, so Selected can select Bitmap into Dc; they are
    // destroyed in reverse after the destructor body frees Graphics.
    explicit TBackBuffer(gdi::TOwnedObject Picture) : Bitmap(std::move(Picture)), Selected(Dc.Get(), Bitmap.Get()) {}
    // The buffer holds GDI handles and a GDI+ Graphics, so it cannot be copied.
    TBackBuffer(const TBackBuffer&) = delete;
    TBackBuffer& operator=(const TBackBuffer&) = delete;
    ~TBackBuffer() {
        if (Graphics) GdipDeleteGraphics(Graphics);
    }

    gdi::TOwnedObject Bitmap;
    gdi::TMemoryDC Dc{/*Like=*/nullptr};
    gdi::TSelected Selected;
    GpGraphics* Graphics = nullptr;
};

// The three state fonts start as copies of the control's font.
TQemCustomButton::TQemCustomButton(TComponent* AOwner)
    : TCustomControl(AOwner),
      FFontMouseHover(std::make_unique<TFont>()),
      FFontMouseDown(std::make_unique<TFont>()),
      FFontDisabled(std::make_unique<TFont>()),
      FPicNormal(std::make_unique<TPicture>()),
      FPicMouseHover(std::make_unique<TPicture>()),
      FPicMouseDown(std::make_unique<TPicture>()),
      FPicDisabled(std::make_unique<TPicture>()) {
    // No child controls; a double click is two clicks.
    ControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csCustomPaint};
    FFontMouseHover->Assign(Font());
    FFontMouseDown->Assign(Font());
    FFontDisabled->Assign(Font());
    TabStop = true;
    // Default size is 75 by 25 pixels.
    SetBounds(0, 0, 75, 25);
}

TQemCustomButton::~TQemCustomButton() {
    // The GDI+ bitmaps are the only state pictures freed by hand; the TPicture copies and FBuffer
    // go with their unique_ptr members.
    for (GpBitmap** B : {&FBmpNormal, &FBmpMouseHover, &FBmpMouseDown, &FBmpDisabled})
        if (*B) {
            GdipDisposeImage(*B);
            *B = nullptr;
        }
}

// Returns false and leaves FBuffer as it was when the control has no area or any GDI/GDI+ step
// fails; a half-built buffer is released by its own destructor.
bool TQemCustomButton::CreateBackBuffer() {
    if (Width() <= 0 || Height() <= 0) return false;
    BITMAPINFO Bi{};
    Bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Bi.bmiHeader.biWidth = Width();
    Bi.bmiHeader.biHeight = Height();  // bottom-up
    Bi.bmiHeader.biPlanes = 1;
    // 32-bit pixels, one DWORD per pixel, with no palette.
    Bi.bmiHeader.biBitCount = 32;
    Bi.bmiHeader.biCompression = BI_RGB;
    void* Bits = nullptr;
    gdi::TOwnedObject Bmp(CreateDIBSection(/*Dc=*/nullptr, &Bi, DIB_RGB_COLORS, &Bits, /*Section=*/nullptr, 0));
    if (!Bmp) return false;
    auto Buffer = std::make_unique<TBackBuffer>(std::move(Bmp));
    // GDI+ draws through the memory DC, so its drawing lands in the DIB selected there.
    if (GdipCreateFromHDC(Buffer->Dc.Get(), &Buffer->Graphics) != Ok || !Buffer->Graphics) return false;
    GdipSetTextRenderingHint(Buffer->Graphics, TextRenderingHintSystemDefault);
    // FBuffer is replaced only once every step has succeeded.
    FBuffer = std::move(Buffer);
    return true;
}

// Draws the face in layers, each covering the one before: background, state picture, border, focus
// rectangle, caption; then copies the whole buffer to DC in one blit.
void TQemCustomButton::PaintFace(HDC DC) {
    int W = Width(), H = Height();
    // A buffer of another size than the control is remade.
    if (FBuffer) {
        BITMAP B{};
        // The selected bitmap's size is compared with the control; e.g. a 75x25 buffer after a
        // resize to 100x30 is dropped and remade.
        GetObjectA(FBuffer->Bitmap.Get(), sizeof B, &B);
        if (B.bmWidth != W || B.bmHeight != H) FBuffer.reset();
    }
    if (!FBuffer) CreateBackBuffer();
    // With no buffer (zero size or failed creation) nothing is painted.
    if (!FBuffer) return;
    GpGraphics* Graphics = FBuffer->Graphics;
    if (FTransparent) {
        // Standard parents print their client area; graphic siblings go on top.
        PaintParentBackground(*this, FBuffer->Dc.Get(), {.Picture = TParentPicture::PrintClient});
    } else {
        GpSolidFill* Brush = nullptr;
        // FBackColor is already ARGB with alpha 255 (see SetBackColor), so the fill is opaque.
        if (GdipCreateSolidFill(FBackColor, &Brush) == Ok) {
            GdipFillRectangleI(Graphics, Brush, 0, 0, W, H);
            GdipDeleteBrush(Brush);
        }
    }
    DrawPicture(Graphics, GetStatePicture());
    if (FDrawBorder) DrawBorder(Graphics);
    if (FDrawFocused && FFocused && TabStop) DrawFocusRect(Graphics);
    std::string Caption = this->Caption();
    // A caption of only blanks is not drawn.
    if (!Trim(Caption).empty()) DrawCaption(Graphics, Caption);
    BitBlt(DC, 0, 0, W, H, FBuffer->Dc.Get(), 0, 0, SRCCOPY);
}

// Chooses the bitmap with this precedence: disabled, pressed, hovered, normal; a state without its
// own bitmap falls back to the normal one, which may itself be null.
GpBitmap* TQemCustomButton::GetStatePicture() {
    // Pictures given before GDI+ could read them are converted now.
    if (FPicNormal->Width() && !FBmpNormal) SetPicNormal(FPicNormal.get());
    // Passing the owned picture back makes SetStatePicture skip the copy and only convert it.
    if (FPicMouseHover->Width() && !FBmpMouseHover) SetPicMouseHover(FPicMouseHover.get());
    if (FPicMouseDown->Width() && !FBmpMouseDown) SetPicMouseDown(FPicMouseDown.get());
    if (FPicDisabled->Width() && !FBmpDisabled) SetPicDisabled(FPicDisabled.get());
    if (!Enabled()) return FBmpDisabled ? FBmpDisabled : FBmpNormal;
    if (FPressed) return FBmpMouseDown ? FBmpMouseDown : FBmpNormal;
    if (FHovered) return FBmpMouseHover ? FBmpMouseHover : FBmpNormal;
    return FBmpNormal;
}

void TQemCustomButton::DrawPicture(GpGraphics* Graphics, GpBitmap* Image) {
    // Null graphics or image, or an image of zero size, draws nothing.
    if (!Graphics || !Image) return;
    UINT UW = 0, UH = 0;
    GdipGetImageWidth(Image, &UW);
    GdipGetImageHeight(Image, &UH);
    if (UW == 0 || UH == 0) return;
    // m is FFocusedRectMargin (0, 2 or 4, see TQemButton::Paint) and keeps the picture clear of
    // border and focus lines.
    int W = Width(), H = Height(), w = static_cast<int>(UW), h = static_cast<int>(UH), m = FFocusedRectMargin;
    // Right and bottom places keep the margin inside the face (W - w - m).
    int Left = m, CenterX = (W - w) / 2 + m, Right = W - w - m;
    int Top = m, MiddleY = (H - h) / 2 + m, Bottom = H - h - m;
    int X = Left, Y = Top;
    // alLeft, alCenter and alRight are treated as their middle-row forms.
    switch (FPictureAlign) {
        case TQemAlignment::alTopLeft: X = Left; Y = Top; break;
        case TQemAlignment::alTopCenter: X = CenterX; Y = Top; break;
        case TQemAlignment::alTopRight: X = Right; Y = Top; break;
        case TQemAlignment::alMiddleLeft:
        case TQemAlignment::alLeft: X = Left; Y = MiddleY; break;
        case TQemAlignment::alMiddleCenter:
        case TQemAlignment::alCenter: X = CenterX; Y = MiddleY; break;
        case TQemAlignment::alMiddleRight:
        case TQemAlignment::alRight: X = Right; Y = MiddleY; break;
        case TQemAlignment::alBottomLeft: X = Left; Y = Bottom; break;
        case TQemAlignment::alBottomCenter: X = CenterX; Y = Bottom; break;
        case TQemAlignment::alBottomRight: X = Right; Y = Bottom; break;
        // Custom places are counted from the margin, not the control's corner.
        case TQemAlignment::alCustom: X = FPictureX + m; Y = FPictureY + m; break;
    }
    // Stretching fills from (X,Y) to the margin at right and bottom; in the example centred, the
    // width becomes 75-2-31 = 42.
    if (FStretch)
        GdipDrawImageRectI(Graphics, Image, X, Y, W - m - X, H - m - Y);
    else
        GdipDrawImageRectI(Graphics, Image, X, Y, w, h);
}

void TQemCustomButton::DrawCaption(GpGraphics* Graphics, const std::string& Text) {
    if (!Visible() || !Graphics) return;
    // The text box is the control inset by m on every side, so text keeps clear of border and
    // focus rectangle.
    int W = Width(), H = Height(), m = FFocusedRectMargin;
    RectF R{static_cast<REAL>(m), static_cast<REAL>(m), static_cast<REAL>(W - 2 * m), static_cast<REAL>(H - 2 * m)};
    GpStringAlignment Hz = StringAlignmentCenter, Vt = StringAlignmentCenter;
    switch (FTextAlign) {
        case TQemAlignment::alTopLeft: Hz = StringAlignmentNear; Vt = StringAlignmentNear; break;
        case TQemAlignment::alTopCenter: Hz = StringAlignmentCenter; Vt = StringAlignmentNear; break;
        case TQemAlignment::alTopRight: Hz = StringAlignmentFar; Vt = StringAlignmentNear; break;
        case TQemAlignment::alMiddleLeft:
        case TQemAlignment::alLeft: Hz = StringAlignmentNear; Vt = StringAlignmentCenter; break;
        case TQemAlignment::alMiddleCenter:
        case TQemAlignment::alCenter: Hz = StringAlignmentCenter; Vt = StringAlignmentCenter; break;
        case TQemAlignment::alMiddleRight:
        case TQemAlignment::alRight: Hz = StringAlignmentFar; Vt = StringAlignmentCenter; break;
        case TQemAlignment::alBottomLeft: Hz = StringAlignmentNear; Vt = StringAlignmentFar; break;
        case TQemAlignment::alBottomCenter: Hz = StringAlignmentCenter; Vt = StringAlignmentFar; break;
        case TQemAlignment::alBottomRight: Hz = StringAlignmentFar; Vt = StringAlignmentFar; break;
        // Custom text starts at (FTextX, FTextY) with the control's full width and height, not
        // inset by the margin.
        case TQemAlignment::alCustom:
            Hz = StringAlignmentNear;
            Vt = StringAlignmentNear;
            R = RectF{static_cast<REAL>(FTextX), static_cast<REAL>(FTextY), static_cast<REAL>(W),
                      static_cast<REAL>(H)};
            break;
    }
    // State fonts are used only with FEnableStatesFont; pressed wins over hovered, and a disabled
    // control uses the disabled font.
    TFont* F = &Font();
    if (Enabled()) {
        if (FPressed && FEnableStatesFont)
            F = FFontMouseDown.get();
        else if (FHovered && FEnableStatesFont)
            F = FFontMouseHover.get();
    } else if (FEnableStatesFont) {
        F = FFontDisabled.get();
    }
    // A pressed caption moves one pixel right and down to look pushed in.
    if (FPressed) {
        R.X += 1;
        R.Y += 1;
    }
    GpFont* GF = FontToGPFont(F);
    GpStringFormat* Fmt = nullptr;
    GpSolidFill* Brush = nullptr;
    // The && chain stops at the first failure, so no brush is made unless font and format exist,
    // and nothing is drawn.
    if (GF && GdipCreateStringFormat(FMultiLines ? 0 : StringFormatFlagsNoWrap, LANG_NEUTRAL, &Fmt) == Ok &&
        GdipCreateSolidFill(ColorToARGB(F->Color(), 255), &Brush) == Ok) {
        GdipSetStringFormatAlign(Fmt, Hz);
        GdipSetStringFormatLineAlign(Fmt, Vt);
        // Text that does not fit is cut at a word with an ellipsis.
        GdipSetStringFormatTrimming(Fmt, StringTrimmingEllipsisWord);
        // GDI+ takes wide text, so the caption is converted before drawing.
        std::u16string W16 = QemWide(Text);
        GdipDrawString(Graphics, W16.c_str(), static_cast<INT>(W16.size()), GF, &R, Fmt, Brush);
    }
    // Every object made above is deleted whichever creation step failed; each pointer starts null.
    if (Brush) GdipDeleteBrush(Brush);
    if (Fmt) GdipDeleteStringFormat(Fmt);
    if (GF) GdipDeleteFont(GF);
}

// Own holds this state's TPicture and State its GDI+ bitmap; a non-empty Value is copied (unless
// it is Own itself) and converted, while null or zero width clears both to an empty picture and no
// bitmap.
void TQemCustomButton::SetStatePicture(std::unique_ptr<TPicture>& Own, GpBitmap*& State, TPicture* Value) {
    if (Value && Value->Width() > 0) {
        if (Value != Own.get()) Own = CopyPicture(*Value);
        // If conversion yields null, State keeps the bitmap it had.
        if (GpBitmap* B = PictureToGPBitmap(Own.get())) {
            if (State) GdipDisposeImage(State);
            State = B;
        }
    } else {
        if (State) GdipDisposeImage(State);
        State = nullptr;
        Own = std::make_unique<TPicture>();
    }
    // Repaints in every case, even when nothing changed.
    Repaint();
}

void TQemCustomButton::SetPicNormal(TPicture* Value) { SetStatePicture(FPicNormal, FBmpNormal, Value); }
void TQemCustomButton::SetPicMouseHover(TPicture* Value) { SetStatePicture(FPicMouseHover, FBmpMouseHover, Value); }
void TQemCustomButton::SetPicMouseDown(TPicture* Value) { SetStatePicture(FPicMouseDown, FBmpMouseDown, Value); }
void TQemCustomButton::SetPicDisabled(TPicture* Value) { SetStatePicture(FPicDisabled, FBmpDisabled, Value); }

// These setters repaint only when the value really changes; the return leaves the calling setter
// early.
#define QEM_SET_IF_CHANGED(Field, Value) \
    if (Field == Value) return;          \
    Field = Value;                       \
    Repaint();

void TQemCustomButton::SetTransparent(bool Value) { QEM_SET_IF_CHANGED(FTransparent, Value) }
void TQemCustomButton::SetStretch(bool Value) { QEM_SET_IF_CHANGED(FStretch, Value) }
void TQemCustomButton::SetTextAlign(TQemAlignment Value) { QEM_SET_IF_CHANGED(FTextAlign, Value) }
void TQemCustomButton::SetPictureAlign(TQemAlignment Value) { QEM_SET_IF_CHANGED(FPictureAlign, Value) }
void TQemCustomButton::SetTextX(int Value) { QEM_SET_IF_CHANGED(FTextX, Value) }
void TQemCustomButton::SetTextY(int Value) { QEM_SET_IF_CHANGED(FTextY, Value) }
void TQemCustomButton::SetPictureX(int Value) { QEM_SET_IF_CHANGED(FPictureX, Value) }
void TQemCustomButton::SetPictureY(int Value) { QEM_SET_IF_CHANGED(FPictureY, Value) }
void TQemCustomButton::SetMultiLines(bool Value) { QEM_SET_IF_CHANGED(FMultiLines, Value) }
#undef QEM_SET_IF_CHANGED

// Unlike the macro setters, this one repaints even when the value is the same.
void TQemCustomButton::SetDrawFocused(bool Value) {
    FDrawFocused = Value;
    Repaint();
}

void TQemCustomButton::SetDrawBorder(bool Value) {
    FDrawBorder = Value;
    Repaint();
}

void TQemCustomButton::SetEnableStatesFont(bool Value) {
    FEnableStatesFont = Value;
    Repaint();
}

// The stored ARGB is turned back into a TColor.
TColor TQemCustomButton::BackColor() const { return ARGBToColor(FBackColor); }

void TQemCustomButton::SetBackColor(TColor Value) {
    // Alpha 255 keeps the background fill opaque.
    FBackColor = ColorToARGB(Value, 255);
    Repaint();
}

void TQemCustomButton::SetFontMouseHover(const TFont& Value) {
    FFontMouseHover->Assign(Value);
    Repaint();
}

void TQemCustomButton::SetFontMouseDown(const TFont& Value) {
    FFontMouseDown->Assign(Value);
    Repaint();
}

void TQemCustomButton::SetFontDisabled(const TFont& Value) {
    FFontDisabled->Assign(Value);
    Repaint();
}

// The face depends on Enabled through the disabled picture, font and border, so it is redrawn.
void TQemCustomButton::SetEnabled(bool Value) {
    TCustomControl::SetEnabled(Value);
    Repaint();
}

void TQemCustomButton::FontChanged() {
    TCustomControl::FontChanged();
    Repaint();
}

// A new window starts inactive; WM_SETFOCUS makes it active again.
void TQemCustomButton::CreateWnd() {
    TCustomControl::CreateWnd();
    IsActive = false;
}

// The owning form's ModalResult is set from the button before TCustomControl::Click runs.
void TQemCustomButton::Click() {
    if (Parent())
        if (TCustomForm* F = GetParentForm(this)) F->ModalResult = ModalResult;
    TCustomControl::Click();
}

// Both sides are upper-cased, so Alt+s matches "&Save"; no accelerator (0) or a disabled button
// returns false and leaves the key to others.
bool TQemCustomButton::DialogChar(char16_t Key) {
    char16_t A = AccelChar(Caption());
    if (!A || A != UpCase(Key)) return false;
    if (!Enabled()) return false;
    Click();
    return true;
}

// Entering always shows the hover look, never the pressed one.
void TQemCustomButton::MouseEnter() {
    FHovered = true;
    FPressed = false;
    Repaint();
    if (OnMouseEnter) OnMouseEnter(this);
}

void TQemCustomButton::MouseLeave() {
    // MouseLeave is reached only through WM_MOUSELEAVE.
    if (FPressed) return;  // held down: the state stays until the release
    FHovered = false;
    Repaint();
    if (OnMouseExit) OnMouseExit(this);
}

// Only the left button presses the face; others go straight to the base class.
void TQemCustomButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        FPressed = true;
        FHovered = false;
        // Focus is tried only for a tab stop that can take it.
        if (TabStop && CanFocus()) {
            try {
                SetFocus();
            } catch (const Exception&) {
                // A form that cannot take the focus now (hidden, disabled) refuses it; the press still shows.
            }
        }
        // The release must come back here even outside the button.
        if (HandleAllocated()) SetCapture(Handle());
        Repaint();
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TQemCustomButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The base handler runs first, then the capture taken in MouseDown is released if this window
    // still has it.
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
    POINT P{};
    GetCursorPos(&P);
    // The cursor is compared in parent-client coordinates with BoundsRect; right and bottom edges
    // count as inside here.
    if (Parent()) P = Parent()->ScreenToClient(P);
    TRect R = BoundsRect();
    FHovered = P.x >= R.left && P.x <= R.right && P.y >= R.top && P.y <= R.bottom;
    // Released outside, FMouseInside is cleared so the next move into the button calls MouseEnter
    // again.
    if (!FHovered) FMouseInside = false;
    FPressed = false;
    Repaint();
}

void TQemCustomButton::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomControl::MouseMove(Shift, X, Y);
    // X equal to Width still counts as inside here; while pressed the state is left for MouseUp.
    if ((X < 0 || X > Width() || Y < 0 || Y > Height()) && !FPressed) {
        FHovered = false;
        FPressed = false;
        Repaint();
    }
}

void TQemCustomButton::WndProc(TMessage& M) {
    switch (M.Msg) {
        // The whole face is drawn on the erase message's DC, and 1 tells Windows the background is
        // done.
        case WM_ERASEBKGND:
            PaintFace(reinterpret_cast<HDC>(M.WParam));
            M.Result = 1;
            return;
        case WM_MOUSEMOVE: {
            // The window layer reports the way in by the first move and the
            // way out by WM_MOUSELEAVE once asked to track it.
            int X = static_cast<short>(M.LParam & 0xFFFF), Y = static_cast<short>((M.LParam >> 16) & 0xFFFF);
            // Entry is detected only once per visit; TME_LEAVE asks for a single WM_MOUSELEAVE, so
            // tracking is requested again on each entry.
            if (!FMouseInside && X >= 0 && Y >= 0 && X < Width() && Y < Height()) {
                FMouseInside = true;
                TRACKMOUSEEVENT T{};
                T.cbSize = sizeof T;
                T.dwFlags = TME_LEAVE;
                T.hwndTrack = Handle();
                TrackMouseEvent(&T);
                // At design time the leave is still tracked but no enter or leave handling runs.
                if (!ComponentState().Contains(csDesigning)) MouseEnter();
            }
            // break, not return: the move still reaches the base handler and MouseMove.
            break;
        }
        case WM_MOUSELEAVE:
            FMouseInside = false;
            if (!ComponentState().Contains(csDesigning)) MouseLeave();
            M.Result = 0;
            return;
        // FFocused is set before the base handler and IsActive after it.
        case WM_SETFOCUS:
            FFocused = true;
            TCustomControl::WndProc(M);
            IsActive = true;
            Repaint();
            return;
        case WM_KILLFOCUS:
            FFocused = false;
            TCustomControl::WndProc(M);
            IsActive = false;
            Repaint();
            return;
        // The buffer is remade at the new size after the base class has handled the resize.
        case WM_SIZE:
            TCustomControl::WndProc(M);
            CreateBackBuffer();
            Repaint();
            return;
        case WM_KEYDOWN: {
            WORD Key = static_cast<WORD>(M.WParam);
            TShiftState Shift = KeyDataToShiftState(M.LParam);
            // Plain means no Shift, Ctrl or Alt in the key data nor held now (a negative
            // GetKeyState means down).
            bool Plain = !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt) &&
                         GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
            // Enter is the form's dialog key: the active button clicks at once.
            if (Key == VK_RETURN && IsActive && Plain && CanFocus()) {
                // This Enter click happens on key down without any pressed look.
                Click();
                M.Result = 0;
                return;
            }
            TCustomControl::WndProc(M);
            // Space, or Enter when not handled above, only shows the press; the click waits for
            // key up.
            if ((Key == VK_SPACE || Key == VK_RETURN) && Enabled() && FFocused) {
                FPressed = true;
                FHovered = false;
                Repaint();
            }
            return;
        }
        case WM_KEYUP: {
            WORD Key = static_cast<WORD>(M.WParam);
            TCustomControl::WndProc(M);
            // The release clicks only after a matching press, so a key-up with no key-down here
            // does nothing.
            if ((Key == VK_SPACE || Key == VK_RETURN) && FPressed && Enabled() && FFocused) {
                // The face is drawn up again before Click runs its handlers.
                FPressed = false;
                Repaint();
                Click();
            }
            return;
        }
        default: break;
    }
    TCustomControl::WndProc(M);
}

// ---- TQemButton ----------------------------------------------------------------------------

void TQemButton::SetStyle(TQemButtonStyle Value) {
    FStyle = Value;
    Repaint();
}

void TQemButton::Paint() {
    bool Border = TQemCustomButton::DrawBorder();
    // The margin leaves room for a two-pixel border and a two-pixel focus frame: both give 4,
    // either one 2, neither 0.
    FFocusedRectMargin = Border && DrawFocused() ? 4 : (Border || DrawFocused() ? 2 : 0);
    TQemCustomButton::Paint();
}

namespace {

// Draws a one-pixel line; if the pen cannot be made, nothing is drawn.
void Line(GpGraphics* G, ARGB Color, int X1, int Y1, int X2, int Y2) {
    GpPen* P = nullptr;
    if (GdipCreatePen1(Color, 1, UnitPixel, &P) != Ok) return;
    GdipDrawLineI(G, P, X1, Y1, X2, Y2);
    GdipDeletePen(P);
}

// Outer top-left, inner top-left, outer bottom-right, inner bottom-right.
void Frame(GpGraphics* G, int W, int H, ARGB OuterTL, ARGB InnerTL, ARGB OuterBR, ARGB InnerBR) {
    // Two lines on each side make a two-pixel bevel; swapping light and dark colours turns raised
    // into sunken.
    Line(G, OuterTL, 0, H - 1, 0, 0);
    Line(G, OuterTL, 0, 0, W, 0);
    Line(G, InnerTL, 1, H - 1, 1, 1);
    Line(G, InnerTL, 1, 1, W, 1);
    Line(G, OuterBR, 0, H - 1, W - 1, H - 1);
    Line(G, OuterBR, W - 1, -1, W - 1, H - 1);
    Line(G, InnerBR, 1, H - 2, W - 2, H - 2);
    Line(G, InnerBR, W - 2, 0, W - 2, H - 2);
}

}  // namespace

void TQemButton::DrawBorder(GpGraphics* G) {
    if (!Visible() || !G) return;
    int W = Width(), H = Height();
    auto Raised = [&] { Frame(G, W, H, ButtonHighlight, ButtonLight, ButtonShadow, ButtonMidShadow); };
    auto Sunken = [&] { Frame(G, W, H, ButtonShadow, ButtonMidShadow, ButtonHighlight, ButtonLight); };
    // The flat style has no border when disabled or at rest; MouseDown clears FHovered, so a
    // pressed flat button shows sunken.
    if (FStyle == QemButtonStyle_WinFlat) {
        if (!Enabled()) return;
        if (FHovered)
            Raised();
        else if (FPressed)
            Sunken();
    } else {
        // The normal style is sunken when disabled, a single mid-shadow outline when pressed, and
        // raised otherwise.
        if (!Enabled()) {
            Sunken();
        } else if (FPressed) {
            Line(G, ButtonMidShadow, 0, H - 1, 0, 0);
            Line(G, ButtonMidShadow, 0, 0, W, 0);
            Line(G, ButtonMidShadow, 0, H - 1, W - 1, H - 1);
            Line(G, ButtonMidShadow, W - 1, -1, W - 1, H - 1);
        } else {
            Raised();
        }
    }
}

void TQemButton::DrawFocusRect(GpGraphics* G) {
    TQemCustomButton::DrawFocusRect(G);
    // Draws nothing while pressed, unfocused, not a tab stop, or with focus drawing off.
    if (!Visible() || FPressed || !DrawFocused() || !TabStop || !G) return;
    if (!FFocused) return;
    int W = Width(), H = Height();
    // With a border the rectangles move two pixels in to sit inside it.
    int D = TQemCustomButton::DrawBorder() ? 2 : 0;
    auto Rect = [&](ARGB Color, bool Dotted, int Inset) {
        GpPen* P = nullptr;
        if (GdipCreatePen1(Color, 1, UnitPixel, &P) != Ok) return;
        if (Dotted) GdipSetPenDashStyle(P, DashStyleDot);
        // Example W=75, H=25 with a border: inset 1 gives a rectangle at (3,3) of 69x19.
        GdipDrawRectangleI(G, P, Inset + D, Inset + D, W - 2 * (Inset + D), H - 2 * (Inset + D));
        GdipDeletePen(P);
    };
    // A solid rectangle at inset 1 with translucent ones just outside and inside it, then a dotted
    // line over the solid one.
    Rect(FocusGlow, false, 1);
    Rect(FocusGlowTranslucent, false, 0);
    Rect(FocusGlowTranslucent, false, 2);
    Rect(FocusDots, true, 1);
}

// ---- TQemLabel -------------------------------------------------------------------------------

namespace {
// The label the mouse is over (one at a time) and the hook that watches the
// thread's messages for the way out: a label has no window to be told.
TQemLabel* HoveredLabel = nullptr;
// One WH_GETMESSAGE hook on this thread, installed when a label becomes hovered and removed when
// it leaves.
HHOOK LabelHook = nullptr;

LRESULT CALLBACK LabelHookProc(int Code, WPARAM WParam, LPARAM LParam) {
    // The handle is kept before CheckMouse, which can unhook and null LabelHook, so the chain call
    // still gets it.
    HHOOK Self = LabelHook;
    // Negative codes must go straight on to the next hook.
    if (Code >= 0 && HoveredLabel) {
        const MSG* M = reinterpret_cast<const MSG*>(LParam);
        // Client and non-client mouse messages, and the parent's WM_MOUSELEAVE, trigger a hit
        // test; WM_MOUSELEAVE counts as having left.
        if (M && ((M->message >= WM_MOUSEFIRST && M->message <= WM_MOUSELAST) || M->message == WM_MOUSELEAVE ||
                  M->message == WM_NCMOUSEMOVE))
            HoveredLabel->CheckMouse(M->message == WM_MOUSELEAVE);
    }
    return CallNextHookEx(Self, Code, WParam, LParam);
}
}  // namespace

TQemLabel::~TQemLabel() {
    // The handler is dropped so a destroyed label fires no event, while Leave still clears
    // HoveredLabel and the hook so the hook never calls this label.
    OnMouseLeave = nullptr;
    Leave();
}

void TQemLabel::SetParent(TWinControl* AParent) {
    // Moving to another parent ends the hover, since the tracked window changes.
    if (AParent != Parent()) Leave();
    TLabel::SetParent(AParent);
}

void TQemLabel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TLabel::MouseDown(Button, Shift, X, Y);
    // With MoveHandler a press drags the parent window; the capture taken by the press is released
    // first.
    if (!MoveHandler) return;
    ReleaseCapture();
    if (Parent() && Parent()->HandleAllocated()) MoveWindowByMouse(Parent()->Handle());
}

void TQemLabel::MouseMove(TShiftState Shift, int X, int Y) {
    TLabel::MouseMove(Shift, X, Y);
    // Only the first move inside a label starts the hover; later moves are ignored until Leave.
    if (FInside || !Parent() || !Parent()->HandleAllocated()) return;
    if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return;
    // Only one label is hovered at a time: the previous one leaves first, and its handler runs.
    if (HoveredLabel && HoveredLabel != this) HoveredLabel->Leave();
    FInside = true;
    HoveredLabel = this;
    // The hook is installed once and shared by whichever label is hovered.
    if (!LabelHook) LabelHook = SetWindowsHookExA(WH_GETMESSAGE, LabelHookProc, /*hmod=*/nullptr, GetCurrentThreadId());
    // Leaving the parent window altogether shows as WM_MOUSELEAVE there.
    TRACKMOUSEEVENT T{};
    T.cbSize = sizeof T;
    T.dwFlags = TME_LEAVE;
    T.hwndTrack = Parent()->Handle();
    TrackMouseEvent(&T);
    if (OnMouseEnter) OnMouseEnter(this);
}

void TQemLabel::CheckMouse(bool LeftWindow) {
    if (!FInside) return;
    POINT P{};
    GetCursorPos(&P);
    bool Over = false;
    // A hidden label, a missing parent, or leaving the window counts as out; right and bottom
    // edges are outside here.
    if (!LeftWindow && Parent() && Visible()) {
        P = Parent()->ScreenToClient(P);
        TRect R = BoundsRect();
        Over = P.x >= R.left && P.y >= R.top && P.x < R.right && P.y < R.bottom;
    }
    if (!Over) Leave();
}

void TQemLabel::Leave() {
    // Leaving twice does nothing; the hook is removed only by the label that holds it.
    if (!FInside) return;
    FInside = false;
    if (HoveredLabel == this) {
        HoveredLabel = nullptr;
        if (LabelHook) UnhookWindowsHookEx(LabelHook);
        LabelHook = nullptr;
    }
    if (OnMouseLeave) OnMouseLeave(this);
}

// ---- Class tables --------------------------------------------------------------------------------

namespace {

// A property setter given the object, the stored value and the reader.
template <class C>
using TSetter = std::function<void(C&, const TFormValue&, TFormReader&)>;

// The names shared by the TextAlign and PictureAlign properties.
const std::initializer_list<const char*> AlignNames = {
    "alTopLeft",    "alTopCenter",    "alTopRight",    "alMiddleLeft", "alMiddleCenter", "alMiddleRight", "alBottomLeft",
    "alBottomCenter", "alBottomRight", "alCenter",    "alLeft",       "alRight",        "alCustom"};

// Reads "<Name>.Data", e.g. "PicNormal.Data"; the temporary picture differs from the owned one, so
// SetStatePicture copies it before it goes out of scope.
void DefinePicture(TClassInfo& C, const char* Name, void (TQemCustomButton::*Set)(TPicture*)) {
    C.Define<TQemCustomButton>(std::string(Name) + ".Data",
                               TSetter<TQemCustomButton>([Set](TQemCustomButton& O, const TFormValue& V,
                                                               TFormReader& R) {
                                   TPicture P;
                                   ReadPictureData(P, R.Binary(V));
                                   (O.*Set)(&P);
                               }));
}

}  // namespace

TClassInfo& TQemCustomButton::StaticClassInfo() {
    // Built once on first call and chained to TCustomControl's info; no creation function is
    // given, unlike TQemButton and TQemLabel.
    static TClassInfo CI("TQemCustomButton", &TCustomControl::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        using S = TSetter<TQemCustomButton>;
        // Helpers that register a boolean or integer property calling the given setter.
        auto Bool = [&C](const char* Name, void (TQemCustomButton::*Set)(bool)) {
            C.Define<TQemCustomButton>(Name, S([Set](TQemCustomButton& O, const TFormValue& V, TFormReader& R) {
                                           (O.*Set)(R.Bool(V));
                                       }));
        };
        auto Int = [&C](const char* Name, void (TQemCustomButton::*Set)(int)) {
            C.Define<TQemCustomButton>(Name, S([Set](TQemCustomButton& O, const TFormValue& V, TFormReader& R) {
                                           (O.*Set)(static_cast<int>(R.Int(V)));
                                       }));
        };
        Bool("Transparent", &TQemCustomButton::SetTransparent);
        Bool("Stretch", &TQemCustomButton::SetStretch);
        Bool("DrawFocused", &TQemCustomButton::SetDrawFocused);
        Bool("DrawBorder", &TQemCustomButton::SetDrawBorder);
        Bool("EnableStatesFont", &TQemCustomButton::SetEnableStatesFont);
        Bool("MultiLines", &TQemCustomButton::SetMultiLines);
        Int("TextX", &TQemCustomButton::SetTextX);
        Int("TextY", &TQemCustomButton::SetTextY);
        Int("PictureX", &TQemCustomButton::SetPictureX);
        Int("PictureY", &TQemCustomButton::SetPictureY);
        C.Define<TQemCustomButton>("BackColor", S([](TQemCustomButton& O, const TFormValue& V, TFormReader& R) {
                                       O.SetBackColor(ControlProps::ReadColor(R, V));
                                   }));
        C.Define<TQemCustomButton>("TextAlign", S([](TQemCustomButton& O, const TFormValue& V, TFormReader& R) {
                                       O.SetTextAlign(R.Enum<TQemAlignment>(V, AlignNames));
                                   }));
        C.Define<TQemCustomButton>("PictureAlign", S([](TQemCustomButton& O, const TFormValue& V, TFormReader& R) {
                                       O.SetPictureAlign(R.Enum<TQemAlignment>(V, AlignNames));
                                   }));
        // IsActive is set directly, with no repaint.
        C.Define<TQemCustomButton>("IsActive", S([](TQemCustomButton& O, const TFormValue& V, TFormReader& R) {
                                       O.IsActive = R.Bool(V);
                                   }));
        C.Define<TQemCustomButton>("ModalResult", S([](TQemCustomButton& O, const TFormValue& V, TFormReader& R) {
                                       // A plain integer is taken as is; otherwise the value is
                                       // resolved against the list of names by R.EnumIndex.
                                       if (V.kind == TFormValue::vaInt) {
                                           O.ModalResult = static_cast<int>(V.Int);
                                           return;
                                       }
                                       O.ModalResult = R.EnumIndex(
                                           V, {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore", "mrYes",
                                               "mrNo", "mrAll", "mrNoToAll", "mrYesToAll"});
                                   }));
        C.Define<TQemCustomButton>("OnMouseEnter", S([](TQemCustomButton& O, const TFormValue& V, TFormReader& R) {
                                       O.OnMouseEnter = R.Method<TNotifyEvent>(V);
                                   }));
        C.Define<TQemCustomButton>("OnMouseExit", S([](TQemCustomButton& O, const TFormValue& V, TFormReader& R) {
                                       O.OnMouseExit = R.Method<TNotifyEvent>(V);
                                   }));
        // The state fonts are read in place through accessors to the button's own font objects.
        ControlProps::DefineFont(
            C, [](TPersistent& O) -> TFont& { return static_cast<TQemCustomButton&>(O).FontMouseHover(); },
            "FontMouseHover");
        ControlProps::DefineFont(
            C, [](TPersistent& O) -> TFont& { return static_cast<TQemCustomButton&>(O).FontMouseDown(); },
            "FontMouseDown");
        ControlProps::DefineFont(
            C, [](TPersistent& O) -> TFont& { return static_cast<TQemCustomButton&>(O).FontDisabled(); },
            "FontDisabled");
        DefinePicture(C, "PicNormal", &TQemCustomButton::SetPicNormal);
        DefinePicture(C, "PicMouseHover", &TQemCustomButton::SetPicMouseHover);
        DefinePicture(C, "PicMouseDown", &TQemCustomButton::SetPicMouseDown);
        DefinePicture(C, "PicDisabled", &TQemCustomButton::SetPicDisabled);
    });
    return CI;
}

TClassInfo& TQemButton::StaticClassInfo() {
    // Chained to TQemCustomButton's info, so its properties apply to this class too.
    static TClassInfo CI("TQemButton", &TQemCustomButton::StaticClassInfo(), CreateComponentOf<TQemButton>,
                         [](TClassInfo& C) {
                             C.Define<TQemButton>("Style", TSetter<TQemButton>([](TQemButton& O, const TFormValue& V,
                                                                                  TFormReader& R) {
                                                      O.SetStyle(R.Enum<TQemButtonStyle>(
                                                          V, {"QemButtonStyle_WinFlat", "QemButtonStyle_WinNormal"}));
                                                  }));
                         });
    return CI;
}

TClassInfo& TQemLabel::StaticClassInfo() {
    static TClassInfo CI("TQemLabel", &TLabel::StaticClassInfo(), CreateComponentOf<TQemLabel>, [](TClassInfo& C) {
        C.Define<TQemLabel>("MoveHandler", TSetter<TQemLabel>([](TQemLabel& O, const TFormValue& V, TFormReader& R) {
                                O.MoveHandler = R.Bool(V);
                            }));
        C.Define<TQemLabel>("OnMouseEnter", TSetter<TQemLabel>([](TQemLabel& O, const TFormValue& V, TFormReader& R) {
                                O.OnMouseEnter = R.Method<TNotifyEvent>(V);
                            }));
        C.Define<TQemLabel>("OnMouseLeave", TSetter<TQemLabel>([](TQemLabel& O, const TFormValue& V, TFormReader& R) {
                                O.OnMouseLeave = R.Method<TNotifyEvent>(V);
                            }));
    });
    return CI;
}

void RegisterQemControls() {
    // Only these two classes are registered; the custom button's table is reached through
    // TQemButton's parent chain.
    RegisterClasses({&TQemButton::StaticClassInfo(), &TQemLabel::StaticClassInfo()});
}
