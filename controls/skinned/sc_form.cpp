/*
 * A panel that, when its owner is a TForm holding no other TscForm, takes over that form's window.
 * It strips the system caption, draws its own frame, title bar and menu bar, and hooks both the
 * form's window procedure (FormWindowProc) and the application's messages. The frame sizes come
 * from SideFrameWidth, BottomFrameHeight and FrameSize. WM_NCCALCSIZE uses them, PaintFrame draws
 * into that space, and ApplyRoundCorners shapes the window region; SetUIStyle recomputes all of
 * these from a file theme or a built-in style. The menu bar is a toolbar of buttons rebuilt from
 * the main menu, and buttons whose items are gone are freed later through a posted message. The
 * destructor gives the form back its window procedure and caption.
 */
#include "controls/skinned/sc_form.h"

#include <algorithm>

#include "controls/skinned/sc_file_theme.h"
#include "controls/skinned/sc_image_panel.h"
#include "controls/skinned/sc_menus.h"
#include "platform/classlib/appevnts.h"
#include "platform/classlib/formload.h"
#include "platform/classlib/forms.h"
#include "platform/commctl/commctrl.h"
#include "platform/gdi/gdi_scope.h"
#include "platform/win/window_dc.h"
#include "platform/win/winuser.h"

namespace {
// Posted to the skinned form's window: frees the buttons of items gone from the menu.
constexpr UINT SC_FREE_RETIRED_BUTTONS = WM_APP + 0x5C1;

// Looks only at the form's direct controls.
bool HasOtherSkinnedForm(TForm* F, TscForm* Self) {
    for (int I = 0; I < F->ControlCount(); ++I)
        if (auto* S = dynamic_cast<TscForm*>(F->Controls(I)); S && S != Self) return true;
    return false;
}
}  // namespace

TscForm::TscForm(TComponent* AOwner) : TCustomPanel(AOwner) {
    BevelInner = bvNone;
    BevelOuter = bvNone;
    auto* F = dynamic_cast<TForm*>(AOwner);
    if (!F || HasOtherSkinnedForm(F, this)) return;  // a second one stays an inert panel
    FForm = F;
    // The form and the panel share the same minimum size.
    F->Constraints.MinHeight = Constraints.MinHeight = 50;
    F->Constraints.MinWidth = Constraints.MinWidth = 125;
    // FRestoreBounds is used by WM_SIZE when a form that started maximised is first restored.
    FRestoreBounds = TRect(F->Left(), F->Top(), F->Left() + F->Width(), F->Top() + F->Height());
    FStartedMaximized = F->WindowState() == wsMaximized;
    FTitleBar = new TscTitleBar(this);
    FTitleBar->SetParent(this);
    SetAlign(alClient);
    FTitleBar->SetCaption(F->Caption());
    SetCaption(" ");
    // The class library's forms never scroll and have no border width or scaling to switch off.
    if (F->BorderStyle() == bsNone || F->BorderStyle() == bsSingle || F->BorderStyle() == bsToolWindow)
        F->SetBorderStyle(bsDialog);
    // Messages that FormWindowProc does not take go on to the saved procedure, and the destructor
    // puts it back.
    FSavedWindowProc = F->WindowProc;
    F->WindowProc = [this](TMessage& M) { FormWindowProc(M); };
    // The application events object has no owner and is freed by the unique_ptr. It routes every
    // application message through AppMessage.
    FAppEvents = std::make_unique<TApplicationEvents>(nullptr);
    FAppEvents->OnMessage = [this](MSG& Msg, bool& Handled) {
        if (AppMessage(Msg)) Handled = true;
    };
    SetUIStyle(DeepBlue);
    // Without a window yet, the caption bit is removed later, on WM_SHOWWINDOW or WM_STYLECHANGED.
    if (F->HandleAllocated()) RemoveCaptionBit();
}

