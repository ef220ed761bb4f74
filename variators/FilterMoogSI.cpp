#include "variators/FilterMoogSI.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// Declares the AVX built-ins the four-lane loop calls.
#include <immintrin.h>

#include "platform/os/Assert.h"
#include "variators/VariatorTypeIds.h"

// Engines: Step runs once per 8 frames and sets the coefficients and the gain
// factor of the response; Tick runs per frame and channel on that channel's
// memory (a local copy); Advance runs once per frame after both channels.

// The terms of the ladder's sample step, from its base coefficients k, p, r
// (doubles or vectors of them, lane by lane): every pole's new value is a
// sum of the first pole's input and the old poles, weighted by powers of p
// (see LadderEngine::Tick), and loses its share of the feedback
// r p^(n+1) y[3] (with the fourth pole's own k y[3]). The same operations
// in the same order for every type, so each lane rounds as the scalar
// filter does; vectors by reference only (see LadderChain).
namespace {

template <class V>
struct LadderTerms {
  V k, p, r, rKept, p2, p3, p4, c1, c2, c3, feed0, feed1, feed2, feed3;
};

template <class V>
__attribute__((always_inline)) inline void ExpandLadder(LadderTerms<V>& q, const V& k, const V& p, const V& r,
                                                        const V& keep) {
  q.k = k;
  q.p = p;
  q.r = r;
  q.rKept = r * keep;
  q.p2 = p * p;
  q.p3 = q.p2 * p;
  q.p4 = q.p3 * p;
  const V k1 = k * p;
  const V k2 = k1 * p;
  const V k3 = k2 * p;
  q.c1 = p - k1;
  q.c2 = q.p2 - k2;
  q.c3 = q.p3 - k3;
  q.feed0 = r * p;
  q.feed1 = q.feed0 * p;
  q.feed2 = q.feed1 * p;
  q.feed3 = q.feed2 * p + k;
}

}  // namespace

// Four-pole ladder. The input enters at one eighth and the gain factor of 8
// restores the level; the feedback is taken from the fourth pole whichever
// pole is heard.
template <bool kFourPoles>
struct FilterMoogSI_c::LadderEngine {
  static constexpr double kDcFollow = 0.0003;
  static constexpr double kDcKeep = 1.0 - kDcFollow;

  explicit LadderEngine(FilterMoogSI_c& f) : filter(f), held(f.ladder_) { Expand(); }

  // Held cutoff and resonance streams (a sustained note) keep their
  // coefficients: the curve and the logarithm run only when either moves.
  void Step(int32_t step) {
    const float c = dsp::ClampFinite(filter.cutoffStream_[step], kLadderCutoffLow, 1.0f);
    const float res = dsp::ClampFinite(filter.resonanceStream_[step], kLadderResonanceLow, kLadderResonanceHigh);
    if (c == held.cutoff && res == held.resonance) return;
    filter.LadderCoefficients(held, c, res);
    Expand();
  }

  void Expand() { ExpandLadder(q, held.k, held.p, held.r, kDcKeep); }

  // Per pole: y[n] = y[n-1] p + (y[n-1] of the last sample) p - k y[n], the
  // first pole fed by v = input / 8 - dc - r y[3] and by the last sample's v,
  // the fourth clipped; dc follows v by 0.0003 per sample. The samples run
  // one after the other through the fourth pole's feedback, so that loop is
  // kept short: every pole is summed straight from the last sample's state
  // (the last v less the DC estimate kept as e, so the estimate is off the
  // loop) and subtracts its feedback share of y[3] last. The sums are the
  // same as pole after pole; only their rounding order differs.
  float Tick(Channel& c, int32_t, float input) const {
    const double x = static_cast<double>(input) * 0.125;
    const double y0 = c.y[0];
    const double y1 = c.y[1];
    const double y2 = c.y[2];
    const double y3 = c.y[3];
    const double dc = c.dc;
    const double xe = x + c.e;
    const double a0 = xe * q.p - q.k * y0;
    const double a1 = (xe * q.p2 + y0 * q.c1) - q.k * y1;
    const double a2 = (xe * q.p3 + y0 * q.c2) + (y1 * q.c1 - q.k * y2);
    const double a3 = (y0 * q.c3 + y1 * q.c2) + (y2 * q.c1 + xe * q.p4);
    const double u = x - dc;
    // The next sample's v - dc: v (1 - 0.0003) - dc, with v = u - r y[3].
    c.e = (u * kDcKeep - dc) - q.rKept * y3;
    c.dc = dc + (u - q.r * y3) * kDcFollow;
    c.y[0] = a0 - q.feed0 * y3;
    c.y[1] = a1 - q.feed1 * y3;
    c.y[2] = a2 - q.feed2 * y3;
    c.y[3] = dsp::SoftClipCubic(a3 - q.feed3 * y3, 0.166666);
    return static_cast<float>(kFourPoles ? c.y[3] : c.y[1]);
  }

  void Advance() {}
  void Finish() { filter.ladder_ = held; }

  static constexpr float kGainFactor = 8.0f;
  float GainFactor() const { return kGainFactor; }

  FilterMoogSI_c& filter;
  // Copies for the block, so that the frame loop reads them from registers.
  Ladder held;
  LadderTerms<double> q;
};

// The ladder's coefficients for clamped stream values c and res, with the
// readouts that follow them.
void FilterMoogSI_c::LadderCoefficients(Ladder& q, float c, float res) {
  q.cutoff = c;
  q.resonance = res;
  // The octave curve of 2c - 1: fc spans about 2^-8 .. 1.
  const double curve = dsp::OctaveCurve(2.0 * static_cast<double>(c) - 1.0);
  const float fc = std::clamp(static_cast<float>(curve * 0.0625) * rateScale_, 0.0004f, 1.0f);
  const double fcd = static_cast<double>(fc);
  const double k = 3.6 * fcd - 1.6 * fcd * fcd - 1.0;
  const double p = (k + 1.0) * 0.5;
  const double scale = 0.75 - static_cast<double>(std::log10(fc * fc));
  const double r = static_cast<double>(res) * scale;
  q.k = k;
  q.p = p;
  q.r = r;
  cutoffCoefficient_ = fc;
  resonance_ = res;
  ladderK_ = k;
  ladderP_ = p;
  resonanceScale_ = scale;
  feedback_ = r;
}

// Four one-pole low-passes, three differences, one low-pass; the gain makes
// up for the level the narrow band loses at low cutoffs.
struct FilterMoogSI_c::BandEngine {
  explicit BandEngine(FilterMoogSI_c& f) : filter(f) {}

  void Step(int32_t step) {
    const float c = dsp::ClampFinite(filter.cutoffStream_[step], 0.000001f, 1.0f);
    const double a = 8.0 * static_cast<double>(c) - 4.0;
    // B^4 x 1/16: about 2^(8c - 8); the rate scale is not applied.
    const double b = ((0.000837907344980747 * a + 0.0155045803798573) * a + 0.173804692740267) * a + 1.0;
    k = static_cast<float>(b * b * b * b * 0.0625);
    const float open = 1.0f - 0.9f * k;
    compensation = open * open * 16.0f;
    filter.cutoffCoefficient_ = k;
    filter.bandCompensation_ = compensation;
  }

  float Tick(Channel& c, int32_t, float x) const {
    float* s = c.s;
    s[0] += k * (x - s[0]);
    s[1] += k * (s[0] - s[1]);
    s[2] += k * (s[1] - s[2]);
    s[3] += k * (s[2] - s[3]);
    const float a1 = s[3] - s[4];
    s[4] += k * a1;
    const float a2 = a1 - s[5];
    s[5] += k * a2;
    const float a3 = a2 - s[6];
    s[6] += k * a3;
    const float a4 = a3 - s[7];
    s[7] += k * a4;
    return s[7];
  }

  void Advance() {}
  void Finish() {}
  float GainFactor() const { return compensation; }

  FilterMoogSI_c& filter;
  float k = 0.0f;
  float compensation = 16.0f;
};

// Two one-pole high-passes; their output, soft-limited, runs through a delay
// line tuned to the cutoff and returns scaled by the resonance.
struct FilterMoogSI_c::HighEngine {
  explicit HighEngine(FilterMoogSI_c& f)
      : filter(f), write(f.writeIndex_ & kDelayMask), read1(f.read1_), read2(f.read2_) {}

  void Step(int32_t step) {
    const float c = dsp::ClampFinite(filter.cutoffStream_[step], 0.000001f, 1.0f);
    const double e = 10.0 * static_cast<double>(c) - 5.0;
    const double poly = ((0.00082312050791077 * e + 0.0157739370387826) * e + 0.174502948013078) * e + 1.0;
    fc = std::clamp(static_cast<float>(poly * poly * poly * poly * 0.03125) * filter.rateScale_, 0.002f, 1.0f);
    res = dsp::ClampFinite(filter.resonanceStream_[step], 0.000001f, 1.0f);
    float length = filter.delayFactor_ / fc + 1.55f;
    // An unusable rate must not stall the halving.
    if (!(length < 1e30f)) length = static_cast<float>(kDelayMask);
    while (length > static_cast<float>(kDelayMask)) length *= 0.5f;
    const auto whole = static_cast<int32_t>(length);
    fraction = length - static_cast<float>(whole);
    read1 = (write - whole) & kDelayMask;
    read2 = (write - whole - 1) & kDelayMask;
    filter.cutoffCoefficient_ = fc;
    filter.resonance_ = res;
    filter.delayFraction_ = fraction;
  }

