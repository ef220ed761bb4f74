// ParaSet_c construction, set management and per-parameter forwarding. Chunk
// reading and writing live in ParaSetChunk.cpp.
#include "framework/ParaSet.h"

#include <algorithm>
#include <new>

ParaSet_c::ParaSet_c(int32_t typeId, int32_t sets, int32_t count)
    : m_typeId(typeId), m_count(count < 0 ? 0 : count), m_sets(sets < 0 ? 0 : sets) {
  const int64_t total = static_cast<int64_t>(m_sets) * m_count;
  if (total > 0 && total <= INT32_MAX) m_parameters = new (std::nothrow) Parameter_c[static_cast<size_t>(total)];
  BuildSetTable();
  m_valid = m_count > 0 && m_parameters && m_setTable;
  if (m_count > 0) m_descriptors = new (std::nothrow) ParamDescriptor[static_cast<size_t>(m_count)];
  if (!m_descriptors) m_valid = false;
  if (m_valid)
    for (int32_t i = 0; i < m_count; ++i) m_parameters[i].SetDescriptor(&m_descriptors[i]);
}

ParaSet_c::~ParaSet_c() {
  if (m_parameters) {
    const int64_t total = static_cast<int64_t>(m_sets) * m_count;
    for (int64_t i = 0; i < total; ++i) m_parameters[i].ReleaseDescriptor();
  }
  delete[] m_descriptors;
  delete[] m_parameters;
  delete[] m_setTable;
}

void ParaSet_c::BuildSetTable() {
  delete[] m_setTable;
  m_setTable = nullptr;
  if (!m_parameters || m_sets <= 0) return;
  m_setTable = new (std::nothrow) Parameter_c*[static_cast<size_t>(m_sets)];
  if (!m_setTable) return;
  for (int32_t s = 0; s < m_sets; ++s) m_setTable[s] = m_parameters + static_cast<int64_t>(s) * m_count;
}

Parameter_c* ParaSet_c::GetSet(int32_t set) const {
  if (!m_valid || set < 0 || set >= m_sets) return nullptr;
  return m_setTable[set];
}

Parameter_c* ParaSet_c::GetParameter(int32_t set, int32_t index) const {
  Parameter_c* p = GetSet(set);
  if (!p || index < 0 || index >= m_count) return nullptr;
  return p + index;
}

Parameter_c* ParaSet_c::Param(int32_t set, int32_t index) const {
  Parameter_c* p = GetSet(set);
  if (!p) return nullptr;
  return p + std::clamp(index, 0, m_count - 1);
}

int32_t ParaSet_c::ClampSet(int32_t set) const {
  return m_sets <= 0 ? 0 : std::clamp(set, 0, m_sets - 1);
}

void ParaSet_c::ResetSets(int32_t first, int32_t last) {
  if (!m_valid || m_locked) return;
  int64_t f = std::min<int64_t>(first, static_cast<int64_t>(last) - 1);
  if (f < 0) f = 0;
  int64_t e = last >= f + 1 ? std::min(last, m_sets) : f + 1;
  for (int64_t s = f; s < e; ++s) {
    Parameter_c* p = GetSet(static_cast<int32_t>(s));
    if (!p) continue;
    for (int32_t i = 0; i < m_count; ++i) p[i].ResetToDefault();
  }
}

void ParaSet_c::ResetSet(int32_t set) {
  ResetSets(set, set == INT32_MAX ? set : set + 1);
}

void ParaSet_c::ResetAll() {
  ResetSets(0, m_sets);
}

void ParaSet_c::SetCurrentSet(int32_t set) {
  m_currentSet = set;
}

void ParaSet_c::CopyFirstSetToAll() {
  // Each set gets its own texts, arrays and private descriptors: nothing is
  // shared between sets but the descriptors of set 0.
  Parameter_c* first = GetSet(0);
  if (first)
    for (int32_t s = 1; s < m_sets; ++s) {
      Parameter_c* p = GetSet(s);
      for (int32_t i = 0; i < m_count; ++i) p[i].CopyFrom(first[i]);
    }
  m_defined = true;
}

