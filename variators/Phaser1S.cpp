#include "variators/Phaser1S.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>

#include "framework/DspUtil.h"
#include "variators/AudioHandshake.h"
#include "variators/AvxVectors.h"
#include "variators/EffectNoteLists.h"
#include "variators/PhaserChain.h"
#include "variators/SampleVectors.h"
#include "variators/VariatorTypeIds.h"

namespace {

constexpr int32_t kPhaserTick = VariatorBase_c::kStepFrames;
// The input enters the chain at 1/20; the mix gain (2 - wet) x 10 brings
// the dry part back to unity at "Phaser Wet" 0.
constexpr float kInputScale = 0.05f;
// Feedback sign: just below 1, so the loop gain never reaches it.
constexpr float kSign = 0.998f;
const bool kWideChain = variator::ProcessorHasAvx2();
const bool kFusedChain = variator::ProcessorHasAvx2Fma();
std::atomic<bool> fused{kFusedChain};

// Clips a chain output (the feedback sign already applied) for the
// feedback and the mix. The clip's bounds are met only by loud resonances:
// a branch, predicted, keeps them off the loop each frame waits on, where a
// min and a max stood in it.
inline float Clip(float signedChain) {
  if (__builtin_expect(std::fabs(signedChain) <= dsp::kSoftClipTurn, 1)) return dsp::SoftClipCubicInside(signedChain);
  return dsp::SoftClipCubic(signedChain);
}

// Clip for the fused chains, one value in every lane: the product and the
// difference fused, the sign on the sixth (off the loop), the bounds behind
// a predicted branch as in Clip.
__attribute__((target("avx2,fma"))) inline __m256 ClipFused(__m256 x) {
  const __m256 turn = _mm256_set1_ps(dsp::kSoftClipTurn);
  const __m256 size = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x);
  if (__builtin_expect(_mm256_movemask_ps(_mm256_cmp_ps(size, turn, _CMP_GT_OQ)) != 0, 0))
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_sub_ps(_mm256_setzero_ps(), turn)), turn);
  return _mm256_fmadd_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(x, _mm256_set1_ps(-1.0f / 6.0f)), x);
}

// The frame's mix of clipped chain output and dry input.
template <class T>
T MixFrame(T clipped, T wet, T dry, T gain) {
  return (clipped * wet + dry) * gain;
}

}  // namespace

void Phaser1S_c::SetSampleRate(float rate) {
  AudioPause pause(*this);
  sweep_.Lfo().SetSampleRate(rate);
  VariatorInst_c::SetSampleRate(rate);
}

void Phaser1S_c::Resume() {
  VariatorInst_c::Resume();
  sweep_.Restart(currentSet_);
  ClearState();
}

void Phaser1S_c::ClearState() {
  for (auto& channel : memory_)
    for (float& z : channel) z = 0.0f;
  clipped_[0] = clipped_[1] = 0.0f;
}

void Phaser1S_c::CheckReady() {
  Part_c::CheckReady();
  ready_ = ready_ && sampleRate_ > kMinRate;
}

void Phaser1S_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kOffOn].DefineOffOn("OffOn", 1);
  p[kWet].DefineNumeric("Phaser Wet", "%", 0.0f, 0, 100, 2, 60, 0);
  p[kSpeed].DefineNumeric("Phaser Speed", "Hz", 2.0f, 40, 1000, 3, 400, 0);
  p[kCenter].DefineNumeric("Phaser Center", "Hz", 0.0f, 100, 10000, 0, 1760, 0);
  p[kDepth].DefineNumeric("Phaser Depth", "%", 0.0f, 1, 99, 2, 60, 0);
  p[kFeedback].DefineNumeric("Phaser Feedb", "%", 0.0f, 0, 99, 2, 50, 0);
  p[kFeedbackInvert].DefineOffOn("Phaser FBInv", 1);
  p[kStages].DefineNumeric("Phaser Stages", "", 0.0f, 1, kMaxStages, 0, 5, 0);
  p[kStereo].DefineNumeric("Phaser Stereo", "%", 0.0f, 0, 100, 2, 0, 0);
  p[kRateNote].DefineList("Frequency", "Notes", kNoteValueOff, kLastRateNote, variator::kNoteEntryWidth, kNoteValueOff,
                          variator::kRateNoteEntries, nullptr);
  paraSet_->CopyFirstSetToAll();
}

int32_t Phaser1S_c::GetTypeId() {
  return variator_ids::kPhaser1S;
}

void Phaser1S_c::ParameterChanged(int32_t set, int32_t index) {
  VariatorInst_c::ParameterChanged(set, index);
  if (index != kSpeed && index != kRateNote && index != -1) return;
  const Parameter_c* p = GetSetParameters(set);
  if (!p) return;
  // Stored in 1/1000 Hz: a tenth of it is trunc(Hz x 100), the LFO's unit.
  sweep_.SetRate(set, p[kSpeed].GetInt() / 10, p[kRateNote].GetInt());
}

