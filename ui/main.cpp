// Program start: the units start in the designed order, the application core
// finds its folders, reads its options and loads the chosen language, then the
// main window runs until the application ends. The drive scan and the template
// preview wait for the window's first paint, so the window is up at once.
#include <cstdio>
#include <string>

#include "platform/system/code_mapping.h"
#include "platform/system/heap_init.h"
#include "platform/system/termination_signals.h"
#include "platform/win/winscreen.h"
#include "ui/program.h"

int main() {
    // Before any thread starts: the end by a signal ends the run's tools too.
    CatchTerminationSignals();
    PrepareHeap();
    // Without a screen the program would run on unseen: it says so and ends,
    // before it reads or writes any of its files.
    std::string Why;
    if (!WinOpenScreen(Why)) {
        std::fprintf(stderr, "tessaro: %s\n", Why.c_str());
        return 1;
    }
    StartMappingCodeIn();
    if (!ProgramStartup("", TStartWork::AfterFirstPaint)) return 1;
    ProgramRun();
    // Ended by a signal meanwhile: its clean-up ends the program, by it.
    HoldWhileEndingBySignal();
    ProgramShutdown();
    return 0;
}
