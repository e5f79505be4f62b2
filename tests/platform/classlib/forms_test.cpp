// Forms, the application loop, modal loops, actions, menus and threads, on the
// headless screen.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>

#include "platform/classlib/actnlist.h"
#include "platform/classlib/appevnts.h"
#include "platform/classlib/buttons.h"
#include "platform/classlib/clipboard.h"
#include "platform/classlib/comctrls.h"
#include "platform/classlib/stdctrls.h"
#include "platform/classlib/toolbar.h"
#include "platform/classlib/extctrls.h"
#include "platform/classlib/forms.h"
#include "platform/classlib/menus.h"
#include "platform/classlib/testhooks.h"
#include "platform/classlib/threads.h"
#include "platform/commctl/commctrl.h"
#include "platform/win/winscreen.h"
#include "platform/system/process.h"
#include "tests/dynamic_type.h"

// Defined in the global namespace with TRect, so the EXPECT_EQ checks on BoundsRect below can find
// it.
inline bool operator==(const TRect& A, const TRect& B) {
    return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}
// Lets gtest print both rectangles when a rectangle check fails.
inline std::ostream& operator<<(std::ostream& O, const TRect& R) {
    return O << "(" << R.left << "," << R.top << "," << R.right << "," << R.bottom << ")";
}

namespace {

// At the end, all threads must have ended within 5 s before the hooks stop.
class Env : public ::testing::Environment {
public:
    void SetUp() override { TestHooks::Start(); }
    void TearDown() override {
        // A thread still running at the end fails the run instead of outliving the hooks.
        EXPECT_TRUE(TThread::WaitForAllEnded(5000));
        TestHooks::Stop();
    }
};
const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new Env);

// A form with handlers bound by name, as the program's forms are.
class TfrmTest : public TForm {
public:
    // Only registers names here; MakeForm loads the form text afterwards, and the form text refers
    // to these names.
    explicit TfrmTest(TComponent* Owner) : TForm(Owner) {
        DefineMethod("FormCreate", &TfrmTest::FormCreate);
        DefineMethod("actGoExecute", &TfrmTest::actGoExecute);
        DefineMethod("actGoUpdate", &TfrmTest::actGoUpdate);
        DefineMethod("aclMainUpdate", &TfrmTest::aclMainUpdate);
        DefineMethod("pnlTopMouseDown", &TfrmTest::pnlTopMouseDown);
        DefineMethod("tmrTickTimer", &TfrmTest::tmrTickTimer);
        DefineField("actGo", actGo);
        DefineField("pnlTop", pnlTop);
        DefineField("pnlClient", pnlClient);
        DefineField("pnlBottom", pnlBottom);
        DefineField("pnlGo", pnlGo);
        DefineField("mniGo", mniGo);
        DefineField("tmrTick", tmrTick);
    }
    void FormCreate(TObject*) { ++Created; }
    void actGoExecute(TObject*) { ++Executed; }
    void actGoUpdate(TObject*) { actGo->SetEnabled(GoAllowed); }
    // Handled stays false, so each action's own OnUpdate, here actGoUpdate, still runs after the
    // list's handler.
    void aclMainUpdate(TBasicAction*, bool& Handled) { ++ListUpdates; Handled = false; }
    // X and Y are in the panel's client coordinates.
    void pnlTopMouseDown(TObject*, TMouseButton B, TShiftState, int X, int Y) { LastDown = POINT{X, Y}; (void)B; }
    void tmrTickTimer(TObject*) { ++Ticks; }
    TAction* actGo = nullptr;
    TPanel *pnlTop = nullptr, *pnlClient = nullptr, *pnlBottom = nullptr, *pnlGo = nullptr;
    TMenuItem* mniGo = nullptr;
    TTimer* tmrTick = nullptr;
    int Created = 0, Executed = 0, ListUpdates = 0, Ticks = 0;
    bool GoAllowed = true;
    POINT LastDown{-1, -1};
};

// pnlGo is anchored to the right at 200 + 90, which leaves 10 pixels to the edge; actGo's stored
// ShortCut must come out as Ctrl+G; the form names mnuMain before mnuMain is declared, so
// references must resolve after loading.
const char* const TestForm = R"(object frmTest: TfrmTest
  Left = 100
  Top = 80
  BorderStyle = bsSingle
  Caption = 'Test'
  ClientHeight = 200
  ClientWidth = 300
  Color = clBtnFace
  Font.Name = 'Tahoma'
  Font.Height = -11
  Menu = mnuMain
  KeyPreview = True
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object pnlTop: TPanel
    Left = 0
    Top = 0
    Width = 300
    Height = 40
    Align = alTop
    Caption = 'Top'
    OnMouseDown = pnlTopMouseDown
    object pnlGo: TPanel
      Left = 200
      Top = 5
      Width = 90
      Height = 30
      Anchors = [akTop, akRight]
      Action = actGo
    end
  end
  object pnlBottom: TPanel
    Left = 0
    Top = 170
    Width = 300
    Height = 30
    Align = alBottom
  end
  object pnlClient: TPanel
    Left = 0
    Top = 40
    Width = 300
    Height = 130
    Align = alClient
    BevelOuter = bvLowered
  end
  object aclMain: TActionList
    OnUpdate = aclMainUpdate
    Left = 8
    Top = 8
    object actGo: TAction
      Caption = 'Go'
      ShortCut = 16455
      OnExecute = actGoExecute
      OnUpdate = actGoUpdate
    end
  end
  object mnuMain: TMainMenu
    object mniFile: TMenuItem
      Caption = 'File'
      object mniGo: TMenuItem
        Action = actGo
      end
    end
  end
  object tmrTick: TTimer
    Interval = 20
    OnTimer = tmrTickTimer
  end
end
)";

// Application owns the form; OnCreate runs during LoadFromText, so Created is 1 once this returns.
TfrmTest* MakeForm() {
    auto* F = new TfrmTest(Application);
    F->LoadFromText(TestForm, "test.frm");
    return F;
}

