// Records a sample store hands to the plug-in shell (Synth::HandleUpdateData).
// InstrumentSamplesInfo_c sums up the loaded zones of a multisample part: each
// field is the largest value over the zones holding data, 0 when none does.
#pragma once

#include <cstdint>

class WaveSample_c;

class PSUData_i {
 public:
  virtual ~PSUData_i() = default;
};

class InstrumentSamplesInfo_c : public PSUData_i {
 public:
  InstrumentSamplesInfo_c() = default;
  // Runs over count samples (null entries skipped).
  InstrumentSamplesInfo_c(int32_t part, const WaveSample_c* const* samples, int32_t count);

  int32_t partIndex = 0;
  int32_t maxChannels = 0;
  int32_t maxBitsPerSample = 0;
  int32_t maxSampleRate = 0;
  float maxLengthSeconds = 0.0f;  // frame count / sample rate
};
