#pragma once
// FilterFree_c's step update, in line for every loop that runs it (one
// filter, a pair, four lanes): the four-lane batch then interleaves its
// filters' updates instead of calling them one after another.

#include <algorithm>
#include <cstdint>

#include "variators/FilterFree.h"

inline float FilterFree_c::CutoffTarget(float cutoff) const {
  const float c = dsp::ClampFinite(cutoff, 0.0f, 1.0f);
  const double e = static_cast<double>(c * 10.0f - 5.0f);
  // g^4 approximates 2^e: ten octaves, 2^-10 .. 1 of the cutoff scale.
  const double g = ((0.00082312050791077 * e + 0.0157739370387826) * e + 0.174502948013078) * e + 1.0;
  return static_cast<float>(g * g * g * g * 0.03125) * cutoffScale_;
}

inline void FilterFree_c::UpdateMorph(float type) {
  // Types beyond +-5 would take the remainder below 0, off the circle.
  const float t = dsp::ClampFinite(type, -5.0f, 5.0f);
  // fmod (x, 4) of x in 0..20, exactly: the whole fours are exact and the
  // remainder needs fewer bits than x has.
  const float x = t * 2.0f + 10.0f;
  const float b = x - 4.0f * static_cast<float>(static_cast<int32_t>(x * 0.25f));
  float p = morph_;
  // The glide takes the short way across the join between 4 and 0.
  if (b < 1.0f && p > 3.0f)
    p = (b + 4.0f) * 0.01f + p * 0.99f;
  else if (b > 3.0f && p < 1.0f)
    p = b * 0.01f + (p + 4.0f) * 0.99f;
  else
    p = b * 0.01f + p * 0.99f;
  if (p >= 4.0f) p -= 4.0f;
  if (!(p >= 0.0f && p < 4.0f)) p = b;
  morph_ = p;
}

inline void FilterFree_c::UpdateWeights() {
  const float p = morph_;
  wLow_ = wHigh_ = wBand_ = wReject_ = 0.0f;
  if (p < 1.0f) {
    wLow_ = 1.0f - p;
    wBand_ = p;
  } else if (p < 2.0f) {
    wBand_ = 2.0f - p;
    wHigh_ = p - 1.0f;
  } else if (p < 3.0f) {
    wHigh_ = 3.0f - p;
    wReject_ = p - 2.0f;
  } else {
    wReject_ = 4.0f - p;
    wLow_ = p - 3.0f;
  }
}

inline void FilterFree_c::UpdateStep(int32_t step) {
  const float target = CutoffTarget(cutoffStream_[step]);
  d_ = static_cast<float>(static_cast<double>(target) * 0.1 + static_cast<double>(d_) * 0.9);
  f_ = static_cast<double>((2.0f - d_) * d_);
  const float h = dsp::ClampFinite(resonanceStream_[step] * 0.9f, 0.0f, 0.9f);
  q_ = (2.0f - h) * h;
  panState_ = variator::SmoothPan(panState_, panStream_[step]);
  UpdateMorph(typeStream_[step]);
  UpdateWeights();
}
