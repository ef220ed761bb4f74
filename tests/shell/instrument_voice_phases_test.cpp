// The instrument renders a piece's voices in groups, half by half: the
// control halves of a group, then each voice's buses begun and its audio
// half, in the walk's order in both; a voice that finishes is freed right
// after its audio half, a voice started between pieces joins the walk in its
// slot's place, and a freed voice is not rendered again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "shell/ModuleTable.h"
#include "shell/SharedTables.h"
#include "tests/shell/instrument_fake.h"

namespace {

constexpr int32_t kGroup = Instrument_c::kPhaseVoices;
static_assert(kGroup + 3 < FakeInstrumentShell::kVoices, "the fake holds more than one group");

// The log the walk of `voices` (in slot order) should leave, with
// `finishing` freed after their audio halves.
std::vector<std::string> ExpectedLog(const std::vector<int32_t>& voices, const std::vector<int32_t>& finishing) {
  std::vector<std::string> log;
  for (size_t first = 0; first < voices.size(); first += kGroup) {
    const size_t end = std::min(voices.size(), first + kGroup);
    for (size_t i = first; i < end; ++i) log.push_back("c" + std::to_string(voices[i]));
    for (size_t i = first; i < end; ++i) {
      log.push_back("b");
      log.push_back("a" + std::to_string(voices[i]));
      for (int32_t f : finishing) {
        if (f == voices[i]) log.push_back("f" + std::to_string(f));
      }
    }
  }
  return log;
}

// Starts a group of voices and three more in one piece; the walk's order is
// slot order.
std::vector<int32_t> StartAGroupAndThree(FakeInstrumentShell& shell, ListeningInstrument& ins) {
  const int32_t count = kGroup + 3;
  for (int32_t k = 0; k < count; ++k) QueueBytes(ins, 0, 0x90, 40 + k, 100);
  ins.Process(1);
  std::vector<int32_t> all;
  for (int32_t v = 0; v < count; ++v) all.push_back(v);
  EXPECT_EQ(shell.voiceLog, ExpectedLog(all, {}));
  return all;
}

// One voice of the first group and one of the second end in a piece, each
// freed right after its audio half; a piece of `frames` after it walks only
// the others.
void EndOneInEachGroup(FakeInstrumentShell& shell, ListeningInstrument& ins, const std::vector<int32_t>& all,
                       int32_t frames) {
  shell.voiceLog.clear();
  shell.voices[2].framesToFinish = 100;
  shell.voices[kGroup + 1].framesToFinish = 100;
  ins.Process(256);
  EXPECT_EQ(shell.voiceLog, ExpectedLog(all, {2, kGroup + 1}));

  shell.voiceLog.clear();
  ins.Process(frames);
  std::vector<int32_t> left;
  for (int32_t v : all) {
    if (v != 2 && v != kGroup + 1) left.push_back(v);
  }
  EXPECT_EQ(shell.voiceLog, ExpectedLog(left, {})) << "a freed voice is not rendered again";
}

class InstrumentVoicePhases : public ::testing::Test {
 protected:
  void SetUp() override {
    shell.owner = &ins;
    shell.voiceLength = -1;
    ins.Setup(shell.Links(), 0, FakeInstrumentShell::kVoices, false);
  }
  FakeInstrumentShell shell;
  ListeningInstrument ins;
};

TEST_F(InstrumentVoicePhases, GroupsKeepTheVoiceOrderInBothHalvesAndFreeFinishedVoicesInPlace) {
  const std::vector<int32_t> all = StartAGroupAndThree(shell, ins);
  EndOneInEachGroup(shell, ins, all, 64);
}

TEST_F(InstrumentVoicePhases, AVoiceStartedInsideTheBlockJoinsTheWalkFromItsFrame) {
  QueueBytes(ins, 0, 0x90, 60, 100);
  QueueBytes(ins, 0, 0x90, 62, 100);
  ins.Process(1);
  shell.voiceLog.clear();
  // Slot 0 is free again, so the key at frame 100 takes it: first in the walk.
  shell.FreeVoice(0);
  shell.voiceLog.clear();
  QueueBytes(ins, 100, 0x90, 64, 100);
  ins.Process(200);
  std::vector<std::string> expected = ExpectedLog({1}, {});
  const std::vector<std::string> second = ExpectedLog({0, 1}, {});
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(shell.voiceLog, expected);
  EXPECT_EQ(shell.voiceFrames, (std::vector<int32_t>{1, 1, 100, 100, 100}));
}

// A voice object the instrument may only render in halves; what the halves
// do is its owner's.
class HalvesVoice : public ShellVoice_c {
 public:
  void StartVoice(int32_t, NoteC_c, bool, bool) override {}
  bool Render(int32_t) override {
    ADD_FAILURE() << "the instrument renders in halves";
    return false;
  }
  void SetPolyPressure(float) override {}
  void SetChannelPressure(float) override {}
  void FastRelease() override {}
};

// A shell that hands the instrument voice objects for the even slots and
// leaves the odd ones to the calls by index: the walk must render, in the
// same order and halves, and free just what the calls by index alone do.
class ObjectShell : public FakeInstrumentShell {
 public:
  class Voice : public HalvesVoice {
   public:
    void RenderControl(int32_t frames) override {
      ++shell->objectCalls;
      shell->FakeInstrumentShell::RenderVoiceControl(index, frames);
    }
    bool RenderAudio(int32_t frames) override {
      ++shell->objectCalls;
      return shell->FakeInstrumentShell::RenderVoiceAudio(index, frames);
    }
    ObjectShell* shell = nullptr;
    int32_t index = -1;
  };

