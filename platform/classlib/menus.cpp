/*
 * Menus are kept as a tree of TMenuItem objects under a root item that each TMenu creates, and
 * every item holds a WORD command id unique across the process. Native menu handles are built
 * lazily from the tree by Handle() and BuildInto. MenuChanged either updates one native entry in
 * place or, for structural changes, discards the handles so the next Handle() call rebuilds them.
 * Each popup menu registers in a shared TPopupList, which routes WM_COMMAND and WM_MENUSELECT to
 * items. Popup shows a menu and dispatches the chosen command through Click, which runs OnClick or
 * the linked action. The file also covers owner-drawn measuring and painting, copying action
 * properties onto items, and the class tables used for form loading.
 */
#include "platform/classlib/menus.h"

#include <algorithm>
#include <map>

#include "platform/classlib/comctrls.h"
#include "platform/classlib/formload.h"
#include "platform/classlib/controls.h"
#include "platform/classlib/forms.h"
#include "platform/commctl/commctrl.h"

// When set, Popup calls this instead of TrackPopupMenu and dispatches the command it returns; 0
// means nothing was chosen.
std::function<WORD(TPopupMenu* Menu, int X, int Y)> PopupMenuTracker;

namespace {

// A function-local static, so the map exists before the first item is built. Ids are added by
// NewCommand and erased by the item destructor, so a lookup finds only live items.
std::map<WORD, TMenuItem*>& Commands() {
    static std::map<WORD, TMenuItem*> M;
    return M;
}

// Hands out ids round-robin in 0x100..0xEFFF and skips ids still in use. For example, when Next is
// 0xEFFF, that id is tried and Next wraps to 0x100. The loop runs more times than there are ids,
// so it throws only when every id is taken.
WORD NewCommand(TMenuItem* Item) {
    static WORD Next = 0x100;
    auto& M = Commands();
    for (int Tries = 0; Tries < 0xF000; ++Tries) {
        WORD C = Next++;
        if (Next >= 0xF000) Next = 0x100;  // above are the system commands
        if (!M.count(C)) {
            M[C] = Item;
            return C;
        }
    }
    throw EInvalidOperation("Out of menu commands");
}


}  // namespace

// ---- TMenuItem -------------------------------------------------------------------
TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) { FCommand = NewCommand(this); }

TMenuItem::~TMenuItem() {
    Destroying();
    if (FAction) FAction->UnRegisterClient(this);
    // Sub-items go with their item.
    while (!FItems.empty()) {
        // Each child is popped and unparented before it is freed, so its destructor does not call
        // Remove on this item while the loop runs.
        TMenuItem* I = FItems.back();
        FItems.pop_back();
        I->FParent = nullptr;
        I->Free();
    }
    // Remove also frees this item's native handles and, unless the parent is being destroyed,
    // triggers a rebuild.
    if (FParent) FParent->Remove(this);
    FreeHandle();
    // After erasing, FindByCommand and TMenu::FindItem can no longer return this freed item.
    Commands().erase(FCommand);
}

// Searches the shared map across all menus; TMenu::FindItem narrows the result to one menu.
TMenuItem* TMenuItem::FindByCommand(WORD Command) {
    auto It = Commands().find(Command);
    return It == Commands().end() ? nullptr : It->second;
}

// Needs a rebuild only when the item turns into a "-" separator or stops being one. For example,
// "Open" to "-" gives true != false.
void TMenuItem::SetCaption(const std::string& Value) {
    if (Value == FCaption) return;
    bool LineChange = (Value == "-") != IsLine();
    FCaption = Value;
    MenuChanged(LineChange);
}

void TMenuItem::SetShortCut(TShortCut Value) {
    if (Value == FShortCut) return;
    FShortCut = Value;
    MenuChanged(false);
}

void TMenuItem::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    MenuChanged(false);
}

// Visibility forces a rebuild because BuildInto skips hidden items, and an in-place update cannot
// add or remove an entry.
void TMenuItem::SetVisible(bool Value) {
    if (Value == FVisible) return;
    FVisible = Value;
    MenuChanged(true);
}

// Checking item B in radio group 1 clears a checked sibling A of the same parent and group and
// refreshes A's entry. Unchecking never checks another item.
void TMenuItem::SetChecked(bool Value) {
    if (Value == FChecked) return;
    FChecked = Value;
    // One checked radio item per group among its siblings.
    if (Value && FRadioItem && FParent)
        for (TMenuItem* S : FParent->FItems)
            if (S != this && S->FRadioItem && S->GroupIndex == GroupIndex && S->FChecked) {
                S->FChecked = false;
                S->MenuChanged(false);
            }
    MenuChanged(false);
}

void TMenuItem::SetRadioItem(bool Value) {
    if (Value == FRadioItem) return;
    FRadioItem = Value;
    MenuChanged(false);
}

