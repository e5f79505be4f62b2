/*
 * Gives controls UTF-16 captions and hints beside the library's UTF-8 ones. Each control's window
 * is created from a Unicode window class, and a trap is then hooked into its window procedure, its
 * default procedure and its WindowProc method. The trap routes text messages, WM_CHAR and hint
 * requests between the wide window and the library. Controls without a window keep their wide text
 * in a holder, and windowed controls use the same holder to carry their text across re-creation.
 * When a window is destroyed, its trap is parked until the next window exists.
 * UnicodeWindowsStartup must run before any window is made, and shutdown makes each trap pass
 * messages straight through.
 */
#include "unicode/unicodewindows.h"

#include <map>
#include <thread>

#include "platform/classlib/actnlist.h"
#include "platform/system/process.h"
#include "platform/rtl/scope.h"

namespace {

// ---- Caption holders -------------------------------------------------------------
class TWideCaptionHolder : public TComponent {
public:
    explicit TWideCaptionHolder(TControl* Control) : TComponent(nullptr), FControl(Control) {
        // The holder has no owner, so this free notification is the only thing that removes and
        // deletes it.
        Control->FreeNotification(this);
    }
    void Notification(TComponent* AComponent, TOperation Operation) override;
    TControl* FControl;
    // For a control without a window these are its text; for a windowed control Caption holds the
    // window's text between two windows.
    WideString Caption, Hint;
};

// Sorted by the control's address, as the holders are looked up by it; a map
// cannot hand back another control's holder, so no consistency check is needed.
std::map<TControl*, TWideCaptionHolder*>& Holders() {
    static std::map<TControl*, TWideCaptionHolder*> M;
    return M;
}

void TWideCaptionHolder::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FControl) {
        Holders().erase(FControl);
        // The map entry is erased first, so FindHolder never returns a deleted holder.
        delete this;
    }
}

TWideCaptionHolder* FindHolder(TControl* Control) {
    auto It = Holders().find(Control);
    return It == Holders().end() ? nullptr : It->second;
}

TWideCaptionHolder* HolderOf(TControl* Control) {
    if (TWideCaptionHolder* H = FindHolder(Control)) return H;
    auto* H = new TWideCaptionHolder(Control);
    Holders()[Control] = H;
    return H;
}

// "Ansi" here means the library's UTF-8 strings.
std::string Ansi(const WideString& S) { return WideToUtf8(S); }
WideString Wide(const std::string& S) { return Utf8ToWide(S); }

// ---- Traps -----------------------------------------------------------------------
bool Finalizing = false;
// Property keys set on every new Unicode window, so that the library can find the control from the
// handle.
ATOM WindowAtom = 0, ControlAtom = 0;
// Set only around CreateWindowExW, so the first message of the new window and WM_NOTIFYFORMAT can
// identify the control before the handle is returned.
TWinControl* ControlBeingCreated = nullptr;
// Stays default until start-up, and while it is default the thread check in CreateUnicodeWindow is
// skipped.
std::thread::id GuiThread;

LRESULT CALLBACK TrapWin32Proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrapDefWin32Proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK InitUnicodeWndProc(HWND, UINT, WPARAM, LPARAM);

// Hooks one control's window in three places: the window procedure, the control's default
// procedure and its WindowProc method. It outlives each window, moving between TrapsByWindow and
// PendingTraps.
class TWinControlTrap : public TComponent {
public:
    explicit TWinControlTrap(TWinControl* Control) : TComponent(nullptr), FControl(Control) {
        Control->FreeNotification(this);
    }
    ~TWinControlTrap() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    LRESULT Win32Proc(UINT Msg, WPARAM W, LPARAM L);
    LRESULT DefWin32Proc(UINT Msg, WPARAM W, LPARAM L);
    void WindowProc(TMessage& M);
    void SubClass();
    void UnSubClass();
    bool WindowProcInstalled();

