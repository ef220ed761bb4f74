#include "modulators/EnvADSFR.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this the fall stage counts as silent and the envelope ends.
constexpr float kSilentLevel = 0.0001f;
// "F Time" 0 holds the sustain level: a stage far longer than any note.
constexpr double kFallHoldSeconds = 99999.0;
// "F Time" +-10 gives the fastest fall, 10 ms.
constexpr double kFallBaseSeconds = 10.01;
// Velocity scaling is held inside this range (it divides the attack time).
constexpr float kMinVelocityScale = 1e-7f;
constexpr float kMaxVelocityScale = 1e6f;

}  // namespace

int32_t EnvADSFR_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("ME03");
}

void EnvADSFR_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets < 1 ? 1 : sets, kCount)) return;
  Definition(kVersion).DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  Definition(kATime).DefineNumeric("A Time", "sec", 4.0f, 1, 10000, 3, 1, 0);
  Definition(kDTime).DefineNumeric("D Time", "sec", 4.0f, 1, 10000, 3, 1, 0);
  Definition(kSLevel).DefineNumeric("S Level", "", 2.0f, 0, 1000, 3, 1000, 0);
  Definition(kFTime).DefineNumeric("F Time", "", 0.0f, -1000, 1000, 2, 0, 0);
  Definition(kRTime).DefineNumeric("R Time", "sec", 4.0f, 1, 10000, 3, 1, 0);
  Definition(kPitchScale).DefineNumeric("Pitch Scal", "%", 0.0f, -100, 100, 0, 0, 0);
  Definition(kVelocityScale).DefineNumeric("Veloc.Scal", "%", 0.0f, -100, 100, 0, 0, 0);
  Definition(kVelocityAttack).DefineOffOn("Velocity Attack", 1);
  Definition(kLogDecay).DefineOffOn("Log Decay", 0);
  Definition(kACurve).DefineNumeric("A c", "", 0.0f, 15, 185, 2, 71, 0);
  Definition(kDCurve).DefineNumeric("D c", "", 0.0f, 15, 185, 2, 33, 0);
  Definition(kFCurve).DefineNumeric("F c", "", 0.0f, 15, 185, 2, 90, 0);
  Definition(kRCurve).DefineNumeric("R c", "", 0.0f, 15, 185, 2, 33, 0);
  Definition(kSync).DefineOffOn("Sync", 0);
  Definition(kASync).DefineNumeric("ASync", "16th", 0.0f, 0, 9600, 2, 100, 0);
  Definition(kDSync).DefineNumeric("DSync", "16th", 0.0f, 0, 9600, 2, 100, 0);
  Definition(kFSync).DefineNumeric("FSync", "16th", 0.0f, -9600, 9600, 2, 0, 0);
  Definition(kRSync).DefineNumeric("RSync", "16th", 0.0f, 0, 9600, 2, 100, 0);
  paraSet_->CopyFirstSetToAll();
}

bool EnvADSFR_c::On(int32_t index) const {
  return currentParameters_[index].IsOn();
}

void EnvADSFR_c::NoteOn(int32_t set, Note_c note, bool flag, bool legato) {
  // Legato only continues a note this part is still playing.
  const bool continues = legato && IsNoteActive();
  // What the envelope's base does at a start, with the part's own start
  // called directly: a modulator has no children to walk, and the second
  // dispatch was most of the part's share of a start.
  // Measured by bench_product NoteOn.
  Part_c::StartNote(set, note, flag);
  if (!continues) {
    pieceIndex_ = 0;
    pieceCount_ = 0;
  }
  if (const Parameter_c* const p = currentParameters_; p != nullptr && bound_) {
    keyTimeScale_ = 1.0f;
    velocityTimeScale_ = 1.0f;
    // A scale of 0 leaves its factor at exactly 1 (the key and velocity
    // factors are always finite), the usual case: two virtual calls and the
    // clamp are left out of most envelope starts.
    // Measured by bench_product NoteOn.
    const float pitchScale = p[kPitchScale].GetReal();
    if (pitchScale != 0.0f) ApplyKeyTracking(&keyTimeScale_, pitchScale * -0.01f);
    const float velocityScale = p[kVelocityScale].GetReal();
    if (velocityScale != 0.0f) {
      ApplyVelocity(&velocityTimeScale_, velocityScale * 0.01f);
      velocityTimeScale_ = std::isnan(velocityTimeScale_)
                               ? kMinVelocityScale
                               : std::clamp(velocityTimeScale_, kMinVelocityScale, kMaxVelocityScale);
    }
  }
  if (!flag) SetOutputValue(0.0f);
  if (!continues) {
    finished_ = false;
    // The attack entered with its stage known: the tests of the other
    // stages fold away. Measured by bench_product NoteOn.
    Enter(kAttack);
  }
}

void EnvADSFR_c::NoteOff(int32_t set, Note_c note) {
  Envelope_c::NoteOff(set, note);
  if (!bound_) return;
  if (finished_) {
    *ticksOut_ = kHoldTicks;
    return;
  }
  releaseFromEarly_ = stage_ < kFall;
  EnterStage(kRelease);
}

__attribute__((always_inline)) inline float EnvADSFR_c::StageTarget(const Parameter_c* p, int32_t s) {
  switch (s) {
    case kAttack:
      return 1.0f;
    case kDecay:
      return p[kSLevel].GetReal();
    case kFall: {
      const int32_t fall = p[kSync].IsOn() ? p[kFSync].GetInt() : p[kFTime].GetInt();
      return fall < 0 ? 0.0f : (fall > 0 ? 1.0f : p[kSLevel].GetReal());
    }
    default:
      return 0.0f;
  }
}

