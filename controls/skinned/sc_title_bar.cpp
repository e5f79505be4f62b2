/*
 * A skinned title bar panel that paints three section pictures (left, right and a stretched
 * middle), a row of caption buttons, the control box or application icon, and the caption. It
 * turns mouse input into window commands for its form. Buttons and sections live in two owned
 * collections whose item changes repaint the bar. Each button takes its three state pictures from
 * an 18-frame strip of the resolved style or theme. SetUIStyle rebuilds the sections and restyles
 * the buttons and the bar's popup menu. Painting records each button's rectangle, and the mouse
 * handlers hit-test against those rectangles. The reader functions replace both collections from a
 * form file.
 */
#include "controls/skinned/sc_title_bar.h"

#include "controls/skinned/sc_file_theme.h"
#include "controls/skinned/sc_form.h"
#include "platform/classlib/formload.h"
#include "platform/classlib/forms.h"
#include "platform/commctl/commctrl.h"
#include "platform/win/winuser.h"
#include "platform/rtl/scope.h"

namespace {
void ErrorBox(const std::string& Text) {
    // Nothing is shown when there is no Application object.
    if (Application) Application->MessageBox(Text, Application->Title(), MB_OK | MB_ICONERROR);
}
// The first frame of the three of each button type in the 18-frame strip.
int FirstFrame(TscTitleBarBtnType T) {
    // Frames K, K+1 and K+2 are the normal, hover and pressed pictures. For example, scMin uses
    // 13, 14 and 15, and scClose falls to the default and uses 16, 17 and 18.
    switch (T) {
        case scControlBox: return 1;
        case scHelp: return 4;
        case scMax: return 7;
        case scMin: return 13;
        default: return 16;
    }
}
// The main form is minimised as the system would; others by their state.
void MinimizeForm(TCustomForm* F) {
    // WM_SYSCOMMAND with SC_MINIMIZE lets the window layer minimise the main form.
    if (Application && F == Application->MainForm())
        SendMessageA(F->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else
        F->SetWindowState(wsMinimized);
}
bool RightToLeftBar(const TscTitleBar* Bar) { return Bar->BiDiMode() == bdRightToLeft && SysLocale.MiddleEast; }
}  // namespace

template <class T>
void TscTitleBarCollection<T>::Update(TCollectionItem* Item) {
    TCollectionOf<T>::Update(Item);
    // Any item change in either collection repaints the bar that owns it.
    if (FOwner) FOwner->Invalidate();
}
template class TscTitleBarCollection<TscTitleBarButton>;
template class TscTitleBarCollection<TscTitleBarSection>;

// ---- Buttons ---------------------------------------------------------------------------

TscTitleBarButton::TscTitleBarButton(TCollection* Collection)
    : TCollectionItem(Collection),
      FPicNormal(std::make_unique<TPicture>()),
      FPicMouseOn(std::make_unique<TPicture>()),
      FPicMouseDown(std::make_unique<TPicture>()) {}

TscTitleBar* TscTitleBarButton::TitleBar() const {
    auto* C = dynamic_cast<TscTitleBarButtons*>(Collection());
    // Returns null when the button is not held in a buttons collection.
    return C ? C->Owner() : nullptr;
}

void TscTitleBarButton::Assign(const TscTitleBarButton& S) {
    FVisible = S.FVisible;
    FButtonType = S.FButtonType;
    FTransparent = S.FTransparent;
    FTop = S.FTop;
    FUIStyle = S.FUIStyle;
    FPicNormal->Assign(S.FPicNormal->Graphic());
    FPicMouseOn->Assign(S.FPicMouseOn->Graphic());
    FPicMouseDown->Assign(S.FPicMouseDown->Graphic());
    // The menu pointer is shared, so both buttons then name the same menu.
    ControlBoxMenu = S.ControlBoxMenu;
    Changed();
}

void TscTitleBarButton::SetVisible(bool Value) {
    FVisible = Value;
    Changed();
}

void TscTitleBarButton::SetButtonType(TscTitleBarBtnType Value) {
    // At most one button may be the control box. A second request shows the error and leaves the
    // type unchanged. The button itself is skipped, so setting scControlBox on it again passes.
    if (Value == scControlBox)
        if (auto* C = dynamic_cast<TscTitleBarButtons*>(Collection()))
            for (int I = 0; I < C->Count(); ++I)
                if (C->Items(I) != this && C->Items(I)->ButtonType() == scControlBox) {
                    ErrorBox("Sorry, only one button's ButtonType property can be \"scControlBox\"");
                    return;
                }
    FButtonType = Value;
    // ApplyStyle reloads the pictures and overwrites Transparent and Top from the style, so values
    // set through SetTransparent or SetTop last only until the next restyle.
    ApplyStyle();
    Changed();
}

void TscTitleBarButton::SetTransparent(bool Value) {
    FTransparent = Value;
    Changed();
}

void TscTitleBarButton::SetTop(int Value) {
    FTop = Value;
    Changed();
}

void TscTitleBarButton::SetUIStyle(TscUIStyle Value) {
    FUIStyle = Value;
    ApplyStyle();
}

void TscTitleBarButton::ApplyStyle() {
    TscTitleBar* Bar = TitleBar();
    TscFileTheme* Theme = Bar ? Bar->FileTheme() : nullptr;
    TscUIStyle E;
    // Without a bar or theme the built-in table for E is used.
    bool FromFile = TscFileTheme::ResolveUIStyle(Theme, FUIStyle, E);
    FTransparent = FromFile ? Theme->GetBool(skTitleBarButtonTransparentBool)
                            : GetBuiltInStyleBool(E, skTitleBarButtonTransparentBool);
    // A custom button keeps its own pictures and top; it only takes the transparency flag.
    if (FButtonType == scCustom) return;
    int K = FirstFrame(FButtonType);
    // On a maximised form the maximise button shows the restore frames 10 to 12. A Custom bar
    // skips this.
    if (FButtonType == scMax && Bar && !Bar->Custom)
        if (TCustomForm* F = GetParentForm(Bar); F && F->WindowState() == wsMaximized) K = 10;
    TPicture* Pics[3] = {FPicNormal.get(), FPicMouseOn.get(), FPicMouseDown.get()};
    for (int I = 0; I < 3; ++I) {
        TBitmap B;
        if (FromFile)
            Theme->GetImageFrame(skTitleBarButtonImage, &B, 18, K + I);
        else
            GetBuiltInStyleImage(E, skTitleBarButtonImage, &B, 18, K + I);
        B.Transparent = FTransparent;
        Pics[I]->Assign(&B);
    }
    FTop = FromFile ? Theme->GetInteger(skTitleBarButtonTopInt) : GetBuiltInStyleInteger(E, skTitleBarButtonTopInt);
}

void TscTitleBarButton::Click() {
    TscTitleBar* Bar = TitleBar();
    TCustomForm* F = Bar ? GetParentForm(Bar) : nullptr;
    if (!F) return;
    switch (FButtonType) {
        case scMax:
            if (F->WindowState() == wsMaximized) {
                F->SetWindowState(wsNormal);
            } else {
                F->SetWindowState(wsMaximized);
                // Outside a skinned form, the maximised form is also given bounds 4 pixels past
                // the work area on the left, top and right, and 3 pixels taller. A 1920×1040 work
                // area at 0,0 gives -4,-4 and 1928×1043.
                if (!dynamic_cast<TscForm*>(Bar->Parent())) {
                    TRect W;
                    GetWorkAreaRect(W);
                    F->SetBounds(W.left - 4, W.top - 4, W.Width() + 8, W.Height() + 3);
                }
            }
            // The maximise buttons switch between the maximise and restore frames.
            Bar->UpdateMaximizeButtons();
            break;
        case scMin: MinimizeForm(F); break;
        case scClose: F->Close(); break;
        case scControlBox:
            // A control box without its own menu does nothing here; MouseUp shows the bar's own
            // popup menu for it.
            if (ControlBoxMenu) {
                POINT P = Bar->MenuPoint();
                ControlBoxMenu->Popup(P.x, P.y);
            }
            break;
        default: break;
    }
}

// ---- Sections ---------------------------------------------------------------------------

TscTitleBarSection::TscTitleBarSection(TCollection* Collection)
    : TCollectionItem(Collection), FPicture(std::make_unique<TPicture>()) {}

void TscTitleBarSection::Assign(const TscTitleBarSection& S) {
    FWidth = S.FWidth;
    FAlign = S.FAlign;
    FPicture->Assign(S.FPicture->Graphic());
    FStretch = S.FStretch;
    FAutoSize = S.FAutoSize;
    Changed();
}

void TscTitleBarSection::SetWidth(int Value) {
    FWidth = Value;
    Changed();
}

void TscTitleBarSection::SetAlign(TscTitleBarAlign Value) {
    if (Value == scClient)
        if (auto* C = dynamic_cast<TscTitleBarSections*>(Collection()))
            for (int I = 0; I < C->Count(); ++I)
                if (C->Items(I) != this && C->Items(I)->Align() == scClient) {
                    ErrorBox("Sorry, only one section's Align property can be \"scClient\"");
                    return;
                }
    FAlign = Value;
    // The client section always stretches, and at most one section may be scClient, checked the
    // same way as the control box.
    if (Value == scClient) FStretch = true;
    Changed();
}

void TscTitleBarSection::SetPicture(TGraphic* Value) {
    FPicture->Assign(Value);
    // AutoSize takes the picture's width; a null picture keeps the old width.
    if (Value && FAutoSize) FWidth = FPicture->Width();
    Changed();
}

void TscTitleBarSection::SetStretch(bool Value) {
    // Stretch cannot be turned off for a client section.
    FStretch = Value || FAlign == scClient;
    Changed();
}

void TscTitleBarSection::SetAutoSize(bool Value) {
    FAutoSize = Value;
    if (Value && FPicture->Graphic()) FWidth = FPicture->Width();
    Changed();
}

// ---- The system menu ----------------------------------------------------------------------

TscTitleBarPopupMenu::TscTitleBarPopupMenu(TComponent* AOwner, TscTitleBar* Bar) : TscPopupMenu(AOwner), TitleBar(Bar) {
    // Item 2 is the separator and gets no handler; the enabling in Popup uses indices 0, 1 and 3.
    const char* Captions[] = {"Mi&nimize", "Ma&ximize/Restore", "-", "&Close"};
    for (int I = 0; I < 4; ++I) {
        auto* Item = new TMenuItem(this);
        Item->SetCaption(Captions[I]);
        Items()->Add(Item);
    }
    // Each clicks the visible buttons of type T, or only the first when All is false.
    auto Each = [this](TscTitleBarBtnType T, bool All) {
        TscTitleBarButtons& B = TitleBar->Buttons();
        for (int I = 0; I < B.Count(); ++I)
            if (B.Items(I)->Visible() && B.Items(I)->ButtonType() == T) {
                B.Items(I)->Click();
                if (!All) return;
            }
    };
    // Minimise and close act on the form directly; Popup enables them only when a matching visible
    // button exists.
    Items()->Items(0)->OnClick = [this](TObject*) {
        if (TCustomForm* F = GetParentForm(TitleBar)) MinimizeForm(F);
    };
    Items()->Items(1)->OnClick = [Each](TObject*) { Each(scMax, true); };
    Items()->Items(3)->OnClick = [this](TObject*) {
        if (TCustomForm* F = GetParentForm(TitleBar)) F->Close();
    };
}

void TscTitleBarPopupMenu::Popup(int X, int Y) {
    // One flag per button type, indexed by the enum value, marks the types with a visible button.
    bool Has[6] = {};
    TscTitleBarButtons& B = TitleBar->Buttons();
    for (int I = 0; I < B.Count(); ++I)
        if (B.Items(I)->Visible()) Has[B.Items(I)->ButtonType()] = true;
    Items()->Items(0)->SetEnabled(Has[scMin]);
    Items()->Items(1)->SetEnabled(Has[scMax]);
    Items()->Items(3)->SetEnabled(Has[scClose]);
    // The 176-pixel shift for right-to-left bars matches the one in MenuPoint.
    if (RightToLeftBar(TitleBar)) X += 176;
    TscPopupMenu::Popup(X, Y);
}

// ---- The bar --------------------------------------------------------------------------------

TscTitleBar::TscTitleBar(TComponent* AOwner)
    : TCustomPanel(AOwner),
      FSections(std::make_unique<TscTitleBarSections>(this)),
      FButtons(std::make_unique<TscTitleBarButtons>(this)) {
    // The bar accepts no child controls at design time.
    ControlStyle.Exclude(csAcceptsControls);
    BevelInner = bvNone;
    BevelOuter = bvNone;
    // The popup menu is owned by the bar as a component and points back to it.
    FTitleBarMenu = new TscTitleBarPopupMenu(this, this);
    // The default buttons are added in this order. Painting places them right to left in
    // collection order, so close ends up rightmost, then maximise, then minimise, with the control
    // box at the left.
    for (TscTitleBarBtnType T : {scControlBox, scClose, scMax, scMin}) FButtons->Add()->SetButtonType(T);
    SetAlign(alTop);
    Font().SetColor(TColor(0xFFFFFF));
    Font().SetName("Tahoma");
    Font().SetStyle(TFontStyles{fsBold});
    // The style is taken from the owner.
    SetUIStyle(GetOwnerUIStyle(AOwner));
}

TscTitleBar::~TscTitleBar() {
    if (FFileTheme) FFileTheme->RemoveFreeNotification(this);
}

bool TscTitleBar::ParentIsSkinnedForm() const { return dynamic_cast<TscForm*>(Parent()) != nullptr; }

int TscTitleBar::FormBorderPictureWidth() const {
    auto* S = dynamic_cast<TscForm*>(Parent());
    TForm* F = S ? S->SkinnedForm() : nullptr;
    // Asked through the form's window procedure, which the skinned form answers.
    return F ? static_cast<int>(F->Perform(TscForm::MsgBorderPictureWidth, 0, 0)) : 0;
}

void TscTitleBar::RebuildFromStyle(TscUIStyle E, bool FromFile) {
    TscFileTheme* T = FFileTheme;
    auto Int = [&](int Key) { return FromFile ? T->GetInteger(Key) : GetBuiltInStyleInteger(E, Key); };
    auto Add = [&](int Key, bool Auto, TscTitleBarAlign A) {
        TBitmap B;
        if (FromFile)
            T->GetImage(Key, &B);
        else
            GetBuiltInStyleImage(E, Key, &B, 0, 0);
        TscTitleBarSection* S = FSections->Add();
        S->SetAutoSize(Auto);
        if (A != scLeft) S->SetAlign(A);
        // The picture is set after AutoSize and Align, so an auto-sized section takes the
        // picture's width.
        S->SetPicture(&B);
    };
    // Sections are added as left, right and client, in that order; the Get*SectionGraphic
    // accessors rely on indices 0, 1 and 2.
    Add(skTitleBarLeftImage, true, scLeft);
    Add(skTitleBarRightImage, true, scRight);
    Add(skTitleBarClientImage, false, scClient);
    FLeftBtnXOffset = Int(skTitleBarButtonLeftOffsetInt);
    FRightBtnXOffset = Int(skTitleBarButtonRightOffsetInt);
    TBitmap Strip;
    if (FromFile)
        T->GetImage(skTitleBarButtonImage, &Strip);
    else
        GetBuiltInStyleImage(E, skTitleBarButtonImage, &Strip, 0, 0);
    // The height of the button strip becomes the caption area, which centres the caption text
    // vertically.
    FCaptionAreaHeight = Strip.Height();
    // On a skinned form the buttons move up 3 pixels, matching the sections' vertical offset.
    FButtonTop = Int(skTitleBarButtonTopInt) - (ParentIsSkinnedForm() ? 3 : 0);
    // The parent form's minimum width comes from the style.
    if (TCustomForm* F = GetParentForm(this)) F->Constraints.MinWidth = Int(skFormMinWidthInt);
    RoundCorner = Int(skFormRoundCornerInt);
    // Only file themes give a bottom round corner; the built-in styles use 0.
    RoundCornerBottom = FromFile ? T->GetInteger(skFormBottomRoundCornerInt) : 0;
}

void TscTitleBar::SetUIStyle(TscUIStyle Value) {
    FUIStyle = Value;
    // A Custom bar only records the style; its sections, buttons and font stay as they are.
    if (Custom) return;
    // The sections are cleared and rebuilt, so sections added by hand do not survive a style
    // change.
    FSections->Clear();
    TscUIStyle E;
    bool FromFile = TscFileTheme::ResolveUIStyle(FFileTheme, Value, E);
    RebuildFromStyle(E, FromFile);
    // Buttons and menu get the effective style E, not the requested Value.
    for (int I = 0; I < FButtons->Count(); ++I) FButtons->Items(I)->SetUIStyle(E);
    FTitleBarMenu->SetFileTheme(FFileTheme);
    FTitleBarMenu->SetUIStyle(E);
    // FKeepFontColor is held true during SetFileTheme, so a theme change keeps the current font
    // colour.
    if (!FKeepFontColor) {
        TColor C = clWhite;
        if (E == MacOS) {
            C = clBlack;
        } else if (FromFile) {
            int Given = FFileTheme->GetInteger(skTitleBarFontColor);
            int Base = FFileTheme->GetInteger(skControlFontColor);
            // A theme font colour of -1 means none is given. Black is then used for the four
            // listed control font values, and white otherwise.
            if (Given != -1)
                C = TColor(Given);
            else if (Base == 0x10000 || Base == 0x30000 || Base == 0x40000 || Base == 0x50000)
                C = clBlack;
        }
        Font().SetColor(C);
    }
    // The bar's height is taken from the first section's picture.
    SetAutoSize(true);
    Invalidate();
}

void TscTitleBar::SetFileTheme(TscFileTheme* Value) {
    if (FFileTheme && FFileTheme != Value) FFileTheme->RemoveFreeNotification(this);
    FFileTheme = Value;
    if (Value) Value->FreeNotification(this);
    // FKeepFontColor is held true while the style is reapplied for the new theme.
    rtl::TSetForScope SetKeepFontColor(FKeepFontColor, true);
    SetUIStyle(FUIStyle);
}

void TscTitleBar::SetAutoSize(bool Value) {
    FAutoSize = Value;
    // Without sections, AutoSize is switched off and the height is left as it is.
    if (FSections->Count() == 0) {
        FAutoSize = false;
        return;
    }
    // The height is the left picture's height, 3 pixels less on a skinned form to match the
    // sections' offset.
    SetHeight(FSections->Items(0)->Picture().Height() - (ParentIsSkinnedForm() ? 3 : 0));
}

void TscTitleBar::SetButtonInterval(int Value) {
    FButtonInterval = Value;
    Invalidate();
}
void TscTitleBar::SetFormActive(bool Value) {
    FFormActive = Value;
    Invalidate();
}
void TscTitleBar::SetLeftBtnXOffset(int Value) {
    FLeftBtnXOffset = Value;
    Invalidate();
}
void TscTitleBar::SetRightBtnXOffset(int Value) {
    FRightBtnXOffset = Value;
    Invalidate();
}
void TscTitleBar::SetDrawAppIcon(bool Value) {
    FDrawAppIcon = Value;
    Invalidate();
}

void TscTitleBar::UpdateMaximizeButtons() {
    for (int I = 0; I < FButtons->Count(); ++I)
        if (FButtons->Items(I)->ButtonType() == scMax) FButtons->Items(I)->ApplyStyle();
    Invalidate();
}

TGraphic* TscTitleBar::GetLeftSectionGraphic() {
    return FSections->Count() > 0 ? FSections->Items(0)->Picture().Graphic() : nullptr;
}
TGraphic* TscTitleBar::GetRightSectionGraphic() {
    return FSections->Count() > 1 ? FSections->Items(1)->Picture().Graphic() : nullptr;
}
TGraphic* TscTitleBar::GetClientSectionGraphic() {
    return FSections->Count() > 2 ? FSections->Items(2)->Picture().Graphic() : nullptr;
}
// This is true only for exactly three sections, each with a non-empty graphic.
bool TscTitleBar::HasThreeSectionPictures() {
    if (FSections->Count() != 3) return false;
    for (int I = 0; I < 3; ++I)
        if (!FSections->Items(I)->Picture().Graphic() || FSections->Items(I)->Picture().Graphic()->Empty()) return false;
    return true;
}

TRect TscTitleBar::ButtonRect(int Index) const {
    // The rectangles are filled during painting, so before the first paint, or for an index out of
    // range, an empty rectangle is returned.
    return Index >= 0 && Index < static_cast<int>(FButtonRects.size()) ? FButtonRects[Index] : TRect();
}

int TscTitleBar::ButtonAt(POINT P) const {
    for (int I = 0; I < static_cast<int>(FButtonRects.size()); ++I)
        if (FButtonRects[I].Width() > 0 && PtInRectInclusive(P, FButtonRects[I])) return I;
    return -1;
}

POINT TscTitleBar::MenuPoint() {
    // The point is the bar's bottom-left corner on screen, or 176 pixels in for a right-to-left
    // bar, with x clamped to the screen's left edge.
    POINT P = ClientToScreen(POINT{RightToLeftBar(this) ? 176 : 0, Height()});
    if (P.x < 0) P.x = 0;
    return P;
}

void TscTitleBar::PaintSections(TBitmap& B) {
    // On a skinned form the pictures reach over its frame: the border picture's width, else 3 pixels.
    int W = FormBorderPictureWidth();
    // With a border picture 4 pixels wide, X0 is -4: the left picture starts 4 pixels left of the
    // bitmap and the right one ends 4 pixels past it.
    int X0 = ParentIsSkinnedForm() ? (W ? -W : -3) : 0, Y0 = ParentIsSkinnedForm() ? -3 : 0;
    TCanvas& C = B.Canvas();
    // L and R bound the middle section, which is stretched between them only while R is greater
    // than L.
    int L = X0, R = B.Width() - X0;
    if (TGraphic* G = GetLeftSectionGraphic(); G && !G->Empty()) {
        C.Draw(X0, Y0, *G);
        L = X0 + G->Width();
    }
    if (TGraphic* G = GetRightSectionGraphic(); G && !G->Empty()) {
        R = B.Width() - G->Width() - X0;
        C.Draw(R, Y0, *G);
    }
    if (TGraphic* G = GetClientSectionGraphic(); G && !G->Empty() && R > L) C.StretchDraw(TRect(L, Y0, R, Y0 + G->Height()), *G);
}

void TscTitleBar::PaintButtonsAndCaption(TBitmap& B) {
    TCanvas& C = B.Canvas();
    const int W = FormBorderPictureWidth();
    // A is the left edge of the next button, moving leftwards. With a width of 400, a right offset
    // of -5 and a border of 4, A starts at 399. A 20-pixel button with interval 0 then sits at
    // 378, and the next at 357.
    int A = B.Width() + FRightBtnXOffset + W;
    FHotButton = -1;
    FButtonRects.assign(FButtons->Count(), TRect());
    // Without a window handle the cursor is placed far off, so no button is hot.
    POINT Cursor{-10000, -10000};
    if (HandleAllocated()) {
        GetCursorPos(&Cursor);
        Cursor = ScreenToClient(Cursor);
    }
    // PictureFor also records the hot button, and picks the pressed picture while the mouse is
    // down.
    auto PictureFor = [&](TscTitleBarButton* Btn, const TRect& R, int I) -> TPicture& {
        if (!PtInRectInclusive(Cursor, R)) return Btn->PicNormal();
        FHotButton = I;
        return FButtonPressed ? Btn->PicMouseDown() : Btn->PicMouseOn();
    };
    int ControlBox = -1;
    for (int I = 0; I < FButtons->Count(); ++I) {
        TscTitleBarButton* Btn = FButtons->Items(I);
        if (!Btn->Visible()) continue;
        if (Btn->ButtonType() == scControlBox) {
            ControlBox = I;
            // The control box is placed after the right-hand buttons, at the left end.
            continue;
        }
        int PW = Btn->PicNormal().Width(), PH = Btn->PicNormal().Height();
        A -= PW + FButtonInterval + 1;
        // The button is pulled back inside the bitmap when offsets would push it past the right
        // edge.
        if (B.Width() < PW + A + 1) A = B.Width() - PW - 1;
        TRect R(A, FButtonTop, A + PW, FButtonTop + PH);
        FButtonRects[I] = R;
        TPicture& P = PictureFor(Btn, R, I);
        if (P.Graphic()) {
            P.Graphic()->Transparent = Btn->Transparent();
            C.Draw(A, FButtonTop, *P.Graphic());
        }
    }
    int X = std::max(0, FLeftBtnXOffset - W + 1);
    if (ControlBox >= 0) {
        TscTitleBarButton* Btn = FButtons->Items(ControlBox);
        int PW = Btn->PicNormal().Width(), PH = Btn->PicNormal().Height();
        if (FDrawAppIcon) {
            TRect R(X, FButtonTop, X + PW, FButtonTop + PH);
            FButtonRects[ControlBox] = R;
            // The call only marks the control box as hot; the application icon is drawn instead of
            // the button picture.
            PictureFor(Btn, R, ControlBox);
            // The application's icon, else the program's own.
            TIcon Own;
            TGraphic* Icon = Application && !Application->Icon().Empty() ? &Application->Icon() : nullptr;
            if (!Icon)
                if (HICON H = LoadIconA(/*hInstance=*/nullptr, "MAINICON")) {
                    Own.SetHandle(H);
                    Icon = &Own;
                }
            // The icon is drawn at 16×16, 3 pixels in, and the caption then starts 21 pixels
            // later.
            if (Icon) C.StretchDraw(TRect(X + 3, FButtonTop, X + 19, FButtonTop + 16), *Icon);
            X += 21;
        } else {
            // The control box picture sits one pixel higher than the other buttons.
            TRect R(X, FButtonTop - 1, X + PW, FButtonTop - 1 + PH);
            FButtonRects[ControlBox] = R;
            TPicture& P = PictureFor(Btn, R, ControlBox);
            if (P.Graphic()) {
                P.Graphic()->Transparent = Btn->Transparent();
                C.Draw(X, FButtonTop - 1, *P.Graphic());
            }
            X += PW + 5;
        }
    }
    // A caption with nothing to its left starts 6 pixels in.
    if (X == 0) X = 6;
    C.Font().Assign(Font());
    if (!FFormActive) C.Font().SetColor(clInactiveCaptionText);
    C.Brush().SetStyle(bsClear);
    std::string Text = Caption();
    // The caption is cut to fit between X and A: characters are removed until the text plus "..."
    // fits.
    if (C.TextWidth(Text) > A - X) {
        // Ends with "..." alone when not even that fits.
        while (!Text.empty() && C.TextWidth(Text + "...") > A - X) Text.pop_back();
        Text += "...";
    }
    // The shown text, including any "...", is kept in FDrawnCaption.
    FDrawnCaption = Text;
    int TH = C.TextHeight("W");
    // The text is centred in the caption area measured from the buttons' top.
    int Top = FButtonTop + (FCaptionAreaHeight - TH) / 2;
    // On a right-to-left bar the caption ends 10 pixels before the leftmost right-hand button.
    int Left = RightToLeftBar(this) ? A - C.TextWidth(Text) - 10 : X;
    C.TextOut(Left, Top, Text);
}

void TscTitleBar::Paint() {
    int W = Width(), H = Height();
    if (W <= 0 || H <= 0) return;
    TBitmap B(W, H);
    // The bar's colour shows wherever the section pictures leave gaps, and everything is copied to
    // the screen in one Draw.
    B.Canvas().Brush().SetColor(Color());
    B.Canvas().FillRect(TRect(0, 0, W, H));
    B.Canvas().Brush().SetStyle(bsClear);
    B.Canvas().Font().Assign(Font());
    PaintSections(B);
    PaintButtonsAndCaption(B);
    Canvas().Draw(0, 0, B);
}

void TscTitleBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseDown(Button, Shift, X, Y);
    // Double-clicks are left to DblClick.
    if (Button != mbLeft || Shift.Contains(ssDouble)) return;
    // The flag makes the hot button draw its pressed picture and lets MouseUp act.
    FButtonPressed = true;
    Invalidate();
    TCustomForm* F = GetParentForm(this);
    // A press off the buttons on a form that is not maximised becomes a caption drag by the window
    // layer. The flag is cleared first, so the release after the drag acts on no button.
    if (F && ButtonAt(POINT{X, Y}) < 0 && F->WindowState() != wsMaximized) {
        // Moved by the window layer as a drag on its caption.
        ReleaseCapture();
        POINT S = ClientToScreen(POINT{X, Y});
        FButtonPressed = false;
        SendMessageA(F->Handle(), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(S.x, S.y));
    }
}

