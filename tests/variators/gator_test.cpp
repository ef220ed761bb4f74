// Pattern gate: pattern levels per channel and the off level, the glide
// coefficient, link and xlink, pattern texts of other lengths, and the
// transport follow: frame-exact step changes against the host's grid at
// 120 BPM while host positions jump and go negative, two-bar patterns, and
// no step work without a step length.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "shell/Instrument.h"
#include "tests/shell/instrument_fake.h"
#include "tests/variators/insert_rig.h"
#include "variators/Gator.h"

namespace {

using namespace vartest;

constexpr float kRate48 = 48000.0f;
// 1/16 at 120 BPM and 48 kHz: 0.125 s.
constexpr int32_t kSixteenth = 6000;
constexpr int32_t kBar = 16 * kSixteenth;
// Steps are looked up a tenth of a step early.
constexpr int32_t kLead = kSixteenth / 10;

std::string Text(Gator_c& g, int32_t index) {
  char text[64] = {};
  g.GetText(0, index, text, sizeof(text));
  return text;
}

class GateTest : public ::testing::Test {
 protected:
  GateTest() : r(kRate48) {}
  void SetUp() override {
    r.Start();
    r.Set(Gator_c::kSmooth, 0);
  }
  EffectRig<GatorR_c> r;
};

TEST_F(GateTest, DefaultPatternsAlternateTheChannels) {
  r.TakeChanges();
  ASSERT_DOUBLE_EQ(r.fx.GetStepFrames(), kSixteenth);
  r.drive.Render(16 * kSixteenth, Constant(1.0f), true);
  const auto& left = r.drive.captured[0];
  const auto& right = r.drive.captured[1];
  for (int32_t step = 0; step < 16; ++step) {
    const auto middle = static_cast<size_t>(step * kSixteenth + kSixteenth / 2);
    const bool even = step % 2 == 0;
    EXPECT_NEAR(left[middle], even ? 1.0f : 1e-7f, 2e-6f) << step;
    EXPECT_NEAR(right[middle], even ? 1e-7f : 1.0f, 2e-6f) << step;
  }
}

struct OffLevelCase {
  const char* name;
  int32_t wet;
  float offLevel;
};

class GateOffLevelTest : public GateTest, public ::testing::WithParamInterface<OffLevelCase> {};

TEST_P(GateOffLevelTest, OffStepsSitAtTheWetLevel) {
  r.Set(Gator_c::kWet, GetParam().wet);
  r.drive.Render(2 * kSixteenth, Constant(1.0f), true);
  // Step 0: left on, right off.
  const auto middle = static_cast<size_t>(kSixteenth / 2);
  EXPECT_NEAR(r.drive.captured[0][middle], 1.0f, 1e-6f);
  EXPECT_NEAR(r.drive.captured[1][middle], GetParam().offLevel, 1e-6f);
}

const OffLevelCase kOffLevels[] = {
    {"FullyWet", 100, 1e-7f},
    {"HalfWet", 50, 0.25f},
    {"Dry", 0, 1.0f},
};

INSTANTIATE_TEST_SUITE_P(Wet, GateOffLevelTest, ::testing::ValuesIn(kOffLevels),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames the right channel takes to climb half way once its first on step
// (step 1) begins, on a fresh gate with the given "Smooth".
int32_t RiseFrames(int32_t smooth, float* coefficient) {
  EffectRig<GatorR_c> r(kRate48);
  r.Start();
  r.Set(Gator_c::kSmooth, smooth);
  r.TakeChanges();
  *coefficient = r.fx.GetSmoothing();
  r.drive.Render(3 * kSixteenth, Constant(1.0f), true);
  const auto& right = r.drive.captured[1];
  for (size_t i = kSixteenth - kLead; i < right.size(); ++i)
    if (right[i] > 0.5f) return static_cast<int32_t>(i) - (kSixteenth - kLead);
  return 1 << 30;
}

TEST(GateSmoothTest, SmoothSetsTheGlide) {
  float fastCoefficient = 0.0f, slowCoefficient = 0.0f;
  const int32_t fast = RiseFrames(0, &fastCoefficient);
  const int32_t slow = RiseFrames(100, &slowCoefficient);
  EXPECT_FLOAT_EQ(fastCoefficient, 1000.0f / kRate48);
  EXPECT_NEAR(slowCoefficient, 0.008f * 1000.0f / kRate48, 1e-7f);
  // The glide's pace follows the coefficient, 125 times slower at "Smooth" 1.
  EXPECT_LT(fast, 100);
  EXPECT_GT(slow, 60 * fast);
  EXPECT_LT(slow, 2 * kSixteenth);
}

TEST(GateLinkTest, XlinkWritesTheInverseIntoTheOtherPattern) {
  EffectRig<GatorR_c> r;
  r.Start();
  r.Set(Gator_c::kLink, Gator_c::kLinkInverse);
  r.fx.SetText(0, Gator_c::kPatternA, "1111000011110000");
  EXPECT_EQ(Text(r.fx, Gator_c::kPatternB), "0000111100001111");
  r.fx.SetText(0, Gator_c::kPatternB, "1100110011001100");
  EXPECT_EQ(Text(r.fx, Gator_c::kPatternA), "0011001100110011");
  r.Set(Gator_c::kLink, Gator_c::kLinkSame);
  r.fx.SetText(0, Gator_c::kPatternA, "1000100010001000");
  EXPECT_EQ(Text(r.fx, Gator_c::kPatternB), "1000100010001000");
  r.Set(Gator_c::kLink, Gator_c::kLinkOff);
  r.fx.SetText(0, Gator_c::kPatternA, "1111111111111111");
  EXPECT_EQ(Text(r.fx, Gator_c::kPatternB), "1000100010001000");
  // The gate hears what the link wrote.
  r.fx.Update();
  r.TakeChanges();
  EXPECT_STREQ(r.fx.GetPattern(1), "1000100010001000");
}

// Switching the link on makes the patterns what a reload of the saved state
// makes them, and the gate plays that at once; switching it off keeps them.
TEST(GateLinkTest, TurningTheLinkOnLinksThePatternsAtOnce) {
  struct Case {
    Gator_c::LinkMode mode;
    const char* second;
  };
  const Case cases[] = {{Gator_c::kLinkSame, "1111000011110000"}, {Gator_c::kLinkInverse, "0000111100001111"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EffectRig<GatorR_c> r;
    r.Start();
    r.fx.SetText(0, Gator_c::kPatternA, "1111000011110000");
    r.fx.SetText(0, Gator_c::kPatternB, "1010101010101010");
    r.Set(Gator_c::kLink, c.mode);
    EXPECT_EQ(Text(r.fx, Gator_c::kPatternA), "1111000011110000");
    EXPECT_EQ(Text(r.fx, Gator_c::kPatternB), c.second);
    r.fx.Update();
    r.TakeChanges();
    EXPECT_STREQ(r.fx.GetPattern(1), c.second);
    // A load announces every parameter: it finds nothing left to change.
    r.fx.ParameterChanged(0, -1);
    EXPECT_EQ(Text(r.fx, Gator_c::kPatternA), "1111000011110000");
    EXPECT_EQ(Text(r.fx, Gator_c::kPatternB), c.second);
    r.Set(Gator_c::kLink, Gator_c::kLinkOff);
    EXPECT_EQ(Text(r.fx, Gator_c::kPatternB), c.second);
  }
}

TEST(GateLinkTest, LinkCopiesOnlyTheSixteenSteps) {
  EffectRig<GatorR_c> r;
  r.Start();
  r.Set(Gator_c::kLink, Gator_c::kLinkSame);
  const std::string longText(400, '1');
  r.fx.SetText(0, Gator_c::kPatternA, longText.c_str());
  EXPECT_EQ(Text(r.fx, Gator_c::kPatternB), std::string(16, '1'));
}

TEST(GatePatternTest, InvertTurnsOnesToZerosAndEverythingElseToOnes) {
  char text[] = "10x1 0";
  Gator_c::InvertPattern(text);
  EXPECT_STREQ(text, "011011");
  Gator_c::InvertPattern(nullptr);
}

TEST(GatePatternTest, OtherLengthsArePaddedWithOffStepsOrCut) {
  EffectRig<GatorR_c> r;
  r.Start();
  r.fx.SetText(0, Gator_c::kPatternA, "101");
  r.fx.SetText(0, Gator_c::kPatternB, "11111111111111110000");
  r.fx.Update();
  r.TakeChanges();
  EXPECT_STREQ(r.fx.GetPattern(0), "1010000000000000");
  EXPECT_STREQ(r.fx.GetPattern(1), "1111111111111111");
  r.fx.SetText(0, Gator_c::kPatternA, "");
  r.fx.Update();
  r.TakeChanges();
  EXPECT_STREQ(r.fx.GetPattern(0), "0000000000000000");
}

TEST(GateControlTest, ControlValueZeroIsTheNormalisedWet) {
  EffectRig<GatorR_c> r;
  EXPECT_EQ(r.fx.GetControlValue(0), 0.0f) << "no current set yet";
  r.Start();
  r.Set(Gator_c::kWet, 40);
  EXPECT_FLOAT_EQ(r.fx.GetControlValue(0), 0.4f);
  EXPECT_EQ(r.fx.GetControlValue(1), 0.0f);
}

// ---- the gate inside an instrument that follows a host transport ----------

// Reports a scripted bar position (position inside the bar) for each block.
class TransportShell : public FakeInstrumentShell {
 public:
  bool GetBarPosition(int32_t* barFrames, int32_t* pos) override {
    *barFrames = bar;
    *pos = hostPosition;
    return playing;
  }
  int32_t bar = kBar;
  int32_t hostPosition = 0;
  bool playing = true;
};

// An instrument whose effect chain is the gate, fed a constant on both
// sides, as the product's chain runs it once per piece.
class GateInstrument : public Instrument_c {
 public:
  explicit GateInstrument(float rate) : Instrument_c(2), rig(rate) {
    MakeBus(in, "EffBuf0", 2);
    MakeBus(out, "EffBuf1", 2);
    rig.Add(gate, &in, &out);
    gate.SetInstrument(this);
    gate.NoteOn(0, Note_c(60, 100), false, false);
    gate.Update();
  }
  void RenderEffects(int32_t frames) override {
    std::vector<float> one(static_cast<size_t>(frames), 1.0f);
    WriteBus(in, {one.data(), one.data()}, frames);
    out.BeginBlock(frames);
    gate.Run(true, frames);
    const auto y = ReadBus(out, frames);
    left.insert(left.end(), y[0].begin(), y[0].end());
    right.insert(right.end(), y[1].begin(), y[1].end());
  }
  Rig rig;
  InBuffer2_c in, out;
  GatorR_c gate;
  std::vector<float> left, right;
};

struct Move {
  int64_t frame;  // output frame where the level starts to move
  bool up;
};

// Frames where the left level starts to move, and which way.
std::vector<Move> Moves(const std::vector<float>& y) {
  std::vector<Move> moves;
  bool still = true;
  for (size_t i = 1; i < y.size(); ++i) {
    const float d = y[i] - y[i - 1];
    if (still && std::fabs(d) > 1e-4f) moves.push_back({static_cast<int64_t>(i), d > 0.0f});
    // Settled again once it has hardly moved for a while.
    if (std::fabs(d) > 1e-6f) still = false;
    if (!still && i >= 64) {
      bool quiet = true;
      for (size_t k = i - 63; k <= i; ++k) quiet = quiet && std::fabs(y[k] - y[k - 1]) < 1e-6f;
      still = quiet;
    }
  }
  return moves;
}

// One host block: where the host stands (position inside the bar).
struct HostBlock {
  int32_t position;
  int32_t frames;
};

class GateTransportTest : public ::testing::Test {
 protected:
  GateTransportTest() : ins(kRate48) {
    shell.owner = &ins;
    ins.Setup(shell.Links(), 0, 8, false);
    ins.gate.SetInt(0, Gator_c::kSmooth, 0);
    ins.gate.Update();
  }
  void Play(const std::vector<HostBlock>& blocks) {
    for (const HostBlock& b : blocks) {
      shell.hostPosition = b.position;
      ins.Process(b.frames);
    }
  }
  TransportShell shell;
  GateInstrument ins;
};

// Where the left level of the default pattern must start to move for these
// host blocks: the gate checks its step every 8 frames of each 256-frame
// piece; it turns to a step once the host's position is within a tenth of
// a step (600 frames) of that step's start, and the level leaves its old
// value two frames after the check (the glide's slope needs a frame to
// build). Step k of the bar is on for even k.
std::vector<Move> ExpectedMoves(const std::vector<HostBlock>& blocks) {
  std::vector<Move> moves;
  int64_t outFrame = 0;
  int32_t step = -1;
  for (const HostBlock& b : blocks) {
    for (int32_t piece = 0; piece < b.frames; piece += 256) {
      for (int32_t i = 0; i < std::min(256, b.frames - piece); i += 8) {
        const int64_t host = static_cast<int64_t>(b.position) + piece + i;
        // The step whose start (less the lead) the host has reached.
        int64_t k = host + 1 + kLead;
        k = (k >= 0 ? k / kSixteenth : -((-k + kSixteenth - 1) / kSixteenth));
        const auto s = static_cast<int32_t>(((k % 16) + 16) % 16);
        if (s != step) {
          const bool wasOn = step >= 0 && step % 2 == 0;
          const bool on = s % 2 == 0;
          if (step >= 0 && wasOn != on) moves.push_back({outFrame + piece + i + 2, on});
          if (step < 0 && on) moves.push_back({outFrame + piece + i + 2, true});
          step = s;
        }
      }
    }
    outFrame += b.frames;
  }
  return moves;
}

void ExpectSameMoves(const std::vector<Move>& got, const std::vector<Move>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].frame, want[i].frame) << "move " << i;
    EXPECT_EQ(got[i].up, want[i].up) << "move " << i;
  }
}

