// The analog oscillator heard through the output bus: its edges, pitch
// across the key range and sample rates, pulse width, spread copies,
// free-running phases, legato, and FM and AM from a previous layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "generators/OscAnalog4.h"
#include "platform/os/OsLib.h"
#include "shell/ControlStream.h"
#include "tests/generators/generator_support.h"

namespace {

using gen_test::Rig;

class OscRig : public Rig {
 public:
  explicit OscRig(float rate = 44100.0f, bool edges = true) : Rig(rate) {
    Bind(osc);
    if (edges) osc.BuildEdgeTable();
  }
  void Set(int32_t index, int32_t value) { osc.SetInt(0, index, value); }
  void Play(int32_t key) { osc.NoteOn(0, Note_c(key, 100), false, false); }
  std::vector<float> Run(int32_t frames, int32_t piece = 256) { return Render(osc, frames, piece); }

  OscAnalog4_c osc;
};

// What a piece leaves a copy for the next of a held note, field by field:
// two oscillators rendered two ways must leave the same.
void ExpectCopyStatesAlike(const OscAnalog4_c::CopyState& x, const OscAnalog4_c::CopyState& y) {
  ASSERT_EQ(x.pulseWidth, y.pulseWidth);
  ASSERT_EQ(x.phase, y.phase);
  ASSERT_EQ(x.level, y.level);
  ASSERT_EQ(x.modIncrement, y.modIncrement);
  ASSERT_EQ(x.firstIncrement, y.firstIncrement);
  ASSERT_EQ(x.secondIncrement, y.secondIncrement);
  ASSERT_EQ(x.secondSegment, y.secondSegment);
  ASSERT_EQ(x.increment, y.increment);
  ASSERT_EQ(x.edgePosition, y.edgePosition);
}

void ExpectRunningStatesAlike(const OscAnalog4_c& a, const OscAnalog4_c& b) {
  ExpectCopyStatesAlike(a.GetRunningState(), b.GetRunningState());
}

// A piece of each rig, to the bit the same, and what it leaves the running
// state and (with spread) every copy's saved state the same.
void ExpectPiecesAlike(OscRig& one, OscRig& other, int32_t piece, bool spread) {
  const std::vector<float> a = one.Run(piece, piece);
  const std::vector<float> b = other.Run(piece, piece);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i;
  ASSERT_NO_FATAL_FAILURE(ExpectRunningStatesAlike(one.osc, other.osc));
  for (int32_t c = 0; spread && c < Generator_c::kCopies; ++c) {
    SCOPED_TRACE(testing::Message() << "copy " << c);
    ASSERT_NO_FATAL_FAILURE(ExpectCopyStatesAlike(one.osc.GetSavedState(c), other.osc.GetSavedState(c)));
  }
}

// Index of the lowest value in signal[from, to).
size_t ArgMin(const std::vector<float>& signal, size_t from, size_t to) {
  return static_cast<size_t>(std::min_element(signal.begin() + from, signal.begin() + to) - signal.begin());
}

TEST(OscEdgeTable, FallsFromNearOneToNearMinusOneThroughTheMiddle) {
  OscRig rig;
  const float* t = rig.osc.GetEdgeTable();
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(t[63], 0.05f, 1e-6f);
  EXPECT_NEAR(t[64], -0.05f, 1e-6f);
  EXPECT_NEAR(t[0], 0.9625f, 0.0005f);
  EXPECT_NEAR(t[127], -0.9625f, 0.0005f);
  for (int32_t i = 1; i < OscAnalog4_c::kEdgeEntries; ++i) EXPECT_LT(t[i], t[i - 1]) << "entry " << i;
  for (int32_t i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(t[i], -t[127 - i]) << "entry " << i;
}

// A rate at which the 55 Hz segments last just under 400 frames, so each
// segment change falls just before a frame.
constexpr float kJustBeforeRate = 43999.0f;
constexpr int32_t kKey55Hz = 33;

TEST(OscWaveform, SawtoothCycleStartsWithTheFourEdgeFramesOfTheTable) {
  OscRig rig(kJustBeforeRate);
  rig.Set(OscAnalog4_c::kWaveform, 0);
  rig.Set(OscAnalog4_c::kPulseWidth, 100);
  rig.Play(kKey55Hz);
  const std::vector<float> out = rig.Run(1000);
  EXPECT_NEAR(out[0], 1.0f, 1e-5f) << "a note starts at phase 0 with level 1";
  EXPECT_NEAR(out[200], 0.5f, 0.01f) << "the first half falls from 1 to 0";
  EXPECT_NEAR(out[600], -0.5f, 0.01f) << "the second half falls from 0 to -1";
  const size_t bottom = ArgMin(out, 700, 900);
  EXPECT_NEAR(out[bottom], -1.0f, 0.01f);
  const float edge[4] = {0.02f, 0.10f, 0.53f, 0.91f};
  for (int32_t k = 0; k < 4; ++k) EXPECT_NEAR(out[bottom + 1 + k], edge[k], 0.01f) << "edge frame " << k;
  EXPECT_NEAR(out[bottom + 5], 0.99f, 0.01f) << "the ramp continues from about 1";
}

TEST(OscWaveform, PulseFallsOverFourFramesAndRisesAtOnce) {
  OscRig rig(kJustBeforeRate);
  rig.Set(OscAnalog4_c::kWaveform, 100);
  rig.Set(OscAnalog4_c::kPulseWidth, 100);
  rig.Play(kKey55Hz);
  const std::vector<float> out = rig.Run(1000);
  // High half: 400 frames at 1, then the falling step.
  for (size_t i = 0; i < 395; ++i) ASSERT_NEAR(out[i], 1.0f, 1e-5f) << i;
  size_t fall = 395;
  while (fall < 420 && out[fall] > 0.999f) ++fall;
  ASSERT_LT(fall, 420u);
  EXPECT_GT(out[fall], 0.9f);
  EXPECT_LT(out[fall + 3], -0.8f);
  for (size_t i = fall; i < fall + 3; ++i) EXPECT_GT(out[i], out[i + 1]) << "the fall is spread, frame " << i;
  EXPECT_LT(std::fabs(out[fall + 1]), 0.9f);
  EXPECT_LT(std::fabs(out[fall + 2]), 0.9f);
  // Low half at -1, then straight up to 1.
  size_t rise = fall + 4;
  while (rise < 900 && out[rise] < 0.0f) ++rise;
  ASSERT_LT(rise, 900u);
  EXPECT_NEAR(out[rise - 1], -1.0f, 1e-5f);
  EXPECT_NEAR(out[rise], 1.0f, 1e-5f) << "the rising step is immediate";
}

TEST(OscWaveform, WithoutAnEdgeTableTheStepsAreImmediate) {
  OscRig rig(kJustBeforeRate, false);
  ASSERT_EQ(rig.osc.GetEdgeTable(), nullptr);
  rig.Set(OscAnalog4_c::kWaveform, 0);
  rig.Play(kKey55Hz);
  const std::vector<float> out = rig.Run(1000);
  ASSERT_TRUE(gen_test::AllFinite(out));
  const size_t bottom = ArgMin(out, 700, 900);
  EXPECT_NEAR(out[bottom], -1.0f, 0.01f);
  EXPECT_NEAR(out[bottom + 1], 1.0f, 0.01f);
}

// Without edges the sawtooth is one straight fall per cycle and a jump
// back up: at every key and piece length, the frames fall by one and the
// same step, except once per segment start (mid-cycle the second segment
// restarts from the middle level, so the fall there is under two steps),
// and never leave -1..1. A segment end inside a control tick must not
// carry the old ramp past it.
TEST(OscWaveform, SawtoothFallsByOneStepPerFrameBetweenItsJumps) {
  for (const int32_t key : {33, 60, 90, 105}) {
    for (const int32_t piece : {256, 37}) {
      OscRig rig(kJustBeforeRate, false);
      rig.Set(OscAnalog4_c::kWaveform, 0);
      rig.Play(key);
      const std::vector<float> out = rig.Run(4096, piece);
      std::vector<float> falls;
      for (size_t i = 1; i < out.size(); ++i) {
        ASSERT_LE(std::fabs(out[i]), 1.0f + 1e-5f) << "key " << key << " piece " << piece << " frame " << i;
        if (out[i] < out[i - 1]) falls.push_back(out[i] - out[i - 1]);
      }
      ASSERT_GT(falls.size(), out.size() / 2);
      std::nth_element(falls.begin(), falls.begin() + static_cast<std::ptrdiff_t>(falls.size() / 2), falls.end());
      const float step = falls[falls.size() / 2];
      int32_t jumps = 0;
      int32_t partSteps = 0;
      for (size_t i = 1; i < out.size(); ++i) {
        const float d = out[i] - out[i - 1];
        if (d >= 0.0f) {
          ++jumps;
          ASSERT_NEAR(out[i], 1.0f, 1e-5f) << "a rise is the jump to the top, key " << key << " frame " << i;
        } else if (std::fabs(d - step) > 1e-4f) {
          ++partSteps;
          ASSERT_GT(d, 2.0f * step) << "key " << key << " piece " << piece << " frame " << i;
        }
      }
      EXPECT_LE(partSteps, jumps + 1) << "key " << key << " piece " << piece;
    }
  }
}

TEST(OscWaveform, AmplitudeStreamScalesTheOutput) {
  OscRig rig;
  rig.streams.Fill(0.25f, 0.0f, 0.0f, 0.0f);
  rig.Play(60);
  const std::vector<float> out = rig.Run(2000);
  EXPECT_NEAR(gen_test::Peak(out), 0.25f, 0.01f);
}

// ---- pitch ---------------------------------------------------------------

class OscPitchTest : public ::testing::TestWithParam<float> {};

TEST_P(OscPitchTest, FundamentalMatchesTheTuningTableWithinATenthOfACent) {
  const float rate = GetParam();
  for (int32_t key : {24, 36, 48, 60, 69, 72, 84, 96, 108}) {
    OscRig rig(rate);
    rig.Play(key);
    const std::vector<float> out = rig.Run(static_cast<int32_t>(rate));
    const double expected = rig.tuning.GetFrequencyTable()[key];
    const double measured = gen_test::MeasureFrequency(out, rate);
    EXPECT_NEAR(gen_test::Cents(measured / expected), 0.0, 0.1) << "key " << key << " at " << rate << " Hz";
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, OscPitchTest, ::testing::Values(44100.0f, 48000.0f, 96000.0f),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

TEST(OscPitch, OffsetsAndTheUntrackedNoteMoveThePitch) {
  struct Case {
    const char* name;
    int32_t key;
    bool track;
    int32_t octave;
    int32_t semitone;
    int32_t cent;
    double note;
  };
  for (const Case c : {Case{"octave", 57, true, 1, 0, 0, 69.0}, Case{"semitone", 60, true, 0, 9, 0, 69.0},
                       Case{"cents", 69, true, 0, 0, -50, 68.5}, Case{"untracked", 100, false, 3, 0, 0, 60.0}}) {
    OscRig rig;
    rig.Set(OscAnalog4_c::kTrack, c.track ? 1 : 0);
    rig.Set(OscAnalog4_c::kOctave, c.octave);
    rig.Set(OscAnalog4_c::kSemitone, c.semitone);
    rig.Set(OscAnalog4_c::kCent, c.cent);
    rig.Play(c.key);
    const double measured = gen_test::MeasureFrequency(rig.Run(44100), 44100.0);
    // Between notes the tuning table is read linearly.
    const float* table = rig.tuning.GetFrequencyTable();
    const int32_t below = static_cast<int32_t>(c.note);
    const double expected = table[below] + (c.note - below) * (table[below + 1] - table[below]);
    EXPECT_NEAR(gen_test::Cents(measured / expected), 0.0, 0.1) << c.name;
  }
}

TEST(OscPitch, PitchStreamOfOneFortyEighthRaisesASemitone) {
  OscRig rig;
  rig.streams.Fill(1.0f, 1.0f / 48.0f, 0.0f, 0.0f);
  rig.Play(69);
  const double measured = gen_test::MeasureFrequency(rig.Run(44100), 44100.0);
  EXPECT_NEAR(gen_test::Cents(measured / 440.0), 100.0, 2.0);
}

TEST(OscPitch, IncrementsAboveTheNyquistLimitFoldDownByOctaves) {
  OscRig rig;
  // Key 120 (8372 Hz) four octaves up would pass the Nyquist limit; it folds
  // back down by octaves until the increment is at most 0.9.
  rig.streams.Fill(1.0f, 1.0f, 0.0f, 0.0f);
  rig.Play(120);
  rig.Run(256);
  const double g = rig.osc.GetRunningState().modIncrement;
  EXPECT_LE(g, 0.9);
  EXPECT_GT(g, 0.45);
  const double octaves = std::log2(g / rig.osc.GetBaseIncrement(0));
  EXPECT_NEAR(octaves - std::round(octaves), std::log2(15.9 / 16.0), 0.01) << "folded by whole octaves";
}

TEST(OscPitch, TooLowASampleRateRendersNothing) {
  OscRig rig(22000.0f);
  rig.Play(60);
  EXPECT_LT(gen_test::Peak(rig.Run(512)), 1e-6f);
}

// ---- pulse width -----------------------------------------------------------

TEST(OscPulseWidth, FirstSegmentLastsAtLeastTwoFramesAtAnyPitch) {
  for (int32_t key : {36, 60, 84, 96, 108, 120, 127}) {
    OscRig rig;
    rig.Set(OscAnalog4_c::kWaveform, 100);
    rig.Set(OscAnalog4_c::kPulseWidth, 5);
    rig.Play(key);
    rig.Run(1024);
    // The segment increments come from the folded width at each cycle start.
    const auto& s = rig.osc.GetRunningState();
    if (s.modIncrement <= 0.5)
      EXPECT_LE(s.firstIncrement, 0.5 + 1e-12) << "key " << key;
    else
      EXPECT_DOUBLE_EQ(s.firstIncrement, s.modIncrement) << "key " << key;
    EXPECT_LE(s.firstIncrement, s.modIncrement / 0.05 + 1e-12) << "key " << key;
  }
}

TEST(OscPulseWidth, NarrowPulseAtLowPitchIsHighForAFortiethOfTheCycle) {
  OscRig rig;
  rig.Set(OscAnalog4_c::kWaveform, 100);
  rig.Set(OscAnalog4_c::kPulseWidth, 5);
  rig.Play(36);
  const std::vector<float> out = rig.Run(44100);
  const auto high = std::count_if(out.begin(), out.end(), [](float x) { return x > 0.0f; });
  EXPECT_NEAR(static_cast<double>(high) / out.size(), 0.025, 0.004);
}

TEST(OscPulseWidth, AuxiliaryValuesOutsideTheRangeFoldBack) {
  struct Case {
    float aux;
    double duty;  // share of the cycle above zero
  };
  // q = 0.95 aux + 1: aux -0.5 gives 0.525; aux 0.5 gives 1.475, folded to 0.525;
  // aux -1.02 gives 0.031, folded to 0.069.
  for (const Case c : {Case{-0.5f, 0.2625}, Case{0.5f, 0.2625}, Case{-1.02f, 0.0345}}) {
    OscRig rig;
    rig.Set(OscAnalog4_c::kWaveform, 100);
    rig.streams.Fill(1.0f, 0.0f, c.aux, 0.0f);
    rig.Play(36);
    const std::vector<float> out = rig.Run(44100);
    const auto high = std::count_if(out.begin(), out.end(), [](float x) { return x > 0.0f; });
    EXPECT_NEAR(static_cast<double>(high) / out.size(), c.duty, 0.008) << "aux " << c.aux;
  }
}

// ---- spread and free run -------------------------------------------------

TEST(OscSpread, FiveCopiesStartInPhaseAndSumAtFullLevel) {
  OscRig rig;
  rig.Set(OscAnalog4_c::kSpread, 1000);  // 10 cents
  rig.Play(60);
  const std::vector<float> out = rig.Run(256);
  EXPECT_NEAR(out[0], 5.0f, 1e-4f);
  // Detuning of the copies as the oscillator orders them.
  const double s = 10.0;
  const double factor[5] = {1.0, 1.0 + 0.0011 * s, 1.0 + 0.00056 * s, 1.0 - 0.0006 * s, 1.0 - 0.00117 * s};
  for (int32_t c = 1; c < 5; ++c)
    EXPECT_NEAR(rig.osc.GetBaseIncrement(c) / rig.osc.GetBaseIncrement(0), factor[c], 1e-6) << "copy " << c;
}

TEST(OscSpread, CopiesDriftApartSoTheSumBeats) {
  OscRig rig;
  rig.Set(OscAnalog4_c::kSpread, 5000);
  rig.Play(60);
  const std::vector<float> out = rig.Run(44100);
  // In phase at the start, spread apart later: the sum loses its full peak.
  EXPECT_GT(gen_test::Peak(out, 0, 100), 4.9f);
  EXPECT_LT(gen_test::Peak(out, 10000, 10400), 4.5f);
}

TEST(OscSpread, SpreadTurnedOnMidNoteKeepsCopyZeroRunning) {
  OscRig rig;
  rig.Play(60);
  rig.Run(300);
  const OscAnalog4_c::CopyState before = rig.osc.GetRunningState();
  ASSERT_LT(before.phase + before.increment, 1.0) << "no segment change in the next frame";
  rig.Set(OscAnalog4_c::kSpread, 1000);
  rig.osc.Recalculate(2, 0, -1);
  rig.Run(1);
  // Copy 0 went on from the single copy's state; the others started afresh.
  EXPECT_NEAR(rig.osc.GetSavedState(0).phase, before.phase + before.increment, 1e-12);
  for (int32_t c = 1; c < 5; ++c)
    EXPECT_NEAR(rig.osc.GetSavedState(c).phase, rig.osc.GetSavedState(c).increment, 1e-12) << "copy " << c;
}

// Keeps a rig off every held path, so that its ticks read each value: AM
// from the cleared cross-modulation bus, whose unity scales each frame by
// exactly 1.
void ReadEveryTick(OscRig& rig) {
  rig.osc.SetInputMode(Generator_c::kAmpMod);
}

// A voice tells its oscillator, through the stream hold right after its
// stream rows, when all three of its streams hold one value through the
// piece; the ticks then read those values instead of the rows. Against a
// twin reading its own arrays of the same values, piece by piece (1, 7, 16
// and 64 frames), with spread copies: all three held (values that change
// between pieces), one of them moving or only standing with the hold not
// naming it (its slot carries a wrong value then), and the hold taken away
// and told again: the same output to the bit.
TEST(OscHold, HeldStreamsSoundAsTheirRows) {
  struct HeldRows {
    alignas(64) float rows[3][StreamHold::kRowStride] = {};
    StreamHold hold;
  };
  constexpr int32_t kSlot = 4;
  constexpr float kWrong[3] = {0.3f, 0.01f, -0.7f};  // what no stream carries here
  for (const int32_t piece : {1, 7, 16, 64}) {
    SCOPED_TRACE(piece);
    OscRig held, twin;
    ReadEveryTick(twin);
    HeldRows t;
    // Rows bound from piece 12 on, laid out as t's: a link kept from t's
    // streams would lead to this hold, which names every stream wrongly.
    HeldRows u;
    u.hold.held = 7u << kSlot;
    for (int32_t k = 0; k < 3; ++k) u.hold.value[kSlot + k] = kWrong[k];
    for (OscRig* rig : {&held, &twin}) {
      rig->Set(OscAnalog4_c::kSpread, 1000);
      rig->Play(57);
    }
    held.osc.SetControlStreams(t.rows[0], t.rows[1], t.rows[2]);
    held.osc.SetStreamHold(&t.hold, kSlot);
    float* const own[3] = {twin.streams.amplitude, twin.streams.pitch, twin.streams.aux};
    for (int32_t n = 0; n < 24; ++n) {
      SCOPED_TRACE("piece " + std::to_string(n));
      // 0, 3: all held; 1: the pitch moves; 2: the auxiliary value stands
      // but is not named.
      const int32_t kind = n % 4;
      t.hold.held = kind == 0 || kind == 3 ? 7u << kSlot : kind == 1 ? 5u << kSlot : 3u << kSlot;
      for (int32_t k = 0; k < 3; ++k) {
        const float value = (k == 0 ? 0.5f : k == 1 ? 0.02f : -0.3f) + 0.011f * static_cast<float>(n % 5);
        for (int32_t i = 0; i < Generator_c::kStreamValues; ++i) {
          const bool moves = kind == 1 && k == 1;
          t.rows[k][i] = moves ? value + 0.004f * static_cast<float>(i % 3) : value;
          u.rows[k][i] = t.rows[k][i];
        }
        t.hold.value[kSlot + k] = ((t.hold.held >> (kSlot + k)) & 1) != 0 ? value : kWrong[k];
        std::copy_n(t.rows[k], Generator_c::kStreamValues, own[k]);
      }
      if (n == 8) {
        held.osc.SetStreamHold(nullptr, kSlot);
        t.hold.value[kSlot + 1] = kWrong[1];  // named but stale: the link is gone
      }
      if (n == 9) held.osc.SetStreamHold(&t.hold, kSlot);
      if (n == 12) held.osc.SetControlStreams(u.rows[0], u.rows[1], u.rows[2]);
      const std::vector<float> a = held.Run(piece, piece);
      const std::vector<float> b = twin.Run(piece, piece);
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i;
    }
  }
}

// A rig reading its three streams from rows with a hold naming them at
// slot, all held, and a twin reading its own arrays, both playing key.
struct HeldTwins {
  HeldTwins(int32_t key, int32_t slot) : slot(slot) {
    ReadEveryTick(twin);
    for (OscRig* rig : {&held, &twin}) rig->Play(key);
    held.osc.SetControlStreams(rows[0], rows[1], rows[2]);
    held.osc.SetStreamHold(&hold, slot);
    hold.held = 7u << slot;
  }
  // A piece's amplitude, pitch and auxiliary value into the held rows, the
  // hold and the twin's arrays alike.
  void Put(const float (&values)[3]) {
    float* const own[3] = {twin.streams.amplitude, twin.streams.pitch, twin.streams.aux};
    for (int32_t k = 0; k < 3; ++k) {
      std::fill_n(rows[k], Generator_c::kStreamValues, values[k]);
      std::fill_n(own[k], Generator_c::kStreamValues, values[k]);
      hold.value[slot + k] = values[k];
    }
  }

  OscRig held, twin;
  alignas(64) float rows[3][StreamHold::kRowStride] = {};
  StreamHold hold;
  int32_t slot;
};

// With all three streams held, only a piece's first tick reads them; the
// others put back the unfolded pulse width a cycle start between them
// replaced with its folded one. Against a twin reading its own arrays, at a
// pitch with several cycle starts per piece and pulse widths that fold
// (above 1) or not, the pulse setting and the held values moved between
// pieces of 1, 7, 16 and 64 frames, one copy and a spread's five (each
// copy's first tick of a piece comparing with what every copy's last tick
// read, whichever copy went before it): the same output and the same
// state of every copy after every piece, to the bit.
TEST(OscHold, HeldTicksLeaveTheStateOfTicksThatRead) {
  for (const int32_t spread : {0, 3000})
    for (const int32_t piece : {1, 7, 16, 64}) {
      SCOPED_TRACE(testing::Message() << "spread " << spread << ", pieces of " << piece);
      HeldTwins t(100, 2);
      OscRig& held = t.held;
      OscRig& twin = t.twin;
      for (OscRig* rig : {&held, &twin}) {
        rig->Set(OscAnalog4_c::kSpread, spread);
        rig->osc.Recalculate(2, 0, -1);
      }
      for (int32_t n = 0; n < 40; ++n) {
        SCOPED_TRACE("piece " + std::to_string(n));
        // Auxiliary values above 0 push the unfolded width past 1; the
        // pitch stands for three pieces while the width moves.
        const float values[3] = {0.4f + 0.05f * static_cast<float>(n % 3), 0.01f * static_cast<float>(n / 3 % 4),
                                 n % 5 == 4 ? -0.2f : 0.1f + 0.15f * static_cast<float>(n % 5)};
        t.Put(values);
        if (n % 7 == 6)
          for (OscRig* rig : {&held, &twin}) {
            rig->Set(OscAnalog4_c::kPulseWidth, n % 2 == 0 ? 60 : 100);
            rig->osc.Recalculate(2, 0, -1);
          }
        ASSERT_NO_FATAL_FAILURE(ExpectPiecesAlike(held, twin, piece, spread > 0));
      }
    }
}

// A voice whose modulation is routed tells no hold, and a piece takes the
// held path (for every copy of a spread) where its three streams stand
// through the ticks it reads. Against a twin whose pitch and auxiliary
// values are the same but alternate between 0 and -0 after the first tick
// (so its ticks read them all), one copy and a spread's five, at keys with
// long segments, short ones and ones shorter than an edge (which end in
// it), pieces of 1 to 256 frames, the pulse setting moved now and then,
// every third piece's amplitude moving only at the last tick it reads,
// every fifth one's at every tick (an attack), and two new notes in a row,
// whose copies start afresh with the amplitude standing and with it
// moving: the same output and the same state of every copy
// after every piece, to the bit, on the held path's wide copy where the
// processor has one and on its baseline copy.
TEST(OscHold, StreamsThatStandSoundAsTicksThatReadThem) {
  for (const bool baselineLoop : {false, true})
    for (const int32_t spread : {0, 3000})
      for (const int32_t key : {60, 100, 120})
        for (const int32_t piece : {1, 7, 16, 61, 256}) {
          SCOPED_TRACE(testing::Message() << (baselineLoop ? "baseline, " : "") << "spread " << spread << ", key "
                                          << key << ", pieces of " << piece);
          std::optional<gen_test::BaselineLoop<OscAnalog4_c>> baseline;
          if (baselineLoop) baseline.emplace();
          OscRig standing, reading;
          for (OscRig* rig : {&standing, &reading}) {
            rig->Set(OscAnalog4_c::kSpread, spread);
            rig->Set(OscAnalog4_c::kPulseWidth, 70);
            rig->Play(key);
          }
          const int32_t last = (piece - 1) / 8;
          for (int32_t n = 0; n < std::max(30, 3000 / piece); ++n) {
            SCOPED_TRACE("piece " + std::to_string(n));
            const float amp = 0.5f + 0.1f * static_cast<float>(n % 4);
            for (OscRig* rig : {&standing, &reading}) {
              gen_test::Streams& st = rig->streams;
              st.Fill(amp, 0.0f, 0.0f, 0.0f);
              if (n % 3 == 2) st.amplitude[last] = amp + 0.05f;
              if (n % 5 == 4) {
                for (int32_t i = 0; i <= last; ++i) st.amplitude[i] = amp + 0.01f * static_cast<float>(i);
              }
              if (n == 13 || n == 14) rig->Play(key);
              if (n % 11 == 10) {
                rig->Set(OscAnalog4_c::kPulseWidth, n % 2 == 0 ? 40 : 90);
                rig->osc.Recalculate(2, 0, -1);
              }
            }
            for (int32_t i = 1; i < Generator_c::kStreamValues; i += 2) {
              reading.streams.pitch[i] = -0.0f;
              reading.streams.aux[i] = -0.0f;
            }
            ASSERT_NO_FATAL_FAILURE(ExpectPiecesAlike(standing, reading, piece, spread > 0));
          }
          EXPECT_GT(gen_test::Peak(standing.Run(256)), spread > 0 ? 1.0f : 0.2f) << "the note was heard";
        }
}

// A note's attack: the amplitude moves at every tick while the pitch and
// the auxiliary value stand, so fresh copies play ticks that read the gain
// alone, on AVX2's copy where the processor has it. Against a twin rendered
// on the baseline's copy, at keys with long segments, short ones and ones
// shorter than an edge, one copy and a spread's five, a pulse width that
// makes the two segments differ, pieces of 64 and 256 frames through the
// whole attack: the same output and the same state of every copy after
// every piece, to the bit.
TEST(OscHold, AnAttackOnTheWideCopySoundsAsOnTheBaselines) {
  for (const int32_t spread : {0, 2500})
    for (const int32_t key : {36, 67, 96, 120})
      for (const int32_t piece : {64, 256}) {
        SCOPED_TRACE(testing::Message() << "spread " << spread << ", key " << key << ", pieces of " << piece);
        OscRig wide, baseline;
        for (OscRig* rig : {&wide, &baseline}) {
          rig->Set(OscAnalog4_c::kSpread, spread);
          rig->Set(OscAnalog4_c::kPulseWidth, 70);
          rig->Play(key);
        }
        int32_t tick = 0;
        for (int32_t start = 0; start < 2048; start += piece) {
          SCOPED_TRACE(testing::Message() << "frame " << start);
          // A rise to 0.9 over 2048 frames, tick by tick.
          for (OscRig* rig : {&wide, &baseline}) rig->streams.Fill(0.0f, 0.0f, 0.2f, 0.0f);
          for (int32_t i = 0; i < Generator_c::kStreamValues; ++i) {
            const float amp = 0.9f * static_cast<float>(std::min(tick + i, 256)) / 256.0f;
            wide.streams.amplitude[i] = amp;
            baseline.streams.amplitude[i] = amp;
          }
          tick += piece / 8;
          const std::vector<float> a = wide.Run(piece, piece);
          std::vector<float> b;
          {
            gen_test::BaselineLoop<OscAnalog4_c> onBaseline;
            b = baseline.Run(piece, piece);
          }
          ASSERT_EQ(a.size(), b.size());
          for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i;
          ASSERT_NO_FATAL_FAILURE(ExpectRunningStatesAlike(wide.osc, baseline.osc));
          for (int32_t c = 0; spread > 0 && c < Generator_c::kCopies; ++c) {
            SCOPED_TRACE(testing::Message() << "copy " << c);
            ASSERT_NO_FATAL_FAILURE(ExpectCopyStatesAlike(wide.osc.GetSavedState(c), baseline.osc.GetSavedState(c)));
          }
        }
        const std::vector<float> after = wide.Run(256);
        EXPECT_GT(gen_test::Peak(after), 0.5f) << "the attack rose";
      }
}

// Any copy can be rendered on its own into an empty bus (RenderCopy); each
// keeps its own detuning and start with its streams held. Against a twin
// reading its own arrays, every copy in turn, pieces of 1, 7, 16 and 64
// frames with the held values and the spread moved between them: the same
// output to the bit.
TEST(OscHold, ACopyRenderedOnItsOwnKeepsItsDetuningWithHeldStreams) {
  for (const int32_t piece : {1, 7, 16, 64}) {
    SCOPED_TRACE(piece);
    HeldTwins t(62, 7);
    for (OscRig* rig : {&t.held, &t.twin}) {
      rig->Set(OscAnalog4_c::kSpread, 3000);
      rig->Play(62);
    }
    for (int32_t n = 0; n < 30; ++n) {
      const int32_t copy = n % Generator_c::kCopies;
      SCOPED_TRACE(testing::Message() << "piece " << n << ", copy " << copy);
      const float values[3] = {0.7f, 0.03f * static_cast<float>(n / 10), -0.1f};
      t.Put(values);
      for (OscRig* rig : {&t.held, &t.twin}) {
        if (n == 17) {
          rig->Set(OscAnalog4_c::kSpread, 4500);
          rig->osc.Recalculate(2, 0, -1);
        }
        rig->out.BeginBlock(piece);
        rig->osc.RenderCopy(piece, copy);
      }
      float* a = nullptr;
      float* b = nullptr;
      ASSERT_TRUE(t.held.out.GetMonoRead(&a, false));
      ASSERT_TRUE(t.twin.out.GetMonoRead(&b, false));
      for (int32_t i = 0; i < piece; ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i;
    }
  }
}

// The held piece's first tick clamps the hold's values itself (NaN as 0,
// the infinities and runaway values at the signal limit), reading them at
// the first and the last slot a hold can name, with the hold's word before
// the slot not a number. Against a twin reading its own arrays of the same
// values, pieces of 1, 7, 16 and 64 frames with the values, the pulse
// setting and the note (a restart reads the held values too) moved between
// them: the same output and running state to the bit, and nothing written
// past the piece.
TEST(OscHold, HeldValuesOutOfRangeClampAsTheirRows) {
  constexpr float kMark = 12345.0f;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  // amplitude, pitch, auxiliary value, one row per piece in turn
  const float values[][3] = {{kNan, 0.02f, 0.1f},   {kInf, kNan, -kInf},    {-2.5e4f, -kInf, 3e4f},
                             {0.5f, kInf, kNan},    {-kInf, 0.3f, -2.5e4f}, {2.5e4f, -0.2f, kInf},
                             {-0.0f, 0.01f, -0.0f}, {0.7f, -1e9f, 0.4f}};
  constexpr int32_t kKinds = static_cast<int32_t>(std::size(values));
  for (const int32_t slot : {0, StreamHold::kSlots - 3}) {
    for (const int32_t piece : {1, 7, 16, 64}) {
      SCOPED_TRACE(testing::Message() << "slot " << slot << ", pieces of " << piece);
      HeldTwins t(64, slot);
      OscRig& held = t.held;
      OscRig& twin = t.twin;
      if (slot > 0) t.hold.value[slot - 1] = kNan;
      for (int32_t n = 0; n < 3 * kKinds; ++n) {
        SCOPED_TRACE("piece " + std::to_string(n));
        t.Put(values[n % kKinds]);
        for (OscRig* rig : {&held, &twin}) {
          if (n % 5 == 4) {
            rig->Set(OscAnalog4_c::kPulseWidth, n % 2 == 0 ? 30 : 90);
            rig->osc.Recalculate(2, 0, -1);
          }
          if (n == kKinds + 3) rig->Play(70);
          rig->out.BeginBlock(piece);
          float* const bus = rig->out.GetSlot(0);
          for (int32_t i = piece; i < rig->out.GetCapacity(); ++i) bus[i] = kMark;
          rig->osc.Render(piece);
        }
        float* a = nullptr;
        float* b = nullptr;
        ASSERT_TRUE(held.out.GetMonoRead(&a, false));
        ASSERT_TRUE(twin.out.GetMonoRead(&b, false));
        for (int32_t i = 0; i < piece; ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i;
        for (OscRig* rig : {&held, &twin})
          for (int32_t i = piece; i < rig->out.GetCapacity(); ++i) ASSERT_EQ(rig->out.GetSlot(0)[i], kMark) << i;
        ASSERT_NO_FATAL_FAILURE(ExpectRunningStatesAlike(held.osc, twin.osc));
      }
    }
  }
}

// The pulse width a cycle start uses, by the rule written out: reflected
// into 0.05..1, then held between twice the increment (at least 0.05) and 1.
double FoldedWidth(double q, double g) {
  if (q > 1.0) q = 2.0 - q;
  if (q < 0.05) q = 0.1 - q;
  return std::min(std::max(q, std::clamp(2.0 * g, 0.05, 1.0)), 1.0);
}

// A copy whose state says its increments are made keeps them through its
// next cycle start: they must be what the width and the pitch it holds now
// make. Checked after every piece of a held note and of its twin reading
// its own arrays, at a pitch with a cycle start every few pieces, the held
// values, the pulse setting, the note and the spread moved between pieces
// of 1, 7, 16 and 64 frames; a change that failed to unmake the increments
// would show here before the next cycle start repaired it.
TEST(OscHold, KeptCycleIncrementsAreThoseOfTheWidthAndPitchAsTheyStand) {
  for (const int32_t piece : {1, 7, 16, 64}) {
    SCOPED_TRACE(piece);
    HeldTwins t(96, 3);
    int32_t made = 0;
    int32_t unmade = 0;
    for (int32_t n = 0; n < 60; ++n) {
      SCOPED_TRACE("piece " + std::to_string(n));
      // Every value stands for several pieces, then one of them moves.
      const int32_t k = n / 3;
      const float values[3] = {0.6f, k % 5 == 2 ? 0.02f : 0.0f, k % 4 == 1 ? 0.3f : k % 4 == 3 ? -1.02f : 0.1f};
      t.Put(values);
      for (OscRig* rig : {&t.held, &t.twin}) {
        if (n % 11 == 10) {
          rig->Set(OscAnalog4_c::kPulseWidth, n % 2 == 0 ? 40 : 100);
          rig->osc.Recalculate(2, 0, -1);
        }
        if (n == 25) rig->Play(90);
        if (n == 40 || n == 50) {
          rig->Set(OscAnalog4_c::kSpread, n == 40 ? 1500 : 0);
          rig->osc.Recalculate(2, 0, -1);
        }
      }
      const std::vector<float> a = t.held.Run(piece, piece);
      const std::vector<float> b = t.twin.Run(piece, piece);
      for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i;
      for (const OscRig* rig : {&t.held, &t.twin}) {
        std::vector<OscAnalog4_c::CopyState> states{rig->osc.GetRunningState()};
        for (int32_t c = 0; c < 5; ++c) states.push_back(rig->osc.GetSavedState(c));
        for (const OscAnalog4_c::CopyState& s : states) {
          if (!s.cycleMade) {
            ++unmade;
            continue;
          }
          ++made;
          const double q = FoldedWidth(s.pulseWidth, s.modIncrement);
          ASSERT_EQ(s.firstIncrement, s.modIncrement / q);
          ASSERT_EQ(s.secondIncrement, s.modIncrement / (2.0 - q));
        }
      }
    }
    EXPECT_GT(made, 0);
    EXPECT_GT(unmade, 0);
  }
}

// Streams bound anew leave the hold found from the former ones, whatever
// the new rows hold where a hold would lie: rows moving within each piece,
// their first words looking like a hold naming all three (low bits set),
// against a twin reading its own arrays of the same values, pieces of 1, 7,
// 16 and 64 frames: the same output to the bit.
TEST(OscHold, StreamsBoundAnewLeaveTheFormerHold) {
  for (const int32_t piece : {1, 7, 16, 64}) {
    SCOPED_TRACE(piece);
    HeldTwins t(70, 0);
    t.Put({0.5f, 0.0f, 0.1f});
    t.held.Run(piece, piece);
    t.twin.Run(piece, piece);
    alignas(64) float rows[3][StreamHold::kRowStride] = {};
    float* const own[3] = {t.twin.streams.amplitude, t.twin.streams.pitch, t.twin.streams.aux};
    for (int32_t k = 0; k < 3; ++k)
      for (int32_t i = 0; i < Generator_c::kStreamValues; ++i) {
        float v = (k == 0 ? 0.5f : k == 1 ? 0.01f : -0.2f) + 0.03f * static_cast<float>(i % 5);
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        bits |= 7u;
        std::memcpy(&v, &bits, sizeof bits);
        rows[k][i] = own[k][i] = v;
      }
    t.held.osc.SetControlStreams(rows[0], rows[1], rows[2]);
    for (int32_t n = 0; n < 6; ++n) {
      SCOPED_TRACE("piece " + std::to_string(n));
      const std::vector<float> a = t.held.Run(piece, piece);
      const std::vector<float> b = t.twin.Run(piece, piece);
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i;
    }
  }
}

// A held piece whose pitch and auxiliary value are those the running
// state's last tick made its increment and width of makes nothing anew; a
// piece between them on the general path (the auxiliary value not named,
// moving or standing at another value) ticks on its own values, and the
// held piece after it must not take the width it left for the held
// value's. Against a twin reading its own arrays, pieces of 1, 7, 16 and 64
// frames: the same output and running state after every piece, to the bit;
// auxiliary values that are equal but not alike in their bits (0 and -0),
// and one that is not a number, included.
TEST(OscHold, AHeldPieceAfterOneOnItsRowsTakesTheWidthOfItsOwnValue) {
  const float zero = 0.0f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The auxiliary value per piece and whether the hold names it (the rows
  // carry it; a moving row when not named and marked so).
  struct Step {
    float aux;
    bool named;
    bool moves;
  };
  const Step steps[] = {{0.4f, true, false},  {-0.6f, false, false}, {0.4f, true, false},  {0.4f, false, true},
                        {0.4f, true, false},  {zero, true, false},   {-zero, true, false}, {0.3f, false, false},
                        {-zero, true, false}, {nan, true, false},    {0.2f, false, false}, {nan, true, false},
                        {nan, false, true},   {0.4f, true, false},   {0.4f, true, false},  {-0.9f, false, false},
                        {0.4f, true, false}};
  for (const int32_t piece : {1, 7, 16, 64}) {
    SCOPED_TRACE(piece);
    HeldTwins t(96, 5);
    float* const own = t.twin.streams.aux;
    int32_t n = 0;
    for (int32_t round = 0; round < 3; ++round)
      for (const Step& step : steps) {
        SCOPED_TRACE("piece " + std::to_string(n++));
        t.Put({0.5f, 0.01f, step.aux});
        if (!step.named) {
          t.hold.held = 3u << t.slot;
          t.hold.value[t.slot + 2] = 0.9f;  // what no stream carries here
          if (step.moves)
            for (int32_t i = 0; i < Generator_c::kStreamValues; ++i)
              t.rows[2][i] = own[i] = -0.5f + 0.1f * static_cast<float>(i % 7);
        } else {
          t.hold.held = 7u << t.slot;
        }
        const std::vector<float> a = t.held.Run(piece, piece);
        const std::vector<float> b = t.twin.Run(piece, piece);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i;
        ASSERT_NO_FATAL_FAILURE(ExpectRunningStatesAlike(t.held.osc, t.twin.osc));
      }
  }
}

// A held note's ticks keep what they made of its pitch value from piece to
// piece: a retuning between two pieces (the spread moves every copy but the
// first) must reach the very next tick, as if the note had started with it.
TEST(OscSpread, RetuningBetweenPiecesReachesTheNextTick) {
  for (const int32_t piece : {1, 7, 16, 64}) {
    OscRig changed, fresh;
    changed.Set(OscAnalog4_c::kSpread, 1000);
    changed.Play(60);
    changed.Run(piece * 5, piece);
    changed.Set(OscAnalog4_c::kSpread, 4000);
    changed.osc.Recalculate(2, 0, -1);
    fresh.Set(OscAnalog4_c::kSpread, 4000);
    fresh.Play(60);
    changed.Run(piece, piece);
    fresh.Run(piece, piece);
    for (int32_t c = 0; c < 5; ++c) {
      EXPECT_EQ(changed.osc.GetBaseIncrement(c), fresh.osc.GetBaseIncrement(c)) << piece << " copy " << c;
      EXPECT_EQ(changed.osc.GetSavedState(c).modIncrement, fresh.osc.GetSavedState(c).modIncrement)
          << "pieces of " << piece << ", copy " << c;
    }
  }
}

// A voice's next note of the same key finds the copies' base increments
// made: whatever moved between the two notes (the sample rate, the spread,
// the octave) must reach them, as if the note were the oscillator's first.
TEST(OscSpread, WhatMovedBetweenTwoNotesOfOneKeyReachesTheIncrements) {
  struct Case {
    const char* name;
    float rate;
    int32_t spread;
    int32_t octave;
  };
  const Case cases[] = {
      {"sample rate", 48000.0f, 1000, 0},
      {"spread", 44100.0f, 3000, 0},
      {"octave", 44100.0f, 1000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OscRig moved;
    moved.Set(OscAnalog4_c::kSpread, 1000);
    moved.Play(60);
    moved.Run(64, 64);
    const double before = moved.osc.GetBaseIncrement(1);
    moved.osc.SetSampleRate(c.rate);
    moved.Set(OscAnalog4_c::kSpread, c.spread);
    moved.Set(OscAnalog4_c::kOctave, c.octave);
    moved.Play(60);
    OscRig fresh(c.rate);
    fresh.Set(OscAnalog4_c::kSpread, c.spread);
    fresh.Set(OscAnalog4_c::kOctave, c.octave);
    fresh.Play(60);
    EXPECT_NE(moved.osc.GetBaseIncrement(1), before);
    for (int32_t copy = 0; copy < Generator_c::kCopies; ++copy)
      EXPECT_EQ(moved.osc.GetBaseIncrement(copy), fresh.osc.GetBaseIncrement(copy)) << "copy " << copy;
    ASSERT_NO_FATAL_FAILURE(ExpectPiecesAlike(moved, fresh, 64, true));
  }
}

// A copy's start keeps what it made of its inputs for the voice's next
// note of the same key: whatever of them moved between the two notes (the
// waveform, the pulse width, the first tick's pitch and auxiliary values,
// the segment a free-running copy starts in) must reach the start, as if
// the note were the oscillator's first.
TEST(OscSpread, WhatMovedBetweenTwoNotesOfOneKeyReachesTheCopiesStarts) {
  struct Case {
    const char* name;
    int32_t waveform;
    int32_t pulseWidth;
    float pitch;
    float aux;
    int32_t freeRun;
  };
  const Case cases[] = {
      {"nothing", 30, 80, 0.0f, 0.0f, 0},
      {"waveform", 70, 80, 0.0f, 0.0f, 0},
      {"pulse width", 30, 40, 0.0f, 0.0f, 0},
      {"pitch value", 30, 80, 0.1f, 0.0f, 0},
      {"auxiliary value", 30, 80, 0.0f, -0.3f, 0},
      {"start phases", 30, 80, 0.0f, 0.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OscRig moved;
    moved.Set(OscAnalog4_c::kSpread, 1000);
    moved.Set(OscAnalog4_c::kWaveform, 30);
    moved.Set(OscAnalog4_c::kPulseWidth, 80);
    moved.Set(OscAnalog4_c::kFreeRun, c.freeRun);
    OsLib_c::SeedRandom(3);
    moved.Play(60);
    moved.Run(64, 64);
    OscRig fresh;
    for (OscRig* rig : {&moved, &fresh}) {
      rig->Set(OscAnalog4_c::kSpread, 1000);
      rig->Set(OscAnalog4_c::kWaveform, c.waveform);
      rig->Set(OscAnalog4_c::kPulseWidth, c.pulseWidth);
      rig->Set(OscAnalog4_c::kFreeRun, c.freeRun);
      rig->streams.Fill(1.0f, c.pitch, c.aux, 0.0f);
      // Other draws than the first note's: other start phases.
      OsLib_c::SeedRandom(11);
      rig->Play(60);
    }
    if (c.freeRun) {
      bool second = false;
      for (int32_t copy = 0; copy < Generator_c::kCopies; ++copy)
        second = second || fresh.osc.GetSavedState(copy).phase >= 1.0;
      ASSERT_TRUE(second) << "a copy starts in the second segment";
    }
    ASSERT_NO_FATAL_FAILURE(ExpectPiecesAlike(moved, fresh, 64, true));
  }
}

TEST(OscFreeRun, StartPhasesComeFromThePlatformGenerator) {
  OsLib_c::SeedRandom(7);
  std::vector<double> expected;
  for (int32_t c = 0; c < 5; ++c) expected.push_back(OsLib_c::RandomUnit() * 0.99f * 2.0f);
  OscRig rig;
  rig.Set(OscAnalog4_c::kFreeRun, 1);
  OsLib_c::SeedRandom(7);
  rig.Play(60);
  for (int32_t c = 0; c < 5; ++c) {
    const double phase = rig.osc.GetSavedState(c).phase;
    EXPECT_NEAR(phase, expected[c], 1e-6) << "copy " << c;
    EXPECT_GE(phase, 0.0);
    EXPECT_LE(phase, 1.98);
    // 15-bit steps of the generator.
    const double steps = phase / (0.99 * 2.0) * 32767.0;
    EXPECT_NEAR(steps, std::round(steps), 0.01) << "copy " << c;
  }
}

TEST(OscFreeRun, APhaseOfOneOrMoreStartsInTheSecondSegment) {
  uint32_t seed = 1;
  for (int32_t tries = 0; tries < 10000; ++tries, seed += 7919) {
    OsLib_c::SeedRandom(seed);
    if (OsLib_c::RandomUnit() > 0.75f) break;
  }
  OscRig rig;
  rig.Set(OscAnalog4_c::kFreeRun, 1);
  rig.Set(OscAnalog4_c::kWaveform, 40);
  OsLib_c::SeedRandom(seed);
  rig.Play(36);
  const std::vector<float> out = rig.Run(8);
  EXPECT_NEAR(out[0], -0.4f, 1e-4f) << "level -w at the start of the second segment";
}

TEST(OscFreeRun, OffStartsEveryNoteAtPhaseZero) {
  OscRig rig;
  rig.Set(OscAnalog4_c::kSpread, 2000);
  for (int32_t key : {48, 60}) {
    rig.Play(key);
    for (int32_t c = 0; c < 5; ++c) EXPECT_EQ(rig.osc.GetSavedState(c).phase, 0.0) << "copy " << c;
    EXPECT_NEAR(rig.Run(64)[0], 5.0f, 1e-4f);
  }
}

TEST(OscLegato, WithoutFreeRunAlignsTheCopiesToCopyZeroWithoutRestarting) {
  OscRig rig;
  rig.Set(OscAnalog4_c::kSpread, 3000);
  rig.Play(60);
  rig.Run(1000);
  const double phase0 = rig.osc.GetSavedState(0).phase;
  rig.osc.NoteOn(0, Note_c(64, 100), true, true);
  for (int32_t c = 1; c < 5; ++c) EXPECT_EQ(rig.osc.GetSavedState(c).phase, phase0) << "copy " << c;
  // Still running: no restart at level 1 (a restart would sum to 5).
  const std::vector<float> out = rig.Run(8);
  EXPECT_GT(std::fabs(out[0] - 5.0f), 0.1f);
}

TEST(OscLegato, WithFreeRunLeavesEveryPhase) {
  OscRig rig;
  rig.Set(OscAnalog4_c::kSpread, 3000);
  rig.Set(OscAnalog4_c::kFreeRun, 1);
  rig.Play(60);
  rig.Run(1000);
  double before[5];
  for (int32_t c = 0; c < 5; ++c) before[c] = rig.osc.GetSavedState(c).phase;
  rig.osc.NoteOn(0, Note_c(64, 100), true, true);
  for (int32_t c = 0; c < 5; ++c) EXPECT_EQ(rig.osc.GetSavedState(c).phase, before[c]) << "copy " << c;
}

// ---- FM and AM from the previous layer -------------------------------------

class OscModulationTest : public ::testing::Test {
 protected:
  OscModulationTest() {
    rig.Bind(carrier);
    carrier.BuildEdgeTable();
    carrier.NoteOn(0, Note_c(69, 100), false, false);
  }
  Rig rig;
  OscAnalog4_c carrier;
};

TEST_F(OscModulationTest, AmWithASilentPreviousLayerLeavesTheSoundAsItIs) {
  std::vector<float> plain = rig.Render(carrier, 2048);
  carrier.NoteOn(0, Note_c(69, 100), false, false);
  carrier.SetInputMode(Generator_c::kAmpMod);
  rig.fillInput = [](float*, int32_t) {};  // the unity-cleared bus: factor 1
  std::vector<float> am = rig.Render(carrier, 2048);
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_NEAR(am[i], plain[i], 1e-5f) << i;
}

TEST_F(OscModulationTest, AmScalesEveryFrameByThePreviousLayer) {
  carrier.SetInputMode(Generator_c::kAmpMod);
  // Previous layer: 0 for the first half of each piece, +1 for the second,
  // so the input factor is 1 then 2.
  rig.fillInput = [](float* in, int32_t n) {
    for (int32_t i = n / 2; i < n; ++i) in[i] += 1.0f;
  };
  const std::vector<float> am = rig.Render(carrier, 4096);
  rig.fillInput = nullptr;
  carrier.SetInputMode(Generator_c::kNoInput);
  carrier.NoteOn(0, Note_c(69, 100), false, false);
  const std::vector<float> plain = rig.Render(carrier, 4096);
  for (size_t i = 0; i < am.size(); ++i) {
    const float factor = (i % 256) < 128 ? 1.0f : 2.0f;
    ASSERT_NEAR(am[i], plain[i] * factor, 1e-4f) << i;
  }
}

TEST_F(OscModulationTest, FmFreezesPhaseAndLevelWhileTheInputIsAtOrBelowZero) {
  carrier.SetInputMode(Generator_c::kRateMod);
  rig.fillInput = [](float* in, int32_t n) {
    for (int32_t i = 0; i < n; ++i) in[i] -= (i < n / 2) ? 1.0f : 3.0f;  // factors 0 and -2
  };
  rig.Render(carrier, 300);
  const std::vector<float> out = rig.Render(carrier, 256);
  for (size_t i = 1; i < out.size(); ++i) ASSERT_NEAR(out[i], out[0], 1e-6f) << i;
}

TEST_F(OscModulationTest, FmFromAPreviousLayerScalesThePlaybackRate) {
  carrier.SetInputMode(Generator_c::kRateMod);
  // A previous layer adding a steady 0.5 plays the carrier 1.5 times as
  // fast; each segment start re-times its phase in unscaled frames, which
  // leaves it a few cents flat.
  rig.fillInput = [](float* in, int32_t n) {
    for (int32_t i = 0; i < n; ++i) in[i] += 0.5f;
  };
  const std::vector<float> out = rig.Render(carrier, 44100);
  EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(out, 44100.0) / 660.0), 0.0, 15.0);
}

// An FM segment start places its edge by how far the last step, scaled by
// the rate, went past the segment's end: at half rate that excess spans the
// whole scaled step, so the edges start at sub-frame points across the
// whole frame, not only in the half an unscaled step would leave them. The
// edge position an edge still playing at a piece's end shows, over pieces
// of 1, 7, 16 and 64 frames.
TEST_F(OscModulationTest, FmEdgesStartAcrossTheWholeFrame) {
  carrier.SetInputMode(Generator_c::kRateMod);
  rig.fillInput = [](float* in, int32_t n) {
    for (int32_t i = 0; i < n; ++i) in[i] -= 0.5f;  // factor 0.5
  };
  constexpr int32_t kStep = OscAnalog4_c::kEdgeStep;
  for (const int32_t piece : {1, 7, 16, 64}) {
    SCOPED_TRACE(piece);
    int32_t lowest = kStep;
    int32_t highest = -1;
    int32_t seen = 0;
    for (int32_t done = 0; done < 88200; done += piece) {
      rig.Render(carrier, piece, piece);
      const int32_t position = carrier.GetRunningState().edgePosition;
      if (position < kStep) continue;
      lowest = std::min(lowest, position % kStep);
      highest = std::max(highest, position % kStep);
      ++seen;
    }
    EXPECT_GT(seen, 10);
    EXPECT_LT(lowest, kStep / 3);
    EXPECT_GT(highest, 2 * kStep / 3);
  }
}

// At a pitch whose segments are shorter than their edges, a piece can end
// in an edge past its segment's end, owing the next piece the segment
// change; with FM that change divides by the rate, and after a piece
// without FM by 1, not by the FM rate of a piece before that. Modes moved
// between pieces of 1, 7, 16 and 64 frames (FM at half rate frozen on its
// last frame, so that it never ends owing one; none; AM at unity), against
// a twin playing FM at rate 1 where the other has none or AM: the same
// wave, but for the rounding of the plain kernels' 8-frame runs.
TEST(OscModulation, APieceWithoutFmOwingASegmentChangeHandsOnARateOf1) {
  for (const int32_t piece : {1, 7, 16, 64}) {
    SCOPED_TRACE(piece);
    Rig rig;
    Rig twinRig;
    OscAnalog4_c osc;
    OscAnalog4_c twin;
    rig.Bind(osc);
    twinRig.Bind(twin);
    for (OscAnalog4_c* o : {&osc, &twin}) {
      o->BuildEdgeTable();
      o->NoteOn(0, Note_c(120, 100), false, false);
    }
    bool fm = false;
    for (Rig* r : {&rig, &twinRig})
      r->fillInput = [&fm](float* in, int32_t n) {
        if (!fm) return;  // unity
        for (int32_t i = 0; i < n; ++i) in[i] -= i + 1 < n ? 0.5f : 1.0f;
      };
    int32_t owed = 0;
    for (int32_t n = 0; n < 600; ++n) {
      SCOPED_TRACE(n);
      const int32_t kind = n % 3;
      osc.SetInputMode(kind == 0 ? Generator_c::kRateMod : kind == 1 ? Generator_c::kNoInput : Generator_c::kAmpMod);
      twin.SetInputMode(Generator_c::kRateMod);
      fm = kind == 0;
      const std::vector<float> a = rig.Render(osc, piece, piece);
      const std::vector<float> b = twinRig.Render(twin, piece, piece);
      for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-4f) << "frame " << i;
      if (kind == 2 && osc.GetRunningState().phase >= 1.0) ++owed;
    }
    EXPECT_GT(owed, 5) << "pieces without FM before one with it, owing it a segment change";
  }
}

TEST_F(OscModulationTest, AnOscillatorModulatesTheNextLayer) {
  // Layer 1: a square at 110 Hz with amplitude 1 into the cross-modulation
  // bus, so the carrier runs at double rate half the time and stands still
  // the other half: on average at its own pitch.
  OscAnalog4_c modulator;
  Rig& r = rig;
  r.Bind(modulator);
  r.ToCrossModulation(modulator);
  modulator.BuildEdgeTable();
  modulator.SetInt(0, OscAnalog4_c::kWaveform, 100);
  modulator.NoteOn(0, Note_c(45, 100), false, false);
  carrier.SetInputMode(Generator_c::kRateMod);
  const std::vector<float> out = r.Render(carrier, 44100, 256, &modulator);
  ASSERT_TRUE(gen_test::AllFinite(out));
  // Frozen stretches: runs of nearly equal frames, about a half cycle of the
  // modulator (200 frames) long.
  int32_t longestFlat = 0;
  int32_t run = 0;
  for (size_t i = 1; i < out.size(); ++i) {
    run = std::fabs(out[i] - out[i - 1]) < 1e-6f ? run + 1 : 0;
    longestFlat = std::max(longestFlat, run);
  }
  EXPECT_GT(longestFlat, 150);
  EXPECT_LT(longestFlat, 220);
  EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(out, 44100.0) / 440.0), 0.0, 25.0);
}

TEST_F(OscModulationTest, FmFarBeyondAudioLevelsStaysWithinTheWavesRange) {
  // A previous layer at +99 runs the carrier 100 times as fast: every
  // segment ends inside its edge and each edge starts from the last one.
  carrier.SetInputMode(Generator_c::kRateMod);
  carrier.SetInt(0, OscAnalog4_c::kWaveform, 0);
  rig.fillInput = [](float* in, int32_t n) {
    for (int32_t i = 0; i < n; ++i) in[i] += 99.0f;
  };
  for (const int32_t key : {60, 100, 127}) {
    carrier.NoteOn(0, Note_c(key, 100), false, false);
    const std::vector<float> out = rig.Render(carrier, 8192);
    ASSERT_TRUE(gen_test::AllFinite(out)) << key;
    EXPECT_LE(gen_test::Peak(out), 1.0f + 1e-5f) << key;
  }
}

TEST_F(OscModulationTest, AnInputBusThatIsNotMonoCountsAsNoInput) {
  const std::vector<float> plain = rig.Render(carrier, 512);
  // Bus A now holds stereo content, which a mono read without down-mix refuses.
  InBuffer2_c stereo;
  stereo.Create("EffBuf0", 256, 2, rig.out.GetTemplate(), false, true);
  carrier.SetBusA(&stereo);
  carrier.SetInputMode(Generator_c::kAmpMod);
  carrier.NoteOn(0, Note_c(69, 100), false, false);
  std::vector<float> am;
  for (int32_t piece = 0; piece < 2; ++piece) {
    stereo.BeginBlock(256);
    float* l = nullptr;
    float* r = nullptr;
    ASSERT_TRUE(stereo.BeginStereoWrite(&l, &r));
    for (int32_t i = 0; i < 256; ++i) l[i] = r[i] = 0.0f;
    stereo.EndStereoWrite();
    rig.out.BeginBlock(256);
    carrier.Render(256);
    float* mono = nullptr;
    ASSERT_TRUE(rig.out.GetMonoRead(&mono, true));
    am.insert(am.end(), mono, mono + 256);
  }
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_NEAR(am[i], plain[i], 1e-5f) << i;
}

// A held note whose layer is switched between no input, AM and FM from
// piece to piece (the voice sets the mode before each piece): a piece with
// a modulating input never takes the held piece's kernel, one without it
// does again. Against a twin reading its own arrays, both fed the same
// input, pieces of 1, 7, 16 and 64 frames with the held values moved
// between them: the same output to the bit and nothing past the piece.
TEST(OscModulation, AHeldNoteFollowsItsInputModeFromPieceToPiece) {
  constexpr float kMark = 12345.0f;
  constexpr int32_t kModes[] = {Generator_c::kNoInput, Generator_c::kAmpMod,  Generator_c::kNoInput,
                                Generator_c::kRateMod, Generator_c::kRateMod, Generator_c::kNoInput};
  for (const int32_t piece : {1, 7, 16, 64}) {
    SCOPED_TRACE(piece);
    HeldTwins t(69, 5);
    float moved = 0.0f;
    for (int32_t n = 0; n < 36; ++n) {
      SCOPED_TRACE("piece " + std::to_string(n));
      const float values[3] = {0.5f + 0.1f * static_cast<float>(n / 6 % 2), 0.01f * static_cast<float>(n / 12), 0.2f};
      t.Put(values);
      const int32_t mode = kModes[n % std::size(kModes)];
      for (OscRig* rig : {&t.held, &t.twin}) {
        rig->osc.SetInputMode(mode);
        rig->xmod.BeginBlock(piece);
        float* in = nullptr;
        ASSERT_TRUE(rig->xmod.BeginMonoWrite(&in, false));
        for (int32_t i = 0; i < piece; ++i) in[i] += 0.6f * std::sin(0.3f * static_cast<float>(n * piece + i)) - 0.5f;
        rig->xmod.EndMonoWrite();
        rig->out.BeginBlock(piece);
        for (int32_t i = piece; i < rig->out.GetCapacity(); ++i) rig->out.GetSlot(0)[i] = kMark;
        rig->osc.Render(piece);
      }
      float* a = nullptr;
      float* b = nullptr;
      ASSERT_TRUE(t.held.out.GetMonoRead(&a, false));
      ASSERT_TRUE(t.twin.out.GetMonoRead(&b, false));
      for (int32_t i = 0; i < piece; ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i;
      for (const OscRig* rig : {&t.held, &t.twin})
        for (int32_t i = piece; i < rig->out.GetCapacity(); ++i) ASSERT_EQ(rig->out.GetSlot(0)[i], kMark) << i;
      if (mode == Generator_c::kAmpMod) moved = std::max(moved, std::fabs(a[0] - t.held.osc.GetRunningState().level));
    }
    EXPECT_GT(moved, 0.01f) << "the input was heard";
  }
}

// The voice's routes can move a generator's output to another bus between
// two pieces (a layer switched from Mix to AM): the very next piece, even a
// single frame, goes to the new bus and nothing more to the old one, and
// the oscillator runs on as if it had never been moved.
TEST(OscRouting, AnOutputMovedBetweenPiecesIsHeardOnTheNewBusAtOnce) {
  OscRig moved;
  OscRig still;
  for (OscRig* r : {&moved, &still}) r->Play(57);
  InBuffer2_c other;
  other.Create("FilBuf0", 256, 2, moved.out.GetTemplate(), true, false);
  const int32_t pieces[] = {16, 1, 7, 64};
  for (size_t p = 0; p < std::size(pieces); ++p) {
    const int32_t n = pieces[p];
    const std::vector<float> expected = still.Run(n, n);
    // From the second piece on the output goes to the other bus.
    if (p == 1) moved.osc.SetPatchLinks(&other, nullptr);
    moved.out.BeginBlock(n);
    other.BeginBlock(n);
    moved.osc.Render(n);
    InBuffer2_c& heard = p == 0 ? moved.out : other;
    InBuffer2_c& unused = p == 0 ? other : moved.out;
    float* mono = nullptr;
    ASSERT_TRUE(heard.GetMonoRead(&mono, true)) << "piece " << p;
    for (int32_t i = 0; i < n; ++i)
      ASSERT_NEAR(mono[i], expected[static_cast<size_t>(i)], 1e-6f) << "piece " << p << " frame " << i;
    EXPECT_EQ(unused.GetWriteState(), InBuffer2_c::kNotWritten) << "piece " << p;
    EXPECT_TRUE(unused.IsSilent()) << "piece " << p;
  }
}

// Two rigs played at key, pieces of 1, 7, 16 and 64 frames three times
// over, the pulse width moved to pulseWidth before the sixth: each piece
// begins both outputs and marks the given slots past the piece, then
// piece(n) renders and compares, then the marks must stand.
template <class Piece>
void MarkedPieces(OscRig& a, OscRig& b, int32_t waveform, int32_t key, int32_t pulseWidth,
                  std::initializer_list<int32_t> slots, Piece piece) {
  constexpr float kMark = 12345.0f;
  for (OscRig* r : {&a, &b}) {
    r->Set(OscAnalog4_c::kWaveform, waveform);
    r->Play(key);
  }
  int32_t step = 0;
  for (int32_t round = 0; round < 3; ++round) {
    for (const int32_t n : {1, 7, 16, 64}) {
      SCOPED_TRACE(testing::Message() << "piece " << step << " of " << n << " frames");
      if (step == 5) {
        for (OscRig* r : {&a, &b}) {
          r->Set(OscAnalog4_c::kPulseWidth, pulseWidth);
          r->osc.Recalculate(2, 0, OscAnalog4_c::kPulseWidth);
        }
      }
      for (OscRig* r : {&a, &b}) {
        r->out.BeginBlock(n);
        for (const int32_t slot : slots)
          for (int32_t i = n; i < r->out.GetCapacity(); ++i) r->out.GetSlot(slot)[i] = kMark;
      }
      piece(n);
      if (testing::Test::HasFatalFailure()) return;
      for (OscRig* r : {&a, &b})
        for (const int32_t slot : slots)
          for (int32_t i = n; i < r->out.GetCapacity(); ++i) ASSERT_EQ(r->out.GetSlot(slot)[i], kMark) << i;
      ++step;
    }
  }
}

// The voice's mono bus hands the oscillator its write ended at once; a bus
// that already holds stereo content takes the wave through its own mono
// write instead, which adds it to both channels. Piece by piece at 1, 7, 16
// and 64 frames, the pulse width moved between pieces, both must carry the
// same wave, each with its write ended, and nothing past the piece.
TEST(OscRouting, ABusHoldingStereoContentHearsTheWaveOfAMonoBusOnBothChannels) {
  constexpr float kLeft = 0.25f;
  constexpr float kRight = -0.5f;
  OscRig mono;
  OscRig stereo;
  float peak = 0.0f;
  MarkedPieces(mono, stereo, 70, 81, 40, {0, 2}, [&](int32_t n) {
    float* left = nullptr;
    float* right = nullptr;
    ASSERT_TRUE(stereo.out.BeginStereoWrite(&left, &right));
    for (int32_t i = 0; i < n; ++i) {
      left[i] += kLeft;
      right[i] += kRight;
    }
    stereo.out.EndStereoWrite();
    mono.osc.Render(n);
    stereo.osc.Render(n);
    EXPECT_EQ(mono.out.GetWriteState(), InBuffer2_c::kWritten);
    EXPECT_EQ(stereo.out.GetWriteState(), InBuffer2_c::kWritten);
    ASSERT_TRUE(mono.out.HasMonoContent());
    ASSERT_TRUE(stereo.out.HasStereoContent());
    float* wave = nullptr;
    ASSERT_TRUE(mono.out.GetMonoRead(&wave, false));
    ASSERT_TRUE(stereo.out.GetStereoRead(&left, &right));
    for (int32_t i = 0; i < n; ++i) {
      ASSERT_NEAR(left[i], kLeft + wave[i], 1e-6f) << "frame " << i;
      ASSERT_NEAR(right[i], kRight + wave[i], 1e-6f) << "frame " << i;
      peak = std::max(peak, std::fabs(wave[i]));
    }
  });
  EXPECT_GT(peak, 0.5f) << "the wave was heard";
}

// The voice's bus nearly always reaches the oscillator empty; one a
// previous writer left holding mono content takes the wave added to that
// content instead. Piece by piece at 1, 7, 16 and 64 frames, the pulse
// width moved between pieces, against a twin on an empty bus: the content
// plus the same wave, the write ended, and nothing past the piece.
TEST(OscRouting, ABusHoldingMonoContentAddsTheWaveToIt) {
  OscRig empty;
  OscRig written;
  float peak = 0.0f;
  MarkedPieces(empty, written, 30, 76, 30, {0}, [&](int32_t n) {
    float* content = nullptr;
    ASSERT_TRUE(written.out.BeginMonoWrite(&content, false));
    for (int32_t i = 0; i < n; ++i) content[i] += 0.125f * static_cast<float>(i % 5) - 0.25f;
    written.out.EndMonoWrite();
    ASSERT_TRUE(written.out.HasMonoContent());
    const std::vector<float> before(content, content + n);
    const std::vector<float> silence(empty.out.GetSlot(0), empty.out.GetSlot(0) + n);
    empty.osc.Render(n);
    written.osc.Render(n);
    for (OscRig* r : {&empty, &written}) {
      EXPECT_EQ(r->out.GetWriteState(), InBuffer2_c::kWritten);
      ASSERT_TRUE(r->out.HasMonoContent());
    }
    float* wave = nullptr;
    float* sum = nullptr;
    ASSERT_TRUE(empty.out.GetMonoRead(&wave, false));
    ASSERT_TRUE(written.out.GetMonoRead(&sum, false));
    for (int32_t i = 0; i < n; ++i) {
      const float heard = wave[i] - silence[static_cast<size_t>(i)];
      ASSERT_NEAR(sum[i], before[static_cast<size_t>(i)] + heard, 1e-6f) << "frame " << i;
      peak = std::max(peak, std::fabs(heard));
    }
  });
  EXPECT_GT(peak, 0.5f) << "the wave was heard";
}

// A held note's piece finds the voice's bus owned and empty nearly always;
// one that holds content a previous writer left takes the wave through
// the general path. Against a twin reading its own arrays on an empty bus,
// held values moved and content left on every other piece, pieces of 1,
// 7, 16 and 64 frames with the pulse width moved between them: the content
// plus the twin's wave, the write ended, nothing past the piece.
TEST(OscRouting, AHeldNoteOnABusHoldingContentAddsTheWaveToIt) {
  HeldTwins t(71, 0);
  int32_t step = 0;
  float peak = 0.0f;
  MarkedPieces(t.held, t.twin, 60, 71, 35, {0}, [&](int32_t n) {
    const float values[3] = {0.8f - 0.1f * static_cast<float>(step / 3 % 2), 0.02f * static_cast<float>(step / 4),
                             0.3f};
    t.Put(values);
    if (step++ % 2 == 1) {
      float* content = nullptr;
      ASSERT_TRUE(t.held.out.BeginMonoWrite(&content, false));
      for (int32_t i = 0; i < n; ++i) content[i] += 0.25f - 0.125f * static_cast<float>(i % 3);
      t.held.out.EndMonoWrite();
    }
    const std::vector<float> before(t.held.out.GetSlot(0), t.held.out.GetSlot(0) + n);
    const std::vector<float> silence(t.twin.out.GetSlot(0), t.twin.out.GetSlot(0) + n);
    t.held.osc.Render(n);
    t.twin.osc.Render(n);
    for (OscRig* r : {&t.held, &t.twin}) {
      EXPECT_EQ(r->out.GetWriteState(), InBuffer2_c::kWritten);
      ASSERT_TRUE(r->out.HasMonoContent());
    }
    float* sum = nullptr;
    float* wave = nullptr;
    ASSERT_TRUE(t.held.out.GetMonoRead(&sum, false));
    ASSERT_TRUE(t.twin.out.GetMonoRead(&wave, false));
    for (int32_t i = 0; i < n; ++i) {
      const size_t k = static_cast<size_t>(i);
      const float heard = wave[i] - silence[k];
      ASSERT_NEAR(sum[i], before[k] + heard, 1e-6f) << "frame " << i;
      peak = std::max(peak, std::fabs(heard));
    }
  });
  EXPECT_GT(peak, 0.5f) << "the wave was heard";
}

}  // namespace
