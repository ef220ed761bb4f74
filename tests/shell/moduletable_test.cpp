// Module table: registration and binding of rows, late entries, bus
// connections and their restarts, tempo, and the bounds-checked IntTable.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "moduletable_fakes.h"
#include "shell/InBuffer2.h"
#include "shell/SharedTables.h"

namespace {

using bustest::FakeModule;
using bustest::FakeShell;

class ModuleTableTest : public ::testing::Test {
 protected:
  FakeShell shell;
  ModuleTable_c table{&shell};
};

TEST_F(ModuleTableTest, SingleModuleRowIsBoundAtOnce) {
  shell.sampleRate = 48000.0f;
  FakeModule m("GO02");
  int32_t row = -1;
  table.RegisterModuleRow(&row, &m, 3, 1, 0);
  ASSERT_EQ(row, 0);
  const ModuleRow* r = table.GetRow(row);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->chunkId, ParaSet_c::MakeTypeId("GO02"));
  EXPECT_EQ(r->indexKey, 3);
  ASSERT_NE(m.GetParaSet(), nullptr);
  EXPECT_EQ(r->sharedSet, m.GetParaSet());
  EXPECT_TRUE(m.OwnsParaSet());
  EXPECT_EQ(m.GetShell(), &shell);
  EXPECT_FLOAT_EQ(m.GetSampleRate(), 48000.0f);
  EXPECT_EQ(table.GetStorageKind(m.GetParaSet()), 0);
}

TEST_F(ModuleTableTest, WideRowWaitsForItsLastColumnAndSkipsEmptyOnes) {
  std::vector<std::unique_ptr<FakeModule>> voices;
  for (int i = 0; i < 32; ++i) voices.push_back(std::make_unique<FakeModule>("ME03"));
  int32_t row = -1;
  table.RegisterModuleRow(&row, voices[0].get(), 4, 32, 0);
  ASSERT_EQ(row, 0);
  for (int j = 1; j < 31; j += 2) ASSERT_TRUE(table.SetModuleRowEntry(row, j, voices[static_cast<size_t>(j)].get()));
  EXPECT_EQ(voices[0]->GetParaSet(), nullptr) << "not bound before column 31";
  ASSERT_TRUE(table.SetModuleRowEntry(row, 31, voices[31].get()));
  ParaSet_c* set = voices[0]->GetParaSet();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(voices[31]->GetParaSet(), set);
  EXPECT_EQ(voices[1]->GetParaSet(), set);
  EXPECT_EQ(voices[2]->GetParaSet(), nullptr) << "column 2 was never entered";
  // Entered after the row was bound: bound on entry, sharing the same set.
  ASSERT_TRUE(table.SetModuleRowEntry(row, 2, voices[2].get()));
  EXPECT_EQ(voices[2]->GetParaSet(), set);
  EXPECT_EQ(voices[2]->GetShell(), &shell);
}

TEST_F(ModuleTableTest, SetCountFollowsStorageKind) {
  shell.programSlots = 3;
  struct Case {
    int32_t kind;
    int32_t sets;  // -1: no parameter set
  };
  for (const Case& c : {Case{0, 3}, Case{1, 0}, Case{2, 1}, Case{7, -1}}) {
    FakeModule m;
    int32_t row = -1;
    table.RegisterModuleRow(&row, &m, 0, 1, c.kind);
    ASSERT_GE(row, 0);
    if (c.sets < 0) {
      EXPECT_EQ(m.GetParaSet(), nullptr) << c.kind;
    } else {
      ASSERT_NE(m.GetParaSet(), nullptr) << c.kind;
      EXPECT_EQ(m.GetParaSet()->GetSets(), c.sets) << c.kind;
    }
    table.Clear();
  }
}

TEST_F(ModuleTableTest, OneProgramSlotGivesOneSet) {
  shell.programSlots = 1;
  for (int32_t kind : {0, 2}) {
    FakeModule m;
    int32_t row = -1;
    table.RegisterModuleRow(&row, &m, 0, 1, kind);
    ASSERT_NE(m.GetParaSet(), nullptr) << kind;
    EXPECT_EQ(m.GetParaSet()->GetSets(), 1) << kind;
    table.Clear();
  }
}

// The index key is the set number the row's block carries in the state chunk;
// the rate reaches a module only once it is known.
TEST_F(ModuleTableTest, BindingSetsTheIndexKeyAndOnlyAKnownRate) {
  shell.programSlots = 4;
  FakeModule a, b;
  int32_t r0 = -1, r1 = -1;
  table.RegisterModuleRow(&r0, &a, 5, 1, 0);
  ASSERT_NE(a.GetParaSet(), nullptr);
  EXPECT_EQ(a.GetParaSet()->GetCurrentSet(), 5);
  EXPECT_FLOAT_EQ(a.GetSampleRate(), FakeModule().GetSampleRate()) << "no valid rate yet";
  shell.sampleRate = 96000.0f;
  table.RegisterModuleArray(&r1, &b, static_cast<int32_t>(sizeof(FakeModule)), 2, 1, 2);
  ASSERT_NE(b.GetParaSet(), nullptr);
  EXPECT_EQ(b.GetParaSet()->GetCurrentSet(), 2);
  EXPECT_FLOAT_EQ(b.GetSampleRate(), 96000.0f);
}

