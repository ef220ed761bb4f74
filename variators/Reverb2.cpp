#include "variators/Reverb2.h"

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "platform/os/Assert.h"
#include "variators/DelayLines.h"
#include "variators/VariatorTypeIds.h"

namespace {

// Line lengths at 44100 Hz, [side][pair]: spread so that no two combs share
// a common period, and the right side a little apart from the left so the
// two tails decorrelate.
constexpr int32_t kCombLengths[2][Reverb2_c::kCombPairs] = {{1116, 1211, 1277, 1379, 1422, 1514, 1557, 1641},
                                                            {1139, 1188, 1300, 1356, 1445, 1491, 1580, 1617}};
constexpr int32_t kAllpassLengths[2][Reverb2_c::kAllpassPairs] = {{556, 467, 341, 246, 193, 316},
                                                                  {579, 441, 364, 225, 216, 293}};
// 125 ms and a little more at 44100 Hz: every predelay fits.
constexpr int32_t kPredelayLength = 5515;
// Sweep rates of the comb read offsets (Hz), [side][pair].
constexpr float kCombRates[2][Reverb2_c::kCombPairs] = {
    {1.87592f, 1.82580f, 1.78284f, 1.69692f, 1.63964f, 1.51792f, 1.48212f, 1.41768f},
    {1.86876f, 1.80432f, 1.76136f, 1.70408f, 1.61100f, 1.53224f, 1.43916f, 1.42484f}};
constexpr float kAllpassGain = 0.5f;
// Each comb's feedback loses 60 dB over "RevTime" in passes of this length.
constexpr double kCombPass = 0.029;
// "Diffusors" 2 .. 6 give an input gain of 0.05 .. 0.01: more all-passes, less level.
constexpr float kInputGainBase = 0.07f;
constexpr float kInputGainPerDiffusor = 0.01f;

constexpr char kPredelayNoteEntries[] =
    " Off  1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 11/1613/16 7/8 15/16";
static_assert(sizeof(kPredelayNoteEntries) - 1 ==
              5 * (Reverb2_c::kLastPredelayNote - Reverb2_c::kFirstPredelayNote + 1));

// One frame of a comb's read-offset sweep: the fraction moves by the step
// and carries into the offset; past either end the step turns round, so the
// offset travels back and forth over 0..maximum.
inline void SweepOffset(int32_t& offset, float& fraction, float& step, int32_t maximum) {
  const auto carry = [&] {
    if (fraction >= 1.0f) {
      fraction -= 1.0f;
      ++offset;
    } else if (fraction < 0.0f) {
      --offset;
      fraction += 1.0f;
    }
  };
  fraction += step;
  carry();
  if (offset > maximum || offset < 0) {
    step = -step;
    fraction += step;
    carry();
  }
  // A maximum lowered mid-sweep must not leave the offset outside it.
  offset = std::clamp(offset, 0, maximum);
}

// The combs of one side over the block, each adding its output into sum in
// pair order. The block goes in stretches in which no comb's position
// wraps, so no frame loop tests a position. Within a stretch a comb reads
// only what it wrote a whole line ago, so its reads are known up front: only
// the damping low-pass, which waits on its own previous value every frame,
// has to go frame by frame, and it runs for all combs side by side so that
// no comb's chain leaves the frame waiting. The reads, the sums and the
// writes back go over the stretch a comb at a time. A modulated read moves
// every frame, so those combs go frame by frame, still side by side.
template <bool kModulated>
void RunCombs(ReverbCombLine (&lines)[Reverb2_c::kCombPairs], const float* x, float* sum, int32_t frames) {
  constexpr int32_t kN = Reverb2_c::kCombPairs;
  float* buffer[kN];
  int32_t length[kN];
  int32_t position[kN];
  float feedback[kN];
  float damping[kN];
  float keep[kN];
  float store[kN];
  int32_t offset[kN];
  float fraction[kN];
  float step[kN];
  int32_t maximum[kN];
  for (int32_t k = 0; k < kN; ++k) {
    const ReverbCombLine& line = lines[k];
    // A stretch ends at the first wrap: a position off its line would end none.
    DRAVO_ASSERT(line.position >= 0 && line.position < line.length);
    buffer[k] = line.buffer;
    length[k] = line.length;
    position[k] = line.position;
    feedback[k] = line.feedback;
    damping[k] = line.damping;
    keep[k] = 1.0f - line.damping;
    store[k] = line.store;
    offset[k] = line.modOffset;
    fraction[k] = line.modFraction;
    step[k] = line.modStep;
    maximum[k] = line.modMaximum;
  }
  for (int32_t done = 0; done < frames;) {
    int32_t n = frames - done;
    for (int32_t k = 0; k < kN; ++k) n = std::min(n, length[k] - position[k]);
    if constexpr (!kModulated) {
      float lowpass[kN][VariatorBase_c::kMaxFrames];
      for (int32_t k = 0; k < kN; ++k) {
        const float* const y = buffer[k] + position[k];
        float* const kept = lowpass[k];
        float* const s = sum + done;
        for (int32_t i = 0; i < n; ++i) {
          kept[i] = keep[k] * y[i];
          s[i] += y[i];
        }
      }
      for (int32_t i = 0; i < n; ++i) {
        for (int32_t k = 0; k < kN; ++k) {
          store[k] = lowpass[k][i] + damping[k] * store[k];
          lowpass[k][i] = store[k];
        }
      }
      for (int32_t k = 0; k < kN; ++k) {
        float* const w = buffer[k] + position[k];
        const float* const kept = lowpass[k];
        const float* const in = x + done;
        for (int32_t i = 0; i < n; ++i) w[i] = dsp::FlushDenormal(kept[i] * feedback[k] + in[i]);
      }
    }
    for (int32_t i = done; i < done + (kModulated ? n : 0); ++i) {
      float acc = sum[i];
      for (int32_t k = 0; k < kN; ++k) {
        float* const at = buffer[k] + position[k] + (i - done);
        float y;
        if constexpr (kModulated) {
          int32_t r = position[k] + (i - done) + offset[k];
          if (r >= length[k]) r -= length[k];
          const int32_t r1 = r + 1 < length[k] ? r + 1 : 0;
          y = (1.0f - fraction[k]) * buffer[k][r] + fraction[k] * buffer[k][r1];
          SweepOffset(offset[k], fraction[k], step[k], maximum[k]);
        } else {
          y = *at;
        }
        store[k] = keep[k] * y + damping[k] * store[k];
        *at = dsp::FlushDenormal(store[k] * feedback[k] + x[i]);
        acc += y;
      }
      sum[i] = acc;
    }
    for (int32_t k = 0; k < kN; ++k) {
      position[k] += n;
      if (position[k] >= length[k]) position[k] = 0;
    }
    done += n;
  }
  for (int32_t k = 0; k < kN; ++k) {
    ReverbCombLine& line = lines[k];
    line.position = position[k];
    line.store = dsp::FlushDenormal(store[k]);
    line.modOffset = offset[k];
    line.modFraction = fraction[k];
    line.modStep = step[k];
  }
}

// The first kUsed all-pass pairs over the block, in place on each side's
// sum: a frame passes through every line of its side before the next frame
// comes, which is what line after line over the block computes (each line
// only sees its own input) without storing the sums between lines. The
// block goes in stretches in which no line's position wraps.
template <int32_t kUsed>
void RunAllpasses(ReverbAllpassLine (&lines)[2][Reverb2_c::kAllpassPairs], float (&sum)[2][VariatorBase_c::kMaxFrames],
                  int32_t frames) {
  float* buffer[2][kUsed];
  int32_t length[2][kUsed];
  int32_t position[2][kUsed];
  float gain[2][kUsed];
  for (int32_t side = 0; side < 2; ++side) {
    for (int32_t j = 0; j < kUsed; ++j) {
      const ReverbAllpassLine& line = lines[side][j];
      DRAVO_ASSERT(line.position >= 0 && line.position < line.length);
      buffer[side][j] = line.buffer;
      length[side][j] = line.length;
      position[side][j] = line.position;
      gain[side][j] = line.feedback;
    }
  }
  for (int32_t done = 0; done < frames;) {
    int32_t n = frames - done;
    for (int32_t side = 0; side < 2; ++side)
      for (int32_t j = 0; j < kUsed; ++j) n = std::min(n, length[side][j] - position[side][j]);
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t side = 0; side < 2; ++side) {
        float v = sum[side][done + i];
        for (int32_t j = 0; j < kUsed; ++j) {
          float* const at = buffer[side][j] + position[side][j] + i;
          const float b = *at;
          *at = dsp::FlushDenormal(b * gain[side][j] + v);
          v = b - v;
        }
        sum[side][done + i] = v;
      }
    }
    for (int32_t side = 0; side < 2; ++side) {
      for (int32_t j = 0; j < kUsed; ++j) {
        position[side][j] += n;
        if (position[side][j] >= length[side][j]) position[side][j] = 0;
      }
    }
    done += n;
  }
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t j = 0; j < kUsed; ++j) lines[side][j].position = position[side][j];
}

}  // namespace

