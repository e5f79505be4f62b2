// The converter's access code and the pure pieces of reading its console output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/classes.h"

// The converter's access code, passed on every converter line.
constexpr const char* ConverterAccessCode = "4702385";

// The parts between the occurrences of Delimiter, empty ones included.
TStringList SplitText(const std::string& Text, const std::string& Delimiter);

// "h:mm:ss.ss" to milliseconds; a part that does not read counts 0.
int64_t DurationToMs(const std::string& Text);

// The trimmed text after the first Opening up to the next Closing, which is
// searched from the value's second character on; "" when no Closing follows.
std::string TextBetween(const std::string& Text, const std::string& Opening, const std::string& Closing);

// The value of " time=": seconds ("30.00") or a clock time ("00:00:30.00").
// False for "N/A" or nothing; "10000000000.0" reads as 0.
bool ReadTimeValue(const std::string& Text, int64_t& Ms);

// What a converter line may name: the inputs of its command line as it names
// them, in order (input #0 first), and the file it writes, by its number among
// the line's outputs (the title's one line copies its file to nothing first).
struct TConverterNames {
    std::vector<std::string> Inputs;
    std::string Output;
    int OutputNumber = 0;
};

// A line of any version of the converter in the wording of the first one this
// program read (5.1), in which the rules below are written. Later versions put
// the part of the converter that speaks before its own lines
// ("[in#0/mpegts @ 0x...] ", "[aist#0:1/mp2 @ 0x...] [dec:mp2 @ 0x...] ",
// "[out#0/dvd @ 0x...] ", "[vost#0:0/mpeg2video @ 0x...] ", "[vf#0:0 @ 0x...] ")
// and name no file where 5.1 did: an input's failed open or read, its damaged
// packet, a seek that missed ("<input>: <reason>", the input by its number in
// Names), a decoder's error ("Error while decoding stream #0:1: <reason>"), a
// decoded frame's damage ("<input>: corrupt decoded frame in stream 0"), an
// output it could not open ("<output>: <reason>"), a write the output refused
// ("av_interleaved_write_frame(): <reason>", then "Error writing trailer of
// <output>: <reason>", "Error closing file <output>: <reason>"), and their
// other lines that begin with "Error". Any other line is returned as it is: the
// bracket keeps a line about what the converter goes on through from being
// taken for a failure. Lines that only follow one already told ("Error muxing
// a packet", "Error sending frames to consumers: ...") keep their brackets.
std::string PlainConverterLine(const std::string& Line, const TConverterNames& Names);

// Whether a converter line of any version reports a failure (its plain
// wording, PlainConverterLine). Predecessor is the line before it in the same
// chunk. The converter reports an input it cannot open, or a read of it that
// failed, as "<input>: <reason>"; any such line fails the file but those of
// IsConverterWarningLine, whichever of Names' inputs it names; one about the
// output always does (a file it could not make or write). The lines by which
// later versions repeat an open's failure ("Error opening input file
// <input>.", then "Error opening input files: <reason>", the same of outputs)
// are none where the line before told it or repeated it.
bool IsConverterErrorLine(const std::string& Line, const std::string& Predecessor, const TConverterNames& Names);

// Whether a line of any version tells of damage the converter survives,
// packet by packet: "<input>: corrupt input packet in stream 1", "...
// corrupt decoded frame in stream 0", "... could not seek to position 12.345",
// or a demuxer's, decoder's or multiplexer's line about one damaged packet or
// frame. Worth keeping, never a failure.
bool IsConverterWarningLine(const std::string& Line, const TConverterNames& Names);
