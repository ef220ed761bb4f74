#include "modulators/Tone.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "framework/Parameter.h"
#include "framework/Part.h"
#include "platform/os/Assert.h"

namespace {

// Below this the smoothed pressure only decays into denormals.
constexpr float kPressureFloor = 1e-15f;
// The control counter wraps here; a power of two keeps "multiple of 64" intact.
constexpr int32_t kCounterWrap = 1 << 30;
// RouteSourceFlag stops following amount modulation beyond this depth.
constexpr int32_t kMaxFlagDepth = 6;

float Finite(float v, float fallback) {
  return std::isfinite(v) ? v : fallback;
}

float UnitPressure(float p) {
  return std::clamp(Finite(p, 0.0f), 0.0f, 1.0f);
}

}  // namespace

Tone_c::Tone_c() {
  for (Destination& d : destinations_) {
    d = {&scratchDestination_, false, false, false};
  }
  for (Source& s : sources_) {
    s = {&one_, false, false};
  }
  std::fill(std::begin(builtSources_), std::end(builtSources_), -1);
  std::fill(std::begin(builtDestinations_), std::end(builtDestinations_), -1);
}

void Tone_c::SetSampleRate(float rate) {
  PartGroup_c::SetSampleRate(rate);
  // Pressure is smoothed once per 64 frames; 1400 / rate keeps its time
  // constant near 45 ms whatever the rate, within a stable range.
  pressureSmoothing_ = rate > 0.0f ? std::clamp(1400.0f / rate, 0.0025f, 0.25f) : 0.25f;
}

void Tone_c::Bind(ToneShell_i* shell, Part_c* parameterPart, int32_t voiceIndex, uint8_t* snapshotBuffer,
                  uint8_t* liveBuffer, int32_t snapshotBytes, int32_t amountBytes) {
  if (shell == nullptr || parameterPart == nullptr || snapshotBytes < 0 || amountBytes < 0) {
    return;
  }
  if (snapshotBytes != 0 && (snapshotBuffer == nullptr || liveBuffer == nullptr)) {
    return;
  }
  shell_ = shell;
  parameterPart_ = parameterPart;
  voiceIndex_ = voiceIndex;
  snapshotBuffer_ = snapshotBuffer;
  liveBuffer_ = liveBuffer;
  snapshotBytes_ = snapshotBytes;
  amountBytes_ = std::min<int32_t>(amountBytes, static_cast<int32_t>(sizeof(routeAmounts_)));
  stepsPlain_ = false;  // found again with the next lists
  routeInputsMoved_ = true;
}

void Tone_c::StartVoice(int32_t instrument, NoteC_c note, bool flag, bool legato) {
  if (shell_ == nullptr) {
    return;
  }
  instrumentIndex_ = instrument;
  const ToneNoteSettings settings = shell_->NoteSettings(instrument);
  instrument_ = settings.instrument;
  note_.key = note.key;
  note_.velocity = note.velocity;
  note_.channel = note.channel;
  instrumentParameters_ = parameterPart_->GetSetParameters(instrument);
  const ParaSet_c* set = parameterPart_->GetParaSet();
  instrumentParameterCount_ = (instrumentParameters_ != nullptr && set != nullptr) ? set->GetCount() : 0;
  controlCounter_ = 0;
  frameDebt_ = 0;
  stepIndex_ = 0;

  // Modulation values come from the note in range, whatever arrived.
  const int32_t key = std::clamp(note.key, 0, 127);
  const int32_t velocity = std::clamp(note.velocity, 0, 127);

  const double keyLinear = key * (1.0 / 127.0) * 2.0 - 1.0;
  keyLinear_ = static_cast<float>(keyLinear);
  keySquared_ = static_cast<float>(std::clamp(std::fabs(keyLinear) * keyLinear * 2.0, -1.0, 1.0));

  const double m = velocity / 127.0;
  const double t = std::clamp(static_cast<double>(Finite(settings.velocityCurve, 0.0f)), 0.0, 1.0);
  velocityCurved_ = static_cast<float>((t * std::exp((velocity - 127) * 0.05) + (1.0 - t) * m) * 2.0 - 1.0);
  velocityLinear_ = static_cast<float>(m * 2.0 - 1.0);

  SetChannelPressure(instrument_ != nullptr ? instrument_->GetVoicePressure() : 0.0f);
  SetPolyPressure(0.0f);
  smoothedPressure_ = pressureSum_;  // no ramp at the start of a note

  if (instrument_ != nullptr) {
    alternateSign_ = Finite(instrument_->GetVoiceAlternateSign(), alternateSign_);
  }

  NoteC_c clamped(key, velocity, note.channel);
  StartModules(instrument, clamped, flag, legato);

  // Ranges in units of 48 semitones, the scale of the pitch streams.
  const float step = Finite(settings.tuningStepSemitones, 1.0f);
  const float up = std::clamp(Finite(settings.bendUpSemitones, 0.0f), 0.0f, 24.0f);
  const float downSetting = Finite(settings.bendDownSemitones, 0.0f);
  const float down = downSetting < 0.0f ? up : std::min(downSetting, 24.0f);
  bendUp_ = up / 48.0f * step;
  bendDown_ = down / 48.0f * step;
}

