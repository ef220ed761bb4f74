// The signal graph of the opened product: its module rows in stored-program
// order with their (type id, index key), the buses with their creation
// flags, the fixed and conditional routes, voice rows sharing one parameter
// set, and a layer's sound landing on the bus its routing names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "generators/OscAnalog4.h"
#include "variators/GloFil.h"
#include "variators/Phaser1S.h"
#include "product/Dravo.h"
#include "product/DravoGraphTables.h"
#include "tests/product/product_support.h"
#include "shell/SignalGraph.h"
#include "shell/AudioPatchBay.h"
#include "shell/ModuleTable.h"
#include "shell/SynthParts.h"

namespace product_test {
namespace {

struct ExpectedRow {
  int32_t graphId;
  const char* typeId;
  int32_t indexKey;
  int32_t count;
};

// The rows in the order of their blocks in a stored program.
const ExpectedRow kExpectedRows[] = {
    {0, "SYG2", 0, 1},    {1, "TM02", 1, 1},    {2, "TM02", 0, 1},    {3, "TM02", 2, 1},    {4, "TM02", 3, 1},
    {5, "WWT0", 0, 1},    {6, "WWT0", 1, 1},    {7, "WWT0", 2, 1},    {8, "WWT0", 3, 1},    {9, "TM04", 0, 1},
    {10, "TM04", 1, 1},   {100, "VD02", 1, 1},  {101, "VCH0", 1, 1},  {102, "ML02", 8, 1},  {103, "ML02", 9, 1},
    {104, "ML02", 10, 1}, {105, "VPH0", 1, 1},  {106, "ML02", 13, 1}, {107, "VGF1", 1, 1},  {108, "ML02", 15, 1},
    {109, "VR01", 1, 1},  {110, "VDS1", 1, 1},  {111, "VFL1", 1, 1},  {112, "VSE1", 1, 1},  {113, "VEQ1", 1, 1},
    {114, "VGT1", 1, 1},  {115, "VCX1", 1, 1},  {116, "VDP1", 1, 1},  {120, "VD02", 2, 1},  {121, "VCH0", 2, 1},
    {122, "ML02", 16, 1}, {123, "ML02", 17, 1}, {124, "ML02", 18, 1}, {125, "VPH0", 2, 1},  {126, "ML02", 19, 1},
    {127, "VGF1", 2, 1},  {128, "ML02", 24, 1}, {129, "VR01", 2, 1},  {130, "VDS1", 2, 1},  {131, "VFL1", 2, 1},
    {132, "VSE1", 2, 1},  {133, "VEQ1", 2, 1},  {134, "VGT1", 2, 1},  {135, "VCX1", 2, 1},  {136, "VDP1", 2, 1},
    {140, "VD02", 0, 1},  {141, "VCH0", 0, 1},  {142, "ML02", 4, 1},  {143, "ML02", 5, 1},  {144, "ML02", 6, 1},
    {145, "VPH0", 0, 1},  {146, "ML02", 12, 1}, {147, "VGF1", 0, 1},  {148, "ML02", 14, 1}, {149, "VR01", 0, 1},
    {150, "VDS1", 0, 1},  {151, "VFL1", 0, 1},  {152, "VSE1", 0, 1},  {153, "VEQ1", 0, 1},  {154, "VGT1", 0, 1},
    {155, "VCX1", 0, 1},  {156, "VDP1", 0, 1},  {160, "SEQ1", 0, 1},  {161, "CMM1", 0, 1},  {162, "VP51", 4, 1},
    {163, "VP51", 5, 1},  {164, "VP51", 6, 1},  {40, "ML01", 0, 32},  {41, "ML01", 1, 32},  {42, "ML01", 2, 32},
    {43, "ML01", 3, 32},  {44, "ME03", 4, 32},  {45, "ME03", 5, 32},  {46, "ME03", 2, 32},  {47, "ME03", 3, 32},
    {48, "ME03", 1, 32},  {49, "ME03", 6, 32},  {50, "ME03", 0, 32},  {51, "MRG0", 0, 32},  {52, "GO02", 0, 32},
    {53, "GO02", 1, 32},  {54, "GO02", 2, 32},  {55, "GO02", 3, 32},  {56, "GS02", 1, 32},  {57, "GS02", 0, 32},
    {58, "GS02", 2, 32},  {59, "GS02", 3, 32},  {60, "GWT0", 0, 32},  {61, "GWT0", 1, 32},  {62, "GWT0", 2, 32},
    {63, "GWT0", 3, 32},  {64, "GS03", 0, 32},  {65, "GS03", 1, 32},  {66, "VF01", 0, 32},  {67, "VF01", 1, 32},
    {68, "VFF1", 0, 32},  {69, "VFF1", 1, 32},  {70, "VD01", 0, 32},  {71, "VD01", 1, 32},  {72, "ML02", 20, 32},
    {73, "ML02", 21, 32}, {74, "ML02", 22, 32}, {75, "ML02", 23, 32}, {76, "ME06", 0, 32},  {77, "ME06", 1, 32},
    {78, "ME06", 2, 32},  {79, "ME06", 3, 32},  {80, "VP02", 0, 32},  {81, "VP02", 1, 32},  {82, "VP02", 2, 32},
    {83, "VP02", 3, 32},  {84, "VP51", 0, 32},  {85, "VP51", 1, 32},  {86, "VP51", 2, 32},  {87, "VP51", 3, 32},
    {88, "VD01", 2, 32},  {89, "VAM1", 0, 32},  {90, "VAM1", 1, 32},
};

int32_t TypeId(const char* text) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(text[3])));
}

