/*
 * Keeps the list of skin components (TSkinData) and the windows they dress (TSkinnedWindow entries
 * in SkinForms), plus the popup-menu windows it has subclassed. A CBT hook on the GUI thread
 * reports window creation, activation and destruction, which lead to TrySkinWindow,
 * SkinPopupMenuWindow and ReleasePopupMenuWindow. Skin changes are queued by QueueCommand and
 * carried out later by a timer in RunCommand, which skins, unskins, refreshes or purges entries
 * and then notifies the skin. State is 0 until the first activation, then 1, and 4 while the
 * manager is destroyed, when RemoveSkinForm and PurgeSkinForms do nothing. Window classes
 * registered at start-up decide which windows are passed over or refused.
 */
#include "skin/skin_manager.h"

#include <algorithm>

#include "platform/classlib/forms.h"
#include "platform/commctl/commctrl.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/module.h"
#include "platform/system/process.h"
#include "platform/system/shell.h"
#include "platform/system/codepages.h"
#include "skin/skin_data.h"
#include "skin/skin_menubar.h"
#include "skin/skin_popup.h"
#include "skin/skin_window.h"

// Made by EnsureSkinManager and deleted by SkinManagerShutdown; the hook does nothing while it is
// null.
TSkinManage* SkinManager = nullptr;
DWORD SkinWindowsVersion = 0;
// Set at start-up to the executable's handle; TrySkinWindow takes a window with no form object
// only if its instance is this one, null, or it is a dialog.
HINSTANCE SkinModuleInstance = nullptr;

namespace {
// Set by the destructor so that a hook call arriving after teardown goes straight to the next
// hook; the constructor and start-up clear it.
bool HookDisabled = false;

LRESULT CALLBACK SkinCBTHookProc(int Code, WPARAM WParam, LPARAM LParam) {
    // A negative code must go on to the next hook unprocessed, as the CBT hook rules require.
    if (HookDisabled || Code < 0 || !SkinManager) return CallNextHookEx(/*hhk=*/nullptr, Code, WParam, LParam);
    HWND Window = reinterpret_cast<HWND>(WParam);
    switch (Code) {
    case HCBT_CREATEWND: {
        // During HCBT_CREATEWND the window is not yet built, so its style, parent and extended
        // style are read from the creation parameters rather than from the window.
        const auto* Create = reinterpret_cast<const CBT_CREATEWNDA*>(LParam);
        const CREATESTRUCTA* CS = Create ? Create->lpcs : nullptr;
        if (!CS) break;
        const std::string Class = SkinClassName(Window);
        if (Class == "ScrollBar" && (CS->style & SBS_SIZEGRIP)) {
            // A size grip made under a skinned window takes its skin at once.
            if (TSkinnedWindow* Parent = SkinManager->FindSkinForm(CS->hwndParent); Parent && Parent->SkinData)
                Parent->ControlDispatch().SkinWindowByClassName(Window);
        } else if (!(CS->style & WS_CHILD) && Class == "#32768" && SkinManager->Module == nullptr)
            SkinManager->SkinPopupMenuWindow(Window);
        else if (CS->dwExStyle & WS_EX_MDICHILD)
            SkinManager->TrySkinWindow(Window);
        break;
    }
    // Every destroyed window is offered; ReleasePopupMenuWindow ignores those it does not hold.
    case HCBT_DESTROYWND: SkinManager->ReleasePopupMenuWindow(Window); break;
    case HCBT_ACTIVATE:
        // The first activation moves State from 0 to 1, after which QueueCommand runs commands on
        // the timer instead of only switching SkinningOn.
        if (SkinManager->State == 0) SkinManager->State = 1;
        SkinManager->TrySkinWindow(Window);
        break;
    default: break;
    }
    return CallNextHookEx(/*hhk=*/nullptr, Code, WParam, LParam);
}
}  // namespace