// The alTop, alBottom and alClient panels must share the 300 by 200 client area in that order: 0
// to 40, 170 to 200, and 40 to 170 between.
TEST(Forms, LoadedFormAlignsPanelsAnchorsAndLinksActions) {
    TfrmTest* F = MakeForm();
    EXPECT_EQ(F->Created, 1);
    EXPECT_EQ(F->ClientWidth(), 300);
    EXPECT_EQ(F->ClientHeight(), 200);
    EXPECT_EQ(F->pnlTop->BoundsRect(), TRect(0, 0, 300, 40));
    EXPECT_EQ(F->pnlBottom->BoundsRect(), TRect(0, 170, 300, 200));
    EXPECT_EQ(F->pnlClient->BoundsRect(), TRect(0, 40, 300, 170));
    EXPECT_EQ(F->pnlGo->Caption(), "Go");
    EXPECT_EQ(F->mniGo->Caption(), "Go");
    EXPECT_EQ(F->mniGo->ShortCut(), TextToShortCut("Ctrl+G"));
    bool Idled = false;
    // Done = true lets HandleMessage wait for the next message once the idle handler has run.
    Application->OnIdle = [&](TObject*, bool& Done) {
        Idled = true;
        Done = true;
    };
    F->Show();
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->Showing(); }, 2000, "the form to show"));
    EXPECT_EQ(Screen->ActiveForm(), F);
    PostMessageA(F->Handle(), WM_NULL, 0, 0);
    Idled = false;
    // The posted message, and whatever else came meanwhile (the form's 20 ms
    // timer, on a busy machine more than once), then nothing waiting: idle,
    // then wait (the timer ends it).
    for (int Handled = 0; Handled < 1000 && !Idled; ++Handled) Application->HandleMessage();
    EXPECT_TRUE(Idled);
    Application->OnIdle = nullptr;
    // Wider by 100: aligned panels follow, the right-anchored one moves.
    F->SetClientWidth(400);
    EXPECT_EQ(F->pnlTop->Width(), 400);
    EXPECT_EQ(F->pnlClient->BoundsRect(), TRect(0, 40, 400, 170));
    EXPECT_EQ(F->pnlGo->Left(), 300);
    F->Free();
}

TEST(Forms, ClickShortcutAndUpdateRunTheAction) {
    TfrmTest* F = MakeForm();
    F->Show();
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->Showing(); }, 2000, "the form"));
    // pnlGo's Action is actGo, so a click on the panel runs the action.
    TestHooks::Click(F->pnlGo);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->Executed == 1; }, 2000, "the click to run actGo"));
    // The mouse event of the panel under the button got client coordinates.
    TestHooks::Click(F->pnlTop->ClientToScreen(POINT{10, 12}));
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->LastDown.x == 10 && F->LastDown.y == 12; }, 2000, "OnMouseDown"));
    // 'G' pressed with Ctrl; the form's menu holds actGo's shortcut.
    TestHooks::PressKey('G', false, true);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->Executed == 2; }, 2000, "Ctrl+G to run actGo"));
    // The action list's OnUpdate must have run during idle handling.
    EXPECT_GT(F->ListUpdates, 0);
    // OnUpdate disables: the panel and the menu item follow, the shortcut does nothing.
    F->GoAllowed = false;
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return !F->actGo->Enabled(); }, 2000, "the idle update"));
    EXPECT_FALSE(F->pnlGo->Enabled());
    EXPECT_FALSE(F->mniGo->Enabled());
    EXPECT_FALSE(IsWindowEnabled(F->pnlGo->Handle()));
    // GetMenuState answers -1 when the command is not in the menu; that would make the MF_GRAYED
    // test meaningless, so it is checked first.
    UINT State = GetMenuState(F->Menu()->Handle(), F->mniGo->Command(), MF_BYCOMMAND);
    EXPECT_NE(State, static_cast<UINT>(-1));
    EXPECT_TRUE(State & MF_GRAYED);
    TestHooks::PressKey('G', false, true);
    // Pending messages are handled before the count is checked, so a shortcut that still ran would
    // show in Executed.
    TestHooks::PumpPending();
    EXPECT_EQ(F->Executed, 2);
    F->GoAllowed = true;
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->mniGo->Enabled(); }, 2000, "re-enabling"));
    // A menu command runs the item's action.
    SendMessageA(F->Handle(), WM_COMMAND, F->mniGo->Command(), 0);
    EXPECT_EQ(F->Executed, 3);
    F->Free();
}

// A form's controls and menu items show their actions' state in the window's
// first picture: the update runs when the form is shown, not only once the
// program is idle, and an update that throws is reported, not let through.
TEST(Forms, ActionsAreUpToDateWhenTheWindowFirstShows) {
    // Nothing is pumped between Show and the checks: the disabled state must already be set when
    // Show returns.
    TfrmTest* F = MakeForm();
    F->GoAllowed = false;
    F->Show();
    EXPECT_TRUE(IsWindowVisible(F->Handle()));
    EXPECT_FALSE(F->actGo->Enabled());
    EXPECT_FALSE(F->pnlGo->Enabled());
    EXPECT_FALSE(F->mniGo->Enabled());
    EXPECT_FALSE(IsWindowEnabled(F->pnlGo->Handle()));
    F->Free();

    TfrmTest* G = MakeForm();
    std::string Reported;
    Application->OnException = [&](TObject*, const std::exception& E) { Reported = E.what(); };
    // A throwing OnUpdate must neither stop the form from showing nor escape Show; it goes to
    // OnException instead.
    G->actGo->OnUpdate = [](TObject*) { throw std::runtime_error("update failed"); };
    G->Show();
    EXPECT_TRUE(IsWindowVisible(G->Handle()));
    EXPECT_EQ(Reported, "update failed");
    Application->OnException = nullptr;
    G->Free();
}

TEST(Forms, ShowModalReturnsTheResultSetFromInsideItsLoopWhileTimersRun) {
    // SetModalWatchdog(5000) is set for this test's modal loop and set back to 0 at its end.
    TfrmTest* F = MakeForm();
    TestHooks::SetModalWatchdog(5000);
    // OnNextModal's callback runs with the modal form while its loop runs; here it hooks the
    // form's own 20 ms timer.
    TestHooks::OnNextModal([](TCustomForm* M) {
        auto* T = static_cast<TfrmTest*>(M);
        // Let the form's timer tick a few times, then answer.
        T->tmrTick->OnTimer = [T](TObject*) {
            // ModalResult is set inside a timer event, and the loop must end on it with exactly
            // three ticks counted.
            if (++T->Ticks == 3) T->ModalResult = mrOk;
        };
    });
    EXPECT_EQ(F->ShowModal(), mrOk);
    EXPECT_EQ(F->Ticks, 3);
    EXPECT_FALSE(F->Visible());
    EXPECT_TRUE(TestHooks::Failures().empty());
    TestHooks::SetModalWatchdog(0);
    F->Free();
}

