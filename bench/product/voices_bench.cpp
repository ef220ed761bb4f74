// The instrument through the built library's VST entry points at 48 kHz, as
// a host runs it, for the program an instance starts with and for the
// heaviest factory program (the one whose 32 held voices cost most, found
// when the benchmark starts; its name is the benchmark's label):
//   Sustain     32 voices held, in blocks of 16, 64 and 256 (the argument)
//               (the heaviest and every factory program, named, in blocks
//               of 256); ns_per_frame and
//               ns_per_voice_frame; level is the last block's RMS, so a
//               silent (and so cheap) render shows as such.
//   Automation  the same 32 voices in blocks of 256 with one parameter
//               write per block ("Filter 1 Cutoff" moving slowly), to the
//               playing instance (same) or to a second, silent instance of
//               the library (other): the first parameter of that name, rack
//               1's filter effect. voice writes the last of that name, the
//               voices' own ladder cutoff of their first path, to the
//               playing instance: above the program's value it stays with
//               the second path's, below it the two paths part and each
//               voice runs two ladders where it ran one. voice_below sweeps
//               below the program's value only, so its paths stay apart;
//               Sustain's voice_apart holds that sweep's middle: the two
//               differ by what the writes cost alone.
//   AutomationTurns  same, other and voice_below in turns of blocks
//               without writes and with, in one process: the written
//               turns' cost over the still ones (extra_pct), which a
//               machine's changing load weighs on alike.
//   NoteOn      32 note-ons in one block of 64 frames: the block's time
//               once warm (the chord struck again after the last one was
//               silenced; us_per_note_on is the block over 32), and
//               first_chord_us, the first chord after the instance's load;
//               after_us is the block that follows the warm chord (the same
//               voices, no note start); start_us is the same chord in a
//               block of one frame (the note starts with next to no
//               rendering), so it shows whether the chord's block pays for
//               the starts or for rendering fresh voices. Every factory
//               program has one.
// All times are the benchmark thread's processor time: a busy machine adds
// what other processes run to any wall clock.
// DRAVO_BENCH_LIBRARIES names a folder holding another build's two
// libraries to play in place of this build's (an A/B of the same
// benchmarks); DRAVO_BENCH_ITERATIONS fixes the iterations of the default
// program's Sustain and Automation (an instruction count under callgrind:
// 256 iterations are one whole sweep) and of every NoteOn, and leaves the
// heaviest out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/ThreadClock.h"
#include "bench/product/BenchPrograms.h"
#include "tools/vsthost/EventBlock.h"
#include "tools/vsthost/Renderer.h"

namespace {

namespace fs = std::filesystem;

constexpr double kRate = 48000.0;
constexpr int kVoices = 32;
constexpr VstInt32 kChordBlock = 64;

// A program the benchmarks play: none is the one an instance starts with.
using bench::FactoryPrograms;
using bench::Program;

// One instance, prepared and resumed with its program, with buffers for
// blocks of `block` frames.
class Player {
 public:
  bool Start(const char* library, const Program* program, VstInt32 block, std::string& error) {
    plugin_ = vsthost::PluginInstance::Load(library, error);
    if (!plugin_) return false;
    vsthost::RenderSettings settings;
    settings.sampleRate = kRate;
    settings.blockSize = block;
    vsthost::PrepareInstance(*plugin_, settings);
    if (program != nullptr && plugin_->SetChunk(true, program->chunk) <= 0) {
      error = "the program " + program->name + " does not load";
      return false;
    }
    plugin_->Resume();
    block_ = block;
    outputs_.assign(static_cast<std::size_t>(plugin_->NumOutputs()), std::vector<float>(block));
    inputs_.assign(2, std::vector<float>(block));
    for (auto& o : outputs_) out_.push_back(o.data());
    for (auto& i : inputs_) in_.push_back(i.data());
    return true;
  }
  vsthost::PluginInstance& Plugin() { return *plugin_; }
  void Frames(VstInt32 frames) {
    plugin_->Process(in_.data(), out_.data(), frames);
    benchmark::DoNotOptimize(outputs_[0].data());
  }
  void Block() { Frames(block_); }
  void Blocks(double seconds) {
    for (int b = 0; b < static_cast<int>(kRate * seconds) / block_; ++b) Block();
  }
  // The 32 keys at frame 0 of the next block: two octaves and more, spread
  // so that no two voices share a key.
  void Chord() {
    vsthost::EventBlock events(kVoices);
    for (int v = 0; v < kVoices; ++v) {
      const uint8_t on[3] = {0x90, static_cast<uint8_t>(36 + v * 2), 100};
      events.AddMidi(0, on, 3);
    }
    plugin_->SendEvents(events.Events());
  }
  // All sound off, all notes off, then blocks until the outputs are silent
  // or a quarter of a second has passed (an effect's tail may ring on; the
  // voices have ended long before).
  void Silence() {
    vsthost::EventBlock events(2);
    const uint8_t soundOff[3] = {0xB0, 120, 0};
    const uint8_t notesOff[3] = {0xB0, 123, 0};
    events.AddMidi(0, soundOff, 3);
    events.AddMidi(0, notesOff, 3);
    plugin_->SendEvents(events.Events());
    for (int b = 0; b < static_cast<int>(0.25 * kRate) / block_ && Level() > 1e-6; ++b) Block();
  }
  // RMS of the last block over every output.
  double Level() const {
    double sum = 0;
    for (const auto& o : outputs_) {
      for (float v : o) sum += static_cast<double>(v) * v;
    }
    return std::sqrt(sum / static_cast<double>(outputs_.size() * static_cast<std::size_t>(block_)));
  }
  // The first host parameter named `name`, -1 when there is none.
  // The first (or the last) parameter of the name; -1 when none has it.
  VstInt32 Parameter(const std::string& name, bool last = false) {
    VstInt32 found = -1;
    for (VstInt32 i = 0; i < plugin_->NumParams(); ++i) {
      if (plugin_->Text(effGetParamName, i) != name) continue;
      found = i;
      if (!last) break;
    }
    return found;
  }

