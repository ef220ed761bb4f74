#include "framework/NoteValue.h"

// A star is dotted, T a triplet.
const char* const NoteValueEntries =
    "Off  16/1*16/1 16/1T8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T "
    "1/1* 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T "
    "1/16*1/16 1/16T1/32*1/32 1/32T1/64 5/16 7/16 9/16 5/8  11/1613/167/8  15/16";

namespace {

// Triplets are truncated decimals (42.6666, not 128/3): stored tempo-synced
// timings depend on these exact numbers.
constexpr float kBeats[kNoteValueLast - kNoteValueFirst + 1] = {
    96.0f,   64.0f,   42.6666f, 48.0f,   32.0f,   21.3333f, 24.0f, 16.0f,   10.6666f, 12.0f, 8.0f,    5.3333f, 6.0f,
    4.0f,    2.6666f, 3.0f,     2.0f,    1.3333f, 1.5f,     1.0f,  0.6666f, 0.75f,    0.5f,  0.3333f, 0.375f,  0.25f,
    0.1666f, 0.1875f, 0.125f,   0.0833f, 0.0625f, 1.25f,    1.75f, 2.25f,   2.5f,     2.75f, 3.25f,   3.5f,    3.75f,
};

}  // namespace

float NoteValueToBeats(SyncNoteValue value) {
  if (value < kNoteValueFirst || value > kNoteValueLast) return 1.0f;
  return kBeats[value - kNoteValueFirst];
}
