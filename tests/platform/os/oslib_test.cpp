/*
 * Exercises the static helpers of OsLib_c together with the settings store, clock, message sink,
 * NormString_c and Lock_c. The registry tests run on SettingsFixture, so each one reads and writes
 * the hex and string values in a fresh temporary settings file. The random tests reseed before
 * they draw, because the generator state persists between calls on a thread. The clock and
 * message-box tests swap in a fake source or sink and hand the previous one back at the end, so
 * later tests see the real one again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <new>
#include <vector>

#include "platform/os/Clock.h"
#include "platform/os/Lock.h"
#include "platform/os/MessageSink.h"
#include "platform/os/NormString.h"
#include "platform/os/OsLib.h"
#include "platform/os/SettingsStore.h"
#include "settings_fixture.h"

namespace {

class RegistryTest : public SettingsFixture {};

// Starts length at -1 so a failed read shows it was set to 0. The block is released with
// std::free, so the reader must allocate it in a way free accepts.
std::vector<uint8_t> ReadHex(const char* name, bool* ok = nullptr) {
  uint8_t* data = nullptr;
  int32_t length = -1;
  const bool found = OsLib_c::ReadRegistryHex(name, &data, &length);
  if (ok) *ok = found;
  std::vector<uint8_t> bytes;
  if (found) {
    EXPECT_NE(data, nullptr);
    bytes.assign(data, data + length);
    // The block carries two spare bytes after the data.
    EXPECT_EQ(data[length], 0);
    EXPECT_EQ(data[length + 1], 0);
  } else {
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
  }
  std::free(data);
  return bytes;
}

TEST_F(RegistryTest, HexBlocksAreStoredAsUpperCaseTextAndReadBack) {
  const uint8_t bytes[] = {0x00, 0xAB, 0x10};
  ASSERT_TRUE(OsLib_c::WriteRegistryHex("Block", bytes, 3));
  std::string text;
  ASSERT_TRUE(platform::SettingsStore::ReadUser("Block", text));
  EXPECT_EQ(text, "00AB10");
  EXPECT_EQ(ReadHex("Block"), std::vector<uint8_t>(bytes, bytes + 3));

  // Every byte value from 0 to 255 goes through the hex round trip once.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(OsLib_c::WriteRegistryHex("All", all.data(), 256));
  EXPECT_EQ(ReadHex("All"), all);
}

TEST_F(RegistryTest, HexTextIsDecodedAsStoredFilesExpect) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  // Worked case: "FF7f" gives 0xFF, then '7' and a lower-case 'f' counted as 0 give 0x70. "ABC"
  // keeps 0xAB and drops the unpaired C.
  const Case cases[] = {
      {"0g1", {0x00}},  // g counts 0, the odd last digit is dropped
      {"ab", {0x00}},   // lower case counts 0
      {"ABC", {0xAB}}, {"", {}}, {"FF7f", {0xFF, 0x70}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(OsLib_c::WriteRegistryString("Hex", c.text));
    bool ok = false;
    EXPECT_EQ(ReadHex("Hex", &ok), c.bytes) << c.text;
    EXPECT_TRUE(ok) << c.text;
  }
}

TEST_F(RegistryTest, HexBlocksBeyondWhatCanBeReadBackAreRefused) {
  // Each byte takes two hex characters, so half the text limit is the largest block whose text
  // still fits the reader.
  const int32_t longest = OsLib_c::kHexTextLimit / 2;
  std::vector<uint8_t> block(static_cast<size_t>(longest) + 1, 0x5A);
  ASSERT_TRUE(OsLib_c::WriteRegistryHex("Big", block.data(), longest));
  EXPECT_EQ(ReadHex("Big").size(), static_cast<size_t>(longest));
  // One more byte could never be read back: refused, the old value stays.
  EXPECT_FALSE(OsLib_c::WriteRegistryHex("Big", block.data(), longest + 1));
  EXPECT_EQ(ReadHex("Big").size(), static_cast<size_t>(longest));
  // A value text longer than the reader's buffer is not read cut short.
  ASSERT_TRUE(OsLib_c::WriteRegistryString("Big", std::string(OsLib_c::kHexTextLimit + 1, 'A').c_str()));
  bool ok = true;
  ReadHex("Big", &ok);
  EXPECT_FALSE(ok);
}

// A zero-length write with a null pointer is allowed and reads back as an empty block that still
// counts as found.
TEST_F(RegistryTest, HexRefusesBadArguments) {
  uint8_t* data = nullptr;
  int32_t length = 0;
  EXPECT_FALSE(OsLib_c::ReadRegistryHex("Missing", &data, &length));
  EXPECT_FALSE(OsLib_c::ReadRegistryHex("Missing", nullptr, &length));
  EXPECT_FALSE(OsLib_c::ReadRegistryHex("Missing", &data, nullptr));
  EXPECT_FALSE(OsLib_c::WriteRegistryHex("X", nullptr, 3));
  EXPECT_FALSE(OsLib_c::WriteRegistryHex("X", data, -1));
  EXPECT_TRUE(OsLib_c::WriteRegistryHex("Empty", nullptr, 0));
  bool ok = false;
  EXPECT_TRUE(ReadHex("Empty", &ok).empty());
  EXPECT_TRUE(ok);
}

TEST_F(RegistryTest, MachineValueIsReadUntilTheUserWritesOne) {
  WriteMachineFile("DataPath=/opt/machine\n");
  char buffer[320];
  ASSERT_TRUE(OsLib_c::ReadRegistryString("DataPath", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "/opt/machine");
  // A user file without the value still falls back to the machine.
  ASSERT_TRUE(OsLib_c::WriteRegistryString("Other", "x"));
  ASSERT_TRUE(OsLib_c::ReadRegistryString("DataPath", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "/opt/machine");
  ASSERT_TRUE(OsLib_c::WriteRegistryString("DataPath", "/home/user"));
  ASSERT_TRUE(OsLib_c::ReadRegistryString("DataPath", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "/home/user");
  std::string machine;
  ASSERT_TRUE(platform::SettingsStore::ReadMachine("DataPath", machine));
  EXPECT_EQ(machine, "/opt/machine");
}

TEST_F(RegistryTest, ReadingStaysInsideTheBuffer) {
  ASSERT_TRUE(OsLib_c::WriteRegistryString("Six", "abcdef"));
  struct Case {
    int size;
    bool ok;
    const char* text;
  };
  // "abcdef" needs 7 bytes with its terminator. Size 6 or 1 fails and leaves an empty string, and
  // no byte at or past the given size is touched.
  const Case cases[] = {{7, true, "abcdef"}, {8, true, "abcdef"}, {6, false, ""}, {1, false, ""}};
  for (const auto& c : cases) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(OsLib_c::ReadRegistryString("Six", buffer, c.size), c.ok) << c.size;
    EXPECT_STREQ(buffer, c.text) << c.size;
    for (int i = c.size; i < 16; ++i) ASSERT_EQ(buffer[i], '#') << "byte " << i << " of size " << c.size;
  }
  char buffer[4] = "xyz";
  EXPECT_FALSE(OsLib_c::ReadRegistryString("Six", nullptr, 10));
  // A size of 0 leaves the buffer as it was, but a missing name empties it.
  EXPECT_FALSE(OsLib_c::ReadRegistryString("Six", buffer, 0));
  EXPECT_STREQ(buffer, "xyz");
  EXPECT_FALSE(OsLib_c::ReadRegistryString("Missing", buffer, 4));
  EXPECT_STREQ(buffer, "");
  ASSERT_TRUE(OsLib_c::WriteRegistryString("Empty", ""));
  EXPECT_TRUE(OsLib_c::ReadRegistryString("Empty", buffer, 1));
}

TEST_F(RegistryTest, JoinedNamesThatDoNotFitFail) {
  const std::string prefix(200, 'p');
  // The 319-character name works and the 320-character one fails, so the joined name must fit 319
  // characters plus the terminator.
  const std::string fits(119, 's');     // 319 characters joined
  const std::string tooLong(120, 's');  // 320 characters joined
  ASSERT_TRUE(OsLib_c::WriteRegistryString((prefix + fits).c_str(), "fits"));
  ASSERT_TRUE(OsLib_c::WriteRegistryString((prefix + tooLong).c_str(), "too long"));
  char buffer[64];
  ASSERT_TRUE(OsLib_c::ReadRegistryStringJoined(prefix.c_str(), fits.c_str(), buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "fits");
  // Neither the full name nor the cut one (which exists) may be read.
  EXPECT_FALSE(OsLib_c::ReadRegistryStringJoined(prefix.c_str(), tooLong.c_str(), buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
  ASSERT_TRUE(OsLib_c::WriteRegistryString("Velmot3ECS2", "00FF"));
  ASSERT_TRUE(OsLib_c::ReadRegistryStringJoined("Velmot3", "ECS2", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "00FF");
  EXPECT_FALSE(OsLib_c::ReadRegistryStringJoined(nullptr, "ECS2", buffer, sizeof buffer));
  EXPECT_FALSE(OsLib_c::ReadRegistryStringJoined("Velmot3", nullptr, buffer, sizeof buffer));
}

// Each draw sets state = state * 214013 + 2531011 and returns bits 16 to 30 of the new state. From
// seed 1 that gives 2745024, and 2745024 >> 16 = 41.
TEST(Random, FollowsTheClassicRuleFromSeedOne) {
  OsLib_c::SeedRandom(1);
  // The first values every C runtime of that family gives for seed 1.
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int value : expected) EXPECT_EQ(OsLib_c::Random(), value);
  uint32_t state = 12345;
  OsLib_c::SeedRandom(state);
  for (int i = 0; i < 1000; ++i) {
    state = state * 214013u + 2531011u;
    ASSERT_EQ(OsLib_c::Random(), static_cast<int>((state >> 16) & 0x7FFF));
  }
}

TEST(Random, UnitValuesStayInsideZeroToOne) {
  OsLib_c::SeedRandom(7);
  float lo = 2.0f, hi = -1.0f;
  // One full period of the low 15 bits' generator covers 0 and 32767.
  for (int i = 0; i < 200000; ++i) {
    const float u = OsLib_c::RandomUnit();
    lo = std::min(lo, u);
    hi = std::max(hi, u);
  }
  EXPECT_GE(lo, 0.0f);
  EXPECT_LE(hi, 1.0f);
  EXPECT_LT(lo, 0.001f);
  EXPECT_GT(hi, 0.999f);
}

// A row of unit draws is the row single draws would give, from any state,
// and the draw after it continues the same sequence.
TEST(Random, UnitRowsContinueTheSingleDrawSequence) {
  const struct {
    uint32_t seed;
    int32_t count;
  } cases[] = {{1, 1}, {1, 24}, {12345, 7}, {0xFFFFFFFFu, 40}, {99, 0}, {99, -3},
                 {7, 3}, {7, 4}, {0x80000000u, 5}, {31337, 8}, {2, 39}};
  for (const auto& c : cases) {
    float row[40];
    std::fill(std::begin(row), std::end(row), -1.0f);
    OsLib_c::SeedRandom(c.seed);
    OsLib_c::RandomUnits(row, c.count);
    const float next = OsLib_c::RandomUnit();
    OsLib_c::SeedRandom(c.seed);
    for (int32_t i = 0; i < c.count; ++i) {
      const float u = OsLib_c::RandomUnit();
      EXPECT_EQ(row[i], u) << "seed " << c.seed << " draw " << i;
      EXPECT_TRUE(u >= 0.0f && u <= 1.0f);
    }
    EXPECT_EQ(next, OsLib_c::RandomUnit()) << "seed " << c.seed;
    // For a negative count the check starts at 0, so the whole row must still hold -1.
    for (int32_t i = std::max(c.count, 0); i < 40; ++i) ASSERT_EQ(row[i], -1.0f) << "written past the row";
  }
}

TEST(Random, EachThreadHasItsOwnStateStartingAtOne) {
  // Reseeding and drawing here must not reach the new thread, whose first two draws are those of
  // seed 1.
  OsLib_c::SeedRandom(999);
  OsLib_c::Random();
  int first = -1, second = -1;
  std::thread([&] {
    first = OsLib_c::Random();
    second = OsLib_c::Random();
  }).join();
  EXPECT_EQ(first, 41);
  EXPECT_EQ(second, 18467);
}

uint32_t gFakeNow = 0;
uint32_t FakeClock() {
  return gFakeNow;
}

// The fake time starts 16 ms before the 32-bit wrap. The unsigned difference 0x10 - 0xFFFFFFF0
// wraps to 0x20, the 32 ms that passed.
TEST(Clock, InjectedSourceAndWrappingDifferences) {
  gFakeNow = 0xFFFFFFF0u;
  // SetClockSource returns the source it replaces. Null here means the real clock was in use, and
  // passing null later brings it back.
  EXPECT_EQ(platform::SetClockSource(FakeClock), nullptr);
  const uint32_t before = OsLib_c::GetTimeMs();
  EXPECT_EQ(before, 0xFFFFFFF0u);
  gFakeNow = 0x10u;
  const uint32_t after = OsLib_c::GetTimeMs();
  EXPECT_EQ(static_cast<uint32_t>(after - before), 0x20u);
  EXPECT_EQ(platform::SetClockSource(nullptr), &FakeClock);
  gFakeNow = 0;
  // The real clock again: it does not answer the fake value twice in a row
  // of sleeps.
  const uint32_t a = OsLib_c::GetTimeMs();
  OsLib_c::SleepMs(5);
  const uint32_t b = OsLib_c::GetTimeMs();
  EXPECT_GE(static_cast<uint32_t>(b - a), 1u);
}

class ScriptedSink : public platform::MessageSink {
 public:
  int ErrorBox(const char* caption, const char* text) override {
    lastCaption = caption;
    lastText = text;
    // The fixed result 7 shows that ErrorBox passes back whatever the sink returns.
    return 7;
  }
  bool AskYesNo(const char* text, const char* caption) override {
    lastCaption = caption;
    lastText = text;
    return answer;
  }
  bool answer = false;
  std::string lastCaption, lastText;
};

TEST(MessageBoxes, GoThroughTheInstalledSink) {
  ScriptedSink sink;
  platform::MessageSink* previous = platform::SetMessageSink(&sink);
  // A default sink is installed from the start, so the previous sink is never null.
  ASSERT_NE(previous, nullptr);
  sink.answer = false;
  EXPECT_FALSE(OsLib_c::AskYesNo("Overwrite the file?", "Save"));
  EXPECT_EQ(sink.lastText, "Overwrite the file?");
  EXPECT_EQ(sink.lastCaption, "Save");
  sink.answer = true;
  EXPECT_TRUE(OsLib_c::AskYesNo("Again?", "Save"));
  EXPECT_EQ(OsLib_c::ErrorBox("File Error - Load failed", "/x.wav"), 7);
  EXPECT_EQ(sink.lastCaption, "File Error - Load failed");
  EXPECT_EQ(sink.lastText, "/x.wav");
  // Null texts never reach the sink as null.
  EXPECT_EQ(OsLib_c::ErrorBox(nullptr, nullptr), 7);
  EXPECT_EQ(sink.lastText, "");
  // Installing null hands back the scripted sink and puts the default sink back in place.
  EXPECT_EQ(platform::SetMessageSink(nullptr), &sink);
  EXPECT_EQ(platform::CurrentMessageSink(), previous);
}

TEST(MessageBoxes, DefaultSinkAnswersNoWithoutBlocking) {
  // The default sink prints the caption and text to stderr. It answers no to questions and returns
  // 1 from ErrorBox, so no test waits for a user.
  platform::SetMessageSink(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OsLib_c::AskYesNo("Really?", "Question"));
  EXPECT_EQ(OsLib_c::ErrorBox("Caption", "Text"), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Really?"), std::string::npos);
  EXPECT_NE(err.find("Caption"), std::string::npos);
  EXPECT_NE(err.find("Text"), std::string::npos);
}

TEST(NormString, StartsAllZero) {
  // Placement over dirty memory shows the constructor clears every byte.
  alignas(NormString_c) unsigned char raw[sizeof(NormString_c)];
  // The 0xCD fill makes any byte the constructor skips show up as non-zero.
  std::memset(raw, 0xCD, sizeof raw);
  auto* s = new (raw) NormString_c;
  for (int i = 0; i < NormString_c::kSize; ++i) ASSERT_EQ(s->Text()[i], 0) << i;
  s->~NormString_c();
}

// Enter, Lock and TryEnter each add one hold for the thread that owns the lock. The three releases
// undo them, and only then does a fresh TryEnter succeed.
TEST(Lock, IsReentrantForTheHolder) {
  Lock_c lock;
  EXPECT_TRUE(lock.Enter());
  EXPECT_TRUE(lock.Lock());
  EXPECT_TRUE(lock.TryEnter());
  lock.Leave();
  lock.Unlock();
  lock.Leave();
  EXPECT_TRUE(lock.TryEnter());
  lock.Leave();
}

}  // namespace