void Tone_c::StartModules(int32_t instrument, Note_c note, bool flag, bool legato) {
  PartGroup_c::NoteOn(instrument, note, flag, legato);
}

bool Tone_c::Render(int32_t /*frames*/) {
  return true;
}

float* Tone_c::RouteAmountPtr(int32_t route) {
  return (route >= 0 && route < kRouteCount) ? &routeAmounts_[route] : nullptr;
}

void Tone_c::SetPolyPressure(float p) {
  polyPressure_ = UnitPressure(p);
  pressureSum_ = polyPressure_ + channelPressure_;
}

void Tone_c::SetChannelPressure(float p) {
  channelPressure_ = UnitPressure(p);
  pressureSum_ = polyPressure_ + channelPressure_;
}

void Tone_c::SetModDestination(int32_t n, float* target, bool additive, bool reserved, bool ownList) {
  if (n < 0 || n >= kDestinationCount || target == nullptr) {
    return;
  }
  const Destination d{target, additive, reserved, ownList};
  const Destination& was = destinations_[n];
  if (was.target == d.target && was.additive == d.additive && was.reserved == d.reserved && was.ownList == d.ownList)
    return;
  destinations_[n] = d;
  routeInputsMoved_ = true;
}

void Tone_c::SetModSource(int32_t n, const float* value, bool blockRate, bool reserved) {
  if (n < 0 || n >= kSourceCount || value == nullptr) {
    return;
  }
  // Registered again at every note start, mostly as before.
  const Source& was = sources_[n];
  if (was.value == value && was.blockRate == blockRate && was.reserved == reserved) return;
  sources_[n] = {value, blockRate, reserved};
  routeInputsMoved_ = true;
}

bool Tone_c::RouteSourceFlag(int32_t route, int32_t depth) const {
  if (depth > kMaxFlagDepth) {
    return true;
  }
  if (route < 0 || route >= builtRouteCount_) {
    return false;
  }
  bool flags[kRouteCount];
  ComputeRouteFlags(depth, flags);
  return flags[route];
}

void Tone_c::ComputeRouteFlags(int32_t depth, bool* flags) const {
  // The flag of a route at some depth depends only on flags one level deeper,
  // so compute it level by level from the depth cut-off up: the same answer as
  // following every chain, without the exponential walk that 24 routes all
  // modulating each other's amounts would cost on the audio thread. What a
  // route's own source says, and which route (if any) decides instead, are
  // the same at every level: found once, each level then only looks one flag
  // up.
  bool own[kRouteCount] = {};
  int32_t decider[kRouteCount];
  std::fill(std::begin(decider), std::end(decider), -1);
  for (int32_t r = 0; r < builtRouteCount_; ++r) {
    const int32_t source = builtSources_[r];
    own[r] = source >= 0 ? sources_[source].blockRate : false;
    if (own[r] && firstAmountDestination_ >= 0 && r < amountDestinationCount_) {
      for (int32_t i = 0; i < builtRouteCount_; ++i) {
        if (i != r && builtDestinations_[i] == firstAmountDestination_ + r) decider[r] = i;  // the last such route
      }
    }
  }
  const int32_t start = std::max(depth, 0);
  // No block-rate route has its amount modulated (most notes): every level is
  // what the sources say.
  if (start <= kMaxFlagDepth && std::all_of(std::begin(decider), std::end(decider), [](int32_t i) { return i < 0; })) {
    std::copy(std::begin(own), std::end(own), flags);
    return;
  }
  bool deeper[kRouteCount];
  std::fill(std::begin(deeper), std::end(deeper), true);  // beyond the cut-off
  for (int32_t d = kMaxFlagDepth; d >= start; --d) {
    bool current[kRouteCount] = {};
    for (int32_t r = 0; r < builtRouteCount_; ++r) current[r] = decider[r] >= 0 ? deeper[decider[r]] : own[r];
    std::copy(std::begin(current), std::end(current), std::begin(deeper));
  }
  std::copy(std::begin(deeper), std::end(deeper), flags);
}

