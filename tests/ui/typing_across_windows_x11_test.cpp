// Keys typed as a window opens or closes, on a real X server without and with
// a window manager (openbox), sent by xdotool through the server as a
// keyboard sends them (no target window, at xdotool's pace):
// - Ctrl+O, then text typed into the Open dialog's File name box lands there,
//   also while the server still sends the keys to the main window, and also
//   typed with Ctrl+O before the dialog came up; Ctrl+O, then Escape or
//   Alt+F4, closes the dialog, Escape typed with Ctrl+O too, and typing goes
//   on in the main window.
// - Alt+F, F10, or Alt alone then Down, Escape, Escape, then text typed into
//   the disc label box lands there. Alt closes a menu opened by a click, and
//   it stays closed, also after the window manager took Alt+F4.
// - Shift, Ctrl or Alt held while a window opens or closes and let go after
//   it did: the text typed next arrives as typed.
// - F2 and Escape typed at once open and close the Settings form, and its
//   window leaves the screen each time, also where the manager had not yet
//   shown it as it closed; typing goes on in the main window.
// Typing in the main window ends with a Tab, which the window's dialog keys
// take only without a modifier held. The chords' keys are sent while the
// program is busy, so it reads their releases once the window has opened or
// closed, as on a busy machine. A missing Xvfb, xdotool or openbox fails,
// naming its package.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/commctl/commctrl.h"
#include "platform/commctl/commdlg.h"
#include "platform/commctl/testhooks.h"
#include "platform/system/process.h"
#include "skin/skin_manager.h"
#include "skin/skin_menubar.h"
#include "skin/skin_window.h"
#include "tests/ui/timed_steps.h"
#include "tests/ui/x11_program.h"
#include "ui/settings_wnd.h"

