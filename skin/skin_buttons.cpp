/*
 * Paints skinned push buttons, bit buttons with glyphs, windowless speed buttons and menu buttons,
 * and drives their hot, pressed and focused looks from the control's messages. BeforeMessage and
 * AfterMessage update MouseState and ask for a repaint. Each Draw composes background, skin frame,
 * glyph and caption in the off-screen Buffer and copies it to the target in one step. ButtonFrame
 * or the state code inside each Draw picks the skin frame, and PrepareText picks the font colour.
 * A speed button has no window, so it takes over its control's WindowProc until GiveBack restores
 * it and paints onto the DC that WM_PAINT carries. LayoutGlyphAndText places glyph and caption
 * from the control's Margin, Spacing and Layout properties.
 */
#include "skin/skin_buttons.h"

#include <algorithm>

#include "platform/classlib/comctrls.h"
#include "platform/rtl/sysutils.h"
#include "skin/skin_control_paint.h"
#include "skin/skin_bitmaps.h"
#include "skin/skin_frames.h"

namespace {

// Boolean properties arrive as enum names, so the test is case-insensitive against "true".
bool IsTrue(const std::string& ValueName) { return LowerCase(ValueName) == "true"; }

// The raw window's font on a canvas font: face, height and style.
void AssignWindowFont(TFont& Font, HWND Window) {
    auto F = reinterpret_cast<HFONT>(SendMessageW(Window, WM_GETFONT, 0, 0));
    LOGFONTA Lf{};
    // With no font set, or when the font cannot be read, the canvas font is left as it was.
    if (!F || !GetObjectA(F, sizeof Lf, &Lf)) return;
    Font.SetName(Lf.lfFaceName);
    // A zero height means the font's default size, and the canvas height is then left alone.
    if (Lf.lfHeight) Font.SetHeight(Lf.lfHeight);
    TFontStyles S;
    // Only a weight of 700 or more counts as bold. For example, 600 does not.
    if (Lf.lfWeight >= FW_BOLD) S.Include(fsBold);
    if (Lf.lfItalic) S.Include(fsItalic);
    if (Lf.lfUnderline) S.Include(fsUnderline);
    Font.SetStyle(S);
}

// The canvas's DC with its font, text colour and background mode in force.
HDC TextDc(TCanvas& Canvas) {
    HDC Dc = Canvas.Handle();
    // DrawWideText draws on the raw DC, so the canvas font and colour are put on it here first.
    SelectObject(Dc, Canvas.Font().Handle());
    SetTextColor(Dc, static_cast<COLORREF>(ColorToRGB(Canvas.Font().Color())));
    return Dc;
}

}  // namespace

// Buffer is owned by the button and resized on every paint.
TSkinButton::TSkinButton(TComponent* AOwner) : TSkinControl(AOwner), Buffer(std::make_unique<TBitmap>()) {}

TSkinButton::~TSkinButton() = default;

void TSkinButton::AttachControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas, bool ASetColor) {
    // The class and transparency checks below run only on the first attach. A later call returns
    // after the base attach.
    bool Was = Attached;
    TSkinControl::AttachControl(ASkinForm, ASkinData, ACanvas, ASetColor);
    if (Was || !Control) return;
    // Mode 1: the button class handles its own press, so it is not forwarded.
    Mode = 0;
    std::string Name = LowerCase(Control->ClassName());
    for (const std::string& P : SkinButtonSelfPressPrefixes())
        if (!P.empty() && Name.compare(0, P.size(), LowerCase(P)) == 0) Mode = 1;
    // A control Tag of 5555 makes the button transparent whatever the skin options say.
    Transparent = Control->Tag == 5555 || (SkinData && SkinData->Options.Contains(xoTransparent));
}

int TSkinButton::ButtonFrame() {
    // Focused and Enabled are stored as fields; PrepareText and DrawCaption read them after this
    // call.
    Focused = Handle && GetFocus() == Handle;
    Enabled = !Handle || !(static_cast<DWORD>(GetWindowLongW(Handle, GWL_STYLE)) & WS_DISABLED);
    bool Default = Control && IsTrue(GetEnumPropName(Control, "Default"));
    // Precedence: pressed, then hot, then focused or default, then normal. Disabled overrides all
    // four.
    int F = MouseState.Contains(msPressed) ? bfPressed
            : MouseState.Contains(msHot)   ? bfHot
            : Focused || Default           ? bfFocused
                                           : bfNormal;
    return Enabled ? F : bfDisabled;
}

