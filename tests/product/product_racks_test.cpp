// The instrument's effect section in the opened product: its children, its
// block listener, what it does while its slots are still empty, and the
// voices' filter-path 5.1 panners, which it runs once per piece on the sum
// of every voice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "product/DravoGraphTables.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace {

constexpr int32_t kFrames = 256;

class RackTest : public ProductFixture {
 protected:
  void SetUp() override {
    ProductFixture::SetUp();
    dravo = std::make_unique<Dravo_c>(&HostCallback);
    dravo->setSampleRate(44100.0f);
    dravo->setBlockSize(kFrames);
    dravo->open();
    ASSERT_TRUE(dravo->IsOpened());
    for (auto& channel : outputs) channel.assign(kFrames, 0.0f);
    float* pointers[6];
    for (int32_t c = 0; c < 6; ++c) pointers[c] = outputs[c].data();
    Out().SetChannelPointers(pointers);
  }
  void TearDown() override {
    dravo.reset();
    ProductFixture::TearDown();
  }
  InBuffer2_c& Bus(int32_t b) { return dravo->GetBus(b); }
  InBuffer2_c& Out() { return Bus(dravo_graph::kOutBuf); }
  // What the instrument's piece renderer does before the first voice: the
  // buses every voice adds into start from their template.
  void BeginPiece() {
    for (int32_t b : {dravo_graph::kEffBuf0, dravo_graph::kEffBuf1, dravo_graph::kEffBufX}) Bus(b).BeginBlock(kFrames);
  }
  DravoInst_c& Inst() { return dravo->GetInstrumentPart(); }
  void SetGlobal(int32_t index, int32_t value) { dravo->GetGlobals().SetInt(0, index, value); }

  // A piece of the effect section with the given signal summed into
  // "EffBuf0" (one entry per voice that played); the output it produced.
  std::vector<float> RenderPathOne(const std::vector<std::vector<float>>& voices) {
    BeginPiece();
    for (const auto& voice : voices) {
      float* left = nullptr;
      float* right = nullptr;
      EXPECT_TRUE(Bus(dravo_graph::kEffBuf0).BeginStereoWrite(&left, &right));
      for (int32_t i = 0; i < kFrames; ++i) {
        left[i] += voice[static_cast<size_t>(i)];
        right[i] += voice[static_cast<size_t>(i)];
      }
      Bus(dravo_graph::kEffBuf0).EndStereoWrite();
    }
    for (auto& channel : outputs) channel.assign(kFrames, 0.0f);
    Out().BeginBlock(kFrames);
    Inst().SetVoiceStarted(true);
    Inst().RenderEffects(kFrames);
    std::vector<float> mix(kFrames, 0.0f);
    for (const auto& channel : outputs)
      for (int32_t i = 0; i < kFrames; ++i) mix[static_cast<size_t>(i)] += channel[static_cast<size_t>(i)];
    return mix;
  }

  std::unique_ptr<Dravo_c> dravo;
  std::vector<float> outputs[6];
};

std::vector<float> Sine(float amplitude, float cycles) {
  std::vector<float> s(kFrames);
  for (int32_t i = 0; i < kFrames; ++i)
    s[static_cast<size_t>(i)] = amplitude * std::sin(6.2831853f * cycles * static_cast<float>(i) / kFrames);
  return s;
}

float Peak(const std::vector<float>& s) {
  float p = 0.0f;
  for (float v : s) p = std::max(p, std::fabs(v));
  return p;
}

// Two voices' filter path 1 summed in "EffBuf0" is placed in the output
// exactly once: the output of both together is the sum of each alone (a
// voice-by-voice panner would have added the first voice twice).
TEST_F(RackTest, PathPannerHearsEveryVoiceOnce) {
  SetGlobal(dravo_glo::kPathPan51[0], 1);
  const auto a = Sine(0.5f, 3.0f);
  const auto b = Sine(0.25f, 7.0f);
  const auto outA = RenderPathOne({a});
  const auto outB = RenderPathOne({b});
  const auto outAB = RenderPathOne({a, b});
  ASSERT_GT(Peak(outA), 0.05f);
  ASSERT_GT(Peak(outB), 0.02f);
  for (int32_t i = 0; i < kFrames; ++i) {
    const auto k = static_cast<size_t>(i);
    EXPECT_NEAR(outAB[k], outA[k] + outB[k], 1e-5f) << i;
  }
}

