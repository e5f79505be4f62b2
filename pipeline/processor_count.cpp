#include "pipeline/processor_count.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// ffmpeg picks no more threads than this by itself.
constexpr int EncoderThreadCap = 16;

// Peak resident size of the converter making a PAL DVD title (16:9, 6400k)
// from a 3840x2160 H.264 clip, measured with /usr/bin/time -v (ffmpeg 5.1):
// 105 MB on 1 processor, 217 MB on 4, 326 MB on 8; a 1920x1080 source takes
// 73, 112 and 145 MB, an NTSC target and the thumbnail line less. The figure
// follows the larger source: about 75 MB plus 31 MB per thread.
constexpr int64_t EncoderBaseBytes = 75ll << 20;
constexpr int64_t EncoderThreadBytes = 31ll << 20;

}  // namespace

int UsableProcessorCount() {
    cpu_set_t Set;
    CPU_ZERO(&Set);
    if (sched_getaffinity(0, sizeof Set, &Set) == 0) {
        const int Count = CPU_COUNT(&Set);
        if (Count > 0) return Count;
    }
    const long Online = sysconf(_SC_NPROCESSORS_ONLN);
    return Online > 0 ? static_cast<int>(Online) : 1;
}

int64_t EncoderPeakBytes(int Processors) {
    return EncoderBaseBytes + EncoderThreadBytes * std::clamp(Processors, 1, EncoderThreadCap);
}

int64_t MemAvailableBytes(const std::string& MemInfo) {
    std::istringstream In(MemInfo);
    std::string Line;
    while (std::getline(In, Line)) {
        if (Line.rfind("MemAvailable:", 0) != 0) continue;
        char* End = nullptr;
        const long long Kb = std::strtoll(Line.c_str() + 13, &End, 10);
        if (End == Line.c_str() + 13 || Kb < 0) return -1;
        return static_cast<int64_t>(Kb) * 1024;
    }
    return -1;
}

int EncodersAtOnce(int Processors, int64_t AvailableBytes) {
    const int Cores = std::max(1, Processors);
    if (AvailableBytes < 0) return Cores;
    const int64_t Fit = AvailableBytes / EncoderPeakBytes(Cores);
    return static_cast<int>(std::clamp<int64_t>(Fit, 1, Cores));
}

int EncodersAtOnce() {
    std::ifstream In("/proc/meminfo");
    std::stringstream Text;
    Text << In.rdbuf();
    return EncodersAtOnce(UsableProcessorCount(), MemAvailableBytes(Text.str()));
}
