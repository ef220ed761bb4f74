// DravoInst_c: the product's one instrument: the shell's instrument with
// chord memory and arpeggiator, extended by the insert-effect section. Three racks hold a module of each effect type
// (DravoRack.h); six slots each run the module of their type in their rack;
// three 5.1 panners place the effect bus in the output.
//
// Signal flow of one piece, after the voices (RenderEffects):
//   voices -> "EffBuf0" (filter path 1), "EffBuf1" (filter path 2)
//   slot 0 (rack 0): "EffBuf0" added into "EffBufX"; panner FX0
//   slot 1 (rack 1): "EffBuf1" added into "EffBufX"
//   slots 2 to 5 (rack X) in place on "EffBufX"; panner FX3 after slot 3,
//   panner FX5 after slot 5; the panners add into "OutBuf".
// A slot 0 or 1 that is off passes its bus through while input is present.
// Each running slot keeps the chain alive for its tail (VariatorBase_c::Run);
// the instrument's rendering flag follows the chain, so the instrument
// stops rendering once the chain has died out and no voice sounds.
//
// The filter-path 5.1 panners of the voices read "EffBuf0" and "EffBuf1",
// which every voice of the piece adds into. Run by each voice they would add
// the earlier voices' signal again; the instrument runs voice 0's pair (their
// parameters are shared by all voices, and the panner is linear) once per
// piece on the summed buses instead, so each voice is heard once.
//
// A module is active and holds its lines from the time a slot that is on
// uses it until no slot holds its type any more; a type that was never on
// holds none. Switching a slot whose module is active takes effect at the
// block that reads the switch: off freezes the effect, on resumes it.
// Slot changes (AssignSlots) run off the audio thread (a type moved there, or
// a slot switched on whose module has no lines, is taken over on the idle
// side): a module joining a slot that is on is activated first (its lines
// allocated while no slot points at it), then the slot pointers change
// (atomic stores), then a module that no slot holds is deactivated
// (Part_c::Deactivate waits while the audio thread is inside it, then its
// lines are freed). The old effect sounds until the
// pointers change; the audio thread reads each pointer once per piece and
// only ever processes active modules (the effects' own handshake), so it
// never sees a half-built or freed effect.
#pragma once

#include <atomic>
#include <cstdint>

#include "product/DravoAlltypeBatch.h"
#include "product/DravoLadderBatch.h"
#include "product/DravoRack.h"
#include "product/DravoSwitches.h"
#include "shell/InstrumentWithSeq.h"
#include "variators/Pan51.h"

class DravoGlo_c;
class InBuffer2_c;
struct InstrumentShell;
class ParameterEpoch_c;
class Parameter_c;

// Final: the section's own calls (voice flags) then need no table look-up.
class DravoInst_c final : public InstrumentWithSeq_c {
 public:
  static constexpr int32_t kSlots = 6;
  static constexpr int32_t kEffectPanners = 3;
  static constexpr int32_t kChildren = 39;
  static constexpr int32_t kPolyphony = 32;
  // Output gains of the effect-bus panners FX0, FX3, FX5.
  static constexpr float kEffectPannerGain[kEffectPanners] = {2.2f, 2.5f, 2.8f};

  DravoInst_c();
  ~DravoInst_c() override;

  // The buses the section reads and writes; set by the signal graph.
  void SetBuses(InBuffer2_c* effect0, InBuffer2_c* effect1, InBuffer2_c* effectX, InBuffer2_c* output);
  // Voice 0's filter-path 5.1 panners, run once per piece for all voices.
  void SetPathPanners(Pan51_c* path1, Pan51_c* path2);
  // Binds the instrument and starts every effect module once, at open; the
  // epoch is that of the instance's sets, which the switches follow.
  void StartEffects(const InstrumentShell& shell, const ParameterEpoch_c* epoch, int32_t index, DravoGlo_c* globals);

  // The mix amount of a slot (normalised 0..1) to the wet parameter of the
  // module or modules behind it.
  void SetSlotMix(float value, int32_t slot);
  // The value to the wet parameter of the rack-X module of the type that the
  // type parameter typeIndex holds.
  void SetEffectMix(int32_t typeIndex, float value);
  // Takes the slots' modules from their type parameters (never on the audio
  // thread).
  void AssignSlots();

  void RenderEffects(int32_t frames) override;
  InBuffer2_c* GetBlockListenerB(int32_t j) override;

  VariatorInst_c* GetSlotModule(int32_t slot) const;
  // Whether the slot's module is active (holds its lines), so switching the
  // slot on needs no allocation.
  bool SlotHasLines(int32_t slot) const;
  DravoRackBase_c& GetRack(int32_t rack);
  Pan51_c& GetEffectPanner(int32_t i);
  Parameter_c* GetGlobalParameters() const { return globals_; }
  // Where a voice's ladder pair waits for the next voice's (the voices
  // render one after another); the rest is rendered before the effects.
  DravoLadderBatch_c& GetLadderBatch() { return ladderBatch_; }
  DravoAlltypeBatch_c& GetAlltypeBatch() { return alltypeBatch_; }

 private:
  bool IsOn(int32_t index) const;
  // switches: the piece's DravoSwitches bits.
  void RunPathPanners(uint32_t switches, int32_t frames);
  // Whether the slot's module runs: the slot is on and the module active. A
  // slot switched on in the block whose module has no lines acts as off
  // until the idle side has activated the module (allocated its lines).
  static bool SlotRuns(uint32_t switches, int32_t slot, const VariatorInst_c* module);
  // Asks the cache for the section's own fields, the panners, the modules
  // of the slots that are on and the section's buses (their state, not
  // their samples).
  void PrefetchSection(uint32_t switches) const;
  // Slot 0 or 1: the slot's module runs, or its bus passes through.
  bool RunInputSlot(uint32_t switches, int32_t slot, VariatorInst_c* module, InBuffer2_c* bus, bool input,
                    int32_t frames);

  DravoRack_c<false> rack0_;
  DravoRack_c<false> rack1_;
  DravoRack_c<true> rackX_;
  // From here to output_ what the section reads each piece (PrefetchSection
  // asks for the lines in between).
  Pan51_c effectPanners_[kEffectPanners];
  std::atomic<VariatorInst_c*> slots_[kSlots] = {};
  Parameter_c* globals_ = nullptr;
  // The section's switches, kept between pieces (audio thread).
  DravoSwitches switches_;
  Pan51_c* pathPanners_[2] = {};
  InBuffer2_c* effect0_ = nullptr;
  InBuffer2_c* effect1_ = nullptr;
  InBuffer2_c* effectX_ = nullptr;
  InBuffer2_c* output_ = nullptr;
  // Serialises slot assignments made from different threads.
  Lock_c slotLock_;
  DravoLadderBatch_c ladderBatch_;
  DravoAlltypeBatch_c alltypeBatch_;
};
