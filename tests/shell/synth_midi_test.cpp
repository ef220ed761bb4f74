// Zones and their cross-fades, mute and solo, choke, and the shell's note
// operations on the voice table, on the small playing product.
#include <cmath>
#include <vector>

#include "shell/InstrumentShell.h"
#include "shell/MidiRouter.h"
#include "shell/PolyNoteTable.h"
#include "shell/SoloMuteSwitches.h"
#include "shell/SynGloIns.h"
#include "shell/SynthParts.h"
#include "shell/VoiceDriver.h"
#include "tests/shell/tonesynth_support.h"

namespace tone_test {
namespace {

class SynthZoneTest : public ToneFixture {
 protected:
  void SetZone(ToneSynth& synth, int32_t i, int32_t keyLow, int32_t keyHigh, int32_t velocityLow = 1,
               int32_t velocityHigh = 127) {
    synth.Parts().GetSynGloIns().SetInt(i, SynGloIns_c::kNoteLo, keyLow);
    synth.Parts().GetSynGloIns().SetInt(i, SynGloIns_c::kNoteHi, keyHigh);
    synth.Parts().GetSynGloIns().SetInt(i, SynGloIns_c::kVeloLo, velocityLow);
    synth.Parts().GetSynGloIns().SetInt(i, SynGloIns_c::kVeloHi, velocityHigh);
  }
};

TEST_F(SynthZoneTest, OverlappingKeyZonesFadeTowardsTheMiddle) {
  auto synth = MakeTone(2);
  SetZone(*synth, 0, 0, 64);
  SetZone(*synth, 1, 60, 127);
  EXPECT_EQ(synth->Parts().Midi().GetKeyFadeHigh(0, 64), 60);
  EXPECT_EQ(synth->Parts().Midi().GetKeyFadeLow(1, 60), 64);
  struct Case {
    int32_t instrument;
    int32_t key;
    float gain;
  };
  for (const Case& c :
       {Case{0, 62, 0.5f}, Case{0, 40, 1.0f}, Case{0, 64, 1.0f / 6.0f}, Case{0, 60, 5.0f / 6.0f}, Case{1, 62, 0.5f},
        Case{1, 60, 1.0f / 6.0f}, Case{1, 90, 1.0f}, Case{0, 65, 0.0f}, Case{1, 59, 0.0f}}) {
    SCOPED_TRACE(testing::Message() << c.instrument << " key " << c.key);
    EXPECT_FLOAT_EQ(synth->Parts().Midi().GetLayerGain(c.instrument, NoteC_c(c.key, 100, 0)), c.gain);
  }
  // A muted neighbour causes no fade.
  synth->Parts().GetSynGloIns().SetInt(1, SynGloIns_c::kMute, 1);
  EXPECT_FLOAT_EQ(synth->Parts().Midi().GetLayerGain(0, NoteC_c(62, 100, 0)), 1.0f);
}

TEST_F(SynthZoneTest, FullRangeZonesNeverFadeTheirNeighbours) {
  auto synth = MakeTone(2);
  SetZone(*synth, 0, 40, 80, 1, 100);
  SetZone(*synth, 1, 0, 127, 1, 127);
  EXPECT_FLOAT_EQ(synth->Parts().Midi().GetLayerGain(0, NoteC_c(41, 50, 0)), 1.0f);
  EXPECT_FLOAT_EQ(synth->Parts().Midi().GetLayerGain(0, NoteC_c(60, 100, 0)), 1.0f);
  EXPECT_FLOAT_EQ(synth->Parts().Midi().GetLayerGain(0, NoteC_c(60, 101, 0)), 0.0f);
}

TEST_F(SynthZoneTest, OverlappingVelocityZonesFade) {
  auto synth = MakeTone(2);
  SetZone(*synth, 0, 0, 127, 1, 80);
  SetZone(*synth, 1, 0, 127, 70, 127);
  EXPECT_EQ(synth->Parts().Midi().GetVelocityFadeHigh(0, 80), 70);
  // (80 - 75 + 1) / (80 - 70 + 2)
  EXPECT_FLOAT_EQ(synth->Parts().Midi().GetLayerGain(0, NoteC_c(60, 75, 0)), 0.5f);
  EXPECT_FLOAT_EQ(synth->Parts().Midi().GetLayerGain(0, NoteC_c(60, 30, 0)), 1.0f);
}

// Amplitude of the component at hz (Hann window, so a neighbouring tone
// leaks almost nothing into it).
double ToneAmplitude(const std::vector<float>& signal, size_t first, size_t last, double hz) {
  constexpr double kTwoPi = 6.283185307179586;
  const size_t n = last - first;
  double re = 0.0;
  double im = 0.0;
  double windowSum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / static_cast<double>(n - 1));
    const double phase = kTwoPi * hz * static_cast<double>(first + i) / kRate;
    re += w * signal[first + i] * std::cos(phase);
    im -= w * signal[first + i] * std::sin(phase);
    windowSum += w;
  }
  return 2.0 * std::sqrt(re * re + im * im) / windowSum;
}

