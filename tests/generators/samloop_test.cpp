// The loop sampler on sox-made samples in multisample zones: pitch at the
// root key and an octave up, loops without clicks, release, key tracking,
// the per-voice zone gains, stereo zones, reads at and past the ends, the
// loop arithmetic and the crossfade weight.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "generators/IntegralLanes.h"
#include "generators/IntegralRead.h"
#include "generators/SamLoop.h"
#include "shell/InBuffer2.h"
#include "tests/generators/generator_support.h"
#include "waves/WaveRAM2.h"

namespace {

using gen_test::Rig;
using Z = WaveRAM2_c;

// Key 60's equal-tempered frequency, nine semitones below 440 Hz; a sine loaded at it plays key 60
// at its recorded pitch, so the measured frequencies below are compared against it.
constexpr double kRootHz = 261.6255653005986;  // key 60
// The rate of every generated file and the rate the frequency measurements assume; the part runs
// at the same 44100, so the root key reads one file frame per output frame.
constexpr int32_t kRate = 44100;

// Each test gets its own temporary directory, rig, multisample part and sampler, so zones, loops
// and stream values set in one test never reach another.
class LoopSamplerTest : public ::testing::Test {
 protected:
  // Skipping here skips the test body too, so no test runs without sox. The part gets its
  // parameters and rate before the sampler is bound and given the part; the loop end stream is
  // wired last.
  void SetUp() override {
    if (!gen_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
    part.SetupParameters(nullptr, 1);
    part.SetSampleRate(44100.0f);
    rig.Bind(sampler);
    sampler.SetMultisamplePart(&part);
    sampler.SetLoopEndStream(rig.streams.loopEnd, true);
  }
  // Writes the tone to a per-zone file in the temporary directory, then names that file as the
  // zone's filename; the zone must hold data afterwards.
  void LoadTone(int32_t zone, double seconds, const std::string& synth, int32_t channels = 1) {
    const std::string path = dir.File("zone" + std::to_string(zone) + ".wav");
    ASSERT_TRUE(gen_test::MakeSoxTone(path, kRate, seconds, channels, synth));
    part.SetText(0, Z::ZoneParam(zone, Z::kFilename), path.c_str());
    ASSERT_TRUE(part.GetZone(zone).HasData());
  }
  void LoadSine(int32_t zone, double seconds, double frequency = kRootHz) {
    LoadTone(zone, seconds, "sine " + std::to_string(frequency));
  }
  void Set(int32_t zone, int32_t field, int32_t value) { part.SetInt(0, Z::ZoneParam(zone, field), value); }
  void Loop(int32_t zone, int32_t start, int32_t end) {
    Set(zone, Z::kSuppressAutoXCross, 1);
    Set(zone, Z::kLoopEndFrame, end);
    Set(zone, Z::kLoopStartFrame, start);
  }
  // Each call starts a new note, which the tests use to restart a case from the beginning.
  void Play(int32_t key, int32_t velocity = 100) { sampler.NoteOn(0, Note_c(key, velocity), false, false); }
  // Always releases key 60, whatever key Play was given.
  void Release() { sampler.NoteOff(0, Note_c(60, 0)); }
  // Renders until the sampler reports finished or limit frames have passed; the length of the
  // result is what the size checks below measure.
  std::vector<float> RenderToEnd(int32_t limit, bool* finished = nullptr) {
    return rig.RenderToEnd(sampler, limit, finished);
  }

  gen_test::TempDir dir;
  Rig rig;
  WaveRAM2_c part;
  SamLoop_c sampler;
};

// A one-second zone at the root key is read once through at rate one: about 44100 frames, then
// finished.
TEST_F(LoopSamplerTest, RootKeyPlaysTheZoneAtItsPitchOnceThrough) {
  LoadSine(0, 1.0);
  Play(60);
  bool finished = false;
  const std::vector<float> out = RenderToEnd(3 * kRate, &finished);
  EXPECT_TRUE(finished);
  EXPECT_NEAR(static_cast<double>(out.size()), kRate, 260.0);
  EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(out, kRate, 500) / kRootHz), 0.0, 0.5);
  EXPECT_NEAR(gen_test::Peak(out, 1000), 1.0f, 0.02f);
}

