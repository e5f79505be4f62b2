/*
 * Gives menu items a wide caption and hint beside the library's UTF-8 ones, builds wide shortcut
 * texts, and parses and strips "&" hot-key signs. Each TUniMenuItem keeps FCaption and FHint next
 * to TMenuItem's texts. When the library moves a hot-key sign, Caption() moves the sign in the
 * wide caption to match. UpdateMenuString writes the wide text into the platform menu entry. In
 * owner-draw, the library's texts are blanked while the library paints, with IgnoreMenuChanged
 * set, and then the wide texts are painted over. TUniPopupList wraps the library's PopupList and
 * sets UniApplication's wide hint from the item named by WM_MENUSELECT.
 */
#include "unicode/unimenus.h"

#include <cwctype>

#include "platform/classlib/comctrls.h"
#include "platform/classlib/forms.h"
#include "platform/rtl/scope.h"
#include "platform/rtl/sysutils.h"
#include "platform/commctl/commctrl.h"
#include "unicode/uniactnlist.h"
#include "unicode/uniforms.h"
#include "unicode/widepropertyfilers.h"

namespace {
bool IsFixedKey(WORD Key) {
    return Key == 0x08 || Key == 0x09 || Key == 0x0D || Key == 0x1B || Key == 0x20 || (Key >= 0x21 && Key <= 0x28) ||
           Key == 0x2D || Key == 0x2E || (Key >= 0x70 && Key <= 0x87);
}

// "(&F)" at Pos, read as one hot key on Far-East locales.
bool IsFarEastHotKey(const WideString& S, size_t Pos) {
    // The caller keeps Pos inside S, and Pos + 3 < size keeps the closing bracket inside too; the
    // character at Pos + 2 can be anything. Example: in "File(&F)", Pos 4 matches because S[4] is
    // '(', S[5] is '&', 7 < 8 and S[7] is ')'.
    return SysLocale.FarEast && S[Pos] == u'(' && Pos + 3 < S.size() && S[Pos + 1] == u'&' && S[Pos + 3] == u')';
}

// An ASCII letter as ASCII whatever the locale: a Turkish one makes 'i' U+0130.
WideChar Fold(WideChar C) {
    if (C < 0x80) return UpCase(C);
    // UTF-16 surrogate halves are returned unchanged instead of going through towupper.
    if (C >= 0xD800 && C < 0xE000) return C;
    return static_cast<WideChar>(std::towupper(C));
}
}  // namespace

WideString ShortCutToWideText(TShortCut ShortCut) {
    // The low byte is the virtual key; the scShift, scCtrl and scAlt bits lie above it.
    const WORD Key = ShortCut & 0xFF;
    if (!IsUnicodePlatform || IsFixedKey(Key)) return Utf8ToWide(ShortCutToText(ShortCut));
    WideString Name;
    // Digit, letter and numeric-keypad keys: map type 2 asks for the key's unshifted character,
    // and 0 means the key has none.
    if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z') || (Key >= 0x60 && Key <= 0x69)) {
        const UINT C = MapVirtualKeyW(Key, 2);
        if (C) Name = WideString(1, static_cast<WideChar>(C));
    } else if (const UINT Scan = MapVirtualKeyW(Key, 0)) {
        char16_t Buf[256] = {};
        const int N = GetKeyNameTextW(static_cast<LONG>(Scan << 16), Buf, 256);
        if (N > 0) Name.assign(Buf, static_cast<size_t>(N));
    }
    // A key with no character and no name gives an empty text, not a bare "Ctrl+".
    if (Name.empty()) return {};
    WideString S;
    // The modifier order is fixed, so Ctrl+Shift+A always reads "Shift+Ctrl+A".
    if (ShortCut & scShift) S += u"Shift+";
    if (ShortCut & scCtrl) S += u"Ctrl+";
    if (ShortCut & scAlt) S += u"Alt+";
    return S + Name;
}

