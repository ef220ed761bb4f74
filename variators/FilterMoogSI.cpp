// The voice's second filter: set-up, note start, its own render and the
// settling of its state. How the pieces fit:
//
//   FilterMoogSI.h/.cpp     the filter: parameters, note start, stream
//                           binding, Process (one filter, any response,
//                           mono or stereo input), state and its settling.
//   FilterMoogEngines.h     the four responses' engines (Step per 8 frames,
//                           Tick per frame and channel) and the one-filter
//                           render loop around them.
//   LadderKernel.h          the ladder's sample step, one template for one,
//                           two and four lanes, so every width rounds alike.
//   LadderLanes.h/.cpp      the ladders across filters: a voice's two paths
//                           as one pair, two voices' pairs as four lanes,
//                           and what the voice walk that pairs them reads
//                           of a filter (which voices' pairs meet is the
//                           walk's choice: product/DravoLadderBatch.h).
//   LadderPairLoop.cpp      the two-lane loop (SSE2 baseline and VEX copies).
//   LadderQuadLoop.cpp      the four-lane loop (AVX).
//   HighPassLanes.h/.cpp    the high-pass response of two voices' pairs on
//                           mono input in four lanes (which voices meet is
//                           the walk's choice: product/DravoHighPassBatch.h).
//
// Only the paths that run the ladder kernel are bit-exact with each other;
// the band-pass runs only in the one-filter loop (on mono input with its
// stages skewed, to the same bits), and the high-pass lanes run the engine's
// operations lane by lane, to the bits of the one-filter loop.

#include "variators/FilterMoogSI.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "framework/FastLog.h"
#include "variators/FilterMoogEngines.h"
#include "variators/LadderKernel.h"
#include "variators/VariatorTypeIds.h"

// The ladder's coefficients for clamped stream values c and res, with the
// readouts that follow them. The two- and four-lane loops form them so,
// lane by lane (LadderPairLoop.cpp, LadderQuadLoop.cpp): a change here is a
// change there.
void FilterMoogSI_c::LadderCoefficients(Ladder& q, float c, float res) {
  // The octave curve of 2c - 1: fc spans about 2^-8 .. 1.
  const double curve = dsp::OctaveCurve(2.0 * static_cast<double>(c) - 1.0);
  const float fc = std::clamp(static_cast<float>(curve * 0.0625) * rateScale_, 0.0004f, 1.0f);
  // A moving cutoff takes this every step of every voice: the logarithm in
  // line (within a unit of the correctly rounded float).
  const double log10Square = static_cast<double>(dsp::Log10Float(fc * fc));
  ladder::Base<double> made;
  ladder::BaseOf(static_cast<double>(fc), log10Square, static_cast<double>(res), made);
  KeepLadder(q, c, res, fc, made);
}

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

namespace {

// 1 + log2 (cutoff) / 8, for a cutoff as a share of 20 kHz.
float PositionOf(float cutoff) {
  return 1.0f - dsp::LogFloat(1.0f / cutoff) * 0.18033688f;
}

// The position of a cutoff parameter without key follow, by the parameter's
// bits (high half) and the position's (low half), as last derived in the
// process: each of the 32 voices' filters derives the same one at every
// write of a moving cutoff, and all but the first take it from here. A pure
// function's memo in one word: any thread may read or replace it, and a
// pair read is always one that was made. Measured by bench_product
// Automation/*/voice_below.
uint64_t PositionEntry(uint32_t parameterBits, float position) {
  return static_cast<uint64_t>(parameterBits) << 32 | std::bit_cast<uint32_t>(position);
}
// The audio thread reads and replaces it: no lock behind it on any build.
static_assert(std::atomic<uint64_t>::is_always_lock_free);
constexpr float kFirstRemembered = 20000.0f;
std::atomic<uint64_t> gLastPosition{
    PositionEntry(std::bit_cast<uint32_t>(kFirstRemembered), PositionOf(kFirstRemembered * 0.00005f))};

}  // namespace

void FilterMoogSI_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p) return;
  const float parameter = p[kCutoff].GetReal();
  // No key follow (the usual) scales by exactly 1: every voice's filter
  // derives this at each write of a moving cutoff, so the call is left out.
  const float keyTrack = p[kKeyTrack].GetReal();
  // Without key follow the position is the cutoff parameter's alone: every
  // note start derives it, mostly from the value the note before had.
  // Measured by bench_product NoteOn.
  const uint32_t bits = std::bit_cast<uint32_t>(parameter);
  if (keyTrack == 0.0f) {
    if (positionKnown_ && bits == positionCutoff_) return;
    const uint64_t last = gLastPosition.load(std::memory_order_relaxed);
    if (static_cast<uint32_t>(last >> 32) == bits) {
      cutoffPosition_ = std::bit_cast<float>(static_cast<uint32_t>(last));
    } else {
      cutoffPosition_ = PositionOf(parameter * 0.00005f);
      gLastPosition.store(PositionEntry(bits, cutoffPosition_), std::memory_order_relaxed);
    }
    positionCutoff_ = bits;
    positionKnown_ = true;
    return;
  }
  float cutoff = parameter * 0.00005f;
  ApplyKeyTracking(&cutoff, keyTrack);
  cutoffPosition_ = PositionOf(cutoff);
  positionKnown_ = false;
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

void FilterMoogSI_c::KeepStreamsWhileParked(bool kept) {
  pairRows_ = static_cast<uint8_t>((pairRows_ & ~kRowsKept) | (kept ? kRowsKept : 0));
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
      if constexpr (kStereo)
        Render<Out, kStereo, BandEngine>(frames, inLeft, inRight, outLeft, outRight);
      else
        RenderBandMono<Out>(frames, inLeft, outLeft, outRight);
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
