// ECS2_c: controller assignments, their mappings and learning.
#include "shell/ECS2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/ParaSet.h"
#include "framework/ParameterEpoch.h"
#include "framework/SafeDivide.h"
#include "platform/os/AudioThreadMark.h"
#include "platform/os/OsLib.h"

namespace {

// The Mode list's entries, picked by the Mode parameter's position 0 to 6, each padded to nine
// characters; the static_assert below checks the length.
constexpr char kLearnModeEntries[] = "Off      Learn    Clear    Clear AllLoad     Save     Rest.Fact";
// Each slot's mode list, five entries of ten characters; AssignController writes 1, and
// DropInvalidAssignments drops slots below 1.
constexpr char kSlotModeEntries[] = "Unused    Normal    Relative ARelative BRelative C";
static_assert(sizeof(kLearnModeEntries) - 1 == 7 * 9);
static_assert(sizeof(kSlotModeEntries) - 1 == 5 * 10);

constexpr int32_t kLargestNumber = 999999999;
constexpr int32_t kHighestCC = 127;
constexpr int32_t kMidiChannels = 16;
// Controller numbers with a meaning of their own for the decoder.
constexpr int32_t kDataIncrement = 96;
constexpr int32_t kDataDecrement = 97;
constexpr int32_t kNrpnLsb = 98;
constexpr int32_t kNrpnMsb = 99;
// A data step 25 ms after the last one of the same target runs at full
// speed; from 500 ms on there is no acceleration ((25 / 500 - 0.05) = 0).
constexpr double kFastStepMs = 25.0;
constexpr double kSlowFloor = 0.05;
constexpr double kSlowScale = 1.0526316;  // 1 / (1 - kSlowFloor)

// A NaN becomes the caller's fallback, since std::clamp would hand it back unchanged; any other
// value is pinned to 0..1.
float Clamp01(float t, float fallback) {
  if (std::isnan(t)) return fallback;
  return std::clamp(t, 0.0f, 1.0f);
}

}  // namespace

ECS2_c::ECS2_c(ECS2Owner_i* owner, const char* internalName) : SysGloBase_c(internalName, "ECS2"), owner_(owner) {
  ClearAll();
}

ECS2_c::~ECS2_c() = default;

int32_t ECS2_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("ECS2");
}

// The parameters are defined only when AdoptParameterSet answers true; set 0 is made current and
// every slot cleared either way.
void ECS2_c::SetupGlobalParameters(ParaSet_c** shared) {
  if (AdoptParameterSet(shared, 1, kCount)) {
    ParaSet_c& s = *paraSet_;
    auto p = [&s](int32_t i) -> Parameter_c& { return *s.GetParameter(0, i); };
    p(kVersion).DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    p(kOnOff).DefineOffOn("On/Off", 0);
    p(kMode).DefineList("Mode", "", 0, 6, 9, 0, kLearnModeEntries, nullptr);
    p(3).DefineNumeric("Glo Reserved0", "", 0.0f, 0, 1, 0, 0, 0);
    p(4).DefineNumeric("Glo Reserved1", "", 0.0f, 0, 1, 0, 0, 0);
    p(5).DefineOffOn("Glo Reserved Sw0", 0);
    p(6).DefineOffOn("Glo Reserved Sw1", 0);
    for (int32_t k = 0; k < kSlots; ++k) {
      p(Slot(k, kCCIdx)).DefineNumeric("CCIdx", "", 0.0f, 0, kLargestNumber, 0, 0, 0);
      p(Slot(k, kEditIdx)).DefineNumeric("EditIdx", "", 0.0f, -kLargestNumber, kLargestNumber, 0, 0, 0);
      p(Slot(k, kMinPar)).DefineNumeric("Min Par", "", 0.0f, 0, 1000, 1, 0, 0);
      p(Slot(k, kMaxPar)).DefineNumeric("Max Par", "", 0.0f, 0, 1000, 1, 1000, 0);
      p(Slot(k, kInsIdx)).DefineNumeric("Ins Idx", "", 0.0f, 0, 1024, 0, 0, 0);
      p(Slot(k, kMidiCh)).DefineNumeric("MIDI Ch", "", 0.0f, 0, 15, 0, 0, 0);
      p(Slot(k, kCurve)).DefineNumeric("Curve", "", 0.0f, -9, 9, 0, 0, 0);
      p(Slot(k, kSlotMode)).DefineList("Mode", "", 0, 4, 10, 0, kSlotModeEntries, nullptr);
      p(Slot(k, kMinCC)).DefineNumeric("Min CC", "", 0.0f, 0, kHighestCC, 0, 0, 0);
      // Max CC holds 127 minus the highest controller value, so its default 0 stands for 127.
      p(Slot(k, kMaxCC)).DefineNumeric("Max CC", "", 0.0f, 0, kHighestCC, 0, 0, 0);
      p(Slot(k, 10)).DefineNumeric("", "", 0.0f, 0, 1, 0, 0, 0);
    }
    s.CopyFirstSetToAll();
  }
  if (paraSet_ != nullptr) paraSet_->SetCurrentSet(0);
  ClearAll();
}

