/*
 * Bit-crushes each channel of a block: the input is quantised into the 256-frame work buffer,
 * optionally filtered, rate-divided and filtered again, then crossfaded with the clamped dry input
 * into the output bus. DeriveFromParameters turns the current set into the level grid, filter
 * coefficient and divider factors that the stage loops read, and Process calls
 * ApplyRecalculateRequest before any chunk runs. Each channel's running state lives in its Channel
 * record, while the peak follower and the alternating offset are members carried from one
 * channel's chunk into the next. After a block SettleChannels restarts any state that went
 * non-finite and flushes denormals.
 */
#include "variators/CrushX.h"

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "variators/AudioHandshake.h"
#include "variators/VariatorTypeIds.h"

namespace {

// The DC tracker's step per sample: a time constant of 20000 samples.
constexpr double kDcStep = 0.00005;
// The peak follower never falls below this, so quiet input is not blown up
// beyond 40 dB.
constexpr float kPeakFloor = 0.01f;
// Stored "Cutoff" below this, or any resonance or response, turns the filter on.
constexpr float kFilterOffCutoff = 19999.0f;
constexpr float kFilterOffResonance = 0.1f;

// v rounded to the level grid: (2h + 1) levels from -0.998 in steps of s.
// The index is held inside the int32 range, so no input can make the
// conversion undefined.
inline float Level(float v, float h, float s) {
  // Example at Resolution 2 (h 1.5, s 0.666): v -1 gives index 0.50015, level -0.998; v 0 gives
  // 2.00015, level 0.334; v 1 gives 3.50015, level 1.0.
  const float index = dsp::ClampFinite((v + 1.0001f) * h + 0.5f, -1e9f, 1e9f);
  return static_cast<float>(static_cast<int32_t>(index)) * s - 0.998f;
}

}  // namespace

void CrushX_c::SetSampleRate(float rate) {
  AudioPause pause(*this);
  if (rate > 0.0f) {
    // At 48 kHz the scale is 0.91875; at 22050 Hz it would be 2 and is held to 1. A rate of zero
    // or less keeps both old values but still goes to the base class.
    cutoffScale_ = std::clamp(44100.0f / rate, 0.1f, 1.0f);
    // The peak halves in 25 ms.
    peakDecay_ = static_cast<float>(std::pow(0.5, 1.0 / (static_cast<double>(rate) * 0.025)));
  }
  VariatorInst_c::SetSampleRate(rate);
}

void CrushX_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kOnOff].DefineOffOn("On/Off", 1);
  p[kResolution].DefineNumeric("Resolution", "bit", 2.0f, 100, 1601, 2, 400, 0);
  p[kResolution].SetInfiniteMax(true);
  p[kDither].DefineOffOn("Dither On/Off", 0);
  p[kDivider].DefineNumeric("Divider", "Samples", 2.0f, 1, 32, 0, 1, 0);
  p[kDividerMode].DefineList("Divider Mode", "", kAvg, kSld, 3, kSld, "AVGSTPSLD", nullptr);
  p[kFilterType].DefineList("Filter Type ", "", kLp12, kBr12, 4, kLp12, "LP12HP12BP12BR12", nullptr);
  p[kCutoff].DefineNumeric("Cutoff", "", 4.0f, 40, 20000, 0, 20000, 0);
  p[kResonance].DefineNumeric("Resonance", "", 0.0f, 0, 100, 0, 0, 0);
  p[kFilterPostDiv].DefineOffOn("FilterPostDiv On/Off", 0);
  p[kAutoVolume].DefineOffOn("Auto Volume compensation", 1);
  p[kWet].DefineNumeric("Wet", "%", 0.0f, 0, 100, 2, 100, 0);
  paraSet_->CopyFirstSetToAll();
}

int32_t CrushX_c::GetTypeId() {
  return variator_ids::kCrushX;
}

void CrushX_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p) return;
  // Fractional resolutions round the level count: 8 gives 256 levels, h 127.5, step 0.007835; 2.5
  // gives 2^2.5 = 5.66, truncated after adding 0.5 to 6 levels.
  const double levels = std::trunc(std::pow(2.0, static_cast<double>(p[kResolution].GetReal())) + 0.5);
  halfLevels_ = static_cast<float>((levels - 1.0) * 0.5);
  levelStep_ = 0.999f / halfLevels_;
  const float cutoff = p[kCutoff].GetReal();
  // The factor is 1/44100. Cutoff 1000 at 44.1 kHz gives f 0.02268 and coefficient (2 - f) f =
  // 0.04484; Cutoff 20000 gives f 0.4535 and coefficient 0.7013.
  filterFrequency_ = cutoffScale_ * cutoff * 2.2675737e-5f;
  filterCoefficient_ = (2.0 - static_cast<double>(filterFrequency_)) * static_cast<double>(filterFrequency_);
  resonance_ = p[kResonance].GetReal() * 0.01f;
  filterType_ = p[kFilterType].GetInt();
  // resonance_ is 0.01 x Resonance, so Resonance 10 (0.1) with Cutoff 20000 and LP12 leaves the
  // filter off and Resonance 11 turns it on.
  filterActive_ = cutoff < kFilterOffCutoff || resonance_ > kFilterOffResonance || filterType_ != kLp12;
  dither_ = p[kDither].IsOn();
  divider_ = p[kDivider].GetInt();
  // Divider 4 gives recip 0.25 and keep 0.75; Divider 1 gives recip 1, keep 0 and no divider
  // stage.
  dividerRecip_ = std::clamp(1.0f / static_cast<float>(divider_), 0.0f, 1.0f);
  dividerKeep_ = 1.0f - dividerRecip_;
  dividerActive_ = divider_ > 1;
  dividerMode_ = p[kDividerMode].GetInt();
  filterAfterDivider_ = p[kFilterPostDiv].IsOn();
  autoVolume_ = p[kAutoVolume].IsOn();
  wet_ = p[kWet].GetReal();
}

