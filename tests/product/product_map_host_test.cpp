// The parameter map as a host reaches it through both built libraries: the
// 602 names exactly as hosts store automation by them, the indices beyond,
// indices that share one value, the read-only ones, the layers' fine tunes
// that follow each other, and state chunks that keep every value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/product/map_expectation_support.h"
#include "tests/product/product_support.h"
#include "tools/vsthost/PluginInstance.h"

namespace product_test {
namespace {

class ProductMapHostTest : public ProductFixture, public ::testing::WithParamInterface<bool> {
 protected:
  std::unique_ptr<vsthost::PluginInstance> Open() {
    std::string error;
    auto p = vsthost::PluginInstance::Load(GetParam() ? SURROUND_PATH : STEREO_PATH, error);
    EXPECT_TRUE(p) << error;
    if (p) p->Open();
    return p;
  }
  static std::string Display(vsthost::PluginInstance& p, VstInt32 index) { return p.Text(effGetParamDisplay, index); }
};

TEST_P(ProductMapHostTest, NamesEveryHostParameterAsListed) {
  auto p = Open();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->NumParams(), 602);
  const std::vector<map_expect::Want>& want = map_expect::ExpectedMap();
  for (VstInt32 i = 0; i < 602; ++i) {
    bool overrun = true;
    EXPECT_EQ(p->Text(effGetParamName, i, &overrun), want[static_cast<size_t>(i)].name) << i;
    EXPECT_FALSE(overrun) << i;
  }
  // Trailing blanks reach the host.
  EXPECT_EQ(p->Text(effGetParamName, 363), "PingPong Time Cen 1 ");
}

// Several indices name one value: a change through any of them shows
// through all.
TEST_P(ProductMapHostTest, IndicesOfOneParameterReadAndChangeOneValue) {
  auto p = Open();
  ASSERT_TRUE(p);
  const std::vector<std::vector<VstInt32>> groups = {
      {114, 488, 593, 597}, {4, 586}, {213, 579}, {492, 498}, {0, 504}, {8, 585}, {112, 508}, {219, 517}};
  for (const auto& group : groups) {
    for (VstInt32 changed : group) {
      for (float value : {1.0f, 0.0f}) {
        p->SetParameter(changed, value);
        const float read = p->GetParameter(changed);
        EXPECT_FLOAT_EQ(read, value) << changed;
        for (VstInt32 other : group) {
          EXPECT_FLOAT_EQ(p->GetParameter(other), read) << changed << " seen through " << other;
          EXPECT_EQ(Display(*p, other), Display(*p, changed)) << changed << " seen through " << other;
        }
      }
    }
  }
}

TEST_P(ProductMapHostTest, ReadOnlyIndicesShowTheirTwinsAndIgnoreChanges) {
  auto p = Open();
  ASSERT_TRUE(p);
  for (VstInt32 k = 0; k < 7; ++k) {
    const VstInt32 twin = 510 + k;
    const VstInt32 readOnly = 572 + k;
    for (float value : {1.0f, 0.0f}) {
      p->SetParameter(twin, value);
      ASSERT_FLOAT_EQ(p->GetParameter(twin), value) << twin;
      p->SetParameter(readOnly, 1.0f - value);
      EXPECT_FLOAT_EQ(p->GetParameter(readOnly), value) << readOnly;
      EXPECT_FLOAT_EQ(p->GetParameter(twin), value) << twin;
    }
  }
  // The notice index is never changed by the host.
  const float notice = p->GetParameter(601);
  for (float value : {1.0f, 0.5f, 0.0f}) {
    p->SetParameter(601, value);
    EXPECT_FLOAT_EQ(p->GetParameter(601), notice);
  }
}

// A layer's fine tune is one setting under four or five names: a change of
// any of them shows the same cents through all, whatever their ranges.
TEST_P(ProductMapHostTest, ALayersFineTunesFollowEachOther) {
  auto p = Open();
  ASSERT_TRUE(p);
  const std::vector<std::vector<VstInt32>> layers = {
      {484, 28, 64, 88}, {485, 29, 65, 89}, {486, 30, 66, 90}, {487, 31, 67, 91}};
  const float values[] = {0.75f, 0.2f, 0.5f, 0.37f};
  for (const auto& members : layers) {
    for (VstInt32 changed : members) {
      for (float value : values) {
        p->SetParameter(changed, value);
        const std::string shown = Display(*p, changed);
        for (VstInt32 other : members) EXPECT_EQ(Display(*p, other), shown) << changed << " to " << other;
      }
    }
  }
  // Other layers stay where they were.
  p->SetParameter(28, 0.5f);
  p->SetParameter(29, 0.9f);
  EXPECT_EQ(Display(*p, 28), Display(*p, 484));
  EXPECT_NE(Display(*p, 28), Display(*p, 29));
}

// Ten saves and loads through the host's chunks keep every host value.
TEST_P(ProductMapHostTest, TenChunkRoundTripsChangeNoValue) {
  auto p = Open();
  ASSERT_TRUE(p);
  const std::pair<VstInt32, float> settings[] = {{484, 0.75f}, {29, 0.2f}, {66, 0.9f},  {91, 0.37f},
                                                 {114, 0.3f},  {4, 0.6f},  {225, 0.4f}, {480, 0.8f}};
  for (const auto& [index, value] : settings) p->SetParameter(index, value);
  std::vector<float> before;
  std::vector<std::string> shown;
  for (VstInt32 i = 0; i < 602; ++i) {
    before.push_back(p->GetParameter(i));
    shown.push_back(Display(*p, i));
  }
  for (int cycle = 1; cycle <= 10; ++cycle) {
    const std::string chunk = p->GetChunk(false);
    ASSERT_FALSE(chunk.empty());
    ASSERT_GT(p->SetChunk(false, chunk), 0) << cycle;
    for (VstInt32 i = 0; i < 602; ++i) {
      ASSERT_EQ(p->GetParameter(i), before[static_cast<size_t>(i)]) << "index " << i << ", cycle " << cycle;
      ASSERT_EQ(Display(*p, i), shown[static_cast<size_t>(i)]) << "index " << i << ", cycle " << cycle;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, ProductMapHostTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? std::string("Surround") : std::string("Stereo");
});

}  // namespace
}  // namespace product_test