// The outer form's modal callback opens the inner one inside the outer loop; the inner loop ends
// only when the outer timer has ticked twice since it began and the worker's Synchronize has run.
TEST(Forms, NestedModalLoopsKeepTimersPostedMessagesAndSynchronizeFlowing) {
    TfrmTest* Outer = MakeForm();
    Outer->SetName("frmOuter");
    TfrmTest* Inner = MakeForm();
    Inner->SetName("frmInner");
    TestHooks::SetModalWatchdog(5000);
    // Atomic because the worker thread reads and the GUI thread writes it; 0 means Synchronize has
    // not run yet.
    std::atomic<DWORD> SyncThread{0};
    DWORD Gui = GetCurrentThreadId();
    int OuterTicksSeenInside = -1;
    bool PostedArrived = false;
    struct TWorker : TThread {
        std::function<void()> Body;
        void Execute() override { Body(); }
    };
    TWorker W;
    TestHooks::OnNextModal([&](TCustomForm*) {
        TestHooks::OnNextModal([&](TCustomForm*) {
            int Before = Outer->Ticks;
            PostMessageA(Inner->Handle(), WM_NULL, 0, 0);
            // The worker's body only calls Synchronize, whose function records the thread it runs
            // on; this must be the GUI thread even under two nested modal loops.
            W.Body = [&] { W.Synchronize([&] { SyncThread = GetCurrentThreadId(); }); };
            W.Start();
            // Before is captured by value, so the count compared is the outer count from when the
            // inner loop began.
            Inner->tmrTick->OnTimer = [&, Before](TObject*) {
                ++Inner->Ticks;
                PostedArrived = true;
                // The outer form's timer keeps ticking under the inner loop.
                if (Outer->Ticks >= Before + 2 && SyncThread != 0) {
                    OuterTicksSeenInside = Outer->Ticks - Before;
                    Inner->ModalResult = mrYes;
                }
            };
        });
        EXPECT_EQ(Inner->ShowModal(), mrYes);
        // Set after the inner ShowModal returns, so the outer loop ends only once the inner has
        // closed.
        Outer->ModalResult = mrNo;
    });
    EXPECT_EQ(Outer->ShowModal(), mrNo);
    // Waits for the worker before the checks, so its TThread is finished before W goes out of
    // scope.
    W.WaitFor();
    EXPECT_TRUE(PostedArrived);
    EXPECT_GE(OuterTicksSeenInside, 2);
    EXPECT_EQ(SyncThread.load(), Gui);
    // gtest evaluates the text after << only when the check fails, that is when the list is not
    // empty, so front() always has an element there.
    EXPECT_TRUE(TestHooks::Failures().empty()) << TestHooks::Failures().front();
    TestHooks::SetModalWatchdog(0);
    Inner->Free();
    Outer->Free();
}

// A modal form takes the focus from the form below (disabling a window takes
// its focus), and gives it back to the control that had it as it closes: a
// text box with its caret where it was, its text not selected. Shown again,
// the modal form starts as it did the first time, not from the control last
// focused in it.
template <class T>
T* ControlOf(TForm* Form, int Top, int Width, int Height) {
    // The form both owns the control and is its parent; all controls sit at x = 8.
    auto* C = new T(Form);
    C->SetParent(Form);
    C->SetBounds(8, Top, Width, Height);
    return C;
}

// Three rounds, each one showing the same modal form again: focus on a text box, on a button, then
// on the text box once more.
TEST(Forms, AModalFormGivesTheFocusBackToTheControlThatHadIt) {
    auto* Main = new TForm(Application);
    auto* Box = ControlOf<TEdit>(Main, 8, 120, 21);
    auto* Button = ControlOf<TButton>(Main, 40, 75, 25);
    Main->Show();
    auto* Modal = new TForm(Application);
    ControlOf<TEdit>(Modal, 8, 120, 21);  // the control a modal form starts on
    auto* Second = ControlOf<TEdit>(Modal, 40, 120, 21);
    TestHooks::SetModalWatchdog(5000);
    // Each case names the control that holds the focus before the modal form opens.
    const struct {
        const char* Name;
        TWinControl* Focused;
    } Cases[] = {{"a text box", Box}, {"a button", Button}, {"a text box, once more", Box}};
    HWND FirstFocusInModal = nullptr;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Setting the text anew each round puts Box back to one character before the caret is
        // placed.
        Box->SetText("<");
        C.Focused->SetFocus();
        // The caret goes after the one character with nothing selected, also in the round where
        // the button holds the focus.
        SendMessageA(Box->Handle(), EM_SETSEL, 1, 1);
        HWND FocusInModal = nullptr;
        TestHooks::OnNextModal([&](TCustomForm* M) {
            // The focus as the modal loop starts; the first round's focus is the reference for the
            // later rounds.
            FocusInModal = GetFocus();
            if (!FirstFocusInModal) FirstFocusInModal = FocusInModal;
            ::SetFocus(Second->Handle());  // as a click does
            M->ModalResult = mrOk;
        });
        // After ShowModal the focus must be back on the control focused before, and Box's
        // selection must still be 1 to 1.
        EXPECT_EQ(Modal->ShowModal(), mrOk);
        EXPECT_EQ(FocusInModal, FirstFocusInModal) << "the modal form started from the control last focused in it";
        EXPECT_EQ(GetFocus(), C.Focused->Handle());
        DWORD Start = 0, End = 0;
        SendMessageA(Box->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&Start), reinterpret_cast<LPARAM>(&End));
        EXPECT_EQ(Start, 1u);
        EXPECT_EQ(End, 1u);
    }
    EXPECT_TRUE(TestHooks::Failures().empty());
    TestHooks::SetModalWatchdog(0);
    Modal->Free();
    Main->Free();
}

// When the control that had the focus can no longer take it as a modal
// window closes (disabled, hidden or freed meanwhile), the focus goes to the
// next control in tab order that can, counted from where that control stood,
// round from the last to the first; typing goes on there, and Tab goes on
// from there past what can no longer take it. After a modal form and after a
// message box alike.
TEST(Forms, TheFocusGoesToTheNextControlWhenItsOwnCanNoLongerTakeIt) {
    // Each row gives the box focused before the modal window, what happens to it, whether the next
    // box is disabled as well, the box that must take the typing, and the box Tab must reach from
    // there.
    enum TChange { Disable, Hide, Free };
    const struct {
        const char* Name;
        int Focused;
        TChange Change;
        bool NextDisabledToo;
        int Expected;
        int AfterTab;
    } Rows[] = {
        {"disabled", 1, Disable, false, 2, 3},
        {"hidden", 1, Hide, false, 2, 3},
        {"freed", 1, Free, false, 2, 3},
        {"disabled, the next one too", 1, Disable, true, 3, 0},
        {"hidden, the next one disabled", 1, Hide, true, 3, 0},
        {"freed, the next one disabled", 1, Free, true, 3, 0},
        {"the last one disabled: round to the first", 3, Disable, false, 0, 1},
    };
    TestHooks::SetModalWatchdog(5000);
    // Every row runs twice: closing a modal form, then closing a message box.
    for (const bool Box : {false, true}) {
        for (const auto& R : Rows) {
            SCOPED_TRACE(std::string(R.Name) + (Box ? ", after a message box" : ", after a modal form"));
            auto* Main = new TForm(Application);
            TEdit* Boxes[4];
            // Four boxes, 30 pixels apart, in tab order 0 to 3.
            for (int I = 0; I < 4; ++I) Boxes[I] = ControlOf<TEdit>(Main, 8 + 30 * I, 120, 21);
            Main->Show();
            Boxes[R.Focused]->SetFocus();
            ASSERT_EQ(GetFocus(), Boxes[R.Focused]->Handle());
            // Runs while the modal window is up, so the focused box is gone or disabled when the
            // focus comes back.
            const auto Change = [&] {
                TEdit* Own = Boxes[R.Focused];
                if (R.Change == Disable) Own->SetEnabled(false);
                if (R.Change == Hide) Own->SetVisible(false);
                if (R.Change == Free) {
                    Own->Free();
                    // A freed box is set to nullptr, so the scan for the typed letter and the Tab
                    // check skip it.
                    Boxes[R.Focused] = nullptr;
                }
                // Row "disabled, the next one too": box 1 is disabled and so is box 2, so box 3
                // takes the typing and Tab goes round to 0.
                if (R.NextDisabledToo) Boxes[(R.Focused + 1) % 4]->SetEnabled(false);
            };
            if (Box) {
                // The message box is a plain window, not a form; the change happens while it is
                // up, and Enter answers it with IDOK.
                TestHooks::OnNextModalWindow([&](HWND) {
                    Change();
                    TestHooks::PressKey(VK_RETURN);
                });
                EXPECT_EQ(Application->MessageBox("Go on?", "Question", MB_OK), IDOK);
            } else {
                auto* Modal = new TForm(Application);
                ControlOf<TEdit>(Modal, 8, 120, 21);
                TestHooks::OnNextModal([&](TCustomForm* M) {
                    Change();
                    M->ModalResult = mrOk;
                });
                EXPECT_EQ(Modal->ShowModal(), mrOk);
                Modal->Free();
            }
            WinHeadlessScreen()->TypeText("q");
            int Typed = -1;
            EXPECT_TRUE(TestHooks::PumpUntil(
                [&] {
                    // Whichever remaining box holds the "q" shows where the focus went.
                    for (int I = 0; I < 4; ++I)
                        if (Boxes[I] && Boxes[I]->Text() == "q") Typed = I;
                    return Typed >= 0;
                },
                2000, "the letter typed in a text box"));
            EXPECT_EQ(Typed, R.Expected);
            TestHooks::PressKey(VK_TAB);
            TestHooks::PumpPending();
            // Tab must pass over boxes that can no longer take the focus.
            EXPECT_EQ(GetFocus(), Boxes[R.AfterTab]->Handle());
            Main->Free();
        }
    }
    EXPECT_TRUE(TestHooks::Failures().empty());
    TestHooks::SetModalWatchdog(0);
}

