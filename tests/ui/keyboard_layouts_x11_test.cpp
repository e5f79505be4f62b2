// Typing on other languages' keyboards, on a real X server (an Xvfb of the
// test's own): each row sets its layout with setxkbmap and presses that
// keyboard's keys at their places (the key codes it sends, through XTEST),
// into the disc label box and the Open dialog's File name box: AltGr letters,
// other scripts, dead keys and Compose (the locale's table and the user's own
// Compose file), through the X input method, with the program started as main
// starts it; Alt let go with Shift held, and a layout switch pressed with Alt
// held (Alt+Shift, Alt+Ctrl, Alt+Caps), open no menu. With the Russian layout
// Ctrl+O and a dialog's Alt mnemonic work by the keys' places. A key held past
// the keyboard's repeat delay clicks once, a held Enter opens the Settings
// form once and leaves it up, a key held through Ctrl's release is let go as
// it was pressed, and a key held from another program types no repeats. In a
// Turkish locale Alt and the key of I take the control whose caption marks
// "i". Input method servers are stopped and let go (also within a Compose or
// dead-key sequence), and one slow to open is opened within bounds and given
// up on. Chords a tool types (the modifier let go at once after the letter)
// keep their modifier, and keys typed at once after Ctrl+O reach its dialog
// in order, with Xlib's own method, uim and IBus, which also runs with a
// keyboard engine set in its own bus. Through no server, uim's and IBus's
// bridge alike, a modal window of the program opened and closed (Settings,
// About, the Open dialog, a box) gives the focus back to where it was:
// typing goes on in the disc label box; keys typed at once after the key
// that closes one (a dead key among them) go on there too; and F2 with
// Escape at once opens and closes Settings, also with every processor busy.
// Releases IBus's engine keeps (its Ctrl+Shift+U) are let go, and hold
// neither the keys after them nor the focus; a key IBus's bridge answered
// for, held as the keyboard comes back, types. Without an input method,
// a keysym of a byte's escape types U+FFFD.
// A missing Xvfb, xdotool or setxkbmap fails, naming its package.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "controls/skinned/sc_check_box.h"
#include "platform/commctl/commctrl.h"
#include "platform/commctl/commdlg.h"
#include "platform/commctl/testhooks.h"
#include "platform/rtl/utf_conversion.h"
#include "platform/system/locale_init.h"
#include "platform/system/toolhelp.h"
#include "skin/skin_manager.h"
#include "skin/skin_menubar.h"
#include "skin/skin_window.h"
#include "tests/character_type_locale.h"
#include "tests/require_tool.h"
#include "tests/ui/timed_steps.h"
#include "tests/ui/x11_keymap.h"
#include "tests/ui/x11_program.h"
#include "tests/ui/x11_slow_im_server.h"
#include "ui/about_wnd.h"
#include "ui/settings_wnd.h"

