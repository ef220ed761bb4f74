// Instrument_c: controllers, registered parameters, pressure, the sustain
// pedal with its held note-offs, and the receive switches.
#include <algorithm>

#include "shell/Instrument.h"
#include "shell/SynGloIns.h"

namespace {
// About 1/127, so a controller value of 127 scales to 1.0.
constexpr float kControllerScale = 0.007874016f;
}  // namespace

void Instrument_c::ControlChange(int32_t channel, int32_t controller, int32_t value) {
  // Raw bytes arrive here; a data byte above 127 is damaged input.
  const int32_t v7 = std::clamp(value, 0, 127);
  // d runs from 0 to 1 and e from -1 to 1; for a value of 64, d is about 0.504 and e about 0.008.
  const float d = static_cast<float>(v7) * kControllerScale;
  const float e = 2.0f * d - 1.0f;
  int32_t pairValue = 0;
  switch (controller) {
    case 1:
      if (receiveModWheel_.load(std::memory_order_relaxed)) target_[kModWheel] = d;
      return;
    case 2:
      target_[kBreath] = d;
      return;
    case 4:
      target_[kFoot] = d;
      return;
    // Data entry counts only once both halves of the parameter pair have arrived and they name
    // parameter 0, for example controller 101 = 0 followed by controller 100 = 0.
    case 6:
      if (parameterPairState_ && parameterNumber_ == 0 && shell_.Bound()) {
        // The range belongs to this instrument: its own set, not the first one.
        const int32_t set = std::max(index_, 0);
        SynGloIns_c& settings = *shell_.settings;
        settings.SetInt(set, SynGloIns_c::kPitchBendUp, v7);
        settings.SetInt(set, SynGloIns_c::kPitchBendDown, -1);  // "link"
      }
      return;
    case 7:
      // 127 gives 0 and 0 gives -1.
      volume_ = d - 1.0f;
      return;
    case 10:
      // 64 would give about +0.008, so it is pinned to exact centre.
      pan_ = v7 == 64 ? 0.0f : e;
      return;
    case 11:
      target_[kExpression] = d;
      return;
    case 16:
    case 17:
    case 18:
    case 19:
      // Controllers 16 to 19 fill slots 0 to 3.
      generalPurpose_[controller - 16] = e;
      return;
    case 64:
      // A value of 32 or more counts as pedal down.
      if (receiveSustain_.load(std::memory_order_relaxed)) SetSustain(channel, v7 >= 32);
      return;
    case 100:
      pairValue = v7;
      break;
    case 101:
      // Controller 101 is the high half, shifted above the low 7 bits.
      pairValue = v7 << 7;
      break;
    default:
      return;
  }
  // Either half may come first; any other message restarts the pairing.
  if (parameterPairState_) {
    parameterNumber_ = pairValue;
    parameterPairState_ = false;
  } else {
    parameterNumber_ += pairValue;
    parameterPairState_ = true;
  }
}

// Held note-offs go out only when the pedal goes from down to up; channels out of range are
// ignored.
void Instrument_c::SetSustain(int32_t channel, bool down) {
  if (channel < 0 || channel >= kChannels) return;
  if (sustain_[channel] && !down) ReleaseSustainedNotes(channel);
  sustain_[channel] = down;
}

bool Instrument_c::HoldNoteOff(const NoteC_c& note) {
  // False when there is no list or it is full, so the caller stops the note at once.
  if (!held_ || heldCount_ >= heldCapacity_) return false;
  held_[heldCount_++] = NoteC_c(note.key, note.velocity, note.channel);
  return true;
}

void Instrument_c::ReleaseSustainedNotes(int32_t channel) {
  int32_t i = 0;
  // i stays put after a removal, because the next entry shifts into slot i; the remaining entries
  // keep their order.
  while (i < heldCount_) {
    if (held_[i].channel != channel) {
      ++i;
      continue;
    }
    const NoteC_c note(held_[i].key, held_[i].velocity, held_[i].channel);
    for (int32_t j = i + 1; j < heldCount_; ++j) held_[j - 1] = held_[j];
    --heldCount_;
    StopNote(note);
  }
}

void Instrument_c::SetChannelPressure(float pressure) {
  const float p = std::clamp(pressure, 0.0f, 1.0f);
  // Stored even when pressure is not received, so switching aftertouch back on can restore it.
  lastPressure_.store(p, std::memory_order_relaxed);
  if (index_ < 0 || !shell_.Bound() || !receiveAftertouch_.load(std::memory_order_relaxed)) return;
  pressure_.store(p, std::memory_order_relaxed);
  for (int32_t v = shell_.voices->FirstVoiceOf(index_); v >= 0; v = shell_.voices->NextVoiceOf(index_)) {
    shell_.voices->SetChannelPressure(v, p);
  }
}

void Instrument_c::SetReceiveModWheel(bool on) {
  receiveModWheel_.store(on, std::memory_order_relaxed);
  if (!on) RequestWork(kPendingModWheelOff);
}

void Instrument_c::SetReceiveAftertouch(bool on) {
  // The last pressure is restored only when aftertouch goes from off to on.
  const bool was = receiveAftertouch_.exchange(on, std::memory_order_relaxed);
  if (!on) {
    pressure_.store(0.0f, std::memory_order_relaxed);
  } else if (!was) {
    pressure_.store(lastPressure_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
}

void Instrument_c::SetReceiveSustain(bool on) {
  receiveSustain_.store(on, std::memory_order_relaxed);
  // The held note-offs go out on the audio side, never racing its voice walk.
  if (!on) RequestWork(kPendingReleaseSustain);
}
