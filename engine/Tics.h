#pragma once

#include <chrono>
#include <cstdint>

// A cheap monotonic tick count for dividing a thread's time between kinds of
// work: only ratios of tick counts are ever reported, so their unit does not
// matter. The time-stamp counter costs a few nanoseconds to read, a twentieth
// of a clock call.
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
inline uint64_t Tics() { return __rdtsc(); }
#else
inline uint64_t Tics()
{
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}
#endif

// The steady clock in nanoseconds, where a time itself is wanted: how long
// a helper's wake-up took, a window of the thread count's measurements.
inline int64_t Nanosegundos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
