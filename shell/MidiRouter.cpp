// Routing of host events to the instruments and the zone queries (see
// MidiRouter.h).
#include "shell/MidiRouter.h"

#include <algorithm>

#include "framework/Note.h"
#include "shell/Instrument.h"
#include "shell/SynGloIns.h"
#include "shell/ZoneFades.h"

// Holds an index to 0..instruments_-1. With no instruments the upper bound becomes 0, so -3 and 5
// both give 0.
int32_t MidiRouter::Clamp(int32_t instrument) const {
  return std::clamp(instrument, 0, std::max(instruments_ - 1, 0));
}

template <class Hand>
void MidiRouter::ForEachListener(const uint8_t midi[4], Hand hand) {
  // table_ refers to the Synth's pointer, which is empty until open, so events before then reach
  // no instrument.
  if (!table_) return;
  // System messages carry no channel and go to instrument 0 alone, and only if that entry is set.
  if (midi[0] >= 0xF0) {
    if (Instrument_c* first = instruments_ > 0 ? table_[0] : nullptr) hand(*first);
    return;
  }
  const int32_t channel = midi[0] & 0x0F;
  for (int32_t i = 0; i < instruments_; ++i) {
    Instrument_c* instrument = table_[static_cast<size_t>(i)];
    // Unset table entries are skipped.
    if (instrument != nullptr && AcceptsMidiChannel(channel, i)) hand(*instrument);
  }
}

void MidiRouter::RouteMidiEvent(int32_t frame, const uint8_t midi[4]) {
  // Each listener queues the event at the same frame, in index order.
  ForEachListener(midi, [&](Instrument_c& instrument) { instrument.QueueMidiEvent(frame, midi); });
}

void MidiRouter::TurnAwayMidiEvent(const uint8_t midi[4]) {
  ForEachListener(midi, [&](Instrument_c& instrument) { instrument.TurnAwayMidiEvent(midi); });
}

bool MidiRouter::AcceptsMidiChannel(int32_t channel, int32_t instrument) const {
  if (instruments_ <= 0) return false;
  // The filter is read from the settings of the clamped index, so an out-of-range instrument uses
  // instrument 0's or the last one's.
  const int32_t filter = settings_.GetInt(Clamp(instrument), SynGloIns_c::kInsChIdx);
  // A filter of 16 accepts every channel. A filter of 3 accepts 0x93 (note-on, channel 3) but not
  // 0x94.
  return filter == 16 || filter == std::clamp(channel, 0, 15);
}

bool MidiRouter::IsNoteForInstrument(int32_t instrument, const NoteC_c& note) const {
  if (instruments_ <= 0) return false;
  const int32_t i = Clamp(instrument);
  if (!AcceptsMidiChannel(note.channel, i)) return false;
  // Both zones are inclusive: with NoteLo 36 and NoteHi 60, key 60 plays and 61 does not.
  return settings_.GetInt(i, SynGloIns_c::kNoteLo) <= note.key &&
         note.key <= settings_.GetInt(i, SynGloIns_c::kNoteHi) &&
         settings_.GetInt(i, SynGloIns_c::kVeloLo) <= note.velocity &&
         note.velocity <= settings_.GetInt(i, SynGloIns_c::kVeloHi);
}

float MidiRouter::GetLayerGain(int32_t instrument, const NoteC_c& note) const {
  // The zone and layer queries hand ZoneFades the settings and instrument count held here.
  return ZoneFades::LayerGain(settings_, instruments_, instrument, note);
}

float MidiRouter::ComputeZoneFade(int32_t instrument, const NoteC_c& note, int32_t keyLow, int32_t keyHigh,
                                  int32_t velocityLow, int32_t velocityHigh) const {
  return ZoneFades::ZoneFade(settings_, instruments_, instrument, note, keyLow, keyHigh, velocityLow, velocityHigh);
}

int32_t MidiRouter::GetKeyFadeLow(int32_t instrument, int32_t bound) const {
  return ZoneFades::KeyFadeLow(settings_, instruments_, instrument, bound);
}

int32_t MidiRouter::GetKeyFadeHigh(int32_t instrument, int32_t bound) const {
  return ZoneFades::KeyFadeHigh(settings_, instruments_, instrument, bound);
}

int32_t MidiRouter::GetVelocityFadeLow(int32_t instrument, int32_t bound) const {
  return ZoneFades::VelocityFadeLow(settings_, instruments_, instrument, bound);
}

int32_t MidiRouter::GetVelocityFadeHigh(int32_t instrument, int32_t bound) const {
  return ZoneFades::VelocityFadeHigh(settings_, instruments_, instrument, bound);
}