  float Tick(Channel& c, int32_t channel, float x) const {
    float* line = filter.lines_[channel];
    float* s = c.s;
    const float d = (1.0f - fraction) * line[read1] + fraction * line[read2];
    const float a = x + res * d - s[0];
    s[0] += fc * a;
    const float y = a - s[1];
    s[1] += fc * y;
    line[write] = y / (y * y * 0.25f + 1.0f);
    return y;
  }

  void Advance() {
    write = (write + 1) & kDelayMask;
    read1 = (read1 + 1) & kDelayMask;
    read2 = (read2 + 1) & kDelayMask;
  }

  void Finish() {
    filter.writeIndex_ = write;
    filter.read1_ = read1;
    filter.read2_ = read2;
  }

  static constexpr float kGainFactor = 0.5f;
  float GainFactor() const { return kGainFactor; }

  FilterMoogSI_c& filter;
  int32_t write;
  int32_t read1;
  int32_t read2;
  float fc = 0.002f;
  float res = 0.0f;
  float fraction = 0.0f;
};

namespace {

constexpr size_t kHighPassLineAlign = 4096;
constexpr size_t kHighPassLineBytes = sizeof(float) * 2 * FilterMoogSI_c::kDelayLength;
static_assert(kHighPassLineBytes % kHighPassLineAlign == 0);

}  // namespace

// Not written here on purpose (see lines_).
FilterMoogSI_c::FilterMoogSI_c()
    : lines_(static_cast<float (*)[kDelayLength]>(std::aligned_alloc(kHighPassLineAlign, kHighPassLineBytes))) {}

void FilterMoogSI_c::FreeLines::operator()(float (*lines)[kDelayLength]) const {
  std::free(lines);
}

void FilterMoogSI_c::SetSampleRate(float rate) {
  if (rate > 0.0f) {
    rateScale_ = std::clamp(44100.0f / rate, 0.1f, 1.0f);
    delayFactor_ = rate * 0.0000125f;
    ladder_ = Ladder{};
  }
  Part_c::SetSampleRate(rate);
}

void FilterMoogSI_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  const bool define = AdoptParameterSet(shared, sets, kParameterCount);
  // Adopting a set may have changed the note's parameters.
  RenewPairReady();
  if (!define) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kOnOff].DefineOffOn("OffOn", 1);
  p[kType].DefineList("Type ", "", -1, 2, 6, 1, "LP 12 LP 24 BP 24 HP 12 ", nullptr);
  p[kCutoff].DefineNumeric("Cutoff", "Hz", 4.0f, 40, 20000, 0, 20000, 0);
  p[kResonance].DefineNumeric("Resonance", "%", 0.0f, 0, 100, 0, 0, 0);
  p[kRoutBal].DefineNumeric("RoutBal", "%", 0.0f, -100, 100, 2, 0, 0);
  p[kKeyTrack].DefineNumeric("Cut KeyF", "%", 0.0f, 0, 100, 2, 0, 0);
  paraSet_->CopyFirstSetToAll();
}

int32_t FilterMoogSI_c::GetTypeId() {
  return variator_ids::kFilterMoogSI;
}

float FilterMoogSI_c::GetControlValue(int32_t which) {
  // The voice asks for all three every piece: only the cutoff is derived,
  // so only its read takes a pending recalculation (a later read or the
  // filter's own block takes it otherwise, from the same parameters).
  if (which == 0) return CutoffControl();
  if (!currentParameters_) return 0.0f;
  return which == 1 ? currentParameters_[kResonance].GetReal() * 0.01f : 0.0f;
}

void FilterMoogSI_c::ParameterChanged(int32_t set, int32_t index) {
  Part_c::ParameterChanged(set, index);
  if (set == currentSet_ && (index == kCutoff || index == kKeyTrack || index == -1))
    Recalculate(kRecalcParameter, set, -1);
}

void FilterMoogSI_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p) return;
  float cutoff = p[kCutoff].GetReal() * 0.00005f;
  ApplyKeyTracking(&cutoff, p[kKeyTrack].GetReal());
  // 1 + log2 (cutoff) / 8.
  cutoffPosition_ = 1.0f - std::log(1.0f / cutoff) * 0.18033688f;
}

void FilterMoogSI_c::StartNote(int32_t set, Note_c note, bool flag) {
  VariatorTone_c::StartNote(set, note, flag);
  if (currentParameters_ && !flag) {
    // Any value outside the int8_t range stays outside the responses.
    response_ = static_cast<int8_t>(std::clamp(currentParameters_[kType].GetInt(), -128, 127));
    if (response_ == kHp12) ClearLines();
    panState_ = 1.0f;
    writeIndex_ = 0;
    ClearFilter();
    gain_ = 0.0f;
  }
  RenewPairReady();
}

void FilterMoogSI_c::CheckReady() {
  Part_c::CheckReady();
  pairStoresOutput_ = StoresOutput();
  ready_ = ready_ && lines_ && cutoffStream_ && resonanceStream_ && gainStream_ && panStream_ && sampleRate_ > 22000.0f;
  RenewPairReady();
}

void FilterMoogSI_c::RenewPairReady() {
  static_assert(kLp12 == -1 && kLp24 == 0);
  // The response is taken at a note start; only the ladders (-1, 0) pair.
  const bool ready = currentParameters_ && ready_ && static_cast<uint8_t>(response_ + 1) <= 1 && busA_ && patchLinkA_ &&
                     busA_ != patchLinkA_;
  pairWay_ = !ready ? 0 : pairStoresOutput_ ? kPairStores : kPairAdds;
}

void FilterMoogSI_c::SetBusA(InBuffer2_c* bus) {
  VariatorTone_c::SetBusA(bus);
  RenewPairReady();
}

void FilterMoogSI_c::SetPatchLinks(InBuffer2_c* a, InBuffer2_c* b) {
  VariatorTone_c::SetPatchLinks(a, b);
  RenewPairReady();
}

void FilterMoogSI_c::SetPatchLinksForSet(int32_t set, InBuffer2_c* a, InBuffer2_c* b) {
  VariatorTone_c::SetPatchLinksForSet(set, a, b);
  RenewPairReady();
}

void FilterMoogSI_c::SetStreams(const float* cutoff, const float* resonance, const float* gain, const float* pan) {
  cutoffStream_ = cutoff;
  resonanceStream_ = resonance;
  gainStream_ = gain;
  panStream_ = pan;
  // Compared as addresses: streams bound elsewhere are no table's rows.
  const auto at = [](const float* stream) { return reinterpret_cast<uintptr_t>(stream); };
  // Any hold was told for the streams bound before.
  pairRows_ &= kRowsKept;
  for (int32_t n = 0; n < 2; ++n) {
    const auto rowsFrom = [&](int32_t s) {
      return static_cast<uintptr_t>(PairRow(n, s) - PairRow(n, kPairCutoff)) * kPairRowStride * sizeof(float);
    };
    if (cutoff != nullptr && at(resonance) - at(cutoff) == rowsFrom(kPairResonance) &&
        at(gain) - at(cutoff) == rowsFrom(kPairGain) && at(pan) - at(cutoff) == rowsFrom(kPairPan))
      pairRows_ = static_cast<uint8_t>(pairRows_ | (1 + n));
  }
  CheckReady();
}

void FilterMoogSI_c::SetStreamHold(const StreamHold* hold) {
  pairRows_ &= (1 << kHoldShift) - 1;
  if ((pairRows_ & kRowsOf) == 0) return;
  // Kept as rows after the cutoff stream, which is where a piece finds it.
  const HoldLink link = HoldLink::To(cutoffStream_, hold, 0);
  if (link.rows <= kMaxHoldRows) pairRows_ = static_cast<uint8_t>(pairRows_ | (link.rows << kHoldShift));
}

inline const StreamHold* FilterMoogSI_c::PairHold() const {
  const int32_t rows = pairRows_ >> kHoldShift;
  return rows != 0 ? HoldLink::Of(cutoffStream_, rows) : nullptr;
}

void FilterMoogSI_c::KeepStreamsWhileParked(bool kept) {
  pairRows_ = static_cast<uint8_t>((pairRows_ & ~kRowsKept) | (kept ? kRowsKept : 0));
}

// One filter's block: its engine, its memory, gain and position as locals
// (written back by Finish), and the gain/pan stage per 8-frame step.
template <class Out, bool kStereo, class Engine>
struct FilterMoogSI_c::Lane {
  Lane(FilterMoogSI_c& f, const float* inL, const float* inR, float* outL, float* outR)
      : filter(f),
        engine(f),
        left(f.left_),
        right(f.right_),
        gain(f.gain_),
        pan(f.panState_),
        inLeft(inL),
        inRight(inR),
        outLeft(outL),
        outRight(outR) {}

  void Step(int32_t step) {
    engine.Step(step);
    pan = variator::SmoothPan(pan, filter.panStream_[step]);
    const float target = variator::StreamGain(filter.gainStream_[step]) * engine.GainFactor();
    increment = (target - gain) * 0.125f;
    leftPan = 2.0f - pan;
  }

