// A voice's two ladder paths side by side, and the ends the loops across
// filters share: settling, the end of the outputs' writes.

#include "variators/LadderLanes.h"

#include "variators/FilterMoogEngines.h"

bool LadderLanes_c::ProcessPair(Filter& a, Filter& b, int32_t frames) {
  return WithPairInputs(a, b, frames, [&](auto, int32_t n, const float* inA, const float* inB) {
    return ProcessPairAlone(a, b, n, inA, inB);
  });
}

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
  if (!a.patchLinkA_->BeginDirectStereoWrite(&outA[0], &outA[1])) return false;
  if (!b.patchLinkA_->BeginDirectStereoWrite(&outB[0], &outB[1])) return RenderFirstAlone(a, b, frames, inA, outA);
  a.ApplyRecalculateRequest();
  b.ApplyRecalculateRequest();
  RenderLadderPairOf(a, b, frames, inA, outA, inB, outB);
  a.SettleLadder();
  b.SettleLadder();
  a.patchLinkA_->EndStereoWrite();
  b.patchLinkA_->EndStereoWrite();
  return true;
}

void LadderLanes_c::RenderPairFromRows(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA,
                                       const float* inB, float* const* outB, const float* rows) {
  Filter* const pair[2] = {&a, &b};
  const float* kept[2][4];
  for (int32_t n = 0; n < 2; ++n) {
    for (int32_t s = 0; s < 4; ++s) {
      kept[n][s] = pair[n]->*kStreams[s];
      pair[n]->*kStreams[s] = rows + Filter::PairRow(n, s) * kPairRowStride;
    }
  }
  RenderLadderPairOf(a, b, frames, inA, outA, inB, outB);
  for (int32_t n = 0; n < 2; ++n) {
    for (int32_t s = 0; s < 4; ++s) pair[n]->*kStreams[s] = kept[n][s];
    pair[n]->SettleLadder();
    pair[n]->patchLinkA_->EndStereoWrite();
  }
}

void LadderLanes_c::RenderPairs(const Pairs& lanes, int32_t pairs, int32_t frames) {
  DRAVO_ASSERT(pairs == 2 || pairs == 4);
  if (lanes.filter[0]->pairStoresOutput_) {
    if (pairs == 4)
      RenderLadderLanesAvx<variator::StoreOut, 2>(lanes, frames);
    else
      RenderLadderLanesAvx<variator::StoreOut, 1>(lanes, frames);
  } else if (pairs == 4) {
    RenderLadderLanesAvx<variator::MixOut, 2>(lanes, frames);
  } else {
    RenderLadderLanesAvx<variator::MixOut, 1>(lanes, frames);
  }
}
