/*
 * Synthesises every factory sample from formulas and writes each through samplefile::WriteWav at
 * kSampleRate. Each generator fills a float Signal, scales it to a 0.9 peak with Normalize and,
 * except the spectral sweep, softens its ends with Fade; Write turns the result into a path and
 * MakeSamples gathers the paths and zones into FactorySamples. All noise comes from seeded Noise
 * objects and all tones from fixed tables, so the output depends only on this code. A failed write
 * ends the program, so a caller never receives a partial set.
 */
#include "tools/bankmaker/SampleSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "waves/SampleFileFormat.h"

namespace bankmaker {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kRate = kSampleRate;

using Signal = std::vector<float>;

// Equal-tempered key to frequency with key 69 at 440 Hz: key 60 gives about 261.63 Hz, key 48
// about 130.81 Hz.
double KeyHz(double key) {
  return 440.0 * std::pow(2.0, (key - 69.0) / 12.0);
}

// Rounded to the nearest frame: 3.0 s gives 144000 frames at 48000.
int Frames(double seconds) {
  return static_cast<int>(std::lround(seconds * kRate));
}

// The same numbers on every machine: a plain linear congruential noise.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Next() {
    // Wraps modulo 2^32 in unsigned arithmetic; the top 24 bits (0 to 2^24-1) divided by 2^23,
    // less 1, land in [-1, 1): 0 gives -1, the largest gives just under +1.
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
  }

 private:
  uint32_t state_;
};

// A second-order section (the usual cookbook high-pass and band-pass).
class Biquad {
 public:
  // w is the cutoff as an angle per frame and alpha sets the width from q; the constructor divides
  // everything by a0.
  static Biquad HighPass(double hz, double q) {
    const double w = kTwoPi * hz / kRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    return Biquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
  }
  static Biquad BandPass(double hz, double q) {
    const double w = kTwoPi * hz / kRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    // This band-pass form has a peak gain of 1 at hz, so the mixing factors used with it set the
    // noise level directly.
    return Biquad(alpha, 0.0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
  }
  // Direct form I: the last two inputs and outputs are kept, so one instance must see one signal,
  // frame by frame and in order; a new instance starts from silence.
  double Run(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
      : b0_(b0 / a0), b1_(b1 / a0), b2_(b2 / a0), a1_(a1 / a0), a2_(a2 / a0) {}
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

void Normalize(Signal& s, double peak) {
  float largest = 0.0f;
  for (float v : s) largest = std::max(largest, std::fabs(v));
  // A silent signal is left as it is, which avoids dividing by zero.
  if (largest <= 0.0f) return;
  const auto gain = static_cast<float>(peak / largest);
  for (float& v : s) v *= gain;
}

// Raised-cosine fades at both ends, so nothing clicks.
void Fade(Signal& s, double inSeconds, double outSeconds) {
  // Both lengths are clamped to the signal so short signals cannot be indexed out of range; a zero
  // length skips its loop, so i / in never divides by zero. Example: 0.12 s is 5760 frames; frame
  // 0 gets gain 0 and frame 2880 gain 0.5.
  const int in = std::min(Frames(inSeconds), static_cast<int>(s.size()));
  const int out = std::min(Frames(outSeconds), static_cast<int>(s.size()));
  for (int i = 0; i < in; ++i) s[static_cast<size_t>(i)] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * i / in));
  for (int i = 0; i < out; ++i) {
    // Mirrored from the end, so the very last frame gets gain 0.
    s[s.size() - 1 - static_cast<size_t>(i)] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * i / out));
  }
}