int WideHotKeyPos(const WideString& Caption) {
    int Pos = 0;
    // The loop stops one short of the end, so a trailing "&" never counts. A "&&" pair is skipped
    // as one unit, and the last lone "&" wins. Example: "&File &Edit" sets Pos 2, then Pos 8, the
    // 1-based place of 'E'.
    for (size_t I = 0; I + 1 < Caption.size(); ++I) {
        if (Caption[I] != u'&') continue;
        if (Caption[I + 1] == u'&') {
            ++I;
            continue;
        }
        Pos = static_cast<int>(I) + 2;
    }
    return Pos;
}

WideString WideHotKeyChar(const WideString& Caption) {
    const int Pos = WideHotKeyPos(Caption);
    // Pos - 1 turns the 1-based position into the index of the character.
    return Pos ? WideString(1, Caption[static_cast<size_t>(Pos - 1)]) : WideString();
}

WideString WideStripHotKey(const WideString& Caption) {
    WideString Out;
    // Example on a Far-East locale: "Save &As && Exit(&X)" becomes "Save As & Exit". A lone "&",
    // even a trailing one, is dropped.
    for (size_t I = 0; I < Caption.size(); ++I) {
        const WideChar C = Caption[I];
        if (IsFarEastHotKey(Caption, I)) {
            I += 3;  // "(&F)" goes whole
            continue;
        }
        if (C == u'&') {
            if (I + 1 < Caption.size() && Caption[I + 1] == u'&') {
                Out += u'&';
                ++I;
            }
            continue;
        }
        Out += C;
    }
    return Out;
}

bool WideSameCaption(const WideString& A, const WideString& B) {
    return WideCompareText(WideStripHotKey(A), WideStripHotKey(B)) == 0;
}

bool WideSameCaptionStr(const WideString& A, const WideString& B) { return WideStripHotKey(A) == WideStripHotKey(B); }

bool IsWideAccelChar(WORD CharCode, const WideString& Caption) {
    const WideString Hot = WideHotKeyChar(Caption);
    // Both sides are folded, so CharCode 'a' matches "&Apple". A caption without a hot key never
    // matches.
    return !Hot.empty() && Fold(CharCodeToWideChar(CharCode)) == Fold(Hot[0]);
}

// ---- TUniMenuItem -----------------------------------------------------------------
TClassInfo& TUniMenuItem::StaticClassInfo() {
    // The class info registers wide filers for Caption and Hint. Each one's last predicate is
    // false only when the item's action is a TCustomAction with a non-empty caption (or hint).
    static TClassInfo CI("TUniMenuItem", &TMenuItem::StaticClassInfo(), CreateComponentOf<TUniMenuItem>,
                         [](TClassInfo& C) {
                             auto Self = [](const TPersistent& O) -> TUniMenuItem& {
                                 // Filers receive a const object, but Caption() is non-const
                                 // because it may rewrite FCaption.
                                 return const_cast<TUniMenuItem&>(static_cast<const TUniMenuItem&>(O));
                             };
                             auto Linked = [Self](const TPersistent& O) {
                                 auto* A = dynamic_cast<TCustomAction*>(Self(O).Action());
                                 return !(A && !A->Caption().empty());
                             };
                             auto HintLinked = [Self](const TPersistent& O) {
                                 auto* A = dynamic_cast<TCustomAction*>(Self(O).Action());
                                 return !(A && !A->Hint().empty());
                             };
                             DefineWidePropertyFilers(
                                 C, {{"Caption", TWidePropertyKind::String,
                                      [Self](const TPersistent& O) { return Self(O).Caption(); },
                                      [Self](TPersistent& O, const WideString& S) { Self(O).SetCaption(S); }, Linked},
                                     {"Hint", TWidePropertyKind::String,
                                      [Self](const TPersistent& O) { return Self(O).Hint(); },
                                      [Self](TPersistent& O, const WideString& S) { Self(O).SetHint(S); }, HintLinked}});
                         });
    return CI;
}

