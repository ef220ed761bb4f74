// Programs, banks and preset files as a user and a host meet them: preset
// files written and read back (checked by an independent reader), files of
// the other byte order and foreign ones, a failed save, a folder of banks
// browsed by program and bank number, program changes from the host and from
// MIDI, and preset paths found again under another machine's preset root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/Clock.h"
#include "shell/PresetFile.h"
#include "shell/PresetFiles.h"
#include "shell/SynthParts.h"
#include "shell/SysGlo.h"
#include "tests/shell/chunksynth_support.h"

namespace chunk_test {
namespace synth_presets_test {
namespace {

// The clock the tests install with SetClockSource(&TestClock). Tests move gNow to place events
// apart in time, as the program-change test does at 200000, 200500 and 202500.
std::atomic<uint32_t> gNow{100000};
uint32_t TestClock() {
  return gNow.load();
}

// Reads the big-endian word at byte offset at; bytes 00 00 00 01 give 1. Bytes at through at+3
// must exist in b.
uint32_t Big(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Returns the whole file as bytes, or an empty vector if the file cannot be opened.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Overwrites path with exactly the given bytes.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A preset file of our own layout, by hand: big-endian header words.
std::vector<uint8_t> PresetBytes(const char* id, const std::vector<uint8_t>& chunk, bool littleEndian = false) {
  // The header is 60 zero bytes filled at fixed offsets. Words go at 0, 8, 12, 20 and 24, the
  // four-byte id at 16, and the name field at 28 through 55. The chunk size goes in the word at
  // 56, and the chunk follows from byte 60. Offset 0 is the word the NoMagic case spoils and
  // offset 8 the form word the NotChunkForm case spoils.
  std::vector<uint8_t> out(60, 0);
  auto put = [&out, littleEndian](size_t at, uint32_t w) {
    for (int i = 0; i < 4; ++i) {
      // For a word 0x01020304, byte i is 0x01 first in big-endian order and 0x04 first in
      // little-endian order.
      out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(littleEndian ? w >> (8 * i) : w >> (24 - 8 * i));
    }
  };
  put(0, 0x43636E4B);
  put(8, 0x46504368);
  put(12, 1);
  // The id is copied byte by byte in both orders, not through put. The little-endian case
  // therefore passes a reversed id to get a reversed word.
  for (int i = 0; i < 4; ++i) out[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(id[i]);
  put(20, 1);
  put(24, 1);
  // The nine name bytes carry no terminator; the zeros already in bytes 37 to 55 end the name.
  std::memcpy(out.data() + 28, "Hand Made", 9);
  put(56, static_cast<uint32_t>(chunk.size()));
  out.resize(60 + chunk.size());
  for (size_t i = 0; i < chunk.size(); ++i) out[60 + i] = chunk[i];
  return out;
}

class PresetTest : public ChunkFixture {
 protected:
  // Resets the clock source so a test's TestClock is not left installed for later tests.
  void TearDown() override {
    platform::SetClockSource(nullptr);
    ChunkFixture::TearDown();
  }
  // Creates the folder under root_ and returns its path. The mkdir result is ignored, so a folder
  // that already exists is fine.
  std::string Dir(const std::string& relative) {
    const std::string path = root_ + "/" + relative;
    ::mkdir(path.c_str(), 0755);
    return path;
  }
  // A preset file whose TINY level is `level`.
  void Preset(const std::string& path, int32_t level) {
    WriteFile(path, PresetBytes("Vmt3", TinyBlock(0, level, "Sine", "")));
  }
  // root/Bank A: a, b, c; root/Bank B: x.
  std::string MakeBanks() {
    const std::string root = Dir("presets");
    Dir("presets/Bank A");
    Dir("presets/Bank B");
    Preset(root + "/Bank A/a.fxp", 10);
    Preset(root + "/Bank A/b.fxp", 20);
    Preset(root + "/Bank A/c.fxp", 30);
    Preset(root + "/Bank B/x.fxp", 40);
    return root;
  }
  int32_t Level(ChunkSynth& synth, int32_t set) { return synth.Tiny().GetInt(set, TinyPart::kLevel); }
  int32_t ProgramOf(ChunkSynth& synth, int32_t i) {
    return synth.Parts().GetSynGloIns().GetInt(i, SynGloIns_c::kProgram);
  }
  // The boxes are cleared while holding sink_.lock, the same lock the other readers of sink_.boxes
  // in this file hold.
  void ClearBoxes() {
    std::lock_guard<std::mutex> hold(sink_.lock);
    sink_.boxes.clear();
  }
};

// Save(*synth, true) yields the bytes the file must carry after its 60-byte header: the file has
// to be exactly that header followed by those bytes.
TEST_F(PresetTest, SavedPresetReadsAsTheStandardLayoutAndLoadsBack) {
  auto synth = MakeChunk();
  synth->Tiny().SetInt(0, TinyPart::kLevel, 66);
  synth->Tiny().SetText(0, TinyPart::kLabel, "Brass");
  const std::vector<uint8_t> preset = Save(*synth, true);
  const std::string path = Dir("out") + "/Brass.fxp";
  synth->SavePresetFile(0, path.c_str());

  const std::vector<uint8_t> file = ReadFile(path);
  ASSERT_EQ(file.size(), 60 + preset.size());
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "CcnK");
  EXPECT_EQ(Big(file, 4), 0u);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "FPCh");
  EXPECT_EQ(Big(file, 12), 1u);
  EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 20), "Vmt3");
  EXPECT_EQ(Big(file, 20), 1u);
  EXPECT_EQ(Big(file, 24), 1u);
  // Byte 55 is the last byte of the name field.
  EXPECT_EQ(file[55], 0);  // the name field ends in a zero
  EXPECT_EQ(Big(file, 56), preset.size());
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 60, file.end()), preset);
  // The state changed for the host: the marker moved to 1 and then elsewhere.
  {
    std::lock_guard<std::mutex> hold(mapHost_.lock);
    ASSERT_EQ(mapHost_.automated.size(), 2u);
    EXPECT_EQ(mapHost_.automated[0], std::make_pair(ChunkSynth::kMarker, 1.0f));
    EXPECT_EQ(mapHost_.automated[1].first, ChunkSynth::kMarker);
  }
  // LoadPresetFile returns the chunk's byte count. Loading into instrument 1 copies the level and
  // label and stores the file's path in that instrument's settings.
  EXPECT_EQ(synth->LoadPresetFile(1, path.c_str()), static_cast<int32_t>(preset.size()));
  EXPECT_EQ(Level(*synth, 1), 66);
  std::string label;
  synth->Tiny().GetTextString(1, TinyPart::kLabel, label);
  EXPECT_EQ(label, "Brass");
  char stored[400] = {};
  synth->Parts().GetSynGloIns().GetText(1, SynGloIns_c::kPresetLoadPath, stored, sizeof stored);
  EXPECT_EQ(std::string(stored), path);
}

