// One voice of the test instrument: a sine with a little second harmonic
// under a linear attack/release envelope. Partials at or above 0.45 of the
// sample rate are left out, which is band-limited enough for a test tone.
#pragma once

namespace testplug {

struct VoiceTiming {
  double sampleRate;
  double tuneRatio;  // pitch factor of the Tune parameter
  float attackMs;
  float releaseMs;
};

class TestVoice {
 public:
  void reset();
  // age orders voices for stealing (larger is younger).
  void noteOn(int note, int velocity, unsigned age, const VoiceTiming& timing);
  void noteOff(const VoiceTiming& timing);

  // Adds frames of this voice to mix.
  void process(float* mix, int frames, const VoiceTiming& timing);

  bool isIdle() const { return stage == Stage::Idle; }
  bool isReleasing() const { return stage == Stage::Release; }
  bool isHeld() const { return stage == Stage::Attack || stage == Stage::Sustain; }
  int getNote() const { return note; }
  float getLevel() const { return level; }
  unsigned getAge() const { return age; }

 private:
  enum class Stage { Idle, Attack, Sustain, Release };

  Stage stage = Stage::Idle;
  int note = -1;
  float amplitude = 0.0f;
  float level = 0.0f;      // envelope, 0..1
  float levelStep = 0.0f;  // per frame, sign by stage
  double phase = 0.0;
  double frequency = 0.0;  // before the Tune factor
  unsigned age = 0;
};

}  // namespace testplug
