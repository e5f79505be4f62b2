/*
 * A check box that draws itself: a glyph taken from a four-frame theme image, followed by the
 * caption, over either its own colour or its parent's picture. Checked flips on a left click, on
 * Space or Return key-up, and on its accelerator, and every real change to Checked fires OnClick
 * unless the component is loading. The look comes from FFileTheme when ResolveUIStyle says so, and
 * from the built-in FUIStyle otherwise. The theme is watched through free notifications, and
 * losing it falls back to DeepBlue.
 */
#include "controls/skinned/sc_check_box.h"

#include "controls/skinned/sc_file_theme.h"
#include "platform/classlib/comctrls.h"
#include "platform/classlib/formload.h"
#include "platform/gdi/gdi_scope.h"

TscCheckBox::TscCheckBox(TComponent* AOwner) : TCustomControl(AOwner) {
    // No double-click flag: a fast double click is two clicks and toggles twice.
    ControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csCustomPaint, csSetCaption};
    SetParentColor(true);
    // Keeps the position and sets the default size to 93 by 17.
    SetBounds(Left(), Top(), 93, 17);
    TabStop = true;
    // Starts with the owner's style.
    FUIStyle = GetOwnerUIStyle(AOwner);
}

TscCheckBox::~TscCheckBox() {
    // Stops the theme from notifying a box that is going away.
    if (FFileTheme) FFileTheme->RemoveFreeNotification(this);
}

// Setting the current value does nothing, so no event fires. A real change repaints and calls
// DoClickEvent, whether it came from a click or from code.
void TscCheckBox::SetChecked(bool Value) {
    if (Value == FChecked) return;
    FChecked = Value;
    Invalidate();
    DoClickEvent();
}

void TscCheckBox::SetUIStyle(TscUIStyle Value) {
    FUIStyle = Value;
    Invalidate();
}

// Calling SetUIStyle with the current style repaints with the new theme.
void TscCheckBox::SetFileTheme(TscFileTheme* Value) {
    if (FFileTheme && FFileTheme != Value) FFileTheme->RemoveFreeNotification(this);
    FFileTheme = Value;
    if (Value) Value->FreeNotification(this);
    SetUIStyle(FUIStyle);
}

void TscCheckBox::SetTransparent(bool Value) {
    FTransparent = Value;
    Invalidate();
}

void TscCheckBox::SetAutoSize(bool Value) {
    FAutoSize = Value;
    Invalidate();
}

void TscCheckBox::SetEnabled(bool Value) {
    TCustomControl::SetEnabled(Value);
    Invalidate();
}

void TscCheckBox::FontChanged() {
    TCustomControl::FontChanged();
    Invalidate();
}

// The focus rectangle needs a tab stop, a window and the focus.
bool TscCheckBox::WantsFocusRect() { return TabStop && HandleAllocated() && Focused(); }

// Reading Checked from a form goes through SetChecked, so OnClick is held back while loading.
void TscCheckBox::DoClickEvent() {
    if (!ComponentState().Contains(csLoading) && OnClick) OnClick(this);
}

// BeforeToggle runs while FChecked still has its old value.
void TscCheckBox::Toggle() {
    BeforeToggle();
    SetChecked(!FChecked);
}

void TscCheckBox::Click() {
    Toggle();
    TCustomControl::Click();
}

void TscCheckBox::TakeFocus() {
    // Hidden, disabled or unfocusable boxes are left alone. A failing SetFocus is swallowed, so
    // the click that follows still happens.
    if (!CanFocus() || !Enabled() || !Visible()) return;
    try {
        SetFocus();
    } catch (const Exception&) {
        // A box that cannot take the focus still clicks.
    }
}

void TscCheckBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button == mbLeft) TakeFocus();
}

void TscCheckBox::WndProc(TMessage& M) {
    switch (M.Msg) {
        case WM_KEYUP:
            TCustomControl::WndProc(M);
            // The base handling runs first. The click then needs HandlesKeyClick, Space or Return,
            // and the focus on an enabled box.
            if (HandlesKeyClick() && (M.WParam == VK_SPACE || M.WParam == VK_RETURN) && HandleAllocated() &&
                Focused() && Enabled()) {
                Invalidate();
                Click();
            }
            return;
        case CM_DIALOGCHAR:
            // Result 1 tells the dialog that the accelerator was used here. Result 0 lets it look
            // further.
            if (Enabled() && IsAccel(static_cast<WORD>(M.WParam), Caption())) {
                TakeFocus();
                Click();
                M.Result = 1;
            } else {
                M.Result = 0;
            }
            return;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            TCustomControl::WndProc(M);
            // Repaints to show or hide the focus rectangle.
            Invalidate();
            return;
        // The background erase is skipped because Paint covers every pixel.
        case WM_ERASEBKGND: M.Result = 1; return;
        default: break;
    }
    TCustomControl::WndProc(M);
}

void TscCheckBox::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    // When the theme is freed, the box falls back to the built-in DeepBlue look.
    if (Operation == opRemove && AComponent == FFileTheme) {
        FFileTheme = nullptr;
        SetUIStyle(DeepBlue);
    }
}

// Selects the frame of the four-frame image: 1 checked, 2 unchecked, 3 checked and disabled, 4
// unchecked and disabled.
int TscCheckBox::FrameIndex() const {
    if (Enabled()) return FChecked ? 1 : 2;
    return FChecked ? 3 : 4;
}

