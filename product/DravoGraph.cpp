// The signal graph, built once per open from the tables of
// DravoGraphTables.cpp: voices bound to the shell and their control streams,
// module rows registered (the product's modules, then the voices' with one
// column per voice), buses named and connected, routes added, the effect
// section started.
#include <algorithm>

#include "product/Dravo.h"
#include "product/DravoGraphTables.h"
#include "shell/AudioPorts.h"
#include "shell/InstrumentLink.h"
#include "shell/ModuleTable.h"
#include "shell/SharedTables.h"
#include "shell/SignalGraph.h"
#include "shell/SynGlo.h"
#include "shell/SynGloIns.h"
#include "shell/SynthParts.h"
#include "shell/VoiceTable.h"

namespace {

// Graph ids of the product's own modules.
constexpr int32_t kGlobalsId = 0;
constexpr int32_t kFirstTimeSampleId = 1;
constexpr int32_t kFirstWavetableId = 5;
constexpr int32_t kFirstMultisampleId = 9;
constexpr int32_t kFirstRackId[3] = {100, 120, 140};
constexpr int32_t kStepSeqId = 160;
constexpr int32_t kChordMemId = 161;
constexpr int32_t kFirstEffectPannerId = 162;

// The voice's filter-path 5.1 panners (the third and fourth).
constexpr int32_t kPathPanner[2] = {2, 3};

const float* TemplateOf(dravo_graph::Template fill) {
  return fill == dravo_graph::Template::kUnity ? UnityTable.data() : SilenceTemplate.data();
}

}  // namespace

void Dravo_c::CountUncachedWritesApart() {
  const auto sharedWhole = [this](const ParaSet_c* set) {
    return set == globals_.GetParaSet() || set == Parts().GetSynGlo().GetParaSet();
  };
  // The voices' module sets: each parameter none of a held note's caches
  // derives anything from.
  DravoTone_c& voice = voices_[0];
  for (const dravo_graph::Row& row : dravo_graph::Rows()) {
    const Part_c* module = row.perVoice ? voice.GraphModule(row.graphId) : nullptr;
    ParaSet_c* set = module != nullptr ? module->GetParaSet() : nullptr;
    if (set == nullptr || sharedWhole(set)) continue;
    for (int32_t index = 0; index < set->GetCount(); ++index) {
      if (!voice.PiecesKeepFrom(set, index)) set->CountWritesIn(index, &uncachedWrites_);
    }
  }
  // Each instrument's count of sounding notes, which every note start and
  // end writes, is shown and read by no cache: counted with the instance's
  // writes it made each note forget every voice's caches.
  if (ParaSet_c* settings = Parts().GetSynGloIns().GetParaSet()) {
    settings->CountWritesIn(SynGloIns_c::kNotesOn, &uncachedWrites_);
  }
  // The racks' sets that no voice shares, whole (a shared one was counted
  // above, parameter by parameter).
  auto readByVoices = [this, &sharedWhole](const ParaSet_c* set) {
    if (sharedWhole(set)) return true;
    for (const dravo_graph::Row& row : dravo_graph::Rows()) {
      const Part_c* module = row.perVoice ? voices_[0].GraphModule(row.graphId) : nullptr;
      if (module != nullptr && module->GetParaSet() == set) return true;
    }
    return false;
  };
  for (int32_t rack = 0; rack < 3; ++rack) {
    for (int32_t id = 0; id < dravo_fx::kRackGraphIds; ++id) {
      Part_c* module = GraphModule(kFirstRackId[rack] + id);
      ParaSet_c* set = module != nullptr ? module->GetParaSet() : nullptr;
      if (set != nullptr && !readByVoices(set)) set->CountWritesIn(&uncachedWrites_);
    }
  }
}

InBuffer2_c& Dravo_c::GetBus(int32_t bus) {
  return buses_[std::clamp(bus, 0, 2 * kBusesPerGroup - 1)];
}

Part_c* Dravo_c::GraphModule(int32_t graphId) {
  auto in = [graphId](int32_t first, int32_t count) { return graphId >= first && graphId < first + count; };
  if (graphId == kGlobalsId) return &globals_;
  if (in(kFirstTimeSampleId, kLayers)) return &timeSamples_[graphId - kFirstTimeSampleId];
  if (in(kFirstWavetableId, kLayers)) return &wavetables_[graphId - kFirstWavetableId];
  if (in(kFirstMultisampleId, kLoopLayers)) return &multisamples_[graphId - kFirstMultisampleId];
  for (int32_t rack = 0; rack < 3; ++rack) {
    if (in(kFirstRackId[rack], dravo_fx::kRackGraphIds)) {
      return instrument_.GetRack(rack).GraphModule(graphId - kFirstRackId[rack]);
    }
  }
  if (graphId == kStepSeqId) return &instrument_.GetStepSeq();
  if (graphId == kChordMemId) return &instrument_.GetChordMem();
  if (in(kFirstEffectPannerId, DravoInst_c::kEffectPanners)) {
    return &instrument_.GetEffectPanner(graphId - kFirstEffectPannerId);
  }
  return nullptr;
}

