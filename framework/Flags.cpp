/*
 * Holds the flag word's out-of-line virtual destructor, which defaults.
 */
#include "framework/Flags.h"

Flags_c::~Flags_c() = default;
