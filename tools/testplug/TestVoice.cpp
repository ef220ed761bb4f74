/*
 * Implements one voice's envelope and oscillator. noteOn starts or retriggers the attack, and
 * noteOff turns a held voice into a linear release. process moves the envelope and phase forward
 * one frame at a time and adds the tone into a mix buffer shared with other voices. The envelope
 * state (stage, level, levelStep, phase) is copied into locals for the block and written back at
 * the end, so a voice whose release reaches zero inside a block becomes Idle and gives up its
 * note.
 */
#include "tools/testplug/TestVoice.h"

#include <cmath>

namespace testplug {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPartialLimit = 0.45;  // of the sample rate
constexpr float kHarmonicLevel = 0.1f;
// Eight voices at full velocity stay near full scale before the gain.
constexpr float kVoiceScale = 0.25f;

float framesFor(float ms, double sampleRate) {
  const double frames = static_cast<double>(ms) * 0.001 * sampleRate;
  // Clamped to one frame so a zero or tiny time gives a single-frame ramp instead of a division by
  // zero; e.g. 0.01 ms at 44100 Hz is 0.44 frames, treated as 1.
  return frames < 1.0 ? 1.0f : static_cast<float>(frames);
}

}  // namespace

void TestVoice::reset() {
  stage = Stage::Idle;
  note = -1;
  level = 0.0f;
  levelStep = 0.0f;
  phase = 0.0;
}

void TestVoice::noteOn(int newNote, int velocity, unsigned newAge, const VoiceTiming& timing) {
  note = newNote;
  amplitude = kVoiceScale * static_cast<float>(velocity) / 127.0f;
  // Equal-tempered pitch from the MIDI note: note 69 gives 440 Hz, note 81 gives 880 Hz.
  frequency = 440.0 * std::exp2((newNote - 69) / 12.0);
  // Phase restarts only from Idle; a retriggered voice keeps its phase so the waveform does not
  // jump.
  if (stage == Stage::Idle) {
    phase = 0.0;
  }
  stage = Stage::Attack;
  // The step is sized for a full 0-to-1 ramp, but the level starts where it is, so a retrigger
  // from a partial level reaches 1 sooner.
  levelStep = 1.0f / framesFor(timing.attackMs, timing.sampleRate);
  age = newAge;
}

void TestVoice::noteOff(const VoiceTiming& timing) {
  if (!isHeld()) {
    return;
  }
  // The release step comes from the level at this moment, so the release lasts releaseMs whatever
  // level it starts from.
  stage = Stage::Release;
  // Linear to exactly zero: no exponential tail creeping into denormals.
  levelStep = level / framesFor(timing.releaseMs, timing.sampleRate);
}

void TestVoice::process(float* mix, int frames, const VoiceTiming& timing) {
  if (stage == Stage::Idle) {
    return;
  }
  const double tuned = frequency * timing.tuneRatio;
  const double nyquistLimit = kPartialLimit * timing.sampleRate;
  // Partials stop at 0.45 of the rate: at 44100 Hz the limit is 19845 Hz, so a tuned 12 kHz tone
  // keeps its fundamental but drops the 24 kHz harmonic.
  const float fundamental = tuned < nyquistLimit ? 1.0f : 0.0f;
  const float harmonic = 2.0 * tuned < nyquistLimit ? kHarmonicLevel : 0.0f;
  const double increment = kTwoPi * tuned / timing.sampleRate;

  Stage s = stage;
  float lvl = level;
  const float step = levelStep;
  double ph = phase;
  for (int i = 0; i < frames; ++i) {
    if (s == Stage::Attack) {
      lvl += step;
      if (lvl >= 1.0f) {
        lvl = 1.0f;
        s = Stage::Sustain;
      }
    } else if (s == Stage::Release) {
      lvl -= step;
      if (lvl <= 0.0f) {
        lvl = 0.0f;
        s = Stage::Idle;
        // Once the release hits zero, the remaining frames of the block get nothing from this
        // voice.
        break;
      }
    }
    const float tone =
        fundamental * static_cast<float>(std::sin(ph)) + harmonic * static_cast<float>(std::sin(2.0 * ph));
    mix[i] += amplitude * lvl * tone;
    ph += increment;
    // Wrapping keeps the phase small, so sin keeps its precision over long notes.
    if (ph >= kTwoPi) {
      ph = std::fmod(ph, kTwoPi);
    }
  }
  stage = s;
  level = lvl;
  phase = ph;
  if (s == Stage::Idle) {
    note = -1;
  }
}

}  // namespace testplug
