/*
 * Lays a panel of nine buttons over a media-player control and paints them from the skin's button
 * part. On each paint the panel reads the player's published VisibleButtons, EnabledButtons and
 * ColoredButtons properties as text and shares its width evenly among the visible buttons. Mouse
 * presses and releases go on to the player at the same coordinates. TSkinMP makes the panel when
 * it attaches and keeps its bounds and visibility in step with the control through AfterMessage.
 * Detach frees the panel.
 */
#include "skin/skin_media_player.h"

#include "platform/rtl/sysutils.h"
#include "skin/skin_control_paint.h"
#include "skin/skin_frames.h"

namespace {

const char* const ButtonNames[9] = {"btPlay", "btPause", "btStop", "btNext", "btPrev",
                                    "btStep", "btBack", "btRecord", "btEject"};
const char* const ResourceNames[9] = {"MPPLAY", "MPPAUSE", "MPSTOP", "MPNEXT", "MPPREV",
                                      "MPSTEP", "MPBACK", "MPRECORD", "MPEJECT"};

// Whether a set written as text ("[btPlay, btStop]") holds the value name.
bool SetHolds(const std::string& Set, const std::string& Name) {
    // The match ignores case, and each hit must stand between delimiters. Searching "[btPrevious]"
    // for "btPrev" finds it but is rejected by the following 'i'.
    std::string L = LowerCase(Set), N = LowerCase(Name);
    // The search goes on from At + 1, so a rejected hit does not stop a later true one.
    for (size_t At = L.find(N); At != std::string::npos; At = L.find(N, At + 1)) {
        bool Start = At == 0 || L[At - 1] == '[' || L[At - 1] == ',' || L[At - 1] == ' ';
        size_t End = At + N.size();
        bool Finish = End == L.size() || L[End] == ']' || L[End] == ',' || L[End] == ' ';
        if (Start && Finish) return true;
    }
    return false;
}

std::string PublishedSetText(TControl* Player, const char* Name) {
    const TPropInfo* P = GetPropInfo(Player, Name);
    // An empty string makes every SetHolds false, so a player without the property shows no
    // buttons.
    return P && Player ? GetStrProp(*Player, *P) : std::string();
}

}  // namespace

TWMediaPlayer::TWMediaPlayer(TComponent* AOwner) : TCustomPanel(AOwner) {
    BevelOuter = bvNone;
    // K is the Kind index Paint uses: 0 for enabled, 1 for disabled and 2 for enabled and
    // coloured, giving names such as "EN_MPPLAY".
    static const char* const Kinds[3] = {"EN", "DI", "CL"};
    for (int I = 0; I < 9; ++I)
        for (int K = 0; K < 3; ++K) {
            Buttons[I].Glyphs[K] = std::make_unique<TBitmap>();
            // The program ships no such pictures; a name not found leaves the glyph empty.
            try {
                Buttons[I].Glyphs[K]->LoadFromResourceName(/*Instance=*/nullptr,
                                                           std::string(Kinds[K]) + "_" + ResourceNames[I]);
            } catch (const std::exception&) {
                // No picture of that name: the button is drawn without its glyph.
            }
        }
}

TWMediaPlayer::~TWMediaPlayer() = default;

void TWMediaPlayer::Bind(TSkinMP* Skin, TControl* APlayer) {
    Player = APlayer;
    SkinMP = Skin;
    SkinData = Skin->SkinData;
    if (SkinData) Tag = SkinData->DisableTag;  // never skinned itself
    SyncBounds(APlayer);
    // With the player's parent and bounds, the panel covers the player exactly, and BringToFront
    // keeps it above.
    SetParent(APlayer->Parent());
    BringToFront();
}

void TWMediaPlayer::SyncBounds(TControl* APlayer) {
    Player = APlayer;
    SetBounds(APlayer->Left(), APlayer->Top(), APlayer->Width(), APlayer->Height());
}

// Visible buttons lie left to right, each ButtonWidth wide, and a shared edge belongs to the left
// button. With ButtonWidth 100, X 100 is button 0 and X 150 is the next visible one. The result 9
// means no button.
int TWMediaPlayer::HitButton(int X) const {
    int S = 0;
    for (int I = 0; I < 9; ++I) {
        if (!Buttons[I].Visible) continue;
        if (S <= X && X <= S + ButtonWidth) return I;
        S += ButtonWidth;
    }
    return 9;
}

// Reading on every paint means changes to the player's sets show at the next repaint.
void TWMediaPlayer::ReadButtons() {
    std::string Shown = PublishedSetText(Player, "VisibleButtons"), Usable = PublishedSetText(Player, "EnabledButtons"),
                Coloured = PublishedSetText(Player, "ColoredButtons");
    VisibleCount = 0;
    for (int I = 0; I < 9; ++I) {
        Buttons[I].Visible = SetHolds(Shown, ButtonNames[I]);
        Buttons[I].Enabled = SetHolds(Usable, ButtonNames[I]);
        Buttons[I].Colored = SetHolds(Coloured, ButtonNames[I]);
        VisibleCount += Buttons[I].Visible;
    }
}

