/*
 * Base of every control skin, plus the host's list of skins. A skin attaches either to a
 * class-library control by replacing its WindowProc, or to a raw window by subclassing its window
 * procedure through an object instance. Both routes lead into SkinWndProc, where BeforeMessage may
 * consume a message and otherwise the previous procedure runs before AfterMessage. Painting goes
 * through PaintFrame into the virtual Draw, covering the whole window rectangle. The destructor
 * puts back whichever procedure was replaced and leaves the host's list, free notifications clear
 * the control pointers when the control goes first, and the file ends with helpers for published
 * properties and window text.
 */
#include "skin/skin_control.h"

#include <algorithm>

#include "platform/rtl/sysutils.h"
#include "platform/win/window_dc.h"

// ---- TControlSkinHost ------------------------------------------------------------
bool TControlSkinHost::AddControlSkin(TSkinControl* Skin) {
    // True means the skin was already listed and nothing is added. False means it was just
    // appended.
    if (std::find(ControlSkins.begin(), ControlSkins.end(), Skin) != ControlSkins.end()) return true;
    ControlSkins.push_back(Skin);
    return false;
}

void TControlSkinHost::RemoveControlSkin(TSkinControl* Skin) {
    for (auto It = ControlSkins.rbegin(); It != ControlSkins.rend(); ++It)
        if (*It == Skin) {
            // The search runs from the back and removes one occurrence only. std::next(It).base()
            // is the forward iterator to the same element.
            ControlSkins.erase(std::next(It).base());
            return;
        }
}

// ---- TSkinControl ----------------------------------------------------------------
TSkinControl::TSkinControl(TComponent* AOwner) : TComponent(AOwner) {}

void TSkinControl::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Only its component part is left by now: its window procedure is gone with it.
    if (Operation == opRemove && AComponent && AComponent == ControlComponent) {
        // Clearing OldWindowProc as well keeps the destructor from writing a procedure back into a
        // freed control.
        Control = nullptr;
        GraphicControl = nullptr;
        ControlComponent = nullptr;
        OldWindowProc = nullptr;
    }
}

// The owner drops us from its list before freeing us, so its end is told apart
// by its notice, which comes while we still live.
void TSkinControl::FollowControl(TControl* C, bool Graphic) {
    (Graphic ? GraphicControl : Control) = C;
    if (ControlComponent == C) return;
    // The old control stops notifying before the new one is followed, so only one free
    // notification is ever registered.
    if (ControlComponent) RemoveFreeNotification(ControlComponent);
    ControlComponent = C;
    if (C) C->FreeNotification(this);
}

TSkinControl::~TSkinControl() {
    if (OldWindowProc) {
        // A control that is being destroyed owns us and has already lost its
        // WindowProc; only a living control gets its own back.
        if (Control && !(Owner() == Control && Control->ComponentState().Contains(csDestroying)))
            Control->WindowProc = OldWindowProc;
        OldWindowProc = nullptr;
    }
    // A raw window gets its old procedure back only while it still exists, using the same A or W
    // call as at attach. The object instance is freed in either case.
    if (WndProcInstance) {
        if (Handle && IsWindow(Handle)) {
            if (UnicodeWindow)
                SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OldWndProc));
            else
                SetWindowLongPtrA(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OldWndProc));
        }
        FreeObjectInstance(WndProcInstance);
        WndProcInstance = nullptr;
    }
    // Leaving the host's list keeps the host from calling a freed skin.
    if (SkinForm) SkinForm->RemoveControlSkin(this);
}

