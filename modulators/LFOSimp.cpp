/*
 * LFOSimp_c plays a periodic wave as a chain of straight segments taken from a per-wave table, or,
 * for noise and sample-and-hold, steps through a table of random bytes filled when the part is
 * built. The working copies value_, increment_ and ticks_ mirror the output protocol: NextSegment
 * loads them from the outputs, works out the next segment from the present value and writes them
 * back. A segment's length is its share of the cycle in ticks, stretched by symmetry, with the
 * fraction of a tick carried in remainder_ to the next one. NoteOnAtPhase keeps the last computed
 * start and restores it when the same inputs come again. SetPhase and PlacePhase drop the wave
 * inside a segment, and ChangeRate rescales the running one.
 */
#include "modulators/LFOSimp.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "framework/DspUtil.h"
#include "framework/SafeDivide.h"

// The waveform list string holds exactly six characters per wave, the entry width DefineList is
// given for "Waveform".
static_assert(sizeof(LFOSimp_c::kWaveEntries) - 1 == 6 * LFOSimp_c::kWaveCount);
// Likewise the note value string holds kNoteValueEntryWidth characters for each entry from Off to
// the last.
static_assert(sizeof(LFOSimp_c::kNoteEntries) - 1 == kNoteValueEntryWidth * (kNoteValueLast - kNoteValueOff + 1));

namespace {

using Segment = LFOSimp_c::Segment;

// The periodic waves as straight segments. The sine is a 14-piece polygon:
// close enough at control rate, and one multiply-add per tick to play.
constexpr Segment kTables[LFOSimp_c::kWaveCount][LFOSimp_c::kMaxSegments] = {
    {{10, 30, 0},
     {8, 45, 0},
     {6, 50, 0},
     {2, 50, 0},
     {6, 45, 0},
     {8, 30, 0},
     {10, 0, 0},
     {10, -30, 1},
     {8, -45, 1},
     {6, -50, 1},
     {2, -50, 1},
     {6, -45, 1},
     {8, -30, 1},
     {10, 0, 1}},
    {{25, 50, 0}, {25, 0, 0}, {25, -50, 1}, {25, 0, 1}},
    {{0, 50, 0}, {50, 0, 0}, {50, -50, 1}},
    {{0, 50, 0}, {50, 50, 0}, {0, -50, 1}, {50, -50, 1}},
    // Noise and sample-and-hold step through the random table instead.
    {{50, 0, 1}},
    {{50, 0, 1}},
};
constexpr int32_t kCounts[LFOSimp_c::kWaveCount] = {14, 4, 3, 4, 2, 2};

// Table levels are in 1/50 of full scale.
constexpr float kLevelScale = 0.02f;
// Random bytes to -1..1 (1/255).
constexpr float kRandomScale = 0.003921569f;
// Noise and sample-and-hold take eight values per cycle.
constexpr double kRandomStepsPerCycle = 0.125;
// PhaseStep's per-cycle factor for the random waves; periodic waves use 1.
constexpr float kRandomPhaseStep = 0.03125f;
// Symmetry this close to one half leaves the segment lengths alone.
constexpr float kEvenLow = 0.499f;
constexpr float kEvenHigh = 0.501f;
// Below this tempo synced rates fall back to "Frequency".
constexpr float kMinSyncTempo = 6.0f;
// A wave whose every segment is shorter than a tick holds this long.
constexpr int32_t kStuckHoldTicks = 8;
// Largest phase below 256 entries, so phase 1 stays on the last entry.
constexpr double kRandomPhaseSpan = 255.999999999744;

}  // namespace

LFOSimp_c::LFOSimp_c() {
  InitSegmentTables();
}

// Each instance gets its own random bytes, so two LFOs on noise do not move together.
void LFOSimp_c::InitSegmentTables() {
  for (uint8_t& r : random_) r = static_cast<uint8_t>(OsLib_c::Random() % 256);
}

int32_t LFOSimp_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("ML02");
}

