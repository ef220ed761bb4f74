// What a mirror target takes from its source: numeric values of equal
// decimals cross as their integer, clamped into the target's range, and a
// target that already shows the source keeps its own; all else crosses as
// the normalised value given.
#include <gtest/gtest.h>

#include "framework/Parameter.h"
#include "shell/MirrorValue.h"

namespace {

TEST(MirroredValueTest, TheTargetLandsOnTheSourcesInteger) {
  ParamDescriptor wideD;
  ParamDescriptor narrowD;
  ParamDescriptor tenthsD;
  ParamDescriptor listD;
  Parameter_c wide;
  Parameter_c narrow;
  Parameter_c tenths;
  Parameter_c list;
  wide.SetDescriptor(&wideD);
  narrow.SetDescriptor(&narrowD);
  tenths.SetDescriptor(&tenthsD);
  list.SetDescriptor(&listD);
  wide.DefineNumeric("Wide", "", 0.0f, -100, 100, 0, 0, 0);
  narrow.DefineNumeric("Narrow", "", 0.0f, -99, 99, 0, 0, 0);
  tenths.DefineNumeric("Tenths", "", 0.0f, -99, 99, 1, 0, 0);
  list.DefineList("Choice", "", 0, 2, 4, 0, "Saw Sqr Tri ", nullptr);
  struct Case {
    const char* what;
    Parameter_c* source;
    int32_t sourceValue;
    Parameter_c* target;
    int32_t targetBefore;
    int32_t expected;  // the target's integer after it took the value
  };
  const Case cases[] = {
      {"wide to narrow", &wide, 50, &narrow, 0, 50},
      {"narrow to wide", &narrow, -37, &wide, 0, -37},
      {"beyond the narrow range", &wide, 100, &narrow, 0, 99},
      {"narrow at its end under a wide end keeps the wide", &narrow, 99, &wide, 100, 100},
      {"other decimals cross by position", &wide, 100, &tenths, 0, 99},
      {"a list crosses by position", &wide, 100, &list, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.source->SetInt(c.sourceValue);
    c.target->SetInt(c.targetBefore);
    c.target->SetNormalised(MirroredValue(c.source, c.target, c.source->GetNormalised()));
    EXPECT_EQ(c.target->GetInt(), c.expected);
  }
  EXPECT_FLOAT_EQ(MirroredValue(nullptr, &narrow, 0.3f), 0.3f);
  EXPECT_FLOAT_EQ(MirroredValue(&wide, nullptr, 0.3f), 0.3f);
}

}  // namespace
