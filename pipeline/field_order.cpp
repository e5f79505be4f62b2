#include "pipeline/field_order.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/globals.h"
#include "pipeline/converter_parser.h"
#include "pipeline/read_lanes.h"
#include "pipeline/source_list.h"
#include "platform/classlib/threads.h"
#include "platform/media/frame_flags.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/process.h"

namespace {

// A read that has told no frame for this long is stalled (a hung share);
// one that tells its frames slowly (a large picture on a busy machine) is not.
constexpr uint64_t FieldDetectionLimitMs = 30000;
// A line longer than this (no line of the read's is) is cut.
constexpr size_t FieldDetectionLineBytes = 1 << 16;

enum class TProbedOrder { None, Top, Bottom };

TProbedOrder ProbedOrder(const TFileItem& Item) {
    const std::string Order = Trim(Item.ScanOrder);
    if (Order.rfind("TFF", 0) == 0) return TProbedOrder::Top;
    if (Order.rfind("BFF", 0) == 0) return TProbedOrder::Bottom;
    return TProbedOrder::None;
}

bool HasVideo(const TFileItem& Item) {
    const std::string Count = Trim(Item.VideoCount);
    return (!Count.empty() && Count != "0") || !Trim(Item.Width).empty();
}

// How long a converter's end is waited for once it was killed or its output ended.
constexpr DWORD FieldDetectionEndWaitMs = 5000;
// How often a read looks whether it is to stop.
constexpr int FieldDetectionStopCheckMs = 100;

// What a read's output tells, line by line.
class TFieldReadLines {
public:
    explicit TFieldReadLines(bool Idet) : FIdet(Idet) {}
    void Add(std::string_view Line) {
        // showinfo's line about each frame: "[Parsed_showinfo_0 @ 0x...] n:   0 pts: ... i:B iskey:1 ...";
        // counted in the order they come, as a rebuilt graph counts from 0 again.
        if (Line.rfind("[Parsed_showinfo_", 0) == 0) {
            const size_t Frame = Line.find(" n:"), Flag = Line.find(" i:");
            if (Frame == std::string_view::npos || Flag == std::string_view::npos || Flag + 3 >= Line.size()) return;
            if (FCounts.Frames >= FieldDetectionFrames) return;
            ++FCounts.Frames;
            switch (Line[Flag + 3]) {
                case 'T': ++FCounts.FlaggedTff; break;
                case 'B': ++FCounts.FlaggedBff; break;
                case 'P': ++FCounts.FlaggedProgressive; break;
                default: break;
            }
            return;
        }
        const size_t At = Line.find("Multi frame detection:");
        if (At == std::string_view::npos) return;
        const std::string Text(Line.substr(At));
        int Tff = 0, Bff = 0, Progressive = 0;
        if (std::sscanf(Text.c_str(), "Multi frame detection: TFF: %d BFF: %d Progressive: %d", &Tff, &Bff,
                        &Progressive) != 3 ||
            Tff < 0 || Bff < 0 || Progressive < 0) {
            FBadIdet = true;
            return;
        }
        FCounts.Tff += Tff;
        FCounts.Bff += Bff;
        FCounts.Progressive += Progressive;
        FIdetLines = true;
    }
    // Whether a read of this output read anything.
    bool Read() const { return FIdet ? FIdetLines && !FBadIdet : FCounts.Frames > 0; }
    const TFieldCounts& Counts() const { return FCounts; }
    bool Idet() const { return FIdet; }

private:
    bool FIdet;
    bool FIdetLines = false, FBadIdet = false;
    TFieldCounts FCounts;
};

// Reads what a command line writes on its output and error streams, line by
// line into Lines, up to its end or until its frames decide the fields (the
// command is ended then); false when it cannot start, told no frame for the
// limit or was stopped (it is ended then), or when it read nothing.
bool ReadLinesOfCommand(const std::string& CommandLine, TFieldReadLines& Lines, const std::function<bool()>& Stopped) {
    HANDLE Read = nullptr, Write = nullptr;
    if (!CreatePipe(&Read, &Write, nullptr, 0)) return false;
    STARTUPINFOA Start{};
    Start.cb = sizeof Start;
    Start.dwFlags = STARTF_USESTDHANDLES;
    Start.hStdOutput = Write;
    Start.hStdError = Write;
    PROCESS_INFORMATION Child{};
    std::string Line = CommandLine;
    const BOOL Started =
        CreateProcessA(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Start, &Child);
    CloseHandle(Write);  // the child's copy alone keeps the pipe open
    if (!Started) {
        CloseHandle(Read);
        return false;
    }
    const int Fd = HandleToFd(Read);
    uint64_t Deadline = GetTickCount64() + FieldDetectionLimitMs;
    std::string Part;  // a line not yet ended
    bool Whole = false, Decided = false;
    while (Fd >= 0 && !Decided) {
        const uint64_t Now = GetTickCount64();
        if (Now >= Deadline || (Stopped && Stopped())) break;
        pollfd Wait{Fd, POLLIN, 0};
        const int Ready =
            ::poll(&Wait, 1, static_cast<int>(std::min<uint64_t>(Deadline - Now, FieldDetectionStopCheckMs)));
        if (Ready < 0 && errno == EINTR) continue;
        if (Ready == 0) continue;
        if (Ready < 0) break;
        char Buffer[4096];
        const ssize_t Got = ::read(Fd, Buffer, sizeof Buffer);
        if (Got < 0 && errno == EINTR) continue;
        if (Got <= 0) {
            Whole = Got == 0;
            if (Whole && !Part.empty()) Lines.Add(Part);
            break;
        }
        std::string_view Chunk(Buffer, static_cast<size_t>(Got));
        const auto Keep = [&Part](std::string_view Piece) {
            if (Part.size() < FieldDetectionLineBytes)
                Part.append(Piece.substr(0, FieldDetectionLineBytes - Part.size()));
        };
        for (size_t End; !Decided && (End = Chunk.find('\n')) != std::string_view::npos;) {
            Keep(Chunk.substr(0, End));
            const int Frames = Lines.Counts().Frames;
            Lines.Add(Part);
            if (Lines.Counts().Frames > Frames) Deadline = GetTickCount64() + FieldDetectionLimitMs;
            Part.clear();
            Chunk.remove_prefix(End + 1);
            Decided = FieldCountsDecided(Lines.Counts(), FieldDetectionFrames, Lines.Idet());
        }
        Keep(Chunk);
    }
    // What is decided stands, however its converter ends.
    bool Ok = Decided;
    if (!Whole) TerminateProcess(Child.hProcess, 1);
    // Killed, it ends at once, unless the kernel holds it (a read from a hung
    // mount): the read then gives up on it, so that neither the file's
    // conversion nor the program's close waits; the process layer collects
    // its end whenever it comes.
    if (WaitForSingleObject(Child.hProcess, FieldDetectionEndWaitMs) == WAIT_OBJECT_0)
        Ok = Ok || (Whole && Lines.Read());
    else
        TerminateProcess(Child.hProcess, 1);
    CloseHandle(Child.hProcess);
    CloseHandle(Child.hThread);
    CloseHandle(Read);
    return Ok;
}

TFieldCounts FlaggedCounts(const media::TFrameFlags& Flags) {
    TFieldCounts Counts;
    Counts.Frames = Flags.Frames;
    Counts.FlaggedTff = Flags.TopFirst;
    Counts.FlaggedBff = Flags.BottomFirst;
    Counts.FlaggedProgressive = Flags.Progressive;
    return Counts;
}

// How a read of a file's flags here ended.
enum class TReadHere {
    Read,     // Counts holds them
    Nothing,  // stopped, or given up on: nothing was read
    NotHere,  // the libraries here read nothing of it: the converter may
};

// Reads the frames' flags of Path here (media::ReadFrameFlags) on a thread of
// its own, waited for as the converter's read is: Stopped asked every tenth
// of a second, given up after FieldDetectionLimitMs without a frame (a hung
// share: the thread ends on its own whenever its read does, unheard).
TReadHere ReadFlagsHere(const std::string& Path, TFieldCounts& Counts, const std::function<bool()>& Stopped) {
    struct TState {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Ended = false, Read = false;
        media::TFrameFlags Flags;
        std::atomic<int> Frames{0};
        std::atomic<bool> Abandoned{false};
    };
    auto S = std::make_shared<TState>();
    try {
        std::thread([S, Path] {
            media::TFrameFlags Flags;
            std::string Error;
            const bool Read = media::ReadFrameFlags(
                Path, FieldDetectionFrames,
                [&S](const media::TFrameFlags& F) {
                    S->Frames = F.Frames;
                    return FieldCountsDecided(FlaggedCounts(F),
                                              F.StreamProgressive ? FieldConfirmFrames : FieldDetectionFrames,
                                              /*Idet=*/false);
                },
                [&S] { return S->Abandoned.load(); }, Flags, Error);
            std::lock_guard<std::mutex> G(S->Lock);
            S->Ended = true;
            S->Read = Read;
            S->Flags = Flags;
            S->Changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return TReadHere::NotHere;
    }
    int Frames = 0;
    auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FieldDetectionLimitMs);
    for (;;) {
        {
            std::unique_lock<std::mutex> G(S->Lock);
            S->Changed.wait_for(G, std::chrono::milliseconds(FieldDetectionStopCheckMs), [&S] { return S->Ended; });
            if (S->Ended) {
                if (!S->Read) return TReadHere::NotHere;
                Counts = FlaggedCounts(S->Flags);
                return TReadHere::Read;
            }
        }
        const auto Now = std::chrono::steady_clock::now();
        if (S->Frames > Frames) {
            Frames = S->Frames;
            Deadline = Now + std::chrono::milliseconds(FieldDetectionLimitMs);
        }
        if (Now >= Deadline || (Stopped && Stopped())) {
            S->Abandoned = true;
            return TReadHere::Nothing;
        }
    }
}

}  // namespace

TFieldOrder SourceFieldOrder(const TFileItem& Item) {
    switch (ProbedOrder(Item)) {
        case TProbedOrder::Top: return TFieldOrder::TopFirst;
        case TProbedOrder::Bottom: return TFieldOrder::BottomFirst;
        case TProbedOrder::None: break;
    }
    const std::string Scan = Trim(Item.ScanType);
    if (Scan.empty()) return TFieldOrder::Unknown;
    return SameText(Scan, "Progressive") ? TFieldOrder::Progressive : TFieldOrder::TopFirst;
}

bool FieldsToBeRead(const TFileItem& Item) { return HasVideo(Item); }

bool ReadFieldCounts(const std::string& Output, TFieldCounts& Counts, bool Idet) {
    TFieldReadLines Lines(Idet);
    for (size_t At = 0; At < Output.size();) {
        const size_t End = std::min(Output.find('\n', At), Output.size());
        Lines.Add(std::string_view(Output).substr(At, End - At));
        At = End + 1;
    }
    if (!Lines.Read()) return false;
    Counts = Lines.Counts();
    return true;
}

bool FieldsReadWithIdet(const TFileItem& Item) { return SourceFieldOrder(Item) != TFieldOrder::Progressive; }

bool FieldCountsDecided(const TFieldCounts& Counts, int Total, bool Idet) {
    // Each frame still to come adds one to one flag (or none); idet's counts come last.
    const int64_t Left = std::max(0, Total - Counts.Frames);
    const int64_t Fields = static_cast<int64_t>(Counts.FlaggedTff) + Counts.FlaggedBff;
    if (Fields > Counts.FlaggedProgressive + Left)
        // Interlaced by the flags, whatever comes: decided once the order is.
        return Counts.FlaggedBff > Counts.FlaggedTff + Left || Counts.FlaggedTff >= Counts.FlaggedBff + Left;
    // Never interlaced by the flags: the probe's progressive stands, else idet decides.
    return !Idet && Fields + Left <= Counts.FlaggedProgressive;
}

void ApplyFieldCounts(const TFieldCounts& Counts, TFileItem& Item) {
    // The frames' own flags win over the container's or the stream's word:
    // a DV file in AVI probes as progressive, an H.264 stream coded bottom
    // field first as top first.
    if (static_cast<int64_t>(Counts.FlaggedTff) + Counts.FlaggedBff > Counts.FlaggedProgressive) {
        Item.ScanType = "Interlaced";
        Item.ScanOrder = Counts.FlaggedBff > Counts.FlaggedTff ? "BFF" : "TFF";
        return;
    }
    // Flagged progressive, which many coders say of any picture: only where
    // the probe says so too is it taken as said.
    if (SourceFieldOrder(Item) == TFieldOrder::Progressive) return;
    const int64_t Fields = static_cast<int64_t>(Counts.Tff) + Counts.Bff;
    if (Fields + Counts.Progressive == 0) return;
    if (Fields > Counts.Progressive) {
        Item.ScanType = "Interlaced";
        Item.ScanOrder = Counts.Bff > Counts.Tff ? "BFF" : "TFF";
    } else {
        Item.ScanType = "Progressive";
        Item.ScanOrder.clear();
    }
}

bool ReadFieldOrder(const std::string& Path, bool Idet, TFieldCounts& Counts, const std::function<bool()>& Stopped) {
    // Without idet only the frames' flags are wanted: decoded here, with no
    // converter to start (its start alone cost about as much as decoding the
    // frames that decide a 1080p file); the converter reads those the
    // libraries here cannot.
    if (!Idet) switch (ReadFlagsHere(Path, Counts, Stopped)) {
            case TReadHere::Read: return true;
            case TReadHere::Nothing: return false;
            case TReadHere::NotHere: break;
        }
    return ReadFieldOrderThroughConverter(Path, Idet, Counts, Stopped);
}

bool ReadFieldOrderThroughConverter(const std::string& Path, bool Idet, TFieldCounts& Counts,
                                    const std::function<bool()>& Stopped) {
    // showinfo without its checksums: only each frame's flag is read, and
    // summing a high definition frame's bytes took a third of the read. One
    // decoding thread (the frames are the same with any number): the read
    // runs beside a run's converters, which have the processors' use for them.
    const std::string Line = QuoteCommandLineArg(Options.ConverterFile) + " -p " + ConverterAccessCode +
                             " -hide_banner -nostats -threads 1 -i " + QuoteCommandLineArg(Path) +
                             " -map 0:v:0 -frames:v " + IntToStr(FieldDetectionFrames) + " -vf " +
                             (Idet ? "showinfo=checksum=0,idet" : "showinfo=checksum=0") + " -f null -";
    TFieldReadLines Lines(Idet);
    if (!ReadLinesOfCommand(Line, Lines, Stopped)) return false;
    Counts = Lines.Counts();
    return true;
}

void DetectFieldOrder(const std::string& Path, TFileItem& Item) {
    TFieldCounts Counts;
    if (ReadFieldOrder(Path, FieldsReadWithIdet(Item), Counts)) ApplyFieldCounts(Counts, Item);
}

// ---- Reading beside the window -----------------------------------------------------------
struct TFieldOrderReader::TShared {
    std::atomic<bool> Closing{false};
    TReadCall Read;
    // GUI thread only.
    bool Alive = true;
    int64_t LastTicket = 0;
    // The reads not yet handed over, each with the flag that ends it.
    std::map<int64_t, std::shared_ptr<std::atomic<bool>>> Stops;
    std::set<int64_t> Forgotten;  // under way, and no longer heard
    TReadEvent OnRead;
};

TFieldOrderReader::TFieldOrderReader(TReadEvent OnRead, TReadCall Read, int64_t HeldMs)
    : FShared(std::make_shared<TShared>()), FLanes(std::make_unique<TReadLanes>(1, HeldMs)) {
    FShared->OnRead = std::move(OnRead);
    FShared->Read = std::move(Read);
}

TFieldOrderReader::~TFieldOrderReader() {
    FShared->Alive = false;
    FShared->Closing = true;
    // Each read's converter is ended within a tenth of a second, or given up
    // on a few seconds later when it cannot end; nothing of ours runs meanwhile.
    FLanes->CloseAndWait(static_cast<int64_t>(FieldDetectionEndWaitMs) + 1000);
}

int64_t TFieldOrderReader::Add(const std::string& Path, bool Idet) {
    TShared& S = *FShared;
    const int64_t Ticket = ++S.LastTicket;
    auto Stop = std::make_shared<std::atomic<bool>>(false);
    S.Stops[Ticket] = Stop;
    if (!FLanes->Started()) {
        // No thread to read on: nothing is read, as of a converter that cannot start.
        TThread::Queue(nullptr, [Shared = FShared, Ticket] {
            if (!Shared->Alive || !Shared->Stops.erase(Ticket) || Shared->Forgotten.erase(Ticket)) return;
            if (Shared->OnRead) Shared->OnRead(Ticket, nullptr);
        });
        return Ticket;
    }
    FLanes->Add(Ticket, [Shared = FShared, Ticket, Path, Idet, Stop] {
        TFieldCounts Counts;
        const bool Read = Shared->Read(Path, Idet, Counts, [&] { return Shared->Closing || *Stop; });
        if (Shared->Closing) return;
        // Handed over without waiting: the GUI thread may itself be waiting for this read.
        TThread::Queue(nullptr, [Shared, Ticket, Read, Counts] {
            if (!Shared->Alive) return;
            Shared->Stops.erase(Ticket);
            if (Shared->Forgotten.erase(Ticket)) return;
            if (Shared->OnRead) Shared->OnRead(Ticket, Read ? &Counts : nullptr);
        });
    });
    return Ticket;
}

void TFieldOrderReader::PutFirst(int64_t Ticket) { FLanes->PutFirst(Ticket); }

void TFieldOrderReader::Forget(int64_t Ticket) {
    TShared& S = *FShared;
    const auto It = S.Stops.find(Ticket);
    if (It == S.Stops.end()) return;
    if (!FLanes->Remove(Ticket)) {
        // Under way, or read and not yet handed over.
        *It->second = true;
        S.Forgotten.insert(Ticket);
    }
    S.Stops.erase(It);
}
