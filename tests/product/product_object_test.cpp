// The surround product object in process: its output probe falls back to
// stereo when the host connects fewer than six outputs, its pins under hosts
// that place them by arrangement, and the version text it stores.
#include <gtest/gtest.h>

#include <vector>

#include "product/Dravo.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace {

using DravoObjectTest = ProductFixture;

void RunOneBlock(Dravo_c& dravo) {
  std::vector<std::vector<float>> buffers(6, std::vector<float>(64));
  std::vector<float*> outputs;
  for (auto& b : buffers) outputs.push_back(b.data());
  dravo.processReplacing(nullptr, outputs.data(), 64);
}

TEST_F(DravoObjectTest, FewerThanSixConnectedOutputsFallBackToStereo) {
  const std::pair<int, int32_t> cases[] = {{6, 6}, {5, 2}, {2, 2}, {0, 2}};
  for (const auto& [connected, active] : cases) {
    host_.connectedOutputs = connected;
    Dravo_c dravo(&HostCallback);
    EXPECT_EQ(dravo.GetActiveOutputs(), 6);
    EXPECT_FALSE(dravo.IsStereoOutput());
    RunOneBlock(dravo);
    EXPECT_TRUE(dravo.OutputsProbed());
    EXPECT_EQ(dravo.GetActiveOutputs(), active) << connected;
    EXPECT_EQ(dravo.IsStereoOutput(), active == 2) << connected;
    // The host still sees the six outputs it was promised.
    EXPECT_EQ(dravo.getAeffect()->numOutputs, 6);
  }
}

TEST_F(DravoObjectTest, HostsThatPlaceByArrangementGetTheProductNameAndTheSpeakerFlag) {
  host_.product = "Nuendo 4";
  Dravo_c dravo(&HostCallback);
  VstPinProperties pin{};
  ASSERT_TRUE(dravo.getOutputProperties(2, &pin));
  EXPECT_STREQ(pin.label, "Velmot3");
  EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinUseSpeaker);
  EXPECT_EQ(pin.arrangementType, kSpeakerArr51);
  EXPECT_FALSE(dravo.getOutputProperties(6, &pin));
}

TEST_F(DravoObjectTest, OpenStoresTheVersionTextOfTheBuild) {
  Dravo_c dravo(&HostCallback);
  dravo.open();
  ASSERT_TRUE(dravo.IsOpened());
  char text[320] = {};
  dravo.GetSysGlo().GetText(0, SysGlo_c::kVersionText, text, sizeof text);
  EXPECT_STREQ(text, "3.6.1b - 5.1 Surround");
  EXPECT_EQ(dravo.ConstructionCount(), 0);
  EXPECT_FALSE(dravo.IsActive());  // open ends suspended
}

TEST_F(DravoObjectTest, ResumeClearsTheInstrumentsNotesOnCounter) {
  Dravo_c dravo(&HostCallback);
  dravo.open();
  dravo.GetSynGloIns().SetInt(0, SynGloIns_c::kNotesOn, 5);
  ASSERT_EQ(dravo.GetSynGloIns().GetInt(0, SynGloIns_c::kNotesOn), 5);
  dravo.resume();
  EXPECT_EQ(dravo.GetSynGloIns().GetInt(0, SynGloIns_c::kNotesOn), 0);
  // No instrument yet: blocks stay on the prefill.
  EXPECT_FALSE(dravo.CanProcess());
}

}  // namespace
}  // namespace product_test
