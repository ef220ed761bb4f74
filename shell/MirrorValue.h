#pragma once
// What a mirror target takes from its source. Numeric parameters with the
// same decimals cross as their integer: two ranges that differ by a step (a
// fine tune of -100..100 beside one of -99..99) would otherwise lose a step in
// the normalised round trip, and since mirror pairs are registered both ways
// every walk over them (each program load) would move the whole group down
// by one. Everything else crosses as the normalised value.
//
// A target that already shows the source's integer as far as the source's
// range reaches keeps its own: the wider end of a pair may stand at 100
// while the narrower shows 99, and walking the pair back must not pull the
// wider one to 99.

class Parameter_c;

// source and target may be null (an unmapped end): value is then passed on.
float MirroredValue(const Parameter_c* source, const Parameter_c* target, float value);
