// The instrument's effect section in the opened product: its children, its
// block listener, the voices'
// filter-path 5.1 panners, which it runs once per piece on the sum of every
// voice, and what each effect type does to a signal fed through its rack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "product/Dravo.h"
#include "product/DravoEffectTypes.h"
#include "product/DravoGloIndex.h"
#include "product/DravoGraphTables.h"
#include "product/DravoSwitches.h"
#include "shell/SynthParts.h"
#include "tests/product/product_support.h"
#include "variators/Delay2.h"
#include "variators/DelayPingPong.h"
#include "variators/DelayStereo.h"
#include "variators/Flanger2.h"

namespace product_test {
namespace product_racks_test {
namespace {

constexpr int32_t kFrames = 256;

class RackTest : public OpenedProductFixture {
 protected:
  void SetUp() override {
    OpenProduct(44100.0f, kFrames);
    if (HasFatalFailure()) return;
    for (auto& channel : outputs) channel.assign(kFrames, 0.0f);
    float* pointers[6];
    for (int32_t c = 0; c < 6; ++c) pointers[c] = outputs[c].data();
    Out().SetChannelPointers(pointers);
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
  // The effect chain reaches the output only through its three panners.
  for (int32_t p = 0; p < 3; ++p) SetGlobal(dravo_glo::kEffectPan51[p], 0);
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

// The section's switches as it keeps them between pieces: after every write
// to one of the thirteen parameters (through the set, through the parameter
// itself, a whole program) they equal the parameters read afresh, each
// switch at its own bit; a write elsewhere changes nothing.
TEST_F(RackTest, SwitchesFollowEveryWriteToTheirParameters) {
  struct Switch {
    int32_t index;
    int32_t bit;
  };
  std::vector<Switch> all;
  for (int32_t s = 0; s < DravoInst_c::kSlots; ++s) all.push_back({dravo_glo::kSlotOn[s], DravoSwitches::kSlotOn + s});
  for (int32_t p = 0; p < 3; ++p) all.push_back({dravo_glo::kEffectPan51[p], DravoSwitches::kEffectPan51 + p});
  for (int32_t p = 0; p < 2; ++p) {
    all.push_back({dravo_glo::kPathOn[p], DravoSwitches::kPathOn + p});
    all.push_back({dravo_glo::kPathPan51[p], DravoSwitches::kPathPan51 + p});
  }
  Parameter_c* g = Inst().GetGlobalParameters();
  ASSERT_NE(g, nullptr);
  DravoSwitches kept{dravo->Parts().Graph().ParameterEpoch()};
  uint32_t bits = kept.Read(g);
  for (const Switch& sw : all) EXPECT_EQ(DravoSwitches::Has(bits, sw.bit), g[sw.index].GetInt() != 0) << sw.index;
  for (const Switch& sw : all) {
    SCOPED_TRACE(sw.index);
    for (int32_t value : {1, 0, 1, 0}) {
      SetGlobal(sw.index, value);
      bits = kept.Read(g);
      EXPECT_EQ(DravoSwitches::Has(bits, sw.bit), value != 0) << "through the set";
      EXPECT_EQ(bits, DravoSwitches::ReadAll(g));
      g[sw.index].SetNormalised(value != 0 ? 0.0f : 1.0f);
      bits = kept.Read(g);
      EXPECT_EQ(DravoSwitches::Has(bits, sw.bit), value == 0) << "through the parameter";
      EXPECT_EQ(bits, DravoSwitches::ReadAll(g));
    }
  }
  // A program from the library writes them all.
  for (int32_t program : {1, 2, 0}) {
    dravo->setProgram(program);
    EXPECT_EQ(kept.Read(g), DravoSwitches::ReadAll(g)) << program;
  }
  // Another set is read afresh, whatever the epoch.
  DravoGlo_c other;
  ParaSet_c* cell = nullptr;
  other.SetupParameters(&cell, 1);
  Parameter_c* o = other.GetSetParameters(0);
  ASSERT_NE(o, nullptr);
  for (const Switch& sw : all) o[sw.index].SetInt(g[sw.index].GetInt() != 0 ? 0 : 1);
  const uint32_t before = kept.Read(g);
  EXPECT_EQ(kept.Read(o), DravoSwitches::ReadAll(o));
  EXPECT_EQ(kept.Read(o) ^ before, (1u << all.size()) - 1u) << "every switch the other way";
  EXPECT_EQ(kept.Read(g), before);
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

// Until the parameter reactions assign the slots, the section renders
// nothing and leaves the instrument's flags alone.
TEST(RackBeforeItsSlots, LeavesFlagsAlone) {
  auto inst = std::make_unique<DravoInst_c>();
  DravoGlo_c globals;
  ParaSet_c* cell = nullptr;
  globals.SetupParameters(&cell, 1);
  inst->StartEffects(InstrumentShell{}, nullptr, 0, &globals);
  ASSERT_NE(inst->GetGlobalParameters(), nullptr);
  for (int32_t s = 0; s < DravoInst_c::kSlots; ++s) ASSERT_EQ(inst->GetSlotModule(s), nullptr);
  for (bool rendering : {false, true}) {
    SCOPED_TRACE(rendering);
    inst->SetInstrumentActive(rendering);
    inst->SetVoiceStarted(false);
    inst->RenderEffects(kFrames);
    EXPECT_EQ(inst->IsInstrumentActive(), rendering);
    EXPECT_FALSE(inst->GetVoiceStarted());
  }
}

// Without the global set the instrument is still set up but starts nothing
// and renders nothing.
TEST(RackWithoutGlobals, StaysSilent) {
  auto inst = std::make_unique<DravoInst_c>();
  DravoGlo_c undefined;  // never bound: no parameter set
  inst->StartEffects(InstrumentShell{}, nullptr, 0, &undefined);
  EXPECT_EQ(inst->GetGlobalParameters(), nullptr);
  inst->SetInstrumentActive(true);
  inst->RenderEffects(kFrames);
  inst->AssignSlots();
  EXPECT_TRUE(inst->IsInstrumentActive());
  for (int32_t s = 0; s < DravoInst_c::kSlots; ++s) EXPECT_EQ(inst->GetSlotModule(s), nullptr);
  inst->SetSlotMix(0.5f, 0);
  inst->SetEffectMix(dravo_glo::kSlotType[2], 0.5f);
}

// ---- The slots follow their parameters ----

// Open gives the slots the effects of the settings in place: slots 0 and 1
// the delays of their racks, slots 2 to 5 four distinct rack-X types (all
// four selectors start at the delay), every module behind a slot the slot's
// mix position; and the default chain carries the voices to the output.
TEST_F(RackTest, OpenFillsTheSlotsFromTheSettings) {
  EXPECT_EQ(Inst().GetSlotModule(0), Inst().GetRack(0).Module(dravo_glo::kDelay));
  EXPECT_EQ(Inst().GetSlotModule(1), Inst().GetRack(1).Module(dravo_glo::kDelay));
  const int32_t rackXTypes[4] = {1, 2, 3, 0};
  for (int32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(dravo->GetGlobals().GetInt(0, dravo_glo::kSlotType[2 + x]), rackXTypes[x]) << x;
    EXPECT_EQ(Inst().GetSlotModule(2 + x), Inst().GetRack(2).Module(rackXTypes[x])) << x;
  }
  // The default mix 100 (position 0.4625) is 46 on a 0..100 wet parameter.
  for (int32_t rack : {0, 1}) {
    EXPECT_EQ(Inst().GetRack(rack).Module(dravo_glo::kDelay)->GetInt(0, dravo_fx::kWetParameter[dravo_glo::kDelay]),
              46);
    EXPECT_EQ(Inst().GetRack(rack).Module(dravo_glo::kChorus)->GetInt(0, dravo_fx::kWetParameter[dravo_glo::kChorus]),
              46);
  }
  EXPECT_EQ(Inst().GetRack(2).Module(1)->GetInt(0, dravo_fx::kWetParameter[1]), 46);
  EXPECT_GT(Peak(RenderPathOne({Sine(0.5f, 8.0f)})), 0.1f) << "the voices are heard";
}

// A type change moves the slot to the module of its new type; rack X keeps
// its four selectors distinct around the one just set. A module leaving
// every slot that is on is deactivated, one staying in any is left running.
TEST_F(RackTest, TypeChangesMoveTheSlots) {
  DravoGlo_c& g = dravo->GetGlobals();
  auto change = [&](int32_t index, int32_t value) {
    g.SetInt(0, index, value);
    dravo->OnParameterChanged(0, &g, index);
  };
  for (int32_t x = 0; x < 4; ++x) change(dravo_glo::kSlotOn[2 + x], 1);
  change(dravo_glo::kSlotType[0], dravo_glo::kReverb);
  EXPECT_EQ(Inst().GetSlotModule(0), Inst().GetRack(0).Module(dravo_glo::kReverb));
  EXPECT_FALSE(Inst().GetRack(0).Module(dravo_glo::kDelay)->IsActive());
  EXPECT_TRUE(Inst().GetRack(0).Module(dravo_glo::kReverb)->IsActive());
  EXPECT_EQ(Inst().GetSlotModule(1), Inst().GetRack(1).Module(dravo_glo::kDelay)) << "rack 1 untouched";

  const int32_t start[4] = {dravo_glo::kChorus, dravo_glo::kFilter, dravo_glo::kFlanger, dravo_glo::kStereoEnhancer};
  for (int32_t x = 0; x < 4; ++x) change(dravo_glo::kSlotType[2 + x], start[x]);
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Inst().GetSlotModule(2 + x), Inst().GetRack(2).Module(start[x]));
  EXPECT_FALSE(Inst().GetRack(2).Module(dravo_glo::kDelay)->IsActive());
  // X1 takes the chorus of X0: X0 moves to the smallest type the others
  // leave free (the delay), the chorus serves on in X1, the filter leaves.
  change(dravo_glo::kSlotType[3], dravo_glo::kChorus);
  const int32_t now[4] = {dravo_glo::kDelay, dravo_glo::kChorus, dravo_glo::kFlanger, dravo_glo::kStereoEnhancer};
  for (int32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(g.GetInt(0, dravo_glo::kSlotType[2 + x]), now[x]) << x;
    EXPECT_EQ(Inst().GetSlotModule(2 + x), Inst().GetRack(2).Module(now[x])) << x;
    EXPECT_TRUE(Inst().GetSlotModule(2 + x)->IsActive()) << x;
  }
  EXPECT_FALSE(Inst().GetRack(2).Module(dravo_glo::kFilter)->IsActive());
}

// The line frames a module of the three delay-line types holds; -1 for
// other types.
int32_t LineFrames(VariatorInst_c* module) {
  if (auto* d = dynamic_cast<Delay2_c*>(module)) return d->GetLength();
  if (auto* d = dynamic_cast<DelayStereo_c*>(module)) return d->GetLength();
  if (auto* d = dynamic_cast<DelayPingPong_c*>(module)) return d->GetLineFrames();
  if (auto* f = dynamic_cast<Flanger2_c*>(module)) return f->GetLength();
  return -1;
}

// An instance pays for the effects its slots that are on use and for no
// other: only those are active and hold delay lines; a type change allocates
// for the new type and frees the old one's, a slot switched on allocates for
// its type, which keeps its lines while the slot is off and holds it, a rate
// change re-allocates only what is in use.
TEST_F(RackTest, OnlyTheTypesInUseHoldLines) {
  DravoGlo_c& g = dravo->GetGlobals();
  // kept: a module of a slot switched off that still holds its type.
  auto expectInUseOnly = [&](const char* when, const VariatorInst_c* kept = nullptr) {
    for (int32_t rack = 0; rack < 3; ++rack) {
      for (int32_t type = 0; type < dravo_glo::kEffectTypes; ++type) {
        VariatorInst_c* module = Inst().GetRack(rack).Module(type);
        bool used = module == kept;
        for (int32_t s = 0; s < DravoInst_c::kSlots; ++s) {
          used = used || (std::min(s, 2) == rack && g.GetInt(0, dravo_glo::kSlotType[s]) == type &&
                          g.GetInt(0, dravo_glo::kSlotOn[s]) != 0);
        }
        EXPECT_EQ(module->IsActive(), used) << when << ": rack " << rack << " type " << type;
        const int32_t frames = LineFrames(module);
        if (frames >= 0) {
          EXPECT_EQ(frames > 0, used) << when << ": rack " << rack << " type " << type;
        }
      }
    }
  };
  expectInUseOnly("after open");
  auto* stereoDelay0 = dynamic_cast<DelayStereo_c*>(Inst().GetRack(0).Module(dravo_glo::kStereoDelay));
  ASSERT_NE(stereoDelay0, nullptr);
  EXPECT_EQ(stereoDelay0->GetLength(), 0);
  g.SetInt(0, dravo_glo::kSlotType[0], dravo_glo::kStereoDelay);
  dravo->OnParameterChanged(0, &g, dravo_glo::kSlotType[0]);
  expectInUseOnly("slot 0 on the stereo delay");
  EXPECT_EQ(stereoDelay0->GetLength(), 65536);
  dravo->suspend();
  dravo->setSampleRate(96000.0f);
  dravo->resume();
  expectInUseOnly("at 96 kHz");
  EXPECT_EQ(stereoDelay0->GetLength(), 131072);
  auto* pingPongX = dynamic_cast<DelayPingPong_c*>(Inst().GetRack(2).Module(dravo_glo::kPingPong));
  ASSERT_NE(pingPongX, nullptr);
  const int32_t pingPongSlot = 3;
  ASSERT_EQ(g.GetInt(0, dravo_glo::kSlotType[pingPongSlot]), dravo_glo::kPingPong) << "the starting program's X1";
  ASSERT_EQ(pingPongX->GetLineFrames(), 0) << "X1 is off";
  auto change = [&](int32_t index, int32_t value) {
    g.SetInt(0, index, value);
    dravo->OnParameterChanged(0, &g, index);
  };
  for (int32_t on : {1, 0, 1, 0}) {
    change(dravo_glo::kSlotOn[pingPongSlot], on);
    expectInUseOnly(on != 0 ? "X1 switched on" : "X1 switched off", pingPongX);
    EXPECT_GT(pingPongX->GetLineFrames(), 0);
  }
  // A type no rack-X slot holds, so the others keep theirs.
  int32_t unused = 0;
  const auto held = [&](int32_t type) {
    return std::any_of(std::begin(dravo_fx::kRackXType), std::end(dravo_fx::kRackXType),
                       [&](int32_t index) { return g.GetInt(0, index) == type; });
  };
  while (held(unused)) ++unused;
  change(dravo_glo::kSlotType[pingPongSlot], unused);
  expectInUseOnly("X1 off, on a type of its own");
  EXPECT_EQ(pingPongX->GetLineFrames(), 0) << "the type the slot left lets its lines go";
  EXPECT_GT(Peak(RenderPathOne({Sine(0.5f, 8.0f)})), 0.1f) << "the voices are heard";
}

// A program landing (every parameter changed at once) moves the slots and
// hands each slot's mix to its modules: all of rack 0 and rack 1, only the
// selected module of rack X.
TEST_F(RackTest, AProgramMovesTheSlotsAndTheirMix) {
  DravoGlo_c& g = dravo->GetGlobals();
  for (int32_t x = 0; x < 4; ++x) g.SetInt(0, dravo_glo::kSlotType[2 + x], dravo_glo::kPhaser);
  g.SetInt(0, dravo_glo::kSlotType[0], dravo_glo::kCrusher);
  g.SetInt(0, dravo_glo::kSlotType[1], dravo_glo::kGator);
  g.SetNormalised(0, dravo_glo::kSlotMix[0], 1.0f);
  g.SetNormalised(0, dravo_glo::kSlotMix[1], 0.0f);
  g.SetNormalised(0, dravo_glo::kSlotMix[5], 1.0f);
  dravo->OnParameterChanged(0, nullptr, -1);
  EXPECT_EQ(Inst().GetSlotModule(0), Inst().GetRack(0).Module(dravo_glo::kCrusher));
  EXPECT_EQ(Inst().GetSlotModule(1), Inst().GetRack(1).Module(dravo_glo::kGator));
  // The last selector is kept; the others take the smallest free types.
  const int32_t rackX[4] = {0, 1, 2, dravo_glo::kPhaser};
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Inst().GetSlotModule(2 + x), Inst().GetRack(2).Module(rackX[x])) << x;
  for (int32_t type = 0; type < dravo_glo::kEffectTypes; ++type) {
    const int32_t wet = dravo_fx::kWetParameter[type];
    if (wet < 0) continue;
    SCOPED_TRACE(type);
    VariatorInst_c* zero = Inst().GetRack(0).Module(type);
    VariatorInst_c* one = Inst().GetRack(1).Module(type);
    EXPECT_EQ(zero->GetInt(0, wet), zero->GetParameter(0, wet)->GetMax());
    EXPECT_EQ(one->GetInt(0, wet), one->GetParameter(0, wet)->GetMin());
  }
  VariatorInst_c* phaser = Inst().GetRack(2).Module(dravo_glo::kPhaser);
  EXPECT_EQ(phaser->GetInt(0, dravo_fx::kWetParameter[dravo_glo::kPhaser]), 100);
}

// ---- What each effect type does to a signal fed through its rack ----

constexpr float kRate = 44100.0f;

// A stereo input, frame by frame from the start of the stream.
using Source = std::function<void(int64_t frame, float* left, float* right)>;

Source SineSource(float amplitude, float hertz) {
  return [=](int64_t n, float* l, float* r) {
    *l = *r = amplitude * static_cast<float>(std::sin(6.283185307179586 * hertz * static_cast<double>(n) / kRate));
  };
}

Source NoiseSource(float amplitude) {
  return [=](int64_t n, float* l, float* r) {
    // A hash of the frame: the same noise however the stream is cut.
    auto x = static_cast<uint32_t>(n) * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    *l = *r = amplitude * (static_cast<float>(x & 0xffffu) / 32768.0f - 1.0f);
  };
}

Source FixedSource(float value) {
  return [=](int64_t, float* l, float* r) { *l = *r = value; };
}

struct Take {
  std::vector<float> left;
  std::vector<float> right;
};

double Rms(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Amplitude of the component at hertz (a whole number of cycles in s).
double ToneLevel(const std::vector<float>& s, size_t from, size_t to, double hertz) {
  double re = 0.0;
  double im = 0.0;
  for (size_t i = from; i < to; ++i) {
    const double phase = 6.283185307179586 * hertz * static_cast<double>(i) / kRate;
    re += s[i] * std::cos(phase);
    im += s[i] * std::sin(phase);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(to - from);
}

// How far b departs from a, relative to a's level.
double Departure(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> d(a.size());
  for (size_t i = 0; i < a.size(); ++i) d[i] = b[i] - a[i];
  return Rms(d) / std::max(Rms(a), 1e-12);
}

class RackSoundTest : public RackTest {
 protected:
  // Slot `slot` runs type `type`; every other slot is off. Rack X's other
  // slots hold types of their own, as the parameter reactions keep them.
  void Select(int32_t slot, int32_t type, bool on) {
    int32_t spare = 0;
    for (int32_t s = 0; s < DravoInst_c::kSlots; ++s) {
      int32_t t = type;
      if (s != slot && s >= 2) {
        if (spare == type) ++spare;
        t = spare++;
      }
      SetGlobal(dravo_glo::kSlotType[s], t);
      SetGlobal(dravo_glo::kSlotOn[s], s == slot && on ? 1 : 0);
    }
    Inst().AssignSlots();
    ASSERT_EQ(Inst().GetSlotModule(slot), Inst().GetRack(std::min(slot, 2)).Module(type));
  }
  // Pieces of the section fed with source through "EffBuf0" (no input at
  // all when source is empty); what "EffBufX" holds after the whole chain.
  Take Stream(const Source& source, int32_t pieces) {
    Take take;
    for (int32_t p = 0; p < pieces; ++p, frame_ += kFrames) {
      BeginPiece();
      if (source) {
        float* left = nullptr;
        float* right = nullptr;
        EXPECT_TRUE(Bus(dravo_graph::kEffBuf0).BeginStereoWrite(&left, &right));
        for (int32_t i = 0; i < kFrames; ++i) source(frame_ + i, &left[i], &right[i]);
        Bus(dravo_graph::kEffBuf0).EndStereoWrite();
      }
      for (auto& channel : outputs) channel.assign(kFrames, 0.0f);
      Out().BeginBlock(kFrames);
      Inst().SetVoiceStarted(static_cast<bool>(source));
      Inst().RenderEffects(kFrames);
      float* left = nullptr;
      float* right = nullptr;
      EXPECT_TRUE(Bus(dravo_graph::kEffBufX).GetStereoRead(&left, &right));
      take.left.insert(take.left.end(), left, left + kFrames);
      take.right.insert(take.right.end(), right, right + kFrames);
    }
    return take;
  }
  // The same stream with the slot off (its input passed through) and on.
  std::pair<Take, Take> DryAndWet(int32_t slot, int32_t type, const Source& source, int32_t pieces,
                                  int32_t silentPieces) {
    auto run = [&](bool on) {
      Select(slot, type, on);
      frame_ = 0;
      Take take = Stream(source, pieces);
      const Take tail = Stream(nullptr, silentPieces);
      take.left.insert(take.left.end(), tail.left.begin(), tail.left.end());
      take.right.insert(take.right.end(), tail.right.begin(), tail.right.end());
      return take;
    };
    Take dry = run(false);
    return {std::move(dry), run(true)};
  }

  int64_t frame_ = 0;
};

// The frame from which on s first reaches half of level, from `from` up to
// `to`; -1 when it never does.
int64_t FirstReaching(const std::vector<float>& s, size_t from, size_t to, float level) {
  for (size_t i = from; i < std::min(to, s.size()); ++i) {
    if (std::fabs(s[i]) >= 0.5f * level) return static_cast<int64_t>(i);
  }
  return -1;
}

// A delay slot switched off and on again as host automation in the blocks
// of a held note, with the host's idle passes in between: off, the effect
// stands still; on, its echoes go on from the line it froze, at the block
// that reads the switch, and a later click echoes one delay time after it.
TEST_F(RackSoundTest, ADelaySwitchedOffAndOnGoesOnFromItsFrozenLine) {
  constexpr int64_t kDelayFrames = 4410;  // 100 ms at 44.1 kHz
  constexpr int64_t kOffAt = 2048;
  constexpr int64_t kOnAt = 5120;
  constexpr int64_t kLaterClick = 12288;
  constexpr float kClick = 0.5f;
  // This thread plays the instance: a host call on it is audio-thread work.
  dravo->resume();
  float* pointers[6];
  for (int32_t c = 0; c < 6; ++c) pointers[c] = outputs[c].data();
  dravo->processReplacing(nullptr, pointers, kFrames);
  Out().SetChannelPointers(pointers);
  Select(0, dravo_glo::kDelay, true);
  VariatorInst_c& fx = *Inst().GetSlotModule(0);
  fx.SetInt(0, Delay2_c::kTime, static_cast<int32_t>(kDelayFrames * 10000 / 44100));  // in 0.1 ms
  fx.SetInt(0, Delay2_c::kFeed, 0);
  fx.SetInt(0, Delay2_c::kModDepth, 0);
  Inst().SetSlotMix(1.0f, 0);
  fx.Recalculate(1, 0, -1);
  const VstInt32 onOff = GlobalHostIndex(*dravo, dravo_glo::kSlotOn[0]);
  ASSERT_GE(onOff, 0);
  const auto idlePass = [this] {
    std::thread main([this] { dravo->fxIdle(); });
    main.join();
  };
  // Eight-frame clicks on a held note's otherwise silent input.
  const Source clicks = [](int64_t n, float* l, float* r) {
    *l = *r = (n < 8 || (n >= kLaterClick && n < kLaterClick + 8)) ? kClick : 0.0f;
  };
  Take take = Stream(clicks, static_cast<int32_t>(kOffAt / kFrames));
  const auto more = [&](int64_t until) {
    const Take t = Stream(clicks, static_cast<int32_t>((until - frame_) / kFrames));
    take.left.insert(take.left.end(), t.left.begin(), t.left.end());
  };
  dravo->setParameter(onOff, 0.0f);
  more(kOffAt + 4 * kFrames);
  idlePass();
  more(kOnAt);
  dravo->setParameter(onOff, 1.0f);
  more(kOnAt + kFrames);
  idlePass();
  more(kLaterClick + 2 * kDelayFrames);
  const int64_t frozen = kOnAt - kOffAt;
  EXPECT_EQ(FirstReaching(take.left, 64, kLaterClick, kClick), kDelayFrames + frozen)
      << "the first click's echo, held back by the time the slot was off";
  EXPECT_EQ(FirstReaching(take.left, kLaterClick + 64, take.left.size(), kClick), kLaterClick + kDelayFrames)
      << "the later click's echo";
}

struct SoundCase {
  const char* name;
  int32_t type;
  float mix;  // the slot's mix position, 0..1
  // Settings of the slot's module that make its effect plain to hear.
  std::function<void(VariatorInst_c&)> settings;
  Source source;
  int32_t pieces;
  int32_t silentPieces;
  // The listener's evidence, from the pass-through (dry) and the effect (wet).
  std::function<void(const Take& dry, const Take& wet)> heard;
};

constexpr size_t kSettle = 8 * kFrames;  // past the effects' own fades

const SoundCase kSoundCases[] = {
    {"Phaser", dravo_glo::kPhaser, 0.5f,
     [](VariatorInst_c& fx) {
       fx.SetInt(0, Phaser1S_c::kDepth, 99);
       fx.SetInt(0, Phaser1S_c::kFeedback, 90);
     },
     NoiseSource(0.3f), 80, 0,
     [](const Take& dry, const Take& wet) {
       // Notches sweeping through the noise: the sound departs from its input.
       EXPECT_GT(Departure(dry.left, wet.left), 0.2);
     }},
    {"Filter", dravo_glo::kFilter, 1.0f,
     [](VariatorInst_c& fx) {
       fx.SetInt(0, GloFil_c::kType, 0);  // low pass
       fx.SetInt(0, GloFil_c::kCutoff, 40);
       fx.SetInt(0, GloFil_c::kModDepth, 0);
     },
     SineSource(0.5f, 5000.0f), 40, 0,
     [](const Take& dry, const Take& wet) {
       // A 5 kHz tone through a 40 Hz low pass is gone (more than 20 dB down).
       EXPECT_LT(Rms(wet.left, kSettle), 0.1 * Rms(dry.left, kSettle));
       EXPECT_GT(Rms(dry.left, kSettle), 0.3);
     }},
    {"Reverb", dravo_glo::kReverb, 1.0f, [](VariatorInst_c&) {}, NoiseSource(0.3f), 20, 20,
     [](const Take& dry, const Take& wet) {
       // The hall rings on after the input stops; the pass-through does not.
       const size_t stop = 20 * kFrames + kFrames;
       EXPECT_LT(Rms(dry.left, stop), 1e-4);
       EXPECT_GT(Rms(wet.left, stop), 0.005);
     }},
    {"StereoEnhancer", dravo_glo::kStereoEnhancer, 1.0f, [](VariatorInst_c&) {}, NoiseSource(0.3f), 40, 0,
     [](const Take& dry, const Take& wet) {
       // A centred (mono) input comes out with width: left and right differ.
       auto side = [](const Take& t) {
         std::vector<float> d(t.left.size());
         for (size_t i = 0; i < d.size(); ++i) d[i] = 0.5f * (t.left[i] - t.right[i]);
         return Rms(d, kSettle);
       };
       EXPECT_LT(side(dry), 1e-6);
       EXPECT_GT(side(wet), 0.1 * Rms(wet.left, kSettle));
     }},
    {"Equaliser", dravo_glo::kParamEq, 0.0f,
     [](VariatorInst_c& fx) {
       fx.SetInt(0, EQ2_c::kFreq1, 440);
       fx.SetNormalised(0, EQ2_c::kGain1, 1.0f);  // the top of its boost
     },
     SineSource(0.1f, 440.0f), 40, 0,
     [](const Take& dry, const Take& wet) {
       // A tone at the band's centre rises by well over 6 dB.
       EXPECT_GT(Rms(wet.left, kSettle), 2.0 * Rms(dry.left, kSettle));
     }},
    {"Gate", dravo_glo::kGator, 1.0f, [](VariatorInst_c&) {}, SineSource(0.5f, 1000.0f), 100, 0,
     [](const Take& dry, const Take& wet) {
       // On and off steps: the tone's level swings between full and silence.
       double low = 1e9;
       double high = 0.0;
       for (size_t from = kSettle; from + 512 <= wet.left.size(); from += 512) {
         const double level = Rms(wet.left, from, from + 512);
         low = std::min(low, level);
         high = std::max(high, level);
       }
       EXPECT_GT(high, 0.5 * Rms(dry.left, kSettle));
       EXPECT_LT(low, 0.05 * high);
     }},
    {"Crusher", dravo_glo::kCrusher, 1.0f,
     [](VariatorInst_c& fx) {
       const Parameter_c* resolution = fx.GetParameter(0, CrushX_c::kResolution);
       fx.SetInt(0, CrushX_c::kResolution, resolution->GetMin());
     },
     SineSource(0.5f, 441.0f), 40, 0,
     [](const Take& dry, const Take& wet) {
       // Coarse steps turn a pure tone into one with odd harmonics.
       const size_t to = kSettle + (dry.left.size() - kSettle) / 100 * 100;  // whole cycles of 441 Hz
       EXPECT_LT(ToneLevel(dry.left, kSettle, to, 1323.0), 1e-4);
       EXPECT_GT(ToneLevel(wet.left, kSettle, to, 1323.0), 0.05 * ToneLevel(wet.left, kSettle, to, 441.0));
     }},
};

struct SoundInSlot {
  const SoundCase* sound;
  int32_t slot;
};

std::vector<SoundInSlot> SoundsInSlots() {
  std::vector<SoundInSlot> all;
  for (const SoundCase& c : kSoundCases) {
    for (int32_t slot : {0, 2}) all.push_back({&c, slot});
  }
  return all;
}

class RackSoundCaseTest : public RackSoundTest, public ::testing::WithParamInterface<SoundInSlot> {};

// Each effect, in a slot of a plain rack (slot 0) and of rack X (slot 2),
// changes the signal fed through it the way a listener expects of it.
TEST_P(RackSoundCaseTest, TheEffectIsHeardOnTheSignalThroughItsRack) {
  const SoundCase& c = *GetParam().sound;
  const int32_t slot = GetParam().slot;
  Select(slot, c.type, true);
  VariatorInst_c* fx = Inst().GetSlotModule(slot);
  ASSERT_NE(fx, nullptr);
  c.settings(*fx);
  Inst().SetSlotMix(c.mix, slot);
  // As the shell's parameter path does after a change.
  fx->Recalculate(1, 0, -1);
  const auto [dry, wet] = DryAndWet(slot, c.type, c.source, c.pieces, c.silentPieces);
  ASSERT_EQ(dry.left.size(), wet.left.size());
  EXPECT_GT(Rms(dry.left), 0.01) << "the input reaches the rack's bus";
  c.heard(dry, wet);
}

INSTANTIATE_TEST_SUITE_P(Types, RackSoundCaseTest, ::testing::ValuesIn(SoundsInSlots()),
                         [](const ::testing::TestParamInfo<SoundInSlot>& info) {
                           return std::string(info.param.sound->name) + "InSlot" + std::to_string(info.param.slot);
                         });

class RackExtremesTest : public RackSoundTest, public ::testing::WithParamInterface<int32_t> {};

// Every type, in a plain rack and in rack X, with all its settings at their
// lower and then their upper ends, fed non-finite and huge input: what
// leaves the chain stays finite.
TEST_P(RackExtremesTest, ExtremeSettingsAndInputsStayFinite) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::pair<const char*, Source> inputs[] = {
      {"not a number", FixedSource(std::numeric_limits<float>::quiet_NaN())},
      {"+inf", FixedSource(kInf)},
      {"-inf", FixedSource(-kInf)},
      {"1e30", FixedSource(1e30f)},
      {"loud noise", NoiseSource(1e4f)},
      {"after all that", NoiseSource(0.5f)}};
  const int32_t type = GetParam();
  for (int32_t slot : {0, 2}) {
    for (bool high : {false, true}) {
      SCOPED_TRACE(std::string("slot ") + std::to_string(slot) + (high ? ", settings at their maxima" : ", minima"));
      Select(slot, type, true);
      VariatorInst_c& fx = *Inst().GetSlotModule(slot);
      for (int32_t i = 1; i < fx.GetParaSet()->GetCount(); ++i) {
        const Parameter_c* p = fx.GetParameter(0, i);
        fx.SetInt(0, i, high ? p->GetMax() : p->GetMin());
      }
      Inst().SetSlotMix(high ? 1.0f : 0.0f, slot);
      fx.ParameterChanged(0, -1);
      fx.Recalculate(1, 0, -1);
      for (const auto& [name, source] : inputs) {
        const Take take = Stream(source, 8);
        bool finite = true;
        for (size_t i = 0; i < take.left.size(); ++i) {
          finite = finite && std::isfinite(take.left[i]) && std::isfinite(take.right[i]);
        }
        EXPECT_TRUE(finite) << name;
        for (const auto& channel : outputs) {
          for (float x : channel) ASSERT_TRUE(std::isfinite(x)) << name << ": the output";
        }
      }
    }
  }
}

std::string TypeName(const ::testing::TestParamInfo<int32_t>& info) {
  static const char* const kNames[] = {"Delay",  "StereoDelay", "PingPong", "Chorus",         "Phaser",    "Filter",
                                       "Reverb", "Flanger",     "Gate",     "StereoEnhancer", "Equaliser", "Crusher"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Types, RackExtremesTest, ::testing::Range(0, dravo_glo::kEffectTypes), TypeName);

}  // namespace
}  // namespace product_racks_test
}  // namespace product_test
