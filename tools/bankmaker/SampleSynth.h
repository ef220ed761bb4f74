// The samples the factory sounds play, synthesised here from formulas (no
// recording, no file from elsewhere) and written as WAV files by the
// product's own writer. Everything is deterministic: the same program writes
// the same files on every machine.
#pragma once

#include <string>
#include <vector>

namespace bankmaker {

// One zone of a multisample: its file, the key it sounds at unshifted, the
// keys it covers and its sustain loop (loopEnd 0: a one-shot).
struct SampleZone {
  std::string path;
  int root = 60;
  int low = 0;
  int high = 127;
  int loopStart = 0;
  int loopEnd = 0;
};

struct FactorySamples {
  // A sung "aah" of a small choir at C3 (key 60), for the time sampler.
  std::string choir;
  // A struck metal tine at C3, for the time sampler.
  std::string tine;
  // A tone at C2 (key 48) whose spectrum moves from a sine to a bright,
  // vowel-like shape: the source of the wavetables.
  std::string spectralSweep;
  // A breathy, bowed ensemble sampled every octave with seamless loops.
  std::vector<SampleZone> strings;
  // A drum kit on the General MIDI keys.
  std::vector<SampleZone> drums;
};

inline constexpr int kSampleRate = 48000;

// Writes every sample into folder; stops the program when one cannot be
// written.
FactorySamples MakeSamples(const std::string& folder);

}  // namespace bankmaker
