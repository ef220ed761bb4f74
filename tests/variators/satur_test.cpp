// Saturation and distortion, bound through the module table and the patch
// bay: the transfer curve at a table of inputs and "Intense" settings, its
// properties (odd, rising, bounded by "Intense"), constant input mapped
// through the curve without any DC removal, in-place against added output,
// the curve taken only at a note start, and the distortion that shares the
// parameters and type id but processes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/variators/variator_support.h"
#include "variators/DistSimp2.h"
#include "variators/Satur.h"

namespace {

using namespace vartest;

class SaturTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBus(in, "FilBuf0", 2);
    MakeBus(out, "FilBuf1", 2);
    rig.Add(satur, &in, &out);
  }
  // One piece of constant input x through the curve at "Intense" (0..100).
  float Through(int32_t intense, float x, bool stereo = false) {
    satur.SetInt(0, satur_parameters::kIntense, intense);
    satur.NoteOn(0, Note_c(60, 100), false, false);
    Driver drive(satur, in, out);
    drive.Render(kPiece, Constant(x), stereo);
    return drive.captured[0][kPiece - 1];
  }

  Rig rig;
  InBuffer2_c in, out;
  Satur_c satur;
};

struct CurveCase {
  const char* name;
  int32_t intense;  // stored, 0..100 = 0..1
  float in;
  float out;
  float tolerance;
};

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

void PrintTo(const CurveCase& c, std::ostream* os) {
  *os << c.name;
}

class SaturCurveTest : public SaturTest, public ::testing::WithParamInterface<CurveCase> {};

TEST_P(SaturCurveTest, TransferCurve) {
  const CurveCase& c = GetParam();
  EXPECT_NEAR(Through(c.intense, c.in), c.out, c.tolerance);
  EXPECT_NEAR(Through(c.intense, -c.in), -c.out, c.tolerance) << "odd symmetry";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SaturCurveTest,
    ::testing::Values(
        // At "Intense" 0.25: a = 0.5, b = 0.501.
        CurveCase{"QuarterSmall", 25, 0.1f, 0.133f, 0.001f}, CurveCase{"QuarterFull", 25, 1.0f, 0.834f, 0.001f},
        CurveCase{"QuarterLoudNearA", 25, 1000.0f, 501.5f, 0.1f},  // b x + a
        // At 0: a gain of 1.001.
        CurveCase{"OffHalf", 0, 0.5f, 0.5005f, 1e-6f}, CurveCase{"OffLoud", 0, 4.0f, 4.004f, 1e-5f},
        // At 1 (a = 1, b = 0.001): x / |x| for all but the smallest inputs.
        CurveCase{"FullUnit", 100, 1.0f, 1.0f, 0.002f}, CurveCase{"FullLoud", 100, 10.0f, 1.01f, 0.002f},
        CurveCase{"FullTiny", 100, 0.0005f, 0.3333f, 0.001f}),
    CaseName<CurveCase>);

TEST_F(SaturTest, CurveRisesAndItsSmallSignalGainIsAOverBPlusB) {
  for (int32_t intense : {10, 25, 50, 90}) {
    const double a = std::sqrt(intense / 100.0);
    const double b = 1.001 - a;
    // Well inside |x| << b; the difference cancels the bus's quiet template.
    const auto x = static_cast<float>(b * 1e-3);
    const double slope = (Through(intense, x) - Through(intense, -x)) / (2.0 * x);
    EXPECT_NEAR(slope, a / b + b, (a / b + b) * 2e-3) << intense;
    float last = -1e9f;
    for (float x = -3.0f; x <= 3.0f; x += 0.25f) {
      const float y = Through(intense, x);
      EXPECT_GT(y, last) << intense << " at " << x;
      last = y;
    }
  }
}

