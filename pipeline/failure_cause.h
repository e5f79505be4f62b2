// Why a step of a run failed, as the system or the tool said it, for the
// messages that end a step; and the one decision whether a tool's run
// succeeded, which every step that runs a tool asks.
#pragma once

#include <span>
#include <string>

class TRedirector;

// Text, then the cause after a blank line; Text alone when there is no cause.
std::string WithCause(const std::string& Text, const std::string& Cause);

// A line in which an outside tool of the menu or DVD-structure steps says why it
// failed: mjpegtools' "**ERROR: ...", dvdauthor's and spumux's "ERR: ...", and
// "... cannot run ...: <reason>" from our launchers and command processor when a
// program cannot start. Information and warnings are not.
bool IsToolFailureLine(const std::string& Line);

// What a line says of how a tool ended badly, as a launcher or the command
// processor writes it ("launcher: ffmpeg ended by signal 9 (Killed)",
// "<batch>:1: "/opt/x/moxilon.dll" exited with code 137"): the tool's file
// name and how it ended ("ffmpeg ended by signal 9 (Killed)"); "" for any other line.
std::string ToolEndOfLine(const std::string& Line);

// One run of a tool's command line (a batch or a tool) through a runner: what
// it said of its failures on the way, line by line, and how it ended.
struct TToolRun {
    std::string Name;  // the program the runner started, as the user knows it
    // From the runner, once it has ended (TakeEnd).
    bool Ended = false;
    bool EndKnown = false;
    int EndStatus = 0;
    bool Killed = false;  // this program ended it
    std::string ReadError;
    // The first line that told how a tool ended badly: tools end from the
    // innermost out, so it names the one that failed first.
    std::string FirstEnd;
    int FirstEndBatchLine = 0;  // the batch line the command processor named, 0 none
    // The first line in which a tool said why it failed (IsToolFailureLine).
    std::string FirstFailure;
    // The last line in which the tool told of damage it went on through, as
    // its reader found it (the converter's IsConverterWarningLine): why it
    // gave up, where it ended badly without a failure line (the converter
    // past its error rate).
    std::string LastWarning;

    // Every line of the run's output streams, in order.
    void Note(const std::string& Line);
    void TakeEnd(const TRedirector& Runner);
};

// An output a run must leave, and how it is checked to be whole.
enum class TOutputKind {
    File,           // present and not empty
    ProgramStream,  // an MPEG program stream: begins with a pack header
    Jpeg,           // a JPEG picture: begins with its start and ends with its end marker
};
struct TToolOutput {
    std::string Path;
    TOutputKind Kind = TOutputKind::File;
    std::string What;  // how the cause names it: IDS_Cause_Title, IDS_Cause_Thumbnail, ...
};

// Whether one output is missing or cut: "" when it is present and whole, else
// "no thumbnail written: <path>", "the thumbnail <path> is empty", "the title
// <path> is not whole".
std::string OutputFailure(const TToolOutput& Output);

// The decision whether a tool's run succeeded: it has ended, by itself, with
// exit status 0 (not by a signal), and every output is present and whole. ""
// then; else the cause: how the tool that failed ended and, when it said so,
// why ("mplex exited with code 1: **ERROR: [mplex] ..."; without such a line
// its last warning: "ffmpeg exited with code 69: Error while decoding stream
// #0:0: ..."), or what of the outputs is wrong. A cause that tells of a full file system adds what is free
// in SpaceFolder (when given): "; 0 bytes free in <folder>".
std::string ToolRunFailure(const TToolRun& Run, std::span<const TToolOutput> Outputs,
                           const std::string& SpaceFolder = {});

// "; 0 bytes free in <folder>" ("; 2.50 MB free ...") when Text tells of a
// full file system (and says nothing yet of what is free) and Folder's can be
// read; "" otherwise.
std::string FreeSpaceNote(const std::string& Text, const std::string& Folder);