void TWMediaPlayer::Paint() {
    if (!SkinData) return;
    ReadButtons();
    TRect All(0, 0, Width(), Height());
    // This check also keeps the division below from seeing zero.
    if (VisibleCount == 0 || !SkinData->Button || !SkinData->Button->Bitmap || SkinData->Button->Bitmap->Empty()) {
        FillRectColor(Canvas().Handle(), All, SkinData->ColButtonFace);
        return;
    }
    TDataSkinButton& Part = *SkinData->Button;
    // Integer division leaves the remainder at the right in the face colour. A width of 250 with 3
    // visible buttons gives 83 each, so one column stays unpainted.
    ButtonWidth = Width() / VisibleCount;
    // Drawing goes to an off-screen bitmap that is copied to the panel in one BitBlt at the end.
    TBitmap B(Width(), Height());
    TCanvas& C = B.Canvas();
    C.Brush().SetColor(SkinData->ColButtonFace);
    C.FillRect(All);
    int X = 0;
    for (int I = 0; I < 9; ++I) {
        TButtonState& Bt = Buttons[I];
        if (!Bt.Visible) continue;
        // Frame 1 is normal and frame 2 is shown while this button is held. A disabled button
        // always shows frame 3 and the disabled glyph, whatever its coloured state.
        int Kind = Bt.Enabled && Bt.Colored ? 2 : Bt.Enabled ? 0 : 1;
        int Frame = Pressed && PressedButton == I ? 2 : 1;
        if (Kind == 1) Frame = 3;
        TRect R(X, 0, X + ButtonWidth, Height());
        DrawSkinImage(C.Handle(), R, *Part.Bitmap, /*Vertical=*/false, Part.Tile != 0, Part.Trans != 0,
                      Part.FrameCount > 0 ? Part.FrameCount : 1, Frame, Part.Margins());
        TBitmap& G = *Bt.Glyphs[Kind];
        if (!G.Empty()) {
            // The glyph is centred on the button and moves one pixel right and down while pressed.
            int Gx = R.left + (ButtonWidth - G.Width()) / 2 + (Frame == 2 ? 1 : 0);
            int Gy = (Height() - G.Height()) / 2 + (Frame == 2 ? 1 : 0);
            // Pixels of the given colour are replaced by the canvas brush, which was set to the
            // button-face colour above.
            C.BrushCopy(TRect(Gx, Gy, Gx + G.Width(), Gy + G.Height()), G, TRect(0, 0, G.Width(), G.Height()),
                        static_cast<TColor>(0x008080));
        }
        X += ButtonWidth;
    }
    BitBlt(Canvas().Handle(), 0, 0, Width(), Height(), C.Handle(), 0, 0, SRCCOPY);
}

void TWMediaPlayer::WndProc(TMessage& M) {
    // The coordinate is read as signed 16 bits, so points left of the panel stay negative and hit
    // no button.
    int X = static_cast<int16_t>(LOWORD(M.LParam));
    switch (M.Msg) {
        case WM_LBUTTONDOWN:
            Pressed = true;
            TCustomPanel::WndProc(M);
            // The press reaches the player at the same coordinates, which match because the panel
            // shares the player's bounds.
            if (Player) Player->Perform(M.Msg, M.WParam, M.LParam);
            ReleaseCapture();
            // The cast to uint8_t keeps 9, the value for no button, unchanged.
            ButtonUnderMouse = static_cast<uint8_t>(HitButton(X));
            PressedButton = ButtonUnderMouse;
            Invalidate();
            return;
        case WM_LBUTTONUP:
            Pressed = false;
            TCustomPanel::WndProc(M);
            ButtonUnderMouse = static_cast<uint8_t>(HitButton(X));
            // Only a release over the pressed button reaches the player.
            if (ButtonUnderMouse == PressedButton && Player) Player->Perform(M.Msg, M.WParam, M.LParam);
            PressedButton = ButtonUnderMouse;
            Invalidate();
            return;
        default: TCustomPanel::WndProc(M); return;
    }
}

void TSkinMP::AttachControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas, bool ASetColor) {
    // The guard stops a second attach from making a second panel.
    if (Attached) return;
    TSkinControl::AttachControl(ASkinForm, ASkinData, ACanvas, ASetColor);
    if (!Control) return;
    // Owned by this skin, not the form skin: the panel reads this skin and
    // must go when it is detached, not live on until the form goes.
    Panel = new TWMediaPlayer(this);
    Panel->Bind(this, Control);
    Panel->SetVisible(Control->Visible());
}

void TSkinMP::Detach() {
    TSkinControl::Detach();
    if (LifeState != 6 && Panel) {
        Panel->Free();
        Panel = nullptr;
    }
}

void TSkinMP::AfterMessage(TMessage& M) {
    // The two messages handled here do not reach the base AfterMessage.
    switch (M.Msg) {
        case WM_WINDOWPOSCHANGED:
            if (Panel && Control) Panel->SyncBounds(Control);
            break;
        case CM_VISIBLECHANGED:
            if (Panel && Control) Panel->SetVisible(Control->Visible());
            break;
        default: TSkinControl::AfterMessage(M); break;
    }
}