// What a listener hears: in the overlap each layer plays at its own fade
// gain. The second instrument sounds an octave up, so each layer is heard
// (and measured) on its own pitch.
TEST_F(SynthZoneTest, LayersPlayAtTheirFadeLevel) {
  auto synth = MakeTone(2, 256);
  SetZone(*synth, 0, 0, 64);
  SetZone(*synth, 1, 60, 127);
  synth->Instrument(1).SetTranspose(12);
  const auto out = Play(*synth, 4096, 256, {{0, 0x90, 60, 127}});
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetInUseCount(), 2);
  // Key 60 lies one key into a five-key overlap: 5/6 for the lower zone,
  // 1/6 for the upper one.
  EXPECT_NEAR(ToneAmplitude(out, 0, 4096, 261.6256), kFullLevel * 5.0 / 6.0, 0.01);
  EXPECT_NEAR(ToneAmplitude(out, 0, 4096, 523.2511), kFullLevel * 1.0 / 6.0, 0.01);
  // Outside the overlap only the lower layer sounds, at full level.
  Play(*synth, 1024, 256, {{0, 0x80, 60, 0}});
  const auto low = Play(*synth, 4096, 256, {{0, 0x90, 48, 127}});
  EXPECT_NEAR(ToneAmplitude(low, 0, 4096, 130.8128), kFullLevel, 0.01);
  EXPECT_LT(ToneAmplitude(low, 0, 4096, 261.6256), 0.005);
}

// The voice's gain comes from the key as played, not from the transposed key
// it sounds; with a single instrument it is never computed, so even a note
// outside that instrument's zone keeps full gain.
TEST_F(SynthZoneTest, VoiceGainUsesThePlayedNoteAndOnlyWithSeveralInstruments) {
  struct GainCase {
    int32_t instruments;
    int32_t sounding;
    int32_t played;
    float gain;
  };
  const GainCase cases[] = {
      {2, 74, 62, 0.5f},  // played in the overlap, sounding above it
      {2, 62, 40, 1.0f},  // played below the overlap, sounding inside it
      {1, 80, 80, 1.0f},  // outside the only zone: not computed
  };
  for (const GainCase& c : cases) {
    SCOPED_TRACE(c.played);
    auto synth = MakeTone(c.instruments);
    SetZone(*synth, 0, 0, 64);
    if (c.instruments > 1) SetZone(*synth, 1, 60, 127);
    const int32_t voice =
        synth->Parts().ForInstruments().notes->NoteOn(0, NoteC_c(c.sounding, 100, 0), NoteC_c(c.played, 100, 0));
    ASSERT_GE(voice, 0);
    EXPECT_FLOAT_EQ(synth->Parts().Voices().LayerGain(voice), c.gain);
  }
}

