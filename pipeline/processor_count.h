// How many tools of a step may run side by side.
#pragma once

// The processors this program may run on (its affinity, so a run started
// under taskset keeps to its share), at least 1.
int UsableProcessorCount();