TEST_F(GateTransportTest, StepsFollowTheHostFrameExactlyThroughJumps) {
  std::vector<HostBlock> blocks;
  const auto run = [&](int32_t from, int32_t count, int32_t frames) {
    for (int32_t b = 0; b < count; ++b) blocks.push_back({from + b * frames, frames});
  };
  run(0, 40, 512);      // steps 0..3 from the bar's start
  run(50000, 20, 512);  // a jump forward into step 8
  run(70003, 12, 384);  // a jump to an odd frame inside step 11
  run(20000, 10, 512);  // back into step 3
  run(-9000, 39, 512);  // the pre-roll: step 14 of the bar before, across 0
  run(94208, 7, 256);   // step 15 up to the bar's end, then the next bar
  blocks.push_back({0, 256});
  blocks.push_back({256, 256});
  Play(blocks);
  const auto want = ExpectedMoves(blocks);
  ASSERT_GT(want.size(), 12u);
  ExpectSameMoves(Moves(ins.left), want);
}

TEST_F(GateTransportTest, AJumpInsideTheSameStepMovesNothing) {
  std::vector<HostBlock> blocks;
  for (int32_t b = 0; b < 20; ++b) blocks.push_back({kSixteenth * 2 + 100 + b * 256, 256});
  // Still step 2, only later in it.
  for (int32_t b = 0; b < 4; ++b) blocks.push_back({kSixteenth * 2 + 4000 + b * 256, 256});
  Play(blocks);
  const auto moves = Moves(ins.left);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].frame, 2);
}

