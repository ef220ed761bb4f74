// The product's program rules as a host meets them: programs written by an
// older version, built here byte by byte from the stored layout and handed
// over as a preset chunk, arrive converted; every program obeys the rules a
// program change applies; a new instance starts with the product's
// envelope defaults.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "product/Dravo.h"
#include "shell/SynGlo.h"
#include "shell/SynthParts.h"
#include "tests/product/product_support.h"
#include "variators/VariatorInst.h"

namespace product_test {
namespace {

// ---- the stored layout, written without the code under test --------------------

void Word(std::vector<uint8_t>& out, int32_t value) {
  const auto w = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(w >> shift));
}

// A text or list record: its length (text, terminator, padding to a word),
// then the bytes.
void Text(std::vector<uint8_t>& out, const std::string& text) {
  const size_t n = (text.size() + 1 + 3) / 4 * 4;
  Word(out, static_cast<int32_t>(n));
  for (size_t i = 0; i < n; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// A module block: the id with its first letter in the top byte of a
// little-endian word, the whole size, the row's key, then the records.
std::vector<uint8_t> Block(const char* id, int32_t key, const std::vector<uint8_t>& records) {
  std::vector<uint8_t> out;
  Word(out, (id[0] << 24) | (id[1] << 16) | (id[2] << 8) | id[3]);
  Word(out, static_cast<int32_t>(12 + records.size()));
  Word(out, key);
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

// What an older program holds in the instrument-global block: the records
// up to "Gen2 Routing" (101); later parameters did not exist.
struct OldGlobals {
  int32_t detune = 0;    // cents x 10
  int32_t spread = 0;    // "Unusued Spread"
  int32_t genMix = 500;  // "Unusued GenMix", 0..1000
  std::string routing = "Mix";
  bool volumeSwitch = true;  // "DMVol"
  std::string effect0 = "DELAY     ";
  bool effect0On = true;
};

std::vector<uint8_t> GlobalsBlock(const OldGlobals& old) {
  std::vector<uint8_t> r;
  Word(r, 200);            // 0 version
  Text(r, "Old Program");  // 1
  Word(r, -30);            // 2 main volume
  Word(r, 60);             // 3 scale centre
  Word(r, old.detune);     // 4
  Text(r, "LP24");         // 5 filter type
  Word(r, 100);            // 6 envelope depth
  Word(r, 0);              // 7 inversion
  for (int i = 8; i < 32; ++i) Text(r, "    - - -   ");
  for (int i = 32; i < 56; ++i) Word(r, 0);
  for (int i = 56; i < 80; ++i) Text(r, "      - - -     ");
  Word(r, old.volumeSwitch ? 1 : 0);  // 80
  Word(r, 1);                         // 81
  Word(r, 1);                         // 82
  Word(r, old.spread);                // 83
  Word(r, old.genMix);                // 84
  Text(r, "");                        // 85
  Text(r, "");                        // 86
  Text(r, old.routing);               // 87
  Word(r, 0);                         // 88
  Word(r, 0);                         // 89
  Text(r, "Oscillator  ");            // 90
  Text(r, "Time Sampler");            // 91
  Word(r, 1);                         // 92
  Word(r, 1);                         // 93
  Text(r, "Settings");                // 94
  Text(r, "Settings");                // 95
  Text(r, " all");                    // 96
  Text(r, old.effect0);               // 97
  Word(r, old.effect0On ? 1 : 0);     // 98
  Text(r, "DELAY     ");              // 99
  Word(r, 1);                         // 100
  Text(r, "Mix");                     // 101
  return Block("SYG2", 0, r);
}

// Version, switch, and for the saturation and the distortion "Intense".
std::vector<uint8_t> ShortBlock(const char* id, int32_t key, std::vector<int32_t> values) {
  std::vector<uint8_t> r;
  for (int32_t v : values) Word(r, v);
  return Block(id, key, r);
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> blocks) {
  std::vector<uint8_t> out;
  for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// ---- the instance ------------------------------------------------------------------

// Graph ids of voice 0's modules and parameter numbers used below.
constexpr int32_t kEnvelopeId[7] = {44, 45, 46, 47, 48, 49, 50};  // M1, M2, M3, M4, F1, F2, A
constexpr int32_t kOscillatorId[2] = {52, 53};
constexpr int32_t kTimeSamplerId[2] = {56, 57};
constexpr int32_t kSaturationId = 70;
constexpr int32_t kBalanceId[2] = {80, 81};
constexpr int32_t kDTime = 2, kSLevel = 3, kRTime = 5, kPitchScale = 6, kVelocityScale = 7;

class ProgramsTest : public OpenedProductFixture {
 protected:
  // As a host restores a preset chunk.
  VstIntPtr LoadPreset(std::vector<uint8_t> bytes) {
    AEffect* e = dravo->getAeffect();
    return e->dispatcher(e, effSetChunk, 1, static_cast<VstIntPtr>(bytes.size()), bytes.data(), 0.0f);
  }
  int32_t G(int32_t n) { return dravo->GetGlobals().GetInt(0, n); }
  int32_t Voice(int32_t graphId, int32_t n) {
    Part_c* p = dravo->GetVoicePart(0).GraphModule(graphId);
    return p ? p->GetInt(0, n) : -99999;
  }
};

TEST_F(ProgramsTest, OlderDetuneBecomesASpreadOverTheFourLayersAndTheProgramCountsAsConverted) {
  const struct {
    const char* name;
    int32_t detune;
    int32_t step;
  } cases[] = {{"TenthsBelowOneStep", 10, 1}, {"None", 0, 0}, {"FortyFive", 45, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dravo->GetGlobals().SetInt(0, 177, 77);  // marks a value the conversion must replace
    OldGlobals old;
    old.detune = c.detune;
    ASSERT_GT(LoadPreset(GlobalsBlock(old)), 0);
    EXPECT_EQ(G(177), c.step);
    EXPECT_EQ(G(178), -c.step);
    EXPECT_EQ(G(179), c.step);
    EXPECT_EQ(G(180), -c.step);
    EXPECT_EQ(G(4), -1);
  }
}

TEST_F(ProgramsTest, OlderMixOfLayersOneAndTwoBecomesTheirVolumesInFifthsOfADecibel) {
  const int32_t lowest = dravo->GetGlobals().GetParameter(0, 182)->GetMin();
  const struct {
    const char* name;
    int32_t genMix;
    const char* routing;
    int32_t first, second;
  } cases[] = {
      {"HalfMixed", 500, "Mix", -29, -29},
      {"HalfFrequencyModulated", 500, "FM ", -29, 0},
      // Layer 2 silent in the older mix: its volume goes to its lowest.
      {"OnlyLayerOne", 0, "Mix", 0, lowest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dravo->GetGlobals().SetInt(0, 181, 5);
    dravo->GetGlobals().SetInt(0, 182, 5);
    OldGlobals old;
    old.genMix = c.genMix;
    old.routing = c.routing;
    ASSERT_GT(LoadPreset(GlobalsBlock(old)), 0);
    EXPECT_EQ(G(181), c.first);
    EXPECT_EQ(G(182), c.second);
  }
}

TEST_F(ProgramsTest, OlderSpreadReachesLayerOneOnlyWhenMixed) {
  for (const char* routing : {"Mix", "FM "}) {
    SCOPED_TRACE(routing);
    OldGlobals old;
    old.spread = 150;
    old.routing = routing;
    ASSERT_GT(LoadPreset(GlobalsBlock(old)), 0);
    const int32_t expectedLayer1 = std::string(routing) == "Mix" ? 150 : 0;
    EXPECT_EQ(Voice(kOscillatorId[0], 12), expectedLayer1);
    EXPECT_EQ(Voice(kTimeSamplerId[0], 9), expectedLayer1);
    EXPECT_EQ(Voice(kOscillatorId[1], 12), 150);
    EXPECT_EQ(Voice(kTimeSamplerId[1], 9), 150);
  }
}

TEST_F(ProgramsTest, OlderEffectSlotZeroMovesToRackXAndTheOldDistortionOpensTheFilterSlot) {
  const struct {
    const char* name;
    int32_t distortion;
    bool effect0On;
    int32_t slot0On;
  } cases[] = {{"NoDistortion", 0, true, 0}, {"Distortion", 40, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OldGlobals old;
    old.effect0 = "CHORUS    ";
    old.effect0On = c.effect0On;
    ASSERT_GT(LoadPreset(Join({GlobalsBlock(old), ShortBlock("VD01", 2, {200, 1, c.distortion})})), 0);
    // The chorus goes to slot 2; slots 3 to 5 (all "DELAY" before) give way
    // in turn to the smallest type the other three leave: 1, then 2; the
    // last one then collides with none and keeps 0.
    EXPECT_EQ(G(108), 3);
    EXPECT_EQ(G(110), 1);
    EXPECT_EQ(G(112), 2);
    EXPECT_EQ(G(114), 0);
    EXPECT_EQ(G(109), c.effect0On ? 1 : 0);
    EXPECT_EQ(G(97), 5);  // "FILTER"
    EXPECT_EQ(G(98), c.slot0On);
    EXPECT_FLOAT_EQ(dravo->GetGlobals().GetNormalised(0, 186), 1.0f);
  }
}

TEST_F(ProgramsTest, OlderProgramGetsTheCurrentVoiceAndVelocitySettings) {
  for (bool volumeSwitch : {true, false}) {
    SCOPED_TRACE(volumeSwitch);
    OldGlobals old;
    old.volumeSwitch = volumeSwitch;
    ASSERT_GT(
        LoadPreset(Join({GlobalsBlock(old), ShortBlock("VD01", 0, {200, 1, 80}), ShortBlock("VF01", 0, {200, 0})})), 0);
    EXPECT_EQ(G(117), 0);  // second filter path off
    EXPECT_EQ(G(100), 0);  // effect slot 1 off
    EXPECT_EQ(G(116), 0);  // path 1 follows its stored filter switch
    EXPECT_EQ(Voice(kSaturationId, 2), 0);
    EXPECT_EQ(Voice(kBalanceId[0], 2), -100);
    EXPECT_EQ(Voice(kBalanceId[1], 2), -100);
    EXPECT_EQ(Voice(kEnvelopeId[0], kRTime), 10000);
    EXPECT_EQ(Voice(kEnvelopeId[1], kRTime), 10000);
    EXPECT_EQ(G(174), volumeSwitch ? 100 : 0);
    EXPECT_EQ(G(175), 0);
    EXPECT_EQ(G(176), 0);
  }
}

TEST_F(ProgramsTest, CurrentProgramIsNotConverted) {
  OldGlobals current;
  current.detune = -1;
  current.genMix = 0;
  dravo->GetGlobals().SetInt(0, 177, 7);
  dravo->GetGlobals().SetInt(0, 181, -20);
  ASSERT_GT(LoadPreset(GlobalsBlock(current)), 0);
  // Parameters after the stored ones start from their defaults; the
  // conversion would have written the spread and the mix volume.
  EXPECT_EQ(G(4), -1);
  EXPECT_EQ(G(177), 0);
  EXPECT_EQ(G(181), dravo->GetGlobals().GetParameter(0, 181)->GetDefault());
  EXPECT_EQ(G(98), 1);
  EXPECT_EQ(G(117), 1);
}

TEST_F(ProgramsTest, BankOf128ProgramsLoadsTheFirstIntoTheOneInstrument) {
  // A bank written for 128 program slots: "PROG" 0 to 127, each wrapping a
  // current program that differs in its mix.
  std::vector<uint8_t> bank;
  for (int32_t p = 0; p < 128; ++p) {
    OldGlobals program;
    program.detune = -1;
    program.genMix = 300 + p;
    const std::vector<uint8_t> block = Block("PROG", p, GlobalsBlock(program));
    bank.insert(bank.end(), block.begin(), block.end());
  }
  AEffect* e = dravo->getAeffect();
  EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, static_cast<VstIntPtr>(bank.size()), bank.data(), 0.0f),
            static_cast<VstIntPtr>(bank.size()));
  EXPECT_EQ(G(84), 300);
  EXPECT_EQ(G(4), -1);
}

TEST_F(ProgramsTest, EveryProgramChangeClearsEnvelopeScalingAndSpreadsTheChoruses) {
  OldGlobals current;
  current.detune = -1;
  for (int32_t env : kEnvelopeId) {
    ASSERT_NE(dravo->GetVoicePart(0).GraphModule(env), nullptr);
    dravo->GetVoicePart(0).GraphModule(env)->SetInt(0, kPitchScale, 50);
    dravo->GetVoicePart(0).GraphModule(env)->SetInt(0, kVelocityScale, 50);
  }
  ASSERT_GT(LoadPreset(GlobalsBlock(current)), 0);
  for (int32_t env : kEnvelopeId) {
    EXPECT_EQ(Voice(env, kPitchScale), 0) << env;
    EXPECT_EQ(Voice(env, kVelocityScale), 0) << env;
  }
  for (int32_t rack = 0; rack < 3; ++rack) {
    VariatorInst_c* chorus = dravo->GetInstrumentPart().GetRack(rack).Module(3);
    ASSERT_NE(chorus, nullptr);
    EXPECT_EQ(chorus->GetInt(0, 7), 1) << rack;
  }
}

TEST_F(ProgramsTest, EditorSelectorsStopAtTheOneInstrumentAndTheSeventhPage) {
  dravo->Parts().GetSynGlo().SetInt(0, SynGlo_c::kEditIns, 5);
  dravo->Parts().GetSynGlo().SetInt(0, SynGlo_c::kEditPage, 9);
  EXPECT_EQ(dravo->Parts().GetSynGlo().GetInt(0, SynGlo_c::kEditIns), 0);
  EXPECT_EQ(dravo->Parts().GetSynGlo().GetInt(0, SynGlo_c::kEditPage), 6);
}

TEST_F(ProgramsTest, NewInstanceStartsWithTheProductsEnvelopeDefaults) {
  for (int32_t env : {kEnvelopeId[4], kEnvelopeId[5]}) {
    EXPECT_EQ(Voice(env, kDTime), 100) << env;   // 0.100 s
    EXPECT_EQ(Voice(env, kSLevel), 269) << env;  // 0.269
  }
  for (int32_t env : {kEnvelopeId[0], kEnvelopeId[1]}) EXPECT_EQ(Voice(env, kRTime), 10000) << env;  // 10 s
}

}  // namespace
}  // namespace product_test