namespace {

using xvfbtest::DialogItemText;
using xvfbtest::PumpUntil;
using xvfbtest::TKeyStroke;
using xvfbtest::TOnKeyDown;
using xvfbtest::TTypistOnItsOwn;
using xvfbtest::TXdotoolOnItsOwn;
using xvfbtest::XFocusOn;

// Keys pressed together, by their places: the ones before the last are held
// while the last is pressed and let go.
using TChord = std::vector<std::string>;

// What typing into the disc label box gives when the keys opened a menu.
const std::string kMenuOpened = "<a menu opened>";

struct TLayout {
    const char* Layout;
    const char* Variant;
    const char* Option;
};

struct TLayoutRow {
    const char* Name;
    TLayout Keyboard;
    std::vector<TChord> Keys;
    const char* Typed;  // UTF-8
};

// The place of a character's key on the US keyboard: lower case letters,
// digits, '-', '.' and '/'; "" for another.
std::string UsPlaceOf(char C) {
    static const struct {
        const char* Row;
        const char* Keys;
    } Rows[] = {{"AE", "1234567890-"}, {"AD", "qwertyuiop"}, {"AC", "asdfghjkl"}, {"AB", "zxcvbnm,./"}};
    for (const auto& R : Rows)
        if (const char* At = std::strchr(R.Keys, C); At && C) {
            const auto Column = At - R.Keys + 1;
            return R.Row + std::string(Column < 10 ? "0" : "") + std::to_string(Column);
        }
    return "";
}

// Space's key messages the thread takes: presses, those of them with bit 30
// set (the key was down already: the keyboard's repeat), and releases.
struct TSpaceMessages {
    int Downs = 0, Repeats = 0, Ups = 0;
};
TSpaceMessages SpaceSeen;

LRESULT CALLBACK CountSpace(int Code, WPARAM Removed, LPARAM L) {
    const auto* M = reinterpret_cast<const MSG*>(L);
    if (Code == HC_ACTION && (Removed & PM_REMOVE) && M->wParam == VK_SPACE) {
        if (M->message == WM_KEYDOWN) {
            ++SpaceSeen.Downs;
            if (static_cast<DWORD>(M->lParam) & (1u << 30)) ++SpaceSeen.Repeats;
        } else if (M->message == WM_KEYUP) {
            ++SpaceSeen.Ups;
        }
    }
    return CallNextHookEx(/*hhk=*/nullptr, Code, Removed, L);
}

class KeyboardLayouts : public xvfbtest::TTypingOnX11 {
protected:
    KeyboardLayouts() : TTypingOnX11("tessaro_layouts_x11") {}
    void PrepareAppFolder() override {
        REQUIRE_PROGRAM("setxkbmap", "x11-xkb-utils");
        // The program's own input method (Xlib's), whatever the desktop the
        // test runs from uses, with the locale's Compose table and a user's
        // own file in a home of the test's.
        unsetenv("XMODIFIERS");
        unsetenv("XCOMPOSEFILE");
        // A user's locale, which an input method server serves (locales-all
        // has it), taken by the program once per process.
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", "en_US.UTF-8", 1);
        if (const char* Home = std::getenv("HOME")) OldHome = Home;
        setenv("HOME", Root.c_str(), 1);
        std::ofstream(Root + ".XCompose") << "include \"%L\"\n<Multi_key> <minus> <greater> : \"\u2192\"\n";
    }
    void TearDown() override {
        TTypingOnX11::TearDown();
        if (OldHome.empty())
            unsetenv("HOME");
        else
            setenv("HOME", OldHome.c_str(), 1);
    }
    static bool SetKeyboard(const TLayout& K) {
        std::string Command = std::string("setxkbmap -layout ") + K.Layout + " -variant '" + K.Variant + "' -option ''";
        if (*K.Option) Command += std::string(" -option ") + K.Option;
        return std::system(Command.c_str()) == 0;
    }
    // The strokes that press the chords, then End, whose key-down tells that
    // everything typed before it has been handled. Empty when a place has no
    // key.
    static std::vector<TKeyStroke> Strokes(const std::vector<TChord>& Keys) {
        std::vector<std::string> Places;
        for (const TChord& C : Keys) Places.insert(Places.end(), C.begin(), C.end());
        Places.push_back("END");
        const std::vector<int> Codes = xvfbtest::KeyCodesAt(Places);
        if (Codes.size() != Places.size()) return {};
        std::vector<TKeyStroke> Out;
        std::size_t I = 0;
        for (const TChord& C : Keys) {
            for (std::size_t K = 0; K < C.size(); ++K) Out.push_back({Codes[I + K], true});
            for (std::size_t K = C.size(); K-- > 0;) Out.push_back({Codes[I + K], false});
            I += C.size();
        }
        Out.insert(Out.end(), {{Codes[I], true}, {Codes[I], false}});
        return Out;
    }
    static std::unique_ptr<TTypistOnItsOwn> Type(const std::vector<TKeyStroke>& Keys,
                                                 std::chrono::milliseconds Gap = std::chrono::milliseconds(12)) {
        return std::make_unique<TTypistOnItsOwn>([Keys, Gap] { return xvfbtest::SendKeyStrokes(Keys, Gap) ? 0 : 1; });
    }
    // Types into the disc label box; what it holds then.
    std::string TypeIntoDiscLabel(const std::vector<TKeyStroke>& Args) {
        return TypeIntoDiscLabel([Args] { return xvfbtest::SendKeyStrokes(Args) ? 0 : 1; });
    }
    // The same, with the keys Send sends on a thread of its own, the last of
    // them End, after the text Before.
    std::string TypeIntoDiscLabel(const std::function<int()>& Send, const std::string& Before = "") {
        frmMain->txtDiscLabel->SetText(Before);
        frmMain->txtDiscLabel->SetFocus();
        if (!PumpUntil([] { return frmMain->txtDiscLabel->Focused() && XFocusOn(frmMain->Handle()); }, 30000))
            return "<the main window or its disc label box did not get the keyboard's focus>";
        bool Handled = false;
        TOnKeyDown End(VK_END, [&] { Handled = true; });
        // A menu the keys open is closed as it comes up, and told.
        bool Menu = false;
        TestHookSetModalWindowHook([&](HWND) {
            Menu = true;
            EndMenu();
        });
        const auto Typist = std::make_unique<TTypistOnItsOwn>(Send);
        const bool Reached = PumpUntil([&] { return Typist->Ended() != -2 && Handled && xvfbtest::QueueEmpty(); }, 30000);
        TestHookSetModalWindowHook(nullptr);
        if (Menu) return kMenuOpened;
        if (!Reached) return "<the keys did not all reach the program>";
        return frmMain->txtDiscLabel->Text();
    }
    // Types into the File name box of the Open dialog; the name it holds
    // then, as the dialog makes a file's name of it.
    std::string TypeIntoOpenDialog(const std::vector<TKeyStroke>& Args) {
        HWND Dialog = nullptr;
        TestHookSetModalWindowHook([&](HWND D) { Dialog = D; });
        bool Handled = false;
        TOnKeyDown End(VK_END, [&] { Handled = true; });
        std::unique_ptr<TTypistOnItsOwn> Typist;
        std::string Box = "<the keys did not all reach the Open dialog>";
        const auto Deadline = InAMinute();
        TTimedSteps Steps(20, [&] {
            if (!Dialog || !IsWindow(Dialog)) return;
            if (EndedAsOverdue(Deadline, [&] { EndDialog(Dialog, IDCANCEL); })) return;
            if (!Typist) {
                if (xvfbtest::OnScreen(Dialog) && GetFocus() == GetDlgItem(Dialog, IDC_FD_NAME) && XFocusOn(Dialog))
                    Typist = Type(Args);
                return;
            }
            if (Typist->Ended() == -2 || !Handled || !xvfbtest::QueueEmpty()) return;
            std::u16string Name(4096, u'\0');
            Name.resize(static_cast<size_t>(GetDlgItemTextW(Dialog, IDC_FD_NAME, Name.data(), 4096)));
            Box = Utf16ToNameBytes(Name);
            EndDialog(Dialog, IDCANCEL);
        });
        frmMain->dlgOpen->FileName.clear();
        frmMain->dlgOpen->Execute();
        Steps.Stop();
        TestHookSetModalWindowHook(nullptr);
        return Box;
    }
    // xdotool holding a key for a second and a half: the Xvfb's keyboard
    // repeats a key held for more than 660 ms.
    std::unique_ptr<TXdotoolOnItsOwn> Hold(const std::string& Key) {
        return std::make_unique<TXdotoolOnItsOwn>(Xdotool,
                                                  std::vector<std::string>{"keydown", Key, "sleep", "1.5", "keyup", Key});
    }
    std::unique_ptr<TXdotoolOnItsOwn> HoldSpace() { return Hold("space"); }
    // Shift+A and Ctrl+A as tools type them, the modifier let go right after
    // the letter (no wait inside the chord), chords a while apart as a user
    // types them: each Shift+A types "A", and each Ctrl+A selects the text,
    // which the letter typed next replaces.
    void ChordsLetGoAtOnceKeepTheirModifier() {
        ASSERT_TRUE(SetKeyboard({"us", "", ""}));
        const struct {
            const char* Name;
            const char* Modifier;
            const char* Before;  // the box's text before each typing
            int Chords;          // in one typing, each of the modifier and A
            std::vector<TChord> After;
            int Typings;
            std::string Typed;
        } Rows[] = {
            {"Shift+A", "LFSH", "", 20, {}, 1, std::string(20, 'A')},
            {"Ctrl+A, then b", "LCTL", "xyz", 1, {{"AB05"}}, 20, "b"},
        };
        for (const auto& R : Rows) {
            SCOPED_TRACE(R.Name);
            const std::vector<int> Codes = xvfbtest::KeyCodesAt({R.Modifier, "AC01"});
            ASSERT_EQ(Codes.size(), 2u);
            const std::vector<TKeyStroke> Chord = {
                {Codes[0], true}, {Codes[1], true}, {Codes[1], false}, {Codes[0], false}};
            const std::vector<TKeyStroke> After = Strokes(R.After);
            ASSERT_FALSE(After.empty());
            for (int T = 1; T <= R.Typings; ++T) {
                SCOPED_TRACE("typing " + std::to_string(T));
                EXPECT_EQ(TypeIntoDiscLabel(
                              [&] {
                                  for (int C = 0; C < R.Chords; ++C) {
                                      if (!xvfbtest::SendKeyStrokes(Chord, std::chrono::milliseconds(0))) return 1;
                                      std::this_thread::sleep_for(std::chrono::milliseconds(150));
                                  }
                                  return xvfbtest::SendKeyStrokes(After) ? 0 : 1;
                              },
                              R.Before),
                          R.Typed);
            }
        }
    }
    // Ctrl+O typed in the disc label box, which holds "<", then Line at once
    // after it, Gap between every two keys (Ctrl+O's own too) and End last:
    // what the Open dialog's File name box holds once End has been handled,
    // and what the disc label box holds then.
    std::pair<std::string, std::string> TypeAfterCtrlO(const std::string& Line, std::chrono::milliseconds Gap) {
        frmMain->txtDiscLabel->SetText("<");
        frmMain->txtDiscLabel->SetFocus();
        if (!PumpUntil([] { return frmMain->txtDiscLabel->Focused() && XFocusOn(frmMain->Handle()); }, 30000))
            return {"<the main window or its disc label box did not get the keyboard's focus>", ""};
        std::vector<TChord> Keys = {{"LCTL", "AD09"}};
        for (char C : Line) Keys.push_back({UsPlaceOf(C)});
        const std::vector<TKeyStroke> All = Strokes(Keys);
        if (All.empty()) return {"<a character of the line has no key>", ""};
        HWND Dialog = nullptr;
        TestHookSetModalWindowHook([&](HWND D) { Dialog = D; });
        bool Handled = false;
        TOnKeyDown End(VK_END, [&] { Handled = true; });
        std::string Box = "<no Open dialog>";
        const auto Typist = Type(All, Gap);
        const auto Typed = [&] { return Typist->Ended() != -2 && Handled && xvfbtest::QueueEmpty(); };
        const auto Deadline = InAMinute();
        TTimedSteps Steps(20, [&] {
            if (!Dialog || !IsWindow(Dialog)) return;
            if (EndedAsOverdue(Deadline, [&] { EndDialog(Dialog, IDCANCEL); })) return;
            if (!Typed()) return;
            Box = DialogItemText(Dialog, IDC_FD_NAME);
            EndDialog(Dialog, IDCANCEL);
        });
        if (!PumpUntil([&] { return Typed() && (!Dialog || !IsWindow(Dialog)); }, 60000))
            Box = "<the keys did not all reach the program>";
        Steps.Stop();
        TestHookSetModalWindowHook(nullptr);
        return {Box, frmMain->txtDiscLabel->Text()};
    }
    // Ctrl+O and a path typed at once after it, as fast hands and tools type
    // (5 ms apart, and a long line with no wait at all), ten times each: the
    // path lands in the Open dialog whole and in order, and nothing of it, nor
    // the shortcut's letter, in the box Ctrl+O left.
    void KeysTypedAtOnceAfterCtrlOReachItsDialogInOrder() {
        ASSERT_TRUE(SetKeyboard({"us", "", ""}));
        const struct {
            const char* Name;
            std::string Line;
            std::chrono::milliseconds Gap;
        } Rows[] = {
            {"tmpxyz, 5 ms apart", "tmpxyz", std::chrono::milliseconds(5)},
            {"65 characters, no wait", "/home/ann/videos/summer-2024/day-one/beach-and-harbor-at-dusk.mp4",
             std::chrono::milliseconds(0)},
        };
        for (const auto& R : Rows) {
            for (int T = 1; T <= 10; ++T) {
                SCOPED_TRACE(std::string(R.Name) + ", try " + std::to_string(T));
                const auto [Box, Label] = TypeAfterCtrlO(R.Line, R.Gap);
                EXPECT_EQ(Box, R.Line) << "in the Open dialog's File name box";
                EXPECT_EQ(Label, "<") << "in the disc label box";
            }
        }
    }
    std::string OldHome;
};

TEST_F(KeyboardLayouts, EachLayoutTypesWhatItsKeysShow) {
    const TLayoutRow Rows[] = {
        {"de: AltGr+Q, AltGr+E", {"de", "", ""}, {{"RALT", "AD01"}, {"RALT", "AD03"}}, "@\u20AC"},
        {"pl: AltGr+A, AltGr+S", {"pl", "", ""}, {{"RALT", "AC01"}, {"RALT", "AC02"}}, "\u0105\u015B"},
        {"cz: 2, 3, 4", {"cz", "", ""}, {{"AE02"}, {"AE03"}, {"AE04"}}, "\u011B\u0161\u010D"},
        {"ru: g h b d t n",
         {"ru", "", ""},
         {{"AC05"}, {"AC06"}, {"AB05"}, {"AC03"}, {"AD05"}, {"AB06"}},
         "\u043F\u0440\u0438\u0432\u0435\u0442"},
        {"gr: a, b", {"gr", "", ""}, {{"AC01"}, {"AB05"}}, "\u03B1\u03B2"},
        {"fr: dead ^ e, dead \u00A8 e", {"fr", "", ""}, {{"AD11"}, {"AD03"}, {"LFSH", "AD11"}, {"AD03"}}, "\u00EA\u00EB"},
        {"us intl: ' e, ' space", {"us", "intl", ""}, {{"AC11"}, {"AD03"}, {"AC11"}, {"SPCE"}}, "\u00E9'"},
        {"Compose ' e", {"us", "", "compose:ralt"}, {{"RALT"}, {"AC11"}, {"AD03"}}, "\u00E9"},
        // Alt pressed and let go with Shift held is no Alt alone (a layout
        // switch on many desktops): it opens no menu.
        {"us: a, Alt with Shift held, b", {"us", "", ""}, {{"AC01"}, {"LFSH", "LALT"}, {"AB05"}}, "ab"},
        // Results beyond Latin-1: the UTF-8 locale's table, and the user's file.
        {"gr: dead acute, a", {"gr", "", ""}, {{"AC10"}, {"AC01"}}, "\u03AC"},
        {"cz: dead caron, r", {"cz", "", ""}, {{"LFSH", "AE12"}, {"AD04"}}, "\u0159"},
        {"Compose e =", {"us", "", "compose:ralt"}, {{"RALT"}, {"AD03"}, {"AE12"}}, "\u20AC"},
        {"Compose o e", {"us", "", "compose:ralt"}, {{"RALT"}, {"AD09"}, {"AD03"}}, "\u0153"},
        {"~/.XCompose: Compose - >", {"us", "", "compose:ralt"}, {{"RALT"}, {"AE11"}, {"LFSH", "AB09"}}, "\u2192"},
        // The layout switch types nothing; switched back, for the next box.
        {"us,ru: a, Win+Space, a, Win+Space",
         {"us,ru", "", "grp:win_space_toggle"},
         {{"AC01"}, {"LWIN", "SPCE"}, {"AC01"}, {"LWIN", "SPCE"}},
         "a\u0444"},
        // Alt held first: the switch is a key pressed with it, so Alt is not
        // alone and opens no menu, and the next key types.
        {"us,ru: a, Alt+Shift, b, Alt+Shift",
         {"us,ru", "", "grp:alt_shift_toggle"},
         {{"AC01"}, {"LALT", "LFSH"}, {"AB05"}, {"LALT", "LFSH"}},
         "a\u0438"},
        {"us,ru: a, Alt+Ctrl, b, Alt+Ctrl",
         {"us,ru", "", "grp:ctrl_alt_toggle"},
         {{"AC01"}, {"LALT", "LCTL"}, {"AB05"}, {"LALT", "LCTL"}},
         "a\u0438"},
        {"us,ru: a, Alt+Caps Lock, b, Alt+Caps Lock",
         {"us,ru", "", "grp:alt_caps_toggle"},
         {{"AC01"}, {"LALT", "CAPS"}, {"AB05"}, {"LALT", "CAPS"}},
         "a\u0438"},
    };
    for (const TLayoutRow& R : Rows) {
        SCOPED_TRACE(R.Name);
        ASSERT_TRUE(SetKeyboard(R.Keyboard));
        const std::vector<TKeyStroke> Args = Strokes(R.Keys);
        ASSERT_FALSE(Args.empty()) << "a key of the row has no place on this keyboard";
        EXPECT_EQ(TypeIntoDiscLabel(Args), R.Typed) << "in the disc label box";
        EXPECT_EQ(TypeIntoOpenDialog(Args), R.Typed) << "in the Open dialog's File name box";
    }
}

TEST_F(KeyboardLayouts, ChordsLetGoAtOnceKeepTheirModifier) { ChordsLetGoAtOnceKeepTheirModifier(); }
TEST_F(KeyboardLayouts, KeysTypedAtOnceAfterCtrlOReachItsDialogInOrder) {
    KeysTypedAtOnceAfterCtrlOReachItsDialogInOrder();
}

// Ctrl and the key of O opens the Open dialog; there Alt and the key of T
// takes the focus to "Files of &type:".
TEST_F(KeyboardLayouts, ShortcutsAndMnemonicsWorkWithTheRussianLayout) {
    ASSERT_TRUE(SetKeyboard({"ru", "", ""}));
    const std::vector<int> Codes = xvfbtest::KeyCodesAt({"LCTL", "AD09", "LALT", "AD05"});
    ASSERT_EQ(Codes.size(), 4u);
    const auto Code = [&](int I) { return std::to_string(Codes[I]); };
    HWND Dialog = nullptr;
    TestHookSetModalWindowHook([&](HWND D) { Dialog = D; });
    std::unique_ptr<TXdotoolOnItsOwn> Typist;
    bool TypesFocused = false;
    const auto Deadline = InAMinute();
    TTimedSteps Steps(20, [&] {
        if (!Dialog || !IsWindow(Dialog)) return;
        if (EndedAsOverdue(Deadline, [&] { EndDialog(Dialog, IDCANCEL); })) return;
        if (!Typist) {
            if (xvfbtest::OnScreen(Dialog) && GetFocus() == GetDlgItem(Dialog, IDC_FD_NAME) && XFocusOn(Dialog))
                Typist = std::make_unique<TXdotoolOnItsOwn>(
                    Xdotool, std::vector<std::string>{"keydown", Code(2), "key", Code(3), "keyup", Code(2)});
            return;
        }
        const HWND Types = GetDlgItem(Dialog, IDC_FD_TYPES);
        if (GetFocus() != Types && !IsChild(Types, GetFocus())) return;
        TypesFocused = true;
        EndDialog(Dialog, IDCANCEL);
    });
    TXdotoolOnItsOwn Shortcut(Xdotool, {"keydown", Code(0), "key", Code(1), "keyup", Code(0)});
    ASSERT_TRUE(PumpUntil([&] { return Dialog && !IsWindow(Dialog); }, 60000))
        << (Dialog ? "the Open dialog stayed open" : "Ctrl+O did not open the Open dialog");
    EXPECT_TRUE(TypesFocused) << "Alt+T did not take the focus to the Files of type box";
}

// Held past the repeat delay, Space repeats as presses with bit 30 set and is
// let go once: it clicks a check box once, and the Add button once, on its
// release: one Open dialog, its File name box empty.
TEST_F(KeyboardLayouts, ASpaceHeldClicksOnce) {
    // The repeat is the subject: on, as the test's X server starts without it.
    ASSERT_TRUE(xvfbtest::SetKeyRepeat(/*On=*/true));
    TscCheckBox* Box = frmMain->chkTestMode;
    const bool Was = Box->Checked();
    int Clicks = 0;
    const TNotifyEvent Handler = Box->OnClick;
    Box->OnClick = [&](TObject* Sender) {
        ++Clicks;
        if (Handler) Handler(Sender);
    };
    Box->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return Box->Focused() && XFocusOn(frmMain->Handle()); }, 30000));
    int Before = Seen->KeyUpsArrived();
    SpaceSeen = {};
    HHOOK Counter = SetWindowsHookExW(WH_GETMESSAGE, CountSpace, /*hmod=*/nullptr, GetCurrentThreadId());
    std::unique_ptr<TXdotoolOnItsOwn> Holder = HoldSpace();
    const auto Released = [&] { return Holder->Ended() != -2 && Seen->KeyUpsRouted(Before, 1); };
    EXPECT_TRUE(PumpUntil(Released, 30000)) << "the key's releases did not all reach the program";
    UnhookWindowsHookEx(Counter);
    Box->OnClick = Handler;
    EXPECT_EQ(Clicks, 1);
    EXPECT_NE(Box->Checked(), Was);
    // Repeated presses, each but the first marked as one, and one release.
    EXPECT_GT(SpaceSeen.Downs, 1);
    EXPECT_EQ(SpaceSeen.Repeats, SpaceSeen.Downs - 1);
    EXPECT_EQ(SpaceSeen.Ups, 1);

    int Dialogs = 0;
    HWND Dialog = nullptr;
    TestHookSetModalWindowHook([&](HWND D) {
        ++Dialogs;
        Dialog = D;
    });
    std::string Name = "<not read>";
    const auto Deadline = InAMinute();
    TTimedSteps Steps(20, [&] {
        if (!Dialog || !IsWindow(Dialog)) return;
        if (std::chrono::steady_clock::now() < Deadline && !Released()) return;
        Name = DialogItemText(Dialog, IDC_FD_NAME);
        EndDialog(Dialog, IDCANCEL);
    });
    frmMain->btnAdd->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return frmMain->btnAdd->Focused(); }, 30000));
    Before = Seen->KeyUpsArrived();
    Holder = HoldSpace();
    EXPECT_TRUE(PumpUntil([&] { return Released() && Dialog && !IsWindow(Dialog); }, 60000))
        << (Dialog ? "the Open dialog stayed open" : "the Add button opened no Open dialog");
    Steps.Stop();
    Holder.reset();
    EXPECT_EQ(Dialogs, 1);
    EXPECT_EQ(Name, "");
}

}  // namespace

