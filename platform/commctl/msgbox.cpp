// MessageBoxA/W and the test hooks for modal windows.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/commctl/cc_internal.h"
#include "platform/commctl/testhooks.h"
#include "platform/system/process.h"
#include "platform/win/winscreen.h"

namespace cc {
namespace {

std::mutex& HookMx() {
    static std::mutex m;
    return m;
}
std::deque<int>& Answers() {
    static std::deque<int> a;
    return a;
}
std::vector<TMessageBoxRecord>& Log() {
    static std::vector<TMessageBoxRecord> l;
    return l;
}
TModalWindowHook& Hook() {
    static TModalWindowHook h;
    return h;
}

struct TButtonDef {
    int Id;
    const char16_t* Caption;
};

std::vector<TButtonDef> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
    case MB_CANCELTRYCONTINUE: return {{IDCANCEL, u"Cancel"}, {IDTRYAGAIN, u"&Try Again"}, {IDCONTINUE, u"&Continue"}};
    default: return {{IDOK, u"OK"}};
    }
}

int DefaultAnswer(UINT type) {
    auto b = ButtonsOf(type);
    std::size_t i = (type & MB_DEFMASK) >> 8;
    return b[std::min(i, b.size() - 1)].Id;
}

// Escape and the close box answer Cancel where there is one, OK for a lone OK.
int CancelAnswer(UINT type) {
    for (auto& b : ButtonsOf(type))
        if (b.Id == IDCANCEL) return IDCANCEL;
    return (type & MB_TYPEMASK) == MB_OK ? IDOK : 0;
}

constexpr int kIconId = 20, kTextId = 0xFFFF;
constexpr DWORD kBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, kBoxExStyle = WS_EX_DLGMODALFRAME;
// The text's lines as measured and drawn: a line wider than the box's room
// (a long file name) loses its middle.
constexpr UINT kTextFormat = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS | DT_PATH_ELLIPSIS;
constexpr int kMargin = 12, kButtonW = 75, kButtonH = 23, kButtonGap = 6;

// Where a box's text and buttons go, and its client size.
struct TBoxLayout {
    RECT Text{};  // the text's size
    int TextX = 0, ContentH = 0, ButtonsW = 0, Width = 0, Height = 0;
};

// The box within Area in width, with a frame FrameW pixels wide in all.
TBoxLayout LayoutBox(const std::u16string& text, UINT type, const RECT& area, int frameW) {
    TBoxLayout b;
    const int iconSize = (type & MB_ICONMASK) ? 32 : 0;
    const int buttons = static_cast<int>(ButtonsOf(type).size());
    b.TextX = kMargin + (iconSize ? iconSize + kMargin : 0);
    const int room = (area.right - area.left) - frameW - b.TextX - kMargin;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, DefaultFont());
    const auto Measure = [&](int width, UINT format) {
        b.Text = RECT{0, 0, width, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &b.Text, DT_CALCRECT | format);
    };
    const int lines = std::max(1, std::min(420, room));
    Measure(lines, kTextFormat & ~static_cast<UINT>(DT_PATH_ELLIPSIS));
    // A word wider than the lines (a long name) widens the box up to its
    // room, where the lines are measured again as they are drawn: cut.
    if (b.Text.right > lines) Measure(std::min(static_cast<int>(b.Text.right), std::max(lines, room)), kTextFormat);
    DeleteDC(dc);
    b.ContentH = std::max<int>(b.Text.bottom, iconSize);
    b.ButtonsW = buttons * kButtonW + (buttons - 1) * kButtonGap;
    b.Width = std::max({b.TextX + static_cast<int>(b.Text.right) + kMargin, b.ButtonsW + 2 * kMargin, 160});
    b.Height = kMargin + b.ContentH + kMargin + kButtonH + kMargin;
    return b;
}

// The box for Owner, centred on it: within the work area of Owner's monitor.
TBoxLayout LayoutBox(const std::u16string& text, UINT type, HWND owner) {
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, kBoxStyle, FALSE, kBoxExStyle);
    return LayoutBox(text, type, WorkAreaOf(owner), frame.right - frame.left);
}