void Tone_c::BuildModRoutes(int32_t sourceBase, int32_t /*amountBase*/, int32_t destinationBase,
                            int32_t firstAmountDestination, int32_t routeCount, int32_t amountDestinationCount) {
  if (instrumentParameters_ == nullptr) {
    // A note without route parameters must not play the previous note's routes.
    builtRouteCount_ = 0;
    std::fill(std::begin(lists_), std::end(lists_), RouteEntry{nullptr, nullptr, nullptr});
    for (int32_t list = 0; list < kListCount; ++list) listStart_[list] = list;
    NotePieceLists();
    return;
  }
  routeInputsMoved_ = false;
  routeCount = std::clamp(routeCount, 0, kRouteCount);
  amountDestinationCount = std::clamp(amountDestinationCount, 0, kRouteCount);

  auto readParameter = [&](int32_t base, int32_t j) -> int32_t {
    const int64_t index = static_cast<int64_t>(base) + j;
    if (index < 0 || index >= instrumentParameterCount_) {
      return -1;
    }
    return instrumentParameters_[index].GetInt();
  };
  builtRouteCount_ = routeCount;
  firstAmountDestination_ = firstAmountDestination;
  amountDestinationCount_ = amountDestinationCount;
  for (int32_t j = 0; j < kRouteCount; ++j) {
    int32_t source = j < routeCount ? readParameter(sourceBase, j) : -1;
    int32_t destination = j < routeCount ? readParameter(destinationBase, j) : -1;
    builtSources_[j] = (source >= 0 && source < kSourceCount) ? source : -1;
    builtDestinations_[j] = (destination >= 0 && destination < kDestinationCount) ? destination : -1;
  }

  // Amount modulators get a higher level than the routes they modulate; a
  // cycle stops growing at the cap, so the passes end.
  const int32_t cap = amountDestinationCount + 1;
  int32_t level[kRouteCount] = {};
  auto amountRoute = [&](int32_t destination) -> int32_t {
    const int64_t r = static_cast<int64_t>(destination) - firstAmountDestination;
    return (destination >= 0 && r >= 0 && r < amountDestinationCount) ? static_cast<int32_t>(r) : -1;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t j = 0; j < routeCount; ++j) {
      const int32_t r = amountRoute(builtDestinations_[j]);
      if (r < 0) continue;
      const int32_t next = std::min(level[r] + 1, cap);
      if (next != level[j]) {
        level[j] = next;
        changed = true;
      }
    }
  }

  bool blockRate[kRouteCount];
  ComputeRouteFlags(0, blockRate);
  // The routes in list order, then packed list by list.
  RouteEntry made[kRouteCount];
  RouteList madeList[kRouteCount];
  int32_t madeCount = 0;
  int32_t length[kListCount] = {};
  for (int32_t L = cap; L >= 0; --L) {
    for (int32_t j = 0; j < routeCount; ++j) {
      if (level[j] != L || builtSources_[j] < 0 || builtDestinations_[j] < 0) continue;
      const Destination& dest = destinations_[builtDestinations_[j]];
      float* amount = RouteAmountPtr(j);
      if (amount == nullptr || dest.target == &scratchDestination_) {
        continue;  // nothing to scale by, or nobody reads the result
      }
      RouteList list;
      if (dest.ownList) {
        list = dest.additive ? kOwnAdd : kOwnMul;
      } else if (blockRate[j]) {
        list = dest.additive ? kBlockAdd : kBlockMul;
      } else {
        list = dest.additive ? kStepAdd : kStepMul;
      }
      made[madeCount] = {sources_[builtSources_[j]].value, amount, dest.target};
      madeList[madeCount++] = list;
      ++length[list];
    }
  }
  int32_t start = 0;
  for (int32_t list = 0; list < kListCount; ++list) {
    listStart_[list] = start;
    start += length[list] + 1;
  }
  int32_t filled[kListCount] = {};
  for (int32_t m = 0; m < madeCount; ++m) {
    const RouteList list = madeList[m];
    lists_[listStart_[list] + filled[list]++] = made[m];
  }
  for (int32_t list = 0; list < kListCount; ++list)
    lists_[listStart_[list] + length[list]] = {nullptr, nullptr, nullptr};
  NotePieceLists();
}

void Tone_c::NotePieceLists() {
  auto holds = [this](RouteList list) { return lists_[listStart_[list]].source != nullptr; };
  pieceLists_ = static_cast<uint8_t>((holds(kBlockAdd) || holds(kBlockMul) ? kBlockLists : 0) |
                                     (holds(kStepAdd) || holds(kStepMul) ? kStepLists : 0));
  stepsPlain_ = StepRoutesPlain();
  PieceListsChanged();
}