class GraphTest : public OpenedProductFixture {
 protected:
  // Whether the build has the module of a graph id (a class not built yet
  // registers no row).
  bool Built(int32_t graphId, int32_t count) {
    return count == 32 ? dravo->GetVoicePart(0).GraphModule(graphId) != nullptr
                       : dravo->GraphModule(graphId) != nullptr;
  }
  // The table's row of a graph id after open, -1 when it has none.
  int32_t RowOf(int32_t graphId) {
    const ModuleTable_c& table = dravo->Parts().Graph().Table();
    for (int32_t r = 0; r < table.GetRowCount(); ++r) {
      Part_c* first = table.GetModule(r, 0);
      if (first != nullptr &&
          (first == dravo->GraphModule(graphId) || first == dravo->GetVoicePart(0).GraphModule(graphId)))
        return r;
    }
    return -1;
  }
};

// The graph's own table is the whole product: 118 rows in this order.
TEST(GraphTables, RowsAreTheProductsInStoredProgramOrder) {
  const auto rows = dravo_graph::Rows();
  ASSERT_EQ(rows.size(), std::size(kExpectedRows));
  ASSERT_EQ(rows.size(), 118u);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].graphId, kExpectedRows[i].graphId);
    EXPECT_EQ(rows[i].indexKey, kExpectedRows[i].indexKey);
    EXPECT_EQ(rows[i].perVoice, kExpectedRows[i].count == 32);
  }
  std::set<std::pair<std::string, int32_t>> blocks;
  for (const ExpectedRow& r : kExpectedRows) blocks.insert({r.typeId, r.indexKey});
  EXPECT_EQ(blocks.size(), std::size(kExpectedRows)) << "(type id, index key) names one block";
}

TEST(GraphTables, SixtyTwoFixedAndTwentyOneConditionalRoutes) {
  int32_t fixed = 0;
  int32_t conditional = 0;
  for (const dravo_graph::Route& r : dravo_graph::Routes()) {
    (r.conditionParameter == dravo_graph::kNoCondition ? fixed : conditional)++;
  }
  EXPECT_EQ(fixed, 62);
  EXPECT_EQ(conditional, 21);
  EXPECT_EQ(dravo_graph::Routes().size(), 83u);
}

