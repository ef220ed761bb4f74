#include "generators/IntegralLanes.h"

#include <emmintrin.h>

namespace {

// Positions 4k .. 4k+3 as doubles, their frames and the fractions.
struct Four {
  alignas(16) int32_t i[4];
  __m128d tLow;
  __m128d tHigh;
};

// Catmull-Rom of one channel at four positions, every value that of
// IntegralData::Cubic: the same single-precision coefficients, the same
// double-precision Horner steps.
inline __m128 CubicFour(const float* x, const Four& f) {
  // One row of four points per position; the transpose makes a row per point.
  __m128 xm1 = _mm_loadu_ps(x + f.i[0] - 1);
  __m128 x0 = _mm_loadu_ps(x + f.i[1] - 1);
  __m128 x1 = _mm_loadu_ps(x + f.i[2] - 1);
  __m128 x2 = _mm_loadu_ps(x + f.i[3] - 1);
  _MM_TRANSPOSE4_PS(xm1, x0, x1, x2);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 a = _mm_mul_ps(half, _mm_sub_ps(x1, xm1));
  const __m128 b = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(2.0f), x1), xm1),
                              _mm_mul_ps(half, _mm_add_ps(_mm_mul_ps(_mm_set1_ps(5.0f), x0), x2)));
  const __m128 c = _mm_mul_ps(half, _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(3.0f), _mm_sub_ps(x0, x1)), xm1), x2));
  const auto horner = [](__m128 v0, __m128 va, __m128 vb, __m128 vc, __m128d t) {
    const __m128d inner = _mm_add_pd(_mm_cvtps_pd(vb), _mm_mul_pd(t, _mm_cvtps_pd(vc)));
    const __m128d middle = _mm_add_pd(_mm_cvtps_pd(va), _mm_mul_pd(t, inner));
    return _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(v0), _mm_mul_pd(t, middle)));
  };
  const __m128 low = horner(x0, a, b, c, f.tLow);
  const __m128 high = horner(_mm_movehl_ps(x0, x0), _mm_movehl_ps(a, a), _mm_movehl_ps(b, b), _mm_movehl_ps(c, c),
                             f.tHigh);
  return _mm_movelh_ps(low, high);
}

template <int kChannels>
void Reads(const IntegralData* const (&d)[kChannels], const double* p, int32_t n, float* const (&y)[kChannels]) {
  // The vector path holds frames 1 .. last-2 (the four points inside the
  // data): positions in [1, last - 1).
  const __m128d low = _mm_set1_pd(1.0);
  const __m128d high = _mm_set1_pd(static_cast<double>(d[0]->last) - 1.0);
  int32_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m128d pLow = _mm_loadu_pd(p + k);
    const __m128d pHigh = _mm_loadu_pd(p + k + 2);
    const __m128d inside = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(pLow, low), _mm_cmplt_pd(pLow, high)),
                                      _mm_and_pd(_mm_cmpge_pd(pHigh, low), _mm_cmplt_pd(pHigh, high)));
    if (_mm_movemask_pd(inside) != 3) {
      for (int32_t j = k; j < k + 4; ++j)
        for (int c = 0; c < kChannels; ++c) y[c][j] = d[c]->Cubic(p[j]);
      continue;
    }
    Four f;
    const __m128i iLow = _mm_cvttpd_epi32(pLow);
    const __m128i iHigh = _mm_cvttpd_epi32(pHigh);
    _mm_store_si128(reinterpret_cast<__m128i*>(f.i), _mm_unpacklo_epi64(iLow, iHigh));
    f.tLow = _mm_sub_pd(pLow, _mm_cvtepi32_pd(iLow));
    f.tHigh = _mm_sub_pd(pHigh, _mm_cvtepi32_pd(iHigh));
    for (int c = 0; c < kChannels; ++c) _mm_storeu_ps(y[c] + k, CubicFour(d[c]->x, f));
  }
  for (; k < n; ++k)
    for (int c = 0; c < kChannels; ++c) y[c][k] = d[c]->Cubic(p[k]);
}

}  // namespace

namespace integral {

void CubicReads(const IntegralData& d, const double* p, int32_t n, float* y) {
  const IntegralData* const data[1] = {&d};
  float* const out[1] = {y};
  Reads<1>(data, p, n, out);
}

void CubicReads(const IntegralData& left, const IntegralData& right, const double* p, int32_t n, float* yLeft,
                float* yRight) {
  const IntegralData* const data[2] = {&left, &right};
  float* const out[2] = {yLeft, yRight};
  Reads<2>(data, p, n, out);
}

}  // namespace integral
