/*
 * Turns a rendered mono signal into a few numbers: the Meter constructor measures RMS over the
 * hold, over 50 ms windows and over half-second stretches, takes one Hann-windowed FFT frame from
 * the middle of the hold, and Summary prints the results on one line. All levels pass through Db,
 * so silence reads as -200 dB rather than minus infinity.
 */
#include "tools/bankmaker/SoundMeter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

namespace bankmaker {
namespace {

double Db(double x) {
  // The floor 1e-10 is -200 dB.
  return 20.0 * std::log10(std::max(x, 1e-10));
}

double Rms(const std::vector<float>& s, size_t from, size_t count) {
  double sum = 0.0;
  size_t n = 0;
  // The window is cut at the end of the signal; with no frames left the result is 0.
  for (size_t i = from; i < from + count && i < s.size(); ++i, ++n) sum += double{s[i]} * s[i];
  return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// In-place radix-2 transform: a bit-reversal reordering, then butterflies of growing length; the
// size must be a power of two and the result is unscaled.
void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1.0;
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

}  // namespace

Meter::Meter(const std::vector<float>& mono, double rate, double hold) {
  const auto holdFrames = static_cast<size_t>(hold * rate);
  const auto window = static_cast<size_t>(0.05 * rate);
  const auto half = static_cast<size_t>(0.5 * rate);
  holdRmsDb = Db(Rms(mono, 0, holdFrames));
  double loudest = 0.0;
  std::vector<double> levels;
  // 2400-frame windows at 48000; a last partial window is dropped.
  for (size_t at = 0; at + window <= mono.size(); at += window) levels.push_back(Rms(mono, at, window));
  for (double l : levels) loudest = std::max(loudest, l);
  for (size_t i = 0; i < levels.size(); ++i) {
    // Half the loudest RMS is -6 dB, so onset is the start of the first window within 6 dB.
    if (levels[i] >= loudest * 0.5) {
      onset = static_cast<double>(i * window) / rate;
      break;
    }
  }
  // If the hold is shorter than half a second the stretch starts at frame 0.
  sustainDb = Db(Rms(mono, holdFrames - std::min(half, holdFrames), half)) - Db(loudest);
  tailDb = Db(Rms(mono, mono.size() - std::min(half, mono.size()), half)) - Db(loudest);
  constexpr size_t kFft = 8192;
  // 8192 frames centred on the middle of the hold; frames past the end of the signal count as
  // zero.
  const size_t from = holdFrames / 2 > kFft / 2 ? holdFrames / 2 - kFft / 2 : 0;
  std::vector<std::complex<double>> spectrum(kFft);
  for (size_t i = 0; i < kFft; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kFft);
    spectrum[i] = from + i < mono.size() ? w * mono[from + i] : 0.0;
  }
  Fft(spectrum);
  double weighted = 0.0;
  double total = 0.0;
  for (size_t k = 1; k < kFft / 2; ++k) {
    const double m = std::abs(spectrum[k]);
    // Bin k lies at k·rate/8192 Hz, about 5.86 Hz per bin at 48000; DC and the top bin are left
    // out.
    weighted += m * static_cast<double>(k) * rate / kFft;
    total += m;
  }
  centroid = total > 0.0 ? weighted / total : 0.0;
}

std::string Meter::Summary() const {
  char text[160];
  std::snprintf(text, sizeof text, "rms %5.1f  onset %4.2f s  sustain %5.1f dB  tail %6.1f dB  centroid %5.0f Hz",
                holdRmsDb, onset, sustainDb, tailDb, centroid);
  return text;
}

}  // namespace bankmaker
