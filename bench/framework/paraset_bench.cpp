// Cost of writing and reading one set's chunk block (program save and load
// run it for every module of every program) and of a host parameter change.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/ParaSet.h"

namespace {

// A module of 64 parameters in the proportions the engine uses: mostly
// numeric, some lists and switches, one text.
constexpr int32_t kCount = 64;

void Define(ParaSet_c& ps) {
  Parameter_c* p = ps.GetSet(0);
  p[0].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[1].DefineText("Name", false, false, "Init Sound");
  for (int32_t i = 2; i < kCount; ++i) {
    if (i % 8 == 0)
      p[i].DefineList("Mode", "", 0, 3, 5, 1, "Off  Slow Mid  Fast ", nullptr);
    else if (i % 8 == 1)
      p[i].DefineOffOn("On", 1);
    else
      p[i].DefineNumeric("Amount", "%", 2.0f, -10000, 10000, 2, i * 10, 0);
  }
  ps.CopyFirstSetToAll();
}

void BM_WriteChunk(benchmark::State& state) {
  ParaSet_c ps(ParaSet_c::MakeTypeId("BNCH"), 128, kCount);
  Define(ps);
  std::vector<uint8_t> buf(static_cast<size_t>(ps.GetChunkSize(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ps.WriteChunk(buf.data(), static_cast<int32_t>(buf.size()), 5));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}
BENCHMARK(BM_WriteChunk);

void BM_ReadChunk(benchmark::State& state) {
  ParaSet_c ps(ParaSet_c::MakeTypeId("BNCH"), 128, kCount);
  Define(ps);
  std::vector<uint8_t> buf(static_cast<size_t>(ps.GetChunkSize(0)));
  int32_t n = ps.WriteChunk(buf.data(), static_cast<int32_t>(buf.size()), 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ps.ReadChunk(buf.data(), n, 7));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_ReadChunk);

void BM_SetNormalised(benchmark::State& state) {
  ParaSet_c ps(ParaSet_c::MakeTypeId("BNCH"), 128, kCount);
  Define(ps);
  const bool curved = state.range(0) != 0;
  const int32_t index = curved ? 2 : 8;  // curved numeric, or a list
  float t = 0.0f;
  for (auto _ : state) {
    ps.SetNormalised(3, index, t);
    t += 0.001f;
    if (t > 1.0f) t = 0.0f;
    benchmark::DoNotOptimize(ps.GetReal(3, index));
  }
}
BENCHMARK(BM_SetNormalised)->Arg(1)->Arg(0);

}  // namespace
BENCHMARK_MAIN();