TscForm::~TscForm() {
    // Set first, so FormWindowProc, Paint, PaintFrame and RebuildMenuBar do nothing during
    // teardown.
    FDestroying = true;
    FreeRetiredButtons();
    // Unlinks the menu, so it no longer refers to this form.
    if (auto* M = dynamic_cast<TscMainMenu*>(FMenu)) M->SkinForm = nullptr;
    if (FMenu) FMenu->RemoveFreeNotification(this);
    if (FFormPanel) FFormPanel->RemoveFreeNotification(this);
    FAppEvents.reset();
    if (FFileTheme) FFileTheme->RemoveFreeNotification(this);
    // The form gets its caption and window procedure back.
    if (FForm && !FForm->ComponentState().Contains(csDestroying)) {
        // The window procedure is restored before SWP_FRAMECHANGED, so the form's own procedure
        // computes the restored frame. Clearing the region removes the rounded corners.
        FForm->WindowProc = FSavedWindowProc;
        if (FForm->HandleAllocated()) {
            HWND H = FForm->Handle();
            SetWindowLongPtrA(H, GWL_STYLE, GetWindowLongPtrA(H, GWL_STYLE) | WS_CAPTION);
            SetWindowRgn(H, /*hRgn=*/nullptr, TRUE);
            SetWindowPos(H, /*hWndInsertAfter=*/nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
    }
}

void TscForm::RecomputeFrame() {
    if (!FForm || !FForm->HandleAllocated()) return;
    HWND H = FForm->Handle();
    // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again, which FormWindowProc answers
    // with the current frame sizes.
    SetWindowPos(H, /*hWndInsertAfter=*/nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // The client changed size with the frame: the form lays its controls out again.
    RECT C;
    GetClientRect(H, &C);
    // A WM_SIZE with the new client size is sent by hand before Realign.
    SendMessageA(H, WM_SIZE, SIZE_RESTORED, MAKELPARAM(C.right, C.bottom));
    FForm->Realign();
}

void TscForm::RemoveCaptionBit() {
    if (!FForm || !FForm->HandleAllocated()) return;
    HWND H = FForm->Handle();
    LONG_PTR S = GetWindowLongPtrA(H, GWL_STYLE);
    // Returns when the caption bit is already gone, so the frame is not recomputed for nothing.
    if ((S & WS_CAPTION) == 0) return;
    SetWindowLongPtrA(H, GWL_STYLE, S & ~WS_CAPTION);
    RecomputeFrame();
}

int TscForm::BorderPictureWidth() const { return FRightBorderPicture ? FRightBorderPicture->Width() : 0; }

// A border picture B wide leaves a one-pixel strip inside it; without one the
// frame is as wide as the look's border, 3 pixels at least.
int TscForm::SideFrameWidth() const {
    // Worked example: a 6-pixel border picture gives 7. Without a picture and with FBorderWidth 5,
    // the result is 5 when FrameSize is smaller.
    int B = BorderPictureWidth();
    return B ? B + 1 : std::max(FrameSize, FBorderWidth);
}

int TscForm::BottomFrameHeight() const {
    // With a border picture and a bottom image 10 high, the result is 11. With a picture but no
    // bottom image, it is FrameSize.
    if (BorderPictureWidth() && FBottomBorderHeight) return FBottomBorderHeight + 1;
    return BorderPictureWidth() ? FrameSize : std::max(FrameSize, FBorderWidth);
}

void TscForm::SetUIStyle(TscUIStyle Value) {
    // The style is kept even on an inert panel, but nothing is applied without a form.
    FUIStyle = Value;
    if (!FForm) return;
    TscUIStyle E;
    bool FromFile = TscFileTheme::ResolveUIStyle(FFileTheme, Value, E);
    // Reset first, so a built-in style leaves no picture from an earlier file theme.
    FRightBorderPicture.reset();
    FBottomBorderHeight = 0;
    if (FromFile) {
        FBorderColor = FFileTheme->GetColor(skFormBorderColor);
        FBorderWidth = FFileTheme->GetInteger(skFormBorderWidthInt);
        SetColor(FFileTheme->GetColor(skFormBackgroundColor));
        TBitmap Left, Bottom;
        FFileTheme->GetImage(skFormLeftBorderImage, &Left);
        if (!Left.Empty()) {
            FRightBorderPicture = std::make_unique<TBitmap>();
            FRightBorderPicture->Assign(Left);
            // The right border is the left border picture turned half a turn.
            RotateBitmapHalfTurn(FRightBorderPicture.get());
        }
        FFileTheme->GetImage(skFormBottomBorderImage, &Bottom);
        FBottomBorderHeight = Bottom.Height();
        int Bar = FFileTheme->GetInteger(skMenuMenuBarColor), Base = FFileTheme->GetInteger(skControlFontColor);
        // The theme's menu bar colour is used unless it is -1. Otherwise two particular control
        // font colour values each pick a fixed colour, and any other value falls back to the
        // form's colour.
        FMenuBarColor = Bar != -1 ? TColor(Bar) : Base == 0x20000 ? TColor(0xAC5B3B) : Base == 0x30000 ? TColor(0x996733) : Color();
    } else {
        FBorderColor = GetBuiltInStyleColor(E, skFormBorderColor);
        FBorderWidth = GetBuiltInStyleInteger(E, skFormBorderWidthInt);
        SetColor(GetBuiltInStyleColor(E, skFormBackgroundColor));
        FMenuBarColor = Color();
    }
    if (FMenuBar) FMenuBar->SetColor(FMenuBarColor);
    if (auto* M = dynamic_cast<TscMainMenu*>(FMenu)) {
        M->SetFileTheme(FFileTheme);
        M->SetUIStyle(Value);
    }
    FTitleBar->SetFileTheme(FFileTheme);
    FTitleBar->SetUIStyle(Value);
    // With UIStyleAutoUpdateSub, the child controls take the same style and theme.
    if (UIStyleAutoUpdateSub) SetChildrenTheme(this, Value, FFileTheme);
    // The frame size comes first, then the region for the new size, then the paint.
    RecomputeFrame();
    ApplyRoundCorners();
    Invalidate();
    PaintFrame();
}

void TscForm::SetFileTheme(TscFileTheme* Value) {
    if (FFileTheme && FFileTheme != Value) FFileTheme->RemoveFreeNotification(this);
    // Reapplies the style only when the theme really changes.
    bool Changed = Value != FFileTheme;
    FFileTheme = Value;
    if (Value) Value->FreeNotification(this);
    if (Changed) SetUIStyle(FUIStyle);
}

void TscForm::SetFrameColor(TColor Value) {
    FBorderColor = Value;
    PaintFrame();
}

void TscForm::SetFrameWidth(int Value) {
    // A negative width is clamped to 0.
    FBorderWidth = std::max(0, Value);
    RecomputeFrame();
    PaintFrame();
}

void TscForm::SetTitleBarVisible(bool Value) {
    if (!FTitleBar) return;
    FTitleBar->SetVisible(Value);
    // Puts the title bar back at the top of the panel.
    FTitleBar->SetTop(0);
    PaintFrame();
}

// Corners are rounded only while the title bar is visible.
int TscForm::RoundCorner() const { return TitleBarVisible() ? FTitleBar->RoundCorner : 0; }
int TscForm::RoundCornerBottom() const { return TitleBarVisible() ? FTitleBar->RoundCornerBottom : 0; }

void TscForm::SetRoundCorner(int Value) {
    if (!FTitleBar) return;
    FTitleBar->RoundCorner = Value;
    ApplyRoundCorners();
}

void TscForm::SetRoundCornerBottom(int Value) {
    if (!FTitleBar) return;
    FTitleBar->RoundCornerBottom = Value;
    ApplyRoundCorners();
}

void TscForm::ApplyRoundCorners() {
    if (!FForm || !FForm->HandleAllocated()) return;
    // The region is built in two halves split at M, each rounded at its outer end only. Worked
    // example: W 400, H 300, Top 11, Bottom 0 give M = 150. Upper is a rounded rect from 0,0 to
    // 401,151, and Square covers rows 129 to 151 to square off its lower corners. Lower is the
    // plain rect from 150 to 301, and Square2 is empty. The result has rounded top corners and
    // square bottom ones. The +1 makes the region reach the last column and row.
    int W = FForm->Width(), H = FForm->Height(), M = H / 2;
    int Top = std::max(0, RoundCorner()), Bottom = std::max(0, RoundCornerBottom());
    gdi::TOwnedObject Upper(CreateRoundRectRgn(0, 0, W + 1, M + 1, Top, Top));
    const gdi::TOwnedObject Square(CreateRectRgn(0, M + 1 - 2 * Top, W + 1, M + 1));
    CombineRgn(Upper.Get(), Upper.Get(), Square.Get(), RGN_OR);
    const gdi::TOwnedObject Lower(CreateRoundRectRgn(0, M, W + 1, H + 1, Bottom, Bottom));
    const gdi::TOwnedObject Square2(CreateRectRgn(0, M, W + 1, M + 2 * Bottom));
    CombineRgn(Lower.Get(), Lower.Get(), Square2.Get(), RGN_OR);
    CombineRgn(Upper.Get(), Upper.Get(), Lower.Get(), RGN_OR);
    SetWindowRgn(FForm->Handle(), Upper.Release(), TRUE);  // the window owns the region now
}

// The class library has no MDI forms: the MDI activation, MDI-child destruction and MDI size branches are left out.
void TscForm::FormWindowProc(TMessage& M) {
    // From teardown on, messages are not passed on at all.
    if (FDestroying) return;
    switch (M.Msg) {
        case WM_NCCALCSIZE: {
            // Our frame is taken off once; the form's own procedure would take
            // its dialog frame off a second time, so it is not asked.
            RECT* R = M.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(M.LParam)->rgrc[0]
                               : reinterpret_cast<RECT*>(M.LParam);
            // The rectangle to change is rgrc[0] when WParam is set, or a plain RECT otherwise.
            if (!R) break;
            int Side = SideFrameWidth(), Down = BottomFrameHeight();
            // A minimised window keeps the rectangle it was given.
            if (FForm->WindowState() == wsMinimized) return;
            *R = RECT{R->left + Side, R->top + FrameSize, R->right - Side, R->bottom - Down};
            // A window smaller than its frame gets an empty client, not an inverted one.
            if (R->right < R->left) R->right = R->left;
            if (R->bottom < R->top) R->bottom = R->top;
            // Marking the new client as the valid destination, with WVR_VALIDRECTS, lets the
            // system keep the client pixels that did not move.
            if (M.WParam) reinterpret_cast<NCCALCSIZE_PARAMS*>(M.LParam)->rgrc[1] = *R;
            M.Result = M.WParam ? WVR_VALIDRECTS : 0;
            return;
        }
        // Answers directly, so other windows can ask for the border picture width with a message.
        case MsgBorderPictureWidth: M.Result = BorderPictureWidth(); return;
        case WM_NCPAINT:
            if (FForm->WindowState() == wsMinimized) break;
            // The skinned frame replaces the system's non-client painting.
            PaintFrame();
            M.Result = 0;
            return;
        default: break;
    }
    // The form's own procedure runs first, and the code after it reacts to the result.
    FSavedWindowProc(M);
    switch (M.Msg) {
        case WM_ACTIVATE:
            // The title bar shows the form as active or inactive.
            if (FTitleBar) FTitleBar->SetFormActive(LOWORD(M.WParam) != WA_INACTIVE);
            break;
        case WM_SHOWWINDOW:
            // The menu shows on the skinned bar, never as the form's own.
            if (FForm->Menu()) FForm->SetMenu(nullptr);
            // Showing the window or changing its style can bring the caption back, so it is
            // removed again.
            RemoveCaptionBit();
            break;
        case WM_STYLECHANGED: RemoveCaptionBit(); break;
        case WM_SIZE: {
            // For a form that started maximised, the maximised WM_SIZE messages are counted. On
            // the first one that is not maximised, the bounds captured at construction are applied
            // once.
            if (FStartedMaximized) {
                if (FForm->WindowState() == wsMaximized) {
                    // Counted for this form alone: another skinned form has its own count. Past 2
                    // nothing more is done: setting the form maximised again would change nothing.
                    if (FMaxSizeCount < 2) ++FMaxSizeCount;
                } else {
                    FStartedMaximized = false;
                    FForm->SetBounds(FRestoreBounds.left, FRestoreBounds.top, FRestoreBounds.Width(),
                                     FRestoreBounds.Height());
                }
            }
            // Maximised, the window reaches 4 pixels past the left, top and right of the work area
            // and stops 1 short of its bottom. A work area of 0,0,1920,1040 gives -4,-4 with a
            // size of 1928 by 1043. Bounds are set only when they differ, since SetBounds itself
            // causes another WM_SIZE.
            if (FForm->WindowState() == wsMaximized) {
                TRect W;
                GetWorkAreaRect(W);
                TRect Want(W.left - 4, W.top - 4, W.right + 4, W.bottom - 1);
                if (FForm->Left() != Want.left || FForm->Top() != Want.top || FForm->Width() != Want.Width() ||
                    FForm->Height() != Want.Height())
                    FForm->SetBounds(Want.left, Want.top, Want.Width(), Want.Height());
            }
            PaintFrame();
            if (FTitleBar) FTitleBar->UpdateMaximizeButtons();
            ApplyRoundCorners();
            break;
        }
        default: break;
    }
}

bool TscForm::AppMessage(MSG& Msg) {
    // The title bar's menu is needed below, so nothing is done without it.
    if (!FForm || !FTitleBar || !FForm->HandleAllocated()) return false;
    // Only the form whose window the message is for (or one of its children).
    HWND W = Msg.hwnd;
    while (W && W != FForm->Handle()) W = GetParent(W);
    // A message for another top-level window is left to that window.
    if (!W) return false;
    // Alt+Space opens the title bar's menu just below the title bar, at the main form's corner
    // when there is a main form, else at this form's.
    if (Msg.message == WM_SYSCHAR && Msg.wParam == ' ') {
        TForm* Main = Application ? Application->MainForm() : nullptr;
        TCustomForm* At = Main ? static_cast<TCustomForm*>(Main) : FForm;
        FTitleBar->TitleBarMenu()->Popup(At->Left(), At->Top() + FTitleBar->Height());
        return true;
    }
    // The menu's shortcuts while the form is the active one.
    if ((Msg.message == WM_KEYDOWN || Msg.message == WM_SYSKEYDOWN) && FMenu && IsFormActive(FForm) && FForm->Active())
        return FMenu->IsShortCut(ShortCut(static_cast<WORD>(Msg.wParam), GetKeyState(VK_SHIFT) < 0,
                                          GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0));
    return false;
}

void TscForm::Paint() {
    if (FDestroying) return;
    TCanvas& C = Canvas();
    TscUIStyle E;
    TscFileTheme::ResolveUIStyle(FFileTheme, FUIStyle, E);
    TRect R(0, 0, Width(), Height());
    // These two styles tile a resource picture; the others fill with the form's colour.
    if (E == MacOS || E == Protein) {
        TBitmap Tile;
        Tile.LoadFromResourceName(/*Instance=*/nullptr,
                                  E == MacOS ? "MACOS_FORM_BACKGROUND" : "PROTEIN_FORM_BACKGROUND");
        TilePicture(C, &Tile, R);
    } else {
        C.Brush().SetColor(Color());
        C.FillRect(R);
    }
    PaintFrame();
}

void TscForm::PaintFrame() {
    if (FDestroying || !FForm || !FForm->HandleAllocated() || FForm->WindowState() == wsMinimized) return;
    // The DC covers the whole window, so the frame outside the client area can be drawn.
    const gdi::TWindowDC Frame(FForm->Handle(), gdi::TWindowDC::Whole);
    HDC DC = Frame.Get();
    if (!DC) return;
    TCanvas C;  // gives the DC its objects back before the DC goes
    C.SetHandle(DC);
    int FW = FForm->Width(), FH = FForm->Height();
    auto Fill = [&](const TRect& R, TColor Colour) {
        C.Brush().SetColor(Colour);
        C.FillRect(R);
    };
    int B = BorderPictureWidth(), SW = SideFrameWidth(), BH = BottomFrameHeight();
    // Top is where the menu bar starts, below the frame's top band and any visible title bar.
    int Top = FrameSize + (TitleBarVisible() ? FTitleBar->Height() : 0);
    bool Bar = FMenuBar && FMenuBar->Visible();
    int BarBottom = Bar ? Top + FMenuBar->Height() : Top;
    bool Sections = TitleBarVisible() && FTitleBar->HasThreeSectionPictures();
    // With a border picture: the bottom image is drawn in three parts, the left picture is
    // stretched down the left side and its rotated copy down the right side, and one-pixel strips
    // are filled between the pictures and the client.
    if (B && FFileTheme) {
        TBitmap Left, Bottom;
        FFileTheme->GetImage(skFormLeftBorderImage, &Left);
        FFileTheme->GetImage(skFormBottomBorderImage, &Bottom);
        int D = Bottom.Empty() ? 0 : Bottom.Height();
        if (D) DrawThreePartImage(&Bottom, C, TRect(0, FH - D, FW, FH), /*UsePixelColor=*/false, /*TopPixel=*/false);
        // Beside the title bar the frame shows the title bar's own pictures.
        int PicTop = Sections ? Top : FrameSize;
        C.StretchDraw(TRect(0, PicTop, B, FH - D), Left);
        C.StretchDraw(TRect(FW - B, PicTop, FW, FH - D), *FRightBorderPicture);
        // One-pixel strips between the pictures and the client, in the bar's colour beside the bar.
        Fill(TRect(B, PicTop, SW, FH - D), Color());
        Fill(TRect(FW - SW, PicTop, FW - B, FH - D), Color());
        Fill(TRect(B, FH - BH, FW - B, FH - D), Color());
        if (Bar) {
            Fill(TRect(B, Top, SW, BarBottom), FMenuBarColor);
            Fill(TRect(FW - SW, Top, FW - B, BarBottom), FMenuBarColor);
        }
    } else {
        // Without a picture, the side and bottom bands take the form's colour first, and their
        // outer FBorderWidth pixels are then painted in FBorderColor on top.
        int BW = FBorderWidth;
        Fill(TRect(0, 0, SW, FH), Color());
        Fill(TRect(FW - SW, 0, FW, FH), Color());
        Fill(TRect(0, FH - BH, FW, FH), Color());
        // Beside a visible menu bar the inner strips take the bar's colour.
        if (Bar) {
            Fill(TRect(0, Top, SW, BarBottom), FMenuBarColor);
            Fill(TRect(FW - SW, Top, FW, BarBottom), FMenuBarColor);
        }
        Fill(TRect(0, 0, BW, FH), FBorderColor);
        Fill(TRect(FW - BW, 0, FW, FH), FBorderColor);
        Fill(TRect(0, FH - BW, FW, FH), FBorderColor);
    }
    if (Sections) {
        // The title bar's pictures as the bar lays them out, reaching over the frame.
        int O = SW - (B ? B : FrameSize);
        // The title bar's look is composed off-screen at the full window width, and only the
        // frame's parts of it are copied into the frame.
        TBitmap Strip(FW, Top);
        TCanvas& S = Strip.Canvas();
        TGraphic *L = FTitleBar->GetLeftSectionGraphic(), *R = FTitleBar->GetRightSectionGraphic(),
                 *M = FTitleBar->GetClientSectionGraphic();
        // The middle picture is stretched only when there is room between the left and right
        // pictures.
        if (FW - O - R->Width() > O + L->Width())
            S.StretchDraw(TRect(O + L->Width(), 0, FW - O - R->Width(), M->Height()), *M);
        S.Draw(O, 0, *L);
        S.Draw(FW - O - R->Width(), 0, *R);
        if (O > 0) {  // a frame wider than the pictures reach: their outer columns carry on
            S.CopyRect(TRect(0, 0, O, Top), S, TRect(O, 0, O + 1, Top));
            S.CopyRect(TRect(FW - O, 0, FW, Top), S, TRect(FW - O - 1, 0, FW - O, Top));
        }
        // Only the top FrameSize rows go to the frame, plus, with a border picture, the side
        // columns beside the title bar.
        C.CopyRect(TRect(0, 0, FW, FrameSize), S, TRect(0, 0, FW, FrameSize));
        if (B) {
            C.CopyRect(TRect(0, FrameSize, SW, Top), S, TRect(0, FrameSize, SW, Top));
            C.CopyRect(TRect(FW - SW, FrameSize, FW, Top), S, TRect(FW - SW, FrameSize, FW, Top));
        }
        // A one-pixel border around round corners of 11 follows them.
        if (!B && FBorderWidth == 1 && RoundCorner() == 11) {
            C.Pen().SetColor(FBorderColor);
            C.Arc(0, 0, 11, 11, 5, 0, 0, 5);
            C.Arc(FW - 11, 0, FW, 11, FW - 1, 5, FW - 6, 0);
        }
    } else {
        // Without section pictures, the top band takes the menu bar's colour when a bar is shown,
        // and the outer row gets the border colour only when there is no picture.
        Fill(TRect(0, 0, FW, FrameSize), Bar ? FMenuBarColor : Color());
        if (!B) Fill(TRect(0, 0, FW, 1), FBorderColor);
    }
}

void TscForm::Resize() {
    TCustomPanel::Resize();
    // Keeps the title bar at the top after the panel is resized.
    if (FTitleBar) FTitleBar->SetTop(0);
}

void TscForm::WndProc(TMessage& M) {
    // The background erase is skipped because Paint fills the whole panel.
    if (M.Msg == WM_ERASEBKGND) {
        M.Result = 1;
        return;
    }
    // Frees the buttons retired by RetireButton, in a later message after the click that removed
    // their items has finished.
    if (M.Msg == SC_FREE_RETIRED_BUTTONS) {
        FreeRetiredButtons();
        return;
    }
    TCustomPanel::WndProc(M);
}

void TscForm::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomPanel::Notification(AComponent, Operation);
    // A retired button freed elsewhere leaves the list, so FreeRetiredButtons does not free it a
    // second time.
    if (Operation == opRemove) std::erase_if(FRetiredButtons, [&](TToolButton* B) { return B == AComponent; });
    if (Operation == opRemove && AComponent == FFileTheme) {
        FFileTheme = nullptr;
        // Losing the theme sends both the children and the form back to DeepBlue.
        if (FForm) SetChildrenTheme(this, DeepBlue, /*Theme=*/nullptr);
        SetUIStyle(DeepBlue);
    }
    if (Operation == opRemove && AComponent == FMenu) {
        FMenu = nullptr;
        // Losing the menu removes the bar.
        RebuildMenuBar();
    }
    if (Operation == opRemove && AComponent == FMenuBar) FMenuBar = nullptr;
    if (Operation == opRemove && AComponent == FFormPanel) FFormPanel = nullptr;
}

void TscForm::SetMenu(TMainMenu* Value) {
    if (!FForm) return;
    // The old skinned menu is unlinked and the new one linked through SkinForm, so it can reach
    // the form.
    if (auto* Old = dynamic_cast<TscMainMenu*>(FMenu); Old && Old != Value) Old->SkinForm = nullptr;
    if (FMenu && FMenu != Value) FMenu->RemoveFreeNotification(this);
    FMenu = Value;
    if (Value) Value->FreeNotification(this);
    if (auto* M = dynamic_cast<TscMainMenu*>(Value)) M->SkinForm = this;
    RebuildMenuBar();
}

void TscForm::SetMenuBarHeight(int Value) {
    FMenuBarHeight = Value;
    if (FMenuBar) {
        // The height reaches the bar's button height, every existing button and the bar itself.
        FMenuBar->SetButtonHeight(Value);
        for (int I = 0; I < FMenuBar->ButtonCount(); ++I) FMenuBar->Buttons(I)->SetHeight(Value);
        FMenuBar->SetHeight(Value);
    }
}

void TscForm::SetMenuBarColor(TColor Value) {
    FMenuBarColor = Value;
    if (FMenuBar) FMenuBar->SetColor(Value);
    PaintFrame();
}

std::string TscForm::FormCaption() const { return FTitleBar ? FTitleBar->Caption() : std::string(); }

void TscForm::SetFormCaption(const std::string& Value) {
    if (!FTitleBar) return;
    FTitleBar->SetCaption(Value);
    // The form's own caption is kept in step with the title bar.
    if (FForm) FForm->SetCaption(Value);
}

void TscForm::SetFormPanel(TWinControl* Value) {
    // The panel itself cannot be the form panel. The user is told with a message box, and nothing
    // changes.
    if (Value == this) {
        if (Application)
            Application->MessageBox("Sorry, you can't select the Form assign to FormPanel property", Application->Title(),
                                    MB_OK | MB_ICONERROR);
        return;
    }
    if (FFormPanel && FFormPanel != Value) FFormPanel->RemoveFreeNotification(this);
    FFormPanel = Value;
    if (!Value) return;
    Value->FreeNotification(this);
    // A plain or image panel loses its bevels, border and caption and fills the client area, so it
    // reads as the form's body.
    if (auto* P = dynamic_cast<TPanel*>(Value)) {
        P->BevelInner = bvNone;
        P->BevelOuter = bvNone;
        P->BorderStyle = bsNoBorder;
        P->SetCaption("");
    } else if (auto* I = dynamic_cast<TscImagePanel*>(Value)) {
        I->SetCaption("");
    }
    Value->SetAlign(alClient);
}

void TscForm::RebuildMenuBar() {
    if (!FForm || FDestroying) return;
    // Without a menu, the bar is freed. The pointer is cleared first, so the free notification
    // finds nothing left to clear.
    if (!FMenu) {
        if (FMenuBar) {
            TscMenuBar* B = FMenuBar;
            FMenuBar = nullptr;
            B->Free();
        }
        return;
    }
    if (!FMenuBar) {
        FMenuBar = new TscMenuBar(this, this);
        FMenuBar->Flat = true;
        FMenuBar->ShowCaptions = true;
        FMenuBar->Wrapable = true;
        FMenuBar->SetParent(this);
        FMenuBar->SetButtonHeight(FMenuBarHeight);
        FMenuBar->SetHeight(FMenuBarHeight);
        FMenuBar->SetColor(FMenuBarColor);
        FMenuBar->OnCustomDrawButton = [this](TToolBar*, TToolButton* B, TCanvas& C, TCustomDrawState S, bool& D) {
            DrawMenuBarButton(B, C, S, D);
        };
        FMenuBar->OnCustomDraw = [this](TToolBar*, TCanvas& C, const TRect& R, bool& D) { DrawMenuBarBackground(C, R, D); };
        if (FTitleBar) FTitleBar->SetTop(0);
    }
    // Auto-size stays off while the buttons change and goes back on once they are all in place.
    FMenuBar->SetAutoSize(false);
    // The button of an item still on the menu stays: a click on it may be what
    // changed the menu, and is still running. The others go.
    TMenuItem* Items = FMenu->Items();
    std::vector<TToolButton*> Old;
    for (int I = 0; I < FMenuBar->ButtonCount(); ++I) Old.push_back(FMenuBar->Buttons(I));
    std::erase_if(Old, [&](TToolButton* B) {
        if (B->MenuItem() && Items->IndexOf(B->MenuItem()) >= 0) return false;
        RetireButton(B);
        return true;
    });
    // Made from the last item to the first, each placed before the ones made so far.
    std::vector<TToolButton*> Made;
    // Made is filled from the last item to the first, each button inserted at the front, so it
    // ends in the menu's order. A kept button is reused for its item.
    for (int I = Items->Count() - 1; I >= 0; --I) {
        TToolButton* B = nullptr;
        for (TToolButton* K : Old)
            if (K->MenuItem() == Items->Items(I)) B = K;
        if (!B) {
            B = new TToolButton(FMenuBar);
            B->AutoSize = true;
            B->Grouping = true;
            B->SetMenuItem(Items->Items(I));
        }
        Made.insert(Made.begin(), B);
    }
    // In the items' order on the bar.
    bool InOrder = FMenuBar->ButtonCount() == static_cast<int>(Made.size());
    for (int I = 0; InOrder && I < FMenuBar->ButtonCount(); ++I) InOrder = FMenuBar->Buttons(I) == Made[I];
    if (!InOrder) {
        for (TToolButton* B : Made)
            if (B->Parent()) B->SetParent(nullptr);
        for (TToolButton* B : Made) B->SetParent(FMenuBar);
    }
    // The font is set before auto-size is turned back on, so the sizes follow the captions drawn
    // in the menu's font.
    UpdateMenuBarFont();
    FMenuBar->SetAutoSize(true);
    UpdateMenuBarButtons();
}

void TscForm::RetireButton(TToolButton* Button) {
    Button->SetParent(nullptr);
    // Without a window, no message can be posted, so the button is freed at once.
    if (!HandleAllocated()) {
        Button->Free();  // no window, no click running
        return;
    }
    // The free notification lets Notification drop a button freed elsewhere. Posting only when the
    // list was empty sends one message for each batch.
    FreeNotification(Button);
    if (FRetiredButtons.empty()) PostMessageW(Handle(), SC_FREE_RETIRED_BUTTONS, 0, 0);
    FRetiredButtons.push_back(Button);
}

void TscForm::FreeRetiredButtons() {
    std::vector<TToolButton*> Retired;
    // The list is emptied before the loop, so the free notifications raised inside it find nothing
    // to erase.
    Retired.swap(FRetiredButtons);
    for (TToolButton* B : Retired) {
        // Stopping the notification first means freeing the button does not call back into this
        // form.
        RemoveFreeNotification(B);
        B->Free();
    }
}

void TscForm::UpdateMenuBarButtons() {
    if (!FMenuBar) return;
    for (int I = 0; I < FMenuBar->ButtonCount(); ++I)
        if (TToolButton* B = FMenuBar->Buttons(I); B->MenuItem()) {
            B->SetCaption(B->MenuItem()->Caption());
            B->SetEnabled(B->MenuItem()->Enabled());
        }
    FMenuBar->Invalidate();
}

void TscForm::UpdateMenuBarFont() {
    auto* M = dynamic_cast<TscMainMenu*>(FMenu);
    if (!FMenuBar || !M) return;
    M->AssignItemFont(FMenuBar->Font());
    FMenuBar->ArrangeButtons();  // the buttons are as wide as their captions in it
    FMenuBar->Invalidate();
}

// A skinned main menu's own style and theme come before the form's. The return value says whether
// the look comes from a file.
bool TscForm::MenuLook(TscUIStyle& Effective, TscFileTheme*& Theme) {
    TscUIStyle Style = FUIStyle;
    Theme = FFileTheme;
    if (auto* M = dynamic_cast<TscMainMenu*>(FMenu)) {
        Style = M->UIStyle();
        Theme = M->FileTheme();
    }
    return TscFileTheme::ResolveUIStyle(Theme, Style, Effective);
}

void TscForm::DrawMenuBarButton(TToolButton* Button, TCanvas& C, TCustomDrawState State, bool& DefaultDraw) {
    DefaultDraw = false;  // the bar's own drawing is always left out
    TscUIStyle E;
    TscFileTheme* T;
    bool FromFile = MenuLook(E, T);
    auto Colour = [&](int Key) { return FromFile ? T->GetColor(Key) : GetBuiltInStyleColor(E, Key); };
    if (auto* M = dynamic_cast<TscMainMenu*>(FMenu)) M->AssignItemFont(C.Font());
    TRect R(0, 0, Button->Width(), Button->Height());
    std::string Text = Button->Caption();
    // Hot and selected buttons are drawn as active.
    bool Active = State.Contains(cdsHot) || State.Contains(cdsSelected);
    if (Active && E == MacOS) {
        TBitmap Sel;
        Sel.LoadFromResourceName(/*Instance=*/nullptr, "MACOS_MENU_SELECT");
        C.StretchDraw(R, Sel);
        C.Font().SetColor(Colour(skMenuSelectedFontColor));
    } else if (Active) {
        // Selected buttons lose 2 pixels on the right and have their text moved 2 right and 2
        // down, so they look pressed. Hot buttons only move the text down.
        if (State.Contains(cdsSelected)) R.right -= 2;
        C.Brush().SetColor(Colour(skMenuSelectedBackgroundColor));
        C.FillRect(R);
        C.Brush().SetColor(Colour(skMenuSelectedBorderColor));
        C.FrameRect(R);
        C.Font().SetColor(Colour(skMenuSelectedFontColor));
        R.top += 2;
        R.bottom += 2;
        if (State.Contains(cdsSelected)) R.left += 2;
    } else {
        // Disabled buttons are grey. When the theme's control font colour value is 0x30000, the
        // text is white; otherwise the theme's menu font colour is used.
        bool White = FromFile && T->GetInteger(skControlFontColor) == 0x30000;
        C.Font().SetColor(!Button->Enabled() ? TColor(0x808080) : White ? clWhite : Colour(skMenuFontColor));
        R.top += 2;
        R.bottom += 2;
    }
    C.Brush().SetStyle(bsClear);
    // Makes the canvas select its font and clear brush into the DC before DrawTextA uses the
    // handle.
    C.TextExtent("W");
    RECT TR = R;
    DrawTextA(C.Handle(), Text.c_str(), static_cast<int>(Text.size()), &TR, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

void TscForm::DrawMenuBarBackground(TCanvas& C, const TRect& R, bool& DefaultDraw) {
    TscUIStyle E;
    TscFileTheme* T;
    MenuLook(E, T);
    // Only MacOS replaces the bar's background with a picture. Other styles keep the default
    // drawing.
    if (E != MacOS) return;
    TBitmap Bar;
    Bar.LoadFromResourceName(/*Instance=*/nullptr, "MACOS_MENU_BAR");
    C.StretchDraw(R, Bar);
    DefaultDraw = false;
}

TClassInfo& TscForm::StaticClassInfo() {
    using S = std::function<void(TscForm&, const TFormValue&, TFormReader&)>;
    static TClassInfo CI("TscForm", &TCustomPanel::StaticClassInfo(), CreateComponentOf<TscForm>, [](TClassInfo& C) {
        DefineThemeProperties<TscForm>(C);
        // Read as it is stored, so only later style changes pass it on to the children.
        C.Define<TscForm>("UIStyleAutoUpdateSub", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              O.UIStyleAutoUpdateSub = R.Bool(V);
                          }));
        C.Define<TscForm>("TitleBarVisible", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              O.SetTitleBarVisible(R.Bool(V));
                          }));
        C.Define<TscForm>("Caption", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              O.SetFormCaption(R.String(V));
                          }));
        C.Define<TscForm>("BorderColor", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              O.SetFrameColor(ControlProps::ReadColor(R, V));
                          }));
        C.Define<TscForm>("BorderWidth", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              O.SetFrameWidth(static_cast<int>(R.Int(V)));
                          }));
        C.Define<TscForm>("MenuBarColor", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              O.SetMenuBarColor(ControlProps::ReadColor(R, V));
                          }));
        C.Define<TscForm>("MenuBarHeight", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              O.SetMenuBarHeight(static_cast<int>(R.Int(V)));
                          }));
        C.Define<TscForm>("RoundCorner", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              O.SetRoundCorner(static_cast<int>(R.Int(V)));
                          }));
        C.Define<TscForm>("RoundCornerBottom", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              O.SetRoundCornerBottom(static_cast<int>(R.Int(V)));
                          }));
        C.Define<TscForm>("TitleBarDrawAppIcon", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              // Title bar properties are skipped when TitleBar() gives null.
                              if (O.TitleBar()) O.TitleBar()->SetDrawAppIcon(R.Bool(V));
                          }));
        C.Define<TscForm>("TitleBarCustom", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              if (O.TitleBar()) O.TitleBar()->Custom = R.Bool(V);
                          }));
        C.Define<TscForm>("FormPanel", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              R.Reference(V, [&O](TComponent* P) { O.SetFormPanel(dynamic_cast<TWinControl*>(P)); });
                          }));
        C.Define<TscForm>("TitleBarButtons", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              if (O.TitleBar()) ReadTitleBarButtons(*O.TitleBar(), V, R);
                          }));
        C.Define<TscForm>("TitleBarSections", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              if (O.TitleBar()) ReadTitleBarSections(*O.TitleBar(), V, R);
                          }));
        C.Define<TscForm>("OnTitleBarCustomBtnsClick", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              if (O.TitleBar())
                                  O.TitleBar()->OnCustomBtnsClick = R.Method<TscTitleBarButtonClickEvent>(V);
                          }));
        C.Define<TscForm>("OnTitleBarHelpBtnClick", S([](TscForm& O, const TFormValue& V, TFormReader& R) {
                              if (O.TitleBar()) O.TitleBar()->OnHelpBtnClick = R.Method<TscTitleBarButtonClickEvent>(V);
                          }));
        // "Version" is read and discarded.
        C.Define<TscForm>("Version", S([](TscForm&, const TFormValue&, TFormReader&) {}));
    });
    return CI;
}
