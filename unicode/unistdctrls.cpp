/*
 * Gives the class library's label, button and image controls wide (UTF-16) captions and hints, and
 * adds wide text measuring on a canvas and wide text on the clipboard. Each control's
 * StaticClassInfo registers wide property filers built from the Hint and Caption templates. Those
 * filers read and write through the wide control text and hint functions. ActionChange, WndProc
 * and DoDrawText use the wide text for actions, dialog hot keys, hints and label painting, and
 * hand everything else to the base class.
 */
#include "unicode/unistdctrls.h"

#include "platform/classlib/clipboard.h"

#include <cstring>

#include "unicode/uniactnlist.h"
#include "unicode/unimenus.h"
#include "unicode/widepropertyfilers.h"
#include "platform/rtl/scope.h"

// The canvas font is selected into the device context only for the measurement, and the previous
// object is put back afterwards, so the canvas's context is left as it was.
SIZE WideTextExtent(TCanvas& Canvas, const WideString& Text) {
    SIZE S{0, 0};
    HDC DC = Canvas.Handle();
    // A canvas without a device (a form's outside painting) measures on the screen's.
    HDC Screen = DC ? nullptr : GetDC(nullptr);
    if (!DC) DC = Screen;
    HGDIOBJ Old = SelectObject(DC, Canvas.Font().Handle());
    GetTextExtentPoint32W(DC, Text.c_str(), static_cast<int>(Text.size()), &S);
    SelectObject(DC, Old);
    if (Screen) ReleaseDC(/*hWnd=*/nullptr, Screen);
    return S;
}

int WideTextWidth(TCanvas& Canvas, const WideString& Text) { return WideTextExtent(Canvas, Text).cx; }
int WideTextHeight(TCanvas& Canvas, const WideString& Text) { return WideTextExtent(Canvas, Text).cy; }

namespace {

// Casts away const so the filer getters, which receive a const object, can call the text functions
// that take a non-const control.
template <class T>
T& Obj(const TPersistent& O) {
    return const_cast<T&>(static_cast<const T&>(O));
}

// Describes a string property named Hint whose reader, writer and stored test go through the wide
// hint functions for control type T; CaptionProperty does the same for the caption.
template <class T>
TWideProperty HintProperty() {
    return {"Hint", TWidePropertyKind::String, [](const TPersistent& O) { return GetWideControlHint(&Obj<T>(O)); },
            [](TPersistent& O, const WideString& S) { SetWideControlHint(&Obj<T>(O), S); },
            [](const TPersistent& O) { return ControlHintStored(&Obj<T>(O)); }};
}

template <class T>
TWideProperty CaptionProperty() {
    return {"Caption", TWidePropertyKind::String, [](const TPersistent& O) { return GetWideControlText(&Obj<T>(O)); },
            [](TPersistent& O, const WideString& S) { SetWideControlText(&Obj<T>(O), S); },
            [](const TPersistent& O) { return ControlCaptionStored(&Obj<T>(O)); }};
}

}  // namespace

// ---- Labels -----------------------------------------------------------------------
TClassInfo& TUniCustomLabel::StaticClassInfo() {
    // Built once, on the first call; no create function is given, and the only filer added is the
    // wide Hint.
    static TClassInfo CI("TUniCustomLabel", &TCustomLabel::StaticClassInfo(), /*Create=*/nullptr,
                         [](TClassInfo& C) { DefineWidePropertyFilers(C, {HintProperty<TUniCustomLabel>()}); });
    return CI;
}

TClassInfo& TUniLabel::StaticClassInfo() {
    static TClassInfo CI("TUniLabel", &TUniCustomLabel::StaticClassInfo(), CreateComponentOf<TUniLabel>,
                         [](TClassInfo& C) { DefineWidePropertyFilers(C, {CaptionProperty<TUniLabel>()}); });
    return CI;
}

// The first link takes the Unicode action's wide texts; later changes reach the
// control through its UTF-8 caption, which the wide one follows.
void TUniCustomLabel::ActionChange(TBasicAction* Sender, bool CheckDefaults) {
    if (!FActionLink.Valid) ApplyActionWideTexts(this, Sender, CheckDefaults);
    TCustomLabel::ActionChange(Sender, CheckDefaults);
}

void TUniCustomLabel::WndProc(TMessage& M) {
    if (M.Msg == CM_DIALOGCHAR) {
        // The message is consumed here whether or not the key matched; a result of 1 tells the
        // sender the hot key was handled.
        if (FocusControl && Enabled() && ShowAccelChar && IsWideAccelChar(static_cast<WORD>(M.WParam), GetLabelText()) &&
            FocusControl->CanFocus()) {
            FocusControl->SetFocus();
            M.Result = 1;
        }
        return;
    }
    if (M.Msg == CM_HINTSHOW) PrepareWideHint(M);
    TCustomLabel::WndProc(M);
}

void TUniCustomLabel::DoDrawText(HDC DC, RECT& R, UINT Flags) {
    if (!IsUnicodePlatform) {
        TCustomLabel::DoDrawText(DC, R, Flags);
        return;
    }
    WideString Text = GetLabelText();
    // When measuring, an empty text or a lone ampersand, which draws nothing while accelerators
    // are shown, gets a space appended so the measured rectangle is not empty.
    if ((Flags & DT_CALCRECT) && (Text.empty() || (ShowAccelChar && Text == u"&"))) Text += u' ';
    if (!ShowAccelChar) Flags |= DT_NOPREFIX;
    Flags |= WideReadingOrderFlags(this);
    const int N = static_cast<int>(Text.size());
    if (Flags & DT_CALCRECT) {
        DrawTextWide(DC, Text.c_str(), N, &R, Flags);
        return;
    }
    // A disabled label is drawn twice: first in the highlight colour one pixel right and down,
    // then in the shadow colour at its own place by the shared call below.
    if (!Enabled()) {
        OffsetRect(&R, 1, 1);
        SetTextColor(DC, ColorToCOLORREF(clBtnHighlight));
        DrawTextWide(DC, Text.c_str(), N, &R, Flags);
        OffsetRect(&R, -1, -1);
        SetTextColor(DC, ColorToCOLORREF(clBtnShadow));
    } else {
        SetTextColor(DC, ColorToCOLORREF(Font().Color()));
    }
    DrawTextWide(DC, Text.c_str(), N, &R, Flags);
}

