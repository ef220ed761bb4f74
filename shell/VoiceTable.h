// VoiceTable: the product's voice objects, one per voice slot of the note
// table (PolyNoteTable_c says which slot plays what), the halves they all
// share, and the zone cross-fade gain each voice's current note started with.
//
// Threads: open allocates the slots and the product fills them before audio
// runs; close frees them once no block can run. The block reads the slots
// and writes a voice's gain at its start (audio thread only); the gains are
// made once, at construction, so the block never meets a missing one.
#pragma once

#include <cstdint>
#include <memory>

#include "shell/ToneLinks.h"

class VoiceTable {
 public:
  // Gains for count voices, each 1; ignored for a negative count.
  void InitGains(int32_t count);
  // count empty slots; false (and no slots) without memory.
  bool Allocate(int32_t count);
  void Free();
  bool IsAllocated() const { return slots_ != nullptr; }
  // False outside the slots (or without them).
  bool Set(int32_t voice, ShellVoice_c* tone);
  // Null outside the slots or for an empty one.
  ShellVoice_c* Get(int32_t voice) const;
  // Halves right for every voice the slots held since they were allocated
  // (or freed): the ones those voices name (ShellVoice_c::GetHalves) while
  // all name the same, else the calls through each voice's table.
  ShellVoice_c::Halves SharedHalves() const { return halves_; }
  int32_t Count() const { return slots_ ? count_ : 0; }
  // The Count() slots, for a walk that reads many.
  ShellVoice_c* const* Slots() const { return slots_.get(); }
  // Ignored outside the gains.
  void SetLayerGain(int32_t voice, float gain);
  // 0 outside the gains.
  float LayerGain(int32_t voice) const;

 private:
  std::unique_ptr<ShellVoice_c*[]> slots_;
  int32_t count_ = 0;
  ShellVoice_c::Halves halves_ = ShellVoice_c::ByTable();
  // No voice was set since the slots were allocated.
  bool noHalvesYet_ = true;
  std::unique_ptr<float[]> gains_;
  int32_t gainCount_ = 0;
};
