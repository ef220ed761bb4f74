/*
 * Runs a two-line stereo feedback delay. Parameters are defined once for the shared sets, and
 * DeriveFromParameters turns the current set into frame delays, feedback gains, one-pole
 * coefficients and mix weights. Process hands each piece of a block to Dispatch, which picks one
 * of four Kernel instantiations from the crossdelay and filters-in-loop flags. Kernel carries the
 * two sides as lanes of one SSE vector: each tap glides toward its target, and the input plus
 * fed-back echo is written at the shared write index. Tap state, index and filter states go back
 * into members for the next block. AllocateLines must size the lines first, and CheckReady gates
 * DeriveFromParameters.
 */
#include "variators/DelayStereo.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "variators/RingTaps.h"
#include "variators/SampleVectors.h"
#include "variators/EffectNoteLists.h"
#include "variators/VariatorTypeIds.h"

namespace {

// Read speeds are recomputed once per this many frames; inside one tick both taps advance at a
// constant speed.
constexpr int32_t kStereoDelayTick = VariatorBase_c::kStepFrames;
// Level that ClearState gives to dsp::FillAlternating for both lines in place of exact zeros.
constexpr float kStereoDelayFillLevel = 1e-7f;
// The write index steps back by kStereoDelayPullBack x L once it reaches kStereoDelayPullAt x L.
constexpr int32_t kStereoDelayPullAt = 16;
// Both are whole multiples of L, a power of two, so a step back leaves w & mask unchanged. With L
// = 65536 the index drops from 1048576 to 131072, far from int32 overflow.
constexpr int32_t kStereoDelayPullBack = 14;

}  // namespace

// Passes kMinRate to LineEffect_c; deactivating at once means no lines exist until a slot
// activates the effect.
DelayStereo_c::DelayStereo_c() : LineEffect_c(kMinRate) {
  // Without lines until a slot activates it.
  Part_c::Deactivate();
}

DelayStereo_c::~DelayStereo_c() {
  Part_c::Deactivate();
  ready_ = false;
}

int32_t DelayStereo_c::GetTypeId() {
  return variator_ids::kDelayStereo;
}

void DelayStereo_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  // Only when AdoptParameterSet reports true are the definitions written into set 0 and copied to
  // every set; Update runs in either case.
  if (AdoptParameterSet(shared, sets, kCount)) {
    Parameter_c* p = paraSet_->GetSet(0);
    if (!p) return;
    const auto list = variator::DefineLineNoteList;
    p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    p[kOffOn].DefineOffOn("OffOn", 1);
    p[kTimeLeft].DefineNumeric("TimeL", "msec", 4.0f, 1, 1300, 0, 125, 0);
    list(p[kSyncLeft], "SyncL", 13);
    p[kTimeRight].DefineNumeric("TimeR", "msec", 4.0f, 1, 1300, 0, 250, 0);
    list(p[kSyncRight], "SyncR", 10);
    p[kFeed].DefineNumeric("Feed", "%", 0.0f, 0, 99, 2, 40, 0);
    p[kCutLow].DefineNumeric("CutLo", "Hz", 4.0f, 40, 22000, 0, 22000, 0);
    p[kCutHigh].DefineNumeric("CutHi", "Hz", 4.0f, 8, 11000, 0, 8, 0);
    p[kWet].DefineNumeric("Wet", "%", 0.0f, 0, 100, 2, 15, 0);
    p[kStereo].DefineNumeric("Stereo", "%", 0.0f, -100, 100, 2, 100, 0);
    p[kFeedbackLink].DefineOffOn("Feedback Link", 1);
    p[kCrossdelay].DefineOffOn("Crossdelay", 0);
    p[kFiltersInFeedback].DefineOffOn("Filters in Feedback", 0);
    paraSet_->CopyFirstSetToAll();
  }
  Update();
}

