// VoiceDriver over a real note table: the bulk walks act on exactly the
// slots they name (held or all, one instrument or the instruments that
// exist), a kill ends the voice in a fast release and hides it from the key
// search, and an empty slot renders as finished so the instrument frees it.
#include "shell/VoiceDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "shell/EditorNotices.h"
#include "shell/ParameterMap.h"
#include "shell/PolyNoteTable.h"
#include "shell/VoiceTable.h"

namespace voice_driver_test {

class Owner : public VoiceOwner_i {
 public:
  int32_t GetSoundingVoices() const override { return sounding_; }
  void SetSoundingVoices(int32_t count) override { sounding_ = count; }
  void SetVoiceStarted(bool) override {}
  void SetSingleNoteFlag(int32_t, bool) override {}

 private:
  int32_t sounding_ = 0;
};

// A voice without halves of its own: the shell's defaults split it.
class Voice : public ShellVoice_c {
 public:
  void StartVoice(int32_t, NoteC_c, bool, bool) override {}
  bool Render(int32_t frames) override {
    rendered.push_back(frames);
    return false;
  }
  void SetPolyPressure(float) override {}
  void SetChannelPressure(float) override {}
  void FastRelease() override { ++fastReleases; }
  int32_t fastReleases = 0;
  std::vector<int32_t> rendered;
};

// A voice with halves of its own, finishing in the audio half.
class HalvedVoice : public Voice {
 public:
  bool Render(int32_t) override {
    ADD_FAILURE() << "a voice with halves renders through them";
    return false;
  }
  void RenderControl(int32_t frames) override { halves.push_back("control " + std::to_string(frames)); }
  bool RenderAudio(int32_t frames) override {
    halves.push_back("audio " + std::to_string(frames));
    return true;
  }
  std::vector<std::string> halves;
};

class VoiceDriverTest : public ::testing::Test, public VoiceDriverHooks_i {
 protected:
  static constexpr int32_t kVoices = 6;
  static constexpr int32_t kInstruments = 2;

  void SetUp() override {
    ASSERT_TRUE(voices_.Allocate(kVoices));
    for (int32_t v = 0; v < kVoices; ++v) voices_.Set(v, &tones_[static_cast<size_t>(v)]);
  }
  void UpdateNotesOn(int32_t instrument) override { notesOn_.push_back(instrument); }
  void ReleaseHeldNote(int32_t instrument, const NoteC_c& note) override {
    released_.emplace_back(instrument, note.key);
    notes_.ReleaseNote(instrument, note);  // as the Synth's note-off does
  }
  // Slot of a new note of instrument i (an owner index past the instruments
  // stands for a table entry the Synth no longer has).
  int32_t Play(int32_t instrument, int32_t key) {
    bool takenOver = false;
    return notes_.Allocate(instrument, &owners_[static_cast<size_t>(instrument)], kVoices, NoteC_c(key, 100, 0),
                           takenOver);
  }

