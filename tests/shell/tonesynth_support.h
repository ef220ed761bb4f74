// A small playing product on the shell for end-to-end note tests: one or more
// plain instruments and a pool of voices that each play a cosine at their
// note's frequency into the output bus, which points at the host's outputs.
// A note starts at full level on its first frame (cosine phase 0), so the
// frame a note starts on is plain to see; a release fades out in 5 ms, a
// kill in 1 ms. Tests drive it through the VST interface like a host would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "modulators/Tone.h"
#include "shell/InBuffer2.h"
#include "shell/Instrument.h"
#include "shell/Synth.h"
#include "tests/shell/synth_support.h"

namespace tone_test {

// Peak level of a note of velocity 127.
constexpr float kFullLevel = 0.25f;
constexpr float kRate = 44100.0f;

class CosineVoice : public Tone_c {
 public:
  void Attach(Synth* synth, InBuffer2_c* bus, int32_t index);
  void StartVoice(int32_t instrument, NoteC_c note, bool flag, bool legato) override;
  void NoteOff(int32_t set, Note_c note) override;
  void FastRelease() override;
  void Reset() override;
  bool Render(int32_t frames) override;

  bool IsSounding() const { return sounding_; }
  int32_t GetKey() const { return key_; }
  int32_t starts = 0;
  bool lastLegato = false;

 private:
  void BeginFade(float milliseconds);

  Synth* synth_ = nullptr;
  InBuffer2_c* bus_ = nullptr;
  int32_t index_ = -1;
  int32_t key_ = -1;
  bool sounding_ = false;
  double phase_ = 0.0;
  double increment_ = 0.0;
  float level_ = 0.0f;
  // Frames left of a fade; -1 while the note holds.
  int32_t fadeLeft_ = -1;
  int32_t fadeTotal_ = 0;
};

// An instrument whose block listener B is the output bus (its write offset
// follows the pieces) and that records the status bytes it applied.
class ToneInstrument : public Instrument_c {
 public:
  explicit ToneInstrument(InBuffer2_c* bus) : Instrument_c(2), bus_(bus) {}
  InBuffer2_c* GetBlockListenerB(int32_t i) override { return i == 0 ? bus_ : nullptr; }
  void HandleMidiMessage(const uint8_t* midi, bool testZone) override;
  float GetStepSyncOffset(bool earlier, int32_t /*resolution*/) override {
    askedEarlier.push_back(earlier);
    return stepOffset;
  }

  std::vector<uint8_t> applied;
  // What this instrument answers another one's arpeggiator, and how it was asked.
  float stepOffset = 0.0f;
  std::vector<bool> askedEarlier;

 private:
  InBuffer2_c* bus_;
};

class ToneSynth : public Synth {
 public:
  static SynthConfig MakeConfig(int32_t instruments, int32_t voices);
  explicit ToneSynth(audioMasterCallback host, int32_t instruments = 1, int32_t voices = 32);
  ~ToneSynth() override;

  void open() override;
  void OnBlockSizeChanged(int32_t frames) override;
  void OnOutputBuffersChanged() override;
  void ProcessBlock(int32_t frames) override;

  ToneInstrument& Instrument(int32_t i) { return *instruments_[static_cast<size_t>(i)]; }
  CosineVoice& Voice(int32_t v) { return *voices_[static_cast<size_t>(v)]; }
  InBuffer2_c& OutputBus() { return outBus_; }

 private:
  InBuffer2_c outBus_;
  std::vector<std::unique_ptr<ToneInstrument>> instruments_;
  std::vector<std::unique_ptr<CosineVoice>> voices_;
};

// Events for one processEvents call.
class EventList {
 public:
  void Add(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2);
  void AddNull() { pointers_.push_back(nullptr); }
  VstEvents* Get();

 private:
  std::vector<std::unique_ptr<VstMidiEvent>> events_;
  std::vector<VstEvent*> pointers_;
  std::vector<uint8_t> storage_;
};

// Opens, sets rate and block size, resumes: ready to play.
class ToneFixture : public synth_test::SynthFixture {
 protected:
  std::unique_ptr<ToneSynth> MakeTone(int32_t instruments = 1, int32_t blockSize = 256, int32_t voices = 32);
  // Renders frames of stereo output in host blocks of blockSize (processReplacing);
  // the events of list i are delivered before the block that holds their frame
  // (frames counted from the start of this call).
  struct TimedEvent {
    int32_t frame;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
  };
  std::vector<float> Play(ToneSynth& synth, int32_t frames, int32_t blockSize, const std::vector<TimedEvent>& events,
                          std::vector<float>* right = nullptr);
};

// Frequency of a steady tone from its rising zero crossings.
double MeasureFrequency(const std::vector<float>& signal, size_t first, size_t last, float rate);
float Peak(const std::vector<float>& signal, size_t first, size_t last);

}  // namespace tone_test
