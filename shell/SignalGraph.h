// SignalGraph: the module table and the patch bay as a product builds and
// walks its signal graph. A product registers its module rows, fills their
// columns, connects their inputs and adds routes while it opens; the value
// core asks which row holds a module and which storage kind a set has; the
// idle side re-applies an instrument's conditional routes after a change.
//
// It is also the link every bound module holds (ShellLink_c): a module can
// only ask for its starting routes and for its copies to be recalculated,
// never reach the rest of the shell.
//
// Threads: rows and routes are built on the thread that opens, before audio
// runs. RouteStartingPart runs on the audio thread at a note start;
// ApplySignalRoutes on any thread (it hands its work to the audio side when a
// block may be running); ApplyToModuleCopies on the thread of the value change.
// Lifetime: a part of its Synth (SynthParts); the table, the bay, the gate and the
// posting rules it refers to are the Synth's and outlive it.
#pragma once

#include <cstdint>

#include "framework/ParameterEpoch.h"
#include "framework/ShellLink.h"
#include "shell/FrameBitSets.h"

class AudioGate;
class AudioPatchBay_c;
class CommandPost;
class InBuffer2_c;
class ModuleTable_c;
class ParaSet_c;
class Part_c;

class SignalGraph final : public ShellLink_c {
 public:
  // owner: the Synth whose thread state tells its audio side apart;
  // instruments: how many instruments routes may be applied for.
  SignalGraph(ModuleTable_c& table, AudioPatchBay_c& patchBay, AudioGate& gate, CommandPost& post, const void* owner,
              int32_t instruments)
      : table_(table), patchBay_(patchBay), gate_(gate), post_(post), owner_(owner), instruments_(instruments) {}
  SignalGraph(const SignalGraph&) = delete;
  SignalGraph& operator=(const SignalGraph&) = delete;

  // --- Building (the thread that opens) ---------------------------------------
  // Writes the row number to *row on success; a row of one module is bound at once.
  void RegisterModuleRow(int32_t* row, Part_c* first, int32_t indexKey, int32_t count, int32_t storageKind);
  // The row is bound when its last column is filled.
  bool SetModuleRowEntry(int32_t row, int32_t column, Part_c* module);
  void BindModuleRow(int32_t row);
  // which 0: the modules' first input, otherwise their second.
  void ConnectRowInput(int32_t row, InBuffer2_c* bus, int32_t which);
  // Without a condition (parameter -1) the route is fixed and applied at once;
  // otherwise it holds for an instrument whose set of the condition part has
  // the value. The label is kept by pointer.
  int32_t AddSignalRoute(const char* label, int32_t sourceRow, InBuffer2_c* target, InBuffer2_c* secondTarget,
                         Part_c* conditionPart, int32_t conditionParameter, int32_t conditionValue);
  // Every conditional route that holds for the instrument gives its row's
  // modules their links for the instrument's set.
  void ApplySignalRoutes(int32_t instrument);
  // The table of per-copy frame bit sets every oscillator keeps.
  FrameBitSets& GetFrameBitSets() { return frameBitSets_; }
  // The rows and the buses' routes the graph is made of.
  ModuleTable_c& Table() { return table_; }
  AudioPatchBay_c& PatchBay() { return patchBay_; }

  // --- Rows ---------------------------------------------------------------------
  // The row whose first column is the module, else the first row holding it
  // in a later column, else -1.
  int32_t FindModuleRow(const Part_c* module) const;
  // From *cursor on, the next module of the row whose current set is set;
  // null at the row's end or an empty column.
  Part_c* NextModuleOfRow(int32_t row, int32_t* cursor, int32_t set) const;
  // Storage kind of the row whose shared set this is: 0 a set per program
  // (also for a set of no row), 1 per effect program, 2 single.
  int32_t GetStorageKind(const ParaSet_c* set) const;

  // --- ShellLink_c --------------------------------------------------------------
  void RouteStartingPart(Part_c* part, int32_t set) override;
  // Recalculates every module of the part's row whose current set is set.
  void ApplyToModuleCopies(int32_t flag, int32_t set, Part_c* part, int32_t index) override;
  uint32_t HandOffs() const override;
  bool HandedOver(uint32_t since, int32_t flag, int32_t set, const Part_c* part, int32_t index) const override;
  std::atomic<uint32_t>* ParameterWrites() override { return parameterEpoch_.Counter(); }
  // The write epoch of this instance's sets: what its held-note caches ask.
  const ParameterEpoch_c& ParameterEpoch() const { return parameterEpoch_; }

 private:
  ModuleTable_c& table_;
  AudioPatchBay_c& patchBay_;
  AudioGate& gate_;
  CommandPost& post_;
  const void* const owner_;
  const int32_t instruments_;
  FrameBitSets frameBitSets_;
  ParameterEpoch_c parameterEpoch_;
};
