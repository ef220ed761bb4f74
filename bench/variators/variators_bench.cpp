// Cost per frame of each per-voice processor on a 256-frame piece, bound to
// buses as a voice binds them. Every voice runs several of these for every
// piece, so each must stay a few nanoseconds per frame. The counter
// "per_frame" is the time of one frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "product/DravoAlltypeBatch.h"
#include "product/DravoLadderBatch.h"
#include "shell/ControlStream.h"
#include "shell/InBuffer2.h"
#include "shell/SharedTables.h"
#include "variators/Amp.h"
#include "variators/FilterFree.h"
#include "variators/FilterFreeLanes.h"
#include "variators/FilterMoogSI.h"
#include "variators/LadderLanes.h"
#include "variators/Pan.h"
#include "variators/Pan51.h"
#include "variators/Satur.h"

namespace {

constexpr int32_t kPiece = 256;
constexpr int32_t kStream = kPiece / 8 + 2;

// Buses, streams and a sine input around one processor.
class Bench {
 public:
  Bench(VariatorTone_c& part, int32_t outChannels, bool stereoInput) : part_(part), stereo_(stereoInput) {
    in_.Create("PanBuf0", kPiece, 2, SilenceTemplate.data(), true, false);
    out_.Create("EffBufX", kPiece, outChannels, SilenceTemplate.data(), true, false);
    out2_.Create("PanBuf1", kPiece, 2, SilenceTemplate.data(), true, false);
    for (int32_t i = 0; i < kPiece; ++i) {
      left_[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
      right_[i] = 0.5f * std::cos(0.031f * static_cast<float>(i));
    }
    for (int32_t i = 0; i < kStream; ++i) {
      cutoff[i] = 0.3f + 0.02f * static_cast<float>(i % 10);
      resonance[i] = 0.7f;
      gain[i] = 0.8f;
      pan[i] = 0.2f;
      type[i] = -0.4f;
    }
    part.SetBusA(&in_);
    part.SetPatchLinks(&out_, &out2_);
    ParaSet_c* set = nullptr;
    part.SetupParameters(&set, 1);
    part.SetSampleRate(44100.0f);
  }
  void Start() { part_.NoteOn(0, Note_c(60, 100), false, false); }

  void Run(benchmark::State& state) {
    for (auto _ : state) {
      BeginPiece();
      part_.Process(kPiece);
      benchmark::ClobberMemory();
    }
    state.counters["per_frame"] =
        benchmark::Counter(kPiece, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }

  // The input written, the outputs begun: what a voice does before the part.
  void BeginPiece() {
    in_.BeginBlock(kPiece);
    float *l = nullptr, *r = nullptr;
    if (stereo_ && in_.BeginStereoWrite(&l, &r)) {
      for (int32_t i = 0; i < kPiece; ++i) l[i] = left_[i], r[i] = right_[i];
      in_.EndStereoWrite();
    } else if (!stereo_ && in_.BeginMonoWrite(&l, false)) {
      for (int32_t i = 0; i < kPiece; ++i) l[i] = left_[i];
      in_.EndMonoWrite();
    }
    out_.BeginBlock(kPiece);
    out2_.BeginBlock(kPiece);
  }

  float cutoff[kStream], resonance[kStream], gain[kStream], pan[kStream], type[kStream];

 private:
  VariatorTone_c& part_;
  bool stereo_;
  InBuffer2_c in_, out_, out2_;
  float left_[kPiece], right_[kPiece];
};

// arg 0: mono input, 1: stereo input.
void BM_Amp(benchmark::State& state) {
  Amp_c amp;
  Bench b(amp, 2, state.range(0) != 0);
  amp.SetStreams(b.gain, nullptr);
  b.Start();
  b.Run(state);
}
BENCHMARK(BM_Amp)->Arg(0)->Arg(1);

void BM_AmpPan(benchmark::State& state) {
  Amp_c amp;
  Bench b(amp, 2, false);
  amp.SetStreams(b.gain, b.pan);
  b.Start();
  b.Run(state);
}
BENCHMARK(BM_AmpPan);

void BM_Pan(benchmark::State& state) {
  Pan_c pan;
  Bench b(pan, 2, state.range(0) != 0);
  pan.SetPanStream(b.pan);
  b.Start();
  b.Run(state);
}
BENCHMARK(BM_Pan)->Arg(0)->Arg(1);

// A voice's four balance panners, each layer's mono bus into the same two
// outputs, every balance held: arg 0 one after the other, 1 together.
void BM_PanTogether(benchmark::State& state) {
  constexpr int32_t kLayers = Pan_c::kMaxTogether;
  constexpr int32_t kSlot = 0;
  struct alignas(64) Row {
    float row[StreamHold::kRowStride] = {};
    StreamHold hold;
  };
  static const char* const kNames[kLayers] = {"PanBuf0", "PanBuf1", "PanBuf2", "PanBuf3"};
  InBuffer2_c in[kLayers], outA, outB;
  Pan_c pan[kLayers];
  Row rows[kLayers];
  std::vector<float> x(kPiece);
  for (int32_t i = 0; i < kPiece; ++i) x[static_cast<size_t>(i)] = 0.5f * std::sin(0.05f * static_cast<float>(i));
  outA.Create("FilBuf0", kPiece, 2, SilenceTemplate.data(), true, false);
  outB.Create("FilBuf1", kPiece, 2, SilenceTemplate.data(), true, false);
  Pan_c* pans[kLayers] = {};
  for (int32_t k = 0; k < kLayers; ++k) {
    in[k].Create(kNames[k], kPiece, 2, SilenceTemplate.data(), true, false);
    pan[k].SetBusA(&in[k]);
    pan[k].SetPatchLinks(&outA, &outB);
    ParaSet_c* set = nullptr;
    pan[k].SetupParameters(&set, 1);
    pan[k].SetSampleRate(44100.0f);
    pan[k].NoteOn(0, Note_c(60, 100), false, false);
    const float value = -0.6f + 0.4f * static_cast<float>(k);
    std::fill(std::begin(rows[k].row), std::end(rows[k].row), value);
    rows[k].hold.held = 1u << kSlot;
    rows[k].hold.value[kSlot] = value;
    pan[k].SetPanStream(rows[k].row);
    pan[k].SetStreamHold(&rows[k].hold, kSlot);
    pans[k] = &pan[k];
  }
  const bool together = state.range(0) != 0;
  for (auto _ : state) {
    for (int32_t k = 0; k < kLayers; ++k) {
      in[k].BeginBlock(kPiece);
      float* l = nullptr;
      if (in[k].BeginMonoWrite(&l, false)) {
        std::copy_n(x.data(), kPiece, l);
        in[k].EndMonoWrite();
      }
    }
    outA.BeginBlock(kPiece);
    outB.BeginBlock(kPiece);
    if (!together || !Pan_c::ProcessHeldTogether(pans, kLayers, kPiece))
      for (Pan_c* p : pans) p->Process(kPiece);
    benchmark::ClobberMemory();
  }
  state.counters["per_frame"] =
      benchmark::Counter(kPiece, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PanTogether)->Arg(0)->Arg(1);

// args: slope (1: 12 dB, 2: 24 dB), stereo input.
void BM_FilterFree(benchmark::State& state) {
  FilterFree_c filter;
  Bench b(filter, 2, state.range(1) != 0);
  filter.SetStreams(b.cutoff, b.resonance, b.gain, b.pan, b.type);
  filter.SetInt(0, FilterFree_c::kSlope, static_cast<int32_t>(state.range(0)));
  b.Start();
  b.Run(state);
}
BENCHMARK(BM_FilterFree)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1});

// A voice's two alltype paths (mono input, as the factory programs play
// them). args: slope (1: 12 dB, 2: 24 dB); 0 runs each filter alone, 1 the
// pair loop, 2 two voices' pairs through a batch (four lanes with AVX), 3
// as 2 with the batch kept to two lanes, 4 four voices' pairs through a
// batch (two fours of lanes with AVX, their products fused with FMA), 5 as
// 4 without fused products. per_frame is one frame of one voice's two
// filters.
void BM_FilterFreePair(benchmark::State& state) {
  const int64_t mode = state.range(1);
  const int32_t voices = mode >= 4 ? 4 : mode >= 2 ? 2 : 1;
  FilterFree_c filter[8];
  std::vector<std::unique_ptr<Bench>> bench;
  for (int32_t n = 0; n < 2 * voices; ++n) {
    bench.push_back(std::make_unique<Bench>(filter[n], 2, false));
    Bench& b = *bench.back();
    for (float& t : b.type) t = n % 2 == 0 ? -0.4f : 0.3f;
    for (int32_t i = 0; i < kStream; ++i) b.cutoff[i] += 0.01f * static_cast<float>(n);
    filter[n].SetStreams(b.cutoff, b.resonance, b.gain, b.pan, b.type);
    filter[n].SetInt(0, FilterFree_c::kSlope, static_cast<int32_t>(state.range(0)));
    b.Start();
  }
  FilterFreeLanes_c::UseTwoLanesOnly(mode == 3);
  FilterFreeLanes_c::UseFusedProducts(mode != 5);
  auto batch = std::make_unique<DravoAlltypeBatch_c>();
  for (auto _ : state) {
    for (auto& b : bench) b->BeginPiece();
    for (int32_t v = 0; v < voices; ++v) {
      FilterFree_c& a = filter[2 * v];
      FilterFree_c& c = filter[2 * v + 1];
      const bool paired = mode == 1 ? FilterFree_c::ProcessPair(a, c, kPiece)
                                    : mode >= 2 && DravoAlltypeBatch_c::ProcessPair(a, c, kPiece, batch.get());
      if (!paired) {
        a.Process(kPiece);
        c.Process(kPiece);
      }
    }
    batch->Flush();
    benchmark::ClobberMemory();
  }
  FilterFreeLanes_c::UseTwoLanesOnly(false);
  FilterFreeLanes_c::UseFusedProducts(true);
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(kPiece) * voices,
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilterFreePair)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({1, 3})
    ->Args({1, 4})
    ->Args({1, 5})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Args({2, 3})
    ->Args({2, 4})
    ->Args({2, 5});

// args: response (-1 LP 12, 0 LP 24, 1 BP 24, 2 HP 12), stereo input.
void BM_FilterMoogSI(benchmark::State& state) {
  FilterMoogSI_c filter;
  Bench b(filter, 2, state.range(1) != 0);
  filter.SetStreams(b.cutoff, b.resonance, b.gain, b.pan);
  filter.SetInt(0, FilterMoogSI_c::kType, static_cast<int32_t>(state.range(0)));
  b.Start();
  b.Run(state);
}
BENCHMARK(BM_FilterMoogSI)->Args({-1, 0})->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({0, 1})->Args({2, 1});

// Held voices' two ladder paths (LP 24 and LP 12, mono input, cutoff and
// resonance held, as the default program plays them): arg 0 runs each
// filter alone, 1 the pair loop's SSE2 baseline copy, 2 its VEX copy (the
// baseline where the processor has none), 3 two voices' pairs through a
// batch (four lanes with AVX), 4 as 3 with the cutoffs moving every step
// (as an envelope sweeps them: the coefficients are formed every step).
// 3 and 4 bind each filter's streams apart; 5 and 6 are 3 and 4 with each
// voice's streams bound as one pair table, as the voices bind them; 7 and 8
// are 5 and 6 with four voices, so that the batch's four pairs run as two
// groups of four lanes at once. 9 and 10 are 2 and 7 with each voice's two
// paths fed and set alike (the same input, LP 24 and cutoff on both; only
// their pans apart), as a mono source through a centred pair gives them:
// both lanes of a pair then run the same chain. 3 to 10 take the four-lane
// loop's copy with fused products where the processor has FMA; 11 and 12
// are 7 and 10 on its AVX copy, which gives each lane the filter's bits.
// 2 and 9 take the pair loop's copy with fused products where the processor
// has FMA; 13 is 2 on its VEX copy (each lane the filter's bits), 14 and 15
// are 2 and 13 with the cutoffs moving every step, as at one voice under an
// envelope; 16 is 10 with the cutoffs moving every step (a pad's envelope on
// a centred pair); 17 is 10 with three voices, whose pairs the batch's flush
// runs as one group of shared lanes.
// per_frame is one frame of one voice's ladders. The per-sample chain of a ladder is long and dependent, so a pair
// alone is mostly bound by its latency.
void BM_FilterMoogSIPair(benchmark::State& state) {
  const int64_t given = state.range(0);
  const bool exactLanes = given == 11 || given == 12 || given == 13 || given == 15;
  const bool alikeSweep = given == 16;
  const bool threeAlike = given == 17;
  const int64_t arg = given == 11 ? 7 : given == 12 || alikeSweep || threeAlike ? 10 : given >= 13 ? 2 : given;
  const bool alike = arg >= 9;
  const int64_t mode = arg == 9 ? 2 : arg == 10 ? 7 : arg;
  const int32_t voices = threeAlike ? 3 : mode >= 7 ? 4 : mode >= 3 ? 2 : 1;
  const bool moving = mode == 4 || mode == 6 || mode == 8 || (given >= 14 && given <= 16);
  const bool table = mode >= 5;
  FilterMoogSI_c filter[8];
  std::vector<std::unique_ptr<Bench>> bench;
  constexpr int32_t kStride = FilterMoogSI_c::kPairRowStride;
  static_assert(kStream <= kStride);
  std::vector<float> tables(static_cast<size_t>(voices * FilterMoogSI_c::kPairRows * kStride));
  for (int32_t n = 0; n < 2 * voices; ++n) {
    bench.push_back(std::make_unique<Bench>(filter[n], 2, false));
    Bench& b = *bench.back();
    for (int32_t i = 0; i < kStream; ++i) {
      // A voice's alike paths move as one.
      const int32_t offset = alike ? n / 2 : n;
      b.cutoff[i] = (n % 2 == 0 || alike ? 0.55f : 0.4f) + (moving ? 0.004f * static_cast<float>(i + offset) : 0.0f);
      if (alike && n % 2 == 1) b.pan[i] = -b.pan[i];
    }
    if (table) {
      float* rows = tables.data() + static_cast<ptrdiff_t>(n / 2) * FilterMoogSI_c::kPairRows * kStride;
      const auto row = [&](int32_t s) { return rows + FilterMoogSI_c::PairRow(n % 2, s) * kStride; };
      std::copy_n(b.cutoff, kStream, row(FilterMoogSI_c::kPairCutoff));
      std::copy_n(b.resonance, kStream, row(FilterMoogSI_c::kPairResonance));
      std::copy_n(b.gain, kStream, row(FilterMoogSI_c::kPairGain));
      std::copy_n(b.pan, kStream, row(FilterMoogSI_c::kPairPan));
      filter[n].SetStreams(row(FilterMoogSI_c::kPairCutoff), row(FilterMoogSI_c::kPairResonance),
                           row(FilterMoogSI_c::kPairGain), row(FilterMoogSI_c::kPairPan));
    } else {
      filter[n].SetStreams(b.cutoff, b.resonance, b.gain, b.pan);
    }
    filter[n].SetInt(0, FilterMoogSI_c::kType,
                     n % 2 == 0 || alike ? FilterMoogSI_c::kLp24 : FilterMoogSI_c::kLp12);
    b.Start();
  }
  LadderLanes_c::UseBaselinePairLoop(mode == 1);
  LadderLanes_c::UseFusedLanes(!exactLanes);
  DravoLadderBatch_c batch;
  for (auto _ : state) {
    for (auto& b : bench) b->BeginPiece();
    for (int32_t v = 0; v < voices; ++v) {
      FilterMoogSI_c& a = filter[2 * v];
      FilterMoogSI_c& b = filter[2 * v + 1];
      const bool paired = mode >= 3   ? DravoLadderBatch_c::ProcessPair(a, b, kPiece, &batch)
                          : mode != 0 ? LadderLanes_c::ProcessPair(a, b, kPiece)
                                      : false;
      if (!paired) {
        a.Process(kPiece);
        b.Process(kPiece);
      }
    }
    batch.Flush();
    benchmark::ClobberMemory();
  }
  LadderLanes_c::UseBaselinePairLoop(false);
  LadderLanes_c::UseFusedLanes(true);
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(kPiece * voices),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilterMoogSIPair)->DenseRange(0, 17);

// Four held voices' two band-pass paths (arg 0: 1) or two high-pass paths
// (2) on mono input, as "15 Narrow Pulse Clav" and "13 Ring Mod Bells" play
// them, the cutoffs moving every step: arg 1 0 runs each filter alone, 1
// each voice's pair with its chains in one loop, 2 the pairs through the
// voice walk's batch (high-pass: two voices' pairs in four lanes). per_frame
// is one frame of one voice's two filters.
void BM_FilterMoogSIMonoPair(benchmark::State& state) {
  constexpr int32_t kVoices = 4;
  const bool paired = state.range(1) != 0;
  const bool batched = state.range(1) == 2;
  FilterMoogSI_c filter[2 * kVoices];
  std::vector<std::unique_ptr<Bench>> bench;
  for (int32_t n = 0; n < 2 * kVoices; ++n) {
    bench.push_back(std::make_unique<Bench>(filter[n], 2, false));
    Bench& b = *bench.back();
    for (int32_t i = 0; i < kStream; ++i) b.cutoff[i] = 0.35f + 0.01f * static_cast<float>(n) + 0.004f * static_cast<float>(i);
    filter[n].SetStreams(b.cutoff, b.resonance, b.gain, b.pan);
    filter[n].SetInt(0, FilterMoogSI_c::kType, static_cast<int32_t>(state.range(0)));
    b.Start();
  }
  auto batch = std::make_unique<DravoLadderBatch_c>();
  for (auto _ : state) {
    for (auto& b : bench) b->BeginPiece();
    for (int32_t v = 0; v < kVoices; ++v) {
      FilterMoogSI_c& a = filter[2 * v];
      FilterMoogSI_c& b = filter[2 * v + 1];
      const bool done = batched  ? DravoLadderBatch_c::ProcessMonoPair(a, b, kPiece, batch.get())
                        : paired ? FilterMoogSI_c::ProcessMonoPair(a, b, kPiece)
                                 : false;
      if (!done) {
        a.Process(kPiece);
        b.Process(kPiece);
      }
    }
    batch->Flush();
    benchmark::ClobberMemory();
  }
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(kPiece * kVoices),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilterMoogSIMonoPair)->Args({1, 0})->Args({1, 1})->Args({1, 2})->Args({2, 0})->Args({2, 1})->Args({2, 2});

// args: "Intense" (0: the plain gain of the default program), stereo input.
void BM_Satur(benchmark::State& state) {
  Satur_c satur;
  Bench b(satur, 2, state.range(1) != 0);
  satur.SetInt(0, satur_parameters::kIntense, static_cast<int32_t>(state.range(0)));
  b.Start();
  b.Run(state);
}
BENCHMARK(BM_Satur)->Args({50, 0})->Args({50, 1})->Args({0, 0})->Args({0, 1});

// The voice's piece of its saturations: at "Intense" 0, in place on each
// path's mono bus, as every ladder path of a factory voice runs them. arg 0
// one saturation (Process), 1 the voice's two (ProcessWholePair).
void BM_SaturVoicePiece(benchmark::State& state) {
  static const char* const kNames[2] = {"FilBuf0", "FilBuf1"};
  InBuffer2_c bus[2];
  Satur_c satur[2];
  for (int32_t k = 0; k < 2; ++k) {
    bus[k].Create(kNames[k], kPiece, 2, SilenceTemplate.data(), true, false);
    satur[k].SetBusA(&bus[k]);
    satur[k].SetPatchLinks(&bus[k], nullptr);
    ParaSet_c* set = nullptr;
    satur[k].SetupParameters(&set, 1);
    satur[k].SetSampleRate(44100.0f);
    satur[k].SetInt(0, satur_parameters::kIntense, 0);
    satur[k].NoteOn(0, Note_c(60, 100), false, false);
    bus[k].BeginBlock(kPiece);
    float* x = nullptr;
    if (bus[k].BeginMonoWrite(&x, false)) {
      for (int32_t i = 0; i < kPiece; ++i) x[i] = 0.5f * std::sin(0.05f * static_cast<float>(i + k));
      bus[k].EndMonoWrite();
    }
  }
  // Piece after piece on the same samples: the gain of 1.001 takes them to
  // the hold at the signal limit, where they stay.
  for (auto _ : state) {
    if (state.range(0) != 0)
      Satur_c::ProcessWholePair(satur, kPiece);
    else
      satur[0].Process(kPiece);
    benchmark::ClobberMemory();
  }
  state.counters["per_frame"] =
      benchmark::Counter(kPiece, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SaturVoicePiece)->ArgName("pair")->Arg(0)->Arg(1);

// args: kernel (0 plain, 1 low-passed LFE, 2 stereo fold-down), stereo
// input, 1 for the plain kernel four frames to a vector where the processor
// has AVX (against 0: what eight gain).
void BM_Pan51(benchmark::State& state) {
  Pan51_c::UseBaselineFrames(state.range(2) != 0);
  Pan51_c pan;
  Bench b(pan, 6, state.range(1) != 0);
  pan.SetLfeLowPass(state.range(0) == 1);
  pan.SetStereoFoldDown(state.range(0) == 2);
  pan.SetInt(0, Pan51_c::kLfeVol, 0);
  b.Start();
  b.Run(state);
  Pan51_c::UseBaselineFrames(false);
}
BENCHMARK(BM_Pan51)
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({0, 1, 0})
    ->Args({2, 1, 0})
    ->Args({0, 0, 1})
    ->Args({0, 1, 1});

}  // namespace

BENCHMARK_MAIN();
