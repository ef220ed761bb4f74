#include "framework/Part.h"

#include <cmath>
#include <cstdlib>

#include "framework/SafeDivide.h"

Part_c::Part_c() = default;

Part_c::~Part_c() {
  if (m_ownsSet) delete m_paraSet;
}

// ---- group operations -------------------------------------------------------

void Part_c::SetSampleRate(float rate) {
  PartGroup_c::SetSampleRate(rate);
  m_twoOverRate = SafeDivide(2.0f, rate);
  const float factor = SafeDivide(44100.0f, rate);
  m_rateFactor = factor < 1.0f ? factor : 1.0f;
  Update();
}

void Part_c::Reset() {
  PartGroup_c::Reset();
  if (m_ready) ClearState();
}

void Part_c::Resume() {
  PartGroup_c::Resume();
}

void Part_c::ResetParameters() {
  if (m_paraSet) m_paraSet->ResetAll();
}

void Part_c::NoteOn(int32_t set, Note_c note, bool flag, bool legato) {
  PartGroup_c::NoteOn(set, note, flag, legato);
  StartNote(set, note, flag);
}

void Part_c::NoteOff(int32_t set, Note_c note) {
  PartGroup_c::NoteOff(set, note);
  m_noteActive = false;
}

void Part_c::FastRelease() {
  PartGroup_c::FastRelease();
}

void Part_c::ResetSets(int32_t first, int32_t last) {
  if (!m_paraSet) return;
  for (int32_t i = 0; i < m_childCount; ++i)
    if (m_children[i]) m_children[i]->ResetParameters();
  m_paraSet->ResetSets(first, last);
  // Only sets that exist are announced.
  const int32_t from = first < 0 ? 0 : first;
  const int32_t to = last < m_paraSet->GetSets() ? last : m_paraSet->GetSets();
  for (int32_t s = from; s < to; ++s) ParameterChanged(s, -1);
}

void Part_c::SetupParameters(ParaSet_c**, int32_t) {}
void Part_c::SetupGlobalParameters(ParaSet_c**) {}
void Part_c::ClearState() {}

bool Part_c::AdoptParameterSet(ParaSet_c** shared, int32_t sets, int32_t count) {
  ParaSet_c* set = shared ? *shared : nullptr;
  if (!set) {
    set = new ParaSet_c(GetTypeId(), sets, count);
    if (shared) *shared = set;
    if (m_ownsSet && m_paraSet != set) delete m_paraSet;
    m_ownsSet = true;
  } else if (m_paraSet != set) {
    if (m_ownsSet) delete m_paraSet;
    m_ownsSet = false;
  }
  m_paraSet = set;
  return !set->IsDefined();
}

// ---- forwards to the parameter set -------------------------------------------

int32_t Part_c::GetChunkSize(int32_t set) {
  return m_paraSet ? m_paraSet->GetChunkSize(set) : 0;
}

int32_t Part_c::WriteChunk(void* buffer, int32_t bufferBytes, int32_t set) {
  return m_paraSet ? m_paraSet->WriteChunk(buffer, bufferBytes, set) : 0;
}

Parameter_c* Part_c::GetParameter(int32_t set, int32_t index) {
  return m_paraSet ? m_paraSet->GetParameter(set, index) : nullptr;
}

void Part_c::SetNormalised(int32_t set, int32_t index, float value) {
  if (!m_paraSet) return;
  m_paraSet->SetNormalised(set, index, value);
  ParameterChanged(set, index);
}

float Part_c::GetNormalised(int32_t set, int32_t index) {
  return m_paraSet ? m_paraSet->GetNormalised(set, index) : 0.0f;
}

void Part_c::SetInt(int32_t set, int32_t index, int32_t value) {
  if (!m_paraSet) return;
  m_paraSet->SetInt(set, index, value);
  ParameterChanged(set, index);
}

void Part_c::SetMaxOverride(int32_t set, int32_t index, int32_t max) {
  if (m_paraSet) m_paraSet->SetMaxOverride(set, index, max);
}

void Part_c::SetMinOverride(int32_t set, int32_t index, int32_t min) {
  if (m_paraSet) m_paraSet->SetMinOverride(set, index, min);
}