// When the link changes, the new action's properties are copied. While loading, CheckDefaults
// keeps the values the item already has.
void TMenuItem::SetAction(TBasicAction* Value) {
    if (LinkActionClient(this, FAction, FActionLink, Value,
                         [this](TBasicAction* A) { ActionChange(A, /*CheckDefaults=*/false); }))
        ActionChange(FAction, ComponentState().Contains(csLoading));
}

// On the first call (L.Valid false), each property is copied; with CheckDefaults, only those still
// at their default are copied. On later calls, only properties whose value on the action differs
// from the snapshot L are copied, so item-side edits to untouched properties survive. Senders that
// are not TCustomAction are ignored.
void TMenuItem::ActionChange(TBasicAction* Sender, bool CheckDefaults) {
    auto* A = dynamic_cast<TCustomAction*>(Sender);
    if (!A) return;
    TActionLinkState& L = FActionLink;
    TMenuActionLink* Link = ActionLink();
    bool all = !L.Valid;  // the first time the link takes everything over
    // Caption and hint go through the link, whose Is...Linked checks can refuse the copy.
    if (all ? (!CheckDefaults || FCaption.empty()) : A->Caption() != L.Caption && Link->IsCaptionLinked(A))
        Link->SetCaption(A->Caption());
    if (all ? (!CheckDefaults || FEnabled) : A->Enabled() != L.Enabled) SetEnabled(A->Enabled());
    if (all ? (!CheckDefaults || !FChecked) : A->Checked() != L.Checked) SetChecked(A->Checked());
    if (all ? (!CheckDefaults || FVisible) : A->Visible() != L.Visible) SetVisible(A->Visible());
    if (all ? (!CheckDefaults || FShortCut == scNone) : A->ShortCut() != L.ShortCut) SetShortCut(A->ShortCut());
    if (all ? (!CheckDefaults || Hint.empty()) : A->Hint() != L.Hint && Link->IsHintLinked(A)) Link->SetHint(A->Hint());
    // ImageIndex is assigned directly, without MenuChanged, so an already built native entry is
    // not refreshed by this step.
    if (all ? (!CheckDefaults || ImageIndex == -1) : A->ImageIndex() != L.ImageIndex) ImageIndex = A->ImageIndex();
    // The snapshot that the next call compares the action against.
    L = {true, A->Caption(), A->Hint(), A->Enabled(), A->Visible(), A->Checked(), A->ShortCut(), A->ImageIndex()};
}

// Created on first use and kept for the item's lifetime.
TMenuActionLink* TMenuItem::ActionLink() {
    if (!FActionLinkObject) FActionLinkObject = CreateActionLink();
    return FActionLinkObject.get();
}

std::unique_ptr<TMenuActionLink> TMenuItem::CreateActionLink() { return std::make_unique<TMenuActionLink>(this); }

// Both return true here, so every changed caption and hint reaches the item.
bool TMenuActionLink::IsCaptionLinked(TCustomAction*) { return true; }
bool TMenuActionLink::IsHintLinked(TCustomAction*) { return true; }
void TMenuActionLink::SetCaption(const std::string& Value) { FClient->SetCaption(Value); }
void TMenuActionLink::SetHint(const std::string& Value) { FClient->Hint = Value; }

// Clears FAction when the action component is removed, so Click and InitiateAction stop using it.
void TMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FAction) FAction = nullptr;
}

// Returns -1 for a root item or a detached item.
int TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

