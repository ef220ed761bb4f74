#include "product/DravoInst.h"

#include <algorithm>
#include <cstddef>

#include "platform/os/Assert.h"
#include "platform/os/AudioThreadMark.h"
#include "product/DravoGlo.h"
#include "shell/InBuffer2.h"
#include "shell/InstrumentShell.h"

namespace {

// Children come in triples (rack 0, rack 1, rack X) of one type; the three
// effect-bus panners take the place of a type before the ping-pong delay.
constexpr int32_t kPannerTriple = -1;
constexpr int32_t kChildTypes[] = {
    dravo_glo::kDelay,       dravo_glo::kChorus,  dravo_glo::kPhaser,  dravo_glo::kFilter,         dravo_glo::kReverb,
    dravo_glo::kStereoDelay, dravo_glo::kFlanger, dravo_glo::kGator,   dravo_glo::kStereoEnhancer, dravo_glo::kParamEq,
    dravo_glo::kCrusher,     kPannerTriple,       dravo_glo::kPingPong};
static_assert(std::size(kChildTypes) * 3 == DravoInst_c::kChildren);
static_assert(DravoSwitches::kSlots == DravoInst_c::kSlots);

// The note that starts (and so binds) every effect module once.
constexpr int32_t kStartKey = 60;
constexpr int32_t kStartVelocity = 100;

// The lines of `bytes` (at least 1) bytes from `p` on, asked for writing.
void PrefetchBytes(const void* p, size_t bytes) {
  const auto* const b = static_cast<const char*>(p);
  for (size_t i = 0; i < bytes; i += 64) __builtin_prefetch(b + i, 1, 3);
  __builtin_prefetch(b + bytes - 1, 1, 3);
}

// Sounding voices from which on the voices' own lines push the section's
// out of the nearest cache (a voice's piece touches about 2.6 KB).
constexpr int32_t kPrefetchVoices = 8;

// What a piece reads of a slot's module without knowing its type: the base's
// fields and a delay's own.
constexpr size_t kModuleBytes = 384;

}  // namespace

DravoInst_c::DravoInst_c() : InstrumentWithSeq_c(6) {
  for (int32_t i = 0; i < kEffectPanners; ++i) effectPanners_[i].SetInputGain(kEffectPannerGain[i]);
  // Each rack's gate steps along with the host's bars as this instrument sees them.
  for (int32_t rack = 0; rack < 3; ++rack) GetRack(rack).SetInstrument(this);
  int32_t child = 0;
  for (int32_t type : kChildTypes) {
    for (int32_t rack = 0; rack < 3; ++rack, ++child) {
      Part_c* module = type == kPannerTriple ? static_cast<Part_c*>(&effectPanners_[rack]) : GetRack(rack).Module(type);
      SetChild(child, module);
    }
  }
}

DravoInst_c::~DravoInst_c() = default;

DravoRackBase_c& DravoInst_c::GetRack(int32_t rack) {
  if (rack <= 0) return rack0_;
  return rack == 1 ? static_cast<DravoRackBase_c&>(rack1_) : rackX_;
}

Pan51_c& DravoInst_c::GetEffectPanner(int32_t i) {
  return effectPanners_[std::clamp(i, 0, kEffectPanners - 1)];
}

VariatorInst_c* DravoInst_c::GetSlotModule(int32_t slot) const {
  return slot >= 0 && slot < kSlots ? slots_[slot].load() : nullptr;
}

void DravoInst_c::SetBuses(InBuffer2_c* effect0, InBuffer2_c* effect1, InBuffer2_c* effectX, InBuffer2_c* output) {
  effect0_ = effect0;
  effect1_ = effect1;
  effectX_ = effectX;
  output_ = output;
}

void DravoInst_c::SetPathPanners(Pan51_c* path1, Pan51_c* path2) {
  pathPanners_[0] = path1;
  pathPanners_[1] = path2;
}

void DravoInst_c::StartEffects(const InstrumentShell& shell, const ParameterEpoch_c* epoch, int32_t index,
                               DravoGlo_c* globals) {
  Setup(shell, index, kPolyphony, false);
  globals_ = globals != nullptr ? globals->GetSetParameters(index) : nullptr;
  // A new set may sit where an earlier one was: its switches are read afresh.
  switches_ = epoch != nullptr ? DravoSwitches{*epoch} : DravoSwitches{};
  if (globals_ == nullptr) return;
  const Note_c start(kStartKey, kStartVelocity);
  for (int32_t c = 0; c < GetChildCount(); ++c) {
    if (Part_c* module = GetChild(c)) module->StartNote(index, start, false);
  }
  // The voices' filter-path panners run here too, so they need the
  // instrument's set whether or not voice 0 ever plays.
  for (Pan51_c* panner : pathPanners_) {
    if (panner != nullptr) panner->StartNote(index, start, false);
  }
}

