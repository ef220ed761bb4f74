#include "variators/Satur.h"

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <type_traits>

#include "framework/OpaqueAddress.h"
#include "variators/AvxVectors.h"
#include "variators/SampleHold4.h"
#include "variators/VariatorTypeIds.h"

namespace {

struct Curve {
  float a;
  float b;
  float operator()(float x) const {
    x = dsp::ClampSample(x);
    return (a / (std::fabs(x) + b) + b) * x;
  }
};

// The curve at 0 %: a is 0, so a / (|x| + b) is exactly 0 and the curve is
// exactly b x. Frames are independent, so four go through at once with the
// same clamp and product as dsp::ClampSample and the scalar multiply (the
// output is bit for bit the scalar one); the tail of fewer than four goes one
// by one. Add selects the policy at compile time, not per sample.
template <bool Add>
void PlainGain(float b, const float* in, float* out, int32_t frames) {
  const __m128 gain = _mm_set1_ps(b);
  const variator::HoldBounds* const bounds = variator::Bounds();
  const int32_t groups = frames & ~3;
  int32_t i = 0;
  for (; i < groups; i += 4) {
    const __m128 x = _mm_loadu_ps(in + i);
    __m128 y = _mm_mul_ps(gain, variator::HoldSamples4(x, bounds));
    if constexpr (Add) y = _mm_add_ps(_mm_loadu_ps(out + i), y);
    _mm_storeu_ps(out + i, y);
  }
  // The tail in the lowest lane, on the same vectors.
  for (; i < frames; ++i) {
    __m128 y = _mm_mul_ss(gain, variator::HoldSamples4(_mm_load_ss(in + i), bounds));
    if constexpr (Add) y = _mm_add_ss(_mm_load_ss(out + i), y);
    _mm_store_ss(out + i, y);
  }
}

// The plain gain in place for any piece (frames > 0), the groups and the
// tail counted down, so that a piece spends little on its loop set-up.
void ScaleInPlaceUneven(float* y, int32_t frames) {
  const satur_detail::PlainConstants* const k = OpaqueAddress(&satur_detail::kPlainConstants);
  for (int32_t groups = frames >> 2; groups > 0; --groups, y += 4)
    _mm_storeu_ps(y, _mm_mul_ps(_mm_load_ps(k->gain), variator::HoldSamples4(_mm_loadu_ps(y), &k->bounds)));
  for (int32_t tail = frames & 3; tail > 0; --tail, ++y)
    _mm_store_ss(y, _mm_mul_ss(_mm_load_ps(k->gain), variator::HoldSamples4(_mm_load_ss(y), &k->bounds)));
}

// In place: each sample replaced. Otherwise: added through the policy.
template <class Out, class Shaper>
void Shape(const Shaper& curve, const float* in, float* out, int32_t frames) {
  if (in == out) {
    for (int32_t i = 0; i < frames; ++i) out[i] = curve(in[i]);
    return;
  }
  for (int32_t i = 0; i < frames; ++i) Out::Put(out, curve(in[i]));
}

// The plain gain's form of the same choice.
struct Gain {
  float b;
};
template <class Out>
void Shape(const Gain& gain, const float* in, float* out, int32_t frames) {
  if (in == out || std::is_same_v<Out, variator::StoreOut>)
    PlainGain<false>(gain.b, in, out, frames);
  else
    PlainGain<true>(gain.b, in, out, frames);
}

// Eight samples through the hold and the plain gain, lane by lane the
// baseline loop's operations in its order.
__attribute__((target("avx2"), always_inline)) inline __m256 PlainEight(__m256 x) {
  return _mm256_mul_ps(_mm256_set1_ps(satur_detail::kPlainConstants.gain[0]), variator::HoldSamples8(x));
}

// A last group of four (a piece of whole groups but not of eights) as the
// baseline loop takes it.
__attribute__((target("avx2"))) inline void PlainFour(float* y) {
  const satur_detail::PlainConstants* const k = &satur_detail::kPlainConstants;
  _mm_storeu_ps(y, _mm_mul_ps(_mm_load_ps(k->gain), variator::HoldSamples4(_mm_loadu_ps(y), &k->bounds)));
}

}  // namespace

namespace satur_detail {

const bool kWideScale = variator::ProcessorHasAvx2();

__attribute__((target("avx2"))) void ScaleInPlaceWide(float* y, int32_t frames) {
  int32_t i = 0;
  for (; i + 8 <= frames; i += 8) _mm256_storeu_ps(y + i, PlainEight(_mm256_loadu_ps(y + i)));
  if (i < frames) PlainFour(y + i);
}

__attribute__((target("avx2"))) void ScaleInPlacePairWide(float* y, float* z, int32_t frames) {
  int32_t i = 0;
  for (; i + 8 <= frames; i += 8) {
    _mm256_storeu_ps(y + i, PlainEight(_mm256_loadu_ps(y + i)));
    _mm256_storeu_ps(z + i, PlainEight(_mm256_loadu_ps(z + i)));
  }
  if (i < frames) {
    PlainFour(y + i);
    PlainFour(z + i);
  }
}

}  // namespace satur_detail