int TMenuItem::IndexOf(const TMenuItem* Item) const {
    auto It = std::find(FItems.begin(), FItems.end(), Item);
    return It == FItems.end() ? -1 : static_cast<int>(It - FItems.begin());
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

// A null item is ignored. The call throws if the item already has a parent or if Index is outside
// 0..Count(); Index == Count() appends.
void TMenuItem::Insert(int Index, TMenuItem* Item) {
    if (!Item) return;
    if (Item->FParent) throw EInvalidOperation("Menu inserted twice");
    if (Index < 0 || Index > Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    FItems.insert(FItems.begin() + Index, Item);
    Item->FParent = this;
    MenuChanged(true);
}

// Does not free the item. An item that is not a child is ignored. No rebuild runs while this item
// is being destroyed.
void TMenuItem::Remove(TMenuItem* Item) {
    auto It = std::find(FItems.begin(), FItems.end(), Item);
    if (It == FItems.end()) return;
    FItems.erase(It);
    Item->FParent = nullptr;
    Item->FreeHandle();
    if (!ComponentState().Contains(csDestroying)) MenuChanged(true);
}

// Detaches before freeing, so the item's destructor finds no parent.
void TMenuItem::Delete(int Index) {
    if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    TMenuItem* I = FItems[Index];
    Remove(I);
    I->Free();
}

// Deleting from the end means no remaining child shifts position. Each deletion still triggers its
// own rebuild.
void TMenuItem::Clear() {
    while (!FItems.empty()) Delete(Count() - 1);
}

// Walks up to the root. Only the root that TMenu's constructor creates has FMenu set there.
TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* I = this;
    while (I->FParent) I = I->FParent;
    return I->FMenu;
}

// Used when loading. A TMenu parent adds the item to its root item; any other parent type is
// ignored.
void TMenuItem::SetParentComponent(TComponent* Value) {
    if (auto* M = dynamic_cast<TMenu*>(Value))
        M->Items()->Add(this);
    else if (auto* I = dynamic_cast<TMenuItem*>(Value))
        I->Add(this);
}

// Children are released before this item. Each FHandle is reset so that Handle() builds it again.
void TMenuItem::FreeHandle() {
    for (TMenuItem* I : FItems) I->FreeHandle();
    if (FHandle) DestroyMenu(FHandle);
    FHandle = nullptr;
}

// Items of a main menu's bar show no shortcut; every item of a drop-down or
// popup does, the first level of a popup menu included.
static bool ShowsShortCut(const TMenuItem* Item) {
    // Needs a parent. A main menu's bar item, whose parent is the root, shows none, while "File >
    // Open" shows its shortcut.
    return Item->ShortCut() != scNone && Item->Parent() &&
           !(Item->Parent()->Parent() == nullptr && dynamic_cast<TMainMenu*>(Item->GetParentMenu()));
}

// Appends each visible child at the end of Menu by position, with FCommand as its id and the item
// pointer as its data. Children that have sub-items get a submenu through Handle(), which builds
// recursively.
void TMenuItem::BuildInto(HMENU Menu) {
    for (TMenuItem* I : FItems) {
        if (!I->FVisible) continue;
        MENUITEMINFOA MI{};
        MI.cbSize = sizeof MI;
        MI.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA;
        MI.wID = I->FCommand;
        MI.dwItemData = reinterpret_cast<ULONG_PTR>(I);
        // Text lives until InsertMenuItemA returns, because dwTypeData points into its buffer.
        std::string Text = I->FCaption;
        if (ShowsShortCut(I)) Text += "\t" + ShortCutToText(I->FShortCut);
        if (I->IsLine()) {
            MI.fType = MFT_SEPARATOR;
        } else {
            MI.fMask |= MIIM_STRING;
            MI.dwTypeData = Text.data();
            MI.cch = static_cast<UINT>(Text.size());
            if (I->FRadioItem) MI.fType |= MFT_RADIOCHECK;
        }
        // An entry is owner-drawn when its menu's OwnerDraw is set or the item has its own
        // OnDrawItem.
        TMenu* Owner = GetParentMenu();
        if ((Owner && Owner->OwnerDraw) || I->OnDrawItem) MI.fType |= MFT_OWNERDRAW;
        MI.fState = (I->FEnabled ? 0 : MFS_GRAYED) | (I->FChecked ? MFS_CHECKED : 0);
        if (!I->FItems.empty()) {
            MI.fMask |= MIIM_SUBMENU;
            MI.hSubMenu = I->Handle();
        }
        InsertMenuItemA(Menu, static_cast<UINT>(GetMenuItemCount(Menu)), TRUE, &MI);
        I->EntryMade();
    }
}

// Built on first call from the current children and kept until FreeHandle or a rebuild drops it.
HMENU TMenuItem::Handle() {
    if (!FHandle) {
        FHandle = CreatePopupMenu();
        BuildInto(FHandle);
    }
    return FHandle;
}

// Nothing happens for an item outside a menu or in a menu being destroyed. The call always ends by
// forwarding Rebuild to the menu, which drops the handles for structural changes.
void TMenuItem::MenuChanged(bool Rebuild) {
    TMenu* M = GetParentMenu();
    if (!M || M->ComponentState().Contains(csDestroying)) return;
    if (!Rebuild && FParent) {
        // In place: the item's state and text.
        HMENU Host = FParent->FMenu ? FParent->FMenu->FHandle : FParent->FHandle;
        if (Host && FVisible) {
            MENUITEMINFOA MI{};
            MI.cbSize = sizeof MI;
            MI.fMask = MIIM_STATE | MIIM_FTYPE;
            MI.fState = (FEnabled ? 0 : MFS_GRAYED) | (FChecked ? MFS_CHECKED : 0);
            std::string Text = FCaption;
            if (ShowsShortCut(this)) Text += "\t" + ShortCutToText(FShortCut);
            if (IsLine()) {
                MI.fType = MFT_SEPARATOR;
            } else {
                MI.fMask |= MIIM_STRING;
                MI.dwTypeData = Text.data();
                MI.cch = static_cast<UINT>(Text.size());
                if (FRadioItem) MI.fType |= MFT_RADIOCHECK;
            }
            if (M->OwnerDraw || OnDrawItem) MI.fType |= MFT_OWNERDRAW;
            // Addresses the entry by command id (FALSE), so its position in the host does not
            // matter.
            SetMenuItemInfoA(Host, FCommand, FALSE, &MI);
        }
    }
    M->MenuChanged(Rebuild);
}

// ---- Owner-drawn items ------------------------------------------------------------------
TCustomImageList* TMenuItem::GetImageList() const {
    // Images may hold any component; one that is not an image list counts as no images.
    const TMenu* M = GetParentMenu();
    return M ? dynamic_cast<TCustomImageList*>(M->Images) : nullptr;
}

namespace {
// Text drawn or measured in the canvas's font, the DC's font put back after.
int CanvasDrawText(TCanvas* C, const std::string& Text, RECT& R, UINT Flags) {
    // Returns DrawTextA's height. With DT_CALCRECT, R receives the text's extent instead.
    HDC DC = C->Handle();
    HGDIOBJ Old = SelectObject(DC, C->Font().Handle());
    const int H = DrawTextA(DC, Text.c_str(), static_cast<int>(Text.size()), &R, Flags);
    SelectObject(DC, Old);
    return H;
}

// The glyph column: the image list's width when an image is drawn or the
// menu has images (bar items excepted); the check sign's 16 pixels for a
// checked item without images; none otherwise.
int GlyphWidth(const TMenuItem* Item, TCustomImageList* Images, bool TopLevel) {
    // Take an image width of 16. A valid ImageIndex gives 16, and so does a checked item whenever
    // images exist. A checked item with no images gives 16 as well. An unchecked drop-down item
    // without an image still gives 16 so text columns align; a bar item gives 0.
    const bool Image = Images && ((Item->ImageIndex >= 0 && Item->ImageIndex < Images->Count()) || Item->Checked());
    if (Image) return Images->Width();
    if (Item->Checked()) return 16;
    return Images && !TopLevel ? Images->Width() : 0;
}

void DrawCheckSign(TCanvas* C, const TRect& Box, bool Radio) {
    // Centres a 7-pixel sign in Box. The tick is three polylines, each one pixel lower, giving a
    // 3-pixel stroke; a radio item gets a filled circle in the font colour.
    const int X = (Box.left + Box.right) / 2 - 3, Y = (Box.top + Box.bottom) / 2 - 3;
    C->Pen().SetColor(C->Font().Color());
    if (Radio) {
        C->Brush().SetColor(C->Font().Color());
        C->Ellipse(X, Y, X + 7, Y + 7);
        return;
    }
    for (int D = 0; D < 3; ++D) C->Polyline({{X, Y + 2 + D}, {X + 2, Y + 4 + D}, {X + 7, Y - 1 + D}});
}
}  // namespace

// OnMeasureItem replaces all measuring, and separators are 8 high. For example, glyph 16, caption
// 60 and shortcut 40 give 16 + 6 + 60 + 10 + 40 = 132. Height never drops below its incoming
// value, the text height + 4, or the image height + 2.
void TMenuItem::MeasureItem(TCanvas* ACanvas, int& Width, int& Height) {
    if (OnMeasureItem) {
        OnMeasureItem(this, ACanvas, Width, Height);
        return;
    }
    if (IsLine()) {
        Height = 8;
        return;
    }
    TCustomImageList* Images = GetImageList();
    const bool TopLevel = FParent && !FParent->FParent && dynamic_cast<TMainMenu*>(GetParentMenu());
    const TFontStyles Style = ACanvas->Font().Style();
    // Default items are measured in bold, as they are drawn; the style is restored afterwards.
    if (Default) ACanvas->Font().SetStyle(Style + TFontStyles{fsBold});
    const UINT Calc = DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS | DT_SINGLELINE;
    RECT Text{0, 0, 0, 0};
    // An empty caption is measured as a space so it still has a text height.
    CanvasDrawText(ACanvas, FCaption.empty() ? " " : FCaption, Text, Calc);
    int W = Text.right;
    if (ShowsShortCut(this)) {
        RECT Short{0, 0, 0, 0};
        const std::string S = ShortCutToText(FShortCut);
        if (!S.empty()) CanvasDrawText(ACanvas, S, Short, Calc);
        W += 10 + Short.right;
    }
    ACanvas->Font().SetStyle(Style);
    // The glyph area grows by 3, the text by 3 more.
    Width = GlyphWidth(this, Images, TopLevel) + 6 + W;
    Height = std::max({Height, static_cast<int>(Text.bottom) + 4, Images ? Images->Height() + 2 : 0});
}

// OnDrawItem replaces all drawing. Otherwise the background takes the selection colours, and a
// separator is an etched line across the middle.
void TMenuItem::AdvancedDrawItem(TCanvas* ACanvas, const TRect& ARect, TOwnerDrawState State, bool TopLevel) {
    const bool Selected = State.Contains(odSelected);
    if (OnDrawItem) {
        OnDrawItem(this, ACanvas, ARect, Selected);
        return;
    }
    TCanvas& C = *ACanvas;
    C.Brush().SetStyle(bsSolid);
    C.Brush().SetColor(Selected ? clHighlight : clMenu);
    C.Font().SetColor(Selected ? clHighlightText : clMenuText);
    C.FillRect(ARect);
    if (IsLine()) {
        RECT Line{ARect.left + 1, (ARect.top + ARect.bottom) / 2 - 1, ARect.right - 1,
                  (ARect.top + ARect.bottom) / 2 + 1};
        DrawEdge(C.Handle(), &Line, EDGE_ETCHED, BF_TOP);
        return;
    }
    TCustomImageList* Images = GetImageList();
    const int GW = GlyphWidth(this, Images, TopLevel);
    const TRect Glyph(ARect.left + 1, ARect.top, ARect.left + 1 + GW, ARect.bottom);
    // An image with a valid index wins over the check sign. A checked image item gets a sunken
    // frame, and the image is centred vertically in the glyph column.
    if (Images && ImageIndex >= 0 && ImageIndex < Images->Count()) {
        if (Checked()) {
            RECT Frame{Glyph.left, ARect.top, Glyph.right + 2, ARect.bottom};
            DrawEdge(C.Handle(), &Frame, BDR_SUNKENOUTER, BF_RECT);
        }
        Images->Draw(C, Glyph.left + 1, Glyph.top + (Glyph.Height() - Images->Height()) / 2, ImageIndex, Enabled());
    } else if (Checked()) {
        DrawCheckSign(&C, Glyph, FRadioItem);
    }
    if (Default) C.Font().SetStyle(C.Font().Style() + TFontStyles{fsBold});
    UINT Flags = DT_EXPANDTABS | DT_SINGLELINE | DT_VCENTER;
    if (State.Contains(odNoAccel)) Flags |= DT_HIDEPREFIX;
    // Text starts 5 pixels past the glyph column. The shortcut shares the row, right-aligned 10
    // pixels short of the right edge, and bar items omit it.
    TRect Text(Glyph.right + 5, ARect.top, ARect.right - 1, ARect.bottom);
    DoDrawText(&C, FCaption, Text, Selected, Flags);
    if (ShowsShortCut(this) && !TopLevel) {
        TRect Short(Text.left, ARect.top, ARect.right - 10, ARect.bottom);
        DoDrawText(&C, ShortCutToText(FShortCut), Short, Selected, Flags | DT_RIGHT);
    }
}

// A disabled, unselected item is drawn twice: a highlight copy offset by 1,1, then the shadow
// colour on top. When the selection colour equals the shadow colour, a selected disabled item uses
// the highlight colour instead so the text stays visible. The DC's text colour and background mode
// are restored at the end.
void TMenuItem::DoDrawText(TCanvas* ACanvas, const std::string& Text, TRect& Rect, bool Selected, UINT Flags) {
    std::string T = Text;
    if ((Flags & DT_CALCRECT) && (T.empty() || T == "&")) T += ' ';
    ACanvas->Brush().SetStyle(bsClear);
    HDC DC = ACanvas->Handle();
    const int OldMode = SetBkMode(DC, TRANSPARENT);
    const COLORREF OldInk = GetTextColor(DC);
    if (!FEnabled && !Selected) {
        RECT Lit = Rect;
        OffsetRect(&Lit, 1, 1);
        SetTextColor(DC, static_cast<COLORREF>(ColorToRGB(clBtnHighlight)));
        CanvasDrawText(ACanvas, T, Lit, Flags);
    }
    TColor Ink = ACanvas->Font().Color();
    if (!FEnabled) Ink = Selected && ColorToRGB(clHighlight) == ColorToRGB(clBtnShadow) ? clBtnHighlight : clBtnShadow;
    SetTextColor(DC, static_cast<COLORREF>(ColorToRGB(Ink)));
    CanvasDrawText(ACanvas, T, Rect, Flags);
    SetTextColor(DC, OldInk);
    SetBkMode(DC, OldMode);
}

// Disabled items ignore clicks. AutoCheck toggles the check unless the action is an auto-checking
// TCustomAction. OnClick takes precedence over the action.
void TMenuItem::Click() {
    if (!FEnabled) return;
    if (AutoCheck && !(FAction && dynamic_cast<TCustomAction*>(FAction) &&
                       static_cast<TCustomAction*>(FAction)->AutoCheck))
        SetChecked(!FChecked);
    if (OnClick) {
        OnClick(this);
    } else if (FAction) {
        FAction->ActionComponent = this;
        FAction->Execute();
        // FAction is tested again because Execute can lead to Notification clearing it.
        if (FAction) FAction->ActionComponent = nullptr;
    }
}

// Lets the action refresh its state, which reaches the item through the action link.
void TMenuItem::InitiateAction() {
    if (FAction) FAction->Update();
}

// ---- TMenu ------------------------------------------------------------------------------
TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
    // The root item has no owner; FMenu marks it as the root that GetParentMenu stops at.
    FItems = new TMenuItem(nullptr);
    FItems->FMenu = this;
}

