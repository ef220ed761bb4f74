#include "generators/IntegralLanes.h"

#include <immintrin.h>

#include <atomic>

#include "platform/os/ProcessorFeatures.h"

// Named, so that the helpers stay apart from other files in a unity build.
namespace integral {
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
  const __m128 high =
      horner(_mm_movehl_ps(x0, x0), _mm_movehl_ps(a, a), _mm_movehl_ps(b, b), _mm_movehl_ps(c, c), f.tHigh);
  return _mm_movelh_ps(low, high);
}

// The vector paths hold frames 1 .. last-2 (the four points inside the
// data): positions in [1, last - 1).
inline double InsideEnd(const IntegralData& d) {
  return static_cast<double>(d.last) - 1.0;
}

template <int kChannels>
void OneByOne(const IntegralData* const (&d)[kChannels], const double* p, int32_t from, int32_t to,
              float* const (&y)[kChannels]) {
  for (int32_t j = from; j < to; ++j)
    for (int c = 0; c < kChannels; ++c) y[c][j] = d[c]->Cubic(p[j]);
}

template <int kChannels>
void ReadsByFours(const IntegralData* const (&d)[kChannels], const double* p, int32_t n, float* const (&y)[kChannels]) {
  const __m128d low = _mm_set1_pd(1.0);
  const __m128d high = _mm_set1_pd(InsideEnd(*d[0]));
  int32_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m128d pLow = _mm_loadu_pd(p + k);
    const __m128d pHigh = _mm_loadu_pd(p + k + 2);
    const __m128d inside = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(pLow, low), _mm_cmplt_pd(pLow, high)),
                                      _mm_and_pd(_mm_cmpge_pd(pHigh, low), _mm_cmplt_pd(pHigh, high)));
    if (_mm_movemask_pd(inside) != 3) {
      OneByOne<kChannels>(d, p, k, k + 4, y);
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
  OneByOne<kChannels>(d, p, k, n, y);
}

// The same eight positions at a time where the processor has AVX: the
// single-precision coefficients in eight lanes, the Horner steps in four
// (no fused multiply-add, which would round differently).
#define AVX_INLINE __attribute__((target("avx"), always_inline)) inline

AVX_INLINE __m256d HornerFour(__m128 v0, __m128 va, __m128 vb, __m128 vc, __m256d t) {
  const __m256d inner = _mm256_add_pd(_mm256_cvtps_pd(vb), _mm256_mul_pd(t, _mm256_cvtps_pd(vc)));
  const __m256d middle = _mm256_add_pd(_mm256_cvtps_pd(va), _mm256_mul_pd(t, inner));
  return _mm256_add_pd(_mm256_cvtps_pd(v0), _mm256_mul_pd(t, middle));
}

AVX_INLINE void CubicEight(const float* x, const int32_t (&i)[8], __m256d tLow, __m256d tHigh, float* y) {
  // Rows of four points, positions k and k + 4 side by side; the transpose
  // within each half makes a row per point.
  __m256 r[4];
  for (int j = 0; j < 4; ++j) r[j] = _mm256_loadu2_m128(x + i[j + 4] - 1, x + i[j] - 1);
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
  const __m256 t1 = _mm256_unpacklo_ps(r[2], r[3]);
  const __m256 t2 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 xm1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 x0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 x1 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 x2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 a = _mm256_mul_ps(half, _mm256_sub_ps(x1, xm1));
  const __m256 b = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), x1), xm1),
                                 _mm256_mul_ps(half, _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(5.0f), x0), x2)));
  const __m256 c = _mm256_mul_ps(
      half, _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(3.0f), _mm256_sub_ps(x0, x1)), xm1), x2));
  const __m256d low = HornerFour(_mm256_castps256_ps128(x0), _mm256_castps256_ps128(a), _mm256_castps256_ps128(b),
                                 _mm256_castps256_ps128(c), tLow);
  const __m256d high = HornerFour(_mm256_extractf128_ps(x0, 1), _mm256_extractf128_ps(a, 1),
                                  _mm256_extractf128_ps(b, 1), _mm256_extractf128_ps(c, 1), tHigh);
  _mm256_storeu_ps(y, _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low)));
}

template <int kChannels>
__attribute__((target("avx"))) void ReadsEights(const IntegralData* const (&d)[kChannels], const double* p, int32_t n,
                                                float* const (&y)[kChannels]) {
  const __m256d low = _mm256_set1_pd(1.0);
  const __m256d high = _mm256_set1_pd(InsideEnd(*d[0]));
  int32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256d pLow = _mm256_loadu_pd(p + k);
    const __m256d pHigh = _mm256_loadu_pd(p + k + 4);
    const __m256d inside =
        _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(pLow, low, _CMP_GE_OQ), _mm256_cmp_pd(pLow, high, _CMP_LT_OQ)),
                      _mm256_and_pd(_mm256_cmp_pd(pHigh, low, _CMP_GE_OQ), _mm256_cmp_pd(pHigh, high, _CMP_LT_OQ)));
    if (_mm256_movemask_pd(inside) != 15) {
      OneByOne<kChannels>(d, p, k, k + 8, y);
      continue;
    }
    alignas(32) int32_t i[8];
    const __m128i iLow = _mm256_cvttpd_epi32(pLow);
    const __m128i iHigh = _mm256_cvttpd_epi32(pHigh);
    _mm_store_si128(reinterpret_cast<__m128i*>(i), iLow);
    _mm_store_si128(reinterpret_cast<__m128i*>(i + 4), iHigh);
    const __m256d tLow = _mm256_sub_pd(pLow, _mm256_cvtepi32_pd(iLow));
    const __m256d tHigh = _mm256_sub_pd(pHigh, _mm256_cvtepi32_pd(iHigh));
    for (int c = 0; c < kChannels; ++c) CubicEight(d[c]->x, i, tLow, tHigh, y[c] + k);
  }
  // The few left over one by one: the baseline's lanes would cost a switch
  // out of AVX state per call.
  OneByOne<kChannels>(d, p, k, n, y);
}

#undef AVX_INLINE

const bool kAvx = platform::ProcessorHasAvx();
std::atomic<bool> avx{kAvx};

template <int kChannels>
void Reads(const IntegralData* const (&d)[kChannels], const double* p, int32_t n, float* const (&y)[kChannels]) {
  if (avx.load(std::memory_order_relaxed))
    ReadsEights<kChannels>(d, p, n, y);
  else
    ReadsByFours<kChannels>(d, p, n, y);
}

}  // namespace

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

bool UseBaselineReads(bool baseline) {
  avx.store(kAvx && !baseline, std::memory_order_relaxed);
  return kAvx;
}

}  // namespace integral