// Frees first, so a rate out of range or a failed resize leaves no lines and ready_ false
// (FreeLines clears it). Taps restart at write 0, position 0 and speed 1, and lengths stay 0 until
// DeriveFromParameters.
void DelayStereo_c::AllocateLines(float rate) {
  FreeLines();
  if (!variator::RateInRange(rate, 0.0f)) return;
  // Example: rate 44100 gives 57330 frames, which rounds up to 65536 per line with mask 65535.
  const auto frames = static_cast<int64_t>(static_cast<double>(rate) * 1.3);
  if (!lines_.Resize(dsp::PowerOfTwoAtLeast(frames))) return;
  mask_ = lines_.Length() - 1;
  ClearState();
  taps_.leftSpeed = taps_.rightSpeed = 1.0;
  taps_.write = 0;
  taps_.left = taps_.right = 0.0;
  leftLength_ = rightLength_ = 0;
}

void DelayStereo_c::FreeLines() {
  ready_ = false;
  lines_.Free();
  mask_ = 0;
}

void DelayStereo_c::CheckReady() {
  // Ready needs lines, a parameter set and a rate strictly above kMinRate.
  ready_ = lines_.Present() && paraSet_ && sampleRate_ > kMinRate;
}

void DelayStereo_c::Resume() {
  VariatorInst_c::Resume();
  Update();
}

void DelayStereo_c::ClearState() {
  // Only the lines and the four filter states are reset; taps_ keeps its index and positions.
  for (int32_t i = 0; i < 2; ++i)
    if (float* line = lines_.Line(i)) dsp::FillAlternating(line, lines_.Length(), kStereoDelayFillLevel);
  highLeft_ = highRight_ = lowLeft_ = lowRight_ = 0.0f;
}

// Returns 0 without parameters or when the line is no longer than kHeadroom, as before allocation
// when the length is 0. Otherwise it takes the millisecond or note time and halves it until it
// fits L − 16 frames. At 44100 Hz with L = 65536, 2 s (88200 frames) becomes 1 s.
double DelayStereo_c::SideSeconds(int32_t timeIndex, int32_t syncIndex) {
  const Parameter_c* p = currentParameters_;
  const int32_t length = lines_.Length();
  if (!p || length <= kHeadroom) return 0.0;
  const double t =
      variator::NoteOrMsSeconds(*this, p[timeIndex].GetReal(), p[syncIndex].GetInt(), variator::kLineNoteFirst);
  return dsp::HalveToFit(t, static_cast<double>(sampleRate_), length - kHeadroom);
}

void DelayStereo_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p || !ready_) return;
  const int32_t length = lines_.Length();
  const double rate = static_cast<double>(sampleRate_);
  delayLeft_ = rate * SideSeconds(kTimeLeft, kSyncLeft);
  delayRight_ = rate * SideSeconds(kTimeRight, kSyncRight);
  // Rounded to the nearest frame and kept within [1, L − 1]: 125 ms at 44100 Hz gives 5512.5 +
  // 0.5, so 5513. These integers feed only the feedback link; the kernel reads the fractional
  // delayLeft_ and delayRight_.
  leftLength_ = std::clamp(dsp::TruncateClamp(delayLeft_ + 0.5, 0, length), 1, length - 1);
  rightLength_ = std::clamp(dsp::TruncateClamp(delayRight_ + 0.5, 0, length), 1, length - 1);

  wet_ = p[kWet].GetReal();
  const float stereo = p[kStereo].GetReal();
  // stereo 1 gives same 1 and cross 0; 0 gives 0.5 and 0.5; −1 gives 0 and 1, so each side hears
  // only the other.
  same_ = (stereo + 1.0f) * 0.5f;
  cross_ = (1.0f - stereo) * 0.5f;

  // Equal decay per second: the shorter line's echoes come more often, so
  // each of them may lose less.
  const float feed = p[kFeed].GetReal();
  leftFeedback_ = rightFeedback_ = feed;
  if (p[kFeedbackLink].IsOn()) {
    const double l = leftLength_;
    const double r = rightLength_;
    // Example: left 10000 frames, right 5000, feed 0.4: the right feedback becomes 0.4^0.5 ≈
    // 0.632. With equal lengths the else branch raises feed to the power 1 and nothing changes.
    if (leftLength_ > rightLength_)
      rightFeedback_ = static_cast<float>(std::pow(static_cast<double>(feed), r / l));
    else
      leftFeedback_ = static_cast<float>(std::pow(static_cast<double>(feed), l / r));
  }

  // One-pole coefficients 2f / rate, capped at 1. At 44100 Hz, CutLo 22000 gives about 0.998 and
  // CutHi 8 gives about 0.00036.
  c2_ = std::min(2.0f * p[kCutLow].GetReal() / sampleRate_, 1.0f);
  c1_ = std::min(2.0f * p[kCutHigh].GetReal() / sampleRate_, 1.0f);
  crossdelay_ = p[kCrossdelay].IsOn();
  filtersInLoop_ = p[kFiltersInFeedback].IsOn();
}

