/*
 * Gives forms and the application wide captions, titles and hints, and routes wide characters to
 * Unicode windows. A thread message hook takes each WM_CHAR above 255 bound for a Unicode window,
 * dispatches it wide and turns it into WM_NULL for the library's loop. TUniApplication keeps its
 * wide hint and title next to the library's ANSI ones and hooks the application window to apply a
 * pending title and to run hint actions with the wide hint. TUniForm streams a wide Caption and
 * Hint and sets the wide hint while a menu item is selected. UniFormsStartup and UniFormsShutdown
 * create and remove the application object and the hook.
 */
#include "unicode/uniforms.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "platform/rtl/scope.h"
#include "platform/system/process.h"

#include "platform/commctl/commctrl.h"
#include "unicode/uniactnlist.h"
#include "unicode/unimenus.h"
#include "unicode/widepropertyfilers.h"

TUniApplication* UniApplication = nullptr;

namespace {
HHOOK WideCharHook = nullptr;

// Acts only on messages being removed from the queue. A message dispatched here becomes WM_NULL so
// that it is not dispatched twice, and an exception is handled here instead of leaving the hook;
// the next hook is always called.
LRESULT CALLBACK WideCharHookProc(int Code, WPARAM W, LPARAM L) {
    if (Code >= 0 && W == PM_REMOVE && UniApplication) {
        MSG* Msg = reinterpret_cast<MSG*>(L);
        try {
            if (DispatchWideCharMessage(*Msg)) Msg->message = WM_NULL;
        } catch (...) {
            Msg->message = WM_NULL;
            if (Application) Application->HandleException(UniApplication);
        }
    }
    return CallNextHookEx(WideCharHook, Code, W, L);
}
}  // namespace

// ---- TUniForm ---------------------------------------------------------------------
TClassInfo& TUniForm::StaticClassInfo() {
    // Caption and Hint are streamed as wide properties and are stored unless the control's action
    // supplies them; Get casts away const because the getters are not const.
    static TClassInfo CI("TUniForm", &TForm::StaticClassInfo(), CreateComponentOf<TUniForm>, [](TClassInfo& C) {
        auto Self = [](TPersistent& O) -> TUniForm& { return static_cast<TUniForm&>(O); };
        auto Get = [](const TPersistent& O) -> TUniForm& { return const_cast<TUniForm&>(static_cast<const TUniForm&>(O)); };
        DefineWidePropertyFilers(
            C, {{"Caption", TWidePropertyKind::String, [Get](const TPersistent& O) { return Get(O).Caption(); },
                 [Self](TPersistent& O, const WideString& S) { Self(O).SetCaption(S); },
                 [Get](const TPersistent& O) { return ControlCaptionStored(&Get(O)); }},
                {"Hint", TWidePropertyKind::String, [Get](const TPersistent& O) { return Get(O).Hint(); },
                 [Self](TPersistent& O, const WideString& S) { Self(O).SetHint(S); },
                 [Get](const TPersistent& O) { return ControlHintStored(&Get(O)); }}});
    });
    return CI;
}

namespace {
// Depth-first search; only items with children own a submenu whose handle can match.
TMenuItem* ItemWithSubmenu(TMenuItem* Parent, HMENU Sub) {
    for (int I = 0; I < Parent->Count(); ++I) {
        TMenuItem* Item = Parent->Items(I);
        if (Item->Count() > 0) {
            if (Item->Handle() == Sub) return Item;
            if (TMenuItem* Found = ItemWithSubmenu(Item, Sub)) return Found;
        }
    }
    return nullptr;
}
}  // namespace

void TUniForm::WndProc(TMessage& M) {
    if (M.Msg == WM_MENUSELECT && UniApplication && Menu()) {
        const UINT Flags = HIWORD(M.WParam), Item = LOWORD(M.WParam);
        TMenuItem* Found = nullptr;
        // A high word of 0xFFFF with a zero LParam means the menu closed, so Found stays null and
        // the hint is cleared.
        if (!(Flags == 0xFFFF && M.LParam == 0)) {
            // For a popup, the low word is the submenu's index in the menu in LParam; otherwise it
            // is the item's command ID.
            if (Flags & MF_POPUP)
                Found = ItemWithSubmenu(Menu()->Items(), GetSubMenu(reinterpret_cast<HMENU>(M.LParam), static_cast<int>(Item)));
            else
                Found = TMenuItem::FindByCommand(static_cast<WORD>(Item));
        }
        UniApplication->SetHint(Found ? GetLongWideHint(GetMenuItemWideHint(Found)) : WideString());
    }
    TForm::WndProc(M);
    // Runs after the library's handling so the first menu item is refreshed on the new bi-di mode
    // or window position.
    if (M.Msg == CM_BIDIMODECHANGED) {
        for (int I = 0; I < ComponentCount(); ++I)
            if (auto* Menu = dynamic_cast<TMenu*>(Components(I))) RefreshMainMenuFirstItem(Menu);
    } else if (M.Msg == WM_WINDOWPOSCHANGING && Menu()) {
        RefreshMainMenuFirstItem(Menu());
    }
}

