#pragma once
// LineEffect_c: base of the insert effects whose delay lines exist only while
// they are active above a lowest rate (the modulated delay, the ping-pong
// delay, the flanger). Activation allocates the lines before the part turns
// active; a sample-rate change of an active part replaces them inside an
// AudioPause, so a block never sees lines and a rate that do not belong
// together; deactivation frees them only after the audio thread has left.
// An effect provides AllocateLines and FreeLines; both run only while no
// block can run in it.

#include "variators/VariatorInst.h"

class LineEffect_c : public VariatorInst_c {
 public:
  // Lines are allocated on activation only above `lowestRate`.
  explicit LineEffect_c(float lowestRate) : lowestRate_(lowestRate) {}
  ~LineEffect_c() override = default;

  void SetSampleRate(float rate) override;
  void Activate() override;
  void Deactivate() override;

 protected:
  // Lines for `rate` (the effect's state beside them cleared with them).
  virtual void AllocateLines(float rate) = 0;
  virtual void FreeLines() = 0;

 private:
  const float lowestRate_;
};