void TSkinControl::AttachControl(TControlSkinHost* ASkinForm, TSkinData* ASkinData, TCanvas* ACanvas,
                                 bool ASetColor) {
    if (Attached) return;
    auto* C = dynamic_cast<TControl*>(Owner());
    // Only class-library owners can be attached here. Graphic controls get no Handle.
    if (!C) return;
    SetColor = ASetColor;
    SkinData = ASkinData;
    SkinForm = ASkinForm;
    Canvas = ACanvas;
    FollowControl(C);
    if (auto* W = dynamic_cast<TWinControl*>(C)) {
        Handle = W->Handle();
        UnicodeWindow = IsWindowUnicode(Handle);
    }
    // The old WindowProc is saved before the new one is installed so CallPrevious can chain to it.
    // The lambda holds this, and the destructor puts the old procedure back.
    OldWindowProc = C->WindowProc;
    C->WindowProc = [this](TMessage& M) { SkinWndProc(M); };
    if (SkinForm) SkinForm->AddControlSkin(this);
    if (SetColor) {
        SwitchParentBackground(true);
        SavedColor = C->Color();
        // Without skin data the saved colour is simply set again.
        C->SetColor(SkinData ? SkinData->ColButtonFace : SavedColor);
    }
    // Mode becomes 1 only when SwitchParentBackground found ParentBackground on, which requires
    // SetColor and the property. Otherwise Mode keeps its value.
    if (ParentBackgroundWasOn) Mode = 1;
    C->Invalidate();
    Attached = true;
    LifeState = 1;
}

void TSkinControl::AttachWindow(HWND Window, TSkinData* ASkinData, TControlSkinHost* ASkinForm, TCanvas* ACanvas) {
    // A second attach would save our own procedure as the previous one and
    // call itself without end.
    if (Attached) return;
    SkinData = ASkinData;
    Canvas = ACanvas;
    SkinForm = ASkinForm;
    Handle = Window;
    Enabled = true;
    Mode = 0;
    if (SkinForm) SkinForm->AddControlSkin(this);
    UnicodeWindow = IsWindowUnicode(Handle);
    Caption = GetWindowTextWide(Handle);
    // The instance is a callable window procedure that wraps each call in a TMessage and returns
    // whatever SkinWndProc left in Result.
    WndProcInstance = MakeObjectInstance([this](HWND, UINT Msg, WPARAM W, LPARAM L) -> LRESULT {
        TMessage M{Msg, W, L, 0};
        SkinWndProc(M);
        return M.Result;
    });
    if (UnicodeWindow)
        OldWndProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WndProcInstance)));
    else
        OldWndProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WndProcInstance)));
    InvalidateRect(Handle, /*lpRect=*/nullptr, TRUE);
    Attached = true;
    LifeState = 1;
}

void TSkinControl::Detach() {
    // Drops the cached image and restores the colour and ParentBackground that AttachControl
    // changed.
    KeptImage.Clear();
    if (SetColor && Control) {
        SwitchParentBackground(false);
        Control->SetColor(SavedColor);
    }
}

bool TSkinControl::BeforeMessage(TMessage& M) {
    switch (M.Msg) {
        case WM_NCDESTROY:
            // The previous procedure handles WM_NCDESTROY first, then the skin goes inactive and
            // detaches. Returning false skips AfterMessage.
            CallPrevious(M);
            Active = false;
            LifeState = 6;
            Detach();
            return false;
        // Answered with 1 without reaching the previous procedure.
        case SKIN_QUERY: M.Result = 1; return false;
        default: return true;
    }
}

void TSkinControl::AfterMessage(TMessage& M) {
    switch (M.Msg) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
        case WM_SETTEXT:
        case CM_ENABLEDCHANGED: Redraw(); break;
        // Draws after native painting, taking wParam as the DC. A 0 makes PaintFrame use its own
        // window DC.
        case WM_PAINT: PaintFrame(reinterpret_cast<HDC>(M.WParam)); break;
        case SKIN_SWITCHCONTROL: Active = static_cast<int32_t>(M.WParam) > 0; break;
        default: break;
    }
}

void TSkinControl::SkinWndProc(TMessage& M) {
    // The switch message never reaches the previous procedure. A positive wParam activates the
    // skin and repaints it, while 0 or a negative value deactivates it.
    if (M.Msg == SKIN_SWITCHCONTROL) {
        Active = static_cast<int32_t>(M.WParam) > 0;
        if (Active) Redraw();
        return;
    }
    // An inactive skin passes every message on unchanged.
    if (!Active) {
        CallPrevious(M);
        return;
    }
    if (BeforeMessage(M)) {
        CallPrevious(M);
        AfterMessage(M);
    }
}