void TSkinButton::PrepareText(TCanvas& Canvas, int Frame) {
    TDataSkinButton& B = *SkinData->Button;
    if (Control) {
        // A VCL control keeps its own Font property. A raw window gets its window font and the
        // skin's button text colour.
        if (auto* F = GetObjectPropByName<TFont>(Control, "Font")) Canvas.Font().Assign(*F);
    } else {
        AssignWindowFont(Canvas.Font(), Handle);
        Canvas.Font().SetColor(SkinData->ColButtonText);
    }
    if (Frame == bfNormal && B.HasNormalColour2) Canvas.Font().SetColor(B.NormalColour2);
    if (Frame == bfHot && B.HasMouseOverColour2) Canvas.Font().SetColor(B.MouseOverColour2);
    if (Frame == bfPressed && B.HasPressedColour2) Canvas.Font().SetColor(B.PressedColour2);
    // Set last, so a disabled button always shows clBtnShadow over any skin colour.
    if (!Enabled) Canvas.Font().SetColor(clBtnShadow);
}

void TSkinButton::Draw(HDC Dc, const TRect& R) {
    // Nothing is drawn until the skin has a non-empty button bitmap.
    if (!SkinData || !SkinData->Button || !SkinData->Button->Bitmap || SkinData->Button->Bitmap->Empty()) return;
    int Frame = ButtonFrame();
    Caption = Control ? GetStrPropWide(Control, "Caption") : GetWindowTextWide(Handle);
    // R0 is R moved to the origin, because it addresses the buffer and not the target DC.
    TRect R0(0, 0, R.Width(), R.Height());
    if (R0.Width() <= 0 || R0.Height() <= 0) return;
    Buffer->SetWidth(R0.Width());
    Buffer->SetHeight(R0.Height());
    TCanvas& C = Buffer->Canvas();
    HDC B = C.Handle();
    // A transparent face copies the parent's background. Without a VCL control the face is filled.
    if (Transparent && Control)
        PaintControlParentBackground(Control, B, /*FromControlSkin=*/true);
    else
        FillFace(*this, B, R0);
    DrawSkinPartFrame(B, R0, SkinData->Button->FrameCount, Frame, *SkinData->Button);
    PrepareText(C, Frame);
    DrawCaption(C, R0, DT_CENTER, Caption);
    // The finished face reaches the screen in one copy.
    BitBlt(Dc, R.left, R.top, R0.Width(), R0.Height(), B, 0, 0, SRCCOPY);
}

void TSkinButton::DrawCaption(TCanvas& Canvas, const TRect& R, UINT Alignment, const std::u16string& Text) {
    // Only the first "||" becomes a line break.
    std::u16string S = ReplaceFirst(Text, u"||", u"\r\n");
    HDC Dc = TextDc(Canvas);
    SetBkMode(Dc, TRANSPARENT);
    RECT T = R;
    InflateRect(&T, -2, -2);
    // DT_CALCRECT only measures: T becomes the wrapped text's box and nothing is drawn.
    DrawWideText(Dc, S, &T, Alignment | DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOCLIP);
    OffsetRect(&T, -T.left, -T.top);
    int Tw = T.right - T.left, Th = T.bottom - T.top;
    if (Alignment & DT_CENTER) {
        // Example: a 75 x 25 face with 40 x 13 text gives an offset of (17, 5). The extra -1 lifts
        // the text one pixel.
        OffsetRect(&T, (R.Width() - Tw) / 2, (R.Height() - Th) / 2 - 1);
    } else {
        OffsetRect(&T, 0, (R.Height() - Th) / 2 - 1);
        // For other alignments the box keeps the face's full width and only its vertical position
        // is centred.
        T.left = R.left;
        T.right = R.right;
    }
    DrawWideText(Dc, S, &T, AddRtlFlag(*this, Alignment | DT_WORDBREAK | DT_EXPANDTABS));
    // The mode is put back to OPAQUE on the shared buffer DC.
    SetBkMode(Dc, OPAQUE);
    if (Focused && !(SkinData && SkinData->Options.Contains(xoNoFocusRect))) {
        InflateRect(&T, 2, 2);
        DrawFocusRect(Dc, &T);
    }
}

