// The checks of ended pieces beside the window: each on a thread of its own,
// side by side, with the plan, output and fields it was given; answered by
// ticket on the GUI thread; unheard once their owner has gone.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "pipeline/piece_checks.h"
#include "platform/classlib/threads.h"
#include "tests/held_read.h"

namespace {

class PieceChecks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetMainThread(); }
    static void TearDownTestSuite() { ShutdownThreadSynchronization(); }

    // Serves the checks' answers (this is the GUI thread) until Done holds.
    template <typename F>
    bool PumpUntil(F Done, int Ms = 60000) {
        const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        while (!Done()) {
            if (std::chrono::steady_clock::now() > End) return false;
            CheckSynchronize(20);
        }
        return true;
    }
    std::unique_ptr<TPieceChecks> Make(const THeldPieceCheck& Gate) {
        return std::make_unique<TPieceChecks>([this](int64_t Ticket, bool Off) { Heard[Ticket] = Off; }, Gate.Call());
    }
    static TPiecePlan Plan(int Index) {
        TPiecePlan P;
        P.Index = Index;
        return P;
    }
    std::map<int64_t, bool> Heard;
};

// A check that finds a piece off when its output's name says so and its plan
// and fields reached it as given.
bool NamedOff(const TPiecePlan& Piece, const std::string& Output, TFieldOrder Fields) {
    const bool AsGiven = (Output == "a" && Piece.Index == 0 && Fields == TFieldOrder::TopFirst) ||
                         (Output == "b off" && Piece.Index == 1 && Fields == TFieldOrder::BottomFirst) ||
                         (Output == "sound" && Piece.Index == TPiecePlan::Sound && Fields == TFieldOrder::Progressive);
    return !AsGiven || Output.find("off") != std::string::npos;
}

TEST_F(PieceChecks, RunSideBySideBesideTheGuiThreadAndAnswerByTicket) {
    THeldPieceCheck Gate(NamedOff);
    auto Checks = Make(Gate);
    const int64_t A = Checks->Check(Plan(0), "a", TFieldOrder::TopFirst);
    const int64_t B = Checks->Check(Plan(1), "b off", TFieldOrder::BottomFirst);
    const int64_t Sound = Checks->Check(Plan(TPiecePlan::Sound), "sound", TFieldOrder::Progressive);
    EXPECT_NE(A, 0);
    EXPECT_NE(A, B);
    EXPECT_NE(B, Sound);
    // All three held at once: none waits for another.
    ASSERT_TRUE(Gate.WaitForArrivals(3));
    EXPECT_FALSE(Gate.CameOnGuiThread());
    EXPECT_TRUE(Heard.empty());
    Gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 3; })) << Heard.size();
    EXPECT_EQ(Heard, (std::map<int64_t, bool>{{A, false}, {B, true}, {Sound, false}}));
}

TEST_F(PieceChecks, AnAnswerAfterTheirOwnerHasGoneIsNotHeard) {
    THeldPieceCheck Gate(NamedOff);
    auto Checks = Make(Gate);
    Checks->Check(Plan(0), "a", TFieldOrder::TopFirst);
    ASSERT_TRUE(Gate.WaitForArrivals(1));
    // Gone while its check is held: its end does not wait for it.
    Checks.reset();
    Gate.Open();
    // The check's thread has ended and let go of everything it held.
    ASSERT_TRUE(PumpUntil([&] { return Gate.CallsGone(); }));
    EXPECT_EQ(Gate.Ends().size(), 1u);
    CheckSynchronize(0);
    EXPECT_TRUE(Heard.empty());
}

}  // namespace
