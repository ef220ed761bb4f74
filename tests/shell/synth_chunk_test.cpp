// State chunks as a host uses them: getChunk and setChunk for one program
// and for the bank, golden chunks assembled byte by byte from the block
// layout, round trips into a second instance, and damaged chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "framework/MemC.h"
#include "shell/SynGlo.h"
#include "shell/SynthParts.h"
#include "tests/shell/chunksynth_support.h"

namespace chunk_test {
namespace {

std::string Label(TinyPart& tiny, int32_t set) {
  std::string s;
  tiny.GetTextString(set, TinyPart::kLabel, s);
  return s;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t drop) {
  // erase, not resize: GCC cannot see that the size only shrinks and warns
  // of a fill past any object.
  bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(std::min(drop, bytes.size())), bytes.end());
  return bytes;
}

class ChunkTest : public ChunkFixture {};

TEST_F(ChunkTest, GoldenProgramLoadsAndSavesTheSameBytes) {
  auto synth = MakeChunk();
  // 36 bytes: header, Level 73, "Saw " in an 8-byte record, "Pad" in a 4-byte one.
  const std::vector<uint8_t> golden = TinyBlock(0, 73, "Saw ", "Pad");
  ASSERT_EQ(golden.size(), 36u);
  EXPECT_EQ(std::string(golden.begin(), golden.begin() + 4), "YNIT");
  EXPECT_EQ(Load(*synth, golden, true), 36);
  EXPECT_EQ(synth->Tiny().GetInt(0, TinyPart::kLevel), 73);
  EXPECT_EQ(synth->Tiny().GetInt(0, TinyPart::kShape), 1);
  EXPECT_EQ(Label(synth->Tiny(), 0), "Pad");
  // The other instrument's program is untouched.
  EXPECT_EQ(synth->Tiny().GetInt(1, TinyPart::kLevel), 50);
  EXPECT_EQ(Save(*synth, true), golden);
}

TEST_F(ChunkTest, GoldenBankLoadsEveryBlockKind) {
  auto synth = MakeChunk();
  std::vector<uint8_t> one;
  Word(one, 640);
  const std::vector<uint8_t> oneBlock = MakeBlock("ONE1", ChunkSynth::kOneKey, one);
  const std::vector<uint8_t> prog0 = TinyBlock(0, 11, "Sqr ", "First");
  const std::vector<uint8_t> prog1 = TinyBlock(0, 22, "Saw ", "Second");
  // The second program's block is stored with a complemented index and a
  // scrambled size word; it reads as the plain one.
  std::vector<uint8_t> prog1Scrambled = MakeBlock("PROG", 1, prog1);
  const uint32_t scrambled = ScrambleChunkSize(static_cast<uint32_t>(prog1Scrambled.size()));
  std::vector<uint8_t> header;
  Id(header, "PROG");
  Word(header, scrambled);
  Word(header, ~uint32_t{1});
  std::copy(header.begin(), header.end(), prog1Scrambled.begin());
  std::vector<uint8_t> midi;
  Word(midi, 0xDEADBEEF);
  const std::vector<uint8_t> bank =
      Join({oneBlock, MakeBlock("MID1", 0, midi), MakeBlock("PROG", 0, prog0), prog1Scrambled});

  ASSERT_EQ(Load(*synth, bank, false), static_cast<int32_t>(bank.size()));
  EXPECT_EQ(synth->One().GetInt(0, 0), 640);
  EXPECT_EQ(synth->Tiny().GetInt(0, TinyPart::kLevel), 11);
  EXPECT_EQ(synth->Tiny().GetInt(0, TinyPart::kShape), 2);
  EXPECT_EQ(Label(synth->Tiny(), 0), "First");
  EXPECT_EQ(synth->Tiny().GetInt(1, TinyPart::kLevel), 22);
  EXPECT_EQ(Label(synth->Tiny(), 1), "Second");
  EXPECT_TRUE(Boxes().empty());

  // Saved again: the same single-set block and program blocks, in the bank's
  // order, the second instrument's settings under index 1.
  const std::vector<uint8_t> saved = Save(*synth, false);
  const std::vector<WalkedBlock> blocks = WalkBlocks(saved.data(), static_cast<int32_t>(saved.size()));
  std::vector<std::string> order;
  for (const auto& b : blocks) order.push_back(b.id + ":" + std::to_string(b.index));
  EXPECT_EQ(order, (std::vector<std::string>{"SYG0:0", "SYG1:0", "SYG1:1", "ONE1:7", "TUN0:0", "PROG:0", "PROG:1"}));
  ASSERT_EQ(blocks.size(), 7u);
  EXPECT_EQ(blocks[3].bytes, oneBlock);
  EXPECT_EQ(blocks[5].bytes, MakeBlock("PROG", 0, prog0));
  EXPECT_EQ(blocks[6].bytes, MakeBlock("PROG", 1, prog1));
}

TEST_F(ChunkTest, BankRoundTripRestoresEverySetIntoAnotherInstance) {
  auto a = MakeChunk();
  a->Tiny().SetInt(0, TinyPart::kLevel, 5);
  a->Tiny().SetText(1, TinyPart::kLabel, "Bass");
  a->One().SetInt(0, 0, 999);
  a->Parts().GetSynGlo().SetInt(0, SynGlo_c::kEditIns, 1);
  a->Parts().SideEffects().SelectEditInstrument(1);
  a->Parts().GetSynGloIns().SetInt(1, SynGloIns_c::kMasterVol, 3);
  const std::vector<uint8_t> bank = Save(*a, false);
  ASSERT_FALSE(bank.empty());

  auto b = MakeChunk();
  ASSERT_EQ(Load(*b, bank, false), static_cast<int32_t>(bank.size()));
  EXPECT_EQ(b->Tiny().GetInt(0, TinyPart::kLevel), 5);
  EXPECT_EQ(Label(b->Tiny(), 1), "Bass");
  EXPECT_EQ(b->One().GetInt(0, 0), 999);
  EXPECT_EQ(b->Parts().SideEffects().GetEditInstrument(), 1);
  EXPECT_EQ(b->Parts().GetSynGloIns().GetInt(1, SynGloIns_c::kMasterVol), 3);
  const std::vector<uint8_t> again = Save(*b, false);
  EXPECT_EQ(again, bank);
  EXPECT_TRUE(StillRuns(*b));
  // The preset chunk of an instrument is its program block's payload.
  const std::vector<uint8_t> preset = Save(*b, true);
  const std::vector<WalkedBlock> blocks = WalkBlocks(bank.data(), static_cast<int32_t>(bank.size()));
  bool found = false;
  for (const auto& block : blocks) {
    if (block.id == "PROG" && block.index == 1) {
      found = true;
      EXPECT_EQ(std::vector<uint8_t>(block.bytes.begin() + 12, block.bytes.end()), preset);
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(ChunkTest, ForeignOrDamagedProgramIsRefusedWithItsMessage) {
  auto synth = MakeChunk();
  synth->Tiny().SetInt(0, TinyPart::kLevel, 42);
  const std::vector<uint8_t> before = Save(*synth, false);
  const struct {
    const char* name;
    std::vector<uint8_t> chunk;
    const char* box;
  } cases[] = {
      {"UnknownId", Join({TinyBlock(0, 1, "Saw ", "x"), MakeBlock("ABCD", 3, {})}),
       "Load Error|format mismatch ABCD Order 3"},
      {"WrongKey", TinyBlock(5, 1, "Saw ", "x"), "Load Error|format mismatch TINY Order 5"},
      {"CutShort", Cut(TinyBlock(0, 1, "Saw ", "x"), 4), "Load Error|format mismatch TINY Order 0"},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard<std::mutex> hold(sink_.lock);
      sink_.boxes.clear();
    }
    EXPECT_EQ(Load(*synth, c.chunk, true), 0) << c.name;
    synth->fxIdle();
    synth->ProcessIdleQueue();
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box}) << c.name;
    EXPECT_EQ(Save(*synth, false), before) << c.name;
  }
}

TEST_F(ChunkTest, EveryTruncationLoadsWholeBlocksOrIsRefusedUnchanged) {
  auto source = MakeChunk();
  source->Tiny().SetInt(0, TinyPart::kLevel, 9);
  source->Tiny().SetText(1, TinyPart::kLabel, "Lead");
  source->One().SetInt(0, 0, 77);
  const std::vector<uint8_t> bank = Save(*source, false);
  const std::vector<WalkedBlock> blocks = WalkBlocks(bank.data(), static_cast<int32_t>(bank.size()));
  std::vector<size_t> boundaries{0};
  for (const auto& b : blocks) boundaries.push_back(boundaries.back() + b.bytes.size());

  auto target = MakeChunk();
  const std::vector<uint8_t> untouched = Save(*target, false);
  for (size_t cut = 1; cut < bank.size(); ++cut) {
    const std::vector<uint8_t> part(bank.begin(), bank.begin() + static_cast<std::ptrdiff_t>(cut));
    const int32_t result = Load(*target, part, false);
    const bool whole = std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
    if (whole) {
      EXPECT_EQ(result, static_cast<int32_t>(cut)) << cut;
    } else {
      EXPECT_EQ(result, 0) << cut;
      EXPECT_EQ(Save(*target, false), untouched) << cut;
    }
    ASSERT_TRUE(StillRuns(*target)) << cut;
    if (result > 0) {
      ASSERT_EQ(Load(*target, untouched, false), static_cast<int32_t>(untouched.size()));
    }
  }
  EXPECT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back().rfind("Bank Load Error|format mismatch ", 0), 0u);
}

