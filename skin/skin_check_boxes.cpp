/*
 * Paints skinned check boxes and radio buttons from a horizontal strip of equal-width frames held
 * in the skin's button data, and hands re-cut glyph strips to other libraries' box controls. Each
 * box class attaches like any skinned control and sets Mode to 1 when its strip is present. Its
 * BeforeMessage routes paint messages to the shared paint path, Draw picks a frame with BoxFrame
 * and lets DrawBoxControl place it beside the caption, and AfterMessage repaints after clicks,
 * focus loss and check changes. TSkinObjImage instead copies chosen frames into a new strip, sets
 * it on the control's glyph properties again on each skin change, and switches them off on Detach.
 */
#include "skin/skin_check_boxes.h"

#include <vector>

#include "platform/gdi/gdi_scope.h"
#include "platform/rtl/sysutils.h"
#include "skin/skin_control_paint.h"

namespace {

constexpr UINT CM_BUTTONCHECKED = 0xB0D0;  // a check of the class library's own, repainted like a click

// A null control gives false, so callers may pass the control of a skin that has none.
bool HasProp(TControl* C, const char* Name) { return C && GetPropInfo(C, Name); }

bool WindowDisabled(TSkinControl& S) {
    // Reads the style through the A or W call that matches the window's character set.
    return static_cast<DWORD>(S.GetWindowLongAW(S.Handle, GWL_STYLE)) & WS_DISABLED;
}

// Box and, when the skin paints the whole control, background and caption.
// RightInset: how far in from the right edge a right-hand box sits.
void DrawBoxControl(TSkinControl& S, HDC Dc, const TRect& R, TBitmap& Strip, int N, int F, bool Transparent,
                    int RightInset) {
    // Frames are the strip's width split by N with integer division, so a 60 px strip with N = 5
    // gives 12 px frames. The box is centred vertically: in a 20 px rect a 12 px frame starts 4 px
    // down.
    int Bw = Strip.Width() / N, Bh = Strip.Height();
    DWORD Style = static_cast<DWORD>(S.GetWindowLongAW(S.Handle, GWL_STYLE));
    bool Rtl = S.Control && S.Control->BiDiMode() == bdRightToLeft;
    TRect Box, Text = R;
    Box.top = R.top + (R.Height() - Bh) / 2;
    Box.bottom = Box.top + Bh;
    UINT Flags = 0;
    // With BS_LEFTTEXT the box sits RightInset px in from the right edge and the text stops 2 px
    // before it. Otherwise the box is at the left edge and the text starts 2 px after it.
    if (Style & BS_LEFTTEXT) {
        Box.left = R.right - Bw - RightInset;
        Box.right = R.right - RightInset;
        Text.right = R.right - Bw - 2 - RightInset;
        if (Rtl) Flags = DT_RTLREADING | DT_RIGHT;
    } else {
        Box.left = R.left;
        Box.right = R.left + Bw;
        Text.left = R.left + Bw + 2;
        if (Rtl) Flags = DT_RTLREADING;
    }
    // Mode 1 draws the whole control, so the face is filled first to wipe the old caption. Mode 0
    // draws only the box over the native painting and returns below, which leaves the native
    // caption in place.
    if (S.Mode == 1 && !Transparent) FillFace(S, Dc, R);
    DrawStripFrameKeyed(Dc, Box, N, F, Strip);
    if (S.Mode == 0) return;
    // The caption is read again on every paint, so a text change shows on the next redraw without
    // any stored copy.
    S.Caption = S.Control ? GetStrPropWide(S.Control, "Caption") : GetWindowTextWide(S.Handle);
    HFONT Font = S.Control ? S.Control->Font().Handle()
                           : reinterpret_cast<HFONT>(SendMessageW(S.Handle, WM_GETFONT, 0, 0));
    gdi::TSelected FontIn(Dc, Font);
    COLORREF OldText = GetTextColor(Dc), OldBack = GetBkColor(Dc);
    int OldMode = GetBkMode(Dc);
    // Only class-library controls get a text colour, clBtnShadow when disabled. Raw windows keep
    // the DC's current colour.
    if (S.Control)
        SetTextColor(Dc, static_cast<COLORREF>(
                             ColorToRGB(S.Control->Enabled() ? S.Control->Font().Color() : clBtnShadow)));
    SetBkColor(Dc, static_cast<COLORREF>(ColorToRGB(S.SkinData->ColButtonFace)));
    SetBkMode(Dc, TRANSPARENT);
    RECT M = Text;
    // DT_CALCRECT only measures the wrapped caption into M. The next line then shifts Text down by
    // half the spare height: a 20 px rect with 14 px of text moves it 3 px.
    DrawWideText(Dc, S.Caption, &M, Flags | DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOCLIP);
    OffsetRect(&Text, 0, (R.Height() - (M.bottom - M.top)) / 2);
    // The focus mark is drawn only while this window has keyboard focus and there is text to
    // surround.
    if (GetFocus() == S.Handle && !S.Caption.empty())
        DrawFocusAroundText(S, Dc, Flags | DT_WORDBREAK | DT_EXPANDTABS, Text);
    RECT T = Text;
    DrawWideText(Dc, S.Caption, &T, Flags | DT_WORDBREAK | DT_EXPANDTABS);
    // The DC's text colour, background colour and mode are put back, because the DC may belong to
    // the window itself.
    SetBkMode(Dc, OldMode);
    SetTextColor(Dc, OldText);
    SetBkColor(Dc, OldBack);
}

// Before-message handling both boxes share.
bool BoxBeforeMessage(TSkinControl& S, bool Transparent, TMessage& M, bool BaseAnswer) {
    // A false base answer means the base has already handled the message, for example
    // WM_NCDESTROY. A true answer sends the message on to the previous procedure and then to
    // AfterMessage.
    if (!BaseAnswer) return false;
    switch (M.Msg) {
        case WM_PAINT:
        case WM_PRINT:
            // In Mode 0 native painting runs, and the base AfterMessage then draws the box over it
            // through PaintFrame. In Mode 1 the previous procedure is skipped entirely.
            if (S.Mode != 1) return true;
            HandlePaintMessage(S, M);
            return false;
        case WM_ERASEBKGND:
            // Only transparent boxes take their background from the parent. Others let the native
            // erase run.
            if (!Transparent) return true;
            EraseWithParent(S, M);
            return false;
        default: return true;
    }
}

// Messages after which the box's look can change: mouse presses, leaving focus, and the class
// library's own check notice.
bool RedrawnByBoxes(UINT Msg) {
    return Msg == WM_LBUTTONDOWN || Msg == WM_LBUTTONUP || Msg == WM_LBUTTONDBLCLK || Msg == CM_EXIT ||
           Msg == CM_BUTTONCHECKED;
}

// A control Tag of 5555 or the skin's xoTransparent option makes the box draw without filling its
// face.
bool TransparentFor(TSkinControl& S) {
    return (S.Control && S.Control->Tag == 5555) || (S.SkinData && S.SkinData->Options.Contains(xoTransparent));
}

}  // namespace