    TWinControl* FControl;
    HWND FHandle = nullptr;
    WNDPROC FPrevWin32Proc = nullptr;
    WNDPROC FPrevDefProc = nullptr;
    TWndMethod FPrevWindowProc;
    // The message Win32Proc is passing on; WindowProc compares it to tell whether a text message
    // came through the window or straight from the library.
    UINT FLastWin32Msg = 0;
    // The depth of nested Win32Proc calls; while it is above zero, deletion is deferred through
    // FDestroyWhenIdle.
    int FWin32Level = 0;
    bool FDestroyWhenIdle = false;
    // Used by WindowProcInstalled to probe the WindowProc chain with a zero message.
    bool FTestForNull = false, FFoundNull = false;
    bool FSubclassed = false;
};

std::map<HWND, TWinControlTrap*>& TrapsByWindow() {
    static std::map<HWND, TWinControlTrap*> M;
    return M;
}
// Traps between a window's creation and its subclassing, or between its
// destruction and its re-creation.
std::map<TWinControl*, TWinControlTrap*>& PendingTraps() {
    static std::map<TWinControl*, TWinControlTrap*> M;
    return M;
}

// Reuses the trap parked after the control's last window, or makes a new one.
TWinControlTrap* TakePendingTrap(TWinControl* Control) {
    auto It = PendingTraps().find(Control);
    if (It == PendingTraps().end()) return new TWinControlTrap(Control);
    TWinControlTrap* T = It->second;
    PendingTraps().erase(It);
    return T;
}

TWinControlTrap::~TWinControlTrap() {
    // Erases every entry that points to this trap, whatever handle it was stored under.
    for (auto It = TrapsByWindow().begin(); It != TrapsByWindow().end();)
        It = It->second == this ? TrapsByWindow().erase(It) : std::next(It);
    auto P = PendingTraps().find(FControl);
    if (P != PendingTraps().end() && P->second == this) PendingTraps().erase(P);
}

void TWinControlTrap::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove || AComponent != FControl) return;
    // Win32Proc still uses this trap after CallWindowProcW returns, so deletion waits until the
    // outermost call ends.
    if (FWin32Level > 0)
        FDestroyWhenIdle = true;
    else
        delete this;
}

// Sends a zero message down the control's WindowProc chain; only the trap's own WindowProc answers
// it, so true means the trap's hook is still in the chain. This prevents hooking twice and tells
// UnSubClass whether restoring is possible.
bool TWinControlTrap::WindowProcInstalled() {
    FTestForNull = true;
    FFoundNull = false;
    TMessage M{};
    FControl->WindowProc(M);
    FTestForNull = false;
    return FFoundNull;
}

void TWinControlTrap::SubClass() {
    FHandle = FControl->Handle();
    // The map entry comes before the new procedure, so TrapWin32Proc finds the trap from the very
    // first message.
    TrapsByWindow()[FHandle] = this;
    FPrevWin32Proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TrapWin32Proc)));
    FPrevDefProc = FControl->DefWndProc();
    FControl->SetDefWndProc(&TrapDefWin32Proc);
    if (!WindowProcInstalled()) {
        FPrevWindowProc = FControl->WindowProc;
        FControl->WindowProc = [this](TMessage& M) { WindowProc(M); };
    }
    FSubclassed = true;
}

void TWinControlTrap::UnSubClass() {
    if (!FSubclassed) return;
    FSubclassed = false;
    // During destruction the text is not saved and the trap is not parked, because the control's
    // notification deletes it.
    const bool Destroying = FControl->ComponentState().Contains(csDestroying);
    if (!Destroying) {
        // The wide text outlives the window, for the next one.
        const int N = GetWindowTextLengthW(FHandle);
        // N characters plus the terminator; the string is then cut to what was actually copied,
        // with a failure counted as 0.
        std::u16string S(static_cast<size_t>(N) + 1, u'\0');
        const int Got = GetWindowTextW(FHandle, S.data(), N + 1);
        S.resize(static_cast<size_t>(Got > 0 ? Got : 0));
        HolderOf(FControl)->Caption = S;
    }
    // The method is restored only when this trap installed one and its hook can still be reached.
    if (FPrevWindowProc && WindowProcInstalled()) FControl->WindowProc = FPrevWindowProc;
    FPrevWindowProc = nullptr;
    FControl->SetDefWndProc(FPrevDefProc);
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPrevWin32Proc));
    TrapsByWindow().erase(FHandle);
    FHandle = nullptr;
    // Parked for SubClassUnicodeControl, which reuses the trap when the control gets its next
    // window.
    if (!Destroying) PendingTraps()[FControl] = this;
}