int32_t ECS2_c::Get(int32_t index) const {
  // The set looked up once: every parameter write's controller feedback
  // reads three values of each of the 128 slots.
  const Parameter_c* set = paraSet_ != nullptr ? paraSet_->GetSet(0) : nullptr;
  return set != nullptr && index >= 0 && index < paraSet_->GetCount() ? set[index].GetInt() : 0;
}

// Straight to the value: the mode actions write their own parameters
// without running the change hook again.
void ECS2_c::Put(int32_t index, int32_t value) {
  if (paraSet_ != nullptr && paraSet_->GetSet(0) != nullptr) paraSet_->SetInt(0, index, value);
}

// A negative edit index marks an inverted binding, so its absolute value is compared with the map
// index.
bool ECS2_c::SlotTargets(int32_t slot, int32_t instrument, int32_t mapIndex) const {
  return InUse(slot) && Get(Slot(slot, kInsIdx)) == instrument && std::abs(Get(Slot(slot, kEditIdx))) == mapIndex;
}

int32_t ECS2_c::UsedSlots() const {
  int32_t n = 0;
  for (int32_t k = 0; k < kSlots; ++k) n += InUse(k) ? 1 : 0;
  return n;
}

bool ECS2_c::ReadAssignment(int32_t slot, CCAss_c* record) const {
  if (record == nullptr || slot < 0 || slot >= kSlots || paraSet_ == nullptr || paraSet_->GetSet(0) == nullptr) {
    return false;
  }
  record->ccIndex = Get(Slot(slot, kCCIdx));
  record->editIndex = Get(Slot(slot, kEditIdx));
  record->minParameter = paraSet_->GetNormalised(0, Slot(slot, kMinPar));
  record->maxParameter = paraSet_->GetNormalised(0, Slot(slot, kMaxPar));
  record->minCC = Get(Slot(slot, kMinCC));
  // Stored inverted: a stored 27 reads back as a highest controller value of 100.
  record->maxCC = kHighestCC - Get(Slot(slot, kMaxCC));
  record->instrument = Get(Slot(slot, kInsIdx));
  record->midiChannel = Get(Slot(slot, kMidiCh));
  record->curve = Get(Slot(slot, kCurve));
  record->mode = Get(Slot(slot, kSlotMode));
  return true;
}

void ECS2_c::WriteAssignment(int32_t slot, const CCAss_c& record) {
  if (slot < 0 || slot >= kSlots || paraSet_ == nullptr || paraSet_->GetSet(0) == nullptr) return;
  Put(Slot(slot, kCCIdx), record.ccIndex);
  Put(Slot(slot, kEditIdx), record.editIndex);
  paraSet_->SetNormalised(0, Slot(slot, kMinPar), Clamp01(record.minParameter, 0.0f));
  paraSet_->SetNormalised(0, Slot(slot, kMaxPar), Clamp01(record.maxParameter, 1.0f));
  Put(Slot(slot, kMinCC), record.minCC);
  // Clamped before the inversion so the stored value stays in Max CC's 0..127 range; 100 is stored
  // as 27.
  Put(Slot(slot, kMaxCC), kHighestCC - std::clamp(record.maxCC, 0, kHighestCC));
  Put(Slot(slot, kInsIdx), record.instrument);
  Put(Slot(slot, kMidiCh), record.midiChannel);
  Put(Slot(slot, kCurve), record.curve);
  Put(Slot(slot, kSlotMode), record.mode);
}

