/*
 * Runs the voice's multimode filter over one block. Process reads the input bus as stereo or as
 * one channel, begins a stereo write on the output and hands over to Render. On a fresh note's
 * first block, Render seeds the cutoff and morph from the streams, then picks one of four kernels
 * by slope and input layout, ends the write and settles the state. Each kernel works on local
 * copies of the channels and gain and recomputes coefficients once per step through UpdateStep.
 * Per frame it ramps the gain, runs SvfTick on each channel and adds the panned result into the
 * outputs.
 */
#include "variators/FilterFree.h"
#include "variators/FilterFreeStep.h"

#include <algorithm>
#include <cmath>

#include "variators/VariatorTypeIds.h"

namespace {

// Coefficients of one step, copied into locals for the frame loop.
struct SvfMix {
  double f;
  double damping;
  double low;
  double high;
  double band;
  double reject;
};

// One frame of one channel: DC tracker, first stage, mix, and for 24 dB a
// second stage with damping 1 whose low-pass is held to +-1.
template <bool kSlope24, class Channel>
inline float SvfTick(Channel& c, float x, const SvfMix& m) {
  const float d = x - c.dc;
  // The tracker moves 0.0003 of the gap per frame, so the stages see the input minus a slowly
  // following mean.
  c.dc = static_cast<float>(static_cast<double>(c.dc) + static_cast<double>(d) * 0.0003);
  auto& s = c.first;
  // The order matters: high uses the previous low and band, band then uses the new high, and low
  // uses the new band.
  s.high = static_cast<double>(d) - s.low - m.damping * s.band;
  s.band = m.f * s.high + s.band;
  s.low = m.f * s.band + s.low;
  // Band-reject is high plus low, so the reject weight scales their sum.
  auto y = static_cast<float>((s.high + s.low) * m.reject + m.low * s.low + m.high * s.high + m.band * s.band);
  if constexpr (kSlope24) {
    auto& t = c.second;
    // The second stage has damping 1, whatever the resonance.
    t.high = static_cast<double>(y) - t.low - t.band;
    t.band = m.f * t.high + t.band;
    t.low = std::clamp(m.f * t.band + t.low, -1.0, 1.0);
    y = static_cast<float>((t.high + t.low) * m.reject + m.band * t.band + m.high * t.high + m.low * t.low);
  }
  // last is read only by SettleState's finite check.
  c.last = y;
  return y;
}

bool StageFinite(double low, double high, double band) {
  return std::isfinite(low) && std::isfinite(high) && std::isfinite(band);
}

}  // namespace

void FilterFree_c::SetSampleRate(float rate) {
  // The cutoff reaches 40 kHz at most, and never the sample rate itself.
  if (rate > 0.0f) cutoffScale_ = std::clamp(40000.0f / rate, 0.1f, 1.0f);
  Part_c::SetSampleRate(rate);
}

void FilterFree_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kParameterCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kCutoff].DefineNumeric("Cutoff", "", 4.0f, 40, 20000, 0, 20000, 0);
  p[kResonance].DefineNumeric("Resonance", "", 0.0f, 0, 100, 0, 0, 0);
  p[kType].DefineNumeric("Type     ", "", 0.0f, 0, 100, 2, 0, 0);
  // Entries are five characters wide: 1 is "12 dB" and 2 is "24 dB", which is what slope24_ tests
  // for.
  p[kSlope].DefineList("Slope    ", "", 1, 2, 5, 1, "12 dB24 dB", nullptr);
  p[kKeyTrack].DefineNumeric("Cut KeyF ", "", 0.0f, 0, 100, 2, 0, 0);
  paraSet_->CopyFirstSetToAll();
}

int32_t FilterFree_c::GetTypeId() {
  return variator_ids::kFilterFree;
}

float FilterFree_c::GetControlValue(int32_t which) {
  // The voice reads these ahead of the filter's block, from the same set.
  ApplyRecalculateRequest();
  switch (which) {
    case 0:
      return cutoffPosition_;
    case 1:
      return resonance_;
    case 2:
      // Maps a type of 0 to -1, 0.5 to 0 and 1 to 1.
      return (type_ - 0.5f) * 2.0f;
    default:
      return 0.0f;
  }
}

void FilterFree_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p) return;
  slope24_ = p[kSlope].GetInt() == 2;
  // Scaling by 1/20000 turns 20000 into 1.0 and 40 into 0.002.
  float cutoff = p[kCutoff].GetReal() * 0.00005f;
  resonance_ = p[kResonance].GetReal() * 0.01f;
  type_ = p[kType].GetReal();
  ApplyKeyTracking(&cutoff, p[kKeyTrack].GetReal());
  // The floor keeps the log finite. Worked example: 0.5 gives log2 = -1, so the position is 0.875.
  normalisedCutoff_ = dsp::ClampFinite(cutoff, 0.00001f, 1.0f);
  // log2 (cutoff) / 8 + 1: eight octaves below full scale map to 0..1.
  cutoffPosition_ = std::log(normalisedCutoff_) * 0.18033688f + 1.0f;
}

