/*
 * In-place helpers over float buffers: DC offset removal with soft ramps at both ends, a running
 * sum and its inverse difference, peak-based gain, and trimming quiet frames at the start.
 * ScanPeaks, PeakGain and Scale combine in LimitPeak, Normalize and NormalizeStereo. The stereo
 * form scans both channels into one pair of peaks, so both channels get the same gain. The four
 * share and lent-sample handlers do nothing in this class.
 */
#include "waves/WaveBase.h"

#include <cmath>
#include <cstring>

#include "waves/SampleInfo.h"

namespace {
// Shortest buffer whose offset is worth removing: the ramps need room.
constexpr int32_t kMinOffsetFrames = 40;
// Gain the peak rule gives a side without any excursion (a silent buffer stays silent).
constexpr float kSilentGain = 1000.0f;
}  // namespace

WaveBase_c::WaveBase_c() = default;
WaveBase_c::~WaveBase_c() = default;

float WaveBase_c::RemoveOffsetBySum(float* buffer, int32_t frames, double sum) {
  // Buffers of kMinOffsetFrames or fewer are left as they are, and 0 is returned.
  if (buffer == nullptr || frames <= kMinOffsetFrames) return 0.0f;
  // Shorter buffers get relatively longer ramps, so the edges stay soft.
  const double fraction = frames < 128 ? 0.25 : frames < 256 ? 0.20 : frames < 1024 ? 0.10 : 0.05;
  // E.g. 100 frames give a 25-frame ramp and 2000 frames give 100 frames.
  int32_t ramp = static_cast<int32_t>(frames * fraction + 0.5);
  if (ramp < 1) ramp = 1;
  // Each ramp subtracts half the offset on average, so dividing by frames - R
  // makes the total subtracted equal the sum.
  const float offset = static_cast<float>(sum / static_cast<double>(frames - ramp));
  // Every value is also scaled by 1/(1 + |offset|); e.g. an offset of 0.25 gives a gain of 0.8.
  const float gain = 1.0f / (1.0f + std::fabs(offset));
  // The subtracted amount rises from 0 to the offset over the first ramp, then falls back from the
  // offset to 0 over the last ramp.
  const double step = ramp > 1 ? 1.0 / static_cast<double>(ramp - 1) : 0.0;
  const double d = static_cast<double>(offset);
  const double g = static_cast<double>(gain);
  float last = 0.0f;
  for (int32_t i = 0; i < ramp; ++i) {
    last = static_cast<float>((static_cast<double>(buffer[i]) - i * step * d) * g);
    buffer[i] = last;
  }
  const int32_t tail = frames - ramp;
  for (int32_t i = ramp; i < tail; ++i) {
    last = (buffer[i] - offset) * gain;
    buffer[i] = last;
  }
  for (int32_t i = tail; i < frames; ++i) {
    const int32_t r = i - tail;
    last = static_cast<float>((static_cast<double>(buffer[i]) - (1.0 - r * step) * d) * g);
    buffer[i] = last;
  }
  // The last written value, the one a following block would continue from.
  return last;
}

float WaveBase_c::RemoveDcOffset(float* buffer, int32_t frames) {
  if (buffer == nullptr || frames <= 0) return 0.0f;
  double sum = 0.0;
  for (int32_t i = 0; i < frames; ++i) sum += static_cast<double>(buffer[i]);
  return RemoveOffsetBySum(buffer, frames, sum);
}

// Each frame becomes the sum of itself and all frames before it; Differentiate undoes this up to
// float rounding.
float WaveBase_c::Integrate(float* buffer, int32_t frames) {
  if (buffer == nullptr || frames <= 0) return 0.0f;
  float running = buffer[0];
  for (int32_t i = 1; i < frames; ++i) {
    running += buffer[i];
    buffer[i] = running;
  }
  return running;
}

void WaveBase_c::Differentiate(float* buffer, int32_t frames) {
  if (buffer == nullptr || frames <= 0) return;
  float previous = buffer[0];
  for (int32_t i = 1; i < frames; ++i) {
    const float current = buffer[i];
    buffer[i] = current - previous;
    previous = current;
  }
}

// Extends the peaks already passed in instead of resetting them; NormalizeStereo relies on this to
// gather both channels.
void WaveBase_c::ScanPeaks(const float* buffer, int32_t frames, float& maxValue, float& minValue) {
  float hi = maxValue;
  float lo = minValue;
  for (int32_t i = 0; i < frames; ++i) {
    const float x = buffer[i];
    if (x > hi) hi = x;
    if (x < lo) lo = x;
  }
  maxValue = hi;
  minValue = lo;
}

// The smaller of the gains that bring the positive peak to 1 and the negative peak to -1. E.g.
// peaks 0.5 and -0.25 give 2 and 4, so the result is 2.
float WaveBase_c::PeakGain(float maxValue, float minValue) {
  const float up = maxValue > 0.0f ? 1.0f / maxValue : kSilentGain;
  const float down = minValue < 0.0f ? -1.0f / minValue : kSilentGain;
  return up < down ? up : down;
}

void WaveBase_c::Scale(float* buffer, int32_t frames, float gain) {
  for (int32_t i = 0; i < frames; ++i) buffer[i] *= gain;
}

float WaveBase_c::LimitPeak(float* buffer, int32_t frames) {
  if (buffer == nullptr || frames <= 0) return 1.0f;
  float hi = 0.0f;
  float lo = 0.0f;
  ScanPeaks(buffer, frames, hi, lo);
  // Data already within -1..1 is left untouched, and the gain reported is 1.
  if (hi <= 1.0f && lo >= -1.0f) return 1.0f;
  const float gain = PeakGain(hi, lo);
  Scale(buffer, frames, gain);
  return gain;
}

void WaveBase_c::NormalizeStereo(float* first, float* second, int32_t frames) {
  if (first == nullptr || second == nullptr || frames <= 0) return;
  float hi = 0.0f;
  float lo = 0.0f;
  ScanPeaks(first, frames, hi, lo);
  ScanPeaks(second, frames, hi, lo);
  const float gain = PeakGain(hi, lo);
  Scale(first, frames, gain);
  Scale(second, frames, gain);
}

void WaveBase_c::Normalize(float* buffer, int32_t frames) {
  if (buffer == nullptr || frames <= 0) return;
  float hi = 0.0f;
  float lo = 0.0f;
  ScanPeaks(buffer, frames, hi, lo);
  const float gain = PeakGain(hi, lo);
  // Close enough to full scale: leave the data bit-exact.
  if (gain >= 0.99f && gain <= 1.01f) return;
  Scale(buffer, frames, gain);
}

int32_t WaveBase_c::TrimLeadingSilence(float* buffer, int32_t frames, float thresholdDb) {
  if (buffer == nullptr || frames <= 0) return 0;
  // dB to linear amplitude; e.g. -60 dB gives 0.001.
  const double threshold = std::pow(10.0, static_cast<double>(thresholdDb) / 20.0);
  int32_t first = 0;
  while (first < frames && !(std::fabs(static_cast<double>(buffer[first])) > threshold)) ++first;
  // Nothing moves when every frame is quiet or the first frame is already loud. Otherwise the
  // count of frames removed is returned.
  if (first >= frames || first == 0) return 0;
  std::memmove(buffer, buffer + first, static_cast<size_t>(frames - first) * sizeof(float));
  return first;
}

void WaveBase_c::HandleShareNotice(const SampleInfo_c&) {}
void WaveBase_c::DetachShare() {}
void WaveBase_c::HandOverLentSample(const SampleInfo_c&) {}
void WaveBase_c::CopyBorrowedSample(const SampleInfo_c&) {}