  void Frame(int32_t i) {
    gain += increment;
    const float yl = engine.Tick(left, 0, dsp::ClampSample(inLeft[i]));
    const float yr = kStereo ? engine.Tick(right, 1, dsp::ClampSample(inRight[i])) : yl;
    engine.Advance();
    Out::Put(outLeft, leftPan * gain * yl);
    Out::Put(outRight, pan * gain * yr);
  }

  // The gain/pan stage of a step's mono frames whose response came from
  // elsewhere, every stride-th float of y.
  void PutStep(int32_t n, const float* y, int32_t stride) {
    for (int32_t i = 0; i < n; ++i) {
      gain += increment;
      Out::Put(outLeft, leftPan * gain * y[stride * i]);
      Out::Put(outRight, pan * gain * y[stride * i]);
    }
  }

  void Finish() {
    engine.Finish();
    filter.left_ = left;
    filter.right_ = right;
    filter.gain_ = gain;
    filter.panState_ = pan;
  }

  FilterMoogSI_c& filter;
  Engine engine;
  Channel left;
  Channel right;
  float gain;
  float pan;
  // Set by every step before its frames.
  float increment = 0.0f;
  float leftPan = 1.0f;
  const float* inLeft;
  const float* inRight;
  float* outLeft;
  float* outRight;
};

template <class Out, bool kStereo, class Engine>
void FilterMoogSI_c::Render(int32_t frames, const float* inLeft, const float* inRight, float* outLeft,
                            float* outRight) {
  Lane<Out, kStereo, Engine> lane(*this, inLeft, inRight, outLeft, outRight);
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    lane.Step(step);
    const int32_t end = variator::StepEnd(start, frames);
    for (int32_t i = start; i < end; ++i) lane.Frame(i);
  }
  lane.Finish();
}

// Two ladders side by side, one in each lane of a pair of doubles (SSE2, the
// baseline of every target; the compilers' vector arithmetic on it is plain
// SSE2 without fused products): the same operations in the same order as
// LadderEngine::Tick, so each lane rounds as the scalar filter does, while
// both feedback chains share one set of instructions.
namespace {

// __m128d without its may_alias, so that it can be a template argument.
typedef double Pair __attribute__((vector_size(16)));

inline Pair Both(double a, double b) {
  return _mm_set_pd(b, a);
}
inline double First(Pair v) {
  return _mm_cvtsd_f64(v);
}
inline double Second(Pair v) {
  return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
}
inline void Split(Pair v, double& a, double& b) {
  a = First(v);
  b = Second(v);
}

// The ladders' memory, lane by lane in vectors V of doubles (SSE2's pair or
// AVX's four), and one sample of all of them: LadderEngine::Tick per lane.
// Vectors are passed by reference only: AVX's would otherwise change the
// calling convention of the baseline target. AVX's clamp is called as a
// built-in, which the compiler warns of in a function of the baseline
// target; the four-lane Tick is only ever inlined into an AVX function.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class V>
struct LadderChain {
  // x: the clamped input / 8; q: coefficients lane by lane (LadderTerms).
  template <class Q>
  __attribute__((always_inline)) void Tick(const V& x, const Q& q) {
    const V xe = x + e;
    const V a0 = xe * q.p - q.k * y0;
    const V a1 = (xe * q.p2 + y0 * q.c1) - q.k * y1;
    const V a2 = (xe * q.p3 + y0 * q.c2) + (y1 * q.c1 - q.k * y2);
    const V a3 = (y0 * q.c3 + y1 * q.c2) + (y2 * q.c1 + xe * q.p4);
    const V u = x - dc;
    e = (u * keep - dc) - q.rKept * y3;
    dc = dc + (u - q.r * y3) * follow;
    y0 = a0 - q.feed0 * y3;
    y1 = a1 - q.feed1 * y3;
    y2 = a2 - q.feed2 * y3;
    // dsp::SoftClipCubic, the clamp with std::min/std::max's operand order
    // (a lane that is not a number stays so and SettleState clears it).
    V clip = a3 - q.feed3 * y3;
    if constexpr (sizeof(V) == 16)
      clip = _mm_min_pd(root2, _mm_max_pd(negativeRoot2, clip));
    else {
#if defined(__clang__)
      // Clang wants the instructions' target on this function itself, not
      // only on the AVX functions it is inlined into: the same lane rule
      // (the second operand when either is not a number) as compares.
      clip = negativeRoot2 > clip ? negativeRoot2 : clip;
      clip = root2 < clip ? root2 : clip;
#else
      clip = __builtin_ia32_minpd256(root2, __builtin_ia32_maxpd256(negativeRoot2, clip));
#endif
    }
    y3 = clip - (clip * clip) * (clip * sixth);
  }

  V y0, y1, y2, y3, e, dc;
  V keep, follow, sixth, root2, negativeRoot2;
};
#pragma GCC diagnostic pop

}  // namespace

template <class Out, bool kFourA, bool kFourB>
__attribute__((always_inline)) inline void FilterMoogSI_c::RenderLadderPair(FilterMoogSI_c& a, FilterMoogSI_c& b,
                                                                            int32_t frames, const float* inA,
                                                                            float* const* outA, const float* inB,
                                                                            float* const* outB) {
  using EngineA = LadderEngine<kFourA>;
  using EngineB = LadderEngine<kFourB>;
  Lane<Out, false, EngineA> la(a, inA, inA, outA[0], outA[1]);
  Lane<Out, false, EngineB> lb(b, inB, inB, outB[0], outB[1]);
  const Channel& ca = la.left;
  const Channel& cb = lb.left;
  const Pair root2 = _mm_set1_pd(1.4142135623730951);
  LadderChain<Pair> s{Both(ca.y[0], cb.y[0]),
                      Both(ca.y[1], cb.y[1]),
                      Both(ca.y[2], cb.y[2]),
                      Both(ca.y[3], cb.y[3]),
                      Both(ca.e, cb.e),
                      Both(ca.dc, cb.dc),
                      _mm_set1_pd(EngineA::kDcKeep),
                      _mm_set1_pd(EngineA::kDcFollow),
                      _mm_set1_pd(0.166666),
                      root2,
                      -root2};
  const Pair eighth = _mm_set1_pd(0.125);
  const Pair limit = _mm_set1_pd(static_cast<double>(dsp::kSignalLimit));
  const Pair negativeLimit = _mm_set1_pd(-static_cast<double>(dsp::kSignalLimit));
  const Pair keep = _mm_set1_pd(EngineA::kDcKeep);
  LadderTerms<Pair> q{};
  // The cutoff and resonance q was formed for (none yet).
  float loaded[4] = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f};
  // The step's responses, A and B side by side as floats.
  alignas(16) float y[kStepFrames][2];
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    la.Step(step);
    lb.Step(step);
    // A held note keeps its coefficients (LadderEngine::Step).
    const Ladder& qa = la.engine.held;
    const Ladder& qb = lb.engine.held;
    if (!(qa.cutoff == loaded[0] && qa.resonance == loaded[1] && qb.cutoff == loaded[2] && qb.resonance == loaded[3])) {
      ExpandLadder(q, Both(qa.k, qb.k), Both(qa.p, qb.p), Both(qa.r, qb.r), keep);
      loaded[0] = qa.cutoff;
      loaded[1] = qa.resonance;
      loaded[2] = qb.cutoff;
      loaded[3] = qb.resonance;
    }
    const int32_t end = variator::StepEnd(start, frames);
    for (int32_t i = start; i < end; ++i) {
      // dsp::ClampSample of both inputs (exact in double: the limit is).
      Pair x = Both(static_cast<double>(inA[i]), static_cast<double>(inB[i]));
      x = _mm_and_pd(x, _mm_cmpord_pd(x, x));
      x = _mm_min_pd(limit, _mm_max_pd(negativeLimit, x)) * eighth;
      s.Tick(x, q);
      const Pair heard =
          kFourA == kFourB ? (kFourA ? s.y3 : s.y1) : _mm_shuffle_pd(kFourA ? s.y3 : s.y1, kFourB ? s.y3 : s.y1, 2);
      _mm_storel_pi(reinterpret_cast<__m64*>(y[i - start]), _mm_cvtpd_ps(heard));
    }
    la.PutStep(end - start, &y[0][0], 2);
    lb.PutStep(end - start, &y[0][1], 2);
  }
  Channel& wa = la.left;
  Channel& wb = lb.left;
  Split(s.y0, wa.y[0], wb.y[0]);
  Split(s.y1, wa.y[1], wb.y[1]);
  Split(s.y2, wa.y[2], wb.y[2]);
  Split(s.y3, wa.y[3], wb.y[3]);
  Split(s.e, wa.e, wb.e);
  Split(s.dc, wa.dc, wb.dc);
  la.Finish();
  lb.Finish();
}

// The pair loop twice: once for the SSE2 baseline and once with the
// three-operand (VEX) encodings, which spare the register copies that
// two-operand SSE2 needs and so most of the loop's instructions. Neither
// fuses products, so both round alike.
template <class Out, bool kFourA, bool kFourB>
void FilterMoogSI_c::RenderLadderPairBaseline(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames, const float* inA,
                                              float* const* outA, const float* inB, float* const* outB) {
  RenderLadderPair<Out, kFourA, kFourB>(a, b, frames, inA, outA, inB, outB);
}