void FilterFree_c::StartNote(int32_t set, Note_c note, bool flag) {
  VariatorTone_c::StartNote(set, note, flag);
  // With flag set, the filter memory, gain and pan carry on from the previous note.
  if (!currentParameters_ || flag) return;
  panState_ = 1.0f;
  firstBlock_ = true;
  // The gain starts at 0, so the first step ramps up from silence.
  gain_ = 0.0f;
  ClearFilter();
}

void FilterFree_c::CheckReady() {
  Part_c::CheckReady();
  ready_ =
      ready_ && cutoffStream_ && resonanceStream_ && gainStream_ && panStream_ && typeStream_ && sampleRate_ > 22000.0f;
}

void FilterFree_c::SetStreams(const float* cutoff, const float* resonance, const float* gain, const float* pan,
                              const float* type) {
  cutoffStream_ = cutoff;
  resonanceStream_ = resonance;
  gainStream_ = gain;
  panStream_ = pan;
  typeStream_ = type;
  CheckReady();
}

template <bool kStereo, bool kSlope24>
void FilterFree_c::Kernel(int32_t frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight) {
  Channel left = left_;
  Channel right = right_;
  float gain = gain_;
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    UpdateStep(step);
    const SvfMix m{f_,
                   static_cast<double>(1.0f - q_),
                   static_cast<double>(wLow_),
                   static_cast<double>(wHigh_),
                   static_cast<double>(wBand_),
                   static_cast<double>(wReject_)};
    // An eighth of the gap per frame: a full step of eight frames lands on the stream's gain,
    // while a shorter last step stops short of it.
    const float increment = (variator::StreamGain(gainStream_[step]) - gain) * 0.125f;
    const float pan = panState_;
    // With panState_ at 1, both sides get weight 1; at 2 the left side gets 0 and the right gets
    // 2.
    const float leftPan = 2.0f - pan;
    const int32_t end = variator::StepEnd(start, frames);
    for (int32_t i = start; i < end; ++i) {
      gain += increment;
      const float yl = SvfTick<kSlope24>(left, dsp::ClampSample(inLeft[i]), m);
      float yr = yl;
      // With mono input, the right output reuses the left result and the right channel's state is
      // left untouched.
      if constexpr (kStereo) yr = SvfTick<kSlope24>(right, dsp::ClampSample(inRight[i]), m);
      // The outputs are added into, not overwritten.
      outLeft[i] += leftPan * yl * gain;
      outRight[i] += yr * pan * gain;
    }
    gainIncrement_ = increment;
  }
  left_ = left;
  right_ = right;
  gain_ = gain;
}

void FilterFree_c::Process(int32_t frames) {
  frames = PieceFrames(frames);
  InBuffer2_c* in = busA_;
  InBuffer2_c* out = patchLinkA_;
  if (!ready_ || frames == 0 || !in || !out) return;
  ApplyRecalculateRequest();
  const bool stereo = in->HasStereoContent();
  float* inLeft = nullptr;
  float* inRight = nullptr;
  if (stereo) {
    if (!in->GetStereoRead(&inLeft, &inRight)) return;
  } else {
    if (!in->GetMonoRead(&inLeft, false)) return;
    inRight = inLeft;
  }
  float* outLeft = nullptr;
  float* outRight = nullptr;
  // A refused write leaves the block unrendered, and firstBlock_ stays set for the next block.
  if (!inLeft || !inRight || !out->BeginStereoWrite(&outLeft, &outRight)) return;
  Render(frames, stereo, inLeft, inRight, outLeft, outRight);
}

void FilterFree_c::Render(int32_t frames, bool stereo, const float* inLeft, const float* inRight, float* outLeft,
                          float* outRight) {
  StartFromStreams();
  if (stereo) {
    if (slope24_)
      Kernel<true, true>(frames, inLeft, inRight, outLeft, outRight);
    else
      Kernel<true, false>(frames, inLeft, inRight, outLeft, outRight);
  } else {
    if (slope24_)
      Kernel<false, true>(frames, inLeft, inRight, outLeft, outRight);
    else
      Kernel<false, false>(frames, inLeft, inRight, outLeft, outRight);
  }
  patchLinkA_->EndStereoWrite();
  SettleState();
}

void FilterFree_c::StartFromStreams() {
  if (!firstBlock_) return;
  // A fresh note starts from the streams' first values, not from a glide.
  UpdateMorph(typeStream_[0]);
  UpdateWeights();
  d_ = CutoffTarget(cutoffStream_[0]);
  firstBlock_ = false;
}

void FilterFree_c::ClearFilter() {
  left_ = Channel{};
  right_ = Channel{};
}

void FilterFree_c::SettleState() {
  // Any non-finite field clears the whole channel. Otherwise only the stage values and dc are
  // flushed of denormals.
  for (Channel* c : {&left_, &right_}) {
    const bool finite = StageFinite(c->first.low, c->first.high, c->first.band) &&
                        StageFinite(c->second.low, c->second.high, c->second.band) && std::isfinite(c->dc) &&
                        std::isfinite(c->last);
    if (!finite) {
      *c = Channel{};
      continue;
    }
    for (double* v : {&c->first.low, &c->first.high, &c->first.band, &c->second.low, &c->second.high, &c->second.band})
      *v = dsp::FlushDenormal(*v);
    c->dc = dsp::FlushDenormal(c->dc);
  }
  if (!std::isfinite(gain_)) gain_ = 0.0f;
}
