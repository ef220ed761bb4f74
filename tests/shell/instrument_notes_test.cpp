// Notes, controllers, sustain, mono mode, registered parameters and smoothing
// of Instrument_c, driven as the shell drives it.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/os/Clock.h"
#include "tests/shell/instrument_fake.h"

namespace {

uint32_t g_fakeNow = 1000;
uint32_t FakeClock() {
  return g_fakeNow;
}

class InstrumentNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    previousClock_ = platform::SetClockSource(&FakeClock);
    shell.owner = &ins;
    ins.Setup(shell.Links(), 0, 8, false);
  }
  void TearDown() override { platform::SetClockSource(previousClock_); }
  void Block(int32_t frames) {
    ins.Process(frames);
    shell.EndBlock(frames);
  }
  void Note(uint8_t key, uint8_t velocity, uint8_t channel = 0) { SendBytes(ins, 0x90 | channel, key, velocity); }
  void Off(uint8_t key, uint8_t channel = 0) { SendBytes(ins, 0x80 | channel, key, 0); }
  void CC(uint8_t controller, uint8_t value, uint8_t channel = 0) { SendBytes(ins, 0xB0 | channel, controller, value); }

  FakeInstrumentShell shell;
  ListeningInstrument ins;
  platform::ClockSource previousClock_ = nullptr;
};

TEST_F(InstrumentNotes, VelocityZeroIsANoteOffAndTransposeFoldsIntoRange) {
  Note(60, 0);
  EXPECT_EQ(shell.CountCalls('N'), 0);
  EXPECT_EQ(shell.CountCalls('F'), 1);
  struct Case {
    int32_t transpose;
    uint8_t key;
    int32_t sounding;
  };
  const Case cases[] = {{0, 127, 115}, {-1, 0, 11},     {0, 120, 120}, {12, 110, 110},
                        {-24, 5, 5},   {1000, 60, 112}, {-1000, 60, 8}};
  for (const Case& c : cases) {
    shell.calls.clear();
    ins.SetTranspose(c.transpose);
    Note(c.key, 100);
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].key, c.sounding) << "transpose " << c.transpose << " key " << int(c.key);
    Off(c.key);
    EXPECT_EQ(shell.calls.back().key, c.sounding);
  }
}

TEST_F(InstrumentNotes, AlternatingSignFlipsAtEveryNoteStart) {
  EXPECT_FLOAT_EQ(ins.GetAlternatingSign(), -1.0f);
  Note(60, 100);
  EXPECT_FLOAT_EQ(ins.GetAlternatingSign(), 1.0f);
  Note(61, 100);
  EXPECT_FLOAT_EQ(ins.GetVoiceAlternateSign(), -1.0f);
}

TEST_F(InstrumentNotes, ZoneTestAppliesToQueuedNotesButNotToDirectOnes) {
  shell.acceptChannel = 2;
  Note(60, 100, 3);
  EXPECT_EQ(shell.CountCalls('N'), 0);
  Note(60, 100, 2);
  EXPECT_EQ(shell.CountCalls('N'), 1);
  SendBytes(ins, 0x93, 61, 100, false);
  EXPECT_EQ(shell.CountCalls('N'), 2);
}

TEST_F(InstrumentNotes, DirectStartTriggersThroughTheShell) {
  FakeInstrumentShell direct;
  Instrument_c d(2);
  d.Setup(direct.Links(), 1, 4, true);
  const uint8_t on[3] = {0x90, 60, 90};
  d.HandleMidiMessage(on, false);
  ASSERT_EQ(direct.calls.size(), 1u);
  EXPECT_EQ(direct.calls[0].kind, 'T');
  EXPECT_EQ(direct.calls[0].instrument, 1);
}

TEST_F(InstrumentNotes, SustainHoldsNoteOffsPerChannel) {
  Note(60, 100, 0);
  Note(62, 100, 1);
  CC(64, 127, 0);
  CC(64, 127, 1);
  Off(60, 0);
  Off(62, 1);
  EXPECT_EQ(shell.CountCalls('F'), 0);
  EXPECT_EQ(ins.GetHeldNoteOffCount(), 2);
  CC(64, 0, 1);  // channel 1's pedal releases only channel 1's note
  ASSERT_EQ(shell.CountCalls('F'), 1);
  EXPECT_EQ(shell.calls.back().key, 62);
  CC(64, 31, 0);  // below 32 counts as up
  EXPECT_EQ(shell.CountCalls('F'), 2);
  EXPECT_EQ(shell.calls.back().key, 60);
  EXPECT_EQ(ins.GetHeldNoteOffCount(), 0);
}