// After open the module table holds the shell's two settings rows, then the
// product's rows in the table's order, each with its class's id and its key.
TEST_F(GraphTest, RegisteredRowsFollowTheTable) {
  const ModuleTable_c& table = dravo->Parts().Graph().Table();
  int32_t r = 2;
  for (const ExpectedRow& e : kExpectedRows) {
    if (!Built(e.graphId, e.count)) continue;
    SCOPED_TRACE(e.graphId);
    const ModuleRow* row = table.GetRow(r++);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->chunkId, TypeId(e.typeId));
    EXPECT_EQ(row->indexKey, e.indexKey);
    EXPECT_EQ(row->count, e.count);
    EXPECT_TRUE(row->bound);
    ASSERT_NE(row->sharedSet, nullptr);
    EXPECT_EQ(row->sharedSet->GetCurrentSet(), e.indexKey) << "the key the block header carries";
  }
  EXPECT_EQ(table.GetRowCount(), r);
}

// Every module of a voice row in voice 31 shares its parameter set with
// voice 0's, and a value set through voice 0 is the value of all voices.
TEST_F(GraphTest, VoiceRowsShareOneParameterSet) {
  for (const ExpectedRow& e : kExpectedRows) {
    if (e.count != 32 || !Built(e.graphId, e.count)) continue;
    SCOPED_TRACE(e.graphId);
    Part_c* first = dravo->GetVoicePart(0).GraphModule(e.graphId);
    Part_c* last = dravo->GetVoicePart(31).GraphModule(e.graphId);
    ASSERT_NE(last, nullptr);
    EXPECT_NE(first, last);
    EXPECT_EQ(last->GetParaSet(), first->GetParaSet());
    EXPECT_TRUE(first->OwnsParaSet());
    EXPECT_FALSE(last->OwnsParaSet());
  }
  Part_c* osc0 = dravo->GetVoicePart(0).GraphModule(52);
  Part_c* osc17 = dravo->GetVoicePart(17).GraphModule(52);
  osc0->SetInt(0, OscAnalog4_c::kSemitone, 7);
  EXPECT_EQ(osc17->GetInt(0, OscAnalog4_c::kSemitone), 7);
}

// Every effect of the three racks and every LFO inside them is a row: the
// LFO rows are the LFOs the chorus, phaser and filter of that rack sweep with.
TEST_F(GraphTest, EveryRackModuleIsARow) {
  const int32_t firstIds[3] = {100, 120, 140};
  for (int32_t rack = 0; rack < 3; ++rack) {
    SCOPED_TRACE(rack);
    DravoRackBase_c& modules = dravo->GetInstrumentPart().GetRack(rack);
    for (int32_t offset = 0; offset < dravo_fx::kRackGraphIds; ++offset) {
      EXPECT_GE(RowOf(firstIds[rack] + offset), 0) << "graph id " << firstIds[rack] + offset;
    }
    auto* phaser = dynamic_cast<Phaser1S_c*>(modules.Module(dravo_glo::kPhaser));
    auto* filter = dynamic_cast<GloFil_c*>(modules.Module(dravo_glo::kFilter));
    ASSERT_NE(phaser, nullptr);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(dravo->GraphModule(firstIds[rack] + 5), phaser);
    EXPECT_EQ(dravo->GraphModule(firstIds[rack] + 6), &phaser->GetLfo());
    EXPECT_EQ(dravo->GraphModule(firstIds[rack] + 7), filter);
    EXPECT_EQ(dravo->GraphModule(firstIds[rack] + 8), &filter->GetLfo());
    const int32_t laterTypes[] = {dravo_glo::kReverb,         dravo_glo::kStereoDelay, dravo_glo::kFlanger,
                                  dravo_glo::kStereoEnhancer, dravo_glo::kParamEq,     dravo_glo::kGator,
                                  dravo_glo::kCrusher,        dravo_glo::kPingPong};
    for (int32_t i = 0; i < 8; ++i) {
      EXPECT_EQ(dravo->GraphModule(firstIds[rack] + 9 + i), modules.Module(laterTypes[i])) << i;
    }
    // Rack X holds the twins that store over the bus.
    for (int32_t type = 0; type < dravo_glo::kEffectTypes; ++type) {
      EXPECT_EQ(modules.Module(type)->StoresOutput(), rack == 2) << type;
    }
  }
}