bool TSkinButton::BeforeMessage(TMessage& M) {
    switch (M.Msg) {
        case WM_PAINT:
            HandlePaintMessage(*this, M);
            return false;
        // Result 1 reports the background as erased, so the face drawn in WM_PAINT is not wiped
        // first.
        case WM_ERASEBKGND: M.Result = 1; return false;
        case WM_TIMER:
            // The native button's own timer; the skin draws every state itself.
            KillTimer(Handle, 1);
            return false;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // Focus is taken before the redraw so the pressed face is painted with Focused already
            // set.
            if (!Focused) SetFocus(Handle);
            MouseState.Include(msPressed);
            PaintFrame(nullptr);
            // Mode 0 forwards the press to the control. Mode 1 classes, from the prefix list, are
            // left to handle it themselves.
            if (Mode == 0 && Control) ForwardMouseDown(M);
            return false;
        default: return TSkinControl::BeforeMessage(M);
    }
}

void TSkinButton::AfterMessage(TMessage& M) {
    switch (M.Msg) {
        case WM_SETTEXT: PaintFrame(nullptr); break;
        case WM_KEYDOWN:
        case WM_KEYUP:
            // The space key only changes the pressed look here; the key itself goes on as usual.
            if (M.WParam == VK_SPACE) {
                if (M.Msg == WM_KEYDOWN)
                    MouseState.Include(msPressed);
                else
                    MouseState.Exclude(msPressed);
                Redraw();
            }
            break;
        case WM_MOUSEMOVE:
            if (Enabled && !MouseState.Contains(msHot)) {
                MouseState.Include(msHot);
                Redraw();
            }
            // Asks for a WM_MOUSELEAVE, which clears the hot and pressed looks below.
            TrackMouseLeave(Handle);
            break;
        case WM_LBUTTONUP: {
            if (!MouseState.Contains(msPressed)) break;
            MouseState.Exclude(msPressed);
            Redraw();
            // Only a release over the button is a click.
            POINT P{static_cast<int16_t>(LOWORD(M.LParam)), static_cast<int16_t>(HIWORD(M.LParam))};
            RECT Client;
            GetClientRect(Handle, &Client);
            if (!PtInRect(&Client, P)) break;
            if (Control) {
                Control->Click();
            } else {
                char Class[101] = {};
                GetClassNameA(Handle, Class, 100);
                // A raw window of class "tbutton" posts id 0, any other its dialog id. The zero
                // high word is the BN_CLICKED code.
                WPARAM Id = LowerCase(Class) == "tbutton" ? 0 : static_cast<WPARAM>(GetDlgCtrlID(Handle));
                PostMessageA(GetParent(Handle), WM_COMMAND, Id, reinterpret_cast<LPARAM>(Handle));
            }
            break;
        }
        case WM_MOUSELEAVE:
            MouseState.Exclude(msHot);
            // Leaving also ends a press, so dragging off and back does not show the button as
            // held.
            MouseState.Exclude(msPressed);
            Redraw();
            break;
        case CM_DIALOGKEY:
        case CM_FOCUSCHANGED: Redraw(); break;
        default: TSkinControl::AfterMessage(M); break;
    }
}

std::vector<std::string>& SkinButtonSelfPressPrefixes() {
    // Empty until callers fill it. AttachControl reads it once, at the first attach.
    static std::vector<std::string> Prefixes;
    return Prefixes;
}

void DrawGlyphFrame(TCanvas& Canvas, POINT Pos, int Count, int Index, TBitmap& Glyph) {
    if (Count < 1 || Glyph.Empty()) return;
    int Fw = Glyph.Width() / Count;
    if (Fw <= 0) return;
    // Frames are 1-based, side by side in the strip, each Glyph.Width() / Count wide. An Index
    // past Count falls back to frame 1. Example: a 64-pixel strip with Count 4 and Index 3 copies
    // columns 32 to 48.
    int Frame = Count < Index ? 1 : Index;
    TBitmap Copy(Fw, Glyph.Height());
    Copy.Canvas().CopyRect(TRect(0, 0, Fw, Glyph.Height()), Glyph.Canvas(),
                           TRect((Frame - 1) * Fw, 0, Frame * Fw, Glyph.Height()));
    // Index 2 is the disabled frame, and it is drawn in grey.
    if (Index == 2) ConvertBitmapToGray(Copy);
    Copy.Transparent = true;  // the bottom-left pixel's colour
    Canvas.Draw(Pos.x, Pos.y, Copy);
}

