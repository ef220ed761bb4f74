#pragma once
// VariatorInst_c: base of the insert effects of an instrument. An effect
// writes the sum of a dry and a wet value per output sample (MixSum adds it
// into the bus, StoreSum overwrites); its instrument runs it once per piece
// through Run (VariatorBase.h), with on = whether signal reaches it.
//
// Every insert effect has a replacing twin that overwrites its output bus
// instead of adding into it. Declare it as
//     class Reverb2R_c : public ReplacingTwin<Reverb2_c> {};
// The twin keeps the plain class's type id (their parameter chunks are
// interchangeable) and its destructor runs the plain class's one. Kernels that
// take their output policy from ForOutputPolicy store in the twin without a
// virtual call per sample; MixSample and MixSum forward to StoreSample and
// StoreSum for everything else.

#include <concepts>
#include <cstdint>
#include <utility>

#include "variators/VariatorBase.h"

class VariatorInst_c : public VariatorBase_c {
 public:
  VariatorInst_c() = default;
  ~VariatorInst_c() override = default;

  // MixSample (cursor, a + b).
  virtual void MixSum(float*& cursor, float a, float b);
  // StoreSample (cursor, a + b).
  virtual void StoreSum(float*& cursor, float a, float b);
};

template <class Plain>
requires std::derived_from<Plain, VariatorInst_c>
class ReplacingTwin : public Plain {
 public:
  template <class... Args>
  explicit ReplacingTwin(Args&&... args) : Plain(std::forward<Args>(args)...) {
    this->storesOutput_ = true;
  }
  ~ReplacingTwin() override = default;

  void MixSample(float*& cursor, float value) override { this->StoreSample(cursor, value); }
  void MixSum(float*& cursor, float a, float b) override { this->StoreSum(cursor, a, b); }
};