template <class Out, bool kFourA, bool kFourB>
__attribute__((target("avx"))) void FilterMoogSI_c::RenderLadderPairVex(FilterMoogSI_c& a, FilterMoogSI_c& b,
                                                                        int32_t frames, const float* inA,
                                                                        float* const* outA, const float* inB,
                                                                        float* const* outB) {
  RenderLadderPair<Out, kFourA, kFourB>(a, b, frames, inA, outA, inB, outB);
}

// Two voices' pairs in AVX's four lanes of doubles: as fast per sample as
// one pair in two, since a pair alone leaves the processor waiting on its
// chain. Written with the compiler's vector types, the same operations in
// the same order as the pair loop above (no fused products either), so
// every lane rounds as the scalar filter does. The control step and the
// gain/pan stage run four lanes wide too, and the inputs and outputs are
// turned between lanes and frames eight frames at a time, so that little
// but the chains is left per frame.
namespace {

typedef double Doubles4 __attribute__((vector_size(32)));

}  // namespace

// The per-step control work of the four lanes, four wide: the same clamps,
// operations and order as LadderEngine::Step and Lane::Step, so each lane's
// values are bit for bit the single filter's. Only inlined into AVX code.
namespace {

#define QUAD_INLINE __attribute__((target("avx"), always_inline)) inline

// dsp::ClampFinite, lane by lane (max/min keep x where std::clamp does).
QUAD_INLINE __m128 ClampFinite4(__m128 x, float lo, float hi, float ifNan) {
  const __m128 held = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(lo)), _mm_set1_ps(hi));
  return _mm_blendv_ps(held, _mm_set1_ps(ifNan), _mm_cmpunord_ps(x, x));
}

// ClampFinite4 with 0 for not a number: the mask clears those lanes, where
// a blend would take a zero register and the compiler a second compare.
QUAD_INLINE __m128 ClampFiniteOrZero4(__m128 x, float lo, float hi) {
  const __m128 held = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(lo)), _mm_set1_ps(hi));
  return _mm_andnot_ps(_mm_cmpunord_ps(x, x), held);
}

// Stream s's value at step of each lane: lanes 0, 1 from the parked pair's
// table, lanes 2, 3 from the other's (see kPairRowStride).
QUAD_INLINE __m128 GatherRows(const float* parked, const float* live, int32_t s, int32_t step) {
  const int32_t first = FilterMoogSI_c::PairRow(0, s) * FilterMoogSI_c::kPairRowStride + step;
  const int32_t second = FilterMoogSI_c::PairRow(1, s) * FilterMoogSI_c::kPairRowStride + step;
  return _mm_set_ps(live[second], live[first], parked[second], parked[first]);
}

// The resonance, gain and pan of each lane from the pairs' holds (lanes 0, 1
// from parked, 2, 3 from live): the values GatherRows would read at any
// step where both holds say all of them hold.
QUAD_INLINE void HeldLanes(const StreamHold& parked, const StreamHold& live, __m128& resonance, __m128& gain,
                           __m128& pan) {
  using F = FilterMoogSI_c;
  static_assert(F::PairRow(0, F::kPairResonance) == 1 && F::PairRow(1, F::kPairResonance) == 3 &&
                F::PairRow(1, F::kPairGain) == F::PairRow(0, F::kPairGain) + 1 &&
                F::PairRow(1, F::kPairPan) == F::PairRow(0, F::kPairPan) + 1);
  resonance = _mm_shuffle_ps(_mm_loadu_ps(parked.value), _mm_loadu_ps(live.value), _MM_SHUFFLE(3, 1, 3, 1));
  constexpr int32_t kGain = F::PairRow(0, F::kPairGain);
  constexpr int32_t kPan = F::PairRow(0, F::kPairPan);
  // Two floats at a time through the unaligned 64-bit load.
  const auto two = [](const float* at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)); };
  gain = _mm_castsi128_ps(_mm_unpacklo_epi64(two(parked.value + kGain), two(live.value + kGain)));
  pan = _mm_castsi128_ps(_mm_unpacklo_epi64(two(parked.value + kPan), two(live.value + kPan)));
}

// variator::SmoothPan.
QUAD_INLINE __m128 SmoothPan4(__m128 state, __m128 pan) {
  const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_add_ps(pan, _mm_set1_ps(1.0f)), _mm_set1_ps(0.25f)),
                              _mm_mul_ps(state, _mm_set1_ps(0.75f)));
  return ClampFinite4(s, 0.00001f, 1.99999f, 0.00001f);
}

// Each half of four rows of eight transposed on its own: eight frames of
// four lanes into four lanes' frames 0..3 | 4..7, or back.
QUAD_INLINE void Transpose8(__m256 (&v)[4]) {
  const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]);
  const __m256 t1 = _mm256_unpackhi_ps(v[0], v[1]);
  const __m256 t2 = _mm256_unpacklo_ps(v[2], v[3]);
  const __m256 t3 = _mm256_unpackhi_ps(v[2], v[3]);
  v[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
  v[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
  v[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
  v[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// dsp::ClampSample (exact before the conversion to double: the limit is a
// float). x is a number once masked, so the limits may be the second
// operands, which an instruction can read from memory: no register is
// taken for them.
QUAD_INLINE __m256 ClampSample8(__m256 x) {
  x = _mm256_and_ps(x, _mm256_cmp_ps(x, x, _CMP_ORD_Q));
  return _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-dsp::kSignalLimit)), _mm256_set1_ps(dsp::kSignalLimit));
}

template <class Out>
QUAD_INLINE void Put8(float* out, __m256 v) {
  if constexpr (std::is_same_v<Out, variator::MixOut>)
    _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), v));
  else
    _mm256_storeu_ps(out, v);
}

// Left or right of a step's eight frames (lanes side by side) out lane by
// lane.
template <class Out>
QUAD_INLINE void PutStep8(float* const (&out)[4], int32_t start, const __m128 (&frame)[8]) {
  __m256 v[4];
  for (int32_t k = 0; k < 4; ++k) v[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(frame[k]), frame[k + 4], 1);
  Transpose8(v);
  for (int32_t j = 0; j < 4; ++j) Put8<Out>(out[j] + start, v[j]);
}

using Ladder = FilterMoogSI_c::Ladder;
// A Ladder record is four doubles: k, p, r, then the cutoff and resonance it
// was made for.
static_assert(offsetof(Ladder, p) == offsetof(Ladder, k) + 8 && offsetof(Ladder, r) == offsetof(Ladder, k) + 16 &&
              offsetof(Ladder, cutoff) == offsetof(Ladder, k) + 24 &&
              offsetof(Ladder, resonance) == offsetof(Ladder, k) + 28 && sizeof(Ladder) == 32);

// Four rows of four doubles into four columns, or back.
QUAD_INLINE void Transpose4(__m256d& a, __m256d& b, __m256d& c, __m256d& d) {
  const __m256d t0 = _mm256_unpacklo_pd(a, b);
  const __m256d t1 = _mm256_unpackhi_pd(a, b);
  const __m256d t2 = _mm256_unpacklo_pd(c, d);
  const __m256d t3 = _mm256_unpackhi_pd(c, d);
  a = _mm256_permute2f128_pd(t0, t2, 0x20);
  b = _mm256_permute2f128_pd(t1, t3, 0x20);
  c = _mm256_permute2f128_pd(t0, t2, 0x31);
  d = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// Two doubles of each row into two columns: rows 0 and 2, 1 and 3 loaded
// side by side, so that one unpack within the halves makes each column.
QUAD_INLINE void Columns2(const double* const (&row)[4], int32_t at, Doubles4& a, Doubles4& b) {
  const __m256d even =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row[0] + at)), _mm_loadu_pd(row[2] + at), 1);
  const __m256d odd =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row[1] + at)), _mm_loadu_pd(row[3] + at), 1);
  a = _mm256_unpacklo_pd(even, odd);
  b = _mm256_unpackhi_pd(even, odd);
}

QUAD_INLINE void Columns4(const double* const (&row)[4], int32_t at, Doubles4& a, Doubles4& b, Doubles4& c,
                          Doubles4& d) {
  Columns2(row, at, a, b);
  Columns2(row, at + 2, c, d);
}

// The four lanes' Ladder records turned into columns: the base
// coefficients, the terms formed from them, and the cutoff and resonance
// they were made for.
QUAD_INLINE void LoadLadders(FilterMoogSI_c::Ladder* const (&l)[4], const Doubles4& keep, LadderTerms<Doubles4>& q,
                             __m128& cutoff, __m128& resonance) {
  const double* const row[4] = {&l[0]->k, &l[1]->k, &l[2]->k, &l[3]->k};
  Doubles4 k, p, r, held;
  Columns4(row, 0, k, p, r, held);
  ExpandLadder(q, k, p, r, keep);
  // held: lane by lane the cutoff, then the resonance.
  const __m128 low = _mm256_castps256_ps128(_mm256_castpd_ps(held));
  const __m128 high = _mm256_extractf128_ps(_mm256_castpd_ps(held), 1);
  cutoff = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
  resonance = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

// A ladder lane's memory in a channel record: y1..y4, then e and dc.
static_assert(offsetof(FilterMoogSI_c::Channel, e) == offsetof(FilterMoogSI_c::Channel, y) + 4 * sizeof(double) &&
              offsetof(FilterMoogSI_c::Channel, dc) == offsetof(FilterMoogSI_c::Channel, y) + 5 * sizeof(double));

// SettleLadder of four lanes' values: denormals flushed; the lanes that are
// finite (every bit set) or not (none).
QUAD_INLINE __m256d SettleLanes(Doubles4& v) {
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
  const __m256d infinity = _mm256_set1_pd(std::numeric_limits<double>::infinity());
  v = _mm256_andnot_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(static_cast<double>(dsp::kTiny)), _CMP_LT_OQ), v);
  return _mm256_cmp_pd(magnitude, infinity, _CMP_LT_OQ);
}

