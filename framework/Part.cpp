#include "framework/Part.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "framework/SafeDivide.h"

namespace {

// Each velocity's factor, made once rather than at every module's start: a
// cubic fit of 2^(u / 4) so that p^4 spans 0.25 .. 4 over the velocity range.
constexpr std::array<float, 128> kVelocityFactors = [] {
  std::array<float, 128> factors{};
  for (int32_t velocity = 0; velocity < 128; ++velocity) {
    const double u = static_cast<double>(static_cast<float>(velocity) * 0.031496f - 2.0f);
    const double p = ((0.000837907344980747 * u + 0.0155045803798573) * u + 0.173804692740267) * u + 1.0;
    factors[static_cast<size_t>(velocity)] = static_cast<float>(p * p * p * p);
  }
  return factors;
}();

}  // namespace

Part_c::Part_c() = default;

Part_c::~Part_c() {
  if (ownsSet_) delete paraSet_;
}

// ---- group operations -------------------------------------------------------

void Part_c::SetSampleRate(float rate) {
  PartGroup_c::SetSampleRate(rate);
  twoOverRate_ = SafeDivide(2.0f, rate);
  const float factor = SafeDivide(44100.0f, rate);
  rateFactor_ = factor < 1.0f ? factor : 1.0f;
  Update();
}

void Part_c::Reset() {
  PartGroup_c::Reset();
  if (ready_) ClearState();
}

void Part_c::Resume() {
  PartGroup_c::Resume();
}

void Part_c::ResetParameters() {
  if (paraSet_) paraSet_->ResetAll();
}

namespace {

// The group's walk of the part's children, then the part's own start.
__attribute__((noinline)) void StartWithChildren(Part_c& part, int32_t set, const Note_c& note, bool flag,
                                                 bool legato) {
  part.PartGroup_c::NoteOn(set, note, flag, legato);
  part.StartNote(set, note, flag);
}

}  // namespace

void Part_c::NoteOn(int32_t set, Note_c note, bool flag, bool legato) {
  // Most parts are leaves: a voice starts some forty, and the walk of no
  // children cost a third of a leaf's start. The walk is out of line, so a
  // leaf's start saves no registers and keeps no frame of its own.
  // Measured by bench_product NoteOn.
  if (GetChildCount() > 0) [[unlikely]]
    return StartWithChildren(*this, set, note, flag, legato);
  StartNote(set, note, flag);
}

void Part_c::NoteOff(int32_t set, Note_c note) {
  PartGroup_c::NoteOff(set, note);
  noteActive_ = false;
}

void Part_c::FastRelease() {
  PartGroup_c::FastRelease();
}

void Part_c::ResetSets(int32_t first, int32_t last) {
  if (!paraSet_) return;
  for (int32_t i = 0; i < childCount_; ++i)
    if (children_[i]) children_[i]->ResetParameters();
  paraSet_->ResetSets(first, last);
  // Only sets that exist are announced.
  const int32_t from = first < 0 ? 0 : first;
  const int32_t to = last < paraSet_->GetSets() ? last : paraSet_->GetSets();
  for (int32_t s = from; s < to; ++s) ParameterChanged(s, -1);
}

void Part_c::SetupParameters(ParaSet_c**, int32_t) {}
void Part_c::SetupGlobalParameters(ParaSet_c**) {}
void Part_c::ClearState() {}

bool Part_c::AdoptParameterSet(ParaSet_c** shared, int32_t sets, int32_t count) {
  ParaSet_c* set = shared ? *shared : nullptr;
  if (!set && ownsSet_ && paraSet_ && paraSet_->GetTypeId() == GetTypeId() && paraSet_->GetSets() == sets &&
      paraSet_->GetCount() == count) {
    // Bound again (a product reopened): the set this part made last time
    // still fits, so its values stay and every copy that shared it still does.
    set = paraSet_;
    if (shared) *shared = set;
  } else if (!set) {
    // Its writes count in the instance of the shell it is bound to.
    set = new ParaSet_c(GetTypeId(), sets, count, shell_ != nullptr ? shell_->ParameterWrites() : nullptr);
    if (shared) *shared = set;
    if (ownsSet_ && paraSet_ != set) delete paraSet_;
    ownsSet_ = true;
  } else if (paraSet_ != set) {
    if (ownsSet_) delete paraSet_;
    ownsSet_ = false;
  }
  if (paraSet_ != set) {
    // The note's parameters must come from the set the part now has.
    currentParameters_ = currentSet_ >= 0 ? set->GetSet(currentSet_) : nullptr;
  }
  paraSet_ = set;
  return !set->IsDefined();
}

