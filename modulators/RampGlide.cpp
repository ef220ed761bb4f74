/*
 * Implements the portamento ramp. SetupParameters defines the parameters and makes per-set memory
 * of the last key and held flag, which SetLastNote fills. NoteOn reads that memory to choose a
 * start offset by glide mode and writes one linear segment from there toward 0. NextSegment then
 * holds the output.
 */
#include "modulators/RampGlide.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/SafeDivide.h"

// List entries are fixed width: four modes and two choices of four characters each, without the
// terminating null.
static_assert(sizeof(RampGlide_c::kModeEntries) - 1 == 4 * 4);
static_assert(sizeof(RampGlide_c::kConstEntries) - 1 == 2 * 4);

namespace {

// The output's unit: four octaves.
constexpr float kSemitonesPerUnit = 48.0f;

}  // namespace

int32_t RampGlide_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("MRG0");
}

void RampGlide_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  const int32_t n = sets < 1 ? 1 : sets;
  if (AdoptParameterSet(shared, n, kCount)) {
    Definition(kVersion).DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    Definition(kGlideMode).DefineList("Glide Mode", "", kOff, kBendIn, 4, kOff, kModeEntries, nullptr);
    Definition(kBend).DefineNumeric("Bend", "semi", 0.0f, -48, 48, 0, 0, 0);
    Definition(kTime).DefineNumeric("Time", "sec", 4.0f, 1, 1200, 3, 30, 0);
    Definition(kConst).DefineList("Const", "", kConstTime, kConstRate, 4, kConstTime, kConstEntries, nullptr);
    paraSet_->CopyFirstSetToAll();
  }
  // Without memory the ramp simply never glides.
  setCount_ = 0;
  // On a failed allocation both arrays are released and setCount_ stays 0, so SlotOf gives -1 and
  // GetLastKey -1, which makes the glide distance 0.
  lastKey_.reset(new (std::nothrow) int32_t[static_cast<size_t>(n)]);
  keyHeld_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(n)]);
  if (!lastKey_ || !keyHeld_) {
    lastKey_.reset();
    keyHeld_.reset();
    return;
  }
  std::fill(lastKey_.get(), lastKey_.get() + n, -1);
  std::fill(keyHeld_.get(), keyHeld_.get() + n, uint8_t{0});
  setCount_ = n;
}

int32_t RampGlide_c::SlotOf(int32_t set) const {
  if (setCount_ <= 0 || !lastKey_ || !keyHeld_) return -1;
  // Out-of-range sets are clamped to the nearest slot: set 7 with 3 sets uses slot 2.
  return std::clamp(set, 0, setCount_ - 1);
}

void RampGlide_c::SetLastNote(int32_t set, int32_t key, bool held) {
  const int32_t slot = SlotOf(set);
  if (slot < 0) return;
  lastKey_[slot] = key;
  keyHeld_[slot] = held ? 1 : 0;
}

int32_t RampGlide_c::GetLastKey(int32_t set) const {
  const int32_t slot = SlotOf(set);
  return slot < 0 ? -1 : lastKey_[slot];
}

bool RampGlide_c::GetKeyHeld(int32_t set) const {
  const int32_t slot = SlotOf(set);
  return slot >= 0 && keyHeld_[slot] != 0;
}

void RampGlide_c::NoteOn(int32_t set, Note_c note, bool flag, bool) {
  // A modulator has no children to walk: the part's own start is called
  // directly, without the second dispatch. Measured by bench_product NoteOn.
  Part_c::StartNote(set, note, flag);
  if (!currentParameters_ || !bound_) return;
  keyTimeScale_ = 1.0f;
  velocityTimeScale_ = 1.0f;
  finished_ = false;

  const int32_t last = GetLastKey(currentSet_);
  // Example: last key 60, new key 72 gives d = -12 / 48 = -0.25, a start an octave below the
  // target that ramps up to 0.
  const float d = last < 0 ? 0.0f : static_cast<float>(last - note_.key) / kSemitonesPerUnit;
  const float present = flag ? *valueOut_ : 0.0f;
  const int32_t mode = currentParameters_[kGlideMode].GetInt();
  float start = 0.0f;
  switch (mode) {
    case kHeld:
      start = GetKeyHeld(currentSet_) ? d + present : 0.0f;
      break;
    case kOn:
      start = d + present;
      break;
    case kBendIn:
      start = currentParameters_[kBend].GetReal() / kSemitonesPerUnit;
      break;
    default:
      break;
  }
  // Not-a-number becomes 0; the offset is held to -1..1, that is ±48 semitones.
  start = std::isnan(start) ? 0.0f : std::clamp(start, -1.0f, 1.0f);
  *valueOut_ = start;

  double seconds = static_cast<double>(currentParameters_[kTime].GetReal());
  // With Rate the time is per unit of distance: Time 0.5 s and d = -0.25 give 0.125 s.
  if ((mode == kHeld || mode == kOn) && currentParameters_[kConst].GetInt() == kConstRate)
    seconds *= std::fabs(static_cast<double>(d));
  // Adding 0.5 rounds to the nearest control tick, at least one. The increment -start/ticks brings
  // the value to 0 as the segment ends.
  const int32_t ticks = ClampTicks(seconds * static_cast<double>(sampleRate_) + 0.5);
  *incrementOut_ = -SafeDivide(start, static_cast<float>(ticks));
  *ticksOut_ = ticks;
}

void RampGlide_c::NextSegment() {
  // The output keeps whatever value it has reached, with no further events.
  if (!bound_) return;
  *incrementOut_ = 0.0f;
  *ticksOut_ = kHoldTicks;
}