namespace {
// Registered once at start-up, before any window is skinned; read on the GUI thread.
struct TForeignClasses {
    // PassOver entries match anywhere in a class name, ReportPrefixes only at its start,
    // OwnMenuDrawing names exactly, and Refused names in any letter case.
    std::vector<std::string> PassOver, OwnMenuDrawing, ReportPrefixes, Refused;
};
TForeignClasses& ForeignClasses() {
    static TForeignClasses Classes;
    return Classes;
}
// Empty names are dropped, since an empty part or prefix would match every class; a repeated name
// is kept once.
void AddOnce(std::vector<std::string>& List, const std::string& Name) {
    if (!Name.empty() && std::find(List.begin(), List.end(), Name) == List.end()) List.push_back(Name);
}
}  // namespace

void RegisterPassOverWindowClass(const std::string& NamePart) { AddOnce(ForeignClasses().PassOver, NamePart); }
void RegisterOwnMenuDrawingWindowClass(const std::string& ClassName) {
    AddOnce(ForeignClasses().OwnMenuDrawing, ClassName);
}
void RegisterReportWindowClassPrefix(const std::string& Prefix) { AddOnce(ForeignClasses().ReportPrefixes, Prefix); }
void RegisterRefusedWindowClass(const std::string& ClassName) {
    // Stored in lower case so IsRefusedWindowClass, which lowers its argument too, compares
    // without regard to case.
    AddOnce(ForeignClasses().Refused, LowerCase(ClassName));
}

bool IsPassOverWindowClass(const std::string& ClassName) {
    for (const std::string& Part : ForeignClasses().PassOver)
        if (ClassName.find(Part) != std::string::npos) return true;
    return false;
}
bool IsRefusedWindowClass(const std::string& ClassName) {
    const auto& List = ForeignClasses().Refused;
    return std::find(List.begin(), List.end(), LowerCase(ClassName)) != List.end();
}
bool KeepsOwnMenuDrawing(const std::string& ClassName) {
    const auto& List = ForeignClasses().OwnMenuDrawing;
    return std::find(List.begin(), List.end(), ClassName) != List.end();
}
bool IsReportWindowClass(const std::string& ClassName) {
    for (const std::string& Prefix : ForeignClasses().ReportPrefixes)
        if (ClassName.rfind(Prefix, 0) == 0) return true;
    return false;
}

std::string SkinClassName(HWND Window) {
    // GetClassNameA writes at most 100 characters and a terminator; if it fails the zeroed buffer
    // yields an empty string.
    char Name[101] = {};
    GetClassNameA(Window, Name, 101);
    return Name;
}

TSkinManage::TSkinManage() {
    HookDisabled = false;
    // The timer starts disabled; QueueCommand sets its interval and enables it.
    CommandTimer = std::make_unique<TTimer>(nullptr);
    CommandTimer->SetEnabled(false);
    CommandTimer->SetInterval(100);
    CommandTimer->OnTimer = [this](TObject*) { RunCommand(); };
}

TSkinManage::~TSkinManage() {
    // State 4 first, so that RemoveSkinForm and PurgeSkinForms return at once while the loop below
    // pops and frees entries itself.
    State = 4;
    SkinningOn = false;
    // The timer goes before the entries so no queued command runs against a half-emptied list.
    CommandTimer.reset();
    // The windows get their procedures back; nothing is repainted.
    while (!SkinForms.empty()) {
        TSkinnedWindow* Entry = SkinForms.back();
        SkinForms.pop_back();
        Entry->DetachWindow();
        Entry->Free();
    }
    // Popups still open are unsubclassed before their objects go.
    for (auto& P : PopupMenus) P->Unsubclass();
    PopupMenus.clear();
    SkinDatas.clear();
    // The hook is removed last and HookDisabled set after, so a call still in flight passes
    // through.
    if (FHook) UnhookWindowsHookEx(FHook);
    FHook = nullptr;
    HookDisabled = true;
}