void TUniForm::UpdateActions() {
    TForm::UpdateActions();
    // Refreshes the wide hint each time the actions are updated.
    if (UniApplication) UniApplication->UpdateHint();
}

void TUniForm::ActionChange(TBasicAction* Sender, bool CheckDefaults) {
    if (!FActionLink.Valid) ApplyActionWideTexts(this, Sender, CheckDefaults);
    TForm::ActionChange(Sender, CheckDefaults);
}

void TUniForm::CreateWnd() {
    if (!IsUnicodePlatform) {
        TForm::CreateWnd();
        return;
    }
    TCreateParams P;
    // The form's styles are gathered before the Unicode window is made from them.
    CreateParams(P);
    P.ExStyle &= ~static_cast<DWORD>(0x80000);  // WS_EX_LAYERED: layering is applied to the made window
    CreateUnicodeWindow(this, P, "");
    CreateWindowHandle(P);
    // No AlphaBlend or TransparentColor to switch off and on again: the library's forms have neither.
}

// ---- The idle control -------------------------------------------------------------
TUniAppIdleEventControl::TUniAppIdleEventControl(TComponent* AOwner) : TControl(AOwner), FAction(new TUniAction(this)) {
    // The action's execute and update handlers both refresh the application's wide hint, giving a
    // main form that is not a TUniForm the refresh that TUniForm::UpdateActions gives.
    auto Update = [](TObject*) {
        if (UniApplication) UniApplication->UpdateHint();
    };
    FAction->OnExecute = Update;
    FAction->OnUpdate = Update;
    SetAction(FAction);
    SetBounds(0, 0, 0, 0);
}

TUniAppIdleEventControl::~TUniAppIdleEventControl() {
    // Clears the application's pointer so that its destructor does not free this control a second
    // time.
    if (UniApplication && UniApplication->FIdleEventControl == this) UniApplication->FIdleEventControl = nullptr;
}

// ---- TUniApplication --------------------------------------------------------------
TUniApplication::TUniApplication() : TComponent(nullptr) {
    if (Application) FHookId = Application->HookMainWindow([this](TMessage& M) { return AppWindowHook(M); });
}

bool TUniApplication::AppWindowHook(TMessage& M) {
    if (M.Msg == WM_CREATE) {
        // The stored wide title, unless the library's title changed after it
        // (the window's creation record holds the title it was given).
        const auto* CS = reinterpret_cast<const CREATESTRUCTA*>(M.LParam);
        if (!FTitle.empty() && CS) {
            const WideString Stored = SyncWideWithAnsi(FTitle, CS->lpszName ? CS->lpszName : "");
            SetTitle(Stored);
            // Cleared once applied, so later reads take the window's text.
            FTitle.clear();
        }
        return false;
    }
    if (M.Msg != CM_ACTIONEXECUTE || !M.LParam) return false;
    auto* Action = reinterpret_cast<TBasicAction*>(M.LParam);
    // Only the exact THintAction class qualifies; derived actions pass on to the library.
    if (typeid(*Action) != typeid(THintAction)) return false;
    const WideString Wide = Hint();
    // Taken over only while the ANSI hint is still the UTF-8 form of the wide hint, so a hint set
    // elsewhere is left to the library.
    if (static_cast<THintAction*>(Action)->Hint() != WideToUtf8(Wide)) return false;
    auto* Uni = new TUniHintAction(this);
    {
        rtl::TScopeExit FreeUni([&] { Uni->Free(); });
        Uni->SetHint(Wide);
        Uni->Execute();
    }
    // A result of 1 and true mark the action as executed, and the temporary wide action is already
    // freed.
    M.Result = 1;
    return true;
}

TUniApplication::~TUniApplication() {
    if (FHookId && Application) Application->UnhookMainWindow(FHookId);
    if (FIdleEventControl) {
        TUniAppIdleEventControl* C = FIdleEventControl;
        // The field is cleared before freeing, so the control's destructor finds no pointer to
        // clear.
        FIdleEventControl = nullptr;
        C->Free();
    }
}

