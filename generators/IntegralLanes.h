#pragma once
// Catmull-Rom reads of running-sum data at many positions at once, for the
// sample players' frame loops: a player first walks its positions (the
// control part stays sequential), then reads them all here. Four positions
// share their vector operations, with the same operations in the same order
// as IntegralData::Cubic, so every value is that read's to the bit; a group
// with a position near the data's ends (or outside it) reads one by one.
// Where the processor has AVX, eight positions go at once.

#include <cstdint>

#include "generators/IntegralRead.h"

namespace integral {

// y[k] = d.Cubic(p[k]) for k < n.
void CubicReads(const IntegralData& d, const double* p, int32_t n, float* y);
// Two channels of equal length read at the same positions.
void CubicReads(const IntegralData& left, const IntegralData& right, const double* p, int32_t n, float* yLeft,
                float* yRight);

// For tests and benchmarks: keeps the reads to the baseline's four lanes
// (or lets them use AVX again); returns whether the processor has AVX.
bool UseBaselineReads(bool baseline);

}  // namespace integral