namespace {

using xvfbtest::DialogItemText;
using xvfbtest::PumpUntil;
using xvfbtest::TOnKeyDown;
using xvfbtest::TXdotoolOnItsOwn;
using xvfbtest::XFocusOn;

// Lower case, so that xdotool types it without Shift of its own.
const std::string kTyped = "summer clips 2024";
const int kTypedKeyUps = static_cast<int>(kTyped.size());

class TypingAcrossWindows : public xvfbtest::TTypingOnX11, public ::testing::WithParamInterface<bool> {
protected:
    TypingAcrossWindows() : TTypingOnX11("tessaro_typing_x11") {}
    void PrepareAppFolder() override {
        if (GetParam()) StartOpenbox();
    }
    int KeyUpsArrived() const { return Seen->KeyUpsArrived(); }
    bool KeysRouted(int Before, int Expected) const { return Seen->KeyUpsRouted(Before, Expected); }
    // Starts with an empty disc label box that has the focus.
    void EmptyDiscLabel() {
        frmMain->txtDiscLabel->SetText("");
        frmMain->txtDiscLabel->SetFocus();
    }
    // Types the text and a Tab into the main window once the server sends it
    // the keys. "" when the disc label box then holds the text and the Tab
    // moved on from it; else what went wrong.
    std::string TypeIntoDiscLabel() {
        if (!PumpUntil([] { return frmMain->txtDiscLabel->Focused() && XFocusOn(frmMain->Handle()); }, 30000))
            return frmMain->txtDiscLabel->Focused() ? "the server did not give the main window the keyboard's focus"
                                                    : "the disc label box did not get the focus back";
        const int Before = KeyUpsArrived();
        TXdotoolOnItsOwn Typist(Xdotool, {"type", kTyped + "\t"});
        if (!PumpUntil([&] { return Typist.Ended() != -2 && KeysRouted(Before, kTypedKeyUps + 1); }, 30000))
            return "the typed keys did not all reach the program";
        const std::string Text = frmMain->txtDiscLabel->Text();
        if (Text != kTyped) return "the disc label box holds \"" + Text + "\"";
        if (frmMain->txtDiscLabel->Focused()) return "the Tab left the focus in the disc label box";
        return "";
    }
};

// What the user does in the Open dialog that Ctrl+O opened, and what comes of it.
struct TInOpenDialog {
    const char* Name;
    std::vector<std::string> Keys;  // xdotool's arguments
    int KeyUps;
    // Typed while the server sends the keys to the main window, the program
    // busy meanwhile: as on a desktop whose manager moves the keyboard's
    // focus to the dialog a moment after it came up.
    bool FocusLeftBehind;
    bool Closes;  // the keys close the dialog, and typing goes on in the
                  // main window; else the dialog's File name box holds the
                  // text typed
    // Sent with Ctrl+O as one command while the program is busy: the
    // program reads them after Ctrl+O, before the dialog comes up.
    bool WithCtrlO = false;
};

TEST_P(TypingAcrossWindows, KeysAfterCtrlOReachTheOpenDialog) {
    const TInOpenDialog Cases[] = {
        {"text", {"type", kTyped}, kTypedKeyUps, false, false},
        {"text while the server sends keys to the main window", {"type", kTyped}, kTypedKeyUps, true, false},
        {"Escape", {"key", "Escape"}, 1, false, true},
        // Under a window manager its own key: Alt's release goes to it, not to us.
        {"Alt+F4", {"key", "alt+F4"}, 2, false, true},
        {"text typed with Ctrl+O", {"type", kTyped}, kTypedKeyUps, false, false, true},
        {"Escape typed with Ctrl+O", {"key", "Escape"}, 1, false, true, true},
    };
    for (const TInOpenDialog& C : Cases) {
        SCOPED_TRACE(C.Name);
        EmptyDiscLabel();
        HWND Dialog = nullptr;
        TestHookSetModalWindowHook([&](HWND D) { Dialog = D; });
        std::unique_ptr<TXdotoolOnItsOwn> Typist;
        int Before = 0;
        bool Typing = false, Read = false, ServerFocus = false;
        std::string Box;
        const auto Deadline = InAMinute();
        TTimedSteps Steps(20, [&] {
            if (!Dialog || !IsWindow(Dialog) || Read) return;
            if (EndedAsOverdue(Deadline, [&] { EndDialog(Dialog, IDCANCEL); })) return;
            if (!Typing) {
                // Typed once the dialog is up, wherever the server has its focus.
                if (!xvfbtest::OnScreen(Dialog) || GetFocus() != GetDlgItem(Dialog, IDC_FD_NAME)) return;
                Before = KeyUpsArrived();
                Typing = true;
                if (!C.FocusLeftBehind) {
                    Typist = std::make_unique<TXdotoolOnItsOwn>(Xdotool, C.Keys);
                    return;
                }
                std::vector<std::string> Keys = {"windowfocus", "--sync",
                                                 std::to_string(X11WindowId(WinCurrentScreen(), frmMain->Handle()))};
                Keys.insert(Keys.end(), C.Keys.begin(), C.Keys.end());
                EXPECT_EQ(Run(Keys), 0);
                return;
            }
            if ((Typist && Typist->Ended() == -2) || !KeysRouted(Before, C.KeyUps)) return;
            // Typed before the dialog came up: read once the server shows it
            // and sends it the keys, as for the keys typed after.
            if (C.WithCtrlO && (!xvfbtest::OnScreen(Dialog) || !XFocusOn(Dialog))) return;
            Read = true;
            Box = DialogItemText(Dialog, IDC_FD_NAME);
            ServerFocus = XFocusOn(Dialog);
            EndDialog(Dialog, IDCANCEL);
        });
        // All of Ctrl+O's four events wait for the program, which reads the
        // releases while it opens the dialog, and so do the keys sent with it.
        std::vector<std::string> Shortcut = {"key", "ctrl+o"};
        if (C.WithCtrlO) {
            Before = KeyUpsArrived() + 2;
            Typing = true;
            Shortcut.insert(Shortcut.end(), C.Keys.begin(), C.Keys.end());
        }
        ASSERT_EQ(Run(Shortcut), 0);
        ASSERT_TRUE(PumpUntil([&] { return Dialog && !IsWindow(Dialog); }, 60000))
            << (Dialog ? "the Open dialog stayed open" : "Ctrl+O did not open the Open dialog");
        Steps.Stop();
        Typist.reset();
        if (C.Closes) {
            EXPECT_FALSE(Read) << "the dialog stayed open; its File name box holds \"" << Box << "\"";
        } else {
            EXPECT_TRUE(Read);
            EXPECT_EQ(Box, kTyped);
            EXPECT_TRUE(ServerFocus) << "the server sends the keys elsewhere than to the dialog";
        }
        EXPECT_EQ(TypeIntoDiscLabel(), "");
    }
}

// Keys that may open the File menu, then two Escapes. The menu bar's titles
// carry no mnemonic: Alt+F opens nothing and the Escapes reach the main
// window; F10, or Alt pressed and let go alone then Down, opens the File
// menu, and the Escapes close it.
struct TMenuKeys {
    std::vector<std::string> Keys;  // xdotool's key command's
    int KeyUps;
    bool OpensMenu;
};

TEST_P(TypingAcrossWindows, TextTypedAfterAMenuKeyAndTwoEscapesReachesTheDiscLabelBox) {
    const TMenuKeys Cases[] = {{{"alt+f"}, 2, false}, {{"F10"}, 1, true}, {{"alt", "Down"}, 2, true}};
    for (const TMenuKeys& C : Cases) {
        SCOPED_TRACE(C.Keys[0] + (C.Keys.size() > 1 ? " " + C.Keys[1] : ""));
        EmptyDiscLabel();
        HWND Popup = nullptr;
        TestHookSetModalWindowHook([&](HWND P) { Popup = P; });
        std::unique_ptr<TXdotoolOnItsOwn> Escapes;
        auto SendEscapes = [&] {
            Escapes = std::make_unique<TXdotoolOnItsOwn>(Xdotool, std::vector<std::string>{"key", "Escape", "Escape"});
        };
        const auto Deadline = InAMinute();
        TTimedSteps Steps(20, [&] {
            if (!Popup || !IsWindow(Popup) || EndedAsOverdue(Deadline, [] { EndMenu(); })) return;
            if (!Escapes && xvfbtest::OnScreen(Popup)) SendEscapes();
        });
        const int Before = KeyUpsArrived();
        std::vector<std::string> Keys = {"key"};
        Keys.insert(Keys.end(), C.Keys.begin(), C.Keys.end());
        ASSERT_EQ(Run(Keys), 0);
        if (!C.OpensMenu) {
            ASSERT_TRUE(PumpUntil([&] { return KeysRouted(Before, C.KeyUps); }, 30000));
            SendEscapes();
        }
        ASSERT_TRUE(PumpUntil(
            [&] { return Escapes && Escapes->Ended() != -2 && KeysRouted(Before, C.KeyUps + 2) && !IsWindow(Popup); },
            30000))
            << (!C.OpensMenu || Popup ? "the Escapes did not reach the program, or left the File menu open"
                                      : "the key did not open the File menu");
        Steps.Stop();
        Escapes.reset();
        EXPECT_EQ(Popup != nullptr, C.OpensMenu);
        EXPECT_EQ(TypeIntoDiscLabel(), "");
    }
}

// Alt pressed and let go while a menu opened by a click on File is up closes
// the menu, and it stays closed: also after Alt+F4 closed the Open dialog,
// which under a window manager is its key (only Alt's press and release
// reach the program). Typing then lands in the disc label box.
TEST_P(TypingAcrossWindows, AltClosesAMenuOpenedByAClickAndItStaysClosed) {
    const struct {
        const char* Name;
        bool AfterAltF4;
    } Cases[] = {{"File clicked", false}, {"File clicked after Alt+F4 closed the Open dialog", true}};
    TSkinnedWindow* Skin = SkinManager ? SkinManager->FindSkinForm(frmMain->Handle()) : nullptr;
    ASSERT_TRUE(Skin && Skin->MenuBar && !Skin->MenuBar->Items.empty()) << "the main window has no skinned menu bar";
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EmptyDiscLabel();
        std::unique_ptr<TXdotoolOnItsOwn> Typist;
        if (C.AfterAltF4) {
            HWND Dialog = nullptr;
            TestHookSetModalWindowHook([&](HWND D) { Dialog = D; });
            const auto Deadline = InAMinute();
            TTimedSteps Steps(20, [&] {
                if (Typist || !Dialog || !IsWindow(Dialog)) return;
                if (EndedAsOverdue(Deadline, [&] { EndDialog(Dialog, IDCANCEL); })) return;
                if (xvfbtest::OnScreen(Dialog) && GetFocus() == GetDlgItem(Dialog, IDC_FD_NAME) && XFocusOn(Dialog))
                    Typist = std::make_unique<TXdotoolOnItsOwn>(Xdotool, std::vector<std::string>{"key", "alt+F4"});
            });
            const int Before = KeyUpsArrived();
            frmMain->dlgOpen->Execute();
            Steps.Stop();
            ASSERT_TRUE(Typist) << "Alt+F4 was not pressed";
            // Alt's release has been read and handled.
            ASSERT_TRUE(PumpUntil(
                [&] { return Typist->Ended() != -2 && GetAsyncKeyState(VK_MENU) >= 0 && KeysRouted(Before, 1); },
                30000));
            Typist.reset();
        }
        // The menus that come up: the first is File's, opened by the click;
        // any other is closed at once.
        int Menus = 0;
        HWND Popup = nullptr;
        TestHookSetModalWindowHook([&](HWND P) {
            if (++Menus == 1)
                Popup = P;
            else
                EndMenu();
        });
        int Before = 0;
        const auto Deadline = InAMinute();
        TTimedSteps Steps(20, [&] {
            if (!Popup || !IsWindow(Popup) || EndedAsOverdue(Deadline, [] { EndMenu(); })) return;
            if (Typist || !xvfbtest::OnScreen(Popup)) return;
            Before = KeyUpsArrived();
            Typist = std::make_unique<TXdotoolOnItsOwn>(Xdotool, std::vector<std::string>{"key", "alt"});
        });
        const TRect& File = Skin->MenuBar->Items[0]->Rect;
        RECT Main{};
        GetWindowRect(frmMain->Handle(), &Main);
        ASSERT_TRUE(ClickAt(POINT{Main.left + (File.left + File.right) / 2, Main.top + (File.top + File.bottom) / 2}));
        ASSERT_TRUE(PumpUntil(
            [&] {
                return Typist && Typist->Ended() != -2 && KeysRouted(Before, 1) && !IsWindow(Popup) &&
                       xvfbtest::QueueEmpty();
            },
            60000))
            << (Popup ? "Alt did not close the menu" : "the click did not open the File menu");
        Steps.Stop();
        Typist.reset();
        TestHookSetModalWindowHook(nullptr);
        EXPECT_EQ(Menus, 1) << "a menu opened again at Alt's release";
        EXPECT_EQ(TypeIntoDiscLabel(), "");
    }
}

