/*
 * Arbitrary bytes read as a WAV file must meet CheckDecoded's promises.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/wavefile/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  samplefile::DecodedSample s;
  // Passing size lets the check cap frames times channels by input bytes.
  CheckDecoded(samplefile::ReadWav(data, size, s), s, size);
  return 0;
}
