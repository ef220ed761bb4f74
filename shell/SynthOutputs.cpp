// The Synth's side of the ports: the host's pin query, the probe hook and
// the display update the host is asked for. The ports' own work is in
// AudioPorts.cpp; what they ask of the plug-in, SynthHookRelay answers.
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