// Every slot takes a default record; the step history, the NRPN accumulator, clear mode and
// learning go back to idle, -1 meaning no target.
void ECS2_c::ClearAll() {
  const CCAss_c empty;
  for (int32_t k = 0; k < kSlots; ++k) WriteAssignment(k, empty);
  lastIndex_ = -1;
  lastInstrument_ = -1;
  lastTimeMs_ = 0;
  accumulator_ = 0;
  nrpnSeen_ = false;
  clearMode_.store(false);
  learn_.store(false);
  learnIndex_.store(-1);
  learnInstrument_.store(-1);
}

// The factory table is the product's own default bindings, entered again.
void ECS2_c::RestoreFactory() {
  ClearAll();
  if (owner_ != nullptr) owner_->SetDefaultControllerAssignments();
}

void ECS2_c::Reload() {
  // A stored table replaces the factory bindings; without one they stay.
  if (owner_ != nullptr) owner_->SetDefaultControllerAssignments();
  LoadFromRegistry();
}

// Answers the slot holding the binding, or kSlots for an out-of-range argument or a full table.
// With add an identical binding is answered as it stands; without it the first slot bound to the
// same instrument and map index is rebound.
int32_t ECS2_c::AssignController(int32_t channel, int32_t key, int32_t instrument, int32_t mapIndex, bool add) {
  const int32_t indices = owner_ != nullptr ? owner_->GetAssignableIndices() : kLargestNumber;
  const int32_t instruments = owner_ != nullptr ? owner_->GetAssignableInstruments() : 1025;
  if (channel < 0 || channel >= kMidiChannels || key < 0 || key > kMaxControllerKey || instrument < 0 ||
      instrument >= instruments || mapIndex < 0 || mapIndex >= indices) {
    return kSlots;
  }
  int32_t slot = kSlots;
  if (add) {
    // Defaults entered at every resume must not pile up.
    for (int32_t k = 0; k < kSlots; ++k) {
      if (SlotTargets(k, instrument, mapIndex) && Get(Slot(k, kCCIdx)) == key && Get(Slot(k, kMidiCh)) == channel) {
        return k;
      }
    }
  } else {
    // A control keeps one binding: its existing one is replaced wherever it is.
    for (int32_t k = 0; k < kSlots && slot == kSlots; ++k) {
      if (SlotTargets(k, instrument, mapIndex)) slot = k;
    }
  }
  // In clear mode a controller removes every binding of the target instead of making one; the slot
  // answered is where the first one was.
  if (clearMode_.load()) {
    if (slot < kSlots) RemoveAssignment(instrument, mapIndex);
    return slot;
  }
  // The target's own slot found above is reused; otherwise the first unused one is taken.
  for (int32_t k = 0; k < kSlots && slot == kSlots; ++k) {
    if (!InUse(k)) slot = k;
  }
  if (slot == kSlots) return kSlots;
  Put(Slot(slot, kCCIdx), key);
  Put(Slot(slot, kMidiCh), channel);
  Put(Slot(slot, kEditIdx), mapIndex);
  Put(Slot(slot, kInsIdx), instrument);
  Put(Slot(slot, kSlotMode), 1);
  return slot;
}

// Does nothing while the table is off. A matching slot is removed by moving every later slot down
// one and clearing the last, keeping used slots packed; k is not advanced, since the slot moved
// into k must be checked too.
void ECS2_c::RemoveAssignment(int32_t instrument, int32_t mapIndex) {
  if (Get(kOnOff) == 0) return;
  int32_t k = 0;
  while (k < kSlots) {
    if (!SlotTargets(k, instrument, mapIndex)) {
      ++k;
      continue;
    }
    CCAss_c moved;
    for (int32_t j = k + 1; j < kSlots; ++j) {
      ReadAssignment(j, &moved);
      WriteAssignment(j - 1, moved);
    }
    WriteAssignment(kSlots - 1, CCAss_c());
  }
}