// Each variant spoils one part of an otherwise valid file. bigSize sets the top byte of the size
// word. overFile sets the size's low byte to the chunk length plus 4, beyond the bytes present.
// zero has an empty chunk, and shortFile stops inside the header.
TEST_F(PresetTest, PresetFilesOfEitherByteOrderLoadAndForeignOnesChangeNothing) {
  auto synth = MakeChunk();
  const std::vector<uint8_t> chunk = TinyBlock(0, 77, "Saw ", "");
  std::vector<uint8_t> bigSize = PresetBytes("Vmt3", chunk);
  bigSize[56] = 0x80;
  std::vector<uint8_t> overFile = PresetBytes("Vmt3", chunk);
  overFile[59] = static_cast<uint8_t>(chunk.size() + 4);
  std::vector<uint8_t> zero = PresetBytes("Vmt3", {});
  std::vector<uint8_t> badMagic = PresetBytes("Vmt3", chunk);
  badMagic[0] = 'X';
  std::vector<uint8_t> shortFile = PresetBytes("Vmt3", chunk);
  shortFile.resize(40);
  std::vector<uint8_t> notChunk = PresetBytes("Vmt3", chunk);
  notChunk[10] = 'X';  // "FPCh" is the chunk form; anything else is not ours
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loads;
  } cases[] = {
      {"OurId", PresetBytes("Vmt3", chunk), true},
      {"ReversedId", PresetBytes("3tmV", chunk), true},
      {"OlderAcceptedId", PresetBytes("QRNE", chunk), true},
      {"LittleEndianFile", PresetBytes("3tmV", chunk, true), true},
      {"ForeignId", PresetBytes("ABCD", chunk), false},
      {"SizeTopBit", bigSize, false},
      {"SizeBeyondFile", overFile, false},
      {"ZeroSize", zero, false},
      {"NoMagic", badMagic, false},
      {"NotChunkForm", notChunk, false},
      {"ShorterThanHeader", shortFile, false},
      {"ForeignChunk", PresetBytes("Vmt3", MakeBlock("ABCD", 0, {})), false},
  };
  const std::string dir = Dir("cases");
  // Each case first sets the level to 5, so a refused file leaves 5 and an accepted one sets 77.
  for (const auto& c : cases) {
    synth->Tiny().SetInt(0, TinyPart::kLevel, 5);
    const std::string path = dir + "/" + c.name + ".fxp";
    WriteFile(path, c.bytes);
    const int32_t result = synth->LoadPresetFile(0, path.c_str());
    EXPECT_EQ(result > 0, c.loads) << c.name;
    EXPECT_EQ(Level(*synth, 0), c.loads ? 77 : 5) << c.name;
  }
  // A folder, a missing file and /dev/zero all return 0 and leave the level at 5.
  EXPECT_EQ(synth->LoadPresetFile(0, dir.c_str()), 0);  // a folder
  EXPECT_EQ(synth->LoadPresetFile(0, (dir + "/missing.fxp").c_str()), 0);
  EXPECT_EQ(synth->LoadPresetFile(0, "/dev/zero"), 0);
  EXPECT_EQ(Level(*synth, 0), 5);
}

