#include "shell/AudioPatchBay.h"

#include <new>

#include "framework/Part.h"
#include "shell/ModuleTable.h"

AudioPatchBay_c::AudioPatchBay_c(int32_t fixedCapacity, int32_t conditionalCapacity, ModuleTable_c* modules)
    : fixedCapacity_(fixedCapacity > 0 ? fixedCapacity : 0),
      conditionalCapacity_(conditionalCapacity > 0 ? conditionalCapacity : 0),
      modules_(modules) {
  // Records start empty (row -1, no range, no condition) from PatchRoute's defaults.
  fixed_.reset(new (std::nothrow) PatchRoute[static_cast<size_t>(fixedCapacity_) + 1]);
  conditional_.reset(new (std::nothrow) PatchRoute[static_cast<size_t>(conditionalCapacity_) + 1]);
  valid_ = fixed_ && conditional_ && modules_;
}

AudioPatchBay_c::~AudioPatchBay_c() = default;

bool AudioPatchBay_c::TableLimits(const PatchRoute* table, int32_t* capacity, int32_t* count) const {
  if (table && table == fixed_.get()) {
    *capacity = fixedCapacity_;
    *count = fixedCount_;
    return true;
  }
  if (table && table == conditional_.get()) {
    *capacity = conditionalCapacity_;
    *count = conditionalCount_;
    return true;
  }
  return false;
}

void AudioPatchBay_c::InsertRoute(PatchRoute* table, int32_t& count, const char* name, int32_t row,
                                  int32_t instrumentLow, int32_t instrumentHigh, InBuffer2_c* linkA, InBuffer2_c* linkB,
                                  Part_c* conditionPart, int32_t conditionParameter, int32_t conditionValue) {
  if (!valid_) return;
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
  if (!valid_ || !modules_->GetRow(row)) return -1;
  const bool fixed = instrumentLow == -1 && instrumentHigh == -1 && conditionParameter == -1;
  if (fixed) {
    if (fixedCount_ >= fixedCapacity_) return fixedCapacity_;
    const int32_t before = fixedCount_;
    InsertRoute(fixed_.get(), fixedCount_, name, row, instrumentLow, instrumentHigh, linkA, linkB, conditionPart,
                conditionParameter, conditionValue);
    // A route refused as a repeat reaches nobody (the last stored one must
    // not be applied in its place).
    if (fixedCount_ > before) NotifyRouteListeners(fixed_.get(), -1, fixedCount_ - 1);
    return fixedCount_;
  }
  if (conditionalCount_ >= conditionalCapacity_) return conditionalCapacity_;
  InsertRoute(conditional_.get(), conditionalCount_, name, row, instrumentLow, instrumentHigh, linkA, linkB,
              conditionPart, conditionParameter, conditionValue);
  return conditionalCount_;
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
  if (!valid_) return;
  for (int32_t i = 0; i < conditionalCount_; ++i)
    if (Holds(conditional_[i], instrument)) NotifyRouteListeners(conditional_.get(), instrument, i);
}

void AudioPatchBay_c::RouteStartingPart(Part_c* part, int32_t instrument) {
  if (!valid_ || !part) return;
  // Routes of one row follow each other: the row's search over its modules
  // is made once for them (row -1 holds no module), and only the part's own
  // routes read a condition.
  int32_t searchedRow = -1;
  bool inRow = false;
  for (int32_t i = 0; i < conditionalCount_; ++i) {
    const PatchRoute& r = conditional_[i];
    if (r.row != searchedRow) {
      searchedRow = r.row;
      inRow = modules_->RowHasModule(r.row, part);
    }
    if (!inRow || !Holds(r, instrument)) continue;
    part->SetPatchLinksForSet(instrument, r.linkA, r.linkB);
    return;
  }
}

void AudioPatchBay_c::NotifyRouteListeners(PatchRoute* table, int32_t instrument, int32_t routeIndex) {
  if (!valid_ || routeIndex < 0) return;
  int32_t capacity = 0, count = 0;
  if (!TableLimits(table, &capacity, &count) || routeIndex >= count) return;
  const PatchRoute& r = table[routeIndex];
  for (int32_t c = modules_->GetColumnCount(r.row) - 1; c >= 0; --c) {
    Part_c* m = modules_->GetModule(r.row, c);
    if (!m) continue;
    if (instrument == -1)
      m->SetPatchLinks(r.linkA, r.linkB);
    else
      m->SetPatchLinksForSet(instrument, r.linkA, r.linkB);
  }
}

void AudioPatchBay_c::Clear() {
  for (int32_t i = 0; i < fixedCount_; ++i) fixed_[i] = PatchRoute{};
  for (int32_t i = 0; i < conditionalCount_; ++i) conditional_[i] = PatchRoute{};
  fixedCount_ = 0;
  conditionalCount_ = 0;
}