// What a box shown needs to lay itself out again.
struct TBoxState {
    std::u16string Text, Caption;
    UINT Type = 0;
    int Width = 0, Height = 0;  // the client size its text and buttons are placed in
    bool Placing = false;
};

TBoxState* BoxState(HWND h) { return static_cast<TBoxState*>(GetPropW(h, u"TessaroMbBox")); }

// The text, icon and buttons where Layout puts them.
void PlaceBox(HWND dlg, const TBoxLayout& layout, UINT type) {
    const RECT& tr = layout.Text;
    MoveWindow(GetDlgItem(dlg, kTextId), layout.TextX, kMargin + (layout.ContentH - tr.bottom) / 2, tr.right + 2,
               tr.bottom, TRUE);
    const int by = layout.Height - kMargin - kButtonH;
    int bx = (layout.Width - layout.ButtonsW) / 2;
    for (const TButtonDef& b : ButtonsOf(type)) {
        MoveWindow(GetDlgItem(dlg, b.Id), bx, by, kButtonW, kButtonH, TRUE);
        bx += kButtonW + kButtonGap;
    }
}

// The box keeps the room its text and buttons were placed in. A frame grown
// after the box was made (a skin's), or a size the window manager gave the
// window back from before that frame, leaves less room inside than the
// window had: the buttons, at the bottom, would be cut off. The window grows
// back around that room. A frame wider than the platform's may also push the
// box past its monitor's work area: the box then takes less room for its text.
void KeepBoxWhole(HWND dlg) {
    TBoxState* state = BoxState(dlg);
    if (!state || state->Placing) return;
    RECT window{}, client{};
    GetWindowRect(dlg, &window);
    GetClientRect(dlg, &client);
    const RECT area = WorkAreaOf(dlg);
    const int frameW = (window.right - window.left) - client.right,
              frameH = (window.bottom - window.top) - client.bottom;
    state->Placing = true;
    if (window.right - window.left > area.right - area.left) {
        const TBoxLayout layout = LayoutBox(state->Text, state->Type, area, frameW);
        SetWindowPos(dlg, /*hWndInsertAfter=*/nullptr, 0, 0, layout.Width + frameW, layout.Height + frameH,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        PlaceBox(dlg, layout, state->Type);
        state->Width = layout.Width;
        state->Height = layout.Height;
        KeepWindowInWorkArea(dlg);
    } else if (client.right < state->Width || client.bottom < state->Height) {
        SetWindowPos(dlg, /*hWndInsertAfter=*/nullptr, 0, 0, std::max<int>(client.right, state->Width) + frameW,
                     std::max<int>(client.bottom, state->Height) + frameH, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        KeepWindowInWorkArea(dlg);
    }
    state->Placing = false;
}

void DrawBoxText(const DRAWITEMSTRUCT& Item) {
    RECT R = Item.rcItem;
    FillRect(Item.hDC, &R, CtlColor(Item.hwndItem, Item.hDC, WM_CTLCOLORSTATIC));
    SetBkMode(Item.hDC, TRANSPARENT);
    const int Length = GetWindowTextLengthW(Item.hwndItem);
    std::u16string Text(static_cast<size_t>(Length) + 1, u'\0');
    Text.resize(static_cast<size_t>(GetWindowTextW(Item.hwndItem, Text.data(), Length + 1)));
    DrawTextW(Item.hDC, Text.c_str(), static_cast<int>(Text.size()), &R, kTextFormat);
}

// Ctrl+C puts the box on the clipboard as the system's boxes do: caption,
// text (whole, names uncut) and buttons between dividers.
bool CopyBox(HWND dlg) {
    const TBoxState* state = BoxState(dlg);
    if (!state) return false;
    const std::u16string Divider = u"---------------------------\r\n";
    std::u16string Buttons;
    for (const TButtonDef& b : ButtonsOf(state->Type))
        for (const char16_t* c = b.Caption;; ++c) {
            if (!*c) {
                Buttons += u"   ";
                break;
            }
            if (*c != u'&') Buttons += *c;
        }
    const std::u16string Text =
        Divider + state->Caption + u"\r\n" + Divider + state->Text + u"\r\n" + Divider + Buttons + u"\r\n" + Divider;
    if (!OpenClipboard(dlg)) return false;
    bool copied = false;
    if (EmptyClipboard()) {
        const size_t bytes = (Text.size() + 1) * sizeof(char16_t);
        if (HGLOBAL mem = WinGlobalAlloc(bytes)) {
            std::memcpy(WinGlobalLock(mem), Text.c_str(), bytes);
            copied = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
            if (!copied) WinGlobalFree(mem);
        }
    }
    return CloseClipboard() && copied;
}

// Ctrl+C pressed anywhere in the box that is up.
thread_local HWND tShownBox = nullptr;
LRESULT CALLBACK BoxKeyFilter(int code, WPARAM wp, LPARAM lp) {
    const auto* msg = reinterpret_cast<const MSG*>(lp);
    if (code == MSGF_MESSAGEBOX && msg && msg->message == WM_KEYDOWN && msg->wParam == 'C' &&
        GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0 && GetKeyState(VK_SHIFT) >= 0 && tShownBox &&
        (msg->hwnd == tShownBox || IsChild(tShownBox, msg->hwnd))) {
        if (!CopyBox(tShownBox)) MessageBeep(MB_ICONERROR);
        return 1;
    }
    return CallNextHookEx(/*hhk=*/nullptr, code, wp, lp);
}

INT_PTR CALLBACK MsgBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
        case WM_DRAWITEM: {
            const auto* Item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            if (Item->CtlID != kTextId) return FALSE;
            DrawBoxText(*Item);
            return TRUE;
        }
        case WM_WINDOWPOSCHANGED: KeepBoxWhole(h); return FALSE;
        case WM_COMMAND: {
            int id = LOWORD(wp);
            UINT type = static_cast<UINT>(reinterpret_cast<uintptr_t>(GetPropW(h, u"TessaroMbType")));
            if (id == IDCANCEL) {
                int c = CancelAnswer(type);
                if (!c) return TRUE;  // Yes/No has no way out but its buttons
                EndDialog(h, c);
                return TRUE;
            }
            if (GetDlgItem(h, id)) EndDialog(h, id);
            return TRUE;
        }
        case WM_NCDESTROY:
            RemovePropW(h, u"TessaroMbType");
            RemovePropW(h, u"TessaroMbBox");
            return FALSE;
        default: return FALSE;
    }
}

int ShowBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    auto buttons = ButtonsOf(type);
    UINT icon = type & MB_ICONMASK;
    const TBoxLayout layout = LayoutBox(text, type, owner);
    TBoxState state{text, caption.empty() ? u"Error" : caption, type, layout.Width, layout.Height};
    HWND dlg = CreateDialogWindow(kBoxStyle, kBoxExStyle | ((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0), state.Caption,
                                  layout.Width, layout.Height, owner, MsgBoxProc);
    if (!dlg) return 0;
    SetPropW(dlg, u"TessaroMbType", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(type)));
    SetPropW(dlg, u"TessaroMbBox", &state);
    HFONT font = DefaultFont();
    if (icon) {
        static const LPCSTR ids[] = {nullptr, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK};
        HWND ic = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_ICON, kMargin, kMargin, 32, 32, dlg,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(kIconId)), /*hInstance=*/nullptr,
                                  /*lpParam=*/nullptr);
        SendMessageW(ic, STM_SETICON,
                     reinterpret_cast<WPARAM>(LoadIconA(/*hInstance=*/nullptr, ids[std::min<UINT>(icon >> 4, 4)])), 0);
    }
    // Drawn by the box, as measured; the window keeps the whole text.
    HWND st = CreateWindowExW(0, u"Static", text.c_str(), WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOPREFIX, 0, 0, 1,
                              1, dlg, reinterpret_cast<HMENU>(static_cast<intptr_t>(kTextId)), /*hInstance=*/nullptr,
                              /*lpParam=*/nullptr);
    SendMessageW(st, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    int def = DefaultAnswer(type);
    HWND defBtn = nullptr;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        DWORD bs = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (buttons[i].Id == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (i == 0 ? WS_GROUP : 0);
        HWND b = CreateWindowExW(0, u"Button", buttons[i].Caption, bs, 0, 0, kButtonW, kButtonH, dlg,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(buttons[i].Id)), /*hInstance=*/nullptr,
                                 /*lpParam=*/nullptr);
        SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (buttons[i].Id == def) defBtn = b;
    }
    PlaceBox(dlg, layout, type);
    SendMessageW(dlg, DM_SETDEFID, static_cast<WPARAM>(def), 0);
    if (defBtn) SetFocus(defBtn);
    HWND outer = tShownBox;
    tShownBox = dlg;
    HHOOK keys = SetWindowsHookExW(WH_MSGFILTER, BoxKeyFilter, /*hmod=*/nullptr, GetCurrentThreadId());
    INT_PTR r = RunModalDialog(dlg, owner, MSGF_MESSAGEBOX);
    if (keys) UnhookWindowsHookEx(keys);
    tShownBox = outer;
    return static_cast<int>(r);
}