// OnCloseQuery refuses the first close and allows the second: ++Asked > 1 is false for Asked = 1
// and true for 2.
TEST(Forms, CloseQueryCanRefuseAModalClose) {
    TfrmTest* F = MakeForm();
    int Asked = 0;
    F->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = ++Asked > 1; };
    // The first answer, mrOk, comes from the modal callback and is the one refused.
    TestHooks::OnNextModal([](TCustomForm* M) { M->ModalResult = mrOk; });
    TestHooks::SetModalWatchdog(5000);
    // The first answer is refused; the timer's later one is taken.
    F->tmrTick->OnTimer = [F](TObject*) {
        // The timer answers only once the refused result has gone back to mrNone, and only while
        // the form is modal; its mrCancel is the answer taken.
        if (F->Modal() && F->ModalResult == mrNone) F->ModalResult = mrCancel;
    };
    EXPECT_EQ(F->ShowModal(), mrCancel);
    EXPECT_EQ(Asked, 2);
    TestHooks::SetModalWatchdog(0);
    F->Free();
}

TEST(Forms, ExceptionsFromHandlersGoToAMessageBoxWithTheText) {
    // The script answers the one error box with IDOK.
    TestHooks::ScriptMessageBoxes({IDOK});
    TfrmTest* F = MakeForm();
    F->Show();
    F->pnlTop->OnClick = [](TObject*) { throw EConvertError("'x' is not a valid integer value"); };
    TestHooks::Click(F->pnlTop);
    ASSERT_TRUE(TestHooks::PumpUntil([] { return !TestHooks::MessageBoxesShown().empty(); }, 2000, "the error box"));
    // The box shows the exception's text with a full stop added, and the application's title as
    // its caption.
    EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Text, "'x' is not a valid integer value.");
    EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Caption, Application->Title());
    EXPECT_EQ(TestHooks::UnexpectedMessageBoxes(), 0);
    // EAbort is silent.
    F->pnlTop->OnClick = [](TObject*) { Abort(); };
    TestHooks::Click(F->pnlTop);
    TestHooks::PumpPending();
    EXPECT_EQ(TestHooks::MessageBoxesShown().size(), 1u);
    F->Free();
}

TEST(Forms, MessageBoxAnsweredByScriptReturnsTheScriptedButton) {
    TestHooks::ScriptMessageBoxes({IDNO, IDYES});
    // The scripted answers are given in order, whatever the default button is.
    EXPECT_EQ(Application->MessageBox("Delete?", "Ask", MB_YESNO), IDNO);
    EXPECT_EQ(Application->MessageBox("Sure?", "Ask", MB_YESNO), IDYES);
    // The script is used up, so the third box gets the default button and counts as unexpected.
    EXPECT_EQ(Application->MessageBox("More?", "Ask", MB_YESNO), IDYES);  // the default button
    EXPECT_EQ(TestHooks::UnexpectedMessageBoxes(), 1);
    EXPECT_EQ(TestHooks::MessageBoxesShown()[1].Text, "Sure?");
}

// The worker is started from inside the modal loop and sleeps 20 ms; its OnTerminate must run on
// the GUI thread and end the loop.
TEST(Forms, ThreadEndingDuringAModalLoopRunsOnTerminateOnTheGuiThread) {
    TfrmTest* F = MakeForm();
    DWORD Gui = GetCurrentThreadId();
    std::atomic<DWORD> TerminatedOn{0};
    struct TWorker : TThread {
        void Execute() override { Sleep(20); }
    };
    auto* W = new TWorker;
    // FreeOnTerminate frees the worker when it ends, so the test never frees W.
    W->FreeOnTerminate = true;
    W->OnTerminate = [&](TObject*) {
        TerminatedOn = GetCurrentThreadId();
        F->ModalResult = mrOk;
    };
    TestHooks::SetModalWatchdog(5000);
    TestHooks::OnNextModal([W](TCustomForm*) { W->Start(); });
    EXPECT_EQ(F->ShowModal(), mrOk);
    EXPECT_EQ(TerminatedOn.load(), Gui);
    TestHooks::SetModalWatchdog(0);
    F->Free();
}

// The handler does what the program's handler does: it releases the capture and starts a system
// move from a press on pnlClient.
TEST(Forms, MouseDownOnAPanelDragsTheWindowBySystemMove) {
    TfrmTest* F = MakeForm();
    F->Show();
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->Showing(); }, 2000, "the form"));
    // As the program's handler: a press anywhere moves the window.
    F->pnlClient->OnMouseDown = [F](TObject*, TMouseButton Button, TShiftState, int, int) {
        if (Button != mbLeft) return;
        ReleaseCapture();
        F->Perform(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    };
    int L = F->Left(), T = F->Top();
    POINT From = F->pnlClient->ClientToScreen(POINT{20, 20});
    // A drag of 40 by 25 pixels in 5 steps must move the window by the same amount.
    WinHeadlessScreen()->Drag(From, POINT{From.x + 40, From.y + 25}, 5);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->Left() == L + 40 && F->Top() == T + 25; }, 3000, "the move"));
    F->Free();
}

