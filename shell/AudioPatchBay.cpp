#include "shell/AudioPatchBay.h"

#include <new>

#include "framework/Part.h"
#include "shell/ModuleTable.h"

AudioPatchBay_c::AudioPatchBay_c(int32_t fixedCapacity, int32_t conditionalCapacity, ModuleTable_c* modules)
    : m_fixedCapacity(fixedCapacity > 0 ? fixedCapacity : 0),
      m_conditionalCapacity(conditionalCapacity > 0 ? conditionalCapacity : 0),
      m_modules(modules) {
  // Records start empty (row -1, no range, no condition) from PatchRoute's defaults.
  m_fixed.reset(new (std::nothrow) PatchRoute[static_cast<size_t>(m_fixedCapacity) + 1]);
  m_conditional.reset(new (std::nothrow) PatchRoute[static_cast<size_t>(m_conditionalCapacity) + 1]);
  m_valid = m_fixed && m_conditional && m_modules;
}

AudioPatchBay_c::~AudioPatchBay_c() = default;

bool AudioPatchBay_c::TableLimits(const PatchRoute* table, int32_t* capacity, int32_t* count) const {
  if (table && table == m_fixed.get()) {
    *capacity = m_fixedCapacity;
    *count = m_fixedCount;
    return true;
  }
  if (table && table == m_conditional.get()) {
    *capacity = m_conditionalCapacity;
    *count = m_conditionalCount;
    return true;
  }
  return false;
}

void AudioPatchBay_c::InsertRoute(PatchRoute* table, int32_t& count, const char* name, int32_t row,
                                  int32_t instrumentLow, int32_t instrumentHigh, InBuffer2_c* linkA, InBuffer2_c* linkB,
                                  Part_c* conditionPart, int32_t conditionParameter, int32_t conditionValue) {
  if (!m_valid) return;
  int32_t capacity = 0, stored = 0;
  // Only our own two tables, and never past their end.
  if (!TableLimits(table, &capacity, &stored) || count < 0 || count >= capacity) return;
  for (int32_t i = 0; i < count; ++i) {
    const PatchRoute& r = table[i];
    if (r.row == row && r.linkA == linkA && r.conditionPart == conditionPart &&
        r.conditionParameter == conditionParameter && r.conditionValue == conditionValue &&
        instrumentHigh >= r.instrumentLow && r.instrumentHigh >= instrumentLow)
      return;
  }
  PatchRoute& r = table[count];
  r.name = name;
  r.row = row;
  r.linkA = linkA;
  r.linkB = linkB;
  r.instrumentLow = static_cast<int16_t>(instrumentLow);
  r.instrumentHigh = static_cast<int16_t>(instrumentHigh);
  r.conditionPart = conditionPart;
  r.conditionParameter = static_cast<int16_t>(conditionParameter);
  r.conditionValue = static_cast<int16_t>(conditionValue);
  ++count;
}

int32_t AudioPatchBay_c::AddRoute(const char* name, int32_t row, int32_t instrumentLow, int32_t instrumentHigh,
                                  InBuffer2_c* linkA, InBuffer2_c* linkB, Part_c* conditionPart,
                                  int32_t conditionParameter, int32_t conditionValue) {
  // A route for a row that does not exist would reach nobody; keep it out.
  if (!m_valid || !m_modules->GetRow(row)) return -1;
  const bool fixed = instrumentLow == -1 && instrumentHigh == -1 && conditionParameter == -1;
  if (fixed) {
    if (m_fixedCount >= m_fixedCapacity) return m_fixedCapacity;
    InsertRoute(m_fixed.get(), m_fixedCount, name, row, instrumentLow, instrumentHigh, linkA, linkB, conditionPart,
                conditionParameter, conditionValue);
    NotifyRouteListeners(m_fixed.get(), -1, m_fixedCount - 1);
    return m_fixedCount;
  }
  if (m_conditionalCount >= m_conditionalCapacity) return m_conditionalCapacity;
  InsertRoute(m_conditional.get(), m_conditionalCount, name, row, instrumentLow, instrumentHigh, linkA, linkB,
              conditionPart, conditionParameter, conditionValue);
  return m_conditionalCount;
}

int32_t AudioPatchBay_c::AddFixedRoute(const char* name, int32_t row, InBuffer2_c* linkA, InBuffer2_c* linkB,
                                       Part_c* conditionPart, int32_t conditionParameter, int32_t conditionValue) {
  return AddRoute(name, row, -1, -1, linkA, linkB, conditionPart, conditionParameter, conditionValue);
}

bool AudioPatchBay_c::Holds(const PatchRoute& route, int32_t instrument) const {
  bool holds = true;
  if (route.conditionParameter != -1)
    holds = route.conditionPart &&
            route.conditionPart->GetInt(instrument, route.conditionParameter) == route.conditionValue;
  if (route.instrumentLow != -1)
    holds = holds && route.instrumentLow <= instrument && instrument <= route.instrumentHigh;
  return holds;
}

void AudioPatchBay_c::ApplyRoutesForInstrument(int32_t instrument) {
  if (!m_valid) return;
  for (int32_t i = 0; i < m_conditionalCount; ++i)
    if (Holds(m_conditional[i], instrument)) NotifyRouteListeners(m_conditional.get(), instrument, i);
}

void AudioPatchBay_c::RouteStartingPart(Part_c* part, int32_t instrument) {
  if (!m_valid || !part) return;
  for (int32_t i = 0; i < m_conditionalCount; ++i) {
    const PatchRoute& r = m_conditional[i];
    if (!Holds(r, instrument) || !m_modules->RowHasModule(r.row, part)) continue;
    part->SetPatchLinksForSet(instrument, r.linkA, r.linkB);
    return;
  }
}

void AudioPatchBay_c::NotifyRouteListeners(PatchRoute* table, int32_t instrument, int32_t routeIndex) {
  if (!m_valid || routeIndex < 0) return;
  int32_t capacity = 0, count = 0;
  if (!TableLimits(table, &capacity, &count) || routeIndex >= count) return;
  const PatchRoute& r = table[routeIndex];
  for (int32_t c = m_modules->GetColumnCount(r.row) - 1; c >= 0; --c) {
    Part_c* m = m_modules->GetModule(r.row, c);
    if (!m) continue;
    if (instrument == -1)
      m->SetPatchLinks(r.linkA, r.linkB);
    else
      m->SetPatchLinksForSet(instrument, r.linkA, r.linkB);
  }
}

const PatchRoute* AudioPatchBay_c::GetFixedRoute(int32_t i) const {
  return i >= 0 && i < m_fixedCount ? &m_fixed[i] : nullptr;
}

const PatchRoute* AudioPatchBay_c::GetConditionalRoute(int32_t i) const {
  return i >= 0 && i < m_conditionalCount ? &m_conditional[i] : nullptr;
}
