// The fields' read of one file as a file is added (ReadFieldOrder without
// idet, the probe saying progressive): its frames' flags decoded in the
// program, beside the same read through the converter (the program's own
// launcher and ffmpeg, its start included). Each read's processor seconds
// (the process's own and its children's: this process takes in the
// converter its read kills before the launcher collects it) and wall, per
// read; the frames each read decoded before its frames decided.
//   fields_read_bench <clip> [benchmark options]
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <string>

#include "core/globals.h"
#include "pipeline/field_order.h"

namespace {

std::string Clip;

// Collects the ends of the processes left to this one (the killed converter
// of a read), once each has ended.
void CollectOrphans() {
    for (int Tries = 0; Tries < 5000; ++Tries) {
        const pid_t Pid = ::waitpid(-1, nullptr, WNOHANG);
        if (Pid < 0) return;  // none left
        if (Pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

double ProcessorSeconds() {
    double Sum = 0;
    for (int Who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage U{};
        getrusage(Who, &U);
        Sum += static_cast<double>(U.ru_utime.tv_sec + U.ru_stime.tv_sec) +
               static_cast<double>(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
    }
    return Sum;
}

template <bool (*Read)(const std::string&, bool, TFieldCounts&, const std::function<bool()>&)>
void FieldsRead(benchmark::State& State) {
    Options.ConverterFile = std::string(TESSARO_APP_DIR) + "/moxilon.dll";
    double Cpu = 0;
    TFieldCounts Counts;
    for (auto _ : State) {
        const double Before = ProcessorSeconds();
        if (!Read(Clip, /*Idet=*/false, Counts, {})) {
            State.SkipWithError("nothing was read");
            return;
        }
        CollectOrphans();
        Cpu += ProcessorSeconds() - Before;
    }
    State.counters["cpu_s"] = benchmark::Counter(Cpu / static_cast<double>(State.iterations()));
    State.counters["frames"] = Counts.Frames;
    State.counters["flagged_progressive"] = Counts.FlaggedProgressive;
}

BENCHMARK(FieldsRead<ReadFieldOrder>)->Name("here")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(FieldsRead<ReadFieldOrderThroughConverter>)
    ->Name("converter")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fields_read_bench <clip> [benchmark options]\n");
        return 2;
    }
    Clip = argv[1];
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
        std::perror("fields_read_bench: cannot take in orphaned processes");
        return 1;
    }
    argv[1] = argv[0];
    ++argv;
    --argc;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
