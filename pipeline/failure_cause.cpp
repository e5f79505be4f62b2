#include "pipeline/failure_cause.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/ui_texts.h"
#include "pipeline/redirect.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/wait_status.h"

namespace {

// The n of a command processor's report "<file>:<n>: ..."; 0 for any other line.
int BatchLineOf(const std::string& Line) {
    const size_t Bat = Line.find(".bat:");
    if (Bat == std::string::npos) return 0;
    size_t At = Bat + 5, End = At;
    while (End < Line.size() && End - At < 6 && Line[End] >= '0' && Line[End] <= '9') ++End;
    if (End == At || End >= Line.size() || Line[End] != ':') return 0;
    return std::atoi(Line.c_str() + At);
}

// True when Text holds, in their order, the words a format puts around its
// values: a note so worded is already there.
bool HoldsWordingOf(const std::string& Text, const std::string& Fmt) {
    std::vector<std::string> Words(1);
    for (size_t I = 0; I < Fmt.size(); ++I) {
        if (Fmt[I] != '%') {
            Words.back() += Fmt[I];
        } else if (I + 1 < Fmt.size() && Fmt[I + 1] == '%') {
            Words.back() += '%';
            ++I;
        } else {
            // A placeholder: index, width and precision up to its letter.
            while (++I < Fmt.size() && std::strchr("0123456789:-.*", Fmt[I])) {}
            Words.emplace_back();
        }
    }
    size_t At = 0;
    bool Any = false;
    for (const std::string& W : Words) {
        if (W.empty()) continue;
        At = Text.find(W, At);
        if (At == std::string::npos) return false;
        At += W.size();
        Any = true;
    }
    return Any;
}

}  // namespace

std::string WithCause(const std::string& Text, const std::string& Cause) {
    return Cause.empty() ? Text : Text + "\n\n" + Cause;
}

bool IsToolFailureLine(const std::string& Line) {
    const size_t Start = Line.find_first_not_of(" \t");
    if (Start == std::string::npos) return false;
    if (Line.compare(Start, 8, "**ERROR:") == 0 || Line.compare(Start, 4, "ERR:") == 0) return true;
    return Line.find(": cannot run ") != std::string::npos || Line.find(": cannot start ") != std::string::npos;
}

std::string ToolEndOfLine(const std::string& Line) {
    size_t At = Line.find(WaitStatusSignalText);
    const size_t Exited = Line.find(WaitStatusExitedText);
    if (At == std::string::npos || (Exited != std::string::npos && Exited < At)) At = Exited;
    if (At == std::string::npos) return {};
    // "launcher: ffmpeg", "<batch>:1: "/opt/x/moxilon.dll"": the program after the last ": ".
    std::string Subject = Line.substr(0, At);
    const size_t Colon = Subject.rfind(": ");
    if (Colon != std::string::npos) Subject = Subject.substr(Colon + 2);
    if (Subject.size() >= 2 && Subject.front() == '"' && Subject.back() == '"')
        Subject = Subject.substr(1, Subject.size() - 2);
    Subject = Subject.substr(Subject.find_last_of('/') + 1);
    if (Subject.empty() || Subject.find_first_of(" \t") != std::string::npos) return {};
    return Subject + TrimRight(Line.substr(At));
}

void TToolRun::Note(const std::string& Line) {
    const std::string End = ToolEndOfLine(Line);
    const bool Failure = IsToolFailureLine(Line);
    if (FirstEnd.empty() && !End.empty()) FirstEnd = End;
    if (FirstFailure.empty() && Failure) FirstFailure = Trim(Line);
    if (!FirstEndBatchLine && (Failure || !End.empty())) FirstEndBatchLine = BatchLineOf(Line);
}

void TToolRun::TakeEnd(const TRedirector& Runner) {
    Ended = true;
    EndKnown = Runner.EndKnown();
    EndStatus = Runner.EndStatus();
    Killed = Runner.Killed();
    ReadError = Runner.ReadError();
}