void TscTitleBar::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseMove(Shift, X, Y);
    // Repainting on every move keeps the hover pictures current.
    Invalidate();
}

void TscTitleBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    // Only a press that began on the bar acts, where it is released (not where the
    // last paint saw the pointer): a release left from a click elsewhere does nothing.
    int Hot = ButtonAt(POINT{X, Y});
    if (Hot >= 0 && FButtonPressed) {
        TscTitleBarButton* Btn = FButtons->Items(Hot);
        // The control box with its own menu pops that menu through Click. Custom and help buttons
        // also fire their events with the button's index.
        if (Btn->ButtonType() != scControlBox || Btn->ControlBoxMenu) Btn->Click();
        if (Btn->ButtonType() == scCustom && OnCustomBtnsClick) OnCustomBtnsClick(this, Hot);
        if (Btn->ButtonType() == scHelp && OnHelpBtnClick) OnHelpBtnClick(this, Hot);
        if (Btn->ButtonType() == scControlBox && !Btn->ControlBoxMenu) {
            POINT P = MenuPoint();
            // The pressed flag is cleared before the bar's own popup menu is shown.
            FButtonPressed = false;
            FTitleBarMenu->Popup(P.x, P.y);
        }
    }
    FButtonPressed = false;
    Invalidate();
}

