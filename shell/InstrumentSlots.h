#pragma once
// InstrumentSlots: the shell's instrument table as the note path and the
// instrument link read it. An index is held to the table (negative gives the
// first, past the end the last), the rule every instrument-indexed call of
// the shell follows; before open (no table) or without instruments there is
// no instrument.
//
// Threads: read on any thread; the table it views is made by open and freed
// by close, each while no block runs. Lifetime: a part of the Synth (SynthParts), a view
// of its table (it owns nothing).

#include <cstddef>
#include <cstdint>
#include <memory>

class Instrument_c;

class InstrumentSlots {
 public:
  InstrumentSlots(const std::unique_ptr<Instrument_c*[]>& table, int32_t count) : table_(table), count_(count) {}
  InstrumentSlots(const InstrumentSlots&) = delete;
  InstrumentSlots& operator=(const InstrumentSlots&) = delete;

  int32_t Count() const { return count_; }
  int32_t Clamp(int32_t instrument) const {
    const int32_t last = count_ - 1;
    if (instrument > last) instrument = last;
    return instrument < 0 ? 0 : instrument;
  }
  // Clamped; null before open or for an unset slot.
  Instrument_c* Get(int32_t instrument) const {
    if (!table_ || count_ <= 0) return nullptr;
    return table_[static_cast<size_t>(Clamp(instrument))];
  }
  // The product's open places its instruments in the table open made.
  void Set(int32_t instrument, Instrument_c* part) { table_[static_cast<size_t>(instrument)] = part; }

 private:
  const std::unique_ptr<Instrument_c*[]>& table_;
  const int32_t count_;
};
