// Every processor under extreme drive stays finite: control streams of NaN,
// infinities and huge values, input samples that are not finite, parameters
// at their ends; afterwards it plays normally again. The filters also run
// ten seconds of a full-scale sine at full resonance and gain, and a cutoff
// that jumps across its whole range every step.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/variators/variator_support.h"
#include "variators/Amp.h"
#include "variators/FilterFree.h"
#include "variators/FilterMoogSI.h"
#include "variators/Pan.h"
#include "variators/Pan51.h"
#include "variators/Satur.h"

namespace extremes_test {

namespace {

using namespace vartest;

// IsFilter takes the kinds from kFilterFree12 to kHigh12 as one range, so any new filter kind must
// go inside that range and any other kind outside it.
enum class Kind {
  kAmp,
  kAmpPan,
  kPan,
  kFilterFree12,
  kFilterFree24,
  kLadder12,
  kLadder24,
  kBand24,
  kHigh12,
  kSatur,
  kPan51,
  kPan51Lfe,
  kPan51Fold,
};

// One processor of each kind with its buses, streams (0: cutoff, 1:
// resonance, 2: gain, 3: pan, 4: type) and the normal values of its streams.
class Harness {
 public:
  // The part is made and bound to the rig before its streams get their normal values and before
  // the Driver is built on it; the three 5.1 kinds get a six-channel output bus.
  explicit Harness(Kind kind) : kind_(kind) {
    MakeBus(in_, "PanBuf0", 2);
    const bool surround = kind == Kind::kPan51 || kind == Kind::kPan51Lfe || kind == Kind::kPan51Fold;
    MakeBus(out_, "EffBufX", surround ? 6 : 2);
    MakeBus(out2_, "PanBuf1", 2);
    part_ = Make();
    rig_.Add(*part_, &in_, &out_, &out2_);
    Normal();
    drive_ = std::make_unique<Driver>(*part_, in_, out_);
    drive_->out2 = &out2_;
  }

  // The amplifier takes gain, plus pan only for kAmpPan; the ladder takes the first four streams,
  // the multimode filter all five, and the saturator none.
  std::unique_ptr<VariatorTone_c> Make() {
    switch (kind_) {
      case Kind::kAmp:
      case Kind::kAmpPan: {
        auto amp = std::make_unique<Amp_c>();
        amp->SetStreams(streams_[2], kind_ == Kind::kAmpPan ? streams_[3] : nullptr);
        return amp;
      }
      case Kind::kPan: {
        auto pan = std::make_unique<Pan_c>();
        pan->SetPanStream(streams_[3]);
        return pan;
      }
      case Kind::kFilterFree12:
      case Kind::kFilterFree24: {
        auto f = std::make_unique<FilterFree_c>();
        f->SetStreams(streams_[0], streams_[1], streams_[2], streams_[3], streams_[4]);
        return f;
      }
      case Kind::kLadder12:
      case Kind::kLadder24:
      case Kind::kBand24:
      case Kind::kHigh12: {
        auto f = std::make_unique<FilterMoogSI_c>();
        f->SetStreams(streams_[0], streams_[1], streams_[2], streams_[3]);
        return f;
      }
      case Kind::kSatur:
        return std::make_unique<Satur_c>();
      // Only the three 5.1 kinds reach here; the LFE low-pass and stereo fold-down flags tell them
      // apart.
      default: {
        auto p = std::make_unique<Pan51_c>();
        p->SetLfeLowPass(kind_ == Kind::kPan51Lfe);
        p->SetStereoFoldDown(kind_ == Kind::kPan51Fold);
        return p;
      }
    }
  }

  // Parameters as the kind needs them, then a fresh note.
  void Start() {
    // FilterFree12, the amplifiers and the panners fall to the default case and change nothing
    // before the note.
    switch (kind_) {
      case Kind::kFilterFree24:
        part_->SetInt(0, FilterFree_c::kSlope, 2);
        break;
      case Kind::kLadder12:
        part_->SetInt(0, FilterMoogSI_c::kType, FilterMoogSI_c::kLp12);
        break;
      case Kind::kLadder24:
        part_->SetInt(0, FilterMoogSI_c::kType, FilterMoogSI_c::kLp24);
        break;
      case Kind::kBand24:
        part_->SetInt(0, FilterMoogSI_c::kType, FilterMoogSI_c::kBp24);
        break;
      case Kind::kHigh12:
        part_->SetInt(0, FilterMoogSI_c::kType, FilterMoogSI_c::kHp12);
        break;
      case Kind::kSatur:
        part_->SetInt(0, satur_parameters::kIntense, 50);
        break;
      default:
        break;
    }
    part_->NoteOn(0, Note_c(60, 100), false, false);
  }

