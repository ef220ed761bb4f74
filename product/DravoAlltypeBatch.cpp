// The voices' alltype pairs across voices: a voice's pair rendered at once,
// or with four lanes parked until the next voice's pair joins it.

#include "product/DravoAlltypeBatch.h"

#include <algorithm>

#include "platform/os/Assert.h"

// Returns false only when BeginPair refuses the pair; every other path ends with the pair rendered
// or parked. A begun pair that joins three parked pairs runs with them at once, and one that does
// not join flushes them first, so a loop never mixes pairs that JoinsParked rejects.
bool DravoAlltypeBatch_c::ProcessPair(Filter& a, Filter& b, int32_t frames, DravoAlltypeBatch_c* batch) {
  // Without a batch, or with an empty batch while Lanes::FourLanes is false, the pair runs the
  // plain two-lane way and the batch is not touched.
  if (batch == nullptr || (!batch->Waiting() && !Lanes::FourLanes())) return Filter::ProcessPair(a, b, frames);
  Lanes::PairIo io;
  switch (Lanes::BeginPair(a, b, frames, io)) {
    case Lanes::PairStart::kRefused:
      return false;
    case Lanes::PairStart::kRendered:
      return true;
    case Lanes::PairStart::kBegun:
      break;
  }
  if (batch->Waiting()) {
    const bool joins = batch->JoinsParked(a, b, frames);
    // kMaxParked is 3, so a fourth joining pair fills lanes 6 and 7 of the eight-lane loop. A
    // joining pair that finds fewer parked pairs falls through to Park and waits with them.
    if (joins && batch->parkedPairs_ == kMaxParked) {
      batch->RenderOctet(a, b, frames, io);
      return true;
    }
    if (!joins) batch->Flush();
  }
  // With four lanes off, this is reached only when a batch was waiting, and after the flush this
  // pair renders alone.
  if (!Lanes::FourLanes()) {
    Lanes::RenderPair(a, b, frames, io);
    return true;
  }
  batch->Park(a, b, frames, io);
  return true;
}

bool DravoAlltypeBatch_c::JoinsParked(const Filter& a, const Filter& b, int32_t frames) const {
  // All parked pairs share one frames_ count, so a pair of another length cannot join. Each parked
  // pair must also accept a and b through Lanes::JoinsPair.
  if (frames != frames_) return false;
  for (int32_t p = 0; p < parkedPairs_; ++p)
    if (!Lanes::JoinsPair(a, b, *parked_[p][0], *parked_[p][1])) return false;
  return true;
}

void DravoAlltypeBatch_c::Park(Filter& a, Filter& b, int32_t frames, const Lanes::PairIo& io) {
  DRAVO_ASSERT(parkedPairs_ < kMaxParked && frames > 0 && frames <= kMaxFrames);
  DRAVO_ASSERT(!Waiting() || frames == frames_);
  // The inputs are copied because later voices rewrite them. The output pointers are only kept,
  // and they are written at render time.
  const int32_t p = parkedPairs_++;
  parked_[p][0] = &a;
  parked_[p][1] = &b;
  frames_ = frames;
  // Rounds up to whole steps: 40 frames in steps of 16 frames give (40 + 15) / 16 = 3 steps of
  // each control stream to copy.
  const int32_t steps = (frames + Lanes::kStepFrames - 1) / Lanes::kStepFrames;
  for (int32_t n = 0; n < 2; ++n) {
    std::copy_n(io.in[n], frames, in_[p][n]);
    out_[p][n][0] = io.out[n][0];
    out_[p][n][1] = io.out[n][1];
    Lanes::CopyStreams(*parked_[p][n], steps, streams_[p][n]);
  }
}