std::string Write(const std::string& folder, const char* name, const Signal& s) {
  const std::string path = folder + "/" + name;
  // A result of zero or less stops the program with status 1 after naming the path.
  if (samplefile::WriteWav(path.c_str(), s.data(), nullptr, 1, static_cast<int32_t>(s.size()), kSampleRate) <= 0) {
    std::fprintf(stderr, "bankmaker: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

// Resonances of the vocal tract for an open "a": frequency, width, gain.
struct Formant {
  double hz, width, gain;
};
constexpr Formant kVowelA[] = {{730, 90, 1.0}, {1090, 110, 0.55}, {2440, 170, 0.3}, {3400, 250, 0.12}};

// Each formant adds gain / sqrt(1 + d^2), d being the distance from its centre in half-widths: at
// 730 Hz the first formant gives its full 1.0, one half-width away (685 or 775 Hz) about 0.71.
double VowelGain(double hz) {
  double g = 0.0;
  for (const Formant& f : kVowelA) {
    const double d = (hz - f.hz) / (f.width / 2.0);
    g += f.gain / std::sqrt(1.0 + d * d);
  }
  return g;
}

// Four singers, each a little off the pitch, with their own vibrato, on an
// "aah"; a breath of noise through the second formant.
Signal Choir() {
  const int n = Frames(3.0);
  Signal s(static_cast<size_t>(n), 0.0f);
  const double f0 = KeyHz(60);
  const double detune[] = {-7.0, -2.0, 3.0, 8.0};
  const double vibratoHz[] = {5.1, 5.6, 4.8, 5.3};
  for (int v = 0; v < 4; ++v) {
    const double f = f0 * std::pow(2.0, detune[v] / 1200.0);
    // Only harmonics below 9 kHz: at about 261.6 Hz that is 34; slot 0 of gain stays unused.
    const int harmonics = static_cast<int>(9000.0 / f);
    std::vector<double> gain(static_cast<size_t>(harmonics + 1));
    // Each harmonic is shaped by the vowel and falls as 1/k.
    for (int k = 1; k <= harmonics; ++k) gain[static_cast<size_t>(k)] = VowelGain(k * f) / k;
    // Each singer starts at its own phase.
    double phase = v * 1.3;
    for (int i = 0; i < n; ++i) {
      const double t = i / kRate;
      // The vibrato grows in after the onset, as singers do.
      const double depth = 0.004 * std::min(1.0, t / 0.8);
      // The phase is accumulated frame by frame so the vibrato bends the pitch without jumps;
      // depth 0.004 is a swing of about 7 cents.
      phase += kTwoPi * f * (1.0 + depth * std::sin(kTwoPi * vibratoHz[v] * t + v)) / kRate;
      double x = 0.0;
      // The 0.37·k² term gives each harmonic its own starting phase instead of aligning them all
      // at zero.
      for (int k = 1; k <= harmonics; ++k) x += gain[static_cast<size_t>(k)] * std::sin(k * phase + 0.37 * k * k);
      s[static_cast<size_t>(i)] += static_cast<float>(x);
    }
  }
  Noise noise(11);
  Biquad breath = Biquad::BandPass(1200.0, 1.2);
  // The noise is added before normalising, so its level is set against the summed voices.
  for (float& v : s) v += static_cast<float>(0.6 * breath.Run(noise.Next()));
  Normalize(s, 0.9);
  Fade(s, 0.12, 0.35);
  return s;
}

// A tine struck by a thumb: a fundamental with the inharmonic partials of a
// clamped bar, each dying away at its own rate, and the click of the strike.
Signal Tine() {
  const int n = Frames(2.5);
  Signal s(static_cast<size_t>(n), 0.0f);
  const double f0 = KeyHz(60);
  const struct {
    double ratio, amplitude, decay;
  } partials[] = {{1.0, 1.0, 1.4}, {2.0, 0.12, 0.5}, {5.93, 0.35, 0.22}, {9.3, 0.14, 0.1}, {13.7, 0.05, 0.05}};
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    double x = 0.0;
    for (const auto& p : partials) x += p.amplitude * std::exp(-t / p.decay) * std::sin(kTwoPi * f0 * p.ratio * t);
    s[static_cast<size_t>(i)] = static_cast<float>(x);
  }
  Noise noise(23);
  Biquad click = Biquad::HighPass(2500.0, 0.7);
  // The click lasts 288 frames (6 ms) and falls with a 1.5 ms time constant on top of the ringing
  // partials.
  for (int i = 0; i < Frames(0.006); ++i) {
    s[static_cast<size_t>(i)] += static_cast<float>(0.4 * click.Run(noise.Next()) * std::exp(-i / (0.0015 * kRate)));
  }
  Normalize(s, 0.9);
  // A 24-frame fade-in removes the step at frame 0 while leaving the strike sharp.
  Fade(s, 0.0005, 0.2);
  return s;
}

// A steady tone at key 48 whose spectrum walks from a sine through a mellow
// ramp to a bright, nasal shape with a resonance rising through the
// harmonics: cut into periods it gives 64 waves that differ step by step.
Signal SpectralSweep() {
  const int n = Frames(4.0);
  Signal s(static_cast<size_t>(n), 0.0f);
  const double f0 = KeyHz(48);
  // About 130.81 Hz gives 114 harmonics below 15 kHz.
  const int harmonics = static_cast<int>(15000.0 / f0);
  std::vector<double> gain(static_cast<size_t>(harmonics + 1));
  for (int i = 0; i < n; ++i) {
    // x runs from 0 up to just below 1 across the signal and steers the whole spectrum.
    const double x = static_cast<double>(i) / n;
    // The gains are recomputed once per 64 frames, so the spectrum moves in 3000 small steps over
    // 192000 frames.
    if (i % 64 == 0) {
      const double centre = 2.0 + 22.0 * x;
      for (int k = 1; k <= harmonics; ++k) {
        // At x = 0 the ramp falls with a constant of 0.3 harmonics (harmonic 2 is about 0.018) and
        // the 0.5·x resonance term is zero, giving a near sine; by the end the constant is about
        // 14.3.
        const double ramp = std::exp(-(k - 1) / (0.3 + 14.0 * x)) / k;
        const double d = (k - centre) / (1.5 + 2.0 * x);
        gain[static_cast<size_t>(k)] = ramp + 0.5 * x * std::exp(-0.5 * d * d) / std::sqrt(k);
      }
    }
    // The phase comes from i directly, so the pitch stays exactly f0 while only the gains change.
    const double phase = kTwoPi * f0 * i / kRate;
    double y = 0.0;
    for (int k = 1; k <= harmonics; ++k) y += gain[static_cast<size_t>(k)] * std::sin(k * phase + 0.7 * k * k);
    s[static_cast<size_t>(i)] = static_cast<float>(y);
  }
  Normalize(s, 0.9);
  return s;
}

// A bowed ensemble at one root: six players slightly apart, their
// frequencies rounded to whole cycles of a two-second loop, so the part
// between the loop points repeats without a seam.
SampleZone Ensemble(const std::string& folder, int root, int low, int high) {
  constexpr double kLoopSeconds = 2.0;
  constexpr double kAttack = 0.6;
  const int loop = Frames(kLoopSeconds);
  const double f0 = KeyHz(root);
  const double cents[] = {-11.0, -6.0, -2.0, 2.5, 6.5, 10.5};
  Signal period(static_cast<size_t>(loop), 0.0f);
  for (int p = 0; p < 6; ++p) {
    // f is rounded to a multiple of 0.5 Hz so every player and each of its harmonics completes a
    // whole number of cycles in 2 s. Example, root 60 at -11 cents: 259.97 Hz, times 2 is 519.94,
    // rounded to 520, so 260.0 Hz.
    const double f = std::round(f0 * std::pow(2.0, cents[p] / 1200.0) * kLoopSeconds) / kLoopSeconds;
    const int harmonics = static_cast<int>(9000.0 / f);
    for (int k = 1; k <= harmonics; ++k) {
      const double hz = k * f;
      // A bowed string's falling spectrum with the body's hump near 1 kHz.
      const double d = (hz - 1000.0) / 600.0;
      // A 1/k fall, a further roll-off above 3.5 kHz, and a hump up to 1.8 times at 1 kHz.
      const double gain = (1.0 / k) / (1.0 + (hz / 3500.0) * (hz / 3500.0)) * (1.0 + 0.8 * std::exp(-0.5 * d * d));
      const double offset = 1.7 * p + 0.45 * k * k;
      const double step = kTwoPi * hz / kRate;
      // Since step·loop is a whole number of turns, period[loop-1] runs on into period[0] without
      // a break.
      for (int i = 0; i < loop; ++i) period[static_cast<size_t>(i)] += static_cast<float>(gain * std::sin(step * i + offset));
    }
  }
  const int attack = Frames(kAttack);
  // At root 60: 28800 swell frames, 96000 loop frames and 24000 after the loop.
  const int n = attack + loop + Frames(0.5);
  Signal s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    const double swell = t < kAttack ? std::sin(0.5 * std::numbers::pi * t / kAttack) : 1.0;
    // Every frame reads the same period cyclically, so the frame at loopEnd repeats the one at
    // loopStart and playback can jump back seamlessly.
    s[static_cast<size_t>(i)] = static_cast<float>(swell) * period[static_cast<size_t>(i % loop)];
  }
  Normalize(s, 0.9);
  // Normalize applies one gain to every frame, and the 0.3 s fade (14400 frames) lies within the
  // 24000 frames after loopEnd, so the loop is untouched.
  Fade(s, 0.0, 0.3);
  char name[64];
  std::snprintf(name, sizeof name, "Bowed Ensemble %d.wav", root);
  SampleZone zone;
  zone.path = Write(folder, name, s);
  zone.root = root;
  zone.low = low;
  zone.high = high;
  // The loop holds whole cycles of every player, from the end of the swell.
  zone.loopStart = attack;
  zone.loopEnd = attack + loop;
  return zone;
}

// One drum: its signal by time t (seconds) and a noise source.
template <class Voice>
Signal Drum(double seconds, uint32_t seed, Voice voice) {
  // voice is called once per frame, in time order, with t and a fresh noise value; the voices
  // below that keep a phase or a filter depend on that order.
  const int n = Frames(seconds);
  Signal s(static_cast<size_t>(n));
  Noise noise(seed);
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<float>(voice(i / kRate, noise.Next()));
  Normalize(s, 0.9);
  Fade(s, 0.0, 0.02);
  return s;
}

std::vector<SampleZone> Drums(const std::string& folder) {
  std::vector<SampleZone> kit;
  // Each drum covers only its own key and keeps loopEnd 0, a one-shot.
  auto add = [&](int key, const char* name, const Signal& s) {
    SampleZone zone;
    zone.path = Write(folder, name, s);
    zone.root = key;
    zone.low = key;
    zone.high = key;
    kit.push_back(zone);
  };
  // Declared outside the lambda and captured by reference, so the accumulated phase lasts across
  // every frame of the Drum call.
  double phase = 0.0;
  add(36, "Kick.wav", Drum(0.6, 1, [&](double t, double noise) {
        // The kick falls from 156 Hz toward 46 Hz with a 35 ms time constant; tanh softly clips
        // the body.
        phase += kTwoPi * (46.0 + 110.0 * std::exp(-t / 0.035)) / kRate;
        const double body = std::sin(phase) * std::exp(-t / 0.28);
        return std::tanh(1.6 * body + 0.35 * noise * std::exp(-t / 0.002));
      }));
  // Each drum has its own filter, captured by reference so its state carries from frame to frame.
  Biquad rimBand = Biquad::BandPass(2200.0, 3.0);
  add(37, "Rim.wav", Drum(0.12, 2, [&](double t, double noise) {
        return (std::sin(kTwoPi * 1650.0 * t) + 0.8 * rimBand.Run(noise)) * std::exp(-t / 0.012);
      }));
  Biquad snareHigh = Biquad::HighPass(1400.0, 0.7);
  add(38, "Snare.wav", Drum(0.45, 3, [&](double t, double noise) {
        const double tone = (std::sin(kTwoPi * 186.0 * t) + 0.5 * std::sin(kTwoPi * 332.0 * t)) * std::exp(-t / 0.07);
        return 0.6 * tone + 0.9 * snareHigh.Run(noise) * std::exp(-t / 0.13);
      }));
  Biquad clapBand = Biquad::BandPass(1150.0, 1.4);
  add(39, "Clap.wav", Drum(0.5, 4, [&](double t, double noise) {
        double env = 0.0;
        // Three 4 ms bursts at 0, 11 and 23 ms, then a 0.8 tail from 31 ms; the max takes
        // whichever envelope is loudest at t.
        for (double burst : {0.0, 0.011, 0.023}) {
          if (t >= burst) env = std::max(env, std::exp(-(t - burst) / 0.004));
        }
        if (t >= 0.031) env = std::max(env, 0.8 * std::exp(-(t - 0.031) / 0.13));
        return clapBand.Run(noise) * env;
      }));
  double tomPhase = 0.0;
  add(41, "Low Tom.wav", Drum(0.7, 5, [&](double t, double noise) {
        // The tom glides from 137 Hz down toward 92 Hz.
        tomPhase += kTwoPi * (92.0 + 45.0 * std::exp(-t / 0.07)) / kRate;
        return std::sin(tomPhase) * std::exp(-t / 0.32) + 0.15 * noise * std::exp(-t / 0.004);
      }));
  Biquad closedHigh = Biquad::HighPass(7200.0, 0.8);
  add(42, "Closed Hat.wav", Drum(0.15, 6, [&](double t, double noise) {
        return closedHigh.Run(noise) * std::exp(-t / 0.022);
      }));
  Biquad openHigh = Biquad::HighPass(6400.0, 0.8);
  add(46, "Open Hat.wav", Drum(0.8, 7, [&](double t, double noise) {
        return openHigh.Run(noise) * std::exp(-t / 0.2);
      }));
  Biquad crashHigh = Biquad::HighPass(3800.0, 0.7);
  add(49, "Crash.wav", Drum(2.2, 8, [&](double t, double noise) {
        double metal = 0.0;
        for (double hz : {3130.0, 4470.0, 5210.0, 6650.0, 7890.0}) metal += std::sin(kTwoPi * hz * t + hz);
        // Five fixed sines over high-passed noise; the last factor ramps the onset up over 2 ms.
        return (crashHigh.Run(noise) + 0.06 * metal) * std::exp(-t / 0.7) * std::min(1.0, t / 0.002);
      }));
  Biquad shakerHigh = Biquad::HighPass(5200.0, 0.9);
  add(70, "Shaker.wav", Drum(0.2, 9, [&](double t, double noise) {
        return shakerHigh.Run(noise) * std::min(1.0, t / 0.012) * std::exp(-t / 0.05);
      }));
  return kit;
}

}  // namespace

FactorySamples MakeSamples(const std::string& folder) {
  FactorySamples samples;
  samples.choir = Write(folder, "Choir Aah.wav", Choir());
  samples.tine = Write(folder, "Metal Tine.wav", Tine());
  samples.spectralSweep = Write(folder, "Spectral Sweep.wav", SpectralSweep());
  // Each octave's zone covers the keys around its root.
  const int roots[] = {36, 48, 60, 72, 84};
  for (int r : roots) {
    // Each zone covers r-6 to r+5 (48 takes 42 to 53); the lowest stretches to 0 and the highest
    // to 127, so each key 0 to 127 falls in exactly one zone.
    const int low = r == roots[0] ? 0 : r - 6;
    const int high = r == roots[4] ? 127 : r + 5;
    samples.strings.push_back(Ensemble(folder, r, low, high));
  }
  samples.drums = Drums(folder);
  return samples;
}

}  // namespace bankmaker
