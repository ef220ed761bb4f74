// The instrument-global parameter part: every descriptor against the list
// of the 221 parameters, the older texts that stored programs hold, and the
// set's chunk block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/ParaSet.h"
#include "product/DravoGlo.h"

namespace product_globals_test {

namespace {

// The flags a row expects when the descriptor should carry none of the five bits that FlagBits
// collects.
constexpr uint32_t kNoFlags = 0;
constexpr float kLinear = 0.0f;
// Curve for the rows that pass it explicitly (Detune, the two spread and mix rows that take it,
// and the six wet levels); the Text, List, OffOn and Db helpers always use kLinear.
constexpr float kCurve4 = 4.0f;

// One row of the parameter list: indices first..last share everything but
// possibly the name (one name for all, or one per index).
struct Expected {
  // Indices first to last are inclusive. names holds either one name shared by the whole range or
  // exactly last - first + 1 names, one per index; the descriptor test asserts this before using
  // the row.
  int32_t first;
  int32_t last;
  std::vector<const char*> names;
  ParamType type;
  int32_t min;
  int32_t max;
  int32_t defaultValue;
  const char* unit;
  int32_t decimals;  // digits, or a list's entry width
  uint32_t flags;
  float curve;
  int32_t displayCut;
  // Entries are read at the width stored in decimals, the first entry standing for min. For
  // example, kFilterTypes at width 4 gives four entries for the range -1..2, so the third entry is
  // value 1.
  const char* entries;  // lists: the whole entry text; null: none
};

// Four entries of four characters: one for each value of the range -1..2 used by parameters 5 and
// 120.
constexpr const char* kFilterTypes = "LP12LP24 BP  HP ";
// Four entries of twelve characters for the range 0..3 of the first two generator types.
// kUpperGenTypes below holds only the first three, for the range 0..2 of generators 2 and 3.
constexpr const char* kGenTypes = "Oscillator  Time SamplerTolvaren    Loop Sampler";
constexpr const char* kUpperGenTypes = "Oscillator  Time SamplerTolvaren    ";
// Twelve entries of ten characters, one for each value of the range 0..11 shared by every effect
// slot's type.
constexpr const char* kEffects =
    "DELAY     ST-DELAY  PING PONG CHORUS    PHASER    FILTER    REVERB    FLANGER   GATOR     ST-ENHANC PARAM-EQ  "
    "CRUSHER   ";
// Twenty-nine entries of twelve characters, one for each value -1..27 of the 24 modulation
// sources. The test compares them with each row's current code in Sources().
constexpr const char* kSources =
    "    - - -     Note Log    Note Lin    Velocity  Aftertouch  Pitch Wheel ModulatWheelBreathContr  FootContr  "
    "ExpressContrCC16 Contr  CC17 Contr  CC18 Contr  CC19 Contr     LFO 1       LFO 2       LFO 3       LFO 4    "
    "GenEnvelope1GenEnvelope2ModEnvelope1ModEnvelope2Fil1EnvelopeFil2EnvelopeAmp EnvelopeGlide Curve Arpeggiator "
    "Alternate   Constant    ";
// Two entries of width 3, which is why every OffOn row carries 3 in its decimals field.
constexpr const char* kOffOn = "OffOn ";

// Builds an off/on row with the range 0..1, no unit, linear curve, no display cut and the shared
// off/on entries; only the default varies.
Expected OffOn(int32_t first, int32_t last, std::vector<const char*> names, int32_t def) {
  return {first, last, std::move(names), ParamType::OffOn, 0, 1, def, "", 3, kNoFlags, kLinear, 0, kOffOn};
}

// Text parameters have a zero range and default and no entries. The only flag passed so far is
// file-name-only, for 85..86.
Expected Text(int32_t first, int32_t last, std::vector<const char*> names, uint32_t flags = kNoFlags) {
  return {first, last, std::move(names), ParamType::Text, 0, 0, 0, "", 0, flags, kLinear, 0, nullptr};
}

// The arguments run unit, min, max, decimals, default, not in the struct's field order. Curve and
// display cut are optional, so only Detune, the wet levels and Mod.Amount give them.
Expected Num(int32_t first, int32_t last, std::vector<const char*> names, const char* unit, int32_t min, int32_t max,
             int32_t decimals, int32_t def, float curve = kLinear, int32_t cut = 0) {
  return {first, last, std::move(names), ParamType::Numeric, min, max, def, unit, decimals, kNoFlags,
          curve, cut,  nullptr};
}

// The entry width goes into the decimals field, the same field the descriptor itself uses for it.
Expected List(int32_t first, int32_t last, std::vector<const char*> names, int32_t min, int32_t max, int32_t width,
              int32_t def, const char* entries, uint32_t flags = kNoFlags) {
  return {first, last, std::move(names), ParamType::List, min, max, def, "", width, flags, kLinear, 0, entries};
}

// Decibel rows always top out at 0 dB and carry the minus-infinity flag; lowest becomes min, the
// value that displays as "-oo".
Expected Db(int32_t first, int32_t last, std::vector<const char*> names, int32_t lowest, int32_t def) {
  return {first,   last, std::move(names), ParamType::Decibel, lowest, 0, def, "dB", 0, kParamFlagMinusInfinity,
          kLinear, 0,    nullptr};
}

// The list of parameters 1 to 220 as the instrument defines them.
std::vector<Expected> ParameterList() {
  // Every index from 1 to 220 must be claimed by exactly one row, as the descriptor test counts.
  // Scal.Centr is spelled out in full because no helper builds a note row with its note-name flag.
  return {
      Text(1, 1, {"PrgName"}),
      Db(2, 2, {"Main Vol."}, -151, -30),
      {3, 3, {"Scal.Centr"}, ParamType::Note, 24, 108, 60, "", 0, kParamFlagNoteName, kLinear, 0, nullptr},
      Num(4, 4, {"Detune"}, "cent", -1, 500, 1, -1, kCurve4),
      List(5, 5, {"FilterType"}, -1, 2, 4, 0, kFilterTypes),
      Num(6, 6, {"EnvDepth"}, "", 0, 100, 2, 100),
      OffOn(7, 7, {"EnvInv"}, 0),
      List(8, 31, {"Mod.Source"}, -1, 27, 12, -1, kSources),
      Num(32, 55, {"Mod.Amount"}, "", -10000, 10000, 4, 0, kLinear, 5),
      // The destination entry text is checked against the destination table below.
      List(56, 79, {"Mod.Dest."}, -1, 56, 16, -1, nullptr),
      OffOn(80, 82, {"DMVol", "DMVel", "DMWh "}, 1),
      Num(83, 83, {"Unusued Spread"}, "cent", 0, 2000, 2, 0, kCurve4),
      Num(84, 84, {"Unusued GenMix"}, "% Gen2", 0, 1000, 3, 500),
      Text(85, 86, {"Unused"}, kParamFlagFileNameOnly),
      List(87, 87, {"Gen0 Routing"}, 0, 2, 3, 0, "MixAM FM "),
      OffOn(88, 89, {"Unused"}, 0),
      List(90, 90, {"Gen 0 Type"}, 0, 3, 12, 0, kGenTypes),
      List(91, 91, {"Gen 1 Type"}, 0, 3, 12, 1, kGenTypes),
      OffOn(92, 93, {"Gen 0 OnOff", "Gen 1 OnOff"}, 1),
      List(94, 95, {"Unused"}, 0, 1, 8, 0, "SettingsLooppnts"),
      List(96, 96, {"Voices"}, 1, 13, 4, 13, "mono  2   3   4   5   6   7   8   9  10  11  12  all",
           kParamFlagInfiniteMax),
      List(97, 97, {"Eff 0 Type"}, 0, 11, 10, 0, kEffects),
      OffOn(98, 98, {"Eff 0 On"}, 1),
      List(99, 99, {"Eff 0 Type"}, 0, 11, 10, 0, kEffects),
      OffOn(100, 100, {"Eff 1 On"}, 1),
      List(101, 101, {"Gen2 Routing"}, 0, 2, 3, 0, "MixAM FM "),
      List(102, 103, {"Gen 2 Type", "Gen 3 Type"}, 0, 2, 12, 0, kUpperGenTypes),
      OffOn(104, 105, {"Gen 2 OnOff", "Gen 3 OnOff"}, 0),
      List(106, 107, {"Var 0 Type", "Var 1 Type"}, 0, 1, 8, 0, "Classic Alltype "),
      List(108, 108, {"Eff X0 Type"}, 0, 11, 10, 0, kEffects),
      OffOn(109, 109, {"Eff X0 On"}, 0),
      List(110, 110, {"Eff X1 Type"}, 0, 11, 10, 0, kEffects),
      OffOn(111, 111, {"Eff X1 On"}, 0),
      List(112, 112, {"Eff X2 Type"}, 0, 11, 10, 0, kEffects),
      OffOn(113, 113, {"Eff X2 On"}, 0),
      List(114, 114, {"Eff X3 Type"}, 0, 11, 10, 0, kEffects),
      OffOn(115, 115, {"Eff X3 On"}, 0),
      OffOn(116, 117, {"Var 0 On", "Var 1 On"}, 1),
      Num(118, 119, {"F0 Cut KeyF "}, "", 0, 100, 2, 0),
      List(120, 120, {"FilterType"}, -1, 2, 4, 0, kFilterTypes),
      Num(121, 121, {"EnvDepth"}, "", 0, 100, 2, 100),
      OffOn(122, 122, {"EnvInv"}, 0),
      Text(123, 124, {"Import Sampler 0 SF2 Path", "Import Sampler 1 SF2 Path"}),
      OffOn(125, 148, {"Mod.Active"}, 1),
      OffOn(149, 152, {"LFO0 Perm", "LFO1 Perm", "LFO2 Perm", "LFO3 Perm"}, 0),
      List(153, 153, {"Env Sel"}, 0, 4, 2, 4, "M1M2M3M4A "),
      List(154, 154, {"LFO Sel"}, 0, 3, 1, 0, "1234"),
      Num(155, 155, {"Sample 0 Scrolling"}, "", 0, 7, 0, 0),
      Num(156, 156, {"Sample 0 Editing"}, "", 0, 7, 0, 0),
      Num(157, 157, {"Sample 0 Shown"}, "", 0, 63, 0, 0),
      Num(158, 158, {"Sample 1 Scrolling"}, "", 0, 7, 0, 0),
      Num(159, 159, {"Sample 1 Editing"}, "", 0, 7, 0, 0),
      Num(160, 160, {"Sample 1 Shown"}, "", 0, 63, 0, 0),
      List(161, 162, {"SD Zoom 0", "SD Zoom 1"}, 0, 13, 4, 6,
           "   1   2   4   8  16  32  64 128 256 5121024204840968192"),
      Num(163, 164, {"SD Slider 0", "SD Slider 1"}, "pm", 0, 1000, 3, 0),
      Num(165, 166, {"SD Slider Size 0", "SD Slider Size 1"}, "pm", 10, 1000, 3, 1000),
      List(167, 173, {"Var 0 Env", "Var 1 Env", "Mod 0 Env", "Mod 1 Env", "Mod 2 Env", "Mod 3 Env", "Amp Env"}, 0, 1, 6,
           0, "ADSFR EnhEnv"),
      Num(174, 174, {"Vel->Vol"}, "%", 0, 100, 2, 66),
      Num(175, 176, {"Vel->F1Cut", "Vel->F2Cut"}, "%", 0, 100, 2, 15),
      Num(177, 180, {"G3 Cent"}, "cent", -100, 100, 0, 0),
      Db(181, 184, {"Gen0 Vol.", "Gen1 Vol.", "Gen2 Vol.", "Gen3 Vol."}, -181, -15),
      OffOn(185, 185, {"Keys"}, 1),
      Num(186, 191, {"Fx0 Wet", "Fx1 Wet", "Fx2 Wet", "Fx3 Wet", "Fx4 Wet", "Fx5 Wet"}, "%", 0, 1000, 3, 100, kCurve4),
      OffOn(192, 197, {"Pow 51 0 ", "Pow 51 1 ", "Pow 51 2 ", "Pow 51 3 ", "Pow 51 4 ", "Pow 51 5 "}, 0),
      OffOn(198, 198, {"Pow 51 6 "}, 1),
      Num(199, 200, {"Var0Pan", "Var1Pan"}, "", -100, 100, 2, 0),
      Num(201, 201, {"Exactness"}, "%", 85, 100, 2, 100),
      List(202, 205, {"File IO Env", "File IO EF0", "File IO EF1", "File IO LFO"}, 2, 4, 5, 2, "Copy PasteInit "),
      Db(206, 207, {"Gen0 Vol."}, -121, -15),
      List(208, 211, {"File IO Gn0", "File IO Gn1", "File IO Gn2", "File IO Gn3"}, 0, 4, 5, 2,
           "Load Save Copy PasteInit "),
      Text(212, 215, {"Export Sample 0", "Export Sample 1", "Export Sample 2", "Export Sample 3"}),
      Text(216, 219, {"ExpWTG Sample 0", "ExpWTG Sample 1", "ExpWTG Sample 2", "ExpWTG Sample 3"}),
      OffOn(220, 220, {"New Analog Osc"}, 1),
  };
}

// A list value with its current text and the older texts read as it.
struct Destination {
  // The list value that the current code and all older names must read back as; -1 is the "none"
  // row.
  int32_t value;
  // The current entry text: 16 characters wide for destinations and 12 for sources, matching the
  // list widths.
  const char* code;
  // Texts that stored programs may still hold. An empty vector means only the current code is
  // accepted.
  std::vector<const char*> olderNames;
};

// The destinations, with every older name under which a program may hold them.
const std::vector<Destination>& Destinations() {
  // Rows must stay in value order from -1 upward, since Joined concatenates their codes into the
  // list's whole entry text: 58 rows of 16 characters, checked as 928 bytes.
  static const std::vector<Destination> kTable = {
      {-1, "      - - -     ", {"    - - -       ", "   --           "}},
      {0, "Gen 1   $Ampl   ", {" Ampl Gen 1     ", "Ampl 1          ", " Ampl Osc 1     "}},
      {1, "Gen 1   $Pitch  ", {"Pitch Gen 1     ", "Pitch 1         ", "Pitch Osc 1     "}},
      {2, "Gen 1   $Aux Mod", {"AuxMod Gen 1    ", "PW Gen 1        ", "Pulsewidth 1    ", "AuxMod Osc 1    "}},
      {3, "Gen 1   $Balance", {"Balance Gen1    ", "Osc1Balance     ", "Balance Osc1    "}},
      {4, "Gen 1   $S-Start", {"SampleStart1    "}},
      {5, "Gen 2   $Ampl   ", {" Ampl Gen 2     ", "Ampl 2          ", " Ampl Osc 2     "}},
      {6, "Gen 2   $Pitch  ", {"Pitch Gen 2     ", "Pitch 2         ", "Pitch Osc 2     "}},
      {7,
       "Gen 2   $Aux Mod",
       {"AuxMod Gen 2    ", "PW Gen 2        ", "Time 2          ", "Time Samp 2     ", "Pulsewidth 2    ",
        "AuxMod Osc 2    "}},
      {8, "Gen 2   $Balance", {"Balance Gen2    ", "Osc2Balance     ", "Balance Osc2    "}},
      {9, "Gen 2   $S-Start", {"SampleStart2    "}},
      {10, "Gen 3   $Ampl   ", {" Ampl Gen 3     ", "Ampl 3          ", " Ampl Osc 3     "}},
      {11, "Gen 3   $Pitch  ", {"Pitch Gen 3     ", "Pitch 3         ", "Pitch Osc 3     "}},
      {12, "Gen 3   $Aux Mod", {"AuxMod Gen 3    ", "AuxMod Osc 3    "}},
      {13, "Gen 3   $Balance", {"Balance Gen3    ", "Osc3Balance     ", "Balance Osc3    "}},
      {14, "Gen 4   $Ampl   ", {" Ampl Gen 4     ", "Ampl 4          ", " Ampl Osc 4     "}},
      {15, "Gen 4   $Pitch  ", {"Pitch Gen 4     ", "Pitch 4         ", "Pitch Osc 4     "}},
      {16, "Gen 4   $Aux Mod", {"AuxMod Gen 4    ", "AuxMod Osc 4    "}},
      {17, "Gen 4   $Balance", {"Balance Gen4    ", "Osc4Balance     ", "Balance Osc4    "}},
      {18, "Filter 1$Cutoff ", {"  Cutoff 1      ", "Cutoff          ", "   Cutoff       "}},
      {19, "Filter 1$Resonan", {" Resonance 1    ", "Resonanc        ", " Resonance      "}},
      {20, "Filter 1$EnvDpth", {"Env-Depth 1     "}},
      {21, "Filter 1$Aux Mod", {"AuxMod Fil 1    "}},
      {22, "Filter 1$Pan    ", {" Pan Fil 1      "}},
      {23, "Filter 1$Ampl   ", {"Fil 1 Ampli     "}},
      {24, "Filter 2$Cutoff ", {"  Cutoff 2      "}},
      {25, "Filter 2$Resonan", {" Resonance 2    "}},
      {26, "Filter 2$EnvDpth", {"Env-Depth 2     "}},
      {27, "Filter 2$Aux Mod", {"AuxMod Fil 2    "}},
      {28, "Filter 2$Pan    ", {" Pan Fil 2      "}},
      {29, "Filter 2$Ampl   ", {"Fil 2 Ampli     "}},
      {30, "Main    $Ampl   ", {" Main Ampli     ", "Mast.Amp        "}},
      {31, "Main    $Pitch  ", {" Main Pitch     ", "Mast.Pit        "}},
      {32, "Matrix  $Depth 1", {"Mod Depth 1     ", "ModAmt 1        "}},
      {33, "Matrix  $Depth 2", {"Mod Depth 2     ", "ModAmt 2        "}},
      {34, "Matrix  $Depth 3", {"Mod Depth 3     ", "ModAmt 3        "}},
      {35, "Matrix  $Depth 4", {"Mod Depth 4     ", "ModAmt 4        "}},
      {36, "LFOSpeed$LFO 1  ", {"LFO 1 Speed     ", "LFO1 Frq        "}},
      {37, "LFOSpeed$LFO 2  ", {"LFO 2 Speed     ", "LFO2 Frq        "}},
      {38, "Loop 1  $Start  ", {"Loop Start 1    "}},
      {39, "Loop 1  $End    ", {" Loop End 1     "}},
      {40, "Loop 2  $Start  ", {"Loop Start 2    "}},
      {41, "Loop 2  $End    ", {" Loop End 2     "}},
      {42, "Amp-Env $Attack ", {"Amp-Env Att     "}},
      {43, "Amp-Env $Decay  ", {"Amp-Env Dec     "}},
      {44, "Amp-Env $Release", {"Amp-Env Rel     "}},
      {45, "Fil1-Env$Attack ", {"Fil1-Env Att    "}},
      {46, "Fil1-Env$Decay  ", {"Fil1-Env Dec    "}},
      {47, "Fil1-Env$Release", {"Fil1-Env Rel    "}},
      {48, "Fil2-Env$Attack ", {"Fil2-Env Att    "}},
      {49, "Fil2-Env$Decay  ", {"Fil2-Env Dec    "}},
      {50, "Fil2-Env$Release", {"Fil2-Env Rel    "}},
      {51, "Mod1-Env$Attack ", {"Mod1-Env Att    "}},
      {52, "Mod1-Env$Decay  ", {"Mod1-Env Dec    "}},
      {53, "Mod1-Env$Release", {"Mod1-Env Rel    "}},
      {54, "Mod2-Env$Attack ", {"Mod2-Env Att    "}},
      {55, "Mod2-Env$Decay  ", {"Mod2-Env Dec    "}},
      {56, "Mod2-Env$Release", {"Mod2-Env Rel    "}},
  };
  // A function-local static, so the table is built once on first call and shared by all tests.
  return kTable;
}

// The sources, with the older names that read back as each.
const std::vector<Destination>& Sources() {
  // Reuses the Destination row shape. These codes are the same texts as kSources, the entry text
  // the parameter list checks for 8..31.
  static const std::vector<Destination> kTable = {
      {-1, "    - - -   ", {"   --       "}},
      {0, "  Note Log  ", {"Key Log     "}},
      {1, "  Note Lin  ", {"Key Lin     "}},
      {2, "  Velocity  ", {"Velocity    "}},
      {3,
       "Aftertouch  ",
       {"PolATch     ", "MonATch     ", "AfterT(poly)", "Aftert(poly)", "AfterT(mono)", "Aftert(mono)"}},
      {4, "Pitch Wheel ", {"PitchWhl    "}},
      {5, "ModulatWheel", {"ModWhl      "}},
      {6, "BreathContr ", {"BreathC     "}},
      {7, " FootContr  ", {"FootC       "}},
      {8, "ExpressContr", {"ExpressC    "}},
      {9, "CC16 Contr  ", {"Contrl16    "}},
      {10, "CC17 Contr  ", {"Contrl17    "}},
      {11, "CC18 Contr  ", {"Contrl18    "}},
      {12, "CC19 Contr  ", {"Contrl19    "}},
      {13, "   LFO 1    ", {"LFO 1       "}},
      {14, "   LFO 2    ", {"LFO 2       "}},
      {15, "   LFO 3    ", {"LFO 3       "}},
      {16, "   LFO 4    ", {"LFO 4       "}},
      {17, "GenEnvelope1", {}},
      {18, "GenEnvelope2", {}},
      {19, "ModEnvelope1", {"   Mod-Env  ", "Mod-Envelope"}},
      {20, "ModEnvelope2", {}},
      {21, "Fil1Envelope", {}},
      {22, "Fil2Envelope", {}},
      {23, "Amp Envelope", {}},
      {24, "Glide Curve ", {}},
      {25, "Arpeggiator ", {}},
      {26, "Alternate   ", {}},
      {27, "Constant    ", {}},
  };
  return kTable;
}

// The matrix has 24 routes: sources at 8..31, amounts at 32..55 and destinations at 56..79.
constexpr int32_t kFirstSourceParameter = 8;
constexpr int32_t kFirstDestinationParameter = 56;
// The count includes parameter 0, which stays undefined, so the defined parameters are 1..220.
constexpr int32_t kCount = 221;

// A part bound as the module table binds it: an empty cell, then set-up.
struct BoundGlobals {
  // Passing the address of a null cell makes SetupParameters create and define a new set with the
  // given number of sets, owned by this part. A cell that is already defined is instead taken
  // over, as ADefinedSetIsTakenOverUnchanged shows.
  explicit BoundGlobals(int32_t sets = 1) { part.SetupParameters(&cell, sets); }
  // Dereferences GetParameter's result without a check, so tests assert the cell is non-null first
  // or rely on set-up having made it.
  Parameter_c& At(int32_t set, int32_t index) { return *cell->GetParameter(set, index); }
  ParaSet_c* cell = nullptr;
  DravoGlo_c part;
};

// Collects only the five flag bits the parameter list speaks of, so any other bit in the
// descriptor's flags cannot change the comparison with Expected::flags.
uint32_t FlagBits(const ParamDescriptor& d) {
  uint32_t bits = 0;
  for (uint32_t bit : {kParamFlagMinusInfinity, kParamFlagInfiniteMax, kParamFlagNoteName, kParamFlagFileNameOnly,
                       kParamFlagNoExtension}) {
    if (d.flags.Test(bit)) bits |= bit;
  }
  return bits;
}

// Concatenates the rows' codes in table order. For Destinations() this yields the full entry text
// the destination lists must hold.
std::string Joined(const std::vector<Destination>& rows) {
  std::string s;
  for (const Destination& row : rows) s += row.code;
  return s;
}

TEST(DravoGloTest, EveryDescriptorMatchesTheParameterList) {
  BoundGlobals g;
  ASSERT_NE(g.cell, nullptr);
  EXPECT_EQ(g.part.GetParaSet(), g.cell);
  EXPECT_TRUE(g.part.OwnsParaSet());
  ASSERT_EQ(g.cell->GetCount(), kCount);
  // Counts how many rows claim each index; index 0 is left at zero on purpose.
  std::vector<int32_t> covered(kCount, 0);
  for (const Expected& e : ParameterList()) {
    // Guards the name lookup below against a per-index name list of the wrong length.
    ASSERT_TRUE(e.names.size() == 1 || e.names.size() == static_cast<size_t>(e.last - e.first + 1)) << e.first;
    for (int32_t i = e.first; i <= e.last; ++i) {
      SCOPED_TRACE("parameter " + std::to_string(i));
      ++covered[i];
      const ParamDescriptor* d = g.At(0, i).GetDescriptor();
      ASSERT_NE(d, nullptr);
      // One name applies to the whole range; otherwise the index's offset into the row picks its
      // own name.
      const char* name = e.names.size() == 1 ? e.names[0] : e.names[static_cast<size_t>(i - e.first)];
      ASSERT_NE(d->name, nullptr);
      EXPECT_STREQ(d->name, name);
      EXPECT_EQ(d->type, e.type);
      EXPECT_EQ(d->min, e.min);
      EXPECT_EQ(d->max, e.max);
      EXPECT_EQ(d->defaultValue, e.defaultValue);
      ASSERT_NE(d->unit, nullptr);
      EXPECT_STREQ(d->unit, e.unit);
      EXPECT_EQ(d->decimals, e.decimals);
      EXPECT_EQ(FlagBits(*d), e.flags);
      EXPECT_FLOAT_EQ(d->curve, e.curve);
      EXPECT_EQ(d->displayCut, e.displayCut);
      // Lists and off/on parameters must have entries. A null expectation, used only for
      // Mod.Dest., skips the text comparison left to the destination test.
      if (e.type == ParamType::List || e.type == ParamType::OffOn) {
        ASSERT_NE(d->entries, nullptr);
        if (e.entries != nullptr) {
          EXPECT_STREQ(d->entries, e.entries);
        }
      } else {
        EXPECT_EQ(d->entries, nullptr);  // no initial texts
      }
      // A freshly set-up parameter holds its default, so set-up also initialises the values.
      EXPECT_EQ(g.At(0, i).GetInt(), e.defaultValue);
    }
  }
  // Starts at 1 because parameter 0 has no row. Any count other than one means a gap or an overlap
  // in the list.
  for (int32_t i = 1; i < kCount; ++i) EXPECT_EQ(covered[i], 1) << "parameter " << i;
  // Parameter 0 stays undefined.
  const ParamDescriptor* zero = g.At(0, 0).GetDescriptor();
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->type, ParamType::Undefined);
  EXPECT_EQ(zero->name, nullptr);
  EXPECT_EQ(zero->min, 0);
  EXPECT_EQ(zero->max, 0);
}

TEST(DravoGloTest, DestinationListsCarryTheCodesAndAHostOfOlderNames) {
  BoundGlobals g;
  const std::string codes = Joined(Destinations());
  // 58 destinations (-1..56) of 16 characters each.
  ASSERT_EQ(codes.size(), 58u * 16u);
  EXPECT_STREQ(g.part.GetModDestinations().GetCodes(), codes.c_str());
  // Checks all 24 destination routes, 56..79, against the same code text.
  for (int32_t r = 0; r < 24; ++r) {
    const ParamDescriptor* d = g.At(0, kFirstDestinationParameter + r).GetDescriptor();
    ASSERT_NE(d->entries, nullptr);
    EXPECT_STREQ(d->entries, codes.c_str());
    ASSERT_NE(d->aliasLists, nullptr);
    int32_t tables = 0;
    // The alias lists end with a null pointer. Each must be exactly as long as the code text, so
    // the same offset addresses the same value in every list.
    for (const char* const* t = d->aliasLists; *t != nullptr; ++t, ++tables) EXPECT_EQ(std::strlen(*t), codes.size());
    EXPECT_EQ(tables, 6);
  }
}

// Reads a stored text into parameter `index` the way the chunk reader does:
// back to the default, then the text.
int32_t ReadBack(BoundGlobals& g, int32_t index, const char* text) {
  Parameter_c& p = g.At(0, index);
  // Resetting first means a text that matches nothing leaves the default rather than whatever the
  // parameter held before; for the matrix lists that default is -1.
  p.ResetToDefault();
  p.SelectByText(text);
  return p.GetInt();
}

// Every current and older text of a matrix list, in the first and the last
// route, reads back as its value; a text found nowhere leaves "none" (-1).
void ExpectEveryTextReadsBack(int32_t firstParameter, const std::vector<Destination>& rows, const char* nowhere) {
  BoundGlobals g;
  // Routes 0 and 23 are the first and last of the 24, so both ends of each parameter range are
  // exercised.
  for (int32_t route : {0, 23}) {
    const int32_t index = firstParameter + route;
    for (const Destination& row : rows) {
      EXPECT_EQ(ReadBack(g, index, row.code), row.value) << row.code;
      for (const char* old : row.olderNames) EXPECT_EQ(ReadBack(g, index, old), row.value) << "'" << old << "'";
    }
    // -1 here is both the "none" value and these lists' default, which ReadBack restores before
    // the failed lookup.
    EXPECT_EQ(ReadBack(g, index, nowhere), -1);
  }
}

TEST(DravoGloTest, EveryDestinationCodeAndOlderNameReadsBackAsItsValue) {
  ExpectEveryTextReadsBack(kFirstDestinationParameter, Destinations(), "Nowhere at all  ");
}

TEST(DravoGloTest, EverySourceEntryAndOlderNameReadsBackAsItsValue) {
  ExpectEveryTextReadsBack(kFirstSourceParameter, Sources(), "Nowhere     ");
}

// label becomes the generated test name, so each must be unique and usable as a gtest name.
struct AliasCase {
  const char* label;
  int32_t index;
  const char* text;
  int32_t expected;
};

class DravoGloAliasTest : public ::testing::TestWithParam<AliasCase> {};

TEST_P(DravoGloAliasTest, StoredTextReadsAs) {
  BoundGlobals g;
  const AliasCase& c = GetParam();
  EXPECT_EQ(ReadBack(g, c.index, c.text), c.expected);
}

// Examples: "HP12" on filter 5 reads as 1, the third entry. Parameter 102's range is 0..2, so
// "LoopSamp" holds at 2. "Loop Sampler" is not in kUpperGenTypes, so 103 keeps its default 0.
// "mono" and " 1  " both read as 1.
INSTANTIATE_TEST_SUITE_P(
    OlderTexts, DravoGloAliasTest,
    ::testing::Values(
        AliasCase{"FilterHp12IsBandPass", 5, "HP12", 1}, AliasCase{"FilterBp24IsHighPass", 5, "BP24", 2},
        AliasCase{"SecondFilterHp12", 120, "HP12", 1}, AliasCase{"FilterLp12", 5, "LP12", -1},
        AliasCase{"VoicesOne", 96, " 1  ", 1}, AliasCase{"VoicesFive", 96, " 5  ", 5},
        AliasCase{"VoicesEight", 96, " 8  ", 8}, AliasCase{"VoicesAll", 96, "all ", 13},
        AliasCase{"VoicesMono", 96, "mono", 1}, AliasCase{"AnalogueIsOscillator", 90, "Analogue    ", 0},
        AliasCase{"LoopSampOnLayer2", 91, "LoopSamp    ", 3},
        AliasCase{"LoopSampClampedOnLayer3", 102, "LoopSamp    ", 2},
        AliasCase{"LoopSamplerUnknownOnLayer4", 103, "Loop Sampler", 0},
        AliasCase{"TolvarenOnLayer4", 103, "Tolvaren    ", 2}, AliasCase{"OldChorus", 97, "Chorus    ", 3},
        AliasCase{"OldStereoDelay", 99, "StDelay   ", 1}, AliasCase{"OldReverbOnSlotX3", 114, "Reverb    ", 6},
        AliasCase{"CrusherHasNoOldName", 108, "CRUSHER   ", 11}, AliasCase{"MonoAftertouch", 8, "AfterT(mono)", 3},
        AliasCase{"OldModEnvelope", 31, "Mod-Envelope", 19}, AliasCase{"AmplOne", 56, "Ampl 1          ", 0},
        AliasCase{"TimeSampTwo", 79, "Time Samp 2     ", 7}),
    [](const ::testing::TestParamInfo<AliasCase>& info) { return std::string(info.param.label); });

TEST(DravoGloTest, FreshSetHoldsTheDefaultsInEverySet) {
  // Three sets, to show that set-up fills every set and that sets are independent.
  BoundGlobals g(3);
  ASSERT_EQ(g.cell->GetSets(), 3);
  EXPECT_TRUE(g.cell->IsDefined());
  struct Value {
    int32_t index;
    int32_t value;
  };
  // A sample of defaults across the types: lists (96 voices 13, 153 and 161), off/on switches, and
  // decibels such as 2 at -30 and 181 and 206 at -15.
  const Value defaults[] = {{96, 13}, {98, 1},    {100, 1},   {109, 0}, {111, 0}, {113, 0}, {115, 0}, {192, 0},
                            {197, 0}, {198, 1},   {92, 1},    {93, 1},  {90, 0},  {91, 1},  {104, 0}, {105, 0},
                            {2, -30}, {181, -15}, {206, -15}, {153, 4}, {161, 6}, {202, 2}, {208, 2}};
  for (int32_t set = 0; set < 3; ++set) {
    for (const Value& v : defaults) EXPECT_EQ(g.At(set, v.index).GetInt(), v.value) << set << "/" << v.index;
    // Pre-filled so the check shows GetDisplay actually wrote the buffer.
    char text[32] = "marked";
    g.cell->GetDisplay(set, 96, text, sizeof text);
    // Voices at its maximum 13 with the infinite-max flag displays as "oo" and reports infinite.
    EXPECT_STREQ(text, "oo");
    EXPECT_TRUE(g.At(set, 96).IsInfinite());
  }
  // Sets are separate: a change in one leaves the others.
  g.part.SetInt(1, 96, 1);
  EXPECT_EQ(g.At(1, 96).GetInt(), 1);
  EXPECT_EQ(g.At(0, 96).GetInt(), 13);
  EXPECT_EQ(g.At(2, 96).GetInt(), 13);
  // GetSetParameters returns the address of a set's parameter 0, the same object At(set, 0)
  // reaches.
  EXPECT_EQ(g.part.GetSetParameters(2), &g.At(2, 0));
}

TEST(DravoGloTest, RangesHoldAtTheirEnds) {
  BoundGlobals g;
  struct Clamp {
    int32_t index;
    int32_t asked;
    int32_t held;
  };
  // Worked cases: 201 has range 85..100, so 0 holds 85 and 101 holds 100. Voices 0 holds 1. Main
  // volume -1000 holds at its floor of -151. Undefined parameter 0, with range 0..0, holds 0.
  const Clamp cases[] = {{201, 0, 85},      {201, 101, 100},   {165, 0, 10},  {166, 9, 10}, {102, 3, 2},
                         {103, 99, 2},      {90, 3, 3},        {96, 0, 1},    {96, 14, 13}, {2, -1000, -151},
                         {181, -500, -181}, {206, -500, -121}, {157, 64, 63}, {0, 12345, 0}};
  for (const Clamp& c : cases) {
    g.At(0, c.index).SetInt(c.asked);
    EXPECT_EQ(g.At(0, c.index).GetInt(), c.held) << c.index << " asked " << c.asked;
  }
  char text[32] = "marked";
  // Parameter 2 now sits at its floor -151. With the minus-infinity flag it displays "-oo" and
  // gives a gain of exactly zero.
  g.cell->GetDisplay(0, 2, text, sizeof text);
  EXPECT_STREQ(text, "-oo");
  EXPECT_FLOAT_EQ(g.At(0, 2).GetGain(), 0.0f);
}

TEST(DravoGloTest, LongNamesAreCutAtTheNameLimit) {
  BoundGlobals g;
  for (int32_t index : {123, 124}) {
    char name[64];
    // Filling with 'z' makes the string comparison prove a terminator was written at the cut, well
    // inside the 64-byte buffer.
    std::memset(name, 'z', sizeof name);
    g.part.GetName(0, index, name, sizeof name);
    // The 25-character names come back as their first 23 characters, so the cut comes from a name
    // limit, not from the buffer size.
    EXPECT_EQ(std::string(name), index == 123 ? "Import Sampler 0 SF2 Pa" : "Import Sampler 1 SF2 Pa");
  }
}

TEST(DravoGloTest, TypeIdIsSyg2) {
  DravoGlo_c part;
  // The same word heads the chunk block, as the chunk test checks at offset 0.
  EXPECT_EQ(part.GetTypeId(), 0x53594732);
}

TEST(DravoGloTest, ADefinedSetIsTakenOverUnchanged) {
  BoundGlobals first;
  first.part.SetInt(0, 96, 4);
  DravoGlo_c second;
  // A copy of the pointer, so the test can see whether SetupParameters writes a different cell
  // through it; it must not.
  ParaSet_c* cell = first.cell;
  second.SetupParameters(&cell, 1);
  EXPECT_EQ(cell, first.cell);
  EXPECT_EQ(second.GetParaSet(), first.cell);
  // The taking-over part neither owns the set nor builds destination codes of its own.
  EXPECT_FALSE(second.OwnsParaSet());
  EXPECT_EQ(second.GetModDestinations().GetCodes(), nullptr);
  EXPECT_EQ(second.GetInt(0, 96), 4);
  // The destination texts stay those of the part that defined them.
  EXPECT_EQ(first.At(0, 56).GetDescriptor()->entries, first.part.GetModDestinations().GetCodes());
  // Set-up again on the defining part redefines nothing either.
  first.part.SetupParameters(&cell, 1);
  EXPECT_EQ(first.part.GetInt(0, 96), 4);
}

// With no set bound, reads return zero and false instead of reaching into a set.
TEST(DravoGloTest, WithoutASetEveryReadIsZero) {
  DravoGlo_c part;
  EXPECT_EQ(part.GetSetParameters(0), nullptr);
  EXPECT_EQ(part.GetInt(0, 96), 0);
  EXPECT_FALSE(part.GetBool(0, 98));
}

// --- Chunk block ----------------------------------------------------------------

std::vector<uint8_t> Write(ParaSet_c& set, int32_t which) {
  // Sized by GetChunkSize and pre-filled with 0xA5 so bytes that WriteChunk leaves alone are
  // recognisable.
  std::vector<uint8_t> block(static_cast<size_t>(set.GetChunkSize(which)), 0xA5);
  const int32_t written = set.WriteChunk(block.data(), static_cast<int32_t>(block.size()), which);
  // Trimmed to the bytes actually written. A zero or negative result gives an empty block, which
  // the round trip asserts against.
  block.resize(static_cast<size_t>(written > 0 ? written : 0));
  return block;
}

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  // Little-endian: bytes 01 02 03 04 at `at` give 0x04030201.
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // The inverse of Word: writes v's low byte first.
  for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

// Byte offset of parameter `index`'s record: texts and lists take a length
// word and their padded text, every other parameter of this set one word.
size_t RecordOffset(const std::vector<uint8_t>& b, ParaSet_c& set, int32_t index) {
  // Records start after a 12-byte header whose first word is the type id and second the block's
  // total size.
  size_t at = 12;
  for (int32_t i = 0; i < index; ++i) {
    const ParamType t = set.GetParameter(0, i)->GetType();
    // A text or list record's length word counts its padded text, so a destination's length of 20
    // advances 24 bytes. Every other record is a single word.
    at += (t == ParamType::List || t == ParamType::Text) ? 4 + Word(b, at) : 4;
  }
  return at;
}

std::string RecordText(const std::vector<uint8_t>& b, size_t at) {
  // Reads from just after the length word up to the first NUL, which relies on the padding holding
  // one.
  return std::string(reinterpret_cast<const char*>(b.data() + at + 4));
}

TEST(DravoGloTest, ChunkBlockStoresListsByTextAndNumbersByValue) {
  BoundGlobals g;
  // Value 0 on route 1's destination, so its record should carry that entry's code.
  g.part.SetInt(0, 56, 0);  // route 1 to "Gen 1   $Ampl   "
  g.part.SetText(0, 1, "Pad");
  const std::vector<uint8_t> block = Write(*g.cell, 0);
  ASSERT_GT(block.size(), 12u);
  EXPECT_EQ(Word(block, 0), 0x53594732u);
  // The second header word equals the whole block's size.
  EXPECT_EQ(Word(block, 4), block.size());
  // Undefined parameter 0 still takes one word, and it is zero.
  EXPECT_EQ(Word(block, 12), 0u);  // parameter 0: one word
  EXPECT_EQ(RecordText(block, RecordOffset(block, *g.cell, 1)), "Pad");
  // Main volume's default -30 is stored by value, as its 32-bit two's complement.
  EXPECT_EQ(Word(block, RecordOffset(block, *g.cell, 2)), static_cast<uint32_t>(-30));
  EXPECT_EQ(RecordText(block, RecordOffset(block, *g.cell, 56)), "Gen 1   $Ampl   ");
  // Route 2 was left at -1, and even "none" is stored as its entry text.
  EXPECT_EQ(RecordText(block, RecordOffset(block, *g.cell, 57)), "      - - -     ");
  EXPECT_EQ(RecordText(block, RecordOffset(block, *g.cell, 8)), "    - - -   ");
  // Voices at its default 13 is stored as the text of its last entry.
  EXPECT_EQ(RecordText(block, RecordOffset(block, *g.cell, 96)), " all");
  // The last record ends the block.
  const size_t last = RecordOffset(block, *g.cell, 220);
  // Parameter 220 is an off/on switch, one word holding its default 1, and nothing follows it.
  EXPECT_EQ(last + 4, block.size());
  EXPECT_EQ(Word(block, last), 1u);
}

// A value other than the default for every parameter, inside its range.
void SetAwayFromDefaults(BoundGlobals& g) {
  // Starts at 1, since parameter 0 has no range to move away from.
  for (int32_t i = 1; i < kCount; ++i) {
    Parameter_c& p = g.At(0, i);
    if (p.GetType() == ParamType::Text) {
      // The index in the path makes every text distinct, so a record read into the wrong place
      // would show.
      p.SetText(("C:\\Samples\\file" + std::to_string(i) + ".wav").c_str());
      continue;
    }
    // Takes the maximum unless the default is already there, then the minimum; for example, voices
    // defaults to its maximum 13, so it gets 1.
    const int32_t v = p.GetDefault() == p.GetMax() ? p.GetMin() : p.GetMax();
    p.SetInt(v);
    // Fails for any parameter whose range leaves no value other than the default.
    ASSERT_NE(p.GetInt(), p.GetDefault()) << i;
  }
}

TEST(DravoGloTest, ChunkRoundTripRestoresEveryValue) {
  BoundGlobals source;
  SetAwayFromDefaults(source);
  const std::vector<uint8_t> block = Write(*source.cell, 0);
  ASSERT_FALSE(block.empty());

  BoundGlobals target(2);
  // Set 1 is marked beforehand to show that reading into set 0 leaves other sets alone.
  target.At(1, 96).SetInt(3);
  // ReadChunk returns the bytes it consumed, which must be the whole block.
  ASSERT_EQ(target.cell->ReadChunk(block.data(), static_cast<int32_t>(block.size()), 0),
            static_cast<int32_t>(block.size()));
  for (int32_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(target.At(0, i).GetInt(), source.At(0, i).GetInt()) << i;
    EXPECT_STREQ(target.At(0, i).GetTextPointer(), source.At(0, i).GetTextPointer()) << i;
  }
  EXPECT_EQ(target.At(1, 96).GetInt(), 3);  // the other set keeps its own
  // Writing the restored set gives the same block again.
  EXPECT_EQ(Write(*target.cell, 0), block);
}

TEST(DravoGloTest, ReadingAChunkStartsFromDefaultsAndKeepsParameterZeroAtZero) {
  BoundGlobals source;
  std::vector<uint8_t> block = Write(*source.cell, 0);
  // Puts a non-zero word where parameter 0's record sits.
  PutWord(block, 12, 777);  // whatever stands in parameter 0's place
  const size_t dest = RecordOffset(block, *source.cell, 57);
  // Destination records carry a length of 20: sixteen characters plus padding.
  ASSERT_EQ(Word(block, dest), 20u);
  // An older name for value 0, copied without its terminator; the padding after it supplies one.
  std::memcpy(block.data() + dest + 4, "Ampl 1          ", 16);
  const size_t dest2 = RecordOffset(block, *source.cell, 58);
  // A text found in none of the lists, current or older.
  std::memcpy(block.data() + dest2 + 4, "Not a name 1    ", 16);

  BoundGlobals target;
  // Values away from the defaults before reading, so the results show that reading resets first.
  target.At(0, 58).SetInt(12);
  target.At(0, 96).SetInt(2);
  target.cell->ReadChunk(block.data(), static_cast<int32_t>(block.size()), 0);
  // Parameter 0 stays 0 although the block held 777 in its place.
  EXPECT_EQ(target.At(0, 0).GetInt(), 0);
  EXPECT_EQ(target.At(0, 57).GetInt(), 0);   // older name of "Gen 1   $Ampl   "
  EXPECT_EQ(target.At(0, 58).GetInt(), -1);  // found nowhere: the default
  // The block carries voices' default, so the 2 set before reading is replaced by 13.
  EXPECT_EQ(target.At(0, 96).GetInt(), 13);
}

}  // namespace

}  // namespace product_globals_test