TEST(Forms, ControlsHearTheMouseEnterAndLeave) {
    TfrmTest* F = MakeForm();
    F->Show();
    TestHooks::PumpPending();
    std::vector<std::string> Seen;
    for (TControl* C : {static_cast<TControl*>(F->pnlGo), static_cast<TControl*>(F->pnlClient)}) {
        // Each control's old WindowProc is kept and called after noting the message, so the
        // panels' own handling is unchanged.
        C->WindowProc = [C, &Seen, Old = C->WindowProc](TMessage& M) {
            if (M.Msg == CM_MOUSEENTER) Seen.push_back("enter " + C->Name());
            if (M.Msg == CM_MOUSELEAVE) Seen.push_back("leave " + C->Name());
            Old(M);
        };
    }
    WinHeadlessScreen()->MouseMove(TestHooks::ControlCenter(F->pnlGo));
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return !Seen.empty(); }, 2000, "entering pnlGo"));
    WinHeadlessScreen()->MouseMove(TestHooks::ControlCenter(F->pnlClient));
    // Moving from pnlGo to pnlClient must give a leave of pnlGo before the enter of pnlClient.
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Seen.size() >= 3; }, 2000, "moving to pnlClient"));
    EXPECT_EQ(Seen, (std::vector<std::string>{"enter pnlGo", "leave pnlGo", "enter pnlClient"}));
    F->Free();
}

TEST(Forms, HintsShowTheShortTextAndTellTheLongOne) {
    TfrmTest* F = MakeForm();
    F->Show();
    TestHooks::PumpPending();
    // The text before '|' is the short hint for the window, the text after it the long one given
    // to OnHint.
    F->pnlGo->Hint = "Go on|Runs the next step";
    F->pnlGo->ShowHint = true;
    F->pnlGo->ParentShowHint = false;
    // With ShowHint off, pnlClient gets no hint window, but OnHint is still told its text; that is
    // the last text told.
    F->pnlClient->Hint = "No hint shown";  // ShowHint is off for it
    std::vector<std::string> Told;
    Application->OnHint = [&](TObject*) { Told.push_back(Application->Hint()); };
    // A 30 ms pause keeps the wait short; it is set back to 500 at the end.
    Application->HintPause = 30;
    WinHeadlessScreen()->MouseMove(TestHooks::ControlCenter(F->pnlGo));
    ASSERT_TRUE(TestHooks::PumpUntil([] { return Application->HintWindow() != nullptr; }, 2000, "the hint window"));
    EXPECT_EQ(Application->HintText(), "Go on");
    EXPECT_TRUE(IsWindowVisible(Application->HintWindow()));
    WinHeadlessScreen()->MouseMove(TestHooks::ControlCenter(F->pnlClient));
    // Moving to a control that shows no hint must take the hint window away.
    ASSERT_TRUE(TestHooks::PumpUntil([] { return Application->HintWindow() == nullptr; }, 2000, "the hint to go"));
    TestHooks::PumpPending();
    EXPECT_EQ(Application->HintWindow(), nullptr);
    ASSERT_GE(Told.size(), 2u);
    EXPECT_EQ(Told[0], "Runs the next step");
    EXPECT_EQ(Told.back(), "No hint shown");
    Application->OnHint = nullptr;
    Application->HintPause = 500;
    F->Free();
}

TEST(Forms, ScrollBoxMovesItsChildren) {
    auto* F = new TForm(Application);
    auto* S = new TScrollBox(F);
    S->SetParent(F);
    // No border, so the client area is the full 100 by 100.
    S->SetBounds(0, 0, 100, 100);
    S->BorderStyle = bsNoBorder;
    auto* P = new TPanel(F);
    P->SetParent(S);
    // The panel ends at 150 + 30 = 180, past the 100-pixel client height, which gives a scroll
    // range.
    P->SetBounds(0, 150, 80, 30);
    F->Show();
    TestHooks::PumpPending();
    S->ScrollTo(SB_VERT, 50);
    EXPECT_EQ(S->VertPosition(), 50);
    // Scrolling by 50 moves the child up by 50: 150 - 50 = 100.
    EXPECT_EQ(P->Top(), 100);
    S->ScrollTo(SB_VERT, 1000);  // no further than the content
    // 1000 is cut to the furthest position that still shows content, 180 less the client height.
    EXPECT_EQ(S->VertPosition(), 180 - S->ClientHeight());
    S->ScrollTo(SB_VERT, 0);
    S->ScrollInView(P);
    // ScrollInView scrolls just far enough to bring the panel's bottom edge to the client area's
    // bottom.
    EXPECT_EQ(P->Top() + P->Height(), S->ClientHeight());
    // WM_VSCROLL with SB_TOP scrolls back to 0, and the panel returns to its own Top.
    S->Perform(WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(P->Top(), 150);
    F->Free();
}

TEST(Forms, MenuItemsAddedAtRunTimeRadioGroupsAndOwnerDrawnPopups) {
    TfrmTest* F = MakeForm();
    F->Show();
    TestHooks::PumpPending();
    // A submenu filled at run time, as the Languages menu is.
    TMenuItem* File = F->mniGo->Parent();
    auto* Lang = new TMenuItem(F);
    Lang->SetCaption("Language");
    File->Add(Lang);
    std::string Chosen;
    for (const char* L : {"English", "Deutsch", "Francais"}) {
        auto* I = new TMenuItem(F);
        I->SetCaption(L);
        I->SetRadioItem(true);
        I->OnClick = [&Chosen, I](TObject*) {
            Chosen = I->Caption();
            I->SetChecked(true);
        };
        Lang->Add(I);
    }
    EXPECT_EQ(GetMenuItemCount(Lang->Handle()), 3);
    // WM_COMMAND carries the item's command id; the item's OnClick runs before SendMessageA
    // returns.
    SendMessageA(F->Handle(), WM_COMMAND, Lang->Items(1)->Command(), 0);
    EXPECT_EQ(Chosen, "Deutsch");
    SendMessageA(F->Handle(), WM_COMMAND, Lang->Items(2)->Command(), 0);
    // The radio items form one group: checking the third item unchecks the second.
    EXPECT_FALSE(Lang->Items(1)->Checked());
    EXPECT_TRUE(Lang->Items(2)->Checked());
    EXPECT_TRUE(GetMenuState(Lang->Handle(), Lang->Items(2)->Command(), MF_BYCOMMAND) & MF_CHECKED);
    // Deleting an item must also remove it from the menu's handle.
    Lang->Delete(0);
    EXPECT_EQ(GetMenuItemCount(Lang->Handle()), 2);

    // An owner-drawn popup asks its items for their size and drawing.
    auto* PM = new TPopupMenu(F);
    int Measured = 0, Drawn = 0;
    for (const char* C : {"One", "Two"}) {
        auto* I = new TMenuItem(F);
        I->SetCaption(C);
        I->OnMeasureItem = [&](TObject*, TCanvas*, int& W, int& H) {
            ++Measured;
            W = 80;
            H = 20;
        };
        I->OnDrawItem = [&](TObject*, TCanvas* Canvas, TRect R, bool) {
            ++Drawn;
            Canvas->Brush().SetColor(clYellow);
            Canvas->FillRect(R);
        };
        PM->Items()->Add(I);
    }
    PM->PopupComponent = F->pnlClient;
    // The popup runs its own loop until the Escape press closes it; Popup returns after that.
    TestHooks::OnNextModalWindow([](HWND) { TestHooks::PressKey(VK_ESCAPE); });
    POINT P = F->pnlClient->ClientToScreen(POINT{10, 10});
    PM->Popup(P.x, P.y);
    // Each of the two items is measured once before the popup shows; drawing may happen more than
    // once.
    EXPECT_EQ(Measured, 2);
    EXPECT_GE(Drawn, 2);
    F->Free();
}

// An item whose measuring raises: the window's DC taken for it goes back.
TEST(Forms, AMeasuringThatRaisesGivesTheWindowsDCBack) {
    TfrmTest* F = MakeForm();
    F->Show();
    TestHooks::PumpPending();
    auto* I = new TMenuItem(F);
    I->SetCaption("Raises");
    HDC Taken = nullptr;
    I->OnMeasureItem = [&](TObject*, TCanvas* Canvas, int&, int&) {
        Taken = Canvas->Handle();
        throw std::runtime_error("cannot measure");
    };
    F->mniGo->Parent()->Add(I);
    MEASUREITEMSTRUCT MI{};
    MI.CtlType = ODT_MENU;
    MI.itemID = I->Command();
    // SendMessageA returns normally here, so the exception raised in OnMeasureItem does not get
    // out of the form's handling.
    SendMessageA(F->Handle(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&MI));
    ASSERT_NE(Taken, nullptr);
    // WindowFromDC answers nullptr once the DC has gone back to the window.
    EXPECT_EQ(WindowFromDC(Taken), nullptr) << "the DC is still out";
    F->Free();
}

// A frame that draws the bar itself hears of caption and item changes of the
// main menu through the form's window.
WNDPROC gFormProc = nullptr;
// The LParam of each CM_MENUCHANGED the form's window gets.
std::vector<LPARAM> gMenuChanges;
// Records the message, then passes every message to the form's own procedure, so the form goes on
// working.
LRESULT CALLBACK MenuChangeSpy(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == CM_MENUCHANGED) gMenuChanges.push_back(l);
    return CallWindowProcW(gFormProc, h, m, w, l);
}

