#pragma once
// EQ2_c: the equaliser among the insert effects ("VEQ1"): two peaking bands
// in series, each a second-order section (direct form I, double precision)
// with frequency, gain and Q. A band within 0.1 dB of 0 dB is bypassed and
// its coefficients are left as they were.
//
// Mono content is processed as mono, stereo content per channel with its own
// memories; other content (surround) is left alone. Every input sample gets
// an offset that alternates -1e-7, +1e-7 from the first frame of each block,
// so the recursions never decay into denormal numbers.
//
// Kernels: (mono or stereo) x (which bands are on) x (add or store), chosen
// once per block. EQ2R_c is the replacing twin. Ready with a parameter set
// above 22000 Hz; a reset request is not read.

#include <cstdint>

#include "variators/VariatorInst.h"

class EQ2_c : public VariatorInst_c {
 public:
  enum Index : int32_t {
    kVersion = 0,
    kFreq1 = 1,
    kGain1 = 2,
    kQ1 = 3,
    kFreq2 = 4,
    kGain2 = 5,
    kQ2 = 6,
    kCount = 7,
  };
  static constexpr int32_t kBands = 2;
  static constexpr float kMinRate = 22000.0f;
  static constexpr float kTailSeconds = 0.001f;
  // Gains at or below this magnitude (dB) leave a band out.
  static constexpr float kBypassDb = 0.1f;

  // Peaking-section coefficients and the values they come from.
  struct Band {
    double a0 = 1.0, a1 = 0.0, a2 = 0.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double invA0 = 1.0;
    double a = 1.0, w0 = 0.0, cosW0 = 1.0, sinW0 = 0.0, alpha = 0.0;
  };
  // One channel's memory of one band: the last two inputs and outputs.
  struct Memory {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  };

  EQ2_c();
  ~EQ2_c() override = default;

  // Coefficients follow the rate while no block runs in the part.
  void SetSampleRate(float rate) override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  void ClearState() override;
  int32_t GetTypeId() override;
  void CheckReady() override;
  void Process(int32_t frames) override;
  float TailSeconds() override;

  // Band coefficients for frequency f (Hz), gain g (dB) and quality q at the
  // sample period t (s).
  void SetBand1(double f, double g, double q, double t) { SetBand(band_[0], f, g, q, t); }
  void SetBand2(double f, double g, double q, double t) { SetBand(band_[1], f, g, q, t); }
  static void SetBand(Band& band, double f, double g, double q, double t);

  bool IsBandActive(int32_t i) const { return active_[i & 1]; }
  const Band& GetBand(int32_t i) const { return band_[i & 1]; }
  int32_t GetGainRange() const { return gainRange_; }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;

 private:
  template <class Out, int32_t kChannels, bool kFirst, bool kSecond>
  void Kernel(int32_t frames, const float* const* in, float* const* out);
  // Both channels at once, in the two lanes of one register.
  template <class Out, bool kFirst, bool kSecond>
  void StereoKernel(int32_t frames, const float* const* in, float* const* out);
  template <class Out, int32_t kChannels>
  void Dispatch(int32_t frames, const float* const* in, float* const* out);
  void SettleMemories();

  bool active_[kBands] = {false, false};
  Band band_[kBands];
  // [band][channel]
  Memory memory_[kBands][2];
  int32_t gainRange_ = 18;
};

class EQ2R_c : public ReplacingTwin<EQ2_c> {};
