// Arbitrary bytes as a Standard MIDI File: read, then scheduled at two rates.
#include "tools/vsthost/MidiFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vsthost::MidiSong song;
  std::string error;
  if (!vsthost::ReadMidiFile(std::span<const uint8_t>(data, size), song, error)) return 0;
  for (double rate : {22050.0, 192000.0}) {
    const auto limit = static_cast<int64_t>(600 * rate);
    const vsthost::MidiSchedule s = vsthost::ScheduleMidi(song, rate, limit);
    int64_t last = 0;
    for (const vsthost::TimedMidi& e : s.events) {
      // Frames stay inside the render and in order.
      if (e.frame < last || e.frame >= limit || e.size < 2 || e.size > 3) std::abort();
      last = e.frame;
    }
  }
  return 0;
}
