// Parameter_c values: definitions, stores, curves, decibel gain, overrides,
// texts and float arrays.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/ParameterEpoch.h"
#include "framework/SafeDivide.h"

namespace {

class ParameterTest : public ::testing::Test {
 protected:
  // Each test binds p to its own descriptor d, which the define calls fill in. Tests read fields
  // of d directly to see what a definition or an override wrote.
  void SetUp() override { p.SetDescriptor(&d); }
  ParamDescriptor d;
  Parameter_c p;
};

TEST(SafeDivideTest, GuardsZeroAndNaN) {
  EXPECT_FLOAT_EQ(SafeDivide(3.0f, 2.0f), 1.5f);
  // A zero divisor of either sign gives this fixed large quotient instead of an infinity, and so
  // does a NaN divisor. The double version uses its own constant, checked below.
  EXPECT_EQ(SafeDivide(1.0f, 0.0f), 1000000000.0f);
  EXPECT_EQ(SafeDivide(1.0f, -0.0f), 1000000000.0f);
  EXPECT_EQ(SafeDivide(1.0f, std::numeric_limits<float>::quiet_NaN()), 1000000000.0f);
  EXPECT_DOUBLE_EQ(SafeDivideDouble(3.0, 4.0), 0.75);
  EXPECT_EQ(SafeDivideDouble(1.0, 0.0), 999999999.9);
  EXPECT_EQ(SafeDivideDouble(1.0, std::numeric_limits<double>::quiet_NaN()), 999999999.9);
}

// With no descriptor bound, every setter is ignored and every getter returns a neutral value.
TEST(ParameterUnboundTest, EveryOperationIsHarmless) {
  Parameter_c p;
  p.SetInt(5);
  p.SetNormalised(0.5f);
  p.SetText("abc");
  p.SetMaxOverride(3);
  p.SetMinOverride(1);
  EXPECT_EQ(p.GetInt(), 0);
  EXPECT_FALSE(p.IsOn());
  EXPECT_EQ(p.GetStep(1), 0.0f);
  // An unbound parameter still reports 0.5 as its default normalised position, not 0.
  EXPECT_EQ(p.GetDefaultNormalised(), 0.5f);
  EXPECT_EQ(p.GetType(), ParamType::Undefined);
  EXPECT_EQ(p.GetEntryText(), nullptr);
  // The canary proves that GetDisplay and GetName still write a terminator into the buffer while
  // unbound.
  char out[8] = "canary";
  p.GetDisplay(out, sizeof out);
  EXPECT_STREQ(out, "");
  std::strcpy(out, "canary");
  p.GetName(out, sizeof out);
  EXPECT_STREQ(out, "");
  std::string s = "x";
  p.GetTextString(s);
  EXPECT_EQ(s, "");
  EXPECT_NE(p.GetData(), nullptr);
}

// The arguments are name, unit, curve, min, max, decimals, default and a final 0. A default of 500
// clamps to the maximum of 100, and 12 decimals clamp to 8, which gives a scale of 10^8.
TEST_F(ParameterTest, NumericDefinitionClampsDefaultAndDecimals) {
  p.DefineNumeric("Cutoff", "Hz", 0.0f, 10, 100, 12, 500, 0);
  EXPECT_EQ(d.type, ParamType::Numeric);
  EXPECT_EQ(p.GetDefault(), 100);
  EXPECT_EQ(p.GetInt(), 100);
  EXPECT_EQ(p.GetDecimals(), 8);
  EXPECT_EQ(d.scale, 100000000);

  // A second definition on the same parameter replaces the first. Here the default 5 lies below
  // the minimum 200, so it is raised to 200, and GetReal gives 200 / scale 100 = 2.0.
  p.DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 5, 0);
  EXPECT_EQ(p.GetDefault(), 200);
  EXPECT_EQ(d.scale, 100);
  EXPECT_FLOAT_EQ(p.GetReal(), 2.0f);
}

