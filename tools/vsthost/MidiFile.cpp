/*
 * Parses a Standard MIDI File held in memory into one tick-ordered list of channel messages and
 * one of tempo changes, then turns ticks into sample frames. ReadMidiFile checks the header, walks
 * the chunks and hands each MTrk body to ReadTrack, which decodes delta times, running status,
 * sysex and meta events into shared vectors. The vectors are then stable-sorted by tick across all
 * tracks. ScheduleMidi walks the sorted events and the sorted tempo map together in one pass, so
 * it relies on both lists being in tick order as ReadMidiFile leaves them.
 */
#include "tools/vsthost/MidiFile.h"

#include "tools/vsthost/InputFile.h"

#include <algorithm>
#include <cmath>

namespace vsthost {
namespace {

// Big-endian 32-bit read; the caller must ensure four bytes remain.
uint32_t Read32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint16_t Read16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Ok: the number is complete; End: the input ran out mid-number (a cut track); Bad: the fourth
// byte still had its continuation bit set.
enum class Step { Ok, End, Bad };

// Variable-length quantity of at most four bytes (28 bits).
Step ReadNumber(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
  value = 0;
  // Seven bits per byte, high first: bytes 0x81 0x00 give 1, then (1 << 7) | 0 = 128.
  for (int i = 0; i < 4; ++i) {
    if (p >= end) return Step::End;
    const uint8_t byte = *p++;
    value = (value << 7) | (byte & 0x7Fu);
    if ((byte & 0x80u) == 0) return Step::Ok;
  }
  return Step::Bad;
}

// Events are appended track after track, so the stable sort by tick later leaves equal ticks in
// track order.
struct TrackEvent {
  MidiFileEvent event;
  uint32_t track;
  uint32_t order;
};

struct TrackTempo {
  MidiTempoChange tempo;
  uint32_t order;
};

// Reads one track; false with error for malformed content. A track cut short
// by the end of the file returns true and sets cut.
bool ReadTrack(const uint8_t* p, const uint8_t* end, uint32_t track, std::vector<TrackEvent>& events,
               std::vector<TrackTempo>& tempos, bool& cut, std::string& error) {
  // Absolute tick, 64-bit: each delta is below 2^28, and a file within kMaxMidiFileBytes (2^24
  // bytes) holds fewer deltas than that, so the sum stays under 2^52.
  uint64_t tick = 0;
  // Zero means no running status yet; every real status byte has its top bit set, so zero can
  // never be one.
  uint8_t running = 0;
  while (p < end) {
    uint32_t delta = 0;
    Step step = ReadNumber(p, end, delta);
    if (step == Step::Bad) {
      error = "bad delta time in track " + std::to_string(track);
      return false;
    }
    // A delta with no event byte after it also counts as a cut track.
    if (step == Step::End || p >= end) {
      cut = true;
      return true;
    }
    tick += delta;
    uint8_t status = *p;
    // A byte with its top bit set is a new status and is consumed; otherwise the byte is the first
    // data byte and is left for the message to read.
    if (status & 0x80u) {
      ++p;
    } else if (running != 0) {
      status = running;
    } else {
      error = "data byte without status in track " + std::to_string(track);
      return false;
    }

    if (status < 0xF0) {
      running = status;
      // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
      // messages two: 0x93 needs 2, 0xC5 needs 1.
      const int need = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
      if (end - p < need) {
        cut = true;
        return true;
      }
      TrackEvent item{};
      item.event.tick = tick;
      item.event.bytes[0] = status;
      for (int i = 0; i < need; ++i) {
        // Data bytes must have the top bit clear; a status here means the message is malformed,
        // not cut.
        if (p[i] & 0x80u) {
          error = "status byte inside a message in track " + std::to_string(track);
          return false;
        }
        item.event.bytes[1 + i] = p[i];
      }
      item.event.size = static_cast<uint8_t>(1 + need);
      item.track = track;
      item.order = static_cast<uint32_t>(events.size());
      events.push_back(item);
      p += need;
      continue;
    }

    // Sysex and meta events cancel running status.
    running = 0;
    // Sysex is skipped whole by its length; the length is checked as 64-bit against the bytes
    // left, so it cannot step past end.
    if (status == 0xF0 || status == 0xF7) {
      uint32_t length = 0;
      step = ReadNumber(p, end, length);
      if (step == Step::Bad) {
        error = "bad sysex length in track " + std::to_string(track);
        return false;
      }
      if (step == Step::End || length > static_cast<uint64_t>(end - p)) {
        cut = true;
        return true;
      }
      p += length;  // sysex is not passed on
      continue;
    }
    if (status == 0xFF) {
      // A meta event needs at least its type byte before its length.
      if (p >= end) {
        cut = true;
        return true;
      }
      const uint8_t type = *p++;
      uint32_t length = 0;
      step = ReadNumber(p, end, length);
      if (step == Step::Bad) {
        error = "bad meta event length in track " + std::to_string(track);
        return false;
      }
      if (step == Step::End || length > static_cast<uint64_t>(end - p)) {
        cut = true;
        return true;
      }
      // Bytes after the end-of-track event in the same chunk are ignored.
      if (type == 0x2F) return true;  // end of track
      if (type == 0x51 && length >= 3) {
        // Three big-endian bytes of microseconds per quarter note: 07 A1 20 is 500000, i.e. 120
        // BPM.
        const uint32_t micros = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | uint32_t{p[2]};
        // A zero tempo would stop time; keep the previous one.
        if (micros > 0) tempos.push_back({{tick, micros}, static_cast<uint32_t>(tempos.size())});
      }
      p += length;
      continue;
    }
    // Status bytes F1 to FE, other than FF, have no meaning in a file.
    error = "undefined status byte in track " + std::to_string(track);
    return false;
  }
  // A track that ends with its chunk but lacks an end-of-track event is accepted and not marked
  // cut.
  return true;
}

}  // namespace

bool ReadMidiFile(std::span<const uint8_t> data, MidiSong& song, std::string& error) {
  const uint8_t* p = data.data();
  const uint8_t* end = p + data.size();
  // 14 bytes is the 8-byte chunk header plus the 6-byte header body.
  if (data.size() < 14 || Read32(p) != 0x4D546864u) {  // "MThd"
    error = "not a standard MIDI file";
    return false;
  }
  const uint32_t headerLength = Read32(p + 4);
  // data.size() is at least 14 here, so the subtraction cannot wrap; a header longer than 6 is
  // skipped whole.
  if (headerLength < 6 || headerLength > data.size() - 8) {
    error = "bad MIDI file header length";
    return false;
  }
  MidiSong result;
  result.format = Read16(p + 8);
  result.declaredTracks = Read16(p + 10);
  const uint16_t division = Read16(p + 12);
  // Format 0 is one track, format 1 parallel tracks; format 2 is refused.
  if (result.format > 1) {
    error = "MIDI file format " + std::to_string(result.format) + " is not supported";
    return false;
  }
  // The top bit set marks SMPTE frames instead of ticks per quarter.
  if (division & 0x8000u) {
    error = "SMPTE time division is not supported";
    return false;
  }
  if (division == 0) {
    error = "MIDI file has zero ticks per quarter note";
    return false;
  }
  result.ppqn = division;
  p += 8 + headerLength;

  std::vector<TrackEvent> events;
  std::vector<TrackTempo> tempos;
  uint32_t track = 0;
  // Reading stops at the declared track count; chunks beyond it are ignored, as is a tail shorter
  // than a chunk header.
  while (end - p >= 8 && track < result.declaredTracks) {
    const uint32_t id = Read32(p);
    uint64_t length = Read32(p + 4);
    p += 8;
    // A chunk longer than the file is cut at the end of the data and the song marked truncated.
    if (length > static_cast<uint64_t>(end - p)) {
      length = static_cast<uint64_t>(end - p);
      result.truncated = true;
    }
    if (id == 0x4D54726Bu) {  // "MTrk"; other chunk kinds are skipped
      bool cut = false;
      if (!ReadTrack(p, p + length, track, events, tempos, cut, error)) return false;
      result.truncated = result.truncated || cut;
      ++track;
    }
    p += length;
  }
  if (track == 0) {
    error = "MIDI file has no track";
    return false;
  }
  // Fewer MTrk chunks than declared also marks the song truncated.
  if (track < result.declaredTracks) result.truncated = true;
  result.tracksRead = static_cast<uint16_t>(track);

  std::stable_sort(events.begin(), events.end(),
                   [](const TrackEvent& a, const TrackEvent& b) { return a.event.tick < b.event.tick; });
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const TrackTempo& a, const TrackTempo& b) { return a.tempo.tick < b.tempo.tick; });
  result.events.reserve(events.size());
  for (const TrackEvent& e : events) result.events.push_back(e.event);
  result.tempos.reserve(tempos.size());
  for (const TrackTempo& t : tempos) result.tempos.push_back(t.tempo);
  // song is replaced only on success; on any error it keeps what it held.
  song = std::move(result);
  return true;
}

