// Children that end with the program (process.h starts them): our addition to
// the process calls, for the program's end.
#pragma once

#include "platform/rtl/windef.h"

// A child that does not end with the program (EndChildProcesses leaves it alone).
constexpr DWORD CREATE_BREAKAWAY_FROM_JOB = 0x01000000;

#ifndef ERROR_SHUTDOWN_IN_PROGRESS
#define ERROR_SHUTDOWN_IN_PROGRESS 1115L
#endif

// Kills every child that CreateProcess started (without
// CREATE_BREAKAWAY_FROM_JOB) and whose end has not been collected, as
// TerminateProcess does, and refuses any later start (ERROR_SHUTDOWN_IN_PROGRESS).
// Children are started from threads that live as long as the program, and learn
// its id (StarterPidVariable, starter_tie.h): the command processor and the tool
// launchers tie themselves to it, so they end when it ends, even by SIGKILL.
// Returns once every process it killed has ended, or after WaitMs.
void EndChildProcesses(DWORD WaitMs);

// For tests: called on every start, after the check that the program is not
// ending and before the child starts, with that check's hold kept; null for none.
void TestHookSetSpawnStep(void (*Step)());
