#pragma once
// HighPassLanes_c: the high-pass response of four filters on mono input in
// the four lanes of one SSE register (two voices' pairs). One filter's chain
// waits on its two one-poles every frame; four of them in one register do
// the work of four in about the time of one. Each lane runs the single
// filter's operations in its order, its steps through the filter's own
// engine, so every filter gives the bits of its own render. Which filters
// meet here is the voice walk's choice (product/DravoHighPassBatch.h).
// Measured by bench_variators BM_FilterMoogSIMonoPair (arguments 2, 2).

#include <cstdint>

#include "variators/FilterMoogSI.h"

class HighPassLanes_c {
 public:
  using Filter = FilterMoogSI_c;
  static constexpr int32_t kMaxFrames = Filter::kMaxFrames;
  static constexpr int32_t kStepFrames = Filter::kStepFrames;
  static constexpr int32_t kSteps = kMaxFrames / kStepFrames;
  static constexpr int32_t kLanes = 4;
  // Cutoff, resonance, gain, pan.
  static constexpr int32_t kStreams = 4;
  using Rows = float[kStreams][kSteps];

  // A pair's reads and begun writes.
  struct PairIo {
    const float* in[2] = {};
    float* out[2][2] = {};
  };

  // The lanes: filters 0, 1 one voice's pair, 2, 3 the next one's, each
  // with its input, its begun output and the streams it reads (null: those
  // it is bound to).
  struct Quad {
    Filter* filter[kLanes] = {};
    const float* in[kLanes] = {};
    float* out[kLanes][2] = {};
    const Rows* rows[kLanes] = {};
  };

  enum class PairStart { kRefused, kFirstOnly, kBegun };
  // A voice's two high-pass paths as FilterMoogSI_c::ProcessMonoPair takes
  // them, up to the render: kRefused (nothing done) where it would not take
  // them, they differ in output policy, or a bus hands out no direct read
  // or write; kFirstOnly where only a's output took its write
  // (RenderFirstAlone goes on); else kBegun, with frames held to a piece,
  // the inputs read, both writes begun and the pending recalculations
  // taken.
  static PairStart BeginPair(Filter& a, Filter& b, int32_t& frames, PairIo& io);
  // After kFirstOnly: a rendered alone into its begun write, b through
  // Process.
  static void RenderFirstAlone(Filter& a, Filter& b, int32_t frames, const PairIo& io);
  // The pair begun with io rendered as ProcessMonoPair renders it, reading
  // rows (null: the streams as bound); settled and its writes ended.
  static void RenderPair(Filter& a, Filter& b, int32_t frames, const PairIo& io, const Rows* rows = nullptr);
  // The four lanes over frames (1..kMaxFrames), four distinct filters, all
  // adding or all storing, no filter's output another's input; settled,
  // the writes ended in lane order.
  static void RenderQuad(const Quad& quad, int32_t frames);

  // What the walker reads of a filter.
  static bool StoresOutput(const Filter& f) { return f.StoresOutput(); }
  static const InBuffer2_c* Input(const Filter& f) { return f.busA_; }
  static const InBuffer2_c* Output(const Filter& f) { return f.patchLinkA_; }
  // The first steps of f's bound streams into rows.
  static void CopyStreams(const Filter& f, int32_t steps, Rows& rows);

 private:
  template <class Out>
  static void RenderQuadOf(const Quad& quad, int32_t frames);
  // f's bound streams and rows exchanged (nothing where rows is null).
  static void ExchangeStreams(Filter& f, const Rows* rows, const float** kept);
  static void RestoreStreams(Filter& f, const Rows* rows, const float* const* kept);
};
