// The packet times of the sources that may be cut (media::ReadStreamTimes),
// or the streams' starts of every source (media::ReadStreamStarts, a reader
// of its own), read one file after another on a thread of its own while the
// files are listed, so that neither adding a file nor a title's turn in a run
// waits on a read of the whole file; each file's times are kept for the
// version of the file they were read from.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/media/stream_times.h"

// What tells one content of a file from another: a file replaced (a new
// inode), written (its change time moves, whatever its size and its
// modification time are set back to) or grown has another.
struct TFileVersion {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    timespec Modified{}, Changed{};
    bool operator==(const TFileVersion& Other) const;
};
// Path's version now; false when it cannot be read (no such file, say).
bool ReadFileVersion(const std::string& Path, TFileVersion& Version);

// How long a title in a run waits at its turn for its packets' times still
// being read before it is converted in one line: a fiftieth of its length
// (TitleMs). Cutting saves about a twentieth (a 300 s 1080p film alone on 8
// processors: 18 s in pieces against 31 s in one line), so a title cut after
// the longest wait still ends sooner; a read slower than that (a slow or
// stalled disk) gains nothing.
int64_t TimesWaitMs(int64_t TitleMs);

class TStreamTimesReader {
public:
    using TReadCall = std::function<bool(const std::string& File, media::TStreamTimes& Times, std::string& Error)>;
    // OnRead(Path) comes on the GUI thread when a read of Path has ended and
    // its times are kept. Read reads a file's times (tests hold it).
    explicit TStreamTimesReader(std::function<void(const std::string& Path)> OnRead,
                                TReadCall Read = media::ReadStreamTimes);
    // A read under way is not waited for (a read in the libraries cannot be
    // ended; a stalled disk would hold the program's end): it ends on its
    // own, unheard, and its thread then goes with what it holds.
    ~TStreamTimesReader();
    TStreamTimesReader(const TStreamTimesReader&) = delete;
    TStreamTimesReader& operator=(const TStreamTimesReader&) = delete;

    // Queues Path's read unless its times for the file as it is now are kept
    // or being read.
    void Want(const std::string& Path);
    enum class TState {
        Pending,     // being read, or queued: its read is the next one
        Read,        // Times holds them
        Unreadable,  // the file as it is now cannot be read, or is gone
    };
    // Path's times for the file as it is now: those kept when they were read
    // from this version of it, else Pending, its read put first.
    TState Times(const std::string& Path, std::shared_ptr<const media::TStreamTimes>& Times);
    // Path's times go, and its read when queued; one under way is no longer heard.
    void Forget(const std::string& Path);
    void ForgetAll();

private:
    struct TShared;
    struct TKept;
    void Queue(const std::string& Path, bool First);
    static void ReadOneAfterAnother(const std::shared_ptr<TShared>& S);
    // A read's end to the GUI thread: its times (null: unreadable) kept for Version.
    static void Hand(const std::shared_ptr<TShared>& S, int64_t Ticket, const TFileVersion& Version,
                     std::shared_ptr<const media::TStreamTimes> Kept);
    std::shared_ptr<TShared> FShared;
};