TEST_F(InstrumentNotes, HeldListFullLetsNoteOffsThrough) {
  CC(64, 127);
  for (uint8_t k = 0; k < 2 * 8 + 3; ++k) Off(static_cast<uint8_t>(40 + k));
  EXPECT_EQ(ins.GetHeldNoteOffCount(), 16);
  EXPECT_EQ(shell.CountCalls('F'), 3);
}

TEST_F(InstrumentNotes, SustainSwitchedOffReleasesHeldNotesOnTheAudioSide) {
  Note(60, 100);
  CC(64, 127);
  Off(60);
  ins.SetReceiveSustain(false);
  // The parameter side only asks; the next block does the release.
  EXPECT_EQ(shell.CountCalls('F'), 0);
  Block(64);
  EXPECT_EQ(shell.CountCalls('F'), 1);
  EXPECT_FALSE(ins.IsSustainDown(0));
  CC(64, 127);
  EXPECT_FALSE(ins.IsSustainDown(0));
}

TEST_F(InstrumentNotes, AllNotesOffControllersReleaseEverythingAndLiftThePedal) {
  Note(60, 100);
  CC(64, 127);
  Off(60);
  CC(123, 0);
  EXPECT_EQ(shell.releaseAll, 1);
  EXPECT_FALSE(ins.IsSustainDown(0));
  EXPECT_EQ(ins.GetHeldNoteOffCount(), 0);
  ins.AllNotesOffAndReset();
  EXPECT_EQ(shell.releaseAll, 1 + 1 + 16);
}

TEST_F(InstrumentNotes, MonoRestartsTheEarlierKeyOnlyWhenTheNewestIsReleased) {
  EXPECT_TRUE(ins.SetPolyphony(1));
  g_fakeNow = 1000;
  Note(60, 100);  // A
  g_fakeNow = 1010;
  Note(64, 90);  // B
  shell.calls.clear();
  Off(64);  // B was newest: A sounds again with its own velocity
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0].kind, 'N');
  EXPECT_EQ(shell.calls[0].key, 60);
  EXPECT_EQ(shell.calls[0].velocity, 100);
  EXPECT_EQ(shell.calls[1].kind, 'F');
  EXPECT_EQ(shell.calls[1].key, 64);
  EXPECT_EQ(ins.GetKeyStamp(64), Instrument_c::kNoStamp);

  g_fakeNow = 1020;
  Note(67, 80);  // C newest; releasing A ends only A
  shell.calls.clear();
  Off(60);
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0].kind, 'F');
  EXPECT_EQ(shell.calls[0].key, 60);
}

// Keys that arrive within one tick of the clock (a chord in one block) keep
// the order they came in, whatever the clock did between them: releasing the
// older key ends only it, releasing the newest restarts the older.
TEST_F(InstrumentNotes, MonoKeysKeepTheirOrderWithinOneClockTick) {
  ins.SetPolyphony(1);
  for (const uint32_t second : {1000u, 1001u}) {
    SCOPED_TRACE(second);
    g_fakeNow = 1000;
    Note(64, 100);
    g_fakeNow = second;
    Note(50, 90);
    shell.calls.clear();
    Off(64);  // the older key: nothing restarts
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].kind, 'F');
    Off(50);

    Note(64, 100);
    Note(50, 90);
    shell.calls.clear();
    Off(50);  // the newest: the older sounds again
    ASSERT_EQ(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[0].kind, 'N');
    EXPECT_EQ(shell.calls[0].key, 64);
    Off(64);
  }
}