void LFOSimp_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  // Nothing is defined when the set cannot be adopted; a count of sets below 1 is raised to 1.
  if (!AdoptParameterSet(shared, sets < 1 ? 1 : sets, kCount)) return;
  Definition(kVersion).DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  Definition(kOnOff).DefineOffOn("S0 On/Off", 1);
  Definition(kWaveform).DefineList("Waveform", "", 0, kWaveCount - 1, 6, kTriangle, kWaveEntries, nullptr);
  Definition(kFrequency).DefineNumeric("Frequency", "Hz", 4.0f, 1, 3200, 2, 100, 0);
  Definition(kSync).DefineOffOn("Sync", 1);
  Definition(kNoteValue)
      .DefineList("Frequency", "Notes", kNoteValueOff, kNoteValueLast, kNoteValueEntryWidth, kNoteValueOff,
                  kNoteEntries, nullptr);
  // Indices 6 to 9 get placeholder definitions, so every index up to kSymmetry has one.
  Definition(kUnused6).DefineNumeric("Unused", "", 0.0f, 0, 96, 0, 0, 0);
  Definition(kReserve7).DefineNumeric("Reserve", "", 0.0f, 0, 1, 0, 0, 0);
  Definition(kReserve8).DefineNumeric("Reserve", "", 0.0f, 0, 1, 0, 0, 0);
  Definition(kUnused9).DefineNumeric("Unused", "", 0.0f, 0, 1, 0, 0, 0);
  Definition(kSymmetry).DefineNumeric("Symmetry", "%", 0.0f, 4, 96, 2, 50, 0);
  paraSet_->CopyFirstSetToAll();
}

void LFOSimp_c::ParameterChanged(int32_t set, int32_t index) {
  Modulator_c::ParameterChanged(set, index);
  // Only a change of "Sync", or of every parameter (-1), is acted on.
  if (index != -1 && index != kSync) return;
  Parameter_c* sync = GetParameter(set, kSync);
  Parameter_c* note = GetParameter(set, kNoteValue);
  // Sync switched off is undone: the note value goes to Off and sync back on, so RateHz then falls
  // back to "Frequency".
  if (!sync || !note || sync->IsOn()) return;
  note->SetInt(kNoteValueOff);
  sync->SetBool(true);
}

float LFOSimp_c::RateHz(const Parameter_c* p) const {
  const SyncNoteValue note = p[kNoteValue].GetInt();
  // A note value above Off at 6 bpm or more sets the rate from the tempo: at 120 bpm a note value
  // worth one beat gives 120 / 60 = 2 Hz.
  if (note > kNoteValueOff && tempo_ >= kMinSyncTempo) return tempo_ / (NoteValueToBeats(note) * 60.0f);
  return p[kFrequency].GetReal();
}

float LFOSimp_c::PhaseStep(int32_t set) {
  const Parameter_c* p = GetSetParameters(set);
  if (!p || !(sampleRate_ > 0.0f)) return 0.0f;
  const int32_t wave = p[kWaveform].GetInt();
  // The per-tick phase advance, 0 without parameters or a sample rate: 2 Hz at 1000 ticks per
  // second gives 0.002, and a random wave 1/32 of that.
  const float perCycle = (wave == kNoise || wave == kSampleHold) ? kRandomPhaseStep : 1.0f;
  return RateHz(p) * perCycle / sampleRate_;
}

int32_t LFOSimp_c::Wave() const {
  // Clamped so kTables and kCounts are always indexed inside their rows.
  return std::clamp(currentParameters_[kWaveform].GetInt(), 0, kWaveCount - 1);
}

double LFOSimp_c::CycleTicks() const {
  return CycleTicks(RateHz(currentParameters_));
}

double LFOSimp_c::CycleTicks(float hz) const {
  // Ticks per cycle: sample rate over rate, times 2^(-2 x rate offset) and the velocity and key
  // scales; 1000 / 2 Hz = 500, halved to 250 at an offset of 0.5.
  return SafeDivideDouble(static_cast<double>(sampleRate_), static_cast<double>(hz)) *
         std::exp2(-2.0 * static_cast<double>(rateOffset_)) * static_cast<double>(velocityTimeScale_) *
         static_cast<double>(keyTimeScale_);
}

float LFOSimp_c::SymmetryScale(float symmetry, const Segment& segment) {
  if (symmetry >= kEvenLow && symmetry <= kEvenHigh) return 1.0f;
  // First-half segments stretch by 2 x symmetry and second-half ones by 2 x (1 - symmetry), so the
  // cycle keeps its length: at 0.25 they get 0.5 and 1.5.
  return segment.secondHalf ? 2.0f * (1.0f - symmetry) : 2.0f * symmetry;
}

