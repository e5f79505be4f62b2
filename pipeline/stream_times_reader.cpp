#include "pipeline/stream_times_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "pipeline/read_lanes.h"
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
    if (stat(Path.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return false;
    Version.Device = St.st_dev;
    Version.Inode = St.st_ino;
    Version.Size = St.st_size;
    Version.Modified = St.st_mtim;
    Version.Changed = St.st_ctim;
    return true;
}

int64_t TimesWaitMs(int64_t TitleMs) { return std::max<int64_t>(0, TitleMs) / 50; }

// A file's times as its last look left them (GUI thread).
struct TStreamTimesReader::TKept {
    int64_t Ticket = 0;                                // its look, queued or under way; 0: none
    bool Done = false;                                 // a look has ended
    bool Known = false;                                // Version is the file's as its last read began
    TFileVersion Version;                              // ... else it could not be looked at
    std::shared_ptr<const media::TStreamTimes> Times;  // null: unreadable
};

struct TStreamTimesReader::TShared {
    // Between the threads.
    std::mutex Lock;
    bool Closing = false;
    TReadCall Read;
    TLookCall Look;
    // GUI thread only.
    bool Alive = true;
    int64_t LastTicket = 0;
    std::map<std::string, TKept> Kept;
    std::map<int64_t, std::string> Tickets;  // the looks heard, by ticket
    std::function<void(const std::string&)> OnRead;
};

TStreamTimesReader::TStreamTimesReader(std::function<void(const std::string& Path)> OnRead, TReadCall Read, int Lanes,
                                       int64_t HeldMs, TLookCall Look)
    : FShared(std::make_shared<TShared>()), FLanes(std::make_unique<TReadLanes>(Lanes, HeldMs)) {
    FShared->OnRead = std::move(OnRead);
    FShared->Read = std::move(Read);
    FShared->Look = std::move(Look);
}

TStreamTimesReader::~TStreamTimesReader() {
    FShared->Alive = false;
    {
        std::lock_guard<std::mutex> G(FShared->Lock);
        FShared->Closing = true;
    }
    // Queued looks go; those under way end unheard.
    FLanes.reset();
}

void TStreamTimesReader::Hand(const std::shared_ptr<TShared>& S, int64_t Ticket, bool Looked, bool Same,
                              const TFileVersion& Version, std::shared_ptr<const media::TStreamTimes> Kept) {
    TThread::Queue(nullptr, [S, Ticket, Looked, Same, Version, Kept = std::move(Kept)] {
        if (!S->Alive) return;
        const auto T = S->Tickets.find(Ticket);
        if (T == S->Tickets.end()) return;
        const std::string Path = T->second;
        S->Tickets.erase(T);
        TKept& K = S->Kept[Path];
        K.Ticket = 0;
        K.Done = true;
        if (!Same) {
            K.Known = Looked;
            K.Version = Version;
            K.Times = Kept;
        }
        if (S->OnRead) S->OnRead(Path);
    });
}

void TStreamTimesReader::Queue(const std::string& Path, bool First) {
    TShared& S = *FShared;
    TKept& K = S.Kept[Path];
    if (K.Ticket == 0) {
        const int64_t Ticket = K.Ticket = ++S.LastTicket;
        S.Tickets[Ticket] = Path;
        FLanes->Add(Ticket, [Shared = FShared, Ticket, Path, Known = K.Done && K.Known, Was = K.Version] {
            // The times belong to the version the file had as its read began: a
            // file written meanwhile has another by then (its change time moves).
            TFileVersion Version;
            std::shared_ptr<media::TStreamTimes> Times;
            bool Looked = false, Same = false, Read = false;
            try {
                Looked = Shared->Look(Path, Version);
                Same = Looked && Known && Version == Was;
                if (Looked && !Same) {
                    Times = std::make_shared<media::TStreamTimes>();
                    std::string Error;
                    Read = Shared->Read(Path, *Times, Error);
                }
            } catch (const std::exception&) {
                // Memory short for its packets' table, say: the title goes in one line.
            }
            // Handed over under the lock: once the reader has gone, nothing of
            // this thread reaches the GUI thread's queue.
            std::lock_guard<std::mutex> G(Shared->Lock);
            if (Shared->Closing) return;
            try {
                Hand(Shared, Ticket, Looked, Same, Version, Read ? std::move(Times) : nullptr);
            } catch (const std::exception&) {
                // Not handed over: its turn waits its bound and the title goes on without it.
            }
        });
    }
    if (First) FLanes->PutFirst(K.Ticket);
}

void TStreamTimesReader::Want(const std::string& Path) {
    if (!FLanes->Started()) return;
    const auto It = FShared->Kept.find(Path);
    if (It != FShared->Kept.end() && It->second.Ticket != 0) return;
    Queue(Path, /*First=*/false);
}

TStreamTimesReader::TState TStreamTimesReader::Times(const std::string& Path,
                                                     std::shared_ptr<const media::TStreamTimes>& Times) {
    Times.reset();
    if (!FLanes->Started()) return TState::Unreadable;
    const auto It = FShared->Kept.find(Path);
    if (It != FShared->Kept.end() && It->second.Ticket == 0 && It->second.Done) {
        Times = It->second.Times;
        return Times ? TState::Read : TState::Unreadable;
    }
    // Never looked at, or a look queued or under way: it goes before any other.
    Queue(Path, /*First=*/true);
    return TState::Pending;
}

void TStreamTimesReader::Forget(const std::string& Path) {
    TShared& S = *FShared;
    const auto It = S.Kept.find(Path);
    if (It == S.Kept.end()) return;
    if (const int64_t Ticket = It->second.Ticket) {
        S.Tickets.erase(Ticket);
        FLanes->Remove(Ticket);
    }
    S.Kept.erase(It);
}

void TStreamTimesReader::ForgetAll() {
    TShared& S = *FShared;
    for (const auto& [Ticket, Path] : S.Tickets) FLanes->Remove(Ticket);
    S.Kept.clear();
    S.Tickets.clear();
}