TEST_F(ParameterTest, SetIntClampsStoreIntDoesNot) {
  p.DefineNumeric("n", "", 0.0f, -10, 10, 1, 0, 0);
  p.SetInt(50);
  EXPECT_EQ(p.GetInt(), 10);
  EXPECT_FLOAT_EQ(p.GetReal(), 1.0f);
  EXPECT_FLOAT_EQ(p.GetNormalised(), 1.0f);
  // StoreInt writes without clamping, so -30 sits outside the -10..10 range and reads back as -3.0
  // with one decimal.
  p.StoreInt(-30);
  EXPECT_EQ(p.GetInt(), -30);
  EXPECT_FLOAT_EQ(p.GetReal(), -3.0f);
  // Adding INT32_MAX to a value already at 10 still gives the maximum, not a wrapped negative sum.
  p.SetInt(std::numeric_limits<int32_t>::max());
  p.AddInt(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(p.GetInt(), 10);
  p.AddInt(-3);
  EXPECT_EQ(p.GetInt(), 7);
  p.SetBool(false);
  EXPECT_FALSE(p.IsOn());
  p.SetBool(true);
  EXPECT_TRUE(p.IsOn());
  // A plain numeric parameter has no decibel meaning, so its gain reads 0.
  EXPECT_EQ(p.GetGain(), 0.0f);
}

struct NormalisedCase {
  int32_t min, max;
  float t;
  int32_t expected;
};

// t outside 0..1 and NaN land on the range ends, a range of one value stays at that value, and the
// full int32 range yields 2147483520. That is the largest float below 2^31, so the result still
// fits in int32.
TEST_F(ParameterTest, SetNormalisedLinear) {
  const NormalisedCase cases[] = {
      {0, 127, 0.5f, 63},    // 63.6 truncated
      {-13, 26, 0.0f, -13},  // negative values step away from zero before truncation
      {0, 127, 1.5f, 127},
      {0, 127, -1.0f, 0},
      {0, 127, std::numeric_limits<float>::quiet_NaN(), 0},
      {-100, 100, 0.25f, -50},  // -49.9 - 0.2 truncated
      {5, 5, 0.7f, 5},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1.0f,
       2147483520},  // stays defined at the edge of the range
  };
  for (const NormalisedCase& c : cases) {
    // Each case redefines the parameter with its default at the minimum, so a case does not depend
    // on the one before it.
    p.DefineNumeric("n", "", 0.0f, c.min, c.max, 0, c.min, 0);
    p.SetNormalised(c.t);
    EXPECT_EQ(p.GetInt(), c.expected) << c.min << ".." << c.max << " t=" << c.t;
  }
}

TEST_F(ParameterTest, CurveMapsBothWays) {
  p.DefineNumeric("Time", "sec", 2.0f, 0, 100, 0, 0, 0);
  // With curve 2.0 the value follows (e^(curve·t) − 1) / (e^curve − 1) of the range; truncation
  // then takes 26.89 to 26.
  p.SetNormalised(0.5f);
  // (e^1 - 1) / (e^2 - 1) = 0.2689 of the range
  EXPECT_EQ(p.GetInt(), 26);
  // 26 sits at 0.26 of the range; through the inverse curve that is
  // ln(7.389056 x 0.26 + 0.74) / 2 = ln(2.661155) / 2 = 0.48938.
  EXPECT_NEAR(p.GetNormalised(), 0.48938f, 1e-5);
  // A rising curve puts the lower part of the range on more of the control.
  p.SetInt(50);
  EXPECT_GT(p.GetNormalised(), 0.5f);

  // On a range of 0..100000 one integer moves t by about 1e-5, so normalised → integer →
  // normalised comes back within 1e-3 even with a steep curve of 4.
  p.DefineNumeric("Time", "sec", 4.0f, 0, 100000, 0, 25000, 0);
  for (float t : {0.1f, 0.37f, 0.8f, 1.0f}) {
    p.SetNormalised(t);
    EXPECT_NEAR(p.GetNormalised(), t, 1e-3) << t;
  }
  // ResetToDefault puts the value at 25000. GetDefaultNormalised must then equal GetNormalised, so
  // both go through the same curve.
  p.ResetToDefault();
  EXPECT_FLOAT_EQ(p.GetDefaultNormalised(), p.GetNormalised());
}