void CrushX_c::StartNote(int32_t set, Note_c note, bool flag) {
  VariatorInst_c::StartNote(set, note, flag);
  // The channels restart on the divider of the note's set.
  RecalculateNow();
  // Runs after RecalculateNow because ClearChannels seeds each counter from divider_.
  if (!flag && paraSet_) ClearChannels();
}

void CrushX_c::CheckReady() {
  Part_c::CheckReady();
  ready_ = ready_ && sampleRate_ > kMinRate;
}

void CrushX_c::ClearChannels() {
  for (Channel& c : channel_) {
    c = Channel{};
    // The counter starts full, so with Divider 4 STP and SLD first take a sample on the fourth
    // frame.
    c.counter = divider_;
  }
}

template <bool kDitherOn, bool kAuto>
void CrushX_c::Quantise(Channel& c, const float* in, int32_t frames) {
  const float h = halfLevels_;
  const float s = levelStep_;
  const float decay = peakDecay_;
  float peak = peak_;
  float error = c.error;
  float dc = c.dc;
  for (int32_t i = 0; i < frames; ++i) {
    const float x = dsp::ClampSample(in[i]);
    // The peak jumps to |x| when the input exceeds it and otherwise decays per sample, never below
    // kPeakFloor, so x / peak stays within -1..1.
    if constexpr (kAuto) peak = x > peak ? x : (-x > peak ? -x : std::max(peak * decay, kPeakFloor));
    float v = kAuto ? x / peak : x;
    // Half of the previous frame's rounding error is fed back before rounding.
    if constexpr (kDitherOn) v += error * 0.5f;
    const float q = Level(v, h, s);
    // With auto volume the error is taken against the unscaled input.
    if constexpr (kDitherOn) error = (kAuto ? x : v) - q;
    // The DC estimate is taken off before multiplying by peak, which restores the input's level
    // after auto volume divided it out.
    work_[i] = kAuto ? (q - dc) * peak : q - dc;
    dc = static_cast<float>(static_cast<double>(dc) + static_cast<double>(q - dc) * kDcStep);
  }
  // The peak carries on into the next chunk, so a stereo block's right channel starts from the
  // left channel's peak.
  peak_ = peak;
  c.error = error;
  c.dc = dc;
}

template <int32_t kType>
void CrushX_c::Filter(Channel& c, int32_t frames) {
  const double f = filterCoefficient_;
  // Resonance 100 makes damping 0, an undamped filter; SettleChannels catches a state that runs
  // away.
  const double damping = 1.0 - static_cast<double>(resonance_);
  double low = c.low;
  double high = c.high;
  double band = c.band;
  for (int32_t i = 0; i < frames; ++i) {
    // high is built from the previous low and band; band then low are updated in this order, low
    // using the new band.
    high = static_cast<double>(work_[i]) - low - damping * band;
    band += f * high;
    low += f * band;
    double y = low;
    if constexpr (kType == kHp12) y = high;
    if constexpr (kType == kBp12) y = band;
    if constexpr (kType == kBr12) y = high + low;
    work_[i] = static_cast<float>(y);
  }
  c.low = low;
  c.high = high;
  c.band = band;
}

void CrushX_c::FilterChunk(Channel& c, int32_t frames) {
  switch (filterType_) {
    case kLp12:
      Filter<kLp12>(c, frames);
      break;
    case kHp12:
      Filter<kHp12>(c, frames);
      break;
    case kBp12:
      Filter<kBp12>(c, frames);
      break;
    case kBr12:
      Filter<kBr12>(c, frames);
      break;
    // A type outside 1..4 leaves the work buffer unfiltered.
    default:
      break;
  }
}

