// Host automation that arrives on the audio thread, between blocks, in the
// product: an effect type set or a slot switched on there whose effect has
// no lines yet needs them allocated on the idle side; until the host's next
// idle call the slot keeps its old effect, running, or stays off.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "tests/product/product_support.h"
#include "variators/DelayPingPong.h"

namespace product_test {
namespace {

constexpr int32_t kFrames = 256;

class AudioThreadAutomationTest : public OpenedProductFixture {
 protected:
  void SetUp() override {
    OpenedProductFixture::SetUp();
    if (HasFatalFailure()) return;
    dravo->resume();
    buffers_.assign(static_cast<size_t>(dravo->getAeffect()->numOutputs), std::vector<float>(kFrames));
    for (auto& b : buffers_) pointers_.push_back(b.data());
    // A fresh idle pass: no block starts the idle timer of its own.
    dravo->fxIdle();
  }
  // One block on this test's thread, which thereby plays the instance.
  void Block() { dravo->processReplacing(nullptr, pointers_.data(), kFrames); }
  // The host parameter that sets the global part's parameter number.
  VstInt32 HostIndexOf(int32_t number) { return GlobalHostIndex(*dravo, number); }
  DravoInst_c& Inst() { return dravo->GetInstrumentPart(); }
  void IdlePass() {
    std::thread main([this] { dravo->fxIdle(); });
    main.join();
  }

  // Switches the slot on as host automation in the block, then lets the
  // idle side take it over.
  void SwitchOn(int32_t slot) {
    const VstInt32 index = HostIndexOf(dravo_glo::kSlotOn[slot]);
    ASSERT_GE(index, 0);
    dravo->setParameter(index, 1.0f);
    IdlePass();
  }

  std::vector<std::vector<float>> buffers_;
  std::vector<float*> pointers_;
};

TEST_F(AudioThreadAutomationTest, AnEffectTypeIsSwappedInOnTheIdleSideWhileTheOldOneSoundsOn) {
  struct Case {
    int32_t slot;
    int32_t type;
  };
  // Slot 0 to the reverb; slot X0 to the type slot X1 holds (rack X keeps
  // its four types distinct, which is the idle side's work too).
  const Case cases[] = {{0, dravo_glo::kReverb}, {2, dravo->GetGlobals().GetInt(0, dravo_glo::kSlotType[3])}};
  Block();
  // Slot X0 is off in the starting program: on, it has an effect to swap.
  SwitchOn(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const VstInt32 index = HostIndexOf(dravo_glo::kSlotType[c.slot]);
    ASSERT_GE(index, 0);
    VariatorInst_c* old = Inst().GetSlotModule(c.slot);
    VariatorInst_c* chosen = Inst().GetRack(c.slot < 2 ? c.slot : 2).Module(c.type);
    ASSERT_NE(old, chosen);
    dravo->setParameter(index, static_cast<float>(c.type) / (dravo_glo::kEffectTypes - 1));
    EXPECT_EQ(dravo->GetGlobals().GetInt(0, dravo_glo::kSlotType[c.slot]), c.type) << "the value is set at once";
    Block();
    EXPECT_EQ(Inst().GetSlotModule(c.slot), old);
    EXPECT_TRUE(old->IsActive());

    IdlePass();
    EXPECT_EQ(Inst().GetSlotModule(c.slot), chosen);
    EXPECT_TRUE(chosen->IsActive());
    std::vector<VariatorInst_c*> inSlots;
    std::vector<VariatorInst_c*> inUse;
    for (int32_t s = 0; s < DravoInst_c::kSlots; ++s) {
      inSlots.push_back(Inst().GetSlotModule(s));
      if (dravo->GetGlobals().GetInt(0, dravo_glo::kSlotOn[s]) != 0) inUse.push_back(Inst().GetSlotModule(s));
    }
    EXPECT_EQ(old->IsActive(), std::find(inUse.begin(), inUse.end(), old) != inUse.end())
        << "an effect left by every slot that is on is switched off";
    for (size_t s = 2; s < inSlots.size(); ++s) {
      for (size_t t = s + 1; t < inSlots.size(); ++t) EXPECT_NE(inSlots[s], inSlots[t]) << s << " " << t;
    }
  }
}

// A rack-X slot switched on in the block: its effect holds no lines before,
// and it stays off (its module inactive, the signal passing by) until the
// idle side has activated the module; switched off, the module keeps its
// lines (its type stays), so switched on again it needs no idle pass.
TEST_F(AudioThreadAutomationTest, ASlotSwitchedOnInTheBlockStartsOnTheIdleSide) {
  const int32_t slot = 3;
  ASSERT_EQ(dravo->GetGlobals().GetInt(0, dravo_glo::kSlotOn[slot]), 0) << "off in the starting program";
  auto* module = dynamic_cast<DelayPingPong_c*>(Inst().GetSlotModule(slot));
  ASSERT_NE(module, nullptr) << "the starting program's X1 is the ping-pong delay";
  Block();
  EXPECT_FALSE(module->IsActive());
  EXPECT_EQ(module->GetLineFrames(), 0) << "an effect switched off holds no lines";
  const VstInt32 index = HostIndexOf(dravo_glo::kSlotOn[slot]);
  ASSERT_GE(index, 0);
  dravo->setParameter(index, 1.0f);
  EXPECT_EQ(dravo->GetGlobals().GetInt(0, dravo_glo::kSlotOn[slot]), 1) << "the value is set at once";
  Block();
  EXPECT_FALSE(module->IsActive()) << "nothing allocated in the block";
  IdlePass();
  EXPECT_EQ(Inst().GetSlotModule(slot), module);
  EXPECT_TRUE(module->IsActive());
  EXPECT_GT(module->GetLineFrames(), 0);
  Block();
  const int32_t frames = module->GetLineFrames();
  dravo->setParameter(index, 0.0f);
  Block();
  IdlePass();
  EXPECT_TRUE(module->IsActive()) << "a slot switched off keeps its effect's lines";
  EXPECT_EQ(module->GetLineFrames(), frames);
  dravo->setParameter(index, 1.0f);
  Block();
  EXPECT_TRUE(module->IsActive());
  EXPECT_EQ(module->GetLineFrames(), frames);
}

}  // namespace
}  // namespace product_test
