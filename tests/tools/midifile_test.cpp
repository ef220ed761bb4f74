/*
 * Drives the MIDI file reader, and the scheduler that turns its ticks into audio frames, with
 * Standard MIDI File bytes assembled by hand. A table of cases pairs each byte image with whether
 * ReadMidiFile must accept it. For accepted files the table also gives the events it should yield
 * in merged order, with their absolute ticks and the song's truncated flag. Further tests check
 * three things: a refused read leaves the song untouched, ScheduleMidi applies a tempo change only
 * from its tick on, and it drops events past a frame limit. Prefixes and randomly overwritten
 * copies of a valid file must be either refused or read into frames within the limit.
 */
#include "tools/vsthost/MidiFile.h"
#include "tools_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace vsthost;
using toolstest::Concat;
using toolstest::MidiHeader;
using toolstest::MidiTrack;

namespace {

// Wraps the vector in a span over exactly its bytes, so the reader is given nothing beyond the
// copy under test.
bool Read(const std::vector<uint8_t>& bytes, MidiSong& song, std::string& error) {
  return ReadMidiFile(std::span<const uint8_t>(bytes.data(), bytes.size()), song, error);
}

// A zero delta followed by the end-of-track meta event with an empty payload; no row lists it
// among the expected events, so the reader must not report it.
std::vector<uint8_t> EndOfTrack() {
  return {0x00, 0xFF, 0x2F, 0x00};
}

// Joins event byte groups into one track body; each group begins with its own delta time.
std::vector<uint8_t> Events(std::initializer_list<std::vector<uint8_t>> parts) {
  return Concat(parts);
}

// One row of the table. For refused rows the last three fields stay empty and are not checked.
struct ReadCase {
  const char* name;
  std::vector<uint8_t> file;
  bool accepted;
  // Each entry holds only the message bytes; the delta time is checked through ticks instead.
  std::vector<std::vector<uint8_t>> messages;  // expected events in order
  // Absolute ticks, one per expected message at the same index.
  std::vector<uint64_t> ticks;
  bool truncated;
};

// Expected ticks are running sums of the deltas: running status gives 0, 0x10, 0x10 → 0, 16, 32.
// In the two-track row the program change and note-on at 0x30 = 48 fall between the first track's
// events at 0 and 0x60 = 96. The long delta 0x81 0x80 0x00 is 1·2^14 = 16384.
std::vector<ReadCase> ReadCases() {
  std::vector<ReadCase> cases;
  // Note on and two more notes under running status.
  cases.push_back({"running status",
                   Concat({MidiHeader(0, 1, 96),
                           MidiTrack(Events({{0x00, 0x90, 60, 100}, {0x10, 64, 100}, {0x10, 60, 0}, EndOfTrack()}))}),
                   true,
                   {{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 60, 0}},
                   {0, 16, 32},
                   false});
  // Format 1: the second track's events interleave by tick; program change has one data byte.
  cases.push_back(
      {"two tracks",
       Concat({MidiHeader(1, 2, 96), MidiTrack(Events({{0x00, 0x90, 60, 100}, {0x60, 0x80, 60, 0}, EndOfTrack()})),
               MidiTrack(Events({{0x30, 0xC1, 5}, {0x00, 0x91, 67, 90}, EndOfTrack()}))}),
       true,
       {{0x90, 60, 100}, {0xC1, 5}, {0x91, 67, 90}, {0x80, 60, 0}},
       {0, 48, 48, 96},
       false});
  // Sysex and an unknown meta event are skipped, and they end running status.
  cases.push_back({"sysex and meta skipped",
                   Concat({MidiHeader(0, 1, 96), MidiTrack(Events({{0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7},
                                                                   {0x00, 0xFF, 0x03, 0x02, 'h', 'i'},
                                                                   {0x05, 0x90, 62, 80},
                                                                   EndOfTrack()}))}),
                   true,
                   {{0x90, 62, 80}},
                   {5},
                   false});
  // A delta time of several bytes.
  cases.push_back({"long delta time",
                   Concat({MidiHeader(0, 1, 96), MidiTrack(Events({{0x81, 0x80, 0x00, 0x90, 60, 1}, EndOfTrack()}))}),
                   true,
                   {{0x90, 60, 1}},
                   {16384},
                   false});
  // Declared track length beyond the file: cut at the end, the half event dropped.
  {
    // The header takes 14 bytes and the track header 8, so the track length field is bytes 18 to
    // 21 and the 12 event bytes start at 22.
    std::vector<uint8_t> file =
        Concat({MidiHeader(0, 1, 96), MidiTrack(Events({{0x00, 0x90, 60, 100}, {0x10, 0x80, 60, 0}, EndOfTrack()}))});
    // Raises the declared length to 127 while the body still holds only 12 bytes.
    file[21] = 0x7F;               // length byte
    // 34 bytes become 28, so the body keeps 6 bytes: the first event's four, then the second
    // event's delta and status. Only the first note-on can be read, and truncated must be set.
    file.resize(file.size() - 6);  // keep the first event and one byte of the second
    cases.push_back({"track length past the file end", file, true, {{0x90, 60, 100}}, {0}, true});
  }
  // Fewer tracks than the header declares.
  cases.push_back({"missing track",
                   Concat({MidiHeader(1, 3, 96), MidiTrack(Events({{0x00, 0x90, 60, 100}, EndOfTrack()}))}),
                   true,
                   {{0x90, 60, 100}},
                   {0},
                   true});
  // An alien chunk between tracks is skipped.
  cases.push_back({"alien chunk",
                   Concat({MidiHeader(0, 1, 96),
                           {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2},
                           MidiTrack(Events({{0x00, 0x90, 61, 100}, EndOfTrack()}))}),
                   true,
                   {{0x90, 61, 100}},
                   {0},
                   false});
  // From here on the rows must be refused. A data byte at the start of a track has no earlier
  // status for running status to reuse.
  cases.push_back({"data byte without status",
                   Concat({MidiHeader(0, 1, 96), MidiTrack(Events({{0x00, 60, 100}, EndOfTrack()}))}),
                   false,
                   {},
                   {},
                   false});
  // A status byte stands where the note-on's first data byte belongs.
  cases.push_back({"status inside a message",
                   Concat({MidiHeader(0, 1, 96), MidiTrack(Events({{0x00, 0x90, 0x90, 100}, EndOfTrack()}))}),
                   false,
                   {},
                   {},
                   false});
  cases.push_back({"undefined status",
                   Concat({MidiHeader(0, 1, 96), MidiTrack(Events({{0x00, 0xF4}, EndOfTrack()}))}),
                   false,
                   {},
                   {},
                   false});
  // Four continuation bytes and then a fifth is one more than the four bytes a delta time may
  // take; this track also has no end-of-track event.
  cases.push_back({"five-byte delta",
                   Concat({MidiHeader(0, 1, 96), MidiTrack(Events({{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1}}))}),
                   false,
                   {},
                   {},
                   false});
  cases.push_back(
      {"SMPTE division", Concat({MidiHeader(0, 1, 0xE728), MidiTrack(EndOfTrack())}), false, {}, {}, false});
  cases.push_back({"format 2", Concat({MidiHeader(2, 1, 96), MidiTrack(EndOfTrack())}), false, {}, {}, false});
  // A division of zero ticks per quarter note.
  cases.push_back({"zero division", Concat({MidiHeader(0, 1, 0), MidiTrack(EndOfTrack())}), false, {}, {}, false});
  // A header alone, with its one declared track absent. Unlike the missing-track row, where a
  // track is present, this read must be refused rather than marked truncated.
  cases.push_back({"no track at all", MidiHeader(0, 1, 96), false, {}, {}, false});
  // A RIFF header where the MThd chunk should be.
  cases.push_back(
      {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0}, false, {}, {}, false});
  {
    std::vector<uint8_t> file = Concat({MidiHeader(0, 1, 96), MidiTrack(EndOfTrack())});
    // Byte 7 is the low byte of the header's length field; 200 reaches past the 22-byte file.
    file[7] = 200;  // header length past the file
    cases.push_back({"header length past the file", file, false, {}, {}, false});
  }
  return cases;
}

