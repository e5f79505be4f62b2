#include "pipeline/converter_parser.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

TStringList SplitText(const std::string& Text, const std::string& Delimiter) {
    TStringList parts;
    if (Delimiter.empty()) {
        parts.Add(Text);
        return parts;
    }
    size_t start = 0;
    for (;;) {
        size_t at = Text.find(Delimiter, start);
        if (at == std::string::npos) {
            parts.Add(Text.substr(start));
            return parts;
        }
        parts.Add(Text.substr(start, at - start));
        start = at + Delimiter.size();
    }
}

// Reads the whole text as a decimal number with '.'; false when it does not read.
static bool ReadDecimal(const std::string& s, double& v) {
    std::string t = Trim(s);
    if (t.empty()) return false;
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v);
}

int64_t DurationToMs(const std::string& Text) {
    TStringList parts = SplitText(Text, ":");
    auto part = [&](int i) { return i < parts.Count() ? parts[i] : std::string(); };
    int hours = 0, minutes = 0;
    TryStrToInt(part(0), hours);
    TryStrToInt(part(1), minutes);
    double seconds = 0;
    if (!ReadDecimal(part(2), seconds)) seconds = 0;
    return static_cast<int64_t>(hours) * 3600000 + static_cast<int64_t>(minutes) * 60000 + Round(seconds * 1000);
}

std::string TextBetween(const std::string& Text, const std::string& Opening, const std::string& Closing) {
    size_t at = Text.find(Opening);
    if (at == std::string::npos) return "";
    size_t start = at + Opening.size();
    if (start >= Text.size()) return "";
    size_t close = Text.find(Closing, start + 1);
    if (close == std::string::npos) return "";
    return Trim(Text.substr(start, close - start));
}

bool ReadTimeValue(const std::string& Text, int64_t& Ms) {
    std::string t = Trim(Text);
    if (t.empty() || t == "N/A") return false;
    if (t == "10000000000.0") {
        Ms = 0;
        return true;
    }
    if (t.find(':') != std::string::npos) {
        Ms = DurationToMs(t);
        return true;
    }
    double seconds = 0;
    if (!ReadDecimal(t, seconds)) return false;
    Ms = Round(seconds * 1000);
    return true;
}

static bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
static bool Has(const std::string& s, const char* p) { return s.find(p) != std::string::npos; }

