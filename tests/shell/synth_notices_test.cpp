// What the engine tells the editor about parameters and what the editor
// tells the engine: redraw notices and their link lists, text readouts of a
// touched parameter, navigation keys and the wheel request.
#include <gtest/gtest.h>

#include <string>

#include "platform/vst/AEffEditor.h"
#include "shell/EditorNotices.h"
#include "shell/ParameterMap.h"
#include "shell/SynthParts.h"
#include "tests/shell/mapsynth_support.h"

namespace map_test {
namespace {

// Every test starts with the recording editor linked as the target of notices. TearDown unlinks it
// before the synth is destroyed, so the synth ends with no editor link.
class NoticeTest : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    synth_ = MakeMap();
    synth_->Parts().Notices().SetLink(&editor_);
  }
  void TearDown() override {
    synth_->Parts().Notices().SetLink(nullptr);
    synth_.reset();
    MapFixture::TearDown();
  }
  // Reads the text of an instrument's global display, the field that parameter readouts write
  // into.
  std::string GlobalDisplay(int32_t instrument) { return synth_->GlobalDisplay(instrument); }
  RecordingEditor editor_;
  std::unique_ptr<MapSynth> synth_;
};

// The parameter is sent first, then each control on its link list in list order; kLinked starts
// with three links. Linking kLinkA to kCutoff gives kLinkA a list of one. The file's count of 17
// controls for a full list is the parameter itself plus kLinksPerEntry links.
TEST_F(NoticeTest, ARedrawReachesEveryLinkedControlUpToTheFirstGap) {
  synth_->Parts().Notices().UpdateEditorParameter(kLinked, true);
  EXPECT_EQ(editor_.changed, (std::vector<int32_t>{kLinked, kLinkA, kLinkB, kLinkC}));
  editor_.changed.clear();
  synth_->Parts().GetParameterMap().LinkParameter(kLinkA, kCutoff);
  synth_->Parts().Notices().UpdateEditorParameter(kLinkA, false);
  EXPECT_EQ(editor_.changed, (std::vector<int32_t>{kLinkA, kCutoff}));
  editor_.changed.clear();
  // A full list redraws 17 controls.
  for (int32_t k = 0; k < ParameterMap::kLinksPerEntry; ++k)
    synth_->Parts().GetParameterMap().LinkParameter(kMode, kCutoff);
  synth_->Parts().Notices().UpdateEditorParameter(kMode, true);
  EXPECT_EQ(editor_.changed.size(), 1u + ParameterMap::kLinksPerEntry);
  // A value change tells the editor too; without an editor nothing breaks.
  editor_.changed.clear();
  // A host value change goes through the same notice path and yields the same four ids. With the
  // link set to null, setParameter and RefreshEditor must still run, and the editor is then linked
  // again.
  synth_->setParameter(kLinked, 0.5f);
  EXPECT_EQ(editor_.changed, (std::vector<int32_t>{kLinked, kLinkA, kLinkB, kLinkC}));
  synth_->Parts().Notices().SetLink(nullptr);
  synth_->setParameter(kLinked, 0.7f);
  synth_->RefreshEditor();
  synth_->Parts().Notices().SetLink(&editor_);
}

// Every entry of a value redraws: those of a fixed instrument and, while that
// instrument is edited, the edit-instrument ones.
TEST_F(NoticeTest, RedrawingAValueOfAnInstrument) {
  // Instrument 0's gain redraws its own fixed entry and, while instrument 0 is the edit
  // instrument, the edit entries kMarker and kLongName. After instrument 1 is selected for
  // editing, instrument 0's change sends only its fixed entry, and instrument 1's change sends its
  // two fixed entries plus the two edit entries.
  synth_->UpdateEditorParametersOf(&synth_->Values(), ValuePart::kGainNumber, 0, true);
  EXPECT_EQ(editor_.changed, (std::vector<int32_t>{kIns0Gain, kMarker, kLongName}));
  editor_.changed.clear();
  synth_->Parts().SideEffects().SelectEditInstrument(1);
  synth_->UpdateEditorParametersOf(&synth_->Values(), ValuePart::kGainNumber, 0, true);
  EXPECT_EQ(editor_.changed, (std::vector<int32_t>{kIns0Gain}));
  editor_.changed.clear();
  synth_->UpdateEditorParametersOf(&synth_->Values(), ValuePart::kGainNumber, 1, true);
  EXPECT_EQ(editor_.changed, (std::vector<int32_t>{kIns1Gain, kIns1Quiet, kMarker, kLongName}));
  editor_.changed.clear();
  // StepDisplay sends one notice, for kStepDisplay only.
  synth_->Parts().Notices().StepDisplay();
  EXPECT_EQ(editor_.changed, (std::vector<int32_t>{kStepDisplay}));
}

// A case has three fields. name labels the test instance, format is the last argument passed to
// AddParameterReadout, and text is the display it must produce. The cases show format 3 as name,
// value and unit, format 2 as value and unit, and format 0 as the value alone.
struct ReadoutCase {
  const char* name;
  int32_t format;
  const char* text;
};

class ReadoutTest : public NoticeTest, public ::testing::WithParamInterface<ReadoutCase> {};