struct ExpectedBus {
  const char* name;
  int32_t channels;
  bool perVoice;
  bool perPiece;
  bool unity;
};

const ExpectedBus kExpectedBuses[] = {
    {"XModBuf0", 1, true, false, true}, {"XModBuf1", 1, true, false, true}, {"PanBuf0", 2, true, false, false},
    {"PanBuf1", 2, true, false, false}, {"PanBuf2", 2, true, false, false}, {"PanBuf3", 2, true, false, false},
    {"FilBuf0", 2, true, false, false}, {"FilBuf1", 2, true, false, false}, {"EffBuf0", 2, false, true, false},
    {"EffBuf1", 2, false, true, false}, {"EffBufX", 6, false, true, false},
};

// Eleven buses are created with their flags; "OutBuf" lies in the host's
// outputs; the module table lists the eleven as the buses rows read.
TEST_F(GraphTest, BusesAreNamedAndCreatedWithTheirFlags) {
  for (int32_t b = 0; b < 11; ++b) {
    const ExpectedBus& e = kExpectedBuses[b];
    SCOPED_TRACE(e.name);
    InBuffer2_c& bus = dravo->GetBus(b);
    EXPECT_STREQ(bus.GetName(), e.name);
    EXPECT_EQ(bus.GetChannelCount(), e.channels);
    EXPECT_EQ(bus.ClearsPerVoice(), e.perVoice);
    EXPECT_EQ(bus.ClearsPerPiece(), e.perPiece);
    EXPECT_FALSE(bus.IsExternal());
    EXPECT_EQ(bus.GetCapacity(), 256);
    EXPECT_TRUE(bus.IsValid());
    // A modulation bus nobody wrote holds 1.0; an audio bus the near-silent template.
    EXPECT_EQ(bus.GetSlot(0)[0], e.unity ? 1.0f : -1e-7f);
  }
  InBuffer2_c& out = dravo->GetBus(dravo_graph::kOutBuf);
  EXPECT_STREQ(out.GetName(), "OutBuf");
  EXPECT_TRUE(out.IsExternal());
  EXPECT_EQ(out.GetChannelCount(), 6);

  const ModuleTable_c& table = dravo->Parts().Graph().Table();
  std::set<const InBuffer2_c*> listed;
  for (int32_t i = 0; i < table.GetSharedBusCount(); ++i) listed.insert(table.GetSharedBus(i));
  for (int32_t b = 0; b < 11; ++b) EXPECT_EQ(listed.count(&dravo->GetBus(b)), 1u) << kExpectedBuses[b].name;
  EXPECT_EQ(listed.count(&out), 0u);
}

// Rows read the buses the graph names: layer 2's generators the modulation
// bus of layer 1, the filter paths their buses, the effect racks theirs.
TEST_F(GraphTest, RowsReadTheirBuses) {
  const struct {
    int32_t graphId;
    int32_t bus;
  } cases[] = {{53, dravo_graph::kXModBuf0}, {55, dravo_graph::kXModBuf1}, {57, dravo_graph::kXModBuf0},
               {59, dravo_graph::kXModBuf1}, {80, dravo_graph::kPanBuf0},  {83, dravo_graph::kPanBuf3},
               {84, dravo_graph::kPanBuf0},  {85, dravo_graph::kPanBuf1},  {70, dravo_graph::kFilBuf0},
               {67, dravo_graph::kFilBuf1},  {69, dravo_graph::kFilBuf1},  {89, dravo_graph::kFilBuf0},
               {86, dravo_graph::kEffBuf0},  {87, dravo_graph::kEffBuf1},  {162, dravo_graph::kEffBufX},
               {164, dravo_graph::kEffBufX}, {100, dravo_graph::kEffBuf0}, {105, dravo_graph::kEffBuf0},
               {114, dravo_graph::kEffBuf0}, {127, dravo_graph::kEffBuf1}, {133, dravo_graph::kEffBuf1},
               {145, dravo_graph::kEffBufX}, {149, dravo_graph::kEffBufX}, {155, dravo_graph::kEffBufX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.graphId);
    Part_c* voice0 = dravo->GetVoicePart(0).GraphModule(c.graphId);
    Part_c* module = voice0 != nullptr ? voice0 : dravo->GraphModule(c.graphId);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetBusA(), &dravo->GetBus(c.bus));
    if (voice0 != nullptr) {
      EXPECT_EQ(dravo->GetVoicePart(31).GraphModule(c.graphId)->GetBusA(), &dravo->GetBus(c.bus));
    }
  }
}