WideString TUniMenuItem::Caption() {
    const std::string Ansi = TMenuItem::Caption();
    // Texts that differ but are equal once their hot-key signs are stripped mean only the "&"
    // moved. The wide caption is rebuilt by walking the library's caption: its "&" signs are
    // copied, and each other character is taken in order from the stripped wide caption. Example:
    // FCaption "&Open" with library "O&pen" gives "O&pen".
    if (WideToUtf8(FCaption) != Ansi && WideSameCaptionStr(FCaption, Utf8ToWide(Ansi))) {
        // The library moved the hot-key sign: the wide caption follows it.
        const WideString From = Utf8ToWide(Ansi);
        const WideString Stripped = WideStripHotKey(FCaption);
        WideString Moved;
        size_t K = 0;
        for (size_t I = 0; I < From.size(); ++I) {
            if (IsFarEastHotKey(From, I)) {
                Moved += From.substr(I, 4);  // "(&F)" is not in the stripped caption
                I += 3;
                continue;
            }
            if (From[I] == u'&') {
                Moved += u'&';
                if (I + 1 < From.size() && From[I + 1] == u'&') {
                    Moved += u'&';
                    ++I;
                    // The stripped caption holds one "&" for each "&&", so it is consumed here
                    // too.
                    ++K;
                }
                continue;
            }
            if (K < Stripped.size()) Moved += Stripped[K++];
        }
        // The rebuilt caption must equal the library's exactly in UTF-8; otherwise nothing is
        // stored and the error is raised.
        if (WideToUtf8(Moved) != Ansi)
            throw EUniInternalError("Internal Error: SyncHotKeyPosition Failed (\"" + Ansi + "\" <> \"" +
                                    WideToUtf8(Moved) + "\").");
        FCaption = Moved;
    }
    return SyncWideWithAnsi(FCaption, Ansi);
}

void TUniMenuItem::SetCaption(const WideString& Value) {
    // Caption() is called first so that FCaption has the library's current hot-key position before
    // SetWideWithAnsi compares and writes.
    Caption();
    SetWideWithAnsi(Value, FCaption, TMenuItem::Caption(), [this](const std::string& S) { TMenuItem::SetCaption(S); });
    // Shows the new wide caption in the platform menu entry straight away.
    UpdateMenuString();
}

WideString TUniMenuItem::Hint() { return SyncWideWithAnsi(FHint, TMenuItem::Hint); }

void TUniMenuItem::SetHint(const WideString& Value) {
    // TMenuItem::Hint is a field, unlike Caption, so it is read and assigned directly.
    SetWideWithAnsi(Value, FHint, TMenuItem::Hint, [this](const std::string& S) { TMenuItem::Hint = S; });
}

void TUniMenuItem::UpdateMenuString() {
    if (!IsUnicodePlatform || !Visible() || !Parent() || IsLine()) return;
    TMenu* Menu = GetParentMenu();
    // While reading or destroying, no entry is written; Loaded writes it afterwards.
    if (!Menu || ComponentState().Contains(csReading) || ComponentState().Contains(csDestroying)) return;
    // Items under a submenu live in their parent's menu handle, and top-level items live in the
    // menu's own handle. A main menu's top items are menu-bar entries: they get no shortcut text
    // and need a bar redraw.
    const bool TopOfMain = !Parent()->Parent() && dynamic_cast<TMainMenu*>(Menu);
    HMENU Host = Parent()->Parent() ? Parent()->Handle() : Menu->Handle();
    MENUITEMINFOW MI{};
    MI.cbSize = sizeof MI;
    MI.fMask = MIIM_TYPE;
    // FALSE looks the item up by command id. Bitmap, owner-draw and separator entries are left as
    // they are, and so is an entry that is not found.
    if (!GetMenuItemInfoW(Host, Command(), FALSE, &MI) || (MI.fType & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR)))
        return;
    WideString Text = Caption();
    // Only leaf items get a shortcut, after a tab, as in "&Open\tCtrl+O".
    if (Count() == 0 && ShortCut() != scNone && !TopOfMain) Text += u"\t" + ShortCutToWideText(ShortCut());
    char16_t Buf[1024] = {};
    const int N = GetMenuStringW(Host, Command(), Buf, 1024, MF_BYCOMMAND);
    // An entry already showing this text is left alone, which also avoids a menu-bar redraw.
    if (WideString(Buf, static_cast<size_t>(N > 0 ? N : 0)) == Text) return;
    MENUITEMINFOW Set{};
    Set.cbSize = sizeof Set;
    Set.fMask = MIIM_TYPE;
    // The entry's type is kept, so only its string changes.
    Set.fType = MI.fType;
    Set.dwTypeData = Text.data();
    Set.cch = static_cast<UINT>(Text.size());
    if (!SetMenuItemInfoW(Host, Command(), FALSE, &Set)) RaiseLastWideError();
    if (TopOfMain)
        if (auto* Form = static_cast<TMainMenu*>(Menu)->WindowForm)
            if (Form->HandleAllocated()) DrawMenuBar(Form->Handle());
}

