// The MPEG-2 video encoder: takes mpeg2enc's command line. A menu page (DVD
// format, a TV norm, an output, the disc's aspect) is encoded by ffmpeg's
// MPEG-2 encoder, which makes the same kind of DVD stream in a fraction of
// mpeg2enc's time; any other command line runs mpeg2enc unchanged.
#include <cstdio>
#include <string>
#include <vector>

#include "run_tool.h"
#include "video_encoder_args.h"

int main(int argc, char** argv) {
    std::vector<std::string> args = video_encoder::EncoderArguments(std::vector<std::string>(argv + 1, argv + argc));
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    if (args[0] != "ffmpeg") return RunTool(cargv.data());
    // ffmpeg's error lines have no mark of their own: the last one is said again
    // in mpeg2enc's error form, which is how a failed menu step names its cause.
    std::string last;
    const int code = RunTool(cargv.data(), &last);
    if (code != 0)
        std::fprintf(stderr, "**ERROR: [ffmpeg] %s\n",
                     last.empty() ? ("ended with code " + std::to_string(code)).c_str() : last.c_str());
    return code;
}
