// Host MIDI intake. processEvents only hands the host's MIDI events to the
// pending list, without a lock; the block that follows knows its length, so
// it clamps every frame offset into itself and hands the events of each piece
// to the instruments (MidiRouter) at frames relative to that piece.
#include "platform/os/AudioThreadMark.h"
#include "shell/Instrument.h"
#include "shell/Synth.h"

VstInt32 Synth::processEvents(VstEvents* events) {
  platform::AudioThreadScope audioThread;
  // Same gate as the block: events arriving during resume or a rate change
  // are dropped.
  if (EnterAudio() && events != nullptr && events->numEvents > 0 && midi_.InputOn()) TakeEvents(events);
  LeaveAudio();
  return 1;
}

void Synth::TakeEvents(VstEvents* events) {
  for (VstInt32 i = 0; i < events->numEvents; ++i) {
    const VstEvent* event = events->events[i];
    // A host may leave holes in its list; other event types are not ours.
    if (event == nullptr || event->type != kVstMidiType) continue;
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
    uint8_t bytes[4];
    for (int b = 0; b < 4; ++b) bytes[b] = static_cast<uint8_t>(midi->midiData[b]);
    // Negative offsets play at the start of the next block; the block clamps the top.
    if (!pendingMidi_.Add(midi->deltaFrames, bytes)) break;
  }
}

void Synth::RoutePendingMidi(int32_t frames) {
  pendingMidi_.RoutePiece(pieceStart_, frames, hostBlockFrames_,
                          [this](int32_t frame, const uint8_t* midi) { midi_.RouteMidiEvent(frame, midi); });
}

void Synth::ClearPendingMidi() {
  pendingMidi_.Clear();
}

int32_t Synth::ClampInstrument(int32_t instrument) const {
  const int32_t last = config_.instruments - 1;
  if (instrument > last) instrument = last;
  return instrument < 0 ? 0 : instrument;
}

Instrument_c* Synth::GetInstrument(int32_t instrument) const {
  if (!instrumentTable_ || config_.instruments <= 0) return nullptr;
  return instrumentTable_[static_cast<size_t>(ClampInstrument(instrument))];
}

Instrument_c* Synth::GetEffectPart(int32_t index) const {
  if (!effectPartTable_ || index < 0 || index >= config_.effectParts) return nullptr;
  return effectPartTable_[static_cast<size_t>(index)];
}

ShellVoice_c* Synth::GetVoice(int32_t voice) const {
  return voiceTable_.Get(voice);
}
