#include "modulators/EnvDAD.h"

#include "framework/SafeDivide.h"

int32_t EnvDAD_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("ME06");
}

void EnvDAD_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets < 1 ? 1 : sets, kCount)) return;
  Definition(kVersion).DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  Definition(kDelayTime).DefineNumeric("D Time", "sec", 4.0f, 0, 10000, 3, 0, 0);
  Definition(kAttackTime).DefineNumeric("A Time", "sec", 4.0f, 0, 10000, 3, 0, 0);
  Definition(kDecayTime).DefineNumeric("D Time", "sec", 4.0f, 1, 10001, 3, 10001, 0);
  Definition(kDecayTime).SetInfiniteMax(true);
  Definition(kPitchScale).DefineNumeric("Pitch Scal", "%", 0.0f, -100, 100, 0, 0, 0);
  Definition(kVelocityScale).DefineNumeric("Veloc.Scal", "%", 0.0f, -100, 100, 0, 0, 0);
  paraSet_->CopyFirstSetToAll();
}

int32_t EnvDAD_c::TicksOf(float seconds) const {
  if (!(sampleRate_ > 0.0f)) return 1;
  return ClampTicks(static_cast<double>(seconds) * static_cast<double>(sampleRate_));
}

void EnvDAD_c::NoteOn(int32_t set, Note_c note, bool flag, bool legato) {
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
  if (!currentParameters_ || !bound_) return;
  keyTimeScale_ = 1.0f;
  velocityTimeScale_ = 1.0f;
  if (!flag) *valueOut_ = 0.0f;
  if (continues) return;
  finished_ = false;
  stage_ = kDelay;
  target_ = 0.0f;
  const int32_t ticks = TicksOf(currentParameters_[kDelayTime].GetReal());
  *incrementOut_ = SafeDivide(-*valueOut_, static_cast<float>(ticks));
  *ticksOut_ = ticks;
}

void EnvDAD_c::NextSegment() {
  if (!currentParameters_ || !bound_) return;
  if (stage_ >= kDecay) {
    stage_ = kDone;
    *valueOut_ = 0.0f;
    *incrementOut_ = 0.0f;
    finished_ = true;
    *ticksOut_ = kHoldTicks;
    return;
  }
  ++stage_;
  int32_t ticks;
  if (stage_ == kAttack) {
    target_ = 1.0f;
    ticks = TicksOf(currentParameters_[kAttackTime].GetReal());
  } else {
    target_ = 0.0f;
    const Parameter_c& decay = currentParameters_[kDecayTime];
    ticks = decay.IsInfinite() ? kHoldTicks : TicksOf(decay.GetReal());
  }
  *incrementOut_ = SafeDivide(target_ - *valueOut_, static_cast<float>(ticks));
  *ticksOut_ = ticks;
}
