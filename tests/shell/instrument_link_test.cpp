// What a Synth hands its instruments and voices, on the small playing
// product: what a voice asks at a note start holds the instrument index to
// the table as every shell call does, and a note an instrument hands the
// shell reaches the voice table and the voice, its choke included.
#include <vector>

#include "shell/InstrumentLink.h"
#include "shell/PolyNoteTable.h"
#include "shell/SynGlo.h"
#include "shell/SynGloIns.h"
#include "shell/SynthParts.h"
#include "shell/VoiceDriver.h"
#include "tests/shell/tonesynth_support.h"

namespace tone_test {
namespace {

constexpr int32_t kInstruments = 3;

class InstrumentLinkTest : public ToneFixture {};

TEST_F(InstrumentLinkTest, AVoicesQuestionsHoldTheInstrumentToTheTable) {
  auto synth = MakeTone(kInstruments);
  ToneShell_i& link = synth->Parts().Link();
  for (int32_t i = 0; i < kInstruments; ++i) {
    synth->Parts().GetSynGloIns().SetInt(i, SynGloIns_c::kPitchBendUp, 2 + i);
    synth->Parts().GetSynGloIns().SetInt(i, SynGloIns_c::kPitchBendDown, 7 + i);
  }
  struct Case {
    int32_t asked;
    int32_t answered;
  };
  for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{-4, 0}, Case{kInstruments + 6, kInstruments - 1}}) {
    SCOPED_TRACE(c.asked);
    const ToneNoteSettings s = link.NoteSettings(c.asked);
    EXPECT_EQ(s.instrument, &synth->Instrument(c.answered));
    EXPECT_EQ(s.bendUpSemitones, static_cast<float>(2 + c.answered));
    EXPECT_EQ(s.bendDownSemitones, static_cast<float>(7 + c.answered));
    // Equal temperament: a step of the tuning table is a semitone.
    EXPECT_EQ(s.tuningStepSemitones, 1.0f);
  }
  // The curve setting's ends.
  synth->Parts().GetSynGlo().SetNormalised(0, SynGlo_c::kVelCurve, 0.0f);
  EXPECT_EQ(link.NoteSettings(1).velocityCurve, 0.0f);
  synth->Parts().GetSynGlo().SetNormalised(0, SynGlo_c::kVelCurve, 1.0f);
  EXPECT_EQ(link.NoteSettings(1).velocityCurve, 1.0f);
}

TEST_F(InstrumentLinkTest, AnInstrumentsNoteReachesTheVoiceAndItsChokeTheOtherInstrument) {
  auto synth = MakeTone(kInstruments);
  // Instrument 1 chokes the next one.
  synth->Parts().GetSynGloIns().SetInt(1, SynGloIns_c::kChoke, 3);
  const InstrumentShell& shell = synth->Instrument(0).GetShell();
  ASSERT_TRUE(shell.Bound());
  InstrumentNotes_i& notes = *shell.notes;
  InstrumentVoices_i& voices = *shell.voices;
  const int32_t victim = notes.NoteOn(2, NoteC_c(50, 100, 0), NoteC_c(50, 100, 0));
  ASSERT_GE(victim, 0);
  EXPECT_EQ(synth->Voice(victim).starts, 1);
  EXPECT_EQ(synth->Parts().GetSynGloIns().GetInt(2, SynGloIns_c::kNotesOn), 1);

  notes.TriggerNote(1, NoteC_c(62, 100, 0), NoteC_c(62, 100, 0));
  const int32_t voice = voices.FindVoice(1, 62, 0);
  ASSERT_GE(voice, 0);
  EXPECT_EQ(synth->Voice(voice).GetKey(), 62);
  EXPECT_EQ(voices.FindVoice(2, 50, 0), -1) << "the choked note no longer answers to its key";
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetSlot(victim)->state, kVoiceKilled);

  notes.NoteOff(1, NoteC_c(62, 0, 0));
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetSlot(voice)->state, kVoiceReleased);
}

}  // namespace
}  // namespace tone_test