// A modifier held while a window opens or closes, let go after.
struct TModifierHeld {
    const char* Name;  // xdotool's
    int Key;
    bool Opens;  // the Open dialog opens on its key-down, else it closes
};

TEST_P(TypingAcrossWindows, AModifierLetGoAfterAWindowOpensOrClosesLeavesTypingAsTyped) {
    const TModifierHeld Cases[] = {
        {"shift", VK_SHIFT, true},  {"ctrl", VK_CONTROL, true},  {"alt", VK_MENU, true},
        {"shift", VK_SHIFT, false}, {"ctrl", VK_CONTROL, false}, {"alt", VK_MENU, false},
    };
    for (const TModifierHeld& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + (C.Opens ? " held while the Open dialog opens" : " held while it closes"));
        EmptyDiscLabel();
        HWND Dialog = nullptr;
        TestHookSetModalWindowHook([&](HWND D) { Dialog = D; });
        const std::vector<std::string> Press = {"keydown", C.Name, "keyup", C.Name};
        std::unique_ptr<TOnKeyDown> Shortcut;
        std::unique_ptr<TXdotoolOnItsOwn> Typist;
        int Before = 0;
        bool Read = false;
        std::string Box;
        const auto Deadline = InAMinute();
        TTimedSteps Steps(20, [&] {
            if (!Dialog || !IsWindow(Dialog) || Read) return;
            if (EndedAsOverdue(Deadline, [&] { EndDialog(Dialog, IDCANCEL); })) return;
            if (!xvfbtest::OnScreen(Dialog) || GetFocus() != GetDlgItem(Dialog, IDC_FD_NAME)) return;
            if (!C.Opens) {
                if (Shortcut) return;
                // The key-down closes the dialog; the release waits for the program until then.
                Shortcut = std::make_unique<TOnKeyDown>(C.Key, [&] { EndDialog(Dialog, IDCANCEL); });
                EXPECT_EQ(Run(Press), 0);
                return;
            }
            if (!Typist) {
                Before = KeyUpsArrived();
                Typist = std::make_unique<TXdotoolOnItsOwn>(Xdotool, std::vector<std::string>{"type", kTyped});
                return;
            }
            if (Typist->Ended() == -2 || !KeysRouted(Before, kTypedKeyUps)) return;
            Read = true;
            Box = DialogItemText(Dialog, IDC_FD_NAME);
            EndDialog(Dialog, IDCANCEL);
        });
        if (C.Opens) {
            // The key-down opens the dialog; the release waits for the program until then.
            Shortcut = std::make_unique<TOnKeyDown>(C.Key, [] { frmMain->dlgOpen->Execute(); });
            ASSERT_EQ(Run(Press), 0);
            ASSERT_TRUE(PumpUntil([&] { return Dialog && !IsWindow(Dialog); }, 60000))
                << (Dialog ? "the Open dialog stayed open" : "the key did not open the Open dialog");
            EXPECT_TRUE(Read);
            EXPECT_EQ(Box, kTyped);
        } else {
            frmMain->dlgOpen->Execute();
            EXPECT_TRUE(Shortcut && Shortcut->Acted()) << "the dialog did not close on the key";
        }
        Steps.Stop();
        Typist.reset();
        Shortcut.reset();
        EXPECT_EQ(TypeIntoDiscLabel(), "");
    }
}

