#pragma once
// DravoSwitches: the effect section's switches (six slots, three effect-bus
// 5.1 panners, two filter paths and their 5.1 panners) as bits, read from
// the global set again only once a parameter was written since the last
// reading (the instance's parameter write epoch) or the set moved. The thirteen
// parameters lie on about a dozen cache lines, which the voices of a piece
// have pushed out by the time the section runs each piece.
//
// Audio thread only (the section's block); the set is read, never written.
// Measured by bench_product Sustain/*.

#include <cstdint>

#include "framework/Parameter.h"
#include "framework/ParameterEpoch.h"
#include "product/DravoGloIndex.h"

class DravoSwitches {
 public:
  static constexpr int32_t kSlots = 6;
  // Bit positions: slot s at kSlotOn + s, effect panner p at kEffectPan51 + p,
  // path p at kPathOn + p and its panner at kPathPan51 + p.
  static constexpr int32_t kSlotOn = 0;
  static constexpr int32_t kEffectPan51 = 6;
  static constexpr int32_t kPathOn = 9;
  static constexpr int32_t kPathPan51 = 11;

  // Bound to no instance, it keeps nothing: every Read reads the set.
  DravoSwitches() = default;
  // epoch: that of the instance the sets read belong to.
  explicit DravoSwitches(const ParameterEpoch_c& epoch) : writes_(&epoch) {}

  // The switches of the set `globals` (not null) as they stand now.
  uint32_t Read(const Parameter_c* globals) {
    // The epoch before the values: a write landing in between moves it, so
    // the next piece reads again.
    if (writes_ == nullptr) return ReadAll(globals);
    const uint32_t epoch = writes_->Read();
    if (globals == from_ && epoch == epoch_) return bits_;
    bits_ = ReadAll(globals);
    epoch_ = epoch;
    from_ = globals;
    return bits_;
  }
  // The switches straight from the set, whatever was read before.
  static uint32_t ReadAll(const Parameter_c* globals) {
    uint32_t bits = 0;
    for (int32_t s = 0; s < kSlots; ++s) bits |= On(globals, dravo_glo::kSlotOn[s]) << (kSlotOn + s);
    for (int32_t p = 0; p < 3; ++p) bits |= On(globals, dravo_glo::kEffectPan51[p]) << (kEffectPan51 + p);
    for (int32_t p = 0; p < 2; ++p) {
      bits |= On(globals, dravo_glo::kPathOn[p]) << (kPathOn + p);
      bits |= On(globals, dravo_glo::kPathPan51[p]) << (kPathPan51 + p);
    }
    return bits;
  }
  static bool Has(uint32_t bits, int32_t bit) { return (bits >> bit) & 1u; }

 private:
  static uint32_t On(const Parameter_c* globals, int32_t index) { return globals[index].IsOn() ? 1u : 0u; }

  const ParameterEpoch_c* writes_ = nullptr;
  // The set the bits were read from (null: none read yet) and the epoch then.
  const Parameter_c* from_ = nullptr;
  uint32_t epoch_ = 0;
  uint32_t bits_ = 0;
};