namespace {

// Held past the repeat delay on the Settings button, Enter opens the Settings
// form once; its repeats and its release were meant for the button, not for
// the form's default button: the form is still up when the key is let go.
TEST_F(KeyboardLayouts, AnEnterHeldOnSettingsLeavesTheFormUp) {
    ASSERT_NE(frmSettings, nullptr);
    // The repeat is the subject: on, as the test's X server starts without it.
    ASSERT_TRUE(xvfbtest::SetKeyRepeat(/*On=*/true));
    int Opened = 0;
    const TNotifyEvent Handler = frmSettings->OnShow;
    frmSettings->OnShow = [&](TObject* Sender) {
        ++Opened;
        if (Handler) Handler(Sender);
    };
    frmMain->btnSettings->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return frmMain->btnSettings->Focused() && XFocusOn(frmMain->Handle()); }, 30000));
    const int Before = Seen->KeyUpsArrived();
    const std::unique_ptr<TXdotoolOnItsOwn> Holder = Hold("Return");
    const auto Released = [&] { return Holder->Ended() != -2 && Seen->KeyUpsRouted(Before, 1); };
    bool UpAtRelease = false;
    const auto Deadline = InAMinute();
    TTimedSteps Steps(20, [&] {
        if (!frmSettings || !frmSettings->Showing()) return;
        if (std::chrono::steady_clock::now() < Deadline && !Released()) return;
        UpAtRelease = Released();
        frmSettings->ModalResult = mrCancel;
    });
    EXPECT_TRUE(PumpUntil([&] { return Released() && frmSettings && !frmSettings->Showing(); }, 60000))
        << "the key's release did not reach the program, or the form stayed open";
    Steps.Stop();
    frmSettings->OnShow = Handler;
    EXPECT_TRUE(UpAtRelease) << "the form was closed before the key was let go";
    EXPECT_EQ(Opened, 1);
}

// A step of keys held across time and programs.
struct THeldStep {
    enum TKind { Press, Release, Hold, ToAnotherProgram, BackToUs } Kind;
    const char* Place = "";  // Press, Release
    int Ms = 0;              // Hold: the keys stay as they are so long
};
THeldStep Down(const char* Place) { return {THeldStep::Press, Place}; }
THeldStep Up(const char* Place) { return {THeldStep::Release, Place}; }
THeldStep HoldFor(int Ms) { return {THeldStep::Hold, "", Ms}; }

// Ctrl+Я repeats as Ctrl and the key of Z, and once Ctrl is let go as the
// letter: its release still lets go of the key it was pressed as, so Alt
// alone then takes the menu bar. A letter pressed in another program and held
// as the keyboard comes back to us types no repeats here; the next key does.
// Held past the Xvfb's repeat delay of 660 ms.
TEST_F(KeyboardLayouts, AHeldKeyIsLetGoAsPressedAndOneHeldFromAnotherProgramTypesNothing) {
    // The repeat is the subject: on, as the test's X server starts without it.
    ASSERT_TRUE(xvfbtest::SetKeyRepeat(/*On=*/true));
    xvfbtest::TOtherClientWindow Other;
    ASSERT_TRUE(Other.Open());
    const unsigned long Ours = X11WindowId(WinCurrentScreen(), frmMain->Handle());
    const struct {
        const char* Name;
        std::vector<THeldStep> Steps;
        std::string Typed;
    } Rows[] = {
        {"Ctrl+\u042F held, Ctrl let go first, then Alt alone",
         {Down("LCTL"), Down("AB01"), HoldFor(1200), Up("LCTL"), HoldFor(400), Up("AB01"), Down("LALT"), Up("LALT")},
         kMenuOpened},
        {"\u0444 typed, pressed in another program and held in ours, then \u044B",
         {Down("AC01"),
          Up("AC01"),
          {THeldStep::ToAnotherProgram},
          Down("AC01"),
          {THeldStep::BackToUs},
          HoldFor(1200),
          Up("AC01"),
          Down("AC02"),
          Up("AC02")},
         "\u0444\u044B"},
    };
    ASSERT_TRUE(SetKeyboard({"ru", "", ""}));
    for (const auto& R : Rows) {
        SCOPED_TRACE(R.Name);
        std::vector<std::string> Places = {"END"};
        for (const THeldStep& S : R.Steps) Places.push_back(S.Place);
        std::erase(Places, std::string());
        const std::vector<int> Codes = xvfbtest::KeyCodesAt(Places);
        ASSERT_EQ(Codes.size(), Places.size()) << "a key of the row has no place on this keyboard";
        const auto CodeOf = [&](const char* Place) {
            return Codes[static_cast<std::size_t>(std::find(Places.begin(), Places.end(), Place) - Places.begin())];
        };
        std::vector<std::function<bool()>> Acts;
        for (const THeldStep& S : R.Steps) {
            switch (S.Kind) {
                case THeldStep::Press:
                case THeldStep::Release: {
                    const xvfbtest::TKeyStroke K{CodeOf(S.Place), S.Kind == THeldStep::Press};
                    Acts.push_back([K] { return xvfbtest::SendKeyStrokes({K}); });
                    break;
                }
                case THeldStep::Hold:
                    Acts.push_back([Ms = S.Ms] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
                        return true;
                    });
                    break;
                case THeldStep::ToAnotherProgram:
                    Acts.push_back([&Other] { return xvfbtest::FocusWindow(Other.Id()); });
                    break;
                case THeldStep::BackToUs: Acts.push_back([Ours] { return xvfbtest::FocusWindow(Ours); }); break;
            }
        }
        const int End = CodeOf("END");
        Acts.push_back([End] { return xvfbtest::SendKeyStrokes({{End, true}, {End, false}}); });
        // At a keyboard's pace.
        EXPECT_EQ(TypeIntoDiscLabel([Acts] {
                      for (const auto& Act : Acts) {
                          if (!Act()) return 1;
                          std::this_thread::sleep_for(std::chrono::milliseconds(12));
                      }
                      return 0;
                  }),
                  R.Typed);
    }
}

}  // namespace