#undef QUAD_INLINE

}  // namespace

template <class Out>
__attribute__((target("avx"))) bool FilterMoogSI_c::RenderLadderQuadAvx(PairBatch& batch, int32_t frames,
                                                                        float* const (*live)[2]) {
  using V = Doubles4;
  FilterMoogSI_c& a = *batch.filter[2];
  FilterMoogSI_c& b = *batch.filter[3];
  FilterMoogSI_c* const f[4] = {batch.filter[0], batch.filter[1], &a, &b};
  const float* const in[4] = {batch.in[0], batch.in[1], batch.liveIn[0], batch.liveIn[1]};
  float* const outLeft[4] = {batch.out[0][0], batch.out[1][0], live[0][0], live[1][0]};
  float* const outRight[4] = {batch.out[0][1], batch.out[1][1], live[0][1], live[1][1]};
  // The parked pair's streams are the batch's copies (what they were read
  // from may have been rewritten since).
  const float* const parkedRows = batch.parkedRows;
  DRAVO_ASSERT(IsPairTable(a, b));
  const float* const liveRows = a.cutoffStream_;
  // Streams that hold one value through the piece in all four lanes are
  // read from the two voices' holds: a line each, rather than a row per
  // stream and voice. The parked pair's hold is its own only while its
  // rows are read in place (a copy of them has none).
  constexpr uint32_t kHeldRows = (1u << PairRow(0, kPairResonance)) | (1u << PairRow(1, kPairResonance)) |
                                 (1u << PairRow(0, kPairGain)) | (1u << PairRow(1, kPairGain)) |
                                 (1u << PairRow(0, kPairPan)) | (1u << PairRow(1, kPairPan));
  const StreamHold* const liveHold = a.PairHold();
  const StreamHold* const parkedHold = batch.parkedHold;
  const bool held =
      liveHold != nullptr && parkedHold != nullptr && (liveHold->held & parkedHold->held & kHeldRows) == kHeldRows;
  constexpr float kGain = LadderEngine<true>::kGainFactor;
  // Lane::Step's clamps (and the gain factor), the same held or gathered.
#define QUAD_RESONANCE(x) ClampFinite4(x, kLadderResonanceLow, kLadderResonanceHigh, kLadderResonanceHigh)
#define QUAD_TARGET(x) \
  _mm_mul_ps(ClampFiniteOrZero4(x, -variator::kStreamGainLimit, variator::kStreamGainLimit), _mm_set1_ps(kGain))
  __m128 heldResonance = _mm_setzero_ps(), heldTarget = _mm_setzero_ps(), heldPan = _mm_setzero_ps();
  if (held) {
    HeldLanes(*parkedHold, *liveHold, heldResonance, heldTarget, heldPan);
    heldResonance = QUAD_RESONANCE(heldResonance);
    heldTarget = QUAD_TARGET(heldTarget);
  }
  LadderChain<V> s;
  Ladder* const ladder[4] = {&f[0]->ladder_, &f[1]->ladder_, &f[2]->ladder_, &f[3]->ladder_};
  {
    const double* const memory[4] = {f[0]->left_.y, f[1]->left_.y, f[2]->left_.y, f[3]->left_.y};
    Columns4(memory, 0, s.y0, s.y1, s.y2, s.y3);
    Columns2(memory, 4, s.e, s.dc);
  }
  // A filter's gain and pan state side by side: one load and one store
  // each per lane.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  static_assert(offsetof(FilterMoogSI_c, panState_) == offsetof(FilterMoogSI_c, gain_) + sizeof(float));
#pragma GCC diagnostic pop
  const auto gainPanOf = [&](int32_t j, int32_t k) {
    // Lane j's gain and pan, then lane k's: two loads into the halves.
    const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&f[j]->gain_)));
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(&f[k]->gain_));
  };
  const __m128 gainPan01 = gainPanOf(0, 1);
  const __m128 gainPan23 = gainPanOf(2, 3);
  __m128 gain = _mm_shuffle_ps(gainPan01, gainPan23, _MM_SHUFFLE(2, 0, 2, 0));
  __m128 pan = _mm_shuffle_ps(gainPan01, gainPan23, _MM_SHUFFLE(3, 1, 3, 1));
  __m128 increment = _mm_setzero_ps();
  s.keep = _mm256_set1_pd(LadderEngine<true>::kDcKeep);
  s.follow = _mm256_set1_pd(LadderEngine<true>::kDcFollow);
  s.sixth = _mm256_set1_pd(0.166666);
  s.root2 = _mm256_set1_pd(1.4142135623730951);
  s.negativeRoot2 = _mm256_set1_pd(-1.4142135623730951);
  const V eighth = _mm256_set1_pd(0.125);
  LadderTerms<V> q;
  __m128 loadedCutoff, loadedResonance;
  LoadLadders(ladder, s.keep, q, loadedCutoff, loadedResonance);
  // Lanes heard after their second pole take it, the others their fourth:
  // a paired lane's response is kLp12 (-1, every bit set) or kLp24 (0), so
  // the response itself is the lane's choice.
  static_assert(kLp12 == -1 && kLp24 == 0);
  // The four bytes inserted straight from the filters, then widened.
  __m128i responses = _mm_cvtsi32_si128(static_cast<uint8_t>(f[0]->response_));
  responses = _mm_insert_epi8(responses, f[1]->response_, 1);
  responses = _mm_insert_epi8(responses, f[2]->response_, 2);
  responses = _mm_insert_epi8(responses, f[3]->response_, 3);
  const __m128 twoPoles = _mm_castsi128_ps(_mm_cvtepi8_epi32(responses));
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    // A held note keeps its coefficients (LadderEngine::Step).
    const __m128 c = ClampFinite4(GatherRows(parkedRows, liveRows, kPairCutoff, step), kLadderCutoffLow, 1.0f, 1.0f);
    __m128 r = heldResonance, panValue = heldPan, target = heldTarget;
    if (!held) {
      r = QUAD_RESONANCE(GatherRows(parkedRows, liveRows, kPairResonance, step));
      panValue = GatherRows(parkedRows, liveRows, kPairPan, step);
      target = QUAD_TARGET(GatherRows(parkedRows, liveRows, kPairGain, step));
    }
    // Every lane alike is the held note's way: one test per step.
    const int same = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(c, loadedCutoff), _mm_cmpeq_ps(r, loadedResonance)));
    if (same != 15) {
      const int moved = ~same & 15;
      alignas(16) float cv[4], rv[4];
      _mm_store_ps(cv, c);
      _mm_store_ps(rv, r);
      for (int32_t j = 0; j < 4; ++j)
        if (moved & (1 << j)) f[j]->LadderCoefficients(f[j]->ladder_, cv[j], rv[j]);
      LoadLadders(ladder, s.keep, q, loadedCutoff, loadedResonance);
    }
    // The gain/pan stage (Lane::Step).
    pan = SmoothPan4(pan, panValue);
    increment = _mm_mul_ps(_mm_sub_ps(target, gain), _mm_set1_ps(0.125f));
    const __m128 leftPan = _mm_sub_ps(_mm_set1_ps(2.0f), pan);
    const int32_t n = std::min(frames - start, kStepFrames);
    // The step's inputs frame by frame (lanes side by side), and its
    // outputs so.
    __m128 x4[kStepFrames];
    __m128 left[kStepFrames], right[kStepFrames];
    // One frame of the four lanes (a macro: a lambda would not take the
    // function's target).
#define QUAD_TICK(i)                                                                             \
  do {                                                                                           \
    s.Tick(_mm256_cvtps_pd(x4[i]) * eighth, q);                                                  \
    const __m128 y = _mm_blendv_ps(_mm256_cvtpd_ps(s.y3), _mm256_cvtpd_ps(s.y1), twoPoles);      \
    gain = _mm_add_ps(gain, increment);                                                          \
    left[i] = _mm_mul_ps(_mm_mul_ps(leftPan, gain), y);                                          \
    right[i] = _mm_mul_ps(_mm_mul_ps(pan, gain), y);                                             \
  } while (false)
    if (n == kStepFrames) {
      __m256 v[4];
      for (int32_t j = 0; j < 4; ++j) v[j] = ClampSample8(_mm256_loadu_ps(in[j] + start));
      Transpose8(v);
      for (int32_t k = 0; k < 4; ++k) {
        x4[k] = _mm256_castps256_ps128(v[k]);
        x4[k + 4] = _mm256_extractf128_ps(v[k], 1);
      }
      // A whole step in straight code: no count to keep per frame.
#pragma GCC unroll 8
      for (int32_t i = 0; i < kStepFrames; ++i) QUAD_TICK(i);
      // Lane after lane, as the filters alone add them into a bus the
      // voices share (a bus's left and right are apart).
      PutStep8<Out>(outLeft, start, left);
      PutStep8<Out>(outRight, start, right);
    } else {
      for (int32_t i = 0; i < n; ++i)
        x4[i] = _mm256_castps256_ps128(ClampSample8(_mm256_castps128_ps256(
            _mm_set_ps(in[3][start + i], in[2][start + i], in[1][start + i], in[0][start + i]))));
      for (int32_t i = 0; i < n; ++i) QUAD_TICK(i);
      for (int32_t j = 0; j < 4; ++j) {
        float* l = outLeft[j] + start;
        float* rr = outRight[j] + start;
        for (int32_t i = 0; i < n; ++i) {
          Out::Put(l, left[i][j]);
          Out::Put(rr, right[i][j]);
        }
      }
    }
  }