std::string OutputFailure(const TToolOutput& Output) {
    const std::string& P = Output.Path;
    struct stat St {};
    if (::stat(P.c_str(), &St) != 0 || !S_ISREG(St.st_mode))
        return Format(UITextOrDefault(IDS_Cause_NoOutputWritten), {Output.What, P});
    if (St.st_size <= 0) return Format(UITextOrDefault(IDS_Cause_OutputEmpty), {Output.What, P});
    if (Output.Kind == TOutputKind::File) return {};
    std::ifstream In(P, std::ios::binary);
    unsigned char Head[4] = {}, Tail[2] = {};
    In.read(reinterpret_cast<char*>(Head), sizeof Head);
    const bool HeadRead = In.gcount() == static_cast<std::streamsize>(sizeof Head);
    In.clear();
    In.seekg(-2, std::ios::end);
    In.read(reinterpret_cast<char*>(Tail), sizeof Tail);
    const bool TailRead = In.gcount() == static_cast<std::streamsize>(sizeof Tail);
    bool Whole = false;
    if (Output.Kind == TOutputKind::ProgramStream)
        Whole = HeadRead && Head[0] == 0 && Head[1] == 0 && Head[2] == 1 && Head[3] == 0xBA;
    else
        Whole = HeadRead && TailRead && Head[0] == 0xFF && Head[1] == 0xD8 && Tail[0] == 0xFF && Tail[1] == 0xD9;
    return Whole ? std::string() : Format(UITextOrDefault(IDS_Cause_OutputNotWhole), {Output.What, P});
}

std::string FreeSpaceNote(const std::string& Text, const std::string& Folder) {
    // The note a full file write gives, or this one, is there already.
    if (Folder.empty() || HoldsWordingOf(Text, UITextOrDefault(IDS_Cause_SpaceFree)) ||
        HoldsWordingOf(Text, UITextOrDefault(IDS_Cause_SpaceNeeded)))
        return {};
    if (Text.find(std::strerror(ENOSPC)) == std::string::npos && Text.find(std::strerror(EDQUOT)) == std::string::npos)
        return {};
    struct statvfs Fs {};
    if (::statvfs(Folder.c_str(), &Fs) != 0) return {};
    std::string Shown = Folder;
    while (Shown.size() > 1 && Shown.back() == '/') Shown.pop_back();
    return "; " + Format(UITextOrDefault(IDS_Cause_SpaceFree),
                         {SizeText(static_cast<int64_t>(Fs.f_bavail) * static_cast<int64_t>(Fs.f_frsize)), Shown});
}

std::string ToolRunFailure(const TToolRun& Run, std::span<const TToolOutput> Outputs, const std::string& SpaceFolder) {
    std::string Cause;
    if (!Run.ReadError.empty()) {
        Cause = Run.Name + ": " + Run.ReadError;
    } else if (!Run.Ended) {
        Cause = Format(UITextOrDefault(IDS_Cause_RunNotEnded), {Run.Name});
    } else if (Run.Killed) {
        Cause = Format(UITextOrDefault(IDS_Cause_RunEndedByProgram), {Run.Name});
    } else if (!Run.EndKnown) {
        // Its status was collected elsewhere: nothing says it succeeded.
        Cause = Format(UITextOrDefault(IDS_Cause_RunEndNotKnown), {Run.Name});
    } else if (Run.EndStatus != 0) {
        // A tool that could not start is the whole story: what ended after it
        // only followed.
        const bool StartFailed = Run.FirstFailure.find(": cannot run ") != std::string::npos ||
                                 Run.FirstFailure.find(": cannot start ") != std::string::npos;
        // Said no failure line: its last word on the damage it met says why.
        const std::string& Why = Run.FirstFailure.empty() ? Run.LastWarning : Run.FirstFailure;
        if (StartFailed || (Run.FirstEnd.empty() && !Run.FirstFailure.empty()))
            Cause = Run.FirstFailure;
        else if (Run.FirstEnd.empty())
            Cause = Run.Name + " " + DescribeWaitStatus(Run.EndStatus) + (Why.empty() ? "" : ": " + Why);
        else
            Cause = Why.empty() ? Run.FirstEnd : Run.FirstEnd + ": " + Why;
    } else {
        for (const TToolOutput& Output : Outputs) {
            Cause = OutputFailure(Output);
            if (!Cause.empty()) break;
        }
    }
    return Cause.empty() ? Cause : Cause + FreeSpaceNote(Cause, SpaceFolder);
}