// Keeps the used slots whose target, instrument and key fit the owner's current limits, packed to
// the front in their old order; if only slots 0 and 2 pass, they end in slots 0 and 1.
void ECS2_c::DropInvalidAssignments() {
  const int32_t indices = owner_ != nullptr ? owner_->GetAssignableIndices() : kLargestNumber;
  const int32_t instruments = owner_ != nullptr ? owner_->GetAssignableInstruments() : 1025;
  CCAss_c kept[kSlots];
  int32_t n = 0;
  for (int32_t k = 0; k < kSlots; ++k) {
    CCAss_c r;
    ReadAssignment(k, &r);
    if (r.mode < 1) continue;
    const int32_t target = std::abs(r.editIndex);
    if (target >= indices || r.instrument >= instruments || r.ccIndex > kMaxControllerKey) continue;
    kept[n++] = r;
  }
  for (int32_t k = 0; k < kSlots; ++k) WriteAssignment(k, k < n ? kept[k] : CCAss_c());
}

// Nothing is read without an owner, and invalid bindings are dropped only after a successful read.
// Either way the table is left off, mode Off and learning stopped, through Put so no change hook
// runs.
bool ECS2_c::LoadFromRegistry() {
  if (owner_ != nullptr && SysGloBase_c::LoadFromRegistry()) DropInvalidAssignments();
  Put(kOnOff, 0);
  Put(kMode, kModeOff);
  learn_.store(false);
  return IsLoaded();
}

// A change of every parameter (index -1) drops invalid bindings. Turning the table on reloads the
// stored table, which switches it off again, so On is written back afterwards; learning then
// follows On/Off.
void ECS2_c::ParameterChanged(int32_t set, int32_t index) {
  // Not the settings part's store-on-every-change: the table is stored when
  // learning ends and after the mode actions.
  Part_c::ParameterChanged(set, index);
  // Cleared before RunMode, so choosing Clear still leaves clear mode on.
  clearMode_.store(false);
  if (index == -1) DropInvalidAssignments();
  if (index == kOnOff) {
    if (Get(kOnOff) == 0) {
      SaveToRegistry();
    } else {
      LoadFromRegistry();
      Put(kOnOff, 1);
    }
  } else if (index == kMode) {
    RunMode(Get(kMode));
  }
  learn_.store(Get(kOnOff) != 0);
}

void ECS2_c::RunMode(int32_t mode) {
  switch (mode) {
    case kModeOff:
      Put(kOnOff, 0);
      SaveToRegistry();
      break;
    case kModeLearn:
      // LoadFromRegistry sets On/Off and Mode back to off, so Learn and On are written after it.
      LoadFromRegistry();
      Put(kMode, kModeLearn);
      Put(kOnOff, 1);
      break;
    case kModeClear:
      // The table stays on so learning runs; SetLearnTarget and AssignController then remove
      // bindings instead of making them.
      Put(kOnOff, 1);
      clearMode_.store(true);
      break;
    case kModeClearAll:
      Put(kOnOff, 0);
      if (OsLib_c::AskYesNo("Do you want to clear all Controller Assigments of this instrument?", "Clear ECS")) {
        ClearAll();
        SaveToRegistry();
      }
      Put(kMode, kModeOff);
      break;
    case kModeLoad:
      Put(kOnOff, 0);
      if (owner_ != nullptr) owner_->RunControllerFileCommand(true);
      DropInvalidAssignments();
      Put(kOnOff, 0);
      SaveToRegistry();
      Put(kMode, kModeOff);
      break;
    case kModeSave:
      Put(kOnOff, 0);
      SaveToRegistry();
      if (owner_ != nullptr) owner_->RunControllerFileCommand(false);
      Put(kMode, kModeOff);
      break;
    case kModeRestoreFactory:
      Put(kOnOff, 0);
      if (OsLib_c::AskYesNo("Do you want to restore the ECS factory settings?", "Restore Factory ECS")) {
        RestoreFactory();
        SaveToRegistry();
      }
      Put(kMode, kModeOff);
      break;
    default:
      break;
  }
}