void TUniMenuItem::ActionChange(TBasicAction* Sender, bool CheckDefaults) {
    if (IsUnicodeAction(Sender)) {
        if (!CheckDefaults || Caption().empty()) SetCaption(GetActionWideCaption(Sender));
        if (!CheckDefaults || Hint().empty()) SetHint(GetActionWideHint(Sender));
    }
    TMenuItem::ActionChange(Sender, CheckDefaults);
}

std::unique_ptr<TMenuActionLink> TUniMenuItem::CreateActionLink() { return std::make_unique<TUniMenuActionLink>(this); }

void TUniMenuActionLink::SetCaption(const std::string& Value) {
    // The constructor takes only a TUniMenuItem, so the cast holds. The narrow value and the
    // action go to WideCaptionForLink for the wide text.
    static_cast<TUniMenuItem*>(FClient)->SetCaption(WideCaptionForLink(FClient->Action(), Value));
}

void TUniMenuActionLink::SetHint(const std::string& Value) {
    static_cast<TUniMenuItem*>(FClient)->SetHint(WideHintForLink(FClient->Action(), Value));
}

void TUniMenuItem::Loaded() {
    TMenuItem::Loaded();
    // UpdateMenuString returns early while csReading is set, so the entry is written here, after
    // the library's Loaded.
    UpdateMenuString();
}

namespace {
// Children before parents.
void UpdateMenuItems(TMenuItem* Item) {
    for (int I = 0; I < Item->Count(); ++I) UpdateMenuItems(Item->Items(I));
    // Items that are not Unicode items are still searched for Unicode children.
    if (auto* U = dynamic_cast<TUniMenuItem*>(Item)) U->UpdateMenuString();
}

bool IsRightToLeftMenu(const TMenuItem* Item) {
    const TMenu* Menu = Item->GetParentMenu();
    const auto* Owner = Menu ? dynamic_cast<const TControl*>(Menu->Owner()) : nullptr;
    // An owner that is not a control counts as left to right.
    return SysLocale.MiddleEast && Owner && Owner->BiDiMode() != bdLeftToRight;
}

// Drawn or measured in the canvas's font and ink, the DC's put back after.
void CanvasDrawWideText(TCanvas* C, const WideString& Text, TRect& R, UINT Flags, TColor Ink) {
    HDC DC = C->Handle();
    // The font, background mode and text colour are restored in reverse order. TRANSPARENT paints
    // only the glyphs over what the library drew.
    HGDIOBJ Old = SelectObject(DC, C->Font().Handle());
    const int OldMode = SetBkMode(DC, TRANSPARENT);
    const COLORREF OldInk = SetTextColor(DC, static_cast<COLORREF>(ColorToRGB(Ink)));
    DrawTextWide(DC, Text.c_str(), static_cast<int>(Text.size()), &R, Flags);
    SetTextColor(DC, OldInk);
    SetBkMode(DC, OldMode);
    SelectObject(DC, Old);
}
}  // namespace

