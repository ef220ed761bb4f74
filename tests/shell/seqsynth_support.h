// A small playing product on the shell whose instruments carry the chord
// memory and the arpeggiator, for end-to-end tests through the VST
// interface: notes go in through processEvents, sound comes out of
// processReplacing, the arpeggiator and chord-memory settings are host
// parameters (instrument i listens on MIDI channel i + 1 until its channel
// filter changes) (the pattern text goes the editor's way, as text), and a
// scripted host answers its time information (tempo, bar position,
// transport) block by block.
//
// The voices are the plain cosine voices of the tone product: a note starts
// at full level on its first frame and fades for 5 ms after its note-off, so
// where notes start and end is plain to hear. The product also logs every
// note the instruments hand to the shell, with the frame it came on, so a
// test can tell a note stopped twice or never: its instruments are handed a
// logging shell (NoteLogShell) in front of the Synth's note path and
// voices.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "shell/InBuffer2.h"
#include "shell/InstrumentShell.h"
#include "shell/InstrumentWithSeq.h"
#include "shell/Synth.h"
#include "tests/shell/synth_support.h"
#include "tests/shell/tonesynth_support.h"

class VoiceDriver;

namespace seqsynth_test {

constexpr float kRate = 48000.0f;
constexpr int32_t kInstruments = 2;
constexpr int32_t kVoices = 32;
// Host index of a parameter of instrument i: i x kStride + map index.
constexpr int32_t kStride = 32;

enum MapIndex : int32_t {
  kSeqMode = 0,
  kSeqResolution,
  kSeqLength,
  kSeqOctaves,
  kSeqSwing,
  kSeqPlayedVeloc,
  kSeqNoteLength,
  kSeqRestart,
  kSeqFileIO,
  kChordOnOff,
  kChordMode,
  kChordPolyphony,
  kChordNote0,
  kChordVelo0,
  kChordNote1,
  kChordVelo1,
  kChordNote2,
  kChordVelo2,
  // The instrument's MIDI channel filter (16: every channel).
  kChannel,
  // Editor-only: the pattern text, also the step display.
  kSeqStepData,
  kTotal,
  kHostParameters = kSeqStepData,
};

// The host: its answer to getTimeInfo (none while giveTime is false).
struct SeqHost {
  VstTimeInfo time{};
  bool giveTime = false;
  int32_t timeAsks = 0;

  // A transport at bpm in 4/4 standing at ppq (quarter notes) and playing or not.
  void SetTransport(double bpm, double ppq, bool playing);
};
void InstallSeqHost(SeqHost* host);
VstIntPtr SeqHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

// An instrument with chord memory and arpeggiator whose block listener is
// the output bus.
class SeqInstrument : public InstrumentWithSeq_c {
 public:
  explicit SeqInstrument(InBuffer2_c* bus) : InstrumentWithSeq_c(2), bus_(bus) {}
  InBuffer2_c* GetBlockListenerB(int32_t i) override { return i == 0 ? bus_ : nullptr; }

 private:
  InBuffer2_c* bus_;
};

// One note the instruments handed to the shell.
struct ShellNote {
  bool on = false;
  int32_t instrument = -1;
  int64_t frame = -1;  // from the first block the synth rendered
  int32_t key = -1;
  int32_t velocity = -1;
  int32_t channel = -1;
};

class SeqSynth;

// The notes and voices the instruments see: the Synth's own, with every
// note on and off logged on its way in (a bulk release logs each held note
// it ends); the instruments' other parts are the Synth's.
class NoteLogShell final : public InstrumentNotes_i, public InstrumentVoices_i {
 public:
  explicit NoteLogShell(SeqSynth& synth) : synth_(synth) {}

  // The Synth's parts with this in front of its notes and voices.
  InstrumentShell Links();

