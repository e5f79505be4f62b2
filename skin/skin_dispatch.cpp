/*
 * Picks a skin object for each control or raw window of a form and attaches it, keeping every skin
 * in the host's ControlSkins list. SkinFormControls first purges dead skins, then skins the form's
 * owned controls and its tab-order windows through SkinControl. SkinControl filters out tagged,
 * parentless, already skinned and handle-less controls, then tries three sources in order: the
 * program's OnSkinControl callback, the Skin3rd text list, and the ClassRows table. Raw windows
 * with no class-library object are matched by window class name in SkinWindowByClassName. Three
 * registries kept as function-local statics (dispatch kinds, drop-down button kinds, glyph strip
 * marks) feed these decisions.
 */
#include "skin/skin_dispatch.h"

#include <algorithm>
#include <map>

#include "platform/classlib/comctrls.h"
#include "platform/classlib/forms.h"
#include "platform/classlib/menus.h"
#include "platform/classlib/stdctrls.h"
#include "platform/rtl/sysutils.h"
#include "skin/skin_buttons.h"
#include "skin/skin_check_boxes.h"
#include "skin/skin_containers.h"
#include "skin/skin_edits.h"
#include "skin/skin_frames.h"
#include "skin/skin_media_player.h"
#include "skin/skin_range_controls.h"
#include "skin/skin_scrollbars.h"
#include "skin/skin_tabs.h"

namespace {

bool Is(TControl* C, const char* ClassName) { return ObjectInheritsFrom(C, ClassName); }

std::string ClassOfWindow(HWND W) {
    // The buffer is zeroed and GetClassNameA is given one less than its size, so the text always
    // ends in a null; if the call fails, the result is an empty string.
    char Name[101] = {};
    GetClassNameA(W, Name, 100);
    // Lower case, so SkinWindowByClassName compares against lower-case literals whatever case the
    // class was registered in.
    return LowerCase(Name);
}

// Pairs a class with the value of its enumerated Kind property that marks an instance as a
// drop-down button.
struct TDropDownButtonKind {
    std::string ClassName, KindName;  // lower case
};
std::vector<TDropDownButtonKind>& DropDownButtonKinds() {
    // A function-local static is built on first use, so registrations made from other static
    // initialisers find it ready.
    static std::vector<TDropDownButtonKind> List;
    return List;
}
std::vector<std::string>& GlyphStripGroups() {
    // Marks are matched as substrings of upper-case class names by IsGlyphStripGroup.
    static std::vector<std::string> List;  // upper case
    return List;
}

std::map<std::string, TDispatchKind>& DispatchKinds() {
    // Keys are upper-cased on every register, erase and lookup, so class names match without
    // regard to case.
    static std::map<std::string, TDispatchKind> Kinds;  // upper-case class names
    return Kinds;
}

// Name: the control's class name in upper case.
bool IsDropDownButton(TControl* Control, const std::string& Name) {
    // Only the first entry registered for the class is tested, because the loop returns on it; a
    // later entry for the same class is never reached. Example: ("TMyBtn", "bkDropDown") is stored
    // as "tmybtn"/"bkdropdown", and a TMyBtn whose Kind reads "bkDropDown" gives true.
    std::string Class = LowerCase(Name);
    for (const auto& K : DropDownButtonKinds())
        if (K.ClassName == Class) return LowerCase(GetEnumPropName(Control, "Kind")) == K.KindName;
    return false;
}

bool IsGlyphStripGroup(const std::string& Name) {
    // Example: a registered mark "Check" is stored as "CHECK" and matches the class name
    // "TMYCHECKGROUP".
    return std::any_of(GlyphStripGroups().begin(), GlyphStripGroups().end(),
                       [&](const std::string& Mark) { return Name.find(Mark) != std::string::npos; });
}

}  // namespace

void RegisterDispatchKind(const std::string& ClassName, TDispatchKind Kind) {
    // Registering dkNone erases the entry instead of storing it, so the registry never holds
    // dkNone and DispatchKindOf still returns it for unknown classes; registering a class again
    // overwrites its kind.
    if (Kind == dkNone)
        UnregisterDispatchKind(ClassName);
    else
        DispatchKinds()[UpperCase(ClassName)] = Kind;
}

void UnregisterDispatchKind(const std::string& ClassName) { DispatchKinds().erase(UpperCase(ClassName)); }

TDispatchKind DispatchKindOf(const std::string& ClassName) {
    auto It = DispatchKinds().find(UpperCase(ClassName));
    return It == DispatchKinds().end() ? dkNone : It->second;
}

void RegisterDropDownButtonKind(const std::string& ClassName, const std::string& KindName) {
    // Appended with no duplicate check; IsDropDownButton only ever uses the first entry for a
    // class.
    DropDownButtonKinds().push_back({LowerCase(ClassName), LowerCase(KindName)});
}

void RegisterGlyphStripGroup(const std::string& Mark) {
    // An empty mark is dropped, since find with an empty string succeeds on every name and would
    // make every group a glyph strip group.
    if (!Mark.empty()) GlyphStripGroups().push_back(UpperCase(Mark));
}

// A graphic control is never a scrolling control. A memo counts even before it has a window; any
// other windowed control needs a handle whose style has WS_HSCROLL or WS_VSCROLL.
bool IsScrollingControl(TControl* Control) {
    auto* W = dynamic_cast<TWinControl*>(Control);
    if (!W) return false;
    if (Is(Control, "TCustomMemo")) return true;
    if (!W->HandleAllocated()) return false;
    auto Style = static_cast<DWORD>(GetWindowLongW(W->Handle(), GWL_STYLE));
    return Style & (WS_HSCROLL | WS_VSCROLL);
}

