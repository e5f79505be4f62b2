// A helper process of the program (the command processor, a tool launcher) ends
// with the process that started it, however that one ends: a crash or SIGKILL
// runs no clean-up of its own, so the kernel's parent-death signal does it.
#pragma once

// Where a starter names itself (its process id) to what it starts, so that a
// helper can tell whether its starter ended before the tie was made.
inline constexpr const char* StarterPidVariable = "TESSARO_STARTER_PID";

// Asks for Signal when the thread that started this process ends, then names
// this process as the starter of whatever it starts. False when the starter named
// in the environment is no longer this process's parent: it ended before the tie
// held, and the caller should end at once.
bool TieToStarter(int Signal);
