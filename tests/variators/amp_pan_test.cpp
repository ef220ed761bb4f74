// Amplifier and stereo panner, bound through the module table and the patch
// bay: level in decibels from the gain stream, the 8-frame gain ramp and its
// reading of the stream, DC removal, the stereo position law, note-start
// behaviour, and the panner's division of a bus between two outputs.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "shell/ControlStream.h"
#include "tests/variators/variator_support.h"
#include "variators/Amp.h"
#include "variators/Pan.h"

namespace {

using namespace vartest;

class AmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBus(in, "PanBuf0", 2);
    MakeBus(out, "FilBuf0", 2);
    rig.Add(amp, &in, &out);
    SetGain(1.0f);
  }
  void SetGain(float g) {
    for (float& v : gains) v = g;
  }
  void Start(bool flag = false) { amp.NoteOn(0, Note_c(60, 100), flag, false); }

  Rig rig;
  InBuffer2_c in, out;
  Amp_c amp;
  float gains[kStreamValues] = {};
  float pans[kStreamValues] = {};
  Driver drive{amp, in, out};
};

TEST_F(AmpTest, WithoutAGainStreamItIsNotReadyAndWritesNothing) {
  Start();
  EXPECT_FALSE(amp.IsReady());
  std::vector<float> mark(kPiece, 0.75f), x(kPiece, 0.5f);
  WriteBus(in, {x.data()}, kPiece);
  WriteBus(out, {mark.data()}, kPiece);
  amp.Process(kPiece);
  EXPECT_FLOAT_EQ(ReadBus(out, kPiece)[0][100], 0.75f);

  amp.SetStreams(gains, nullptr);
  EXPECT_TRUE(amp.IsReady());
  amp.Process(kPiece);
  EXPECT_GT(ReadBus(out, kPiece)[0][100], 0.75f);
}

struct LevelCase {
  const char* name;
  float gain;
  double expectedDb;  // 20 log10 (gain)
  bool stereo;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
  *os << c.name;
}