// An integer crosses to another parameter as NormalisedOf and comes back
// whole: every value of the range, and outside values land on the ends.
TEST_F(ParameterTest, NormalisedOfComesBackAsTheSameInteger) {
  struct Range {
    float curve;
    int32_t min;
    int32_t max;
  };
  const Range ranges[] = {{0.0f, -100, 100}, {0.0f, -99, 99}, {0.0f, 0, 20000}, {2.0f, 0, 1000}, {-3.0f, -500, 500}};
  for (const Range& r : ranges) {
    p.DefineNumeric("n", "", r.curve, r.min, r.max, 0, r.min, 0);
    int32_t wrong = 0;
    // Mismatches are counted rather than asserted one by one, so a range of 20001 values gives one
    // failure line, not thousands.
    for (int32_t v = r.min; v <= r.max; ++v) {
      p.SetNormalised(p.NormalisedOf(v));
      if (p.GetInt() != v) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << r.min << ".." << r.max << " curve " << r.curve;
    // NormalisedOf clamps values outside the range, so r.max + 7 and r.min − 7 come back as the
    // ends.
    p.SetNormalised(p.NormalisedOf(r.max + 7));
    EXPECT_EQ(p.GetInt(), r.max);
    p.SetNormalised(p.NormalisedOf(r.min - 7));
    EXPECT_EQ(p.GetInt(), r.min);
  }
}

// A curve of magnitude up to 0.01 counts as linear, so 30 of 0..100 gives exactly 0.3. A curve of
// 0.02 already bends both the current and the default position.
TEST_F(ParameterTest, CurveThresholdIsInclusive) {
  for (float curve : {0.01f, -0.01f, 0.0f}) {
    p.DefineNumeric("n", "", curve, 0, 100, 0, 30, 0);
    EXPECT_FLOAT_EQ(p.GetNormalised(), 0.3f) << curve;
  }
  p.DefineNumeric("n", "", 0.02f, 0, 100, 0, 30, 0);
  EXPECT_NE(p.GetNormalised(), 0.3f);
  EXPECT_NE(p.GetDefaultNormalised(), 0.3f);
}

TEST_F(ParameterTest, StepAndDefaultNormalised) {
  p.DefineNumeric("n", "", 0.0f, 0, 127, 0, 64, 0);
  p.SetInt(100);
  // GetStep(1) gives one integer of the 0..127 range, 1/127, scaled by 1.001; GetStep(0) gives the
  // same step negated. Neither call changes the value.
  EXPECT_FLOAT_EQ(p.GetStep(1), 1.0f / 127.0f * 1.001f);
  EXPECT_FLOAT_EQ(p.GetStep(0), -1.0f / 127.0f * 1.001f);
  EXPECT_EQ(p.GetInt(), 100);
  EXPECT_FLOAT_EQ(p.GetDefaultNormalised(), 64.0f / 127.0f);
  // When min equals max, the default position reads 0.5 and the current position reads 0, with no
  // division by the zero width.
  p.DefineNumeric("n", "", 0.0f, 3, 3, 0, 3, 0);
  EXPECT_EQ(p.GetDefaultNormalised(), 0.5f);
  EXPECT_EQ(p.GetNormalised(), 0.0f);
}

// The arguments are name, min dB, max dB, default and the minus-infinity flag. The test
// expectations fit gain = 2^(value/30) with value = dB × 5: so -60 dB gives -300, and a default of
// -300 gives 2^-10.
TEST_F(ParameterTest, DecibelGainAndMinusInfinity) {
  p.DefineDecibel("Level", -60, 0, -300, true);
  // With the flag set, one extra step, -301, is added below -300 to stand for minus infinity.
  EXPECT_EQ(p.GetMin(), -301);
  EXPECT_EQ(p.GetMax(), 0);
  EXPECT_TRUE(d.flags.Test(kParamFlagMinusInfinity));
  EXPECT_NEAR(p.GetGain(), std::pow(2.0, -10.0), 1e-6);
  // At that extra bottom step the gain is exactly 0 and IsInfinite reports true.
  p.SetInt(-301);
  EXPECT_EQ(p.GetGain(), 0.0f);
  EXPECT_TRUE(p.IsInfinite());
  p.SetInt(0);
  EXPECT_EQ(p.GetGain(), 1.0f);

  p.DefineDecibel("Boost", -24, 24, 0, false);
  EXPECT_EQ(p.GetMin(), -120);
  EXPECT_FALSE(d.flags.Test(kParamFlagMinusInfinity));
  // Without the flag, -24 dB gives a minimum of -120. A value of 30 gives 2^1 and -120 gives 2^-4,
  // with no infinity step.
  p.SetInt(30);
  EXPECT_NEAR(p.GetGain(), 2.0f, 1e-5);
  p.SetInt(-120);
  EXPECT_NEAR(p.GetGain(), 1.0 / 16.0, 1e-6);
  EXPECT_FALSE(p.IsInfinite());
  // Even a stored value far below the range gives a finite gain, not NaN.
  p.StoreInt(std::numeric_limits<int32_t>::min());
  EXPECT_TRUE(std::isfinite(p.GetGain()));
}

// IsInfinite holds only while the flag is on and the value sits at the maximum. Leaving the
// maximum or clearing the flag ends it.
TEST_F(ParameterTest, InfiniteMaxFlag) {
  p.DefineNumeric("Repeats", "", 0.0f, 0, 10, 0, 10, 0);
  EXPECT_FALSE(p.IsInfinite());
  p.SetInfiniteMax(true);
  EXPECT_TRUE(p.IsInfinite());
  p.SetInt(9);
  EXPECT_FALSE(p.IsInfinite());
  p.SetInfiniteMax(false);
  p.SetInt(10);
  EXPECT_FALSE(p.IsInfinite());
}

// Range overrides never touch the shared descriptor. The first one that takes effect gives p a
// private copy, which records where it came from.
TEST_F(ParameterTest, OverridesUseAPrivateCopy) {
  p.DefineNumeric("n", "", 0.0f, 0, 100, 0, 80, 0);
  Parameter_c other;
  other.SetDescriptor(&d);
  other.SetInt(90);

  // A maximum below the minimum is ignored outright, and no private copy is made for it.
  p.SetMaxOverride(-1);  // below min: nothing
  EXPECT_FALSE(p.HasPrivateDescriptor());
  p.SetInt(90);
  // The override clamps both the current value, 90, and the default, 80, down to 50, which puts
  // the normalised position at the top.
  p.SetMaxOverride(50);
  EXPECT_TRUE(p.HasPrivateDescriptor());
  EXPECT_EQ(p.GetDescriptor()->copiedFrom, &d);
  EXPECT_EQ(p.GetMax(), 50);
  EXPECT_EQ(p.GetInt(), 50);
  EXPECT_EQ(p.GetDefault(), 50);
  EXPECT_FLOAT_EQ(p.GetNormalised(), 1.0f);

  // A numeric parameter may lower its minimum, unlike a list. A minimum above the maximum is
  // ignored.
  p.SetMinOverride(-20);  // numeric may lower its minimum
  EXPECT_EQ(p.GetMin(), -20);
  p.SetMinOverride(60);  // above max: nothing
  EXPECT_EQ(p.GetMin(), -20);
  // Raising the minimum to 40 leaves the default at 50, because 50 is still inside the new range.
  p.SetMinOverride(40);
  EXPECT_EQ(p.GetMin(), 40);
  EXPECT_EQ(p.GetDefault(), 50);

  // The shared d keeps 0..100 and default 80, so `other`, which is still bound to d, can reach
  // 100.
  EXPECT_EQ(d.min, 0);
  EXPECT_EQ(d.max, 100);
  EXPECT_EQ(d.defaultValue, 80);
  EXPECT_EQ(other.GetInt(), 90);
  other.SetInt(100);
  EXPECT_EQ(other.GetInt(), 100);

  // ReleaseDescriptor frees p's private copy and unbinds it. On a shared descriptor it only
  // unbinds and leaves d as it was.
  p.ReleaseDescriptor();
  EXPECT_EQ(p.GetDescriptor(), nullptr);
  other.ReleaseDescriptor();  // shared: left to its owner
  EXPECT_EQ(d.max, 100);
}

// DefineText keeps its own heap copy of the initial text, separate from the descriptor's entries
// pointer.
TEST_F(ParameterTest, TextOwnsACopyAndResetsToItsInitialText) {
  p.DefineText("Sample", true, false, "init.wav");
  EXPECT_EQ(p.GetType(), ParamType::Text);
  EXPECT_STREQ(p.GetTextPointer(), "init.wav");
  EXPECT_NE(p.GetData(), static_cast<const void*>(d.entries));

  char buf[16];
  p.SetText("another");
  p.GetText(buf, sizeof buf);
  EXPECT_STREQ(buf, "another");
  // GetText truncates to the buffer size and always terminates: 4 bytes hold "ano" plus the
  // terminator.
  char small[4] = "xyz";
  p.GetText(small, sizeof small);
  EXPECT_STREQ(small, "ano");

  p.SetText(p.GetTextPointer());  // own text: copied before the old one is freed
  EXPECT_STREQ(p.GetTextPointer(), "another");

  // Setting an empty text switches the data to the same shared empty storage that an unbound
  // parameter reports. ResetToDefault then restores the initial text.
  const void* shared = Parameter_c().GetData();
  p.SetText("");
  EXPECT_EQ(p.GetData(), shared);
  p.ResetToDefault();
  EXPECT_STREQ(p.GetTextPointer(), "init.wav");

  std::string s;
  p.GetTextString(s);
  EXPECT_EQ(s, "init.wav");
}

TEST_F(ParameterTest, TextWithoutInitialTextEmptiesOnReset) {
  p.DefineText("Name", false, false, nullptr);
  EXPECT_STREQ(p.GetTextPointer(), "");
  p.SetText("Lead");
  const void* data = p.GetData();
  p.ResetToDefault();
  EXPECT_STREQ(p.GetTextPointer(), "");
  // With no initial text, a reset empties the existing buffer instead of swapping to the shared
  // empty storage. SetText(nullptr) counts as the empty text.
  EXPECT_EQ(p.GetData(), data);  // emptied in place
  p.SetText(nullptr);
  EXPECT_STREQ(p.GetTextPointer(), "");
}

// SetText on a numeric parameter is ignored, and GetText there writes an empty string.
TEST_F(ParameterTest, TextOfOtherTypesIsEmpty) {
  p.DefineNumeric("n", "", 0.0f, 0, 10, 0, 3, 0);
  p.SetText("abc");
  char buf[8] = "canary";
  p.GetText(buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  std::strcpy(buf, "canary");
  // A size of 0 writes nothing at all, not even a terminator, whatever the type.
  p.GetText(buf, 0);  // nothing written at all
  EXPECT_STREQ(buf, "canary");

  p.DefineText("t", false, false, "long text");
  std::strcpy(buf, "canary");
  p.GetText(buf, 0);
  EXPECT_STREQ(buf, "canary");
}

// Float arrays report 4 decimals, and ResetToDefault zeroes every element.
TEST_F(ParameterTest, FloatArrayClampsIndices) {
  p.DefineFloatArray("Table", 4);
  EXPECT_EQ(p.GetType(), ParamType::FloatArray);
  EXPECT_EQ(p.GetDecimals(), 4);
  p.ResetToDefault();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.GetArrayValue(i), 0.0f);
  p.SetArrayValue(1, 2.5f);
  // Indices are clamped, not rejected: 99 writes element 3, -5 writes element 0, and reading 1000
  // reads element 3.
  p.SetArrayValue(99, 7.0f);
  p.SetArrayValue(-5, -1.0f);
  EXPECT_EQ(p.GetArrayValue(0), -1.0f);
  EXPECT_EQ(p.GetArrayValue(1), 2.5f);
  EXPECT_EQ(p.GetArrayValue(3), 7.0f);
  // GetData exposes the raw float storage that SetArrayValue writes.
  EXPECT_EQ(p.GetArrayValue(1000), 7.0f);
  EXPECT_EQ(static_cast<float*>(p.GetData())[1], 2.5f);
  p.ResetToDefault();
  EXPECT_EQ(p.GetArrayValue(1), 0.0f);

  // A second definition replaces the storage.
  p.DefineFloatArray("Table", 2);
  // After the redefinition there are two elements, so index 5 clamps to 1.
  p.SetArrayValue(5, 3.0f);
  EXPECT_EQ(p.GetArrayValue(1), 3.0f);
}

TEST_F(ParameterTest, EmptyFloatArrayIsRefused) {
  // A count of zero, a negative count or a count of 40000 leaves the type Undefined. A fresh
  // parameter and descriptor for each count keep one case from seeing the last.
  for (int32_t count : {0, -1, 40000}) {
    Parameter_c q;
    ParamDescriptor e;
    q.SetDescriptor(&e);
    q.DefineFloatArray("Table", count);
    EXPECT_EQ(q.GetType(), ParamType::Undefined) << count;
    q.SetArrayValue(0, 1.0f);
    EXPECT_EQ(q.GetArrayValue(0), 0.0f);
  }
}

// Array writes on a text parameter are ignored and do not overwrite its text bytes.
TEST_F(ParameterTest, ArrayOperationsIgnoreOtherTypes) {
  p.DefineText("t", false, false, "abcdefgh");
  p.SetArrayValue(0, 1.0f);
  EXPECT_EQ(p.GetArrayValue(0), 0.0f);
  EXPECT_STREQ(p.GetTextPointer(), "abcdefgh");
}

TEST_F(ParameterTest, CopyFromIsDeep) {
  p.DefineText("t", false, false, "voice");
  Parameter_c q;
  // CopyFrom needs nothing set on q beforehand. q ends up with its own text and array storage, so
  // later writes to q leave the source untouched.
  q.CopyFrom(p);
  EXPECT_STREQ(q.GetTextPointer(), "voice");
  EXPECT_NE(q.GetData(), p.GetData());
  q.SetText("other");
  EXPECT_STREQ(p.GetTextPointer(), "voice");

  ParamDescriptor e;
  Parameter_c a;
  a.SetDescriptor(&e);
  a.DefineFloatArray("f", 3);
  a.SetArrayValue(2, 4.0f);
  q.CopyFrom(a);
  EXPECT_NE(q.GetData(), a.GetData());
  EXPECT_EQ(q.GetArrayValue(2), 4.0f);
  q.SetArrayValue(2, 1.0f);
  EXPECT_EQ(a.GetArrayValue(2), 4.0f);
}

}  // namespace

