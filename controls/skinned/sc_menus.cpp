/*
 * Owner-drawn popup and main menus that paint each item in the colours of a UI style or file
 * theme, with bitmaps in the MacOS look. TscMenuLook holds the look's values: ApplyLook fills them
 * from the built-in table or the theme, and MeasureItem and DrawItem use them for each item. Both
 * menu classes hook every item's measure and draw handlers on load and on each menu change, and
 * the popup does so before each popup too, so items added later are drawn as well. The popup menus
 * share one tick list made and freed by ScMenusStartup and ScMenusShutdown. The main menu owns its
 * own tick list and keeps a skinned form's menu bar up to date. A freed theme is noticed through
 * free notifications, and the look falls back to DeepBlue.
 */
#include "controls/skinned/sc_menus.h"

#include "controls/skinned/sc_file_theme.h"
#include "controls/skinned/sc_form.h"
#include "platform/classlib/actnlist.h"
#include "platform/classlib/formload.h"
#include "platform/classlib/forms.h"
#include "platform/win/window_dc.h"
#include "platform/win/winuser.h"

namespace {

void FillTickList(TCustomImageList& L) {
    // The images are 16×16, and the white in the tick bitmap becomes transparent through the mask.
    L.SetSize(16, 16);
    TBitmap Tick;
    Tick.LoadFromResourceName(/*Instance=*/nullptr, "MENU_CHECKED");
    L.AddMasked(&Tick, clWhite);
}

std::unique_ptr<TCustomImageList> MakeTickList() {
    // The list has no owner component; the returned unique_ptr is its only owner.
    auto L = std::make_unique<TCustomImageList>(nullptr);
    FillTickList(*L);
    return L;
}

// The tick list the popup menus share, made by ScMenusStartup and freed by
// ScMenusShutdown.
TCustomImageList* SharedTicks = nullptr;

// Rows 0 .. Rows of a one-column picture stretched over R.
void DrawCutPicture(TCanvas& C, const char* Name, int Rows, const TRect& R) {
    TBitmap Full, Cut;
    Full.LoadFromResourceName(/*Instance=*/nullptr, Name);
    // The row count is clamped to the picture's height. Asking for 20 rows of a 12-pixel picture
    // copies 12, and the cut strip is then stretched to R whatever R's size.
    Rows = std::min(Rows, Full.Height());
    Cut.SetSize(Full.Width(), Rows);
    Cut.Canvas().CopyRect(TRect(0, 0, Full.Width(), Rows), Full.Canvas(), TRect(0, 0, Full.Width(), Rows));
    C.StretchDraw(R, Cut);
}

void FillRectInColor(TCanvas& C, const TRect& R, TColor Colour) {
    C.Brush().SetColor(Colour);
    C.FillRect(R);
}

void FrameRectInColor(TCanvas& C, const TRect& R, TColor Colour) {
    C.Brush().SetColor(Colour);
    C.FrameRect(R);
}

}  // namespace

void ScMenusStartup() {
    // A second call keeps the list made by the first.
    if (SharedTicks) return;
    // release hands ownership to the raw pointer, which ScMenusShutdown deletes.
    SharedTicks = MakeTickList().release();
}

void ScMenusShutdown() {
    delete SharedTicks;
    // Resetting the pointer lets a later ScMenusStartup make a new list, and makes TickImages
    // return null until then.
    SharedTicks = nullptr;
}

void SetMenuItemsOwnerDraw(TMenuItem* Item, const TMenuMeasureItemEvent& Measure, const TMenuDrawItemEvent& Draw) {
    // The recursion goes depth first through every sub-item; a null item stops only its own
    // branch.
    if (!Item) return;
    Item->OnMeasureItem = Measure;
    Item->OnDrawItem = Draw;
    for (int I = 0; I < Item->Count(); ++I) SetMenuItemsOwnerDraw(Item->Items(I), Measure, Draw);
}

