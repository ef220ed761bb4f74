// Cost of the services the audio thread calls: random numbers, the try-lock
// that guards samples and render state, and restarting the idle timer; and
// what a resume pays to warm the code into the caches, per byte of code.
#include <benchmark/benchmark.h>

#include "platform/os/CodeCache.h"
#include "platform/os/Lock.h"
#include "platform/os/OsLib.h"
#include "platform/os/Timer.h"

namespace {

void BM_Random(benchmark::State& state) {
  OsLib_c::SeedRandom(1);
  for (auto _ : state) benchmark::DoNotOptimize(OsLib_c::Random());
}
BENCHMARK(BM_Random);

void BM_LockTryEnterLeave(benchmark::State& state) {
  Lock_c lock;
  for (auto _ : state) {
    if (lock.TryEnter()) lock.Leave();
  }
}
BENCHMARK(BM_LockTryEnterLeave);

void Nothing(void*, uint32_t, uintptr_t, uint32_t) {}

void BM_TimerStartWhileRunning(benchmark::State& state) {
  Timer_c timer;
  for (auto _ : state) benchmark::DoNotOptimize(timer.Start(Nothing, 25, nullptr));
  timer.Stop();
}
BENCHMARK(BM_TimerStartWhileRunning);

// This program's own code segment stands in for the library's (a resume
// fetches the library's, about 3 MB); the pages are mapped after the first
// round, so this is the prefetch walk a resume pays each time.
void BM_FetchCode(benchmark::State& state) {
  const auto code = platform::CodeSegmentOf(reinterpret_cast<const void*>(&BM_FetchCode));
  for (auto _ : state) platform::FetchCode(code);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(code.size()));
}
BENCHMARK(BM_FetchCode);

}  // namespace

BENCHMARK_MAIN();
