#include "pipeline/field_order.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>

#include "core/globals.h"
#include "pipeline/converter_parser.h"
#include "pipeline/source_list.h"
#include "platform/classlib/threads.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/process.h"

namespace {

// Enough frames for idet to settle past a still start, few enough to read at
// once when a file is added.
constexpr int FieldDetectionFrames = 120;
constexpr uint64_t FieldDetectionLimitMs = 30000;
// Of what the converter writes only the end matters: its counts come last.
constexpr size_t FieldDetectionKeptBytes = 1 << 20;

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

// What a command line writes on its output and error streams up to its end;
// "" when it cannot start, has not ended by the limit or was stopped (it is
// ended then).
std::string OutputOfCommand(const std::string& CommandLine, const std::function<bool()>& Stopped) {
    HANDLE Read = nullptr, Write = nullptr;
    if (!CreatePipe(&Read, &Write, nullptr, 0)) return {};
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
        return {};
    }
    const int Fd = HandleToFd(Read);
    const uint64_t Deadline = GetTickCount64() + FieldDetectionLimitMs;
    std::string Out;
    bool Whole = false;
    while (Fd >= 0) {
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
            break;
        }
        Out.append(Buffer, static_cast<size_t>(Got));
        if (Out.size() > 2 * FieldDetectionKeptBytes) Out.erase(0, Out.size() - FieldDetectionKeptBytes);
    }
    if (!Whole) {
        TerminateProcess(Child.hProcess, 1);
        Out.clear();
    }
    // Killed, it ends at once, unless the kernel holds it (a read from a hung
    // mount): the read then gives up on it, so that neither the file's
    // conversion nor the program's close waits; the process layer collects
    // its end whenever it comes.
    if (WaitForSingleObject(Child.hProcess, FieldDetectionEndWaitMs) != WAIT_OBJECT_0) {
        TerminateProcess(Child.hProcess, 1);
        Out.clear();
    }
    CloseHandle(Child.hProcess);
    CloseHandle(Child.hThread);
    CloseHandle(Read);
    return Out;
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