bool ParaSet_c::IsDefined() const {
  return m_defined;
}

bool ParaSet_c::IsSetValid(int32_t set) const {
  return m_valid && set >= 0 && set < m_sets;
}

void ParaSet_c::SetLocked(bool b) {
  m_locked = b;
}

void ParaSet_c::SetNormalised(int32_t set, int32_t index, float t) {
  if (Parameter_c* p = Param(set, index)) p->SetNormalised(t);
}

float ParaSet_c::GetNormalised(int32_t set, int32_t index) const {
  const Parameter_c* p = Param(set, index);
  return p ? p->GetNormalised() : 0.0f;
}

void ParaSet_c::SetInt(int32_t set, int32_t index, int32_t v) {
  if (Parameter_c* p = Param(set, index)) p->SetInt(v);
}

void ParaSet_c::SetMaxOverride(int32_t set, int32_t index, int32_t m) {
  if (Parameter_c* p = Param(set, index)) p->SetMaxOverride(m);
}

void ParaSet_c::SetMinOverride(int32_t set, int32_t index, int32_t m) {
  if (Parameter_c* p = Param(set, index)) p->SetMinOverride(m);
}

float ParaSet_c::GetReal(int32_t set, int32_t index) const {
  const Parameter_c* p = Param(set, index);
  return p ? p->GetReal() : 0.0f;
}

int32_t ParaSet_c::GetInt(int32_t set, int32_t index) const {
  const Parameter_c* p = GetParameter(set, index);
  return p ? p->GetInt() : 0;
}

void ParaSet_c::SetBool(int32_t set, int32_t index, bool b) {
  if (Parameter_c* p = Param(set, index)) p->SetBool(b);
}

bool ParaSet_c::GetBool(int32_t set, int32_t index) const {
  const Parameter_c* p = GetParameter(set, index);
  return p ? p->IsOn() : false;
}

float ParaSet_c::GetDefaultNormalised(int32_t set, int32_t index) const {
  const Parameter_c* p = Param(set, index);
  return p ? p->GetDefaultNormalised() : 0.0f;
}

int32_t ParaSet_c::FindListValue(int32_t set, int32_t index, const char* t) const {
  const Parameter_c* p = Param(set, index);
  return p ? p->FindListValue(t) : 0;
}

float ParaSet_c::GetGain(int32_t set, int32_t index) const {
  const Parameter_c* p = Param(set, index);
  return p ? p->GetGain() : 0.0f;
}

void ParaSet_c::SetText(int32_t set, int32_t index, const char* t) {
  if (Parameter_c* p = Param(set, index)) p->SetText(t);
}

void ParaSet_c::GetText(int32_t set, int32_t index, char* out, int32_t outSize) const {
  const Parameter_c* p = Param(set, index);
  if (!p || !out || outSize <= 0) return;
  p->GetText(out, outSize);
}

void ParaSet_c::GetTextString(int32_t set, int32_t index, std::string& s) const {
  if (const Parameter_c* p = Param(set, index)) p->GetTextString(s);
}

float ParaSet_c::GetStep(int32_t index, int32_t direction) {
  Parameter_c* p = Param(0, index);
  return p ? p->GetStep(direction) : 0.0f;
}

void ParaSet_c::GetUnit(int32_t set, int32_t index, char* out, int32_t outSize) const {
  if (const Parameter_c* p = Param(set, index)) p->GetUnit(out, std::min(outSize, kLabelSize));
}

void ParaSet_c::GetDisplay(int32_t set, int32_t index, char* out, int32_t length) const {
  if (const Parameter_c* p = Param(set, index)) p->GetDisplay(out, length);
}

void ParaSet_c::GetName(int32_t set, int32_t index, char* out, int32_t outSize) const {
  if (const Parameter_c* p = Param(set, index)) p->GetName(out, std::min(outSize, kLabelSize));
}