namespace {

// How far the epoch of sets bound to no instance moved during one call.
template <class Call>
uint32_t EpochMovesOf(Call&& call) {
  // The epoch of unbound sets is global, so only the change during `call` is measured. Unsigned
  // subtraction keeps the count right even if the counter wraps.
  const uint32_t before = ParameterEpoch_c::Unbound().Read();
  call();
  return ParameterEpoch_c::Unbound().Read() - before;
}

}  // namespace

// A store of the value a parameter holds writes nothing, so a reader that
// keeps what it derived while the epoch stands keeps it; a change is
// published once, with no passing value (the minimum) before it.
TEST_F(ParameterTest, AChangeMovesTheEpochOnceAndAnUnchangedValueNotAtAll) {
  // p belongs to no ParaSet, so its writes move the unbound epoch that EpochMovesOf reads.
  p.DefineDecibel("Volume", -60, 12, -30, true);
  p.SetNormalised(0.75f);
  const int32_t held = p.GetInt();
  const float heldGain = p.GetGain();
  struct Case {
    const char* what;
    void (*call)(Parameter_c&, float);
    float argument;
    uint32_t moves;
  };
  // The cases run in order and share p, so each starts from the value the previous case left
  // behind.
  const Case cases[] = {
      {"the same normalised value", [](Parameter_c& q, float t) { q.SetNormalised(t); }, 0.75f, 0u},
      {"the same integer", [](Parameter_c& q, float) { q.SetInt(q.GetInt()); }, 0.0f, 0u},
      {"the same value stored", [](Parameter_c& q, float) { q.StoreInt(q.GetInt()); }, 0.0f, 0u},
      {"a new normalised value", [](Parameter_c& q, float t) { q.SetNormalised(t); }, 0.25f, 1u},
      {"back again", [](Parameter_c& q, float t) { q.SetNormalised(t); }, 0.75f, 1u},
      {"a new integer", [](Parameter_c& q, float) { q.AddInt(3); }, 0.0f, 1u},
  };
  // After "a new normalised value" moves to 0.25, "back again" to 0.75 is a real change and moves
  // the epoch once.
  for (const Case& c : cases) {
    EXPECT_EQ(EpochMovesOf([&] { c.call(p, c.argument); }), c.moves) << c.what;
  }
  // Only AddInt(3) leaves a net change from `held`. The louder value also gives a higher gain.
  EXPECT_EQ(p.GetInt(), held + 3);
  EXPECT_GT(p.GetGain(), heldGain);
  // A range override that leaves the value where it is still moves its
  // normalised position: that is a change.
  const float before = p.GetNormalised();
  // Lowering the maximum by 10 keeps the integer but moves its normalised position. That is one
  // move.
  EXPECT_EQ(EpochMovesOf([&] { p.SetMaxOverride(p.GetMax() - 10); }), 1u);
  EXPECT_NE(p.GetNormalised(), before);
}

