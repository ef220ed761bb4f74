// Cutting a window of the source into 64 waves: periods of the root pitch,
// two neighbours crossfaded per wave, resampled to 128 points, edges
// tapered, normalised. One pass per wave, no allocation.
#include <cmath>
#include <cstring>

#include "framework/SafeDivide.h"
#include "waves/WaveTable.h"

namespace {
// Frequency of key 0 in equal temperament (A4 = 440 Hz).
constexpr double kTableKeyZeroHz = 8.175798915643707;
// 0.9999 / 127: the 128 points span a period up to just below its last frame.
constexpr float kPointStep = 0.007873228346456693f;
// Soft edges so the wave loops without a click; the head starts at silence.
constexpr int32_t kTaperLength = 10;
constexpr float kHeadTaper[kTaperLength] = {0.0f, 0.15f, 0.3f, 0.43f, 0.56f, 0.68f, 0.78f, 0.87f, 0.93f, 0.98f};
constexpr float kTailTaper[kTaperLength - 1] = {0.15f, 0.3f, 0.43f, 0.56f, 0.68f, 0.78f, 0.87f, 0.93f, 0.98f};
}  // namespace

void WaveTable_c::BuildTables(int32_t, int32_t root, int32_t start, int32_t end) {
  const float* data = source_.data1_;
  const int32_t frames = source_.frameCount_;
  if (data == nullptr || frames <= 0) return;
  // The window is outside input (parameters of a stored program): keep it in the data.
  if (start < 0) start = 0;
  if (end > frames - 1) end = frames - 1;
  if (start >= end) return;

  const auto frequency = static_cast<float>(std::pow(2.0, root / 12.0) * kTableKeyZeroHz);
  float period = SafeDivide(static_cast<float>(source_.sampleRate_), frequency);

  int32_t length = end - start + 1;
  if (length < kMinWindowFrames) {
    if (frames < kMinWindowFrames) return;
    end = start + kMinWindowFrames - 1;
    if (end > frames - 1) {
      end = frames - 1;
      start = end - (kMinWindowFrames - 1);
    }
    length = kMinWindowFrames;
  }
  if (period > static_cast<float>(length)) period = static_cast<float>(length);
  // A rate the file did not give leaves no period to cut.
  if (!(period >= 1.0f)) return;
  const float periods = SafeDivide(static_cast<float>(length), period);
  const auto wholePeriod = static_cast<int32_t>(period);
  const int32_t lastStep = static_cast<int32_t>(periods) - 1;
  int32_t lastPeriodStart = end - static_cast<int32_t>(period + 0.5f);
  // A period as long as the window would start one frame before it.
  if (lastPeriodStart < start) lastPeriodStart = start;

  float* tables = OwnTables();
  if (tables == nullptr) return;
  float wave[kWavePoints];
  for (int32_t i = 0; i < kWaveCount; ++i) {
    const double u = static_cast<double>(i) * lastStep / kWaveCount;
    const auto k = static_cast<int32_t>(u);
    const auto w = static_cast<float>(u - k);
    const float* a = data + start + static_cast<int32_t>(static_cast<double>(k) * static_cast<double>(period));
    int32_t bStart = start + static_cast<int32_t>(static_cast<double>(k + 1) * static_cast<double>(period));
    if (bStart > lastPeriodStart) bStart = lastPeriodStart;
    const float* b = data + bStart;
    const float step = static_cast<float>(wholePeriod - 1) * kPointStep;
    for (int32_t j = 0; j < kWavePoints; ++j) {
      const float x = static_cast<float>(j) * step;
      const auto q = static_cast<int32_t>(x);
      if (q + 1 >= wholePeriod) {
        wave[j] = 0.0f;
        continue;
      }
      const float r = x - static_cast<float>(q);
      const float va = (1.0f - r) * a[q] + r * a[q + 1];
      const float vb = (1.0f - r) * b[q] + r * b[q + 1];
      const float v = va * (1.0f - w) + vb * w;
      wave[j] = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
    }
    for (int32_t j = 0; j < kTaperLength; ++j) wave[j] *= kHeadTaper[j];
    for (int32_t j = 0; j < kTaperLength - 1; ++j) wave[kWavePoints - 1 - j] *= kTailTaper[j];
    Normalize(wave, kWavePoints);
    std::memcpy(tables + kWavePoints * i, wave, sizeof(wave));
  }
  sourceLength_ = SafeDivide(static_cast<float>(frames), static_cast<float>(source_.sampleRate_));
}