float Part_c::GetReal(int32_t set, int32_t index) {
  return m_paraSet ? m_paraSet->GetReal(set, index) : 0.0f;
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
  if (!m_paraSet) return;
  m_paraSet->SetBool(set, index, value);
  ParameterChanged(set, index);
}

float Part_c::GetDefaultNormalised(int32_t set, int32_t index) {
  return m_paraSet ? m_paraSet->GetDefaultNormalised(set, index) : 0.0f;
}

int32_t Part_c::FindListValue(int32_t set, int32_t index, const char* text) {
  return m_paraSet ? m_paraSet->FindListValue(set, index, text) : 0;
}

float Part_c::GetGain(int32_t set, int32_t index) {
  return m_paraSet ? m_paraSet->GetGain(set, index) : 0.0f;
}

void Part_c::SetText(int32_t set, int32_t index, const char* text) {
  if (!m_paraSet) return;
  m_paraSet->SetText(set, index, text);
  ParameterChanged(set, index);
}

void Part_c::GetText(int32_t set, int32_t index, char* out, int32_t outSize) {
  if (m_paraSet) m_paraSet->GetText(set, index, out, outSize);
}

void Part_c::GetTextString(int32_t set, int32_t index, std::string& out) {
  if (m_paraSet) m_paraSet->GetTextString(set, index, out);
}

void Part_c::GetUnit(int32_t set, int32_t index, char* out, int32_t outSize) {
  if (m_paraSet) m_paraSet->GetUnit(set, index, out, outSize);
}

void Part_c::GetDisplay(int32_t set, int32_t index, char* out, int32_t length) {
  if (m_paraSet) m_paraSet->GetDisplay(set, index, out, length);
}

void Part_c::GetName(int32_t set, int32_t index, char* out, int32_t outSize) {
  if (m_paraSet) m_paraSet->GetName(set, index, out, outSize);
}

float Part_c::GetStep(int32_t index, int32_t direction) {
  return m_paraSet ? m_paraSet->GetStep(index, direction) : 0.0f;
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
  if (m_paraSet) m_paraSet->SetLocked(locked);
}

float Part_c::GetControlValue(int32_t) {
  return 0.0f;
}
bool Part_c::IsReady() {
  return m_ready;
}
void Part_c::PrepareReload() {}

void Part_c::ParameterChanged(int32_t set, int32_t index) {
  if (index == -1) BroadcastParameterChanged(set);
  if (m_ready && m_shell) m_shell->ApplyToModuleCopies(1, set, this, index);
}

void Part_c::Recalculate(int32_t, int32_t, int32_t) {}

void Part_c::StartNote(int32_t set, Note_c note, bool) {
  m_currentParameters = nullptr;
  int32_t s = set < 0 ? 0 : (set > kMaxNoteSet ? kMaxNoteSet : set);
  note.Clamp();
  if (!m_paraSet) return;
  // A set the group does not have would leave the part without parameters.
  if (s >= m_paraSet->GetSets()) s = 0;
  m_currentSet = s;
  m_note.key = note.key;
  m_note.velocity = note.velocity;
  m_keyFactor = static_cast<float>(note.key - m_keyTrackCentre) * 0.010416667f;
  // A cubic fit of 2^(u / 4) so that p^4 spans 0.25 .. 4 over the velocity range.
  const float u = static_cast<float>(note.velocity) * 0.031496f - 2.0f;
  const double p = ((0.000837907344980747 * u + 0.0155045803798573) * u + 0.173804692740267) * u + 1.0;
  m_velocityFactor = static_cast<float>(p * p * p * p);
  m_currentParameters = m_paraSet->GetSet(s);
  if (!m_patchLinksSet && m_routeOnNote && m_shell) m_shell->RouteStartingPart(this, s);
  for (float& v : m_perNote) v = 0.0f;
  m_noteActive = true;
}

void Part_c::SpareHook44() {}
void Part_c::NoteHook(int32_t, int32_t, Note_c) {}

void Part_c::Activate() {
  m_active.store(true);
}

void Part_c::Deactivate() {
  m_active.store(false);
  // The renderer raised busy before it re-checked active: once busy falls it
  // has left the part and will not enter again.
  while (m_busy.load()) OsLib_c::SleepMs(5);
}