// The path panner follows its switch and its path's switch, and sounds only
// while a voice plays into the piece.
TEST_F(RackTest, PathPannerRunsOnlyWhenSwitchedAndFed) {
  const auto a = Sine(0.5f, 3.0f);
  SetGlobal(dravo_glo::kPathPan51[0], 0);
  EXPECT_LT(Peak(RenderPathOne({a})), 1e-6f) << "switched off";
  SetGlobal(dravo_glo::kPathPan51[0], 1);
  SetGlobal(dravo_glo::kPathOn[0], 0);
  EXPECT_LT(Peak(RenderPathOne({a})), 1e-6f) << "path 1 off runs its amplifier alone";
  SetGlobal(dravo_glo::kPathOn[0], 1);
  EXPECT_GT(Peak(RenderPathOne({a})), 0.05f);
  // No voice started and none sounding: the piece carries nothing.
  Bus(dravo_graph::kEffBuf0).BeginBlock(kFrames);
  for (auto& channel : outputs) channel.assign(kFrames, 0.5f);
  Out().BeginBlock(kFrames);
  Inst().SetVoiceStarted(false);
  Inst().RenderEffects(kFrames);
  for (const auto& channel : outputs) EXPECT_EQ(channel, std::vector<float>(kFrames, 0.5f));
}

// Until the parameter reactions assign the slots, the section renders
// nothing and leaves the instrument's flags alone.
TEST_F(RackTest, EmptySlotsLeaveBusesAndFlagsAlone) {
  for (int32_t s = 0; s < DravoInst_c::kSlots; ++s) ASSERT_EQ(Inst().GetSlotModule(s), nullptr);
  InBuffer2_c& effectX = Bus(dravo_graph::kEffBufX);
  effectX.BeginBlock(kFrames);
  const std::vector<float> before(effectX.GetSlot(0), effectX.GetSlot(0) + kFrames);
  for (bool rendering : {false, true}) {
    SCOPED_TRACE(rendering);
    Inst().SetInstrumentActive(rendering);
    Inst().SetVoiceStarted(false);
    Inst().RenderEffects(kFrames);
    EXPECT_EQ(Inst().IsInstrumentActive(), rendering);
    EXPECT_FALSE(Inst().GetVoiceStarted());
    EXPECT_EQ(std::vector<float>(effectX.GetSlot(0), effectX.GetSlot(0) + kFrames), before);
  }
}

// A delay in slot 0 goes on sounding after the voices stop (its echoes
// reach the output through the FX5 panner); switched off, the slot only
// passes its bus through while there is input, and the output falls silent
// with it.
TEST_F(RackTest, ADelayInSlotZeroRingsOnAfterItsInputStops) {
  constexpr int32_t kTailPieces = 100;  // about 0.58 s at 44.1 kHz
  // Rack X's four slots take four distinct types.
  const int32_t types[DravoInst_c::kSlots] = {dravo_glo::kDelay,    dravo_glo::kDelay,  dravo_glo::kStereoDelay,
                                              dravo_glo::kPingPong, dravo_glo::kChorus, dravo_glo::kFlanger};
  for (int32_t s = 0; s < DravoInst_c::kSlots; ++s) {
    SetGlobal(dravo_glo::kSlotType[s], types[s]);
    SetGlobal(dravo_glo::kSlotOn[s], 0);
  }
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "slot 0 on" : "slot 0 off");
    SetGlobal(dravo_glo::kSlotOn[0], on ? 1 : 0);
    Inst().AssignSlots();
    ASSERT_EQ(Inst().GetSlotModule(0), Inst().GetRack(0).Module(dravo_glo::kDelay));
    EXPECT_GT(Peak(RenderPathOne({Sine(0.5f, 8.0f)})), 0.1f) << "the dry signal is heard";
    float tail = 0.0f;
    for (int32_t piece = 0; piece < kTailPieces; ++piece) {
      BeginPiece();
      for (auto& channel : outputs) channel.assign(kFrames, 0.0f);
      Out().BeginBlock(kFrames);
      Inst().SetVoiceStarted(false);
      Inst().RenderEffects(kFrames);
      for (const auto& channel : outputs) tail = std::max(tail, Peak(channel));
    }
    if (on) {
      EXPECT_GT(tail, 0.01f) << "echoes after the input";
    } else {
      EXPECT_LT(tail, 1e-6f) << "nothing after the input";
    }
  }
}