// Destroying() runs before the tree is freed, and MenuChanged does nothing for a menu in
// csDestroying state.
TMenu::~TMenu() {
    Destroying();
    if (FHandle) DestroyMenu(FHandle);
    FHandle = nullptr;
    // The tree goes with the menu (an item freed leaves its owner's list).
    FItems->Free();
}

// Searches depth-first over visible items only, so a hidden item's whole subtree is skipped, and
// the first match wins. The item is clicked only if it is still enabled after its action updates.
bool TMenu::IsShortCut(TShortCut ShortCut) {
    if (ShortCut == scNone) return false;
    std::function<TMenuItem*(TMenuItem*)> Find = [&](TMenuItem* P) -> TMenuItem* {
        for (TMenuItem* I : P->FItems) {
            if (!I->FVisible) continue;
            if (I->FShortCut == ShortCut) return I;
            if (TMenuItem* S = Find(I)) return S;
        }
        return nullptr;
    };
    TMenuItem* I = Find(FItems);
    if (!I) return false;
    // An item's action decides whether it may run now.
    I->InitiateAction();
    if (!I->FEnabled) return false;
    I->Click();
    return true;
}

// Looks the id up globally, then rejects items belonging to another menu.
TMenuItem* TMenu::FindItem(WORD Command) const {
    TMenuItem* I = TMenuItem::FindByCommand(Command);
    return I && I->GetParentMenu() == this ? I : nullptr;
}