int MessageBoxImpl(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    CommctlStartup();
    TMessageBoxRecord rec{Utf16ToUtf8(text), Utf16ToUtf8(caption), type, 0};
    bool hooked;
    {
        std::lock_guard<std::mutex> lk(HookMx());
        if (!Answers().empty()) {
            rec.Answer = Answers().front();
            Answers().pop_front();
            Log().push_back(rec);
            return rec.Answer;
        }
        hooked = static_cast<bool>(Hook());
    }
    if (!hooked && WinHeadlessScreen()) {
        // Nobody can answer on the headless screen: never wait.
        rec.Answer = DefaultAnswer(type);
        std::fprintf(stderr, "message box answered with its default button: %s\n", rec.Text.c_str());
    } else {
        rec.Answer = ShowBox(owner, text, caption, type);
    }
    std::lock_guard<std::mutex> lk(HookMx());
    Log().push_back(rec);
    return rec.Answer;
}

}  // namespace

void FireModalHook(HWND top) {
    TModalWindowHook h;
    {
        std::lock_guard<std::mutex> lk(HookMx());
        h = Hook();
    }
    if (h) h(top);
}

}  // namespace cc

using namespace cc;

SIZE MessageBoxClientSizeW(HWND owner, LPCWSTR text, UINT type) {
    CommctlStartup();
    const TBoxLayout b = LayoutBox(WideOfW(text), type, owner);
    return SIZE{b.Width, b.Height};
}
SIZE MessageBoxClientSizeA(HWND owner, LPCSTR text, UINT type) {
    return MessageBoxClientSizeW(owner, WideOf(text).c_str(), type);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return MessageBoxImpl(owner, WideOfW(text), caption ? WideOfW(caption) : std::u16string(u"Error"), type);
}
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return MessageBoxImpl(owner, WideOf(text), caption ? WideOf(caption) : std::u16string(u"Error"), type);
}

void TestHookQueueMessageBoxAnswer(int answer) {
    std::lock_guard<std::mutex> lk(HookMx());
    Answers().push_back(answer);
}
void TestHookClearMessageBoxAnswers() {
    std::lock_guard<std::mutex> lk(HookMx());
    Answers().clear();
}
int TestHookPendingMessageBoxAnswers() {
    std::lock_guard<std::mutex> lk(HookMx());
    return static_cast<int>(Answers().size());
}
std::vector<TMessageBoxRecord> TestHookMessageBoxLog() {
    std::lock_guard<std::mutex> lk(HookMx());
    return Log();
}
void TestHookClearMessageBoxLog() {
    std::lock_guard<std::mutex> lk(HookMx());
    Log().clear();
}
void TestHookSetModalWindowHook(TModalWindowHook hook) {
    std::lock_guard<std::mutex> lk(HookMx());
    Hook() = std::move(hook);
}