TEST_F(ModuleTableTest, RegistrationLimitsLeaveTheOutValue) {
  FakeModule m;
  int32_t row = 77;
  table.RegisterModuleRow(&row, nullptr, 0, 1, 0);
  table.RegisterModuleRow(&row, &m, 0, 0, 0);
  table.RegisterModuleArray(&row, &m, 0, 0, 1, 2);
  EXPECT_EQ(row, 77);
  EXPECT_EQ(table.GetRowCount(), 0);
  for (int32_t i = 0; i < ModuleTable_c::kMaxRows; ++i) table.RegisterModuleRow(&row, &m, i, 1, 7);
  EXPECT_EQ(row, 1023);
  table.RegisterModuleRow(&row, &m, 0, 1, 7);
  EXPECT_EQ(row, 1023) << "the 1025th registration does nothing";
  EXPECT_EQ(table.GetRowCount(), ModuleTable_c::kMaxRows);
  table.Clear();
  EXPECT_EQ(table.GetRowCount(), 0);
  EXPECT_EQ(table.GetRow(0), nullptr);
}

// A look-up repeated (a host automating one parameter) finds the row it
// found before; when an earlier row takes the same module as its first
// column, the earlier row is the one found, as a search from the top finds
// it, and a row found for one module is never the answer for another.
TEST_F(ModuleTableTest, RepeatedLookUpsFollowTheLowestRowOfAModule) {
  FakeModule a, b, c;
  int32_t first = -1, second = -1, third = -1;
  table.RegisterModuleRow(&first, &a, 0, 1, 0);
  table.RegisterModuleRow(&second, &b, 0, 1, 0);
  table.RegisterModuleRow(&third, &c, 0, 1, 0);
  ASSERT_EQ(third, 2);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(table.FindRowOfFirst(&c), third);
    EXPECT_EQ(table.FindRowOfSet(c.GetParaSet()), third);
  }
  EXPECT_EQ(table.FindRowOfFirst(&b), second) << "after the third row was found";
  EXPECT_EQ(table.FindRowOfSet(b.GetParaSet()), second);
  EXPECT_EQ(table.FindRowOfFirst(&a), first);
  EXPECT_EQ(table.FindRowOfFirst(&c), third);
  // The first row takes c as its first column: c's lowest row is now it.
  ASSERT_TRUE(table.SetModuleRowEntry(first, 0, &c));
  EXPECT_EQ(table.FindRowOfFirst(&c), first);
  EXPECT_EQ(table.FindRowOfFirst(&a), -1);
  EXPECT_EQ(table.FindRowOfFirst(&b), second);
}

// Every parameter write looks its row up by its set and by its first
// module: the look-up follows a row's binding, a new first column and a
// cleared table.
TEST_F(ModuleTableTest, RowsAreFoundByTheirSetAndFirstModuleThroughChanges) {
  FakeModule single("GO02");
  FakeModule wide[2];
  FakeModule replacement;
  int32_t one = -1, two = -1;
  table.RegisterModuleRow(&one, &single, 0, 1, 0);
  table.RegisterModuleRow(&two, &wide[0], 0, 2, 1);
  ASSERT_EQ(one, 0);
  ASSERT_EQ(two, 1);
  EXPECT_EQ(table.FindRowOfSet(single.GetParaSet()), one);
  EXPECT_EQ(table.FindRowOfFirst(&single), one);
  EXPECT_EQ(table.FindRowOfFirst(&wide[0]), two) << "entered, not yet bound";
  EXPECT_EQ(wide[0].GetParaSet(), nullptr);
  EXPECT_EQ(table.FindRowOfSet(nullptr), -1);
  // Bound with its last column: its set is found, with the row's kind.
  ASSERT_TRUE(table.SetModuleRowEntry(two, 1, &wide[1]));
  ASSERT_NE(wide[0].GetParaSet(), nullptr);
  EXPECT_EQ(table.FindRowOfSet(wide[0].GetParaSet()), two);
  EXPECT_EQ(table.GetStorageKind(wide[0].GetParaSet()), 1);
  EXPECT_EQ(table.FindRowOfFirst(&wide[1]), -1) << "a later column is no first";
  // Another first column.
  ASSERT_TRUE(table.SetModuleRowEntry(two, 0, &replacement));
  EXPECT_EQ(table.FindRowOfFirst(&wide[0]), -1);
  EXPECT_EQ(table.FindRowOfFirst(&replacement), two);
  // Cleared, then one row entered again.
  const ParaSet_c* singleSet = single.GetParaSet();
  table.Clear();
  EXPECT_EQ(table.FindRowOfSet(singleSet), -1);
  EXPECT_EQ(table.FindRowOfFirst(&single), -1);
  EXPECT_EQ(table.GetStorageKind(singleSet), -1);
  table.RegisterModuleRow(&one, &replacement, 0, 1, 0);
  EXPECT_EQ(table.FindRowOfFirst(&replacement), 0);
  EXPECT_EQ(table.FindRowOfFirst(&single), -1);
}