// Sorts a raw BUTTON window by its style: 0 means leave it, 1 check box, 2 radio button, 3 push
// button. BS_BITMAP is tested before the type in the low four bits. Example: a style ending in 3
// (BS_AUTOCHECKBOX) gives 1, and 0 or 1 (push or default push button) falls to the default and
// gives 3.
int RawButtonKind(DWORD Style) {
    if (Style & BS_BITMAP) return 0;  // its picture is its face
    switch (Style & 0xF) {
        case 2: case 3: case 5: case 6: return 1;   // check boxes
        case 4: case 9: return 2;                   // radio buttons
        case 7: case 0xB: return 0;                 // group box, owner-drawn
        default: return 3;                          // push buttons
    }
}

TControlDispatch::TControlDispatch(TControlSkinHost& Host, TSkinData& Data, TComponent* RawOwner, TCanvas* Canvas)
    : FHost(Host), FData(Data), FRawOwner(RawOwner), FCanvas(Canvas) {}

template <class S>
S* TControlDispatch::Attach(TControl* Control, bool SetColor) {
    // The new skin gets the control as its owner; it is returned so callers can set fields after
    // it is attached, as the comboboxex case does with SimpleFrame.
    auto* Skin = new S(Control);
    Skin->AttachControl(&FHost, &FData, FCanvas, SetColor);
    return Skin;
}

template <class S>
S* TControlDispatch::AttachScrolling(TControl* Control, int Mode) {
    auto* W = dynamic_cast<TWinControl*>(Control);
    // A graphic control has no window to carry scroll bars and gets no skin; callers ignore the
    // null.
    if (!W) return nullptr;
    auto* Skin = new S(Control);
    // Mode is set before AttachScrolling so the attach step already sees it.
    Skin->Mode = Mode;
    Skin->AttachScrolling(W, &FData, &FHost, FCanvas);
    return Skin;
}

template <class S>
S* TControlDispatch::AttachRaw(HWND Window) {
    // A raw window has no object to own its skin; the form skin does.
    auto* Skin = new S(FRawOwner);
    Skin->AttachWindow(Window, &FData, &FHost, FCanvas);
    return Skin;
}

// ---- Lists ----------------------------------------------------------------------------------------
bool TControlDispatch::IsControlSkinned(TControl* Control) {
    // A null control counts as not skinned.
    if (!Control) return false;
    // A control that answers SKIN_QUERY with 1 skins itself. Otherwise it counts as skinned when
    // any listed skin names it as its control, its graphic control or its owner.
    if (Control->Perform(SKIN_QUERY, 0, 0) == 1) return true;
    return std::any_of(FHost.ControlSkins.begin(), FHost.ControlSkins.end(), [&](TSkinControl* S) {
        return S->Control == Control || S->GraphicControl == Control || S->Owner() == Control;
    });
}

bool TControlDispatch::IsWindowSkipped(TWinControl* Control) {
    // A control without a handle is skipped here; unlike WindowMade, this never creates one.
    if (!Control->HandleAllocated()) return true;
    if (Control->Tag == FData.DisableTag) return true;
    if (Control->Perform(SKIN_QUERY, 0, 0) == 1) return true;
    // A skin made for the raw window, with no link to the control object, still makes the control
    // count as skinned.
    return FindControlSkinByWindow(Control->Handle()) != nullptr;
}

TSkinControl* TControlDispatch::FindControlSkinByWindow(HWND Window) {
    // Linear search; when several skins share a handle, the earliest listed one is returned.
    for (TSkinControl* S : FHost.ControlSkins)
        if (S->Handle == Window) return S;
    return nullptr;
}

namespace {
bool Listed(const TControlSkinHost& Host, TSkinControl* S) {
    return std::find(Host.ControlSkins.begin(), Host.ControlSkins.end(), S) != Host.ControlSkins.end();
}
}  // namespace

// A skin that goes may take skins it made with it (a combo box's list bars);
// those have left the list by the time the walk reaches them.
void TControlDispatch::PurgeControlSkins() {
    // Dead skins are gathered first, because freeing a skin changes ControlSkins and would break a
    // loop running over that list.
    std::vector<TSkinControl*> Gone;
    for (TSkinControl* S : FHost.ControlSkins)
        if (S->LifeState == 6) Gone.push_back(S);
    for (TSkinControl* S : Gone)
        if (Listed(FHost, S)) S->Free();  // each leaves the list as it goes
}

void TControlDispatch::DetachControlSkins() {
    // Works on a copy because freeing changes ControlSkins. Every live skin is detached before any
    // is freed.
    std::vector<TSkinControl*> All = FHost.ControlSkins;
    for (TSkinControl* S : All) {
        if (!Listed(FHost, S)) continue;
        if (S->LifeState != 6) S->Detach();
        // The handlers SkinToolBar installs capture this dispatch, so they are cleared to keep the
        // bar from calling into it once the skins are gone.
        if (auto* Bar = dynamic_cast<TToolBar*>(S->Control)) {
            Bar->OnCustomDrawButton = nullptr;
            Bar->OnCustomDraw = nullptr;
        }
    }
    for (TSkinControl* S : All)
        if (Listed(FHost, S)) S->Free();
    // Drops whatever pointers remain, so the list is empty afterwards.
    FHost.ControlSkins.clear();
}