int32_t LFOSimp_c::SegmentTicks(double cycle, float symmetry, const Segment& segment) {
  // The carried fraction is added before truncation, so the segments of a run add up to the cycle
  // without drift: 83.33 ticks gives 83 and carries 0.33 into the next one. Each call changes
  // remainder_.
  const double length =
      cycle * segment.length * 0.01 * static_cast<double>(SymmetryScale(symmetry, segment)) + remainder_;
  const int32_t whole = dsp::TruncateClamp(length, 0, kHoldTicks);
  remainder_ = length - whole;
  // Past the hold count (or from a broken rate) nothing is worth carrying.
  if (!(remainder_ >= 0.0 && remainder_ < 1.0)) remainder_ = 0.0;
  return whole;
}

void LFOSimp_c::SegmentStep(int32_t index) {
  if (!currentParameters_ || !(sampleRate_ > 1.0f)) return;
  SegmentStep(index, CycleTicks(), Wave(), currentParameters_[kSymmetry].GetReal());
}

// Returns true when at least one zero-length segment was jumped or the wave got stuck, false when
// the segment at index plays at once.
bool LFOSimp_c::SegmentStep(int32_t index, double cycle, int32_t wave, float symmetry) {
  const int32_t count = kCounts[wave];
  const int32_t old = stage_;
  stage_ = index;
  // Each pass plays one segment or jumps over one; a wave of nothing but
  // jumps comes round after count passes and holds.
  for (int32_t pass = 0; pass <= count; ++pass) {
    if (stage_ >= count || stage_ < 0) stage_ = 0;
    // Every cycle starts again from level 0, whatever the last segment ended on.
    if (stage_ == 0) value_ = 0.0f;
    const Segment& segment = kTables[wave][stage_];
    target_ = static_cast<float>(segment.level) * kLevelScale;
    const int32_t whole = SegmentTicks(cycle, symmetry, segment);
    if (whole > 0) {
      // The slope is held to 2 per tick at most either way.
      increment_ = std::clamp(SafeDivide(target_ - value_, static_cast<float>(whole)), -2.0f, 2.0f);
      ticks_ = whole;
      return pass > 0;
    }
    // A segment shorter than a tick is a jump: the level is set to its target and the next segment
    // is tried.
    value_ = target_;
    ++stage_;
    // The stop test depends on the stage before the call, which is why a start that jumped is
    // remembered together with that stage.
    if (stage_ % count == old) break;
  }
  increment_ = 0.0f;
  ticks_ = kStuckHoldTicks;
  return true;
}

float LFOSimp_c::RandomLevel(int32_t i) const {
  // A byte 0..255 maps to -1..1: 0 gives -1 and 255 gives 1. The index is masked by kRandomCount -
  // 1.
  return static_cast<float>(random_[i & (kRandomCount - 1)]) * kRandomScale * 2.0f - 1.0f;
}

void LFOSimp_c::RandomStep(bool glide) {
  stage_ = (stage_ + 1) & (kRandomCount - 1);
  target_ = RandomLevel(stage_);
  // Each random step lasts an eighth of a cycle: 800 ticks per cycle gives 100.
  const int32_t ticks = ClampTicks(CycleTicks() * kRandomStepsPerCycle);
  // Noise ramps to the new value; sample-and-hold jumps to it and holds.
  if (glide) {
    increment_ = std::clamp((target_ - value_) / static_cast<float>(ticks), -2.0f, 2.0f);
  } else {
    value_ = target_;
    increment_ = 0.0f;
  }
  ticks_ = ticks;
}

void LFOSimp_c::WriteWorkingCopies() {
  if (!bound_) return;
  *valueOut_ = value_;
  *incrementOut_ = increment_;
  *ticksOut_ = ticks_;
}

void LFOSimp_c::LoadWorkingCopies() {
  if (!bound_) return;
  // The outputs have been advanced by the user since the last write, so the present value is read
  // back from them.
  value_ = *valueOut_;
  increment_ = *incrementOut_;
  ticks_ = *ticksOut_;
}

void LFOSimp_c::NoteOn(int32_t set, Note_c note, bool flag, bool legato) {
  // A modulator has no children to walk: the part's own start is called
  // directly, without the second dispatch. Measured by bench_product NoteOn.
  Part_c::StartNote(set, note, flag);
  StartWave(flag, legato, nullptr);
}

