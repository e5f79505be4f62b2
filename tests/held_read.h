// Holds every read of a file's packet times at a test gate until the test
// opens it: a read call for TStreamTimesReader that notes which file it came
// for, passes the gate, then reads the file (or makes a read of its own). The
// call holds the gate's state, so that a reader's thread still in it after
// the test never meets freed state; the gate opens when the test's handle
// goes, and a gate left shut past its bound lets the read go and fails the test.
// Given Holds, only the reads of the files it names wait at the gate (the
// others pass it, noted all the same); LookCall holds the reader's look at a
// file's version in place of its read. Every call notes the thread it came on.
// THeldFieldsRead does the same for the reads of a file's fields, and
// THeldPieceCheck for the checks of a piece's output.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/field_order.h"
#include "pipeline/piece_checks.h"
#include "pipeline/stream_times_reader.h"
#include "platform/classlib/threads.h"
#include "platform/system/process.h"
#include "tests/test_gate.h"

// The files whose reads came to a gate, and those whose reads have ended.
struct THeldReadNotes {
    explicit THeldReadNotes(const char* What) : Gate(What) {}
    TTestGate Gate;
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::string> Arrived, Ended;
    std::vector<std::thread::id> Threads;  // of every arrival
    void Note(std::vector<std::string>& List, const std::string& File) {
        std::lock_guard<std::mutex> G(Lock);
        List.push_back(File);
        if (&List == &Arrived) Threads.push_back(std::this_thread::get_id());
        Changed.notify_all();
    }
    std::vector<std::string> Get(const std::vector<std::string>& List) {
        std::lock_guard<std::mutex> G(Lock);
        return List;
    }
    bool WaitForArrivals(size_t Count) {
        std::unique_lock<std::mutex> G(Lock);
        return Changed.wait_for(G, TTestGate::Bound, [&] { return Arrived.size() >= Count; });
    }
};

class THeldRead {
public:
    using TRead = TStreamTimesReader::TReadCall;
    using THolds = std::function<bool(const std::string& File)>;
    explicit THeldRead(TRead Read = media::ReadStreamTimes, THolds Holds = {}) : FState(std::make_shared<TState>()) {
        FState->Read = std::move(Read);
        FState->Holds = std::move(Holds);
    }
    ~THeldRead() { Open(); }
    THeldRead(const THeldRead&) = delete;
    THeldRead& operator=(const THeldRead&) = delete;

    TRead Call() const {
        return [S = FState](const std::string& File, media::TStreamTimes& Times, std::string& Error) {
            S->Note(S->Arrived, File);
            if (!S->Holds || S->Holds(File)) S->Gate.Pass();
            const bool Read = S->Read(File, Times, Error);
            S->Note(S->Ended, File);
            return Read;
        };
    }
    // The same gate and notes on the reader's look at a file (ReadFileVersion).
    TStreamTimesReader::TLookCall LookCall() const {
        return [S = FState](const std::string& File, TFileVersion& Version) {
            S->Note(S->Arrived, File);
            if (!S->Holds || S->Holds(File)) S->Gate.Pass();
            const bool Looked = ReadFileVersion(File, Version);
            S->Note(S->Ended, File);
            return Looked;
        };
    }
    void Open() { FState->Gate.Open(); }
    // The files whose reads came to the gate, in order, and those whose reads have ended.
    std::vector<std::string> Arrivals() const { return FState->Get(FState->Arrived); }
    std::vector<std::string> Ends() const { return FState->Get(FState->Ended); }
    // On a thread with no messages to handle meanwhile: waits until Count
    // reads have come to the gate (open or shut); false after the gate's bound.
    bool WaitForArrivals(size_t Count) const { return FState->WaitForArrivals(Count); }
    // No copy of the call is held any more but this handle's state: the
    // reader that had it, and its thread, have let go.
    bool CallsGone() const { return FState.use_count() == 1; }
    // Whether any call came on Thread (the window's, say).
    bool CameOn(std::thread::id Thread) const {
        std::lock_guard<std::mutex> G(FState->Lock);
        for (const std::thread::id& T : FState->Threads)
            if (T == Thread) return true;
        return false;
    }

private:
    struct TState : THeldReadNotes {
        TState() : THeldReadNotes("the packets' read") {}
        TRead Read;
        THolds Holds;
    };
    std::shared_ptr<TState> FState;
};