// ---- Check box --------------------------------------------------------------------
void TSkinCheckBox::AttachControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas,
                                  bool ASetColor) {
    if (Attached) return;
    TSkinControl::AttachControl(ASkinForm, ASkinData, ACanvas, ASetColor);
    // CheckState 0 means no BM_SETCHECK has been seen yet, and BoxFrame ignores it until one
    // arrives.
    CheckState = 0;
    Mode = 0;
    if (!Control) return;
    TDataSkinButton* B = SkinData ? SkinData->Button.get() : nullptr;
    if (B && B->CheckBitmap && !B->CheckBitmap->Empty()) Mode = 1;
    Transparent = TransparentFor(*this);
}

// Frames are 1-based: 1 unchecked, 2 checked, 4 grayed, with 2 added when disabled. A 12-frame
// strip is then remapped, so a checked enabled box uses 5 and a disabled checked one (2 + 2 = 4)
// uses 8.
int TSkinCheckBox::BoxFrame() {
    auto State = static_cast<UINT>(SendMessageW(Handle, BM_GETSTATE, 0, 0));
    int F = (State & BST_CHECKED) ? 2 : 1;
    if (HasProp(Control, "State")) {
        // "uncheck" is tested before "check" because "cbunchecked" also contains "check".
        // "cbchecked" gives 2 and "cbgrayed" gives 4.
        std::string V = LowerCase(GetEnumPropName(Control, "State"));
        if (V.find("uncheck") != std::string::npos)
            F = 1;
        else if (V.find("check") != std::string::npos)
            F = 2;
        else if (V.find("gray") != std::string::npos)
            F = 4;
    } else if (HasProp(Control, "Checked")) {
        F = LowerCase(GetEnumPropName(Control, "Checked")) == "true" ? 2 : 1;
    }
    // Data-aware boxes use the last BM_SETCHECK instead: BST_UNCHECKED is stored as 1, BST_CHECKED
    // as 2, and BST_INDETERMINATE as 3, which is mapped to the grayed frame 4.
    if (HasProp(Control, "DataField") && CheckState != 0) {
        F = CheckState;
        if (F == 3) F = 4;
    }
    // Kept as the data-binding controls show it.
    if (HasProp(Control, "DataBinding")) F = 1;
    bool Disabled = WindowDisabled(*this);
    if (Disabled) F += 2;
    // The window's own indeterminate state overrides everything before it, including the disabled
    // offset.
    bool Indeterminate = State & BST_INDETERMINATE;
    if (Indeterminate) F = 4;
    if (SkinData->Button->CheckFrameCount == 12) {
        // One lookup: a 3 that became 4 does not go on to 8.
        if (F == 2)
            F = 5;
        else if (F == 3)
            F = 4;
        else if (F == 4)
            F = 8;
        // In a 12-frame strip an indeterminate box has its own frames, 9 when enabled and 12 when
        // disabled.
        if (Indeterminate) F = Disabled ? 12 : 9;
    }
    return F;
}