void TSkinManage::InstallHook() {
    if (FHook) return;  // once, however often main windows come and go
    SkinWindowsVersion = GetVersion();
    // A null module with the current thread's id hooks only this thread, with a procedure in this
    // process.
    FHook = SetWindowsHookExA(WH_CBT, SkinCBTHookProc, /*hmod=*/nullptr, GetCurrentThreadId());
}

void TSkinManage::AddSkinData(TSkinData* Data) {
    // A skin already listed is not added again; only the first main-form skin becomes SkinData,
    // and later ones never replace it.
    if (std::find(SkinDatas.begin(), SkinDatas.end(), Data) == SkinDatas.end()) SkinDatas.push_back(Data);
    if (!SkinData && Data->SkinFormtype == sfMainform) SkinData = Data;
}

void TSkinManage::RemoveSkinData(TSkinData* Data) {
    SkinDatas.erase(std::remove(SkinDatas.begin(), SkinDatas.end(), Data), SkinDatas.end());
    if (CommandSkinData == Data) CommandSkinData = nullptr;
    // The default falls back to the first remaining main-form skin in list order, or to null when
    // there is none.
    if (SkinData == Data) {
        SkinData = nullptr;
        for (TSkinData* D : SkinDatas)
            if (D->SkinFormtype == sfMainform) {
                SkinData = D;
                break;
            }
    }
    // Windows dressed by this skin lose it with the component.
    for (std::size_t I = SkinForms.size(); I-- > 0;) {
        if (I >= SkinForms.size() || SkinForms[I]->SkinData != Data) continue;
        TSkinnedWindow* Entry = SkinForms[I];
        SkinForms.erase(SkinForms.begin() + static_cast<std::ptrdiff_t>(I));
        Entry->DetachWindow();
        Entry->Free();
    }
    // Popups of this skin are unsubclassed but stay in PopupMenus until their windows are
    // destroyed.
    for (auto& P : PopupMenus)
        if (P->SkinData == Data) P->Unsubclass();
}

void TSkinManage::QueueCommand(int ACommand, UINT Interval) {
    Command = ACommand;
    CommandTimer->SetInterval(Interval);
    // Once State is past 0 the command runs on the timer; RunCommand does nothing unless
    // CommandSkinData has been set.
    if (State != 0) {
        CommandTimer->SetEnabled(true);
        return;
    }
    // Nothing skinned yet: the hook skins each window as it is activated.
    if (ACommand == 1) SkinningOn = true;
    else if (ACommand == 2) SkinningOn = false;
}

TSkinnedWindow* TSkinManage::FindSkinForm(HWND Window) const {
    for (TSkinnedWindow* E : SkinForms)
        if (E->Window == Window) return E;
    return nullptr;
}

void TSkinManage::RemoveSkinForm(TSkinnedWindow* Entry) {
    if (State == 4) return;
    auto It = std::find(SkinForms.begin(), SkinForms.end(), Entry);
    if (It != SkinForms.end()) SkinForms.erase(It);
}

void TSkinManage::FreeSysButtonsOfSkin() {
    for (TSkinnedWindow* E : SkinForms)
        if (E->SkinData == CommandSkinData) E->FreeSysButtons();
}


// Frees the entries of the current Module marked State 6; Free removes each from SkinForms, hence
// the reverse walk and the size check.
void TSkinManage::PurgeSkinForms() {
    if (State == 4) return;
    for (std::size_t I = SkinForms.size(); I-- > 0;) {
        if (I >= SkinForms.size()) continue;
        TSkinnedWindow* E = SkinForms[I];
        if (E->Module == Module && E->State == 6) E->Free();  // removes itself
    }
}

// Unlike PurgeSkinForms, ignores the module and State 4.
void TSkinManage::PurgeDetached() {
    for (std::size_t I = SkinForms.size(); I-- > 0;)
        if (I < SkinForms.size() && SkinForms[I]->State == 6) SkinForms[I]->Free();
}

