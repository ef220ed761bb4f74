// The product's factory controller bindings in the shell's controller table:
// entered at resume without piling up, and what "Rest.Fact" brings back.
#include <gtest/gtest.h>

#include "platform/os/MessageSink.h"
#include "product/Dravo.h"
#include "shell/ECS2.h"
#include "shell/SynthParts.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace {

// Answers every question yes and every error box with 1; installed around the mode writes below,
// so any question they ask is answered without a display.
class YesSink : public platform::MessageSink {
 public:
  int ErrorBox(const char*, const char*) override { return 1; }
  bool AskYesNo(const char*, const char*) override { return true; }
};

using ProductControllersTest = ProductFixture;

void ExpectFactoryTable(ECS2_c& table) {
  // The factory bindings fill 28 slots; five probes, from the first slot to the last, check each
  // on channel 0 and instrument 0 with its key and map index.
  ASSERT_EQ(table.UsedSlots(), 28);
  const struct {
    int32_t slot, key, mapIndex;
  } probes[] = {{0, 20, 4}, {4, 74, 124}, {10, 80, 114}, {20, 90, 134}, {27, 103, 127}};
  for (const auto& p : probes) {
    ControllerAssignments_i::Binding b;
    ASSERT_TRUE(table.GetAssignmentInfo(p.slot, &b)) << p.slot;
    EXPECT_EQ(b.channel, 0);
    EXPECT_EQ(b.instrument, 0);
    EXPECT_EQ(b.key, p.key) << p.slot;
    EXPECT_EQ(b.mapIndex, p.mapIndex) << p.slot;
  }
}

TEST_F(ProductControllersTest, FactoryBindingsComeAtResumeOnceAndBackOnRestore) {
  Dravo_c dravo(&HostCallback);
  dravo.open();
  dravo.resume();
  ExpectFactoryTable(dravo.Parts().GetControllerTable());
  // A second resume must leave the count at 28, so the bindings are not entered twice.
  dravo.suspend();
  dravo.resume();
  ExpectFactoryTable(dravo.Parts().GetControllerTable());

  YesSink yes;
  // The previous sink is kept so it can be put back once the two mode writes are done.
  platform::MessageSink* previous = platform::SetMessageSink(&yes);
  // Clear-all must leave no slot used; restore-factory must then bring back the same 28 bindings
  // checked after resume.
  dravo.Parts().GetControllerTable().SetInt(0, ECS2_c::kMode, ECS2_c::kModeClearAll);
  EXPECT_EQ(dravo.Parts().GetControllerTable().UsedSlots(), 0);
  dravo.Parts().GetControllerTable().SetInt(0, ECS2_c::kMode, ECS2_c::kModeRestoreFactory);
  platform::SetMessageSink(previous);
  ExpectFactoryTable(dravo.Parts().GetControllerTable());
}

}  // namespace
}  // namespace product_test