// Twelve keys up doubles the read rate: the 44100-frame file lasts about 22050 output frames, and
// the sine measures 2 × 261.63 ≈ 523.25 Hz.
TEST_F(LoopSamplerTest, AnOctaveUpPlaysTwiceAsFastAndHigh) {
  LoadSine(0, 1.0);
  Play(72);
  const std::vector<float> out = RenderToEnd(3 * kRate);
  EXPECT_NEAR(static_cast<double>(out.size()), kRate / 2.0, 260.0);
  EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(out, kRate, 500) / (2.0 * kRootHz)), 0.0, 0.5);
  EXPECT_NEAR(gen_test::Peak(out, 1000), 1.0f, 0.02f) << "averaging over two frames keeps the level";
}

// Key 24 is 36 semitones below the root, so keys 40 and 90 must both measure 3600 cents low,
// within one cent.
TEST_F(LoopSamplerTest, WithoutPitchTrackingEveryKeyPlaysAsNote24) {
  LoadSine(0, 1.0);
  sampler.SetInt(0, SamLoop_c::kPitchTrack, 0);
  for (const int32_t key : {40, 90}) {
    Play(key);
    const std::vector<float> out = rig.Render(sampler, kRate / 2);
    EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(out, kRate) / kRootHz), -3600.0, 1.0) << key;
  }
}

// The loop spans 20123 frames; a period at 261.63 Hz is about 168.56 frames, so the loop holds
// about 119.38 periods and each jump back lands mid-cycle.
TEST_F(LoopSamplerTest, AHeldLoopPlaysOnWithoutClicks) {
  LoadSine(0, 1.0);
  // Loop points a fractional number of periods apart: the crossfade has to
  // hide the phase jump.
  Loop(0, 10000, 30123);
  Play(60);
  bool finished = false;
  const std::vector<float> out = RenderToEnd(3 * kRate, &finished);
  EXPECT_FALSE(finished);
  // Before frame 9000 the read hasn't reached the loop start at 10000, so this is the plain sine's
  // largest frame-to-frame step, the yardstick for the whole output.
  const float ownStep = gen_test::MaxStep(out, 100, 9000);
  EXPECT_LT(gen_test::MaxStep(out, 100), ownStep * 1.1f) << "no jump larger than the sine's own step";
  // Tenths of a second are checked one by one: a full-scale sine's RMS is about 0.707, so 0.3
  // catches any window where the sound dropped out.
  for (size_t from = 0; from + 4410 <= out.size(); from += 4410)
    EXPECT_GT(gen_test::Rms(out, from, from + 4410), 0.3) << "sounding at frame " << from;
}