LRESULT TWinControlTrap::Win32Proc(UINT Msg, WPARAM W, LPARAM L) {
    HWND H = FHandle;
    // After shutdown, messages pass straight through; only WM_DESTROY clears the control's handle.
    if (Finalizing) {
        if (Msg == WM_DESTROY) FControl->SetHandleFromLayer(nullptr);
        return CallWindowProcW(FPrevWin32Proc, H, Msg, W, L);
    }
    ++FWin32Level;
    FLastWin32Msg = Msg;
    WNDPROC Prev = FPrevWin32Proc;
    LRESULT R = 0;
    // Restores the depth if the call throws. On a normal return it is dismissed, so the decrement
    // comes after UnSubClass and the trap cannot be deleted in between.
    rtl::TScopeExit LeaveWin32Level([&] { --FWin32Level; });
    R = CallWindowProcW(Prev, H, Msg, W, L);
    LeaveWin32Level.Dismiss();
    // Let go once the window's procedure is done with WM_DESTROY, whether or not
    // the control passed it on to its default procedure.
    if (Msg == WM_DESTROY && FHandle == H) UnSubClass();
    --FWin32Level;
    if (FWin32Level == 0 && FDestroyWhenIdle) delete this;
    return R;
}

void TWinControlTrap::WindowProc(TMessage& M) {
    // The probe from WindowProcInstalled: flags it and stops the message there.
    if (FTestForNull && M.Msg == 0) {
        FFoundNull = true;
        return;
    }
    // A trap with no live window passes the message to the saved method, or to the control's own
    // WndProc when none was saved.
    if (!FControl->HandleAllocated() || !FSubclassed) {
        if (FPrevWindowProc)
            FPrevWindowProc(M);
        else
            FControl->WndProc(M);
        return;
    }
    const UINT Last = FLastWin32Msg;
    // Cleared so that a later message from the library is not taken as this window message.
    FLastWin32Msg = 0;
    if (M.Msg == CM_HINTSHOW) PrepareWideHint(M);
    // The window message did not come through Win32Proc, so the library sent it itself; it goes to
    // the window as ANSI, which converts between the window's wide text and the library's UTF-8
    // buffer.
    if ((M.Msg == WM_SETTEXT || M.Msg == WM_GETTEXT || M.Msg == WM_GETTEXTLENGTH) && Last != M.Msg) {
        // Performed by the library itself: the window converts between its
        // wide text and the library's UTF-8 buffer.
        M.Result = SendMessageA(FHandle, M.Msg, M.WParam, M.LParam);
        return;
    }
    // Packs a character above 255 for ANSI handlers, and DefWin32Proc unpacks it again.
    if (M.Msg == WM_CHAR) MakeCharMessageSafeForAnsi(M);
    FPrevWindowProc(M);
}

LRESULT TWinControlTrap::DefWin32Proc(UINT Msg, WPARAM W, LPARAM L) {
    if (Msg == WM_NOTIFYFORMAT) {
        // W is the window asking. The control still being created counts as Unicode; 2 and 1 are
        // the answers named beside the return.
        const HWND Other = reinterpret_cast<HWND>(W);
        const bool Uni = IsUnicodePlatform && (IsWindowUnicode(Other) ||
                                               (ControlBeingCreated && ControlBeingCreated->HandleAllocated() &&
                                                ControlBeingCreated->Handle() == Other));
        return Uni ? 2 : 1;  // NFR_UNICODE : NFR_ANSI
    }
    if (Msg == WM_CHAR) RestoreCharMessage(W);
    // WM_IME_CHAR is not sent back as WM_CHAR: that is for systems before XP, and this is none.
    if (Msg == WM_ERASEBKGND && (!FPrevDefProc || FPrevDefProc == DefWindowProcW) && FControl) {
        // A window of no system class erases in its control's colour, as the
        // library's own windows do; its class has no brush.
        RECT R;
        GetClientRect(FHandle, &R);
        HBRUSH B = CreateSolidBrush(ColorToCOLORREF(FControl->Color()));
        FillRect(reinterpret_cast<HDC>(W), &R, B);
        DeleteObject(B);
        return 1;
    }
    return CallWindowProcW(FPrevDefProc ? FPrevDefProc : DefWindowProcW, FHandle, Msg, W, L);
}