void Phaser1S_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p || !ready_) return;
  stages_ = p[kStages].GetInt();
  stereo_ = p[kStereo].GetReal();
  wet_ = p[kWet].GetReal();
  outputGain_ = (2.0f - wet_) * 10.0f;
  depth_ = p[kDepth].GetReal();
  centre_ = p[kCenter].GetReal();
  const float open = 1.0f - p[kFeedback].GetReal();
  feedback_ = 1.0f - open * open;
  sign_ = p[kFeedbackInvert].IsOn() ? -kSign : kSign;
}

float Phaser1S_c::TailSeconds() {
  const Parameter_c* p = currentParameters_;
  if (!p) return 0.0f;
  const double feedback = static_cast<double>(p[kFeedback].GetReal());
  if (feedback <= 0.9) return 0.1f;
  const double decades = -4.0 / std::log10(feedback);
  return static_cast<float>(decades * decades * 0.0002 + 0.1);
}

void Phaser1S_c::Sweep(float v, float increment) {
  const float scale = centre_ * 2.0f / sampleRate_;
  gLeft_ = (depth_ * v + 1.0f) * scale;
  // The triangle's phase from its value and direction, moved on by up to
  // half a cycle, and the triangle's value there.
  float phase = increment < 0.0f ? 0.5f - v * 0.25f : v * 0.25f + 1.0f;
  phase += stereo_ * 0.5f;
  if (phase > 1.0f) phase -= 1.0f;
  float t = 4.0f * phase;
  if (t > 3.0f)
    t -= 4.0f;
  else if (t > 1.0f)
    t = 2.0f - t;
  gRight_ = (depth_ * t + 1.0f) * scale;
}

// kChained: the left output is the right input's buffer (a one-channel
// input processed in place), so the right side takes in what the left has
// just put out, frame by frame, as it always has.
template <class Out, int32_t kStages, bool kChained, int32_t kPath>
void Phaser1S_c::Kernel(int32_t frames, const variator::EffectBlock& io) {
  using Chain = PhaserChain<kStages>;
  constexpr bool kWide = kPath != kNarrowPath;
  std::conditional_t<kWide, typename Chain::WideState, typename Chain::State> state[2];
  for (int32_t c = 0; c < 2; ++c) Chain::Load(state[c], memory_[c]);
  float clipped[2] = {clipped_[0], clipped_[1]};
  const float feedback = feedback_;
  const float sign = sign_;
  // The inputs scaled for the chain ahead of the frame loop and the mix
  // after it, four frames at a time: the frame loop runs only the chains.
  alignas(16) float dry[2][VariatorBase_c::kMaxFrames];
  alignas(16) float kept[2][VariatorBase_c::kMaxFrames];
  const float* in[2] = {io.inLeft, io.inRight};
  for (int32_t c = 0; c < 2; ++c) {
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4)
      _mm_store_ps(dry[c] + i,
                   _mm_mul_ps(variator::ClampSample4(_mm_loadu_ps(in[c] + i)), _mm_set1_ps(kInputScale)));
    for (; i < frames; ++i) dry[c][i] = dsp::ClampSample(in[c][i]) * kInputScale;
  }
  // The weights of a tick are set a tick ahead, while the one before runs:
  // its frames then read weights stored long before rather than wait for
  // the stores just made (and for all before them) to land. The sweep
  // moves as often, in the same order.
  Chain chains[2][2];
  const auto setTick = [&](int32_t start, Chain (&chain)[2]) {
    const float v = sweep_.Tick(frames - start);
    Sweep(v, sweep_.Increment());
    chain[0].Set(gLeft_, sign, feedback);
    chain[1].Set(gRight_, sign, feedback);
  };
  if (frames > 0) setTick(0, chains[0]);
  for (int32_t start = 0, tick = 0; start < frames; start += kPhaserTick, ++tick) {
    if (start + kPhaserTick < frames) setTick(start + kPhaserTick, chains[(tick + 1) & 1]);
    Chain (&chain)[2] = chains[tick & 1];
    const int32_t end = std::min(start + kPhaserTick, frames);
    if constexpr (kPath == kFusedPath) {
      FusedFrames<Out, kChained>(chain, state, clipped, dry, kept, start, end, in[1]);
      continue;
    }
    for (int32_t i = start; i < end; ++i) {
      for (int32_t c = 0; c < 2; ++c) {
        clipped[c] = Clip(chain[c].Step(state[c], feedback * clipped[c] + dry[c][i]));
        kept[c][i] = clipped[c];
        if (kChained && c == 0) {
          const float put = MixFrame(clipped[0], wet_, dry[0][i], outputGain_);
          dry[1][i] = dsp::ClampSample(std::is_same_v<Out, variator::MixOut> ? in[1][i] + put : put) * kInputScale;
        }
      }
    }
  }
  float* out[2] = {io.outLeft, io.outRight};
  for (int32_t c = 0; c < 2; ++c) {
    int32_t i = 0;
    if (frames >= 4) {
      const variator::Float4 wet{_mm_set1_ps(wet_)};
      const variator::Float4 gain{_mm_set1_ps(outputGain_)};
      for (; i + 4 <= frames; i += 4)
        Out::Put4(out[c], MixFrame(variator::Float4{_mm_load_ps(kept[c] + i)}, wet,
                                   variator::Float4{_mm_load_ps(dry[c] + i)}, gain).v);
    }
    for (; i < frames; ++i) Out::Put(out[c], MixFrame(kept[c][i], wet_, dry[c][i], outputGain_));
  }
  for (int32_t c = 0; c < 2; ++c) {
    Chain::Save(state[c], memory_[c]);
    clipped_[c] = clipped[c];
    if (frames > 0) dry_[c] = dry[c][frames - 1];
  }
}

