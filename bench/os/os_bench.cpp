// Cost of the services the audio thread calls: random numbers, the try-lock
// that guards samples and render state, and restarting the idle timer.
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
