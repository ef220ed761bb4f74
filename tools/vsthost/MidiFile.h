// Standard MIDI File reader and the scheduler that turns its ticks into
// sample frames.
//
// The file is outside input: every length is bounded by the bytes really
// there. A track whose declared length runs past the end of the file is cut at
// the end of the file and an event left incomplete there is dropped (the song
// is marked truncated); malformed content (a data byte with no status to run
// on, an undefined status byte, an over-long number) refuses the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vsthost {

struct MidiFileEvent {
  uint64_t tick = 0;
  uint8_t bytes[3] = {0, 0, 0};
  uint8_t size = 0;
};

struct MidiTempoChange {
  uint64_t tick = 0;
  uint32_t microsPerQuarter = 500000;
};

struct MidiSong {
  uint16_t format = 0;
  uint16_t ppqn = 96;
  uint16_t declaredTracks = 0;
  uint16_t tracksRead = 0;
  bool truncated = false;
  // Channel events of every track, ordered by tick (ties keep track order).
  std::vector<MidiFileEvent> events;
  // Tempo changes of every track, ordered by tick.
  std::vector<MidiTempoChange> tempos;
};

// Files larger than this are refused before they are read.
inline constexpr std::size_t kMaxMidiFileBytes = 16u << 20;

bool ReadMidiFile(std::span<const uint8_t> data, MidiSong& song, std::string& error);
bool LoadMidiFile(const std::string& path, MidiSong& song, std::string& error);

// A MIDI message at an absolute sample frame.
struct TimedMidi {
  int64_t frame = 0;
  uint8_t bytes[3] = {0, 0, 0};
  uint8_t size = 0;
};

struct TempoAtFrame {
  int64_t frame = 0;
  double bpm = 120.0;
};

struct MidiSchedule {
  std::vector<TimedMidi> events;
  std::vector<TempoAtFrame> tempos;
  std::size_t dropped = 0;  // events past maxFrames
};

// Events at or after maxFrames are dropped and counted.
MidiSchedule ScheduleMidi(const MidiSong& song, double sampleRate, int64_t maxFrames);

}  // namespace vsthost