// Ignored unless learning is on; in clear mode choosing a target removes its bindings at once. The
// index goes to -1 before the instrument is written, so LearnFromController, reading the index
// first, sees a new index only with its new instrument.
void ECS2_c::SetLearnTarget(int32_t instrument, int32_t mapIndex) {
  if (!learn_.load()) return;
  if (clearMode_.load()) {
    RemoveAssignment(instrument, mapIndex);
    return;
  }
  learnIndex_.store(-1);
  learnInstrument_.store(instrument);
  learnIndex_.store(mapIndex);
}

// Binds to the learn target with add false, replacing the target's earlier binding or, in clear
// mode, removing it. NRPN number bytes only build the number; the data increment or decrement
// after them makes the binding.
void ECS2_c::LearnFromController(int32_t channel, int32_t controller, int32_t value) {
  int32_t mapIndex = learnIndex_.load();
  const int32_t instrument = learnInstrument_.load();
  if (mapIndex < 0 || instrument < 0 || !learn_.load() || channel < 0 || channel >= kMidiChannels || controller < 0) {
    return;
  }
  int32_t key = 0;
  int32_t kind = kPlain;
  DecodeController(controller, value, &key, &kind);
  if (kind == kNrpnNumber) return;  // the NRPN number is still being assembled
  AssignController(channel, key, instrument, mapIndex, false);
  // A target the editor set meanwhile stays for the next controller.
  learnIndex_.compare_exchange_strong(mapIndex, -1);
}

// The NRPN number persists in accumulator_: CC 99 sets its upper seven bits and CC 98 its lower
// seven, so 99 with 2 then 98 with 5 gives 2*128+5 = 261. After any NRPN byte, a data step is
// keyed by that number, before one by its own value; a plain controller replaces the accumulator.
void ECS2_c::DecodeController(int32_t controller, int32_t value, int32_t* key, int32_t* kind) {
  const int32_t v = std::clamp(value, 0, kHighestCC);
  switch (controller) {
    case kDataIncrement:
    case kDataDecrement:
      *kind = controller == kDataIncrement ? kIncrement : kDecrement;
      if (!nrpnSeen_) accumulator_ = v;
      *key = accumulator_;
      return;
    case kNrpnLsb:
      accumulator_ = (accumulator_ & 0xFF80) + v;
      break;
    case kNrpnMsb:
      accumulator_ = (accumulator_ & 0x7F) + (v << 7);
      break;
    default:
      accumulator_ = controller;
      *kind = kPlain;
      *key = controller;
      return;
  }
  nrpnSeen_ = true;
  *kind = kNrpnNumber;
  *key = accumulator_;
}

// Only data increments and decrements accelerate, and only when they step the same instrument and
// map index as the previous step; the first step of a target answers 0.
float ECS2_c::UpdateAcceleration(int32_t instrument, int32_t mapIndex, int32_t kind) {
  if (kind != kIncrement && kind != kDecrement) return 0.0f;
  const uint32_t now = OsLib_c::GetTimeMs();
  // The unsigned difference stays right when the millisecond clock wraps, and the lower bound of 1
  // keeps the division below finite.
  const auto dt = static_cast<double>(std::clamp<uint32_t>(now - lastTimeMs_, 1, kLargestNumber));
  float acceleration = 0.0f;
  if (mapIndex == lastIndex_ && instrument == lastInstrument_) {
    // x = (25 / dt - 0.05) * 1.0526 clamped to 0..1, then squared: 25 ms or less gives 1, 50 ms
    // gives 0.47 squared, about 0.22, and 500 ms or more 0.
    const double x = std::clamp((kFastStepMs / dt - kSlowFloor) * kSlowScale, 0.0, 1.0);
    acceleration = static_cast<float>(x * x);
  }
  lastIndex_ = mapIndex;
  lastInstrument_ = instrument;
  lastTimeMs_ = now;
  return acceleration;
}

