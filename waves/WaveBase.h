// WaveBase_c: base of every sample and wave store, and of the sample itself.
// It adds in-place operations on float sample buffers (offset removal,
// running sum and its inverse, peak limiting, normalisation, trimming of
// leading silence) and four hooks through which a store moves shared arrays
// between its samples. The buffer operations use no state of the object: they
// work on whatever buffer they are given, run on the GUI side over whole
// samples, and never allocate.
#pragma once

#include <cstdint>

#include "framework/Part.h"

class SampleInfo_c;

class WaveBase_c : public Part_c {
 public:
  WaveBase_c();
  ~WaveBase_c() override;

  // Removes sum / (frames - R) with ramps of R frames at both ends and a gain
  // that keeps the peak in range. Nothing for 40 frames or fewer. Returns the
  // last value written (callers ignore it).
  virtual float RemoveOffsetBySum(float* buffer, int32_t frames, double sum);
  virtual float RemoveDcOffset(float* buffer, int32_t frames);
  // x[i] += x[i-1]; returns the final running sum.
  virtual float Integrate(float* buffer, int32_t frames);
  // The exact inverse of Integrate.
  virtual void Differentiate(float* buffer, int32_t frames);
  // Scales to a peak of 1 only when the buffer leaves -1..1; returns the gain used
  // (1 when nothing changed).
  virtual float LimitPeak(float* buffer, int32_t frames);
  // Both buffers by one gain so that their common peak lands on 1.
  virtual void NormalizeStereo(float* first, float* second, int32_t frames);
  // Peak to 1, skipped when the gain lies within 0.99..1.01.
  virtual void Normalize(float* buffer, int32_t frames);
  // Moves the data from the first frame above the threshold to the front;
  // returns the number of frames dropped.
  virtual int32_t TrimLeadingSilence(float* buffer, int32_t frames, float thresholdDb);

  // Sharing hooks; empty here, a store whose samples share overrides them.
  virtual void HandleShareNotice(const SampleInfo_c& notice);
  virtual void DetachShare();
  virtual void HandOverLentSample(const SampleInfo_c& notice);
  virtual void CopyBorrowedSample(const SampleInfo_c& notice);

 protected:
  // The gain that puts the larger of max and -min on 1 (1000 for silence).
  static float PeakGain(float maxValue, float minValue);
  static void ScanPeaks(const float* buffer, int32_t frames, float& maxValue, float& minValue);
  static void Scale(float* buffer, int32_t frames, float gain);
};