// With kJumpToSaveDir set, a save into a folder that does not exist gives exactly one message box
// naming the path. It stores no load path, sends no automation to the host and creates no file.
TEST_F(PresetTest, FailedSaveSaysSoAndSkipsWhatFollowsASuccess) {
  auto synth = MakeChunk();
  synth->Parts().GetSysGlo().SetBool(0, SysGlo_c::kJumpToSaveDir, true);
  const std::string path = root_ + "/no such folder/Lead.fxp";
  const size_t automated = mapHost_.automated.size();
  synth->SavePresetFile(0, path.c_str());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"File Error - Save failed|" + path});
  char stored[400] = {};
  synth->Parts().GetSynGloIns().GetText(0, SynGloIns_c::kPresetLoadPath, stored, sizeof stored);
  EXPECT_STREQ(stored, "");
  EXPECT_EQ(mapHost_.automated.size(), automated);
  struct stat info {};
  EXPECT_NE(::stat(path.c_str(), &info), 0);
}

// Loading a bank folder loads its first file, a at level 10, and makes the folder's parent the
// browser root. Filling name with X first proves that each name is written with its terminator.
// Index 3 past the three files reads as "empty", while 128 and -1 are refused.
TEST_F(PresetTest, ProgramsAndBanksAreTheFilesAndFoldersOfThePresetRoot) {
  platform::SetClockSource(&TestClock);
  const std::string root = MakeBanks();
  auto synth = MakeChunk();
  ASSERT_GT(synth->Parts().Presets().LoadPresetPath((root + "/Bank A").c_str(), false), 0);
  EXPECT_EQ(Level(*synth, 0), 10);
  EXPECT_STREQ(synth->Parts().Presets().Browser().Root(), root.c_str());
  char name[64];
  const char* expected[] = {"a", "b", "c", "empty"};
  for (int k = 0; k < 4; ++k) {
    std::memset(name, 'X', sizeof name);
    ASSERT_TRUE(synth->getProgramNameIndexed(0, k, name));
    EXPECT_STREQ(name, expected[k]);
  }
  EXPECT_FALSE(synth->getProgramNameIndexed(0, 128, name));
  EXPECT_FALSE(synth->getProgramNameIndexed(0, -1, name));

  // From the host: program 2 of the edit instrument.
  synth->setProgram(2);
  synth->fxIdle();
  EXPECT_EQ(ProgramOf(*synth, 0), 2);
  EXPECT_EQ(Level(*synth, 0), 30);
  // Stepping stays within the list.
  synth->StepInstrumentProgram(0, true);
  EXPECT_EQ(ProgramOf(*synth, 0), 2);
  synth->StepInstrumentProgram(0, false);
  synth->StepInstrumentProgram(0, false);
  synth->StepInstrumentProgram(0, false);
  EXPECT_EQ(ProgramOf(*synth, 0), 0);
  EXPECT_EQ(Level(*synth, 0), 10);
  // From MIDI: a program change on the instrument's channel.
  synth_test::Outputs out(2, 64);
  {
    // A program change to 1 on channel 0 is played through two blocks. fxIdle then completes the
    // load of b at level 20.
    std::vector<uint8_t> pc = {0xC0, 1, 0};
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof event;
    std::memcpy(event.midiData, pc.data(), 3);
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&event);
    synth->processEvents(&events);
    synth->processReplacing(nullptr, out.Pointers(), 64);
    synth->processReplacing(nullptr, out.Pointers(), 64);
  }
  synth->fxIdle();
  EXPECT_EQ(ProgramOf(*synth, 0), 1);
  EXPECT_EQ(Level(*synth, 0), 20);

  // Banks: the folders beside the current one.
  synth->Parts().Presets().SelectBank(0, 1);
  EXPECT_EQ(synth->Parts().GetSynGloIns().GetInt(0, SynGloIns_c::kBank), 1);
  EXPECT_EQ(Level(*synth, 0), 40);
  synth->Parts().Presets().SelectBank(0, 127);
  synth->Parts().Presets().SelectBank(0, 2);
  EXPECT_EQ(synth->Parts().GetSynGloIns().GetInt(0, SynGloIns_c::kBank), 1);
  // Another instrument is not the edited one: nothing.
  synth->Parts().Presets().SelectBank(1, 0);
  EXPECT_EQ(synth->Parts().GetSynGloIns().GetInt(1, SynGloIns_c::kBank), 0);
}

