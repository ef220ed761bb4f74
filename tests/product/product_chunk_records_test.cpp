// The built library's state chunks with damage inside a record, as a host
// hands them over: the chunks are the library's own, damaged at offsets
// found by walking the stored layout (block headers, then the records of
// the instrument-global block and the tuning table), never through the code
// under test. A damaged chunk is refused whole with the load error the
// library shows without a display, and the program and the bank read back
// byte for byte as before. A bank of bare program blocks sounds as its own
// saved chunk does. A program's older reverb level loads as the reload
// gives it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/product/library_player_support.h"
#include "tests/product/product_support.h"
#include "tools/vsthost/PluginInstance.h"

namespace product_test {
namespace {

// ---- the stored layout, read without the code under test ---------------------------

constexpr size_t kHeader = 12;

uint32_t WordAt(const std::string& s, size_t at) {
  uint32_t w = 0;
  for (size_t i = 0; i < 4; ++i) w |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return w;
}

void PutWordAt(std::string& s, size_t at, uint32_t w) {
  for (size_t i = 0; i < 4; ++i) s[at + i] = static_cast<char>(static_cast<uint8_t>(w >> (8 * i)));
}

// A block id is four letters, the first in the top byte of its word.
std::string IdAt(const std::string& s, size_t at) {
  const uint32_t w = WordAt(s, at);
  return {static_cast<char>(w >> 24), static_cast<char>(w >> 16), static_cast<char>(w >> 8), static_cast<char>(w)};
}

// Offset of the first block of that id (and key, when key >= 0) in the run
// of blocks from..end; npos when there is none.
size_t FindBlock(const std::string& s, size_t from, size_t end, const char* id, int64_t key = -1) {
  for (size_t at = from; at + kHeader <= end;) {
    const uint32_t size = WordAt(s, at + 4);
    if (size < kHeader || at + size > end) break;
    if (IdAt(s, at) == id && (key < 0 || WordAt(s, at + 8) == static_cast<uint32_t>(key))) return at;
    at += size;
  }
  return std::string::npos;
}

// The instrument-global block "SYG2" of a program run: record 0 is the
// version word, record 1 the program name (a text record).
size_t GlobalsIn(const std::string& s, size_t from, size_t end) { return FindBlock(s, from, end, "SYG2", 0); }

// Where the program name's count word lies: in a program chunk, or in the
// program of slot 0 that a bank wraps in "PROG".
size_t NameCountInProgram(const std::string& program) {
  const size_t globals = GlobalsIn(program, 0, program.size());
  return globals == std::string::npos ? globals : globals + kHeader + 4;
}

size_t NameCountInBank(const std::string& bank) {
  const size_t prog = FindBlock(bank, 0, bank.size(), "PROG", 0);
  if (prog == std::string::npos) return prog;
  const size_t globals = GlobalsIn(bank, prog + kHeader, prog + WordAt(bank, prog + 4));
  return globals == std::string::npos ? globals : globals + kHeader + 4;
}

// The element count of the tuning table in "TUN0": the word before the run
// of 129 floats that is equal temperament at A = 440 Hz (the default).
size_t TableCountInBank(const std::string& bank) {
  const size_t tun = FindBlock(bank, 0, bank.size(), "TUN0");
  if (tun == std::string::npos) return tun;
  const size_t end = tun + WordAt(bank, tun + 4);
  for (size_t at = tun + kHeader; at + 4 + 129 * 4 <= end; at += 4) {
    if (WordAt(bank, at) != 129) continue;
    bool equal = true;
    for (int n = 0; n <= 128 && equal; ++n) {
      const uint32_t bits = WordAt(bank, at + 4 + 4 * static_cast<size_t>(n));
      float f = 0.0f;
      std::memcpy(&f, &bits, 4);
      equal = std::fabs(f - KeyHz(n)) <= 1e-3 * KeyHz(n);
    }
    if (equal) return at;
  }
  return std::string::npos;
}

// ---- the library's messages ------------------------------------------------------

// Without a display the library writes its message boxes to stderr: this
// keeps what it writes while the object lives.
class StderrCapture {
 public:
  explicit StderrCapture(std::string path) : path_(std::move(path)) {
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd >= 0) {
      dup2(fd, 2);
      close(fd);
    }
  }
  ~StderrCapture() { Finish(); }
  std::string Finish() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
    }
    std::ifstream in(path_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
  int saved_ = -1;
};

class ChunkRecordsTest : public ProductFixture {
 protected:
  void SetUp() override {
    ProductFixture::SetUp();
    // No start-up bank of the machine's.
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    ProductFixture::TearDown();
  }
  // A chunk handed over, then the host's idle call that shows what the load
  // posted; what the library wrote meanwhile.
  std::string Load(vsthost::PluginInstance& p, bool preset, const std::string& chunk, VstIntPtr* result) {
    StderrCapture capture(root_ + "/stderr");
    *result = p.SetChunk(preset, chunk);
    p.Dispatch(effIdle);
    return capture.Finish();
  }
};

struct Damage {
  const char* name;
  bool preset;
  std::string chunk;
  std::string message;  // what the library shows
};

TEST_F(ChunkRecordsTest, DamageInsideARecordRefusesTheChunkWholeWithItsMessage) {
  LibraryPlayer player(SURROUND_PATH);
  ASSERT_TRUE(player.Ok());
  vsthost::PluginInstance& p = player.Plugin();
  // A value away from its default, so that a load of anything shows.
  p.SetParameter(5, 0.75f);
  const std::string program = p.GetChunk(true);
  const std::string bank = p.GetChunk(false);
  const size_t name = NameCountInProgram(program);
  const size_t bankName = NameCountInBank(bank);
  const size_t table = TableCountInBank(bank);
  ASSERT_NE(name, std::string::npos);
  ASSERT_NE(bankName, std::string::npos);
  ASSERT_NE(table, std::string::npos);
  const uint32_t nameBytes = WordAt(program, name);
  ASSERT_GT(nameBytes, 0u);
  const size_t globals = name - kHeader - 4;
  const uint32_t globalsSize = WordAt(program, globals + 4);
  const size_t bankProg = FindBlock(bank, 0, bank.size(), "PROG", 0);
  const std::string progMessage = "Bank Load Error: format mismatch PROG Order 0 Size " +
                                  std::to_string(WordAt(bank, bankProg + 4)) + "\n";
  const size_t tun = FindBlock(bank, 0, bank.size(), "TUN0");
  const std::string tunMessage =
      "Bank Load Error: format mismatch TUN0 Order 0 Size " + std::to_string(WordAt(bank, tun + 4)) + "\n";
  const std::string syg2Message = "Load Error: format mismatch SYG2 Order 0\n";

  auto withWord = [](std::string s, size_t at, uint32_t w) {
    PutWordAt(s, at, w);
    return s;
  };
  // The name's bytes without a zero among them.
  auto unterminated = [](std::string s, size_t count) {
    for (size_t i = 0; i < WordAt(s, count); ++i) s[count + 4 + i] = 'A';
    return s;
  };
  const Damage cases[] = {
      {"NameCountPastTheBlock", true, withWord(program, name, 0x7FFFFFFCu), syg2Message},
      {"NameCountNegative", true, withWord(program, name, 0xFFFFFFFCu), syg2Message},
      {"NameCountLeast", true, withWord(program, name, 0x80000000u), syg2Message},
      // One word more than the block holds after the count: the next
      // block's header would end the text.
      {"NameCountIntoTheNextBlock", true, withWord(program, name, globalsSize - kHeader - 4), syg2Message},
      {"NameWithoutTerminator", true, unterminated(program, name), syg2Message},
      {"BankNameCountPastTheBlock", false, withWord(bank, bankName, 0x7FFFFFFCu), progMessage},
      {"BankNameCountNegative", false, withWord(bank, bankName, 0xFFFFFFFCu), progMessage},
      {"BankNameWithoutTerminator", false, unterminated(bank, bankName), progMessage},
      {"BankTableCountPastTheBlock", false, withWord(bank, table, 0x40000000u), tunMessage},
      {"BankTableCountNegative", false, withWord(bank, table, 0xFFFFFFFCu), tunMessage},
      {"BankTableCountLeast", false, withWord(bank, table, 0x80000000u), tunMessage},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.chunk, c.preset ? program : bank);
    VstIntPtr result = -1;
    const std::string shown = Load(p, c.preset, c.chunk, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(shown, c.message);
    EXPECT_EQ(p.GetChunk(true), program);
    EXPECT_EQ(p.GetChunk(false), bank);
  }
}

TEST_F(ChunkRecordsTest, NameRecordOfCountZeroLoadsTheDefaultNameAndEveryLaterRecord) {
  LibraryPlayer fresh(SURROUND_PATH);
  LibraryPlayer player(SURROUND_PATH);
  ASSERT_TRUE(fresh.Ok() && player.Ok());
  const std::string defaults = fresh.Plugin().GetChunk(true);
  vsthost::PluginInstance& p = player.Plugin();
  p.SetParameter(5, 0.75f);
  const std::string program = p.GetChunk(true);
  const size_t name = NameCountInProgram(program);
  ASSERT_NE(name, std::string::npos);
  ASSERT_EQ(name, NameCountInProgram(defaults));
  const uint32_t nameBytes = WordAt(program, name);
  // The name record cut down to its count word, 0; the block shrinks with it.
  const size_t globals = name - kHeader - 4;
  std::string empty = program;
  empty.erase(name + 4, nameBytes);
  PutWordAt(empty, name, 0);
  PutWordAt(empty, globals + 4, WordAt(program, globals + 4) - nameBytes);

  VstIntPtr result = -1;
  EXPECT_EQ(Load(p, true, empty, &result), "");
  EXPECT_EQ(result, static_cast<VstIntPtr>(empty.size()));
  const std::string saved = p.GetChunk(true);
  ASSERT_EQ(NameCountInProgram(saved), name);
  // The default's name record, then everything after it as the chunk said.
  const uint32_t defaultBytes = WordAt(defaults, name);
  EXPECT_EQ(saved.substr(name, 4 + defaultBytes), defaults.substr(name, 4 + defaultBytes));
  EXPECT_EQ(saved.substr(name + 4 + defaultBytes), program.substr(name + 4 + nameBytes));
}

TEST_F(ChunkRecordsTest, BankOfBareProgramBlocksSoundsAsItsOwnSavedChunk) {
  auto peakOfANote = [](LibraryPlayer& player) {
    player.NoteOn(60, 100);
    const std::vector<float> sound = player.Render(0.25);
    player.NoteOff(60);
    player.Render(0.5);
    return Peak(sound);
  };
  // A program chunk with another first effect, handed over as a bank: its
  // blocks come bare, without the "PROG" around them.
  std::string bare;
  float plainLevel = 0.0f;
  {
    LibraryPlayer source(SURROUND_PATH);
    ASSERT_TRUE(source.Ok());
    vsthost::PluginInstance& p = source.Plugin();
    VstInt32 effectType = -1;
    for (VstInt32 i = 0; i < p.NumParams() && effectType < 0; ++i) {
      if (p.Text(effGetParamName, i) == "Effect 1 Type") effectType = i;
    }
    ASSERT_GE(effectType, 0);
    plainLevel = peakOfANote(source);
    p.SetParameter(effectType, 0.85f);
    bare = p.GetChunk(true);
  }
  LibraryPlayer first(SURROUND_PATH);
  ASSERT_TRUE(first.Ok());
  ASSERT_EQ(first.Plugin().SetChunk(false, bare), static_cast<VstIntPtr>(bare.size()));
  const float bareLevel = peakOfANote(first);
  const std::string saved = first.Plugin().GetChunk(false);

  LibraryPlayer second(SURROUND_PATH);
  ASSERT_TRUE(second.Ok());
  ASSERT_EQ(second.Plugin().SetChunk(false, saved), static_cast<VstIntPtr>(saved.size()));
  const float savedLevel = peakOfANote(second);
  EXPECT_EQ(second.Plugin().GetChunk(false), saved);
  // The effect is heard, and alike both times.
  ASSERT_GT(savedLevel, 0.01f);
  EXPECT_GT(std::fabs(savedLevel / plainLevel - 1.0f), 0.1f);
  EXPECT_NEAR(bareLevel / savedLevel, 1.0f, 0.02f);
}

// The reverb of rack 1 inside the program of slot 0 that a bank wraps; its
// first seven records are numbers: version, switch, the older wet level
// (-1 in current programs), time, damping, predelay, then the wet level.
size_t Rack1ReverbInBank(const std::string& bank) {
  const size_t prog = FindBlock(bank, 0, bank.size(), "PROG", 0);
  if (prog == std::string::npos) return prog;
  return FindBlock(bank, prog + kHeader, prog + WordAt(bank, prog + 4), "VR01", 1);
}
constexpr size_t kReverbOldWet = kHeader + 2 * 4;
constexpr size_t kReverbWet = kHeader + 6 * 4;

// A program with the reverb's older wet level folds it while it lands, but
// the module's wet level is its slot's mix amount, which every later load
// sets: the first load already gives what the later ones give.
TEST_F(ChunkRecordsTest, AnOlderReverbLevelLoadsAsItsSlotMixAndTheStateThenHolds) {
  LibraryPlayer fresh(STEREO_PATH);
  ASSERT_TRUE(fresh.Ok());
  std::string bank = fresh.Plugin().GetChunk(false);
  const size_t reverb = Rack1ReverbInBank(bank);
  ASSERT_NE(reverb, std::string::npos);
  ASSERT_EQ(WordAt(bank, reverb + kReverbOldWet), 0xFFFFFFFFu);
  const uint32_t mix = WordAt(bank, reverb + kReverbWet);
  for (uint32_t older : {5u, 50u, 100u}) {
    SCOPED_TRACE(older);
    PutWordAt(bank, reverb + kReverbOldWet, older);
    LibraryPlayer player(STEREO_PATH);
    ASSERT_TRUE(player.Ok());
    ASSERT_EQ(player.Plugin().SetChunk(false, bank), static_cast<VstIntPtr>(bank.size()));
    const std::string first = player.Plugin().GetChunk(false);
    const size_t loaded = Rack1ReverbInBank(first);
    ASSERT_NE(loaded, std::string::npos);
    EXPECT_EQ(WordAt(first, loaded + kReverbOldWet), 0xFFFFFFFFu);
    EXPECT_EQ(WordAt(first, loaded + kReverbWet), mix);
    ASSERT_EQ(player.Plugin().SetChunk(false, first), static_cast<VstIntPtr>(first.size()));
    EXPECT_EQ(player.Plugin().GetChunk(false), first);
  }
}

}  // namespace
}  // namespace product_test
