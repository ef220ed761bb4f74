// Cost of the bus work done per 256-frame piece: restarting (template clears),
// mixing one bus into another with and without control-rate gains, and the
// layout conversions a voice triggers. All of it runs on the audio thread for
// every voice, so it must stay a small fraction of a piece's time budget.

#include <benchmark/benchmark.h>

#include "shell/InBuffer2.h"
#include "shell/SharedTables.h"

namespace {

constexpr int32_t kPiece = 256;

void WriteStereo(InBuffer2_c& bus, float v) {
  float *l = nullptr, *r = nullptr;
  if (!bus.BeginStereoWrite(&l, &r)) return;
  for (int32_t i = 0; i < kPiece; ++i) {
    l[i] += v;
    r[i] -= v;
  }
  bus.EndStereoWrite();
}

// BeginBlock after a stereo write: the clear of L and R from the template.
void BM_ClearStereoPiece(benchmark::State& state) {
  InBuffer2_c bus;
  bus.Create("FilBuf0", kPiece, 2, SilenceTemplate.data(), true, false);
  for (auto _ : state) {
    bus.BeginBlock(kPiece);
    WriteStereo(bus, 0.25f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClearStereoPiece);

void BM_ClearSurroundPiece(benchmark::State& state) {
  InBuffer2_c bus;
  bus.Create("EffBufX", kPiece, 6, SilenceTemplate.data(), false, true);
  float* out[6] = {};
  for (auto _ : state) {
    bus.BeginBlock(kPiece);
    if (bus.BeginSurroundWrite(out)) bus.EndSurroundWrite();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClearSurroundPiece);

// A voice's bus restart after a mono write (RestartWritten, the module
// table's walk over what a voice wrote): the template refilled in whole runs.
// Arg: the piece's frames.
void BM_RestartWrittenMono(benchmark::State& state) {
  const auto frames = static_cast<int32_t>(state.range(0));
  InBuffer2_c bus;
  bus.Create("FilBuf0", kPiece, 2, SilenceTemplate.data(), true, false);
  bus.BeginBlock(frames);
  for (auto _ : state) {
    float* x = nullptr;
    if (bus.BeginMonoWrite(&x, false)) {
      x[0] = 0.5f;
      bus.EndMonoWrite();
    }
    bus.RestartWritten(frames);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RestartWrittenMono)->Arg(64)->Arg(100)->Arg(256);

// Bus to bus: arg 0 plain add, arg 1 with one gain per 8 frames.
void BM_MixStereoPiece(benchmark::State& state) {
  InBuffer2_c src, dst;
  src.Create("PanBuf0", kPiece, 2, SilenceTemplate.data(), true, false);
  dst.Create("EffBuf0", kPiece, 2, SilenceTemplate.data(), false, true);
  src.BeginBlock(kPiece);
  WriteStereo(src, 0.5f);
  float gains[kPiece / 8];
  for (float& g : gains) g = 0.7f;
  const float* g = state.range(0) ? gains : nullptr;
  for (auto _ : state) {
    dst.BeginBlock(kPiece);
    dst.MixFrom(&src, kPiece, false, g);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MixStereoPiece)->Arg(0)->Arg(1);

// A mono voice output into a 5.1 bus: scratch write, merge into six channels.
void BM_MonoIntoSurroundPiece(benchmark::State& state) {
  InBuffer2_c bus;
  bus.Create("EffBufX", kPiece, 6, SilenceTemplate.data(), false, true);
  float* out[6] = {};
  for (auto _ : state) {
    bus.BeginBlock(kPiece);
    if (bus.BeginSurroundWrite(out)) bus.EndSurroundWrite();
    float* m = nullptr;
    if (bus.BeginMonoWrite(&m, false)) {
      for (int32_t i = 0; i < kPiece; ++i) m[i] += 0.1f;
      bus.EndMonoWrite();
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MonoIntoSurroundPiece);

void BM_DownmixRead(benchmark::State& state) {
  InBuffer2_c bus;
  bus.Create("FilBuf0", kPiece, 2, SilenceTemplate.data(), true, false);
  bus.BeginBlock(kPiece);
  WriteStereo(bus, 0.5f);
  for (auto _ : state) {
    float* m = nullptr;
    bus.GetMonoRead(&m, true);
    benchmark::DoNotOptimize(m);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DownmixRead);

}  // namespace

BENCHMARK_MAIN();