void DrawFlatMenuFrame(HWND Window, TColor First, TColor Second) {
    // The menu window's own whole-window context: nothing outside it is touched.
    RECT WR;
    if (!Window || !GetWindowRect(Window, &WR)) return;
    // Only the window's size is taken from its screen rectangle. Drawing starts at 0,0 in the
    // window's own DC, so a 120×80 menu gives R=120 and B=80.
    int R = WR.right - WR.left, B = WR.bottom - WR.top, L = 0, T = 0;
    const gdi::TWindowDC DC(Window, gdi::TWindowDC::Whole);
    if (!DC.Get()) return;
    TCanvas C;  // gives the DC its objects back before the DC goes
    C.SetHandle(DC.Get());
    C.Brush().SetStyle(bsClear);
    C.Pen().SetColor(First);
    // The outer rectangle in First starts one pixel down and the inner one is white. The Second
    // line then runs along the bottom, up the right edge and back across the top row. In the
    // 120×80 example the bottom line lies at y=79 and the right one at x=119.
    C.Rectangle(L, T + 1, R - 1, B - 1);
    C.Pen().SetColor(clWhite);
    C.Rectangle(L + 1, T + 2, R - 2, B - 2);
    C.Pen().SetColor(Second);
    C.MoveTo(L, B - 1);
    C.LineTo(R - 1, B - 1);
    C.LineTo(R - 1, T);
    C.LineTo(R, T);
    C.LineTo(L, T);
}

void AssignSystemMenuFont(TFont& Font) {
    NONCLIENTMETRICSA M{};
    M.cbSize = sizeof M;
    // If the metrics cannot be read, the font is left unchanged.
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof M, &M, 0)) return;
    Font.SetName(M.lfMenuFont.lfFaceName);
    Font.SetHeight(M.lfMenuFont.lfHeight);
    // Weights of 700 and above give bold; lighter weights give no style.
    Font.SetStyle(M.lfMenuFont.lfWeight >= 700 ? TFontStyles{fsBold} : TFontStyles{});
    Font.SetCharset(M.lfMenuFont.lfCharSet);
    Font.SetColor(clMenuText);
}

// ---- TscMenuLook -------------------------------------------------------------------

void TscMenuLook::SetMenuItemHeight(int Value) {
    // In the MacOS look the heights from ApplyLook (20 and 12) stay fixed. ApplyLook also
    // overwrites any height set here whenever the style is applied again.
    if (FLookStyle != MacOS) FMenuItemHeight = Value;
}

void TscMenuLook::SetSeparatorHeight(int Value) {
    if (FLookStyle != MacOS) FSeparatorHeight = Value;
}

void TscMenuLook::ApplyLook(TscUIStyle Style, TscFileTheme* Theme) {
    FLookStyle = Style;
    // Every style resets the bar width and the heights, so a style change drops values set earlier
    // through the setters.
    BarWidth = 26;
    if (Style == MacOS) {
        FMenuItemHeight = 20;
        FSeparatorHeight = 12;
        SeparatorColor = clBlack;
    } else {
        FMenuItemHeight = 21;
        FSeparatorHeight = 5;
        SeparatorColor = TColor(0x848284);
    }
    TscUIStyle Effective;
    // ResolveUIStyle says whether the colours come from the theme file, and sets Effective for the
    // built-in table otherwise.
    bool FromFile = TscFileTheme::ResolveUIStyle(Theme, Style, Effective);
    auto Colour = [&](int Key) { return FromFile ? Theme->GetColor(Key) : GetBuiltInStyleColor(Effective, Key); };
    BarColor = Colour(skMenuBarColor);
    Color = Colour(skMenuBackgroundColor);
    FontColor = Colour(skMenuFontColor);
    SelectedBorderColor = Colour(skMenuSelectedBorderColor);
    SelectedColor = Colour(skMenuSelectedBackgroundColor);
    SelectedFontColor = Colour(skMenuSelectedFontColor);
}

void TscMenuLook::MeasureItem(TMenuItem* Item, TCanvas* Canvas, int& Width, int& Height) {
    if (Item->IsLine()) {
        Height = FSeparatorHeight;
    } else {
        Height = FMenuItemHeight;
    }
    // The width is the caption width plus the shortcut text width, the bar width and 40 pixels of
    // margin. A 60-pixel caption with a 40-pixel shortcut and a 26-pixel bar gives 166.
    Width = Canvas->TextWidth(Item->Caption()) + Canvas->TextWidth(ShortCutToText(Item->ShortCut())) + BarWidth + 40;
}