void TscCheckBox::Paint() {
    // Everything is drawn into B, and B is copied to the screen in one Draw at the end. P holds
    // the glyph.
    TBitmap B, P;
    P.Transparent = IsImageTransparent();
    int Index = FrameIndex();
    B.Canvas().Font().Assign(Font());
    TscUIStyle Effective;
    if (TscFileTheme::ResolveUIStyle(FFileTheme, FUIStyle, Effective))
        FFileTheme->GetImageFrame(GetStyleImageKey(), &P, 4, Index);
    else
        GetBuiltInStyleImage(Effective, GetStyleImageKey(), &P, 4, Index);
    std::string Text = Caption();
    int TH = B.Canvas().TextHeight("W");
    if (FAutoSize) {
        // Worked example: a text height of 13, a 13 by 13 glyph and a caption 40 wide give H =
        // max(15, 13) + 4 = 19 and W = 13 + 40 + 8 = 61. Bounds change only when they differ.
        int H = std::max(TH + 2, P.Height()) + 4, W = P.Width() + B.Canvas().TextWidth(Text) + 8;
        if (H != Height() || W != Width()) SetBounds(Left(), Top(), W, H);
    }
    int W = Width(), H = Height();
    B.SetSize(W, H);
    if (!FTransparent) {
        B.Canvas().Brush().SetColor(Color());
        B.Canvas().FillRect(TRect(0, 0, W, H));
    } else if (Parent()) {
        // On a tab sheet the page control behind it is drawn, placed as for the sheet.
        if (auto* Sheet = dynamic_cast<TTabSheet*>(Parent()); Sheet && Sheet->Parent()) {
            // The saved DC restores the origin when the scope ends. Moving the origin by minus
            // Left and minus Top lines the sheet's pixels up under the box.
            gdi::TSavedDC Saved(B.Canvas().Handle());
            OffsetViewportOrgEx(B.Canvas().Handle(), -Left(), -Top(), /*Old=*/nullptr);
            DrawParentBackgroundOnCanvas(B.Canvas(), Sheet);
        } else {
            DrawParentBackgroundOnCanvas(B.Canvas(), this);
        }
    }
    TCanvas& C = B.Canvas();
    C.Brush().SetStyle(bsClear);
    // T and PT centre the text and the glyph vertically, and S is where the text starts, 4 past
    // the glyph. With ClientHeight 17 and TH 13, T is 2.
    int T = (ClientHeight() - TH) / 2, PT = (ClientHeight() - P.Height()) / 2, S = P.Width() + 4;
    // Right-to-left layout also needs a Middle East system locale.
    bool RightToLeft = BiDiMode() == bdRightToLeft && SysLocale.MiddleEast;
    C.TextExtent("W");  // selects the font and the clear brush into the context
    if (!RightToLeft) {
        if (!P.Empty()) C.Draw(1, PT, P);
        RECT R{S, T, W, H};
        DrawTextA(C.Handle(), Text.c_str(), static_cast<int>(Text.size()), &R, DT_SINGLELINE | DT_LEFT);
    } else {
        // Mirrored layout: the glyph sits at the right edge, and the text is right-aligned to end
        // before it.
        if (!P.Empty()) C.Draw(W - P.Width() - 1, PT, P);
        RECT R{0, T, W - S, H};
        DrawTextA(C.Handle(), Text.c_str(), static_cast<int>(Text.size()), &R, DT_SINGLELINE | DT_RIGHT);
    }
    if (WantsFocusRect()) {
        C.Brush().SetStyle(bsSolid);
        if (!RightToLeft)
            C.DrawFocusRect(TRect(S - 1, T, W, T + TH + 2));
        else
            C.DrawFocusRect(TRect(0, T, W - S + 2, T + TH + 2));
    }
    Canvas().Draw(0, 0, B);
}

namespace {
using TSetter = std::function<void(TscCheckBox&, const TFormValue&, TFormReader&)>;
}

TClassInfo& TscCheckBox::StaticClassInfo() {
    static TClassInfo CI(
        "TscCheckBox", &TCustomControl::StaticClassInfo(), CreateComponentOf<TscCheckBox>, [](TClassInfo& C) {
            DefineThemeProperties<TscCheckBox>(C);
            // Goes through SetChecked, which stays silent while the form loads.
            C.Define<TscCheckBox>("Checked", TSetter([](TscCheckBox& O, const TFormValue& V, TFormReader& R) {
                                      O.SetChecked(R.Bool(V));
                                  }));
            C.Define<TscCheckBox>("State", TSetter([](TscCheckBox& O, const TFormValue& V, TFormReader& R) {
                                      O.SetState(R.Enum<TCheckBoxState>(V, {"cbUnchecked", "cbChecked", "cbGrayed"}));
                                  }));
            C.Define<TscCheckBox>("Transparent", TSetter([](TscCheckBox& O, const TFormValue& V, TFormReader& R) {
                                      O.SetTransparent(R.Bool(V));
                                  }));
            C.Define<TscCheckBox>("AutoSize", TSetter([](TscCheckBox& O, const TFormValue& V, TFormReader& R) {
                                      O.SetAutoSize(R.Bool(V));
                                  }));
            C.Define<TscCheckBox>("OnClick", TSetter([](TscCheckBox& O, const TFormValue& V, TFormReader& R) {
                                      O.OnClick = R.Method<TNotifyEvent>(V);
                                  }));
        });
    return CI;
}
