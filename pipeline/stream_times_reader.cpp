#include "pipeline/stream_times_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/classlib/threads.h"

bool TFileVersion::operator==(const TFileVersion& Other) const {
    const auto Same = [](const timespec& A, const timespec& B) {
        return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
    };
    return Device == Other.Device && Inode == Other.Inode && Size == Other.Size && Same(Modified, Other.Modified) &&
           Same(Changed, Other.Changed);
}

bool ReadFileVersion(const std::string& Path, TFileVersion& Version) {
    struct stat St {};
    if (stat(Path.c_str(), &St) != 0) return false;
    Version.Device = St.st_dev;
    Version.Inode = St.st_ino;
    Version.Size = St.st_size;
    Version.Modified = St.st_mtim;
    Version.Changed = St.st_ctim;
    return true;
}

namespace {

using TWaiting = std::deque<std::pair<int64_t, std::string>>;
TWaiting::iterator WaitingRead(TWaiting& Waiting, int64_t Ticket) {
    return std::find_if(Waiting.begin(), Waiting.end(), [Ticket](const auto& W) { return W.first == Ticket; });
}

}  // namespace

int64_t TimesWaitMs(int64_t TitleMs) { return std::max<int64_t>(0, TitleMs) / 50; }

// A file's times as its last read left them (GUI thread).
struct TStreamTimesReader::TKept {
    int64_t Ticket = 0;                                // its read, queued or under way; 0: none
    bool Done = false;                                 // a read has ended
    TFileVersion Version;                              // the file's as that read began
    std::shared_ptr<const media::TStreamTimes> Times;  // null: unreadable
};

struct TStreamTimesReader::TShared {
    // Between the two threads.
    std::mutex Lock;
    std::condition_variable Arrived;
    TWaiting Waiting;  // by ticket, the next first
    bool Closing = false;
    TReadCall Read;
    // GUI thread only.
    bool Alive = true;
    bool Started = false;  // the thread runs: without one nothing is read
    int64_t LastTicket = 0;
    std::map<std::string, TKept> Kept;
    std::map<int64_t, std::string> Tickets;  // the reads heard, by ticket
    std::function<void(const std::string&)> OnRead;
};

TStreamTimesReader::TStreamTimesReader(std::function<void(const std::string& Path)> OnRead, TReadCall Read)
    : FShared(std::make_shared<TShared>()) {
    FShared->OnRead = std::move(OnRead);
    FShared->Read = std::move(Read);
    try {
        // Never joined: it holds what it needs, and ends once it finds the reader gone.
        std::thread([S = FShared] { ReadOneAfterAnother(S); }).detach();
        FShared->Started = true;
    } catch (const std::system_error&) {
        // No thread to read on: every title is converted in one line, as one whose file cannot be read.
    }
}

TStreamTimesReader::~TStreamTimesReader() {
    FShared->Alive = false;
    {
        std::lock_guard<std::mutex> G(FShared->Lock);
        FShared->Closing = true;
        FShared->Waiting.clear();
    }
    FShared->Arrived.notify_all();
}

void TStreamTimesReader::ReadOneAfterAnother(const std::shared_ptr<TShared>& S) {
    for (;;) {
        std::pair<int64_t, std::string> Next;
        {
            std::unique_lock<std::mutex> G(S->Lock);
            S->Arrived.wait(G, [&] { return S->Closing || !S->Waiting.empty(); });
            if (S->Closing) return;
            Next = std::move(S->Waiting.front());
            S->Waiting.pop_front();
        }
        // The times belong to the version the file had as its read began: a
        // file written meanwhile has another by then (its change time moves).
        TFileVersion Version;
        std::shared_ptr<media::TStreamTimes> Times;
        std::string Error;
        bool Read = false;
        try {
            Times = std::make_shared<media::TStreamTimes>();
            Read = ReadFileVersion(Next.second, Version) && S->Read(Next.second, *Times, Error);
        } catch (const std::exception&) {
            // Memory short for its packets' table, say: the title goes in one line.
        }
        std::lock_guard<std::mutex> G(S->Lock);
        // Handed over under the lock: once the reader has gone, nothing of
        // this thread reaches the GUI thread's queue.
        if (S->Closing) return;
        try {
            Hand(S, Next.first, Version, Read ? std::move(Times) : nullptr);
        } catch (const std::exception&) {
            // Not handed over: its turn waits its bound and the title goes in one line.
        }
    }
}

