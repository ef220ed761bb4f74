// Controller routing and feedback (see ControllerRouting.h). Program and
// bank steps go to the idle side through the hooks; parameter changes take
// the value core's controller path.
#include "shell/ControllerRouting.h"

#include <algorithm>
#include <cmath>

#include "framework/Note.h"
#include "framework/Parameter.h"
#include "framework/Part.h"
#include "platform/os/Lock.h"
#include "platform/vst/VstInterface.h"
#include "shell/DeferredChanges.h"
#include "shell/HostIdentity.h"
#include "shell/LifeCycleState.h"
#include "shell/ParameterMap.h"
#include "shell/SynthThreadState.h"

namespace {

// A table answers at most this many slots; more would be a broken table.
constexpr int32_t kMaxSlots = 128;
// Increments: one unit at a slow pace, up to 5 % of the range when fast.
constexpr double kUnitMargin = 1.00001;
// Fast increments step by 5 % of the normalised range.
constexpr double kFastStep = 0.05;
// Ranges above 512 units are treated as 512 when the unit step is worked out.
constexpr int32_t kMaxStepRange = 512;
// The MIDI System Reset status byte.
constexpr uint8_t kSystemReset = 0xFF;

// Holds a data byte to MIDI's 7-bit range.
int32_t DataByte(int32_t v) {
  return std::clamp(v, 0, 127);
}

}  // namespace

void ControllerRouting::SendMidiToHost(uint8_t status, int32_t data1, int32_t data2) {
  VstMidiEvent event{};
  event.type = kVstMidiType;
  event.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
  event.midiData[0] = static_cast<char>(status);
  event.midiData[1] = static_cast<char>(DataByte(data1));
  event.midiData[2] = static_cast<char>(DataByte(data2));
  // The event and its one-entry list live on the stack only for the duration of the call.
  VstEvents events{};
  events.numEvents = 1;
  events.events[0] = reinterpret_cast<VstEvent*>(&event);
  hooks_.SendEventsToHost(&events);
}

void ControllerRouting::SendControlChange(int32_t channel, int32_t controller, int32_t value) {
  // Nothing goes out before the plugin is opened, or when the feedback mode is not positive.
  if (!life_.IsOpened() || FeedbackMode() <= 0) return;
  SendMidiToHost(static_cast<uint8_t>(0xB0 + std::clamp(channel, 0, 15)), controller, value);
}

void ControllerRouting::SendNote(const NoteC_c& note, bool on) {
  if (!life_.IsOpened()) return;
  SendMidiToHost(static_cast<uint8_t>((on ? 0x90 : 0x80) + std::clamp(note.channel, 0, 15)), note.key, note.velocity);
}

void ControllerRouting::SendControllerFeedback(int32_t instrument, int32_t mapIndex) {
  ControllerAssignments_i* table = assignments_;
  if (!life_.IsOpened() || FeedbackMode() == 0 || table == nullptr) return;
  float x = values_.GetParameterValue(mapIndex);
  // An inverted assignment reports the mirrored value, so 0.25 goes out as 0.75.
  if (hooks_.IsParameterInverted(mapIndex)) x = 1.0f - x;
  ControllerAssignments_i::Binding binding;
  // n counts the matching assignments found; at most 128 are sent.
  for (int32_t n = 0; n < kMaxSlots && table->FindFeedbackAssignment(instrument, mapIndex, n, &binding); ++n) {
    SendControlChange(binding.channel, binding.key, table->ParameterToController(binding.slot, x));
  }
}

void ControllerRouting::SendAllControllerFeedback() {
  ControllerAssignments_i* table = assignments_;
  // A host that refuses a burst of controller feedback gets none of it.
  if (!life_.IsOpened() || host_.RefusesControllerFeedbackBurst() || FeedbackMode() == 0 || table == nullptr) return;
  ControllerAssignments_i::Binding binding;
  // Slots are read in order until the first unused one.
  for (int32_t slot = 0; slot < kMaxSlots && table->GetAssignmentInfo(slot, &binding); ++slot) {
    SendControlChange(binding.channel, binding.key,
                      table->ParameterToController(slot, values_.GetParameterValue(binding.mapIndex)));
  }
}

