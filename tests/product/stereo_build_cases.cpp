// The stereo build's product object in process (this executable is compiled
// as the stereo build): its version text, its two outputs from the start, and
// a probe that keeps them.
#include <gtest/gtest.h>

#include <vector>

#include "product/Dravo.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace {

using StereoObjectTest = ProductFixture;

TEST_F(StereoObjectTest, OpenStoresTheStereoVersionText) {
  Dravo_c dravo(&HostCallback);
  dravo.open();
  ASSERT_TRUE(dravo.IsOpened());
  char text[320] = {};
  dravo.GetSysGlo().GetText(0, SysGlo_c::kVersionText, text, sizeof text);
  EXPECT_STREQ(text, "3.6.1b - Stereo");
}

TEST_F(StereoObjectTest, RendersStereoFromTheStartAndTheProbeKeepsTwoOutputs) {
  Dravo_c dravo(&HostCallback);
  EXPECT_EQ(dravo.getAeffect()->numOutputs, 2);
  EXPECT_EQ(dravo.getAeffect()->uniqueID, VstFourCC("V2m3"));
  EXPECT_TRUE(dravo.IsStereoOutput());
  std::vector<std::vector<float>> buffers(2, std::vector<float>(64));
  std::vector<float*> outputs{buffers[0].data(), buffers[1].data()};
  dravo.processReplacing(nullptr, outputs.data(), 64);
  EXPECT_TRUE(dravo.OutputsProbed());
  EXPECT_EQ(dravo.GetActiveOutputs(), 2);
  EXPECT_TRUE(dravo.IsStereoOutput());
  // Pins beyond the two answer without a label.
  VstPinProperties pin{};
  ASSERT_TRUE(dravo.getOutputProperties(2, &pin));
  EXPECT_STREQ(pin.label, "");
  EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
}

}  // namespace
}  // namespace product_test