// ---- forwards to the parameter set -------------------------------------------

int32_t Part_c::GetChunkSize(int32_t set) {
  return paraSet_ ? paraSet_->GetChunkSize(set) : 0;
}

int32_t Part_c::WriteChunk(void* buffer, int32_t bufferBytes, int32_t set) {
  return paraSet_ ? paraSet_->WriteChunk(buffer, bufferBytes, set) : 0;
}

Parameter_c* Part_c::GetParameter(int32_t set, int32_t index) {
  return paraSet_ ? paraSet_->GetParameter(set, index) : nullptr;
}

void Part_c::SetNormalised(int32_t set, int32_t index, float value) {
  if (!paraSet_) return;
  paraSet_->SetNormalised(set, index, value);
  ParameterChanged(set, index);
}

float Part_c::GetNormalised(int32_t set, int32_t index) {
  return paraSet_ ? paraSet_->GetNormalised(set, index) : 0.0f;
}

void Part_c::SetInt(int32_t set, int32_t index, int32_t value) {
  if (!paraSet_) return;
  paraSet_->SetInt(set, index, value);
  ParameterChanged(set, index);
}

void Part_c::SetMaxOverride(int32_t set, int32_t index, int32_t max) {
  if (paraSet_) paraSet_->SetMaxOverride(set, index, max);
}

void Part_c::SetMinOverride(int32_t set, int32_t index, int32_t min) {
  if (paraSet_) paraSet_->SetMinOverride(set, index, min);
}

float Part_c::GetReal(int32_t set, int32_t index) {
  return paraSet_ ? paraSet_->GetReal(set, index) : 0.0f;
}

int32_t Part_c::GetInt(int32_t set, int32_t index) {
  const Parameter_c* p = GetParameter(set, index);
  return p ? p->GetInt() : 0;
}

bool Part_c::GetBool(int32_t set, int32_t index) {
  const Parameter_c* p = GetParameter(set, index);
  return p ? p->IsOn() : false;
}

void Part_c::SetBool(int32_t set, int32_t index, bool value) {
  if (!paraSet_) return;
  paraSet_->SetBool(set, index, value);
  ParameterChanged(set, index);
}

float Part_c::GetDefaultNormalised(int32_t set, int32_t index) {
  return paraSet_ ? paraSet_->GetDefaultNormalised(set, index) : 0.0f;
}

int32_t Part_c::FindListValue(int32_t set, int32_t index, const char* text) {
  return paraSet_ ? paraSet_->FindListValue(set, index, text) : 0;
}

float Part_c::GetGain(int32_t set, int32_t index) {
  return paraSet_ ? paraSet_->GetGain(set, index) : 0.0f;
}

void Part_c::SetText(int32_t set, int32_t index, const char* text) {
  if (!paraSet_) return;
  paraSet_->SetText(set, index, text);
  ParameterChanged(set, index);
}

void Part_c::GetText(int32_t set, int32_t index, char* out, int32_t outSize) {
  if (paraSet_) paraSet_->GetText(set, index, out, outSize);
}

void Part_c::GetTextString(int32_t set, int32_t index, std::string& out) {
  if (paraSet_) paraSet_->GetTextString(set, index, out);
}

void Part_c::GetUnit(int32_t set, int32_t index, char* out, int32_t outSize) {
  if (paraSet_) paraSet_->GetUnit(set, index, out, outSize);
}

void Part_c::GetDisplay(int32_t set, int32_t index, char* out, int32_t length) {
  if (paraSet_) paraSet_->GetDisplay(set, index, out, length);
}

void Part_c::GetName(int32_t set, int32_t index, char* out, int32_t outSize) {
  if (paraSet_) paraSet_->GetName(set, index, out, outSize);
}

float Part_c::GetStep(int32_t index, int32_t direction) {
  return paraSet_ ? paraSet_->GetStep(index, direction) : 0.0f;
}

// ---- module hooks ---------------------------------------------------------

void Part_c::CopyParameterTo(int32_t set, int32_t changedIndex, int32_t index, Part_c* target, int32_t targetIndex) {
  if (!target) return;
  if (changedIndex == -1 || changedIndex == index || index == -1)
    target->SetNormalised(set, targetIndex, GetNormalised(set, index));
}

int32_t Part_c::GetTypeId() {
  return 0;
}