bool Tone_c::StepRoutesPlain() const {
  if (snapshotBytes_ == 0) return false;
  const RouteEntry* const first = lists_ + listStart_[kStepAdd];
  const RouteEntry* const end = lists_ + listStart_[kStepMul] + GetRouteListLength(kStepMul);
  for (const RouteEntry* e = first; e != end; ++e) {
    if (e->source == nullptr) continue;  // the add list's end
    const uintptr_t offset = reinterpret_cast<uintptr_t>(e->destination) - reinterpret_cast<uintptr_t>(liveBuffer_);
    if (offset >= static_cast<uintptr_t>(snapshotBytes_)) return false;
    for (const RouteEntry* o = first; o != end; ++o) {
      if (o->source == nullptr) continue;
      if (o != e && o->destination == e->destination) return false;
      if (o->source == e->destination || o->amount == e->destination) return false;
    }
  }
  return true;
}

namespace {
// One list's routes. Every destination written may, for the compiler, be
// any other value: the entries are read through their own pointers only.
template <bool kAdditive>
inline void ApplyEntries(const Tone_c::RouteEntry* e) {
  for (; e->source != nullptr; ++e) {
    if constexpr (kAdditive) {
      *e->destination += *e->source * *e->amount;
    } else {
      *e->destination = (*e->source * *e->amount + 1.0f) * *e->destination;
    }
  }
}
}  // namespace

void Tone_c::ApplyList(RouteList list) {
  if (list < 0 || list >= kListCount) {
    return;
  }
  const RouteEntry* const entries = lists_ + listStart_[list];
  if (list == kBlockAdd || list == kStepAdd || list == kOwnAdd) {
    ApplyEntries<true>(entries);
  } else {
    ApplyEntries<false>(entries);
  }
}

inline void Tone_c::CopyAmounts(float* to, const float* from) const {
  // The product's voice keeps the amounts of routes 1 to 4: a copy of that
  // size, known here, is one move, where a length read from the voice is a
  // library call every step.
  // Measured by bench_product Sustain/*.
  constexpr int32_t kFourAmounts = 4 * sizeof(float);
  if (amountBytes_ == kFourAmounts) {
    std::memcpy(to, from, kFourAmounts);
    return;
  }
  std::memcpy(to, from, static_cast<size_t>(amountBytes_));
}

void Tone_c::ApplyBlockRoutes(bool forSteps) {
  ApplyList(kBlockAdd);
  ApplyList(kBlockMul);
  // Only step routes restart from the snapshot and the saved amounts.
  if (!forSteps) return;
  if (snapshotBytes_ != 0) {
    std::memcpy(snapshotBuffer_, liveBuffer_, static_cast<size_t>(snapshotBytes_));
  }
  if (amountBytes_ != 0) CopyAmounts(savedAmounts_, routeAmounts_);
}

void Tone_c::RestartStepRoutes() {
  if (snapshotBytes_ != 0) {
    // Step routes start from the block's values every step, so they never
    // accumulate. Of the live record only what they write has moved since
    // the block's snapshot: those values alone are put back (all of them
    // before any route adds, as two routes may share a destination).
    RestoreFromSnapshot(kStepAdd);
    RestoreFromSnapshot(kStepMul);
    if (amountBytes_ != 0) CopyAmounts(routeAmounts_, savedAmounts_);
  }
  ApplyEntries<true>(lists_ + listStart_[kStepAdd]);
  ApplyEntries<false>(lists_ + listStart_[kStepMul]);
}

void Tone_c::ApplyStepRoutes() {
  // TickControl as TickSteps takes one step: six steps of eight in line.
  TickSteps(1);
  RestartStepRoutes();
}

bool Tone_c::StepRoutesRestart() const {
  if (snapshotBytes_ == 0) return false;
  const auto putBack = [this](const float* p) {
    const auto offset = [p](const void* start) {
      return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(start);
    };
    return offset(liveBuffer_) < static_cast<uintptr_t>(snapshotBytes_) ||
           offset(routeAmounts_) < static_cast<uintptr_t>(amountBytes_);
  };
  for (const RouteList list : {kStepAdd, kStepMul})
    for (const RouteEntry* e = lists_ + listStart_[list]; e->source != nullptr; ++e)
      if (!putBack(e->destination)) return false;
  return true;
}