  std::atomic<int32_t> edit_{0};
  ParameterMap map_{1, 1, kInstruments, edit_};
  EditorNotices notices_{map_};
  PolyNoteTable_c notes_{kVoices};
  VoiceTable voices_;
  std::vector<Voice> tones_ = std::vector<Voice>(kVoices);
  std::vector<Owner> owners_ = std::vector<Owner>(4);
  VoiceDriver driver_{notes_, voices_, notices_, kInstruments, *this};
  std::vector<int32_t> notesOn_;
  std::vector<std::pair<int32_t, int32_t>> released_;
};

TEST_F(VoiceDriverTest, ReleasesOnlyHeldNotesOfTheNamedOrExistingInstruments) {
  ASSERT_GE(Play(0, 60), 0);
  ASSERT_GE(Play(1, 61), 0);
  const int32_t releasedAlready = Play(0, 62);
  ASSERT_GE(releasedAlready, 0);
  ASSERT_GE(notes_.ReleaseNote(0, NoteC_c(62, 0, 0)), 0);
  ASSERT_GE(Play(3, 63), 0);  // owner outside the instruments

  driver_.ReleaseInstrumentNotes(1);
  EXPECT_EQ(released_, (std::vector<std::pair<int32_t, int32_t>>{{1, 61}}));

  released_.clear();
  driver_.ReleaseAllHeldNotes();
  EXPECT_EQ(released_, (std::vector<std::pair<int32_t, int32_t>>{{0, 60}}))
      << "released slots and owners past the instruments are left alone";

  released_.clear();
  driver_.ReleaseInstrumentNotes(-1);
  driver_.ReleaseInstrumentNotes(kInstruments + 5);
  EXPECT_TRUE(released_.empty());
}

TEST_F(VoiceDriverTest, StopFreesHeldAndReleasedVoicesOfOneInstrumentOnly) {
  const int32_t held = Play(0, 60);
  const int32_t released = Play(0, 62);
  const int32_t other = Play(1, 60);
  ASSERT_GE(notes_.ReleaseNote(0, NoteC_c(62, 0, 0)), 0);

  driver_.StopInstrumentVoices(0);
  EXPECT_EQ(notes_.FindVoice(0, PolyNoteTable_c::kAnyKey, PolyNoteTable_c::kAnyChannel), -1);
  EXPECT_EQ(notes_.FindVoice(1, 60, 0), other);
  EXPECT_EQ(notesOn_, (std::vector<int32_t>{0, 0})) << "one update per freed voice";
  EXPECT_NE(held, released);
  EXPECT_TRUE(released_.empty()) << "a stop plays no note-off";
}

TEST_F(VoiceDriverTest, KillEndsInFastReleaseAndHidesTheVoiceFromTheKeySearch) {
  const int32_t voice = Play(1, 64);
  ASSERT_EQ(driver_.FindVoice(1, 64, 0), voice);
  driver_.KillVoice(voice);
  EXPECT_EQ(tones_[static_cast<size_t>(voice)].fastReleases, 1);
  EXPECT_EQ(notesOn_, (std::vector<int32_t>{1}));
  EXPECT_EQ(driver_.FindVoice(1, 64, 0), -1);
  EXPECT_EQ(driver_.FirstVoiceOf(1), voice) << "the walk still renders the fading voice";

  for (int32_t bad : {-1, kVoices, 1000}) driver_.KillVoice(bad);
  EXPECT_EQ(notesOn_.size(), 1u) << "a slot outside the table changes nothing";
}

TEST_F(VoiceDriverTest, AnEmptySlotRendersAsFinished) {
  voices_.Set(2, nullptr);
  driver_.RenderVoiceControl(2, 64);
  driver_.RenderVoiceControl(-1, 64);
  EXPECT_TRUE(driver_.RenderVoiceAudio(2, 64));
  EXPECT_TRUE(driver_.RenderVoiceAudio(-1, 64));
  EXPECT_FALSE(driver_.RenderVoiceAudio(3, 64)) << "a voice object answers for itself";
}

TEST_F(VoiceDriverTest, EachHalfReachesTheVoiceAndAVoiceWithoutHalvesRendersWholeInTheAudioHalf) {
  driver_.RenderVoiceControl(1, 48);
  EXPECT_TRUE(tones_[1].rendered.empty()) << "nothing sounds before the audio half";
  EXPECT_FALSE(driver_.RenderVoiceAudio(1, 48));
  EXPECT_EQ(tones_[1].rendered, (std::vector<int32_t>{48}));

  HalvedVoice halved;
  voices_.Set(4, &halved);
  driver_.RenderVoiceControl(4, 16);
  EXPECT_TRUE(driver_.RenderVoiceAudio(4, 16)) << "the audio half tells the end";
  EXPECT_EQ(halved.halves, (std::vector<std::string>{"control 16", "audio 16"}));
}

}  // namespace voice_driver_test
