// Decode speed of the sample readers on one second of stereo audio held in
// memory, per stored format.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "waves/SampleFileFormat.h"

namespace {

// One second of frames at the 48000 Hz rate both headers declare; Decode treats any other frame
// count from a reader as a failed decode.
constexpr uint32_t kFrames = 48000;

// Appends the low `bytes` bytes of v, least significant first: Le(b, 0x12345678, 2) appends 0x78
// then 0x34.
void Le(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// As Le but most significant first, the byte order AIFF stores.
void Be(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Id(std::vector<uint8_t>& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}

// A 44-byte header then interleaved stereo samples; the RIFF size 36 + data counts "WAVE" (4), the
// fmt chunk (24) and the data chunk header (8). At 16 bits data is 48000 * 2 * 2 = 192000 bytes.
std::vector<uint8_t> Wav(uint16_t tag, uint16_t bits) {
  const uint32_t data = kFrames * 2 * bits / 8;
  std::vector<uint8_t> b;
  Id(b, "RIFF");
  Le(b, 36 + data, 4);
  Id(b, "WAVE");
  Id(b, "fmt ");
  Le(b, 16, 4);
  Le(b, tag, 2);
  Le(b, 2, 2);
  Le(b, 48000, 4);
  Le(b, 48000u * 2 * bits / 8, 4);
  Le(b, 2u * bits / 8, 2);
  Le(b, bits, 2);
  Id(b, "data");
  Le(b, data, 4);
  for (uint32_t i = 0; i < kFrames * 2; ++i) {
    // Float samples ramp from -1 towards 1 and restart every 200 values.
    if (tag == 3) {
      const float v = static_cast<float>(i % 200) / 100.0f - 1.0f;
      uint32_t u;
      std::memcpy(&u, &v, 4);
      Le(b, u, 4);
    } else {
      // Integer samples are the index times a large odd multiplier, cut to the sample's bytes, so
      // neighbouring samples differ widely.
      Le(b, i * 2654435761u, bits / 8);
    }
  }
  return b;
}

std::vector<uint8_t> Aiff24() {
  const uint32_t data = kFrames * 2 * 3;
  std::vector<uint8_t> b;
  Id(b, "FORM");
  // 4 for "AIFF", 26 for the COMM chunk (8 header + 18 body), 16 for the SSND header with its
  // offset and block size, then the samples.
  Be(b, 4 + 26 + 16 + data, 4);
  Id(b, "AIFF");
  Id(b, "COMM");
  Be(b, 18, 4);
  Be(b, 2, 2);
  Be(b, kFrames, 4);
  Be(b, 24, 2);
  Be(b, 0x400E, 2);  // 48000 = 0xBB80 << 16 with exponent 14 + 16383
  Be(b, 0xBB800000u, 4);
  // The last four bytes of the ten-byte extended sample rate.
  Be(b, 0, 4);
  Id(b, "SSND");
  Be(b, 8 + data, 4);
  // Zero offset and block size: the samples follow at once.
  Be(b, 0, 4);
  Be(b, 0, 4);
  for (uint32_t i = 0; i < kFrames * 2; ++i) Be(b, i * 2654435761u, 3);
  return b;
}

template <typename Reader>
void Decode(benchmark::State& state, const std::vector<uint8_t>& file, Reader read) {
  // One untimed read checks the reader first; s is reused by every timed read.
  samplefile::DecodedSample s;
  if (read(file.data(), file.size(), s) != static_cast<int32_t>(kFrames)) {
    state.SkipWithError("the file did not decode");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(read(file.data(), file.size(), s));
    benchmark::ClobberMemory();
  }
  // Items count frames, bytes the whole file image, headers included.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

using MemoryReader = int32_t (*)(const void*, size_t, samplefile::DecodedSample&);
const MemoryReader kWav = samplefile::ReadWav;
const MemoryReader kAiff = samplefile::ReadAiff;

void BM_Wav16Stereo(benchmark::State& state) {
  Decode(state, Wav(1, 16), kWav);
}
void BM_Wav24Stereo(benchmark::State& state) {
  Decode(state, Wav(1, 24), kWav);
}
void BM_WavFloatStereo(benchmark::State& state) {
  Decode(state, Wav(3, 32), kWav);
}
void BM_Aiff24Stereo(benchmark::State& state) {
  Decode(state, Aiff24(), kAiff);
}

BENCHMARK(BM_Wav16Stereo);
BENCHMARK(BM_Wav24Stereo);
BENCHMARK(BM_WavFloatStereo);
BENCHMARK(BM_Aiff24Stereo);

}  // namespace

BENCHMARK_MAIN();