// Unknown windows, such as one whose trap has just let go, get DefWindowProcW.
LRESULT CALLBACK TrapWin32Proc(HWND H, UINT Msg, WPARAM W, LPARAM L) {
    auto It = TrapsByWindow().find(H);
    if (It == TrapsByWindow().end()) return DefWindowProcW(H, Msg, W, L);
    return It->second->Win32Proc(Msg, W, L);
}

LRESULT CALLBACK TrapDefWin32Proc(HWND H, UINT Msg, WPARAM W, LPARAM L) {
    auto It = TrapsByWindow().find(H);
    if (It == TrapsByWindow().end()) return DefWindowProcW(H, Msg, W, L);
    return It->second->DefWin32Proc(Msg, W, L);
}

// The first message of a new Unicode window binds it to the control being created.
LRESULT CALLBACK InitUnicodeWndProc(HWND H, UINT Msg, WPARAM W, LPARAM L) {
    // Without a control being created, the message is not bound to any control. Otherwise the
    // window is bound, its trap is parked for SubClassUnicodeControl and the library's procedure
    // takes over. A child with no ID gets its handle as ID, the library's properties are set, and
    // the message is passed on. Clearing ControlBeingCreated keeps later windows of the class from
    // binding to the same control.
    TWinControl* C = ControlBeingCreated;
    if (!C) return DefWindowProcW(H, Msg, W, L);
    C->SetHandleFromLayer(H);
    TWinControlTrap* T = TakePendingTrap(C);
    PendingTraps()[C] = T;
    SetWindowLongPtrW(H, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWindowProc));
    if ((GetWindowLongPtrW(H, GWL_STYLE) & WS_CHILD) && GetWindowLongPtrW(H, GWLP_ID) == 0)
        SetWindowLongPtrW(H, GWLP_ID, reinterpret_cast<LONG_PTR>(H));
    SetPropA(H, MAKEINTATOM(WindowAtom), reinterpret_cast<HANDLE>(C));
    SetPropA(H, MAKEINTATOM(ControlAtom), reinterpret_cast<HANDLE>(C));
    ControlBeingCreated = nullptr;
    return CallWindowProcW(&ControlWindowProc, H, Msg, W, L);
}

// The class is named after the library's class plus ".UnicodeClass". An existing registration is
// reused only when it already starts in InitUnicodeWndProc; otherwise it is unregistered and
// registered again.
std::u16string RegisterUnicodeWindowClass(const TCreateParams& Params, const WNDCLASSW* Base) {
    const std::u16string Name = Utf8ToWide(Params.WinClassName + ".UnicodeClass");
    WNDCLASSW Existing{};
    if (GetClassInfoW(/*hInstance=*/nullptr, Name.c_str(), &Existing)) {
        if (Existing.lpfnWndProc == &InitUnicodeWndProc) return Name;
        if (!UnregisterClassW(Name.c_str(), /*hInstance=*/nullptr)) RaiseLastWideError();
    }
    WNDCLASSW WC{};
    if (Base) {
        // A system class lends its style, cursor, brush and the rest, but its procedure is
        // replaced; CreateUnicodeWindow has already made that procedure the control's default.
        WC = *Base;
    } else {
        WC.style = Params.ClassStyle;
        WC.hCursor = LoadCursorA(/*hInstance=*/nullptr, IDC_ARROW);
    }
    WC.lpfnWndProc = &InitUnicodeWndProc;
    WC.hInstance = nullptr;
    WC.lpszMenuName = nullptr;
    WC.lpszClassName = Name.c_str();
    if (!RegisterClassW(&WC)) RaiseLastWideError();
    return Name;
}

}  // namespace

