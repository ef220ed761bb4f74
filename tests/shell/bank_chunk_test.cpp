// The bank layout on its own, over a real module table: the blocks in their
// order with keys counted from each range's first slot, a round trip of the
// sets it carries, programs handed on (never read) and tables left alone on
// request, and the whole-chunk check that refuses what cannot be read.
#include "shell/BankChunk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "chunk_rows_fakes.h"

namespace bank_chunk_test {

using bustest::FakeModule;

// Each test writes distinct values into this parameter and resets them to 1 before reading, so the
// value after a read shows which blocks were applied.
constexpr int32_t kVersion = 0;  // FakeModule's "Version" 0..9900, default 100
// Program slots; a written bank carries one SYG1 block and one PROG block per slot.
constexpr int32_t kSlots = 3;
constexpr int32_t kEffectSlots = 2;

// One program as a landing received it: kind 0 for a program, 1 for an effect program, its slot
// and a copy of its bytes.
struct Landed {
  int32_t kind;
  int32_t slot;
  std::vector<uint8_t> bytes;
};

// Landing that records what Read hands it instead of applying it, so tests can check which
// programs and tables reached the product side.
class Recorder : public BankChunk::Landing_i {
 public:
  void ProgramLanded(int32_t slot, const void* data, int32_t bytes) override { Keep(0, slot, data, bytes); }
  void EffectProgramLanded(int32_t slot, const void* data, int32_t bytes) override { Keep(1, slot, data, bytes); }
  void TuningLanded() override { ++tunings; }
  void AssignmentsLanded() override { ++assignments; }
  void BareProgramBlockLanded(int32_t kind) override { bareKinds.push_back(kind); }

  std::vector<Landed> programs;
  std::vector<int32_t> bareKinds;
  int32_t tunings = 0;
  int32_t assignments = 0;

 private:
  // Copies the bytes during the call, so the record does not depend on the pointer after the
  // callback returns.
  void Keep(int32_t kind, int32_t slot, const void* data, int32_t bytes) {
    const auto* b = static_cast<const uint8_t*>(data);
    programs.push_back({kind, slot, std::vector<uint8_t>(b, b + bytes)});
  }
};

// Appends v least significant byte first: 20 becomes 14 00 00 00.
void Word(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// One block as the layout says: id, whole size, index, payload.
std::vector<uint8_t> Block(const char (&id)[5], int32_t index, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out;
  Word(out, ParaSet_c::MakeTypeId(id));
  // The size word counts the 12 header bytes too: an 8-byte payload gives 20.
  Word(out, static_cast<int32_t>(payload.size()) + 12);
  Word(out, index);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class BankChunkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rows_.lastRow, 5);
    // The tables live outside the module rows.
    int32_t row = -1;
    tables_.RegisterModuleRow(&row, &tuning_, 0, 1, kStoreSingle);
    tables_.RegisterModuleRow(&row, &assignments_, 0, 1, kStoreSingle);
    // Sizes the program stores for three program and two effect-program slots; every test captures
    // into them afterwards.
    ASSERT_TRUE(chunks_.Init(kSlots, kEffectSlots));
  }

  // Snapshots every slot of both kinds into the program stores that program blocks are compared
  // against; the round-trip test matches a handed-on program with the stored bytes of slot 1.
  void CaptureAll() {
    for (int32_t s = 0; s < kSlots; ++s) chunks_.Capture(s, kStorePerProgram);
    for (int32_t e = 0; e < kEffectSlots; ++e) chunks_.Capture(e, kStorePerEffectProgram);
  }

  // A result of zero or less becomes an empty vector, which tests check with empty().
  std::vector<uint8_t> WriteAll(const BankChunk::Slots& slots, bool settings = true, bool singles = true,
                                bool tuning = true) {
    const int32_t bytes = bank_.Write(slots, settings, singles, tuning);
    if (bytes <= 0) return {};
    return std::vector<uint8_t>(bank_.Buffer(), bank_.Buffer() + bytes);
  }

