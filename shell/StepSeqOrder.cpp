// StepSeq_c: which held note plays next, by mode. The held notes are sorted
// by key; "above" and "below" compare with the current note, and no current
// note counts as below every key.
#include <algorithm>

#include "platform/os/OsLib.h"
#include "shell/StepSeq.h"

namespace {

// The current note as a comparable key: none is below every key.
int32_t CurrentKey(uint8_t note) {
  return note == StepSeq_c::kNoNote ? -1 : note;
}

}  // namespace

void StepSeq_c::NextNote(int32_t mode) {
  if (heldCount_ <= 0) {
    current_ = StepSeqHeldNote{};
    return;
  }
  const int32_t octaves = std::max(octaveCount_.load(std::memory_order_relaxed), 1);
  const int32_t cur = CurrentKey(current_.note);
  const int32_t last = heldCount_ - 1;
  switch (mode) {
    case kModeModOnly:
    case kModeUp: {
      for (int32_t i = 0; i <= last; ++i) {
        if (held_[i].note > cur) {
          Select(i);
          return;
        }
      }
      Select(0);
      octave_ = (octave_ + 1) % octaves;
      return;
    }
    case kModeDown: {
      for (int32_t i = last; i >= 0; --i) {
        if (held_[i].note < cur) {
          Select(i);
          return;
        }
      }
      Select(last);
      octave_ = (octave_ + octaves - 1) % octaves;
      return;
    }
    case kModeUpDown:
    case kModeDownUp:
      NextUpDown(false, octaves);
      return;
    case kModeUpDownPlus:
    case kModeDownUpPlus:
      NextUpDown(true, octaves);
      return;
    case kModeRandom:
      Select(OsLib_c::Random() % heldCount_);
      octave_ = OsLib_c::Random() % octaves;
      return;
    case kModeAsPlayed:
      NextAsPlayed(octaves);
      return;
    default:
      current_ = StepSeqHeldNote{};
      return;
  }
}

void StepSeq_c::NextUpDown(bool repeat, int32_t octaves) {
  const int32_t cur = CurrentKey(current_.note);
  const int32_t last = heldCount_ - 1;
  if (heldCount_ == 1) {
    // One key: the octave ping-pongs. At a turn it moves back at once, or
    // (repeat) stays for one more step.
    Select(0);
    if (octaves <= 1) return;
    if (!falling_) {
      if (octave_ < octaves - 1) {
        ++octave_;
      } else {
        falling_ = true;
        if (!repeat) --octave_;
      }
    } else {
      if (octave_ > 0) {
        --octave_;
      } else {
        falling_ = false;
        if (!repeat) ++octave_;
      }
    }
    return;
  }
  if (!falling_) {
    for (int32_t i = 0; i <= last; ++i) {
      if (held_[i].note > cur) {
        Select(i);
        return;
      }
    }
    if (octave_ < octaves - 1) {
      Select(0);
      ++octave_;
    } else {
      falling_ = true;
      Select(repeat ? last : last - 1);
    }
    return;
  }
  for (int32_t i = last; i >= 0; --i) {
    if (held_[i].note < cur) {
      Select(i);
      return;
    }
  }
  if (octave_ > 0) {
    Select(last);
    --octave_;
  } else {
    falling_ = false;
    Select(repeat ? 0 : 1);
  }
}

void StepSeq_c::NextAsPlayed(int32_t octaves) {
  // Playing orders are compared as distances from the current one, so the
  // counter may wrap; only keys played within the next 256 count.
  constexpr int32_t kWindow = 256;
  const int32_t c = current_.order;
  int32_t best = -1;
  int32_t bestDistance = 0;
  for (int32_t i = 0; i < kMaxHeld; ++i) {
    if (held_[i].note == StepSeqHeldNote::kEmpty) continue;
    const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(held_[i].order) - static_cast<uint32_t>(c));
    if (d > 0 && d < kWindow && (best < 0 || d < bestDistance)) {
      best = i;
      bestDistance = d;
    }
  }
  if (best < 0) {
    octave_ = (octave_ + 1) % octaves;
    for (int32_t i = 0; i < kMaxHeld; ++i) {
      if (held_[i].note == StepSeqHeldNote::kEmpty) continue;
      const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(held_[i].order) - static_cast<uint32_t>(c));
      if (d < kWindow && (best < 0 || d < bestDistance)) {
        best = i;
        bestDistance = d;
      }
    }
  }
  if (best < 0) {
    current_ = StepSeqHeldNote{};
    return;
  }
  Select(best);
}