void TSkinBitButton::Draw(HDC Dc, const TRect& R) {
    if (!SkinData || !SkinData->Button || !SkinData->Button->Bitmap || SkinData->Button->Bitmap->Empty()) return;
    bool Graphic = !GlyphProperty.empty();
    int Frame = ButtonFrame();
    // The graphic variant has no default look.
    if (Graphic && Frame == bfFocused && !Focused) Frame = bfNormal;
    // Glyph frame 1 is up (also used for hot and focused), 2 is disabled and 3 is pressed.
    int GlyphIndex = Frame == bfPressed ? 3 : Frame == bfDisabled ? 2 : 1;
    Caption = Control ? GetStrPropWide(Control, "Caption") : GetWindowTextWide(Handle);
    TRect R0(0, 0, R.Width(), R.Height());
    if (R0.Width() <= 0 || R0.Height() <= 0) return;
    Buffer->SetWidth(R0.Width());
    Buffer->SetHeight(R0.Height());
    TCanvas& C = Buffer->Canvas();
    if (Transparent && Control)
        PaintControlParentBackground(Control, C.Handle(), /*FromControlSkin=*/true);
    else
        FillFace(*this, C.Handle(), R0);
    DrawSkinPartFrame(C.Handle(), R0, SkinData->Button->FrameCount, Frame, *SkinData->Button);
    PrepareText(C, Frame);
    TGraphic* Whole = Graphic ? GetObjectPropByName<TGraphic>(Control, GlyphProperty) : nullptr;
    // The graphic variant reads only the named property. Otherwise a Glyph bitmap is preferred to
    // an image list.
    TBitmap* Glyph = Graphic ? nullptr : GetObjectPropByName<TBitmap>(Control, "Glyph");
    auto* Images = Graphic ? nullptr : GetObjectPropByName<TCustomImageList>(Control, "Images");
    int ImageIndex = GetIntegerPropValue(Control, "ImageIndex");
    int DisabledIndex = GetIntegerPropValue(Control, "DisabledIndex");
    // At least 1, so the frame width division below never divides by zero.
    int Num = std::max(1, GetIntegerPropValue(Control, "NumGlyphs"));
    TGlyphLayoutIn In;
    In.W = R0.Width();
    In.H = R0.Height();
    // Glyph size follows the same precedence as drawing. With no source the layout input keeps its
    // default size.
    if (Whole && !Whole->Empty()) {
        In.Gw = Whole->Width();
        In.Gh = Whole->Height();
    } else if (Glyph && !Glyph->Empty()) {
        In.Gw = Glyph->Width() / Num;
        In.Gh = Glyph->Height();
    } else if (Images && ImageIndex != -1) {
        In.Gw = Images->Width();
        In.Gh = Images->Height();
    }
    In.Margin = GetIntegerPropValue(Control, "Margin");
    In.Spacing = GetIntegerPropValue(Control, "Spacing");
    In.Layout = LayoutFromName(GetEnumPropName(Control, "Layout"));
    In.Centered = LowerCase(GetEnumPropName(Control, "Alignment")) == "tacenter";
    std::u16string Text = ReplaceFirst(Caption, u"||", u"\r\n");
    HDC Tdc = TextDc(C);
    if (!Text.empty()) {
        RECT T = R0;
        InflateRect(&T, -2, -2);
        // Layouts 0 and 1 put the glyph beside the text and the others above or below it. The
        // measuring box loses the glyph's size plus 2 along that axis.
        if (In.Layout <= 1)
            T.right -= In.Gw + 2;
        else
            T.bottom -= In.Gh + 2;
        DrawWideText(Tdc, Text, &T, DT_CALCRECT | DT_WORDBREAK);
        In.Tw = T.right - T.left;
        In.Th = T.bottom - T.top;
    }
    TGlyphLayoutOut Out = LayoutGlyphAndText(In);
    if (Whole && !Whole->Empty()) {
        C.Draw(Out.Glyph.x, Out.Glyph.y, *Whole);
    } else if (Glyph && !Glyph->Empty()) {
        DrawGlyphFrame(C, Out.Glyph, Num, GlyphIndex, *Glyph);
    } else if (Images) {
        if (Enabled) {
            // An enabled button with ImageIndex -1 draws no image. A disabled one prefers
            // DisabledIndex and draws it in the disabled style.
            if (ImageIndex != -1) Images->Draw(C, Out.Glyph.x, Out.Glyph.y, ImageIndex, /*Enabled=*/true);
        } else {
            Images->Draw(C, Out.Glyph.x, Out.Glyph.y, DisabledIndex != -1 ? DisabledIndex : ImageIndex,
                         /*Enabled=*/false);
        }
    }
    if (!Text.empty()) {
        // The font and colour are put on the DC again before the text is drawn.
        Tdc = TextDc(C);
        SetBkMode(Tdc, TRANSPARENT);
        RECT T = Out.Text;
        UINT Flags = DT_WORDBREAK | Out.TextFlag;
        // The graphic variant draws the text without the right-to-left flag.
        DrawWideText(Tdc, Text, &T, Graphic ? Flags : AddRtlFlag(*this, Flags));
        if (Focused && !SkinData->Options.Contains(xoNoFocusRect)) {
            // The focus rectangle wraps the laid-out text box, not the measured one.
            RECT F = Out.Text;
            InflateRect(&F, 2, 2);
            DrawFocusRect(Tdc, &F);
        }
    }
    BitBlt(Dc, R.left, R.top, R0.Width(), R0.Height(), C.Handle(), 0, 0, SRCCOPY);
}

