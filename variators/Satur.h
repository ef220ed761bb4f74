#pragma once
// Satur_c: the voice's saturation. Bends its input through
//   y = (a / (|x| + b) + b) x,  a = sqrt ("Intense"), b = 1.001 - a,
// a gain of 1.001 at "Intense" 0 and a soft clip at +-1 at "Intense" 1; in
// between the small-signal gain is a / b + b and large inputs approach +-a.
// The curve is taken at note start (and on Update), not on a parameter
// change, so a new "Intense" sounds from the next note.
//
// Where the input and output are the same bus the curve replaces the samples
// in place; otherwise the result is added into the output (output policy).

#include <cstdint>

#include "variators/SaturParameters.h"
#include "variators/VariatorTone.h"

class Satur_c : public VariatorTone_c {
 public:
  Satur_c() = default;
  ~Satur_c() override = default;

  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  float GetControlValue(int32_t which) override;
  void Process(int32_t frames) override;

  float GetA() const { return a_; }
  float GetB() const { return b_; }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;

 private:
  // Every piece but the voice's common one (see Process); out of line, so
  // that the common one keeps a small frame.
  __attribute__((noinline)) void ProcessAny(int32_t frames);
  // One block through `curve`, mono or stereo as the input carries.
  template <class Shaper>
  void Run(const Shaper& curve, InBuffer2_c* in, InBuffer2_c* out, int32_t frames);

  float a_ = 0.0f;
  float b_ = 1.001f;
};