TEST_F(InstrumentNotes, LegatoTakesTheVelocityOfTheLowestHeldKey) {
  ins.SetPolyphony(1);
  ins.SetLegato(true);
  Note(70, 40);
  Note(65, 110);
  EXPECT_EQ(shell.calls.back().velocity, 40);
  EXPECT_EQ(ins.GetLegatoVelocity(NoteC_c(1, 77, 0)), 40);
  ins.SetPolyphony(8);
  Block(1);  // the key table clear is done on the audio side
  EXPECT_EQ(ins.GetLegatoVelocity(NoteC_c(1, 77, 0)), 77);
}

TEST_F(InstrumentNotes, PolyphonyIsBoundedByTheMaximum) {
  EXPECT_TRUE(ins.SetPolyphony(0));
  EXPECT_EQ(ins.GetPolyphony(), 1);
  EXPECT_FALSE(ins.SetPolyphony(50));
  EXPECT_EQ(ins.GetPolyphony(), 8);
}

TEST_F(InstrumentNotes, PitchBendAndControllerScaling) {
  struct Bend {
    uint8_t lsb;
    uint8_t msb;
    float target;
  };
  for (const Bend& b : {Bend{0, 0, -1.0f}, Bend{0x7F, 0x7F, 1.0f}, Bend{0, 0x40, 0.000061f}}) {
    SendBytes(ins, 0xE0, b.lsb, b.msb);
    EXPECT_NEAR(ins.GetControllerTarget(Instrument_c::kPitchBend), b.target, 1e-6f);
  }
  CC(1, 127);
  EXPECT_FLOAT_EQ(ins.GetControllerTarget(Instrument_c::kModWheel), 1.0f);
  CC(7, 0);
  EXPECT_FLOAT_EQ(ins.GetVolume(), -1.0f);
  CC(10, 64);
  EXPECT_FLOAT_EQ(ins.GetPan(), 0.0f);
  CC(10, 0);
  EXPECT_FLOAT_EQ(ins.GetPan(), -1.0f);
  CC(17, 127);
  EXPECT_FLOAT_EQ(ins.GetGeneralPurposeValues()[1], 1.0f);
  ins.SetReceiveModWheel(false);
  CC(1, 20);
  Block(1);
  EXPECT_FLOAT_EQ(ins.GetControllerTarget(Instrument_c::kModWheel), 0.0f);
}

TEST_F(InstrumentNotes, PressureReachesVoicesAndFollowsTheReceiveSwitch) {
  Note(60, 100);
  SendBytes(ins, 0xA0, 60, 127);
  EXPECT_FLOAT_EQ(shell.voices[0].polyPressure, 1.0f);
  SendBytes(ins, 0xA0, 61, 64);  // no voice on that key
  EXPECT_FLOAT_EQ(shell.voices[0].polyPressure, 1.0f);
  SendBytes(ins, 0xD0, 127, 0);
  EXPECT_NEAR(shell.voices[0].channelPressure, 1.0f, 1e-6f);
  EXPECT_NEAR(ins.GetVoicePressure(), 1.0f, 1e-6f);
  ins.SetReceiveAftertouch(false);
  EXPECT_FLOAT_EQ(ins.GetChannelPressure(), 0.0f);
  SendBytes(ins, 0xD0, 0, 0);  // ignored while not received
  ins.SetReceiveAftertouch(true);
  EXPECT_NEAR(ins.GetChannelPressure(), 1.0f, 1e-6f);  // back to the last received
}

// A transposed note is held by the key it sounds; its pressure arrives on the
// key as played.
TEST_F(InstrumentNotes, PolyPressureFindsTheVoiceOfATransposedKey) {
  ins.SetTranspose(12);
  Note(60, 100);
  ASSERT_EQ(shell.voices[0].note.key, 72);
  SendBytes(ins, 0xA0, 72, 127);  // the sounding key is not a key that was played
  EXPECT_FLOAT_EQ(shell.voices[0].polyPressure, -1.0f);
  SendBytes(ins, 0xA0, 60, 64);
  EXPECT_NEAR(shell.voices[0].polyPressure, 64.0f / 127.0f, 1e-6f);
}