TEST_F(SynthZoneTest, NoteZoneTestCoversChannelKeyAndVelocity) {
  auto synth = MakeTone(1);
  SetZone(*synth, 0, 36, 48, 10, 90);
  synth->Parts().GetSynGloIns().SetInt(0, SynGloIns_c::kInsChIdx, 4);
  EXPECT_TRUE(synth->Parts().Midi().IsNoteForInstrument(0, NoteC_c(36, 10, 4)));
  EXPECT_TRUE(synth->Parts().Midi().IsNoteForInstrument(0, NoteC_c(48, 90, 4)));
  EXPECT_FALSE(synth->Parts().Midi().IsNoteForInstrument(0, NoteC_c(49, 50, 4)));
  EXPECT_FALSE(synth->Parts().Midi().IsNoteForInstrument(0, NoteC_c(40, 91, 4)));
  EXPECT_FALSE(synth->Parts().Midi().IsNoteForInstrument(0, NoteC_c(40, 50, 5)));
  // Indices outside the table are clamped, never rejected.
  EXPECT_TRUE(synth->Parts().Midi().IsNoteForInstrument(7, NoteC_c(40, 50, 4)));
  EXPECT_TRUE(synth->Parts().Midi().AcceptsMidiChannel(4, -3));
  EXPECT_TRUE(synth->Parts().Midi().AcceptsMidiChannel(99, 0) == false);
}

class SynthSoloTest : public ToneFixture {
 protected:
  std::vector<int32_t> Mutes(ToneSynth& synth) {
    std::vector<int32_t> result;
    for (int32_t i = 0; i < synth.Parts().Config().instruments; ++i)
      result.push_back(synth.Parts().Solo().GetMute(i, false));
    return result;
  }
  void Solo(ToneSynth& synth, int32_t i, int32_t value) {
    synth.Parts().Solo().SetSolo(i, false, value);
    synth.ApplySoloMute(i, true, 0, synth.Parts().Config().instruments - 1, false);
  }
  void Mute(ToneSynth& synth, int32_t i, int32_t value) {
    synth.Parts().Solo().SetMute(i, false, value);
    synth.ApplySoloMute(i, false, 0, synth.Parts().Config().instruments - 1, false);
  }
};

TEST_F(SynthSoloTest, SoloMutesTheOthersAndUnsoloRestoresTheirMutes) {
  auto synth = MakeTone(4);
  synth->Parts().Solo().SetMute(3, false, 1);
  Solo(*synth, 2, 1);
  EXPECT_EQ(Mutes(*synth), (std::vector<int32_t>{1, 1, 0, 1}));
  Solo(*synth, 1, 1);
  EXPECT_EQ(Mutes(*synth), (std::vector<int32_t>{1, 0, 0, 1}));
  Solo(*synth, 1, 0);
  Solo(*synth, 2, 0);
  EXPECT_EQ(Mutes(*synth), (std::vector<int32_t>{0, 0, 0, 1}));
}

TEST_F(SynthSoloTest, MutingASoloedInstrumentUnsolosItAndUnmutingSolosIt) {
  auto synth = MakeTone(4);
  Solo(*synth, 0, 1);
  Solo(*synth, 1, 1);
  Mute(*synth, 1, 1);
  EXPECT_EQ(synth->Parts().Solo().GetSolo(1, false), 0);
  EXPECT_EQ(Mutes(*synth), (std::vector<int32_t>{0, 1, 1, 1}));
  Mute(*synth, 3, 0);
  EXPECT_EQ(synth->Parts().Solo().GetSolo(3, false), 1);
  EXPECT_EQ(Mutes(*synth), (std::vector<int32_t>{0, 1, 1, 0}));
}

TEST_F(SynthSoloTest, OutOfRangeInstrumentChangesNothing) {
  auto synth = MakeTone(2);
  Solo(*synth, 0, 1);
  synth->ApplySoloMute(5, true, 0, 1, false);
  synth->ApplySoloMute(-1, true, 0, 1, false);
  EXPECT_EQ(Mutes(*synth), (std::vector<int32_t>{0, 1}));
}

