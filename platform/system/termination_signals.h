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