// A program whose file no longer loads, picked by MIDI or by the host: the
// instrument keeps the program it plays, and the host reads that program's
// number and name again; the user is told.
TEST_F(PresetTest, APresetThatIsRefusedMovesNeitherTheProgramNorTheHostsNumber) {
  platform::SetClockSource(&TestClock);
  const std::string root = MakeBanks();
  WriteFile(root + "/Bank A/b.fxp", {'b', 'r', 'o', 'k', 'e', 'n'});
  auto synth = MakeChunk();
  ASSERT_GT(synth->Parts().Presets().LoadPresetPath((root + "/Bank A").c_str(), false), 0);
  ASSERT_EQ(Level(*synth, 0), 10);
  // The stored path is captured so expectStill can check that a refused load does not change it.
  const std::string loadPath = synth->Parts().SideEffects().GetInstrumentPresetPath(0);
  // Checks that instrument 0 still plays program 0 at level 10 and that the host still reads 0 and
  // "a". It also checks that exactly one box says the file could not be loaded, then clears the
  // boxes for the next attempt.
  const auto expectStill = [&] {
    EXPECT_EQ(ProgramOf(*synth, 0), 0);
    EXPECT_EQ(Level(*synth, 0), 10);
    EXPECT_EQ(synth->getProgram(), 0);
    char name[64];
    std::memset(name, 'X', sizeof name);
    synth->getProgramName(name);
    EXPECT_STREQ(name, "a");
    EXPECT_EQ(synth->Parts().SideEffects().GetInstrumentPresetPath(0), loadPath);
    std::lock_guard<std::mutex> hold(sink_.lock);
    ASSERT_EQ(sink_.boxes.size(), 1u);
    EXPECT_NE(sink_.boxes[0].find("could not be loaded"), std::string::npos) << sink_.boxes[0];
    sink_.boxes.clear();
  };
  ClearBoxes();
  {
    SCOPED_TRACE("MIDI program change");
    synth_test::Outputs out(2, 64);
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof event;
    event.midiData[0] = static_cast<char>(0xC0);
    event.midiData[1] = 1;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&event);
    synth->processEvents(&events);
    synth->processReplacing(nullptr, out.Pointers(), 64);
    synth->fxIdle();
    expectStill();
  }
  {
    SCOPED_TRACE("host");
    synth->setProgram(1);
    synth->fxIdle();
    expectStill();
  }
  // A program that loads still moves both.
  synth->setProgram(2);
  synth->fxIdle();
  EXPECT_EQ(ProgramOf(*synth, 0), 2);
  EXPECT_EQ(synth->getProgram(), 2);
  EXPECT_EQ(Level(*synth, 0), 30);
}

// After a bank load at 200000, a program change 500 later is ignored and the bank's level of 55
// stays. One made 2500 later loads c at 30. The window in which changes are ignored lies somewhere
// between these two times.
TEST_F(PresetTest, ProgramChangeRightAfterABankKeepsTheBanksPrograms) {
  platform::SetClockSource(&TestClock);
  const std::string root = MakeBanks();
  auto synth = MakeChunk();
  ASSERT_GT(synth->Parts().Presets().LoadPresetPath((root + "/Bank A").c_str(), false), 0);
  synth->Tiny().SetInt(0, TinyPart::kLevel, 55);
  const std::vector<uint8_t> bank = Save(*synth, false);
  gNow.store(200000);
  ASSERT_GT(Load(*synth, bank, false), 0);
  gNow.store(200500);
  synth->setProgram(2);
  synth->fxIdle();
  EXPECT_EQ(Level(*synth, 0), 55);
  gNow.store(202500);
  synth->setProgram(2);
  synth->fxIdle();
  EXPECT_EQ(Level(*synth, 0), 30);
}