void TSkinCheckBox::Draw(HDC Dc, const TRect& R) {
    TDataSkinButton* B = SkinData ? SkinData->Button.get() : nullptr;
    // Without a usable strip, Mode drops to 0 so later paints leave the native drawing alone. This
    // also keeps a frame count of 0 from reaching the division in DrawBoxControl.
    if (!B || !B->CheckBitmap || B->CheckBitmap->Empty() || B->CheckFrameCount < 1) {
        Mode = 0;
        return;
    }
    DrawBoxControl(*this, Dc, R, *B->CheckBitmap, B->CheckFrameCount, BoxFrame(), Transparent, 0);
}

bool TSkinCheckBox::BeforeMessage(TMessage& M) {
    // The base BeforeMessage runs first, so WM_NCDESTROY and SKIN_QUERY keep their shared
    // handling.
    return BoxBeforeMessage(*this, Transparent, M, TSkinControl::BeforeMessage(M));
}

void TSkinCheckBox::AfterMessage(TMessage& M) {
    if (M.Msg == BM_SETCHECK) {
        // The wParam is stored plus one so that 0 can keep meaning that nothing has been seen.
        CheckState = static_cast<int32_t>(M.WParam) + 1;
        Redraw();
    } else if (RedrawnByBoxes(M.Msg)) {
        Redraw();
    } else {
        TSkinControl::AfterMessage(M);
    }
}

// ---- Glyph strips for other libraries' boxes --------------------------------------------------
void TSkinObjImage::AttachControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas, bool) {
    // No window procedure is taken over here: the skin only registers with the host and hands over
    // glyphs, so its message hooks never run.
    if (Attached) return;
    SkinData = ASkinData;
    SkinForm = ASkinForm;
    Canvas = ACanvas;
    FollowControl(dynamic_cast<TControl*>(Owner()));
    if (auto* W = dynamic_cast<TWinControl*>(Control)) Handle = W->Handle();
    if (SkinForm) SkinForm->AddControlSkin(this);
    HandOverGlyphs();
    Attached = true;
    LifeState = 1;
}

void TSkinObjImage::SkinChanged() { HandOverGlyphs(); }