// ---- Controls of the class library ------------------------------------------------------------------
void TControlDispatch::SkinFormControls(TCustomForm* Form) {
    // Dead skins are purged first, or IsControlSkinned and FindControlSkinByWindow would still
    // report their controls as skinned and those controls would be passed over.
    PurgeControlSkins();
    // Owned components come first, including graphic controls. The tab-order pass then reaches the
    // windowed controls again, and IsWindowSkipped drops those that already got a skin.
    SkinComponents(Form);
    std::vector<TWinControl*> List;
    Form->GetTabOrderList(List);
    for (TWinControl* W : List)
        if (!IsWindowSkipped(W)) SkinControl(W, Form);
}

void TControlDispatch::SkinComponents(TComponent* Container) {
    // Only components that are controls are taken. They are collected before any is skinned, so
    // the walk does not rely on the component list staying unchanged while skins attach.
    std::vector<TControl*> Controls;
    for (int I = 0; I < Container->ComponentCount(); ++I)
        if (auto* C = dynamic_cast<TControl*>(Container->Components(I))) Controls.push_back(C);
    for (TControl* C : Controls) SkinControl(C, Container);
    // Popup menus are left to the form skin, which undoes them; another container's handlers would outlive it.
}

void TControlDispatch::SkinChildControls(TWinControl* Control) {
    std::vector<TControl*> Children;
    // These are the parented children, not owned components, and the parent itself is passed as
    // their container.
    for (int I = 0; I < Control->ControlCount(); ++I) Children.push_back(Control->Controls(I));
    for (TControl* C : Children) SkinControl(C, Control);
}

void TControlDispatch::SkinControl(TControl* Control, TComponent* Container) {
    if (!Control) return;
    // A tagged control gets no skin, and a tagged radio or check group also tags its buttons.
    if (Control->Tag == FData.DisableTag) return KeepDisabledGroupPlain(Control);
    // A control without a parent is not on screen and is left alone.
    if (!Control->Parent() || IsControlSkinned(Control)) return;
    const std::string Name = UpperCase(Control->ClassName());
    // The window must exist before any source decides, because several steps read the handle.
    if (!WindowMade(Control)) return;
    // Sources in priority order: the program's callback, then the Skin3rd list, then the class
    // rows. The first that claims the control ends the search.
    if (SkinByProgram(Control, Container, Name)) return;
    if (SkinBySkin3rdList(Control, Name)) return;
    SkinByClassRows(Control, Name);
}

void TControlDispatch::KeepDisabledGroupPlain(TControl* Control) {
    // The buttons of a disabled group stay unskinned too.
    auto* W = dynamic_cast<TWinControl*>(Control);
    std::string Name = LowerCase(Control->ClassName());
    // Example: "TRadioGroup" lowers to "tradiogroup", which contains "radiogroup", so every child
    // gets DisableTag and SkinControl later returns early for each of them.
    if (W && (Name.find("radiogroup") != std::string::npos || Name.find("checkgroup") != std::string::npos))
        for (int I = 0; I < W->ControlCount(); ++I) W->Controls(I)->Tag = FData.DisableTag;
}

