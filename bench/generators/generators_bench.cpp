// Cost per output frame of each generator rendering 256-frame pieces the way
// a voice drives it: control streams filled, buses begun, one Render per
// piece. Every layer of every voice pays this, so "per_frame" x layers x
// voices must stay well inside the frame budget (22.7 us at 44.1 kHz).
// Arguments: input mode (0 none, 1 FM, 2 AM) and, where a generator has
// one, a spread of 0 or 20 cents (five copies).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/ShellLink.h"
#include "generators/IntegralLanes.h"
#include "generators/OscAnalog4.h"
#include "generators/SamLoop.h"
#include "generators/SamTC3.h"
#include "generators/SamWT.h"
#include "shell/ControlStream.h"
#include "shell/InBuffer2.h"
#include "shell/NoteFreqTable.h"
#include "shell/SharedTables.h"
#include "waves/WaveRAM.h"
#include "waves/WaveRAM2.h"
#include "waves/WaveTable.h"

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
  osc.NoteOn(0, Note_c(static_cast<int32_t>(state.range(2)), 100), false, false);
  osc.SetInputMode(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) layer.Piece(osc);
  CountFrames(state);
}
// Input mode, spread, key: key 96 (a chord's top) changes segment every
// few frames, so its edges and segment changes outweigh the ramps.
BENCHMARK(BM_OscAnalog4)->ArgsProduct({{0, 1, 2}, {0, 20}, {60, 96}});

// A held note as a voice plays it: its three streams each hold one value
// through every piece, and the voice's hold right after their rows says so
// (1) or, as where the voice's modulation is routed, says nothing (0); 2 is
// 1 on the held path's baseline copy (1 takes its AVX2 copy where the
// processor has one).
// Spread (0 or 20 cents) and key as above, and the low keys a chord of 32
// held keys from C2 starts with (36, 48), whose long segments leave the
// ramps most of the work.
void BM_OscAnalog4Held(benchmark::State& state) {
  struct HeldRows {
    alignas(64) float rows[3][StreamHold::kRowStride] = {};
    StreamHold hold;
  };
  constexpr int32_t kSlot = 0;
  constexpr float kValues[3] = {0.5f, 0.0f, 0.1f};
  Layer layer;
  HeldRows held;
  for (int32_t k = 0; k < 3; ++k) {
    std::fill_n(held.rows[k], StreamHold::kRowStride, kValues[k]);
    held.hold.value[kSlot + k] = kValues[k];
  }
  held.hold.held = 7u << kSlot;
  OscAnalog4_c osc;
  layer.Bind(osc);
  osc.SetControlStreams(held.rows[0], held.rows[1], held.rows[2]);
  if (state.range(0) != 0) osc.SetStreamHold(&held.hold, kSlot);
  osc.BuildEdgeTable();
  osc.SetInt(0, OscAnalog4_c::kSpread, static_cast<int32_t>(state.range(1)) * 100);
  osc.NoteOn(0, Note_c(static_cast<int32_t>(state.range(2)), 100), false, false);
  OscAnalog4_c::UseBaselineLoop(state.range(0) == 2);
  for (auto _ : state) layer.Piece(osc);
  OscAnalog4_c::UseBaselineLoop(false);
  CountFrames(state);
}
BENCHMARK(BM_OscAnalog4Held)->ArgsProduct({{0, 1, 2}, {0, 20}, {36, 48, 60, 96}});

