/*
 * Drives the host callback as a plug-in would: each call finds its HostState through the effect
 * record's user field, or through the live loading scope when there is no record, and the tests
 * read back what that state answered and recorded. EventBlock is checked for the event list layout
 * hosts pass to plug-ins.
 */
#include "tools/vsthost/EventBlock.h"
#include "tools/vsthost/HostState.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vsthost;

namespace {

// An effect record as a plug-in would hand it to the host callback.
class HostCallbackTest : public ::testing::Test {
 protected:
  HostCallbackTest() {
    effect.magic = kEffectMagic;
    effect.numInputs = 2;
    effect.numOutputs = 6;
    effect.user = &host;
    // SetPins mirrors the record's 2 inputs and 6 outputs, so the pin queries start out consistent
    // with it.
    host.SetPins(2, 6);
  }
  VstIntPtr Call(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    return HostCallback(&effect, opcode, index, value, ptr, opt);
  }
  HostState host;
  AEffect effect{};
};

TEST_F(HostCallbackTest, IdentifiesItself) {
  // 2400 is the VST 2.4 version number.
  EXPECT_EQ(Call(audioMasterVersion), 2400);
  char text[kVstMaxVendorStrLen] = {};
  EXPECT_EQ(Call(audioMasterGetVendorString, 0, 0, text), 1);
  EXPECT_STREQ(text, "Dravo Tools");
  EXPECT_EQ(Call(audioMasterGetProductString, 0, 0, text), 1);
  EXPECT_STREQ(text, "vsthost");
  EXPECT_GT(Call(audioMasterGetVendorVersion), 0);
  host.SetCurrentId(VstFourCC("Vmt3"));
  EXPECT_EQ(Call(audioMasterCurrentId), VstFourCC("Vmt3"));
}

TEST_F(HostCallbackTest, AnswersCanDoLikeAHost) {
  const struct {
    const char* text;
    VstIntPtr answer;
  } cases[] = {{"sendVstEvents", 1},    {"sendVstMidiEvent", 1},    {"sendVstTimeInfo", 1},
               {"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"supplyIdle", 1},
               {"sizeWindow", 0},       {"openFileSelector", 0},    {"", 0}};
  // Copied into a writable string because the callback takes a non-const pointer; empty and null
  // questions both answer 0.
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(Call(audioMasterCanDo, 0, 0, text.data()), c.answer) << c.text;
  }
  EXPECT_EQ(Call(audioMasterCanDo, 0, 0, nullptr), 0);
  host.SetSupplyIdle(false);
  std::string idle = "supplyIdle";
  EXPECT_EQ(Call(audioMasterCanDo, 0, 0, idle.data()), 0);
}

TEST_F(HostCallbackTest, PinsExistingAreConnected) {
  // 0 means connected; value 0 asks about inputs, 1 about outputs.
  for (VstInt32 i = 0; i < 6; ++i) EXPECT_EQ(Call(audioMasterPinConnected, i, 1), 0) << "output " << i;
  // Index 6 is one past the six outputs and -1 is below them, so both read as unconnected; with
  // value 0 only inputs 0 and 1 exist.
  EXPECT_EQ(Call(audioMasterPinConnected, 6, 1), 1);
  EXPECT_EQ(Call(audioMasterPinConnected, -1, 1), 1);
  EXPECT_EQ(Call(audioMasterPinConnected, 1, 0), 0);
  EXPECT_EQ(Call(audioMasterPinConnected, 2, 0), 1);

  // IOChanged re-reads the record.
  effect.numOutputs = 2;
  // After IOChanged the host takes numOutputs from the record again, so output 2 stops counting as
  // connected.
  EXPECT_EQ(Call(audioMasterIOChanged), 1);
  EXPECT_EQ(Call(audioMasterPinConnected, 2, 1), 1);
  EXPECT_EQ(host.Outputs(), 2);
}

TEST_F(HostCallbackTest, TimeInfoFollowsTheTransport) {
  host.SetSampleRate(48000.0);
  host.SetTempo(120.0);
  host.ResetTransport();
  // 2.5 s at 120 BPM: 5 quarter notes, in the second 4/4 bar.
  for (int i = 0; i < 250; ++i) host.AdvanceTransport(480);
  // 250 blocks of 480 frames make 120000 samples; a bar start of 4.0 is quarter 4, where the
  // second bar begins.
  const auto* info = reinterpret_cast<const VstTimeInfo*>(Call(audioMasterGetTime, 0, kVstTempoValid));
  ASSERT_NE(info, nullptr);
  EXPECT_DOUBLE_EQ(info->samplePos, 120000.0);
  EXPECT_DOUBLE_EQ(info->sampleRate, 48000.0);
  EXPECT_DOUBLE_EQ(info->tempo, 120.0);
  EXPECT_NEAR(info->ppqPos, 5.0, 1e-9);
  EXPECT_DOUBLE_EQ(info->barStartPos, 4.0);
  EXPECT_EQ(info->timeSigNumerator, 4);
  EXPECT_EQ(info->timeSigDenominator, 4);
  const VstInt32 needed = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid;
  EXPECT_EQ(info->flags & needed, needed);
  // The sample rate comes back as an integer.
  EXPECT_EQ(Call(audioMasterGetSampleRate), 48000);
}

TEST_F(HostCallbackTest, RecordsWhatThePluginReports) {
  // Automate answers 0 but is still recorded with its index and value; begin and end edits are
  // counted on their own.
  EXPECT_EQ(Call(audioMasterAutomate, 3, 0, nullptr, 0.25f), 0);
  Call(audioMasterBeginEdit, 3);
  Call(audioMasterEndEdit, 3);
  const auto automation = host.Automation();
  ASSERT_EQ(automation.size(), 1u);
  EXPECT_EQ(automation[0].index, 3);
  EXPECT_FLOAT_EQ(automation[0].value, 0.25f);
  EXPECT_EQ(host.BeginEditCount(), 1u);
  EXPECT_EQ(host.EndEditCount(), 1u);

  EventBlock block(4);
  const uint8_t cc[3] = {0xB0, 7, 99};
  block.AddMidi(17, cc, 3);
  // The host keeps a copy of each event's frame offset and bytes.
  EXPECT_EQ(Call(audioMasterProcessEvents, 0, 0, block.Events()), 1);
  const auto events = host.HostEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].deltaFrames, 17);
  EXPECT_EQ(events[0].bytes[2], 99);
  EXPECT_EQ(Call(audioMasterProcessEvents, 0, 0, nullptr), 1);  // nothing to record, no crash

  EXPECT_EQ(Call(audioMasterUpdateDisplay), 1);
  EXPECT_EQ(Call(audioMasterWantMidi), 1);
  EXPECT_EQ(Call(audioMasterIdle), 1);
  EXPECT_EQ(Call(audioMasterNeedIdle), 1);
  // Opcodes the host does not serve, the unknown 9999 included, answer 0.
  EXPECT_EQ(Call(audioMasterSizeWindow, 100, 100), 0);
  EXPECT_EQ(Call(audioMasterGetDirectory), 0);
  EXPECT_EQ(Call(9999), 0);
}

