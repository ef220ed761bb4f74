// The Synth's side of the program work: the idle commands of programs and
// banks, handed to PresetFiles, the VST program and chunk calls, and the
// settling after a bank landed.
#include "shell/QueueCommand.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

void Synth::HandleProgramRecord(const HoldData_c& record) {
  switch (record.code) {
    case IdleQueueCommand::kChangeProgram:
      parts_->presets_.ChangeProgram(record.b);
      break;
    case IdleQueueCommand::kInstrumentProgram:
    case IdleQueueCommand::kMidiProgram:
      parts_->presets_.SelectInstrumentProgram(record.a, record.b);
      break;
    case IdleQueueCommand::kSelectBank:
    case IdleQueueCommand::kMidiBank:
      parts_->presets_.SelectBank(record.a, record.b);
      break;
    default:
      // A synth-wide preset list ('E', 'F') is never made here.
      break;
  }
}

VstInt32 Synth::getChunk(void** data, bool isPreset) {
  return parts_->programs_.GetChunk(data, isPreset);
}

VstInt32 Synth::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
  return parts_->programs_.SetChunk(data, byteSize, isPreset);
}

void Synth::SavePresetFile(int32_t instrument, const char* path) {
  parts_->presets_.SavePresetFile(instrument, path);
}

int32_t Synth::LoadPresetFile(int32_t instrument, const char* path) {
  return parts_->presets_.LoadPresetFile(instrument, path);
}

void Synth::StepInstrumentProgram(int32_t instrument, bool up) {
  parts_->presets_.StepInstrumentProgram(instrument, up);
}

void Synth::setProgram(VstInt32 program) {
  parts_->presets_.SetProgram(program);
}

void Synth::getProgramName(char* name) {
  parts_->presets_.GetProgramName(name);
}

bool Synth::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
  return parts_->presets_.GetProgramNameIndexed(index, text);
}

void Synth::setProgramName(char* name) {
  parts_->presets_.SetProgramName(name);
}

void Synth::AutomateHostValue(int32_t hostIndex, float value) {
  AudioEffectX::setParameterAutomated(hostIndex, value);
}

int32_t Synth::GetProgramChunk(int32_t slot, void** data) {
  return parts_->programs_.GetProgramChunk(slot, data);
}

void Synth::ActivateInstrumentProgram(int32_t instrument) {
  parts_->programs_.ActivateInstrumentProgram(instrument);
}

void Synth::SettleAfterBank() {
  // No block runs while the edit instrument and the counts that the block
  // reads are rebuilt.
  const bool settle = !parts_->life_.IsResumeRunning();
  if (settle) parts_->life_.SetResumeRunning(true);
  // The bank's load holds every instrument: what it turns away while the
  // gate is shut here is what it turns away before and after.
  parts_->gate_.SetTurningAway(true);
  {
    GateScope gate(*this);
    ShellSideEffects& sideEffects = parts_->sideEffects_;
    sideEffects.SelectEditInstrument(parts_->synGlo_.GetInt(0, SynGlo_c::kEditIns));
    SetHostProgram(parts_->synGloIns_.GetInt(sideEffects.GetEditInstrument(), SynGloIns_c::kProgram));
    int32_t soloed = 0;
    for (int32_t i = 0; i < parts_->config_.instruments; ++i) soloed += parts_->synGloIns_.GetInt(i, SynGloIns_c::kSolo);
    parts_->soloMute_.SetSoloedCount(false, soloed);
  }
  parts_->gate_.SetTurningAway(false);
  if (settle) parts_->life_.SetResumeRunning(false);
}