namespace {

// What the converter says after "<source>: " of damage it goes on through,
// packet by packet: a damaged packet or frame of a recording, a seek that
// missed. Whatever else it says of the file fails it: it cannot open it, or a
// read failed, whatever the reason (it then ends the title there and exits 0).
constexpr const char* SurvivedDamage[] = {
    "corrupt input packet in stream",
    "corrupt decoded frame in stream",
    "could not seek to position",
};

// Lines of the demuxer, decoder or multiplexer about one packet or frame: the
// converter drops or mends it and goes on.
constexpr const char* PacketWarnings[] = {
    "corrupt input packet",
    "corrupt decoded frame",
    "Packet corrupt",
    "Non-monotonous DTS",
    "non monotonically increasing dts",
    "Error while decoding stream",
};

// Later versions' lines that repeat the failure of an open: "Error opening
// input file <input>." after the line that told why, then "Error opening
// input files: <reason>".
constexpr const char* OpenRestated[] = {
    "Error opening input file ",
    "Error opening input files: ",
    "Error opening output file ",
    "Error opening output files: ",
};

// Later versions' lines that only follow a failure told before them.
constexpr const char* FailureFollowing[] = {
    "Error muxing a packet",
    "Error sending frames to consumers",
};

// Which part of the converter a later version's line comes from, as it names
// it in brackets: an input ("in#0/mpegts"), one of its streams ("aist#0:1/mp2",
// its decoder "dec:mp2" after it), an output ("out#0/dvd"), one of its
// streams ("vost#0:0/mpeg2video", its encoder "enc:..."), or another of its
// own (a stream's filters "vf#0:0").
struct TSpeaker {
    enum TKind { None, Input, InputStream, Output, OutputStream, Other } Kind = None;
    int File = -1, Stream = -1;
};

// The digits at At as a number, At moved past them; -1 for none.
int ReadNumber(const std::string& Text, size_t& At) {
    int N = -1;
    while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9' && N < 100000)
        N = (N < 0 ? 0 : N * 10) + (Text[At++] - '0');
    return N;
}

TSpeaker OwnPart(const std::string& Name) {
    TSpeaker S;
    const size_t Hash = Name.find('#');
    if (StartsWith(Name, "dec:") || StartsWith(Name, "enc:")) {
        S.Kind = TSpeaker::Other;
        return S;
    }
    if (Hash == std::string::npos) return S;
    const std::string Head = Name.substr(0, Hash);
    size_t At = Hash + 1;
    S.File = ReadNumber(Name, At);
    if (S.File < 0) return {};
    if (At < Name.size() && Name[At] == ':') {
        ++At;
        S.Stream = ReadNumber(Name, At);
        if (S.Stream < 0) return {};
    }
    if (At < Name.size() && Name[At] != '/') return {};
    const bool OfStream = S.Stream >= 0;
    const bool StreamHead = Head.size() == 4 && std::string_view("vasdt").find(Head[0]) != std::string_view::npos;
    if (Head == "in" && !OfStream)
        S.Kind = TSpeaker::Input;
    else if (Head == "out" && !OfStream)
        S.Kind = TSpeaker::Output;
    else if (StreamHead && OfStream && Head.compare(1, 3, "ist") == 0)
        S.Kind = TSpeaker::InputStream;
    else if (StreamHead && OfStream && Head.compare(1, 3, "ost") == 0)
        S.Kind = TSpeaker::OutputStream;
    else if ((Head == "vf" || Head == "af") && OfStream)
        S.Kind = TSpeaker::Other;
    else
        return {};
    return S;
}

// "[<name> @ 0x<hex>] " at At: its name, At moved past it; false for none.
bool ReadBracket(const std::string& Line, size_t& At, std::string& Name) {
    if (At >= Line.size() || Line[At] != '[') return false;
    const size_t Close = Line.find(']', At);
    if (Close == std::string::npos || Close + 1 >= Line.size() || Line[Close + 1] != ' ') return false;
    const size_t Where = Line.rfind(" @ 0x", Close);
    if (Where == std::string::npos || Where <= At) return false;
    for (size_t I = Where + 5; I < Close; ++I)
        if (!std::isxdigit(static_cast<unsigned char>(Line[I]))) return false;
    Name = Line.substr(At + 1, Where - At - 1);
    At = Close + 2;
    return true;
}

// Text after Head when Text begins with it.
bool After(const std::string& Text, const char* Head, std::string& Rest) {
    if (!StartsWith(Text, Head)) return false;
    Rest = Text.substr(std::strlen(Head));
    return true;
}

bool AboutName(const std::string& Line, const std::string& Name) {
    return !Name.empty() && Line.size() > Name.size() + 2 && Line.compare(0, Name.size(), Name) == 0 &&
           Line.compare(Name.size(), 2, ": ") == 0;
}

// The input Line names ("<input>: ..."), nullptr for none.
const std::string* InputNamed(const std::string& Line, const TConverterNames& Names) {
    for (const std::string& Input : Names.Inputs)
        if (AboutName(Line, Input)) return &Input;
    return nullptr;
}

bool RepeatsAnOpen(const std::string& Line) {
    for (const char* Repeat : OpenRestated)
        if (StartsWith(Line, Repeat)) return true;
    return false;
}

bool SaysSurvivedDamage(const std::string& Line, const std::string& Input) {
    for (const char* Damage : SurvivedDamage)
        if (Line.compare(Input.size() + 2, std::strlen(Damage), Damage) == 0) return true;
    return false;
}

}  // namespace