LRESULT TSkinControl::CallPrevious(TMessage& M) {
    // The class-library route is tried first. With neither procedure set, Result stays as it came
    // in.
    if (OldWindowProc) {
        OldWindowProc(M);
    } else if (OldWndProc) {
        M.Result = UnicodeWindow ? CallWindowProcW(OldWndProc, Handle, M.Msg, M.WParam, M.LParam)
                                 : CallWindowProcA(OldWndProc, Handle, M.Msg, M.WParam, M.LParam);
    }
    return M.Result;
}

void TSkinControl::PaintFrame(HDC Dc) {
    try {
        RECT W;
        if (!GetWindowRect(Handle, &W)) return;
        WindowRect = TRect(W);
        // Screen coordinates become a rect at the origin: a window at (100,50)-(180,70) is drawn
        // into (0,0,80,20).
        TRect R(0, 0, W.right - W.left, W.bottom - W.top);
        if (Dc) {
            Draw(Dc, R);
        } else {
            // A whole-window DC covers the non-client area too, and it is released when Own goes
            // out of scope.
            gdi::TWindowDC Own(Handle, gdi::TWindowDC::Whole);
            if (!Own.Get()) return;
            Draw(Own.Get(), R);
        }
    } catch (...) {
        // A failing skin must never break the window's painting.
    }
}

void TSkinControl::Draw(HDC, const TRect&) {}

// After a skin change the kept image is dropped, the face colour applied again and the control
// repainted.
void TSkinControl::SkinChanged() {
    KeptImage.Clear();
    if (SetColor && Control && SkinData) Control->SetColor(SkinData->ColButtonFace);
    Redraw();
}

void TSkinControl::Redraw() {
    // Graphic controls are invalidated through the library. Windows are invalidated and painted at
    // once by UpdateWindow.
    if (GraphicControl) {
        GraphicControl->Invalidate();
    } else if (Handle) {
        InvalidateRect(Handle, /*lpRect=*/nullptr, TRUE);
        UpdateWindow(Handle);
    }
}

void TSkinControl::SendMouseLeave() {
    if (Handle) SendMessageA(Handle, CM_MOUSELEAVE, 0, 0);
}

LONG_PTR TSkinControl::GetWindowLongAW(HWND Window, int Index) {
    return UnicodeWindow ? GetWindowLongW(Window, Index) : GetWindowLongA(Window, Index);
}

TColor TSkinControl::ParentColor(TColor Default) {
    // Default is returned when there is no parent or the parent's Color is not an integer
    // property.
    if (!Control || !Control->Parent()) return Default;
    const TPropInfo* P = GetPropInfo(Control->Parent(), "Color");
    if (!P || P->Kind != tkInteger) return Default;
    return static_cast<TColor>(GetOrdProp(*Control->Parent(), *P));
}

void TSkinControl::SwitchParentBackground(bool On) {
    // Skipped when the skin option xoParentBackGround is set or the control has no such property.
    // Turning it back on happens only if it was on before.
    if (!Control || (SkinData && SkinData->Options.Contains(xoParentBackGround))) return;
    if (!GetPropInfo(Control, "ParentBackground")) return;
    if (On) {
        ParentBackgroundWasOn = LowerCase(GetEnumPropName(Control, "ParentBackground")) == "true";
        if (ParentBackgroundWasOn) SetPropFromText(Control, "ParentBackground", "False");
    } else if (ParentBackgroundWasOn) {
        SetPropFromText(Control, "ParentBackground", "True");
    }
}

namespace {
// Reaches the control's own mouse-down handling, which the class library keeps
// for its descendants.
struct TMouseDownAccess : TControl {
    using TControl::MouseDown;
};
}  // namespace

void TSkinControl::ForwardMouseDown(const TMessage& M) {
    if (!Control) return;
    // The coordinates are read as signed 16-bit values so positions left of or above the control
    // stay negative: 0xFFFF gives -1.
    int X = static_cast<int16_t>(LOWORD(M.LParam));
    int Y = static_cast<int16_t>(HIWORD(M.LParam));
    if (Control->Width() > 32768 || Control->Height() > 32768) {
        // 16-bit coordinates cannot say where the press was.
        POINT P;
        GetCursorPos(&P);
        P = Control->ScreenToClient(P);
        X = P.x;
        Y = P.y;
    }
    // The member pointer is taken through the derived type, which makes the protected MouseDown
    // reachable on any TControl.
    void (TControl::*Down)(TMouseButton, TShiftState, int, int) = &TMouseDownAccess::MouseDown;
    (Control->*Down)(mbLeft, KeysToShiftState(M.WParam), X, Y);
}