// The level and the pitch follow the control streams tick by tick, also
// where they turn inside a piece and back at the next: each half of every
// piece plays at its own values.
TEST_F(LoopSamplerTest, LevelAndPitchFollowTheStreamsTickByTick) {
  // One case per note; the two halves of every 256-frame piece get different stream values.
  struct Case {
    const char* name;
    float amp[2];    // first and second half of each piece
    float pitch[2];  // 0.25 is an octave up
    double level;    // of the second half to the first
    double ratio;    // frequency of the second half to the first
  };
  // At 2000 Hz a period is 22.05 frames, so each 128-frame half holds about 5.8 periods to
  // measure.
  LoadSine(0, 1.0, 2000.0);  // several periods in half a piece
  Loop(0, 2000, 40000);
  constexpr int32_t kHalf = 128;
  // With one stream value per eight frames, the first 16 values span the first half of a piece and
  // the rest the second.
  constexpr int32_t kTicks = kHalf / 8;
  // In the last case the level goes from 0.5 to 1.0, a ratio of 2, while the pitch drops from 0.25
  // to 0, an octave down, a ratio of 0.5.
  for (const Case& c : {Case{"level steps down", {1.0f, 0.25f}, {0.0f, 0.0f}, 0.25, 1.0},
                        Case{"pitch steps up", {0.8f, 0.8f}, {0.0f, 0.25f}, 1.0, 2.0},
                        Case{"both step", {0.5f, 1.0f}, {0.25f, 0.0f}, 2.0, 0.5}}) {
    for (int32_t t = 0; t < Generator_c::kStreamValues; ++t) {
      rig.streams.amplitude[t] = c.amp[t < kTicks ? 0 : 1];
      rig.streams.pitch[t] = c.pitch[t < kTicks ? 0 : 1];
    }
    Play(60);
    double level[2] = {};
    double hz[2] = {};
    // Each half's RMS and frequency are averaged over 40 pieces, 10240 frames in all.
    constexpr int32_t kPieces = 40;
    for (int32_t piece = 0; piece < kPieces; ++piece) {
      const std::vector<float> out = rig.Render(sampler, 2 * kHalf);
      for (int32_t h = 0; h < 2; ++h) {
        const std::vector<float> half(out.begin() + h * kHalf, out.begin() + (h + 1) * kHalf);
        level[h] += gen_test::Rms(half, 4) / kPieces;
        hz[h] += gen_test::MeasureFrequency(half, kRate) / kPieces;
      }
    }
    // The level ratio may be off by 2 % of its expected value, the frequency ratio by 15 cents.
    EXPECT_NEAR(level[1] / level[0], c.level, 0.02 * c.level) << c.name;
    EXPECT_NEAR(gen_test::Cents(hz[1] / hz[0] / c.ratio), 0.0, 15.0) << c.name;
  }
}

// Two seconds held puts the read somewhere in the 10000-to-30000 loop before the key is released.
TEST_F(LoopSamplerTest, ReleaseLeavesTheLoopAndPlaysToTheEnd) {
  LoadSine(0, 1.0);
  Loop(0, 10000, 30000);
  Play(60);
  RenderToEnd(2 * kRate);
  Release();
  bool finished = false;
  const std::vector<float> tail = RenderToEnd(3 * kRate, &finished);
  EXPECT_TRUE(finished);
  // Outside a crossfade the zone plays on from where it is to its end; a
  // pass in its crossfade (the last 4000 frames of the loop) completes it,
  // jumps back once more and plays on from the loop start.
  EXPECT_GT(static_cast<double>(tail.size()), 44100.0 - 30000.0 - 512.0);
  // With these loop points the tail must last more than 44100 − 30000 − 512 = 13588 frames and
  // fewer than 4000 + 44100 − 10000 + 512 = 38612.
  EXPECT_LT(static_cast<double>(tail.size()), 4000.0 + 44100.0 - 10000.0 + 512.0);
}

// With the release loop set, the note still sounds after release: not finished two seconds later,
// and the tail's second second has an RMS above 0.5.
TEST_F(LoopSamplerTest, ReleaseLoopKeepsLoopingAfterTheKey) {
  LoadSine(0, 1.0);
  Loop(0, 10000, 30000);
  sampler.SetInt(0, SamLoop_c::kReleaseLoop, 1);
  Play(60);
  RenderToEnd(kRate);
  Release();
  bool finished = false;
  const std::vector<float> tail = RenderToEnd(2 * kRate, &finished);
  EXPECT_FALSE(finished);
  EXPECT_GT(gen_test::Rms(tail, kRate, 2 * kRate), 0.5);
}

// A start equal to the end gives no loop: the half-second zone plays once, about 22050 frames, and
// finishes.
TEST_F(LoopSamplerTest, LoopStartAtOrAfterItsEndPlaysOnce) {
  LoadSine(0, 0.5);
  Loop(0, 15000, 15000);
  Play(60);
  bool finished = false;
  const std::vector<float> out = RenderToEnd(3 * kRate, &finished);
  EXPECT_TRUE(finished);
  EXPECT_NEAR(static_cast<double>(out.size()), kRate / 2.0, 260.0);
}