bool TControlDispatch::WindowMade(TControl* Control) {
    auto* W = dynamic_cast<TWinControl*>(Control);
    if (!W) return true;  // a graphic control has none to make
    // HandleNeeded may throw. Only std::exception is caught here and means no skin; any other
    // exception type passes on to the caller.
    try {
        W->HandleNeeded();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TControlDispatch::SkinByProgram(TControl* Control, TComponent* Container, const std::string& Name) {
    if (!FData.OnSkinControl) return false;
    TComponent* Given = nullptr;
    // The container is passed as a TControl, so a container that is not a control reaches the
    // callback as null. The callback hands back its skin, if any, through Given.
    FData.OnSkinControl(FRawOwner, &FData, dynamic_cast<TControl*>(Container), Control, Name, Given);
    auto* S = dynamic_cast<TSkinControl*>(Given);
    // No skin, or something that is not a TSkinControl, lets the Skin3rd list and the class rows
    // decide.
    if (!S) return false;
    // When AddControlSkin returns false, the skin is attached here using its own SetColor setting.
    if (!FHost.AddControlSkin(S)) S->AttachControl(&FHost, &FData, FCanvas, S->SetColor);
    // The callback took only the panel, so its children still go through SkinControl.
    if (auto* P = dynamic_cast<TWinControl*>(Control); P && Is(Control, "TCustomPanel")) SkinChildControls(P);
    return true;
}

// ---- The class rows -----------------------------------------------------------------------------
// What a row tests of one control.
struct TControlDispatch::TFacts {
    const TControlDispatch& Dispatch;
    TControl* Control;
    TWinControl* Window;          // the control as a windowed one, or null
    const std::string& Name;      // its class name in upper case
    TDispatchKind Kind;           // what a program registered its class as
    const TSkinControlTypes& On;  // the skin's SkinControls bits
    bool TabPart;                 // the skin has a Tabs part

    bool IsA(const char* ClassName) const { return Is(Control, ClassName); }
    bool Named(const char* UpperName) const { return Name == UpperName; }
    bool Has(TSkinControlType Bit) const { return On.Contains(Bit); }
    // A tab row needs both the skin's Tabs part and the xcTab bit.
    bool Tabs() const { return TabPart && Has(xcTab); }
    // False when no FrameSkinned callback is set.
    bool FrameSkinned() const { return Dispatch.FrameSkinned && Dispatch.FrameSkinned(); }
};

// One row: what it takes (its class or kind, and the SkinControls bit it
// needs) and the step that skins what it takes.
struct TControlDispatch::TClassRow {
    const char* What;
    bool (*Takes)(const TFacts&);
    void (TControlDispatch::*Skin)(const TFacts&);
};

template <class S>
void TControlDispatch::Plain(const TFacts& F) {
    Attach<S>(F.Control);
}

template <class S>
void TControlDispatch::Scrolling(const TFacts& F) {
    AttachScrolling<S>(F.Control);
}

// The glyph kind is a template argument so each row can name a member pointer with no extra data.
template <int GlyphKind>
void TControlDispatch::GlyphStrips(const TFacts& F) {
    AttachGlyphStrips(F.Control, GlyphKind);
}

void TControlDispatch::SkinTabControl(const TFacts& F) {
    // Three cases. A tab control that is not a page control gets a TSkinTab with Mode 2 and no
    // colour. A page control drawn as buttons or flat (any Style other than tsTabs) gets a
    // TSkinTabBtn. A page control with ordinary tabs gets a plain TSkinTab.
    if (!F.IsA("TPageControl")) {
        auto* T = new TSkinTab(F.Control);
        T->Mode = 2;
        T->AttachControl(&FHost, &FData, FCanvas, /*ASetColor=*/false);
    } else if (auto* Tc = dynamic_cast<TCustomTabControl*>(F.Control); Tc && Tc->Style() != tsTabs) {
        Attach<TSkinTabBtn>(F.Control);
    } else {
        Attach<TSkinTab>(F.Control);
    }
}

void TControlDispatch::SkinToolButtonMenu(const TFacts& F) {
    // A tool button has no skin of its own; the menu it opens is drawn like
    // the window's menus.
    if (TMenuItem* Item = static_cast<TToolButton*>(F.Control)->MenuItem(); Item && SkinMenuItemTree)
        SkinMenuItemTree(Item);
}

void TControlDispatch::SkinChildrenOnly(const TFacts& F) {
    // A class registered as dkContainerOnly keeps its own look; only its children go through
    // SkinControl.
    if (F.Window) SkinChildControls(F.Window);
}

void TControlDispatch::SkinNavigator(const TFacts& F) {
    Attach<TSkinBox>(F.Control, /*SetColor=*/true);
    if (!F.Window) return;
    std::vector<TControl*> Children;
    for (int I = 0; I < F.Window->ControlCount(); ++I) Children.push_back(F.Window->Controls(I));
    // The children go through SkinControl with a null container, so the program's callback sees
    // none for them.
    for (TControl* C : Children) SkinControl(C, /*Container=*/nullptr);
}

void TControlDispatch::SkinGroupBox(const TFacts& F) {
    // The child controls are skinned before the box itself.
    SkinChildControls(static_cast<TWinControl*>(F.Control));
    Attach<TSkinGroupBox>(F.Control);
}

void TControlDispatch::SkinToolBar(const TFacts& F) {
    auto* Bar = static_cast<TToolBar*>(F.Control);
    // Flat is set through its published property as text.
    SetPropFromText(Bar, "Flat", "True");
    // The handlers are installed only when the bar has none, so a program's own drawing is kept.
    // They capture this, so the dispatch must outlive them; DetachControlSkins clears them.
    if (!Bar->OnCustomDrawButton)
        Bar->OnCustomDrawButton = [this](TToolBar* S, TToolButton* B, TCanvas& C, TCustomDrawState St, bool& D) {
            ToolbarButton(S, B, C, St, D);
        };
    if (!Bar->OnCustomDraw)
        Bar->OnCustomDraw = [this](TToolBar* S, TCanvas& C, const TRect& R, bool& D) { ToolbarBackground(S, C, R, D); };
    Attach<TSkinBox>(F.Control);
    // A bar that publishes the menu it shows has its items drawn by the skin.
    if (auto* Menu = GetObjectPropByName<TMenu>(Bar, "Menu"); Menu && SkinMenuItemTree)
        for (int I = 0; I < Menu->Items()->Count(); ++I) SkinMenuItemTree(Menu->Items()->Items(I));
}

void TControlDispatch::SkinBitButton(const TFacts& F) {
    // A glyph button is never taken for a plain one: without its bit it stays unskinned.
    if (F.On.Contains(xcBitBtn)) Attach<TSkinBitButton>(F.Control);
}

void TControlDispatch::SkinSpeedButton(const TFacts& F) {
    (new TSkinSpeedButton(F.Control))->AttachGraphicControl(&FHost, &FData, FCanvas);
}

void TControlDispatch::SkinPanel(const TFacts& F) {
    // The children are skinned before the panel, and the panel takes the skin's colour.
    SkinChildControls(static_cast<TWinControl*>(F.Control));
    Attach<TSkinBox>(F.Control, /*SetColor=*/true);
}

void TControlDispatch::SkinForm(const TFacts& F) {
    // Only a form with a parent arrives here, since SkinControl requires one. It is boxed first,
    // then its owned controls are skinned as a separate container.
    Attach<TSkinBox>(F.Control, /*SetColor=*/true);
    SkinComponents(F.Control);
}

void TControlDispatch::SkinButtonEdit(const TFacts& F) {
    // One drop-down button makes it a combo box; without buttons it is a
    // plain edit, whose window the skin takes over.
    int32_t Buttons = GetIntegerPropValue(F.Control, "NumButtons");
    if (Buttons == 1 && F.On.Contains(xcCombo)) {
        Attach<TSkinComBox>(F.Control);
    } else if (Buttons == 0 && F.On.Contains(xcEdit) && F.Window) {
        auto* S = new TSkinEdit(F.Control);
        S->AttachWindow(F.Window->Handle(), &FData, &FHost, FCanvas);
    }
}

namespace {
using F = const TControlDispatch::TFacts&;
using D = TControlDispatch;
}  // namespace

// The first row that takes the control skins it; a row whose bit is off lets
// the next rows try.
const TControlDispatch::TClassRow TControlDispatch::ClassRows[] = {
    {"tab controls", [](F C) { return C.IsA("TCustomTabControl") && C.Tabs(); }, &D::SkinTabControl},
    {"tool buttons' menus", [](F C) { return C.IsA("TToolButton") && C.FrameSkinned(); }, &D::SkinToolButtonMenu},
    {"tab sets", [](F C) { return C.Named("TTABSET") && C.Tabs(); }, &D::Plain<TSkinTab31>},
    {"tab sheets", [](F C) { return C.IsA("TTabSheet") && C.Tabs(); }, &D::Plain<TSkinTabSheet>},
    {"tabbed notebooks", [](F C) { return C.Named("TTABBEDNOTEBOOK") && C.Tabs(); }, &D::Plain<TSkinTab>},
    {"registered containers", [](F C) { return C.Kind == dkContainerOnly; }, &D::SkinChildrenOnly},
    {"check boxes", [](F C) { return C.IsA("TCustomCheckBox") && C.Has(xcCheckBox); }, &D::Plain<TSkinCheckBox>},
    {"track bars", [](F C) { return C.IsA("TTrackBar") && C.Has(xcTrackBar); }, &D::Plain<TSkinTrackBar>},
    {"up-downs", [](F C) { return C.Named("TUPDOWN") && C.Has(xcSpin); }, &D::Plain<TSkinUpDown>},
    {"spin buttons", [](F C) { return C.Named("TSPINBUTTON") && C.Has(xcSpin); }, &D::Plain<TSkinUpDown>},
    {"media players", [](F C) { return C.Named("TMEDIAPLAYER") && C.Has(xcButton); }, &D::Plain<TSkinMP>},
    {"navigators", [](F C) { return C.Named("TDBNAVIGATOR") && C.Has(xcPanel); }, &D::SkinNavigator},
    {"glyph check boxes", [](F C) { return C.Kind == dkGlyphCheckBox && C.Has(xcCheckBox); }, &D::GlyphStrips<1>},
    {"glyph radio buttons", [](F C) { return C.Kind == dkGlyphRadioButton && C.Has(xcRadioButton); },
     &D::GlyphStrips<2>},
    {"property-glyph check boxes", [](F C) { return C.Kind == dkPropertiesGlyphCheckBox && C.Has(xcCheckBox); },
     &D::GlyphStrips<3>},
    {"group boxes", [](F C) { return C.IsA("TCustomGroupBox") && C.Has(xcPanel); }, &D::SkinGroupBox},
    {"tool bars", [](F C) { return C.IsA("TToolBar") && C.Has(xcToolbar); }, &D::SkinToolBar},
    {"status bars", [](F C) { return C.IsA("TCustomStatusBar") && C.Has(xcStatusBar); }, &D::Plain<TSkinStatusBar>},
    {"progress bars", [](F C) { return C.IsA("TProgressBar") && C.Has(xcProgress); }, &D::Plain<TSkinProgress>},
    {"Unicode combo boxes", [](F C) { return C.Named("TUNICOMBOBOX") && C.Has(xcCombo); }, &D::Plain<TSkinComBox>},
    {"combo boxes", [](F C) { return C.IsA("TCustomComboBox") && C.Has(xcCombo); }, &D::Plain<TSkinComBox>},
    {"rich edits", [](F C) { return C.Named("TRICHEDIT") && C.Has(xcScrollbar); }, &D::Scrolling<TSkinScrollbar>},
    {"registered scrolling editors", [](F C) { return C.Kind == dkScrollingEditor && C.Has(xcScrollbar); },
     &D::Scrolling<TSkinScrollbar>},
    {"glyph buttons, bit or not", [](F C) { return C.IsA("TBitBtn"); }, &D::SkinBitButton},
    {"speed buttons", [](F C) { return C.IsA("TSpeedButton") && C.Has(xcSpeedButton); }, &D::SkinSpeedButton},
    {"panels", [](F C) { return C.IsA("TCustomPanel") && C.Has(xcPanel); }, &D::SkinPanel},
    {"registered scrolling grids", [](F C) { return C.Kind == dkScrollingGrid && C.Has(xcScrollbar); },
     &D::Scrolling<TSkinScrollbar>},
    {"list views", [](F C) { return C.IsA("TCustomListView") && C.Has(xcScrollbar); }, &D::Scrolling<TSkinListView>},
    {"memos", [](F C) { return C.IsA("TCustomMemo") && C.Has(xcScrollbar); }, &D::Scrolling<TSkinScrollbar>},
    {"controls with scroll bars", [](F C) { return IsScrollingControl(C.Control) && C.Has(xcScrollbar); },
     &D::Scrolling<TSkinScrollbar>},
    {"buttons", [](F C) { return C.IsA("TButton") && C.Has(xcButton); }, &D::Plain<TSkinButton>},
    {"edits", [](F C) { return C.IsA("TCustomEdit") && C.Has(xcEdit); }, &D::Plain<TSkinEdit>},
    {"forms", [](F C) { return C.Kind != dkButtonEdit && C.IsA("TCustomForm"); }, &D::SkinForm},
    {"registered button edits", [](F C) { return C.Kind == dkButtonEdit; }, &D::SkinButtonEdit},
};

void TControlDispatch::SkinByClassRows(TControl* Control, const std::string& Name) {
    auto* Window = dynamic_cast<TWinControl*>(Control);
    // Kind comes from the dispatch registry under the upper-case name. When no row takes the
    // control, it stays unskinned.
    const TFacts Facts{*this, Control, Window, Name, DispatchKindOf(Name), FData.SkinControls, FData.Tabs != nullptr};
    // Classes registered as never skinned by the rows.
    if (Facts.Kind == dkPassOver) return;
    // Row order decides overlaps. Rich edits are taken before memos, and memos before the generic
    // scroll-bar test. The forms row excludes dkButtonEdit, so a form registered that way reaches
    // the last row instead.
    for (const TClassRow& Row : ClassRows)
        if (Row.Takes(Facts)) return (this->*Row.Skin)(Facts);
}

void TControlDispatch::AttachGlyphStrips(TControl* Control, int GlyphKind) {
    auto* S = new TSkinObjImage(Control);
    // The kind is set before AttachControl so the attach already uses it.
    S->Kind = GlyphKind;
    S->AttachControl(&FHost, &FData, FCanvas, /*ASetColor=*/true);
}

bool TControlDispatch::SkinBySkin3rdList(TControl* Control, const std::string& Name) {
    // Lines read "classname=kind" in any case, and the first matching line wins. Because the key
    // ends in '=', "tmy=" cannot match the line "tmycombo=combobox". For that line, Kind becomes
    // "combobox", taken from after the first '=' and cut to 50 characters.
    std::string Key = LowerCase(Name) + "=";
    std::string Kind;
    bool Found = false;
    TStrings& Lines = FData.Skin3rd();
    for (int I = 0; I < Lines.Count() && !Found; ++I) {
        std::string L = LowerCase(Lines.Get(I));
        if (L.compare(0, Key.size(), Key) == 0) {
            Kind = L.substr(L.find('=') + 1, 50);
            Found = true;
        }
    }
    // Once a line is found, this method returns true whatever happens next, so the class rows
    // never run for a listed class.
    if (!Found) return false;
    // "nil" claims the control and gives it no skin.
    if (Kind == "nil") return true;
    const TSkinControlTypes& On = FData.SkinControls;
    auto* W = dynamic_cast<TWinControl*>(Control);
    if (Kind == "combobox" && On.Contains(xcCombo)) {
        Attach<TSkinComBox>(Control);
    } else if (Kind == "comboboxex" && On.Contains(xcCombo)) {
        // Attach returns the skin, so SimpleFrame is set after it has attached.
        Attach<TSkinComBox>(Control)->SimpleFrame = true;
    } else if (Kind == "edit" && On.Contains(xcEdit)) {
        if (W) {
            RECT Wr, Cr;
            GetWindowRect(W->Handle(), &Wr);
            GetClientRect(W->Handle(), &Cr);
            // The client rect starts at 0,0, so its right and bottom are its size. The edit is
            // skinned only when the window is larger than its client area. Example: a 100x21
            // window with a 96x17 client area is skinned; a borderless edit, where both sizes
            // match, is not.
            if (Wr.right - Wr.left != Cr.right || Wr.bottom - Wr.top != Cr.bottom) Attach<TSkinEdit>(Control);
        }
    } else if (Kind == "radiobutton" && On.Contains(xcRadioButton)) {
        Attach<TSkinRadioButton>(Control);
    } else if (Kind == "panel" && On.Contains(xcPanel)) {
        // Transparent is set through RTTI before attaching.
        SetPropFromText(Control, "Transparent", "True");
        Attach<TSkinBox>(Control, /*SetColor=*/true);
    } else if (Kind == "trackbar" && On.Contains(xcButton)) {
        SetPropFromText(Control, "Transparent", "True");
        Attach<TSkinTrackBar>(Control);
    } else if (Kind == "button" && On.Contains(xcButton)) {
        Attach<TSkinButton>(Control);
    } else if (Kind == "bitbtn" && On.Contains(xcButton)) {
        // The control's Kind property picks a menu button over a glyph button.
        if (IsDropDownButton(Control, Name))
            Attach<TSkinMenuButton>(Control);
        else
            Attach<TSkinBitButton>(Control);
    } else if (Kind == "pngbitbtn" && On.Contains(xcButton)) {
        auto* S = new TSkinBitButton(Control);
        // Names the property that holds the image; it is set before attaching so the attach reads
        // it.
        S->GlyphProperty = "PngImage";
        S->AttachControl(&FHost, &FData, FCanvas, /*ASetColor=*/false);
    } else if (Kind == "pngspeedbutton" && On.Contains(xcButton)) {
        auto* S = new TSkinSpeedButton(Control);
        S->GlyphProperty = "PngImage";
        S->AttachGraphicControl(&FHost, &FData, FCanvas);
    } else if (Kind == "speedbutton" && On.Contains(xcSpeedButton)) {
        (new TSkinSpeedButton(Control))->AttachGraphicControl(&FHost, &FData, FCanvas);
    } else if (Kind == "menubtn" && On.Contains(xcButton)) {
        Attach<TSkinMenuButton>(Control);
    } else if (Kind == "tab" && On.Contains(xcTab) && FData.Tabs) {
        Attach<TSkinTab>(Control);
    } else if (Kind == "datetimepicker" && On.Contains(xcCombo)) {
        Attach<TSkinDateTime>(Control);
    } else if (Kind == "mediaplayer" && On.Contains(xcButton)) {
        Attach<TSkinMP>(Control);
    } else if (Kind == "advpagecontrol" && On.Contains(xcTab)) {
        auto* S = new TSkinAdvPage(Control);
        S->Variant = 4;
        S->AttachControl(&FHost, &FData, FCanvas, /*ASetColor=*/true);
    } else if (Kind == "progress" && On.Contains(xcProgress)) {
        Attach<TSkinProgress>(Control);
    } else if (Kind == "scrollbar" && On.Contains(xcScrollbar)) {
        AttachScrolling<TSkinScrollbar>(Control);
        // After the scroll-bar skin, the control's own children are skinned as well.
        if (W) SkinChildControls(W);
    } else if (Kind == "singlescrollbar" && On.Contains(xcScrollbar)) {
        AttachScrolling<TSkinScrollbar>(Control, 1);
    } else if (Kind == "embedscrollbar" && On.Contains(xcScrollbar)) {
        // Only direct children that have scroll bars and no skin yet are given one; the container
        // itself gets no skin.
        if (W)
            for (int I = 0; I < W->ControlCount(); ++I)
                if (IsScrollingControl(W->Controls(I)) && !IsControlSkinned(W->Controls(I)))
                    AttachScrolling<TSkinScrollbar>(W->Controls(I));
    } else if (Kind == "container") {
        if (W) SkinChildControls(W);
    } else if (Kind == "groupbox" && On.Contains(xcGroupBox)) {
        Attach<TSkinGroupBox>(Control, /*SetColor=*/true);
    } else if (Kind == "radiogroup" && On.Contains(xcGroupBox)) {
        // Buttons are skinned as radio buttons (kind 2) only when xcRadioButton is on; the group
        // box is attached either way.
        if (W && On.Contains(xcRadioButton)) SkinGroupButtons(W, Name, 2);
        Attach<TSkinGroupBox>(Control, /*SetColor=*/true);
    } else if (Kind == "checkgroup" && On.Contains(xcPanel)) {
        // Here the row's bit is xcPanel, the buttons use kind 1 gated on xcRadioButton, and the
        // box needs xcGroupBox.
        if (W && On.Contains(xcRadioButton)) SkinGroupButtons(W, Name, 1);
        if (On.Contains(xcGroupBox)) Attach<TSkinGroupBox>(Control, /*SetColor=*/true);
    } else if (Kind == "checkbox" && On.Contains(xcCheckBox)) {
        Attach<TSkinCheckBox>(Control);
    }
    // Any other kind, or one whose bit is off: the list decided, no skin.
    return true;
}

void TControlDispatch::SkinGroupButtons(TWinControl* Group, const std::string& Name, int GlyphKind) {
    // Groups whose class name holds a registered mark draw their buttons from glyph strips; all
    // others use plain check box or radio button skins.
    bool Strips = IsGlyphStripGroup(Name);
    std::vector<TControl*> Buttons;
    for (int I = 0; I < Group->ControlCount(); ++I) Buttons.push_back(Group->Controls(I));
    for (TControl* B : Buttons) {
        // A group that got no skin itself is met again on the next pass.
        if (IsControlSkinned(B)) continue;
        // A glyph strip group takes every unskinned button; otherwise kind 2 gives radio buttons
        // and any other kind gives check boxes.
        if (Strips) {
            AttachGlyphStrips(B, GlyphKind);
        } else if (GlyphKind == 2) {
            Attach<TSkinRadioButton>(B);
        } else {
            Attach<TSkinCheckBox>(B);
        }
    }
}

// ---- Raw windows ----------------------------------------------------------------------------------
void TControlDispatch::SkinChildWindows(HWND Window) {
    std::vector<HWND> Children;
    // GetTopWindow and GW_HWNDNEXT visit only direct children, in z-order. They are collected
    // first so attaching skins cannot disturb the walk.
    for (HWND C = GetTopWindow(Window); C; C = GetWindow(C, GW_HWNDNEXT))
        if (GetWindowLongW(C, GWL_STYLE) & WS_CHILD) Children.push_back(C);
    for (HWND C : Children) SkinWindowByClassName(C);
}

void TControlDispatch::SkinWindowByClassName(HWND Window) {
    // A window that already has a skin is left alone.
    if (!Window || FindControlSkinByWindow(Window)) return;
    std::string Class = ClassOfWindow(Window);
    auto S = static_cast<DWORD>(GetWindowLongW(Window, GWL_STYLE));
    const TSkinControlTypes& On = FData.SkinControls;
    if (Class == "button") {
        switch (RawButtonKind(S)) {
            case 1:
                if (On.Contains(xcCheckBox)) AttachRaw<TSkinCheckBox>(Window);
                break;
            case 2:
                if (On.Contains(xcRadioButton)) AttachRaw<TSkinRadioButton>(Window);
                break;
            case 3:
                if (On.Contains(xcButton)) AttachRaw<TSkinButton>(Window);
                break;
            default: break;
        }
    } else if (Class == "combobox") {
        // The low two style bits give the combo type, and a simple combo box, whose list is always
        // shown, stays native. Example: CBS_DROPDOWNLIST (3) is skinned.
        if ((S & 3) != CBS_SIMPLE && On.Contains(xcCombo)) AttachRaw<TSkinComBox>(Window);
    } else if (Class == "comboboxex32") {
        // The skin goes on the inner combo box, which is then the window that has one.
        HWND Target = GetTopWindow(Window) ? GetTopWindow(Window) : Window;
        if (On.Contains(xcCombo) && !FindControlSkinByWindow(Target)) AttachRaw<TSkinComBox>(Target);
    } else if (Class == "scrollbar") {
        // Only a size grip; other raw bars keep their own painting.
        if (S & SBS_SIZEGRIP) AttachRaw<TSkinSizer>(Window);
    } else if (Class == "systreeview32") {
    } else if (Class == "#32770") {
        if (S & 0x10000) return;  // WS_TABSTOP: a page placed like a control, left as it is
        // The dialog's child windows are skinned before the dialog itself is boxed.
        SkinChildWindows(Window);
        AttachRaw<TSkinBoxH>(Window);
    } else if (Class == "tpanel" || Class == "tunipanel.unicodeclass" || Class == "tunisilentpaintpanel.unicodeclass") {
        SkinChildWindows(Window);
        // These panels get no skin object; when a class-library control is found for the window,
        // it takes the button-face colour.
        if (TControl* C = ControlFromWindowProp(Window)) C->SetColor(FData.ColButtonFace);
    } else if (Class == "tcheckbox") {
        if (On.Contains(xcCheckBox)) AttachRaw<TSkinCheckBox>(Window);
    } else if (Class == "tcombobox") {
        if (On.Contains(xcCombo)) AttachRaw<TSkinComBox>(Window);
    } else if (Class == "tbutton") {
        if (On.Contains(xcButton)) AttachRaw<TSkinButton>(Window);
    } else if (Class == "tprogressbar") {
        AttachRaw<TSkinProgress>(Window);
    } else if (Class == "tsilentpaintpanel") {
        if (TControl* C = ControlFromWindowProp(Window)) C->SetColor(FData.ColButtonFace);
    } else if (Class == "systabcontrol32") {
        // Without a Tabs part the skin would take the painting and draw nothing: the control stays native.
        if (!(S & TCS_OWNERDRAWFIXED) && On.Contains(xcTab) && FData.Tabs) AttachRaw<TSkinTab>(Window);
    } else if (Class == "toolbarwindow32") {
        AttachRaw<TSkinBoxH>(Window);
    } else if (Class == "edit") {
        if (On.Contains(xcEdit)) AttachRaw<TSkinEdit>(Window);
    }
}

void TControlDispatch::RecreateScrollbarSkin(HWND Window) {
    TSkinControl* Old = nullptr;
    // Searching from the end replaces the most recently added skin for the window.
    for (auto It = FHost.ControlSkins.rbegin(); It != FHost.ControlSkins.rend(); ++It)
        if ((*It)->Handle == Window) {
            Old = *It;
            break;
        }
    if (!Old) return;
    TControl* Control = Old->Control;
    bool ListView = dynamic_cast<TSkinListView*>(Old) != nullptr;
    // The new skin keeps the old one's mode: the control is the same, only its
    // window is new, and a mode of 0 would give a single-bar control its border back.
    int Mode = Old->Mode;
    // Removed from the list before it is freed. A skin with no control, as a raw window's skin
    // has, is dropped and not replaced.
    FHost.RemoveControlSkin(Old);
    Old->Free();
    if (!Control) return;
    // The same skin class is rebuilt, so a list view keeps its list-view skin.
    if (ListView)
        AttachScrolling<TSkinListView>(Control, Mode);
    else
        AttachScrolling<TSkinScrollbar>(Control, Mode);
}

// ---- Tool bars ------------------------------------------------------------------------------------
void TControlDispatch::ToolbarBackground(TToolBar*, TCanvas& Canvas, const TRect& R, bool&) {
    TDataSkinObject* P = FData.Toolbar.get();
    // With no toolbar bitmap, or with xoToolbarBK set, the bar draws itself; the unnamed flag is
    // left as the bar passed it.
    if (!P || !P->Bitmap || P->Bitmap->Empty() || FData.Options.Contains(xoToolbarBK)) return;
    HDC Dc = Canvas.Handle();
    // HALFTONE smooths the stretched bitmap, and the previous mode is restored afterwards so the
    // canvas is left as it was found.
    int Old = SetStretchBltMode(Dc, HALFTONE);
    StretchBlt(Dc, R.left, R.top, R.Width(), R.Height(), P->Bitmap->Canvas().Handle(), 0, 0, P->Bitmap->Width(),
               P->Bitmap->Height(), SRCCOPY);
    SetStretchBltMode(Dc, Old);
}

void TControlDispatch::ToolbarButton(TToolBar*, TToolButton* Button, TCanvas& Canvas, TCustomDrawState State,
                                     bool&) {
    TDataSkinButton* P = FData.Button.get();
    if (!P || !P->Bitmap || P->Bitmap->Empty() || FData.Options.Contains(xoToolbarButton)) return;
    // When HostState is set, anything other than 1 leaves the button to the bar's own drawing.
    if (HostState && HostState() != 1) return;
    // The first state that matches picks the frame: pressed 2, focused or hot 4, a default button
    // that is neither grayed nor disabled 1, otherwise 0. Example: a pressed button under the
    // mouse gives 2. Frame 0 draws nothing.
    int Frame = State.Contains(cdsSelected)                                                       ? 2
                : State.Contains(cdsFocused) || State.Contains(cdsHot)                            ? 4
                : !State.Contains(cdsGrayed) && !State.Contains(cdsDisabled) && State.Contains(cdsDefault) ? 1
                                                                                                   : 0;
    if (Frame == 0) return;
    // Only the text colour of the chosen frame is changed, and only when the skin defines it.
    if (Frame == 1 && P->HasNormalColour2) Canvas.Font().SetColor(P->NormalColour2);
    if (Frame == 4 && P->HasMouseOverColour2) Canvas.Font().SetColor(P->MouseOverColour2);
    if (Frame == 2 && P->HasPressedColour2) Canvas.Font().SetColor(P->PressedColour2);
    // The class library hands over the button's own canvas; a canvas of the
    // whole bar takes the button where it sits.
    TRect R = &Canvas == &Button->Canvas() ? TRect(0, 0, Button->Width(), Button->Height()) : Button->BoundsRect();
    // Shrinks the rect by one pixel on each side. Example: a 23x22 button is drawn in
    // (1,1)-(22,21).
    InflateRect(&R, -1, -1);
    DrawSkinImage(Canvas.Handle(), R, *P->Bitmap, /*Vertical=*/false, /*Tile=*/false, P->Trans != 0, 5, Frame,
                  P->Margins());
}
