#pragma once
// The filter's engines and its one-filter render loop, shared by the
// filter's own render (FilterMoogSI.cpp) and the voices' two-lane loop
// (LadderPairLoop.cpp).
//
// Engines: Step runs once per 8 frames and sets the coefficients and the gain
// factor of the response; Tick runs per frame and channel on that channel's
// memory (a local copy); Advance runs once per frame after both channels.

#include <algorithm>
#include <cstdint>

#include "variators/FilterMoogSI.h"
#include "variators/LadderKernel.h"
#include "variators/SampleVectors.h"

// Four-pole ladder. The input enters at one eighth and the gain factor of 8
// restores the level; the feedback is taken from the fourth pole whichever
// pole is heard.
template <bool kFourPoles>
struct FilterMoogSI_c::LadderEngine {
  explicit LadderEngine(FilterMoogSI_c& f) : filter(f), held(f.ladder_) { Expand(); }

  // Held cutoff and resonance streams (a sustained note) keep their
  // coefficients: the curve and the logarithm run only when either moves.
  void Step(int32_t step) {
    float c, res;
    if (!Moved(step, c, res)) return;
    filter.LadderCoefficients(held, c, res);
    Expand();
  }

  // The step's clamped cutoff and resonance, and whether either differs
  // from the held one (the two-lane loop forms both lanes' coefficients at
  // once).
  bool Moved(int32_t step, float& c, float& res) const {
    c = dsp::ClampFinite(filter.cutoffStream_[step], kLadderCutoffLow, 1.0f);
    res = dsp::ClampFinite(filter.resonanceStream_[step], kLadderResonanceLow, kLadderResonanceHigh);
    return !(c == held.cutoff && res == held.resonance);
  }

  void Expand() { ladder::Expand(q, held.k, held.p, held.r, ladder::kDcKeep); }

  // The kernel's sample step on this channel's memory (ladder::Chain).
  float Tick(Channel& c, int32_t, float input) const {
    ladder::Chain<double> s{
        c.y[0],         c.y[1],        c.y[2],        c.y[3], c.e, c.dc, ladder::kDcKeep, ladder::kDcFollow,
        ladder::kSixth, ladder::kTurn, ladder::kTurnOut, -0.0};
    s.Tick(static_cast<double>(input) * 0.125, q);
    c.y[0] = s.y0;
    c.y[1] = s.y1;
    c.y[2] = s.y2;
    c.y[3] = s.y3;
    c.e = s.e;
    c.dc = s.dc;
    return static_cast<float>(kFourPoles ? c.y[3] : c.y[1]);
  }

  void Advance() {}
  void Finish() { filter.ladder_ = held; }

  static constexpr float kGainFactor = 8.0f;
  float GainFactor() const { return kGainFactor; }

