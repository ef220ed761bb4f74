// NotePath over a real note table, router and settings, with voices that
// log what the path asks of them: a note reaches the slot's voice with the
// note as stored and the zone gain of the played key, a mono instrument
// glides only when its note takes over its voice and it is set to legato, a
// muted instrument and a shell before open play nothing, a choke fades out
// the right instrument once and spares the note that caused it, and a bulk
// release ends each held note as its note-off would.
#include "shell/NotePath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "shell/ChokeRule.h"
#include "shell/EditorNotices.h"
#include "shell/InstrumentSlots.h"
#include "shell/MidiRouter.h"
#include "shell/ParameterMap.h"
#include "shell/PolyNoteTable.h"
#include "shell/VoiceTable.h"
#include "tests/shell/instrument_fake.h"

namespace note_path_test {

// Three instruments give the choke test an instrument 1 whose next one, 2, exists, and make 2 the
// last index that an out-of-range instrument falls back to.
constexpr int32_t kInstruments = 3;
constexpr int32_t kVoices = 8;

// A voice that keeps a count of each start, note-off and fast release and the arguments of its
// latest start, so the tests can see what NotePath asked of it; Render always returns false.
class LoggingVoice : public ShellVoice_c {
 public:
  // The first flag is kept as legatoRequest and the last as legato, so the mono test can tell a
  // takeover of the voice apart from a granted glide.
  void StartVoice(int32_t instrument, NoteC_c note, bool flag, bool legato) override {
    ++starts;
    startedBy = instrument;
    started = note;
    legatoRequest = flag;
    this->legato = legato;
  }
  void NoteOff(int32_t /*set*/, Note_c /*note*/) override { ++noteOffs; }
  void FastRelease() override { ++fastReleases; }
  bool Render(int32_t) override { return false; }
  void SetPolyPressure(float) override {}
  void SetChannelPressure(float) override {}

  int32_t starts = 0;
  int32_t startedBy = -1;
  NoteC_c started;
  bool legatoRequest = false;
  bool legato = false;
  int32_t noteOffs = 0;
  int32_t fastReleases = 0;
};

class NotePathTest : public ::testing::Test {
 protected:
  // table_ is filled here, after instruments_ and midi_ were built from it, and each voice slot is
  // pointed at its own LoggingVoice.
  void SetUp() override {
    ParaSet_c* shared = nullptr;
    settings_.SetupParameters(&shared, kInstruments);
    ASSERT_TRUE(voices_.Allocate(kVoices));
    voices_.InitGains(kVoices);
    // tones_ is sized once when constructed and never resized, so the addresses handed to voices_
    // stay valid for the whole test.
    for (int32_t v = 0; v < kVoices; ++v) voices_.Set(v, &tones_[static_cast<size_t>(v)]);
    table_.reset(new Instrument_c*[kInstruments]);
    for (int32_t i = 0; i < kInstruments; ++i) {
      owners_[static_cast<size_t>(i)] = std::make_unique<ListeningInstrument>();
      // Every instrument starts with polyphony kVoices, so by default it is polyphonic; the mono
      // test calls Setup again with a different polyphony.
      owners_[static_cast<size_t>(i)]->Setup(ownerShell_.Links(), i, kVoices, false);
      table_[static_cast<size_t>(i)] = owners_[static_cast<size_t>(i)].get();
    }
  }
  LoggingVoice& Tone(int32_t voice) { return tones_[static_cast<size_t>(voice)]; }
  Instrument_c& Owner(int32_t i) { return *owners_[static_cast<size_t>(i)]; }
  int32_t NotesOn(int32_t i) { return settings_.GetInt(i, SynGloIns_c::kNotesOn); }
  // Passes the same key as both the stored note and the played note, so zone and transposition
  // play no part.
  int32_t Play(int32_t instrument, int32_t key) { return path_.NoteOn(instrument, Key(key), Key(key)); }
  // Velocity is always 100; the channel defaults to 0.
  static NoteC_c Key(int32_t key, int32_t channel = 0) { return NoteC_c(key, 100, channel); }
  int32_t SlotState(int32_t voice) { return notes_.GetSlot(voice)->state; }