// Fixed routes reach their modules at once: balance panners split into the
// two filter buses, the paths end in the effect buses, every 5.1 panner in
// the output. The patch bay holds one route per fixed and conditional row.
TEST_F(GraphTest, FixedRoutesAreAppliedAtOpen) {
  const struct {
    int32_t graphId;
    int32_t target;
    int32_t second;
  } cases[] = {{53, dravo_graph::kPanBuf1, -1},
               {55, dravo_graph::kPanBuf3, -1},
               {57, dravo_graph::kPanBuf1, -1},
               {80, dravo_graph::kFilBuf0, dravo_graph::kFilBuf1},
               {83, dravo_graph::kFilBuf0, dravo_graph::kFilBuf1},
               {70, dravo_graph::kFilBuf0, -1},
               {71, dravo_graph::kFilBuf1, -1},
               {66, dravo_graph::kEffBuf0, -1},
               {69, dravo_graph::kEffBuf1, -1},
               {90, dravo_graph::kEffBuf1, -1},
               {84, dravo_graph::kOutBuf, -1},
               {87, dravo_graph::kOutBuf, -1},
               {163, dravo_graph::kOutBuf, -1},
               {107, dravo_graph::kEffBufX, -1},
               {112, dravo_graph::kEffBufX, -1},
               {129, dravo_graph::kEffBufX, -1},
               {147, dravo_graph::kEffBufX, -1},
               {156, dravo_graph::kEffBufX, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.graphId);
    for (int32_t v : {0, 31}) {
      Part_c* voiceModule = dravo->GetVoicePart(v).GraphModule(c.graphId);
      Part_c* module = voiceModule != nullptr ? voiceModule : dravo->GraphModule(c.graphId);
      ASSERT_NE(module, nullptr);
      EXPECT_EQ(module->GetPatchLink(true), &dravo->GetBus(c.target));
      EXPECT_EQ(module->GetPatchLink(false), c.second < 0 ? nullptr : &dravo->GetBus(c.second));
    }
  }
  int32_t fixed = 0;
  int32_t conditional = 0;
  for (const dravo_graph::Route& r : dravo_graph::Routes()) {
    const ExpectedRow* e = nullptr;
    for (const ExpectedRow& x : kExpectedRows) e = x.graphId == r.graphId ? &x : e;
    ASSERT_NE(e, nullptr);
    if (!Built(e->graphId, e->count)) continue;
    (r.conditionParameter == dravo_graph::kNoCondition ? fixed : conditional)++;
  }
  EXPECT_EQ(dravo->Parts().Graph().PatchBay().GetFixedCount(), fixed);
  EXPECT_EQ(dravo->Parts().Graph().PatchBay().GetConditionalCount(), conditional);
}

// Each layer's generators write where the routes put them: layers 1 and 3
// into their pan bus with Mix and into the modulation bus of the next layer
// with AM and FM, layers 2 and 4 always into their pan bus. The samplers have
// nothing to play here, so for them the link a note start takes is checked.
struct LayerCase {
  const char* name;
  int32_t graphId;
  int32_t layer;
  int32_t routing;  // -1: the layer has no routing switch
  int32_t bus;
};

std::string LayerCaseName(const LayerCase& c) {
  static const char* const kRouting[] = {"Mix", "AM", "FM"};
  return std::string(c.name) + " layer " + std::to_string(c.layer + 1) + (c.routing < 0 ? "" : kRouting[c.routing]);
}