void TUniMenuItem::MenuChanged(bool Rebuild) {
    // Set while AdvancedDrawItem swaps the texts, so the blank caption used there starts no
    // rebuild.
    if (IgnoreMenuChanged) return;
    TMenuItem::MenuChanged(Rebuild);
    UpdateMenuItems(this);
    if (TMenu* Menu = GetParentMenu()) RefreshMainMenuFirstItem(Menu);
}

void TUniMenuItem::EntryMade() {
    if (!IgnoreMenuChanged) UpdateMenuString();
}

UINT TUniMenuItem::TextAlignment() const {
    if (const auto* Popup = dynamic_cast<const TPopupMenu*>(GetParentMenu())) {
        if (Popup->Alignment == paRight) return DT_RIGHT;
        if (Popup->Alignment == paCenter) return DT_CENTER;
    }
    return DT_LEFT;
}

void TUniMenuItem::AdvancedDrawItem(TCanvas* ACanvas, const TRect& ARect, TOwnerDrawState State, bool TopLevel) {
    const TMenu* Menu = GetParentMenu();
    // An item with its own OnDrawItem in an owner-draw menu, or in a menu with images, is drawn
    // wholly by the library.
    const bool OwnHandlers = Menu && (Menu->OwnerDraw || GetImageList()) && OnDrawItem;
    if (!IsUnicodePlatform || IsLine() || OwnHandlers) {
        TMenuItem::AdvancedDrawItem(ACanvas, ARect, State, TopLevel);
        return;
    }
    // The library draws background, check sign and image without text.
    const std::string SavedCaption = TMenuItem::Caption();
    const TShortCut SavedShortCut = ShortCut();
    auto Put = [this](const std::string& C, TShortCut S) {
        IgnoreMenuChanged = true;
        rtl::TScopeExit Clear([this] { IgnoreMenuChanged = false; });
        TMenuItem::SetCaption(C);
        SetShortCut(S);
    };
    Put("", scNone);
    {
        rtl::TScopeExit PutBack([&] { Put(SavedCaption, SavedShortCut); });
        TMenuItem::AdvancedDrawItem(ACanvas, ARect, State, TopLevel);
    }
    DrawMenuItemWideText(ACanvas, ARect, State, TopLevel);
}

