#include "shell/AudioPatchBay.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "framework/Part.h"
#include "platform/os/Assert.h"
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
  IndexStartingParts();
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
  if (!StartIndexCurrent()) return RouteStartingPartBySearch(part, instrument);
  // The part's own routes alone, in table order: every other route's row
  // lacks the part, and the row search of each was most of a start's cost.
  // Where they lie the part keeps, as this index told it; a part the index
  // did not reach (in no row of the table, or told by another bay) is
  // looked up. Measured by bench_product NoteOn.
  Part_c::PatchStart start = part->GetPatchStart();
  if (start.index != startIndexId_) {
    const StartEntry* const entry = FindStart(part);
    if (entry == nullptr) return;
    start = {startIndexId_, entry->first, entry->count};
  }
  const int32_t* const routes = startRoutes_.get() + start.first;
  for (int32_t k = 0; k < start.count; ++k) {
    const PatchRoute& r = conditional_[routes[k]];
    if (!Holds(r, instrument)) continue;
    part->SetPatchLinksForSet(instrument, r.linkA, r.linkB);
    return;
  }
}

void AudioPatchBay_c::RouteStartingPartBySearch(Part_c* part, int32_t instrument) {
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

bool AudioPatchBay_c::StartIndexCurrent() const {
  return startIndexedCount_ == conditionalCount_ && startIndexedRevision_ == modules_->GetRevision();
}

uint32_t AudioPatchBay_c::StartSlot(const Part_c* part) const {
  const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(part));
  return static_cast<uint32_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & (startSlotCount_ - 1);
}

const AudioPatchBay_c::StartEntry* AudioPatchBay_c::FindStart(const Part_c* part) const {
  const uint32_t mask = startSlotCount_ - 1;
  for (uint32_t i = StartSlot(part);; i = (i + 1) & mask) {
    const StartEntry& e = startSlots_[i];
    if (e.part == part) return &e;
    if (e.part == nullptr) return nullptr;
  }
}

AudioPatchBay_c::StartEntry* AudioPatchBay_c::FindOrAddStart(const Part_c* part) {
  const uint32_t mask = startSlotCount_ - 1;
  for (uint32_t i = StartSlot(part);; i = (i + 1) & mask) {
    StartEntry& e = startSlots_[i];
    if (e.part == part) return &e;
    if (e.part == nullptr) {
      e.part = part;
      startLastRoute_[i] = -1;
      return &e;
    }
  }
}

void AudioPatchBay_c::IndexStartingParts() {
  startIndexedCount_ = -1;
  // Slots for every column of every route's row, so a part in several
  // routes or rows is counted as often and a free slot always remains.
  int64_t columns = 0;
  for (int32_t i = 0; i < conditionalCount_; ++i) columns += modules_->GetColumnCount(conditional_[i].row);
  if (columns > (int64_t{1} << 28)) return;
  uint32_t slots = 1;
  while (slots <= 2 * static_cast<uint64_t>(columns)) slots <<= 1;
  if (slots > startSlotCount_) {
    startSlots_.reset(new (std::nothrow) StartEntry[slots]);
    startLastRoute_.reset(new (std::nothrow) int32_t[slots]);
    startSlotCount_ = startSlots_ && startLastRoute_ ? slots : 0;
    if (startSlotCount_ == 0) return;
  }
  if (columns > startRouteCapacity_) {
    startRoutes_.reset(new (std::nothrow) int32_t[static_cast<size_t>(columns)]);
    startRouteCapacity_ = startRoutes_ ? static_cast<int32_t>(columns) : 0;
    if (!startRoutes_) return;
  }
  for (uint32_t i = 0; i < startSlotCount_; ++i) startSlots_[i] = StartEntry{};
  // Two walks over the routes' columns: the first counts each part's routes
  // (a part twice in a row counts the route once), the second lays them out.
  for (int32_t pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      int32_t first = 0;
      for (uint32_t i = 0; i < startSlotCount_; ++i) {
        StartEntry& e = startSlots_[i];
        e.first = first;
        first += e.count;
        e.count = 0;
        startLastRoute_[i] = -1;
      }
    }
    for (int32_t r = 0; r < conditionalCount_; ++r) {
      const int32_t row = conditional_[r].row;
      for (int32_t c = modules_->GetColumnCount(row) - 1; c >= 0; --c) {
        const Part_c* const m = modules_->GetModule(row, c);
        if (m == nullptr) continue;
        StartEntry* const e = FindOrAddStart(m);
        int32_t& last = startLastRoute_[e - startSlots_.get()];
        if (last == r) continue;
        last = r;
        if (pass == 1) startRoutes_[e->first + e->count] = r;
        ++e->count;
      }
    }
  }
  ShareRouteLists();
  startIndexId_ = NextIndexId();
  // Every module of the table is told, those of no route's row that they
  // have none: a look-up of the part missed the caches as often as a find.
  for (int32_t row = 0; row < modules_->GetRowCount(); ++row) {
    for (int32_t c = modules_->GetColumnCount(row) - 1; c >= 0; --c) {
      Part_c* const m = modules_->GetModule(row, c);
      if (m == nullptr) continue;
      const StartEntry* const e = FindStart(m);
      m->SetPatchStart(e != nullptr ? Part_c::PatchStart{startIndexId_, e->first, e->count}
                                    : Part_c::PatchStart{startIndexId_, 0, 0});
    }
  }
  startIndexedRevision_ = modules_->GetRevision();
  startIndexedCount_ = conditionalCount_;
}

void AudioPatchBay_c::ShareRouteLists() {
  // The copies of a module in every voice have the same list: stored once,
  // the lists that 32 voices' starts read stay in the nearer caches. Lists
  // lie in slot order, so each moves down to or stays at its place.
  constexpr int32_t kShared = 64;  // more distinct lists keep their own
  int32_t sharedFirst[kShared];
  int32_t sharedCount[kShared];
  int32_t shared = 0;
  int32_t used = 0;
  for (uint32_t i = 0; i < startSlotCount_; ++i) {
    StartEntry& e = startSlots_[i];
    if (e.part == nullptr) continue;
    const int32_t* const list = startRoutes_.get() + e.first;
    int32_t found = -1;
    for (int32_t d = 0; d < shared && found < 0; ++d) {
      if (sharedCount[d] == e.count && std::equal(list, list + e.count, startRoutes_.get() + sharedFirst[d]))
        found = d;
    }
    if (found >= 0) {
      e.first = sharedFirst[found];
      continue;
    }
    DRAVO_ASSERT(used <= e.first);
    std::copy(list, list + e.count, startRoutes_.get() + used);
    e.first = used;
    used += e.count;
    if (shared < kShared) {
      sharedFirst[shared] = e.first;
      sharedCount[shared] = e.count;
      ++shared;
    }
  }
}

uint32_t AudioPatchBay_c::NextIndexId() {
  // Unique in the process, so a part noted by another bay is never taken
  // for one of this bay's; 0 stays "none".
  static std::atomic<uint32_t> last{0};
  uint32_t id = last.fetch_add(1, std::memory_order_relaxed) + 1;
  if (id == 0) id = last.fetch_add(1, std::memory_order_relaxed) + 1;
  return id;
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
  startIndexedCount_ = -1;
}