inline void Tone_c::SmoothPressure() {
  // Without pressure (both values zero, of either sign) the smoothing gives
  // +0, its factors being finite (SetSampleRate): no arithmetic for a note
  // nobody presses.
  if (((std::bit_cast<uint32_t>(pressureSum_) | std::bit_cast<uint32_t>(smoothedPressure_)) << 1) == 0) {
    smoothedPressure_ = 0.0f;
    return;
  }
  const float f = pressureSmoothing_;
  float smoothed = (1.0f - f) * smoothedPressure_ + f * pressureSum_;
  if (std::fabs(smoothed) < kPressureFloor) {
    smoothed = 0.0f;
  }
  smoothedPressure_ = smoothed;
}

void Tone_c::TickStepsAcross(int32_t steps) {
  // Most pieces that reach a multiple of 64 reach one (blocks up to 64
  // frames): it takes no loop, and the controller step, the last act, is a
  // tail call, so that nothing is saved around it. The counter is a
  // multiple of 8 (TickStepsOver).
  const uint32_t counter = static_cast<uint32_t>(controlCounter_);
  const uint32_t phase = counter % 64;
  // Where the last step starts, from the last multiple of 64: 1 or more
  // steps up to the one that ends on the next, one unsigned compare (in 64
  // bits, so that a count below 1 lies far beyond).
  const uint64_t lastStep = phase + 8 * uint64_t{static_cast<uint32_t>(steps - 1)};
  if (lastStep > 64 - 8) [[unlikely]] {
    TickStepsOver(steps);
    return;
  }
  if (phase == 0) SmoothPressure();
  if (lastStep < 64 - 8) {
    controlCounter_ = static_cast<int32_t>(counter + 8 * static_cast<uint32_t>(steps));
    return;
  }
  controlCounter_ = static_cast<int32_t>((counter - phase + 64) % kCounterWrap);
  if (instrument_ != nullptr) instrument_->VoiceControllerStep(voiceIndex_, this);
}

void Tone_c::TickStepsOver(int32_t steps) {
  // The counter is a multiple of 8 from 0 up to below the wrap (StartVoice,
  // TickControl, TickSteps): unsigned, "multiple of 64" asks no sign. Each
  // turn takes the steps up to the one that ends on the next multiple of 64
  // at once: TickControl acts only on the first of them (a step that starts
  // on a multiple of 64) and the last; the steps between just count.
  uint32_t counter = static_cast<uint32_t>(controlCounter_);
  while (steps > 0) {
    const uint32_t phase = counter % 64;
    if (phase == 0) SmoothPressure();
    const int32_t toEdge = static_cast<int32_t>((64 - phase) / 8);
    if (steps < toEdge) {
      counter += 8 * static_cast<uint32_t>(steps);
      break;
    }
    steps -= toEdge;
    controlCounter_ = static_cast<int32_t>((counter + 8 * static_cast<uint32_t>(toEdge)) % kCounterWrap);
    if (instrument_ != nullptr) instrument_->VoiceControllerStep(voiceIndex_, this);
    counter = static_cast<uint32_t>(controlCounter_);
  }
  controlCounter_ = static_cast<int32_t>(counter);
}

void Tone_c::RestoreFromSnapshot(RouteList list) {
  // Read once: a value put back may, for the compiler, be any of them.
  const auto live = reinterpret_cast<uintptr_t>(liveBuffer_);
  const auto bytes = static_cast<uintptr_t>(snapshotBytes_);
  const uint8_t* const snapshot = snapshotBuffer_;
  for (const RouteEntry* e = lists_ + listStart_[list]; e->source != nullptr; ++e) {
    // A byte offset compared as an integer: the destination may lie outside
    // the record.
    const uintptr_t offset = reinterpret_cast<uintptr_t>(e->destination) - live;
    if (offset < bytes) std::memcpy(e->destination, snapshot + offset, sizeof(float));
  }
}

void Tone_c::TickControl() {
  if (controlCounter_ % 64 == 0) SmoothPressure();
  controlCounter_ = (controlCounter_ + 8) % kCounterWrap;
  if (controlCounter_ % 64 == 0 && instrument_ != nullptr) {
    instrument_->VoiceControllerStep(voiceIndex_, this);
  }
}

const Tone_c::RouteEntry* Tone_c::GetRouteList(RouteList list) const {
  return (list >= 0 && list < kListCount) ? lists_ + listStart_[list] : nullptr;
}

int32_t Tone_c::GetRouteListLength(RouteList list) const {
  const RouteEntry* e = GetRouteList(list);
  int32_t n = 0;
  while (e != nullptr && e[n].source != nullptr) {
    ++n;
  }
  return n;
}