TEST(Forms, MainMenuChangesAreSentToTheFormsWindow) {
    TfrmTest* F = MakeForm();
    F->Show();
    TestHooks::PumpPending();
    gMenuChanges.clear();
    // The form's window is subclassed with the spy; its old procedure is put back before the form
    // is freed.
    gFormProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(F->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MenuChangeSpy)));
    TMenuItem* File = F->mniGo->Parent();
    File->SetCaption("Datei");
    ASSERT_FALSE(gMenuChanges.empty());
    // The LParam names the main menu object that changed.
    EXPECT_EQ(gMenuChanges.back(), reinterpret_cast<LPARAM>(F->Menu()));
    char Text[16] = {};
    GetMenuStringA(GetMenu(F->Handle()), 0, Text, 16, MF_BYPOSITION);
    EXPECT_STREQ(Text, "Datei");  // the bar holds the new caption when the form hears of it
    std::size_t Before = gMenuChanges.size();
    auto* Extra = new TMenuItem(F);
    Extra->SetCaption("Extra");
    F->Menu()->Items()->Add(Extra);
    // Adding an item to the main menu must send at least one more CM_MENUCHANGED.
    EXPECT_GT(gMenuChanges.size(), Before);
    SetWindowLongPtrW(F->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gFormProc));
    F->Free();
}

// Neither form is freed by the test: Release and caFree must free them, which OnDestroy shows.
TEST(Forms, ReleaseFromAHandlerFreesTheFormAfterwardsAndCloseCanFree) {
    std::vector<std::string> Gone;
    TfrmTest* F = MakeForm();
    F->OnDestroy = [&](TObject*) { Gone.push_back("first"); };
    F->Show();
    // Release is called from the panel's own click handler; the form must be freed only after the
    // handler returns.
    F->pnlTop->OnClick = [F](TObject*) { F->Release(); };
    TestHooks::Click(F->pnlTop);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Gone.size() == 1; }, 2000, "the released form to go"));
    // caFree from OnClose.
    TfrmTest* G = MakeForm();
    G->OnDestroy = [&](TObject*) { Gone.push_back("second"); };
    G->OnClose = [](TObject*, TCloseAction& A) { A = caFree; };
    G->Show();
    PostMessageA(G->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Gone.size() == 2; }, 2000, "the closed form to go"));
    EXPECT_EQ(Gone, (std::vector<std::string>{"first", "second"}));
}

// Application events objects hear the queue newest first until one handles a
// message; the application's own handler hears what none handled; a freed
// object hears nothing, even when freed by another's handler of that message.
TEST(Forms, ApplicationEventsHearTheQueueNewestFirst) {
    // A private message number in the WM_APP range, so only this test's handlers react to it.
    const UINT Probe = WM_APP + 77;
    std::vector<std::string> Heard;
    TMessageEvent Before = Application->OnMessage;
    // Chains to the handler that was set before, which is put back at the end of the test.
    Application->OnMessage = [&Heard, Before](MSG& Msg, bool& Handled) {
        if (Msg.message == Probe) Heard.push_back("application " + std::to_string(Msg.wParam));
        if (Before) Before(Msg, Handled);
    };
    auto First = std::make_unique<TApplicationEvents>(nullptr);
    auto Second = std::make_unique<TApplicationEvents>(nullptr);
    auto Hear = [&](const char* Who, WPARAM Takes) {
        return [&Heard, Who, Takes](MSG& Msg, bool& Handled) {
            if (Msg.message != Probe) return;
            Heard.push_back(std::string(Who) + " " + std::to_string(Msg.wParam));
            // Handled is set only for the one wParam each object takes: First takes 2, Second
            // takes 1.
            Handled = Msg.wParam == Takes;
        };
    };
    First->OnMessage = Hear("first", 2);
    Second->OnMessage = Hear("second", 1);
    auto* F = new TForm(Application);
    F->Show();
    auto Send = [&](WPARAM N) {
        PostMessageA(F->Handle(), Probe, N, 0);
        TestHooks::PumpPending();
    };
    Send(1);
    Send(2);
    Send(3);
    // Traced: 1 stops at Second; 2 passes Second and stops at First; 3 is taken by no one and
    // reaches the application's handler.
    EXPECT_EQ(Heard, (std::vector<std::string>{"second 1", "second 2", "first 2", "second 3", "first 3",
                                               "application 3"}));
    Heard.clear();
    Second->OnMessage = [&](MSG& Msg, bool&) {
        // Second's handler frees First while the message is being dispatched, so First must not
        // hear 4.
        if (Msg.message == Probe) First.reset();
    };
    Send(4);
    EXPECT_EQ(Heard, std::vector<std::string>{"application 4"});
    // Freed before the form, while the form's window still exists.
    Second.reset();
    F->Free();
    Application->OnMessage = Before;
}

