// System settings kept in the settings store: written after every change as
// hex text of the parameter set, read back by the next instance, and never
// taken from a damaged value. The store is pointed at a temporary folder.
#include <ftw.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/OsLib.h"
#include "shell/SysGlo.h"

namespace sysglo_test {

namespace {

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  return remove(path);
}

constexpr char kValueName[] = "DravoSysGlo";

class SysGloTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/dravo_sysglo_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("DRAVO_SETTINGS_FILE", (root_ + "/user/settings").c_str(), 1);
    setenv("DRAVO_SETTINGS_MACHINE_FILE", (root_ + "/machine/settings").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DRAVO_SETTINGS_FILE");
    unsetenv("DRAVO_SETTINGS_MACHINE_FILE");
    if (!root_.empty()) nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }

  static void SetUpPart(SysGlo_c& part) {
    ParaSet_c* shared = nullptr;
    part.SetupGlobalParameters(&shared);
    ASSERT_NE(shared, nullptr);
    shared->SetCurrentSet(0);
  }

  static std::string Stored() {
    std::vector<char> text(OsLib_c::kHexTextLimit + 1);
    if (!OsLib_c::ReadRegistryString(kValueName, text.data(), static_cast<int>(text.size()))) return "";
    return text.data();
  }

  // The block a set-up part with these changes would store.
  static std::vector<uint8_t> BlockOf(int32_t jump, const char* path) {
    SysGlo_c part("Scratch");
    SetUpPart(part);
    part.GetParaSet()->SetInt(0, SysGlo_c::kJumpToSaveDir, jump);
    part.GetParaSet()->SetText(0, SysGlo_c::kDefaultPresetPath, path);
    std::vector<uint8_t> block(static_cast<size_t>(part.GetChunkSize(0)));
    block.resize(static_cast<size_t>(part.WriteChunk(block.data(), static_cast<int32_t>(block.size()), 0)));
    return block;
  }

  static void StoreBlock(const std::vector<uint8_t>& block) {
    ASSERT_TRUE(OsLib_c::WriteRegistryHex(kValueName, block.data(), static_cast<int32_t>(block.size())));
  }

  std::string root_;
};

// Where the record of "Default Preset Path" starts: 4 bytes before its text.
size_t PathRecord(const std::vector<uint8_t>& block, const std::string& path) {
  const std::string bytes(block.begin(), block.end());
  const size_t at = bytes.find(path);
  return at == std::string::npos ? 0 : at - 4;
}

// Word 1 of a block: its byte size.
void SetSizeWord(std::vector<uint8_t>& block) {
  const auto size = static_cast<uint32_t>(block.size());
  for (int k = 0; k < 4; ++k) block[4 + static_cast<size_t>(k)] = static_cast<uint8_t>(size >> (8 * k));
}

std::string TextOf(Part_c& part, int32_t index) {
  std::string s;
  part.GetTextString(0, index, s);
  return s;
}

}  // namespace

TEST_F(SysGloTest, DefinesTheSystemSettings) {
  SysGlo_c glo("Dravo");
  SetUpPart(glo);
  EXPECT_STREQ(glo.GetValueName(), kValueName);
  EXPECT_EQ(glo.GetTypeId(), ParaSet_c::MakeTypeId("SYPS"));
  struct Expect {
    int32_t index;
    const char* name;
    int32_t value;
  };
  for (const Expect& e :
       {Expect{0, "Version", 200}, Expect{2, "Cir/Lin Knob Movement", 1}, Expect{3, "NoteDisplayType", 0},
        Expect{4, "Pad Velocity", 1}, Expect{5, "PanMode", 1}, Expect{6, "Jump To Save Dir", 1},
        Expect{7, "Font Color", 0}, Expect{8, "Default Preset Path", 0}, Expect{10, "Former TRFACT stuff", 0},
        Expect{11, "Data Path", 0}, Expect{12, "Version string to display", 0}}) {
    SCOPED_TRACE(e.name);
    // Names are handed out cut to the label size.
    char name[ParaSet_c::kLabelSize] = {};
    glo.GetName(0, e.index, name, sizeof name);
    EXPECT_EQ(std::string(name), std::string(e.name).substr(0, ParaSet_c::kLabelSize - 1));
    EXPECT_EQ(glo.GetInt(0, e.index), e.value);
  }
  EXPECT_EQ(glo.FindListValue(0, SysGlo_c::kFontColor, "White   "), 2);
  EXPECT_EQ(glo.FindListValue(0, SysGlo_c::kPanMode, "EqVol"), 0);
  // Nothing stored yet: defaults stay and the part is not loaded.
  EXPECT_FALSE(glo.LoadFromRegistry());
  EXPECT_FALSE(glo.IsLoaded());
}