Reverb2_c::Reverb2_c() : LineEffect_c(kAllocateRate) {
  for (int32_t side = 0; side < 2; ++side) {
    for (int32_t k = 0; k < kCombPairs; ++k) {
      ReverbCombLine& c = comb_[side][k];
      c.baseLength = c.length = kCombLengths[side][k];
    }
    for (int32_t j = 0; j < kAllpassPairs; ++j) {
      ReverbAllpassLine& a = allpass_[side][j];
      a.baseLength = a.length = kAllpassLengths[side][j];
      a.feedback = kAllpassGain;
    }
  }
  predelay_.baseLength = predelay_.length = kPredelayLength;
  InitModulationRates();
  Part_c::Deactivate();
  Part_c::SetSampleRate(44100.0f);
}

Reverb2_c::~Reverb2_c() {
  // No block may still read the lines the members' destructors free.
  Part_c::Deactivate();
}

void Reverb2_c::InitModulationRates() {
  for (int32_t side = 0; side < 2; ++side) {
    for (int32_t k = 0; k < kCombPairs; ++k) {
      ReverbCombLine& c = comb_[side][k];
      c.modRate = kCombRates[side][k];
      c.SetModulation(c.modMaximum);
    }
  }
}

void Reverb2_c::SetModulationDepth(int32_t m) {
  // Pair 0 sweeps farthest: m + 7 samples down to m for pair 7.
  for (int32_t k = 0; k < kCombPairs; ++k)
    for (auto& side : comb_) side[k].SetModulation(m + 7 - k);
}