TEST_F(ModuleTableTest, ArrayRowIsBoundWhole) {
  FakeModule mods[4];
  int32_t row = -1;
  table.RegisterModuleArray(&row, &mods[0], static_cast<int32_t>(sizeof(FakeModule)), 1, 4, 2);
  ASSERT_EQ(row, 0);
  for (FakeModule& m : mods) EXPECT_EQ(m.GetParaSet(), mods[0].GetParaSet());
  EXPECT_EQ(table.GetModule(row, 3), &mods[3]);
}

// Asked at every module's note start: a row whose columns lie at equal
// distances answers by distance, but only for its own columns, and a row
// whose entries change or are not all in yet answers by its entries.
TEST_F(ModuleTableTest, RowHoldsExactlyItsOwnModules) {
  FakeModule spaced[6];
  FakeModule outsider;
  const auto stride = static_cast<int32_t>(sizeof(FakeModule));
  int32_t whole = -1, partial = -1, changed = -1;
  table.RegisterModuleArray(&whole, &spaced[0], stride, 1, 4, 2);
  // Two of four columns in, at the array's distance: the rest are unknown.
  table.RegisterModuleRow(&partial, &spaced[0], 0, 4, 0);
  ASSERT_TRUE(table.SetModuleRowEntry(partial, 1, &spaced[1]));
  // Evenly spaced until column 1 is given another module.
  table.RegisterModuleRow(&changed, &spaced[0], 0, 3, 0);
  ASSERT_TRUE(table.SetModuleRowEntry(changed, 1, &spaced[1]));
  ASSERT_TRUE(table.SetModuleRowEntry(changed, 2, &spaced[2]));
  ASSERT_TRUE(table.SetModuleRowEntry(changed, 1, &outsider));
  ASSERT_GE(whole, 0);
  ASSERT_GE(partial, 0);
  ASSERT_GE(changed, 0);
  // Inside spaced[1], not a module of its own.
  const auto* inside = reinterpret_cast<const Part_c*>(reinterpret_cast<const char*>(&spaced[1]) + 8);
  struct Case {
    const char* what;
    int32_t row;
    const Part_c* part;
    bool holds;
  };
  const Case cases[] = {
      {"first column", whole, &spaced[0], true},
      {"last column", whole, &spaced[3], true},
      {"one past the last column", whole, &spaced[4], false},
      {"two past the last column", whole, &spaced[5], false},
      {"an address inside a column", whole, inside, false},
      {"a module elsewhere", whole, &outsider, false},
      {"an entered column", partial, &spaced[1], true},
      {"where a missing column would be", partial, &spaced[2], false},
      {"the new entry", changed, &outsider, true},
      {"the entry it replaced", changed, &spaced[1], false},
      {"an entry kept", changed, &spaced[2], true},
      {"no part", whole, nullptr, false},
      {"no row", -1, &spaced[0], false},
  };
  for (const Case& c : cases) EXPECT_EQ(table.RowHasModule(c.row, c.part), c.holds) << c.what;
}

TEST_F(ModuleTableTest, BadEntriesAreRefused) {
  FakeModule a, b;
  int32_t row = -1;
  table.RegisterModuleRow(&row, &a, 0, 2, 0);
  EXPECT_FALSE(table.SetModuleRowEntry(row, 2, &b));
  EXPECT_FALSE(table.SetModuleRowEntry(row, -1, &b));
  EXPECT_FALSE(table.SetModuleRowEntry(row, 1, nullptr));
  EXPECT_FALSE(table.SetModuleRowEntry(row + 1, 0, &b));
  EXPECT_FALSE(table.SetModuleRowEntry(-1, 0, &b));
  EXPECT_TRUE(table.SetModuleRowEntry(row, 1, &b));
}

TEST_F(ModuleTableTest, ConnectionsListEachBusOnce) {
  FakeModule a, b, c;
  int32_t r0 = -1, r1 = -1;
  table.RegisterModuleRow(&r0, &a, 0, 2, 0);
  table.SetModuleRowEntry(r0, 1, &b);
  table.RegisterModuleRow(&r1, &c, 1, 1, 0);
  InBuffer2_c bus, side;
  bus.Create("FilBuf0", 256, 2, SilenceTemplate.data(), true, false);
  side.Create("EffBuf0", 256, 2, SilenceTemplate.data(), false, true);

  table.ConnectRowColumns(-1, -1, &side, false);
  EXPECT_EQ(table.GetSharedBusCount(), 1) << "row -1 only lists";
  table.ConnectRowInput(r0, &bus, false);
  table.ConnectRowInput(r1, &bus, true);
  table.ConnectRowColumns(r0, 1, &side, true);
  EXPECT_EQ(table.GetSharedBusCount(), 2);
  EXPECT_EQ(a.GetBus(true), &bus);
  EXPECT_EQ(b.GetBus(true), &bus);
  EXPECT_EQ(c.GetBus(false), &bus);
  EXPECT_EQ(a.GetBus(false), nullptr);
  EXPECT_EQ(b.GetBus(false), &side);

  // Rows and columns that do not exist change nothing, not even the list.
  InBuffer2_c other;
  other.Create("x", 256, 1, SilenceTemplate.data(), true, false);
  table.ConnectRowInput(5, &other, false);
  table.ConnectRowColumns(r0, 2, &other, false);
  table.ConnectRowColumns(-2, -1, &other, false);
  EXPECT_EQ(table.GetSharedBusCount(), 2);
}