class SynthChokeTest : public ToneFixture {
 protected:
  // Starts key 40 + i on every instrument i, then triggers key 90 on the given one.
  std::vector<bool> KilledAfterTrigger(int32_t instruments, const std::vector<int32_t>& modes, int32_t trigger) {
    auto synth = MakeTone(instruments);
    for (int32_t i = 0; i < instruments; ++i) {
      synth->Parts().GetSynGloIns().SetInt(i, SynGloIns_c::kChoke, modes[static_cast<size_t>(i)]);
      const NoteC_c note(40 + i, 100, 0);
      EXPECT_GE(synth->Parts().ForInstruments().notes->NoteOn(i, note, note), 0);
    }
    const NoteC_c note(90, 100, 0);
    synth->Parts().ForInstruments().notes->TriggerNote(trigger, note, note);
    std::vector<bool> killed;
    for (int32_t i = 0; i < instruments; ++i) {
      const int32_t voice = synth->Parts().Voices().NoteTable().FindVoice(i, 40 + i, 16);
      killed.push_back(voice < 0);
    }
    // The new note always sounds.
    EXPECT_GE(synth->Parts().Voices().NoteTable().FindVoice(trigger, 90, 16), 0);
    return killed;
  }
};

TEST_F(SynthChokeTest, ChokeModesKillTheirTargets) {
  using Modes = std::vector<int32_t>;
  using Killed = std::vector<bool>;
  // "me" chokes the instrument's own earlier notes.
  EXPECT_EQ(KilledAfterTrigger(3, Modes{1, 0, 0}, 0), (Killed{true, false, false}));
  // "prv" and "nxt" wrap around the table.
  EXPECT_EQ(KilledAfterTrigger(3, Modes{2, 0, 0}, 0), (Killed{false, false, true}));
  EXPECT_EQ(KilledAfterTrigger(3, Modes{0, 0, 3}, 2), (Killed{true, false, false}));
  // Groups "1".."5" choke the other members of the group.
  EXPECT_EQ(KilledAfterTrigger(4, Modes{4, 4, 5, 4}, 0), (Killed{false, true, false, true}));
  // Groups "6".."9" and off choke nothing.
  EXPECT_EQ(KilledAfterTrigger(3, Modes{10, 10, 10}, 0), (Killed{false, false, false}));
  EXPECT_EQ(KilledAfterTrigger(2, Modes{0, 0}, 0), (Killed{false, false}));
}

// With one instrument, "prv" and "nxt" would name the instrument itself: the
// note just started keeps sounding, and so do the earlier ones.
TEST_F(SynthChokeTest, NeighbourChokeNeverHitsTheStartingInstrument) {
  for (int32_t mode : {2, 3}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(KilledAfterTrigger(1, {mode}, 0), (std::vector<bool>{false}));
  }
}

// A killed voice fades fast, is freed once it reports the end, and is never
// stolen meanwhile.
TEST_F(SynthChokeTest, KilledVoiceFadesAndIsFreed) {
  auto synth = MakeTone(1, 256);
  synth->Parts().GetSynGloIns().SetInt(0, SynGloIns_c::kChoke, 1);
  Play(*synth, 256, 256, {{0, 0x90, 60, 127}});
  const NoteC_c note(72, 127, 0);
  synth->Parts().ForInstruments().notes->TriggerNote(0, note, note);
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetInUseCount(), 2);
  const auto out = Play(*synth, 512, 256, {});
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetInUseCount(), 1);
  EXPECT_NEAR(MeasureFrequency(out, 100, 500, kRate), 523.25, 2.0);
}

class SynthNoteTest : public ToneFixture {};

TEST_F(SynthNoteTest, NoteOffOnChannelSixteenReleasesAnyChannel) {
  auto synth = MakeTone(1);
  const NoteC_c note(60, 100, 7);
  const int32_t voice = synth->Parts().ForInstruments().notes->NoteOn(0, note, note);
  ASSERT_GE(voice, 0);
  synth->Parts().ForInstruments().notes->NoteOff(0, NoteC_c(60, 0, 3));
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetSlot(voice)->state, kVoiceHeld);
  synth->Parts().ForInstruments().notes->NoteOff(0, NoteC_c(60, 0, 16));
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetSlot(voice)->state, kVoiceReleased);
}