  ObjectShell() {
    for (int32_t v = 0; v < kVoices; ++v) {
      objects[v].shell = this;
      objects[v].index = v;
    }
  }
  int32_t NextVoicesOf(int32_t instrument, bool first, int32_t* found, ShellVoice_c** tones, int32_t max) override {
    const int32_t n = InstrumentVoices_i::NextVoicesOf(instrument, first, found, tones, max);
    for (int32_t i = 0; i < n; ++i) tones[i] = found[i] % 2 == 0 ? &objects[found[i]] : nullptr;
    return n;
  }

  Voice objects[kVoices];
  int32_t objectCalls = 0;
};

// The same shell naming halves of its own for the objects: the instrument
// must call each object's halves through them, and only them.
class HalvesShell : public ObjectShell {
 public:
  ShellVoice_c::Halves VoiceHalves() override { return {&Control, &Audio}; }
  static void Control(ShellVoice_c& voice, int32_t frames) {
    ++halvesCalls;
    voice.RenderControl(frames);
  }
  static bool Audio(ShellVoice_c& voice, int32_t frames) {
    ++halvesCalls;
    return voice.RenderAudio(frames);
  }
  static inline int32_t halvesCalls = 0;
};

TEST(InstrumentVoiceObjects, GoThroughTheShellsHalves) {
  HalvesShell shell;
  HalvesShell::halvesCalls = 0;
  ListeningInstrument ins;
  shell.owner = &ins;
  shell.voiceLength = -1;
  ins.Setup(shell.Links(), 0, FakeInstrumentShell::kVoices, false);
  const std::vector<int32_t> all = StartAGroupAndThree(shell, ins);
  EXPECT_GT(shell.objectCalls, 0);
  EXPECT_EQ(HalvesShell::halvesCalls, shell.objectCalls) << "every object's half through the shell's halves";
  EndOneInEachGroup(shell, ins, all, 7);
  EXPECT_EQ(HalvesShell::halvesCalls, shell.objectCalls);
}

TEST(InstrumentVoiceObjects, RenderAndFreeAsTheCallsByIndex) {
  ObjectShell shell;
  ListeningInstrument ins;
  shell.owner = &ins;
  shell.voiceLength = -1;
  ins.Setup(shell.Links(), 0, FakeInstrumentShell::kVoices, false);
  const std::vector<int32_t> all = StartAGroupAndThree(shell, ins);
  const auto count = static_cast<int32_t>(all.size());
  EXPECT_EQ(shell.objectCalls, 2 * ((count + 1) / 2)) << "both halves of every even voice through its object";
  // An even and an odd voice end, one in each group.
  EndOneInEachGroup(shell, ins, all, 16);
}

// A shell whose voices write the voice buses of a module table: every
// voice must find each of them as restarted, whether the instrument restarts
// the table's buses in line (the table named, every voice with its object:
// the buses of one array or apart), voice by voice with the objects missing
// for some, or through the shell (no table named).
class BusShell : public FakeInstrumentShell {
 public:
  enum class Way { kTableArray, kTableApart, kTableSomeObjects, kShell };
  static constexpr int32_t kBuses = 8;

  class Voice : public HalvesVoice {
   public:
    void RenderControl(int32_t frames) override { shell->RenderVoiceControl(index, frames); }
    bool RenderAudio(int32_t frames) override { return shell->RenderVoiceAudio(index, frames); }
    BusShell* shell = nullptr;
    int32_t index = -1;
  };