TEST_F(SaturTest, ConstantInputStaysAtItsCurveValue) {
  satur.SetInt(0, satur_parameters::kIntense, 25);
  satur.NoteOn(0, Note_c(60, 100), false, false);
  Driver drive(satur, in, out);
  drive.Render(20000, Constant(0.1f), false);
  EXPECT_NEAR(drive.captured[0].front(), 0.133f, 0.001f);
  EXPECT_NEAR(drive.captured[0].back(), 0.133f, 0.001f) << "no DC removal";
}

TEST_F(SaturTest, InPlaceReplacesAndAnotherBusReceivesTheSum) {
  satur.SetInt(0, satur_parameters::kIntense, 25);
  satur.NoteOn(0, Note_c(60, 100), false, false);
  std::vector<float> x(kPiece, 1.0f), mark(kPiece, 0.5f);
  WriteBus(in, {x.data()}, kPiece);
  WriteBus(out, {mark.data()}, kPiece);
  satur.Process(kPiece);
  EXPECT_NEAR(ReadBus(out, kPiece)[0][9], 0.5f + 0.834f, 0.001f);

  satur.SetPatchLinks(&in, nullptr);
  satur.Process(kPiece);
  EXPECT_NEAR(ReadBus(in, kPiece)[0][9], 0.834f, 0.001f);
  // Stereo content in place: each channel replaced.
  std::vector<float> r(kPiece, -0.1f);
  WriteBus(in, {x.data(), r.data()}, kPiece);
  satur.Process(kPiece);
  const auto y = ReadBus(in, kPiece);
  EXPECT_NEAR(y[0][9], 0.834f, 0.001f);
  EXPECT_NEAR(y[1][9], -0.133f, 0.001f);
}

// At 0 % every frame is 1.001 x its (held) input. Pieces of odd lengths
// leave a tail after the groups of four; distinct values per frame and
// channel show a frame taken from the wrong lane, and a NaN and an infinity
// sit both inside a group and in the tail. Frames past the piece stay as
// they were.
struct GainCase {
  const char* name;
  int32_t frames;
  bool inPlace;
};

void PrintTo(const GainCase& c, std::ostream* os) {
  *os << c.name;
}

class SaturGainTest : public SaturTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(SaturGainTest, EveryFrameIsGainTimesInput) {
  const GainCase& c = GetParam();
  const auto n = static_cast<size_t>(c.frames);
  std::vector<float> left(kPiece), right(kPiece), mark(kPiece);
  for (size_t i = 0; i < static_cast<size_t>(kPiece); ++i) {
    left[i] = 0.01f * static_cast<float>(i + 1) * (i % 2 == 0 ? 1.0f : -1.0f);
    right[i] = -0.5f + 0.003f * static_cast<float>(i);
    mark[i] = 0.25f + 0.001f * static_cast<float>(i);
  }
  left[2] = kNaN;
  right[1] = kInf;
  left[n - 1] = -kInf;
  if (n > 1) right[n - 2] = kNaN;
  // What a hold to the signal limit (1e4, NaN as silence) gives.
  auto held = [](float x) { return std::isnan(x) ? 0.0f : std::clamp(x, -1e4f, 1e4f); };

