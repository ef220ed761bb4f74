#pragma once
// Amp_c: the voice's amplifier. It applies the voice's amplitude (one target
// gain per 8 frames from a stream the voice owns) to the signal of a voice
// bus and, when the voice also binds a pan stream, places it in stereo. The
// plain kernels remove the input's DC offset on the way (a one-pole tracker of
// the mean, about 2.1 Hz at 44.1 kHz); the panning kernel does not.
//
// The gain ramps linearly to each stream value within the 8 frames that
// follow it. A fresh voice starts silent and ramps up; a re-used voice keeps
// its gain, position and DC estimates. Output is added into the bus.
//
// Process holds the part's busy flag (TryEnterProcessing), so a deactivation
// on another thread waits for the block to end.

#include <cstdint>

#include "variators/VariatorTone.h"

class Amp_c : public VariatorTone_c {
 public:
  static constexpr int32_t kParameterCount = 1;
  // Per-sample step of the DC tracker: a time constant of about 3333 samples.
  static constexpr double kDcCoefficient = 0.0003;

  Amp_c() = default;
  ~Amp_c() override = default;

  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  void ClearState() override;
  int32_t GetTypeId() override;
  void StartNote(int32_t set, Note_c note, bool flag) override;
  // Ready once the gain stream is bound.
  void CheckReady() override;
  void Process(int32_t frames) override;

  // Bound once by the voice: the gain stream (one target per 8 frames) and the
  // pan stream (-1..1 per 8 frames), or null when the amplifier does not pan.
  void SetStreams(const float* gainStream, const float* panStream);

  using Part_c::GetGain;
  float GetGain() const { return gain_; }
  float GetPanState() const { return panState_; }
  float GetDcLeft() const { return dcLeft_; }
  float GetDcRight() const { return dcRight_; }

 protected:
  template <int32_t kChannels>
  void DcKernel(int32_t frames, const float* const* in, float* const* out);
  void PanKernel(int32_t frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight);

  float dcLeft_ = 0.0f;  // also the mono channel's
  float dcRight_ = 0.0f;
  const float* gainStream_ = nullptr;
  const float* panStream_ = nullptr;
  float gain_ = 0.0f;
  float panState_ = 0.0f;
};
