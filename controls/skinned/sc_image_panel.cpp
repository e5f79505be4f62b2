/*
 * A panel that shows one picture, drawn at its own size, stretched or tiled, optionally over its
 * parent's background, with its caption drawn on top. Every change to the owned picture reaches
 * PictureChanged through the picture's OnChange callback. PictureChanged resizes the panel when
 * auto-size is on, gives the graphic the panel's transparency flag and queues a repaint. Paint
 * builds the whole image in an off-screen bitmap and copies it in one step, and background erasing
 * is suppressed. The class tables let form files set Transparent, AutoSize and DrawStyle on the
 * image panel by name.
 */
#include "controls/skinned/sc_image_panel.h"

#include "controls/skinned/sc_helpers.h"
#include "platform/classlib/formload.h"
#include "platform/gdi/gdi_scope.h"
#include "platform/win/window_dc.h"

// The lambda captures this, so the panel must outlive any call the picture makes to it; the
// destructor unhooks it for that reason.
TscCustomPanel::TscCustomPanel(TComponent* AOwner) : TCustomPanel(AOwner), FPicture(std::make_unique<TPicture>()) {
    FPicture->OnChange = [this](TObject*) { PictureChanged(); };
    BevelInner = bvNone;
    BevelOuter = bvNone;
    Invalidate();
}

// The callback is set to null before the members are destroyed, so the picture, freed after this
// body, cannot call PictureChanged on a panel being destroyed.
TscCustomPanel::~TscCustomPanel() { FPicture->OnChange = nullptr; }

void TscCustomPanel::SetPicture(TGraphic* Value) {
    FPicture->Assign(Value);
    // ClearPanel fills the panel with its colour at once, but only when it is hosted in a foreign
    // window. The repaint itself comes later through Invalidate.
    ClearPanel();
    Invalidate();
}

// Only the sides that the alignment does not already stretch take the picture's size. With alTop
// the width stays as the parent sets it and only the height becomes the picture's. With alClient
// both sides stay, and with alNone both follow the picture.
void TscCustomPanel::ApplyAutoSize() {
    TAlign A = Align();
    int W = Width(), H = Height();
    if (A != alTop && A != alBottom && A != alClient) W = FPicture->Width();
    if (A != alLeft && A != alRight && A != alClient) H = FPicture->Height();
    SetBounds(Left(), Top(), W, H);
}

void TscCustomPanel::PictureChanged() {
    if (PictureLoaded()) {
        if (FAutoSize) ApplyAutoSize();
        // The flag is copied onto each newly loaded graphic so that it follows the panel's
        // Transparent setting.
        FPicture->Graphic()->Transparent = FTransparent;
    }
    ClearPanel();
    Invalidate();
}

void TscCustomPanel::SetTransparent(bool Value) {
    // The flag is stored even without a picture, so that PictureChanged can apply it to a graphic
    // loaded later.
    FTransparent = Value;
    if (PictureLoaded()) FPicture->Graphic()->Transparent = Value;
    Invalidate();
}

// The base panel only stores the flag; it takes effect at the next picture change.
void TscCustomPanel::SetAutoSize(bool Value) { FAutoSize = Value; }

void TscImagePanel::SetAutoSize(bool Value) {
    FAutoSize = Value;
    // The image panel also resizes at once when a picture is already loaded.
    if (PictureLoaded()) ApplyAutoSize();
}

void TscCustomPanel::SetDrawStyle(TscDrawStyle Value) {
    FDrawStyle = Value;
    ClearPanel();
    Invalidate();
}

void TscCustomPanel::ClearPanel() {
    // Only a panel hosted in a foreign window is filled at once; others paint.
    if (ParentWindow && HandleAllocated()) {
        // The window DC and the brush are released when these scope objects end with the block.
        const gdi::TWindowDC DC(Handle());
        const gdi::TOwnedObject Brush(CreateSolidBrush(ColorToCOLORREF(Color())));
        RECT R{0, 0, Width(), Height()};
        FillRect(DC.Get(), &R, Brush.Get());
    }
}