void TscMenuLook::DrawItem(TMenuItem* Item, TCanvas* Canvas, TRect R, bool Selected) {
    TCanvas& C = *Canvas;
    // Right-to-left layout needs both a non-LTR BiDiMode and a Middle East system locale.
    bool RightToLeft = BiDiMode != bdLeftToRight && SysLocale.MiddleEast;
    bool MacLook = FLookStyle == MacOS;
    TscUIStyle Effective;
    bool FromFile = TscFileTheme::ResolveUIStyle(FLookTheme, FLookStyle, Effective);
    // With FlatMenu the frame is painted again on each item's draw, into the window owning the
    // item's DC. The second colour is the form background colour of the resolved style.
    if (FlatMenu)
        if (HWND W = WindowFromDC(C.Handle()))
            DrawFlatMenuFrame(W, clBlack,
                              FromFile ? FLookTheme->GetColor(skFormBackgroundColor)
                                       : GetBuiltInStyleColor(Effective, skFormBackgroundColor));
    // Plain fills the side bar strip on the reading side with BarColor and the rest of the row
    // with Color, or the whole row when there is no bar.
    auto Plain = [&]() {
        if (BarWidth > 0) {
            TRect Bar = RightToLeft ? TRect(R.right - BarWidth, R.top, R.right, R.bottom)
                                    : TRect(R.left, R.top, R.left + BarWidth, R.bottom);
            FillRectInColor(C, Bar, BarColor);
            FillRectInColor(C, RightToLeft ? TRect(R.left, R.top, R.right - BarWidth, R.bottom)
                                           : TRect(R.left + BarWidth, R.top, R.right, R.bottom),
                            Color);
        } else {
            FillRectInColor(C, R, Color);
        }
    };
    if (Item->IsLine()) {
        if (MacLook) {
            // The MacOS separator is the first 12 rows of its bar picture stretched over the row.
            DrawCutPicture(C, "MACOS_MENU_BAR", 12, R);
            return;
        }
        Plain();
        C.Pen().SetColor(SeparatorColor);
        // The separator line lies two pixels below the row's top and starts 4 pixels past the bar
        // on the text side.
        int Y = R.top + 2;
        if (RightToLeft) {
            C.MoveTo(R.left + 2, Y);
            C.LineTo(R.right - BarWidth - 4, Y);
        } else {
            C.MoveTo(R.left + BarWidth + 4, Y);
            C.LineTo(R.right - 2, Y);
        }
        return;
    }
    bool Enabled = Item->Enabled();
    // A disabled item never shows the selection, even while highlighted.
    if (Selected && Enabled) {
        if (MacLook) {
            DrawCutPicture(C, "MACOS_MENU_SELECT", 20, R);
        } else {
            FillRectInColor(C, R, SelectedColor);
            FrameRectInColor(C, R, SelectedBorderColor);
        }
    } else if (MacLook) {
        DrawCutPicture(C, "MACOS_MENU_BAR", 20, R);
    } else {
        Plain();
    }
    AssignItemFont(C.Font());
    C.Brush().SetStyle(bsClear);
    // Disabled text is grey; otherwise the colour depends on selection. The menu's default item is
    // bold.
    C.Font().SetColor(!Enabled ? TColor(0x808080) : Selected ? SelectedFontColor : FontColor);
    C.Font().SetStyle(Item->Default ? TFontStyles{fsBold} : TFontStyles{});
    C.TextExtent("W");  // selects the font and the clear brush
    std::string Text = Item->Caption();
    // The caption area starts 4 pixels past the bar and 4 pixels below the top; in right-to-left
    // layout it ends 4 pixels before the bar.
    RECT TR = RightToLeft ? RECT{R.left, R.top + 4, R.right - BarWidth - 4, R.bottom}
                          : RECT{R.left + BarWidth + 4, R.top + 4, R.right, R.bottom};
    DrawTextA(C.Handle(), Text.c_str(), static_cast<int>(Text.size()), &TR,
              DT_SINGLELINE | (RightToLeft ? DT_RIGHT : DT_LEFT));
    std::string Short = ShortCutToText(Item->ShortCut());
    // The shortcut sits 16 pixels in from the far edge: right-aligned normally, at the left in
    // right-to-left layout.
    if (!Short.empty()) C.TextOut(RightToLeft ? R.left + 16 : R.right - C.TextWidth(Short) - 16, R.top + 4, Short);
    // The tick or picture column is 4 pixels from the left, or 20 from the right in right-to-left
    // layout.
    int X = RightToLeft ? R.right - 20 : R.left + 4;
    TCustomImageList* Images = UsableImages();
    // ImageIndex is checked against the list's size, so an out-of-range index draws no picture,
    // and a checked item then gets the tick instead.
    bool Usable = Images && Item->ImageIndex >= 0 && Item->ImageIndex < Images->Count();
    if (Item->Checked()) {
        // A checked item without its own picture draws image 0 of the tick list; with no tick list
        // it shows no mark.
        if (!Usable) {
            if (TCustomImageList* Ticks = TickImages()) Ticks->Draw(C, X, R.top + 3, 0, Enabled);
        } else {
            // A checked item with a picture instead gets a black-framed box in the selection
            // colour behind the picture drawn below.
            C.Brush().SetStyle(bsSolid);
            FrameRectInColor(C, TRect(X - 2, R.top + 1, X + 17, R.top + 20), clBlack);
            FillRectInColor(C, TRect(X - 1, R.top + 2, X + 16, R.top + 19), SelectedColor);
        }
    }
    if (Usable) Images->Draw(C, X, R.top + 3, Item->ImageIndex, Enabled);
}

