// What the engine tells the editor: redraw notices (EditorNotices does the
// work) and the full refresh, and the editor's wheel request; the clicked
// parameter and the navigation keys are ShellSideEffects', the touched
// parameter's readouts ParameterReadouts'. The editor queues notices from
// any thread and redraws on its own idle; nothing here locks.
#include "framework/Note.h"
#include "framework/Part.h"
#include "platform/vst/AEffEditor.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

namespace {

// A readout's name buffer holds what the host is given.
static_assert(ParameterReadouts::kNameBytes == Synth::kParameterTextChars + 1);
// The vendor-specific request of a wheel turn: index 'stCA', value 'Whee'.
constexpr VstInt32 kWheelIndex = VstFourCC("stCA");
constexpr VstIntPtr kWheelValue = VstFourCC("Whee");

}  // namespace

void Synth::UpdateEditorParametersOf(Part_c* owner, int32_t number, int32_t instrument, bool flag) {
  parts_->notices_.ParametersOf(owner, number, instrument, instrument == parts_->sideEffects_.GetEditInstrument(),
                                flag);
}

void Synth::RefreshEditor() {
  parts_->notices_.FullRefresh();
}

VstIntPtr Synth::vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float floatArg) {
  return HandleWheel(lArg, lArg2, ptrArg, floatArg);
}

VstIntPtr Synth::HandleWheel(VstInt32 index, VstIntPtr value, void* /*ptr*/, float distance) {
  HostCallScope call(*this);
  AEffEditor* view = getEditor();
  if (view == nullptr || index != kWheelIndex || value != kWheelValue) return 0;
  return view->onWheel(distance) ? 1 : 0;
}

int32_t Synth::InstrumentForNote(const NoteC_c& note) {
  return note.channel;
}