// If the library's hint was changed directly, the wide hint follows it.
WideString TUniApplication::Hint() { return SyncWideWithAnsi(FHint, Application ? Application->Hint() : std::string()); }

void TUniApplication::SetHint(const WideString& Value) {
    if (!Application) return;
    SetWideWithAnsi(Value, FHint, Application->Hint(), [](const std::string& S) { Application->SetHint(S); });
}

WideString TUniApplication::Title() {
    if (HWND W = Application ? Application->ApplicationWindow() : nullptr) {
        const LRESULT N = DefWindowProcW(W, WM_GETTEXTLENGTH, 0, 0);
        // One extra character for the terminator; the string is then cut to the count copied, so a
        // 5-character title ends with length 5.
        std::u16string S(static_cast<size_t>(std::max<LRESULT>(N, 0)) + 1, u'\0');
        const LRESULT Got = DefWindowProcW(W, WM_GETTEXT, S.size(), reinterpret_cast<LPARAM>(S.data()));
        S.resize(static_cast<size_t>(std::max<LRESULT>(Got, 0)));
        return S;
    }
    return SyncWideWithAnsi(FTitle, Application ? Application->Title() : std::string());
}

void TUniApplication::SetTitle(const WideString& Value) {
    if (!Application) return;
    if (HWND W = Application->ApplicationWindow()) {
        // Writes only when the text differs, or when a pending stored title must be dropped.
        if (Title() != Value || !FTitle.empty()) {
            DefWindowProcW(W, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Value.c_str()));
            FTitle.clear();
        }
        return;
    }
    // Before the application window exists, the title is kept in FTitle and ANSI, and
    // AppWindowHook applies it on WM_CREATE.
    SetWideWithAnsi(Value, FTitle, Application->Title(), [](const std::string& S) { Application->SetTitle(S); });
}

void TUniApplication::UpdateHint() { SetHint(GetLongWideHint(FindWideHintUpwards(CurrentMouseControl()))); }

// ---- The hook ---------------------------------------------------------------------
bool DispatchWideCharMessage(MSG& Msg) {
    if (!UniApplication || !Application) return false;
    TForm* Main = Application->MainForm();
    // Checked once, on the first call with a main form.
    if (!UniApplication->FMainFormChecked && Main) {
        UniApplication->FMainFormChecked = true;
        if (!dynamic_cast<TUniForm*>(Main)) {
            auto* C = new TUniAppIdleEventControl(Main);
            C->SetParent(Main);
            UniApplication->FIdleEventControl = C;
        }
    }
    // No IsDialogMessageA branches: the library's application keeps no dialog window of its own.
    if (Msg.message != WM_CHAR || Msg.wParam <= 255 || !IsWindowUnicode(Msg.hwnd)) return false;
    // Only a WM_CHAR above 255 for a Unicode window reaches here. OnMessage may handle it, and
    // true is returned even then, so the hook drops the message either way.
    bool Handled = false;
    if (Application->OnMessage) Application->OnMessage(Msg, Handled);
    Application->CancelHint();
    if (!Handled) DispatchMessageW(&Msg);
    return true;
}

void InstallWideCharHook() {
    if (WideCharHook) return;
    // A hook on the current thread only, with no module, so it sees just this GUI thread's
    // messages.
    WideCharHook = SetWindowsHookExW(WH_GETMESSAGE, &WideCharHookProc, /*hmod=*/nullptr, GetCurrentThreadId());
    if (!WideCharHook) RaiseLastWideError();
}

bool UninstallWideCharHook() {
    if (!WideCharHook) return true;
    HHOOK H = WideCharHook;
    // Cleared before unhooking, so a failed removal still leaves the hook marked absent.
    WideCharHook = nullptr;
    if (UnhookWindowsHookEx(H)) return true;
    // At exit a failure is reported and the end goes on.
    std::fprintf(stderr, "The wide character hook could not be removed (error %u).\n",
                 static_cast<unsigned>(GetLastError()));
    return false;
}

bool WideCharHookInstalled() { return WideCharHook != nullptr; }

void UniFormsStartup() {
    if (!UniApplication) UniApplication = new TUniApplication();
    // The hook is installed only on a Unicode platform; the application object is created once in
    // any case.
    if (IsUnicodePlatform) InstallWideCharHook();
}

void UniFormsShutdown() {
    // The hook goes first, so no message reaches it while UniApplication is being deleted.
    UninstallWideCharHook();
    delete UniApplication;
    UniApplication = nullptr;
}
