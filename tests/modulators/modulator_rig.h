// A stand-in for the voice side of a modulator: it owns the module and its
// parameter set, binds the three outputs, and renders 256-frame pieces into a
// control stream of the shell's pool (one value per 8 frames), keeping every
// value as a trace that tests measure like a listener would: durations,
// levels, periods, jumps.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/Note.h"
#include "modulators/ModulatorOutput.h"
#include "shell/ControlStream.h"

namespace modtest {

constexpr int32_t kTicksPerPiece = 32;  // 256 frames / 8
constexpr int32_t kFramesPerTick = 8;

template <class M>
class Rig {
 public:
  explicit Rig(float sampleRate = 44100.0f, int32_t sets = 1) {
    ParaSet_c* shared = nullptr;
    module.SetupParameters(&shared, sets);
    module.SetSampleRate(sampleRate);
    out.Bind(module);
    streams.AttachPool(pool);
  }

  // Sets through the part, as the shell does (change notice included).
  void Set(int32_t index, int32_t value, int32_t set = 0) { module.SetInt(set, index, value); }

  void NoteOn(int32_t key = 60, int32_t velocity = 100, bool flag = false, bool legato = false, int32_t set = 0) {
    module.NoteOn(set, Note_c(key, velocity), flag, legato);
  }
  void NoteOff(int32_t key = 60) { module.NoteOff(0, Note_c(key, 0)); }

  // Renders whole pieces covering `ticks` ticks (the last one may be cut)
  // and appends every tick's value to the trace.
  void Render(int32_t ticks) {
    float* stream = streams.Get(kStream);
    while (ticks > 0) {
      const int32_t n = ticks < kTicksPerPiece ? ticks : kTicksPerPiece;
      for (int32_t i = 0; i < ControlStreamPool::kValues; ++i) stream[i] = kMark;
      out.Render(module, stream, n);
      for (int32_t i = 0; i < n; ++i) trace.push_back(stream[i]);
      ticks -= n;
    }
  }
  void RenderSeconds(double seconds) { Render(static_cast<int32_t>(seconds * module.GetControlRate()) + 1); }

  float Last() const { return trace.empty() ? out.value : trace.back(); }
  int32_t Now() const { return static_cast<int32_t>(trace.size()); }

  // A value no modulator writes: a stream slot still holding it was skipped.
  static constexpr float kMark = -12345.0f;
  static constexpr int32_t kStream = 5;

  M module;
  ModulatorOutput_c out;
  ControlStreamPool pool;
  VoiceBusTable streams;
  std::vector<float> trace;
};

// First index >= from where pred(trace[i]) holds, or -1.
template <class Pred>
int32_t FirstWhere(const std::vector<float>& t, int32_t from, Pred pred) {
  for (size_t i = static_cast<size_t>(from < 0 ? 0 : from); i < t.size(); ++i)
    if (pred(t[i])) return static_cast<int32_t>(i);
  return -1;
}

// Index of the first largest value at or after `from`.
inline int32_t PeakIndex(const std::vector<float>& t, int32_t from = 0) {
  int32_t best = from;
  for (size_t i = static_cast<size_t>(from); i < t.size(); ++i)
    if (t[i] > t[static_cast<size_t>(best)]) best = static_cast<int32_t>(i);
  return best;
}

// First index >= from after which the trace stops moving (a step below eps).
inline int32_t FlatFrom(const std::vector<float>& t, int32_t from, float eps = 1e-7f) {
  for (size_t i = static_cast<size_t>(from); i + 1 < t.size(); ++i)
    if (std::fabs(t[i + 1] - t[i]) < eps) return static_cast<int32_t>(i);
  return -1;
}

// Largest step between neighbouring ticks in [from, to).
inline float LargestStep(const std::vector<float>& t, int32_t from, int32_t to) {
  float step = 0.0f;
  for (int32_t i = from; i + 1 < to && i + 1 < static_cast<int32_t>(t.size()); ++i)
    step = std::fmax(step, std::fabs(t[static_cast<size_t>(i) + 1] - t[static_cast<size_t>(i)]));
  return step;
}

// Ticks where the trace crosses zero upward, from `from` on.
inline std::vector<int32_t> RisingCrossings(const std::vector<float>& t, int32_t from = 0) {
  std::vector<int32_t> at;
  for (size_t i = static_cast<size_t>(from) + 1; i < t.size(); ++i)
    if (t[i - 1] < 0.0f && t[i] >= 0.0f) at.push_back(static_cast<int32_t>(i));
  return at;
}

// Mean distance between the first and last of a list of crossings.
inline double MeanPeriod(const std::vector<int32_t>& at) {
  if (at.size() < 2) return 0.0;
  return static_cast<double>(at.back() - at.front()) / static_cast<double>(at.size() - 1);
}

}  // namespace modtest