// The foreign path uses backslashes and a folder tree that does not exist locally. The expected
// values show it resolved to Bank B under the local root: bank 1, program 0, named x.
TEST_F(PresetTest, BankFromAnotherMachineFindsItsPresetsUnderTheLocalRoot) {
  const std::string root = MakeBanks();
  auto synth = MakeChunk();
  ASSERT_GT(synth->Parts().Presets().LoadPresetPath((root + "/Bank A").c_str(), false), 0);
  // The same bank saved where the presets lived in another folder tree.
  synth->Parts().Presets().SetInstrumentPresetPath(0, "C:\\Users\\Someone\\Presets\\Bank B\\x.fxp");
  const std::vector<uint8_t> bank = Save(*synth, false);
  auto other = MakeChunk();
  ASSERT_GT(other->Parts().Presets().LoadPresetPath((root + "/Bank A").c_str(), false), 0);
  ASSERT_GT(Load(*other, bank, false), 0);
  EXPECT_EQ(other->Parts().GetSynGloIns().GetInt(0, SynGloIns_c::kBank), 1);
  EXPECT_EQ(ProgramOf(*other, 0), 0);
  char name[64];
  ASSERT_TRUE(other->getProgramNameIndexed(0, 0, name));
  EXPECT_STREQ(name, "x");
}

// In the Utf8 case the prefix is 22 bytes. The two-byte character would end at byte 24, past the
// host's 23, so the host gets the prefix alone. In the file, the prefix plus that character plus
// "ab" is 26 bytes, and the three-byte character would end at byte 29, past 27, so it is dropped.
TEST_F(PresetTest, LongNamesAreCutToTheFieldsTheyGoIntoBetweenCharacters) {
  // The host's limit is 23 bytes, the file's name field 27.
  const std::string prefix = "Warm Pad Layer Number ";  // 22 bytes
  const struct {
    const char* name;
    std::string program;
    std::string host;
    std::string file;
  } cases[] = {
      {"Plain", "A Program Name Far Longer Than Any Field", "A Program Name Far Long", "A Program Name Far Longer T"},
      // "\u00e9" (2 bytes) across the host's limit, "\u20ac" (3 bytes) across the field's.
      {"Utf8", prefix + "\xC3\xA9" + "ab" + "\xE2\x82\xAC" + "x", prefix, prefix + "\xC3\xA9" + "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = Dir(c.name);
    Preset(dir + "/" + c.program + ".fxp", 12);
    auto synth = MakeChunk();
    ASSERT_GT(synth->Parts().Presets().LoadPresetPath(dir.c_str(), false), 0);
    char name[64];
    std::memset(name, 'X', sizeof name);
    ASSERT_TRUE(synth->getProgramNameIndexed(0, 0, name));
    EXPECT_EQ(std::string(name), c.host);
    const std::string saved = dir + "/saved.fxp";
    synth->SavePresetFile(0, saved.c_str());
    const std::vector<uint8_t> file = ReadFile(saved);
    ASSERT_GT(file.size(), 60u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 28)), c.file);
    // Every byte after the cut name up to byte 55 must be zero.
    for (size_t i = 28 + c.file.size(); i < 56; ++i) EXPECT_EQ(file[i], 0) << i;
  }
}

// A host is installed before the synth is built and removed at the end. The accepted codes include
// the reversed form of the two that appear in both orders.
TEST(PresetFormat, AcceptedCodesInEitherOrder) {
  synth_test::FakeHost host;
  synth_test::InstallHost(&host);
  ChunkSynth synth(&synth_test::HostCallback);
  const struct {
    const char* code;
    bool accepted;
  } cases[] = {{"Vmt3", true},  {"3tmV", true},  {"V2m3", true},  {"QRNE", true},     {"ENRQ", true},
               {"ABCD", false}, {"Vmt4", false}, {",Vmt", false}, {"\0\0\0\0", false}};
  for (const auto& c : cases) {
    const auto* b = reinterpret_cast<const uint8_t*>(c.code);
    // The first character becomes the most significant byte, matching the big-endian order of the
    // file header.
    const auto code =
        static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
    EXPECT_EQ(synth.Parts().Presets().IsAcceptedFormat(code), c.accepted) << c.code;
  }
  synth_test::InstallHost(nullptr);
}

}  // namespace
}  // namespace synth_presets_test
}  // namespace chunk_test