void TscMenuLook::AssignItemFont(TFont& Font) const {
    // With the system font on, FontName, FontSize and FontCharset are ignored.
    if (FUseSystemFont) {
        AssignSystemMenuFont(Font);
        return;
    }
    Font.SetName(FontName);
    Font.SetSize(FontSize);
    Font.SetCharset(FontCharset);
}

// ---- TscPopupMenu -------------------------------------------------------------------

TscPopupMenu::TscPopupMenu(TComponent* AOwner) : TPopupMenu(AOwner) {
    // Owner drawing is forced on, and the OwnerDraw property read from form files does nothing.
    OwnerDraw = true;
    ApplyLook(GetOwnerUIStyle(AOwner), /*Theme=*/nullptr);
}

TscPopupMenu::~TscPopupMenu() {
    if (FLookTheme) FLookTheme->RemoveFreeNotification(this);
}

// The shared list is null before ScMenusStartup and after ScMenusShutdown, and then no tick is
// drawn.
TCustomImageList* TscPopupMenu::TickImages() { return SharedTicks; }

void TscPopupMenu::SetUIStyle(TscUIStyle Value) { ApplyLook(Value, FLookTheme); }

void TscPopupMenu::SetFileTheme(TscFileTheme* Value) {
    // The old theme is unhooked only when it is replaced. Re-applying the current style then takes
    // the colours from the new theme.
    if (FLookTheme && FLookTheme != Value) FLookTheme->RemoveFreeNotification(this);
    FLookTheme = Value;
    if (Value) Value->FreeNotification(this);
    SetUIStyle(FLookStyle);
}

void TscPopupMenu::HookItems() {
    SetMenuItemsOwnerDraw(
        Items(), [this](TObject* S, TCanvas* C, int& W, int& H) { MeasureItem(static_cast<TMenuItem*>(S), C, W, H); },
        [this](TObject* S, TCanvas* C, TRect R, bool Sel) { DrawItem(static_cast<TMenuItem*>(S), C, R, Sel); });
}

void TscPopupMenu::Loaded() {
    TPopupMenu::Loaded();
    HookItems();
}

void TscPopupMenu::MenuChanged(bool Rebuild) {
    // Items added at any time are drawn by the menu too.
    HookItems();
    TPopupMenu::MenuChanged(Rebuild);
}

void TscPopupMenu::Popup(int X, int Y) {
    // Hooking again just before showing covers items changed without a MenuChanged call.
    HookItems();
    TPopupMenu::Popup(X, Y);
}

void TscPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TPopupMenu::Notification(AComponent, Operation);
    // A freed theme is forgotten before anything can use it, and the look returns to DeepBlue
    // rather than to the previous style.
    if (Operation == opRemove && AComponent == FLookTheme) {
        FLookTheme = nullptr;
        SetUIStyle(DeepBlue);
    }
}

// ---- TscMainMenu ---------------------------------------------------------------------

TscMainMenu::TscMainMenu(TComponent* AOwner) : TMainMenu(AOwner), FTicks(MakeTickList()) {
    OwnerDraw = true;
    // The own tick list stands in as Images. UsableImages treats it as no list, so its tick is
    // never drawn as an item's picture.
    Images = FTicks.get();
    ApplyLook(GetOwnerUIStyle(AOwner), /*Theme=*/nullptr);
    // On a form with a skinned form, that one shows the menu on its bar.
    if (auto* F = dynamic_cast<TForm*>(AOwner)) {
        // The form's own menu is cleared. The first skinned-form child that has a skinned form
        // then shows this menu on its bar, and only that first one.
        F->SetMenu(nullptr);
        for (int I = 0; I < F->ControlCount(); ++I)
            if (auto* S = dynamic_cast<TscForm*>(F->Controls(I)); S && S->SkinnedForm()) {
                S->SetMenu(this);
                break;
            }
    }
}

TscMainMenu::~TscMainMenu() {
    // The skinned form is told to drop its pointer to this menu.
    if (SkinForm) SkinForm->SetMenu(nullptr);
    if (FLookTheme) FLookTheme->RemoveFreeNotification(this);
    // Images is cleared before FTicks, which is freed with the members after this body, so it
    // never points at a freed list.
    Images = nullptr;
}