TEST(Forms, ScreenListsFormsAndKeepsTheBusyCursor) {
    // The count before the test, since other tests may leave forms behind.
    int Before = Screen->FormCount();
    TfrmTest* F = MakeForm();
    EXPECT_EQ(Screen->FormCount(), Before + 1);
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    // Setting Screen's cursor must also set the system cursor to the one registered for
    // crHourGlass.
    EXPECT_EQ(GetCursor(), Screen->Cursors(crHourGlass));
    Screen->SetCursor(crDefault);
    F->Free();
    EXPECT_EQ(Screen->FormCount(), Before);
}

}  // namespace

namespace {
// Looks the item up by command id; its text comes back empty when the command is not found, since
// the buffer starts zeroed.
std::string MenuTextA(HMENU Menu, UINT Command) {
    char Text[64] = {};
    GetMenuStringA(Menu, Command, Text, sizeof Text, MF_BYCOMMAND);
    return Text;
}
}  // namespace

// A main menu's bar shows no shortcuts; its drop-downs and every level of a
// popup menu do, also after the shortcut changes.
TEST(Forms, ShortcutTextsShowEverywhereButOnTheMenuBar) {
    // The File item gets a shortcut of its own, yet its text on the bar must stay the bare
    // caption.
    TfrmTest* F = MakeForm();
    F->Show();
    TestHooks::PumpPending();
    TMenuItem* File = F->mniGo->Parent();
    File->SetShortCut(TextToShortCut("Ctrl+F"));
    EXPECT_EQ(MenuTextA(GetMenu(F->Handle()), File->Command()), File->Caption());
    // In the drop-down the shortcut follows the caption after a tab.
    EXPECT_EQ(MenuTextA(File->Handle(), F->mniGo->Command()), F->mniGo->Caption() + "\tCtrl+G");
    auto* Popup = new TPopupMenu(F);
    auto* Top = new TMenuItem(F);
    Top->SetCaption("Save");
    Top->SetShortCut(TextToShortCut("Ctrl+S"));
    Popup->Items()->Add(Top);
    auto* Sub = new TMenuItem(F);
    Sub->SetCaption("More");
    Popup->Items()->Add(Sub);
    auto* Deep = new TMenuItem(F);
    Deep->SetCaption("Deep");
    Deep->SetShortCut(TextToShortCut("F5"));
    Sub->Add(Deep);
    HMENU H = Popup->Handle();
    EXPECT_EQ(MenuTextA(H, Top->Command()), "Save\tCtrl+S");
    // A nested item of the popup gets its shortcut text as well.
    EXPECT_EQ(MenuTextA(Sub->Handle(), Deep->Command()), "Deep\tF5");
    Top->SetShortCut(TextToShortCut("Ctrl+D"));
    // A changed shortcut must reach the text of the existing item.
    EXPECT_EQ(MenuTextA(H, Top->Command()), "Save\tCtrl+D");
    F->Free();
}

namespace {
// A hint window that notes what it was asked to show.
class TNotingHintWindow : public THintWindow {
    // Pairs with the StaticClassInfo definition below.
    TESSARO_CLASSINFO
public:
    explicit TNotingHintWindow(TComponent* Owner) : THintWindow(Owner) {}
    // Shared by every instance and never emptied here; the test clears it before its cases.
    static inline std::vector<std::pair<std::string, void*>> Shown;
    // Notes the text and data, then lets the base class show the hint as usual.
    void ActivateHintData(const TRect& Rect, const std::string& AHint, void* AData) override {
        Shown.emplace_back(AHint, AData);
        THintWindow::ActivateHintData(Rect, AHint, AData);
    }
};
// A panel whose hints show in a TNotingHintWindow, with a datum and another text.
class TChoosingPanel : public TPanel {
public:
    explicit TChoosingPanel(TComponent* Owner) : TPanel(Owner) {}
    int Datum = 0;
    // The base handling runs first; the panel then replaces the window class, sets the data to its
    // Datum and puts "chosen: " before the text.
    void WndProc(TMessage& M) override {
        TPanel::WndProc(M);
        if (M.Msg == CM_HINTSHOW) {
            auto* Info = reinterpret_cast<THintInfo*>(M.LParam);
            Info->HintWindowClass = &TNotingHintWindow::StaticClassInfo();
            Info->HintData = &Datum;
            Info->HintStr = "chosen: " + Info->HintStr;
        }
    }
};
}  // namespace

// Registers the class with THintWindow as its parent and a factory, so the application can create
// the hint window from this info.
TClassInfo& TNotingHintWindow::StaticClassInfo() {
    static TClassInfo CI("TNotingHintWindow", &THintWindow::StaticClassInfo(), CreateComponentOf<TNotingHintWindow>);
    return CI;
}

// CM_HINTSHOW may choose the hint window's class; the next hint of another
// control is back in a THintWindow.
TEST(Forms, AControlMayChooseTheHintWindowClass) {
    // The cases go P, pnlGo, then P again, so the chosen class must not stick to the next
    // control's hint.
    TfrmTest* F = MakeForm();
    auto* P = new TChoosingPanel(F);
    P->SetParent(F->pnlClient);
    P->SetBounds(10, 10, 60, 40);
    P->Hint = "mine";
    P->ShowHint = true;
    P->ParentShowHint = false;
    F->pnlGo->Hint = "plain";
    F->pnlGo->ShowHint = true;
    F->pnlGo->ParentShowHint = false;
    F->Show();
    TestHooks::PumpPending();
    Application->HintPause = 30;
    TNotingHintWindow::Shown.clear();
    struct Case {
        TControl* Over;
        const char* Text;
        const TClassInfo* Class;
    } Cases[] = {{P, "chosen: mine", &TNotingHintWindow::StaticClassInfo()},
                 {F->pnlGo, "plain", &THintWindow::StaticClassInfo()},
                 {P, "chosen: mine", &TNotingHintWindow::StaticClassInfo()}};
    for (const Case& C : Cases) {
        // Each case starts without a hint window, so a new one is made for the control under the
        // mouse.
        Application->CancelHint();
        WinHeadlessScreen()->MouseMove(TestHooks::ControlCenter(C.Over));
        ASSERT_TRUE(TestHooks::PumpUntil([] { return Application->HintWindow() != nullptr; }, 2000, "the hint"));
        EXPECT_EQ(Application->HintText(), C.Text);
        ASSERT_NE(Application->HintWindowControl(), nullptr);
        EXPECT_EQ(Application->HintWindowControl()->ClassInfo(), C.Class);
        EXPECT_EQ(Application->HintWindowControl()->Caption(), C.Text);
        EXPECT_TRUE(IsWindowVisible(Application->HintWindow()));
    }
    // Only the two hints over P went through the noting window; pnlGo's went through a plain
    // THintWindow.
    ASSERT_EQ(TNotingHintWindow::Shown.size(), 2u);
    EXPECT_EQ(TNotingHintWindow::Shown[0], std::make_pair(std::string("chosen: mine"), static_cast<void*>(&P->Datum)));
    Application->HintPause = 500;
    F->Free();
}

