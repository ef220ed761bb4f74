#pragma once
// EffectPartSlots: the shell's effect-part table as the loads and the
// program side read it. Unlike an instrument index, an effect-part index is
// not held to the table: one outside it, like any before open (no table),
// names no part.
//
// Threads: read on any thread; the table it views is made by open and freed
// by close, each while no block runs. Lifetime: a part of the Synth
// (SynthParts), a view of its table (it owns nothing).

#include <cstddef>
#include <cstdint>
#include <memory>

class Instrument_c;

class EffectPartSlots {
 public:
  EffectPartSlots(const std::unique_ptr<Instrument_c*[]>& table, int32_t count) : table_(table), count_(count) {}
  EffectPartSlots(const EffectPartSlots&) = delete;
  EffectPartSlots& operator=(const EffectPartSlots&) = delete;

  int32_t Count() const { return count_; }
  // Null outside the table, before open or for an unset slot.
  Instrument_c* Get(int32_t index) const {
    if (!table_ || index < 0 || index >= count_) return nullptr;
    return table_[static_cast<size_t>(index)];
  }

 private:
  const std::unique_ptr<Instrument_c*[]>& table_;
  const int32_t count_;
};
