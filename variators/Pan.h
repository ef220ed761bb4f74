#pragma once
// Pan_c: divides a voice bus between two output buses (patch links A and B)
// by a pan value the voice streams in (-1..1, one per 8 frames): B gets
// (p + 1) / 2, A the rest, a linear law that never silences either side
// completely. Mono content stays mono in both outputs, stereo content keeps
// its channels. Its parameters ("S0 On/Off", "Pan") are the voice's to read:
// the voice forms the stream from them and their modulation.

#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "framework/OpaqueAddress.h"
#include "platform/os/Assert.h"
#include "shell/ControlStream.h"
#include "variators/SampleHold4.h"
#include "variators/VariatorTone.h"

class Pan_c : public VariatorTone_c {
 public:
  static constexpr int32_t kParameterCount = 3;
  enum Index : int32_t { kVersion = 0, kOnOff = 1, kPan = 2 };

  Pan_c() = default;
  ~Pan_c() override = default;

  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  // In line (below): the voice calls it by name every piece, and its common
  // case, a held stream value on the voice's own buses, costs little more
  // than the call and the checks the caller has already made.
  void Process(int32_t frames) override;
  // Process of a piece the caller has found WholeGroups: the voice asks
  // once for its panner and saturations.
  void ProcessWhole(int32_t frames);
  // The base's work, then whether a piece may run (ready_, heldMask_).
  void StartNote(int32_t set, Note_c note, bool flag) override;
  void SetBusA(InBuffer2_c* bus) override;
  void SetPatchLinks(InBuffer2_c* a, InBuffer2_c* b) override;
  void SetPatchLinksForSet(int32_t set, InBuffer2_c* a, InBuffer2_c* b) override;

  // Bound once by the voice.
  void SetPanStream(const float* panStream) {
    panStream_ = panStream;
    heldOffset_ = valueOffset_ = 0;
    Ready();
  }
  // Where the voice tells whether the bound stream holds one value through
  // a piece: slot of hold (StreamHold), which must lie a whole number of
  // rows after it (null: nowhere).
  void SetStreamHold(const StreamHold* hold, int32_t slot) {
    const HoldLink link = HoldLink::To(panStream_, hold, slot);
    constexpr int32_t kRowBytes = StreamHold::kRowStride * sizeof(float);
    heldOffset_ = static_cast<uint16_t>(link.rows * kRowBytes);
    valueOffset_ =
        link.rows == 0 ? 0 : static_cast<uint16_t>(heldOffset_ + sizeof(uint32_t) + link.slot * sizeof(float));
    Ready();
  }
  // Held pieces of up to kMaxTogether panners (count >= 2) that divide
  // distinct buses into the same two outputs, in one pass: each output is
  // read and written once per group of frames, the panners' products added
  // in their order, as their pieces one after the other would add them.
  // False where any of them would not take its held piece (ProcessWhole),
  // having changed nothing their own pieces would not change alike.
  static constexpr int32_t kMaxTogether = 4;
  static bool ProcessHeldTogether(Pan_c* const* pans, int32_t count, int32_t frames);
  // The gains of the last stretch of the last piece (A's is 1 - B's).
  float GetGainA() const { return 1.0f - gainB_; }
  float GetGainB() const { return gainB_; }

 private:
  // The voice's piece: the mono content x of the voice's own bus, outputs
  // that take a mono write as it is, one stream value for the whole piece.
  // False where any of that fails, having changed nothing a general piece
  // would not change alike.
  bool ProcessVoicePiece(int32_t frames, const float* x);
  // The voice's piece at one stream value (value: the stream's or its
  // hold's), from the outputs on ProcessVoicePiece's test and result; Whole:
  // frames is WholeGroups.
  template <bool Whole>
  bool ProcessHeldPiece(int32_t frames, const float* x, const float* value);
  // Every piece but the held one Process takes in line; out of line, so that
  // the caller keeps a small frame.
  __attribute__((noinline)) void ProcessOther(int32_t frames);
  // Every piece ProcessVoicePiece does not take; out of line, so that the
  // voice's piece keeps a small frame.
  __attribute__((noinline)) void ProcessAny(int32_t frames);
  // One piece of content in that layout into both outputs (buses given).
  void ProcessMono(int32_t frames, InBuffer2_c* in, InBuffer2_c* outA, InBuffer2_c* outB);
  void ProcessStereo(int32_t frames, InBuffer2_c* in, InBuffer2_c* outA, InBuffer2_c* outB);
  // Calls stretch(start, frames, gainA, gainB) for each run of steps with one
  // stream value, in order.
  template <class Stretch>
  void ForEachStretch(int32_t frames, const Stretch& stretch);

