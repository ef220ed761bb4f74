// A voice's two ladder paths side by side, and the ends the loops across
// filters share: settling, the end of the outputs' writes.

#include "variators/LadderLanes.h"

#include <cstring>

#include "variators/FilterMoogEngines.h"

// The result is ProcessPairAlone's, run on the frame count and inputs that WithPairInputs hands
// the lambda; the lambda's first argument goes unused here.
bool LadderLanes_c::ProcessPair(Filter& a, Filter& b, int32_t frames) {
  return WithPairInputs(a, b, frames, [&](auto, int32_t n, const float* inA, const float* inB) {
    return ProcessPairAlone(a, b, n, inA, inB);
  });
}

// Nothing here reads b's inputs or streams, so b renders through its own Process after a's write
// has ended, in the same order as a.Process then b.Process.
__attribute__((noinline)) bool LadderLanes_c::RenderFirstAlone(Filter& a, Filter& b, int32_t frames, const float* inA,
                                                               float* const* outA) {
  // As a's Process would have done from its write on, then b's own.
  a.ApplyRecalculateRequest();
  a.RenderAlone(frames, inA, outA);
  a.patchLinkA_->EndStereoWrite();
  b.Process(frames);
  return true;
}

__attribute__((noinline)) bool LadderLanes_c::ProcessPairAlone(Filter& a, Filter& b, int32_t frames, const float* inA,
                                                               const float* inB) {
  float* outA[2];
  float* outB[2];
  // Nothing has been begun or changed yet, so false leaves both filters untouched.
  if (!a.patchLinkA_->BeginDirectStereoWrite(&outA[0], &outA[1])) return false;
  // a's write has already begun and must be finished, so a renders alone into outA instead of
  // returning false.
  if (!b.patchLinkA_->BeginDirectStereoWrite(&outB[0], &outB[1])) return RenderFirstAlone(a, b, frames, inA, outA);
  a.ApplyRecalculateRequest();
  b.ApplyRecalculateRequest();
  // Both recalculations are applied before this, because the two-lane loop reads both filters'
  // coefficients from its first sample.
  RenderLadderPairOf(a, b, frames, inA, outA, inB, outB);
  // Both ladders are settled before either write ends, so each output is closed only after its
  // filter's state is final.
  a.SettleLadder();
  b.SettleLadder();
  a.patchLinkA_->EndStereoWrite();
  b.patchLinkA_->EndStereoWrite();
  return true;
}

void LadderLanes_c::RenderPairFromRows(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA,
                                       const float* inB, float* const* outB, const float* rows) {
  // Each filter's four stream pointers are pointed at its rows of the table, PairRow(n, s) rows of
  // kPairRowStride floats in, and the old pointers are kept in kept.
  Filter* const pair[2] = {&a, &b};
  const float* kept[2][4];
  for (int32_t n = 0; n < 2; ++n) {
    for (int32_t s = 0; s < 4; ++s) {
      kept[n][s] = pair[n]->*kStreams[s];
      pair[n]->*kStreams[s] = rows + Filter::PairRow(n, s) * kPairRowStride;
    }
  }
  RenderLadderPairOf(a, b, frames, inA, outA, inB, outB);
  // The own streams are restored before settling, so each filter leaves with its own pointers. Its
  // write is ended only after that.
  for (int32_t n = 0; n < 2; ++n) {
    for (int32_t s = 0; s < 4; ++s) pair[n]->*kStreams[s] = kept[n][s];
    pair[n]->SettleLadder();
    pair[n]->patchLinkA_->EndStereoWrite();
  }
}

bool LadderLanes_c::Alike(const Filter& a, const Filter& b, int32_t frames, const float* inA, const float* inB) {
  // The bits are compared in a fixed order, from the ladder state to the coefficients, streams and
  // input. The first difference returns false.
  DRAVO_ASSERT(frames >= 1 && frames <= kMaxFrames);
  // Bits, not values: a negative zero or a not-a-number must match as well.
  // The state first: it differs first where the paths do.
  const Filter::Channel& l = a.left_;
  const Filter::Channel& r = b.left_;
  if (std::memcmp(l.y, r.y, sizeof l.y) != 0 || std::memcmp(&l.e, &r.e, sizeof l.e) != 0 ||
      std::memcmp(&l.dc, &r.dc, sizeof l.dc) != 0)
    return false;
  if (a.response_ != b.response_ || std::memcmp(&a.rateScale_, &b.rateScale_, sizeof a.rateScale_) != 0) return false;
  const Filter::Ladder& p = a.ladder_;
  const Filter::Ladder& q = b.ladder_;
  if (std::memcmp(&p.k, &q.k, sizeof p.k) != 0 || std::memcmp(&p.p, &q.p, sizeof p.p) != 0 ||
      std::memcmp(&p.r, &q.r, sizeof p.r) != 0 || std::memcmp(&p.cutoff, &q.cutoff, sizeof p.cutoff) != 0 ||
      std::memcmp(&p.resonance, &q.resonance, sizeof p.resonance) != 0)
    return false;
  // The step count rounds up: with 13 frames and a step of 8 frames, (13 + 7) / 8 = 2 steps are
  // compared.
  const size_t steps = static_cast<size_t>((frames + kStepFrames - 1) / kStepFrames);
  // Of the streams, only cutoff and resonance are compared.
  for (int32_t s : {Filter::kPairCutoff, Filter::kPairResonance}) {
    if (std::memcmp(Stream(a, s), Stream(b, s), steps * sizeof(float)) != 0) return false;
  }
  // A shared input pointer matches without reading it.
  return inA == inB || std::memcmp(inA, inB, static_cast<size_t>(frames) * sizeof(float)) == 0;
}

// Only the left channel's state and the ladder coefficients are copied. The streams, response_ and
// rateScale_ of to stay as they were.
void LadderLanes_c::ShareLadder(const Filter& from, Filter& to) {
  to.left_.y[0] = from.left_.y[0];
  to.left_.y[1] = from.left_.y[1];
  to.left_.y[2] = from.left_.y[2];
  to.left_.y[3] = from.left_.y[3];
  to.left_.e = from.left_.e;
  to.left_.dc = from.left_.dc;
  to.ladder_ = from.ladder_;
  to.cutoffCoefficient_ = from.cutoffCoefficient_;
  to.resonance_ = from.resonance_;
  to.ladderK_ = from.ladderK_;
  to.ladderP_ = from.ladderP_;
  to.resonanceScale_ = from.resonanceScale_;
  to.feedback_ = from.feedback_;
}

void LadderLanes_c::RenderSharedPairs(const Pairs& lanes, int32_t frames) {
  // The first filter's pairStoresOutput_ chooses store or mix for every lane.
  if (lanes.filter[0]->pairStoresOutput_)
    RenderLadderLanesOn<variator::StoreOut, 0>(lanes, frames);
  else
    RenderLadderLanesOn<variator::MixOut, 0>(lanes, frames);
}

void LadderLanes_c::RenderPairs(const Pairs& lanes, int32_t pairs, int32_t frames) {
  DRAVO_ASSERT(pairs == 2 || pairs == 4);
  // Four pairs take the template's 2 and two take 1: half the count.
  if (lanes.filter[0]->pairStoresOutput_) {
    if (pairs == 4)
      RenderLadderLanesOn<variator::StoreOut, 2>(lanes, frames);
    else
      RenderLadderLanesOn<variator::StoreOut, 1>(lanes, frames);
  } else if (pairs == 4) {
    RenderLadderLanesOn<variator::MixOut, 2>(lanes, frames);
  } else {
    RenderLadderLanesOn<variator::MixOut, 1>(lanes, frames);
  }
}