#undef QUAD_TICK
#undef QUAD_RESONANCE
#undef QUAD_TARGET
  // SettleLadder of the four lanes at once: denormals flushed, a lane that
  // turned non-finite cleared (a ladder has no delay lines to clear).
  // Member by member: a list of pointers to the lanes' memory would keep
  // all of it on the stack through the loop above.
  const __m256d finiteY = _mm256_and_pd(_mm256_and_pd(SettleLanes(s.y0), SettleLanes(s.y1)),
                                        _mm256_and_pd(SettleLanes(s.y2), SettleLanes(s.y3)));
  const int finite = _mm256_movemask_pd(_mm256_and_pd(finiteY, _mm256_and_pd(SettleLanes(s.e), SettleLanes(s.dc))));
  // Gain 0, pan 0, gain 1, pan 1, then lanes 2 and 3 so.
  const __m128 gainPanBackLow = _mm_unpacklo_ps(gain, pan);
  const __m128 gainPanBackHigh = _mm_unpackhi_ps(gain, pan);
  _mm_storel_pi(reinterpret_cast<__m64*>(&f[0]->gain_), gainPanBackLow);
  _mm_storeh_pi(reinterpret_cast<__m64*>(&f[1]->gain_), gainPanBackLow);
  _mm_storel_pi(reinterpret_cast<__m64*>(&f[2]->gain_), gainPanBackHigh);
  _mm_storeh_pi(reinterpret_cast<__m64*>(&f[3]->gain_), gainPanBackHigh);
  // The lanes' memory back into their records, turned as it was read.
  {
    __m256d y[4] = {s.y0, s.y1, s.y2, s.y3};
    Transpose4(y[0], y[1], y[2], y[3]);
    const __m256d low = _mm256_unpacklo_pd(s.e, s.dc);
    const __m256d high = _mm256_unpackhi_pd(s.e, s.dc);
    const __m128d ed[4] = {_mm256_castpd256_pd128(low), _mm256_castpd256_pd128(high), _mm256_extractf128_pd(low, 1),
                           _mm256_extractf128_pd(high, 1)};
    for (int32_t j = 0; j < 4; ++j) {
      _mm256_storeu_pd(f[j]->left_.y, y[j]);
      _mm_storeu_pd(&f[j]->left_.e, ed[j]);
    }
  }
  if (finite != 15) {
    for (int32_t j = 0; j < 4; ++j) {
      if (!(finite & (1 << j))) f[j]->ClearFilter();
    }
  }
  return EndQuadWrites(batch);
}

bool FilterMoogSI_c::EndQuadWrites(PairBatch& batch) {
  // A parked write into a bus that a or b writes too (the buses all
  // voices add into) ends with theirs: both were begun in place, and a
  // second end of the same state changes nothing.
  InBuffer2_c* const outA = batch.filter[2]->patchLinkA_;
  InBuffer2_c* const outB = batch.filter[3]->patchLinkA_;
  InBuffer2_c* const out0 = batch.filter[0]->patchLinkA_;
  InBuffer2_c* const out1 = batch.filter[1]->patchLinkA_;
  batch.filter[0] = nullptr;
  batch.filter[1] = nullptr;
  // The usual end, the parked pair's first and second filters writing
  // where a and b do, in line with no call: no register to keep across
  // one. a's and b's writes were begun in place (BeginDirectStereoWrite: a
  // usable bus, so a valid one, no scratch) and nothing wrote these buses
  // since, so both take the in-line end.
  if (out0 == outA && out1 == outB) {
    outA->EndWriteBegunInPlace();
    outB->EndWriteBegunInPlace();
    return true;
  }
  return EndQuadWritesOf(out0, out1, outA, outB);
}

__attribute__((noinline)) bool FilterMoogSI_c::EndQuadWritesOf(InBuffer2_c* out0, InBuffer2_c* out1, InBuffer2_c* outA,
                                                               InBuffer2_c* outB) {
  if (out0 != outA && out0 != outB) out0->EndStereoWrite();
  if (out1 != outA && out1 != outB) out1->EndStereoWrite();
  outA->EndStereoWrite();
  outB->EndStereoWrite();
  return true;
}

namespace {

bool HasVexEncodings() {
  // May run before the library's own start-up has read the processor.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}

const bool kVexEncodings = HasVexEncodings();
// kVexEncodings unless the baseline loop is asked for: one load per pair.
std::atomic<bool> gVexPairLoop{kVexEncodings};

bool UseVex() {
  return gVexPairLoop.load(std::memory_order_relaxed);
}

}  // namespace

void FilterMoogSI_c::UseBaselinePairLoop(bool baseline) {
  gVexPairLoop.store(kVexEncodings && !baseline, std::memory_order_relaxed);
}

template <class Out, bool kFourA, bool kFourB>
void FilterMoogSI_c::RenderLadderPairOn(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames, const float* inA,
                                        float* const* outA, const float* inB, float* const* outB) {
  if (UseVex())
    RenderLadderPairVex<Out, kFourA, kFourB>(a, b, frames, inA, outA, inB, outB);
  else
    RenderLadderPairBaseline<Out, kFourA, kFourB>(a, b, frames, inA, outA, inB, outB);
}

void FilterMoogSI_c::RenderLadderPairOf(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames, const float* inA,
                                        float* const* outA, const float* inB, float* const* outB) {
  a.ForOutputPolicy([&](auto policy) {
    using Out = decltype(policy);
    const bool fourA = a.response_ == kLp24;
    const bool fourB = b.response_ == kLp24;
    if (fourA && fourB)
      RenderLadderPairOn<Out, true, true>(a, b, frames, inA, outA, inB, outB);
    else if (fourA)
      RenderLadderPairOn<Out, true, false>(a, b, frames, inA, outA, inB, outB);
    else if (fourB)
      RenderLadderPairOn<Out, false, true>(a, b, frames, inA, outA, inB, outB);
    else
      RenderLadderPairOn<Out, false, false>(a, b, frames, inA, outA, inB, outB);
  });
}

namespace {

// The first count (1..8) of eight floats.
__attribute__((target("avx"), always_inline)) inline __m256i FirstOfEight(int32_t count) {
  alignas(32) static constexpr int32_t kMask[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask + 8 - count));
}

// count floats (up to kMaxFrames) in runs of eight into a batch array of
// kMaxFrames (or kSteps) floats, the last run's load masked so that nothing
// past count is read; its store is whole (the array has room for it, and a
// masked store costs far more than a masked load on some processors): a
// piece of 16 frames parks ten runs of one or two loads where library
// copies cost a call each.
__attribute__((target("avx"), always_inline)) inline void CopyRuns(float* to, const float* from, int32_t count) {
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) _mm256_storeu_ps(to + i, _mm256_loadu_ps(from + i));
  if (i < count) _mm256_storeu_ps(to + i, _mm256_maskload_ps(from + i, FirstOfEight(count - i)));
}

// CopyRuns of two arrays of the same count in one loop: one count to keep,
// and two runs of each per round, then one run left.
__attribute__((target("avx"), always_inline)) inline void CopyRunsOfTwo(float* toA, const float* fromA, float* toB,
                                                                        const float* fromB, int32_t count) {
  const auto run = [&](int32_t i) __attribute__((target("avx"), always_inline)) {
    _mm256_storeu_ps(toA + i, _mm256_loadu_ps(fromA + i));
    _mm256_storeu_ps(toB + i, _mm256_loadu_ps(fromB + i));
  };
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    run(i);
    run(i + 8);
  }
  if (i + 8 <= count) {
    run(i);
    i += 8;
  }
  if (i < count) {
    const __m256i mask = FirstOfEight(count - i);
    _mm256_storeu_ps(toA + i, _mm256_maskload_ps(fromA + i, mask));
    _mm256_storeu_ps(toB + i, _mm256_maskload_ps(fromB + i, mask));
  }
}

}  // namespace