TEST_F(RackTest, ChildrenListenerAndStart) {
  DravoInst_c& inst = Inst();
  EXPECT_EQ(inst.GetChildCount(), DravoInst_c::kChildren);
  const float gains[3] = {2.2f, 2.5f, 2.8f};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(inst.GetChild(33 + i), &inst.GetEffectPanner(i));
    EXPECT_FLOAT_EQ(inst.GetEffectPanner(i).GetInputGain(), gains[i]);
    // Started at open: the instrument's set, the output bus.
    EXPECT_EQ(inst.GetEffectPanner(i).GetCurrentSet(), 0);
    EXPECT_EQ(inst.GetEffectPanner(i).GetOutputBus(), &Out());
    EXPECT_EQ(inst.GetEffectPanner(i).GetInputBus(), &Bus(dravo_graph::kEffBufX));
  }
  // Every other child is the module of its type in its rack (triples of one type).
  const int32_t types[13] = {0, 3, 4, 5, 6, 1, 7, 8, 9, 10, 11, -1, 2};
  for (int32_t t = 0; t < 13; ++t) {
    if (types[t] < 0) continue;
    for (int32_t rack = 0; rack < 3; ++rack) {
      EXPECT_EQ(inst.GetChild(3 * t + rack), inst.GetRack(rack).Module(types[t])) << t << " " << rack;
    }
  }
  EXPECT_EQ(inst.GetBlockListenerB(0), &Out());
  EXPECT_EQ(inst.GetBlockListenerB(1), nullptr);
  EXPECT_EQ(inst.GetBlockListenerA(0), nullptr);
  EXPECT_EQ(inst.GetIndex(), 0);
  EXPECT_EQ(inst.GetPolyphony(), 32);
  EXPECT_EQ(inst.GetGlobalParameters(), dravo->GetGlobals().GetSetParameters(0));
  EXPECT_EQ(dravo->GetInstrument(0), &inst);
  // The arpeggiator and chord memory are rows of the graph, bound to the
  // instrument's set.
  EXPECT_EQ(inst.GetStepSeq().GetCurrentSet(), 0);
  EXPECT_EQ(inst.GetChordMem().GetCurrentSet(), 0);
  EXPECT_EQ(inst.GetStepSeq().GetParaSet(), dravo->GraphModule(160)->GetParaSet());
}

// Without the global set the instrument is still set up but starts nothing
// and renders nothing.
TEST(RackWithoutGlobals, StaysSilent) {
  auto inst = std::make_unique<DravoInst_c>();
  DravoGlo_c undefined;  // never bound: no parameter set
  inst->StartEffects(nullptr, 0, &undefined);
  EXPECT_EQ(inst->GetGlobalParameters(), nullptr);
  inst->SetInstrumentActive(true);
  inst->RenderEffects(kFrames);
  inst->AssignSlots();
  EXPECT_TRUE(inst->IsInstrumentActive());
  for (int32_t s = 0; s < DravoInst_c::kSlots; ++s) EXPECT_EQ(inst->GetSlotModule(s), nullptr);
  inst->SetSlotMix(0.5f, 0);
  inst->SetEffectMix(dravo_glo::kSlotType[2], 0.5f);
}

}  // namespace
}  // namespace product_test