bool Reverb2_c::HasAllLines() const {
  bool all = predelay_.buffer != nullptr;
  for (const auto& side : comb_)
    for (const ReverbCombLine& c : side) all = all && c.buffer;
  for (const auto& side : allpass_)
    for (const ReverbAllpassLine& a : side) all = all && a.buffer;
  return all;
}

void Reverb2_c::AllocateLines(float rate) {
  if (!(rate > kAllocateRate)) return;
  // An absurd host rate gets no lines (and no reverb) rather than gigabytes.
  if (!variator::RateInRange(rate, kAllocateRate)) {
    FreeLines();
    return;
  }
  for (auto& side : comb_) {
    for (ReverbCombLine& c : side) {
      c.Allocate(rate);
      c.SetModulation(c.modMaximum);
    }
  }
  for (auto& side : allpass_)
    for (ReverbAllpassLine& a : side) a.Allocate(rate);
  predelay_.Allocate(rate);
  Update();
  ClearLines();
}

void Reverb2_c::FreeLines() {
  for (auto& side : comb_)
    for (ReverbCombLine& c : side) c.Free();
  for (auto& side : allpass_)
    for (ReverbAllpassLine& a : side) a.Free();
  predelay_.Free();
}

void Reverb2_c::ClearLines() {
  if (!HasAllLines()) return;
  for (auto& side : comb_)
    for (ReverbCombLine& c : side) c.Clear();
  for (auto& side : allpass_)
    for (ReverbAllpassLine& a : side) a.Clear();
  predelay_.Clear();
}