float DelayStereo_c::TailSeconds() {
  const Parameter_c* p = currentParameters_;
  if (!p) return 0.0f;
  // Uses the unlinked kFeed value, not the linked per-side feedback; the 0.1 s is added after the
  // product.
  const double echoes = variator::EchoesToFall(static_cast<double>(p[kFeed].GetReal()), 4.0);
  const double longer = std::max(SideSeconds(kTimeLeft, kSyncLeft), SideSeconds(kTimeRight, kSyncRight));
  return static_cast<float>(longer * echoes + 0.1);
}

void DelayStereo_c::Process(int32_t frames) {
  // The lambda runs once per piece with its frame count n and that piece's buffers.
  variator::RunEffectBlock(*this, busA_, patchLinkA_, PieceFrames(frames),
                           [this](int32_t n, const variator::EffectBlock& io) {
                             // Stepping back between blocks keeps the index below 16 L + one piece.
                             const int32_t length = lines_.Length();
                             // Done between pieces so that the index never passes 16 L plus one
                             // piece within a kernel.
                             taps_.StepBack(kStereoDelayPullAt * length, kStereoDelayPullBack * length);
                             // A reset request is taken once per piece and only seats the taps in
                             // that piece's first tick.
                             const bool seat = TakeResetRequest();
                             // ForOutputPolicy supplies the add or store output type that Kernel
                             // writes through.
                             ForOutputPolicy([&](auto out) { Dispatch<decltype(out)>(n, io, seat); });
                           });
}

template <class Out>
void DelayStereo_c::Dispatch(int32_t frames, const variator::EffectBlock& io, bool seat) {
  // Each flag pair maps to its own instantiation, so the per-frame loop carries no run-time branch
  // on the flags.
  if (crossdelay_) {
    if (filtersInLoop_)
      Kernel<Out, true, true>(frames, io, seat);
    else
      Kernel<Out, true, false>(frames, io, seat);
  } else {
    if (filtersInLoop_)
      Kernel<Out, false, true>(frames, io, seat);
    else
      Kernel<Out, false, false>(frames, io, seat);
  }
}