bool TMenu::DispatchCommand(WORD Command) {
    TMenuItem* I = FindItem(Command);
    if (!I) return false;
    I->Click();
    return true;
}

// A popup menu gets a popup handle and any other menu a menu-bar handle, each filled from the
// root's children.
HMENU TMenu::Handle() {
    if (!FHandle) {
        FHandle = IsPopup() ? CreatePopupMenu() : CreateMenu();
        FItems->BuildInto(FHandle);
    }
    return FHandle;
}

// In-place changes need nothing here. Structural ones drop every handle so the next Handle()
// rebuilds the tree.
void TMenu::MenuChanged(bool Rebuild) {
    if (!Rebuild || !FHandle) return;
    for (TMenuItem* I : FItems->FItems) I->FreeHandle();
    DestroyMenu(FHandle);
    FHandle = nullptr;
}

// Without a rebuild, the form's bar is redrawn and CM_MENUCHANGED is sent. With one, the new
// handle is built and set on the form before the old one is destroyed. If no handle was built yet,
// nothing is done.
void TMainMenu::MenuChanged(bool Rebuild) {
    if (!Rebuild) {
        if (WindowForm && WindowForm->HandleAllocated()) {
            DrawMenuBar(WindowForm->Handle());
            SendMessageW(WindowForm->Handle(), CM_MENUCHANGED, 0, reinterpret_cast<LPARAM>(this));
        }
        return;
    }
    HMENU Old = FHandle;
    if (!Old) return;
    for (TMenuItem* I : FItems->FItems) I->FreeHandle();
    FHandle = nullptr;
    if (WindowForm && WindowForm->HandleAllocated()) {
        SetMenu(WindowForm->Handle(), Handle());
        DrawMenuBar(WindowForm->Handle());
        SendMessageW(WindowForm->Handle(), CM_MENUCHANGED, 0, reinterpret_cast<LPARAM>(this));
    }
    DestroyMenu(Old);
}