  FilterMoogSI_c& filter;
  // Copies for the block, so that the frame loop reads them from registers.
  Ladder held;
  ladder::Terms<double> q;
};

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

  // Tick over a whole block of one channel. Frame by frame the eight
  // stages form one chain, too long for the processor to overlap two frames
  // of it; skewed, stage i works on frame t - i while stage i + 1 takes
  // frame t - i - 1 from it, so all eight run at once, a register of four
  // for stages 3..0 and one for 7..4 (lane order reversed: lane j of the
  // first is stage 3 - j). Every stage runs Tick's operations in Tick's
  // order, so the output is Tick's to the bit. perFrame holds k per frame
  // with kSkew zeros before and after: a stage outside the block gets k = 0
  // and keeps its state (finite inputs, so s + 0 (u - s) is s). x is the
  // input already clamped (dsp::ClampSample) with kSkew + 1 zeros after
  // the block, and y takes stage 7's value every round, frame i at
  // y[i + kSkew]: the loop then has no test.
  static constexpr int32_t kSkew = 7;
  static void RunSkewed(float* s, const float* x, int32_t frames, const float* perFrame, float* y) {
    SkewedChain c(s, x);
    for (int32_t t = 0; t < frames + kSkew; ++t) c.Frame(t, x, perFrame, y);
    c.Store(s);
  }

  // RunSkewed of two filters' blocks of the same length in one loop: the
  // chains are independent, so one runs while the other waits on its
  // latency. Each gives RunSkewed's bits.
  static void RunSkewedPair(float* sA, const float* xA, const float* perFrameA, float* yA, float* sB,
                            const float* xB, const float* perFrameB, float* yB, int32_t frames) {
    SkewedChain a(sA, xA);
    SkewedChain b(sB, xB);
    for (int32_t t = 0; t < frames + kSkew; ++t) {
      a.Frame(t, xA, perFrameA, yA);
      b.Frame(t, xB, perFrameB, yB);
    }
    a.Store(sA);
    b.Store(sB);
  }

  // One filter's skewed chain: its two registers of stages and their
  // inputs u (the first stage takes the block's input).
  struct SkewedChain {
    SkewedChain(const float* s, const float* x)
        : low(_mm_setr_ps(s[3], s[2], s[1], s[0])),
          high(_mm_setr_ps(s[7], s[6], s[5], s[4])),
          uLow(_mm_setr_ps(0.0f, 0.0f, 0.0f, x[0])),
          uHigh(_mm_setzero_ps()) {}

    __attribute__((always_inline)) void Frame(int32_t t, const float* x, const float* perFrame, float* y) {
      const __m128 kLow = _mm_loadu_ps(perFrame + t + kSkew - 3);
      const __m128 kHigh = _mm_loadu_ps(perFrame + t);
      const __m128 dLow = _mm_sub_ps(uLow, low);
      const __m128 dHigh = _mm_sub_ps(uHigh, high);
      low = _mm_add_ps(low, _mm_mul_ps(kLow, dLow));
      high = _mm_add_ps(high, _mm_mul_ps(kHigh, dHigh));
      // Stage 7 has finished frame t - 7.
      _mm_store_ss(y + t, high);
      // Stages 1..4 take the new state of the stage before, 5..7 its
      // difference; stage 0 the next frame.
      const __m128 lowEnds = _mm_shuffle_ps(low, _mm_load1_ps(x + t + 1), _MM_SHUFFLE(0, 0, 3, 3));
      const __m128 highEnds = _mm_shuffle_ps(dHigh, low, _MM_SHUFFLE(0, 0, 3, 3));
      uLow = _mm_shuffle_ps(low, lowEnds, _MM_SHUFFLE(2, 0, 2, 1));
      uHigh = _mm_shuffle_ps(dHigh, highEnds, _MM_SHUFFLE(2, 0, 2, 1));
    }

    void Store(float* s) const {
      alignas(16) float l[4];
      alignas(16) float h[4];
      _mm_store_ps(l, low);
      _mm_store_ps(h, high);
      for (int32_t j = 0; j < 4; ++j) {
        s[3 - j] = l[j];
        s[7 - j] = h[j];
      }
    }

    __m128 low;
    __m128 high;
    __m128 uLow;
    __m128 uHigh;
  };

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
    GainPanStep(step);
  }

  // Step's gain/pan stage alone, for a loop that steps the engine itself.
  void GainPanStep(int32_t step) {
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
    for (int32_t i = 0; i < n; ++i) PutFrame(gain, y[stride * i]);
  }

  // One such frame, its running gain g held by the caller (a loop over two
  // lanes keeps both in registers).
  __attribute__((always_inline)) void PutFrame(float& g, float y) {
    g += increment;
    Out::Put(outLeft, leftPan * g * y);
    Out::Put(outRight, pan * g * y);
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

// A mono band-pass block in three parts, so that two filters' chains may
// run in one loop between them: the coefficients per frame (construction),
// the chain (BandEngine::RunSkewed on left's state, perFrame and y), then
// the gain/pan stage (Finish).
template <class Out>
struct FilterMoogSI_c::BandPiece {
  static constexpr int32_t kSkew = BandEngine::kSkew;

  BandPiece(FilterMoogSI_c& f, int32_t n, const float* in, float* outLeft, float* outRight)
      : lane(f, in, in, outLeft, outRight), frames(std::min(n, kMaxFrames)) {
    std::fill(perFrame, perFrame + kSkew, 0.0f);
    std::fill(perFrame + kSkew + frames, perFrame + frames + 2 * kSkew, 0.0f);
    for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
      lane.engine.Step(step);
      std::fill(perFrame + kSkew + start, perFrame + kSkew + variator::StepEnd(start, frames), lane.engine.k);
      compensation[step] = lane.engine.compensation;
    }
    variator::ClampSamples(in, x, frames);
    std::fill(x + frames, x + frames + kSkew + 1, 0.0f);
  }

  float* State() { return lane.left.s; }

  void Finish() {
    for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
      GainPanStep(step);
      lane.PutStep(variator::StepEnd(start, frames) - start, y + kSkew + start, 1);
    }
    lane.Finish();
  }

  // Finish of two pieces of the same length, their frames in turn: each
  // running gain waits on its last sum, so the two overlap.
  static void FinishPair(BandPiece& a, BandPiece& b) {
    for (int32_t start = 0, step = 0; start < a.frames; start += kStepFrames, ++step) {
      a.GainPanStep(step);
      b.GainPanStep(step);
      const float* yA = a.y + kSkew;
      const float* yB = b.y + kSkew;
      float gainA = a.lane.gain;
      float gainB = b.lane.gain;
      for (int32_t i = start; i < variator::StepEnd(start, a.frames); ++i) {
        a.lane.PutFrame(gainA, yA[i]);
        b.lane.PutFrame(gainB, yB[i]);
      }
      a.lane.gain = gainA;
      b.lane.gain = gainB;
    }
    a.lane.Finish();
    b.lane.Finish();
  }

  // The gain/pan stage takes each step's compensation as the coefficients
  // left it, without forming them again.
  void GainPanStep(int32_t step) {
    lane.engine.compensation = compensation[step];
    lane.GainPanStep(step);
  }

  Lane<Out, false, BandEngine> lane;
  const int32_t frames;
  float perFrame[kSkew + kMaxFrames + kSkew];
  float x[kMaxFrames + kSkew + 1];
  float y[kSkew + kMaxFrames];
  float compensation[kMaxFrames / kStepFrames];
};