TEST_F(ChunkTest, BitFlipsNeverCrashAndRefusalsChangeNothing) {
  auto source = MakeChunk();
  source->Tiny().SetText(0, TinyPart::kLabel, "Strings");
  const std::vector<uint8_t> bank = Save(*source, false);
  auto target = MakeChunk();
  std::mt19937 random(1234);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> damaged = bank;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) {
      const size_t bit = random() % (damaged.size() * 8);
      damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
    const std::vector<uint8_t> before = Save(*target, false);
    if (Load(*target, damaged, false) == 0) {
      EXPECT_EQ(Save(*target, false), before) << round;
    }
    ASSERT_TRUE(StillRuns(*target)) << round;
  }
}

TEST_F(ChunkTest, HandedOutProgramStaysWholeWhileOtherProgramsAndBanksLoad) {
  // A host copies the chunk after the call returns; meanwhile another of its
  // threads may load a program or a bank, which replaces the stored block.
  auto synth = MakeChunk();
  const std::vector<uint8_t> kept = TinyBlock(0, 73, "Saw ", "Pad");
  ASSERT_EQ(Load(*synth, kept, true), 36);
  void* data = nullptr;
  ASSERT_EQ(synth->getChunk(&data, true), 36);
  ASSERT_NE(data, nullptr);
  auto other = MakeChunk();
  const std::vector<uint8_t> bank = Save(*other, false);
  // Blocks of the same size, which a freed block would be reused for.
  ASSERT_EQ(Load(*synth, TinyBlock(0, 11, "Sqr ", "Two"), true), 36);
  ASSERT_EQ(Load(*synth, TinyBlock(0, 22, "Tri ", "Six"), true), 36);
  ASSERT_GT(Load(*synth, bank, false), 0);
  ASSERT_EQ(Load(*synth, TinyBlock(0, 33, "Sqr ", "Ten"), true), 36);
  const auto* p = static_cast<const uint8_t*>(data);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 36), kept);
  // The next getChunk hands out what is there now.
  EXPECT_EQ(Save(*synth, true), TinyBlock(0, 33, "Sqr ", "Ten"));
}

