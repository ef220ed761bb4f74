// The Synth's part of a block, inside the block core (BlockRunner): the
// host's transport, the audio queue, the pending MIDI of the piece and the
// instruments. Nothing here allocates or blocks; the queue drain copies
// fixed records.
#include "platform/os/Clock.h"
#include "shell/Instrument.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

void Synth::ProcessBlock(int32_t frames) {
  PollHostTransport();
  parts_->queues_.Audio().Drain([this](const HoldData_c& record) { ProcessAudioCommand(record); });
  parts_->blocks_.RoutePendingMidi(frames);
  RenderInstruments(frames);
  parts_->life_.AddProcessed(frames);
  // A host that stopped its idle calls gets the timer back.
  parts_->idle_.KeepAlive(OsLib_c::GetTimeMs());
}

VstTimeInfo* Synth::FetchTimeInfo(int32_t filter) {
  parts_->transport_.KeepTimeInfo(getTimeInfo(filter));
  return parts_->transport_.TimeInfo();
}

void Synth::RenderInstruments(int32_t frames) {
  if (parts_->instrumentTable_) {
    for (int32_t i = 0; i < parts_->config_.instruments; ++i) {
      if (Instrument_c* instrument = parts_->instrumentTable_[static_cast<size_t>(i)]) instrument->Process(frames);
    }
  }
  for (int32_t i = 0; i < parts_->config_.effectParts; ++i) {
    Instrument_c* part = Parts().GetEffectPart(i);
    if (part == nullptr) break;
    part->Process(frames);
  }
}

void Synth::processReplacing(float** in, float** out, VstInt32 frames) {
  parts_->blocks_.Replacing(in, out, frames);
}

void Synth::process(float** in, float** out, VstInt32 frames) {
  parts_->blocks_.Accumulating(in, out, frames);
}

VstInt32 Synth::processEvents(VstEvents* events) {
  return parts_->blocks_.Intake(events);
}
