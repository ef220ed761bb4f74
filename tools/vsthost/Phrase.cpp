/*
 * Builds the fixed demo schedule straight in sample frames, with no tick conversion: one 120 BPM
 * tempo at frame 0 and note-on/note-off pairs timed in seconds.
 */
#include "tools/vsthost/Phrase.h"

#include <algorithm>
#include <cmath>

namespace vsthost {
namespace {

TimedMidi Message(double seconds, double rate, uint8_t status, uint8_t data1, uint8_t data2) {
  TimedMidi m;
  // Seconds to the nearest frame: 0.45 s at 48000 Hz is frame 21600.
  m.frame = static_cast<int64_t>(std::floor(seconds * rate + 0.5));
  m.bytes[0] = status;
  m.bytes[1] = data1;
  m.bytes[2] = data2;
  m.size = 3;
  return m;
}

}  // namespace

MidiSchedule BuiltInPhrase(double sampleRate) {
  constexpr double kBeat = 0.5;     // 120 BPM
  constexpr double kLength = 0.45;  // a short gap keeps the notes apart
  constexpr uint8_t kVelocity = 100;
  constexpr uint8_t kMelody[] = {60, 64, 67, 72, 67, 64};
  constexpr uint8_t kChord[] = {60, 64, 67};

  MidiSchedule schedule;
  schedule.tempos.push_back({0, 120.0});
  double at = 0.0;
  for (uint8_t note : kMelody) {
    schedule.events.push_back(Message(at, sampleRate, 0x90, note, kVelocity));
    schedule.events.push_back(Message(at + kLength, sampleRate, 0x80, note, 0));
    at += kBeat;
  }
  for (uint8_t note : kChord) schedule.events.push_back(Message(at, sampleRate, 0x90, note, kVelocity));
  // The chord starts at 3.0 s, after six beats, and all three notes end at kPhraseSeconds.
  for (uint8_t note : kChord) schedule.events.push_back(Message(kPhraseSeconds, sampleRate, 0x80, note, 0));
  // Stable, so events on one frame keep insertion order: a note's release stays before the next
  // note-on.
  std::stable_sort(schedule.events.begin(), schedule.events.end(),
                   [](const TimedMidi& a, const TimedMidi& b) { return a.frame < b.frame; });
  return schedule;
}

}  // namespace vsthost