// Seconds of stage 0..3 with every scaling applied.
// Inlined into EnterStage with StageTarget: a stage entry, seven per voice
// start, spent a third of its instructions on the calls and reloads between
// them. Measured by bench_product NoteOn.
__attribute__((always_inline)) inline double EnvADSFR_c::StageSeconds(const Parameter_c* p, int32_t s) {
  if (p[kSync].IsOn()) {
    static constexpr int32_t kSyncOf[] = {kASync, kDSync, kFSync, kRSync};
    return static_cast<double>(SixteenthsToSeconds(std::fabs(p[kSyncOf[s]].GetReal())));
  }
  float t = 0.0f;
  int32_t input = kReleaseTimeInput;
  switch (s) {
    case kAttack:
      t = p[kATime].GetReal() / velocityTimeScale_ * keyTimeScale_;
      input = kAttackTimeInput;
      break;
    case kDecay:
      if (p[kVelocityAttack].IsOn()) velocityTimeScale_ = 1.0f;
      t = p[kDTime].GetReal() * velocityTimeScale_ * keyTimeScale_;
      input = kDecayTimeInput;
      break;
    case kFall:
      if (p[kFTime].GetInt() == 0) return kFallHoldSeconds;
      return (kFallBaseSeconds - std::fabs(static_cast<double>(p[kFTime].GetReal()))) *
             static_cast<double>(velocityTimeScale_) * static_cast<double>(keyTimeScale_);
    default:
      t = p[kRTime].GetReal() * velocityTimeScale_ * keyTimeScale_;
      break;
  }
  // An input of 0 (no route on it, the usual case) scales by exactly 1 and
  // leaves only the floor at 0: the octave curve is left out. The value is
  // read in place: one nobody was given the address of is still 0.
  if (perNote_[input] != 0.0f)
    ModulateStageTime(&t, input);
  else if (!(t > 0.0f))
    t = 0.0f;
  return static_cast<double>(t);
}

void EnvADSFR_c::GoIdle() {
  if (!bound_) return;
  stage_ = kIdle;
  *valueOut_ = 0.0f;
  *incrementOut_ = 0.0f;
  *ticksOut_ = kHoldTicks;
  finished_ = true;
}

void EnvADSFR_c::EnterStage(int32_t s) {
  Enter(s);
}

__attribute__((always_inline)) inline void EnvADSFR_c::Enter(int32_t s) {
  if (!bound_) return;
  // The parameters and the outputs are loaded once for the whole entry:
  // each read of the shared pointer is a load of its own, and the stores
  // between them kept the outputs' addresses from staying in registers.
  // Measured by bench_product NoteOn.
  const Parameter_c* const p = currentParameters_;
  float* const valueOut = valueOut_;
  const float saved = *valueOut;
  stage_ = s;
  const bool fromEarly = s == kRelease && releaseFromEarly_;
  // An early release is drawn as if from full level, then joined at the
  // present one, so it falls with the slope of a full release.
  if (fromEarly) *valueOut = 1.0f;
  const float start = fromEarly ? 1.0f : saved;

  const float target = (s >= kAttack && s <= kRelease && p != nullptr) ? StageTarget(p, s) : 0.0f;
  target_ = target;

  int32_t ticks = 1;
  if (s >= kIdle)
    ticks = kHoldTicks;
  else if (p != nullptr && s >= 0 && sampleRate_ > 0.0f)
    ticks = ClampTicks(StageSeconds(p, s) * static_cast<double>(sampleRate_));
  // ticks is 1 or more: the guard of a safe division never fires.
  float increment = (target - start) / static_cast<float>(ticks);

  if (s == kFall && std::fabs(start) < kSilentLevel && p != nullptr && p[kFTime].GetInt() == 0) {
    GoIdle();
    return;
  }

  const bool curved = p != nullptr && p[kLogDecay].IsOn();
  if (curved) {
    static constexpr int32_t kShapeOf[] = {kACurve, kDCurve, kFCurve, kRCurve};
    const float shape = (s >= kAttack && s <= kRelease) ? p[kShapeOf[s]].GetReal() : 1.0f;
    // Through copies: the straight stage's pair, taken by address, would
    // live on the stack on every other stage entry as well.
    float curveIncrement = increment;
    int32_t curveTicks = ticks;
    BuildCurve(target, ticks, shape, &curveIncrement, &curveTicks);
    increment = curveIncrement;
    ticks = curveTicks;
  }
  *incrementOut_ = increment;
  *ticksOut_ = ticks;

  if (fromEarly) {
    if (curved) {
      ResumeCurveAt(1.0f, saved);
    } else {
      *valueOut = saved;
      *ticksOut_ = ClampTicks(static_cast<double>(ticks) * static_cast<double>(saved));
    }
  }
}

void EnvADSFR_c::NextSegment() {
  if (!currentParameters_ || !bound_) return;
  if (On(kLogDecay)) {
    float increment = 0.0f;
    int32_t ticks = 0;
    if (NextCurveSegment(&increment, &ticks)) {
      *incrementOut_ = increment;
      *ticksOut_ = ticks;
      return;
    }
  }
  switch (stage_) {
    case kFall:
      *incrementOut_ = 0.0f;
      *ticksOut_ = kHoldTicks;
      if (std::fabs(*valueOut_) < kSilentLevel) GoIdle();
      break;
    // Each stage entered with its number known: the tests of the other
    // stages fold away. Measured by bench_product NoteOn.
    case kAttack:
      Enter(kDecay);
      break;
    case kDecay:
      Enter(kFall);
      break;
    default:
      GoIdle();
      break;
  }
}
