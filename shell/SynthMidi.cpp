// Host MIDI intake and routing. processEvents only hands the host's MIDI
// events to the pending list, without a lock; the block that follows knows
// its length, so it clamps every frame offset into itself and hands the
// events of each piece to the instruments at frames relative to that piece.
// Routing: system messages to instrument 0, everything else by each
// instrument's channel filter.
#include "platform/os/AudioThreadMark.h"
#include "shell/Instrument.h"
#include "shell/Synth.h"

namespace {

int32_t Clamp(int32_t v, int32_t low, int32_t high) {
  return v < low ? low : (v > high ? high : v);
}

}  // namespace

VstInt32 Synth::processEvents(VstEvents* events) {
  platform::AudioThreadScope audioThread;
  // Same gate as the block: events arriving during resume or a rate change
  // are dropped.
  if (EnterAudio() && events != nullptr && events->numEvents > 0 && midiInput_.load()) TakeEvents(events);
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
                          [this](int32_t frame, const uint8_t* midi) { RouteMidiEvent(frame, midi); });
}

void Synth::ClearPendingMidi() {
  pendingMidi_.Clear();
}

void Synth::RouteMidiEvent(int32_t frame, const uint8_t midi[4]) {
  if (!instrumentTable_) return;
  const int32_t count = config_.instruments;
  if (midi[0] >= 0xF0) {
    if (Instrument_c* first = count > 0 ? instrumentTable_[0] : nullptr) first->QueueMidiEvent(frame, midi);
    return;
  }
  const int32_t channel = midi[0] & 0x0F;
  for (int32_t i = 0; i < count; ++i) {
    Instrument_c* instrument = instrumentTable_[static_cast<size_t>(i)];
    if (instrument != nullptr && AcceptsMidiChannel(channel, i)) instrument->QueueMidiEvent(frame, midi);
  }
}

int32_t Synth::ClampInstrument(int32_t instrument) const {
  const int32_t last = config_.instruments - 1;
  if (instrument > last) instrument = last;
  return instrument < 0 ? 0 : instrument;
}

bool Synth::AcceptsMidiChannel(int32_t channel, int32_t instrument) {
  if (config_.instruments <= 0) return false;
  const int32_t i = ClampInstrument(instrument);
  const int32_t filter = synGloIns_.GetInt(i, SynGloIns_c::kInsChIdx);
  return filter == 16 || filter == Clamp(channel, 0, 15);
}

bool Synth::IsNoteForInstrument(int32_t instrument, const NoteC_c& note) {
  if (config_.instruments <= 0) return false;
  const int32_t i = ClampInstrument(instrument);
  if (!AcceptsMidiChannel(note.channel, i)) return false;
  return synGloIns_.GetInt(i, SynGloIns_c::kNoteLo) <= note.key &&
         note.key <= synGloIns_.GetInt(i, SynGloIns_c::kNoteHi) &&
         synGloIns_.GetInt(i, SynGloIns_c::kVeloLo) <= note.velocity &&
         note.velocity <= synGloIns_.GetInt(i, SynGloIns_c::kVeloHi);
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
