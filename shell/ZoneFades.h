#pragma once
// ZoneFades: the key and velocity zones of the instruments and the layer gain
// that cross-fades overlapping zones. Inside an overlap with an unmuted
// neighbour the gain rises linearly from the zone's edge towards its middle;
// outside every overlap it is 1. A zone spanning the full range never fades
// its neighbours (it is a plain layer, not a split).
//
// Functions of the per-instrument settings alone (zones and mutes of the
// first `instruments` sets), so they hold no state; a voice start calls them
// on the audio thread and they allocate nothing.

#include <cstdint>

class NoteC_c;
class SynGloIns_c;

namespace ZoneFades {

// Top of the highest neighbouring key zone overlapping [bound..] from below,
// else bound - 1.
int32_t KeyFadeLow(SynGloIns_c& settings, int32_t instruments, int32_t self, int32_t bound);
// Bottom of the lowest neighbouring key zone overlapping [..bound] from above,
// else bound + 1.
int32_t KeyFadeHigh(SynGloIns_c& settings, int32_t instruments, int32_t self, int32_t bound);
// The same for the velocity zones.
int32_t VelocityFadeLow(SynGloIns_c& settings, int32_t instruments, int32_t self, int32_t bound);
int32_t VelocityFadeHigh(SynGloIns_c& settings, int32_t instruments, int32_t self, int32_t bound);

// The gain of a note in the given zone of instrument self: 0 outside it.
float ZoneFade(SynGloIns_c& settings, int32_t instruments, int32_t self, const NoteC_c& note, int32_t keyLow,
               int32_t keyHigh, int32_t velocityLow, int32_t velocityHigh);
// The gain of a note in the instrument's own zone; the instrument index is
// held to the table, and without instruments the gain is 0.
float LayerGain(SynGloIns_c& settings, int32_t instruments, int32_t instrument, const NoteC_c& note);

}  // namespace ZoneFades
