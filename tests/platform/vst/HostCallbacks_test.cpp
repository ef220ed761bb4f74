// The host wrappers as a host sees them: each sends its audioMaster opcode
// with the right arguments, interprets the answer the way the interface
// defines it, and does nothing harmful without a host.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/vst/recording_effect_support.h"

using namespace vsttest;

namespace {

// One recorded host call: the six arguments the host callback received, kept as they arrived so a
// test can compare each with what a wrapper should send.
struct HostCall {
  AEffect* effect;
  VstInt32 opcode, index;
  VstIntPtr value;
  void* ptr;
  float opt;
};

// Plain function pointers carry no state: the recording host keeps its log here.
std::vector<HostCall> gCalls;
// Returned for every opcode except audioMasterGetTime; SetUp resets it to 1, and tests change it
// to check how each wrapper reads the host's answer.
VstIntPtr gAnswer = 0;
// Copied with its terminator into ptr for the product and vendor string opcodes, with no length
// limit, so a test can play a host that writes more than the buffer limit.
std::string gHostText;
// Its address is the answer to audioMasterGetTime, so a test can check that getTimeInfo hands back
// exactly the host's pointer.
VstTimeInfo gTimeInfo{};

// Logs each call before answering, so even calls whose answer a wrapper ignores can be checked;
// string opcodes write the host text only when ptr is non-null.
VstIntPtr recordingHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  gCalls.push_back({effect, opcode, index, value, ptr, opt});
  if ((opcode == audioMasterGetProductString || opcode == audioMasterGetVendorString) && ptr != nullptr) {
    // size() + 1 bytes so the terminating zero is copied too.
    std::memcpy(ptr, gHostText.c_str(), gHostText.size() + 1);
  }
  if (opcode == audioMasterGetTime) {
    return reinterpret_cast<VstIntPtr>(&gTimeInfo);
  }
  return gAnswer;
}

class HostCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    gAnswer = 1;
    gHostText = "Host";
  }
  CallLog log;
  // The effect gets recordingHost as its host callback, so every wrapper call lands in gCalls with
  // this effect's AEffect as its first argument.
  RecordingEffect effect{log, nullptr, &recordingHost};
};

}  // namespace

// Each case calls one wrapper and expects exactly one host call carrying the listed opcode, index,
// value, ptr and opt; for example isOutputConnected(2) must send audioMasterPinConnected with
// index 2 and value 1.
TEST_F(HostCallbackTest, WrappersSendTheirOpcodes) {
  VstEvents events{};
  char text[kVstMaxProductStrLen] = {};
  struct Case {
    const char* what;
    std::function<void()> call;
    VstInt32 opcode, index;
    VstIntPtr value;
    const void* ptr;
    float opt;
  };
  const Case cases[] = {
      {"automate", [&] { effect.setParameterAutomated(3, 0.25f); }, audioMasterAutomate, 3, 0, nullptr, 0.25f},
      {"output pin", [&] { effect.isOutputConnected(2); }, audioMasterPinConnected, 2, 1, nullptr, 0},
      {"want midi", [&] { effect.wantEvents(1); }, audioMasterWantMidi, 0, 1, nullptr, 0},
      {"time", [&] { effect.getTimeInfo(kVstTempoValid | kVstPpqPosValid); }, audioMasterGetTime, 0,
       kVstTempoValid | kVstPpqPosValid, nullptr, 0},
      {"events", [&] { effect.sendVstEventsToHost(&events); }, audioMasterProcessEvents, 0, 0, &events, 0},
      {"display", [&] { effect.updateDisplay(); }, audioMasterUpdateDisplay, 0, 0, nullptr, 0},
      {"vendor version", [&] { effect.getHostVendorVersion(); }, audioMasterGetVendorVersion, 0, 0, nullptr, 0},
      {"begin edit", [&] { effect.beginEdit(4); }, audioMasterBeginEdit, 4, 0, nullptr, 0},
      {"end edit", [&] { effect.endEdit(5); }, audioMasterEndEdit, 5, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case so the size check sees only this wrapper's call.
    gCalls.clear();
    c.call();
    ASSERT_EQ(gCalls.size(), 1u);
    const HostCall& h = gCalls[0];
    EXPECT_EQ(h.effect, effect.getAeffect());
    EXPECT_EQ(h.opcode, c.opcode);
    EXPECT_EQ(h.index, c.index);
    EXPECT_EQ(h.value, c.value);
    EXPECT_EQ(h.ptr, c.ptr);
    EXPECT_EQ(h.opt, c.opt);
  }
  // Of all the wrappers above, only setParameterAutomated also reaches the effect itself, so the
  // log holds exactly its one setParameter entry.
  EXPECT_EQ(log, (CallLog{"setParameter 3 0.25"})) << "automation sets the value first";

  gCalls.clear();
  effect.canHostDo("supplyIdle");
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].opcode, audioMasterCanDo);
  // Compares characters rather than the pointer, so the wrapper may pass its own copy of the
  // query.
  EXPECT_STREQ(static_cast<const char*>(gCalls[0].ptr), "supplyIdle");

  // Member pointers run the same checks on both string wrappers; with gAnswer at 1 both return
  // true and text holds the host's "Host".
  for (auto [get, opcode] : {std::pair{&AudioEffectX::getHostProductString, audioMasterGetProductString},
                             std::pair{&AudioEffectX::getHostVendorString, audioMasterGetVendorString}}) {
    gCalls.clear();
    EXPECT_TRUE((effect.*get)(text));
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].opcode, opcode);
    EXPECT_STREQ(text, "Host");
  }
}