  // Lists the blocks as ID:index in the order the walk meets them, stopping at the first result
  // that is not a block.
  std::vector<std::string> Order(const std::vector<uint8_t>& bank) {
    std::vector<std::string> out;
    ChunkWalk walk(bank.data(), static_cast<int32_t>(bank.size()));
    ChunkBlock block;
    while (walk.Next(&block) == ChunkWalk::kBlock) {
      char id[5];
      ChunkIdText(block.id, id);
      out.push_back(std::string(id) + ":" + std::to_string(block.index));
    }
    return out;
  }

  // Whole-bank check with programs starting at firstProgram; on refusal, bad receives the block
  // that failed.
  bool Sound(const std::vector<uint8_t>& bank, ChunkBlock* bad, int32_t firstProgram = 0) {
    return bank_.Check(bank.data(), static_cast<int32_t>(bank.size()), firstProgram, 0, nullptr, bad);
  }

  // Members initialise in declaration order: tables_, chunks_ and bank_ refer to the table and
  // modules inside rows_, so rows_ must come first.
  chunkrows::Rows rows_{kSlots, kEffectSlots};
  ModuleTable_c& table_ = rows_.table;
  ModuleTable_c tables_{&rows_.shell};
  FakeModule& settings_ = rows_.settings;
  FakeModule& perInstrument_ = rows_.perInstrument;
  FakeModule& first_ = rows_.first;
  FakeModule& single_ = rows_.single;
  FakeModule tuning_{"TUN0"};
  FakeModule assignments_{"ECS1"};
  ProgramChunks chunks_{table_};
  // Sets in the order settings, per-instrument, tuning, assignments; the last test passes null in
  // some positions to show which writes need them.
  BankChunk bank_{table_, chunks_, {&settings_, &perInstrument_, &tuning_, &assignments_}, kSlots};
};

TEST_F(BankChunkTest, BlocksComeInLayoutOrderWithKeysFromEachRangesFirstSlot) {
  CaptureAll();
  // Clamp cuts the asked range of 0 to 99 down to the three program and two effect slots; one SYG0
  // block, a SYG1 block per slot, the single row under key 8 and tuning come before the programs.
  const auto all = WriteAll(bank_.Clamp(0, 99, 0, 99));
  EXPECT_EQ(Order(all), (std::vector<std::string>{"SYG0:0", "SYG1:0", "SYG1:1", "SYG1:2", "SG01:8", "TUN0:0",
                                                  "PROG:0", "PROG:1", "PROG:2", "FXPG:0", "FXPG:1"}));
  // Slots 1 and 2 and effect slot 1 come out keyed 0, 1 and 0; with settings, singles and tuning
  // off, only the per-slot blocks remain.
  const auto part = WriteAll(bank_.Clamp(1, 2, 1, 1), false, false, false);
  EXPECT_EQ(Order(part), (std::vector<std::string>{"SYG1:0", "SYG1:1", "PROG:0", "PROG:1", "FXPG:0"}));
}