void LFOSimp_c::NoteOnAtPhase(int32_t set, Note_c note, bool flag, bool legato, float phase) {
  Part_c::StartNote(set, note, flag);
  const int32_t wave = currentParameters_ ? Wave() : kNoise;
  // Legato, an unbound part, a random wave or no sample rate take the general path; the cycle
  // StartWave works out is passed on so SetPhase need not work it out again, and it stays -1 when
  // none was worked out.
  if (legato || !bound_ || wave == kNoise || wave == kSampleHold || !(sampleRate_ > 1.0f)) {
    // Both steps need the cycle's length, and each working out takes a
    // power of two.
    // Measured by bench_product NoteOn.
    double cycle = -1.0;
    StartWave(flag, legato, &cycle);
    SetPhase(phase, cycle >= 0.0 ? &cycle : nullptr);
    return;
  }
  // A periodic start at a phase: what the wave held before (value, segment,
  // carried fraction) is all replaced; only the stage before can steer the
  // first step, through a wave whose first segments are jumps.
  velocityTimeScale_ = 1.0f;
  keyTimeScale_ = 1.0f;
  phase = std::isnan(phase) ? 0.0f : std::clamp(phase, 0.0f, 1.0f);
  const float symmetry = currentParameters_[kSymmetry].GetReal();
  const float hz = RateHz(currentParameters_);
  // The key compares exact bit patterns, so only identical inputs hit the stored start.
  const StartKey key = {std::bit_cast<uint32_t>(hz),          std::bit_cast<uint32_t>(sampleRate_),
                        std::bit_cast<uint32_t>(rateOffset_), std::bit_cast<uint32_t>(symmetry),
                        std::bit_cast<uint32_t>(phase),       wave};
  // A stored start that jumped segments also needs the same stage before it, since the jumps' stop
  // test depended on that stage.
  if (startKnown_ && key == startKey_ && (!startByStage_ || startOldStage_ == stage_)) {
    stage_ = startState_.stage;
    ticks_ = startState_.ticks;
    value_ = startState_.value;
    increment_ = startState_.increment;
    target_ = startState_.target;
    remainder_ = startState_.remainder;
  } else {
    const int32_t old = stage_;
    value_ = 0.0f;
    ticks_ = 0;
    increment_ = 0.0f;
    // The carry starts at 0; the stored state includes the carry SegmentStep and PlacePhase leave,
    // so a restored start matches a computed one.
    remainder_ = 0.0;
    const double cycle = CycleTicks(hz);
    startByStage_ = SegmentStep(0, cycle, wave, symmetry);
    startOldStage_ = old;
    PlacePhase(phase, wave, symmetry, cycle);
    startKey_ = key;
    startState_ = {stage_, ticks_, value_, increment_, target_, remainder_};
    startKnown_ = true;
  }
  WriteWorkingCopies();
}

void LFOSimp_c::StartWave(bool flag, bool legato, double* cycle) {
  if (!currentParameters_ || !bound_) return;
  // With flag the wave continues from the present output level instead of 0.
  value_ = flag ? *valueOut_ : 0.0f;
  if (!legato) {
    velocityTimeScale_ = 1.0f;
    keyTimeScale_ = 1.0f;
    ticks_ = 0;
    increment_ = 0.0f;
    // Every note starts its wave on a whole tick.
    remainder_ = 0.0;
    const int32_t wave = Wave();
    if (wave == kNoise || wave == kSampleHold) {
      // A random wave starts at a random entry of the table.
      stage_ = OsLib_c::Random() % kRandomCount;
      RandomStep(wave == kNoise);
    } else if (sampleRate_ > 1.0f) {
      const double ticks = CycleTicks();
      SegmentStep(0, ticks, wave, currentParameters_[kSymmetry].GetReal());
      if (cycle != nullptr) *cycle = ticks;
    }
  }
  if (!flag) WriteWorkingCopies();
}

void LFOSimp_c::NextSegment() {
  // The present value is loaded from the outputs before the next segment is computed from it.
  if (!currentParameters_ || !bound_) return;
  LoadWorkingCopies();
  const int32_t wave = Wave();
  if (wave == kNoise || wave == kSampleHold)
    RandomStep(wave == kNoise);
  else
    SegmentStep(stage_ + 1);
  WriteWorkingCopies();
}

void LFOSimp_c::SetPhase(float phase) {
  SetPhase(phase, nullptr);
}