// ---- Speed buttons ----------------------------------------------------------------------------
TSkinSpeedButton::~TSkinSpeedButton() { GiveBack(); }

void TSkinSpeedButton::GiveBack() {
    // OldWindowProc is cleared at the end, so the destructor and WM_NCDESTROY can both call this
    // safely.
    if (!OldWindowProc) return;
    // The control's WindowProc is left alone when that control owns this skin and is already being
    // destroyed.
    if (GraphicControl && !(Owner() == GraphicControl && GraphicControl->ComponentState().Contains(csDestroying)))
        GraphicControl->WindowProc = OldWindowProc;
    OldWindowProc = nullptr;
}

void TSkinSpeedButton::AttachGraphicControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas) {
    if (Attached) return;
    // The skin attaches only when its owner is a control, and that owner is the button it paints.
    auto* G = dynamic_cast<TControl*>(Owner());
    if (!G) return;
    SkinData = ASkinData;
    Canvas = ACanvas;
    SkinForm = ASkinForm;
    FollowControl(G, /*Graphic=*/true);
    // The old procedure is saved before being replaced, because CallPrevious and GiveBack both
    // need it.
    OldWindowProc = G->WindowProc;
    // The lambda captures this, so GiveBack must run before the skin goes away; the destructor
    // makes sure of it.
    G->WindowProc = [this](TMessage& M) { SkinWndProc(M); };
    if (SkinForm) SkinForm->AddControlSkin(this);
    Attached = true;
    LifeState = 1;
    Transparent = G->Tag == 5555 || (SkinData && SkinData->Options.Contains(xoTransparent));
    // Repaints at once with the skin now in place.
    G->Invalidate();
}

void TSkinSpeedButton::PaintFrame(HDC) {
    // The button has no window of its own: its parent paints it again.
    if (GraphicControl) GraphicControl->Invalidate();
}

bool TSkinSpeedButton::BeforeMessage(TMessage& M) {
    auto* G = dynamic_cast<TGraphicControl*>(GraphicControl);
    switch (M.Msg) {
        case WM_PAINT:
            // A graphic control paints on the parent's DC, which arrives in WParam. The control's
            // canvas is locked and pointed at it only for this draw.
            if (G && M.WParam) {
                TCanvas& C = G->Canvas();
                C.Lock();
                C.SetHandle(reinterpret_cast<HDC>(M.WParam));
                try {
                    DrawSpeedButton(C, TRect(0, 0, G->Width(), G->Height()));
                } catch (...) {
                    // A face that cannot be drawn leaves what the parent painted;
                    // the canvas is given back below either way.
                }
                // These two calls always run after the try, so a failed draw still releases the DC
                // and the lock.
                C.SetHandle(nullptr);
                C.Unlock();
            }
            M.Result = 1;
            return false;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // The control's own handling of the press runs before the pressed face is drawn.
            CallPrevious(M);
            MouseState.Include(msPressed);
            PaintFrame(nullptr);
            return false;
        // TSkinButton's press-and-release handling is bypassed. AfterMessage below only clears the
        // pressed look.
        case WM_LBUTTONUP: return true;
        default: return TSkinButton::BeforeMessage(M);
    }
}

