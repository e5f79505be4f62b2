// The burning engine's log as the tests read it: each line is a time stamp
// "hh:nn:ss.zzz: " and the text the engine wrote.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text after Line's time stamp; nothing when the line does not start with one.
inline std::optional<std::string> EngineLogText(std::string_view Line) {
    static constexpr std::string_view Stamp = "00:00:00.000: ";  // 0 stands for any digit
    if (Line.size() < Stamp.size()) return std::nullopt;
    for (size_t I = 0; I < Stamp.size(); ++I) {
        const bool Digit = Line[I] >= '0' && Line[I] <= '9';
        if (Stamp[I] == '0' ? !Digit : Line[I] != Stamp[I]) return std::nullopt;
    }
    return std::string(Line.substr(Stamp.size()));
}

// The texts of Log's lines in order; nothing when a line has no stamp or the
// last line has no line break.
inline std::optional<std::vector<std::string>> EngineLogTexts(std::string_view Log) {
    std::vector<std::string> Texts;
    while (!Log.empty()) {
        const size_t End = Log.find('\n');
        if (End == std::string_view::npos) return std::nullopt;
        std::optional<std::string> Text = EngineLogText(Log.substr(0, End));
        if (!Text) return std::nullopt;
        Texts.push_back(std::move(*Text));
        Log.remove_prefix(End + 1);
    }
    return Texts;
}

// Whether a whole line of Log is a stamp followed by Text.
inline bool EngineLogHasLine(std::string_view Log, std::string_view Text) {
    while (!Log.empty()) {
        const size_t End = Log.find('\n');
        if (End == std::string_view::npos) return false;
        if (EngineLogText(Log.substr(0, End)) == Text) return true;
        Log.remove_prefix(End + 1);
    }
    return false;
}
