#pragma once
// The natural logarithm of a float, in line and without the library call,
// for control-rate coefficients that follow a moving stream (every voice
// forms them every eight frames). Within about 2e-10 of the logarithm,
// relative, far inside a float's rounding, so a result rounded to float is
// within a unit of the correctly rounded logarithm (as the library's float
// functions are, within one or two).

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace dsp {

namespace fast_log {

// x = 2^k z with z in [0.703125, 1.40625), split into 64 intervals by the
// top six mantissa bits counted from there; interval 38 begins at 1, 37
// ends there.
constexpr uint32_t kOffset = 0x3f340000u;
constexpr int32_t kIntervalBits = 6;
constexpr int32_t kIntervalShift = 23 - kIntervalBits;

// Per interval 1/c for a c near its middle, with 28 significant bits (so
// that z / c is exact in a double), and -ln(1/c). The two intervals
// around 1 have c = 1, so that x near 1 keeps its tiny logarithm to full
// relative accuracy (ln c and the series would cancel otherwise).
struct Entry {
  double inverse;
  double log;
};
inline constexpr Entry kTable[1 << kIntervalBits] = {
    {0x1.6a13cd2000000p+0, -0x1.630030d22ac49p-2},
    {0x1.661ec6a000000p+0, -0x1.57bf752e0d1fbp-2},
    {0x1.623fa78000000p+0, -0x1.4c9e0a0f72c3cp-2},
    {0x1.5e75bb8000000p+0, -0x1.419b42175e8c7p-2},
    {0x1.5ac056c000000p+0, -0x1.36b6779ae1117p-2},
    {0x1.571ed3c000000p+0, -0x1.2bef07bec9354p-2},
    {0x1.5390948000000p+0, -0x1.214456a2eb8d4p-2},
    {0x1.5015016000000p+0, -0x1.16b5cceb4fb73p-2},
    {0x1.4cab888000000p+0, -0x1.0c42d6a0162e3p-2},
    {0x1.49539e4000000p+0, -0x1.01eae5716c691p-2},
    {0x1.460cbc8000000p+0, -0x1.ef5ade51cffe6p-3},
    {0x1.42d6626000000p+0, -0x1.db13db1e48940p-3},
    {0x1.3fb0140000000p+0, -0x1.c6ffbc8f00f71p-3},
    {0x1.3c995a4000000p+0, -0x1.b31d8543bce3dp-3},
    {0x1.3991c2c000000p+0, -0x1.9f6c406689664p-3},
    {0x1.3698df4000000p+0, -0x1.8beafec18fe8cp-3},
    {0x1.33ae45c000000p+0, -0x1.7898d89a44c73p-3},
    {0x1.30d1902000000p+0, -0x1.6574ec3fc133ap-3},
    {0x1.2e025c0000000p+0, -0x1.527e5e2a1b58dp-3},
    {0x1.2b404ae000000p+0, -0x1.3fb45ac6928cbp-3},
    {0x1.288b012000000p+0, -0x1.2d16108d6813ap-3},
    {0x1.25e2270000000p+0, -0x1.1aa2b7aa3f72ap-3},
    {0x1.2345678000000p+0, -0x1.08598b15e3a06p-3},
    {0x1.20b470c000000p+0, -0x1.ec7397d4a1120p-4},
    {0x1.1e2ef3c000000p+0, -0x1.c88580c7c4b23p-4},
    {0x1.1bb4a40000000p+0, -0x1.a4e763cb1bc38p-4},
    {0x1.1945380000000p+0, -0x1.8197e2740e3f0p-4},
    {0x1.16e068a000000p+0, -0x1.5e95a587791cbp-4},
    {0x1.1485f0e000000p+0, -0x1.3bdf5a731ee64p-4},
    {0x1.12358e8000000p+0, -0x1.1973bdac65567p-4},
    {0x1.0fef010000000p+0, -0x1.eea31a206b87bp-5},
    {0x1.0db20a8000000p+0, -0x1.aaef2bffb10fcp-5},
    {0x1.0b7e6ec000000p+0, -0x1.67c94ee54bb58p-5},
    {0x1.0953f3a000000p+0, -0x1.252f34e4d183ep-5},
    {0x1.073260a000000p+0, -0x1.c63d2da94aaf1p-6},
    {0x1.05197f8000000p+0, -0x1.432a92f980cc1p-6},
    {0x1.03091b6000000p+0, -0x1.824491288a2a7p-7},
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.f4465a0000000p-1, 0x1.7b91acfd5b11cp-6},
    {0x1.ecc07b4000000p-1, 0x1.39e87a97ebd60p-5},
    {0x1.e573ac8000000p-1, 0x1.b42dd821971bfp-5},
    {0x1.de5d6e4000000p-1, 0x1.16536ee637ae1p-4},
    {0x1.d77b654000000p-1, 0x1.51b074546183fp-4},
    {0x1.d0cb590000000p-1, 0x1.8c345d1319b21p-4},
    {0x1.ca4b304000000p-1, 0x1.c5e549b9bc743p-4},
    {0x1.c3f8f00000000p-1, 0x1.fec9141dbeabbp-4},
    {0x1.bdd2b88000000p-1, 0x1.1b72adc6f67a0p-3},
    {0x1.b7d6c3c000000p-1, 0x1.371fc28be8f75p-3},
    {0x1.b203640000000p-1, 0x1.526e5e5a1b438p-3},
    {0x1.ac5701c000000p-1, 0x1.6d60fe139d21dp-3},
    {0x1.a6d01a8000000p-1, 0x1.87fa05f60c911p-3},
    {0x1.a16d3f8000000p-1, 0x1.a23bc2722b563p-3},
    {0x1.9c2d150000000p-1, 0x1.bc2866ead8cd6p-3},
    {0x1.970e4f8000000p-1, 0x1.d5c216b8fbb91p-3},
    {0x1.920fb48000000p-1, 0x1.ef0add51c5937p-3},
    {0x1.8d3018c000000p-1, 0x1.0402597c4d041p-2},
    {0x1.886e5f0000000p-1, 0x1.1058bfb6e4ad5p-2},
    {0x1.83c977c000000p-1, 0x1.1c898bdf999fbp-2},
    {0x1.7f405fc000000p-1, 0x1.2895a168e86a3p-2},
    {0x1.7ad2208000000p-1, 0x1.347dd9cf87d55p-2},
    {0x1.767dce4000000p-1, 0x1.404308716a7e4p-2},
    {0x1.7242880000000p-1, 0x1.4be5f937778a1p-2},
    {0x1.6e1f76c000000p-1, 0x1.5767715355a6cp-2},
};

constexpr uint32_t kIntervalMask = (1u << kIntervalBits) - 1;
constexpr uint32_t kExponentBits = 0xff800000u;
constexpr double kLn2 = 0.6931471805599453;
constexpr double kLog10E = 0.4342944819032518;

// ln(2^k z) from the split of x (k, z) and z's table entry: one form for a
// double and for lanes of doubles (vector types), so that every lane width
// gives the same bits. ln z = ln c + ln(1 + r), |r| < 1/64: five terms of
// the series leave r^6 / 6, under 2e-10 of ln x. Evaluated in two halves,
// which overlap in time. Vector lanes are passed by reference only (see
// ladder::Expand).
template <class D>
__attribute__((always_inline)) inline void FromSplit(const D& k, const D& z, const D& inverse, const D& log, D& ln) {
  const D r = z * inverse - 1.0;
  const D r2 = r * r;
  const D low = r + r2 * (-0.5 + r * (1.0 / 3));
  const D high = (r2 * r2) * (-0.25 + r * 0.2);
  ln = (k * kLn2 + log) + (low + high);
}

}  // namespace fast_log

// ln x for any float: positive normal x in line; zero, negative, subnormal,
// infinite or not-a-number x through std::log, so the edges keep the
// library's values.
inline double NaturalLog(float x) {
  if (!(x >= std::numeric_limits<float>::min() && x <= std::numeric_limits<float>::max()))
    return static_cast<double>(std::log(x));
  using namespace fast_log;
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const uint32_t shifted = bits - kOffset;
  const Entry& e = kTable[(shifted >> kIntervalShift) & kIntervalMask];
  const double z = static_cast<double>(std::bit_cast<float>(bits - (shifted & kExponentBits)));
  double ln;
  FromSplit(static_cast<double>(static_cast<int32_t>(shifted) >> 23), z, e.inverse, e.log, ln);
  return ln;
}

// NaturalLog rounded to float: std::log's float result within a unit, in
// line.
inline float LogFloat(float x) {
  return static_cast<float>(NaturalLog(x));
}

// log10 x rounded to float: std::log10's float result within a unit or two
// (that one's own error), in line.
inline float Log10Float(float x) {
  return static_cast<float>(NaturalLog(x) * fast_log::kLog10E);
}

}  // namespace dsp