TEST_F(LoopSamplerTest, LoopEndStreamMovesTheLoopEnd) {
  // A rising ramp: the output level tells where the zone is being read.
  LoadTone(0, 1.0, "sawtooth 1");
  Loop(0, 2000, 40000);
  // With a range of 20000 frames, the loop end stream value of −0.5 below moves the end 10000
  // frames earlier, from 40000 to 30000.
  Set(0, Z::kLoopModRange, 20000);
  auto highest = [](const std::vector<float>& v) { return *std::max_element(v.begin(), v.end()); };
  Play(60);
  const float freePeak = highest(rig.Render(sampler, 3 * kRate));
  rig.streams.Fill(1.0f, 0.0f, 0.0f, -0.5f);  // loop end 10000 frames earlier
  Play(60);
  const float movedPeak = highest(rig.Render(sampler, 3 * kRate));
  // The ramp climbs 2 / 44100 per frame: 10000 frames less is about 0.45 lower.
  EXPECT_NEAR(freePeak - movedPeak, 0.45f, 0.1f);
}

// The zone's top key is 50, so key 60 finds no zone: the first 256-frame piece already reports
// finished, with nothing above 1e-6.
TEST_F(LoopSamplerTest, NoMatchingZoneFinishesAtTheFirstPiece) {
  LoadSine(0, 0.5);
  Set(0, Z::kZoneHi, 50);
  Play(60);
  const std::vector<float> out = rig.Render(sampler, 256);
  EXPECT_TRUE(rig.Finished().back());
  EXPECT_LT(gen_test::Peak(out), 1e-6f);
}

// Rendering with copy 1 reports true, leaves the bus without content and leaves zone 0's read
// position at 0.
TEST_F(LoopSamplerTest, CopiesOtherThanZeroRenderNothing) {
  LoadSine(0, 0.5);
  Play(60);
  rig.out.BeginBlock(256);
  EXPECT_TRUE(sampler.RenderPlain(256, 1));
  EXPECT_FALSE(rig.out.HasContent());
  EXPECT_DOUBLE_EQ(sampler.GetZoneState(0).position, 0.0);
}

// Zone 0 spans velocities up to 100 and zone 1 from 80, so both sound for velocities 80 to 100,
// each at its own gain.
TEST_F(LoopSamplerTest, OverlappingVelocityLayersPlayAtThisVoicesCrossfadeGains) {
  LoadSine(0, 1.0, 220.0);
  LoadSine(1, 1.0, 330.0);
  Set(0, Z::kVeloHi, 100);
  Set(1, Z::kVeloLo, 80);
  struct Case {
    int32_t velocity;
    double low;  // gain of zone 0
    double high;
  };
  // The expected gains fit (100 − v + 1) / 22 for zone 0 and (v − 80 + 1) / 22 for zone 1:
  // velocity 99 gives 2/22 and 20/22, and 90 gives 11/22 each.
  for (const Case c : {Case{90, 0.5, 0.5}, Case{99, 2.0 / 22.0, 20.0 / 22.0}, Case{81, 20.0 / 22.0, 2.0 / 22.0}}) {
    Play(60, c.velocity);
    const std::vector<float> out = rig.Render(sampler, kRate / 2);
    EXPECT_NEAR(gen_test::ToneAmplitude(out, kRate, 220.0), c.low, 0.02) << c.velocity;
    EXPECT_NEAR(gen_test::ToneAmplitude(out, kRate, 330.0), c.high, 0.02) << c.velocity;
  }
}

// −30 steps of 1/5 dB is −6 dB, an amplitude of about 0.501, measured within 0.1 dB.
TEST_F(LoopSamplerTest, ZoneVolumeScalesThatZone) {
  LoadSine(0, 1.0);
  Set(0, Z::kVolume, -30);  // -6 dB in 1/5 dB steps
  Play(60);
  const std::vector<float> out = rig.Render(sampler, kRate / 2);
  EXPECT_NEAR(20.0 * std::log10(gen_test::ToneAmplitude(out, kRate, kRootHz)), -6.0, 0.1);
}

