// Cost per frame of each insert effect as the instrument runs it:
// 256-frame pieces of stereo noise through Run, the output bus started
// afresh each piece, modulation running. Each kernel variant that a setting
// selects is measured on its own. "time_per_frame" is the figure to read.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "shell/InBuffer2.h"
#include "shell/SharedTables.h"
#include "variators/Chorus1.h"
#include "variators/CrushX.h"
#include "variators/Delay2.h"
#include "variators/DelayPingPong.h"
#include "variators/DelayStereo.h"
#include "variators/EQ2.h"
#include "variators/Flanger2.h"
#include "variators/Gator.h"
#include "variators/GloFil.h"
#include "variators/Phaser1S.h"
#include "variators/Reverb2.h"
#include "variators/ReverbNetwork.h"
#include "variators/StereoEnh1.h"

namespace {

constexpr int32_t kPiece = 256;
constexpr float kRate = 44100.0f;

// Binds, sets up and starts an effect on its own two stereo buses.
class Stage {
 public:
  Stage() {
    in_.Create("EffBuf0", kPiece, 2, SilenceTemplate.data(), false, true);
    out_.Create("EffBuf1", kPiece, 2, SilenceTemplate.data(), false, true);
    // A fixed input: the input bus is written once and never restarted.
    in_.BeginBlock(kPiece);
    float* l = nullptr;
    float* r = nullptr;
    in_.BeginStereoWrite(&l, &r);
    uint32_t seed = 12345;
    for (int32_t i = 0; i < kPiece; ++i) {
      seed = seed * 1664525u + 1013904223u;
      l[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
      r[i] = -l[i];
    }
    in_.EndStereoWrite();
  }

  void Start(VariatorInst_c& fx, const std::function<void(VariatorInst_c&)>& configure) {
    fx_ = &fx;
    fx.SetBusA(&in_);
    fx.SetPatchLinks(&out_, nullptr);
    ParaSet_c* set = nullptr;
    fx.SetupParameters(&set, 1);
    fx.SetSampleRate(kRate);
    fx.NoteOn(0, Note_c(60, 100), false, false);
    fx.ParameterChanged(0, -1);
    fx.Activate();
    // Effects without lines take their readiness (which needs the current
    // set) from here, as the product's start does.
    fx.Update();
    configure(fx);
    fx.Recalculate(1, 0, -1);
    fx.Resume();
  }

  void Run(benchmark::State& state) {
    for (auto _ : state) {
      out_.BeginBlock(kPiece);
      fx_->Run(true, kPiece);
      benchmark::DoNotOptimize(out_.GetSlot(0));
      benchmark::ClobberMemory();
    }
    Count(state);
  }

  // What a sounding effect costs once its input has stopped and its tail
  // has run out: the instrument still calls it every piece.
  void RunAfterTail(benchmark::State& state) {
    for (int32_t piece = 0; piece < 8; ++piece) {
      out_.BeginBlock(kPiece);
      fx_->Run(true, kPiece);
    }
    bool sounding = true;
    for (int64_t piece = 0; sounding && piece < (int64_t{1} << 20); ++piece) {
      out_.BeginBlock(kPiece);
      sounding = fx_->Run(false, kPiece);
    }
    if (sounding) state.SkipWithError("the tail never ran out");
    for (auto _ : state) {
      out_.BeginBlock(kPiece);
      benchmark::DoNotOptimize(fx_->Run(false, kPiece));
      benchmark::ClobberMemory();
    }
    Count(state);
  }

 private:
  static void Count(benchmark::State& state) {
    const double frames = static_cast<double>(state.iterations()) * kPiece;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["time_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }

  InBuffer2_c in_;
  InBuffer2_c out_;
  VariatorInst_c* fx_ = nullptr;
};

void Set(VariatorInst_c& fx, int32_t index, int32_t value) {
  fx.SetInt(0, index, value);
}

// Arg: "Fil " -100 (low-pass), 0 (none), 100 (high-pass).
void BM_Delay(benchmark::State& state) {
  Stage stage;
  Delay2_c fx;
  stage.Start(fx, [&](VariatorInst_c& d) {
    Set(d, Delay2_c::kFilter, static_cast<int32_t>(state.range(0)));
    Set(d, Delay2_c::kModDepth, 300);
    Set(d, Delay2_c::kFeed, 60);
  });
  stage.Run(state);
}
BENCHMARK(BM_Delay)->ArgName("filter")->Arg(-100)->Arg(0)->Arg(100);

// No modulation: the taps keep normal speed, and a tick reads each one's
// entries as a run of the line.
void BM_DelaySteady(benchmark::State& state) {
  Stage stage;
  Delay2_c fx;
  stage.Start(fx, [](VariatorInst_c& d) {
    Set(d, Delay2_c::kModDepth, 0);
    Set(d, Delay2_c::kFeed, 60);
  });
  stage.Run(state);
}
BENCHMARK(BM_DelaySteady);

// BM_Delay/filter:0 with one of the kernel's switches for tests and
// benchmarks turned on for the run.
void DelayWith(benchmark::State& state, void (*use)(bool)) {
  use(true);
  Stage stage;
  Delay2_c fx;
  stage.Start(fx, [](VariatorInst_c& d) {
    Set(d, Delay2_c::kModDepth, 300);
    Set(d, Delay2_c::kFeed, 60);
  });
  stage.Run(state);
  use(false);
}

// Every tick frame by frame: against BM_Delay/filter:0, what the ticks four
// frames to a vector gain.
void BM_DelayFrameLoop(benchmark::State& state) {
  DelayWith(state, Delay2_c::UseFrameLoop);
}
BENCHMARK(BM_DelayFrameLoop);

// Whole ticks reading their taps two positions to a vector and their
// frames four, as on a processor without AVX2: against BM_Delay/filter:0,
// what the wider ticks gain.
void BM_DelayBaselineTicks(benchmark::State& state) {
  DelayWith(state, Delay2_c::UseBaselineTicks);
}
BENCHMARK(BM_DelayBaselineTicks);

void BM_DelayPingPong(benchmark::State& state) {
  Stage stage;
  DelayPingPong_c fx;
  stage.Start(fx, [](VariatorInst_c& d) { Set(d, DelayPingPong_c::kFeedback, 60); });
  stage.Run(state);
}
BENCHMARK(BM_DelayPingPong);

// Arg: crossdelay x 2 + filters in feedback.
void BM_DelayStereo(benchmark::State& state) {
  Stage stage;
  DelayStereo_c fx;
  stage.Start(fx, [&](VariatorInst_c& d) {
    Set(d, DelayStereo_c::kCrossdelay, static_cast<int32_t>(state.range(0) / 2));
    Set(d, DelayStereo_c::kFiltersInFeedback, static_cast<int32_t>(state.range(0) % 2));
    Set(d, DelayStereo_c::kCutLow, 4000);
  });
  stage.Run(state);
}
BENCHMARK(BM_DelayStereo)->ArgName("variant")->DenseRange(0, 3);

// Arg: "Chorus Mode" (0: two taps, 1: four).
void BM_Chorus(benchmark::State& state) {
  Stage stage;
  Chorus1_c fx;
  std::vector<ParaSet_c*> sets(Chorus1_c::kLfoCount, nullptr);
  for (int32_t i = 0; i < Chorus1_c::kLfoCount; ++i) {
    fx.GetLfo(i).SetupParameters(&sets[static_cast<size_t>(i)], 1);
    fx.GetLfo(i).SetSampleRate(kRate);
  }
  stage.Start(fx, [&](VariatorInst_c& d) {
    Set(d, Chorus1_c::kMode, static_cast<int32_t>(state.range(0)));
    Set(d, Chorus1_c::kSpeed, 2000);
  });
  stage.Run(state);
}
BENCHMARK(BM_Chorus)->ArgName("mode")->Arg(0)->Arg(1);

// Arg "lanes": 1 as the instrument runs it, 0 every frame through the frame
// loop (what the lanes save). The twin stores its output and sweeps deep,
// the sides opposite.
template <class Flanger>
void BM_Flanger(benchmark::State& state) {
  Stage stage;
  Flanger fx;
  fx.UseLanes(state.range(0) != 0);
  stage.Start(fx, [](VariatorInst_c& d) {
    Set(d, Flanger2_c::kWet, 100);
    Set(d, Flanger2_c::kFeed, 700);
    Set(d, Flanger2_c::kPanDepth, 500);
    if constexpr (std::is_same_v<Flanger, Flanger2R_c>) {
      Set(d, Flanger2_c::kTimeDepth, 999);
      Set(d, Flanger2_c::kPhase, 180);
    }
  });
  stage.Run(state);
}
BENCHMARK(BM_Flanger<Flanger2_c>)->ArgName("lanes")->Arg(1)->Arg(0);
BENCHMARK(BM_Flanger<Flanger2R_c>)->ArgName("lanes")->Arg(1)->Arg(0);

// The replacing twin stores instead of adding; it should cost the same.
void BM_DelayTwin(benchmark::State& state) {
  Stage stage;
  Delay2R_c fx;
  stage.Start(fx, [](VariatorInst_c& d) { Set(d, Delay2_c::kModDepth, 300); });
  stage.Run(state);
}
BENCHMARK(BM_DelayTwin);

// An embedded LFO as the product registers it: a parameter set and a rate
// of its own.
void PrepareLfo(LFOSimp_c& lfo, ParaSet_c*& set) {
  lfo.SetupParameters(&set, 1);
  lfo.SetSampleRate(kRate);
}

// Args: "Phaser Stages" (1..9), exact (the chains without fused
// multiply-adds where the processor has them); feedback and stereo sweep on.
void BM_Phaser(benchmark::State& state) {
  Phaser1S_c::UseExactChain(state.range(1) != 0);
  Stage stage;
  Phaser1S_c fx;
  ParaSet_c* lfoSet = nullptr;
  PrepareLfo(fx.GetLfo(), lfoSet);
  stage.Start(fx, [&](VariatorInst_c& d) {
    Set(d, Phaser1S_c::kStages, static_cast<int32_t>(state.range(0)));
    Set(d, Phaser1S_c::kFeedback, 90);
    Set(d, Phaser1S_c::kStereo, 100);
  });
  stage.Run(state);
  Phaser1S_c::UseExactChain(false);
}
BENCHMARK(BM_Phaser)->ArgNames({"stages", "exact"})->ArgsProduct({{1, 5, 9}, {0, 1}});

// Arg: "Modulation On/Off"; six all-pass pairs.
void BM_Reverb(benchmark::State& state) {
  Stage stage;
  Reverb2_c fx;
  stage.Start(fx, [&](VariatorInst_c& d) {
    Set(d, Reverb2_c::kModulation, static_cast<int32_t>(state.range(0)));
    Set(d, Reverb2_c::kDiffusors, 6);
    Set(d, Reverb2_c::kWet, 500);
  });
  stage.Run(state);
}
BENCHMARK(BM_Reverb)->ArgName("modulation")->Arg(0)->Arg(1);

// BM_Reverb/modulation:0 with one of the network's switches for tests and
// benchmarks turned on for the run.
void ReverbWith(benchmark::State& state, void (*use)(bool)) {
  use(true);
  Stage stage;
  Reverb2_c fx;
  stage.Start(fx, [&](VariatorInst_c& d) {
    Set(d, Reverb2_c::kDiffusors, 6);
    Set(d, Reverb2_c::kWet, 500);
  });
  stage.Run(state);
  use(false);
}

// Unmodulated, the combs and all-passes four to a vector as on a processor
// without AVX: against BM_Reverb/modulation:0, what the eight-wide walks
// gain.
void BM_ReverbFourWideCombs(benchmark::State& state) {
  ReverbWith(state, reverb::UseBaselineWalks);
}
BENCHMARK(BM_ReverbFourWideCombs);

// Unmodulated, the eight-wide walks without fused multiply-adds (the
// four-wide bits): against BM_Reverb/modulation:0, what the fused damping
// chains gain where the processor has FMA.
void BM_ReverbExactWalks(benchmark::State& state) {
  ReverbWith(state, reverb::UseExactWalks);
}
BENCHMARK(BM_ReverbExactWalks);

void BM_ReverbAfterTail(benchmark::State& state) {
  Stage stage;
  Reverb2_c fx;
  stage.Start(fx, [](VariatorInst_c& d) { Set(d, Reverb2_c::kRevTime, 10); });
  stage.RunAfterTail(state);
}
BENCHMARK(BM_ReverbAfterTail);

// Arg: "Type " (0 LP12 .. 3 BR12), swept at full depth with resonance.
void BM_GlobalFilter(benchmark::State& state) {
  Stage stage;
  GloFil_c fx;
  ParaSet_c* lfoSet = nullptr;
  PrepareLfo(fx.GetLfo(), lfoSet);
  stage.Start(fx, [&](VariatorInst_c& d) {
    Set(d, GloFil_c::kType, static_cast<int32_t>(state.range(0)));
    Set(d, GloFil_c::kResonance, 80);
    Set(d, GloFil_c::kModDepth, 100);
  });
  stage.Run(state);
}
BENCHMARK(BM_GlobalFilter)->ArgName("type")->DenseRange(0, 3);

// 1/32 steps: a step change every few pieces.
void BM_Gate(benchmark::State& state) {
  Stage stage;
  Gator_c fx;
  stage.Start(fx, [](VariatorInst_c& d) {
    Set(d, Gator_c::kFrequency, 16);
    Set(d, Gator_c::kSmooth, 50);
  });
  stage.Run(state);
}
BENCHMARK(BM_Gate);

// Arg: "Divider Mode" (1 AVG, 2 STP, 3 SLD), dither and a resonant filter
// after the divider.
void BM_BitCrusher(benchmark::State& state) {
  Stage stage;
  CrushX_c fx;
  stage.Start(fx, [&](VariatorInst_c& d) {
    Set(d, CrushX_c::kDividerMode, static_cast<int32_t>(state.range(0)));
    Set(d, CrushX_c::kDivider, 4);
    Set(d, CrushX_c::kDither, 1);
    Set(d, CrushX_c::kCutoff, 3000);
    Set(d, CrushX_c::kResonance, 50);
    Set(d, CrushX_c::kFilterPostDiv, 1);
    Set(d, CrushX_c::kWet, 80);
  });
  stage.Run(state);
}
BENCHMARK(BM_BitCrusher)->ArgName("divider_mode")->DenseRange(1, 3);

void BM_StereoEnhancer(benchmark::State& state) {
  Stage stage;
  StereoEnh1_c fx;
  stage.Start(fx, [](VariatorInst_c& d) { Set(d, StereoEnh1_c::kWet, 100); });
  stage.Run(state);
}
BENCHMARK(BM_StereoEnhancer);

// Both bands cut and boosted (none bypassed).
void BM_Equaliser(benchmark::State& state) {
  Stage stage;
  EQ2_c fx;
  stage.Start(fx, [](VariatorInst_c& d) {
    Set(d, EQ2_c::kGain1, 60);
    Set(d, EQ2_c::kGain2, -60);
    Set(d, EQ2_c::kFreq2, 3000);
  });
  stage.Run(state);
}
BENCHMARK(BM_Equaliser);

}  // namespace

BENCHMARK_MAIN();