// Only the four-lane (AVX) path parks.
__attribute__((target("avx"))) bool FilterMoogSI_c::Park(const FilterMoogSI_c& a, const FilterMoogSI_c& b,
                                                         int32_t frames, PairBatch& batch, const float* inA,
                                                         const float* inB) {
  static_assert(PairBatch::kSteps % 8 == 0 && kMaxFrames % 8 == 0);
  DRAVO_ASSERT(batch.filter[0] == &a && batch.filter[1] == &b);
  batch.frames = frames;
  CopyRunsOfTwo(batch.in[0], inA, batch.in[1], inB, frames);
  // A table that stays as it is until the pair is rendered is read there.
  // Both kept, as rows 0 and 1 of a table (IsPairTable's flags), in one
  // test of both bytes.
  constexpr uint32_t kKeptRows = kRowsKept | kRowsOf;
  constexpr uint32_t kKeptPair = (kRowsKept | 1) | (kRowsKept | 2) << 8;
  if (((a.pairRows_ & kKeptRows) | (b.pairRows_ & kKeptRows) << 8) == kKeptPair &&
      reinterpret_cast<uintptr_t>(b.cutoffStream_) - reinterpret_cast<uintptr_t>(a.cutoffStream_) ==
          static_cast<uintptr_t>(PairRow(1, kPairCutoff)) * kPairRowStride * sizeof(float)) {
    DRAVO_ASSERT(IsPairTable(a, b));
    batch.parkedRows = a.cutoffStream_;
    batch.parkedHold = a.PairHold();
    return true;
  }
  batch.parkedRows = batch.streams[0];
  // A copy of the rows has no hold.
  batch.parkedHold = nullptr;
  // frames is at least 1.
  const int32_t steps = static_cast<int32_t>((static_cast<uint32_t>(frames) + kStepFrames - 1) / kStepFrames);
  if (steps <= 8) {
    // Small pieces (up to 64 frames): one run per stream.
    const __m256i mask = FirstOfEight(steps);
    float(*const rows)[kPairRowStride] = batch.streams;
    _mm256_storeu_ps(rows[PairRow(0, kPairCutoff)], _mm256_maskload_ps(a.cutoffStream_, mask));
    _mm256_storeu_ps(rows[PairRow(0, kPairResonance)], _mm256_maskload_ps(a.resonanceStream_, mask));
    _mm256_storeu_ps(rows[PairRow(0, kPairGain)], _mm256_maskload_ps(a.gainStream_, mask));
    _mm256_storeu_ps(rows[PairRow(0, kPairPan)], _mm256_maskload_ps(a.panStream_, mask));
    _mm256_storeu_ps(rows[PairRow(1, kPairCutoff)], _mm256_maskload_ps(b.cutoffStream_, mask));
    _mm256_storeu_ps(rows[PairRow(1, kPairResonance)], _mm256_maskload_ps(b.resonanceStream_, mask));
    _mm256_storeu_ps(rows[PairRow(1, kPairGain)], _mm256_maskload_ps(b.gainStream_, mask));
    _mm256_storeu_ps(rows[PairRow(1, kPairPan)], _mm256_maskload_ps(b.panStream_, mask));
  } else {
    CopyPairRows(batch.streams, a, b, steps);
  }
  return true;
}

__attribute__((noinline)) bool FilterMoogSI_c::FlushAndPark(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames,
                                                            PairBatch& batch) {
  FlushPairs(batch);
  // The pair was begun as lanes 2 and 3; it waits as lanes 0 and 1.
  batch.filter[0] = batch.filter[2];
  batch.filter[1] = batch.filter[3];
  batch.out[0][0] = batch.out[2][0];
  batch.out[0][1] = batch.out[2][1];
  batch.out[1][0] = batch.out[3][0];
  batch.out[1][1] = batch.out[3][1];
  return Park(a, b, frames, batch, batch.liveIn[0], batch.liveIn[1]);
}

// Out of line, so that Park of the usual piece needs no stack frame.
__attribute__((target("avx"), noinline)) void FilterMoogSI_c::CopyPairRows(float (*rows)[kPairRowStride],
                                                                           const FilterMoogSI_c& a,
                                                                           const FilterMoogSI_c& b, int32_t steps) {
  const float* const streams[2][4] = {{a.cutoffStream_, a.resonanceStream_, a.gainStream_, a.panStream_},
                                      {b.cutoffStream_, b.resonanceStream_, b.gainStream_, b.panStream_}};
  for (int32_t n = 0; n < 2; ++n)
    for (int32_t k = 0; k < 4; ++k) CopyRuns(rows[PairRow(n, k)], streams[n][k], steps);
}

inline bool FilterMoogSI_c::IsPairTable(const FilterMoogSI_c& a, const FilterMoogSI_c& b) {
  return (a.pairRows_ & kRowsOf) == 1 && (b.pairRows_ & kRowsOf) == 2 &&
         reinterpret_cast<uintptr_t>(b.cutoffStream_) - reinterpret_cast<uintptr_t>(a.cutoffStream_) ==
             static_cast<uintptr_t>(PairRow(1, kPairCutoff)) * kPairRowStride * sizeof(float);
}

// fn runs while the parked filters read the batch's copies of their streams.
template <class Fn>
void FilterMoogSI_c::WithParkedStreams(PairBatch& batch, Fn&& fn) {
  const float* kept[2][4];
  for (int32_t n = 0; n < 2; ++n) {
    FilterMoogSI_c& f = *batch.filter[n];
    const float** const streams[4] = {&f.cutoffStream_, &f.resonanceStream_, &f.gainStream_, &f.panStream_};
    for (int32_t s = 0; s < 4; ++s) {
      kept[n][s] = *streams[s];
      *streams[s] = batch.parkedRows + PairRow(n, s) * kPairRowStride;
    }
  }
  fn();
  for (int32_t n = 0; n < 2; ++n) {
    FilterMoogSI_c& f = *batch.filter[n];
    const float** const streams[4] = {&f.cutoffStream_, &f.resonanceStream_, &f.gainStream_, &f.panStream_};
    for (int32_t s = 0; s < 4; ++s) *streams[s] = kept[n][s];
    f.SettleLadder();
    f.patchLinkA_->EndStereoWrite();
  }
  batch.filter[0] = nullptr;
  batch.filter[1] = nullptr;
}

void FilterMoogSI_c::FlushPairs(PairBatch& batch) {
  if (batch.filter[0] == nullptr) return;
  FilterMoogSI_c& c = *batch.filter[0];
  FilterMoogSI_c& d = *batch.filter[1];
  WithParkedStreams(
      batch, [&] { RenderLadderPairOf(c, d, batch.frames, batch.in[0], batch.out[0], batch.in[1], batch.out[1]); });
}

inline uint8_t FilterMoogSI_c::PairWay() const {
  DRAVO_ASSERT((pairWay_ != 0) == (currentParameters_ && ready_ && (response_ == kLp12 || response_ == kLp24) &&
                                   busA_ && patchLinkA_ && busA_ != patchLinkA_));
  DRAVO_ASSERT(pairWay_ == 0 || pairWay_ == (pairStoresOutput_ ? kPairStores : kPairAdds));
  return pairWay_;
}

bool FilterMoogSI_c::ProcessPair(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames, PairBatch* batch) {
  // PieceFrames, with one test for the usual 1..kMaxFrames.
  if (static_cast<uint32_t>(frames) - 1u >= static_cast<uint32_t>(kMaxFrames)) {
    frames = PieceFrames(frames);
    if (frames == 0) return false;
  }
  // Two outputs, neither read by the other filter, both added to or both
  // stored (each filter's own bus pair is distinct, see PairWay; distinct
  // outputs make distinct filters). Both flags and the output policies in
  // one test.
  const uint8_t way = a.PairWay();
  if (way == 0 || way != b.PairWay() || a.patchLinkA_ == b.patchLinkA_ || a.busA_ == b.patchLinkA_ ||
      b.busA_ == a.patchLinkA_)
    return false;
  // Inputs the buses hand out as they are, mono or empty, and outputs that
  // take a stereo write in place; every other case goes through Process,
  // which renders the same. The reads change nothing, and no output is an
  // input of the pair, so they may come first.
  const bool inPlace = InBuffer2_c::MonoInStereoOut(*a.busA_, *b.busA_, *a.patchLinkA_, *b.patchLinkA_);
  if (inPlace) [[likely]]
    return ProcessPairOf<true>(a, b, frames, a.busA_->ReadOfOwnedMono(), b.busA_->ReadOfOwnedMono(), batch);
  const float* const inA = a.busA_->DirectMonoRead();
  const float* const inB = b.busA_->DirectMonoRead();
  if (inA == nullptr || inB == nullptr) return false;
  return ProcessPairOf<false>(a, b, frames, inA, inB, batch);
}

template <bool kInPlace>
__attribute__((always_inline)) inline bool FilterMoogSI_c::ProcessPairOf(FilterMoogSI_c& a, FilterMoogSI_c& b,
                                                                         int32_t frames, const float* inA,
                                                                         const float* inB, PairBatch* batch) {
  // A batch pairs voices only where the four-lane loop runs (a pair waits
  // only where it ran when the pair parked, which it still may), and only
  // pairs that add (or store) alike over the same piece.
  if (batch == nullptr) return ProcessPairAlone(a, b, frames, inA, inB);
  // Every call from here on is the last (a jump): the outputs are begun
  // into the batch's lanes (0 and 1 where nothing waits, so that the pair
  // parks where it is; 2 and 3 otherwise), and a pending recalculation is
  // taken after both (it derives what only follows the parameters, which
  // no output write reads).
  if (batch->filter[0] != nullptr) return BeginInBatch<2, kInPlace>(a, b, frames, inA, inB, *batch);
  if (!UseVex()) return ProcessPairAlone(a, b, frames, inA, inB);
  return BeginInBatch<0, kInPlace>(a, b, frames, inA, inB, *batch);
}

