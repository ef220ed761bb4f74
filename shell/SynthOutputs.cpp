// The Synth's side of AudioPortHooks_i and what the host learns of the
// ports: the output count in the effect record and the redraws after a
// probe. The ports' own work is in AudioPorts.cpp.
#include "shell/QueueCommand.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

void Synth::AnnounceOutputCount() {
  if (audioMaster == nullptr) return;
  // The host, which may read the effect record's counts on its own threads,
  // learns a count found on the audio side (the probe) from the idle side.
  if (OnAudioSide()) {
    parts_->post_.PostIdleCommand(IdleQueueCommand::kOutputCount, 0, 0, nullptr, nullptr, CmdBuffer_c::kNoDuplicates);
    return;
  }
  PublishOutputCount();
}

void Synth::PublishOutputCount() {
  if (audioMaster == nullptr) return;
  setNumOutputs(parts_->ports_.Layout().Count());
  setNumInputs(parts_->ports_.Layout().Inputs());
}

void Synth::RedrawAfterProbe() {
  RefreshEditor();
  RequestDisplayUpdate();
}

void Synth::RequestDisplayUpdate() {
  // Hosts asking for program names before the start-up content is in would
  // only get placeholders.
  if (!parts_->life_.IsStartupLoaded()) return;
  // The host redraws and asks for names under its own locks: never from the
  // audio side (the output probe, a reaction to automation).
  if (OnAudioSide()) {
    parts_->post_.PostIdleCommand(IdleQueueCommand::kDisplayUpdate, 0, 0, nullptr, nullptr, CmdBuffer_c::kNoDuplicates);
    return;
  }
  updateDisplay();
}

bool Synth::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
  return parts_->ports_.GetPinProperties(index, properties);
}

void Synth::ProbeConnectedOutputs() {
  parts_->ports_.ProbeConnectedOutputs();
}
