// Times each check the program makes of an ended piece's output, once, on the
// files given: a picture's piece (CountPictures, then ReadCodedFields) and a
// sound's piece (SoundEndUs). piece_checks_bench.sh runs it with the files in
// the page cache and after the cache is dropped.
// Usage: piece_checks_bench <picture piece .m2v> <sound piece .nut>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "pipeline/title_plan.h"

namespace {

// Prints the call's wall time in seconds; false when it failed.
bool Time(const char* Name, const std::function<bool()>& Call) {
    const auto Start = std::chrono::steady_clock::now();
    const bool Ok = Call();
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    std::printf("%-16s %7.3f s%s\n", Name, Seconds, Ok ? "" : "  (failed)");
    return Ok;
}

}  // namespace

int main(int Argc, char** Argv) {
    if (Argc != 3) {
        std::fprintf(stderr, "usage: %s <picture piece .m2v> <sound piece .nut>\n", Argv[0]);
        return 2;
    }
    const std::string Picture = Argv[1], Sound = Argv[2];
    bool Ok = Time("CountPictures", [&] { return CountPictures(Picture) >= 0; });
    TCodedFields Coded;
    Ok = Time("ReadCodedFields", [&] { return ReadCodedFields(Picture, Coded); }) && Ok;
    Ok = Time("SoundEndUs", [&] { return SoundEndUs(Sound) >= 0; }) && Ok;
    return Ok ? 0 : 1;
}