void ControllerRouting::HandleControllerInput(uint8_t status, uint8_t controller, uint8_t value) {
  const int32_t channel = status & 0x0F;
  int32_t number = controller;
  int32_t data = value;
  // A controller taken by the NRPN decoder never reaches learning or the assignments; number and
  // data are what the decoder hands back.
  if (nrpn_.ProcessController(channel, number, data)) {
    // Only values at or above kNrpnFireValue trigger a step.
    if (data < kNrpnFireValue) return;
    switch (number) {
      case kNrpnProgramDown:
      case kNrpnProgramUp:
        // Up steps by +1 and down by -1; the bank case below passes true.
        steps_.StepEditProgram(false, number == kNrpnProgramUp ? 1 : -1);
        break;
      case kNrpnBankDown:
      case kNrpnBankUp:
        steps_.StepEditProgram(true, number == kNrpnBankUp ? 1 : -1);
        break;
      default:
        break;
    }
    return;
  }
  if (assignments_ != nullptr && assignments_->IsLearning()) {
    assignments_->LearnFromController(channel, controller, value);
  }
  // Assignments still apply while learning.
  ApplyControllerAssignments(channel, controller, value);
}

void ControllerRouting::ApplyControllerAssignments(int32_t channel, int32_t controller, int32_t value) {
  ControllerAssignments_i* table = assignments_;
  if (table == nullptr) return;
  // Starting at -1 begins the search before the first slot.
  int32_t position = -1;
  ControllerAssignments_i::Match match;
  for (int32_t walked = 0; walked < kMaxSlots; ++walked) {
    const int32_t before = position;
    // The walk ends when the table does not move past the last position, and kMaxSlots bounds it
    // as well.
    if (!table->NextMatchingAssignment(channel, controller, value, &position, &match) || position <= before) return;
    // An assignment whose target is not in the map is skipped; the others
    // on the same controller still move.
    const ParameterMap::Target target = map_.Lookup(match.mapIndex);
    if (target.owner == nullptr) continue;
    if (match.kind == 1) {
      values_.SetParameterWithMirrors(match.mapIndex, target.owner, match.instrument, target.number,
                              table->ControllerToParameter(match.slot, value));
    } else if (match.kind == 2 || match.kind == 3) {
      const int32_t direction = match.kind == 2 ? 1 : -1;
      // A step that could not take its lock on the audio side is handed to deferred_ with the same
      // arguments.
      if (!StepAssignedParameter(match.slot, match.mapIndex, match.instrument, direction, match.acceleration)) {
        deferred_.AddStep(match.slot, match.mapIndex, match.instrument, direction, match.acceleration);
      }
    }
  }
}

bool ControllerRouting::StepAssignedParameter(int32_t slot, int32_t mapIndex, int32_t instrument, int32_t direction,
                                              float acceleration) {
  ControllerAssignments_i* table = assignments_;
  const ParameterMap::Target target = map_.Lookup(mapIndex);
  // True here means there is nothing to defer.
  if (table == nullptr || target.owner == nullptr) return true;
  // The step starts from the value as it is: read and written under the
  // lock of the set it writes (the assignment's instrument, which can differ
  // from the map entry's), which the audio thread only tries.
  Lock_c* lock = values_.ParameterLockOfOwner(target.owner, instrument);
  if (lock != nullptr) {
    // The audio side only tries the lock and reports failure so the caller can defer; other
    // threads wait for the lock.
    if (OnAudioSideOf(owner_)) {
      if (!lock->TryEnter()) return false;
    } else {
      lock->Enter();
    }
  }
  if (const Parameter_c* parameter = target.owner->GetParameter(target.instrument, target.number)) {
    // The parameter's integer span max - min, held to 1..512; it is computed in 64 bits so a wide
    // span cannot overflow.
    const auto range = static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(parameter->GetMax()) - parameter->GetMin(), 1, kMaxStepRange));
    const double a = std::clamp(static_cast<double>(acceleration), 0.0, 1.0);
    // Blends one unit with 5 % by acceleration: for range 127, acceleration 0 gives about 0.00787,
    // 1 gives 0.05 and 0.5 about 0.029.
    auto step = static_cast<float>((1.0 - a) * (1.0 / range) * kUnitMargin + a * kFastStep);
    // The step is never below one unit and never above the whole range.
    step = std::min(std::max(step, static_cast<float>(kUnitMargin / range)), 1.0f);
    // A larger step from the map wins.
    step = std::max(step, std::fabs(map_.GetParameterStep(mapIndex, direction)));
    const float t = std::clamp(values_.GetParameterValue(mapIndex) + static_cast<float>(direction) * step, 0.0f, 1.0f);
    // The new fraction is scaled into the slot's parameter range, then set together with its
    // mirrors.
    values_.SetParameterWithMirrors(mapIndex, target.owner, instrument, target.number, table->ScaleToParameterRange(slot, t));
  }
  // An entered lock is left here; a failed try has already returned without entering.
  if (lock != nullptr) lock->Leave();
  return true;
}

int32_t ControllerRouting::HandleSystemMessage(uint8_t status) {
  // System Reset stops all notes and is consumed as 0; any other status is returned unchanged.
  if (status == kSystemReset) {
    hooks_.ResetAllNotes();
    return 0;
  }
  return status;
}
