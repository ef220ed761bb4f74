// Processor and effect bases: the gate call with its release tail and reset
// requests, input-driven running, bypass, replacing twins against plain
// effects, routing at note start through the patch bay, the note-start
// recalculation of voice processors and their gain/pan output stage.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "tests/variators/variator_support.h"
#include "variators/VariatorInst.h"
#include "variators/VariatorTone.h"

namespace {

using namespace vartest;

// An insert effect that doubles its mono input into its output, and whose
// memory (a count of processed blocks) is cleared when a reset was requested.
class Probe : public VariatorInst_c {
 public:
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("TP01"); }
  // The tail field feeds the base class's tail length, so each test can set the tail directly; a
  // probe that never sets it keeps the 0.1 s default.
  float TailSeconds() override { return tail; }
  void Process(int32_t frames) override {
    ++processed;
    // The base class requests a reset on the first start and on a start after the tail has run
    // out, but not when the probe comes back during its tail; resets and memory record which of
    // these happened.
    if (TakeResetRequest()) {
      ++resets;
      memory = 0;
    }
    // Memory counts blocks since the last reset: start 1, second start 2, first tail block 3,
    // return during the tail 4, as the comeback test expects.
    ++memory;
    float* x = nullptr;
    float* y = nullptr;
    // Processed is already counted above, so a probe without buses or links still records each
    // processed block; the tail tests rely on this.
    if (!busA_ || !patchLinkA_ || !busA_->GetMonoRead(&x, false)) return;
    if (!patchLinkA_->BeginMonoWrite(&y, false)) return;
    // ForOutputPolicy picks the Put that adds for a plain effect and the one that overwrites for a
    // replacing twin, so one loop serves both.
    ForOutputPolicy([&](auto out) {
      for (int32_t i = 0; i < frames; ++i) decltype(out)::Put(y, 2.0f * x[i]);
    });
    patchLinkA_->EndMonoWrite();
  }

  float tail = 0.1f;
  int32_t processed = 0;
  int32_t resets = 0;
  int32_t memory = 0;
};

// ProbeR keeps Probe's type id and processing but reports StoresOutput, so its writes overwrite
// the output bus.
class ProbeR : public ReplacingTwin<Probe> {};

class BaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBus(in, "FilBuf0", 1);
    MakeBus(out, "EffBuf0", 1);
  }
  // Writing the constant piece marks the input bus as written for this block, which RunFromInput
  // and Bypass both check.
  void Feed(float value, int32_t frames = kPiece) {
    std::vector<float> x(static_cast<size_t>(frames), value);
    WriteBus(in, {x.data()}, frames);
  }

  Rig rig;
  InBuffer2_c in, out;
};

// Run(false) on a probe that was never started has no tail to play out, so Process is never
// reached and the probe stays stopped.
TEST_F(BaseTest, OffWithoutEverBeingOnProcessesNothing) {
  Probe p;
  rig.Add(p, &in, &out);
  EXPECT_FALSE(p.Run(false, 512));
  EXPECT_EQ(p.processed, 0);
  EXPECT_FALSE(p.IsRunning());
}

// A part taken out of service (deactivated, or paused while its lines are
// rebuilt) has no tail to give: its tail settings may be changing under it.
TEST_F(BaseTest, AnInactivePartEndsWithoutATail) {
  Probe p;
  p.tail = 10.0f;
  rig.Add(p, &in, &out);
  EXPECT_TRUE(p.Run(true, 256));
  // Deactivating drops the 10 s tail at once; after Activate, the same release plays out the tail
  // again.
  p.Deactivate();
  EXPECT_FALSE(p.Run(false, 256));
  p.Activate();
  EXPECT_TRUE(p.Run(true, 256));
  EXPECT_TRUE(p.Run(false, 256)) << "an active part rings on";
}

struct TailCase {
  const char* name;
  float tailSeconds;
  float rate;
  int32_t block;
  int32_t soundingBlocks;  // blocks processed after the input stopped
};

void PrintTo(const TailCase& c, std::ostream* os) {
  *os << c.name;
}

class TailTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(TailTest, ProcessesTheTailRoundedUpToWholeBlocks) {
  const TailCase& c = GetParam();
  Rig rig(c.rate);
  Probe p;
  p.tail = c.tailSeconds;
  rig.Add(p, nullptr, nullptr);
  EXPECT_TRUE(p.Run(true, c.block));
  const int32_t before = p.processed;
  int32_t sounding = 0;
  // Three extra blocks after the expected count check that the tail stays off once it has ended.
  for (int32_t i = 0; i < c.soundingBlocks + 3; ++i) {
    const bool result = p.Run(false, c.block);
    if (i < c.soundingBlocks) {
      EXPECT_TRUE(result) << "block " << i;
      ++sounding;
    } else {
      EXPECT_FALSE(result) << "block " << i;
    }
  }
  // Only blocks that returned true may have run Process, so no work happens after the tail.
  EXPECT_EQ(p.processed - before, sounding);
}