// ---- Wide values beside ANSI ones -------------------------------------------------
WideString SyncWideWithAnsi(WideString& Wide, const std::string& AnsiValue) {
    // The wide copy stays only while its UTF-8 form equals the library's value; any change made
    // through the UTF-8 property replaces it.
    if (Ansi(Wide) != AnsiValue) Wide = ::Wide(AnsiValue);
    return Wide;
}

void SetWideWithAnsi(const WideString& NewValue, WideString& WideValue, const std::string& AnsiValue,
                     const std::function<void(const std::string&)>& Setter) {
    SyncWideWithAnsi(WideValue, AnsiValue);
    if (NewValue == WideValue) return;
    const std::string NewAnsi = Ansi(NewValue);
    // When the wide text does not survive the UTF-8 round trip but its UTF-8 form equals the
    // current value, an empty value is set first so the setter sees a change.
    if (Wide(NewAnsi) != NewValue && NewAnsi == AnsiValue) Setter("");
    WideValue = NewValue;
    Setter(NewAnsi);
}

namespace {
// Win is set for any windowed control, even one without a handle; the result is true only when a
// handle exists.
bool IsUnicodeWindowOf(TControl* Control, TWinControl*& Win) {
    Win = dynamic_cast<TWinControl*>(Control);
    return Win && Win->HandleAllocated();
}
}  // namespace

WideString GetWideControlText(TControl* Control) {
    TWinControl* Win = nullptr;
    const bool HasWindow = IsUnicodeWindowOf(Control, Win);
    // Without Unicode windows, or with an ANSI window, the UTF-8 caption is the only source.
    if (!IsUnicodePlatform || (HasWindow && !IsWindowUnicode(Win->Handle()))) return Wide(Control->Caption());
    if (!Win) {
        if (TWideCaptionHolder* H = FindHolder(Control)) return SyncWideWithAnsi(H->Caption, Control->Caption());
        return Wide(Control->Caption());
    }
    if (HasWindow) {
        const int N = GetWindowTextLengthW(Win->Handle());
        std::u16string S(static_cast<size_t>(N) + 1, u'\0');
        const int Got = GetWindowTextW(Win->Handle(), S.data(), N + 1);
        S.resize(static_cast<size_t>(Got > 0 ? Got : 0));
        return S;
    }
    // A windowed control between windows: the text saved by UnSubClass, or else its UTF-8 caption.
    if (TWideCaptionHolder* H = FindHolder(Control)) return H->Caption;
    return Wide(Control->Caption());
}

void SetWideControlText(TControl* Control, const WideString& Text) {
    TWinControl* Win = nullptr;
    const bool HasWindow = IsUnicodeWindowOf(Control, Win);
    if (!IsUnicodePlatform || (HasWindow && !IsWindowUnicode(Win->Handle()))) {
        Control->SetCaption(Ansi(Text));
        return;
    }
    if (!Win) {
        TWideCaptionHolder* H = HolderOf(Control);
        SetWideWithAnsi(Text, H->Caption, Control->Caption(), [Control](const std::string& S) { Control->SetCaption(S); });
        return;
    }
    if (HasWindow) {
        // Only a real change is written; the control is then told with CM_TEXTCHANGED.
        if (Text != GetWideControlText(Control)) {
            SetWindowTextWide(Win->Handle(), Text.c_str());
            Control->Perform(CM_TEXTCHANGED, 0, 0);
        }
        return;
    }
    // Kept for the next window, whose SubClassUnicodeControl sets it.
    HolderOf(Control)->Caption = Text;
    Control->SetCaption(Ansi(Text));
}

WideString GetWideControlHint(TControl* Control) {
    if (IsUnicodePlatform)
        if (TWideCaptionHolder* H = FindHolder(Control)) return SyncWideWithAnsi(H->Hint, Control->Hint);
    return Wide(Control->Hint);
}

void SetWideControlHint(TControl* Control, const WideString& Text) {
    if (!IsUnicodePlatform) {
        Control->Hint = Ansi(Text);
        return;
    }
    TWideCaptionHolder* H = HolderOf(Control);
    SetWideWithAnsi(Text, H->Hint, Control->Hint, [Control](const std::string& S) { Control->Hint = S; });
}