TEST_F(SysGloTest, AChangeIsStoredAndASecondInstanceReadsIt) {
  {
    SysGlo_c first("Dravo");
    SetUpPart(first);
    first.SetBool(0, SysGlo_c::kJumpToSaveDir, false);
    first.SetText(0, SysGlo_c::kDefaultPresetPath, "/home/u/presets/Pad.fxp");
  }
  const std::string stored = Stored();
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);

  SysGlo_c second("Dravo");
  SetUpPart(second);
  EXPECT_TRUE(second.LoadFromRegistry());
  EXPECT_TRUE(second.IsLoaded());
  EXPECT_FALSE(second.GetBool(0, SysGlo_c::kJumpToSaveDir));
  EXPECT_EQ(TextOf(second, SysGlo_c::kDefaultPresetPath), "/home/u/presets/Pad.fxp");
  // Other products keep values of their own.
  SysGlo_c other("Other");
  SetUpPart(other);
  EXPECT_FALSE(other.LoadFromRegistry());
  EXPECT_TRUE(other.GetBool(0, SysGlo_c::kJumpToSaveDir));
}

TEST_F(SysGloTest, AFirstChangeKeepsTheStoredSettingsAndItself) {
  StoreBlock(BlockOf(0, "/stored/Lead.fxp"));
  SysGlo_c glo("Dravo");
  SetUpPart(glo);
  // Changed before any read: the stored path must not be lost to the default,
  // and the new value must not be lost to the stored one.
  glo.SetInt(0, SysGlo_c::kFontColor, 2);
  EXPECT_TRUE(glo.IsLoaded());
  EXPECT_EQ(glo.GetInt(0, SysGlo_c::kFontColor), 2);
  EXPECT_EQ(TextOf(glo, SysGlo_c::kDefaultPresetPath), "/stored/Lead.fxp");
  EXPECT_FALSE(glo.GetBool(0, SysGlo_c::kJumpToSaveDir));

  SysGlo_c next("Dravo");
  SetUpPart(next);
  ASSERT_TRUE(next.LoadFromRegistry());
  EXPECT_EQ(next.GetInt(0, SysGlo_c::kFontColor), 2);
  EXPECT_EQ(TextOf(next, SysGlo_c::kDefaultPresetPath), "/stored/Lead.fxp");
}

TEST_F(SysGloTest, TheMachineValueIsReadWhenTheUserHasNone) {
  // The store writes only the user file: write the machine file by pointing
  // the user path at it for a moment.
  setenv("DRAVO_SETTINGS_FILE", (root_ + "/machine/settings").c_str(), 1);
  StoreBlock(BlockOf(0, "/machine/Default.fxp"));
  setenv("DRAVO_SETTINGS_FILE", (root_ + "/user/settings").c_str(), 1);
  ASSERT_TRUE(OsLib_c::WriteRegistryString("Other", "y"));

  SysGlo_c glo("Dravo");
  SetUpPart(glo);
  EXPECT_TRUE(glo.LoadFromRegistry());
  EXPECT_EQ(TextOf(glo, SysGlo_c::kDefaultPresetPath), "/machine/Default.fxp");
}