// Its helpers, the chain's steps among them, inlined here under its target.
// Frames [start, end) of both channels on the fused chains: each clipped
// output stays in every lane of a vector from frame to frame, the form the
// chain takes it in.
template <class Out, bool kChained, class Chain>
__attribute__((target("avx2,fma"))) void Phaser1S_c::FusedFrames(const Chain (&chain)[2],
                                                                typename Chain::WideState (&state)[2],
                                                                float (&clipped)[2], float (&dry)[2][kMaxFrames],
                                                                float (&kept)[2][kMaxFrames], int32_t start,
                                                                int32_t end, const float* inRight) const {
  __m256 fed[2] = {_mm256_set1_ps(clipped[0]), _mm256_set1_ps(clipped[1])};
  for (int32_t i = start; i < end; ++i) {
    for (int32_t c = 0; c < 2; ++c) {
      fed[c] = ClipFused(chain[c].StepFused(state[c], fed[c], _mm256_broadcast_ss(&dry[c][i])));
      kept[c][i] = _mm256_cvtss_f32(fed[c]);
      if (kChained && c == 0) {
        const float put = MixFrame(kept[0][i], wet_, dry[0][i], outputGain_);
        dry[1][i] = dsp::ClampSample(std::is_same_v<Out, variator::MixOut> ? inRight[i] + put : put) * kInputScale;
      }
    }
  }
  for (int32_t c = 0; c < 2; ++c) clipped[c] = _mm256_cvtss_f32(fed[c]);
}

template <class Out, int32_t kStages, bool kChained>
__attribute__((target("avx2"), flatten)) void Phaser1S_c::KernelWide(int32_t frames,
                                                                    const variator::EffectBlock& io) {
  Kernel<Out, kStages, kChained, kWidePath>(frames, io);
}

template <class Out, int32_t kStages, bool kChained>
__attribute__((target("avx2,fma"), flatten)) void Phaser1S_c::KernelFused(int32_t frames,
                                                                         const variator::EffectBlock& io) {
  Kernel<Out, kStages, kChained, kFusedPath>(frames, io);
}

void Phaser1S_c::UseExactChain(bool exact) {
  fused.store(kFusedChain && !exact, std::memory_order_relaxed);
}

template <class Out>
void Phaser1S_c::Dispatch(int32_t frames, const variator::EffectBlock& io) {
  const bool chained = io.outLeft == io.inRight;
  const auto run = [&]<int32_t kStages>() {
    if constexpr (PhaserChain<kStages>::kWide) {
      if (fused.load(std::memory_order_relaxed)) {
        chained ? KernelFused<Out, kStages, true>(frames, io) : KernelFused<Out, kStages, false>(frames, io);
        return;
      }
      if (kWideChain) {
        chained ? KernelWide<Out, kStages, true>(frames, io) : KernelWide<Out, kStages, false>(frames, io);
        return;
      }
    }
    if (chained)
      Kernel<Out, kStages, true>(frames, io);
    else
      Kernel<Out, kStages, false>(frames, io);
  };
  switch (stages_) {
    case 1:
      run.template operator()<1>();
      break;
    case 2:
      run.template operator()<2>();
      break;
    case 3:
      run.template operator()<3>();
      break;
    case 4:
      run.template operator()<4>();
      break;
    case 5:
      run.template operator()<5>();
      break;
    case 6:
      run.template operator()<6>();
      break;
    case 7:
      run.template operator()<7>();
      break;
    case 8:
      run.template operator()<8>();
      break;
    case 9:
      run.template operator()<9>();
      break;
    default:
      break;
  }
}

void Phaser1S_c::Process(int32_t frames) {
  variator::RunEffectBlock(*this, busA_, patchLinkA_, PieceFrames(frames),
                           [&](int32_t n, const variator::EffectBlock& io) {
                             ForOutputPolicy([&](auto policy) { Dispatch<decltype(policy)>(n, io); });
                             SettleState();
                           });
}

void Phaser1S_c::SettleState() {
  bool finite = true;
  for (auto& channel : memory_) {
    for (float& z : channel) {
      finite = finite && std::isfinite(z);
      z = dsp::FlushDenormal(z);
    }
  }
  for (float& s : clipped_) {
    finite = finite && std::isfinite(s);
    s = dsp::FlushDenormal(s);
  }
  if (!finite) ClearState();
}
