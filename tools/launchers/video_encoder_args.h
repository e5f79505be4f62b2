#pragma once
#include <string>
#include <vector>

namespace video_encoder {

// A menu page's encode as the menu batch asks for it with mpeg2enc's command
// line: DVD format (-f 8), a TV norm (-n p|n|s), an output (-o) and the disc's
// aspect (-a 2 for 4:3, 3 for 16:9; 4:3 when absent).
struct TMenuEncode {
    char Norm = 0;   // 'p', 'n' or 's'
    int Aspect = 2;  // mpeg2enc's aspect code
    std::string Output;
};

// True, with the encode, when the arguments ask for nothing more than a menu
// page (mpeg2enc's -M and -v are allowed and play no part); false for any
// other command line.
bool ReadMenuEncode(const std::vector<std::string>& args, TMenuEncode& out);

// ffmpeg's argument vector (program first) for that encode: YUV4MPEG from
// standard input to a DVD MPEG-2 elementary stream at the norm's size and
// rate, with the aspect, closed GOPs within the norm's DVD limit and the DVD
// buffer size.
std::vector<std::string> FastEncoderArguments(const TMenuEncode& encode);

// What the launcher runs for mpeg2enc's arguments: the fast encoder for a menu
// page, mpeg2enc itself with the arguments unchanged for anything else.
std::vector<std::string> EncoderArguments(const std::vector<std::string>& args);

}  // namespace video_encoder
