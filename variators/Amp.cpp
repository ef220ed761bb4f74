/*
 * Amp_c turns a voice bus into gained, optionally panned output added into the patch link.
 * StartNote clears gain, pan and DC state only when parameters exist and flag is false. SetStreams
 * binds the streams and rechecks readiness, which needs only the gain stream. Process runs the
 * panning kernel whenever a pan stream is bound; otherwise it runs the DC-removing kernel for mono
 * or stereo content.
 */
#include "variators/Amp.h"

#include <cmath>

#include "variators/VariatorTypeIds.h"

void Amp_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kParameterCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[0].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  paraSet_->CopyFirstSetToAll();
}

void Amp_c::ClearState() {
  dcLeft_ = 0.0f;
  dcRight_ = 0.0f;
}

int32_t Amp_c::GetTypeId() {
  return variator_ids::kAmp;
}

void Amp_c::StartNote(int32_t set, Note_c note, bool flag) {
  VariatorTone_c::StartNote(set, note, flag);
  if (!currentParameters_ || flag) return;
  gain_ = 0.0f;
  panState_ = 0.0f;
  dcLeft_ = 0.0f;
  dcRight_ = 0.0f;
}

void Amp_c::CheckReady() {
  Part_c::CheckReady();
  // Overwrites whatever the base check set, so readiness depends only on the gain stream.
  ready_ = gainStream_ != nullptr;
}

void Amp_c::SetStreams(const float* gainStream, const float* panStream) {
  gainStream_ = gainStream;
  panStream_ = panStream;
  CheckReady();
}

void Amp_c::Process(int32_t frames) {
  if (!TryEnterProcessing()) return;
  frames = PieceFrames(frames);
  InBuffer2_c* in = busA_;
  InBuffer2_c* out = patchLinkA_;
  // An input bus not written this block leaves the output untouched.
  if (ready_ && frames > 0 && in && out && in->GetWriteState() != InBuffer2_c::kNotWritten) {
    // A bound pan stream always takes the stereo path, even for mono content.
    if (panStream_) {
      float *inLeft = nullptr, *inRight = nullptr, *outLeft = nullptr, *outRight = nullptr;
      if (in->GetStereoRead(&inLeft, &inRight) && out->BeginStereoWrite(&outLeft, &outRight)) {
        PanKernel(frames, inLeft, inRight, outLeft, outRight);
        out->EndStereoWrite();
      }
    } else if (in->HasMonoContent()) {
      float *x = nullptr, *y = nullptr;
      if (in->GetMonoRead(&x, false) && out->BeginMonoWrite(&y, false)) {
        DcKernel<1>(frames, &x, &y);
        out->EndMonoWrite();
      }
    } else if (in->HasStereoContent()) {
      float* x[2] = {};
      float* y[2] = {};
      if (in->GetStereoRead(&x[0], &x[1]) && out->BeginStereoWrite(&y[0], &y[1])) {
        DcKernel<2>(frames, x, y);
        out->EndStereoWrite();
      }
    }
  }
  // Reached on every path after a successful enter, keeping the busy flag balanced.
  LeaveProcessing();
}

template <int32_t kChannels>
void Amp_c::DcKernel(int32_t frames, const float* const* in, float* const* out) {
  float dc[2] = {dcLeft_, dcRight_};
  float gain = gain_;
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    // One eighth of the distance per frame lands on the target after eight frames: gain 0, target
    // 0.8 gives 0.1 per frame.
    const float increment = (variator::StreamGain(gainStream_[step]) - gain) * 0.125f;
    const int32_t end = variator::StepEnd(start, frames);
    for (int32_t i = start; i < end; ++i) {
      gain += increment;
      for (int32_t c = 0; c < kChannels; ++c) {
        const float d = dsp::ClampSample(in[c][i]) - dc[c];
        // The estimate moves 0.0003 of the difference per sample, so a steady offset of 1 adds
        // 0.0003 on the first sample.
        dc[c] = static_cast<float>(static_cast<double>(dc[c]) + static_cast<double>(d) * kDcCoefficient);
        out[c][i] += gain * d;
      }
    }
  }
  // An estimate that turned non-finite starts again from 0.
  dcLeft_ = std::isfinite(dc[0]) ? dsp::FlushDenormal(dc[0]) : 0.0f;
  // The mono kernel leaves the right estimate as it was.
  if (kChannels == 2) dcRight_ = std::isfinite(dc[1]) ? dsp::FlushDenormal(dc[1]) : 0.0f;
  gain_ = gain;
}

void Amp_c::PanKernel(int32_t frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight) {
  // Amplifier output always adds: it writes its bus directly, not through
  // MixSample.
  variator::GainPanKernel<variator::MixOut>(frames, inLeft, inRight, outLeft, outRight, gainStream_, panStream_, gain_,
                                            panState_);
}