// A chord held as a voice's two layers play it, where the branches cannot
// learn one copy's segment lengths: 32 voices on every second key from 36
// to 98, each a falling sawtooth of five free-running copies (25 cents of
// spread) and one an octave above (20 cents), 640 copies at 48 kHz, their
// streams held and said so. One iteration is a piece of 256 frames of
// every oscillator in turn, as the voices play them. per_change is the
// time per segment change (a sawtooth's two segments at a copy's base
// increment each); arg 1 takes the held path's baseline copy.
void BM_OscAnalog4Chord(benchmark::State& state) {
  struct Voice {
    struct {
      alignas(64) float rows[3][StreamHold::kRowStride] = {};
      StreamHold hold;
    } held;
    Layer layer;
    OscAnalog4_c osc;
  };
  constexpr float kValues[3] = {0.5f, 0.0f, 0.0f};
  constexpr int32_t kKeys = 32;
  std::vector<std::unique_ptr<Voice>> voices;
  double changes = 0.0;
  for (int32_t v = 0; v < 2 * kKeys; ++v) {
    auto voice = std::make_unique<Voice>();
    for (int32_t k = 0; k < 3; ++k) {
      std::fill_n(voice->held.rows[k], StreamHold::kRowStride, kValues[k]);
      voice->held.hold.value[k] = kValues[k];
    }
    voice->held.hold.held = 7u;
    OscAnalog4_c& osc = voice->osc;
    voice->layer.Bind(osc);
    osc.SetSampleRate(48000.0f);
    osc.SetControlStreams(voice->held.rows[0], voice->held.rows[1], voice->held.rows[2]);
    osc.SetStreamHold(&voice->held.hold, 0);
    osc.BuildEdgeTable();
    const bool upper = v % 2 == 1;
    osc.SetInt(0, OscAnalog4_c::kWaveform, 0);
    osc.SetInt(0, OscAnalog4_c::kPulseWidth, 100);
    osc.SetInt(0, OscAnalog4_c::kSpread, upper ? 2000 : 2500);
    osc.SetInt(0, OscAnalog4_c::kFreeRun, 1);
    osc.NoteOn(0, Note_c(36 + 2 * (v / 2) + (upper ? 12 : 0), 100), false, false);
    for (int32_t c = 0; c < Generator_c::kCopies; ++c) changes += osc.GetBaseIncrement(c) * kPiece;
    voices.push_back(std::move(voice));
  }
  // The attack's pieces pass: what is timed is the held chord.
  for (int32_t n = 0; n < 8; ++n)
    for (auto& voice : voices) voice->layer.Piece(voice->osc);
  OscAnalog4_c::UseBaselineLoop(state.range(0) == 1);
  for (auto _ : state)
    for (auto& voice : voices) voice->layer.Piece(voice->osc);
  OscAnalog4_c::UseBaselineLoop(false);
  state.counters["per_change"] = benchmark::Counter(static_cast<double>(state.iterations()) * changes,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OscAnalog4Chord)->Arg(0)->Arg(1);

// A 16-bit mono WAV file of a 2 s sine at the root pitch (key 60), written
// once into the temporary folder; the samplers load it like a user's file.
const std::string& SineFile() {
  static const std::string path = [] {
    const std::string file = "/tmp/dravo_generators_bench_" + std::to_string(getpid()) + ".wav";
    const uint32_t frames = 88200;
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return std::string();
    auto put = [f](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
    };
    std::fwrite("RIFF", 1, 4, f);
    put(36 + frames * 2, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    std::fwrite("data", 1, 4, f);
    put(frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i)
      put(static_cast<uint16_t>(static_cast<int16_t>(20000.0 * std::sin(2.0 * M_PI * 261.6255653 * i / 44100.0))), 2);
    std::fclose(f);
    // The handler runs after this path's own destructor (it is registered
    // first), so it keeps a copy of its own.
    static char doomed[64];
    std::snprintf(doomed, sizeof(doomed), "%s", file.c_str());
    std::atexit([] { std::remove(doomed); });
    return file;
  }();
  return path;
}

// Time sampler at the key (67 unless given), both heads crossfading, at
// "Time" time (percent) with the given input mode and spread (cents); loop:
// 0 the loop the processor runs, 1 the baseline's loop where a wider one
// would run, 2 the wide loop without fused multiply-adds. held: a pitch
// that stands, where the layer's otherwise moves every four ticks.
void PlaySamTC3(benchmark::State& state, int32_t time, int32_t input, int32_t spread, int32_t loop, int32_t key = 67,
                bool held = false) {
  Layer layer;
  WaveRAM_c slot;
  slot.Attach(&layer.shell, &layer.tuning);
  slot.SetupParameters(nullptr, 1);
  slot.SetText(0, WaveRAM_c::kFilename, SineFile().c_str());
  SamTC3_c sampler;
  layer.Bind(sampler);
  sampler.SetSamplePart(&slot);
  sampler.SetInt(0, SamTC3_c::kFullLoop, 1);
  sampler.SetInt(0, SamTC3_c::kTime, time);
  sampler.SetInt(0, SamTC3_c::kSpread, spread);
  sampler.Recalculate(2, 0, -1);
  sampler.NoteOn(0, Note_c(key, 100), false, false);
  sampler.SetInputMode(input);
  // The auxiliary stream is the time modulation: none.
  for (float& v : layer.aux) v = 0.0f;
  if (held)
    for (float& v : layer.pitch) v = 0.0f;
  SamTC3_c::UseBaselineLoop(loop == 1);
  SamTC3_c::UseExactWideLoop(loop == 2);
  for (auto _ : state) layer.Piece(sampler);
  SamTC3_c::UseBaselineLoop(false);
  SamTC3_c::UseExactWideLoop(false);
  CountFrames(state);
}

// Time 150 %. Arguments: input mode, spread, 1 for the baseline loop.
void BM_SamTC3(benchmark::State& state) {
  PlaySamTC3(state, 150, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)) * 100,
             static_cast<int32_t>(state.range(2)));
}
BENCHMARK(BM_SamTC3)->ArgsProduct({{0, 1, 2}, {0, 20}, {0, 1}});

