// Fills the shell's parameter map from the product's table (DravoMapTable):
// the 967 entries in ascending index order, then the links, the mirror
// pairs (both ways), the group selectors and the special indices. The
// table names owners symbolically; a resolver turns them into the modules
// of one plug-in object, so the fill itself needs nothing of the product's
// members and a test can give it modules of its own.
#pragma once

#include <cstdint>

#include "product/DravoMapTable.h"

class ParameterMap;
class Part_c;

namespace dravo_map {

class OwnerResolver_i {
 public:
  virtual ~OwnerResolver_i() = default;
  // The module for an owner of the table; null when this object has none
  // (its entries then address nothing).
  virtual Part_c* Resolve(Owner owner, int32_t instance) = 0;
};

// False, with nothing filled, when the map is not allocated.
bool FillParameterMap(ParameterMap& map, OwnerResolver_i& owners);

}  // namespace dravo_map