class AmpLevelTest : public AmpTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(AmpLevelTest, LevelFollowsTheGainStreamInDecibels) {
  const LevelCase& c = GetParam();
  amp.SetStreams(gains, nullptr);
  SetGain(c.gain);
  Start();
  drive.Render(20000, Sine(1000.0, 0.25), c.stereo);
  const double level = ToneAmplitude(drive.captured[0], 4096, 1000.0) / 0.25;
  EXPECT_NEAR(ToDb(level), c.expectedDb, 0.05);
  if (c.stereo) {
    EXPECT_NEAR(ToneAmplitude(drive.captured[1], 4096, 1000.0) / 0.25, level, 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gains, AmpLevelTest,
    ::testing::Values(LevelCase{"Unity", 1.0f, 0.0, false}, LevelCase{"HalfMono", 0.5f, -6.0206, false},
                      LevelCase{"HalfStereo", 0.5f, -6.0206, true}, LevelCase{"Tenth", 0.1f, -20.0, false},
                      LevelCase{"Double", 2.0f, 6.0206, true}, LevelCase{"Hundredth", 0.01f, -40.0, false}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

TEST_F(AmpTest, ConstantInputDecaysWithATimeConstantNear3333Samples) {
  amp.SetStreams(gains, nullptr);
  Start();
  drive.Render(12000, Constant(1.0f), false);
  const auto& y = drive.captured[0];
  // The first samples ramp the gain up; from there on y = e^(-n / 3333).
  EXPECT_NEAR(y[3333], std::exp(-1.0), 0.01);
  EXPECT_NEAR(y[10000], std::exp(-3.0), 0.005);
  EXPECT_GT(amp.GetDcLeft(), 0.9f);
}

TEST_F(AmpTest, StereoContentKeepsItsChannelsAndRemovesEachOnesOffset) {
  amp.SetStreams(gains, nullptr);
  Start();
  drive.Render(
      30000, [](int64_t, float* l, float* r) { *l = 0.5f, *r = -0.25f; }, true);
  EXPECT_NEAR(amp.GetDcLeft(), 0.5f, 0.001f);
  EXPECT_NEAR(amp.GetDcRight(), -0.25f, 0.001f);
  EXPECT_NEAR(drive.captured[0][100], 0.5f * std::exp(-100.0 / 3333.0), 0.01);
  EXPECT_NEAR(drive.captured[1][100], -0.25f * std::exp(-100.0 / 3333.0), 0.01);
}

TEST_F(AmpTest, GainRampsToEachValueInEightFramesReadingOneValuePerStep) {
  amp.SetStreams(gains, nullptr);
  gains[0] = 1.0f;
  gains[1] = 0.0f;
  Start();
  drive.Render(5, Sine(0.0, 0.0), false);  // a block of 5 frames reads one value
  drive.Clear();
  // Constant input 1 through the DC tracker: d stays close to 1 early on.
  drive.Render(9, Constant(1.0f), false);
  const auto& y = drive.captured[0];
  // Gain carried over: 5/8; the next block re-reads value 0 (1.0) ...
  EXPECT_NEAR(y[0], (5.0f / 8.0f + 3.0f / 64.0f), 0.003f);
  EXPECT_NEAR(y[7], 1.0f, 0.003f);
  // ... and its ninth frame heads for value 1 (0.0).
  EXPECT_NEAR(y[8], 0.875f, 0.003f);
}

TEST_F(AmpTest, FreshNoteStartsSilentAndReusedVoiceKeepsItsGain) {
  amp.SetStreams(gains, nullptr);
  Start();
  drive.Render(kPiece, Sine(1000.0, 0.5), false);
  EXPECT_FLOAT_EQ(amp.GetGain(), 1.0f);
  Start(true);
  EXPECT_FLOAT_EQ(amp.GetGain(), 1.0f) << "re-used voice";
  Start(false);
  EXPECT_FLOAT_EQ(amp.GetGain(), 0.0f) << "fresh voice";
  EXPECT_FLOAT_EQ(amp.GetDcLeft(), 0.0f);
}

TEST_F(AmpTest, PanStreamPlacesTheSignalWithoutRemovingDc) {
  amp.SetStreams(gains, pans);
  struct Case {
    float pan;
    float left;
    float right;
  };
  for (const Case& c :
       {Case{0.0f, 1.0f, 1.0f}, Case{-1.0f, 2.0f, 0.0f}, Case{1.0f, 0.0f, 2.0f}, Case{0.5f, 0.5f, 1.5f}}) {
    for (float& p : pans) p = c.pan;
    Start();
    drive.Clear();
    drive.Render(4000, Constant(1.0f), false);
    EXPECT_NEAR(drive.captured[0].back(), c.left, 1e-3f) << c.pan;
    EXPECT_NEAR(drive.captured[1].back(), c.right, 1e-3f) << c.pan;
  }
}

TEST_F(AmpTest, SurroundContentProducesNothing) {
  amp.SetStreams(gains, nullptr);
  Start();
  InBuffer2_c surround;
  MakeBus(surround, "EffBufX", 6);
  amp.SetBusA(&surround);
  std::vector<float> x(kPiece, 0.5f);
  WriteBus(surround, {x.data(), x.data(), x.data(), x.data(), x.data(), x.data()}, kPiece);
  out.BeginBlock(kPiece);
  amp.Process(kPiece);
  EXPECT_EQ(out.GetWriteState(), InBuffer2_c::kNotWritten);
}

// Pan_c: output A gets 1 - b, output B gets b = (p + 1) / 2, held inside
// 0.00001 .. 0.99999.
class PanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBus(in, "XModBuf0", 2);
    MakeBus(a, "PanBuf0", 2);
    MakeBus(b, "PanBuf1", 2);
    rig.Add(pan, &in, &a, &b);
    pan.SetPanStream(pans);
    pan.NoteOn(0, Note_c(60, 100), false, false);
    drive.out2 = &b;
  }

  Rig rig;
  InBuffer2_c in, a, b;
  Pan_c pan;
  float pans[kStreamValues] = {};
  Driver drive{pan, in, a};
};

struct PanCase {
  const char* name;
  float pan;
  float gainA;
  float gainB;
};

void PrintTo(const PanCase& c, std::ostream* os) {
  *os << c.name;
}

class PanLawTest : public PanTest, public ::testing::WithParamInterface<PanCase> {};

TEST_P(PanLawTest, DividesTheSignalLinearly) {
  const PanCase& c = GetParam();
  for (float& p : pans) p = c.pan;
  for (bool stereo : {false, true}) {
    drive.Clear();
    drive.Render(
        kPiece, [](int64_t, float* l, float* r) { *l = 1.0f, *r = 0.5f; }, stereo);
    EXPECT_NEAR(drive.captured[0][10], c.gainA, 1e-6f) << stereo;
    EXPECT_NEAR(drive.captured2[0][10], c.gainB, 1e-6f) << stereo;
    const float right = stereo ? 0.5f : 1.0f;
    EXPECT_NEAR(drive.captured[1][10], c.gainA * right, 1e-6f) << stereo;
    EXPECT_NEAR(drive.captured2[1][10], c.gainB * right, 1e-6f) << stereo;
    EXPECT_EQ(a.HasStereoContent(), stereo) << "mono content stays mono";
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, PanLawTest,
                         ::testing::Values(PanCase{"Left", -1.0f, 0.99999f, 0.00001f},
                                           PanCase{"Centre", 0.0f, 0.5f, 0.5f},
                                           PanCase{"Right", 1.0f, 0.00001f, 0.99999f},
                                           PanCase{"HalfRight", 0.5f, 0.25f, 0.75f},
                                           PanCase{"BeyondLeft", -3.0f, 0.99999f, 0.00001f},
                                           PanCase{"NotANumber", kNaN, 0.00001f, 0.99999f}),
                         [](const ::testing::TestParamInfo<PanCase>& info) { return std::string(info.param.name); });

TEST_F(PanTest, StepsBetweenStreamValuesWithoutSmoothing) {
  pans[0] = -1.0f;
  pans[1] = 1.0f;
  drive.Render(16, Constant(1.0f), false);
  EXPECT_NEAR(drive.captured[0][7], 0.99999f, 1e-6f);
  EXPECT_NEAR(drive.captured[0][8], 0.00001f, 1e-6f);
}

// A piece whose length is no multiple of 4 or 8, a stream that holds one
// value over two steps and then moves, and input samples that are not
// finite or far too loud: each frame of both outputs is the input held to
// the shared signal limit (NaN as silence) times its step's gain.
TEST_F(PanTest, EveryFrameTakesItsStepsGainAndTheHeldInputInAnOddPiece) {
  constexpr int32_t kFrames = 21;
  const float inputs[] = {0.25f, kNaN, kInf, -kInf, 1e9f, -1e9f, 1.0f};
  const float limit = dsp::kSignalLimit;
  const float held[] = {0.25f, 0.0f, limit, -limit, limit, -limit, 1.0f};
  pans[0] = 0.0f;
  pans[1] = 0.0f;
  pans[2] = 0.5f;
  for (bool stereo : {false, true}) {
    drive.Clear();
    drive.Render(
        kFrames, [&](int64_t f, float* l, float* r) { *l = *r = inputs[f % 7]; }, stereo, true, kFrames);
    ASSERT_EQ(drive.captured[0].size(), static_cast<size_t>(kFrames));
    for (int32_t f = 0; f < kFrames; ++f) {
      const float gainB = f < 16 ? 0.5f : 0.75f;
      const float a = held[f % 7] * (1.0f - gainB);
      const float b = held[f % 7] * gainB;
      // The buses start a block at a tiny offset, not at 0.
      for (int32_t c = 0; c < 2; ++c) {
        EXPECT_NEAR(drive.captured[c][f], a, 1e-6f + std::fabs(a) * 1e-6f) << stereo << " frame " << f;
        EXPECT_NEAR(drive.captured2[c][f], b, 1e-6f + std::fabs(b) * 1e-6f) << stereo << " frame " << f;
      }
    }
  }
}

// The layout of what a layer wrote (mono, stereo or nothing) and the
// stream's values change from piece to piece: each piece divides by its own
// values, in pieces of every length, and touches no frame past its end; a
// piece with nothing to divide leaves both outputs unwritten. Stream values
// -0.5, 0.5 and 1 give B 0.25, 0.75 and 0.99999 (A the rest).
class PanSequenceTest : public PanTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  // One piece of GetParam() frames with B's share gainB[f / 8] at frame f.
  void Piece(const char* what, int32_t channels, const std::vector<float>& gainB) {
    const int32_t n = GetParam();
    std::vector<float> left(kPiece), right(kPiece);
    for (size_t i = 0; i < left.size(); ++i) {
      left[i] = 0.1f * static_cast<float>(i % 5 + 1);
      right[i] = -0.2f * static_cast<float>(i % 3 + 1);
    }
    if (channels == 1)
      WriteBus(in, {left.data()}, kPiece);
    else if (channels == 2)
      WriteBus(in, {left.data(), right.data()}, kPiece);
    else
      in.BeginBlock(kPiece);
    a.BeginBlock(kPiece);
    b.BeginBlock(kPiece);
    pan.Process(n);
    if (channels == 0) {
      EXPECT_EQ(a.GetWriteState(), InBuffer2_c::kNotWritten) << what;
      EXPECT_EQ(b.GetWriteState(), InBuffer2_c::kNotWritten) << what;
      return;
    }
    EXPECT_EQ(a.HasStereoContent(), channels == 2) << what;
    const auto ya = ReadBus(a, kPiece);
    const auto yb = ReadBus(b, kPiece);
    const float* x[2] = {left.data(), channels == 2 ? right.data() : left.data()};
    for (size_t c = 0; c < 2; ++c) {
      for (size_t i = 0; i < static_cast<size_t>(kPiece); ++i) {
        // The buses start a block at a tiny offset, not at 0.
        float shareB = 0.0f;
        float shareA = 0.0f;
        if (i < static_cast<size_t>(n)) {
          shareB = gainB[i / 8];
          shareA = 1.0f - shareB;
        }
        EXPECT_NEAR(ya[c][i], shareA * x[c][i], 1e-6f) << what << ", A channel " << c << " frame " << i;
        EXPECT_NEAR(yb[c][i], shareB * x[c][i], 1e-6f) << what << ", B channel " << c << " frame " << i;
      }
    }
  }
  void Stream(float first, float rest) {
    pans[0] = first;
    for (int32_t s = 1; s < kStreamValues; ++s) pans[s] = rest;
  }
};

TEST_P(PanSequenceTest, EachPieceDividesByItsOwnLayoutAndValues) {
  const auto steps = static_cast<size_t>(kStreamValues);
  Stream(-0.5f, -0.5f);
  Piece("mono", 1, std::vector<float>(steps, 0.25f));
  Stream(0.5f, 0.5f);
  Piece("silent", 0, {});
  Piece("stereo", 2, std::vector<float>(steps, 0.75f));
  Stream(1.0f, -0.5f);
  std::vector<float> moving(steps, 0.25f);
  moving[0] = 0.99999f;
  Piece("mono, moving after the first step", 1, moving);
  Piece("stereo, moving after the first step", 2, moving);
  Stream(-0.5f, -0.5f);
  Piece("silent again", 0, {});
  Piece("mono again", 1, std::vector<float>(steps, 0.25f));
}

INSTANTIATE_TEST_SUITE_P(PieceLengths, PanSequenceTest, ::testing::Values(1, 7, 16, 64));

// Frame by frame against a plain scalar division, bit for bit: each frame
// adds its input, held to the signal limit (NaN as silence), times its
// step's share to what each output held. Streams that hold one value over
// the whole piece (the voice's usual piece, one stretch) and streams that
// move at the first, a middle or the last step, or are not a number, in
// pieces of every length, one after the other.
class PanStretchTest : public PanTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  static float Held(float x) {
    if (std::isnan(x)) return 0.0f;
    return std::fmin(std::fmax(x, -dsp::kSignalLimit), dsp::kSignalLimit);
  }
  static float ShareB(float p) {
    if (std::isnan(p)) return 0.99999f;
    return std::fmin(std::fmax((p + 1.0f) * 0.5f, 0.00001f), 0.99999f);
  }
  void Piece(const char* what, int32_t seed) {
    const int32_t n = GetParam();
    std::vector<float> x(kPiece);
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.37f * static_cast<float>((i * 7 + seed) % 11) - 1.6f;
    x[3] = kNaN;
    x[5] = 1e9f;
    WriteBus(in, {x.data()}, kPiece);
    a.BeginBlock(kPiece);
    b.BeginBlock(kPiece);
    const auto before = std::array{ReadBus(a, kPiece)[0], ReadBus(b, kPiece)[0]};
    pan.Process(n);
    const auto after = std::array{ReadBus(a, kPiece)[0], ReadBus(b, kPiece)[0]};
    for (size_t i = 0; i < static_cast<size_t>(kPiece); ++i) {
      float expectA = before[0][i];
      float expectB = before[1][i];
      if (i < static_cast<size_t>(n)) {
        const float shareB = ShareB(pans[i / 8]);
        expectA += Held(x[i]) * (1.0f - shareB);
        expectB += Held(x[i]) * shareB;
      }
      ASSERT_EQ(after[0][i], expectA) << what << ", A frame " << i;
      ASSERT_EQ(after[1][i], expectB) << what << ", B frame " << i;
    }
  }
};

TEST_P(PanStretchTest, EveryFrameMatchesAPlainDivisionWhateverTheStreamDoes) {
  const int32_t steps = (GetParam() + 7) / 8;
  const auto fill = [&](float value) {
    for (float& p : pans) p = value;
  };
  fill(0.3f);
  Piece("one value", 1);
  fill(-0.7f);
  pans[0] = 0.9f;
  Piece("moving after the first step", 2);
  fill(0.2f);
  pans[steps - 1] = -0.4f;
  Piece("moving at the last step", 3);
  fill(0.6f);
  pans[steps / 2] = -0.1f;
  Piece("moving in the middle", 4);
  fill(kNaN);
  Piece("not a number", 5);
  pans[steps - 1] = 0.5f;
  Piece("not a number, then a value", 6);
  fill(-0.25f);
  Piece("one value again", 7);
}

INSTANTIATE_TEST_SUITE_P(PieceLengths, PanStretchTest, ::testing::Values(1, 7, 16, 64));

// The voice's piece (a stream holding one value, bit for bit) against the
// general walk, which a stream whose later steps differ from the first in
// their bits alone takes with the same gains: -0 after +0, another NaN after
// a NaN, values beyond either end, a neighbour that rounds to the same share.
// Bit for bit the same outputs and gains, into outputs fresh from their
// block start and into outputs another layer already wrote, and no frame
// past the piece touched, in pieces of every length one after the other.
// (A piece of one step has only the voice's way; the plain division above
// checks it.)
class PanVoicePieceTest : public PanTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  struct Result {
    std::array<std::vector<float>, 2> out;
    float gainA = 0.0f;
    float gainB = 0.0f;
  };
  // One piece with stream value `first` at step 0 and `rest` after it; the
  // outputs fresh or already holding mono content.
  Result Piece(float first, float rest, bool written, int32_t seed) {
    const int32_t n = GetParam();
    std::vector<float> x(kPiece), mark(kPiece);
    for (size_t i = 0; i < x.size(); ++i) {
      x[i] = 0.41f * static_cast<float>((i * 5 + static_cast<size_t>(seed)) % 9) - 1.7f;
      mark[i] = 0.05f * static_cast<float>(i % 7) - 0.2f;
    }
    x[0] = seed % 2 == 0 ? kNaN : 2e9f;
    x[6] = -kInf;
    x[13] = kNaN;
    WriteBus(in, {x.data()}, kPiece);
    for (InBuffer2_c* out : {&a, &b}) {
      if (written)
        WriteBus(*out, {mark.data()}, kPiece);
      else
        out->BeginBlock(kPiece);
    }
    const auto before = std::array{ReadBus(a, kPiece)[0], ReadBus(b, kPiece)[0]};
    pans[0] = first;
    for (int32_t s = 1; s < kStreamValues; ++s) pans[s] = rest;
    pan.Process(n);
    Result r{{ReadBus(a, kPiece)[0], ReadBus(b, kPiece)[0]}, pan.GetGainA(), pan.GetGainB()};
    for (size_t c = 0; c < 2; ++c) {
      for (size_t i = static_cast<size_t>(n); i < static_cast<size_t>(kPiece); ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(r.out[c][i]), std::bit_cast<uint32_t>(before[c][i]))
            << "past the piece, output " << c << " frame " << i;
    }
    return r;
  }
};