void TUniMenuItem::DrawMenuItemWideText(TCanvas* ACanvas, TRect ARect, TOwnerDrawState State, bool TopLevel) {
    const bool Selected = State.Contains(odSelected);
    const bool RightToLeft = IsRightToLeftMenu(this);
    TCustomImageList* Images = GetImageList();
    // The glyph area; a checked item without images shows the library's
    // check sign as its glyph.
    const bool DrawImage = Images && ((ImageIndex >= 0 && ImageIndex < Images->Count()) || Checked());
    // A checked item without images gets a 16-pixel glyph box.
    const bool DrawGlyph = DrawImage || (Checked() && !Images);
    // The glyph box starts empty at one pixel inside the item.
    TRect Glyph(ARect.left + 1, ARect.top + 1, ARect.left + 1, ARect.top + 1);
    if (DrawGlyph) {
        Glyph.right = Glyph.left + (DrawImage ? Images->Width() : 16);
        if (Checked()) {
            ++Glyph.left;
            ++Glyph.right;
        }
        // (A checked glyph's pattern brush is left out: the text's brush is clear.)
    } else if (Images && !TopLevel) {
        Glyph.right = Glyph.left + Images->Width();
    }
    if (RightToLeft) {
        // The glyph box is mirrored inside the item. Example: item 0..200 with glyph 1..17 becomes
        // 183..199.
        const int L = ARect.left + ARect.right - Glyph.right, R = ARect.left + ARect.right - Glyph.left;
        Glyph.left = L;
        Glyph.right = R;
    }
    // The box is widened one pixel to the left and two to the right before the text is placed
    // beside it.
    --Glyph.left;
    Glyph.right += 2;

    TRect Text = ARect;
    if (Selected && DrawGlyph) {
        if (RightToLeft)
            Text.right = Glyph.left - 1;
        else
            Text.left = Glyph.right + 1;
    } else {
        if (RightToLeft)
            Text.right = Glyph.left;
        else
            Text.left = Glyph.right;
        // Systems between 98/2000 and XP lift unselected bar items by one.
        if (TopLevel && !Selected && !IsXPPlatform) OffsetRect(&Text, 0, -1);
    }
    if (Selected && !TopLevel) ACanvas->Brush().SetColor(clHighlight);
    Text.left += 2;
    Text.right -= 1;

    UINT Flags = TextAlignment() | DT_EXPANDTABS | DT_SINGLELINE;
    // odNoAccel hides the hot-key underline, and the Default item is drawn bold.
    if (State.Contains(odNoAccel)) Flags |= DT_HIDEPREFIX;
    if (Default) ACanvas->Font().SetStyle(ACanvas->Font().Style() + TFontStyles{fsBold});

    const TRect Saved = Text;
    const WideString WideCaption = Caption();
    // The first pass only measures: DT_CALCRECT resizes Text without drawing.
    DoDrawWideText(ACanvas, WideCaption, Text, Selected, Flags | DT_CALCRECT | DT_NOCLIP);
    // Measuring keeps the left edge: right to left, the caption ends at the saved right edge instead.
    if (RightToLeft) OffsetRect(&Text, Saved.right - Text.right, 0);
    // The text is centred vertically. Example: a saved height of 20 and a text height of 14 move
    // it down by 3.
    OffsetRect(&Text, 0, (Saved.Height() - Text.Height()) / 2);
    if (TopLevel && Selected && !IsXPPlatform) OffsetRect(&Text, 1, 0);
    DoDrawWideText(ACanvas, WideCaption, Text, Selected, Flags);
    // Left to right, the shortcut runs from the caption's end to ten pixels before the right edge,
    // right-aligned. Right to left, it starts ten pixels in from the left, at its measured width.
    if (ShortCut() != scNone && !TopLevel) {
        const WideString Short = ShortCutToWideText(ShortCut());
        if (RightToLeft) {
            Text.left = Saved.left + 10;
            Text.right = Text.left + MeasureWideMenuText(ACanvas, Short);
        } else {
            Text.left = Text.right;
            Text.right = Saved.right - 10;
        }
        DoDrawWideText(ACanvas, Short, Text, Selected, Flags | DT_RIGHT);
    }
}

void TUniMenuItem::DoDrawWideText(TCanvas* ACanvas, const WideString& Text, TRect& Rect, bool Selected, UINT Flags) {
    if (!IsUnicodePlatform || IsLine()) {
        TMenuItem::DoDrawText(ACanvas, WideToUtf8(Text), Rect, Selected, Flags);
        return;
    }
    if (IsRightToLeftMenu(this)) Flags |= DT_RIGHT | DT_RTLREADING;
    WideString T = Text;
    if ((Flags & DT_CALCRECT) && (T.empty() || T == u"&")) T += u' ';
    ACanvas->Brush().SetStyle(bsClear);
    // The embossed look comes from a highlight copy shifted by (1,1), drawn before the
    // shadow-coloured text.
    if (!Enabled() && !Selected && !(Flags & DT_CALCRECT)) {
        TRect Lit = Rect;
        OffsetRect(&Lit, 1, 1);
        CanvasDrawWideText(ACanvas, T, Lit, Flags, clBtnHighlight);
    }
    TColor Ink = ACanvas->Font().Color();
    // A selected disabled item drawn on a highlight that matches the shadow colour takes the
    // highlight colour instead, so it stays visible.
    if (!Enabled()) Ink = Selected && ColorToRGB(clHighlight) == ColorToRGB(clBtnShadow) ? clBtnHighlight : clBtnShadow;
    CanvasDrawWideText(ACanvas, T, Rect, Flags, Ink);
}

