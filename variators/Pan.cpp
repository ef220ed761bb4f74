#include "variators/Pan.h"

#include <emmintrin.h>

#include <bit>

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
  Ready();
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

}  // namespace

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
    stream = reinterpret_cast<const float*>(reinterpret_cast<const char*>(stream) + valueOffset_);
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
