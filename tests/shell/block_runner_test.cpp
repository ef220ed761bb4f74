// BlockRunner on its own, with the Synth replaced by a recording fake: a
// host block longer than the announced size plays in pieces, each hearing
// its own host events at frames relative to it; a closed gate lets neither a
// block nor an event list through; replacing clears the host's outputs and
// accumulating adds into them; the pieces run as the owner's audio work.
#include "shell/BlockRunner.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/ParaSet.h"
#include "platform/os/Lock.h"
#include "platform/vst/VstInterface.h"
#include "shell/AudioGate.h"
#include "shell/AudioPorts.h"
#include "shell/AudioThreadRecord.h"
#include "shell/Instrument.h"
#include "shell/MidiRouter.h"
#include "shell/SynGloIns.h"
#include "shell/SynthConfig.h"
#include "shell/SynthThreadState.h"
#include "tests/shell/shell_part_fakes.h"

namespace block_runner_test {
namespace {

// An instrument that notes the events it hears, with their frames.
class HeardInstrument : public Instrument_c {
 public:
  HeardInstrument() : Instrument_c(0) {}
  void QueueMidiEvent(int32_t frame, const uint8_t* midi) override { heard.emplace_back(midi[1], frame); }
  std::vector<std::pair<int32_t, int32_t>> heard;  // (key, frame)
};

constexpr int32_t kBusFrames = 64;

class BlockRunnerTest : public ::testing::Test, public BlockRunnerHooks_i, public WaitingChanges_i {
 protected:
  struct Piece {
    int32_t frames;
    std::vector<std::pair<int32_t, int32_t>> heard;
  };

  BlockRunnerTest() {
    config_.instruments = 1;
    ParaSet_c* shared = nullptr;
    settings_.SetupParameters(&shared, 1);
    // Every channel reaches the one instrument.
    settings_.SetInt(0, SynGloIns_c::kInsChIdx, 16);
    table_ = std::make_unique<Instrument_c*[]>(1);
    table_[0] = &instrument_;
    ports_.SetOutputLayout(1, 0, 0);
    ports_.SetBlockSize(kBusFrames);
    ports_.MarkProbed();
    midi_.SetInput(true);
    OpenGate(true);
  }

  void OpenGate(bool open) {
    LockGuard_c guard(gate_.Serial());
    gate_.Publish(open);
  }

  // A host event list of note-ons (or of another status) (key, frame), in
  // the host's layout.
  void Hand(const std::vector<std::pair<int32_t, int32_t>>& notes, uint8_t status = 0x90) {
    events_.assign(notes.size(), VstMidiEvent{});
    std::vector<VstEvent*> pointers;
    for (size_t i = 0; i < notes.size(); ++i) {
      VstMidiEvent& e = events_[i];
      e.type = kVstMidiType;
      e.byteSize = sizeof(VstMidiEvent);
      e.deltaFrames = notes[i].second;
      e.midiData[0] = static_cast<char>(status);
      e.midiData[1] = static_cast<char>(notes[i].first);
      e.midiData[2] = 100;
      pointers.push_back(reinterpret_cast<VstEvent*>(&e));
    }
    list_ = std::make_unique<char[]>(sizeof(VstEvents) + sizeof(VstEvent*) * pointers.size());
    auto* list = reinterpret_cast<VstEvents*>(list_.get());
    list->numEvents = static_cast<VstInt32>(pointers.size());
    for (size_t i = 0; i < pointers.size(); ++i) list->events[i] = pointers[i];
    EXPECT_EQ(runner_.Intake(list), 1);
  }

  // Each piece routes its events, as the Synth's block does.
  void RetryWaitingChanges() override { ++retries_; }
  void ProcessBlock(int32_t frames) override {
    const SynthThreadState* state = FindThreadState(this);
    audioSideInPieces_ = audioSideInPieces_ && state != nullptr && state->audioSide && audioThread_.IsCurrent();
    runner_.RoutePendingMidi(frames);
    pieces_.push_back({frames, std::move(instrument_.heard)});
    instrument_.heard.clear();
  }