void TStreamTimesReader::Hand(const std::shared_ptr<TShared>& S, int64_t Ticket, const TFileVersion& Version,
                              std::shared_ptr<const media::TStreamTimes> Kept) {
    TThread::Queue(nullptr, [S, Ticket, Version, Kept = std::move(Kept)] {
        if (!S->Alive) return;
        const auto T = S->Tickets.find(Ticket);
        if (T == S->Tickets.end()) return;
        const std::string Path = T->second;
        S->Tickets.erase(T);
        TKept& K = S->Kept[Path];
        K.Ticket = 0;
        K.Done = true;
        K.Version = Version;
        K.Times = Kept;
        if (S->OnRead) S->OnRead(Path);
    });
}

void TStreamTimesReader::Queue(const std::string& Path, bool First) {
    TShared& S = *FShared;
    TKept& K = S.Kept[Path];
    std::lock_guard<std::mutex> G(S.Lock);
    if (K.Ticket == 0) {
        K.Ticket = ++S.LastTicket;
        S.Tickets[K.Ticket] = Path;
        if (First)
            S.Waiting.emplace_front(K.Ticket, Path);
        else
            S.Waiting.emplace_back(K.Ticket, Path);
    } else if (First) {
        // Queued: it goes first. Under way: it is the next to end anyway.
        const auto It = WaitingRead(S.Waiting, K.Ticket);
        if (It != S.Waiting.end()) std::rotate(S.Waiting.begin(), It, It + 1);
    }
    S.Arrived.notify_all();
}

void TStreamTimesReader::Want(const std::string& Path) {
    if (!FShared->Started) return;
    TFileVersion Now;
    if (!ReadFileVersion(Path, Now)) return;
    const auto It = FShared->Kept.find(Path);
    if (It != FShared->Kept.end() && (It->second.Ticket != 0 || (It->second.Done && It->second.Version == Now))) return;
    Queue(Path, /*First=*/false);
}

TStreamTimesReader::TState TStreamTimesReader::Times(const std::string& Path,
                                                     std::shared_ptr<const media::TStreamTimes>& Times) {
    Times.reset();
    TFileVersion Now;
    // A file gone is its converter's to tell.
    if (!FShared->Started || !ReadFileVersion(Path, Now)) return TState::Unreadable;
    const auto It = FShared->Kept.find(Path);
    if (It != FShared->Kept.end() && It->second.Ticket == 0 && It->second.Done && It->second.Version == Now) {
        Times = It->second.Times;
        return Times ? TState::Read : TState::Unreadable;
    }
    // Never read, being read, or read from another version of the file (or
    // while it changed): read now, before any other.
    Queue(Path, /*First=*/true);
    return TState::Pending;
}

void TStreamTimesReader::Forget(const std::string& Path) {
    TShared& S = *FShared;
    const auto It = S.Kept.find(Path);
    if (It == S.Kept.end()) return;
    if (const int64_t Ticket = It->second.Ticket) {
        S.Tickets.erase(Ticket);
        std::lock_guard<std::mutex> G(S.Lock);
        const auto W = WaitingRead(S.Waiting, Ticket);
        if (W != S.Waiting.end()) S.Waiting.erase(W);
    }
    S.Kept.erase(It);
}

void TStreamTimesReader::ForgetAll() {
    TShared& S = *FShared;
    S.Kept.clear();
    S.Tickets.clear();
    std::lock_guard<std::mutex> G(S.Lock);
    S.Waiting.clear();
}
