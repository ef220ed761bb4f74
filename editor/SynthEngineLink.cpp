#include "editor/SynthEngineLink.h"

#include "editor/SynthEditor.h"
#include "shell/Synth.h"

SynthEngineLink_c::SynthEngineLink_c(Synth& synth) : synth_(synth) {
  synth_.SetEditorLink(&relay_);
}

SynthEngineLink_c::~SynthEngineLink_c() {
  relay_.Detach();
  if (SynthEditor_c* editor = editor_.exchange(nullptr)) editor->ForgetEngine();
  if (synth_.GetEditorLink() == &relay_) synth_.SetEditorLink(nullptr);
}

AudioEffect* SynthEngineLink_c::GetEffect() {
  return &synth_;
}

bool SynthEngineLink_c::IsReady() {
  return synth_.IsReady();
}

void SynthEngineLink_c::ProcessIdleQueue() {
  synth_.ProcessIdleQueue();
}

float SynthEngineLink_c::GetParameterValue(int32_t index) {
  return synth_.getParameter(index);
}

bool SynthEngineLink_c::HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* data) {
  return synth_.HandleEditorCommand(code, a, b, data);
}

int32_t SynthEngineLink_c::InstrumentForNote(const NoteC_c& note) {
  return synth_.InstrumentForNote(note);
}

int32_t SynthEngineLink_c::GetHostId() {
  return synth_.GetHostId();
}

int32_t SynthEngineLink_c::GetEditInstrument() {
  return synth_.GetEditInstrument();
}

int32_t SynthEngineLink_c::GetFontColourSetting() {
  return synth_.GetSysGlo().GetInt(0, SysGlo_c::kFontColor);
}

int32_t SynthEngineLink_c::GetHostParameterCount() {
  return synth_.getAeffect()->numParams;
}

// Host parameters go the host's way (it is told, then the Synth sets them).
void SynthEngineLink_c::SetParameterAutomated(int32_t index, float value) {
  if (index >= 0 && index < GetHostParameterCount()) synth_.setParameterAutomated(index, value);
}

int32_t SynthEngineLink_c::GetInstrumentCount() {
  return synth_.GetInstrumentCount();
}

void SynthEngineLink_c::AttachEditor(SynthEditor_c* editor) {
  editor_.store(editor);
  relay_.Attach(editor);
}

void SynthEngineLink_c::DetachEditor(SynthEditor_c* editor) {
  SynthEditor_c* expected = editor;
  if (!editor_.compare_exchange_strong(expected, nullptr)) return;
  relay_.Detach();
}
