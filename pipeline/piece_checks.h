// The checks of a title's ended pieces (PieceOutputIsOff), each on a thread of
// its own beside the window: a check reads the piece's whole output, a
// second or more a gigabyte, which held the window at every piece's end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pipeline/field_order.h"
#include "pipeline/title_plan.h"

// PieceIsOff of the piece, by what it wrote to Output; a picture's piece
// also when a picture of it is coded otherwise than the one line codes the
// title's Fields: a frame of two fields in another order, or progressive
// where they are fields, or the reverse. It reads nothing but its arguments
// and the file, and the file whole.
bool PieceOutputIsOff(const TPiecePlan& Piece, const std::string& Output, TFieldOrder Fields);

class TPieceChecks {
public:
    // Whether the piece written to Output is off for the title's Fields
    // (tests hold it). Called on a check's own thread with its own copies.
    using TCheckCall = std::function<bool(const TPiecePlan& Piece, const std::string& Output, TFieldOrder Fields)>;
    // OnChecked(Ticket, Off) comes on the GUI thread when the check of that
    // ticket has ended.
    explicit TPieceChecks(std::function<void(int64_t Ticket, bool Off)> OnChecked, TCheckCall Check);
    // A check under way is not waited for (a stalled disk would hold the
    // program's end): it ends on its own, unheard.
    ~TPieceChecks();
    TPieceChecks(const TPieceChecks&) = delete;
    TPieceChecks& operator=(const TPieceChecks&) = delete;

    // Starts the check of Piece as written to Output; its ticket, never 0.
    // Where no thread can be started it runs here, its answer still coming
    // later, from the GUI thread's loop.
    int64_t Check(const TPiecePlan& Piece, const std::string& Output, TFieldOrder Fields);

private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
};