template <class Out, class Engine>
void FilterMoogSI_c::RenderMonoPair(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames, const float* inA,
                                    float* const* outA, const float* inB, float* const* outB) {
  Lane<Out, false, Engine> laneA(a, inA, inA, outA[0], outA[1]);
  Lane<Out, false, Engine> laneB(b, inB, inB, outB[0], outB[1]);
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    laneA.Step(step);
    laneB.Step(step);
    const int32_t end = variator::StepEnd(start, frames);
    for (int32_t i = start; i < end; ++i) {
      laneA.Frame(i);
      laneB.Frame(i);
    }
  }
  laneA.Finish();
  laneB.Finish();
}

template <class Out>
void FilterMoogSI_c::RenderBandMono(int32_t frames, const float* in, float* outLeft, float* outRight) {
  BandPiece<Out> piece(*this, frames, in, outLeft, outRight);
  BandEngine::RunSkewed(piece.State(), piece.x, piece.frames, piece.perFrame, piece.y);
  piece.Finish();
}

template <class Out>
void FilterMoogSI_c::RenderBandMonoPair(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames, const float* inA,
                                        float* const* outA, const float* inB, float* const* outB) {
  BandPiece<Out> pieceA(a, frames, inA, outA[0], outA[1]);
  BandPiece<Out> pieceB(b, frames, inB, outB[0], outB[1]);
  BandEngine::RunSkewedPair(pieceA.State(), pieceA.x, pieceA.perFrame, pieceA.y, pieceB.State(), pieceB.x,
                            pieceB.perFrame, pieceB.y, pieceA.frames);
  BandPiece<Out>::FinishPair(pieceA, pieceB);
}

// Two ladders side by side, one in each lane of a pair of doubles (SSE2, the
// baseline of every target; the compilers' vector arithmetic on it is plain
// SSE2 without fused products): the same operations in the same order as
