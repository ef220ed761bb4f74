// GroupDeltaValue_c: the record a right-button gesture hands to the engine
// with a change: the parameter's normalised value after the change minus the
// value before it, so the engine can move the parameter's whole group by the
// same amount.
#pragma once

#include "waves/SampleInfoSummary.h"

class GroupDeltaValue_c : public PSUData_i {
 public:
  explicit GroupDeltaValue_c(float delta) : delta_(delta) {}
  float GetDelta() const { return delta_; }

 private:
  float delta_;
};