void TSkinObjImage::HandOverGlyphs() {
    TDataSkinButton* B = SkinData ? SkinData->Button.get() : nullptr;
    if (!B || !Control) return;
    // Kind 2 uses the radio strip. Kinds 1 and 3 use the check strip, and any other kind returns
    // below without changing anything.
    TBitmap* Source = Kind == 2 ? B->RadioBitmap.get() : B->CheckBitmap.get();
    int N = Kind == 2 ? B->RadioFrameCount : B->CheckFrameCount;
    if (!Source || Source->Empty() || N < 1) return;
    // W is 0 when the strip is narrower than N pixels, and nothing is handed over in that case.
    int W = Source->Width() / N, H = Source->Height();
    if (W <= 0) return;
    // Target frame <- source frame, both 1-based.
    std::vector<std::pair<int, int>> Map;
    int Frames = 0;
    // Kind 1 builds a 9-frame strip: targets 1 and 4 come from source 1, targets 2 and 5 from
    // source 2, target 7 from 3 and target 8 from 4. A 5-frame source also fills targets 3, 6 and
    // 9 from its frame 5.
    if (Kind == 1) {
        Frames = 9;
        Map = {{1, 1}, {4, 1}, {2, 2}, {5, 2}, {7, 3}, {8, 4}};
        if (N == 5) Map.insert(Map.end(), {{3, 5}, {6, 5}, {9, 5}});
    } else if (Kind == 2) {
        Frames = 6;
        Map = {{1, 1}, {3, 1}, {2, 2}, {4, 2}, {5, 3}, {6, 4}};
    } else if (Kind == 3) {
        Frames = 6;
        Map = {{1, 1}, {4, 1}, {2, 2}, {5, 2}};
        if (N == 5) Map.insert(Map.end(), {{3, 5}, {6, 5}});
    } else {
        return;
    }
    TBitmap Strip(W * Frames, H);
    // Pairs naming a source frame beyond N are skipped. With N = 2, for example, only source
    // frames 1 and 2 are copied, and the other targets stay as the new bitmap left them.
    for (auto [To, From] : Map)
        if (From <= N)
            Strip.Canvas().CopyRect(TRect((To - 1) * W, 0, To * W, H), Source->Canvas(),
                                    TRect((From - 1) * W, 0, From * W, H));
    if (Kind == 1 || Kind == 2) {
        if (auto* Target = GetObjectPropByName<TBitmap>(Control, "CustomGlyphs")) Target->Assign(Strip);
        // The transparent colour is set through the property's text form, like the switch below.
        SetPropFromText(Control, "transparentcolor", "16711935");
        // Off and on again, so the control takes the new glyphs.
        SetPropFromText(Control, "UseCustomGlyphs", "false");
        SetPropFromText(Control, "UseCustomGlyphs", "true");
    } else if (auto* Props = GetObjectPropValue(Control, "Properties")) {
        if (auto* Glyph = GetObjectPropByName<TBitmap>(Props, "Glyph")) {
            Glyph->Assign(Strip);
            Glyph->TransparentColor = clFuchsia;
            Glyph->Transparent = false;
        }
    }
}

// Undoes what HandOverGlyphs set up: custom glyphs are switched off for kinds 1 and 2, and the
// Glyph is emptied for kind 3.
void TSkinObjImage::Detach() {
    if (!Control) return;
    if (Kind == 1 || Kind == 2) {
        SetPropFromText(Control, "UseCustomGlyphs", "false");
    } else if (Kind == 3) {
        if (auto* Props = GetObjectPropValue(Control, "Properties"))
            if (auto* Glyph = GetObjectPropByName<TBitmap>(Props, "Glyph")) Glyph->Assign(TBitmap());
    }
}

// ---- Radio button -------------------------------------------------------------------
void TSkinRadioButton::AttachControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas,
                                     bool ASetColor) {
    if (Attached) return;
    TSkinControl::AttachControl(ASkinForm, ASkinData, ACanvas, ASetColor);
    Mode = 0;
    if (!Control) return;
    TDataSkinButton* B = SkinData ? SkinData->Button.get() : nullptr;
    if (B && B->RadioBitmap && !B->RadioBitmap->Empty()) Mode = 1;
    Transparent = TransparentFor(*this);
}

// Frame 1 is off and frame 2 is on, with 2 added when disabled. A Checked property overrides the
// window's answer. An 8-frame strip is remapped, so a disabled checked button (2 + 2 = 4) uses
// frame 8.
int TSkinRadioButton::BoxFrame() {
    int F = SendMessageW(Handle, BM_GETCHECK, 0, 0) == BST_CHECKED ? 2 : 1;
    if (HasProp(Control, "Checked")) F = LowerCase(GetEnumPropName(Control, "Checked")) == "true" ? 2 : 1;
    if (WindowDisabled(*this)) F += 2;
    if (SkinData->Button->RadioFrameCount == 8) {
        if (F == 2)
            F = 5;
        else if (F == 3)
            F = 4;
        else if (F == 4)
            F = 8;
    }
    return F;
}

void TSkinRadioButton::Draw(HDC Dc, const TRect& R) {
    TDataSkinButton* B = SkinData ? SkinData->Button.get() : nullptr;
    if (!B || !B->RadioBitmap || B->RadioBitmap->Empty() || B->RadioFrameCount < 1) {
        Mode = 0;
        return;
    }
    // A right-hand radio box sits 1 px in from the right edge, where a check box sits flush.
    DrawBoxControl(*this, Dc, R, *B->RadioBitmap, B->RadioFrameCount, BoxFrame(), Transparent, 1);
}

bool TSkinRadioButton::BeforeMessage(TMessage& M) {
    return BoxBeforeMessage(*this, Transparent, M, TSkinControl::BeforeMessage(M));
}

void TSkinRadioButton::AfterMessage(TMessage& M) {
    // Radio buttons keep no check state of their own and simply repaint on BM_SETCHECK.
    if (M.Msg == BM_SETCHECK || RedrawnByBoxes(M.Msg))
        Redraw();
    else
        TSkinControl::AfterMessage(M);
}