TEST_F(ChunkTest, BankOfFourMillionBytesIsNotHandedOut) {
  // 29 blocks of 131 KB stay below the limit, 31 pass it.
  auto below = MakeChunk(29);
  EXPECT_GT(Save(*below, false).size(), 3800000u);
  below.reset();
  auto above = MakeChunk(31);
  void* data = nullptr;
  EXPECT_EQ(above->getChunk(&data, false), 0);
}

TEST_F(ChunkTest, ChunkCallsBeforeOpenAndWithoutDataAnswerNothing) {
  ChunkSynth closed(&map_test::MapHostCallback);
  void* data = nullptr;
  EXPECT_EQ(closed.getChunk(&data, false), 0);
  EXPECT_EQ(closed.getChunk(&data, true), 0);
  auto synth = MakeChunk();
  EXPECT_EQ(synth->getChunk(nullptr, true), 0);
  EXPECT_EQ(synth->setChunk(nullptr, 40, false), 0);
  std::vector<uint8_t> empty(8, 0);
  EXPECT_EQ(synth->setChunk(empty.data(), 0, true), 0);
  EXPECT_EQ(synth->GetProgramChunk(2, &data), -1);
  EXPECT_EQ(synth->GetProgramChunk(0, nullptr), -2);
}

}  // namespace
}  // namespace chunk_test