TEST(HostCallbackRouting, CallsDuringCreationReachTheInstanceBeingLoaded) {
  HostState loading;
  loading.SetCurrentId(VstFourCC("Abcd"));
  {
    LoadingScope scope(&loading);
    // With no effect record, calls reach the state named by the live LoadingScope, and what they
    // record stays there after the scope ends.
    EXPECT_EQ(HostCallback(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0), VstFourCC("Abcd"));
    HostCallback(nullptr, audioMasterAutomate, 1, 0, nullptr, 0.5f);
  }
  EXPECT_EQ(loading.AutomationCount(), 1u);
  // Outside any scope and without a record the shared default answers.
  EXPECT_EQ(HostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0), 2400);
}

TEST(EventBlockLayout, PointersFollowTheHeaderAsHostsLayThemOut) {
  EventBlock block(300);
  for (int i = 0; i < 300; ++i) {
    const uint8_t on[3] = {0x90, static_cast<uint8_t>(i % 128), 1};
    ASSERT_TRUE(block.AddMidi(i, on, 3));
  }
  const uint8_t extra[3] = {0x80, 1, 0};
  // The block was made for 300 events, so the 301st is refused.
  EXPECT_FALSE(block.AddMidi(0, extra, 3));
  VstEvents* events = block.Events();
  ASSERT_EQ(events->numEvents, 300);
  // Reading the pointer array from a raw offset checks that all 300 pointers sit in one run
  // straight after the header, beyond the two entries VstEvents declares.
  VstEvent** list = reinterpret_cast<VstEvent**>(reinterpret_cast<char*>(events) + offsetof(VstEvents, events));
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(list[i]->type, kVstMidiType);
    EXPECT_EQ(list[i]->byteSize, static_cast<VstInt32>(sizeof(VstMidiEvent)));
    EXPECT_EQ(list[i]->deltaFrames, i);
  }
  block.Clear();
  // Clear empties the same buffer that Events() returned.
  EXPECT_EQ(events->numEvents, 0);
}

}  // namespace