TEST_P(ReadoutTest, TouchingAParameterWritesItsReadout) {
  const ReadoutCase& c = GetParam();
  // The readout is attached to control kName. Touching kCutoff writes only instrument 0's display
  // and leaves instrument 1's display empty.
  synth_->Parts().Readouts().AddParameterReadout(kName, 0, kInstruments, 0, c.format);
  synth_->Parts().Readouts().ParameterTouched(kCutoff);
  EXPECT_EQ(GlobalDisplay(0), c.text);
  EXPECT_EQ(GlobalDisplay(1), "");
  // The last notice is for the readout's own control, so the editor redraws the text just written.
  EXPECT_EQ(editor_.changed.back(), kName);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadoutTest,
                         ::testing::Values(ReadoutCase{"NameValueUnit", 3, "Cutoff 50 Hz"},
                                           ReadoutCase{"ValueUnit", 2, "50 Hz"}, ReadoutCase{"ValueAlone", 0, "50"}),
                         [](const ::testing::TestParamInfo<ReadoutCase>& info) {
                           // Each instance is named after its case, such as
                           // ReadoutTest.TouchingAParameterWritesItsReadout/ValueUnit.
                           return std::string(info.param.name);
                         });

// With the range argument 1, 2, instrument 0 is left out, so automating its kCutoff writes
// nothing. kIns1Gain belongs to instrument 1 and is written in format 3; the empty unit leaves the
// trailing space.
TEST_F(NoticeTest, ReadoutsFollowTheirInstrumentRangeAndMode) {
  // An editor change ends in the touched-parameter hook.
  synth_->Parts().Readouts().AddParameterReadout(kName, 1, 2, 0, 3);
  synth_->setParameterAutomated(kCutoff, 0.2f);  // instrument 0: outside the range
  EXPECT_EQ(GlobalDisplay(0), "");
  synth_->setParameterAutomated(kIns1Gain, 0.5f);
  EXPECT_EQ(GlobalDisplay(1), "Ins1 Gain 50 ");
  // Touching the readout's own control writes nothing.
  synth_->Parts().GetSynGloIns().SetText(1, SynGloIns_c::kGlobalDisplay, "kept");
  // Touching the control the readout writes into must not overwrite it, so "kept" survives.
  synth_->Parts().Readouts().ParameterTouched(kName);
  EXPECT_EQ(GlobalDisplay(1), "kept");
  // A range readout writes every instrument's value, refreshing each time.
  synth_->Parts().Readouts().AddParameterReadout(kEditorOnly, 0, 2, 1, 2);
  synth_->Parts().Readouts().AddParameterReadout(kName, 0, 2, 0, 3);  // a third is not kept
  synth_->Values().SetInt(1, ValuePart::kCutoffNumber, 70);
  const int32_t refreshes = editor_.refreshes;
  synth_->Parts().Readouts().ParameterTouched(kCutoff);
  EXPECT_EQ(GlobalDisplay(0), "20 Hz");
  EXPECT_EQ(GlobalDisplay(1), "70 Hz");
  EXPECT_EQ(editor_.refreshes - refreshes, 2);
}

// Key 11 records a step of -1 and key 13 a step of 0. Key 12 is not handled: it returns false and
// records nothing.
TEST_F(NoticeTest, NavigationKeysStepTheFirstInstrumentsProgram) {
  EXPECT_TRUE(synth_->Parts().SideEffects().HandleNavigationKey(11));
  EXPECT_TRUE(synth_->Parts().SideEffects().HandleNavigationKey(13));
  EXPECT_FALSE(synth_->Parts().SideEffects().HandleNavigationKey(12));
  EXPECT_EQ(synth_->steps, (std::vector<int32_t>{-1, 0}));
}

// Records each distance it receives and answers with handles, so the test can choose whether the
// wheel counts as handled.
class WheelEditor : public AEffEditor {
 public:
  bool onWheel(float distance) override {
    distances.push_back(distance);
    return handles;
  }
  std::vector<float> distances;
  bool handles = true;
};

TEST_F(NoticeTest, TheWheelRequestReachesTheEditor) {
  // Only this index and value pair, with an editor set, reaches onWheel. The call returns 1 only
  // when the editor reports the wheel as handled. The recorded distances show that the mismatched
  // value or index never call the editor, and neither does the call made before any editor exists.
  const VstInt32 index = VstFourCC("stCA");
  const VstIntPtr value = VstFourCC("Whee");
  EXPECT_EQ(synth_->vendorSpecific(index, value, nullptr, 1.5f), 0);  // no editor yet
  auto* editor = new WheelEditor();
  synth_->setEditor(editor);
  EXPECT_EQ(synth_->vendorSpecific(index, value, nullptr, 1.5f), 1);
  EXPECT_EQ(synth_->vendorSpecific(index, VstFourCC("Whex"), nullptr, 2.0f), 0);
  EXPECT_EQ(synth_->vendorSpecific(0, value, nullptr, 2.0f), 0);
  editor->handles = false;
  EXPECT_EQ(synth_->vendorSpecific(index, value, nullptr, -1.0f), 0);
  EXPECT_EQ(editor->distances, (std::vector<float>{1.5f, -1.0f}));
}

}  // namespace
}  // namespace map_test