template <class Fn>
void DravoAlltypeBatch_c::WithParkedStreams(Fn&& fn) {
  // Starts as pointers to the batch's stream copies. ExchangeStreams trades them with each
  // filter's own, and the second call after fn trades them back.
  const float* streams[kMaxParked][2][kStreams];
  for (int32_t p = 0; p < parkedPairs_; ++p)
    for (int32_t n = 0; n < 2; ++n) {
      for (int32_t s = 0; s < kStreams; ++s) streams[p][n][s] = streams_[p][n][s];
      Lanes::ExchangeStreams(*parked_[p][n], streams[p][n]);
    }
  fn();
  for (int32_t p = 0; p < parkedPairs_; ++p)
    for (int32_t n = 0; n < 2; ++n) Lanes::ExchangeStreams(*parked_[p][n], streams[p][n]);
  // Cleared only after fn, so fn still sees the parked count; from here on the batch is empty.
  parkedPairs_ = 0;
}

void DravoAlltypeBatch_c::Flush() {
  if (!Waiting()) return;
  // Two parked pairs run four lanes wide, a third (or a lone one) two lanes
  // wide after them, in the order the voices came.
  WithParkedStreams([&] {
    int32_t p = 0;
    // At most 3 pairs are parked, so after the quad only pair 2 can be left. With a single parked
    // pair, p stays 0 and that pair renders two lanes wide.
    if (parkedPairs_ >= 2) {
      Filter* const f[4] = {parked_[0][0], parked_[0][1], parked_[1][0], parked_[1][1]};
      const float* const in[4] = {in_[0][0], in_[0][1], in_[1][0], in_[1][1]};
      float* const out[4][2] = {{out_[0][0][0], out_[0][0][1]},
                                {out_[0][1][0], out_[0][1][1]},
                                {out_[1][0][0], out_[1][0][1]},
                                {out_[1][1][0], out_[1][1][1]}};
      Lanes::QuadStep steps[kSteps];
      Lanes::QuadStep* const quadSteps[1] = {steps};
      // The quad's coefficients are taken inside WithParkedStreams, so they come from the parked
      // stream copies and not from streams that later voices have since rewritten.
      Lanes::StepsOf(f, 1, frames_, quadSteps);
      Lanes::RenderQuad(f, frames_, in, out, steps, lanes_[0]);
      p = 2;
    }
    if (p < parkedPairs_) {
      Lanes::PairIo io;
      for (int32_t n = 0; n < 2; ++n) {
        io.in[n] = in_[p][n];
        io.out[n][0] = out_[p][n][0];
        io.out[n][1] = out_[p][n][1];
      }
      Lanes::RenderPair(*parked_[p][0], *parked_[p][1], frames_, io);
    }
  });
}

void DravoAlltypeBatch_c::RenderOctet(Filter& a, Filter& b, int32_t frames, const Lanes::PairIo& io) {
  DRAVO_ASSERT(parkedPairs_ == kMaxParked);
  Filter* const f[8] = {parked_[0][0], parked_[0][1], parked_[1][0], parked_[1][1],
                        parked_[2][0], parked_[2][1], &a,            &b};
  const float* const in[8] = {in_[0][0], in_[0][1], in_[1][0], in_[1][1], in_[2][0], in_[2][1], io.in[0], io.in[1]};
  float* const out[8][2] = {{out_[0][0][0], out_[0][0][1]}, {out_[0][1][0], out_[0][1][1]},
                            {out_[1][0][0], out_[1][0][1]}, {out_[1][1][0], out_[1][1][1]},
                            {out_[2][0][0], out_[2][0][1]}, {out_[2][1][0], out_[2][1][1]},
                            {io.out[0][0], io.out[0][1]},   {io.out[1][0], io.out[1][1]}};
  Lanes::QuadStep steps[2][kSteps];
  Lanes::QuadStep* const quadSteps[2] = {steps[0], steps[1]};
  // Only the step computation needs the parked streams exchanged; a and b are the current pair and
  // read their own. WithParkedStreams also empties the batch, so the render below runs with
  // parkedPairs_ already 0, while f still holds the parked filters.
  WithParkedStreams([&] { Lanes::StepsOf(f, 2, frames, quadSteps); });
  const Lanes::QuadStep* const octetSteps[2] = {steps[0], steps[1]};
  Lanes::RenderOctet(f, frames, in, out, octetSteps, lanes_);
}