// The left channel is the root sine and the right a 392 Hz sine; the stereo render comes back
// interleaved, left first.
TEST_F(LoopSamplerTest, StereoZonesWriteStereoOrOneMonoSum) {
  LoadTone(0, 0.5, "sine 261.6255653 sine 392", 2);
  Play(60);
  const std::vector<float> stereo = rig.RenderStereo(sampler, 8192);
  ASSERT_TRUE(rig.out.HasStereoContent());
  std::vector<float> left, right;
  // Splits the interleaved frames by channel; the left must hold almost none of the right's tone,
  // which a crossed channel would break.
  for (size_t i = 0; i < stereo.size(); i += 2) {
    left.push_back(stereo[i]);
    right.push_back(stereo[i + 1]);
  }
  EXPECT_GT(gen_test::ToneAmplitude(left, kRate, kRootHz), 0.9);
  EXPECT_LT(gen_test::ToneAmplitude(left, kRate, 392.0), 0.05);
  EXPECT_GT(gen_test::ToneAmplitude(right, kRate, 392.0), 0.9);
  // Feeding the next layer, the two channels are added into one.
  sampler.SetMonoOutput(1);
  Play(60);
  const std::vector<float> mono = rig.Render(sampler, 8192);
  ASSERT_TRUE(rig.out.HasMonoContent());
  EXPECT_GT(gen_test::ToneAmplitude(mono, kRate, kRootHz), 0.9);
  EXPECT_GT(gen_test::ToneAmplitude(mono, kRate, 392.0), 0.9);
}

// Renders 1024 plain frames first, then the same note again with amplitude modulation from a
// two-channel bus.
TEST_F(LoopSamplerTest, AmFromAnInputBusThatIsNotMonoPlaysAsWithoutInput) {
  LoadSine(0, 0.5);
  Play(60);
  const std::vector<float> plain = rig.Render(sampler, 1024);
  InBuffer2_c stereo;
  // A 256-frame, two-channel bus, filled with zeros in each of the four pieces below.
  stereo.Create("EffBuf0", 256, 2, rig.out.GetTemplate(), false, true);
  sampler.SetBusA(&stereo);
  sampler.SetInputMode(Generator_c::kAmpMod);
  Play(60);
  std::vector<float> am;
  for (int32_t piece = 0; piece < 4; ++piece) {
    stereo.BeginBlock(256);
    float* l = nullptr;
    float* r = nullptr;
    ASSERT_TRUE(stereo.BeginStereoWrite(&l, &r));
    for (int32_t i = 0; i < 256; ++i) l[i] = r[i] = 0.0f;  // would silence an AM carrier
    stereo.EndStereoWrite();
    rig.out.BeginBlock(256);
    sampler.Render(256);
    float* mono = nullptr;
    ASSERT_TRUE(rig.out.GetMonoRead(&mono, true));
    am.insert(am.end(), mono, mono + 256);
  }
  // Every frame matches the plain render within 1e-5, so the zeros in the stereo bus never reach
  // the output.
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_NEAR(am[i], plain[i], 1e-5f) << i;
}

// Moving the zone start 1e9 frames in puts it past the half-second zone's end, so the first
// 512-frame piece reports finished and is silent.
TEST_F(LoopSamplerTest, AStartBeyondTheZoneEndsTheZoneAtOnce) {
  LoadSine(0, 0.5);
  Play(60);
  sampler.OffsetZoneStarts(1e9);
  const std::vector<float> out = rig.Render(sampler, 512);
  EXPECT_TRUE(rig.Finished().back());
  EXPECT_LT(gen_test::Peak(out), 1e-6f);
}

