#pragma once
// The lines of the reverb (Reverb2_c): plain records it owns, each with its
// own buffer of its length plus spare floats. Lengths are given at 44100 Hz
// and scaled to the running rate (ScaledLength); positions wrap at the
// length, and a position at or past a new length starts again at 0.
//
// ReverbCombLine: a feedback comb with a one-pole damping low-pass in its
// loop and a read offset that can sweep back and forth between 0 and a
// maximum (a triangle) to break up metallic ringing.
// ReverbAllpassLine: a Schroeder all-pass of gain 0.5.
// ReverbPredelayLine: a mono delay whose used length can change; a change
// clears it and splices the 32 samples that were due next (fading out) and
// the 32 newest (fading in), so a new predelay starts without a click.
//
// Not thread-safe: the reverb allocates lines only while the audio thread is
// kept out of it and changes the predelay length on the audio thread.

#include <cstdint>

struct ReverbLine {
  float feedback = 0.0f;
  float* buffer = nullptr;
  int32_t length = 0;
  int32_t baseLength = 0;
  int32_t position = 0;
  float lineRate = 44100.0f;

  ReverbLine() = default;
  ~ReverbLine() { Free(); }
  ReverbLine(const ReverbLine&) = delete;
  ReverbLine& operator=(const ReverbLine&) = delete;

  // Length at the rate, position back to 0 when at or past it, and a fresh
  // zeroed buffer of the length plus spare (none when allocation fails).
  void Allocate(float rate);
  void Free();
  // Zeroes the first `length` entries.
  void Clear();
};

struct ReverbCombLine : ReverbLine {
  float store = 0.0f;
  float damping = 0.0f;
  int32_t modOffset = 0;
  float modFraction = 0.0f;
  float modRate = 2.5f;
  float modStep = 0.0f;
  int32_t modMaximum = 16;

  // The step that sweeps the offset over 0..maximum and back at modRate.
  void SetModulation(int32_t maximum);
};

using ReverbAllpassLine = ReverbLine;

struct ReverbPredelayLine : ReverbLine {
  static constexpr int32_t kFade = 32;

  int32_t used = 100;
  float fadeOut[kFade] = {};
  float fadeIn[kFade] = {};

  // A new used length n (ignored at or beyond the capacity).
  void SetLength(int32_t n);
};

namespace reverb {

// Spare floats behind every line buffer.
inline constexpr int32_t kSpare = 10;

// base x rate / 44100, rounded, in single precision with 1/44100 as a float
// constant; 0 for rates that give no line.
int32_t ScaledLength(int32_t base, float rate);

}  // namespace reverb