// ---- TPopupList ---------------------------------------------------------------------------
TPopupList& LibraryPopupList() {
    // Never deleted, so TPopupMenu destructors that run late still find the list.
    static TPopupList* L = new TPopupList;  // lives to the end: menus leave it as they go
    return *L;
}
// The same instance that LibraryPopupList returns.
TPopupList* PopupList = &LibraryPopupList();

// Adding a menu that is already listed has no effect.
void TPopupList::Add(TPopupMenu* Menu) {
    if (std::find(FList.begin(), FList.end(), Menu) == FList.end()) FList.push_back(Menu);
}

void TPopupList::Remove(TPopupMenu* Menu) { FList.erase(std::remove(FList.begin(), FList.end(), Menu), FList.end()); }

namespace {
// Searches depth-first. Comparing Handle() builds the handle of any item with children that has
// none yet.
TMenuItem* ItemWithSubmenu(TMenuItem* Parent, HMENU Sub) {
    for (int I = 0; I < Parent->Count(); ++I) {
        TMenuItem* Item = Parent->Items(I);
        if (Item->Count() == 0) continue;
        if (Item->Handle() == Sub) return Item;
        if (TMenuItem* Found = ItemWithSubmenu(Item, Sub)) return Found;
    }
    return nullptr;
}
}  // namespace

