// The host's own costs: reading and scheduling a long MIDI file, and filling
// a block's event list (which runs between every two audio blocks).
#include "tools/vsthost/EventBlock.h"
#include "tools/vsthost/MidiFile.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A format 1 file of two tracks, each with notes under running status.
std::vector<uint8_t> LongSong(int notes) {
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0};
  for (int track = 0; track < 2; ++track) {
    // The first event carries its status byte (note-on, channel equal to the track), so every
    // later event can omit it under running status.
    std::vector<uint8_t> events = {0x00, static_cast<uint8_t>(0x90 + track), 60, 100};
    for (int i = 0; i < notes; ++i) {
      const auto note = static_cast<uint8_t>(36 + (i * 7 + track) % 60);
      // Each note is two events 0x60 ticks apart: note-on at velocity 100, then the same key at
      // velocity 0, which counts as its note-off; keys cycle through 36 to 95.
      events.insert(events.end(), {0x60, note, 100, 0x60, note, 0});
    }
    // End-of-track meta event, which closes each track chunk.
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    const auto n = static_cast<uint32_t>(events.size());
    // The track length goes in big-endian, taken after all events are appended.
    file.insert(file.end(), {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    file.insert(file.end(), events.begin(), events.end());
  }
  return file;
}

void ReadAndSchedule(benchmark::State& state) {
  const std::vector<uint8_t> file = LongSong(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    vsthost::MidiSong song;
    std::string error;
    vsthost::ReadMidiFile(file, song, error);
    // Scheduling is capped at one hour of frames at 48 kHz.
    const auto schedule = vsthost::ScheduleMidi(song, 48000.0, int64_t{48000} * 3600);
    benchmark::DoNotOptimize(schedule.events.data());
  }
  // Four items per note: an on and an off in each of the two tracks.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 4);
}
BENCHMARK(ReadAndSchedule)->Arg(1000)->Arg(100000);

void FillEventBlock(benchmark::State& state) {
  vsthost::EventBlock block(1024);
  const uint8_t on[3] = {0x90, 60, 100};
  const auto count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    block.Clear();
    for (int i = 0; i < count; ++i) block.AddMidi(i, on, 3);
    benchmark::DoNotOptimize(block.Events());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(FillEventBlock)->Arg(8)->Arg(1000);

}  // namespace
BENCHMARK_MAIN();
