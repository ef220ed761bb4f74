#include "shell/SignalGraph.h"

#include "framework/CmdBuffer.h"
#include "framework/Part.h"
#include "shell/AudioGate.h"
#include "shell/AudioPatchBay.h"
#include "shell/CommandPost.h"
#include "shell/ModuleTable.h"
#include "shell/QueueCommand.h"
#include "shell/SynthThreadState.h"

void SignalGraph::RegisterModuleRow(int32_t* row, Part_c* first, int32_t indexKey, int32_t count, int32_t storageKind) {
  table_.RegisterModuleRow(row, first, indexKey, count, storageKind);
}

bool SignalGraph::SetModuleRowEntry(int32_t row, int32_t column, Part_c* module) {
  return table_.SetModuleRowEntry(row, column, module);
}

void SignalGraph::BindModuleRow(int32_t row) {
  table_.BindModuleRow(row);
}

void SignalGraph::ConnectRowInput(int32_t row, InBuffer2_c* bus, int32_t which) {
  table_.ConnectRowInput(row, bus, which != 0);
}

int32_t SignalGraph::AddSignalRoute(const char* label, int32_t sourceRow, InBuffer2_c* target,
                                    InBuffer2_c* secondTarget, Part_c* conditionPart, int32_t conditionParameter,
                                    int32_t conditionValue) {
  return patchBay_.AddRoute(label, sourceRow, -1, -1, target, secondTarget, conditionPart, conditionParameter,
                            conditionValue);
}

void SignalGraph::ApplySignalRoutes(int32_t instrument) {
  if (instrument < 0 || instrument >= instruments_) return;
  // Routing pointers are the audio thread's: a module writes a whole piece
  // through the pair it began with. The audio side (the block, or a host
  // call on the audio thread) changes them at once; another thread's change
  // waits in the audio queue for the start of the next block, unless no
  // block can run (the gate is closed and its life-cycle lock is ours, as in
  // open), when it applies at once. The lock is only tried, so no lock order
  // is added.
  const SynthThreadState* state = FindThreadState(owner_);
  if (state != nullptr && state->audioSide) {
    patchBay_.ApplyRoutesForInstrument(instrument);
    return;
  }
  Lock_c& serial = gate_.Serial();
  if (serial.TryEnter()) {
    const bool quiet = !gate_.CanProcess();
    if (quiet) patchBay_.ApplyRoutesForInstrument(instrument);
    serial.Leave();
    if (quiet) return;
  }
  post_.PostAudioCommand(AudioQueueCommand::kApplyRoutes, static_cast<int16_t>(instrument), 0, nullptr, nullptr,
                         CmdBuffer_c::kNoDuplicates);
}

int32_t SignalGraph::FindModuleRow(const Part_c* module) const {
  if (module == nullptr) return -1;
  const int32_t first = table_.FindRowOfFirst(module);
  if (first >= 0) return first;
  const int32_t rows = table_.GetRowCount();
  for (int32_t row = 0; row < rows; ++row) {
    if (table_.RowHasModule(row, module)) return row;
  }
  return -1;
}

Part_c* SignalGraph::NextModuleOfRow(int32_t row, int32_t* cursor, int32_t set) const {
  if (cursor == nullptr) return nullptr;
  const int32_t count = table_.GetColumnCount(row);
  while (*cursor >= 0 && *cursor < count) {
    Part_c* module = table_.GetModule(row, *cursor);
    if (module == nullptr) return nullptr;
    ++*cursor;
    if (module->GetCurrentSet() == set) return module;
  }
  return nullptr;
}

int32_t SignalGraph::GetStorageKind(const ParaSet_c* set) const {
  const int32_t kind = set != nullptr ? table_.GetStorageKind(set) : -1;
  return kind < 0 ? kStorePerProgram : kind;
}

void SignalGraph::RouteStartingPart(Part_c* part, int32_t set) {
  patchBay_.RouteStartingPart(part, set);
}

namespace {

// The calling thread's last run of ApplyToModuleCopies, and how many it made.
// The part it was asked for stands for its row: the value core asks for the
// part the module's own change names (the row found again would cost a
// search of the rows).
struct HandOff {
  const SignalGraph* graph = nullptr;
  const Part_c* part = nullptr;
  int32_t flag = 0;
  int32_t set = -1;
  int32_t index = 0;
  uint32_t count = 0;
};
thread_local HandOff tLastHandOff;

}  // namespace

void SignalGraph::ApplyToModuleCopies(int32_t flag, int32_t set, Part_c* part, int32_t index) {
  const ModuleRow* const row = table_.GetRow(FindModuleRow(part));
  if (row == nullptr) return;
  // NextModuleOfRow's walk over the row read once: every host write of a
  // voice parameter reaches all of the voices' copies.
  for (int32_t column = 0; column < row->count; ++column) {
    Part_c* const module = row->modules[column];
    if (module == nullptr) break;
    if (module->GetCurrentSet() == set) module->Recalculate(flag, set, index);
  }
  HandOff& last = tLastHandOff;
  last = HandOff{this, part, flag, set, index, last.count + 1};
}

uint32_t SignalGraph::HandOffs() const {
  return tLastHandOff.count;
}

bool SignalGraph::HandedOver(uint32_t since, int32_t flag, int32_t set, const Part_c* part, int32_t index) const {
  const HandOff& last = tLastHandOff;
  return last.count != since && last.graph == this && last.part == part && last.flag == flag && last.set == set &&
         last.index == index;
}