void TSkinSpeedButton::AfterMessage(TMessage& M) {
    switch (M.Msg) {
        case WM_ENABLE:
        case CM_FOCUSCHANGED:
        // These state changes are swallowed here and never reach TSkinButton.
        case CM_ENABLEDCHANGED: break;
        case WM_NCDESTROY:
        // The original WindowProc is put back before the control goes away.
        case CM_RELEASE: GiveBack(); break;
        case WM_KEYDOWN:
            if (M.WParam == VK_SPACE) {
                MouseState.Include(msPressed);
                PaintFrame(nullptr);
            }
            break;
        case WM_KEYUP:
        case WM_LBUTTONUP:
            if (M.Msg == WM_LBUTTONUP || M.WParam == VK_SPACE) {
                MouseState.Exclude(msPressed);
                PaintFrame(nullptr);
            }
            break;
        case CM_MOUSEENTER:
            MouseState.Include(msHot);
            PaintFrame(nullptr);
            break;
        case CM_MOUSELEAVE:
            MouseState.Exclude(msHot);
            MouseState.Exclude(msPressed);
            if (GraphicControl && GraphicControl->Visible()) PaintFrame(nullptr);
            break;
        case WM_MOUSEMOVE: break;  // windowless, it cannot track a leave: hot comes with the enter and leave notices
        default: TSkinButton::AfterMessage(M); break;
    }
}

void TSkinSpeedButton::DrawSpeedButton(TCanvas& Target, const TRect& R) {
    if (!SkinData || !SkinData->Button || !SkinData->Button->Bitmap || SkinData->Button->Bitmap->Empty()) return;
    // A nested call during a paint returns at once. TDone clears the flag on every exit, including
    // a throw.
    if (Painting || R.Width() < 1 || R.Height() < 1) return;
    Painting = true;
    struct TDone {
        bool& P;
        ~TDone() { P = false; }
    } Done{Painting};
    TControl* G = GraphicControl;
    // A speed button has no focused face, only pressed, hot or normal.
    int S = MouseState.Contains(msPressed) ? bfPressed : MouseState.Contains(msHot) ? bfHot : bfNormal;
    Enabled = LowerCase(GetEnumPropName(G, "Enabled")) == "true";
    bool Down = LowerCase(GetEnumPropName(G, "Down")) == "true";
    // Down overrides everything, even disabled, and uses glyph frame 4. With fewer than 4 glyphs
    // DrawGlyphFrame falls back to frame 1.
    int Frame = Down ? bfPressed : Enabled ? S : bfDisabled;
    int GlyphIndex = Frame == bfPressed ? 3 : Frame == bfDisabled ? 2 : 1;
    if (Down) GlyphIndex = 4;
    Caption = GetStrPropWide(G, "Caption");
    // The graphic variant: the glyph is the graphic its property holds, drawn whole.
    TGraphic* Whole = GlyphProperty.empty() ? nullptr : GetObjectPropByName<TGraphic>(G, GlyphProperty);
    // With a glyph property named, Glyph is that whole graphic. Otherwise it is the control's
    // Glyph bitmap.
    TGraphic* Glyph = GlyphProperty.empty() ? GetObjectPropByName<TBitmap>(G, "Glyph") : Whole;
    int Num = std::max(1, GetIntegerPropValue(G, "NumGlyphs"));
    bool Flat = LowerCase(GetEnumPropName(G, "Flat")) == "true";
    Buffer->SetWidth(R.Width());
    Buffer->SetHeight(R.Height());
    TCanvas& C = Buffer->Canvas();
    if (auto* F = GetObjectPropByName<TFont>(G, "Font")) C.Font().Assign(*F);
    TRect R0(0, 0, R.Width(), R.Height());
    if (Transparent)
        PaintControlParentBackground(G, C.Handle(), /*FromControlSkin=*/true);
    else
        FillFace(*this, C.Handle(), R0);
    // A flat button shows only its background unless down, pressed or hot.
    if (Frame == bfPressed || Frame == bfHot || !Flat)
        DrawSkinPartFrame(C.Handle(), R0, SkinData->Button->FrameCount, Frame, *SkinData->Button);
    // Font colours follow the same frame rules as PrepareText, applied to the Font property copied
    // above.
    TDataSkinButton& B = *SkinData->Button;
    if (Frame == bfNormal && B.HasNormalColour2) C.Font().SetColor(B.NormalColour2);
    if (Frame == bfHot && B.HasMouseOverColour2) C.Font().SetColor(B.MouseOverColour2);
    if (Frame == bfPressed && B.HasPressedColour2) C.Font().SetColor(B.PressedColour2);
    if (!Enabled) C.Font().SetColor(clBtnShadow);
    std::u16string Text = ReplaceFirst(Caption, u"||", u"\r\n");
    // A glyph narrower than NumGlyphs frames counts as no glyph and leaves only the centred
    // caption.
    if (Glyph && !Glyph->Empty() && Glyph->Width() / Num > 0) {
        TGlyphLayoutIn In;
        In.W = R0.Width();
        In.H = R0.Height();
        In.Gw = Glyph->Width() / Num;
        In.Gh = Glyph->Height();
        In.Margin = GetIntegerPropValue(G, "Margin");
        In.Spacing = GetIntegerPropValue(G, "Spacing");
        In.Layout = LayoutFromName(GetEnumPropName(G, "Layout"));
        // SpeedButton adds one pixel to a centred margin.
        In.SpeedButton = true;
        HDC Tdc = TextDc(C);
        if (!Text.empty()) {
            RECT T = R0;
            InflateRect(&T, -2, -2);
            if (In.Layout <= 1)
                T.right -= In.Gw + 2;
            else
                T.bottom -= In.Gh + 2;
            DrawWideText(Tdc, Text, &T, DT_CALCRECT | DT_WORDBREAK);
            In.Tw = T.right - T.left;
            In.Th = T.bottom - T.top;
        }
        TGlyphLayoutOut Out = LayoutGlyphAndText(In);
        // Whole is null only when no glyph property is named. Glyph then came from the TBitmap
        // property, so the cast below is sound.
        if (Whole)
            C.Draw(Out.Glyph.x, Out.Glyph.y, *Whole);
        else
            DrawGlyphFrame(C, Out.Glyph, Num, GlyphIndex, static_cast<TBitmap&>(*Glyph));
        if (!Text.empty()) {
            Tdc = TextDc(C);
            SetBkMode(Tdc, TRANSPARENT);
            RECT T = Out.Text;
            DrawWideText(Tdc, Text, &T, AddRtlFlag(*this, DT_WORDBREAK | Out.TextFlag));
        }
    } else {
        // Cleared so DrawCaption draws no focus rectangle on a speed button.
        Focused = false;
        DrawCaption(C, R0, DT_CENTER, Caption);
    }
    Target.Draw(R.left, R.top, *Buffer);
}

