/*
 * Prints the broken rule with its file and line to stderr, flushes, then aborts.
 */
#include "platform/os/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void AssertFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: internal rule broken: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace platform
