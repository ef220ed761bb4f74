// What the engine tells the editor and what the editor tells the engine about
// parameters: redraw notices with their link lists, the full refresh, the
// clicked parameter that controller learning takes, the touched parameter
// with its text readouts, the navigation keys, the wheel request and the
// note-frequency lookup. The editor queues notices from any thread and
// redraws on its own idle; nothing here locks.
#include <cmath>
#include <cstdio>

#include "framework/Part.h"
#include "platform/vst/AEffEditor.h"
#include "shell/Synth.h"

namespace {

constexpr int32_t kTextBytes = Synth::kParameterTextChars + 1;
// The vendor-specific request of a wheel turn: index 'stCA', value 'Whee'.
constexpr VstInt32 kWheelIndex = VstFourCC("stCA");
constexpr VstIntPtr kWheelValue = VstFourCC("Whee");
// Navigation keys (VST virtual key codes) and the editor commands they give.
constexpr int32_t kKeyLeft = 11;
constexpr int32_t kKeyRight = 13;
constexpr int32_t kEditorCommandNextProgram = 15;
constexpr int32_t kEditorCommandPreviousProgram = 16;

}  // namespace

void Synth::UpdateEditorParameter(int32_t mapIndex, bool flag) { notices_.Parameter(mapIndex, flag); }

void Synth::UpdateEditorParametersOf(Part_c* owner, int32_t number, int32_t instrument, bool flag) {
  notices_.ParametersOf(owner, number, instrument, instrument == GetEditInstrument(), flag);
}

void Synth::RefreshEditor() { notices_.FullRefresh(); }

void Synth::UpdateSequencerDisplay() { notices_.StepDisplay(); }

void Synth::ParameterClicked(int32_t mapIndex) {
  const EPAS_c* entry = parameterMap_.GetEntry(mapIndex);
  if (entry == nullptr) return;
  const int32_t instrument = entry->GetInstrument() == -1 ? GetEditInstrument() : entry->GetInstrument();
  ControllerAssignments_i* table = controllers_.Assignments();
  if (table == nullptr || !table->IsLearning()) return;
  if (parameterMap_.IsLearnExcluded(mapIndex)) return;
  table->SetLearnTarget(instrument, mapIndex);
}

void Synth::ParameterTouched(int32_t hostIndex) {
  if (hostIndex < 0 || readouts_.Count() == 0) return;
  const ParameterMap::Target target = parameterMap_.Lookup(hostIndex % config_.stride);
  if (target.number < 0) return;
  for (int32_t r = 0; r < readouts_.Count(); ++r) {
    const ParameterReadouts::Readout& readout = *readouts_.Get(r);
    if (target.instrument >= readout.firstInstrument && target.instrument < readout.endInstrument) {
      UpdateParameterReadout(r, hostIndex);
    }
  }
}

void Synth::AddParameterReadout(int32_t displayIndex, int32_t firstInstrument, int32_t endInstrument, int32_t mode,
                                int32_t format) {
  readouts_.Add(ParameterReadouts::Readout{displayIndex, firstInstrument, endInstrument, mode, format});
}

void Synth::UpdateParameterReadout(int32_t readout, int32_t hostIndex) {
  const ParameterReadouts::Readout* r = readouts_.Get(readout);
  if (r == nullptr) return;
  const int32_t display = r->displayIndex;
  if (display < 0 || hostIndex == display) return;
  if (r->mode > 0) {
    WriteReadoutRange(readout, hostIndex, display);
  } else {
    WriteReadoutText(readout, hostIndex, display);
  }
}

void Synth::WriteReadoutText(int32_t readout, int32_t hostIndex, int32_t displayIndex) {
  const ParameterReadouts::Readout* r = readouts_.Get(readout);
  if (r == nullptr || r->mode > 0 || hostIndex < 0) return;
  char name[kTextBytes] = {};
  getParameterName(hostIndex, name);
  const ParameterMap::Target target = parameterMap_.LookupForReadout(hostIndex % config_.stride);
  if (!target.readout || target.owner == nullptr || target.number < 0) return;
  char value[kTextBytes] = {};
  char unit[kTextBytes] = {};
  target.owner->GetDisplay(target.instrument, target.number, value, kTextBytes);
  target.owner->GetUnit(target.instrument, target.number, unit, kTextBytes);
  char text[kHostTextSize];
  ParameterReadouts::Format(text, sizeof text, r->format, name, value, unit);
  synGloIns_.SetText(target.instrument, SynGloIns_c::kGlobalDisplay, text);
  UpdateEditorParameter(displayIndex, InHostCall());
}

void Synth::WriteReadoutRange(int32_t readout, int32_t hostIndex, int32_t displayIndex) {
  const ParameterReadouts::Readout* r = readouts_.Get(readout);
  if (r == nullptr || r->mode < 1 || hostIndex < 0) return;
  char name[kTextBytes] = {};
  getParameterName(hostIndex, name);
  const ParameterMap::Target target = parameterMap_.LookupForReadout(hostIndex % config_.stride);
  if (!target.readout || target.owner == nullptr || target.number < 0) return;
  for (int32_t k = r->firstInstrument; k < r->endInstrument; ++k) {
    char value[kTextBytes] = {};
    char unit[kTextBytes] = {};
    target.owner->GetDisplay(k, target.number, value, kTextBytes);
    target.owner->GetUnit(k, target.number, unit, kTextBytes);
    char text[kHostTextSize];
    ParameterReadouts::Format(text, sizeof text, r->format, name, value, unit);
    synGloIns_.SetText(k, SynGloIns_c::kGlobalDisplay, text);
    RefreshEditor();
  }
  UpdateEditorParameter(displayIndex, InHostCall());
}

bool Synth::HandleNavigationKey(int32_t key) {
  if (key == kKeyLeft) {
    HandleEditorCommand(kEditorCommandPreviousProgram, 0, 0, nullptr);
    return true;
  }
  if (key == kKeyRight) {
    HandleEditorCommand(kEditorCommandNextProgram, 0, 0, nullptr);
    return true;
  }
  return false;
}

VstIntPtr Synth::vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float floatArg) {
  return HandleWheel(lArg, lArg2, ptrArg, floatArg);
}

VstIntPtr Synth::HandleWheel(VstInt32 index, VstIntPtr value, void* ptr, float distance) {
  HostCallScope call(*this);
  AEffEditor* view = getEditor();
  if (view == nullptr || index != kWheelIndex || value != kWheelValue) return 0;
  return view->onWheel(distance) ? 1 : 0;
}

float Synth::InterpolateNoteFrequency(float note) {
  const float* table = noteFreqTable_.GetFrequencyTable();
  if (table == nullptr || !std::isfinite(note)) return 0.0f;
  // Notes past 127 extend the last segment.
  const float whole = std::trunc(note);
  const int32_t i = whole < 0.0f ? 0 : (whole > 126.0f ? 126 : static_cast<int32_t>(whole));
  return table[i] + (table[i + 1] - table[i]) * (note - static_cast<float>(i));
}
