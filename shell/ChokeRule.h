#pragma once
// ChokeRule: which instruments a new note silences. Each instrument's
// "Choke" setting names one rule: itself before its own note starts, its
// previous or next neighbour (wrapping round the table), or every other
// instrument of the same group after the note started. Groups 6 to 9 are
// listed but silence nothing.
//
// The rule only chooses; the caller reads the settings and kills the voices.
// It runs on the audio thread inside the block, so it allocates nothing and
// calls back instead of returning a list.

#include <cstdint>

namespace ChokeRule {

// "Choke" setting values.
enum Mode : int32_t {
  kOff = 0,
  kMe = 1,
  kPrevious = 2,
  kNext = 3,
  kGroupFirst = 4,
  kGroupLastActive = 8,
  kGroupLast = 12,
};

// Whether the instrument silences itself before its new note starts.
inline bool ChokesSelfFirst(int32_t mode) { return mode == kMe; }

// After instrument n (of count) started a note under rule mode: choke(j) for
// each instrument j to silence; modeOf(j) reads instrument j's rule.
template <class ModeOf, class Choke>
void AfterNote(int32_t n, int32_t mode, int32_t count, ModeOf&& modeOf, Choke&& choke) {
  if (count <= 0) return;
  // "prv" and "nxt" name a neighbour; with a single instrument that neighbour
  // is the instrument that just started the note, which must keep it.
  if (mode == kPrevious) {
    const int32_t target = (n + count - 1) % count;
    if (target != n) choke(target);
  } else if (mode == kNext) {
    const int32_t target = (n + 1) % count;
    if (target != n) choke(target);
  } else if (mode >= kGroupFirst && mode <= kGroupLastActive) {
    for (int32_t j = 0; j < count; ++j) {
      if (j != n && modeOf(j) == mode) choke(j);
    }
  }
}

}  // namespace ChokeRule