template <int32_t kMode>
void CrushX_c::Divide(Channel& c, int32_t frames) {
  const int32_t divider = divider_;
  const float recip = dividerRecip_;
  const float keep = dividerKeep_;
  float y = c.held;
  float slope = c.slope;
  int32_t counter = c.counter;
  for (int32_t i = 0; i < frames; ++i) {
    const float w = work_[i];
    if constexpr (kMode == kAvg) {
      // AVG is a one-pole smoother with coefficient 1/divider and ignores the counter.
      y = keep * y + recip * w;
    } else if constexpr (kMode == kStp) {
      // STP takes the current sample when the counter runs out and holds it for divider frames.
      if (--counter <= 0) {
        y = w;
        counter = divider;
      }
    } else {
      if (--counter <= 0) {
        // SLD aims to reach this sample over the next divider frames: from y 0 to w 1 with Divider
        // 4 the output steps 0.25, 0.5, 0.75, 1.0.
        slope = (w - y) * recip;
        counter = divider;
      }
      y += slope;
    }
    work_[i] = y;
  }
  c.held = y;
  c.slope = slope;
  c.counter = counter;
}

void CrushX_c::Mix(const float* in, float* out, int32_t frames) {
  const float wet = wet_;
  const float dry = 1.0f - wet;
  float offset = offset_;
  for (int32_t i = 0; i < frames; ++i) {
    // The sign flips before each sample, so the first output after the initial 1e-6 gets -1e-6;
    // the sign carries across chunks and channels.
    offset = -offset;
    out[i] = work_[i] * wet + dry * dsp::ClampSample(in[i]) + offset;
  }
  offset_ = offset;
}

void CrushX_c::Chunk(Channel& c, const float* in, float* out, int32_t frames) {
  // The quantiser variant is chosen once per chunk, so its frame loop tests neither dither nor
  // auto volume.
  if (dither_)
    autoVolume_ ? Quantise<true, true>(c, in, frames) : Quantise<true, false>(c, in, frames);
  else
    autoVolume_ ? Quantise<false, true>(c, in, frames) : Quantise<false, false>(c, in, frames);
  if (filterActive_ && !filterAfterDivider_) FilterChunk(c, frames);
  if (dividerActive_) {
    // A mode outside 1..3 lets the work buffer pass undivided.
    if (dividerMode_ == kAvg) Divide<kAvg>(c, frames);
    if (dividerMode_ == kStp) Divide<kStp>(c, frames);
    if (dividerMode_ == kSld) Divide<kSld>(c, frames);
  }
  if (filterActive_ && filterAfterDivider_) FilterChunk(c, frames);
  Mix(in, out, frames);
}

void CrushX_c::Process(int32_t frames) {
  ProcessingScope scope(*this);
  if (!scope.Entered()) return;
  const int32_t n = PieceFrames(frames);
  InBuffer2_c* input = busA_;
  InBuffer2_c* output = patchLinkA_;
  // When any condition fails the output bus is not written.
  if (ready_ && n > 0 && input && output && input->HasContent()) {
    ApplyRecalculateRequest();
    float* in[2] = {};
    float* out[2] = {};
    if (input->HasMonoContent()) {
      if (input->GetMonoRead(&in[0], false) && output->BeginMonoWrite(&out[0], false)) {
        // A 600-frame block runs as chunks of 256, 256 and 88 frames.
        for (int32_t start = 0; start < n; start += kWorkFrames)
          Chunk(channel_[0], in[0] + start, out[0] + start, std::min(kWorkFrames, n - start));
        output->EndMonoWrite();
      }
    } else if (input->HasStereoContent()) {
      if (input->GetStereoRead(&in[0], &in[1]) && output->BeginStereoWrite(&out[0], &out[1])) {
        for (int32_t start = 0; start < n; start += kWorkFrames) {
          const int32_t length = std::min(kWorkFrames, n - start);
          // Left then right per chunk, so the shared peak and offset pass left to right and on to
          // the next left chunk.
          Chunk(channel_[0], in[0] + start, out[0] + start, length);
          Chunk(channel_[1], in[1] + start, out[1] + start, length);
        }
        output->EndStereoWrite();
      }
    }
    // Runs whether or not the bus reads and writes succeeded.
    SettleChannels();
  }
}

void CrushX_c::SettleChannels() {
  if (!std::isfinite(peak_)) peak_ = kPeakFloor;
  for (Channel& c : channel_) {
    // A state that ran away (an undamped filter on a loud input) starts again.
    const bool finite = std::isfinite(c.error) && std::isfinite(c.low + c.high + c.band) &&
                        std::isfinite(c.held + c.slope) && std::isfinite(c.dc);
    if (!finite) {
      c = Channel{};
      // The counter is reseeded as in ClearChannels.
      c.counter = divider_;
    }
    // The filter states and slope decay towards zero on silence; flushing keeps them off denormal
    // values.
    c.low = dsp::FlushDenormal(c.low);
    c.high = dsp::FlushDenormal(c.high);
    c.band = dsp::FlushDenormal(c.band);
    c.slope = dsp::FlushDenormal(c.slope);
  }
}