// ASSERT failures return from the whole test, so a wrong acceptance or event count in one row
// skips the rows after it. SCOPED_TRACE names the row in every failure.
TEST(MidiFileRead, TableOfHandMadeFiles) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    MidiSong song;
    std::string error;
    const bool ok = Read(c.file, song, error);
    ASSERT_EQ(ok, c.accepted) << error;
    if (!ok) {
      // Every refusal must come with a reason.
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(song.truncated, c.truncated);
    ASSERT_EQ(song.events.size(), c.messages.size());
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_EQ(song.events[i].tick, c.ticks[i]) << "event " << i;
      ASSERT_EQ(song.events[i].size, c.messages[i].size()) << "event " << i;
      for (std::size_t b = 0; b < c.messages[i].size(); ++b)
        EXPECT_EQ(song.events[i].bytes[b], c.messages[i][b]) << "event " << i << " byte " << b;
    }
  }
}

// The song is filled beforehand with values a read would replace, so unchanged fields show that a
// refused read writes nothing. The file fails on a data byte with no status.
TEST(MidiFileRead, RefusedFileLeavesTheSongAlone) {
  MidiSong song;
  song.ppqn = 480;
  song.events.resize(3);
  std::string error;
  const auto bad = Concat({MidiHeader(0, 1, 96), MidiTrack(Events({{0x00, 60, 100}}))});
  EXPECT_FALSE(Read(bad, song, error));
  EXPECT_EQ(song.ppqn, 480);
  EXPECT_EQ(song.events.size(), 3u);
}

