// End-to-end notes through the VST interface of a small playing product:
// onset frames at every block size, pitch, silence between notes, stealing,
// channel filters and host event lists that are not what they claim.
#include <atomic>
#include <cmath>
#include <random>
#include <vector>

#include "platform/os/Clock.h"
#include "shell/CommandPost.h"
#include "shell/PolyNoteTable.h"
#include "shell/QueueCommand.h"
#include "shell/SynGloIns.h"
#include "shell/SynthParts.h"
#include "shell/VoiceDriver.h"
#include "tests/shell/tonesynth_support.h"

namespace tone_test {
namespace {

// The shell's prefill is +-1e-7; anything a listener could hear is far above.
constexpr float kSilence = 1e-6f;

class SynthPlayTest : public ToneFixture {};

// The engine's millisecond clock, set by the test.
std::atomic<uint32_t> gPlayClockMs{0};
uint32_t PlayClock() {
  return gPlayClockMs.load();
}
class ScopedClock {
 public:
  explicit ScopedClock(uint32_t startMs) {
    gPlayClockMs.store(startMs);
    previous_ = platform::SetClockSource(&PlayClock);
  }
  ~ScopedClock() { platform::SetClockSource(previous_); }

 private:
  platform::ClockSource previous_ = nullptr;
};

bool AllFinite(const std::vector<float>& signal) {
  for (float v : signal) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// A note sounds from exactly the frame its event names, for any host block size.
TEST_F(SynthPlayTest, NoteStartsOnItsFrameAtEveryBlockSize) {
  for (int32_t blockSize : {1, 7, 64, 256, 1024}) {
    for (int32_t onset : {0, 300, 1023, 1500}) {
      SCOPED_TRACE(testing::Message() << "block " << blockSize << " onset " << onset);
      auto synth = MakeTone(1, blockSize);
      const auto out = Play(*synth, 2048, blockSize, {{onset, 0x90, 69, 127}});
      if (onset > 0) {
        EXPECT_LT(Peak(out, 0, static_cast<size_t>(onset)), kSilence);
      }
      EXPECT_NEAR(out[static_cast<size_t>(onset)], kFullLevel, 1e-3f);
    }
  }
}

// A host that announced 256 frames and then sends 1024 gets its block played
// in pieces; an event late in the block still lands on its own frame.
TEST_F(SynthPlayTest, OversizedHostBlockKeepsEventFrames) {
  auto synth = MakeTone(1, 256);
  for (int32_t onset : {255, 256, 700, 1023}) {
    SCOPED_TRACE(onset);
    const auto out = Play(*synth, 1024, 1024, {{onset, 0x90, 69, 127}});
    EXPECT_LT(Peak(out, 0, static_cast<size_t>(onset)), kSilence);
    EXPECT_NEAR(out[static_cast<size_t>(onset)], kFullLevel, 1e-3f);
    Play(*synth, 2048, 1024, {{0, 0x80, 69, 0}});
  }
}

// Frame offsets outside the block play at its nearest end; holes in the
// host's list are skipped and the events after them still play.
TEST_F(SynthPlayTest, OffsetsOutsideTheBlockAreClampedAndNullEventsSkipped) {
  auto synth = MakeTone(1, 64);
  struct Case {
    int32_t delta;
    size_t expectedFrame;
  };
  for (const Case& c : {Case{-50, 0}, Case{5000, 63}, Case{64, 63}, Case{-2147483647, 0}}) {
    SCOPED_TRACE(c.delta);
    EventList list;
    list.AddNull();
    list.Add(c.delta, 0x90, 69, 127);
    list.AddNull();
    synth->processEvents(list.Get());
    synth_test::Outputs out(2, 64);
    synth->processReplacing(nullptr, out.Pointers(), 64);
    const std::vector<float> left = out.data[0];
    EXPECT_LT(Peak(left, 0, c.expectedFrame), kSilence);
    EXPECT_NEAR(left[c.expectedFrame], kFullLevel, 1e-3f);
    Play(*synth, 1024, 64, {{0, 0x80, 69, 0}});
  }
}

// A host that passes no output array: the block still runs (the note goes
// on sounding) but nothing is written through the buffers of an earlier block,
// whatever the block's length.
TEST_F(SynthPlayTest, NoOutputArrayWritesNothingAndPlayGoesOn) {
  auto synth = MakeTone(1, 256);
  Play(*synth, 256, 256, {{0, 0x90, 69, 127}});  // its buffers are gone afterwards
  for (int32_t frames : {100, 600}) {
    synth->processReplacing(nullptr, nullptr, frames);
    EXPECT_EQ(synth->Parts().Ports().Layout().Cache()[0], nullptr);
    EXPECT_EQ(synth->Parts().Ports().Layout().Cache()[1], nullptr);
  }
  const auto out = Play(*synth, 2048, 256, {});
  EXPECT_NEAR(MeasureFrequency(out, 100, 2000, kRate), 440.0, 1.0);
}

TEST_F(SynthPlayTest, PitchFollowsTheKey) {
  auto synth = MakeTone(1, 512);
  struct Case {
    uint8_t key;
    double hz;
  };
  for (const Case& c : {Case{69, 440.0}, Case{81, 880.0}, Case{57, 220.0}, Case{60, 261.6256}}) {
    SCOPED_TRACE(static_cast<int>(c.key));
    const auto out = Play(*synth, 8192, 512, {{0, 0x90, c.key, 127}, {8000, 0x80, c.key, 0}});
    EXPECT_NEAR(MeasureFrequency(out, 100, 7900, kRate), c.hz, c.hz * 0.002);
    Play(*synth, 1024, 512, {});
  }
}

TEST_F(SynthPlayTest, SilentBetweenNotesAndFiniteThroughout) {
  auto synth = MakeTone(1, 128);
  std::vector<float> right;
  const auto left =
      Play(*synth, 8000, 128, {{0, 0x90, 60, 100}, {2000, 0x80, 60, 64}, {5000, 0x90, 64, 127}, {5100, 0x90, 64, 0}},
           &right);
  EXPECT_TRUE(AllFinite(left));
  EXPECT_TRUE(AllFinite(right));
  EXPECT_GT(Peak(left, 0, 2000), 0.15f);
  // The release takes 5 ms (about 221 frames).
  EXPECT_LT(Peak(left, 2300, 5000), kSilence);
  EXPECT_LT(Peak(right, 2300, 5000), kSilence);
  EXPECT_NEAR(left[5000], kFullLevel, 1e-3f);
  // A note-on with velocity 0 is a note-off.
  EXPECT_LT(Peak(left, 5400, 8000), kSilence);
  EXPECT_EQ(synth->Instrument(0).GetSoundingVoices(), 0);
}

// 32 voices: the 33rd note takes over the oldest held voice of the same
// instrument and channel.
TEST_F(SynthPlayTest, ThirtyThirdNoteStealsTheOldest) {
  auto synth = MakeTone(1, 64);
  std::vector<TimedEvent> events;
  for (int32_t i = 0; i < 33; ++i) events.push_back({i * 64, 0x90, static_cast<uint8_t>(30 + i), 100});
  // Stamps are milliseconds: the first note must be the oldest by the clock,
  // so the clock moves on between it and the others.
  const ScopedClock clock(1000);
  Play(*synth, 64, 64, {events[0]});
  gPlayClockMs.store(1005);
  events.erase(events.begin());
  for (auto& e : events) e.frame -= 64;
  const auto out = Play(*synth, 33 * 64, 64, events);
  EXPECT_TRUE(AllFinite(out));
  EXPECT_EQ(synth->Instrument(0).GetSoundingVoices(), 32);
  EXPECT_EQ(synth->Parts().Voices().NoteTable().FindVoice(0, 30, 16), -1);  // the first key is gone
  const int32_t stolen = synth->Parts().Voices().NoteTable().FindVoice(0, 62, 16);
  ASSERT_GE(stolen, 0);
  EXPECT_EQ(synth->Voice(stolen).GetKey(), 62);
  EXPECT_EQ(synth->Voice(stolen).starts, 2);
  for (int32_t key = 31; key <= 62; ++key)
    EXPECT_GE(synth->Parts().Voices().NoteTable().FindVoice(0, key, 16), 0) << key;
}

TEST_F(SynthPlayTest, ChannelFilterDecidesWhichNotesPlay) {
  auto synth = MakeTone(1, 256);
  struct Case {
    int32_t filter;
    uint8_t channel;
    bool sounds;
  };
  for (const Case& c : {Case{3, 3, true}, Case{3, 2, false}, Case{16, 2, true}, Case{16, 15, true}, Case{0, 0, true},
                        Case{0, 15, false}}) {
    SCOPED_TRACE(testing::Message() << "filter " << c.filter << " channel " << static_cast<int>(c.channel));
    synth->Parts().GetSynGloIns().SetInt(0, SynGloIns_c::kInsChIdx, c.filter);
    const auto out = Play(*synth, 512, 256, {{10, static_cast<uint8_t>(0x90 | c.channel), 69, 127}});
    EXPECT_EQ(Peak(out, 0, 512) > 0.1f, c.sounds);
    Play(*synth, 1024, 256, {{0, static_cast<uint8_t>(0x80 | c.channel), 69, 0}});
  }
}

// A voice reaches the instrument object of its note through the voice base,
// without knowing the instrument's class: the one whose channel took the note.
TEST_F(SynthPlayTest, VoiceReachesTheInstrumentOfItsNote) {
  auto synth = MakeTone(2, 256);
  synth->Parts().GetSynGloIns().SetInt(0, SynGloIns_c::kInsChIdx, 0);
  synth->Parts().GetSynGloIns().SetInt(1, SynGloIns_c::kInsChIdx, 1);
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Play(*synth, 256, 256, {{0, static_cast<uint8_t>(0x90 | i), 69, 127}});
    int32_t found = 0;
    for (int32_t v = 0; v < 32; ++v) {
      if (!synth->Voice(v).IsSounding()) continue;
      ++found;
      EXPECT_EQ(synth->Voice(v).GetInstrumentObject(), &synth->Instrument(i));
    }
    EXPECT_EQ(found, 1);
    Play(*synth, 1024, 256, {{0, static_cast<uint8_t>(0x80 | i), 69, 0}});
  }
}

// System messages reach instrument 0 only, whatever its channel; channel
// messages reach every instrument whose filter takes them.
TEST_F(SynthPlayTest, SystemMessagesGoToTheFirstInstrumentOnly) {
  auto synth = MakeTone(3, 256);
  synth->Parts().GetSynGloIns().SetInt(0, SynGloIns_c::kInsChIdx, 5);
  synth->Parts().GetSynGloIns().SetInt(1, SynGloIns_c::kInsChIdx, 16);
  synth->Parts().GetSynGloIns().SetInt(2, SynGloIns_c::kInsChIdx, 2);
  Play(*synth, 256, 256, {{0, 0xF8, 0, 0}, {1, 0xFE, 0, 0}, {2, 0x92, 60, 100}, {3, 0xB5, 7, 100}});
  EXPECT_EQ(synth->Instrument(0).applied, (std::vector<uint8_t>{0xF8, 0xFE, 0xB5}));
  EXPECT_EQ(synth->Instrument(1).applied, (std::vector<uint8_t>{0x92, 0xB5}));
  EXPECT_EQ(synth->Instrument(2).applied, (std::vector<uint8_t>{0x92}));
}

// Events of equal frame keep their order across processEvents calls, and two
// calls before one block both play.
TEST_F(SynthPlayTest, EventsOfSeveralCallsPlayInTheNextBlock) {
  auto synth = MakeTone(1, 256);
  EventList first;
  first.Add(100, 0x90, 69, 127);
  EventList second;
  second.Add(100, 0x80, 69, 0);
  second.Add(50, 0x90, 72, 127);
  synth->processEvents(first.Get());
  synth->processEvents(second.Get());
  EXPECT_EQ(synth->Parts().Blocks().PendingCount(), 3);
  synth_test::Outputs out(2, 256);
  synth->processReplacing(nullptr, out.Pointers(), 256);
  EXPECT_EQ(synth->Parts().Blocks().PendingCount(), 0);
  EXPECT_EQ(synth->Instrument(0).applied, (std::vector<uint8_t>{0x90, 0x90, 0x80}));
  EXPECT_NEAR(out.data[0][50], kFullLevel, 1e-3f);
}

// The accumulating call adds the notes to what the host's buffers hold.
TEST_F(SynthPlayTest, AccumulatingProcessAddsToTheHostBuffers) {
  auto synth = MakeTone(1, 64);
  EventList list;
  list.Add(10, 0x90, 69, 127);
  synth->processEvents(list.Get());
  synth_test::Outputs out(2, 64, 0.5f);
  synth->process(nullptr, out.Pointers(), 64);
  EXPECT_FLOAT_EQ(out.data[0][9], 0.5f);
  EXPECT_NEAR(out.data[0][10], 0.5f + kFullLevel, 1e-3f);
  EXPECT_NEAR(out.data[1][10], 0.5f + kFullLevel, 1e-3f);
}

// Notes the plug-in plays itself ('Q') start on the block's first frame.
TEST_F(SynthPlayTest, PostedNoteStartsOnTheFirstFrameOfTheNextBlock) {
  auto synth = MakeTone(1, 64);
  Play(*synth, 128, 64, {});
  NoteC_c note(69, 127, 0);
  ASSERT_TRUE(synth->Parts().Post().PostNote(0, note, true));
  const auto out = Play(*synth, 64, 64, {});
  EXPECT_NEAR(out[0], kFullLevel, 1e-3f);
  // A note record for an instrument that does not exist is skipped.
  NoteC_c other(72, 127, 0);
  ASSERT_TRUE(synth->Parts().Post().PostNote(4, other, true));
  Play(*synth, 64, 64, {});
  EXPECT_EQ(synth->Parts().Voices().NoteTable().FindVoice(0, 72, 16), -1);
}

TEST_F(SynthPlayTest, MutedInstrumentPlaysNothing) {
  auto synth = MakeTone(1, 256);
  synth->Parts().GetSynGloIns().SetInt(0, SynGloIns_c::kMute, 1);
  auto out = Play(*synth, 512, 256, {{0, 0x90, 69, 127}});
  EXPECT_LT(Peak(out, 0, 512), kSilence);
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetInUseCount(), 0);
  synth->Parts().GetSynGloIns().SetInt(0, SynGloIns_c::kMute, 0);
  out = Play(*synth, 512, 256, {{0, 0x90, 69, 127}});
  EXPECT_GT(Peak(out, 0, 512), 0.2f);
}

// Resume ends every note, drops host events not yet played and the queued
// plug-in notes, and keeps other queued commands.
TEST_F(SynthPlayTest, ResumeEndsNotesAndDropsWaitingNotes) {
  auto synth = MakeTone(1, 256);
  Play(*synth, 256, 256, {{0, 0x90, 69, 127}, {1, 0x90, 72, 127}});
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetInUseCount(), 2);
  EventList late;
  late.Add(0, 0x90, 76, 127);
  synth->processEvents(late.Get());
  NoteC_c note(79, 127, 0);
  synth->Parts().Post().PostNote(0, note, true);
  synth->Parts().Post().PostAudioCommand(AudioQueueCommand::kReleaseNotes, 0, 0, nullptr, nullptr,
                                         CmdBuffer_c::kAppend);
  synth->suspend();
  synth->resume();
  EXPECT_EQ(synth->Parts().Voices().NoteTable().GetInUseCount(), 0);
  EXPECT_EQ(synth->Parts().Blocks().PendingCount(), 0);
  EXPECT_EQ(synth->Parts().GetSynGloIns().GetInt(0, SynGloIns_c::kNotesOn), 0);
  std::vector<char> queued;
  HoldData_c record;
  while (synth->Parts().Post().Queues().Audio().Pop(&record)) {
    if (record.code != 0) queued.push_back(record.code);
  }
  EXPECT_EQ(queued, std::vector<char>{AudioQueueCommand::kReleaseNotes});
  const auto out = Play(*synth, 512, 256, {});
  EXPECT_LT(Peak(out, 0, 512), kSilence);
}

// Whatever bytes a host sends, nothing crashes and the output stays finite
// and bounded.
TEST_F(SynthPlayTest, RandomMidiKeepsOutputFinite) {
  auto synth = MakeTone(2, 64, 8);
  std::mt19937 random(7);
  std::vector<TimedEvent> events;
  for (int32_t i = 0; i < 3000; ++i) {
    events.push_back({static_cast<int32_t>(random() % 16000), static_cast<uint8_t>(random() % 256),
                      static_cast<uint8_t>(random() % 256), static_cast<uint8_t>(random() % 256)});
  }
  std::vector<float> right;
  const auto left = Play(*synth, 16000, 64, events, &right);
  EXPECT_TRUE(AllFinite(left));
  EXPECT_TRUE(AllFinite(right));
  EXPECT_LT(Peak(left, 0, left.size()), 8 * kFullLevel + 0.01f);
}

}  // namespace
}  // namespace tone_test
