// Times the audio thread's processor time in processReplacing alone, for two
// plug-ins loaded side by side in this one process: both hold the same keys
// (32 by default, every second key from C2, velocity 100) at the same rate and block
// size, and their rounds alternate so that a busy machine slows both alike.
// Loading, MIDI delivery and buffer handling stay outside the timed calls.
//
//   peer_compare [--rate HZ] [--block N] [--block-b N] [--rounds N] [--seconds S] [--voices N]
//                [--preset F.fxp] A.so B.so
//
// Prints, per plug-in, the median and the minimum ns per frame over the
// rounds (each round renders S seconds), and the ratio A / B of both.
// --block-b gives B a block size of its own: with A and B the same library
// it shows what smaller blocks cost. --voices (0..32) holds fewer keys: the
// cost of small blocks at several voice counts parts what each voice adds
// from what every block costs. --preset F.fxp loads that program file into A
// (as its program chunk, before resume), so each factory program can be held
// against the same peer sound.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ThreadClock.h"
#include "shell/PresetFile.h"
#include "tools/vsthost/EventBlock.h"
#include "tools/vsthost/PluginInstance.h"

namespace {

using bench::ThreadSeconds;

struct Player {
  std::unique_ptr<vsthost::PluginInstance> plugin;
  std::vector<std::vector<float>> outputs;
  std::vector<std::vector<float>> inputs;
  std::vector<float*> out;
  std::vector<float*> in;
  std::vector<double> nsPerFrame;

  bool Start(const std::string& path, double rate, VstInt32 block, int voices, const std::string& chunk) {
    std::string error;
    plugin = vsthost::PluginInstance::Load(path, error);
    if (!plugin) {
      std::fprintf(stderr, "peer_compare: %s: %s\n", path.c_str(), error.c_str());
      return false;
    }
    plugin->Open();
    plugin->SetSampleRate(rate);
    plugin->SetBlockSize(block);
    if (!chunk.empty() && plugin->SetChunk(true, chunk) <= 0) {
      std::fprintf(stderr, "peer_compare: %s does not take the preset\n", path.c_str());
      return false;
    }
    plugin->Resume();
    outputs.assign(static_cast<std::size_t>(plugin->NumOutputs()), std::vector<float>(static_cast<std::size_t>(block)));
    inputs.assign(static_cast<std::size_t>(plugin->NumInputs()), std::vector<float>(static_cast<std::size_t>(block)));
    for (auto& o : outputs) out.push_back(o.data());
    for (auto& i : inputs) in.push_back(i.data());
    vsthost::EventBlock events(32);
    for (int v = 0; v < voices; ++v) {
      const uint8_t on[3] = {0x90, static_cast<uint8_t>(36 + 2 * v), 100};
      events.AddMidi(0, on, 3);
    }
    plugin->SendEvents(events.Events());
    return true;
  }

  // Processor seconds spent inside processReplacing over `blocks` blocks.
  // The clock is read around the run, not around each block: a reading of
  // the thread's processor time costs over a microsecond on some machines,
  // which per block would count as the plug-in's own cost and weigh most at
  // small blocks. The loop itself only calls processReplacing.
  double Render(int blocks, VstInt32 block) {
    const double before = ThreadSeconds();
    for (int b = 0; b < blocks; ++b) plugin->Process(in.data(), out.data(), block);
    return ThreadSeconds() - before;
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

int Usage() {
  std::fprintf(stderr,
               "usage: peer_compare [--rate HZ] [--block N] [--block-b N] [--rounds N] [--seconds S] [--voices N] "
               "[--preset F.fxp] A.so B.so\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double rate = 48000.0;
  VstInt32 block = 256;
  VstInt32 blockB = 0;
  int rounds = 15;
  double seconds = 2.0;
  int voices = 32;
  std::string preset;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--rate" && hasValue) {
      rate = std::atof(argv[++i]);
    } else if (arg == "--block" && hasValue) {
      block = std::atoi(argv[++i]);
    } else if (arg == "--block-b" && hasValue) {
      blockB = std::atoi(argv[++i]);
    } else if (arg == "--rounds" && hasValue) {
      rounds = std::atoi(argv[++i]);
    } else if (arg == "--seconds" && hasValue) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--voices" && hasValue) {
      voices = std::atoi(argv[++i]);
    } else if (arg == "--preset" && hasValue) {
      preset = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (blockB == 0) blockB = block;
  if (paths.size() != 2 || rate < 8000.0 || block < 1 || block > 8192 || blockB < 1 || blockB > 8192 || rounds < 1 ||
      !(seconds > 0.0) || voices < 0 || voices > 32)
    return Usage();

  std::string chunk;
  if (!preset.empty()) {
    std::vector<uint8_t> bytes;
    const auto any = [](void*, int32_t) { return true; };
    if (presetfile::Read(preset.c_str(), any, nullptr, bytes) != presetfile::Result::kOk) {
      std::fprintf(stderr, "peer_compare: %s is not a program file\n", preset.c_str());
      return 1;
    }
    chunk.assign(bytes.begin(), bytes.end());
    // The program names its samples beside it ("./Choir Aah.Q9X") and its
    // chunk carries no folder: they resolve against the current folder, so
    // that becomes the program's own (the libraries' paths made absolute
    // first). Elsewhere it would play without them.
    std::error_code failed;
    for (std::string& path : paths) path = std::filesystem::absolute(path, failed).string();
    const std::filesystem::path folder = std::filesystem::absolute(preset, failed).parent_path();
    if (!failed) std::filesystem::current_path(folder, failed);
    if (failed) {
      std::fprintf(stderr, "peer_compare: cannot enter the folder of %s\n", preset.c_str());
      return 1;
    }
  }
  const VstInt32 blockOf[2] = {block, blockB};
  Player players[2];
  for (int p = 0; p < 2; ++p) {
    if (!players[p].Start(paths[static_cast<std::size_t>(p)], rate, blockOf[p], voices, p == 0 ? chunk : std::string())) return 1;
  }
  // Past every attack before timing starts.
  for (int p = 0; p < 2; ++p) players[p].Render(std::max(1, static_cast<int>(0.5 * rate / blockOf[p])), blockOf[p]);
  for (int r = 0; r < rounds; ++r) {
    // The order within a round alternates too.
    for (int k = 0; k < 2; ++k) {
      const int p = (r + k) % 2;
      const int blocks = std::max(1, static_cast<int>(seconds * rate / blockOf[p]));
      players[p].nsPerFrame.push_back(players[p].Render(blocks, blockOf[p]) * 1e9 /
                                      (static_cast<double>(blocks) * blockOf[p]));
    }
  }
  std::printf(
      "%d held voices, %.0f Hz, blocks %d and %d, %d interleaved rounds of %.1f s (processReplacing CPU time)\n",
      voices, rate, block, blockB, rounds, seconds);
  double median[2];
  double minimum[2];
  for (int p = 0; p < 2; ++p) {
    median[p] = Median(players[p].nsPerFrame);
    minimum[p] = *std::min_element(players[p].nsPerFrame.begin(), players[p].nsPerFrame.end());
    std::printf("%s: median %.1f ns per frame", paths[static_cast<std::size_t>(p)].c_str(), median[p]);
    if (voices > 0) std::printf(" (%.2f per voice-frame)", median[p] / voices);
    std::printf(", minimum %.1f\n", minimum[p]);
  }
  std::printf("ratio A / B: median %.3f, minimum %.3f\n", median[0] / median[1], minimum[0] / minimum[1]);
  for (Player& player : players) player.plugin->Suspend();
  return 0;
}