void TSkinMenuButton::Draw(HDC Dc, const TRect& R) {
    if (!SkinData || !SkinData->Button || !SkinData->Button->Bitmap || SkinData->Button->Bitmap->Empty()) return;
    Focused = Handle && GetFocus() == Handle;
    Enabled = !Handle || !(static_cast<DWORD>(GetWindowLongW(Handle, GWL_STYLE)) & WS_DISABLED);
    // Focus shows as the hot frame. There is no focused frame here, and disabled overrides all.
    int Frame = MouseState.Contains(msPressed)                      ? bfPressed
                : Focused || MouseState.Contains(msHot)             ? bfHot
                                                                    : bfNormal;
    if (!Enabled) Frame = bfDisabled;
    Caption = Control ? GetStrPropWide(Control, "Caption") : GetWindowTextWide(Handle);
    int W = R.Width(), H = R.Height();
    if (W <= 0 || H <= 0) return;
    Buffer->SetWidth(W);
    Buffer->SetHeight(H);
    TCanvas& C = Buffer->Canvas();
    TRect R0(0, 0, W, H);
    if (Transparent && Control)
        PaintControlParentBackground(Control, C.Handle(), /*FromControlSkin=*/true);
    else
        FillFace(*this, C.Handle(), R0);
    DrawSkinPartFrame(C.Handle(), R0, SkinData->Button->FrameCount, Frame, *SkinData->Button);
    PrepareText(C, Frame);
    std::u16string Text = ReplaceFirst(Caption, u"||", u"\r\n");
    HDC Tdc = TextDc(C);
    // The right 17 pixels are kept for the drop-down arrow and left out of the text box.
    RECT T{2, 2, W - 17 - 2, H - 2};
    int Tw = 0, Th = 0;
    if (!Text.empty()) {
        DrawWideText(Tdc, Text, &T, DT_CALCRECT | DT_WORDBREAK);
        Tw = T.right - T.left;
        Th = T.bottom - T.top;
    }
    // Example: W 100 and text width 40 give Tx = (83 - 40) / 2 + 2 = 23.
    int Ty = (H - Th + 1) / 2, Tx = (W - 17 - Tw) / 2 + 2;
    TColor Ink = Enabled ? clWindowText : clBtnShadow;
    C.Brush().SetColor(Ink);
    C.Pen().SetColor(Ink);
    int M = H / 2 + 2;
    // The filled triangle through (W - 12, M), (W - 15, M - 3) and (W - 9, M - 3), row by row.
    for (int K = 0; K <= 3; ++K) C.FillRect(TRect(W - 15 + K, M - 3 + K, W - 9 - K + 1, M - 2 + K));
    Tdc = TextDc(C);
    SetBkMode(Tdc, TRANSPARENT);
    RECT Tr{Tx, Ty, Tx + Tw, Ty + Th};
    DrawWideText(Tdc, Text, &Tr, DT_WORDBREAK);
    if (Focused && !SkinData->Options.Contains(xoNoFocusRect)) {
        RECT F = Tr;
        InflateRect(&F, 2, 2);
        DrawFocusRect(Tdc, &F);
    }
    BitBlt(Dc, R.left, R.top, W, H, C.Handle(), 0, 0, SRCCOPY);
}