TEST_F(ModuleTableTest, SharedBusListStopsAt128) {
  std::vector<std::unique_ptr<InBuffer2_c>> buses;
  for (int i = 0; i < 130; ++i) {
    buses.push_back(std::make_unique<InBuffer2_c>());
    table.ConnectRowColumns(-1, -1, buses.back().get(), false);
  }
  EXPECT_EQ(table.GetSharedBusCount(), ModuleTable_c::kMaxSharedBuses);
  EXPECT_EQ(table.GetSharedBus(128), nullptr);
}

TEST_F(ModuleTableTest, PieceAndVoiceRestartsFollowTheBusFlags) {
  FakeModule m;
  int32_t row = -1;
  table.RegisterModuleRow(&row, &m, 0, 1, 0);
  InBuffer2_c voice, piece;
  voice.Create("v", 256, 2, SilenceTemplate.data(), true, false);
  piece.Create("p", 256, 2, SilenceTemplate.data(), false, true);
  table.ConnectRowInput(row, &voice, false);
  table.ConnectRowInput(row, &piece, true);
  table.BeginPieceBuses(100);
  EXPECT_EQ(piece.GetBlockFrames(), 100);
  EXPECT_EQ(voice.GetBlockFrames(), 0);
  table.BeginVoiceBuses(64);
  EXPECT_EQ(voice.GetBlockFrames(), 64);
  EXPECT_EQ(piece.GetBlockFrames(), 100);
}

// What a piece leaves in a voice bus before the next voice's restart.
// The last two begin a write the voice never ends (the bus keeps an open
// write state and no new content).
enum class PieceWrite {
  kNothing,
  kMono,
  kStereo,
  kSurround,
  kMonoIntoStereo,
  kReadOnly,
  kMonoLeftOpen,
  kStereoLeftOpen
};

void WriteFrames(InBuffer2_c& bus, PieceWrite what, int32_t frames, float value) {
  float* p[6] = {};
  switch (what) {
    case PieceWrite::kMono:
      if (bus.BeginMonoWrite(&p[0], false)) std::fill(p[0], p[0] + frames, value);
      bus.EndMonoWrite();
      break;
    case PieceWrite::kStereo:
      if (bus.BeginStereoWrite(&p[0], &p[1])) {
        std::fill(p[0], p[0] + frames, value);
        std::fill(p[1], p[1] + frames, -value);
      }
      bus.EndStereoWrite();
      break;
    case PieceWrite::kSurround:
      if (bus.BeginSurroundWrite(p))
        for (float* c : p) std::fill(c, c + frames, value);
      bus.EndSurroundWrite();
      break;
    case PieceWrite::kMonoIntoStereo:
      WriteFrames(bus, PieceWrite::kStereo, frames, value);
      WriteFrames(bus, PieceWrite::kMono, frames, 2.0f * value);
      break;
    case PieceWrite::kReadOnly:
      bus.GetMonoRead(&p[0], true);
      break;
    case PieceWrite::kMonoLeftOpen:
      if (bus.BeginMonoWrite(&p[0], false)) std::fill(p[0], p[0] + frames, value);
      break;
    case PieceWrite::kStereoLeftOpen:
      if (bus.BeginStereoWrite(&p[0], &p[1])) {
        std::fill(p[0], p[0] + frames, value);
        std::fill(p[1], p[1] + frames, -value);
      }
      break;
    case PieceWrite::kNothing:
      break;
  }
}

// Everything a module or the next restart can see of a bus.
void ExpectSameBus(const InBuffer2_c& a, const InBuffer2_c& b, const std::string& where) {
  ASSERT_EQ(a.GetBlockFrames(), b.GetBlockFrames()) << where;
  ASSERT_EQ(a.GetUsedFrames(), b.GetUsedFrames()) << where;
  ASSERT_EQ(a.GetWriteState(), b.GetWriteState()) << where;
  ASSERT_EQ(a.GetWriteOffset(), b.GetWriteOffset()) << where;
  ASSERT_EQ(a.HasMonoContent(), b.HasMonoContent()) << where;
  ASSERT_EQ(a.HasStereoContent(), b.HasStereoContent()) << where;
  ASSERT_EQ(a.HasSurroundContent(), b.HasSurroundContent()) << where;
  for (int32_t s = 0; s < a.GetSlotCount(); ++s)
    for (int32_t i = 0; i < a.GetCapacity(); ++i)
      ASSERT_EQ(a.GetSlot(s)[i], b.GetSlot(s)[i]) << where << " slot " << s << " frame " << i;
}

