#pragma once
// Tempo-synchronised note lengths. A SyncNoteValue is the value of a list
// parameter over NoteValueEntries: -13 is "Off", -12..26 are lengths from 16
// dotted bars down to a 64th, then odd sixteenths of a bar.

#include <cstdint>

using SyncNoteValue = int32_t;

constexpr SyncNoteValue kNoteValueOff = -13;
constexpr SyncNoteValue kNoteValueFirst = -12;
constexpr SyncNoteValue kNoteValueLast = 26;
// Entry width of NoteValueEntries; entry 0 is value -13.
constexpr int32_t kNoteValueEntryWidth = 5;

// The list entries, kNoteValueEntryWidth characters each, from -13 up.
extern const char* const NoteValueEntries;

// Length in beats (quarter notes); 1 for Off and every value outside -12..26.
float NoteValueToBeats(SyncNoteValue value);