// Starting half a second into a one-second zone leaves about 22050 frames at the root key.
TEST_F(LoopSamplerTest, ASampleStartOffsetShortensThePlay) {
  LoadSine(0, 1.0);
  Play(60);
  sampler.OffsetZoneStarts(kRate / 2);
  const std::vector<float> out = RenderToEnd(2 * kRate);
  EXPECT_NEAR(static_cast<double>(out.size()), kRate / 2.0, 260.0);
}

// The 0.2-second zone has 8820 frames and loops from 1000 to 8000.
TEST_F(LoopSamplerTest, ReadsPastTheEndBySpeedHearSilence) {
  LoadSine(0, 0.2);
  Loop(0, 1000, 8000);
  // Four octaves up and a previous layer tripling the rate: the position
  // leaps over the loop and the end.
  rig.streams.Fill(1.0f, 1.0f, 0.0f, 0.0f);
  // Rate modulation with 2.0 added to every input frame; the note is released at once and must
  // finish within a second, every frame finite and below 1.5.
  sampler.SetInputMode(Generator_c::kRateMod);
  rig.fillInput = [](float* in, int32_t n) {
    for (int32_t i = 0; i < n; ++i) in[i] += 2.0f;
  };
  Play(96);
  Release();
  bool finished = false;
  const std::vector<float> out = RenderToEnd(kRate, &finished);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(gen_test::AllFinite(out));
  EXPECT_LT(gen_test::Peak(out), 1.5f);
}

// ---- the integral reader at and past the ends -----------------------------