TEST_F(SynthNoteTest, NotesOnFollowsEveryChange) {
  auto synth = MakeTone(1);
  const auto notesOn = [&] { return synth->Parts().GetSynGloIns().GetInt(0, SynGloIns_c::kNotesOn); };
  const int32_t a = synth->Parts().ForInstruments().notes->NoteOn(0, NoteC_c(60, 100, 0), NoteC_c(60, 100, 0));
  const int32_t b = synth->Parts().ForInstruments().notes->NoteOn(0, NoteC_c(62, 100, 0), NoteC_c(62, 100, 0));
  EXPECT_EQ(notesOn(), 2);
  synth->Parts().Voices().KillVoice(a);
  EXPECT_EQ(notesOn(), 2);  // a killed voice still sounds its fade
  synth->Parts().Voices().FreeVoice(a);
  EXPECT_EQ(notesOn(), 1);
  synth->Parts().Voices().StopInstrumentVoices(0);
  EXPECT_EQ(notesOn(), 0);
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetSlot(b)->state, kVoiceFree);
}

TEST_F(SynthNoteTest, ReleaseInstrumentNotesReleasesOnlyHeldVoicesOfThatInstrument) {
  auto synth = MakeTone(2);
  const int32_t a = synth->Parts().ForInstruments().notes->NoteOn(0, NoteC_c(60, 100, 0), NoteC_c(60, 100, 0));
  const int32_t b = synth->Parts().ForInstruments().notes->NoteOn(0, NoteC_c(62, 100, 0), NoteC_c(62, 100, 0));
  const int32_t c = synth->Parts().ForInstruments().notes->NoteOn(1, NoteC_c(64, 100, 0), NoteC_c(64, 100, 0));
  synth->Parts().Voices().KillVoice(b);
  synth->Parts().Voices().ReleaseInstrumentNotes(0);
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetSlot(a)->state, kVoiceReleased);
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetSlot(b)->state, kVoiceKilled);
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetSlot(c)->state, kVoiceHeld);
  synth->Parts().Voices().ReleaseAllHeldNotes();
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetSlot(c)->state, kVoiceReleased);
}

// The channel's last note is set around each voice start: to the new key
// when there was none, and to the new key after the start.
TEST_F(SynthNoteTest, LastNoteOfTheChannelFollowsStarts) {
  auto synth = MakeTone(1);
  EXPECT_EQ(synth->Instrument(0).GetChannelLastNote(2), -1);
  synth->Parts().ForInstruments().notes->NoteOn(0, NoteC_c(60, 100, 2), NoteC_c(60, 100, 2));
  EXPECT_EQ(synth->Instrument(0).GetChannelLastNote(2), 60);
  synth->Parts().ForInstruments().notes->NoteOn(0, NoteC_c(67, 100, 2), NoteC_c(67, 100, 2));
  EXPECT_EQ(synth->Instrument(0).GetChannelLastNote(2), 67);
  EXPECT_EQ(synth->Instrument(0).GetChannelLastNote(3), -1);
}

// Only a taken-over voice of a single-voice instrument with legato on starts legato.
TEST_F(SynthNoteTest, LegatoNeedsMonoLegatoAndATakenOverVoice) {
  auto synth = MakeTone(1);
  ToneInstrument& instrument = synth->Instrument(0);
  instrument.SetLegato(true);
  instrument.SetPolyphony(1);
  const int32_t first = synth->Parts().ForInstruments().notes->NoteOn(0, NoteC_c(60, 100, 0), NoteC_c(60, 100, 0));
  EXPECT_FALSE(synth->Voice(first).lastLegato);
  const int32_t second = synth->Parts().ForInstruments().notes->NoteOn(0, NoteC_c(62, 100, 0), NoteC_c(62, 100, 0));
  EXPECT_EQ(second, first);
  EXPECT_TRUE(synth->Voice(second).lastLegato);
  instrument.SetPolyphony(4);
  const int32_t third = synth->Parts().ForInstruments().notes->NoteOn(0, NoteC_c(64, 100, 0), NoteC_c(64, 100, 0));
  EXPECT_FALSE(synth->Voice(third).lastLegato);
}

}  // namespace
}  // namespace tone_test
