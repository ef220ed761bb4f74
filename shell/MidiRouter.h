#pragma once
// MidiRouter: which instrument hears which host event, and how loudly a note
// plays in its key and velocity zone. System messages (status 0xF0..0xFF) go
// to instrument 0 only; every other message to each instrument whose channel
// filter ("InsChIdx": a channel, or 16 for all) accepts it, in index order.
// The zone gains are ZoneFades' functions of the per-instrument settings.
// The MIDI-input flag lets a product stop host MIDI while it loads a preset.
// An instrument asks its zone test itself (InstrumentZones_i).
//
// Threads: routing and the zone queries run on the audio thread (inside the
// block, or in a host call there) and allocate nothing; the input flag is an
// atomic written from any thread.
//
// Lifetime: a part of the Synth (SynthParts); it keeps references to the Synth's
// per-instrument settings and its instrument table (allocated by open, empty
// before: nothing is routed then).

#include <atomic>
#include <cstdint>
#include <memory>

#include "shell/InstrumentShell.h"

class Instrument_c;
class NoteC_c;
class SynGloIns_c;

class MidiRouter final : public InstrumentZones_i {
 public:
  MidiRouter(SynGloIns_c& settings, int32_t instruments, const std::unique_ptr<Instrument_c*[]>& table)
      : settings_(settings), instruments_(instruments), table_(table) {}
  MidiRouter(const MidiRouter&) = delete;
  MidiRouter& operator=(const MidiRouter&) = delete;

  // Hands one host event (its four bytes at a frame of the current piece) to
  // the instruments that hear it.
  void RouteMidiEvent(int32_t frame, const uint8_t midi[4]);
  // An event the input turns away (SetInput): the instruments that would
  // have heard it keep what of it must outlast the load (LoadCarryOver).
  void TurnAwayMidiEvent(const uint8_t midi[4]);
  // Instrument index held to the table (negative gives 0), channel to 0..15.
  bool AcceptsMidiChannel(int32_t channel, int32_t instrument) const;
  // The channel filter, then the key and velocity zones.
  bool IsNoteForInstrument(int32_t instrument, const NoteC_c& note) const override;

  // Cleared by the product while it loads a preset file: host MIDI is
  // dropped, all but what TurnAwayMidiEvent keeps.
  void SetInput(bool on) { input_.store(on); }
  bool InputOn() const { return input_.load(); }

  // Zones and layer gain (ZoneFades), named as the instrument's notes use them.
  float GetLayerGain(int32_t instrument, const NoteC_c& note) const;
  float ComputeZoneFade(int32_t instrument, const NoteC_c& note, int32_t keyLow, int32_t keyHigh, int32_t velocityLow,
                        int32_t velocityHigh) const;
  int32_t GetKeyFadeLow(int32_t instrument, int32_t bound) const;
  int32_t GetKeyFadeHigh(int32_t instrument, int32_t bound) const;
  int32_t GetVelocityFadeLow(int32_t instrument, int32_t bound) const;
  int32_t GetVelocityFadeHigh(int32_t instrument, int32_t bound) const;

 private:
  int32_t Clamp(int32_t instrument) const;
  // Each instrument that hears the event, in index order.
  template <class Hand>
  void ForEachListener(const uint8_t midi[4], Hand hand);

  SynGloIns_c& settings_;
  const int32_t instruments_;
  const std::unique_ptr<Instrument_c*[]>& table_;
  std::atomic<bool> input_{true};
};