  SynGloIns_c settings_{128, 3, 2};
  std::atomic<int32_t> edit_{0};
  ParameterMap map_{1, 1, kInstruments, edit_};
  EditorNotices notices_{map_};
  PolyNoteTable_c notes_{kVoices};
  VoiceTable voices_;
  std::vector<LoggingVoice> tones_ = std::vector<LoggingVoice>(kVoices);
  FakeInstrumentShell ownerShell_;  // only gives the instruments their polyphony
  std::vector<std::unique_ptr<ListeningInstrument>> owners_ =
      std::vector<std::unique_ptr<ListeningInstrument>>(kInstruments);
  std::unique_ptr<Instrument_c*[]> table_;
  InstrumentSlots instruments_{table_, kInstruments};
  MidiRouter midi_{settings_, kInstruments, table_};
  VoiceDriver driver_{notes_, voices_, notices_, kInstruments, path_};
  NotePath path_{{notes_, voices_, driver_, notices_, settings_, midi_, instruments_, kVoices}};
};

// NoteOn returns the voice index it chose, or -1 when nothing plays.
TEST_F(NotePathTest, ANoteReachesItsSlotsVoiceAsStoredAndCountsAsSounding) {
  // The instrument transposed the key it was played with.
  const int32_t voice = path_.NoteOn(1, NoteC_c(64, 90, 2), NoteC_c(60, 90, 2));
  ASSERT_GE(voice, 0);
  NoteC_c stored;
  ASSERT_TRUE(notes_.GetSlotNote(voice, stored));
  EXPECT_EQ(stored.key, 64);
  EXPECT_EQ(Tone(voice).starts, 1);
  EXPECT_EQ(Tone(voice).startedBy, 1);
  EXPECT_EQ(Tone(voice).started.key, 64) << "the voice sounds the stored note, not the played one";
  EXPECT_EQ(Tone(voice).started.channel, 2);
  EXPECT_EQ(NotesOn(1), 1);
  EXPECT_EQ(Owner(1).GetChannelLastNote(2), 64);
  // Only the chosen voice may have been started.
  for (int32_t v = 0; v < kVoices; ++v) {
    if (v != voice) {
      EXPECT_EQ(Tone(v).starts, 0) << v;
    }
  }

  // The note-off names the stored key 64, not the played 60, because that is the key the slot
  // holds.
  path_.NoteOff(1, NoteC_c(64, 0, 2));
  EXPECT_EQ(Tone(voice).noteOffs, 1);
  EXPECT_EQ(SlotState(voice), kVoiceReleased);
  EXPECT_EQ(NotesOn(1), 1) << "a released voice still sounds until it reports finished";
  path_.NoteOff(1, NoteC_c(64, 0, 2));
  EXPECT_EQ(Tone(voice).noteOffs, 1) << "a second note-off finds no held note";
}

// Each case splits the two keys: sounding 90 lies outside 40..80 but played 60 lies inside, so the
// note is audible; sounding 60 lies inside but played 30 lies outside, so its gain is 0.
TEST_F(NotePathTest, ThePlayedKeyDecidesTheZoneGain) {
  // Instrument 0 listens to keys 40..80 only.
  settings_.SetInt(0, SynGloIns_c::kNoteLo, 40);
  settings_.SetInt(0, SynGloIns_c::kNoteHi, 80);
  struct Case {
    int32_t sounding;
    int32_t played;
    bool audible;
  };
  for (const Case& c : {Case{90, 60, true}, Case{60, 30, false}}) {
    SCOPED_TRACE(c.played);
    notes_.Reset();
    // -1 is a value the path never writes, so the checks below show that the gain was actually set
    // for this note.
    for (int32_t v = 0; v < kVoices; ++v) voices_.SetLayerGain(v, -1.0f);
    const int32_t voice = path_.NoteOn(0, Key(c.sounding), Key(c.played));
    ASSERT_GE(voice, 0);
    const float gain = voices_.LayerGain(voice);
    if (c.audible) {
      EXPECT_GT(gain, 0.0f);
      EXPECT_LE(gain, 1.0f);
    } else {
      EXPECT_EQ(gain, 0.0f);
    }
  }
}

// With a table of a single instrument, the preset layer gain of 0.5 must come through the note-on
// unchanged.
TEST_F(NotePathTest, OneInstrumentLeavesTheGainAlone) {
  std::unique_ptr<Instrument_c*[]> single(new Instrument_c* [1] { &Owner(0) });
  InstrumentSlots one{single, 1};
  MidiRouter router{settings_, 1, single};
  // This path shares notes_, voices_ and driver_ with the fixture and differs only in its router
  // and instrument slots.
  NotePath path{{notes_, voices_, driver_, notices_, settings_, router, one, kVoices}};
  for (int32_t v = 0; v < kVoices; ++v) voices_.SetLayerGain(v, 0.5f);
  const int32_t voice = path.NoteOn(0, Key(60), Key(60));
  ASSERT_GE(voice, 0);
  EXPECT_EQ(Tone(voice).starts, 1);
  EXPECT_EQ(voices_.LayerGain(voice), 0.5f);
}

TEST_F(NotePathTest, AMonoNoteGlidesOnlyWhenItTakesOverTheVoiceOfALegatoInstrument) {
  struct Case {
    int32_t polyphony;
    bool legato;
    bool expectLegato;
  };
  // Mono with legato glides; mono without legato takes over the voice but does not glide;
  // polyphony 8 with legato never takes over a voice, so it never glides.
  for (const Case& c : {Case{1, true, true}, Case{1, false, false}, Case{8, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.polyphony << " " << c.legato);
    notes_.Reset();
    // Setup is called again to change only the polyphony of instrument 0 for this case.
    Owner(0).Setup(ownerShell_.Links(), 0, c.polyphony, false);
    Owner(0).SetLegato(c.legato);
    const int32_t first = Play(0, 60);
    ASSERT_GE(first, 0);
    EXPECT_FALSE(Tone(first).legato) << "nothing to glide from";
    const int32_t second = Play(0, 62);
    ASSERT_GE(second, 0);
    // legatoRequest depends only on the polyphony, whatever the legato setting is.
    EXPECT_EQ(Tone(second).legatoRequest, c.polyphony == 1) << "only a mono note takes over its voice";
    EXPECT_EQ(Tone(second).legato, c.expectLegato);
  }
}

TEST_F(NotePathTest, NothingPlaysForAMutedInstrumentOrBeforeOpen) {
  settings_.SetInt(2, SynGloIns_c::kMute, 1);
  EXPECT_EQ(Play(2, 60), -1);
  EXPECT_EQ(notes_.GetInUseCount(), 0);
  EXPECT_EQ(NotesOn(2), 0);

  // An empty instrument table stands for the shell before open: a note-on returns -1, and a
  // trigger or note-off must neither claim a slot nor start a voice.
  std::unique_ptr<Instrument_c*[]> none;
  InstrumentSlots closed{none, kInstruments};
  NotePath beforeOpen{{notes_, voices_, driver_, notices_, settings_, midi_, closed, kVoices}};
  EXPECT_EQ(beforeOpen.NoteOn(0, Key(60), Key(60)), -1);
  beforeOpen.TriggerNote(0, Key(60), Key(60));
  beforeOpen.NoteOff(0, Key(60));
  EXPECT_EQ(notes_.GetInUseCount(), 0);
  for (int32_t v = 0; v < kVoices; ++v) EXPECT_EQ(Tone(v).starts, 0);
}

// Index kInstruments + 4 = 7 lies past the table, so the note is expected to play on instrument 2.
TEST_F(NotePathTest, AnIndexPastTheTablePlaysOnTheLastInstrument) {
  const int32_t voice = Play(kInstruments + 4, 60);
  ASSERT_GE(voice, 0);
  EXPECT_EQ(Tone(voice).startedBy, kInstruments - 1);
  EXPECT_EQ(NotesOn(kInstruments - 1), 1);
}

// own sounds on instrument 0 and next on instrument 2, so each choke has exactly one voice it may
// fade.
TEST_F(NotePathTest, AChokeFadesTheRightInstrumentOnceAndSparesTheNewNote) {
  // Instrument 0 chokes itself; instrument 1 chokes the next one (2).
  settings_.SetInt(0, SynGloIns_c::kChoke, ChokeRule::kMe);
  settings_.SetInt(1, SynGloIns_c::kChoke, ChokeRule::kNext);
  const int32_t own = Play(0, 50);
  const int32_t next = Play(2, 52);
  ASSERT_GE(own, 0);
  ASSERT_GE(next, 0);

  // TriggerNote runs the choke before the new note starts, so the voice for key 60 must not
  // receive the fast release.
  path_.TriggerNote(0, Key(60), Key(60));
  EXPECT_EQ(Tone(own).fastReleases, 1);
  EXPECT_EQ(SlotState(own), kVoiceKilled);
  // Looks up the voice that holds the new note of instrument 0 at key 60 on channel 0.
  const int32_t fresh = notes_.FindVoice(0, 60, 0);
  ASSERT_GE(fresh, 0);
  EXPECT_EQ(Tone(fresh).fastReleases, 0) << "the note that choked must sound";
  EXPECT_EQ(Tone(next).fastReleases, 0) << "instrument 0 chokes only itself";

  // Instrument 1 chokes instrument 2, so next is faded even though instrument 1 itself holds
  // nothing.
  path_.TriggerNote(1, Key(70), Key(70));
  EXPECT_EQ(Tone(next).fastReleases, 1);
  EXPECT_GE(notes_.FindVoice(1, 70, 0), 0);
  // next is now in the killed state, so a second choke from instrument 1 leaves its fast-release
  // count at 1.
  path_.TriggerNote(1, Key(72), Key(72));
  EXPECT_EQ(Tone(next).fastReleases, 1) << "a killed voice is not faded again";
  EXPECT_EQ(Tone(own).fastReleases, 1);
}

TEST_F(NotePathTest, ABulkReleaseEndsEachHeldNoteOfTheInstrument) {
  const int32_t a = Play(0, 60);
  const int32_t b = Play(0, 64);
  const int32_t other = Play(1, 60);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(other, 0);
  // The bulk release is called on the driver, not on the path, and must act like one note-off for
  // each held note of instrument 0.
  driver_.ReleaseInstrumentNotes(0);
  EXPECT_EQ(Tone(a).noteOffs, 1);
  EXPECT_EQ(Tone(b).noteOffs, 1);
  EXPECT_EQ(SlotState(a), kVoiceReleased);
  EXPECT_EQ(SlotState(b), kVoiceReleased);
  EXPECT_EQ(Tone(other).noteOffs, 0);
  // The note of instrument 1 on the same key 60 stays held, so the release matches by instrument
  // as well as by key.
  EXPECT_EQ(SlotState(other), kVoiceHeld);
}

}  // namespace note_path_test
