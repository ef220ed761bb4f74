// Cost per frame of each modulator as a voice runs it: 256-frame pieces of
// 32 control ticks written into a control stream, segment events included,
// with a new note every 0.1 s so note starts and stage changes are counted
// too. The voice runs several of these per note, so each must stay a tiny
// fraction of a generator's cost. "time_per_frame" is the figure to read.

#include <benchmark/benchmark.h>

#include <functional>

#include "modulators/AdvLFO.h"
#include "modulators/EnvADSFR.h"
#include "modulators/EnvDAD.h"
#include "modulators/LFOSimp.h"
#include "modulators/ModulatorOutput.h"
#include "modulators/RampGlide.h"
#include "shell/ControlStream.h"

namespace {

constexpr int32_t kPieceFrames = 256;
constexpr int32_t kPieceTicks = kPieceFrames / 8;
// 0.1 s at 44100 Hz, in pieces.
constexpr int32_t kPiecesPerNote = 17;

template <class M>
void Run(benchmark::State& state, const std::function<void(M&)>& configure) {
  M module;
  ParaSet_c* shared = nullptr;
  module.SetupParameters(&shared, 1);
  module.SetSampleRate(44100.0f);
  configure(module);
  ModulatorOutput_c out;
  out.Bind(module);
  ControlStreamPool pool;
  float* stream = pool.Block(0);
  int32_t piece = 0;
  int32_t key = 48;
  for (auto _ : state) {
    if (piece == 0) {
      module.NoteOn(0, Note_c(key, 100), true, false);
      key = key == 72 ? 48 : key + 1;
    } else if (piece == kPiecesPerNote / 2) {
      module.NoteOff(0, Note_c(key, 0));
    }
    piece = piece + 1 == kPiecesPerNote ? 0 : piece + 1;
    out.Render(module, stream, kPieceTicks);
    benchmark::DoNotOptimize(stream);
    benchmark::ClobberMemory();
  }
  const double frames = static_cast<double>(state.iterations()) * kPieceFrames;
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Short stages, so a 0.1 s note passes through all of them.
void BM_EnvADSFR(benchmark::State& state) {
  Run<EnvADSFR_c>(state, [&](EnvADSFR_c& m) {
    m.SetInt(0, EnvADSFR_c::kATime, 10);
    m.SetInt(0, EnvADSFR_c::kDTime, 20);
    m.SetInt(0, EnvADSFR_c::kSLevel, 600);
    m.SetInt(0, EnvADSFR_c::kFTime, -500);
    m.SetInt(0, EnvADSFR_c::kRTime, 30);
    m.SetInt(0, EnvADSFR_c::kLogDecay, static_cast<int32_t>(state.range(0)));
  });
}
BENCHMARK(BM_EnvADSFR)->ArgName("curved")->Arg(0)->Arg(1);

void BM_EnvDAD(benchmark::State& state) {
  Run<EnvDAD_c>(state, [](EnvDAD_c& m) {
    m.SetInt(0, EnvDAD_c::kDelayTime, 10);
    m.SetInt(0, EnvDAD_c::kAttackTime, 20);
    m.SetInt(0, EnvDAD_c::kDecayTime, 40);
  });
}
BENCHMARK(BM_EnvDAD);

// Arg: the wave (0 sine .. 5 sample and hold) at 8 Hz.
void BM_LFOSimp(benchmark::State& state) {
  Run<LFOSimp_c>(state, [&](LFOSimp_c& m) {
    m.SetInt(0, LFOSimp_c::kWaveform, static_cast<int32_t>(state.range(0)));
    m.SetInt(0, LFOSimp_c::kFrequency, 800);
  });
}
BENCHMARK(BM_LFOSimp)->ArgName("wave")->DenseRange(0, 5);

void BM_AdvLFO(benchmark::State& state) {
  Run<AdvLFO_c>(state, [](AdvLFO_c& m) {
    m.SetInt(0, AdvLFO_c::kWaveform, LFOSimp_c::kSine);
    m.SetInt(0, AdvLFO_c::kNoteValue, kNoteValueOff);
    m.SetInt(0, AdvLFO_c::kFrequency, 800);
    m.SetInt(0, AdvLFO_c::kDelay, 10);
    m.SetInt(0, AdvLFO_c::kAttack, 30);
  });
}
BENCHMARK(BM_AdvLFO);

void BM_RampGlide(benchmark::State& state) {
  Run<RampGlide_c>(state, [](RampGlide_c& m) {
    m.SetInt(0, RampGlide_c::kGlideMode, RampGlide_c::kOn);
    m.SetInt(0, RampGlide_c::kTime, 50);
    m.SetLastNote(0, 40, true);
  });
}
BENCHMARK(BM_RampGlide);

}  // namespace

BENCHMARK_MAIN();