// Each block count is the tail in frames divided by the block and rounded up: 4410/512 = 8.6 gives
// 9, 441/256 = 1.7 gives 2, 9600/256 = 37.5 gives 38. A zero or negative tail gives none.
INSTANTIATE_TEST_SUITE_P(Tails, TailTest,
                         ::testing::Values(TailCase{"Default44k512", 0.1f, 44100.0f, 512, 9},   // 4410 frames
                                           TailCase{"Chorus44k256", 0.01f, 44100.0f, 256, 2},   // 441 frames
                                           TailCase{"Default96k256", 0.1f, 96000.0f, 256, 38},  // 9600 frames
                                           TailCase{"NoTail", 0.0f, 44100.0f, 256, 0},
                                           TailCase{"NegativeTail", -1.0f, 44100.0f, 256, 0}),
                         [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

TEST_F(BaseTest, ComingBackDuringTheTailKeepsMemoryAfterItClears) {
  Probe p;
  rig.Add(p, &in, &out);
  p.Run(true, 256);
  EXPECT_EQ(p.resets, 1) << "the first start clears";
  p.Run(true, 256);
  p.Run(false, 256);  // tail starts
  p.Run(true, 256);   // back during the tail
  EXPECT_EQ(p.resets, 1);
  EXPECT_EQ(p.memory, 4);
  // Forty blocks of 256 frames is 10240 frames, well past the 4410-frame default tail, so the loop
  // ends because the tail ran out.
  for (int32_t i = 0; i < 40 && p.Run(false, 256); ++i) {}
  EXPECT_FALSE(p.Run(false, 256));
  p.Run(true, 256);  // after the tail ran out
  EXPECT_EQ(p.resets, 2);
  EXPECT_EQ(p.memory, 1);
}

TEST_F(BaseTest, UnboundedTailsStayDefined) {
  for (float tail : {kNaN, kInf, 1e30f, -kInf}) {
    Probe p;
    rig.Add(p, nullptr, nullptr);
    p.tail = tail;
    p.Run(true, 256);
    // NaN > 0 is false, so a NaN tail behaves like no tail, as does -inf. Infinity and 1e30 both
    // keep sounding.
    EXPECT_EQ(p.Run(false, 256), tail > 0.0f) << tail;
    if (tail > 0.0f) {
      // Seconds times rate is far beyond the int32 range for both; the frame count must land above
      // 2,000,000,000, near the top of that range.
      EXPECT_GT(p.GetTailFrames(), 2000000000) << "the longest tail that counts";
    }
  }
}

TEST_F(BaseTest, RunFromInputFollowsTheInputsWriteState) {
  Probe p;
  rig.Add(p, &in, &out);
  // BeginBlock without a write leaves the input unwritten, which RunFromInput reads as off.
  in.BeginBlock(256);
  p.RunFromInput(256);
  EXPECT_EQ(p.processed, 0) << "an input not written is off";
  Feed(0.25f);
  // The output block begins before the run, so the bus holds only this block's output: 2 x 0.25 =
  // 0.5.
  out.BeginBlock(256);
  p.RunFromInput(256);
  EXPECT_EQ(p.processed, 1);
  EXPECT_TRUE(p.IsRunning());
  EXPECT_FLOAT_EQ(ReadBus(out, 256)[0][100], 0.5f);

  Probe unbound;
  // A probe never added to the rig has no input to follow, so nothing runs.
  unbound.RunFromInput(256);
  EXPECT_EQ(unbound.processed, 0);
}

TEST_F(BaseTest, BypassAddsAWrittenInputAndLeavesAnUnwrittenOneAlone) {
  Probe p;
  rig.Add(p, &in, &out);
  Feed(0.25f);
  std::vector<float> mark(256, 0.5f);
  WriteBus(out, {mark.data()}, 256);
  // Bypass adds the written input to what the output already holds: 0.5 + 0.25 = 0.75.
  p.Bypass(256);
  EXPECT_FLOAT_EQ(ReadBus(out, 256)[0][17], 0.75f);

  in.BeginBlock(256);
  WriteBus(out, {mark.data()}, 256);
  p.Bypass(256);
  EXPECT_FLOAT_EQ(ReadBus(out, 256)[0][17], 0.5f);
  EXPECT_EQ(p.processed, 0) << "bypass never processes";
}

TEST_F(BaseTest, ReplacingTwinOverwritesWherePlainEffectAdds) {
  Probe plain;
  ProbeR twin;
  InBuffer2_c out2;
  MakeBus(out2, "EffBuf1", 1);
  rig.Add(plain, &in, &out);
  rig.Add(twin, &in, &out2);
  EXPECT_EQ(twin.GetTypeId(), plain.GetTypeId());
  EXPECT_FALSE(plain.StoresOutput());
  EXPECT_TRUE(twin.StoresOutput());

  Feed(0.25f);
  std::vector<float> mark(256, 3.0f);
  WriteBus(out, {mark.data()}, 256);
  WriteBus(out2, {mark.data()}, 256);
  plain.Run(true, 256);
  twin.Run(true, 256);
  // The plain effect adds to the mark, 3 + 2 x 0.25 = 3.5; the twin replaces it with 0.5.
  EXPECT_FLOAT_EQ(ReadBus(out, 256)[0][255], 3.5f);
  EXPECT_FLOAT_EQ(ReadBus(out2, 256)[0][255], 0.5f);

  // The virtual write operations follow the same policy.
  float cells[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float* cursor = cells;
  // Each call writes one cell and advances the cursor. Plain MixSum adds 0.25 + 0.5 to 1 (1.75),
  // plain StoreSum stores 0.75, the twin's MixSum stores 0.75, and its MixSample stores 2.0.
  plain.MixSum(cursor, 0.25f, 0.5f);
  plain.StoreSum(cursor, 0.25f, 0.5f);
  twin.MixSum(cursor, 0.25f, 0.5f);
  twin.MixSample(cursor, 2.0f);
  EXPECT_EQ(cursor, cells + 4);
  EXPECT_FLOAT_EQ(cells[0], 1.75f);
  EXPECT_FLOAT_EQ(cells[1], 0.75f);
  EXPECT_FLOAT_EQ(cells[2], 0.75f);
  EXPECT_FLOAT_EQ(cells[3], 2.0f);
}

// A voice processor that counts its derivations at note starts.
class CountingTone : public VariatorTone_c {
 public:
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("TT01"); }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override {
    // If no parameter set is adopted, nothing is defined and the tone keeps no parameters.
    if (!AdoptParameterSet(shared, sets, 1)) return;
    paraSet_->GetSet(0)[0].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    paraSet_->CopyFirstSetToAll();
  }
  // Each note start derives exactly once, so this count shows how many derivations a NoteOn
  // causes.
  void DeriveFromParameters() override { ++noteRecalcs; }
  int32_t noteRecalcs = 0;
};

TEST_F(BaseTest, VoiceProcessorsRecalculateAtNoteStart) {
  CountingTone t;
  rig.Add(t, &in, &out);
  t.StartNote(0, Note_c(60, 100), false);
  EXPECT_EQ(t.noteRecalcs, 1);
  t.NoteOn(0, Note_c(60, 100), false, false);
  EXPECT_EQ(t.noteRecalcs, 2) << "NoteOn ends in StartNote, which derives once for both";
}

TEST_F(BaseTest, UnroutedProcessorTakesTheFirstMatchingRouteAtItsNote) {
  CountingTone t, fixed;
  InBuffer2_c a, b;
  MakeBus(a, "PanBuf0", 2);
  MakeBus(b, "PanBuf1", 2);
  const int32_t row = rig.Add(t, &in, nullptr);
  // Both routes for instrument 1 match, and the note takes the earlier one, bus a. The route for
  // instrument 0 is passed over.
  rig.bay.AddRoute("instrument 0", row, 0, 0, &b, nullptr, nullptr, -1, -1);
  rig.bay.AddRoute("instrument 1", row, 1, 1, &a, nullptr, nullptr, -1, -1);
  rig.bay.AddRoute("instrument 1 later", row, 1, 1, &b, nullptr, nullptr, -1, -1);
  t.NoteOn(1, Note_c(60, 100), false, false);
  EXPECT_EQ(t.GetOutputBus(), &a);

  rig.Add(fixed, &in, &out);
  // A processor added with an output bus keeps its links, so its note sends no route request to
  // the shell.
  const int32_t before = rig.shell.routeRequests;
  fixed.NoteOn(1, Note_c(60, 100), false, false);
  EXPECT_EQ(fixed.GetOutputBus(), &out) << "a routed processor keeps its links";
  EXPECT_EQ(rig.shell.routeRequests, before);
}

TEST_F(BaseTest, ModeIsStoredAndTheDefaultTailIsATenthOfASecond) {
  Probe p;
  CountingTone t;
  p.SetMode(3);
  EXPECT_EQ(p.GetMode(), 3);
  // CountingTone does not override TailSeconds, so this is the base default.
  EXPECT_FLOAT_EQ(t.TailSeconds(), 0.1f);
}

// MixGainPan: a mono input into a stereo output through gain and pan streams.
class GainPanTest : public BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    MakeBus(stereo, "FilBuf1", 2);
    // The note starts the tone so that MixGainPan writes into the stereo bus.
    rig.Add(tone, &in, &stereo);
    tone.NoteOn(0, Note_c(60, 100), false, false);
  }
  // One piece of a constant input; returns left and right.
  std::array<std::vector<float>, 6> Piece(float x, int32_t frames = kPiece) {
    Feed(x, frames);
    // The input is fed and the stereo block begun before the mix, so the read returns only this
    // piece.
    stereo.BeginBlock(frames);
    tone.MixGainPan(frames, gains, pans, &gain, &pan);
    return ReadBus(stereo, frames);
  }

  CountingTone tone;
  InBuffer2_c stereo;
  float gains[kStreamValues] = {};
  float pans[kStreamValues] = {};
  // Gain and pan hold the running values that MixGainPan updates through its pointers and carries
  // from piece to piece.
  float gain = 0.0f;
  float pan = 1.0f;
};

