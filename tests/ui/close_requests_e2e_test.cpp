// Close requests during a whole run, as the desktop sends them to the main
// window or to the run's dialog (the window manager's close, a window another
// program destroyed): each step asks its Cancel question where it has one and
// does nothing where it has none, no step follows while a question is open,
// files dropped meanwhile are refused, and the run leaves nothing behind.
#include "tests/ui/production_fixture.h"

#include <atomic>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/sb_eventer.h"
#include "core/ui_texts.h"
#include "pipeline/conversion.h"
#include "platform/screen/headless.h"
#include "platform/system/process.h"
#include "platform/win/winscreen.h"
#include "test_gate.h"
#include "tests/ui/converter_gate.h"

namespace {

enum class TTarget { MainWindow, RunDialog };

// The waits have no bound of their own: a busy machine only takes longer, and
// a hang ends at the test's time-out.
constexpr int Unbounded = std::numeric_limits<int>::max();

// The names in a folder, one a line ("" for an empty or missing folder).
std::string Left(const std::string& Folder) {
    std::string Out;
    std::error_code Ec;
    for (const auto& E : std::filesystem::directory_iterator(Folder, Ec)) Out += E.path().filename().string() + "\n";
    return Out;
}

int StepOf(UINT Msg) {
    switch (Msg) {
        case WM_BUILD_MENU_IMAGES: return 2;
        case WM_BUILD_MENU_XML: return 3;
        case WM_BUILD_MENU_VIDEO: return 4;
        case WM_AUTHOR_DVD: return 5;
        case WM_BURN_DISC: return 6;
        default: return 0;
    }
}

struct TStepSeen {
    int Step;
    bool UnderQuestion;  // a cancel question was open when the step started
    bool operator==(const TStepSeen&) const = default;
};

void PrintTo(const TStepSeen& S, std::ostream* Out) {
    *Out << "step " << S.Step << (S.UnderQuestion ? " under a question" : "");
}

struct TBoxSeen {
    std::string Text;
    int Step;  // the step the run was in
};

class CloseRequests : public ProductionRun {
protected:
    // The language file lists the clips' kind, so that a drop could add them.
    void BeforeStart() override {
        WriteFileText(AppFolder + "langs/English.ini",
                      "[Quillmake]\r\nLanguageName=English\r\n[QZAPP_Filters]\r\nVideo Files=*.mp4\r\n");
    }
    void TearDown() override {
        ConversionsHeld.Open();  // a test that failed early leaves none waiting
        if (sbCallBackEventer && HeldStatus) sbCallBackEventer->OnMessage = HeldStatus;
        // The recorder's disc lives as long as the process: the next test gets an empty one.
        if (F && F->Burner) F->Burner->Eject();
        if (F && Old) F->WindowProc = Old;
        if (frmProgressOther && OldOther) frmProgressOther->WindowProc = OldOther;
        ProductionRun::TearDown();
    }

    HWND TargetAt(int Step) const {
        if (Target == TTarget::MainWindow) return F->Handle();
        return Step == 1 ? frmProgress->Handle() : frmProgressOther->Handle();
    }
    bool QuestionOpen() const { return QuestionAtStep != 0; }
    bool AllConversionsEnded() const {
        for (const auto& Job : F->ConvertJobs)
            if (!Job || !Job->Ended) return false;
        return true;
    }