  void Fill(int32_t stream, float value) {
    for (float& v : streams_[stream]) v = value;
  }
  void FillAll(float value) {
    for (int32_t s = 0; s < 5; ++s) Fill(s, value);
  }
  void Normal() {
    Fill(0, 0.6f);
    Fill(1, 0.5f);
    Fill(2, 1.0f);
    Fill(3, 0.0f);
    Fill(4, -0.5f);
  }
  // Every defined parameter of set 0 at its minimum (or maximum), kept
  // inside lists and switches; a fresh note takes them.
  void ParametersAtEnd(bool maximum) {
    Parameter_c* p = part_->GetSetParameters(0);
    ParaSet_c* set = part_->GetParaSet();
    // Index 0 is skipped, as is any slot without a descriptor or of undefined type; a missing set
    // or parameter array skips the loop entirely.
    for (int32_t i = 1; set && p && i < set->GetCount(); ++i) {
      if (!p[i].GetDescriptor() || p[i].GetType() == ParamType::Undefined) continue;
      part_->SetInt(0, i, maximum ? p[i].GetMax() : p[i].GetMin());
    }
    // The note takes the same end: key and velocity 0 for the minimum pass, 127 for the maximum
    // pass.
    part_->NoteOn(0, Note_c(maximum ? 127 : 0, maximum ? 127 : 0), false, false);
  }

  Driver& drive() { return *drive_; }
  float* Stream(int32_t s) { return streams_[s]; }
  // Every kept sample of both outputs is finite.
  bool Finite() const { return drive_->allFinite; }
  // The largest absolute sample over every channel of both captured outputs.
  float Peak() const {
    float peak = 0.0f;
    for (const auto* set : {&drive_->captured, &drive_->captured2})
      for (const auto& c : *set) peak = std::max(peak, PeakAbs(c));
    return peak;
  }

