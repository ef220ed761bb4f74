// Cost per output frame of each generator rendering 256-frame pieces the way
// a voice drives it: control streams filled, buses begun, one Render per
// piece. Every layer of every voice pays this, so "per_frame" x layers x
// voices must stay well inside the frame budget (22.7 us at 44.1 kHz).
// Arguments: input mode (0 none, 1 FM, 2 AM) and, where a generator has
// one, a spread of 0 or 20 cents (five copies).

#include <benchmark/benchmark.h>

#include "framework/ShellLink.h"
#include "generators/OscAnalog4.h"
#include "shell/InBuffer2.h"
#include "shell/NoteFreqTable.h"
#include "shell/SharedTables.h"

namespace {

constexpr int32_t kPiece = 256;

class NoShell : public ShellLink_c {
 public:
  void RouteStartingPart(Part_c*, int32_t) override {}
  void ApplyToModuleCopies(int32_t, int32_t, Part_c*, int32_t) override {}
};

// One voice layer: tuning, streams and the buses a voice hands out.
struct Layer {
  Layer() {
    tuning.SetupGlobalParameters(nullptr);
    out.Create("PanBuf0", kPiece, 2, SilenceTemplate.data(), true, false);
    xmod.Create("XModBuf0", kPiece, 1, UnityTable.data(), true, false);
    for (int32_t i = 0; i < Generator_c::kStreamValues; ++i) {
      amplitude[i] = 0.5f;
      // A slow vibrato so the pitch path does real work.
      pitch[i] = (i % 8 < 4 ? 1.0f : -1.0f) / 480.0f;
      aux[i] = 0.1f;
      loopEnd[i] = 0.0f;
    }
  }
  void Bind(Generator_c& g) {
    g.AttachVoice(&shell, nullptr);
    g.SetupParameters(nullptr, 1);
    g.Attach(&shell, &tuning);
    g.SetSampleRate(44100.0f);
    g.SetControlStreams(amplitude, pitch, aux);
    g.SetPatchLinks(&out, nullptr);
    g.SetBusA(&xmod);
  }
  void Piece(Generator_c& g) {
    xmod.BeginBlock(kPiece);
    float* in = nullptr;
    // The previous layer's signal: a gentle wobble around the unity content.
    if (xmod.BeginMonoWrite(&in, false))
      for (int32_t i = 0; i < kPiece; ++i) in[i] += (i & 16) ? 0.25f : -0.25f;
    xmod.EndMonoWrite();
    out.BeginBlock(kPiece);
    benchmark::DoNotOptimize(g.Render(kPiece));
    benchmark::ClobberMemory();
  }

  NoShell shell;
  NoteFreqTable_c tuning;
  InBuffer2_c out;
  InBuffer2_c xmod;
  float amplitude[Generator_c::kStreamValues];
  float pitch[Generator_c::kStreamValues];
  float aux[Generator_c::kStreamValues];
  float loopEnd[Generator_c::kStreamValues];
};

void CountFrames(benchmark::State& state) {
  // Seconds per frame, printed with an SI prefix (n = nanoseconds).
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPiece,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OscAnalog4(benchmark::State& state) {
  Layer layer;
  OscAnalog4_c osc;
  layer.Bind(osc);
  osc.BuildEdgeTable();
  osc.SetInt(0, OscAnalog4_c::kSpread, static_cast<int32_t>(state.range(1)) * 100);
  osc.NoteOn(0, Note_c(60, 100), false, false);
  osc.SetInputMode(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) layer.Piece(osc);
  CountFrames(state);
}
BENCHMARK(BM_OscAnalog4)->ArgsProduct({{0, 1, 2}, {0, 20}});

}  // namespace

BENCHMARK_MAIN();
