#pragma once
// Note-value lists of the time-based insert effects. The stored values are
// SyncNoteValue numbers (NoteValue.h); each list starts at its own minimum,
// whose entry reads " Off " and means "free time in ms (or rate in Hz)".
// The texts are stored in programs as entry text: never change them.

#include <cstdint>

#include "framework/NoteValue.h"
#include "framework/Part.h"

namespace variator {

inline constexpr int32_t kNoteEntryWidth = 5;

// Delay times of the modulated delay: 3 (" Off ") .. 17 ("1/32T").
inline constexpr SyncNoteValue kDelayNoteFirst = 3;
inline constexpr SyncNoteValue kDelayNoteLast = 17;
inline constexpr char kDelayNoteEntries[] =
    " Off  1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T";

// Delay times of the ping-pong and stereo delays: 3 (" Off ") .. 22 (" 5/8 ").
inline constexpr SyncNoteValue kLineNoteFirst = 3;
inline constexpr SyncNoteValue kLineNoteLast = 22;
inline constexpr char kLineNoteEntries[] =
    " Off  1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 ";

// Modulation rates: -13 (" Off ") .. 26 ("15/16").
inline constexpr char kRateNoteEntries[] =
    " Off 16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  "
    "1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 11/1613/16 7/8 15/16";

static_assert(sizeof(kDelayNoteEntries) - 1 == kNoteEntryWidth * (kDelayNoteLast - kDelayNoteFirst + 1));
static_assert(sizeof(kLineNoteEntries) - 1 == kNoteEntryWidth * (kLineNoteLast - kLineNoteFirst + 1));
static_assert(sizeof(kRateNoteEntries) - 1 == kNoteEntryWidth * (kNoteValueLast - kNoteValueOff + 1));

// A delay-time list of the ping-pong and stereo delays.
inline void DefineLineNoteList(Parameter_c& p, const char* name, SyncNoteValue defaultValue) {
  p.DefineList(name, "Notes", kLineNoteFirst, kLineNoteLast, kNoteEntryWidth, defaultValue, kLineNoteEntries, nullptr);
}

// A delay time in seconds: the note value at the part's tempo when the list
// is above its " Off " entry, else the time in ms.
inline double NoteOrMsSeconds(Part_c& part, float ms, SyncNoteValue note, SyncNoteValue off) {
  return note > off ? static_cast<double>(part.NoteValueToSeconds(note)) : static_cast<double>(ms) * 0.001;
}

}  // namespace variator