TEST_F(BankChunkTest, SetsRoundTripProgramsAreHandedOnAndTablesStayWhenSkipped) {
  // Distinct values go into each set before capture; all are reset to 1 below, so a read that
  // brings one back proves its block was applied.
  settings_.GetParaSet()->SetInt(0, kVersion, 1100);
  perInstrument_.GetParaSet()->SetInt(2, kVersion, 1200);
  single_.GetParaSet()->SetInt(0, kVersion, 1300);
  tuning_.GetParaSet()->SetInt(0, kVersion, 1400);
  first_.GetParaSet()->SetInt(1, kVersion, 1500);
  CaptureAll();
  const auto bank = WriteAll(bank_.Clamp(0, kSlots - 1, 0, kEffectSlots - 1));
  ASSERT_FALSE(bank.empty());
  const ProgramStore_c& store = chunks_.Store(kStorePerProgram);
  const std::vector<uint8_t> program1(store.Data(1), store.Data(1) + store.Size(1));

  for (FakeModule* m : {&settings_, &single_, &tuning_}) m->GetParaSet()->SetInt(0, kVersion, 1);
  perInstrument_.GetParaSet()->SetInt(2, kVersion, 1);
  first_.GetParaSet()->SetInt(1, kVersion, 1);
  ChunkBlock bad;
  ASSERT_TRUE(Sound(bank, &bad));

  Recorder skipping;
  // With the skip flag set, the settings, per-instrument and single sets are restored but the
  // tuning table is not, and TuningLanded is never called.
  bank_.Read(bank.data(), static_cast<int32_t>(bank.size()), 0, 0, true, skipping);
  EXPECT_EQ(settings_.GetParaSet()->GetInt(0, kVersion), 1100);
  EXPECT_EQ(perInstrument_.GetParaSet()->GetInt(2, kVersion), 1200);
  EXPECT_EQ(single_.GetParaSet()->GetInt(0, kVersion), 1300);
  EXPECT_EQ(tuning_.GetParaSet()->GetInt(0, kVersion), 1) << "tables skipped";
  EXPECT_EQ(skipping.tunings, 0);
  EXPECT_EQ(first_.GetParaSet()->GetInt(1, kVersion), 1) << "programs are the landing's to read";
  // Programs land first, then effect programs, so entry 4 is effect slot 1.
  ASSERT_EQ(skipping.programs.size(), static_cast<size_t>(kSlots + kEffectSlots));
  EXPECT_EQ(skipping.programs[1].kind, 0);
  EXPECT_EQ(skipping.programs[1].slot, 1);
  EXPECT_EQ(skipping.programs[1].bytes, program1);
  EXPECT_EQ(skipping.programs[4].kind, 1);
  EXPECT_EQ(skipping.programs[4].slot, 1);

  Recorder full;
  // The same bank without the skip restores tuning and reports it once.
  bank_.Read(bank.data(), static_cast<int32_t>(bank.size()), 0, 0, false, full);
  EXPECT_EQ(tuning_.GetParaSet()->GetInt(0, kVersion), 1400);
  EXPECT_EQ(full.tunings, 1);
}

// Runs keyed 0 to 2 read with first program 1 map to slots 1, 2 and 3; slot 3 is one past kSlots.
TEST_F(BankChunkTest, ProgramsFromAnOffsetLandThereAndSlotsBeyondTheTableArePassedOver) {
  CaptureAll();
  const ProgramStore_c& store = chunks_.Store(kStorePerProgram);
  auto run = [&](int32_t s) { return std::vector<uint8_t>(store.Data(s), store.Data(s) + store.Size(s)); };
  const auto bank = Join({Block("PROG", 0, run(0)), Block("PROG", 1, run(1)), Block("PROG", 2, run(2))});
  ChunkBlock bad;
  ASSERT_TRUE(Sound(bank, &bad, 1)) << "slot 3 does not exist here: passed over, not refused";
  Recorder landing;
  bank_.Read(bank.data(), static_cast<int32_t>(bank.size()), 1, 0, false, landing);
  std::vector<int32_t> slots;
  for (const Landed& l : landing.programs) slots.push_back(l.slot);
  EXPECT_EQ(slots, (std::vector<int32_t>{1, 2}));
}

TEST_F(BankChunkTest, BareProgramBlocksLandInSetZeroAndAreReportedByKind) {
  first_.GetParaSet()->SetInt(0, kVersion, 1500);
  CaptureAll();
  auto run = [&](int32_t kind) {
    const ProgramStore_c& store = chunks_.Store(kind);
    return std::vector<uint8_t>(store.Data(0), store.Data(0) + store.Size(0));
  };
  // Empty program and effect ranges leave only the settings and single rows.
  const auto singles = WriteAll(bank_.Clamp(0, -1, 0, -1), true, true, false);
  ASSERT_FALSE(singles.empty());
  first_.GetParaSet()->SetInt(0, kVersion, 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> bank;
    std::vector<int32_t> kinds;
  };
  // A store's raw run, not wrapped in a PROG or FXPG block, is read as bare program blocks and
  // reported by the kind of its store.
  const Case cases[] = {
      {"settings and single rows", singles, {}},
      {"a program's blocks", run(kStorePerProgram), {kStorePerProgram}},
      {"an effect program's blocks", run(kStorePerEffectProgram), {kStorePerEffectProgram}},
  };
  for (const Case& c : cases) {
    ChunkBlock bad;
    ASSERT_TRUE(Sound(c.bank, &bad)) << c.name;
    Recorder landing;
    bank_.Read(c.bank.data(), static_cast<int32_t>(c.bank.size()), 0, 0, false, landing);
    std::vector<int32_t> kinds = landing.bareKinds;
    // Consecutive reports of one kind collapse to one, so a run of several blocks compares as a
    // single kind.
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_TRUE(landing.programs.empty()) << c.name;
  }
  // The program run was captured with 1500 in set 0 and the read put it back, so bare blocks are
  // applied to set zero rather than handed to the landing.
  EXPECT_EQ(first_.GetParaSet()->GetInt(0, kVersion), 1500);
}

