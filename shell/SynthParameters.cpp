// Host and editor parameter calls on the parameter map: the VST 2.4
// parameter operations, the editor's change path (setParameterAutomated),
// stepping and setting from text.
//
// Host indices are outside input: an index whose remainder by the stride is
// negative or beyond the map reads 0 or "reserved" and sets nothing. Every
// text handed to the host holds at most kParameterTextChars characters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/Part.h"
#include "shell/ParameterLocks.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

namespace {

constexpr int32_t kParameterTextBytes = Synth::kParameterTextChars + 1;

void WriteHostText(char* out, const char* text) {
  std::snprintf(out, kParameterTextBytes, "%s", text != nullptr ? text : "");
}

}  // namespace

void Synth::setParameter(VstInt32 index, float value) {
  if (index < 0 || index % parts_->config_.stride >= parts_->config_.hostParameters) return;
  // These hosts send stale values while they load; the first block ends that.
  if (parts_->host_.SendsStaleValuesBeforeFirstBlock() && parts_->life_.ProcessedSamples() == 0)
    return;
  // Out-of-range values are clamped by the parameter; a value that is no
  // number at all would land on the minimum, so it changes nothing.
  if (std::isnan(value)) return;
  // Automation played on the audio thread between blocks is audio-thread
  // work as much as a controller inside the block (AudioThreadRecord.h).
  if (parts_->audioThread_.IsCurrent()) {
    AudioSideScope audioSide(*this);
    parts_->valueCore_.SetParameterValue(index, value);
    return;
  }
  parts_->valueCore_.SetParameterValue(index, value);
}

// Reads what setParameter writes: the same lookup (the group's parameter
// included) and the same set (the instrument of the host index for an
// edit-instrument entry), so a host reads back the value it automated.
float Synth::getParameter(VstInt32 index) {
  if (!parts_->life_.IsOpened() || index < 0) return 0.0f;
  HostCallScope call(*this);
  const int32_t m = index % parts_->config_.stride;
  const EPAS_c* entry = parts_->parameterMap_.GetEntry(m);
  const ParameterMap::Target target = parts_->parameterMap_.Lookup(m);
  if (entry == nullptr || target.owner == nullptr) return 0.0f;
  const int32_t set =
      entry->GetInstrument() == -1 ? parts_->instruments_.Clamp(index / parts_->config_.stride) : target.instrument;
  return target.owner->GetNormalised(set, target.number);
}

void Synth::getParameterName(VstInt32 index, char* text) {
  if (text == nullptr) return;
  if (!parts_->life_.IsOpened()) open();
  if (!parts_->life_.IsOpened()) {
    WriteHostText(text, "uninitialized");
    return;
  }
  if (!parts_->parameterMap_.IsAllocated()) return;
  const int32_t i = index % parts_->config_.stride;
  if (i >= 0 && i < parts_->config_.hostParameters) {
    const EPAS_c* entry = parts_->parameterMap_.GetEntry(i);
    WriteHostText(text, entry != nullptr ? entry->GetName() : "");
  } else {
    WriteHostText(text, i >= 0 && i < parts_->config_.parameterTotal ? "hidden" : "reserved");
  }
}

void Synth::getParameterLabel(VstInt32 index, char* label) {
  if (label == nullptr) return;
  if (!parts_->life_.IsOpened()) open();
  if (!parts_->life_.IsOpened()) {
    WriteHostText(label, "---");
    return;
  }
  const ParameterMap::Target target = parts_->parameterMap_.Lookup(index % parts_->config_.stride);
  if (target.owner == nullptr) {
    WriteHostText(label, "-");
    return;
  }
  label[0] = 0;
  target.owner->GetUnit(target.instrument, target.number, label, kParameterTextBytes);
}

void Synth::getParameterDisplay(VstInt32 index, char* text) {
  GetParameterDisplayText(index, text, kParameterTextBytes);
}

void Synth::GetParameterDisplayText(int32_t hostIndex, char* text, int32_t length) {
  if (text == nullptr || length <= 0) return;
  if (!parts_->life_.IsOpened()) open();
  if (!parts_->life_.IsOpened()) {
    std::snprintf(text, static_cast<size_t>(length), "%s", "---");
    return;
  }
  parts_->valueCore_.GetParameterDisplayText(hostIndex, text, length);
}

bool Synth::beginEdit(VstInt32 index) {
  if (index < 0 || index % parts_->config_.stride >= parts_->config_.hostParameters) return false;
  return AudioEffectX::beginEdit(index);
}

bool Synth::endEdit(VstInt32 index) {
  if (index < 0 || index % parts_->config_.stride >= parts_->config_.hostParameters) return false;
  return AudioEffectX::endEdit(index);
}

void Synth::setParameterAutomated(VstInt32 index, float value) {
  const int32_t a = index;
  const EPAS_c* entry = parts_->parameterMap_.GetEntry(a);
  if (entry == nullptr) return;
  const ParameterMap::Target target = parts_->parameterMap_.Lookup(a);
  const int32_t instrument = std::max(target.instrument, 0);
  const int64_t wide = a + static_cast<int64_t>(parts_->config_.stride) * instrument;
  const auto host = static_cast<VstInt32>(std::min<int64_t>(wide, INT32_MAX));
  const bool quiet = (target.owner == &parts_->synGloIns_ &&
                      (target.number == SynGloIns_c::kSolo || target.number == SynGloIns_c::kMute)) ||
                     a >= parts_->config_.hostParameters;
  if (quiet) {
    // Solo, mute and editor-only indices never reach the host's automation.
    parts_->valueCore_.SetParameterValue(host, value);
  } else if (parts_->config_.hostAutomation) {
    AudioEffect::setParameterAutomated(host, value);
  } else {
    setParameter(host, value);
  }
  parts_->sideEffects_.FollowEditInstrument(a, target.owner);
  TouchReadouts(a);
}

void Synth::TouchReadouts(int32_t mapIndex) {
  const ParameterLocks locks(*this, ParameterLocks::Hold::kValues);
  parts_->readouts_.ParameterTouched(mapIndex);
}

void Synth::StepParameter(int32_t mapIndex, int32_t direction) {
  const float x =
      parts_->valueCore_.GetParameterValue(mapIndex) + parts_->parameterMap_.GetParameterStep(mapIndex, direction);
  setParameterAutomated(mapIndex, std::clamp(x, 0.0f, 1.0f));
}

void Synth::SetParameterFromText(int32_t mapIndex, const char* text) {
  if (text == nullptr) return;
  // This host redraws its display of the parameters only when told.
  if (parts_->valueCore_.SetParameterFromText(mapIndex, text) && parts_->host_.RedrawsParametersOnlyWhenTold())
    RequestDisplayUpdate();
  parts_->sideEffects_.FollowEditInstrument(mapIndex, parts_->parameterMap_.Lookup(mapIndex).owner);
}
