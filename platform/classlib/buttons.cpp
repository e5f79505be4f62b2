/*
 * Draws a button on its parent's canvas with a centred glyph and caption, and keeps grouped
 * buttons exclusive. Speed buttons that share a parent and a nonzero GroupIndex act as a set:
 * SetDown pushes one down and raises the others, and Click goes through SetDown. MouseDown and
 * MouseUp keep a pressed flag that Paint shows as sunken, just as it shows a button that is down.
 * StaticClassInfo gives the loader a factory, typed accessors and form-file setters, and
 * RegisterButtonsClasses puts the class in the registry by name.
 */
#include "platform/classlib/buttons.h"

#include "platform/classlib/extctrls.h"
#include "platform/classlib/formload.h"

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner), FGlyph(std::make_unique<TBitmap>()) {
    FWidth = 23;
    FHeight = 22;
    FColor = clBtnFace;
    // Any change to the glyph bitmap, such as loading it from a form file, repaints the button.
    // The bitmap is owned by the button, so the captured pointer cannot outlive it.
    FGlyph->OnChange = [this](TObject*) { Invalidate(); };
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetDown(bool Value) {
    // A button with no group can never be down, so Down=true is dropped. A form file that gives
    // Down before GroupIndex loses the value for the same reason.
    if (GroupIndex == 0) Value = false;
    if (Value == FDown) return;
    // Releasing the last button down in a group is refused unless AllowAllUp is set. For example,
    // with A down and B up in group 1, SetDown(false) on A finds no other button down and returns,
    // so A stays down.
    if (!Value && !AllowAllUp && FParent) {
        // The last one down of a group stays down unless all may be up.
        bool Other = false;
        for (int I = 0; I < FParent->ControlCount(); ++I)
            if (auto* S = dynamic_cast<TSpeedButton*>(FParent->Controls(I)); S && S != this && S->GroupIndex == GroupIndex && S->FDown)
                Other = true;
        if (!Other) return;
    }
    FDown = Value;
    // The other buttons of the group are cleared by writing FDown directly, not through SetDown,
    // so the all-up guard and a recursive clear never run for them.
    if (Value && FParent)
        for (int I = 0; I < FParent->ControlCount(); ++I)
            if (auto* S = dynamic_cast<TSpeedButton*>(FParent->Controls(I)); S && S != this && S->GroupIndex == GroupIndex) {
                S->FDown = false;
                S->Invalidate();
            }
    Invalidate();
}

// Only a left press on an enabled button shows as sunken. The base handler runs after the repaint
// is requested.
void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && Enabled()) {
        FPressed = true;
        Invalidate();
    }
    TGraphicControl::MouseDown(Button, Shift, X, Y);
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Cleared on any button's release, so a press that ends with another mouse button still
    // un-sinks.
    if (FPressed) {
        FPressed = false;
        Invalidate();
    }
    TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TSpeedButton::Click() {
    // In a group, AllowAllUp makes a click toggle the button. Otherwise the click pushes it down,
    // and clicking a button that is already down changes nothing because SetDown returns when the
    // value is the same.
    if (GroupIndex != 0) SetDown(AllowAllUp ? !FDown : true);
    TGraphicControl::Click();
}

void TSpeedButton::Paint() {
    TCanvas& C = Canvas();
    TRect R(0, 0, Width(), Height());
    // A button is drawn sunken while held or while down. Off shifts the glyph and the text one
    // pixel right and down.
    bool Sunken = FPressed || FDown;
    C.Brush().SetColor(Color());
    C.FillRect(R);
    // A flat button is framed only while sunken. A raised button that is not flat gets a second,
    // inner frame.
    if (!Flat || Sunken) {
        TRect F = R;
        Frame3D(C, F, Sunken ? clBtnShadow : clBtnHighlight, Sunken ? clBtnShadow : cl3DDkShadow, 1);
        if (!Flat && !Sunken) Frame3D(C, F, clBtnFace, clBtnShadow, 1);
    }
    int Off = Sunken ? 1 : 0;
    // The glyph images sit side by side in one bitmap, so a single image is the bitmap width
    // divided by NumGlyphs, and max(1, …) keeps a zero count from dividing. For example, a 64-wide
    // bitmap with NumGlyphs 4 gives GW 16.
    int GW = FGlyph->Empty() ? 0 : FGlyph->Width() / std::max(1, NumGlyphs), GH = FGlyph->Empty() ? 0 : FGlyph->Height();
    std::string Text = Caption();
    C.Font().Assign(Font());
    SIZE TS = Text.empty() ? SIZE{0, 0} : C.TextExtent(Text);
    int Gap = GW && TS.cx ? Spacing : 0;
    int TotalW = GW + Gap + TS.cx;
    // This centres the block of glyph, gap and text. For example, with Width 23, a 16-wide glyph
    // and no caption, X is (23-16)/2 = 3, or 4 when sunken.
    int X = (Width() - TotalW) / 2 + Off;
    if (GW) {
        TBitmap& G = *FGlyph;
        G.Transparent = true;
        // The first of NumGlyphs images is the normal one.
        if (NumGlyphs <= 1)
            C.Draw(X, (Height() - GH) / 2 + Off, G);
        else
            C.CopyRect(Bounds(X, (Height() - GH) / 2 + Off, GW, GH), G.Canvas(), Bounds(0, 0, GW, GH));
    }
    if (TS.cx) {
        C.Brush().SetStyle(bsClear);
        // The canvas font was copied from Font() above on every paint, so the grey does not carry
        // over to the next paint.
        if (!Enabled()) C.Font().SetColor(clGrayText);
        C.TextOut(X + GW + Gap, (Height() - TS.cy) / 2 + Off, Text);
    }
}