int LayoutFromName(const std::string& Name) {
    std::string L = LowerCase(Name);
    if (L == "blglyphright") return 1;
    if (L == "blglyphtop") return 2;
    if (L == "blglyphbottom") return 3;
    // Unknown names fall back to 0, glyph left. 1 is right, 2 is top and 3 is bottom.
    return 0;
}

TGlyphLayoutOut LayoutGlyphAndText(const TGlyphLayoutIn& In) {
    TGlyphLayoutOut Out;
    bool Across = In.Layout == 0 || In.Layout == 1;  // glyph and text side by side
    int Gx = 0, Gy = 0, Tx = 0, Ty = 0;
    if (Across) {
        // The cross axis is centred, and the +1 rounds an odd gap down toward the far edge.
        Gy = (In.H - In.Gh + 1) / 2;
        Ty = (In.H - In.Th + 1) / 2;
    } else {
        Gx = (In.W - In.Gw + 1) / 2;
        Tx = (In.W - In.Tw + 1) / 2;
    }
    int Margin = In.Margin, Spacing = In.Spacing;
    // With only glyph or only text there is nothing to space.
    if (In.Tw == 0 || In.Gw == 0) Spacing = 0;
    int S = Across ? In.W : In.H;
    int G = Across ? In.Gw : In.Gh;
    int T = Across ? In.Tw : In.Th;
    if (Margin == -1 || In.Centered) {
        if (Spacing == -1) {
            // Both automatic. Example: width 100, glyph 16 and text 40 give margin and spacing 14,
            // so the glyph sits at 14 and the text at 44.
            Margin = (S - G - T) / 3;
            Spacing = Margin;
        } else {
            // A fixed Spacing 4 with the same sizes gives Margin (100 - 16 - 4 - 40) / 2 = 20.
            Margin = (S - G - Spacing - T) / 2 + (In.SpeedButton ? 1 : 0);
        }
    } else if (Spacing == -1) {
        // Margin 2 with automatic spacing gives (100 - 2 - 16 - 40) / 2 = 21.
        Spacing = (S - Margin - G - T) / 2;
    }
    switch (In.Layout) {
        case 1:
            // Right layout measures from the right edge: glyph at the margin, text before it, text
            // right-aligned.
            Gx = In.W - Margin - In.Gw;
            Tx = Gx - Spacing - In.Tw;
            Out.TextFlag = DT_RIGHT;
            break;
        case 2:
            Gy = Margin;
            Ty = Margin + In.Gh + Spacing;
            Out.TextFlag = DT_CENTER;
            break;
        case 3:
            // Bottom layout puts the glyph Margin above the bottom and the text Spacing above the
            // glyph.
            Gy = In.H - Margin - In.Gh;
            Ty = Gy - Spacing - In.Th;
            Out.TextFlag = DT_CENTER;
            break;
        default:
            // Left layout keeps the default text flag.
            Gx = Margin;
            Tx = Margin + In.Gw + Spacing;
            break;
    }
    Out.Glyph = POINT{Gx, Gy};
    Out.Text = TRect(Tx, Ty, Tx + In.Tw, Ty + In.Th);
    return Out;
}