// ---- Properties by name ----------------------------------------------------------
namespace {
TPersistent* Target(TObject* Obj, const std::string& Name, const TPropInfo*& P) {
    P = GetPropInfo(Obj, Name);
    // P is set even when the object is not a TPersistent and the result is null.
    return P ? dynamic_cast<TPersistent*>(Obj) : nullptr;
}
}  // namespace

int32_t GetIntegerPropValue(TObject* Obj, const std::string& Name) {
    const TPropInfo* P;
    TPersistent* O = Target(Obj, Name, P);
    // -1 is returned for a missing or non-integer property, the same as a real value of -1.
    if (!O || P->Kind != tkInteger) return -1;
    return static_cast<int32_t>(GetOrdProp(*O, *P));
}

std::string GetEnumPropName(TObject* Obj, const std::string& Name) {
    const TPropInfo* P;
    TPersistent* O = Target(Obj, Name, P);
    if (!O || P->Kind != tkEnumeration) return {};
    return GetEnumProp(*O, *P);
}

std::u16string GetStrPropWide(TObject* Obj, const std::string& Name) {
    const TPropInfo* P;
    TPersistent* O = Target(Obj, Name, P);
    if (!O) return {};
    // Wide and narrow string properties are both read, with narrow ones converted through the code
    // page. Other kinds give an empty string.
    if (P->Kind == tkWString) return GetWideStrProp(*O, *P);
    if (P->Kind == tkString) return StringToWideInCodePage(GetStrProp(*O, *P));
    return {};
}

TObject* GetObjectPropValue(TObject* Obj, const std::string& Name) {
    const TPropInfo* P;
    TPersistent* O = Target(Obj, Name, P);
    return O ? GetObjectProp(*O, *P) : nullptr;
}

void SetPropFromText(TObject* Obj, const std::string& Name, const std::string& Text) {
    const TPropInfo* P;
    TPersistent* O = Target(Obj, Name, P);
    if (O) SetPropFromText(*O, *P, Text);
}

// ---- Window helpers --------------------------------------------------------------
std::u16string GetWindowTextWide(HWND Window) {
    if (UnicodePlatform) {
        int N = GetWindowTextLengthW(Window);
        if (N <= 0) return {};
        // One extra character is allocated for the terminator, then the string is cut to the count
        // actually copied: N = 5 allocates 6 and keeps 5.
        std::u16string S(static_cast<size_t>(N) + 1, u'\0');
        int Got = GetWindowTextW(Window, reinterpret_cast<LPWSTR>(S.data()), N + 1);
        S.resize(static_cast<size_t>(std::max(Got, 0)));
        return S;
    }
    // Outside the Unicode platform the text goes through a fixed 1000-byte buffer, so longer text
    // is cut short.
    char Buf[1000] = {};
    SendMessageA(Window, WM_GETTEXT, sizeof Buf, reinterpret_cast<LPARAM>(Buf));
    return StringToWideInCodePage(Buf);
}

bool IsPopupWindow(HWND Window) {
    if (!IsWindow(Window)) return false;
    if (static_cast<DWORD>(GetWindowLongW(Window, GWL_STYLE)) & WS_POPUP) return true;
    // A window directly on the desktop is no child of another window.
    HWND Parent = GetAncestor(Window, GA_PARENT);
    // A window with no parent, or one whose parent is the desktop, counts as a popup.
    return !Parent || Parent == GetDesktopWindow();
}

void CopyBitmapInto(TBitmap& Source, TBitmap& Target) {
    // Format and size are copied before drawing so the target matches the source.
    Target.SetPixelFormat(Source.PixelFormat());
    Target.SetWidth(Source.Width());
    Target.SetHeight(Source.Height());
    Target.Canvas().Draw(0, 0, Source);
}