// Walks the slots a controller message drives, one per call: *position holds the last slot
// answered (start with -1) and the search resumes after it. NRPN number bytes match nothing. Each
// match updates the step history used for acceleration.
bool ECS2_c::NextMatchingAssignment(int32_t channel, int32_t controller, int32_t value, int32_t* position,
                                    Match* match) {
  if (position == nullptr || match == nullptr) return false;
  int32_t key = 0;
  int32_t kind = kPlain;
  DecodeController(controller, value, &key, &kind);
  if (kind == kNrpnNumber) return false;
  for (int32_t k = std::max(*position + 1, 0); k < kSlots; ++k) {
    if (!InUse(k) || Get(Slot(k, kCCIdx)) != key || Get(Slot(k, kMidiCh)) != channel) continue;
    const int32_t edit = Get(Slot(k, kEditIdx));
    match->slot = k;
    match->instrument = Get(Slot(k, kInsIdx));
    match->mapIndex = std::abs(edit);
    match->inverted = edit < 0;
    match->kind = kind;
    match->acceleration = UpdateAcceleration(match->instrument, match->mapIndex, kind);
    *position = k;
    return true;
  }
  return false;
}

float ECS2_c::ScaleToParameterRange(int32_t slot, float fraction) {
  const int32_t k = std::clamp(slot, 0, kSlots - 1);
  const float lo = paraSet_ != nullptr ? paraSet_->GetNormalised(0, Slot(k, kMinPar)) : 0.0f;
  const float hi = paraSet_ != nullptr ? paraSet_->GetNormalised(0, Slot(k, kMaxPar)) : 1.0f;
  return lo + (hi - lo) * Clamp01(fraction, 0.0f);
}

// A reversed controller range (lowest above highest) is read with its bounds
// swapped, so it maps the same way round as the plain one.
float ECS2_c::ControllerToParameter(int32_t slot, int32_t value) {
  const int32_t k = std::clamp(slot, 0, kSlots - 1);
  int32_t lo = Get(Slot(k, kMinCC));
  int32_t hi = kHighestCC - Get(Slot(k, kMaxCC));
  if (lo > hi) std::swap(lo, hi);
  const auto v = static_cast<float>(std::clamp(value, lo, hi));
  float fraction = 0.5f;
  if (lo != hi) {
    const int32_t n = hi - lo + 1;
    // With 0..127, n is 128 and h is 64: 0 gives 0, 64 gives 0.5 and 127 gives 1. An odd count
    // maps linearly, so 0..100 puts 50 at 0.5; equal bounds keep 0.5.
    if (n % 2 == 0) {
      // The upper half starts at the middle of the range, counted from its
      // lowest value, so the middle controller value is the middle parameter.
      const auto h = static_cast<float>(lo + n / 2);
      fraction = v > h ? (SafeDivide(v - h, static_cast<float>(hi) - h) + 1.0f) * 0.5f
                       : SafeDivide(v - static_cast<float>(lo), h - static_cast<float>(lo)) * 0.5f;
    } else {
      fraction = SafeDivide(v - static_cast<float>(lo), static_cast<float>(hi - lo));
    }
  }
  return ScaleToParameterRange(k, Clamp01(fraction, 0.5f));
}

