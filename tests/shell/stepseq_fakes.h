// Fakes for driving the arpeggiator directly: an owner instrument that logs
// every note start and stop with the frame it came at (the frame counts what
// the sequencer rendered through it), and a small sequencer shell.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/Instrument.h"
#include "shell/StepSeq.h"
#include "shell/StepSeqShell.h"
#include "tests/shell/instrument_fake.h"

namespace seq_test {

struct SeqNote {
  bool on = false;
  int64_t frame = -1;
  int32_t key = -1;
  int32_t velocity = -1;
  int32_t channel = -1;
  int32_t playedKey = -1;
};

// Counts what is open per key and channel, so a test can tell a note stopped
// twice or never.
class RecordingOwner : public Instrument_c {
 public:
  RecordingOwner() : Instrument_c(2) {}

  int32_t StartNote(const NoteC_c& note, const NoteC_c& played) override {
    notes.push_back({true, frame, note.key, note.velocity, note.channel, played.key});
    ++open[{note.key, note.channel}];
    return -1;
  }
  void StopNote(const NoteC_c& note) override {
    notes.push_back({false, frame, note.key, note.velocity, note.channel, -1});
    int32_t& n = open[{note.key, note.channel}];
    if (n > 0) {
      --n;
    } else if (note.channel == 0) {
      // Keys passed straight through (played channels) may end unopened;
      // the sequencer's own notes (channel 0) never may.
      ++strayStops;
    }
  }
  void RenderLocked(int32_t frames) override {
    rendered.push_back(frames);
    frame += frames;
  }

  // Notes still open on a channel (the sequencer makes its notes on channel 0).
  int32_t OpenNotes(int32_t channel = 0) const {
    int32_t n = 0;
    for (const auto& [k, v] : open)
      if (k.second == channel) n += v;
    return n;
  }
  std::vector<SeqNote> Ons() const {
    std::vector<SeqNote> out;
    for (const SeqNote& n : notes)
      if (n.on) out.push_back(n);
    return out;
  }
  std::vector<SeqNote> Offs() const {
    std::vector<SeqNote> out;
    for (const SeqNote& n : notes)
      if (!n.on) out.push_back(n);
    return out;
  }

  int64_t frame = 0;
  std::vector<SeqNote> notes;
  std::vector<int32_t> rendered;
  std::map<std::pair<int32_t, int32_t>, int32_t> open;
  int32_t strayStops = 0;
};

struct FileCommand {
  Part_c* part = nullptr;
  int32_t set = -1;
  int32_t command = -1;
  std::string name;
};

class FakeSeqShell : public StepSeqClock_i, public StepDisplay_i, public ModuleFileCommands_i {
 public:
  StepSeqShell Links() { return {this, this, this}; }

  void StepDisplay() const override { ++displayUpdates; }
  float GetStepSyncFromOthers(int32_t instrument, int32_t resolution) override {
    syncAsks.push_back({instrument, resolution});
    return syncAnswer;
  }
  StepSeqHostTiming GetHostTiming() override {
    ++timingAsks;
    return timing;
  }
  void RunFileCommand(Part_c* part, int32_t set, int32_t command, const char* name) override {
    fileCommands.push_back({part, set, command, name ? name : ""});
  }

  mutable int32_t displayUpdates = 0;
  int32_t timingAsks = 0;
  StepSeqHostTiming timing;
  float syncAnswer = 0.0f;
  std::vector<std::pair<int32_t, int32_t>> syncAsks;
  std::vector<FileCommand> fileCommands;
};

// A sequencer bound to a recording owner (itself bound to a fake instrument
// shell) with its own parameter set, at a rate and tempo.
class SeqRig {
 public:
  explicit SeqRig(float rate = 48000.0f, float bpm = 120.0f) : seq(&owner, 32, &stepValue) {
    shell.owner = &owner;
    owner.Setup(shell.Links(), 0, 8, false);
    seq.SetupParameters(nullptr, 1);
    seq.SetSynth(seqShell.Links());
    seq.StartNote(0, Note_c(60, 100), false);
    seq.SetTempo(bpm);
    seq.SetSampleRate(rate);
  }

  // A parameter change as the shell's value core makes it.
  void Set(int32_t index, int32_t value) {
    seq.SetInt(0, index, value);
    seq.Recalculate(1, 0, index);
  }
  void SetPattern(const std::vector<uint8_t>& velocities, int32_t length = -1) {
    StepSeqPatternText text;
    for (size_t i = 0; i < velocities.size(); ++i)
      text.SetStep(static_cast<int32_t>(i), StepSeqStep{60, velocities[i]});
    seq.SetText(0, StepSeq_c::kStepData, text.GetText());
    seq.Recalculate(1, 0, StepSeq_c::kStepData);
    Set(StepSeq_c::kLength, length > 0 ? length : static_cast<int32_t>(velocities.size()));
  }
  void Press(int32_t key, int32_t velocity = 100, int32_t channel = 1) {
    const NoteC_c n(key, velocity, channel);
    seq.NoteIn(n, n);
  }
  void Release(int32_t key, int32_t channel = 1) { seq.NoteOffIn(NoteC_c(key, 0, channel)); }
  // Renders frames in calls of at most `block` frames.
  void Run(int64_t frames, int32_t block = 4096) {
    while (frames > 0) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(frames, block));
      seq.Render(n);
      frames -= n;
    }
  }
  // Keys of the note starts, in order.
  std::vector<int32_t> StartedKeys() const {
    std::vector<int32_t> keys;
    for (const SeqNote& n : owner.Ons()) keys.push_back(n.key);
    return keys;
  }

  FakeInstrumentShell shell;
  RecordingOwner owner;
  FakeSeqShell seqShell;
  float stepValue = 0.0f;
  StepSeq_c seq;
};

}  // namespace seq_test
