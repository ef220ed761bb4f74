// ControllerRouting on its own, with scripted hooks: which NRPN numbers step
// the edit instrument's program or bank, when feedback reaches the host and
// with which values, and which system messages stop the notes. The paths
// into the value core and the parameter locks are driven through a whole
// Synth in synth_controllers_test.cpp.
#include "shell/ControllerRouting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "framework/Note.h"
#include "shell/DeferredChanges.h"
#include "shell/HostIdentity.h"
#include "shell/LifeCycleState.h"
#include "shell/ParameterMap.h"
#include "tests/shell/mapsynth_support.h"

namespace controller_routing_test {
namespace {

struct Sent {
  uint8_t midi[3];
};

struct Step {
  bool bank;
  int32_t direction;
};

class ScriptedHooks : public ControllerRoutingHooks_i, public ControllerValues_i, public EditProgramStep_i {
 public:
  // Copies the first three bytes of every event in order, reading each event as a VstMidiEvent, so
  // sent holds exactly what went to the host.
  void SendEventsToHost(VstEvents* events) override {
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
      const auto* midi = reinterpret_cast<const VstMidiEvent*>(events->events[i]);
      sent.push_back({{static_cast<uint8_t>(midi->midiData[0]), static_cast<uint8_t>(midi->midiData[1]),
                       static_cast<uint8_t>(midi->midiData[2])}});
    }
  }
  // Feedback reads its value here: 0.5 for any index but kInvertedIndex, which gives 0.25 so that
  // inversion shows in the bytes sent.
  float GetParameterValue(int32_t mapIndex) override { return mapIndex == kInvertedIndex ? 0.25f : value; }
  bool IsParameterInverted(int32_t mapIndex) override { return mapIndex == kInvertedIndex; }
  // Only counted: the value core path is driven through a whole Synth elsewhere.
  void SetParameterWithMirrors(int32_t, Part_c*, int32_t, int32_t, float) override { ++valuesSet; }
  Lock_c* ParameterLockOfOwner(const Part_c*, int32_t) override { return nullptr; }
  void StepEditProgram(bool bank, int32_t direction) override { steps.push_back({bank, direction}); }
  void ResetAllNotes() override { ++resets; }

  // Index 7 is both the one reported as inverted and the target of the fourth slot in the feedback
  // table.
  static constexpr int32_t kInvertedIndex = 7;
  float value = 0.5f;
  std::vector<Sent> sent;
  std::vector<Step> steps;
  int32_t valuesSet = 0;
  int32_t resets = 0;
};

// The constructor marks the life cycle opened, so feedback and notes pass the open check unless a
// case turns it off.
class ControllerRoutingTest : public ::testing::Test {
 protected:
  ControllerRoutingTest() { life_.SetOpened(true); }

  // Number bytes 99 and 98, then data entry 6 on the channel.
  void SendNrpn(int32_t channel, int32_t number, int32_t data) {
    // Controller status on the given channel, e.g. channel 2 gives 0xB2.
    const auto status = static_cast<uint8_t>(0xB0 + channel);
    // The NRPN number is split into 7-bit halves: number 300 goes out as 2 on controller 99 and 44
    // on controller 98.
    routing_.HandleControllerInput(status, 99, static_cast<uint8_t>(number >> 7));
    routing_.HandleControllerInput(status, 98, static_cast<uint8_t>(number & 0x7F));
    routing_.HandleControllerInput(status, 6, static_cast<uint8_t>(data));
  }

  // One ScriptedHooks object serves every hook role, so each call the routing makes lands in the
  // same recorder.
  ScriptedHooks hooks_;
  std::atomic<int32_t> editInstrument_{0};
  ParameterMap map_{16, 16, 2, editInstrument_};
  HostIdentity host_;
  LifeCycleState life_;
  DeferredChanges deferred_;
  ControllerRouting routing_{hooks_, hooks_, hooks_, map_, host_, life_, deferred_, &hooks_};
  // Assignment table for the feedback tests; each slot reads as channel, key, instrument, map
  // index, judging by the bytes the tests expect.
  map_test::FakeAssignments table_;
};

// The cases show that data 64 and above fires a step and 63 or 0 does not, and that the numbers
// just outside the four step numbers do nothing.
TEST_F(ControllerRoutingTest, NrpnNumbersStepTheEditProgramOrBankOnlyFromTheFireValue) {
  struct Case {
    const char* what;
    int32_t number;
    int32_t data;
    bool steps;
    bool bank;
    int32_t direction;
  };
  const Case cases[] = {
      {"program down", ControllerRouting::kNrpnProgramDown, 64, true, false, -1},
      {"program up", ControllerRouting::kNrpnProgramUp, 127, true, false, 1},
      {"bank down", ControllerRouting::kNrpnBankDown, 100, true, true, -1},
      {"bank up", ControllerRouting::kNrpnBankUp, 64, true, true, 1},
      {"below the fire value", ControllerRouting::kNrpnProgramUp, 63, false, false, 0},
      {"zero", ControllerRouting::kNrpnBankUp, 0, false, false, 0},
      {"a number next to them", ControllerRouting::kNrpnBankUp + 1, 127, false, false, 0},
      {"a number below them", ControllerRouting::kNrpnProgramDown - 1, 127, false, false, 0},
  };
  int32_t channel = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case so the size check counts only this case's steps.
    hooks_.steps.clear();
    // Each case on a channel of its own: nothing is left from the one before.
    SendNrpn(channel, c.number, c.data);
    // Checked before steps[0] is read, so a missing step stops the case instead of reading past
    // the end.
    ASSERT_EQ(hooks_.steps.size(), c.steps ? 1u : 0u);
    if (c.steps) {
      EXPECT_EQ(hooks_.steps[0].bank, c.bank);
      EXPECT_EQ(hooks_.steps[0].direction, c.direction);
    }
    channel = (channel + 1) % 3;
  }
}