    // Runs Burn with two clips; a close request goes to the target in every
    // step: through the screen in steps 1 and 6 (in step 1 as a lost window
    // when LoseMainWindow), as the window message in steps 2 to 5, where
    // nothing must come of it. Each question is answered with Answer1 or
    // Answer6 once the work it was asked over has ended (the conversions) or
    // while it is held (the burn). The conversions are held at their start
    // until the first question is open, so the clips can be short: the
    // question comes while they run however fast or busy the machine is.
    void Run(int Answer1, int Answer6, bool LoseMainWindow = false) {
        RequireRunTools();
        for (const char* N : {"one.mp4", "two.mp4"}) {
            ASSERT_TRUE(MakeSmallClip(Root + "src/" + N, 1));
            AddSource(Root + "src/" + N);
        }
        ASSERT_TRUE(ConversionsHeld.Install(Root, Options.ConverterFile));
        ASSERT_TRUE(MakeSmallClip(Root + "src/dropped.mp4", 1));
        THeadlessScreen* Screen = WinHeadlessScreen();
        ASSERT_NE(Screen, nullptr);

        // The burn held at the gate goes on once the close request that asked the
        // burn's question has been handled: by then a yes has reached the burner.
        // Opened as the question ends, the burn could finish before the yes
        // took effect.
        Old = F->WindowProc;
        F->WindowProc = [this](TMessage& M) {
            const int Step = StepOf(M.Msg);
            if (Step == 0) {
                const bool Close = IsCloseRequest(M);
                Old(M);
                if (Close && BurnAnswered) BurnHeld.Open();
                return;
            }
            Steps.push_back({Step, QuestionOpen()});
            CurrentStep = Step;
            if (Step == 6) BurnTarget = TargetAt(6);
            // Posted as the step begins, the request is handled while its work
            // is in flight, or at the latest before the step after it begins
            // (whose message the step posts later): a handler that pumps
            // messages may already have taken the run further when it returns,
            // and a step whose work was done ahead is over at once. Step 2
            // shows the dialog itself.
            if (Step >= 2 && Step <= 5 && (Step == 2 || frmProgressOther->Visible())) {
                PostMessageA(TargetAt(Step), WM_SYSCOMMAND, SC_CLOSE, 0);
                ClosesSent.push_back(Step);
            }
            Old(M);
        };
        ASSERT_NE(frmProgressOther, nullptr);
        OldOther = frmProgressOther->WindowProc;
        frmProgressOther->WindowProc = [this](TMessage& M) {
            const bool Close = IsCloseRequest(M);
            OldOther(M);
            if (Close && BurnAnswered) BurnHeld.Open();
        };
        TestHooks::OnNextModal([this, Screen, LoseMainWindow](TCustomForm*) {
            CurrentStep = 1;
            // The dialog shows before the sources' reads end and the files
            // start: the request goes out once a conversion is under way.
            TestHooks::PumpUntil([this] { return !ConversionsHeld.Arrivals().empty(); }, Unbounded,
                                 "a conversion to start");
            // The main window is disabled under the dialog; files dropped on it are refused.
            Screen->DropFiles(F->Handle(), TestHooks::ControlCenter(F->lsvFiles), {Root + "src/dropped.mp4"});
            if (LoseMainWindow)
                Screen->DestroyFromOutside(F->Handle());
            else
                Screen->RequestClose(TargetAt(1));
            ClosesSent.push_back(1);
        });
        // The burn's worker says it has started, before it writes: the close
        // request goes out and the burn waits until its question has been answered.
        HeldStatus = sbCallBackEventer->OnMessage;
        sbCallBackEventer->OnMessage = [this, Screen](const std::string& Text, int Kind) {
            if (Text == IDS_Burn_BurningStarted && GetCurrentThreadId() != MainThreadID.load() &&
                !BurnCloseSent.exchange(true)) {
                Screen->RequestClose(BurnTarget.load());
                BurnHeld.Pass();
            }
            if (HeldStatus) HeldStatus(Text, Kind);
        };
        TestHooks::ScriptMessageBoxes({});
        TestHookSetModalWindowHook([&](HWND Box) {
            std::string Text;
            for (HWND C = GetWindow(Box, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
                char Buf[4096] = {};
                GetWindowTextA(C, Buf, sizeof Buf);
                Text += std::string(Buf) + "\n";
            }
            Boxes.push_back({Text, CurrentStep});
            int Answer = IDOK;
            if (Text.find(STR_PROCESS_AbortEncoding) != std::string::npos) {
                QuestionAtStep = 1;
                ConvertingAtQuestion = F->RunningConversions();
                ConversionsHeld.Open();
                TestHooks::PumpUntil([this] { return AllConversionsEnded(); }, Unbounded,
                                     "the conversions to end under the question");
                StatusUnderQuestion = frmProgress->lblStatus->Caption();
                Answer = Answer1;
            } else if (Text.find(STR_PROCESSOTHER_AbortProc) != std::string::npos) {
                QuestionAtStep = 6;
                BurnHeldAtQuestion = BurnHeld.Arrivals() == 1 && !BurnHeld.IsOpen();
                Answer = Answer6;
            }
            QuestionAtStep = 0;
            if (Text.find(STR_PROCESSOTHER_AbortProc) != std::string::npos) BurnAnswered = true;
            EndDialog(Box, Answer);
        });
        TestHooks::SetModalWatchdog(0);
        F->actBurn->Execute();
        Ended = static_cast<bool>(
            TestHooks::PumpUntil([this] { return RunEnded(); }, Unbounded, "the run to end and the window to unlock"));
        ConversionsHeld.Open();
        BurnHeld.Open();
        if (BurnCloseSent) ClosesSent.push_back(6);
        TestHooks::PumpPending();
        TestHookSetModalWindowHook(nullptr);
        for (const TBoxSeen& B : Boxes) BoxList += "\n  step " + std::to_string(B.Step) + ": " + B.Text;
    }

    // The boxes that asked to cancel, by step.
    std::vector<std::pair<int, std::string>> Questions() const {
        std::vector<std::pair<int, std::string>> Out;
        for (const TBoxSeen& B : Boxes)
            for (const std::string* Q : {&STR_PROCESS_AbortEncoding, &STR_PROCESSOTHER_AbortProc})
                if (B.Text.find(*Q) != std::string::npos) Out.emplace_back(B.Step, *Q);
        return Out;
    }
    bool BoxShown(const std::string& Part) const {
        for (const TBoxSeen& B : Boxes)
            if (B.Text.find(Part) != std::string::npos) return true;
        return false;
    }
    size_t Images() const {
        size_t N = 0;
        std::error_code Ec;
        for (const auto& E : std::filesystem::directory_iterator(RecorderDir, Ec))
            if (E.path().extension() == ".iso") ++N;
        return N;
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> Out;
        for (int I = 0; I < F->lsvFiles->Items().Count(); ++I) Out.push_back(F->lsvFiles->Items().Item(I)->Caption());
        return Out;
    }

    // Told to go on both times: the two questions come in steps 1 and 6,
    // steps 2 to 5 ask nothing, no step starts under a question, the drop in
    // step 1 was refused, and the disc is burnt with nothing left behind.
    void ExpectTheRunWentOn() {
        ASSERT_TRUE(Ended) << BoxList;
        EXPECT_EQ(ClosesSent, (std::vector<int>{1, 2, 3, 4, 5, 6})) << BoxList;
        EXPECT_EQ(Questions(), (std::vector<std::pair<int, std::string>>{{1, STR_PROCESS_AbortEncoding},
                                                                         {6, STR_PROCESSOTHER_AbortProc}}))
            << BoxList;
        EXPECT_GT(ConvertingAtQuestion, 0) << "the question came after the conversions";
        EXPECT_TRUE(BurnHeldAtQuestion) << "the burn's question came after the burn";
        EXPECT_EQ(Steps, (std::vector<TStepSeen>{{2, false}, {3, false}, {4, false}, {5, false}, {6, false}}))
            << "a step started under an open question";
        // The first file, converted and not taken yet, reads as done.
        EXPECT_EQ(StatusUnderQuestion, STR_PROCESS_lblStatus + "100%");
        EXPECT_TRUE(BoxShown(IDS_Main_MSG_Finished)) << BoxList;
        EXPECT_EQ(Images(), 1u);
        EXPECT_EQ(Left(Temp), "");
        // The drop in step 1 was refused; the same drop after the run is taken.
        EXPECT_EQ(Listed(), (std::vector<std::string>{Root + "src/one.mp4", Root + "src/two.mp4"}));
        WinHeadlessScreen()->DropFiles(F->Handle(), TestHooks::ControlCenter(F->lsvFiles), {Root + "src/dropped.mp4"});
        TestHooks::PumpPending();
        EXPECT_EQ(Listed(),
                  (std::vector<std::string>{Root + "src/one.mp4", Root + "src/two.mp4", Root + "src/dropped.mp4"}));
    }

    TTarget Target = TTarget::MainWindow;
    TWndMethod Old, OldOther;
    TsbMessageEvent HeldStatus;
    std::atomic<HWND> BurnTarget{nullptr};
    std::atomic<bool> BurnCloseSent{false}, BurnAnswered{false};
    TTestGate BurnHeld{"the burn held as it starts"};
    TConverterGate ConversionsHeld;
    std::vector<TStepSeen> Steps;
    std::vector<int> ClosesSent;
    std::vector<TBoxSeen> Boxes;
    std::string BoxList, StatusUnderQuestion;
    int CurrentStep = 0, QuestionAtStep = 0, ConvertingAtQuestion = -1;
    bool BurnHeldAtQuestion = false, Ended = false;
};

// Told to go on both times: the two questions come in steps 1 and 6, steps 2
// to 5 ask nothing, no step starts under a question, and the disc is burnt.
TEST_F(CloseRequests, ToTheMainWindowEachStepAsksItsQuestionOrNothing) {
    Target = TTarget::MainWindow;
    // In step 1 the main window's screen window is destroyed by another program.
    Run(IDCANCEL, IDCANCEL, /*LoseMainWindow=*/true);
    ExpectTheRunWentOn();
}

TEST_F(CloseRequests, ToTheRunsDialogEachStepAsksItsQuestionOrNothing) {
    Target = TTarget::RunDialog;
    Run(IDCANCEL, IDCANCEL);
    ExpectTheRunWentOn();
}

// Yes to the conversion's question, asked over the main window while the
// files were converting and answered after they had ended: the run ends
// there, with nothing burnt and nothing left.
TEST_F(CloseRequests, YesInStepOneEndsTheRunThere) {
    Target = TTarget::MainWindow;
    Run(IDOK, IDCANCEL);
    ASSERT_TRUE(Ended) << BoxList;
    EXPECT_EQ(ClosesSent, (std::vector<int>{1})) << BoxList;
    EXPECT_EQ(Questions(), (std::vector<std::pair<int, std::string>>{{1, STR_PROCESS_AbortEncoding}})) << BoxList;
    EXPECT_GT(ConvertingAtQuestion, 0) << "the question came after the conversions";
    EXPECT_TRUE(F->PipelineCancelled);
    EXPECT_EQ(Steps, std::vector<TStepSeen>{}) << "the run went on after Yes";
    EXPECT_EQ(Images(), 0u);
    EXPECT_EQ(Left(Temp), "");
}

// Yes to the burn's question, asked over the run's dialog while the burn is
// held: the burn is cancelled, no image is left, nor anything of the run.
TEST_F(CloseRequests, YesInStepSixCancelsTheBurn) {
    Target = TTarget::RunDialog;
    Run(IDCANCEL, IDOK);
    ASSERT_TRUE(Ended) << BoxList;
    EXPECT_EQ(Questions(), (std::vector<std::pair<int, std::string>>{{1, STR_PROCESS_AbortEncoding},
                                                                     {6, STR_PROCESSOTHER_AbortProc}}))
        << BoxList;
    EXPECT_TRUE(BurnHeldAtQuestion) << "the burn's question came after the burn";
    EXPECT_EQ(Steps, (std::vector<TStepSeen>{{2, false}, {3, false}, {4, false}, {5, false}, {6, false}}));
    EXPECT_FALSE(BoxShown(IDS_Main_MSG_Finished)) << BoxList;
    EXPECT_EQ(F->StatusBar->Panels().Items(0)->Text(), IDS_Main_BurnCancel);
    EXPECT_EQ(Images(), 0u);
    EXPECT_EQ(Left(Temp), "");
}

}  // namespace