// The table skips a bus whose restart would change nothing: through any
// piece length, any length change between pieces and any write or none, a
// listed bus must end each restart exactly as one restarted every time.
TEST_F(ModuleTableTest, SkippedRestartsLeaveTheBusAsAFullRestart) {
  FakeModule m;
  for (const bool perVoice : {true, false}) {
    ModuleTable_c list{&shell};
    int32_t r = -1;
    list.RegisterModuleRow(&r, &m, 0, 1, 0);
    InBuffer2_c listed, twin;
    listed.Create("listed", 256, 6, SilenceTemplate.data(), perVoice, !perVoice);
    twin.Create("twin", 256, 6, SilenceTemplate.data(), perVoice, !perVoice);
    list.ConnectRowInput(r, &listed, false);
    const PieceWrite writes[] = {PieceWrite::kNothing, PieceWrite::kMono,           PieceWrite::kNothing,
                                 PieceWrite::kStereo,  PieceWrite::kReadOnly,       PieceWrite::kSurround,
                                 PieceWrite::kNothing, PieceWrite::kMonoIntoStereo, PieceWrite::kNothing};
    float value = 1.0f;
    for (const int32_t first : {1, 7, 16, 64}) {
      for (const int32_t second : {first, 1, 7, 16, 64}) {
        for (const PieceWrite w : writes) {
          for (const int32_t frames : {first, second}) {
            perVoice ? list.BeginVoiceBuses(frames) : list.BeginPieceBuses(frames);
            twin.BeginBlock(frames);
            const std::string where = std::string(perVoice ? "voice" : "piece") + " pieces " + std::to_string(first) +
                                      "/" + std::to_string(second) + " write " + std::to_string(static_cast<int>(w)) +
                                      " at " + std::to_string(frames);
            ExpectSameBus(listed, twin, where);
            WriteFrames(listed, w, frames, value);
            WriteFrames(twin, w, frames, value);
            value += 1.0f;
          }
        }
      }
    }
  }
}

// A frame just past the piece, as a writer running over would leave it: a
// restart must keep its hands off (a twin begun afresh does).
void MarkPastPiece(InBuffer2_c& bus, int32_t frames, float value) {
  for (int32_t s = 0; s < bus.GetSlotCount(); ++s)
    if (float* p = bus.GetSlot(s)) p[bus.GetWriteOffset() + frames] = value;
}

// Within a piece the table restarts only the voice buses a voice wrote; the
// piece's first voice restarts every one, so a bus begun elsewhere at another
// length between two pieces of one length is put back there. After each
// voice's restart every bus must read exactly as a twin begun afresh, through
// pieces of 1, 7, 16 and 64 frames and each bus written in turns by some
// voices in its layouts and left alone by others.
TEST_F(ModuleTableTest, VoicesOfAPieceRestartOnlyWhatTheyWrote) {
  struct Case {
    int32_t channels;
    const float* tmpl;
    std::vector<PieceWrite> writes;  // one per voice, in turn
  };
  const Case cases[] = {
      {1, UnityTable.data(), {PieceWrite::kMono, PieceWrite::kNothing, PieceWrite::kReadOnly}},
      {2, SilenceTemplate.data(), {PieceWrite::kStereo, PieceWrite::kMono, PieceWrite::kNothing}},
      {2, SilenceTemplate.data(), {PieceWrite::kNothing, PieceWrite::kMonoIntoStereo, PieceWrite::kStereo}},
      {6,
       SilenceTemplate.data(),
       {PieceWrite::kSurround, PieceWrite::kNothing, PieceWrite::kMono, PieceWrite::kStereo}},
      {1, SilenceTemplate.data(), {PieceWrite::kNothing, PieceWrite::kNothing, PieceWrite::kMono}},
      {2, SilenceTemplate.data(), {PieceWrite::kMonoLeftOpen, PieceWrite::kNothing, PieceWrite::kStereoLeftOpen}},
      {1, UnityTable.data(), {PieceWrite::kNothing, PieceWrite::kMonoLeftOpen, PieceWrite::kMono}},
  };
  // Lists shorter than, as long as and longer than the in-line restart's run
  // of eight, the last bus of a list written by some voices.
  constexpr int32_t kMaxBuses = 17;
  for (const int32_t buses : {4, 7, 8, 9, 13, kMaxBuses}) {
    ModuleTable_c list;
    FakeModule m;
    int32_t r = -1;
    list.RegisterModuleRow(&r, &m, 0, 1, 0);
    InBuffer2_c listed[kMaxBuses], twin[kMaxBuses];
    for (int32_t b = 0; b < buses; ++b) {
      const Case& c = cases[static_cast<size_t>(b) % std::size(cases)];
      listed[b].Create("listed", 256, c.channels, c.tmpl, true, false);
      twin[b].Create("twin", 256, c.channels, c.tmpl, true, false);
      list.ConnectRowInput(r, &listed[b], false);
    }
    constexpr int32_t kVoices = 5;
    float value = 1.0f;
    int32_t turn = 0;
    const int32_t pieces[] = {1, 7, 16, 16, 64, 64, 7, 7, 1, 1, 64};
    for (size_t p = 0; p < std::size(pieces); ++p) {
      const int32_t frames = pieces[p];
      if (p % 2 == 1) {
        for (int32_t b = 0; b < buses; ++b) {
          listed[b].BeginBlock(frames + 5);
          twin[b].BeginBlock(frames + 5);
        }
      }
      list.BeginPieceBuses(frames);
      for (int32_t v = 0; v < kVoices; ++v, ++turn) {
        list.BeginVoiceBuses(frames);
        for (int32_t b = 0; b < buses; ++b) {
          twin[b].BeginBlock(frames);
          const std::string where = std::to_string(buses) + " buses, piece " + std::to_string(p) + " of " +
                                    std::to_string(frames) + " voice " + std::to_string(v) + " bus " +
                                    std::to_string(b);
          ExpectSameBus(listed[b], twin[b], where);
          const std::vector<PieceWrite>& writes = cases[static_cast<size_t>(b) % std::size(cases)].writes;
          const PieceWrite w = writes[static_cast<size_t>(turn) % writes.size()];
          WriteFrames(listed[b], w, frames, value);
          WriteFrames(twin[b], w, frames, value);
          MarkPastPiece(listed[b], frames, -value);
          MarkPastPiece(twin[b], frames, -value);
          value += 1.0f;
        }
      }
    }
  }
}