void TscTitleBar::DblClick() {
    TCustomPanel::DblClick();
    POINT P;
    GetCursorPos(&P);
    int Hot = ButtonAt(ScreenToClient(P));
    // A double-click off the buttons clicks the first visible maximise button. A double-click on
    // the control box closes the form, and other buttons do nothing.
    if (Hot < 0) {
        for (int I = 0; I < FButtons->Count(); ++I)
            if (FButtons->Items(I)->Visible() && FButtons->Items(I)->ButtonType() == scMax) {
                FButtons->Items(I)->Click();
                break;
            }
    } else if (FButtons->Items(Hot)->ButtonType() == scControlBox) {
        if (TCustomForm* F = GetParentForm(this)) F->Close();
    }
}

void TscTitleBar::WndProc(TMessage& M) {
    switch (M.Msg) {
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONUP:
        case WM_NCMOUSEMOVE:
            if (TCustomForm* F = GetParentForm(this)) {
                // Non-client mouse messages go to the parent form; without one, the base class
                // handles them.
                M.Result = F->Perform(M.Msg, M.WParam, M.LParam);
                return;
            }
            break;
        case CM_FONTCHANGED:
        case CM_MOUSELEAVE:
            TCustomPanel::WndProc(M);
            // A font change repaints the caption, and leaving the bar repaints it so the hover
            // picture goes.
            Invalidate();
            return;
        // The background erase is skipped because Paint covers the whole bar.
        case WM_ERASEBKGND: M.Result = 1; return;
        default: break;
    }
    TCustomPanel::WndProc(M);
}