 private:
  Kind kind_;
  Rig rig_;
  InBuffer2_c in_, out_, out2_;
  // Five streams indexed as in the class comment, zero until Normal fills them.
  float streams_[5][kStreamValues] = {};
  std::unique_ptr<VariatorTone_c> part_;
  std::unique_ptr<Driver> drive_;
};

struct KindCase {
  const char* name;
  Kind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

const KindCase kAllKinds[] = {
    {"Amp", Kind::kAmp},
    {"AmpPan", Kind::kAmpPan},
    {"Pan", Kind::kPan},
    {"FilterFree12", Kind::kFilterFree12},
    {"FilterFree24", Kind::kFilterFree24},
    {"Ladder12", Kind::kLadder12},
    {"Ladder24", Kind::kLadder24},
    {"Band24", Kind::kBand24},
    {"High12", Kind::kHigh12},
    {"Satur", Kind::kSatur},
    {"Pan51", Kind::kPan51},
    {"Pan51Lfe", Kind::kPan51Lfe},
    {"Pan51Fold", Kind::kPan51Fold},
};

bool IsFilter(Kind kind) {
  return kind >= Kind::kFilterFree12 && kind <= Kind::kHigh12;
}

std::vector<KindCase> FilterKinds() {
  std::vector<KindCase> filters;
  for (const KindCase& c : kAllKinds)
    if (IsFilter(c.kind)) filters.push_back(c);
  return filters;
}

std::string KindName(const ::testing::TestParamInfo<KindCase>& info) {
  return info.param.name;
}

class ExtremesTest : public ::testing::TestWithParam<KindCase> {
 protected:
  // After any abuse: a normal note plays, finite and audible.
  static void ExpectRecovers(Harness& h, const std::string& after) {
    h.Normal();
    h.Start();
    h.drive().Clear();
    h.drive().Render(8192, Sine(440.0, 0.5), false);
    EXPECT_TRUE(h.Finite()) << "after " << after;
    EXPECT_GT(h.Peak(), 0.01f) << "after " << after;
  }
};

TEST_P(ExtremesTest, StreamsOfAnyValueKeepItFinite) {
  Harness h(GetParam().kind);
  h.Start();
  // Each value fills all five streams at once; a recovery check follows each one on the same
  // harness, so every value starts from a normal state.
  for (float v : {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.0f}) {
    h.FillAll(v);
    h.drive().Clear();
    h.drive().Render(2048, Sine(440.0, 1.0), false);
    EXPECT_TRUE(h.Finite()) << "streams at " << v;
    ExpectRecovers(h, "streams at " + std::to_string(v));
  }
}

TEST_P(ExtremesTest, InputsThatAreNotFiniteKeepItFinite) {
  Harness h(GetParam().kind);
  h.Start();
  for (float v : {kNaN, kInf, -kInf, 1e30f}) {
    for (bool stereo : {false, true}) {
      h.drive().Clear();
      h.drive().Render(
          1024, [v](int64_t n, float* l, float* r) { *l = *r = (n % 3 == 0) ? v : 0.5f; }, stereo);
      EXPECT_TRUE(h.Finite()) << "input " << v << (stereo ? " stereo" : " mono");
    }
    ExpectRecovers(h, "input " + std::to_string(v));
  }
}

TEST_P(ExtremesTest, ParametersAtTheirEndsKeepItFinite) {
  Harness h(GetParam().kind);
  // There is no Start here because ParametersAtEnd starts its own note; the maximum pass follows
  // the minimum pass on the same part.
  for (bool maximum : {false, true}) {
    h.ParametersAtEnd(maximum);
    h.drive().Clear();
    h.drive().Render(4096, Sine(440.0, 1.0), true);
    EXPECT_TRUE(h.Finite()) << (maximum ? "maximum" : "minimum");
  }
}

INSTANTIATE_TEST_SUITE_P(Processors, ExtremesTest, ::testing::ValuesIn(kAllKinds), KindName);

class FilterStabilityTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(FilterStabilityTest, TenSecondsOfAFullScaleSineAtFullResonance) {
  // A fresh harness for each amplitude renders 5 × 44100 frames at both frequencies, ten seconds
  // in all at 44.1 kHz, with resonance at 1.
  for (double amplitude : {1.0, 16.0}) {
    Harness h(GetParam().kind);
    h.Fill(1, 1.0f);
    h.Start();
    for (double frequency : {110.0, 2000.0}) {
      h.drive().Clear();
      h.drive().Render(5 * 44100, Sine(frequency, amplitude), false, false);
      EXPECT_TRUE(h.Finite()) << amplitude << " at " << frequency << " Hz";
    }
  }
}

TEST_P(FilterStabilityTest, CutoffJumpingAcrossItsRangeEveryStep) {
  Harness h(GetParam().kind);
  h.Fill(1, 1.0f);
  h.Start();
  std::mt19937 random(7);
  std::uniform_real_distribution<float> anywhere(0.0f, 1.0f);
  int32_t piece = 0;
  float* cutoff = h.Stream(0);
  // Runs before every piece and rewrites the cutoff stream: for the first 200 pieces the values
  // alternate 0, 1, 0, 1 along the stream; after that, each is uniform in [0, 1) from a generator
  // seeded with 7, so runs repeat.
  h.drive().beforePiece = [&](int64_t, int32_t) {
    // First between the two ends at every step, then anywhere.
    for (int32_t s = 0; s < kStreamValues; ++s) cutoff[s] = piece < 200 ? static_cast<float>(s % 2) : anywhere(random);
    ++piece;
  };
  h.drive().Render(2 * 44100, Sine(220.0, 1.0), false);
  EXPECT_TRUE(h.Finite());
  // Being finite is not enough; a peak below 1000 also rules out a runaway that has not yet
  // overflowed.
  EXPECT_LT(h.Peak(), 1000.0f);
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterStabilityTest, ::testing::ValuesIn(FilterKinds()), KindName);

TEST(LadderClipTest, LoudInputAtFullResonanceStaysUnderTheClippersPlateau) {
  Harness h(Kind::kLadder24);
  h.Fill(1, 1.0f);
  h.Start();
  h.drive().Render(44100, Sine(300.0, 100.0), false);
  EXPECT_TRUE(h.Finite());
  // The fourth pole never leaves +-2 sqrt(2) / 3; the gain factor 8 restores
  // the input scale, and a centred position gives unity.
  EXPECT_LE(h.Peak(), 8.0f * 0.9428091f + 1e-3f);
  EXPECT_GT(h.Peak(), 1.0f);
}

// Memory that turned non-finite, as damaged memory would, is cleared at the
// end of the block: the next block plays finite sound again.
class FilterFreeProbe : public FilterFree_c {
 public:
  // Puts NaN into left_.first.band and infinity into right_.second.low, the two values StateFinite
  // reads back.
  void Corrupt() { left_.first.band = kNaN, right_.second.low = kInf; }
  bool StateFinite() const { return std::isfinite(left_.first.band) && std::isfinite(right_.second.low); }
};
class MoogProbe : public FilterMoogSI_c {
 public:
  // lines_[0][5] is corrupted too, but StateFinite checks only y[3] and s[1]; that value shows up
  // only through the finiteness of the later render.
  void Corrupt() { left_.y[3] = kNaN, left_.s[1] = kInf, lines_[0][5] = kNaN; }
  bool StateFinite() const { return std::isfinite(left_.y[3]) && std::isfinite(left_.s[1]); }
};
class Pan51Probe : public Pan51_c {
 public:
  void Corrupt() { filter2_ = kNaN; }
  bool StateFinite() const { return std::isfinite(filter2_); }
};
class AmpProbe : public Amp_c {
 public:
  void Corrupt() { dcLeft_ = kInf; }
  bool StateFinite() const { return std::isfinite(dcLeft_); }
};

// setup runs once the part is bound (its parameters exist then).
template <class Probe>
void ExpectClearedAtBlockEnd(Probe& part, int32_t outChannels, const std::string& label,
                             const std::function<void()>& setup = {}) {
  Rig rig;
  InBuffer2_c in, out;
  MakeBus(in, "PanBuf0", 2);
  MakeBus(out, "EffBufX", outChannels);
  rig.Add(part, &in, &out);
  if (setup) setup();
  part.NoteOn(0, Note_c(60, 100), false, false);
  Driver drive(part, in, out);
  drive.Render(kPiece, Sine(300.0, 0.5), false);
  part.Corrupt();
  drive.Render(kPiece, Sine(300.0, 0.5), false);
  EXPECT_TRUE(part.StateFinite()) << label;
  drive.Clear();
  drive.Render(kPiece, Sine(300.0, 0.5), false);
  EXPECT_TRUE(drive.allFinite) << label;
}

// All five streams hold 0.5. The multimode filter runs at 24 dB, the ladder once per response in a
// fresh probe, the 5.1 panner with its LFE low-pass on and six outputs, and the amplifier with a
// gain stream and no pan.
TEST(BlockEndTest, NonFiniteMemoryIsClearedAtTheEndOfTheBlock) {
  float stream[5][kStreamValues];
  for (auto& s : stream)
    for (float& v : s) v = 0.5f;
  FilterFreeProbe free;
  free.SetStreams(stream[0], stream[1], stream[2], stream[3], stream[4]);
  ExpectClearedAtBlockEnd(free, 2, "multimode", [&] { free.SetInt(0, FilterFree_c::kSlope, 2); });
  for (int32_t response : {FilterMoogSI_c::kLp24, FilterMoogSI_c::kHp12}) {
    MoogProbe moog;
    moog.SetStreams(stream[0], stream[1], stream[2], stream[3]);
    ExpectClearedAtBlockEnd(moog, 2, "ladder " + std::to_string(response),
                            [&] { moog.SetInt(0, FilterMoogSI_c::kType, response); });
  }
  Pan51Probe pan;
  pan.SetLfeLowPass(true);
  ExpectClearedAtBlockEnd(pan, 6, "5.1");
  AmpProbe amp;
  amp.SetStreams(stream[2], nullptr);
  ExpectClearedAtBlockEnd(amp, 2, "amplifier");
}

}  // namespace

}  // namespace extremes_test