// The kinds of bus a restart meets: cleared per voice, per piece, following
// the block, and the host's outputs.
enum class Kind { kPerVoice, kPerPiece, kFollowsBlock, kExternal };
constexpr int32_t kRestartCapacity = 256;

// Two buses of one kind, for a restart against a fresh BeginBlock. The host's
// outputs of an external pair live in `host`. A created bus takes `tmpl`
// (an external one is always refilled with silence).
void MakeTwinBuses(Kind kind, int32_t channels, const float* tmpl, InBuffer2_c& bus, InBuffer2_c& twin,
                   std::vector<std::vector<float>>& host) {
  host.assign(12, std::vector<float>(kRestartCapacity + InBuffer2_c::kMaxPiece, 0.5f));
  if (kind == Kind::kExternal) {
    float* mine[6];
    float* theirs[6];
    for (size_t c = 0; c < 6; ++c) {
      mine[c] = host[c].data();
      theirs[c] = host[c + 6].data();
    }
    bus.AttachExternal("out", kRestartCapacity, channels, SilenceTemplate.data());
    twin.AttachExternal("out", kRestartCapacity, channels, SilenceTemplate.data());
    bus.SetChannelPointers(mine);
    twin.SetChannelPointers(theirs);
  } else {
    bus.Create("bus", kRestartCapacity, channels, tmpl, kind == Kind::kPerVoice, kind == Kind::kPerPiece);
    twin.Create("twin", kRestartCapacity, channels, tmpl, kind == Kind::kPerVoice, kind == Kind::kPerPiece);
  }
}

// What any bus is left with by Restart, the table's fast restart, must be
// what BeginBlock leaves: for every kind of bus (cleared per voice, per
// piece, following the block, the host's outputs), after writes in each
// layout, offset moves and resets, at pieces of 1, 7, 16 and 64 frames.
TEST(BusRestart, LeavesEveryKindOfBusAsBeginBlock) {
  const PieceWrite writes[] = {PieceWrite::kMono,     PieceWrite::kNothing,  PieceWrite::kStereo,
                               PieceWrite::kSurround, PieceWrite::kReadOnly, PieceWrite::kMonoIntoStereo};
  for (const Kind kind : {Kind::kPerVoice, Kind::kPerPiece, Kind::kFollowsBlock, Kind::kExternal}) {
    InBuffer2_c bus, twin;
    std::vector<std::vector<float>> host;
    MakeTwinBuses(kind, 6, SilenceTemplate.data(), bus, twin, host);
    float value = 1.0f;
    int32_t step = 0;
    for (const int32_t frames : {1, 7, 16, 64, 64, 16, 7, 1}) {
      for (const PieceWrite w : writes) {
        ++step;
        bus.Restart(frames);
        twin.BeginBlock(frames);
        const std::string where = "kind " + std::to_string(static_cast<int>(kind)) + " piece " +
                                  std::to_string(frames) + " step " + std::to_string(step);
        ExpectSameBus(bus, twin, where);
        // A first piece of the block, the offset moved on (or back), a second.
        for (InBuffer2_c* b : {&bus, &twin}) {
          WriteFrames(*b, w, frames, value);
          MarkPastPiece(*b, frames, -value);
          if (step % 3 == 0) {
            b->ResetOffset();
          } else {
            b->AdvanceOffset(frames);
          }
          WriteFrames(*b, writes[static_cast<size_t>(step) % std::size(writes)], frames, 2.0f * value);
        }
        value += 1.0f;
      }
    }
  }
}

