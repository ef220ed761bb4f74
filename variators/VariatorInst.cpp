/*
 * Adds both values and passes the sum to MixSample or StoreSample.
 */
#include "variators/VariatorInst.h"

void VariatorInst_c::MixSum(float*& cursor, float a, float b) {
  MixSample(cursor, a + b);
}

void VariatorInst_c::StoreSum(float*& cursor, float a, float b) {
  StoreSample(cursor, a + b);
}
