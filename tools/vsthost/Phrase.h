// The phrase `vsthost render` plays when no MIDI file is given: at 120 BPM,
// six quarter notes C4 E4 G4 C5 G4 E4 (velocity 100, each released a little
// before the next), then the chord C4 E4 G4 held for two beats; 4 s in all.
#pragma once

#include "tools/vsthost/MidiFile.h"

namespace vsthost {

inline constexpr double kPhraseSeconds = 4.0;

MidiSchedule BuiltInPhrase(double sampleRate);

}  // namespace vsthost
