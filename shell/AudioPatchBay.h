#pragma once
// AudioPatchBay_c: decides where the modules of a voice write. Modules do not
// know their output; a route gives every module of one module row two routing
// pointers (normally buses). Fixed routes apply to every instrument as soon as
// they are added; conditional routes hold only for instruments whose setting
// has a given value or whose index lies in a range, and are applied when an
// instrument's program changes and when a module starts a note unrouted.
//
// Routes are added only while the signal graph is built and removed only when
// the shell closes (Clear), with no block running.
// ApplyRoutesForInstrument (idle side) and RouteStartingPart (audio thread)
// only read the tables and write routing pointers into modules.
//
// Which conditional routes can reach a starting part is fixed once the rows
// and routes are in: each conditional route added indexes, per module of the
// routes' rows, its routes in table order. A note start reads only those
// routes' conditions; a part in no such row finds no entry. Each part of
// the table is handed where its list lies (or that it has none), with the
// index's id; the lists of the copies in every voice are one. The index holds
// while the module table is at the revision and the route count it was made
// at; otherwise a start searches the rows.

#include <cstdint>
#include <memory>

#include "platform/os/Lock.h"

class InBuffer2_c;
class ModuleTable_c;
class Part_c;

struct PatchRoute {
  const char* name = nullptr;
  int32_t row = -1;
  InBuffer2_c* linkA = nullptr;
  InBuffer2_c* linkB = nullptr;
  int16_t instrumentLow = -1;
  int16_t instrumentHigh = -1;
  Part_c* conditionPart = nullptr;
  int16_t conditionParameter = -1;
  int16_t conditionValue = -1;
};

class AudioPatchBay_c : public Tool_c {
 public:
  // The shell's room for routes.
  static constexpr int32_t kShellCapacity = 700;

  AudioPatchBay_c(int32_t fixedCapacity, int32_t conditionalCapacity, ModuleTable_c* modules);
  ~AudioPatchBay_c() override;
  AudioPatchBay_c(const AudioPatchBay_c&) = delete;
  AudioPatchBay_c& operator=(const AudioPatchBay_c&) = delete;

  // Appends the route unless an equal one is stored (same row, link a and
  // condition, overlapping instrument range) or the table is full.
  virtual void InsertRoute(PatchRoute* table, int32_t& count, const char* name, int32_t row, int32_t instrumentLow,
                           int32_t instrumentHigh, InBuffer2_c* linkA, InBuffer2_c* linkB, Part_c* conditionPart,
                           int32_t conditionParameter, int32_t conditionValue);
  // Fixed when instrument low, high and condition parameter are all -1 (and
  // applied to the row at once), conditional otherwise. Returns the route
  // count of the chosen table; its capacity when that table was full (the
  // route is dropped); -1 for a row that is not registered (ignored).
  virtual int32_t AddRoute(const char* name, int32_t row, int32_t instrumentLow, int32_t instrumentHigh,
                           InBuffer2_c* linkA, InBuffer2_c* linkB, Part_c* conditionPart, int32_t conditionParameter,
                           int32_t conditionValue);
  virtual int32_t AddFixedRoute(const char* name, int32_t row, InBuffer2_c* linkA, InBuffer2_c* linkB,
                                Part_c* conditionPart, int32_t conditionParameter, int32_t conditionValue);
  // Every conditional route holding for the instrument, in order (later ones win).
  virtual void ApplyRoutesForInstrument(int32_t instrument);
  // The first conditional route holding for the instrument whose row lists part.
  virtual void RouteStartingPart(Part_c* part, int32_t instrument);
  // instrument -1: Part_c::SetPatchLinks; else Part_c::SetPatchLinksForSet.
  virtual void NotifyRouteListeners(PatchRoute* table, int32_t instrument, int32_t routeIndex);

  // Forgets every route (the rows they name are gone after a close); the
  // modules keep the links they were given.
  void Clear();

  bool IsValid() const { return valid_; }
  int32_t GetFixedCount() const { return fixedCount_; }
  int32_t GetConditionalCount() const { return conditionalCount_; }
  int32_t GetFixedCapacity() const { return fixedCapacity_; }
  int32_t GetConditionalCapacity() const { return conditionalCapacity_; }

 private:
  // A part's candidate routes: startRoutes_[first, first + count).
  struct StartEntry {
    const Part_c* part = nullptr;
    int32_t first = 0;
    int32_t count = 0;
  };

  bool Holds(const PatchRoute& route, int32_t instrument) const;
  // Remakes the index of the starting parts' routes; on a failed allocation
  // there is none (the starts search the rows).
  void IndexStartingParts();
  bool StartIndexCurrent() const;
  uint32_t StartSlot(const Part_c* part) const;
  // The part's entry, made empty when it has none.
  StartEntry* FindOrAddStart(const Part_c* part);
  const StartEntry* FindStart(const Part_c* part) const;
  void RouteStartingPartBySearch(Part_c* part, int32_t instrument);
  // Lays equal route lists on one place (the entries' firsts follow).
  void ShareRouteLists();
  static uint32_t NextIndexId();
  // Capacity and count of the table that starts at table, or false.
  bool TableLimits(const PatchRoute* table, int32_t* capacity, int32_t* count) const;

  int32_t fixedCapacity_;
  int32_t conditionalCapacity_;
  std::unique_ptr<PatchRoute[]> fixed_;
  std::unique_ptr<PatchRoute[]> conditional_;
  ModuleTable_c* modules_;
  bool valid_ = false;
  int32_t fixedCount_ = 0;
  int32_t conditionalCount_ = 0;

  // Open addressing over startSlotCount_ (a power of two, more than the
  // entries) slots; startRoutes_ holds each entry's route indices in order.
  std::unique_ptr<StartEntry[]> startSlots_;
  std::unique_ptr<int32_t[]> startRoutes_;
  std::unique_ptr<int32_t[]> startLastRoute_;
  uint32_t startSlotCount_ = 0;
  int32_t startRouteCapacity_ = 0;
  // The route count and the module table's revision of the index; -1: none.
  int32_t startIndexedCount_ = -1;
  uint32_t startIndexedRevision_ = 0;
  // The id the index gave the parts it noted (Part_c::SetPatchStart).
  uint32_t startIndexId_ = 0;
};
