// The Synth's part of a block, inside the block core (BlockRunner): the
// host's transport, the audio queue, the pending MIDI of the piece and the
// instruments. Nothing here allocates or blocks; the queue drain copies
// fixed records.
#include "platform/os/Clock.h"
#include "shell/Instrument.h"
#include "shell/Synth.h"

void Synth::ProcessBlock(int32_t frames) {
  PollHostTransport();
  queues_.Audio().Drain([this](const HoldData_c& record) { ProcessAudioCommand(record); });
  blocks_.RoutePendingMidi(frames);
  RenderInstruments(frames);
  life_.AddProcessed(frames);
  // A host that stopped its idle calls gets the timer back.
  idle_.KeepAlive(OsLib_c::GetTimeMs());
}

VstTimeInfo* Synth::FetchTimeInfo(int32_t filter) {
  transport_.KeepTimeInfo(getTimeInfo(filter));
  return transport_.TimeInfo();
}

void Synth::RenderInstruments(int32_t frames) {
  if (instrumentTable_) {
    for (int32_t i = 0; i < config_.instruments; ++i) {
      if (Instrument_c* instrument = instrumentTable_[static_cast<size_t>(i)]) instrument->Process(frames);
    }
  }
  for (int32_t i = 0; i < config_.effectParts; ++i) {
    Instrument_c* part = GetEffectPart(i);
    if (part == nullptr) break;
    part->Process(frames);
  }
}