bool ReadFieldCounts(const std::string& Output, TFieldCounts& Counts) {
    const size_t At = Output.rfind("Multi frame detection:");
    if (At == std::string::npos) return false;
    TFieldCounts Read;
    if (std::sscanf(Output.c_str() + At, "Multi frame detection: TFF: %d BFF: %d Progressive: %d", &Read.Tff, &Read.Bff,
                    &Read.Progressive) != 3 ||
        Read.Tff < 0 || Read.Bff < 0 || Read.Progressive < 0)
        return false;
    // showinfo's line about each frame: "[Parsed_showinfo_0 @ 0x...] n:   0 pts: ... i:B iskey:1 ...".
    for (size_t Line = Output.find("[Parsed_showinfo_"); Line < At; Line = Output.find("[Parsed_showinfo_", Line + 1)) {
        const size_t End = std::min(At, Output.find('\n', Line));
        const size_t Frame = Output.find(" n:", Line), Flag = Output.find(" i:", Line);
        if (Frame >= End || Flag >= End || Flag + 3 >= End) continue;
        switch (Output[Flag + 3]) {
            case 'T': ++Read.FlaggedTff; break;
            case 'B': ++Read.FlaggedBff; break;
            case 'P': ++Read.FlaggedProgressive; break;
            default: break;
        }
    }
    Counts = Read;
    return true;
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

bool ReadFieldOrder(const std::string& Path, TFieldCounts& Counts, const std::function<bool()>& Stopped) {
    const std::string Line = QuoteCommandLineArg(Options.ConverterFile) + " -p " + ConverterAccessCode +
                             " -hide_banner -nostats -i " + QuoteCommandLineArg(Path) + " -map 0:v:0 -frames:v " +
                             IntToStr(FieldDetectionFrames) + " -vf showinfo,idet -f null -";
    return ReadFieldCounts(OutputOfCommand(Line, Stopped), Counts);
}

void DetectFieldOrder(const std::string& Path, TFileItem& Item) {
    TFieldCounts Counts;
    if (ReadFieldOrder(Path, Counts)) ApplyFieldCounts(Counts, Item);
}

// ---- Reading beside the window -----------------------------------------------------------
struct TFieldOrderReader::TShared {
    std::mutex Lock;
    std::condition_variable Arrived;
    std::deque<std::pair<int64_t, std::string>> Waiting;
    int64_t Current = 0;                 // the ticket being read
    std::atomic<int64_t> StopTicket{0};  // its read is to end
    std::atomic<bool> Closing{false};
    int64_t LastTicket = 0;
    // GUI thread only: what is heard no more.
    bool Alive = true;
    std::set<int64_t> Forgotten;
    TReadEvent OnRead;
};

class TFieldOrderReader::TWorker : public TThread {
public:
    explicit TWorker(std::shared_ptr<TShared> Shared) : FShared(std::move(Shared)) {}

protected:
    void Execute() override {
        TShared& S = *FShared;
        for (;;) {
            std::pair<int64_t, std::string> Next;
            {
                std::unique_lock<std::mutex> G(S.Lock);
                S.Arrived.wait(G, [&] { return S.Closing || !S.Waiting.empty(); });
                if (S.Closing) return;
                Next = std::move(S.Waiting.front());
                S.Waiting.pop_front();
                S.Current = Next.first;
            }
            const int64_t Ticket = Next.first;
            TFieldCounts Counts;
            const bool Read = ReadFieldOrder(Next.second, Counts, [&] { return S.Closing || S.StopTicket == Ticket; });
            {
                std::lock_guard<std::mutex> G(S.Lock);
                S.Current = 0;
            }
            if (S.Closing) return;
            // Handed over without waiting: the GUI thread may itself be waiting for this thread.
            Queue([Shared = FShared, Ticket, Read, Counts] {
                if (!Shared->Alive || Shared->Forgotten.erase(Ticket)) return;
                if (Shared->OnRead) Shared->OnRead(Ticket, Read ? &Counts : nullptr);
            });
        }
    }

private:
    std::shared_ptr<TShared> FShared;
};

TFieldOrderReader::TFieldOrderReader(TReadEvent OnRead) : FShared(std::make_shared<TShared>()) {
    FShared->OnRead = std::move(OnRead);
    FWorker = std::make_unique<TWorker>(FShared);
    FWorker->Start();
}

TFieldOrderReader::~TFieldOrderReader() {
    FShared->Alive = false;
    {
        std::lock_guard<std::mutex> G(FShared->Lock);
        FShared->Closing = true;
    }
    FShared->Arrived.notify_all();
    FWorker->Terminate();
    // Its converter is ended within a tenth of a second, or given up on a few
    // seconds later when it cannot end; nothing of ours runs meanwhile.
    FWorker->WaitForOwnCalls();
}

int64_t TFieldOrderReader::Add(const std::string& Path) {
    int64_t Ticket;
    {
        std::lock_guard<std::mutex> G(FShared->Lock);
        Ticket = ++FShared->LastTicket;
        FShared->Waiting.emplace_back(Ticket, Path);
    }
    FShared->Arrived.notify_all();
    return Ticket;
}

void TFieldOrderReader::Forget(int64_t Ticket) {
    std::lock_guard<std::mutex> G(FShared->Lock);
    auto& W = FShared->Waiting;
    const auto It = std::find_if(W.begin(), W.end(), [Ticket](const auto& E) { return E.first == Ticket; });
    if (It != W.end()) {
        W.erase(It);
        return;
    }
    // Under way, or read and not yet handed over.
    if (FShared->Current == Ticket) FShared->StopTicket = Ticket;
    FShared->Forgotten.insert(Ticket);
}
