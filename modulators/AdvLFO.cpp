#include "modulators/AdvLFO.h"

#include <algorithm>
#include <bit>

#include "framework/SafeDivide.h"

static_assert(sizeof(AdvLFO_c::kNoteEntries) - 1 == kNoteValueEntryWidth * (kNoteValueLast - kNoteValueOff + 1));

namespace {

// Where each parameter goes: {own index, embedded index}.
struct CopyRoute {
  int32_t from;
  int32_t to;
};
constexpr CopyRoute kToLfo[] = {
    {AdvLFO_c::kWaveform, LFOSimp_c::kWaveform}, {AdvLFO_c::kFrequency, LFOSimp_c::kFrequency},
    {AdvLFO_c::kSync, LFOSimp_c::kSync},         {AdvLFO_c::kNoteValue, LFOSimp_c::kNoteValue},
    {AdvLFO_c::kSymmetry, LFOSimp_c::kSymmetry},
};
constexpr CopyRoute kToFade[] = {
    {AdvLFO_c::kDelay, EnvDAD_c::kDelayTime},
    {AdvLFO_c::kAttack, EnvDAD_c::kAttackTime},
    {AdvLFO_c::kDecay, EnvDAD_c::kDecayTime},
};

}  // namespace

AdvLFO_c::AdvLFO_c() {
  lfo_.BindOutputs(&lfoValue_, &lfoIncrement_, &lfoTicks_);
  fade_.BindOutputs(&fadeValue_, &fadeIncrement_, &fadeTicks_);
  combinedTicks_ = std::min(lfoTicks_, fadeTicks_);
}

int32_t AdvLFO_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("ML01");
}

void AdvLFO_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (AdoptParameterSet(shared, sets < 1 ? 1 : sets, kCount)) {
    Definition(kVersion).DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    Definition(kOnOff).DefineOffOn("S0 On/Off", 1);
    Definition(kWaveform).DefineList("Waveform", "", 0, LFOSimp_c::kWaveCount - 1, 6, LFOSimp_c::kTriangle,
                                     LFOSimp_c::kWaveEntries, nullptr);
    Definition(kFrequency).DefineNumeric("Frequency", "Hz", 4.0f, 1, 3200, 2, 100, 0);
    Definition(kSync).DefineOffOn("Sync", 1);
    // Default: a quarter note.
    Definition(kNoteValue)
        .DefineList("Frequency", "Notes", kNoteValueOff, kNoteValueLast, kNoteValueEntryWidth, 7, kNoteEntries,
                    nullptr);
    Definition(kDelay).DefineNumeric("Delay", "sec", 4.0f, 0, 10000, 3, 0, 4);
    Definition(kAttack).DefineNumeric("Attack", "sec", 4.0f, 0, 10000, 3, 0, 4);
    Definition(kDecay).DefineNumeric("Decay", "sec", 4.0f, 0, 10001, 3, 10001, 4);
    Definition(kDecay).SetInfiniteMax(true);
    Definition(kSymmetry).DefineNumeric("Symmetry", "%", 0.0f, 4, 96, 2, 50, 0);
    Definition(kPhase).DefineNumeric("Phase", "%", 0.0f, 0, 99, 2, 0, 0);
    Definition(kKeyTrack).DefineNumeric("KeyTrack", "%", 0.0f, -100, 100, 0, 0, 0);
    paraSet_->CopyFirstSetToAll();
  }
  if (!paraSet_) return;
  // The embedded parts keep sets of their own, one per set of this part,
  // always holding what this part's sets say.
  const int32_t n = paraSet_->GetSets();
  for (Part_c* part : {static_cast<Part_c*>(&lfo_), static_cast<Part_c*>(&fade_)}) {
    const ParaSet_c* current = part->GetParaSet();
    if (current && current->GetSets() == n) continue;
    ParaSet_c* fresh = nullptr;
    part->SetupParameters(&fresh, n);
  }
  for (int32_t s = 0; s < n; ++s) CopyToEmbedded(s, -1);
}

void AdvLFO_c::CopyToEmbedded(int32_t set, int32_t index) {
  for (const CopyRoute& r : kToLfo) CopyParameterTo(set, index, r.from, &lfo_, r.to);
  for (const CopyRoute& r : kToFade) CopyParameterTo(set, index, r.from, &fade_, r.to);
}

void AdvLFO_c::ParameterChanged(int32_t set, int32_t index) {
  Modulator_c::ParameterChanged(set, index);
  if (index == -1 || index == kSync) {
    Parameter_c* sync = GetParameter(set, kSync);
    Parameter_c* note = GetParameter(set, kNoteValue);
    if (sync && note && !sync->IsOn()) {
      note->SetInt(kNoteValueOff);
      sync->SetBool(true);
    }
  }
  CopyToEmbedded(set, index);
}