// The inverse of ControllerToParameter: the value is clamped into Min Par..Max Par, NaN counting
// as Min Par, and made a fraction f of that range, equal bounds giving f = 1.
int32_t ECS2_c::ParameterToController(int32_t slot, float value) {
  const int32_t k = std::clamp(slot, 0, kSlots - 1);
  const float b = paraSet_ != nullptr ? paraSet_->GetNormalised(0, Slot(k, kMinPar)) : 0.0f;
  const float c = paraSet_ != nullptr ? paraSet_->GetNormalised(0, Slot(k, kMaxPar)) : 1.0f;
  const float x = std::isnan(value) ? b : std::clamp(value, std::min(b, c), std::max(b, c));
  const float f = b == c ? 1.0f : Clamp01((x - b) / (c - b), 0.0f);
  int32_t lo = Get(Slot(k, kMinCC));
  int32_t hi = kHighestCC - Get(Slot(k, kMaxCC));
  if (lo > hi) std::swap(lo, hi);
  const int32_t l = hi - lo + 1;
  const int32_t centre = lo + l / 2;
  int32_t v = 0;
  // With 0..127, l is 128 and centre 64: f 0 gives int(0.25) = 0, f 0.5 gives 64 and f 1 gives 64
  // + 63 = 127.
  if (l % 2 == 0) {
    // The fraction, not the parameter's middle, decides the half.
    v = f > 0.5f ? centre + static_cast<int32_t>(2.0f * static_cast<float>(hi - centre) * (f - 0.5f))
                 : lo + static_cast<int32_t>(static_cast<float>(l) * f + 0.25f);
  } else {
    // With 0..100, f 1 gives int(0.9961 * 101) = 100 and f 0.5 gives 50, matching
    // ControllerToParameter's linear odd case.
    v = lo + static_cast<int32_t>(0.9961f * static_cast<float>(l) * f);
  }
  return std::clamp(v, lo, hi);
}

// False for an unused or out-of-range slot; the map index is answered without the inversion sign.
bool ECS2_c::GetAssignmentInfo(int32_t slot, Binding* binding) {
  if (binding == nullptr || slot < 0 || slot >= kSlots || !InUse(slot)) return false;
  binding->slot = slot;
  binding->channel = Get(Slot(slot, kMidiCh));
  binding->key = Get(Slot(slot, kCCIdx));
  binding->instrument = Get(Slot(slot, kInsIdx));
  binding->mapIndex = std::abs(Get(Slot(slot, kEditIdx)));
  return true;
}

// Keeps the used slots as (instrument, map index, slot) so an audio-thread feedback search does
// not read every slot. The list is rebuilt only when the parameter set differs or the write
// counter reached through the first slot's mode descriptor has moved; without a descriptor it is
// empty.
const ECS2_c::FeedbackTargets& ECS2_c::AudioFeedbackTargets() {
  FeedbackTargets& targets = feedbackTargets_;
  const Parameter_c* first = paraSet_ != nullptr ? paraSet_->GetParameter(0, Slot(0, kSlotMode)) : nullptr;
  const ParamDescriptor* descriptor = first != nullptr ? first->GetDescriptor() : nullptr;
  if (descriptor == nullptr) {
    targets.count = 0;
    targets.set = nullptr;
    return targets;
  }
  // Read before the values: a write during the walk moves it past what is
  // kept, so the next search walks again.
  const std::atomic<uint32_t>& counter =
      descriptor->writes != nullptr ? *descriptor->writes : parameter_epoch::unbound;
  const uint32_t writes = counter.load(std::memory_order_acquire);
  if (targets.set == paraSet_ && targets.writes == writes) return targets;
  targets.count = 0;
  for (int32_t k = 0; k < kSlots; ++k) {
    if (!InUse(k)) continue;
    targets.list[targets.count++] = {Get(Slot(k, kInsIdx)), std::abs(Get(Slot(k, kEditIdx))), k};
  }
  targets.set = paraSet_;
  targets.writes = writes;
  return targets;
}

// Answers the n-th binding, counted from 0 in slot order, of the instrument and map index. The
// audio thread searches the cached list, other threads the slots; both go in slot order, so while
// the cache is current the same n picks the same binding.
bool ECS2_c::FindFeedbackAssignment(int32_t instrument, int32_t mapIndex, int32_t n, Binding* binding) {
  int32_t seen = 0;
  if (platform::IsAudioThread()) {
    const FeedbackTargets& targets = AudioFeedbackTargets();
    for (int32_t i = 0; i < targets.count; ++i) {
      const FeedbackTarget& t = targets.list[i];
      if (t.instrument != instrument || t.mapIndex != mapIndex) continue;
      if (seen++ == n) return GetAssignmentInfo(t.slot, binding);
    }
    return false;
  }
  for (int32_t k = 0; k < kSlots; ++k) {
    if (!SlotTargets(k, instrument, mapIndex)) continue;
    if (seen++ == n) return GetAssignmentInfo(k, binding);
  }
  return false;
}