// Holds the end of every read of a file's fields (TFieldOrderReader) at a
// test gate until the test opens it: the file is read (or a read of the
// test's own made) at once, within the read's own bound, and what it read
// handed on only once the gate is open; given Holds, only the reads of the
// files it names are held.
class THeldFieldsRead {
public:
    using TRead = TFieldOrderReader::TReadCall;
    explicit THeldFieldsRead(TRead Read = ReadFieldOrder, THeldRead::THolds Holds = {})
        : FState(std::make_shared<TState>()) {
        FState->Read = std::move(Read);
        FState->Holds = std::move(Holds);
    }
    ~THeldFieldsRead() { Open(); }
    THeldFieldsRead(const THeldFieldsRead&) = delete;
    THeldFieldsRead& operator=(const THeldFieldsRead&) = delete;

    TRead Call() const {
        return [S = FState](const std::string& File, bool Idet, TFieldCounts& Counts,
                            const std::function<bool()>& Stopped) {
            const bool Read = S->Read(File, Idet, Counts, Stopped);
            S->Note(S->Arrived, File);
            if (!S->Holds || S->Holds(File)) S->Gate.Pass();
            S->Note(S->Ended, File);
            return Read;
        };
    }
    void Open() { FState->Gate.Open(); }
    // The files read and held at the gate, in order, and those whose reads have ended.
    std::vector<std::string> Arrivals() const { return FState->Get(FState->Arrived); }
    std::vector<std::string> Ends() const { return FState->Get(FState->Ended); }
    bool WaitForArrivals(size_t Count) const { return FState->WaitForArrivals(Count); }

private:
    struct TState : THeldReadNotes {
        TState() : THeldReadNotes("the fields' read") {}
        TRead Read;
        THeldRead::THolds Holds;
    };
    std::shared_ptr<TState> FState;
};

// Holds every check of a piece's output (TPieceChecks) at a test gate until
// the test opens it, then checks it: the outputs whose checks came to the
// gate, those that ended, and whether one came on the GUI thread.
class THeldPieceCheck {
public:
    using TCheck = TPieceChecks::TCheckCall;
    explicit THeldPieceCheck(TCheck Check = PieceOutputIsOff) : FState(std::make_shared<TState>()) {
        FState->Check = std::move(Check);
    }
    ~THeldPieceCheck() { Open(); }
    THeldPieceCheck(const THeldPieceCheck&) = delete;
    THeldPieceCheck& operator=(const THeldPieceCheck&) = delete;

    TCheck Call() const {
        return [S = FState](const TPiecePlan& Piece, const std::string& Output, TFieldOrder Fields) {
            if (GetCurrentThreadId() == MainThreadID) S->OnGuiThread = true;
            S->Note(S->Arrived, Output);
            S->Gate.Pass();
            const bool Off = S->Check(Piece, Output, Fields);
            S->Note(S->Ended, Output);
            return Off;
        };
    }
    void Open() { FState->Gate.Open(); }
    std::vector<std::string> Arrivals() const { return FState->Get(FState->Arrived); }
    std::vector<std::string> Ends() const { return FState->Get(FState->Ended); }
    bool CameOnGuiThread() const { return FState->OnGuiThread; }
    // No copy of the call is held any more but this handle's state.
    bool CallsGone() const { return FState.use_count() == 1; }
    bool WaitForArrivals(size_t Count) const { return FState->WaitForArrivals(Count); }

private:
    struct TState : THeldReadNotes {
        TState() : THeldReadNotes("the pieces' checks") {}
        TCheck Check;
        std::atomic<bool> OnGuiThread{false};
    };
    std::shared_ptr<TState> FState;
};
