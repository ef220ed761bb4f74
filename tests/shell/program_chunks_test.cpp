// The stored programs on their own, over a real module table: a captured
// slot holds exactly the blocks of its kind's product rows and reads back
// into that slot only; a run is refused at a cut block or at an id no row
// of its kind has (unless the product accepts it); resetting touches one
// slot of one kind.
#include "shell/ProgramChunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chunk_rows_fakes.h"

namespace program_chunks_test {

using bustest::FakeModule;

constexpr int32_t kVersion = 0;  // FakeModule's "Version" 0..9900, default 100
constexpr int32_t kRouting = 1;  // "Routing" 0..2, default 0
// Both kinds get this many slots, here and in the `rows_` table below, so slot indices 0 to 2 are
// valid for either kind.
constexpr int32_t kSlots = 3;

// Members are built in declaration order, so `rows_` exists before the references into it and
// before `chunks_` is built over `rows_.table`.
class ProgramChunksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rows 0 and 1 are the shell's settings: a program never carries them.
    ASSERT_EQ(rows_.lastRow, 5);
    // Capture, Read and ResetRows in these tests all depend on this Init having made three slots
    // of each kind.
    ASSERT_TRUE(chunks_.Init(kSlots, kSlots));
  }

  // The (id, key) of every block of a stored run, in order.
  std::vector<std::pair<int32_t, int32_t>> Blocks(int32_t slot, int32_t kind) {
    // Walks the stored bytes of one slot until `Next` returns something other than `kBlock`,
    // keeping each block's id and its `index`.
    std::vector<std::pair<int32_t, int32_t>> out;
    ChunkWalk walk(chunks_.Store(kind).Data(slot), chunks_.Store(kind).Size(slot));
    ChunkBlock block;
    while (walk.Next(&block) == ChunkWalk::kBlock) out.emplace_back(block.id, block.index);
    return out;
  }

  chunkrows::Rows rows_{kSlots, kSlots};
  FakeModule& settings_ = rows_.settings;
  FakeModule& first_ = rows_.first;
  FakeModule& effect_ = rows_.effect;
  FakeModule& second_ = rows_.second;
  ProgramChunks chunks_{rows_.table};
};

TEST_F(ProgramChunksTest, CapturedSlotHoldsItsKindsProductRowsAndReadsBackIntoThatSlotOnly) {
  first_.GetParaSet()->SetInt(1, kVersion, 4200);
  second_.GetParaSet()->SetInt(1, kRouting, 2);
  settings_.GetParaSet()->SetInt(1, kVersion, 900);
  // The settings row's Version was also changed, yet only the two product rows of this kind give
  // blocks.
  chunks_.Capture(1, kStorePerProgram);
  using Block = std::pair<int32_t, int32_t>;
  EXPECT_EQ(Blocks(1, kStorePerProgram),
            (std::vector<Block>{{ParaSet_c::MakeTypeId("AA01"), 5}, {ParaSet_c::MakeTypeId("BB02"), 7}}));

  // Other values meanwhile, in the slot and next to it.
  first_.GetParaSet()->SetInt(1, kVersion, 7);
  second_.GetParaSet()->SetInt(1, kRouting, 1);
  first_.GetParaSet()->SetInt(2, kVersion, 3300);
  effect_.GetParaSet()->SetInt(1, kVersion, 5500);
  settings_.GetParaSet()->SetInt(1, kVersion, 901);
  // Slot 1 gets back 4200 and 2, while the values set meanwhile in slot 2, in the effect row and
  // in the settings row stay as they are.
  chunks_.Read(1, kStorePerProgram);
  EXPECT_EQ(first_.GetParaSet()->GetInt(1, kVersion), 4200);
  EXPECT_EQ(second_.GetParaSet()->GetInt(1, kRouting), 2);
  EXPECT_EQ(first_.GetParaSet()->GetInt(2, kVersion), 3300) << "another slot";
  EXPECT_EQ(effect_.GetParaSet()->GetInt(1, kVersion), 5500) << "another kind";
  EXPECT_EQ(settings_.GetParaSet()->GetInt(1, kVersion), 901) << "the shell's own row";

  effect_.GetParaSet()->SetInt(2, kRouting, 2);
  // The effect kind stores only its own row, FX01 at key 6, and not the product rows captured
  // above.
  chunks_.Capture(2, kStorePerEffectProgram);
  EXPECT_EQ(Blocks(2, kStorePerEffectProgram), (std::vector<Block>{{ParaSet_c::MakeTypeId("FX01"), 6}}));
}

TEST_F(ProgramChunksTest, ReadingAnEmptySlotChangesNothingAndResetTouchesOneSlotOfOneKind) {
  first_.GetParaSet()->SetInt(0, kVersion, 4000);
  // Slot 0 was never captured, so the Read leaves 4000 in place and does not reset it to the
  // default of 100.
  chunks_.Read(0, kStorePerProgram);
  EXPECT_EQ(first_.GetParaSet()->GetInt(0, kVersion), 4000) << "nothing stored: nothing read, nothing reset";

  first_.GetParaSet()->SetInt(1, kVersion, 4100);
  effect_.GetParaSet()->SetInt(0, kVersion, 4200);
  // Only slot 0 of the per-program rows goes back to its default; slot 1 and the effect row's slot
  // 0 keep their values.
  chunks_.ResetRows(0, kStorePerProgram);
  EXPECT_EQ(first_.GetParaSet()->GetInt(0, kVersion), 100);
  EXPECT_EQ(first_.GetParaSet()->GetInt(1, kVersion), 4100);
  EXPECT_EQ(effect_.GetParaSet()->GetInt(0, kVersion), 4200);
}

