// The calling thread's processor time: what the benchmarks report, since a
// busy machine adds the time other processes run to any wall clock.
#pragma once

#include <time.h>

namespace bench {

inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace bench