void TscCustomPanel::Resize() {
    TCustomPanel::Resize();
    Invalidate();
}

void TscCustomPanel::TextChanged() {
    TextChangedHook();
    Invalidate();
}

void TscCustomPanel::WndProc(TMessage& M) {
    if (M.Msg == WM_ERASEBKGND) {
        // Returning 1 marks the background as erased, so nothing is drawn between paints. Paint
        // covers the whole client area itself.
        M.Result = 1;
        return;
    }
    TCustomPanel::WndProc(M);
}

void TscCustomPanel::Paint() {
    int W = Width(), H = Height();
    // A panel with zero or negative width or height paints nothing and creates no bitmap.
    if (W <= 0 || H <= 0) return;
    TBitmap B(W, H);
    TCanvas& C = B.Canvas();
    // The parent's background goes in first, so that the transparent parts of the picture, or the
    // whole panel without one, show what lies behind it.
    if (FTransparent) DrawParentBackgroundOnCanvas(C, this);
    if (PictureLoaded()) {
        TGraphic& G = *FPicture->Graphic();
        if (FDrawStyle == scStretch)
            C.StretchDraw(TRect(0, 0, W, H), G);
        else if (FDrawStyle == scTile)
            TilePicture(C, &G, TRect(0, 0, W, H));
        else
            C.Draw(0, 0, G);
    } else if (!FTransparent) {
        // Only an opaque panel without a picture gets its plain colour.
        C.Brush().SetColor(Color());
        C.FillRect(TRect(0, 0, W, H));
    }
    // The clear brush keeps the text from painting a box over the picture.
    C.Brush().SetStyle(bsClear);
    std::string Text = Trim(Caption());
    // A caption made only of blanks draws nothing.
    if (!Text.empty()) {
        C.Font().Assign(Font());
        C.TextExtent("W");  // selects the font
        RECT R{0, 0, W, H};
        UINT Align = Alignment == taLeftJustify ? DT_LEFT : Alignment == taRightJustify ? DT_RIGHT : DT_CENTER;
        std::string Raw = Caption();
        // The caption is drawn on one line, centred vertically, and placed left, right or centre
        // by Alignment.
        DrawTextA(C.Handle(), Raw.c_str(), static_cast<int>(Raw.size()), &R, DT_SINGLELINE | DT_VCENTER | Align);
    }
    Canvas().Draw(0, 0, B);
}

TClassInfo& TscCustomPanel::StaticClassInfo() {
    // With no Create function this base class cannot be made from a form file, only through its
    // descendants.
    static TClassInfo CI("TscCustomPanel", &TCustomPanel::StaticClassInfo(), /*Create=*/nullptr,
                         /*DefineProperties=*/nullptr);
    return CI;
}

TClassInfo& TscImagePanel::StaticClassInfo() {
    using S = std::function<void(TscImagePanel&, const TFormValue&, TFormReader&)>;
    static TClassInfo CI(
        "TscImagePanel", &TscCustomPanel::StaticClassInfo(), CreateComponentOf<TscImagePanel>, [](TClassInfo& C) {
            C.Define<TscImagePanel>("Transparent", S([](TscImagePanel& O, const TFormValue& V, TFormReader& R) {
                                        O.SetTransparent(R.Bool(V));
                                    }));
            C.Define<TscImagePanel>("AutoSize", S([](TscImagePanel& O, const TFormValue& V, TFormReader& R) {
                                        O.SetAutoSize(R.Bool(V));
                                    }));
            C.Define<TscImagePanel>("DrawStyle", S([](TscImagePanel& O, const TFormValue& V, TFormReader& R) {
                                        O.SetDrawStyle(R.Enum<TscDrawStyle>(V, {"scNormal", "scStretch", "scTile"}));
                                    }));
        });
    return CI;
}