  SynthConfig config_;
  SynGloIns_c settings_{128, 1, 0};
  HeardInstrument instrument_;
  std::unique_ptr<Instrument_c*[]> table_;
  AudioGate gate_;
  shell_fakes::NoPortHooks portHooks_;
  shell_fakes::NoInstruments noInstruments_;
  HostIdentity host_;
  AudioPorts ports_{portHooks_, config_, host_, settings_, noInstruments_.slots, gate_.Serial()};
  MidiRouter midi_{settings_, 1, table_};
  AudioThreadRecord audioThread_;
  // The owner key is the fixture itself, as FindThreadState(this) reads it.
  platform::RandomLane lane_{1};
  BlockRunner runner_{gate_, ports_, midi_, audioThread_, static_cast<const void*>(this), lane_, *this, *this};

  std::vector<VstMidiEvent> events_;
  std::unique_ptr<char[]> list_;
  std::vector<Piece> pieces_;
  int32_t retries_ = 0;
  bool audioSideInPieces_ = true;
};

TEST_F(BlockRunnerTest, AnOversizedBlockPlaysInPiecesEachWithItsOwnEvents) {
  struct Case {
    const char* what;
    int32_t blockFrames;
    std::vector<std::pair<int32_t, int32_t>> notes;  // (key, frame in the host's block)
    std::vector<Piece> want;                         // frames, (key, frame in the piece)
  };
  const Case cases[] = {
      {"within the bus size", 48, {{60, 0}, {61, 47}}, {{48, {{60, 0}, {61, 47}}}}},
      {"two and a half pieces",
       160,
       {{60, 10}, {61, 64}, {62, 130}},
       {{64, {{60, 10}}}, {64, {{61, 0}}}, {32, {{62, 2}}}}},
      {"offsets before and past the block", 100, {{60, -5}, {61, 500}}, {{64, {{60, 0}}}, {36, {{61, 35}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pieces_.clear();
    Hand(c.notes);
    std::vector<float> left(static_cast<size_t>(c.blockFrames), 7.0f), right(left);
    std::array<float*, 2> outputs = {left.data(), right.data()};
    runner_.Replacing(nullptr, outputs.data(), c.blockFrames);
    ASSERT_EQ(pieces_.size(), c.want.size());
    for (size_t p = 0; p < c.want.size(); ++p) {
      EXPECT_EQ(pieces_[p].frames, c.want[p].frames) << "piece " << p;
      EXPECT_EQ(pieces_[p].heard, c.want[p].heard) << "piece " << p;
    }
    EXPECT_EQ(runner_.PendingCount(), 0);
    EXPECT_EQ(runner_.PieceStart(), 0);
  }
  EXPECT_TRUE(audioSideInPieces_);
  EXPECT_EQ(gate_.InProcess(), 0);
}

TEST_F(BlockRunnerTest, AClosedGateLetsNoBlockAndNoEventListThrough) {
  OpenGate(false);
  Hand({{60, 0}});
  std::vector<float> left(32, 7.0f), right(left);
  std::array<float*, 2> outputs = {left.data(), right.data()};
  runner_.Accumulating(nullptr, outputs.data(), 32);
  EXPECT_TRUE(pieces_.empty());
  EXPECT_EQ(retries_, 0);
  EXPECT_EQ(runner_.PendingCount(), 0);
  EXPECT_EQ(gate_.InProcess(), 0);

  // Open again: the next block plays, and hears nothing of the dropped list.
  OpenGate(true);
  runner_.Accumulating(nullptr, outputs.data(), 32);
  ASSERT_EQ(pieces_.size(), 1u);
  EXPECT_TRUE(pieces_[0].heard.empty());
  EXPECT_EQ(retries_, 1);
}

TEST_F(BlockRunnerTest, ReplacingClearsTheHostsOutputsAndAccumulatingAddsIntoThem) {
  for (bool replacing : {true, false}) {
    SCOPED_TRACE(replacing ? "replacing" : "accumulating");
    std::vector<float> left(32, 7.0f), right(left);
    std::array<float*, 2> outputs = {left.data(), right.data()};
    if (replacing) {
      runner_.Replacing(nullptr, outputs.data(), 32);
    } else {
      runner_.Accumulating(nullptr, outputs.data(), 32);
    }
    // Cleared means silent to a listener (the silence carries a tiny offset
    // against denormals); accumulated means untouched by an empty block.
    const float want = replacing ? 0.0f : 7.0f;
    for (const std::vector<float>* channel : {&left, &right}) {
      for (float v : *channel) EXPECT_NEAR(v, want, 1e-6f);
    }
  }
  // No frames: no block at all.
  const size_t before = pieces_.size();
  runner_.Replacing(nullptr, nullptr, 0);
  EXPECT_EQ(pieces_.size(), before);
}

TEST_F(BlockRunnerTest, TheIntakeSkipsHolesAndForeignEventsAndStopsWhenFull) {
  Hand({{60, 3}, {61, 4}});
  // A hole and a foreign event between the two notes.
  auto* list = reinterpret_cast<VstEvents*>(list_.get());
  VstEvent foreign{};
  foreign.type = kVstMidiType + 1;
  std::vector<char> storage(sizeof(VstEvents) + sizeof(VstEvent*) * 4);
  auto* mixed = reinterpret_cast<VstEvents*>(storage.data());
  mixed->numEvents = 4;
  VstEvent* const order[] = {list->events[0], nullptr, &foreign, list->events[1]};
  for (size_t i = 0; i < std::size(order); ++i) mixed->events[i] = order[i];
  runner_.ClearPendingMidi();
  runner_.TakeEvents(mixed);
  runner_.Accumulating(nullptr, nullptr, 16);
  ASSERT_EQ(pieces_.size(), 1u);
  EXPECT_EQ(pieces_[0].heard, (std::vector<std::pair<int32_t, int32_t>>{{60, 3}, {61, 4}}));

  // More than the list holds: the rest of the list is dropped.
  std::vector<std::pair<int32_t, int32_t>> many(BlockRunner::kPendingMidiCapacity + 10, {60, 0});
  Hand(many);
  runner_.Accumulating(nullptr, nullptr, 16);
  ASSERT_EQ(pieces_.size(), 2u);
  EXPECT_EQ(static_cast<int32_t>(pieces_[1].heard.size()), BlockRunner::kPendingMidiCapacity);
}

// Where the intake sends a list: to the blocks while the gate is open and the
// input on. With the input off (a preset load), or the gate shut by the
// settle inside a bank load, the instruments keep its releases for after the
// load; with the gate shut by anything else (a resume, a rate change) the
// list is dropped whole.
struct IntakeCase {
  const char* name;
  bool gateOpen;
  bool inputOn;
  bool turningAway;
  bool taken;
  bool kept;
};

void PrintTo(const IntakeCase& c, std::ostream* os) {
  *os << c.name;
}

class IntakeTest : public BlockRunnerTest, public ::testing::WithParamInterface<IntakeCase> {};

TEST_P(IntakeTest, ANoteOffReachesTheBlockTheInstrumentsOrNothing) {
  const IntakeCase& c = GetParam();
  OpenGate(c.gateOpen);
  midi_.SetInput(c.inputOn);
  gate_.SetTurningAway(c.turningAway);
  Hand({{60, 0}}, 0x80);
  gate_.SetTurningAway(false);
  EXPECT_EQ(runner_.PendingCount(), c.taken ? 1 : 0);
  EXPECT_EQ(instrument_.HasKeptEvents(), c.kept);
  EXPECT_EQ(gate_.InProcess(), 0);
}

INSTANTIATE_TEST_SUITE_P(Gates, IntakeTest,
                         ::testing::Values(IntakeCase{"Open", true, true, false, true, false},
                                           IntakeCase{"PresetLoad", true, false, false, false, true},
                                           IntakeCase{"BankSettle", false, true, true, false, true},
                                           IntakeCase{"Resume", false, true, false, false, false},
                                           IntakeCase{"ResumeInputOff", false, false, false, false, false}),
                         [](const ::testing::TestParamInfo<IntakeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace block_runner_test
