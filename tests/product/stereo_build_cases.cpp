// The stereo build's product object in process (this executable is compiled
// as the stereo build): its version text, its two outputs from the start, a
// probe that keeps them, 5.1 panners that write stereo, open and close cycles.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "product/Dravo.h"
#include "shell/AudioPorts.h"
#include "shell/LifeCycleState.h"
#include "shell/SynthParts.h"
#include "shell/SysGlo.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace {

using StereoObjectTest = ProductFixture;

TEST_F(StereoObjectTest, OpenStoresTheStereoVersionText) {
  auto dravo = std::make_unique<Dravo_c>(&HostCallback);
  dravo->open();
  ASSERT_TRUE(dravo->Parts().Life().IsOpened());
  char text[320] = {};
  dravo->Parts().GetSysGlo().GetText(0, SysGlo_c::kVersionText, text, sizeof text);
  EXPECT_STREQ(text, "3.6.1b - Stereo");
}

TEST_F(StereoObjectTest, RendersStereoFromTheStartAndTheProbeKeepsTwoOutputs) {
  auto dravo = std::make_unique<Dravo_c>(&HostCallback);
  EXPECT_EQ(dravo->getAeffect()->numOutputs, 2);
  EXPECT_EQ(dravo->getAeffect()->uniqueID, VstFourCC("V2m3"));
  EXPECT_TRUE(dravo->IsStereoOutput());
  std::vector<std::vector<float>> buffers(2, std::vector<float>(64));
  std::vector<float*> outputs{buffers[0].data(), buffers[1].data()};
  dravo->processReplacing(nullptr, outputs.data(), 64);
  EXPECT_TRUE(dravo->Parts().Ports().OutputsProbed());
  EXPECT_EQ(dravo->Parts().Ports().Layout().Active(), 2);
  EXPECT_TRUE(dravo->IsStereoOutput());
  // Pins beyond the two answer without a label.
  VstPinProperties pin{};
  ASSERT_TRUE(dravo->getOutputProperties(2, &pin));
  EXPECT_STREQ(pin.label, "");
  EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
}

// Every 5.1 panner of the system writes a stereo pair from construction:
// the four of each voice and the instrument's three.
TEST_F(StereoObjectTest, EveryPannerWritesStereo) {
  auto dravo = std::make_unique<Dravo_c>(&HostCallback);
  for (int32_t v = 0; v < 32; ++v) {
    for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(dravo->GetVoicePart(v).GetPan51(i).IsStereoFoldDown()) << v << " " << i;
  }
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(dravo->GetInstrumentPart().GetEffectPanner(i).IsStereoFoldDown());
  EXPECT_FALSE(dravo->GetVoicePart(0).GetPan51(0).IsLfeLowPass());
  EXPECT_EQ(dravo->Parts().Life().ConstructionCount(), 0);
}

TEST_F(StereoObjectTest, OpenAndCloseCycles) {
  std::vector<std::vector<float>> buffers(2, std::vector<float>(64));
  std::vector<float*> outputs{buffers[0].data(), buffers[1].data()};
  for (int32_t cycle = 0; cycle < 100; ++cycle) {
    SCOPED_TRACE(cycle);
    auto dravo = std::make_unique<Dravo_c>(&HostCallback);
    dravo->setSampleRate(48000.0f);
    dravo->setBlockSize(64);
    dravo->open();
    ASSERT_TRUE(dravo->Parts().Life().IsOpened());
    dravo->resume();
    dravo->processReplacing(nullptr, outputs.data(), 64);
    dravo->close();
    EXPECT_FALSE(dravo->Parts().Life().IsOpened());
    dravo->open();
    ASSERT_TRUE(dravo->Parts().Life().IsOpened());
  }
}

}  // namespace
}  // namespace product_test