TEST_F(ProgramChunksTest, RunIsRefusedAtACutBlockOrAnIdItsKindDoesNotHave) {
  chunks_.Capture(0, kStorePerProgram);
  const ProgramStore_c& store = chunks_.Store(kStorePerProgram);
  const std::vector<uint8_t> sound(store.Data(0), store.Data(0) + store.Size(0));
  // The run must be longer than 24 bytes before bytes 4 and 5 are read and before four bytes are
  // cut from its end below.
  ASSERT_GT(sound.size(), 24u);
  // Bytes 4 and 5 are read as a little-endian 16-bit offset of the second block: bytes 0x18 and
  // 0x00 would give 24.
  const int32_t secondBlock = static_cast<int32_t>(sound[4]) | (static_cast<int32_t>(sound[5]) << 8);
  std::vector<uint8_t> unknown = sound;
  const int32_t unknownId = ParaSet_c::MakeTypeId("ZZ99");
  // Overwrites the id word at the start of the second block, so the first block stays valid and
  // the refusal must point at the second.
  PutChunkWord(unknown.data() + secondBlock, unknownId);

  const ProgramChunks::AcceptUnknown none;
  // Accepts only the ZZ99 id, which turns the unknown-id case from refused into accepted.
  const ProgramChunks::AcceptUnknown acceptZz = [&](int32_t id) { return id == unknownId; };
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int32_t kind;
    const ProgramChunks::AcceptUnknown* accept;
    bool bad;
    int32_t badOffset;
  };
  const Case cases[] = {
      {"sound", sound, kStorePerProgram, &none, false, 0},
      {"cut in its second block", std::vector<uint8_t>(sound.begin(), sound.end() - 4), kStorePerProgram, &none, true,
       secondBlock},
      {"read as the other kind", sound, kStorePerEffectProgram, &none, true, 0},
      {"unknown id", unknown, kStorePerProgram, &none, true, secondBlock},
      {"unknown id the product skips", unknown, kStorePerProgram, &acceptZz, false, 0},
      {"empty", {}, kStorePerProgram, &none, true, 0},
  };
  for (const Case& c : cases) {
    ChunkBlock bad;
    // Starting the offset at -1 makes a refusal that never sets it fail the offset check.
    bad.offset = -1;
    // True means the run is refused; the same sound bytes are refused at offset 0 when read as the
    // effect kind, whose rows lack its first id.
    EXPECT_EQ(chunks_.FindBadBlock(c.data.data(), static_cast<int32_t>(c.data.size()), c.kind, *c.accept, &bad), c.bad)
        << c.name;
    if (c.bad) {
      EXPECT_EQ(bad.offset, c.badOffset) << c.name;
    }
  }
}

TEST_F(ProgramChunksTest, StoredBlockOfASkippedIdIsPassedOverWhileTheRestLands) {
  first_.GetParaSet()->SetInt(2, kVersion, 1234);
  second_.GetParaSet()->SetInt(2, kVersion, 4321);
  chunks_.Capture(2, kStorePerProgram);
  ProgramStore_c& store = chunks_.Store(kStorePerProgram);
  std::vector<uint8_t> run(store.Data(2), store.Data(2) + store.Size(2));
  PutChunkWord(run.data(), ParaSet_c::MakeTypeId("ZZ99"));  // the first block (AA01) becomes one no row has
  // Puts the altered run back into slot 2, so the Read below meets a first block no row has.
  ASSERT_TRUE(store.Replace(2, run.data(), static_cast<int32_t>(run.size())));
  // New values here make visible which rows the Read below resets and which it overwrites.
  first_.GetParaSet()->SetInt(2, kVersion, 1);
  second_.GetParaSet()->SetInt(2, kVersion, 2);
  chunks_.Read(2, kStorePerProgram);
  EXPECT_EQ(first_.GetParaSet()->GetInt(2, kVersion), 100) << "reset, and its block passed over";
  EXPECT_EQ(second_.GetParaSet()->GetInt(2, kVersion), 4321);
}

TEST(ProgramChunksLimits, SlotsComeFromInitAndACaptureWithoutSetsStaysEmpty) {
  bustest::FakeShell shell;
  ModuleTable_c table{&shell};
  ProgramChunks chunks{table};
  // Before Init the store has no slots.
  EXPECT_EQ(chunks.Store(kStorePerProgram).Count(), 0);
  ASSERT_TRUE(chunks.Init(2, 1));
  EXPECT_EQ(chunks.Store(kStorePerProgram).Count(), 2);
  EXPECT_EQ(chunks.Store(kStorePerEffectProgram).Count(), 1);
  // No product rows: nothing to write, the slot stays empty.
  chunks.Capture(1, kStorePerProgram);
  EXPECT_EQ(chunks.Store(kStorePerProgram).Size(1), 0);
  // With no product rows in the table, no row of this kind matches AA01 at key 5.
  EXPECT_EQ(chunks.FindRow(kStorePerProgram, ParaSet_c::MakeTypeId("AA01"), 5), -1);
  // Free drops the slots again, so Count goes back to zero, as before Init.
  chunks.Free();
  EXPECT_EQ(chunks.Store(kStorePerProgram).Count(), 0);
}

}  // namespace program_chunks_test