TEST_F(InstrumentNotes, ControllerAndSystemMessagesGoWhereTheyBelong) {
  CC(0, 5);
  CC(32, 3);
  SendBytes(ins, 0xC2, 17, 0);
  CC(120, 0);
  SendBytes(ins, 0xF8, 0, 0);
  SendBytes(ins, 0xF0, 0x7E, 0x01);
  ASSERT_EQ(shell.posted.size(), 2u);
  EXPECT_EQ(shell.posted[0], "N:0:3");
  EXPECT_EQ(shell.posted[1], "M:0:17");
  // Controller 120 is ordinary: the controller-learning side sees it.
  ASSERT_EQ(shell.controllerInput.size(), 1u);
  EXPECT_EQ(shell.controllerInput[0], (0xB0 << 16) | (120 << 8));
  EXPECT_EQ(shell.systemMessages, (std::vector<int32_t>{0xF8, 0xF0}));
  EXPECT_EQ(shell.releaseAll, 0);

  // Only the first instrument feeds the controller-learning side.
  FakeInstrumentShell second;
  Instrument_c other(2);
  other.Setup(second.Links(), 1, 4, false);
  const uint8_t cc[3] = {0xB0, 1, 100};
  other.HandleMidiMessage(cc, true);
  EXPECT_TRUE(second.controllerInput.empty());
}

TEST_F(InstrumentNotes, RegisteredParameterZeroSetsThisInstrumentsBendRange) {
  FakeInstrumentShell s;
  Instrument_c second(2);
  second.Setup(s.Links(), 2, 4, false);
  auto send = [&second](uint8_t c, uint8_t v) {
    const uint8_t m[3] = {0xB0, c, v};
    second.HandleMidiMessage(m, true);
  };
  s.settings.SetInt(2, SynGloIns_c::kPitchBendUp, 2);
  s.settings.SetInt(2, SynGloIns_c::kPitchBendDown, 5);
  send(6, 12);  // data entry before any number: nothing
  EXPECT_EQ(s.settings.GetInt(2, SynGloIns_c::kPitchBendUp), 2);
  send(100, 0);  // halves in reverse order
  send(101, 0);
  send(6, 12);
  EXPECT_EQ(s.settings.GetInt(2, SynGloIns_c::kPitchBendUp), 12);
  EXPECT_EQ(s.settings.GetInt(2, SynGloIns_c::kPitchBendDown), -1);
  EXPECT_EQ(s.settings.GetInt(0, SynGloIns_c::kPitchBendUp), s.settings.GetInt(1, SynGloIns_c::kPitchBendUp));

  send(101, 1);  // number 128 + 0: not the bend range
  send(100, 0);
  EXPECT_EQ(second.GetParameterNumber(), 128);
  send(6, 3);
  EXPECT_EQ(s.settings.GetInt(2, SynGloIns_c::kPitchBendUp), 12);

  send(101, 0);  // a half pair, interrupted by a note: the pairing restarts
  const uint8_t note[3] = {0x90, 60, 100};
  second.HandleMidiMessage(note, false);
  send(100, 0);
  send(101, 0);
  send(6, 7);
  EXPECT_EQ(s.settings.GetInt(2, SynGloIns_c::kPitchBendUp), 7);
}

TEST_F(InstrumentNotes, SmoothingStepsPerSegmentAndConverges) {
  shell.voiceLength = -1;
  Note(60, 100);  // wakes the instrument with its voice
  CC(1, 127);
  ins.SetSampleRate(44100.0f);
  const float b = 1400.0f / 44100.0f;
  Block(100);  // two segments
  const float expect = 1.0f - (1.0f - b) * (1.0f - b);
  EXPECT_NEAR(ins.GetControllerValue(Instrument_c::kModWheel), expect, 1e-5f);
  for (int32_t i = 0; i < 200; ++i) Block(256);
  EXPECT_NEAR(ins.GetControllerValue(Instrument_c::kModWheel), 1.0f, 1e-4f);
  CC(1, 0);
  for (int32_t i = 0; i < 4000; ++i) Block(256);
  // Settles on 0 exactly instead of sinking into denormals.
  EXPECT_EQ(ins.GetControllerValue(Instrument_c::kModWheel), 0.0f);
}

