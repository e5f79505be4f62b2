#pragma once

#include <string>

// Runs the tool as a child and waits for it, so that this process keeps the file
// name the program looks for when it ends leftover tools by name. The child dies
// with this process. Answers the tool's exit code (128 + signal when killed);
// a tool that did not end with 0 is told on standard error as "launcher: <tool>
// exited with code N" or "launcher: <tool> ended by signal N (<name>)".
// With LastErrorLine, the tool's error output passes through this process on
// its way to ours, and the last line it held that was not empty is kept there
// (not ffmpeg's closing "Conversion failed!", which says nothing of why).
int RunTool(char* const* Argv, std::string* LastErrorLine = nullptr);