  int32_t NoteOn(int32_t instrument, const NoteC_c& note, const NoteC_c& played) override;
  void NoteOff(int32_t instrument, const NoteC_c& note) override;
  void TriggerNote(int32_t instrument, const NoteC_c& note, const NoteC_c& played) override;
  void ReleaseInstrumentNotes(int32_t instrument) override;
  void FreeVoice(int32_t voice) override { Voices().FreeVoice(voice); }
  void StopInstrumentVoices(int32_t instrument) override { Voices().StopInstrumentVoices(instrument); }
  int32_t FirstVoiceOf(int32_t instrument) override { return Voices().FirstVoiceOf(instrument); }
  int32_t NextVoiceOf(int32_t instrument) override { return Voices().NextVoiceOf(instrument); }
  int32_t FindVoice(int32_t i, int32_t key, int32_t channel) const override {
    return Voices().FindVoice(i, key, channel);
  }
  void RenderVoiceControl(int32_t voice, int32_t frames) override { Voices().RenderVoiceControl(voice, frames); }
  bool RenderVoiceAudio(int32_t voice, int32_t frames) override { return Voices().RenderVoiceAudio(voice, frames); }
  void SetChannelPressure(int32_t v, float p) override { Voices().SetChannelPressure(v, p); }
  void SetPolyPressure(int32_t v, float p) override { Voices().SetPolyPressure(v, p); }

 private:
  InstrumentNotes_i& Notes() const;
  VoiceDriver& Voices() const;
  void Log(bool on, int32_t instrument, const NoteC_c& note);

  SeqSynth& synth_;
};

class SeqSynth : public Synth {
 public:
  static SynthConfig MakeConfig();
  explicit SeqSynth(audioMasterCallback host);
  ~SeqSynth() override;

  void open() override;
  void OnBlockSizeChanged(int32_t frames) override;
  void OnOutputBuffersChanged() override;
  void ProcessBlock(int32_t frames) override;

  SeqInstrument& Instrument(int32_t i) { return *instruments_[static_cast<size_t>(i)]; }
  StepSeq_c& Seq(int32_t i) { return Instrument(i).GetStepSeq(); }
  tone_test::CosineVoice& Voice(int32_t v) { return *voices_[static_cast<size_t>(v)]; }
  int32_t SoundingVoices();
  int64_t RenderedFrames() const { return rendered_; }

  std::vector<ShellNote> notes;
  // The frame a note handed to the shell now comes on.
  int64_t NoteFrame() const { return rendered_ + outBus_.GetWriteOffset(); }

 private:
  NoteLogShell shell_{*this};
  InBuffer2_c outBus_;
  std::vector<std::unique_ptr<SeqInstrument>> instruments_;
  std::vector<std::unique_ptr<tone_test::CosineVoice>> voices_;
  int32_t seqRow_ = -1;
  int32_t chordRow_ = -1;
  int64_t rendered_ = 0;
};

// Opens at 48 kHz, resumes, and plays in host blocks.
class SeqSynthFixture : public synth_test::SynthFixture {
 public:
  struct Event {
    int64_t frame;  // from the start of the Play call
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
  };
  // Called before each host block with the frame the block starts on (from
  // the start of the Play call) and its length: the host's transport moves here.
  using Transport = std::function<void(int64_t blockStart, int32_t frames)>;

 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<SeqSynth> MakeSeq(int32_t blockSize = 256);
  // Renders frames of the left output in host blocks of blockSize; each
  // event reaches processEvents before the block that holds its frame.
  std::vector<float> Play(SeqSynth& synth, int64_t frames, int32_t blockSize, const std::vector<Event>& events,
                          const Transport& transport = {});
  // Value v of map index m of an instrument as the host sets it: normalised
  // over the parameter's range, through setParameter.
  static void Set(SeqSynth& synth, int32_t instrument, int32_t m, int32_t v);
  // The pattern of the edit instrument through the editor's text path:
  // velocity per step (0 rest, 128 tie), then the length through the host.
  static void SetPattern(SeqSynth& synth, const std::vector<uint8_t>& velocities);

  SeqHost seqHost_;
};

// The shell prefills its outputs with +-1e-7; anything a listener could
// hear is far above this.
constexpr float kSilence = 1e-6f;

// A tone's samples can fall on its zero crossings; a gap in the sound is
// at least this long.
constexpr int64_t kGapFrames = 16;

// Runs of sound in a signal: [first frame, frame after the last) of every
// stretch of samples above silence.
struct Span {
  int64_t begin;
  int64_t end;
};
std::vector<Span> SoundSpans(const std::vector<float>& signal);

}  // namespace seqsynth_test