TEST_F(InstrumentNotes, EachSegmentTakesTheShareOfTheRateInForce) {
  // The rate moves between pieces; a piece's first segment covers
  // 1400 / rate of the distance left (held to 0.0025 .. 0.25), whatever
  // rate the pieces before it ran at.
  struct RateCase {
    float rate;
    float share;
  };
  const RateCase cases[] = {{44100.0f, 1400.0f / 44100.0f}, {22050.0f, 1400.0f / 22050.0f},
                            {96000.0f, 1400.0f / 96000.0f}, {2000.0f, 0.25f},
                            {22050.0f, 1400.0f / 22050.0f}, {1000000.0f, 0.0025f}};
  CC(2, 127);
  const float target = ins.GetControllerTarget(Instrument_c::kBreath);
  ASSERT_GT(target, 0.5f);
  for (const RateCase& c : cases) {
    ins.SetSampleRate(c.rate);
    for (int32_t frames : {1, 7, 16, 64}) {
      const float before = ins.GetControllerValue(Instrument_c::kBreath);
      ins.RampControllers(frames);
      ins.RestartControllerRamp();
      ins.NextControllerStep(0, nullptr);
      const float after = ins.GetControllerValue(Instrument_c::kBreath);
      EXPECT_NEAR((after - before) / (target - before), c.share, 2e-4f) << c.rate << " " << frames;
      ins.EndControllerRamp();
    }
  }
}

TEST_F(InstrumentNotes, EachVoiceWalksTheSameSegments) {
  shell.voiceLength = -1;
  Note(60, 100);
  Note(62, 100);
  CC(2, 127);
  ins.RampControllers(128);
  ins.RestartControllerRamp();
  ins.NextControllerStep(0, nullptr);
  const float first = ins.GetControllerValue(Instrument_c::kBreath);
  ins.NextControllerStep(0, nullptr);
  ins.NextControllerStep(0, nullptr);  // beyond the piece's segments: stays
  const float second = ins.GetControllerValue(Instrument_c::kBreath);
  ins.RestartControllerRamp();
  ins.VoiceControllerStep(1, nullptr);
  EXPECT_FLOAT_EQ(ins.GetControllerValue(Instrument_c::kBreath), first);
  ins.EndControllerRamp();
  EXPECT_FLOAT_EQ(ins.GetControllerValue(Instrument_c::kBreath), second);
}

TEST_F(InstrumentNotes, WakingInstrumentJumpsToTargets) {
  CC(11, 0);
  SendBytes(ins, 0xE0, 0x7F, 0x7F);
  ins.SetInstrumentActive(false);
  Note(60, 100);
  EXPECT_FLOAT_EQ(ins.GetControllerValue(Instrument_c::kPitchBend), 1.0f);
  EXPECT_FLOAT_EQ(ins.GetControllerValue(Instrument_c::kExpression), 0.0f);
}

TEST_F(InstrumentNotes, SyncPhasesWrapAndResumeZeroesThem) {
  ins.SetSyncPhaseRate(1, 0.25 / 64.0);
  ins.SetSyncPhaseRate(7, 1.0);  // ignored
  EXPECT_TRUE(ins.ArePhasesRunning());
  ins.AdvanceSyncPhases(64 * 5);  // 1.25 turns
  EXPECT_NEAR(ins.GetSyncPhase(1), 0.25, 1e-12);
  ins.SetSyncPhase(1, 0.0);
  ins.AdvanceSyncPhases(64 * 4);  // exactly one turn stays 1.0
  EXPECT_DOUBLE_EQ(ins.GetSyncPhase(1), 1.0);
  ins.SetSyncPhaseRate(2, 1e9);  // extreme rates stay inside 0..1
  ins.AdvanceSyncPhases(77);
  EXPECT_GE(ins.GetSyncPhase(2), 0.0);
  EXPECT_LE(ins.GetSyncPhase(2), 1.0);
  ins.SetSyncPhaseRate(3, std::nan(""));
  EXPECT_EQ(ins.GetSyncPhaseRate(3), 0.0);
  ins.Resume();
  EXPECT_EQ(ins.GetSyncPhase(1), 0.0);
  ins.SetSyncPhaseRate(1, 0.0);
  ins.SetSyncPhaseRate(2, 0.0);
  EXPECT_FALSE(ins.ArePhasesRunning());
}

}  // namespace
