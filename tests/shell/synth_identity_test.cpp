// What the shell tells a host about itself: the host it found, the identity
// answers through the dispatcher, and pin names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/AudioGate.h"
#include "shell/Instrument.h"
#include "shell/InstrumentSlots.h"
#include "shell/SynGloIns.h"
#include "shell/SynthParts.h"
#include "tests/shell/synth_support.h"

namespace synth_test {
namespace {

// Each test gets one synth, built by Make in SetUp, and reaches it mostly through the AEffect
// dispatcher, as a host would.
class SynthIdentityTest : public SynthFixture {
 protected:
  // Passes the opcode, index, value and pointer straight to the AEffect's dispatcher with an
  // option of 0.0f, and returns its raw answer.
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr) {
    AEffect* e = synth_->getAeffect();
    return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
  }
  // Hands a zeroed 256-byte buffer to the dispatcher and returns its text up to the first zero
  // byte, so an opcode that writes nothing gives an empty string.
  std::string Text(VstInt32 opcode) {
    char buffer[256] = {};
    Dispatch(opcode, 0, 0, buffer);
    return buffer;
  }
  // The base SetUp has to run first so the fake host exists before Make builds the synth against
  // it.
  void SetUp() override {
    SynthFixture::SetUp();
    synth_ = Make();
  }
  std::unique_ptr<TestSynth> synth_;
};

TEST_F(SynthIdentityTest, AnswersNamesVersionAndCategoryThroughTheDispatcher) {
  EXPECT_EQ(Text(effGetVendorString), "Quarnel");
  EXPECT_EQ(Text(effGetProductString), "Velmot3");
  EXPECT_EQ(Text(effGetEffectName), "Velmot3");
  EXPECT_EQ(Dispatch(effGetVendorVersion), 3610);
  EXPECT_EQ(Dispatch(effGetPlugCategory), kPlugCategSynth);
  EXPECT_EQ(Dispatch(effGetNumMidiInputChannels), 16);
  EXPECT_EQ(Dispatch(effGetNumMidiOutputChannels), 16);
  AEffect* e = synth_->getAeffect();
  EXPECT_EQ(e->numPrograms, 128);
  EXPECT_EQ(e->numParams, 602);
  // Each flag is checked on its own with a mask, so other flag bits may be set as well.
  EXPECT_NE(e->flags & effFlagsIsSynth, 0);
  EXPECT_NE(e->flags & effFlagsProgramChunks, 0);
  EXPECT_NE(e->flags & effFlagsCanReplacing, 0);
}

// Matching is exact: a different capital letter, an extra suffix and the empty string all get -1,
// as do capabilities the table does not list.
TEST_F(SynthIdentityTest, CanDoAnswersOnlyTheFiveCapabilities) {
  const std::pair<const char*, VstIntPtr> cases[] = {
      {"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"sendVstEvents", 1},       {"sendVstMidiEvent", 1},
      {"midiProgramNames", 1}, {"SendVstEvents", -1},      {"receiveVstTimeInfo", -1}, {"", -1},
      {"sendVstEventsX", -1},
  };
  for (const auto& [text, answer] : cases) {
    // The dispatcher takes a non-const pointer, so each text is copied into a std::string whose
    // data() is writable.
    std::string copy = text;
    EXPECT_EQ(Dispatch(effCanDo, 0, 0, copy.data()), answer) << text;
  }
}

// The host is identified when the synth is built, so changing host_.product only affects synths
// made after it; the first one keeps kHostUnknown.
TEST_F(SynthIdentityTest, DetectsTheHostAtConstruction) {
  EXPECT_EQ(synth_->GetHostId(), kHostUnknown);
  host_.product = "Nuendo 3";
  auto other = Make();
  EXPECT_EQ(other->GetHostId(), kHostCubase);
  EXPECT_STREQ(other->Parts().Host().Product(), "Nuendo 3");
  EXPECT_EQ(other->Parts().Host().VendorVersion(), 1000);
}

// Two stereo pairs and two mono outputs give 2*2+2 = 6 pins; pair n covers indices 2n and 2n+1, so
// 0 and 1 share a label, 3 is the second pair, and 4 and 5 are the mono outputs with the active
// flag alone.
TEST_F(SynthIdentityTest, ShellPinNamesNumberPairsThenMonoOutputs) {
  synth_->SetLayout(2, 2);
  ASSERT_EQ(synth_->getAeffect()->numOutputs, 6);
  struct PinCase {
    VstInt32 index;
    const char* label;
    VstInt32 flags;
  };
  const PinCase cases[] = {{0, "Ve S01", 3}, {1, "Ve S01", 3}, {3, "Ve S02", 3}, {4, "Ve M01", 1}, {5, "Ve M02", 1}};
  for (const PinCase& c : cases) {
    VstPinProperties pin{};
    ASSERT_EQ(Dispatch(effGetOutputProperties, c.index, 0, &pin), 1);
    EXPECT_STREQ(pin.label, c.label) << c.index;
    EXPECT_EQ(pin.flags, c.flags) << c.index;
  }
  // With a single pair and no mono outputs, the one pin gets the plain label without numbering.
  synth_->SetLayout(1, 0);
  VstPinProperties pin{};
  ASSERT_EQ(Dispatch(effGetOutputProperties, 0, 0, &pin), 1);
  EXPECT_STREQ(pin.label, "Velmot");
  EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
}

// One host parameter more than the total makes open refuse, so parameter names fall back to their
// placeholder and resume leaves the gate shut.
TEST_F(SynthIdentityTest, ARefusedConfigurationNeverOpens) {
  SynthConfig bad = TestConfig();
  bad.hostParameters = bad.parameterTotal + 1;
  auto synth = Make(bad);
  synth->open();
  EXPECT_FALSE(synth->Parts().Life().IsOpened());
  char name[256] = {};
  synth->getParameterName(0, name);
  EXPECT_STREQ(name, "uninitialized");
  synth->resume();
  EXPECT_FALSE(synth->Parts().Gate().CanProcess());
}

// One instrument on a layout of two pairs and two mono outputs, its settings
// made for six pairs (as the product's are), so every selection up to 5 exists.
class OutputSelectionSynth : public TestSynth {
 public:
  // Six pairs in the settings let every selection up to 5 be stored, even though the layout set in
  // SetUp has far fewer outputs.
  static SynthConfig Config() {
    SynthConfig c = TestConfig();
    c.instruments = 1;
    c.stereoPairs = 6;
    return c;
  }
  explicit OutputSelectionSynth(audioMasterCallback host) : TestSynth(host, Config()) {}
  // The instrument goes into slot 0 only after a successful open, so a refused open leaves the
  // table empty.
  void open() override {
    TestSynth::open();
    if (Parts().Life().IsOpened()) Parts().Instruments().Set(0, &instrument);
  }
  // Reads instrument 0's output selection from the global per-instrument settings; Select below
  // writes the same field.
  int32_t Selection() { return Parts().GetSynGloIns().GetInt(0, SynGloIns_c::kOutputSelection); }
  void Select(int32_t v) { Parts().GetSynGloIns().SetInt(0, SynGloIns_c::kOutputSelection, v); }

  Instrument_c instrument{2};
};

class OutputSelectionTest : public SynthFixture {
 protected:
  // The layout is set after open, so it is the one in force when the outputs are applied.
  void SetUp() override {
    SynthFixture::SetUp();
    synth_ = std::make_unique<OutputSelectionSynth>(&HostCallback);
    synth_->open();
    ASSERT_TRUE(synth_->Parts().Life().IsOpened());
    synth_->SetLayout(2, 2);
  }
  std::unique_ptr<OutputSelectionSynth> synth_;
};

TEST_F(OutputSelectionTest, SelectionGivesTheFirstChannelAndAMissingOutputBecomesTheFirst) {
  struct Case {
    int32_t selection;
    int32_t kept;     // the setting afterwards
    int32_t channel;  // the instrument's first output channel
  };
  // Selections 0 to 3 fit the layout of two pairs and two mono outputs. 1 is the second pair and
  // starts at channel 2; 2 and 3 are the mono outputs at channels 4 and 5; 4 and 5 name outputs
  // that do not exist, so both reset to 0 and channel 0.
  const Case cases[] = {{0, 0, 0}, {1, 1, 2}, {2, 2, 4}, {3, 3, 5}, {5, 0, 0}, {4, 0, 0}};
  for (const Case& c : cases) {
    // Setting 99 before each case makes sure the channel checked below comes from
    // ApplyOutputSelection and not from the previous case.
    synth_->instrument.SetOutputChannel(99);
    synth_->Select(c.selection);
    ASSERT_EQ(synth_->Selection(), c.selection);
    synth_->Parts().Ports().ApplyOutputSelection(0);
    EXPECT_EQ(synth_->Selection(), c.kept) << c.selection;
    EXPECT_EQ(synth_->instrument.GetFirstOutputChannel(), c.channel) << c.selection;
  }
  // Instruments that do not exist are left alone.
  synth_->instrument.SetOutputChannel(99);
  // Indices 1 and -1 lie outside the one-instrument table, so the channel stays at 99.
  synth_->Parts().Ports().ApplyOutputSelection(1);
  synth_->Parts().Ports().ApplyOutputSelection(-1);
  EXPECT_EQ(synth_->instrument.GetFirstOutputChannel(), 99);
}

// The host reports two connected outputs, so the first block's probe cuts the layout to two, and
// selection 3 no longer exists and falls back to 0.
TEST_F(OutputSelectionTest, TheProbeMovesAnInstrumentOffAnOutputTheHostDoesNotConnect) {
  host_.connectedOutputs = 2;
  synth_->Select(3);  // the second mono output
  Outputs out(6, 32);
  synth_->processReplacing(nullptr, out.Pointers(), 32);
  ASSERT_TRUE(synth_->Parts().Ports().OutputsProbed());
  EXPECT_EQ(synth_->Parts().Ports().Layout().Count(), 2);
  EXPECT_EQ(synth_->Selection(), 0);
  EXPECT_EQ(synth_->instrument.GetFirstOutputChannel(), 0);
}

}  // namespace
}  // namespace synth_test