  satur.SetInt(0, satur_parameters::kIntense, 0);
  satur.NoteOn(0, Note_c(60, 100), false, false);
  if (c.inPlace) {
    satur.SetPatchLinks(&in, nullptr);
    WriteBus(in, {left.data(), right.data()}, kPiece);
  } else {
    WriteBus(in, {left.data(), right.data()}, c.frames);
    WriteBus(out, {mark.data(), mark.data()}, kPiece);
  }
  satur.Process(c.frames);
  const auto y = ReadBus(c.inPlace ? in : out, kPiece);
  const float* x[2] = {left.data(), right.data()};
  for (size_t ch = 0; ch < 2; ++ch) {
    for (size_t i = 0; i < static_cast<size_t>(kPiece); ++i) {
      const float before = c.inPlace ? x[ch][i] : mark[i];
      const float expected = i < n ? (c.inPlace ? 0.0f : mark[i]) + 1.001f * held(x[ch][i]) : before;
      if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(y[ch][i])) << "channel " << ch << " frame " << i;
      else
        EXPECT_FLOAT_EQ(y[ch][i], expected) << "channel " << ch << " frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, SaturGainTest,
                         ::testing::Values(GainCase{"One", 1, false}, GainCase{"Seven", 7, false},
                                           GainCase{"Thirteen", 13, false}, GainCase{"AllButOne", 255, false},
                                           GainCase{"Whole", 256, false}, GainCase{"SevenInPlace", 7, true},
                                           GainCase{"AllButOneInPlace", 255, true}),
                         CaseName<GainCase>);

// What a piece does depends on settings that can change between any two
// pieces: the curve (a new note, or an update that asks for the curve
// again), whether the output is the input bus, and the content's layout.
// Each piece must follow the settings of its own moment, in pieces of every
// length, and touch no frame past its end. Inputs cycle through 0.1, -1, 1,
// -0.1; at 0 % each comes out 1.001 times itself, at 25 % as 0.133, -0.834,
// 0.834, -0.133.
class SaturSequenceTest : public SaturTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  static float Input(size_t i) {
    constexpr float kInputs[] = {0.1f, -1.0f, 1.0f, -0.1f};
    return kInputs[i % 4];
  }
  static float AtQuarter(float x) {
    const float y = std::fabs(x) < 0.5f ? 0.133f : 0.834f;
    return x < 0.0f ? -y : y;
  }
  // One piece of GetParam() frames; `expected` gives frame i of channel c of
  // the bus the piece writes (in place: the input bus) for i inside it.
  template <class Expected>
  void Piece(const char* what, bool stereo, bool inPlace, Expected expected, float tolerance) {
    const int32_t n = GetParam();
    std::vector<float> left(kPiece), right(kPiece), mark(kPiece, 0.25f);
    for (size_t i = 0; i < left.size(); ++i) {
      left[i] = Input(i);
      right[i] = -Input(i + 1);
    }
    satur.SetPatchLinks(inPlace ? &in : &out, nullptr);
    if (stereo)
      WriteBus(in, {left.data(), right.data()}, kPiece);
    else
      WriteBus(in, {left.data()}, kPiece);
    if (!inPlace) WriteBus(out, {mark.data()}, kPiece);
    satur.Process(n);
    const auto y = ReadBus(inPlace ? in : out, kPiece);
    const float* x[2] = {left.data(), stereo ? right.data() : left.data()};
    for (size_t c = 0; c < 2; ++c) {
      for (size_t i = 0; i < static_cast<size_t>(kPiece); ++i) {
        const float untouched = inPlace ? x[c][i] : mark[i];
        if (i < static_cast<size_t>(n))
          EXPECT_NEAR(y[c][i], expected(c, i, x[c][i]), tolerance) << what << ", channel " << c << " frame " << i;
        else
          EXPECT_EQ(y[c][i], untouched) << what << ": past the piece, channel " << c << " frame " << i;
      }
    }
  }
};

TEST_P(SaturSequenceTest, EachPieceFollowsTheSettingsOfItsMoment) {
  auto gain = [](size_t, size_t, float x) { return 1.001f * x; };
  auto quarter = [](size_t, size_t, float x) { return AtQuarter(x); };
  satur.SetInt(0, satur_parameters::kIntense, 0);
  satur.NoteOn(0, Note_c(60, 100), false, false);
  Piece("plain gain in place", false, true, gain, 1e-6f);

  // An update asks for the curve again: the next piece takes the new one.
  satur.SetInt(0, satur_parameters::kIntense, 25);
  satur.Recalculate(kRecalcUpdate, -1, -1);
  Piece("curve after an update", false, true, quarter, 0.001f);

  satur.SetInt(0, satur_parameters::kIntense, 0);
  satur.NoteOn(0, Note_c(62, 100), false, false);
  Piece("plain gain from the next note", false, true, gain, 1e-6f);
  Piece("stereo content in place", true, true, gain, 1e-6f);
  Piece(
      "added into another bus", false, false, [](size_t, size_t, float x) { return 0.25f + 1.001f * x; }, 1e-6f);
  Piece("in place again", false, true, gain, 1e-6f);
  satur.SetInt(0, satur_parameters::kIntense, 25);
  satur.NoteOn(0, Note_c(64, 100), false, false);
  Piece("curve from the next note", false, true, quarter, 0.001f);
}

