#include "pipeline/failure_cause.h"

std::string WithCause(const std::string& Text, const std::string& Cause) {
    return Cause.empty() ? Text : Text + "\n\n" + Cause;
}

bool IsToolFailureLine(const std::string& Line) {
    const size_t Start = Line.find_first_not_of(" \t");
    if (Start == std::string::npos) return false;
    if (Line.compare(Start, 8, "**ERROR:") == 0 || Line.compare(Start, 4, "ERR:") == 0) return true;
    return Line.find(": cannot run ") != std::string::npos || Line.find(": cannot start ") != std::string::npos;
}