TEST_F(GainPanTest, GainReachesEachStreamValueInEightFrames) {
  for (float& g : gains) g = 0.5f;
  const auto y = Piece(1.0f);
  // The gain ramps from 0 to 0.5 over eight frames, so frame 0 already has one eighth of it: 0.5 /
  // 8 = 0.0625.
  EXPECT_NEAR(y[0][0], 0.0625f, 1e-6f) << "one eighth of the way";
  EXPECT_NEAR(y[0][7], 0.5f, 1e-6f);
  EXPECT_NEAR(y[1][7], 0.5f, 1e-6f) << "a centred position gives unity on both sides";
  EXPECT_NEAR(y[0][200], 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(gain, 0.5f);
}

TEST_F(GainPanTest, PositionFollowsItsStreamToEitherSide) {
  for (float& g : gains) g = 1.0f;
  for (float& p : pans) p = -1.0f;
  // Four warm-up pieces let the position settle before reading. A full side doubles that side
  // (2.0) and silences the other.
  for (int32_t i = 0; i < 4; ++i) Piece(1.0f);
  auto y = Piece(1.0f);
  EXPECT_NEAR(y[0][255], 2.0f, 1e-4f);
  EXPECT_NEAR(y[1][255], 0.0f, 1e-4f);
  for (float& p : pans) p = 1.0f;
  for (int32_t i = 0; i < 4; ++i) Piece(1.0f);
  y = Piece(1.0f);
  EXPECT_NEAR(y[0][255], 0.0f, 1e-4f);
  EXPECT_NEAR(y[1][255], 2.0f, 1e-4f);
}

TEST_F(GainPanTest, NonFiniteStreamValuesStayBounded) {
  for (float& g : gains) g = kInf;
  for (float& p : pans) p = kNaN;
  auto y = Piece(1.0f);
  EXPECT_TRUE(AllFinite(y[0]) && AllFinite(y[1]));
  EXPECT_FLOAT_EQ(pan, 0.00001f) << "a position that is not a number goes left";
  // An infinite gain is held to the stream gain limit rather than carried through, which keeps the
  // output finite.
  EXPECT_LE(gain, variator::kStreamGainLimit);
  for (float& g : gains) g = kNaN;
  // Two pieces are needed, since the first only ramps down from the previous gain.
  for (int32_t i = 0; i < 2; ++i) y = Piece(1.0f);
  EXPECT_NEAR(y[0][255], 0.0f, 1e-6f) << "a gain that is not a number is silence";
}

TEST_F(GainPanTest, ShortPiecesReadOneValuePerEightFrames) {
  gains[0] = 1.0f;
  gains[1] = 0.0f;
  auto y = Piece(1.0f, 5);
  // Five frames take only the first stream value, and the ramp from 0 to 1 stands at 5/8 at frame
  // 4.
  EXPECT_NEAR(y[0][4], 5.0f / 8.0f, 1e-6f);
  gain = 0.0f;
  y = Piece(1.0f, 9);
  EXPECT_NEAR(y[0][7], 1.0f, 1e-6f);
  // Frame 8 starts the second eight-frame step, moving from 1 toward 0 by one eighth: 0.875.
  EXPECT_NEAR(y[0][8], 0.875f, 1e-6f) << "frame 8 ramps toward the second value";
}

}  // namespace
