// Display texts per parameter type, and the bounds of the output buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "framework/Parameter.h"

namespace {

struct DisplayCase {
  const char* what;
  // Defines the parameter, and may also edit the descriptor directly, as the Pan and note-name
  // cases do.
  std::function<void(Parameter_c&, ParamDescriptor&)> define;
  int32_t value;  // stored unclamped
  const char* expected;
};

std::string Display(const DisplayCase& c) {
  ParamDescriptor d;
  Parameter_c p;
  p.SetDescriptor(&d);
  c.define(p, d);
  // Storing the raw value lets out-of-range cases, such as list value -9 or dB -301, reach
  // GetDisplay.
  p.StoreInt(c.value);
  char out[400];
  // Every byte starts as 'x', so no zero can come from the buffer by chance.
  std::memset(out, 'x', sizeof out);
  p.GetDisplay(out, sizeof out);
  return out;
}

auto Numeric(int32_t min, int32_t max, int32_t decimals, int32_t cut, const char* unit = "") {
  return [=](Parameter_c& p, ParamDescriptor&) { p.DefineNumeric("n", unit, 0.0f, min, max, decimals, 0, cut); };
}

auto NoteByName(int32_t decimals) {
  return [=](Parameter_c& p, ParamDescriptor&) { p.DefineNote("Key", -200, 20000, decimals, 60); };
}

auto Decibel() {
  return [](Parameter_c& p, ParamDescriptor&) { p.DefineDecibel("Level", -60, 12, 0, true); };
}

auto Pan() {
  return [](Parameter_c& p, ParamDescriptor& d) {
    p.DefineNumeric("Pan", "", 0.0f, -100, 100, 2, 0, 0);
    d.type = ParamType::Pan;
  };
}

auto Filter() {
  return [](Parameter_c& p, ParamDescriptor&) { p.DefineList("Type", "", -1, 2, 4, 0, "LP12LP24 BP  HP ", nullptr); };
}

// Worked examples from the cases: dB values go in 0.2 dB steps, so 7 gives 1.4 and -49 gives -9.8.
// -51 is -10.2 but shows "-10", because values of 10 dB or more lose their decimal, and anything
// below -300 shows "-oo". The list starts at index -1, so 0 gives the second entry "LP24", and
// out-of-range values clamp to the first or last entry. A MIDI channel shows one-based, so 9 gives
// "10". With 2 note decimals, 6150 is key 61 plus 50 cents.
const DisplayCase kCases[] = {
    {"4 decimals cut 5", Numeric(-10000, 10000, 4, 5), 5000, "0.500"},
    {"4 decimals cut 5, negative fraction", Numeric(-10000, 10000, 4, 5), -5000, "-0.500"},
    {"4 decimals cut 5, whole negative", Numeric(-10000, 10000, 4, 5), -10000, "-1.00"},
    {"2 decimals", Numeric(-1000, 1000, 2, 0), 5, "0.05"},
    {"2 decimals, -0.5", Numeric(-1000, 1000, 2, 0), -50, "-0.50"},
    {"2 decimals, -1.5", Numeric(-1000, 1000, 2, 0), -150, "-1.50"},
    {"2 decimals, -1", Numeric(-1000, 1000, 2, 0), -100, "-1.00"},
    {"no decimals", Numeric(-1000, 1000, 0, 0), -42, "-42"},
    {"percent with 2 decimals shows whole percent", Numeric(0, 100, 2, 0, "%"), 50, "50"},
    {"percent with 1 decimal is fixed point", Numeric(0, 1000, 1, 0, "%"), 505, "50.5"},
    {"infinite max",
     [](Parameter_c& p, ParamDescriptor&) {
       p.DefineNumeric("n", "", 0.0f, 0, 10, 0, 0, 0);
       p.SetInfiniteMax(true);
     },
     10, "oo"},
    {"MIDI channel all", [](Parameter_c& p, ParamDescriptor&) { p.DefineMidiChannel("Ch", 0, 16, 0); }, 16, "all"},
    {"MIDI channel 0", [](Parameter_c& p, ParamDescriptor&) { p.DefineMidiChannel("Ch", 0, 16, 0); }, 0, "01"},
    {"MIDI channel 9", [](Parameter_c& p, ParamDescriptor&) { p.DefineMidiChannel("Ch", 0, 16, 0); }, 9, "10"},
    {"note C#3", NoteByName(0), 61, "C#3"},
    {"note C3", NoteByName(0), 60, "C3"},
    {"note C-2", NoteByName(0), 0, "C-2"},
    {"note 128 is all", NoteByName(0), 128, "all"},
    {"negative note stays in the name table", NoteByName(0), -1, "B-3"},
    {"negative note two octaves down", NoteByName(0), -13, "B-4"},
    {"note with cents", NoteByName(2), 6150, "C#3 50c"},
    {"note with zero cents", NoteByName(2), 6100, "C#3 00c"},
    {"note 128 with cents is all", NoteByName(2), 128, "all"},
    {"note with odd decimals", NoteByName(1), 615, "Error!"},
    {"note without name flag",
     [](Parameter_c& p, ParamDescriptor& d) {
       p.DefineNote("Key", 0, 127, 0, 60);
       d.flags.Clear(kParamFlagNoteName);
     },
     61, "61"},
    {"dB 1.4", Decibel(), 7, "1.4"},
    {"dB -9.8", Decibel(), -49, "-9.8"},
    {"dB -10", Decibel(), -50, "-10"},
    {"dB -10 truncated", Decibel(), -51, "-10"},
    {"dB 0", Decibel(), 0, "0.0"},
    {"dB -0.2", Decibel(), -1, "-0.2"},
    {"dB minus infinity", Decibel(), -301, "-oo"},
    {"dB -60 just above minus infinity", Decibel(), -300, "-60"},
    {"off", [](Parameter_c& p, ParamDescriptor&) { p.DefineOffOn("Sw", 0); }, 0, "Off"},
    {"on keeps its blank", [](Parameter_c& p, ParamDescriptor&) { p.DefineOffOn("Sw", 0); }, 1, "On "},
    {"off/on out of range", [](Parameter_c& p, ParamDescriptor&) { p.DefineOffOn("Sw", 0); }, 2, ""},
    {"pan left", Pan(), -50, "L 0.50"},
    {"pan centre", Pan(), 0, "  < C >  "},
    {"pan right", Pan(), 25, "  0.25 R"},
    {"list entry", Filter(), 0, "LP24"},
    {"list entry keeps blanks", Filter(), 1, " BP "},
    {"list below range", Filter(), -9, "LP12"},
    {"list above range", Filter(), 9, " HP "},
    {"list infinite max",
     [](Parameter_c& p, ParamDescriptor&) {
       p.DefineList("Type", "", -1, 2, 4, 0, "LP12LP24 BP  HP ", nullptr);
       p.SetInfiniteMax(true);
     },
     2, "oo"},
    {"list with entries shorter than the range",
     [](Parameter_c& p, ParamDescriptor&) { p.DefineList("Type", "", 0, 5, 2, 0, "A B ", nullptr); }, 4, ""},
    {"float array shows the integer", [](Parameter_c& p, ParamDescriptor&) { p.DefineFloatArray("F", 1); }, 0, "0.0"},
};

TEST(ParameterDisplayTest, TextsPerType) {
  for (const DisplayCase& c : kCases) EXPECT_EQ(Display(c), c.expected) << c.what;
}

struct TextCase {
  bool fileOnly, noExt;
  const char* text;
  const char* expected;
};

TEST(ParameterDisplayTest, TextFlags) {
  // A file-only text keeps what follows the last '\\', '/' or ':'. Dropping the extension cuts at
  // the last '.' anywhere in the text, so "a.b/c" with only that flag gives "a".
  const TextCase cases[] = {
      {false, false, "C:\\Samples\\dir/kick.wav", "C:\\Samples\\dir/kick.wav"},
      {true, false, "C:\\Samples\\dir/kick.wav", "kick.wav"},
      {true, true, "C:\\Samples\\dir/kick.wav", "kick"},
      {true, true, "D:kick.v2.wav", "kick.v2"},
      {false, true, "a.b/c", "a"},
      {true, false, "folder/", ""},
      {false, false, "", ""},
  };
  for (const TextCase& c : cases) {
    ParamDescriptor d;
    Parameter_c p;
    p.SetDescriptor(&d);
    p.DefineText("t", c.fileOnly, c.noExt, nullptr);
    p.SetText(c.text);
    // The canary makes the cases that expect an empty result prove that a terminator was written.
    char out[64] = "canary";
    p.GetDisplay(out, sizeof out);
    EXPECT_STREQ(out, c.expected) << c.text;
  }
}

class ParameterDisplayBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p.SetDescriptor(&d);
    p.DefineList("Type", "", -1, 2, 4, 0, "LP12LP24 BP  HP ", nullptr);
  }
  ParamDescriptor d;
  Parameter_c p;
};

