// Cost of posting and taking commands: the audio thread drains every block and
// producers post from the host and editor threads, so both sides must stay cheap.

#include <benchmark/benchmark.h>

#include "framework/CmdBuffer.h"

namespace {

HoldData_c Note(int i) {
  HoldData_c r;
  r.code = 'Q';
  r.a = 0;
  r.midi[0] = 0x90;
  r.midi[1] = static_cast<uint8_t>(i & 127);
  r.midi[2] = 100;
  return r;
}

void BM_PushPop(benchmark::State& state) {
  CmdBuffer_c q(CmdBuffer_c::kShellCapacity);
  const HoldData_c r = Note(60);
  HoldData_c out;
  for (auto _ : state) {
    q.Push(&r, CmdBuffer_c::kAppend);
    q.Pop(&out);
    benchmark::DoNotOptimize(out.code);
  }
}
BENCHMARK(BM_PushPop);

// Modes 0 and 1 scan what is queued: the worst case is a long queue whose
// newest record is the equal one, so the scan runs to the end and queues nothing.
void BM_PushNoDuplicatesScan(benchmark::State& state) {
  CmdBuffer_c q(CmdBuffer_c::kShellCapacity);
  const int queued = static_cast<int>(state.range(0));
  HoldData_c last;
  for (int i = 0; i < queued; ++i) {
    last = Note(i);
    last.a = static_cast<int16_t>(i);
    q.Push(&last, CmdBuffer_c::kAppend);
  }
  for (auto _ : state) benchmark::DoNotOptimize(q.Push(&last, CmdBuffer_c::kNoDuplicates));
}
BENCHMARK(BM_PushNoDuplicatesScan)->Arg(16)->Arg(320)->Arg(600);

// One audio-block drain of a full queue.
void BM_DrainFull(benchmark::State& state) {
  CmdBuffer_c q(CmdBuffer_c::kShellCapacity);
  int64_t taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < CmdBuffer_c::kShellCapacity - 1; ++i) {
      const HoldData_c r = Note(i);
      q.Push(&r, CmdBuffer_c::kAppend);
    }
    state.ResumeTiming();
    taken += q.Drain([](const HoldData_c& r) { benchmark::DoNotOptimize(r.midi[1]); });
  }
  state.SetItemsProcessed(taken);
}
BENCHMARK(BM_DrainFull);

// The audio thread's own lane: posting without the producer lock, and a
// drain that merges the lane with the shared ring by ticket.
void BM_LanePushPop(benchmark::State& state) {
  CmdBuffer_c q(CmdBuffer_c::kShellCapacity, nullptr, 1);
  const HoldData_c r = Note(60);
  HoldData_c out;
  for (auto _ : state) {
    q.PushFromLane(0, &r, CmdBuffer_c::kAppend);
    q.Pop(&out);
    benchmark::DoNotOptimize(out.code);
  }
}
BENCHMARK(BM_LanePushPop);

void BM_DrainSharedAndLane(benchmark::State& state) {
  CmdBuffer_c q(CmdBuffer_c::kShellCapacity, nullptr, 1);
  int64_t taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < CmdBuffer_c::kShellCapacity - 1; ++i) {
      const HoldData_c r = Note(i);
      if (i % 2 == 0) {
        q.Push(&r, CmdBuffer_c::kAppend);
      } else {
        q.PushFromLane(0, &r, CmdBuffer_c::kAppend);
      }
    }
    state.ResumeTiming();
    taken += q.Drain([](const HoldData_c& r) { benchmark::DoNotOptimize(r.midi[1]); });
  }
  state.SetItemsProcessed(taken);
}
BENCHMARK(BM_DrainSharedAndLane);

// Producers contending on the lock while thread 0 consumes.
CmdBuffer_c gShared(CmdBuffer_c::kShellCapacity);

void BM_ContendedPost(benchmark::State& state) {
  const HoldData_c r = Note(state.thread_index());
  HoldData_c out;
  for (auto _ : state) {
    if (state.thread_index() == 0) {
      while (gShared.Pop(&out)) benchmark::DoNotOptimize(out.code);
    } else {
      benchmark::DoNotOptimize(gShared.Push(&r, CmdBuffer_c::kAppend));
    }
  }
  if (state.thread_index() == 0)
    while (gShared.Pop(&out)) {}
}
BENCHMARK(BM_ContendedPost)->Threads(2)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
