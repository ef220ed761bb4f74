// VoiceDriver over a real note table: the bulk walks act on exactly the
// slots they name (held or all, one instrument or the instruments that
// exist), a kill ends the voice in a fast release and hides it from the key
// search, and an empty slot renders as finished so the instrument frees it.
#include "shell/VoiceDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A kind of voice with halves of its own and, unless Lines is 0, lines of
// its own (a distinct table per kind).
template <int32_t Lines>
class LinedVoice : public Voice {
 public:
  Halves GetHalves() const override { return {&Control, &Audio}; }
  const AudioLines* GetAudioLines() const override { return Lines != 0 ? &kLines : nullptr; }
  static void Control(ShellVoice_c&, int32_t) {}
  static bool Audio(ShellVoice_c&, int32_t) { return false; }
  static constexpr AudioLines kLines = {{Lines, Lines + 64}};
};

// The halves handed out carry the lines of the one kind that names them,
// asked again whenever the voices set change the halves: a kind's lines
// never reach the voices of another kind, nor voices that go through their
// own tables.
TEST_F(VoiceDriverTest, HalvesCarryTheLinesOfTheOneKindThatNamesThem) {
  LinedVoice<128> a[2];
  LinedVoice<256> b;
  LinedVoice<0> none;
  struct Case {
    const char* name;
    std::vector<ShellVoice_c*> set;  // into slots 0, 1, ... after a fresh Allocate
    const ShellVoice_c::AudioLines* lines;
  };
  const Case cases[] = {
      {"one kind", {&a[0], &a[1]}, &LinedVoice<128>::kLines},
      {"another kind", {&b}, &LinedVoice<256>::kLines},
      {"the first slots empty", {nullptr, nullptr, &a[1]}, &LinedVoice<128>::kLines},
      {"a kind without lines", {&none}, nullptr},
      {"two kinds", {&a[0], &b}, nullptr},
      {"the table's defaults", {&tones_[0]}, nullptr},
      {"the first kind again", {&a[1], &a[0]}, &LinedVoice<128>::kLines},
      {"no voice", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    voices_.Free();
    ASSERT_TRUE(voices_.Allocate(kVoices));
    for (size_t v = 0; v < c.set.size(); ++v) voices_.Set(static_cast<int32_t>(v), c.set[v]);
    // Twice: the second answer comes from what the first asked.
    for (int32_t piece = 0; piece < 2; ++piece) {
      const ShellVoice_c::Halves halves = driver_.VoiceHalves();
      EXPECT_EQ(halves.lines, c.lines) << "piece " << piece;
      EXPECT_EQ(halves.control, voices_.SharedHalves().control);
      EXPECT_EQ(halves.audio, voices_.SharedHalves().audio);
    }
  }
}

// The walk a group at a time must hand out what the single steps do, in
// their order, with each slot's voice object (null for a slot without one),
// whatever the group size, over released and killed voices, a slot stolen
// by another instrument and one freed, with the group's voices freed before the
// next group is asked for, as an instrument frees the voices that finished;
// and it writes nothing past the group.
TEST_F(VoiceDriverTest, GroupWalkHandsOutTheSingleStepsVoices) {
  constexpr int32_t kSentinel = 77;
  for (const int32_t group : {1, 2, 4, kVoices + 2}) {
    for (const bool freeing : {false, true}) {
      notes_.Reset();
      for (int32_t k = 0; k < kVoices; ++k) ASSERT_GE(Play(k % 3 == 1 ? 1 : 0, 60 + k), 0);
      ASSERT_GE(notes_.ReleaseNote(0, NoteC_c(60, 0, 0)), 0);
      ASSERT_GE(notes_.ReleaseNote(0, NoteC_c(62, 0, 0)), 0);
      // A full table: a third instrument takes instrument 0's oldest released slot.
      const int32_t stolen = Play(2, 90);
      ASSERT_GE(stolen, 0);
      driver_.KillVoice(driver_.FindVoice(0, 63, 0));
      driver_.FreeVoice(driver_.FindVoice(0, 65, 0));
      const std::string where = "group " + std::to_string(group) + (freeing ? " freeing" : "");

      std::vector<int32_t> mine;
      for (int32_t v = driver_.FirstVoiceOf(0); v >= 0; v = driver_.NextVoiceOf(0)) mine.push_back(v);
      ASSERT_EQ(mine.size(), 2u) << where << ": released and killed";
      ASSERT_EQ(std::count(mine.begin(), mine.end(), stolen), 0) << where;
      voices_.Set(mine[1], nullptr);

      std::vector<int32_t> walked;
      std::vector<int32_t> out(static_cast<size_t>(group) + 1, kSentinel);
      std::vector<ShellVoice_c*> tones(static_cast<size_t>(group) + 1, &tones_[0]);
      for (bool first = true;; first = false) {
        const int32_t n = driver_.NextVoicesOf(0, first, out.data(), tones.data(), group);
        ASSERT_LE(n, group) << where;
        ASSERT_EQ(out[static_cast<size_t>(group)], kSentinel) << where;
        ASSERT_EQ(tones[static_cast<size_t>(group)], &tones_[0]) << where;
        for (int32_t i = 0; i < n; ++i) {
          const int32_t v = out[static_cast<size_t>(i)];
          walked.push_back(v);
          EXPECT_EQ(tones[static_cast<size_t>(i)], v == mine[1] ? nullptr : &tones_[static_cast<size_t>(v)])
              << where << " voice " << v;
          if (freeing) driver_.FreeVoice(v);
        }
        if (n == 0) break;
        ASSERT_LT(walked.size(), mine.size() + 1) << where << ": the walk ends";
      }
      EXPECT_EQ(walked, mine) << where;
      EXPECT_EQ(driver_.NextVoicesOf(0, false, out.data(), tones.data(), group), 0) << where << ": stays ended";
      voices_.Set(mine[1], &tones_[static_cast<size_t>(mine[1])]);
    }
  }
  notes_.Reset();
  int32_t out[2] = {kSentinel, kSentinel};
  ShellVoice_c* tones[2] = {};
  EXPECT_EQ(driver_.NextVoicesOf(0, true, out, tones, 2), 0) << "no slot in use";
  const int32_t only = Play(0, 60);
  ASSERT_GE(only, 0);
  EXPECT_EQ(driver_.NextVoicesOf(0, true, out, tones, 0), 0) << "an empty group";
  EXPECT_EQ(out[0], kSentinel);
  EXPECT_EQ(driver_.NextVoicesOf(0, true, out, tones, 2), 1);
  EXPECT_EQ(out[0], only);
  const int32_t other = Play(1, 61);
  EXPECT_EQ(driver_.NextVoicesOf(1, true, out, tones, 2), 1) << "a reset leaves nothing of the slots before";
  EXPECT_EQ(out[0], other);
}

// A voice table shorter than the note table (or none at all) names no
// object for the slots past its end; one as long or longer names each
// slot's own, in every group the walk hands out.
TEST_F(VoiceDriverTest, GroupWalkNamesObjectsOnlyWhereTheVoiceTableReaches) {
  for (int32_t k = 0; k < kVoices; ++k) ASSERT_GE(Play(0, 60 + k), 0);
  for (const int32_t objects : {0, 3, kVoices, kVoices + 3}) {
    if (objects == 0) {
      voices_.Free();
    } else {
      ASSERT_TRUE(voices_.Allocate(objects));
      for (int32_t v = 0; v < std::min(objects, kVoices); ++v) voices_.Set(v, &tones_[static_cast<size_t>(v)]);
    }
    for (const int32_t group : {1, 4, kVoices}) {
      std::vector<int32_t> walked;
      int32_t out[kVoices + 1];
      ShellVoice_c* tones[kVoices + 1];
      for (bool first = true;; first = false) {
        std::fill(std::begin(tones), std::end(tones), &tones_[0]);
        const int32_t n = driver_.NextVoicesOf(0, first, out, tones, group);
        EXPECT_EQ(tones[group], &tones_[0]) << "nothing past the group";
        for (int32_t i = 0; i < n; ++i) {
          const int32_t v = out[i];
          walked.push_back(v);
          EXPECT_EQ(tones[i], v < objects ? &tones_[static_cast<size_t>(v)] : nullptr)
              << objects << " objects, group " << group << ", voice " << v;
        }
        if (n < group) break;
      }
      EXPECT_EQ(walked.size(), static_cast<size_t>(kVoices)) << objects << " objects, group " << group;
    }
  }
}

// Enough slots for whole runs of the walk (eight slots side by side).
class VoiceDriverRunsTest : public ::testing::Test, public VoiceDriverHooks_i {
 protected:
  static constexpr int32_t kSlots = 29;
  static constexpr int32_t kInstruments = 2;

  void UpdateNotesOn(int32_t) override {}
  void ReleaseHeldNote(int32_t, const NoteC_c&) override {}

  std::atomic<int32_t> edit_{0};
  ParameterMap map_{1, 1, kInstruments, edit_};
  EditorNotices notices_{map_};
  PolyNoteTable_c notes_{kSlots};
  VoiceTable voices_;
  std::vector<Voice> tones_ = std::vector<Voice>(kSlots + 8);
  std::vector<Owner> owners_ = std::vector<Owner>(kInstruments);
  VoiceDriver driver_{notes_, voices_, notices_, kInstruments, *this};
};

// A run of eight slots all in the walk goes out as one, its objects copied
// side by side. With runs full, partly full and of the other instrument,
// voice tables as long as the slots, longer and shorter, groups of any size
// and voices freed between groups, the walk must hand out the single
// steps' voices, each with its own object (none past the voice table), and
// write nothing past the group.
TEST_F(VoiceDriverRunsTest, WholeRunsHandOutTheSingleStepsVoicesAndObjects) {
  struct Pattern {
    const char* name;
    bool (*mine)(int32_t slot);  // instrument 0's slot, else instrument 1's
  };
  const Pattern patterns[] = {
      {"every slot", [](int32_t) { return true; }},
      {"all but one", [](int32_t s) { return s != 13; }},
      {"a run of the other", [](int32_t s) { return s < 8 || s >= 16; }},
      {"every other", [](int32_t s) { return s % 2 == 0; }},
      {"from the fourth", [](int32_t s) { return s >= 3; }},
  };
  constexpr int32_t kSentinel = -5;
  for (const Pattern& pattern : patterns) {
    for (const int32_t objects : {kSlots, kSlots + 8, 20}) {
      for (const int32_t group : {1, 7, 8, 9, 16, 40}) {
        for (const bool freeing : {false, true}) {
          notes_.Reset();
          ASSERT_TRUE(voices_.Allocate(objects));
          for (int32_t v = 0; v < objects; ++v) voices_.Set(v, &tones_[static_cast<size_t>(v)]);
          for (int32_t s = 0; s < kSlots; ++s) {
            const int32_t instrument = pattern.mine(s) ? 0 : 1;
            bool takenOver = false;
            ASSERT_EQ(notes_.Allocate(instrument, &owners_[static_cast<size_t>(instrument)], kSlots,
                                      NoteC_c(30 + s, 100, 0), takenOver),
                      s);
          }
          const std::string where = std::string(pattern.name) + ", " + std::to_string(objects) + " objects, group " +
                                    std::to_string(group) + (freeing ? ", freeing" : "");
          std::vector<int32_t> steps;
          for (int32_t v = driver_.FirstVoiceOf(0); v >= 0; v = driver_.NextVoiceOf(0)) steps.push_back(v);

          std::vector<int32_t> walked;
          std::vector<int32_t> out(static_cast<size_t>(group) + 8);
          std::vector<ShellVoice_c*> tones(static_cast<size_t>(group) + 8);
          for (bool first = true;; first = false) {
            std::fill(out.begin(), out.end(), kSentinel);
            std::fill(tones.begin(), tones.end(), &tones_.back());
            const int32_t n = driver_.NextVoicesOf(0, first, out.data(), tones.data(), group);
            ASSERT_LE(n, group) << where;
            for (size_t i = static_cast<size_t>(n); i < out.size(); ++i) {
              ASSERT_EQ(out[i], kSentinel) << where << ": nothing past the group";
              ASSERT_EQ(tones[i], &tones_.back()) << where << ": nothing past the group";
            }
            for (int32_t i = 0; i < n; ++i) {
              const int32_t v = out[static_cast<size_t>(i)];
              walked.push_back(v);
              EXPECT_EQ(tones[static_cast<size_t>(i)], v < objects ? &tones_[static_cast<size_t>(v)] : nullptr)
                  << where << ", voice " << v;
              if (freeing) driver_.FreeVoice(v);
            }
            if (n < group) break;
            ASSERT_LE(walked.size(), steps.size()) << where << ": the walk ends";
          }
          EXPECT_EQ(walked, steps) << where;
        }
      }
    }
  }
}

}  // namespace voice_driver_test
