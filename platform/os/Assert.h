// DRAVO_ASSERT: the one check for the code's own rules (an index the caller
// promised to keep in range, a call made on the wrong thread). Host and file
// input is never asserted: it is checked and refused where it arrives.
//
// On in test and sanitizer builds (DRAVO_ASSERTS=1, set by the build for
// every build that is not a plain Release), where a broken rule aborts at
// once with its place; compiled away in the released libraries, where the
// condition is not even evaluated.
#pragma once

#if defined(DRAVO_ASSERTS) && DRAVO_ASSERTS

namespace platform {
[[noreturn]] void AssertFailed(const char* condition, const char* file, int line);
}  // namespace platform

#define DRAVO_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::platform::AssertFailed(#condition, __FILE__, __LINE__))

#else

// sizeof keeps the condition compiled (names checked) without evaluating it.
#define DRAVO_ASSERT(condition) static_cast<void>(sizeof(!(condition)))

#endif