INSTANTIATE_TEST_SUITE_P(PieceLengths, SaturSequenceTest, ::testing::Values(1, 7, 16, 64));

// The voice's piece (in place on mono content at 0 %) against the general
// way, which a pending request for the curve sends the same piece through
// (the curve asked for again is the same): bit for bit the same samples,
// with inputs not finite or far too loud inside the groups of four and in
// the tail, and nothing past the piece touched, in pieces of every length
// and inputs that change from piece to piece.
class SaturVoicePieceTest : public SaturTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SaturVoicePieceTest, MatchesTheGeneralWayBitForBit) {
  const int32_t n = GetParam();
  const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  satur.SetInt(0, satur_parameters::kIntense, 0);
  satur.NoteOn(0, Note_c(60, 100), false, false);
  satur.SetPatchLinks(&in, nullptr);
  std::vector<float> x(kPiece);
  const auto piece = [&](bool general) {
    WriteBus(in, {x.data()}, kPiece);
    if (general) satur.Recalculate(kRecalcUpdate, -1, -1);
    satur.Process(n);
    return ReadBus(in, kPiece)[0];
  };
  for (int32_t round = 0; round < 3; ++round) {
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = 0.37f * static_cast<float>((i * 7 + static_cast<size_t>(round)) % 13) - 2.1f;
    x[static_cast<size_t>(round)] = kNaN;
    x[5] = -kInf;
    x[static_cast<size_t>(n - 1)] = round == 1 ? kInf : -3e9f;
    const auto voice = piece(false);
    const auto general = piece(true);
    for (size_t i = 0; i < static_cast<size_t>(kPiece); ++i) {
      ASSERT_EQ(bits(voice[i]), bits(general[i])) << "round " << round << " frame " << i;
      if (i >= static_cast<size_t>(n)) {
        ASSERT_EQ(bits(voice[i]), bits(x[i])) << "past the piece, frame " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PieceLengths, SaturVoicePieceTest, ::testing::Values(1, 3, 4, 7, 12, 16, 64, 252, 255, 256));

// Lengths no piece has (none, negative, beyond the largest piece): the
// voice's saturation against the general way (a pending request for the
// same curve before each piece), bit for bit on the bus up to the spare
// floats behind the largest piece: nothing at all for none or a negative
// length, the largest piece for more.
TEST_F(SaturTest, LengthsNoPieceHasGoTheGeneralWay) {
  const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  satur.SetInt(0, satur_parameters::kIntense, 0);
  satur.NoteOn(0, Note_c(60, 100), false, false);
  satur.SetPatchLinks(&in, nullptr);
  constexpr int32_t kReach = kPiece + InBuffer2_c::kSpare;
  std::vector<float> x(kPiece);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 0.29f * static_cast<float>(i % 11) - 1.3f;
  const auto piece = [&](int32_t frames, bool general) {
    WriteBus(in, {x.data()}, kPiece);
    for (int32_t i = kPiece; i < kReach; ++i) in.GetSlot(0)[i] = 7.0f;
    if (general) satur.Recalculate(kRecalcUpdate, -1, -1);
    satur.Process(frames);
    return std::vector<float>(in.GetSlot(0), in.GetSlot(0) + kReach);
  };
  const int32_t lengths[] = {0, -4, -1, kPiece + 1, kPiece + 4, kPiece + 8, 2 * kPiece, INT32_MAX, INT32_MIN};
  for (const int32_t frames : lengths) {
    SCOPED_TRACE("frames " + std::to_string(frames));
    const auto voice = piece(frames, false);
    const auto general = piece(frames, true);
    for (size_t i = 0; i < voice.size(); ++i) {
      ASSERT_EQ(bits(voice[i]), bits(general[i])) << "frame " << i;
      const bool inside = frames > 0 && i < static_cast<size_t>(kPiece);
      if (!inside) {
        ASSERT_EQ(bits(voice[i]), bits(i < x.size() ? x[i] : 7.0f)) << "untouched, frame " << i;
      }
    }
  }
}

// Whether a piece takes the voice's way is told where the links, the note,
// the curve or a recalculation change, not asked every piece: a saturation
// with every binding moved between pieces against a twin that takes the
// general way every piece (a recalculation and a note start before each,
// the same settings after them), bit for bit on every bus, nothing past the
// piece touched.
class SaturBindingTest : public ::testing::TestWithParam<int32_t> {
 protected:
  struct Lane {
    InBuffer2_c in, other;
    Satur_c satur;
  };
  void SetUp() override {
    for (Lane* lane : {&subject, &twin}) {
      MakeBus(lane->in, "FilBuf0", 2);
      MakeBus(lane->other, "FilBuf1", 2);
      rig.Add(lane->satur, &lane->in, &lane->in);
      lane->satur.SetInt(0, satur_parameters::kIntense, 0);
      lane->satur.NoteOn(0, Note_c(60, 100), false, false);
    }
  }

  Rig rig;
  Lane subject, twin;
};

TEST_P(SaturBindingTest, EveryPieceFollowsTheBindingsAsTheyStandNow) {
  struct Step {
    const char* name;
    std::function<void(Lane&)> change;
  };
  const auto intense = [](Lane& l, int32_t value) { l.satur.SetInt(0, satur_parameters::kIntense, value); };
  const Step steps[] = {
      {"in place at 0 %", [](Lane&) {}},
      {"output moved", [](Lane& l) { l.satur.SetPatchLinks(&l.other, nullptr); }},
      {"output back on the input", [](Lane& l) { l.satur.SetPatchLinks(&l.in, nullptr); }},
      {"input moved", [](Lane& l) { l.satur.SetBusA(&l.other); }},
      {"input back", [](Lane& l) { l.satur.SetBusA(&l.in); }},
      {"another set's output moved", [](Lane& l) { l.satur.SetPatchLinksForSet(1, &l.other, nullptr); }},
      {"the note's set's output moved", [](Lane& l) { l.satur.SetPatchLinksForSet(0, &l.other, nullptr); }},
      {"the note's set's output back", [](Lane& l) { l.satur.SetPatchLinksForSet(0, &l.in, nullptr); }},
      {"25 % by a recalculation",
       [&](Lane& l) {
         intense(l, 25);
         l.satur.Recalculate(kRecalcParameter, 0, satur_parameters::kIntense);
       }},
      {"0 % at the next note",
       [&](Lane& l) {
         intense(l, 0);
         l.satur.NoteOn(0, Note_c(60, 100), false, false);
       }},
      {"25 % at the next note",
       [&](Lane& l) {
         intense(l, 25);
         l.satur.NoteOn(0, Note_c(60, 100), false, false);
       }},
      {"0 % by a recalculation",
       [&](Lane& l) {
         intense(l, 0);
         l.satur.Recalculate(kRecalcUpdate, -1, -1);
       }},
      {"a recalculation pending", [](Lane& l) { l.satur.Recalculate(kRecalcUpdate, -1, -1); }},
  };
  const int32_t n = GetParam();
  const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  std::vector<float> x(kPiece), y(kPiece);
  int32_t round = 0;
  for (const Step& step : steps) {
    ++round;
    for (size_t i = 0; i < x.size(); ++i) {
      x[i] = 0.37f * static_cast<float>((i * 7 + static_cast<size_t>(round)) % 13) - 2.1f;
      y[i] = 0.05f * static_cast<float>(i % 5) - 0.1f;
    }
    x[static_cast<size_t>(round % n)] = round % 2 == 0 ? kNaN : -0.0f;
    x[5] = -kInf;
    x[static_cast<size_t>(n - 1)] = round % 3 == 0 ? kInf : -3e9f;
    std::array<std::array<std::vector<float>, 2>, 2> buses;
    for (Lane* lane : {&subject, &twin}) {
      step.change(*lane);
      if (lane == &twin) {
        // Each of these alone sends the next piece the general way.
        lane->satur.Recalculate(kRecalcUpdate, -1, -1);
        lane->satur.NoteOn(0, Note_c(60, 100), false, false);
      }
      WriteBus(lane->in, {x.data()}, kPiece);
      WriteBus(lane->other, {y.data()}, kPiece);
      lane->satur.Process(n);
      buses[lane == &twin] = {ReadBus(lane->in, kPiece)[0], ReadBus(lane->other, kPiece)[0]};
    }
    for (size_t b = 0; b < 2; ++b) {
      const std::vector<float>& before = b == 0 ? x : y;
      for (size_t i = 0; i < static_cast<size_t>(kPiece); ++i) {
        ASSERT_EQ(bits(buses[0][b][i]), bits(buses[1][b][i])) << step.name << ", bus " << b << ", frame " << i;
        if (i >= static_cast<size_t>(n)) {
          ASSERT_EQ(bits(buses[0][b][i]), bits(before[i])) << step.name << ", past the piece, bus " << b;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PieceLengths, SaturBindingTest, ::testing::Values(1, 4, 7, 12, 16, 64, 256));

// The voice's two saturations in one loop (ProcessWholePair) against each
// one the general way (a twin pair, a pending request before each piece),
// in pieces of whole groups, with either or both taken off the voice's way
// between pieces (stereo content on its bus, its output moved, 25 %, a
// request pending), bit for bit on all four channels of both buses and
// nothing past the piece touched. Pieces of no whole groups never take the
// pair (the voice's audio half; VoiceHalvesTest).
class SaturPairTest : public ::testing::TestWithParam<int32_t> {
 protected:
  struct Pair {
    InBuffer2_c bus[2], other;
    Satur_c satur[2];
  };
  void SetUp() override {
    for (Pair* pair : {&subject, &twin}) {
      MakeBus(pair->other, "FilBuf2", 2);
      for (int32_t k = 0; k < 2; ++k) {
        MakeBus(pair->bus[k], k == 0 ? "FilBuf0" : "FilBuf1", 2);
        rig.Add(pair->satur[k], &pair->bus[k], &pair->bus[k]);
        pair->satur[k].SetInt(0, satur_parameters::kIntense, 0);
        pair->satur[k].NoteOn(0, Note_c(60, 100), false, false);
      }
    }
  }

  Rig rig;
  Pair subject, twin;
};

TEST_P(SaturPairTest, BothInOneLoopSoundAsEachTheGeneralWay) {
  struct Step {
    const char* name;
    // Which saturation the change takes (2: both), whether its bus then
    // holds stereo content, and the change itself.
    int32_t which;
    bool stereo;
    std::function<void(Pair&, int32_t)> change;
  };
  const auto none = [](Pair&, int32_t) {};
  const auto intense = [](Pair& p, int32_t k, int32_t value) {
    p.satur[k].SetInt(0, satur_parameters::kIntense, value);
    p.satur[k].Recalculate(kRecalcParameter, 0, satur_parameters::kIntense);
  };
  const Step steps[] = {
      {"both at 0 %", 2, false, none},
      {"the first's bus stereo", 0, true, none},
      {"the second's bus stereo", 1, true, none},
      {"both at 0 % again", 2, false, none},
      {"the first's output moved", 0, false, [](Pair& p, int32_t) { p.satur[0].SetPatchLinks(&p.other, nullptr); }},
      {"the first's output back", 0, false, [](Pair& p, int32_t) { p.satur[0].SetPatchLinks(&p.bus[0], nullptr); }},
      {"the second at 25 %", 1, false, [&](Pair& p, int32_t k) { intense(p, k, 25); }},
      {"the second at 0 %", 1, false, [&](Pair& p, int32_t k) { intense(p, k, 0); }},
      {"a request pending at the first", 0, false,
       [](Pair& p, int32_t k) { p.satur[k].Recalculate(kRecalcUpdate, -1, -1); }},
      {"both at 25 %", 2, false, [&](Pair& p, int32_t k) { intense(p, k, 25); }},
      {"both at 0 % by a note", 2, false,
       [](Pair& p, int32_t k) {
         p.satur[k].SetInt(0, satur_parameters::kIntense, 0);
         p.satur[k].NoteOn(0, Note_c(60, 100), false, false);
       }},
      {"both at 0 % at last", 2, false, none},
  };
  const int32_t n = GetParam();
  ASSERT_TRUE(VariatorBase_c::WholeGroups(n));
  const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  std::vector<float> x[2] = {std::vector<float>(kPiece), std::vector<float>(kPiece)};
  int32_t round = 0;
  for (const Step& step : steps) {
    ++round;
    for (size_t k = 0; k < 2; ++k) {
      for (size_t i = 0; i < static_cast<size_t>(kPiece); ++i)
        x[k][i] = 0.37f * static_cast<float>((i * 7 + k * 5 + static_cast<size_t>(round)) % 13) - 2.1f;
      x[k][static_cast<size_t>(round % n)] = round % 2 == 0 ? kNaN : -0.0f;
      x[k][static_cast<size_t>(n - 1)] = k == 0 ? kInf : -3e9f;
    }
    std::array<std::array<std::array<std::vector<float>, 6>, 2>, 2> buses;
    for (Pair* pair : {&subject, &twin}) {
      for (int32_t k = 0; k < 2; ++k) {
        const bool taken = step.which == 2 || step.which == k;
        if (taken) step.change(*pair, k);
        const bool stereo = taken && step.stereo;
        if (stereo) {
          WriteBus(pair->bus[k], {x[k].data(), x[1 - k].data()}, kPiece);
        } else {
          WriteBus(pair->bus[k], {x[k].data()}, kPiece);
        }
        if (pair == &twin) pair->satur[k].Recalculate(kRecalcUpdate, -1, -1);
      }
      if (pair == &subject) {
        Satur_c::ProcessWholePair(pair->satur, n);
      } else {
        pair->satur[0].Process(n);
        pair->satur[1].Process(n);
      }
      for (int32_t k = 0; k < 2; ++k) buses[pair == &twin][k] = ReadBus(pair->bus[k], kPiece);
    }
    for (size_t k = 0; k < 2; ++k) {
      for (size_t c = 0; c < 6; ++c) {
        ASSERT_EQ(buses[0][k][c].size(), buses[1][k][c].size());
        for (size_t i = 0; i < buses[0][k][c].size(); ++i) {
          ASSERT_EQ(bits(buses[0][k][c][i]), bits(buses[1][k][c][i]))
              << step.name << ", bus " << k << ", channel " << c << ", frame " << i;
          if (c == 0 && i >= static_cast<size_t>(n)) {
            ASSERT_EQ(bits(buses[0][k][c][i]), bits(x[k][i])) << step.name << ", past the piece, bus " << k;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PieceLengths, SaturPairTest, ::testing::Values(4, 12, 16, 64, 252, 256));

TEST_F(SaturTest, NewIntenseSoundsFromTheNextNote) {
  EXPECT_NEAR(Through(25, 0.1f), 0.133f, 0.001f);
  satur.SetInt(0, satur_parameters::kIntense, 0);
  Driver drive(satur, in, out);
  drive.Render(kPiece, Constant(0.1f), false);
  EXPECT_NEAR(drive.captured[0][0], 0.133f, 0.001f) << "the sounding note keeps its curve";
  satur.NoteOn(0, Note_c(60, 100), false, false);
  drive.Clear();
  drive.Render(kPiece, Constant(0.1f), false);
  EXPECT_NEAR(drive.captured[0][0], 0.1001f, 1e-5f);
  EXPECT_NEAR(satur.GetControlValue(0), 0.0f, 1e-6f);
}

TEST_F(SaturTest, NothingWithoutANoteOrWithSurroundInput) {
  std::vector<float> x(kPiece, 1.0f);
  WriteBus(in, {x.data()}, kPiece);
  out.BeginBlock(kPiece);
  satur.Process(kPiece);
  EXPECT_EQ(out.GetWriteState(), InBuffer2_c::kNotWritten) << "no current set";
  InBuffer2_c surround;
  MakeBus(surround, "EffBufX", 6);
  satur.SetBusA(&surround);
  satur.NoteOn(0, Note_c(60, 100), false, false);
  WriteBus(surround, {x.data(), x.data(), x.data(), x.data(), x.data(), x.data()}, kPiece);
  satur.Process(kPiece);
  EXPECT_EQ(out.GetWriteState(), InBuffer2_c::kNotWritten);
}

TEST_F(SaturTest, DistortionSharesTheParametersButLeavesItsOutputAlone) {
  DistSimp2_c dist;
  InBuffer2_c distOut;
  MakeBus(distOut, "EffBuf0", 2);
  rig.Add(dist, &in, &distOut);
  EXPECT_EQ(dist.GetTypeId(), satur.GetTypeId());
  EXPECT_EQ(dist.GetTypeId(), ParaSet_c::MakeTypeId("VD01"));

  std::vector<float> x(kPiece, 0.7f), mark(kPiece, 0.25f);
  WriteBus(in, {x.data()}, kPiece);
  WriteBus(distOut, {mark.data()}, kPiece);
  dist.NoteOn(0, Note_c(60, 100), false, false);
  dist.Process(kPiece);
  EXPECT_TRUE(dist.Run(true, kPiece));
  EXPECT_FLOAT_EQ(ReadBus(distOut, kPiece)[0][3], 0.25f);

  // A chunk of one reads into the other.
  satur.SetInt(0, satur_parameters::kIntense, 37);
  satur.SetInt(0, satur_parameters::kMode, 2);
  std::vector<uint8_t> chunk(static_cast<size_t>(satur.GetChunkSize(0)));
  const int32_t bytes = satur.WriteChunk(chunk.data(), static_cast<int32_t>(chunk.size()), 0);
  ASSERT_GT(bytes, 0);
  EXPECT_EQ(dist.GetParaSet()->ReadChunk(chunk.data(), bytes, 0), bytes);
  EXPECT_EQ(dist.GetInt(0, satur_parameters::kIntense), 37);
  EXPECT_EQ(dist.GetInt(0, satur_parameters::kMode), 2);
  dist.NoteOn(0, Note_c(60, 100), false, false);
  EXPECT_NEAR(dist.GetControlValue(0), 0.37f, 1e-6f);
  EXPECT_EQ(dist.GetControlValue(1), 0.0f);
  char name[32] = {};
  dist.GetName(0, satur_parameters::kMode, name, sizeof(name));
  EXPECT_STREQ(name, "Type ");
  satur.GetName(0, satur_parameters::kMode, name, sizeof(name));
  EXPECT_STREQ(name, "Unused");
}

}  // namespace