void Reverb2_c::Resume() {
  VariatorInst_c::Resume();
  ClearLines();
}

void Reverb2_c::ClearState() {
  ClearLines();
}

void Reverb2_c::CheckReady() {
  Part_c::CheckReady();
  ready_ = ready_ && sampleRate_ > kMinRate && currentParameters_ && HasAllLines();
}

void Reverb2_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kOffOn].DefineOffOn("OffOn", 1);
  p[kWetOld].DefineNumeric("WetOld", "%", 0.0f, -1, 100, 2, -1, 0);
  p[kRevTime].DefineNumeric("RevTime", "s", 2.0f, 1, 100, 1, 20, 0);
  p[kDamping].DefineNumeric("Damping ", "%", 0.0f, 0, 90, 2, 20, 0);
  p[kPredelay].DefineNumeric("Predelay", "ms", 0.0f, 0, 125, 0, 25, 0);
  p[kWet].DefineNumeric("Wet", "%", 4.0f, 0, 1000, 3, 80, 0);
  p[kPredelayNote].DefineList("Frequency", "Notes", kFirstPredelayNote, kLastPredelayNote, 5, kFirstPredelayNote,
                              kPredelayNoteEntries, nullptr);
  p[kModulation].DefineOffOn("Modulation On/Off", 0);
  p[kDiffusors].DefineNumeric("Diffusors", "", 0.0f, 2, kAllpassPairs, 0, 4, 0);
  p[kModFreq].DefineNumeric("Mod Freq", "Hz", 0.0f, 3, 20, 0, 10, 0);
  paraSet_->CopyFirstSetToAll();
}

int32_t Reverb2_c::GetTypeId() {
  return variator_ids::kReverb2;
}

void Reverb2_c::ParameterChanged(int32_t set, int32_t index) {
  // Folded before the change is reported, so the recalculation the report
  // starts already hears the folded level.
  if (index == -1 || index == kWetOld) {
    Parameter_c* p = GetSetParameters(set);
    if (p && p[kWetOld].GetInt() != -1) {
      p[kWet].SetInt(p[kWetOld].GetInt() * 10);
      p[kWetOld].SetInt(-1);
    }
  }
  VariatorInst_c::ParameterChanged(set, index);
}

double Reverb2_c::PredelaySeconds() {
  const Parameter_c* p = currentParameters_;
  if (!p) return 0.0;
  double t = static_cast<double>(p[kPredelay].GetReal()) * 0.001;
  const SyncNoteValue note = p[kPredelayNote].GetInt();
  if (note > kFirstPredelayNote) t = static_cast<double>(NoteValueToSeconds(note));
  if (!(t >= 0.0) || !std::isfinite(t)) return 0.0;
  while (t > kMaxPredelay) t *= 0.5;
  return t;
}

void Reverb2_c::Recalculate(int32_t reason, int32_t set, int32_t index) {
  const Parameter_c* p = currentParameters_;
  if (p && ready_ && (index == -1 || index == kPredelay || index == kPredelayNote)) {
    // Only a change of the predelay moves it: a new length splices the line.
    // The audio thread takes the new length at its next block: rewriting
    // the line here could race a block that reads it.
    const double frames = PredelaySeconds() * static_cast<double>(sampleRate_) + 0.5;
    pendingPredelay_.store(dsp::TruncateClamp(frames, 0, predelay_.length), std::memory_order_release);
  }
  VariatorInst_c::Recalculate(reason, set, index);
}

void Reverb2_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p || !ready_) return;
  wetGain_ = p[kWet].GetReal() * 2.0f;
  const auto g = static_cast<float>(std::pow(0.001, kCombPass / static_cast<double>(p[kRevTime].GetReal())));
  const float damping = p[kDamping].GetReal();
  for (auto& side : comb_) {
    for (ReverbCombLine& c : side) {
      c.feedback = g;
      c.damping = damping;
    }
  }
  modulated_ = p[kModulation].IsOn();
  diffusors_ = std::clamp(p[kDiffusors].GetInt(), 2, kAllpassPairs);
  inputGain_ = kInputGainBase - static_cast<float>(diffusors_) * kInputGainPerDiffusor;
  SetModulationDepth(p[kModFreq].GetInt());
}