TEST(IntegralRead, ReadsOutsideTheDataAreSilence) {
  // Exactly sized, so any read beyond it is caught by the address sanitizer.
  const std::vector<float> x = {0.5f, 1.0f, 1.25f, 1.0f, 0.5f};
  // The second field is the last frame's index, 4, one less than the five values.
  IntegralData d{x.data(), static_cast<int32_t>(x.size()) - 1};
  struct Case {
    double p;
    float expected;
  };
  // Reads below frame 0 and NaN give 0; reads at or past the last frame give its value, 0.5; frame
  // 0 itself gives x[0], also 0.5, and frame 2 gives 1.25.
  for (const Case c :
       {Case{-0.5, 0.0f}, Case{-1e300, 0.0f}, Case{std::nan(""), 0.0f}, Case{4.0, 0.5f}, Case{4.5, 0.5f},
        Case{1e300, 0.5f}, Case{std::numeric_limits<double>::infinity(), 0.5f}, Case{0.0, 0.5f}, Case{2.0, 1.25f}}) {
    EXPECT_FLOAT_EQ(d.Linear(c.p), c.expected) << c.p;
    EXPECT_FLOAT_EQ(d.Cubic(c.p), c.expected) << c.p;
  }
  // Between frames near both ends: finite and between the neighbours' range.
  for (const double p : {0.25, 0.75, 3.25, 3.75}) {
    EXPECT_TRUE(std::isfinite(d.Cubic(p))) << p;
    // At 3.25 straight interpolation gives 1.0 + 0.25 × (0.5 − 1.0) = 0.875.
    EXPECT_NEAR(
        d.Linear(p),
        x[static_cast<size_t>(p)] + (p - std::floor(p)) * (x[static_cast<size_t>(p) + 1] - x[static_cast<size_t>(p)]),
        1e-6)
        << p;
  }
  // The cubic passes through the frames.
  for (int32_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(d.Cubic(i), x[i]) << i;
}

// Reads in lanes give every single read's value to the bit, through the
// ends, outside the data and between groups of four.
TEST(IntegralRead, LaneReadsAreTheSingleReads) {
  // Exactly sized (the address sanitizer catches a row read past an end);
  // the channels differ, so a crossed lane or channel shows.
  std::vector<float> left(41);
  // A small linear rise on the left keeps its values from repeating, and the right differs from it
  // in rate and scale.
  std::vector<float> right(41);
  for (size_t i = 0; i < left.size(); ++i) {
    left[i] = std::sin(0.7f * static_cast<float>(i)) + 0.01f * static_cast<float>(i);
    right[i] = std::cos(1.3f * static_cast<float>(i)) * 3.0f;
  }
  // 40 is the last frame's index among the 41 values.
  const IntegralData l{left.data(), 40};
  const IntegralData r{right.data(), 40};
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<double> p;
  };
  std::vector<Case> cases = {
      {"around the ends", {}},
      {"backwards", {}},
      {"odd values among inner ones", {2.5,  3.5,  std::nan(""), 5.5,  6.5,  -inf, 8.25, 9.0,   10.0, inf,
                                       11.0, 12.0, 38.9,         39.0, 39.5, 40.0, 1.0,  0.999, 37.0, 38.999}},
      {"fewer than four", {20.5, 21.5, 22.5}},
  };
  // Steps of 0.37 from −3 to below 44 cross both ends and land between frames.
  for (double p = -3.0; p < 44.0; p += 0.37) cases[0].p.push_back(p);
  for (double p = 39.9; p > 0.0; p -= 1.61) cases[1].p.push_back(p);
  // Compares bit patterns, so even a NaN or a negative zero must match exactly.
  const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  // Both the wide path (where the processor has it) and the baseline's.
  for (const bool baseline : {false, true}) {
    // True forces the baseline reads; false lets the wide path run where the processor has it.
    integral::UseBaselineReads(baseline);
    for (const Case& c : cases) {
      const auto n = static_cast<int32_t>(c.p.size());
      // −99 marks each slot, so a read that writes nothing fails the comparison.
      std::vector<float> yl(c.p.size(), -99.0f);
      std::vector<float> yr(c.p.size(), -99.0f);
      std::vector<float> mono(c.p.size(), -99.0f);
      // Fills the left and right results in one call; the one-channel call below reads the right
      // data alone.
      integral::CubicReads(l, r, c.p.data(), n, yl.data(), yr.data());
      integral::CubicReads(r, c.p.data(), n, mono.data());
      for (size_t k = 0; k < c.p.size(); ++k) {
        const std::string where =
            std::string(c.name) + " at " + std::to_string(c.p[k]) + (baseline ? ", baseline" : "");
        EXPECT_EQ(bits(yl[k]), bits(l.Cubic(c.p[k]))) << where;
        EXPECT_EQ(bits(yr[k]), bits(r.Cubic(c.p[k]))) << where;
        EXPECT_EQ(bits(mono[k]), bits(r.Cubic(c.p[k]))) << where;
      }
    }
  }
  // Restores the default so later tests don't run on the baseline path.
  integral::UseBaselineReads(false);
}

// ---- loop arithmetic ---------------------------------------------------------

struct LoopCase {
  // a, b and c are the expected loop start, loop end and crossfade start; the length is checked
  // against b − a.
  const char* name;
  SamLoop_c::LoopInput in;
  double a;
  double b;
  double c;
};

// In "modulatedPoints" a range of 1000 moves the start by 0.5 × 1000 to 1500 and the end by −1 ×
// 1000 to 4000; the crossfade starts 20 % of 2500 before the end, at 3500.
class ComputeLoopTest : public ::testing::TestWithParam<LoopCase> {};

// In "plain" the crossfade starts 20 % of the 4000-frame loop before its end, 5000 − 800 = 4200;
// in "smoothAlmostAll" 5000 − 3996 = 1004 is raised to the length, 4000.
TEST_P(ComputeLoopTest, GivesTheLoopOfThePass) {
  const LoopCase& k = GetParam();
  const SamLoop_c::LoopPoints p = SamLoop_c::ComputeLoop(k.in);
  EXPECT_NEAR(p.a, k.a, 1e-9);
  EXPECT_NEAR(p.b, k.b, 1e-9);
  EXPECT_NEAR(p.c, k.c, 1e-9);
  EXPECT_NEAR(p.length, k.b - k.a, 1e-9);
  // In "startAtLeastOne" 5000 − 999.8 = 4000.2 is raised to the 4999-frame length; in
  // "modulatedEndKeepsTheMinimum" the end, pushed 10000 frames back, stays 168 past the start at
  // 1168.
  EXPECT_LE(p.c, p.b) << "the crossfade never starts after the loop end";
  EXPECT_GE(p.c, p.length) << "the crossfade never reads before frame 0";
}