void Part_c::LockParameters(bool locked) {
  if (paraSet_) paraSet_->SetLocked(locked);
}

float Part_c::GetControlValue(int32_t) {
  return 0.0f;
}
void Part_c::PrepareReload() {}

void Part_c::ParameterChanged(int32_t set, int32_t index) {
  if (index == -1) BroadcastParameterChanged(set);
  if (ready_ && shell_) shell_->ApplyToModuleCopies(kRecalcParameter, set, this, index);
}

void Part_c::Recalculate(int32_t, int32_t, int32_t) {
  // Published after the parameter writes that caused it: the block that
  // takes the request (an acquiring exchange) reads at least those values.
  // Release is all that needs; a write reaches every voice's copy, so a
  // full fence per copy would be paid many times over per write.
  recalculateRequest_.store(true, std::memory_order_release);
}

void Part_c::StartNote(int32_t set, Note_c note, bool) {
  // Notes arrive in range: one unsigned test for each value leaves the
  // clamps out of a start that some forty parts of every voice make.
  // Measured by bench_product NoteOn.
  int32_t s = set;
  if (static_cast<uint32_t>(s) > static_cast<uint32_t>(kMaxNoteSet)) [[unlikely]]
    s = s < 0 ? 0 : kMaxNoteSet;
  // Clamped into locals, not in the record: its two fields stored one by one
  // and read back as a pair would stall the read until the stores drain.
  int32_t key = note.key;
  if (static_cast<uint32_t>(key) > 127u) [[unlikely]]
    key = key < 0 ? 0 : 127;
  int32_t velocity = note.velocity;
  if (static_cast<uint32_t>(velocity) > 127u) [[unlikely]]
    velocity = velocity < 0 ? 0 : 127;
  if (!paraSet_) {
    currentParameters_ = nullptr;
    return;
  }
  // The set of the note before, still bound (a new binding finds the
  // parameters again, AdoptParameterSet): its parameters are those the part
  // has. Most notes play the set before, and the look into the parameter
  // set was a fetch of two of its lines for each of some forty parts.
  // Measured by bench_product NoteOn.
  const bool sameSet = s == currentSet_ && currentParameters_ != nullptr;
  if (!sameSet) {
    // A set the group does not have would leave the part without parameters.
    if (s >= paraSet_->GetSets()) s = 0;
    currentSet_ = s;
  }
  note_.key = key;
  note_.velocity = velocity;
  keyFactor_ = static_cast<float>(key - keyTrackCentre_) * 0.010416667f;
  velocityFactor_ = kVelocityFactors[static_cast<size_t>(velocity)];
  // Stored once, final: a change on another thread reads which set plays.
  if (!sameSet) currentParameters_ = paraSet_->GetSet(s);
  if (!patchLinksSet_ && routeOnNote_ && shell_) shell_->RouteStartingPart(this, s);
  if (perNoteWritable_) std::fill(std::begin(perNote_), std::end(perNote_), 0.0f);
  noteActive_ = true;
}

void Part_c::SpareHook44() {}
void Part_c::NoteHook(int32_t, int32_t, Note_c) {}

void Part_c::Activate() {
  active_.store(true);
}

void Part_c::Deactivate() {
  // An exchange, not a store: it reads the activation, so whatever the
  // activating thread set up (delay lines) is seen by the thread that now
  // frees it, which need not be the one that allocated.
  active_.exchange(false);
  // The renderer raised busy before it re-checked active: once busy falls it
  // has left the part and will not enter again.
  while (busy_.load()) OsLib_c::SleepMs(5);
}

void Part_c::SetTempo(float bpm) {
  // Host tempo is outside input: a non-finite one is ignored.
  if (!std::isfinite(bpm)) return;
  if (bpm > 10.0f && std::fabs(bpm - tempo_) > 0.01f) {
    tempo_ = bpm;
    tempoRecip_ = 1.0f / bpm;
    Update();
  }
}

void Part_c::SetKeyTrackCentre(int32_t key) {
  keyTrackCentre_ = std::clamp(key, 24, 96);
}

void Part_c::ApplyKeyTracking(float* value, float amount) {
  if (!value) return;
  const float exponent = amount * keyFactor_ * 8.0f;
  // No tracking (the usual amount, and the centre key) scales by exactly 1
  // (the key factor is always finite): the power, a library call, is left
  // out of most note starts and of every voice's filter at each write of a
  // moving cutoff.
  if (exponent == 0.0f) return;
  *value *= static_cast<float>(std::pow(2.0, static_cast<double>(exponent)));
}