 private:
  std::unique_ptr<vsthost::PluginInstance> plugin_;
  VstInt32 block_ = 0;
  std::vector<std::vector<float>> outputs_;
  std::vector<std::vector<float>> inputs_;
  std::vector<float*> out_;
  std::vector<float*> in_;
};

enum class Write { kNone, kSame, kOther, kVoice, kVoiceBelow, kVoiceApart };

constexpr const char* kAutomated = "Filter 1 Cutoff";

// The parameter a case writes: in the playing instance or (kOther) in a
// second, silent one, with the value its sweep moves about. False (error
// set) where the instance or the parameter is missing; parameter -1 for
// kNone.
struct Written {
  Player* player = nullptr;
  VstInt32 parameter = -1;
  float base = 0.0f;
};
bool PrepareWrite(Write write, const char* library, VstInt32 block, Player& player, Player& other, Written& out,
                  std::string& error) {
  if (write == Write::kOther && !other.Start(library, nullptr, block, error)) return false;
  out.player = write == Write::kOther ? &other : &player;
  const bool voice = write == Write::kVoice || write == Write::kVoiceBelow || write == Write::kVoiceApart;
  out.parameter = write == Write::kNone ? -1 : out.player->Parameter(kAutomated, voice);
  if (write != Write::kNone && out.parameter < 0) {
    error = "no parameter to automate";
    return false;
  }
  out.base = out.parameter >= 0 ? out.player->Plugin().GetParameter(out.parameter) : 0.0f;
  if (write == Write::kVoiceBelow || write == Write::kVoiceApart) out.base -= 0.05f;
  return true;
}

// Written's value at the b-th block of a slow sweep about its base, one
// cycle in 256 blocks.
float SweptValue(const Written& w, int64_t b) {
  const double phase = 6.283185307179586 * static_cast<double>(b % 256) / 256.0;
  return std::clamp(w.base + 0.05f * static_cast<float>(std::sin(phase)), 0.0f, 1.0f);
}

void Sustain(benchmark::State& state, const char* library, const Program* program, Write write) {
  const auto block = static_cast<VstInt32>(state.range(0));
  std::string error;
  Player player;
  Player other;
  Written written;
  if (!player.Start(library, program, block, error) ||
      !PrepareWrite(write, library, block, player, other, written, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (program != nullptr) state.SetLabel(program->name);
  // Held apart: written once, before the notes.
  if (write == Write::kVoiceApart)
    written.player->Plugin().SetParameter(written.parameter, std::clamp(written.base, 0.0f, 1.0f));
  const bool sweeps = written.parameter >= 0 && write != Write::kVoiceApart;
  player.Chord();
  // Past every attack: half a second.
  player.Blocks(0.5);
  int64_t b = 0;
  const double start = bench::ThreadSeconds();
  for (auto _ : state) {
    if (sweeps) written.player->Plugin().SetParameter(written.parameter, SweptValue(written, b++));
    player.Block();
  }
  const double elapsed = bench::ThreadSeconds() - start;
  state.counters["ns_per_frame"] = 1e9 * elapsed / (static_cast<double>(state.iterations()) * block);
  state.counters["ns_per_voice_frame"] = state.counters["ns_per_frame"] / kVoices;
  state.counters["level"] = player.Level();
  player.Plugin().Suspend();
}

// The same 32 voices in turns of blocks without writes and blocks with one
// write each, in one instance, so that what else the machine runs weighs on
// both alike: each iteration is one turn of each. A turn's first blocks
// are not counted (the glide of a written value settles, the write path's
// code comes in); the voice case holds the sweep's middle through its
// still turns, so that its paths stay apart. still_ns and written_ns per
// frame, and extra_pct, the written turns' cost over the still ones.
void AutomationTurns(benchmark::State& state, const char* library, Write write) {
  constexpr VstInt32 kBlock = 256;
  constexpr int kSettling = 32;
  constexpr int kCounted = 64;
  std::string error;
  Player player;
  Player other;
  Written written;
  if (!player.Start(library, nullptr, kBlock, error) ||
      !PrepareWrite(write, library, kBlock, player, other, written, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  vsthost::PluginInstance& target = written.player->Plugin();
  const bool voice = write == Write::kVoiceBelow;
  if (voice) target.SetParameter(written.parameter, std::clamp(written.base, 0.0f, 1.0f));
  player.Chord();
  player.Blocks(0.5);
  int64_t b = 0;
  double still = 0.0;
  double moved = 0.0;
  for (auto _ : state) {
    if (voice) target.SetParameter(written.parameter, std::clamp(written.base, 0.0f, 1.0f));
    // One reading of the clock per counted run (a reading of the thread's
    // time is a call into the kernel, which would weigh on every block).
    for (int i = 0; i < kSettling; ++i) player.Block();
    double t = bench::ThreadSeconds();
    for (int i = 0; i < kCounted; ++i) player.Block();
    still += bench::ThreadSeconds() - t;
    for (int i = 0; i < kSettling; ++i) {
      target.SetParameter(written.parameter, SweptValue(written, b++));
      player.Block();
    }
    t = bench::ThreadSeconds();
    for (int i = 0; i < kCounted; ++i) {
      target.SetParameter(written.parameter, SweptValue(written, b++));
      player.Block();
    }
    moved += bench::ThreadSeconds() - t;
  }
  const double frames = static_cast<double>(state.iterations()) * kCounted * kBlock;
  state.counters["still_ns"] = 1e9 * still / frames;
  state.counters["written_ns"] = 1e9 * moved / frames;
  state.counters["extra_pct"] = 100.0 * (moved / still - 1.0);
  player.Plugin().Suspend();
}

void NoteOn(benchmark::State& state, const char* library, const Program* program) {
  std::string error;
  Player player;
  if (!player.Start(library, program, kChordBlock, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (program != nullptr) state.SetLabel(program->name);
  // A host runs a block before the first note arrives.
  player.Block();
  player.Chord();
  double t = bench::ThreadSeconds();
  player.Block();
  state.counters["first_chord_us"] = 1e6 * (bench::ThreadSeconds() - t);
  player.Silence();
  double chords = 0.0;
  double after = 0.0;
  double starts = 0.0;
  for (auto _ : state) {
    player.Chord();
    t = bench::ThreadSeconds();
    player.Block();
    const double seconds = bench::ThreadSeconds() - t;
    state.SetIterationTime(seconds);
    chords += seconds;
    t = bench::ThreadSeconds();
    player.Block();
    after += bench::ThreadSeconds() - t;
    player.Silence();
    player.Chord();
    t = bench::ThreadSeconds();
    player.Frames(1);
    starts += bench::ThreadSeconds() - t;
    player.Silence();
  }
  state.counters["after_us"] = 1e6 * after / static_cast<double>(state.iterations());
  state.counters["start_us"] = 1e6 * starts / static_cast<double>(state.iterations());
  state.counters["us_per_note_on"] = 1e6 * chords / (static_cast<double>(state.iterations()) * kVoices);
  player.Plugin().Suspend();
}

// The thread's processor seconds for a tenth of a second of 32 held voices
// of a program in blocks of 256, after a short warm-up; the least of three
// tries, so a busy moment of the machine does not rank the programs.
double QuickCost(const char* library, const Program& program) {
  std::string error;
  Player player;
  if (!player.Start(library, &program, 256, error)) return 0.0;
  player.Chord();
  player.Blocks(0.25);
  double least = 1e9;
  for (int i = 0; i < 3; ++i) {
    const double start = bench::ThreadSeconds();
    player.Blocks(0.1);
    least = std::min(least, bench::ThreadSeconds() - start);
  }
  return least;
}

struct Build {
  const char* name;
  const char* library;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::UseOwnSettings("bench-product-");
  static const std::vector<Program> factory = FactoryPrograms();
  static std::string libraries[2] = {SURROUND_PATH, STEREO_PATH};
  if (const char* other = std::getenv("DRAVO_BENCH_LIBRARIES")) {
    for (std::string& library : libraries) library = (fs::path(other) / fs::path(library).filename()).string();
  }
  const char* fixed = std::getenv("DRAVO_BENCH_ITERATIONS");
  const benchmark::IterationCount iterations = fixed != nullptr ? std::max(std::atoll(fixed), 1LL) : 0;
  const auto fix = [iterations](benchmark::internal::Benchmark* b) {
    if (iterations > 0) b->Iterations(iterations);
    return b;
  };
  const Build builds[] = {{"surround", libraries[0].c_str()}, {"stereo", libraries[1].c_str()}};
  const Program* heaviest = nullptr;
  double cost = 0.0;
  // Fixed iterations count the default program's instructions: the search
  // for the heaviest would cost more under a counter than the count itself.
  for (const Program& program : std::span(factory).first(iterations > 0 ? 0 : factory.size())) {
    const double c = QuickCost(builds[1].library, program);
    if (c > cost) {
      cost = c;
      heaviest = &program;
    }
  }
  for (const Build& build : builds) {
    const std::string b = build.name;
    fix(benchmark::RegisterBenchmark(("Sustain/default_" + b).c_str(), Sustain, build.library, nullptr, Write::kNone)
            ->Arg(16)
            ->Arg(64)
            ->Arg(256)
            ->Unit(benchmark::kMicrosecond));
    fix(benchmark::RegisterBenchmark(("Sustain/default_" + b + "/voice_apart").c_str(), Sustain, build.library, nullptr,
                                     Write::kVoiceApart)
            ->Arg(256)
            ->Unit(benchmark::kMicrosecond));
    if (heaviest != nullptr) {
      benchmark::RegisterBenchmark(("Sustain/heaviest_" + b).c_str(), Sustain, build.library, heaviest, Write::kNone)
          ->Arg(256)
          ->Unit(benchmark::kMicrosecond);
    }
    for (const auto& [name, write] :
         {std::pair{"same", Write::kSame}, std::pair{"other", Write::kOther}, std::pair{"voice", Write::kVoice},
          std::pair{"voice_below", Write::kVoiceBelow}}) {
      fix(benchmark::RegisterBenchmark(("Automation/default_" + b + "/" + name).c_str(), Sustain, build.library,
                                       nullptr, write)
              ->Arg(256)
              ->Unit(benchmark::kMicrosecond));
    }
    for (const auto& [name, write] : {std::pair{"same", Write::kSame}, std::pair{"other", Write::kOther},
                                      std::pair{"voice_below", Write::kVoiceBelow}}) {
      // 40 turns of each: about 7,700 blocks, 40 s of sound.
      benchmark::RegisterBenchmark(("AutomationTurns/default_" + b + "/" + name).c_str(), AutomationTurns,
                                   build.library, write)
          ->Iterations(40)
          ->Unit(benchmark::kMillisecond);
    }
    fix(benchmark::RegisterBenchmark(("NoteOn/default_" + b).c_str(), NoteOn, build.library, nullptr))
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    for (const Program& program : factory) {
      benchmark::RegisterBenchmark(("Sustain/" + program.name + "_" + b).c_str(), Sustain, build.library, &program,
                                   Write::kNone)
          ->Arg(256)
          ->Unit(benchmark::kMicrosecond);
    }
    for (const Program& program : factory) {
      fix(benchmark::RegisterBenchmark(("NoteOn/" + program.name + "_" + b).c_str(), NoteOn, build.library, &program))
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