// The write a bus of that many channels takes in place of w (modules write
// only layouts their bus takes).
PieceWrite Fitting(PieceWrite w, int32_t channels) {
  if (channels == 1 && (w == PieceWrite::kMonoLeftOpen || w == PieceWrite::kStereoLeftOpen))
    return PieceWrite::kMonoLeftOpen;
  if (channels == 1 && w != PieceWrite::kNothing && w != PieceWrite::kReadOnly) return PieceWrite::kMono;
  if (channels == 2 && w == PieceWrite::kSurround) return PieceWrite::kStereo;
  return w;
}

// The restart the table gives a bus a voice wrote, within a piece of 8
// frames or more, must leave what BeginBlock leaves: for every kind of bus,
// after a write in each layout, at lengths on and off the 8-frame runs of
// its refill, the last frame of the template among them.
TEST(BusRestart, WrittenBusLeftAsBeginBlock) {
  const PieceWrite writes[] = {PieceWrite::kMono, PieceWrite::kStereo, PieceWrite::kSurround,
                               PieceWrite::kMonoIntoStereo};
  for (const Kind kind : {Kind::kPerVoice, Kind::kPerPiece, Kind::kFollowsBlock, Kind::kExternal}) {
    for (const int32_t channels : {1, 2, 6}) {
      InBuffer2_c bus, twin;
      std::vector<std::vector<float>> host;
      MakeTwinBuses(kind, channels, channels == 1 ? UnityTable.data() : SilenceTemplate.data(), bus, twin, host);
      float value = 1.0f;
      for (const int32_t frames : {8, 9, 12, 15, 16, 17, 64, 100, 255, 256, 16}) {
        for (const PieceWrite w : writes) {
          if (Fitting(w, channels) != w) continue;
          const std::string where = "kind " + std::to_string(static_cast<int>(kind)) + " channels " +
                                    std::to_string(channels) + " piece " + std::to_string(frames) + " write " +
                                    std::to_string(static_cast<int>(w));
          for (InBuffer2_c* b : {&bus, &twin}) {
            b->BeginBlock(frames);
            WriteFrames(*b, w, frames, value);
            MarkPastPiece(*b, frames, -value);
          }
          bus.RestartWritten(frames);
          twin.BeginBlock(frames);
          ExpectSameBus(bus, twin, where);
          value += 1.0f;
        }
      }
    }
  }
}

// The voices' restart tests the listed buses four at a time, the list padded
// with its last bus, and takes its in-line refill only where every bus began
// the piece's length. For lists of 1 to 9 buses, one of them too small for
// the longer pieces (it refuses them, as BeginBlock does), each bus written
// by some voices in its layouts and not by others, every bus must read after
// each voice's restart as a twin begun afresh.
TEST_F(ModuleTableTest, VoiceRestartsOverListsOfAnyLength) {
  FakeModule m;
  const PieceWrite turns[] = {PieceWrite::kMono,          PieceWrite::kNothing, PieceWrite::kMono,
                              PieceWrite::kStereo,        PieceWrite::kMono,    PieceWrite::kReadOnly,
                              PieceWrite::kSurround,      PieceWrite::kMono,    PieceWrite::kMonoIntoStereo,
                              PieceWrite::kMonoLeftOpen,  PieceWrite::kNothing, PieceWrite::kMono,
                              PieceWrite::kStereoLeftOpen};
  for (int32_t count = 1; count <= 9; ++count) {
    ModuleTable_c list{&shell};
    int32_t r = -1;
    list.RegisterModuleRow(&r, &m, 0, 1, 0);
    std::vector<std::unique_ptr<InBuffer2_c>> listed, twin;
    for (int32_t b = 0; b < count; ++b) {
      // The fourth bus holds only 12 frames.
      const int32_t capacity = b == 3 ? 12 : 256;
      const int32_t channels = b % 3 == 0 ? 1 : (b % 3 == 1 ? 2 : 6);
      listed.push_back(std::make_unique<InBuffer2_c>());
      twin.push_back(std::make_unique<InBuffer2_c>());
      listed.back()->Create("listed", capacity, channels, SilenceTemplate.data(), true, false);
      twin.back()->Create("twin", capacity, channels, SilenceTemplate.data(), true, false);
      list.ConnectRowInput(r, listed.back().get(), false);
    }
    float value = 1.0f;
    int32_t turn = 0;
    for (const int32_t frames : {16, 1, 7, 8, 12, 16, 64, 13, 64, 9}) {
      list.BeginPieceBuses(frames);
      for (int32_t v = 0; v < 5; ++v) {
        list.BeginVoiceBuses(frames);
        for (int32_t b = 0; b < count; ++b) {
          twin[b]->BeginBlock(frames);
          const std::string where = std::to_string(count) + " buses, piece " + std::to_string(frames) + " voice " +
                                    std::to_string(v) + " bus " + std::to_string(b);
          ExpectSameBus(*listed[b], *twin[b], where);
          const PieceWrite w =
              Fitting(turns[static_cast<size_t>(turn + b) % std::size(turns)], listed[b]->GetChannelCount());
          const int32_t n = std::min(frames, listed[b]->GetCapacity());
          WriteFrames(*listed[b], w, n, value);
          WriteFrames(*twin[b], w, n, value);
          MarkPastPiece(*listed[b], n, -value);
          MarkPastPiece(*twin[b], n, -value);
          value += 1.0f;
        }
        ++turn;
      }
    }
  }
}