// In WM_MENUSELECT, WParam holds the flags in its high word and an id, or a submenu position when
// MF_POPUP is set, in its low word. LParam holds the menu handle. Submenus are matched by handle
// and plain items by command id.
TMenuItem* TPopupList::ItemOfMenuSelect(const TMessage& M) const {
    const UINT Flags = HIWORD(M.WParam), Id = LOWORD(M.WParam);
    if (Flags == 0xFFFF && M.LParam == 0) return nullptr;  // the menu closed
    for (TPopupMenu* Menu : FList) {
        TMenuItem* Found = (Flags & MF_POPUP)
                               ? ItemWithSubmenu(Menu->Items(), GetSubMenu(reinterpret_cast<HMENU>(M.LParam), static_cast<int>(Id)))
                               : Menu->FindItem(static_cast<WORD>(Id));
        if (Found) return Found;
    }
    return nullptr;
}

void TPopupList::WndProc(TMessage& M) {
    switch (M.Msg) {
        case WM_COMMAND:
            // Iterates over a copy because Click runs user code that may create or destroy popup
            // menus. The first menu that owns the id handles it.
            for (TPopupMenu* Menu : std::vector<TPopupMenu*>(FList))
                if (Menu->DispatchCommand(LOWORD(M.WParam))) return;
            break;
        case WM_MENUSELECT:
            if (Application) {
                TMenuItem* Item = ItemOfMenuSelect(M);
                // Shows the long part of the item's hint and clears the hint when no item matches.
                Application->SetHint(Item ? GetLongHint(Item->Hint) : std::string());
            }
            break;
        default: break;
    }
}

// ---- TPopupMenu ----------------------------------------------------------------------------
TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) { LibraryPopupList().Add(this); }

TPopupMenu::~TPopupMenu() { LibraryPopupList().Remove(this); }

// OnPopup runs first. Only the first level of items has its actions updated.
void TPopupMenu::Popup(int X, int Y) {
    if (OnPopup) OnPopup(this);
    // Sub-items' actions are brought up to date before they show.
    for (int I = 0; I < FItems->Count(); ++I) FItems->Items(I)->InitiateAction();
    WORD Cmd = 0;
    if (PopupMenuTracker) {
        Cmd = PopupMenuTracker(this, X, Y);
    } else {
        // Forces a fresh handle so the shown menu matches the current tree. The owner window is
        // the popup component's form, else the active form, else the main form.
        MenuChanged(true);
        HWND Owner = nullptr;
        if (auto* C = dynamic_cast<TControl*>(PopupComponent))
            if (TCustomForm* F = GetParentForm(C)) Owner = F->Handle();
        if (!Owner && Screen && Screen->ActiveForm()) Owner = Screen->ActiveForm()->Handle();
        if (!Owner && Application && Application->MainForm()) Owner = Application->MainForm()->Handle();
        UINT Flags = TPM_RETURNCMD | TPM_LEFTBUTTON | TPM_RIGHTBUTTON |
                     (Alignment == paRight ? TPM_RIGHTALIGN : Alignment == paCenter ? TPM_CENTERALIGN : 0);
        // TPM_RETURNCMD makes TrackPopupMenu return the chosen id, 0 when nothing is chosen,
        // instead of posting WM_COMMAND.
        Cmd = static_cast<WORD>(TrackPopupMenu(Handle(), Flags, X, Y, 0, Owner, /*prcRect=*/nullptr));
    }
    if (Cmd) DispatchCommand(Cmd);
}

