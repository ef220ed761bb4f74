// Test rig for processors: the shell's module table, patch bay and buses
// around the modules under test, so that every processor is bound as the
// product binds it (input through ConnectRowInput, outputs through patch-bay
// routes), plus a piece-by-piece driver and the measurements the tests make
// (level of a sine at its frequency, peaks, finiteness).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <limits>
#include <vector>

#include "framework/Part.h"
#include "framework/ShellLink.h"
#include "shell/AudioPatchBay.h"
#include "shell/InBuffer2.h"
#include "shell/ModuleTable.h"
#include "variators/VariatorBase.h"

namespace vartest {

constexpr float kRate = 44100.0f;
constexpr int32_t kPiece = 256;
constexpr int32_t kStreamValues = kPiece / 8 + 2;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kPi = 3.141592653589793;

// Routes starting parts through the rig's patch bay and binds module rows.
class RigShell : public ShellLink_c, public ModuleTableHost_i {
 public:
  void RouteStartingPart(Part_c* part, int32_t set) override;
  void ApplyToModuleCopies(int32_t, int32_t, Part_c*, int32_t) override {}
  ShellLink_c* GetRowShellLink() override { return this; }
  TuningLink_c* GetRowTuning() override { return nullptr; }
  int32_t GetProgramSlots() override { return sets; }
  int32_t GetEffectProgramSlots() override { return 0; }
  bool GetValidSampleRate(float* rate) override;

  AudioPatchBay_c* bay = nullptr;
  int32_t sets = 2;
  float sampleRate = kRate;
  int32_t routeRequests = 0;
};

class Rig {
 public:
  explicit Rig(float rate = kRate);

  // The part as a row of its own: bound (shell link, parameter set, sample
  // rate), reading `input`, and, when outA is given, routed to outA/outB by a
  // fixed route. Returns the row.
  int32_t Add(Part_c& part, InBuffer2_c* input, InBuffer2_c* outA, InBuffer2_c* outB = nullptr);

  RigShell shell;
  ModuleTable_c table{&shell};
  AudioPatchBay_c bay{AudioPatchBay_c::kShellCapacity, AudioPatchBay_c::kShellCapacity, &table};
};

// A voice bus like the product's (256 frames, cleared per voice).
void MakeBus(InBuffer2_c& bus, const char* name, int32_t channels);

// Starts the bus's block and writes the samples as mono, stereo or surround
// content (channels.size() 1, 2 or 6).
void WriteBus(InBuffer2_c& bus, const std::vector<const float*>& channels, int32_t frames);
// The bus's block as six channels (L, R, C, Lfe, LS, RS) as a reader sees them:
// mono content on every main channel, stereo content on L/LS and R/RS.
std::array<std::vector<float>, 6> ReadBus(InBuffer2_c& bus, int32_t frames);

// Drives a processor piece by piece as a voice does: per piece the input bus
// gets the input, the output buses start afresh, `beforePiece` fills the
// control streams, Process runs, and the output is appended.
struct Driver {
  using Input = std::function<void(int64_t frame, float* left, float* right)>;
  using PieceHook = std::function<void(int64_t firstFrame, int32_t frames)>;

  Driver(VariatorBase_c& processor, InBuffer2_c& input, InBuffer2_c& output) : p(processor), in(input), out(output) {}

  // Renders frames in pieces of `piece`; the input is mono when stereoInput
  // is false (left only). Keeps output channels 0..5 when keep is true.
  void Render(int64_t frames, const Input& input, bool stereoInput, bool keep = true, int32_t piece = kPiece);
  void Clear();

  VariatorBase_c& p;
  InBuffer2_c& in;
  InBuffer2_c& out;
  InBuffer2_c* out2 = nullptr;
  PieceHook beforePiece;
  std::array<std::vector<float>, 6> captured;
  std::array<std::vector<float>, 6> captured2;
  bool allFinite = true;
};

Driver::Input Sine(double frequency, double amplitude, float rate = kRate);
Driver::Input Constant(float value);

// Amplitude of the component at `frequency` in x[first..], Hann-windowed.
double ToneAmplitude(const std::vector<float>& x, size_t first, double frequency, float rate = kRate);
float PeakAbs(const std::vector<float>& x, size_t first = 0, size_t last = SIZE_MAX);
bool AllFinite(const std::vector<float>& x);
double ToDb(double ratio);

// e^{-j w}: the delay operator of a recurrence at normalised frequency w.
std::complex<double> Delay(double w);

// Magnitude response measured with a sum of sines (one per frequency, each of
// `amplitude`), after `settle` frames, against expected (w) = |H (e^{jw})|:
// within 0.25 dB down to -40 dB, within 1 dB down to -70 dB, and below -60 dB
// wherever less than -70 dB is expected. Measures the left output.
void ExpectResponse(Driver& drive, float rate, const std::vector<double>& frequencies,
                    const std::function<double(double w)>& expected, double amplitude, const std::string& label,
                    int64_t settle = 24576, int64_t measure = 16384);
// Frequencies around fc: fc x {1/4, 1/2, 1, 2, 4}, kept inside 30 Hz .. 0.45 rate.
std::vector<double> AroundCutoff(double fcHz, float rate);

}  // namespace vartest
