#include "variators/Pan.h"

#include <immintrin.h>

#include <bit>

#include "variators/AvxVectors.h"
#include "variators/SampleHold4.h"
#include "variators/VariatorTypeIds.h"

void Pan_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  const bool define = AdoptParameterSet(shared, sets, kParameterCount);
  Ready();
  if (!define) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kOnOff].DefineOffOn("S0 On/Off", 1);
  p[kPan].DefineNumeric("Pan", "", 0.0f, -100, 100, 2, 0, 0);
  paraSet_->CopyFirstSetToAll();
}

int32_t Pan_c::GetTypeId() {
  return variator_ids::kPan;
}

void Pan_c::StartNote(int32_t set, Note_c note, bool flag) {
  VariatorTone_c::StartNote(set, note, flag);
  // Every other input of ready_ and heldMask_ tells Ready as it moves; the
  // start moves only the parameters, which a ready panner had: with
  // parameters still, it stays as it is. Measured by bench_product NoteOn.
  if (!ready_ || currentParameters_ == nullptr) Ready();
}

void Pan_c::SetBusA(InBuffer2_c* bus) {
  VariatorTone_c::SetBusA(bus);
  Ready();
}

void Pan_c::SetPatchLinks(InBuffer2_c* a, InBuffer2_c* b) {
  VariatorTone_c::SetPatchLinks(a, b);
  Ready();
}

void Pan_c::SetPatchLinksForSet(int32_t set, InBuffer2_c* a, InBuffer2_c* b) {
  VariatorTone_c::SetPatchLinksForSet(set, a, b);
  Ready();
}

namespace {

inline void PanStep(const float* in, float* a, float* b, int32_t n, float gainA, float gainB) {
  pan_detail::PanLoop(in, a, b, n, _mm_set1_ps(gainA), _mm_set1_ps(gainB), variator::Bounds());
}

// B's share of a stream value: dsp::ClampFinite ((p + 1) / 2, 0.00001,
// 0.99999) without branches. max hands a NaN on (its second operand), min
// then gives the upper bound for it, as ClampFinite reads NaN. The value is
// read straight into the lowest lane, which leaves nothing to clear above it.
inline float ShareB(const float* pan) {
  const __m128 p = _mm_mul_ss(_mm_add_ss(_mm_load_ss(pan), _mm_set_ss(1.0f)), _mm_set_ss(0.5f));
  return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(0.00001f), p), _mm_set_ss(0.99999f)));
}

// N panners' held pieces into outputs a and b (ProcessHeldTogether): per
// group each output loaded and stored once, the products added in the
// panners' order, each sum as a piece of its own would round it.
template <int32_t N>
void PanTogether(const float* const* x, float* a, float* b, int32_t frames, const __m128* ga, const __m128* gb,
                 const variator::HoldBounds* bounds) {
  int32_t i = 0;
  do {
    __m128 sumA = _mm_loadu_ps(a + i);
    __m128 sumB = _mm_loadu_ps(b + i);
    for (int32_t k = 0; k < N; ++k) {
      const __m128 v = variator::HoldSamples4(_mm_loadu_ps(x[k] + i), bounds);
      sumA = _mm_add_ps(sumA, _mm_mul_ps(v, ga[k]));
      sumB = _mm_add_ps(sumB, _mm_mul_ps(v, gb[k]));
    }
    _mm_storeu_ps(a + i, sumA);
    _mm_storeu_ps(b + i, sumB);
    i += 4;
  } while (i != frames);
}

// PanTogether eight frames a step where the processor has AVX2 (the gains
// as floats: their lanes are equal), lane by lane its operations in its
// order; a last group of four as it takes it.
template <int32_t N>
__attribute__((target("avx2"))) void PanTogetherWide(const float* const* x, float* a, float* b, int32_t frames,
                                                     const float* gainA, const float* gainB) {
  __m256 ga[N];
  __m256 gb[N];
  for (int32_t k = 0; k < N; ++k) {
    ga[k] = _mm256_set1_ps(gainA[k]);
    gb[k] = _mm256_set1_ps(gainB[k]);
  }
  int32_t i = 0;
  for (; i + 8 <= frames; i += 8) {
    __m256 sumA = _mm256_loadu_ps(a + i);
    __m256 sumB = _mm256_loadu_ps(b + i);
    for (int32_t k = 0; k < N; ++k) {
      const __m256 v = variator::HoldSamples8(_mm256_loadu_ps(x[k] + i));
      sumA = _mm256_add_ps(sumA, _mm256_mul_ps(v, ga[k]));
      sumB = _mm256_add_ps(sumB, _mm256_mul_ps(v, gb[k]));
    }
    _mm256_storeu_ps(a + i, sumA);
    _mm256_storeu_ps(b + i, sumB);
  }
  if (i == frames) return;
  __m128 sumA = _mm_loadu_ps(a + i);
  __m128 sumB = _mm_loadu_ps(b + i);
  for (int32_t k = 0; k < N; ++k) {
    const __m128 v = variator::HoldSamples4(_mm_loadu_ps(x[k] + i), &variator::kHoldBounds);
    sumA = _mm_add_ps(sumA, _mm_mul_ps(v, _mm256_castps256_ps128(ga[k])));
    sumB = _mm_add_ps(sumB, _mm_mul_ps(v, _mm256_castps256_ps128(gb[k])));
  }
  _mm_storeu_ps(a + i, sumA);
  _mm_storeu_ps(b + i, sumB);
}

}  // namespace