TEST_F(ControllerRoutingTest, FeedbackReachesTheHostOnlyWhenOpenInSendModeWithATable) {
  // For instrument 1, map index 5, only the first and third slots match: the second is instrument
  // 0 and the fourth targets the inverted index.
  table_.slots = {{2, 20, 1, 5}, {0, 21, 0, 5}, {9, 22, 1, 5}, {4, 23, 1, ScriptedHooks::kInvertedIndex}};
  struct Case {
    const char* what;
    bool open;
    int32_t mode;
    bool table;
    size_t sent;
  };
  // Feedback needs all three conditions at once: opened, mode 1 and a table set.
  const Case cases[] = {
      {"send mode", true, 1, true, 2},
      {"receive only", true, 0, true, 0},
      {"not open", false, 1, true, 0},
      {"no table", true, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hooks_.sent.clear();
    // Every case sets all three conditions, so nothing carries over from the case before.
    life_.SetOpened(c.open);
    routing_.SetFeedbackMode(c.mode);
    routing_.SetAssignments(c.table ? &table_ : nullptr);
    routing_.SendControllerFeedback(1, 5);
    ASSERT_EQ(hooks_.sent.size(), c.sent);
    // Every controller of instrument 1's parameter 5, in table order, with 0.5 of 127.
    if (c.sent == 2) {
      // 0xB0 plus channel 2, controller 20, and 0.5 of 127 rounded to 64.
      EXPECT_EQ(hooks_.sent[0].midi[0], 0xB2);
      EXPECT_EQ(hooks_.sent[0].midi[1], 20);
      EXPECT_EQ(hooks_.sent[0].midi[2], 64);
      EXPECT_EQ(hooks_.sent[1].midi[0], 0xB9);
      EXPECT_EQ(hooks_.sent[1].midi[1], 22);
    }
  }
  // Inverted: 0.25 goes out as 0.75; the full burst sends the value as it is.
  routing_.SetAssignments(&table_);
  hooks_.sent.clear();
  routing_.SendControllerFeedback(1, ScriptedHooks::kInvertedIndex);
  ASSERT_EQ(hooks_.sent.size(), 1u);
  // 1 - 0.25 = 0.75, and 0.75 of 127 is 95.25, which goes out as 95.
  EXPECT_EQ(hooks_.sent[0].midi[2], 95);
  hooks_.sent.clear();
  // The full burst sends one event for each of the four slots, whatever their instrument.
  routing_.SendAllControllerFeedback();
  ASSERT_EQ(hooks_.sent.size(), 4u);
  EXPECT_EQ(hooks_.sent[3].midi[1], 23);
  // 0.25 of 127 is 31.75, sent as 32 with no inversion.
  EXPECT_EQ(hooks_.sent[3].midi[2], 32);
  // Notes go out whatever the mode, bytes held to 0..127; never before open.
  routing_.SetFeedbackMode(0);
  hooks_.sent.clear();
  // Note 200 is held to 127, velocity -5 to 0, and channel 20 to 15, giving status 0x9F for a note
  // on.
  routing_.SendNote(NoteC_c(200, -5, 20), true);
  routing_.SendNote(NoteC_c(60, 0, 3), false);
  ASSERT_EQ(hooks_.sent.size(), 2u);
  EXPECT_EQ(hooks_.sent[0].midi[0], 0x9F);
  EXPECT_EQ(hooks_.sent[0].midi[1], 127);
  EXPECT_EQ(hooks_.sent[0].midi[2], 0);
  // Note off on channel 3.
  EXPECT_EQ(hooks_.sent[1].midi[0], 0x83);
  // Closed again: this note must not reach the host.
  life_.SetOpened(false);
  routing_.SendNote(NoteC_c(60, 100, 0), true);
  EXPECT_EQ(hooks_.sent.size(), 2u);
}

TEST_F(ControllerRoutingTest, OnlyASystemResetStopsTheNotes) {
  // Every status from 0xF0 to 0xFE comes back as itself and leaves the notes alone.
  for (int status = 0xF0; status <= 0xFE; ++status) {
    SCOPED_TRACE(status);
    EXPECT_EQ(routing_.HandleSystemMessage(static_cast<uint8_t>(status)), status);
  }
  EXPECT_EQ(hooks_.resets, 0);
  // 0xFF returns 0 and resets the notes once.
  EXPECT_EQ(routing_.HandleSystemMessage(0xFF), 0);
  EXPECT_EQ(hooks_.resets, 1);
}

}  // namespace
}  // namespace controller_routing_test