// Tiers in order: a this-form-only skin whose owner form has this handle, a dialog skin for
// message and dialog classes, a main-form skin, then the first skin listed; null with no skins.
// Loops do not break, so within a tier the last match wins: main-form skins A then B give B.
TSkinData* TSkinManage::FindSkinDataFor(HWND Window, const std::string& ClassName) const {
    TSkinData* Found = nullptr;
    const std::string L = LowerCase(ClassName);
    for (TSkinData* D : SkinDatas)
        if (D->SkinFormtype == sfOnlyThisForm)
            if (auto* F = dynamic_cast<TCustomForm*>(D->Owner()); F && F->HandleAllocated() && F->Handle() == Window)
                Found = D;
    if (Found) return Found;
    if (L == "tmessageform" || L == "#32770")
        for (TSkinData* D : SkinDatas)
            if (D->SkinFormtype == sfDialog) Found = D;
    if (Found) return Found;
    for (TSkinData* D : SkinDatas)
        if (D->SkinFormtype == sfMainform) Found = D;
    if (Found) return Found;
    return SkinDatas.empty() ? nullptr : SkinDatas.front();
}

bool TSkinManage::MaySkinClass(HWND Window, const std::string& ClassName) const {
    bool DoSkin = true;
    // With no default skin every class may be skinned.
    if (!SkinData) return DoSkin;
    const std::string L = LowerCase(ClassName);
    if (!SkinData->Options.Contains(xoPreview) && L.find("preview") != std::string::npos) DoSkin = false;
    if (ClassName == "#32770" && (GetWindowLongPtrA(Window, GWL_STYLE) & 0x200)) DoSkin = false;
    if (IsRefusedWindowClass(ClassName)) DoSkin = false;
    // The skin's filter is called last, with the result of the built-in checks, before that result
    // is returned.
    SkinData->FilterFormSkin(Window, ClassName, DoSkin);
    return DoSkin;
}

bool TSkinManage::TrySkinWindow(HWND Window) {
    // Returns true only when a new entry has been made.
    if (!SkinningOn || !IsWindow(Window)) return false;
    PurgeSkinForms();
    // A window answering SKIN_QUERY with 1 already has a skin, as does one in SkinForms.
    if (SendMessageA(Window, SKIN_QUERY, 0, 0) == 1 || FindSkinForm(Window)) return false;
    // The form object of the window, when it has one.
    TCustomForm* Form = nullptr;
    if (Screen)
        for (int I = 0; I < Screen->FormCount(); ++I)
            if (Screen->Forms(I)->HandleAllocated() && Screen->Forms(I)->Handle() == Window) Form = Screen->Forms(I);
    if (!Form) Form = dynamic_cast<TCustomForm*>(ControlFromWindowProp(Window));
    const std::string Class = SkinClassName(Window);
    const DWORD WStyle = static_cast<DWORD>(GetWindowLongPtrA(Window, GWL_STYLE));
    const DWORD ExStyle = static_cast<DWORD>(GetWindowLongPtrA(Window, GWL_EXSTYLE));
    const bool MDIChild = (ExStyle & WS_EX_MDICHILD) != 0;
    // A child window is skinned only during a skin-all command, as an MDI child, or when its
    // parent's class is mdiclient.
    if (!SkinningAll && (WStyle & WS_CHILD) && !MDIChild && LowerCase(SkinClassName(GetParent(Window))) != "mdiclient")
        return false;
    const auto Instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(Window, GWLP_HINSTANCE));
    if (!Form && Instance != SkinModuleInstance && Instance != nullptr && Class != "#32770") return false;
    RECT R;
    GetWindowRect(Window, &R);
    // A width or height of 0 makes the area 0, so such a window is skipped unless it is an MDI
    // child.
    if ((R.right - R.left) * (R.bottom - R.top) == 0 && !MDIChild) return false;
    // A form with Tag 99 is never skinned.
    if (Form && Form->Tag == 99) return false;
    if (IsPassOverWindowClass(Class) || Class == "TApplication") return false;
    if (!MaySkinClass(Window, Class)) return false;
    TSkinData* Data = FindSkinDataFor(Window, Class);
    if (!Data || Data->SkinEmpty) return false;
    auto* Entry = new TSkinnedWindow(Form);
    Entry->Window = Window;
    Entry->Module = Module;
    Entry->WindowClassName = Class;
    // The entry is listed before it is attached, so a TrySkinWindow re-entered for the same window
    // during attaching finds it and returns false.
    SkinForms.push_back(Entry);
    if (Form)
        Entry->AttachForm(Data, Form);
    else
        Entry->SkinWindow(Data);
    PostMessageA(Window, SKIN_START, 0, 1000);
    return true;
}

