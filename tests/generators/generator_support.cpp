/*
 * Drives generators the way a voice does and measures what they produce. A Rig binds a generator
 * to its fake shell, its tuning table, its control streams, an output bus and a cross-modulation
 * bus. Render then works through pieces: each bus begins its block, optional input is written into
 * the cross-modulation bus, the modulator renders before the generator, and the mono output is
 * read back. Each piece's finished flag goes into finished_, which RenderToEnd reads. The
 * remaining helpers make WAV files through the sox command line and measure frequency, level, tone
 * amplitude and steps in a rendered signal.
 */
#include "tests/generators/generator_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "shell/SharedTables.h"

namespace gen_test {

// Fills whole arrays, spare values included, so a generator reading past the piece still sees the
// chosen value.
void Streams::Fill(float amp, float pitchValue, float auxValue, float loopEndValue) {
  std::fill(std::begin(amplitude), std::end(amplitude), amp);
  std::fill(std::begin(pitch), std::end(pitch), pitchValue);
  std::fill(std::begin(aux), std::end(aux), auxValue);
  std::fill(std::begin(loopEnd), std::end(loopEnd), loopEndValue);
}

// Both buses are created with 256 as their size, the same as the default piece length.
Rig::Rig(float sampleRate) : rate(sampleRate) {
  tuning.SetupGlobalParameters(nullptr);
  out.Create("PanBuf0", 256, 2, SilenceTemplate.data(), true, false);
  xmod.Create("XModBuf0", 256, 1, UnityTable.data(), true, false);
}

void Rig::Bind(Generator_c& g) {
  g.AttachVoice(&shell, nullptr);
  g.SetupParameters(nullptr, 1);
  g.Attach(&shell, &tuning);
  g.SetSampleRate(rate);
  g.SetControlStreams(streams.amplitude, streams.pitch, streams.aux);
  g.SetPatchLinks(&out, nullptr);
  g.SetBusA(&xmod);
}

void Rig::ToCrossModulation(Generator_c& g) {
  g.SetPatchLinks(&xmod, nullptr);
}

// Clears finished_ so it holds only this call's pieces. With frames 300 and piece 256 it renders
// 256 frames and then 44. A bus that cannot be read adds a test failure and yields NaN samples,
// which AllFinite then catches too.
std::vector<float> Rig::Render(Generator_c& g, int32_t frames, int32_t piece, Generator_c* modulator) {
  std::vector<float> result;
  finished_.clear();
  for (int32_t done = 0; done < frames;) {
    const int32_t n = std::min(piece, frames - done);
    xmod.BeginBlock(n);
    out.BeginBlock(n);
    if (fillInput) {
      float* in = nullptr;
      if (xmod.BeginMonoWrite(&in, false)) fillInput(in, n);
      // Called even when BeginMonoWrite failed.
      xmod.EndMonoWrite();
    }
    // The modulator renders first so the generator reads its output within the same piece.
    if (modulator) modulator->Render(n);
    finished_.push_back(g.Render(n));
    float* mono = nullptr;
    if (!out.GetMonoRead(&mono, true)) ADD_FAILURE() << "output bus unreadable";
    for (int32_t i = 0; i < n; ++i) result.push_back(mono ? mono[i] : NAN);
    done += n;
  }
  return result;
}

// Works in 256-frame Render calls; each one clears finished_, so back() is the flag of the piece
// just rendered. It can overshoot the limit: limit 1000 gives four pieces, which is 1024 frames.
std::vector<float> Rig::RenderToEnd(Generator_c& g, int32_t limit, bool* finished) {
  std::vector<float> result;
  bool done = false;
  while (!done && static_cast<int32_t>(result.size()) < limit) {
    const std::vector<float> piece = Render(g, 256);
    result.insert(result.end(), piece.begin(), piece.end());
    done = finished_.back();
  }
  if (finished) *finished = done;
  return result;
}

// Reads only the output bus. It neither begins the cross-modulation bus nor writes input into it.
std::vector<float> Rig::RenderStereo(Generator_c& g, int32_t frames, int32_t piece) {
  std::vector<float> result;
  finished_.clear();
  for (int32_t done = 0; done < frames;) {
    const int32_t n = std::min(piece, frames - done);
    out.BeginBlock(n);
    finished_.push_back(g.Render(n));
    float* left = nullptr;
    float* right = nullptr;
    if (!out.GetStereoRead(&left, &right)) ADD_FAILURE() << "output bus unreadable";
    for (int32_t i = 0; i < n; ++i) {
      result.push_back(left ? left[i] : NAN);
      result.push_back(right ? right[i] : NAN);
    }
    done += n;
  }
  return result;
}

bool HaveSox() {
  return std::system("sox --version >/dev/null 2>&1") == 0;
}

bool MakeSoxTone(const std::string& path, int32_t sampleRate, double seconds, int32_t channels,
                 const std::string& synth) {
  char command[512];
  // Repeatable (-R): the 16-bit file is dithered, and sox seeds its dither
  // from the clock otherwise, so each run would test another file.
  std::snprintf(command, sizeof command, "sox -R -n -r %d -c %d -b 16 '%s' synth %.6f %s vol 0.8 2>/dev/null", sampleRate,
                channels, path.c_str(), seconds, synth.c_str());
  return std::system(command) == 0;
}

bool MakeSoxSine(const std::string& path, int32_t sampleRate, double frequency, double seconds, int32_t channels) {
  char synth[64];
  std::snprintf(synth, sizeof synth, "sine %.6f", frequency);
  return MakeSoxTone(path, sampleRate, seconds, channels, synth);
}

// Finds downward zero crossings and places each one at t = (i-1) + a/(a-b): with a = 0.5 and b =
// -0.5 that is halfway between frames. Crossings at 10.0 and 110.0 at 44100 Hz give one period per
// 100 frames, which is 441 Hz. The loop starts at frame 1 or later, so signal[i-1] always exists.
double MeasureFrequency(const std::vector<float>& signal, double sampleRate, int32_t skip) {
  double first = -1.0;
  double last = -1.0;
  int64_t count = 0;
  for (size_t i = static_cast<size_t>(std::max(skip, 1)); i < signal.size(); ++i) {
    const double a = signal[i - 1];
    const double b = signal[i];
    // The buses' near-silent template (+-1e-7) is no signal.
    if (a > 0.0 && b <= 0.0 && a - b > 1e-3) {
      const double t = static_cast<double>(i - 1) + a / (a - b);
      if (first < 0.0) first = t;
      last = t;
      ++count;
    }
  }
  // Fewer than two crossings give no whole period to measure, so the result is 0.
  if (count < 2) return 0.0;
  return static_cast<double>(count - 1) * sampleRate / (last - first);
}

// A ratio of 2 gives 1200 cents and a ratio of 1 gives 0.
double Cents(double ratio) {
  return 1200.0 * std::log2(ratio);
}

bool AllFinite(const std::vector<float>& signal) {
  return std::all_of(signal.begin(), signal.end(), [](float x) { return std::isfinite(x); });
}

// The end is clamped to the signal size, and an empty range gives 0.
float Peak(const std::vector<float>& signal, size_t from, size_t to) {
  float peak = 0.0f;
  for (size_t i = from; i < std::min(to, signal.size()); ++i) peak = std::max(peak, std::fabs(signal[i]));
  return peak;
}

double Rms(const std::vector<float>& signal, size_t from, size_t to) {
  double sum = 0.0;
  size_t n = 0;
  for (size_t i = from; i < std::min(to, signal.size()); ++i, ++n) sum += static_cast<double>(signal[i]) * signal[i];
  // An empty range gives 0 rather than dividing by zero.
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// Correlates the signal with a cosine and a sine at the frequency. Twice the magnitude divided by
// the frame count gives the sine's amplitude, exactly for a whole number of cycles. An empty range
// divides by 1 and gives 0.
double ToneAmplitude(const std::vector<float>& signal, double rate, double frequency, size_t from, size_t to) {
  to = std::min(to, signal.size());
  double re = 0.0;
  double im = 0.0;
  const double w = 2.0 * M_PI * frequency / rate;
  for (size_t i = from; i < to; ++i) {
    re += signal[i] * std::cos(w * static_cast<double>(i));
    im += signal[i] * std::sin(w * static_cast<double>(i));
  }
  const double n = static_cast<double>(to > from ? to - from : 1);
  return 2.0 * std::sqrt(re * re + im * im) / n;
}

// Starts at frame 1 or later so every frame has a predecessor.
float MaxStep(const std::vector<float>& signal, size_t from, size_t to) {
  float step = 0.0f;
  for (size_t i = std::max<size_t>(from, 1); i < std::min(to, signal.size()); ++i)
    step = std::max(step, std::fabs(signal[i] - signal[i - 1]));
  return step;
}

float WildInput(int32_t frame) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kWild[] = {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, -5.0f, 1e9f, 0.0f, 1.7f};
  // Cycles through the seven values: frame 0 gives NaN, frame 1 +inf, and frame 7 gives NaN again.
  return kWild[frame % 7];
}

}  // namespace gen_test
