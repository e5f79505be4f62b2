// The program's end by SIGINT (Ctrl+C), SIGTERM (a logout, kill) or SIGHUP (its
// terminal gone): it ends the processes it started and removes the folders it
// holds (owned_folder.h) before it ends by that signal, as it would without us.
// A second one during that work ends the program at once. A signal the program
// was started to ignore (nohup, a script's background job) stays ignored.
#pragma once

// Call first in main, before any thread starts: the three signals are blocked in
// the calling thread and so in every thread made after it, and one thread of
// their own takes them (a signal handler could do none of that work safely).
// False when that thread could not start; the signals then end the program at once.
bool CatchTerminationSignals();

// Blocks for good when the end by a signal has begun (its thread then ends the
// program by that signal, with its clean-up done): call where the program
// would end its own way, before anything the clean-up uses goes. Returns at
// once otherwise.
void HoldWhileEndingBySignal();

// Tests: Step runs on the signal's thread between the end of the tools and the
// removal of the folders.
void TestHookSetEndStep(void (*Step)());