void LFOSimp_c::SetPhase(float phase, const double* knownCycle) {
  if (!currentParameters_ || !(sampleRate_ > 1.0f)) return;
  phase = std::isnan(phase) ? 0.0f : std::clamp(phase, 0.0f, 1.0f);
  const int32_t wave = Wave();
  if (wave == kNoise || wave == kSampleHold) {
    // Phase 0.5 gives x of about 128, so entry 128 with a fraction near 0, and the target is entry
    // 129.
    const double x = static_cast<double>(phase) * kRandomPhaseSpan;
    const int32_t position = dsp::TruncateClamp(x, 0, kRandomCount - 1);
    const float fraction = static_cast<float>(x - position);
    // The position moves to the target's entry, so the next step heads for a
    // fresh value.
    stage_ = (position + 1) & (kRandomCount - 1);
    target_ = RandomLevel(stage_);
    const float from = RandomLevel(position);
    // Noise lies between the two entries by the fraction; sample-and-hold sits on the target.
    value_ = wave == kNoise ? from + (target_ - from) * fraction : target_;
    const double cycle =
        SafeDivideDouble(static_cast<double>(sampleRate_), static_cast<double>(RateHz(currentParameters_)));
    // Only the rest of the eighth-cycle step is left to play.
    ticks_ = ClampTicks(cycle * (1.0 - static_cast<double>(fraction)) * kRandomStepsPerCycle);
    increment_ = wave == kNoise ? std::clamp((target_ - value_) / static_cast<float>(ticks_), -1.0f, 1.0f) : 0.0f;
    WriteWorkingCopies();
    return;
  }

  PlacePhase(phase, wave, currentParameters_[kSymmetry].GetReal(), knownCycle != nullptr ? *knownCycle : CycleTicks());
}

// Walks the segments adding their share of the cycle and picks the first one of nonzero length
// whose end reaches the phase. With the table's second wave at even symmetry, phase 0.3 falls in
// segment 1 (0.25..0.5), 0.2 of the way in; from level 1 toward 0 that gives 0.8, and a 400-tick
// cycle gives 80 of its 100 ticks left at -0.01 per tick.
void LFOSimp_c::PlacePhase(float phase, int32_t wave, float symmetry, double cycle) {
  const int32_t count = kCounts[wave];
  double end = 0.0;
  double start = 0.0;
  int32_t chosen = count - 1;
  for (int32_t k = 0; k < count; ++k) {
    const Segment& segment = kTables[wave][k];
    start = end;
    end += segment.length * 0.01 * static_cast<double>(SymmetryScale(symmetry, segment));
    // The last end is forced to 1 so rounding cannot leave phase 1 outside every segment.
    if (k == count - 1) end = 1.0;
    if (segment.length > 0 && end >= static_cast<double>(phase)) {
      chosen = k;
      break;
    }
  }
  const Segment& segment = kTables[wave][chosen];
  const double span = end - start;
  const float c =
      span > 0.0 ? static_cast<float>(std::clamp((static_cast<double>(phase) - start) / span, 0.0, 1.0)) : 0.0f;
  const int32_t whole = SegmentTicks(cycle, symmetry, segment);
  stage_ = chosen;
  ticks_ = ClampTicks((1.0 - static_cast<double>(c)) * whole);
  // The level before the segment is the previous one's target, or 0 for the first segment.
  const float from = chosen == 0 ? 0.0f : static_cast<float>(kTables[wave][chosen - 1].level) * kLevelScale;
  target_ = static_cast<float>(segment.level) * kLevelScale;
  value_ = from + (target_ - from) * c;
  increment_ = std::clamp((target_ - value_) / static_cast<float>(ticks_), -1.0f, 1.0f);
  WriteWorkingCopies();
}

void LFOSimp_c::ChangeRate(float rateOffset) {
  const float x = SanitiseRateOffset(rateOffset);
  // The same offset after sanitising leaves the running segment untouched.
  if (x == rateOffset_) return;
  const double factor = std::exp2(static_cast<double>(rateOffset_ - x) * 2.0);
  // The segment's end level is kept: only the ticks left are rescaled, by 2^(2 x (old - new)), so
  // an offset going from 0 to 0.5 turns 100 ticks into about 50, and the slope is worked out again
  // to reach the same end.
  const float end = std::clamp(static_cast<float>(ticks_) * increment_ + value_, -1.0f, 1.0f);
  ticks_ = ClampTicks(static_cast<double>(ticks_) * factor + 0.5);
  rateOffset_ = x;
  increment_ = (end - value_) / static_cast<float>(ticks_);
  WriteWorkingCopies();
}