void Dravo_c::BuildSignalGraph() {
  presetFolder_[0] = 0;

  DravoVoiceStores stores;
  for (int32_t n = 0; n < kLayers; ++n) {
    stores.timeSamples[n] = &timeSamples_[n];
    stores.wavetables[n] = &wavetables_[n];
  }
  for (int32_t n = 0; n < kLoopLayers; ++n) stores.multisamples[n] = &multisamples_[n];
  const DravoVoiceShell shell{&Parts().Instruments(), &Parts().Link(), &Parts().Graph(), &Parts().GetSynGlo()};
  for (int32_t i = 0; i < kVoices; ++i) {
    voices_[i].Attach(&shell, &globals_, &Parts().Graph().GetFrameBitSets(), i, stores);
    voices_[i].SetLadderBatch(&instrument_.GetLadderBatch());
    voices_[i].SetAlltypeBatch(&instrument_.GetAlltypeBatch());
    Parts().VoiceSlots().Set(i, &voices_[i]);
  }

  IntTable rows;
  rows.Init(dravo_graph::kGraphIds);
  // Without the table every id would read row 0.
  if (rows.Slot(0) == nullptr) return;
  for (const dravo_graph::Row& row : dravo_graph::Rows()) {
    Part_c* first = row.perVoice ? voices_[0].GraphModule(row.graphId) : GraphModule(row.graphId);
    Parts().Graph().RegisterModuleRow(rows.Slot(row.graphId), first, row.indexKey, row.perVoice ? kVoices : 1,
                                      kStorePerProgram);
  }
  // A voice row is bound once its last column is in: its 32 modules then
  // share the set voice 0's module made.
  for (int32_t j = 1; j < kVoices; ++j) {
    for (const dravo_graph::Row& row : dravo_graph::Rows()) {
      if (row.perVoice)
        Parts().Graph().SetModuleRowEntry(rows.Get(row.graphId), j, voices_[j].GraphModule(row.graphId));
    }
  }

  CountUncachedWritesApart();

  const auto buses = dravo_graph::Buses();
  for (int32_t b = 0; b < static_cast<int32_t>(buses.size()); ++b) {
    const dravo_graph::BusRow& row = buses[b];
    if (row.external) {
      // The host's block may be larger than a piece: the output bus holds it.
      GetBus(b).AttachExternal(row.name, std::max(dravo_graph::kBusCapacity, Parts().Ports().GetBusFrames()),
                               row.channels, TemplateOf(row.fill));
    } else {
      GetBus(b).Create(row.name, dravo_graph::kBusCapacity, row.channels, TemplateOf(row.fill), row.clearPerVoice,
                       row.clearPerPiece);
    }
  }
  for (const dravo_graph::Connection& c : dravo_graph::Connections()) {
    const int32_t row = rows.Get(c.graphId);
    // A row the build does not have reads nothing (-1 would only list the bus).
    if (row >= 0) Parts().Graph().ConnectRowInput(row, &GetBus(c.bus), 0);
  }
  for (const dravo_graph::Route& r : dravo_graph::Routes()) {
    const bool conditional = r.conditionParameter != dravo_graph::kNoCondition;
    InBuffer2_c* second = r.secondTarget == dravo_graph::kNoBus ? nullptr : &GetBus(r.secondTarget);
    Parts().Graph().AddSignalRoute(r.label, rows.Get(r.graphId), &GetBus(r.target), second,
                                   conditional ? &globals_ : nullptr, r.conditionParameter, r.conditionValue);
  }

  instrument_.SetBuses(&GetBus(dravo_graph::kEffBuf0), &GetBus(dravo_graph::kEffBuf1), &GetBus(dravo_graph::kEffBufX),
                       &GetBus(dravo_graph::kOutBuf));
  instrument_.SetPathPanners(&voices_[0].GetPan51(kPathPanner[0]), &voices_[0].GetPan51(kPathPanner[1]));
  instrument_.StartEffects(Parts().ForInstruments(), &Parts().Graph().ParameterEpoch(), 0, &globals_);
  // The slots take the effects of the settings in place now: without a
  // program ever loaded the instrument would otherwise stay silent.
  ReactToEffectSlots(0, nullptr, -1);
  rows.Free();
}