WideString FindWideHintUpwards(TControl* Control) {
    // Walks up the parents to the first non-empty hint.
    for (TControl* C = Control; C; C = C->Parent()) {
        const WideString H = GetWideControlHint(C);
        if (!H.empty()) return H;
    }
    return {};
}

WideString GetShortWideHint(const WideString& Hint) {
    // "Open|Opens a file" gives "Open" here and "Opens a file" from GetLongWideHint; without a bar
    // both give the whole hint.
    const auto Bar = Hint.find(u'|');
    return Bar == WideString::npos ? Hint : Hint.substr(0, Bar);
}

WideString GetLongWideHint(const WideString& Hint) {
    const auto Bar = Hint.find(u'|');
    return Bar == WideString::npos ? Hint : Hint.substr(Bar + 1);
}

void PrepareWideHint(TMessage& M) {
    if (!IsUnicodePlatform) return;
    auto* Info = reinterpret_cast<THintInfo*>(M.LParam);
    if (!Info || !Info->HintControl) return;
    // The stock hint window is replaced by the wide one; other classes are prepared only if they
    // derive from it.
    if (Info->HintWindowClass == &THintWindow::StaticClassInfo())
        Info->HintWindowClass = &TUniCustomHintWindow::StaticClassInfo();
    if (Info->HintWindowClass && Info->HintWindowClass->InheritsFrom(&TUniCustomHintWindow::StaticClassInfo())) {
        Info->HintData = Info;  // tags the record as prepared by the layer
        Info->HintStr = WideToUtf8(GetShortWideHint(FindWideHintUpwards(Info->HintControl)));
    }
}

// ---- The wide hint window ------------------------------------------------------------
UINT WideReadingOrderFlags(const TControl* Control) {
    // Right-to-left reading only on a Middle East locale for a control that is not left-to-right.
    return SysLocale.MiddleEast && Control && Control->BiDiMode() != bdLeftToRight ? DT_RTLREADING : 0;
}

bool IsUniHintData(void* Data) {
    // True only for a record tagged by PrepareWideHint that names a wide hint window class.
    auto* Info = static_cast<THintInfo*>(Data);
    return Info && Info->HintData == Info && Info->HintWindowClass &&
           Info->HintWindowClass->InheritsFrom(&TUniCustomHintWindow::StaticClassInfo());
}

// No branch for shortcuts in hints: the library's application never adds them (it has no HintShortCuts).
WideString GetWideHintText(const THintInfo& Info) {
    const WideString Shown = Utf8ToWide(Info.HintStr);
    if (Shown.empty() || !Info.HintControl) return Shown;
    const WideString Short = GetShortWideHint(FindWideHintUpwards(Info.HintControl));
    // If HintStr was changed after preparation, it no longer matches the UTF-8 form of the wide
    // hint, and its own text is shown.
    return WideToUtf8(Short) == Info.HintStr ? Short : Shown;
}

TClassInfo& TUniCustomHintWindow::StaticClassInfo() {
    static TClassInfo CI("TUniCustomHintWindow", &THintWindow::StaticClassInfo(),
                         CreateComponentOf<TUniCustomHintWindow>);
    return CI;
}

void TUniCustomHintWindow::CreateWnd() {
    TCreateParams P;
    CreateParams(P);
    CreateUnicodeWindow(this, P, "");
    CreateWindowHandle(P);
}

TRect TUniCustomHintWindow::CalcHintRect(int MaxWidth, const std::string& AHint, void* AData) {
    // Untagged data is measured by the library's own window.
    if (!IsUniHintData(AData)) return THintWindow::CalcHintRect(MaxWidth, AHint, AData);
    const WideString Text = GetWideHintText(*static_cast<THintInfo*>(AData));
    HDC DC = GetDC(nullptr);
    HGDIOBJ Old = SelectObject(DC, Font().Handle());
    RECT R{0, 0, MaxWidth, 0};
    DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), &R,
              DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | WideReadingOrderFlags(this));
    SelectObject(DC, Old);
    ReleaseDC(/*hWnd=*/nullptr, DC);
    return TRect(0, 0, R.right + 6, R.bottom + 2);
}

