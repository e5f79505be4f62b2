// Every change of what windows show, recorded on the GUI thread as it happens:
// a window's text (its title at creation, then each WM_SETTEXT that changed
// it), a status bar part's text and a progress bar's position, each read back
// from the window once its procedure has handled the message. A test of a
// sequence asserts on this record instead of reading the windows at moments
// of its choosing, which misses a change that comes and goes in between.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/commctl/commctrl.h"
#include "platform/system/process.h"
#include "platform/win/winuser.h"

class TWindowChangeLog {
public:
    enum class TWhat { Text, StatusPart, Position };
    struct TChange {
        TWhat What;
        HWND Window;
        std::string Class;  // the window's class name
        int Part;           // a status bar's part; 0 otherwise
        std::string Text;   // text or part text; the position in decimal
    };

    // Starts recording the calling thread's windows; only one log per thread.
    TWindowChangeLog() {
        Current() = this;
        Cbt = SetWindowsHookExA(WH_CBT, OnCbt, nullptr, GetCurrentThreadId());
        Ret = SetWindowsHookExA(WH_CALLWNDPROCRET, OnReturn, nullptr, GetCurrentThreadId());
    }
    ~TWindowChangeLog() {
        UnhookWindowsHookEx(Ret);
        UnhookWindowsHookEx(Cbt);
        Current() = nullptr;
    }
    TWindowChangeLog(const TWindowChangeLog&) = delete;
    TWindowChangeLog& operator=(const TWindowChangeLog&) = delete;

    // Both hooks are in place.
    bool Hooked() const { return Cbt && Ret; }

    // The texts windows of this class showed, in order.
    std::vector<std::string> Texts(const std::string& Class) const { return Of(TWhat::Text, Class, /*Part=*/0); }
    // The texts a part of the status bars of this class showed, in order.
    std::vector<std::string> PartTexts(const std::string& Class, int Part) const {
        return Of(TWhat::StatusPart, Class, Part);
    }
    // The positions progress bars of this class took, in order.
    std::vector<int> Positions(const std::string& Class) const {
        std::vector<int> Out;
        for (const std::string& T : Of(TWhat::Position, Class, /*Part=*/0)) Out.push_back(std::stoi(T));
        return Out;
    }

    std::vector<TChange> Changes;

private:
    static TWindowChangeLog*& Current() {
        static thread_local TWindowChangeLog* Log = nullptr;
        return Log;
    }

    std::vector<std::string> Of(TWhat What, const std::string& Class, int Part) const {
        std::vector<std::string> Out;
        for (const TChange& C : Changes)
            if (C.What == What && C.Class == Class && C.Part == Part) Out.push_back(C.Text);
        return Out;
    }

    // Kept only when it differs from what the same window (part) showed last;
    // a window's creation starts it afresh, as a handle may be used again.
    void Note(TWhat What, HWND Window, std::string Class, int Part, std::string Text, bool Created = false) {
        const std::pair<HWND, int> Key{Window, static_cast<int>(What) << 8 | Part};
        if (Created) Last.erase(Key);
        const auto It = Last.find(Key);
        if (It != Last.end() && It->second == Text) return;
        Last[Key] = Text;
        Changes.push_back({What, Window, std::move(Class), Part, std::move(Text)});
    }

    static std::string ClassOf(HWND Window) {
        char Name[256] = {};
        GetClassNameA(Window, Name, sizeof Name);
        return Name;
    }
    static std::string TextOf(HWND Window) {
        std::string Text(static_cast<size_t>(GetWindowTextLengthA(Window)) + 1, '\0');
        Text.resize(
            static_cast<size_t>(std::max(GetWindowTextA(Window, Text.data(), static_cast<int>(Text.size())), 0)));
        return Text;
    }
    static std::string PartTextOf(HWND Bar, int Part) {
        std::string Text(static_cast<size_t>(LOWORD(SendMessageA(Bar, SB_GETTEXTLENGTHA, Part, 0))) + 1, '\0');
        SendMessageA(Bar, SB_GETTEXTA, Part, reinterpret_cast<LPARAM>(Text.data()));
        Text.resize(Text.size() - 1);
        return Text;
    }
    // The class library's controls superclass the standard ones under their own names.
    static bool IsStatusBar(const std::string& Class) { return Class == "msctls_statusbar32" || Class == "TStatusBar"; }
    static bool IsProgressBar(const std::string& Class) {
        return Class == "msctls_progress32" || Class == "TProgressBar";
    }

    static LRESULT OnCbt(int Code, WPARAM W, LPARAM L) {
        TWindowChangeLog* Log = Current();
        if (Log && Code == HCBT_CREATEWND) {
            const CREATESTRUCTA* Cs = reinterpret_cast<CBT_CREATEWNDA*>(L)->lpcs;
            // A title may be a resource number rather than a text.
            const bool Titled = Cs->lpszName && reinterpret_cast<uintptr_t>(Cs->lpszName) > 0xFFFF;
            const bool Named = Cs->lpszClass && reinterpret_cast<uintptr_t>(Cs->lpszClass) > 0xFFFF;
            Log->Note(TWhat::Text, reinterpret_cast<HWND>(W), Named ? Cs->lpszClass : "",
                      /*Part=*/0, Titled ? Cs->lpszName : "", /*Created=*/true);
        }
        return Log ? CallNextHookEx(Log->Cbt, Code, W, L) : 0;
    }

    static LRESULT OnReturn(int Code, WPARAM W, LPARAM L) {
        TWindowChangeLog* Log = Current();
        if (!Log) return 0;
        const CWPRETSTRUCT* R = reinterpret_cast<CWPRETSTRUCT*>(L);
        if (Code == HC_ACTION && IsWindow(R->hwnd)) {
            if (R->message == WM_SETTEXT) {
                Log->Note(TWhat::Text, R->hwnd, ClassOf(R->hwnd), /*Part=*/0, TextOf(R->hwnd));
            } else if (R->message >= WM_USER && R->message <= SB_SETTEXTW) {
                // The controls' messages share numbers (SB_SETTEXTA is PBM_SETRANGE): the class tells them apart.
                const std::string Class = ClassOf(R->hwnd);
                const UINT M = R->message;
                if (IsStatusBar(Class) && (M == SB_SETTEXTA || M == SB_SETTEXTW)) {
                    const int Part = static_cast<int>(R->wParam & 0xFF);
                    Log->Note(TWhat::StatusPart, R->hwnd, Class, Part, PartTextOf(R->hwnd, Part));
                } else if (IsProgressBar(Class) && (M == PBM_SETPOS || M == PBM_DELTAPOS || M == PBM_STEPIT)) {
                    Log->Note(TWhat::Position, R->hwnd, Class, /*Part=*/0,
                              std::to_string(SendMessageW(R->hwnd, PBM_GETPOS, 0, 0)));
                }
            }
        }
        return CallNextHookEx(Log->Ret, Code, W, L);
    }

    HHOOK Cbt = nullptr, Ret = nullptr;
    std::map<std::pair<HWND, int>, std::string> Last;
};