namespace pan_detail {

const bool kWidePiece = variator::ProcessorHasAvx2();

__attribute__((target("avx2"))) void PanPieceWide(const float* in, float* a, float* b, int32_t n, float gainA,
                                                  float gainB) {
  PanTogetherWide<1>(&in, a, b, n, &gainA, &gainB);
}

}  // namespace pan_detail

bool Pan_c::ProcessHeldTogether(Pan_c* const* pans, int32_t count, int32_t frames) {
  DRAVO_ASSERT(count >= 2 && count <= kMaxTogether);
  if (!WholeGroups(frames)) return false;
  InBuffer2_c* const outA = pans[0]->patchLinkA_;
  InBuffer2_c* const outB = pans[0]->patchLinkB_;
  // One output read before the other is written: they must differ.
  if (outA == outB) return false;
  const float* x[kMaxTogether] = {};
  const float* value[kMaxTogether] = {};
  for (int32_t k = 0; k < count; ++k) {
    const Pan_c& pan = *pans[k];
    DRAVO_ASSERT(pan.ready_ == (pan.panStream_ && pan.currentParameters_ && pan.patchLinkA_ && pan.patchLinkB_));
    // ProcessWhole's test of its held piece, and outputs shared with none
    // of the inputs.
    if (const uint32_t mask = pan.heldMask_; mask == 0 || (pan.Hold()->held & mask) == 0) return false;
    if (pan.patchLinkA_ != outA || pan.patchLinkB_ != outB || pan.busA_ == outA || pan.busA_ == outB) return false;
    x[k] = pan.busA_->OwnedMonoContent();
    if (!x[k]) return false;
    value[k] = pan.HeldValue();
  }
  // As in ProcessHeldPiece: a refusal leaves the panners' own pieces to
  // take the outputs again, the same pointers and state.
  float* a = outA->OpenEndedWriteOfEmpty();
  if (!a && !(a = outA->OpenEndedMonoWrite())) return false;
  float* b = outB->OpenEndedWriteOfEmpty();
  if (!b && !(b = outB->OpenEndedMonoWrite())) return false;
  const pan_detail::PieceConstants* const c = OpaqueAddress(&pan_detail::kPieceConstants);
  __m128 ga[kMaxTogether] = {};
  __m128 gb[kMaxTogether] = {};
  for (int32_t k = 0; k < count; ++k) pan_detail::PieceGains(value[k], c, &ga[k], &gb[k]);
  if (pan_detail::kWidePiece) {
    float gainA[kMaxTogether] = {};
    float gainB[kMaxTogether] = {};
    for (int32_t k = 0; k < count; ++k) {
      gainA[k] = _mm_cvtss_f32(ga[k]);
      gainB[k] = _mm_cvtss_f32(gb[k]);
    }
    if (count == 2)
      PanTogetherWide<2>(x, a, b, frames, gainA, gainB);
    else if (count == 3)
      PanTogetherWide<3>(x, a, b, frames, gainA, gainB);
    else
      PanTogetherWide<4>(x, a, b, frames, gainA, gainB);
  } else if (count == 2)
    PanTogether<2>(x, a, b, frames, ga, gb, &c->bounds);
  else if (count == 3)
    PanTogether<3>(x, a, b, frames, ga, gb, &c->bounds);
  else
    PanTogether<4>(x, a, b, frames, ga, gb, &c->bounds);
  for (int32_t k = 0; k < count; ++k) pans[k]->gainB_ = _mm_cvtss_f32(gb[k]);
  return true;
}