  // The hold the stream's link leads to (heldOffset_ set).
  const StreamHold* Hold() const {
    return reinterpret_cast<const StreamHold*>(reinterpret_cast<const char*>(panStream_) + heldOffset_);
  }
  // The hold's value of the linked slot (valueOffset_ set).
  const float* HeldValue() const {
    return reinterpret_cast<const float*>(reinterpret_cast<const char*>(panStream_) + valueOffset_);
  }
  // ready_ and heldMask_ anew from what they stand for.
  void Ready() {
    ready_ = panStream_ && currentParameters_ && patchLinkA_ && patchLinkB_;
    const int32_t slot = (valueOffset_ - heldOffset_ - static_cast<int32_t>(sizeof(uint32_t))) / sizeof(float);
    heldMask_ = ready_ && busA_ && heldOffset_ != 0 ? static_cast<uint16_t>(1u << slot) : 0;
  }

  // The first two members lie in the base's tail padding.
  // A stream, a note's parameters and both outputs: what every piece needs,
  // told where any of them changes. A piece reads it next to the stream
  // pointer instead of the base's parameter pointer, which lies on another
  // line of the object.
  bool ready_ = false;
  // Bytes from the stream to the hold its link leads to (SetStreamHold),
  // a whole number of rows; 0: no link.
  uint16_t heldOffset_ = 0;
  const float* panStream_ = nullptr;
  // A's gain is 1 minus this, bit for bit, so only B's is kept: the object
  // keeps its size and every module after it in the voice its place.
  float gainB_ = 0.0f;
  // Bytes from the stream to the hold's value of the linked slot (0: no
  // link).
  uint16_t valueOffset_ = 0;
  // The linked slot's bit of the hold's word where ready_, the input bus is
  // bound and there is a link; 0 otherwise: a piece tests the hold's word
  // against it and so learns all of that at once.
  uint16_t heldMask_ = 0;
};

