// Why a step of a run failed, as the system or the tool said it, for the
// messages that end a step.
#pragma once

#include <string>

// Text, then the cause after a blank line; Text alone when there is no cause.
std::string WithCause(const std::string& Text, const std::string& Cause);

// A line in which an outside tool of the menu or DVD-structure steps says why it
// failed: mjpegtools' "**ERROR: ...", dvdauthor's and spumux's "ERR: ...", and
// "... cannot run ...: <reason>" from our launchers and command processor when a
// program cannot start. Information and warnings are not.
bool IsToolFailureLine(const std::string& Line);