// A drone's stretch: Time 3200 % (the sound advances a thirty-second of a
// frame per frame), no input, no spread. Argument: the loop, as PlaySamTC3's.
void BM_SamTC3Stretched(benchmark::State& state) {
  PlaySamTC3(state, 3200, Generator_c::kNoInput, 0, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_SamTC3Stretched)->ArgName("loop")->Arg(0)->Arg(1)->Arg(2);

// The same drone on a held note: the pitch and the time stand.
void BM_SamTC3Held(benchmark::State& state) {
  PlaySamTC3(state, 3200, Generator_c::kNoInput, 0, static_cast<int32_t>(state.range(0)), 67, true);
}
BENCHMARK(BM_SamTC3Held)->ArgName("loop")->Arg(0)->Arg(2);

// Steps of half a sample (key 48), 1.9 (key 71: four frames' reads still
// within eight samples) and three (key 79: they spread further) at Time
// 150 %, no input, no spread.
void BM_SamTC3Step(benchmark::State& state) {
  PlaySamTC3(state, 150, Generator_c::kNoInput, 0, 0, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_SamTC3Step)->ArgName("key")->Arg(48)->Arg(71)->Arg(79);

// Loop sampler: one zone looping (plain and crossfade parts) at key 67, with
// loop-point streams present. Argument: input mode.
void BM_SamLoop(benchmark::State& state) {
  Layer layer;
  WaveRAM2_c part;
  part.SetupParameters(nullptr, 1);
  part.SetSampleRate(44100.0f);
  part.SetText(0, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kFilename), SineFile().c_str());
  part.SetInt(0, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kSuppressAutoXCross), 1);
  part.SetInt(0, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kLoopEndFrame), 30000);
  part.SetInt(0, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kLoopStartFrame), 10000);
  SamLoop_c sampler;
  layer.Bind(sampler);
  for (float& v : layer.aux) v = 0.0f;
  sampler.SetLoopEndStream(layer.loopEnd, true);
  sampler.SetMultisamplePart(&part);
  // A short smooth share keeps the crossfade in the mix without dominating.
  sampler.SetInt(0, SamLoop_c::kSmooth, 200);
  sampler.NoteOn(0, Note_c(67, 100), false, false);
  sampler.SetInputMode(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) layer.Piece(sampler);
  CountFrames(state);
}
BENCHMARK(BM_SamLoop)->Arg(0)->Arg(1)->Arg(2);