TEST_F(SysGloTest, ADamagedStoredValueChangesNothing) {
  const std::vector<uint8_t> good = BlockOf(0, "/stored/Good.fxp");
  ASSERT_GE(good.size(), 40u);
  auto damaged = [&](auto edit) {
    std::vector<uint8_t> b = good;
    edit(b);
    return b;
  };
  auto setWord = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  const size_t firstText = PathRecord(good, "/stored/Good.fxp");
  ASSERT_GT(firstText, 12u);
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  };
  const std::vector<Case> cases = {
      {"other type id", damaged([&](auto& b) { setWord(b, 0, ParaSet_c::MakeTypeId("SYG0")); })},
      {"size word too large", damaged([&](auto& b) { setWord(b, 4, static_cast<uint32_t>(b.size() + 4)); })},
      {"cut inside a text record", damaged([&](auto& b) {
         b.resize(firstText + 8);
         setWord(b, 4, static_cast<uint32_t>(b.size()));
       })},
      {"text length beyond the end", damaged([&](auto& b) { setWord(b, firstText, 0x7FFFFFF0u); })},
      {"text without its end", damaged([&](auto& b) {
         const uint32_t n = b[firstText] | (b[firstText + 1] << 8);
         for (uint32_t k = 0; k < n; ++k) b[firstText + 4 + k] = 'x';
       })},
      {"header only, cut", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
  };
  // Each is refused at load and changes nothing; the next change replaces
  // it, so the settings are kept again from then on (a value left as it was
  // would stop every later setting from being stored), and the other values
  // of the file stay.
  auto expectRefusedThenReplaced = [&]() {
    ASSERT_TRUE(OsLib_c::WriteRegistryString("Foreign", "kept"));
    SysGlo_c glo("Dravo");
    SetUpPart(glo);
    EXPECT_FALSE(glo.LoadFromRegistry());
    EXPECT_FALSE(glo.IsLoaded());
    EXPECT_TRUE(glo.GetBool(0, SysGlo_c::kJumpToSaveDir));
    EXPECT_EQ(TextOf(glo, SysGlo_c::kDefaultPresetPath), "");
    glo.SetText(0, SysGlo_c::kDefaultPresetPath, "/after/Damage.fxp");
    glo.SetBool(0, SysGlo_c::kPadVelocity, false);

    SysGlo_c next("Dravo");
    SetUpPart(next);
    EXPECT_TRUE(next.LoadFromRegistry());
    EXPECT_EQ(TextOf(next, SysGlo_c::kDefaultPresetPath), "/after/Damage.fxp");
    EXPECT_FALSE(next.GetBool(0, SysGlo_c::kPadVelocity));
    EXPECT_TRUE(next.GetBool(0, SysGlo_c::kJumpToSaveDir));
    std::vector<char> foreign(16);
    ASSERT_TRUE(OsLib_c::ReadRegistryString("Foreign", foreign.data(), static_cast<int>(foreign.size())));
    EXPECT_STREQ(foreign.data(), "kept");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreBlock(c.block);
    expectRefusedThenReplaced();
  }
  for (const char* text : {"", "ABC",
                           "Z1"
                           "00",
                           "not hex at all", "0g"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(OsLib_c::WriteRegistryString(kValueName, text));
    expectRefusedThenReplaced();
  }
  // A valid value with one hex digit spoiled is refused too.
  StoreBlock(good);
  std::string spoiled = Stored();
  spoiled[spoiled.size() - 1] = 'Q';
  ASSERT_TRUE(OsLib_c::WriteRegistryString(kValueName, spoiled.c_str()));
  expectRefusedThenReplaced();
}

// The scenario that lost a user's data path: a later version stored more
// records than this set has, the value was refused, and the next change (the
// version text set at every open) wrote the defaults over it.
TEST_F(SysGloTest, ALongerBlockOfALaterSetLoadsWhatThisSetHas) {
  SysGlo_c writer("Scratch");
  SetUpPart(writer);
  writer.GetParaSet()->SetText(0, SysGlo_c::kDataPath, "/home/u/Velmot data");
  writer.GetParaSet()->SetInt(0, SysGlo_c::kFontColor, 2);
  std::vector<uint8_t> block(static_cast<size_t>(writer.GetChunkSize(0)));
  block.resize(static_cast<size_t>(writer.WriteChunk(block.data(), static_cast<int32_t>(block.size()), 0)));
  // Two more records of a later set: a number and a text "abc".
  const uint8_t later[] = {7, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0};
  block.insert(block.end(), std::begin(later), std::end(later));
  SetSizeWord(block);
  StoreBlock(block);

  {
    SysGlo_c glo("Dravo");
    SetUpPart(glo);
    EXPECT_TRUE(glo.LoadFromRegistry());
    EXPECT_EQ(TextOf(glo, SysGlo_c::kDataPath), "/home/u/Velmot data");
    EXPECT_EQ(glo.GetInt(0, SysGlo_c::kFontColor), 2);
    glo.SetText(0, SysGlo_c::kVersionText, "Velmot3 - 5.1 Surround");
  }
  SysGlo_c next("Dravo");
  SetUpPart(next);
  ASSERT_TRUE(next.LoadFromRegistry());
  EXPECT_EQ(TextOf(next, SysGlo_c::kDataPath), "/home/u/Velmot data");
  EXPECT_EQ(next.GetInt(0, SysGlo_c::kFontColor), 2);
  EXPECT_EQ(TextOf(next, SysGlo_c::kVersionText), "Velmot3 - 5.1 Surround");
}

TEST_F(SysGloTest, AnUnreadableMachineValueDoesNotStopTheUsersChanges) {
  // Only the user's own value is kept; the machine-wide one is never written.
  setenv("DRAVO_SETTINGS_FILE", (root_ + "/machine/settings").c_str(), 1);
  ASSERT_TRUE(OsLib_c::WriteRegistryString(kValueName, "not hex at all"));
  setenv("DRAVO_SETTINGS_FILE", (root_ + "/user/settings").c_str(), 1);

  SysGlo_c glo("Dravo");
  SetUpPart(glo);
  EXPECT_FALSE(glo.LoadFromRegistry());
  glo.SetBool(0, SysGlo_c::kPadVelocity, false);
  SysGlo_c next("Dravo");
  SetUpPart(next);
  ASSERT_TRUE(next.LoadFromRegistry());
  EXPECT_FALSE(next.GetBool(0, SysGlo_c::kPadVelocity));
}

TEST_F(SysGloTest, AShorterBlockOfAnOlderSetLoadsWhatItHas) {
  std::vector<uint8_t> block = BlockOf(0, "/x.fxp");
  // Parameters 0..7 only.
  block.resize(PathRecord(block, "/x.fxp"));
  ASSERT_GT(block.size(), 12u);
  SetSizeWord(block);
  StoreBlock(block);
  SysGlo_c glo("Dravo");
  SetUpPart(glo);
  EXPECT_TRUE(glo.LoadFromRegistry());
  EXPECT_FALSE(glo.GetBool(0, SysGlo_c::kJumpToSaveDir));
  EXPECT_EQ(TextOf(glo, SysGlo_c::kDefaultPresetPath), "");
}

TEST_F(SysGloTest, WithoutAParameterSetOrAUsableNameNothingIsReadOrWritten) {
  StoreBlock(BlockOf(0, "/x.fxp"));
  SysGlo_c bare("Dravo");
  EXPECT_FALSE(bare.LoadFromRegistry());

  const std::string longName(320, 'n');
  SysGlo_c tooLong(longName.c_str());
  EXPECT_STREQ(tooLong.GetValueName(), "");
  SetUpPart(tooLong);
  EXPECT_FALSE(tooLong.LoadFromRegistry());
  tooLong.SetBool(0, SysGlo_c::kPadVelocity, false);
  std::string cut(longName.substr(0, 313) + "SysGlo");
  std::vector<char> text(64);
  EXPECT_FALSE(OsLib_c::ReadRegistryString(cut.c_str(), text.data(), static_cast<int>(text.size())));
}

}  // namespace sysglo_test