namespace {

// The live processes of a session (a process started in a session of its
// own, and the helpers it starts, daemons included): their ids and programs.
std::vector<std::pair<pid_t, std::string>> SessionProcesses(pid_t Session) {
    std::vector<std::pair<pid_t, std::string>> Found;
    HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (Snapshot == INVALID_HANDLE_VALUE) return Found;
    PROCESSENTRY32 P{};
    P.dwSize = sizeof P;
    for (BOOL Ok = Process32First(Snapshot, &P); Ok; Ok = Process32Next(Snapshot, &P)) {
        const auto Pid = static_cast<pid_t>(P.th32ProcessID);
        if (getsid(Pid) == Session) Found.emplace_back(Pid, P.szExeFile);
    }
    CloseHandle(Snapshot);
    return Found;
}

// Some client owns the server's selection (Wanted) within half a minute (the
// program is not reading meanwhile: the deadline only bounds a failure).
bool ServingWithin(const std::string& Selection, bool Wanted) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (xvfbtest::SelectionOwned(Selection) != Wanted) {
        if (std::chrono::steady_clock::now() >= Deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// An input method server of the user's, named by XMODIFIERS as a desktop
// names its own: started, stopped where it is (a server that no longer
// answers) and let go again, ended with the object.
class TImServerProcess {
public:
    virtual ~TImServerProcess() = default;
    // False, with the reason, when it cannot start or does not take its
    // selection.
    virtual bool Start(std::string& Why) = 0;
    virtual void Pause() = 0;
    virtual void Continue() = 0;
    // Ends it; true once its selection has gone with it.
    virtual bool Stop() = 0;
};

// uim's XIM server, composing by a Compose file of its own.
class TInputMethodServer : public TImServerProcess {
public:
    explicit TInputMethodServer(std::string ComposeFile) : Compose("XCOMPOSEFILE=" + std::move(ComposeFile)) {}
    bool Start(std::string& Why) override {
        char* Argv[] = {const_cast<char*>("uim-xim"), nullptr};
        std::vector<char*> Env;
        for (char** E = environ; *E; ++E)
            if (std::strncmp(*E, "XCOMPOSEFILE=", 13) != 0) Env.push_back(*E);
        Env.push_back(Compose.data());
        Env.push_back(nullptr);
        if (posix_spawnp(&Pid, "uim-xim", nullptr, nullptr, Argv, Env.data()) != 0) {
            Pid = -1;
            Why = "uim-xim could not be started";
            return false;
        }
        if (ServingWithin("@server=uim", true)) return true;
        Why = "uim-xim did not take its selection";
        return false;
    }
    void Pause() override {
        if (Pid > 0) kill(Pid, SIGSTOP);
    }
    void Continue() override {
        if (Pid > 0) kill(Pid, SIGCONT);
    }
    bool Stop() override {
        if (Pid <= 0) return true;
        kill(Pid, SIGCONT);
        kill(Pid, SIGTERM);
        waitpid(Pid, nullptr, 0);
        Pid = -1;
        return ServingWithin("@server=uim", false);
    }
    ~TInputMethodServer() override { Stop(); }

private:
    std::string Compose;
    pid_t Pid = -1;
};

// IBus with its XIM bridge (ibus-x11, the process that answers the program)
// on a session bus of its own, as a user without a desktop session starts
// it; in a session of its own, so that the helpers it daemonizes end with it.
class TIbusServer : public TImServerProcess {
public:
    bool Start(std::string& Why) override {
        char* Argv[] = {const_cast<char*>("dbus-run-session"),
                        const_cast<char*>("--"),
                        const_cast<char*>("ibus-daemon"),
                        const_cast<char*>("--xim"),
                        const_cast<char*>("--single"),
                        const_cast<char*>("--emoji-extension=disable"),
                        nullptr};
        // No accessibility bus: one more daemon to end.
        std::string NoBridge = "NO_AT_BRIDGE=1";
        std::vector<char*> Env;
        for (char** E = environ; *E; ++E)
            if (std::strncmp(*E, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0) Env.push_back(*E);
        Env.push_back(NoBridge.data());
        Env.push_back(nullptr);
        posix_spawnattr_t Attr;
        posix_spawnattr_init(&Attr);
        posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSID);
        const int Failed = posix_spawnp(&Session, "dbus-run-session", nullptr, &Attr, Argv, Env.data());
        posix_spawnattr_destroy(&Attr);
        if (Failed) {
            Session = -1;
            Why = "dbus-run-session could not be started";
            return false;
        }
        if (ServingWithin("@server=ibus", true)) return true;
        Why = "ibus-daemon --xim did not publish its XIM server";
        return false;
    }
    // Sets the engine in its bus, as a desktop sets the user's (the ibus
    // tool finds the bus by the configuration folder and the display);
    // false, with the reason, when it is not installed or not taken.
    static bool SetEngine(const std::string& Engine, std::string& Why) {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The tool reaches the bus once the daemon has written its address.
        std::string Engines;
        while ((Engines = xvfbtest::CommandOutput("ibus list-engine 2>/dev/null")).empty()) {
            if (std::chrono::steady_clock::now() >= Deadline) {
                Why = "the ibus tool did not reach the test's IBus";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (Engines.find("  " + Engine + " - ") == std::string::npos) {
            Why = "the IBus engine " + Engine + " is not installed (ibus brings it)";
            return false;
        }
        if (std::system(("ibus engine " + Engine).c_str()) != 0 ||
            xvfbtest::CommandOutput("ibus engine 2>/dev/null") != Engine) {
            Why = "IBus did not take the engine " + Engine;
            return false;
        }
        return true;
    }
    void Pause() override { SignalBridge(SIGSTOP); }
    void Continue() override { SignalBridge(SIGCONT); }
    // The engine stopped where it is and let go: the bridge still reads and
    // answers the program's question, but hands no key back meanwhile.
    void PauseEngine(bool Paused) {
        for (const auto& [Pid, Name] : SessionProcesses(Session))
            if (Name == "ibus-engine-simple") kill(Pid, Paused ? SIGSTOP : SIGCONT);
    }
    bool Stop() override {
        if (Session <= 0) return true;
        // Ended by their ids, killed when they outlive half a minute.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            waitpid(Session, nullptr, WNOHANG);
            const auto Left = SessionProcesses(Session);
            const auto Now = std::chrono::steady_clock::now();
            if (Left.empty() || Now >= Deadline + std::chrono::seconds(10)) break;
            for (const auto& [Pid, Name] : Left) {
                kill(Pid, SIGCONT);
                kill(Pid, Now >= Deadline ? SIGKILL : SIGTERM);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        waitpid(Session, nullptr, 0);
        Session = -1;
        return ServingWithin("@server=ibus", false);
    }
    ~TIbusServer() override { Stop(); }

private:
    void SignalBridge(int Signal) {
        for (const auto& [Pid, Name] : SessionProcesses(Session))
            if (Name == "ibus-x11") kill(Pid, Signal);
    }
    pid_t Session = -1;
};

// The program typing through a server of the user's.
class TServerTyping : public KeyboardLayouts {
protected:
    void TearDown() override {
        KeyboardLayouts::TearDown();
        unsetenv("XMODIFIERS");
    }
    static TX11ServerLog ServerLog() { return X11ServerLog(WinCurrentScreen()); }
    // The disc label box emptied, with the keyboard.
    static bool FocusEmptyLabel() {
        frmMain->txtDiscLabel->SetText("");
        frmMain->txtDiscLabel->SetFocus();
        return PumpUntil([] { return frmMain->txtDiscLabel->Focused() && XFocusOn(frmMain->Handle()); }, 30000);
    }
    // Types the keys into the disc label box after what it holds, Meanwhile
    // run at each step of the wait; whether the box came to hold Expected.
    static bool TypeUntilShown(const std::vector<TChord>& Chords, const std::string& Expected,
                               const std::function<void()>& Meanwhile = {}) {
        std::vector<TKeyStroke> Keys = Strokes(Chords);
        if (Keys.size() < 2) return false;
        Keys.resize(Keys.size() - 2);  // without the End
        const auto Typist = Type(Keys);
        return PumpUntil(
            [&] {
                if (Meanwhile) Meanwhile();
                return frmMain->txtDiscLabel->Text() == Expected;
            },
            30000);
    }
    // Types the keys (End last) after what the disc label box holds, at a
    // keyboard's pace or in one burst; what it holds once End's press has
    // been handled.
    static std::string TypeAfter(const std::vector<TChord>& Chords, bool Burst = false) {
        const std::vector<TKeyStroke> Keys = Strokes(Chords);
        if (Keys.empty()) return "<a key of the row has no place on this keyboard>";
        bool Handled = false;
        TOnKeyDown End(VK_END, [&] { Handled = true; });
        const auto Typist =
            Burst ? std::make_unique<TTypistOnItsOwn>([Keys] { return xvfbtest::SendKeyBurst(Keys) ? 0 : 1; })
                  : Type(Keys);
        if (!PumpUntil([&] { return Typist->Ended() != -2 && Handled && xvfbtest::QueueEmpty(); }, 30000))
            return "<the keys did not all reach the program>";
        return frmMain->txtDiscLabel->Text();
    }
    // Eight letters typed through a server that answers: it is asked whether
    // it answers only for a key it leaves unanswered a while (a slow moment
    // of a busy machine), not for each key.
    static void TypeWithoutAQuestionPerKey() {
        ASSERT_TRUE(FocusEmptyLabel());
        const TX11ServerLog Before = ServerLog();
        ASSERT_TRUE(TypeUntilShown({{"AC01"}, {"AB05"}, {"AB03"}, {"AC03"}, {"AD03"}, {"AC04"}, {"AC05"}, {"AC06"}},
                                   "abcdefgh"))
            << frmMain->txtDiscLabel->Text();
        const TX11ServerLog After = ServerLog();
        EXPECT_EQ(After.LeftAfter.size(), Before.LeftAfter.size()) << "the program left a server that answers";
        EXPECT_LE(After.Asked - Before.Asked, 2) << "the server was asked whether it answers for each key";
    }
    // Until the program takes the server again; at once when it never left
    // it (a server that answered within the program's bound).
    static bool TakenAgain(const TX11ServerLog& Before) {
        return PumpUntil(
            [&] {
                const TX11ServerLog Now = ServerLog();
                return Now.Taken > Before.Taken || Now.LeftAfter.size() == Before.LeftAfter.size();
            },
            60000);
    }
    // How the user opens one of the program's modal windows: by keys, a
    // button clicked, or a menu bar's title then an item of its menu
    // clicked; and the key that closes it.
    struct TModalRound {
        const char* Name;
        TCustomForm* Form;  // the window it opens; none: a dialog or message box
        std::vector<TChord> Keys = {};
        TControl* Button = nullptr;
        TMenuItem* Item = nullptr;
        TChord Close;
        // The control that has the focus as the window opens (the button
        // clicked takes it), and what the disc label box then holds.
        TWinControl* Focus = frmMain->txtDiscLabel;
        const char* Typed = "-xyz";
    };
    // The disc label box clicked and "-" typed; the modal window opened, and
    // closed once it has the keyboard; the focus back where it was; then
    // x y z: what the box holds.
    std::string TypeAroundAModalWindow(const TModalRound& R) {
        frmMain->txtDiscLabel->SetText("");
        if (!ClickOn(frmMain->txtDiscLabel) ||
            !PumpUntil([] { return frmMain->txtDiscLabel->Focused() && XFocusOn(frmMain->Handle()); }, 30000))
            return "<the click did not give the disc label box the keyboard's focus>";
        if (const std::string Typed = TypeAfter({{"AE11"}}); Typed != "-")
            return "<\"-\" typed into the box gave \"" + Typed + "\">";
        HWND Popup = nullptr, Box = nullptr;
        TestHookSetModalWindowHook([&](HWND W) { (R.Item && !Popup ? Popup : Box) = W; });
        const auto Window = [&] { return R.Form ? R.Form->Handle() : Box; };
        const auto Up = [&] { return R.Form ? R.Form->Showing() : Box && IsWindow(Box) && IsWindowVisible(Box); };
        bool ItemClicked = false, Opened = false;
        std::unique_ptr<TTypistOnItsOwn> Opener, Closer;
        const auto Deadline = InAMinute();
        TTimedSteps Steps(20, [&] {
            if (R.Item && !ItemClicked && Popup && IsWindow(Popup) && xvfbtest::OnScreen(Popup)) {
                ItemClicked = true;
                EXPECT_TRUE(ClickOnMenuItem(R.Item)) << "the menu's item could not be clicked";
            }
            if (!Up()) return;
            Opened = true;
            if (EndedAsOverdue(Deadline, [&] {
                    if (R.Form)
                        R.Form->ModalResult = mrCancel;
                    else
                        EndDialog(Box, IDCANCEL);
                }))
                return;
            if (!Closer && XFocusOn(Window()) && xvfbtest::QueueEmpty()) Closer = Type(WithoutEnd({R.Close}));
        });
        if (R.Button) {
            if (!ClickOn(R.Button)) return "<the click on the button failed>";
        } else if (R.Item) {
            if (!ClickOnMenuBar(R.Item->Parent())) return "<the click on the menu bar failed>";
        } else {
            Opener = Type(WithoutEnd(R.Keys));
        }
        const bool Closed = PumpUntil([&] { return Opened && Closer && Closer->Ended() != -2 && !Up(); }, 60000);
        Steps.Stop();
        TestHookSetModalWindowHook(nullptr);
        if (!Closed) return Opened ? "<the window stayed open>" : "<the window did not open>";
        if (!PumpUntil([] { return XFocusOn(frmMain->Handle()); }, 30000))
            return "<the main window did not get the keyboard back>";
        if (!R.Focus->Focused()) return "<the focus did not come back to " + R.Focus->Name() + ">";
        return TypeAfter({{"AB02"}, {"AD06"}, {"AB01"}});
    }
    static std::vector<TKeyStroke> WithoutEnd(const std::vector<TChord>& Chords) {
        std::vector<TKeyStroke> Keys = Strokes(Chords);
        if (Keys.size() >= 2) Keys.resize(Keys.size() - 2);
        return Keys;
    }
    // The title of a menu of the main window's bar clicked.
    bool ClickOnMenuBar(TMenuItem* Title) {
        TSkinnedWindow* Skin = SkinManager ? SkinManager->FindSkinForm(frmMain->Handle()) : nullptr;
        if (!Skin || !Skin->MenuBar) return false;
        RECT Main{};
        GetWindowRect(frmMain->Handle(), &Main);
        for (const auto& B : Skin->MenuBar->Items)
            if (B->MenuItem == Title)
                return ClickAt(POINT{Main.left + (B->Rect.left + B->Rect.right) / 2,
                                     Main.top + (B->Rect.top + B->Rect.bottom) / 2});
        return false;
    }
    // An item of a menu that is up clicked.
    bool ClickOnMenuItem(TMenuItem* Item) {
        const HMENU Menu = Item->Parent()->Handle();
        for (int I = 0; I < GetMenuItemCount(Menu); ++I) {
            RECT R{};
            if (GetMenuItemID(Menu, I) == Item->Command() &&
                GetMenuItemRect(/*hWnd=*/nullptr, Menu, static_cast<UINT>(I), &R))
                return ClickAt(POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2});
        }
        return false;
    }
    // The rows of modal windows each input method runs.
    void TypingGoesOnAfterModalWindows() {
        ASSERT_TRUE(SetKeyboard({"us", "", ""}));
        const TModalRound Rounds[] = {
            {.Name = "F2, Escape", .Form = frmSettings, .Keys = {{"FK02"}}, .Close = {"ESC"}},
            {.Name = "F2, Enter", .Form = frmSettings, .Keys = {{"FK02"}}, .Close = {"RTRN"}},
            {.Name = "the Settings button clicked, Escape",
             .Form = frmSettings,
             .Button = frmMain->btnSettings,
             .Close = {"ESC"},
             .Focus = frmMain->btnSettings,
             .Typed = "-"},
            {.Name = "Tools, Settings... clicked, Escape",
             .Form = frmSettings,
             .Item = frmMain->mniSettingsSettings,
             .Close = {"ESC"}},
            {.Name = "Help, About... clicked, Enter",
             .Form = frmAbout,
             .Item = frmMain->mniHelpAbout,
             .Close = {"RTRN"}},
            // The dialogs and boxes of the window layer.
            {.Name = "File, Add... clicked, Escape", .Form = nullptr, .Item = frmMain->mniFileAdd, .Close = {"ESC"}},
            {.Name = "F9 with no file (a box says so), Enter", .Form = nullptr, .Keys = {{"FK09"}}, .Close = {"RTRN"}},
        };
        for (const TModalRound& R : Rounds) {
            SCOPED_TRACE(R.Name);
            EXPECT_EQ(TypeAroundAModalWindow(R), R.Typed);
        }
    }
    // F2 and Escape pressed at once, their presses 10 ms apart, 20 times
    // on a machine whose processors are all busy: each pair opens the
    // Settings form and closes it, and none leaves it up.
    void OpenAndCloseSettingsAtOnceUnderLoad() {
        ASSERT_TRUE(SetKeyboard({"us", "", ""}));
        ASSERT_TRUE(FocusEmptyLabel());
        const std::vector<TKeyStroke> Pair = WithoutEnd({{"FK02"}, {"ESC"}});
        ASSERT_EQ(Pair.size(), 4u);
        int Opened = 0;
        const TNotifyEvent Handler = frmSettings->OnShow;
        frmSettings->OnShow = [&](TObject* Sender) {
            ++Opened;
            if (Handler) Handler(Sender);
        };
        xvfbtest::TBusyProcessors Load;
        ASSERT_TRUE(Load.Started()) << "the busy loops could not be started";
        std::vector<int> LeftUp;
        for (int I = 1; I <= 20; ++I) {
            ASSERT_TRUE(PumpUntil([] { return XFocusOn(frmMain->Handle()); }, 60000))
                << "the main window did not get the keyboard back before pair " << I;
            const int Before = Seen->KeyUpsArrived();
            const auto Settled = [&] { return Seen->KeyUpsRouted(Before, 2) && xvfbtest::QueueEmpty(); };
            const auto Typist = std::make_unique<TTypistOnItsOwn>(
                [&] { return xvfbtest::SendKeyStrokes(Pair, std::chrono::milliseconds(5)) ? 0 : 1; });
            // The form is ended here when it is still up once the keys have
            // all been read and handled, or a lost key never comes.
            bool Stuck = false;
            const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            TTimedSteps Steps(20, [&] {
                if (!frmSettings->Showing() || Typist->Ended() == -2) return;
                if (!Settled() && std::chrono::steady_clock::now() < Deadline) return;
                Stuck = true;
                frmSettings->ModalResult = mrCancel;
            });
            const bool Reached =
                PumpUntil([&] { return Typist->Ended() != -2 && Settled() && !frmSettings->Showing(); }, 30000);
            if (Stuck) LeftUp.push_back(I);
            ASSERT_TRUE(Reached || Stuck) << "the keys of pair " << I << " did not all reach the program";
        }
        frmSettings->OnShow = Handler;
        EXPECT_EQ(Opened, 20) << "F2 did not open the Settings form each time";
        EXPECT_TRUE(LeftUp.empty()) << LeftUp.size() << " pairs left the Settings form up, the first pair "
                                    << LeftUp.front();
    }
    // A key that closes a window, typed at once with keys after it: Opener
    // typed in the disc label box after "q"; Rest (End added) Gap between
    // every two events, typed After later, or once the window is up with the
    // keyboard.
    struct TClosingRound {
        const char* Name;
        TLayout Keyboard;
        TChord Opener;
        TCustomForm* Form;  // the window it opens; none: a dialog
        std::optional<std::chrono::milliseconds> After;
        std::vector<TChord> Rest;
        std::chrono::milliseconds Gap;
    };
    // What the disc label box holds once End has been handled and it holds
    // as many characters as Expected (or a while after, when it never does).
    std::string TypeAcrossAClosingWindow(const TClosingRound& R, const std::string& Expected) {
        if (!FocusEmptyLabel()) return "<the disc label box did not get the keyboard's focus>";
        if (const std::string Typed = TypeAfter({{"AD01"}}); Typed != "q")
            return "<\"q\" typed into the box gave \"" + Typed + "\">";
        const std::vector<TKeyStroke> Opener = WithoutEnd({R.Opener}), Rest = Strokes(R.Rest);
        if (Opener.empty() || Rest.empty()) return "<a key of the row has no place on this keyboard>";
        HWND Dialog = nullptr;
        TestHookSetModalWindowHook([&](HWND D) { Dialog = D; });
        const auto Window = [&] { return R.Form ? R.Form->Handle() : Dialog; };
        const auto Up = [&] {
            return R.Form ? R.Form->Showing() : Dialog && IsWindow(Dialog) && IsWindowVisible(Dialog);
        };
        bool Opened = false, LeftUp = false, Handled = false;
        TOnKeyDown End(VK_END, [&] { Handled = true; });
        std::unique_ptr<TTypistOnItsOwn> Typist;
        if (R.After) {
            Typist = std::make_unique<TTypistOnItsOwn>([&] {
                if (!xvfbtest::SendKeyStrokes(Opener, R.Gap)) return 1;
                std::this_thread::sleep_for(*R.After);
                return xvfbtest::SendKeyStrokes(Rest, R.Gap) ? 0 : 1;
            });
        } else {
            Typist = std::make_unique<TTypistOnItsOwn>([&] { return xvfbtest::SendKeyStrokes(Opener) ? 0 : 1; });
        }
        std::unique_ptr<TTypistOnItsOwn> Closer;
        const auto Typed = [&] {
            return Typist->Ended() != -2 && (R.After || (Closer && Closer->Ended() != -2)) && Handled &&
                   xvfbtest::QueueEmpty();
        };
        const auto Deadline = InAMinute();
        TTimedSteps Steps(20, [&] {
            if (!Up()) return;
            Opened = true;
            if (EndedAsOverdue(Deadline, [&] { EndDialog(Window(), IDCANCEL); })) return;
            if (!R.After && !Closer && Typist->Ended() != -2 && XFocusOn(Window()) && xvfbtest::QueueEmpty())
                Closer =
                    std::make_unique<TTypistOnItsOwn>([&] { return xvfbtest::SendKeyStrokes(Rest, R.Gap) ? 0 : 1; });
            // Every key handled with the window still up: its closing key was lost.
            if (!Typed()) return;
            LeftUp = true;
            if (R.Form)
                R.Form->ModalResult = mrCancel;
            else
                EndDialog(Dialog, IDCANCEL);
        });
        const auto Length = [](const std::string& S) { return Utf8ToUtf16(S).size(); };
        const bool Reached = PumpUntil([&] { return Typed() && !Up(); }, 60000);
        // A server may send its text for a key after the copies of keys
        // typed after it (IBus's engine does): it is waited for a while.
        if (Reached) PumpUntil([&] { return Length(frmMain->txtDiscLabel->Text()) >= Length(Expected); }, 5000);
        Steps.Stop();
        TestHookSetModalWindowHook(nullptr);
        const std::string Box = frmMain->txtDiscLabel->Text();
        if (!Opened && !Dialog) return "<the window did not open> " + Box;
        if (LeftUp) return "<the window stayed up> " + Box;
        if (!Reached) return "<the keys did not all reach the program> " + Box;
        return Box;
    }
    // F2, then Escape ´ e x, the keys a tool types 5 ms apart, as the
    // Settings form has come up; Ctrl+O, then Escape 50 ms later and x y z
    // 20 ms apart, as the Open dialog comes up: 20 times each in a row, each
    // time the keys after the closing key typed in the box, whole and in
    // order (DeadKeyTyped, or one of Others: a server's order).
    void KeysTypedAtOnceAfterTheKeyThatClosesAWindowGoOnInTheBox(const std::string& DeadKeyTyped,
                                                                 const std::vector<std::string>& Others = {}) {
        const struct {
            TClosingRound Round;
            std::string Typed;
        } Rows[] = {
            {{"F2, then Escape ' e x 5 ms apart (us intl)",
              {"us", "intl", ""},
              {"FK02"},
              frmSettings,
              std::nullopt,
              {{"ESC"}, {"AC11"}, {"AD03"}, {"AB02"}},
              std::chrono::milliseconds(5)},
             DeadKeyTyped},
            {{"Ctrl+O, then Escape 50 ms later, then x y z 20 ms apart",
              {"us", "", ""},
              {"LCTL", "AD09"},
              nullptr,
              std::chrono::milliseconds(50),
              {{"ESC"}, {"AB02"}, {"AD06"}, {"AB01"}},
              std::chrono::milliseconds(20)},
             "qxyz"},
        };
        for (const auto& Row : Rows) {
            SCOPED_TRACE(Row.Round.Name);
            ASSERT_TRUE(SetKeyboard(Row.Round.Keyboard));
            std::vector<std::string> Right = {Row.Typed};
            if (&Row == &Rows[0]) Right.insert(Right.end(), Others.begin(), Others.end());
            std::map<std::string, int> Wrong;
            for (int T = 1; T <= 20; ++T) {
                const TX11ServerLog Before = ServerLog();
                std::string Box = TypeAcrossAClosingWindow(Row.Round, Row.Typed);
                if (std::find(Right.begin(), Right.end(), Box) != Right.end()) continue;
                // A server left meanwhile (it did not answer within a second).
                if (const TX11ServerLog After = ServerLog(); After.LeftAfter.size() > Before.LeftAfter.size())
                    Box += " (the server left)";
                ++Wrong[Box];
            }
            std::string Seen;
            for (const auto& [Box, N] : Wrong) Seen += " \"" + Box + "\" " + std::to_string(N) + " times;";
            EXPECT_TRUE(Wrong.empty()) << "the box read" << Seen << " want \"" << Row.Typed << "\"";
        }
    }
    struct TStopRow {
        const char* Name;
        int Restarts;  // the server ended and started again first
        // Let go as soon as the program has left it, else once the key
        // typed meanwhile shows.
        bool UntilLeft;
    };
    // a through the server; the server stopped, b; the server let go; c
    // (and the server's own Compose result, when it has one): each typed
    // once; the stopped server left once, within the program's bound of a
    // second and a half after it first owed an answer, and taken again as it
    // answers.
    void TypeAcrossAStop(TImServerProcess& Server, const TStopRow& R, const std::vector<TChord>& Composed,
                         const std::string& ComposedText) {
        SCOPED_TRACE(R.Name);
        for (int I = 0; I < R.Restarts; ++I) {
            const TX11ServerLog Before = ServerLog();
            ASSERT_TRUE(Server.Stop()) << "the server's selection stayed";
            std::string Why;
            ASSERT_TRUE(Server.Start(Why)) << Why;
            ASSERT_TRUE(PumpUntil([&] { return ServerLog().Taken > Before.Taken; }, 60000))
                << "the program did not take the server started again";
        }
        ASSERT_TRUE(FocusEmptyLabel());
        ASSERT_TRUE(TypeUntilShown({{"AC01"}}, "a")) << "through the server";
        const TX11ServerLog Before = ServerLog();
        Server.Pause();
        bool Stopped = true;
        const auto Left = [&] { return ServerLog().LeftAfter.size() > Before.LeftAfter.size(); };
        // The key shows with the server still stopped, or let go once the
        // program has left it.
        const bool Shown = TypeUntilShown({{"AB05"}}, "ab", [&] {
            if (R.UntilLeft && Stopped && Left()) {
                Server.Continue();
                Stopped = false;
            }
        });
        const bool LeftFirst = Left();
        if (Stopped) Server.Continue();
        ASSERT_TRUE(Shown) << "with the server stopped: " << frmMain->txtDiscLabel->Text();
        EXPECT_TRUE(LeftFirst) << "the key showed, but the program did not leave the stopped server";
        ASSERT_TRUE(TakenAgain(Before)) << "the program did not take the server again as it answered";
        const TX11ServerLog After = ServerLog();
        EXPECT_EQ(After.LeftAfter.size(), Before.LeftAfter.size() + 1);
        std::vector<TChord> Rest = {{"AB03"}};
        Rest.insert(Rest.end(), Composed.begin(), Composed.end());
        EXPECT_TRUE(TypeUntilShown(Rest, "abc" + ComposedText))
            << "after the server answered again: " << frmMain->txtDiscLabel->Text();
    }
};

class InputMethodServer : public TServerTyping {
protected:
    void PrepareAppFolder() override {
        TServerTyping::PrepareAppFolder();
        REQUIRE_PROGRAM("uim-xim", "uim-xim");
        std::ofstream(ServerCompose) << "include \"%L\"\n<Multi_key> <minus> <greater> : \"\u21D2\"\n";
        std::string Why;
        ASSERT_TRUE(Server.Start(Why)) << Why;
        setenv("XMODIFIERS", "@im=uim", 1);
    }
    const std::string ServerCompose = Tmp.Slashed() + "ServerCompose";
    TInputMethodServer Server{ServerCompose};
    // Compose - >: the server's file gives ⇒, the user's →.
    static inline const std::vector<TChord> Arrow = {{"RALT"}, {"AE11"}, {"LFSH", "AB09"}};
};

// Typed through the user's server, its Compose file's result; with the
// server killed, Xlib's own method takes over at once (a dead key types its
// character, Compose the user's file's result); with the server started
// again, the keys go through it again.
TEST_F(InputMethodServer, TypingGoesOnWhenTheServerGoesAndComesBack) {
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "en_US.UTF-8") << "the locale is missing: install locales-all";
    const TLayout Compose{"us", "", "compose:ralt"};
    ASSERT_TRUE(SetKeyboard(Compose));
    EXPECT_EQ(TypeIntoDiscLabel(Strokes(Arrow)), "\u21D2") << "through the server";
    ASSERT_TRUE(Server.Stop()) << "the server's selection stayed";
    ASSERT_TRUE(SetKeyboard({"fr", "", ""}));
    EXPECT_EQ(TypeIntoDiscLabel(Strokes({{"AD11"}, {"AD03"}})), "\u00EA") << "with the server gone";
    ASSERT_TRUE(SetKeyboard(Compose));
    EXPECT_EQ(TypeIntoDiscLabel(Strokes(Arrow)), "\u2192") << "with the server gone";
    std::string Why;
    ASSERT_TRUE(Server.Start(Why)) << Why;
    // The program hears of the server as the server publishes itself, which
    // may follow its selection: typed until the server's result shows.
    std::string Typed;
    const auto Deadline = InAMinute();
    do
        Typed = TypeIntoDiscLabel(Strokes(Arrow));
    while (Typed == "\u2192" && std::chrono::steady_clock::now() < Deadline);
    EXPECT_EQ(Typed, "\u21D2") << "through the server again";
}

// A server that stops answering (stopped where it is) holds the program's
// keys only briefly: they are typed through Xlib's own method.
TEST_F(InputMethodServer, AServerThatStopsAnsweringHoldsTheKeysOnlyBriefly) {
    ASSERT_TRUE(SetKeyboard({"fr", "", ""}));
    const std::vector<TKeyStroke> Letters = Strokes({{"AD01"}, {"AD02"}});
    EXPECT_EQ(TypeIntoDiscLabel(Letters), "az") << "through the server";
    const TX11ServerLog Before = ServerLog();
    Server.Pause();
    EXPECT_EQ(TypeIntoDiscLabel(Letters), "az") << "with the server stopped";
    EXPECT_EQ(TypeIntoDiscLabel(Letters), "az") << "with the server stopped, once more";
    // Left once, while it was still stopped: the keys after it do not wait on it again.
    const TX11ServerLog After = ServerLog();
    EXPECT_EQ(After.LeftAfter.size(), Before.LeftAfter.size() + 1);
}

// A server stopped where it is and let go: as soon as the program has left
// it, after the key typed meanwhile showed, and after the
// server was ended and started three times first (the program holding
// methods of servers gone meanwhile).
TEST_F(InputMethodServer, AServerStoppedAndLetGoCostsNoKeyAndIsTakenAgain) {
    ASSERT_TRUE(SetKeyboard({"us", "", "compose:ralt"}));
    const TStopRow Rows[] = {
        {"started three times, then stopped until its key shows", 3, /*UntilLeft=*/false},
        {"let go as the program leaves it", 0, /*UntilLeft=*/true},
        {"stopped until its key shows", 0, /*UntilLeft=*/false},
    };
    for (const TStopRow& R : Rows) TypeAcrossAStop(Server, R, Arrow, "\u21D2");
}

// The server stopped before, in the middle of and after a Compose or
// dead-key sequence, and let go only once the keys typed meanwhile show:
// the program leaves it and the sequence types its letter once, in its
// place, with the keys after it; once the server is back x y z type, and
// nothing of the server's comes late.
TEST_F(InputMethodServer, ASequenceCutByAStopTypesOnceAndTheNextKeysType) {
    struct TRow {
        const char* Name;
        TLayout Keyboard;
        std::vector<TChord> Keys;  // after a, the server stopped after the first StopAfter
        std::size_t StopAfter;
        const char* Typed;  // UTF-8, before x y z
    };
    const TLayout Compose{"us", "", "compose:ralt"}, Intl{"us", "intl", ""};
    const std::vector<TChord> ComposeKeys = {{"RALT"}, {"AC11"}, {"AD03"}, {"AB05"}, {"AB03"}};
    const std::vector<TChord> DeadKeys = {{"AC11"}, {"AD03"}, {"AB05"}, {"AB03"}};
    const TRow Rows[] = {
        {"stopped before Compose", Compose, ComposeKeys, 0, "a\u00E9bc"},
        {"stopped after Compose", Compose, ComposeKeys, 1, "a\u00E9bc"},
        {"stopped after Compose '", Compose, ComposeKeys, 2, "a\u00E9bc"},
        {"stopped after Compose ' e", Compose, ComposeKeys, 3, "a\u00E9bc"},
        // Completed by Xlib's own method: the user's file's result, not the server's.
        {"stopped after Compose -", Compose, {{"RALT"}, {"AE11"}, {"LFSH", "AB09"}, {"AB05"}, {"AB03"}}, 2,
         "a\u2192bc"},
        {"stopped before the dead key", Intl, DeadKeys, 0, "a\u00E9bc"},
        {"stopped after the dead key", Intl, DeadKeys, 1, "a\u00E9bc"},
        {"stopped after the dead key and e", Intl, DeadKeys, 2, "a\u00E9bc"},
    };
    for (const TRow& R : Rows) {
        SCOPED_TRACE(R.Name);
        ASSERT_TRUE(SetKeyboard(R.Keyboard));
        ASSERT_TRUE(FocusEmptyLabel());
        ASSERT_TRUE(TypeUntilShown({{"AC01"}}, "a")) << "through the server";
        const TX11ServerLog Before = ServerLog();
        std::vector<TKeyStroke> Keys = Strokes(R.Keys);
        ASSERT_GE(Keys.size(), 2u);
        Keys.resize(Keys.size() - 2);  // without the End
        const auto Split = Keys.begin() + static_cast<std::ptrdiff_t>(2 * R.StopAfter);
        if (R.StopAfter) {
            ASSERT_TRUE(xvfbtest::SendKeyStrokes({Keys.begin(), Split}));
            // Stopped once the server has taken the keys before the stop.
            ASSERT_TRUE(PumpUntil(
                [&] { return ServerLog().KeysTaken >= Before.KeysTaken + static_cast<int>(R.StopAfter); }, 30000))
                << "the server did not take the keys before the stop";
        }
        Server.Pause();
        bool Shown = false, Left = false;
        {
            const auto Typist = Type({Split, Keys.end()});
            Shown = PumpUntil([&] { return frmMain->txtDiscLabel->Text() == R.Typed; }, 60000);
            Left = ServerLog().LeftAfter.size() > Before.LeftAfter.size();
        }
        Server.Continue();
        EXPECT_TRUE(Shown) << "with the server stopped: " << frmMain->txtDiscLabel->Text();
        if (!Shown) continue;
        EXPECT_TRUE(Left) << "the keys showed with the server stopped, but the program did not leave it";
        ASSERT_TRUE(TakenAgain(Before)) << "the program did not take the server again as it answered";
        const std::string Whole = std::string(R.Typed) + "xyz";
        EXPECT_TRUE(TypeUntilShown({{"AB02"}, {"AD06"}, {"AB01"}}, Whole))
            << "after the server answered again: " << frmMain->txtDiscLabel->Text();
        // Nothing comes late: the server's own answer to the cut sequence included.
        EXPECT_TRUE(TypeUntilShown({{"AB06"}}, Whole + "n")) << frmMain->txtDiscLabel->Text();
    }
}

TEST_F(InputMethodServer, ChordsLetGoAtOnceKeepTheirModifier) { ChordsLetGoAtOnceKeepTheirModifier(); }
TEST_F(InputMethodServer, KeysTypedAtOnceAfterCtrlOReachItsDialogInOrder) {
    KeysTypedAtOnceAfterCtrlOReachItsDialogInOrder();
}

TEST_F(InputMethodServer, AServerThatAnswersIsNotAskedForEachKey) {
    ASSERT_TRUE(SetKeyboard({"us", "", ""}));
    TypeWithoutAQuestionPerKey();
}

// A stopped server publishing itself again (as another server starting
// does) is asked whether it answers, not waited for: keys typed meanwhile
// show while it is still stopped; it is taken as it answers.
TEST_F(InputMethodServer, AStoppedServerPublishedAgainIsNotWaitedFor) {
    REQUIRE_PROGRAM("xprop", "x11-utils");
    ASSERT_TRUE(SetKeyboard({"us", "", "compose:ralt"}));
    ASSERT_TRUE(FocusEmptyLabel());
    ASSERT_TRUE(TypeUntilShown({{"AC01"}}, "a")) << "through the server";
    const TX11ServerLog Before = ServerLog();
    Server.Pause();
    ASSERT_TRUE(TypeUntilShown({{"AB05"}}, "ab")) << "with the server stopped";
    ASSERT_EQ(std::system("xprop -root -f XIM_SERVERS 32a -set XIM_SERVERS @server=uim"), 0);
    const auto Shown = TypeUntilShown({{"AB03"}}, "abc");
    ASSERT_TRUE(Shown) << "with the stopped server published again: " << frmMain->txtDiscLabel->Text();
    Server.Continue();
    ASSERT_TRUE(TakenAgain(Before));
    EXPECT_TRUE(TypeUntilShown(Arrow, "abc\u21D2"))
        << "after the server answered again: " << frmMain->txtDiscLabel->Text();
}

// The server stopped before the program first takes the keyboard.
class InputMethodServerStoppedFirst : public InputMethodServer {
protected:
    void PrepareAppFolder() override {
        InputMethodServer::PrepareAppFolder();
        Server.Pause();
    }
};

// The first keyboard focus does not wait on the stopped server for good:
// keys type while it is still stopped, and the server is taken as it
// answers.
TEST_F(InputMethodServerStoppedFirst, KeysTypeAtOnceAndTheServerIsTakenAsItAnswers) {
    ASSERT_TRUE(SetKeyboard({"us", "", "compose:ralt"}));
    ASSERT_TRUE(FocusEmptyLabel());
    const auto Shown = TypeUntilShown({{"AC01"}}, "a");
    ASSERT_TRUE(Shown) << "with the server stopped since before the first focus";
    EXPECT_EQ(ServerLog().Taken, 0);
    Server.Continue();
    ASSERT_TRUE(PumpUntil([] { return ServerLog().Taken == 1; }, 60000)) << "the server was not taken as it answered";
    EXPECT_TRUE(TypeUntilShown(Arrow, "a\u21D2")) << "through the server: " << frmMain->txtDiscLabel->Text();
}

// A server of the test's own that answers each step of its opening 0.3 s
// after it is asked, more than a second in all, and never the open itself.
class SlowInputMethodServer : public TServerTyping {
protected:
    void PrepareAppFolder() override {
        TServerTyping::PrepareAppFolder();
        Server = std::make_unique<xvfbtest::TSlowImServer>("slow", std::chrono::milliseconds(300));
        ASSERT_TRUE(Server->Start()) << "the server could not open the test's display";
        setenv("XMODIFIERS", "@im=slow", 1);
    }
    void TearDown() override {
        Server.reset();  // while its display is still there
        TServerTyping::TearDown();
    }
    std::unique_ptr<xvfbtest::TSlowImServer> Server;
};

// Each wait of an open is bounded on its own, so a server slow on every
// step gets as far as the open. One that fails to open three times is neither
// asked nor opened again until it starts again.
TEST_F(SlowInputMethodServer, EachWaitOfAnOpenIsBoundedAndThreeFailedOpensEndTheTries) {
    ASSERT_TRUE(SetKeyboard({"us", "", ""}));
    ASSERT_TRUE(PumpUntil([&] { return Server->Opens() >= 3; }, 45000))
        << "asked to open " << Server->Opens() << " times; connections " << Server->Connections();
    // The keyboard away and back: the program does not ask the server again.
    // A key typed after it came back is read after the focus.
    const int Asked = ServerLog().Asked;
    xvfbtest::TOtherClientWindow Other;
    ASSERT_TRUE(Other.Open());
    ASSERT_TRUE(xvfbtest::FocusWindow(Other.Id()));
    ASSERT_TRUE(PumpUntil([] { return !XFocusOn(frmMain->Handle()); }, 30000));
    ASSERT_TRUE(xvfbtest::FocusWindow(X11WindowId(WinCurrentScreen(), frmMain->Handle())));
    ASSERT_TRUE(FocusEmptyLabel());
    ASSERT_TRUE(TypeUntilShown({{"AC01"}}, "a"));
    EXPECT_EQ(ServerLog().Asked, Asked) << "the server was asked again as the keyboard came back";
    EXPECT_EQ(Server->Connections(), 3);
    EXPECT_EQ(Server->Opens(), 3);
    ASSERT_TRUE(Server->StartAgain());
    EXPECT_TRUE(PumpUntil([&] { return Server->Opens() > 3; }, 30000)) << "the server started again was not opened";
}

class IbusBridge : public TServerTyping {
protected:
    void PrepareAppFolder() override {
        TServerTyping::PrepareAppFolder();
        REQUIRE_PROGRAM("ibus-daemon", "ibus");
        REQUIRE_PROGRAM("dbus-run-session", "dbus-daemon");
        // IBus writes its bus's address under the configuration folder: this
        // test's, not the one the test before it left set (and removed).
        setenv("XDG_CONFIG_HOME", (Root + "config").c_str(), 1);
        std::string Why;
        ASSERT_TRUE(Server.Start(Why)) << Why;
        setenv("XMODIFIERS", "@im=ibus", 1);
    }
    TIbusServer Server;
};

// IBus with a keyboard engine set in its bus, as a desktop sets one: the US
// international keyboard's, which composes its dead keys itself.
class IbusKeyboardEngine : public IbusBridge {
protected:
    void PrepareAppFolder() override {
        IbusBridge::PrepareAppFolder();
        if (HasFatalFailure()) return;
        std::string Why;
        ASSERT_TRUE(TIbusServer::SetEngine("xkb:us:intl:eng", Why)) << Why;
    }
};

// IBus's bridge takes each key at once and answers later: stopped, it is
// left as it does not answer the program's question within the bound, and
// the key it took is typed once.
TEST_F(IbusBridge, AStoppedBridgeCostsNoKeyAndIsTakenAgain) {
    ASSERT_TRUE(SetKeyboard({"us", "", ""}));
    TypeAcrossAStop(Server, {"stopped until its key shows", 0, /*UntilLeft=*/false}, {}, "");
}

TEST_F(IbusBridge, ABridgeThatAnswersIsNotAskedForEachKey) {
    ASSERT_TRUE(SetKeyboard({"us", "", ""}));
    TypeWithoutAQuestionPerKey();
}

// Shift+D typed while the bridge is stopped, the bridge let go under and over
// the program's bound: each release reaches the program after its press,
// whichever comes back from the bridge first, so the next letter is lower
// case and Alt alone then takes the menu.
TEST_F(IbusBridge, AKeyLetGoWhileTheBridgeHoldsItsPressIsNotLeftHeld) {
    ASSERT_TRUE(SetKeyboard({"us", "", ""}));
    const struct {
        const char* Name;
        std::chrono::milliseconds Paused;
    } Rows[] = {
        {"let go 0.3 s later", std::chrono::milliseconds(300)},
        {"let go 1.5 s later, once the program has left it", std::chrono::milliseconds(1500)},
    };
    for (const auto& R : Rows) {
        SCOPED_TRACE(R.Name);
        ASSERT_TRUE(FocusEmptyLabel());
        ASSERT_EQ(TypeAfter({{"AC01"}, {"AB05"}, {"AB03"}}), "abc") << "through the bridge";
        const TX11ServerLog Before = ServerLog();
        Server.Pause();
        const auto Stopped = std::chrono::steady_clock::now();
        std::thread GoOn([&] {
            std::this_thread::sleep_until(Stopped + R.Paused);
            Server.Continue();
        });
        const bool Shown = TypeUntilShown({{"LFSH", "AC03"}}, "abcD");
        GoOn.join();
        ASSERT_TRUE(Shown) << "with the bridge stopped: " << frmMain->txtDiscLabel->Text();
        ASSERT_TRUE(TakenAgain(Before)) << "the program did not take the bridge again as it answered";
        EXPECT_EQ(TypeAfter({{"AB02"}}), "abcDx");
        EXPECT_EQ(TypeIntoDiscLabel(Strokes({{"LALT"}})), kMenuOpened);
    }
}

// IBus's bridge in its asynchronous mode (an environment variable of its
// own): it reads and answers the program while its engine is busy with a key.
class IbusAsyncBridge : public IbusKeyboardEngine {
protected:
    void PrepareAppFolder() override {
        setenv("IBUS_ENABLE_SYNC_MODE", "0", 1);
        IbusKeyboardEngine::PrepareAppFolder();
    }
    void TearDown() override {
        IbusKeyboardEngine::TearDown();
        unsetenv("IBUS_ENABLE_SYNC_MODE");
    }
};

// A key pressed while the engine is stopped a moment: the bridge answers the
// program's question before it hands the key back. Held as the keyboard
// leaves the program and comes back (a dialog closing does so too), the key
// is no key held from elsewhere, though X's key map shows it down: it types
// once the engine goes on.
TEST_F(IbusAsyncBridge, AKeyTheBridgeAnsweredForIsTypedThoughHeldAsTheKeyboardComesBack) {
    // Held a while: one press, as the test's X server does not repeat keys.
    ASSERT_TRUE(SetKeyboard({"us", "", ""}));
    xvfbtest::TOtherClientWindow Other;
    ASSERT_TRUE(Other.Open());
    ASSERT_TRUE(FocusEmptyLabel());
    ASSERT_EQ(TypeAfter({{"AC01"}}), "a") << "through the bridge";
    const std::vector<int> X = xvfbtest::KeyCodesAt({"AB02"});
    ASSERT_EQ(X.size(), 1u);
    const TX11ServerLog Before = ServerLog();
    Server.PauseEngine(/*Paused=*/true);
    ASSERT_TRUE(xvfbtest::SendKeyStrokes({{X[0], true}}));
    const bool Answered = PumpUntil([&] { return ServerLog().Answered > Before.Answered; }, 30000);
    const bool Away =
        Answered && xvfbtest::FocusWindow(Other.Id()) && PumpUntil([] { return !XFocusOn(frmMain->Handle()); }, 30000);
    const bool Back = Away && xvfbtest::FocusWindow(X11WindowId(WinCurrentScreen(), frmMain->Handle())) &&
                      PumpUntil([] { return XFocusOn(frmMain->Handle()); }, 30000);
    const bool LetGo = xvfbtest::SendKeyStrokes({{X[0], false}});
    Server.PauseEngine(/*Paused=*/false);
    ASSERT_TRUE(Answered) << "the bridge did not answer the program's question";
    ASSERT_TRUE(Back) << "the keyboard did not go to the other window and back";
    ASSERT_TRUE(LetGo);
    EXPECT_EQ(TypeAfter({}), "ax");
    EXPECT_EQ(ServerLog().LeftAfter.size(), Before.LeftAfter.size()) << "the program left the bridge";
}

// A modifier let go before the bridge hands back the letter typed with it
// still applies to the letter.
TEST_F(IbusBridge, ChordsLetGoAtOnceKeepTheirModifier) { ChordsLetGoAtOnceKeepTheirModifier(); }
TEST_F(IbusKeyboardEngine, ChordsLetGoAtOnceKeepTheirModifier) { ChordsLetGoAtOnceKeepTheirModifier(); }

// The keys the bridge hands back after Ctrl+O go to the dialog it opens, in
// the order typed, also while the keyboard's focus moves to the dialog.
TEST_F(IbusBridge, KeysTypedAtOnceAfterCtrlOReachItsDialogInOrder) { KeysTypedAtOnceAfterCtrlOReachItsDialogInOrder(); }
TEST_F(IbusKeyboardEngine, KeysTypedAtOnceAfterCtrlOReachItsDialogInOrder) {
    KeysTypedAtOnceAfterCtrlOReachItsDialogInOrder();
}

// A tool's instant taps (xdotool key with no delay), each key let go before
// the bridge hands its press back: none is left held, so Alt alone takes the
// menu.
TEST_F(IbusBridge, InstantTapsLeaveNoKeyHeld) {
    ASSERT_TRUE(SetKeyboard({"us", "", ""}));
    for (int Round = 1; Round <= 3; ++Round) {
        SCOPED_TRACE("round " + std::to_string(Round));
        EXPECT_EQ(TypeIntoDiscLabel([this] {
                      return xvfbtest::RunXdotool(Xdotool, {"key", "--delay", "0", "ctrl+a", "ctrl+a", "ctrl+a",
                                                            "ctrl+a", "ctrl+a", "alt", "End"});
                  }),
                  kMenuOpened);
    }
}

// Ctrl+O, then a path typed a quarter of a second later, all while the bridge
// is stopped: once the program leaves the bridge the path lands in the Open
// dialog's File name box, as it does when the bridge answers at once.
TEST_F(IbusBridge, KeysTypedAfterAShortcutWhileTheBridgeStallsReachTheDialogItOpens) {
    ASSERT_TRUE(SetKeyboard({"us", "", ""}));
    ASSERT_TRUE(FocusEmptyLabel());
    std::vector<TKeyStroke> Shortcut = Strokes({{"LCTL", "AD09"}});
    const std::vector<TKeyStroke> Path = Strokes({{"AD05"}, {"AB07"}, {"AD10"}, {"AB02"}, {"AD06"}, {"AB01"}});
    ASSERT_FALSE(Shortcut.empty() || Path.empty());
    Shortcut.resize(Shortcut.size() - 2);  // without its End
    HWND Dialog = nullptr;
    TestHookSetModalWindowHook([&](HWND D) { Dialog = D; });
    bool Handled = false;
    TOnKeyDown End(VK_END, [&] { Handled = true; });
    std::string Box = "<the keys did not all reach the Open dialog>";
    const auto Deadline = InAMinute();
    std::unique_ptr<TTypistOnItsOwn> Typist;
    TTimedSteps Steps(20, [&] {
        if (!Dialog || !IsWindow(Dialog)) return;
        if (EndedAsOverdue(Deadline, [&] { EndDialog(Dialog, IDCANCEL); })) return;
        if (!Typist || Typist->Ended() == -2 || !Handled || !xvfbtest::QueueEmpty()) return;
        Box = DialogItemText(Dialog, IDC_FD_NAME);
        EndDialog(Dialog, IDCANCEL);
    });
    const TX11ServerLog Before = ServerLog();
    Server.Pause();
    const auto Stopped = std::chrono::steady_clock::now();
    std::thread GoOn([&] {
        std::this_thread::sleep_until(Stopped + std::chrono::milliseconds(1500));
        Server.Continue();
    });
    Typist = std::make_unique<TTypistOnItsOwn>([&] {
        if (!xvfbtest::SendKeyStrokes(Shortcut)) return 1;
        // The user's pace: the path a quarter of a second after the shortcut.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        return xvfbtest::SendKeyStrokes(Path) ? 0 : 1;
    });
    const bool Closed = PumpUntil([&] { return Dialog && !IsWindow(Dialog); }, 60000);
    GoOn.join();
    TestHookSetModalWindowHook(nullptr);
    ASSERT_TRUE(Closed) << (Dialog ? "the Open dialog stayed open" : "Ctrl+O did not open the Open dialog");
    EXPECT_EQ(Box, "tmpxyz");
    EXPECT_TRUE(TakenAgain(Before)) << "the program did not take the bridge again as it answered";
}

// Dead-key results among the keys the stopped bridge held are typed in the
// order the keys were pressed once the program leaves the bridge, none lost.
TEST_F(IbusBridge, HeldDeadKeysAreComposedInOrderWhenTheBridgeIsLeft) {
    ASSERT_TRUE(SetKeyboard({"us", "intl", ""}));
    const struct {
        const char* Name;
        std::vector<TChord> Keys;
        const char* Typed;
    } Rows[] = {
        {"dead ', e, x", {{"AC11"}, {"AD03"}, {"AB02"}}, "\u00E9x"},
        {"dead ', e, dead ', a", {{"AC11"}, {"AD03"}, {"AC11"}, {"AC01"}}, "\u00E9\u00E1"},
    };
    for (const auto& R : Rows) {
        SCOPED_TRACE(R.Name);
        ASSERT_TRUE(FocusEmptyLabel());
        const TX11ServerLog Before = ServerLog();
        Server.Pause();
        EXPECT_EQ(TypeAfter(R.Keys), R.Typed);
        Server.Continue();
        ASSERT_TRUE(TakenAgain(Before)) << "the program did not take the bridge again as it answered";
    }
}

// Letters typed twice a few keys apart in one burst (a tool's: the server
// stamps the keys with one time, and the program, waiting on the bridge,
// sends no request between them, so a letter's two presses carry the same
// marks) while the bridge is stopped: once the program leaves the bridge
// each key types once, in order; once the bridge goes on and is taken
// again, its copies of the keys type nothing more.
TEST_F(IbusBridge, ALetterTypedTwiceInABurstWhileTheBridgeStallsTypesTwice) {
    ASSERT_TRUE(SetKeyboard({"us", "", ""}));
    for (const std::string Line : {"summer", "harbor", "ann/videos"}) {
        SCOPED_TRACE(Line);
        std::vector<TChord> Keys;
        for (char C : Line) Keys.push_back({UsPlaceOf(C)});
        ASSERT_TRUE(FocusEmptyLabel());
        const TX11ServerLog Before = ServerLog();
        Server.Pause();
        EXPECT_EQ(TypeAfter(Keys, /*Burst=*/true), Line) << "with the bridge stopped";
        Server.Continue();
        ASSERT_TRUE(TakenAgain(Before)) << "the program did not take the bridge again as it answered";
        EXPECT_EQ(TypeAfter({{"AB02"}}), Line + "x") << "after the bridge answered again";
    }
}

// The engine composing dead keys, its bridge stopped for 1.6 s, past the
// program's bound, with a sequence or part of one typed before or during the
// stop: once the program leaves the bridge each letter shows once, in order;
// once it takes the bridge again the next key types, and nothing the engine
// composed during the stop comes again.
TEST_F(IbusKeyboardEngine, ASequenceHeldAcrossAStopIsTypedOnce) {
    ASSERT_TRUE(SetKeyboard({"us", "intl", ""}));
    const struct {
        const char* Name;
        std::vector<TChord> Before;  // typed half a second before the stop
        std::vector<TChord> During;  // typed with the bridge stopped
        const char* Shown;           // UTF-8, once the program has left the bridge
        std::vector<TChord> After;   // typed once it has taken the bridge again
        const char* Typed;           // UTF-8
    } Rows[] = {
        {"dead ', half a second, stopped, e x; z", {{"AC11"}}, {{"AD03"}, {"AB02"}}, "\u00E9x", {{"AB01"}}, "\u00E9xz"},
        {"stopped, dead ' e dead ' a; x",
         {},
         {{"AC11"}, {"AD03"}, {"AC11"}, {"AC01"}},
         "\u00E9\u00E1",
         {{"AB02"}},
         "\u00E9\u00E1x"},
    };
    for (const auto& R : Rows) {
        SCOPED_TRACE(R.Name);
        ASSERT_TRUE(FocusEmptyLabel());
        if (!R.Before.empty()) {
            std::vector<TKeyStroke> Keys = Strokes(R.Before);
            ASSERT_GE(Keys.size(), 2u);
            Keys.resize(Keys.size() - 2);  // without the End
            ASSERT_TRUE(xvfbtest::SendKeyStrokes(Keys));
            // The user's pace, not a wait for the program.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        const TX11ServerLog Before = ServerLog();
        Server.Pause();
        const auto Stopped = std::chrono::steady_clock::now();
        std::thread GoOn([&] {
            std::this_thread::sleep_until(Stopped + std::chrono::milliseconds(1600));
            Server.Continue();
        });
        const bool Shown = TypeUntilShown(R.During, R.Shown);
        GoOn.join();
        ASSERT_TRUE(Shown) << "with the bridge stopped: " << frmMain->txtDiscLabel->Text();
        ASSERT_TRUE(TakenAgain(Before)) << "the program did not take the bridge again as it answered";
        EXPECT_EQ(TypeAfter(R.After), R.Typed);
    }
}

// The keyboard engine with its Ctrl+Shift+U sequence turned on (an
// environment variable of its own): it keeps the releases of Shift and Ctrl
// that end the chord, as an engine whose Shift alone switches its mode keeps
// Shift's.
class IbusCodeSequence : public IbusKeyboardEngine {
protected:
    void PrepareAppFolder() override {
        setenv("IBUS_ENABLE_CTRL_SHIFT_U", "1", 1);
        IbusKeyboardEngine::PrepareAppFolder();
    }
    void TearDown() override {
        IbusKeyboardEngine::TearDown();
        unsetenv("IBUS_ENABLE_CTRL_SHIFT_U");
    }
};

// Ctrl+Shift+U typed while the bridge is stopped a moment, so that the
// releases the engine keeps are read while the server owes the keys before
// them: they are let go with no key typed after them (as X's key map shows
// the keys up); typed again, the Settings form a click opens meanwhile takes
// the keyboard and closes on Escape; and no key is left held: Alt alone then
// takes the menu bar. Escape in the disc label box ends each sequence.
TEST_F(IbusCodeSequence, ReleasesTheEngineKeepsAreLetGoAndHoldNeitherLaterKeysNorTheFocus) {
    ASSERT_TRUE(SetKeyboard({"us", "", ""}));
    ASSERT_TRUE(FocusEmptyLabel());
    ASSERT_EQ(TypeAfter({{"AC01"}}), "a") << "through the bridge";
    const std::vector<TKeyStroke> Chord = WithoutEnd({{"LCTL", "LFSH", "AD07"}});
    ASSERT_EQ(Chord.size(), 6u);
    const auto Held = [](int Vk) { return GetKeyState(Vk) < 0 || GetAsyncKeyState(Vk) < 0; };
    // The chord, its presses of Ctrl and Shift in.
    const auto TypeChord = [&] {
        const int Downs = Seen->Of(TWinInputStep::Arrived, TWinInputKind::KeyDown);
        Server.Pause();
        const auto Stopped = std::chrono::steady_clock::now();
        std::thread GoOn([&] {
            std::this_thread::sleep_until(Stopped + std::chrono::milliseconds(70));
            Server.Continue();
        });
        const bool Sent = xvfbtest::SendKeyStrokes(Chord, std::chrono::milliseconds(5));
        GoOn.join();
        return Sent &&
               PumpUntil([&] { return Seen->Of(TWinInputStep::Arrived, TWinInputKind::KeyDown) >= Downs + 2; }, 30000);
    };
    const auto LetGo = [&] { return PumpUntil([&] { return !Held(VK_SHIFT) && !Held(VK_CONTROL); }, 20000); };

    ASSERT_TRUE(TypeChord()) << "the presses of Ctrl and Shift did not reach the program";
    EXPECT_TRUE(LetGo()) << "with no key typed after them, the releases of Shift and Ctrl did not reach the program";
    ASSERT_TRUE(xvfbtest::SendKeyStrokes(WithoutEnd({{"ESC"}})));

    ASSERT_TRUE(TypeChord()) << "the presses of Ctrl and Shift did not reach the program, the second time";
    bool Opened = false;
    std::unique_ptr<TTypistOnItsOwn> Closer;
    const auto Deadline = InAMinute();
    TTimedSteps Steps(20, [&] {
        if (!frmSettings->Showing()) return;
        Opened = true;
        if (EndedAsOverdue(Deadline, [&] { frmSettings->ModalResult = mrCancel; })) return;
        if (!Closer && XFocusOn(frmSettings->Handle()) && xvfbtest::QueueEmpty()) Closer = Type(WithoutEnd({{"ESC"}}));
    });
    ASSERT_TRUE(ClickOn(frmMain->btnSettings));
    const bool Closed =
        PumpUntil([&] { return Opened && Closer && Closer->Ended() != -2 && !frmSettings->Showing(); }, 60000);
    Steps.Stop();
    EXPECT_TRUE(Closed) << (Opened ? "the Settings form stayed open" : "the click did not open the Settings form");
    EXPECT_TRUE(LetGo()) << "the releases of Shift and Ctrl did not reach the program, the second time";
    ASSERT_TRUE(FocusEmptyLabel());
    ASSERT_TRUE(xvfbtest::SendKeyStrokes(WithoutEnd({{"ESC"}})));
    EXPECT_EQ(TypeIntoDiscLabel(Strokes({{"LALT"}})), kMenuOpened) << "a key is left held";
}

// A modal window of the program opened and closed by the user gives the
// focus back to the disc label box: typing goes on there, through no input
// method server, uim's and IBus's bridge, also with its keyboard engine.
class NoServer : public TServerTyping {};

TEST_F(NoServer, TypingGoesOnWhereItWasAfterAModalWindow) { TypingGoesOnAfterModalWindows(); }
TEST_F(InputMethodServer, TypingGoesOnWhereItWasAfterAModalWindow) { TypingGoesOnAfterModalWindows(); }
TEST_F(IbusBridge, TypingGoesOnWhereItWasAfterAModalWindow) { TypingGoesOnAfterModalWindows(); }
TEST_F(IbusKeyboardEngine, TypingGoesOnWhereItWasAfterAModalWindow) { TypingGoesOnAfterModalWindows(); }

// Keys typed at once after the key that closes a modal window (a tool's
// pace) go on in the disc label box through every method. IBus alone
// composes no dead key; its keyboard engine may send its letter after the
// next key's copy, also within one box.
TEST_F(NoServer, KeysTypedAtOnceAfterTheKeyThatClosesAWindowGoOnInTheBox) {
    KeysTypedAtOnceAfterTheKeyThatClosesAWindowGoOnInTheBox("q\u00E9x");
}
TEST_F(InputMethodServer, KeysTypedAtOnceAfterTheKeyThatClosesAWindowGoOnInTheBox) {
    KeysTypedAtOnceAfterTheKeyThatClosesAWindowGoOnInTheBox("q\u00E9x");
}
TEST_F(IbusBridge, KeysTypedAtOnceAfterTheKeyThatClosesAWindowGoOnInTheBox) {
    KeysTypedAtOnceAfterTheKeyThatClosesAWindowGoOnInTheBox("qex");
}
TEST_F(IbusKeyboardEngine, KeysTypedAtOnceAfterTheKeyThatClosesAWindowGoOnInTheBox) {
    KeysTypedAtOnceAfterTheKeyThatClosesAWindowGoOnInTheBox("q\u00E9x", {"qx\u00E9"});
}

TEST_F(NoServer, AShortcutAndTheKeyThatClosesItsWindowTypedAtOnceOpenAndCloseItUnderLoad) {
    OpenAndCloseSettingsAtOnceUnderLoad();
}
TEST_F(InputMethodServer, AShortcutAndTheKeyThatClosesItsWindowTypedAtOnceOpenAndCloseItUnderLoad) {
    OpenAndCloseSettingsAtOnceUnderLoad();
}
TEST_F(IbusBridge, AShortcutAndTheKeyThatClosesItsWindowTypedAtOnceOpenAndCloseItUnderLoad) {
    OpenAndCloseSettingsAtOnceUnderLoad();
}
TEST_F(IbusKeyboardEngine, AShortcutAndTheKeyThatClosesItsWindowTypedAtOnceOpenAndCloseItUnderLoad) {
    OpenAndCloseSettingsAtOnceUnderLoad();
}

}  // namespace

namespace {

// The program in a Turkish locale, whose C library keeps 'I' and 'i' as they
// are when it changes their case.
class KeyboardLayoutsInTurkish : public KeyboardLayouts {
protected:
    void PrepareAppFolder() override {
        KeyboardLayouts::PrepareAppFolder();
        // As main starts with LANG=tr_TR.UTF-8. The screen takes the
        // character type from the environment once a process: the other tests'
        // locale is taken first, for them, and this one set over it.
        EnsureUtf8CharacterType();
        setenv("LANG", "tr_TR.UTF-8", 1);
        Turkish.emplace("tr_TR.UTF-8");
        ASSERT_TRUE(Turkish->Set) << "the Turkish locale is missing: install locales-all";
    }
    void TearDown() override {
        KeyboardLayouts::TearDown();
        Turkish.reset();
    }
    std::optional<TCharacterTypeLocale> Turkish;
};

// Alt and the key of I take the check box whose caption marks "i", also with
// Caps Lock on or Shift held; nothing is typed and no menu opens.
TEST_F(KeyboardLayoutsInTurkish, AltAndTheKeyOfITakeTheControlMarkedI) {
    auto* Box = new TscCheckBox(frmMain);
    Box->SetLeft(8);
    Box->SetTop(8);
    Box->SetCaption("&include subtitles");
    Box->SetParent(frmMain);
    int Clicks = 0;
    Box->OnClick = [&](TObject*) { ++Clicks; };
    const TLayoutRow Rows[] = {
        {"us: Alt+I", {"us", "", ""}, {{"LALT", "AD08"}}, ""},
        {"us: Caps Lock on, Alt+I", {"us", "", ""}, {{"CAPS"}, {"LALT", "AD08"}, {"CAPS"}}, ""},
        {"us: Alt+Shift+I", {"us", "", ""}, {{"LALT", "LFSH", "AD08"}}, ""},
    };
    for (const TLayoutRow& R : Rows) {
        SCOPED_TRACE(R.Name);
        ASSERT_TRUE(SetKeyboard(R.Keyboard));
        const std::vector<TKeyStroke> Args = Strokes(R.Keys);
        ASSERT_FALSE(Args.empty()) << "a key of the row has no place on this keyboard";
        Clicks = 0;
        EXPECT_EQ(TypeIntoDiscLabel(Args), R.Typed);
        EXPECT_EQ(Clicks, 1);
    }
    Box->Free();
}

}  // namespace

namespace {

// The program in a locale the C library has and Xlib does not (Afar of
// Djibouti, in UTF-8): no input method opens, and each key types its
// keysym's character.
class KeyboardLayoutsWithoutAnInputMethod : public KeyboardLayouts {
protected:
    void PrepareAppFolder() override {
        KeyboardLayouts::PrepareAppFolder();
        REQUIRE_PROGRAM("xkbcomp", "x11-xkb-utils");
        // Set over the locale the screen takes once a process, as in Turkish.
        EnsureUtf8CharacterType();
        setenv("LANG", "aa_DJ.UTF-8", 1);
        Afar.emplace("aa_DJ.UTF-8");
        ASSERT_TRUE(Afar->Set) << "the Afar locale is missing: install locales-all";
    }
    void TearDown() override {
        KeyboardLayouts::TearDown();
        Afar.reset();
    }
    std::optional<TCharacterTypeLocale> Afar;
};

// A keymap may name a keysym of U+DC80..U+DCFF, the escapes that stand for
// the bytes of names that are not UTF-8: typed, it is U+FFFD, never the byte.
TEST_F(KeyboardLayoutsWithoutAnInputMethod, AKeysymOfAByteEscapeTypesTheReplacementCharacter) {
    ASSERT_TRUE(SetKeyboard({"us", "", ""}));
    // The US keymap with such keysyms on the first two letters of the top row.
    ASSERT_EQ(std::system("setxkbmap -layout us -option '' -print | "
                          "sed '/xkb_symbols/s/};/key <AD01> { [ 0x0100DC80 ] }; key <AD02> { [ 0x0100DCFF ] }; };/' | "
                          "xkbcomp -w 0 - \"$DISPLAY\""),
              0);
    EXPECT_EQ(TypeIntoOpenDialog(Strokes({{"AD01"}, {"AC01"}, {"AD02"}})), "\uFFFDa\uFFFD")
        << "the File name box's name";
}

}  // namespace