void TscTitleBar::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomPanel::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FFileTheme) {
        FFileTheme = nullptr;
        // A freed theme is forgotten and the bar falls back to DeepBlue.
        SetUIStyle(DeepBlue);
    }
    if (Operation == opRemove)
        for (int I = 0; I < FButtons->Count(); ++I)
            if (FButtons->Items(I)->ControlBoxMenu == AComponent) FButtons->Items(I)->ControlBoxMenu = nullptr;
}

// The stored items of the two collections, in place of the ones there.
void ReadTitleBarButtons(TscTitleBar& Bar, const TFormValue& V, TFormReader& R) {
    using S = std::function<void(TscTitleBarButton&, const TFormValue&, TFormReader&)>;
    // The item table is built once, on the first read. It has no Create function because Add on
    // the collection makes each item.
    static TClassInfo Item("TscTitleBarButton", /*Parent=*/nullptr, /*Create=*/nullptr, [](TClassInfo& C) {
        C.Define<TscTitleBarButton>("Visible", S([](TscTitleBarButton& B, const TFormValue& V, TFormReader& R) {
                                        B.SetVisible(R.Bool(V));
                                    }));
        C.Define<TscTitleBarButton>("ButtonType", S([](TscTitleBarButton& B, const TFormValue& V, TFormReader& R) {
                                        B.SetButtonType(R.Enum<TscTitleBarBtnType>(
                                            V, {"scMax", "scMin", "scClose", "scHelp", "scControlBox", "scCustom"}));
                                    }));
        C.Define<TscTitleBarButton>("Transparent", S([](TscTitleBarButton& B, const TFormValue& V, TFormReader& R) {
                                        B.SetTransparent(R.Bool(V));
                                    }));
        C.Define<TscTitleBarButton>("Top", S([](TscTitleBarButton& B, const TFormValue& V, TFormReader& R) {
                                        B.SetTop(static_cast<int>(R.Int(V)));
                                    }));
        C.Define<TscTitleBarButton>("UIStyle", S([](TscTitleBarButton& B, const TFormValue& V, TFormReader& R) {
                                        B.SetUIStyle(ReadUIStyle(V, R));
                                    }));
        // The three state pictures are read straight into the button's picture objects.
        C.Define<TscTitleBarButton>("PicNormal.Data", S([](TscTitleBarButton& B, const TFormValue& V, TFormReader& R) {
                                        ReadPictureData(B.PicNormal(), R.Binary(V));
                                    }));
        C.Define<TscTitleBarButton>("PicMouseOn.Data", S([](TscTitleBarButton& B, const TFormValue& V, TFormReader& R) {
                                        ReadPictureData(B.PicMouseOn(), R.Binary(V));
                                    }));
        C.Define<TscTitleBarButton>("PicMouseDown.Data", S([](TscTitleBarButton& B, const TFormValue& V, TFormReader& R) {
                                        ReadPictureData(B.PicMouseDown(), R.Binary(V));
                                    }));
        C.Define<TscTitleBarButton>("ControlBoxMenu", S([](TscTitleBarButton& B, const TFormValue& V, TFormReader& R) {
                                        R.Reference(V, [&B](TComponent* M) { B.ControlBoxMenu = dynamic_cast<TPopupMenu*>(M); });
                                    }));
    });
    if (V.kind != TFormValue::vaCollection) R.Error(R.PropertyPath() + ": a collection is expected");
    const std::string Path = R.PropertyPath();
    // The existing buttons, including the four defaults, are removed first. Items are then set in
    // file order, so the control box check only sees items already read.
    Bar.Buttons().Clear();
    for (const auto& Props : V.Items) R.SetProperties(*Bar.Buttons().Add(), Item, Props, Path);
}