std::vector<LayerCase> LayerCases() {
  using namespace dravo_graph;
  struct Kind {
    const char* name;
    int32_t firstGraphId;
    int32_t layers;
  };
  const Kind kinds[] = {{"oscillator", 52, 4}, {"time sampler", 56, 4}, {"wavetable", 60, 4}, {"loop sampler", 64, 2}};
  const int32_t panBus[4] = {kPanBuf0, kPanBuf1, kPanBuf2, kPanBuf3};
  std::vector<LayerCase> cases;
  for (const Kind& k : kinds) {
    for (int32_t n = 0; n < k.layers; ++n) {
      const int32_t id = k.firstGraphId + n;
      if (n % 2 == 1) {
        cases.push_back({k.name, id, n, -1, panBus[n]});
        continue;
      }
      const int32_t modBus = n == 0 ? kXModBuf0 : kXModBuf1;
      cases.push_back({k.name, id, n, dravo_glo::kRoutingMix, panBus[n]});
      cases.push_back({k.name, id, n, dravo_glo::kRoutingAm, modBus});
      cases.push_back({k.name, id, n, dravo_glo::kRoutingFm, modBus});
    }
  }
  return cases;
}

TEST_F(GraphTest, EveryLayerLandsWhereItsRoutingSays) {
  constexpr int32_t kFrames = 256;
  const int32_t voiceBuses[] = {dravo_graph::kXModBuf0, dravo_graph::kXModBuf1, dravo_graph::kPanBuf0,
                                dravo_graph::kPanBuf1,  dravo_graph::kPanBuf2,  dravo_graph::kPanBuf3,
                                dravo_graph::kFilBuf0,  dravo_graph::kFilBuf1};
  for (int32_t v : {3, 31}) {
    const VoiceBusTable& streams = dravo->GetVoicePart(v).GetBusTable();
    for (int32_t k = 0; k < ControlStreamPool::kValues; ++k) {
      for (int32_t n = 0; n < 4; ++n) {
        streams.Get(3 * n)[k] = 1.0f;      // amplitude
        streams.Get(3 * n + 1)[k] = 0.0f;  // pitch: the note itself
        streams.Get(3 * n + 2)[k] = 0.0f;
      }
    }
  }
  for (const LayerCase& c : LayerCases()) {
    SCOPED_TRACE(LayerCaseName(c));
    if (c.routing >= 0) {
      dravo->GetGlobals().SetInt(0, c.layer == 0 ? dravo_glo::kGen0Routing : dravo_glo::kGen2Routing, c.routing);
    }
    for (int32_t v : {3, 31}) {
      Part_c* module = dravo->GetVoicePart(v).GraphModule(c.graphId);
      ASSERT_NE(module, nullptr);
      auto* generator = static_cast<Generator_c*>(module);
      std::vector<std::vector<float>> before;
      for (int32_t b : voiceBuses) {
        InBuffer2_c& bus = dravo->GetBus(b);
        bus.BeginBlock(kFrames);
        before.emplace_back(bus.GetSlot(0), bus.GetSlot(0) + kFrames);
      }
      generator->NoteOn(0, Note_c(69, 100), false, false);
      EXPECT_EQ(module->GetPatchLink(true), &dravo->GetBus(c.bus));
      EXPECT_EQ(module->GetPatchLink(false), nullptr);
      generator->Render(kFrames);
      const bool plays = c.graphId < 56 || (c.graphId >= 60 && c.graphId < 64);
      for (size_t i = 0; i < std::size(voiceBuses); ++i) {
        InBuffer2_c& bus = dravo->GetBus(voiceBuses[i]);
        const std::vector<float> after(bus.GetSlot(0), bus.GetSlot(0) + kFrames);
        if (voiceBuses[i] != c.bus || !plays) {
          EXPECT_EQ(after, before[i]) << bus.GetName() << " untouched";
          continue;
        }
        float peak = 0.0f;
        for (int32_t f = 0; f < kFrames; ++f) peak = std::max(peak, std::fabs(after[f] - before[i][f]));
        EXPECT_GT(peak, 0.1f) << bus.GetName() << " carries the layer";
      }
    }
  }
}

}  // namespace
}  // namespace product_test