TEST_F(ParameterTest, TheSameTextAgainKeepsItsStorage) {
  p.DefineText("Pattern", false, false, "1010");
  const void* data = p.GetData();
  p.SetText("1010");
  EXPECT_EQ(p.GetData(), data);
  p.SetText("0101");
  EXPECT_STREQ(p.GetTextPointer(), "0101");
  // Once the storage is empty, SetText(nullptr) keeps that same empty storage.
  p.SetText("");
  const void* empty = p.GetData();
  p.SetText(nullptr);
  EXPECT_EQ(p.GetData(), empty);
  EXPECT_STREQ(p.GetTextPointer(), "");
}

// A set made for an instance counts its writes in that instance's epoch
// alone: the epoch of another instance stands. Writes to a set of no
// instance reach both, so no reader keeps what such a write changed.
TEST(ParameterEpochTest, AWriteMovesTheEpochOfItsOwnInstanceOnly) {
  ParameterEpoch_c mine;
  ParameterEpoch_c other;
  // The arguments are the type id, the number of sets, the parameters per set, and the epoch
  // counter that this set's writes move. `loose` is given no counter.
  ParaSet_c set(ParaSet_c::MakeTypeId("TEST"), 2, 2, mine.Counter());
  ParaSet_c loose(ParaSet_c::MakeTypeId("LOOS"), 1, 1);
  set.GetParameter(0, 0)->DefineNumeric("Cutoff", "", 0.0f, 0, 100, 0, 10, 0);
  set.GetParameter(0, 1)->DefineDecibel("Volume", -60, 12, -30, true);
  // Copies the definitions of set 0 into set 1, so set 1 can be written by index.
  set.CopyFirstSetToAll();
  loose.GetParameter(0, 0)->DefineNumeric("Speed", "", 0.0f, 0, 100, 0, 10, 0);
  struct Case {
    const char* what;
    std::function<void()> write;
    uint32_t mineMoves;
    uint32_t otherMoves;
  };
  // The cases run in order on shared state. The second writes 40 again, which the first already
  // stored, so nothing moves.
  const Case cases[] = {
      {"a new value", [&] { set.SetInt(0, 0, 40); }, 1u, 0u},
      {"the value it holds", [&] { set.SetInt(0, 0, 40); }, 0u, 0u},
      {"a set other than the first", [&] { set.SetNormalised(1, 1, 0.9f); }, 1u, 0u},
      {"a range override (a private descriptor)", [&] { set.SetMaxOverride(1, 0, 20); }, 1u, 0u},
      {"a write through the private descriptor", [&] { set.SetInt(1, 0, 15); }, 1u, 0u},
      {"the first set spread over the others", [&] { set.CopyFirstSetToAll(); }, 2u, 0u},
      {"a set of no instance", [&] { loose.SetInt(0, 0, 70); }, 1u, 1u},
  };
  for (const Case& c : cases) {
    const uint32_t mineBefore = mine.Read();
    const uint32_t otherBefore = other.Read();
    c.write();
    EXPECT_EQ(mine.Read() - mineBefore, c.mineMoves) << c.what;
    EXPECT_EQ(other.Read() - otherBefore, c.otherMoves) << c.what;
  }
}