bool Part_c::TryEnterProcessing() {
  m_busy.store(true);
  if (m_active.load()) return true;
  m_busy.store(false);
  return false;
}

void Part_c::LeaveProcessing() {
  m_busy.store(false);
}

void Part_c::SetTempo(float bpm) {
  // Host tempo is outside input: a non-finite one is ignored.
  if (!std::isfinite(bpm)) return;
  if (bpm > 10.0f && std::fabs(bpm - m_tempo) > 0.01f) {
    m_tempo = bpm;
    m_tempoRecip = 1.0f / bpm;
    Update();
  }
}

void Part_c::SetKeyTrackCentre(int32_t key) {
  m_keyTrackCentre = key < 24 ? 24 : (key > 96 ? 96 : key);
}

void Part_c::ApplyKeyTracking(float* value, float amount) {
  if (!value) return;
  const float exponent = amount * m_keyFactor * 8.0f;
  *value *= static_cast<float>(std::pow(2.0, static_cast<double>(exponent)));
}

void Part_c::ApplyVelocity(float* value, float amount) {
  if (!value) return;
  float v;
  if (amount > 0.0f)
    v = *value * ((m_velocityFactor - 1.0f) * amount + 1.0f);
  else
    v = SafeDivide(*value, 1.0f - (m_velocityFactor - 1.0f) * amount);
  if (!(v >= 0.0f)) v = 0.0f;
  if (v > 1000000000.0f) v = 1000000000.0f;
  *value = v;
}

void Part_c::SetBusA(InBuffer2_c* bus) {
  m_busA = bus;
}
void Part_c::SetBusB(InBuffer2_c* bus) {
  m_busB = bus;
}

void Part_c::SetPatchLinks(InBuffer2_c* a, InBuffer2_c* b) {
  m_patchLinkA = a;
  m_patchLinkB = b;
  m_patchLinksSet = true;
}

void Part_c::SetPatchLinksForSet(int32_t set, InBuffer2_c* a, InBuffer2_c* b) {
  if (set != m_currentSet) return;
  m_patchLinkA = a;
  m_patchLinkB = b;
}

InBuffer2_c* Part_c::GetBusA() {
  return m_busA;
}
InBuffer2_c* Part_c::GetBus(bool first) {
  return first ? m_busA : m_busB;
}
InBuffer2_c* Part_c::GetPatchLink(bool first) {
  return first ? m_patchLinkA : m_patchLinkB;
}
void Part_c::SpareHook59() {}

void Part_c::MixSample(float*& cursor, float value) {
  *cursor++ += value;
}
void Part_c::StoreSample(float*& cursor, float value) {
  *cursor++ = value;
}

void Part_c::CheckReady() {
  m_ready = true;
}

void Part_c::Update() {
  CheckReady();
  if (m_ready) Recalculate(3, -1, -1);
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
  m_shell = shell;
  m_typeIdText = TypeIdToString(GetTypeId());
  m_tuning = tuning;
}

Parameter_c* Part_c::GetSetParameters(int32_t set) {
  return m_paraSet ? m_paraSet->GetSet(set) : nullptr;
}

float* Part_c::GetModOutput(int32_t i) {
  if (i < 0 || i >= kPerNoteValues) return nullptr;
  return &m_perNote[i];
}

float* Part_c::AllocBuffer(int32_t n) {
  if (n < 0) return nullptr;
  return static_cast<float*>(std::calloc(static_cast<size_t>(n) + 17, sizeof(float)));
}

float Part_c::NoteToFrequency(float note) {
  if (!m_tuning) return 440.0f;
  const float* t = m_tuning->GetFrequencyTable();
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
  return sixteenths * m_tempoRecip * 15.0f;
}

float Part_c::BeatsToSeconds(float beats) {
  return beats * 60.0f * m_tempoRecip;
}

float Part_c::NoteValueToHz(SyncNoteValue value) {
  return m_tempo / (NoteValueToBeats(value) * 60.0f);
}

float Part_c::NoteValueToSeconds(SyncNoteValue value) {
  return NoteValueToBeats(value) * 60.0f * m_tempoRecip;
}

float Part_c::NoteValueToSamples(SyncNoteValue value) {
  return NoteValueToSeconds(value) * m_sampleRate;
}