void Satur_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  const bool define = AdoptParameterSet(shared, sets, satur_parameters::kCount);
  TellVoicePiece();
  if (!define) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  satur_parameters::Define(p, "Unused");
  paraSet_->CopyFirstSetToAll();
}

int32_t Satur_c::GetTypeId() {
  return variator_ids::kSatur;
}

float Satur_c::GetControlValue(int32_t which) {
  return satur_parameters::ControlValue(*this, which);
}

// Given up before anything else: a note start (the parameters may be gone)
// and a recalculation both come here. Told anew at once where the curve is
// the plain gain, else by the block that runs next.
void Satur_c::DeriveFromParameters() {
  GiveUpVoicePiece();
  const Parameter_c* p = currentParameters_;
  if (!p) return;
  const double a = std::sqrt(static_cast<double>(p[satur_parameters::kIntense].GetReal()));
  place_.curve = {static_cast<float>(a), static_cast<float>(1.001 - a)};
  // A note's first piece then takes the voice's way too: the general way's
  // set-up cost more than its samples.
  // Measured by bench_product NoteOn.
  if (std::bit_cast<uint32_t>(place_.curve.a) == 0) TellVoicePiece();
}

void Satur_c::SetBusA(InBuffer2_c* bus) {
  VariatorTone_c::SetBusA(bus);
  TellVoicePiece();
}

void Satur_c::SetPatchLinks(InBuffer2_c* a, InBuffer2_c* b) {
  VariatorTone_c::SetPatchLinks(a, b);
  TellVoicePiece();
}

void Satur_c::SetPatchLinksForSet(int32_t set, InBuffer2_c* a, InBuffer2_c* b) {
  VariatorTone_c::SetPatchLinksForSet(set, a, b);
  TellVoicePiece();
}

// The request first, then the piece given up; TellVoicePiece arms first,
// then reads the request. All four sequentially consistent (the base only
// releases the request, so it is raised again here): either TellVoicePiece
// sees the request, or the clearing here comes after its arming, so no
// piece keeps running the voice's way past a request it did not take.
void Satur_c::Recalculate(int32_t reason, int32_t set, int32_t index) {
  VariatorTone_c::Recalculate(reason, set, index);
  recalculateRequest_.store(true);
  armed_.store(false);
}

void Satur_c::GiveUpVoicePiece() {
  armed_.store(false, std::memory_order_relaxed);
  if (holdsBus_) {
    place_.curve = {0.0f, kPlainB};
    holdsBus_ = false;
  }
}

void Satur_c::TellVoicePiece() {
  InBuffer2_c* const bus = busA_;
  if (!bus || bus != patchLinkA_ || !currentParameters_ ||
      !(holdsBus_ || std::bit_cast<uint32_t>(place_.curve.a) == 0)) {
    GiveUpVoicePiece();
    return;
  }
  place_.bus = bus;
  holdsBus_ = true;
  armed_.store(true);
  if (recalculateRequest_.load()) armed_.store(false, std::memory_order_relaxed);
}

template <class Shaper>
void Satur_c::Run(const Shaper& curve, InBuffer2_c* in, InBuffer2_c* out, int32_t frames) {
  // In place (the voice's case) the write is handed the very samples a read
  // would be: the content's own channels, never a scratch slot.
  const bool inPlace = in == out;
  if (in->HasMonoContent()) {
    float* y = nullptr;
    if (!out->BeginMonoWrite(&y, false)) return;
    float* x = y;
    if (inPlace || in->GetMonoRead(&x, false))
      ForOutputPolicy([&](auto policy) { Shape<decltype(policy)>(curve, x, y, frames); });
    out->EndMonoWrite();
  } else if (in->HasStereoContent()) {
    float* y[2] = {};
    if (!out->BeginStereoWrite(&y[0], &y[1])) return;
    float* x[2] = {y[0], y[1]};
    if (inPlace || in->GetStereoRead(&x[0], &x[1]))
      ForOutputPolicy([&](auto policy) {
        for (int32_t c = 0; c < 2; ++c) Shape<decltype(policy)>(curve, x[c], y[c], frames);
      });
    out->EndStereoWrite();
  }
}

void Satur_c::ProcessWholeApart(Satur_c* pair, int32_t frames) {
  pair[0].ProcessWhole(frames);
  pair[1].ProcessWhole(frames);
}

void Satur_c::ProcessAny(int32_t frames) {
  // The voice's piece of a length Process does not take in line: the same
  // in place, the groups and the tail counted down.
  if (armed_.load(std::memory_order_relaxed) && frames > 0 && frames <= kMaxFrames) {
    if (float* y = place_.bus->RewriteOwnedMono()) {
      ScaleInPlaceUneven(y, frames);
      return;
    }
  }
  frames = PieceFrames(frames);
  InBuffer2_c* in = busA_;
  InBuffer2_c* out = patchLinkA_;
  if (!currentParameters_ || frames == 0 || !in || !out) return;
  ApplyRecalculateRequest();
  TellVoicePiece();
  const float a = GetA();
  const float b = GetB();
  if (a == 0.0f)
    Run(Gain{b}, in, out, frames);
  else
    Run(Curve{a, b}, in, out, frames);
}