// The voices' restart reads eight voice buses from the first of one array
// when the list is just those eight, in whatever order they were listed;
// any other eight (a gap among them, a place outside) keep their pointers.
// Voices write listed buses and one of the array left off the list: after
// each voice's restart every listed bus reads as a twin begun afresh, and
// the unlisted one keeps what was written into it, through pieces of 1, 7,
// 16 and 64 frames.
TEST_F(ModuleTableTest, VoiceRestartsTakeTheArrayOnlyWhereTheListIsIt) {
  struct Layout {
    const char* name;
    std::vector<int32_t> places;  // listed places of an array of kArray buses
  };
  constexpr int32_t kArray = 10;
  const Layout layouts[] = {
      {"one array out of order", {3, 0, 7, 1, 6, 2, 5, 4}},
      {"one array from its second", {8, 1, 2, 3, 4, 5, 6, 7}},
      {"a gap at the end", {0, 1, 2, 3, 4, 5, 6, 8}},
      {"a gap at the start", {9, 2, 3, 4, 5, 6, 7, 8}},
      {"nine", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  FakeModule m;
  for (const Layout& layout : layouts) {
    ModuleTable_c list;
    int32_t r = -1;
    list.RegisterModuleRow(&r, &m, 0, 1, 0);
    InBuffer2_c buses[kArray], twin[kArray];
    std::vector<bool> listed(kArray, false);
    for (int32_t b = 0; b < kArray; ++b) {
      const int32_t channels = b % 3 == 2 ? 2 : 1;
      buses[b].Create("bus", 256, channels, SilenceTemplate.data(), true, false);
      twin[b].Create("twin", 256, channels, SilenceTemplate.data(), true, false);
    }
    for (const int32_t place : layout.places) {
      list.ConnectRowInput(r, &buses[place], false);
      listed[static_cast<size_t>(place)] = true;
    }
    const auto unlisted = static_cast<int32_t>(std::find(listed.begin(), listed.end(), false) - listed.begin());
    float value = 1.0f;
    int32_t turn = 0;
    for (const int32_t frames : {16, 64, 7, 16, 1, 64, 64, 9}) {
      list.BeginPieceBuses(frames);
      // The unlisted bus begins with the piece, as its own owner would.
      buses[unlisted].BeginBlock(frames);
      for (int32_t v = 0; v < 5; ++v, ++turn) {
        list.BeginVoiceBuses(frames);
        for (int32_t b = 0; b < kArray; ++b) {
          const std::string where = std::string(layout.name) + ", piece of " + std::to_string(frames) + ", voice " +
                                    std::to_string(v) + ", bus " + std::to_string(b);
          if (b == unlisted) {
            if (v > 0) {
              EXPECT_TRUE(buses[b].HasMonoContent()) << where << ": left alone";
              EXPECT_EQ(buses[b].GetSlot(0)[0], value - 1.0f) << where << ": left alone";
            }
          } else if (listed[static_cast<size_t>(b)]) {
            twin[b].BeginBlock(frames);
            ExpectSameBus(buses[b], twin[b], where);
          }
          // Each voice writes the unlisted bus and some of the listed.
          if (b == unlisted || (b + turn) % 3 != 0) {
            const PieceWrite w = b != unlisted && b % 3 == 2 && turn % 2 == 0 ? PieceWrite::kStereo : PieceWrite::kMono;
            WriteFrames(buses[b], w, frames, value);
            if (b != unlisted) WriteFrames(twin[b], w, frames, value);
          }
        }
        value += 1.0f;
      }
    }
  }
}

TEST_F(ModuleTableTest, TempoReachesEveryModule) {
  FakeModule a, b, c;
  int32_t r0 = -1, r1 = -1;
  table.RegisterModuleRow(&r0, &a, 0, 3, 0);
  table.SetModuleRowEntry(r0, 2, &c);
  table.RegisterModuleRow(&r1, &b, 0, 1, 0);
  table.SetTempo(93.0f);
  EXPECT_FLOAT_EQ(a.lastTempo, 93.0f);
  EXPECT_FLOAT_EQ(b.lastTempo, 93.0f);
  EXPECT_FLOAT_EQ(c.lastTempo, 93.0f);
}

TEST(IntTable, BoundsChecked) {
  IntTable t;
  EXPECT_EQ(t.Get(0), 0);
  EXPECT_EQ(t.Slot(0), nullptr);
  t.Init(256);
  EXPECT_EQ(t.Get(0), -1);
  EXPECT_EQ(t.Get(255), -1);
  for (int32_t i : {256, -1}) {
    EXPECT_EQ(t.Get(i), 0) << i;
    EXPECT_EQ(t.Slot(i), nullptr) << i;
  }
  *t.Slot(40) = 7;
  EXPECT_EQ(t.Get(40), 7);
  t.Init(-3);
  EXPECT_EQ(t.Get(0), 0);
  EXPECT_EQ(t.Slot(0), nullptr);
  t.Free();
  EXPECT_EQ(t.Get(40), 0);
}

}  // namespace