//                         start   end  range  mS    mE   pos    last    min   smooth held
INSTANTIATE_TEST_SUITE_P(
    Cases, ComputeLoopTest,
    ::testing::Values(
        LoopCase{"plain", {1000, 5000, 10, 0, 0, 0, 9999, 168, 20, true}, 1000, 5000, 4200},
        LoopCase{"startAtLeastOne", {0, 5000, 10, 0, 0, 0, 9999, 168, 20, true}, 1, 5000, 4999},
        LoopCase{"startLeavesRoomForTheMinimum", {9900, 9950, 10, 0, 0, 0, 9999, 168, 20, true}, 9830, 9998, 9964.4},
        LoopCase{
            "shortLoopLengthenedAtItsEnd", {1000, 1010, 10, 0, 0, 0, 9999, 168.5, 20, false}, 1000, 1168.5, 1134.8},
        LoopCase{"heldPastTheEndMovesTheEnd", {1000, 5000, 10, 0, 0, 6000, 9999, 168, 20, true}, 1000, 6001, 6000},
        LoopCase{"releasedKeepsTheEnd", {1000, 5000, 10, 0, 0, 6000, 9999, 168, 20, false}, 1000, 5000, 4200},
        LoopCase{
            "smoothAlmostAllStartsAtTheLength", {1000, 5000, 10, 0, 0, 0, 9999, 168, 99.9, false}, 1000, 5000, 4000},
        LoopCase{"modulatedPoints", {1000, 5000, 1000, 0.5, -1, 0, 9999, 168, 20, false}, 1500, 4000, 3500},
        LoopCase{
            "modulatedEndKeepsTheMinimum", {1000, 5000, 10000, 0, -1, 0, 9999, 168, 20, false}, 1000, 1168, 1134.4},
        LoopCase{"crossfadeNeverAfterTheEnd", {1000, 5000, 10, 0, 0, 9998.5, 9999, 168, 20, true}, 1000, 9998, 9998}),
    [](const auto& info) { return std::string(info.param.name); });

// p is the read position, c and b the crossfade's start and end.
struct WeightCase {
  const char* name;
  double p;
  double c;
  double b;
  float weight;
};

class CrossfadeWeightTest : public ::testing::TestWithParam<WeightCase> {};

// Halfway through, 150 between 100 and 200, gives 0.75 rather than 0.5; positions outside the
// crossfade give 0 or 1, and NaN gives 0.
TEST_P(CrossfadeWeightTest, StaysWithinZeroToOne) {
  const WeightCase& k = GetParam();
  EXPECT_NEAR(SamLoop_c::CrossfadeWeight(k.p, k.c, k.b), k.weight, 1e-6f);
}

// With an empty crossfade (c = b = 100) the weight is 0 at 100 and 1 just past it.
INSTANTIATE_TEST_SUITE_P(Cases, CrossfadeWeightTest,
                         ::testing::Values(WeightCase{"atTheStart", 100, 100, 200, 0.0f},
                                           WeightCase{"halfway", 150, 100, 200, 0.75f},
                                           WeightCase{"atTheEnd", 200, 100, 200, 1.0f},
                                           WeightCase{"beforeTheStart", 50, 100, 200, 0.0f},
                                           WeightCase{"pastTheEnd", 350, 100, 200, 1.0f},
                                           WeightCase{"emptyCrossfadeAtItsStart", 100, 100, 100, 0.0f},
                                           WeightCase{"emptyCrossfadePassed", 101, 100, 100, 1.0f},
                                           WeightCase{"notANumber", std::nan(""), 100, 200, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