void ReadTitleBarSections(TscTitleBar& Bar, const TFormValue& V, TFormReader& R) {
    using S = std::function<void(TscTitleBarSection&, const TFormValue&, TFormReader&)>;
    static TClassInfo Item("TscTitleBarSection", /*Parent=*/nullptr, /*Create=*/nullptr, [](TClassInfo& C) {
        C.Define<TscTitleBarSection>("Width", S([](TscTitleBarSection& X, const TFormValue& V, TFormReader& R) {
                                         X.SetWidth(static_cast<int>(R.Int(V)));
                                     }));
        C.Define<TscTitleBarSection>("Align", S([](TscTitleBarSection& X, const TFormValue& V, TFormReader& R) {
                                         X.SetAlign(R.Enum<TscTitleBarAlign>(V, {"scLeft", "scRight", "scClient"}));
                                     }));
        C.Define<TscTitleBarSection>("Stretch", S([](TscTitleBarSection& X, const TFormValue& V, TFormReader& R) {
                                         X.SetStretch(R.Bool(V));
                                     }));
        C.Define<TscTitleBarSection>("AutoSize", S([](TscTitleBarSection& X, const TFormValue& V, TFormReader& R) {
                                         X.SetAutoSize(R.Bool(V));
                                     }));
        C.Define<TscTitleBarSection>("Picture.Data", S([](TscTitleBarSection& X, const TFormValue& V, TFormReader& R) {
                                         // The picture is read into a temporary and passed to
                                         // SetPicture, so an auto-sized section takes its width.
                                         TPicture P;
                                         ReadPictureData(P, R.Binary(V));
                                         X.SetPicture(P.Graphic());
                                     }));
    });
    if (V.kind != TFormValue::vaCollection) R.Error(R.PropertyPath() + ": a collection is expected");
    const std::string Path = R.PropertyPath();
    Bar.Sections().Clear();
    for (const auto& Props : V.Items) R.SetProperties(*Bar.Sections().Add(), Item, Props, Path);
}