namespace {
// A label whose link keeps the caption the program gave it.
class TStubbornLink : public TControlActionLink {
public:
    using TControlActionLink::TControlActionLink;
    // Caption changes of the action never reach the label through this link.
    bool IsCaptionLinked(TCustomAction*) override { return false; }
    // Hints reach the label in brackets, which shows that this link set them.
    void SetHint(const std::string& Value) override { FClient->Hint = "[" + Value + "]"; }
};
class TStubbornLabel : public TLabel {
public:
    explicit TStubbornLabel(TComponent* Owner) : TLabel(Owner) {}

protected:
    // The control asks for its link through this override, so the label gets the stubborn link.
    std::unique_ptr<TControlActionLink> CreateActionLink() override { return std::make_unique<TStubbornLink>(this); }
};
}  // namespace

// Each control kind has its link class; ActionChange asks the link whether a
// changed caption or hint reaches the control and lets it set them.
TEST(Forms, ActionLinksByControlKind) {
    // Each control kind, and the menu item too, must create its own link class.
    auto* F = new TForm(Application);
    struct Case {
        TControl* Control;
        const std::type_info& Link;
    } Cases[] = {{new TButton(F), typeid(TButtonActionLink)},          {new TSpeedButton(F), typeid(TSpeedButtonActionLink)},
                 {new TToolButton(F), typeid(TToolButtonActionLink)},  {new TListView(F), typeid(TListViewActionLink)},
                 {new TPanel(F), typeid(TWinControlActionLink)},       {new TLabel(F), typeid(TControlActionLink)}};
    for (const Case& C : Cases) EXPECT_EQ(DynamicType(C.Control->ActionLink()), C.Link) << C.Link.name();
    auto* Item = new TMenuItem(F);
    EXPECT_EQ(DynamicType(Item->ActionLink()), typeid(TMenuActionLink));

    auto* Action = new TAction(F);
    Action->SetCaption("First");
    Action->SetHint("tip");
    auto* Plain = new TLabel(F);
    auto* Stubborn = new TStubbornLabel(F);
    for (TControl* C : {static_cast<TControl*>(Plain), static_cast<TControl*>(Stubborn)}) {
        C->SetParent(F);
        C->SetAction(Action);
        // SetAction copies the caption even through the stubborn link; only later changes ask
        // IsCaptionLinked.
        EXPECT_EQ(C->Caption(), "First");  // the first link takes everything
    }
    EXPECT_EQ(Stubborn->Hint, "[tip]");
    Action->SetCaption("Second");
    Action->SetHint("more");
    EXPECT_EQ(Plain->Caption(), "Second");
    // The stubborn link refuses the caption change, so the label keeps "First".
    EXPECT_EQ(Stubborn->Caption(), "First");
    EXPECT_EQ(Plain->Hint, "more");
    EXPECT_EQ(Stubborn->Hint, "[more]");
    F->Free();
}

// The library's clipboard object: nested opening keeps one session, so text
// and another format set inside it stay together; a new text replaces both.
TEST(Forms, TheClipboardObjectNestsItsOpeningAndKeepsFormatsTogether) {
    // One open session holds both the text and a private format; closing it publishes them
    // together.
    TClipboard& C = Clipboard();
    const UINT Private = RegisterClipboardFormatA("Tessaro test data");
    C.Open();
    C.SetAsText("\xCE\xBA\xCE\xB1\xCE\xBB\xCE\xB7 \xE6\x97\xA5");
    // Four bytes hold "abc" and its terminating zero.
    HGLOBAL Block = WinGlobalAlloc(4);
    std::memcpy(WinGlobalLock(Block), "abc", 4);
    C.SetAsHandle(Private, Block);
    C.Close();
    EXPECT_TRUE(C.HasFormat(CF_TEXT));
    EXPECT_TRUE(C.HasFormat(Private));
    // Text set once is also offered as CF_UNICODETEXT, so the text must read back unchanged.
    EXPECT_TRUE(C.HasFormat(CF_UNICODETEXT));  // text is offered in both kinds
    EXPECT_EQ(C.AsText(), "\xCE\xBA\xCE\xB1\xCE\xBB\xCE\xB7 \xE6\x97\xA5");
    EXPECT_EQ(C.GetAsHandle(Private), Block);
    // Setting text outside an open session starts a new one, which removes the private format.
    C.SetAsText("next");
    EXPECT_FALSE(C.HasFormat(Private));
    EXPECT_EQ(C.AsText(), "next");
    C.Clear();
    EXPECT_FALSE(C.HasFormat(CF_TEXT));
    EXPECT_EQ(C.AsText(), "");
    C.Close();  // unbalanced: nothing happens
    // Another thread cannot open it while this one holds it open.
    C.Open();
    // Starts as true, so only a failing OpenClipboard on the other thread gives false.
    bool OtherOpened = true;
    std::thread([&] { OtherOpened = OpenClipboard(nullptr) != 0; }).join();
    EXPECT_FALSE(OtherOpened);
    C.Close();
    std::thread([&] {
        OtherOpened = OpenClipboard(nullptr) != 0;
        if (OtherOpened) CloseClipboard();
    }).join();
    EXPECT_TRUE(OtherOpened);
}

// A hint nobody takes through OnHint goes out as a THintAction to the hooks
// of the application's messages; a hook that handles it answers 1.
TEST(Forms, AnUnclaimedHintGoesOutAsAHintActionThroughTheHooks) {
    // The hook claims only CM_ACTIONEXECUTE, noting the hint of each THintAction and answering 1.
    std::vector<std::string> Seen;
    const int Id = Application->HookMainWindow([&](TMessage& M) {
        if (M.Msg != CM_ACTIONEXECUTE) return false;
        auto* A = dynamic_cast<THintAction*>(reinterpret_cast<TBasicAction*>(M.LParam));
        if (A) Seen.push_back(A->Hint());
        M.Result = 1;
        return true;
    });
    TNotifyEvent Saved = Application->OnHint;
    // The hint goes to the hooks only while no OnHint is set; "told to OnHint" and "after
    // unhooking" must not reach the hook.
    Application->OnHint = nullptr;
    Application->SetHint("first hint");
    Application->OnHint = [](TObject*) {};
    Application->SetHint("told to OnHint");
    Application->OnHint = nullptr;
    Application->UnhookMainWindow(Id);
    Application->SetHint("after unhooking");
    EXPECT_EQ(Seen, (std::vector<std::string>{"first hint"}));
    THintAction Direct(nullptr);
    // Without a hook that takes it, the action is not executed and ExecuteAction answers false.
    EXPECT_FALSE(Application->ExecuteAction(&Direct));  // nobody hooked: not executed
    Application->OnHint = Saved;
    Application->SetHint("");
}