TClassInfo& TSpeedButton::StaticClassInfo() {
    static TClassInfo CI("TSpeedButton", &TGraphicControl::StaticClassInfo(), CreateComponentOf<TSpeedButton>, [](TClassInfo& C) {
        using S = TTypedSetter<TSpeedButton>;
        PublishCaption(C);
        // Down is published through SetDown, so setting it by text obeys the group rules.
        C.PublishBool<TSpeedButton>("Down", [](TSpeedButton& O) { return O.Down(); },
                                    [](TSpeedButton& O, bool V) { O.SetDown(V); });
        C.PublishBool<TSpeedButton>("Flat", [](TSpeedButton& O) { return O.Flat; },
                                    [](TSpeedButton& O, bool V) {
                                        O.Flat = V;
                                        O.Invalidate();
                                    });
        C.PublishObject<TSpeedButton>("Glyph", [](TSpeedButton& O) -> TObject* { return &O.Glyph(); });
        // NumGlyphs, Margin, Spacing and Layout are published with getters only, so
        // SetPropFromText leaves them unset and returns false.
        C.PublishInteger<TSpeedButton>("NumGlyphs", [](TSpeedButton& O) -> int64_t { return O.NumGlyphs; });
        C.PublishInteger<TSpeedButton>("Margin", [](TSpeedButton& O) -> int64_t { return O.Margin; });
        C.PublishInteger<TSpeedButton>("Spacing", [](TSpeedButton& O) -> int64_t { return O.Spacing; });
        C.PublishEnum<TSpeedButton>("Layout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"},
                                    [](TSpeedButton& O) -> int64_t { return O.Layout; });
        C.Define<TSpeedButton>("Flat", S([](TSpeedButton& O, const TFormValue& V, TFormReader& R) { O.Flat = R.Bool(V); }));
        C.Define<TSpeedButton>("GroupIndex", S([](TSpeedButton& O, const TFormValue& V, TFormReader& R) { O.GroupIndex = int(R.Int(V)); }));
        C.Define<TSpeedButton>("Down", S([](TSpeedButton& O, const TFormValue& V, TFormReader& R) { O.SetDown(R.Bool(V)); }));
        C.Define<TSpeedButton>("AllowAllUp", S([](TSpeedButton& O, const TFormValue& V, TFormReader& R) { O.AllowAllUp = R.Bool(V); }));
        C.Define<TSpeedButton>("NumGlyphs", S([](TSpeedButton& O, const TFormValue& V, TFormReader& R) { O.NumGlyphs = int(R.Int(V)); }));
        C.Define<TSpeedButton>("Spacing", S([](TSpeedButton& O, const TFormValue& V, TFormReader& R) { O.Spacing = int(R.Int(V)); }));
        C.Define<TSpeedButton>("Margin", S([](TSpeedButton& O, const TFormValue& V, TFormReader& R) { O.Margin = int(R.Int(V)); }));
        C.Define<TSpeedButton>("Layout", S([](TSpeedButton& O, const TFormValue& V, TFormReader& R) {
                                   O.Layout = R.Enum<TButtonLayout>(V, {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"});
                               }));
        C.Define<TSpeedButton>("Glyph.Data", S([](TSpeedButton& O, const TFormValue& V, TFormReader& R) {
                                   // Stored as the bitmap's size then its BMP file.
                                   const auto& D = R.Binary(V);
                                   // Data shorter than the 4-byte size prefix is ignored. The
                                   // stream is rewound before the bitmap reads it.
                                   if (D.size() < 4) return;
                                   TMemoryStream M;
                                   M.WriteBuffer(D.data() + 4, static_cast<int64_t>(D.size() - 4));
                                   M.SetPosition(0);
                                   O.Glyph().LoadFromStream(M);
                               }));
    });
    return CI;
}

// Form files can then create the class by name, matched case-blind.
void RegisterButtonsClasses() { RegisterClass(TSpeedButton::StaticClassInfo()); }

std::unique_ptr<TControlActionLink> TSpeedButton::CreateActionLink() { return std::make_unique<TSpeedButtonActionLink>(this); }