std::string PlainConverterLine(const std::string& Line, const TConverterNames& Names) {
    if (Line.empty() || Line[0] != '[') return Line;
    TSpeaker S;
    size_t At = 0;
    std::string Name;
    for (size_t Next = At; ReadBracket(Line, Next, Name); At = Next) {
        const TSpeaker Part = OwnPart(Name);
        // A library's part: what follows is its line, not the converter's.
        if (Part.Kind == TSpeaker::None) break;
        if (S.Kind == TSpeaker::None || S.Kind == TSpeaker::Other) S = Part;
    }
    if (S.Kind == TSpeaker::None) return Line;
    const std::string Text = Line.substr(At);
    const std::string* Input =
        S.File >= 0 && static_cast<size_t>(S.File) < Names.Inputs.size() ? &Names.Inputs[S.File] : nullptr;
    const std::string* Output = S.File == Names.OutputNumber && !Names.Output.empty() ? &Names.Output : nullptr;
    // A wording that names a file: as 5.1 says it where the line's file is
    // known, else with the bracket it came with.
    std::string Rest;
    switch (S.Kind) {
        case TSpeaker::Input:
            if (After(Text, "Error opening input: ", Rest) || After(Text, "Error during demuxing: ", Rest) ||
                After(Text, "Error retrieving a packet from demuxer: ", Rest))
                return Input ? *Input + ": " + Rest : Line;
            if (StartsWith(Text, "corrupt input packet in stream ") ||
                StartsWith(Text, "could not seek to position ") || StartsWith(Text, "could not find codec parameters"))
                return Input ? *Input + ": " + Text : Line;
            break;
        case TSpeaker::InputStream:
            if (After(Text, "Error submitting packet to decoder: ", Rest) ||
                After(Text, "Error submitting EOF to decoder: ", Rest) || After(Text, "Decoding error: ", Rest))
                return "Error while decoding stream #" + std::to_string(S.File) + ":" + std::to_string(S.Stream) +
                       ": " + Rest;
            if (Text == "corrupt decoded frame")
                return Input ? *Input + ": corrupt decoded frame in stream " + std::to_string(S.Stream) : Line;
            break;
        case TSpeaker::Output:
            if (After(Text, "Error writing trailer: ", Rest))
                return Output ? "Error writing trailer of " + *Output + ": " + Rest : Line;
            if (After(Text, "Error closing file: ", Rest))
                return Output ? "Error closing file " + *Output + ": " + Rest : Line;
            if (After(Text, "Error opening output ", Rest) && Output && AboutName(Rest, *Output)) return Rest;
            break;
        case TSpeaker::OutputStream:
            // 5.1 names the call that refused it, and tells the failure by
            // the trailer's and the file's lines after it: a thumbnail, which
            // has neither, fails by its end alone, and its title's cause stays
            // the file's.
            if (After(Text, "Error submitting a packet to the muxer: ", Rest))
                return "av_interleaved_write_frame(): " + Rest;
            break;
        default: break;
    }
    for (const char* Following : FailureFollowing)
        if (StartsWith(Text, Following)) return Line;
    return StartsWith(Text, "Error") ? Text : Line;
}

bool IsConverterErrorLine(const std::string& RawLine, const std::string& RawPredecessor, const TConverterNames& Names) {
    const std::string Line = PlainConverterLine(RawLine, Names);
    // Told by the line before it, or repeating a repetition: nothing new.
    if (RepeatsAnOpen(Line))
        return !RepeatsAnOpen(PlainConverterLine(RawPredecessor, Names)) &&
               !IsConverterErrorLine(RawPredecessor, "", Names);
    // A stream the line maps that the file does not have (6.1 opens a program
    // stream whose streams it cannot read, and finds none to map).
    if (StartsWith(Line, "Stream map '") && Has(Line, "' matches no streams")) return true;
    if (Has(Line, "No audio or video streams available") || Has(Line, "I/O error occured") ||
        Has(Line, "Could not open"))
        return true;
    if (StartsWith(Line, "Error") && !StartsWith(Line, "Error while decoding stream")) return true;
    // A line about an input tells a failure but for the damage it goes on
    // through; one about the output always does (a file it could not make or write).
    const std::string* Input = InputNamed(Line, Names);
    if ((Input && !SaysSurvivedDamage(Line, *Input)) || AboutName(Line, Names.Output)) return true;
    const std::string Predecessor = PlainConverterLine(RawPredecessor, Names);
    if (Has(Predecessor, "Stream") && Has(Predecessor, "->") && !Has(Line, "Stream") && !Has(Line, "size=")) {
        bool bracketAt = StartsWith(Line, "[") && Has(Line, "@");
        // The converter names its output right after the mapping; that is no error.
        bool outputHeader = StartsWith(Line, "Output #");
        if (!bracketAt && !outputHeader) return true;
    }
    return false;
}

bool IsConverterWarningLine(const std::string& RawLine, const TConverterNames& Names) {
    const std::string Line = PlainConverterLine(RawLine, Names);
    if (const std::string* Input = InputNamed(Line, Names)) return SaysSurvivedDamage(Line, *Input);
    if (AboutName(Line, Names.Output)) return false;
    for (const char* Warning : PacketWarnings)
        if (Has(Line, Warning)) return true;
    return false;
}