  explicit BusShell(Way way) : way_(way) {
    for (int32_t v = 0; v < kVoices; ++v) {
      objects_[v].shell = this;
      objects_[v].index = v;
    }
    // Listed out of order, one stereo bus among them.
    for (const int32_t b : {5, 0, 3, 7, 1, 6, 2, 4}) {
      InBuffer2_c* bus = &array_[b];
      if (way == Way::kTableApart) {
        apart_[b] = std::make_unique<InBuffer2_c>();
        bus = apart_[b].get();
      }
      bus->Create("voice", 256, b == 6 ? 2 : 1, SilenceTemplate.data(), true, false);
      buses_[b] = bus;
      table_.ConnectRowColumns(-1, -1, bus, false);
    }
  }
  ModuleTable_c* GetVoiceBusTable() override { return way_ == Way::kShell ? nullptr : &table_; }
  int32_t NextVoicesOf(int32_t instrument, bool first, int32_t* found, ShellVoice_c** tones, int32_t max) override {
    const int32_t n = InstrumentVoices_i::NextVoicesOf(instrument, first, found, tones, max);
    for (int32_t i = 0; i < n; ++i)
      tones[i] = way_ != Way::kTableSomeObjects || found[i] % 3 != 1 ? &objects_[found[i]] : nullptr;
    return n;
  }
  void BeginPieceBuses(int32_t frames) override {
    FakeInstrumentShell::BeginPieceBuses(frames);
    table_.BeginPieceBuses(frames);
    ++piece_;
  }
  void BeginVoiceBuses(int32_t frames) override {
    FakeInstrumentShell::BeginVoiceBuses(frames);
    table_.BeginVoiceBuses(frames);
  }
  bool RenderVoiceAudio(int32_t voice, int32_t frames) override {
    // Every bus as begun afresh: nothing written, the template's frames.
    for (int32_t b = 0; b < kBuses; ++b) {
      const InBuffer2_c& bus = *buses_[b];
      const float* left = bus.GetSlot(0);
      const bool fresh = bus.GetWriteState() == InBuffer2_c::kNotWritten && !bus.HasContent() &&
                         bus.GetBlockFrames() == frames && std::equal(left, left + frames, SilenceTemplate.data());
      if (!fresh) voiceLog.push_back("unrestarted bus " + std::to_string(b) + " for " + std::to_string(voice));
    }
    // Then a few of them written, which ones turning with voice and piece.
    for (int32_t b = 0; b < kBuses; ++b) {
      if ((b + voice + piece_) % 3 == 0) continue;
      float* p = nullptr;
      if (buses_[b]->BeginMonoWrite(&p, false)) std::fill(p, p + frames, 0.5f + static_cast<float>(voice));
      buses_[b]->EndMonoWrite();
    }
    return FakeInstrumentShell::RenderVoiceAudio(voice, frames);
  }

 private:
  Way way_;
  Voice objects_[kVoices];
  ModuleTable_c table_;
  InBuffer2_c array_[kBuses];
  std::unique_ptr<InBuffer2_c> apart_[kBuses];
  InBuffer2_c* buses_[kBuses] = {};
  int32_t piece_ = 0;
};

// Each way renders the same voices in the same order, halves and frees (the
// shell's own restarts aside), every voice finding its buses restarted:
// pieces of 1, 7, 16 and 64 frames, a full group and a part one, voices
// started and ending between pieces.
TEST(InstrumentVoiceBuses, EveryWayRestartsThemForEachVoiceAndKeepsTheOrder) {
  using Way = BusShell::Way;
  std::vector<std::string> logs[4];
  for (const Way way : {Way::kShell, Way::kTableArray, Way::kTableApart, Way::kTableSomeObjects}) {
    BusShell shell(way);
    ListeningInstrument ins;
    shell.owner = &ins;
    shell.voiceLength = -1;
    ins.Setup(shell.Links(), 0, FakeInstrumentShell::kVoices, false);
    int32_t key = 40;
    int32_t piece = 0;
    for (const int32_t frames : {16, 1, 64, 7, 16, 64, 7, 1, 64, 16, 16, 64, 7, 64}) {
      // Voices start between pieces, up to a full group and a part one.
      for (int32_t k = 0; k < (piece % 3 == 0 ? 4 : 1); ++k) QueueBytes(ins, 0, 0x90, static_cast<uint8_t>(key++), 100);
      // And some end within one.
      if (piece % 4 == 2) {
        for (FakeVoice& v : shell.voices)
          if (v.used && v.note.key % 3 == 0) v.framesToFinish = 20;
      }
      shell.voiceLog.push_back("piece " + std::to_string(frames));
      ins.Process(frames);
      ++piece;
    }
    std::erase(shell.voiceLog, std::string("b"));
    EXPECT_GT(shell.freed, 0);
    for (const std::string& entry : shell.voiceLog)
      EXPECT_EQ(entry.find("unrestarted"), std::string::npos) << "way " << static_cast<int>(way) << ": " << entry;
    logs[static_cast<int>(way)] = shell.voiceLog;
  }
  for (const Way way : {Way::kTableArray, Way::kTableApart, Way::kTableSomeObjects})
    EXPECT_EQ(logs[static_cast<int>(way)], logs[static_cast<int>(Way::kShell)]) << "way " << static_cast<int>(way);
}

}  // namespace