TEST(MidiSchedule, TempoChangesMoveLaterEventsOnly) {
  // 96 ticks a quarter; 120 BPM, then 60 BPM from tick 96 (set in the second track).
  const auto file =
      Concat({MidiHeader(1, 2, 96),
              MidiTrack(Events({{0x00, 0x90, 60, 100}, {0x60, 0x90, 62, 100}, {0x60, 0x90, 64, 100}, EndOfTrack()})),
              MidiTrack(Events({{0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}, EndOfTrack()}))});
  MidiSong song;
  std::string error;
  ASSERT_TRUE(Read(file, song, error)) << error;
  // The set-tempo meta event lands in song.tempos, not in events, which is why only three events
  // are scheduled.
  ASSERT_EQ(song.tempos.size(), 1u);
  // At 48000 Hz and the starting 120 BPM, a quarter of 96 ticks lasts 0.5 s, which is 24000
  // frames. After the tempo change at tick 96 a quarter lasts 1 s, which is 48000 frames. The 1 <<
  // 30 limit lies far beyond all events.
  const MidiSchedule s = ScheduleMidi(song, 48000.0, 1 << 30);
  ASSERT_EQ(s.events.size(), 3u);
  EXPECT_EQ(s.events[0].frame, 0);
  EXPECT_EQ(s.events[1].frame, 24000);          // one beat at 120 BPM
  EXPECT_EQ(s.events[2].frame, 24000 + 48000);  // then one beat at 60 BPM
  ASSERT_EQ(s.tempos.size(), 1u);
  // The tempo change is itself reported at the frame its tick maps to.
  EXPECT_EQ(s.tempos[0].frame, 24000);
  EXPECT_DOUBLE_EQ(s.tempos[0].bpm, 60.0);
}

TEST(MidiSchedule, EventsPastTheLimitAreDroppedAndCounted) {
  // The second note sits 2^27 ticks later: hours away.
  const auto file =
      Concat({MidiHeader(0, 1, 96),
              MidiTrack(Events({{0x00, 0x90, 60, 100}, {0xC0, 0x80, 0x80, 0x00, 0x80, 60, 0}, EndOfTrack()}))});
  MidiSong song;
  std::string error;
  ASSERT_TRUE(Read(file, song, error)) << error;
  // The delta 0xC0 0x80 0x80 0x00 is 64·2^21 = 2^27 ticks. At 96 ticks a quarter and 120 BPM that
  // is about 699,000 seconds, while the limit of 44100 × 600 frames is ten minutes. The note-off
  // is therefore dropped and counted, not scheduled.
  const MidiSchedule s = ScheduleMidi(song, 44100.0, 44100 * 600);
  EXPECT_EQ(s.events.size(), 1u);
  EXPECT_EQ(s.dropped, 1u);
}

TEST(MidiFileRead, RandomDamageNeverReadsPastTheData) {
  // Every prefix and random byte flips of a valid file: refused or read, never more.
  const auto good = Concat({MidiHeader(1, 2, 96),
                            MidiTrack(Events({{0x00, 0x90, 60, 100},
                                              {0x10, 64, 100},
                                              {0x00, 0xF0, 0x01, 0xF7},
                                              {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
                                              EndOfTrack()})),
                            MidiTrack(Events({{0x30, 0xC1, 5}, {0x00, 0xE1, 0, 64}, EndOfTrack()}))});
  // n runs up to the full size inclusive, so both the empty and the intact file are read. The
  // result is ignored: every read only has to return.
  for (std::size_t n = 0; n <= good.size(); ++n) {
    // A copy of exactly n bytes, so the sanitizers see any read past it.
    std::vector<uint8_t> prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    MidiSong song;
    std::string error;
    Read(prefix, song, error);
  }
  // The fixed seed makes the 2000 damaged files the same on every run.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> bad = good;
    // Three random positions get random bytes. A position may be hit twice and a byte may keep its
    // value, so some rounds read the intact file.
    for (int flips = 0; flips < 3; ++flips) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    MidiSong song;
    std::string error;
    if (Read(bad, song, error)) {
      // Whatever the reader accepts must schedule every kept event at a frame in [0, limit).
      const MidiSchedule s = ScheduleMidi(song, 44100.0, 44100 * 600);
      for (const TimedMidi& e : s.events) {
        EXPECT_GE(e.frame, 0);
        EXPECT_LT(e.frame, 44100 * 600);
      }
    }
  }
}

}  // namespace