void TscMainMenu::SetUIStyle(TscUIStyle Value) { ApplyLook(Value, FLookTheme); }

void TscMainMenu::SetFileTheme(TscFileTheme* Value) {
    if (FLookTheme && FLookTheme != Value) FLookTheme->RemoveFreeNotification(this);
    FLookTheme = Value;
    if (Value) Value->FreeNotification(this);
    SetUIStyle(FLookStyle);
}

void TscMainMenu::SetUseSystemFont(bool Value) {
    TscMenuLook::SetUseSystemFont(Value);
    if (SkinForm) SkinForm->UpdateMenuBarFont();
}

void TscMainMenu::HookItems() {
    SetMenuItemsOwnerDraw(
        Items(), [this](TObject* S, TCanvas* C, int& W, int& H) { MeasureItem(static_cast<TMenuItem*>(S), C, W, H); },
        [this](TObject* S, TCanvas* C, TRect R, bool Sel) { DrawItem(static_cast<TMenuItem*>(S), C, R, Sel); });
}

void TscMainMenu::Loaded() {
    TMainMenu::Loaded();
    HookItems();
}

void TscMainMenu::MenuChanged(bool Rebuild) {
    HookItems();
    TMainMenu::MenuChanged(Rebuild);
    // Without a skinned form, only the base class reacts to the change.
    if (!SkinForm) return;
    // A changed text or state is copied to the bar's buttons in place: the
    // click of one of them may be what changed it, and is still running.
    if (Rebuild)
        SkinForm->RebuildMenuBar();
    else
        SkinForm->UpdateMenuBarButtons();
}

void TscMainMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TMainMenu::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FLookTheme) {
        FLookTheme = nullptr;
        SetUIStyle(DeepBlue);
    }
    // When an outside image list is freed, the menu goes back to its own tick list.
    if (Operation == opRemove && AComponent == Images) Images = FTicks.get();
}

// ---- Class tables ------------------------------------------------------------------------

namespace {
template <class M>
void DefineLook(TClassInfo& C) {
    using S = std::function<void(M&, const TFormValue&, TFormReader&)>;
    DefineThemeProperties<M>(C);
    C.template Define<M>("MenuItemHeight", S([](M& O, const TFormValue& V, TFormReader& R) {
                             // The value goes through the setter, so the MacOS look ignores a
                             // stored height.
                             O.SetMenuItemHeight(static_cast<int>(R.Int(V)));
                         }));
    C.template Define<M>("SeparatorHeight", S([](M& O, const TFormValue& V, TFormReader& R) {
                             O.SetSeparatorHeight(static_cast<int>(R.Int(V)));
                         }));
    // FlatMenu, the font name, size and charset are stored directly, with no repaint; they take
    // effect at the next item draw.
    C.template Define<M>("FlatMenu", S([](M& O, const TFormValue& V, TFormReader& R) { O.FlatMenu = R.Bool(V); }));
    C.template Define<M>("UseSystemFont",
                         S([](M& O, const TFormValue& V, TFormReader& R) { O.SetUseSystemFont(R.Bool(V)); }));
    C.template Define<M>("FontCharset", S([](M& O, const TFormValue& V, TFormReader& R) {
                             O.FontCharset = static_cast<uint8_t>(R.Int(V));
                         }));
    C.template Define<M>("FontName", S([](M& O, const TFormValue& V, TFormReader& R) { O.FontName = R.String(V); }));
    C.template Define<M>("FontSize",
                         S([](M& O, const TFormValue& V, TFormReader& R) { O.FontSize = static_cast<int>(R.Int(V)); }));
    C.template Define<M>("OwnerDraw", S([](M&, const TFormValue&, TFormReader&) {}));  // always on
}
}  // namespace

TClassInfo& TscPopupMenu::StaticClassInfo() {
    // Form files can create this class by name, and its extra properties come from DefineLook.
    static TClassInfo CI("TscPopupMenu", &TPopupMenu::StaticClassInfo(), CreateComponentOf<TscPopupMenu>,
                         [](TClassInfo& C) { DefineLook<TscPopupMenu>(C); });
    return CI;
}

TClassInfo& TscMainMenu::StaticClassInfo() {
    static TClassInfo CI("TscMainMenu", &TMainMenu::StaticClassInfo(), CreateComponentOf<TscMainMenu>,
                         [](TClassInfo& C) { DefineLook<TscMainMenu>(C); });
    return CI;
}
