// The product's parameter map as the host and editor parameter lists give
// it, built row by row from those lists (not from the product's table), for
// the tests of the table and of the map open fills from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "product/DravoMapTable.h"

namespace map_expect {

using dravo_map::Owner;

struct Want {
  std::string name;
  Owner owner;
  int32_t instance;
  int32_t number;
  int32_t readout;
  int32_t instrument = -1;
  int32_t group = 0;
  bool readOnly = false;
};

// Entry i of the expected map; 967 entries.
const std::vector<Want>& ExpectedMap();

}  // namespace map_expect
