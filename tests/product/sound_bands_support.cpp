/*
 * Measures a signal's level at one frequency with a Hann-windowed Goertzel recurrence, then builds
 * a third-octave spectrum in decibels by averaging the power of three such probes per band.
 */
#include "tests/product/sound_bands_support.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace product_test {

double LevelAt(const std::vector<float>& signal, double sampleRate, std::size_t from, std::size_t length, double hz) {
  if (length < 2) return 0.0;
  // Goertzel coefficient 2cos(2πf/fs): 1 kHz at 48 kHz gives 2cos(0.1309), about 1.983.
  const double coeff = 2.0 * std::cos(2.0 * std::numbers::pi * hz / sampleRate);
  double s1 = 0.0, s2 = 0.0;
  // The loop also stops at the signal's end, so a stretch running past it reads fewer samples.
  for (std::size_t i = 0; i < length && from + i < signal.size(); ++i) {
    const double w =
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(length - 1));
    const double s0 = w * signal[from + i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / static_cast<double>(length);
}

std::vector<double> ThirdOctaveBandsDb(const std::vector<float>& signal, double sampleRate, std::size_t from,
                                       std::size_t length) {
  std::vector<double> bands;
  // Each step multiplies by the cube root of two (about 1.26): 50 Hz times 2^(24/3) is 12800 Hz
  // and the next would be about 16127 Hz, so 25 bands.
  for (double low = 50.0; low < 16000.0; low *= std::cbrt(2.0)) {
    double power = 0.0;
    for (double step : {1.0, 1.08, 1.17}) {
      const double level = LevelAt(signal, sampleRate, from, length, low * step);
      power += level * level;
    }
    // The 1e-20 floor turns silence into -200 dB instead of the log of zero.
    bands.push_back(10.0 * std::log10(std::max(power / 3.0, 1e-20)));
  }
  return bands;
}

}  // namespace product_test
