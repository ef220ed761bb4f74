// The readouts on their own over the test product's map: what they ask of
// their owner (the host's name of the touched index) and tell the editor
// (the redraw of their control, a full refresh per instrument of a range)
// and in which order, and the touches that must leave every text and hook
// alone.
#include "shell/ParameterReadouts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/EditorNotices.h"
#include "shell/SynthParts.h"
#include "tests/shell/mapsynth_support.h"

namespace map_test {
namespace {

// The owner and the editor write one log, so a case states the order.
class RecordingHooks : public ParameterReadoutsHooks_i, public RecordingEditor {
 public:
  void getParameterName(int32_t hostIndex, char* name) override {
    log.push_back("name " + std::to_string(hostIndex));
    std::snprintf(name, ParameterReadouts::kNameBytes, "Touched%d", hostIndex);
  }
  void ParameterChanged(int32_t mapIndex, bool) override { log.push_back("shown " + std::to_string(mapIndex)); }
  void RequestFullRefresh() override { log.push_back("refresh"); }
  std::vector<std::string> log;
};

class ParameterReadoutsTest : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    synth_ = MakeMap();
    notices_ = std::make_unique<EditorNotices>(synth_->Parts().GetParameterMap());
    notices_->SetLink(&hooks_);
    readouts_ = std::make_unique<ParameterReadouts>(synth_->Parts().GetParameterMap(), synth_->Parts().GetSynGloIns(),
                                                    kStride, *notices_, &hooks_, hooks_);
    synth_->Values().SetInt(0, ValuePart::kCutoffNumber, 20);
    synth_->Values().SetInt(1, ValuePart::kCutoffNumber, 70);
  }
  std::string Text(int32_t instrument) { return synth_->GlobalDisplay(instrument); }
  RecordingHooks hooks_;
  std::unique_ptr<MapSynth> synth_;
  std::unique_ptr<EditorNotices> notices_;
  std::unique_ptr<ParameterReadouts> readouts_;
};

TEST_F(ParameterReadoutsTest, ATextReadoutNamesTheTouchedIndexThenRedrawsItsControl) {
  readouts_->AddParameterReadout(kName, 0, kInstruments, 0, 3);
  readouts_->ParameterTouched(kCutoff);
  EXPECT_EQ(hooks_.log, (std::vector<std::string>{"name 0", "shown 10"}));
  EXPECT_EQ(Text(0), "Touched0 20 Hz");
  EXPECT_EQ(Text(1), "");
}

TEST_F(ParameterReadoutsTest, ARangeReadoutRefreshesAfterEachInstrumentsText) {
  readouts_->AddParameterReadout(kEditorOnly, 0, kInstruments, 1, 3);
  readouts_->ParameterTouched(kCutoff);
  EXPECT_EQ(hooks_.log, (std::vector<std::string>{"name 0", "refresh", "refresh", "shown 32"}));
  EXPECT_EQ(Text(0), "Touched0 20 Hz");
  EXPECT_EQ(Text(1), "Touched0 70 Hz");
}

TEST_F(ParameterReadoutsTest, TouchesThatChangeNothing) {
  readouts_->ParameterTouched(kCutoff);  // no readout yet
  readouts_->AddParameterReadout(kName, 1, 2, 0, 3);
  readouts_->AddParameterReadout(kEditorOnly, 1, 2, 1, 2);
  readouts_->AddParameterReadout(kName, 0, 2, 0, 3);  // a third is not kept
  EXPECT_EQ(readouts_->Count(), ParameterReadouts::kMax);
  readouts_->ParameterTouched(kIns0Gain);  // instrument 0: outside both ranges
  readouts_->ParameterTouched(-1);
  readouts_->ParameterTouched(kUnmapped);
  readouts_->UpdateParameterReadout(0, kName);  // its own control
  readouts_->UpdateParameterReadout(ParameterReadouts::kMax, kCutoff);
  // A readout writes only in its own mode.
  readouts_->WriteReadoutText(1, kIns1Gain, kEditorOnly);
  readouts_->WriteReadoutRange(0, kIns1Gain, kName);
  EXPECT_TRUE(hooks_.log.empty());
  EXPECT_EQ(Text(0), "");
  EXPECT_EQ(Text(1), "");
}

}  // namespace
}  // namespace map_test
