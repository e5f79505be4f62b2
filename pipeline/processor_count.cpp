#include "pipeline/processor_count.h"

#include <sched.h>
#include <unistd.h>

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