void Part_c::ApplyVelocity(float* value, float amount) {
  if (!value) return;
  float v;
  if (amount > 0.0f)
    v = *value * ((velocityFactor_ - 1.0f) * amount + 1.0f);
  else
    v = SafeDivide(*value, 1.0f - (velocityFactor_ - 1.0f) * amount);
  if (!(v >= 0.0f)) v = 0.0f;
  if (v > 1000000000.0f) v = 1000000000.0f;
  *value = v;
}

void Part_c::SetBusA(InBuffer2_c* bus) {
  busA_ = bus;
}
void Part_c::SetBusB(InBuffer2_c* bus) {
  busB_ = bus;
}

void Part_c::SetPatchLinks(InBuffer2_c* a, InBuffer2_c* b) {
  patchLinkA_ = a;
  patchLinkB_ = b;
  patchLinksSet_ = true;
}

void Part_c::SetPatchLinksForSet(int32_t set, InBuffer2_c* a, InBuffer2_c* b) {
  if (set != currentSet_) return;
  patchLinkA_ = a;
  patchLinkB_ = b;
}

InBuffer2_c* Part_c::GetBusA() {
  return busA_;
}
InBuffer2_c* Part_c::GetBus(bool first) {
  return first ? busA_ : busB_;
}
InBuffer2_c* Part_c::GetPatchLink(bool first) {
  return first ? patchLinkA_ : patchLinkB_;
}
void Part_c::SpareHook59() {}

void Part_c::MixSample(float*& cursor, float value) {
  *cursor++ += value;
}
void Part_c::StoreSample(float*& cursor, float value) {
  *cursor++ = value;
}

void Part_c::CheckReady() {
  ready_ = true;
}

void Part_c::Update() {
  CheckReady();
  if (ready_) Recalculate(kRecalcUpdate, -1, -1);
}

std::unique_ptr<char[]> Part_c::TypeIdToString(int32_t id) {
  std::unique_ptr<char[]> text(new char[6]);
  const uint32_t u = static_cast<uint32_t>(id);
  text[0] = static_cast<char>(u >> 24);
  text[1] = static_cast<char>(u >> 16);
  text[2] = static_cast<char>(u >> 8);
  text[3] = static_cast<char>(u);
  text[4] = 0;
  text[5] = 0;
  return text;
}

// ---- non-virtual services -----------------------------------------------------

void Part_c::Attach(ShellLink_c* shell, TuningLink_c* tuning) {
  if (!shell) return;
  shell_ = shell;
  typeIdText_ = TypeIdToString(GetTypeId());
  tuning_ = tuning;
}

Parameter_c* Part_c::GetSetParameters(int32_t set) {
  return paraSet_ ? paraSet_->GetSet(set) : nullptr;
}

float* Part_c::GetModOutput(int32_t i) {
  if (i < 0 || i >= kPerNoteValues) return nullptr;
  perNoteWritable_ = true;
  return &perNote_[i];
}

float* Part_c::AllocBuffer(int32_t n) {
  if (n < 0) return nullptr;
  return static_cast<float*>(std::calloc(static_cast<size_t>(n) + 17, sizeof(float)));
}

float Part_c::NoteToFrequency(float note) {
  if (!tuning_) return 440.0f;
  const float* t = tuning_->GetFrequencyTable();
  if (!t) return 0.0f;
  // Truncate toward zero, then clamp: notes outside 0..127 extrapolate along
  // the end segments.
  int32_t i = 0;
  if (note >= 126.0f)
    i = 126;
  else if (note > 0.0f)
    i = static_cast<int32_t>(note);
  return t[i] + (t[i + 1] - t[i]) * (note - static_cast<float>(i));
}

float Part_c::SixteenthsToSeconds(float sixteenths) {
  return sixteenths * tempoRecip_ * 15.0f;
}

float Part_c::BeatsToSeconds(float beats) {
  return beats * 60.0f * tempoRecip_;
}

float Part_c::NoteValueToHz(SyncNoteValue value) {
  return tempo_ / (NoteValueToBeats(value) * 60.0f);
}

float Part_c::NoteValueToSeconds(SyncNoteValue value) {
  return NoteValueToBeats(value) * 60.0f * tempoRecip_;
}

float Part_c::NoteValueToSamples(SyncNoteValue value) {
  return NoteValueToSeconds(value) * sampleRate_;
}