template <int32_t kLane, bool kInPlace>
__attribute__((always_inline)) inline bool FilterMoogSI_c::BeginInBatch(FilterMoogSI_c& a, FilterMoogSI_c& b,
                                                                        int32_t frames, const float* inA,
                                                                        const float* inB, PairBatch& batch) {
  if constexpr (kInPlace) {
    a.patchLinkA_->BeginWriteOfOwnedStereo(&batch.out[kLane][0], &batch.out[kLane][1]);
    b.patchLinkA_->BeginWriteOfOwnedStereo(&batch.out[kLane + 1][0], &batch.out[kLane + 1][1]);
  } else {
    if (!a.patchLinkA_->BeginDirectStereoWrite(&batch.out[kLane][0], &batch.out[kLane][1])) return false;
    if (!b.patchLinkA_->BeginDirectStereoWrite(&batch.out[kLane + 1][0], &batch.out[kLane + 1][1]))
      return RenderFirstAlone(a, b, frames, inA, batch.out[kLane]);
  }
  batch.filter[kLane] = &a;
  batch.filter[kLane + 1] = &b;
  // Both flags read, then one test.
  const bool requests = (static_cast<int>(a.recalculateRequest_.load(std::memory_order_relaxed)) |
                         static_cast<int>(b.recalculateRequest_.load(std::memory_order_relaxed))) != 0;
  // Park takes the inputs as they are (it copies them at once); the
  // four-lane loop and the way below read them from the batch.
  if (kLane != 0 || requests) {
    batch.liveIn[0] = inA;
    batch.liveIn[1] = inB;
  }
  // A pending recalculation takes a way of its own, so that this one has
  // no call to return from.
  if (requests) return RenderBatchAfterRequests(a, b, frames, batch, kLane);
  if constexpr (kLane == 0) return Park(a, b, frames, batch, inA, inB);
  return RenderBatch(a, b, frames, batch);
}

__attribute__((noinline)) bool FilterMoogSI_c::RenderBatch(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames,
                                                           PairBatch& batch) {
  DRAVO_ASSERT(batch.filter[2] == &a && batch.filter[3] == &b);
  const FilterMoogSI_c& parked = *batch.filter[0];
  // The four-lane loop reads the other pair's streams in place, as their
  // table's rows: a pair bound otherwise waits instead. The writes stay
  // open until the pair is rendered.
  if (batch.frames != frames || parked.pairStoresOutput_ != a.pairStoresOutput_ || !IsPairTable(a, b))
    return FlushAndPark(a, b, frames, batch);
  // The four-lane loop reads the parked streams from the batch, settles
  // its lanes and ends their writes itself.
  if (a.pairStoresOutput_) return RenderLadderQuadAvx<variator::StoreOut>(batch, frames, &batch.out[2]);
  return RenderLadderQuadAvx<variator::MixOut>(batch, frames, &batch.out[2]);
}

__attribute__((noinline)) bool FilterMoogSI_c::RenderBatchAfterRequests(FilterMoogSI_c& a, FilterMoogSI_c& b,
                                                                        int32_t frames, PairBatch& batch,
                                                                        int32_t lane) {
  a.ApplyRecalculateRequest();
  b.ApplyRecalculateRequest();
  return lane == 0 ? Park(a, b, frames, batch, batch.liveIn[0], batch.liveIn[1]) : RenderBatch(a, b, frames, batch);
}

__attribute__((noinline)) bool FilterMoogSI_c::RenderFirstAlone(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames,
                                                                const float* inA, float* const* outA) {
  // As a's Process would have done from its write on, then b's own.
  a.ApplyRecalculateRequest();
  a.RenderAlone(frames, inA, outA);
  a.patchLinkA_->EndStereoWrite();
  b.Process(frames);
  return true;
}

__attribute__((noinline)) bool FilterMoogSI_c::ProcessPairAlone(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames,
                                                                const float* inA, const float* inB) {
  float* outA[2];
  float* outB[2];
  if (!a.patchLinkA_->BeginDirectStereoWrite(&outA[0], &outA[1])) return false;
  if (!b.patchLinkA_->BeginDirectStereoWrite(&outB[0], &outB[1])) return RenderFirstAlone(a, b, frames, inA, outA);
  a.ApplyRecalculateRequest();
  b.ApplyRecalculateRequest();
  RenderLadderPairOf(a, b, frames, inA, outA, inB, outB);
  a.SettleLadder();
  b.SettleLadder();
  a.patchLinkA_->EndStereoWrite();
  b.patchLinkA_->EndStereoWrite();
  return true;
}

void FilterMoogSI_c::RenderAlone(int32_t frames, const float* in, float* const* out) {
  if (in == nullptr) return;
  ForOutputPolicy([&](auto policy) { RenderResponse<decltype(policy), false>(frames, in, in, out[0], out[1]); });
  SettleState();
}

template <class Out, bool kStereo>
void FilterMoogSI_c::RenderResponse(int32_t frames, const float* inLeft, const float* inRight, float* outLeft,
                                    float* outRight) {
  switch (response_) {
    case kLp12: {
      Render<Out, kStereo, LadderEngine<false>>(frames, inLeft, inRight, outLeft, outRight);
      break;
    }
    case kLp24: {
      Render<Out, kStereo, LadderEngine<true>>(frames, inLeft, inRight, outLeft, outRight);
      break;
    }
    case kBp24: {
      Render<Out, kStereo, BandEngine>(frames, inLeft, inRight, outLeft, outRight);
      break;
    }
    case kHp12: {
      Render<Out, kStereo, HighEngine>(frames, inLeft, inRight, outLeft, outRight);
      break;
    }
    default:
      break;
  }
}

void FilterMoogSI_c::Process(int32_t frames) {
  frames = PieceFrames(frames);
  InBuffer2_c* in = busA_;
  InBuffer2_c* out = patchLinkA_;
  if (!currentParameters_ || !ready_ || frames == 0 || !in || !out) return;
  ApplyRecalculateRequest();
  float* outLeft = nullptr;
  float* outRight = nullptr;
  if (!out->BeginStereoWrite(&outLeft, &outRight)) return;
  const bool stereo = in->HasStereoContent();
  float* inLeft = nullptr;
  float* inRight = nullptr;
  const bool read = stereo ? in->GetStereoRead(&inLeft, &inRight) : in->GetMonoRead(&inLeft, false);
  if (read && inLeft) {
    ForOutputPolicy([&](auto policy) {
      using Out = decltype(policy);
      if (stereo)
        RenderResponse<Out, true>(frames, inLeft, inRight, outLeft, outRight);
      else
        RenderResponse<Out, false>(frames, inLeft, inLeft, outLeft, outRight);
    });
    SettleState();
  }
  out->EndStereoWrite();
}

void FilterMoogSI_c::MixOutput(int32_t frames) {
  if (!gainStream_ || !panStream_) return;
  MixGainPan(frames, gainStream_, panStream_, &gain_, &panState_);
}

float FilterMoogSI_c::GetGainCompensation() const {
  switch (response_) {
    case kLp12:
    case kLp24:
      return LadderEngine<true>::kGainFactor;
    case kBp24:
      return bandCompensation_;
    case kHp12:
      return HighEngine::kGainFactor;
    default:
      return 0.0f;
  }
}

void FilterMoogSI_c::ClearFilter() {
  left_ = Channel{};
  right_ = Channel{};
  ladder_ = Ladder{};
}

void FilterMoogSI_c::SettleLadder() {
  // A mono ladder touches only these: the rest was settled when last written.
  Channel& c = left_;
  bool finite = std::isfinite(c.e);
  finite &= std::isfinite(c.dc);
  for (double& v : c.y) {
    finite &= std::isfinite(v);
    v = dsp::FlushDenormal(v);
  }
  c.e = dsp::FlushDenormal(c.e);
  c.dc = dsp::FlushDenormal(c.dc);
  if (finite) return;
  ClearFilter();
  if (response_ == kHp12) ClearLines();
}

void FilterMoogSI_c::SettleState() {
  // Runs after every block of every voice: no early exit, so the checks of
  // all 28 values go in a straight line.
  bool finite = true;
  for (Channel* c : {&left_, &right_}) {
    for (float& v : c->s) {
      finite &= std::isfinite(v);
      v = dsp::FlushDenormal(v);
    }
    for (double& v : c->y) {
      finite &= std::isfinite(v);
      v = dsp::FlushDenormal(v);
    }
    finite &= std::isfinite(c->e);
    finite &= std::isfinite(c->dc);
    c->e = dsp::FlushDenormal(c->e);
    c->dc = dsp::FlushDenormal(c->dc);
  }
  if (finite) return;
  // A non-finite value in the high-pass states has been written into the
  // delay lines as well.
  ClearFilter();
  // Only the high-pass has written them; any other response leaves them
  // untouched until a high-pass note clears them.
  if (response_ == kHp12) ClearLines();
}

void FilterMoogSI_c::ClearLines() {
  if (lines_) std::memset(lines_.get(), 0, kHighPassLineBytes);
}