TClassInfo& TscTitleBar::StaticClassInfo() {
    using S = std::function<void(TscTitleBar&, const TFormValue&, TFormReader&)>;
    static TClassInfo CI("TscTitleBar", &TCustomPanel::StaticClassInfo(), CreateComponentOf<TscTitleBar>,
                         [](TClassInfo& C) {
                             DefineThemeProperties<TscTitleBar>(C);
                             C.Define<TscTitleBar>("DrawAppIcon", S([](TscTitleBar& O, const TFormValue& V,
                                                                       TFormReader& R) { O.SetDrawAppIcon(R.Bool(V)); }));
                             C.Define<TscTitleBar>("Custom", S([](TscTitleBar& O, const TFormValue& V, TFormReader& R) {
                                                       // Custom is stored directly, without restyling; it
                                                       // affects only later SetUIStyle calls.
                                                       O.Custom = R.Bool(V);
                                                   }));
                             C.Define<TscTitleBar>("AutoSize", S([](TscTitleBar& O, const TFormValue& V, TFormReader& R) {
                                                       O.SetAutoSize(R.Bool(V));
                                                   }));
                             C.Define<TscTitleBar>("ButtonInterval", S([](TscTitleBar& O, const TFormValue& V, TFormReader& R) {
                                                       O.SetButtonInterval(static_cast<int>(R.Int(V)));
                                                   }));
                             C.Define<TscTitleBar>("FormActive", S([](TscTitleBar& O, const TFormValue& V, TFormReader& R) {
                                                       O.SetFormActive(R.Bool(V));
                                                   }));
                             C.Define<TscTitleBar>("LeftBtnXOffset", S([](TscTitleBar& O, const TFormValue& V, TFormReader& R) {
                                                       O.SetLeftBtnXOffset(static_cast<int>(R.Int(V)));
                                                   }));
                             C.Define<TscTitleBar>("RightBtnXOffset", S([](TscTitleBar& O, const TFormValue& V, TFormReader& R) {
                                                       O.SetRightBtnXOffset(static_cast<int>(R.Int(V)));
                                                   }));
                             C.Define<TscTitleBar>("RoundCorner", S([](TscTitleBar& O, const TFormValue& V, TFormReader& R) {
                                                       O.RoundCorner = static_cast<int>(R.Int(V));
                                                   }));
                             C.Define<TscTitleBar>("RoundCornerBottom", S([](TscTitleBar& O, const TFormValue& V, TFormReader& R) {
                                                       O.RoundCornerBottom = static_cast<int>(R.Int(V));
                                                   }));
                             // Both collections are read by the reader functions above, which
                             // replace the bar's current items.
                             C.Define<TscTitleBar>("Buttons", S(ReadTitleBarButtons));
                             C.Define<TscTitleBar>("Sections", S(ReadTitleBarSections));
                             C.Define<TscTitleBar>("OnCustomBtnsClick",
                                                   S([](TscTitleBar& O, const TFormValue& V, TFormReader& R) {
                                                       O.OnCustomBtnsClick = R.Method<TscTitleBarButtonClickEvent>(V);
                                                   }));
                             C.Define<TscTitleBar>("OnHelpBtnClick",
                                                   S([](TscTitleBar& O, const TFormValue& V, TFormReader& R) {
                                                       O.OnHelpBtnClick = R.Method<TscTitleBarButtonClickEvent>(V);
                                                   }));
                         });
    return CI;
}
