// The packet times of the sources that may be cut (media::ReadStreamTimes),
// or the streams' starts of every source (media::ReadStreamStarts, a reader
// of its own), read beside the window while the files are listed, so that
// neither adding a file nor a title's turn in a run waits on a read of the
// whole file; each file's times are kept for the version of the file they
// were read from. Every look at a file, its version as well, is made on a
// reader's thread (TReadLanes): the window never waits on a file's disk, and
// one file whose disk hangs holds only its own read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/media/stream_times.h"

class TReadLanes;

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
// Path's version now; false when it cannot be read (no such file, say) or
// Path is no regular file (a pipe's bytes read would be lost to the converter).
bool ReadFileVersion(const std::string& Path, TFileVersion& Version);

// How long a title in a run waits at its turn for its packets' times still
// being read before it is converted in one line: a fiftieth of its length
// (TitleMs). Cutting saves about a twentieth (a 300 s 1080p film alone on 8
// processors: 18 s in pieces against 31 s in one line), so a title cut after
// the longest wait still ends sooner; a read slower than that (a slow or
// stalled disk) gains nothing.
int64_t TimesWaitMs(int64_t TitleMs);

// The lanes of the two readers: a header is read in well under a second, so
// two at once, each holding its lane a second at most; a file's packets are
// read whole, one file at a time, each holding the lane up to 5 s.
constexpr int StartsReadLanes = 2;
constexpr int64_t StartsReadHeldMs = 1000;
constexpr int TimesReadLanes = 1;
constexpr int64_t TimesReadHeldMs = 5000;

class TStreamTimesReader {
public:
    using TReadCall = std::function<bool(const std::string& File, media::TStreamTimes& Times, std::string& Error)>;
    // How a file's version is looked at (ReadFileVersion; tests hold it).
    using TLookCall = std::function<bool(const std::string& File, TFileVersion& Version)>;
    // OnRead(Path) comes on the GUI thread when a look at Path has ended: its
    // times are kept, or those kept still hold. Read reads a file's times
    // (tests hold it); reads run Lanes at once, each for HeldMs at most
    // before the next starts beside it.
    explicit TStreamTimesReader(std::function<void(const std::string& Path)> OnRead,
                                TReadCall Read = media::ReadStreamTimes, int Lanes = TimesReadLanes,
                                int64_t HeldMs = TimesReadHeldMs, TLookCall Look = ReadFileVersion);
    // A read under way is not waited for (a read in the libraries cannot be
    // ended; a stalled disk would hold the program's end): it ends on its
    // own, unheard, and its thread then goes with what it holds.
    ~TStreamTimesReader();
    TStreamTimesReader(const TStreamTimesReader&) = delete;
    TStreamTimesReader& operator=(const TStreamTimesReader&) = delete;

    // Queues a look at Path unless one is queued or under way: its version
    // is read and, when its times for that version are not kept, its times.
    void Want(const std::string& Path);
    enum class TState {
        Pending,     // a look at it is queued or under way
        Read,        // Times holds them
        Unreadable,  // the file as last looked at cannot be read, or is gone
    };
    // Path's times as the last look at it left them; Pending while a look is
    // queued or under way (a queued one then starts at once), or when it was
    // never looked at (a look then starts at once). Nothing of the file is
    // looked at here.
    TState Times(const std::string& Path, std::shared_ptr<const media::TStreamTimes>& Times);
    // Path's times go, and its look when queued; one under way is no longer heard.
    void Forget(const std::string& Path);
    void ForgetAll();

private:
    struct TShared;
    struct TKept;
    void Queue(const std::string& Path, bool First);
    // A look's end to the GUI thread: Path's times (null: unreadable) kept
    // for Version (not Looked: the file could not be looked at), or (Same)
    // those kept still hold.
    static void Hand(const std::shared_ptr<TShared>& S, int64_t Ticket, bool Looked, bool Same,
                     const TFileVersion& Version, std::shared_ptr<const media::TStreamTimes> Kept);
    std::shared_ptr<TShared> FShared;
    std::unique_ptr<TReadLanes> FLanes;
};
