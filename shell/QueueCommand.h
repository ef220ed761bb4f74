// The one-letter commands of the shell's two queues. The audio queue is
// drained at the start of every audio block; the idle queue by host idle, the
// idle timer or the editor's idle call, under the Synth lock.
#pragma once

#include "framework/HoldData.h"

namespace AudioQueueCommand {
constexpr char kNote = 'Q';                // a = instrument, midi = status, key, velocity
constexpr char kReleaseNotes = 'S';        // a = instrument
constexpr char kControllerFeedback = 'Y';  // a, b (b = -1: every assigned controller)
constexpr char kApplyRoutes = 'R';         // a = instrument: its conditional routes, between blocks
}  // namespace AudioQueueCommand

namespace IdleQueueCommand {
constexpr char kLoadListedPreset = 'E';    // b = preset index
constexpr char kSelectPresetFolder = 'F';  // b = folder index
constexpr char kChangeProgram = 'I';       // b = program
constexpr char kInstrumentProgram = 'J';   // a = instrument, b = program
constexpr char kSelectBank = 'K';          // a = instrument, b = bank
constexpr char kMidiProgram = 'M';         // a = instrument, b = program
constexpr char kMidiBank = 'N';            // a = instrument, b = bank
constexpr char kEditInstrument = 'O';      // a = instrument
// A parameter that works on files, moved on the audio thread: a = set,
// b = map index, midi = the normalised value's four bytes.
constexpr char kParameterValue = 'V';
// A reaction that works on files, met on the audio thread: a = set,
// b = parameter number, p1 = the owner part (not owned).
constexpr char kParameterReaction = 'W';
// A reaction that allocates or frees, met on the audio side: run again as a
// change of the set, under its parameter lock (fields as 'W').
constexpr char kLockedReaction = 'G';
// A host's change of a parameter that may not change on the audio side:
// a = instrument, b = map index, midi = the normalised value's four bytes.
constexpr char kHostParameterValue = 'U';
// The host's display update, asked for on the audio side.
constexpr char kDisplayUpdate = 'D';
// The output count the host sees, changed by the output probe.
constexpr char kOutputCount = 'L';
constexpr char kErrorBox = 'P';  // p1 = message text (owned, malloc'd), p2 = caption
}  // namespace IdleQueueCommand

// Release hook of both queues: frees the text that an error-box record owns
// when the record is dropped, removed, cancelled or left at destruction.
void ReleaseQueueRecord(const HoldData_c& record);

// A malloc'd copy of text for an error-box record (null for null text).
char* CopyQueueText(const char* text);