void TUniCustomHintWindow::ActivateHintData(const TRect& Rect, const std::string& AHint, void* AData) {
    if (!IsUnicodePlatform || !IsUniHintData(AData)) {
        THintWindow::ActivateHintData(Rect, AHint, AData);
        return;
    }
    // FBlockPaint keeps Paint from drawing while the window is set up, and FActivating keeps
    // WndProc from resizing it on the caption change. The scope exit clears both even on an
    // exception, and the window is then repainted in full.
    FBlockPaint = true;
    FActivating = true;
    {
        rtl::TScopeExit EndActivating([&] { FBlockPaint = FActivating = false; });
        HandleNeeded();
        SetCaption(GetWideHintText(*static_cast<THintInfo*>(AData)));
        SetBounds(Rect.left, Rect.top, Rect.Width(), Rect.Height());
        SetWindowPos(Handle(), HWND_TOPMOST, Rect.left, Rect.top, Rect.Width(), Rect.Height(),
                     SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    InvalidateRect(Handle(), /*lpRect=*/nullptr, TRUE);
}

void TUniCustomHintWindow::Paint() {
    if (!IsUnicodePlatform) {
        THintWindow::Paint();
        return;
    }
    // Nothing is drawn while ActivateHintData is still setting up the window.
    if (FBlockPaint) return;
    TRect R = ClientRect();
    HDC DC = Canvas().Handle();
    HBRUSH Back = CreateSolidBrush(ColorToCOLORREF(Color()));
    FillRect(DC, &R, Back);
    DeleteObject(Back);
    HBRUSH Frame = CreateSolidBrush(ColorToCOLORREF(clInfoText));
    FrameRect(DC, &R, Frame);
    DeleteObject(Frame);
    SetBkMode(DC, TRANSPARENT);
    SetTextColor(DC, ColorToCOLORREF(Font().Color()));
    // The measured text fits between 2 pixels in from the left and top and
    // the right and bottom edges (CalcHintRect added 6 and 2).
    RECT T{R.left + 2, R.top + 2, R.right, R.bottom};
    HGDIOBJ OldFont = SelectObject(DC, Font().Handle());  // the font the text was measured in
    const WideString Text = Caption();
    DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), &T,
              DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | WideReadingOrderFlags(this));
    SelectObject(DC, OldFont);
}

void TUniCustomHintWindow::WndProc(TMessage& M) {
    THintWindow::WndProc(M);
    if (M.Msg == CM_TEXTCHANGED && !FActivating && HandleAllocated()) {
        // A caption set outside a hint: the window fits the text.
        const WideString Text = Caption();
        SIZE Sz{};
        HDC DC = GetDC(nullptr);
        HGDIOBJ Old = SelectObject(DC, Font().Handle());
        GetTextExtentPoint32W(DC, Text.c_str(), static_cast<int>(Text.size()), &Sz);
        SelectObject(DC, Old);
        ReleaseDC(/*hWnd=*/nullptr, DC);
        // Six pixels are added each way, by the same pattern as CalcHintRect's margins.
        SetBounds(Left(), Top(), Sz.cx + 6, Sz.cy + 6);
    }
}

bool ControlCaptionStored(TControl* Control) {
    // False when an action with a non-empty caption supplies it, so the control's own caption is
    // not stored.
    auto* A = dynamic_cast<TCustomAction*>(Control->Action());
    return !(A && !A->Caption().empty());
}

bool ControlHintStored(TControl* Control) {
    auto* A = dynamic_cast<TCustomAction*>(Control->Action());
    return !(A && !A->Hint().empty());
}