TEST_F(GateTransportTest, EighthStepsCoverTwoHostBars) {
  // On through the first bar's eight steps, off through the second's.
  ins.gate.SetText(0, Gator_c::kPatternA, "1111111100000000");
  ins.gate.SetInt(0, Gator_c::kFrequency, 10);
  ins.gate.Update();
  ins.gate.ApplyRecalculateRequest();
  ASSERT_EQ(ins.gate.GetStepsPerBar(), 8);
  std::vector<HostBlock> blocks;
  for (int32_t bar = 0; bar < 4; ++bar)
    for (int32_t p = 0; p < kBar; p += 500) blocks.push_back({p, 500});
  Play(blocks);
  const auto& y = ins.left;
  for (int32_t bar = 0; bar < 4; ++bar) {
    const auto middle = static_cast<size_t>(bar * kBar + kBar / 2);
    EXPECT_NEAR(y[middle], bar % 2 == 0 ? 1.0f : 1e-7f, 1e-6f) << "bar " << bar;
  }
}

TEST_F(GateTransportTest, StoppedTransportLeavesTheGateOnItsOwnCount) {
  shell.playing = false;
  std::vector<HostBlock> blocks;
  // The host's position is ignored: the gate counts from 0.
  for (int32_t b = 0; b < 30; ++b) blocks.push_back({77777, 512});
  Play(blocks);
  const auto moves = Moves(ins.left);
  ASSERT_GE(moves.size(), 2u);
  EXPECT_EQ(moves[0].frame, 2);
  EXPECT_EQ(moves[1].frame, kSixteenth - kLead + 2);
  EXPECT_FALSE(moves[1].up);
}

