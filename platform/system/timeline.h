// Where a run's time goes: with TESSARO_TIMELINE naming a file, the program
// and its command processor append each step's and each tool's start and end
// there, one line each, on the monotonic clock (shared by every process of the
// machine, so the lines of all of them read as one timeline):
//   <seconds> step-start <step>            <seconds> step-end <step>
//   <seconds> tool-start <pid> <where> <program>
//   <seconds> tool-end <pid> <where> <how it ended> <program>
//   <seconds> batch-start ... / batch-end ...   (a batch file's command processor)
//   <seconds> work-start <step> / work-end <step>   (a step's own work on a worker)
// <where> is "runner" for a child the program started itself, "<batch>:<line>"
// for a command of a batch file; <how it ended> is "exit:<code>", "signal:<n>"
// or "unknown"; <program> is the file name started, without its folder.
// Without the variable nothing is written and nothing is measured.
#pragma once

#include <string>

namespace timeline {

// The variable names a file: the notes below are written.
bool Enabled();

// Seconds on the monotonic clock, as the notes write them.
double Seconds();

// Appends "<Seconds()> <What>\n" in one write, so that lines of processes
// writing side by side never mix. A file that cannot be opened or written is
// said once on standard error; the run goes on.
void Note(const std::string& What);
// The same with a time taken earlier (At, from Seconds()).
void NoteAt(double At, const std::string& What);

// "exit:0", "signal:9", "unknown": a wait status as the end lines write it.
std::string EndText(bool Known, int WaitStatus);

// A program's file name without its folder, blanks kept (the last field).
std::string ProgramName(const std::string& Path);

}  // namespace timeline