// The manager stopped while the keys are typed (busy a moment, as on a loaded
// machine): the form is shown and hidden before it handles the map, and it
// handles the hiding after that. The manager made to answer a request of its
// own afterwards has handled both.
TEST_P(TypingAcrossWindows, AShortcutAndTheKeyThatClosesItsWindowTypedAtOnceLeaveNoWindowOnTheScreen) {
    for (int I = 1; I <= 5; ++I) {
        SCOPED_TRACE("pair " + std::to_string(I));
        ASSERT_TRUE(PumpUntil([] { return XFocusOn(frmMain->Handle()); }, 30000))
            << "the main window did not get the keyboard back";
        const int Before = KeyUpsArrived();
        if (Openbox.Running()) {
            ASSERT_TRUE(Openbox.Pause(/*Paused=*/true));
        }
        TXdotoolOnItsOwn Typist(Xdotool, {"key", "--delay", "10", "F2", "Escape"});
        // The form is ended here if it is still up once both keys were
        // handled (a key lost before it was up), as this checks its window.
        TTimedSteps Steps(20, [&] {
            if (Typist.Ended() != -2 && KeysRouted(Before, 2) && frmSettings->Showing())
                frmSettings->ModalResult = mrCancel;
        });
        const bool Closed = PumpUntil(
            [&] { return Typist.Ended() != -2 && KeysRouted(Before, 2) && !frmSettings->Showing(); }, 60000);
        Steps.Stop();
        if (Openbox.Running()) {
            ASSERT_TRUE(Openbox.Pause(/*Paused=*/false));
            ASSERT_EQ(Run({"windowactivate", "--sync",
                           std::to_string(X11WindowId(WinCurrentScreen(), frmMain->Handle()))}),
                      0);
        }
        ASSERT_TRUE(Closed) << "the keys did not all reach the program";
        // Closed in the program, and so on the screen: a window the manager
        // maps once the program has hidden it stays there for good.
        EXPECT_TRUE(PumpUntil([] { return !xvfbtest::Viewable(X11WindowId(WinCurrentScreen(), frmSettings->Handle())); }, 10000))
            << "the Settings form's window stayed on the screen after it closed";
    }
    EmptyDiscLabel();
    EXPECT_EQ(TypeIntoDiscLabel(), "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, TypingAcrossWindows, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) {
                             return std::string(I.param ? "UnderOpenbox" : "WithoutAWindowManager");
                         });

}  // namespace