// ---- Class tables ------------------------------------------------------------------------
TClassInfo& TMenuItem::StaticClassInfo() {
    // Built once on first call. Each entry maps a form property name to a setter, and most go
    // through the item's setters, so rebuilds and the radio-group rule apply while loading.
    static TClassInfo CI("TMenuItem", &TComponent::StaticClassInfo(), CreateComponentOf<TMenuItem>, [](TClassInfo& C) {
        C.Define<TMenuItem>("Caption", TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                O.SetCaption(R.String(V));
                            }));
        C.Define<TMenuItem>("ShortCut", TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                O.SetShortCut(static_cast<TShortCut>(R.Int(V)));
                            }));
        C.Define<TMenuItem>("Enabled", TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                O.SetEnabled(R.Bool(V));
                            }));
        C.Define<TMenuItem>("Visible", TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                O.SetVisible(R.Bool(V));
                            }));
        C.Define<TMenuItem>("Checked", TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                O.SetChecked(R.Bool(V));
                            }));
        C.Define<TMenuItem>("RadioItem", TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                O.SetRadioItem(R.Bool(V));
                            }));
        C.Define<TMenuItem>("AutoCheck", TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                O.AutoCheck = R.Bool(V);
                            }));
        C.Define<TMenuItem>("Default", TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                O.Default = R.Bool(V);
                            }));
        C.Define<TMenuItem>("GroupIndex", TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                O.GroupIndex = static_cast<int>(R.Int(V));
                            }));
        C.Define<TMenuItem>("ImageIndex", TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                O.ImageIndex = static_cast<int>(R.Int(V));
                            }));
        C.Define<TMenuItem>("Hint", TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                O.Hint = R.String(V);
                            }));
        C.Define<TMenuItem>("Action", TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                // A component that is not an action is reported through R.Error,
                                // and SetAction then receives null.
                                R.Reference(V, [&O, &R](TComponent* X) {
                                    auto* A = dynamic_cast<TBasicAction*>(X);
                                    if (X && !A) R.Error(X->Name() + " is not an action");
                                    O.SetAction(A);
                                });
                            }));
        C.Define<TMenuItem>("OnClick", TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                O.OnClick = R.Method<TNotifyEvent>(V);
                            }));
        C.Define<TMenuItem>("OnMeasureItem",
                            TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                O.OnMeasureItem = R.Method<TMenuMeasureItemEvent>(V);
                            }));
        C.Define<TMenuItem>("OnDrawItem", TTypedSetter<TMenuItem>([](TMenuItem& O, const TFormValue& V, TFormReader& R) {
                                O.OnDrawItem = R.Method<TMenuDrawItemEvent>(V);
                            }));
    });
    return CI;
}

TClassInfo& TMenu::StaticClassInfo() {
    // No create function, so only subclasses are created; they inherit these properties through
    // their parent class info.
    static TClassInfo CI("TMenu", &TComponent::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        C.Define<TMenu>("Images", TTypedSetter<TMenu>([](TMenu& O, const TFormValue& V, TFormReader& R) {
                            R.Reference(V, [&O](TComponent* X) { O.Images = X; });
                        }));
        C.Define<TMenu>("OwnerDraw", TTypedSetter<TMenu>([](TMenu& O, const TFormValue& V, TFormReader& R) {
                            O.OwnerDraw = R.Bool(V);
                        }));
    });
    return CI;
}

TClassInfo& TMainMenu::StaticClassInfo() {
    static TClassInfo CI("TMainMenu", &TMenu::StaticClassInfo(), CreateComponentOf<TMainMenu>, [](TClassInfo& C) {
        C.Define<TMainMenu>("AutoMerge", TTypedSetter<TMainMenu>([](TMainMenu& O, const TFormValue& V, TFormReader& R) {
                                O.AutoMerge = R.Bool(V);
                            }));
    });
    return CI;
}

TClassInfo& TPopupMenu::StaticClassInfo() {
    static TClassInfo CI("TPopupMenu", &TMenu::StaticClassInfo(), CreateComponentOf<TPopupMenu>, [](TClassInfo& C) {
        C.Define<TPopupMenu>("AutoPopup", TTypedSetter<TPopupMenu>([](TPopupMenu& O, const TFormValue& V, TFormReader& R) {
                                 O.AutoPopup = R.Bool(V);
                             }));
        C.Define<TPopupMenu>("Alignment", TTypedSetter<TPopupMenu>([](TPopupMenu& O, const TFormValue& V, TFormReader& R) {
                                 // The names are listed in TPopupAlignment's order: paLeft,
                                 // paRight, paCenter.
                                 O.Alignment = R.Enum<TPopupAlignment>(V, {"paLeft", "paRight", "paCenter"});
                             }));
        C.Define<TPopupMenu>("OnPopup", TTypedSetter<TPopupMenu>([](TPopupMenu& O, const TFormValue& V, TFormReader& R) {
                                 O.OnPopup = R.Method<TNotifyEvent>(V);
                             }));
    });
    return CI;
}

void RegisterMenuClasses() {
    // TMenu is not registered; it has no create function and is reached only as the parent class
    // of these.
    RegisterClasses({&TMenuItem::StaticClassInfo(), &TMainMenu::StaticClassInfo(), &TPopupMenu::StaticClassInfo()});
}
