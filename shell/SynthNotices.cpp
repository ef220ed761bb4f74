// What the engine tells the editor and what the editor tells the engine about
// parameters: redraw notices (EditorNotices does the work), the full
// refresh, the clicked parameter that controller learning takes, the
// navigation keys and the wheel request; the touched parameter's readouts
// are ParameterReadouts'. The editor queues notices from any thread and
// redraws on its own idle; nothing here locks.
#include "framework/Part.h"
#include "platform/vst/AEffEditor.h"
#include "shell/Synth.h"

namespace {

// A readout's name buffer holds what the host is given.
static_assert(ParameterReadouts::kNameBytes == Synth::kParameterTextChars + 1);
// The vendor-specific request of a wheel turn: index 'stCA', value 'Whee'.
constexpr VstInt32 kWheelIndex = VstFourCC("stCA");
constexpr VstIntPtr kWheelValue = VstFourCC("Whee");
// Navigation keys (VST virtual key codes) and the editor commands they give.
constexpr int32_t kKeyLeft = 11;
constexpr int32_t kKeyRight = 13;
constexpr int32_t kEditorCommandNextProgram = 15;
constexpr int32_t kEditorCommandPreviousProgram = 16;

}  // namespace

void Synth::UpdateEditorParametersOf(Part_c* owner, int32_t number, int32_t instrument, bool flag) {
  notices_.ParametersOf(owner, number, instrument, instrument == GetEditInstrument(), flag);
}

void Synth::RefreshEditor() { notices_.FullRefresh(); }

void Synth::ParameterClicked(int32_t mapIndex) {
  const EPAS_c* entry = parameterMap_.GetEntry(mapIndex);
  if (entry == nullptr) return;
  const int32_t instrument = entry->GetInstrument() == -1 ? GetEditInstrument() : entry->GetInstrument();
  ControllerAssignments_i* table = controllers_.Assignments();
  if (table == nullptr || !table->IsLearning()) return;
  if (parameterMap_.IsLearnExcluded(mapIndex)) return;
  table->SetLearnTarget(instrument, mapIndex);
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
