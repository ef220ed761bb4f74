#include "framework/PartGroup.h"

#include "framework/Part.h"
#include "framework/SafeDivide.h"

void PartGroup_c::SetSampleRate(float rate) {
  m_sampleRate = rate;
  m_sampleRateRecip = SafeDivide(1.0f, rate);
  for (int32_t i = 0; i < m_childCount; ++i)
    if (m_children[i]) m_children[i]->SetSampleRate(rate);
}

void PartGroup_c::Reset() {
  for (int32_t i = 0; i < m_childCount; ++i)
    if (m_children[i]) m_children[i]->Reset();
}

void PartGroup_c::Resume() {
  for (int32_t i = 0; i < m_childCount; ++i)
    if (m_children[i]) m_children[i]->Resume();
}

void PartGroup_c::ResetParameters() {
  for (int32_t i = 0; i < m_childCount; ++i)
    if (m_children[i]) m_children[i]->ResetParameters();
}

void PartGroup_c::BroadcastParameterChanged(int32_t set) {
  for (int32_t i = 0; i < m_childCount; ++i)
    if (m_children[i]) m_children[i]->ParameterChanged(set, -1);
}

void PartGroup_c::NoteOn(int32_t set, Note_c note, bool flag, bool legato) {
  for (int32_t i = 0; i < m_childCount; ++i) {
    Part_c* child = m_children[i];
    if (child && child->IsActive()) child->NoteOn(set, note, flag, legato);
  }
}

void PartGroup_c::NoteOff(int32_t set, Note_c note) {
  for (int32_t i = 0; i < m_childCount; ++i) {
    Part_c* child = m_children[i];
    if (child && child->IsActive()) child->NoteOff(set, note);
  }
}

void PartGroup_c::FastRelease() {
  for (int32_t i = 0; i < m_childCount; ++i) {
    Part_c* child = m_children[i];
    if (child && child->IsActive()) child->FastRelease();
  }
}

void PartGroup_c::SetChild(int32_t index, Part_c* part) {
  if (index < 0) index = 0;
  if (index > kMaxChildren - 1) index = kMaxChildren - 1;
  m_children[index] = part;
  if (index + 1 > m_childCount) m_childCount = index + 1;
}

Part_c* PartGroup_c::GetChild(int32_t index) const {
  if (index < 0 || index >= m_childCount) return nullptr;
  return m_children[index];
}