void DravoInst_c::SetSlotMix(float value, int32_t slot) {
  if (slot < 0 || slot >= kSlots) return;
  if (slot >= 2) {
    SetEffectMix(dravo_glo::kSlotType[slot], value);
    return;
  }
  // Every module of the rack takes it, so a later type change keeps the mix.
  const DravoRackBase_c& rack = GetRack(slot);
  for (int32_t type = 0; type < dravo_glo::kEffectTypes; ++type) {
    VariatorInst_c* module = rack.Module(type);
    if (module != nullptr && dravo_fx::kWetParameter[type] >= 0) {
      module->SetNormalised(GetIndex(), dravo_fx::kWetParameter[type], value);
    }
  }
}

void DravoInst_c::SetEffectMix(int32_t typeIndex, float value) {
  if (globals_ == nullptr || typeIndex < 0 || typeIndex >= dravo_glo::kParameterCount) return;
  const int32_t type = globals_[typeIndex].GetInt();
  if (type < 0 || type >= dravo_glo::kEffectTypes || dravo_fx::kWetParameter[type] < 0) return;
  if (VariatorInst_c* module = rackX_.Module(type)) {
    module->SetNormalised(GetIndex(), dravo_fx::kWetParameter[type], value);
  }
}

void DravoInst_c::AssignSlots() {
  // Activating allocates lines, deactivating waits for the audio thread and
  // frees them.
  DRAVO_ASSERT(!platform::IsAudioThread());
  if (globals_ == nullptr) return;
  LockGuard_c guard(slotLock_);
  VariatorInst_c* next[kSlots];
  const VariatorInst_c* old[kSlots];
  bool on[kSlots];
  for (int32_t s = 0; s < kSlots; ++s) {
    next[s] = GetRack(std::min(s, 2)).Module(globals_[dravo_glo::kSlotType[s]].GetInt());
    old[s] = slots_[s].load();
    on[s] = IsOn(dravo_glo::kSlotOn[s]);
  }
  // A module gets its lines once a slot that is on uses it (slots 2 to 5
  // share rack X) and keeps them while that slot keeps its type: a slot
  // switched off freezes its effect, and back on it goes on from the same
  // lines at the block that reads the switch. A type that was never on in
  // its slot holds no lines.
  auto wanted = [&](const VariatorInst_c* m) {
    for (int32_t s = 0; s < kSlots; ++s) {
      if (next[s] == m && (on[s] || (old[s] == m && m->IsActive()))) return true;
    }
    return false;
  };
  // The new effects are made ready before any slot points at them, and the
  // old ones keep sounding until the slots change: a block sees either.
  for (int32_t s = 0; s < kSlots; ++s) {
    if (on[s] && next[s] != nullptr && !next[s]->IsActive()) next[s]->Activate();
  }
  for (int32_t s = 0; s < kSlots; ++s) slots_[s].store(next[s]);
  for (int32_t rack = 0; rack < 3; ++rack) {
    for (int32_t type = 0; type < dravo_glo::kEffectTypes; ++type) {
      VariatorInst_c* m = GetRack(rack).Module(type);
      if (m != nullptr && m->IsActive() && !wanted(m)) m->Deactivate();
    }
  }
}

bool DravoInst_c::SlotHasLines(int32_t slot) const {
  const VariatorInst_c* module = GetSlotModule(slot);
  return module != nullptr && module->IsActive();
}

bool DravoInst_c::IsOn(int32_t index) const {
  return globals_[index].IsOn();
}

void DravoInst_c::RunPathPanners(uint32_t switches, int32_t frames) {
  for (int32_t p = 0; p < 2; ++p) {
    if (pathPanners_[p] != nullptr && DravoSwitches::Has(switches, DravoSwitches::kPathOn + p) &&
        DravoSwitches::Has(switches, DravoSwitches::kPathPan51 + p)) {
      pathPanners_[p]->Process(frames);
    }
  }
}