// ---- Unicode windows --------------------------------------------------------------
void CreateUnicodeWindow(TWinControl* Control, const TCreateParams& Params, const std::string& SystemClass) {
    // Skipped before start-up, when GuiThread is still default.
    if (GuiThread != std::thread::id() && std::this_thread::get_id() != GuiThread)
        throw EUniInternalError("Unicode windows are made on the GUI thread only.");
    WNDCLASSW Base{};
    bool HasBase = false;
    if (!SystemClass.empty()) {
        const std::u16string Sys = Utf8ToWide(SystemClass);
        HasBase = GetClassInfoW(/*hInstance=*/nullptr, Sys.c_str(), &Base) != 0;
    }
    // The system class's procedure, or DefWindowProcW, becomes the default that DefWin32Proc
    // passes messages to.
    Control->SetDefWndProc(HasBase ? Base.lpfnWndProc : &DefWindowProcW);
    const std::u16string ClassName = RegisterUnicodeWindowClass(Params, HasBase ? &Base : nullptr);
    // Cleared again after the call even if no message reached InitUnicodeWndProc, so no later
    // window binds to this control.
    ControlBeingCreated = Control;
    // No creation data: the library's create parameters carry none.
    HWND H = CreateWindowExW(Params.ExStyle, ClassName.c_str(), /*lpWindowName=*/nullptr, Params.Style, Params.X,
                             Params.Y, Params.Width, Params.Height, Params.WndParent, /*hMenu=*/nullptr,
                             /*hInstance=*/nullptr, /*lpParam=*/nullptr);
    ControlBeingCreated = nullptr;
    if (!H) RaiseLastWideError();
    // Binds the handle here if InitUnicodeWndProc did not.
    if (!Control->HandleAllocated()) Control->SetHandleFromLayer(H);
    SubClassUnicodeControl(Control, Params.Caption);
}

void SubClassUnicodeControl(TWinControl* Control, const std::string& AnsiCaption) {
    if (!IsWindowUnicode(Control->Handle()))
        throw EUniInternalError("Internal Error: SubClassUnicodeControl.Control is not Unicode.");
    // Reuses the trap parked by InitUnicodeWndProc or UnSubClass, so a re-created window keeps the
    // same trap.
    TWinControlTrap* T = TakePendingTrap(Control);
    T->SubClass();
    TWideCaptionHolder* H = FindHolder(Control);
    // The held caption from the previous window wins over the library's UTF-8 caption.
    SetWideControlText(Control, H ? H->Caption : Wide(AnsiCaption));
}

bool IsUnicodeControlSubclassed(TWinControl* Control) {
    if (!Control->HandleAllocated()) return false;
    auto It = TrapsByWindow().find(Control->Handle());
    // True only when the trap for this handle belongs to this control.
    return It != TrapsByWindow().end() && It->second->FControl == Control;
}

void MakeCharMessageSafeForAnsi(TMessage& M) {
    const WPARAM C = M.WParam & 0xFFFF;
    // For example, U+0416 becomes 0x041600FF: the character in the high word and 255 in the low
    // word.
    if (C > 255) M.WParam = (C << 16) | 255;
}

void RestoreCharMessage(WPARAM& W) {
    const WPARAM High = (W >> 16) & 0xFFFF;
    // 0x041600FF restores to 0x0416; a real 255 with an empty high word, and any plain character,
    // keep their low word.
    if (High != 0 && (W & 0xFFFF) == 255)
        W = High;
    else
        W &= 0xFFFF;
}

void RestoreCharMessage(TMessage& M) { RestoreCharMessage(M.WParam); }

void UnicodeWindowsStartup() {
    Finalizing = false;
    GuiThread = std::this_thread::get_id();
    // Both take the library's own tag, so that its window-to-control lookup finds Unicode windows.
    if (!WindowAtom) WindowAtom = static_cast<ATOM>(RaiseLastErrorIfZero(GlobalAddAtomA(ControlPropName())));
    if (!ControlAtom) ControlAtom = static_cast<ATOM>(RaiseLastErrorIfZero(GlobalAddAtomA(ControlPropName())));
}

void UnicodeWindowsShutdown() {
    if (WindowAtom) GlobalDeleteAtom(WindowAtom);
    if (ControlAtom) GlobalDeleteAtom(ControlAtom);
    WindowAtom = ControlAtom = 0;
    // From here on, every trap passes messages straight through, as Win32Proc shows.
    Finalizing = true;
}
