// The product object's own map after open, in process: every entry's owner
// is the module of the class the parameter lists name (voice modules those
// of voice 0), and ten program loads (state chunk back in, then the mirror
// walk a load ends with) change no value of the map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generators/OscAnalog4.h"
#include "generators/SamLoop.h"
#include "generators/SamTC3.h"
#include "generators/SamWT.h"
#include "modulators/AdvLFO.h"
#include "modulators/EnvADSFR.h"
#include "modulators/RampGlide.h"
#include "product/Dravo.h"
#include "shell/ChordMem.h"
#include "shell/ECS2.h"
#include "shell/EPAS.h"
#include "shell/LifeCycleState.h"
#include "shell/ModuleSide.h"
#include "shell/ParameterMap.h"
#include "shell/StepSeq.h"
#include "shell/SynthParts.h"
#include "tests/product/map_expectation_support.h"
#include "tests/product/product_support.h"
#include "variators/FilterFree.h"
#include "variators/FilterMoogSI.h"
#include "variators/Pan.h"
#include "variators/Pan51.h"
#include "variators/Satur.h"

namespace product_test {
namespace {

using dravo_map::Owner;
using DravoMapObjectTest = ProductFixture;

template <class T>
bool Is(Part_c* p) {
  return dynamic_cast<T*>(p) != nullptr;
}

// Whether owner is a module of the class the lists name for this kind.
bool OfListedClass(Owner kind, Part_c* owner) {
  switch (kind) {
    case Owner::kOscillator:
      return Is<OscAnalog4_c>(owner);
    case Owner::kTimeSampler:
      return Is<SamTC3_c>(owner);
    case Owner::kWavetable:
      return Is<SamWT_c>(owner);
    case Owner::kLoopSampler:
      return Is<SamLoop_c>(owner);
    case Owner::kLfo:
      return Is<AdvLFO_c>(owner);
    case Owner::kEnvelope:
      return Is<EnvADSFR_c>(owner);
    case Owner::kGlide:
      return Is<RampGlide_c>(owner);
    case Owner::kLadderFilter:
      return Is<FilterMoogSI_c>(owner);
    case Owner::kMultiFilter:
      return Is<FilterFree_c>(owner);
    case Owner::kSaturation:
      return Is<Satur_c>(owner);
    case Owner::kBalance:
      return Is<Pan_c>(owner);
    case Owner::kVoicePan51:
    case Owner::kEffectPan51:
      return Is<Pan51_c>(owner);
    case Owner::kStepSeq:
      return Is<StepSeq_c>(owner);
    case Owner::kChordMem:
      return Is<ChordMem_c>(owner);
    case Owner::kMultisample:
      return Is<WaveRAM2_c>(owner);
    case Owner::kTimeSampleStore:
      return Is<WaveRAM_c>(owner) && !Is<WaveRAM2_c>(owner);
    case Owner::kWavetableStore:
      return Is<WaveTable_c>(owner);
    case Owner::kGlobals:
      return Is<DravoGlo_c>(owner);
    case Owner::kControllers:
      return Is<ECS2_c>(owner);
    default:
      return owner != nullptr;
  }
}

bool InVoiceZero(Dravo_c& dravo, Part_c* owner) {
  for (int32_t id = 40; id <= 90; ++id) {
    if (dravo.GetVoicePart(0).GraphModule(id) == owner) return true;
  }
  return false;
}

bool IsVoiceKind(Owner kind) {
  return kind >= Owner::kOscillator && kind <= Owner::kVoicePan51;
}

TEST_F(DravoMapObjectTest, EveryEntrysOwnerIsAModuleOfTheListedClass) {
  Dravo_c dravo(&HostCallback);
  dravo.open();
  ASSERT_TRUE(dravo.Parts().Life().IsOpened());
  const ParameterMap& map = dravo.Parts().GetParameterMap();
  const std::vector<map_expect::Want>& want = map_expect::ExpectedMap();
  std::vector<std::pair<Owner, int32_t>> seen;
  for (int32_t i = 0; i < dravo_map::kEntries; ++i) {
    SCOPED_TRACE("map index " + std::to_string(i));
    const map_expect::Want& w = want[static_cast<size_t>(i)];
    const EPAS_c* entry = map.GetEntry(i);
    ASSERT_NE(entry, nullptr);
    Part_c* owner = entry->GetOwner();
    const bool effect = w.owner == Owner::kRack0 || w.owner == Owner::kRack1 || w.owner == Owner::kRackX;
    if (w.owner == Owner::kNone || (effect && owner == nullptr)) continue;
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(OfListedClass(w.owner, owner));
    if (IsVoiceKind(w.owner)) {
      EXPECT_TRUE(InVoiceZero(dravo, owner));
    }
    EXPECT_EQ(entry->GetNumber(), w.number);
  }
  // Entries of one owner and instance share one module, different instances differ.
  for (int32_t a : {28, 29, 30, 31}) {
    for (int32_t b : {28, 29, 30, 31}) {
      EXPECT_EQ(map.GetEntry(a)->GetOwner() == map.GetEntry(b)->GetOwner(), a == b) << a << " " << b;
    }
  }
  EXPECT_EQ(map.GetEntry(4)->GetOwner(), &dravo.GetGlobals());
  EXPECT_EQ(map.GetEntry(841)->GetOwner(), &dravo.GetMultisampleStore(0));
  EXPECT_EQ(map.GetEntry(889)->GetOwner(), &dravo.GetMultisampleStore(1));
  // Controller learning's switch and mode are the shell's own table.
  EXPECT_EQ(map.GetEntry(611)->GetOwner(), &dravo.Parts().GetControllerTable());
  EXPECT_EQ(map.GetEntry(610)->GetOwner(), &dravo.Parts().GetControllerTable());
  // "Amp Attack" and "Gen 1 Attack" are two envelopes.
  EXPECT_NE(map.GetEntry(135)->GetOwner(), map.GetEntry(153)->GetOwner());
}

// What the object answers for indices past the host's count: the editor's
// are hidden, the rest of each instrument's stride reserved, and the next
// stride starts the names again.
TEST_F(DravoMapObjectTest, NamesPastTheHostsCount) {
  Dravo_c dravo(&HostCallback);
  dravo.open();
  ASSERT_TRUE(dravo.Parts().Life().IsOpened());
  const std::pair<VstInt32, const char*> cases[] = {
      {601, "-"},
      {602, "hidden"},
      {700, "hidden"},
      {966, "hidden"},
      {967, "reserved"},
      {1000, "reserved"},
      {1023, "reserved"},
      {1024, "Osc 1 Operation"},
      {1024 + 601, "-"},
      {1024 + 363, "PingPong Time Cen 1 "},
      {1024 + 700, "hidden"},
  };
  for (const auto& [index, name] : cases) {
    char text[64];
    std::memset(text, 'x', sizeof text);
    dravo.getParameterName(index, text);
    EXPECT_STREQ(text, name) << index;
  }
}

// A program load puts the state back and then walks the mirror records;
// ten of them leave every value of the map where it was, the layers' fine
// tunes included (one of -100..100 beside several of -99..99).
TEST_F(DravoMapObjectTest, TenProgramLoadsChangeNoValue) {
  Dravo_c dravo(&HostCallback);
  dravo.open();
  ASSERT_TRUE(dravo.Parts().Life().IsOpened());
  const std::pair<int32_t, float> settings[] = {{484, 0.75f}, {485, 1.0f}, {30, 0.2f}, {31, 0.0f}, {114, 0.3f}};
  for (const auto& [index, value] : settings) dravo.setParameter(index, value);
  const ParameterMap& map = dravo.Parts().GetParameterMap();
  std::vector<int32_t> before;
  for (int32_t m = 0; m < dravo_map::kEntries; ++m) before.push_back(map.GetParameterInt(m));
  // The groups as set: layer 1 at 50 cents, layer 2's wide member at 100
  // with the others at their 99, layer 3 from "Osc 3 Cent", layer 4 at -99.
  const std::pair<int32_t, int32_t> cents[] = {{484, 50},
                                               {28, 50},
                                               {64, 50},
                                               {88, 50},
                                               {831, 50},
                                               {485, 100},
                                               {29, 99},
                                               {65, 99},
                                               {89, 99},
                                               {832, 99},
                                               {486, map.GetParameterInt(30)},
                                               {66, map.GetParameterInt(30)},
                                               {487, -99},
                                               {31, -99},
                                               {67, -99},
                                               {91, -99}};
  for (const auto& [m, value] : cents) EXPECT_EQ(map.GetParameterInt(m), value) << m;
  for (int load = 1; load <= 10; ++load) {
    void* data = nullptr;
    const VstInt32 size = dravo.getChunk(&data, false);
    ASSERT_GT(size, 0);
    const std::string chunk(static_cast<const char*>(data), static_cast<size_t>(size));
    ASSERT_GT(dravo.setChunk(const_cast<char*>(chunk.data()), size, false), 0);
    dravo.Parts().Modules().PropagateMirrors();
    for (int32_t m = 0; m < dravo_map::kEntries; ++m) {
      ASSERT_EQ(map.GetParameterInt(m), before[static_cast<size_t>(m)]) << "index " << m << ", load " << load;
    }
  }
}

}  // namespace
}  // namespace product_test
