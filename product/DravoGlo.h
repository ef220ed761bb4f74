// DravoGlo_c: the instrument's global parameter part ("SYG2"). It processes
// no signal; it holds one parameter set of 221 parameters that belong to the
// instrument as a whole (program name, layer types, switches and levels,
// filter paths, the modulation matrix, the effect slots, the 5.1 placement
// switches, the editor's display state and file commands) and the
// modulation-destination table whose codes and older names the 24
// "Mod.Dest." lists use.
//
// The signal graph registers it as the first module row; binding the row
// calls SetupParameters, and the state chunk stores its set like any
// module's. Voices and effect racks read the set by index (DravoGloIndex.h)
// through Part_c::GetSetParameters. The definitions are data
// (DravoGloTable.cpp).
//
// The "Mod.Dest." descriptors point into the destination table's joined
// texts, so the table lives as long as this part, which owns the set.
#pragma once

#include <cstdint>

#include "framework/CodedEnuData.h"
#include "framework/Part.h"
#include "product/DravoGloIndex.h"

class DravoGlo_c : public Part_c {
 public:
  DravoGlo_c() = default;
  ~DravoGlo_c() override = default;

  // Creates the set (sets x 221 parameters) when the row's cell holds none,
  // takes the cell's set otherwise, and defines it unless it is defined: a
  // set defined before is taken over unchanged.
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;

  // Empty until this part has defined a set.
  const CodedEnuData_c& GetModDestinations() const { return modDestinations_; }

 private:
  void Define(int32_t index);

  CodedEnuData_c modDestinations_;
};