TEST(GateStepLengthTest, NoStepLengthLeavesTheStepWorkOut) {
  // No sample rate: the step has no length and the host is not followed.
  TransportShell shell;
  GateInstrument ins(0.0f);
  shell.owner = &ins;
  ins.Setup(shell.Links(), 0, 8, false);
  ASSERT_LE(ins.gate.GetStepFrames(), 0.0);
  shell.hostPosition = 12345;
  ins.Process(512);
  EXPECT_EQ(ins.gate.GetPosition(), 0.0);
  EXPECT_EQ(ins.gate.GetCurrentStep(), -1);
  EXPECT_TRUE(AllFinite(ins.left));
}

TEST_F(GateTest, ResumeRestartsTheLevelsFromSilenceTowardsStepZero) {
  // Stopped in step 1 (left off, right on); step 0 is the other way round.
  r.drive.Render(kSixteenth * 3 / 2, Constant(1.0f), true);
  ASSERT_NEAR(r.drive.captured[0].back(), 1e-7f, 2e-6f);
  ASSERT_NEAR(r.drive.captured[1].back(), 1.0f, 1e-6f);
  r.fx.Resume();
  EXPECT_EQ(r.fx.GetCurrentStep(), 0);
  EXPECT_EQ(r.fx.GetPosition(), 0.0);
  r.drive.Clear();
  r.drive.Render(kSixteenth / 2, Constant(1.0f), true);
  EXPECT_EQ(r.drive.captured[0][0], 0.0f) << "glides up from silence";
  EXPECT_NEAR(r.drive.captured[0].back(), 1.0f, 1e-6f) << "step 0 is on on the left";
  EXPECT_NEAR(r.drive.captured[1].back(), 1e-7f, 2e-6f) << "and off on the right";
}

TEST(GateStartTest, AFreshGateSoundsItsFirstStep) {
  // As the host starts it: resumed before the first block.
  EffectRig<GatorR_c> r(kRate48);
  r.Start();
  r.Set(Gator_c::kSmooth, 0);
  r.fx.Resume();
  r.drive.Render(kSixteenth / 2, Constant(1.0f), true);
  EXPECT_NEAR(r.drive.captured[0].back(), 1.0f, 1e-6f);
  EXPECT_NEAR(r.drive.captured[1].back(), 1e-7f, 2e-6f);
}

}  // namespace
