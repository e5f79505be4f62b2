// Lines of text as ExtTextOutW lays them out, for the controls that place a
// caret or a selection on them, and for tests and diagnostics.
#pragma once

#include "platform/gdi/gdi.h"

// How many lines have been shaped and ordered since the start (a line drawn
// or measured again is found kept).
long GdiLinesLaidOut();