bool DravoInst_c::SlotRuns(uint32_t switches, int32_t slot, const VariatorInst_c* module) {
  return DravoSwitches::Has(switches, DravoSwitches::kSlotOn + slot) && module->IsActive();
}

bool DravoInst_c::RunInputSlot(uint32_t switches, int32_t slot, VariatorInst_c* module, InBuffer2_c* bus, bool input,
                               int32_t frames) {
  if (SlotRuns(switches, slot, module)) return module->Run(input, frames);
  if (input && effectX_ != nullptr && bus != nullptr) effectX_->MixFrom(bus, frames, false, nullptr);
  return input;
}

void DravoInst_c::PrefetchSection(uint32_t switches) const {
  // The section's fields from the effect panners to the output bus, in the
  // order the class declares them.
  DRAVO_ASSERT(reinterpret_cast<const char*>(&output_) > reinterpret_cast<const char*>(&effectPanners_));
  PrefetchBytes(&effectPanners_,
                reinterpret_cast<const char*>(&output_ + 1) - reinterpret_cast<const char*>(&effectPanners_));
  for (const Pan51_c* panner : pathPanners_) {
    if (panner != nullptr) PrefetchBytes(panner, sizeof(Pan51_c));
  }
  for (int32_t s = 0; s < kSlots; ++s) {
    const VariatorInst_c* module = slots_[s].load(std::memory_order_relaxed);
    if (module != nullptr && DravoSwitches::Has(switches, DravoSwitches::kSlotOn + s))
      PrefetchBytes(module, kModuleBytes);
  }
  for (const InBuffer2_c* bus : {effect0_, effect1_, effectX_, output_}) {
    if (bus != nullptr) PrefetchBytes(bus, sizeof(InBuffer2_c));
  }
}

void DravoInst_c::RenderEffects(int32_t frames) {
  // Without the global set (its allocation failed) the section stays silent.
  const uint32_t on = globals_ != nullptr ? switches_.Read(globals_) : 0;
  // The voices have pushed the section's lines far out of the cache, and its
  // modules would wait for them one after another (each block's handshake
  // is a locked store, which lets no later read ahead of it): asked for
  // all at once first, they arrive together. Their buses' samples are left
  // to come as they are read: asked for too, they made the piece slower.
  // A few voices leave the lines in the nearest cache, where asking only
  // costs.
  if (globals_ != nullptr && GetSoundingVoices() >= kPrefetchVoices) PrefetchSection(on);
  // The path buses are complete once no voice's filters wait any more.
  ladderBatch_.Flush();
  alltypeBatch_.Flush();
  if (globals_ == nullptr) return;
  const bool input = GetVoiceStarted() || GetSoundingVoices() > 0;
  if (input) RunPathPanners(on, frames);
  // Read once each, and tested together: a loop kept them in memory.
  static_assert(kSlots == 6);
  VariatorInst_c* const slot[kSlots] = {
      slots_[0].load(std::memory_order_acquire), slots_[1].load(std::memory_order_acquire),
      slots_[2].load(std::memory_order_acquire), slots_[3].load(std::memory_order_acquire),
      slots_[4].load(std::memory_order_acquire), slots_[5].load(std::memory_order_acquire)};
  if (!slot[0] || !slot[1] || !slot[2] || !slot[3] || !slot[4] || !slot[5]) return;
  SetVoiceStarted(input);
  const bool a = RunInputSlot(on, 0, slot[0], effect0_, input, frames);
  // The effect panners are Pan51_c themselves: called directly, a piece
  // reads no table of theirs.
  if (DravoSwitches::Has(on, DravoSwitches::kEffectPan51 + 0)) effectPanners_[0].Pan51_c::Process(frames);
  const bool b = RunInputSlot(on, 1, slot[1], effect1_, input, frames);
  bool chain = a || b;
  for (int32_t s = 2; s < kSlots; ++s) {
    if (SlotRuns(on, s, slot[s])) chain = slot[s]->Run(chain, frames);
    if (s == 3 && DravoSwitches::Has(on, DravoSwitches::kEffectPan51 + 1)) effectPanners_[1].Pan51_c::Process(frames);
  }
  if (DravoSwitches::Has(on, DravoSwitches::kEffectPan51 + 2)) effectPanners_[2].Pan51_c::Process(frames);
  SetInstrumentActive(chain);
  SetVoiceStarted(GetSoundingVoices() > 0);
}

InBuffer2_c* DravoInst_c::GetBlockListenerB(int32_t j) {
  return j == 0 ? output_ : nullptr;
}