template <class Stretch>
void Pan_c::ForEachStretch(int32_t frames, const Stretch& stretch) {
  float gainB = 0.0f;
  // The voice's piece: one value for all its steps, so one stretch, told
  // before the walk below sets up its bookkeeping.
  const float first = panStream_[0];
  const int32_t steps = (frames + kStepFrames - 1) / kStepFrames;
  int32_t same = 1;
  while (same < steps && panStream_[same] == first) ++same;
  if (same == steps) {
    gainB = ShareB(panStream_);
    stretch(0, frames, 1.0f - gainB, gainB);
    gainB_ = gainB;
    return;
  }
  for (int32_t start = 0, step = 0; start < frames; ++step) {
    // Linear between the steps' values, no smoothing; a value that is not a
    // number sends everything to B.
    const float value = panStream_[step];
    gainB = ShareB(panStream_ + step);
    const float gainA = 1.0f - gainB;
    // The voice streams one balance value per piece, so runs of equal
    // values go through as one stretch.
    int32_t end = variator::StepEnd(start, frames);
    while (end < frames && panStream_[step + 1] == value) {
      end = variator::StepEnd(end, frames);
      ++step;
    }
    stretch(start, end - start, gainA, gainB);
    start = end;
  }
  gainB_ = gainB;
}

void Pan_c::ProcessOther(int32_t frames) {
  InBuffer2_c* in = busA_;
  // A layer that wrote nothing in this piece leaves nothing to divide: said
  // before any set-up, as it is every other piece of a voice whose second
  // layer is silent.
  if (!in) return;
  if (const float* x = in->OwnedMonoContent()) {
    if (ProcessVoicePiece(frames, x)) return;
  } else if (!in->HasMonoContent() && !in->HasStereoContent()) {
    return;
  }
  ProcessAny(frames);
}

bool Pan_c::ProcessVoicePiece(int32_t frames, const float* x) {
  if (frames <= 0 || frames > kMaxFrames) return false;
  const float* stream = panStream_;
  if (heldMask_ != 0 && (Hold()->held & heldMask_) != 0) {
    // The voice's word that every step holds this value: the stream's own
    // line need not be fetched.
    stream = HeldValue();
  } else {
    if (!ready_) return false;
    // Equal bits give equal gains; a value the walk would split on (another
    // value, or a NaN that equals nothing) goes the general way.
    // The last step first: a piece of two steps, the small block's, then
    // needs no loop.
    const uint32_t first = std::bit_cast<uint32_t>(stream[0]);
    const int32_t last = (frames - 1) / kStepFrames;
    if (std::bit_cast<uint32_t>(stream[last]) != first) return false;
    for (int32_t s = last - 1; s > 0; --s)
      if (std::bit_cast<uint32_t>(stream[s]) != first) return false;
  }
  return ProcessHeldPiece<false>(frames, x, stream);
}

void Pan_c::ProcessAny(int32_t frames) {
  InBuffer2_c* in = busA_;
  const bool mono = in->HasMonoContent();
  frames = PieceFrames(frames);
  InBuffer2_c* outA = patchLinkA_;
  InBuffer2_c* outB = patchLinkB_;
  if (!ready_ || frames == 0) return;
  if (mono)
    ProcessMono(frames, in, outA, outB);
  else
    ProcessStereo(frames, in, outA, outB);
}

// Mono and stereo each have their own body, so that the pointers stay in
// registers instead of arrays on the stack that the loop reads through.
void Pan_c::ProcessMono(int32_t frames, InBuffer2_c* in, InBuffer2_c* outA, InBuffer2_c* outB) {
  float* x = nullptr;
  float* a = nullptr;
  float* b = nullptr;
  if (!in->GetMonoRead(&x, false)) return;
  // The voice's piece: two buses without conversion, handed out with their
  // writes ended, the pointers in registers.
  float* const directA = outA->OpenEndedMonoWrite();
  float* const directB = outB->OpenEndedMonoWrite();
  if (directA && directB) {
    ForEachStretch(frames, [&](int32_t start, int32_t n, float gainA, float gainB) {
      PanStep(x + start, directA + start, directB + start, n, gainA, gainB);
    });
    return;
  }
  const bool openA = outA->BeginMonoWrite(&a, false);
  const bool openB = outB->BeginMonoWrite(&b, false);
  if (openA && openB)
    ForEachStretch(frames, [&](int32_t start, int32_t n, float gainA, float gainB) {
      PanStep(x + start, a + start, b + start, n, gainA, gainB);
    });
  if (openA) outA->EndMonoWrite();
  if (openB) outB->EndMonoWrite();
}

void Pan_c::ProcessStereo(int32_t frames, InBuffer2_c* in, InBuffer2_c* outA, InBuffer2_c* outB) {
  float* x[2] = {};
  float* a[2] = {};
  float* b[2] = {};
  if (!in->GetStereoRead(&x[0], &x[1])) return;
  const bool openA = outA->BeginStereoWrite(&a[0], &a[1]);
  const bool openB = outB->BeginStereoWrite(&b[0], &b[1]);
  if (openA && openB)
    ForEachStretch(frames, [&](int32_t start, int32_t n, float gainA, float gainB) {
      for (int32_t c = 0; c < 2; ++c) PanStep(x[c] + start, a[c] + start, b[c] + start, n, gainA, gainB);
    });
  if (openA) outA->EndStereoWrite();
  if (openB) outB->EndStereoWrite();
}