TEST_F(BankChunkTest, CheckRefusesWhatCannotBeReadAndNamesTheBlock) {
  CaptureAll();
  const auto sound = WriteAll(bank_.Clamp(0, kSlots - 1, 0, kEffectSlots - 1));
  const ProgramStore_c& store = chunks_.Store(kStorePerProgram);
  std::vector<uint8_t> brokenRun(store.Data(0), store.Data(0) + store.Size(0));
  // Drops the last 4 bytes so the final block inside the run is cut short.
  brokenRun.resize(brokenRun.size() - 4);
  std::vector<uint8_t> foreignRun(store.Data(0), store.Data(0) + store.Size(0));
  // Overwrites the run's first word, the type id of its first block, with an id no module has.
  PutChunkWord(foreignRun.data(), ParaSet_c::MakeTypeId("ZZ99"));
  const std::vector<uint8_t> sound0(store.Data(0), store.Data(0) + store.Size(0));
  const std::vector<uint8_t> payload(8, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bank;
    bool ok;
    const char* badId;
  };
  // The single row is written under key 8 and refused at key 9; settings at key kSlots and a
  // second tuning table are out of range; a cut bank and an empty one name no block, so their
  // badId is null.
  const Case cases[] = {
      {"written bank", sound, true, ""},
      {"with a MIDI block", Join({sound, Block("MID1", 0, payload)}), true, ""},
      {"unknown block", Join({sound, Block("ZZ99", 0, payload)}), false, "ZZ99"},
      {"single row of another key", Block("SG01", 9, payload), false, "SG01"},
      {"settings beyond the slots", Block("SYG1", kSlots, payload), false, "SYG1"},
      {"second tuning", Block("TUN0", 1, payload), false, "TUN0"},
      {"assignments", Block("ECS1", 0, payload), true, ""},
      {"program with a cut block", Block("PROG", 0, brokenRun), false, "PROG"},
      {"program of a foreign module", Block("PROG", 0, foreignRun), false, "PROG"},
      {"effect program of a per-program module", Block("FXPG", 0, sound0), false, "FXPG"},
      {"cut bank", std::vector<uint8_t>(sound.begin(), sound.end() - 4), false, nullptr},
      {"empty", {}, false, nullptr},
  };
  for (const Case& c : cases) {
    ChunkBlock bad;
    EXPECT_EQ(Sound(c.bank, &bad), c.ok) << c.name;
    if (!c.ok && c.badId != nullptr) {
      char id[5];
      ChunkIdText(bad.id, id);
      EXPECT_STREQ(id, c.badId) << c.name;
    }
  }
}

TEST_F(BankChunkTest, NoBankWithoutANeededSet) {
  // Without a settings set, Write returns 0 when settings are asked for and still writes when they
  // are not.
  BankChunk missing{table_, chunks_, {nullptr, &perInstrument_, &tuning_, nullptr}, kSlots};
  EXPECT_EQ(missing.Write(missing.Clamp(0, kSlots - 1, 0, -1), true, false, false), 0) << "settings wanted";
  EXPECT_GT(missing.Write(missing.Clamp(0, kSlots - 1, 0, -1), false, false, true), 0) << "settings not wanted";
  BankChunk noInstrumentSet{table_, chunks_, {&settings_, nullptr, &tuning_, nullptr}, kSlots};
  // Without a per-instrument set, asking for one slot gives no bank, while an empty slot range
  // needs none.
  EXPECT_EQ(noInstrumentSet.Write(noInstrumentSet.Clamp(0, 0, 0, -1), true, false, false), 0);
  EXPECT_GT(noInstrumentSet.Write(noInstrumentSet.Clamp(0, -1, 0, -1), true, false, false), 0) << "no slots asked";
}

}  // namespace bank_chunk_test