namespace pan_detail {

// One channel of one stretch (n > 0): four frames at a time, the rest one
// by one in the lowest lane, the same products and sums as the scalar form.
// A stretch of whole groups, the voice's piece nearly every time, runs them
// to its end without counting or testing a tail. The tail shares the hold's
// vectors, so a piece sets up no scalar constants. The gains come as whole
// vectors.
inline void PanLoop(const float* in, float* a, float* b, int32_t n, __m128 ga, __m128 gb,
                    const variator::HoldBounds* bounds) {
  DRAVO_ASSERT(n > 0);
  const auto group = [&](int32_t i) {
    const __m128 x = variator::HoldSamples4(_mm_loadu_ps(in + i), bounds);
    _mm_storeu_ps(a + i, _mm_add_ps(_mm_loadu_ps(a + i), _mm_mul_ps(x, ga)));
    _mm_storeu_ps(b + i, _mm_add_ps(_mm_loadu_ps(b + i), _mm_mul_ps(x, gb)));
  };
  int32_t i = 0;
  if ((n & 3) == 0) {
    do {
      group(i);
      i += 4;
    } while (i != n);
    return;
  }
  for (const int32_t groups = n & ~3; i < groups; i += 4) group(i);
  for (; i < n; ++i) {
    const __m128 x = variator::HoldSamples4(_mm_load_ss(in + i), bounds);
    _mm_store_ss(a + i, _mm_add_ss(_mm_load_ss(a + i), _mm_mul_ss(x, ga)));
    _mm_store_ss(b + i, _mm_add_ss(_mm_load_ss(b + i), _mm_mul_ss(x, gb)));
  }
}

// The hold's bounds and the share's constants as whole vectors behind one
// address, so that the voice's piece reads them as operands.
struct PieceConstants {
  variator::HoldBounds bounds;
  alignas(16) float one[4];
  alignas(16) float half[4];
  alignas(16) float low[4];
  alignas(16) float high[4];
};
alignas(16) inline constexpr PieceConstants kPieceConstants = {variator::kHoldBounds,
                                                               {1.0f, 1.0f, 1.0f, 1.0f},
                                                               {0.5f, 0.5f, 0.5f, 0.5f},
                                                               {0.00001f, 0.00001f, 0.00001f, 0.00001f},
                                                               {0.99999f, 0.99999f, 0.99999f, 0.99999f}};

// Where the processor has AVX2 (read once at start-up, false before): the
// voice's piece of whole groups eight frames a step, lane by lane the same
// products and sums, so the same bits. Called, not inlined: the callers are
// baseline code.
extern const bool kWidePiece;
void PanPieceWide(const float* in, float* a, float* b, int32_t n, float gainA, float gainB);

// B's share of a stream value at *pan in every lane, and A's, from the
// piece's constants: see PanPiece.
inline void PieceGains(const float* pan, const PieceConstants* k, __m128* ga, __m128* gb) {
  const __m128 p = _mm_mul_ps(_mm_add_ps(_mm_load1_ps(pan), _mm_load_ps(k->one)), _mm_load_ps(k->half));
  // min first: it hands a NaN's place to the upper bound, and takes both
  // bounds as operands.
  *gb = _mm_max_ps(_mm_min_ps(p, _mm_load_ps(k->high)), _mm_load_ps(k->low));
  *ga = _mm_sub_ps(_mm_load_ps(k->one), *gb);
}

// The voice's piece at one stream value: B's share, dsp::ClampFinite ((p +
// 1) / 2, 0.00001, 0.99999) with a NaN at the upper bound, in every lane, so
// that its gains need no broadcast of their own; B's gain returned. Whole:
// n is WholeGroups, and the piece runs its groups to the end without
// counting or testing a tail.
template <bool Whole>
inline float PanPiece(const float* in, float* a, float* b, int32_t n, const float* pan) {
  const PieceConstants* const k = OpaqueAddress(&kPieceConstants);
  __m128 ga;
  __m128 gb;
  PieceGains(pan, k, &ga, &gb);
  if constexpr (Whole) {
    DRAVO_ASSERT(VariatorBase_c::WholeGroups(n));
    if (kWidePiece) {
      PanPieceWide(in, a, b, n, _mm_cvtss_f32(ga), _mm_cvtss_f32(gb));
      return _mm_cvtss_f32(gb);
    }
    int32_t i = 0;
    do {
      const __m128 x = variator::HoldSamples4(_mm_loadu_ps(in + i), &k->bounds);
      _mm_storeu_ps(a + i, _mm_add_ps(_mm_loadu_ps(a + i), _mm_mul_ps(x, ga)));
      _mm_storeu_ps(b + i, _mm_add_ps(_mm_loadu_ps(b + i), _mm_mul_ps(x, gb)));
      i += 4;
    } while (i != n);
  } else {
    PanLoop(in, a, b, n, ga, gb, &k->bounds);
  }
  return _mm_cvtss_f32(gb);
}

}  // namespace pan_detail

inline void Pan_c::ProcessWhole(int32_t frames) {
  DRAVO_ASSERT(ready_ == (panStream_ && currentParameters_ && patchLinkA_ && patchLinkB_));
  DRAVO_ASSERT(WholeGroups(frames));
  // The held piece: the hold's word against the slot's bit, which is set
  // only where a piece may run and the input bus is bound.
  if (const uint32_t mask = heldMask_; mask != 0 && (Hold()->held & mask) != 0) [[likely]] {
    if (const float* x = busA_->OwnedMonoContent(); x && ProcessHeldPiece<true>(frames, x, HeldValue())) [[likely]]
      return;
  }
  ProcessOther(frames);
}

inline void Pan_c::Process(int32_t frames) {
  if (WholeGroups(frames)) [[likely]]
    return ProcessWhole(frames);
  ProcessOther(frames);
}

template <bool Whole>
inline bool Pan_c::ProcessHeldPiece(int32_t frames, const float* x, const float* value) {
  if (!Whole && (frames <= 0 || frames > kMaxFrames)) return false;
  // Ended before they are written, as in ProcessMono, which a refusal here
  // leaves to take both outputs again: an open-ended write is the same
  // pointer and state the second time. An output fresh for the piece, the
  // voice's case, is told by one compare.
  InBuffer2_c* const outA = patchLinkA_;
  InBuffer2_c* const outB = patchLinkB_;
  float* a = outA->OpenEndedWriteOfEmpty();
  if (!a && !(a = outA->OpenEndedMonoWrite())) return false;
  float* b = outB->OpenEndedWriteOfEmpty();
  if (!b && !(b = outB->OpenEndedMonoWrite())) return false;
  gainB_ = pan_detail::PanPiece<Whole>(x, a, b, frames, value);
  return true;
}