float Reverb2_c::TailSeconds() {
  const Parameter_c* p = currentParameters_;
  if (!p) return 0.0f;
  return static_cast<float>((PredelaySeconds() + static_cast<double>(p[kRevTime].GetReal())) * 1.4);
}

template <class Out, bool kStereoInput, bool kModulated>
void Reverb2_c::Kernel(int32_t frames, const variator::EffectBlock& io) {
  // Zeroed only so the compiler sees every read filled: the combs read the
  // frames the predelay wrote.
  float x[VariatorBase_c::kMaxFrames] = {};
  float sum[2][VariatorBase_c::kMaxFrames] = {};
  {
    float* const buffer = predelay_.buffer;
    // Never past the capacity, whatever the used length says.
    const int32_t wrap = std::min(predelay_.used, predelay_.length);
    const float gain = inputGain_;
    int32_t position = predelay_.position;
    for (int32_t i = 0; i < frames; ++i) {
      const float in = kStereoInput ? (dsp::ClampSample(io.inLeft[i]) + dsp::ClampSample(io.inRight[i])) * 0.5f
                                    : dsp::ClampSample(io.inLeft[i]);
      const float delayed = buffer[position];
      buffer[position] = in;
      if (++position >= wrap) position = 0;
      x[i] = delayed * gain;
    }
    predelay_.position = position;
  }
  for (int32_t side = 0; side < 2; ++side) RunCombs<kModulated>(comb_[side], x, sum[side], frames);
  static_assert(kAllpassPairs == 6);
  switch (diffusors_) {
    case 2: RunAllpasses<2>(allpass_, sum, frames); break;
    case 3: RunAllpasses<3>(allpass_, sum, frames); break;
    case 4: RunAllpasses<4>(allpass_, sum, frames); break;
    case 5: RunAllpasses<5>(allpass_, sum, frames); break;
    default: RunAllpasses<6>(allpass_, sum, frames); break;
  }
  const float wet = wetGain_;
  float* outL = io.outLeft;
  float* outR = io.outRight;
  for (int32_t i = 0; i < frames; ++i) {
    const float dryL = dsp::ClampSample(io.inLeft[i]);
    const float dryR = kStereoInput ? dsp::ClampSample(io.inRight[i]) : dryL;
    Out::Put(outL, dryL + sum[0][i] * wet);
    Out::Put(outR, dryR + sum[1][i] * wet);
  }
}

template <class Out>
void Reverb2_c::Dispatch(int32_t frames, const variator::EffectBlock& io, bool stereoInput) {
  if (stereoInput) {
    modulated_ ? Kernel<Out, true, true>(frames, io) : Kernel<Out, true, false>(frames, io);
  } else {
    modulated_ ? Kernel<Out, false, true>(frames, io) : Kernel<Out, false, false>(frames, io);
  }
}

void Reverb2_c::Process(int32_t frames) {
  variator::RunEffectBlock(*this, busA_, patchLinkA_, PieceFrames(frames),
                           [&](int32_t n, const variator::EffectBlock& io) {
                             const int32_t length = pendingPredelay_.exchange(-1, std::memory_order_acquire);
                             if (length >= 0) predelay_.SetLength(length);
                             // A mono input (or one read as mono) feeds the network and both dry
                             // sides alike; the stereo kernel averages the two sides into the predelay.
                             ForOutputPolicy([&](auto policy) { Dispatch<decltype(policy)>(n, io, io.stereoInput); });
                             SettleLines();
                           });
}

void Reverb2_c::SettleLines() {
  bool finite = true;
  for (const auto& side : comb_)
    for (const ReverbCombLine& c : side) finite = finite && std::isfinite(c.store);
  if (finite) return;
  // Only a damaged coefficient gets here; the lines start again from silence.
  ClearLines();
  for (auto& side : comb_)
    for (ReverbCombLine& c : side) c.store = 0.0f;
}
