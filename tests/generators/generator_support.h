// A small voice rig for generator tests: the shell's tuning table, a
// stand-in shell link, the layer's control streams and the buses a voice
// gives its generators (an output bus cleared per voice and a unity-cleared
// cross-modulation bus). Rendering runs piece by piece as a voice does:
// each bus begins its block, the generators render, and the output is read
// back through the bus.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/ShellLink.h"
#include "generators/Generator.h"
#include "shell/InBuffer2.h"
#include "shell/NoteFreqTable.h"
#include "tests/support/TempDir.h"

namespace gen_test {

class FakeShell : public ShellLink_c {
 public:
  void RouteStartingPart(Part_c*, int32_t) override { ++routeRequests; }
  void ApplyToModuleCopies(int32_t, int32_t, Part_c*, int32_t) override {}
  int32_t routeRequests = 0;
};

// One layer's control streams, each a whole piece plus the spare values.
struct Streams {
  float amplitude[Generator_c::kStreamValues];
  float pitch[Generator_c::kStreamValues];
  float aux[Generator_c::kStreamValues];
  float loopEnd[Generator_c::kStreamValues];
  Streams() { Fill(1.0f, 0.0f, 0.0f, 0.0f); }
  void Fill(float amp, float pitchValue, float auxValue, float loopEndValue);
};

class Rig {
 public:
  explicit Rig(float rate = 44100.0f);

  // Attaches g as the voice would (shell link, tuning, own parameter set,
  // sample rate, streams, output on the output bus, input from the
  // cross-modulation bus).
  void Bind(Generator_c& g);
  // Sends the generator's output into the cross-modulation bus instead.
  void ToCrossModulation(Generator_c& g);

  // Renders frames of g (and, first, of the modulating layer when given)
  // in pieces; returns the mono output read back from the output bus.
  std::vector<float> Render(Generator_c& g, int32_t frames, int32_t piece = 256, Generator_c* modulator = nullptr);
  // Renders piece by piece until g reports finished or limit frames are out.
  std::vector<float> RenderToEnd(Generator_c& g, int32_t limit, bool* finished = nullptr);
  // The same for a stereo output (left, right interleaved per frame).
  std::vector<float> RenderStereo(Generator_c& g, int32_t frames, int32_t piece = 256);
  // Result of the last Render call of the generator, per piece.
  const std::vector<bool>& Finished() const { return finished_; }

  // When set, writes each piece's input signal into the cross-modulation
  // bus (added to its unity content, as a previous layer's output is).
  std::function<void(float* in, int32_t frames)> fillInput;

  float rate;
  NoteFreqTable_c tuning;
  FakeShell shell;
  InBuffer2_c out;
  InBuffer2_c xmod;
  Streams streams;

 private:
  std::vector<bool> finished_;
};

// A temporary folder, removed with everything in it.
using TempDir = testsupport::TempDir;

bool HaveSox();
// Writes a 16-bit WAV file of a sine made by sox; true on success.
bool MakeSoxSine(const std::string& path, int32_t rate, double frequency, double seconds, int32_t channels = 1);
// The same for any sox synth description ("sawtooth 1", "sine 200 sine 300").
bool MakeSoxTone(const std::string& path, int32_t rate, double seconds, int32_t channels, const std::string& synth);

// Frequency from the downward zero crossings of a signal (interpolated
// between frames), over the crossings from skip frames on.
double MeasureFrequency(const std::vector<float>& signal, double rate, int32_t skip = 0);
double Cents(double ratio);
bool AllFinite(const std::vector<float>& signal);
float Peak(const std::vector<float>& signal, size_t from = 0, size_t to = SIZE_MAX);
double Rms(const std::vector<float>& signal, size_t from = 0, size_t to = SIZE_MAX);
// Amplitude of the sine component at frequency in signal[from, to).
double ToneAmplitude(const std::vector<float>& signal, double rate, double frequency, size_t from = 0,
                     size_t to = SIZE_MAX);
// Largest frame-to-frame step.
float MaxStep(const std::vector<float>& signal, size_t from = 0, size_t to = SIZE_MAX);

// A generator's baseline loop (its static UseBaselineLoop) for the length
// of a scope, where a wider loop would run.
template <class G>
struct BaselineLoop {
  BaselineLoop() { G::UseBaselineLoop(true); }
  ~BaselineLoop() { G::UseBaselineLoop(false); }
};

// Input values at the extremes a previous layer may send, one per frame in
// turn: not-a-number, infinities, negative and huge values.
float WildInput(int32_t frame);

}  // namespace gen_test