void AdvLFO_c::SetSampleRate(float rate) {
  Modulator_c::SetSampleRate(rate);
  lfo_.SetSampleRate(rate);
  fade_.SetSampleRate(rate);
}

void AdvLFO_c::SetTempo(float bpm) {
  Modulator_c::SetTempo(bpm);
  lfo_.SetTempo(bpm);
  fade_.SetTempo(bpm);
}

void AdvLFO_c::CatchUp() {
  if (!bound_) return;
  const int64_t consumed = static_cast<int64_t>(combinedTicks_) - *ticksOut_;
  if (consumed < 0) return;
  const float e = static_cast<float>(consumed);
  lfoTicks_ = static_cast<int32_t>(std::max<int64_t>(lfoTicks_ - consumed, INT32_MIN));
  lfoValue_ += e * lfoIncrement_;
  fadeTicks_ = static_cast<int32_t>(std::max<int64_t>(fadeTicks_ - consumed, INT32_MIN));
  fadeValue_ += e * fadeIncrement_;
  // Caught up: a second call before the next event moves nothing.
  combinedTicks_ = *ticksOut_;
}

void AdvLFO_c::PassRateOffset() {
  // This part's offset is always held to its range already, so the wave's
  // sanitising gives back the same bits: a wave that has them is left alone.
  // Measured by bench_product NoteOn.
  if (std::bit_cast<uint32_t>(lfo_.GetRateOffset()) != std::bit_cast<uint32_t>(rateOffset_))
    lfo_.SetRateOffset(rateOffset_);
}

void AdvLFO_c::UpdateOutputSegment() {
  const int32_t ticks = std::min(lfoTicks_, fadeTicks_);
  combinedTicks_ = ticks;
  if (!bound_) return;
  const float value = lfoValue_ * fadeValue_;
  float increment = 0.0f;
  if (ticks > 0) {
    const float e = static_cast<float>(ticks);
    const float lfoEnd = std::clamp(lfoValue_ + e * lfoIncrement_, -1.0f, 1.0f);
    const float fadeEnd = std::clamp(fadeValue_ + e * fadeIncrement_, 0.0f, 1.0f);
    increment = (lfoEnd * fadeEnd - value) / e;
  }
  *valueOut_ = value;
  *incrementOut_ = increment;
  *ticksOut_ = ticks;
}

void AdvLFO_c::NoteOn(int32_t set, Note_c note, bool flag, bool legato) {
  // A fresh start rewrites every output of both embedded parts without
  // reading one, so moving them to the present first is wasted.
  // Measured by bench_product NoteOn.
  const bool fresh = !flag && !legato && lfo_.GetParaSet() != nullptr && fade_.GetParaSet() != nullptr;
  if (!fresh) CatchUp();
  // A modulator has no children to walk: the part's own start is called
  // directly, without the second dispatch. Measured by bench_product NoteOn.
  Part_c::StartNote(set, note, flag);
  if (!currentParameters_) {
    if (fresh) CatchUp();
    return;
  }
  PassRateOffset();
  const int32_t wave = currentParameters_[kWaveform].GetInt();
  if (wave != LFOSimp_c::kNoise && wave != LFOSimp_c::kSampleHold)
    lfo_.NoteOnAtPhase(set, note, flag, legato, currentParameters_[kPhase].GetReal());
  else
    lfo_.NoteOn(set, note, flag, legato);
  fade_.NoteOn(set, note, flag, legato);
  UpdateOutputSegment();
}

void AdvLFO_c::NextSegment() {
  CatchUp();
  // An embedded part whose segment ran out moves on; "<= 0" because a user
  // may consume a whole piece past an event.
  if (lfoTicks_ <= 0) {
    PassRateOffset();
    lfo_.NextSegment();
  }
  if (fadeTicks_ <= 0) fade_.NextSegment();
  UpdateOutputSegment();
}

void AdvLFO_c::ChangeRate(float rateOffset) {
  CatchUp();
  SetRateOffset(rateOffset);
  lfo_.LoadWorkingCopies();
  lfo_.ChangeRate(rateOffset_);
  UpdateOutputSegment();
}

void AdvLFO_c::RunFreeAt(float phase) {
  CatchUp();
  lfo_.SetPhase(phase);
  fadeValue_ = 1.0f;
  fadeIncrement_ = 0.0f;
  fadeTicks_ = kHoldTicks;
  UpdateOutputSegment();
}