// The two sides run as lanes 0 (left) and 1 (right) of one vector: each
// step once for both, what the two sides' own steps give to the bit. Lanes
// 2 and 3 carry zeros.
template <class Out, bool kCross, bool kFiltersInLoop>
void DelayStereo_c::Kernel(int32_t frames, const variator::EffectBlock& io, bool seat) {
  float* const left = lines_.Line(0);
  float* const right = lines_.Line(1);
  const int32_t mask = mask_;
  const double delayL = delayLeft_;
  const double delayR = delayRight_;
  const __m128 same = _mm_set1_ps(same_);
  const __m128 cross = _mm_set1_ps(cross_);
  const __m128 wet = _mm_set1_ps(wet_);
  // Per-lane feedback; lanes 2 and 3 are 0 so they stay silent when written back.
  const __m128 feed = _mm_setr_ps(leftFeedback_, rightFeedback_, 0.0f, 0.0f);
  const __m128 c1 = _mm_set1_ps(c1_);
  const __m128 c2 = _mm_set1_ps(c2_);
  const float* inL = io.inLeft;
  const float* inR = io.inRight;
  float* outL = io.outLeft;
  float* outR = io.outRight;
  // The other side's lane in each lane.
  const auto swap = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 0, 1)); };

  // The inputs clamped ahead of the frame loop, four frames at a time, as
  // (left, right) pairs; the echo mixes kept as pairs and the output mixed
  // after it, four frames at a time. Every input is read before any output
  // is written, as a frame reads its input before it writes.
  alignas(16) float pairs[2 * VariatorBase_c::kMaxFrames + 4];
  // Two floats per frame, so frames must not exceed kMaxFrames.
  alignas(16) float mixes[2 * VariatorBase_c::kMaxFrames + 4];
  {
    int32_t i = 0;
    // Each group of four frames becomes eight interleaved floats L0 R0 L1 R1 L2 R2 L3 R3.
    for (; i + 4 <= frames; i += 4) {
      const __m128 l = variator::ClampSample4(_mm_loadu_ps(inL + i));
      const __m128 r = variator::ClampSample4(_mm_loadu_ps(inR + i));
      _mm_store_ps(pairs + 2 * i, _mm_unpacklo_ps(l, r));
      _mm_store_ps(pairs + 2 * i + 4, _mm_unpackhi_ps(l, r));
    }
    for (; i < frames; ++i) {
      pairs[2 * i] = dsp::ClampSample(inL[i]);
      pairs[2 * i + 1] = dsp::ClampSample(inR[i]);
    }
  }
  // The pair of frame k in lanes 0 and 1, zeros above.
  const auto pair = [](const float* at) {
    // Loads the 8 bytes of one pair as a double; pairs and mixes are 16-aligned, so every pair
    // address is 8-aligned.
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(at)));
  };

  // Works on local copies of the tap state; they are written back to taps_ after the block.
  auto [w, posL, posR, speedL, speedR] = taps_;
  __m128 high = _mm_setr_ps(highLeft_, highRight_, 0.0f, 0.0f);
  __m128 low = _mm_setr_ps(lowLeft_, lowRight_, 0.0f, 0.0f);
  __m128d positions = _mm_setr_pd(posL, posR);

  for (int32_t start = 0; start < frames; start += kStereoDelayTick) {
    // The target is where a tap should be at the end of this tick: w + kStepFrames − delay.
    const double ahead = static_cast<double>(w) + kStereoDelayTick;
    const double targetL = ahead - delayL;
    const double targetR = ahead - delayR;
    if (seat) {
      seat = false;
      // Seating puts each tap exactly delay frames behind the current write index, skipping the
      // glide.
      positions = _mm_setr_pd(targetL - kStereoDelayTick, targetR - kStereoDelayTick);
    }
    // The speed for the whole tick comes from the gap between target and current position.
    speedL = dsp::GlideReadSpeed(targetL, _mm_cvtsd_f64(positions));
    speedR = dsp::GlideReadSpeed(targetR, _mm_cvtsd_f64(_mm_unpackhi_pd(positions, positions)));
    const __m128d speeds = _mm_setr_pd(speedL, speedR);

    // The last tick of a block may be shorter than kStereoDelayTick.
    const int32_t end = std::min(start + kStereoDelayTick, frames);
    for (int32_t k = start; k < end; ++k) {
      const __m128 x = pair(pairs + 2 * k);
      __m128d whole;
      // Each tap reads the sample at the floor of its position, wrapped by the mask. Position
      // 70000.7 with L = 65536 reads index 4464.
      const __m128i at = _mm_and_si128(variator::RingTaps::Floor2(positions, whole), _mm_set1_epi32(mask));
      const __m128 y = _mm_unpacklo_ps(_mm_load_ss(left + _mm_cvtsi128_si32(at)),
                                       _mm_load_ss(right + _mm_cvtsi128_si32(_mm_shuffle_epi32(at, 1))));
      // Both taps read before the write below, so a tap at the write slot sees the value from one
      // lap earlier.
      const int32_t slot = w & mask;
      const auto write = [&](__m128 v) {
        // Echo times feedback plus the clamped input, denormals flushed; lane 0 goes to the left
        // line and lane 1 to the right.
        v = variator::FlushDenormal4(_mm_add_ps(_mm_mul_ps(v, feed), x));
        left[slot] = _mm_cvtss_f32(v);
        right[slot] = _mm_cvtss_f32(swap(v));
      };
      // Without the filters in the loop the lines take the raw echoes.
      if constexpr (!kFiltersInLoop) {
        // With crossdelay the raw echoes are mixed across the sides by same and cross before they
        // go back into the lines.
        if constexpr (kCross)
          write(_mm_add_ps(_mm_mul_ps(y, same), _mm_mul_ps(swap(y), cross)));
        else
          write(y);
      }
      // High-pass (the echo less its one-pole low-pass), then low-pass.
      high = _mm_add_ps(high, _mm_mul_ps(_mm_sub_ps(y, high), c1));
      // First state, driven by c1 from CutHi, is a one-pole low-pass; y − high is its high-pass,
      // and the second state low-passes that with c2 from CutLo.
      low = _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(y, high), low), c2));
      // Filtered echoes mixed across the sides; this is what the output hears in every kernel.
      const __m128 mix = _mm_add_ps(_mm_mul_ps(low, same), _mm_mul_ps(swap(low), cross));
      // With the filters in the loop the lines take the filtered echo, crossed only when kCross is
      // set.
      if constexpr (kFiltersInLoop) write(kCross ? mix : low);
      // Stores this frame's left and right mix as one pair in mixes.
      _mm_storel_pi(reinterpret_cast<__m64*>(mixes + 2 * k), mix);
      ++w;
      // Both taps step by their tick speed, while w steps by exactly one frame.
      positions = _mm_add_pd(positions, speeds);
    }
  }
  int32_t i = 0;
  // Output per side is wet × mix plus the clamped dry input.
  for (; i + 4 <= frames; i += 4) {
    const __m128 m0 = _mm_load_ps(mixes + 2 * i);
    const __m128 m1 = _mm_load_ps(mixes + 2 * i + 4);
    const __m128 x0 = _mm_load_ps(pairs + 2 * i);
    const __m128 x1 = _mm_load_ps(pairs + 2 * i + 4);
    // Shuffle (2,0,2,0) takes the even floats of m0 then m1, the left values of four frames;
    // (3,1,3,1) takes the right ones.
    const __m128 mixL = _mm_shuffle_ps(m0, m1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 mixR = _mm_shuffle_ps(m0, m1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 xL = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 xR = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(3, 1, 3, 1));
    Out::Put4(outL, _mm_add_ps(_mm_mul_ps(mixL, wet), xL));
    Out::Put4(outR, _mm_add_ps(_mm_mul_ps(mixR, wet), xR));
  }
  for (; i < frames; ++i) {
    const __m128 out = _mm_add_ps(_mm_mul_ps(pair(mixes + 2 * i), wet), pair(pairs + 2 * i));
    Out::Put(outL, _mm_cvtss_f32(out));
    Out::Put(outR, _mm_cvtss_f32(swap(out)));
  }

  // Tap positions go back through taps_ together with the index and the speeds of the last tick.
  _mm_storel_pd(&posL, positions);
  _mm_storeh_pd(&posR, positions);
  taps_ = {w, posL, posR, speedL, speedR};
  alignas(16) float lanes[2][4];
  _mm_store_ps(lanes[0], high);
  _mm_store_ps(lanes[1], low);
  // Filter states are flushed once per block before they are kept in members.
  highLeft_ = dsp::FlushDenormal(lanes[0][0]);
  highRight_ = dsp::FlushDenormal(lanes[0][1]);
  lowLeft_ = dsp::FlushDenormal(lanes[1][0]);
  lowRight_ = dsp::FlushDenormal(lanes[1][1]);
}
