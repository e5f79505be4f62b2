#include "pipeline/piece_checks.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/classlib/threads.h"

bool PieceOutputIsOff(const TPiecePlan& Piece, const std::string& Output, TFieldOrder Fields) {
    if (PieceIsOff(Piece, Output)) return true;
    if (Piece.Index == TPiecePlan::Sound) return false;
    // Every picture coded as the one line codes the title's (PictureOptions):
    // each a frame of two fields in their order, or each a progressive frame.
    TCodedFields Coded;
    if (!ReadCodedFields(Output, Coded)) return true;
    const int64_t Right = Fields == TFieldOrder::TopFirst      ? Coded.TopFirst
                          : Fields == TFieldOrder::BottomFirst ? Coded.BottomFirst
                                                               : Coded.Progressive;
    return Right != Coded.Pictures;
}

struct TPieceChecks::TShared {
    // Between the threads: set as the checks' owner goes, after which no
    // check's answer reaches the GUI thread's queue.
    std::mutex Lock;
    bool Closing = false;
    // Set before any thread starts, read only after.
    TCheckCall Check;
    // GUI thread only.
    bool Alive = true;
    int64_t LastTicket = 0;
    std::function<void(int64_t, bool)> OnChecked;
};

TPieceChecks::TPieceChecks(std::function<void(int64_t Ticket, bool Off)> OnChecked, TCheckCall Check)
    : FShared(std::make_shared<TShared>()) {
    FShared->OnChecked = std::move(OnChecked);
    FShared->Check = std::move(Check);
}

TPieceChecks::~TPieceChecks() {
    FShared->Alive = false;
    std::lock_guard<std::mutex> G(FShared->Lock);
    FShared->Closing = true;
}

int64_t TPieceChecks::Check(const TPiecePlan& Piece, const std::string& Output, TFieldOrder Fields) {
    const int64_t Ticket = ++FShared->LastTicket;
    auto Run = [S = FShared, Ticket, Piece, Output, Fields] {
        bool Off = true;
        try {
            Off = S->Check(Piece, Output, Fields);
        } catch (const std::exception&) {
            // Memory short for its buffer, say: a piece not shown whole is off.
        }
        // Handed over under the lock: once the owner has gone, nothing of this
        // thread reaches the GUI thread's queue.
        std::lock_guard<std::mutex> G(S->Lock);
        if (S->Closing) return;
        TThread::Queue(nullptr, [S, Ticket, Off] {
            if (S->Alive && S->OnChecked) S->OnChecked(Ticket, Off);
        });
    };
    try {
        // Never joined: it holds what it needs, and its answer goes unheard
        // once the owner has gone.
        std::thread(Run).detach();
    } catch (const std::system_error&) {
        Run();
    }
    return Ticket;
}