bool LoadMidiFile(const std::string& path, MidiSong& song, std::string& error) {
  std::vector<uint8_t> data;
  if (!ReadInputFile(path, "MIDI file", kMaxMidiFileBytes, data, error)) return false;
  return ReadMidiFile(data, song, error);
}

MidiSchedule ScheduleMidi(const MidiSong& song, double sampleRate, int64_t maxFrames) {
  MidiSchedule schedule;
  // 96 stands in for a zero ppqn in a song not built by ReadMidiFile, so the division below never
  // divides by zero.
  const long double ppqn = song.ppqn > 0 ? song.ppqn : 96;
  // The tempo map as segments: seconds at the segment's first tick.
  long double segmentSeconds = 0.0L;
  uint64_t segmentTick = 0;
  // 500000 microseconds per quarter is 120 BPM, the tempo until the first change.
  uint32_t micros = 500000;
  std::size_t nextTempo = 0;
  const auto secondsAt = [&](uint64_t tick) {
    // With ppqn 96 and 500000 microseconds, tick 192 of the first segment is 192 × 500000 / (1e6 ×
    // 96) = 1.0 s.
    return segmentSeconds + static_cast<long double>(tick - segmentTick) * micros / (1.0e6L * ppqn);
  };
  const auto frameAt = [&](long double seconds) -> int64_t {
    // Rounds to the nearest frame, then clamps at maxFrames: 1.0 s at 44100 Hz is frame 44100.
    const long double frames = std::floor(seconds * sampleRate + 0.5L);
    return frames >= static_cast<long double>(maxFrames) ? maxFrames : static_cast<int64_t>(frames);
  };
  const auto advanceTempo = [&](uint64_t tick) {
    // Changes at or before the tick apply first, so an event on the same tick as a tempo change
    // uses the new tempo.
    while (nextTempo < song.tempos.size() && song.tempos[nextTempo].tick <= tick) {
      const MidiTempoChange& change = song.tempos[nextTempo++];
      // The new segment's start is computed with the old tempo before micros switches.
      segmentSeconds = secondsAt(change.tick);
      segmentTick = change.tick;
      micros = change.microsPerQuarter;
      const int64_t frame = frameAt(segmentSeconds);
      // 60e6 / micros gives BPM: 500000 gives 120.
      if (frame < maxFrames) schedule.tempos.push_back({frame, 60.0e6 / micros});
    }
  };
  schedule.events.reserve(song.events.size());
  for (const MidiFileEvent& event : song.events) {
    advanceTempo(event.tick);
    const int64_t frame = frameAt(secondsAt(event.tick));
    if (frame >= maxFrames) {
      ++schedule.dropped;
      continue;
    }
    TimedMidi timed;
    timed.frame = frame;
    std::copy(std::begin(event.bytes), std::end(event.bytes), std::begin(timed.bytes));
    timed.size = event.size;
    schedule.events.push_back(timed);
  }
  // Flushes tempo changes after the last event, still keeping only those before maxFrames.
  advanceTempo(UINT64_MAX);
  return schedule;
}

}  // namespace vsthost
