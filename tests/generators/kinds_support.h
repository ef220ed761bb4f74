// Each kind of generator set up on a rig with what it plays: the time
// sampler with a sox-made sine in a single sample slot, the loop sampler
// with a looped sine zone, the wavetable generator with the built-in sine
// waves, the oscillator with its edge table.
#pragma once

#include <memory>
#include <string>

#include "generators/OscAnalog4.h"
#include "generators/SamLoop.h"
#include "generators/SamTC3.h"
#include "generators/SamWT.h"
#include "tests/generators/generator_support.h"
#include "waves/WaveRAM.h"
#include "waves/WaveRAM2.h"
#include "waves/WaveTable.h"

namespace gen_test {

enum class Kind { kOscillator, kTimeSampler, kLoopSampler, kWavetable };
const char* KindName(Kind kind);

class KindRig : public Rig {
 public:
  explicit KindRig(Kind kind);
  // False when the kind needs a sample and sox could not make one.
  bool Usable() const { return usable_; }
  Generator_c& Generator() { return *generator_; }
  // The sample a sampler plays (null for the others).
  WaveSample_c* Sample();
  void Play(int32_t key = 60) { generator_->NoteOn(0, Note_c(key, 100), false, false); }
  // Every numeric and switch parameter of the generator at its minimum or
  // maximum.
  void SetAllParameters(bool maximum);

  OscAnalog4_c osc;
  SamTC3_c timeSampler;
  SamLoop_c loopSampler;
  SamWT_c wavetable;
  WaveRAM_c slot;
  WaveRAM2_c multisample;
  WaveTable_c table;

 private:
  Kind kind_;
  Generator_c* generator_ = nullptr;
  bool usable_ = true;
};

}  // namespace gen_test