// Answers are read per opcode: pin connection is inverted (0 means connected), canHostDo passes -1
// and 1 through, and getTimeInfo returns the host's pointer.
TEST_F(HostCallbackTest, AnswersAreReadAsTheInterfaceDefines) {
  gAnswer = 0;  // "connected"
  EXPECT_TRUE(effect.isOutputConnected(0));
  gAnswer = 1;
  EXPECT_FALSE(effect.isOutputConnected(0));
  gAnswer = -1;
  EXPECT_EQ(effect.canHostDo("sizeWindow"), -1);
  gAnswer = 1;
  EXPECT_EQ(effect.canHostDo("sizeWindow"), 1);
  EXPECT_EQ(effect.getTimeInfo(0), &gTimeInfo);
  gAnswer = 3;
  // sendVstEventsToHost counts only an answer of exactly 1 as taken, so 3 gives false with a null
  // or a non-null list.
  EXPECT_FALSE(effect.sendVstEventsToHost(nullptr));
  EXPECT_FALSE(effect.sendVstEventsToHost(reinterpret_cast<VstEvents*>(&gTimeInfo))) << "only 1 means taken";
  // The largest answer: beyond the 32-bit range where pointers are 64 bits wide.
  gAnswer = std::numeric_limits<VstIntPtr>::max();
  // The wrapper clamps to INT32_MAX instead of cutting off the upper bits.
  EXPECT_EQ(effect.getHostVendorVersion(), INT32_MAX) << "oversized answers saturate";
}

// With a 200-character host answer, the text must stop at kVstMaxProductStrLen - 1 characters plus
// its terminator, and the byte at index kVstMaxProductStrLen must keep its '#'.
TEST_F(HostCallbackTest, HostTextsAreCutToTheLimit) {
  gHostText.assign(200, 'h');  // a host that ignores the limit
  char text[kVstMaxProductStrLen + 8];
  std::memset(text, '#', sizeof text);
  effect.getHostProductString(text);
  EXPECT_EQ(std::strlen(text), static_cast<size_t>(kVstMaxProductStrLen - 1));
  EXPECT_EQ(text[kVstMaxProductStrLen], '#');
}

TEST_F(HostCallbackTest, SynthAsksForMidiOnResume) {
  struct Synth : AudioEffectX {
    // The minimal effect built directly on AudioEffectX with recordingHost, so resume's host calls
    // land in gCalls.
    Synth() : AudioEffectX(&recordingHost, 1, 1) {}
    void processReplacing(float**, float**, VstInt32) override {}
  } synth;
  synth.resume();
  // Without isSynth(true), resume sends nothing to the host; once it is set, resume sends exactly
  // one audioMasterWantMidi.
  EXPECT_TRUE(gCalls.empty()) << "only a synth asks for MIDI";
  synth.isSynth(true);
  synth.resume();
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].opcode, audioMasterWantMidi);
}

// With no host callback, each wrapper returns its empty answer (false, 0 or nullptr), string
// wrappers leave an empty string, and setParameterAutomated still sets the value.
TEST(HostCallbacksWithoutHost, EveryWrapperAnswersNothing) {
  CallLog log;
  RecordingEffect effect(log);
  VstEvents events{};
  char text[kVstMaxProductStrLen];
  // Filling with '#' first makes the empty-string checks prove that the wrapper wrote the
  // terminator itself.
  std::memset(text, '#', sizeof text);
  effect.setParameterAutomated(1, 0.5f);
  EXPECT_EQ(log, (CallLog{"setParameter 1 0.5"}));
  EXPECT_FALSE(effect.isOutputConnected(0));
  effect.wantEvents();
  EXPECT_EQ(effect.getTimeInfo(0), nullptr);
  EXPECT_FALSE(effect.sendVstEventsToHost(&events));
  EXPECT_FALSE(effect.updateDisplay());
  EXPECT_EQ(effect.canHostDo("supplyIdle"), 0);
  EXPECT_EQ(effect.canHostDo(nullptr), 0);
  EXPECT_FALSE(effect.getHostProductString(text));
  EXPECT_STREQ(text, "");
  std::memset(text, '#', sizeof text);
  EXPECT_FALSE(effect.getHostVendorString(text));
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(effect.getHostProductString(nullptr));
  EXPECT_EQ(effect.getHostVendorVersion(), 0);
  EXPECT_FALSE(effect.beginEdit(0));
  EXPECT_FALSE(effect.endEdit(0));
}