void TSkinManage::SkinForm(TCustomForm* Form) {
    if (!Form->Visible() || !Form->HandleAllocated()) return;
    if (GetWindowLongPtrA(Form->Handle(), GWL_STYLE) & WS_CHILD) return;
    TrySkinWindow(Form->Handle());
}

void TSkinManage::UnskinEntry(TSkinnedWindow* Entry) {
    // The handle is read before Unskin so the window can still be redrawn afterwards, frame and
    // children included, if it exists.
    HWND W = Entry->Window;
    Entry->Unskin();
    if (IsWindow(W))
        RedrawWindow(W, /*lprcUpdate=*/nullptr, /*hrgnUpdate=*/nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Entry->Free();
}

void TSkinManage::RunCommand() {
    // Disabled first, so each queued command runs once.
    CommandTimer->SetEnabled(false);
    TSkinData* Data = CommandSkinData;
    if (!Data) return;
    // A this-form-only skin acts on one form: commands 1 to 3 stop at the first match.
    if (Data->SkinFormtype == sfOnlyThisForm) {
        switch (Command) {
        case 1:
            SkinningOn = true;
            SkinningAll = true;
            if (Screen)
                for (int I = Screen->FormCount(); I-- > 0;)
                    if (Screen->Forms(I) == Data->Owner()) {
                        SkinForm(Screen->Forms(I));
                        break;
                    }
            SkinningAll = false;
            break;
        case 2:
            SkinningOn = false;
            PurgeSkinForms();
            // Walks from the back, so the newest entry using this skin is the one unskinned.
            for (std::size_t I = SkinForms.size(); I-- > 0;)
                if (SkinForms[I]->SkinData == Data) {
                    UnskinEntry(SkinForms[I]);
                    break;
                }
            break;
        case 3:
            PurgeSkinForms();
            for (TSkinnedWindow* E : SkinForms)
                if (E->SkinData == Data) {
                    E->FreeSysButtons();
                    E->InitFrameFromSkin();
                    E->SkinChanged();
                    break;
                }
            break;
        case 6: PurgeDetached(); break;
        default: break;
        }
    } else {
        switch (Command) {
        case 1:
            SkinningOn = true;
            SkinningAll = true;
            PurgeSkinForms();
            if (Screen)
                for (int I = Screen->FormCount(); I-- > 0;)
                    if (I < Screen->FormCount()) SkinForm(Screen->Forms(I));
            SkinningAll = false;
            break;
        case 2:
            SkinningOn = false;
            PurgeSkinForms();
            while (!SkinForms.empty()) UnskinEntry(SkinForms.front());
            break;
        case 3: {
            PurgeSkinForms();
            // Entries are gathered first so every frame is reset before any SkinChanged runs; an
            // entry that has left SkinForms meanwhile is skipped.
            std::vector<TSkinnedWindow*> Using;
            for (TSkinnedWindow* E : SkinForms)
                if (E->SkinData == Data) Using.push_back(E);
            for (TSkinnedWindow* E : Using) {
                E->FreeSysButtons();
                E->InitFrameFromSkin();
            }
            for (TSkinnedWindow* E : Using)
                if (std::find(SkinForms.begin(), SkinForms.end(), E) != SkinForms.end()) E->SkinChanged();
            break;
        }
        case 6: PurgeDetached(); break;
        case 7:
            if (TSkinnedWindow* E = FindSkinForm(CommandWindow)) {
                E->Unskin();
                // Marked State 6 so PurgeSkinForms frees the old entry and TrySkinWindow can dress
                // the window afresh.
                E->State = 6;
                PurgeSkinForms();
                TrySkinWindow(CommandWindow);
            }
            // Command 7 neither notifies the skin nor clears CommandSkinData.
            return;
        default: break;
        }
    }
    if (Command == 1 || Command == 2 || Command == 3 || Command == 6) {
        Data->SkinChangedNotify();
        CommandSkinData = nullptr;
    }
}

// ---- Popup-menu windows ------------------------------------------------------------
void TSkinManage::SkinPopupMenuWindow(HWND Window) {
    // PopupKind picks the skin control that must be enabled: 0 popup menu, 1 main menu or menu
    // item, 2 system menu; any other kind skins nothing.
    if (!SkinningOn || SendMessageA(Window, SKIN_QUERY, 0, 0) == 1 || IsPopupSubclassed(Window)) return;
    TSkinData* Data = FindSkinDataFor(Window, "#32768");
    if (!Data || Data->SkinEmpty) return;
    bool Allowed = false;
    switch (PopupKind) {
    case 0: Allowed = Data->SkinControls.Contains(xcPopupMenu); break;
    case 1: Allowed = Data->SkinControls.Contains(xcMainMenu) || Data->SkinControls.Contains(xcMenuItem); break;
    case 2: Allowed = Data->SkinControls.Contains(xcSystemMenu); break;
    default: break;
    }
    if (!Allowed) return;
    // PopupMenus owns the popup; its Menu stays null until AssignMenuToNewestPopup fills it.
    auto P = std::make_unique<TSkinnedPopMenu>();
    P->Subclass(Window, Data, /*AMenu=*/nullptr);
    PopupMenus.push_back(std::move(P));
}

// Returns true only when it held the window; PopupKind goes back to 0 once no popups remain.
bool TSkinManage::ReleasePopupMenuWindow(HWND Window) {
    auto It = std::find_if(PopupMenus.begin(), PopupMenus.end(), [Window](const auto& P) { return P->Window == Window; });
    if (It == PopupMenus.end()) {
        // A popup left undressed ends its menu's kind all the same.
        if (PopupMenus.empty() && SkinClassName(Window) == "#32768") PopupKind = 0;
        return false;
    }
    (*It)->Unsubclass();
    PopupMenus.erase(It);
    if (PopupMenus.empty()) PopupKind = 0;
    return true;
}

bool TSkinManage::IsPopupSubclassed(HWND Window) const {
    return std::any_of(PopupMenus.begin(), PopupMenus.end(), [Window](const auto& P) { return P->Window == Window; });
}

void TSkinManage::AssignMenuToNewestPopup(HMENU Menu) {
    // Searches from the newest popup back and gives the menu to the first one without one; does
    // nothing if all have menus.
    for (auto It = PopupMenus.rbegin(); It != PopupMenus.rend(); ++It)
        if (!(*It)->Menu) {
            (*It)->Menu = Menu;
            return;
        }
}

TBitmap* TSkinManage::GetPopupBackground(HMENU Menu) const {
    for (const auto& P : PopupMenus)
        if (P->Menu == Menu) return P->Background.get();
    return nullptr;
}

// ---- Unit start-up and shut-down -----------------------------------------------------
TSkinManage* EnsureSkinManager() {
    // Made on first call; later calls return the same object.
    if (!SkinManager) SkinManager = new TSkinManage();
    return SkinManager;
}

void SkinManagerStartup() {
    SkinModuleInstance = reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr));
    UnicodePlatform = true;
    SkinCodePage = CP_ACP;
    HookDisabled = false;
}

void SkinManagerShutdown() {
    // Deleting a null pointer does nothing, so a second shutdown is harmless; the destructor
    // unhooks and unsubclasses.
    delete SkinManager;
    SkinManager = nullptr;
    SkinMenuBarShutdown();
}