int TUniMenuItem::MeasureWideMenuText(TCanvas* ACanvas, const WideString& Text) {
    // The zero rect at the origin is grown by DT_CALCRECT, so its width is the text's width in
    // pixels.
    TRect R(0, 0, 0, 0);
    CanvasDrawWideText(ACanvas, Text, R, DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS | DT_SINGLELINE | TextAlignment(),
                       ACanvas->Font().Color());
    return R.Width();
}

void TUniMenuItem::MeasureItem(TCanvas* ACanvas, int& Width, int& Height) {
    if (!IsUnicodePlatform || IsLine()) {
        TMenuItem::MeasureItem(ACanvas, Width, Height);
        return;
    }
    {
        // The library measures without the item's handler, which comes last.
        TMenuMeasureItemEvent Handler = std::move(OnMeasureItem);
        OnMeasureItem = nullptr;
        rtl::TScopeExit PutBack([&] { OnMeasureItem = std::move(Handler); });
        TMenuItem::MeasureItem(ACanvas, Width, Height);
    }
    // The width grows by the gap between the two texts. Example: a wide caption of 80 pixels
    // against a narrow one of 60 adds 20.
    Width += MeasureWideMenuText(ACanvas, Caption()) - MeasureWideMenuText(ACanvas, Utf8ToWide(TMenuItem::Caption()));
    if (ShortCut() != scNone)
        Width += MeasureWideMenuText(ACanvas, ShortCutToWideText(ShortCut())) -
                 MeasureWideMenuText(ACanvas, Utf8ToWide(ShortCutToText(ShortCut())));
    if (OnMeasureItem) OnMeasureItem(this, ACanvas, Width, Height);
}

void RefreshMainMenuFirstItem(TMenu* Menu) {
    // Nothing happens outside Middle-East locales, or for a null or empty menu.
    if (!SysLocale.MiddleEast || !Menu || Menu->Items()->Count() == 0) return;
    if (auto* First = dynamic_cast<TUniMenuItem*>(Menu->Items()->Items(0))) First->UpdateMenuString();
}

WideString GetMenuItemWideHint(TMenuItem* Item) {
    if (auto* U = dynamic_cast<TUniMenuItem*>(Item)) return U->Hint();
    // Other items give their narrow hint converted; a null item gives an empty hint.
    return Item ? Utf8ToWide(Item->Hint) : WideString();
}

// ---- The popup list --------------------------------------------------------------------
TUniPopupList* UniPopupList = nullptr;

void TUniPopupList::WndProc(TMessage& M) {
    if (M.Msg == WM_MENUSELECT && UniApplication) {
        TMenuItem* Item = FRemembered ? FRemembered->ItemOfMenuSelect(M) : nullptr;
        // No remembered list, or no matching item, clears the wide application hint.
        UniApplication->SetHint(Item ? GetLongWideHint(GetMenuItemWideHint(Item)) : WideString());
    } else if (M.Msg == WM_ENTERMENULOOP && FRemembered) {
        // The remembered library list becomes the active PopupList again.
        PopupList = FRemembered;
        for (int I = 0; I < FRemembered->Count(); ++I) RefreshMainMenuFirstItem(FRemembered->Items(I));
    }
    // The library's handling, over the menus its list holds.
    if (FRemembered) FRemembered->WndProc(M);
    else TPopupList::WndProc(M);
}

void UniMenusStartup() {
    // Makes only one list. It captures whatever PopupList is at that moment.
    if (!UniPopupList) UniPopupList = new TUniPopupList();
}

void UniMenusShutdown() {
    // PopupList is restored only if it still points at this list, so it is never left pointing at
    // the deleted object.
    if (PopupList == UniPopupList) PopupList = UniPopupList->Remembered();
    delete UniPopupList;
    UniPopupList = nullptr;
}
