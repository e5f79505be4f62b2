// Rounding the views share (internal to this folder).
#pragma once

#include <cmath>
#include <cstdint>

// Halves to the even integer.
inline int32_t RoundI(double V) { return static_cast<int32_t>(std::nearbyint(V)); }
inline int32_t TruncI(double V) { return static_cast<int32_t>(V); }