// One parameter of a set moved to a count of its own takes every set's
// writes of that parameter along, private range copies made before and
// after the move included; the set's other parameters stay where they were.
TEST(ParameterEpochTest, OneParameterCountsApartInEverySet) {
  // `apart` is a counter of the test's own, separate from both epochs, that receives the writes of
  // parameter 0.
  ParameterEpoch_c mine;
  std::atomic<uint32_t> apart{0};
  ParaSet_c set(ParaSet_c::MakeTypeId("TEST"), 3, 2, mine.Counter());
  set.GetParameter(0, 0)->DefineNumeric("Cutoff", "", 0.0f, 0, 100, 0, 10, 0);
  set.GetParameter(0, 1)->DefineNumeric("Resonance", "", 0.0f, 0, 100, 0, 10, 0);
  set.CopyFirstSetToAll();
  // A private copy made before the move.
  set.SetMaxOverride(2, 0, 50);
  // CountWritesIn takes a parameter index and redirects that parameter's writes in every set to
  // the counter. Indices outside 0..1 are ignored.
  set.CountWritesIn(0, &apart);
  set.CountWritesIn(2, &apart);   // past the last index: nothing
  set.CountWritesIn(-1, &apart);  // before the first: nothing
  struct Case {
    const char* what;
    std::function<void()> write;
    uint32_t mineMoves;
    uint32_t apartMoves;
  };
  // Writes to parameter 0 reach only `apart`, including writes through range copies made before
  // and after the move. Parameter 1 still moves `mine`.
  const Case cases[] = {
      {"the moved parameter, first set", [&] { set.SetInt(0, 0, 40); }, 0u, 1u},
      {"the moved parameter, another set", [&] { set.SetNormalised(1, 0, 0.7f); }, 0u, 1u},
      {"through a private copy made before", [&] { set.SetInt(2, 0, 30); }, 0u, 1u},
      {"a private copy made after", [&] { set.SetMaxOverride(1, 0, 60); }, 0u, 1u},
      {"through that copy", [&] { set.SetInt(1, 0, 20); }, 0u, 1u},
      {"the value it holds", [&] { set.SetInt(1, 0, 20); }, 0u, 0u},
      {"the other parameter", [&] { set.SetInt(1, 1, 5); }, 1u, 0u},
  };
  for (const Case& c : cases) {
    const uint32_t mineBefore = mine.Read();
    const uint32_t apartBefore = apart.load();
    c.write();
    EXPECT_EQ(mine.Read() - mineBefore, c.mineMoves) << c.what;
    EXPECT_EQ(apart.load() - apartBefore, c.apartMoves) << c.what;
  }
}