// The samplers' Catmull-Rom reads of a piece: 256 positions moving 1.26
// frames a step through a long running sum. Arguments: channels (1, 2) and
// the path: 0 one read at a time, 1 the baseline's four lanes, 2 the wide
// path where the processor has it.
void BM_CubicReads(benchmark::State& state) {
  const auto channels = static_cast<int32_t>(state.range(0));
  const auto path = state.range(1);
  std::vector<float> left(1 << 16);
  std::vector<float> right(left.size());
  float sum = 0.0f;
  for (size_t i = 0; i < left.size(); ++i) {
    sum += std::sin(0.05f * static_cast<float>(i));
    left[i] = sum;
    right[i] = 0.5f * sum;
  }
  const IntegralData l{left.data(), static_cast<int32_t>(left.size()) - 1};
  const IntegralData r{right.data(), l.last};
  double at[kPiece];
  float yl[kPiece];
  float yr[kPiece];
  const bool wide = path == 2 && integral::UseBaselineReads(false);
  if (path == 2 && !wide) state.SkipWithError("no wide path on this processor");
  if (path == 1) integral::UseBaselineReads(true);
  double start = 10.0;
  for (auto _ : state) {
    for (int32_t i = 0; i < kPiece; ++i) at[i] = start + 1.26 * i;
    start = start > 60000.0 ? 10.0 : start + 1.26 * kPiece;
    if (path == 0) {
      for (int32_t i = 0; i < kPiece; ++i) yl[i] = l.Cubic(at[i]);
      if (channels == 2)
        for (int32_t i = 0; i < kPiece; ++i) yr[i] = r.Cubic(at[i]);
    } else if (channels == 2) {
      integral::CubicReads(l, r, at, kPiece, yl, yr);
    } else {
      integral::CubicReads(l, at, kPiece, yl);
    }
    benchmark::DoNotOptimize(yl);
    benchmark::DoNotOptimize(yr);
  }
  integral::UseBaselineReads(false);
  CountFrames(state);
}
BENCHMARK(BM_CubicReads)->ArgsProduct({{1, 2}, {0, 1, 2}});

// Wavetable generator riding through the built-in waves.
// Arguments: input mode, spread in cents, key (72 reads up to sixteen
// neighbouring points a tick, 96 points far apart every frame), 1 for the
// baseline loop where a wider one would run (2 for the wide loop without
// fused multiply-adds where it has them), 1 for a held pitch (a note
// without vibrato: the wide loop makes a block's steps once) rather than
// the layer's slow vibrato.
void BM_SamWT(benchmark::State& state) {
  Layer layer;
  if (state.range(4) != 0) std::fill(std::begin(layer.pitch), std::end(layer.pitch), 0.0f);
  WaveTable_c table;
  table.SetupParameters(nullptr, 1);
  SamWT_c gen;
  layer.Bind(gen);
  gen.SetWavetablePart(&table);
  gen.SetDefaultInput(UnityTable.data());
  gen.SetInt(0, SamWT_c::kSpread, static_cast<int32_t>(state.range(1)) * 100);
  gen.Recalculate(2, 0, -1);
  gen.NoteOn(0, Note_c(static_cast<int32_t>(state.range(2)), 100), false, false);
  gen.SetInputMode(static_cast<int32_t>(state.range(0)));
  SamWT_c::UseBaselineLoop(state.range(3) == 1);
  SamWT_c::UseExactBlend(state.range(3) == 2);
  for (auto _ : state) layer.Piece(gen);
  SamWT_c::UseBaselineLoop(false);
  SamWT_c::UseExactBlend(false);
  CountFrames(state);
}
BENCHMARK(BM_SamWT)
    ->ArgsProduct({{0, 1, 2}, {0, 20}, {60}, {0, 1, 2}, {0}})
    ->ArgsProduct({{0, 1}, {0, 20}, {72}, {0, 1, 2}, {0}})
    ->ArgsProduct({{0}, {0, 20}, {96}, {0, 1, 2}, {0}})
    ->ArgsProduct({{0, 1}, {0, 20}, {60, 72, 96}, {0, 2}, {1}});

}  // namespace

BENCHMARK_MAIN();
