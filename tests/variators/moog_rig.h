// Ladder filters in the test rig for the pair and batch tests: a filter with
// its buses and streams, its twin rendered alone, the ways a voice binds a
// pair's streams, and the comparisons of paired against alone.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/ControlStream.h"
#include "tests/variators/variator_support.h"
#include "variators/FilterMoogSI.h"
#include "variators/LadderLanes.h"

namespace moogtest {

using namespace vartest;

template <class Filter>
class MoogRigOf {
 public:
  explicit MoogRigOf(float rate) : rig(rate) {
    MakeBus(in, "FilBuf1", 2);
    MakeBus(out, "PanBuf1", 2);
    rig.Add(filter, &in, &out);
    filter.SetStreams(cutoff, resonance, gain, pan);
    Fill(0.5f, 0.0f);
    for (float& g : gain) g = 1.0f;
  }
  void Fill(float c, float r) {
    for (int32_t i = 0; i < kStreamValues; ++i) {
      cutoff[i] = c;
      resonance[i] = r;
    }
  }
  void Start(int32_t response, bool flag = false) {
    filter.SetInt(0, FilterMoogSI_c::kType, response);
    filter.NoteOn(0, Note_c(60, 100), flag, false);
  }

  Rig rig;
  InBuffer2_c in, out;
  Filter filter;
  float cutoff[kStreamValues] = {};
  float resonance[kStreamValues] = {};
  float gain[kStreamValues] = {};
  float pan[kStreamValues] = {};
  Driver drive{filter, in, out};
};
using MoogRig = MoogRigOf<FilterMoogSI_c>;

// A filter that overwrites its output bus, as a replacing twin does: the
// flag is set after the filter's own constructor has run.
class StoringMoog : public FilterMoogSI_c {
 public:
  StoringMoog() { storesOutput_ = true; }
};

// Filter n's input for a piece: a sine of its own, with a NaN, a huge value
// and an infinity in some pieces (a chain must settle alike after them).
inline std::vector<float> BrokenSine(int32_t n, int32_t piece, int32_t frames) {
  std::vector<float> x(static_cast<size_t>(frames));
  for (int32_t i = 0; i < frames; ++i)
    x[static_cast<size_t>(i)] = static_cast<float>(0.8 * std::sin((0.05 + 0.031 * n) * (64.0 * piece + i)));
  const size_t last = static_cast<size_t>(frames - 1);
  if (piece == 5 + n) x[last / 2] = kNaN;
  if (piece == 9 - n) x[last] = 3e30f;
  if (piece == 12) x[0] = n == 0 ? kInf : -kInf;
  return x;
}

// Piece piece's input for each filter (a sine of its own) into
// its paired and its alone rig, their outputs begun, and past values of
// each output slot beyond the piece marked with mark.
template <class Rigs>
void FeedSines(Rigs& paired, Rigs& alone, int32_t piece, int32_t frames, int32_t past = 0, float mark = 0.0f) {
  std::vector<float> x(static_cast<size_t>(frames));
  for (int32_t n = 0; n < static_cast<int32_t>(paired.size()); ++n) {
    for (int32_t i = 0; i < frames; ++i)
      x[static_cast<size_t>(i)] = static_cast<float>(0.7 * std::sin((0.02 + 0.013 * n) * (piece * frames + i)));
    for (auto* list : {&paired, &alone}) {
      MoogRig& rig = *(*list)[static_cast<size_t>(n)];
      WriteBus(rig.in, {x.data()}, frames);
      rig.out.BeginBlock(frames);
      for (int32_t slot : {0, 2}) std::fill_n(rig.out.GetSlot(slot) + frames, past, mark);
    }
  }
}

// How far a paired filter's output may lie from its twin's alone, whose
// peak is peak: nowhere, but where the four-lane and pair loops take their
// copies with fused products (LadderLanes_c::FusedLanes), whose lanes round within a
// millionth (-120 dB) of full scale, or of the peak where it is louder (the
// cases' signals come near full scale; a piece of one frame may catch a
// quiet frame alone).
inline float AsAloneTolerance(float peak) {
  return LadderLanes_c::FusedLanes() ? 1e-6f * std::max(peak, 1.0f) : 0.0f;
}

// A paired filter's output channel p as its twin's alone, a, frame by
// frame, within AsAloneTolerance.
inline void ExpectChannelAsAlone(const std::vector<float>& p, const std::vector<float>& a) {
  ASSERT_EQ(p.size(), a.size());
  const float tolerance = AsAloneTolerance(PeakAbs(a));
  for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(p[i], a[i], tolerance) << "frame " << i;
}

// A value a paired filter keeps (its pan state, its coefficients) as its
// twin's alone: the same, or within a millionth of it where
// AsAloneTolerance allows for the fused copy.
template <class T>
::testing::AssertionResult StateAsAlone(T paired, T alone) {
  const double tolerance = static_cast<double>(AsAloneTolerance(0.0f)) * std::fabs(static_cast<double>(alone));
  if (std::fabs(static_cast<double>(paired) - static_cast<double>(alone)) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << paired << " paired, " << alone << " alone";
}

// Paired filter n sounds frame by frame as its twin alone for frames, and
// the past values of its output slots (past of them marked with mark before
// the piece) are left alone.
template <class Rigs>
void ExpectFilterAsAlone(Rigs& paired, Rigs& alone, size_t n, int32_t frames, int32_t past = 0, float mark = 0.0f) {
  const auto p = ReadBus(paired[n]->out, frames), a = ReadBus(alone[n]->out, frames);
  ASSERT_GT(PeakAbs(a[0]), 0.0f) << "filter " << n;
  for (size_t ch : {0u, 1u})
    ASSERT_NO_FATAL_FAILURE(ExpectChannelAsAlone(p[ch], a[ch])) << "filter " << n << " channel " << ch;
  for (int32_t slot : {0, 2}) {
    const float* after = paired[n]->out.GetSlot(slot) + frames;
    for (int32_t i = 0; i < past; ++i) ASSERT_EQ(after[i], mark) << "filter " << n << " past " << i;
  }
}

// Each paired filter sounds as its twin alone (ExpectFilterAsAlone).
template <class Rigs>
void ExpectPairedAsAlone(Rigs& paired, Rigs& alone, int32_t frames, int32_t past = 0, float mark = 0.0f) {
  for (size_t n = 0; n < paired.size(); ++n)
    ASSERT_NO_FATAL_FAILURE(ExpectFilterAsAlone(paired, alone, n, frames, past, mark));
}

// While it lives, pairs run on the SSE2 baseline copy, pair by pair: a case
// run with and without it checks every copy this processor has.
struct BaselineOnly {
  explicit BaselineOnly(bool on) { LadderLanes_c::UseBaselinePairLoop(on); }
  ~BaselineOnly() { LadderLanes_c::UseBaselinePairLoop(false); }
  BaselineOnly(const BaselineOnly&) = delete;
  BaselineOnly& operator=(const BaselineOnly&) = delete;
};

// The loops a case may run pairs on: the default (with AVX the four-lane
// loop and the VEX pair loop, on their copies with fused products where the
// processor has FMA), their AVX and VEX copies whose lanes give each
// filter's bits, and the SSE2 baseline pair loop alone (nothing waits for
// four lanes).
enum class Loops { kDefault, kExactLanes, kBaseline };
constexpr Loops kEveryLoops[] = {Loops::kDefault, Loops::kExactLanes, Loops::kBaseline};

inline const char* LoopsName(Loops loops) {
  return loops == Loops::kDefault ? "" : loops == Loops::kExactLanes ? ", exact lanes" : ", baseline loop";
}

// While it lives, pairs run on loops.
struct LoopsOnly {
  explicit LoopsOnly(Loops loops) {
    LadderLanes_c::UseBaselinePairLoop(loops == Loops::kBaseline);
    LadderLanes_c::UseFusedLanes(loops == Loops::kDefault);
  }
  ~LoopsOnly() {
    LadderLanes_c::UseBaselinePairLoop(false);
    LadderLanes_c::UseFusedLanes(true);
  }
  LoopsOnly(const LoopsOnly&) = delete;
  LoopsOnly& operator=(const LoopsOnly&) = delete;
};

// How the paired filters' streams are bound: each its own arrays (as the
// twins rendered alone), a voice's pair as the rows of one table (as a voice
// binds them, read in place), so with the word that they stay while parked
// (parked pairs read in place too), or each filter as its rows of a table of
// its own (each looks bound as a table, the pair is not one). The four-lane
// loop takes a pair along only when bound as one table.
enum class Binding { kOwnArrays, kOneTable, kOneTableKept, kTablePerFilter };

inline const char* BindingName(Binding binding) {
  switch (binding) {
    case Binding::kOwnArrays:
      return "own arrays";
    case Binding::kOneTable:
      return "one table";
    case Binding::kOneTableKept:
      return "one table kept";
    case Binding::kTablePerFilter:
      return "table per filter";
  }
  return "";
}

struct PairTable {
  alignas(64) float rows[FilterMoogSI_c::kPairRows][FilterMoogSI_c::kPairRowStride] = {};
};

// The table rows paired filter n (n / 2 the voice) reads stream s from under
// binding (null: its own arrays).
inline float* BoundRow(std::vector<PairTable>& tables, Binding binding, int32_t n, int32_t s) {
  if (binding == Binding::kOwnArrays) return nullptr;
  PairTable& t = tables[static_cast<size_t>(binding == Binding::kTablePerFilter ? n : n / 2)];
  return t.rows[FilterMoogSI_c::PairRow(n % 2, s)];
}

template <class Rig>
void Bind(Rig& rig, std::vector<PairTable>& tables, Binding binding, int32_t n) {
  if (binding == Binding::kOwnArrays) return;
  const auto row = [&](int32_t s) { return BoundRow(tables, binding, n, s); };
  rig.filter.SetStreams(row(FilterMoogSI_c::kPairCutoff), row(FilterMoogSI_c::kPairResonance),
                        row(FilterMoogSI_c::kPairGain), row(FilterMoogSI_c::kPairPan));
  rig.filter.KeepStreamsWhileParked(binding != Binding::kOneTable);
}

// The rig's stream values into the rows its filter is bound to.
template <class Rig>
void Load(Rig& rig, std::vector<PairTable>& tables, Binding binding, int32_t n) {
  if (binding == Binding::kOwnArrays) return;
  const float* const from[4] = {rig.cutoff, rig.resonance, rig.gain, rig.pan};
  for (int32_t s = 0; s < 4; ++s) std::copy_n(from[s], kStreamValues, BoundRow(tables, binding, n, s));
}

// count (four unless told) ladders started alternately as 24 and 12 dB with
// the given resonance, each with a twin rendered alone; the paired ones bound
// and loaded as their voice's table, kept while parked.
inline void StartKeptFour(std::vector<std::unique_ptr<MoogRig>>& paired, std::vector<std::unique_ptr<MoogRig>>& alone,
                          std::vector<PairTable>& tables, float resonance, int32_t count = 4) {
  for (int32_t n = 0; n < count; ++n) {
    for (auto* list : {&paired, &alone}) {
      list->push_back(std::make_unique<MoogRig>(kRate));
      list->back()->Fill(0.4f + 0.1f * static_cast<float>(n), resonance);
      list->back()->Start(n % 2 == 0 ? FilterMoogSI_c::kLp24 : FilterMoogSI_c::kLp12);
    }
    Bind(*paired.back(), tables, Binding::kOneTableKept, n);
    Load(*paired.back(), tables, Binding::kOneTableKept, n);
  }
}

}  // namespace moogtest