TEST_F(ParameterDisplayBoundsTest, CutToLength) {
  char out[8];
  std::memset(out, 'x', sizeof out);
  // A length of 3 gives two characters plus the terminator and leaves out[3] alone. A length of 1
  // writes only the terminator, so out[1] still holds 'P' from the first call.
  p.GetDisplay(out, 3);
  EXPECT_STREQ(out, "LP");
  EXPECT_EQ(out[3], 'x');
  p.GetDisplay(out, 1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(out[1], 'P');  // only the terminator was written
}

TEST_F(ParameterDisplayBoundsTest, NonPositiveLengthWritesNothing) {
  // 65536 is expected to write nothing, just like zero and the negative lengths.
  for (int32_t length : {0, -5, 65536, -65536}) {
    char out[4] = "abc";
    p.GetDisplay(out, length);
    EXPECT_STREQ(out, "abc") << length;
  }
}

TEST(ParameterDisplayLongTextTest, LongTextIsCutToTheWorkBuffer) {
  ParamDescriptor d;
  Parameter_c p;
  p.SetDescriptor(&d);
  p.DefineText("t", false, false, nullptr);
  std::string longText(1000, 'a');
  p.SetText(longText.c_str());
  char out[2000];
  p.GetDisplay(out, sizeof out);
  // Even a 2000-byte output holds only kDisplayBufferSize - 1 characters, because the display is
  // built in a work buffer of that size.
  EXPECT_EQ(std::strlen(out), static_cast<size_t>(Parameter_c::kDisplayBufferSize - 1));
  std::string back;
  p.GetTextString(back);
  EXPECT_EQ(back, longText);  // the stored text itself is whole
}

TEST(ParameterLabelTest, NameAndUnitAreBounded) {
  ParamDescriptor d;
  Parameter_c p;
  p.SetDescriptor(&d);
  p.DefineNumeric("Cutoff Frequency", "Hz", 0.0f, 0, 10, 0, 0, 0);
  char out[8];
  // With 8 bytes, the name is cut to its first 7 characters plus the terminator.
  p.GetName(out, sizeof out);
  EXPECT_STREQ(out, "Cutoff ");
  p.GetUnit(out, sizeof out);
  EXPECT_STREQ(out, "Hz");
  // A null name gives an empty string.
  d.name = nullptr;
  p.GetName(out, sizeof out);
  EXPECT_STREQ(out, "");
}

}  // namespace