// ---- Buttons ----------------------------------------------------------------------
TClassInfo& TUniButton::StaticClassInfo() {
    static TClassInfo CI("TUniButton", &TButton::StaticClassInfo(), CreateComponentOf<TUniButton>, [](TClassInfo& C) {
        DefineWidePropertyFilers(C, {CaptionProperty<TUniButton>(), HintProperty<TUniButton>()});
    });
    return CI;
}

void TUniButton::ActionChange(TBasicAction* Sender, bool CheckDefaults) {
    if (!FActionLink.Valid) ApplyActionWideTexts(this, Sender, CheckDefaults);
    TButton::ActionChange(Sender, CheckDefaults);
}

void TUniButton::WndProc(TMessage& M) {
    // Unlike the label, a key that is not the caption's hot key, or a button that cannot take
    // focus, goes on to the base handling.
    if (M.Msg == CM_DIALOGCHAR && IsWideAccelChar(static_cast<WORD>(M.WParam), Caption()) && CanFocus()) {
        Click();
        M.Result = 1;
        return;
    }
    TButton::WndProc(M);
}

void TUniButton::CreateWnd() {
    if (!IsUnicodePlatform) {
        TButton::CreateWnd();
        return;
    }
    TCreateParams P;
    CreateParams(P);
    CreateUnicodeWindow(this, P, "BUTTON");
    CreateWindowHandle(P);
}

// ---- Images -----------------------------------------------------------------------
TUniImage::TUniImage(TComponent* AOwner) : TImage(AOwner) {
    auto Picture = std::make_unique<TUniPicture>();
    // The base picture's change handler is copied before FPicture is replaced, so picture changes
    // keep reaching the image.
    Picture->OnChange = FPicture->OnChange;
    FPicture = std::move(Picture);
}

void TUniImage::ActionChange(TBasicAction* Sender, bool CheckDefaults) {
    if (!FActionLink.Valid) ApplyActionWideTexts(this, Sender, CheckDefaults);
    TImage::ActionChange(Sender, CheckDefaults);
}

TClassInfo& TUniImage::StaticClassInfo() {
    static TClassInfo CI("TUniImage", &TImage::StaticClassInfo(), CreateComponentOf<TUniImage>,
                         [](TClassInfo& C) { DefineWidePropertyFilers(C, {HintProperty<TUniImage>()}); });
    return CI;
}

// ---- Clipboard --------------------------------------------------------------------
namespace {
// Allocates a global block of Size bytes and copies Data into it; a failed allocation returns null
// and copies nothing.
HGLOBAL BlockOf(const void* Data, std::size_t Size) {
    HGLOBAL H = WinGlobalAlloc(Size);
    if (H) std::memcpy(WinGlobalLock(H), Data, Size);
    return H;
}
}  // namespace

bool TUniClipboard::SetAsWideText(const WideString& Text) {
    // One opening of the library's clipboard holds both forms.
    TClipboard& C = Clipboard();
    C.Open();  // a clipboard another thread holds raises the library's error
    bool Ok = false;
    {
        // Closes the clipboard on leaving this block, also when SetAsText or a later step raises.
        rtl::TScopeExit CloseAtExit([&] { C.Close(); });
        C.SetAsText(WideToUtf8(Text));
        // The wide block includes the terminating NUL unit: "ab" takes 2 * 2 + 2 = 6 bytes.
        HGLOBAL W = BlockOf(Text.c_str(), 2 * Text.size() + 2);
        if (W) {
            C.SetAsHandle(CF_UNICODETEXT, W);
            // Success is reported only when the clipboard hands back the same block for
            // CF_UNICODETEXT.
            Ok = C.GetAsHandle(CF_UNICODETEXT) == W;
        }
    }
    return Ok;
}

WideString TUniClipboard::AsWideText() {
    // Uses the Win32 clipboard directly; when it cannot be opened, the result is empty.
    if (!OpenClipboard(nullptr)) return {};
    WideString Out;
    if (HANDLE W = GetClipboardData(CF_UNICODETEXT)) {
        const auto* P = static_cast<const char16_t*>(WinGlobalLock(W));
        // N counts 16-bit units in the block; copying stops at the first NUL or at the block's
        // end, whichever comes first.
        const std::size_t N = WinGlobalSize(W) / 2;
        for (std::size_t I = 0; I < N && P[I]; ++I) Out += P[I];
    } else if (HANDLE A = GetClipboardData(CF_TEXT)) {
        const auto* P = static_cast<const char*>(WinGlobalLock(A));
        // strnlen keeps the read within the block's size even when the block holds no NUL.
        Out = Utf8ToWide(std::string(P, strnlen(P, WinGlobalSize(A))));
    }
    CloseClipboard();
    return Out;
}

TUniClipboard& GetUniClipboard() {
    // One shared instance, created on the first call.
    static TUniClipboard Clipboard;
    return Clipboard;
}