TEST_P(PanVoicePieceTest, MatchesTheGeneralWalkBitForBit) {
  struct Twin {
    const char* name;
    float value;
    float sameShare;
  };
  const float otherNaN = std::bit_cast<float>(std::bit_cast<uint32_t>(kNaN) | 1u);
  const float near = 0.2f;
  const float nextToNear = std::nextafter(near, 1.0f);
  ASSERT_EQ((near + 1.0f) * 0.5f, (nextToNear + 1.0f) * 0.5f) << "the neighbour must share the share";
  const Twin twins[] = {{"centre, +0 and -0", 0.0f, -0.0f},
                        {"not a number, two kinds", kNaN, otherNaN},
                        {"beyond the right end", 1.0f, 3.0f},
                        {"beyond the left end", -1.0f, -2.5f},
                        {"neighbours of one share", near, nextToNear}};
  int32_t seed = 0;
  for (const Twin& t : twins) {
    for (bool written : {false, true}) {
      ++seed;
      const Result voice = Piece(t.value, t.value, written, seed);
      const Result general = Piece(t.value, t.sameShare, written, seed);
      for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < static_cast<size_t>(kPiece); ++i)
          ASSERT_EQ(std::bit_cast<uint32_t>(voice.out[c][i]), std::bit_cast<uint32_t>(general.out[c][i]))
              << t.name << (written ? ", written outputs" : ", fresh outputs") << ", output " << c << " frame " << i;
      EXPECT_EQ(voice.gainA, general.gainA) << t.name;
      EXPECT_EQ(voice.gainB, general.gainB) << t.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PieceLengths, PanVoicePieceTest, ::testing::Values(1, 7, 16, 64));

// A stream row as a voice keeps it, its hold a row after it.
struct HeldRow {
  alignas(64) float row[StreamHold::kRowStride] = {};
  StreamHold hold;
};

// What a piece needs (a stream, a note's parameters, both outputs) is told
// where each binding changes, not asked every piece: each binding taken away
// and given back between pieces, by every call that can, the piece after it
// divides into both outputs or leaves both untouched, past the piece too;
// with the stream read and with a hold that names it held (the hold's link
// stays while an output or the input is taken away).
class PanBindingTest : public PanTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(PanBindingTest, EveryPieceFollowsTheBindingsAsTheyStandNow) {
  constexpr int32_t kSlot = 4;
  HeldRow t;
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held stream" : "stream read");
    float* const stream = held ? t.row : pans;
    const auto bind = [&] {
      pan.SetPanStream(stream);
      if (held) pan.SetStreamHold(&t.hold, kSlot);
    };
    struct Step {
      const char* name;
      std::function<void()> change;
      bool divides;
    };
    const Step steps[] = {
        {"bound", bind, true},
        {"output B unlinked", [&] { pan.SetPatchLinks(&a, nullptr); }, false},
        {"both linked again", [&] { pan.SetPatchLinks(&a, &b); }, true},
        {"output A unlinked for the note's set", [&] { pan.SetPatchLinksForSet(0, nullptr, &b); }, false},
        {"another set linked", [&] { pan.SetPatchLinksForSet(1, &a, &b); }, false},
        {"linked again for the note's set", [&] { pan.SetPatchLinksForSet(0, &a, &b); }, true},
        {"stream unbound", [&] { pan.SetPanStream(nullptr); }, false},
        {"stream bound again", bind, true},
        {"input unbound", [&] { pan.SetBusA(nullptr); }, false},
        {"input bound again", [&] { pan.SetBusA(&in); }, true},
        {"another set linked while bound", [&] { pan.SetPatchLinksForSet(1, nullptr, nullptr); }, true},
    };
    const int32_t n = GetParam();
    const float x = 0.5f;
    const float gainB = 0.75f;  // pan 0.5: (0.5 + 1) / 2
    for (float& p : pans) p = 0.5f;
    for (float& p : t.row) p = 0.5f;
    t.hold.held = 1u << kSlot;
    t.hold.value[kSlot] = 0.5f;
    const std::vector<float> input(kPiece, x);
    for (const Step& step : steps) {
      step.change();
      WriteBus(in, {input.data()}, kPiece);
      a.BeginBlock(kPiece);
      b.BeginBlock(kPiece);
      const auto before = std::array{ReadBus(a, kPiece)[0], ReadBus(b, kPiece)[0]};
      pan.Process(n);
      const auto after = std::array{ReadBus(a, kPiece)[0], ReadBus(b, kPiece)[0]};
      const float gains[2] = {1.0f - gainB, gainB};
      for (size_t c = 0; c < 2; ++c) {
        for (size_t i = 0; i < static_cast<size_t>(kPiece); ++i) {
          const bool inPiece = step.divides && i < static_cast<size_t>(n);
          const float expected = inPiece ? before[c][i] + x * gains[c] : before[c][i];
          ASSERT_EQ(std::bit_cast<uint32_t>(after[c][i]), std::bit_cast<uint32_t>(expected))
              << step.name << ", output " << c << " frame " << i;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PieceLengths, PanBindingTest, ::testing::Values(1, 4, 7, 12, 16, 64, 256));

// A voice tells its balance panner, through the stream hold right after its
// stream rows, when the balance stream holds one value through the piece;
// the panner then reads that value instead of the row. Against a twin
// reading its own array of the same values, piece by piece: held values
// that change, a moving stream and a standing one the hold does not name
// (its slot carries a wrong value then, and every other slot is named held
// with a wrong value), the stream bound anew (which forgets the hold until
// told again), stereo content: both outputs must match to the bit, past the
// piece too.
// A balance panner sounding a note, its input and both outputs bound.
struct PanSide {
  PanSide() {
    MakeBus(in, "XModBuf0", 2);
    MakeBus(a, "PanBuf0", 2);
    MakeBus(b, "PanBuf1", 2);
    rig.Add(pan, &in, &a, &b);
    pan.NoteOn(0, Note_c(60, 100), false, false);
  }
  Rig rig;
  InBuffer2_c in, a, b;
  Pan_c pan;
};

class PanHoldTest : public ::testing::TestWithParam<int32_t> {
 protected:
  using Side = PanSide;
};

TEST_P(PanHoldTest, AHeldBalanceSoundsAsItsRow) {
  constexpr int32_t kSlot = 9;
  constexpr float kWrong = 0.9f;  // what no stream carries here
  const int32_t frames = GetParam();
  Side held, twin;
  HeldRow t;
  float own[kStreamValues] = {};
  held.pan.SetPanStream(t.row);
  held.pan.SetStreamHold(&t.hold, kSlot);
  twin.pan.SetPanStream(own);
  std::vector<float> x(kPiece), right(kPiece);
  for (int32_t piece = 0; piece < 16; ++piece) {
    SCOPED_TRACE("piece " + std::to_string(piece));
    const int32_t kind = piece % 4;  // 0, 3: held; 1: moving; 2: standing unnamed
    const float value = -0.6f + 0.13f * static_cast<float>(piece);
    for (int32_t i = 0; i < kStreamValues; ++i)
      t.row[i] = kind == 1 ? value + 0.05f * static_cast<float>(i % 3) : value;
    const bool named = kind == 0 || kind == 3;
    // Every other slot held at a wrong value: a panner that read another
    // slot's bit or value would sound wrong.
    for (int32_t s = 0; s < StreamHold::kSlots; ++s) t.hold.value[s] = kWrong;
    t.hold.held = named ? 1u << kSlot : ((1u << StreamHold::kSlots) - 1) & ~(1u << kSlot);
    t.hold.value[kSlot] = named ? value : kWrong;
    if (piece == 7) held.pan.SetPanStream(t.row);  // forgets the hold: the row is read
    if (piece == 9) held.pan.SetStreamHold(&t.hold, kSlot);
    std::copy_n(t.row, kStreamValues, own);
    const bool stereo = piece == 11;
    for (int32_t i = 0; i < kPiece; ++i) {
      x[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.05 * (piece * 64 + i)));
      right[static_cast<size_t>(i)] = 0.5f * x[static_cast<size_t>(i)];
    }
    for (Side* side : {&held, &twin}) {
      if (stereo)
        WriteBus(side->in, {x.data(), right.data()}, frames);
      else
        WriteBus(side->in, {x.data()}, frames);
      side->a.BeginBlock(kPiece);
      side->b.BeginBlock(kPiece);
      side->pan.Process(frames);
    }
    for (InBuffer2_c Side::*bus : {&Side::a, &Side::b}) {
      const auto h = ReadBus(held.*bus, kPiece), w = ReadBus(twin.*bus, kPiece);
      ASSERT_GT(std::fabs(w[0][0]) + std::fabs(w[0][static_cast<size_t>(frames - 1)]), 0.0f);
      for (size_t c = 0; c < 2; ++c) {
        for (size_t i = 0; i < static_cast<size_t>(kPiece); ++i)
          ASSERT_EQ(std::bit_cast<uint32_t>(h[c][i]), std::bit_cast<uint32_t>(w[c][i]))
              << "channel " << c << " frame " << i;
      }
    }
    EXPECT_EQ(held.pan.GetGainB(), twin.pan.GetGainB());
  }
}

INSTANTIATE_TEST_SUITE_P(PieceLengths, PanHoldTest, ::testing::Values(1, 4, 7, 12, 16, 64, 252, 256));

// A voice's balance panners: each layer's bus divided into the same two
// filter-path buses, each panner's stream row with its hold a row after it.
struct PanLayers {
  static constexpr int32_t kMost = Pan_c::kMaxTogether;
  static constexpr int32_t kSlot = 3;
  PanLayers() {
    static const char* const kNames[kMost] = {"PanBuf0", "PanBuf1", "PanBuf2", "PanBuf3"};
    MakeBus(a, "FilBuf0", 2);
    MakeBus(b, "FilBuf1", 2);
    for (int32_t k = 0; k < kMost; ++k) {
      MakeBus(in[k], kNames[k], 2);
      rig.Add(pan[k], &in[k], &a, &b);
      pan[k].NoteOn(0, Note_c(60, 100), false, false);
      pan[k].SetPanStream(rows[k].row);
      pan[k].SetStreamHold(&rows[k].hold, kSlot);
    }
  }
  Rig rig;
  InBuffer2_c a, b;
  InBuffer2_c in[kMost];
  Pan_c pan[kMost];
  HeldRow rows[kMost];
};

// Panners taken together sound as the same panners one after the other, to
// the bit on both outputs past the piece, with the same last gains; where
// any of them would not take its held piece (its balance moves, its input
// is stereo, the piece has a partial group) they are refused untouched and
// their own pieces then sound the same.
TEST(PanTogetherTest, TogetherSoundsAsOneAfterAnother) {
  struct Case {
    const char* name;
    int32_t count;
    int32_t frames;
    int32_t moving;  // the panner whose balance moves (-1: none)
    int32_t stereo;  // the panner whose input is stereo (-1: none)
    bool together;
  };
  const Case cases[] = {
      {"two", 2, 64, -1, -1, true},
      {"three", 3, 64, -1, -1, true},
      {"four, largest piece", 4, kPiece, -1, -1, true},
      {"four, one group", 4, 4, -1, -1, true},
      {"two, eights and a group of four", 2, 12, -1, -1, true},
      {"three, all but the last group", 3, kPiece - 4, -1, -1, true},
      {"one balance moving", 4, 64, 2, -1, false},
      {"one input stereo", 3, 64, -1, 1, false},
      {"partial group", 4, 7, -1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanLayers together, apart;
    std::vector<float> x(kPiece), right(kPiece);
    for (PanLayers* side : {&together, &apart}) {
      for (int32_t k = 0; k < c.count; ++k) {
        // Balances to either side and inputs of their own: sums in another
        // order or a gain of another panner would round or sound otherwise.
        const float value = -0.7f + 0.45f * static_cast<float>(k);
        HeldRow& t = side->rows[k];
        for (int32_t i = 0; i < kStreamValues; ++i)
          t.row[i] = k == c.moving ? value + 0.05f * static_cast<float>(i % 3) : value;
        t.hold.held = k == c.moving ? 0u : 1u << PanLayers::kSlot;
        t.hold.value[PanLayers::kSlot] = value;
        for (int32_t i = 0; i < kPiece; ++i) {
          x[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.03 * (k + 1) * i + k));
          right[static_cast<size_t>(i)] = 0.5f * x[static_cast<size_t>(i)];
        }
        if (k == c.stereo)
          WriteBus(side->in[k], {x.data(), right.data()}, c.frames);
        else
          WriteBus(side->in[k], {x.data()}, c.frames);
      }
      side->a.BeginBlock(kPiece);
      side->b.BeginBlock(kPiece);
    }
    Pan_c* pans[PanLayers::kMost] = {};
    for (int32_t k = 0; k < c.count; ++k) pans[k] = &together.pan[k];
    ASSERT_EQ(Pan_c::ProcessHeldTogether(pans, c.count, c.frames), c.together);
    if (!c.together) {
      EXPECT_EQ(together.a.GetWriteState(), InBuffer2_c::kNotWritten);
      EXPECT_EQ(together.b.GetWriteState(), InBuffer2_c::kNotWritten);
      for (int32_t k = 0; k < c.count; ++k) together.pan[k].Process(c.frames);
    }
    for (int32_t k = 0; k < c.count; ++k) apart.pan[k].Process(c.frames);
    for (InBuffer2_c PanLayers::*bus : {&PanLayers::a, &PanLayers::b}) {
      const auto t = ReadBus(together.*bus, kPiece), w = ReadBus(apart.*bus, kPiece);
      ASSERT_GT(std::fabs(w[0][1]) + std::fabs(w[0][static_cast<size_t>(c.frames - 1)]), 0.0f);
      for (size_t ch = 0; ch < 2; ++ch) {
        for (size_t i = 0; i < static_cast<size_t>(kPiece); ++i)
          ASSERT_EQ(std::bit_cast<uint32_t>(t[ch][i]), std::bit_cast<uint32_t>(w[ch][i]))
              << "channel " << ch << " frame " << i;
      }
    }
    for (int32_t k = 0; k < c.count; ++k) EXPECT_EQ(together.pan[k].GetGainB(), apart.pan[k].GetGainB()) << k;
  }
}

// Lengths no piece has (none, negative, beyond the largest piece): the held
// panner against its twin reading the row, which takes the general way,
// bit for bit on both outputs up to the spare floats behind the largest
// piece; nothing at all for none or a negative length, the largest piece
// for more.
TEST(PanPieceLengthTest, LengthsNoPieceHasGoTheGeneralWay) {
  constexpr int32_t kSlot = 2;
  using Side = PanSide;
  Side held, twin;
  HeldRow t;
  float own[kStreamValues] = {};
  for (int32_t i = 0; i < kStreamValues; ++i) t.row[i] = own[i] = -0.35f;
  t.hold.held = 1u << kSlot;
  t.hold.value[kSlot] = -0.35f;
  held.pan.SetPanStream(t.row);
  held.pan.SetStreamHold(&t.hold, kSlot);
  twin.pan.SetPanStream(own);
  // The spare floats behind the largest piece count as part of the bus.
  constexpr int32_t kReach = kPiece + InBuffer2_c::kSpare;
  std::vector<float> x(kPiece);
  for (int32_t i = 0; i < kPiece; ++i) x[static_cast<size_t>(i)] = 0.8f - 0.011f * static_cast<float>(i % 97);
  const int32_t lengths[] = {0, -4, -1, kPiece + 1, kPiece + 4, kPiece + 8, 2 * kPiece, INT32_MAX, INT32_MIN};
  for (const int32_t frames : lengths) {
    SCOPED_TRACE("frames " + std::to_string(frames));
    for (Side* side : {&held, &twin}) {
      WriteBus(side->in, {x.data()}, kPiece);
      side->a.BeginBlock(kPiece);
      side->b.BeginBlock(kPiece);
      for (InBuffer2_c* out : {&side->a, &side->b})
        for (int32_t i = kPiece; i < kReach; ++i) out->GetSlot(0)[i] = 7.0f;
      side->pan.Process(frames);
    }
    for (InBuffer2_c Side::*bus : {&Side::a, &Side::b}) {
      const float* h = (held.*bus).GetSlot(0);
      const float* w = (twin.*bus).GetSlot(0);
      const bool any = frames > 0;
      EXPECT_EQ((held.*bus).GetWriteState(), (twin.*bus).GetWriteState());
      EXPECT_EQ(any, (twin.*bus).GetWriteState() != InBuffer2_c::kNotWritten);
      for (int32_t i = 0; i < kReach; ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(h[i]), std::bit_cast<uint32_t>(w[i])) << "frame " << i;
      EXPECT_EQ(w[kPiece], 7.0f) << "behind the largest piece";
    }
  }
}

// A panner set up after its note has no parameters until the next note.
TEST_F(PanTest, ParametersSetUpAfterTheNoteWaitForTheNextNote) {
  Pan_c late;
  InBuffer2_c c;
  MakeBus(c, "PanBuf2", 2);
  late.SetPanStream(pans);
  late.NoteOn(0, Note_c(60, 100), false, false);  // no parameter set yet
  rig.Add(late, &in, &c, &b);
  const std::vector<float> x(kPiece, 1.0f);
  WriteBus(in, {x.data()}, kPiece);
  c.BeginBlock(kPiece);
  late.Process(16);
  EXPECT_EQ(c.GetWriteState(), InBuffer2_c::kNotWritten);
  late.NoteOn(0, Note_c(60, 100), false, false);
  late.Process(16);
  EXPECT_NE(c.GetWriteState(), InBuffer2_c::kNotWritten);
}

TEST_F(PanTest, NothingWithoutAStreamOrANote) {
  Pan_c silent;
  InBuffer2_c c;
  MakeBus(c, "PanBuf2", 2);
  rig.Add(silent, &in, &c, &b);
  std::vector<float> x(kPiece, 1.0f);
  WriteBus(in, {x.data()}, kPiece);
  c.BeginBlock(kPiece);
  silent.SetPanStream(pans);
  silent.Process(kPiece);  // no note yet: no current set
  silent.SetPanStream(nullptr);
  silent.NoteOn(0, Note_c(60, 100), false, false);
  silent.Process(kPiece);
  EXPECT_EQ(c.GetWriteState(), InBuffer2_c::kNotWritten);
}

}  // namespace
