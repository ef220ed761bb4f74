// The Synth's side of the ports: the host's pin query, the counts the host
// is told, the probe hook and the display update the host is asked for;
// and the MIDI the host is sent.
// The ports' own work is in AudioPorts.cpp.
#include "shell/QueueCommand.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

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

void Synth::SendEventsToHost(VstEvents* events) {
  sendVstEventsToHost(events);
}

bool Synth::IsPortConnected(int32_t index) {
  return isOutputConnected(index);
}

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
